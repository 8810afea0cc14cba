#include "scene/2d/area_2d.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"
#include "servers/physics_2d_server.h"

namespace {
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }
} // namespace

Area2D::Area2D() : CollisionObject2D(ps() ? ps()->area_create() : RID(), true) {
	_set_callbacks(true);
}

void Area2D::_set_callbacks(bool p_on) {
	if (!ps() || !get_rid().is_valid()) {
		return;
	}
	ps()->area_set_monitor_callback(get_rid(), p_on ? this : nullptr, p_on ? StringName("_body_inout") : StringName());
	ps()->area_set_area_monitor_callback(get_rid(), p_on ? this : nullptr, p_on ? StringName("_area_inout") : StringName());
}

void Area2D::_inout(std::map<ObjectID, int> &r_map, int p_status, ObjectID p_id, const char *p_entered, const char *p_exited) {
	if (p_status == Physics2D::AREA_BODY_ADDED) {
		if (r_map[p_id]++ == 0) {
			if (Object *obj = ObjectDB::get_instance(p_id)) {
				(void)emit_signal(p_entered, obj);
			}
		}
		return;
	}
	auto it = r_map.find(p_id);
	if (it == r_map.end()) {
		return; // Started before monitoring was turned on.
	}
	if (--it->second == 0) {
		r_map.erase(it);
		if (Object *obj = ObjectDB::get_instance(p_id)) {
			(void)emit_signal(p_exited, obj);
		}
	}
}

void Area2D::_body_inout(int p_status, RID, int64_t p_instance, int, int) {
	_inout(bodies, p_status, ObjectID(p_instance), "body_entered", "body_exited");
}

void Area2D::_area_inout(int p_status, RID, int64_t p_instance, int, int) {
	_inout(areas, p_status, ObjectID(p_instance), "area_entered", "area_exited");
}

// Everything still inside is reported as leaving.
void Area2D::_clear_monitoring() {
	std::map<ObjectID, int> b = std::move(bodies);
	std::map<ObjectID, int> a = std::move(areas);
	bodies.clear();
	areas.clear();
	for (const auto &[id, n] : b) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			(void)emit_signal("body_exited", obj);
		}
	}
	for (const auto &[id, n] : a) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			(void)emit_signal("area_exited", obj);
		}
	}
}

void Area2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		_clear_monitoring();
	}
}

void Area2D::set_monitoring(bool p_enable) {
	if (p_enable == monitoring) {
		return;
	}
	FAIL_COND_MSG(ps() && ps()->is_flushing_queries(), "Monitoring cannot change while the physics server reports overlaps; use call_deferred.");
	monitoring = p_enable;
	_set_callbacks(p_enable);
	if (!p_enable) {
		_clear_monitoring();
	}
}

void Area2D::set_monitorable(bool p_enable) {
	if (p_enable == monitorable) {
		return;
	}
	FAIL_COND_MSG(ps() && ps()->is_flushing_queries(), "Monitorable cannot change while the physics server reports overlaps; use call_deferred.");
	monitorable = p_enable;
	if (ps() && get_rid().is_valid()) {
		ps()->area_set_monitorable(get_rid(), p_enable);
	}
}

Array Area2D::get_overlapping_bodies() const {
	Array arr;
	for (const auto &[id, n] : bodies) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			arr.push_back(obj);
		}
	}
	return arr;
}

Array Area2D::get_overlapping_areas() const {
	Array arr;
	for (const auto &[id, n] : areas) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			arr.push_back(obj);
		}
	}
	return arr;
}

bool Area2D::overlaps_body(Node *p_body) const {
	FAIL_COND_V(!p_body, false);
	return bodies.count(p_body->get_instance_id()) > 0;
}

bool Area2D::overlaps_area(Node *p_area) const {
	FAIL_COND_V(!p_area, false);
	return areas.count(p_area->get_instance_id()) > 0;
}

void Area2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("_body_inout", "status", "body", "instance", "body_shape", "area_shape"), &Area2D::_body_inout);
	ClassDB::bind_method(ZV_METHOD("_area_inout", "status", "area", "instance", "area_shape", "self_shape"), &Area2D::_area_inout);
	ClassDB::bind_method(ZV_METHOD("set_monitoring", "enable"), &Area2D::set_monitoring);
	ClassDB::bind_method(ZV_METHOD("is_monitoring"), &Area2D::is_monitoring);
	ClassDB::bind_method(ZV_METHOD("set_monitorable", "enable"), &Area2D::set_monitorable);
	ClassDB::bind_method(ZV_METHOD("is_monitorable"), &Area2D::is_monitorable);
	ClassDB::bind_method(ZV_METHOD("get_overlapping_bodies"), &Area2D::get_overlapping_bodies);
	ClassDB::bind_method(ZV_METHOD("get_overlapping_areas"), &Area2D::get_overlapping_areas);
	ClassDB::bind_method(ZV_METHOD("overlaps_body", "body"), &Area2D::overlaps_body);
	ClassDB::bind_method(ZV_METHOD("overlaps_area", "area"), &Area2D::overlaps_area);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ClassDB::add_signal(cls, MethodInfo("body_entered", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("body_exited", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("area_entered", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D")));
	ClassDB::add_signal(cls, MethodInfo("area_exited", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D")));
}
