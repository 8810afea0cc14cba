// CollisionObject2DSW: what bodies and areas share: a transform, a list of
// placed shapes (each one broad-phase element of the object's space), the
// collision layer and mask, and membership of a space.
#pragma once

#include "core/object/object_db.h"
#include "core/variant/rid.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <vector>

// Holds the state that derived classes share and divides control over it. Public calls edit
// shapes, filters and ids, while changes of transform, static flag and space go through protected
// helpers, so the derived class decides when they happen. It also supplies set_space() and the
// _shapes_changed() hook. The inline accessors that take a shape index do no bounds check, so the
// index must be from 0 to get_shape_count() - 1.
class Space2DSW;

class CollisionObject2DSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

	struct Shape {
		Transform2D xform;
		// Must stay the inverse of xform; add_shape() and set_shape_transform() write the two
		// together.
		Transform2D xform_inv;
		// 0 means not registered, which is the case whenever the object has no space.
		BroadPhase2DHashGrid::ID bpid = 0;
		Rect2 aabb_cache; // World box, as last given to the broad phase.
		// Not owned: the object registers itself with add_owner() and remove_owner(), once per
		// use, and does not delete the shape.
		Shape2DSW *shape = nullptr;
		bool disabled = false;
		bool one_way_collision = false;
		real_t one_way_collision_margin = 0;
	};

private:
	Type type;
	RID self;
	ObjectID instance_id = 0;
	ObjectID canvas_instance_id = 0;
	bool pickable = true;
	std::vector<Shape> shapes;
	Space2DSW *space = nullptr;
	Transform2D transform;
	// Set along with transform, but _set_inv_transform() can replace it alone, so it need not be
	// the exact inverse at all times.
	Transform2D inv_transform;
	uint32_t collision_mask = 1;
	uint32_t collision_layer = 1;
	bool _static = true;

	void _update_shapes();

protected:
	void _update_shapes_with_motion(const Vector2 &p_motion);
	void _unregister_shapes();

	// With p_update_shapes false the broad phase keeps the old boxes until a later update, which
	// lets a caller follow with _update_shapes_with_motion() instead of moving each element twice.
	_FORCE_INLINE_ void _set_transform(const Transform2D &p_transform, bool p_update_shapes = true) {
		transform = p_transform;
		inv_transform = transform.affine_inverse();
		if (p_update_shapes) {
			_update_shapes();
		}
	}
	_FORCE_INLINE_ void _set_inv_transform(const Transform2D &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	// Called after the shape list and boxes have been updated, so an override sees the new state.
	virtual void _shapes_changed() = 0;
	void _set_space(Space2DSW *p_space);

	CollisionObject2DSW(Type p_type);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ void set_instance_id(ObjectID p_id) { instance_id = p_id; }
	_FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }
	_FORCE_INLINE_ void set_canvas_instance_id(ObjectID p_id) { canvas_instance_id = p_id; }
	_FORCE_INLINE_ ObjectID get_canvas_instance_id() const { return canvas_instance_id; }

	// Called by a shape whose data changed.
	void _shape_changed();

	_FORCE_INLINE_ Type get_type() const { return type; }
	void add_shape(Shape2DSW *p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false);
	void set_shape(int p_index, Shape2DSW *p_shape);
	void set_shape_transform(int p_index, const Transform2D &p_transform);
	_FORCE_INLINE_ int get_shape_count() const { return (int)shapes.size(); }
	_FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Transform2D &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Transform2D &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	// Refreshed only while the object is in a space; after _update_shapes_with_motion() it covers
	// the whole sweep, not just the shape's current place.
	_FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ const Transform2D &get_transform() const { return transform; }
	_FORCE_INLINE_ const Transform2D &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	void set_shape_as_disabled(int p_idx, bool p_disabled);
	_FORCE_INLINE_ bool is_shape_set_as_disabled(int p_idx) const { return shapes[p_idx].disabled; }
	// Only stores the values: no box is updated and _shapes_changed() is not called.
	_FORCE_INLINE_ void set_shape_as_one_way_collision(int p_idx, bool p_one_way, real_t p_margin) {
		shapes[p_idx].one_way_collision = p_one_way;
		shapes[p_idx].one_way_collision_margin = p_margin;
	}
	_FORCE_INLINE_ bool is_shape_set_as_one_way_collision(int p_idx) const { return shapes[p_idx].one_way_collision; }
	_FORCE_INLINE_ real_t get_shape_one_way_collision_margin(int p_idx) const { return shapes[p_idx].one_way_collision_margin; }

	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
	_FORCE_INLINE_ void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
	_FORCE_INLINE_ uint32_t get_collision_layer() const { return collision_layer; }
	_FORCE_INLINE_ void set_pickable(bool p_pickable) { pickable = p_pickable; }
	_FORCE_INLINE_ bool is_pickable() const { return pickable; }

	// Two objects interact when either one's layer meets the other's mask.
	_FORCE_INLINE_ bool test_collision_mask(const CollisionObject2DSW *p_other) const {
		// One match is enough, and swapping the objects gives the same answer. With layer 1 and
		// mask 2 here against layer 2 and mask 0, the first test gives 0 but the second gives 2,
		// so they interact.
		return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
	}

	void remove_shape(Shape2DSW *p_shape);
	// Later shapes move down by one, so indices held by callers above p_index no longer name the
	// same shape.
	void remove_shape(int p_index);

	virtual void set_space(Space2DSW *p_space) = 0;
	_FORCE_INLINE_ bool is_static() const { return _static; }

	// Does not leave the space or release the shapes; that takes set_space() and remove_shape()
	// calls beforehand.
	virtual ~CollisionObject2DSW() {}
};
