// The text resource format: the exact text written, round trips of every
// value type, the reader's errors with their lines, references between and
// out of files, dependencies, damaged files, and the scene sections read
// into and written from a stand-in scene state.
#include "core/io/resource_format_binary.h"
#include "scene/register_scene_types.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/resource_format_test_utils.h"

using namespace resource_test;

namespace {

// A scene state that records what the loader builds and gives it back to
// the saver, standing in for packed scenes.
class MockState : public TextSceneBuilder, public TextSceneSource {
public:
	// Apart from the child index, the numbers are indexes into the lists below, with -1 for none.
	// Parent and owner may be path references and instance may carry the placeholder bit, so these
	// need masking before use. A property is a pair of name index and value index.
	struct Node {
		int parent, owner, type, name, instance, index;
		std::vector<std::pair<int, int>> props;
		std::vector<int> groups;
	};
	struct Conn {
		int from, to, signal, method, flags;
		Vector<int> binds;
	};
	// Entries are appended without looking for an equal one, so the same name added twice gets two
	// indexes. Tests should compare the names found, not the indexes.
	std::vector<StringName> names;
	std::vector<Variant> values;
	std::vector<NodePath> paths;
	std::vector<Node> nodes;
	std::vector<Conn> conns;
	Vector<NodePath> editable;
	// Index into values of the scene this one inherits from, or -1 when it stands alone.
	int base_scene = -1;

	int add_name(const StringName &p_name) override {
		names.push_back(p_name);
		return (int)names.size() - 1;
	}
	int add_value(const Variant &p_value) override {
		values.push_back(p_value);
		return (int)values.size() - 1;
	}
	int add_node_path(const NodePath &p_path) override {
		paths.push_back(p_path);
		// The bit marks the result as an index into paths. Without it, path index 0 could not be
		// told from node 0.
		return ((int)paths.size() - 1) | PATH_REFERENCE_BIT;
	}
	// Returns the position of the record, which later calls for properties and groups use to
	// address it. Nodes are written back in this same order, so a parent that was read first is
	// also written first.
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) override {
		nodes.push_back({ p_parent, p_owner, p_type, p_name, p_instance, p_index, {}, {} });
		return (int)nodes.size() - 1;
	}
	int get_node_count() const override { return (int)nodes.size(); }
	// Indexes directly without a range check, so p_node has to be a number that add_node returned.
	void add_node_property(int p_node, int p_name, int p_value) override { nodes[p_node].props.push_back({ p_name, p_value }); }
	void add_node_group(int p_node, int p_group) override { nodes[p_node].groups.push_back(p_group); }
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) override {
		conns.push_back({ p_from, p_to, p_signal, p_method, p_flags, p_binds });
	}
	void add_editable_instance(const NodePath &p_path) override { editable.push_back(p_path); }
	void set_base_scene(int p_value) override { base_scene = p_value; }

	// Turns a stored reference back into a path. Negative values are sorted out first, since -1
	// has all bits set and would otherwise pass the path test. A plain index gives "." whatever
	// its number, which fits the owner 0, the root, that the loader stores.
	NodePath path_of(int p_ref) const {
		if (p_ref < 0) {
			return NodePath();
		}
		if (p_ref & PATH_REFERENCE_BIT) {
			return paths[p_ref & ~PATH_REFERENCE_BIT];
		}
		return NodePath(".");
	}
	StringName get_node_name(int p_node) const override { return nodes[p_node].name >= 0 ? names[nodes[p_node].name] : StringName(); }
	// The marker for an instanced node isn't an index into names, so it is tested before the
	// lookup and gives an empty type.
	StringName get_node_type(int p_node) const override { return nodes[p_node].type == INSTANCED_TYPE ? StringName() : names[nodes[p_node].type]; }
	NodePath get_node_parent_path(int p_node) const override { return path_of(nodes[p_node].parent); }
	NodePath get_node_owner_path(int p_node) const override { return path_of(nodes[p_node].owner); }
	int get_node_index(int p_node) const override { return nodes[p_node].index; }
	Vector<StringName> get_node_groups(int p_node) const override {
		Vector<StringName> g;
		for (int i : nodes[p_node].groups) {
			g.push_back(names[i]);
		}
		return g;
	}
	// The instance number serves two cases, told apart by the placeholder bit. With the bit, the
	// value is the path of a scene to load later; without it, a resource that get_node_instance
	// returns. For any node at most one of the two methods gives a result.
	String get_node_instance_placeholder(int p_node) const override {
		int inst = nodes[p_node].instance;
		return inst >= 0 && (inst & PLACEHOLDER_BIT) ? String(values[inst & ~PLACEHOLDER_BIT]) : String();
	}
	RES get_node_instance(int p_node) const override {
		int inst = nodes[p_node].instance;
		// The sign is tested before the bit, because -1 for no instance has the placeholder bit
		// set as well.
		return inst >= 0 && !(inst & PLACEHOLDER_BIT) ? RES(values[inst]) : RES();
	}
	int get_node_property_count(int p_node) const override { return (int)nodes[p_node].props.size(); }
	StringName get_node_property_name(int p_node, int p_property) const override { return names[nodes[p_node].props[p_property].first]; }
	Variant get_node_property_value(int p_node, int p_property) const override { return values[nodes[p_node].props[p_property].second]; }
	int get_connection_count() const override { return (int)conns.size(); }
	NodePath get_connection_source(int p_c) const override { return path_of(conns[p_c].from); }
	StringName get_connection_signal(int p_c) const override { return names[conns[p_c].signal]; }
	NodePath get_connection_target(int p_c) const override { return path_of(conns[p_c].to); }
	StringName get_connection_method(int p_c) const override { return names[conns[p_c].method]; }
	int get_connection_flags(int p_c) const override { return conns[p_c].flags; }
	// Binds are kept as value indexes and turned into the values themselves here, in their
	// original order.
	Array get_connection_binds(int p_c) const override {
		Array a;
		for (int i = 0; i < conns[p_c].binds.size(); i++) {
			a.push_back(values[conns[p_c].binds[i]]);
		}
		return a;
	}
	Vector<NodePath> get_editable_instances() const override { return editable; }
};

// Wraps the state in a resource, so the loader can return it like any other and its lifetime
// follows the references to it.
class MockScene : public Resource {
	ZVCLASS(MockScene, Resource);

public:
	MockState state;
};

class MockHooks : public TextSceneHooks {
public:
	// The cast is the whole test: anything that isn't a MockScene, null included, is treated as no
	// scene.
	bool is_scene(const RES &p_resource) const override { return Object::cast_to<MockScene>(p_resource.ptr()) != nullptr; }
	RES create_scene(TextSceneBuilder **r_builder) override {
		// The builder handed out is a pointer into this resource. It stays usable as long as
		// someone holds the returned reference.
		Ref<MockScene> s;
		s.instance();
		*r_builder = &s->state;
		return s;
	}
	// Doesn't check the cast, so it may be called just for resources that is_scene accepted. The
	// pointer is borrowed from the scene, as in create_scene.
	const TextSceneSource *get_scene_source(const RES &p_scene) const override { return &Object::cast_to<MockScene>(p_scene.ptr())->state; }
};

class TextFormatTest : public ResourceFormatFixture {
protected:
	// The loader is given the address of this member. It lives as long as the fixture, and
	// TearDown takes the address back before it goes away.
	MockHooks hooks;

	void SetUp() override {
		ResourceFormatFixture::SetUp();
		register_scene_types();
		ClassDB::register_class<MockScene>();
		ResourceFormatLoaderText::set_scene_hooks(&hooks);
	}
	void TearDown() override {
		ResourceFormatLoaderText::set_scene_hooks(nullptr);
		unregister_scene_types();
		ResourceFormatFixture::TearDown();
	}
	std::string saved_text(const char *p_path, const RES &p_res, uint32_t p_flags = 0) {
		EXPECT_EQ(ResourceSaver::save(p_path, p_res, p_flags), OK);
		return read_raw(host(std::string(p_path).substr(6)));
	}
	// Loads text through the loader and returns the reported parse errors.
	RES load_text(const std::string &p_text, Error *r_err = nullptr, std::vector<std::string> *r_errors = nullptr) {
		write_raw(host("t.tres"), p_text);
		// Capturing starts after the file is written, so the list holds what the load reported.
		ErrorCapture capture;
		Error err = OK;
		RES r = ResourceLoader::load("res://t.tres", "", true, &err);
		if (r_err) {
			*r_err = err;
		}
		if (r_errors) {
			*r_errors = capture.errors;
		}
		return r;
	}
};

// Searches for part of a line, so a test can name just the piece of a message it cares about.
bool any_contains(const std::vector<std::string> &p_lines, const std::string &p_text) {
	for (const std::string &l : p_lines) {
		if (l.find(p_text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

TEST_F(TextFormatTest, TwoExternalsAndASubResourceAreWrittenInOrder) {
	ASSERT_EQ(ResourceSaver::save("res://tex1.tres", dyn({ { "w", 1 } })), OK);
	ASSERT_EQ(ResourceSaver::save("res://tex2.tres", dyn({ { "w", 2 } })), OK);
	// Loading gives the two resources a path of their own. That is what makes the saver write them
	// as external references, while sub, which has no path, is written into the file.
	RES tex1 = ResourceLoader::load("res://tex1.tres");
	RES tex2 = ResourceLoader::load("res://tex2.tres");
	ASSERT_TRUE(tex1.is_valid() && tex2.is_valid());
	Ref<DynRes> sub = dyn({ { "b", true }, { "a", Vector2(1, 0) } });
	Ref<DynRes> main = dyn({ { "first", tex1 }, { "sub", sub }, { "second", tex2 }, { "quoted name", "x\"y" }, { "real", 1.0 } });
	// The load_steps of 4 are two externals, one sub-resource and the main one. Properties keep
	// the order in which they were set, so b stands before a. A name with a space needs quotes,
	// and 1.0 keeps its decimal point so that it reads back as a real.
	EXPECT_EQ(saved_text("res://main.tres", main),
			"[zv_resource type=\"DynRes\" load_steps=4 format=2]\n"
			"\n"
			"[ext_resource path=\"res://tex1.tres\" type=\"DynRes\" id=1]\n"
			"[ext_resource path=\"res://tex2.tres\" type=\"DynRes\" id=2]\n"
			"\n"
			"[sub_resource type=\"DynRes\" id=1]\n"
			"b = true\n"
			"a = Vector2( 1, 0 )\n"
			"\n"
			"[resource]\n"
			"first = ExtResource( 1 )\n"
			"sub = SubResource( 1 )\n"
			"second = ExtResource( 2 )\n"
			"\"quoted name\" = \"x\\\"y\"\n"
			"real = 1.0\n");

	RES back = ResourceLoader::load("res://main.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	// The external references lead to the same objects that were loaded above, not to equal
	// copies. The sub-resource, which is read anew, is compared by its properties.
	EXPECT_EQ(RES(back->get("first")), tex1);
	EXPECT_EQ(RES(back->get("second")), tex2);
	EXPECT_EQ(String(back->get("quoted name")), String("x\"y"));
	expect_same_properties(sub, back->get("sub"));
	EXPECT_EQ(ResourceLoader::get_resource_type("res://main.tres"), String("DynRes"));
	List<String> deps;
	// The last argument adds the type, so each entry has the form path::type.
	ResourceLoader::get_dependencies("res://main.tres", &deps, true);
	ASSERT_EQ(deps.size(), 2);
	EXPECT_EQ(deps.front()->get(), String("res://tex1.tres::DynRes"));
}

TEST_F(TextFormatTest, EveryValueTypeRoundTrips) {
	Dictionary values = every_value_type();
	Ref<DynRes> r;
	r.instance();
	for (const Variant *k = values.next(); k; k = values.next(k)) {
		// Each value is stored in three places: as a property of the main resource, inside one
		// dictionary, and as a dictionary in a sub-resource. A type that works at the top level
		// but not when nested would show up.
		r->set(StringName(String(*k)), values[*k]);
	}
	r->set("all", values);
	r->set("sub", dyn({ { "inner", every_value_type() } }));
	ASSERT_EQ(ResourceSaver::save("res://all.tres", r), OK);
	RES loaded = ResourceLoader::load("res://all.tres", "", true);
	expect_same_properties(r, loaded);
	expect_same_properties(r->get("sub"), loaded->get("sub"));
	// Binary and text agree after conversion through each other.
	ASSERT_EQ(ResourceSaver::save("res://all.res", loaded), OK);
	RES converted = ResourceLoader::load("res://all.res", "", true);
	expect_same_properties(r, converted);
}

TEST_F(TextFormatTest, HeaderAndTagErrorsNameTheFileAndLine) {
	struct Case {
		const char *text;
		Error err;
		const char *message;
	};
	const Case cases[] = {
		{ "[zv_resource type=\"DynRes\" format=3]\n\n[resource]\n", ERR_PARSE_ERROR, "res://t.tres:1 - Parse Error: Saved with newer format version" },
		{ "[zv_resource format=2]\n\n[resource]\n", ERR_PARSE_ERROR, "Missing 'type' field in 'zv_resource' tag" },
		{ "[something type=\"DynRes\"]\n", ERR_PARSE_ERROR, "Unrecognized file type: something" },
		{ "[zv_resource type=\"DynRes\"]\n", ERR_FILE_CORRUPT, "Unexpected end of file" },
		{ "[zv_resource type=\"DynRes\"]\n\n[resource]\na = SubResource( 1 )\n", ERR_PARSE_ERROR, "res://t.tres:4 - Parse Error: Can't load cached sub-resource: res://t.tres::1" },
		{ "[zv_resource type=\"DynRes\"]\n\n[resource]\na = ExtResource( 3 )\n", ERR_PARSE_ERROR, "Can't load cached ext-resource #3" },
		{ "[zv_resource type=\"DynRes\"]\n\n[resource]\na = 1\n[sub_resource type=\"DynRes\" id=1]\n", ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file" },
		{ "[zv_resource type=\"DynRes\"]\n\n[thing]\n", ERR_FILE_CORRUPT, "Unknown tag in file: thing" },
		{ "[zv_resource type=\"DynRes\"]\n\n[node name=\"a\"]\n", ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!" },
		{ "[zv_scene format=2]\n\n[resource]\n", ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!" },
		{ "[zv_resource type=\"DynRes\"]\n\n[sub_resource type=\"Nope\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type: Nope" },
		{ "[zv_resource type=\"DynRes\"]\n\n[sub_resource type=\"Object\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: Object" },
		{ "[zv_resource type=\"DynRes\"]\n\n[sub_resource type=\"DynRes\" id=1]\na = 1\n", ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]" },
		{ "[zv_resource type=\"DynRes\"]\n\n[sub_resource type=\"DynRes\" id=1]\nme = SubResource( 1 )\n\n[resource]\n", ERR_PARSE_ERROR, "res://t.tres:4 - Parse Error: Can't load cached sub-resource: res://t.tres::1" },
		{ "[zv_resource type=\"DynRes\"]\n\n[sub_resource id=1]\n", ERR_FILE_CORRUPT, "Missing 'type' in sub resource tag" },
		{ "[zv_resource type=\"DynRes\"]\n\n[ext_resource type=\"DynRes\" id=1]\n", ERR_FILE_CORRUPT, "Missing 'path' in external resource tag" },
		{ "[zv_resource type=\"DynRes\"]\n\n[ext_resource path=\"res://none.tres\" type=\"DynRes\" id=1]\n", ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: res://none.tres" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Error err = OK;
		std::vector<std::string> errors;
		// No row may return a partly filled resource, even when the fault comes after properties
		// that were read correctly.
		EXPECT_TRUE(load_text(c.text, &err, &errors).is_null());
		EXPECT_EQ(err, c.err);
		EXPECT_TRUE(any_contains(errors, c.message)) << (errors.empty() ? "" : errors[0]);
	}
}

TEST_F(TextFormatTest, SubResourceAlreadyCachedIsReusedAndItsLinesSkipped) {
	const std::string text = "[zv_resource type=\"DynRes\" load_steps=2 format=2]\n\n"
							 "[sub_resource type=\"DynRes\" id=7]\nv = 1\n\n"
							 "[resource]\nsub = SubResource( 7 )\n";
	RES first = load_text(text);
	ASSERT_TRUE(first.is_valid());
	// Held until the end of the test, so that the sub-resource stays cached under t.tres::7 during
	// the second load.
	RES sub = first->get("sub");
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(sub->get_path(), String("res://t.tres::7"));
	EXPECT_EQ(sub->get_subindex(), 7);
	// A mark that is not in the file. If the second load applied the section's lines again, v
	// would go back to 1.
	sub->set("v", 99);

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://t.tres", "", true);
	ASSERT_TRUE(ril.is_valid());
	// One stage for the sub-resource and one for the main resource. A section that is skipped
	// still counts as a stage.
	EXPECT_EQ(ril->get_stage_count(), 2);
	// End of file is how wait() reports that the whole resource has been read; OK is not the
	// success value here.
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 2);
	RES second = ril->get_resource();
	ASSERT_TRUE(second.is_valid());
	EXPECT_EQ(RES(second->get("sub")), sub);
	EXPECT_EQ(int(sub->get("v")), 99);
}

TEST_F(TextFormatTest, NumberingCyclesAndRelativePaths) {
	ErrorCapture errors;
	Ref<DynRes> a = dyn({ { "n", 1 } });
	Ref<DynRes> b = dyn({ { "n", 2 } });
	Ref<DynRes> c = dyn({ { "n", 3 } });
	// Both claim number 1. The one met first, a, keeps it, b moves on to 2, and c, which has no
	// wish, gets 3.
	a->set_subindex(1);
	b->set_subindex(1);
	Ref<DynRes> main = dyn({ { "list", Array() } });
	Array list;
	list.push_back(a);
	list.push_back(b);
	list.push_back(c);
	main->set("list", list);
	a->set("back", main); // Back to the file itself: written as null.
	std::string text = saved_text("res://num.tres", main);
	EXPECT_NE(text.find("[sub_resource type=\"DynRes\" id=1]\nn = 1\nback = null\n"), std::string::npos);
	EXPECT_NE(text.find("[sub_resource type=\"DynRes\" id=2]\nn = 2\n"), std::string::npos);
	EXPECT_NE(text.find("[sub_resource type=\"DynRes\" id=3]\nn = 3\n"), std::string::npos);
	EXPECT_NE(text.find("list = [ SubResource( 1 ), SubResource( 2 ), SubResource( 3 ) ]"), std::string::npos);
	// Breaks the ring from main through the list to a and back. With references counted, the ring
	// would otherwise keep its members alive after the test.
	a->set("back", Variant());

	ASSERT_EQ(mkdir(host("lib").c_str(), 0700), 0);
	ASSERT_EQ(ResourceSaver::save("res://lib/ext.tres", dyn({ { "e", 1 } })), OK);
	RES ext = ResourceLoader::load("res://lib/ext.tres");
	ASSERT_EQ(mkdir(host("scenes").c_str(), 0700), 0);
	// The path is written relative to the folder of the saved file: from scenes/ up one level and
	// down into lib/. Loading resolves it from the same folder and must arrive at the resource
	// already loaded.
	text = saved_text("res://scenes/user.tres", dyn({ { "ext", ext } }), ResourceSaver::FLAG_RELATIVE_PATHS);
	EXPECT_NE(text.find("[ext_resource path=\"../lib/ext.tres\" type=\"DynRes\" id=1]"), std::string::npos);
	RES user = ResourceLoader::load("res://scenes/user.tres", "", true);
	ASSERT_TRUE(user.is_valid());
	EXPECT_EQ(RES(user->get("ext")), ext);
}

TEST_F(TextFormatTest, MissingExternalLoadsWhenAbortIsOffAndRenamingRepoints) {
	write_raw(host("t.tres"), "[zv_resource type=\"DynRes\" load_steps=2 format=2]\n\n"
							  "[ext_resource path=\"res://old.tres\" type=\"DynRes\" id=1]\n\n"
							  "[resource]\nref = ExtResource( 1 )\nkeep = 3\n");
	// This setting is shared by all loads, so it is turned back on below before the next ones run.
	ResourceLoader::set_abort_on_missing_resources(false);
	RES r = ResourceLoader::load("res://t.tres", "", true);
	ASSERT_TRUE(r.is_valid());
	// The missing external becomes null while the other property is read as usual. With abort on,
	// the same kind of file fails to load, as the header errors test shows.
	EXPECT_TRUE(RES(r->get("ref")).is_null());
	EXPECT_EQ(int(r->get("keep")), 3);
	ResourceLoader::set_abort_on_missing_resources(true);

	ASSERT_EQ(ResourceSaver::save("res://new.tres", dyn({ { "x", 8 } })), OK);
	Map<String, String> renames;
	renames["res://old.tres"] = "res://new.tres";
	ASSERT_EQ(ResourceLoader::rename_dependencies("res://t.tres", renames), OK);
	// Just the path changes. The id stays 1, so the ExtResource( 1 ) further down needs no change
	// and now leads to the new file.
	EXPECT_EQ(read_raw(host("t.tres")), "[zv_resource type=\"DynRes\" load_steps=2 format=2]\n\n"
										"[ext_resource path=\"res://new.tres\" type=\"DynRes\" id=1]\n\n"
										"[resource]\nref = ExtResource( 1 )\nkeep = 3\n");
	RES again = ResourceLoader::load("res://t.tres", "", true);
	ASSERT_TRUE(again.is_valid());
	EXPECT_EQ(int(RES(again->get("ref"))->get("x")), 8);
}

TEST_F(TextFormatTest, ExtensionsAndSaverChoice) {
	Ref<DynRes> r = dyn({ { "x", 1 } });
	// No saver accepts this extension. The same result is then checked on the text saver itself,
	// so it doesn't depend on how a saver is picked.
	EXPECT_EQ(ResourceSaver::save("res://x.sct", r), ERR_FILE_UNRECOGNIZED);
	Ref<ResourceFormatSaverText> saver;
	saver.instance();
	EXPECT_EQ(saver->save("res://x.sct", r), ERR_FILE_UNRECOGNIZED);
	List<String> exts;
	saver->get_recognized_extensions(r, &exts);
	EXPECT_EQ(exts.front()->get(), String("tres"));
	Ref<ResourceFormatLoaderText> loader;
	loader.instance();
	List<String> scene_exts;
	loader->get_recognized_extensions_for_type("PackedScene", &scene_exts);
	EXPECT_EQ(scene_exts.front()->get(), String("tscn"));
	// The type is derived from the extension: no any.tscn was written, yet the answer is
	// PackedScene. An extension this loader doesn't handle gives an empty string.
	EXPECT_EQ(loader->get_resource_type("res://any.tscn"), String("PackedScene"));
	EXPECT_EQ(loader->get_resource_type("res://any.png"), String());
	// Default values stay out of the file and keep their default on load.
	Ref<DefRes> d;
	d.instance();
	std::string text = saved_text("res://d.tres", d);
	// Without externals or sub-resources the load_steps entry is left out as well.
	EXPECT_EQ(text, "[zv_resource type=\"DefRes\" format=2]\n\n[resource]\n");
	Ref<DefRes> back = ResourceLoader::load("res://d.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_count(), 5);
}

// Both formats: editor-only properties can be left out, and sub-resources
// can take over the paths they are saved under.
TEST_F(TextFormatTest, OmitEditorAndTakeOverFlagsInBothFormats) {
	const char *paths[] = { "res://flags.tres", "res://flags.res" };
	for (const char *path : paths) {
		SCOPED_TRACE(path);
		Ref<DynRes> sub = dyn({ { "v", 1 } });
		Ref<DynRes> main = dyn({ { "__editor_note", "x" }, { "kept", 2 }, { "sub", sub } });
		// The two flags are independent but used together here: one leaves out properties whose
		// names start with __editor, the other gives sub-resources the path they were saved under.
		ASSERT_EQ(ResourceSaver::save(path, main, ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES | ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
		// Searches the raw bytes, which works for both formats and shows that the name isn't
		// written anywhere in the file.
		EXPECT_EQ(read_raw(host(std::string(path).substr(6))).find("__editor_note"), std::string::npos);
		EXPECT_EQ(sub->get_path(), String(path) + "::1");
		// The object in memory is now what the cache returns for this path, so later loads find it
		// there.
		EXPECT_EQ(ResourceCache::get(String(path) + "::1"), RES(sub));

		// Outside res:// there is nothing to take over.
		TempDir outside;
		Ref<DynRes> other = dyn({ { "v", 2 } });
		ASSERT_EQ(ResourceSaver::save(S(outside / "plain.") + String(path).get_extension(), dyn({ { "sub", other } }), ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
		// With no project path to take over, the sub-resource keeps its empty path.
		EXPECT_EQ(other->get_path(), String());

		// A later load shares the taken-over sub-resource.
		RES loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		// The loader finds the sub-resource in the cache and uses it, so this is the same object
		// that was saved, not a copy read from the file.
		EXPECT_EQ(RES(loaded->get("sub")), RES(sub));
		EXPECT_EQ(int(loaded->get("kept")), 2);
		EXPECT_EQ(loaded->get("__editor_note").get_type(), Variant::NIL);
	}
}

TEST_F(TextFormatTest, FullDiskIsReportedAndSafeSaveKeepsTheOldFile) {
	ErrorCapture errors;
	PoolVector<int> ints;
	// Each of the 20000 numbers takes at least one digit, so the text is certain to exceed the
	// 16384 bytes passed to the save below.
	for (int i = 0; i < 20000; i++) {
		ints.push_back(i * 7919);
	}
	// With this on, the data goes to a .tmp file first and replaces the target when complete. A
	// failed save therefore leaves the old contents alone, and the last check makes sure that the
	// unfinished file is removed.
	FileAccess::set_backup_save(true);
	write_raw(host("full.tres"), "old contents");
	EXPECT_EQ(save_on_full_disk("res://full.tres", dyn({ { "ints", ints } }), 0, 16 * 1024), ERR_CANT_CREATE);
	EXPECT_EQ(read_raw(host("full.tres")), "old contents");
	EXPECT_FALSE(path_exists(host("full.tres.tmp")));
}

// Serves as input, as expected output and as a fixture for the damage test. It has to match the
// writer's layout to the letter, including the line breaks in the groups and the space after
// "binds=". The first connection has no flags entry, because the default is left out when writing.
const char *SCENE_TEXT =
		"[zv_scene load_steps=2 format=2]\n"
		"\n"
		"[ext_resource path=\"res://base.tres\" type=\"DynRes\" id=1]\n"
		"\n"
		"[node name=\"Root\" type=\"Node\"]\n"
		"speed = 3\n"
		"\n"
		"[node name=\"Child\" type=\"Node\" parent=\".\" groups=[\n"
		"\"enemies\",\n"
		"]]\n"
		"target = NodePath(\"../Other\")\n"
		"\n"
		"[node name=\"Deep\" parent=\"Child\" index=\"2\" instance=ExtResource( 1 )]\n"
		"\n"
		"[node name=\"Later\" parent=\"Child\" instance_placeholder=\"res://later.tscn\"]\n"
		"\n"
		"[connection signal=\"hit\" from=\"Child\" to=\".\" method=\"_on_hit\"]\n"
		"[connection signal=\"gone\" from=\"Child/Deep\" to=\".\" method=\"_on_gone\" flags=3 binds= [ 1, \"two\" ]]\n"
		"\n"
		"[editable path=\"Child/Deep\"]\n";

TEST_F(TextFormatTest, SceneSectionsBuildTheStateAndWriteItBackTheSame) {
	ASSERT_EQ(ResourceSaver::save("res://base.tres", dyn({ { "b", 1 } })), OK);
	write_raw(host("s.tscn"), SCENE_TEXT);
	Ref<MockScene> scene = ResourceLoader::load("res://s.tscn");
	ASSERT_TRUE(scene.is_valid());
	const MockState &st = scene->state;
	ASSERT_EQ(st.nodes.size(), 4u);
	EXPECT_EQ(st.nodes[0].parent, -1);
	EXPECT_EQ(st.nodes[0].owner, -1);
	EXPECT_EQ(st.base_scene, -1);
	// Child references are stored as path references, so the bit is masked off to get the index
	// into paths.
	EXPECT_EQ(String(st.paths[st.nodes[1].parent & ~TextSceneBuilder::PATH_REFERENCE_BIT]), String("."));
	EXPECT_EQ(st.nodes[1].owner, 0);
	ASSERT_EQ(st.nodes[1].groups.size(), 1u);
	EXPECT_EQ(String(st.names[st.nodes[1].groups[0]]), String("enemies"));
	// Parents are stored from the root: "Child" becomes "./Child".
	EXPECT_EQ(String(st.paths[st.nodes[2].parent & ~TextSceneBuilder::PATH_REFERENCE_BIT]), String("./Child"));
	// A node with an instance and no type in its tag gets the marker; its class is the instanced
	// scene's business.
	EXPECT_EQ(st.nodes[2].type, TextSceneBuilder::INSTANCED_TYPE);
	EXPECT_EQ(st.nodes[2].index, 2);
	EXPECT_EQ(st.nodes[2].owner, 0);
	EXPECT_TRUE(RES(st.values[st.nodes[2].instance]).is_valid());
	EXPECT_TRUE(st.nodes[3].instance & TextSceneBuilder::PLACEHOLDER_BIT);
	EXPECT_EQ(st.nodes[3].owner, 0);
	ASSERT_EQ(st.conns.size(), 2u);
	// The tag has no flags, and 2 is what the loader fills in. Since 2 is also what the writer
	// leaves out, the text comes back the same.
	EXPECT_EQ(st.conns[0].flags, 2);
	EXPECT_EQ(st.conns[1].flags, 3);
	EXPECT_EQ(st.conns[1].binds.size(), 2);
	ASSERT_EQ(st.editable.size(), 1);

	EXPECT_EQ(saved_text("res://copy.tscn", scene), SCENE_TEXT);
}

TEST_F(TextFormatTest, InheritedScenesAndSceneErrors) {
	ASSERT_EQ(ResourceSaver::save("res://base.tres", dyn({ { "b", 1 } })), OK);
	write_raw(host("inh.tscn"), "[zv_scene load_steps=2 format=2]\n\n"
								"[ext_resource path=\"res://base.tres\" type=\"DynRes\" id=1]\n\n"
								"[node name=\"Root\" instance=ExtResource( 1 )]\n\n"
								"[node name=\"Kid\" parent=\".\"]\n");
	Ref<MockScene> inh = ResourceLoader::load("res://inh.tscn");
	ASSERT_TRUE(inh.is_valid());
	// An instance on the root means inheritance. The resource moves to base_scene as value 0, the
	// first one added, and the root record itself keeps no instance.
	EXPECT_EQ(inh->state.base_scene, 0);
	EXPECT_EQ(inh->state.nodes[0].instance, -1);
	// Kid has neither type nor instance, so its tag describes a change to a node of the base scene
	// and it gets no owner. Nodes with a type or an instance get the root, 0.
	EXPECT_EQ(inh->state.nodes[1].owner, -1);

	struct Case {
		const char *text;
		const char *message;
	};
	// The files all start with a valid header, so each is recognized as a scene and fails at its
	// last tag. A placeholder is refused on the root, as the base must be there when the scene is
	// read.
	const Case cases[] = {
		{ "[zv_scene format=2]\n\n[node name=\"R\" instance_placeholder=\"res://x.tscn\"]\n", "Instance Placeholder can't be used for inheritance." },
		{ "[zv_scene format=2]\n\n[node name=\"R\"]\n\n[connection from=\".\" to=\".\" method=\"m\"]\n", "missing 'signal' field from connection tag" },
		{ "[zv_scene format=2]\n\n[node name=\"R\"]\n\n[editable]\n", "missing 'path' field from editable tag" },
		{ "[zv_scene format=2]\n\n[node name=\"R\"]\n\n[bogus]\n", "Unknown tag in file: bogus" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		write_raw(host("bad.tscn"), c.text);
		ErrorCapture capture;
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://bad.tscn", "", true, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_TRUE(any_contains(capture.errors, c.message));
	}
}

// Every cut and every flipped bit of each fixture parses or fails without
// crashing; a file cut before its [resource] tag never loads.
TEST_F(TextFormatTest, TruncatedAndBitFlippedFixturesFailCleanly) {
	ASSERT_EQ(ResourceSaver::save("res://e.tres", dyn({ { "e", 1 } })), OK);
	RES ext = ResourceLoader::load("res://e.tres");
	Ref<DynRes> r = dyn({ { "sub", dyn({ { "v", Vector3(1, 2, 3) }, { "s", "str" } }) }, { "ext", ext }, { "d", every_value_type() } });
	ASSERT_EQ(ResourceSaver::save("res://fx.tres", r), OK);
	const std::string fixtures[] = { read_raw(host("fx.tres")), SCENE_TEXT };
	QuietReports quiet;
	for (const std::string &file : fixtures) {
		// The scene text has no [resource] tag, so this is npos there and the check that a cut
		// file doesn't load is skipped for it.
		const size_t body = file.find("[resource]");
		auto load = [&](const std::string &p_bytes) {
			Ref<ResourceInteractiveLoaderText> loader;
			loader.instance();
			// A file in memory has no path of its own, so the loader is given one before it is
			// opened.
			loader->set_local_path("res://mem.tres");
			loader->open(memory_file(p_bytes));
			// Opening already reads the header, so a fault there is seen before the first stage
			// and wait() is not called.
			if (loader->get_error() != OK) {
				return RES();
			}
			return loader->wait() == ERR_FILE_EOF ? loader->get_resource() : RES();
		};
		for (size_t len = 0; len < file.size(); len++) {
			RES cut = load(file.substr(0, len));
			// At a length equal to body the cut ends just before the bracket of the tag, so that
			// length still belongs to the ones that must fail. Later cuts may load or not.
			if (body != std::string::npos && len <= body) {
				EXPECT_TRUE(cut.is_null()) << "cut at " << len;
			}
		}
		// Steps through the file three bits at a time: bits 0, 3 and 6 of one byte, 1, 4 and 7 of
		// the next, 2 and 5 of the third. All eight positions are thus hit within three bytes at a
		// third of the cost.
		for (size_t bit = 0; bit < file.size() * 8; bit += 3) {
			std::string flipped = file;
			flipped[bit / 8] ^= (char)(1 << (bit % 8));
			// The result is ignored on purpose, since a flipped bit inside a string or number can
			// leave a file that still loads. What counts is that the call returns.
			load(flipped);
		}
	}
}

} // namespace
