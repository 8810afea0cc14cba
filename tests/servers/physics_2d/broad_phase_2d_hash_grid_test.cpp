// The hash grid: bucket counts, when pairs exist, large elements and the
// balance of their pair counts, and refused settings.
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include <gtest/gtest.h>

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
