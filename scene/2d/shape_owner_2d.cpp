/*
 * Keeps a collision object's shape owner in step with the node that supplies its shapes: enter()
 * obtains the owner, the setters store each value and forward it while a parent is held, and
 * exit() gives the owner back.
 */
#include "scene/2d/shape_owner_2d.h"

#include "core/error/error_macros.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"

#include <cmath>

bool ShapeOwner2D::enter(Node2D *p_node) {
	parent = Object::cast_to<CollisionObject2D>(p_node->get_parent());
	if (!parent) {
		return false;
	}
	owner_id = parent->create_shape_owner(p_node);
	return true;
}

void ShapeOwner2D::exit() {
	if (parent) {
		parent->remove_shape_owner(owner_id);
	}
	// With parent null, the setters only store, and the flags kept here reach the next parent
	// through send().
	parent = nullptr;
	owner_id = 0;
}

void ShapeOwner2D::clear_shapes() {
	// Needs an enter() that returned true and no exit() since: parent is used unchecked, as in
	// send().
	parent->shape_owner_clear_shapes(owner_id);
}

void ShapeOwner2D::send(const Transform2D &p_xform) {
	sent_xform = p_xform;
	parent->shape_owner_set_transform(owner_id, sent_xform);
	parent->shape_owner_set_disabled(owner_id, disabled);
	// Areas have no one-way shapes.
	if (!Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
		parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
	}
}

void ShapeOwner2D::transform_changed(const Transform2D &p_xform) {
	if (parent && p_xform != sent_xform) {
		sent_xform = p_xform;
		parent->shape_owner_set_transform(owner_id, sent_xform);
	}
}

void ShapeOwner2D::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void ShapeOwner2D::set_one_way_collision(bool p_enable) {
	one_way_collision = p_enable;
	// An area's flag is still stored, ready for a later parent of another kind.
	if (parent && !Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision(owner_id, p_enable);
	}
}

void ShapeOwner2D::set_one_way_collision_margin(real_t p_margin) {
	// NaN < 0 is false, so isfinite() is what catches NaN; 0 is accepted.
	FAIL_COND_MSG(!std::isfinite(p_margin) || p_margin < 0, "The one-way margin must be finite and not negative.");
	one_way_collision_margin = p_margin;
	if (parent && !Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, p_margin);
	}
}
