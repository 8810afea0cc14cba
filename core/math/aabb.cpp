/*
 * Works axis by axis on the interval from position to position + size: overlap tests look for one
 * axis that separates the boxes, and merging or clipping takes minima and maxima of the two ends.
 * The copying forms call their in-place partners. The tests take position as the lower end, so a
 * box with a negative side should go through abs() first.
 */
#include "core/math/aabb.h"

#include "core/string/string.h"

bool AABB::intersects(const AABB &p_aabb) const {
	for (int i = 0; i < 3; i++) {
		// One separating axis is enough. With x ranges 0..1 and 1..2 the second test reads 1 <= 1,
		// so touching boxes are rejected.
		if (position[i] >= p_aabb.position[i] + p_aabb.size[i] || position[i] + size[i] <= p_aabb.position[i]) {
			return false;
		}
	}
	return true;
}

bool AABB::intersects_inclusive(const AABB &p_aabb) const {
	for (int i = 0; i < 3; i++) {
		if (position[i] > p_aabb.position[i] + p_aabb.size[i] || position[i] + size[i] < p_aabb.position[i]) {
			return false;
		}
	}
	return true;
}

bool AABB::encloses(const AABB &p_aabb) const {
	Vector3 src_max = position + size;
	Vector3 dst_max = p_aabb.position + p_aabb.size;
	for (int i = 0; i < 3; i++) {
		if (position[i] > p_aabb.position[i] || src_max[i] < dst_max[i]) {
			return false;
		}
	}
	return true;
}

bool AABB::has_point(const Vector3 &p_point) const {
	for (int i = 0; i < 3; i++) {
		if (p_point[i] < position[i] || p_point[i] > position[i] + size[i]) {
			return false;
		}
	}
	return true;
}

AABB AABB::merge(const AABB &p_aabb) const {
	AABB aabb = *this;
	aabb.merge_with(p_aabb);
	return aabb;
}

void AABB::merge_with(const AABB &p_aabb) {
	// Both ends are taken before position changes, since the new size depends on the old end. A
	// box of zero size still counts through its position: 2..3 merged with an empty box at 0
	// becomes 0..3.
	Vector3 end_1 = position + size;
	Vector3 end_2 = p_aabb.position + p_aabb.size;
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		min[i] = MIN(position[i], p_aabb.position[i]);
		max[i] = MAX(end_1[i], end_2[i]);
	}
	position = min;
	size = max - min;
}

AABB AABB::intersection(const AABB &p_aabb) const {
	Vector3 src_max = position + size;
	Vector3 dst_max = p_aabb.position + p_aabb.size;
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		// Touching boxes pass this test and give a box of zero thickness: 0..1 and 1..2 yield
		// position 1, size 0, although intersects() is false for them.
		if (position[i] > dst_max[i] || src_max[i] < p_aabb.position[i]) {
			return AABB();
		}
		min[i] = MAX(position[i], p_aabb.position[i]);
		max[i] = MIN(src_max[i], dst_max[i]);
	}
	return AABB(min, max - min);
}

bool AABB::intersects_plane(const Plane &p_plane) const {
	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		// A corner exactly on the plane counts as under. A box resting on the plane from above
		// therefore intersects it, while one touching it from below does not.
		if (p_plane.distance_to(get_endpoint(i)) > 0) {
			over = true;
		} else {
			under = true;
		}
	}
	return under && over;
}

bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	// Slab test: clip the segment's parameter range [min, max] against the
	// two faces of each axis; the last face to raise min is the entry face.
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;
	for (int i = 0; i < 3; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = position[i];
		real_t box_end = box_begin + size[i];
		real_t cmin, cmax, csign;
		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			// Fractions of the segment at which it enters and leaves this slab. From x = -1 to 3
			// against 0..1, length is 4, cmin is 1/4 and cmax 2/4; the entry face looks towards
			// -x, hence the sign.
			cmin = seg_from < box_begin ? (box_begin - seg_from) / length : 0;
			cmax = seg_to > box_end ? (box_end - seg_from) / length : 1;
			csign = -1.0;
		} else {
			// Also the case of no motion along this axis, where the checks
			// below keep the division from being reached.
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			// Negative here, as are the numerators, so the fractions come out positive: from 3 to
			// -1 against 0..1 gives cmin = -2 / -4 = 0.5 and cmax = -3 / -4 = 0.75.
			real_t length = seg_to - seg_from;
			cmin = seg_from > box_end ? (box_end - seg_from) / length : 0;
			cmax = seg_to < box_begin ? (box_begin - seg_from) / length : 1;
			csign = 1.0;
		}
		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		// The segment leaves one slab before it enters another, so it passes the box by.
		if (max < min) {
			return false;
		}
	}
	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_clip) {
		*r_clip = p_from + (p_to - p_from) * min;
	}
	return true;
}

bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip, Vector3 *r_normal) const {
	Vector3 end = position + size;
	// near starts at minus infinity so that faces behind the origin are recorded too; a negative
	// near after the loop means the origin is inside.
	real_t near = -Math_INF;
	real_t far = Math_INF;
	int axis = 0;
	real_t sign = 0;
	for (int i = 0; i < 3; i++) {
		// Handled apart because an origin lying on a face would give 0 / 0 below.
		if (p_dir[i] == 0) {
			// Parallel to this slab: inside it or never.
			if (p_from[i] < position[i] || p_from[i] > end[i]) {
				return false;
			}
			continue;
		}
		real_t t1 = (position[i] - p_from[i]) / p_dir[i];
		real_t t2 = (end[i] - p_from[i]) / p_dir[i];
		real_t face_sign = -1.0;
		// A negative direction meets the far face first. From x = 3 with direction -1 against
		// 0..1, t1 = 3 and t2 = 2 are swapped, and the entry normal becomes +x.
		if (t1 > t2) {
			SWAP(t1, t2);
			face_sign = 1.0;
		}
		if (t1 > near) {
			near = t1;
			axis = i;
			sign = face_sign;
		}
		far = MIN(far, t2);
		// far < 0 means the whole slab lies behind the origin.
		if (near > far || far < 0) {
			return false;
		}
	}
	// An origin exactly on the entry face has near == 0 and keeps its normal, unlike
	// intersects_segment, which reports zero there.
	if (near < 0) {
		// Starting inside: the ray leaves, it does not enter.
		near = 0;
		sign = 0;
	}
	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_clip) {
		*r_clip = p_from + p_dir * near;
	}
	return true;
}

AABB AABB::expand(const Vector3 &p_vector) const {
	AABB aabb = *this;
	aabb.expand_to(p_vector);
	return aabb;
}

void AABB::expand_to(const Vector3 &p_vector) {
	Vector3 begin = position;
	Vector3 end = position + size;
	for (int i = 0; i < 3; i++) {
		begin[i] = MIN(begin[i], p_vector[i]);
		end[i] = MAX(end[i], p_vector[i]);
	}
	position = begin;
	size = end - begin;
}

AABB AABB::grow(real_t p_by) const {
	AABB aabb = *this;
	aabb.grow_by(p_by);
	return aabb;
}

void AABB::grow_by(real_t p_amount) {
	// The minimum corner moves out by the amount, so size needs twice that for the far faces to
	// move as well. A negative amount shrinks the box, and beyond half a side it makes that side
	// negative.
	position -= Vector3(p_amount, p_amount, p_amount);
	size += Vector3(p_amount, p_amount, p_amount) * 2.0f;
}

Vector3 AABB::get_support(const Vector3 &p_normal) const {
	Vector3 half_extents = size * 0.5f;
	Vector3 center = position + half_extents;
	// Each component of the direction picks its side independently; a zero component picks the
	// minimum side.
	return center + Vector3(
						p_normal.x > 0 ? half_extents.x : -half_extents.x,
						p_normal.y > 0 ? half_extents.y : -half_extents.y,
						p_normal.z > 0 ? half_extents.z : -half_extents.z);
}

Vector3 AABB::get_longest_axis() const {
	static const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
	return axes[get_longest_axis_index()];
}

int AABB::get_longest_axis_index() const {
	int axis = 0;
	real_t max_size = size.x;
	// The strict comparison lets the lower index win a tie: size (2, 2, 1) gives 0.
	if (size.y > max_size) {
		axis = 1;
		max_size = size.y;
	}
	if (size.z > max_size) {
		axis = 2;
	}
	return axis;
}

real_t AABB::get_longest_axis_size() const {
	return size[get_longest_axis_index()];
}

Vector3 AABB::get_shortest_axis() const {
	static const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
	return axes[get_shortest_axis_index()];
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	real_t min_size = size.x;
	// Ties go to the lower index here too: (2, 1, 1) gives 1.
	if (size.y < min_size) {
		axis = 1;
		min_size = size.y;
	}
	if (size.z < min_size) {
		axis = 2;
	}
	return axis;
}

real_t AABB::get_shortest_axis_size() const {
	return size[get_shortest_axis_index()];
}

Vector3 AABB::get_endpoint(int p_point) const {
	FAIL_INDEX_V(p_point, 8, Vector3());
	// For example, 5 is binary 101: far x, near y, far z.
	return Vector3(
		(p_point & 4) ? position.x + size.x : position.x,
		(p_point & 2) ? position.y + size.y : position.y,
		(p_point & 1) ? position.z + size.z : position.z);
}

bool AABB::is_equal_approx(const AABB &p_aabb) const {
	return position.is_equal_approx(p_aabb.position) && size.is_equal_approx(p_aabb.size);
}

AABB::operator String() const {
	return String(position) + " - " + String(size);
}
