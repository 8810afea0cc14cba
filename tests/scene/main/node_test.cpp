// Node: naming, paths, ownership, the order of the structure and tree
// notifications, duplication and deletion. The tree side is a small
// recording tree, so these tests need no running main loop.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "core/config/project_settings.h"
#include "core/object/script_language.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "tests/core/stdout_capture.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A function-local static gives one log for the whole program, so entries from Probe, the script
// instance, RecordingTree and the scene builder interleave in the order they happen. Tests compare
// that order exactly and clear the log after setup when the setup entries would get in the way.
static std::vector<std::string> &events() {
	static std::vector<std::string> log;
	return log;
}

// The utf8() buffer is a temporary that lives until the return expression ends, so the text has to
// be copied into a std::string here rather than handed back as a pointer.
static std::string s(const String &p_str) {
	return p_str.utf8().get_data();
}

// Logs the structure and tree notifications it receives as "what:name".
class Probe : public Node {
	ZVCLASS(Probe, Node);

public:
	// Bound as a property in _bind_methods, which lets the duplication tests check that property
	// values reach the copy.
	int tag = 0;
	// Ask the parent for another child from inside these notifications.
	bool add_sibling_on_enter = false;
	bool add_sibling_on_ready = false;

protected:
	// Notifications outside the switch return before anything is logged, so a processing
	// notification adds no Probe entry. The name is read at the moment of the event, which is why
	// named() sets it before parenting.
	void _notification(int p_what) {
		const char *what = nullptr;
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE:
				what = "enter";
				break;
			case NOTIFICATION_EXIT_TREE:
				what = "exit";
				break;
			case NOTIFICATION_READY:
				what = "ready";
				break;
			case NOTIFICATION_PARENTED:
				what = "parented";
				break;
			case NOTIFICATION_UNPARENTED:
				what = "unparented";
				break;
			case NOTIFICATION_MOVED_IN_PARENT:
				what = "moved";
				break;
			default:
				return;
		}
		events().push_back(std::string(what) + ":" + s(get_name()));
		// Each flag is tied to its own notification, so a test can try the enter pass and the
		// ready pass separately. The own entry is logged first, so "refused" follows the
		// notification that caused it.
		if ((p_what == NOTIFICATION_ENTER_TREE && add_sibling_on_enter) || (p_what == NOTIFICATION_READY && add_sibling_on_ready)) {
			Node *extra = znew(Node);
			get_parent()->add_child(extra);
			// A refused child still has no parent, and nothing else would free it. An accepted one
			// belongs to the parent and must not be deleted here.
			if (!extra->get_parent()) {
				events().push_back("refused");
				zdelete(extra);
			}
		}
	}

	static void _bind_methods() {
		// The string names matter: the property finds its accessors by them, and connect and
		// propagate_call reach on_event and free_next_sibling through them.
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "tag"), "set_tag", "get_tag");
		ClassDB::bind_method(ZV_METHOD("set_tag", "tag"), &Probe::set_tag);
		ClassDB::bind_method(ZV_METHOD("get_tag"), &Probe::get_tag);
		ClassDB::bind_method(ZV_METHOD("on_event", "what"), &Probe::on_event);
		ClassDB::bind_method(ZV_METHOD("free_next_sibling"), &Probe::free_next_sibling);
	}

public:
	void set_tag(int p_tag) { tag = p_tag; }
	int get_tag() const { return tag; }
	void on_event(const String &p_what) { events().push_back(s(p_what)); }
	// Deletes the next sibling at once instead of queueing it, so that a running pass over the
	// parent's children loses one of them. With two children, index 0 passes the check (1 < 2) and
	// frees the other, while index 1 does not (2 < 2) and nothing happens.
	void free_next_sibling() {
		Node *parent = get_parent();
		if (parent && get_index() + 1 < parent->get_child_count()) {
			zdelete(parent->get_child(get_index() + 1));
		}
	}
};

// A script that defines the given callbacks and logs how each is called:
// "ml:" base level first, "mlr:" most derived first.
class CallbackScriptInstance : public ScriptInstance {
public:
	// Names the script claims to define. has_method and the calls below consult this list, so an
	// unlisted callback leaves no trace in the log.
	Vector<StringName> methods;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid) {
			*r_is_valid = false;
		}
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return methods.has(p_method); }
	// Reports success for listed methods but returns nil and logs nothing, so a log entry from
	// this class proves that one of the multilevel forms was used.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = has_method(p_method) ? Variant::CallError::CALL_OK : Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	// Logs the first argument when there is one, so a process callback with a delta of 0.5 becomes
	// "ml:_process:0.5" and one without arguments is just "ml:_exit_tree".
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		if (has_method(p_method)) {
			std::string arg = p_argcount ? ":" + s(p_args[0]->operator String()) : "";
			events().push_back("ml" + std::string(":") + s(p_method) + arg);
		}
	}
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		if (has_method(p_method)) {
			events().push_back("mlr:" + s(p_method));
		}
	}
	void notification(int) override {}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	ScriptLanguage *get_language() override { return nullptr; }
};

namespace {

// The real tree has its own group record; nodes only hand the pointer back.
struct TestGroup {
	Vector<Node *> nodes;
	// Set when a node joins or the group is marked changed. RecordingTree does not reset it, so a
	// test that wants to see a fresh change must set it to false first.
	bool changed = false;
};

// Records what nodes tell their tree.
class RecordingTree : public SceneTreeInterface {
public:
	Map<StringName, TestGroup> groups;
	int node_count = 0;
	int changes = 0;
	bool paused = false;
	Vector<Object *> delete_queue;

	Object *get_tree_object() override { return nullptr; }
	// Indexing the map creates the record on the first join, so no separate step is needed to
	// declare a group.
	SceneTreeGroup *tree_add_to_group(const StringName &p_group, Node *p_node) override {
		TestGroup &g = groups[p_group];
		(void)g.nodes.push_back(p_node);
		g.changed = true;
		// TestGroup is unrelated to SceneTreeGroup, so this pointer is just a handle and must not
		// be dereferenced as the type it claims to be.
		return reinterpret_cast<SceneTreeGroup *>(&g);
	}
	void tree_remove_from_group(const StringName &p_group, Node *p_node) override {
		Map<StringName, TestGroup>::Element *E = groups.find(p_group);
		// On failure the macro returns from this void function, so the null element is not used
		// below.
		ASSERT_NE(E, nullptr);
		E->value().nodes.erase(p_node);
		// Dropping a record with its last node lets tests use groups.empty() to mean that no node
		// is registered anywhere.
		if (E->value().nodes.empty()) {
			groups.erase(E);
		}
	}
	void tree_make_group_changed(const StringName &p_group) override { groups[p_group].changed = true; }
	void tree_node_added(Node *) override {}
	void tree_node_removed(Node *) override {}
	void tree_node_renamed(Node *p_node) override { events().push_back("tree_renamed:" + s(p_node->get_name())); }
	void tree_changed() override { changes++; }
	void tree_node_count_increment() override { node_count++; }
	void tree_node_count_decrement() override { node_count--; }
	bool tree_is_paused() const override { return paused; }
	// The idle and physics steps differ, so a mix-up would show. Both are exact binary fractions,
	// which keeps the delta's text form and comparisons free of rounding.
	float tree_get_idle_process_time() const override { return 0.5f; }
	float tree_get_physics_process_time() const override { return 0.25f; }
	// Requests are just recorded and nothing is freed here, so the test still has to delete the
	// nodes itself.
	void tree_queue_delete(Object *p_object) override { (void)delete_queue.push_back(p_object); }

	// Uses find rather than indexing, because asking about a missing group must not create it and
	// upset a later groups.empty() check.
	bool group_has(const char *p_group, Node *p_node) {
		Map<StringName, TestGroup>::Element *E = groups.find(p_group);
		return E && E->value().nodes.has(p_node);
	}
};

} // namespace

class NodeTest : public ::testing::Test {
protected:
	// Live block count at the start of the test. Tests that compare against it at the end prove
	// that the nodes and copies they made were freed.
	uint64_t blocks_before = 0;

	void SetUp() override {
		// The test framework builds a new fixture object for each test, so a static flag is what
		// keeps registration to once per process.
		static bool registered = false;
		if (!registered) {
			register_scene_types();
			ClassDB::register_class<Probe>();
			registered = true;
		}
		events().clear();
		// Read after registration, so that whatever the class database keeps for good does not
		// look like a leak in the first test.
		blocks_before = Memory::get_live_blocks();
	}

	void TearDown() override {
		events().clear();
	}

	// Makes a Probe, not a plain Node, so its notifications are logged. The name is set before
	// add_child so that the "parented" entry shows it. Without a parent the caller owns the node;
	// with one, deleting the parent frees it.
	static Node *named(const char *p_name, Node *p_parent = nullptr) {
		Node *n = znew(Probe);
		n->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(n);
		}
		return n;
	}
};

TEST_F(NodeTest, FastNamesRenameDuplicatesWithTheCounter) {
	Node *p = named("P");
	Node *a = named("Enemy", p);
	Node *b = znew(Node);
	b->set_name("Enemy");
	// The counter is shared between nodes and has moved on by an unknown amount in earlier tests,
	// so names are checked relative to this reading. If it is 10, the duplicate becomes
	// "@Enemy@11" and the unnamed child "@@12".
	uint32_t before = Node::get_name_counter();
	p->add_child(b);
	EXPECT_EQ(s(a->get_name()), "Enemy");
	EXPECT_EQ(s(b->get_name()), "@Enemy@" + std::to_string(before + 1));

	// Empty names and names starting with "@" are replaced too.
	Node *c = znew(Node);
	p->add_child(c);
	EXPECT_EQ(s(c->get_name()), "@@" + std::to_string(before + 2));
	zdelete(p);
}

TEST_F(NodeTest, ReadableNamesFollowTheSeparatorSetting) {
	// Readable naming takes the separator and casing from these settings as each child is added,
	// so changing them between adds takes effect and the object must outlive the adds.
	ProjectSettings *ps = znew(ProjectSettings);
	struct Case {
		int separator;
		const char *existing; // Comma-separated names already present.
		const char *added;
		const char *expected;
	};
	// A trailing number is counted up when the configured separator stands before it: with "_",
	// "Enemy_9" gives "Enemy_10", but "Enemy9" is taken as a whole name and gives "Enemy9_2".
	// Without a separator the bare digits count, so "Enemy99" grows to "Enemy100". A taken number
	// is passed over, and a name that does not clash is kept.
	const Case cases[] = {
		{ 0, "Enemy", "Enemy", "Enemy2" },
		{ 1, "Enemy", "Enemy", "Enemy 2" },
		{ 2, "Enemy", "Enemy", "Enemy_2" },
		{ 3, "Enemy", "Enemy", "Enemy-2" },
		{ 0, "Enemy,Enemy2", "Enemy", "Enemy3" },
		{ 2, "Enemy_9", "Enemy_9", "Enemy_10" },
		{ 2, "Enemy9", "Enemy9", "Enemy9_2" },
		{ 0, "Enemy99", "Enemy99", "Enemy100" },
		{ 2, "Unique", "Other", "Other" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.existing) + " + " + c.added + " sep " + std::to_string(c.separator));
		ps->set_setting("node/name_num_separator", c.separator);
		Node *p = znew(Node);
		// The listed names differ from one another, so they stay as written and the clash under
		// test comes from the last child alone.
		Vector<String> names = String(c.existing).split(",");
		for (int i = 0; i < names.size(); i++) {
			Node *e = znew(Node);
			e->set_name(names[i]);
			p->add_child(e, true);
		}
		Node *added = znew(Node);
		added->set_name(c.added);
		// The second argument asks for readable names; without it the clash would get the "@"
		// form.
		p->add_child(added, true);
		EXPECT_EQ(s(added->get_name()), c.expected);
		zdelete(p);
	}

	// An unnamed child takes its class name, with the configured casing.
	ps->set_setting("node/name_num_separator", 0);
	Node *p = znew(Node);
	Node *first = znew(Probe);
	Node *second = znew(Probe);
	p->add_child(first, true);
	p->add_child(second, true);
	EXPECT_EQ(s(first->get_name()), "Probe");
	EXPECT_EQ(s(second->get_name()), "Probe2");
	// Here the class name Node is turned into "node". Children already added keep their names, as
	// the casing is applied when a child is named.
	ps->set_setting("node/name_casing", 2);
	Node *third = znew(Node);
	p->add_child(third, true);
	EXPECT_EQ(s(third->get_name()), "node");
	zdelete(p);
	zdelete(ps);
}

TEST_F(NodeTest, SetNameStripsReservedCharacters) {
	Node *p = named("P");
	Node *a = named("A", p);
	a->set_name("a/b:c");
	EXPECT_EQ(s(a->get_name()), "abc");
	{
		ErrorCapture errs;
		// Stripping leaves nothing of "@@", and an empty name is refused, so the node keeps "abc"
		// from the earlier call.
		a->set_name("@@");
		ASSERT_EQ(errs.errors.size(), 1u);
		EXPECT_EQ(errs.errors[0], "Condition \"name.is_empty()\" is true.");
	}
	EXPECT_EQ(s(a->get_name()), "abc");
	// Renaming onto a sibling's name goes through the fast rule.
	Node *b = named("B", p);
	b->set_name("abc");
	EXPECT_TRUE(String(b->get_name()).begins_with("@abc@"));
	zdelete(p);
}

// The refused calls run one after another under a single capture, so the list of errors must match
// both the checks and their order. The parent and child counts afterwards show that a refused call
// changes nothing.
TEST_F(NodeTest, AddChildRefusals) {
	Node *p = named("P");
	Node *q = named("Q");
	Node *a = named("A", p);
	ErrorCapture errs;
	p->add_child(nullptr);
	p->add_child(p);
	q->add_child(a);
	// An ancestor without a parent of its own would close a loop.
	Node *b = named("B", a);
	b->add_child(p);
	EXPECT_EQ(errs.errors, (std::vector<std::string>{ "Parameter \"p_child\" is null.", "Condition \"p_child == this\" is true.", "Condition \"p_child->data.parent\" is true.", "Condition \"p_child->is_a_parent_of(this)\" is true." }));
	EXPECT_EQ(p->get_parent(), nullptr);
	EXPECT_EQ(b->get_child_count(), 0);
	EXPECT_EQ(a->get_parent(), p);
	EXPECT_EQ(q->get_child_count(), 0);
	// A still belongs to P, so Q's search for it among its own children ends with index -1.
	q->remove_child(a);
	EXPECT_EQ(errs.errors.back(), "Condition \"idx == -1\" is true.");
	zdelete(p);
	zdelete(q);
}

// Users match the printed line, so each refusal prints its check itself
// rather than a description of it.
TEST_F(NodeTest, RefusalsPrintTheirCheckOnStandardOutput) {
	Node *p = named("P");
	Node *q = named("Q");
	Node *a = named("A", p);
	Node *lone = named("Lone");
	struct Case {
		const char *what;
		std::function<void()> run;
		const char *printed;
	};
	// The lambdas hold references to the node pointers, so the nodes are freed after the loop. For
	// the move to -1, P has one child, which makes the bound 1 + 1 = 2: positions 0 and 1 are
	// accepted, and 1 means last. Calls that return a value also print what they returned.
	const Case cases[] = {
		{ "add to itself", [&] { p->add_child(p); }, "Condition \"p_child == this\" is true." },
		{ "add a parented child", [&] { q->add_child(a); }, "Condition \"p_child->data.parent\" is true." },
		{ "remove a stranger", [&] { q->remove_child(a); }, "Condition \"idx == -1\" is true." },
		{ "move before the first", [&] { p->move_child(a, -1); }, "Index p_pos = -1 is out of bounds (data.children.size() + 1 = 2)." },
		{ "move a stranger", [&] { q->move_child(a, 0); }, "Condition \"p_child->data.parent != this\" is true." },
		{ "path outside a tree", [&] { (void)a->get_path(); }, "Condition \"!is_inside_tree()\" is true. Returned: NodePath()" },
		{ "absolute path outside a tree", [&] { (void)a->get_node_or_null(NodePath("/P")); }, "Condition \"!data.inside_tree && p_path.is_absolute()\" is true. Returned: nullptr" },
		{ "path to another branch", [&] { (void)a->get_path_to(lone); }, "Condition \"!common_parent\" is true. Returned: NodePath()" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string out = capture_stdout(c.run);
		// The leading ": " and trailing newline pin the check as the last thing on its line, with
		// no description after it. Whatever comes before it is left open.
		EXPECT_NE(out.find(std::string(": ") + c.printed + "\n"), std::string::npos) << out;
	}
	EXPECT_EQ(a->get_parent(), p);
	EXPECT_EQ(a->get_index(), 0);
	zdelete(lone);
	zdelete(p);
	zdelete(q);
}

TEST_F(NodeTest, PathsBothWays) {
	RecordingTree tree;
	Node *root = named("root");
	Node *a = named("A", root);
	Node *b = named("B", a);
	Node *c = named("C", root);
	Node *d = named("D", c);
	// Handing the tree to the root brings the whole branch inside it. get_path and absolute
	// lookups need that, while the relative lookups would work without it.
	root->_set_tree(&tree);

	EXPECT_EQ(s(String(d->get_path())), "/root/C/D");
	EXPECT_EQ(s(String(b->get_path_to(d))), "../../C/D");
	EXPECT_EQ(s(String(d->get_path_to(b))), "../../A/B");
	EXPECT_EQ(s(String(root->get_path_to(b))), "A/B");
	EXPECT_EQ(s(String(b->get_path_to(root))), "../..");
	// Relative paths climb to the nearest common ancestor and then go down by name: from B, ".."
	// is A, "../.." is root, then C and D follow. A node's path to itself has no steps and is
	// written ".".
	EXPECT_EQ(s(String(b->get_path_to(b))), ".");

	struct Case {
		Node *from;
		const char *path;
		Node *expected;
	};
	// The first name of an absolute path has to be the root's own, so "/other/A" finds nothing
	// although A exists. Going above the root gives null rather than staying at the root.
	const Case cases[] = {
		{ b, "../../C/D", d },
		{ b, "/root/C/D", d },
		{ d, "/root", root },
		{ a, "./B", b },
		{ a, "..", root },
		{ root, "..", nullptr },
		{ a, "/other/A", nullptr },
		{ a, "Missing", nullptr },
		{ a, "B/..", a },
		{ a, "B:position", b }, // Sub-names are not node names.
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.path);
		EXPECT_EQ(cs.from->get_node_or_null(NodePath(cs.path)), cs.expected);
		EXPECT_EQ(cs.from->has_node(NodePath(cs.path)), cs.expected != nullptr);
	}

	// The cached path follows a rename of an ancestor.
	EXPECT_EQ(s(String(d->get_path())), "/root/C/D");
	// The path was read just before this point to fill the cache; without that read, a cache left
	// stale by the rename would go unnoticed.
	events().clear();
	c->set_name("Renamed");
	EXPECT_EQ(s(String(d->get_path())), "/root/Renamed/D");
	// The tree hears of the renamed node alone. D's path changes as well, but D gets no entry of
	// its own.
	EXPECT_EQ(events(), (std::vector<std::string>{ "tree_renamed:Renamed" }));

	{
		ErrorCapture errs;
		// The same missing path gave a plain null from get_node_or_null in the table; get_node
		// also reports an error.
		EXPECT_EQ(a->get_node(NodePath("Missing")), nullptr);
		EXPECT_EQ(errs.errors.size(), 1u);
	}
	// The root has no parent whose remove_child could take it out of the tree, so it is detached
	// by hand before it is freed.
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, AbsolutePathsOutsideATreeAreRefused) {
	Node *p = named("P");
	Node *a = named("A", p);
	ErrorCapture errs;
	EXPECT_EQ(a->get_node(NodePath("/P/A")), nullptr);
	ASSERT_FALSE(errs.errors.empty());
	EXPECT_EQ(errs.errors[0], "Condition \"!data.inside_tree && p_path.is_absolute()\" is true. Returned: nullptr");
	// A relative path is resolved from the node itself, so it works without a tree.
	EXPECT_EQ(a->get_node_or_null(NodePath("..")), p);
	EXPECT_EQ(s(String(a->get_path())), "");
	Node *lone = named("Lone");
	EXPECT_EQ(s(String(a->get_path_to(lone))), "");
	zdelete(lone);
	zdelete(p);
}

TEST_F(NodeTest, FindNodeMatchesWildcardsDepthFirst) {
	Node *root = named("Root");
	Node *a = named("Alpha", root);
	Node *a1 = named("Enemy1", a);
	Node *b = named("Enemy2", root);
	a1->set_owner(root);
	EXPECT_EQ(root->find_node("Enemy*"), a1); // a1 is searched before b, inside a.
	// The second argument turns off the search below direct children, so Enemy1 inside Alpha is
	// not seen. The third turns off the demand that a match has an owner, which Enemy2 lacks.
	EXPECT_EQ(root->find_node("Enemy*", false, false), b);
	EXPECT_EQ(root->find_node("Enemy2"), nullptr); // b has no owner.
	EXPECT_EQ(root->find_node("Enemy2", true, false), b);
	// The upward search tests ancestors from the nearest on: Alpha does not match "R*", so it goes
	// on to Root.
	EXPECT_EQ(a1->find_parent("R*"), root);
	zdelete(root);
}

TEST_F(NodeTest, OwnersMustBeAncestorsAndAreClearedWhenTheBranchLeaves) {
	Node *root = named("Root");
	Node *a = named("A", root);
	Node *b = named("B", a);
	Node *c = named("C", b);
	Node *other = named("Other");
	{
		ErrorCapture errs;
		b->set_owner(other);
		b->set_owner(b);
		EXPECT_EQ(errs.errors, (std::vector<std::string>{ "Condition \"!owner_valid\" is true.", "Condition \"p_owner == this\" is true." }));
	}
	b->set_owner(root);
	c->set_owner(a);
	EXPECT_EQ(b->get_owner(), root);

	// Moving A's branch out of Root drops owners that are no longer above.
	root->remove_child(a);
	EXPECT_EQ(b->get_owner(), nullptr);
	// A left together with B and C, so it is still above C and stays its owner. Root is no longer
	// above B, which is why B lost its owner.
	EXPECT_EQ(c->get_owner(), a);

	// Deleting an owner clears the owner of every node it owned.
	a->remove_child(b);
	EXPECT_EQ(c->get_owner(), nullptr);
	// B was taken from A above, which put A out of C's ancestry. B is now the top of its own
	// branch, and C can be owned by it.
	c->set_owner(b);
	zdelete(other);
	zdelete(a);
	zdelete(root);
	// Deleting A and Root must not disturb this branch, which hangs from neither of them. C has to
	// be read before B is deleted, because it is freed with B.
	EXPECT_EQ(c->get_owner(), b);
	zdelete(b);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

TEST_F(NodeTest, ParentingNotificationsAndRenumbering) {
	Node *p = named("P");
	Node *a = named("A", p);
	Node *b = named("B", p);
	Node *c = named("C", p);
	EXPECT_EQ(events(), (std::vector<std::string>{ "parented:A", "parented:B", "parented:C" }));
	events().clear();
	// Taking out index 0 shifts B from 1 to 0 and C from 2 to 1. Each shifted sibling is told it
	// moved, after the removed node has been told it lost its parent.
	p->remove_child(a);
	EXPECT_EQ(events(), (std::vector<std::string>{ "unparented:A", "moved:B", "moved:C" }));
	EXPECT_EQ(a->get_index(), -1);
	EXPECT_EQ(b->get_index(), 0);
	EXPECT_EQ(c->get_index(), 1);
	zdelete(a);
	zdelete(p);
}

TEST_F(NodeTest, MoveChildOrder) {
	Node *p = named("P");
	Node *a = named("A", p);
	Node *b = named("B", p);
	Node *c = named("C", p);
	Node *d = named("D", p);
	// Builds the order as one string and checks on the way that each child's stored index equals
	// its real position, so renumbering is tested after each move.
	auto order = [&]() {
		std::string o;
		for (int i = 0; i < p->get_child_count(); i++) {
			EXPECT_EQ(p->get_child(i)->get_index(), i);
			o += s(p->get_child(i)->get_name());
		}
		return o;
	};
	events().clear();
	// A goes from 0 to 2 in ABCD, giving BCAD. B and C each shift down and are told before A; D
	// stays at 3 and hears nothing.
	p->move_child(a, 2);
	EXPECT_EQ(order(), "BCAD");
	EXPECT_EQ(events(), (std::vector<std::string>{ "moved:B", "moved:C", "moved:A" }));
	p->move_child(d, 0);
	EXPECT_EQ(order(), "DBCA");
	// The count is 4, one past the last index, and is accepted as the last place, so D ends at
	// index 3.
	p->move_child(d, p->get_child_count()); // The count means last.
	EXPECT_EQ(order(), "BCAD");
	events().clear();
	p->move_child(d, 3); // Already there.
	EXPECT_TRUE(events().empty());
	b->raise();
	EXPECT_EQ(order(), "CADB");
	{
		ErrorCapture errs;
		p->move_child(a, -1);
		// With four children the bound is 4 + 1 = 5, so 4 is the highest accepted position and 5
		// is refused.
		p->move_child(a, 5);
		ASSERT_EQ(errs.errors.size(), 2u);
		EXPECT_EQ(errs.errors[0], "Index p_pos = -1 is out of bounds (data.children.size() + 1 = 5).");
		Node *stranger = named("S");
		p->move_child(stranger, 0);
		EXPECT_EQ(errs.errors.back(), "Condition \"p_child->data.parent != this\" is true.");
		// The refused move did not make S a child of P, so deleting P would not free it.
		zdelete(stranger);
	}
	EXPECT_EQ(order(), "CADB");

	Node *e = named("E");
	// The new node goes directly after the given sibling: C is at index 0, so E takes index 1 and
	// the rest shift up.
	p->add_child_below_node(c, e);
	EXPECT_EQ(order(), "CEADB");
	(void)c;
	zdelete(p);
}

TEST_F(NodeTest, EnterReadyExitOrder) {
	RecordingTree tree;
	Node *p = named("P");
	Node *a = named("A", p);
	Node *b = named("B", p);
	Node *c = named("C", b);
	// Stays outside the tree and receives the tree_exited signals through on_event, so signals and
	// notifications land in one log and their relative order can be compared.
	Probe *rec = Object::cast_to<Probe>(named("Rec"));
	for (Node *n : { p, a, b, c }) {
		(void)n->connect("tree_exited", rec, "on_event", varray(String("exited:") + String(n->get_name())));
	}
	Node *root = named("root");
	root->_set_tree(&tree);
	events().clear();

	root->add_child(p);
	// Entering runs from parent to children, while ready comes once a node's children are ready. C
	// is inside B, so C is ready before B, and P comes last.
	EXPECT_EQ(events(), (std::vector<std::string>{ "parented:P", "enter:P", "enter:A", "enter:B", "enter:C", "ready:A", "ready:C", "ready:B", "ready:P" }));
	EXPECT_EQ(tree.node_count, 5);
	// Depth counts from 1 at the root: root 1, P 2, B 3, C 4. Outside a tree it is -1.
	EXPECT_EQ(c->get_depth(), 4);
	EXPECT_TRUE(c->is_ready_notified());

	events().clear();
	root->remove_child(p);
	// Leaving visits the last child first and children before parents. The tree_exited signals
	// wait until P has lost its parent, and then run children first but in forward order, as ready
	// does.
	EXPECT_EQ(events(), (std::vector<std::string>{ "exit:C", "exit:B", "exit:A", "exit:P", "unparented:P", "exited:A", "exited:C", "exited:B", "exited:P" }));
	EXPECT_EQ(tree.node_count, 1);
	EXPECT_FALSE(c->is_inside_tree());
	EXPECT_EQ(c->get_depth(), -1);

	// Ready comes once unless asked for again.
	events().clear();
	b->request_ready();
	root->add_child(p);
	// The branch enters as before, but just B asked for ready again. The request does not spread
	// to C below it or to P above it.
	EXPECT_EQ(events(), (std::vector<std::string>{ "parented:P", "enter:P", "enter:A", "enter:B", "enter:C", "ready:B" }));

	root->_set_tree(nullptr);
	EXPECT_EQ(tree.node_count, 0);
	zdelete(root);
	zdelete(rec);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

TEST_F(NodeTest, ScriptCallbacksAndProcessingFromReady) {
	RecordingTree tree;
	Node *root = named("root");
	root->_set_tree(&tree);
	Node *a = named("A");
	CallbackScriptInstance *si = znew(CallbackScriptInstance);
	for (const char *m : { "_enter_tree", "_exit_tree", "_ready", "_process" }) {
		(void)si->methods.push_back(m);
	}
	// Attached before the node enters the tree, so the enter and ready callbacks find it in place.
	a->set_script_instance(si);
	events().clear();
	root->add_child(a);
	// Entering and ready run base script first (the reversed walk), leaving
	// most derived first.
	EXPECT_EQ(events(), (std::vector<std::string>{ "parented:A", "enter:A", "mlr:_enter_tree", "mlr:_ready", "ready:A" }));
	// A script with _process turns idle processing on by itself; without
	// _physics_process physics processing stays off.
	EXPECT_TRUE(a->is_processing());
	EXPECT_TRUE(tree.group_has("idle_process", a));
	EXPECT_FALSE(a->is_physics_processing());

	events().clear();
	// Sent by hand in place of a frame. The script receives the tree's idle time of 0.5 as its
	// argument.
	a->notification(Node::NOTIFICATION_PROCESS);
	EXPECT_EQ(events(), (std::vector<std::string>{ "ml:_process:0.5" }));

	events().clear();
	root->remove_child(a);
	// On leaving, the script runs before Probe logs its own entry, the mirror image of entering,
	// where Probe comes first.
	EXPECT_EQ(events(), (std::vector<std::string>{ "ml:_exit_tree", "exit:A", "unparented:A" }));
	zdelete(a);
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, FreeingASiblingDuringPropagationDetachesIt) {
	Node *p = named("P");
	named("A", p);
	named("B", p);
	// A plain Node lacks free_next_sibling and P has no parent, so A is the one that acts, and it
	// frees B while P's children are being walked.
	Node *c = znew(Node);
	c->set_name("C");
	p->add_child(c);
	{
		ErrorCapture errs;
		p->propagate_call("free_next_sibling");
		EXPECT_EQ(errs.errors.size(), 1u);
	}
	ASSERT_EQ(p->get_child_count(), 2);
	// The pass reports one error, yet B's slot is closed and C moves from index 2 to 1. A slot
	// left behind would hold a freed pointer, and deleting P would run into it.
	EXPECT_EQ(s(p->get_child(1)->get_name()), "C");
	EXPECT_EQ(c->get_index(), 1);
	zdelete(p);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

TEST_F(NodeTest, ChildrenCannotBeAddedWhileTheParentSetsUp) {
	RecordingTree tree;
	Node *root = named("root");
	root->_set_tree(&tree);
	// The first round asks for the sibling during the enter pass, the second during ready. Each
	// uses a fresh P, because a node gets ready just once by default.
	for (int kind = 0; kind < 2; kind++) {
		SCOPED_TRACE(kind == 0 ? "enter" : "ready");
		Node *p = named("P");
		Probe *child = Object::cast_to<Probe>(named("Child", p));
		child->add_sibling_on_enter = kind == 0;
		child->add_sibling_on_ready = kind == 1;
		events().clear();
		ErrorCapture errs;
		root->add_child(p);
		// Probe logs this after add_child left the extra node without a parent, so it confirms the
		// refusal from the caller's side as well as through the error text.
		EXPECT_TRUE(std::find(events().begin(), events().end(), "refused") != events().end());
		ASSERT_FALSE(errs.errors.empty());
		EXPECT_EQ(errs.errors[0], "Condition \"data.blocked > 0\" is true.");
		// The same call deferred runs once the passes are over.
		Node *extra = znew(Node);
		ASSERT_EQ(MessageQueue::get_singleton()->push_call(p, "add_child", extra), OK);
		// Runs the queued call now, after add_child has returned and P is no longer blocked. P
		// then has two children, Child and the extra one.
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(extra->get_parent(), p);
		EXPECT_EQ(p->get_child_count(), 2);
		child->add_sibling_on_enter = false;
		child->add_sibling_on_ready = false;
		root->remove_child(p);
		zdelete(p);
	}
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, GroupsFollowTheTree) {
	RecordingTree tree;
	Node *root = named("root");
	root->_set_tree(&tree);
	Node *a = named("A");
	a->add_to_group("enemies", true);
	a->set_process(true);
	// Joining a group outside a tree is remembered by the node alone; the tree learns of it on
	// entry. Idle processing works the same way, as membership of "idle_process".
	EXPECT_TRUE(tree.groups.empty());

	root->add_child(a);
	EXPECT_TRUE(tree.group_has("enemies", a));
	EXPECT_TRUE(tree.group_has("idle_process", a));
	// Inside a tree, switching processing on or off updates the group at once instead of waiting
	// for the next entry.
	a->set_physics_process(true);
	EXPECT_TRUE(tree.group_has("physics_process", a));
	a->set_physics_process(false);
	EXPECT_FALSE(tree.group_has("physics_process", a));

	root->remove_child(a);
	EXPECT_TRUE(tree.groups.empty());
	EXPECT_TRUE(a->is_in_group("enemies")); // Kept for the next entry.
	root->add_child(a);
	EXPECT_TRUE(tree.group_has("enemies", a));

	// Reset by hand because A's joining had set it. What follows then shows that reordering
	// siblings marks the groups of moved nodes as changed.
	tree.groups["enemies"].changed = false;
	Node *b = named("B", root);
	root->move_child(b, 0);
	root->move_child(a, 0);
	EXPECT_TRUE(tree.groups["enemies"].changed);

	{
		ErrorCapture errs;
		a->remove_from_group("nothing");
		a->add_to_group("");
		EXPECT_EQ(errs.errors, (std::vector<std::string>{ "Condition \"!E\" is true.", "Condition \"!p_identifier.operator String().length()\" is true." }));
	}
	a->remove_from_group("enemies");
	EXPECT_FALSE(tree.group_has("enemies", a));
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, PauseModesInheritFromTheNearestOwner) {
	RecordingTree tree;
	Node *root = named("root");
	Node *p = named("P", root);
	Node *q = named("Q", p);
	Node *r = named("R", q);
	// P and R have their own modes; root and Q inherit. While paused, Q therefore follows P and
	// runs, R stops by its own mode, and root stops because nothing above it says otherwise.
	p->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	r->set_pause_mode(Node::PAUSE_MODE_STOP);
	root->_set_tree(&tree);

	// A node set to stop still runs as long as the tree is not paused.
	EXPECT_TRUE(r->can_process());
	tree.paused = true;
	EXPECT_FALSE(root->can_process());
	EXPECT_TRUE(p->can_process());
	EXPECT_TRUE(q->can_process());
	EXPECT_FALSE(r->can_process());

	// Switching to inherit hands the parent's owner down the branch, up to
	// a node with its own mode.
	p->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	EXPECT_FALSE(q->can_process());
	// R inherits first, so P's later change has to travel through Q down to R.
	r->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	p->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	EXPECT_TRUE(r->can_process());
	root->_set_tree(nullptr);
	{
		ErrorCapture errs;
		// Without a tree there is no pause state to ask, so the answer is false and an error is
		// reported.
		EXPECT_FALSE(r->can_process());
		EXPECT_EQ(errs.errors.size(), 1u);
	}
	zdelete(root);
}

TEST_F(NodeTest, TreeOrderComparison) {
	RecordingTree tree;
	Node *root = named("root");
	Node *a = named("A", root);
	Node *a1 = named("A1", a);
	Node *b = named("B", root);
	root->_set_tree(&tree);
	EXPECT_TRUE(a->is_greater_than(root));
	EXPECT_TRUE(a1->is_greater_than(a));
	// The order is that of a walk visiting parents before children: root, A, A1, B. B comes after
	// A1 because their branches split at A and B, with indexes 0 and 1; depth does not count. The
	// comparison is strict, so a node is not greater than itself.
	EXPECT_TRUE(b->is_greater_than(a1));
	EXPECT_FALSE(a1->is_greater_than(b));
	EXPECT_FALSE(a->is_greater_than(a));
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, DuplicateHonoursItsFlags) {
	Node *p = named("P");
	Probe *a = Object::cast_to<Probe>(named("A", p));
	Probe *b = Object::cast_to<Probe>(named("B", p));
	a->tag = 7;
	a->add_to_group("persistent", true);
	a->add_to_group("transient", false);
	// Puts A in the "idle_process" group, which lets the loop check that copying groups does not
	// carry processing membership along.
	a->set_process(true);
	(void)a->connect("renamed", b, "on_event", varray("kept"), Object::CONNECT_PERSIST);
	(void)a->connect("tree_entered", b, "on_event", varray("dropped"));

	struct Case {
		int flags;
		bool groups;
		bool signals;
	};
	// Groups and signals are tried together, singly and not at all, so one flag switching on the
	// other would show.
	const Case cases[] = {
		{ Node::DUPLICATE_GROUPS | Node::DUPLICATE_SIGNALS, true, true },
		{ Node::DUPLICATE_GROUPS, true, false },
		{ Node::DUPLICATE_SIGNALS, false, true },
		{ 0, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.flags);
		Node *copy = p->duplicate(c.flags);
		ASSERT_NE(copy, nullptr);
		ASSERT_EQ(copy->get_child_count(), 2);
		Probe *ca = Object::cast_to<Probe>(copy->get_child(0));
		Probe *cb = Object::cast_to<Probe>(copy->get_child(1));
		ASSERT_NE(ca, nullptr);
		EXPECT_EQ(s(ca->get_name()), "A");
		EXPECT_EQ(s(cb->get_name()), "B");
		// Holds with flags of 0 too: property values are copied whatever the flags say.
		EXPECT_EQ(ca->tag, 7);
		EXPECT_EQ(ca->is_in_group("persistent"), c.groups);
		EXPECT_EQ(ca->is_in_group("transient"), c.groups);
		// Processing membership follows the flag, never the group copy.
		EXPECT_FALSE(ca->is_in_group("idle_process"));
		// B lies inside the duplicated branch, so the copied connection has to lead to B's copy.
		// The tree_entered connection lacks CONNECT_PERSIST and is dropped under any of these
		// flags.
		EXPECT_EQ(ca->is_connected("renamed", cb, "on_event"), c.signals);
		EXPECT_FALSE(ca->is_connected("tree_entered", cb, "on_event"));
		EXPECT_FALSE(ca->is_connected("renamed", b, "on_event")); // Never to the original.
		zdelete(copy);
	}
	zdelete(p);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

// Stands in for the scene loader and logs each use. The root is a plain Node and leaves no
// notification entries. Owning Sprite by the root marks it as part of the scene, unlike nodes
// added later.
static Node *build_enemy_scene(const String &p_path) {
	events().push_back("instanced:" + s(p_path));
	Node *root = znew(Node);
	root->set_name("Enemy");
	Node *sprite = znew(Probe);
	sprite->set_name("Sprite");
	root->add_child(sprite);
	sprite->set_owner(root);
	return root;
}

TEST_F(NodeTest, DuplicateOfAnInstancedRootInstancesTheSceneAgain) {
	// The loader is a static hook shared by the whole program, so it is kept and put back for the
	// tests that follow.
	Node::InstanceSceneFunc saved = Node::instance_scene_func;
	Node::instance_scene_func = &build_enemy_scene;

	Node *inst = build_enemy_scene("res://enemy.tscn");
	// The filename is what makes duplicate treat this node as an instanced scene and call the
	// loader.
	inst->set_filename("res://enemy.tscn");
	Probe *sprite = Object::cast_to<Probe>(inst->get_node(NodePath("Sprite")));
	// A freshly built Sprite has tag 0, so finding 3 in the copy proves that the changed value was
	// carried over to the new instance.
	sprite->tag = 3;
	Node *extra = named("Extra", inst); // Added by hand: copied as a node.
	(void)extra;
	events().clear();

	Node *copy = inst->duplicate();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(events(), (std::vector<std::string>{ "instanced:res://enemy.tscn", "parented:Sprite", "parented:Extra" }));
	EXPECT_EQ(s(copy->get_filename()), "res://enemy.tscn");
	// Two children, not three: Sprite comes from the loader and must not be copied a second time
	// as a node.
	ASSERT_EQ(copy->get_child_count(), 2);
	Probe *copy_sprite = Object::cast_to<Probe>(copy->get_node(NodePath("Sprite")));
	ASSERT_NE(copy_sprite, nullptr);
	EXPECT_EQ(copy_sprite->tag, 3);
	EXPECT_TRUE(copy->has_node(NodePath("Extra")));
	zdelete(copy);

	// Without a loader the instanced form cannot be made.
	Node::instance_scene_func = nullptr;
	{
		ErrorCapture errs;
		EXPECT_EQ(inst->duplicate(), nullptr);
		EXPECT_FALSE(errs.errors.empty());
	}
	Node::instance_scene_func = saved;
	zdelete(inst);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

TEST_F(NodeTest, ReplaceByMovesChildrenOwnersAndPersistentConnections) {
	Node *root = named("Root");
	Node *old_node = named("Old", root);
	Node *keep = named("Keep", root);
	Node *child = named("Child", old_node);
	Node *grand = named("Grand", child);
	// The owners are chosen to differ. Child's owner is the node being replaced and must become
	// the new node, while Grand's is Root, which stays above it and must survive the move.
	old_node->set_owner(root);
	child->set_owner(old_node);
	grand->set_owner(root);
	old_node->add_to_group("g", true);
	(void)keep->connect("renamed", old_node, "set_name", varray("x"), Object::CONNECT_PERSIST);

	Probe *fresh = Object::cast_to<Probe>(named("Fresh"));
	old_node->replace_by(fresh, true);
	EXPECT_EQ(root->get_child(0), fresh);
	EXPECT_EQ(fresh->get_index(), 0);
	EXPECT_EQ(child->get_parent(), fresh);
	EXPECT_EQ(fresh->get_owner(), root);
	EXPECT_EQ(child->get_owner(), fresh);
	EXPECT_EQ(grand->get_owner(), root);
	EXPECT_TRUE(fresh->is_in_group("g"));
	EXPECT_TRUE(keep->is_connected("renamed", fresh, "set_name"));
	EXPECT_FALSE(keep->is_connected("renamed", old_node, "set_name"));
	// The replaced node is detached but not freed, so the caller has to delete it.
	EXPECT_EQ(old_node->get_parent(), nullptr);
	zdelete(old_node);
	zdelete(root);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

TEST_F(NodeTest, RemoveAndSkipKeepsSceneChildren) {
	Node *root = named("Root");
	Node *mid = named("Mid", root);
	Node *owned = named("Owned", mid);
	Node *runtime = named("Runtime", mid);
	mid->set_owner(root);
	owned->set_owner(mid);
	// Owned belongs to Mid's scene, so it moves up to Root and takes over Mid's owner. Runtime has
	// no owner and stays below Mid, to be freed with it.
	mid->remove_and_skip();
	EXPECT_EQ(mid->get_parent(), nullptr);
	EXPECT_EQ(owned->get_parent(), root);
	EXPECT_EQ(owned->get_owner(), root);
	EXPECT_EQ(runtime->get_parent(), mid);
	zdelete(mid);
	zdelete(root);
}

TEST_F(NodeTest, FreeingAParentFreesTheBranch) {
	int64_t orphans = Node::get_orphan_node_count();
	Node *p = named("P");
	Node *a = named("A", p);
	named("B", p);
	named("C", a);
	a->set_owner(p);
	// Having a parent does not stop a node from counting as an orphan: the four nodes are outside
	// any tree, so each one counts. The start value is subtracted because other nodes may exist.
	EXPECT_EQ(Node::get_orphan_node_count(), orphans + 4);
	events().clear();
	// B goes first, then A, whose own deletion detaches C. P has no parent and was never in a
	// tree, so it logs neither an unparented nor an exit entry.
	zdelete(p);
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
	EXPECT_EQ(Node::get_orphan_node_count(), orphans);
	// Children go from the last to the first.
	EXPECT_EQ(events(), (std::vector<std::string>{ "unparented:B", "unparented:A", "unparented:C" }));
}

TEST_F(NodeTest, QueueDeleteGoesToTheTree) {
	RecordingTree tree;
	Node *root = named("root");
	root->_set_tree(&tree);
	Node *a = named("A", root);
	a->queue_delete();
	ASSERT_EQ(tree.delete_queue.size(), 1);
	EXPECT_EQ(tree.delete_queue[0], a);
	EXPECT_FLOAT_EQ(a->get_process_delta_time(), 0.5f);

	Node *lone = named("Lone");
	{
		ErrorCapture errs;
		// A node outside a tree has nowhere to send the request until a process-wide tree is set,
		// so this call is refused with an error.
		lone->queue_delete();
		EXPECT_EQ(errs.errors.size(), 1u);
	}
	SceneTreeInterface::set_process_tree(&tree);
	lone->queue_delete();
	EXPECT_EQ(tree.delete_queue.size(), 2);
	// The process-wide pointer would outlive this local tree, so it has to be cleared before the
	// test ends.
	SceneTreeInterface::set_process_tree(nullptr);
	zdelete(lone);
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, AbsolutePathsStartingWithParentAreNull) {
	RecordingTree tree;
	Node *root = named("root");
	root->_set_tree(&tree);
	Node *a = named("A", root);
	EXPECT_EQ(a->get_node_or_null(NodePath("/root/A")), a);
	// An absolute path begins at the root's name, and ".." in that place leads above the root, so
	// the rest of the path is not tried.
	EXPECT_EQ(a->get_node_or_null(NodePath("/../root")), nullptr);
	EXPECT_EQ(root->get_node_or_null(NodePath("..")), nullptr);
	root->_set_tree(nullptr);
	zdelete(root);
}

TEST_F(NodeTest, PrintTreeForms) {
	Node *root = named("R");
	Node *a = named("A", root);
	named("A1", a);
	named("B", root);
	// Printing needs no tree. The first four lines are print_tree's paths relative to the starting
	// node, which shows itself as "."; the others are the drawn form, where the last child gets a
	// corner, earlier ones a branch, and a vertical bar runs on while siblings still follow.
	PrintCapture out;
	root->print_tree();
	root->print_tree_pretty();
	EXPECT_EQ(out.lines, (std::vector<std::string>{ ".", "A", "A/A1", "B", " ┖╴R", "    ┠╴A", "    ┃  ┖╴A1", "    ┖╴B" }));
	zdelete(root);
}
