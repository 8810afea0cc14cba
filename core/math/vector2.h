// Vector2 (also Size2 and Point2): two real_t components, x/y or width/height.
// The order < <= > >= is lexicographic, with x compared approximately and y
// exactly, so vectors that differ only by rounding in x sort by y.
#pragma once

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/typedefs.h"

class String;

struct Vector2 {
	enum Axis {
		AXIS_X,
		AXIS_Y,
	};

	union {
		struct {
			union {
				real_t x;
				real_t width;
			};
			union {
				real_t y;
				real_t height;
			};
		};
		real_t coord[2];
	};

	_FORCE_INLINE_ Vector2() {
		x = 0;
		y = 0;
	}
	_FORCE_INLINE_ Vector2(real_t p_x, real_t p_y) {
		x = p_x;
		y = p_y;
	}

	_FORCE_INLINE_ real_t &operator[](int p_idx) {
		CRASH_BAD_INDEX(p_idx, 2);
		return coord[p_idx];
	}
	_FORCE_INLINE_ const real_t &operator[](int p_idx) const {
		CRASH_BAD_INDEX(p_idx, 2);
		return coord[p_idx];
	}

	void set_all(real_t p_value) { x = y = p_value; }
	int min_axis() const { return x < y ? 0 : 1; }
	int max_axis() const { return x < y ? 1 : 0; }

	void normalize();
	Vector2 normalized() const;
	bool is_normalized() const;

	real_t length() const;
	real_t length_squared() const { return x * x + y * y; }

	real_t distance_to(const Vector2 &p_to) const;
	real_t distance_squared_to(const Vector2 &p_to) const;
	Vector2 direction_to(const Vector2 &p_to) const;
	real_t angle_to(const Vector2 &p_to) const;
	real_t angle_to_point(const Vector2 &p_to) const;

	real_t dot(const Vector2 &p_other) const { return x * p_other.x + y * p_other.y; }
	real_t cross(const Vector2 &p_other) const { return x * p_other.y - y * p_other.x; }

	Vector2 posmod(real_t p_mod) const;
	Vector2 posmodv(const Vector2 &p_modv) const;
	Vector2 project(const Vector2 &p_to) const;
	Vector2 plane_project(real_t p_d, const Vector2 &p_vec) const;

	Vector2 clamped(real_t p_len) const;

	static Vector2 linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_weight);
	Vector2 linear_interpolate(const Vector2 &p_to, real_t p_weight) const;
	// Rotates toward p_to by the given fraction of the angle between them,
	// keeping this vector's length.
	Vector2 slerp(const Vector2 &p_to, real_t p_weight) const;
	// Catmull-Rom spline through pre_a, this, b, post_b, evaluated between
	// this (weight 0) and b (weight 1).
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const;
	Vector2 move_toward(const Vector2 &p_to, real_t p_delta) const;

	// Component along the plane (line) with the given normal.
	Vector2 slide(const Vector2 &p_normal) const;
	// What a ball moving along this vector does off a wall with that normal.
	Vector2 bounce(const Vector2 &p_normal) const;
	// Mirror image across the line through the origin along the normal.
	Vector2 reflect(const Vector2 &p_normal) const;

	real_t angle() const { return Math::atan2(y, x); }
	void set_rotation(real_t p_radians) {
		x = Math::cos(p_radians);
		y = Math::sin(p_radians);
	}
	Vector2 rotated(real_t p_by) const;
	// Perpendicular, turned a quarter clockwise in the y-down screen frame.
	Vector2 tangent() const { return Vector2(y, -x); }

	Vector2 abs() const { return Vector2(Math::abs(x), Math::abs(y)); }
	Vector2 sign() const { return Vector2(Math::sign(x), Math::sign(y)); }
	Vector2 floor() const { return Vector2(Math::floor(x), Math::floor(y)); }
	Vector2 ceil() const { return Vector2(Math::ceil(x), Math::ceil(y)); }
	Vector2 round() const { return Vector2(Math::round(x), Math::round(y)); }
	Vector2 snapped(const Vector2 &p_by) const;
	real_t aspect() const { return width / height; }

	bool is_equal_approx(const Vector2 &p_v) const;

	_FORCE_INLINE_ Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	_FORCE_INLINE_ void operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
	}
	_FORCE_INLINE_ Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	_FORCE_INLINE_ void operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
	}
	_FORCE_INLINE_ Vector2 operator*(const Vector2 &p_v) const { return Vector2(x * p_v.x, y * p_v.y); }
	_FORCE_INLINE_ void operator*=(const Vector2 &p_v) {
		x *= p_v.x;
		y *= p_v.y;
	}
	_FORCE_INLINE_ Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	_FORCE_INLINE_ void operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
	}
	_FORCE_INLINE_ Vector2 operator/(const Vector2 &p_v) const { return Vector2(x / p_v.x, y / p_v.y); }
	_FORCE_INLINE_ void operator/=(const Vector2 &p_v) {
		x /= p_v.x;
		y /= p_v.y;
	}
	_FORCE_INLINE_ Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	_FORCE_INLINE_ void operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
	}
	_FORCE_INLINE_ Vector2 operator-() const { return Vector2(-x, -y); }

	_FORCE_INLINE_ bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	_FORCE_INLINE_ bool operator!=(const Vector2 &p_v) const { return x != p_v.x || y != p_v.y; }
	_FORCE_INLINE_ bool operator<(const Vector2 &p_v) const { return Math::is_equal_approx(x, p_v.x) ? (y < p_v.y) : (x < p_v.x); }
	_FORCE_INLINE_ bool operator>(const Vector2 &p_v) const { return Math::is_equal_approx(x, p_v.x) ? (y > p_v.y) : (x > p_v.x); }
	_FORCE_INLINE_ bool operator<=(const Vector2 &p_v) const { return Math::is_equal_approx(x, p_v.x) ? (y <= p_v.y) : (x < p_v.x); }
	_FORCE_INLINE_ bool operator>=(const Vector2 &p_v) const { return Math::is_equal_approx(x, p_v.x) ? (y >= p_v.y) : (x > p_v.x); }

	// "(x, y)", each component as a real.
	operator String() const;
};

_FORCE_INLINE_ Vector2 operator*(real_t p_scalar, const Vector2 &p_vec) {
	return p_vec * p_scalar;
}

// Stored inline in a Variant payload.
static_assert(sizeof(Vector2) == 2 * sizeof(real_t), "Vector2 must stay two packed reals");

typedef Vector2 Size2;
typedef Vector2 Point2;
