// The direct-state queries against a small fixed scene, with results worked
// out by hand: a 20 × 20 box at (100, 0), a circle of radius 10 at (0, 0)
// and an area over both.
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

#include "core/error/error_macros.h"

#include <algorithm>
#include <string>

namespace {

// Collects the error texts printed while it lives.
class Errors {
	ErrorHandlerList handler;
	// The handler is a plain function pointer, so this is static and gets its object back through
	// p_self, the userdata set in the constructor.
	static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
		// The message wins when there is one; a null or empty message falls back to the error
		// text. That is why some expected texts below are sentences and others read "Condition ...
		// is true".
		static_cast<Errors *>(p_self)->texts.push_back(p_message && *p_message ? p_message : p_error);
	}

public:
	std::vector<std::string> texts;
	Errors() {
		handler.errfunc = &Errors::on_error;
		handler.userdata = this;
		// The handler list is given the address of a member, so the destructor has to take it out
		// before this object's memory goes.
		add_error_handler(&handler);
	}
	~Errors() { remove_error_handler(&handler); }
};

// Calls a method by name, as a script would. The pointers refer to the elements of p_args, which
// live until the caller's full expression ends, so they stay valid during the call. A refused
// query still counts as CALL_OK here: refusal shows only in the returned value and the printed
// errors.
Variant call(Object *p_obj, const char *p_method, std::initializer_list<Variant> p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	Variant::CallError ce;
	Variant r = p_obj->call(p_method, ptrs.data(), int(ptrs.size()), ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << p_method;
	return r;
}

class DirectSpaceStateTest : public Physics2DTest {
protected:
	RID box_body, ball, area;
	Physics2DDirectSpaceStateSW *state = nullptr;

	void SetUp() override {
		Physics2DTest::SetUp();
		// The rect takes half extents, so the box spans x 90 to 110 and y -10 to 10. The face at x
		// = 90 is the one most results below are measured from.
		box_body = body(BODY_MODE_STATIC, rect(Vector2(10, 10)), Vector2(100, 0));
		ball = body(BODY_MODE_STATIC, circle(10), Vector2(0, 0));
		area = keep(server->area_create());
		server->area_add_shape(area, rect(Vector2(500, 500)));
		server->area_set_space(area, space);
		// Layer value 2 sets the area apart from both bodies, so a mask of 2 can select it alone.
		server->area_set_collision_layer(area, 2);
		steps(1);
		state = server->space_get_direct_state(space);
		// A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
		// to use a null state.
		ASSERT_NE(state, nullptr);
	}
};

TEST_F(DirectSpaceStateTest, RaysReportTheNearestHitAndHonourFilters) {
	Physics2DRayResult r;
	ASSERT_TRUE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r));
	EXPECT_EQ(r.rid, ball);
	EXPECT_NEAR(r.position.x, -10, 1e-4f);
	EXPECT_NEAR(r.normal.x, -1, 1e-4f);
	// With the ball excluded the same ray goes on to the box, whose near face is at 100 - 10 = 90.
	ASSERT_TRUE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, { ball }));
	EXPECT_EQ(r.rid, box_body);
	EXPECT_NEAR(r.position.x, 90, 1e-4f);
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, { ball, box_body }));
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, {}, 2)); // Only the area's layer...
	// The area's left edge is at x = -500, so this ray starts outside it and crosses that edge.
	EXPECT_TRUE(state->intersect_ray(Vector2(-600, 0), Vector2(200, 0), r, {}, 2, false, true)); // ...and areas asked for.
	EXPECT_EQ(r.rid, area);
	// At y = 50 the ray passes clear of both bodies, which reach only to y = 10. The area does
	// cover this line but is not reported by default.
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 50), Vector2(200, 50), r));
}

TEST_F(DirectSpaceStateTest, PointsAndShapesFindWhatContainsOrTouchesThem) {
	Physics2DShapeResult res[4];
	ASSERT_EQ(state->intersect_point(Vector2(105, 5), res, 4), 1);
	EXPECT_EQ(res[0].rid, box_body);
	// The distance from the centre is √(9² + 9²) ≈ 12.7, more than the radius of 10.
	EXPECT_EQ(state->intersect_point(Vector2(9, 9), res, 4), 0); // In the circle's box, not in the circle.
	EXPECT_EQ(state->intersect_point(Vector2(9, 9), res, 4, {}, 0xFFFFFFFF, true, true), 1); // The area.

	CircleShape2DSW probe;
	probe.set_data(45);
	// The probe covers x 5 to 95, overlapping the ball (up to 10) and the box (from 90) by 5 each.
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 0)), Vector2(), 0, res, 4), 2);
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 100)), Vector2(), 0, res, 4), 0);
	// At its start the probe reaches only to y = 55 and finds nothing, as the line above shows.
	// The motion carries it to y = 0, so both bodies are found only if the whole sweep is
	// searched.
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 100)), Vector2(0, -100), 0, res, 4), 2);
}

TEST_F(DirectSpaceStateTest, CastMotionAndRestInfoMatchTheGeometry) {
	CircleShape2DSW probe;
	probe.set_data(5);
	// Both are fractions of the motion, from 0 to 1, not distances.
	real_t safe, unsafe;
	// From x = 40 towards the box face at 90: touching after 45 of 100.
	ASSERT_TRUE(state->cast_motion(&probe, Transform2D(0, Vector2(40, 0)), Vector2(100, 0), 0, safe, unsafe, { ball }));
	EXPECT_NEAR(safe, 0.45f, 0.005f);
	EXPECT_GE(unsafe, safe);
	// The path at y = 50 is free, yet the call returns true: the result says that the query ran,
	// and safe == 1 says that nothing was in the way.
	EXPECT_TRUE(state->cast_motion(&probe, Transform2D(0, Vector2(40, 50)), Vector2(100, 0), 0, safe, unsafe));
	EXPECT_EQ(safe, 1);

	Physics2DShapeRestInfo info;
	// The probe's right edge is at 86 + 5 = 91, 1 px inside the box. The reported point lies on
	// the box's face and the normal points from the box to the probe.
	ASSERT_TRUE(state->rest_info(&probe, Transform2D(0, Vector2(86, 0)), Vector2(), 0, info));
	EXPECT_EQ(info.rid, box_body);
	EXPECT_NEAR(info.point.x, 90, 1e-3f);
	EXPECT_NEAR(info.normal.x, -1, 1e-3f);

	// Each contact fills two entries, one point per shape, so a limit of 4 contacts needs room for
	// 8. The count is in contacts, not points.
	Vector2 pairs[8];
	int count = 0;
	EXPECT_TRUE(state->collide_shape(&probe, Transform2D(0, Vector2(86, 0)), Vector2(), 0, pairs, 4, count));
	EXPECT_EQ(count, 1);
}

TEST_F(DirectSpaceStateTest, TestMotionStopsAtTheFirstContact) {
	RID mover = body(BODY_MODE_KINEMATIC, rect(Vector2(5, 5)), Vector2(40, 0));
	steps(1);
	Physics2DMotionResult r;
	ASSERT_TRUE(server->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(100, 0), true, 0, &r));
	// The mover's right edge starts at 40 + 5 = 45, which leaves 45 px to the face at 90.
	EXPECT_NEAR(r.motion.x, 45, 0.5f);
	EXPECT_EQ(r.collider, box_body);
	EXPECT_NEAR(r.collision_normal.x, -1, 1e-3f);
	EXPECT_FALSE(server->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(0, 100), true, 0, &r));
	// Not during a step, and not with a bad motion.
	EXPECT_FALSE(server->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(NAN, 0), true, 0, &r));
}

// The same scene seen from a script: dictionaries with the documented keys,
// arrays of them, and the shape queries driven by a parameters object.
TEST_F(DirectSpaceStateTest, ScriptQueriesAnswerWithDictionaries) {
	Object *st = server->space_get_direct_state(space);
	Dictionary hit = call(st, "intersect_ray", { Vector2(-50, 0), Vector2(200, 0) });
	EXPECT_EQ(RID(hit["rid"]), ball);
	EXPECT_EQ(Vector2(hit["position"]).x, -10);
	EXPECT_EQ(Vector2(hit["normal"]), Vector2(-1, 0));
	EXPECT_EQ(int(hit["shape"]), 0);
	for (const char *key : { "collider", "collider_id", "metadata" }) {
		EXPECT_TRUE(hit.has(key)) << key;
	}
	Array exclude;
	exclude.push_back(ball);
	hit = call(st, "intersect_ray", { Vector2(-50, 0), Vector2(200, 0), exclude });
	EXPECT_EQ(RID(hit["rid"]), box_body);
	// A miss is an empty dictionary, not one with blank values.
	EXPECT_TRUE(Dictionary(call(st, "intersect_ray", { Vector2(-50, 50), Vector2(200, 50) })).empty());

	Array points = call(st, "intersect_point", { Vector2(105, 5), 32, Array(), int64_t(0x7FFFFFFF), true, true });
	ASSERT_EQ(points.size(), 2); // The box and the area.
	// Two objects contain this point, so a limit of 1 shows that the answer is cut to the limit.
	Array one = call(st, "intersect_point", { Vector2(105, 5), 1, Array(), int64_t(0x7FFFFFFF), true, true });
	EXPECT_EQ(one.size(), 1);

	Ref<Physics2DShapeQueryParameters> q = znew(Physics2DShapeQueryParameters);
	q->set_shape_rid(circle(5));
	q->set_transform(Transform2D(0, Vector2(40, 0)));
	q->set_motion(Vector2(100, 0));
	q->set_exclude(exclude);
	// The answer is the pair safe, unsafe. The set-up repeats the direct cast above, ball
	// excluded, so the same 0.45 is expected.
	Array frac = call(st, "cast_motion", { q });
	ASSERT_EQ(frac.size(), 2);
	EXPECT_NEAR(real_t(frac[0]), 0.45f, 0.005f);
	q->set_transform(Transform2D(0, Vector2(86, 0)));
	// Without motion the queries below test the probe where it stands, 1 px inside the box.
	q->set_motion(Vector2());
	Array stuck = call(st, "cast_motion", { q }); // Touching already: nothing is safe.
	EXPECT_EQ(real_t(stuck[0]), 0);
	EXPECT_EQ(real_t(stuck[1]), 0);
	Array shapes = call(st, "intersect_shape", { q });
	ASSERT_EQ(shapes.size(), 1);
	EXPECT_EQ(RID(Dictionary(shapes[0])["rid"]), box_body);
	Array pairs = call(st, "collide_shape", { q });
	EXPECT_EQ(pairs.size(), 2); // One contact: a point on each shape.
	Dictionary rest = call(st, "get_rest_info", { q });
	EXPECT_EQ(RID(rest["rid"]), box_body);
	EXPECT_NEAR(Vector2(rest["point"]).x, 90, 1e-3f);
	EXPECT_NEAR(Vector2(rest["normal"]).x, -1, 1e-3f);
	EXPECT_TRUE(rest.has("linear_velocity"));
}

// Bad script input is refused with a message and an empty answer, and so is
// every query and the state itself while the space steps.
TEST_F(DirectSpaceStateTest, BadQueriesAndLockedSpacesAreRefused) {
	// Held from before the lock, so the queries can still be called once the server no longer
	// hands the state out.
	Object *st = state;
	Ref<Physics2DShapeQueryParameters> q = znew(Physics2DShapeQueryParameters);
	{
		Errors e;
		EXPECT_TRUE(Array(call(st, "intersect_shape", { q })).empty()); // No shape yet.
		EXPECT_TRUE(Array(call(st, "intersect_point", { Vector2(105, 5), -1 })).empty());
		EXPECT_TRUE(Array(call(st, "intersect_point", { Vector2(105, 5), 1 << 30 })).empty());
		EXPECT_TRUE(Dictionary(call(st, "intersect_ray", { Vector2(NAN, 0), Vector2(200, 0) })).empty());
		// The setter and the query after it print one message between them, the fifth in the list
		// below.
		q->set_shape_rid(box_body); // Not a shape.
		EXPECT_TRUE(Dictionary(call(st, "get_rest_info", { q })).empty());
		q->set_margin(-1);
		q->set_motion(Vector2(INFINITY, 0));
		// Refused values leave the earlier ones in place, here still the defaults.
		EXPECT_EQ(q->get_margin(), 0);
		EXPECT_EQ(q->get_motion(), Vector2());
		// The whole list is compared, so an extra, missing or reordered message fails the test.
		EXPECT_EQ(e.texts, (std::vector<std::string>{ "The query has no shape.", "A query gives between 0 and 2048 results.",
									"A query gives between 0 and 2048 results.", "A ray's ends must be finite.", "No shape with this RID.",
									"The query's margin must be finite and not negative.", "The query's motion must be finite." }));
	}
	// This shape overlaps the box, so if the lock were ignored the queries would have something to
	// find.
	q->set_shape_rid(circle(5));
	q->set_transform(Transform2D(0, Vector2(86, 0)));
	// Locking by hand puts the space in the state it has during a step, without needing a callback
	// from inside one.
	state->space->lock();
	{
		Errors e;
		EXPECT_EQ(server->space_get_direct_state(space), nullptr);
		EXPECT_EQ(server->body_get_direct_state(ball), nullptr);
		EXPECT_TRUE(Dictionary(call(st, "intersect_ray", { Vector2(-50, 0), Vector2(200, 0) })).empty());
		EXPECT_TRUE(Dictionary(call(st, "get_rest_info", { q })).empty());
		EXPECT_TRUE(Array(call(st, "cast_motion", { q })).empty());
		// Stops the test before the indexing below could run past the end of the list.
		ASSERT_GE(e.texts.size(), 2u);
		// The text is the server's condition as written in its source, so renaming a variable
		// there changes it. "__null" is what NULL expands to in GCC and Clang.
		EXPECT_EQ(e.texts[0], "Condition \"(using_threads && !doing_sync) || space->is_locked()\" is true. Returned: __null");
		EXPECT_EQ(e.texts[1], "Condition \"body->get_space()->is_locked()\" is true. Returned: __null");
		// One message for each of the five refused calls.
		EXPECT_EQ(e.texts.size(), 5u);
	}
	state->space->unlock();
	// This body is never put in a space, which is a different refusal from the locked one.
	RID loose = keep(server->body_create());
	Errors e;
	EXPECT_EQ(server->body_get_direct_state(loose), nullptr);
	EXPECT_EQ(e.texts, (std::vector<std::string>{ "Condition \"!body->get_space()\" is true. Returned: __null" }));
}

// A script may keep the body state it was handed. Once the body is freed
// the state refuses instead of reading freed memory.
TEST_F(DirectSpaceStateTest, AKeptBodyStateRefusesOnceItsBodyIsFreed) {
	RID ghost = body(BODY_MODE_RIGID, circle(3), Vector2(0, -50));
	Object *st = server->body_get_direct_state(ghost);
	ASSERT_TRUE(st);
	// Shows that the state works while the body lives, so the identity transform returned later
	// comes from the refusal.
	EXPECT_EQ(Transform2D(call(st, "get_transform", {})).get_origin(), Vector2(0, -50));
	// The test frees this body itself, so it must first leave the fixture's list of owned objects.
	owned.erase(std::find(owned.begin(), owned.end(), ghost));
	server->free(ghost);
	Errors e;
	EXPECT_EQ(Transform2D(call(st, "get_transform", {})), Transform2D());
	EXPECT_EQ(int(call(st, "get_contact_count", {})), 0);
	EXPECT_EQ(int64_t(call(st, "get_contact_collider_id", { 0 })), 0);
	(void)call(st, "set_linear_velocity", { Vector2(1, 1) });
	(void)call(st, "integrate_forces", {});
	EXPECT_EQ(call(st, "get_space_state", {}).operator Object *(), nullptr);
	// Six calls were made since the collector started, so at least one message each. The loop then
	// checks that no other kind of error was printed.
	EXPECT_GE(e.texts.size(), 6u);
	for (const std::string &t : e.texts) {
		EXPECT_EQ(t, "The body of this state has been freed.");
	}
}

} // namespace
