// ShapeOwner2D: what a shape-giving node (CollisionShape2D, CollisionPolygon2D)
// keeps of its parent CollisionObject2D: the parent and the shape owner it
// gave, the local transform last sent, and the flags that go with the shapes.
// The node adds its own shapes; this part does the rest of the bookkeeping.
#pragma once

#include "core/math/transform_2d.h"
#include "core/typedefs.h"

class CollisionObject2D;
class Node2D;

struct ShapeOwner2D {
	bool disabled = false;
	bool one_way_collision = false;
	real_t one_way_collision_margin = 1;
	CollisionObject2D *parent = nullptr;
	uint32_t owner_id = 0;
	// The local transform last given to the parent: a moving parent sends
	// transform changes down every step, and only a local change matters.
	Transform2D sent_xform;

	// On entering the tree: true when the parent is a collision object, which
	// then holds a shape owner for p_node.
	bool enter(Node2D *p_node);
	void exit();
	// Takes the owner's shapes away, before the node adds them again.
	void clear_shapes();
	// After the node added its shapes: the transform and the flags.
	void send(const Transform2D &p_xform);
	void transform_changed(const Transform2D &p_xform);

	void set_disabled(bool p_disabled);
	void set_one_way_collision(bool p_enable);
	void set_one_way_collision_margin(real_t p_margin);
};
