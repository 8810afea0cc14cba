// The 2D physics bodies. StaticBody2D never moves by itself; RigidBody2D is
// moved by the server, which hands its state back once per step through the
// force-integration callback: the node takes the transform, velocities and
// sleeping state from it, and with the contact monitor on, compares the
// bodies it touches with the last step's to emit body_entered/body_exited.
#pragma once

#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d/physics_2d_types.h"

#include <map>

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
	// Bodies touched at the last step: instance id -> number of contacts.
	std::map<ObjectID, int> contacts;

	void _set_body_param(Physics2D::BodyParameter p_param, real_t p_value);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the server after each step with its direct body state.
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

	void apply_central_impulse(const Vector2 &p_impulse);
	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse);
	void apply_torque_impulse(real_t p_torque);
	void add_central_force(const Vector2 &p_force);
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);
	void add_torque(real_t p_torque);

	RigidBody2D();
};
