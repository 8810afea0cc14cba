// Physics2DServer: the process-wide 2D physics service. Nodes hold RIDs of
// spaces, bodies, areas, joints and shapes and drive them through this interface;
// the frame loop steps it at the physics rate (sync, flush_queries,
// end_sync, then step). Handles a server does not own are reported and give
// default results, never a crash.
#pragma once

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/variant/rid.h"
#include "servers/physics_2d/physics_2d_types.h"

class Physics2DDirectBodyState;
class Physics2DDirectSpaceState;
class Physics2DTestMotionResult;

class Physics2DServer : public Object {
	ZVCLASS(Physics2DServer, Object);

	static Physics2DServer *singleton;

protected:
	static void _bind_methods();
	bool _body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin,
			const Ref<Physics2DTestMotionResult> &p_result);

public:
	static Physics2DServer *get_singleton() { return singleton; }

	enum ShapeType {
		SHAPE_LINE,
		SHAPE_RAY,
		SHAPE_SEGMENT,
		SHAPE_CIRCLE,
		SHAPE_RECTANGLE,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_CUSTOM,
	};

	virtual RID line_shape_create() = 0;
	virtual RID ray_shape_create() = 0;
	virtual RID segment_shape_create() = 0;
	virtual RID circle_shape_create() = 0;
	virtual RID rectangle_shape_create() = 0;
	virtual RID capsule_shape_create() = 0;
	virtual RID convex_polygon_shape_create() = 0;
	virtual RID concave_polygon_shape_create() = 0;
	virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
	virtual void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) = 0;
	virtual ShapeType shape_get_type(RID p_shape) const = 0;
	virtual Variant shape_get_data(RID p_shape) const = 0;

	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;
	virtual void space_set_param(RID p_space, Physics2D::SpaceParameter p_param, real_t p_value) = 0;
	virtual real_t space_get_param(RID p_space, Physics2D::SpaceParameter p_param) const = 0;
	// The space's queries; null while it steps (or, threaded, outside the
	// sync window).
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) = 0;

	// Area calls given a space's RID act on that space's default area.
	virtual RID area_create() = 0;
	virtual void area_set_space(RID p_area, RID p_space) = 0;
	virtual RID area_get_space(RID p_area) const = 0;
	virtual void area_set_space_override_mode(RID p_area, Physics2D::AreaSpaceOverrideMode p_mode) = 0;
	virtual void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) = 0;
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) = 0;
	virtual void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) = 0;
	virtual int area_get_shape_count(RID p_area) const = 0;
	virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
	virtual void area_clear_shapes(RID p_area) = 0;
	virtual void area_attach_object_instance_id(RID p_area, ObjectID p_id) = 0;
	virtual void area_set_param(RID p_area, Physics2D::AreaParameter p_param, const Variant &p_value) = 0;
	virtual Variant area_get_param(RID p_area, Physics2D::AreaParameter p_param) const = 0;
	virtual void area_set_transform(RID p_area, const Transform2D &p_transform) = 0;
	virtual Transform2D area_get_transform(RID p_area) const = 0;
	virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
	virtual void area_set_collision_layer(RID p_area, uint32_t p_layer) = 0;
	virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) = 0;
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;

	virtual RID body_create() = 0;
	virtual void body_set_space(RID p_body, RID p_space) = 0;
	virtual RID body_get_space(RID p_body) const = 0;
	virtual void body_set_mode(RID p_body, Physics2D::BodyMode p_mode) = 0;
	virtual Physics2D::BodyMode body_get_mode(RID p_body) const = 0;
	virtual void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) = 0;
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) = 0;
	virtual int body_get_shape_count(RID p_body) const = 0;
	virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
	virtual void body_clear_shapes(RID p_body) = 0;
	virtual void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) = 0;
	virtual void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, real_t p_margin) = 0;
	virtual void body_attach_object_instance_id(RID p_body, ObjectID p_id) = 0;
	virtual void body_set_continuous_collision_detection_mode(RID p_body, Physics2D::CCDMode p_mode) = 0;
	virtual void body_set_collision_layer(RID p_body, uint32_t p_layer) = 0;
	virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
	virtual void body_set_param(RID p_body, Physics2D::BodyParameter p_param, real_t p_value) = 0;
	virtual real_t body_get_param(RID p_body, Physics2D::BodyParameter p_param) const = 0;
	virtual void body_set_state(RID p_body, Physics2D::BodyState p_state, const Variant &p_value) = 0;
	virtual Variant body_get_state(RID p_body, Physics2D::BodyState p_state) const = 0;
	virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) = 0;
	virtual void body_set_applied_torque(RID p_body, real_t p_torque) = 0;
	virtual Vector2 body_get_applied_force(RID p_body) const = 0;
	virtual real_t body_get_applied_torque(RID p_body) const = 0;
	virtual void body_add_central_force(RID p_body, const Vector2 &p_force) = 0;
	virtual void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) = 0;
	virtual void body_add_torque(RID p_body, real_t p_torque) = 0;
	virtual void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) = 0;
	virtual void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) = 0;
	virtual void body_apply_torque_impulse(RID p_body, real_t p_torque) = 0;
	virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
	virtual void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) = 0;
	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) = 0;
	// The body's state; null for a body in no space or while its space steps.
	virtual Physics2DDirectBodyState *body_get_direct_state(RID p_body) = 0;
	// Sweeps the body from p_from by p_motion against its space; true when it
	// would hit something, with the details in r_result.
	virtual bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin = 0.08f,
			Physics2DMotionResult *r_result = nullptr) = 0;

	// Joints bind two bodies, or a body and the world (an invalid RID for that
	// end). Anchors are world points, fixed in each body's frame by the
	// bodies' transforms when the joint is made. A new joint turns off
	// collisions between its two bodies; freeing a body leaves its joints
	// valid but binding nothing.
	virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) = 0;
	// B's anchor slides along the groove from groove 1 to groove 2, which moves with A.
	virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) = 0;
	// The rest length starts as the anchors' distance.
	virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) = 0;
	virtual void joint_set_param(RID p_joint, Physics2D::JointParam p_param, real_t p_value) = 0;
	virtual real_t joint_get_param(RID p_joint, Physics2D::JointParam p_param) const = 0;
	virtual void pin_joint_set_param(RID p_joint, Physics2D::PinJointParam p_param, real_t p_value) = 0;
	virtual real_t pin_joint_get_param(RID p_joint, Physics2D::PinJointParam p_param) const = 0;
	virtual void damped_string_joint_set_param(RID p_joint, Physics2D::DampedStringParam p_param, real_t p_value) = 0;
	virtual real_t damped_string_joint_get_param(RID p_joint, Physics2D::DampedStringParam p_param) const = 0;
	virtual Physics2D::JointType joint_get_type(RID p_joint) const = 0;
	virtual void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) = 0;
	virtual bool joint_is_disabled_collisions_between_bodies(RID p_joint) const = 0;

	virtual void free(RID p_rid) = 0;

	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(real_t p_step) = 0;
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	virtual void end_sync() = 0;
	virtual void finish() = 0;
	virtual bool is_flushing_queries() const = 0;
	virtual int get_process_info(Physics2D::ProcessInfo p_info) = 0;

	Physics2DServer();
	~Physics2DServer() override;
};
