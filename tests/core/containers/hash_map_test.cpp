// Hash functions, HashMap and OrderedHashMap.
#include "core/containers/hash_map.h"
#include "core/containers/hashfuncs.h"
#include "core/containers/ordered_hash_map.h"
#include "tests/core/containers/container_test_utils.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace container_test;

// djb2 starts at 5381 and multiplies by 33 per byte, so "a" gives 5381 * 33 + 97 = 177670. The
// text, buffer and step-by-step forms must agree: hashing 'a' with the default start and passing
// the result on with 'b' equals hashing "ab".
TEST(HashFuncsTest, KnownValues) {
	EXPECT_EQ(hash_djb2(""), 5381u);
	EXPECT_EQ(hash_djb2("a"), 5381u * 33 + 'a');
	EXPECT_EQ(hash_djb2_buffer((const uint8_t *)"abc", 3), hash_djb2("abc"));
	EXPECT_EQ(hash_djb2_one_32('b', hash_djb2_one_32('a')), hash_djb2("ab"));
	// Reference values of 32-bit murmur3.
	EXPECT_EQ(hash_murmur3_32("", 0, 0), 0u);
	EXPECT_EQ(hash_murmur3_32("", 0, 1), 0x514E28B7u);
	EXPECT_EQ(hash_murmur3_32("hello", 5, 0), 0x248BFA47u);
	const char *fox = "The quick brown fox jumps over the lazy dog";
	EXPECT_EQ(hash_murmur3_32(fox, (int)strlen(fox), 0), 0x2E4FF723u);
	EXPECT_EQ(make_uint32_t(1.0f), 0x3f800000u);
	EXPECT_EQ(make_uint64_t(1.0), 0x3ff0000000000000ull);
}

// Keys the comparator calls equal must hash equally, or a lookup would search the wrong bucket.
// 0.0 and -0.0, or two NaNs, differ in their bits, so they have to be folded to one form before
// hashing.
TEST(HashFuncsTest, EqualKeysHashEqually) {
	EXPECT_EQ(hash_djb2_one_float(0.0), hash_djb2_one_float(-0.0));
	EXPECT_EQ(hash_djb2_one_float(NAN), hash_djb2_one_float(-NAN));
	EXPECT_EQ(hash_djb2_one_float(std::nan("1")), hash_djb2_one_float(std::nan("2")));
	EXPECT_EQ(HashMapHasherDefault::hash(0.0f), HashMapHasherDefault::hash(-0.0f));
	EXPECT_EQ(HashMapHasherDefault::hash(1.5f), HashMapHasherDefault::hash(1.5));
	EXPECT_NE(hash_djb2_one_float(1.0), hash_djb2_one_float(2.0));
	// Plain == is false for NaN against itself, so a map relying on it could never find a NaN key
	// again.
	EXPECT_TRUE(HashMapComparatorDefault<double>::compare(NAN, NAN));
	EXPECT_TRUE(HashMapComparatorDefault<float>::compare(0.0f, -0.0f));
	EXPECT_FALSE(HashMapComparatorDefault<double>::compare(NAN, 1.0));

	// C strings hash by content, whatever their constness; pointers by address.
	char buf[] = "name";
	const char *literal = "name";
	EXPECT_EQ(HashMapHasherDefault::hash(buf), HashMapHasherDefault::hash(literal));
	int a = 0, b = 0;
	EXPECT_NE(HashMapHasherDefault::hash(&a), HashMapHasherDefault::hash(&b));
	EXPECT_EQ(HashMapHasherDefault::hash(&a), HashMapHasherDefault::hash((const int *)&a));
	enum class Kind { ONE = 1 };
	EXPECT_EQ(HashMapHasherDefault::hash(Kind::ONE), HashMapHasherDefault::hash(1));
	EXPECT_EQ(HashMapHasherDefault::hash(Tracked(3)), HashMapHasherDefault::hash(3));
}

// Each key is i shifted left, so its low bits are all zero, and an unmixed key would land in
// bucket 0 every time. For the 64-bit keys, cutting down to 32 bits would lose everything too.
// Spreading 64 keys at random over 64 buckets fills about 40, so the limit of 30 leaves room.
TEST(HashFuncsTest, IntegerHashesSpreadOverLowBits) {
	// Keys that differ only in high bits must still fill a small table.
	std::unordered_set<uint32_t> buckets32, buckets64;
	for (int i = 0; i < 64; i++) {
		buckets32.insert(HashMapHasherDefault::hash((int)(i << 20)) & 63);
		buckets64.insert(HashMapHasherDefault::hash((int64_t)i << 40) & 63);
	}
	EXPECT_GT(buckets32.size(), 30u);
	EXPECT_GT(buckets64.size(), 30u);
}

TEST(HashMapTest, RandomOperationsMatchStdUnorderedMap) {
	// Declared first, so it is destroyed last and compares the counts after the map has freed its
	// elements.
	LeakCheck leaks;
	TestRng rng(8);
	HashMap<int, Tracked> map;
	std::unordered_map<int, int> model;
	for (int step = 0; step < 30000; step++) {
		int key = rng.range(3000) - 1500;
		switch (rng.range(4)) {
			case 0:
			case 1: {
				Tracked *stored = map.set(key, Tracked(step));
				ASSERT_NE(stored, nullptr);
				ASSERT_EQ(stored->value, step);
				model[key] = step;
			} break;
			case 2:
				ASSERT_EQ(map.erase(key), model.erase(key) == 1);
				break;
			case 3: {
				Tracked *found = map.getptr(key);
				auto it = model.find(key);
				ASSERT_EQ(found == nullptr, it == model.end());
				if (found) {
					ASSERT_EQ(found->value, it->second);
					ASSERT_TRUE(found->check());
				}
			} break;
		}
		ASSERT_EQ(map.size(), (int)model.size());
	}
	// Iteration visits every key exactly once.
	std::unordered_map<int, int> seen;
	// next(nullptr) yields the first key and next(k) the one after k. emplace() catches a repeated
	// key, and the comparison with model afterwards catches a skipped one.
	for (const int *k = map.next(nullptr); k; k = map.next(k)) {
		ASSERT_TRUE(seen.emplace(*k, map.get(*k).value).second) << "key visited twice: " << *k;
	}
	EXPECT_EQ(seen, model);
	List<int> keys;
	map.get_key_list(&keys);
	EXPECT_EQ(keys.size(), (int)model.size());
	for (int k : keys) {
		EXPECT_TRUE(model.count(k));
	}
}

namespace {

struct ConstantHasher {
	static uint32_t hash(int) { return 42; }
};

} // namespace

// Keys go in as 0 to 4, so victim 4 is the head of the chain, 0 its tail and the others lie
// between: each way of unlinking an element gets its turn.
TEST(HashMapTest, EraseAnywhereInOneChain) {
	// Every key collides: one chain holds them all (head is the newest).
	for (int victim = 0; victim < 5; victim++) {
		SCOPED_TRACE(victim);
		HashMap<int, int, ConstantHasher> map;
		for (int k = 0; k < 5; k++) {
			map.set(k, k * 10);
		}
		EXPECT_TRUE(map.erase(victim));
		EXPECT_FALSE(map.erase(victim));
		EXPECT_EQ(map.size(), 4);
		for (int k = 0; k < 5; k++) {
			EXPECT_EQ(map.has(k), k != victim);
			if (k != victim) {
				EXPECT_EQ(map.get(k), k * 10);
			}
		}
		int visited = 0;
		for (const int *k = map.next(nullptr); k; k = map.next(k)) {
			visited++;
		}
		EXPECT_EQ(visited, 4);
	}
}

TEST(HashMapTest, SetOverwritesAndIndexInsertsDefault) {
	HashMap<int, int> map;
	EXPECT_EQ(map.next(nullptr), nullptr);
	EXPECT_EQ(map.getptr(1), nullptr);
	EXPECT_FALSE(map.erase(1));
	map.set(1, 10);
	map.set(1, 11);
	EXPECT_EQ(map.size(), 1);
	EXPECT_EQ(map.get(1), 11);
	// Reading through the non-const operator inserts the missing key with value 0, which is why +=
	// can follow. The const operator used below cannot insert.
	EXPECT_EQ(map[2], 0);
	map[2] += 5;
	EXPECT_EQ(map.get(2), 5);
	const HashMap<int, int> &cmap = map;
	EXPECT_EQ(cmap[2], 5);
	EXPECT_EQ(*cmap.getptr(1), 11);

	ErrorCounter errors;
	int stranger = 99;
	EXPECT_EQ(map.next(&stranger), nullptr); // not a key of this map
	EXPECT_EQ(errors.count, 1);
}

// Four calls leave two entries, one for both zeroes and one for both NaNs, each with the later
// value: 2 and 4.
TEST(HashMapTest, FloatKeysFoldZeroesAndNaN) {
	HashMap<double, int> map;
	map.set(0.0, 1);
	map.set(-0.0, 2);
	map.set(NAN, 3);
	map.set(std::nan("7"), 4);
	EXPECT_EQ(map.size(), 2);
	EXPECT_EQ(map.get(0.0), 2);
	EXPECT_EQ(map.get(NAN), 4);
	EXPECT_TRUE(map.erase(-NAN));
	EXPECT_FALSE(map.has(NAN));
}

TEST(HashMapTest, StringKeysThroughTheirHashMethod) {
	struct Name {
		std::string s;
		uint32_t hash() const { return hash_djb2(s.c_str()); }
		bool operator==(const Name &p_other) const { return s == p_other.s; }
	};
	HashMap<Name, int> map;
	map.set(Name{ "alpha" }, 1);
	map.set(Name{ "beta" }, 2);
	EXPECT_EQ(map.get(Name{ "alpha" }), 1);
	EXPECT_FALSE(map.has(Name{ "gamma" }));
}

TEST(HashMapTest, CopyMoveReserveAndClear) {
	LeakCheck leaks;
	HashMap<int, Tracked> a;
	for (int i = 0; i < 1000; i++) {
		a.set(i, Tracked(i));
	}
	HashMap<int, Tracked> b = a;
	b.erase(5);
	b.set(1, Tracked(-1));
	EXPECT_EQ(a.size(), 1000);
	EXPECT_EQ(a.get(1).value, 1);
	EXPECT_TRUE(a.has(5));
	EXPECT_EQ(b.size(), 999);
	a = b;
	EXPECT_EQ(a.get(1).value, -1);
	HashMap<int, Tracked> c = std::move(a);
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(c.size(), 999);
	a.set(7, Tracked(7)); // usable after being moved from
	EXPECT_EQ(a.size(), 1);

	// The baseline already includes the blocks of a, b and c, which stay untouched from here on,
	// so the later differences belong to reserved alone.
	uint64_t blocks = Memory::get_live_blocks();
	HashMap<int, int> reserved;
	reserved.reserve(5000);
	uint64_t after_reserve = Memory::get_live_blocks();
	for (int i = 0; i < 5000; i++) {
		reserved.set(i, i);
	}
	// One block per element and no new table: the reservation held.
	EXPECT_EQ(Memory::get_live_blocks(), after_reserve + 5000);
	reserved.clear();
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	EXPECT_TRUE(reserved.empty());
	reserved.set(1, 1);
	EXPECT_EQ(reserved.get(1), 1);
}

// set_fail_nth(n) makes the nth allocation from then on fail, and 0 switches that off. The first
// insertion allocates the table and then the element, so 1 and 2 hit each in turn.
TEST(HashMapTest, FailedAllocationsAreReportedNotFatal) {
	LeakCheck leaks;
	HashMap<int, int> map;
	Memory::set_fail_nth(1); // the table
	EXPECT_EQ(map.set(1, 1), nullptr);
	Memory::set_fail_nth(2); // the element
	EXPECT_EQ(map.set(1, 1), nullptr);
	Memory::set_fail_nth(0);
	EXPECT_TRUE(map.empty());
	for (int i = 0; i < 8; i++) {
		map.set(i, i);
	}
	// The 9th element makes the table grow; if the bigger table cannot be
	// had, the old one keeps working.
	Memory::set_fail_nth(2);
	// Here the element comes first and the bigger table second, so the insertion succeeds although
	// growth fails, and all nine keys stay reachable in the old table.
	EXPECT_NE(map.set(8, 8), nullptr);
	Memory::set_fail_nth(0);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(map.get(i), i);
	}
}

TEST(HashMapDeathTest, GetOfMissingKeyIsFatal) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	HashMap<int, int> map;
	map.set(1, 1);
	EXPECT_DEATH((void)map.get(2), "");
	const HashMap<int, int> &cmap = map;
	EXPECT_DEATH((void)cmap[2], "");
	OrderedHashMap<int, int> omap;
	const OrderedHashMap<int, int> &comap = omap;
	EXPECT_DEATH((void)comap[2], "");
	// find() of a missing key does not abort by itself but returns an invalid element; reading its
	// key is what aborts.
	EXPECT_DEATH((void)omap.find(2).key(), "");
}

// OrderedHashMap

namespace {

// Reads the keys through the next links and again through the prev links; inserting at the front
// turns the backward walk around, so a broken link on either side makes the lists differ. EXPECT
// is used because ASSERT needs a void function.
std::vector<int> keys_in_order(const OrderedHashMap<int, int> &p_map) {
	std::vector<int> forward;
	for (auto e = p_map.front(); e; e = e.next()) {
		forward.push_back(e.key());
	}
	std::vector<int> backward;
	for (auto e = p_map.back(); e; e = e.prev()) {
		backward.insert(backward.begin(), e.key());
	}
	EXPECT_EQ(forward, backward);
	EXPECT_EQ((int)forward.size(), p_map.size());
	return forward;
}

} // namespace

TEST(OrderedHashMapTest, OrderAfterOverwriteEraseAndReinsert) {
	OrderedHashMap<int, int> map;
	for (int k : { 4, 1, 3, 2 }) {
		map.insert(k, k * 10);
	}
	EXPECT_EQ(keys_in_order(map), (std::vector<int>{ 4, 1, 3, 2 }));
	map.insert(1, 11); // overwrite keeps the place
	map[3] = 33;
	EXPECT_EQ(keys_in_order(map), (std::vector<int>{ 4, 1, 3, 2 }));
	EXPECT_TRUE(map.erase(4)); // front
	EXPECT_TRUE(map.erase(3)); // middle
	EXPECT_FALSE(map.erase(3));
	EXPECT_EQ(keys_in_order(map), (std::vector<int>{ 1, 2 }));
	map.insert(4, 40); // back in, at the end
	map[3];
	EXPECT_EQ(keys_in_order(map), (std::vector<int>{ 1, 2, 4, 3 }));
	EXPECT_EQ(map.find(1).value(), 11);
	EXPECT_EQ(map.find(3).value(), 0);
	EXPECT_TRUE(map.erase(3)); // back
	EXPECT_EQ(keys_in_order(map), (std::vector<int>{ 1, 2, 4 }));
	EXPECT_FALSE(map.find(3).is_valid());
}

TEST(OrderedHashMapTest, RandomOperationsMatchAModel) {
	LeakCheck leaks;
	TestRng rng(9);
	OrderedHashMap<int, int> map;
	std::vector<int> order;
	std::unordered_map<int, int> values;
	for (int step = 0; step < 20000; step++) {
		int key = rng.range(1000);
		if (rng.range(3) != 0) {
			if (!values.count(key)) {
				order.push_back(key);
			}
			values[key] = step;
			ASSERT_TRUE(map.insert(key, step).is_valid());
		} else {
			bool present = values.erase(key) == 1;
			if (present) {
				order.erase(std::find(order.begin(), order.end(), key));
			}
			ASSERT_EQ(map.erase(key), present);
		}
		// A full walk at each step would be slow, so order is compared at every 500th one. The
		// last step, 19999, is not among them, hence the check after the loop.
		if (step % 500 == 0) {
			ASSERT_EQ(keys_in_order(map), order);
		}
	}
	ASSERT_EQ(keys_in_order(map), order);
	for (int k : order) {
		ASSERT_EQ(map.find(k).value(), values[k]);
	}
}

TEST(OrderedHashMapTest, ElementsStayValidWhileTheTableGrows) {
	LeakCheck leaks;
	OrderedHashMap<int, Tracked> map;
	OrderedHashMap<int, Tracked>::Element first = map.insert(-1, Tracked(-1));
	for (int i = 0; i < 5000; i++) {
		map.insert(i, Tracked(i));
	}
	EXPECT_EQ(first, map.front());
	EXPECT_EQ(first.key(), -1);
	EXPECT_TRUE(first.value().check());
	first.value().value = 7;
	EXPECT_EQ(map.find(-1).value().value, 7);
	// Erase while walking: read next() before erasing.
	for (auto e = map.front(); e;) {
		auto next = e.next();
		// -1 % 2 is -1 in C++, so != 0 also catches the key -1, where == 1 would not. That removes
		// -1 and the 2500 odd keys and leaves 0 to 4998 in steps of two.
		if (e.key() % 2 != 0) {
			map.erase(e);
			EXPECT_FALSE(e.is_valid());
		}
		e = next;
	}
	EXPECT_EQ(map.size(), 2500);
	EXPECT_EQ(map.front().key(), 0);
	EXPECT_EQ(map.back().key(), 4998);
}

TEST(OrderedHashMapTest, CopiesKeepOrderAndSeparate) {
	LeakCheck leaks;
	OrderedHashMap<int, int> a;
	for (int k : { 9, 3, 7, 1 }) {
		a.insert(k, k);
	}
	OrderedHashMap<int, int> b = a;
	EXPECT_EQ(keys_in_order(b), (std::vector<int>{ 9, 3, 7, 1 }));
	b.erase(3);
	b[9] = 0;
	EXPECT_EQ(keys_in_order(a), (std::vector<int>{ 9, 3, 7, 1 }));
	EXPECT_EQ(a.find(9).value(), 9);
	a = b;
	EXPECT_EQ(keys_in_order(a), (std::vector<int>{ 9, 7, 1 }));
	OrderedHashMap<int, int> c = std::move(a);
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(keys_in_order(c), (std::vector<int>{ 9, 7, 1 }));

	ErrorCounter errors;
	auto foreign = b.find(7);
	// An element from another map is reported and ignored: both maps keep key 7 and the handle
	// stays valid, unlike after a successful erase.
	c.erase(foreign); // belongs to b
	EXPECT_EQ(errors.count, 1);
	EXPECT_TRUE(foreign.is_valid());
	EXPECT_TRUE(c.has(7));
	EXPECT_TRUE(b.has(7));
	c.clear();
	EXPECT_EQ(c.front(), c.back());
	EXPECT_FALSE(c.front().is_valid());
}

TEST(OrderedHashMapTest, NaNKeyCanBeFoundAndErased) {
	OrderedHashMap<float, int> map;
	map.insert(NAN, 1);
	map.insert(-0.0f, 2);
	map.insert(0.0f, 3);
	EXPECT_EQ(map.size(), 2);
	EXPECT_EQ(map.find(std::nanf("3")).value(), 1);
	EXPECT_EQ(map.find(0.0f).value(), 3);
	EXPECT_TRUE(map.erase(NAN));
	EXPECT_EQ(map.size(), 1);
}

namespace {

// Hashes that keep only the bits the test gives them: the index must cope with
// every key on one hash, or with keys that differ only in their high bits.
template <uint32_t MASK>
struct MaskedHasher {
	// MASK 0 sends each key to hash 0, while 0xFFFF0000 keeps just the upper half, which for
	// multiples of 1 << 16 is the whole key with 16 empty low bits.
	static uint32_t hash(int p_key) { return (uint32_t)p_key & MASK; }
};

// Keys are i * p_step, and p_window must be below 20000 for the final checks to hold. With a
// window of 50 the survivors are i = 19950 to 19999, in insertion order, and key 0 is long gone.
template <class Map>
void check_churn(Map &p_map, int p_step, int p_window) {
	// A rolling window of live keys: each step inserts one key and erases the
	// oldest, so erased entries and erase marks pile up unless reused.
	std::vector<int> live;
	for (int i = 0; i < 20000; i++) {
		// The largest product, 19999 * 65536 = 1310654464, still fits a 32-bit int; with that step
		// i must not pass 32767.
		const int key = i * p_step;
		ASSERT_TRUE(p_map.insert(key, i).is_valid());
		live.push_back(key);
		if ((int)live.size() > p_window) {
			ASSERT_TRUE(p_map.erase(live.front()));
			live.erase(live.begin());
		}
	}
	ASSERT_EQ(p_map.size(), p_window);
	int i = 20000 - p_window;
	for (auto e = p_map.front(); e; e = e.next(), i++) {
		ASSERT_EQ(e.key(), i * p_step);
		ASSERT_EQ(e.value(), i);
		ASSERT_TRUE(p_map.has(i * p_step));
	}
	ASSERT_FALSE(p_map.has(0));
}

} // namespace

TEST(OrderedHashMapTest, ChurnReusesEntriesAndKeepsTheIndexSmall) {
	LeakCheck leaks;
	struct Case {
		const char *name;
		int step;
		int window;
	};
	// Keys one apart, keys that differ only above bit 16, and (masked
	// hasher below) keys that all share one hash.
	const Case cases[] = { { "consecutive", 1, 50 }, { "high bits", 1 << 16, 50 }, { "large window", 3, 3000 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		OrderedHashMap<int, int> map;
		// Taken with the map still empty, so the difference is what the churn left allocated. For
		// a window of 50 the limit is 50 * 200 + 4096 = 14096 bytes, whereas 20000 kept entries of
		// two 4-byte ints would need at least 160000.
		const uint64_t before = Memory::get_mem_usage();
		check_churn(map, c.step, c.window);
		// The pool and the index stay in proportion to the live keys, not to
		// the 20,000 inserted.
		EXPECT_LT(Memory::get_mem_usage() - before, (uint64_t)c.window * 200 + 4096);
	}
	OrderedHashMap<int, int, MaskedHasher<0>> one_hash;
	check_churn(one_hash, 1, 40);
	OrderedHashMap<int, int, MaskedHasher<0xFFFF0000u>> high_hash;
	check_churn(high_hash, 1 << 16, 40);
}

// Small maps stay small: the pool starts with room for two entries and the
// index with four slots, so a map of one or two entries costs a few hundred
// bytes, and an empty one nothing.
TEST(OrderedHashMapTest, SmallMapsStaySmall) {
	LeakCheck leaks;
	for (int entries : { 0, 1, 2 }) {
		SCOPED_TRACE(entries);
		// Measured before the map is constructed, so an allocation by the constructor itself
		// counts as well. With no entries the limit is exactly 0 bytes.
		const uint64_t before = Memory::get_mem_usage();
		OrderedHashMap<int, int> map;
		for (int i = 0; i < entries; i++) {
			map.insert(i, i);
		}
		const uint64_t used = Memory::get_mem_usage() - before;
		EXPECT_LE(used, entries == 0 ? 0u : 160u);
	}
}
