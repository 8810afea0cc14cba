// Shape2DSW and its kinds: the collision geometry the 2D physics server
// shares between bodies and areas. A shape is defined in its own local frame;
// the objects that use it place it with their own transforms and are told when
// its data changes so they can refresh their broad-phase boxes.
//
// Every convex kind is also seen by the narrow phase as a "core" (one point,
// a segment or a convex polygon) grown by a radius: a circle is a point grown
// by its radius, a capsule a segment grown by its radius.
#pragma once

#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/variant/variant.h"

#include <cstdint>
#include <vector>

class CollisionObject2DSW;

enum Shape2DType {
	SHAPE2D_LINE,
	SHAPE2D_RAY,
	SHAPE2D_SEGMENT,
	SHAPE2D_CIRCLE,
	SHAPE2D_RECTANGLE,
	SHAPE2D_CAPSULE,
	SHAPE2D_CONVEX_POLYGON,
	SHAPE2D_CONCAVE_POLYGON,
	SHAPE2D_CUSTOM,
};

// No coordinate, size or extent of a shape may exceed this: beyond it float
// precision is gone at any scale a game uses, and products of extents overflow.
constexpr real_t SHAPE2D_MAX_EXTENT = 1e7f;

class Shape2DSW {
	struct Owner {
		CollisionObject2DSW *object;
		int count;
	};
	std::vector<Owner> owners;

protected:
	Rect2 aabb;
	bool configured = false;
	real_t custom_bias = 0;

	void configure(const Rect2 &p_aabb);

public:
	virtual ~Shape2DSW();

	virtual Shape2DType get_type() const = 0;
	virtual bool is_concave() const { return false; }
	// Refuses bad data with a message and keeps the previous data.
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	// Area of the shape at unit scale; 0 for lines, rays and segments.
	virtual real_t get_area() const = 0;
	// Moment of inertia about the shape's own origin for p_mass at p_scale.
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const = 0;
	virtual bool contains_point(const Vector2 &p_point) const = 0;
	// Nearest crossing of the segment with the shape's boundary, in local space.
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const = 0;
	// Range of the shape along p_normal (world) once placed by p_xform.
	virtual void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const = 0;
	// Local support point along a local direction.
	virtual Vector2 get_support(const Vector2 &p_dir) const = 0;

	// The convex core in local space: r_count points and the radius grown
	// around them. Concave, line and ray shapes have no core (count 0).
	virtual int get_core(const Vector2 *&r_points, real_t &r_radius) const {
		r_points = nullptr;
		r_radius = 0;
		return 0;
	}

	_FORCE_INLINE_ const Rect2 &get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_bias; }
	void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }

	void add_owner(CollisionObject2DSW *p_owner);
	void remove_owner(CollisionObject2DSW *p_owner);
	bool has_owners() const { return !owners.empty(); }
	// Tells every object using the shape to refresh it.
	void notify_owners();
};

// An infinite half-plane: points p with normal · p <= d are inside.
class LineShape2DSW : public Shape2DSW {
	Vector2 normal = Vector2(0, -1);
	real_t d = 0;

public:
	_FORCE_INLINE_ const Vector2 &get_normal() const { return normal; }
	_FORCE_INLINE_ real_t get_d() const { return d; }
	Shape2DType get_type() const override { return SHAPE2D_LINE; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override { return 0; }
	real_t get_moment_of_inertia(real_t, const Size2 &) const override { return 0; }
	bool contains_point(const Vector2 &p_point) const override { return normal.dot(p_point) < d; }
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	LineShape2DSW();
};

// A ray from the local origin along +y, used by characters to stand on slopes.
class RayShape2DSW : public Shape2DSW {
	real_t length = 1;
	bool slips_on_slope = false;

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }
	_FORCE_INLINE_ bool get_slips_on_slope() const { return slips_on_slope; }
	Shape2DType get_type() const override { return SHAPE2D_RAY; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override { return 0; }
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &) const override { return false; }
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	RayShape2DSW();
};

class SegmentShape2DSW : public Shape2DSW {
	Vector2 points[2];

public:
	_FORCE_INLINE_ const Vector2 &get_a() const { return points[0]; }
	_FORCE_INLINE_ const Vector2 &get_b() const { return points[1]; }
	Shape2DType get_type() const override { return SHAPE2D_SEGMENT; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override { return 0; }
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &) const override { return false; }
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	int get_core(const Vector2 *&r_points, real_t &r_radius) const override;
	SegmentShape2DSW();
};

class CircleShape2DSW : public Shape2DSW {
	real_t radius = 1;
	Vector2 centre;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }
	Shape2DType get_type() const override { return SHAPE2D_CIRCLE; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &p_point) const override { return p_point.length_squared() < radius * radius; }
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	int get_core(const Vector2 *&r_points, real_t &r_radius) const override;
	CircleShape2DSW();
};

class RectangleShape2DSW : public Shape2DSW {
	Vector2 half_extents = Vector2(1, 1);
	Vector2 corners[4];

public:
	_FORCE_INLINE_ const Vector2 &get_half_extents() const { return half_extents; }
	Shape2DType get_type() const override { return SHAPE2D_RECTANGLE; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override { return half_extents.x * half_extents.y * 4; }
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &p_point) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	int get_core(const Vector2 *&r_points, real_t &r_radius) const override;
	RectangleShape2DSW();
};

// A capsule standing along y: a segment of the given height grown by the
// radius, so its full height is height + 2 × radius.
class CapsuleShape2DSW : public Shape2DSW {
	real_t radius = 1;
	real_t height = 1;
	Vector2 core[2];

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }
	_FORCE_INLINE_ real_t get_height() const { return height; }
	Shape2DType get_type() const override { return SHAPE2D_CAPSULE; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &p_point) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	int get_core(const Vector2 *&r_points, real_t &r_radius) const override;
	CapsuleShape2DSW();
};

// A convex polygon kept counter-clockwise in a y-down frame's sense (each edge
// normal, the edge turned a quarter turn, points outwards). Any point set is
// accepted only as its convex hull.
class ConvexPolygonShape2DSW : public Shape2DSW {
	std::vector<Vector2> points;
	std::vector<Vector2> normals; // normals[i]: outward normal of edge i → i + 1.

public:
	_FORCE_INLINE_ int get_point_count() const { return (int)points.size(); }
	_FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx]; }
	_FORCE_INLINE_ const Vector2 &get_normal(int p_idx) const { return normals[p_idx]; }
	Shape2DType get_type() const override { return SHAPE2D_CONVEX_POLYGON; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &p_point) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
	int get_core(const Vector2 *&r_points, real_t &r_radius) const override;
	ConvexPolygonShape2DSW();
};

// A soup of segments (pairs of points), for static level geometry.
class ConcavePolygonShape2DSW : public Shape2DSW {
	std::vector<Vector2> segments; // 2 points per segment.

public:
	_FORCE_INLINE_ int get_segment_count() const { return (int)segments.size() / 2; }
	_FORCE_INLINE_ const Vector2 *get_segment(int p_idx) const { return &segments[p_idx * 2]; }
	Shape2DType get_type() const override { return SHAPE2D_CONCAVE_POLYGON; }
	bool is_concave() const override { return true; }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	real_t get_area() const override { return 0; }
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	bool contains_point(const Vector2 &) const override { return false; }
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const override;
	Vector2 get_support(const Vector2 &p_dir) const override;
};

// True when every component is finite and no larger than SHAPE2D_MAX_EXTENT.
bool physics_2d_vector_ok(const Vector2 &p_v);
bool physics_2d_real_ok(real_t p_v);
