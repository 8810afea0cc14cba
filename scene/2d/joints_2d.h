// The joint nodes: each binds the two physics bodies its node_a and node_b
// paths name (relative to the joint) with a server joint placed by the
// joint's own global transform. The server joint is made once the joint
// and its bodies are in the tree, made again when a path or the joint's
// shape changes, and freed when the joint leaves the tree. Paths that do
// not lead to two different bodies make no joint (with a warning once both
// are set).
#pragma once

#include "scene/2d/node_2d.h"
#include "servers/physics_2d/physics_2d_types.h"

class PhysicsBody2D;

class Joint2D : public Node2D {
	ZVCLASS(Joint2D, Node2D);

	RID joint;
	NodePath a;
	NodePath b;
	real_t bias = 0;
	bool exclude_from_collision = true;

protected:
	void _update_joint();
	// Makes the server joint between the two bodies, or an invalid RID.
	virtual RID _configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) = 0;

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return b; }
	// 0 takes the space's default bias.
	void set_bias(real_t p_bias);
	real_t get_bias() const { return bias; }
	void set_exclude_nodes_from_collision(bool p_enable);
	bool get_exclude_nodes_from_collision() const { return exclude_from_collision; }

	RID get_joint() const { return joint; }

	~Joint2D() override;
};

// Pins the two bodies together at the joint's position.
class PinJoint2D : public Joint2D {
	ZVCLASS(PinJoint2D, Joint2D);

	real_t softness = 0;

protected:
	RID _configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
	static void _bind_methods();

public:
	void set_softness(real_t p_softness);
	real_t get_softness() const { return softness; }
};

// Body B's point at initial_offset slides along a groove of body A that runs
// from the joint's position down its local y axis for length.
class GrooveJoint2D : public Joint2D {
	ZVCLASS(GrooveJoint2D, Joint2D);

	real_t length = 50;
	real_t initial_offset = 25;

protected:
	RID _configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_initial_offset(real_t p_offset);
	real_t get_initial_offset() const { return initial_offset; }
};

// A spring from the joint's position (on A) to length down its local y axis
// (on B), pulling towards rest_length (0: the length itself).
class DampedSpringJoint2D : public Joint2D {
	ZVCLASS(DampedSpringJoint2D, Joint2D);

	real_t length = 50;
	real_t rest_length = 0;
	real_t stiffness = 20;
	real_t damping = 1;

	void _set_spring_param(Physics2D::DampedStringParam p_param, real_t p_value);

protected:
	RID _configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_rest_length(real_t p_rest_length);
	real_t get_rest_length() const { return rest_length; }
	void set_stiffness(real_t p_stiffness);
	real_t get_stiffness() const { return stiffness; }
	void set_damping(real_t p_damping);
	real_t get_damping() const { return damping; }
};
