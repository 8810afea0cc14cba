/*
 * Ties scene nodes to bodies in the 2D physics server. A node creates its body when constructed;
 * setters check a value, mostly keep a local copy, and pass it on by RID if a server exists. For
 * rigid bodies control also flows back: the server calls _direct_state_changed, which lets a
 * script act first, then copies transform, velocities and sleep into the node and turns changed
 * contacts into signals. Kinematic bodies move by their own calls: the server tells how far a
 * motion gets, the node is placed there, and move_and_slide repeats this along the surfaces hit.
 */
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_string_names.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"
#include "core/object/script_language.h"
#include "servers/physics_2d_direct_state.h"
#include "servers/physics_2d_server.h"

namespace {
// Asked for anew on each use and may be null, which is why callers test it before passing anything
// on.
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }
// Runs while the base class is being constructed, before the node's own members exist, so it is a
// free function and uses nothing of the node. Without a server the node gets an empty RID.
RID new_body(Physics2D::BodyMode p_mode) {
	if (!ps()) {
		return RID();
	}
	RID rid = ps()->body_create();
	ps()->body_set_mode(rid, p_mode);
	return rid;
}
// The range checks below need this test as well: every comparison with NaN is false, so NaN would
// pass both "< 0" and "> 1".
bool finite(real_t v) { return std::isfinite(v); }
bool finite(const Vector2 &v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace

// PhysicsBody2D.

PhysicsBody2D::PhysicsBody2D(Physics2D::BodyMode p_mode) : CollisionObject2D(new_body(p_mode), false) {}

// The exception is held by the server as a pair of RIDs. The node keeps no list of its own, so
// without a server the call has no effect.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	PhysicsBody2D *other = Object::cast_to<PhysicsBody2D>(p_node);
	FAIL_COND_MSG(!other, "Collision exceptions are made with physics bodies only.");
	if (ps()) {
		ps()->body_add_collision_exception(get_rid(), other->get_rid());
	}
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	PhysicsBody2D *other = Object::cast_to<PhysicsBody2D>(p_node);
	FAIL_COND_MSG(!other, "Collision exceptions are made with physics bodies only.");
	if (ps()) {
		ps()->body_remove_collision_exception(get_rid(), other->get_rid());
	}
}

void PhysicsBody2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("add_collision_exception_with", "body"), &PhysicsBody2D::add_collision_exception_with);
	ClassDB::bind_method(ZV_METHOD("remove_collision_exception_with", "body"), &PhysicsBody2D::remove_collision_exception_with);
}

// StaticBody2D.

StaticBody2D::StaticBody2D() : PhysicsBody2D(Physics2D::BODY_MODE_STATIC) {}

// Gives the body a velocity state while this code leaves the node's transform alone. The local
// copy is written even when there is no server, so the getter still returns the value set.
void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	FAIL_COND_MSG(!finite(p_vel), "The velocity must be finite.");
	constant_linear_velocity = p_vel;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_LINEAR_VELOCITY, p_vel);
	}
}

void StaticBody2D::set_constant_angular_velocity(real_t p_vel) {
	FAIL_COND_MSG(!finite(p_vel), "The velocity must be finite.");
	constant_angular_velocity = p_vel;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_ANGULAR_VELOCITY, p_vel);
	}
}

// A value outside 0 to 1 is refused, not clamped, so neither the field nor the server changes. The
// two limits themselves are allowed.
void StaticBody2D::set_friction(real_t p_friction) {
	FAIL_COND_MSG(!finite(p_friction) || p_friction < 0 || p_friction > 1, "Friction is between 0 and 1.");
	friction = p_friction;
	if (ps()) {
		ps()->body_set_param(get_rid(), Physics2D::BODY_PARAM_FRICTION, p_friction);
	}
}

void StaticBody2D::set_bounce(real_t p_bounce) {
	FAIL_COND_MSG(!finite(p_bounce) || p_bounce < 0 || p_bounce > 1, "Bounce is between 0 and 1.");
	bounce = p_bounce;
	if (ps()) {
		ps()->body_set_param(get_rid(), Physics2D::BODY_PARAM_BOUNCE, p_bounce);
	}
}

void StaticBody2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_constant_linear_velocity", "vel"), &StaticBody2D::set_constant_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("get_constant_linear_velocity"), &StaticBody2D::get_constant_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("set_constant_angular_velocity", "vel"), &StaticBody2D::set_constant_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("get_constant_angular_velocity"), &StaticBody2D::get_constant_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("set_friction", "friction"), &StaticBody2D::set_friction);
	ClassDB::bind_method(ZV_METHOD("get_friction"), &StaticBody2D::get_friction);
	ClassDB::bind_method(ZV_METHOD("set_bounce", "bounce"), &StaticBody2D::set_bounce);
	ClassDB::bind_method(ZV_METHOD("get_bounce"), &StaticBody2D::get_bounce);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
}

// RigidBody2D.

RigidBody2D::RigidBody2D() : PhysicsBody2D(Physics2D::BODY_MODE_RIGID) {
	// The server calls back by method name, so the string must match the name bound in
	// _bind_methods; renaming only one of them would cut the node off from its body's movement.
	if (ps()) {
		ps()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
	}
}

void RigidBody2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		// Out of the space nothing touches it; the bodies it touched are
		// reported gone when it comes back.
		contacts.clear();
	}
}

// Called by the server with the body's new state. The order matters: the script runs first, then
// the node takes over the transform and velocities, then the signals go out, so that handlers find
// the node already up to date.
void RigidBody2D::_direct_state_changed(Object *p_state) {
	Physics2DDirectBodyState *state = Object::cast_to<Physics2DDirectBodyState>(p_state);
	FAIL_COND_MSG(!state, "The server gave no body state.");
	if (ScriptInstance *si = get_script_instance()) {
		Variant arg = state;
		const Variant *args[1] = { &arg };
		// Only the most derived script's version runs: an override replaces
		// its base's.
		Variant::CallError ce;
		(void)si->call(SceneStringNames::get()._integrate_forces, args, 1, ce);
		// The script may have asked the server for another body's state,
		// which points the shared state object at that body.
		Physics2DDirectBodyState *again = ce.error != Variant::CallError::CALL_ERROR_INVALID_METHOD && ps() ? ps()->body_get_direct_state(get_rid()) : nullptr;
		// Asking again points the shared object back at this body. When the script has no such
		// method nothing could have moved it, and the state passed in is used as it is.
		if (again) {
			state = again;
		}
	}
	// Read only after the script has run, so that changes it made through the state object reach
	// the node in the same step.
	Transform2D xf = state->get_transform();
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	bool now_sleeping = state->is_sleeping();

	// The flag is up only while the server's own transform is written to the node.
	// set_global_transform sends change notifications before it returns, so code run by them can
	// tell this move from one made by a caller.
	only_update_transform_changes = true;
	set_global_transform(xf);
	only_update_transform_changes = false;

	// The field is updated before the signal, so a handler calling is_sleeping gets the new value.
	// As set_sleeping writes the field too, a change asked for there and then confirmed by the
	// server raises no signal.
	if (now_sleeping != sleeping) {
		sleeping = now_sleeping;
		(void)emit_signal(SceneStringNames::get().sleeping_state_changed);
	}
	if (contact_monitor) {
		_report_contacts(state);
	}
}

// Compares the contacts with the last step's. Exits come first, then
// entries, each in id order so the order is the same on every run; an
// object's shape signals nest inside its body_entered/body_exited.
void RigidBody2D::_report_contacts(Physics2DDirectBodyState *p_state) {
	// Grouped by collider id, with the shape pairs as a set, so several contact points between the
	// same two shapes count once. Contacts A(0,0), A(0,0) and A(1,0) give one entry for A with two
	// pairs. In a pair the other body's shape comes first and the local one second.
	std::map<ObjectID, Touch> now;
	int count = p_state->get_contact_count();
	for (int i = 0; i < count; i++) {
		Touch &t = now[ObjectID(p_state->get_contact_collider_id(i))];
		t.rid = p_state->get_contact_collider(i);
		t.shapes.insert({ p_state->get_contact_collider_shape(i), p_state->get_contact_local_shape(i) });
	}
	// The member is replaced before any signal goes out, so get_colliding_bodies already gives the
	// new list inside a handler. It is a copy because now is still walked below; a handler that
	// clears contacts by switching the monitor off does not disturb either loop.
	std::map<ObjectID, Touch> before = std::move(contacts);
	contacts = now;
	// Example for both loops: if A touched with pair (0,0) before, and now A touches with (0,0)
	// and (1,0) and B with (0,0), this loop sends nothing. The next one sends body_shape_entered
	// for A's (1,0), then body_entered and body_shape_entered for B.
	for (const auto &[id, touch] : before) {
		// Bodies are remembered by id rather than by pointer, since one may have been freed since
		// the last step. The lookup then gives null: shape exits are still sent, with the RID and
		// a null object, while body_exited is not.
		Object *obj = ObjectDB::get_instance(id);
		auto still = now.find(id);
		for (const auto &pair : touch.shapes) {
			if (still == now.end() || !still->second.shapes.count(pair)) {
				(void)emit_signal(SceneStringNames::get().body_shape_exited, touch.rid, obj, pair.first, pair.second);
			}
		}
		// Sent after the shape exits above, and only when no shape pair is left. Losing one of two
		// pairs gives a body_shape_exited alone.
		if (still == now.end() && obj) {
			(void)emit_signal(SceneStringNames::get().body_exited, obj);
		}
	}
	for (const auto &[id, touch] : now) {
		Object *obj = ObjectDB::get_instance(id);
		auto was = before.find(id);
		// Comes before the shape loop, so a listener hears of the body before it hears of its
		// shapes.
		if (was == before.end() && obj) {
			(void)emit_signal(SceneStringNames::get().body_entered, obj);
		}
		for (const auto &pair : touch.shapes) {
			if (was == before.end() || !was->second.shapes.count(pair)) {
				(void)emit_signal(SceneStringNames::get().body_shape_entered, touch.rid, obj, pair.first, pair.second);
			}
		}
	}
}

// Passes a value on without checking or storing it; the setters calling it do the checks first.
void RigidBody2D::_set_body_param(Physics2D::BodyParameter p_param, real_t p_value) {
	if (ps()) {
		ps()->body_set_param(get_rid(), p_param, p_value);
	}
}

void RigidBody2D::set_mode(int p_mode) {
	// Translates the node's mode number by position, so the order must follow the Mode values and
	// the names in the "mode" property's hint: 0 is rigid, 1 static, 2 character, 3 kinematic. The
	// server's own enum need not use the same numbers.
	static const Physics2D::BodyMode modes[] = { Physics2D::BODY_MODE_RIGID, Physics2D::BODY_MODE_STATIC,
		Physics2D::BODY_MODE_CHARACTER, Physics2D::BODY_MODE_KINEMATIC };
	// The 4 is the length of the table above; a new mode needs both changed.
	FAIL_INDEX(p_mode, 4);
	mode = Mode(p_mode);
	if (ps()) {
		ps()->body_set_mode(get_rid(), modes[p_mode]);
	}
}

// Zero is refused, as a body's response to forces divides by its mass. The upper limit of 1e9 also
// applies, though the message speaks only of finite values above 0.
void RigidBody2D::set_mass(real_t p_mass) {
	FAIL_COND_MSG(!finite(p_mass) || p_mass <= 0 || p_mass > 1e9, "A body's mass must be finite and above 0.");
	mass = p_mass;
	_set_body_param(Physics2D::BODY_PARAM_MASS, p_mass);
}

// Negative values are allowed, down to -1e9. Beyond 1e9 either way even a finite value is refused.
void RigidBody2D::set_gravity_scale(real_t p_scale) {
	FAIL_COND_MSG(!finite(p_scale) || Math::abs(p_scale) > 1e9, "The gravity scale must be finite.");
	gravity_scale = p_scale;
	_set_body_param(Physics2D::BODY_PARAM_GRAVITY_SCALE, p_scale);
}

void RigidBody2D::set_friction(real_t p_friction) {
	FAIL_COND_MSG(!finite(p_friction) || p_friction < 0 || p_friction > 1, "Friction is between 0 and 1.");
	friction = p_friction;
	_set_body_param(Physics2D::BODY_PARAM_FRICTION, p_friction);
}

void RigidBody2D::set_bounce(real_t p_bounce) {
	FAIL_COND_MSG(!finite(p_bounce) || p_bounce < 0 || p_bounce > 1, "Bounce is between 0 and 1.");
	bounce = p_bounce;
	_set_body_param(Physics2D::BODY_PARAM_BOUNCE, p_bounce);
}

// The lower limit is -1 rather than 0 because -1 is itself a setting, as the message says.
void RigidBody2D::set_linear_damp(real_t p_damp) {
	FAIL_COND_MSG(!finite(p_damp) || p_damp < -1, "Damping is -1 (the areas decide) or more.");
	linear_damp = p_damp;
	_set_body_param(Physics2D::BODY_PARAM_LINEAR_DAMP, p_damp);
}

void RigidBody2D::set_angular_damp(real_t p_damp) {
	FAIL_COND_MSG(!finite(p_damp) || p_damp < -1, "Damping is -1 (the areas decide) or more.");
	angular_damp = p_damp;
	_set_body_param(Physics2D::BODY_PARAM_ANGULAR_DAMP, p_damp);
}

// The local copy makes the new velocity readable at once, before the server's next step. It lasts
// until the next _direct_state_changed, which overwrites it with the server's value.
void RigidBody2D::set_linear_velocity(const Vector2 &p_vel) {
	FAIL_COND_MSG(!finite(p_vel), "The velocity must be finite.");
	linear_velocity = p_vel;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_LINEAR_VELOCITY, p_vel);
	}
}

void RigidBody2D::set_angular_velocity(real_t p_vel) {
	FAIL_COND_MSG(!finite(p_vel), "The velocity must be finite.");
	angular_velocity = p_vel;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_ANGULAR_VELOCITY, p_vel);
	}
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_SLEEPING, p_sleeping);
	}
}

void RigidBody2D::set_can_sleep(bool p_can) {
	can_sleep = p_can;
	if (ps()) {
		ps()->body_set_state(get_rid(), Physics2D::BODY_STATE_CAN_SLEEP, p_can);
	}
}

// Zero is allowed. The count is a setting of the server, while contact_monitor decides whether the
// node turns the reported contacts into signals; the two are set separately.
void RigidBody2D::set_max_contacts_reported(int p_count) {
	FAIL_COND_MSG(p_count < 0, "The contact count cannot be negative.");
	max_contacts_reported = p_count;
	if (ps()) {
		ps()->body_set_max_contacts_reported(get_rid(), p_count);
	}
}

void RigidBody2D::set_contact_monitor(bool p_enabled) {
	if (p_enabled == contact_monitor) {
		return;
	}
	contact_monitor = p_enabled;
	// The remembered contacts are dropped without exit signals. If the monitor is switched on
	// again, bodies still touching are found missing from the empty list and reported as entered.
	if (!p_enabled) {
		contacts.clear();
	}
}

// Gives the contacts of the last reported step, in id order. It is filled only while the contact
// monitor is on, and bodies freed since then are left out.
Array RigidBody2D::get_colliding_bodies() const {
	Array arr;
	for (const auto &[id, touch] : contacts) {
		if (Object *obj = ObjectDB::get_instance(id)) {
			arr.push_back(obj);
		}
	}
	return arr;
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
	custom_integrator = p_enable;
	if (ps()) {
		ps()->body_set_omit_force_integration(get_rid(), p_enable);
	}
}

// The number is cast straight to the server's enum, unlike in set_mode, so the node's CCDMode and
// Physics2D::CCDMode must keep equal values.
void RigidBody2D::set_continuous_collision_detection_mode(int p_mode) {
	FAIL_INDEX(p_mode, CCD_MODE_CAST_SHAPE + 1);
	ccd_mode = CCDMode(p_mode);
	if (ps()) {
		ps()->body_set_continuous_collision_detection_mode(get_rid(), Physics2D::CCDMode(p_mode));
	}
}

// Unlike mass, inertia has no field in the node: the server holds the only copy and get_inertia
// reads it back from there, giving 0 when there is no server.
void RigidBody2D::set_inertia(real_t p_inertia) {
	FAIL_COND_MSG(!finite(p_inertia) || p_inertia < 0 || p_inertia > 1e12, "The inertia must be finite and not negative.");
	_set_body_param(Physics2D::BODY_PARAM_INERTIA, p_inertia);
}

real_t RigidBody2D::get_inertia() const {
	return ps() ? ps()->body_get_param(get_rid(), Physics2D::BODY_PARAM_INERTIA) : 0;
}

// Replaces the part of the velocity that lies along the given axis and keeps the part across it.
// With a velocity of (3, 4) and an axis velocity of (10, 0), the part along x is removed, leaving
// (0, 4), and the result is (10, 4).
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis_velocity) {
	FAIL_COND_MSG(!finite(p_axis_velocity), "The velocity must be finite.");
	Vector2 axis = p_axis_velocity.normalized();
	Vector2 v = linear_velocity - axis * axis.dot(linear_velocity);
	set_linear_velocity(v + p_axis_velocity);
}

// Each component is limited to 1e9 on its own, so the vector's length may be somewhat larger. The
// force is kept by the server only, which is why the getter asks there.
void RigidBody2D::set_applied_force(const Vector2 &p_force) {
	FAIL_COND_MSG(!finite(p_force) || Math::abs(p_force.x) > 1e9 || Math::abs(p_force.y) > 1e9, "Forces must be finite.");
	if (ps()) {
		ps()->body_set_applied_force(get_rid(), p_force);
	}
}

Vector2 RigidBody2D::get_applied_force() const {
	return ps() ? ps()->body_get_applied_force(get_rid()) : Vector2();
}

void RigidBody2D::set_applied_torque(real_t p_torque) {
	FAIL_COND_MSG(!finite(p_torque) || Math::abs(p_torque) > 1e9, "Torques must be finite.");
	if (ps()) {
		ps()->body_set_applied_torque(get_rid(), p_torque);
	}
}

real_t RigidBody2D::get_applied_torque() const {
	return ps() ? ps()->body_get_applied_torque(get_rid()) : 0;
}

void RigidBody2D::apply_central_impulse(const Vector2 &p_impulse) {
	if (ps()) {
		ps()->body_apply_central_impulse(get_rid(), p_impulse);
	}
}

// The offset comes first and the impulse second. Both are Vector2, so swapped arguments would
// still compile; add_force has the same order.
void RigidBody2D::apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
	if (ps()) {
		ps()->body_apply_impulse(get_rid(), p_offset, p_impulse);
	}
}

void RigidBody2D::apply_torque_impulse(real_t p_torque) {
	if (ps()) {
		ps()->body_apply_torque_impulse(get_rid(), p_torque);
	}
}

void RigidBody2D::add_central_force(const Vector2 &p_force) {
	if (ps()) {
		ps()->body_add_central_force(get_rid(), p_force);
	}
}

void RigidBody2D::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	if (ps()) {
		ps()->body_add_force(get_rid(), p_offset, p_force);
	}
}

void RigidBody2D::add_torque(real_t p_torque) {
	if (ps()) {
		ps()->body_add_torque(get_rid(), p_torque);
	}
}

void RigidBody2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	// Bound for the server's callback, which looks it up by this name, even though scripts have no
	// need to call it.
	ClassDB::bind_method(ZV_METHOD("_direct_state_changed", "state"), &RigidBody2D::_direct_state_changed);
	ClassDB::bind_method(ZV_METHOD("set_mode", "mode"), &RigidBody2D::set_mode);
	ClassDB::bind_method(ZV_METHOD("get_mode"), &RigidBody2D::get_mode);
	ClassDB::bind_method(ZV_METHOD("set_mass", "mass"), &RigidBody2D::set_mass);
	ClassDB::bind_method(ZV_METHOD("get_mass"), &RigidBody2D::get_mass);
	ClassDB::bind_method(ZV_METHOD("set_weight", "weight"), &RigidBody2D::set_weight);
	ClassDB::bind_method(ZV_METHOD("get_weight"), &RigidBody2D::get_weight);
	ClassDB::bind_method(ZV_METHOD("set_gravity_scale", "gravity_scale"), &RigidBody2D::set_gravity_scale);
	ClassDB::bind_method(ZV_METHOD("get_gravity_scale"), &RigidBody2D::get_gravity_scale);
	ClassDB::bind_method(ZV_METHOD("set_friction", "friction"), &RigidBody2D::set_friction);
	ClassDB::bind_method(ZV_METHOD("get_friction"), &RigidBody2D::get_friction);
	ClassDB::bind_method(ZV_METHOD("set_bounce", "bounce"), &RigidBody2D::set_bounce);
	ClassDB::bind_method(ZV_METHOD("get_bounce"), &RigidBody2D::get_bounce);
	ClassDB::bind_method(ZV_METHOD("set_linear_damp", "linear_damp"), &RigidBody2D::set_linear_damp);
	ClassDB::bind_method(ZV_METHOD("get_linear_damp"), &RigidBody2D::get_linear_damp);
	ClassDB::bind_method(ZV_METHOD("set_angular_damp", "angular_damp"), &RigidBody2D::set_angular_damp);
	ClassDB::bind_method(ZV_METHOD("get_angular_damp"), &RigidBody2D::get_angular_damp);
	ClassDB::bind_method(ZV_METHOD("set_linear_velocity", "linear_velocity"), &RigidBody2D::set_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("get_linear_velocity"), &RigidBody2D::get_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("set_angular_velocity", "angular_velocity"), &RigidBody2D::set_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("get_angular_velocity"), &RigidBody2D::get_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("set_sleeping", "sleeping"), &RigidBody2D::set_sleeping);
	ClassDB::bind_method(ZV_METHOD("is_sleeping"), &RigidBody2D::is_sleeping);
	ClassDB::bind_method(ZV_METHOD("set_can_sleep", "able_to_sleep"), &RigidBody2D::set_can_sleep);
	ClassDB::bind_method(ZV_METHOD("is_able_to_sleep"), &RigidBody2D::is_able_to_sleep);
	ClassDB::bind_method(ZV_METHOD("set_max_contacts_reported", "amount"), &RigidBody2D::set_max_contacts_reported);
	ClassDB::bind_method(ZV_METHOD("get_max_contacts_reported"), &RigidBody2D::get_max_contacts_reported);
	ClassDB::bind_method(ZV_METHOD("set_contact_monitor", "enabled"), &RigidBody2D::set_contact_monitor);
	ClassDB::bind_method(ZV_METHOD("is_contact_monitor_enabled"), &RigidBody2D::is_contact_monitor_enabled);
	ClassDB::bind_method(ZV_METHOD("get_colliding_bodies"), &RigidBody2D::get_colliding_bodies);
	ClassDB::bind_method(ZV_METHOD("apply_central_impulse", "impulse"), &RigidBody2D::apply_central_impulse);
	ClassDB::bind_method(ZV_METHOD("apply_impulse", "offset", "impulse"), &RigidBody2D::apply_impulse);
	ClassDB::bind_method(ZV_METHOD("apply_torque_impulse", "torque"), &RigidBody2D::apply_torque_impulse);
	ClassDB::bind_method(ZV_METHOD("add_central_force", "force"), &RigidBody2D::add_central_force);
	ClassDB::bind_method(ZV_METHOD("add_force", "offset", "force"), &RigidBody2D::add_force);
	ClassDB::bind_method(ZV_METHOD("add_torque", "torque"), &RigidBody2D::add_torque);
	ClassDB::bind_method(ZV_METHOD("set_use_custom_integrator", "enable"), &RigidBody2D::set_use_custom_integrator);
	ClassDB::bind_method(ZV_METHOD("is_using_custom_integrator"), &RigidBody2D::is_using_custom_integrator);
	ClassDB::bind_method(ZV_METHOD("set_continuous_collision_detection_mode", "mode"), &RigidBody2D::set_continuous_collision_detection_mode);
	ClassDB::bind_method(ZV_METHOD("get_continuous_collision_detection_mode"), &RigidBody2D::get_continuous_collision_detection_mode);
	ClassDB::bind_method(ZV_METHOD("set_inertia", "inertia"), &RigidBody2D::set_inertia);
	ClassDB::bind_method(ZV_METHOD("get_inertia"), &RigidBody2D::get_inertia);
	ClassDB::bind_method(ZV_METHOD("set_axis_velocity", "axis_velocity"), &RigidBody2D::set_axis_velocity);
	ClassDB::bind_method(ZV_METHOD("set_applied_force", "force"), &RigidBody2D::set_applied_force);
	ClassDB::bind_method(ZV_METHOD("get_applied_force"), &RigidBody2D::get_applied_force);
	ClassDB::bind_method(ZV_METHOD("set_applied_torque", "torque"), &RigidBody2D::set_applied_torque);
	ClassDB::bind_method(ZV_METHOD("get_applied_torque"), &RigidBody2D::get_applied_torque);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	// The hint limits only what the editor offers. set_mass accepts anything above 0 up to 1e9, so
	// a script can go outside this range.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Shown in the editor but not saved with the scene; mass is the property that is stored.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_weight", "get_weight");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inertia", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_inertia", "get_inertia");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"),
			"set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "contacts_reported", PROPERTY_HINT_RANGE, "0,64,1,or_greater"), "set_max_contacts_reported", "get_max_contacts_reported");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity", "get_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity", "get_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "applied_force"), "set_applied_force", "get_applied_force");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "applied_torque"), "set_applied_torque", "get_applied_torque");

	// Declares the method a script may define. The name has to agree with the one
	// _direct_state_changed calls.
	ClassDB::add_virtual_method(cls, MethodInfo("_integrate_forces", PropertyInfo(Variant::OBJECT, "state", PROPERTY_HINT_RESOURCE_TYPE, "Physics2DDirectBodyState")));
	// Both signals carry the same arguments, in the order _report_contacts emits them: the other
	// body's RID and object, its shape, then this body's shape.
	for (const char *name : { "body_shape_entered", "body_shape_exited" }) {
		ClassDB::add_signal(cls, MethodInfo(name, PropertyInfo(Variant::_RID, "body_rid"), PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
										 PropertyInfo(Variant::INT, "body_shape_index"), PropertyInfo(Variant::INT, "local_shape_index")));
	}
	ClassDB::add_signal(cls, MethodInfo("body_entered", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("body_exited", PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("sleeping_state_changed"));

	ZV_BIND_CONSTANT(MODE_RIGID);
	ZV_BIND_CONSTANT(MODE_STATIC);
	ZV_BIND_CONSTANT(MODE_CHARACTER);
	ZV_BIND_CONSTANT(MODE_KINEMATIC);
	ZV_BIND_CONSTANT(CCD_MODE_DISABLED);
	ZV_BIND_CONSTANT(CCD_MODE_CAST_RAY);
	ZV_BIND_CONSTANT(CCD_MODE_CAST_SHAPE);
}

// KinematicCollision2D.

Object *KinematicCollision2D::get_collider() const {
	// Looked up by id on each call, since a script may keep the collision longer than the collider
	// lives. Once the collider is freed this gives null, while the id and RID can still be read.
	return ObjectDB::get_instance(collider_id);
}

// Only getters are bound: the values are filled in by KinematicBody2D::_move and scripts can just
// read them.
void KinematicCollision2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("get_position"), &KinematicCollision2D::get_position);
	ClassDB::bind_method(ZV_METHOD("get_normal"), &KinematicCollision2D::get_normal);
	ClassDB::bind_method(ZV_METHOD("get_travel"), &KinematicCollision2D::get_travel);
	ClassDB::bind_method(ZV_METHOD("get_remainder"), &KinematicCollision2D::get_remainder);
	ClassDB::bind_method(ZV_METHOD("get_collider_velocity"), &KinematicCollision2D::get_collider_velocity);
	ClassDB::bind_method(ZV_METHOD("get_collider"), &KinematicCollision2D::get_collider);
	ClassDB::bind_method(ZV_METHOD("get_collider_id"), &KinematicCollision2D::get_collider_id);
	ClassDB::bind_method(ZV_METHOD("get_collider_rid"), &KinematicCollision2D::get_collider_rid);
	ClassDB::bind_method(ZV_METHOD("get_collider_shape_index"), &KinematicCollision2D::get_collider_shape_index);
	ClassDB::bind_method(ZV_METHOD("get_local_shape_index"), &KinematicCollision2D::get_local_shape_index);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position", PROPERTY_HINT_NONE, "", 0), "", "get_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "normal", PROPERTY_HINT_NONE, "", 0), "", "get_normal");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "travel", PROPERTY_HINT_NONE, "", 0), "", "get_travel");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "remainder", PROPERTY_HINT_NONE, "", 0), "", "get_remainder");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "collider", PROPERTY_HINT_NONE, "", 0), "", "get_collider");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collider_velocity", PROPERTY_HINT_NONE, "", 0), "", "get_collider_velocity");
}

// KinematicBody2D.

KinematicBody2D::KinematicBody2D() : PhysicsBody2D(Physics2D::BODY_MODE_KINEMATIC) {}

// Single step behind both move_and_collide and move_and_slide. A null result means that nothing
// was hit, but also that the motion was refused or that there is no server.
Ref<KinematicCollision2D> KinematicBody2D::_move(const Vector2 &p_motion, bool p_infinite_inertia, bool p_test_only) {
	FAIL_COND_V_MSG(!finite(p_motion), Ref<KinematicCollision2D>(), "A motion must be finite.");
	if (!ps()) {
		return Ref<KinematicCollision2D>();
	}
	Transform2D gt = get_global_transform();
	Physics2DMotionResult result;
	bool hit = ps()->body_test_motion(get_rid(), gt, p_motion, p_infinite_inertia, margin, &result);
	// result.motion is the part of the motion the body can make, so it is applied whether or not
	// something was hit. In a test the node stays put, but the collision is still returned below.
	if (!p_test_only) {
		gt.elements[2] += result.motion;
		set_global_transform(gt);
	}
	if (!hit) {
		return Ref<KinematicCollision2D>();
	}
	// The result is copied into a new object for each hit, so collisions kept from earlier moves
	// do not change when the body moves again.
	Ref<KinematicCollision2D> col = znew(KinematicCollision2D);
	col->position = result.collision_point;
	col->normal = result.collision_normal;
	col->travel = result.motion;
	col->remainder = result.remainder;
	col->collider_velocity = result.collider_velocity;
	col->collider_id = result.collider_id;
	col->collider_rid = result.collider;
	col->collider_shape = result.collider_shape;
	col->local_shape = result.collision_local_shape;
	return col;
}

Ref<KinematicCollision2D> KinematicBody2D::move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia, bool, bool p_test_only) {
	return _move(p_motion, p_infinite_inertia, p_test_only);
}

// Tries the motion from any given transform, not just the node's own, and leaves the node where it
// is. Only hit or no hit is wanted, so no result is passed. Without a server the answer is false.
bool KinematicBody2D::test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia) {
	FAIL_COND_V_MSG(!finite(p_motion), false, "A motion must be finite.");
	return ps() && ps()->body_test_motion(get_rid(), p_from, p_motion, p_infinite_inertia, margin, nullptr);
}

// Takes a velocity per second and returns what is left of it after sliding, for the caller to use
// in the next step. The time step is applied in here, so the caller must not multiply by it. With
// p_max_slides at 0 the body does not move and the velocity comes back unchanged.
Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_velocity, const Vector2 &p_up, bool p_stop_on_slope, int p_max_slides,
		real_t p_floor_max_angle, bool p_infinite_inertia) {
	FAIL_COND_V_MSG(!finite(p_velocity) || !finite(p_up), Vector2(), "Velocities must be finite.");
	// Outside the tree a fixed step of one sixtieth of a second is used in place of the tree's.
	real_t delta = is_inside_tree() ? get_physics_process_delta_time() : 1.0f / 60;
	Vector2 velocity = p_velocity;
	// Adds the velocity of the floor found by the previous call, so the body rides along with a
	// moving platform. It has to be read before the reset below. It goes into the motion only, not
	// into the returned velocity.
	Vector2 motion = (floor_velocity + velocity) * delta;
	on_floor = on_wall = on_ceiling = false;
	floor_velocity = Vector2();
	slide_colliders.clear();
	// Radians, added to the limit so that rounding does not turn a slope of exactly the largest
	// angle into a wall. A limit of 0.785398 accepts up to 0.795398, about 45.6 degrees.
	const real_t angle_slack = 0.01f;

	for (int i = 0; i < p_max_slides; i++) {
		Ref<KinematicCollision2D> col = _move(motion, p_infinite_inertia, false);
		if (col.is_null()) {
			break;
		}
		slide_colliders.push_back(col);
		// Only the distance not yet travelled is carried on, so all slides together share the
		// motion of one step.
		motion = col->remainder;
		Vector2 n = col->normal;
		// Without an up direction floor and ceiling cannot be told apart, so every hit counts as a
		// wall.
		if (p_up == Vector2()) {
			on_wall = true;
		} else if (Math::acos(CLAMP(n.dot(p_up.normalized()), -1.0f, 1.0f)) <= p_floor_max_angle + angle_slack) {
			on_floor = true;
			floor_velocity = col->collider_velocity;
			// True when the velocity points straight against up and this move covered less than
			// one unit. With up at (0, -1) and a velocity of (0, 10), the two unit vectors add up
			// to zero length. Any sideways velocity large enough to bring the sum to 0.01 makes
			// the body slide as usual.
			if (p_stop_on_slope && (velocity.normalized() + p_up.normalized()).length() < 0.01f && col->travel.length() < 1) {
				// Standing on a slope: undo the creep down it.
				Transform2D gt = get_global_transform();
				gt.elements[2] -= col->travel;
				set_global_transform(gt);
				// on_floor, floor_velocity and the recorded collision stay set, so the body still
				// counts as standing and keeps following a moving floor.
				return Vector2();
			}
		} else if (Math::acos(CLAMP(n.dot(-p_up.normalized()), -1.0f, 1.0f)) <= p_floor_max_angle + angle_slack) {
			on_ceiling = true;
		} else {
			on_wall = true;
		}
		// Removes the part that runs into the surface from both vectors. With the normal (0, -1),
		// a motion of (3, 4) becomes (3, 0), which the next pass tries. The velocity is cut in the
		// same way so that speed into a floor or wall does not build up from call to call.
		motion = motion.slide(n);
		velocity = velocity.slide(n);
		// A hit head-on leaves nothing to slide with, so further queries would be wasted.
		if (motion == Vector2()) {
			break;
		}
	}
	return velocity;
}

// The index runs over the hits of the latest move_and_slide, in the order they happened. The next
// call empties the list, but a collision already fetched stays usable through its reference.
Ref<KinematicCollision2D> KinematicBody2D::get_slide_collision(int p_index) const {
	FAIL_INDEX_V(p_index, int(slide_colliders.size()), Ref<KinematicCollision2D>());
	return slide_colliders[p_index];
}

// The margin goes to the server with each motion query rather than being set on the body, so a new
// value counts from the next move. The limits match the property's range below.
void KinematicBody2D::set_safe_margin(real_t p_margin) {
	FAIL_COND_MSG(!finite(p_margin) || p_margin < 0.001f || p_margin > 256, "The safe margin is between 0.001 and 256.");
	margin = p_margin;
}

void KinematicBody2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("move_and_collide", "rel_vec", "infinite_inertia", "exclude_raycast_shapes", "test_only"), &KinematicBody2D::move_and_collide, true, true, false);
	// The defaults belong to the last five parameters, so only the velocity is required. With the
	// default up direction of zero every hit is a wall; 0.785398 is a quarter of pi, or 45
	// degrees.
	ClassDB::bind_method(ZV_METHOD("move_and_slide", "linear_velocity", "up_direction", "stop_on_slope", "max_slides", "floor_max_angle", "infinite_inertia"),
			&KinematicBody2D::move_and_slide, Vector2(), false, 4, real_t(0.785398f), true);
	ClassDB::bind_method(ZV_METHOD("test_move", "from", "rel_vec", "infinite_inertia"), &KinematicBody2D::test_move, true);
	ClassDB::bind_method(ZV_METHOD("is_on_floor"), &KinematicBody2D::is_on_floor);
	ClassDB::bind_method(ZV_METHOD("is_on_wall"), &KinematicBody2D::is_on_wall);
	ClassDB::bind_method(ZV_METHOD("is_on_ceiling"), &KinematicBody2D::is_on_ceiling);
	ClassDB::bind_method(ZV_METHOD("get_floor_velocity"), &KinematicBody2D::get_floor_velocity);
	ClassDB::bind_method(ZV_METHOD("get_slide_count"), &KinematicBody2D::get_slide_count);
	ClassDB::bind_method(ZV_METHOD("get_slide_collision", "slide_idx"), &KinematicBody2D::get_slide_collision);
	ClassDB::bind_method(ZV_METHOD("set_safe_margin", "pixels"), &KinematicBody2D::set_safe_margin);
	ClassDB::bind_method(ZV_METHOD("get_safe_margin"), &KinematicBody2D::get_safe_margin);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision/safe_margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_safe_margin", "get_safe_margin");
}
