// Scripts as the engine meets them: loaded from files through the resource
// loader, attached to objects, driven through Object's generic operations
// (set, get, call, notification, property lists), reloaded, and resolved
// against the language's globals.
#include "core/bind/core_singletons.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/input_event.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "modules/zvscript/register_types.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "platform/headless/os_server.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/file_test_utils.h"
#include "tests/modules/zvscript/zvscript_project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace file_test;

namespace {

// Searches the failed checks first and then falls back to the messages, so a caller need not know
// in which of the two a text was reported. The match is by substring.
bool has_error_containing(const ErrorCapture &p_errors, const std::string &p_text) {
	for (const std::string &e : p_errors.errors) {
		if (e.find(p_text) != std::string::npos) {
			return true;
		}
	}
	return p_errors.has_message_containing(p_text);
}

// Script errors carry their text as the message, not as the failed check.
class ScriptErrorCapture {
	// Registered by address, with this object as its user data, so a capture must stay where it
	// was built until its destructor takes the handler out again.
	ErrorHandlerList handler;

	// A plain static function, since the handler holds a bare function pointer; the object comes
	// back through p_self. Other kinds of report are dropped, and a script error becomes
	// "function|file:line|text", a layout the tests below match from its first character.
	static void on_error(void *p_self, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, ErrorHandlerType p_type) {
		ScriptErrorCapture *self = (ScriptErrorCapture *)p_self;
		if (p_type == ERR_HANDLER_SCRIPT) {
			self->errors.push_back(std::string(p_function) + "|" + p_file + ":" + std::to_string(p_line) + "|" + p_error);
		}
	}

public:
	std::vector<std::string> errors;
	ScriptErrorCapture() {
		// Both fields are filled before the handler is registered, because a report may arrive as
		// soon as it is in the list.
		handler.errfunc = &ScriptErrorCapture::on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ScriptErrorCapture() { remove_error_handler(&handler); }
};

// Fixture for scripts attached to live objects. It owns the references that attach() takes, and
// lets them go in TearDown before the base fixture cleans up, so an object left over by a failed
// assertion does not outlive its test.
class ZVScriptScriptTest : public ZVScriptProjectTest {
protected:
	void TearDown() override {
		held.clear();
		ZVScriptProjectTest::TearDown();
	}

	// Takes a path relative to the project root. The result can be a null Ref, or a Ref to a
	// script that did not compile, which is why callers test both s.is_valid() and s->is_valid().
	Ref<ZVScript> load(const std::string &p_rel) {
		return ResourceLoader::load(S("res://" + p_rel), "", true);
	}

	// A script compiled from source, not entered in the cache.
	static Ref<ZVScript> compile(const char *p_source) {
		Ref<ZVScript> s = Ref<ZVScript>(znew(ZVScript));
		s->set_source_code(String::utf8(p_source));
		// EXPECT rather than ASSERT, as a fatal assertion can't be used in a function that returns
		// a value. A script that fails to compile is therefore still handed back, with its source
		// in the failure text.
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	}

	// An object of the script's native class with the script attached. A
	// Reference is held from the start (a script's self must never be its
	// only handle); release() lets it go.
	Object *attach(const Ref<ZVScript> &p_script, const char *p_class = "Reference") {
		// For a Node the cast below gives null and nothing is held: the caller then owns the
		// object and must free it with release(), zdelete or the deletion of its parent.
		Object *o = ClassDB::instance(p_class);
		if (Reference *r = Object::cast_to<Reference>(o)) {
			held.push_back(REF(r));
		}
		o->set_script(p_script);
		EXPECT_NE(o->get_script_instance(), nullptr);
		return o;
	}
	// Undoes attach() for both kinds of object. A held Reference is freed by dropping its handle,
	// and the early return keeps it from being deleted a second time by zdelete, which is meant
	// for objects that are not in the list.
	void release(Object *p_object) {
		for (size_t i = 0; i < held.size(); i++) {
			if (held[i].ptr() == p_object) {
				held.erase(held.begin() + (long)i);
				return;
			}
		}
		zdelete(p_object);
	}
	std::vector<REF> held;
};

// Turns a value into UTF-8 text, so that whole arrays can be compared with one literal such as
// "[set, get]" and are readable when a test fails.
std::string U(const Variant &p_value) {
	return std::string(p_value.operator String().utf8().get_data());
}

TEST_F(ZVScriptScriptTest, ScriptOfANodeRefusesAResource) {
	Ref<ZVScript> s = compile("extends Node\nvar x = 1\n");
	Ref<Resource> res;
	res.instance();
	// Opened after the compilation, so what it collects comes from set_script() alone.
	ErrorCapture errors;
	res->set_script(s);
	EXPECT_EQ(res->get_script_instance(), nullptr);
	EXPECT_TRUE(errors.has_error("Method failed. Returning: __null"));
	EXPECT_TRUE(has_error_containing(errors, "Script inherits from native type 'Node', so it can't be instanced in object of type: 'Resource'"));
	// The refused object must not remain listed as an instance of the script either.
	EXPECT_FALSE(s->instance_has(res.ptr()));
}

TEST_F(ZVScriptScriptTest, SettersAndGettersRunFromInsideAndOutside) {
	Ref<ZVScript> s = compile(
			"var v = 1 setget set_v, get_v\n"
			"var calls = []\n"
			"func set_v(p):\n"
			"\tcalls.append(\"set\")\n"
			"\tv = p * 10\n"
			"func get_v():\n"
			"\tcalls.append(\"get\")\n"
			"\treturn v + 1\n"
			"func inside():\n"
			"\tself.v = 2\n"
			"\treturn self.v\n");
	Object *o = attach(s);
	bool valid = false;
	// From outside, 3 goes through set_v, which stores 30, and the read goes through get_v, which
	// gives 31. Inside, self.v = 2 stores 20 and self.v reads 21. The bare v in the two accessors
	// reaches the member directly; if it used them, they would call themselves without end.
	o->set("v", 3, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(o->get("v"), Variant(31));
	EXPECT_EQ(o->call("inside"), Variant(21));
	Array calls = o->get("calls");
	// Two entries for the outer pair and two for the pair in inside(), so no accessor ran twice or
	// was passed over.
	EXPECT_EQ(U(calls), "[set, get, set, get]");
	release(o);
}

// A member takes a value as it is only when it is exactly of its type;
// anything else converts strictly or leaves the member alone.
TEST_F(ZVScriptScriptTest, TypedMembersConvertStrictlyOrRefuse) {
	Ref<ZVScript> s = compile("var i: int = 5\nvar f: float = 0.5\nvar any = 0\n");
	Object *o = attach(s);
	struct Case {
		const char *member;
		Variant value;
		bool ok;
		Variant stored;
	};
	// The cases share one object and run in order: the 2 expected after each refusal is what the
	// 2.75 case left behind, not the initial 5.
	const Case cases[] = {
		{ "i", 7, true, 7 },
		{ "i", 2.75, true, 2 }, // float to int converts
		{ "i", "abc", false, 2 }, // no strict conversion: unchanged
		{ "i", Vector2(1, 2), false, 2 },
		{ "f", 3, true, 3.0 },
		{ "any", "text", true, "text" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.member) + " = " + U(c.value));
		// Asks the script instance rather than the Object, because its return value tells whether
		// the member took the value.
		EXPECT_EQ(o->get_script_instance()->set(c.member, c.value), c.ok);
		Variant got = o->get(c.member);
		// The type is compared on its own, so an integer 3 left in f is caught even where a
		// comparison of values would take it as equal to 3.0.
		EXPECT_EQ(got.get_type(), c.stored.get_type());
		EXPECT_EQ(got, c.stored);
	}
	release(o);
}

TEST_F(ZVScriptScriptTest, NotificationsRunDerivedFirstAndCallbacksInTreeOrder) {
	write("base.zv",
			"extends Node\n"
			"var seen = []\n"
			"func _notification(what):\n"
			"\tif what == 1234: seen.append(\"base\")\n"
			"func _enter_tree():\n"
			"\tseen.append(\"base enter\")\n"
			"func _ready():\n"
			"\tseen.append(\"base ready\")\n"
			"func _exit_tree():\n"
			"\tseen.append(\"base exit\")\n");
	write("derived.zv",
			"extends \"res://base.zv\"\n"
			"func _notification(what):\n"
			"\tif what == 1234: seen.append(\"derived\")\n"
			"func _enter_tree():\n"
			"\tseen.append(\"derived enter\")\n"
			"func _ready():\n"
			"\tseen.append(\"derived ready\")\n"
			"func _exit_tree():\n"
			"\tseen.append(\"derived exit\")\n");
	Ref<ZVScript> derived = load("derived.zv");
	ASSERT_TRUE(derived.is_valid() && derived->is_valid());
	Node *n = Object::cast_to<Node>(attach(derived, "Node"));
	// The scripts react to the number 1234 alone, so other notifications the node receives leave
	// no entry in seen.
	n->notification(1234);
	EXPECT_EQ(U(n->get("seen")), "[derived, base]");

	SceneTree *tree = znew(SceneTree);
	tree->init();
	// An Array shares its contents with its copies, so clearing this temporary empties the
	// script's own member. Without it the entries of the first check would lead the list compared
	// below.
	Array(n->get("seen")).clear();
	tree->get_root()->add_child(n);
	// Taking the node out runs the exit callbacks, and also leaves it without a parent, so the
	// tree's deletion does not free it and the test can do so itself.
	tree->get_root()->remove_child(n);
	// Entering and readying go from base to derived, leaving goes from derived to base, the
	// reverse of construction as with C++ destructors.
	EXPECT_EQ(U(n->get("seen")), "[base enter, derived enter, base ready, derived ready, derived exit, base exit]");
	tree->finish();
	zdelete(tree);
	zdelete(n);
}

// A script with _input gets input processing on ready and then the tree's
// events through the root viewport; a handled event goes no further.
TEST_F(ZVScriptScriptTest, InputReachesScriptsThroughTheRoot) {
	Ref<ZVScript> s = compile(
			"extends Node\n"
			"var seen = []\n"
			"func _input(event):\n"
			"\tseen.append(\"input \" + event.action)\n"
			"\tif event.action == \"stop\":\n"
			"\t\tget_tree().set_input_as_handled()\n"
			"func _unhandled_input(event):\n"
			"\tseen.append(\"unhandled \" + event.action)\n");
	Node *n = Object::cast_to<Node>(attach(s, "Node"));
	SceneTree *tree = znew(SceneTree);
	tree->init();
	tree->get_root()->add_child(n);
	// Nothing in the test switched input processing on; adding the node to the tree was enough.
	EXPECT_TRUE(n->is_processing_input());
	// "go" passes both callbacks. "stop" is marked as handled within _input, so _unhandled_input
	// is not reached and the list ends with three entries instead of four.
	for (const char *action : { "go", "stop" }) {
		Ref<InputEventAction> ev;
		ev.instance();
		ev->set_action(action);
		ev->set_pressed(true);
		tree->input_event(ev);
	}
	EXPECT_EQ(U(n->get("seen")), "[input go, unhandled go, input stop]");
	tree->get_root()->remove_child(n);
	tree->finish();
	zdelete(tree);
	zdelete(n);
}

TEST_F(ZVScriptScriptTest, PropertyListHasBaseMembersThenOwnThenListed) {
	write("plbase.zv", "var a = 1\nvar b = 2\n");
	write("pl.zv",
			"extends \"res://plbase.zv\"\n"
			"var c = 3\n"
			"func _get_property_list():\n"
			"\treturn [{\"name\": \"x\", \"type\": 2}, {\"name\": \"\", \"type\": 2}, {\"name\": \"bad\", \"type\": 99}]\n");
	Ref<ZVScript> s = load("pl.zv");
	ASSERT_TRUE(s.is_valid() && s->is_valid());
	Object *o = attach(s);
	List<PropertyInfo> props;
	// Queried on the script instance, not on the Object, so the properties of the native class
	// stay out of the list.
	o->get_script_instance()->get_property_list(&props);
	std::string names;
	for (const PropertyInfo &p : props) {
		names += U(p.name) + ":" + std::to_string(p.type) + " ";
	}
	// The base's a and b come before the script's own c, all untyped and so of type 0. Of the
	// three listed entries x alone survives: the one with an empty name and the one with type 99
	// are left out.
	EXPECT_EQ(names, "a:0 b:0 c:0 x:2 ");
	release(o);
}

TEST_F(ZVScriptScriptTest, SyntaxErrorsLoadAsInvalidSourceButNotAsTokens) {
	const char *bad = "func f(:\n\tpass\n";
	write("bad.zv", bad);
	// The broken source still splits into tokens, as its fault is one of grammar. That is what
	// makes it possible to store the same fault in compiled form.
	Vector<uint8_t> tokens = ZVScriptTokenizerBuffer::parse_code_string(String::utf8(bad));
	ASSERT_GT(tokens.size(), 0);
	// The length is given explicitly because token data holds zero bytes, at which a C string
	// would end.
	write("bad.zvc", std::string((const char *)tokens.ptr(), (size_t)tokens.size()));

	{
		ScriptErrorCapture script_errors;
		Ref<ZVScript> s = load("bad.zv");
		// The Ref is set although the script is not valid: a source file with a parse error still
		// yields a script object that keeps its place.
		ASSERT_TRUE(s.is_valid());
		EXPECT_FALSE(s->is_valid());
		ASSERT_EQ(script_errors.errors.size(), 1u);
		// Comparing the position with 0 tests for a prefix: function, file and line are fixed,
		// while the wording after "Parse Error: " is left open.
		EXPECT_EQ(script_errors.errors[0].find("ZVScript::reload|res://bad.zv:1|Parse Error: "), 0u) << script_errors.errors[0];
	}
	{
		ScriptErrorCapture script_errors;
		ErrorCapture errors;
		Ref<ZVScript> s = load("bad.zvc");
		// Here there is no object at all, unlike the source form above.
		EXPECT_TRUE(s.is_null());
		ASSERT_EQ(script_errors.errors.size(), 1u);
		EXPECT_EQ(script_errors.errors[0].find("ZVScript::load_byte_code|"), 0u) << script_errors.errors[0];
		EXPECT_TRUE(has_error_containing(errors, "Condition \"err != OK\" is true. Returned: RES()"));
	}
	// The good form of the same round trip: tokens of a valid source load.
	Ref<ZVScript> good = compile("func f():\n\treturn 42\n");
	Vector<uint8_t> code = good->get_as_byte_code();
	write("good.zvc", std::string((const char *)code.ptr(), (size_t)code.size()));
	Ref<ZVScript> loaded = load("good.zvc");
	ASSERT_TRUE(loaded.is_valid() && loaded->is_valid());
	Object *o = attach(loaded);
	EXPECT_EQ(o->call("f"), Variant(42));
	release(o);
}

TEST_F(ZVScriptScriptTest, DependenciesAreThePreloadedPaths) {
	write("other.zv", "var x = 1\n");
	write("user.zv", "const Other = preload(\"res://other.zv\")\nvar y = 2\n");
	List<String> deps;
	ResourceLoader::get_dependencies("res://user.zv", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(U(deps.front()->get()), "res://other.zv");
}

TEST_F(ZVScriptScriptTest, GlobalsResolveClassesWrappersConstantsSingletonsAndAutoloads) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	Node *autoload = znew(Node);
	autoload->set_name("Game");
	// The name has to be known before the script is compiled, so it is entered with a nil value
	// first. The node replaces it after compilation, and f() still returns the node, which shows
	// that the global is read when the function runs and not frozen into the code.
	lang->add_global_constant("Game", Variant());
	Ref<ZVScript> s = compile(
			"func f():\n"
			"\treturn [Node, File, PI, OS, Game, ERR_PARSE_ERROR, TYPE_INT, File.WRITE]\n");
	lang->add_global_constant("Game", autoload);
	Object *o = attach(s);
	Array got = o->call("f");
	ASSERT_EQ(got.size(), 8);
	// A class name used as a value yields a wrapper object, so the cast checks the kind of the
	// value and get_name() checks which class it stands for.
	ZVScriptNativeClass *node_class = Object::cast_to<ZVScriptNativeClass>(got[0].operator Object *());
	ASSERT_NE(node_class, nullptr);
	EXPECT_EQ(U(node_class->get_name()), "Node");
	ZVScriptNativeClass *file_class = Object::cast_to<ZVScriptNativeClass>(got[1].operator Object *());
	ASSERT_NE(file_class, nullptr);
	// File and OS are known to scripts without the underscore of the native classes behind them.
	// File gives a class wrapper, whereas OS gives the singleton object itself.
	EXPECT_EQ(U(file_class->get_name()), "_File");
	EXPECT_DOUBLE_EQ((double)got[2], 3.141592653589793);
	EXPECT_EQ(U(((Object *)got[3])->get_class()), "_OS");
	EXPECT_EQ((Object *)got[4], autoload);
	EXPECT_EQ((int)got[5], (int)ERR_PARSE_ERROR);
	EXPECT_EQ((int)got[6], (int)Variant::INT);
	EXPECT_EQ((int)got[7], 2); // A class's constants read through its value.
	release(o);
	zdelete(autoload);
}

TEST_F(ZVScriptScriptTest, ReloadNeedsKeepStateWhileInstancesLive) {
	Ref<ZVScript> s = compile("var x = 1\nfunc f():\n\treturn x\n");
	EXPECT_EQ(s->reload(false), OK); // No instances yet.
	Object *o = attach(s);
	// A value other than the initial 1, so that the reload further down can show whether the
	// member survived.
	o->set("x", 5);
	{
		ErrorCapture errors;
		// With an instance alive, a reload that would not keep state is refused before anything
		// changes, and the one report names the condition.
		EXPECT_EQ(s->reload(false), ERR_ALREADY_IN_USE);
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0], "Condition \"!p_keep_state && has_instances\" is true. Returned: ERR_ALREADY_IN_USE");
	}
	s->set_source_code("var x = 1\nfunc f():\n\treturn x * 2\n");
	EXPECT_EQ(s->reload(true), OK);
	EXPECT_TRUE(s->instance_has(o));
	// The new body with the old state: 5 * 2 gives 10. A member reset to its initial value would
	// give 2.
	EXPECT_EQ(o->call("f"), Variant(10));
	release(o);
	// Once the object is gone the script no longer counts it, and the reload that was refused
	// above goes through.
	EXPECT_FALSE(s->instance_has(o));
	EXPECT_EQ(s->reload(false), OK);

	// Setting the source through the property reloads as well.
	s->set("script/source", "func f():\n\treturn 3\n");
	EXPECT_EQ(U(s->get("script/source")), "func f():\n\treturn 3\n");
	Object *fresh = attach(s);
	EXPECT_EQ(fresh->call("f"), Variant(3));
	release(fresh);
}

TEST_F(ZVScriptScriptTest, TemplatesAreNotValidScripts) {
	Ref<ZVScript> s = Ref<ZVScript>(znew(ZVScript));
	// Reloaded by hand instead of through compile(), which expects success.
	s->set_source_code("extends %BASE%\n\nfunc _ready():\n\tpass\n");
	ScriptErrorCapture script_errors;
	EXPECT_EQ(s->reload(), ERR_PARSE_ERROR);
	EXPECT_FALSE(s->is_valid());
	ASSERT_EQ(script_errors.errors.size(), 1u);
	EXPECT_NE(script_errors.errors[0].find("Parse Error: "), std::string::npos);
}

TEST_F(ZVScriptScriptTest, NewPassesArgumentsAndStaticsRunOnTheScript) {
	Ref<ZVScript> s = compile(
			"var v\n"
			"func _init(a, b = 2):\n"
			"\tv = a + b\n"
			"static func twice(n):\n"
			"\treturn n * 2\n"
			"func plain():\n"
			"\treturn 1\n"
			"func _to_string():\n"
			"\treturn \"v=\" + str(v)\n");
	// With 40 for a and the default 2 for b, v becomes 42. The Variant holds the new object, and
	// the raw pointer taken from it below is good for as long as the Variant lives.
	Variant made = s->call("new", 40);
	ASSERT_EQ(made.get_type(), Variant::OBJECT);
	Object *o = made;
	EXPECT_EQ(o->get("v"), Variant(42));
	EXPECT_EQ(U(o->to_string()), "v=42");
	{
		// Too few arguments for _init: nothing is made, nothing leaks.
		const int objects = ObjectDB::get_object_count();
		ErrorCapture errors;
		Variant::CallError err;
		// The form with an explicit count passes no arguments at all, while _init needs at least
		// one. The caller learns of it through err, and the equal object count shows that the
		// half-made object was freed.
		EXPECT_EQ(s->call("new", nullptr, 0, err), Variant());
		EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
		EXPECT_EQ(ObjectDB::get_object_count(), objects);
		ASSERT_FALSE(errors.errors.empty());
		EXPECT_EQ(errors.errors[0], "Condition \"r_error.error != Variant::CallError::CALL_OK\" is true. Returned: __null");
	}
	// The script itself is the target, without an instance: a static function needs none. plain()
	// is not static, so the same kind of call is refused below with a nil result and one report.
	EXPECT_EQ(s->call("twice", 21), Variant(42));
	ErrorCapture errors;
	EXPECT_EQ(s->call("plain"), Variant());
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Condition \"!E->get()->is_static()\" is true. Returned: Variant()");
}

// _to_string giving anything but a String: not valid, one plain report.
TEST_F(ZVScriptScriptTest, ToStringOfAnotherTypeIsNotValid) {
	Ref<ZVScript> s = compile("func _to_string():\n\treturn 5\n");
	Variant made = s->call("new");
	// The Variant above keeps the object alive while this raw pointer is in use.
	Object *o = made;
	ASSERT_NE(o, nullptr);
	// Keeps the failed check and the message in one line, joined by a bar. A line that ends with
	// the bar therefore proves that the report had no message.
	struct Reports {
		std::vector<std::string> lines;
		static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
			((Reports *)p_self)->lines.push_back(std::string(p_error) + "|" + p_message);
		}
	} reports;
	ErrorHandlerList handler;
	handler.errfunc = &Reports::on_error;
	handler.userdata = &reports;
	add_error_handler(&handler);
	// Starts as true, so the check below passes only if to_string() really clears it.
	bool valid = true;
	const String text = o->get_script_instance()->to_string(&valid);
	// The handler points at a local, so it is removed before the checks; a failing ASSERT would
	// otherwise return with it still registered.
	remove_error_handler(&handler);
	EXPECT_EQ(U(text), "");
	EXPECT_FALSE(valid);
	ASSERT_EQ(reports.lines.size(), 1u);
	EXPECT_EQ(reports.lines[0], "Method failed. Returning: String()|");
}

TEST_F(ZVScriptScriptTest, NetworkModesComeFromTheNearestDeclaringClass) {
	write("netbase.zv", "remote func hit():\n\tpass\npuppet var hp = 10\n");
	write("net.zv", "extends \"res://netbase.zv\"\nfunc hit():\n\tpass\nmaster func heal():\n\tpass\n");
	Ref<ZVScript> s = load("net.zv");
	ASSERT_TRUE(s.is_valid() && s->is_valid());
	Object *o = attach(s);
	ScriptInstance *si = o->get_script_instance();
	// The derived hit() declares no mode, so the base's remote one counts.
	EXPECT_EQ(si->get_rpc_mode("hit"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(si->get_rpc_mode("heal"), ScriptInstance::RPC_MODE_MASTER);
	// A name that no class in the chain declares is answered as disabled.
	EXPECT_EQ(si->get_rpc_mode("nothing"), ScriptInstance::RPC_MODE_DISABLED);
	// The member is declared in the base alone; the lookup for variables climbs the chain like the
	// one for methods.
	EXPECT_EQ(si->get_rset_mode("hp"), ScriptInstance::RPC_MODE_PUPPET);
	release(o);
}

// Values the interpreter builds (container literals, results nobody keeps)
// die with the frame: the objects inside them are released.
TEST_F(ZVScriptScriptTest, TemporariesOfAFrameAreReleased) {
	Ref<ZVScript> s = compile(
			"func make():\n"
			"\treturn [Reference.new()]\n"
			"func f():\n"
			"\tvar a = [Reference.new()]\n"
			"\tvar d = {1: Reference.new()}\n"
			"\tmake()\n"
			"\treturn a.size() + d.size()\n");
	Object *o = attach(s);
	// Counted after attach(), so the object itself is part of the baseline. A call of f() makes
	// three References: one in a, one in d and one in the array from make() that nobody takes. All
	// three must be gone afterwards.
	const int objects = ObjectDB::get_object_count();
	EXPECT_EQ(o->call("f"), Variant(2));
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	release(o);
}

// Exported members whose initial value is known without running the script
// report it as their default, so a packed scene skips them until changed.
TEST_F(ZVScriptScriptTest, ExportDefaultsKeepUnchangedValuesOutOfScenes) {
	write("piece.zv",
			"extends Node\n"
			"export var hp = 10\n"
			"export var tag = \"none\"\n"
			"export(int) var level\n"
			"export(int) var speed = hp * 2\n"
			"var internal = 5\n");
	Ref<ZVScript> s = load("piece.zv");
	ASSERT_TRUE(s.is_valid());
	struct Case {
		const char *name;
		bool known;
		const char *value;
	};
	// level has a type but no initial value, and its default is known to be nil. speed depends on
	// hp, so it can't be known without running the script, and internal is not exported.
	const Case cases[] = {
		{ "hp", true, "10" }, { "tag", true, "none" }, { "level", true, "Null" }, { "speed", false, "" }, { "internal", false, "" }
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Variant v;
		EXPECT_EQ(s->get_property_default_value(c.name, v), c.known);
		if (c.known) {
			EXPECT_EQ(U(v), c.value);
		}
	}

	Node *root = znew(Node);
	root->set_name("Root");
	Node *a = Object::cast_to<Node>(attach(s, "Node"));
	a->set_name("A");
	root->add_child(a);
	// Packing stores just those nodes that the root owns, so without an owner A would be missing
	// from the scene. The owner must be an ancestor, hence add_child() comes first.
	a->set_owner(root);
	a->set("hp", 42);
	Ref<PackedScene> scene;
	scene.instance();
	ASSERT_EQ(scene->pack(root), OK);
	Ref<SceneState> state = scene->get_state();
	std::string stored;
	// Index 0 is the root and index 1 is A, the node that carries the script.
	for (int j = 0; j < state->get_node_property_count(1); j++) {
		stored += U(String(state->get_node_property_name(1, j))) + " ";
	}
	// The script, the changed hp and speed (unknown until run); never the rest.
	EXPECT_EQ(stored, "script hp speed ");
	// Deletes A as well, since a node frees its children.
	zdelete(root);
}

// Adds encrypted token files to the script fixture. The key lives in the language singleton and
// the environment, which outlast a single load, so the order of the steps in the test matters.
class ZVScriptKeyTest : public ZVScriptScriptTest {
protected:
	// Encrypts the compiled tokens, not the source text. The ASSERTs end this helper alone; the
	// test that called it goes on and fails at its own checks.
	void write_encrypted(const std::string &p_rel, const char *p_source, const Vector<uint8_t> &p_key) {
		Vector<uint8_t> tokens = ZVScriptTokenizerBuffer::parse_code_string(String::utf8(p_source));
		FileAccess *base = FileAccess::open(S(dir / p_rel), FileAccess::WRITE);
		ASSERT_NE(base, nullptr);
		FileAccessEncrypted *fae = znew(FileAccessEncrypted);
		ASSERT_EQ(fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_WRITE_AES256), OK);
		fae->store_buffer(tokens.ptr(), tokens.size());
		fae->close();
		zdelete(fae);
	}
	static Vector<uint8_t> key_of(uint8_t p_fill) {
		Vector<uint8_t> key;
		// AES-256 takes 32 bytes. They count up from p_fill, so two different start values give
		// two different keys.
		for (int i = 0; i < 32; i++) {
			key.push_back((uint8_t)(p_fill + i));
		}
		return key;
	}
};

// The key is the deployment's: read from the environment, never defaulted,
// never printed.
TEST_F(ZVScriptKeyTest, EncryptedScriptsNeedTheConfiguredKey) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	// Written once; the blocks that follow read this same file under different key settings.
	write_encrypted("enc.zve", "func f():\n\treturn 7\n", key_of(0x10));

	{
		unsetenv(ZVScriptLanguage::SCRIPT_KEY_VARIABLE);
		lang->load_script_encryption_key();
		ErrorCapture errors;
		EXPECT_TRUE(load("enc.zve").is_null());
		// The report has to name the variable, so that whoever runs the project can see what to
		// set.
		EXPECT_TRUE(has_error_containing(errors, ZVScriptLanguage::SCRIPT_KEY_VARIABLE));
	}
	{
		// The wrong key: the file does not decrypt.
		lang->set_script_encryption_key(key_of(0x20));
		ErrorCapture errors;
		EXPECT_TRUE(load("enc.zve").is_null());
	}
	{
		std::string hex;
		const char *digits = "0123456789abcdef";
		// Spells the key used for writing as 64 hexadecimal digits, high half of each byte first:
		// the first byte gives "10" and the last, 0x10 + 31, gives "2f".
		for (int i = 0; i < 32; i++) {
			hex += digits[(0x10 + i) >> 4];
			hex += digits[(0x10 + i) & 15];
		}
		setenv(ZVScriptLanguage::SCRIPT_KEY_VARIABLE, hex.c_str(), 1);
		// Setting the variable is not enough; the language takes the value over when this call
		// reads it.
		lang->load_script_encryption_key();
		Ref<ZVScript> s = load("enc.zve");
		ASSERT_TRUE(s.is_valid() && s->is_valid());
		Object *o = attach(s);
		EXPECT_EQ(o->call("f"), Variant(7));
		release(o);
	}
	{
		// A malformed value leaves no key, and the report does not repeat it.
		const char *secret = "00112233445566778899aabbccddeeffzz112233445566778899aabbccddeeff";
		// Right in length, but two of its characters are not hexadecimal digits. The good key of
		// the block above is still set at this point, so the check below also shows that a failed
		// read drops the earlier key.
		setenv(ZVScriptLanguage::SCRIPT_KEY_VARIABLE, secret, 1);
		ErrorCapture errors;
		lang->load_script_encryption_key();
		Vector<uint8_t> key;
		EXPECT_FALSE(lang->get_script_encryption_key(key));
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0].find("00112233"), std::string::npos);
	}
	// The environment belongs to the whole process, so the variable is taken out again for the
	// tests that run later.
	unsetenv(ZVScriptLanguage::SCRIPT_KEY_VARIABLE);
}

} // namespace
