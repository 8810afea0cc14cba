// Ordered containers: Map and Set (red-black invariants under random inserts
// and erases, checked against std::map/std::set) and the sorted-vector VMap
// and VSet.
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/containers/vmap.h"
#include "core/containers/vset.h"
#include "tests/core/containers/container_test_utils.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace container_test;

namespace {

// The two overloads let map_contents() read maps of plain ints and maps of Tracked with the same
// code.
int as_int(int p_value) { return p_value; }
int as_int(const Tracked &p_value) { return p_value.value; }

// Collects the pairs by iteration, then again from back() through prev(), and expects both walks
// and size() to agree. A mismatch is reported without stopping, so the caller still receives the
// forward result.
template <class M>
std::vector<std::pair<int, int>> map_contents(const M &p_map) {
	std::vector<std::pair<int, int>> forward;
	for (const auto &e : p_map) {
		forward.push_back({ e.key(), as_int(e.value()) });
	}
	std::vector<std::pair<int, int>> backward;
	for (auto e = p_map.back(); e; e = e->prev()) {
		// Inserting at the beginning undoes the reversed walk. Each insertion shifts the whole
		// vector, which is acceptable for the few hundred entries used here.
		backward.insert(backward.begin(), { e->key(), as_int(e->value()) });
	}
	EXPECT_EQ(forward, backward);
	EXPECT_EQ((int)forward.size(), p_map.size());
	return forward;
}

// std::map iterates in ascending key order, so its pairs line up directly with those from
// map_contents().
std::vector<std::pair<int, int>> std_contents(const std::map<int, int> &p_map) {
	return std::vector<std::pair<int, int>>(p_map.begin(), p_map.end());
}

} // namespace

TEST(MapTest, RandomOperationsMatchStdMapAndKeepTreeValid) {
	LeakCheck leaks;
	TestRng rng(5);
	Map<int, int> map;
	std::map<int, int> model;
	for (int step = 0; step < 20000; step++) {
		// With 20000 steps over a small key range, keys repeat often, so overwrites, successful
		// erases and erases of absent keys all come up.
		int key = rng.range(600);
		switch (rng.range(4)) {
			case 0:
			// Two of the four labels insert, which outweighs the single erase label and lets the
			// tree fill up.
			case 1: {
				Map<int, int>::Element *e = map.insert(key, step);
				ASSERT_NE(e, nullptr);
				EXPECT_EQ(e->key(), key);
				// Indexing the model overwrites an existing entry, matching what insert() does to
				// a key that is already present.
				model[key] = step;
			} break;
			case 2:
				// std::map::erase returns the number of entries removed, 0 or 1, which is compared
				// with the bool from the map. Both erases run exactly once.
				ASSERT_EQ(map.erase(key), model.erase(key) == 1);
				break;
			case 3: {
				// Lookups and bounds, against the model.
				auto lb = model.lower_bound(key);
				Map<int, int>::Element *e = map.lower_bound(key);
				// A null element plays the part of end(). Both sides must agree on that before
				// either is dereferenced.
				ASSERT_EQ(e == nullptr, lb == model.end());
				if (e) {
					ASSERT_EQ(e->key(), lb->first);
				}
				auto ub = model.upper_bound(key);
				e = map.upper_bound(key);
				ASSERT_EQ(e == nullptr, ub == model.end());
				if (e) {
					ASSERT_EQ(e->key(), ub->first);
				}
				// find_closest returns the greatest key that is not above the one asked for, which
				// is the entry just before upper_bound. With keys 10 and 20, asking for 15 gives
				// 10, asking for 20 gives 20, and asking for 5 gives null because upper_bound is
				// already the first entry.
				e = map.find_closest(key);
				ASSERT_EQ(e == nullptr, ub == model.begin());
				if (e) {
					ASSERT_EQ(e->key(), std::prev(ub)->first);
				}
				ASSERT_EQ(map.has(key), model.count(key) == 1);
			} break;
		}
		ASSERT_EQ(map.size(), (int)model.size());
		// Validation and the full comparison visit the whole tree, so they run on every 97th step,
		// starting with step 0, while the size is compared on each step.
		if (step % 97 == 0) {
			ASSERT_TRUE(map.debug_validate()) << "step " << step;
			ASSERT_EQ(map_contents(map), std_contents(model));
		}
	}
	ASSERT_TRUE(map.debug_validate());
	ASSERT_EQ(map_contents(map), std_contents(model));
	// Drain in random order down to empty: every shape of erase fix-up.
	while (!model.empty()) {
		auto it = model.begin();
		std::advance(it, rng.range((int)model.size()));
		// The map's erase comes first because it reads the key through it, and erasing from the
		// model invalidates that iterator.
		ASSERT_TRUE(map.erase(it->first));
		model.erase(it);
		ASSERT_TRUE(map.debug_validate());
	}
	EXPECT_TRUE(map.empty());
	EXPECT_EQ(map.front(), nullptr);
	EXPECT_EQ(map.back(), nullptr);
}

TEST(MapTest, SequentialKeysStayBalanced) {
	// Ascending and descending inserts are the worst case for an unbalanced tree.
	for (int dir : { 1, -1 }) {
		Map<int, int> map;
		for (int i = 0; i < 4096; i++) {
			map.insert(dir * i, i);
		}
		ASSERT_TRUE(map.debug_validate());
		// With dir at -1 the keys run from 0 down to -4095, so the last key inserted becomes the
		// front.
		EXPECT_EQ(map.front()->key(), dir > 0 ? 0 : -4095);
		EXPECT_EQ(map.back()->key(), dir > 0 ? 4095 : 0);
		// Removes every even i, half of the 4096 keys, which leaves 2048.
		for (int i = 0; i < 4096; i += 2) {
			map.erase(dir * i);
		}
		ASSERT_TRUE(map.debug_validate());
		EXPECT_EQ(map.size(), 2048);
	}
}

TEST(MapTest, InsertOverwritesInPlaceAndIndexInsertsDefault) {
	LeakCheck leaks;
	Map<int, Tracked> map;
	Map<int, Tracked>::Element *e = map.insert(1, Tracked(10));
	// Inserting a present key keeps its element, so pointers held by callers stay good and see the
	// new value.
	EXPECT_EQ(map.insert(1, Tracked(11)), e); // same element, new value
	EXPECT_EQ(e->value().value, 11);
	EXPECT_TRUE(e->value().check());
	// On a non-const map, operator[] creates a missing entry. That is why the size is 2 further
	// down.
	EXPECT_EQ(map[2].value, 0); // inserted default
	map[2].value = 5;
	EXPECT_EQ(map.find(2)->get().value, 5);
	EXPECT_EQ(map.size(), 2);
	// The const reference selects the operator[] that only reads. Asking it for a missing key is
	// fatal, so the absent key 3 is looked up with find().
	const Map<int, Tracked> &cmap = map;
	EXPECT_EQ(cmap[1].value, 11);
	EXPECT_EQ(cmap.find(3), nullptr);
	EXPECT_FALSE(map.erase(3));
}

TEST(MapTest, EraseWhileIterating) {
	LeakCheck leaks;
	Map<int, Tracked> map;
	for (int i = 0; i < 100; i++) {
		map.insert(i, Tracked(i));
	}
	for (Map<int, Tracked>::Element *e = map.front(); e;) {
		// next must survive the erase of its neighbour. An erase that copied the successor's key
		// into the doomed node and freed the successor instead would leave this pointer dangling.
		Map<int, Tracked>::Element *next = e->next();
		if (e->key() % 3 != 0) {
			map.erase(e);
		}
		e = next;
	}
	// Multiples of 3 from 0 to 99 are 34 keys.
	EXPECT_EQ(map.size(), 34);
	EXPECT_TRUE(map.debug_validate());
	int expected = 0;
	for (auto &e : map) {
		EXPECT_EQ(e.key(), expected);
		EXPECT_EQ(e.value().value, expected);
		EXPECT_TRUE(e.value().check());
		expected += 3;
	}
}

TEST(MapTest, CopiesAreDeepAndValid) {
	LeakCheck leaks;
	Map<int, Tracked> a;
	for (int i = 0; i < 50; i++) {
		// 7 and 50 share no factor, so i * 7 % 50 yields each key from 0 to 49 once, in scattered
		// order: 0, 7, 14 and so on up to 49, then 6.
		a.insert(i * 7 % 50, Tracked(i));
	}
	Map<int, Tracked> b = a;
	EXPECT_TRUE(b.debug_validate());
	// The three changes to b remove a key, alter a value and add a key, so b stays at 50 entries
	// while a must show none of it.
	b.erase(0);
	b[1].value = -1;
	b.insert(100, Tracked(100));
	EXPECT_TRUE(b.debug_validate());
	EXPECT_EQ(a.size(), 50);
	EXPECT_TRUE(a.has(0));
	EXPECT_NE(a[1].value, -1);
	// Assigns over a filled map, so the elements a held before have to be released.
	a = b;
	EXPECT_EQ(map_contents(a).size(), 50u);
	EXPECT_TRUE(a.debug_validate());
	Map<int, Tracked> c = std::move(a);
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(c.size(), 50);
	EXPECT_TRUE(c.has(100));
	a.insert(1, Tracked(1)); // a moved-from map is usable
	EXPECT_EQ(a.size(), 1);
	Map<int, Tracked> empty_copy = Map<int, Tracked>();
	EXPECT_TRUE(empty_copy.debug_validate());
}

TEST(MapTest, FailedAllocationsLeaveTheMapIntact) {
	LeakCheck leaks;
	Map<int, int> map;
	for (int i = 0; i < 20; i++) {
		map.insert(i, i);
	}
	// An argument of 1 makes the next allocation fail, and 0 switches the failures off again. The
	// switch-off comes before the checks so that they run normally.
	Memory::set_fail_nth(1);
	EXPECT_EQ(map.insert(100, 1), nullptr);
	Memory::set_fail_nth(0);
	EXPECT_EQ(map.size(), 20);
	EXPECT_TRUE(map.debug_validate());
	// A copy that runs out half way frees what it made and ends empty.
	Memory::set_fail_nth(10);
	Map<int, int> copy = map;
	Memory::set_fail_nth(0);
	// The source has 20 entries and the tenth allocation failed, so a partly filled tree must not
	// be left behind.
	EXPECT_TRUE(copy.empty());
	EXPECT_TRUE(copy.debug_validate());
}

TEST(MapTest, CustomComparatorOrdersTheKeys) {
	Map<int, int, std::greater<int>> map;
	for (int k : { 3, 1, 4, 1, 5, 9, 2, 6 }) {
		map.insert(k, k);
	}
	std::vector<int> keys;
	for (auto &e : map) {
		keys.push_back(e.key());
	}
	// The eight inserted keys include 1 twice, so seven remain, largest first.
	EXPECT_EQ(keys, (std::vector<int>{ 9, 6, 5, 4, 3, 2, 1 }));
	// lower_bound follows the comparator: it finds the first key that does not come before 7. In
	// descending order 9 comes before 7 and 6 does not.
	EXPECT_EQ(map.lower_bound(7)->key(), 6);
	EXPECT_TRUE(map.debug_validate());
}

TEST(SetTest, RandomOperationsMatchStdSet) {
	LeakCheck leaks;
	TestRng rng(6);
	Set<Tracked> set;
	std::set<int> model;
	for (int step = 0; step < 10000; step++) {
		int v = rng.range(400);
		switch (rng.range(3)) {
			case 0: {
				Set<Tracked>::Element *e = set.insert(Tracked(v));
				ASSERT_EQ(e->get().value, v);
				bool inserted = model.insert(v).second;
				// Whether the value was new or already present, insert() returns the element that
				// the set holds for it.
				ASSERT_EQ(set.find(Tracked(v)), e);
				(void)inserted;
			} break;
			case 1:
				ASSERT_EQ(set.erase(Tracked(v)), model.erase(v) == 1);
				break;
			case 2: {
				auto lb = model.lower_bound(v);
				Set<Tracked>::Element *e = set.lower_bound(Tracked(v));
				ASSERT_EQ(e == nullptr, lb == model.end());
				if (e) {
					ASSERT_EQ(e->get().value, *lb);
				}
				// The same rule as for the map: the greatest value not above v, or null if every
				// value is larger.
				e = set.find_closest(Tracked(v));
				auto ub = model.upper_bound(v);
				ASSERT_EQ(e == nullptr, ub == model.begin());
				if (e) {
					ASSERT_EQ(e->get().value, *std::prev(ub));
				}
			} break;
		}
		ASSERT_EQ(set.size(), (int)model.size());
		if (step % 101 == 0) {
			ASSERT_TRUE(set.debug_validate());
		}
	}
	ASSERT_TRUE(set.debug_validate());
	std::vector<int> got;
	for (const Tracked &t : set) {
		got.push_back(t.value);
	}
	EXPECT_EQ(got, std::vector<int>(model.begin(), model.end()));

	Set<Tracked> copy = set;
	EXPECT_TRUE(copy.debug_validate());
	// Emptying the copy must leave the source's elements alone, which the next two checks confirm.
	copy.clear();
	EXPECT_EQ(set.size(), (int)model.size());
	EXPECT_EQ(set.back()->get().value, *model.rbegin());
}

TEST(VMapTest, RandomOperationsStaySorted) {
	LeakCheck leaks;
	TestRng rng(7);
	VMap<int, int> map;
	std::map<int, int> model;
	for (int step = 0; step < 3000; step++) {
		int key = rng.range(200);
		switch (rng.range(3)) {
			case 0: {
				// insert() returns the position of the key in the sorted array, and a negative
				// result would mean failure. The position is valid only until a later insert or
				// erase shifts the entries.
				int idx = map.insert(key, step);
				ASSERT_GE(idx, 0);
				ASSERT_EQ(map.getk(idx), key);
				model[key] = step;
			} break;
			case 1:
				ASSERT_EQ(map.erase(key), model.erase(key) == 1);
				break;
			case 2: {
				auto ub = model.upper_bound(key);
				// Returns a position rather than an element, so -1 stands for no key at or below
				// the one asked for.
				int nearest = map.find_nearest(key);
				ASSERT_EQ(nearest == -1, ub == model.begin());
				if (nearest != -1) {
					ASSERT_EQ(map.getk(nearest), std::prev(ub)->first);
				}
				ASSERT_EQ(map.has(key), model.count(key) == 1);
			} break;
		}
	}
	std::vector<std::pair<int, int>> got;
	for (int i = 0; i < map.size(); i++) {
		got.push_back({ map.getk(i), map.getv(i) });
	}
	EXPECT_EQ(got, std_contents(model));
}

TEST(VMapTest, CopiesShareUntilWritten) {
	VMap<int, int> a;
	a.insert(1, 10);
	a.insert(2, 20);
	VMap<int, int> b = a;
	// Equal array pointers show that the copy has duplicated nothing so far.
	EXPECT_EQ(a.get_array(), b.get_array());
	// b is not const, so this operator[] may write and has to give b its own data first. Otherwise
	// a[1] would read 11.
	b[1] = 11; // write through operator[]
	b.getv(1) = 21;
	b[3] = 30; // inserts
	EXPECT_EQ(a[1], 10);
	EXPECT_EQ(a[2], 20);
	EXPECT_FALSE(a.has(3));
	// Reads go through a const reference, so that indexing cannot insert.
	const VMap<int, int> &cb = b;
	EXPECT_EQ(cb[1], 11);
	EXPECT_EQ(cb[2], 21);
	EXPECT_EQ(cb[3], 30);
	EXPECT_EQ(cb.find(4), -1);
}

TEST(VSetTest, InsertEraseFind) {
	VSet<int> set;
	for (int v : { 5, 1, 4, 1, 5, 9, 2, 6 }) {
		set.insert(v);
	}
	// The repeated 1 and 5 are dropped, leaving six of the eight values in ascending order.
	EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{ 1, 2, 4, 5, 6, 9 }));
	// The result is an index into the sorted values: 4 follows 1 and 2, so it sits at index 2.
	EXPECT_EQ(set.find(4), 2);
	EXPECT_EQ(set.find(3), -1);
	EXPECT_TRUE(set.erase(1));
	EXPECT_FALSE(set.erase(1));
	EXPECT_EQ(set[0], 2);
	VSet<int> copy = set;
	copy.insert(0);
	EXPECT_EQ(set.size(), 5);
	EXPECT_EQ(copy.size(), 6);
	EXPECT_FALSE(set.has(0));
	set.clear();
	EXPECT_TRUE(set.empty());
}

TEST(OrderedContainersDeathTest, MissingKeyThroughMustExistAccessorIsFatal) {
	// In this style the child process runs the test binary again instead of continuing from a bare
	// fork, which matters if other threads exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Map<int, int> map;
	map.insert(1, 1);
	const Map<int, int> &cmap = map;
	// A const map cannot insert a default to return a reference to, so a missing key ends the
	// process.
	EXPECT_DEATH((void)cmap[2], "");
	VMap<int, int> vmap;
	vmap.insert(1, 1);
	const VMap<int, int> &cvmap = vmap;
	EXPECT_DEATH((void)cvmap[2], "");
	// getv() takes a position, not a key. With one entry only position 0 exists, so 1 is already
	// past the end.
	EXPECT_DEATH((void)cvmap.getv(1), "");
	VSet<int> vset;
	EXPECT_DEATH((void)vset[0], "");
}
