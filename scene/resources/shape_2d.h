// Shape resources for 2D collision. Each owns one shape in the physics
// server and pushes its data there whenever a property changes; bodies and
// areas share a shape by its RID. Property setters refuse values the server
// would refuse (non-finite or negative sizes), keeping the previous value.
#pragma once

#include "core/io/resource.h"
#include "core/math/vector2.h"
#include "core/containers/pool_vector.h"

class Shape2D : public Resource {
	ZVCLASS(Shape2D, Resource);

	RID shape;
	real_t custom_bias = 0;

protected:
	static void _bind_methods();
	explicit Shape2D(RID p_rid);
	// Sends the current data to the server shape and tells the owners.
	void _push(const Variant &p_data);

public:
	void set_custom_solver_bias(real_t p_bias);
	real_t get_custom_solver_bias() const { return custom_bias; }
	RID get_rid() const { return shape; }

	Shape2D();
	~Shape2D() override;
};

class CircleShape2D : public Shape2D {
	ZVCLASS(CircleShape2D, Shape2D);
	real_t radius = 10;

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	CircleShape2D();
};

class RectangleShape2D : public Shape2D {
	ZVCLASS(RectangleShape2D, Shape2D);
	Vector2 extents = Vector2(10, 10);

protected:
	static void _bind_methods();

public:
	void set_extents(const Vector2 &p_extents);
	Vector2 get_extents() const { return extents; }
	RectangleShape2D();
};

class CapsuleShape2D : public Shape2D {
	ZVCLASS(CapsuleShape2D, Shape2D);
	real_t radius = 10;
	real_t height = 20;

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	void set_height(real_t p_height);
	real_t get_height() const { return height; }
	CapsuleShape2D();
};

class SegmentShape2D : public Shape2D {
	ZVCLASS(SegmentShape2D, Shape2D);
	Vector2 a;
	Vector2 b = Vector2(0, 10);
	void _update();

protected:
	static void _bind_methods();

public:
	void set_a(const Vector2 &p_a);
	Vector2 get_a() const { return a; }
	void set_b(const Vector2 &p_b);
	Vector2 get_b() const { return b; }
	SegmentShape2D();
};

class RayShape2D : public Shape2D {
	ZVCLASS(RayShape2D, Shape2D);
	real_t length = 20;
	bool slips_on_slope = false;
	void _update();

protected:
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_slips_on_slope(bool p_slips);
	bool get_slips_on_slope() const { return slips_on_slope; }
	RayShape2D();
};

class LineShape2D : public Shape2D {
	ZVCLASS(LineShape2D, Shape2D);
	Vector2 normal = Vector2(0, -1);
	real_t d = 0;
	void _update();

protected:
	static void _bind_methods();

public:
	void set_normal(const Vector2 &p_normal);
	Vector2 get_normal() const { return normal; }
	void set_d(real_t p_d);
	real_t get_d() const { return d; }
	LineShape2D();
};

class ConvexPolygonShape2D : public Shape2D {
	ZVCLASS(ConvexPolygonShape2D, Shape2D);
	PoolVector<Vector2> points;

protected:
	static void _bind_methods();

public:
	void set_points(const PoolVector<Vector2> &p_points);
	PoolVector<Vector2> get_points() const { return points; }
	ConvexPolygonShape2D();
};

// Pairs of points, each pair one segment.
class ConcavePolygonShape2D : public Shape2D {
	ZVCLASS(ConcavePolygonShape2D, Shape2D);
	PoolVector<Vector2> segments;

protected:
	static void _bind_methods();

public:
	void set_segments(const PoolVector<Vector2> &p_segments);
	PoolVector<Vector2> get_segments() const { return segments; }
	ConcavePolygonShape2D();
};

void register_shape_2d_types();
