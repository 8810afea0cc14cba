// The direct-state queries against a small fixed scene, with results worked
// out by hand: a 20 × 20 box at (100, 0), a circle of radius 10 at (0, 0)
// and an area over both.
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

namespace {

class DirectSpaceStateTest : public Physics2DTest {
protected:
	RID box_body, ball, area;
	Physics2DDirectSpaceStateSW *state = nullptr;

	void SetUp() override {
		Physics2DTest::SetUp();
		box_body = body(BODY_MODE_STATIC, rect(Vector2(10, 10)), Vector2(100, 0));
		ball = body(BODY_MODE_STATIC, circle(10), Vector2(0, 0));
		area = keep(server->area_create());
		server->area_add_shape(area, rect(Vector2(500, 500)));
		server->area_set_space(area, space);
		server->area_set_collision_layer(area, 2);
		steps(1);
		state = server->space_get_direct_state(space);
		ASSERT_NE(state, nullptr);
	}
};

TEST_F(DirectSpaceStateTest, RaysReportTheNearestHitAndHonourFilters) {
	Physics2DRayResult r;
	ASSERT_TRUE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r));
	EXPECT_EQ(r.rid, ball);
	EXPECT_NEAR(r.position.x, -10, 1e-4f);
	EXPECT_NEAR(r.normal.x, -1, 1e-4f);
	ASSERT_TRUE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, { ball }));
	EXPECT_EQ(r.rid, box_body);
	EXPECT_NEAR(r.position.x, 90, 1e-4f);
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, { ball, box_body }));
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 0), Vector2(200, 0), r, {}, 2)); // Only the area's layer...
	EXPECT_TRUE(state->intersect_ray(Vector2(-600, 0), Vector2(200, 0), r, {}, 2, false, true)); // ...and areas asked for.
	EXPECT_EQ(r.rid, area);
	EXPECT_FALSE(state->intersect_ray(Vector2(-50, 50), Vector2(200, 50), r));
}

TEST_F(DirectSpaceStateTest, PointsAndShapesFindWhatContainsOrTouchesThem) {
	Physics2DShapeResult res[4];
	ASSERT_EQ(state->intersect_point(Vector2(105, 5), res, 4), 1);
	EXPECT_EQ(res[0].rid, box_body);
	EXPECT_EQ(state->intersect_point(Vector2(9, 9), res, 4), 0); // In the circle's box, not in the circle.
	EXPECT_EQ(state->intersect_point(Vector2(9, 9), res, 4, {}, 0xFFFFFFFF, true, true), 1); // The area.

	CircleShape2DSW probe;
	probe.set_data(45);
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 0)), Vector2(), 0, res, 4), 2);
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 100)), Vector2(), 0, res, 4), 0);
	EXPECT_EQ(state->intersect_shape(&probe, Transform2D(0, Vector2(50, 100)), Vector2(0, -100), 0, res, 4), 2);
}

TEST_F(DirectSpaceStateTest, CastMotionAndRestInfoMatchTheGeometry) {
	CircleShape2DSW probe;
	probe.set_data(5);
	real_t safe, unsafe;
	// From x = 40 towards the box face at 90: touching after 45 of 100.
	ASSERT_TRUE(state->cast_motion(&probe, Transform2D(0, Vector2(40, 0)), Vector2(100, 0), 0, safe, unsafe, { ball }));
	EXPECT_NEAR(safe, 0.45f, 0.005f);
	EXPECT_GE(unsafe, safe);
	EXPECT_TRUE(state->cast_motion(&probe, Transform2D(0, Vector2(40, 50)), Vector2(100, 0), 0, safe, unsafe));
	EXPECT_EQ(safe, 1);

	Physics2DShapeRestInfo info;
	ASSERT_TRUE(state->rest_info(&probe, Transform2D(0, Vector2(86, 0)), Vector2(), 0, info));
	EXPECT_EQ(info.rid, box_body);
	EXPECT_NEAR(info.point.x, 90, 1e-3f);
	EXPECT_NEAR(info.normal.x, -1, 1e-3f);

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
	EXPECT_NEAR(r.motion.x, 45, 0.5f);
	EXPECT_EQ(r.collider, box_body);
	EXPECT_NEAR(r.collision_normal.x, -1, 1e-3f);
	EXPECT_FALSE(server->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(0, 100), true, 0, &r));
	// Not during a step, and not with a bad motion.
	EXPECT_FALSE(server->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(NAN, 0), true, 0, &r));
}

} // namespace
