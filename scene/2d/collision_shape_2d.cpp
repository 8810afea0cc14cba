#include "scene/2d/collision_shape_2d.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"

CollisionShape2D::CollisionShape2D() {
	set_notify_transform(true);
}

void CollisionShape2D::_update_in_parent() {
	if (!parent) {
		return;
	}
	parent->shape_owner_clear_shapes(owner_id);
	if (shape.is_valid()) {
		parent->shape_owner_add_shape(owner_id, shape);
	}
	sent_xform = get_transform();
	parent->shape_owner_set_transform(owner_id, sent_xform);
	parent->shape_owner_set_disabled(owner_id, disabled);
	if (!Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
		parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
	}
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			parent = Object::cast_to<CollisionObject2D>(get_parent());
			if (parent) {
				owner_id = parent->create_shape_owner(this);
				_update_in_parent();
			}
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			if (parent && get_transform() != sent_xform) {
				sent_xform = get_transform();
				parent->shape_owner_set_transform(owner_id, sent_xform);
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			if (parent) {
				parent->remove_shape_owner(owner_id);
			}
			parent = nullptr;
			owner_id = 0;
			break;
		default:
			break;
	}
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	shape = p_shape;
	_update_in_parent();
}

void CollisionShape2D::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void CollisionShape2D::set_one_way_collision(bool p_enable) {
	one_way_collision = p_enable;
	if (parent && !Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision(owner_id, p_enable);
	}
}

void CollisionShape2D::set_one_way_collision_margin(real_t p_margin) {
	FAIL_COND_MSG(!std::isfinite(p_margin) || p_margin < 0, "The one-way margin must be finite and not negative.");
	one_way_collision_margin = p_margin;
	if (parent && !Object::cast_to<Area2D>(parent)) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, p_margin);
	}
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
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"), "set_shape", "get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision", "is_one_way_collision_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"), "set_one_way_collision_margin", "get_one_way_collision_margin");
}
