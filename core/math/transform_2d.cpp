/*
 * Implements the 2D affine transform: building it from an angle and scale, inverting, composing,
 * decomposing and mapping rectangles. Elements are indexed column first, then row, and point
 * mapping goes through tdotx and tdoty, which each read one row across the two axes. set_rotation
 * and interpolate_with split the basis with get_rotation and get_scale and rebuild it with
 * set_rotation_and_scale, which yields perpendicular axes, so any skew is lost. The const variants
 * copy the transform, apply the in-place method and return the copy.
 */
#include "core/math/transform_2d.h"

#include "core/math/transform.h"
#include "core/string/string.h"

// A positive angle turns +x toward +y: a quarter turn maps (1, 0) to (0, 1).
Transform2D::Transform2D(real_t p_rot, const Vector2 &p_pos) {
	real_t cr = Math::cos(p_rot);
	real_t sr = Math::sin(p_rot);
	elements[0][0] = cr;
	elements[0][1] = sr;
	elements[1][0] = -sr;
	elements[1][1] = cr;
	elements[2] = p_pos;
}

Transform2D::Transform2D(const Transform &p_transform) {
	const Basis &basis = p_transform.basis;
	// Each 2D axis is a column of the 3D basis, so it is the row index that varies within a pair.
	elements[0] = Vector2(basis.elements[0][0], basis.elements[1][0]);
	elements[1] = Vector2(basis.elements[0][1], basis.elements[1][1]);
	elements[2] = Vector2(p_transform.origin.x, p_transform.origin.y);
}

void Transform2D::invert() {
	// Swapping the off-diagonal entries transposes the basis. It has to precede the origin line,
	// which needs the inverted basis.
	SWAP(elements[0][1], elements[1][0]);
	elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::inverse() const {
	Transform2D inv = *this;
	inv.invert();
	return inv;
}

void Transform2D::affine_invert() {
	real_t det = basis_determinant();
	FAIL_COND(det == 0);
	real_t idet = 1.0f / det;
	// Adjugate over determinant: the diagonal entries trade places and the off-diagonal ones
	// change sign. Axes (2, 0) and (0, 4) have determinant 8 and become (0.5, 0) and (0, 0.25). As
	// in invert, the origin comes last because it is mapped by the new basis.
	SWAP(elements[0][0], elements[1][1]);
	elements[0] *= Vector2(idet, -idet);
	elements[1] *= Vector2(-idet, idet);
	elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::affine_inverse() const {
	Transform2D inv = *this;
	inv.affine_invert();
	return inv;
}

void Transform2D::set_rotation(real_t p_rot) {
	// The scale is read before the axes are overwritten, and its sign carries a mirroring over to
	// the new rotation.
	set_rotation_and_scale(p_rot, get_scale());
}

real_t Transform2D::get_rotation() const {
	// The angle of the x axis alone; a flipped y axis shows up in get_scale instead.
	return Math::atan2(elements[0].y, elements[0].x);
}

void Transform2D::set_rotation_and_scale(real_t p_rot, const Size2 &p_scale) {
	real_t cr = Math::cos(p_rot);
	real_t sr = Math::sin(p_rot);
	// Each factor multiplies a whole axis, so lengths change before the rotation applies. The
	// origin is not touched.
	elements[0][0] = cr * p_scale.x;
	elements[0][1] = sr * p_scale.x;
	elements[1][0] = -sr * p_scale.y;
	elements[1][1] = cr * p_scale.y;
}

// The rotation is the left operand, so the origin swings around the parent's origin too.
void Transform2D::rotate(real_t p_phi) {
	*this = Transform2D(p_phi, Vector2()) * (*this);
}

void Transform2D::scale(const Size2 &p_scale) {
	scale_basis(p_scale);
	elements[2] *= p_scale;
}

void Transform2D::scale_basis(const Size2 &p_scale) {
	// Here p_scale.x multiplies the x component of both axes, not the x axis as in
	// set_rotation_and_scale. A non-uniform scale on a rotated basis can therefore skew it.
	elements[0][0] *= p_scale.x;
	elements[0][1] *= p_scale.y;
	elements[1][0] *= p_scale.x;
	elements[1][1] *= p_scale.y;
}

void Transform2D::translate(real_t p_tx, real_t p_ty) {
	translate(Vector2(p_tx, p_ty));
}

void Transform2D::translate(const Vector2 &p_translation) {
	// With a basis scaled by 2, translating by (3, 0) moves the origin by (6, 0).
	elements[2] += basis_xform(p_translation);
}

real_t Transform2D::basis_determinant() const {
	return elements[0].x * elements[1].y - elements[0].y * elements[1].x;
}

Size2 Transform2D::get_scale() const {
	// Lengths cannot show a mirroring, so the determinant's sign supplies it. Axes (-1, 0) and (0,
	// 1) read as scale (1, -1) with a rotation of pi, which rebuilds the same basis. A zero
	// determinant counts as positive.
	real_t det_sign = basis_determinant() < 0 ? -1.0f : 1.0f;
	return Size2(elements[0].length(), det_sign * elements[1].length());
}

Transform2D Transform2D::scaled(const Size2 &p_scale) const {
	Transform2D copy = *this;
	copy.scale(p_scale);
	return copy;
}

Transform2D Transform2D::basis_scaled(const Size2 &p_scale) const {
	Transform2D copy = *this;
	copy.scale_basis(p_scale);
	return copy;
}

Transform2D Transform2D::translated(const Vector2 &p_offset) const {
	Transform2D copy = *this;
	copy.translate(p_offset);
	return copy;
}

Transform2D Transform2D::rotated(real_t p_phi) const {
	Transform2D copy = *this;
	copy.rotate(p_phi);
	return copy;
}

Transform2D Transform2D::untranslated() const {
	Transform2D copy = *this;
	copy.elements[2] = Vector2();
	return copy;
}

void Transform2D::orthonormalize() {
	// Gram-Schmidt: keep the x axis direction, make y perpendicular to it.
	Vector2 x = elements[0];
	Vector2 y = elements[1];
	x.normalize();
	// Subtracting the projection this way relies on x already having unit length.
	y = y - x * x.dot(y);
	y.normalize();
	elements[0] = x;
	elements[1] = y;
}

Transform2D Transform2D::orthonormalized() const {
	Transform2D on = *this;
	on.orthonormalize();
	return on;
}

bool Transform2D::is_equal_approx(const Transform2D &p_transform) const {
	return elements[0].is_equal_approx(p_transform.elements[0]) && elements[1].is_equal_approx(p_transform.elements[1]) && elements[2].is_equal_approx(p_transform.elements[2]);
}

bool Transform2D::operator==(const Transform2D &p_transform) const {
	for (int i = 0; i < 3; i++) {
		// The comparison is exact; is_equal_approx is the one that tolerates rounding.
		if (elements[i] != p_transform.elements[i]) {
			return false;
		}
	}
	return true;
}

bool Transform2D::operator!=(const Transform2D &p_transform) const {
	return !(*this == p_transform);
}

void Transform2D::operator*=(const Transform2D &p_transform) {
	// The origin goes first, while the basis is still the old one. The four products wait in
	// locals because writing an axis early would corrupt the remaining ones.
	elements[2] = xform(p_transform.elements[2]);
	real_t x0 = tdotx(p_transform.elements[0]);
	real_t x1 = tdoty(p_transform.elements[0]);
	real_t y0 = tdotx(p_transform.elements[1]);
	real_t y1 = tdoty(p_transform.elements[1]);
	elements[0][0] = x0;
	elements[0][1] = x1;
	elements[1][0] = y0;
	elements[1][1] = y1;
}

Transform2D Transform2D::operator*(const Transform2D &p_transform) const {
	Transform2D t = *this;
	t *= p_transform;
	return t;
}

Transform2D Transform2D::interpolate_with(const Transform2D &p_transform, real_t p_c) const {
	real_t r1 = get_rotation();
	real_t r2 = p_transform.get_rotation();
	// Shortest signed angle from r1 to r2, in [-pi, pi].
	real_t delta = Math::fposmod(r2 - r1 + (real_t)Math_PI, (real_t)Math_TAU) - (real_t)Math_PI;
	Transform2D res;
	// From 170 to -170 degrees delta is 20, so halfway lies at 180 rather than 0. If only one side
	// is mirrored, the y scale passes through zero on the way: 1 to -1 gives 0 at weight 0.5.
	res.set_rotation_and_scale(r1 + delta * p_c, get_scale().linear_interpolate(p_transform.get_scale(), p_c));
	res.elements[2] = get_origin().linear_interpolate(p_transform.get_origin(), p_c);
	return res;
}

Rect2 Transform2D::xform(const Rect2 &p_rect) const {
	Vector2 x = elements[0] * p_rect.size.x;
	Vector2 y = elements[1] * p_rect.size.y;
	Vector2 pos = xform(p_rect.position);
	Rect2 new_rect;
	// Starting from a transformed corner with zero size keeps the point (0, 0) from being pulled
	// into the bounds.
	new_rect.position = pos;
	new_rect.expand_to(pos + x);
	new_rect.expand_to(pos + y);
	new_rect.expand_to(pos + x + y);
	return new_rect;
}

Rect2 Transform2D::xform_inv(const Rect2 &p_rect) const {
	// All four corners are needed, since under rotation any of them may be the extreme one.
	Vector2 ends[4] = {
		xform_inv(p_rect.position),
		xform_inv(Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y)),
	};
	Rect2 new_rect;
	new_rect.position = ends[0];
	new_rect.expand_to(ends[1]);
	new_rect.expand_to(ends[2]);
	new_rect.expand_to(ends[3]);
	return new_rect;
}

Transform2D::operator String() const {
	return "(" + String(elements[0]) + ", " + String(elements[1]) + ", " + String(elements[2]) + ")";
}
