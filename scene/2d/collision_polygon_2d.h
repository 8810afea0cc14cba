// CollisionPolygon2D: gives its parent CollisionObject2D a polygon, placed by
// this node's own transform. As solids the polygon is split into convex
// parts (one convex shape each), so a concave outline is filled; as segments
// only its closed outline collides (one concave shape). A polygon that cannot
// be used (too few points, no area, crossing itself) gives no shapes and a
// message saying why.
#pragma once

#include "core/string/string.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/shape_owner_2d.h"
#include "scene/resources/shape_2d.h"

#include <vector>

class CollisionObject2D;

class CollisionPolygon2D : public Node2D {
	ZVCLASS(CollisionPolygon2D, Node2D);

public:
	enum BuildMode {
		BUILD_SOLIDS,
		BUILD_SEGMENTS,
	};
	// The most points a polygon built as solids may have.
	static const int MAX_SOLID_POINTS = 1024;

private:
	PoolVector<Vector2> polygon;
	BuildMode build_mode = BUILD_SOLIDS;
	ShapeOwner2D owner;

	void _build_shapes();
	void _update_in_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Splits a simple polygon (either winding) into convex parts, each wound
	// counter-clockwise in y-up terms. Returns an empty string, or the
	// reason the polygon cannot be split.
	static String decompose(const std::vector<Vector2> &p_polygon, std::vector<std::vector<Vector2>> &r_parts);

	void set_polygon(const PoolVector<Vector2> &p_polygon);
	PoolVector<Vector2> get_polygon() const { return polygon; }
	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return owner.disabled; }
	void set_one_way_collision(bool p_enable);
	bool is_one_way_collision_enabled() const { return owner.one_way_collision; }
	void set_one_way_collision_margin(real_t p_margin);
	real_t get_one_way_collision_margin() const { return owner.one_way_collision_margin; }

	CollisionPolygon2D();
};
