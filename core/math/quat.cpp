#include "core/math/quat.h"

#include "core/math/basis.h"
#include "core/string/string.h"

Quat::Quat(const Basis &p_basis) {
	// Shepperd's method: take the square root of the largest of the four
	// candidate terms, so the divisor never comes close to zero.
	const Vector3 *m = p_basis.elements;
	real_t trace = m[0][0] + m[1][1] + m[2][2];
	real_t temp[4];
	if (trace > 0) {
		real_t s = Math::sqrt(trace + 1.0f);
		temp[3] = s * 0.5f;
		s = 0.5f / s;
		temp[0] = (m[2][1] - m[1][2]) * s;
		temp[1] = (m[0][2] - m[2][0]) * s;
		temp[2] = (m[1][0] - m[0][1]) * s;
	} else {
		int i = m[0][0] < m[1][1] ? (m[1][1] < m[2][2] ? 2 : 1) : (m[0][0] < m[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;
		// With a non-positive trace and m[i][i] the largest diagonal entry
		// this is at least 1, so the root and the division are safe.
		real_t s = Math::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
		temp[i] = s * 0.5f;
		s = 0.5f / s;
		temp[3] = (m[k][j] - m[j][k]) * s;
		temp[j] = (m[j][i] + m[i][j]) * s;
		temp[k] = (m[k][i] + m[i][k]) * s;
	}
	set(temp[0], temp[1], temp[2], temp[3]);
}

Quat::Quat(const Vector3 &p_v0, const Vector3 &p_v1) {
	Vector3 v0 = p_v0.normalized();
	Vector3 v1 = p_v1.normalized();
	Vector3 c = v0.cross(v1);
	real_t d = v0.dot(v1);
	if (d < -1.0f + (real_t)CMP_EPSILON) {
		// Opposite directions: half a turn about any axis perpendicular to v0.
		Vector3 axis = Math::abs(v0.x) < Math::abs(v0.y) ? v0.cross(Vector3(1, 0, 0)) : v0.cross(Vector3(0, 1, 0));
		axis.normalize();
		set(axis.x, axis.y, axis.z, 0);
		return;
	}
	real_t s = Math::sqrt((1.0f + d) * 2.0f);
	real_t rs = 1.0f / s;
	set(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
}

real_t Quat::length() const {
	return Math::sqrt(length_squared());
}

void Quat::normalize() {
	real_t l = length();
	// The zero quaternion has no direction; leave it rather than fill it with NaN.
	if (l == 0) {
		return;
	}
	*this /= l;
}

Quat Quat::normalized() const {
	Quat q = *this;
	q.normalize();
	return q;
}

bool Quat::is_normalized() const {
	return Math::is_equal_approx(length_squared(), (real_t)1.0, (real_t)UNIT_EPSILON);
}

bool Quat::is_equal_approx(const Quat &p_quat) const {
	return Math::is_equal_approx(x, p_quat.x) && Math::is_equal_approx(y, p_quat.y) && Math::is_equal_approx(z, p_quat.z) && Math::is_equal_approx(w, p_quat.w);
}

void Quat::set_euler_xyz(const Vector3 &p_euler) {
	*this = Quat(Vector3(1, 0, 0), p_euler.x) * Quat(Vector3(0, 1, 0), p_euler.y) * Quat(Vector3(0, 0, 1), p_euler.z);
}

Vector3 Quat::get_euler_xyz() const {
	return Basis(*this).get_euler_xyz();
}

void Quat::set_euler_yxz(const Vector3 &p_euler) {
	// Closed form of Y(y) * X(x) * Z(z) built from half-angle quaternions.
	real_t cy = Math::cos(p_euler.y * 0.5f);
	real_t sy = Math::sin(p_euler.y * 0.5f);
	real_t cx = Math::cos(p_euler.x * 0.5f);
	real_t sx = Math::sin(p_euler.x * 0.5f);
	real_t cz = Math::cos(p_euler.z * 0.5f);
	real_t sz = Math::sin(p_euler.z * 0.5f);
	set(cy * sx * cz + sy * cx * sz,
		sy * cx * cz - cy * sx * sz,
		cy * cx * sz - sy * sx * cz,
		cy * cx * cz + sy * sx * sz);
}

Vector3 Quat::get_euler_yxz() const {
	return Basis(*this).get_euler_yxz();
}

void Quat::set_axis_angle(const Vector3 &p_axis, real_t p_angle) {
	real_t d = p_axis.length();
	if (d == 0) {
		set(0, 0, 0, 1);
		return;
	}
	real_t sin_angle = Math::sin(p_angle * 0.5f);
	real_t cos_angle = Math::cos(p_angle * 0.5f);
	real_t s = sin_angle / d;
	set(p_axis.x * s, p_axis.y * s, p_axis.z * s, cos_angle);
}

void Quat::get_axis_angle(Vector3 &r_axis, real_t &r_angle) const {
	Quat q = normalized();
	real_t w_clamped = CLAMP(q.w, (real_t)-1.0, (real_t)1.0);
	r_angle = 2.0f * Math::acos(w_clamped);
	real_t s = Math::sqrt(1.0f - w_clamped * w_clamped);
	if (s < (real_t)CMP_EPSILON) {
		// No rotation: any axis will do.
		r_axis = Vector3(1, 0, 0);
		return;
	}
	r_axis = Vector3(q.x / s, q.y / s, q.z / s);
}

Quat Quat::slerp(const Quat &p_to, real_t p_weight) const {
	Quat to1;
	real_t cosom = dot(p_to);
	// q and -q are the same rotation; take the one on the shorter arc.
	if (cosom < 0) {
		cosom = -cosom;
		to1 = -p_to;
	} else {
		to1 = p_to;
	}
	real_t scale0, scale1;
	if ((1.0f - cosom) > (real_t)CMP_EPSILON) {
		real_t omega = Math::acos(cosom);
		real_t sinom = Math::sin(omega);
		scale0 = Math::sin((1.0f - p_weight) * omega) / sinom;
		scale1 = Math::sin(p_weight * omega) / sinom;
	} else {
		// Nearly the same rotation: sin(omega) would vanish, and the arc is
		// straight enough for a linear blend.
		scale0 = 1.0f - p_weight;
		scale1 = p_weight;
	}
	return Quat(scale0 * x + scale1 * to1.x,
				scale0 * y + scale1 * to1.y,
				scale0 * z + scale1 * to1.z,
				scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &p_to, real_t p_weight) const {
	const Quat &from = *this;
	real_t dot = from.dot(p_to);
	if (Math::abs(dot) > 0.9999f) {
		if (dot < 0) {
			// p_to is -from, the same rotation; the unflipped path between
			// them is a full turn about an undefined axis.
			return from;
		}
		return Quat(from.x + (p_to.x - from.x) * p_weight,
					from.y + (p_to.y - from.y) * p_weight,
					from.z + (p_to.z - from.z) * p_weight,
					from.w + (p_to.w - from.w) * p_weight)
			.normalized();
	}
	real_t theta = Math::acos(dot);
	real_t sin_t = 1.0f / Math::sin(theta);
	real_t new_factor = Math::sin(p_weight * theta) * sin_t;
	real_t inv_factor = Math::sin((1.0f - p_weight) * theta) * sin_t;
	return Quat(inv_factor * from.x + new_factor * p_to.x,
				inv_factor * from.y + new_factor * p_to.y,
				inv_factor * from.z + new_factor * p_to.z,
				inv_factor * from.w + new_factor * p_to.w);
}

Quat Quat::cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const {
	// Squad-like blend: interpolate along the end points and along the
	// control points, then between the two with a weight that is 0 at both
	// ends, so the curve still starts at this and ends at p_b.
	real_t t2 = (1.0f - p_weight) * p_weight * 2.0f;
	Quat sp = slerp(p_b, p_weight);
	Quat sq = p_pre_a.slerpni(p_post_b, p_weight);
	return sp.slerpni(sq, t2);
}

Vector3 Quat::xform(const Vector3 &p_v) const {
	Vector3 u(x, y, z);
	return p_v * (w * w - u.dot(u)) + u * (2.0f * u.dot(p_v)) + u.cross(p_v) * (2.0f * w);
}

Quat Quat::operator*(const Quat &p_q) const {
	return Quat(w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y,
				w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
				w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x,
				w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
}

Quat::operator String() const {
	return "(" + rtos(x) + ", " + rtos(y) + ", " + rtos(z) + ", " + rtos(w) + ")";
}
