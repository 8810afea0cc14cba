// Vector3: three real_t components. Like Vector2, the order compares the
// leading components approximately and the last one exactly.
#pragma once

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/typedefs.h"

// Declarations are enough here, since both types appear only as return types of functions defined
// in the .cpp.
class String;
struct Basis;

// Methods that return a Vector3 by value leave the object alone; the void methods and the compound
// assignments change it in place.
struct Vector3 {
	// The values 0, 1 and 2 match the indices that operator[] takes and that min_axis() and
	// max_axis() return.
	enum Axis {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	// The named fields and coord share storage, which lets operator[] index without a switch. The
	// field order fixes the mapping, so coord[1] is y, and the size check after the struct rules
	// out padding.
	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
		};
		real_t coord[3];
	};

	_FORCE_INLINE_ Vector3() {
		x = 0;
		y = 0;
		z = 0;
	}
	_FORCE_INLINE_ Vector3(real_t p_x, real_t p_y, real_t p_z) {
		x = p_x;
		y = p_y;
		z = p_z;
	}

	// p_axis must be 0, 1 or 2. get_axis() and set_axis() have no check of their own and rely on
	// this one.
	_FORCE_INLINE_ const real_t &operator[](int p_axis) const {
		CRASH_BAD_INDEX(p_axis, 3);
		return coord[p_axis];
	}
	_FORCE_INLINE_ real_t &operator[](int p_axis) {
		CRASH_BAD_INDEX(p_axis, 3);
		return coord[p_axis];
	}

	void set_axis(int p_axis, real_t p_value) { (*this)[p_axis] = p_value; }
	real_t get_axis(int p_axis) const { return (*this)[p_axis]; }
	void set_all(real_t p_value) { x = y = z = p_value; }

	// Index of the smallest / largest component.
	int min_axis() const { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }
	// The strict comparisons settle ties: for (5, 5, 5) min_axis() returns 2 and max_axis()
	// returns 0.
	int max_axis() const { return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0); }

	real_t length() const { return Math::sqrt(x * x + y * y + z * z); }
	// Saves the square root, so it suits comparisons between distances and the zero tests in
	// normalize() and slerp().
	real_t length_squared() const { return x * x + y * y + z * z; }

	void normalize();
	Vector3 normalized() const;
	bool is_normalized() const;
	// Componentwise reciprocal.
	Vector3 inverse() const { return Vector3(1.0f / x, 1.0f / y, 1.0f / z); }

	void zero() { x = y = z = 0; }

	void snap(const Vector3 &p_val);
	Vector3 snapped(const Vector3 &p_val) const;

	void rotate(const Vector3 &p_axis, real_t p_phi);
	Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	Vector3 linear_interpolate(const Vector3 &p_to, real_t p_weight) const;
	// Rotates toward p_to by the given fraction of the angle between them,
	// keeping this vector's length.
	Vector3 slerp(const Vector3 &p_to, real_t p_weight) const;
	// Catmull-Rom spline through pre_a, this, b, post_b.
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const;
	Vector3 move_toward(const Vector3 &p_to, real_t p_delta) const;

	// Operand order matters: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping them flips the
	// sign. slerp() relies on this order for its turning direction. Parallel vectors give zero.
	_FORCE_INLINE_ Vector3 cross(const Vector3 &p_b) const {
		return Vector3((y * p_b.z) - (z * p_b.y), (z * p_b.x) - (x * p_b.z), (x * p_b.y) - (y * p_b.x));
	}
	_FORCE_INLINE_ real_t dot(const Vector3 &p_b) const { return x * p_b.x + y * p_b.y + z * p_b.z; }
	// The matrix this * p_b^T (rows are this[i] * p_b).
	Basis outer(const Vector3 &p_b) const;
	// The off-diagonal entries are zero, so transforming by the result scales each axis
	// separately.
	Basis to_diagonal_matrix() const;

	Vector3 abs() const { return Vector3(Math::abs(x), Math::abs(y), Math::abs(z)); }
	Vector3 floor() const { return Vector3(Math::floor(x), Math::floor(y), Math::floor(z)); }
	Vector3 sign() const { return Vector3(Math::sign(x), Math::sign(y), Math::sign(z)); }
	Vector3 ceil() const { return Vector3(Math::ceil(x), Math::ceil(y), Math::ceil(z)); }
	Vector3 round() const { return Vector3(Math::round(x), Math::round(y), Math::round(z)); }

	real_t distance_to(const Vector3 &p_to) const { return (p_to - *this).length(); }
	real_t distance_squared_to(const Vector3 &p_to) const { return (p_to - *this).length_squared(); }
	// Two equal points give a zero vector, because normalized() leaves zero as it is.
	Vector3 direction_to(const Vector3 &p_to) const { return (p_to - *this).normalized(); }
	real_t angle_to(const Vector3 &p_to) const;

	Vector3 posmod(real_t p_mod) const;
	Vector3 posmodv(const Vector3 &p_modv) const;
	Vector3 project(const Vector3 &p_to) const;

	Vector3 slide(const Vector3 &p_normal) const;
	Vector3 bounce(const Vector3 &p_normal) const;
	Vector3 reflect(const Vector3 &p_normal) const;

	bool is_equal_approx(const Vector3 &p_v) const;

	_FORCE_INLINE_ Vector3 &operator+=(const Vector3 &p_v) {
		x += p_v.x;
		y += p_v.y;
		z += p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	_FORCE_INLINE_ Vector3 &operator-=(const Vector3 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		z -= p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	// Vector by vector products and quotients work per component and are neither dot nor cross
	// products: (1, 2, 3) * (4, 5, 6) is (4, 10, 18).
	_FORCE_INLINE_ Vector3 &operator*=(const Vector3 &p_v) {
		x *= p_v.x;
		y *= p_v.y;
		z *= p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	_FORCE_INLINE_ Vector3 &operator/=(const Vector3 &p_v) {
		x /= p_v.x;
		y /= p_v.y;
		z /= p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	_FORCE_INLINE_ Vector3 &operator*=(real_t p_scalar) {
		x *= p_scalar;
		y *= p_scalar;
		z *= p_scalar;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator*(real_t p_scalar) const { return Vector3(x * p_scalar, y * p_scalar, z * p_scalar); }
	_FORCE_INLINE_ Vector3 &operator/=(real_t p_scalar) {
		x /= p_scalar;
		y /= p_scalar;
		z /= p_scalar;
		return *this;
	}
	_FORCE_INLINE_ Vector3 operator/(real_t p_scalar) const { return Vector3(x / p_scalar, y / p_scalar, z / p_scalar); }
	_FORCE_INLINE_ Vector3 operator-() const { return Vector3(-x, -y, -z); }

	// Exact comparison, so values that differ only by rounding are unequal; is_equal_approx() is
	// the tolerant form. A NaN component makes a vector unequal even to itself.
	_FORCE_INLINE_ bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	_FORCE_INLINE_ bool operator!=(const Vector3 &p_v) const { return x != p_v.x || y != p_v.y || z != p_v.z; }
	// Moves on to the next component only when the current pair is approximately equal, so
	// rounding noise in x cannot outweigh a real difference in y. With nearly equal x values and y
	// of 5 against 3, y decides and the result is false.
	_FORCE_INLINE_ bool operator<(const Vector3 &p_v) const {
		if (!Math::is_equal_approx(x, p_v.x)) {
			return x < p_v.x;
		}
		if (!Math::is_equal_approx(y, p_v.y)) {
			return y < p_v.y;
		}
		return z < p_v.z;
	}
	// Differs from operator< only in the last step, where an equal z is accepted.
	_FORCE_INLINE_ bool operator<=(const Vector3 &p_v) const {
		if (!Math::is_equal_approx(x, p_v.x)) {
			return x < p_v.x;
		}
		if (!Math::is_equal_approx(y, p_v.y)) {
			return y < p_v.y;
		}
		return z <= p_v.z;
	}
	_FORCE_INLINE_ bool operator>(const Vector3 &p_v) const {
		if (!Math::is_equal_approx(x, p_v.x)) {
			return x > p_v.x;
		}
		if (!Math::is_equal_approx(y, p_v.y)) {
			return y > p_v.y;
		}
		return z > p_v.z;
	}
	// Differs from operator> only in the last step, where an equal z is accepted.
	_FORCE_INLINE_ bool operator>=(const Vector3 &p_v) const {
		if (!Math::is_equal_approx(x, p_v.x)) {
			return x > p_v.x;
		}
		if (!Math::is_equal_approx(y, p_v.y)) {
			return y > p_v.y;
		}
		return z >= p_v.z;
	}

	// "(x, y, z)", each component as a real.
	operator String() const;
};

// Stored inline in a Variant payload.
static_assert(sizeof(Vector3) == 3 * sizeof(real_t), "Vector3 must stay three packed reals");

// Allows the scalar on the left, as in the 2.0f * p0 term of cubic_interpolate().
_FORCE_INLINE_ Vector3 operator*(real_t p_scalar, const Vector3 &p_vec) {
	return p_vec * p_scalar;
}

_FORCE_INLINE_ Vector3 vec3_cross(const Vector3 &p_a, const Vector3 &p_b) {
	return p_a.cross(p_b);
}

_FORCE_INLINE_ real_t vec3_dot(const Vector3 &p_a, const Vector3 &p_b) {
	return p_a.dot(p_b);
}
