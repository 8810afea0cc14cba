// The narrow phase on every convex pair and the special kinds, against
// overlaps worked out by hand, and the shape checks that refuse bad data.
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include "core/math/math_funcs.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Contacts {
	std::vector<std::pair<Vector2, Vector2>> pairs;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		static_cast<Contacts *>(p_self)->pairs.push_back({ p_a, p_b });
	}
	// Deepest penetration along p_normal (the direction from A towards B).
	real_t depth_along(const Vector2 &p_normal) const {
		real_t d = 0;
		for (const auto &p : pairs) {
			d = MAX(d, (p.first - p.second).dot(p_normal));
		}
		return d;
	}
};

std::unique_ptr<Shape2DSW> make(Shape2DType p_type, const Variant &p_data) {
	std::unique_ptr<Shape2DSW> s;
	switch (p_type) {
		case SHAPE2D_LINE:
			s.reset(new LineShape2DSW);
			break;
		case SHAPE2D_RAY:
			s.reset(new RayShape2DSW);
			break;
		case SHAPE2D_SEGMENT:
			s.reset(new SegmentShape2DSW);
			break;
		case SHAPE2D_CIRCLE:
			s.reset(new CircleShape2DSW);
			break;
		case SHAPE2D_RECTANGLE:
			s.reset(new RectangleShape2DSW);
			break;
		case SHAPE2D_CAPSULE:
			s.reset(new CapsuleShape2DSW);
			break;
		case SHAPE2D_CONVEX_POLYGON:
			s.reset(new ConvexPolygonShape2DSW);
			break;
		default:
			s.reset(new ConcavePolygonShape2DSW);
			break;
	}
	s->set_data(p_data);
	return s;
}

PoolVector<Vector2> points(std::initializer_list<Vector2> p_points) {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : p_points) {
		arr.push_back(p);
	}
	return arr;
}

Array line_data(Vector2 p_normal, real_t p_d) {
	Array a;
	a.push_back(p_normal);
	a.push_back(p_d);
	return a;
}

// B always sits below A (y down), so the contact normal from A towards B is +y.
TEST(CollisionSolver2DSWTest, EachPairFindsTheHandComputedOverlap) {
	struct Case {
		const char *name;
		Shape2DType a;
		Variant data_a;
		Vector2 pos_a;
		Shape2DType b;
		Variant data_b;
		Vector2 pos_b;
		bool touch;
		real_t depth;
	};
	const Variant box = Vector2(5, 5);
	const Variant tri = points({ Vector2(-5, -5), Vector2(5, -5), Vector2(0, 5) });
	const Case cases[] = {
		{ "rect-rect", SHAPE2D_RECTANGLE, box, Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(2, 9), true, 1 },
		{ "rect-rect apart", SHAPE2D_RECTANGLE, box, Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(0, 10.5f), false, 0 },
		{ "circle-circle", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_CIRCLE, 5, Vector2(0, 8), true, 2 },
		{ "circle-circle apart", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_CIRCLE, 5, Vector2(7.2f, 7.2f), false, 0 },
		{ "circle-rect", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(0, 9.5f), true, 0.5f },
		// The circle's centre is 7.07 from the box's corner: apart, though the boxes overlap.
		{ "circle-rect corner", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(10, 10), false, 0 },
		{ "capsule-rect", SHAPE2D_CAPSULE, Vector2(2, 6), Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(0, 9), true, 1 },
		{ "capsule-capsule", SHAPE2D_CAPSULE, Vector2(2, 6), Vector2(0, 0), SHAPE2D_CAPSULE, Vector2(2, 6), Vector2(0, 9.5f), true, 0.5f },
		{ "segment-circle", SHAPE2D_SEGMENT, Rect2(-10, 0, 10, 0), Vector2(0, 0), SHAPE2D_CIRCLE, 5, Vector2(3, 4), true, 1 },
		{ "segment-segment crossing", SHAPE2D_SEGMENT, Rect2(-5, 0, 5, 0), Vector2(0, 0), SHAPE2D_SEGMENT, Rect2(0, -5, 0, 5), Vector2(0, 4), true, 1 },
		{ "segment-rect", SHAPE2D_SEGMENT, Rect2(-10, 0, 10, 0), Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(0, 4), true, 1 },
		{ "convex-rect", SHAPE2D_CONVEX_POLYGON, tri, Vector2(0, 0), SHAPE2D_RECTANGLE, box, Vector2(0, 9), true, 1 },
		{ "convex-circle", SHAPE2D_CONVEX_POLYGON, tri, Vector2(0, 0), SHAPE2D_CIRCLE, 2, Vector2(0, 6), true, 1 },
		{ "convex-capsule apart", SHAPE2D_CONVEX_POLYGON, tri, Vector2(0, 0), SHAPE2D_CAPSULE, Vector2(1, 2), Vector2(0, 9), false, 0 },
		{ "rect-concave", SHAPE2D_RECTANGLE, box, Vector2(0, 0), SHAPE2D_CONCAVE_POLYGON, points({ Vector2(-20, 4), Vector2(20, 4), Vector2(20, 4), Vector2(20, -40) }), Vector2(0, 0), true, 1 },
		{ "circle-line", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_LINE, line_data(Vector2(0, -1), 0), Vector2(0, 4), true, 1 },
		{ "circle-line apart", SHAPE2D_CIRCLE, 5, Vector2(0, 0), SHAPE2D_LINE, line_data(Vector2(0, -1), 0), Vector2(0, 6), false, 0 },
		{ "ray-rect", SHAPE2D_RAY, 10, Vector2(0, -2), SHAPE2D_RECTANGLE, box, Vector2(0, 10), true, 3 },
		{ "ray-rect short", SHAPE2D_RAY, 2, Vector2(0, -2), SHAPE2D_RECTANGLE, box, Vector2(0, 10), false, 0 },
		{ "ray-ray", SHAPE2D_RAY, 10, Vector2(0, 0), SHAPE2D_RAY, 10, Vector2(0, 1), false, 0 },
		{ "line-line", SHAPE2D_LINE, line_data(Vector2(0, -1), 0), Vector2(), SHAPE2D_LINE, line_data(Vector2(0, 1), 0), Vector2(), false, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		auto a = make(c.a, c.data_a);
		auto b = make(c.b, c.data_b);
		Contacts contacts;
		bool hit = CollisionSolver2DSW::solve(a.get(), Transform2D(0, c.pos_a), Vector2(), b.get(), Transform2D(0, c.pos_b), Vector2(), Contacts::add, &contacts);
		EXPECT_EQ(hit, c.touch);
		if (c.touch) {
			EXPECT_NEAR(contacts.depth_along(Vector2(0, 1)), c.depth, 1e-3f);
		}
		// The same pair the other way round agrees, with the points swapped back.
		Contacts swapped;
		bool hit2 = CollisionSolver2DSW::solve(b.get(), Transform2D(0, c.pos_b), Vector2(), a.get(), Transform2D(0, c.pos_a), Vector2(), Contacts::add, &swapped);
		EXPECT_EQ(hit2, c.touch && !(c.a == SHAPE2D_LINE && c.b == SHAPE2D_LINE));
		if (hit2) {
			EXPECT_NEAR(swapped.depth_along(Vector2(0, -1)), c.depth, 1e-3f);
		}
	}
}

// Kinds the narrow phase cannot pair report their check's plain text and no
// collision, whichever shape comes first.
TEST(CollisionSolver2DSWTest, UnsupportedPairsReportNoCollision) {
	auto line = make(SHAPE2D_LINE, line_data(Vector2(0, -1), 0));
	auto concave = make(SHAPE2D_CONCAVE_POLYGON, points({ Vector2(-20, 4), Vector2(20, 4) }));
	ErrorCapture errors;
	Contacts contacts;
	EXPECT_FALSE(CollisionSolver2DSW::solve(line.get(), Transform2D(), Vector2(), concave.get(), Transform2D(), Vector2(), Contacts::add, &contacts));
	EXPECT_FALSE(CollisionSolver2DSW::solve(concave.get(), Transform2D(), Vector2(), line.get(), Transform2D(), Vector2(), Contacts::add, &contacts));
	EXPECT_EQ(errors.errors, (std::vector<std::string>(2, "Condition \"p_shape_B->is_concave()\" is true. Returned: false")));
	EXPECT_TRUE(contacts.pairs.empty());
}

TEST(CollisionSolver2DSWTest, RestingBoxesGiveTwoContactsAndTheAxisIsCached) {
	RectangleShape2DSW box;
	box.set_data(Vector2(5, 5));
	Contacts contacts;
	Vector2 axis;
	ASSERT_TRUE(CollisionSolver2DSW::solve(&box, Transform2D(0.01f, Vector2(0, -9.8f)), Vector2(), &box, Transform2D(), Vector2(), Contacts::add, &contacts, &axis));
	EXPECT_EQ(contacts.pairs.size(), 2u);
	// Apart: the separating axis is kept, and a cached one decides alone.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&box, Transform2D(0, Vector2(0, -20)), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr, &axis));
	EXPECT_NEAR(Math::abs(axis.y), 1, 1e-5f);
}

// A tilted box resting on another with its far corner just touching, a hair
// above or a hair into the other: a delivered pair always runs from A's point
// into B (the contact normal is taken from the two points, so a pair a hair
// apart would point the wrong way and pull the boxes together).
TEST(CollisionSolver2DSWTest, ContactPairsAlwaysRunIntoTheOtherShape) {
	RectangleShape2DSW box;
	box.set_data(Vector2(5, 5));
	int pairs = 0;
	for (real_t tilt : { 0.001f, 0.003f, 0.01f, 0.03f }) {
		for (int hair = -50; hair <= 50; hair++) {
			SCOPED_TRACE(tilt);
			SCOPED_TRACE(hair);
			// The near corner is sunk by 10·sin(tilt), the far one sits at B's top ± hair × 2e-6.
			Transform2D xa(tilt, Vector2(2, -10 - 5 * (Math::cos(tilt) - 1) + 5 * Math::sin(tilt) + hair * 2e-6f));
			Contacts contacts;
			if (!CollisionSolver2DSW::solve(&box, xa, Vector2(), &box, Transform2D(), Vector2(), Contacts::add, &contacts, nullptr)) {
				continue;
			}
			for (const auto &p : contacts.pairs) {
				EXPECT_GT((p.first - p.second).dot(Vector2(0, 1)), 0);
				pairs++;
			}
		}
	}
	EXPECT_GE(pairs, 404); // The near corner always touches.
}

TEST(CollisionSolver2DSWTest, SweptShapesMeetAlongTheirMotion) {
	CircleShape2DSW c;
	c.set_data(2);
	RectangleShape2DSW wall;
	wall.set_data(Vector2(1, 50));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&c, Transform2D(0, Vector2(-20, 0)), Vector2(), &wall, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&c, Transform2D(0, Vector2(-20, 0)), Vector2(40, 0), &wall, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&c, Transform2D(0, Vector2(-20, 0)), Vector2(0, 40), &wall, Transform2D(), Vector2(), nullptr, nullptr));
	// A margin grows the shapes.
	EXPECT_TRUE(CollisionSolver2DSW::solve(&c, Transform2D(0, Vector2(-3.5f, 0)), Vector2(), &wall, Transform2D(), Vector2(), nullptr, nullptr, nullptr, 1));
}

TEST(Shape2DSWTest, BadDataIsRefusedAndThePreviousDataKept) {
	ConvexPolygonShape2DSW poly;
	poly.set_data(points({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	ASSERT_EQ(poly.get_point_count(), 3);
	const Variant bad[] = {
		points({ Vector2(0, 0), Vector2(1, 1) }), // Too few points.
		points({ Vector2(0, 0), Vector2(1, 1), Vector2(2, 2), Vector2(3, 3) }), // Collinear.
		points({ Vector2(0, 0), Vector2(NAN, 1), Vector2(2, 0) }),
		points({ Vector2(0, 0), Vector2(1e30f, 1), Vector2(2, 0) }), // Huge.
		Vector2(1, 1), // Wrong type.
	};
	for (const Variant &v : bad) {
		poly.set_data(v);
		EXPECT_EQ(poly.get_point_count(), 3);
	}
	// Self-crossing or clockwise input: its convex hull, facing outwards.
	poly.set_data(points({ Vector2(0, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 10) }));
	ASSERT_EQ(poly.get_point_count(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_GT(poly.get_normal(i).dot(poly.get_point(i) - Vector2(5, 5)), 0);
	}
	EXPECT_FLOAT_EQ(poly.get_area(), 100);

	RectangleShape2DSW rect;
	for (const Variant &v : { Variant(Vector2(-1, 2)), Variant(Vector2(INFINITY, 1)), Variant(Vector2(1e8f, 1)) }) {
		rect.set_data(v);
		EXPECT_EQ(rect.get_half_extents(), Vector2(1, 1));
	}
	CircleShape2DSW circle;
	circle.set_data(NAN);
	circle.set_data(-3);
	EXPECT_EQ(circle.get_radius(), 1);
}

TEST(Shape2DSWTest, SegmentQueriesHitTheNearestCrossing) {
	RectangleShape2DSW rect;
	rect.set_data(Vector2(5, 5));
	Vector2 p, n;
	ASSERT_TRUE(rect.intersect_segment(Vector2(-20, 1), Vector2(20, 1), p, n));
	EXPECT_NEAR(p.x, -5, 1e-5f);
	EXPECT_NEAR(n.x, -1, 1e-5f);
	CircleShape2DSW circle;
	circle.set_data(5);
	ASSERT_TRUE(circle.intersect_segment(Vector2(0, -20), Vector2(0, 20), p, n));
	EXPECT_NEAR(p.y, -5, 1e-5f);
	EXPECT_NEAR(n.y, -1, 1e-5f);
	EXPECT_FALSE(circle.intersect_segment(Vector2(6, -20), Vector2(6, 20), p, n));
}

} // namespace
