// The math value types: identities that catch real faults (inverses,
// interpolation end points, Euler round trips, decompositions), the edge
// cases of the box tests, colour conversions and the text forms.
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/math_funcs.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/random_pcg.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Tests the math value types against values worked out by hand and against identities, such as a
// transform times its inverse or a conversion there and back. Many tests run a table of cases,
// with SCOPED_TRACE naming the one that failed. text() goes through a type's String conversion and
// serves the traces, the failure messages and the text form test. Rounded results go through
// EXPECT_APPROX or the looser near_basis and near_vec, while exact ones use EXPECT_EQ. A
// QuietErrors object covers calls that are meant to fail with a report.
template <class T>
std::string text(const T &p_value) {
	return String(p_value).utf8().get_data();
}

// Raises the report counter so deliberate failures stay out of the log.
struct QuietErrors {
	// A counter rather than a flag lets scopes overlap: reports come back when the last one ends.
	// The object needs a name, because an unnamed temporary would be gone at the end of its own
	// statement.
	QuietErrors() { _err_error_exists_suppress++; }
	~QuietErrors() { _err_error_exists_suppress--; }
};

// The arguments are evaluated a second time for the message when the check fails, so they should
// have no side effects. The type needs both is_equal_approx and a String conversion.
#define EXPECT_APPROX(m_a, m_b) EXPECT_TRUE((m_a).is_equal_approx(m_b)) << text(m_a) << " vs " << text(m_b)

// Loose comparison for results that went through several trig functions.
bool near_basis(const Basis &p_a, const Basis &p_b, real_t p_tol = 1e-4f) {
	// The tolerance holds for each of the nine elements by itself, not for their sum.
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (Math::abs(p_a[i][j] - p_b[i][j]) > p_tol) {
				return false;
			}
		}
	}
	return true;
}

// Measures the distance between the points, so errors on several axes add up: 0.00008 off on two
// axes is about 0.000113 and fails the default tolerance.
bool near_vec(const Vector3 &p_a, const Vector3 &p_b, real_t p_tol = 1e-4f) {
	return (p_a - p_b).length() <= p_tol;
}

} // namespace

TEST(MathFuncsTest, ScalarFunctions) {
	struct Case {
		const char *what;
		double got;
		double expected;
	};
	// fposmod takes the sign of the divisor, so 1.5 by -1 gives -0.5. The upper bound of wrapi is
	// exclusive: 7 in the range 2 to 5 becomes 7 - 3 = 4, and an empty range gives its lower
	// bound. stepify picks the nearest multiple and leaves the value alone for step 0. nearest_po2
	// rounds up and gives 0 once the answer no longer fits 32 bits. dectime moves towards zero and
	// stops there. A negative ease exponent curves both halves: 0.25 at -2 is 0.5 * 0.5^2 = 0.125.
	const Case cases[] = {
		{"posmod(-1, 3)", (double)Math::posmod(-1, 3), 2},
		{"posmod(4, 3)", (double)Math::posmod(4, 3), 1},
		{"fposmod(-1.5, 1)", Math::fposmod(-1.5, 1.0), 0.5},
		{"fposmod(1.5, -1)", Math::fposmod(1.5, -1.0), -0.5},
		{"wrapi(-1, 0, 3)", (double)Math::wrapi(-1, 0, 3), 2},
		{"wrapi(5, 2, 2)", (double)Math::wrapi(5, 2, 2), 2},
		{"wrapi(7, 2, 5)", (double)Math::wrapi(7, 2, 5), 4},
		{"wrapf(370, 0, 360)", Math::wrapf(370.0, 0.0, 360.0), 10},
		{"wrapf(-10, 0, 360)", Math::wrapf(-10.0, 0.0, 360.0), 350},
		{"wrapf(5, 1, 1)", Math::wrapf(5.0, 1.0, 1.0), 1},
		{"round(-2.5)", Math::round(-2.5), -3},
		{"round(2.5)", Math::round(2.5), 3},
		{"round(0.49999997f)", Math::round(0.49999997f), 0},
		{"stepify(7.3, 0)", Math::stepify(7.3, 0.0), 7.3},
		{"stepify(7.3, 2)", Math::stepify(7.3, 2.0), 8},
		{"stepify(-7.3, 0.5)", Math::stepify(-7.3, 0.5), -7.5},
		{"step_decimals(0.01)", (double)Math::step_decimals(0.01), 2},
		{"step_decimals(0.25)", (double)Math::step_decimals(0.25), 1},
		{"step_decimals(3.0)", (double)Math::step_decimals(3.0), 0},
		{"step_decimals(1e12)", (double)Math::step_decimals(1e12), 0},
		{"nearest_po2(0)", (double)Math::nearest_po2(0), 0},
		{"nearest_po2(5)", (double)Math::nearest_po2(5), 8},
		{"nearest_po2(8)", (double)Math::nearest_po2(8), 8},
		{"nearest_po2(2^31 + 1)", (double)Math::nearest_po2(0x80000001u), 0},
		{"smoothstep(0, 0, 7)", Math::smoothstep(0.0, 0.0, 7.0), 0},
		{"smoothstep(0, 2, 1)", Math::smoothstep(0.0, 2.0, 1.0), 0.5},
		{"smoothstep(0, 2, 3)", Math::smoothstep(0.0, 2.0, 3.0), 1},
		{"smoothstep(0, 2, -1)", Math::smoothstep(0.0, 2.0, -1.0), 0},
		{"move_toward(0, 10, 20)", Math::move_toward(0.0, 10.0, 20.0), 10},
		{"move_toward(0, -10, 3)", Math::move_toward(0.0, -10.0, 3.0), -3},
		{"dectime(-5, 1, 2)", Math::dectime(-5.0, 1.0, 2.0), -3},
		{"dectime(1, 1, 2)", Math::dectime(1.0, 1.0, 2.0), 0},
		{"ease(0.5, 1)", Math::ease(0.5, 1.0), 0.5},
		{"ease(0.5, 2)", Math::ease(0.5, 2.0), 0.25},
		{"ease(0.5, 0.5)", Math::ease(0.5, 0.5), 0.75},
		{"ease(0.25, -2)", Math::ease(0.25, -2.0), 0.125},
		{"ease(0.75, -2)", Math::ease(0.75, -2.0), 0.875},
		{"ease(2, 2)", Math::ease(2.0, 2.0), 1},
		{"ease(0.3, 0)", Math::ease(0.3, 0.0), 0},
		{"linear2db(1)", Math::linear2db(1.0), 0},
		{"db2linear(linear2db(0.5))", Math::db2linear(Math::linear2db(0.5)), 0.5},
		{"range_lerp(5, 0, 10, 100, 200)", Math::range_lerp(5.0, 0.0, 10.0, 100.0, 200.0), 150},
		{"inverse_lerp(10, 20, 15)", Math::inverse_lerp(10.0, 20.0, 15.0), 0.5},
		{"lerp_angle(0.1, TAU - 0.1, 0.5)", Math::lerp_angle(0.1, Math_TAU - 0.1, 0.5), 0},
		{"deg2rad(180)", Math::deg2rad(180.0), Math_PI},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// With so small a tolerance even the rounding cases are strict. round(0.49999997f) catches
		// rounding done by adding 0.5 and taking the floor: in float that sum is already 1, while
		// the right answer is 0.
		EXPECT_NEAR(c.got, c.expected, 1e-9);
	}
}

TEST(MathFuncsTest, IntegerEdgesDoNotTrap) {
	QuietErrors quiet;
	EXPECT_EQ(Math::posmod(5, 0), 0);
	// The quotient of INT_MIN and -1 does not fit an int, so the plain % operator is undefined
	// here and traps on some processors, just as a zero divisor does.
	EXPECT_EQ(Math::posmod(INT_MIN, -1), 0);
	// Ranges as wide as the whole 64-bit span must not overflow.
	EXPECT_EQ(Math::wrapi(INT64_MAX, INT64_MIN, INT64_MAX), INT64_MIN);
	// The range is 2^63 - 1 wide and the value is -2^63, which is one whole range and 1 more below
	// zero. It therefore wraps to the last value of the range, INT64_MAX - 1.
	EXPECT_EQ(Math::wrapi(INT64_MIN, 0, INT64_MAX), INT64_MAX - 1);
	EXPECT_EQ(Math::wrapi(-3, 5, 2), 3); // A reversed range wraps into (max, min].
	// Converting NaN or a float too large for int is undefined in C++, so these need fixed
	// answers: 0 for NaN and the largest int for 1e20. Ordinary values lose their fraction towards
	// zero, so -2.7 gives -2 and not -3.
	EXPECT_EQ(Math::fast_ftoi(Math_NAN), 0);
	EXPECT_EQ(Math::fast_ftoi(1e20f), INT_MAX);
	EXPECT_EQ(Math::fast_ftoi(-2.7f), -2);
}

TEST(MathFuncsTest, ApproximateEquality) {
	EXPECT_TRUE(Math::is_equal_approx(1.0f, 1.000001f));
	EXPECT_FALSE(Math::is_equal_approx(0.0f, 0.00002f));
	// The tolerance scales with the magnitude.
	EXPECT_TRUE(Math::is_equal_approx(100000.0f, 100000.5f));
	EXPECT_FALSE(Math::is_equal_approx(1.0f, 1.0001f));
	// The difference of two infinities is NaN, which fails every comparison with a tolerance, so
	// equal infinities need an exact comparison first. NaN stays unequal even to itself.
	EXPECT_TRUE(Math::is_equal_approx((float)Math_INF, (float)Math_INF));
	EXPECT_FALSE(Math::is_equal_approx((float)Math_NAN, (float)Math_NAN));
	// The limit itself is excluded: 0.000009 counts as zero and 0.00001 does not.
	EXPECT_TRUE(Math::is_zero_approx(-0.000009f));
	EXPECT_FALSE(Math::is_zero_approx(0.00001f));
}

TEST(MathFuncsTest, RandFromSeedMatchesTheFirstOutputOfAFreshGenerator) {
	const uint64_t seeds[] = {0, 1, 12345, 0xdeadbeefcafef00dULL};
	for (uint64_t s : seeds) {
		// rand_from_seed advances the state it is pointed at, so it works on a copy and s stays
		// available for the fresh generator and for the repeat below.
		uint64_t chain = s;
		uint32_t r = Math::rand_from_seed(&chain);
		RandomPCG fresh(s, RandomPCG::DEFAULT_INC);
		EXPECT_EQ(r, fresh.rand());
		// The state moves by one multiplication and one addition in unsigned 64-bit arithmetic,
		// where wrapping modulo 2^64 is intended. For seed 0 the new state is simply the added
		// constant.
		EXPECT_EQ(chain, s * 6364136223846793005ULL + 0x8c63d050560a5992ULL);
		uint64_t again = s;
		EXPECT_EQ(Math::rand_from_seed(&again), r);
	}
}

TEST(Vector2Test, OrderComparesXApproximately) {
	struct Case {
		Vector2 a, b;
		bool less, less_equal, greater;
	};
	// Two x values within the tolerance count as equal, and y then decides by exact comparison. So
	// (1, 2) is greater than (1.000001, 0), although its x is smaller. It is less than (1,
	// 2.000001), although those y values are approximately equal as well.
	const Case cases[] = {
		{Vector2(1, 2), Vector2(1.000001f, 0), false, false, true},
		{Vector2(1, 2), Vector2(2, 0), true, true, false},
		{Vector2(1, 2), Vector2(1.000001f, 2), false, true, false},
		{Vector2(1, 2), Vector2(1, 2.000001f), true, true, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.a) + " vs " + text(c.b));
		EXPECT_EQ(c.a < c.b, c.less);
		EXPECT_EQ(c.a <= c.b, c.less_equal);
		EXPECT_EQ(c.a > c.b, c.greater);
	}
	// In three dimensions x and y are compared approximately and only z exactly. With equal z
	// neither vector is less, and a z larger by 0.001 settles the order.
	EXPECT_FALSE(Vector3(1, 5, 0) < Vector3(1.000001f, 5.000001f, 0));
	EXPECT_TRUE(Vector3(1, 5, 0) < Vector3(1.000001f, 5.000001f, 0.001f));
}

TEST(Vector2Test, Methods) {
	Vector2 v(3, 4);
	EXPECT_FLOAT_EQ(v.length(), 5);
	EXPECT_APPROX(v.normalized(), Vector2(0.6f, 0.8f));
	// A zero vector has no direction. It has to stay zero rather than turn into NaN through a
	// division by its length.
	EXPECT_APPROX(Vector2().normalized(), Vector2());
	EXPECT_TRUE(v.normalized().is_normalized());
	// clamped limits the length and keeps the direction: length 5 cut to 2.5 halves both parts. A
	// limit above the length changes nothing.
	EXPECT_APPROX(v.clamped(2.5f), Vector2(1.5f, 2));
	EXPECT_APPROX(v.clamped(10), v);
	EXPECT_APPROX(v.rotated((real_t)Math_PI / 2), Vector2(-4, 3));
	EXPECT_NEAR(Vector2(1, 0).angle_to(Vector2(0, 1)), Math_PI / 2, 1e-6);
	EXPECT_NEAR(Vector2(1, 0).angle_to(Vector2(0, -1)), -Math_PI / 2, 1e-6);
	// The angle is that of the line from the argument to this vector, here (1, 1). The other
	// direction would give -3/4 pi.
	EXPECT_NEAR(Vector2(2, 2).angle_to_point(Vector2(1, 1)), Math_PI / 4, 1e-6);
	EXPECT_APPROX(Vector2(1, 1).direction_to(Vector2(4, 5)), Vector2(0.6f, 0.8f));
	EXPECT_APPROX(Vector2(2, 3).project(Vector2(10, 0)), Vector2(2, 0));
	EXPECT_APPROX(Vector2(1, 2).tangent(), Vector2(2, -1));
	EXPECT_FLOAT_EQ(Vector2(1, 2).cross(Vector2(3, 4)), -2);
	EXPECT_FLOAT_EQ(Vector2(4, 2).aspect(), 2);
	EXPECT_APPROX(Vector2(-1.5f, 2.5f).posmod(2), Vector2(0.5f, 0.5f));
	// Each axis has its own step: 7.3 goes to 8 in steps of 2, and -1.2 goes to -1 in steps of
	// 0.5.
	EXPECT_APPROX(Vector2(7.3f, -1.2f).snapped(Vector2(2, 0.5f)), Vector2(8, -1));
	EXPECT_APPROX(Vector2(-2, 0).sign(), Vector2(-1, 0));
	EXPECT_APPROX(Vector2(0, 0).move_toward(Vector2(10, 0), 3), Vector2(3, 0));
	// The step of 3 is longer than the way left, so the move stops at the target instead of
	// passing it.
	EXPECT_APPROX(Vector2(0, 0).move_toward(Vector2(1, 0), 3), Vector2(1, 0));

	// A ball moving down-right hits the floor (normal up, y-down frame).
	Vector2 motion(1, 1), floor_normal(0, -1);
	// The part of the motion along the normal has size -1. slide removes it, bounce turns it
	// round, and reflect gives the negative of bounce, which mirrors the motion about the normal
	// instead of the surface.
	EXPECT_APPROX(motion.slide(floor_normal), Vector2(1, 0));
	EXPECT_APPROX(motion.bounce(floor_normal), Vector2(1, -1));
	EXPECT_APPROX(motion.reflect(floor_normal), Vector2(-1, 1));
}

TEST(Vector2Test, Interpolation) {
	Vector2 a(1, 0), b(0, 1), pre(2, -1), post(-1, 2);
	for (real_t t : {0.0f, 0.25f, 1.0f}) {
		SCOPED_TRACE(t);
		EXPECT_APPROX(a.linear_interpolate(b, t), Vector2(1 - t, t));
	}
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 0), a);
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 1), b);
	// Evenly spaced collinear points make Catmull-Rom linear.
	EXPECT_APPROX(Vector2(1, 0).cubic_interpolate(Vector2(2, 0), Vector2(0, 0), Vector2(3, 0), 0.5f), Vector2(1.5f, 0));
	EXPECT_APPROX(a.slerp(b, 0), a);
	EXPECT_APPROX(a.slerp(b, 1), b);
	// Slerp follows the arc, so half way the length is still 1. A straight line would give (0.5,
	// 0.5), which is only about 0.707 long.
	EXPECT_APPROX(a.slerp(b, 0.5f), Vector2((real_t)Math_SQRT12, (real_t)Math_SQRT12));
	// The start length is kept.
	EXPECT_FLOAT_EQ(Vector2(2, 0).slerp(b, 0.5f).length(), 2);
}

TEST(Vector3Test, Methods) {
	EXPECT_APPROX(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_EQ(Vector3(3, 1, 2).min_axis(), 1);
	EXPECT_EQ(Vector3(3, 1, 2).max_axis(), 0);
	EXPECT_EQ(Vector3(1, 2, 3).max_axis(), 2);
	EXPECT_APPROX(Vector3(1, 0, 0).rotated(Vector3(0, 1, 0), (real_t)Math_PI / 2), Vector3(0, 0, -1));
	// The axis has length 5 here and the result matches the unit axis above, so rotated must not
	// let the axis length change the vector.
	EXPECT_APPROX(Vector3(1, 0, 0).rotated(Vector3(0, 5, 0), (real_t)Math_PI / 2), Vector3(0, 0, -1));
	EXPECT_NEAR(Vector3(1, 0, 0).angle_to(Vector3(-1, 1, 0)), 3 * Math_PI / 4, 1e-6);
	EXPECT_APPROX(Vector3(2, 4, 8).inverse(), Vector3(0.5f, 0.25f, 0.125f));
	// Transforming (1, 0, 0) picks the first column of the outer product, which is (1, 2, 3) times
	// 4. Swapped operands would give (4, 5, 6) instead.
	EXPECT_APPROX(Vector3(1, 2, 3).outer(Vector3(4, 5, 6)).xform(Vector3(1, 0, 0)), Vector3(4, 8, 12));
	EXPECT_APPROX(Vector3(1, 2, 3).to_diagonal_matrix().get_main_diagonal(), Vector3(1, 2, 3));
	EXPECT_APPROX(Vector3(1, -1, 0).bounce(Vector3(0, 1, 0)), Vector3(1, 1, 0));
	EXPECT_APPROX(Vector3(1, -1, 0).slide(Vector3(0, 1, 0)), Vector3(1, 0, 0));
	EXPECT_APPROX(Vector3(1, -1, 0).reflect(Vector3(0, 1, 0)), Vector3(-1, -1, 0));
	EXPECT_APPROX(Vector3(0, 0, 0).move_toward(Vector3(0, 0, 10), 4), Vector3(0, 0, 4));
	// Rounding goes to the nearest whole number, with halves away from zero: 2.5 becomes 3.
	EXPECT_APPROX(Vector3(1.4f, -1.6f, 2.5f).round(), Vector3(1, -2, 3));
}

TEST(Vector3Test, Slerp) {
	Vector3 a(1, 0, 0), b(0, 1, 0);
	EXPECT_APPROX(a.slerp(b, 0), a);
	EXPECT_APPROX(a.slerp(b, 1), b);
	EXPECT_APPROX(a.slerp(b, 0.5f), Vector3((real_t)Math_SQRT12, (real_t)Math_SQRT12, 0));
	// Parallel vectors have a zero cross product and so give no rotation axis. The start vector is
	// expected unchanged, not one of length 2 half way to the tripled vector.
	EXPECT_APPROX(a.slerp(a * 3, 0.5f), a);
	// Opposite vectors have no unique arc; the path still has to be a
	// rotation (unit length, perpendicular half way), never a collapse.
	Vector3 mid = a.slerp(-a, 0.5f);
	EXPECT_FLOAT_EQ(mid.length(), 1);
	EXPECT_NEAR(mid.dot(a), 0, 1e-6);
	// At weight 1 the half turn has to end on the opposite vector, whichever perpendicular axis
	// was chosen for it.
	EXPECT_TRUE(near_vec(a.slerp(-a, 1), -a));
}

TEST(Rect2Test, PointAndOverlapEdges) {
	Rect2 r(0, 0, 10, 10);
	struct PointCase {
		Vector2 p;
		bool inside;
	};
	// The left and top edges belong to the rectangle, the right and bottom ones do not. A point on
	// the edge shared by two neighbours is therefore inside just one of them.
	const PointCase points[] = {
		{Vector2(0, 0), true}, {Vector2(9.99f, 9.99f), true}, {Vector2(10, 5), false}, {Vector2(5, 10), false}, {Vector2(-0.01f, 5), false}};
	for (const PointCase &c : points) {
		SCOPED_TRACE(text(c.p));
		EXPECT_EQ(r.has_point(c.p), c.inside);
	}

	struct RectCase {
		Rect2 other;
		bool intersects, intersects_with_borders, encloses;
	};
	// Contact along an edge counts as overlap only when borders are asked for, whereas encloses
	// accepts a rectangle with the very same edges.
	const RectCase rects[] = {
		{Rect2(5, 5, 10, 10), true, true, false},
		{Rect2(10, 0, 5, 5), false, true, false}, // Touching edge.
		{Rect2(11, 0, 5, 5), false, false, false},
		{Rect2(0, 0, 10, 10), true, true, true}, // Itself.
		{Rect2(2, 2, 3, 3), true, true, true},
		{Rect2(-1, 2, 3, 3), true, true, false},
	};
	for (const RectCase &c : rects) {
		SCOPED_TRACE(text(c.other));
		EXPECT_EQ(r.intersects(c.other), c.intersects);
		EXPECT_EQ(r.intersects(c.other, true), c.intersects_with_borders);
		EXPECT_EQ(r.encloses(c.other), c.encloses);
	}

	// The overlap runs from 5 to 10 in x and from 0 to 5 in y. Without any overlap the result is
	// the default rectangle, as in the next check.
	EXPECT_EQ(r.clip(Rect2(5, -5, 10, 10)), Rect2(5, 0, 5, 5));
	EXPECT_EQ(r.clip(Rect2(20, 20, 1, 1)), Rect2());
	EXPECT_EQ(r.merge(Rect2(20, -5, 1, 1)), Rect2(0, -5, 21, 15));
	EXPECT_EQ(r.expand(Vector2(-2, 15)), Rect2(-2, 0, 12, 15));
	// A negative size means the rectangle extends left and up from its position. abs moves the
	// position to 10 - 4 = 6 and 10 - 6 = 4, and covers the same area.
	EXPECT_EQ(Rect2(10, 10, -4, -6).abs(), Rect2(6, 4, 4, 6));
	EXPECT_EQ(r.grow(1), Rect2(-1, -1, 12, 12));
	EXPECT_EQ(r.grow_margin(MARGIN_TOP, 2), Rect2(0, -2, 10, 12));
	// The margins come in the order left, top, right, bottom. The width grows by 1 + 3 and the
	// height by 2 + 4, while the position moves only by the left and top margins.
	EXPECT_EQ(r.grow_individual(1, 2, 3, 4), Rect2(-1, -2, 14, 16));
	EXPECT_FLOAT_EQ(r.get_area(), 100);
	EXPECT_TRUE(Rect2(0, 0, 0, 5).has_no_area());
}

TEST(Rect2Test, TransformedAndSegmentTests) {
	Rect2 r(0, 0, 10, 10);
	// A square turned 45 degrees about (15, 5) pokes its left corner into r
	// (x = 15 - 5 * sqrt(2) ~ 7.9). Centred on (15, 15) its bounding box
	// still overlaps r, but the diamond itself passes the corner (10, 10).
	Transform2D rot((real_t)Math_PI / 4, Vector2(15, 5));
	Rect2 square(-5, -5, 10, 10);
	EXPECT_TRUE(r.intersects_transformed(rot, square));
	Transform2D far((real_t)Math_PI / 4, Vector2(15, 15));
	EXPECT_TRUE(r.intersects(far.xform(square)));
	// Measured as |x - 15| + |y - 15|, the corner (10, 10) lies 10 from the centre, while the
	// diamond reaches only about 7.07. Testing the axes of r alone would miss this gap; the
	// square's own axes show it.
	EXPECT_FALSE(r.intersects_transformed(far, square));

	Vector2 pos, normal;
	// The segment enters through the left edge at x = 0. The normal belongs to the edge crossed
	// and points outwards, against the direction of travel.
	ASSERT_TRUE(r.intersects_segment(Vector2(-5, 5), Vector2(5, 5), &pos, &normal));
	EXPECT_APPROX(pos, Vector2(0, 5));
	EXPECT_APPROX(normal, Vector2(-1, 0));
	EXPECT_FALSE(r.intersects_segment(Vector2(-5, 15), Vector2(5, 15)));
}

TEST(Transform2DTest, InversesAreInverses) {
	Transform2D rigid((real_t)0.7, Vector2(3, -2));
	EXPECT_APPROX(rigid * rigid.inverse(), Transform2D());
	EXPECT_APPROX(rigid.inverse() * rigid, Transform2D());

	// The axes (2, 0.5) and (-1, 3) are neither of unit length nor perpendicular, so transposing
	// the basis would not undo them. That is why this case goes through affine_inverse.
	Transform2D skewed(2, 0.5f, -1, 3, 4, 5);
	EXPECT_APPROX(skewed * skewed.affine_inverse(), Transform2D());
	EXPECT_APPROX(skewed.affine_inverse() * skewed, Transform2D());
	Vector2 p(1.5f, -7);
	EXPECT_APPROX(skewed.affine_inverse().xform(skewed.xform(p)), p);
	EXPECT_APPROX(rigid.xform_inv(rigid.xform(p)), p);

	QuietErrors quiet;
	// The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse. The call hands back its input
	// unchanged, which allows an exact comparison.
	Transform2D singular(1, 2, 2, 4, 0, 0);
	EXPECT_EQ(singular.affine_inverse(), singular);
}

TEST(Transform2DTest, DecompositionAndInterpolation) {
	struct Case {
		real_t rotation;
		Size2 scale;
	};
	// A mirrored basis can be read as a turn with either axis flipped. The minus sign belongs on
	// y, so that the rotation still comes back as 3.0 and the scale as (0.5, -2).
	const Case cases[] = {
		{0.5f, Size2(2, 3)},
		{-2.5f, Size2(1, 1)},
		{3.0f, Size2(0.5f, -2)}, // Mirrored.
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rotation);
		Transform2D t;
		t.set_rotation_and_scale(c.rotation, c.scale);
		EXPECT_NEAR(t.get_rotation(), c.rotation, 1e-5);
		EXPECT_APPROX(t.get_scale(), c.scale);
	}

	Transform2D a;
	a.set_rotation_and_scale(0.3f, Size2(2, 1));
	a.set_origin(Vector2(1, 2));
	Transform2D b;
	b.set_rotation_and_scale(-0.9f, Size2(1, 4));
	b.set_origin(Vector2(-5, 0));
	// Non-uniform scale with rotation is where scaling the wrong side of the
	// rotation shows: the ends must reproduce the inputs.
	EXPECT_APPROX(a.interpolate_with(b, 0), a);
	EXPECT_APPROX(a.interpolate_with(b, 1), b);

	// Half way from just above -pi to just below pi is the short way, at pi.
	Transform2D c((real_t)(Math_PI - 0.1), Vector2());
	Transform2D d((real_t)(-Math_PI + 0.1), Vector2());
	// Averaging the two angles directly would give 0, which points the opposite way. The result
	// may read as pi or -pi, both the same rotation, hence the absolute value.
	EXPECT_NEAR(Math::abs(c.interpolate_with(d, 0.5f).get_rotation()), Math_PI, 1e-5);
}

TEST(Transform2DTest, LocalAndGlobalOperations) {
	// A quarter turn with origin (1, 0) tells local from global operations. translated moves along
	// the turned axes, so a step of (1, 0) becomes (0, 1) and the origin (1, 1). rotated and
	// scaled act from outside and move the origin as well.
	Transform2D t((real_t)Math_PI / 2, Vector2(1, 0));
	EXPECT_APPROX(t.translated(Vector2(1, 0)).get_origin(), Vector2(1, 1));
	EXPECT_APPROX(t.rotated((real_t)Math_PI / 2).get_origin(), Vector2(0, 1));
	EXPECT_APPROX(t.scaled(Vector2(2, 3)).get_origin(), Vector2(2, 0));
	// The first axis (2, 1) keeps its direction and is divided by sqrt(5). The second loses its
	// part along the first before it is scaled to unit length.
	EXPECT_APPROX(Transform2D(2, 1, 0, 3, 0, 0).orthonormalized(), Transform2D(0.8944272f, 0.4472136f, -0.4472136f, 0.8944272f, 0, 0));
	EXPECT_APPROX(t.basis_xform(Vector2(1, 0)), Vector2(0, 1));
	EXPECT_APPROX(t.basis_xform_inv(Vector2(0, 1)), Vector2(1, 0));
	// The turn maps the 2 by 1 rectangle to x from -1 to 0 and y from 0 to 2, and the origin then
	// shifts x by 1.
	Rect2 box = t.xform(Rect2(0, 0, 2, 1));
	EXPECT_APPROX(box, Rect2(0, 0, 1, 2));
	EXPECT_APPROX(Transform2D(Transform(t)), t);
}

TEST(BasisTest, InverseAndOrthonormalization) {
	// A pure rotation, a general matrix with determinant 23, and a rotation scaled by a negative
	// factor, which makes it a mirror.
	const Basis matrices[] = {
		Basis(Vector3(1, 2, 3).normalized(), 0.8f),
		Basis(2, 1, 0, 0.5f, 3, 1, 1, 0, 4),
		Basis(Vector3(0.3f, -1.2f, 2)).scaled(Vector3(1, -2, 0.5f)),
	};
	for (const Basis &m : matrices) {
		SCOPED_TRACE(text(m));
		EXPECT_TRUE(near_basis(m * m.inverse(), Basis()));
		EXPECT_TRUE(near_basis(m.inverse() * m, Basis()));
		Basis o = m.orthonormalized();
		EXPECT_TRUE(o.is_orthogonal());
		// Orthonormalizing keeps a mirror a mirror, so the third matrix ends with determinant -1
		// and only the absolute value is compared.
		EXPECT_NEAR(Math::abs(o.determinant()), 1, 1e-5);
		// Gram-Schmidt keeps the direction of the first axis.
		EXPECT_TRUE(near_vec(o.get_axis(0), m.get_axis(0).normalized()));
	}
	Basis r(Vector3(0, 1, 0), 1.1f);
	EXPECT_TRUE(near_basis(r.inverse(), r.transposed()));
	EXPECT_TRUE(r.is_rotation());

	QuietErrors quiet;
	// The second row is twice the first, which makes the determinant 0. As in two dimensions, the
	// input is expected back unchanged.
	Basis singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
	EXPECT_EQ(singular.inverse(), singular);
}

TEST(BasisTest, EulerRoundTrips) {
	const Vector3 angles[] = {
		Vector3(0.1f, 0.2f, 0.3f),
		Vector3(-1.2f, 2.5f, -3.0f),
		Vector3(1.5f, -0.4f, 0.9f),
		Vector3(2.5f, 0, 0), // Pure X beyond what asin alone can report.
	};
	for (const Vector3 &e : angles) {
		SCOPED_TRACE(text(e));
		Basis yxz;
		yxz.set_euler_yxz(e);
		// The matrix is Y * X * Z.
		Basis manual = Basis(Vector3(0, 1, 0), e.y) * Basis(Vector3(1, 0, 0), e.x) * Basis(Vector3(0, 0, 1), e.z);
		EXPECT_TRUE(near_basis(yxz, manual));
		Basis back;
		back.set_euler_yxz(yxz.get_euler_yxz());
		// The matrices are compared, not the angles, because different angle triples can describe
		// the same rotation.
		EXPECT_TRUE(near_basis(back, yxz));
		// The angles themselves are unique only while the X angle stays within a quarter turn. The
		// case of 2.5 is skipped here and has its own check after the loop.
		if (Math::abs(e.x) < Math_PI / 2) {
			EXPECT_TRUE(near_vec(yxz.get_euler(), e));
		}

		Basis xyz;
		xyz.set_euler_xyz(e);
		Basis xyz_back;
		xyz_back.set_euler_xyz(xyz.get_euler_xyz());
		EXPECT_TRUE(near_basis(xyz_back, xyz));
	}
	// The same rotation could also be reported as X of about 0.64 with Y and Z both at pi. For a
	// turn about X alone the plain form is expected.
	EXPECT_TRUE(near_vec(Basis(Vector3(1, 0, 0), 2.5f).get_euler(), Vector3(2.5f, 0, 0)));

	// At gimbal lock the angles are not unique, but they must still
	// rebuild the same matrix.
	Basis locked;
	// With X at a quarter turn the Y and Z turns share one axis, so only a combination of 0.4 and
	// 0.3 can be recovered from the matrix.
	locked.set_euler_yxz(Vector3((real_t)Math_PI / 2, 0.4f, 0.3f));
	Basis rebuilt;
	rebuilt.set_euler_yxz(locked.get_euler_yxz());
	EXPECT_TRUE(near_basis(rebuilt, locked));
	Basis locked_xyz;
	// In XYZ order the middle angle is Y, so here it is Y that brings on the lock.
	locked_xyz.set_euler_xyz(Vector3(0.4f, -(real_t)Math_PI / 2, 0.3f));
	Basis rebuilt_xyz;
	rebuilt_xyz.set_euler_xyz(locked_xyz.get_euler_xyz());
	EXPECT_TRUE(near_basis(rebuilt_xyz, locked_xyz));
}

TEST(BasisTest, ScaleRotationDecompositionAndSlerp) {
	Quat q(Vector3(1, 1, 0).normalized(), 0.9f);
	// A matrix shows mirroring only through the sign of its determinant, not which axis was
	// flipped. The second case therefore flips all three, the form get_scale reports back.
	const Vector3 scales[] = {Vector3(1, 2, 3), Vector3(-1, -2, -0.5f)};
	for (const Vector3 &s : scales) {
		SCOPED_TRACE(text(s));
		Basis m(q, s);
		EXPECT_TRUE(near_vec(m.get_scale(), s));
		Quat r = m.get_rotation_quat();
		// A quaternion and its negative stand for the same rotation, so a dot product of 1 or -1
		// is a match.
		EXPECT_NEAR(Math::abs(r.dot(q)), 1, 1e-5);
		EXPECT_TRUE(near_basis(Basis(r, m.get_scale()), m));
	}
	// A singular matrix keeps its axis lengths in the scale.
	EXPECT_TRUE(near_vec(Basis(1, 0, 0, 0, 2, 0, 0, 0, 0).get_scale(), Vector3(1, 2, 0)));

	Basis from(Quat(), Vector3(1, 1, 1));
	Basis to(Quat(Vector3(0, 0, 1), 1.0f), Vector3(2, 3, 4));
	EXPECT_TRUE(near_basis(from.slerp(to, 0), from));
	// Starting from the end with uneven scale checks that the scale and rotation are put back
	// together in the right order at weight 0.
	EXPECT_TRUE(near_basis(to.slerp(from, 0), to));
	EXPECT_TRUE(near_basis(from.slerp(to, 1), to));
	// Scale and rotation are blended separately: the scale goes in a straight line, so 1 to 4
	// gives 2.5, and the turn of 1.0 is halved.
	Basis mid = from.slerp(to, 0.5f);
	EXPECT_TRUE(near_vec(mid.get_scale(), Vector3(1.5f, 2, 2.5f)));
	EXPECT_NEAR(mid.get_rotation_quat().dot(Quat(Vector3(0, 0, 1), 0.5f)), 1, 1e-5);
}

TEST(BasisTest, QuatConversionAndOrthogonalIndex) {
	// Turns of 3.1 and pi leave w near 0, so a conversion from the matrix that divides by w alone
	// would lose precision or fail for them.
	const Quat quats[] = {
		Quat(),
		Quat(Vector3(0, 0, 1), 3.1f),
		Quat(Vector3(1, 2, 3).normalized(), -2.0f),
		Quat(Vector3(1, 0, 0), (real_t)Math_PI),
	};
	for (const Quat &q : quats) {
		SCOPED_TRACE(text(q));
		Quat back = Basis(q).get_quat();
		EXPECT_NEAR(Math::abs(back.dot(q)), 1, 1e-5);
		for (const Vector3 &v : {Vector3(1, 0, 0), Vector3(0.3f, -2, 5)}) {
			EXPECT_TRUE(near_vec(Basis(q).xform(v), q.xform(v)));
		}
	}
	// A zero quaternion has no length to divide by, so the basis made from it is expected to be
	// the identity rather than NaN.
	EXPECT_EQ(Basis(Quat(0, 0, 0, 0)), Basis());

	// A cube can be turned onto itself in 24 ways: six faces can point up, with four quarter turns
	// each. Every index has to give a proper rotation and lead back to itself.
	for (int i = 0; i < 24; i++) {
		SCOPED_TRACE(i);
		Basis b;
		b.set_orthogonal_index(i);
		EXPECT_TRUE(b.is_rotation());
		EXPECT_EQ(b.get_orthogonal_index(), i);
		// A slightly perturbed matrix finds the same rotation.
		EXPECT_EQ(b.rotated(Vector3(1, 1, 1).normalized(), 0.05f).get_orthogonal_index(), i);
	}
	Basis b(Vector3(0, 1, 0), (real_t)Math_PI / 2);
	EXPECT_NE(b.get_orthogonal_index(), 0);
}

TEST(QuatTest, InverseAndComposition) {
	Quat a(Vector3(0, 1, 0), 0.7f);
	Quat b(Vector3(1, 0, 1).normalized(), -1.3f);
	EXPECT_APPROX(a * a.inverse(), Quat());
	EXPECT_APPROX(a.inverse() * a, Quat());
	Vector3 v(1, 2, 3);
	// Products apply right to left, like matrices.
	EXPECT_TRUE(near_vec((a * b).xform(v), a.xform(b.xform(v))));
	EXPECT_TRUE(near_basis(Basis(a * b), Basis(a) * Basis(b)));
	EXPECT_TRUE(near_vec(a * v, a.xform(v)));
	EXPECT_APPROX(Quat(Vector3(0, 0, 1), (real_t)Math_PI / 2).xform(Vector3(1, 0, 0)), Vector3(0, 1, 0));
	// A zero axis defines no rotation, so the identity is expected whatever the angle. A zero
	// quaternion likewise stays zero when normalized below, instead of dividing by its length.
	EXPECT_APPROX(Quat(Vector3(), 1.0f), Quat());
	EXPECT_APPROX(Quat(2, 0, 0, 0).normalized(), Quat(1, 0, 0, 0));
	EXPECT_EQ(Quat(0, 0, 0, 0).normalized(), Quat(0, 0, 0, 0));
}

TEST(QuatTest, Slerp) {
	Quat from;
	Quat to(Vector3(0, 0, 1), 2.0f);
	EXPECT_APPROX(from.slerp(to, 0), from);
	EXPECT_APPROX(from.slerp(to, 1), to);
	EXPECT_APPROX(from.slerp(to, 0.5f), Quat(Vector3(0, 0, 1), 1.0f));
	// -to is the same rotation: slerp takes the short way to it anyway.
	Quat mid_negated = from.slerp(-to, 0.5f);
	// The long way round would reach 1 - pi half way, whose dot product with the expected turn is
	// 0.
	EXPECT_NEAR(Math::abs(mid_negated.dot(Quat(Vector3(0, 0, 1), 1.0f))), 1, 1e-5);

	EXPECT_APPROX(from.slerpni(to, 0), from);
	EXPECT_APPROX(from.slerpni(to, 1), to);
	EXPECT_APPROX(from.slerpni(to, 0.5f), Quat(Vector3(0, 0, 1), 1.0f));
	// Rotations too close for the trig path still reach the end point.
	Quat close(Vector3(0, 0, 1), 0.01f);
	// The dot product of the two is cos(0.005), about 0.9999875. The z part still differs by
	// 0.005, far above the tolerance, so returning the start would be noticed.
	EXPECT_APPROX(from.slerpni(close, 1), close);

	// The neighbours shape the curve between the end points, but at weights 0 and 1 they must have
	// no influence.
	Quat pre(Vector3(0, 0, 1), -1.0f), post(Vector3(0, 0, 1), 3.0f);
	EXPECT_APPROX(from.cubic_slerp(to, pre, post, 0), from);
	EXPECT_APPROX(from.cubic_slerp(to, pre, post, 1), to);
}

TEST(QuatTest, EulerAndConstructors) {
	// The X angles all stay within a quarter turn, so get_euler has a single answer and can be
	// compared with the input directly.
	const Vector3 angles[] = {Vector3(0.1f, 0.2f, 0.3f), Vector3(-1.2f, 2.5f, -3.0f), Vector3(1.0f, -0.4f, 2.9f)};
	for (const Vector3 &e : angles) {
		SCOPED_TRACE(text(e));
		Quat q(e);
		EXPECT_TRUE(near_basis(Basis(q), Basis(e)));
		EXPECT_TRUE(near_vec(q.get_euler(), e));
		Quat xyz;
		xyz.set_euler_xyz(e);
		Basis bxyz;
		bxyz.set_euler_xyz(e);
		EXPECT_TRUE(near_basis(Basis(xyz), bxyz));
	}
	EXPECT_EQ(Quat(Vector3()), Quat());

	// The second pair has lengths 2 and 3, so the directions have to be normalized first. Opposite
	// vectors have a zero cross product and many valid axes, so the loop checks where the vector
	// lands and not which quaternion was built.
	const Vector3 pairs[][2] = {
		{Vector3(1, 0, 0), Vector3(0, 1, 0)},
		{Vector3(0, 2, 0), Vector3(0, 0, 3)},
		{Vector3(0, 1, 0), Vector3(0, -1, 0)}, // Opposite.
		{Vector3(1, 0, 0), Vector3(-1, 0, 0)},
	};
	for (const auto &p : pairs) {
		SCOPED_TRACE(text(p[0]) + " -> " + text(p[1]));
		Quat arc(p[0], p[1]);
		EXPECT_TRUE(arc.is_normalized());
		EXPECT_TRUE(near_vec(arc.xform(p[0].normalized()), p[1].normalized()));
	}

	Vector3 axis;
	real_t angle;
	// The axis goes in with length 3 and has to come back with length 1, while the angle is
	// unchanged.
	Quat(Vector3(0, 3, 0), 1.25f).get_axis_angle(axis, angle);
	EXPECT_APPROX(axis, Vector3(0, 1, 0));
	EXPECT_NEAR(angle, 1.25f, 1e-5);
}

TEST(TransformTest, InversesAndComposition) {
	Transform rigid(Basis(Vector3(1, 1, 1).normalized(), 0.6f), Vector3(1, 2, 3));
	EXPECT_TRUE((rigid * rigid.inverse()).is_equal_approx(Transform()));
	Transform general(Basis(2, 1, 0, 0.5f, 3, 1, 1, 0, 4), Vector3(-1, 0, 5));
	Transform product = general * general.affine_inverse();
	EXPECT_TRUE(near_basis(product.basis, Basis()));
	EXPECT_TRUE(near_vec(product.origin, Vector3()));
	Vector3 p(0.5f, -3, 2);
	EXPECT_TRUE(near_vec(general.affine_inverse().xform(general.xform(p)), p));
	EXPECT_TRUE(near_vec(rigid.xform_inv(rigid.xform(p)), p));
	EXPECT_TRUE(near_vec((rigid * general).xform(p), rigid.xform(general.xform(p))));

	// A quarter turn about Y takes X to -Z. So a local step of (1, 0, 0) lands at (1, 0, -1),
	// while rotated and scaled carry the origin (1, 0, 0) along with the basis.
	Transform t(Basis(Vector3(0, 1, 0), (real_t)Math_PI / 2), Vector3(1, 0, 0));
	EXPECT_TRUE(near_vec(t.translated(Vector3(1, 0, 0)).origin, Vector3(1, 0, -1)));
	EXPECT_TRUE(near_vec(t.rotated(Vector3(0, 1, 0), (real_t)Math_PI / 2).origin, Vector3(0, 0, -1)));
	EXPECT_TRUE(near_vec(t.scaled(Vector3(2, 2, 2)).origin, Vector3(2, 0, 0)));
	EXPECT_TRUE(t.orthonormalized().basis.is_rotation());

	Transform from_axes(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(5, 6, 7));
	// The three vectors are the images of the axes, so x goes to (0, 1, 0), and adding the origin
	// gives (5, 7, 7). Taking them as rows would give a different point.
	EXPECT_APPROX(from_axes.xform(Vector3(1, 0, 0)), Vector3(5, 7, 7));
}

TEST(TransformTest, LookingAt) {
	Transform eye(Basis(), Vector3(1, 2, 3));
	Vector3 target(4, 2, -1);
	Transform looking = eye.looking_at(target, Vector3(0, 1, 0));
	EXPECT_TRUE(looking.basis.is_rotation());
	// The view direction is the negative Z axis. The offset to the target is (3, 0, -4) with
	// length 5, so the expected direction is (0.6, 0, -0.8).
	EXPECT_TRUE(near_vec(-looking.basis.get_axis(2), (target - eye.origin).normalized()));
	EXPECT_NEAR(looking.basis.get_axis(0).y, 0, 1e-6); // Level: no roll.
	EXPECT_GT(looking.basis.get_axis(1).y, 0);
	EXPECT_APPROX(looking.origin, eye.origin);

	QuietErrors quiet;
	// A target at the eye gives no direction, and one straight above is parallel to the up vector,
	// so no sideways axis can be found. Both return the transform unchanged.
	EXPECT_EQ(eye.looking_at(eye.origin, Vector3(0, 1, 0)), eye);
	EXPECT_EQ(eye.looking_at(Vector3(1, 10, 3), Vector3(0, 1, 0)), eye);
}

TEST(TransformTest, InterpolationAndBoxesAndPlanes) {
	Transform a(Basis(Quat(Vector3(0, 1, 0), 0.2f), Vector3(1, 2, 1)), Vector3(0, 0, 0));
	Transform b(Basis(Quat(Vector3(1, 0, 0), -1.0f), Vector3(3, 1, 2)), Vector3(4, -2, 6));
	EXPECT_TRUE(a.interpolate_with(b, 0).is_equal_approx(a));
	EXPECT_TRUE(near_basis(a.interpolate_with(b, 1).basis, b.basis));
	EXPECT_TRUE(near_vec(a.interpolate_with(b, 0.5f).origin, Vector3(2, -1, 3)));

	AABB box(Vector3(-1, -2, 0), Vector3(2, 3, 1));
	AABB moved = b.xform(box);
	for (int i = 0; i < 8; i++) {
		Vector3 corner = b.xform(box.get_endpoint(i));
		// The box around the moved shape has to contain all eight moved corners. The small growth
		// only allows for rounding.
		EXPECT_TRUE(moved.grow(1e-4f).has_point(corner)) << text(corner);
	}
	Transform rigid = a.orthonormalized();
	// Each transform wraps a turned box in a new upright one, so going there and back can only
	// enlarge it. Hence the test for enclosing rather than equality.
	EXPECT_TRUE(rigid.xform_inv(rigid.xform(box)).grow(1e-4f).encloses(box));

	// A non-uniform scale must keep transformed points on the moved plane.
	Transform squash(Basis(Quat(Vector3(0, 0, 1), 0.5f), Vector3(1, 4, 0.5f)), Vector3(1, 1, 1));
	Plane plane(Vector3(1, 1, 0).normalized(), 2);
	Plane moved_plane = squash.xform(plane);
	EXPECT_TRUE(moved_plane.normal.is_normalized());
	// The offsets (-1, 1, 0) and (0, 0, 3) are both perpendicular to the normal and to each other.
	// The three points therefore fix the plane, and a wrongly tilted normal cannot pass them all.
	const Vector3 on_plane[] = {plane.center(), plane.center() + Vector3(-1, 1, 0), plane.center() + Vector3(0, 0, 3)};
	for (const Vector3 &p : on_plane) {
		EXPECT_NEAR(moved_plane.distance_to(squash.xform(p)), 0, 1e-4) << text(p);
		EXPECT_NEAR(squash.xform_inv(plane).distance_to(squash.xform_inv(p)), 0, 1e-4);
	}
	Plane rigid_back = rigid.xform_inv(rigid.xform(plane));
	EXPECT_TRUE(rigid_back.is_equal_approx(plane)) << text(rigid_back);
}

TEST(PlaneTest, Geometry) {
	// The cross product of the two edges is +Z, but the default winding is clockwise and gives -Z.
	// Passing COUNTERCLOCKWISE turns the normal round.
	Plane p(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	EXPECT_APPROX(p.normal, Vector3(0, 0, -1));
	Plane ccw(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), COUNTERCLOCKWISE);
	EXPECT_APPROX(ccw.normal, Vector3(0, 0, 1));

	Plane floor(Vector3(0, 1, 0), 2);
	EXPECT_FLOAT_EQ(floor.distance_to(Vector3(5, 5, 5)), 3);
	EXPECT_TRUE(floor.is_point_over(Vector3(0, 3, 0)));
	// A point exactly on the plane is not over it, while has_point below accepts a small distance
	// on either side.
	EXPECT_FALSE(floor.is_point_over(Vector3(0, 2, 0)));
	EXPECT_TRUE(floor.has_point(Vector3(7, 2.000001f, -3)));
	EXPECT_APPROX(floor.project(Vector3(1, 7, 1)), Vector3(1, 2, 1));
	EXPECT_APPROX(floor.center(), Vector3(0, 2, 0));
	// The distance has to be divided along with the normal: (0, 2, 0) with 4 is the same plane as
	// (0, 1, 0) with 2. A zero normal gives an all-zero plane.
	EXPECT_APPROX(Plane(0, 2, 0, 4).normalized(), floor);
	EXPECT_EQ(Plane(0, 0, 0, 4).normalized(), Plane(0, 0, 0, 0));
	Vector3 perpendicular = Plane(Vector3(1, 2, 3).normalized(), 1).get_any_perpendicular_normal();
	EXPECT_TRUE(perpendicular.is_normalized());
	EXPECT_NEAR(perpendicular.dot(Vector3(1, 2, 3)), 0, 1e-5);

	Vector3 hit;
	ASSERT_TRUE(floor.intersect_3(Plane(Vector3(1, 0, 0), 3), Plane(Vector3(0, 0, 1), -1), &hit));
	EXPECT_APPROX(hit, Vector3(3, 2, -1));
	// The plane at y = 5 is parallel to the floor at y = 2, so the three have no common point.
	EXPECT_FALSE(floor.intersect_3(Plane(Vector3(0, 1, 0), 5), Plane(Vector3(0, 0, 1), -1), &hit));

	ASSERT_TRUE(floor.intersects_ray(Vector3(1, 5, 1), Vector3(0, -2, 0), &hit));
	EXPECT_APPROX(hit, Vector3(1, 2, 1));
	EXPECT_FALSE(floor.intersects_ray(Vector3(1, 5, 1), Vector3(0, 1, 0), &hit)); // Away.
	EXPECT_FALSE(floor.intersects_ray(Vector3(1, 5, 1), Vector3(1, 0, 0), &hit)); // Parallel.
	ASSERT_TRUE(floor.intersects_segment(Vector3(0, 0, 0), Vector3(0, 4, 4), &hit));
	EXPECT_APPROX(hit, Vector3(0, 2, 2));
	// Both ends lie above the floor, so the line would meet the plane only outside the segment.
	EXPECT_FALSE(floor.intersects_segment(Vector3(0, 3, 0), Vector3(0, 4, 4), &hit));
	// Negating flips normal and distance together. The points on the plane stay the same and only
	// the side it faces changes.
	EXPECT_APPROX(-floor, Plane(0, -1, 0, -2));
}

TEST(AABBTest, OverlapEdges) {
	AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	struct Case {
		AABB other;
		bool intersects, inclusive, encloses;
	};
	const Case cases[] = {
		{AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), true, true, false},
		{AABB(Vector3(2, 0, 0), Vector3(1, 1, 1)), false, true, false}, // Face contact.
		{AABB(Vector3(3, 0, 0), Vector3(1, 1, 1)), false, false, false},
		{AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)), true, true, true},		// Itself.
		{AABB(Vector3(0.5f, 0.5f, 1), Vector3(1, 1, 1)), true, true, true}, // Touching the far face from inside.
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.other));
		EXPECT_EQ(box.intersects(c.other), c.intersects);
		EXPECT_EQ(box.intersects_inclusive(c.other), c.inclusive);
		EXPECT_EQ(box.encloses(c.other), c.encloses);
	}
	// Unlike Rect2, the box includes its far faces, so the corner at position plus size counts as
	// inside.
	EXPECT_TRUE(box.has_point(Vector3(2, 2, 2)));
	EXPECT_FALSE(box.has_point(Vector3(2.01f, 1, 1)));
	EXPECT_EQ(box.intersection(AABB(Vector3(1, -1, 1), Vector3(5, 2, 5))), AABB(Vector3(1, 0, 1), Vector3(1, 1, 1)));
	EXPECT_EQ(box.intersection(AABB(Vector3(5, 5, 5), Vector3(1, 1, 1))), AABB());
	EXPECT_EQ(box.merge(AABB(Vector3(-1, 3, 0), Vector3(1, 1, 1))), AABB(Vector3(-1, 0, 0), Vector3(3, 4, 2)));
	EXPECT_EQ(box.expand(Vector3(-1, 1, 5)), AABB(Vector3(-1, 0, 0), Vector3(3, 2, 5)));
	EXPECT_EQ(box.grow(1), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)));
	// get_area returns the volume here, 2 * 2 * 2. A flat box therefore has no area in the next
	// check but still has a surface.
	EXPECT_FLOAT_EQ(box.get_area(), 8);
	EXPECT_TRUE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_area());
	EXPECT_FALSE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_surface());
	EXPECT_TRUE(AABB(Vector3(), Vector3(0, 0, 0)).has_no_surface());
	EXPECT_TRUE(box.intersects_plane(Plane(Vector3(1, 0, 0), 1)));
	EXPECT_FALSE(box.intersects_plane(Plane(Vector3(1, 0, 0), 3)));
}

TEST(AABBTest, QueriesAndSegments) {
	AABB box(Vector3(1, 2, 3), Vector3(4, 5, 6));
	// The support point is the corner farthest along the direction.
	EXPECT_APPROX(box.get_support(Vector3(1, 1, 1)), Vector3(5, 7, 9));
	EXPECT_APPROX(box.get_support(Vector3(-1, 1, -1)), Vector3(1, 7, 3));
	// The index is read as bits, with 4 for the far x side, 2 for far y and 1 for far z. Index 6
	// is 4 + 2, so x and y are far and z is near.
	EXPECT_APPROX(box.get_endpoint(0), Vector3(1, 2, 3));
	EXPECT_APPROX(box.get_endpoint(1), Vector3(1, 2, 9));
	EXPECT_APPROX(box.get_endpoint(6), Vector3(5, 7, 3));
	EXPECT_APPROX(box.get_endpoint(7), Vector3(5, 7, 9));
	{
		QuietErrors quiet;
		EXPECT_EQ(box.get_endpoint(8), Vector3());
	}
	EXPECT_EQ(box.get_longest_axis_index(), 2);
	EXPECT_APPROX(box.get_longest_axis(), Vector3(0, 0, 1));
	EXPECT_FLOAT_EQ(box.get_longest_axis_size(), 6);
	EXPECT_EQ(box.get_shortest_axis_index(), 0);
	EXPECT_APPROX(box.get_shortest_axis(), Vector3(1, 0, 0));
	EXPECT_FLOAT_EQ(box.get_shortest_axis_size(), 4);

	AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct SegmentCase {
		Vector3 from, to;
		bool hit;
		Vector3 clip, normal;
	};
	// clip is the point where the segment enters and normal is that of the face crossed. A segment
	// that starts inside crosses none on entry, so it gives its own start and a zero normal.
	const SegmentCase segments[] = {
		{Vector3(-1, 0.5f, 0.5f), Vector3(2, 0.5f, 0.5f), true, Vector3(0, 0.5f, 0.5f), Vector3(-1, 0, 0)},
		{Vector3(0.5f, 3, 0.5f), Vector3(0.5f, -1, 0.5f), true, Vector3(0.5f, 1, 0.5f), Vector3(0, 1, 0)},
		{Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 3), true, Vector3(0.5f, 0.5f, 0.5f), Vector3()}, // Starts inside.
		{Vector3(-1, 2, 0.5f), Vector3(2, 2, 0.5f), false, Vector3(), Vector3()},
		{Vector3(-2, 0.5f, 0.5f), Vector3(-1, 0.5f, 0.5f), false, Vector3(), Vector3()}, // Stops short.
	};
	for (const SegmentCase &c : segments) {
		SCOPED_TRACE(text(c.from) + " -> " + text(c.to));
		Vector3 clip, normal;
		ASSERT_EQ(unit.intersects_segment(c.from, c.to, &clip, &normal), c.hit);
		if (c.hit) {
			EXPECT_APPROX(clip, c.clip);
			EXPECT_APPROX(normal, c.normal);
		}
		Vector3 ray_clip, ray_normal;
		bool ray_hit = unit.intersects_ray(c.from, c.to - c.from, &ray_clip, &ray_normal);
		// When the segment misses, the ray result is left unchecked, because a ray goes on past
		// the end point. The last segment stops short of the box, yet the ray along it hits.
		if (c.hit) {
			ASSERT_TRUE(ray_hit);
			EXPECT_APPROX(ray_clip, c.clip);
			EXPECT_APPROX(ray_normal, c.normal);
		}
	}
	EXPECT_TRUE(unit.intersects_ray(Vector3(-2, 0.5f, 0.5f), Vector3(1, 0, 0)));
	EXPECT_FALSE(unit.intersects_ray(Vector3(-2, 0.5f, 0.5f), Vector3(-1, 0, 0)));
}

TEST(ColorTest, HsvRoundTrip) {
	struct Case {
		Color c;
		float h, s, v;
	};
	// Hue is a fraction of a full turn, and grey, which has none, gives 0. For (0.2, 0.4, 0.3) the
	// range is 0.2, so saturation is 0.2 / 0.4 = 0.5 and hue (2 + 0.1 / 0.2) / 6 = 5/12.
	const Case cases[] = {
		{Color(1, 0, 0), 0, 1, 1},
		{Color(0, 1, 0), 1.0f / 3, 1, 1},
		{Color(0, 0, 1), 2.0f / 3, 1, 1},
		{Color(1, 0, 1), 5.0f / 6, 1, 1},
		{Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
		{Color(0.2f, 0.4f, 0.3f), 5.0f / 12, 0.5f, 0.4f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.c));
		EXPECT_NEAR(c.c.get_h(), c.h, 1e-6);
		EXPECT_NEAR(c.c.get_s(), c.s, 1e-6);
		EXPECT_NEAR(c.c.get_v(), c.v, 1e-6);
		EXPECT_APPROX(Color::from_hsv(c.h, c.s, c.v), c.c);
	}
	// Hue wraps in both directions.
	EXPECT_APPROX(Color::from_hsv(-1.0f / 6, 1, 1), Color(1, 0, 1));
	EXPECT_APPROX(Color::from_hsv(1.0f + 1.0f / 3, 1, 1), Color(0, 1, 0));
	EXPECT_FLOAT_EQ(Color::from_hsv(0.2f, 0.5f, 0.5f, 0.25f).a, 0.25f);
}

TEST(ColorTest, HtmlAndNames) {
	struct Case {
		const char *html;
		uint32_t rgba;
	};
	// In the short forms each digit is doubled, so f80 becomes ff8800. Alpha comes last, and
	// without it the colour is opaque.
	const Case cases[] = {
		{"#ff0000", 0xff0000ff},
		{"ff0000", 0xff0000ff},
		{"#00FF0080", 0x00ff0080},
		{"#f80", 0xff8800ff},
		{"#f808", 0xff880088},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.html);
		EXPECT_TRUE(Color::html_is_valid(c.html));
		EXPECT_EQ(Color::html(c.html).to_rgba32(), c.rgba);
	}
	// Five, seven and ten digits fail on the count. "red" has an accepted length of three but
	// fails because r is not a hexadecimal digit.
	const char *invalid[] = {"", "#", "#ff000", "#ff00000", "#gg0000", "red", "#ff0000ff00"};
	for (const char *s : invalid) {
		SCOPED_TRACE(s);
		EXPECT_FALSE(Color::html_is_valid(s));
		QuietErrors quiet;
		EXPECT_EQ(Color::html(s), Color());
	}
	Color c(0.2f, 0.4f, 0.6f, 0.8f);
	EXPECT_EQ(text(c.to_html()), "336699cc");
	EXPECT_EQ(text(c.to_html(false)), "336699");
	// Compares packed values, because the text keeps only 8 bits of each channel.
	EXPECT_EQ(Color::html(c.to_html()).to_rgba32(), c.to_rgba32());

	EXPECT_EQ(Color::get_named_color_count(), 146);
	EXPECT_EQ(text(Color::get_named_color_name(0)), "aliceblue");
	EXPECT_EQ(Color::named("red"), Color(1, 0, 0));
	// The lookup ignores case, spaces and hyphens.
	EXPECT_EQ(Color::named("Light Sea-Green").to_rgba32(), 0x20b2aaffu);
	EXPECT_EQ(Color::named("transparent"), Color(1, 1, 1, 0));
	EXPECT_EQ(Color::named("webgray").to_rgba32(), 0x808080ffu);
	EXPECT_EQ(Color::named("gray").to_rgba32(), 0xbebebeffu);
	EXPECT_EQ(Color::find_named_color("notacolour"), -1);
	QuietErrors quiet;
	EXPECT_EQ(Color::named("notacolour"), Color());
	// Valid indices run from 0 to 145, so 146 is the first one past the end.
	EXPECT_EQ(Color::get_named_color(146), Color());
}

TEST(ColorTest, PackingAndBlending) {
	// Channels round to the nearest step: 0.5 * 255 = 127.5 becomes 128 (0x80) and 0.25 * 255 =
	// 63.75 becomes 64 (0x40). Four different channel values make a wrong byte order show up.
	Color c(1, 0.5f, 0, 0.25f);
	EXPECT_EQ(c.to_rgba32(), 0xff800040u);
	EXPECT_EQ(c.to_argb32(), 0x40ff8000u);
	EXPECT_EQ(c.to_abgr32(), 0x400080ffu);
	EXPECT_EQ(c.to_rgba64(), 0xffff800000004000ull);
	EXPECT_EQ(c.to_argb64(), 0x4000ffff80000000ull);
	EXPECT_EQ(c.to_abgr64(), 0x400000008000ffffull);
	// Overbright and negative channels clamp instead of wrapping.
	EXPECT_EQ(Color(2, -1, 1.001f, (float)Math_NAN).to_rgba32(), 0xff00ff00u);
	EXPECT_EQ(Color::hex(0x00ff00ff), Color(0, 1, 0, 1));
	EXPECT_EQ(Color::hex64(0xffff00000000ffffull), Color(1, 0, 0, 1));
	EXPECT_EQ(c.get_r8(), 255);
	EXPECT_EQ(c.get_g8(), 128);

	EXPECT_APPROX(Color(0.2f, 0.4f, 0.6f, 0.5f).inverted(), Color(0.8f, 0.6f, 0.4f, 0.5f));
	// contrasted adds 0.5 to each colour channel and wraps at 1, so 0.7 becomes 0.2 and 0.5
	// becomes 0. Alpha is kept.
	EXPECT_APPROX(Color(0.2f, 0.7f, 0.5f, 0.5f).contrasted(), Color(0.7f, 0.2f, 0, 0.5f));
	EXPECT_APPROX(Color(0.2f, 0.4f, 0.6f).lightened(0.5f), Color(0.6f, 0.7f, 0.8f));
	EXPECT_APPROX(Color(0.2f, 0.4f, 0.6f).darkened(0.5f), Color(0.1f, 0.2f, 0.3f));
	EXPECT_FLOAT_EQ(Color(0.2f, 0.4f, 0.6f).gray(), 0.4f);
	// The minus operator complements alpha too, whereas inverted leaves it as it is.
	EXPECT_APPROX(-Color(0.25f, 0.5f, 0.75f, 1), Color(0.75f, 0.5f, 0.25f, 0));
	EXPECT_APPROX(Color(0, 0, 0, 0).linear_interpolate(Color(1, 1, 1, 1), 0.25f), Color(0.25f, 0.25f, 0.25f, 0.25f));

	Color base(1, 0, 0, 1);
	EXPECT_APPROX(base.blend(Color(0, 0, 1, 1)), Color(0, 0, 1, 1));
	EXPECT_APPROX(base.blend(Color(0, 0, 1, 0)), base);
	EXPECT_APPROX(base.blend(Color(0, 0, 1, 0.5f)), Color(0.5f, 0, 0.5f, 1));
	// Two fully transparent colours give a combined alpha of 0, which cannot be divided by. The
	// result is zero in every channel.
	EXPECT_EQ(Color(1, 0, 0, 0).blend(Color(0, 1, 0, 0)), Color(0, 0, 0, 0));

	// sRGB uses a straight line for dark values and a power curve above them. 0.02 falls on the
	// line and 0.5 on the curve, so the round trip covers both, and alpha has to pass through
	// untouched.
	Color srgb(0.5f, 0.02f, 1.0f, 0.3f);
	EXPECT_APPROX(srgb.to_linear().to_srgb(), srgb);
	EXPECT_NEAR(Color(0.5f, 0.5f, 0.5f).to_linear().r, 0.214041, 1e-5);
}

TEST(MathTextTest, TextForms) {
	struct Case {
		std::string got;
		const char *expected;
	};
	Transform2D t2(1, 0, 0, 1, 2.5f, -3);
	// Whole numbers print without a decimal point, and a value as small as 1e-7 prints as 0.
	// Transform2D lists its two axes and then the origin. Color is the one type here written
	// without brackets or spaces.
	const Case cases[] = {
		{text(Vector2(1, 2)), "(1, 2)"},
		{text(Vector2(0.1f, -3.5f)), "(0.1, -3.5)"},
		{text(Vector2(1e-7f, 100)), "(0, 100)"},
		{text(Vector3(1, 2.25f, -4)), "(1, 2.25, -4)"},
		{text(Rect2(1, 2, 3, 4)), "(1, 2, 3, 4)"},
		{text(t2), "((1, 0), (0, 1), (2.5, -3))"},
		{text(Quat()), "(0, 0, 0, 1)"},
		{text(Basis()), "((1, 0, 0), (0, 1, 0), (0, 0, 1))"},
		{text(Plane(0, 1, 0, 5)), "(0, 1, 0), 5"},
		{text(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), "(1, 2, 3) - (4, 5, 6)"},
		{text(Transform(Basis(), Vector3(1, 2, 3))), "((1, 0, 0), (0, 1, 0), (0, 0, 1)) - (1, 2, 3)"},
		{text(Color(1, 0, 0)), "1,0,0,1"},
		{text(Color(0.5f, 0.25f, 0.1f, 0)), "0.5,0.25,0.1,0"},
	};
	// No trace is needed, since a failed comparison prints both strings.
	for (const Case &c : cases) {
		EXPECT_EQ(c.got, c.expected);
	}
}
