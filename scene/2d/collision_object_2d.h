// CollisionObject2D: a Node2D that owns a body or an area in the physics
// server. It joins its viewport's space while inside the tree and leaves it
// on exit; its global transform follows the node. Shapes come from shape
// owners (usually CollisionShape2D children): each owner has a transform, a
// disabled flag, a one-way flag and a list of shapes. The server's shape
// list is the owners' shapes in owner order, rebuilt whenever it changes.
#pragma once

#include "core/containers/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

#include <vector>

class CollisionObject2D : public Node2D {
	ZVCLASS(CollisionObject2D, Node2D);

	struct ShapeOwner {
		uint32_t id = 0;
		ObjectID owner;
		Transform2D xform;
		std::vector<Ref<Shape2D>> shapes;
		bool disabled = false;
		bool one_way = false;
		real_t one_way_margin = 1;
	};

	bool area = false;
	RID rid;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	bool pickable = false;
	uint32_t next_owner_id = 1;
	std::vector<ShapeOwner> owners;

	ShapeOwner *_owner(uint32_t p_id);
	const ShapeOwner *_owner(uint32_t p_id) const;
	void _rebuild_shapes();

protected:
	// Set while the node takes its transform from the server, so the change
	// is not sent back.
	bool only_update_transform_changes = false;

	CollisionObject2D(RID p_rid, bool p_area);
	void _notification(int p_what);
	static void _bind_methods();

public:
	RID get_rid() const { return rid; }

	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	// Kept for scripts; nothing picks objects without a display.
	void set_pickable(bool p_enabled) { pickable = p_enabled; }
	bool is_pickable() const { return pickable; }

	uint32_t create_shape_owner(Object *p_owner);
	void remove_shape_owner(uint32_t p_owner);
	bool has_shape_owner(uint32_t p_owner) const { return _owner(p_owner) != nullptr; }
	Array get_shape_owners() const;
	Object *shape_owner_get_owner(uint32_t p_owner) const;
	void shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_xform);
	Transform2D shape_owner_get_transform(uint32_t p_owner) const;
	void shape_owner_set_disabled(uint32_t p_owner, bool p_disabled);
	bool is_shape_owner_disabled(uint32_t p_owner) const;
	void shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable);
	bool is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const;
	void shape_owner_set_one_way_collision_margin(uint32_t p_owner, real_t p_margin);
	void shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape);
	int shape_owner_get_shape_count(uint32_t p_owner) const;
	Ref<Shape2D> shape_owner_get_shape(uint32_t p_owner, int p_shape) const;
	void shape_owner_clear_shapes(uint32_t p_owner);
	// The owner of the server's shape at p_shape_index, 0 when none.
	uint32_t shape_find_owner(int p_shape_index) const;

	~CollisionObject2D() override;
};
