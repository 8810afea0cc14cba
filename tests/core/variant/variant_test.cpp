// Variant: storage and allocation, conversions, truth values, text, hashing
// and key equality, container comparisons, indexing and iteration; also the
// global random generator and RID owners the value layer provides.
#include "core/containers/hashfuncs.h"
#include "core/math/random_pcg.h"
#include "core/object/reference.h"
#include "core/variant/rid.h"
#include "core/variant/variant.h"
#include "tests/core/variant/variant_test_utils.h"

#include <cmath>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The conversion operator by name: a cast would also consider the target's
// explicit constructors and be ambiguous.
template <class T>
T to(const Variant &p_value) {
	// Callers may pass plain values, which the parameter first turns into a Variant:
	// to<Transform>(rot) goes from Basis to Variant to Transform.
	return p_value.operator T();
}

// Builds the typed pool array itself; wrapping it in a Variant gives the POOL_INT_ARRAY tag,
// whereas arr() builds a general Array.
PoolVector<int> pool_ints(std::initializer_list<int> p_values) {
	PoolVector<int> p;
	for (int v : p_values) {
		p.push_back(v);
	}
	return p;
}

// Takes C strings so that tests can list literals; each becomes a String when it is pushed.
PoolVector<String> pool_strings(std::initializer_list<const char *> p_values) {
	PoolVector<String> p;
	for (const char *v : p_values) {
		p.push_back(v);
	}
	return p;
}

TEST(VariantTest, SmallValuesAllocateNothing) {
	// Pins the size that the inline types must fit into. A larger payload stored inline would grow
	// every Variant, and with it every array element.
	EXPECT_EQ(sizeof(Variant), 24u);
	const Variant small[] = {
		Variant(), true, 42, 2.5, Vector2(1, 2), Rect2(1, 2, 3, 4), Vector3(1, 2, 3),
		Plane(1, 0, 0, 2), Quat(), Color(1, 0, 0), RID()
	};
	// Taken once the samples exist, so the loop measures what copying, assigning and moving them
	// costs.
	uint64_t before = Memory::get_live_blocks();
	for (const Variant &v : small) {
		Variant copy = v;
		Variant assigned;
		assigned = copy;
		assigned = Variant(7);
		Variant moved = std::move(copy);
		// Checked while the copies are still alive. A block that was allocated and later released
		// would pass the final check but is caught here.
		EXPECT_EQ(Memory::get_live_blocks(), before) << Variant::get_type_name(v.get_type()).utf8().get_data();
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(VariantTest, LargeMathValuesOwnOneBlockEach) {
	uint64_t before = Memory::get_live_blocks();
	{
		// These four types are kept in a block outside the Variant, so four values raise the count
		// by exactly four.
		Variant values[] = { Transform2D(), AABB(), Basis(), Transform() };
		EXPECT_EQ(Memory::get_live_blocks(), before + 4);
		// A copy gets a block of its own instead of sharing one, which takes the count from four
		// to five.
		Variant copy = values[3];
		EXPECT_EQ(Memory::get_live_blocks(), before + 5);
		copy = 1; // Assignment releases the old block.
		EXPECT_EQ(Memory::get_live_blocks(), before + 4);
		// The target changes type from Transform2D to AABB. Its old block must go and a new one
		// must come, leaving the total at four.
		values[0] = values[1]; // One block freed, one made.
		EXPECT_EQ(Memory::get_live_blocks(), before + 4);
		EXPECT_EQ(values[0].get_type(), Variant::_AABB);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

// The math blocks are cached per thread: values made on one thread and
// copied and freed on others keep their contents, the counts stay exact, and
// threads that end with full caches leave nothing counted behind.
TEST(VariantTest, LargeMathValuesMoveBetweenThreads) {
	const Basis b(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	// Their four blocks exist before the baseline is read, so the counts below cover just the
	// copies.
	const Variant originals[] = { Transform2D(1, 2, 3, 4, 5, 6), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), b, Transform(b, Vector3(7, 8, 9)) };
	uint64_t before = Memory::get_live_blocks();
	std::vector<Variant> made;
	// Fills the vector from another thread. There is no lock: main joins this thread before it
	// touches the vector or starts the next one, and that order is what keeps the access free of
	// races.
	std::thread maker([&]() {
		for (int i = 0; i < 2000; i++) {
			// Position i holds a copy of originals[i % 4], a pattern the second thread relies on
			// when it checks the contents.
			made.push_back(originals[i % 4]);
			Variant scratch = originals[(i + 1) % 4]; // Freed at once: fills this thread's cache.
		}
	});
	// Must come before the count is read, both to finish the 2000 copies and to let the thread end
	// with its cache filled.
	maker.join();
	EXPECT_EQ(Memory::get_live_blocks(), before + 2000); // The ended thread's count stays with its blocks.
	std::thread freer([&]() {
		// Another 2000 blocks, made on this thread, so 4000 in total are freed here: half by the
		// clear() below and half when copies goes out of scope.
		std::vector<Variant> copies = made;
		for (size_t i = 0; i < copies.size(); i++) {
			EXPECT_EQ(copies[i], originals[i % 4]);
		}
		made.clear(); // Freed here, copies too, all into this thread's cache.
	});
	freer.join();
	EXPECT_EQ(Memory::get_live_blocks(), before);
	// The main thread copies and frees once more after both workers have ended, to show that
	// allocation still works and the count still returns to the baseline.
	for (const Variant &v : originals) {
		Variant copy = v;
		EXPECT_EQ(copy, v);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(VariantTest, SelfAssignmentKeepsTheValue) {
	uint64_t before = Memory::get_live_blocks();
	{
		// An array that holds a string and a Transform with its own block. If assignment released
		// the old value before taking the new one, this content would be lost.
		Variant v = arr({ String("kept"), Transform() });
		// A second name for v, so that source and target of both assignments below are the same
		// object.
		Variant &same = v;
		v = same;
		// Compares the start of the text, which is enough to show that the array and its first
		// element survived.
		EXPECT_EQ(v.stringify().begins_with("[kept, "), true);
		// A self-move is stricter than a self-copy: emptying the source after the move would also
		// empty the target, so this case has to be recognised.
		v = std::move(same);
		EXPECT_EQ(v.get_type(), Variant::ARRAY);
		EXPECT_EQ(v.get(0), Variant("kept"));
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

// The names are the ones scripts see and can differ from the enum: REAL reads "float" and _AABB
// drops its underscore. Tags from VARIANT_MAX upwards, even 1000, give a default String instead of
// reading past the name table.
TEST(VariantTest, TypeNames) {
	EXPECT_EQ(Variant::get_type_name(Variant::NIL), String("Nil"));
	EXPECT_EQ(Variant::get_type_name(Variant::REAL), String("float"));
	EXPECT_EQ(Variant::get_type_name(Variant::_AABB), String("AABB"));
	EXPECT_EQ(Variant::get_type_name(Variant::POOL_COLOR_ARRAY), String("PoolColorArray"));
	EXPECT_EQ(Variant::get_type_name(Variant::VARIANT_MAX), String());
	EXPECT_EQ(Variant::get_type_name((Variant::Type)1000), String());
}

TEST(VariantTest, CanConvertLooseAndStrict) {
	struct Case {
		// The row asks whether a value of type from may become type to. loose is the answer
		// expected of can_convert and strict that of can_convert_strict.
		Variant::Type from, to;
		bool loose, strict;
	};
	// Strict drops the conversions that go through text parsing or rendering, such as STRING to
	// INT and VECTOR2 to STRING, but keeps REAL to INT although it loses the fraction. Pool arrays
	// convert to and from Array, yet not directly into one another.
	const Case cases[] = {
		{ Variant::INT, Variant::INT, true, true },
		{ Variant::ARRAY, Variant::NIL, true, true },
		{ Variant::NIL, Variant::OBJECT, true, true },
		{ Variant::NIL, Variant::INT, false, false },
		{ Variant::VECTOR2, Variant::STRING, true, false },
		{ Variant::NODE_PATH, Variant::STRING, true, true },
		{ Variant::OBJECT, Variant::STRING, false, false },
		{ Variant::STRING, Variant::BOOL, true, false },
		{ Variant::STRING, Variant::INT, true, false },
		{ Variant::REAL, Variant::INT, true, true },
		{ Variant::BOOL, Variant::REAL, true, true },
		{ Variant::TRANSFORM, Variant::TRANSFORM2D, true, true },
		{ Variant::BASIS, Variant::QUAT, true, true },
		{ Variant::VECTOR3, Variant::BASIS, true, true },
		{ Variant::QUAT, Variant::TRANSFORM, true, true },
		{ Variant::INT, Variant::COLOR, true, true },
		{ Variant::STRING, Variant::NODE_PATH, true, true },
		{ Variant::OBJECT, Variant::_RID, true, true },
		{ Variant::POOL_INT_ARRAY, Variant::ARRAY, true, true },
		{ Variant::ARRAY, Variant::POOL_VECTOR3_ARRAY, true, true },
		{ Variant::POOL_INT_ARRAY, Variant::POOL_REAL_ARRAY, false, false },
		{ Variant::INT, Variant::OBJECT, false, false },
		{ Variant::VECTOR2, Variant::VECTOR3, false, false },
		{ Variant::DICTIONARY, Variant::ARRAY, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(Variant::get_type_name(c.from) + " -> " + Variant::get_type_name(c.to)));
		EXPECT_EQ(Variant::can_convert(c.from, c.to), c.loose);
		EXPECT_EQ(Variant::can_convert_strict(c.from, c.to), c.strict);
	}
}

TEST(VariantTest, NumericConversions) {
	struct Case {
		Variant from;
		int64_t as_int;
		double as_real;
	};
	// Reals and numeric text lose their fraction toward zero: 3.9 gives 3, -3.9 gives -3 and
	// "12.7" gives 12. Leading spaces in text are skipped. Types without a numeric meaning, such
	// as a vector or an array, give 0 and not an error.
	const Case cases[] = {
		{ true, 1, 1.0 },
		{ false, 0, 0.0 },
		{ 42, 42, 42.0 },
		{ 3.9, 3, 3.9 },
		{ -3.9, -3, -3.9 },
		{ "42", 42, 42.0 },
		{ "12.7", 12, 12.7 },
		{ "  -7", -7, -7.0 },
		{ Vector2(1, 2), 0, 0.0 },
		{ Array(), 0, 0.0 },
		{ Variant(), 0, 0.0 },
		// Out of range and NaN saturate instead of hitting undefined casts.
		{ 1e30, INT64_MAX, 1e30 },
		{ -1e30, INT64_MIN, -1e30 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.from.stringify()));
		EXPECT_EQ((int64_t)c.from, c.as_int);
		EXPECT_DOUBLE_EQ((double)c.from, c.as_real);
	}
	// Kept out of the table because NaN does not equal itself, so the comparison of the real
	// column could not pass.
	EXPECT_EQ((int64_t)Variant(NAN), 0);
	// 32-bit targets narrow the integer; text goes through the 32-bit parser.
	EXPECT_EQ((int)Variant((int64_t)0x100000005), 5);
	// Narrowing keeps the low bits: 258 is 0x102, and its low byte is 2.
	EXPECT_EQ((uint8_t)Variant(258), 2);
	// This number needs more than 32 bits. A 64-bit target must therefore keep it whole, unlike
	// the narrower targets above.
	EXPECT_EQ((int64_t)Variant("99999999999"), 99999999999);
}

TEST(VariantTest, ValueConversions) {
	// Colours: HTML text and 0xRRGGBBAA integers; anything else is opaque black.
	EXPECT_EQ((Color)Variant(0xFF0000FF), Color(1, 0, 0, 1));
	// Read from the top byte down as red, green, blue, alpha: 00, FF, 00, FF gives full green and
	// full alpha.
	EXPECT_EQ((Color)Variant(0x00FF00FF), Color(0, 1, 0, 1));
	EXPECT_EQ((Color)Variant("#ff0000"), Color(1, 0, 0, 1));
	EXPECT_EQ((Color)Variant(Vector2()), Color(0, 0, 0, 1));

	// Math types: same type, listed sources, otherwise identity or zero.
	Basis rot(Vector3(0, 1, 0), 0.5);
	// A basis turned into a transform keeps its rotation and gets a zero origin.
	EXPECT_EQ(to<Transform>(rot).basis, rot);
	EXPECT_EQ(to<Transform>(rot).origin, Vector3());
	// The rotation passes through a quaternion and back, which rounds, so the comparison has to be
	// approximate.
	EXPECT_TRUE(to<Basis>(to<Quat>(rot)).is_equal_approx(rot));
	// The 2D form keeps x and y of the origin and drops z, so (4, 5, 6) becomes (4, 5).
	EXPECT_EQ(to<Transform2D>(Transform(Basis(), Vector3(4, 5, 6))), Transform2D(1, 0, 0, 1, 4, 5));
	EXPECT_EQ(to<Transform2D>(7), Transform2D());
	EXPECT_EQ(to<Quat>("q"), Quat());
	// A Vector2 is not a source for Vector3. The result is the zero vector, not (1, 2, 0).
	EXPECT_EQ(to<Vector3>(Vector2(1, 2)), Vector3());
	EXPECT_EQ(to<Basis>(Vector3()), Basis());

	EXPECT_EQ(to<NodePath>("a/b:c"), NodePath("a/b:c"));
	// An integer is not taken as a handle id; the conversion gives the empty RID.
	EXPECT_EQ((RID)Variant(5), RID());
	EXPECT_EQ((String)Variant(StringName("name")), String("name"));
	// A StringName is stored as a String, so code that switches on the tag never meets a separate
	// type for it.
	EXPECT_EQ(Variant(StringName("name")).get_type(), Variant::STRING);

	// Pool arrays and Array convert element-wise in both directions.
	Array from_pool = Variant(pool_ints({ 1, 2 }));
	EXPECT_EQ(Variant(from_pool), Variant(arr({ 1, 2 })));
	EXPECT_EQ(from_pool[0].get_type(), Variant::INT);
	// Each element is converted as a single value would be: "3" is parsed to 3, 4.7 is cut to 4
	// and true counts as 1.
	PoolVector<int> to_pool = Variant(arr({ "3", 4.7, true }));
	ASSERT_EQ(to_pool.size(), 3);
	EXPECT_EQ(to_pool[0], 3);
	EXPECT_EQ(to_pool[1], 4);
	EXPECT_EQ(to_pool[2], 1);
	// A pool array of another element type gives an empty result, with no conversion of the
	// elements. Going from ints to reals takes a detour through Array.
	EXPECT_EQ(((PoolVector<real_t>)Variant(pool_ints({ 1 }))).size(), 0);
	EXPECT_EQ(((Dictionary)Variant(arr({ 1 }))).size(), 0);

	// Vectors build the matching pool arrays; planes and variants build Arrays.
	Vector<int> ints{ 1, 2, 3 };
	EXPECT_EQ(Variant(ints).get_type(), Variant::POOL_INT_ARRAY);
	Vector<Variant> mixed{ 1, "a" };
	EXPECT_EQ(Variant(mixed).get_type(), Variant::ARRAY);
	Vector<Plane> planes{ Plane(0, 1, 0, 2) };
	// Planes have no pool type of their own, so the vector becomes a general Array, and the cast
	// below rebuilds the planes from its elements.
	Variant plane_array = planes;
	EXPECT_EQ(plane_array.get_type(), Variant::ARRAY);
	EXPECT_EQ(((Vector<Plane>)plane_array)[0], Plane(0, 1, 0, 2));
	Vector<String> back = Variant(pool_strings({ "x", "y" }));
	EXPECT_EQ(back.size(), 2);
	EXPECT_EQ(back[1], String("y"));
}

TEST(VariantTest, TruthValues) {
	struct Case {
		Variant value;
		bool truth;
	};
	// Math values and colours are false when they equal their type's default, not when their
	// components are zero: Quat() is the identity and false, while Quat(0, 0, 0, 0) is true.
	// Containers and strings are judged by being empty, not by their content, so "0" and a pool
	// array holding 0 are both true.
	const Case cases[] = {
		{ Variant(), false },
		{ false, false },
		{ true, true },
		{ 0, false },
		{ -1, true },
		{ 0.0, false },
		{ 0.001, true },
		{ "", false },
		{ "0", true },
		{ Vector2(), false },
		{ Vector2(0, 1), true },
		{ Rect2(), false },
		{ Vector3(0, 0, 1), true },
		{ Plane(), false },
		{ Quat(), false },
		{ Quat(0, 0, 0, 0), true },
		{ Color(0, 0, 0, 1), false }, // Opaque black is the default.
		{ Color(0, 0, 0, 0), true },
		{ Transform2D(), false },
		{ Transform2D(1, 0, 0, 1, 0, 1), true },
		{ Basis(), false },
		{ Transform(), false },
		{ AABB(), false },
		{ NodePath(), false },
		{ NodePath("a"), true },
		{ RID(), false },
		{ (Object *)nullptr, false },
		{ Array(), false },
		{ arr({ Variant() }), true },
		{ Dictionary(), false },
		{ PoolVector<uint8_t>(), false },
		{ pool_ints({ 0 }), true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(Variant::get_type_name(c.value.get_type()) + " " + c.value.stringify()));
		EXPECT_EQ(c.value.booleanize(), c.truth);
		// The bool conversion must agree with booleanize(), whichever of the two a caller uses.
		EXPECT_EQ((bool)c.value, c.truth);
	}
}

TEST(VariantTest, TextRendering) {
	PoolVector<uint8_t> bytes;
	bytes.push_back(1);
	PoolVector<Color> colors;
	colors.push_back(Color());
	PoolVector<Vector2> v2s;
	v2s.push_back(Vector2(1, 2));
	PoolVector<real_t> reals;
	// Pushed as a float, which does not hold 0.1 exactly; the text must still read 0.1, without
	// the digits of the rounding error.
	reals.push_back(0.1f);
	reals.push_back(2);
	struct Case {
		Variant value;
		const char *text;
	};
	// Whole reals print without a decimal point, so 100.0 and 100 look alike, and 1e-7 is rendered
	// as 0. Text is therefore not a way to restore the value. Colours print without brackets or
	// spaces. Byte and colour pool arrays print just their type name, whereas the int, real,
	// string and Vector2 ones list their elements.
	const Case cases[] = {
		{ Variant(), "Null" },
		{ true, "True" },
		{ false, "False" },
		{ -42, "-42" },
		{ 0.1, "0.1" },
		{ 100.0, "100" },
		{ 1e-7, "0" },
		{ -2.5, "-2.5" },
		{ "text", "text" },
		{ Vector2(1, 2), "(1, 2)" },
		{ Vector2(0.5, -1.25), "(0.5, -1.25)" },
		{ Rect2(1, 2, 3, 4), "(1, 2, 3, 4)" },
		{ Vector3(1, 2, 3), "(1, 2, 3)" },
		{ Quat(), "(0, 0, 0, 1)" },
		{ Transform2D(1, 2, 3, 4, 5, 6), "((1, 2), (3, 4), (5, 6))" },
		{ Basis(), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ Color(1, 0, 0), "1,0,0,1" },
		{ Color(0.5, 0.25, 0, 1), "0.5,0.25,0,1" },
		{ NodePath("/root/Main:position:x"), "/root/Main:position:x" },
		{ RID(), "[RID]" },
		{ (Object *)nullptr, "[Object:null]" },
		{ bytes, "[PoolByteArray]" },
		{ colors, "[PoolColorArray]" },
		{ pool_ints({ 1, 2 }), "[1, 2]" },
		{ reals, "[0.1, 2]" },
		{ pool_strings({ "a", "b" }), "[a, b]" },
		{ v2s, "[(1, 2)]" },
		{ Array(), "[]" },
		{ arr({ 1, "a", arr({ 2.5 }) }), "[1, a, [2.5]]" },
		{ Dictionary(), "{}" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(c.value.stringify(), String(c.text));
		// The String conversion must give the same text as stringify(), whichever of the two a
		// caller uses.
		EXPECT_EQ((String)c.value, String(c.text));
	}
}

TEST(VariantTest, DictionaryTextIsSortedByKeyText) {
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	d[10] = arr({});
	// Sorted by the text of the keys, "10" comes before "a" because digits sort before letters.
	EXPECT_EQ(Variant(d).stringify(), String("{10:[], a:2, b:1}"));
	// The sorting applies to the text alone: keys() still returns the keys in the order of
	// insertion.
	Array keys = d.keys();
	EXPECT_EQ(Variant(keys), Variant(arr({ "b", "a", 10 })));
}

TEST(VariantTest, ContainersMetAgainOnThePathPrintElided) {
	Array self;
	self.push_back(1);
	// The array now holds a handle to itself, so printing it meets the same array again one level
	// down and must stop there.
	self.push_back(self);
	EXPECT_EQ(Variant(self).stringify(), String("[1, [...]]"));

	Dictionary d;
	d["me"] = d;
	// Here the dictionary is met again through a list in between. That shows the check covers the
	// whole path from the outermost container and not just the direct parent.
	d["list"] = arr({ d });
	EXPECT_EQ(Variant(d).stringify(), String("{list:[{...}], me:{...}}"));

	// Seen twice side by side is not a cycle: both copies print in full.
	Array inner = arr({ 1 });
	EXPECT_EQ(Variant(arr({ inner, inner })).stringify(), String("[[1], [1]]"));

	// Break the cycles so the test does not leak.
	self.clear();
	d.clear();
}

TEST(VariantTest, HashAndKeyEquality) {
	struct Case {
		Variant a, b;
		bool equal_keys;
	};
	// Key equality differs from the == operator in two ways. It is stricter about types, so 1 and
	// 1.0 are separate keys, even inside arrays. It is looser about NaN, which matches itself, so
	// an entry stored under NaN can be found again. Zero and negative zero are one key.
	const Case cases[] = {
		{ 1, 1.0, false },
		{ 1, 1, true },
		{ NAN, NAN, true },
		{ 0.0, -0.0, true },
		{ "a", "a", true },
		{ "a", NodePath("a"), false },
		{ Vector2(NAN, 1), Vector2(NAN, 1), true },
		{ Vector2(0, 1), Vector2(-0.0f, 1), true },
		{ Color(1, 0, 0), Color(1, 0, 0), true },
		{ arr({ 1, NAN }), arr({ 1, NAN }), true },
		{ arr({ 1 }), arr({ 1.0 }), false },
		{ Transform(), Transform(), true },
		{ Dictionary(), Dictionary(), false }, // Dictionaries match by identity.
		{ pool_ints({ 1, 2 }), pool_ints({ 1, 2 }), true },
		{ Variant(), Variant(), true },
		{ Variant(), (Object *)nullptr, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.a.stringify() + " vs " + c.b.stringify()));
		EXPECT_EQ(c.a.hash_compare(c.b), c.equal_keys);
		// Asked in both directions, because the answer must not depend on which side is the stored
		// key.
		EXPECT_EQ(c.b.hash_compare(c.a), c.equal_keys);
		// Equal keys must have equal hashes, or a lookup would search in the wrong place. Nothing
		// is checked for unequal keys, since different values may share a hash.
		if (c.equal_keys) {
			EXPECT_EQ(c.a.hash(), c.b.hash());
		}
	}
}

// Pins exact values, so a change to the hashing of a type fails here even if equal values still
// hash alike.
TEST(VariantTest, HashValues) {
	EXPECT_EQ(Variant().hash(), 0u);
	EXPECT_EQ(Variant(true).hash(), 1u);
	// An integer hashes to its low 32 bits, so the upper half of this value has no effect.
	EXPECT_EQ(Variant((int64_t)0x1234567800000009).hash(), 9u);
	EXPECT_EQ(Variant("abc").hash(), String("abc").hash());
	EXPECT_EQ(Variant(RID()).hash(), 177573u);
	EXPECT_EQ(Variant(Array()).hash(), 177573u);
	// The hash of each element is folded in as h * 33 + element, starting from the value of an
	// empty array.
	EXPECT_EQ(Variant(arr({ 7 })).hash(), 177573u * 33 + 7);
	EXPECT_EQ(Variant(Dictionary()).hash(), 177591u);
	Dictionary d;
	d[1] = 2;
	// Key and value are folded one after the other: (h * 33 + 1) * 33 + 2, which expands to h *
	// 1089 + 33 + 2.
	EXPECT_EQ(Variant(d).hash(), 177591u * 1089 + 1 * 33 + 2);
	EXPECT_EQ(Variant(pool_ints({ 3 })).hash(), 5381u * 33 + 3);
	// The 64-bit pattern of the double, mixed down to 32 bits, folded into 5381.
	EXPECT_EQ(Variant(2.5).hash(), hash_djb2_one_float(2.5, 5381));
	// x is folded in first and y second, so vectors with swapped components hash differently in
	// general.
	EXPECT_EQ(Variant(Vector2(1, 2)).hash(), hash_djb2_one_float(2.0, hash_djb2_one_float(1.0, 5381)));
	// The large math types start from 5831.
	Basis zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
	// Repeats the folding by hand: nine components, one after another, each added to the running
	// value.
	uint32_t h = 5831;
	for (int i = 0; i < 9; i++) {
		h = hash_djb2_one_float(0.0, h);
	}
	EXPECT_EQ(Variant(zero).hash(), h);
	// Cycles hash without recursing forever.
	Array self;
	self.push_back(self);
	// The inner occurrence of the array counts as an empty one, so the result is one folding step
	// over that same value.
	EXPECT_EQ(Variant(self).hash(), 177573u * 33 + 177573u);
	self.clear();
}

TEST(VariantTest, ContainerEqualityAndOrder) {
	// Variant::operator== needs equal tags; the table's == mixes numbers.
	EXPECT_FALSE(Variant(1) == Variant(1.0));
	// Filled in by the compare functions. They return false both for "not equal" and for "cannot
	// be compared", and this flag tells the two apart.
	bool valid = false;
	EXPECT_TRUE(Variant::compare_equal(1, 1.0, valid));
	EXPECT_TRUE(valid);
	Variant::compare_equal(1, "1", valid);
	EXPECT_FALSE(valid);
	// Comparing with Nil is valid for a string; the answer is just false. Contrast the integer and
	// string pair above, which is refused.
	EXPECT_FALSE(Variant::compare_equal("a", Variant(), valid));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(Variant::compare_equal(Variant(), (Object *)nullptr, valid));
	EXPECT_TRUE(Variant::compare_equal("a", NodePath("a"), valid));
	EXPECT_TRUE(valid);
	// Arrays compare element-wise with the table's ==.
	EXPECT_TRUE(Variant(arr({ 1, "x" })) == Variant(arr({ 1.0, "x" })));
	EXPECT_FALSE(Variant(arr({ 1 })) == Variant(arr({ 1, 2 })));
	// Dictionaries: identity.
	Dictionary d1, d2;
	d1["k"] = 1;
	d2["k"] = 1;
	EXPECT_FALSE(Variant(d1) == Variant(d2));
	// A second handle to the same dictionary, which is equal, while d2 with the same content is
	// not.
	Dictionary shared = d1;
	EXPECT_TRUE(Variant(d1) == Variant(shared));

	// Order: by tag when tags differ, else the table's < (invalid is false).
	EXPECT_TRUE(Variant(true) < Variant(0));
	// The line above compares different tags: BOOL comes before INT, so true sorts before 0 even
	// though its numeric value is larger. Here the tags match and the numbers decide.
	EXPECT_TRUE(Variant(1) < Variant(2));
	// Colours have no < operator, so neither of two colours is less than the other.
	EXPECT_FALSE(Variant(Color()) < Variant(Color(1, 1, 1)));
	EXPECT_TRUE(Variant("a") < Variant("b"));
	// The x components are close enough to count as equal, so y decides, and 2 is not less than 0.
	EXPECT_FALSE(Variant(Vector2(1, 2)) < Variant(Vector2(1.000001, 0)));
	EXPECT_TRUE(Variant(arr({ 1, 2 })) < Variant(arr({ 1, 3 })));
	// When one array is the beginning of the other, the shorter one comes first.
	EXPECT_TRUE(Variant(arr({ 1 })) < Variant(arr({ 1, 0 })));
	EXPECT_TRUE(Variant::compare_less(1, 1.5, valid));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(Variant::compare_greater(Vector3(2, 0, 0), Vector3(1, 5, 5), valid));
	// Unlike Variant::operator<, the table's < does not fall back on the order of the tags: a bool
	// and an int are refused.
	Variant::compare_less(true, 1, valid);
	EXPECT_FALSE(valid);

	// Self-containing arrays compare and order without recursing forever.
	Array a, b;
	a.push_back(a);
	b.push_back(b);
	// Two different arrays, each holding itself. Both have the same shape, so they count as equal
	// and neither is less than the other.
	EXPECT_TRUE(Variant(a) == Variant(b));
	EXPECT_FALSE(Variant(a) < Variant(b));
	// Each array keeps itself alive through its own element; clearing removes that handle so that
	// the memory can be released.
	a.clear();
	b.clear();
}

TEST(VariantTest, IndexedAccess) {
	Transform2D t2(1, 2, 3, 4, 5, 6);
	Basis basis(1, 2, 3, 4, 5, 6, 7, 8, 9);
	Transform xf(basis, Vector3(7, 8, 9));
	Dictionary d;
	// The integer 1 and the real 1.0 are separate keys, so the second line adds an entry and does
	// not replace the first.
	d[1] = "int key";
	d[1.0] = "float key";
	struct Case {
		Variant value;
		Variant key;
		bool valid;
		Variant expected;
	};
	// Negative indices count from the end: for "abc", -1 is "c", and -4 is out of range. A real
	// index is cut to an integer, so 1.9 reads element 1. Basis and Transform differ: indexing a
	// Basis gives a row, (4, 5, 6) for index 1, while a Transform gives a column, (1, 4, 7) for
	// index 0, with the origin as its last element.
	const Case cases[] = {
		{ "abc", 0, true, "a" },
		{ "abc", -1, true, "c" },
		{ "abc", 3, false, Variant() },
		{ "abc", -4, false, Variant() },
		{ Vector2(1, 2), 1, true, 2.0 },
		{ Vector2(1, 2), -1, true, 2.0 },
		{ Vector2(1, 2), 1.9, true, 2.0 },
		{ Vector3(1, 2, 3), -3, true, 1.0 },
		{ Color(0.5, 0, 0, 0.25), -1, true, 0.25 },
		{ t2, 2, true, Vector2(5, 6) },
		{ basis, 1, true, Vector3(4, 5, 6) },
		{ xf, 0, true, Vector3(1, 4, 7) },
		{ xf, -1, true, Vector3(7, 8, 9) },
		{ arr({ "x", "y" }), -1, true, "y" },
		{ arr({ "x", "y" }), 2, false, Variant() },
		{ pool_ints({ 4, 5 }), -2, true, 4 },
		{ pool_strings({ "s" }), 0, true, "s" },
		{ d, 1, true, "int key" },
		{ d, 1.0, true, "float key" },
		{ d, 2, false, Variant() },
		{ Rect2(), 0, false, Variant() },
		{ 5, 0, false, Variant() },
		{ Variant(), 0, false, Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.value.stringify() + " [" + c.key.stringify() + "]"));
		// Starts as the opposite of the expected answer, so get() must write the flag whether it
		// succeeds or fails.
		bool valid = !c.valid;
		Variant got = c.value.get(c.key, &valid);
		EXPECT_EQ(valid, c.valid);
		// On a failed read the returned value must be Nil, which is what the expected field holds
		// in those rows.
		EXPECT_EQ(got, c.expected);
	}
}

TEST(VariantTest, NamedMembers) {
	struct Case {
		Variant value;
		const char *name;
		Variant expected; // Nil: not a member.
	};
	// Some members are computed. The end of a rectangle is position plus size: (1 + 3, 2 + 4) =
	// (4, 6). g8 is the green channel scaled to 255: 0.2 * 255 = 51. The named axes of a Basis are
	// columns, so "y" gives (2, 5, 8), although index 1 gives a row.
	const Case cases[] = {
		{ Vector2(1, 2), "y", 2.0 },
		{ Rect2(1, 2, 3, 4), "end", Vector2(4, 6) },
		{ Vector3(1, 2, 3), "z", 3.0 },
		{ Transform2D(1, 2, 3, 4, 5, 6), "origin", Vector2(5, 6) },
		{ Plane(1, 2, 3, 4), "d", 4.0 },
		{ Plane(1, 2, 3, 4), "normal", Vector3(1, 2, 3) },
		{ Quat(), "w", 1.0 },
		{ AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), "end", Vector3(3, 3, 3) },
		{ Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "y", Vector3(2, 5, 8) }, // Columns.
		{ Transform(Basis(), Vector3(1, 2, 3)), "origin", Vector3(1, 2, 3) },
		{ Color(1, 0.2, 0, 1), "g8", 51 },
		{ Color(1, 0, 0, 1), "h", 0.0 },
		{ Color(1, 0, 0, 1), "v", 1.0 },
		{ Vector2(), "z", Variant() },
		{ Vector2(), "position", Variant() },
		{ 1, "x", Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(c.value.stringify() + "." + c.name));
		// Nil can mark a missing member because none of the members listed here has Nil as its
		// value.
		bool expect_valid = c.expected.get_type() != Variant::NIL;
		bool valid = !expect_valid;
		Variant got = c.value.get_named(StringName(c.name), &valid);
		EXPECT_EQ(valid, expect_valid);
		EXPECT_EQ(got, c.expected);
		// A string key reads the same member.
		EXPECT_EQ(c.value.get(String(c.name), &valid), c.expected);
	}
}

TEST(VariantTest, SettingMembersAndElements) {
	bool valid = false;
	Variant v = Vector2(1, 2);
	// An integer is accepted for a real component and converted.
	v.set_named("x", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(v, Variant(Vector2(5, 2)));
	// A string is refused for a numeric component, and the vector must keep its old value.
	v.set_named("x", "no", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(v, Variant(Vector2(5, 2)));
	v.set(-1, 9.5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(v, Variant(Vector2(5, 9.5)));

	Variant r = Rect2(1, 1, 1, 1);
	// Setting the end keeps the position and changes the size: (4 - 1, 5 - 1) = (3, 4).
	r.set_named("end", Vector2(4, 5), &valid);
	EXPECT_EQ(r, Variant(Rect2(1, 1, 3, 4)));

	Variant c = Color(0, 0, 0, 1);
	// The reverse of reading r8: 255 is scaled down to a red channel of 1.
	c.set_named("r8", 255, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(c, Variant(Color(1, 0, 0, 1)));

	Variant b = Basis();
	b.set_named("x", Vector3(2, 3, 4), &valid);
	// get_axis(0) reads the column that the name "x" stands for, which confirms that the write
	// went to a column and not to a row.
	EXPECT_EQ(to<Basis>(b).get_axis(0), Vector3(2, 3, 4));

	Variant s = "abc";
	// The single character at index 1 is replaced by the whole string, so the text may grow: "abc"
	// becomes "aXYc".
	s.set(1, "XY", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(s, Variant("aXYc"));
	// An integer is taken as a character code; 65 is "A".
	s.set(-1, 65, &valid);
	EXPECT_EQ(s, Variant("aXYA"));
	s.set(10, "z", &valid);
	EXPECT_FALSE(valid);

	// Through a Variant the shared containers change for every holder.
	Array a = arr({ 1, 2 });
	// The Variant holds a handle to the same array, so the write through va on the next line can
	// be read through a.
	Variant va = a;
	va.set(-1, "last", &valid);
	EXPECT_EQ(a[1], Variant("last"));
	Dictionary d;
	Variant vd = d;
	// Writing to a missing key adds it. set_named does the same with the name as a string key,
	// which makes two entries in all.
	vd.set(3, "three", &valid);
	vd.set_named("name", 1, &valid);
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(d[3], Variant("three"));
	EXPECT_EQ(d["name"], Variant(1));

	Variant pool = pool_ints({ 1, 2 });
	pool.set(0, 7, &valid);
	EXPECT_TRUE(valid);
	// Elements of an int pool accept numbers but not text; the refused write leaves the 7 in
	// place.
	pool.set(0, "x", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(pool.get(0), Variant(7));
}

// The values a for-loop over p_value sees, or Nil when it is not iterable.
Variant iterate(const Variant &p_value) {
	// Follows the steps of a loop: iter_init sets up the iterator and says whether there is a
	// first value, iter_get reads the current one, and iter_next moves on and says whether there
	// is another. iter is the loop's state and is passed to each of the three.
	Array seen;
	Variant iter;
	bool valid = false;
	bool more = p_value.iter_init(iter, valid);
	if (!valid) {
		return Variant();
	}
	// Caps the loop at 1000 rounds, so an iteration that never ends shows up as a wrong result and
	// not as a hanging test.
	int guard = 0;
	while (more && guard++ < 1000) {
		seen.push_back(p_value.iter_get(iter, valid));
		if (!valid) {
			return Variant();
		}
		more = p_value.iter_next(iter, valid);
	}
	return seen;
}

TEST(VariantTest, Iteration) {
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	struct Case {
		Variant value;
		Variant expected;
	};
	// A number n counts from 0 up to but not including n, so 2.5 still yields 2. A Vector2 is read
	// as start and end, a Vector3 as start, end and step, with the end left out: (10, 0, -3) gives
	// 10, 7, 4, 1. A step pointing away from the end yields nothing. Dictionaries yield their keys
	// in insertion order.
	const Case cases[] = {
		{ 3, arr({ 0, 1, 2 }) },
		{ 0, arr({}) },
		{ -2, arr({}) },
		{ 2.5, arr({ 0, 1, 2 }) },
		{ 0.0, arr({}) },
		{ "ab", arr({ "a", "b" }) },
		{ "", arr({}) },
		{ Vector2(2, 5), arr({ 2, 3, 4 }) },
		{ Vector2(5, 2), arr({}) },
		{ Vector3(10, 0, -3), arr({ 10, 7, 4, 1 }) },
		{ Vector3(0, 10, -1), arr({}) },
		{ Vector3(0, 10, 3), arr({ 0, 3, 6, 9 }) },
		{ Vector3(5, 5, 1), arr({}) },
		// A step that truncates to zero yields nothing rather than looping forever.
		{ Vector3(0, 10, 0.5), arr({}) },
		{ d, arr({ "b", "a" }) },
		{ arr({ "x", 1 }), arr({ "x", 1 }) },
		{ Array(), arr({}) },
		{ pool_strings({ "p", "q" }), arr({ "p", "q" }) },
		{ Variant(), Variant() },
		{ Rect2(), Variant() },
		{ (Object *)nullptr, Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(Variant::get_type_name(c.value.get_type()) + " " + c.value.stringify()));
		EXPECT_EQ(iterate(c.value), c.expected);
	}
}

TEST(VariantTest, DuplicateOfPlainValuesIsACopy) {
	Variant s = "text";
	EXPECT_EQ(s.duplicate(), s);
	Variant pool = pool_ints({ 1 });
	// The argument asks for a deep copy, which makes no difference for a pool array of plain
	// numbers.
	Variant copy = pool.duplicate(true);
	copy.set(0, 2);
	EXPECT_EQ(pool.get(0), Variant(1)); // Copy-on-write keeps them apart.
}

TEST(VariantTest, NullObjectValues) {
	Variant obj = (Object *)nullptr;
	EXPECT_EQ(obj.get_type(), Variant::OBJECT);
	EXPECT_EQ(obj.get_validated_object(), nullptr);
	EXPECT_EQ(obj.get_object_instance_id(), 0u);
	EXPECT_FALSE(obj.is_ref());
	// A reference that was null from the start does not count as invalid; that answer is for
	// objects that have been freed, as in the next test.
	EXPECT_FALSE(obj.is_invalid_object());
	// Starts as true so that the failing calls below have to clear it.
	bool valid = true;
	obj.get_named("anything", &valid);
	EXPECT_FALSE(valid);
	obj.set(1, 2, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ((RID)obj, RID());
}

TEST(VariantTest, PlainObjectReadsNullOnceFreed) {
	Object *obj = znew(Object);
	Variant v = obj;
	// Both Variants refer to the object without owning it, so the test must delete it itself.
	Variant copy = v;
	EXPECT_FALSE(v.is_ref());
	EXPECT_EQ(v.get_validated_object(), obj);
	EXPECT_EQ(v.get_object_instance_id(), obj->get_instance_id());
	EXPECT_TRUE(v.booleanize());
	EXPECT_EQ(v.stringify(), obj->to_string());
	Dictionary by_object;
	// Uses the object as a dictionary key, to check that the entry can still be removed once the
	// object is gone.
	by_object[v] = "entry";
	uint32_t hash = v.hash();

	// From here on both Variants refer to a deleted object. Each query must notice this without
	// reading the object's memory.
	zdelete(obj);
	for (const Variant *value : { &v, &copy }) {
		EXPECT_EQ(value->get_validated_object(), nullptr);
		EXPECT_EQ((Object *)*value, nullptr);
		EXPECT_TRUE(value->is_invalid_object());
		EXPECT_FALSE(value->booleanize());
		EXPECT_EQ(value->stringify(), String("[Object:null]"));
	}
	bool valid = false;
	// A freed object compares equal to Nil, just as a null one does.
	EXPECT_TRUE(Variant::compare_equal(v, Variant(), valid));
	bool got = true;
	v.get_named("anything", &got);
	EXPECT_FALSE(got);
	// The key's hash never looks at the object, so the entry stays reachable.
	EXPECT_EQ(v.hash(), hash);
	// The lookup needs key equality as well as the hash, so both must work after the object is
	// gone.
	EXPECT_TRUE(by_object.erase(v));
}

TEST(VariantTest, ValuesKeepAReferenceAlive) {
	// The first object of a class interns its class name and may grow the
	// object tables; both outlive it, so warm them up before counting.
	{
		Variant warm = znew(Reference);
	}
	int objects = ObjectDB::get_object_count();
	uint64_t blocks = Memory::get_live_blocks();
	{
		Reference *ref = znew(Reference);
		// From here the Variant keeps the object alive. The raw pointer ref adds no reference of
		// its own and serves just for comparing addresses.
		Variant a = ref;
		EXPECT_TRUE(a.is_ref());
		Array holder = arr({ a });
		// Leaves the array element as the sole holder. The next two lines pass the reference on to
		// b in the same way, so at no point is the object without a holder.
		a = Variant();
		Variant b = holder[0];
		holder.clear();
		EXPECT_EQ(ObjectDB::get_object_count(), objects + 1);
		EXPECT_EQ(b.get_validated_object(), ref);
		// Duplicating an object value yields the same object and not a copy; c then keeps it alive
		// after b is overwritten.
		Variant c = b.duplicate();
		b = 1;
		EXPECT_EQ(c.get_validated_object(), ref);
	}
	// The last reference ended with c at the close of the scope, so the object must be gone
	// without an explicit delete.
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(VariantTest, ObjectsIterateThroughTheirHooks) {
	// Counts 0, 1, 2 and yields ten times the iterator.
	Object *obj = make_scripted_object([](const StringName &p_method, const Variant **p_args, int p_argcount) -> Variant {
		String m = p_method;
		// Handled first because its argument is the iterator value itself. The other two hooks
		// receive an array with one slot, so the conversion to Array further down would not fit
		// here.
		if (m == "_iter_get") {
			return (int64_t)*p_args[0] * 10;
		}
		Array ref = *p_args[0];
		if (m == "_iter_init") {
			// Arrays are shared, so writing to slot 0 is how the hook hands the new iterator value
			// back to the loop.
			ref[0] = 0;
			return true;
		}
		// Moves on and then tests: the values 1 and 2 continue, and 3 ends the loop. With the 0
		// from the start, _iter_get is called for 0, 1 and 2.
		ref[0] = (int64_t)ref[0] + 1;
		return (int64_t)ref[0] < 3;
	});
	EXPECT_EQ(iterate(obj), Variant(arr({ 0, 10, 20 })));
	zdelete(obj);
}

TEST(VariantTest, NamedAccessReachesObjectProperties) {
	Dictionary props;
	props["speed"] = 4;
	// Made without a call handler, so the reads and writes below are answered from the property
	// dictionary.
	Object *obj = make_scripted_object(nullptr, props);
	Variant v = obj;
	bool valid = false;
	EXPECT_EQ(v.get_named("speed", &valid), Variant(4));
	EXPECT_TRUE(valid);
	v.set_named("speed", 9, &valid);
	EXPECT_TRUE(valid);
	// Reads the property back through a string key, which must reach the same place as the write
	// by name.
	EXPECT_EQ(v.get("speed", &valid), Variant(9));
	v.get_named("missing", &valid);
	EXPECT_FALSE(valid);
	zdelete(obj);
}

TEST(RandomPCGTest, SeedingAndSequence) {
	// The engine's start-up seeding.
	RandomPCG def;
	// Pins the state of a default generator. Scripts that never set a seed see the sequence that
	// follows from it, so a change here would change their results.
	EXPECT_EQ(def.get_state(), 0xa81d966e14d85c11ull);
	EXPECT_EQ(def.get_inc(), 0x280af6fdeecf029full);
	EXPECT_EQ(def.get_seed(), RandomPCG::DEFAULT_SEED);

	// The published generator's reference sequence for seed 42, stream 54.
	RandomPCG ref(42, 54);
	const uint32_t expected[] = { 0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e };
	for (uint32_t e : expected) {
		EXPECT_EQ(ref.rand(), e);
	}

	// A fresh generator's state after seeding: seed * multiplier + K.
	for (uint64_t seed : { 0ull, 1ull, 123456789ull }) {
		RandomPCG fresh(seed, RandomPCG::DEFAULT_INC);
		// Computed in unsigned 64-bit arithmetic, which wraps for large seeds. For seed 0 the
		// product vanishes and the state is the constant alone.
		EXPECT_EQ(fresh.get_state(), seed * RandomPCG::MULTIPLIER + 0x8c63d050560a5992ull);
	}

	// Reseeding keeps the stream and repeats the sequence.
	RandomPCG a;
	a.seed(99);
	uint32_t first = a.rand();
	// The same seed again after one number was drawn; the sequence must start over and not
	// continue.
	a.seed(99);
	EXPECT_EQ(a.rand(), first);
	EXPECT_EQ(a.get_stream(), RandomPCG::DEFAULT_INC);
}

TEST(RandomPCGTest, Ranges) {
	RandomPCG rng(7, 3);
	// An upper bound of 0 leaves no valid number and must return 0.
	EXPECT_EQ(rng.rand(0), 0u);
	for (int i = 0; i < 2000; i++) {
		// The bound is exclusive here, so the largest result is 9. random(-3, 3) below includes
		// both ends, and the real forms may return 1.0 itself.
		EXPECT_LT(rng.rand(10), 10u);
		int r = rng.random(-3, 3);
		EXPECT_GE(r, -3);
		EXPECT_LE(r, 3);
		double d = rng.randd();
		EXPECT_GE(d, 0.0);
		EXPECT_LE(d, 1.0);
		float f = rng.randf();
		EXPECT_GE(f, 0.0f);
		EXPECT_LE(f, 1.0f);
	}
	// The full int range must not divide by a zero span.
	rng.random(INT32_MIN, INT32_MAX);
}

TEST(RIDOwnerTest, HandlesAreCheckedAgainstTheirOwner) {
	int a = 1, b = 2;
	RID_Owner<int> owner;
	RID_Owner<int> other;
	RID ra = owner.make_rid(&a);
	RID rb = owner.make_rid(&b);
	// Points at the same int as ra but belongs to the other owner. Ownership goes with the handle
	// and not with the address, so owner must refuse it.
	RID foreign = other.make_rid(&a);
	EXPECT_TRUE(ra.is_valid());
	EXPECT_NE(ra, rb);
	EXPECT_EQ(owner.get(ra), &a);
	EXPECT_EQ(owner.getornull(rb), &b);
	EXPECT_TRUE(owner.owns(ra));
	EXPECT_FALSE(owner.owns(foreign));
	EXPECT_FALSE(owner.owns(RID()));
	EXPECT_EQ(owner.get_rid_count(), 2u);

	// Created before the first free, so the single error counted below also shows that the first,
	// proper free raised none.
	ErrorCapture errors;
	// Ends the handle and leaves the int alone; the owner stores the address, and the variable a
	// is used again for rc below.
	owner.free(ra);
	EXPECT_FALSE(owner.owns(ra));
	EXPECT_EQ(owner.getornull(ra), nullptr);
	owner.free(ra); // Freeing twice is refused.
	EXPECT_EQ(errors.errors.size(), 1u);

	// The freed slot is reused under a new id: the stale handle stays dead.
	RID rc = owner.make_rid(&a);
	EXPECT_NE(rc, ra);
	EXPECT_FALSE(owner.owns(ra));
	Vector<RID> owned;
	owner.get_owned_list(&owned);
	EXPECT_EQ(owned.size(), 2);
	// Uses has() and not positions, because the order of the list is not something a caller should
	// rely on.
	EXPECT_TRUE(owned.has(rb) && owned.has(rc));
}

} // namespace
