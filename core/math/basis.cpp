/*
 * Stores a 3x3 matrix as three rows and converts it to and from Euler angles, quaternions, axis
 * and angle, and scale. Rotations multiply from the left, so they act after what the matrix
 * already does. Reading a rotation back first strips scale by orthonormalizing and then turns a
 * mirrored result into a proper rotation, while get_scale() carries the matching sign; the two
 * must change together. Most copying forms duplicate the matrix and run the in-place one, but the
 * rotate() overloads assign the result of rotated().
 */
#include "core/math/basis.h"

#include "core/string/string.h"

// A 2x2 determinant. Giving the columns in reverse order flips its sign, which is how the calls in
// invert() carry the cofactor signs: cofac(1, 2, 2, 0) is already the negated minor.
#define cofac(row1, col1, row2, col2) \
	(elements[row1][col1] * elements[row2][col2] - elements[row1][col2] * elements[row2][col1])

void Basis::set_diagonal(const Vector3 &p_diag) {
	set(p_diag.x, 0, 0, 0, p_diag.y, 0, 0, 0, p_diag.z);
}

void Basis::invert() {
	// Adjugate over determinant; the first row of cofactors doubles as the
	// determinant's expansion.
	real_t co[3] = {
		cofac(1, 1, 2, 2), cofac(1, 2, 2, 0), cofac(1, 0, 2, 1)};
	real_t det = elements[0][0] * co[0] + elements[0][1] * co[1] + elements[0][2] * co[2];
	// Leaves before anything is written, so a singular matrix stays as it was and inverse()
	// returns a plain copy of it.
	FAIL_COND(det == 0);
	real_t s = 1.0f / det;
	set(co[0] * s, cofac(0, 2, 2, 1) * s, cofac(0, 1, 1, 2) * s,
		co[1] * s, cofac(0, 0, 2, 2) * s, cofac(0, 2, 1, 0) * s,
		co[2] * s, cofac(0, 1, 2, 0) * s, cofac(0, 0, 1, 1) * s);
}

#undef cofac

Basis Basis::inverse() const {
	Basis inv = *this;
	inv.invert();
	return inv;
}

// For an orthonormal matrix this is also the inverse, without invert()'s division.
void Basis::transpose() {
	SWAP(elements[0][1], elements[1][0]);
	SWAP(elements[0][2], elements[2][0]);
	SWAP(elements[1][2], elements[2][1]);
}

Basis Basis::transposed() const {
	Basis tr = *this;
	tr.transpose();
	return tr;
}

void Basis::orthonormalize() {
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);
	x.normalize();
	// Gram-Schmidt: the projection is right only because x is already of unit length, so the order
	// of steps matters. x keeps its direction, y loses its part along x, and z its parts along
	// both. Axes (2, 0, 0) and (1, 1, 0) become (1, 0, 0) and (0, 1, 0). Handedness is kept, so a
	// mirrored basis stays mirrored.
	y = y - x * x.dot(y);
	y.normalize();
	z = z - x * x.dot(z) - y * y.dot(z);
	z.normalize();
	set_axis(0, x);
	set_axis(1, y);
	set_axis(2, z);
}

Basis Basis::orthonormalized() const {
	Basis c = *this;
	c.orthonormalize();
	return c;
}

real_t Basis::determinant() const {
	// Expansion down the first column. The sign tells whether the basis is mirrored, the magnitude
	// how much it scales volume.
	return elements[0][0] * (elements[1][1] * elements[2][2] - elements[2][1] * elements[1][2]) -
		   elements[1][0] * (elements[0][1] * elements[2][2] - elements[2][1] * elements[0][2]) +
		   elements[2][0] * (elements[0][1] * elements[1][2] - elements[1][1] * elements[0][2]);
}

void Basis::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = rotated(p_axis, p_phi);
}

Basis Basis::rotated(const Vector3 &p_axis, real_t p_phi) const {
	// The new rotation stands on the left, so it turns the already transformed result about the
	// fixed axes rather than the basis's own.
	return Basis(p_axis, p_phi) * (*this);
}

void Basis::rotate(const Vector3 &p_euler) {
	*this = rotated(p_euler);
}

Basis Basis::rotated(const Vector3 &p_euler) const {
	return Basis(p_euler) * (*this);
}

void Basis::rotate(const Quat &p_quat) {
	*this = rotated(p_quat);
}

Basis Basis::rotated(const Quat &p_quat) const {
	return Basis(p_quat) * (*this);
}

void Basis::scale(const Vector3 &p_scale) {
	// Scales whole rows, as a diagonal matrix on the left would: the scale acts after the existing
	// transform. A scale of (2, 1, 1) doubles the top row.
	elements[0] *= p_scale.x;
	elements[1] *= p_scale.y;
	elements[2] *= p_scale.z;
}

Basis Basis::scaled(const Vector3 &p_scale) const {
	Basis m = *this;
	m.scale(p_scale);
	return m;
}

void Basis::scale_local(const Vector3 &p_scale) {
	for (int i = 0; i < 3; i++) {
		// Scales each row component by component, as a diagonal matrix on the right would: the
		// scale acts before the existing transform. Here (2, 1, 1) doubles the first column.
		elements[i] *= p_scale;
	}
}

Basis Basis::scaled_local(const Vector3 &p_scale) const {
	Basis m = *this;
	m.scale_local(p_scale);
	return m;
}

Vector3 Basis::get_scale_abs() const {
	return Vector3(get_axis(0).length(), get_axis(1).length(), get_axis(2).length());
}

Vector3 Basis::get_scale() const {
	// A mirrored matrix has no rotation-times-positive-scale form; folding
	// the mirror into the scale keeps the rotation proper. A singular matrix
	// keeps its axis lengths rather than collapsing to zero.
	real_t det_sign = determinant() < 0 ? -1.0f : 1.0f;
	return get_scale_abs() * det_sign;
}

Quat Basis::get_rotation_quat() const {
	Basis m = orthonormalized();
	// Negating all three rows flips the sign of a 3x3 determinant. The mirror diag(1, 1, -1)
	// becomes diag(-1, -1, 1), a half turn about z, and get_scale() gives (-1, -1, -1); their
	// product is the mirror again.
	if (m.determinant() < 0) {
		m.scale(Vector3(-1, -1, -1));
	}
	return m.get_quat();
}

Vector3 Basis::get_rotation_euler() const {
	Basis m = orthonormalized();
	if (m.determinant() < 0) {
		m.scale(Vector3(-1, -1, -1));
	}
	return m.get_euler();
}

void Basis::get_rotation_axis_angle(Vector3 &r_axis, real_t &r_angle) const {
	get_rotation_quat().get_axis_angle(r_axis, r_angle);
}

// For M = X(a) * Y(b) * Z(c):
//   row 0:  cb*cc                 -cb*sc                  sb
//   row 1:  ca*sc + sa*sb*cc       ca*cc - sa*sb*sc      -sa*cb
//   row 2:  sa*sc - ca*sb*cc       sa*cc + ca*sb*sc       ca*cb
Vector3 Basis::get_euler_xyz() const {
	Vector3 euler;
	// This entry is sin(b). Close to 1 or -1, cos(b) nearly vanishes and with it both arguments of
	// the usual atan2 calls, so those cases read a from other entries. At sin(b) = 1 these are
	// sin(a + c) and cos(a + c): angles of 30 and 20 degrees come back as x = 50, z = 0.
	real_t sy = elements[0][2];
	if (sy < (real_t)(1.0 - CMP_EPSILON)) {
		if (sy > -(real_t)(1.0 - CMP_EPSILON)) {
			// The comparisons are exact on purpose: only entries left untouched by rounding
			// qualify. For a 120 degree turn asin would give 60, while atan2(0.866, -0.5) gives
			// 120.
			if (elements[1][0] == 0 && elements[0][1] == 0 && elements[1][2] == 0 && elements[2][1] == 0 && elements[1][1] == 1) {
				// A pure Y rotation: report it as such, with the full angle
				// range asin alone would fold.
				euler.x = 0;
				euler.y = Math::atan2(elements[0][2], elements[0][0]);
				euler.z = 0;
			} else {
				// Both arguments carry a factor cos(b), which is positive over asin's range and so
				// cancels in atan2.
				euler.x = Math::atan2(-elements[1][2], elements[2][2]);
				euler.y = Math::asin(sy);
				euler.z = Math::atan2(-elements[0][1], elements[0][0]);
			}
		} else {
			// Gimbal lock at b = -pi/2: only a - c is defined; put it in x.
			euler.x = Math::atan2(elements[2][1], elements[1][1]);
			euler.y = (real_t)(-Math_PI / 2.0);
			euler.z = 0;
		}
	} else {
		// Gimbal lock at b = pi/2: only a + c is defined.
		euler.x = Math::atan2(elements[2][1], elements[1][1]);
		euler.y = (real_t)(Math_PI / 2.0);
		euler.z = 0;
	}
	return euler;
}

// A positive angle turns y towards z; in the next two helpers it turns z towards x and x towards
// y.
static Basis _rotation_x(real_t p_angle) {
	real_t c = Math::cos(p_angle);
	real_t s = Math::sin(p_angle);
	return Basis(1, 0, 0, 0, c, -s, 0, s, c);
}

static Basis _rotation_y(real_t p_angle) {
	real_t c = Math::cos(p_angle);
	real_t s = Math::sin(p_angle);
	return Basis(c, 0, s, 0, 1, 0, -s, 0, c);
}

static Basis _rotation_z(real_t p_angle) {
	real_t c = Math::cos(p_angle);
	real_t s = Math::sin(p_angle);
	return Basis(c, -s, 0, s, c, 0, 0, 0, 1);
}

// The z rotation stands rightmost and so acts first; get_euler_xyz() relies on this order.
void Basis::set_euler_xyz(const Vector3 &p_euler) {
	*this = _rotation_x(p_euler.x) * (_rotation_y(p_euler.y) * _rotation_z(p_euler.z));
}

// For M = Y(b) * X(a) * Z(c):
//   row 0:  cb*cc + sb*sa*sc      sb*sa*cc - cb*sc        sb*ca
//   row 1:  ca*sc                 ca*cc                  -sa
//   row 2:  cb*sa*sc - sb*cc      sb*sc + cb*sa*cc        cb*ca
Vector3 Basis::get_euler_yxz() const {
	Vector3 euler;
	// This entry is -sin(a), hence the negations below and the swapped signs of the two gimbal
	// cases compared with get_euler_xyz().
	real_t m12 = elements[1][2];
	if (m12 < (real_t)(1.0 - CMP_EPSILON)) {
		if (m12 > -(real_t)(1.0 - CMP_EPSILON)) {
			if (elements[1][0] == 0 && elements[0][1] == 0 && elements[0][2] == 0 && elements[2][0] == 0 && elements[0][0] == 1) {
				// A pure X rotation: report it as such, with the full angle
				// range asin alone would fold.
				euler.x = Math::atan2(-m12, elements[1][1]);
				euler.y = 0;
				euler.z = 0;
			} else {
				euler.x = Math::asin(-m12);
				// cos(a) is the common factor here, positive over asin's range, so the ratios
				// leave b and c alone.
				euler.y = Math::atan2(elements[0][2], elements[2][2]);
				euler.z = Math::atan2(elements[1][0], elements[1][1]);
			}
		} else {
			// Gimbal lock at a = pi/2: only b - c is defined; put it in y.
			euler.x = (real_t)(Math_PI * 0.5);
			euler.y = Math::atan2(elements[0][1], elements[0][0]);
			euler.z = 0;
		}
	} else {
		// Gimbal lock at a = -pi/2: only b + c is defined.
		euler.x = (real_t)(-Math_PI * 0.5);
		// With sin(a) = -1 this entry is -sin(b + c), so the outer minus restores the sign: b = 30
		// and c = 20 degrees give y = 50.
		euler.y = -Math::atan2(elements[0][1], elements[0][0]);
		euler.z = 0;
	}
	return euler;
}

void Basis::set_euler_yxz(const Vector3 &p_euler) {
	*this = _rotation_y(p_euler.y) * _rotation_x(p_euler.x) * _rotation_z(p_euler.z);
}

void Basis::set_quat(const Quat &p_quat) {
	real_t d = p_quat.length_squared();
	// A zero quaternion has no direction and would divide by zero below; it gives the default
	// basis.
	if (d == 0) {
		*this = Basis();
		return;
	}
	// Dividing by the squared length makes the result a pure rotation for any nonzero quaternion,
	// with no square root. For z = w = 2, d is 8 and s is 0.25, so wz and zz are both 1 and the
	// top row is (0, -1, 0): a quarter turn about z.
	real_t s = 2.0f / d;
	real_t xs = p_quat.x * s, ys = p_quat.y * s, zs = p_quat.z * s;
	real_t wx = p_quat.w * xs, wy = p_quat.w * ys, wz = p_quat.w * zs;
	real_t xx = p_quat.x * xs, xy = p_quat.x * ys, xz = p_quat.x * zs;
	real_t yy = p_quat.y * ys, yz = p_quat.y * zs, zz = p_quat.z * zs;
	set(1.0f - (yy + zz), xy - wz, xz + wy,
		xy + wz, 1.0f - (xx + zz), yz - wx,
		xz - wy, yz + wx, 1.0f - (xx + yy));
}

void Basis::get_axis_angle(Vector3 &r_axis, real_t &r_angle) const {
	get_quat().get_axis_angle(r_axis, r_angle);
}

void Basis::set_axis_angle(const Vector3 &p_axis, real_t p_phi) {
	Vector3 axis = p_axis;
	// The formula below holds only for a unit axis. A zero axis cannot be normalized and gives the
	// default basis, whatever the angle.
	if (!axis.is_normalized()) {
		if (axis.length_squared() == 0) {
			*this = Basis();
			return;
		}
		axis.normalize();
	}
	// Rodrigues' formula: cos * I + sin * [axis]x + (1 - cos) * axis axis^T.
	Vector3 axis_sq(axis.x * axis.x, axis.y * axis.y, axis.z * axis.z);
	real_t cosine = Math::cos(p_phi);
	real_t sine = Math::sin(p_phi);
	real_t t = 1.0f - cosine;
	elements[0][0] = axis_sq.x + cosine * (1.0f - axis_sq.x);
	elements[1][1] = axis_sq.y + cosine * (1.0f - axis_sq.y);
	elements[2][2] = axis_sq.z + cosine * (1.0f - axis_sq.z);

	// Each mirrored pair of entries shares the product term and differs in the sign of the sine
	// term; the two temporaries are reused for all three pairs. A quarter turn about z has xyzt =
	// 0 and zyxs = 1, giving -1 above the diagonal and 1 below.
	real_t xyzt = axis.x * axis.y * t;
	real_t zyxs = axis.z * sine;
	elements[0][1] = xyzt - zyxs;
	elements[1][0] = xyzt + zyxs;

	xyzt = axis.x * axis.z * t;
	zyxs = axis.y * sine;
	elements[0][2] = xyzt + zyxs;
	elements[2][0] = xyzt - zyxs;

	xyzt = axis.y * axis.z * t;
	zyxs = axis.x * sine;
	elements[1][2] = xyzt - zyxs;
	elements[2][1] = xyzt + zyxs;
}

void Basis::set_axis_angle_scale(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale) {
	// The scale goes in first and the rotation multiplies from the left, so the scale applies
	// along the basis's own axes. In the other order an uneven scale would shear the rotated axes.
	// The two setters below follow the same order.
	set_diagonal(p_scale);
	rotate(p_axis, p_phi);
}

void Basis::set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale) {
	set_diagonal(p_scale);
	rotate(p_euler);
}

void Basis::set_quat_scale(const Quat &p_quat, const Vector3 &p_scale) {
	set_diagonal(p_scale);
	rotate(p_quat);
}

// The 24 axis-aligned rotations, as index 4 * k + j = Z(j quarter turns) *
// B[k], where B maps the z axis to +z, -y, -z, +y, +x, -x in turn. Built
// from exact 0/1 entries so lookups can compare with ==.
struct OrthoBases {
	Basis bases[24];

	OrthoBases() {
		const Basis tilts[6] = {
			Basis(1, 0, 0, 0, 1, 0, 0, 0, 1),
			Basis(1, 0, 0, 0, 0, -1, 0, 1, 0),
			Basis(1, 0, 0, 0, -1, 0, 0, 0, -1),
			Basis(1, 0, 0, 0, 0, 1, 0, -1, 0),
			Basis(0, 0, 1, 0, 1, 0, -1, 0, 0),
			Basis(0, 0, -1, 0, 1, 0, 1, 0, 0),
		};
		// Cosine and sine of 0, 1, 2 and 3 quarter turns as exact values; the trigonometric
		// functions would leave tiny remainders that break the == lookup.
		const real_t c[4] = {1, 0, -1, 0};
		const real_t s[4] = {0, 1, 0, -1};
		for (int k = 0; k < 6; k++) {
			for (int j = 0; j < 4; j++) {
				// The products stay exact, and a negative zero from -s[j] still compares equal to
				// zero. Index 5, for instance, is k = 1, j = 1: the second tilt followed by one
				// quarter turn about z.
				Basis turn(c[j], -s[j], 0, s[j], c[j], 0, 0, 0, 1);
				bases[k * 4 + j] = turn * tilts[k];
			}
		}
	}
};

static const Basis *_ortho_bases() {
	// Built on the first call, once even when threads race to it, and shared from then on.
	static const OrthoBases table;
	return table.bases;
}

int Basis::get_orthogonal_index() const {
	Basis orth = *this;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			real_t v = orth[i][j];
			// Snaps each entry to -1, 0 or 1, so a slightly inexact rotation still finds its
			// match.
			orth[i][j] = v > 0.5f ? 1.0f : (v < -0.5f ? -1.0f : 0.0f);
		}
	}
	const Basis *bases = _ortho_bases();
	for (int i = 0; i < 24; i++) {
		if (bases[i] == orth) {
			return i;
		}
	}
	// Index 0 is also the unrotated basis, so callers cannot tell it from no match. A 45 degree
	// turn about z ends here: its entries of about 0.707 all snap to 1 or -1.
	return 0;
}

void Basis::set_orthogonal_index(int p_index) {
	FAIL_INDEX(p_index, 24);
	*this = _ortho_bases()[p_index];
}

Basis Basis::slerp(const Basis &p_to, real_t p_weight) const {
	// Rotation and scale are blended apart, since mixing matrix entries directly would distort the
	// axes midway. Shear is lost even at weights 0 and 1. Going from a plain to a mirrored basis
	// of unit scale, the scale runs from 1 to -1 and is zero halfway.
	Quat from = get_rotation_quat();
	Quat to = p_to.get_rotation_quat();
	Vector3 scale = get_scale().linear_interpolate(p_to.get_scale(), p_weight);
	return Basis(from.slerp(to, p_weight).normalized(), scale);
}

bool Basis::is_equal_approx(const Basis &p_basis) const {
	return elements[0].is_equal_approx(p_basis.elements[0]) && elements[1].is_equal_approx(p_basis.elements[1]) && elements[2].is_equal_approx(p_basis.elements[2]);
}

static bool _is_equal_approx_unit(const Basis &p_a, const Basis &p_b) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!Math::is_equal_approx(p_a.elements[i][j], p_b.elements[i][j], (real_t)UNIT_EPSILON)) {
				return false;
			}
		}
	}
	return true;
}

bool Basis::is_orthogonal() const {
	Basis identity;
	// The product holds the dot products of the rows, so rows must be of unit length as well as
	// perpendicular: a uniform scale of 2 gives 4 on the diagonal and fails. A mirror passes.
	Basis m = (*this) * transposed();
	return _is_equal_approx_unit(m, identity);
}

bool Basis::is_diagonal() const {
	return Math::is_zero_approx(elements[0][1]) && Math::is_zero_approx(elements[0][2]) &&
		   Math::is_zero_approx(elements[1][0]) && Math::is_zero_approx(elements[1][2]) &&
		   Math::is_zero_approx(elements[2][0]) && Math::is_zero_approx(elements[2][1]);
}

bool Basis::is_rotation() const {
	// The determinant rules out mirrors, which is_orthogonal() lets through.
	return Math::is_equal_approx(determinant(), (real_t)1.0, (real_t)UNIT_EPSILON) && is_orthogonal();
}

bool Basis::is_symmetric() const {
	return Math::is_equal_approx(elements[0][1], elements[1][0]) &&
		   Math::is_equal_approx(elements[0][2], elements[2][0]) &&
		   Math::is_equal_approx(elements[1][2], elements[2][1]);
}

bool Basis::operator==(const Basis &p_matrix) const {
	for (int i = 0; i < 3; i++) {
		if (elements[i] != p_matrix.elements[i]) {
			return false;
		}
	}
	return true;
}

void Basis::operator*=(const Basis &p_matrix) {
	*this = *this * p_matrix;
}

Basis Basis::operator*(const Basis &p_matrix) const {
	// Entry (i, j) is row i of this matrix dotted with column j of the other. The result is a new
	// matrix, so operator*= can assign it back even when both operands are the same object.
	return Basis(p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
				 p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
				 p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

void Basis::operator+=(const Basis &p_matrix) {
	for (int i = 0; i < 3; i++) {
		elements[i] += p_matrix.elements[i];
	}
}

Basis Basis::operator+(const Basis &p_matrix) const {
	Basis ret = *this;
	ret += p_matrix;
	return ret;
}

void Basis::operator-=(const Basis &p_matrix) {
	for (int i = 0; i < 3; i++) {
		elements[i] -= p_matrix.elements[i];
	}
}

Basis Basis::operator-(const Basis &p_matrix) const {
	Basis ret = *this;
	ret -= p_matrix;
	return ret;
}

void Basis::operator*=(real_t p_val) {
	for (int i = 0; i < 3; i++) {
		elements[i] *= p_val;
	}
}

Basis Basis::operator*(real_t p_val) const {
	Basis ret = *this;
	ret *= p_val;
	return ret;
}

Basis::operator String() const {
	String text = "(";
	for (int i = 0; i < 3; i++) {
		if (i > 0) {
			text += ", ";
		}
		text += String(elements[i]);
	}
	return text + ")";
}
