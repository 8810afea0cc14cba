/*
 * Hands one shape resource and this node's local transform to the collision object above it,
 * through the owner helper. Entering the tree and setting a shape both run the same full refresh,
 * while a move passes on the transform alone. The flag setters go straight to the helper, which
 * holds the values the getters read.
 */
#include "scene/2d/collision_shape_2d.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "scene/2d/collision_object_2d.h"

CollisionShape2D::CollisionShape2D() {
	// Without this a moved node would get no NOTIFICATION_TRANSFORM_CHANGED, and its shape would
	// stay at the old place.
	set_notify_transform(true);
}

void CollisionShape2D::_update_in_parent() {
	// With no parent the shape just waits in its field; entering the tree runs this again.
	if (!owner.parent) {
		return;
	}
	// Cleared before adding, so swapping one shape for another does not leave both. A null shape
	// leaves the owner empty.
	owner.clear_shapes();
	if (shape.is_valid()) {
		owner.parent->shape_owner_add_shape(owner.owner_id, shape);
	}
	owner.send(get_transform());
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			if (owner.enter(this)) {
				_update_in_parent();
			}
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			owner.transform_changed(get_transform());
			break;
		case NOTIFICATION_EXIT_TREE:
			owner.exit();
			break;
		default:
			break;
	}
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	// Stored first, because the refresh reads the field.
	shape = p_shape;
	_update_in_parent();
}

void CollisionShape2D::set_disabled(bool p_disabled) {
	owner.set_disabled(p_disabled);
}

void CollisionShape2D::set_one_way_collision(bool p_enable) {
	owner.set_one_way_collision(p_enable);
}

void CollisionShape2D::set_one_way_collision_margin(real_t p_margin) {
	owner.set_one_way_collision_margin(p_margin);
}

void CollisionShape2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_shape", "shape"), &CollisionShape2D::set_shape);
	ClassDB::bind_method(ZV_METHOD("get_shape"), &CollisionShape2D::get_shape);
	ClassDB::bind_method(ZV_METHOD("set_disabled", "disabled"), &CollisionShape2D::set_disabled);
	ClassDB::bind_method(ZV_METHOD("is_disabled"), &CollisionShape2D::is_disabled);
	ClassDB::bind_method(ZV_METHOD("set_one_way_collision", "enabled"), &CollisionShape2D::set_one_way_collision);
	ClassDB::bind_method(ZV_METHOD("is_one_way_collision_enabled"), &CollisionShape2D::is_one_way_collision_enabled);
	ClassDB::bind_method(ZV_METHOD("set_one_way_collision_margin", "margin"), &CollisionShape2D::set_one_way_collision_margin);
	ClassDB::bind_method(ZV_METHOD("get_one_way_collision_margin"), &CollisionShape2D::get_one_way_collision_margin);
	// The accessor strings must match the method names bound above.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"), "set_shape", "get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision", "is_one_way_collision_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"), "set_one_way_collision_margin", "get_one_way_collision_margin");
}
