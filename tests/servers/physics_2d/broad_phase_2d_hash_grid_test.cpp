// The hash grid: bucket counts, when pairs exist, large elements and the
// balance of their pair counts, and refused settings.
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// Records the pair callbacks; owners are fake pointers (never dereferenced).
struct PairLog {
	int pairs = 0;
	int unpairs = 0;
	static void *pair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_self) {
		PairLog *log = static_cast<PairLog *>(p_self);
		log->pairs++;
		return reinterpret_cast<void *>(uintptr_t(log->pairs));
	}
	static void unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *, void *p_self) {
		static_cast<PairLog *>(p_self)->unpairs++;
	}
	int live() const { return pairs - unpairs; }
};

CollisionObject2DSW *owner(uintptr_t p_n) {
	return reinterpret_cast<CollisionObject2DSW *>(p_n * 16);
}

struct Grid {
	BroadPhase2DHashGrid bp;
	PairLog log;
	explicit Grid(int p_table = 4096, int p_cell = 128, int p_large = 512) :
			bp(p_table, p_cell, p_large) {
		bp.set_pair_callback(PairLog::pair, &log);
		bp.set_unpair_callback(PairLog::unpair, &log);
	}
};

TEST(BroadPhase2DHashGridTest, BucketCountIsTheNextListedPrime) {
	const std::pair<int, uint32_t> cases[] = { { 0, 5 }, { 4, 5 }, { 5, 13 }, { 4096, 6151 }, { 6151, 12289 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.first);
		EXPECT_EQ(BroadPhase2DHashGrid::bucket_count_for(c.first), c.second);
	}
	EXPECT_EQ(BroadPhase2DHashGrid::bucket_count_for(2000000000), 0u);
}

TEST(BroadPhase2DHashGridTest, SettingsThatLeaveNoGridAreRefused) {
	Grid no_buckets(2000000000);
	EXPECT_EQ(no_buckets.bp.get_bucket_count(), 6151u);
	Grid no_cells(4096, 0);
	EXPECT_TRUE(no_cells.bp.is_valid());
	// Still a working grid.
	BroadPhase2DHashGrid::ID a = no_cells.bp.create(owner(1));
	BroadPhase2DHashGrid::ID b = no_cells.bp.create(owner(2));
	no_cells.bp.move(a, Rect2(0, 0, 10, 10));
	no_cells.bp.move(b, Rect2(5, 5, 10, 10));
	EXPECT_EQ(no_cells.log.live(), 1);
}

TEST(BroadPhase2DHashGridTest, BoxesTouchingAlongAnEdgeDoNotPair) {
	Grid g;
	BroadPhase2DHashGrid::ID a = g.bp.create(owner(1));
	BroadPhase2DHashGrid::ID b = g.bp.create(owner(2));
	g.bp.move(a, Rect2(0, 0, 10, 10));
	g.bp.move(b, Rect2(10, 0, 10, 10));
	EXPECT_EQ(g.log.pairs, 0);
	g.bp.move(b, Rect2(9.99f, 0, 10, 10));
	EXPECT_EQ(g.log.live(), 1);
	g.bp.move(b, Rect2(300, 300, 10, 10)); // Into other cells: unpaired at once.
	EXPECT_EQ(g.log.live(), 0);
	EXPECT_EQ(g.bp.get_pair_count(a), 0);
}

TEST(BroadPhase2DHashGridTest, SameOwnerAndStaticPairsNeverForm) {
	Grid g;
	BroadPhase2DHashGrid::ID a = g.bp.create(owner(1), 0);
	BroadPhase2DHashGrid::ID a2 = g.bp.create(owner(1), 1);
	BroadPhase2DHashGrid::ID s1 = g.bp.create(owner(2));
	BroadPhase2DHashGrid::ID s2 = g.bp.create(owner(3));
	g.bp.set_static(s1, true);
	g.bp.set_static(s2, true);
	for (BroadPhase2DHashGrid::ID id : { a, a2, s1, s2 }) {
		g.bp.move(id, Rect2(0, 0, 10, 10));
	}
	// a with s1 and s2 only; a2 likewise.
	EXPECT_EQ(g.log.live(), 4);
	g.bp.set_static(s1, false); // Now s1 pairs with s2 too.
	EXPECT_EQ(g.log.live(), 5);
}

TEST(BroadPhase2DHashGridTest, LargeElementsPairWithoutEnteringTheGridAndBalance) {
	Grid g;
	std::vector<BroadPhase2DHashGrid::ID> small;
	for (int i = 0; i < 4; i++) {
		small.push_back(g.bp.create(owner(10 + i)));
		g.bp.move(small.back(), Rect2(i * 1000.0f, 0, 10, 10));
	}
	BroadPhase2DHashGrid::ID unplaced = g.bp.create(owner(20)); // No box yet.
	// 52 × 52 cells of 128: large with the default threshold of 512.
	BroadPhase2DHashGrid::ID big = g.bp.create(owner(1));
	g.bp.move(big, Rect2(-10, -10, 52 * 128, 52 * 128));
	EXPECT_TRUE(g.bp.is_large_element(big));
	EXPECT_EQ(g.log.live(), 4);
	// An element placed after the large one pairs with it on entering.
	g.bp.move(unplaced, Rect2(50, 50, 10, 10));
	EXPECT_EQ(g.log.live(), 5);
	// Moving the large element and its partners keeps one pair each.
	g.bp.move(big, Rect2(-20, -20, 53 * 128, 52 * 128));
	g.bp.move(small[0], Rect2(500, 500, 10, 10));
	EXPECT_EQ(g.log.live(), 5);
	// Removing the large element leaves no pair behind in any partner.
	g.bp.remove(big);
	EXPECT_EQ(g.log.live(), 0);
	for (BroadPhase2DHashGrid::ID id : small) {
		EXPECT_EQ(g.bp.get_pair_count(id), 0);
	}
	EXPECT_EQ(g.bp.get_pair_count(unplaced), 0);
}

TEST(BroadPhase2DHashGridTest, RemovedPartnerOfALargeElementLeavesItsPairMap) {
	Grid g;
	BroadPhase2DHashGrid::ID big = g.bp.create(owner(1));
	BroadPhase2DHashGrid::ID s = g.bp.create(owner(2)); // Empty box when the large one enters.
	g.bp.move(big, Rect2(0, 0, 100000, 100000));
	g.bp.move(s, Rect2(10, 10, 10, 10));
	g.bp.remove(s);
	EXPECT_EQ(g.bp.get_pair_count(big), 0);
	EXPECT_EQ(g.log.live(), 0);
}

// Batches of moves (as the step makes them) against a brute-force overlap
// test: after every batch the live constraints are exactly the overlapping
// pairs of different owners, not both static, each made and undone once.
TEST(BroadPhase2DHashGridTest, BatchedMovesKeepConstraintsExactlyWhileBoxesOverlap) {
	struct Live {
		std::set<std::pair<uintptr_t, uintptr_t>> pairs;
		int faults = 0;
		// An element is its owner and sub-index.
		static std::pair<uintptr_t, uintptr_t> key(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb) {
			uintptr_t a = (uintptr_t)p_a + p_sa, b = (uintptr_t)p_b + p_sb;
			return { std::min(a, b), std::max(a, b) };
		}
		static void *pair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *p_self) {
			Live *l = static_cast<Live *>(p_self);
			l->faults += l->pairs.insert(key(p_a, p_sa, p_b, p_sb)).second ? 0 : 1;
			return nullptr;
		}
		static void unpair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *, void *p_self) {
			Live *l = static_cast<Live *>(p_self);
			l->faults += l->pairs.erase(key(p_a, p_sa, p_b, p_sb)) == 1 ? 0 : 1;
		}
	};
	Live live;
	BroadPhase2DHashGrid bp(64, 32, 64); // Small cells: boxes cross them often.
	bp.set_pair_callback(Live::pair, &live);
	bp.set_unpair_callback(Live::unpair, &live);
	uint32_t seed = 12345;
	auto rnd = [&](real_t p_range) {
		seed = seed * 1664525u + 1013904223u;
		return (real_t)(seed >> 8) / (real_t)(1u << 24) * p_range;
	};
	struct E {
		BroadPhase2DHashGrid::ID id;
		uintptr_t owner;
		int sub;
		bool is_static;
		Rect2 box;
	};
	std::vector<E> all;
	for (int i = 0; i < 150; i++) {
		// Owners are unique except elements 10 and 11 (one object, two shapes).
		uintptr_t o = i == 11 ? 10 : (uintptr_t)i;
		int sub = i == 11 ? 1 : 0;
		all.push_back({ bp.create(owner(o + 1), sub), (o + 1) * 16, sub, i % 25 == 0, Rect2(rnd(300), rnd(300), 2 + rnd(20), 2 + rnd(20)) });
	}
	// A large element (more than 64 cells of 32) and a thin static wall.
	all.push_back({ bp.create(owner(500)), 500 * 16, 0, false, Rect2(-50, -50, 400, 400) });
	all.push_back({ bp.create(owner(501)), 501 * 16, 0, true, Rect2(0, 150, 300, 0.5f) });
	for (E &e : all) {
		bp.set_static(e.id, e.is_static);
		bp.move(e.id, e.box);
	}
	ASSERT_TRUE(bp.is_large_element(all[150].id));
	for (int round = 0; round < 60; round++) {
		SCOPED_TRACE(round);
		// Most rounds move most elements, every third a few (the batch then
		// visits only their cells).
		real_t share = round % 3 == 2 ? 0.03f : 0.6f;
		bp.begin_motion_batch();
		for (E &e : all) {
			if (rnd(1) < share) {
				e.box.position += Vector2(rnd(16) - 8, rnd(16) - 8);
				bp.move(e.id, e.box);
			}
		}
		bp.end_motion_batch();
		std::set<std::pair<uintptr_t, uintptr_t>> expected;
		for (size_t i = 0; i < all.size(); i++) {
			for (size_t j = i + 1; j < all.size(); j++) {
				if (all[i].owner != all[j].owner && !(all[i].is_static && all[j].is_static) && all[i].box.intersects(all[j].box)) {
					uintptr_t a = all[i].owner + all[i].sub, b = all[j].owner + all[j].sub;
					expected.insert({ std::min(a, b), std::max(a, b) });
				}
			}
		}
		ASSERT_EQ(live.pairs, expected);
		ASSERT_EQ(live.faults, 0);
	}
	EXPECT_GT(live.pairs.size(), 100u);
}

TEST(BroadPhase2DHashGridTest, ThinAndHugeBoxesHaveBoundedCellWalks) {
	Grid g;
	BroadPhase2DHashGrid::ID thin = g.bp.create(owner(1));
	// Zero height: no surface, but a million cells wide.
	g.bp.move(thin, Rect2(-64000000, 0, 128000000, 0));
	EXPECT_TRUE(g.bp.is_large_element(thin));
	BroadPhase2DHashGrid::ID far = g.bp.create(owner(2));
	g.bp.move(far, Rect2(1e30f, 1e30f, 1e30f, 1e30f));
	BroadPhase2DHashGrid::ID b = g.bp.create(owner(3));
	g.bp.move(b, Rect2(0, -5, 10, 10));
	EXPECT_GE(g.log.live(), 1);
	CollisionObject2DSW *res[8];
	EXPECT_GE(g.bp.cull_aabb(Rect2(-1e9f, -1e9f, 2e9f, 2e9f), res, 8), 2);
	g.bp.remove(thin);
	g.bp.remove(far);
	g.bp.remove(b);
	EXPECT_EQ(g.log.live(), 0);
}

TEST(BroadPhase2DHashGridTest, CullsFindEachElementOnce) {
	Grid g;
	BroadPhase2DHashGrid::ID a = g.bp.create(owner(1), 3);
	g.bp.move(a, Rect2(100, 100, 300, 300)); // Spans several cells.
	BroadPhase2DHashGrid::ID b = g.bp.create(owner(2));
	g.bp.move(b, Rect2(1000, 1000, 10, 10));
	CollisionObject2DSW *res[8];
	int sub[8];
	ASSERT_EQ(g.bp.cull_aabb(Rect2(0, 0, 500, 500), res, 8, sub), 1);
	EXPECT_EQ(res[0], owner(1));
	EXPECT_EQ(sub[0], 3);
	EXPECT_EQ(g.bp.cull_segment(Vector2(0, 0), Vector2(2000, 2000), res, 8), 2);
	EXPECT_EQ(g.bp.cull_segment(Vector2(0, 0), Vector2(0, 0), res, 8), 0);
	EXPECT_EQ(g.bp.cull_segment(Vector2(0, 500), Vector2(500, 500), res, 8), 0);
}

} // namespace
