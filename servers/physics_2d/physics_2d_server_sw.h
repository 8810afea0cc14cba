// Physics2DServerSW: the built-in 2D physics server. It owns every space,
// body, area, joint and shape through per-kind RID tables, steps the active spaces
// and delivers their callbacks. Freeing objects from inside a callback is
// deferred until the flush that called it is over.
#pragma once

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/physics_2d_direct_body_state_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/physics_2d_server.h"

#include <vector>

// Callers hold RIDs, and a call resolves its RID to a pointer through one of the five owner tables
// before working on the object behind it. Shapes are made on their own and then attached to areas
// and bodies, which are placed in spaces; joints tie bodies to one another or to the world.
// Stepping, syncing and flushing share a few flags and lists kept here, so what a call may do
// depends on the phase the server is in. Direct space access is tied to the sync window, and
// freeing depends on whether callbacks are being delivered.
class Physics2DServerSW : public Physics2DServer {
	ZVCLASS(Physics2DServerSW, Physics2DServer);

	bool active = true;
	int iterations = 8;
	bool doing_sync = false;
	real_t last_step = 0.001f;
	// A plain bool with no lock, so set it through set_using_threads() before other threads start
	// to use the server.
	bool using_threads = false;
	// True while callbacks are being delivered. This is the state in which free() has to queue a
	// RID rather than destroy an object that the flush may still be using.
	bool flushing_queries = false;

	Step2DSW *stepper = nullptr;
	// Borrowed pointers; the spaces belong to space_owner. A space must leave this list before it
	// is destroyed, or the next step would follow a dangling pointer. Adding or removing entries
	// can invalidate iterators of a loop running over the list.
	std::vector<Space2DSW *> active_spaces;
	Physics2DDirectBodyStateSW *direct_state = nullptr;

	// These three counters start at zero, so they read as zero until a step has filled them in.
	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	// Holds handles rather than pointers, so an entry can be looked up again when the list is
	// worked off, and one that is already gone can be recognised.
	std::vector<RID> pending_free;

	// The tables are mutable so that const methods such as get_shape() can do lookups in them.
	mutable RID_Owner<Shape2DSW> shape_owner;
	mutable RID_Owner<Space2DSW> space_owner;
	mutable RID_Owner<Area2DSW> area_owner;
	mutable RID_Owner<Body2DSW> body_owner;
	mutable RID_Owner<Joint2DSW> joint_owner;

	// Takes the base type, so shapes of different kinds end up in the one shape_owner table and
	// can be used through the same calls.
	RID _shape_create(Shape2DSW *p_shape);
	Area2DSW *_get_area(RID p_area) const;
	// The removal itself, kept apart from free() so that it can serve both an immediate call and
	// the RIDs waiting in pending_free.
	void _free_now(RID p_rid);
	// The two ends of a new joint: bodies or the world (invalid RIDs).
	bool _joint_bodies(RID p_body_a, RID p_body_b, Body2DSW *&r_A, Body2DSW *&r_B) const;

public:
	// The shape creators take no geometry; it is supplied afterwards through shape_set_data().
	RID line_shape_create() override;
	RID ray_shape_create() override;
	RID segment_shape_create() override;
	RID circle_shape_create() override;
	RID rectangle_shape_create() override;
	RID capsule_shape_create() override;
	RID convex_polygon_shape_create() override;
	RID concave_polygon_shape_create() override;
	// What p_data has to contain depends on the kind of shape the RID was created as.
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;

	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, Physics2D::SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, Physics2D::SpaceParameter p_param) const override;
	// Null outside the sync window of a threaded server and while stepping.
	Physics2DDirectSpaceStateSW *space_get_direct_state(RID p_space) override;

	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, Physics2D::AreaSpaceOverrideMode p_mode) override;
	// The transform and disabled flag belong to this attachment, not to the shape, so one shape
	// can serve several owners in different places. Later calls address the attachment by index,
	// not by the shape's RID.
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override;
	void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override;
	int area_get_shape_count(RID p_area) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override;
	void area_set_param(RID p_area, Physics2D::AreaParameter p_param, const Variant &p_value) override;
	Variant area_get_param(RID p_area, Physics2D::AreaParameter p_param) const override;
	void area_set_transform(RID p_area, const Transform2D &p_transform) override;
	Transform2D area_get_transform(RID p_area) const override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	// Layers and masks are bit sets, one bit per layer: bits 0 and 2 together give 1 + 4 = 5.
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	// The same by the receiver's id, for calls queued on one thread and run
	// on another, where the receiver may be gone by then.
	void area_set_monitor_callback_id(RID p_area, ObjectID p_receiver, const StringName &p_method);
	void area_set_area_monitor_callback_id(RID p_area, ObjectID p_receiver, const StringName &p_method);

	RID body_create() override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, Physics2D::BodyMode p_mode) override;
	Physics2D::BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override;
	int body_get_shape_count(RID p_body) const override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override;
	void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, real_t p_margin) override;
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override;
	void body_set_continuous_collision_detection_mode(RID p_body, Physics2D::CCDMode p_mode) override;
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	void body_set_param(RID p_body, Physics2D::BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, Physics2D::BodyParameter p_param) const override;
	void body_set_state(RID p_body, Physics2D::BodyState p_state, const Variant &p_value) override;
	Variant body_get_state(RID p_body, Physics2D::BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
	void body_set_applied_torque(RID p_body, real_t p_torque) override;
	Vector2 body_get_applied_force(RID p_body) const override;
	real_t body_get_applied_torque(RID p_body) const override;
	void body_add_central_force(RID p_body, const Vector2 &p_force) override;
	// The offset comes before the force. Both are Vector2, so swapping them still compiles but
	// flips the torque: offset (2, 0) with force (0, 3) gives 2 * 3 = 6, swapped it gives -6.
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;
	void body_add_torque(RID p_body, real_t p_torque) override;
	// An impulse changes velocity at once, while a force acts over the step. With mass 2, an
	// impulse of 10 adds 5 to the speed; a force of 10 over a step of 0.1 adds 0.5.
	void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override;
	void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override;
	void body_apply_torque_impulse(RID p_body, real_t p_torque) override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override;
	// Unlike the Object pointer form, this has no default for p_udata, so pass an empty Variant
	// when there is no user data.
	void body_set_force_integration_callback_id(RID p_body, ObjectID p_receiver, const StringName &p_method, const Variant &p_udata);
	// The server keeps a single direct_state pointer, so treat the result as short-lived and do
	// not hold it while asking for another body's state.
	Physics2DDirectBodyStateSW *body_get_direct_state(RID p_body) override;
	// The motion starts at p_from, which need not be the body's current transform. Leave r_result
	// null when the yes or no answer is enough.
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin = 0.08f,
			Physics2DMotionResult *r_result = nullptr) override;

	// Leaving out p_body_b passes an invalid RID, which stands for the world. The groove joint has
	// no such default, so its caller must name both ends.
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override;
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override;
	void joint_set_param(RID p_joint, Physics2D::JointParam p_param, real_t p_value) override;
	real_t joint_get_param(RID p_joint, Physics2D::JointParam p_param) const override;
	// joint_owner holds joints of all kinds, so a RID alone does not show that it is a pin joint;
	// joint_get_type() tells them apart.
	void pin_joint_set_param(RID p_joint, Physics2D::PinJointParam p_param, real_t p_value) override;
	real_t pin_joint_get_param(RID p_joint, Physics2D::PinJointParam p_param) const override;
	void damped_string_joint_set_param(RID p_joint, Physics2D::DampedStringParam p_param, real_t p_value) override;
	real_t damped_string_joint_get_param(RID p_joint, Physics2D::DampedStringParam p_param) const override;
	Physics2D::JointType joint_get_type(RID p_joint) const override;
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override;
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;

	// One entry point for all five kinds of object. The caller does not say which kind it is, so
	// the owner tables have to settle it.
	void free(RID p_rid) override;

	void set_active(bool p_active) override;
	void init() override;
	void step(real_t p_step) override;
	// Together with end_sync() this brackets the window in which a threaded server gives out
	// direct space states, so the two calls must be paired and such queries belong between them.
	void sync() override;
	void flush_queries() override;
	void end_sync() override;
	void finish() override;
	bool is_flushing_queries() const override { return flushing_queries; }
	int get_process_info(Physics2D::ProcessInfo p_info) override;

	// The server's own objects, for tests and benchmarks in C++.
	Body2DSW *get_body(RID p_body) const { return body_owner.getornull(p_body); }
	// These getters lend a pointer that the server still owns. It is null when the RID is not in
	// that table, and must not be used after the object is freed.
	Space2DSW *get_space(RID p_space) const { return space_owner.getornull(p_space); }
	Shape2DSW *get_shape(RID p_shape) const { return shape_owner.getornull(p_shape); }
	Joint2DSW *get_joint(RID p_joint) const { return joint_owner.getornull(p_joint); }
	void set_using_threads(bool p_threads) { using_threads = p_threads; }
	int get_iterations() const { return iterations; }

	Physics2DServerSW();
	~Physics2DServerSW() override;
};
