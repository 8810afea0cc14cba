// The thread models: the bare server, the wrapper that queues other threads'
// calls for the main thread, and the wrapper running the server on its own
// thread. The same scene gives the same bits under each; other threads'
// setters, getters and new handles work; direct state is handed out only in
// the sync window; callbacks run on the flushing thread.
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include "bench/physics_2d_scenes.h"
#include "tests/core/text_capture.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace Physics2D;

namespace {

// Sets up the server under three thread models behind one Physics2DServer pointer and drives it
// with the same calls, so that a test body can loop over the models. make_server and destroy
// bracket a server's life, and frame is the tick between them. World holds the space, shape and
// body the threading tests act on, and it sits in an inner block because its destructor still
// needs the server. on_worker keeps ticking while a second thread makes calls, and Listener counts
// callbacks and checks which thread they arrive on.
enum Model {
	SINGLE_UNSAFE,
	SINGLE_SAFE,
	MULTI_THREADED,
};

// p_pool reaches only the wrapper; the bare server has no use for it. The server comes back
// already initialised and must end in destroy, which calls finish before deleting.
Physics2DServer *make_server(Model p_model, int p_pool = 60) {
	Physics2DServer *s = nullptr;
	if (p_model == SINGLE_UNSAFE) {
		s = znew(Physics2DServerSW);
	} else {
		s = znew(Physics2DServerWrapMT(p_model == MULTI_THREADED, p_pool));
	}
	s->init();
	return s;
}

void destroy(Physics2DServer *p_server) {
	p_server->finish();
	zdelete(p_server);
}

// One physics tick as the frame loop runs it.
void frame(Physics2DServer *p_server, real_t p_delta = 1.0f / 60.0f) {
	// The order matters: sync opens the window in which the callbacks run by flush_queries may use
	// the server directly, and end_sync closes it before the step starts.
	p_server->sync();
	p_server->flush_queries();
	p_server->end_sync();
	p_server->step(p_delta);
}

// Appends seven floats per body in the order of p_bodies: the x axis, the origin, the linear
// velocity and the spin. Two runs can be compared only if their scenes list the bodies in the same
// order.
std::vector<float> body_states(Physics2DServer *p_server, const std::vector<RID> &p_bodies) {
	std::vector<float> state;
	for (const RID &b : p_bodies) {
		Transform2D t = p_server->body_get_state(b, BODY_STATE_TRANSFORM);
		Vector2 v = p_server->body_get_state(b, BODY_STATE_LINEAR_VELOCITY);
		real_t w = p_server->body_get_state(b, BODY_STATE_ANGULAR_VELOCITY);
		state.insert(state.end(), { t.elements[0].x, t.elements[0].y, t.elements[2].x, t.elements[2].y, v.x, v.y, w });
	}
	return state;
}

TEST(Physics2DThreadModelTest, TheSameSceneGivesTheSameBitsUnderEveryModel) {
	std::vector<float> expected;
	for (Model model : { SINGLE_UNSAFE, SINGLE_SAFE, MULTI_THREADED }) {
		SCOPED_TRACE(model);
		Physics2DServer *s = make_server(model);
		Physics2DBenchScene scene;
		scene.build(s, "boxes", 120);
		for (int i = 0; i < 200; i++) {
			frame(s);
		}
		std::vector<float> state = body_states(s, scene.bodies);
		// Guards against an empty comparison: a scene with nothing awake and no pairs would match
		// without exercising the solver. The sum lets a scene that has gone to sleep pass as long
		// as its pairs remain.
		EXPECT_GT(s->get_process_info(INFO_ACTIVE_OBJECTS) + s->get_process_info(INFO_COLLISION_PAIRS), 0);
		scene.free_all();
		destroy(s);
		// The bare server runs first, so its result becomes the reference for both wrapper models.
		if (expected.empty()) {
			expected = state;
			continue;
		}
		ASSERT_EQ(state.size(), expected.size());
		// Compares bytes, not values: 0.0 and -0.0 count as different here, though == would accept
		// them.
		EXPECT_EQ(memcmp(state.data(), expected.data(), state.size() * sizeof(float)), 0);
	}
}

// A world without gravity and an undamped body at rest, which the tests move
// from threads: its velocity stays what was set however many steps run.
struct World {
	Physics2DServer *s = nullptr;
	RID space, shape, body;

	explicit World(Physics2DServer *p_server) : s(p_server) {
		space = s->space_create();
		s->space_set_active(space, true);
		// The space's handle also addresses its default area, so this turns gravity off for the
		// whole space.
		s->area_set_param(space, AREA_PARAM_GRAVITY, 0);
		shape = s->circle_shape_create();
		s->shape_set_data(shape, 4);
		body = s->body_create();
		s->body_add_shape(body, shape);
		s->body_set_param(body, BODY_PARAM_LINEAR_DAMP, 0);
		s->body_set_space(body, space);
	}
	~World() {
		// The body goes first because it refers to both the shape and the space.
		s->free(body);
		s->free(shape);
		s->free(space);
	}
	Vector2 velocity(RID p_body) const { return s->body_get_state(p_body, BODY_STATE_LINEAR_VELOCITY); }
};

// Runs p_work on another thread while this one keeps the frame loop going
// (the single-safe wrapper runs other threads' calls at each step).
template <class F>
void on_worker(Physics2DServer *p_server, F p_work) {
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		p_work();
		done.store(true);
	});
	// Joining straight away could hang: in the single-safe model a getter or an empty handle pool
	// makes the worker wait for a step, and only this loop runs steps. Setters queued after the
	// last frame are still pending when the loop ends, so callers that need them run one more
	// frame.
	while (!done.load()) {
		frame(p_server);
		usleep(100);
	}
	worker.join();
}

TEST(Physics2DThreadModelTest, OtherThreadsSettersGettersAndNewHandlesWork) {
	for (Model model : { SINGLE_SAFE, MULTI_THREADED }) {
		SCOPED_TRACE(model);
		Physics2DServer *s = make_server(model, 2); // Pools of 2: refilled on the way.
		{
			World w(s);
			frame(s);
			std::vector<RID> made;
			std::vector<int> shape_counts;
			Vector2 seen_velocity;
			RID joint;
			on_worker(s, [&]() {
				for (int i = 0; i < 5; i++) {
					// Five shapes and five bodies are taken from pools of 2, so creation has to
					// outlast a refill.
					RID shape = s->rectangle_shape_create();
					s->shape_set_data(shape, Vector2(2, 2));
					RID body = s->body_create();
					s->body_add_shape(body, shape);
					s->body_add_shape(body, w.shape, Transform2D(0, Vector2(0, 5)));
					s->body_set_state(body, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(100 + 20 * i, 0)));
					s->body_set_space(body, w.space);
					// Bodies sit at even indexes and their rectangles at odd ones. made[0] and
					// made[2] are therefore the first two bodies, at x 100 and 120, which the
					// spring below connects.
					made.insert(made.end(), { body, shape });
					shape_counts.push_back(s->body_get_shape_count(body)); // Waits for its answer.
				}
				s->body_set_state(w.body, BODY_STATE_LINEAR_VELOCITY, Vector2(30, 0));
				seen_velocity = w.velocity(w.body); // Sees its own setter.
				joint = s->damped_spring_joint_create(Vector2(100, 0), Vector2(120, 0), made[0], made[2]);
				s->damped_string_joint_set_param(joint, DAMPED_STRING_STIFFNESS, 5);
			});
			frame(s); // Single-safe: the worker's last setter is applied here.
			EXPECT_EQ(s->joint_get_type(joint), JOINT_DAMPED_SPRING);
			EXPECT_EQ(s->damped_string_joint_get_param(joint, DAMPED_STRING_STIFFNESS), 5);
			s->free(joint);
			EXPECT_EQ(seen_velocity, Vector2(30, 0));
			EXPECT_EQ(shape_counts, std::vector<int>(5, 2));
			for (size_t i = 0; i < made.size(); i += 2) {
				EXPECT_EQ(s->body_get_space(made[i]), w.space);
				EXPECT_EQ(s->shape_get_type(made[i + 1]), Physics2DServer::SHAPE_RECTANGLE);
				s->free(made[i]);
				s->free(made[i + 1]);
			}
		}
		destroy(s);
	}
}

TEST(Physics2DThreadModelTest, SingleSafeAppliesOtherThreadsSettersAtTheNextStep) {
	Physics2DServer *s = make_server(SINGLE_SAFE);
	{
		World w(s);
		std::thread worker([&]() { s->body_set_state(w.body, BODY_STATE_LINEAR_VELOCITY, Vector2(0, 12)); });
		worker.join(); // Queued: returned without the main thread's help.
		// The main thread's getter does not run the queue first, so it still reads the old
		// velocity.
		EXPECT_EQ(w.velocity(w.body), Vector2());
		s->step(1.0f / 60.0f);
		EXPECT_EQ(w.velocity(w.body), Vector2(0, 12));
	}
	destroy(s);
}

TEST(Physics2DThreadModelTest, SingleSafeHandsOtherThreadsPreCreatedHandlesAndRefillsAtAStep) {
	Physics2DServer *s = make_server(SINGLE_SAFE, 2);
	RID made[3];
	std::atomic<int> count{ 0 };
	std::thread worker([&]() {
		for (RID &rid : made) {
			rid = s->body_create();
			count++;
		}
	});
	// Waits at most about zv_test_wait_msec() milliseconds for the two pooled handles, so a
	// failure ends in the check below instead of a hang.
	for (int i = 0; i < zv_test_wait_msec() && count.load() < 2; i++) {
		usleep(1000);
	}
	// Gives the worker time to go past two if it wrongly could; without the pause the check might
	// pass just because the third call had not been reached.
	usleep(20000);
	EXPECT_EQ(count.load(), 2); // Two made at init; the third waits for a step.
	while (count.load() < 3) {
		s->step(1.0f / 60.0f);
		usleep(1000);
	}
	// Joined before made is read, since the worker writes to that array.
	worker.join();
	for (const RID &rid : made) {
		EXPECT_EQ(s->body_get_mode(rid), BODY_MODE_RIGID);
		s->free(rid);
	}
	destroy(s);
}

TEST(Physics2DThreadModelTest, MultiThreadedKeepsOtherThreadsOutOfTheSyncWindow) {
	Physics2DServer *s = make_server(MULTI_THREADED);
	{
		World w(s);
		frame(s);
		s->sync();
		std::thread worker([&]() { s->body_set_state(w.body, BODY_STATE_LINEAR_VELOCITY, Vector2(7, 0)); });
		// The join returns while the window is still open, which shows that the setter does not
		// block its caller.
		worker.join();
		EXPECT_EQ(w.velocity(w.body), Vector2()); // Straight through: the setter waits.
		s->end_sync();
		EXPECT_EQ(w.velocity(w.body), Vector2(7, 0)); // Queued behind it.
	}
	destroy(s);
}

TEST(Physics2DThreadModelTest, DirectStateIsRefusedOutsideTheSyncWindowOfTheServerThread) {
	// These strings repeat the wrapper's conditions word for word, so rewording a condition there
	// means changing them here. __null is what GCC and Clang expand NULL to.
	const std::string threaded = "Condition \"(using_threads && !doing_sync)\" is true. Returned: __null";
	const std::string threaded_space = "Condition \"(using_threads && !doing_sync) || space->is_locked()\" is true. Returned: __null";
	Physics2DServerWrapMT *s = znew(Physics2DServerWrapMT(true, 60));
	s->init();
	ASSERT_TRUE(s->has_own_thread());
	{
		World w(s);
		// Never put in a space, so even inside the window its direct state is refused, by a
		// different check.
		RID loose = s->body_create();
		frame(s);
		struct Case {
			const char *when;
			void (Physics2DServer::*call)();
			bool in_window;
		};
		// The cases build on one another and must stay in this order: the first uses the state
		// frame left behind, the second opens the window and the third closes it.
		const Case cases[] = {
			{ "after step", nullptr, false },
			{ "after sync", &Physics2DServer::sync, true },
			{ "after end_sync", &Physics2DServer::end_sync, false },
		};
		for (const Case &c : cases) {
			SCOPED_TRACE(c.when);
			if (c.call) {
				(s->*c.call)();
			}
			// Created after the call above, so it holds only the errors of the direct state
			// requests.
			ErrorCapture errors;
			Physics2DDirectBodyStateSW *body_state = s->body_get_direct_state(w.body);
			Physics2DDirectSpaceStateSW *space_state = s->space_get_direct_state(w.space);
			EXPECT_EQ(body_state != nullptr, c.in_window);
			EXPECT_EQ(space_state != nullptr, c.in_window);
			if (c.in_window) {
				EXPECT_EQ(body_state->get_transform(), Transform2D());
				EXPECT_EQ(s->body_get_direct_state(loose), nullptr);
				EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Condition \"!body->get_space()\" is true. Returned: __null" }));
			} else {
				EXPECT_EQ(errors.errors, (std::vector<std::string>{ threaded, threaded_space }));
			}
		}
		s->free(loose);
	}
	s->finish();
	zdelete(s);
}

// Records where callbacks run and asks the server a question from inside.
class Listener : public Object {
public:
	using Object::call;
	Physics2DServer *server = nullptr;
	RID body;
	// Atomic because a callback on the wrong thread, the very thing being tested, would otherwise
	// race with the test's reads.
	std::atomic<int> integrations{ 0 }, reports{ 0 }, elsewhere{ 0 };
	Thread::ID expected_thread = 0;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		// Adds 1 when the callback arrives on another thread than expected, else 0.
		elsewhere += Thread::get_caller_id() != expected_thread;
		(p_method == StringName("_integrate") ? integrations : reports)++;
		server->body_set_state(body, BODY_STATE_ANGULAR_VELOCITY, 0.5f);
		return server->body_get_state(body, BODY_STATE_TRANSFORM); // No deadlock.
	}
};

TEST(Physics2DThreadModelTest, CallbacksRunOnTheFlushingThreadUnderEveryModel) {
	for (Model model : { SINGLE_UNSAFE, SINGLE_SAFE, MULTI_THREADED }) {
		SCOPED_TRACE(model);
		Physics2DServer *s = make_server(model);
		{
			World w(s);
			Listener listener;
			listener.server = s;
			listener.body = w.body;
			listener.expected_thread = Thread::get_caller_id();
			RID area_shape = s->rectangle_shape_create();
			s->shape_set_data(area_shape, Vector2(20, 20));
			RID area = s->area_create();
			s->area_add_shape(area, area_shape);
			s->area_set_monitor_callback(area, &listener, "_body");
			s->area_set_space(area, w.space);
			s->body_set_force_integration_callback(w.body, &listener, "_integrate");
			for (int i = 0; i < 10; i++) {
				frame(s);
			}
			// frame flushes before it steps, so ten frames deliver the callbacks of nine steps.
			// This extra flush delivers the tenth, which makes the count below exactly 10.
			s->sync();
			s->flush_queries();
			EXPECT_EQ(listener.integrations.load(), 10);
			EXPECT_EQ(listener.reports.load(), 1); // The body entered the area.
			EXPECT_EQ(listener.elsewhere.load(), 0);
			EXPECT_EQ((real_t)s->body_get_state(w.body, BODY_STATE_ANGULAR_VELOCITY), 0.5f); // Set by the callback.
			s->end_sync();
			s->free(area);
			s->free(area_shape);
		}
		destroy(s);
	}
}

TEST(Physics2DThreadModelTest, AReceiverFreedBeforeItsQueuedCallRunsIsNeverTouched) {
	Physics2DServer *s = make_server(SINGLE_SAFE);
	{
		World w(s);
		RID area = s->area_create();
		s->area_add_shape(area, w.shape);
		// On the heap so that it can be deleted while calls naming it are still queued.
		Listener *gone = znew(Listener);
		gone->server = s;
		std::thread worker([&]() {
			s->area_set_monitor_callback(area, gone, "_body");
			s->area_set_area_monitor_callback(area, gone, "_area");
			s->body_set_force_integration_callback(w.body, gone, "_integrate");
			s->area_set_space(area, w.space);
		});
		worker.join();
		zdelete(gone); // Its calls still wait for the next step.
		// The first frame's step runs the queued calls; the later frames flush whatever those
		// steps produced. Nothing is checked by value: the test passes by getting through without
		// touching the deleted object.
		for (int i = 0; i < 3; i++) {
			frame(s);
		}
		s->free(area);
	}
	destroy(s);
}

TEST(Physics2DThreadModelTest, FinishRunsWhatIsQueuedAndJoinsTheServerThread) {
	for (bool in_window : { false, true }) {
		SCOPED_TRACE(in_window);
		Physics2DServer *s = make_server(MULTI_THREADED, 4);
		RID space = s->space_create();
		std::vector<RID> bodies;
		for (int i = 0; i < 500; i++) { // More than a pool: refilled on the way.
			bodies.push_back(s->body_create());
			s->body_set_space(bodies.back(), space);
		}
		s->step(1.0f / 60.0f);
		if (in_window) {
			s->sync(); // Left open: finish closes it.
		}
		// Outside the window these calls queue up with nothing waiting for them, so finish has to
		// run them before it joins the thread.
		for (const RID &b : bodies) {
			s->free(b);
		}
		s->free(space);
		destroy(s);
	}
}

} // namespace
