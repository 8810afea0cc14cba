// Plane: the points p with normal.dot(p) == d. With a unit normal, d is the
// signed distance of the plane from the origin and distance_to is signed:
// positive on the side the normal points to ("over").
#pragma once

#include "core/math/vector3.h"

class String;

struct Plane {
	Vector3 normal;
	real_t d = 0;

	Plane() {}
	Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d)
		: normal(p_a, p_b, p_c), d(p_d) {}
	Plane(const Vector3 &p_normal, real_t p_d)
		: normal(p_normal), d(p_d) {}
	// The plane through a point with the given normal.
	Plane(const Vector3 &p_point, const Vector3 &p_normal)
		: normal(p_normal), d(p_normal.dot(p_point)) {}
	// The plane through three points; seen from the side the normal points
	// to, the points run clockwise (or counter-clockwise when asked).
	Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir = CLOCKWISE);

	void set_normal(const Vector3 &p_normal) { normal = p_normal; }
	const Vector3 &get_normal() const { return normal; }

	// A zero normal makes the whole plane zero.
	void normalize();
	Plane normalized() const;

	Vector3 center() const { return normal * d; }
	Vector3 get_any_point() const { return normal * d; }
	Vector3 get_any_perpendicular_normal() const;

	_FORCE_INLINE_ bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	_FORCE_INLINE_ real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	_FORCE_INLINE_ bool has_point(const Vector3 &p_point, real_t p_epsilon = (real_t)CMP_EPSILON) const {
		return Math::abs(normal.dot(p_point) - d) <= p_epsilon;
	}
	Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }

	// The point shared by three planes; false when two of them are parallel.
	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
	// Where the ray from p_from along p_dir meets the plane; false when it
	// runs parallel or the plane lies behind the start.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const;
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const;

	bool is_equal_approx(const Plane &p_plane) const;
	bool is_equal_approx_any_side(const Plane &p_plane) const;

	Plane operator-() const { return Plane(-normal, -d); }
	bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }

	// "(nx, ny, nz), d".
	operator String() const;
};

// Stored inline in the 16-byte Variant payload.
static_assert(sizeof(Plane) == 16, "Plane must fit the Variant payload");
