// Vector (copy-on-write sharing, element lifetimes, bounds, allocation
// failure) and SortArray (against std::sort, broken comparators).
#include "core/containers/sort_array.h"
#include "core/containers/vector.h"
#include "tests/core/containers/container_test_utils.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace container_test;

namespace {

// Takes a const reference and only reads, so calling it between checks does not separate vectors
// that share a buffer.
template <class T>
std::vector<int> values_of(const Vector<T> &p_vec) {
	std::vector<int> out;
	for (int i = 0; i < p_vec.size(); i++) {
		if constexpr (std::is_same_v<T, Tracked>) {
			out.push_back(p_vec[i].value);
		} else {
			out.push_back(p_vec[i]);
		}
	}
	return out;
}

Vector<int> make_vector(std::initializer_list<int> p_init) {
	return Vector<int>(p_init);
}

} // namespace

TEST(VectorTest, CopiesShareUntilOneWrites) {
	LeakCheck leaks;
	// Every mutating operation applied to a copy must leave the original alone.
	struct Case {
		const char *name;
		// Some of these use ASSERT_EQ, which needs a function returning void. Such a failure
		// leaves just the lambda, and the checks in the loop below still run.
		std::function<void(Vector<int> &)> mutate;
		std::vector<int> expected;
	};
	// Each row changes a vector that starts as 1, 2, 3, 4. remove_at() takes an index and erase()
	// takes a value, so remove_at(0) drops the 1 and erase(3) drops the 3.
	const Case cases[] = {
		{ "write", [](Vector<int> &v) { v.write(1) = 9; }, { 1, 9, 3, 4 } },
		{ "set", [](Vector<int> &v) { v.set(0, 7); }, { 7, 2, 3, 4 } },
		{ "push_back", [](Vector<int> &v) { v.push_back(5); }, { 1, 2, 3, 4, 5 } },
		{ "remove_at", [](Vector<int> &v) { v.remove_at(0); }, { 2, 3, 4 } },
		{ "insert", [](Vector<int> &v) { ASSERT_EQ(v.insert(2, 8), OK); }, { 1, 2, 8, 3, 4 } },
		{ "erase", [](Vector<int> &v) { v.erase(3); }, { 1, 2, 4 } },
		{ "resize down", [](Vector<int> &v) { ASSERT_EQ(v.resize(2), OK); }, { 1, 2 } },
		{ "resize up", [](Vector<int> &v) { ASSERT_EQ(v.resize(5), OK); }, { 1, 2, 3, 4, 0 } },
		{ "invert", [](Vector<int> &v) { v.invert(); }, { 4, 3, 2, 1 } },
		{ "sort", [](Vector<int> &v) { v.sort_custom<std::greater<int>>(); }, { 4, 3, 2, 1 } },
		{ "fill", [](Vector<int> &v) { v.fill(6); }, { 6, 6, 6, 6 } },
		{ "ptrw", [](Vector<int> &v) { v.ptrw()[3] = 0; }, { 1, 2, 3, 0 } },
		{ "clear", [](Vector<int> &v) { v.clear(); }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<int> original = make_vector({ 1, 2, 3, 4 });
		Vector<int> copy = original;
		EXPECT_EQ(original.ptr(), copy.ptr());
		// Proves that the buffer really is shared before the change. Otherwise the rows would pass
		// without testing any separation.
		EXPECT_EQ(original.refcount(), 2u);
		c.mutate(copy);
		EXPECT_EQ(values_of(original), (std::vector<int>{ 1, 2, 3, 4 }));
		EXPECT_EQ(values_of(copy), c.expected);
		// The changed copy must also have given up its share of the old buffer. A count stuck at 2
		// would mean that the buffer is never freed.
		EXPECT_EQ(original.refcount(), 1u);
	}
}

TEST(VectorTest, ReadingDoesNotSeparateCopies) {
	Vector<int> a = make_vector({ 1, 2, 3 });
	const Vector<int> b = a;
	int sum = 0;
	for (int v : b) {
		sum += v;
	}
	// The loop sums to 6, b[0] adds 1, get(2) adds 3 and find(3) adds its index 2, which makes 12.
	EXPECT_EQ(sum + b[0] + b.get(2) + b.find(3), 12);
	EXPECT_EQ(a.ptr(), b.ptr());
	// An operation that changes nothing keeps the buffer shared.
	ASSERT_EQ(a.resize(3), OK);
	EXPECT_EQ(a.ptr(), b.ptr());
}

TEST(VectorTest, EmptyVectorOwnsNoBuffer) {
	LeakCheck leaks;
	uint64_t before = Memory::get_live_blocks();
	Vector<int> v;
	EXPECT_EQ(v.ptr(), nullptr);
	EXPECT_TRUE(v.empty());
	v.push_back(1);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	v.remove_at(0);
	// Removing the last element frees the buffer, so an emptied vector looks just like a new one.
	EXPECT_EQ(v.ptr(), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(VectorTest, NonTrivialElementsSurviveGrowthAndShifts) {
	LeakCheck leaks;
	{
		Vector<Tracked> v;
		for (int i = 0; i < 100; i++) {
			// push_back() returns true on failure, hence the ASSERT_FALSE.
			ASSERT_FALSE(v.push_back(Tracked(i)));
		}
		// With -1 in front, index i holds i - 1. remove_at(50) therefore drops 49, and later
		// indices match their values again.
		ASSERT_EQ(v.insert(0, Tracked(-1)), OK);
		v.remove_at(50);
		Vector<Tracked> shared = v;
		v.write(10).value = 1000; // separates the copies
		// Shrinking destroys 60 elements, and the resize to 300 constructs 260 new ones whose
		// value is 0.
		ASSERT_EQ(v.resize(40), OK);
		ASSERT_EQ(v.resize(300), OK);
		for (int i = 0; i < v.size(); i++) {
			ASSERT_TRUE(v[i].check()) << i;
		}
		for (int i = 0; i < shared.size(); i++) {
			ASSERT_TRUE(shared[i].check()) << i;
		}
		EXPECT_EQ(shared.size(), 100);
		EXPECT_EQ(shared[10].value, 9);
		EXPECT_EQ(shared[50].value, 50); // 49 was removed
		EXPECT_EQ(v[10].value, 1000);
		EXPECT_EQ(v[299].value, 0);
		// 300 elements in v and 100 in shared. The temporaries made on the way must all have been
		// destroyed.
		EXPECT_EQ(Tracked::alive, 400);
	}
}

// A shared buffer that grows or shrinks is copied once, straight into a block
// of the new size: the second allocation is never asked for.
TEST(VectorTest, ResizingASharedBufferAllocatesOnce) {
	LeakCheck leaks;
	for (int size : { 100, 1, 4 }) {
		SCOPED_TRACE(size);
		Vector<int> v = make_vector({ 1, 2, 3 });
		Vector<int> shared = v;
		// Lets the first allocation succeed and makes a second one fail, so the resize passes only
		// if it allocates once.
		Memory::set_fail_nth(2);
		ASSERT_EQ(v.resize(size), OK);
		Memory::set_fail_nth(0);
		EXPECT_NE(v.ptr(), shared.ptr());
		EXPECT_EQ(values_of(shared), (std::vector<int>{ 1, 2, 3 }));
		ASSERT_EQ(v.size(), size);
		for (int i = 0; i < size; i++) {
			// The first three values are carried over and anything beyond them is zero. For size 1
			// only the 1 remains.
			EXPECT_EQ(v[i], i < 3 ? i + 1 : 0) << i;
		}
		v.push_back(7); // the room of its size is really there
		EXPECT_EQ(v[size], 7);
	}
}

TEST(VectorTest, InsertAndPushBackOfOwnElement) {
	// The value lives in the buffer that the operation reallocates.
	for (int n : { 1, 2, 4, 8, 16 }) {
		SCOPED_TRACE(n);
		Vector<Tracked> v;
		for (int i = 0; i < n; i++) {
			v.push_back(Tracked(i + 1));
		}
		// The argument refers into v's own buffer, so its value has to be taken before elements
		// are shifted or the buffer is replaced.
		ASSERT_EQ(v.insert(0, v[n - 1]), OK);
		// After the insert, index 1 holds the original first value. For n = 4 the result is 4, 1,
		// 2, 3, 4, 1.
		v.push_back(v[1]);
		EXPECT_EQ(v[0].value, n);
		EXPECT_EQ(v[n + 1].value, 1);
	}
}

namespace {

// Nodes hold their children in a vector of the same type, so a vector can be assigned from one
// that lives inside its own buffer. Equality ignores the children.
struct TreeNode {
	int value = 0;
	Vector<TreeNode> children;
	bool operator==(const TreeNode &p_other) const { return value == p_other.value; }
};

} // namespace

TEST(VectorTest, AssigningFromAnElementOfItself) {
	// The source lives inside the buffer being released: it must be taken
	// before the old buffer (and with it the source) is destroyed.
	LeakCheck leaks;
	for (bool move : { false, true }) {
		SCOPED_TRACE(move ? "move" : "copy");
		Vector<TreeNode> tree;
		{
			// root lives in an inner block so that it is gone before the assignment. Its share of
			// the children would otherwise keep their buffer alive and hide a premature release.
			TreeNode root;
			root.value = 1;
			for (int i = 0; i < 3; i++) {
				TreeNode child;
				child.value = 10 + i;
				root.children.push_back(child);
			}
			tree.push_back(root);
		}
		if (move) {
			// write(0) gives a non-const reference, so the child vector can really be moved from.
			// Through a const element, std::move would fall back to a copy.
			tree = std::move(tree.write(0).children);
		} else {
			tree = tree[0].children;
		}
		ASSERT_EQ(tree.size(), 3);
		EXPECT_EQ(tree[0].value, 10);
		EXPECT_EQ(tree[2].value, 12);
		// The old root was destroyed along with its own children vector, which leaves tree as the
		// only owner.
		EXPECT_EQ(tree.refcount(), 1u);
	}
}

TEST(VectorTest, AppendArrayToItselfAndSlice) {
	Vector<int> v = make_vector({ 1, 2, 3 });
	// Source and destination are the same vector, so the length must be fixed before growing, and
	// the source must be read from a buffer that is still valid.
	v.append_array(v);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 1, 2, 3, 1, 2, 3 }));
	// The end is exclusive, unlike in PoolVector::subarray(): indices 1, 2 and 3 give 2, 3, 1.
	EXPECT_EQ(values_of(v.slice(1, 4)), (std::vector<int>{ 2, 3, 1 }));
	// Bounds outside the vector are clamped and not refused, so this is the whole vector.
	EXPECT_EQ(values_of(v.slice(-5, 100)), values_of(v));
	EXPECT_TRUE(v.slice(4, 2).empty());
	EXPECT_EQ(v.find(1, 1), 3);
	EXPECT_EQ(v.find(7), -1);
	EXPECT_TRUE(v == v.slice(0, 6));
	EXPECT_TRUE(v != v.slice(0, 5));
}

TEST(VectorTest, BadArgumentsAreRefusedAndLeaveTheVectorAlone) {
	Vector<int> v = make_vector({ 1, 2, 3 });
	ErrorCounter errors;
	// Index 3 equals the size. That is invalid for removal, but insert() accepts it as the end.
	v.remove_at(3);
	v.remove_at(-1);
	EXPECT_EQ(v.insert(4, 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(v.insert(-1, 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
	// Vector rejects this size as a bad parameter, whereas PoolVector answers the same request
	// with ERR_OUT_OF_MEMORY.
	EXPECT_EQ(v.resize(0x7fffffff), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.count, 6);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(v.insert(3, 4), OK); // At the end is allowed.
	EXPECT_EQ(v[3], 4);
}

TEST(VectorTest, FailedAllocationChangesNothing) {
	LeakCheck leaks;
	Vector<int> v = make_vector({ 1, 2 });
	Vector<int> shared = v;
	Memory::set_fail_nth(1);
	EXPECT_EQ(shared.resize(10), ERR_OUT_OF_MEMORY); // the private copy fails
	// Armed again because the resize above has used up the first failure. v shares its buffer too,
	// so its push_back also has to allocate.
	Memory::set_fail_nth(1);
	EXPECT_TRUE(v.push_back(3));
	Memory::set_fail_nth(0);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(values_of(shared), (std::vector<int>{ 1, 2 }));
	// Neither failed call may drop its share of the buffer, so both vectors still point to the
	// same one.
	EXPECT_EQ(v.ptr(), shared.ptr());

	Vector<int> empty;
	Memory::set_fail_nth(1);
	EXPECT_TRUE(empty.push_back(1));
	Memory::set_fail_nth(0);
	EXPECT_TRUE(empty.empty());
}

TEST(VectorDeathTest, ReadingPastTheEndIsFatal) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Vector<int> v = make_vector({ 1, 2, 3 });
	EXPECT_DEATH((void)v[3], "");
	EXPECT_DEATH((void)v.get(-1), "");
	// write() has to return a reference and has none to give for a bad index, so it ends the
	// process, while remove_at() can just report an error.
	EXPECT_DEATH(v.write(3) = 1, "");
	Vector<int> empty;
	EXPECT_DEATH((void)empty[0], "");
}

// SortArray

namespace {

// The tests loop from SHAPE_RANDOM to SHAPE_SAWTOOTH by number, so a new shape must go between
// these two to be covered.
enum Shape {
	SHAPE_RANDOM,
	SHAPE_SORTED,
	SHAPE_REVERSED,
	SHAPE_EQUAL,
	SHAPE_FEW_VALUES,
	SHAPE_ORGAN_PIPE,
	SHAPE_SAWTOOTH,
};

std::vector<int> make_shape(Shape p_shape, int p_n, TestRng &p_rng) {
	std::vector<int> v(p_n);
	for (int i = 0; i < p_n; i++) {
		switch (p_shape) {
			case SHAPE_RANDOM:
				v[i] = (int)p_rng.next();
				break;
			case SHAPE_SORTED:
				v[i] = i;
				break;
			case SHAPE_REVERSED:
				v[i] = p_n - i;
				break;
			case SHAPE_EQUAL:
				v[i] = 7;
				break;
			case SHAPE_FEW_VALUES:
				v[i] = p_rng.range(3);
				break;
			case SHAPE_ORGAN_PIPE:
				// Rises and then falls: for n = 8 it gives 0, 1, 2, 3, 4, 3, 2, 1.
				v[i] = i < p_n / 2 ? i : p_n - i;
				break;
			case SHAPE_SAWTOOTH:
				v[i] = i % 17;
				break;
		}
	}
	return v;
}

} // namespace

TEST(SortArrayTest, SortsLikeStdSort) {
	TestRng rng(1);
	const int sizes[] = { 0, 1, 2, 3, 15, 16, 17, 33, 100, 1000, 20000 };
	for (int shape = SHAPE_RANDOM; shape <= SHAPE_SAWTOOTH; shape++) {
		for (int n : sizes) {
			SCOPED_TRACE(testing::Message() << "shape " << shape << " n " << n);
			std::vector<int> data = make_shape((Shape)shape, n, rng);
			std::vector<int> expected = data;
			std::sort(expected.begin(), expected.end());
			SortArray<int> sorter;
			sorter.sort(data.data(), n);
			ASSERT_EQ(data, expected);

			// The heap sort that backs the introsort when it recurses too deep.
			data = make_shape((Shape)shape, n, rng);
			expected = data;
			std::sort(expected.begin(), expected.end());
			// Asking for the first n of n elements makes the partial sort order the whole range,
			// so the result can be compared with std::sort.
			sorter.partial_sort(0, n, n, data.data());
			ASSERT_EQ(data, expected);
		}
	}
}

TEST(SortArrayTest, NthElementPartitionsAroundTheNth) {
	TestRng rng(2);
	for (int n : { 1, 2, 5, 40, 1000 }) {
		for (int trial = 0; trial < 20; trial++) {
			// Odd trials use random values and even ones draw from very few, so the nth value
			// often has many equals.
			std::vector<int> data = make_shape(trial % 2 ? SHAPE_RANDOM : SHAPE_FEW_VALUES, n, rng);
			std::vector<int> sorted = data;
			std::sort(sorted.begin(), sorted.end());
			int nth = rng.range(n);
			SortArray<int> sorter;
			sorter.nth_element(0, n, nth, data.data());
			ASSERT_EQ(data[nth], sorted[nth]) << "n " << n << " nth " << nth;
			for (int i = 0; i < nth; i++) {
				// Elements equal to the nth may end up on either side of it, so neither loop can
				// demand a strict comparison.
				ASSERT_LE(data[i], data[nth]);
			}
			for (int i = nth + 1; i < n; i++) {
				ASSERT_GE(data[i], data[nth]);
			}
		}
	}
}

TEST(SortArrayTest, CustomComparatorAndEmptyRanges) {
	std::vector<int> data = { 3, 1, 2 };
	SortArray<int, std::greater<int>> sorter;
	sorter.sort(data.data(), 3);
	EXPECT_EQ(data, (std::vector<int>{ 3, 2, 1 }));
	// Nothing to do for empty or inverted ranges; they must return.
	sorter.sort(data.data(), 0);
	sorter.sort(data.data(), -1);
	sorter.sort_range(2, 1, data.data());
	// The range has positions 0 to 2, so an nth of 3 lies just past its end and nothing may move.
	sorter.nth_element(0, 3, 3, data.data());
	EXPECT_EQ(data, (std::vector<int>{ 3, 2, 1 }));
}

namespace {

// The array under test sits between guard values; a comparator that sees a
// guard proves the sort read outside its range.
constexpr int GUARD = -123456789;
// Guards on both sides mean that a sort straying by up to 64 elements still lands inside the
// buffer, where the test can notice it.
constexpr int GUARDS = 64;
// Kept at file scope because the sorter creates its comparators by type, which gives the test no
// object to read a count from.
int guard_hits = 0;
uint32_t broken_rng = 1;

// Returns false in every case, so in the comparators below the expression after || is always
// evaluated and decides the result.
bool saw_guard(int p_a, int p_b) {
	if (p_a == GUARD || p_b == GUARD) {
		guard_hits++;
	}
	return false;
}

// Claims a < b and b < a at once, and even a < a, so a scan that relies on the pivot to stop it
// would run on.
struct AlwaysTrue {
	bool operator()(int a, int b) const { return saw_guard(a, b) || true; }
};
// Breaks the rule that an element is never less than itself, which shows on equal values.
struct LessOrEqual {
	bool operator()(int a, int b) const { return saw_guard(a, b) || a <= b; }
};
// May answer differently when the same pair is asked about again. The unsigned arithmetic wraps
// around without undefined behaviour.
struct CoinFlip {
	bool operator()(int a, int b) const {
		broken_rng = broken_rng * 1103515245u + 12345u;
		return saw_guard(a, b) || ((broken_rng >> 16) & 1);
	}
};
// True when b is one step after a modulo 3, so 0 < 1, 1 < 2 and 2 < 0 form a cycle. Adding 3
// before the second modulo brings negative values into range: -1 becomes 2.
struct NotTransitive { // rock-paper-scissors over value mod 3
	bool operator()(int a, int b) const { return saw_guard(a, b) || ((a % 3 + 3) % 3 + 1) % 3 == (b % 3 + 3) % 3; }
};

// Lays out guards, values, guards, then sorts and partitions only the middle part. Since the order
// means nothing with such comparators, it checks just that the guards were neither read nor
// changed and that the same values are still there.
template <class C>
void sort_with_broken_comparator(const char *p_name) {
	TestRng rng(3);
	for (int n : { 2, 16, 17, 100, 1000, 5000 }) {
		for (int shape = SHAPE_RANDOM; shape <= SHAPE_SAWTOOTH; shape++) {
			SCOPED_TRACE(testing::Message() << p_name << " n " << n << " shape " << shape);
			std::vector<int> values = make_shape((Shape)shape, n, rng);
			std::vector<int> buffer(GUARDS, GUARD);
			buffer.insert(buffer.end(), values.begin(), values.end());
			buffer.insert(buffer.end(), GUARDS, GUARD);
			// The counter is shared by all runs, so it starts from zero for each one.
			guard_hits = 0;
			SortArray<int, C> sorter;
			// The sorter gets a pointer to the first real value, so an index of -1 or n would hit
			// a guard.
			sorter.sort(buffer.data() + GUARDS, n);
			int nth = n / 3;
			sorter.nth_element(0, n, nth, buffer.data() + GUARDS);
			ASSERT_EQ(guard_hits, 0);
			for (int i = 0; i < GUARDS; i++) {
				// guard_hits catches only comparisons. An element moved across the border without
				// being compared is caught here.
				ASSERT_EQ(buffer[i], GUARD);
				ASSERT_EQ(buffer[GUARDS + n + i], GUARD);
			}
			// Still a permutation of the input: nothing lost or duplicated.
			std::vector<int> out(buffer.begin() + GUARDS, buffer.begin() + GUARDS + n);
			std::sort(out.begin(), out.end());
			std::sort(values.begin(), values.end());
			ASSERT_EQ(out, values);
		}
	}
}

} // namespace

TEST(SortArrayTest, BrokenComparatorsStayInBounds) {
	// A fatal failure inside the helper returns from that call only, so the other comparators are
	// still tried.
	sort_with_broken_comparator<AlwaysTrue>("always true");
	sort_with_broken_comparator<LessOrEqual>("less or equal");
	sort_with_broken_comparator<CoinFlip>("coin flip");
	sort_with_broken_comparator<NotTransitive>("not transitive");
}
