/*
 * Turns the joint nodes' settings into joints in the physics server. Joint2D drives the cycle:
 * _update_joint frees the old server joint, resolves both paths, lets the subclass create the new
 * one in _configure_joint, then applies the settings shared by all kinds. Setters store their
 * value, then either patch the live joint or, for paths and lengths used at creation, rebuild it.
 * With no live joint the stored value simply waits for the next build.
 */
#include "scene/2d/joints_2d.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "scene/2d/physics_body_2d.h"
#include "servers/physics_2d_server.h"

#include <cmath>

using namespace Physics2D;

namespace {
// Looked up on each call and can be null, so the code that frees joints tests it first.
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }
// Lengths beyond this are no joint a game could use, and overflow the step.
const real_t JOINT_MAX_LENGTH = 1e7f;
// Both ends are inclusive, so 0 passes when p_min is 0; a caller that refuses 0 must test for it,
// as GrooveJoint2D::set_length does. NaN and the infinities fail.
bool finite_in(real_t p_v, real_t p_min, real_t p_max) {
	return std::isfinite(p_v) && p_v >= p_min && p_v <= p_max;
}
} // namespace

// Joint2D.

Joint2D::~Joint2D() {
	// Leaving the tree already clears the RID, so this only acts on a joint still held at
	// destruction.
	if (joint.is_valid() && ps()) {
		ps()->free(joint);
	}
}

void Joint2D::_update_joint() {
	// The old joint goes first, even if no new one can be made, so a path that stops leading to a
	// body unbinds the pair instead of leaving it tied.
	if (joint.is_valid()) {
		if (ps()) {
			ps()->free(joint);
		}
		// Every early return below then leaves an invalid RID, which is what the setters test
		// before they patch the server.
		joint = RID();
	}
	// Setters called outside the tree end here; NOTIFICATION_POST_ENTER_TREE builds the joint
	// later.
	if (!is_inside_tree() || !ps()) {
		return;
	}
	// A missing node and a node of another type both come out as null, so one test below covers
	// them.
	PhysicsBody2D *body_a = Object::cast_to<PhysicsBody2D>(get_node_or_null(a));
	PhysicsBody2D *body_b = Object::cast_to<PhysicsBody2D>(get_node_or_null(b));
	if (!body_a || !body_b || body_a == body_b) {
		// The two paths are set one after the other, so having only one filled in is a normal step
		// and stays quiet.
		if (!a.is_empty() && !b.is_empty()) {
			PRINT_WARN("A joint's node_a and node_b must lead to two different physics bodies; it binds nothing.");
		}
		return;
	}
	joint = _configure_joint(body_a, body_b);
	if (!joint.is_valid()) {
		return;
	}
	// A new server joint knows nothing of earlier settings, so these two are sent after every
	// build, whatever the joint's kind.
	ps()->joint_set_param(joint, JOINT_PARAM_BIAS, bias);
	ps()->joint_disable_collisions_between_bodies(joint, exclude_from_collision);
}

void Joint2D::_notification(int p_what) {
	switch (p_what) {
		// After the whole scene entering with the joint is in the tree, so
		// bodies after it among its siblings are there too.
		case NOTIFICATION_POST_ENTER_TREE:
			_update_joint();
			break;
		case NOTIFICATION_EXIT_TREE:
			if (joint.is_valid() && ps()) {
				ps()->free(joint);
			}
			// Forgetting the RID keeps the destructor from freeing the same joint again.
			joint = RID();
			break;
		default:
			break;
	}
}

void Joint2D::set_node_a(const NodePath &p_node_a) {
	// An unchanged path keeps the live joint. It also means that setting the same path again does
	// not repeat a lookup that found no body.
	if (a == p_node_a) {
		return;
	}
	a = p_node_a;
	_update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
	if (b == p_node_b) {
		return;
	}
	b = p_node_b;
	_update_joint();
}

void Joint2D::set_bias(real_t p_bias) {
	// A refused value leaves both the stored bias and the live joint as they were.
	FAIL_COND_MSG(!finite_in(p_bias, 0, 1), "A joint's bias must be between 0 and 1 (0 takes the space's default).");
	bias = p_bias;
	if (joint.is_valid()) {
		ps()->joint_set_param(joint, JOINT_PARAM_BIAS, bias);
	}
}

void Joint2D::set_exclude_nodes_from_collision(bool p_enable) {
	exclude_from_collision = p_enable;
	if (joint.is_valid()) {
		ps()->joint_disable_collisions_between_bodies(joint, p_enable);
	}
}

void Joint2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_node_a", "node"), &Joint2D::set_node_a);
	ClassDB::bind_method(ZV_METHOD("get_node_a"), &Joint2D::get_node_a);
	ClassDB::bind_method(ZV_METHOD("set_node_b", "node"), &Joint2D::set_node_b);
	ClassDB::bind_method(ZV_METHOD("get_node_b"), &Joint2D::get_node_b);
	ClassDB::bind_method(ZV_METHOD("set_bias", "bias"), &Joint2D::set_bias);
	ClassDB::bind_method(ZV_METHOD("get_bias"), &Joint2D::get_bias);
	ClassDB::bind_method(ZV_METHOD("set_exclude_nodes_from_collision", "enable"), &Joint2D::set_exclude_nodes_from_collision);
	ClassDB::bind_method(ZV_METHOD("get_exclude_nodes_from_collision"), &Joint2D::get_exclude_nodes_from_collision);
	ClassDB::bind_method(ZV_METHOD("get_joint"), &Joint2D::get_joint);
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_a", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "PhysicsBody2D"), "set_node_a", "get_node_a");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_b", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "PhysicsBody2D"), "set_node_b", "get_node_b");
	// The range is only a hint for the editor; the setter holds the real limit, so a script may
	// set 0.95.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,0.9,0.001"), "set_bias", "get_bias");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disable_collision"), "set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

// PinJoint2D.

RID PinJoint2D::_configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	// Only the node's global position counts here, not its rotation. It is read when the joint is
	// built, and moving the node later does not rebuild it.
	RID j = ps()->pin_joint_create(get_global_transform().get_origin(), p_body_a->get_rid(), p_body_b->get_rid());
	if (j.is_valid()) {
		ps()->pin_joint_set_param(j, PIN_JOINT_SOFTNESS, softness);
	}
	return j;
}

void PinJoint2D::set_softness(real_t p_softness) {
	FAIL_COND_MSG(!finite_in(p_softness, 0, JOINT_MAX_LENGTH), "A pin joint's softness must be finite and not negative.");
	softness = p_softness;
	if (get_joint().is_valid()) {
		ps()->pin_joint_set_param(get_joint(), PIN_JOINT_SOFTNESS, p_softness);
	}
}

void PinJoint2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_softness", "softness"), &PinJoint2D::set_softness);
	ClassDB::bind_method(ZV_METHOD("get_softness"), &PinJoint2D::get_softness);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_EXP_RANGE, "0,16,0.01"), "set_softness", "get_softness");
}

// GrooveJoint2D.

RID GrooveJoint2D::_configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	// Local points are turned into global ones, so the node's rotation and scale shape the groove.
	// With the node at (100, 20), unrotated and unscaled, length 50 and offset 25 give a groove
	// from (100, 20) to (100, 70) with B's anchor at (100, 45).
	Transform2D gt = get_global_transform();
	return ps()->groove_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)), gt.xform(Vector2(0, initial_offset)), p_body_a->get_rid(), p_body_b->get_rid());
}

void GrooveJoint2D::set_length(real_t p_length) {
	// Zero is refused separately because finite_in lets it through, and a groove with equal ends
	// has no direction.
	FAIL_COND_MSG(!finite_in(p_length, 0, JOINT_MAX_LENGTH) || p_length == 0, "A groove's length must be finite and above 0.");
	length = p_length;
	// The ends are given to the server only at creation, so a new length needs a new joint, placed
	// from the node's current transform.
	_update_joint();
}

void GrooveJoint2D::set_initial_offset(real_t p_offset) {
	// The offset may be negative, and it is not compared with length.
	FAIL_COND_MSG(!finite_in(p_offset, -JOINT_MAX_LENGTH, JOINT_MAX_LENGTH), "A groove's initial offset must be finite.");
	initial_offset = p_offset;
	_update_joint();
}

void GrooveJoint2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_length", "length"), &GrooveJoint2D::set_length);
	ClassDB::bind_method(ZV_METHOD("get_length"), &GrooveJoint2D::get_length);
	ClassDB::bind_method(ZV_METHOD("set_initial_offset", "offset"), &GrooveJoint2D::set_initial_offset);
	ClassDB::bind_method(ZV_METHOD("get_initial_offset"), &GrooveJoint2D::get_initial_offset);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_initial_offset", "get_initial_offset");
}

// DampedSpringJoint2D.

RID DampedSpringJoint2D::_configure_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	Transform2D gt = get_global_transform();
	RID j = ps()->damped_spring_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)), p_body_a->get_rid(), p_body_b->get_rid());
	if (j.is_valid()) {
		// A rest length of 0 stands for the length: with length 50, a rest_length of 0 sends 50
		// and one of 30 sends 30.
		ps()->damped_string_joint_set_param(j, DAMPED_STRING_REST_LENGTH, rest_length > 0 ? rest_length : length);
		ps()->damped_string_joint_set_param(j, DAMPED_STRING_STIFFNESS, stiffness);
		ps()->damped_string_joint_set_param(j, DAMPED_STRING_DAMPING, damping);
	}
	return j;
}

// Patches one value on the live spring without a rebuild. With no joint it does nothing, as the
// caller has already stored the value for _configure_joint to read.
void DampedSpringJoint2D::_set_spring_param(DampedStringParam p_param, real_t p_value) {
	if (get_joint().is_valid()) {
		ps()->damped_string_joint_set_param(get_joint(), p_param, p_value);
	}
}

void DampedSpringJoint2D::set_length(real_t p_length) {
	FAIL_COND_MSG(!finite_in(p_length, 0, JOINT_MAX_LENGTH), "A spring's length must be finite and not negative.");
	length = p_length;
	// The rebuild moves B's anchor and also renews the rest length, which follows length while
	// rest_length is 0.
	_update_joint();
}

void DampedSpringJoint2D::set_rest_length(real_t p_rest_length) {
	FAIL_COND_MSG(!finite_in(p_rest_length, 0, JOINT_MAX_LENGTH), "A spring's rest length must be finite and not negative.");
	rest_length = p_rest_length;
	// This must use the same fallback as _configure_joint, or the next rebuild would change the
	// spring's rest length.
	_set_spring_param(DAMPED_STRING_REST_LENGTH, rest_length > 0 ? rest_length : length);
}

void DampedSpringJoint2D::set_stiffness(real_t p_stiffness) {
	// Stiffness and damping are not lengths, so they have their own limit of 1e9 instead of
	// JOINT_MAX_LENGTH.
	FAIL_COND_MSG(!finite_in(p_stiffness, 0, 1e9f), "A spring's stiffness must be finite and not negative.");
	stiffness = p_stiffness;
	_set_spring_param(DAMPED_STRING_STIFFNESS, p_stiffness);
}

void DampedSpringJoint2D::set_damping(real_t p_damping) {
	FAIL_COND_MSG(!finite_in(p_damping, 0, 1e9f), "A spring's damping must be finite and not negative.");
	damping = p_damping;
	_set_spring_param(DAMPED_STRING_DAMPING, p_damping);
}

void DampedSpringJoint2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_length", "length"), &DampedSpringJoint2D::set_length);
	ClassDB::bind_method(ZV_METHOD("get_length"), &DampedSpringJoint2D::get_length);
	ClassDB::bind_method(ZV_METHOD("set_rest_length", "rest_length"), &DampedSpringJoint2D::set_rest_length);
	ClassDB::bind_method(ZV_METHOD("get_rest_length"), &DampedSpringJoint2D::get_rest_length);
	ClassDB::bind_method(ZV_METHOD("set_stiffness", "stiffness"), &DampedSpringJoint2D::set_stiffness);
	ClassDB::bind_method(ZV_METHOD("get_stiffness"), &DampedSpringJoint2D::get_stiffness);
	ClassDB::bind_method(ZV_METHOD("set_damping", "damping"), &DampedSpringJoint2D::set_damping);
	ClassDB::bind_method(ZV_METHOD("get_damping"), &DampedSpringJoint2D::get_damping);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"), "set_rest_length", "get_rest_length");
	// The editor's range starts at 0.1, but the setter also takes 0 and values far above 64.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"), "set_stiffness", "get_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"), "set_damping", "get_damping");
}
