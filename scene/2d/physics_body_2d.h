// The 2D physics bodies. StaticBody2D never moves by itself; RigidBody2D is
// moved by the server, which hands its state back once per step through the
// force-integration callback: the node takes the transform, velocities and
// sleeping state from it, and with the contact monitor on, compares the
// bodies it touches with the last step's to emit body_entered/body_exited.
// KinematicBody2D moves only when told to, sweeping its shapes through the
// space first so it stops at (or slides along) what it meets.
#pragma once

#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d/physics_2d_types.h"

#include <map>
#include <set>
#include <utility>

class Physics2DDirectBodyState;

class PhysicsBody2D : public CollisionObject2D {
	ZVCLASS(PhysicsBody2D, CollisionObject2D);

protected:
	PhysicsBody2D(Physics2D::BodyMode p_mode);
	static void _bind_methods();

public:
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody2D : public PhysicsBody2D {
	ZVCLASS(StaticBody2D, PhysicsBody2D);

	Vector2 constant_linear_velocity;
	real_t constant_angular_velocity = 0;
	real_t friction = 1;
	real_t bounce = 0;

protected:
	static void _bind_methods();

public:
	// A moving floor or belt: what bodies resting on it are carried with.
	void set_constant_linear_velocity(const Vector2 &p_vel);
	Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(real_t p_vel);
	real_t get_constant_angular_velocity() const { return constant_angular_velocity; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }

	StaticBody2D();
};

class RigidBody2D : public PhysicsBody2D {
	ZVCLASS(RigidBody2D, PhysicsBody2D);

public:
	enum Mode {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};
	enum CCDMode {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

private:
	Mode mode = MODE_RIGID;
	real_t mass = 1;
	real_t gravity_scale = 1;
	real_t friction = 1;
	real_t bounce = 0;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	bool sleeping = false;
	bool can_sleep = true;
	int max_contacts_reported = 0;
	bool contact_monitor = false;
	bool custom_integrator = false;
	CCDMode ccd_mode = CCD_MODE_DISABLED;
	// A body touched at the last step: its RID and the (its shape, our
	// shape) pairs in contact.
	struct Touch {
		RID rid;
		std::set<std::pair<int, int>> shapes;
	};
	std::map<ObjectID, Touch> contacts;

	void _report_contacts(Physics2DDirectBodyState *p_state);

	void _set_body_param(Physics2D::BodyParameter p_param, real_t p_value);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the server after each step with its direct body state. A
	// script's _integrate_forces(state) runs first and may change it; the
	// node then takes the state's transform, velocities and sleeping flag.
	void _direct_state_changed(Object *p_state);

	void set_mode(int p_mode);
	int get_mode() const { return mode; }
	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	void set_weight(real_t p_weight) { set_mass(p_weight / 9.8f); }
	real_t get_weight() const { return mass * 9.8f; }
	void set_gravity_scale(real_t p_scale);
	real_t get_gravity_scale() const { return gravity_scale; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }
	void set_linear_damp(real_t p_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_damp);
	real_t get_angular_damp() const { return angular_damp; }
	void set_linear_velocity(const Vector2 &p_vel);
	Vector2 get_linear_velocity() const { return linear_velocity; }
	void set_angular_velocity(real_t p_vel);
	real_t get_angular_velocity() const { return angular_velocity; }
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_can);
	bool is_able_to_sleep() const { return can_sleep; }
	void set_max_contacts_reported(int p_count);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor; }
	Array get_colliding_bodies() const;
	// When on, the server adds no gravity or damping: _integrate_forces does
	// the body's integration.
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_continuous_collision_detection_mode(int p_mode);
	int get_continuous_collision_detection_mode() const { return ccd_mode; }
	void set_inertia(real_t p_inertia);
	real_t get_inertia() const;
	// Replaces the velocity along p_axis_velocity's direction with it.
	void set_axis_velocity(const Vector2 &p_axis_velocity);
	// The force and torque applied every step until changed.
	void set_applied_force(const Vector2 &p_force);
	Vector2 get_applied_force() const;
	void set_applied_torque(real_t p_torque);
	real_t get_applied_torque() const;

	void apply_central_impulse(const Vector2 &p_impulse);
	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse);
	void apply_torque_impulse(real_t p_torque);
	void add_central_force(const Vector2 &p_force);
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);
	void add_torque(real_t p_torque);

	RigidBody2D();
};

// One hit of a kinematic body's move.
class KinematicCollision2D : public Reference {
	ZVCLASS(KinematicCollision2D, Reference);

protected:
	static void _bind_methods();

public:
	Vector2 position;
	Vector2 normal;
	Vector2 travel;
	Vector2 remainder;
	Vector2 collider_velocity;
	ObjectID collider_id = 0;
	RID collider_rid;
	int collider_shape = 0;
	int local_shape = 0;

	Vector2 get_position() const { return position; }
	Vector2 get_normal() const { return normal; }
	Vector2 get_travel() const { return travel; }
	Vector2 get_remainder() const { return remainder; }
	Vector2 get_collider_velocity() const { return collider_velocity; }
	Object *get_collider() const;
	int64_t get_collider_id() const { return int64_t(collider_id); }
	RID get_collider_rid() const { return collider_rid; }
	int get_collider_shape_index() const { return collider_shape; }
	int get_local_shape_index() const { return local_shape; }
};

class KinematicBody2D : public PhysicsBody2D {
	ZVCLASS(KinematicBody2D, PhysicsBody2D);

	real_t margin = 0.08f;
	bool on_floor = false;
	bool on_wall = false;
	bool on_ceiling = false;
	Vector2 floor_velocity;
	std::vector<Ref<KinematicCollision2D>> slide_colliders;

	// Sweeps by p_motion; moves unless p_test_only. Null when nothing is hit.
	Ref<KinematicCollision2D> _move(const Vector2 &p_motion, bool p_infinite_inertia, bool p_test_only);

protected:
	static void _bind_methods();

public:
	Ref<KinematicCollision2D> move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia = true, bool p_exclude_raycast_shapes = true, bool p_test_only = false);
	// Moves by p_velocity × the physics step, sliding along what it hits, at
	// most p_max_slides times. With an up direction, contacts within
	// p_floor_max_angle of it are floor, the opposite ceiling, others wall.
	Vector2 move_and_slide(const Vector2 &p_velocity, const Vector2 &p_up = Vector2(), bool p_stop_on_slope = false, int p_max_slides = 4,
			real_t p_floor_max_angle = 0.785398f, bool p_infinite_inertia = true);
	bool test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia = true);

	bool is_on_floor() const { return on_floor; }
	bool is_on_wall() const { return on_wall; }
	bool is_on_ceiling() const { return on_ceiling; }
	Vector2 get_floor_velocity() const { return floor_velocity; }
	int get_slide_count() const { return int(slide_colliders.size()); }
	Ref<KinematicCollision2D> get_slide_collision(int p_index) const;

	void set_safe_margin(real_t p_margin);
	real_t get_safe_margin() const { return margin; }

	KinematicBody2D();
};
