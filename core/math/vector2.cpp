/*
 * Implements the larger 2D vector operations: lengths and angles, projection, interpolation,
 * reflection and rotation. They return new vectors, apart from normalize, which works in place and
 * backs normalized and direction_to. Angles are in radians and positive from +x toward +y.
 */
#include "core/math/vector2.h"

#include "core/string/string.h"

void Vector2::normalize() {
	real_t l = x * x + y * y;
	// A zero vector stays zero instead of being divided by its length, so direction_to between
	// equal points is also zero.
	if (l != 0) {
		l = Math::sqrt(l);
		x /= l;
		y /= l;
	}
}

Vector2 Vector2::normalized() const {
	Vector2 v = *this;
	v.normalize();
	return v;
}

bool Vector2::is_normalized() const {
	// Comparing the squared length saves a root but roughly doubles the deviation: length 1.001 is
	// tested as about 1.002.
	return Math::is_equal_approx(length_squared(), (real_t)1.0, (real_t)UNIT_EPSILON);
}

real_t Vector2::length() const {
	return Math::sqrt(x * x + y * y);
}

real_t Vector2::distance_to(const Vector2 &p_to) const {
	return (p_to - *this).length();
}

real_t Vector2::distance_squared_to(const Vector2 &p_to) const {
	return (p_to - *this).length_squared();
}

Vector2 Vector2::direction_to(const Vector2 &p_to) const {
	return (p_to - *this).normalized();
}

real_t Vector2::angle_to(const Vector2 &p_to) const {
	// The result is signed: from (1, 0) to (0, 1) it is pi/2, and the reverse is -pi/2.
	return Math::atan2(cross(p_to), dot(p_to));
}

real_t Vector2::angle_to_point(const Vector2 &p_to) const {
	// The angle of the direction from p_to to this vector, opposite to direction_to.
	return Math::atan2(y - p_to.y, x - p_to.x);
}

Vector2 Vector2::posmod(real_t p_mod) const {
	return Vector2(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod));
}

Vector2 Vector2::posmodv(const Vector2 &p_modv) const {
	return Vector2(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y));
}

Vector2 Vector2::project(const Vector2 &p_to) const {
	// p_to need not be unit length but must not be zero: (3, 4) onto (2, 0) gives (2, 0) * 6/4 =
	// (3, 0).
	return p_to * (dot(p_to) / p_to.length_squared());
}

Vector2 Vector2::plane_project(real_t p_d, const Vector2 &p_vec) const {
	// This vector acts as the unit normal and p_vec is the point; the bracket is its signed
	// distance from the line.
	return p_vec - *this * (dot(p_vec) - p_d);
}

Vector2 Vector2::clamped(real_t p_len) const {
	real_t l = length();
	Vector2 v = *this;
	// Only longer vectors are shortened: (3, 4) clamped to 1 gives (0.6, 0.8).
	if (l > 0 && p_len < l) {
		v /= l;
		v *= p_len;
	}
	return v;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_weight) {
	return p_a.linear_interpolate(p_b, p_weight);
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_to, real_t p_weight) const {
	Vector2 res = *this;
	res.x += p_weight * (p_to.x - x);
	res.y += p_weight * (p_to.y - y);
	return res;
}

Vector2 Vector2::slerp(const Vector2 &p_to, real_t p_weight) const {
	return rotated(angle_to(p_to) * p_weight);
}

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const {
	const Vector2 &p0 = p_pre_a;
	const Vector2 &p1 = *this;
	const Vector2 &p2 = p_b;
	const Vector2 &p3 = p_post_b;
	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;
	// At t = 0 only p1 remains, and at t = 1 the p0, p1 and p3 terms cancel, leaving p2.
	return 0.5f * ((p1 * 2.0f) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

Vector2 Vector2::move_toward(const Vector2 &p_to, real_t p_delta) const {
	Vector2 delta = p_to - *this;
	real_t len = delta.length();
	// Returning p_to prevents overshooting, and the epsilon test keeps a near-zero length out of
	// the division below even for a negative p_delta.
	if (len <= p_delta || len < (real_t)CMP_EPSILON) {
		return p_to;
	}
	return *this + delta / len * p_delta;
}

Vector2 Vector2::slide(const Vector2 &p_normal) const {
	// Needs a unit normal, as do bounce and reflect.
	return *this - p_normal * dot(p_normal);
}

Vector2 Vector2::bounce(const Vector2 &p_normal) const {
	return -reflect(p_normal);
}

Vector2 Vector2::reflect(const Vector2 &p_normal) const {
	// For (1, 1) and normal (0, 1) this gives (-1, 1), and bounce negates it to (1, -1).
	return 2.0f * p_normal * dot(p_normal) - *this;
}

Vector2 Vector2::rotated(real_t p_by) const {
	real_t c = Math::cos(p_by);
	real_t s = Math::sin(p_by);
	return Vector2(x * c - y * s, x * s + y * c);
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
	return Vector2(Math::stepify(x, p_by.x), Math::stepify(y, p_by.y));
}

bool Vector2::is_equal_approx(const Vector2 &p_v) const {
	return Math::is_equal_approx(x, p_v.x) && Math::is_equal_approx(y, p_v.y);
}

Vector2::operator String() const {
	return "(" + rtos(x) + ", " + rtos(y) + ")";
}
