// What the parser resolves against other files: bases by path, by path and
// inner class, and by class constant; preloads; and the failures of each,
// in a project folder of real script files loaded through the resource
// loader.
#include "core/bind/core_singletons.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "modules/zvscript/register_types.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"
#include "platform/headless/os_server.h"
#include "scene/register_scene_types.h"
#include "tests/core/file_test_utils.h"
#include "tests/modules/zvscript/zvscript_project.h"

#include <gtest/gtest.h>

#include <string>

using namespace file_test;

namespace {

class ZVScriptParserResolveTest : public ZVScriptProjectTest {
protected:
	void SetUp() override {
		ZVScriptProjectTest::SetUp();
		// An ASSERT in the base SetUp() leaves only that function, so its failure has to be asked
		// for here; without the check the files would be written into a project that was not set
		// up.
		if (HasFatalFailure()) {
			return;
		}
		// The tests lean on these details: hp is an int, heal() takes one argument and returns
		// int, Inner extends Reference while the file itself extends Node, and Deeper sits one
		// level further in so that a path can be followed through two names.
		write("base.zv", "extends Node\nconst KIND = \"base\"\nvar hp: int = 3\nclass Inner extends Reference:\n\tvar depth = 1\n\tclass Deeper:\n\t\tpass\nfunc heal(a: int) -> int:\n\treturn hp + a\n");
		// The parameter list breaks off, so loading finds the file but cannot parse it. That
		// separates this failure from a path that does not exist.
		write("broken.zv", "func f(:\n");
		write("data.txt", "not a resource\n");
	}

	// Parses p_source as res://dir/me.zv; the error text, or "OK".
	std::string parse(const std::string &p_source, ZVScriptParser &r_parser) {
		// The second argument is the folder that relative paths are joined to, and the last one
		// the script's own path, by which preload("me.zv") is recognised as the script itself.
		const Error err = r_parser.parse(String::utf8(p_source.c_str()), "res://", false, "res://me.zv");
		return err == OK ? "OK" : std::string(r_parser.get_error().utf8().get_data());
	}
	std::string parse(const std::string &p_source) {
		ZVScriptParser parser;
		return parse(p_source, parser);
	}
};

const ZVScriptParser::ClassNode *root(const ZVScriptParser &p_parser) {
	return static_cast<const ZVScriptParser::ClassNode *>(p_parser.get_parse_tree());
}

} // namespace

TEST_F(ZVScriptParserResolveTest, BasesByPathInnerPathAndConstant) {
	ZVScriptParser parser;
	ASSERT_EQ(parse("extends \"res://base.zv\"\nfunc f():\n\treturn heal(hp) + KIND.length()\n", parser), "OK");
	EXPECT_EQ(root(parser)->base_type.kind, ZVScriptParser::DataType::ZVSCRIPT);
	EXPECT_EQ(std::string(root(parser)->base_type.to_string().utf8().get_data()), "base.zv");

	ZVScriptParser relative;
	ASSERT_EQ(parse("extends \"base.zv\"\n", relative), "OK");
	EXPECT_EQ(root(relative)->base_type.script_type, root(parser)->base_type.script_type);

	ZVScriptParser inner;
	ASSERT_EQ(parse("extends \"res://base.zv\".Inner.Deeper\n", inner), "OK");
	EXPECT_NE(root(inner)->base_type.script_type, root(parser)->base_type.script_type);

	ZVScriptParser by_constant;
	ASSERT_EQ(parse("const Base = preload(\"res://base.zv\")\nclass Sub extends Base:\n\tfunc g():\n\t\treturn hp\n", by_constant), "OK");
	// The base named through the constant is the script that preload() gave, so it equals the one
	// found by path in the first parser.
	EXPECT_EQ(root(by_constant)->subclasses[0]->base_type.script_type, root(parser)->base_type.script_type);
}

TEST_F(ZVScriptParserResolveTest, MembersOfScriptBasesAreTyped) {
	EXPECT_EQ(parse("extends \"res://base.zv\"\nfunc f():\n\tvar s: String = hp\n"), "The assigned value's type (int) doesn't match the variable's type (String).");
	EXPECT_EQ(parse("extends \"res://base.zv\"\nvar hp = 1\n"), "The member \"hp\" already exists in a parent class.");
	// heal() is declared only in the base and takes one argument, which is what a setter needs; x
	// has no type for the argument's int to clash with.
	EXPECT_EQ(parse("extends \"res://base.zv\"\nvar x setget heal\n"), "OK");
}

// Script bases are read through the script layer: their functions and
// their bases' count, a missing one is refused with the script's printed form.
TEST_F(ZVScriptParserResolveTest, MethodsOfScriptBases) {
	// Columns count a tab as one character. A bare call is reported at its name, so nope() after
	// one tab is column 2; a call on a base is reported at the dot, so self.hurt after two tabs is
	// column 7.
	const struct {
		const char *source;
		const char *error;
		int line;
		int column;
	} cases[] = {
		{ "extends \"res://base.zv\"\nfunc f():\n\theal(1)\n\tget_parent()\n\tnope()\n", "The method \"nope\" isn't declared on base \"self\".", 5, 2 },
		{ "const B = preload(\"res://base.zv\")\nfunc f(b: B):\n\tb.heal(1)\n\tb.get_name()\n\tb.free()\n\tb.nope()\n", "The method \"nope\" isn't declared on base \"base.zv\".", 6, 3 },
		{ "extends \"res://base.zv\"\nclass Sub extends \"res://base.zv\":\n\tfunc f():\n\t\tself.heal(2)\n\t\tself.hurt(2)\n", "The method \"hurt\" isn't declared on base \"Sub\".", 5, 7 },
		// an inner class by path ends in its own native base, not its file's
		{ "extends \"res://base.zv\".Inner\nfunc f():\n\treference()\n\tget_parent()\n", "The method \"get_parent\" isn't declared on base \"self\".", 4, 2 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.source);
		ZVScriptParser parser;
		EXPECT_EQ(parse(c.source, parser), c.error);
		EXPECT_EQ(parser.get_error_line(), c.line);
		EXPECT_EQ(parser.get_error_column(), c.column);
	}
	EXPECT_EQ(parse("extends \"res://base.zv\".Inner\nfunc f():\n\treturn reference()\n"), "OK");
	EXPECT_EQ(parse("extends Node\nconst B = preload(\"res://base.zv\")\nfunc f():\n\tB.new().heal(1)\n\treturn get_node(\"x\").heal(1)\n"), "OK");
}

TEST_F(ZVScriptParserResolveTest, FailuresToResolveOtherFiles) {
	const struct {
		const char *source;
		const char *error;
	} cases[] = {
		{ "extends \"res://missing.zv\"\n", "Couldn't load the base class: res://missing.zv" },
		{ "extends \"res://base.zv\".Nope\n", "Couldn't find the subclass: Nope" },
		{ "extends \"res://broken.zv\"\n", "Script isn't fully loaded (cyclic preload?): res://broken.zv" },
		{ "const C = 1\nclass A extends C:\n\tpass\n", "Constant isn't a class: C" },
		{ "var v = preload(\"res://missing.tres\")\n", "Can't preload resource at path: res://missing.tres" },
		{ "var v = preload(\"res://broken.zv\")\n", "Couldn't fully preload the script, possible cyclic reference or compilation error. Use \"load()\" instead if a cyclic reference is intended." },
		{ "var v = preload(\"me.zv\")\n", "Can't preload itself (use 'get_script()')." },
		{ "var v: Nope.Inner\n", "The identifier \"Nope\" isn't a valid type (not a script or class), or couldn't be found on base \"self\"." },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.source);
		EXPECT_EQ(parse(c.source), c.error);
	}
}

TEST_F(ZVScriptParserResolveTest, AutoloadScriptsAsTypes) {
	ps->set_setting("autoload/Good", "*res://base.zv");
	ps->set_setting("autoload/Bad", "*res://broken.zv");
	EXPECT_EQ(parse("var v: Good\n"), "OK");
	EXPECT_EQ(parse("var v: Bad\n"), "Couldn't fully load singleton script 'res://broken.zv' (possible cyclic reference or parse error).");
}

// A script type is no native resource type: a plain export of it, and a
// resource hint it would have to narrow, are refused.
TEST_F(ZVScriptParserResolveTest, ExportsOfScriptTypes) {
	write("res.zv", "extends Resource\nvar hp = 1\n");
	const struct {
		const char *source;
		const char *result;
	} cases[] = {
		{ "const R = preload(\"res://res.zv\")\nexport var r: R\n", "Invalid export type. Only built-in and native resource types can be exported." },
		{ "const R = preload(\"res://res.zv\")\nexport(Resource) var r: R\n", "The export hint's type (Resource) doesn't match the variable's type (res.zv)." },
		{ "const R = preload(\"res://res.zv\")\nexport(int) var r: R\n", "The export hint's type (int) doesn't match the variable's type (res.zv)." },
		{ "const R = preload(\"res://res.zv\")\nexport(Resource) var r = R.new()\n", "OK" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.source);
		EXPECT_EQ(parse(c.source), c.result);
	}
}

// With the dependency flag nothing is loaded: the paths are listed.
TEST_F(ZVScriptParserResolveTest, DependenciesAreListedNotLoaded) {
	ZVScriptParser parser;
	ASSERT_EQ(parser.parse("extends \"base.zv\"\nconst B = preload(\"res://missing.zv\")\n", "res://", false, "res://me.zv", false, nullptr, true), OK);
	ASSERT_EQ(parser.get_dependencies().size(), 2);
	EXPECT_EQ(std::string(parser.get_dependencies().back()->get().utf8().get_data()), "res://missing.zv");
}
