// CollisionPolygon2D: concave outlines split into convex parts that tile the
// outline exactly, bad outlines refused with their reason, and the node's
// shapes in a live space, solid or hollow by build mode.
#include "tests/scene/2d/physics_nodes_2d_fixture.h"

#include "core/error/error_macros.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d_direct_state.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using Points = std::vector<Vector2>;

real_t area_of(const Points &p_pts) {
	real_t a = 0;
	for (size_t i = 0; i < p_pts.size(); i++) {
		a += p_pts[i].cross(p_pts[(i + 1) % p_pts.size()]);
	}
	return a / 2;
}

// Even-odd test against the outline.
bool inside(const Points &p_pts, Vector2 p) {
	bool in = false;
	for (size_t i = 0, j = p_pts.size() - 1; i < p_pts.size(); j = i++) {
		const Vector2 &a = p_pts[i], &b = p_pts[j];
		if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
			in = !in;
		}
	}
	return in;
}

PoolVector<Vector2> pool(const Points &p_pts) {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : p_pts) {
		(void)arr.push_back(p);
	}
	return arr;
}

// A U open at the top (y grows down): a notch x in [-10, 10], y in [-30, 10].
const Points U_SHAPE = { Vector2(-30, -30), Vector2(-10, -30), Vector2(-10, 10), Vector2(10, 10), Vector2(10, -30), Vector2(30, -30), Vector2(30, 30),
	Vector2(-30, 30) };

TEST(CollisionPolygon2DDecompose, ConvexPartsTileTheOutline) {
	Points star;
	for (int i = 0; i < 10; i++) {
		real_t r = i % 2 ? 20 : 50;
		star.push_back(Vector2(std::cos(i * Math_PI / 5), std::sin(i * Math_PI / 5)) * r);
	}
	Points comb; // Five teeth hanging from a bar: many reflex corners.
	comb.push_back(Vector2(0, 0));
	comb.push_back(Vector2(100, 0));
	for (int t = 4; t >= 0; t--) {
		comb.push_back(Vector2(t * 20 + 20, 50));
		comb.push_back(Vector2(t * 20 + 10, 10));
		comb.push_back(Vector2(t * 20, 50));
	}
	comb.pop_back();
	comb.push_back(Vector2(0, 50));
	struct Case {
		const char *name;
		Points polygon;
		size_t max_parts; // What a good split needs at most.
	};
	const Case cases[] = {
		{ "square, one winding", { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }, 1 },
		{ "square, the other winding", { Vector2(0, 10), Vector2(10, 10), Vector2(10, 0), Vector2(0, 0) }, 1 },
		{ "repeated and in-line points dropped", { Vector2(0, 0), Vector2(5, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 0) }, 1 },
		{ "L", { Vector2(0, 0), Vector2(20, 0), Vector2(20, 10), Vector2(10, 10), Vector2(10, 20), Vector2(0, 20) }, 2 },
		{ "U", U_SHAPE, 3 },
		{ "star", star, 6 },
		{ "comb", comb, 11 },
		// Two corners a hair apart, far from each other along the outline:
		// the sliver between them is no part.
		{ "corner repeated later", { Vector2(0, 0), Vector2(40, 0), Vector2(40, 30), Vector2(30, 30), Vector2(30, 10), Vector2(20, 10), Vector2(20, 6e-39f),
											 Vector2(6e-39f, 6e-39f), Vector2(6e-39f, 5.98e-39f), Vector2(6.03e-39f, 10) },
				3 },
		// Two corners 1e-9 apart with a third 512 away: a sliver the
		// server's float turn tests see as a line.
		{ "sliver across a long edge", { Vector2(0, -25443.38671875f), Vector2(1.2544558e-27f, 0), Vector2(-8192, 7.130647e-41f), Vector2(-2.7195217e-20f, -6.601874e-23f),
											   Vector2(32.150978f, 1.4444475e-33f), Vector2(1.5705664e-38f, 8.2653606e-10f), Vector2(0, 0), Vector2(-512, 2.0120096f) },
				8 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Points> parts;
		EXPECT_EQ(CollisionPolygon2D::decompose(c.polygon, parts), String());
		ASSERT_FALSE(parts.empty());
		EXPECT_LE(parts.size(), c.max_parts);
		real_t sum = 0;
		for (const Points &part : parts) {
			ASSERT_GE(part.size(), 3u);
			// The server takes every part as it is.
			ConvexPolygonShape2DSW shape;
			shape.set_data(pool(part));
			const Vector2 *kept = nullptr;
			real_t radius = 0;
			EXPECT_EQ(shape.get_core(kept, radius), (int)part.size());
			for (size_t i = 0; i < part.size(); i++) { // Strictly convex, wound one way.
				const Vector2 &a = part[i], &b = part[(i + 1) % part.size()], &d = part[(i + 2) % part.size()];
				EXPECT_GT((b - a).cross(d - b), 0);
			}
			Vector2 centre;
			for (const Vector2 &p : part) {
				centre += p;
			}
			EXPECT_TRUE(inside(c.polygon, centre / real_t(part.size())));
			sum += area_of(part);
		}
		// All inside and adding up to the whole: no gaps, no overlaps.
		EXPECT_NEAR(sum, std::abs(area_of(c.polygon)), 1e-2f);
	}
}

// Seeded random star-shaped outlines (every one simple, many reflex
// corners): the same tiling holds for each.
TEST(CollisionPolygon2DDecompose, RandomOutlinesAreTiledToo) {
	uint32_t seed = 12345;
	auto rnd = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return real_t(seed >> 8) / real_t(1 << 24);
	};
	for (int iter = 0; iter < 500; iter++) {
		int n = 3 + int(rnd() * 120);
		Points poly;
		for (int i = 0; i < n; i++) {
			real_t a = (i + rnd() * 0.9f) / n * Math_TAU;
			poly.push_back(Vector2(std::cos(a), std::sin(a)) * (5 + rnd() * 100));
		}
		std::vector<Points> parts;
		ASSERT_EQ(CollisionPolygon2D::decompose(poly, parts), String()) << "outline " << iter;
		real_t sum = 0;
		for (const Points &part : parts) {
			for (size_t i = 0; i < part.size(); i++) {
				const Vector2 &a = part[i], &b = part[(i + 1) % part.size()], &d = part[(i + 2) % part.size()];
				ASSERT_GT((b - a).cross(d - b), 0) << "outline " << iter;
			}
			sum += area_of(part);
		}
		real_t whole = std::abs(area_of(poly));
		ASSERT_NEAR(sum, whole, 1e-3f * whole) << "outline " << iter;
	}
}

TEST(CollisionPolygon2DDecompose, UnusableOutlinesSayWhy) {
	Points many;
	for (int i = 0; i < CollisionPolygon2D::MAX_SOLID_POINTS + 1; i++) {
		real_t t = real_t(i) / (CollisionPolygon2D::MAX_SOLID_POINTS + 1) * Math_TAU;
		many.push_back(Vector2(std::cos(t), std::sin(t)) * 1000);
	}
	struct Case {
		const char *name;
		Points polygon;
		const char *reason;
	};
	const Case cases[] = {
		{ "two points", { Vector2(0, 0), Vector2(10, 0) }, "The polygon needs at least 3 distinct points." },
		{ "one point thrice", { Vector2(1, 1), Vector2(1, 1), Vector2(1, 1) }, "The polygon needs at least 3 distinct points." },
		{ "on one line", { Vector2(0, 0), Vector2(10, 0), Vector2(20, 0), Vector2(5, 0) }, "The polygon has no area: its points lie on one line." },
		{ "bow tie", { Vector2(0, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 10) }, "The polygon crosses itself; it cannot be split into convex parts." },
		{ "too many points", many, "The polygon has more than 1024 points; build it as segments." },
		// A comb whose one far corner once made the split keep a single tooth.
		{ "far point", { Vector2(0, 0), Vector2(-1.58e29f, 30), Vector2(30, 10), Vector2(20, 10), Vector2(20, 30), Vector2(10, 30), Vector2(10, 10), Vector2(0, 10) },
				"The polygon has a point that is not finite or lies beyond 10000000 on an axis." },
		{ "just beyond range", { Vector2(0, 0), Vector2(1.01e7f, 0), Vector2(0, 10) }, "The polygon has a point that is not finite or lies beyond 10000000 on an axis." },
		{ "NaN", { Vector2(0, 0), Vector2(10, NAN), Vector2(0, 10) }, "The polygon has a point that is not finite or lies beyond 10000000 on an axis." },
		{ "infinity", { Vector2(0, 0), Vector2(INFINITY, 0), Vector2(0, 10) }, "The polygon has a point that is not finite or lies beyond 10000000 on an axis." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Points> parts;
		EXPECT_EQ(CollisionPolygon2D::decompose(c.polygon, parts), String(c.reason));
		EXPECT_TRUE(parts.empty());
	}
}

class CollisionPolygon2DTest : public PhysicsNodes2DTest {
protected:
	SceneTree *tree = nullptr;
	void SetUp() override {
		PhysicsNodes2DTest::SetUp();
		tree = znew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		zdelete(tree);
		PhysicsNodes2DTest::TearDown();
	}
	Physics2DDirectSpaceState *space_state() {
		Viewport *root = Object::cast_to<Viewport>(tree->get_root());
		return root->get_world_2d()->get_direct_space_state();
	}
};

// The U as solids is filled but keeps its notch; as segments only the
// outline collides, so a point inside the wall is free.
TEST_F(CollisionPolygon2DTest, SolidsFillTheOutlineAndSegmentsKeepItHollow) {
	StaticBody2D *body = znew(StaticBody2D);
	CollisionPolygon2D *poly = znew(CollisionPolygon2D);
	poly->set_polygon(pool(U_SHAPE));
	poly->set_position(Vector2(100, 0)); // The node's own transform places the shapes.
	body->add_child(poly);
	tree->get_root()->add_child(body);
	RID rid = body->get_rid();
	EXPECT_EQ(server->body_get_shape_count(rid), 3);
	step(1);

	Physics2DDirectSpaceState *st = space_state();
	ASSERT_TRUE(st);
	Physics2DRayResult hit;
	ASSERT_TRUE(st->intersect_ray(Vector2(100, -100), Vector2(100, 100), hit)); // Down the notch to its floor.
	EXPECT_NEAR(hit.position.y, 10, 1e-3f);
	EXPECT_NEAR(hit.normal.y, -1, 1e-3f);
	Physics2DShapeResult res[4];
	EXPECT_EQ(st->intersect_point(Vector2(120, 0), res, 4), 1); // Inside the right wall.
	EXPECT_EQ(st->intersect_point(Vector2(100, 0), res, 4), 0); // In the notch.

	poly->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
	ASSERT_EQ(server->body_get_shape_count(rid), 1);
	Ref<ConcavePolygonShape2D> outline = body->shape_owner_get_shape(body->get_shape_owners()[0], 0);
	ASSERT_TRUE(outline.is_valid());
	EXPECT_EQ(outline->get_segments().size(), 16); // 8 edges, the last closing the loop.
	step(1);
	st = space_state();
	ASSERT_TRUE(st->intersect_ray(Vector2(100, -100), Vector2(100, 100), hit));
	EXPECT_NEAR(hit.position.y, 10, 1e-3f);
	EXPECT_EQ(st->intersect_point(Vector2(120, 0), res, 4), 0);

	poly->set_disabled(true);
	step(1);
	EXPECT_FALSE(space_state()->intersect_ray(Vector2(100, -100), Vector2(100, 100), hit));
}

// A one-way T-shaped platform (two convex parts, both one-way): a ball
// falling on it lands; a ball thrown up through its stem passes.
TEST_F(CollisionPolygon2DTest, OneWayPolygonsHoldFromAboveOnly) {
	StaticBody2D *platform = znew(StaticBody2D);
	CollisionPolygon2D *poly = znew(CollisionPolygon2D);
	poly->set_polygon(pool({ Vector2(-50, -5), Vector2(50, -5), Vector2(50, 5), Vector2(10, 5), Vector2(10, 25), Vector2(-10, 25), Vector2(-10, 5),
			Vector2(-50, 5) }));
	poly->set_one_way_collision(true);
	platform->add_child(poly);
	tree->get_root()->add_child(platform);
	ASSERT_GE(server->body_get_shape_count(platform->get_rid()), 2);

	auto ball = [&](Vector2 p_at, Vector2 p_velocity, real_t p_gravity_scale) {
		RigidBody2D *b = znew(RigidBody2D);
		CollisionShape2D *cs = znew(CollisionShape2D);
		Ref<CircleShape2D> c = znew(CircleShape2D);
		c->set_radius(5);
		cs->set_shape(c);
		b->add_child(cs);
		b->set_position(p_at);
		b->set_gravity_scale(p_gravity_scale);
		b->set_linear_velocity(p_velocity);
		tree->get_root()->add_child(b);
		return b;
	};
	RigidBody2D *lander = ball(Vector2(30, -40), Vector2(), 1);
	RigidBody2D *riser = ball(Vector2(0, 60), Vector2(0, -600), 0);
	step(90);
	EXPECT_NEAR(lander->get_position().y, -10, 1.0);
	EXPECT_LT(riser->get_position().y, -100);
}

TEST_F(CollisionPolygon2DTest, BadPolygonsGiveNoShapesAndAMessage) {
	StaticBody2D *body = znew(StaticBody2D);
	CollisionPolygon2D *poly = znew(CollisionPolygon2D);
	body->add_child(poly);
	tree->get_root()->add_child(body);
	RID rid = body->get_rid();
	poly->set_polygon(pool(U_SHAPE));
	ASSERT_EQ(server->body_get_shape_count(rid), 3);

	struct Errors {
		ErrorHandlerList handler;
		std::vector<std::string> texts;
		static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
			static_cast<Errors *>(p_self)->texts.push_back(p_message && *p_message ? p_message : p_error);
		}
	} errors;
	errors.handler.errfunc = &Errors::on_error;
	errors.handler.userdata = &errors;
	add_error_handler(&errors.handler);
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	// Points no polygon may have are refused and the old one is kept.
	poly->set_polygon(pool({ Vector2(0, 0), Vector2(nan, 0), Vector2(0, 10) }));
	poly->set_polygon(pool({ Vector2(0, 0), Vector2(1e8, 0), Vector2(0, 10) }));
	EXPECT_EQ(poly->get_polygon().size(), 8);
	EXPECT_EQ(server->body_get_shape_count(rid), 3);
	// A bow tie is kept but gives no shapes; as segments it is usable.
	poly->set_polygon(pool({ Vector2(0, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 10) }));
	EXPECT_EQ(server->body_get_shape_count(rid), 0);
	poly->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
	EXPECT_EQ(server->body_get_shape_count(rid), 1);
	poly->set_polygon(pool({ Vector2(3, 3) }));
	EXPECT_EQ(server->body_get_shape_count(rid), 0);
	poly->set_build_mode(7);
	remove_error_handler(&errors.handler);
	EXPECT_EQ(errors.texts, (std::vector<std::string>{ "Polygon points must be finite and within 1e7 of the origin.",
									 "Polygon points must be finite and within 1e7 of the origin.",
									 "The polygon crosses itself; it cannot be split into convex parts.",
									 "The polygon needs at least 2 points to be built as segments.",
									 "Index p_mode = 7 is out of bounds (BUILD_SEGMENTS + 1 = 2)." }));
	EXPECT_EQ(poly->get_build_mode(), CollisionPolygon2D::BUILD_SEGMENTS);
}

} // namespace
