// Node2D: a node placed in 2D by a position, a rotation and a scale relative
// to its nearest Node2D parent. The global transform is cached and made dirty
// for the whole subtree whenever a node's own transform changes or it moves
// under another parent, so an instanced scene follows its new parent at once.
#pragma once

#include "core/math/transform_2d.h"
#include "core/object/reference.h"
#include "scene/main/node.h"

class World2D;

class Node2D : public Node {
	ZVCLASS(Node2D, Node);

	Point2 pos;
	real_t angle = 0;
	Size2 _scale = Vector2(1, 1);
	int z_index = 0;
	bool z_relative = true;
	bool notify_transform = false;

	Transform2D _mat; // Local transform, rebuilt from pos, angle and _scale.
	mutable Transform2D global_cache;
	mutable bool global_dirty = true;

	void _update_transform();
	void _update_xform_values();
	// Marks this subtree's global transforms dirty and tells those that asked.
	void _propagate_transform_changed();
	Node2D *_get_parent_2d() const { return Object::cast_to<Node2D>(get_parent()); }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
	};
	static const int Z_MIN = -4096;
	static const int Z_MAX = 4096;

	void set_position(const Point2 &p_pos);
	void set_rotation(real_t p_radians);
	void set_rotation_degrees(real_t p_degrees);
	void set_scale(const Size2 &p_scale);
	Point2 get_position() const { return pos; }
	real_t get_rotation() const { return angle; }
	real_t get_rotation_degrees() const;
	Size2 get_scale() const { return _scale; }

	void rotate(real_t p_radians);
	void move_x(real_t p_delta, bool p_scaled = false);
	void move_y(real_t p_delta, bool p_scaled = false);
	void translate(const Vector2 &p_amount);
	void global_translate(const Vector2 &p_amount);
	void apply_scale(const Size2 &p_amount);

	void set_transform(const Transform2D &p_transform);
	Transform2D get_transform() const { return _mat; }
	void set_global_transform(const Transform2D &p_transform);
	Transform2D get_global_transform() const;

	void set_global_position(const Point2 &p_pos);
	Point2 get_global_position() const;
	void set_global_rotation(real_t p_radians);
	real_t get_global_rotation() const;
	void set_global_scale(const Size2 &p_scale);
	Size2 get_global_scale() const;

	void look_at(const Vector2 &p_pos);
	real_t get_angle_to(const Vector2 &p_pos) const;
	Point2 to_local(Point2 p_global) const;
	Point2 to_global(Point2 p_local) const;
	Transform2D get_relative_transform_to_parent(const Node *p_parent) const;

	void set_z_index(int p_z);
	int get_z_index() const { return z_index; }
	void set_z_as_relative(bool p_enabled) { z_relative = p_enabled; }
	bool is_z_relative() const { return z_relative; }
	// The z index with the parents' added while relative.
	int get_effective_z_index() const;

	// The 2D world (physics space) of the viewport this node is in; null
	// outside the tree.
	Ref<World2D> get_world_2d() const;

	void set_notify_transform(bool p_enable) { notify_transform = p_enable; }
	bool is_transform_notification_enabled() const { return notify_transform; }
};
