// The joints: constraints between two bodies (or a body and the world) that
// the space step solves together with the contacts of their island.
//
// Each end is a body or, when no body is given, the world: a fixed frame
// whose anchors are world points. Anchors are stored in each body's own
// frame, taken from the bodies' transforms when the joint is made. A joint
// links its bodies into one island, so they sleep and wake together.
//
// Pin and groove joints hold their anchors' relative velocity at zero, and
// close the distance that remains by bias × distance ÷ step (at most
// max_bias long; a bias of 0 takes the space's default constraint bias)
// through the bodies' biased velocities, as contacts do, so correcting a
// position never leaves a body moving. max_force × step bounds the impulse
// a joint gathers in one step. The damped spring has no error to correct: it pushes
// by stiffness × (rest length − length), at most max_force, and damps the
// relative speed along its axis.
#pragma once

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/physics_2d_types.h"

class Joint2DSW : public Constraint2DSW {
	Body2DSW *_arr[2] = { nullptr, nullptr }; // The non-world ends, as the constraint's body list.
	bool collisions_disabled = false;

	void _set_exceptions(bool p_on);

protected:
	Body2DSW *A = nullptr; // nullptr: the world.
	Body2DSW *B = nullptr;
	real_t bias = 0;
	real_t max_bias = 3.40282e38f;
	real_t max_force = 3.40282e38f;

	// Both ends in the same space and at least one of them movable.
	bool _can_solve() const;
	real_t _bias_coef() const;
	// Where a world point lies in the frame of an end (and back).
	static Vector2 _to_local(const Body2DSW *p_body, const Vector2 &p_world);
	// The offset from an end's origin to its anchor, in world orientation.
	static Vector2 _offset(const Body2DSW *p_body, const Vector2 &p_local);

public:
	virtual Physics2D::JointType get_type() const = 0;

	_FORCE_INLINE_ Body2DSW *get_body_a() const { return A; }
	_FORCE_INLINE_ Body2DSW *get_body_b() const { return B; }

	// Refuses non-finite and out-of-range values with a message.
	void set_param(Physics2D::JointParam p_param, real_t p_value);
	real_t get_param(Physics2D::JointParam p_param) const;

	void set_collisions_disabled(bool p_disabled);
	_FORCE_INLINE_ bool are_collisions_disabled() const { return collisions_disabled; }

	// Lets go of both bodies (one of them is being freed): the joint stays a
	// valid handle but binds nothing and is never solved again.
	void detach();
	// Wakes the bodies, so a change to the joint is felt at once.
	void wakeup_bodies();

	Joint2DSW(Body2DSW *p_A, Body2DSW *p_B);
	~Joint2DSW() override;
};

class PinJoint2DSW : public Joint2DSW {
	Vector2 anchor_A; // In A's frame (a world point when A is the world).
	Vector2 anchor_B;
	real_t softness = 0;

	Vector2 rA, rB;
	real_t M[2][2]; // The inverse of the effective mass, softness included.
	Vector2 bias_velocity;
	Vector2 P; // The impulse gathered on B, kept from step to step.
	Vector2 Pb; // The position-correcting impulse of this step.
	real_t j_max = 0;

public:
	Physics2D::JointType get_type() const override { return Physics2D::JOINT_PIN; }
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	void set_param(Physics2D::PinJointParam p_param, real_t p_value);
	real_t get_param(Physics2D::PinJointParam p_param) const;

	PinJoint2DSW(const Vector2 &p_anchor, Body2DSW *p_A, Body2DSW *p_B);
};

// A point of B slides along a segment of A, from groove 1 to groove 2. An
// anchor that would pass an end within a step is stopped exactly there.
class GrooveJoint2DSW : public Joint2DSW {
	Vector2 groove_A1, groove_A2; // In A's frame.
	Vector2 anchor_B; // In B's frame.

	Vector2 rA, rB;
	Vector2 axis; // The groove's direction in the world, from 1 to 2.
	int clamp = 0; // +1 at the first end, -1 at the second, 0 between.
	Vector2 target_velocity; // Of B's anchor along the groove, when an end is near.
	real_t M[2][2];
	Vector2 bias_velocity;
	Vector2 P;
	Vector2 Pb;
	real_t j_max = 0;

	// Between the ends only the part across the groove holds; at an end the
	// part along it may only push back into the groove.
	Vector2 _constrain(const Vector2 &p_j) const;

public:
	Physics2D::JointType get_type() const override { return Physics2D::JOINT_GROOVE; }
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	GrooveJoint2DSW(const Vector2 &p_groove_A1, const Vector2 &p_groove_A2, const Vector2 &p_anchor_B, Body2DSW *p_A, Body2DSW *p_B);
};

class DampedSpringJoint2DSW : public Joint2DSW {
	Vector2 anchor_A;
	Vector2 anchor_B;
	real_t rest_length = 0;
	real_t stiffness = 20;
	real_t damping = 1.5f;

	Vector2 rA, rB;
	Vector2 n; // From A's anchor to B's.
	real_t n_mass = 0;
	real_t v_coef = 0;
	real_t target_vrn = 0;

public:
	Physics2D::JointType get_type() const override { return Physics2D::JOINT_DAMPED_SPRING; }
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	void set_param(Physics2D::DampedStringParam p_param, real_t p_value);
	real_t get_param(Physics2D::DampedStringParam p_param) const;

	DampedSpringJoint2DSW(const Vector2 &p_anchor_A, const Vector2 &p_anchor_B, Body2DSW *p_A, Body2DSW *p_B);
};
