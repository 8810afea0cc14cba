// Packed scenes: pack and instance round trips (properties, groups,
// connections with binds and flags, owners) in memory and through the
// binary resource format; sub-scenes, inherited scenes and editable
// children; the name word; hostile scene dictionaries; instancing refused
// half-way; placeholders.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_tree.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/io/resource_format_test_utils.h"
#include "tests/core/stdout_capture.h"

#include <string>
#include <vector>

using namespace resource_test;

namespace {

// One log is shared by all pieces. A slot appends a line to it, SetUp empties it, and code that
// emits twice in one test has to clear it in between, because expect_level compares the whole
// list.
std::vector<std::string> &hits() {
	static std::vector<std::string> h;
	return h;
}

// A node with a stored property "hp" (default 10) and a slot that logs its
// arguments.
class ScenePiece : public Node {
	ZVCLASS(ScenePiece, Node);

	int hp = 10;
	int armor = 0;
	RES gear;

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_hp", "hp"), &ScenePiece::set_hp);
		ClassDB::bind_method(ZV_METHOD("get_hp"), &ScenePiece::get_hp);
		ClassDB::bind_method(ZV_METHOD("on_hit", "a", "b"), &ScenePiece::on_hit);
		ClassDB::bind_method(ZV_METHOD("set_armor", "armor"), &ScenePiece::set_armor);
		ClassDB::bind_method(ZV_METHOD("get_armor"), &ScenePiece::get_armor);
		ClassDB::bind_method(ZV_METHOD("set_gear", "gear"), &ScenePiece::set_gear);
		ClassDB::bind_method(ZV_METHOD("get_gear"), &ScenePiece::get_gear);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "gear", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_gear", "get_gear");
		ClassDB::add_signal(get_class_static_name(), MethodInfo("hit"));
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "hp"), "set_hp", "get_hp");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "armor"), "set_armor", "get_armor");
	}

public:
	void set_hp(int p_hp) { hp = p_hp; }
	int get_hp() const { return hp; }
	// Setting armor halves the hp: the order of assignments shows.
	void set_armor(int p_armor) {
		armor = p_armor;
		// This is integer division, so repeated assignments lose the fraction: hp 1 becomes 0, hp
		// 8 becomes 4.
		hp /= 2;
	}
	int get_armor() const { return armor; }
	void set_gear(const RES &p_gear) { gear = p_gear; }
	RES get_gear() const { return gear; }
	void on_hit(const Variant &p_a, const Variant &p_b) {
		// The line starts with the name of the receiving node, not the emitting one, so B's signal
		// arriving at the root with its two binds logs as Level:7,"x".
		hits().push_back(U(String(get_name())) + ":" + text_of(p_a) + "," + text_of(p_b));
	}
};

// Builds one test node. The parent is attached before the owner is set, so the owner is already an
// ancestor at that point. Roots pass null for both; a parent with a null owner gives a node that
// lives in the tree but belongs to no scene.
ScenePiece *piece(const char *p_name, int p_hp, Node *p_parent, Node *p_owner) {
	ScenePiece *n = znew(ScenePiece);
	n->set_name(p_name);
	n->set_hp(p_hp);
	if (p_parent) {
		p_parent->add_child(n);
	}
	if (p_owner) {
		n->set_owner(p_owner);
	}
	return n;
}

// Reads hp through the property system, so it takes a plain Node pointer. A missing node gives -1,
// a value no test assigns, so a failed lookup shows as a wrong number instead of a null access.
int hp_of(Node *p_node) {
	return p_node ? (int)p_node->get("hp") : -1;
}

} // namespace

class PackedSceneTest : public ResourceFormatFixture {
protected:
	// Count of nodes outside a tree, sampled at the end of SetUp. TearDown compares against it, so
	// a node that a test or a failed instancing leaves unfreed makes that test fail.
	int64_t orphans_before = 0;

	void SetUp() override {
		// The base fixture goes up first and comes down last, and the scene classes are registered
		// before a test creates its first node.
		ResourceFormatFixture::SetUp();
		register_scene_types();
		ClassDB::register_class<ScenePiece>();
		hits().clear();
		orphans_before = Node::get_orphan_node_count();
	}
	void TearDown() override {
		// The comparison runs before the classes are unregistered. A test therefore has to free
		// its roots itself by the end of its body.
		EXPECT_EQ(Node::get_orphan_node_count(), orphans_before);
		unregister_scene_types();
		ResourceFormatFixture::TearDown();
	}

	// Packs p_root, frees it and returns the scene.
	static Ref<PackedScene> pack_and_free(Node *p_root) {
		Ref<PackedScene> scene;
		scene.instance();
		// EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
		// returns a value. After this the nodes are deleted, so what the tests check later must
		// come from the scene's own data.
		EXPECT_EQ(scene->pack(p_root), OK);
		zdelete(p_root);
		return scene;
	}

	static Ref<PackedScene> save_and_load(const Ref<PackedScene> &p_scene, const char *p_path) {
		// The extension in p_path selects the format: the tests pass scn for binary and tscn for
		// text and run the same checks on both.
		EXPECT_EQ(ResourceSaver::save(p_path, p_scene), OK);
		return ResourceLoader::load(p_path, "", true);
	}

	// Enemy (hp 3) > Gun (hp 1), saved as res://enemy.<p_ext> and loaded back.
	static Ref<PackedScene> save_enemy(const char *p_ext) {
		ScenePiece *enemy = piece("Enemy", 3, nullptr, nullptr);
		// Enemy is both parent and owner of Gun. That ownership makes Gun part of the enemy scene
		// and later decides which nodes a level that uses the scene has to store itself.
		piece("Gun", 1, enemy, enemy);
		return save_and_load(pack_and_free(enemy), (std::string("res://enemy.") + p_ext).c_str());
	}

	// Root (hp 5) > A (persistent group "enemies", passing group "tmp") >
	// B (hp 7); B's "hit" goes to Root.on_hit with two binds; a
	// connection without the persist flag and a node owned by no one are
	// not part of the scene.
	static Node *make_level() {
		ScenePiece *root = piece("Level", 5, nullptr, nullptr);
		ScenePiece *a = piece("A", 10, root, root);
		a->add_to_group("enemies", true);
		a->add_to_group("tmp", false);
		ScenePiece *b = piece("B", 7, a, root);
		// This makes four live nodes of which three may be packed. expect_level sees the
		// difference as a root with one child instead of two.
		piece("Loose", 3, root, nullptr);
		Vector<Variant> binds;
		(void)binds.push_back(7);
		(void)binds.push_back("x");
		// The flags are a combination on purpose: expect_level compares the whole word, so losing
		// either bit in a format fails the test.
		EXPECT_EQ(b->connect("hit", root, "on_hit", binds, Object::CONNECT_PERSIST | Object::CONNECT_REFERENCE_COUNTED), OK);
		EXPECT_EQ(a->connect("hit", root, "on_hit", Vector<Variant>(), 0), OK);
		return root;
	}

	// Checks an instance of the make_level scene: values, owners, groups, then the connection. It
	// emits the signal at the end and leaves one line in the hit log, so a caller that uses it
	// more than once has to clear the log before the next call.
	static void expect_level(Node *p_root) {
		ASSERT_NE(p_root, nullptr);
		EXPECT_EQ(U(String(p_root->get_name())), "Level");
		EXPECT_EQ(hp_of(p_root), 5);
		ASSERT_EQ(p_root->get_child_count(), 1);
		Node *a = p_root->get_node_or_null("A");
		Node *b = p_root->get_node_or_null("A/B");
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(hp_of(b), 7);
		EXPECT_EQ(a->get_owner(), p_root);
		EXPECT_EQ(b->get_owner(), p_root);
		EXPECT_EQ(p_root->get_owner(), nullptr);
		EXPECT_TRUE(a->is_in_group("enemies"));
		EXPECT_FALSE(a->is_in_group("tmp"));

		List<Object::Connection> conns;
		b->get_signal_connection_list("hit", &conns);
		ASSERT_EQ(conns.size(), 1);
		// Both bits must come back unchanged, not just the persist bit that got the connection
		// stored.
		EXPECT_EQ(conns.front()->get().flags, (uint32_t)(Object::CONNECT_PERSIST | Object::CONNECT_REFERENCE_COUNTED));
		List<Object::Connection> a_conns;
		a->get_signal_connection_list("hit", &a_conns);
		// A's connection had flags 0 and was dropped when packing, so nothing is left on the same
		// signal of this node.
		EXPECT_EQ(a_conns.size(), 0);
		// The signal carries no arguments of its own, so the two binds alone fill the slot's
		// parameters: a is 7 and b is "x".
		EXPECT_EQ(b->emit_signal("hit"), OK);
		EXPECT_EQ(hits(), std::vector<std::string>{ "Level:7,\"x\"" });
	}
};

TEST_F(PackedSceneTest, LevelRoundTripsInMemoryAndThroughTheBinaryFormat) {
	Ref<PackedScene> scene = pack_and_free(make_level());
	ASSERT_TRUE(scene->can_instance());
	// Level, A and B. Loose has no owner and gets no record.
	EXPECT_EQ(scene->get_state()->get_node_count(), 3);

	{
		SCOPED_TRACE("in memory");
		Node *n = scene->instance();
		expect_level(n);
		zdelete(n);
	}
	{
		SCOPED_TRACE("through the bundled dictionary");
		hits().clear();
		Ref<PackedScene> copy;
		copy.instance();
		// The dictionary goes straight into a fresh scene with no file involved. If this block
		// fails while the first passes, the fault lies in writing or reading the dictionary, not
		// in a file format.
		copy->get_state()->set_bundled_scene(scene->get_state()->get_bundled_scene());
		Node *n = copy->instance();
		expect_level(n);
		zdelete(n);
	}
	{
		SCOPED_TRACE("binary file");
		hits().clear();
		Ref<PackedScene> loaded = save_and_load(scene, "res://level.scn");
		ASSERT_TRUE(loaded.is_valid());
		Node *n = loaded->instance();
		expect_level(n);
		// The root of an instance carries the path of the file its scene was loaded from.
		EXPECT_EQ(U(n->get_filename()), "res://level.scn");
		zdelete(n);
	}
	{
		SCOPED_TRACE("text file");
		hits().clear();
		Ref<PackedScene> loaded = save_and_load(scene, "res://level.tscn");
		ASSERT_TRUE(loaded.is_valid());
		Node *n = loaded->instance();
		expect_level(n);
		zdelete(n);
	}
}

TEST_F(PackedSceneTest, SubScenesStoreOnlyWhatDiffers) {
	for (const char *ext : { "scn", "tscn" }) {
		SCOPED_TRACE(ext);
		Ref<PackedScene> enemy_scene = save_enemy(ext);
		ASSERT_TRUE(enemy_scene.is_valid());

		ScenePiece *level = piece("Level", 5, nullptr, nullptr);
		Node *e = enemy_scene->instance();
		level->add_child(e);
		// The instance's root alone gets the level as owner. Gun keeps Enemy as its owner, which
		// is why the level stores no record for it.
		e->set_owner(level);
		// The enemy scene says 3, so this is the single difference the level has to record.
		e->set("hp", 8);
		Ref<PackedScene> level_scene = save_and_load(pack_and_free(level), (std::string("res://level.") + ext).c_str());
		ASSERT_TRUE(level_scene.is_valid());

		Ref<SceneState> state = level_scene->get_state();
		// One record for Level and one for Enemy.
		ASSERT_EQ(state->get_node_count(), 2);
		// An instanced node stores this marker in place of a class name, since its class comes
		// from the sub-scene.
		EXPECT_EQ(state->get_node_records()[1].type, (int)SceneState::INSTANCED_TYPE);
		// The one property is hp. Values equal to those in the enemy scene are not repeated.
		EXPECT_EQ(state->get_node_property_count(1), 1);
		EXPECT_EQ(U(state->get_node_instance(1)->get_path()), (std::string("res://enemy.") + ext).c_str());

		Node *n = level_scene->instance();
		ASSERT_NE(n, nullptr);
		Node *ne = n->get_node_or_null("Enemy");
		ASSERT_NE(ne, nullptr);
		EXPECT_EQ(hp_of(ne), 8);
		EXPECT_EQ(U(ne->get_filename()), (std::string("res://enemy.") + ext).c_str());
		EXPECT_EQ(ne->get_owner(), n);
		Node *gun = n->get_node_or_null("Enemy/Gun");
		ASSERT_NE(gun, nullptr);
		// Gun is made by instancing the enemy scene, so it belongs to Enemy and not to the level,
		// and its hp of 1 comes from the enemy file.
		EXPECT_EQ(gun->get_owner(), ne);
		EXPECT_EQ(hp_of(gun), 1);
		zdelete(n);
	}
}

TEST_F(PackedSceneTest, EditableChildrenAndInheritedScenesRoundTrip) {
	for (const char *ext : { "scn", "tscn" }) {
		SCOPED_TRACE(ext);
		Ref<PackedScene> enemy_scene = save_enemy(ext);
		ASSERT_TRUE(enemy_scene.is_valid());

		{
			SCOPED_TRACE("editable children");
			ScenePiece *level = piece("Level", 5, nullptr, nullptr);
			Node *e = enemy_scene->instance();
			level->add_child(e);
			e->set_owner(level);
			// Marks the instance's children as open to change. It is set before packing, and the
			// flag itself has to survive too, as the check on the new instance below shows.
			level->set_editable_instance(e, true);
			Node *gun = e->get_node("Gun");
			gun->set("hp", 4);
			gun->add_to_group("guns", true);
			Ref<PackedScene> level_scene = save_and_load(pack_and_free(level), (std::string("res://level.") + ext).c_str());
			ASSERT_TRUE(level_scene.is_valid());
			// Root, the enemy, and the changed gun of the enemy.
			ASSERT_EQ(level_scene->get_state()->get_node_count(), 3);
			Node *n = level_scene->instance();
			ASSERT_NE(n, nullptr);
			Node *ngun = n->get_node_or_null("Enemy/Gun");
			ASSERT_NE(ngun, nullptr);
			EXPECT_EQ(hp_of(ngun), 4);
			EXPECT_TRUE(ngun->is_in_group("guns"));
			// Gun's record is applied to the Gun that the sub-scene already made. A count of 2
			// would mean that a second node had been created beside it.
			EXPECT_EQ(n->get_node("Enemy")->get_child_count(), 1);
			EXPECT_TRUE(n->is_editable_instance(n->get_node("Enemy")));
			zdelete(n);
		}
		{
			SCOPED_TRACE("inherited scene");
			Node *boss = enemy_scene->instance();
			// Tells the packer that this root derives from the enemy scene, so that it stores a
			// base scene and the differences from it instead of a full copy.
			boss->set_scene_inherited_state(enemy_scene->get_state());
			boss->set("hp", 20);
			piece("Shield", 2, boss, boss);
			Ref<PackedScene> boss_scene = save_and_load(pack_and_free(boss), (std::string("res://boss.") + ext).c_str());
			ASSERT_TRUE(boss_scene.is_valid());
			Ref<SceneState> state = boss_scene->get_state();
			// An inherited scene refers to its origin as the base scene of the whole state,
			// whereas the level above held it as the instance of one child record.
			EXPECT_EQ(U(state->get_base_scene()->get_path()), (std::string("res://enemy.") + ext).c_str());
			// The root with its change and the new child; the gun is the base's.
			EXPECT_EQ(state->get_node_count(), 2);
			Node *n = boss_scene->instance();
			ASSERT_NE(n, nullptr);
			EXPECT_EQ(hp_of(n), 20);
			EXPECT_EQ(hp_of(n->get_node_or_null("Gun")), 1);
			EXPECT_EQ(hp_of(n->get_node_or_null("Shield")), 2);
			EXPECT_EQ(n->get_node("Shield")->get_owner(), n);
			// The file name is that of the derived scene. The base's path must not show through,
			// although the base made the root node.
			EXPECT_EQ(U(n->get_filename()), (std::string("res://boss.") + ext).c_str());
			zdelete(n);
		}
	}
}

// The name word holds the name index in its low 18 bits and the child index plus one in the 14
// bits above. Zero up there means no index. Index 0 with name 5 gives 1 << 18 | 5 = 0x40005; index
// 16382 stores 16383 and fills all 14 bits; index 16383 would need 16384, which takes a fifteenth
// bit, so it is left out.
TEST_F(PackedSceneTest, NameWordCarriesChildIndexesUpToItsLimit) {
	struct Case {
		int index;
		int expected_word;
	};
	const Case cases[] = {
		{ -1, 5 },
		{ 0, 0x40005 },
		{ 8191, (int)(8192u << 18 | 5) }, // Sets the top bit of the word.
		{ 16382, (int)(16383u << 18 | 5) },
		{ 16383, 5 }, // Too large to store: the bare name.
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.index);
		Ref<SceneState> s;
		s.instance();
		// Six names make index 5 the last valid one. With fewer, set_bundled_scene would refuse
		// the payload for a name out of range.
		for (int i = 0; i < 6; i++) {
			s->add_name(StringName("n" + itos(i)));
		}
		s->add_node(-1, -1, 0, 0, -1, -1);
		s->add_node(0, 0, 0, 5, -1, c.index);
		Dictionary d = s->get_bundled_scene();
		PoolIntArray words = d["nodes"];
		// The root's record has no properties or groups and takes 7 words, so the child's record
		// starts at word 7. The name is the fourth word of a record, hence 7 + 3.
		EXPECT_EQ(words[7 + 3], c.expected_word);

		Ref<SceneState> back;
		back.instance();
		back->set_bundled_scene(d);
		ASSERT_EQ(back->get_node_count(), 2);
		// For index 8191 the word is negative as an int. Shifting it down with its sign would give
		// -8193 here instead of 8191, so this row guards the unsigned decoding.
		EXPECT_EQ(back->get_node_index(1), c.index < 16383 ? c.index : -1);
		EXPECT_EQ(U(String(back->get_node_name(1))), "n5");
	}
}

TEST_F(PackedSceneTest, HostilePayloadsAreRefusedWithAReport) {
	// Root "R" (Node) with one child "C" in group "g" with property
	// pause_mode = 1, and one connection C.renamed -> R.queue_free bound to
	// the value 1.
	Ref<SceneState> good;
	good.instance();
	// Names are numbered from 0 in the order added, so the seven calls give indexes 0 to 6. The
	// cases below rely on that: a name index of 8, 70 or 99 is out of range.
	int n_node = good->add_name("Node");
	int n_r = good->add_name("R");
	int n_c = good->add_name("C");
	int n_g = good->add_name("g");
	int n_pm = good->add_name("pause_mode");
	int n_sig = good->add_name("renamed");
	int n_m = good->add_name("queue_free");
	// The single entry in the value list has index 0, so index 1 is the smallest one out of range,
	// both for a property value and for a bind.
	int v_one = good->add_value(1);
	good->add_node(-1, -1, n_node, n_r, -1, -1);
	int c = good->add_node(0, 0, n_node, n_c, -1, -1);
	good->add_node_property(c, n_pm, v_one);
	good->add_node_group(c, n_g);
	Vector<int> binds;
	(void)binds.push_back(v_one);
	good->add_connection(1, 0, n_sig, n_m, Object::CONNECT_PERSIST, binds);
	// The untouched payload. Each case below works on a deep duplicate of it, so the damage of one
	// case can't reach the next.
	const Dictionary base = good->get_bundled_scene();
	// Node words: R = 0..6 (parent, owner, type, name, instance, 0 props,
	// 0 groups); C = 7.. : parent 7, owner 8, type 9, name 10, instance 11,
	// prop count 12, prop name 13, prop value 14, group count 15, group 16.
	// Connection words: from 0, to 1, signal 2, method 3, flags 4, bind
	// count 5, bind 6.
	struct Case {
		const char *what;
		const char *key;
		int word;
		int value;
	};
	// Each row damages one word or one key and leaves the rest valid, so a refusal can be put down
	// to that entry. The payload has two nodes, one value and no node paths. That makes parent 5
	// and owner 9 too large, makes a path reference of index 0 already wrong, and a parent of -1
	// is allowed for the first record alone. A group count of 2 asks for words 16 and 17, one past
	// the end.
	const Case cases[] = {
		{ "type", "nodes", 9, 99 },
		{ "negative type", "nodes", 9, -3 },
		{ "name", "nodes", 10, 99 },
		{ "parent", "nodes", 7, 5 },
		{ "parent path", "nodes", 7, SceneState::PATH_REFERENCE_BIT | 3 },
		{ "no parent", "nodes", 7, -1 },
		{ "owner", "nodes", 8, 9 },
		{ "instance", "nodes", 11, 4 },
		{ "placeholder instance", "nodes", 11, SceneState::PLACEHOLDER_BIT | 4 },
		{ "property name", "nodes", 13, 70 },
		{ "property value", "nodes", 14, 1 },
		{ "group", "nodes", 16, -1 },
		{ "property count", "nodes", 12, 1000 },
		{ "negative property count", "nodes", 12, -1 },
		{ "group count", "nodes", 15, 2 },
		{ "source", "conns", 0, 2 },
		{ "target", "conns", 1, SceneState::PATH_REFERENCE_BIT },
		{ "signal", "conns", 2, 8 },
		{ "method", "conns", 3, -8 },
		{ "bind", "conns", 6, 1 },
		{ "bind count", "conns", 5, 1 << 29 },
		{ "node count", "node_count", 0, 3 },
		{ "connection count", "conn_count", 0, 2 },
		{ "base scene", "base_scene", 0, 5 },
		{ "version", "version", 0, 3 },
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.what);
		QuietReports quiet;
		Dictionary d = base.duplicate(true);
		if (String(cs.key) == "nodes" || String(cs.key) == "conns") {
			// The array taken from the dictionary is a value of its own, so the changed copy has
			// to be stored back under the key.
			PoolIntArray words = d[cs.key];
			words.set(cs.word, cs.value);
			d[cs.key] = words;
		} else {
			// Keys that hold a single number are replaced whole; the word column has no meaning
			// for these rows.
			d[cs.key] = cs.value;
		}
		Ref<SceneState> s;
		s.instance();
		s->set_bundled_scene(d);
		// A refusal leaves nothing usable behind. The connection count is checked as well because
		// nodes may have been read correctly before the bad word was met.
		EXPECT_FALSE(s->can_instance());
		EXPECT_EQ(s->get_connection_count(), 0);
	}
	// Each of these keys is required. The version is not in the list, since a dictionary without
	// one is accepted at the end of this test.
	for (const char *key : { "names", "variants", "node_count", "nodes", "conn_count", "conns" }) {
		SCOPED_TRACE(key);
		Dictionary d = base.duplicate(true);
		d.erase(key);
		Ref<SceneState> s;
		s.instance();
		ErrorCapture errs;
		s->set_bundled_scene(d);
		EXPECT_FALSE(s->can_instance());
		// The report names the missing key.
		EXPECT_TRUE(errs.has_error("Condition \"!p_dictionary.has(\"" + std::string(key) + "\")\" is true.")) << ::testing::PrintToString(errs.errors);
	}

	// A newer version and too few words print their fixed checks.
	struct Printed {
		const char *key;
		int value;
		const char *printed;
	};
	const Printed printed[] = {
		{ "version", 3, "Condition \"version > 2\" is true." },
		{ "node_count", 3, "Condition \"snodes.size() < node_count\" is true." },
		{ "conn_count", 2, "Condition \"sconns.size() < conn_count\" is true." },
	};
	for (const Printed &p : printed) {
		SCOPED_TRACE(p.key);
		Dictionary d = base.duplicate(true);
		d[p.key] = p.value;
		Ref<SceneState> s;
		s.instance();
		// These reports are checked as printed text, not through the error capture. The search
		// string includes the separator before the message and the line end after it, so extra
		// text behind the condition would fail.
		std::string out = capture_stdout([&] { s->set_bundled_scene(d); });
		EXPECT_NE(out.find(std::string(": ") + p.printed + "\n"), std::string::npos) << out;
		EXPECT_FALSE(s->can_instance());
	}

	// Without "version" the dictionary is read as version 1: the same way.
	Dictionary v1 = base.duplicate(true);
	v1.erase("version");
	Ref<PackedScene> scene;
	scene.instance();
	scene->get_state()->set_bundled_scene(v1);
	Node *n = scene->instance();
	ASSERT_NE(n, nullptr);
	Node *child = n->get_node_or_null("C");
	ASSERT_NE(child, nullptr);
	// Property, group and connection are each checked, since they sit in different parts of the
	// payload and any of them could be lost in the version 1 path.
	EXPECT_EQ((int)child->get_pause_mode(), 1);
	EXPECT_TRUE(child->is_in_group("g"));
	EXPECT_TRUE(child->is_connected("renamed", n, "queue_free"));
	zdelete(n);
}

TEST_F(PackedSceneTest, InstanceRefusedHalfWayFreesWhatItMade) {
	// Root > A > B, then a last record that cannot be made: three nodes and
	// a stray exist by then.
	enum Fault {
		NOT_A_SCENE,
		EMPTY_SCENE,
		NO_PARENT,
	};
	const Fault faults[] = { NOT_A_SCENE, EMPTY_SCENE, NO_PARENT };
	for (Fault f : faults) {
		SCOPED_TRACE((int)f);
		Ref<SceneState> s;
		s.instance();
		int n_node = s->add_name("Node");
		int n_name = s->add_name("N");
		int v_int = s->add_value(3);
		// A valid resource whose state has no nodes. It passes as a scene but has nothing to
		// instance, unlike the integer 3, which isn't a scene at all.
		Ref<PackedScene> empty;
		empty.instance();
		int v_empty = s->add_value(empty);
		int stray_path = s->add_node_path(NodePath("Nowhere"));
		// The records are added directly and don't pass through set_bundled_scene. Its range
		// checks therefore can't stop them, and instance() has to detect the fault by itself.
		s->add_node(-1, -1, n_node, n_name, -1, -1);
		s->add_node(0, 0, n_node, n_name, -1, -1);
		s->add_node(1, 0, n_node, n_name, -1, -1);
		// No node lies at this path, so the node made for this record ends up without a parent.
		// Freeing the root would not reach it; it needs its own cleanup.
		s->add_node(stray_path, -1, n_node, n_name, -1, -1);
		switch (f) {
			case NOT_A_SCENE:
				s->add_node(1, 0, n_node, n_name, v_int, -1);
				break;
			case EMPTY_SCENE:
				s->add_node(1, 0, n_node, n_name, v_empty, -1);
				break;
			case NO_PARENT:
				// A record after the first with no parent at all, which is refused, unlike the
				// stray above whose parent is named but can't be found.
				s->add_node(-1, 0, n_node, n_name, -1, -1);
				break;
		}
		QuietReports quiet;
		// The first run lets allocations that happen once and stay alive take place. The block
		// count is sampled after it, so that the second run must return to exactly the same
		// number.
		EXPECT_EQ(s->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr);
		uint64_t blocks = Memory::get_live_blocks();
		EXPECT_EQ(s->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr);
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
}

TEST_F(PackedSceneTest, UnknownClassesSubstituteAndMissingEndsAreSkipped) {
	Ref<PackedScene> scene;
	scene.instance();
	Ref<SceneState> s = scene->get_state();
	int n_node = s->add_name("Node");
	int n_ghost = s->add_name("NoSuchClass");
	int n_r = s->add_name("R");
	int n_g = s->add_name("G");
	int n_pm = s->add_name("pause_mode");
	int n_sig = s->add_name("renamed");
	int n_m = s->add_name("queue_free");
	int v_two = s->add_value(2);
	s->add_node(-1, -1, n_node, n_r, -1, -1);
	// The class name is in the name list and its index is valid, so the record itself is sound; it
	// is the class lookup during instancing that fails.
	int g = s->add_node(0, 0, n_ghost, n_g, -1, -1);
	s->add_node_property(g, n_pm, v_two);
	// A connection to a node of a sub-scene that is no longer there.
	int gone = s->add_node_path(NodePath("G/Gone"));
	s->add_connection(g, gone, n_sig, n_m, 0, Vector<int>());
	scene->set_path("res://level.scn::3");

	Node *n = nullptr;
	// Instancing runs inside the capture so that the warning can be examined as text, and the node
	// is passed out through the captured variable.
	std::string out = capture_stdout([&] { n = scene->instance(); });
	ASSERT_NE(n, nullptr);
	// A warning report, not a plain line.
	const std::string warning = ": Warning node of type NoSuchClass does not exist.\n";
	ASSERT_NE(out.find(warning), std::string::npos) << out;
	// Takes the last "WARNING: " before the message and requires it to stand right after the last
	// line break, so both are on the same line. With no line break before it, npos + 1 wraps to 0,
	// the start of the output.
	EXPECT_EQ(out.rfind("WARNING: ", out.find(warning)), out.rfind('\n', out.find(warning)) + 1) << out;
	Node *sub = n->get_node_or_null("G");
	ASSERT_NE(sub, nullptr);
	// The unknown class is replaced by a plain Node. The stored pause_mode still applies because
	// Node has that property itself.
	EXPECT_EQ(U(sub->get_class()), "Node");
	EXPECT_EQ((int)sub->get_pause_mode(), 2);
	List<Object::Connection> conns;
	sub->get_all_signal_connections(&conns);
	// The connection's target doesn't exist, so that connection is dropped while the rest of the
	// scene is still made.
	EXPECT_EQ(conns.size(), 0);
	// A sub-resource path does not name a scene file.
	EXPECT_EQ(U(n->get_filename()), "");
	zdelete(n);
	// Editor states are not made by this runtime.
	QuietReports quiet;
	// These modes return null even for a scene that was just instanced without trouble.
	EXPECT_EQ(scene->instance(SceneState::GEN_EDIT_STATE_MAIN), nullptr);
	EXPECT_EQ(scene->instance(SceneState::GEN_EDIT_STATE_INSTANCE), nullptr);
}

TEST_F(PackedSceneTest, PlaceholdersReplayTheirAssignmentsOrStayWhenTheSceneFails) {
	ScenePiece *enemy = piece("Enemy", 3, nullptr, nullptr);
	Ref<PackedScene> enemy_scene = save_and_load(pack_and_free(enemy), "res://enemy.scn");
	ASSERT_TRUE(enemy_scene.is_valid());

	SceneTree *tree = znew(SceneTree);
	tree->init();
	InstancePlaceholder *ph = znew(InstancePlaceholder);
	ph->set_name("Spot");
	ph->set_instance_path("res://enemy.scn");
	Node *before = znew(Node);
	tree->get_root()->add_child(before);
	tree->get_root()->add_child(ph);
	// A sibling on each side of the placeholder makes the position check below meaningful: the
	// replacement has to land at index 1, not at the end.
	tree->get_root()->add_child(znew(Node));
	// Values for a property the placeholder lacks are kept in order, repeats included. Replayed,
	// hp is 1, armor 2 halves it to 0, hp is set to 8 and armor 3 halves it to 4. If hp were
	// replayed last, the result would be 8.
	ph->set("hp", 1);
	ph->set("pause_mode", 0); // A property of the placeholder itself.
	ph->set("armor", 2);
	ph->set("hp", 8);
	ph->set("armor", 3);

	// With true the result also holds an ".order" entry that lists each assignment, including the
	// second ones. pause_mode is absent because the placeholder took it for itself.
	Dictionary stored = ph->get_stored_values(true);
	EXPECT_EQ(text_of(stored[".order"]), "PoolStringArray( \"hp\", \"armor\", \"hp\", \"armor\" )");

	{
		QuietReports quiet;
		Ref<PackedScene> broken;
		broken.instance();
		// An empty scene can't be instanced. The placeholder must notice that before giving up its
		// place, so it is still a child of the root afterwards and the second attempt can succeed.
		EXPECT_EQ(ph->create_instance(true, broken), nullptr);
	}
	EXPECT_EQ(ph->get_parent(), tree->get_root());

	Node *real = ph->create_instance(true);
	ASSERT_NE(real, nullptr);
	EXPECT_EQ(U(String(real->get_name())), "Spot");
	EXPECT_EQ(hp_of(real), 4);
	EXPECT_EQ((int)real->get("armor"), 3);
	EXPECT_EQ(real->get_index(), 1);
	// The replaced placeholder is queued for deletion rather than freed inside its own call.
	EXPECT_EQ(tree->get_delete_queue_size(), 1);
	tree->finish();
	zdelete(tree);
}

TEST_F(PackedSceneTest, NodeAndResourceFollowSubNamesThroughResources) {
	ScenePiece *root = piece("Root", 1, nullptr, nullptr);
	ScenePiece *a = piece("A", 1, root, root);
	Ref<DefRes> gear;
	gear.instance();
	Ref<DefRes> next;
	next.instance();
	gear->set_next(next);
	a->set_gear(gear);

	struct Case {
		const char *path;
		Node *node;
		Resource *res;
		const char *leftover;
	};
	// The last sub-name is left over for the caller, who may want to set it. So "A:gear" gives no
	// resource, while "A:gear:next:count" walks through gear to next and leaves count. The walk
	// also stops at a value that is no resource: hp is a number, so "hp:x" stays whole. A missing
	// node leaves everything empty.
	const Case cases[] = {
		{ "A", a, nullptr, "" },
		{ "A:gear", a, nullptr, "gear" },
		{ "A:gear:next:count", a, next.ptr(), "count" },
		{ "A:gear:count", a, gear.ptr(), "count" },
		{ "A:hp:x", a, nullptr, "hp:x" },
		{ "Missing:gear", nullptr, nullptr, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		RES res;
		Vector<StringName> leftover;
		EXPECT_EQ(root->get_node_and_resource(NodePath(c.path), res, leftover), c.node);
		EXPECT_EQ(res.ptr(), c.res);
		String joined;
		for (int i = 0; i < leftover.size(); i++) {
			// Joins the rest with colons, so hp and x compare as one string and their order is
			// checked too.
			joined += (i ? ":" : "") + String(leftover[i]);
		}
		EXPECT_EQ(U(joined), c.leftover);
	}
	zdelete(root);
}

TEST_F(PackedSceneTest, LoadPlaceholdersSurvivePackingAndDuplication) {
	Ref<PackedScene> enemy_scene = save_enemy("scn");
	ASSERT_TRUE(enemy_scene.is_valid());
	ScenePiece *level = piece("Level", 5, nullptr, nullptr);
	Node *e = enemy_scene->instance();
	level->add_child(e);
	e->set_owner(level);
	// Set on the instance before packing, so the level's record names the enemy scene as something
	// to be loaded later.
	e->set_scene_instance_load_placeholder(true);
	Ref<PackedScene> scene = pack_and_free(level);
	ASSERT_EQ(scene->get_state()->get_node_count(), 2);
	EXPECT_TRUE(scene->get_state()->is_node_instance_placeholder(1));

	// The first round starts from a real instance packed with the flag, the second from a scene
	// packed out of a placeholder node. Both must give the same result, or a scene would change
	// when saved again.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		Node *n = scene->instance();
		ASSERT_NE(n, nullptr);
		InstancePlaceholder *ph = Object::cast_to<InstancePlaceholder>(n->get_node_or_null("Enemy"));
		ASSERT_NE(ph, nullptr);
		EXPECT_EQ(U(ph->get_instance_path()), "res://enemy.scn");
		// Gun is missing because the enemy scene has not been instanced yet.
		EXPECT_EQ(ph->get_child_count(), 0);
		// The copy has no parent, so it is freed by hand before the level is packed again.
		Node *copy = ph->duplicate();
		EXPECT_NE(Object::cast_to<InstancePlaceholder>(copy), nullptr);
		zdelete(copy);
		// Packed again, the placeholder is stored as one.
		scene = pack_and_free(n);
		EXPECT_TRUE(scene->get_state()->is_node_instance_placeholder(1));
	}
}

TEST_F(PackedSceneTest, LocalToSceneResourcesAreCopiedOncePerInstance) {
	Ref<DefRes> gear;
	gear.instance();
	gear->set_count(9);
	gear->set_local_to_scene(true);
	ScenePiece *root = piece("Root", 1, nullptr, nullptr);
	// Two nodes share one resource, so the test can tell one copy per instance from one copy per
	// node.
	piece("A", 1, root, root)->set_gear(gear);
	piece("B", 1, root, root)->set_gear(gear);
	Ref<PackedScene> scene = pack_and_free(root);

	Node *first = scene->instance();
	Node *second = scene->instance();
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	RES a1 = first->get_node("A")->get("gear");
	RES b1 = first->get_node("B")->get("gear");
	RES a2 = second->get_node("A")->get("gear");
	ASSERT_TRUE(a1.is_valid());
	// Within one instance the sharing is kept: both nodes get the same copy, which is neither the
	// packed original nor the copy of the other instance.
	EXPECT_EQ(a1, b1);
	EXPECT_NE(a1, RES(gear));
	EXPECT_NE(a1, a2);
	EXPECT_EQ((int)a1->get("count"), 9);
	// Each copy knows the root of the instance it was made for.
	EXPECT_EQ(a1->get_local_scene(), first);
	EXPECT_EQ(a2->get_local_scene(), second);
	zdelete(first);
	zdelete(second);
}
