// Transform: a 3D affine transform, a Basis followed by a translation.
// xform(v) == basis.xform(v) + origin; products compose right to left.
#pragma once

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"

class String;
struct Transform2D;

struct Transform {
	Basis basis;
	Vector3 origin;

	Transform() {}
	Transform(const Basis &p_basis, const Vector3 &p_origin)
		: basis(p_basis), origin(p_origin) {}
	explicit Transform(const Basis &p_basis)
		: basis(p_basis) {}
	// The basis rows followed by the origin.
	Transform(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz, real_t p_ox, real_t p_oy, real_t p_oz)
		: basis(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz), origin(p_ox, p_oy, p_oz) {}
	// From the three axes (columns of the basis) and the origin.
	Transform(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z, const Vector3 &p_origin)
		: basis(Basis::from_axes(p_x, p_y, p_z)), origin(p_origin) {}
	// A 2D transform in the z = 0 plane.
	explicit Transform(const Transform2D &p_transform);

	// Inverse for a rotation-only basis (transposes it).
	void invert();
	Transform inverse() const;
	// Inverse of any invertible basis.
	void affine_invert();
	Transform affine_inverse() const;

	// Rotation in the parent frame (origin included).
	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
	void rotate(const Vector3 &p_axis, real_t p_phi);
	void rotate_basis(const Vector3 &p_axis, real_t p_phi);

	// Points -Z at p_target with +Y as close to p_up as possible. The
	// target must differ from the origin and p_up must not be parallel to
	// the view direction; otherwise reports and leaves the transform.
	void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

	// Scaling in the parent frame (origin included).
	void scale(const Vector3 &p_scale);
	Transform scaled(const Vector3 &p_scale) const;
	void scale_basis(const Vector3 &p_scale);
	// Moves along the transform's own axes.
	void translate(real_t p_tx, real_t p_ty, real_t p_tz);
	void translate(const Vector3 &p_translation);
	Transform translated(const Vector3 &p_translation) const;

	const Basis &get_basis() const { return basis; }
	void set_basis(const Basis &p_basis) { basis = p_basis; }
	const Vector3 &get_origin() const { return origin; }
	void set_origin(const Vector3 &p_origin) { origin = p_origin; }

	void orthonormalize();
	Transform orthonormalized() const;
	bool is_equal_approx(const Transform &p_transform) const;

	bool operator==(const Transform &p_transform) const { return basis == p_transform.basis && origin == p_transform.origin; }
	bool operator!=(const Transform &p_transform) const { return !(*this == p_transform); }

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(basis[0].dot(p_vector) + origin.x, basis[1].dot(p_vector) + origin.y, basis[2].dot(p_vector) + origin.z);
	}
	// Exact inverse only for a rotation-only basis (uses the transpose).
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const {
		Vector3 v = p_vector - origin;
		return basis.xform_inv(v);
	}
	// Planes map through the inverse transpose, so scaled and skewed
	// transforms keep the normal perpendicular to the moved plane.
	Plane xform(const Plane &p_plane) const;
	Plane xform_inv(const Plane &p_plane) const;
	// Bounding box of the transformed box.
	AABB xform(const AABB &p_aabb) const;
	AABB xform_inv(const AABB &p_aabb) const;

	void operator*=(const Transform &p_transform);
	Transform operator*(const Transform &p_transform) const;

	// Interpolates rotation (slerp), scale and origin separately.
	Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

	// "(basis) - (origin)", the basis as for Basis.
	operator String() const;
};
