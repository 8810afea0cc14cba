/*
 * Implements the 3D affine transform: inversion, composition, aiming at a target, and mapping of
 * planes and boxes. The mutating methods do the arithmetic, and their const counterparts copy the
 * transform, mutate the copy and return it; only rotation runs the other way, with rotate
 * assigning the result of rotated. The basis is indexed by row, so basis[i] dotted with a vector
 * gives output component i.
 */
#include "core/math/transform.h"

#include "core/math/transform_2d.h"
#include "core/string/string.h"

// The 2D transform stores columns and the basis stores rows, so the indices swap. Row 2 and column
// 2 are not assigned and keep the values of the default Basis.
Transform::Transform(const Transform2D &p_transform) {
	basis.elements[0][0] = p_transform.elements[0][0];
	basis.elements[1][0] = p_transform.elements[0][1];
	basis.elements[0][1] = p_transform.elements[1][0];
	basis.elements[1][1] = p_transform.elements[1][1];
	origin = Vector3(p_transform.elements[2][0], p_transform.elements[2][1], 0);
}

void Transform::invert() {
	// The basis must be transposed first: solving B * q + o = p gives q = B' * p - B' * o, so the
	// new origin is the negated old one passed through the already inverted basis.
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
	Transform ret = *this;
	ret.invert();
	return ret;
}

void Transform::affine_invert() {
	// Same order as invert, but with a true inverse: scale 2 with origin (4, 0, 0) becomes scale
	// 0.5 with origin (-2, 0, 0).
	basis.invert();
	origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
	Transform ret = *this;
	ret.affine_invert();
	return ret;
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	// Multiplying from the left turns the origin as well, whereas rotate_basis leaves it in place.
	return Transform(Basis(p_axis, p_phi), Vector3()) * (*this);
}

void Transform::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = rotated(p_axis, p_phi);
}

void Transform::rotate_basis(const Vector3 &p_axis, real_t p_phi) {
	basis.rotate(p_axis, p_phi);
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	Vector3 v_z = p_eye - p_target;
	FAIL_COND_MSG(v_z.length_squared() == 0, "The transform's origin and target can't be equal.");
	v_z.normalize();
	// For eye (0, 0, 5), target (0, 0, 0) and up (0, 1, 0), v_z is (0, 0, 1), v_x is (1, 0, 0) and
	// v_y is (0, 1, 0), the identity basis. Swapping the operands of either cross product would
	// flip an axis.
	Vector3 v_x = p_up.cross(v_z);
	FAIL_COND_MSG(v_x.length_squared() == 0, "The up vector can't be zero or parallel to the direction to the target.");
	// Recompute Y from Z and X so the three are perpendicular even when
	// p_up was not.
	Vector3 v_y = v_z.cross(v_x);
	v_x.normalize();
	v_y.normalize();
	basis = Basis::from_axes(v_x, v_y, v_z);
	origin = p_eye;
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Transform t = *this;
	t.set_look_at(origin, p_target, p_up);
	return t;
}

void Transform::scale(const Vector3 &p_scale) {
	basis.scale(p_scale);
	origin *= p_scale;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	Transform t = *this;
	t.scale(p_scale);
	return t;
}

void Transform::scale_basis(const Vector3 &p_scale) {
	basis.scale(p_scale);
}

void Transform::translate(real_t p_tx, real_t p_ty, real_t p_tz) {
	translate(Vector3(p_tx, p_ty, p_tz));
}

void Transform::translate(const Vector3 &p_translation) {
	for (int i = 0; i < 3; i++) {
		// The offset goes through the basis, so a scaled basis also scales the distance moved.
		origin[i] += basis[i].dot(p_translation);
	}
}

Transform Transform::translated(const Vector3 &p_translation) const {
	Transform t = *this;
	t.translate(p_translation);
	return t;
}

void Transform::orthonormalize() {
	basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
	Transform t = *this;
	t.orthonormalize();
	return t;
}

bool Transform::is_equal_approx(const Transform &p_transform) const {
	return basis.is_equal_approx(p_transform.basis) && origin.is_equal_approx(p_transform.origin);
}

// A point of the plane, whatever the length of its normal.
static Vector3 _plane_point(const Plane &p_plane) {
	real_t len_sq = p_plane.normal.length_squared();
	// Normal (0, 2, 0) with d = 4 gives the point (0, 2, 0), whose dot with the normal is 4 again.
	// A zero normal returns the zero vector instead of dividing by zero.
	return len_sq == 0 ? Vector3() : p_plane.normal * (p_plane.d / len_sq);
}

Plane Transform::xform(const Plane &p_plane) const {
	Vector3 point = xform(_plane_point(p_plane));
	// The basis must be invertible. Under a uniform scale of 2 the plane y = 1 gets normal (0,
	// 0.5, 0), normalized to (0, 1, 0); d is then recomputed from the moved point as 2.
	Vector3 normal = basis.inverse().transposed().xform(p_plane.normal);
	normal.normalize();
	return Plane(normal, normal.dot(point));
}

Plane Transform::xform_inv(const Plane &p_plane) const {
	// Points map through the transpose here, so normals map through the
	// inverse transpose of the transpose: the inverse.
	Vector3 point = xform_inv(_plane_point(p_plane));
	Vector3 normal = basis.inverse().xform(p_plane.normal);
	normal.normalize();
	return Plane(normal, normal.dot(point));
}

AABB Transform::xform(const AABB &p_aabb) const {
	// Each output extent is the sum of the extremes of every basis entry
	// times the input extent along that axis.
	Vector3 min = p_aabb.position;
	Vector3 max = p_aabb.position + p_aabb.size;
	Vector3 tmin, tmax;
	for (int i = 0; i < 3; i++) {
		tmin[i] = tmax[i] = origin[i];
		for (int j = 0; j < 3; j++) {
			real_t e = basis[i][j] * min[j];
			real_t f = basis[i][j] * max[j];
			// A negative basis entry swaps the extremes: entry -1 over the range 1 to 3 gives e =
			// -1 and f = -3, so f belongs to the minimum.
			if (e < f) {
				tmin[i] += e;
				tmax[i] += f;
			} else {
				tmin[i] += f;
				tmax[i] += e;
			}
		}
	}
	return AABB(tmin, tmax - tmin);
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
	AABB ret;
	for (int i = 0; i < 8; i++) {
		Vector3 point = xform_inv(p_aabb.get_endpoint(i));
		if (i == 0) {
			// The first corner replaces the default position, so the box grows from a real corner.
			ret.position = point;
		} else {
			ret.expand_to(point);
		}
	}
	return ret;
}

void Transform::operator*=(const Transform &p_transform) {
	// The origin must be updated before the basis, because xform still has to use the old one.
	origin = xform(p_transform.origin);
	basis *= p_transform.basis;
}

Transform Transform::operator*(const Transform &p_transform) const {
	Transform t = *this;
	t *= p_transform;
	return t;
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
	Transform interp;
	interp.basis = basis.slerp(p_transform.basis, p_c);
	// The weight is not clamped here, so values outside 0 to 1 extrapolate the origin.
	interp.origin = origin.linear_interpolate(p_transform.origin, p_c);
	return interp;
}

Transform::operator String() const {
	return String(basis) + " - " + String(origin);
}
