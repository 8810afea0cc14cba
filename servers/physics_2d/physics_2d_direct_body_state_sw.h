// Physics2DDirectBodyStateSW: the view of one body that force-integration
// callbacks receive. The server keeps one and points it at each body in turn.
#pragma once

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d_direct_state.h"

// The body is gone when it was freed after the state was handed out.
#define BODY_OR_FAIL() FAIL_COND_MSG(!body, "The body of this state has been freed.")
// Returns m_ret from the enclosing method, so it must come before the first use of body. The value
// is the method's own neutral answer.
#define BODY_OR_FAIL_V(m_ret) FAIL_COND_V_MSG(!body, m_ret, "The body of this state has been freed.")

// This object is shared: body_get_direct_state points it at the body asked for and returns the
// same pointer each time. A caller that keeps it therefore reads whichever body was set last, not
// the one it first asked about.
class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	ZVCLASS(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	// Borrowed, not owned. The server sets it back to null when it frees this very body, which is
	// what the checks below catch.
	Body2DSW *body = nullptr;
	// Written by the server at the start of its step, even when a step of 0 then moves nothing.
	real_t step = 0;

	Vector2 get_total_gravity() const override {
		BODY_OR_FAIL_V(Vector2());
		return body->get_gravity();
	}
	real_t get_total_linear_damp() const override {
		BODY_OR_FAIL_V(0);
		return body->get_linear_damp_total();
	}
	real_t get_total_angular_damp() const override {
		BODY_OR_FAIL_V(0);
		return body->get_angular_damp_total();
	}
	real_t get_inverse_mass() const override {
		BODY_OR_FAIL_V(0);
		return body->get_inv_mass();
	}
	real_t get_inverse_inertia() const override {
		BODY_OR_FAIL_V(0);
		return body->get_inv_inertia();
	}
	void set_linear_velocity(const Vector2 &p_velocity) override {
		BODY_OR_FAIL();
		// Velocity, transform and sleep changes go through set_state, the same path as the
		// server's body_set_state, so both ways of changing a body have the same effects.
		body->set_state(Physics2D::BODY_STATE_LINEAR_VELOCITY, p_velocity);
	}
	Vector2 get_linear_velocity() const override {
		BODY_OR_FAIL_V(Vector2());
		return body->get_linear_velocity();
	}
	void set_angular_velocity(real_t p_velocity) override {
		BODY_OR_FAIL();
		body->set_state(Physics2D::BODY_STATE_ANGULAR_VELOCITY, p_velocity);
	}
	real_t get_angular_velocity() const override {
		BODY_OR_FAIL_V(0);
		return body->get_angular_velocity();
	}
	void set_transform(const Transform2D &p_transform) override {
		BODY_OR_FAIL();
		body->set_state(Physics2D::BODY_STATE_TRANSFORM, p_transform);
	}
	Transform2D get_transform() const override {
		BODY_OR_FAIL_V(Transform2D());
		return body->get_transform();
	}
	void add_central_force(const Vector2 &p_force) override {
		BODY_OR_FAIL();
		// The server's force and impulse commands call wakeup after the change; the methods here
		// pass the change on without that call.
		body->add_central_force(p_force);
	}
	void add_force(const Vector2 &p_offset, const Vector2 &p_force) override {
		BODY_OR_FAIL();
		body->add_force(p_offset, p_force);
	}
	void add_torque(real_t p_torque) override {
		BODY_OR_FAIL();
		body->add_torque(p_torque);
	}
	void apply_central_impulse(const Vector2 &p_impulse) override {
		BODY_OR_FAIL();
		body->apply_central_impulse(p_impulse);
	}
	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) override {
		BODY_OR_FAIL();
		body->apply_impulse(p_offset, p_impulse);
	}
	void apply_torque_impulse(real_t p_torque) override {
		BODY_OR_FAIL();
		body->apply_torque_impulse(p_torque);
	}
	void set_sleep_state(bool p_sleep) override {
		BODY_OR_FAIL();
		body->set_state(Physics2D::BODY_STATE_SLEEPING, p_sleep);
	}
	bool is_sleeping() const override {
		BODY_OR_FAIL_V(false);
		// Read from the body's active flag, so whatever makes a body inactive shows here as
		// sleeping.
		return !body->is_active();
	}
	int get_contact_count() const override {
		BODY_OR_FAIL_V(0);
		return body->get_contact_count();
	}
	Vector2 get_contact_local_position(int p_idx) const override;
	Vector2 get_contact_local_normal(int p_idx) const override;
	int get_contact_local_shape(int p_idx) const override;
	RID get_contact_collider(int p_idx) const override;
	Vector2 get_contact_collider_position(int p_idx) const override;
	int64_t get_contact_collider_id(int p_idx) const override;
	int get_contact_collider_shape(int p_idx) const override;
	Vector2 get_contact_collider_velocity_at_position(int p_idx) const override;
	// Needs no body, so it still answers after the body was freed.
	real_t get_step() const override { return step; }
	Physics2DDirectSpaceState *get_space_state() override;
};
