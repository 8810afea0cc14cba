// Joints in the space step: a pin holds a pendulum (and a chain) at its
// length, a groove keeps its body on the segment, a spring swings with the
// period and decay of a damped oscillator, jointed bodies collide only when
// allowed, one island sleeps and wakes whole, and freed or departed bodies
// leave their joints harmless. Bad joint input is refused with a message.
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/constraint_2d_sw.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

class Joints2DTest : public Physics2DTest {
protected:
	void SetUp() override {
		Physics2DTest::SetUp();
		// Motion keeps its energy unless a test asks otherwise.
		server->area_set_param(space, AREA_PARAM_LINEAR_DAMP, 0);
		server->area_set_param(space, AREA_PARAM_ANGULAR_DAMP, 0);
	}

	void no_gravity() { server->area_set_param(space, AREA_PARAM_GRAVITY, 0); }

	void release(RID p_rid) {
		server->free(p_rid);
		owned.erase(std::find(owned.begin(), owned.end(), p_rid));
	}

	bool has_joint(RID p_body) {
		for (const auto &c : server->get_body(p_body)->get_constraints()) {
			if (c.first->kind == Constraint2DSW::KIND_JOINT) {
				return true;
			}
		}
		return false;
	}
};

// Every report made while it lives, condition and message together.
class Reports {
	ErrorHandlerList handler;
	static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
		((Reports *)p_self)->all += std::string(p_error) + " " + (p_message ? p_message : "") + "\n";
	}

public:
	std::string all;
	Reports() {
		handler.errfunc = on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~Reports() { remove_error_handler(&handler); }
};

TEST_F(Joints2DTest, APinHoldsAPendulumAtItsLengthWhileItSwings) {
	RID post = body(BODY_MODE_STATIC, rect(Vector2(4, 4)), Vector2(0, 0));
	struct Case {
		const char *name;
		bool to_post; // Else pinned to the world.
		real_t max_force;
		bool holds;
	};
	// Started level, a 100 px pendulum swings through the bottom at about
	// 140 px/s and nearly reaches the other side after a half period of
	// about 3.7 s. A pin allowed less force than the bob's weight (98) lets go.
	const Case cases[] = {
		{ "world", false, 3.40282e38f, true },
		{ "static body", true, 3.40282e38f, true },
		{ "weak pin", false, 10, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID bob = body(BODY_MODE_RIGID, circle(5), Vector2(100, 0));
		RID pin = keep(server->pin_joint_create(Vector2(0, 0), bob, c.to_post ? post : RID()));
		ASSERT_TRUE(pin.is_valid());
		server->joint_set_param(pin, JOINT_PARAM_MAX_FORCE, c.max_force);
		real_t worst = 0, least_x = 1e9f, most_y = -1e9f;
		for (int i = 0; i < 240; i++) {
			steps(1);
			worst = MAX(worst, Math::abs(pos(bob).length() - 100));
			least_x = MIN(least_x, pos(bob).x);
			most_y = MAX(most_y, pos(bob).y);
		}
		if (c.holds) {
			EXPECT_LT(worst, 0.5f);
			EXPECT_GT(most_y, 99.5f);
			EXPECT_LT(least_x, -90);
			EXPECT_FALSE(sleeping(bob));
		} else {
			EXPECT_GT(pos(bob).length(), 150);
		}
		release(pin);
		release(bob);
	}

	// A chain of three links, each pinned at the centre of the one above.
	std::vector<RID> links;
	RID above;
	for (int i = 0; i < 3; i++) {
		RID link = body(BODY_MODE_RIGID, circle(5), Vector2(20.0f * (i + 1), 0));
		keep(server->pin_joint_create(Vector2(20.0f * i, 0), link, above));
		links.push_back(link);
		above = link;
	}
	real_t worst = 0;
	for (int i = 0; i < 240; i++) {
		steps(1);
		Vector2 top;
		for (const RID &l : links) {
			worst = MAX(worst, Math::abs(pos(l).distance_to(top) - 20));
			top = pos(l);
		}
	}
	EXPECT_LT(worst, 1.0f);
	EXPECT_GT(pos(links[2]).y, 30); // It fell and swung.
}

TEST_F(Joints2DTest, APinClosesItsErrorAtItsBiasRate) {
	no_gravity();
	struct Case {
		const char *name;
		real_t bias, space_bias, max_bias;
		real_t after_three; // px: 10 × (1 − bias)³, or 10 − 3 steps × max_bias ÷ 60.
	};
	// Each step moves the body by bias × error (through its biased velocity,
	// so it is left still), at most max_bias × step.
	const Case cases[] = {
		{ "the space's default", 0, 0.2f, 3.40282e38f, 10 * 0.8f * 0.8f * 0.8f },
		{ "another space default", 0, 0.5f, 3.40282e38f, 10 * 0.125f },
		{ "its own bias", 0.8f, 0.2f, 3.40282e38f, 10 * 0.008f },
		{ "bounded by max bias", 0.8f, 0.2f, 30, 10 - 1.5f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		server->space_set_param(space, SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, c.space_bias);
		RID bob = body(BODY_MODE_RIGID, circle(5), Vector2(100, 0));
		RID pin = keep(server->pin_joint_create(Vector2(100, 0), bob));
		server->joint_set_param(pin, JOINT_PARAM_BIAS, c.bias);
		server->joint_set_param(pin, JOINT_PARAM_MAX_BIAS, c.max_bias);
		server->body_set_state(bob, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(110, 0)));
		steps(3);
		EXPECT_NEAR(pos(bob).x - 100, c.after_three, 0.01f);
		EXPECT_NEAR(vel(bob).x, 0, 0.001f);
		release(pin);
		release(bob);
	}
}

TEST_F(Joints2DTest, JointsAndContactsOfOneIslandComeToRestTogether) {
	// Two boxes hinged at a corner fall onto a floor and settle leaning on
	// each other (an A-frame on two corners), then sleep as one island, the
	// hinge held and neither box deeper in the floor than contacts allow.
	server->area_set_param(space, AREA_PARAM_LINEAR_DAMP, 0.1f);
	server->area_set_param(space, AREA_PARAM_ANGULAR_DAMP, 1);
	body(BODY_MODE_STATIC, rect(Vector2(200, 10)), Vector2(0, 10));
	RID box = rect(Vector2(5, 5));
	RID left = body(BODY_MODE_RIGID, box, Vector2(-5, -30));
	RID right = body(BODY_MODE_RIGID, box, Vector2(5, -40), 0.3f);
	const Vector2 hinge(0, -35);
	const Vector2 on_left(5, -5);
	const Vector2 on_right = Transform2D(0.3f, Vector2(5, -40)).affine_inverse().xform(hinge);
	keep(server->pin_joint_create(hinge, left, right));
	int asleep_at = -1;
	for (int i = 0; i < 300 && asleep_at < 0; i++) {
		steps(1);
		if (sleeping(left) && sleeping(right)) {
			asleep_at = i;
		}
	}
	EXPECT_GE(asleep_at, 0);
	Transform2D tl = server->body_get_state(left, BODY_STATE_TRANSFORM);
	Transform2D tr = server->body_get_state(right, BODY_STATE_TRANSFORM);
	EXPECT_LT(tl.xform(on_left).distance_to(tr.xform(on_right)), 0.5f);
	for (const Transform2D &t : { tl, tr }) {
		real_t lowest = -1e9f;
		for (Vector2 corner : { Vector2(-5, -5), Vector2(5, -5), Vector2(-5, 5), Vector2(5, 5) }) {
			lowest = MAX(lowest, t.xform(corner).y);
		}
		EXPECT_NEAR(lowest, 0, 0.35f); // On the floor, at most the allowed 0.3 px in.
	}
}

TEST_F(Joints2DTest, AGrooveKeepsItsBodyOnTheSegment) {
	struct Case {
		const char *name;
		bool on_static; // Else the groove is fixed in the world.
		real_t angle; // Of the groove, from its first end.
		real_t kick; // Speed along the groove at the start.
		real_t end; // Where along the groove the body comes to rest.
	};
	// Level grooves hold against gravity and stop the body at the end it is
	// sent to; tilted ones let it slide down to their lower end.
	const Case cases[] = {
		{ "level, kicked on", false, 0, 400, 200 },
		{ "level, kicked back", false, 0, -400, 0 },
		{ "tilted down, on a body", true, Math_PI / 6, 0, 200 },
		{ "tilted up, on a body", true, -Math_PI / 6, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector2 axis(Math::cos(c.angle), Math::sin(c.angle));
		Vector2 g1(300, 50);
		RID rail = c.on_static ? body(BODY_MODE_STATIC, rect(Vector2(2, 2)), g1, c.angle) : RID();
		RID slider = body(BODY_MODE_RIGID, circle(5), g1 + axis * 50);
		RID groove = keep(server->groove_joint_create(g1, g1 + axis * 200, g1 + axis * 50, rail, slider));
		ASSERT_TRUE(groove.is_valid());
		server->body_set_state(slider, BODY_STATE_LINEAR_VELOCITY, axis * c.kick);
		real_t off = 0, least = 1e9f, most = -1e9f;
		for (int i = 0; i < 180; i++) {
			steps(1);
			Vector2 d = pos(slider) - g1;
			off = MAX(off, Math::abs(d.cross(axis)));
			least = MIN(least, d.dot(axis));
			most = MAX(most, d.dot(axis));
		}
		EXPECT_LT(off, 0.5f);
		// Never past an end, even at 6.7 px a step.
		EXPECT_GT(least, -0.05f);
		EXPECT_LT(most, 200.05f);
		EXPECT_NEAR((pos(slider) - g1).dot(axis), c.end, 0.5f);
		release(groove);
		release(slider);
		if (rail.is_valid()) {
			release(rail);
		}
	}
}

TEST_F(Joints2DTest, ASpringSwingsWithTheOscillatorsPeriodAndDecay) {
	no_gravity();
	struct Case {
		real_t mass, stiffness, damping;
	};
	const Case cases[] = { { 1, 20, 0 }, { 2, 20, 0 }, { 1, 20, 0.5f }, { 1, 80, 1 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mass " << c.mass << " stiffness " << c.stiffness << " damping " << c.damping);
		RID bob = body(BODY_MODE_RIGID, circle(5), Vector2(150, 0));
		server->body_set_param(bob, BODY_PARAM_MASS, c.mass);
		RID spring = keep(server->damped_spring_joint_create(Vector2(0, 0), Vector2(150, 0), RID(), bob));
		EXPECT_FLOAT_EQ(server->damped_string_joint_get_param(spring, DAMPED_STRING_REST_LENGTH), 150);
		server->damped_string_joint_set_param(spring, DAMPED_STRING_REST_LENGTH, 100);
		server->damped_string_joint_set_param(spring, DAMPED_STRING_STIFFNESS, c.stiffness);
		server->damped_string_joint_set_param(spring, DAMPED_STRING_DAMPING, c.damping);

		// Damped oscillator by hand: x'' = -(k x + c x') / m about the rest
		// length, started 50 px out: peaks every 2π / √(k/m − (c/2m)²) s,
		// 50 e^(−c t / 2m) px out.
		const real_t dt = 1.0f / 60.0f;
		real_t omega = Math::sqrt(c.stiffness / c.mass - (c.damping / (2 * c.mass)) * (c.damping / (2 * c.mass)));
		real_t period = Math_TAU / omega;
		std::vector<real_t> x = { 150 };
		for (int i = 0; i < 480; i++) {
			steps(1);
			x.push_back(pos(bob).x);
		}
		std::vector<int> peaks;
		for (size_t i = 1; i + 1 < x.size(); i++) {
			if (x[i] > x[i - 1] && x[i] >= x[i + 1] && x[i] > 100.5f) {
				peaks.push_back((int)i);
			}
		}
		ASSERT_GE(peaks.size(), 2u);
		real_t measured = (peaks.back() - peaks.front()) * dt / (peaks.size() - 1);
		EXPECT_NEAR(measured, period, period * 0.03f);
		for (int p : peaks) {
			SCOPED_TRACE(p);
			real_t expected = 50 * Math::exp(-c.damping * p * dt / (2 * c.mass));
			EXPECT_NEAR(x[p] - 100, expected, 2.5f);
		}
		EXPECT_NEAR(pos(bob).y, 0, 0.01f);
		release(spring);
		release(bob);
	}
}

TEST_F(Joints2DTest, JointedBodiesCollideOnlyWhenAllowed) {
	no_gravity();
	RID box = rect(Vector2(5, 5));
	RID a = body(BODY_MODE_RIGID, box, Vector2(0, 0));
	RID b = body(BODY_MODE_RIGID, box, Vector2(6, 0));
	// A spring without force or damping: the joint holds nothing by itself.
	RID spring = keep(server->damped_spring_joint_create(Vector2(0, 0), Vector2(6, 0), a, b));
	server->damped_string_joint_set_param(spring, DAMPED_STRING_STIFFNESS, 0);
	server->damped_string_joint_set_param(spring, DAMPED_STRING_DAMPING, 0);
	auto gap = [&]() { return pos(b).x - pos(a).x; };
	auto overlap_again = [&]() {
		server->body_set_state(a, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 0)));
		server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(6, 0)));
		server->body_set_state(a, BODY_STATE_LINEAR_VELOCITY, Vector2());
		server->body_set_state(b, BODY_STATE_LINEAR_VELOCITY, Vector2());
		// Still bodies fall asleep again at once unless their still time restarts.
		server->body_set_state(a, BODY_STATE_SLEEPING, false);
		server->body_set_state(b, BODY_STATE_SLEEPING, false);
	};

	EXPECT_TRUE(server->joint_is_disabled_collisions_between_bodies(spring));
	steps(30);
	EXPECT_NEAR(gap(), 6, 0.01f);
	server->joint_disable_collisions_between_bodies(spring, false);
	EXPECT_FALSE(server->joint_is_disabled_collisions_between_bodies(spring));
	steps(60);
	EXPECT_GT(gap(), 9.5f);

	// The user's own exception outlives the joint turning collisions off and
	// on again, and the joint's end.
	overlap_again();
	server->body_add_collision_exception(a, b);
	server->joint_disable_collisions_between_bodies(spring, true);
	server->joint_disable_collisions_between_bodies(spring, false);
	release(spring);
	steps(30);
	EXPECT_NEAR(gap(), 6, 0.01f);
	server->body_remove_collision_exception(a, b);
	server->body_set_state(a, BODY_STATE_SLEEPING, false);
	steps(60);
	EXPECT_GT(gap(), 9.5f);

	// Two joints between the same bodies: collisions stay off until both allow them.
	overlap_again();
	RID pin1 = keep(server->pin_joint_create(Vector2(3, 0), a, b));
	RID pin2 = keep(server->pin_joint_create(Vector2(3, 0), a, b));
	server->joint_disable_collisions_between_bodies(pin1, false);
	server->joint_set_param(pin1, JOINT_PARAM_MAX_FORCE, 0);
	server->joint_set_param(pin2, JOINT_PARAM_MAX_FORCE, 0);
	steps(30);
	EXPECT_NEAR(gap(), 6, 0.01f);
	server->joint_disable_collisions_between_bodies(pin2, false);
	steps(60);
	EXPECT_GT(gap(), 9.5f);
}

TEST_F(Joints2DTest, AJointMakesOneIslandThatSleepsAndWakesWhole) {
	no_gravity();
	RID a = body(BODY_MODE_RIGID, circle(5), Vector2(0, 0));
	RID b = body(BODY_MODE_RIGID, circle(5), Vector2(100, 0));
	steps(1);
	EXPECT_EQ(server->get_process_info(INFO_ISLAND_COUNT), 0); // Nothing binds them yet.
	keep(server->damped_spring_joint_create(Vector2(0, 0), Vector2(100, 0), a, b));
	steps(1);
	EXPECT_EQ(server->get_process_info(INFO_ISLAND_COUNT), 1);
	int slept_a = -1, slept_b = -1;
	for (int i = 0; i < 60; i++) {
		steps(1);
		if (slept_a < 0 && sleeping(a)) {
			slept_a = i;
		}
		if (slept_b < 0 && sleeping(b)) {
			slept_b = i;
		}
	}
	EXPECT_GE(slept_a, 0);
	EXPECT_EQ(slept_a, slept_b);

	// A push on one wakes the other through the joint, which then pulls it along.
	// By hand: the pair's centre drifts at 25 px/s and the stretch swings as
	// (50 / ω) sin ωt with ω = √(2 × 20), so half a second later
	// b.x = 100 − 12.5 + (25 / ω) sin(ω / 2) ≈ 87.4.
	server->body_apply_central_impulse(a, Vector2(-50, 0));
	steps(1);
	EXPECT_FALSE(sleeping(a));
	EXPECT_FALSE(sleeping(b));
	steps(29);
	EXPECT_NEAR(pos(b).x, 87.4f, 0.5f);
}

TEST_F(Joints2DTest, FreedOrDepartedBodiesLeaveTheirJointsHarmless) {
	RID a = body(BODY_MODE_RIGID, circle(5), Vector2(20, 0));
	RID b = body(BODY_MODE_RIGID, circle(5), Vector2(40, 0));
	RID top = keep(server->pin_joint_create(Vector2(0, 0), a));
	RID middle = keep(server->pin_joint_create(Vector2(20, 0), b, a));
	steps(30);
	RID gone = a;
	release(a);
	// Both joints outlive the body and bind nothing: b falls freely.
	EXPECT_FALSE(has_joint(b));
	EXPECT_FALSE(server->get_body(b)->has_exception(gone));
	real_t vy = vel(b).y;
	steps(30);
	EXPECT_NEAR(vel(b).y - vy, 98 * 0.5f, 1);
	for (RID j : { top, middle }) {
		EXPECT_EQ(server->joint_get_type(j), JOINT_PIN);
		server->pin_joint_set_param(j, PIN_JOINT_SOFTNESS, 1);
		EXPECT_FLOAT_EQ(server->pin_joint_get_param(j, PIN_JOINT_SOFTNESS), 1);
	}
	release(top);

	// A body that leaves the space, or lives in another one, is not pulled
	// into this space's step; its partner moves as if unbound.
	RID other_space = server->space_create();
	server->space_set_active(other_space, true);
	server->area_set_param(other_space, AREA_PARAM_LINEAR_DAMP, 0);
	struct Case {
		const char *name;
		RID to; // The departed body's new space.
		real_t drop; // How far it falls in half a second there (stepped once a step).
	};
	const Case cases[] = { { "no space", RID(), 0 }, { "another space", other_space, 98.0f / 3600 * (29 * 30 / 2) } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID gone = body(BODY_MODE_RIGID, circle(5), Vector2(500, 0));
		RID stays = body(BODY_MODE_RIGID, circle(5), Vector2(600, 0));
		RID spring = keep(server->damped_spring_joint_create(Vector2(500, 0), Vector2(600, 0), gone, stays));
		server->damped_string_joint_set_param(spring, DAMPED_STRING_REST_LENGTH, 0);
		server->body_set_space(gone, c.to);
		real_t x = pos(stays).x;
		steps(30);
		EXPECT_NEAR(pos(stays).x, x, 0.01f);
		EXPECT_NEAR(pos(gone).y, c.drop, 0.1f);
		release(gone);
		release(spring);
		release(stays);
	}
	server->free(other_space);
}

TEST_F(Joints2DTest, BadJointInputIsRefusedWithAMessage) {
	RID a = body(BODY_MODE_RIGID, circle(5), Vector2(0, 0));
	RID b = body(BODY_MODE_RIGID, circle(5), Vector2(50, 0));
	RID bogus = RID::from_uint64(0x123456789ull);
	const Vector2 nan(NAN, 0);
	struct Make {
		std::function<RID()> make;
		const char *message;
	};
	const Make makes[] = {
		{ [&] { return server->pin_joint_create(nan, a, b); }, "A joint's anchor must be finite and within range." },
		{ [&] { return server->pin_joint_create(Vector2(1e30f, 0), a, b); }, "A joint's anchor must be finite and within range." },
		{ [&] { return server->pin_joint_create(Vector2(), a, a); }, "A joint cannot bind a body to itself." },
		{ [&] { return server->pin_joint_create(Vector2(), RID(), RID()); }, "A joint needs at least one body." },
		{ [&] { return server->pin_joint_create(Vector2(), bogus, b); }, "Condition \"!body_a\" is true." },
		{ [&] { return server->damped_spring_joint_create(Vector2(), Vector2(INFINITY, 0), a, b); }, "A joint's anchors must be finite and within range." },
		{ [&] { return server->damped_spring_joint_create(Vector2(), Vector2(), a, bogus); }, "Condition \"!body_b\" is true." },
		{ [&] { return server->groove_joint_create(Vector2(1, 1), Vector2(1, 1), Vector2(), a, b); }, "A groove needs two different ends." },
	};
	for (const Make &m : makes) {
		SCOPED_TRACE(m.message);
		Reports reports;
		RID made = m.make();
		EXPECT_FALSE(made.is_valid());
		EXPECT_NE(reports.all.find(m.message), std::string::npos) << reports.all;
	}
	EXPECT_FALSE(has_joint(a));

	RID pin = keep(server->pin_joint_create(Vector2(25, 0), a, b));
	RID spring = keep(server->damped_spring_joint_create(Vector2(0, 0), Vector2(50, 0), a, b));
	struct Set {
		std::function<void()> set;
		std::function<real_t()> get;
		real_t kept;
		const char *message;
	};
	auto joint_param = [&](JointParam p_param) { return [=, this] { return server->joint_get_param(pin, p_param); }; };
	auto spring_param = [&](DampedStringParam p_param) { return [=, this] { return server->damped_string_joint_get_param(spring, p_param); }; };
	auto softness = [&] { return server->pin_joint_get_param(pin, PIN_JOINT_SOFTNESS); };
	const Set sets[] = {
		{ [&] { server->joint_set_param(pin, JOINT_PARAM_BIAS, 2); }, joint_param(JOINT_PARAM_BIAS), 0, "A joint's bias must be between 0 and 1" },
		{ [&] { server->joint_set_param(pin, JOINT_PARAM_BIAS, NAN); }, joint_param(JOINT_PARAM_BIAS), 0, "A joint's bias must be between 0 and 1" },
		{ [&] { server->joint_set_param(pin, JOINT_PARAM_MAX_BIAS, -1); }, joint_param(JOINT_PARAM_MAX_BIAS), 3.40282e38f, "A joint's max bias must be finite and not negative." },
		{ [&] { server->joint_set_param(pin, JOINT_PARAM_MAX_FORCE, INFINITY); }, joint_param(JOINT_PARAM_MAX_FORCE), 3.40282e38f, "A joint's max force must be finite and not negative." },
		{ [&] { server->joint_set_param(pin, (JointParam)7, 1); }, joint_param(JOINT_PARAM_BIAS), 0, "Unknown joint parameter." },
		{ [&] { server->pin_joint_set_param(pin, PIN_JOINT_SOFTNESS, -1); }, softness, 0, "A pin joint's softness must be finite and not negative." },
		{ [&] { server->pin_joint_set_param(spring, PIN_JOINT_SOFTNESS, 1); }, softness, 0, "Condition \"joint->get_type() != JOINT_PIN\" is true." },
		{ [&] { server->damped_string_joint_set_param(spring, DAMPED_STRING_STIFFNESS, -5); }, spring_param(DAMPED_STRING_STIFFNESS), 20, "A spring's stiffness must be finite and not negative." },
		{ [&] { server->damped_string_joint_set_param(spring, DAMPED_STRING_DAMPING, NAN); }, spring_param(DAMPED_STRING_DAMPING), 1.5f, "A spring's damping must be finite and not negative." },
		{ [&] { server->damped_string_joint_set_param(spring, DAMPED_STRING_REST_LENGTH, -1); }, spring_param(DAMPED_STRING_REST_LENGTH), 50, "A spring's rest length must be finite and not negative." },
		{ [&] { server->damped_string_joint_set_param(pin, DAMPED_STRING_STIFFNESS, 1); }, spring_param(DAMPED_STRING_STIFFNESS), 20, "Condition \"joint->get_type() != JOINT_DAMPED_SPRING\" is true." },
		{ [&] { server->joint_set_param(bogus, JOINT_PARAM_BIAS, 0.5f); }, [&] { return server->joint_get_param(bogus, JOINT_PARAM_BIAS); }, 0, "Condition \"!joint\" is true." },
	};
	for (const Set &s : sets) {
		SCOPED_TRACE(s.message);
		Reports reports;
		s.set();
		EXPECT_NE(reports.all.find(s.message), std::string::npos) << reports.all;
		EXPECT_FLOAT_EQ(s.get(), s.kept);
	}
	{
		Reports reports;
		EXPECT_EQ(server->joint_get_type(bogus), JOINT_PIN);
		EXPECT_TRUE(server->joint_is_disabled_collisions_between_bodies(bogus));
		server->joint_disable_collisions_between_bodies(bogus, false);
		EXPECT_NE(reports.all.find("Condition \"!joint\" is true."), std::string::npos);
	}
	EXPECT_EQ(server->joint_get_type(spring), JOINT_DAMPED_SPRING);
	steps(60);
	for (RID r : { a, b }) {
		EXPECT_TRUE(std::isfinite(pos(r).x) && std::isfinite(pos(r).y));
	}
	EXPECT_NEAR(pos(a).distance_to(pos(b)), 50, 0.5f); // The pin still holds.
}

} // namespace
