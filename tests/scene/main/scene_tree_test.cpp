// SceneTree and Timer: the order of the processing groups, pausing, group
// calls with their flags, scene timers and Timer nodes, deferred deletion
// and quitting. Each test runs a fresh tree between init and finish and
// drives its frame steps by hand.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "platform/headless/os_server.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/register_scene_types.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Each test sets up probes under the root of a fresh SceneTree, steps it by hand with idle() or
// iteration(), and compares the log the probes wrote with the exact expected sequence. The log is
// shared by the whole process and cleared around each test, and within a test wherever earlier
// entries would get in the way. Hooks on the probes let a test act from inside a processing pass
// or a timeout, which is how removal, group calls, deletion and new timers are tried while the
// tree is iterating. Step lengths are passed in as plain numbers, so the timer results do not
// depend on a real clock.
static std::vector<std::string> &tree_log() {
	static std::vector<std::string> log;
	return log;
}

// The UTF-8 buffer is a temporary; returning a std::string copies the bytes before it goes.
static std::string str(const String &p_str) {
	return p_str.utf8().get_data();
}

// Logs the processing and pause notifications it gets as "what:name" and
// can run a hook from inside its own processing.
class TreeProbe : public Node {
	ZVCLASS(TreeProbe, Node);

public:
	// Runs for idle and physics processing alike, so a test enables just the kind it wants to
	// observe.
	std::function<void(TreeProbe *)> on_process;
	std::function<void(TreeProbe *)> on_timeout_hook;
	int value = 0;

protected:
	// Kinds not listed return before logging, so entering the tree, becoming ready and the like
	// leave no entries.
	void _notification(int p_what) {
		const char *what = nullptr;
		switch (p_what) {
			case NOTIFICATION_PROCESS:
				what = "process";
				break;
			case NOTIFICATION_PHYSICS_PROCESS:
				what = "physics";
				break;
			case NOTIFICATION_PAUSED:
				what = "paused";
				break;
			case NOTIFICATION_UNPAUSED:
				what = "unpaused";
				break;
			// Sent by GroupCallFlags through notify_group.
			case 9000:
				what = "notified";
				break;
			default:
				return;
		}
		// Logged before the hook runs, so whatever the hook causes appears after its own "process"
		// or "physics" entry.
		tree_log().push_back(std::string(what) + ":" + str(get_name()));
		if ((p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_PHYSICS_PROCESS) && on_process) {
			on_process(this);
		}
	}

	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("record", "what"), &TreeProbe::record);
		ClassDB::bind_method(ZV_METHOD("on_timeout"), &TreeProbe::on_timeout);
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &TreeProbe::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &TreeProbe::get_value);
		// Registering the property is what lets set_group reach the setter through the name
		// "value".
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}

public:
	void record(const String &p_what) { tree_log().push_back("call:" + str(get_name()) + ":" + str(p_what)); }
	// Connected by name to the "timeout" signal of scene timers and Timer nodes. It logs first,
	// then runs the hook.
	void on_timeout() {
		tree_log().push_back("timeout:" + str(get_name()));
		if (on_timeout_hook) {
			on_timeout_hook(this);
		}
	}
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
};

// Replaces the tree for each test but leaves the registered classes in place for the whole
// process.
class SceneTreeTest : public ::testing::Test {
protected:
	SceneTree *tree = nullptr;

	void SetUp() override {
		// Registration is not undone in TearDown, so the guards keep a later test from registering
		// the same classes again.
		if (!ClassDB::class_exists("SceneTree")) {
			register_scene_types();
		}
		if (!ClassDB::class_exists("TreeProbe")) {
			ClassDB::register_class<TreeProbe>();
		}
		tree_log().clear();
		tree = znew(SceneTree);
		tree->init();
	}

	// Finishes whatever tree points to, so a test that finishes its own tree must leave a fresh,
	// initialised one here.
	void TearDown() override {
		tree->finish();
		zdelete(tree);
		tree_log().clear();
	}

	// The name is set before the node joins, and the parent then owns it. A null p_parent means
	// the root.
	TreeProbe *probe(const char *p_name, Node *p_parent = nullptr) {
		TreeProbe *p = znew(TreeProbe);
		p->set_name(p_name);
		(p_parent ? p_parent : tree->get_root())->add_child(p);
		return p;
	}
};

TEST_F(SceneTreeTest, IdleProcessRunsByPriorityThenTreeOrder) {
	TreeProbe *late = probe("late");
	TreeProbe *parent = probe("parent");
	TreeProbe *child = probe("child", parent);
	TreeProbe *sibling = probe("sibling");
	TreeProbe *early = probe("early");
	// Lower numbers run first: -1 puts early ahead of the three probes left at the default
	// priority, and 5 puts late behind them. Those three tie, so their tree order decides: parent,
	// child, sibling.
	late->set_process_priority(5);
	early->set_process_priority(-1);
	// Joined out of tree order on purpose.
	for (TreeProbe *p : { sibling, child, late, early, parent }) {
		p->set_process(true);
	}

	tree->idle(0.1f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "process:early", "process:parent", "process:child", "process:sibling", "process:late" }));
	EXPECT_FLOAT_EQ(child->get_process_delta_time(), 0.1f);

	// A later priority change is honoured on the next pass.
	tree_log().clear();
	// Now below the -1 of early, so it moves from last to first without leaving and rejoining the
	// processing group.
	late->set_process_priority(-5);
	tree->idle(0.1f);
	EXPECT_EQ(tree_log().front(), "process:late");
}

// Both probes are due in the same pass, and the first takes the second out before its turn. The
// pass must notice this instead of notifying a node that has left the tree.
TEST_F(SceneTreeTest, NodeRemovedDuringPassIsSkipped) {
	TreeProbe *first = probe("first");
	TreeProbe *second = probe("second");
	first->set_physics_process(true);
	second->set_physics_process(true);
	first->on_process = [&](TreeProbe *) {
		if (second->is_inside_tree()) {
			tree->get_root()->remove_child(second);
		}
	};

	tree->iteration(0.02f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "physics:first" }));
	// iteration() keeps its step length for queries and advances the frame counter, here from 0 to
	// 1.
	EXPECT_FLOAT_EQ(tree->get_physics_process_time(), 0.02f);
	EXPECT_EQ(tree->get_frame(), 1);
	// Removed from the root, so finishing the tree would not free it.
	zdelete(second);
}

TEST_F(SceneTreeTest, PauseModesDecideWhoProcesses) {
	TreeProbe *stop = probe("stop");
	TreeProbe *keep = probe("keep");
	TreeProbe *inherit_keep = probe("inherit_keep", keep);
	TreeProbe *inherit_root = probe("inherit_root");
	stop->set_pause_mode(Node::PAUSE_MODE_STOP);
	keep->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	for (TreeProbe *p : { stop, keep, inherit_keep, inherit_root }) {
		p->set_process(true);
	}

	tree->set_pause(true);
	EXPECT_TRUE(tree->is_paused());
	// The pause notification goes to all four probes, whatever their mode; the mode only filters
	// processing.
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "paused:stop", "paused:keep", "paused:inherit_keep", "paused:inherit_root" }));
	tree_log().clear();
	tree->set_pause(true); // No change: nothing sent.
	EXPECT_TRUE(tree_log().empty());

	tree->idle(0.1f);
	// inherit_keep takes the mode of its parent and goes on. inherit_root finds no processing
	// ancestor, so it halts just as stop does.
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "process:keep", "process:inherit_keep" }));

	tree_log().clear();
	tree->set_pause(false);
	// Drops the "unpaused" entries, so that the count of four below is one "process" entry for
	// each probe.
	tree_log().clear();
	tree->idle(0.1f);
	EXPECT_EQ(tree_log().size(), 4u);
}

TEST_F(SceneTreeTest, GroupCallFlags) {
	TreeProbe *a = probe("a");
	TreeProbe *b = probe("b");
	a->add_to_group("g");
	b->add_to_group("g");
	EXPECT_TRUE(tree->has_group("g"));

	// Default calls wait for the queue flush the tree makes right after the
	// processing groups, in the same step; realtime ones run at once.
	a->set_physics_process(true);
	a->on_process = [&](TreeProbe *) {
		tree->call_group("g", "record", "deferred");
		tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "record", "now");
		tree_log().push_back("end of process");
	};
	// The realtime call runs inside the hook, in reverse order (b, then a), before "end of
	// process". The default call was made earlier but lands last, in joining order, when the queue
	// is flushed.
	tree->iteration(0.02f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "physics:a", "call:b:now", "call:a:now", "end of process", "call:a:deferred", "call:b:deferred" }));

	// Unique calls: one per (group, method) and step, with the first arguments.
	a->on_process = [&](TreeProbe *) {
		tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "record", "first");
		tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "record", "second");
	};
	tree_log().clear();
	// Both calls share a group and a method, so the second is dropped rather than overwriting the
	// first.
	tree->iteration(0.02f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "physics:a", "call:a:first", "call:b:first" }));

	// Notifications and property sets, queued and immediate.
	a->on_process = nullptr;
	tree_log().clear();
	tree->notify_group("g", 9000);
	tree->set_group("g", "value", 7);
	EXPECT_TRUE(tree_log().empty());
	EXPECT_EQ(a->value, 0);
	// Flushed by hand because no frame step runs here. Until then neither the notification nor the
	// property set has reached a node.
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "notified:a", "notified:b" }));
	EXPECT_EQ(b->value, 7);
	// Immediate, so the value can be checked without another flush.
	tree->set_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "value", 9);
	EXPECT_EQ(a->value, 9);

	// Membership and the registry's refusals.
	List<Node *> members;
	tree->get_nodes_in_group("g", &members);
	// An ASSERT, because the next check dereferences the front element.
	ASSERT_EQ(members.size(), 2);
	EXPECT_EQ(members.front()->get(), a);
	{
		ErrorCapture errors;
		// Neither refusal changes anything: a is already a member, and there is no group called
		// "missing".
		tree->add_to_group("g", a);
		tree->remove_from_group("missing", a);
		ASSERT_EQ(errors.errors.size(), 2u);
		EXPECT_EQ(errors.errors[0], "Condition \"E->get().nodes.find(p_node) != -1\" is true. Returned: &E->get()");
		EXPECT_EQ(errors.errors[1], "Condition \"!E\" is true.");
	}
	// The group goes away when its last member leaves, which is why has_group turns false after b.
	a->remove_from_group("g");
	b->remove_from_group("g");
	EXPECT_FALSE(tree->has_group("g"));
	tree->call_group("g", "record", "none"); // Absent group: nothing.
	MessageQueue::get_singleton()->flush();
}

// Scene timers belong to the tree and count down in idle() alone. The false passed for the second
// one makes it hold while the tree is paused.
TEST_F(SceneTreeTest, SceneTimersCountDownInIdle) {
	TreeProbe *listener = probe("listener");
	Ref<SceneTreeTimer> plain = tree->create_timer(1.0);
	Ref<SceneTreeTimer> stops = tree->create_timer(1.0, false);
	(void)plain->connect("timeout", listener, "on_timeout");
	(void)stops->connect("timeout", listener, "on_timeout");

	// Physics steps do not count timers down.
	tree->iteration(2.0f);
	// The physics step of 2.0 was longer than the whole wait, yet nothing was taken off.
	EXPECT_FLOAT_EQ(plain->get_time_left(), 1.0f);

	// Paused: only the timer that processes while paused keeps counting.
	tree->set_pause(true);
	tree_log().clear();
	// 1.0 - 0.6 leaves 0.4 on the first timer; the next 0.6 takes it below zero and it fires once.
	// The second timer stays at 1.0 through both steps.
	tree->idle(0.6f);
	EXPECT_FLOAT_EQ(plain->get_time_left(), 0.4f);
	EXPECT_FLOAT_EQ(stops->get_time_left(), 1.0f);
	tree->idle(0.6f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "timeout:listener" }));
	// The expired timer has left the tree's list although the test still holds a reference to it.
	EXPECT_EQ(tree->get_timer_count(), 1);

	// A timer made by a handler first counts down on the next frame.
	tree->set_pause(false);
	Ref<SceneTreeTimer> chained;
	listener->on_timeout_hook = [&](TreeProbe *) {
		// Keeps the hook from making another timer if the signal reaches it again.
		if (chained.is_null()) {
			chained = tree->create_timer(0.5);
		}
	};
	// Uses up the remaining 1.0 of the second timer. The timer made in its handler still has its
	// full 0.5, because the 1.5 of this step is not charged to it; the next step takes off 0.2.
	tree->idle(1.5f);
	ASSERT_TRUE(chained.is_valid());
	EXPECT_FLOAT_EQ(chained->get_time_left(), 0.5f);
	tree->idle(0.2f);
	EXPECT_FLOAT_EQ(chained->get_time_left(), 0.3f);
}

TEST_F(SceneTreeTest, TimerNodeRepeatsOneShotsAndFollowsItsMode) {
	TreeProbe *listener = probe("listener");
	Timer *repeat = znew(Timer);
	repeat->set_wait_time(0.5);
	tree->get_root()->add_child(repeat);
	(void)repeat->connect("timeout", listener, "on_timeout");
	repeat->start();

	// 0.5 - 0.7 is -0.2, and adding the wait time of 0.5 gives 0.3: the overshoot is carried into
	// the next round, so a repeating timer does not drift.
	tree->idle(0.7f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "timeout:listener" }));
	EXPECT_NEAR(repeat->get_time_left(), 0.3f, 1e-5);
	EXPECT_FALSE(repeat->is_stopped());

	// Paused timers hold; physics-mode timers count in physics steps only.
	repeat->set_paused(true);
	tree->idle(0.1f);
	EXPECT_NEAR(repeat->get_time_left(), 0.3f, 1e-5);
	repeat->set_paused(false);
	// Switching modes keeps the 0.3 left. The idle step then takes nothing off, and the physics
	// step of 0.1 brings it to 0.2.
	repeat->set_timer_process_mode(Timer::TIMER_PROCESS_PHYSICS);
	tree->idle(0.1f);
	EXPECT_NEAR(repeat->get_time_left(), 0.3f, 1e-5);
	tree->iteration(0.1f);
	EXPECT_NEAR(repeat->get_time_left(), 0.2f, 1e-5);
	repeat->stop();
	EXPECT_TRUE(repeat->is_stopped());
	// A stopped timer reports exactly zero, not the time it had left.
	EXPECT_EQ(repeat->get_time_left(), 0.0f);

	// One shot, started on ready by autostart.
	Timer *once = znew(Timer);
	// All settings come before add_child, because autostart acts when the node becomes ready.
	once->set_one_shot(true);
	once->set_autostart(true);
	once->set_wait_time(0.25);
	tree->get_root()->add_child(once);
	// The flag is cleared once it has started the timer.
	EXPECT_FALSE(once->has_autostart());
	(void)once->connect("timeout", listener, "on_timeout");
	tree_log().clear();
	// The first step passes 0.25 and fires; the second would fire again if the timer repeated.
	tree->idle(0.3f);
	tree->idle(0.3f);
	EXPECT_EQ(tree_log(), (std::vector<std::string>{ "timeout:listener" }));
	EXPECT_TRUE(once->is_stopped());
	// An expired one-shot also gives up its internal processing, so it costs nothing per frame.
	EXPECT_FALSE(once->is_processing_internal());

	ErrorCapture errors;
	// Zero is refused with an error and the previous wait time stays.
	once->set_wait_time(0);
	EXPECT_FLOAT_EQ(once->get_wait_time(), 0.25f);
	// Outside a tree nothing would step the timer, so start() is refused. This is the second of
	// the two errors counted below.
	Timer outside;
	outside.start();
	EXPECT_TRUE(outside.is_stopped());
	EXPECT_EQ(errors.errors.size(), 2u);
}

TEST_F(SceneTreeTest, QueueDeleteFreesAtEndOfStep) {
	TreeProbe *doomed = probe("doomed");
	TreeProbe *watcher = probe("watcher");
	const ObjectID doomed_id = doomed->get_instance_id();
	doomed->set_process(true);
	watcher->set_process(true);
	// Queues itself during its own processing. watcher comes later in the same pass and must still
	// find it alive, since the queue is emptied only after the pass.
	doomed->on_process = [&](TreeProbe *p_self) { p_self->queue_delete(); };
	bool seen_alive = false;
	watcher->on_process = [&](TreeProbe *) { seen_alive = ObjectDB::get_instance(doomed_id) != nullptr; };

	tree->idle(0.1f);
	EXPECT_TRUE(seen_alive);
	EXPECT_EQ(ObjectDB::get_instance(doomed_id), nullptr);
	// Only watcher is left under the root.
	EXPECT_EQ(tree->get_root()->get_child_count(), 1);
	EXPECT_EQ(tree->get_delete_queue_size(), 0);

	// A node outside the tree goes through the process-wide tree; an id
	// freed before the flush is skipped.
	Node *orphan = znew(Node);
	const ObjectID orphan_id = orphan->get_instance_id();
	orphan->queue_delete();
	EXPECT_TRUE(orphan->is_queued_for_deletion());
	Node *freed_early = znew(Node);
	tree->queue_delete(freed_early);
	zdelete(freed_early);
	// Physics steps empty the deletion queue too, not just idle steps.
	tree->iteration(0.02f);
	EXPECT_EQ(ObjectDB::get_instance(orphan_id), nullptr);

	ErrorCapture errors;
	tree->queue_delete(nullptr);
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Parameter \"p_object\" is null.");
}

namespace {

// The work for one thread: the shared tree and a list of nodes no other thread touches, so the
// tree's deletion queue is what the threads contend for.
struct QueueFromThread {
	SceneTree *tree = nullptr;
	Vector<Node *> nodes;

	// Static because Thread::start is given a function and an untyped pointer; p_self is the
	// QueueFromThread passed along with it.
	static void run(void *p_self) {
		QueueFromThread *self = (QueueFromThread *)p_self;
		for (int i = 0; i < self->nodes.size(); i++) {
			self->tree->queue_delete(self->nodes[i]);
		}
	}
};

} // namespace

TEST_F(SceneTreeTest, QueueDeleteFromOtherThreads) {
	constexpr int THREADS = 4;
	constexpr int PER_THREAD = 200;
	// Filled completely before any thread starts. The threads hold pointers into this array, so it
	// must outlive them, which joining them below ensures.
	QueueFromThread work[THREADS];
	Vector<ObjectID> ids;
	for (int t = 0; t < THREADS; t++) {
		work[t].tree = tree;
		for (int i = 0; i < PER_THREAD; i++) {
			Node *n = znew(Node);
			ids.push_back(n->get_instance_id());
			work[t].nodes.push_back(n);
		}
	}
	Thread threads[THREADS];
	for (int t = 0; t < THREADS; t++) {
		threads[t].start(&QueueFromThread::run, &work[t]);
	}
	for (int t = 0; t < THREADS; t++) {
		threads[t].wait_to_finish();
	}
	// 4 threads with 200 nodes each: all 800 entries must be there, which would fail if concurrent
	// additions were lost.
	EXPECT_EQ(tree->get_delete_queue_size(), THREADS * PER_THREAD);
	tree->idle(0.01f);
	for (int i = 0; i < ids.size(); i++) {
		// Stops at the first survivor instead of reporting up to 800 failures.
		ASSERT_EQ(ObjectDB::get_instance(ids[i]), nullptr);
	}
}

TEST_F(SceneTreeTest, QuitEndsTheLoopWithItsExitCode) {
	// Creates an OS only when none exists. own_os is then non-null and this test has to delete it;
	// the next line relies on the new object being the singleton.
	OS *own_os = OS::get_singleton() ? nullptr : znew(OS_Server);
	// The exit code belongs to the process-wide OS object, so it is reset here and again at the
	// end to keep other tests unaffected.
	OS::get_singleton()->set_exit_code(0);

	EXPECT_FALSE(tree->iteration(0.02f));
	EXPECT_FALSE(tree->idle(0.02f));
	tree->quit();
	EXPECT_EQ(OS::get_singleton()->get_exit_code(), 0);
	// quit() only records the request; the next step reports it by returning true, whether that is
	// an idle or a physics step.
	EXPECT_TRUE(tree->idle(0.02f));
	tree->quit(3);
	EXPECT_EQ(OS::get_singleton()->get_exit_code(), 3);
	EXPECT_TRUE(tree->iteration(0.02f));

	// A window-manager quit request ends the loop only when accepted.
	SceneTree *other = znew(SceneTree);
	// A separate tree, because the fixture's one has already been told to quit.
	other->init();
	other->set_auto_accept_quit(false);
	other->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_FALSE(other->idle(0.02f));
	other->set_auto_accept_quit(true);
	other->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_TRUE(other->idle(0.02f));
	other->finish();
	zdelete(other);

	OS::get_singleton()->set_exit_code(0);
	if (own_os) {
		zdelete(own_os);
	}
}

TEST_F(SceneTreeTest, TreeCountsNodesAndFreesThemOnFinish) {
	TreeProbe *a = probe("a");
	probe("b", a);
	EXPECT_EQ(tree->get_node_count(), 3); // root, a, b
	tree->set_current_scene(a);
	EXPECT_EQ(tree->get_current_scene(), a);
	// Taking out the current scene also clears the current-scene pointer, and the count falls from
	// 3 to 1 because b leaves along with a.
	tree->get_root()->remove_child(a);
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_node_count(), 1);
	{
		ErrorCapture errors;
		// b is a child of a, not of the root, so it is refused as the current scene with one
		// error.
		tree->set_current_scene(a->get_child(0));
		EXPECT_EQ(errors.errors.size(), 1u);
	}
	// Puts a and b back under the root, so that finish() frees them.
	tree->get_root()->add_child(a);
	(void)tree->create_timer(5);

	// Must let go of the timer as well, although it still has its full 5 seconds to run.
	tree->finish();
	EXPECT_EQ(tree->get_root(), nullptr);
	EXPECT_EQ(tree->get_timer_count(), 0);
	// TearDown calls finish() on the member, so a fresh tree takes the place of the finished one.
	zdelete(tree);
	tree = znew(SceneTree);
	tree->init();
}

TEST_F(SceneTreeTest, PausingTheTreeStopsThe2DPhysicsServer) {
	Physics2DServerSW *server = znew(Physics2DServerSW);
	server->init();
	// The tree finds the server through the singleton, so the rest of the test means nothing
	// unless this one is it.
	ASSERT_EQ(Physics2DServer::get_singleton(), server);
	RID space = server->space_create();
	server->space_set_active(space, true);
	RID shape = server->circle_shape_create();
	server->shape_set_data(shape, 5);
	RID body = server->body_create();
	server->body_add_shape(body, shape);
	server->body_set_space(body, space);
	// At 60 units per second a step of 1/60 second moves the body about one unit, enough to tell a
	// running server from a halted one.
	server->body_set_state(body, Physics2D::BODY_STATE_LINEAR_VELOCITY, Vector2(60, 0));
	auto x = [&]() { return ((Transform2D)server->body_get_state(body, Physics2D::BODY_STATE_TRANSFORM)).get_origin().x; };
	tree->set_pause(true);
	// The space itself is still active, so only the pause can keep the body at 0.
	server->step(1.0f / 60);
	EXPECT_EQ(x(), 0);
	tree->set_pause(false);
	server->step(1.0f / 60);
	// Checks only that the body moved, without fixing the exact distance.
	EXPECT_GT(x(), 0);
	// The body goes first, as it still refers to the shape and the space.
	for (RID r : { body, shape, space }) {
		server->free(r);
	}
	server->finish();
	zdelete(server);
}
