// The 2D physics nodes and shape resources against a live server: shape
// data reaching the server (and bad values refused), shape owners mapping to
// server indexes, a rigid body taking its transform and sleeping state from
// the server, and the contact monitor and area signals firing once.
#include "tests/scene/2d/physics_nodes_2d_fixture.h"

#include <functional>
#include <limits>

namespace {

// Exercises shape resources, shape owners and the static, rigid, kinematic and area nodes against
// a live server, with no scene tree involved. Tests that need motion build nodes with the
// fixture's make, which puts them straight into the test's space. Rigid bodies then advance
// through step, whose closing sync and flush bring the last step's results back to the nodes,
// while kinematic bodies move at once when their move methods are called. Nodes are deleted inside
// each test, before TearDown frees the space and the server.
TEST_F(PhysicsNodes2DTest, ShapeDataReachesTheServerAndBadValuesAreRefused) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t inf = std::numeric_limits<real_t>::infinity();
	// The setters take the base Shape2D pointer so that different shape types fit in one table. A
	// nil good_data means the exact server data is not compared for that row, as with the line;
	// its bad values are still checked.
	struct Case {
		const char *name;
		Ref<Shape2D> shape;
		std::function<void(Shape2D *)> set_good;
		Variant good_data;
		std::vector<std::function<void(Shape2D *)>> bad;
	};
	Ref<Shape2D> circle = znew(CircleShape2D);
	Ref<Shape2D> rect = znew(RectangleShape2D);
	Ref<Shape2D> capsule = znew(CapsuleShape2D);
	Ref<Shape2D> segment = znew(SegmentShape2D);
	Ref<Shape2D> ray = znew(RayShape2D);
	Ref<Shape2D> line = znew(LineShape2D);
	// These casts are unchecked, so each helper may be used only in the row that holds its own
	// shape type.
	auto C = [](Shape2D *s) { return static_cast<CircleShape2D *>(s); };
	auto R = [](Shape2D *s) { return static_cast<RectangleShape2D *>(s); };
	auto P = [](Shape2D *s) { return static_cast<CapsuleShape2D *>(s); };
	auto S = [](Shape2D *s) { return static_cast<SegmentShape2D *>(s); };
	auto Y = [](Shape2D *s) { return static_cast<RayShape2D *>(s); };
	auto L = [](Shape2D *s) { return static_cast<LineShape2D *>(s); };
	// The ray's server data is an array with the length first and the slip flag second, so the
	// order of these pushes matters.
	Array ray_data;
	ray_data.push_back(real_t(35));
	ray_data.push_back(true);
	std::vector<Case> cases = {
		{ "circle", circle, [&](Shape2D *s) { C(s)->set_radius(7); }, real_t(7),
				{ [&](Shape2D *s) { C(s)->set_radius(-1); }, [&](Shape2D *s) { C(s)->set_radius(nan); }, [&](Shape2D *s) { C(s)->set_radius(1e9); } } },
		{ "rectangle", rect, [&](Shape2D *s) { R(s)->set_extents(Vector2(3, 4)); }, Vector2(3, 4),
				{ [&](Shape2D *s) { R(s)->set_extents(Vector2(-3, 4)); }, [&](Shape2D *s) { R(s)->set_extents(Vector2(3, inf)); } } },
		{ "capsule", capsule, [&](Shape2D *s) { P(s)->set_radius(5); P(s)->set_height(12); }, Vector2(5, 12),
				{ [&](Shape2D *s) { P(s)->set_height(nan); }, [&](Shape2D *s) { P(s)->set_radius(-2); } } },
		{ "segment", segment, [&](Shape2D *s) { S(s)->set_a(Vector2(1, 2)); S(s)->set_b(Vector2(5, 6)); }, Rect2(1, 2, 5, 6),
				{ [&](Shape2D *s) { S(s)->set_a(Vector2(nan, 0)); }, [&](Shape2D *s) { S(s)->set_b(Vector2(0, 1e9)); } } },
		{ "ray", ray, [&](Shape2D *s) { Y(s)->set_length(35); Y(s)->set_slips_on_slope(true); }, ray_data,
				{ [&](Shape2D *s) { Y(s)->set_length(-5); }, [&](Shape2D *s) { Y(s)->set_length(inf); } } },
		{ "line", line, [&](Shape2D *s) { L(s)->set_normal(Vector2(0, -1)); L(s)->set_d(3); }, Variant(),
				{ [&](Shape2D *s) { L(s)->set_normal(Vector2()); }, [&](Shape2D *s) { L(s)->set_d(nan); } } },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(c.shape->get_rid().is_valid());
		c.set_good(c.shape.ptr());
		// This snapshot, not good_data, is what the bad values are compared with, so the line row
		// is covered as well. Variants are compared through their text form.
		Variant before = server->shape_get_data(c.shape->get_rid());
		if (c.good_data.get_type() != Variant::NIL) {
			EXPECT_EQ(String(before), String(c.good_data));
		}
		for (auto &bad : c.bad) {
			bad(c.shape.ptr());
			EXPECT_EQ(String(server->shape_get_data(c.shape->get_rid())), String(before));
		}
	}
	// The loop looked at the server's copy; these getters check that the resources kept the good
	// values on their own side too.
	EXPECT_EQ(C(circle.ptr())->get_radius(), 7);
	EXPECT_EQ(R(rect.ptr())->get_extents(), Vector2(3, 4));
	EXPECT_EQ(P(capsule.ptr())->get_height(), 12);

	// Freeing the last reference frees the server shape.
	RID rid = circle->get_rid();
	// The circle is held twice, by this local and by its table row, so both must be let go before
	// the server shape is freed. The handle is copied beforehand because the resource can't be
	// asked for it afterwards.
	circle.unref();
	for (Case &c : cases) {
		c.shape.unref();
	}
	EXPECT_EQ(server->shape_get_type(rid), Physics2DServer::SHAPE_CUSTOM); // What an unknown handle gives.
}

TEST_F(PhysicsNodes2DTest, ShapeOwnersMapToServerIndexesInOwnerOrder) {
	StaticBody2D *body = znew(StaticBody2D);
	Ref<Shape2D> a = znew(CircleShape2D);
	Ref<Shape2D> b = znew(RectangleShape2D);
	uint32_t first = body->create_shape_owner(body);
	uint32_t second = body->create_shape_owner(body);
	// Shapes are added to the second owner first, on purpose. Its shape starts at index 0 and is
	// pushed to index 2 once the first owner has two shapes of its own.
	body->shape_owner_add_shape(second, b);
	body->shape_owner_add_shape(first, a);
	body->shape_owner_add_shape(first, b);
	EXPECT_EQ(server->body_get_shape_count(body->get_rid()), 3);
	// Server indexes follow owner order, not the order shapes were added.
	EXPECT_EQ(body->shape_find_owner(0), first);
	EXPECT_EQ(body->shape_find_owner(1), first);
	EXPECT_EQ(body->shape_find_owner(2), second);
	// Three shapes occupy indexes 0 to 2, so 3 is past the end and gives 0, the value for no
	// owner.
	EXPECT_EQ(body->shape_find_owner(3), 0u);
	// Removing the first owner takes both its shapes away, and the second owner's shape moves down
	// from index 2 to 0. The rectangle is shared by both owners, yet only the first owner's use of
	// it goes.
	body->remove_shape_owner(first);
	EXPECT_EQ(server->body_get_shape_count(body->get_rid()), 1);
	EXPECT_EQ(body->shape_find_owner(0), second);
	EXPECT_FALSE(body->has_shape_owner(first));
	body->shape_owner_clear_shapes(second);
	EXPECT_EQ(server->body_get_shape_count(body->get_rid()), 0);
	zdelete(body);
}

TEST_F(PhysicsNodes2DTest, BodiesFallOntoAFloorAndTheirSignalsFireOnce) {
	Ref<RectangleShape2D> floor_box = znew(RectangleShape2D);
	floor_box->set_extents(Vector2(200, 10));
	Ref<CircleShape2D> ball_shape = znew(CircleShape2D);
	ball_shape->set_radius(10);
	Ref<RectangleShape2D> gate_box = znew(RectangleShape2D);
	gate_box->set_extents(Vector2(100, 5));

	StaticBody2D *floor_body = make<StaticBody2D>("Floor", floor_box, Vector2(0, 200));
	RigidBody2D *ball = make<RigidBody2D>("Ball", ball_shape, Vector2(0, 0));
	// Contact monitoring and a nonzero contact limit are set before the first step, so the landing
	// can be reported through body_entered.
	ball->set_contact_monitor(true);
	ball->set_max_contacts_reported(4);
	Area2D *gate = make<Area2D>("Gate", gate_box, Vector2(0, 100));

	PhysicsSignalCounter *counter = znew(PhysicsSignalCounter);
	// The bound argument arrives as the handler's last parameter and becomes the start of the key,
	// so a hit on the floor is counted under "ball_entered>Floor". The plain handler uses the tag
	// alone, hence "sleep".
	Vector<Variant> entered_args;
	entered_args.push_back(String("ball_entered"));
	ASSERT_EQ(ball->connect("body_entered", counter, "on_body", entered_args), OK);
	Vector<Variant> exited_args;
	exited_args.push_back(String("ball_exited"));
	ASSERT_EQ(ball->connect("body_exited", counter, "on_body", exited_args), OK);
	Vector<Variant> sleep_args;
	sleep_args.push_back(String("sleep"));
	ASSERT_EQ(ball->connect("sleeping_state_changed", counter, "on_plain", sleep_args), OK);
	Vector<Variant> gate_in;
	gate_in.push_back(String("gate_in"));
	ASSERT_EQ(gate->connect("body_entered", counter, "on_body", gate_in), OK);
	Vector<Variant> gate_out;
	gate_out.push_back(String("gate_out"));
	ASSERT_EQ(gate->connect("body_exited", counter, "on_body", gate_out), OK);

	step(30);
	// The server moved the body, and the node followed.
	EXPECT_GT(ball->get_position().y, 10);
	EXPECT_GT(ball->get_linear_velocity().y, 0);
	// Together with the first 30 frames this makes 300, or five seconds at 60 per second. The
	// floor's top is at 200 - 10 = 190, so a ball of radius 10 rests with its centre at 180.
	step(270);
	EXPECT_NEAR(ball->get_position().y, 180, 1.0);
	EXPECT_NEAR(ball->get_position().x, 0, 0.01);
	EXPECT_TRUE(ball->is_sleeping());
	EXPECT_EQ(counter->counts["ball_entered>Floor"], 1);
	// Looking up a key that was never counted inserts it with 0, so a signal that has not fired
	// reads as zero.
	EXPECT_EQ(counter->counts["ball_exited>Floor"], 0);
	EXPECT_EQ(counter->counts["sleep"], 1);
	EXPECT_EQ(counter->counts["gate_in>Ball"], 1);
	EXPECT_EQ(counter->counts["gate_out>Ball"], 1);
	EXPECT_EQ(ball->get_colliding_bodies().size(), 1);

	// Kicked up, the body leaves the floor and wakes: one exit, one wake.
	ball->apply_central_impulse(Vector2(0, -300));
	step(5);
	EXPECT_LT(ball->get_position().y, 179);
	EXPECT_EQ(counter->counts["ball_exited>Floor"], 1);
	// The count runs on from before: one change for falling asleep and one for waking.
	EXPECT_EQ(counter->counts["sleep"], 2);

	// The counter goes last, so a signal raised while the nodes are being deleted would still have
	// its receiver.
	zdelete(gate);
	zdelete(ball);
	zdelete(floor_body);
	zdelete(counter);
}

TEST_F(PhysicsNodes2DTest, BadBodySettingsAreRefusedAndTheOldValueKept) {
	RigidBody2D *body = znew(RigidBody2D);
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	body->set_mass(3);
	// The list covers zero, a negative, NaN and a finite value that is too large. Node and server
	// are both checked, since a setter could refuse on one side and still change the other.
	for (real_t bad : { real_t(0), real_t(-1), nan, real_t(1e12) }) {
		body->set_mass(bad);
		EXPECT_EQ(body->get_mass(), 3);
		EXPECT_EQ(server->body_get_param(body->get_rid(), Physics2D::BODY_PARAM_MASS), 3);
	}
	body->set_linear_velocity(Vector2(nan, 0));
	EXPECT_EQ(body->get_linear_velocity(), Vector2());
	body->set_mode(7);
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_RIGID);
	// A valid mode is sent through as well, to show that the setter does reach the server and the
	// refusal above was not just a dead call.
	body->set_mode(RigidBody2D::MODE_KINEMATIC);
	EXPECT_EQ(server->body_get_mode(body->get_rid()), Physics2D::BODY_MODE_KINEMATIC);
	zdelete(body);
}

TEST_F(PhysicsNodes2DTest, KinematicMovesStopAtAndSlideAlongWhatTheyMeet) {
	// A box room: floor at y = 100, ceiling at y = -100, wall at x = 100
	// (inner faces); the body is a 10-unit circle starting at the origin.
	Ref<RectangleShape2D> slab = znew(RectangleShape2D);
	// The slab spans x from -500 to 500, which the walker further down relies on, as it starts at
	// x = -300. Floor and ceiling share this one shape resource.
	slab->set_extents(Vector2(500, 10));
	Ref<RectangleShape2D> post = znew(RectangleShape2D);
	post->set_extents(Vector2(10, 500));
	Ref<CircleShape2D> round = znew(CircleShape2D);
	round->set_radius(10);
	StaticBody2D *floor_body = make<StaticBody2D>("Floor", slab, Vector2(0, 110));
	StaticBody2D *ceiling = make<StaticBody2D>("Ceiling", slab, Vector2(0, -110));
	StaticBody2D *wall = make<StaticBody2D>("Wall", post, Vector2(110, 0));
	KinematicBody2D *body = make<KinematicBody2D>("Mover", round, Vector2());

	struct Case {
		const char *name;
		Vector2 velocity; // Per second; one move is 1/60 s outside a tree.
		Vector2 start;
		bool floor, wall_hit, ceiling_hit;
		Vector2 end; // Where the centre must end, within 0.5.
		const char *collider;
	};
	// One move is velocity / 60, so (600, 6000) asks for (10, 100). From (0, 80) the circle meets
	// the floor after 10 units down, because its centre can't pass 100 - 10 = 90, and the sideways
	// part carries on to x = 10. The wall row is the same with the axes swapped.
	const Case cases[] = {
		{ "falls onto the floor and slides on", Vector2(600, 6000), Vector2(0, 80), true, false, false, Vector2(10, 90), "Floor" },
		{ "runs into the wall and slides down", Vector2(6000, 600), Vector2(80, 0), false, true, false, Vector2(90, 10), "Wall" },
		{ "jumps into the ceiling", Vector2(0, -6000), Vector2(0, -80), false, false, true, Vector2(0, -90), "Ceiling" },
		{ "moves freely in the middle", Vector2(600, 0), Vector2(0, 0), false, false, false, Vector2(10, 0), nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		body->set_position(c.start);
		// The up direction (0, -1) decides which surface counts as floor, wall or ceiling; y grows
		// downwards, so up is negative.
		body->move_and_slide(c.velocity, Vector2(0, -1));
		EXPECT_EQ(body->is_on_floor(), c.floor);
		EXPECT_EQ(body->is_on_wall(), c.wall_hit);
		EXPECT_EQ(body->is_on_ceiling(), c.ceiling_hit);
		EXPECT_NEAR(body->get_position().x, c.end.x, 0.5);
		EXPECT_NEAR(body->get_position().y, c.end.y, 0.5);
		if (c.collider) {
			// This must be an assert, because reading collision 0 below needs at least one to
			// exist.
			ASSERT_GE(body->get_slide_count(), 1);
			Node *hit = Object::cast_to<Node>(body->get_slide_collision(0)->get_collider());
			ASSERT_TRUE(hit);
			EXPECT_EQ(String(hit->get_name()), String(c.collider));
		} else {
			EXPECT_EQ(body->get_slide_count(), 0);
		}
	}

	// move_and_collide stops at the floor, facing up, and test_only leaves
	// the body where it was.
	body->set_position(Vector2(0, 50));
	Ref<KinematicCollision2D> col = body->move_and_collide(Vector2(0, 100), true, true, true);
	ASSERT_TRUE(col.is_valid());
	EXPECT_EQ(body->get_position(), Vector2(0, 50));
	EXPECT_NEAR(col->get_normal().y, -1, 1e-3);
	// From y = 50 the centre can go 40 units before it stops at 90. The real move below therefore
	// leaves 100 - 40 = 60 as remainder.
	EXPECT_NEAR(col->get_travel().y, 40, 0.5);
	col = body->move_and_collide(Vector2(0, 100));
	ASSERT_TRUE(col.is_valid());
	EXPECT_NEAR(body->get_position().y, 90, 0.5);
	EXPECT_NEAR(col->get_remainder().y, 60, 0.5);
	// A non-finite motion is refused and moves nothing.
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	EXPECT_TRUE(body->move_and_collide(Vector2(nan, 0)).is_null());
	EXPECT_EQ(body->move_and_slide(Vector2(0, nan)), Vector2());
	EXPECT_NEAR(body->get_position().y, 90, 0.5);

	// A box resting within the margin of the floor still finds the floor
	// below it, frame after frame, while it walks.
	Ref<RectangleShape2D> feet = znew(RectangleShape2D);
	feet->set_extents(Vector2(8, 8));
	KinematicBody2D *walker = make<KinematicBody2D>("Walker", feet, Vector2(-300, 60));
	Vector2 velocity(30, 0);
	int floor_frames = 0;
	for (int i = 0; i < 120; i++) {
		velocity.y += 980.0f / 60;
		// The returned velocity is fed back in, so the downward speed stopped by the floor does
		// not pile up from frame to frame.
		velocity = walker->move_and_slide(velocity, Vector2(0, -1));
		floor_frames += walker->is_on_floor() ? 1 : 0;
		EXPECT_FALSE(walker->is_on_ceiling());
	}
	EXPECT_TRUE(walker->is_on_floor());
	// Falling 32 units from 60 to 92 takes about 15 frames at this gravity, which leaves some 105
	// on the floor. The bound of 100 allows for only a few missed frames.
	EXPECT_GT(floor_frames, 100);
	EXPECT_NEAR(walker->get_position().y, 92, 0.5);
	// 30 units per second over 120 frames is 60 units, from -300 to -240; sliding on the floor
	// must not slow the walk.
	EXPECT_NEAR(walker->get_position().x, -240, 1.0);
	zdelete(walker);

	zdelete(body);
	zdelete(wall);
	zdelete(ceiling);
	zdelete(floor_body);
}

} // namespace
