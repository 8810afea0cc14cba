// The server singleton: the first server made is the one the engine uses.
#include "servers/physics_2d_server.h"

#include "core/object/class_db.h"
#include "servers/physics_2d_direct_state.h"

// Static initialisation sets this to null before any constructor runs, so get_singleton() gives
// null until a server exists, and again once the server it points to is destroyed. The pointer
// does not own the server: whoever made it must delete it.
Physics2DServer *Physics2DServer::singleton = nullptr;

// A base constructor runs before the members and body of the derived class. A server that makes a
// second one inside its own constructor has therefore already taken the singleton, and the inner
// server leaves it alone. Until the derived constructor has finished, the pointer names a
// half-built object, so calls through it must wait.
Physics2DServer::Physics2DServer() {
	if (!singleton) {
		singleton = this;
	}
}

// Just the server that holds the singleton clears it. With A made first and B second, destroying B
// leaves the pointer at A, while destroying A sets it to null even if B lives on. B is not
// promoted, though the next server to be constructed would take the empty place.
Physics2DServer::~Physics2DServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// The form of body_test_motion() that scripts reach. The virtual method wants a raw struct
// pointer, so this takes a reference-counted Physics2DTestMotionResult, unwraps it and forwards
// the rest unchanged. The sweep itself is done by the concrete server's override.
bool Physics2DServer::_body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin,
		const Ref<Physics2DTestMotionResult> &p_result) {
	// The pointer aims into the object p_result refers to, so the server fills that object in
	// place and nothing has to be copied back. The caller's reference keeps the object alive
	// during the call, but not necessarily after it, so the pointer must not be stored. An empty
	// reference gives null, the same as the virtual method's own default, and the caller then
	// learns just whether something was hit.
	Physics2DMotionResult *r = p_result.is_valid() ? &p_result->result : nullptr;
	return body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, r);
}

// Publishes the interface to ClassDB once for whichever server is in use. Apart from
// _body_test_motion, the pointers name virtual methods, and a call through such a pointer
// dispatches on the object, so a concrete server's overrides run without a binding of their own.
// Scripts call by the quoted names, so changing one breaks them even though the C++ still builds.
// The init, sync, flush_queries, end_sync, step and finish methods are not bound, which leaves
// start-up, shutdown and the order of a frame to C++ callers.
void Physics2DServer::_bind_methods() {
	using namespace Physics2D;
	typedef Physics2DServer S;
	ClassDB::bind_method(ZV_METHOD("line_shape_create"), &S::line_shape_create);
	ClassDB::bind_method(ZV_METHOD("ray_shape_create"), &S::ray_shape_create);
	ClassDB::bind_method(ZV_METHOD("segment_shape_create"), &S::segment_shape_create);
	ClassDB::bind_method(ZV_METHOD("circle_shape_create"), &S::circle_shape_create);
	ClassDB::bind_method(ZV_METHOD("rectangle_shape_create"), &S::rectangle_shape_create);
	ClassDB::bind_method(ZV_METHOD("capsule_shape_create"), &S::capsule_shape_create);
	ClassDB::bind_method(ZV_METHOD("convex_polygon_shape_create"), &S::convex_polygon_shape_create);
	ClassDB::bind_method(ZV_METHOD("concave_polygon_shape_create"), &S::concave_polygon_shape_create);
	// The data is a Variant so that one setter can serve shape kinds whose data differ in type.
	// shape_get_type() tells a caller which kind a RID is before it reads or writes the data.
	ClassDB::bind_method(ZV_METHOD("shape_set_data", "shape", "data"), &S::shape_set_data);
	ClassDB::bind_method(ZV_METHOD("shape_set_custom_solver_bias", "shape", "bias"), &S::shape_set_custom_solver_bias);
	ClassDB::bind_method(ZV_METHOD("shape_get_type", "shape"), &S::shape_get_type);
	ClassDB::bind_method(ZV_METHOD("shape_get_data", "shape"), &S::shape_get_data);

	ClassDB::bind_method(ZV_METHOD("space_create"), &S::space_create);
	ClassDB::bind_method(ZV_METHOD("space_set_active", "space", "active"), &S::space_set_active);
	ClassDB::bind_method(ZV_METHOD("space_is_active", "space"), &S::space_is_active);
	ClassDB::bind_method(ZV_METHOD("space_set_param", "space", "param", "value"), &S::space_set_param);
	ClassDB::bind_method(ZV_METHOD("space_get_param", "space", "param"), &S::space_get_param);
	ClassDB::bind_method(ZV_METHOD("space_get_direct_state", "space"), &S::space_get_direct_state);

	ClassDB::bind_method(ZV_METHOD("area_create"), &S::area_create);
	ClassDB::bind_method(ZV_METHOD("area_set_space", "area", "space"), &S::area_set_space);
	ClassDB::bind_method(ZV_METHOD("area_get_space", "area"), &S::area_get_space);
	ClassDB::bind_method(ZV_METHOD("area_set_space_override_mode", "area", "mode"), &S::area_set_space_override_mode);
	// The values after the method pointer are defaults for the last parameters, in order:
	// transform gets Transform2D() and disabled gets false. A script that calls
	// area_add_shape(area, shape) thus adds the shape enabled and with the identity transform. A
	// method pointer carries no C++ default arguments, so these repeat the header's, and the two
	// must be changed together.
	ClassDB::bind_method(ZV_METHOD("area_add_shape", "area", "shape", "transform", "disabled"), &S::area_add_shape, Transform2D(), false);
	ClassDB::bind_method(ZV_METHOD("area_set_shape", "area", "shape_idx", "shape"), &S::area_set_shape);
	ClassDB::bind_method(ZV_METHOD("area_attach_object_instance_id", "area", "id"), &S::area_attach_object_instance_id);
	ClassDB::bind_method(ZV_METHOD("area_set_shape_transform", "area", "shape_idx", "transform"), &S::area_set_shape_transform);
	ClassDB::bind_method(ZV_METHOD("area_set_shape_disabled", "area", "shape_idx", "disabled"), &S::area_set_shape_disabled);
	ClassDB::bind_method(ZV_METHOD("area_get_shape_count", "area"), &S::area_get_shape_count);
	ClassDB::bind_method(ZV_METHOD("area_remove_shape", "area", "shape_idx"), &S::area_remove_shape);
	ClassDB::bind_method(ZV_METHOD("area_clear_shapes", "area"), &S::area_clear_shapes);
	ClassDB::bind_method(ZV_METHOD("area_set_param", "area", "param", "value"), &S::area_set_param);
	ClassDB::bind_method(ZV_METHOD("area_get_param", "area", "param"), &S::area_get_param);
	ClassDB::bind_method(ZV_METHOD("area_set_transform", "area", "transform"), &S::area_set_transform);
	ClassDB::bind_method(ZV_METHOD("area_get_transform", "area"), &S::area_get_transform);
	ClassDB::bind_method(ZV_METHOD("area_set_monitorable", "area", "monitorable"), &S::area_set_monitorable);
	ClassDB::bind_method(ZV_METHOD("area_set_collision_layer", "area", "layer"), &S::area_set_collision_layer);
	ClassDB::bind_method(ZV_METHOD("area_set_collision_mask", "area", "mask"), &S::area_set_collision_mask);
	// The target is given as an object and a method name instead of a C++ function pointer, so
	// that a script's own method can be the receiver.
	ClassDB::bind_method(ZV_METHOD("area_set_monitor_callback", "area", "receiver", "method"), &S::area_set_monitor_callback);
	ClassDB::bind_method(ZV_METHOD("area_set_area_monitor_callback", "area", "receiver", "method"), &S::area_set_area_monitor_callback);

	ClassDB::bind_method(ZV_METHOD("body_create"), &S::body_create);
	ClassDB::bind_method(ZV_METHOD("body_set_space", "body", "space"), &S::body_set_space);
	ClassDB::bind_method(ZV_METHOD("body_get_space", "body"), &S::body_get_space);
	ClassDB::bind_method(ZV_METHOD("body_set_mode", "body", "mode"), &S::body_set_mode);
	ClassDB::bind_method(ZV_METHOD("body_get_mode", "body"), &S::body_get_mode);
	// The same two defaults as area_add_shape: body_add_shape(body, shape) puts the shape,
	// enabled, at the body's own origin.
	ClassDB::bind_method(ZV_METHOD("body_add_shape", "body", "shape", "transform", "disabled"), &S::body_add_shape, Transform2D(), false);
	ClassDB::bind_method(ZV_METHOD("body_set_shape", "body", "shape_idx", "shape"), &S::body_set_shape);
	ClassDB::bind_method(ZV_METHOD("body_attach_object_instance_id", "body", "id"), &S::body_attach_object_instance_id);
	ClassDB::bind_method(ZV_METHOD("body_set_shape_transform", "body", "shape_idx", "transform"), &S::body_set_shape_transform);
	ClassDB::bind_method(ZV_METHOD("body_get_shape_count", "body"), &S::body_get_shape_count);
	ClassDB::bind_method(ZV_METHOD("body_remove_shape", "body", "shape_idx"), &S::body_remove_shape);
	ClassDB::bind_method(ZV_METHOD("body_clear_shapes", "body"), &S::body_clear_shapes);
	ClassDB::bind_method(ZV_METHOD("body_set_shape_disabled", "body", "shape_idx", "disabled"), &S::body_set_shape_disabled);
	// Neither enable nor margin has a default, so a script passes all four arguments even when it
	// turns the one-way mode off.
	ClassDB::bind_method(ZV_METHOD("body_set_shape_as_one_way_collision", "body", "shape_idx", "enable", "margin"), &S::body_set_shape_as_one_way_collision);
	ClassDB::bind_method(ZV_METHOD("body_set_continuous_collision_detection_mode", "body", "mode"), &S::body_set_continuous_collision_detection_mode);
	ClassDB::bind_method(ZV_METHOD("body_set_collision_layer", "body", "layer"), &S::body_set_collision_layer);
	ClassDB::bind_method(ZV_METHOD("body_set_collision_mask", "body", "mask"), &S::body_set_collision_mask);
	ClassDB::bind_method(ZV_METHOD("body_set_param", "body", "param", "value"), &S::body_set_param);
	ClassDB::bind_method(ZV_METHOD("body_get_param", "body", "param"), &S::body_get_param);
	ClassDB::bind_method(ZV_METHOD("body_set_state", "body", "state", "value"), &S::body_set_state);
	ClassDB::bind_method(ZV_METHOD("body_get_state", "body", "state"), &S::body_get_state);
	ClassDB::bind_method(ZV_METHOD("body_set_applied_force", "body", "force"), &S::body_set_applied_force);
	ClassDB::bind_method(ZV_METHOD("body_get_applied_force", "body"), &S::body_get_applied_force);
	ClassDB::bind_method(ZV_METHOD("body_set_applied_torque", "body", "torque"), &S::body_set_applied_torque);
	ClassDB::bind_method(ZV_METHOD("body_get_applied_torque", "body"), &S::body_get_applied_torque);
	ClassDB::bind_method(ZV_METHOD("body_add_central_force", "body", "force"), &S::body_add_central_force);
	ClassDB::bind_method(ZV_METHOD("body_add_force", "body", "offset", "force"), &S::body_add_force);
	ClassDB::bind_method(ZV_METHOD("body_add_torque", "body", "torque"), &S::body_add_torque);
	ClassDB::bind_method(ZV_METHOD("body_apply_central_impulse", "body", "impulse"), &S::body_apply_central_impulse);
	ClassDB::bind_method(ZV_METHOD("body_apply_impulse", "body", "position", "impulse"), &S::body_apply_impulse);
	ClassDB::bind_method(ZV_METHOD("body_apply_torque_impulse", "body", "impulse"), &S::body_apply_torque_impulse);
	ClassDB::bind_method(ZV_METHOD("body_add_collision_exception", "body", "excepted_body"), &S::body_add_collision_exception);
	ClassDB::bind_method(ZV_METHOD("body_remove_collision_exception", "body", "excepted_body"), &S::body_remove_collision_exception);
	ClassDB::bind_method(ZV_METHOD("body_set_max_contacts_reported", "body", "amount"), &S::body_set_max_contacts_reported);
	ClassDB::bind_method(ZV_METHOD("body_set_contacts_reported_depth_threshold", "body", "threshold"), &S::body_set_contacts_reported_depth_threshold);
	ClassDB::bind_method(ZV_METHOD("body_set_omit_force_integration", "body", "enable"), &S::body_set_omit_force_integration);
	// Just userdata may be left out. It then arrives as an empty Variant, matching the default in
	// the header.
	ClassDB::bind_method(ZV_METHOD("body_set_force_integration_callback", "body", "receiver", "method", "userdata"), &S::body_set_force_integration_callback, Variant());
	ClassDB::bind_method(ZV_METHOD("body_get_direct_state", "body"), &S::body_get_direct_state);
	// Bound to the wrapper but published without its underscore, so scripts and C++ use the same
	// name. The two defaults fill margin and result: body_test_motion(body, from, motion, true)
	// runs with a margin of 0.08 and an empty result, for which the wrapper passes null. The 0.08
	// repeats the header's default and must follow it.
	ClassDB::bind_method(ZV_METHOD("body_test_motion", "body", "from", "motion", "infinite_inertia", "margin", "result"), &S::_body_test_motion, 0.08, Variant());

	// The default RID() is the invalid RID that stands for the world, so pin_joint_create(anchor,
	// body) ties a single body to a fixed point.
	ClassDB::bind_method(ZV_METHOD("pin_joint_create", "anchor", "body_a", "body_b"), &S::pin_joint_create, RID());
	// No default for body_b, unlike the pin and the spring: the groove moves with body_a and the
	// sliding anchor belongs to body_b, so a script names both ends.
	ClassDB::bind_method(ZV_METHOD("groove_joint_create", "groove1_a", "groove2_a", "anchor_b", "body_a", "body_b"), &S::groove_joint_create);
	ClassDB::bind_method(ZV_METHOD("damped_spring_joint_create", "anchor_a", "anchor_b", "body_a", "body_b"), &S::damped_spring_joint_create, RID());
	ClassDB::bind_method(ZV_METHOD("joint_set_param", "joint", "param", "value"), &S::joint_set_param);
	ClassDB::bind_method(ZV_METHOD("joint_get_param", "joint", "param"), &S::joint_get_param);
	ClassDB::bind_method(ZV_METHOD("pin_joint_set_param", "joint", "param", "value"), &S::pin_joint_set_param);
	ClassDB::bind_method(ZV_METHOD("pin_joint_get_param", "joint", "param"), &S::pin_joint_get_param);
	// The creating method says spring, while this pair and the DAMPED_STRING constants say string.
	// Scripts depend on both spellings, so neither can be changed without breaking them.
	ClassDB::bind_method(ZV_METHOD("damped_string_joint_set_param", "joint", "param", "value"), &S::damped_string_joint_set_param);
	ClassDB::bind_method(ZV_METHOD("damped_string_joint_get_param", "joint", "param"), &S::damped_string_joint_get_param);
	ClassDB::bind_method(ZV_METHOD("joint_get_type", "joint"), &S::joint_get_type);
	ClassDB::bind_method(ZV_METHOD("joint_disable_collisions_between_bodies", "joint", "disable"), &S::joint_disable_collisions_between_bodies);
	ClassDB::bind_method(ZV_METHOD("joint_is_disabled_collisions_between_bodies", "joint"), &S::joint_is_disabled_collisions_between_bodies);

	// Published as free_rid although the C++ method is free. This one call takes any kind of RID,
	// which is why shapes, spaces, areas, bodies and joints have no freeing methods of their own
	// in the interface.
	ClassDB::bind_method(ZV_METHOD("free_rid", "rid"), &S::free);
	ClassDB::bind_method(ZV_METHOD("set_active", "active"), &S::set_active);
	ClassDB::bind_method(ZV_METHOD("get_process_info", "process_info"), &S::get_process_info);

	// ShapeType is nested in this class, while the enums from SpaceParameter on come from the
	// Physics2D namespace through the using directive at the top of the function. Each constant is
	// listed by hand, so a new enumerator stays unknown to scripts until it gets a line here.
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_LINE);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_RAY);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_SEGMENT);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_CIRCLE);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_RECTANGLE);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_CAPSULE);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_CONVEX_POLYGON);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_CONCAVE_POLYGON);
	ZV_BIND_ENUM_CONSTANT(ShapeType, SHAPE_CUSTOM);
	// These select the value for space_set_param() and space_get_param(), which carry a real_t, so
	// a new space parameter has to fit in one number.
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_CONTACT_MAX_SEPARATION);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_BODY_TIME_TO_SLEEP);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
	ZV_BIND_ENUM_CONSTANT(SpaceParameter, SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH);
	// Area parameters travel as a Variant, not a real_t, because the set mixes plain numbers with
	// a vector and a flag, as in AREA_PARAM_GRAVITY_VECTOR and AREA_PARAM_GRAVITY_IS_POINT.
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_GRAVITY);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_GRAVITY_VECTOR);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_GRAVITY_IS_POINT);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_LINEAR_DAMP);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_ANGULAR_DAMP);
	ZV_BIND_ENUM_CONSTANT(AreaParameter, AREA_PARAM_PRIORITY);
	// Passed to area_set_space_override_mode(). The interface has no getter for the mode, so a
	// caller that needs it later must remember what it set.
	ZV_BIND_ENUM_CONSTANT(AreaSpaceOverrideMode, AREA_SPACE_OVERRIDE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(AreaSpaceOverrideMode, AREA_SPACE_OVERRIDE_COMBINE);
	ZV_BIND_ENUM_CONSTANT(AreaSpaceOverrideMode, AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
	ZV_BIND_ENUM_CONSTANT(AreaSpaceOverrideMode, AREA_SPACE_OVERRIDE_REPLACE);
	ZV_BIND_ENUM_CONSTANT(AreaSpaceOverrideMode, AREA_SPACE_OVERRIDE_REPLACE_COMBINE);
	ZV_BIND_ENUM_CONSTANT(BodyMode, BODY_MODE_STATIC);
	ZV_BIND_ENUM_CONSTANT(BodyMode, BODY_MODE_KINEMATIC);
	ZV_BIND_ENUM_CONSTANT(BodyMode, BODY_MODE_RIGID);
	ZV_BIND_ENUM_CONSTANT(BodyMode, BODY_MODE_CHARACTER);
	// Body parameters are single numbers passed as real_t, whereas the BODY_STATE values further
	// down go through body_set_state() as a Variant, since a transform, a velocity and a sleeping
	// flag differ in type.
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_BOUNCE);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_FRICTION);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_MASS);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_INERTIA);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_GRAVITY_SCALE);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_LINEAR_DAMP);
	ZV_BIND_ENUM_CONSTANT(BodyParameter, BODY_PARAM_ANGULAR_DAMP);
	ZV_BIND_ENUM_CONSTANT(BodyState, BODY_STATE_TRANSFORM);
	ZV_BIND_ENUM_CONSTANT(BodyState, BODY_STATE_LINEAR_VELOCITY);
	ZV_BIND_ENUM_CONSTANT(BodyState, BODY_STATE_ANGULAR_VELOCITY);
	ZV_BIND_ENUM_CONSTANT(BodyState, BODY_STATE_SLEEPING);
	ZV_BIND_ENUM_CONSTANT(BodyState, BODY_STATE_CAN_SLEEP);
	ZV_BIND_ENUM_CONSTANT(CCDMode, CCD_MODE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(CCDMode, CCD_MODE_CAST_RAY);
	ZV_BIND_ENUM_CONSTANT(CCDMode, CCD_MODE_CAST_SHAPE);
	ZV_BIND_ENUM_CONSTANT(AreaBodyStatus, AREA_BODY_ADDED);
	ZV_BIND_ENUM_CONSTANT(AreaBodyStatus, AREA_BODY_REMOVED);
	ZV_BIND_ENUM_CONSTANT(JointType, JOINT_PIN);
	ZV_BIND_ENUM_CONSTANT(JointType, JOINT_GROOVE);
	ZV_BIND_ENUM_CONSTANT(JointType, JOINT_DAMPED_SPRING);
	// Joint parameters are split over three enums, each with its own setter and getter: JointParam
	// goes with joint_set_param(), PinJointParam with pin_joint_set_param() and DampedStringParam
	// with damped_string_joint_set_param(). A constant such as PIN_JOINT_SOFTNESS has to go to the
	// setter of its own enum.
	ZV_BIND_ENUM_CONSTANT(JointParam, JOINT_PARAM_BIAS);
	ZV_BIND_ENUM_CONSTANT(JointParam, JOINT_PARAM_MAX_BIAS);
	ZV_BIND_ENUM_CONSTANT(JointParam, JOINT_PARAM_MAX_FORCE);
	ZV_BIND_ENUM_CONSTANT(PinJointParam, PIN_JOINT_SOFTNESS);
	ZV_BIND_ENUM_CONSTANT(DampedStringParam, DAMPED_STRING_REST_LENGTH);
	ZV_BIND_ENUM_CONSTANT(DampedStringParam, DAMPED_STRING_STIFFNESS);
	ZV_BIND_ENUM_CONSTANT(DampedStringParam, DAMPED_STRING_DAMPING);
	ZV_BIND_ENUM_CONSTANT(ProcessInfo, INFO_ACTIVE_OBJECTS);
	ZV_BIND_ENUM_CONSTANT(ProcessInfo, INFO_COLLISION_PAIRS);
	ZV_BIND_ENUM_CONSTANT(ProcessInfo, INFO_ISLAND_COUNT);
}
