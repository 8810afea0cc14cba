// Per-shape signals of areas and rigid bodies (their order against the
// object signals), areas seeing areas, an area's gravity and damping felt by
// the bodies inside, and a rigid body's own integration and applied forces.
#include "tests/scene/2d/physics_nodes_2d_fixture.h"

#include "servers/physics_2d_direct_state.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using Events = std::vector<String>;

// Adds a shape owner holding p_shape at p_offset.
void add_shape(CollisionObject2D *p_obj, const Ref<Shape2D> &p_shape, Vector2 p_offset) {
	uint32_t owner = p_obj->create_shape_owner(p_obj);
	p_obj->shape_owner_add_shape(owner, p_shape);
	p_obj->shape_owner_set_transform(owner, Transform2D(0, p_offset));
}

Ref<RectangleShape2D> box(Vector2 p_extents) {
	Ref<RectangleShape2D> b = znew(RectangleShape2D);
	b->set_extents(p_extents);
	return b;
}

Ref<CircleShape2D> disc(real_t p_radius) {
	Ref<CircleShape2D> c = znew(CircleShape2D);
	c->set_radius(p_radius);
	return c;
}

class PhysicsSignals2DTest : public PhysicsNodes2DTest {
protected:
	PhysicsSignalCounter *counter = nullptr;
	void SetUp() override {
		PhysicsNodes2DTest::SetUp();
		counter = znew(PhysicsSignalCounter);
	}
	void TearDown() override {
		zdelete(counter);
		PhysicsNodes2DTest::TearDown();
	}
	void watch_area(Area2D *p_area) {
		counter->watch(p_area, "body_entered", "in");
		counter->watch(p_area, "body_exited", "out");
		counter->watch(p_area, "body_shape_entered", "shape_in", true);
		counter->watch(p_area, "body_shape_exited", "shape_out", true);
	}
	Physics2DDirectBodyState *state_of(CollisionObject2D *p_body) {
		Physics2DDirectBodyState *st = server->body_get_direct_state(p_body->get_rid());
		EXPECT_TRUE(st);
		return st;
	}
};

// A ball crosses an area of two overlapping shapes: the object comes in
// before its first shape and leaves after its last. Turning monitoring off
// while it is inside reports each shape pair, then the object.
TEST_F(PhysicsSignals2DTest, AreaShapeSignalsNestInsideTheObjectSignals) {
	Area2D *zone = make<Area2D>("Zone", box(Vector2(27.5f, 20)), Vector2());
	zone->shape_owner_set_transform(zone->get_shape_owners()[0], Transform2D(0, Vector2(-22.5f, 0))); // x in [-50, 5]
	add_shape(zone, box(Vector2(27.5f, 20)), Vector2(22.5f, 0)); // x in [-5, 50]
	RigidBody2D *ball = make<RigidBody2D>("Ball", disc(5), Vector2(-100, 0));
	ball->set_gravity_scale(0);
	ball->set_linear_damp(0);
	ball->set_linear_velocity(Vector2(600, 0)); // 10 units a step.
	watch_area(zone);

	step(20);
	EXPECT_GT(ball->get_position().x, 60);
	EXPECT_EQ(counter->events, (Events{ "in>Ball", "shape_in>Ball:0/0", "shape_in>Ball:0/1", "shape_out>Ball:0/0", "shape_out>Ball:0/1", "out>Ball" }));
	for (const RID &r : counter->shape_rids) {
		EXPECT_EQ(r, ball->get_rid());
	}

	counter->events.clear();
	ball->set_linear_velocity(Vector2());
	server->body_set_state(ball->get_rid(), Physics2D::BODY_STATE_TRANSFORM, Transform2D()); // Outside a tree.
	step(2);
	EXPECT_EQ(counter->events, (Events{ "in>Ball", "shape_in>Ball:0/0", "shape_in>Ball:0/1" }));
	EXPECT_TRUE(zone->overlaps_body(ball));
	counter->events.clear();
	zone->set_monitoring(false);
	EXPECT_EQ(counter->events, (Events{ "shape_out>Ball:0/0", "shape_out>Ball:0/1", "out>Ball" }));
	EXPECT_EQ(zone->get_overlapping_bodies().size(), 0);
	step(2);
	EXPECT_EQ(counter->events.size(), 3u); // Nothing more while off.

	zdelete(ball);
	zdelete(zone);
}

// Two areas see each other when both are monitorable; an area that is not
// monitorable still sees the other but is not seen.
TEST_F(PhysicsSignals2DTest, AreasSeeOtherMonitorableAreas) {
	for (bool b_monitorable : { true, false }) {
		SCOPED_TRACE(b_monitorable ? "both monitorable" : "B not monitorable");
		counter->events.clear();
		Area2D *a = znew(Area2D);
		a->set_name("A");
		Area2D *b = znew(Area2D);
		b->set_name("B");
		b->set_monitorable(b_monitorable);
		counter->watch(a, "area_entered", "a_in");
		counter->watch(a, "area_shape_entered", "a_shape_in", true);
		counter->watch(b, "area_entered", "b_in");
		add_shape(a, box(Vector2(10, 10)), Vector2());
		add_shape(b, box(Vector2(10, 10)), Vector2());
		server->area_set_transform(a->get_rid(), Transform2D(0, Vector2(0, 0)));
		server->area_set_transform(b->get_rid(), Transform2D(0, Vector2(5, 0)));
		server->area_set_space(a->get_rid(), space);
		server->area_set_space(b->get_rid(), space);
		step(2);
		Events expected = b_monitorable ? Events{ "a_in>B", "a_shape_in>B:0/0", "b_in>A" } : Events{ "b_in>A" };
		std::sort(counter->events.begin(), counter->events.end());
		EXPECT_EQ(counter->events, expected);
		EXPECT_EQ(a->overlaps_area(b), b_monitorable);
		EXPECT_TRUE(b->overlaps_area(a));
		zdelete(a);
		zdelete(b);
	}
}

// The gravity and damping a body inside an area feels, by override mode,
// against hand-worked numbers (the space's default is 98 down, damping 0.1
// and 1).
TEST_F(PhysicsSignals2DTest, AreaGravityAndDampingReachTheBodiesInside) {
	struct Case {
		const char *name;
		Area2D::SpaceOverride mode;
		Vector2 vec;
		bool point;
		real_t scale;
		Vector2 body_at;
		Vector2 gravity;
		real_t linear_damp, angular_damp;
	};
	const Case cases[] = {
		{ "disabled leaves the default", Area2D::SPACE_OVERRIDE_DISABLED, Vector2(1, 0), false, 0, Vector2(), Vector2(0, 98), 0.1f, 1 },
		{ "replace", Area2D::SPACE_OVERRIDE_REPLACE, Vector2(1, 0), false, 0, Vector2(), Vector2(100, 0), 5, 3 },
		{ "combine adds the default", Area2D::SPACE_OVERRIDE_COMBINE, Vector2(1, 0), false, 0, Vector2(), Vector2(100, 98), 5.1f, 4 },
		{ "point pulls to the centre", Area2D::SPACE_OVERRIDE_REPLACE, Vector2(), true, 0, Vector2(30, 40), Vector2(-60, -80), 5, 3 },
		{ "point weakens with distance", Area2D::SPACE_OVERRIDE_REPLACE, Vector2(), true, 0.1f, Vector2(30, 40), Vector2(-60, -80) / 36, 5, 3 },
		{ "point in the area's own space", Area2D::SPACE_OVERRIDE_REPLACE, Vector2(30, 0), true, 0, Vector2(30, 40), Vector2(0, -100), 5, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Area2D *field = make<Area2D>("Field", box(Vector2(100, 100)), Vector2());
		field->set_space_override_mode(c.mode);
		field->set_gravity(100);
		field->set_gravity_vector(c.vec);
		field->set_gravity_is_point(c.point);
		field->set_gravity_distance_scale(c.scale);
		field->set_linear_damp(5);
		field->set_angular_damp(3);
		RigidBody2D *ball = make<RigidBody2D>("Ball", disc(1), c.body_at);
		step(3);
		Physics2DDirectBodyState *st = state_of(ball);
		ASSERT_TRUE(st);
		EXPECT_NEAR(st->get_total_gravity().x, c.gravity.x, 0.05f);
		EXPECT_NEAR(st->get_total_gravity().y, c.gravity.y, 0.05f);
		EXPECT_NEAR(st->get_total_linear_damp(), c.linear_damp, 1e-4f);
		EXPECT_NEAR(st->get_total_angular_damp(), c.angular_damp, 1e-4f);
		zdelete(ball);
		zdelete(field);
	}
}

// Of two replacing areas the body feels the higher priority's, also after
// the priorities change while it is inside; the area's signals stay quiet
// (its pairs are made again within one step).
TEST_F(PhysicsSignals2DTest, ChangedPrioritiesReorderTheAreasABodyIsIn) {
	Area2D *east = make<Area2D>("East", box(Vector2(100, 100)), Vector2());
	Area2D *up = make<Area2D>("Up", box(Vector2(100, 100)), Vector2());
	for (Area2D *a : { east, up }) {
		a->set_space_override_mode(Area2D::SPACE_OVERRIDE_REPLACE);
		a->set_gravity(100);
	}
	east->set_gravity_vector(Vector2(1, 0));
	east->set_priority(1);
	up->set_gravity_vector(Vector2(0, -1));
	up->set_priority(2);
	RigidBody2D *ball = make<RigidBody2D>("Ball", disc(1), Vector2());
	watch_area(east);
	step(3);
	EXPECT_EQ(state_of(ball)->get_total_gravity(), Vector2(0, -100));
	counter->events.clear();
	east->set_priority(3); // Between a flush and a step, as a script would.
	server->end_sync();
	server->step(1.0f / 60);
	step(2);
	EXPECT_EQ(state_of(ball)->get_total_gravity(), Vector2(100, 0));
	EXPECT_TRUE(counter->events.empty());
	EXPECT_TRUE(east->overlaps_body(ball));
	zdelete(ball);
	zdelete(up);
	zdelete(east);
}

TEST_F(PhysicsSignals2DTest, BadAreaSettingsAreRefusedAndTheOldValueKept) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t inf = std::numeric_limits<real_t>::infinity();
	Area2D *area = znew(Area2D);
	RID rid = area->get_rid();
	struct Case {
		const char *name;
		std::function<void()> set_bad;
		std::function<bool()> kept;
	};
	const Case cases[] = {
		{ "gravity NaN", [&] { area->set_gravity(nan); },
				[&] { return area->get_gravity() == 98 && real_t(server->area_get_param(rid, Physics2D::AREA_PARAM_GRAVITY)) == 98; } },
		{ "gravity vector infinite", [&] { area->set_gravity_vector(Vector2(inf, 0)); },
				[&] { return area->get_gravity_vector() == Vector2(0, 1) && Vector2(server->area_get_param(rid, Physics2D::AREA_PARAM_GRAVITY_VECTOR)) == Vector2(0, 1); } },
		{ "negative distance scale", [&] { area->set_gravity_distance_scale(-1); }, [&] { return area->get_gravity_distance_scale() == 0; } },
		{ "negative damping", [&] { area->set_linear_damp(-0.5f); },
				[&] { return area->get_linear_damp() == 0.1f && real_t(server->area_get_param(rid, Physics2D::AREA_PARAM_LINEAR_DAMP)) == 0.1f; } },
		{ "angular damping NaN", [&] { area->set_angular_damp(nan); }, [&] { return area->get_angular_damp() == 1; } },
		{ "priority infinite", [&] { area->set_priority(inf); }, [&] { return area->get_priority() == 0; } },
		{ "unknown override mode", [&] { area->set_space_override_mode(7); }, [&] { return area->get_space_override_mode() == Area2D::SPACE_OVERRIDE_DISABLED; } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		c.set_bad();
		EXPECT_TRUE(c.kept());
	}
	zdelete(area);
}

// A ball lands on the second shape of a two-shape floor and is kicked off:
// its shape signals name the floor's shape 1 and nest inside the object
// signals. A body with its own integrator feels no gravity until it
// integrates itself; an applied force holds another up.
TEST_F(PhysicsSignals2DTest, RigidBodyShapeSignalsOwnIntegrationAndAppliedForces) {
	StaticBody2D *floor_body = make<StaticBody2D>("Floor", box(Vector2(50, 10)), Vector2(0, 100));
	floor_body->shape_owner_set_transform(floor_body->get_shape_owners()[0], Transform2D(0, Vector2(-50, 0)));
	add_shape(floor_body, box(Vector2(50, 10)), Vector2(50, 0));
	RigidBody2D *ball = make<RigidBody2D>("Ball", disc(10), Vector2(50, 0));
	ball->set_contact_monitor(true);
	ball->set_max_contacts_reported(4);
	counter->watch(ball, "body_entered", "in");
	counter->watch(ball, "body_exited", "out");
	counter->watch(ball, "body_shape_entered", "shape_in", true);
	counter->watch(ball, "body_shape_exited", "shape_out", true);

	RigidBody2D *own = make<RigidBody2D>("Own", disc(10), Vector2(-300, 0));
	own->set_use_custom_integrator(true);
	RigidBody2D *held = make<RigidBody2D>("Held", disc(10), Vector2(300, 0));
	held->set_applied_force(Vector2(0, -98)); // Mass 1 against 98 down.
	held->set_applied_torque(20); // Spins fast enough to stay awake.

	step(120);
	EXPECT_NEAR(ball->get_position().y, 80, 1.0);
	EXPECT_EQ(counter->events, (Events{ "in>Floor", "shape_in>Floor:1/0" }));
	EXPECT_EQ(counter->shape_rids[0], floor_body->get_rid());
	counter->events.clear();
	ball->apply_central_impulse(Vector2(0, -300));
	step(5);
	EXPECT_EQ(counter->events, (Events{ "shape_out>Floor:1/0", "out>Floor" }));

	EXPECT_EQ(own->get_position(), Vector2(-300, 0));
	EXPECT_EQ(own->get_linear_velocity(), Vector2());
	Physics2DDirectBodyState *st = state_of(own);
	ASSERT_TRUE(st);
	st->integrate_forces(); // One step of gravity and damping, as the server would.
	EXPECT_NEAR(st->get_linear_velocity().y, 98.0f / 60 * (1 - 0.1f / 60), 1e-4f);
	step(1);
	EXPECT_GT(own->get_position().y, 0.02f);

	EXPECT_NEAR(held->get_position().y, 0, 1e-3f);
	EXPECT_EQ(held->get_applied_force(), Vector2(0, -98));
	EXPECT_EQ(held->get_applied_torque(), 20);
	EXPECT_GT(held->get_angular_velocity(), 0);

	zdelete(held);
	zdelete(own);
	zdelete(ball);
	zdelete(floor_body);
}

} // namespace
