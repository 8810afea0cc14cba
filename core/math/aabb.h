// AABB: an axis-aligned box as position (minimum corner) and size.
// has_point and encloses are inclusive of the faces; intersects is strict
// (boxes that only touch do not intersect), intersects_inclusive is not.
#pragma once

#include "core/math/plane.h"
#include "core/math/vector3.h"

class String;

struct AABB {
	Vector3 position;
	Vector3 size;

	AABB() {}
	AABB(const Vector3 &p_pos, const Vector3 &p_size)
		: position(p_pos), size(p_size) {}

	real_t get_area() const { return size.x * size.y * size.z; }
	// A box with no volume: some side is not positive.
	bool has_no_area() const { return size.x <= 0 || size.y <= 0 || size.z <= 0; }
	// A box that is a single point or less: no side is positive.
	bool has_no_surface() const { return size.x <= 0 && size.y <= 0 && size.z <= 0; }

	const Vector3 &get_position() const { return position; }
	void set_position(const Vector3 &p_pos) { position = p_pos; }
	const Vector3 &get_size() const { return size; }
	void set_size(const Vector3 &p_size) { size = p_size; }
	Vector3 get_end() const { return position + size; }
	void set_end(const Vector3 &p_end) { size = p_end - position; }

	bool intersects(const AABB &p_aabb) const;
	bool intersects_inclusive(const AABB &p_aabb) const;
	bool encloses(const AABB &p_aabb) const;
	bool has_point(const Vector3 &p_point) const;

	AABB merge(const AABB &p_aabb) const;
	void merge_with(const AABB &p_aabb);
	// The overlap, or an empty box when they do not meet.
	AABB intersection(const AABB &p_aabb) const;
	// Whether corners lie on both sides of the plane.
	bool intersects_plane(const Plane &p_plane) const;
	// Whether the segment from p_from to p_to crosses the box; r_clip gets
	// the entry point and r_normal the face normal there (zero when the
	// segment starts inside).
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;

	AABB expand(const Vector3 &p_vector) const;
	void expand_to(const Vector3 &p_vector);
	AABB grow(real_t p_by) const;
	void grow_by(real_t p_amount);

	// The corner farthest along the direction.
	Vector3 get_support(const Vector3 &p_normal) const;

	Vector3 get_longest_axis() const;
	int get_longest_axis_index() const;
	real_t get_longest_axis_size() const;
	Vector3 get_shortest_axis() const;
	int get_shortest_axis_index() const;
	real_t get_shortest_axis_size() const;

	// Corner 0-7: bit 2 selects the far x, bit 1 the far y, bit 0 the far z.
	Vector3 get_endpoint(int p_point) const;

	// The same box with a non-negative size.
	AABB abs() const { return AABB(Vector3(position.x + MIN(size.x, (real_t)0), position.y + MIN(size.y, (real_t)0), position.z + MIN(size.z, (real_t)0)), size.abs()); }

	bool is_equal_approx(const AABB &p_aabb) const;
	bool operator==(const AABB &p_rval) const { return position == p_rval.position && size == p_rval.size; }
	bool operator!=(const AABB &p_rval) const { return position != p_rval.position || size != p_rval.size; }

	// "(position) - (size)".
	operator String() const;
};
