// Variant::evaluate: one table of cases walking every valid operand pair and
// the edge cases of the operators, a sweep of every operator over every pair
// of types checked against an independent list of the valid pairs, and the
// behaviours a table row cannot show (aliasing, fresh containers, names).
#include "core/variant/variant.h"
#include "tests/core/containers/container_test_utils.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Lets a row write V() for a Nil operand, which keeps the long table below on one line per case.
typedef Variant V;

// Elements go in as Variants, so one list may mix types, as in { "a", 1 }. An empty list gives an
// empty Array, and the return wraps the Array in a Variant tagged ARRAY.
Variant make_array(std::initializer_list<Variant> p_elems) {
	Array a;
	for (const Variant &e : p_elems) {
		a.push_back(e);
	}
	return a;
}

// T selects the pool type of the result, so callers spell it out: { 1 } alone would deduce int
// where a byte pool is wanted, and an empty list would deduce nothing.
template <class T>
Variant make_pool(std::initializer_list<T> p_elems) {
	PoolVector<T> p;
	for (const T &e : p_elems) {
		p.push_back(e);
	}
	return p;
}

// Entries are written in list order through d[key], so a repeated key keeps its last value. Keys
// are stored as Variants with their own type: 1.0 stays a real key and is not found by looking up
// the integer 1.
Variant make_dict(std::initializer_list<std::pair<Variant, Variant>> p_entries) {
	Dictionary d;
	for (const auto &e : p_entries) {
		d[e.first] = e.second;
	}
	return d;
}

// The cast picks the object constructor, so the result carries the OBJECT tag with a null pointer.
// That is a different value from Nil, although the two compare equal under OP_EQUAL.
Variant null_object() {
	return Variant((const Object *)nullptr);
}

// Builds a handle from a chosen number without an owner, so that rows can rely on the order of
// ids, such as rid(1) before rid(2).
Variant rid(uint64_t p_id) {
	return ::RID::from_uint64(p_id);
}

// Same type and equal by the container equality (exact for floats).
bool same(const Variant &p_a, const Variant &p_b) {
	// The tag test makes 6 and 6.0 different here, so a row expecting 6.0 fails if evaluate
	// returns an integer. It looks at the outer value alone: inside arrays, elements are compared
	// with the looser table equality, where 1 equals 1.0.
	return p_a.get_type() == p_b.get_type() && p_a == p_b;
}

// The type name is needed because the text alone is ambiguous: the integer 1 and the string "1"
// both print as 1.
std::string describe(const Variant &p_v) {
	return std_str(Variant::get_type_name(p_v.get_type()) + "(" + p_v.stringify() + ")");
}

// One row of the operator table. ok() and bad() build it and check() runs it; valid is the flag
// evaluate must report for the pair.
struct Case {
	Variant::Operator op;
	Variant a;
	Variant b;
	bool valid;
	Variant expected; // Unused for invalid pairs.
};

// Builds a row that must be accepted. The arguments become Variants on the way in, so the
// literal's type matters: 2 makes an INT operand and 2.0 a REAL one.
Case ok(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, const Variant &p_expected) {
	return Case{ p_op, p_a, p_b, true, p_expected };
}

// Builds a row that must be refused. The right operand defaults to Nil so that rows for unary
// operators can leave it out.
Case bad(Variant::Operator p_op, const Variant &p_a, const Variant &p_b = Variant()) {
	return Case{ p_op, p_a, p_b, false, Variant() };
}

// Runs one evaluation over a sentinel result and checks validity and the
// result; an invalid pair must leave the sentinel alone (`in` gives false).
void check(const Case &p_case) {
	SCOPED_TRACE(std_str(Variant::get_operator_name(p_case.op)) + " " + describe(p_case.a) + " " + describe(p_case.b));
	// A string that no row expects as its result, so a write to ret by a refused pair is visible
	// afterwards.
	Variant sentinel = "untouched";
	Variant ret = sentinel;
	bool valid = false;
	Variant::evaluate(p_case.op, p_case.a, p_case.b, ret, valid);
	// A failed ASSERT returns from check() but not from the loop that calls it, so the rows after
	// a failing one still run. It comes first because the flag decides which result the branches
	// below must look for.
	ASSERT_EQ(valid, p_case.valid);
	if (p_case.valid) {
		EXPECT_TRUE(same(ret, p_case.expected)) << "got " << describe(ret) << ", expected " << describe(p_case.expected);
	} else if (p_case.op == Variant::OP_IN) {
		EXPECT_TRUE(same(ret, false)) << "got " << describe(ret);
	} else {
		EXPECT_TRUE(same(ret, sentinel)) << "got " << describe(ret);
	}
}

// Named limits for the rows on wrapping: I64_MAX + 1 must give I64_MIN, and I64_MIN - 1 must give
// I64_MAX.
const int64_t I64_MIN = INT64_MIN;
const int64_t I64_MAX = INT64_MAX;

} // namespace

// Builds the shared operands, then the full list of rows, and only then evaluates. A pair that
// evaluate newly accepts needs a row here for its result and an entry in valid_rows(), or the
// sweep further down fails.
TEST(VariantOpTest, EvaluatesTheOperatorTable) {
	// Declared before the operands and the rows, so it is destroyed after them, when the
	// containers they hold have been released.
	container_test::LeakCheck leaks;
	typedef Variant O;
	// Dictionaries compare by identity. same_dict holds the very same dictionary and is equal to
	// this one, while a second make_dict with the same entry is not.
	Variant shared_dict = make_dict({ { "k", 1 } });
	Variant same_dict = shared_dict;
	const Vector3 v3(1, 2, 3);
	// The components are x, y, z, w. With z = 1 and w = 0 this is a turn of 180 degrees about z:
	// it takes (1, 2, 3) to (-1, -2, 3), and multiplied by itself it gives (0, 0, 0, -1).
	const Quat half_turn_z(0, 0, 1, 0);
	// The three scales differ so that swapped axes would show: (1, 1, 1) becomes (2, 3, 4), and
	// the square has 4, 9 and 16 on its diagonal.
	const Basis diag(2, 0, 0, 0, 3, 0, 0, 0, 4);
	// An identity basis with an offset, so a product with a vector is a plain addition: (1, 1, 1)
	// becomes (2, 3, 4). Applied twice, the offset doubles to (2, 4, 6).
	const Transform shift(Basis(), Vector3(1, 2, 3));
	// Identity axes with origin (5, 6): the point (1, 2) lands on (6, 8), and two shifts in a row
	// give the origin (10, 12).
	const Transform2D shift2d(1, 0, 0, 1, 5, 6);

	// Operand types decide the arithmetic. Two integers divide as integers, so 5 / 2 is 2 and 1 /
	// 0 is refused; if one side is real, both are, so 1.0 / 0 is infinity. Integer overflow wraps,
	// hence I64_MIN / -1 stays I64_MIN. Shift counts run from 0 to 63; 64 and -1 are refused.
	// Vector order treats nearly equal leading components as equal: (1, 2) < (1.000001, 0) is
	// false because y decides, and 2 is not below 0.
	const std::vector<Case> cases = {
		// Equality: Nil, numbers, text, identity, element-wise, components.
		ok(O::OP_EQUAL, V(), V(), true),
		ok(O::OP_EQUAL, V(), 1, false),
		ok(O::OP_EQUAL, V(), null_object(), true),
		ok(O::OP_EQUAL, null_object(), V(), true),
		ok(O::OP_EQUAL, "a", V(), false),
		ok(O::OP_NOT_EQUAL, true, true, false),
		ok(O::OP_EQUAL, true, V(), false),
		ok(O::OP_EQUAL, 1, 1.0, true),
		ok(O::OP_NOT_EQUAL, 2, 3, true),
		ok(O::OP_EQUAL, 1.5, V(), false),
		ok(O::OP_EQUAL, "a/b", NodePath("a/b"), true),
		ok(O::OP_NOT_EQUAL, NodePath("a"), "b", true),
		ok(O::OP_EQUAL, Vector2(1, 2), Vector2(1, 2), true),
		ok(O::OP_NOT_EQUAL, Color(1, 0, 0), Color(1, 0, 0, 0.5), true),
		ok(O::OP_EQUAL, Transform2D(), Transform2D(), true),
		ok(O::OP_EQUAL, rid(4), rid(4), true),
		ok(O::OP_EQUAL, null_object(), null_object(), true),
		ok(O::OP_EQUAL, shared_dict, same_dict, true),
		ok(O::OP_EQUAL, shared_dict, make_dict({ { "k", 1 } }), false),
		ok(O::OP_EQUAL, make_array({ 1, 2 }), make_array({ 1.0, 2 }), true),
		ok(O::OP_EQUAL, make_array({ "a" }), make_array({ 1 }), false),
		ok(O::OP_EQUAL, make_array({ 1 }), make_array({ 1, 1 }), false),
		ok(O::OP_EQUAL, make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2 }), true),
		ok(O::OP_NOT_EQUAL, make_pool<String>({ "a" }), make_pool<String>({ "b" }), true),
		bad(O::OP_EQUAL, 1, "1"),
		bad(O::OP_EQUAL, true, 1),
		bad(O::OP_NOT_EQUAL, Vector2(), Vector3()),
		bad(O::OP_EQUAL, make_array({}), make_pool<int>({})),

		// Order.
		ok(O::OP_LESS, true, false, false),
		ok(O::OP_GREATER, true, false, true),
		bad(O::OP_LESS_EQUAL, true, false),
		bad(O::OP_GREATER_EQUAL, true, true),
		ok(O::OP_LESS, 1, 2.5, true),
		ok(O::OP_GREATER, 3, 2, true),
		ok(O::OP_LESS_EQUAL, 2, 2, true),
		ok(O::OP_GREATER_EQUAL, 2.0, 3, false),
		ok(O::OP_LESS, I64_MAX - 1, I64_MAX, true), // Not via doubles, where they are equal.
		// <= and >= include equality, for reals and for int/real mixes alike.
		ok(O::OP_LESS_EQUAL, 2.5, 2.5, true),
		ok(O::OP_GREATER_EQUAL, 2.5, 2.5, true),
		ok(O::OP_LESS_EQUAL, -0.0, 0.0, true),
		ok(O::OP_GREATER_EQUAL, 2.5, 2.6, false),
		ok(O::OP_LESS_EQUAL, 2.6, 2.5, false),
		ok(O::OP_LESS_EQUAL, 2, 2.0, true),
		ok(O::OP_GREATER_EQUAL, 2, 2.0, true),
		ok(O::OP_LESS_EQUAL, 2.0, 2, true),
		ok(O::OP_GREATER_EQUAL, 2.0, 2, true),
		ok(O::OP_LESS_EQUAL, 3, 2.5, false),
		ok(O::OP_GREATER_EQUAL, 2, 2.5, false),
		ok(O::OP_GREATER_EQUAL, 2.5, 3, false),
		ok(O::OP_LESS_EQUAL, 2.5, 2, false),
		ok(O::OP_LESS_EQUAL, (int64_t(1) << 53) + 1, double(int64_t(1) << 53), true), // Mixed pairs compare as doubles.
		ok(O::OP_GREATER_EQUAL, double(int64_t(1) << 53), (int64_t(1) << 53) + 1, true),
		ok(O::OP_LESS_EQUAL, NAN, NAN, false),
		ok(O::OP_GREATER_EQUAL, 1, NAN, false),
		ok(O::OP_LESS, "abc", "abd", true),
		ok(O::OP_LESS, "b", NodePath("a"), false),
		ok(O::OP_GREATER, "b", NodePath("a"), true),
		ok(O::OP_LESS_EQUAL, "a", "a", true),
		ok(O::OP_GREATER_EQUAL, "a", NodePath("b"), false),
		bad(O::OP_LESS, NodePath("a"), "b"),
		ok(O::OP_LESS, Vector2(1, 2), Vector2(1.000001f, 0), false),
		ok(O::OP_GREATER, Vector2(1, 2), Vector2(1.000001f, 0), true),
		ok(O::OP_LESS, Vector2(1, 2), Vector2(2, 0), true),
		ok(O::OP_LESS_EQUAL, Vector2(1, 2), Vector2(1.000001f, 2), true),
		ok(O::OP_GREATER_EQUAL, Vector3(1, 2, 3), Vector3(1, 2.000001f, 4), false),
		ok(O::OP_LESS, Vector3(1, 2, 3), Vector3(1, 2, 3.000001f), true), // The last component is exact.
		ok(O::OP_LESS, rid(1), rid(2), true),
		ok(O::OP_LESS_EQUAL, rid(2), rid(2), true),
		ok(O::OP_GREATER_EQUAL, rid(1), rid(2), false),
		ok(O::OP_LESS, null_object(), null_object(), false),
		ok(O::OP_GREATER_EQUAL, null_object(), null_object(), true),
		ok(O::OP_LESS, make_array({ 1, 2 }), make_array({ 1, 3 }), true),
		ok(O::OP_GREATER, make_pool<int>({ 2 }), make_pool<int>({ 1 }), true),
		bad(O::OP_LESS_EQUAL, make_array({}), make_array({})),
		bad(O::OP_GREATER_EQUAL, make_pool<uint8_t>({}), make_pool<uint8_t>({})),
		bad(O::OP_LESS, Color(), Color()),
		bad(O::OP_LESS, V(), V()),
		bad(O::OP_GREATER, shared_dict, shared_dict),

		// Integer arithmetic wraps; mixed pairs are reals.
		ok(O::OP_ADD, 2, 3, 5),
		ok(O::OP_ADD, 2, 0.5, 2.5),
		ok(O::OP_ADD, I64_MAX, 1, I64_MIN),
		ok(O::OP_SUBTRACT, I64_MIN, 1, I64_MAX),
		ok(O::OP_SUBTRACT, 1.5, 2, -0.5),
		ok(O::OP_MULTIPLY, I64_MAX, 2, -2),
		ok(O::OP_MULTIPLY, 3, 2.0, 6.0),
		ok(O::OP_DIVIDE, 5, 2, 2),
		ok(O::OP_DIVIDE, -5, 2, -2),
		ok(O::OP_DIVIDE, 5, 2.0, 2.5),
		ok(O::OP_DIVIDE, I64_MIN, -1, I64_MIN),
		ok(O::OP_DIVIDE, 7, -1, -7),
		ok(O::OP_DIVIDE, 1.0, 0, INFINITY),
		bad(O::OP_DIVIDE, 1, 0),
		ok(O::OP_MODULE, -5, 3, -2),
		ok(O::OP_MODULE, 5, -3, 2),
		ok(O::OP_MODULE, I64_MIN, -1, 0),
		ok(O::OP_MODULE, -7, -1, 0),
		bad(O::OP_MODULE, 1, 0),
		bad(O::OP_MODULE, 5.0, 2),
		ok(O::OP_NEGATE, 5, V(), -5),
		ok(O::OP_NEGATE, I64_MIN, "ignored", I64_MIN),
		ok(O::OP_NEGATE, 2.5, V(), -2.5),
		ok(O::OP_POSITIVE, 5, "ignored", 5),
		ok(O::OP_POSITIVE, 2.5, V(), 2.5),

		// Text.
		ok(O::OP_ADD, "ab", "cd", "abcd"),
		ok(O::OP_ADD, "a", NodePath("b/c"), "ab/c"),
		bad(O::OP_ADD, NodePath("a"), "b"),
		bad(O::OP_ADD, "a", 1),
		ok(O::OP_MODULE, "%d apples", 3, "3 apples"),
		ok(O::OP_MODULE, "%s-%s", make_array({ "a", 1 }), "a-1"),
		ok(O::OP_MODULE, "%s", make_array({ make_array({ 1 }) }), "[1]"),
		ok(O::OP_STRING_CONCAT, 1, "a", "1a"),
		ok(O::OP_STRING_CONCAT, V(), true, "NullTrue"),
		ok(O::OP_STRING_CONCAT, Vector2(1, 2), make_array({ 1 }), "(1, 2)[1]"),

		// Vectors, quaternions, colours, transforms.
		ok(O::OP_ADD, Vector2(1, 2), Vector2(3, 4), Vector2(4, 6)),
		ok(O::OP_ADD, v3, v3, Vector3(2, 4, 6)),
		ok(O::OP_ADD, Quat(1, 2, 3, 4), Quat(1, 1, 1, 1), Quat(2, 3, 4, 5)),
		ok(O::OP_ADD, Color(0.25, 0.5, 0, 1), Color(0.25, 0, 0.5, 0), Color(0.5, 0.5, 0.5, 1)),
		bad(O::OP_ADD, Vector2(), 1),
		bad(O::OP_ADD, Plane(), Plane()),
		ok(O::OP_SUBTRACT, Vector2(1, 2), Vector2(3, 4), Vector2(-2, -2)),
		ok(O::OP_SUBTRACT, v3, Vector3(1, 1, 1), Vector3(0, 1, 2)),
		ok(O::OP_SUBTRACT, Quat(2, 3, 4, 5), Quat(1, 1, 1, 1), Quat(1, 2, 3, 4)),
		ok(O::OP_SUBTRACT, Color(1, 1, 1, 1), Color(0.5, 0.25, 0, 1), Color(0.5, 0.75, 1, 0)),
		bad(O::OP_SUBTRACT, make_array({}), make_array({})),
		bad(O::OP_SUBTRACT, "a", "a"),
		ok(O::OP_MULTIPLY, 2, Vector2(1, 2), Vector2(2, 4)),
		ok(O::OP_MULTIPLY, 0.5, v3, Vector3(0.5, 1, 1.5)),
		ok(O::OP_MULTIPLY, Vector2(1, 2), 3, Vector2(3, 6)),
		ok(O::OP_MULTIPLY, Vector2(1, 2), Vector2(3, 4), Vector2(3, 8)),
		ok(O::OP_MULTIPLY, v3, 2.0, Vector3(2, 4, 6)),
		ok(O::OP_MULTIPLY, v3, v3, Vector3(1, 4, 9)),
		ok(O::OP_MULTIPLY, shift2d, Vector2(1, 2), Vector2(6, 8)),
		ok(O::OP_MULTIPLY, shift2d, shift2d, Transform2D(1, 0, 0, 1, 10, 12)),
		ok(O::OP_MULTIPLY, Quat(1, 2, 3, 4), 2.0, Quat(2, 4, 6, 8)),
		ok(O::OP_MULTIPLY, half_turn_z, v3, Vector3(-1, -2, 3)),
		ok(O::OP_MULTIPLY, half_turn_z, half_turn_z, Quat(0, 0, 0, -1)),
		bad(O::OP_MULTIPLY, Quat(), 2),
		ok(O::OP_MULTIPLY, diag, Vector3(1, 1, 1), Vector3(2, 3, 4)),
		ok(O::OP_MULTIPLY, diag, diag, Basis(4, 0, 0, 0, 9, 0, 0, 0, 16)),
		ok(O::OP_MULTIPLY, shift, Vector3(1, 1, 1), Vector3(2, 3, 4)),
		ok(O::OP_MULTIPLY, shift, shift, Transform(Basis(), Vector3(2, 4, 6))),
		ok(O::OP_MULTIPLY, Color(0.25, 0.5, 0.75, 1), 2, Color(0.5, 1, 1.5, 2)),
		ok(O::OP_MULTIPLY, Color(0.5, 1, 1, 1), Color(0.5, 0.5, 0.25, 1), Color(0.25, 0.5, 0.25, 1)),
		bad(O::OP_MULTIPLY, 2, Color()),
		bad(O::OP_MULTIPLY, Vector2(), Vector3()),
		bad(O::OP_MULTIPLY, Rect2(), 2),
		bad(O::OP_MULTIPLY, Transform2D(), Vector3()),
		ok(O::OP_DIVIDE, Vector2(1, 2), 2, Vector2(0.5, 1)),
		ok(O::OP_DIVIDE, Vector2(1, 2), Vector2(2, 4), Vector2(0.5, 0.5)),
		ok(O::OP_DIVIDE, v3, 2.0, Vector3(0.5, 1, 1.5)),
		ok(O::OP_DIVIDE, v3, v3, Vector3(1, 1, 1)),
		ok(O::OP_DIVIDE, Quat(1, 2, 3, 4), 2.0, Quat(0.5, 1, 1.5, 2)),
		bad(O::OP_DIVIDE, Quat(), 2),
		ok(O::OP_DIVIDE, Color(1, 1, 1, 1), 2, Color(0.5, 0.5, 0.5, 0.5)),
		ok(O::OP_DIVIDE, Color(1, 1, 1, 1), Color(2, 4, 8, 1), Color(0.5, 0.25, 0.125, 1)),
		bad(O::OP_DIVIDE, 2, Vector2(1, 1)),
		bad(O::OP_DIVIDE, Basis(), Basis()),
		ok(O::OP_NEGATE, Vector2(1, -2), V(), Vector2(-1, 2)),
		ok(O::OP_NEGATE, v3, V(), Vector3(-1, -2, -3)),
		ok(O::OP_NEGATE, Plane(1, 2, 3, 4), V(), Plane(-1, -2, -3, -4)),
		ok(O::OP_NEGATE, Quat(1, 2, 3, 4), V(), Quat(-1, -2, -3, -4)),
		ok(O::OP_NEGATE, Color(0.25, 0.5, 0.75, 1), V(), Color(0.75, 0.5, 0.25, 0)),
		bad(O::OP_NEGATE, "a"),
		bad(O::OP_NEGATE, Rect2()),
		ok(O::OP_POSITIVE, Vector2(1, 2), V(), Vector2(1, 2)),
		ok(O::OP_POSITIVE, v3, V(), v3),
		ok(O::OP_POSITIVE, Plane(1, 2, 3, 4), V(), Plane(1, 2, 3, 4)),
		ok(O::OP_POSITIVE, Quat(1, 2, 3, 4), 7, Quat(1, 2, 3, 4)),
		bad(O::OP_POSITIVE, Color()),
		bad(O::OP_POSITIVE, "a"),

		// Containers under +.
		ok(O::OP_ADD, make_array({ 1, 2 }), make_array({ 3 }), make_array({ 1, 2, 3 })),
		ok(O::OP_ADD, make_array({}), make_array({}), make_array({})),
		ok(O::OP_ADD, make_pool<uint8_t>({ 1 }), make_pool<uint8_t>({ 2, 3 }), make_pool<uint8_t>({ 1, 2, 3 })),
		ok(O::OP_ADD, make_pool<int>({ 1 }), make_pool<int>({ 2 }), make_pool<int>({ 1, 2 })),
		ok(O::OP_ADD, make_pool<real_t>({}), make_pool<real_t>({ 0.5 }), make_pool<real_t>({ 0.5 })),
		ok(O::OP_ADD, make_pool<String>({ "a" }), make_pool<String>({ "b" }), make_pool<String>({ "a", "b" })),
		ok(O::OP_ADD, make_pool<Vector2>({ Vector2(1, 2) }), make_pool<Vector2>({}), make_pool<Vector2>({ Vector2(1, 2) })),
		ok(O::OP_ADD, make_pool<Vector3>({ v3 }), make_pool<Vector3>({ v3 }), make_pool<Vector3>({ v3, v3 })),
		ok(O::OP_ADD, make_pool<Color>({ Color() }), make_pool<Color>({ Color(1, 0, 0) }), make_pool<Color>({ Color(), Color(1, 0, 0) })),
		bad(O::OP_ADD, make_array({}), make_pool<int>({})),
		bad(O::OP_ADD, shared_dict, shared_dict),

		// Bits.
		ok(O::OP_SHIFT_LEFT, 1, 3, 8),
		ok(O::OP_SHIFT_LEFT, 1, 63, I64_MIN),
		ok(O::OP_SHIFT_LEFT, -1, 1, -2),
		ok(O::OP_SHIFT_RIGHT, -8, 1, -4),
		ok(O::OP_SHIFT_RIGHT, I64_MIN, 63, -1),
		bad(O::OP_SHIFT_LEFT, 1, 64),
		bad(O::OP_SHIFT_LEFT, 1, -1),
		bad(O::OP_SHIFT_RIGHT, 1, 64),
		bad(O::OP_SHIFT_LEFT, 1.0, 1),
		ok(O::OP_BIT_AND, 6, 3, 2),
		ok(O::OP_BIT_OR, 6, 3, 7),
		ok(O::OP_BIT_XOR, 6, 3, 5),
		ok(O::OP_BIT_NEGATE, 0, V(), -1),
		ok(O::OP_BIT_NEGATE, I64_MAX, "ignored", I64_MIN),
		bad(O::OP_BIT_AND, 6, 3.0),
		bad(O::OP_BIT_NEGATE, 1.0),

		// Logic: truth values of any two operands.
		ok(O::OP_AND, 1, "", false),
		ok(O::OP_AND, "x", Vector2(0, 1), true),
		ok(O::OP_OR, 0, "x", true),
		ok(O::OP_OR, V(), 0.0, false),
		ok(O::OP_XOR, true, Color(0, 0, 0, 1), true), // Opaque black is zero.
		ok(O::OP_XOR, make_array({ 1 }), 2, false),
		ok(O::OP_NOT, V(), V(), true),
		ok(O::OP_NOT, make_array({ 1 }), V(), false),

		// Containment.
		ok(O::OP_IN, 1, make_array({ 1.0 }), true),
		ok(O::OP_IN, 2, make_array({ "2", 3 }), false),
		ok(O::OP_IN, V(), make_array({ 5, V() }), true),
		ok(O::OP_IN, NodePath("a"), make_array({ "a" }), true),
		ok(O::OP_IN, rid(3), make_array({}), false),
		ok(O::OP_IN, "b", "abc", true),
		ok(O::OP_IN, "d", "abc", false),
		bad(O::OP_IN, 1, "abc"),
		bad(O::OP_IN, NodePath("a"), "abc"),
		bad(O::OP_IN, "a", NodePath("a")),
		ok(O::OP_IN, "x", make_dict({ { "x", 1 } }), true),
		ok(O::OP_IN, 1, make_dict({ { 1.0, 1 } }), false), // Keys keep their type.
		ok(O::OP_IN, Vector2(1, 2), make_dict({ { Vector2(1, 2), V() } }), true),
		bad(O::OP_IN, "a", null_object()),
		bad(O::OP_IN, 1, null_object()),
		ok(O::OP_IN, 2, make_pool<uint8_t>({ 1, 2 }), true),
		ok(O::OP_IN, 257, make_pool<uint8_t>({ 1 }), false),
		ok(O::OP_IN, 2.9, make_pool<int>({ 2 }), true),
		ok(O::OP_IN, 0.5, make_pool<real_t>({ 0.25, 0.5 }), true),
		ok(O::OP_IN, 1, make_pool<real_t>({ 1.0 }), true),
		ok(O::OP_IN, "a", make_pool<String>({ "b", "a" }), true),
		ok(O::OP_IN, Vector2(1, 2), make_pool<Vector2>({ Vector2(1, 2.000001f) }), false),
		ok(O::OP_IN, v3, make_pool<Vector3>({ v3 }), true),
		ok(O::OP_IN, Color(1, 0, 0), make_pool<Color>({ Color(1, 0, 0) }), true),
		bad(O::OP_IN, "1", make_pool<int>({ 1 })),
		bad(O::OP_IN, 1, make_pool<String>({ "1" })),
		bad(O::OP_IN, Vector3(), make_pool<Vector2>({})),
		bad(O::OP_IN, 1, 1),
		bad(O::OP_IN, "a", V()),
	};
	// The rows are independent of each other, so their order matters to the reader alone. check()
	// adds the operator and both operands to a failure message, which identifies the row.
	for (const Case &c : cases) {
		check(c);
	}
}

// Which pairs are valid, written out apart from the operator code: a row
// lists its operators, the left types and the right types (or "the same
// type as the left"). Every pair no row names is invalid.
namespace {

// Lets the masks below write T::INT and the like. The T of make_pool is a template parameter of
// its own and is not affected.
typedef Variant T;

// Maps a type tag to its own bit, so a set of types fits in one integer: INT has tag 2 and becomes
// 4, REAL has tag 3 and becomes 8. This holds while there are fewer than 32 tags.
constexpr uint32_t bit(Variant::Type p_type) {
	return 1u << p_type;
}

// Sets the low VARIANT_MAX bits. With the 27 types sampled below, bits 0 to 26 are set; with 32
// types the shift itself would be undefined.
constexpr uint32_t ALL_TYPES = (1u << Variant::VARIANT_MAX) - 1;
constexpr uint32_t NUMBERS = bit(T::INT) | bit(T::REAL);
// Strings and node paths mix freely under == and !=. For order and + the rows put this mask on the
// right and STRING alone on the left, because a node path is not accepted there as the left
// operand.
constexpr uint32_t TEXT = bit(T::STRING) | bit(T::NODE_PATH);
// Used as a left mask together with same_type, which pairs a pool array with its own type. Using
// it on both sides would also list an int pool plus a real pool, which is invalid.
constexpr uint32_t POOLS = bit(T::POOL_BYTE_ARRAY) | bit(T::POOL_INT_ARRAY) | bit(T::POOL_REAL_ARRAY) |
		bit(T::POOL_STRING_ARRAY) | bit(T::POOL_VECTOR2_ARRAY) | bit(T::POOL_VECTOR3_ARRAY) | bit(T::POOL_COLOR_ARRAY);
// The containers in which a value of any type may be looked up. Pool arrays are not part of it:
// they accept just the types that fit their elements, so the OP_IN rows add them one by one.
constexpr uint32_t SEARCHABLE = bit(T::DICTIONARY) | bit(T::ARRAY) | bit(T::OBJECT);

// A row stands for the full product of its operators, left types and right types. Types may share
// a row only if the whole product is valid: VECTOR2 and VECTOR3 on both sides of * would also list
// Vector2 * Vector3. Setting right to 0 and same_type to true expresses "each with itself" without
// that.
struct Row {
	std::vector<Variant::Operator> ops;
	uint32_t left;
	uint32_t right;
	bool same_type = false; // The right type may also be the left one.
};

// The rows are built on the first call and then handed out by reference. That matters for the
// sweep, which asks 25 * 27 * 27 = 18225 times.
const std::vector<Row> &valid_rows() {
	typedef Variant O;
	// Unary operators list ALL_TYPES on the right because their second operand is ignored. Small
	// differences between rows are deliberate: a Quat multiplies with REAL but not INT, a Color
	// can be negated but has no unary plus, and arrays have < and > but not <= and >=.
	static const std::vector<Row> rows = {
		{ { O::OP_EQUAL, O::OP_NOT_EQUAL }, bit(T::NIL), ALL_TYPES },
		{ { O::OP_EQUAL, O::OP_NOT_EQUAL }, bit(T::BOOL), bit(T::NIL) | bit(T::BOOL) },
		{ { O::OP_EQUAL, O::OP_NOT_EQUAL }, NUMBERS, bit(T::NIL) | NUMBERS },
		{ { O::OP_EQUAL, O::OP_NOT_EQUAL }, TEXT, bit(T::NIL) | TEXT },
		{ { O::OP_EQUAL, O::OP_NOT_EQUAL }, ALL_TYPES & ~(bit(T::NIL) | bit(T::BOOL) | NUMBERS | TEXT), bit(T::NIL), true },
		{ { O::OP_LESS, O::OP_GREATER }, bit(T::BOOL), bit(T::BOOL) },
		{ { O::OP_LESS, O::OP_GREATER }, NUMBERS, NUMBERS },
		{ { O::OP_LESS, O::OP_GREATER }, bit(T::STRING), TEXT },
		{ { O::OP_LESS, O::OP_GREATER }, bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::_RID) | bit(T::OBJECT) | bit(T::ARRAY) | POOLS, 0, true },
		{ { O::OP_LESS_EQUAL, O::OP_GREATER_EQUAL }, NUMBERS, NUMBERS },
		{ { O::OP_LESS_EQUAL, O::OP_GREATER_EQUAL }, bit(T::STRING), TEXT },
		{ { O::OP_LESS_EQUAL, O::OP_GREATER_EQUAL }, bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::_RID) | bit(T::OBJECT), 0, true },
		{ { O::OP_ADD }, NUMBERS, NUMBERS },
		{ { O::OP_ADD }, bit(T::STRING), TEXT },
		{ { O::OP_ADD }, bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::QUAT) | bit(T::COLOR) | bit(T::ARRAY) | POOLS, 0, true },
		{ { O::OP_SUBTRACT }, NUMBERS, NUMBERS },
		{ { O::OP_SUBTRACT }, bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::QUAT) | bit(T::COLOR), 0, true },
		{ { O::OP_MULTIPLY }, NUMBERS, NUMBERS | bit(T::VECTOR2) | bit(T::VECTOR3) },
		{ { O::OP_MULTIPLY }, bit(T::VECTOR2), NUMBERS | bit(T::VECTOR2) },
		{ { O::OP_MULTIPLY }, bit(T::VECTOR3), NUMBERS | bit(T::VECTOR3) },
		{ { O::OP_MULTIPLY }, bit(T::TRANSFORM2D), bit(T::VECTOR2) | bit(T::TRANSFORM2D) },
		{ { O::OP_MULTIPLY }, bit(T::QUAT), bit(T::REAL) | bit(T::VECTOR3) | bit(T::QUAT) },
		{ { O::OP_MULTIPLY }, bit(T::BASIS), bit(T::VECTOR3) | bit(T::BASIS) },
		{ { O::OP_MULTIPLY }, bit(T::TRANSFORM), bit(T::VECTOR3) | bit(T::TRANSFORM) },
		{ { O::OP_MULTIPLY }, bit(T::COLOR), NUMBERS | bit(T::COLOR) },
		{ { O::OP_DIVIDE }, NUMBERS, NUMBERS },
		{ { O::OP_DIVIDE }, bit(T::VECTOR2), NUMBERS | bit(T::VECTOR2) },
		{ { O::OP_DIVIDE }, bit(T::VECTOR3), NUMBERS | bit(T::VECTOR3) },
		{ { O::OP_DIVIDE }, bit(T::QUAT), bit(T::REAL) },
		{ { O::OP_DIVIDE }, bit(T::COLOR), NUMBERS | bit(T::COLOR) },
		{ { O::OP_NEGATE }, NUMBERS | bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::PLANE) | bit(T::QUAT) | bit(T::COLOR), ALL_TYPES },
		{ { O::OP_POSITIVE }, NUMBERS | bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::PLANE) | bit(T::QUAT), ALL_TYPES },
		{ { O::OP_MODULE }, bit(T::INT), bit(T::INT) },
		{ { O::OP_MODULE }, bit(T::STRING), ALL_TYPES },
		{ { O::OP_STRING_CONCAT }, ALL_TYPES, ALL_TYPES },
		{ { O::OP_SHIFT_LEFT, O::OP_SHIFT_RIGHT }, bit(T::INT), bit(T::INT) }, // The sample int is a valid count.
		{ { O::OP_BIT_AND, O::OP_BIT_OR, O::OP_BIT_XOR }, bit(T::INT), bit(T::INT) },
		{ { O::OP_BIT_NEGATE }, bit(T::INT), ALL_TYPES },
		{ { O::OP_AND, O::OP_OR, O::OP_XOR, O::OP_NOT }, ALL_TYPES, ALL_TYPES },
		{ { O::OP_IN }, NUMBERS, SEARCHABLE | bit(T::POOL_BYTE_ARRAY) | bit(T::POOL_INT_ARRAY) | bit(T::POOL_REAL_ARRAY) },
		{ { O::OP_IN }, bit(T::STRING), bit(T::STRING) | SEARCHABLE | bit(T::POOL_STRING_ARRAY) },
		{ { O::OP_IN }, bit(T::VECTOR2), SEARCHABLE | bit(T::POOL_VECTOR2_ARRAY) },
		{ { O::OP_IN }, bit(T::VECTOR3), SEARCHABLE | bit(T::POOL_VECTOR3_ARRAY) },
		{ { O::OP_IN }, bit(T::COLOR), SEARCHABLE | bit(T::POOL_COLOR_ARRAY) },
		{ { O::OP_IN }, ALL_TYPES & ~(NUMBERS | bit(T::STRING) | bit(T::VECTOR2) | bit(T::VECTOR3) | bit(T::COLOR)), SEARCHABLE },
	};
	return rows;
}

// Looks for one row that names the operator, the left type and the right type. For OP_LESS, STRING
// with NODE_PATH is found through the TEXT mask; NODE_PATH with STRING is not, since no OP_LESS
// row has NODE_PATH on its left.
bool listed_valid(Variant::Operator p_op, Variant::Type p_left, Variant::Type p_right) {
	for (const Row &row : valid_rows()) {
		bool has_op = false;
		for (Variant::Operator op : row.ops) {
			has_op = has_op || op == p_op;
		}
		// A mismatch here rules out this row and not the pair, because the types of one operator
		// are spread over several rows.
		if (!has_op || !(row.left & bit(p_left))) {
			continue;
		}
		// With right = 0 and same_type set, VECTOR2 matches VECTOR2 through the second test and
		// VECTOR3 matches nothing from VECTOR2. A row can also use both tests, such as the
		// equality row that accepts Nil or the same type.
		if ((row.right & bit(p_right)) || (row.same_type && p_left == p_right)) {
			return true;
		}
	}
	// Reached when no row names the pair, which is what makes the list complete: leaving a pair
	// out states that it is invalid.
	return false;
}

// One value of each type, in tag order. Each is chosen so that a listed pair
// stays valid: a non-zero int that is a valid shift count, a
// format string taking exactly one value, a one-element array for it.
std::vector<Variant> sample_values() {
	// The sweep uses the type tag as the index into this list, so a new type needs its sample at
	// the position of its tag. The string "%s" accepts whatever stands to its right, which keeps
	// OP_MODULE valid for a string with each of the samples.
	return {
		Variant(),
		true,
		3,
		2.5,
		"%s",
		Vector2(1, 2),
		Rect2(1, 2, 3, 4),
		Vector3(1, 2, 3),
		Transform2D(),
		Plane(0, 1, 0, 2),
		Quat(),
		AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)),
		Basis(),
		Transform(),
		Color(1, 0, 0),
		NodePath("a/b"),
		rid(7),
		null_object(),
		make_dict({ { 1, 2 } }),
		make_array({ 1 }),
		make_pool<uint8_t>({ 1 }),
		make_pool<int>({ 1 }),
		make_pool<real_t>({ 1 }),
		make_pool<String>({ "a" }),
		make_pool<Vector2>({ Vector2(1, 2) }),
		make_pool<Vector3>({ Vector3(1, 2, 3) }),
		make_pool<Color>({ Color(1, 0, 0) }),
	};
}

} // namespace

// Evaluates each operator over each ordered pair of samples and compares the reported validity
// with listed_valid(). The results of valid pairs are not compared here; the operator table does
// that.
TEST(VariantOpTest, EveryPairOutsideTheTableIsInvalid) {
	container_test::LeakCheck leaks;
	const std::vector<Variant> samples = sample_values();
	// Must stop the test on failure, since the loops below index samples by tag and would read
	// past the end of a shorter list.
	ASSERT_EQ((int)samples.size(), (int)Variant::VARIANT_MAX);
	const Variant sentinel = "untouched";
	for (int op = 0; op < (int)Variant::OP_MAX; op++) {
		for (int ta = 0; ta < (int)Variant::VARIANT_MAX; ta++) {
			// Confirms that the sample at this index really has this tag. Without it a swapped
			// pair of samples would be judged by the rows of the wrong type.
			ASSERT_EQ(samples[ta].get_type(), (Variant::Type)ta);
			for (int tb = 0; tb < (int)Variant::VARIANT_MAX; tb++) {
				const Variant::Operator o = (Variant::Operator)op;
				bool expected = listed_valid(o, (Variant::Type)ta, (Variant::Type)tb);
				// The sample object is null, and a null object cannot be searched.
				if (o == Variant::OP_IN && tb == Variant::OBJECT) {
					expected = false;
				}
				Variant ret = sentinel;
				// Starts as the opposite of what is expected, so evaluate has to write the flag in
				// both directions; a flag left as it was fails the next check.
				bool valid = !expected;
				Variant::evaluate(o, samples[ta], samples[tb], ret, valid);
				EXPECT_EQ(valid, expected) << std_str(Variant::get_operator_name(o)) << " " << describe(samples[ta]) << " " << describe(samples[tb]);
				// A refused pair leaves the result alone, except that `in` writes false. A failed
				// format would write its message instead, but the "%s" sample does not fail, so
				// that case does not arise in this loop.
				if (!valid) {
					EXPECT_TRUE(same(ret, o == Variant::OP_IN ? Variant(false) : sentinel)) << std_str(Variant::get_operator_name(o)) << " " << describe(samples[ta]) << " " << describe(samples[tb]);
				}
			}
		}
	}
}

// The interpreter writes results over an operand (a = a + b); the operand
// must be read before the result replaces it.
TEST(VariantOpTest, ResultMayBeAnOperand) {
	container_test::LeakCheck leaks;
	// Hides the wider Case above. It has no validity field because each of these rows is a valid
	// pair.
	struct Case {
		Variant::Operator op;
		Variant a;
		Variant b;
		Variant expected;
	};
	const std::vector<Case> cases = {
		{ Variant::OP_ADD, 2, 3, 5 },
		{ Variant::OP_ADD, Vector2(1, 2), Vector2(3, 4), Vector2(4, 6) },
		{ Variant::OP_MULTIPLY, Transform2D(1, 0, 0, 1, 5, 6), Vector2(1, 2), Vector2(6, 8) },
		{ Variant::OP_ADD, "ab", "cd", "abcd" },
		{ Variant::OP_ADD, make_array({ 1 }), make_array({ 2 }), make_array({ 1, 2 }) },
		{ Variant::OP_ADD, make_pool<int>({ 1 }), make_pool<int>({ 2 }), make_pool<int>({ 1, 2 }) },
		{ Variant::OP_NEGATE, Vector3(1, 2, 3), Variant(), Vector3(-1, -2, -3) },
		{ Variant::OP_POSITIVE, Plane(1, 2, 3, 4), Variant(), Plane(1, 2, 3, 4) },
		{ Variant::OP_MODULE, "%s!", "hi", "hi!" },
		{ Variant::OP_STRING_CONCAT, 1, Vector2(1, 2), "1(1, 2)" },
		{ Variant::OP_IN, 1, make_array({ 1 }), true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std_str(Variant::get_operator_name(c.op)) + " " + describe(c.a));
		// A working copy, because evaluate overwrites it and the second half of the loop still
		// needs the row's original operands.
		Variant left = c.a;
		bool valid = false;
		// The left operand is also the result. In the Transform2D row the variable changes type
		// during the call: the matrix must be fully used before (6, 8) takes its place.
		Variant::evaluate(c.op, left, c.b, left, valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(same(left, c.expected)) << describe(left);

		// The same again with the result over the right operand. For `in` this replaces the array
		// being searched with true, and for the unary rows it overwrites an operand that is
		// ignored.
		Variant right = c.b;
		Variant::evaluate(c.op, c.a, right, right, valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(same(right, c.expected)) << describe(right);
	}
}

TEST(VariantOpTest, ConcatenationMakesANewContainer) {
	container_test::LeakCheck leaks;
	Array a;
	a.push_back(1);
	a.push_back(2);
	Array b;
	b.push_back(3);
	Variant sum = Variant::evaluate(Variant::OP_ADD, a, b);
	ASSERT_EQ(sum.get_type(), Variant::ARRAY);
	// Takes the Array out of the Variant so that it can be changed below. Arrays are shared
	// handles, so if the sum had reused the storage of a or b, the later push_back would show up
	// in that operand's size.
	Array result = sum;
	EXPECT_EQ(result.size(), 3);
	EXPECT_EQ(a.size(), 2);
	EXPECT_EQ(b.size(), 1);
	result.push_back(4);
	EXPECT_EQ(a.size(), 2); // Not shared with either operand.
	EXPECT_EQ(b.size(), 1);

	PoolVector<int> p;
	p.push_back(1);
	// Both operands are the same pool array, so the elements must be read from p without growing
	// it: the sum is [1, 1] and p keeps its single element.
	Variant pool_sum = Variant::evaluate(Variant::OP_ADD, p, p);
	EXPECT_TRUE(same(pool_sum, make_pool<int>({ 1, 1 })));
	EXPECT_EQ(p.size(), 1);
}

// A failed format is the exception to the rule that a refused pair leaves the result untouched:
// valid is false and ret holds the reason as a string.
TEST(VariantOpTest, FormattingFailureHandsBackTheMessage) {
	Variant ret;
	bool valid = true;
	// One value for two placeholders. The first %d takes the 3 and the second finds nothing left.
	Variant::evaluate(Variant::OP_MODULE, "%d and %d", 3, ret, valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(same(ret, "not enough arguments for format string")) << describe(ret);

	// ret still holds the message of the first failure, so this call must replace it with its own.
	// Here the count is right and the type is wrong.
	Variant::evaluate(Variant::OP_MODULE, "%d", "x", ret, valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(same(ret, "a number is required")) << describe(ret);
}

// The form with three arguments returns the result and has no flag to report, so a refused pair
// shows up as Nil. The cases are a good pair, a pair refused for its value (1 / 0) and one refused
// for its types.
TEST(VariantOpTest, ConvenienceFormGivesNilWhenInvalid) {
	EXPECT_TRUE(same(Variant::evaluate(Variant::OP_ADD, 1, 2), 3));
	EXPECT_EQ(Variant::evaluate(Variant::OP_DIVIDE, 1, 0).get_type(), Variant::NIL);
	EXPECT_EQ(Variant::evaluate(Variant::OP_SUBTRACT, "a", "b").get_type(), Variant::NIL);
}

TEST(VariantOpTest, OperatorNames) {
	// Listed in the order of the operator enum, since the index is cast to an operator below.
	// Operators that share a symbol carry a suffix: "-" is subtraction and "- (negation)" the
	// unary form.
	const char *names[] = { "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "+ (positive)", "%",
		"+ (concatenation)", "<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in" };
	// Stops the test if an operator was added without a name, before the loop could read past the
	// end of the array.
	ASSERT_EQ(sizeof(names) / sizeof(names[0]), (size_t)Variant::OP_MAX);
	for (int i = 0; i < (int)Variant::OP_MAX; i++) {
		EXPECT_EQ(std_str(Variant::get_operator_name((Variant::Operator)i)), names[i]);
	}

	// Created after the loop, so the one error counted below comes from the call with OP_MAX.
	ErrorCapture errors;
	EXPECT_TRUE(Variant::get_operator_name(Variant::OP_MAX).is_empty());
	// An ASSERT because the next line reads errors[0], which needs the entry to exist.
	ASSERT_EQ(errors.errors.size(), 1u);
	// The message contains the current operator count, so adding an operator changes this text as
	// well as the list of names.
	EXPECT_EQ(errors.errors[0], "Index p_op = 25 is out of bounds (OP_MAX = 25).");
}
