// Basis: a 3x3 matrix stored as three rows, elements[i][j] being row i,
// column j. The columns are the transformed x, y and z axes (get_axis), so
// xform(v) is the matrix times the column vector v.
// A basis decomposes as rotation * scale with the scale applied first in
// the local frame; a negative determinant is carried by negating all three
// scale components. Euler angles default to the YXZ convention (Z applied
// first, then X, then Y).
#pragma once

#include "core/math/quat.h"
#include "core/math/vector3.h"

class String;

struct Basis {
	Vector3 elements[3] = {
		Vector3(1, 0, 0),
		Vector3(0, 1, 0),
		Vector3(0, 0, 1),
	};

	Basis() {}
	Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) {
		set(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz);
	}
	// From three rows.
	Basis(const Vector3 &p_row0, const Vector3 &p_row1, const Vector3 &p_row2) {
		elements[0] = p_row0;
		elements[1] = p_row1;
		elements[2] = p_row2;
	}
	// The rotation of a quaternion (normalised on the way; zero gives identity).
	explicit Basis(const Quat &p_quat) { set_quat(p_quat); }
	Basis(const Quat &p_quat, const Vector3 &p_scale) { set_quat_scale(p_quat, p_scale); }
	explicit Basis(const Vector3 &p_euler) { set_euler(p_euler); }
	Basis(const Vector3 &p_euler, const Vector3 &p_scale) { set_euler_scale(p_euler, p_scale); }
	// Rotation by p_phi radians about an axis (normalised on the way; a zero
	// axis gives identity).
	Basis(const Vector3 &p_axis, real_t p_phi) { set_axis_angle(p_axis, p_phi); }
	Basis(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale) { set_axis_angle_scale(p_axis, p_phi, p_scale); }

	// The matrix whose columns are the given axes.
	static Basis from_axes(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
		return Basis(p_x.x, p_y.x, p_z.x, p_x.y, p_y.y, p_z.y, p_x.z, p_y.z, p_z.z);
	}

	_FORCE_INLINE_ const Vector3 &operator[](int p_row) const {
		CRASH_BAD_INDEX(p_row, 3);
		return elements[p_row];
	}
	_FORCE_INLINE_ Vector3 &operator[](int p_row) {
		CRASH_BAD_INDEX(p_row, 3);
		return elements[p_row];
	}

	void set(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) {
		elements[0] = Vector3(p_xx, p_xy, p_xz);
		elements[1] = Vector3(p_yx, p_yy, p_yz);
		elements[2] = Vector3(p_zx, p_zy, p_zz);
	}

	// Columns.
	_FORCE_INLINE_ Vector3 get_axis(int p_axis) const {
		CRASH_BAD_INDEX(p_axis, 3);
		return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]);
	}
	_FORCE_INLINE_ void set_axis(int p_axis, const Vector3 &p_value) {
		CRASH_BAD_INDEX(p_axis, 3);
		elements[0][p_axis] = p_value.x;
		elements[1][p_axis] = p_value.y;
		elements[2][p_axis] = p_value.z;
	}
	Vector3 get_row(int p_row) const { return (*this)[p_row]; }
	void set_row(int p_row, const Vector3 &p_value) { (*this)[p_row] = p_value; }
	Vector3 get_main_diagonal() const { return Vector3(elements[0][0], elements[1][1], elements[2][2]); }
	void set_diagonal(const Vector3 &p_diag);

	// A singular matrix reports and is left unchanged.
	void invert();
	Basis inverse() const;
	void transpose();
	Basis transposed() const;
	// Gram-Schmidt on the columns: x keeps its direction, y is made
	// perpendicular to x, z to both.
	void orthonormalize();
	Basis orthonormalized() const;
	real_t determinant() const;

	// Rotations are applied in the parent frame (multiplied on the left).
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Basis rotated(const Vector3 &p_axis, real_t p_phi) const;
	void rotate(const Vector3 &p_euler);
	Basis rotated(const Vector3 &p_euler) const;
	void rotate(const Quat &p_quat);
	Basis rotated(const Quat &p_quat) const;

	// Scales the rows: a scaling in the parent frame.
	void scale(const Vector3 &p_scale);
	Basis scaled(const Vector3 &p_scale) const;
	// Scales the columns: a scaling in the local frame, before the rest.
	void scale_local(const Vector3 &p_scale);
	Basis scaled_local(const Vector3 &p_scale) const;
	// Lengths of the axes, all negated when the determinant is negative.
	Vector3 get_scale() const;
	Vector3 get_scale_abs() const;

	// The rotation left after removing get_scale(); works on scaled and
	// slightly skewed matrices.
	Quat get_rotation_quat() const;
	Vector3 get_rotation_euler() const;
	Vector3 get_rotation() const { return get_rotation_euler(); }
	void get_rotation_axis_angle(Vector3 &r_axis, real_t &r_angle) const;

	Vector3 get_euler_xyz() const;
	void set_euler_xyz(const Vector3 &p_euler);
	Vector3 get_euler_yxz() const;
	void set_euler_yxz(const Vector3 &p_euler);
	Vector3 get_euler() const { return get_euler_yxz(); }
	void set_euler(const Vector3 &p_euler) { set_euler_yxz(p_euler); }

	// The quaternion of a pure rotation matrix.
	Quat get_quat() const { return Quat(*this); }
	void set_quat(const Quat &p_quat);
	void get_axis_angle(Vector3 &r_axis, real_t &r_angle) const;
	void set_axis_angle(const Vector3 &p_axis, real_t p_phi);
	void set_axis_angle_scale(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale);
	void set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale);
	void set_quat_scale(const Quat &p_quat, const Vector3 &p_scale);

	// Dot products of a vector with the columns.
	_FORCE_INLINE_ real_t tdotx(const Vector3 &p_v) const { return elements[0][0] * p_v[0] + elements[1][0] * p_v[1] + elements[2][0] * p_v[2]; }
	_FORCE_INLINE_ real_t tdoty(const Vector3 &p_v) const { return elements[0][1] * p_v[0] + elements[1][1] * p_v[1] + elements[2][1] * p_v[2]; }
	_FORCE_INLINE_ real_t tdotz(const Vector3 &p_v) const { return elements[0][2] * p_v[0] + elements[1][2] * p_v[1] + elements[2][2] * p_v[2]; }

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(elements[0].dot(p_vector), elements[1].dot(p_vector), elements[2].dot(p_vector));
	}
	// The transpose applied: the inverse for a rotation matrix.
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const {
		return Vector3(tdotx(p_vector), tdoty(p_vector), tdotz(p_vector));
	}

	// Index (0-23) of the axis-aligned rotation nearest to this matrix once
	// every entry is rounded to -1, 0 or 1; 0 when the rounding is not one
	// of the 24. set_orthogonal_index is its inverse.
	int get_orthogonal_index() const;
	void set_orthogonal_index(int p_index);

	// Interpolates rotation (slerp) and scale (linear) separately.
	Basis slerp(const Basis &p_to, real_t p_weight) const;

	bool is_equal_approx(const Basis &p_basis) const;
	bool is_orthogonal() const;
	bool is_diagonal() const;
	bool is_rotation() const;
	bool is_symmetric() const;

	bool operator==(const Basis &p_matrix) const;
	bool operator!=(const Basis &p_matrix) const { return !(*this == p_matrix); }
	void operator*=(const Basis &p_matrix);
	Basis operator*(const Basis &p_matrix) const;
	void operator+=(const Basis &p_matrix);
	Basis operator+(const Basis &p_matrix) const;
	void operator-=(const Basis &p_matrix);
	Basis operator-(const Basis &p_matrix) const;
	void operator*=(real_t p_val);
	Basis operator*(real_t p_val) const;

	explicit operator Quat() const { return get_quat(); }

	// "((row 0), (row 1), (row 2))".
	operator String() const;
};
