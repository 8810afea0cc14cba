/*
 * Out-of-line arithmetic for a three-component vector: normalizing, snapping, rotation,
 * interpolation, projection and reflection. The const variants copy the vector and run the
 * in-place method on the copy, so a change to normalize(), snap() or rotate() changes both forms.
 * slerp() builds on angle_to(), cross() and rotated(), and bounce() is the negated reflect().
 */
#include "core/math/vector3.h"

#include "core/math/basis.h"
#include "core/string/string.h"

void Vector3::normalize() {
	real_t lengthsq = length_squared();
	// A zero vector has no direction, so it stays zero instead of being divided by zero.
	if (lengthsq == 0) {
		x = y = z = 0;
		return;
	}
	real_t length = Math::sqrt(lengthsq);
	x /= length;
	y /= length;
	z /= length;
}

Vector3 Vector3::normalized() const {
	Vector3 v = *this;
	v.normalize();
	return v;
}

bool Vector3::is_normalized() const {
	return Math::is_equal_approx(length_squared(), (real_t)1.0, (real_t)UNIT_EPSILON);
}

void Vector3::snap(const Vector3 &p_val) {
	x = Math::stepify(x, p_val.x);
	y = Math::stepify(y, p_val.y);
	z = Math::stepify(z, p_val.z);
}

Vector3 Vector3::snapped(const Vector3 &p_val) const {
	Vector3 v = *this;
	v.snap(p_val);
	return v;
}

void Vector3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = Basis(p_axis, p_phi).xform(*this);
}

Vector3 Vector3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	Vector3 r = *this;
	r.rotate(p_axis, p_phi);
	return r;
}

Vector3 Vector3::linear_interpolate(const Vector3 &p_to, real_t p_weight) const {
	return Vector3(x + (p_weight * (p_to.x - x)), y + (p_weight * (p_to.y - y)), z + (p_weight * (p_to.z - z)));
}

Vector3 Vector3::slerp(const Vector3 &p_to, real_t p_weight) const {
	real_t theta = angle_to(p_to);
	Vector3 axis = cross(p_to);
	if (axis.length_squared() == 0) {
		if (theta < (real_t)(Math_PI * 0.5)) {
			// Same direction (or a zero vector): nothing to turn.
			return *this;
		}
		// Opposite directions: every perpendicular axis is a shortest path;
		// take one that is well defined for this vector.
		axis = Math::abs(x) < Math::abs(y) ? cross(Vector3(1, 0, 0)) : cross(Vector3(0, 1, 0));
		if (axis.length_squared() == 0) {
			axis = cross(Vector3(0, 0, 1));
		}
	}
	// Turning about the cross product leads toward p_to: from (2, 0, 0) to (0, 1, 0) at weight 0.5
	// the angle is 45 degrees and the result about (1.41, 1.41, 0).
	return rotated(axis.normalized(), theta * p_weight);
}

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const {
	const Vector3 &p0 = p_pre_a;
	const Vector3 &p1 = *this;
	const Vector3 &p2 = p_b;
	const Vector3 &p3 = p_post_b;
	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;
	return 0.5f * ((p1 * 2.0f) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

Vector3 Vector3::move_toward(const Vector3 &p_to, real_t p_delta) const {
	Vector3 delta = p_to - *this;
	real_t len = delta.length();
	// Stops at p_to instead of passing it, and keeps a near-zero len out of the division below.
	if (len <= p_delta || len < (real_t)CMP_EPSILON) {
		return p_to;
	}
	return *this + delta / len * p_delta;
}

Basis Vector3::outer(const Vector3 &p_b) const {
	Vector3 row0(x * p_b.x, x * p_b.y, x * p_b.z);
	Vector3 row1(y * p_b.x, y * p_b.y, y * p_b.z);
	Vector3 row2(z * p_b.x, z * p_b.y, z * p_b.z);
	return Basis(row0, row1, row2);
}

Basis Vector3::to_diagonal_matrix() const {
	return Basis(x, 0, 0, 0, y, 0, 0, 0, z);
}

// Neither vector has to be normalized, because both atan2 arguments grow by the same factor. The
// result lies between 0 and pi.
real_t Vector3::angle_to(const Vector3 &p_to) const {
	return Math::atan2(cross(p_to).length(), dot(p_to));
}

Vector3 Vector3::posmod(real_t p_mod) const {
	return Vector3(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod), Math::fposmod(z, p_mod));
}

Vector3 Vector3::posmodv(const Vector3 &p_modv) const {
	return Vector3(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y), Math::fposmod(z, p_modv.z));
}

// Dividing by the squared length allows a p_to of any length except zero.
Vector3 Vector3::project(const Vector3 &p_to) const {
	return p_to * (dot(p_to) / p_to.length_squared());
}

// Removes the part along p_normal, which must have length 1: (1, -1, 0) with normal (0, 1, 0) has
// dot -1 and gives (1, 0, 0).
Vector3 Vector3::slide(const Vector3 &p_normal) const {
	return *this - p_normal * dot(p_normal);
}

Vector3 Vector3::bounce(const Vector3 &p_normal) const {
	return -reflect(p_normal);
}

// Mirrors about the line along p_normal, not about the plane: (1, -1, 0) with normal (0, 1, 0)
// gives (-1, -1, 0), which bounce() negates to (1, 1, 0).
Vector3 Vector3::reflect(const Vector3 &p_normal) const {
	return 2.0f * p_normal * dot(p_normal) - *this;
}

bool Vector3::is_equal_approx(const Vector3 &p_v) const {
	return Math::is_equal_approx(x, p_v.x) && Math::is_equal_approx(y, p_v.y) && Math::is_equal_approx(z, p_v.z);
}

Vector3::operator String() const {
	return "(" + rtos(x) + ", " + rtos(y) + ", " + rtos(z) + ")";
}
