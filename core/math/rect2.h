// Rect2: an axis-aligned rectangle as position (top-left) and size.
// has_point is half-open (the far edges are outside) while encloses is
// inclusive; a rectangle with a non-positive side "has no area".
#pragma once

#include "core/math/vector2.h"

class String;
struct Transform2D;

struct Rect2 {
	Point2 position;
	Size2 size;

	Rect2() {}
	Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height)
		: position(Point2(p_x, p_y)), size(Size2(p_width, p_height)) {}
	Rect2(const Point2 &p_pos, const Size2 &p_size)
		: position(p_pos), size(p_size) {}

	const Point2 &get_position() const { return position; }
	void set_position(const Point2 &p_pos) { position = p_pos; }
	const Size2 &get_size() const { return size; }
	void set_size(const Size2 &p_size) { size = p_size; }
	Point2 get_end() const { return position + size; }
	void set_end(const Point2 &p_end) { size = p_end - position; }

	real_t get_area() const { return size.width * size.height; }
	bool has_no_area() const { return size.x <= 0 || size.y <= 0; }
	bool has_point(const Point2 &p_point) const;

	// Shared interior; touching edges count only with p_include_borders.
	bool intersects(const Rect2 &p_rect, bool p_include_borders = false) const;
	bool encloses(const Rect2 &p_rect) const;
	// The overlap of the two, or an empty rectangle when they do not meet.
	Rect2 clip(const Rect2 &p_rect) const;
	Rect2 merge(const Rect2 &p_rect) const;
	Rect2 expand(const Vector2 &p_vector) const;
	void expand_to(const Vector2 &p_vector);

	Rect2 grow(real_t p_by) const;
	Rect2 grow_margin(Margin p_margin, real_t p_amount) const;
	Rect2 grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const;
	// The same area with a non-negative size.
	Rect2 abs() const;

	real_t distance_to(const Vector2 &p_point) const;
	// Whether the transformed rectangle overlaps this one (separating axes).
	bool intersects_transformed(const Transform2D &p_xform, const Rect2 &p_rect) const;
	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr, Point2 *r_normal = nullptr) const;

	bool is_equal_approx(const Rect2 &p_rect) const;

	bool operator==(const Rect2 &p_rect) const { return position == p_rect.position && size == p_rect.size; }
	bool operator!=(const Rect2 &p_rect) const { return position != p_rect.position || size != p_rect.size; }

	// "(x, y, width, height)".
	operator String() const;
};

// Stored inline in the 16-byte Variant payload.
static_assert(sizeof(Rect2) == 16, "Rect2 must fit the Variant payload");
