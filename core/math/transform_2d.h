// Transform2D: a 2x3 affine transform stored as three columns, elements[0]
// the x axis, elements[1] the y axis and elements[2] the origin. A point p
// maps to x * p.x + y * p.y + origin.
// The basis decomposes as rotation * scale (scale applied first, in the
// local frame); get_rotation, get_scale and interpolate_with all use that
// convention, with a mirroring carried by a negative y scale.
#pragma once

#include "core/math/rect2.h"

class String;
struct Transform;

struct Transform2D {
	Vector2 elements[3];

	Transform2D() {
		elements[0][0] = 1.0;
		elements[1][1] = 1.0;
	}
	Transform2D(real_t p_xx, real_t p_xy, real_t p_yx, real_t p_yy, real_t p_ox, real_t p_oy) {
		elements[0] = Vector2(p_xx, p_xy);
		elements[1] = Vector2(p_yx, p_yy);
		elements[2] = Vector2(p_ox, p_oy);
	}
	Transform2D(const Vector2 &p_x, const Vector2 &p_y, const Vector2 &p_origin) {
		elements[0] = p_x;
		elements[1] = p_y;
		elements[2] = p_origin;
	}
	Transform2D(real_t p_rot, const Vector2 &p_pos);
	// The x/y part of a 3D transform, dropping z.
	explicit Transform2D(const Transform &p_transform);

	_FORCE_INLINE_ real_t tdotx(const Vector2 &p_v) const { return elements[0][0] * p_v.x + elements[1][0] * p_v.y; }
	_FORCE_INLINE_ real_t tdoty(const Vector2 &p_v) const { return elements[0][1] * p_v.x + elements[1][1] * p_v.y; }

	const Vector2 &operator[](int p_idx) const {
		CRASH_BAD_INDEX(p_idx, 3);
		return elements[p_idx];
	}
	Vector2 &operator[](int p_idx) {
		CRASH_BAD_INDEX(p_idx, 3);
		return elements[p_idx];
	}

	Vector2 get_axis(int p_axis) const {
		CRASH_BAD_INDEX(p_axis, 3);
		return elements[p_axis];
	}
	void set_axis(int p_axis, const Vector2 &p_vec) {
		CRASH_BAD_INDEX(p_axis, 3);
		elements[p_axis] = p_vec;
	}

	// Inverse for a rotation-only basis (transposes it).
	void invert();
	Transform2D inverse() const;
	// Inverse of any invertible basis; a singular one reports and stays.
	void affine_invert();
	Transform2D affine_inverse() const;

	void set_rotation(real_t p_rot);
	real_t get_rotation() const;
	void set_rotation_and_scale(real_t p_rot, const Size2 &p_scale);
	void rotate(real_t p_phi);

	// Scales the basis rows and the origin: a scaling in the parent frame.
	void scale(const Size2 &p_scale);
	void scale_basis(const Size2 &p_scale);
	// Moves along the transform's own axes.
	void translate(real_t p_tx, real_t p_ty);
	void translate(const Vector2 &p_translation);

	real_t basis_determinant() const;
	Size2 get_scale() const;

	const Vector2 &get_origin() const { return elements[2]; }
	void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }

	Transform2D scaled(const Size2 &p_scale) const;
	Transform2D basis_scaled(const Size2 &p_scale) const;
	Transform2D translated(const Vector2 &p_offset) const;
	Transform2D rotated(real_t p_phi) const;
	Transform2D untranslated() const;

	void orthonormalize();
	Transform2D orthonormalized() const;
	bool is_equal_approx(const Transform2D &p_transform) const;

	bool operator==(const Transform2D &p_transform) const;
	bool operator!=(const Transform2D &p_transform) const;
	void operator*=(const Transform2D &p_transform);
	Transform2D operator*(const Transform2D &p_transform) const;

	// Interpolates origin, rotation (the shorter way) and scale separately.
	Transform2D interpolate_with(const Transform2D &p_transform, real_t p_c) const;

	_FORCE_INLINE_ Vector2 basis_xform(const Vector2 &p_vec) const { return Vector2(tdotx(p_vec), tdoty(p_vec)); }
	_FORCE_INLINE_ Vector2 basis_xform_inv(const Vector2 &p_vec) const { return Vector2(elements[0].dot(p_vec), elements[1].dot(p_vec)); }
	_FORCE_INLINE_ Vector2 xform(const Vector2 &p_vec) const { return Vector2(tdotx(p_vec), tdoty(p_vec)) + elements[2]; }
	// Exact inverse only for a rotation-only basis (uses the transpose).
	_FORCE_INLINE_ Vector2 xform_inv(const Vector2 &p_vec) const {
		Vector2 v = p_vec - elements[2];
		return Vector2(elements[0].dot(v), elements[1].dot(v));
	}
	// Bounding rectangle of the transformed rectangle.
	Rect2 xform(const Rect2 &p_rect) const;
	Rect2 xform_inv(const Rect2 &p_rect) const;

	// "((x axis), (y axis), (origin))".
	operator String() const;
};
