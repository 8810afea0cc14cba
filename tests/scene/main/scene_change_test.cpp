// The scene tree with scenes and input: changing, reloading and clearing
// the current scene, input events through the root viewport to the nodes'
// callbacks, the deletion queue freeing nodes whose exit queues others, and
// the node mends that need a tree (free() from _ready, remove_child whose
// exit pass removes a sibling).
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/message_queue.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "servers/server_singletons.h"
#include "tests/core/io/resource_format_test_utils.h"

#include <functional>
#include <string>
#include <vector>

using namespace resource_test;

namespace {

// These tests build a fresh SceneTree for each case and check what swapping scenes, dispatching
// input, freeing or removing nodes in mid-notification and pausing do to it. Probe nodes append
// lines to one process-wide log, which the fixture empties before each test, and whole logs are
// compared so that order counts as well as content. Scene changes are requested first and take
// effect when the message queue is flushed, so the tests flush between request and check. Freed
// nodes are looked up by instance id, since their pointers can no longer be used.
std::vector<std::string> &log_lines() {
	static std::vector<std::string> l;
	return l;
}

// Logs its input callbacks as "kind:name" and runs hooks from them and
// from its tree notifications.
class InputProbe : public Node {
	ZVCLASS(InputProbe, Node);

public:
	// The callback kind ("input", "unhandled") in which it marks the event handled.
	const char *handle = nullptr;
	// An empty hook is skipped. A hook has to be set before the notification that runs it, so
	// on_ready must be in place before the node enters the tree.
	std::function<void(InputProbe *)> on_ready;
	std::function<void(InputProbe *)> on_exit;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_READY && on_ready) {
			on_ready(this);
		}
		if (p_what == NOTIFICATION_EXIT_TREE && on_exit) {
			on_exit(this);
		}
	}
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("_input", "event"), &InputProbe::_input);
		ClassDB::bind_method(ZV_METHOD("_unhandled_input", "event"), &InputProbe::_unhandled_input);
		ClassDB::bind_method(ZV_METHOD("_unhandled_key_input", "event"), &InputProbe::_unhandled_key_input);
	}

public:
	// Logs before marking the event, so the node that handles an event is itself the last entry
	// for it.
	void record(const char *p_kind) {
		log_lines().push_back(std::string(p_kind) + ":" + U(String(get_name())));
		// The null test comes first because a std::string cannot be built from a null pointer; the
		// conversion makes this a comparison of text, not of addresses.
		if (handle && std::string(handle) == p_kind) {
			Object::cast_to<Viewport>(get_viewport())->set_input_as_handled();
		}
	}
	void _input(const Ref<InputEvent> &p_event) { record("input"); }
	void _unhandled_input(const Ref<InputEvent> &p_event) { record("unhandled"); }
	void _unhandled_key_input(const Ref<InputEvent> &p_event) { record("key"); }
};

} // namespace

// Owns the tree between SetUp and TearDown. Nodes added under the root belong to the tree, while a
// node a test takes out again has to be freed by that test.
class SceneChangeTest : public ResourceFormatFixture {
protected:
	SceneTree *tree = nullptr;

	// The order matters: the scene types are registered before the probe class that derives from
	// Node, and both before the tree is created.
	void SetUp() override {
		ResourceFormatFixture::SetUp();
		register_scene_types();
		ClassDB::register_class<InputProbe>();
		log_lines().clear();
		tree = znew(SceneTree);
		tree->init();
	}
	// Undoes SetUp backwards: the tree finishes and is deleted while the scene types are still
	// registered.
	void TearDown() override {
		tree->finish();
		zdelete(tree);
		unregister_scene_types();
		ResourceFormatFixture::TearDown();
	}

	// Adds the probe under p_parent, or under the root when that is null. The node is in the tree
	// on return, so an on_ready hook set afterwards misses the ready notification.
	InputProbe *probe(const char *p_name, Node *p_parent = nullptr) {
		InputProbe *p = znew(InputProbe);
		p->set_name(p_name);
		(p_parent ? p_parent : tree->get_root())->add_child(p);
		return p;
	}

	// A saved scene whose root is named p_name.
	Ref<PackedScene> save_scene(const char *p_name, const char *p_path) {
		Node *n = znew(Node);
		n->set_name(p_name);
		Ref<PackedScene> scene;
		scene.instance();
		EXPECT_EQ(scene->pack(n), OK);
		// The packed scene keeps its own description of the node, so the original can go before
		// the scene is saved.
		zdelete(n);
		EXPECT_EQ(ResourceSaver::save(p_path, scene), OK);
		return ResourceLoader::load(p_path);
	}

	// Runs the queued calls alone, without stepping a frame.
	static void flush() { MessageQueue::get_singleton()->flush(); }
};

TEST_F(SceneChangeTest, ChangeSceneSwapsAtTheNextFlush) {
	save_scene("One", "res://one.scn");
	save_scene("Two", "res://two.tscn");
	ASSERT_EQ(tree->change_scene("res://one.scn"), OK);
	// OK means the scene was loaded and the swap scheduled; nothing is current until the flush.
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	flush();
	Node *one = tree->get_current_scene();
	ASSERT_NE(one, nullptr);
	EXPECT_EQ(U(String(one->get_name())), "One");
	EXPECT_EQ(one->get_parent(), tree->get_root());
	// Taken while the node is alive, because the swap to the second scene frees it.
	ObjectID one_id = one->get_instance_id();

	{
		QuietReports quiet;
		// A load failure is returned at once and schedules nothing, so the next flush leaves the
		// current scene in place.
		EXPECT_EQ(tree->change_scene("res://missing.tscn"), ERR_CANT_OPEN);
	}
	flush();
	EXPECT_EQ(tree->get_current_scene(), one);

	ASSERT_EQ(tree->change_scene("res://two.tscn"), OK);
	flush();
	EXPECT_EQ(ObjectDB::get_instance(one_id), nullptr);
	ASSERT_NE(tree->get_current_scene(), nullptr);
	EXPECT_EQ(U(String(tree->get_current_scene()->get_name())), "Two");

	ObjectID two_id = tree->get_current_scene()->get_instance_id();
	ASSERT_EQ(tree->reload_current_scene(), OK);
	flush();
	// Reloading builds a new instance from the same file: the old id is dead, while the filename
	// is unchanged.
	EXPECT_EQ(ObjectDB::get_instance(two_id), nullptr);
	EXPECT_EQ(U(tree->get_current_scene()->get_filename()), "res://two.tscn");

	// A null scene only removes the current one.
	ASSERT_EQ(tree->change_scene_to(Ref<PackedScene>()), OK);
	flush();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
	{
		QuietReports quiet;
		// With no current scene there is nothing to reload, and a PackedScene that was never
		// packed cannot be instanced. Both are refused immediately, without a flush.
		EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
		Ref<PackedScene> empty;
		empty.instance();
		EXPECT_EQ(tree->change_scene_to(empty), ERR_CANT_CREATE);
	}

	// Quitting before the swap drops the new scene.
	ASSERT_EQ(tree->change_scene("res://one.scn"), OK);
	tree->quit();
	flush();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneChangeTest, SetCurrentSceneNullClearsIt) {
	Node *n = probe("Level");
	tree->set_current_scene(n);
	EXPECT_EQ(tree->get_current_scene(), n);
	tree->set_current_scene(nullptr);
	EXPECT_EQ(tree->get_current_scene(), nullptr);
}

// Covers the order of the stages (input, unhandled, key), the order of nodes within a stage, and
// where a handled event stops.
TEST_F(SceneChangeTest, InputReachesNodesThroughTheRootViewport) {
	Viewport *root = Object::cast_to<Viewport>(tree->get_root());
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(U(String(root->get_name())), "root");
	EXPECT_TRUE(tree->has_group("_viewports"));

	InputProbe *a = probe("A");
	InputProbe *b = probe("B", a);
	InputProbe *c = probe("C");
	EXPECT_EQ(b->get_viewport(), root);
	for (InputProbe *p : { a, b, c }) {
		p->set_process_input(true);
		p->set_process_unhandled_input(true);
		p->set_process_unhandled_key_input(true);
	}
	// C still gets the other two stages, which is why the expected logs have "unhandled:C" but no
	// "key:C".
	c->set_process_unhandled_key_input(false);

	Ref<InputEventKey> key;
	key.instance();
	Ref<InputEventAction> action;
	action.instance();

	struct Case {
		const char *what;
		Ref<InputEvent> event;
		InputProbe *handler;
		const char *kind;
		std::vector<std::string> expected;
	};
	// In the third case C sees the event, B marks it handled, and A and both later stages are
	// skipped. In the fourth all three input calls run, then C ends the unhandled stage for B and
	// A. An action event has no key stage.
	const Case cases[] = {
		// The last to join sees the event first.
		{ "key, unhandled", key, nullptr, nullptr, { "input:C", "input:B", "input:A", "unhandled:C", "unhandled:B", "unhandled:A", "key:B", "key:A" } },
		{ "action, unhandled", action, nullptr, nullptr, { "input:C", "input:B", "input:A", "unhandled:C", "unhandled:B", "unhandled:A" } },
		{ "handled in input", key, b, "input", { "input:C", "input:B" } },
		{ "handled as unhandled", key, c, "unhandled", { "input:C", "input:B", "input:A", "unhandled:C" } },
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.what);
		log_lines().clear();
		for (InputProbe *p : { a, b, c }) {
			// Set on every probe for each case, so that a handler from the previous case does not
			// linger.
			p->handle = p == cs.handler ? cs.kind : nullptr;
		}
		tree->input_event(cs.event);
		EXPECT_EQ(log_lines(), cs.expected);
	}

	// Paused, a node that cannot process gets nothing.
	a->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	// A processes while paused and its child B inherits that; C sits directly under the root with
	// the default mode and drops out.
	tree->set_pause(true);
	log_lines().clear();
	for (InputProbe *p : { a, b, c }) {
		p->handle = nullptr;
	}
	tree->input_event(action);
	EXPECT_EQ(log_lines(), (std::vector<std::string>{ "input:B", "input:A", "unhandled:B", "unhandled:A" }));
	tree->set_pause(false);
}

TEST_F(SceneChangeTest, DeletionQueueFreesWhatExitHandlersQueue) {
	InputProbe *a = probe("A");
	InputProbe *b = probe("B");
	ObjectID b_id = b->get_instance_id();
	// Queued from inside the flush: must neither deadlock nor be lost.
	a->on_exit = [this, b](InputProbe *) { tree->queue_delete(b); };
	tree->queue_delete(a);
	// A single step must free both nodes, although B is queued only while A is being deleted.
	// False means the main loop goes on.
	EXPECT_FALSE(tree->idle(0.016f));
	EXPECT_EQ(ObjectDB::get_instance(b_id), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneChangeTest, FreeFromReadyWaitsForTheEndOfTheFrame) {
	// Built by hand instead of with probe(), because the hooks must be set before the nodes enter
	// the tree. Until the parent is added to the root, no ready notification runs.
	InputProbe *parent = znew(InputProbe);
	parent->set_name("P");
	InputProbe *first = znew(InputProbe);
	first->set_name("First");
	InputProbe *second = znew(InputProbe);
	second->set_name("Second");
	parent->add_child(first);
	parent->add_child(second);
	ObjectID first_id = first->get_instance_id();
	int second_ready = 0;
	first->on_ready = [](InputProbe *p_self) {
		QuietReports quiet;
		zdelete(p_self);
	};
	second->on_ready = [&second_ready](InputProbe *) { second_ready++; };
	tree->get_root()->add_child(parent);

	// Still a child (not freed memory), the sibling was reached, and the
	// node goes at the frame's flush.
	EXPECT_EQ(second_ready, 1);
	// An ASSERT, since the following checks use the node.
	ASSERT_NE(ObjectDB::get_instance(first_id), nullptr);
	EXPECT_EQ(parent->get_child(0), first);
	EXPECT_FALSE(tree->idle(0.016f));
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
	EXPECT_EQ(parent->get_child_count(), 1);
	EXPECT_EQ(parent->get_child(0), second);
}

TEST_F(SceneChangeTest, RemoveChildFindsItsChildAfterTheExitPassMovedIt) {
	Node *parent = probe("P");
	InputProbe *first = probe("First", parent);
	InputProbe *second = probe("Second", parent);
	InputProbe *third = probe("Third", parent);
	// Leaving, the third takes the first out: its own index drops by one.
	third->on_exit = [parent, first](InputProbe *) { parent->remove_child(first); };
	// Third starts at index 2; its exit hook removes First from index 0, which moves Third to 1.
	// Erasing at the remembered index 2 would miss it, so the index has to be found again after
	// the exit pass.
	parent->remove_child(third);
	EXPECT_EQ(third->get_parent(), nullptr);
	EXPECT_EQ(parent->get_child_count(), 1);
	EXPECT_EQ(parent->get_child(0), second);
	EXPECT_EQ(second->get_index(), 0);
	// Neither node has a parent any more, so the tree will not free them.
	zdelete(third);
	zdelete(first);
}

TEST_F(SceneChangeTest, PausingStopsThePhysicsServer) {
	PhysicsServer *ps = znew(PhysicsServer);
	// The tree is never handed this server, so set_pause has to reach it through the server's
	// global instance.
	tree->set_pause(true);
	EXPECT_FALSE(ps->is_active());
	tree->set_pause(false);
	EXPECT_TRUE(ps->is_active());
	zdelete(ps);
}
