// Node2D: local and global transforms, their consistency when parents move
// or a subtree moves under another parent, and the helpers built on them.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "scene/2d/node_2d.h"

#include <gtest/gtest.h>

namespace {

void expect_near(const Vector2 &p_a, const Vector2 &p_b) {
	EXPECT_NEAR(p_a.x, p_b.x, 1e-4f);
	EXPECT_NEAR(p_a.y, p_b.y, 1e-4f);
}

TEST(Node2DTest, GlobalTransformsFollowEveryAncestor) {
	Node2D *root = znew(Node2D);
	Node2D *arm = znew(Node2D);
	Node2D *hand = znew(Node2D);
	root->add_child(arm);
	arm->add_child(hand);
	root->set_position(Vector2(100, 0));
	arm->set_rotation(Math_PI / 2);
	hand->set_position(Vector2(10, 0));
	// The hand's offset is turned a quarter turn by the arm, then moved.
	expect_near(hand->get_global_position(), Vector2(100, 10));
	// Moving an ancestor afterwards moves the cached global position too.
	root->translate(Vector2(0, 5));
	expect_near(hand->get_global_position(), Vector2(100, 15));
	root->set_scale(Vector2(2, 2));
	expect_near(hand->get_global_position(), Vector2(100, 25));
	expect_near(hand->to_local(Vector2(100, 25)), Vector2());
	expect_near(hand->to_global(Vector2(1, 0)), Vector2(100, 27));

	// Setting a global value keeps it whatever the parents are.
	hand->set_global_position(Vector2(0, 0));
	expect_near(hand->get_global_position(), Vector2(0, 0));
	hand->set_global_rotation(0.5f);
	EXPECT_NEAR(hand->get_global_rotation(), 0.5f, 1e-5f);
	EXPECT_NEAR(hand->get_rotation(), 0.5f - Math_PI / 2, 1e-5f);
	zdelete(root);
}

TEST(Node2DTest, ASubtreeMovedUnderAnotherParentTakesItsTransform) {
	Node2D *a = znew(Node2D);
	Node2D *b = znew(Node2D);
	a->set_position(Vector2(50, 0));
	b->set_position(Vector2(0, -30));
	// An instanced scene: a root with a child, placed under a parent later.
	Node2D *scene_root = znew(Node2D);
	Node2D *child = znew(Node2D);
	scene_root->add_child(child);
	child->set_position(Vector2(1, 2));
	expect_near(child->get_global_position(), Vector2(1, 2));
	a->add_child(scene_root);
	expect_near(child->get_global_position(), Vector2(51, 2));
	a->remove_child(scene_root);
	b->add_child(scene_root);
	expect_near(child->get_global_position(), Vector2(1, -28));
	// A plain node between two Node2Ds ends the chain.
	Node *plain = znew(Node);
	Node2D *below = znew(Node2D);
	b->add_child(plain);
	plain->add_child(below);
	expect_near(below->get_global_position(), Vector2());
	zdelete(a);
	zdelete(b);
}

TEST(Node2DTest, HelpersRotateLookAndLayer) {
	Node2D *n = znew(Node2D);
	n->set_position(Vector2(10, 10));
	n->look_at(Vector2(10, 20));
	EXPECT_NEAR(n->get_rotation(), Math_PI / 2, 1e-5f);
	n->rotate(-Math_PI / 2);
	EXPECT_NEAR(n->get_rotation(), 0, 1e-5f);
	n->move_x(5);
	expect_near(n->get_position(), Vector2(15, 10));
	n->set_rotation_degrees(90);
	EXPECT_NEAR(n->get_rotation_degrees(), 90, 1e-4f);

	Transform2D t(0.25f, Vector2(3, 4));
	n->set_transform(t);
	EXPECT_NEAR(n->get_rotation(), 0.25f, 1e-5f);
	expect_near(n->get_position(), Vector2(3, 4));
	// Bad values are refused and change nothing.
	n->set_position(Vector2(NAN, 0));
	n->set_rotation(INFINITY);
	expect_near(n->get_position(), Vector2(3, 4));
	EXPECT_NEAR(n->get_rotation(), 0.25f, 1e-5f);

	Node2D *child = znew(Node2D);
	n->add_child(child);
	n->set_z_index(3);
	child->set_z_index(2);
	EXPECT_EQ(child->get_effective_z_index(), 5);
	child->set_z_as_relative(false);
	EXPECT_EQ(child->get_effective_z_index(), 2);
	child->set_z_index(100000); // Out of range: refused.
	EXPECT_EQ(child->get_z_index(), 2);
	zdelete(n);
}

} // namespace
