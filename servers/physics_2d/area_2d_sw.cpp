// Area parameters, gravity contributions and the overlap reports.
#include "servers/physics_2d/area_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cmath>

using namespace Physics2D;

Area2DSW::Area2DSW() :
		CollisionObject2DSW(TYPE_AREA) {
	_set_static(true); // Static in the broad phase until monitorable.
}

Area2DSW::~Area2DSW() {
}

// The flag keeps an area from being listed twice when several changes come before the space
// handles the list. Outside a space there is nothing to queue for.
void Area2DSW::_shapes_changed() {
	if (get_space() && !in_moved_list) {
		get_space()->area_add_to_moved_list(this);
	}
}

void Area2DSW::set_transform(const Transform2D &p_transform) {
	if (get_space() && !in_moved_list) {
		get_space()->area_add_to_moved_list(this);
	}
	_set_transform(p_transform);
	// The inverse is kept next to the transform, so both have to be set together or they would
	// disagree.
	_set_inv_transform(p_transform.affine_inverse());
}

void Area2DSW::set_space(Space2DSW *p_space) {
	Space2DSW *old = get_space();
	// Leaving the old space drops this area's pairs, and their ends queue
	// reports here: the lists are cleaned after that, not before.
	_set_space(p_space);
	if (old) {
		if (in_moved_list) {
			old->area_remove_from_moved_list(this);
		}
		if (in_monitor_query_list) {
			old->area_remove_from_monitor_query_list(this);
		}
	}
	monitored_bodies.clear();
	monitored_areas.clear();
	if (p_space) {
		p_space->area_add_to_moved_list(this);
	}
}

void Area2DSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
	// With the same object only the method name changes: pairs and pending reports stay as they
	// are.
	if (p_id == monitor.id) {
		monitor.method = p_method;
		return;
	}
	// Dropping the pairs and making them again lets a new monitor hear of what is already inside.
	// The maps are cleared in between, so the exits queued by the drop are not reported to it.
	// Both are cleared because the drop ends body pairs and area pairs alike.
	_unregister_shapes();
	monitor.id = p_id;
	monitor.method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (get_space() && !in_moved_list) {
		get_space()->area_add_to_moved_list(this);
	}
}

void Area2DSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
	if (p_id == area_monitor.id) {
		area_monitor.method = p_method;
		return;
	}
	_unregister_shapes();
	area_monitor.id = p_id;
	area_monitor.method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	_shape_changed();
	if (get_space() && !in_moved_list) {
		get_space()->area_add_to_moved_list(this);
	}
}

void Area2DSW::set_space_override_mode(AreaSpaceOverrideMode p_mode) {
	FAIL_COND_MSG(p_mode < AREA_SPACE_OVERRIDE_DISABLED || p_mode > AREA_SPACE_OVERRIDE_REPLACE_COMBINE, "Unknown area override mode.");
	bool do_override = p_mode != AREA_SPACE_OVERRIDE_DISABLED;
	// Only a switch between disabled and enabled needs new pairs. A change from one enabled mode
	// to another just stores the mode.
	if (do_override == (space_override_mode != AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// Membership is recounted from scratch: the pairs are dropped (each undoing
	// what it did) and made again under the new mode.
	_unregister_shapes();
	// Set between the two calls, so the old pairs end under the old mode and the new ones start
	// under the new mode.
	space_override_mode = p_mode;
	_shape_changed();
}

static bool finite(real_t p_v) {
	// Stricter than std::isfinite: a magnitude of 1e9 or more is refused as well.
	return std::isfinite(p_v) && Math::abs(p_v) < 1e9f;
}

void Area2DSW::set_param(AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case AREA_PARAM_GRAVITY: {
			real_t g = p_value;
			FAIL_COND_MSG(!finite(g), "Area gravity must be finite.");
			gravity = g;
		} break;
		case AREA_PARAM_GRAVITY_VECTOR: {
			Vector2 v = p_value;
			FAIL_COND_MSG(!finite(v.x) || !finite(v.y), "Area gravity vector must be finite.");
			gravity_vector = v;
		} break;
		case AREA_PARAM_GRAVITY_IS_POINT:
			gravity_is_point = p_value;
			break;
		case AREA_PARAM_GRAVITY_DISTANCE_SCALE: {
			real_t s = p_value;
			// A negative scale would divide by zero at distance -1 / scale.
			FAIL_COND_MSG(!finite(s) || s < 0, "Area gravity distance scale must be finite and not negative.");
			gravity_distance_scale = s;
		} break;
		case AREA_PARAM_GRAVITY_POINT_ATTENUATION: {
			real_t a = p_value;
			FAIL_COND_MSG(!finite(a), "Area gravity attenuation must be finite.");
			point_attenuation = a;
		} break;
		case AREA_PARAM_LINEAR_DAMP: {
			real_t d = p_value;
			FAIL_COND_MSG(!finite(d), "Area damping must be finite.");
			linear_damp = d;
		} break;
		case AREA_PARAM_ANGULAR_DAMP: {
			real_t d = p_value;
			FAIL_COND_MSG(!finite(d), "Area damping must be finite.");
			angular_damp = d;
		} break;
		case AREA_PARAM_PRIORITY: {
			int p = p_value;
			if (p == priority) {
				break;
			}
			// The bodies inside keep their areas sorted by priority: re-pair
			// so they sort this one again.
			bool repair = space_override_mode != AREA_SPACE_OVERRIDE_DISABLED && get_space();
			if (repair) {
				_unregister_shapes();
			}
			// Changed only after the old pairs are gone, so they are undone under the priority
			// they were made with.
			priority = p;
			if (repair) {
				_shape_changed();
			}
		} break;
	}
}

Variant Area2DSW::get_param(AreaParameter p_param) const {
	switch (p_param) {
		case AREA_PARAM_GRAVITY:
			return gravity;
		case AREA_PARAM_GRAVITY_VECTOR:
			return gravity_vector;
		case AREA_PARAM_GRAVITY_IS_POINT:
			return gravity_is_point;
		case AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			return gravity_distance_scale;
		case AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			return point_attenuation;
		case AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		case AREA_PARAM_PRIORITY:
			return priority;
	}
	return Variant();
}

// Adds this area's share to the caller's running totals. The override mode plays no part here, so
// whether and in what order areas are added is up to the caller.
void Area2DSW::add_contribution(const Vector2 &p_origin, Vector2 &r_gravity, real_t &r_linear_damp, real_t &r_angular_damp) const {
	if (gravity_is_point) {
		// The vector is a point in the area's local space here, and the pull runs from p_origin
		// towards it. Without point gravity the same field is a direction, used without the area's
		// transform.
		Vector2 v = get_transform().xform(gravity_vector) - p_origin;
		if (gravity_distance_scale > 0) {
			// The pull falls with the square of the scaled distance plus one: gravity 98, scale
			// 0.1 and distance 10 give f = 2 and a pull of 24.5. The plus one keeps f at 1 or
			// more, so there is no division by zero at the point itself.
			real_t f = v.length() * gravity_distance_scale + 1;
			r_gravity += v.normalized() * (gravity / (f * f));
		} else {
			r_gravity += v.normalized() * gravity;
		}
	} else {
		r_gravity += gravity_vector * gravity;
	}
	r_linear_damp += linear_damp;
	r_angular_damp += angular_damp;
}

void Area2DSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable) {
		return;
	}
	monitorable = p_monitorable;
	_set_static(!monitorable);
}

// The counts in the maps change regardless; this only makes sure that the space calls call_queries
// later, and lists the area once.
void Area2DSW::_queue_monitor_update() {
	if (get_space() && !in_monitor_query_list) {
		get_space()->area_add_to_monitor_query_list(this);
	}
}

void Area2DSW::add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	BodyKey bk = { p_body->get_self(), p_body->get_instance_id(), p_body_shape, p_area_shape };
	// The count is the net change since the last report, and a new key starts at 0. An entry and
	// an exit of the same shape pair cancel out. The key holds the RID and instance id, not the
	// pointer, so a report does not need to read the body.
	monitored_bodies[bk]++;
	_queue_monitor_update();
}

void Area2DSW::remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	BodyKey bk = { p_body->get_self(), p_body->get_instance_id(), p_body_shape, p_area_shape };
	monitored_bodies[bk]--;
	_queue_monitor_update();
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	// The other area's shape takes the place of the body shape in the key, and this area's own
	// shape comes last, as in the body reports.
	BodyKey bk = { p_area->get_self(), p_area->get_instance_id(), p_area_shape, p_self_shape };
	monitored_areas[bk]++;
	_queue_monitor_update();
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	BodyKey bk = { p_area->get_self(), p_area->get_instance_id(), p_area_shape, p_self_shape };
	monitored_areas[bk]--;
	_queue_monitor_update();
}

void Area2DSW::remove_constraint(Constraint2DSW *p_constraint) {
	// Removes the first match and keeps the order of the rest; a constraint that is not listed
	// changes nothing.
	for (size_t i = 0; i < constraints.size(); i++) {
		if (constraints[i] == p_constraint) {
			constraints.erase(constraints.begin() + i);
			return;
		}
	}
}

// Reports one map's changes through p_monitor; a monitor whose object is
// gone is cleared. The map is taken first: a callback may free this area.
static bool report(std::map<Area2DSW::BodyKey, int> &r_map, Area2DSW::Monitor &r_monitor) {
	std::map<Area2DSW::BodyKey, int> pending;
	pending.swap(r_map);
	// Without a monitor the collected changes are discarded, not kept for a later one.
	if (r_monitor.id == 0) {
		return true;
	}
	for (const auto &kv : pending) {
		// Entered and left again between two reports, so there is nothing to tell.
		if (kv.second == 0) {
			continue;
		}
		// Looked up again for each entry, because an earlier callback may have deleted the
		// monitoring object.
		Object *obj = ObjectDB::get_instance(r_monitor.id);
		if (!obj) {
			r_monitor.id = 0;
			r_monitor.method = StringName();
			return true;
		}
		// Only the sign counts: a net of 2 still makes a single call.
		Variant status = kv.second > 0 ? AREA_BODY_ADDED : AREA_BODY_REMOVED;
		Variant rid = kv.first.rid;
		Variant instance = (int64_t)kv.first.instance_id;
		Variant other_shape = (int)kv.first.body_shape;
		Variant self_shape = (int)kv.first.area_shape;
		const Variant *args[5] = { &status, &rid, &instance, &other_shape, &self_shape };
		Variant::CallError ce;
		obj->call(r_monitor.method, args, 5, ce);
	}
	return true;
}

// The flag is cleared before the callbacks run, so a change they cause can put this area on the
// list again. Bodies are reported before areas.
void Area2DSW::call_queries() {
	// The space took this area off its list before calling.
	in_monitor_query_list = false;
	report(monitored_bodies, monitor);
	report(monitored_areas, area_monitor);
}
