/*
 * Turns the physics server's overlap reports into node signals and mirrors the area's settings to
 * the server. The constructor registers two callbacks; both end in _inout, which updates the
 * bodies or areas map before it emits. The overlap queries read those maps and never ask the
 * server. Leaving the tree or turning monitoring off empties them and reports what was inside as
 * leaving. Setters store an accepted value before forwarding it, so they also work without a
 * server.
 */
#include "scene/2d/area_2d.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"
#include "servers/physics_2d_server.h"

namespace {
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }
} // namespace

// The RID is made first because the base constructor stores it and attaches this node's instance
// id to it. Without a server it stays invalid and the settings live only in the fields.
Area2D::Area2D() : CollisionObject2D(ps() ? ps()->area_create() : RID(), true) {
	// Matches monitoring, which starts as true; set_monitoring returns early on an unchanged
	// value, so it could not do this first registration.
	_set_callbacks(true);
	if (ps() && get_rid().is_valid()) {
		// The server's fresh area differs from the node's defaults.
		ps()->area_set_monitorable(get_rid(), monitorable);
		ps()->area_set_space_override_mode(get_rid(), Physics2D::AreaSpaceOverrideMode(space_override));
		_set_param(Physics2D::AREA_PARAM_GRAVITY, gravity);
		_set_param(Physics2D::AREA_PARAM_GRAVITY_VECTOR, gravity_vec);
		_set_param(Physics2D::AREA_PARAM_GRAVITY_IS_POINT, gravity_point);
		_set_param(Physics2D::AREA_PARAM_GRAVITY_DISTANCE_SCALE, gravity_distance_scale);
		_set_param(Physics2D::AREA_PARAM_LINEAR_DAMP, linear_damp);
		_set_param(Physics2D::AREA_PARAM_ANGULAR_DAMP, angular_damp);
		_set_param(Physics2D::AREA_PARAM_PRIORITY, priority);
	}
}

// Gives the server this node and the names of the methods to call, or a null receiver to stop the
// reports. The names must match those bound in _bind_methods.
void Area2D::_set_callbacks(bool p_on) {
	if (!ps() || !get_rid().is_valid()) {
		return;
	}
	ps()->area_set_monitor_callback(get_rid(), p_on ? this : nullptr, p_on ? StringName("_body_inout") : StringName());
	ps()->area_set_area_monitor_callback(get_rid(), p_on ? this : nullptr, p_on ? StringName("_area_inout") : StringName());
}

void Area2D::_set_param(int p_param, const Variant &p_value) {
	if (ps() && get_rid().is_valid()) {
		ps()->area_set_param(get_rid(), Physics2D::AreaParameter(p_param), p_value);
	}
}

// The maps are brought up to date before any signal is emitted: a handler
// may take the area out of the tree, which empties them.
void Area2D::_inout(std::map<ObjectID, Overlap> &r_map, bool p_area, int p_status, RID p_rid, ObjectID p_id, int p_other_shape, int p_self_shape) {
	const char *entered = p_area ? "area_entered" : "body_entered";
	const char *exited = p_area ? "area_exited" : "body_exited";
	const char *shape_entered = p_area ? "area_shape_entered" : "body_shape_entered";
	const char *shape_exited = p_area ? "area_shape_exited" : "body_shape_exited";
	// The other object's shape comes first: (1, 0) is its shape 1 touching our shape 0.
	const std::pair<int, int> pair(p_other_shape, p_self_shape);
	// Null once the object has been freed. Shape signals still go out then, with a null object,
	// while the object signals are skipped.
	Object *obj = ObjectDB::get_instance(p_id);
	// Example: a body whose shapes 0 and 1 both reach our shape 0 gives body_entered and a shape
	// signal for (0, 0), then only a shape signal for (1, 0). When (0, 0) ends, only its shape
	// signal goes out; when (1, 0) ends, body_exited follows its shape signal.
	if (p_status == Physics2D::AREA_BODY_ADDED) {
		auto it = r_map.find(p_id);
		bool first = it == r_map.end();
		if (first) {
			it = r_map.emplace(p_id, Overlap{ p_rid, {} }).first;
		}
		// The insert fails for a pair already held, so a repeated report emits nothing.
		if (!it->second.shapes.insert(pair).second) {
			return; // Reported twice.
		}
		if (first && obj) {
			(void)emit_signal(entered, obj);
		}
		(void)emit_signal(shape_entered, p_rid, obj, p_other_shape, p_self_shape);
		return;
	}
	auto it = r_map.find(p_id);
	// The erase returns 0 for a pair that isn't recorded. This also drops removals that arrive
	// after _clear_monitoring has reported the same exits, so they aren't emitted twice.
	if (it == r_map.end() || !it->second.shapes.erase(pair)) {
		return; // Started before monitoring was turned on.
	}
	bool last = it->second.shapes.empty();
	// With the entry gone first, overlap queries made in the exit handlers no longer find the
	// object. The iterator is invalid afterwards, so the signals use the parameters.
	if (last) {
		r_map.erase(it);
	}
	(void)emit_signal(shape_exited, p_rid, obj, p_other_shape, p_self_shape);
	if (last && obj) {
		(void)emit_signal(exited, obj);
	}
}

void Area2D::_body_inout(int p_status, RID p_body, int64_t p_instance, int p_body_shape, int p_area_shape) {
	_inout(bodies, false, p_status, p_body, ObjectID(p_instance), p_body_shape, p_area_shape);
}

void Area2D::_area_inout(int p_status, RID p_area, int64_t p_instance, int p_other_shape, int p_area_shape) {
	_inout(areas, true, p_status, p_area, ObjectID(p_instance), p_other_shape, p_area_shape);
}

// Everything still inside is reported as leaving: each shape pair, then the
// object.
void Area2D::_clear_monitoring() {
	// Moved into locals so that the loops below walk data no handler can change, even if a signal
	// leads back into this node.
	std::map<ObjectID, Overlap> b = std::move(bodies);
	std::map<ObjectID, Overlap> a = std::move(areas);
	// A moved-from map has unspecified content; clearing makes both empty before the first handler
	// runs.
	bodies.clear();
	areas.clear();
	// Objects come in order of instance id. A freed one still gets its shape signals, with the
	// stored RID and a null object.
	auto report = [this](const std::map<ObjectID, Overlap> &p_map, const char *p_shape_exited, const char *p_exited) {
		for (const auto &[id, overlap] : p_map) {
			Object *obj = ObjectDB::get_instance(id);
			for (const auto &[other, self] : overlap.shapes) {
				(void)emit_signal(p_shape_exited, overlap.rid, obj, other, self);
			}
			if (obj) {
				(void)emit_signal(p_exited, obj);
			}
		}
	};
	report(b, "body_shape_exited", "body_exited");
	report(a, "area_shape_exited", "area_exited");
}

// Neither monitoring nor the callbacks change here, so reports after re-entering the tree fill the
// maps again from empty.
void Area2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		_clear_monitoring();
	}
}

// An unchanged value returns before the flush check, so it raises no error even inside an overlap
// callback.
void Area2D::set_monitoring(bool p_enable) {
	if (p_enable == monitoring) {
		return;
	}
	FAIL_COND_MSG(ps() && ps()->is_flushing_queries(), "Monitoring cannot change while the physics server reports overlaps; use call_deferred.");
	monitoring = p_enable;
	// The callbacks go before the maps are emptied; in the other order, a report set off by an
	// exit handler could still refill them.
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

// Accepts 0 to 4 and otherwise keeps the old mode. The number is cast straight to the server's
// enum, so both enums must keep the same order.
void Area2D::set_space_override_mode(int p_mode) {
	FAIL_INDEX(p_mode, SPACE_OVERRIDE_REPLACE_COMBINE + 1);
	space_override = SpaceOverride(p_mode);
	if (ps() && get_rid().is_valid()) {
		ps()->area_set_space_override_mode(get_rid(), Physics2D::AreaSpaceOverrideMode(p_mode));
	}
}

// Negative values are accepted and 1e9 itself still passes; 2e9, infinity or NaN leaves field and
// server unchanged.
void Area2D::set_gravity(real_t p_gravity) {
	FAIL_COND_MSG(!std::isfinite(p_gravity) || Math::abs(p_gravity) > 1e9, "The gravity must be finite.");
	gravity = p_gravity;
	_set_param(Physics2D::AREA_PARAM_GRAVITY, p_gravity);
}

// Stored without normalising, because with gravity_point on the vector is a position and its
// length matters.
void Area2D::set_gravity_vector(const Vector2 &p_vec) {
	FAIL_COND_MSG(!std::isfinite(p_vec.x) || !std::isfinite(p_vec.y) || Math::abs(p_vec.x) > 1e9 || Math::abs(p_vec.y) > 1e9,
			"The gravity vector must be finite.");
	gravity_vec = p_vec;
	_set_param(Physics2D::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area2D::set_gravity_is_point(bool p_enabled) {
	gravity_point = p_enabled;
	_set_param(Physics2D::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

// With scale 0.01 at distance 100 the pull is 1 / (1 + 1)², a quarter. A negative scale could
// bring the divisor to zero, as -0.01 does at that distance, so it is refused.
void Area2D::set_gravity_distance_scale(real_t p_scale) {
	FAIL_COND_MSG(!std::isfinite(p_scale) || p_scale < 0, "The gravity distance scale must be finite and not negative.");
	gravity_distance_scale = p_scale;
	_set_param(Physics2D::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

void Area2D::set_linear_damp(real_t p_damp) {
	FAIL_COND_MSG(!std::isfinite(p_damp) || p_damp < 0, "An area's damping must be finite and not negative.");
	linear_damp = p_damp;
	_set_param(Physics2D::AREA_PARAM_LINEAR_DAMP, p_damp);
}

void Area2D::set_angular_damp(real_t p_damp) {
	FAIL_COND_MSG(!std::isfinite(p_damp) || p_damp < 0, "An area's damping must be finite and not negative.");
	angular_damp = p_damp;
	_set_param(Physics2D::AREA_PARAM_ANGULAR_DAMP, p_damp);
}

void Area2D::set_priority(real_t p_priority) {
	FAIL_COND_MSG(!std::isfinite(p_priority) || Math::abs(p_priority) > 1e9, "The priority must be finite.");
	priority = p_priority;
	_set_param(Physics2D::AREA_PARAM_PRIORITY, p_priority);
}

// Lists the objects in order of instance id. Those freed while still recorded are left out, so the
// array can be shorter than the map.
Array Area2D::get_overlapping_bodies() const {
	Array arr;
	for (const auto &[id, overlap] : bodies) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			arr.push_back(obj);
		}
	}
	return arr;
}

Array Area2D::get_overlapping_areas() const {
	Array arr;
	for (const auto &[id, overlap] : areas) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			arr.push_back(obj);
		}
	}
	return arr;
}

// Answers from the reports received so far, so a move shows only after the server has reported it.
bool Area2D::overlaps_body(Node *p_body) const {
	FAIL_COND_V(!p_body, false);
	return bodies.count(p_body->get_instance_id()) > 0;
}

bool Area2D::overlaps_area(Node *p_area) const {
	FAIL_COND_V(!p_area, false);
	return areas.count(p_area->get_instance_id()) > 0;
}

// The two callbacks are bound because _set_callbacks passes them by name; renaming one means
// changing both places.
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
	ClassDB::bind_method(ZV_METHOD("set_space_override_mode", "space_override_mode"), &Area2D::set_space_override_mode);
	ClassDB::bind_method(ZV_METHOD("get_space_override_mode"), &Area2D::get_space_override_mode);
	ClassDB::bind_method(ZV_METHOD("set_gravity", "gravity"), &Area2D::set_gravity);
	ClassDB::bind_method(ZV_METHOD("get_gravity"), &Area2D::get_gravity);
	ClassDB::bind_method(ZV_METHOD("set_gravity_vector", "vector"), &Area2D::set_gravity_vector);
	ClassDB::bind_method(ZV_METHOD("get_gravity_vector"), &Area2D::get_gravity_vector);
	ClassDB::bind_method(ZV_METHOD("set_gravity_is_point", "enable"), &Area2D::set_gravity_is_point);
	ClassDB::bind_method(ZV_METHOD("is_gravity_a_point"), &Area2D::is_gravity_a_point);
	ClassDB::bind_method(ZV_METHOD("set_gravity_distance_scale", "distance_scale"), &Area2D::set_gravity_distance_scale);
	ClassDB::bind_method(ZV_METHOD("get_gravity_distance_scale"), &Area2D::get_gravity_distance_scale);
	ClassDB::bind_method(ZV_METHOD("set_linear_damp", "linear_damp"), &Area2D::set_linear_damp);
	ClassDB::bind_method(ZV_METHOD("get_linear_damp"), &Area2D::get_linear_damp);
	ClassDB::bind_method(ZV_METHOD("set_angular_damp", "angular_damp"), &Area2D::set_angular_damp);
	ClassDB::bind_method(ZV_METHOD("get_angular_damp"), &Area2D::get_angular_damp);
	ClassDB::bind_method(ZV_METHOD("set_priority", "priority"), &Area2D::set_priority);
	ClassDB::bind_method(ZV_METHOD("get_priority"), &Area2D::get_priority);
	// The labels go by position with SpaceOverride: Combine is 1 and Replace-Combine is 4, so a
	// new mode must take the same place in both.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Combine-Replace,Replace,Replace-Combine"),
			"set_space_override_mode", "get_space_override_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point", "is_gravity_a_point");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_EXP_RANGE, "0,1024,0.001,or_greater"),
			"set_gravity_distance_scale", "get_gravity_distance_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.001"), "set_gravity", "get_gravity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"), "set_linear_damp", "get_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"), "set_angular_damp", "get_angular_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority", "get_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ClassDB::add_signal(cls, MethodInfo("body_entered", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("body_exited", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("area_entered", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D")));
	ClassDB::add_signal(cls, MethodInfo("area_exited", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D")));
	// The argument order must match the emit_signal calls: RID, object, its shape, our shape. The
	// RID still tells bodies apart when the object is null.
	for (const char *name : { "body_shape_entered", "body_shape_exited" }) {
		ClassDB::add_signal(cls, MethodInfo(name, PropertyInfo(Variant::_RID, "body_rid"), PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
										 PropertyInfo(Variant::INT, "body_shape_index"), PropertyInfo(Variant::INT, "local_shape_index")));
	}
	for (const char *name : { "area_shape_entered", "area_shape_exited" }) {
		ClassDB::add_signal(cls, MethodInfo(name, PropertyInfo(Variant::_RID, "area_rid"), PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D"),
										 PropertyInfo(Variant::INT, "area_shape_index"), PropertyInfo(Variant::INT, "local_shape_index")));
	}
	ZV_BIND_ENUM_CONSTANT(SpaceOverride, SPACE_OVERRIDE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(SpaceOverride, SPACE_OVERRIDE_COMBINE);
	ZV_BIND_ENUM_CONSTANT(SpaceOverride, SPACE_OVERRIDE_COMBINE_REPLACE);
	ZV_BIND_ENUM_CONSTANT(SpaceOverride, SPACE_OVERRIDE_REPLACE);
	ZV_BIND_ENUM_CONSTANT(SpaceOverride, SPACE_OVERRIDE_REPLACE_COMBINE);
}
