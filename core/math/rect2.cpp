/*
 * Tests, combines and resizes axis-aligned rectangles stored as a corner and a size, with far
 * edges computed as position + size where needed. Only expand_to changes the rectangle in place.
 * The comparisons expect sizes that are not negative; abs brings a rectangle into that form
 * without moving its area.
 */
#include "core/math/rect2.h"

#include "core/math/transform_2d.h"
#include "core/string/string.h"

bool Rect2::has_point(const Point2 &p_point) const {
	if (p_point.x < position.x || p_point.y < position.y) {
		return false;
	}
	// Far edges are excluded, so a point on an edge shared by two neighbours belongs to one of
	// them: with x 0 and width 10, 0 is inside and 10 is not.
	if (p_point.x >= position.x + size.x || p_point.y >= position.y + size.y) {
		return false;
	}
	return true;
}

bool Rect2::intersects(const Rect2 &p_rect, bool p_include_borders) const {
	// With borders included, touching is enough: 0..10 and 10..20 intersect here but not in the
	// strict test below.
	if (p_include_borders) {
		if (position.x > p_rect.position.x + p_rect.size.width || position.x + size.width < p_rect.position.x) {
			return false;
		}
		if (position.y > p_rect.position.y + p_rect.size.height || position.y + size.height < p_rect.position.y) {
			return false;
		}
		return true;
	}
	if (position.x >= p_rect.position.x + p_rect.size.width || position.x + size.width <= p_rect.position.x) {
		return false;
	}
	if (position.y >= p_rect.position.y + p_rect.size.height || position.y + size.height <= p_rect.position.y) {
		return false;
	}
	return true;
}

bool Rect2::encloses(const Rect2 &p_rect) const {
	return p_rect.position.x >= position.x && p_rect.position.y >= position.y &&
		   p_rect.position.x + p_rect.size.x <= position.x + size.x &&
		   p_rect.position.y + p_rect.size.y <= position.y + size.y;
}

Rect2 Rect2::clip(const Rect2 &p_rect) const {
	// Without this check, disjoint rectangles would get a negative size below.
	if (!intersects(p_rect)) {
		return Rect2();
	}
	Rect2 new_rect;
	new_rect.position.x = MAX(p_rect.position.x, position.x);
	new_rect.position.y = MAX(p_rect.position.y, position.y);
	Point2 rect_end = p_rect.position + p_rect.size;
	Point2 end = position + size;
	new_rect.size.x = MIN(rect_end.x, end.x) - new_rect.position.x;
	new_rect.size.y = MIN(rect_end.y, end.y) - new_rect.position.y;
	return new_rect;
}

Rect2 Rect2::merge(const Rect2 &p_rect) const {
	Rect2 new_rect;
	new_rect.position.x = MIN(p_rect.position.x, position.x);
	new_rect.position.y = MIN(p_rect.position.y, position.y);
	// The size holds the far corner until the position is subtracted: 0..4 and 6..8 merge to
	// position 0, size 8, gap included.
	new_rect.size.x = MAX(p_rect.position.x + p_rect.size.x, position.x + size.x);
	new_rect.size.y = MAX(p_rect.position.y + p_rect.size.y, position.y + size.y);
	new_rect.size = new_rect.size - new_rect.position;
	return new_rect;
}

Rect2 Rect2::expand(const Vector2 &p_vector) const {
	Rect2 r = *this;
	r.expand_to(p_vector);
	return r;
}

void Rect2::expand_to(const Vector2 &p_vector) {
	Vector2 begin = position;
	Vector2 end = position + size;
	begin.x = MIN(begin.x, p_vector.x);
	begin.y = MIN(begin.y, p_vector.y);
	end.x = MAX(end.x, p_vector.x);
	end.y = MAX(end.y, p_vector.y);
	position = begin;
	size = end - begin;
}

Rect2 Rect2::grow(real_t p_by) const {
	return grow_individual(p_by, p_by, p_by, p_by);
}

Rect2 Rect2::grow_margin(Margin p_margin, real_t p_amount) const {
	return grow_individual(p_margin == MARGIN_LEFT ? p_amount : 0,
						   p_margin == MARGIN_TOP ? p_amount : 0,
						   p_margin == MARGIN_RIGHT ? p_amount : 0,
						   p_margin == MARGIN_BOTTOM ? p_amount : 0);
}

Rect2 Rect2::grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const {
	Rect2 g = *this;
	g.position.x -= p_left;
	g.position.y -= p_top;
	// Moving the left edge also shifts the right one, so the width takes both amounts: x 10, width
	// 4 grown by 1 and 2 gives x 9, width 7.
	g.size.width += p_left + p_right;
	g.size.height += p_top + p_bottom;
	return g;
}

Rect2 Rect2::abs() const {
	// A negative size extends backwards from position: position 5 with size -3 becomes position 2
	// with size 3.
	return Rect2(Point2(position.x + MIN(size.x, (real_t)0), position.y + MIN(size.y, (real_t)0)), size.abs());
}

real_t Rect2::distance_to(const Vector2 &p_point) const {
	// Inside the rectangle both differences are at most 0, so the distance is 0. For 0..10 on both
	// axes, point (13, 14) gives 3 and 4, hence 5.
	real_t dx = MAX(MAX(position.x - p_point.x, p_point.x - (position.x + size.x)), (real_t)0);
	real_t dy = MAX(MAX(position.y - p_point.y, p_point.y - (position.y + size.y)), (real_t)0);
	return Math::sqrt(dx * dx + dy * dy);
}

// Projects the four corners on an axis and widens [r_min, r_max] to cover them.
static void _project_corners(const Vector2 *p_corners, const Vector2 &p_axis, real_t &r_min, real_t &r_max) {
	// The first corner overwrites whatever the caller passed, so the range may come in
	// uninitialised.
	r_min = r_max = p_axis.dot(p_corners[0]);
	for (int i = 1; i < 4; i++) {
		real_t d = p_axis.dot(p_corners[i]);
		r_min = MIN(r_min, d);
		r_max = MAX(r_max, d);
	}
}

bool Rect2::intersects_transformed(const Transform2D &p_xform, const Rect2 &p_rect) const {
	const Vector2 own[4] = {
		position,
		Vector2(position.x + size.x, position.y),
		position + size,
		Vector2(position.x, position.y + size.y),
	};
	const Vector2 other[4] = {
		p_xform.xform(p_rect.position),
		p_xform.xform(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y)),
		p_xform.xform(p_rect.position + p_rect.size),
		p_xform.xform(Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y)),
	};
	// Two convex quads are disjoint exactly when one of their four edge
	// directions separates their projections.
	const Vector2 axes[4] = {
		Vector2(1, 0),
		Vector2(0, 1),
		p_xform.elements[0],
		p_xform.elements[1],
	};
	for (int i = 0; i < 4; i++) {
		if (axes[i].length_squared() == 0) {
			continue;
		}
		real_t min_a, max_a, min_b, max_b;
		_project_corners(own, axes[i], min_a, max_a);
		_project_corners(other, axes[i], min_b, max_b);
		// Touching ranges count as overlap. The axes need no unit length, since both projections
		// scale alike.
		if (min_a > max_b || min_b > max_a) {
			return false;
		}
	}
	return true;
}

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
	// The part of the segment within the box on the axes handled so far, as fractions of its
	// length.
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;
	for (int i = 0; i < 2; i++) {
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
			// For a box 0..10 crossed from -5 to 15, cmin is 5 / 20 = 0.25 and cmax is 15 / 20 =
			// 0.75.
			cmin = seg_from < box_begin ? (box_begin - seg_from) / length : 0;
			cmax = seg_to > box_end ? (box_end - seg_from) / length : 1;
			csign = -1.0;
		} else {
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			// The length may be 0 here, but then the check above has placed the coordinate within
			// the box and neither division runs.
			real_t length = seg_to - seg_from;
			cmin = seg_from > box_end ? (box_end - seg_from) / length : 0;
			cmax = seg_to < box_begin ? (box_begin - seg_from) / length : 1;
			csign = 1.0;
		}
		// The latest entry decides which side is hit. A start inside leaves sign at 0 and min at
		// 0, so r_pos is p_from and no side is reported.
		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}
	if (r_normal) {
		Vector2 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_pos) {
		*r_pos = p_from + (p_to - p_from) * min;
	}
	return true;
}

bool Rect2::is_equal_approx(const Rect2 &p_rect) const {
	return position.is_equal_approx(p_rect.position) && size.is_equal_approx(p_rect.size);
}

Rect2::operator String() const {
	return "(" + rtos(position.x) + ", " + rtos(position.y) + ", " + rtos(size.x) + ", " + rtos(size.y) + ")";
}
