// The space step as a game sees it: stacks at rest and asleep, waking,
// bounce and friction, one-way platforms, continuous collision, damping,
// kinematic bodies, area gravity and reports, and determinism.
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

#include "core/math/math_funcs.h"
#include "core/object/script_debugger.h"
#include "bench/physics_2d_scenes.h"

#include <cstring>
#include <thread>

namespace {

TEST_F(Physics2DTest, AStackComesToRestAndSleepsAndWakesWhole) {
	body(BODY_MODE_STATIC, rect(Vector2(200, 10)), Vector2(0, 10));
	RID box = rect(Vector2(5, 5));
	std::vector<RID> stack;
	for (int i = 0; i < 5; i++) {
		stack.push_back(body(BODY_MODE_RIGID, box, Vector2(0, -5.1f - 10.2f * i)));
	}
	steps(240);
	for (int i = 0; i < 5; i++) {
		SCOPED_TRACE(i);
		EXPECT_NEAR(pos(stack[i]).y, -5 - 10 * i, 0.6f);
		EXPECT_NEAR(pos(stack[i]).x, 0, 0.1f);
		EXPECT_TRUE(sleeping(stack[i]));
	}
	// Waking the top wakes the island at the next sleep test.
	server->body_set_state(stack[4], BODY_STATE_SLEEPING, false);
	steps(1);
	for (const RID &b : stack) {
		EXPECT_FALSE(sleeping(b));
	}
}

TEST_F(Physics2DTest, ABodyThatMayNotSleepNeverDoes) {
	body(BODY_MODE_STATIC, rect(Vector2(200, 10)), Vector2(0, 10));
	RID b = body(BODY_MODE_RIGID, rect(Vector2(5, 5)), Vector2(0, -5));
	server->body_set_state(b, BODY_STATE_CAN_SLEEP, false);
	steps(120);
	EXPECT_FALSE(sleeping(b));
	// Resting still for more than the time before sleep, it sleeps once allowed.
	server->body_set_state(b, BODY_STATE_CAN_SLEEP, true);
	steps(29);
	EXPECT_FALSE(sleeping(b));
	steps(3);
	EXPECT_TRUE(sleeping(b));
}

TEST_F(Physics2DTest, BounceAddsAndFrictionTakesTheLeast) {
	RID ground = body(BODY_MODE_STATIC, rect(Vector2(2000, 10)), Vector2(0, 10));
	server->space_set_param(space, SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 0);
	server->area_set_param(space, AREA_PARAM_LINEAR_DAMP, 0);
	struct Case {
		real_t ball, ground;
		real_t min_rebound, max_rebound;
	};
	// Combined bounce is clamp(a + b, 0, 1): 0.5 + 0.5 gives a full rebound.
	// It meets the ground at about 221 px/s.
	const Case cases[] = { { 0, 0, -1, 5 }, { 0.25f, 0.25f, 95, 125 }, { 0.5f, 0.5f, 205, 225 }, { 1, 1, 205, 225 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.ball + c.ground);
		server->body_set_param(ground, BODY_PARAM_BOUNCE, c.ground);
		RID ball = body(BODY_MODE_RIGID, circle(5), Vector2(0, -50));
		server->body_set_param(ball, BODY_PARAM_BOUNCE, c.ball);
		server->body_set_state(ball, BODY_STATE_LINEAR_VELOCITY, Vector2(0, 200));
		real_t rebound = -1e9f;
		for (int i = 0; i < 40; i++) {
			steps(1);
			rebound = MAX(rebound, -vel(ball).y);
		}
		EXPECT_GE(rebound, c.min_rebound);
		EXPECT_LE(rebound, c.max_rebound);
		server->free(ball);
		owned.pop_back();
	}

	// Sliding: with either friction 0 the box keeps its speed.
	server->body_set_param(ground, BODY_PARAM_FRICTION, 1);
	RID slick = body(BODY_MODE_RIGID, rect(Vector2(5, 5)), Vector2(0, -5));
	server->body_set_param(slick, BODY_PARAM_FRICTION, 0);
	RID rough = body(BODY_MODE_RIGID, rect(Vector2(5, 5)), Vector2(0, -105));
	server->body_set_state(rough, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(500, -5)));
	for (RID b : { slick, rough }) {
		server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2(100, 0));
	}
	steps(90); // Friction 1 stops 100 px/s against gravity 98 in about a second.
	EXPECT_NEAR(vel(slick).x, 100, 1);
	EXPECT_NEAR(vel(rough).x, 0, 5); // Stopped, rocking a little on its edge.
}

TEST_F(Physics2DTest, OneWayPlatformsStopBodiesFromOneSideOnly) {
	RID platform = body(BODY_MODE_STATIC, rect(Vector2(50, 2)), Vector2(0, 0));
	server->body_set_shape_as_one_way_collision(platform, 0, true, 1);
	// Its y axis points down: bodies falling onto it from above land.
	RID from_above = body(BODY_MODE_RIGID, rect(Vector2(4, 4)), Vector2(-20, -30));
	RID from_below = body(BODY_MODE_RIGID, rect(Vector2(4, 4)), Vector2(20, 30));
	server->body_set_state(from_below, BODY_STATE_LINEAR_VELOCITY, Vector2(0, -400));
	steps(90);
	EXPECT_NEAR(pos(from_above).y, -6, 0.5f);
	EXPECT_LT(pos(from_below).y, -10); // Went up through it.

	// One that runs out of speed inside the platform and falls back keeps
	// passing through: the pair stays ignored until the shapes part.
	RID turning = body(BODY_MODE_RIGID, rect(Vector2(4, 4)), Vector2(60, 20));
	RID thick = body(BODY_MODE_STATIC, rect(Vector2(10, 10)), Vector2(60, 0));
	server->body_set_shape_as_one_way_collision(thick, 0, true, 1);
	server->body_set_state(turning, BODY_STATE_LINEAR_VELOCITY, Vector2(0, -70)); // peaks near y -5, in the upper half
	real_t highest = 1e9f;
	for (int i = 0; i < 120; i++) {
		steps(1);
		highest = MIN(highest, pos(turning).y);
	}
	EXPECT_GT(highest, -10); // Turned round inside,
	EXPECT_LT(highest, 10);
	EXPECT_GT(pos(turning).y, 30); // and fell out of the bottom.
}

TEST_F(Physics2DTest, ContinuousCollisionStopsAFastBodyAtAThinWall) {
	server->area_set_param(space, AREA_PARAM_GRAVITY, 0);
	body(BODY_MODE_STATIC, rect(Vector2(1, 100)), Vector2(0, 0));
	for (CCDMode mode : { CCD_MODE_DISABLED, CCD_MODE_CAST_RAY, CCD_MODE_CAST_SHAPE }) {
		SCOPED_TRACE(mode);
		RID bullet = body(BODY_MODE_RIGID, circle(2), Vector2(-30, 0));
		server->body_set_continuous_collision_detection_mode(bullet, mode);
		server->body_set_state(bullet, BODY_STATE_LINEAR_VELOCITY, Vector2(6000, 0)); // 100 px a step.
		steps(5);
		if (mode == CCD_MODE_DISABLED) {
			EXPECT_GT(pos(bullet).x, 50);
		} else {
			EXPECT_LT(pos(bullet).x, 0);
		}
		server->free(bullet);
		owned.pop_back();
	}
}

TEST_F(Physics2DTest, DampingScalesVelocityEachStep) {
	server->area_set_param(space, AREA_PARAM_GRAVITY, 0);
	RID b = body(BODY_MODE_RIGID, circle(5), Vector2());
	server->body_set_param(b, BODY_PARAM_LINEAR_DAMP, 2);
	server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2(100, 0));
	steps(2); // The first integration leaves the velocity alone.
	EXPECT_NEAR(vel(b).x, 100 * (1 - 2.0f / 60), 1e-3f);
	server->body_set_param(b, BODY_PARAM_LINEAR_DAMP, 100); // × delta above 1: stops at once.
	steps(1);
	EXPECT_EQ(vel(b).x, 0);
}

TEST_F(Physics2DTest, MassPropertiesFollowModeMassAndUserInertia) {
	struct Case {
		BodyMode first, then;
		real_t inertia; // 0: from the shapes
		real_t inv_mass, inv_inertia; // inv_inertia < 0: any positive value
	};
	const Case cases[] = {
		{ BODY_MODE_RIGID, BODY_MODE_RIGID, 0, 0.1f, -1 },
		{ BODY_MODE_RIGID, BODY_MODE_RIGID, 5, 0.1f, 0.2f },
		{ BODY_MODE_STATIC, BODY_MODE_RIGID, 5, 0.1f, 0.2f },
		{ BODY_MODE_RIGID, BODY_MODE_CHARACTER, 5, 0.1f, 0 },
		{ BODY_MODE_RIGID, BODY_MODE_KINEMATIC, 5, 0, 0 },
		{ BODY_MODE_RIGID, BODY_MODE_STATIC, 0, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.first << "->" << c.then << " inertia " << c.inertia);
		RID b = body(c.first, rect(Vector2(5, 5)), Vector2());
		if (c.inertia > 0) {
			server->body_set_param(b, BODY_PARAM_INERTIA, c.inertia);
		}
		server->body_set_mode(b, c.then);
		server->body_set_param(b, BODY_PARAM_MASS, 10); // after the inertia: it still counts
		steps(1);
		Body2DSW *sw = server->get_body(b);
		EXPECT_FLOAT_EQ(sw->get_inv_mass(), c.inv_mass);
		if (c.inv_inertia < 0) {
			EXPECT_GT(sw->get_inv_inertia(), 0);
		} else {
			EXPECT_FLOAT_EQ(sw->get_inv_inertia(), c.inv_inertia);
		}
	}
}

TEST_F(Physics2DTest, KinematicMotionBecomesVelocityTheShortWayRound) {
	RID k = body(BODY_MODE_KINEMATIC, rect(Vector2(5, 5)), Vector2(), 3.1f);
	steps(1);
	server->body_set_state(k, BODY_STATE_TRANSFORM, Transform2D(-3.1f, Vector2(2, 0)));
	steps(1);
	Body2DSW *kb = server->get_body(k);
	EXPECT_NEAR(kb->get_angular_velocity(), (Math_TAU - 6.2f) * 60, 0.1f);
	EXPECT_NEAR(kb->get_linear_velocity().x, 120, 1e-3f);
	// It carries what rests on it.
	body(BODY_MODE_STATIC, RID(), Vector2());
}

TEST_F(Physics2DTest, AreaOverridesCombineByPriority) {
	RID whole = rect(Vector2(1000, 1000));
	auto area = [&](AreaSpaceOverrideMode p_mode, int p_priority, Vector2 p_gravity) {
		RID a = keep(server->area_create());
		server->area_add_shape(a, whole);
		server->area_set_space_override_mode(a, p_mode);
		server->area_set_param(a, AREA_PARAM_PRIORITY, p_priority);
		server->area_set_param(a, AREA_PARAM_GRAVITY, 1);
		server->area_set_param(a, AREA_PARAM_GRAVITY_VECTOR, p_gravity);
		server->area_set_space(a, space);
		return a;
	};
	server->area_set_param(space, AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	server->area_set_param(space, AREA_PARAM_GRAVITY, 100);
	RID high = area(AREA_SPACE_OVERRIDE_REPLACE, 2, Vector2(10, 0));
	area(AREA_SPACE_OVERRIDE_COMBINE, 1, Vector2(0, 20));
	RID b = body(BODY_MODE_RIGID, circle(1), Vector2());
	server->body_set_omit_force_integration(b, true); // Feels gravity, stays put.
	steps(2);
	EXPECT_EQ(server->get_body(b)->get_gravity(), Vector2(10, 0));
	server->area_set_space_override_mode(high, AREA_SPACE_OVERRIDE_REPLACE_COMBINE);
	steps(2);
	EXPECT_EQ(server->get_body(b)->get_gravity(), Vector2(10, 120));

	// A point area: constant pull with distance scale 0, g / (r s + 1)² with s.
	server->area_set_space_override_mode(high, AREA_SPACE_OVERRIDE_DISABLED);
	RID point = area(AREA_SPACE_OVERRIDE_REPLACE, 3, Vector2(30, 40));
	server->area_set_param(point, AREA_PARAM_GRAVITY_IS_POINT, true);
	server->area_set_param(point, AREA_PARAM_GRAVITY, 50);
	steps(2);
	Vector2 g = server->get_body(b)->get_gravity();
	Vector2 at = pos(b);
	Vector2 dir = (Vector2(30, 40) - at).normalized();
	EXPECT_NEAR(g.x, dir.x * 50, 1e-3f);
	server->area_set_param(point, AREA_PARAM_GRAVITY_DISTANCE_SCALE, 0.1f);
	steps(1);
	at = pos(b);
	real_t r = (Vector2(30, 40) - at).length();
	EXPECT_NEAR(server->get_body(b)->get_gravity().length(), 50 / ((r * 0.1f + 1) * (r * 0.1f + 1)), 0.05f);
}

// Counts the reports an area sends, and may free objects from inside them.
class Receiver : public Object {
public:
	using Object::call;
	Physics2DServerSW *server = nullptr;
	int added = 0, removed = 0, integrations = 0, last_argc = 0, integrate_argc = 0;
	RID free_on_report;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		last_argc = p_argcount;
		if (p_method == StringName("_integrate")) {
			integrations++;
			integrate_argc = p_argcount;
		} else if ((int)*p_args[0] == AREA_BODY_ADDED) {
			added++;
		} else {
			removed++;
		}
		if (free_on_report.is_valid()) {
			server->free(free_on_report);
			free_on_report = RID();
		}
		return Variant();
	}
};

// Records the frame data the server hands a profiling debugger.
class FrameDataDebugger : public ScriptDebugger {
public:
	bool profiling = false;
	std::vector<std::pair<StringName, Array>> frames;
	void debug(ScriptLanguage *, bool, bool) override {}
	void send_message(const String &, const Array &) override {}
	void send_error(const String &, const String &, int, const String &, const String &, ErrorHandlerType, const Vector<ScriptLanguage::StackInfo> &) override {}
	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override { frames.emplace_back(p_name, p_data); }
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

TEST_F(Physics2DTest, AProfilingDebuggerGetsThePhaseTimesAtEachFlush) {
	ASSERT_EQ(ScriptDebugger::get_singleton(), nullptr);
	FrameDataDebugger debugger;
	body(BODY_MODE_RIGID, circle(5), Vector2());
	steps(2);
	EXPECT_TRUE(debugger.frames.empty()); // not profiling
	debugger.profiling = true;
	steps(2);
	ASSERT_EQ(debugger.frames.size(), 2u);
	EXPECT_EQ(debugger.frames[1].first, StringName("physics_2d"));
	const Array &values = debugger.frames[1].second;
	const char *names[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints", "integrate_velocities" };
	ASSERT_EQ(values.size(), 10);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(String(values[i * 2]), String(names[i]));
		EXPECT_EQ(values[i * 2 + 1].get_type(), Variant::REAL);
		EXPECT_GE(double(values[i * 2 + 1]), 0.0);
	}
}

TEST_F(Physics2DTest, AreaReportsEnterAndExitOnceEach) {
	server->area_set_param(space, AREA_PARAM_GRAVITY, 0);
	Receiver rx;
	RID a = keep(server->area_create());
	server->area_add_shape(a, rect(Vector2(20, 20)));
	server->area_set_monitor_callback(a, &rx, "_body");
	server->area_set_space(a, space);
	RID b = body(BODY_MODE_RIGID, circle(2), Vector2(-60, 0));
	server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2(600, 0));
	steps(20);
	EXPECT_EQ(rx.added, 1);
	EXPECT_EQ(rx.removed, 1);
	EXPECT_EQ(rx.last_argc, 5);
	// Changing the area's mode while the body is inside must not skew membership.
	server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(0, Vector2()));
	server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2());
	server->area_set_space_override_mode(a, AREA_SPACE_OVERRIDE_COMBINE);
	steps(2);
	server->area_set_space_override_mode(a, AREA_SPACE_OVERRIDE_DISABLED);
	steps(2);
	EXPECT_TRUE(server->get_body(b)->get_areas().empty());
}

TEST_F(Physics2DTest, AreaMembershipCountsShapePairsAndReportsOnlyWhatOutlastsAFlush) {
	server->area_set_param(space, AREA_PARAM_GRAVITY, 0);
	Receiver rx;
	RID a = keep(server->area_create());
	server->area_add_shape(a, rect(Vector2(20, 20)));
	server->area_add_shape(a, rect(Vector2(20, 20)), Transform2D(0, Vector2(10, 0)));
	server->area_set_space_override_mode(a, AREA_SPACE_OVERRIDE_COMBINE);
	server->area_set_monitor_callback(a, &rx, "_body");
	server->area_set_space(a, space);
	RID b = body(BODY_MODE_RIGID, circle(2), Vector2());
	steps(2);
	const std::vector<Body2DSW::AreaCMP> &areas = server->get_body(b)->get_areas();
	ASSERT_EQ(areas.size(), 1u); // two shape pairs, one entry
	EXPECT_EQ(areas[0].refCount, 2);
	EXPECT_EQ(rx.added, 2); // one report per shape pair
	// Out and back in between two flushes: nothing to report.
	server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(500, 0)));
	server->step(1.0f / 60);
	server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(0, Vector2()));
	server->step(1.0f / 60);
	server->flush_queries();
	EXPECT_EQ(rx.added, 2);
	EXPECT_EQ(rx.removed, 0);
	EXPECT_EQ(server->get_body(b)->get_areas().size(), 1u);
}

TEST_F(Physics2DTest, AFullContactReportKeepsTheDeeperContact) {
	server->area_set_param(space, AREA_PARAM_GRAVITY, 0);
	// A box overlapping a shallow wall on one side and a deep one on the
	// other, whichever the space meets first.
	for (bool deep_first : { true, false }) {
		SCOPED_TRACE(deep_first);
		RID box = body(BODY_MODE_RIGID, rect(Vector2(10, 10)), Vector2());
		server->body_set_max_contacts_reported(box, 1);
		RID first = body(BODY_MODE_STATIC, rect(Vector2(10, 50)), Vector2(deep_first ? -17 : 19.5f, 0));
		RID second = body(BODY_MODE_STATIC, rect(Vector2(10, 50)), Vector2(deep_first ? 19.5f : -17, 0));
		RID deep = deep_first ? first : second;
		steps(2);
		Physics2DDirectBodyState *state = server->body_get_direct_state(box);
		ASSERT_NE(state, nullptr);
		ASSERT_EQ(state->get_contact_count(), 1);
		EXPECT_EQ(state->get_contact_collider(0), deep);
		for (int i = 0; i < 3; i++) {
			server->free(owned.back());
			owned.pop_back();
		}
	}
}

TEST_F(Physics2DTest, FreeingFromInsideCallbacksIsDeferredAndSafe) {
	Receiver rx;
	rx.server = server;
	RID a = server->area_create();
	server->area_add_shape(a, rect(Vector2(20, 20)));
	server->area_set_monitor_callback(a, &rx, "_body");
	server->area_set_space(a, space);
	RID b = server->body_create();
	server->body_add_shape(b, circle(2));
	server->body_set_space(b, space);
	server->body_set_force_integration_callback(b, &rx, "_integrate", 7);
	rx.free_on_report = b; // The body frees itself from its own callback.
	steps(1);
	EXPECT_EQ(rx.integrations, 1);
	EXPECT_EQ(rx.integrate_argc, 2); // With a user datum: state and datum.
	EXPECT_EQ(server->get_body(b), nullptr);
	rx.free_on_report = a; // Now the area frees itself from its report.
	RID c = body(BODY_MODE_RIGID, circle(2), Vector2());
	steps(3);
	EXPECT_EQ(server->get_space(space)->get_objects().size(), 2u); // Default area and c.
	(void)c;
}

TEST_F(Physics2DTest, BadInputIsRefusedAndNeverPoisonsTheSpace) {
	RID b = body(BODY_MODE_RIGID, circle(5), Vector2(0, 0));
	RID other = body(BODY_MODE_RIGID, circle(5), Vector2(0, 9));
	server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(NAN, 0)));
	server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2(INFINITY, 0));
	server->body_set_state(b, BODY_STATE_ANGULAR_VELOCITY, NAN);
	server->body_set_param(b, BODY_PARAM_MASS, 0);
	server->body_set_param(b, BODY_PARAM_MASS, -1);
	server->body_set_param(b, BODY_PARAM_MASS, NAN);
	server->body_add_central_force(b, Vector2(NAN, NAN));
	server->body_apply_impulse(b, Vector2(), Vector2(0, INFINITY));
	EXPECT_EQ(server->body_get_param(b, BODY_PARAM_MASS), 1);
	// A point area pulling with a negative distance scale would divide by
	// zero at distance 100: refused, the scale stays 0.
	RID pull = keep(server->area_create());
	server->area_add_shape(pull, rect(Vector2(150, 150)));
	server->area_set_transform(pull, Transform2D(0, Vector2(-1000, 0)));
	server->area_set_space_override_mode(pull, AREA_SPACE_OVERRIDE_REPLACE);
	server->area_set_param(pull, AREA_PARAM_GRAVITY_IS_POINT, true);
	server->area_set_param(pull, AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 100));
	server->area_set_param(pull, AREA_PARAM_GRAVITY_DISTANCE_SCALE, -0.01f);
	EXPECT_EQ(real_t(server->area_get_param(pull, AREA_PARAM_GRAVITY_DISTANCE_SCALE)), 0);
	server->area_set_space(pull, space);
	RID pulled = body(BODY_MODE_RIGID, circle(5), Vector2(-1000, 0));
	// Handles the server does not own are reported, not followed.
	RID bogus = RID::from_uint64(0x123456789ull);
	server->body_set_state(bogus, BODY_STATE_LINEAR_VELOCITY, Vector2());
	server->body_add_shape(b, bogus);
	server->free(bogus);
	EXPECT_EQ(server->body_get_shape_count(bogus), -1);
	// A zero step (time scale 0) moves nothing and divides by nothing.
	server->step(0);
	steps(30);
	for (RID r : { b, other, pulled }) {
		EXPECT_TRUE(std::isfinite(pos(r).x) && std::isfinite(pos(r).y));
	}
	// Bodies without area: a segment-only rigid body, a character on a static.
	RID seg = server->segment_shape_create();
	server->shape_set_data(seg, Rect2(-5, 0, 5, 0));
	owned.insert(owned.begin(), seg);
	RID stick = body(BODY_MODE_RIGID, seg, Vector2(100, 0));
	RID ch = body(BODY_MODE_CHARACTER, rect(Vector2(4, 4)), Vector2(200, 0));
	body(BODY_MODE_STATIC, rect(Vector2(50, 5)), Vector2(200, 12));
	steps(30);
	EXPECT_TRUE(std::isfinite(pos(stick).y));
	EXPECT_NEAR(pos(ch).y, 3, 0.5f);
}

TEST_F(Physics2DTest, RepeatedRunsAreBitIdenticalOnAnyThread) {
	auto run = [](bool p_worker) {
		Physics2DServerSW *s = znew(Physics2DServerSW);
		s->init();
		Physics2DBenchScene scene;
		scene.build(s, "boxes", 120);
		auto stepping = [&]() {
			for (int i = 0; i < 200; i++) {
				s->step(1.0f / 60.0f);
			}
		};
		if (p_worker) {
			std::thread t(stepping);
			t.join();
		} else {
			stepping();
		}
		std::vector<float> state;
		for (const RID &b : scene.bodies) {
			Transform2D t = s->body_get_state(b, BODY_STATE_TRANSFORM);
			Vector2 v = s->body_get_state(b, BODY_STATE_LINEAR_VELOCITY);
			state.insert(state.end(), { t.elements[0].x, t.elements[0].y, t.elements[2].x, t.elements[2].y, v.x, v.y });
		}
		scene.free_all();
		s->finish();
		zdelete(s);
		return state;
	};
	std::vector<float> first = run(false);
	std::vector<float> again = run(false);
	std::vector<float> worker = run(true);
	ASSERT_EQ(first.size(), again.size());
	EXPECT_EQ(memcmp(first.data(), again.data(), first.size() * sizeof(float)), 0);
	EXPECT_EQ(memcmp(first.data(), worker.data(), first.size() * sizeof(float)), 0);
}

TEST_F(Physics2DTest, ThePyramidStandsAndSleeps) {
	Physics2DBenchScene scene;
	scene.server = server;
	scene.space = space;
	scene.build_boxes(210); // 20 rows.
	steps(600);
	EXPECT_EQ(scene.awake(), 0);
	real_t top = 0;
	for (const RID &b : scene.bodies) {
		top = MIN(top, pos(b).y);
		EXPECT_LT(pos(b).y, 0); // None fell through the ground.
	}
	EXPECT_LT(top, -190); // Still 20 boxes high.
	for (const RID &b : scene.bodies) {
		owned.push_back(b);
	}
	for (const RID &b : scene.statics) {
		owned.push_back(b);
	}
	for (const RID &s : scene.shapes) {
		owned.insert(owned.begin(), s);
	}
}

// Contacts are solved in the bodies' creation order, newest first: a tall
// pyramid built bottom up settles top down and sleeps early, whatever order
// its pairs happened to be found in.
TEST_F(Physics2DTest, ATallPyramidSettlesQuickly) {
	Physics2DBenchScene scene;
	scene.server = server;
	scene.space = space;
	scene.build_boxes(1000); // 37 rows, the top one 368.7 px up.
	steps(200);
	EXPECT_EQ(scene.awake(), 0);
	real_t top = 0;
	for (const RID &b : scene.bodies) {
		top = MIN(top, pos(b).y);
	}
	// Each row sank by less than the allowed penetration and the gap it started with.
	EXPECT_LT(top, -368.7f + 37 * 0.4f);
	for (const RID &b : scene.bodies) {
		owned.push_back(b);
	}
	for (const RID &b : scene.statics) {
		owned.push_back(b);
	}
	for (const RID &s : scene.shapes) {
		owned.insert(owned.begin(), s);
	}
}

} // namespace

namespace {

// Degenerate but accepted shapes, bodies on top of each other and extreme
// (allowed) sizes: the step must stay finite and finish.
TEST_F(Physics2DTest, DegenerateSceneStaysFinite) {
	body(BODY_MODE_STATIC, rect(Vector2(1e6f, 10)), Vector2(0, 10)); // A large element.
	RID zero_box = rect(Vector2(0, 0));
	RID zero_circle = circle(0);
	RID flat = rect(Vector2(5, 0));
	RID cap = server->capsule_shape_create();
	server->shape_set_data(cap, Vector2(0, 0));
	owned.insert(owned.begin(), cap);
	std::vector<RID> bodies;
	for (int i = 0; i < 8; i++) {
		RID shapes[] = { zero_box, zero_circle, flat, cap };
		bodies.push_back(body(BODY_MODE_RIGID, shapes[i % 4], Vector2(0, -1))); // All at one point.
	}
	RID heavy = body(BODY_MODE_RIGID, rect(Vector2(5, 5)), Vector2(0, -1));
	server->body_set_param(heavy, BODY_PARAM_MASS, 1e8f);
	RID light = body(BODY_MODE_RIGID, rect(Vector2(5, 5)), Vector2(0, -1));
	server->body_set_param(light, BODY_PARAM_MASS, 1e-6f);
	bodies.push_back(heavy);
	bodies.push_back(light);
	steps(120);
	for (const RID &b : bodies) {
		Vector2 p = pos(b);
		EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
	}
}

} // namespace
