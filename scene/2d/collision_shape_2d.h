// CollisionShape2D: gives its parent CollisionObject2D one shape, placed by
// this node's own transform. It owns one shape owner of the parent while
// inside the tree under it.
#pragma once

#include "scene/2d/node_2d.h"
#include "scene/2d/shape_owner_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionShape2D : public Node2D {
	ZVCLASS(CollisionShape2D, Node2D);

	Ref<Shape2D> shape;
	ShapeOwner2D owner;

	void _update_in_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return owner.disabled; }
	void set_one_way_collision(bool p_enable);
	bool is_one_way_collision_enabled() const { return owner.one_way_collision; }
	void set_one_way_collision_margin(real_t p_margin);
	real_t get_one_way_collision_margin() const { return owner.one_way_collision_margin; }

	CollisionShape2D();
};
