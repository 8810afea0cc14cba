// Area2D: a region that reports the bodies and areas overlapping it and can
// change gravity and damping inside it. The server reports each shape pair
// that starts or stops overlapping: the node emits body_shape_entered /
// area_shape_entered for every pair, and body_entered / area_entered when
// the first shape of an object comes in (before its shape signal); on the
// way out the shape signal comes first and *_exited when the last leaves.
#pragma once

#include "scene/2d/collision_object_2d.h"

#include <map>
#include <set>
#include <utility>

class Area2D : public CollisionObject2D {
	ZVCLASS(Area2D, CollisionObject2D);

public:
	enum SpaceOverride {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_COMBINE_REPLACE,
		SPACE_OVERRIDE_REPLACE,
		SPACE_OVERRIDE_REPLACE_COMBINE,
	};

private:
	// An overlapping object: its RID and the (its shape, our shape) pairs
	// inside.
	struct Overlap {
		RID rid;
		std::set<std::pair<int, int>> shapes;
	};

	bool monitoring = true;
	bool monitorable = true;
	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	real_t gravity = 98;
	Vector2 gravity_vec = Vector2(0, 1);
	bool gravity_point = false;
	real_t gravity_distance_scale = 0;
	real_t linear_damp = 0.1f;
	real_t angular_damp = 1;
	real_t priority = 0;
	// Overlapping objects by instance id.
	std::map<ObjectID, Overlap> bodies;
	std::map<ObjectID, Overlap> areas;

	void _inout(std::map<ObjectID, Overlap> &r_map, bool p_area, int p_status, RID p_rid, ObjectID p_id, int p_other_shape, int p_self_shape);
	void _set_callbacks(bool p_on);
	void _set_param(int p_param, const Variant &p_value);
	void _clear_monitoring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the server during its query flush.
	void _body_inout(int p_status, RID p_body, int64_t p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, RID p_area, int64_t p_instance, int p_other_shape, int p_area_shape);

	void set_monitoring(bool p_enable);
	bool is_monitoring() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }
	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	void set_space_override_mode(int p_mode);
	int get_space_override_mode() const { return space_override; }
	void set_gravity(real_t p_gravity);
	real_t get_gravity() const { return gravity; }
	// The direction of gravity, or with gravity_point the point (in the
	// area's own space) it pulls towards.
	void set_gravity_vector(const Vector2 &p_vec);
	Vector2 get_gravity_vector() const { return gravity_vec; }
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_point; }
	// Point gravity weakens as 1 / (distance × scale + 1)²; 0 keeps it whole.
	void set_gravity_distance_scale(real_t p_scale);
	real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_linear_damp(real_t p_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_damp);
	real_t get_angular_damp() const { return angular_damp; }
	// Areas of higher priority are applied first.
	void set_priority(real_t p_priority);
	real_t get_priority() const { return priority; }

	Area2D();
};
