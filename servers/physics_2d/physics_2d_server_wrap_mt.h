// Physics2DServerWrapMT: the built-in server made safe to call from any
// thread, optionally running on a thread of its own.
//
// One thread at a time may call the server straight through (the "direct"
// thread); every other thread's calls become commands in a queue that the
// server's thread runs in order. Setters are queued and return at once;
// getters wait for their command to run. Handles made for other threads
// come from per-kind pools of objects created ahead at init() and refilled
// in one round trip when one runs dry.
//
// Without a thread of its own the direct thread is the one that made the
// wrapper: it runs the queue at each step. With a thread, that thread owns
// the server; the thread that calls sync() parks it until end_sync() and is
// the direct thread meanwhile (the sync window), so the frame's callbacks
// and scripts touch the server while nothing else does.
#pragma once

#include "core/os/command_queue_mt.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <atomic>
#include <deque>

// Every override funnels into one of three paths chosen by _direct(): _call for void methods, _ask
// for methods that return something, and _create for the pooled object kinds. The direct thread
// skips the queue and calls the wrapped server at once, while other threads package the same
// member pointer and arguments as a command. init() must come first, since it starts the thread
// and fills the pools, and finish() last, since it empties them and joins the thread. In between,
// direct_thread decides who may touch the server, and the two semaphores hand it over and back.
class Physics2DServerWrapMT : public Physics2DServer {
	ZVCLASS(Physics2DServerWrapMT, Physics2DServer);

	typedef Physics2DServerSW SW;

	// The values index pools[] and follow the order of the creates[] table in the constructor, so
	// a new kind goes into both at the same position. POOL_CIRCLE is 3, for example, and takes
	// creates[3], circle_shape_create.
	enum PoolKind {
		POOL_LINE,
		POOL_RAY,
		POOL_SEGMENT,
		POOL_CIRCLE,
		POOL_RECTANGLE,
		POOL_CAPSULE,
		POOL_CONVEX_POLYGON,
		POOL_CONCAVE_POLYGON,
		POOL_SPACE,
		POOL_AREA,
		POOL_BODY,
		POOL_MAX,
	};
	struct Pool {
		// Set once in the constructor and called as (server->*create)(), either on the thread that
		// owns the server or by the direct thread.
		RID (SW::*create)() = nullptr;
		// Handles of objects that exist on the server but belong to no caller yet. They are taken
		// from the front and added at the back, so the oldest goes out first.
		std::deque<RID> ids;
		// Held by _create for the whole refill round trip. The refill command therefore fills ids
		// without locking it; taking it there would leave both threads waiting for each other.
		BinaryMutex mutex;
	};

	static const uint32_t QUEUE_BYTES = 256 * 1024;

	// Owned: made in the constructor and deleted in the destructor after finish(). Queued commands
	// carry this raw pointer, which is why finish() runs what is left in the queue before the
	// server goes away.
	SW *server = nullptr;
	// Order holds only among queued commands. A call by the direct thread skips the queue, so
	// without a server thread it can take effect before calls that other threads queued earlier.
	CommandQueueMT queue{ QUEUE_BYTES };
	Pool pools[POOL_MAX];
	// The constructor replaces this and turns negative values into 0. With 60, a pool serves 60
	// creations after init() and the 61st makes the round trip for 60 more; with 0 each pooled
	// creation makes its own round trip, as _create refills by at least one.
	int pool_prealloc = 60;

	// What was asked for, as opposed to thread_running, which tells whether the thread was really
	// started.
	bool create_thread = false;
	// Fixed at construction. This thread is the direct one before the server thread starts and
	// after it ends, and finish() refuses to run on another.
	Thread::ID creator = 0;
	// 0 means that nobody is direct, which is the state while the server thread owns the server.
	// That thread's own id is not stored here; its commands use the server pointer and not the
	// wrapper.
	std::atomic<Thread::ID> direct_thread{ 0 };

	// The server's own thread (when create_thread): its state below is
	// touched by that thread only, except as noted.
	Thread thread;
	// Set by init() once the thread has started and cleared by finish() after the join. While it
	// is false, nothing drains the queue except step() and finish() on the direct thread.
	bool thread_running = false; // Creator's view.
	// Stored with release after the server's init and the pool fill, and polled with acquire by
	// init(), so the starting thread sees both as complete when it moves on.
	std::atomic<bool> thread_ready{ false };
	// A plain bool is enough: init() clears it before the thread starts, and afterwards the
	// finish() command sets it on the same thread whose loop reads it.
	bool exit_requested = false;
	// Posted by the server thread when it reaches the park command, which proves that everything
	// queued before it has run.
	Semaphore parked;
	// Posted by _unpark() to let the park command return. Posts are counted, so each must match
	// one _park(); a spare one would let the next park command run straight through.
	Semaphore resume;

	// Initialises the server, fills the pools, reports ready, then runs one command at a time. The
	// exit flag is looked at between commands, so those behind the finish command stay queued for
	// finish() to run after the join.
	static void _thread_loop(void *p_self);

	// Receivers travel as ids, so one freed before its call runs is never touched.
	static ObjectID _id_of(Object *p_object) { return p_object ? p_object->get_instance_id() : 0; }

	// Relaxed order suffices because a thread's id is only ever stored by that thread itself, so
	// it can match only through its own last store. The ordering of the server's data comes from
	// the semaphores and the queue.
	_FORCE_INLINE_ bool _direct() const { return direct_thread.load(std::memory_order_relaxed) == Thread::get_caller_id(); }

	// The sync window: the server thread waits inside a command until the
	// caller lets it go; the caller is the direct thread meanwhile.
	void _park();
	// Clears direct_thread before posting resume, so the server thread does not start again while
	// the caller still counts as direct.
	void _unpark();
	// On the server's thread: each pool filled to pool_prealloc handles.
	void _fill_pools();
	// Frees only handles that were never given out. It has to run before server->finish(), on the
	// thread that owns the server at that moment.
	void _free_pools();
	// The direct thread gets a new object straight from the server and leaves the pools alone.
	// Other threads draw from the pool; without a server thread, a caller that finds it empty
	// waits until the direct thread next runs the queue in step() or finish().
	RID _create(PoolKind p_kind);

	// A and P are deduced separately, so the arguments need only convert to the method's parameter
	// types, not match them exactly.
	template <class... A, class... P>
	void _call(void (SW::*p_method)(A...), const P &...p_args) {
		if (_direct()) {
			(server->*p_method)(p_args...);
			return;
		}
		// The arguments are copied into the command, since the caller's references may be gone
		// when it runs. Nothing comes back, so the caller can't learn here whether the server
		// accepted the call.
		queue.push([s = server, p_method, ... args = p_args]() { (s->*p_method)(args...); });
	}

	// M stands for const and non-const member pointers alike, which lets both _ask overloads share
	// this body.
	template <class R, class M, class... P>
	R _call_and_wait(M p_method, const P &...p_args) {
		if (_direct()) {
			return (server->*p_method)(p_args...);
		}
		// The result type must be default constructible, because the value is assigned later from
		// inside the command.
		R ret{};
		// Capturing by reference works only because push_and_sync returns after the command has
		// run, so ret and the arguments are still alive. With plain push they would dangle.
		queue.push_and_sync([&]() { ret = (server->*p_method)(p_args...); });
		return ret;
	}
	// Picked for the server's const getters. Queuing changes the queue, so the wrapper's constness
	// is cast away here and the overrides can stay const.
	template <class R, class... A, class... P>
	R _ask(R (SW::*p_method)(A...) const, const P &...p_args) const {
		return const_cast<Physics2DServerWrapMT *>(this)->_call_and_wait<R>(p_method, p_args...);
	}
	// Picked for non-const server methods that return a value, such as the joint creators and
	// body_test_motion.
	template <class R, class... A, class... P>
	R _ask(R (SW::*p_method)(A...), const P &...p_args) {
		return _call_and_wait<R>(p_method, p_args...);
	}

public:
	// A pooled handle's object already exists when it is handed out, so setters queued right after
	// this call find it on the server.
	RID line_shape_create() override { return _create(POOL_LINE); }
	RID ray_shape_create() override { return _create(POOL_RAY); }
	RID segment_shape_create() override { return _create(POOL_SEGMENT); }
	RID circle_shape_create() override { return _create(POOL_CIRCLE); }
	RID rectangle_shape_create() override { return _create(POOL_RECTANGLE); }
	RID capsule_shape_create() override { return _create(POOL_CAPSULE); }
	RID convex_polygon_shape_create() override { return _create(POOL_CONVEX_POLYGON); }
	RID concave_polygon_shape_create() override { return _create(POOL_CONCAVE_POLYGON); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { _call(&SW::shape_set_data, p_shape, p_data); }
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override { _call(&SW::shape_set_custom_solver_bias, p_shape, p_bias); }
	ShapeType shape_get_type(RID p_shape) const override { return _ask(&SW::shape_get_type, p_shape); }
	// Queued behind the caller's own setters, so a shape_set_data just before it on the same
	// thread has run by the time this answers.
	Variant shape_get_data(RID p_shape) const override { return _ask(&SW::shape_get_data, p_shape); }

	RID space_create() override { return _create(POOL_SPACE); }
	void space_set_active(RID p_space, bool p_active) override { _call(&SW::space_set_active, p_space, p_active); }
	bool space_is_active(RID p_space) const override { return _ask(&SW::space_is_active, p_space); }
	void space_set_param(RID p_space, Physics2D::SpaceParameter p_param, real_t p_value) override { _call(&SW::space_set_param, p_space, p_param, p_value); }
	real_t space_get_param(RID p_space, Physics2D::SpaceParameter p_param) const override { return _ask(&SW::space_get_param, p_space, p_param); }
	// Any thread but the direct one asks through the queue; with a server
	// thread that is outside the sync window, so the server refuses (null).
	Physics2DDirectSpaceStateSW *space_get_direct_state(RID p_space) override { return _ask(&SW::space_get_direct_state, p_space); }

	RID area_create() override { return _create(POOL_AREA); }
	void area_set_space(RID p_area, RID p_space) override { _call(&SW::area_set_space, p_area, p_space); }
	RID area_get_space(RID p_area) const override { return _ask(&SW::area_get_space, p_area); }
	void area_set_space_override_mode(RID p_area, Physics2D::AreaSpaceOverrideMode p_mode) override { _call(&SW::area_set_space_override_mode, p_area, p_mode); }
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override {
		_call(&SW::area_add_shape, p_area, p_shape, p_transform, p_disabled);
	}
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { _call(&SW::area_set_shape, p_area, p_shape_idx, p_shape); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override {
		_call(&SW::area_set_shape_transform, p_area, p_shape_idx, p_transform);
	}
	void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override { _call(&SW::area_set_shape_disabled, p_area, p_shape_idx, p_disabled); }
	int area_get_shape_count(RID p_area) const override { return _ask(&SW::area_get_shape_count, p_area); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { _call(&SW::area_remove_shape, p_area, p_shape_idx); }
	void area_clear_shapes(RID p_area) override { _call(&SW::area_clear_shapes, p_area); }
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override { _call(&SW::area_attach_object_instance_id, p_area, p_id); }
	void area_set_param(RID p_area, Physics2D::AreaParameter p_param, const Variant &p_value) override { _call(&SW::area_set_param, p_area, p_param, p_value); }
	Variant area_get_param(RID p_area, Physics2D::AreaParameter p_param) const override { return _ask(&SW::area_get_param, p_area, p_param); }
	void area_set_transform(RID p_area, const Transform2D &p_transform) override { _call(&SW::area_set_transform, p_area, p_transform); }
	Transform2D area_get_transform(RID p_area) const override { return _ask(&SW::area_get_transform, p_area); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { _call(&SW::area_set_monitorable, p_area, p_monitorable); }
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override { _call(&SW::area_set_collision_layer, p_area, p_layer); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { _call(&SW::area_set_collision_mask, p_area, p_mask); }
	// The id is read on the calling thread at the time of the call, and a null receiver becomes id
	// 0. The direct path uses the same id-based method, so both paths behave alike.
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		_call(&SW::area_set_monitor_callback_id, p_area, _id_of(p_receiver), p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		_call(&SW::area_set_area_monitor_callback_id, p_area, _id_of(p_receiver), p_method);
	}

	RID body_create() override { return _create(POOL_BODY); }
	void body_set_space(RID p_body, RID p_space) override { _call(&SW::body_set_space, p_body, p_space); }
	RID body_get_space(RID p_body) const override { return _ask(&SW::body_get_space, p_body); }
	void body_set_mode(RID p_body, Physics2D::BodyMode p_mode) override { _call(&SW::body_set_mode, p_body, p_mode); }
	Physics2D::BodyMode body_get_mode(RID p_body) const override { return _ask(&SW::body_get_mode, p_body); }
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override {
		_call(&SW::body_add_shape, p_body, p_shape, p_transform, p_disabled);
	}
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { _call(&SW::body_set_shape, p_body, p_shape_idx, p_shape); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override {
		_call(&SW::body_set_shape_transform, p_body, p_shape_idx, p_transform);
	}
	int body_get_shape_count(RID p_body) const override { return _ask(&SW::body_get_shape_count, p_body); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { _call(&SW::body_remove_shape, p_body, p_shape_idx); }
	void body_clear_shapes(RID p_body) override { _call(&SW::body_clear_shapes, p_body); }
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override { _call(&SW::body_set_shape_disabled, p_body, p_shape_idx, p_disabled); }
	void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, real_t p_margin) override {
		_call(&SW::body_set_shape_as_one_way_collision, p_body, p_shape_idx, p_enable, p_margin);
	}
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override { _call(&SW::body_attach_object_instance_id, p_body, p_id); }
	void body_set_continuous_collision_detection_mode(RID p_body, Physics2D::CCDMode p_mode) override {
		_call(&SW::body_set_continuous_collision_detection_mode, p_body, p_mode);
	}
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override { _call(&SW::body_set_collision_layer, p_body, p_layer); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { _call(&SW::body_set_collision_mask, p_body, p_mask); }
	void body_set_param(RID p_body, Physics2D::BodyParameter p_param, real_t p_value) override { _call(&SW::body_set_param, p_body, p_param, p_value); }
	real_t body_get_param(RID p_body, Physics2D::BodyParameter p_param) const override { return _ask(&SW::body_get_param, p_body, p_param); }
	void body_set_state(RID p_body, Physics2D::BodyState p_state, const Variant &p_value) override { _call(&SW::body_set_state, p_body, p_state, p_value); }
	Variant body_get_state(RID p_body, Physics2D::BodyState p_state) const override { return _ask(&SW::body_get_state, p_body, p_state); }
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override { _call(&SW::body_set_applied_force, p_body, p_force); }
	void body_set_applied_torque(RID p_body, real_t p_torque) override { _call(&SW::body_set_applied_torque, p_body, p_torque); }
	Vector2 body_get_applied_force(RID p_body) const override { return _ask(&SW::body_get_applied_force, p_body); }
	real_t body_get_applied_torque(RID p_body) const override { return _ask(&SW::body_get_applied_torque, p_body); }
	void body_add_central_force(RID p_body, const Vector2 &p_force) override { _call(&SW::body_add_central_force, p_body, p_force); }
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override { _call(&SW::body_add_force, p_body, p_offset, p_force); }
	void body_add_torque(RID p_body, real_t p_torque) override { _call(&SW::body_add_torque, p_body, p_torque); }
	void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override { _call(&SW::body_apply_central_impulse, p_body, p_impulse); }
	void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override { _call(&SW::body_apply_impulse, p_body, p_offset, p_impulse); }
	void body_apply_torque_impulse(RID p_body, real_t p_torque) override { _call(&SW::body_apply_torque_impulse, p_body, p_torque); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { _call(&SW::body_add_collision_exception, p_body, p_body_b); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { _call(&SW::body_remove_collision_exception, p_body, p_body_b); }
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { _call(&SW::body_set_max_contacts_reported, p_body, p_contacts); }
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override {
		_call(&SW::body_set_contacts_reported_depth_threshold, p_body, p_threshold);
	}
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { _call(&SW::body_set_omit_force_integration, p_body, p_omit); }
	// p_udata is copied into the command together with the receiver's id, so the caller's Variant
	// need not outlive the call.
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override {
		_call(&SW::body_set_force_integration_callback_id, p_body, _id_of(p_receiver), p_method, p_udata);
	}
	// The same rules as space_get_direct_state.
	Physics2DDirectBodyStateSW *body_get_direct_state(RID p_body) override { return _ask(&SW::body_get_direct_state, p_body); }
	// r_result is a plain pointer to the caller's memory. It can cross threads because the caller
	// waits, so it is filled before this returns; null is passed on as it is.
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin = 0.08f,
			Physics2DMotionResult *r_result = nullptr) override {
		return _ask(&SW::body_test_motion, p_body, p_from, p_motion, p_infinite_inertia, p_margin, r_result);
	}

	// Joints are made with their ends and anchors, so other threads wait for
	// them instead of drawing from a pool.
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override {
		return _ask(&SW::pin_joint_create, p_anchor, p_body_a, p_body_b);
	}
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override {
		return _ask(&SW::groove_joint_create, p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b);
	}
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override {
		return _ask(&SW::damped_spring_joint_create, p_anchor_a, p_anchor_b, p_body_a, p_body_b);
	}
	void joint_set_param(RID p_joint, Physics2D::JointParam p_param, real_t p_value) override { _call(&SW::joint_set_param, p_joint, p_param, p_value); }
	real_t joint_get_param(RID p_joint, Physics2D::JointParam p_param) const override { return _ask(&SW::joint_get_param, p_joint, p_param); }
	void pin_joint_set_param(RID p_joint, Physics2D::PinJointParam p_param, real_t p_value) override { _call(&SW::pin_joint_set_param, p_joint, p_param, p_value); }
	real_t pin_joint_get_param(RID p_joint, Physics2D::PinJointParam p_param) const override { return _ask(&SW::pin_joint_get_param, p_joint, p_param); }
	void damped_string_joint_set_param(RID p_joint, Physics2D::DampedStringParam p_param, real_t p_value) override {
		_call(&SW::damped_string_joint_set_param, p_joint, p_param, p_value);
	}
	real_t damped_string_joint_get_param(RID p_joint, Physics2D::DampedStringParam p_param) const override {
		return _ask(&SW::damped_string_joint_get_param, p_joint, p_param);
	}
	Physics2D::JointType joint_get_type(RID p_joint) const override { return _ask(&SW::joint_get_type, p_joint); }
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override { _call(&SW::joint_disable_collisions_between_bodies, p_joint, p_disable); }
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override { return _ask(&SW::joint_is_disabled_collisions_between_bodies, p_joint); }

	// Runs in queue order, after commands the same thread queued for this handle. The handle does
	// not go back to a pool, since pools take in only newly created objects.
	void free(RID p_rid) override { _call(&SW::free, p_rid); }

	void set_active(bool p_active) override { _call(&SW::set_active, p_active); }
	// With a thread wanted and not yet running, this starts it and blocks until the server and
	// pools are ready. Otherwise it forwards the call, and the direct thread fills the pools
	// itself.
	void init() override;
	// With a server thread the step is only queued and the caller goes on. Without one, the direct
	// thread first runs other threads' queued calls so that they count in this step.
	void step(real_t p_step) override;
	// Parks the server thread unless the caller already holds the window, so a second sync()
	// inside a window does not park twice.
	void sync() override;
	void flush_queries() override;
	// The server's own end_sync runs before the thread is released, while the caller still has the
	// server to itself.
	void end_sync() override;
	// The cleanup is queued behind pending commands, then the thread is joined and the creator
	// becomes direct again. The last flush also releases threads still waiting on a late command.
	void finish() override;
	bool is_flushing_queries() const override { return _ask(&SW::is_flushing_queries); }
	int get_process_info(Physics2D::ProcessInfo p_info) override { return _ask(&SW::get_process_info, p_info); }

	// Reports the request made at construction, so it is true even before init() has started the
	// thread.
	bool has_own_thread() const { return create_thread; }

	// p_create_thread: run the server on a thread of its own (started by
	// init()). p_pool_prealloc: handles each pool holds when (re)filled.
	Physics2DServerWrapMT(bool p_create_thread, int p_pool_prealloc);
	// Calls finish(), so it belongs on the creator's thread. After an explicit finish() the
	// threadless path runs, with the pools already empty.
	~Physics2DServerWrapMT() override;
};
