// Array and Dictionary: sharing and duplication, editing, searching,
// sorting, bsearch, slice, max/min, shuffle, key rules and order.
#include "core/io/variant_binary.h"
#include "core/io/variant_parser.h"
#include "core/math/math_funcs.h"
#include "core/object/reference.h"
#include "core/variant/variant.h"
#include "tests/core/variant/variant_test_utils.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

PoolVector<int> some_ints() {
	PoolVector<int> p;
	p.push_back(1);
	p.push_back(2);
	return p;
}

// Each element equals its own index, from 0 to p_n - 1, so sorted, sliced and searched results can
// be checked against plain index arithmetic.
Array range_array(int p_n) {
	Array a;
	for (int i = 0; i < p_n; i++) {
		a.push_back(i);
	}
	return a;
}

TEST(ArrayTest, CopiesShareAndDuplicateSeparates) {
	// The block count is taken before the inner scope and compared after it closes, when every
	// handle made inside has been released. Moving a handle out of that scope would make the
	// counts differ.
	uint64_t before = Memory::get_live_blocks();
	{
		Array a = arr({ 1 });
		Array b = a;
		b.append(2);
		EXPECT_EQ(a.size(), 2);
		// A round trip through Variant must keep the same list: the push through c shows up in a,
		// and both report one id.
		Variant through_variant = a;
		Array c = through_variant;
		c.push_back(3);
		EXPECT_EQ(a.size(), 3);
		EXPECT_EQ(a.id(), c.id());

		Array d = a.duplicate();
		d.push_back(4);
		EXPECT_EQ(a.size(), 3);
		EXPECT_NE(a.id(), d.id());
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(ArrayTest, DeepDuplicateCopiesNestedContainers) {
	Array inner = arr({ 1 });
	Dictionary dict;
	dict["k"] = inner;
	// The same inner list is reachable twice, directly at index 0 and through dict["k"].
	Array a = arr({ inner, dict, "s" });

	Array shallow = a.duplicate();
	EXPECT_EQ(shallow[0].operator Array().id(), inner.id());
	EXPECT_EQ(shallow[1].operator Dictionary().id(), dict.id());

	Array deep = a.duplicate(true);
	Array deep_inner = deep[0];
	EXPECT_NE(deep_inner.id(), inner.id());
	deep_inner.push_back(2);
	EXPECT_EQ(inner.size(), 1);
	Dictionary deep_dict = deep[1];
	EXPECT_NE(deep_dict.id(), dict.id());
	EXPECT_NE(deep_dict["k"].operator Array().id(), inner.id());
	// Only the copy at index 0 received the 2. The dictionary's copy still reads [1], so a list
	// reached by two paths is copied once per path and not shared between the copies.
	EXPECT_EQ(Variant(deep).stringify(), String("[[1, 2], {k:[1]}, s]"));
}

TEST(ArrayTest, DeepDuplicateKeepsTheShapeOfCycles) {
	Array a = arr({ 1 });
	a.push_back(a);
	Array dup = a.duplicate(true);
	ASSERT_EQ(dup.size(), 2);
	Array back = dup[1];
	EXPECT_EQ(back.id(), dup.id()); // Points at the copy, not the original.
	EXPECT_NE(back.id(), a.id());
	// Each list holds a handle to itself, so going out of scope would not bring its reference
	// count to zero. Clearing breaks both cycles and lets the lists be freed.
	a.clear();
	dup.clear();
}

TEST(ArrayTest, Editing) {
	Array a = arr({ 1, 2 });
	a.push_front(0);
	// Index 3 equals the size at this point, which is allowed and appends. The next insert goes in
	// front of index 1, giving 0, 0.5, 1, 2, "end".
	a.insert(3, "end");
	a.insert(1, 0.5);
	EXPECT_EQ(Variant(a), Variant(arr({ 0, 0.5, 1, 2, "end" })));
	// remove() takes an index and erase() takes a value: the first drops 0.5 at index 1, the
	// second drops the element equal to 2, wherever it is.
	a.remove(1);
	a.erase(2);
	EXPECT_EQ(Variant(a), Variant(arr({ 0, 1, "end" })));
	// Growing from 3 to 5 adds two Nil elements. The pop_back() below takes one, so the inverted
	// array starts with the other.
	EXPECT_EQ(a.resize(5), OK);
	EXPECT_EQ(a[4].get_type(), Variant::NIL);
	EXPECT_EQ(a.front(), Variant(0));
	EXPECT_EQ(a.pop_back(), Variant());
	a.invert();
	EXPECT_EQ(Variant(a), Variant(arr({ Variant(), "end", 1, 0 })));
	EXPECT_EQ(a.pop_front(), Variant());
	EXPECT_EQ(a.back(), Variant(0));
	a.clear();
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(a.pop_back(), Variant());
	EXPECT_EQ(a.pop_front(), Variant());
}

TEST(ArrayTest, OutOfRangeReportsAndChangesNothing) {
	Array a = arr({ 1 });
	ErrorCapture errors;
	// With one element, insert() accepts at most index 1 and remove() at most index 0. set() does
	// not count -1 from the end.
	a.insert(3, 2);
	a.remove(1);
	a.set(-1, 5);
	EXPECT_EQ(a.get(7), Variant());
	EXPECT_EQ(Array().front(), Variant());
	EXPECT_EQ(Array().back(), Variant());
	// Six reports: one each for insert, remove, set and get, and one each for front() and back()
	// on an empty array.
	EXPECT_EQ(errors.errors.size(), 6u);
	EXPECT_EQ(Variant(a), Variant(arr({ 1 })));
}

TEST(ArrayTest, SearchMatchesTagsStrictly) {
	Array a = arr({ 1, 2.0, "1", 1 });
	EXPECT_EQ(a.find(1), 0);
	// The second argument is the index to start from, so the match at 0 is skipped and the one at
	// 3 is found.
	EXPECT_EQ(a.find(1, 1), 3);
	EXPECT_EQ(a.find(1.0), -1);
	EXPECT_FALSE(a.has(1.0));
	EXPECT_TRUE(a.has("1"));
	EXPECT_EQ(a.count(1), 2);
	EXPECT_EQ(a.rfind(1), 3);
	// A negative start counts from the end: -2 with four elements is index 2, and the backward
	// search from there passes "1" and 2.0 before it matches at 0. A start beyond the end, such as
	// 99 below, begins at the last element.
	EXPECT_EQ(a.rfind(1, -2), 0);
	EXPECT_EQ(a.rfind(1, 2), 0);
	EXPECT_EQ(a.rfind(1, 99), 3);
	EXPECT_EQ(a.find_last(2.0), 1);
	EXPECT_EQ(Array().rfind(1), -1);
	a.erase(1.0); // No float 1.0 in the array.
	EXPECT_EQ(a.size(), 4);
	// Only the first match goes; the 1 at the end stays.
	a.erase(1);
	EXPECT_EQ(Variant(a), Variant(arr({ 2.0, "1", 1 })));
}

TEST(ArrayTest, SortUsesTheOperatorTableOrder) {
	Array nums = arr({ 3, 1.5, 2, -1 });
	nums.sort();
	EXPECT_EQ(Variant(nums), Variant(arr({ -1, 1.5, 2, 3 })));

	Array words = arr({ "pear", "apple", "fig" });
	words.sort();
	EXPECT_EQ(Variant(words), Variant(arr({ "apple", "fig", "pear" })));

	// Enough elements for the quicksort stage, with duplicates.
	Array many;
	// A fixed seed gives the same 200 values on every run, so a failure can be repeated.
	RandomPCG rng(5, 1);
	for (int i = 0; i < 200; i++) {
		many.push_back((int)rng.rand(50));
	}
	many.sort();
	for (int i = 1; i < many.size(); i++) {
		EXPECT_LE((int)many[i - 1], (int)many[i]);
	}

	// Incomparable pairs count as not less: no crash, nothing lost.
	Array mixed = arr({ "b", 1, Vector2(), "a", Variant(), 0 });
	mixed.sort();
	EXPECT_EQ(mixed.size(), 6);
	EXPECT_TRUE(mixed.has(Vector2()) && mixed.has(Variant()) && mixed.has("a"));
}

TEST(ArrayTest, CustomSortAndSearchNeedAnObject) {
	Array a = arr({ 2, 1 });
	ErrorCapture errors;
	a.sort_custom(nullptr, "compare");
	// With no object to ask, the search reports and answers index 0, while the sort above reports
	// and leaves the order as it was.
	EXPECT_EQ(a.bsearch_custom(1, nullptr, "compare"), 0);
	ASSERT_EQ(errors.errors.size(), 2u);
	EXPECT_EQ(errors.errors[0], "Parameter \"p_obj\" is null.");
	EXPECT_EQ(Variant(a), Variant(arr({ 2, 1 })));
}

TEST(ArrayTest, CustomSortAndSearchCallTheObject) {
	int calls = 0;
	// Orders by descending value.
	Object *desc = make_scripted_object([&calls](const StringName &, const Variant **p_args, int p_argcount) -> Variant {
		calls++;
		bool valid = false;
		return p_argcount == 2 && Variant::compare_greater(*p_args[0], *p_args[1], valid);
	});
	Array a = range_array(40);
	a.shuffle();
	a.sort_custom(desc, "greater");
	EXPECT_GT(calls, 0);
	for (int i = 0; i < 40; i++) {
		EXPECT_EQ((int)a[i], 39 - i);
	}
	// The array now runs from 39 down to 0, so 30 sits at index 39 - 30 = 9. Asking for the
	// position before equal elements gives 9, after them 10. 100 would come ahead of everything,
	// hence 0.
	EXPECT_EQ(a.bsearch_custom(30, desc, "greater", true), 9);
	EXPECT_EQ(a.bsearch_custom(30, desc, "greater", false), 10);
	EXPECT_EQ(a.bsearch_custom(100, desc, "greater"), 0);

	// A comparator that is always true cannot be honoured: reported, nothing lost.
	Object *broken = make_scripted_object([](const StringName &, const Variant **, int) -> Variant { return true; });
	ErrorCapture errors;
	a.sort_custom(broken, "cmp");
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "bad comparison function; sorting will be broken");
	// The order left behind by the broken comparator is not specified, so a copy is sorted
	// normally and compared with 0 to 39. That shows no element was lost or doubled.
	Array sorted = a.duplicate();
	sorted.sort();
	EXPECT_EQ(Variant(sorted), Variant(range_array(40)));

	// A comparator that grows the array it sorts must not pull the buffer
	// from under the sort.
	Array target = range_array(30);
	// target is captured by value, but the captured handle shares the list being sorted. It is
	// const inside the lambda, so a second handle is made to push through, and every comparison
	// tries to grow that list by eight.
	Object *meddler = make_scripted_object([target](const StringName &, const Variant **p_args, int) -> Variant {
		Array grow = target;
		for (int i = 0; i < 8; i++) {
			grow.push_back(-1);
		}
		bool valid = false;
		return Variant::compare_less(*p_args[0], *p_args[1], valid);
	});
	// Reversing first gives the sort real work to do.
	target.invert();
	target.sort_custom(meddler, "less");
	// The end index of slice() is included, so 0 to 29 covers exactly the first 30 elements.
	EXPECT_EQ(Variant(target.slice(0, 29)), Variant(range_array(30)));
	// The search calls the same growing comparator, and must still find 5 at index 5.
	EXPECT_EQ(target.bsearch_custom(5, meddler, "less"), 5);

	zdelete(desc);
	zdelete(broken);
	zdelete(meddler);
}

TEST(ContainerTest, TextOfAnObjectMayChangeTheContainerBeingPrinted) {
	Array a;
	Dictionary d;
	// Both containers are captured by reference because they are filled only later. Asking the
	// object for its text empties them while the printing code is still walking through them.
	Object *obj = make_scripted_object(nullptr, Dictionary(), [&a, &d]() {
		a.clear();
		d.clear();
		return String("obj");
	});
	// The object comes first, so the array is cleared while two elements are still waiting to be
	// printed. Only the start of the text is checked, since what follows depends on how the walk
	// copes with the change.
	a = arr({ obj, "x", "y" });
	EXPECT_TRUE(Variant(a).stringify().begins_with("[obj"));
	d["k"] = obj;
	d["j"] = "text";
	EXPECT_TRUE(Variant(d).stringify().begins_with("{"));
	zdelete(obj);
}

TEST(ArrayTest, Bsearch) {
	Array a = arr({ 1, 2, 2, 2, 5 });
	struct Case {
		Variant value;
		// True asks for the first index whose element is not less than the value, false for the
		// first whose element is greater. The value 2 fills indexes 1 to 3, so the answers are 1
		// and 4. The size, 5, means past the end.
		bool before;
		int index;
	};
	const Case cases[] = {
		{ 2, true, 1 },
		{ 2, false, 4 },
		{ 0, true, 0 },
		{ 0, false, 0 },
		{ 9, true, 5 },
		{ 5, false, 5 },
		{ 2.5, true, 4 }, // Mixed int and float compare by value.
		// Incomparable pairs are never less: the first index "not less" is 0,
		// the first index "greater" is past the end.
		{ "x", true, 0 },
		{ "x", false, 5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.value.stringify()));
		EXPECT_EQ(a.bsearch(c.value, c.before), c.index);
	}
	EXPECT_EQ(Array().bsearch(1), 0);
}

TEST(ArrayTest, Slice) {
	Array a = range_array(6);
	struct Case {
		// end is included, and negative indexes count from the back: with six elements, -2 to -1
		// means 4 to 5. Indexes still out of range are clamped, so -20 becomes 0. A step that
		// points away from end gives an empty array.
		int begin, end, step;
		Variant expected;
	};
	const Case cases[] = {
		{ 0, 2, 1, arr({ 0, 1, 2 }) },
		{ -2, -1, 1, arr({ 4, 5 }) },
		{ 1, 1, 1, arr({ 1 }) },
		{ 10, 20, 1, arr({ 5 }) }, // Both clamp to the last index.
		{ -20, 0, 1, arr({ 0 }) },
		{ 5, 0, -1, arr({ 5, 4, 3, 2, 1, 0 }) },
		{ 4, 0, -2, arr({ 4, 2, 0 }) },
		{ 0, 5, 2, arr({ 0, 2, 4 }) },
		{ 0, 4, 3, arr({ 0, 3 }) },
		{ 0, 5, -1, arr({}) },
		{ 5, 0, 1, arr({}) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.begin << ", " << c.end << ", " << c.step);
		EXPECT_EQ(Variant(a.slice(c.begin, c.end, c.step)), c.expected);
	}
	EXPECT_TRUE(Array().slice(0, 3).empty());

	// Capturing starts only after the table, so the single report expected below belongs to the
	// zero step.
	ErrorCapture errors;
	EXPECT_TRUE(a.slice(0, 3, 0).empty());
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Condition \"p_step == 0\" is true. Returned: new_arr");

	// Nested arrays stay shared with the source by default; the fourth argument asks for deep
	// copies, which have ids of their own.
	Array nested = arr({ arr({ 1 }) });
	EXPECT_EQ(nested.slice(0, 0)[0].operator Array().id(), nested[0].operator Array().id());
	EXPECT_NE(nested.slice(0, 0, 1, true)[0].operator Array().id(), nested[0].operator Array().id());
}

TEST(ArrayTest, MaxAndMin) {
	struct Case {
		Variant array;
		Variant max, min;
	};
	// Ints and floats are compared by value, and the winner keeps its own type. Vector2 compares x
	// first, so (1, 2) is greater than (0, 5) despite its smaller y.
	const Case cases[] = {
		{ arr({ 3, 7.5, -2 }), 7.5, -2 },
		{ arr({ "b", "a", "c" }), "c", "a" },
		{ arr({ 4 }), 4, 4 },
		{ arr({ Vector2(1, 2), Vector2(0, 5) }), Vector2(1, 2), Vector2(0, 5) },
		{ Array(), Variant(), Variant() },
		{ arr({ "a", 1 }), Variant(), Variant() }, // Any invalid comparison gives Nil.
		{ arr({ 1, 2, Color() }), Variant(), Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.array.stringify()));
		Array a = c.array;
		EXPECT_EQ(a.max(), c.max);
		EXPECT_EQ(a.min(), c.min);
	}
}

TEST(ArrayTest, ShuffleDrawsFromTheGlobalGenerator) {
	// This is a reference to the generator the whole program shares, so seeding it here affects
	// other users until the last line of the test seeds it again.
	RandomPCG &rng = Math::default_rand;
	rng.seed(1234, RandomPCG::DEFAULT_INC);

	Array one = arr({ "only" });
	one.shuffle();
	Array none;
	none.shuffle();
	// A second generator with the same seed. Equal states show that the two short shuffles drew
	// nothing, and from here on it replays the very numbers the real shuffle will use.
	RandomPCG untouched(1234, RandomPCG::DEFAULT_INC);
	EXPECT_EQ(rng.get_state(), untouched.get_state()); // Fewer than two: no draw.

	Array a = range_array(10);
	a.shuffle();
	// For i from the size down to 2: j = draw mod i, swap j and i - 1.
	int expected[10];
	for (int i = 0; i < 10; i++) {
		expected[i] = i;
	}
	// The first round has i = 10: j is the draw modulo 10, and element j changes places with
	// element 9. Changing the order or number of draws in shuffle() breaks this match.
	for (int i = 10; i > 1; i--) {
		uint32_t j = untouched.rand() % (uint32_t)i;
		SWAP(expected[j], expected[i - 1]);
	}
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ((int)a[i], expected[i]);
	}
	// Puts the shared generator back on its default seed, so later tests do not depend on this one
	// having run.
	rng.seed(RandomPCG::DEFAULT_SEED, RandomPCG::DEFAULT_INC);
}

TEST(ArrayTest, HashFollowsContents) {
	Array a = arr({ 1, "x", arr({ 2 }) });
	Array b = arr({ 1, "x", arr({ 2 }) });
	EXPECT_EQ(a.hash(), b.hash());
	// Separate lists with equal contents compare equal, nested lists included. Dictionaries do not
	// behave this way.
	EXPECT_TRUE(a == b);
	b.push_back(3);
	EXPECT_NE(a.hash(), b.hash());
	EXPECT_FALSE(a == b);
}

TEST(DictionaryTest, InsertionOrder) {
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	d["c"] = 3;
	d["a"] = 20; // Overwriting keeps the place.
	EXPECT_EQ(Variant(d.keys()), Variant(arr({ "b", "a", "c" })));
	EXPECT_EQ(Variant(d.values()), Variant(arr({ 1, 20, 3 })));
	EXPECT_TRUE(d.erase("b"));
	EXPECT_FALSE(d.erase("b"));
	d["b"] = 4; // Erased and inserted again: now last.
	EXPECT_EQ(Variant(d.keys()), Variant(arr({ "a", "c", "b" })));

	// next() without an argument gives the first key, and with a key it gives the one inserted
	// after it. It returns null after the last key, for a key that is not present and for an empty
	// dictionary.
	const Variant *k = d.next();
	ASSERT_NE(k, nullptr);
	EXPECT_EQ(*k, Variant("a"));
	k = d.next(k);
	EXPECT_EQ(*k, Variant("c"));
	k = d.next(k);
	EXPECT_EQ(*k, Variant("b"));
	EXPECT_EQ(d.next(k), nullptr);
	Variant missing = "zzz";
	EXPECT_EQ(d.next(&missing), nullptr);
	EXPECT_EQ(Dictionary().next(), nullptr);
}

TEST(DictionaryTest, KeyRules) {
	Dictionary d;
	d[1] = "int";
	d[1.0] = "float";
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(d[1], Variant("int"));
	EXPECT_EQ(d[1.0], Variant("float"));

	// NaN is not equal to itself under the == operator, so key matching needs its own rule, or
	// each write would add an entry that could never be found again.
	d[NAN] = "nan";
	EXPECT_TRUE(d.has(NAN));
	EXPECT_EQ(d[NAN], Variant("nan"));
	EXPECT_EQ(d.size(), 3);
	d[NAN] = "again"; // The same key, not a new entry.
	EXPECT_EQ(d.size(), 3);

	d[0.0] = "zero";
	// Positive and negative zero are one key.
	EXPECT_EQ(d.get_valid(-0.0), Variant("zero"));

	d["path"] = "string";
	EXPECT_FALSE(d.has(NodePath("path")));

	// Arrays are keys by content, dictionaries by identity.
	d[arr({ 1, 2 })] = "array";
	EXPECT_EQ(d.get_valid(arr({ 1, 2 })), Variant("array"));
	// Content is matched as strictly as single keys are: 1.0 in place of 1 makes a different key.
	EXPECT_FALSE(d.has(arr({ 1.0, 2 })));
	Dictionary key;
	d[key] = "dict";
	EXPECT_TRUE(d.has(key));
	// Both dictionaries are empty, yet a new one is not the stored key, because identity decides.
	EXPECT_FALSE(d.has(Dictionary()));
}

TEST(DictionaryTest, Operations) {
	Dictionary d;
	EXPECT_TRUE(d.empty());
	d["x"] = 1;
	d[2] = Vector2(1, 1);
	EXPECT_EQ(d.get("x", 0), Variant(1));
	EXPECT_EQ(d.get("y", "default"), Variant("default"));
	EXPECT_EQ(d.get_valid("y"), Variant());
	EXPECT_FALSE(d.has("y")); // Reading does not insert.
	// Through a const reference operator[] only reads and yields Nil for a missing key; the
	// non-const form further down inserts one.
	const Dictionary &cd = d;
	EXPECT_EQ(cd["y"], Variant());
	EXPECT_EQ(d.size(), 2);
	d["new"]; // Writing access inserts a Nil entry.
	EXPECT_EQ(d.size(), 3);
	EXPECT_TRUE(d.has("new"));
	EXPECT_TRUE(d.has_all(arr({ "x", 2 })));
	EXPECT_FALSE(d.has_all(arr({ "x", 3 })));
	EXPECT_TRUE(d.has_all(Array()));
	ASSERT_NE(d.getptr(2), nullptr);
	*d.getptr(2) = 5;
	EXPECT_EQ(d[2], Variant(5));

	Dictionary shared = d;
	shared["added"] = true;
	EXPECT_TRUE(d.has("added"));
	Dictionary copy = d.duplicate();
	copy.clear();
	// The four entries are "x", 2, "new" and "added". Clearing the duplicate left them alone,
	// while clearing d below also empties shared, which is the same map.
	EXPECT_EQ(d.size(), 4);
	d.clear();
	EXPECT_EQ(shared.size(), 0);
}

TEST(DictionaryTest, DuplicateCopiesValuesNotKeys) {
	Array key = arr({ 1 });
	Array value = arr({ 2 });
	Dictionary d;
	d[key] = value;

	Dictionary shallow = d.duplicate();
	EXPECT_EQ(shallow[key].operator Array().id(), value.id());

	Dictionary deep = d.duplicate(true);
	EXPECT_NE(deep[key].operator Array().id(), value.id());
	// Even a deep duplicate stores the original key handle, so a later change to that key array is
	// visible in both dictionaries.
	EXPECT_EQ(deep.keys()[0].operator Array().id(), key.id());
	EXPECT_EQ(Variant(deep).stringify(), Variant(d).stringify());
}

TEST(DictionaryTest, HashFollowsEntriesInOrder) {
	Dictionary a, b, c;
	a["k"] = 1;
	a["j"] = 2;
	b["k"] = 1;
	b["j"] = 2;
	c["j"] = 2;
	c["k"] = 1;
	EXPECT_EQ(a.hash(), b.hash());
	EXPECT_NE(a.hash(), c.hash());
	// The hashes match but the dictionaries are two containers, and == compares identity.
	EXPECT_FALSE(a == b);
}

// An Array or Dictionary key whose contents change after it is stored hashes
// differently from then on; every walk must still reach it and the entries
// after it, each with its own value.
TEST(DictionaryTest, WalksSurviveAKeyWhoseContentsChanged) {
	Array array_key = arr({ 1 });
	Dictionary dict_key;
	Dictionary d;
	d["first"] = 1;
	d[array_key] = "array";
	d[dict_key] = "dict";
	d["last"] = 3;
	// Both keys are changed through outside handles after being stored, so their current hashes no
	// longer agree with the ones they were inserted under.
	array_key.push_back(2);
	dict_key["x"] = 1;

	Array walked_values;
	for (const Variant *k = d.next(); k; k = d.next(k)) {
		// Looks up each key the walk hands out. A failed lookup records "missing", which makes the
		// comparison below fail instead of dereferencing null.
		const Variant *v = d.getptr(*k);
		walked_values.push_back(v ? *v : Variant("missing"));
	}
	const Array values = arr({ 1, "array", "dict", 3 });
	EXPECT_EQ(Variant(walked_values), Variant(values));
	EXPECT_EQ(Variant(d.values()), Variant(values));

	for (bool deep : { false, true }) {
		SCOPED_TRACE(deep ? "deep" : "shallow");
		Dictionary copy = d.duplicate(deep);
		EXPECT_EQ(copy.size(), 4);
		EXPECT_EQ(Variant(copy.values()), Variant(values));
	}

	// The text does not follow insertion order: the entries come out by the text of their keys,
	// where "[" sorts before the letters and "{" after them.
	EXPECT_EQ(Variant(Variant(d).stringify()), Variant("{[1, 2]:array, first:1, last:3, {x:1}:dict}"));

	String text;
	ASSERT_EQ(VariantWriter::write_to_string(d, text), OK);
	EXPECT_NE(text.find("[ 1, 2 ]: \"array\""), -1) << text.utf8().get_data();
	EXPECT_NE(text.find("\"last\": 3"), -1) << text.utf8().get_data();

	// The first call, with a null buffer, only measures the length. The buffer is then sized to it
	// and the second call writes the bytes.
	int len = 0;
	ASSERT_EQ(encode_variant(d, nullptr, len), OK);
	Vector<uint8_t> buf;
	ASSERT_EQ(buf.resize(len), OK);
	ASSERT_EQ(encode_variant(d, buf.ptrw(), len), OK);
	Variant decoded;
	ASSERT_EQ(decode_variant(decoded, buf.ptr(), len), OK);
	EXPECT_EQ(Variant(decoded.operator Dictionary().values()), Variant(values));

	// A script walks with a copy of the key it was handed, sharing the array.
	Variant held = array_key;
	const Variant *after = d.next(&held);
	ASSERT_NE(after, nullptr);
	EXPECT_EQ(*after, Variant(dict_key));
}

// An Array grows and shrinks by moving its values' bytes (realloc): every
// kind of payload (inline, heap-held, shared, an object reference) reads the
// same afterwards and is released exactly once.
TEST(ArrayTest, ValuesSurviveTheBufferMovingWhenItGrowsAndShrinks) {
	{
		// A Reference is made and dropped before the counts are taken, so anything its first
		// creation leaves allocated is already part of the baseline.
		Variant warm = znew(Reference);
	}
	const int objects = ObjectDB::get_object_count();
	const uint64_t before = Memory::get_live_blocks();
	{
		// No explicit delete follows: the Variants holding the object own it, and the last one to
		// go frees it. The object count at the end checks this.
		Reference *ref = znew(Reference);
		Array shared = arr({ 1, 2 });
		Dictionary dict;
		dict["k"] = "v";
		const Variant kinds[] = { Variant(), 7, 2.5, String("text"), Vector2(1, 2), Transform2D(0.5, Vector2(3, 4)),
			Basis(Vector3(0, 1, 0), 0.5), NodePath("a/b"), shared, dict, Variant(ref), PoolIntArray() };
		const int n = (int)(sizeof(kinds) / sizeof(kinds[0]));
		// Read after kinds is built, so the reference held by that table is already included.
		const int refs = ref->reference_get_count();
		Array a;
		for (int i = 0; i < 20000; i++) {
			a.push_back(kinds[i % n]);
		}
		// Shrinking must release the 19900 dropped values. Growing again fills the new places with
		// Nil, as the check of the last element shows.
		ASSERT_EQ(a.resize(100), OK);
		ASSERT_EQ(a.resize(30000), OK);
		for (int i = 0; i < 100; i++) {
			ASSERT_TRUE(a[i].hash_compare(kinds[i % n])) << i;
		}
		EXPECT_EQ(a[29999], Variant());
		// The object is kind 10 of 12. Among 100 elements there are 100 / 12 = 8 full rounds, and
		// the remaining 4 stop short of index 10, so exactly 8 extra references remain.
		EXPECT_EQ(ref->reference_get_count(), refs + 100 / n + (100 % n > 10 ? 1 : 0));
		Array(a[8]).push_back(3); // still the same shared Array
		EXPECT_EQ(shared.size(), 3);
	}
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

// An empty Array or Dictionary that is only made, read and dropped holds no
// heap block; the first copy makes the shared list or map, so copies of an
// empty handle still see each other's writes, and two empty handles are
// still two different containers.
TEST(ContainerTest, EmptyHandlesAllocateNothingUntilSharedOrWritten) {
	const uint64_t before = Memory::get_live_blocks();
	{
		Array a;
		Dictionary d;
		EXPECT_EQ(a.size() + d.size(), 0);
		EXPECT_TRUE(a.empty() && d.empty());
		EXPECT_FALSE(a.has(1) || d.has(1));
		EXPECT_EQ(d.getptr(1), nullptr);
		EXPECT_EQ(d.next(nullptr), nullptr);
		EXPECT_FALSE(d.erase(1));
		const Dictionary &read_only = d;
		EXPECT_EQ(read_only[1].get_type(), Variant::NIL);
		a.clear();
		d.clear();
		// Checked while both handles are still alive, so it proves that nothing was allocated, not
		// merely that everything was given back.
		EXPECT_EQ(Memory::get_live_blocks(), before);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);

	Array a;
	Array a_copy = a;
	a_copy.push_back(1);
	EXPECT_EQ(a.size(), 1);
	EXPECT_EQ(a.id(), a_copy.id());
	Dictionary d;
	Dictionary d_copy;
	// Assignment is tested apart from the copy construction used for the array above; either must
	// tie an empty source to its copy.
	d_copy = d;
	d_copy["k"] = 2;
	EXPECT_EQ(d.size(), 1);
	EXPECT_TRUE(d == d_copy);
	Variant held = Dictionary();
	Dictionary through_variant = held;
	through_variant["x"] = 1;
	EXPECT_EQ(Dictionary(held).size(), 1);

	Dictionary e1, e2;
	EXPECT_FALSE(e1 == e2);
	EXPECT_TRUE(e1 == e1);
	EXPECT_NE(e1.id(), e2.id());
	// Both temporaries live until the end of the full expression, so the two ids belong to handles
	// that exist at the same time.
	EXPECT_NE(Array().id(), Array().id());
}

TEST(ContainerTest, NestedValuesReleaseEverything) {
	uint64_t before = Memory::get_live_blocks();
	{
		Dictionary d;
		d["list"] = arr({ Transform(), "text", some_ints() });
		// The stored value is a deep copy, not d itself, so no reference cycle arises that would
		// keep the blocks alive.
		d[Basis()] = d.duplicate(true);
		// Three forms of the same data: the shared handle, a deep copy, and a shallow copy made
		// through Variant.
		Array wrapper = arr({ d, d.duplicate(true), Variant(d).duplicate() });
		Variant copy = wrapper;
		Array other = copy.duplicate(true);
		// Shuffling and sorting move the nested values around, and the block count at the end
		// shows whether one was leaked on the way.
		other.shuffle();
		other.sort();
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

} // namespace
