// Area2DSW: a region that changes gravity and damping for the bodies inside
// it and reports bodies and areas entering and leaving. Overlap changes are
// counted per (other object, its shape, this area's shape) between flushes:
// +1 per start, -1 per end, so a start and an end in one step report nothing.
#pragma once

#include "core/string/string_name.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/physics_2d_types.h"

#include <map>
#include <vector>

// Keeps an area's settings and the overlap changes waiting to be reported. Pair constraints feed
// it: they register themselves with add_constraint(), then call the add and remove query methods
// when an overlap starts or ends. The counts gather in two maps, one for bodies and one for areas,
// until call_queries() delivers and clears them. The gravity and damping settings take a separate
// path, as a body asks for them through add_contribution() while it integrates forces.
class Body2DSW;
class Constraint2DSW;

class Area2DSW : public CollisionObject2DSW {
public:
	struct BodyKey {
		RID rid;
		ObjectID instance_id;
		uint32_t body_shape;
		uint32_t area_shape;

		// Orders by object, then its shape, then this area's shape. instance_id takes no part, so
		// two keys that differ only there are the same map entry. Any new field that should
		// separate entries must be compared here too.
		bool operator<(const BodyKey &p_key) const {
			if (rid == p_key.rid) {
				if (body_shape == p_key.body_shape) {
					return area_shape < p_key.area_shape;
				}
				return body_shape < p_key.body_shape;
			}
			return rid < p_key.rid;
		}
	};

	struct Monitor {
		// 0 means no callback is set, which is what the has_..._callback() tests rely on.
		ObjectID id = 0;
		StringName method;
	};

private:
	Physics2D::AreaSpaceOverrideMode space_override_mode = Physics2D::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665f;
	Vector2 gravity_vector = Vector2(0, -1);
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1f;
	real_t angular_damp = 1;
	int priority = 0;
	// Read by a pair when two areas start to overlap: the other area counts this one only if it is
	// set.
	bool monitorable = false;

	Monitor monitor;
	Monitor area_monitor;

	// Counts are per shape pair: a body whose shapes 0 and 2 both enter area shape 1 has two
	// entries.
	std::map<BodyKey, int> monitored_bodies;
	std::map<BodyKey, int> monitored_areas;
	// Plain pointers that are not owned here: each pair adds itself when made and removes itself
	// when destroyed.
	std::vector<Constraint2DSW *> constraints;
	bool in_monitor_query_list = false;
	bool in_moved_list = false;

	void _queue_monitor_update();
	void _shapes_changed() override;

public:
	void set_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor.id != 0; }
	void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor.id != 0; }

	void add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	// The other area's shape comes first and this area's own shape second, so a pair swaps the two
	// when it reports to its other side.
	void add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

	void set_param(Physics2D::AreaParameter p_param, const Variant &p_value);
	Variant get_param(Physics2D::AreaParameter p_param) const;

	void set_space_override_mode(Physics2D::AreaSpaceOverrideMode p_mode);
	_FORCE_INLINE_ Physics2D::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }
	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ const Vector2 &get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	// Adds this area's gravity and damping at p_origin (a body's position).
	void add_contribution(const Vector2 &p_origin, Vector2 &r_gravity, real_t &r_linear_damp, real_t &r_angular_damp) const;

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	void set_transform(const Transform2D &p_transform);
	void set_space(Space2DSW *p_space) override;

	// Does not look for duplicates, so a constraint must be added once.
	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.push_back(p_constraint); }
	void remove_constraint(Constraint2DSW *p_constraint);
	_FORCE_INLINE_ const std::vector<Constraint2DSW *> &get_constraints() const { return constraints; }
	_FORCE_INLINE_ void clear_constraints() { constraints.clear(); }
	_FORCE_INLINE_ void set_in_moved_list(bool p_in) { in_moved_list = p_in; }
	_FORCE_INLINE_ bool is_in_moved_list() const { return in_moved_list; }
	_FORCE_INLINE_ void set_in_monitor_query_list(bool p_in) { in_monitor_query_list = p_in; }

	// Delivers the pending reports (flush_queries) and clears them.
	void call_queries();
	// Tests for entries, not for their counts, so an entry whose starts and ends cancel out still
	// makes this true while it is in the map.
	bool has_pending_queries() const { return !monitored_bodies.empty() || !monitored_areas.empty(); }

	Area2DSW();
	~Area2DSW() override;
};
