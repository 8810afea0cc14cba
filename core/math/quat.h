// Quat: a quaternion x, y, z (vector part) and w (scalar part). Unit
// quaternions are rotations; products compose them right to left like
// matrices ((a * b).xform(v) == a.xform(b.xform(v))). Euler angles use the
// engine's YXZ convention: the rotation about Z is applied first, then X,
// then Y.
#pragma once

#include "core/math/vector3.h"

class String;
struct Basis;

struct Quat {
	real_t x = 0;
	real_t y = 0;
	real_t z = 0;
	real_t w = 1;

	Quat() {}
	Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w)
		: x(p_x), y(p_y), z(p_z), w(p_w) {}
	Quat(const Vector3 &p_axis, real_t p_angle) { set_axis_angle(p_axis, p_angle); }
	explicit Quat(const Vector3 &p_euler) { set_euler(p_euler); }
	// The rotation part of a rotation matrix; the basis must be orthonormal.
	explicit Quat(const Basis &p_basis);
	// The shortest arc turning direction p_v0 onto p_v1.
	Quat(const Vector3 &p_v0, const Vector3 &p_v1);

	void set(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
		x = p_x;
		y = p_y;
		z = p_z;
		w = p_w;
	}

	real_t length_squared() const { return dot(*this); }
	real_t length() const;
	void normalize();
	Quat normalized() const;
	bool is_normalized() const;
	bool is_equal_approx(const Quat &p_quat) const;
	// The conjugate: the inverse of a unit quaternion.
	Quat inverse() const { return Quat(-x, -y, -z, w); }
	_FORCE_INLINE_ real_t dot(const Quat &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }

	void set_euler_xyz(const Vector3 &p_euler);
	Vector3 get_euler_xyz() const;
	void set_euler_yxz(const Vector3 &p_euler);
	Vector3 get_euler_yxz() const;
	void set_euler(const Vector3 &p_euler) { set_euler_yxz(p_euler); }
	Vector3 get_euler() const { return get_euler_yxz(); }

	// A zero axis gives the identity: no direction to turn about.
	void set_axis_angle(const Vector3 &p_axis, real_t p_angle);
	void get_axis_angle(Vector3 &r_axis, real_t &r_angle) const;

	// Spherical interpolation along the shorter arc.
	Quat slerp(const Quat &p_to, real_t p_weight) const;
	// Spherical interpolation without flipping to the shorter arc.
	Quat slerpni(const Quat &p_to, real_t p_weight) const;
	Quat cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const;

	// this * v * conjugate(this): the rotated vector for a unit quaternion.
	Vector3 xform(const Vector3 &p_v) const;

	Quat operator+(const Quat &p_q) const { return Quat(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	Quat operator-(const Quat &p_q) const { return Quat(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	Quat operator-() const { return Quat(-x, -y, -z, -w); }
	Quat operator*(real_t p_s) const { return Quat(x * p_s, y * p_s, z * p_s, w * p_s); }
	Quat operator/(real_t p_s) const { return *this * (1.0f / p_s); }
	Quat operator*(const Quat &p_q) const;
	// Rotates the vector, as xform does.
	Vector3 operator*(const Vector3 &p_v) const { return xform(p_v); }
	void operator+=(const Quat &p_q) { *this = *this + p_q; }
	void operator-=(const Quat &p_q) { *this = *this - p_q; }
	void operator*=(real_t p_s) { *this = *this * p_s; }
	void operator/=(real_t p_s) { *this = *this / p_s; }
	void operator*=(const Quat &p_q) { *this = *this * p_q; }

	bool operator==(const Quat &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	bool operator!=(const Quat &p_q) const { return !(*this == p_q); }

	// "(x, y, z, w)".
	operator String() const;
};

// Stored inline in the 16-byte Variant payload.
static_assert(sizeof(Quat) == 16, "Quat must fit the Variant payload");

_FORCE_INLINE_ Quat operator*(real_t p_s, const Quat &p_q) {
	return p_q * p_s;
}
