// Compiled sources, run: default-argument entry points, short-circuits,
// index chains written back, native properties, base initialisation, typed
// targets, the compile errors, and temporaries that must not clobber live
// values.
#include "tests/modules/zvscript/zvscript_run.h"

#include "tests/core/text_capture.h"

namespace {

class ZVScriptCompilerTest : public ZVScriptTest {};

// Flattens a value to its printed form, so whole arrays and dictionaries can be compared with one
// literal and gtest shows readable text on a mismatch.
std::string str(const Variant &p_v) {
	return std::string(p_v.stringify().utf8().get_data());
}

} // namespace

TEST_F(ZVScriptCompilerTest, DefaultArgumentsStartAtTheirEntry) {
	ZVScriptRun run(R"(
func f(a, b = 2, c = 3):
	return [a, b, c]
)");
	ASSERT_COMPILES(run);
	// One argument enters where both defaults are still to be filled, two enter past b = 2, and
	// three skip both.
	EXPECT_EQ(str(run.call("f", { 1 })), "[1, 2, 3]");
	EXPECT_EQ(str(run.call("f", { 1, 5 })), "[1, 5, 3]");
	EXPECT_EQ(str(run.call("f", { 1, 5, 6 })), "[1, 5, 6]");
	Variant::CallError err;
	run.call("f", {}, &err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
	// For too few arguments this field carries the minimum count, not a position: three parameters
	// less two defaults is 1.
	EXPECT_EQ(err.argument, 1);
}

TEST_F(ZVScriptCompilerTest, AndOrShortCircuitAndGiveBools) {
	ZVScriptRun run(R"(
var calls = 0
func b():
	calls += 1
	return 7
func run():
	var r = [false and b(), true or b(), 1 and b(), 0 or b()]
	r.append(calls)
	return r
)");
	ASSERT_COMPILES(run);
	// The first two operands settle the result, so b() is skipped; the last two need it, which
	// leaves calls at 2. The 7 that b() returns must come out as True, not as 7.
	EXPECT_EQ(str(run.call("run")), "[False, True, True, True, 2]");
}

TEST_F(ZVScriptCompilerTest, IndexChainsWriteBackIntoTheirContainers) {
	ZVScriptRun run(R"(
func local_vector():
	var v = Vector2(1, 2)
	v.x += 1
	return v
func array_element():
	var a = [Vector2(1, 2), Vector2(3, 4)]
	a[0].x = 5
	a[1].y += 10
	return a
func nested():
	var d = {"k": [Vector2()]}
	d["k"][0].y = 3
	return d
)");
	ASSERT_COMPILES(run);
	// A Vector2 is a value, so a changed x or y must be stored back into whatever held the vector,
	// or the change is lost in a copy.
	EXPECT_EQ(str(run.call("local_vector")), "(2, 2)");
	EXPECT_EQ(str(run.call("array_element")), "[(5, 2), (3, 14)]");
	// Two levels down: the vector is fetched from the array under "k", its y set to 3, and the
	// result put back in slot 0.
	EXPECT_EQ(str(run.call("nested")), "{k:[(0, 3)]}");
}

TEST_F(ZVScriptCompilerTest, CompoundIndexAssignmentEvaluatesTheIndexOnce) {
	ZVScriptRun run(R"(
var calls = 0
func f():
	calls += 1
	return 1
func run():
	var a = [10, 20]
	a[f()] += 1
	return [a, calls]
)");
	ASSERT_COMPILES(run);
	// The slot is both read and written, yet f() may run only once. A second evaluation would
	// still give 21 but leave calls at 2.
	EXPECT_EQ(str(run.call("run")), "[[10, 21], 1]");
}

TEST_F(ZVScriptCompilerTest, NativePropertiesAreReadButLocalsHideThem) {
	ZVScriptRun run(R"(
extends Node
func read():
	return name
func greet(name):
	name = name.capitalize()
	return name
func write():
	name = "Changed"
)");
	ASSERT_COMPILES(run);
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);
	Node *node = Object::cast_to<Node>(owner);
	node->set_name("Player");
	EXPECT_EQ(str(ZVScriptRun::call_on(owner, "read")), "Player");
	EXPECT_EQ(str(ZVScriptRun::call_on(owner, "greet", { "bob" })), "Bob");
	// The assignment in greet() hit its parameter, so the node keeps its name. In write() nothing
	// hides the property, and the same statement reaches the node.
	EXPECT_EQ(str(Variant(node->get_name())), "Player");
	ZVScriptRun::call_on(owner, "write");
	EXPECT_EQ(str(Variant(node->get_name())), "Changed");
	ZVScriptRun::free_owner(owner);
}

TEST_F(ZVScriptCompilerTest, BaseInitialisationRunsBeforeTheDerivedClass) {
	ZVScriptRun run(R"(
var order = []
class A:
	var order = []
	var a = 1
	func _init():
		order.append("A._init")
class B extends A:
	var b = a + 1
class C extends A:
	var c = 5
	func _init():
		order.append("C._init")
class D extends A:
	func _init(x).():
		order.append("D._init")
func run():
	var b = B.new()
	var c = C.new()
	return [b.order, b.b, c.order, c.a, c.c]
)");
	ASSERT_COMPILES(run);
	// B has no _init, so A's runs, and b = a + 1 gives 2 only if a was set first. C's list holds
	// both entries in base-first order, which also shows that A's initialiser did not reset it in
	// between. D is only compiled, to cover passing arguments to the base constructor.
	EXPECT_EQ(str(run.call("run")), "[[A._init], 2, [A._init, C._init], 1, 5]");
}

TEST_F(ZVScriptCompilerTest, TypedTargetsAndReturnsConvert) {
	ZVScriptRun run(R"(
var health: float = 75
var max_health: float = 100
func ratio():
	return health / max_health
func local():
	var x: float = 3
	x = 4
	return x
func r() -> float:
	return 1
func untyped_int() -> int:
	return 2.5
)");
	ASSERT_COMPILES(run);
	const Variant ratio = run.call("ratio");
	EXPECT_EQ(ratio.get_type(), Variant::REAL);
	// Exact comparison is fine here, as 0.75 has an exact binary form.
	EXPECT_EQ((double)ratio, 0.75);
	const Variant local = run.call("local");
	// The value returned is the 4 assigned later, so conversion must apply to each store into x
	// and not just to its declaration.
	EXPECT_EQ(local.get_type(), Variant::REAL);
	EXPECT_EQ(run.call("r").get_type(), Variant::REAL);
	EXPECT_EQ(run.call("untyped_int"), Variant(2));
}

TEST_F(ZVScriptCompilerTest, LoopsBreakAndContinue) {
	ZVScriptRun run(R"(
func while_sum(n):
	var i = 0
	var s = 0
	while i < n:
		i += 1
		if i == 3:
			continue
		if i > 6:
			break
		s += i
	return s
func for_all():
	var out = []
	for x in 3:
		out.append(x)
	for x in null:
		out.append("never")
	for x in [7, 8]:
		out.append(x)
	for k in {"a": 1}:
		out.append(k)
	for c in "hi":
		out.append(c)
	for i in range(2, 6, 2):
		out.append(i)
	return out
)");
	ASSERT_COMPILES(run);
	// The counter goes up before the continue, so skipping 3 cannot loop forever. At 7 the break
	// leaves before the addition, so n = 10 is never reached.
	EXPECT_EQ(run.call("while_sum", { 10 }), Variant(1 + 2 + 4 + 5 + 6));
	EXPECT_EQ(run.call("while_sum", { 0 }), Variant(0));
	// An int counts from 0 up to but not including itself, null gives no rounds, a dictionary
	// yields its keys, and range(2, 6, 2) stops before 6.
	EXPECT_EQ(str(run.call("for_all")), "[0, 1, 2, 7, 8, a, h, i, 2, 4]");
}

TEST_F(ZVScriptCompilerTest, WhileEntersAtTheFirstWordOfTheCondition) {
	ZVScriptRun run(R"(
func f(n):
	while n > 0:
		n -= 1
	return n
)");
	ASSERT_COMPILES(run);
	// JUMP over the break jump, onto the condition's first instruction.
	const std::string d = run.dump("f");
	EXPECT_EQ(d.substr(0, d.find('\n')), "0: JUMP @4");
	EXPECT_EQ(run.call("f", { 3 }), Variant(0));
}

TEST_F(ZVScriptCompilerTest, CompileErrorsKeepTheFirstWithItsLine) {
	// Each source puts its mistake on the second line, so one line check serves the whole table.
	struct Case {
		const char *source;
		const char *error;
	};
	const Case cases[] = {
		{ "func f():\n\tbreak\n", "'break'' not within loop" },
		{ "func f():\n\tcontinue\n", "'continue' not within loop" },
		{ "func f():\n\treturn missing_name\n", "Identifier not found: missing_name" },
		{ "extends Resource\nsignal changed\n", "Signal 'changed' redefined (original in native class 'Resource')" },
		{ "signal hit\nsignal hit(a)\n", "Signal 'hit' redefined (in current or parent class)" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		ZVScriptRun run(c.source);
		EXPECT_FALSE(run.valid());
		EXPECT_EQ(std::string(run.error.utf8().get_data()), c.error);
		EXPECT_EQ(run.error_line, 2);
	}
	// A signal a base script already declares.
	ZVScriptRun redefined("class A:\n\tsignal hit\nclass B extends A:\n\tsignal hit\n");
	EXPECT_FALSE(redefined.valid());
	EXPECT_EQ(std::string(redefined.error.utf8().get_data()), "Signal 'hit' redefined (in current or parent class)");
}

TEST_F(ZVScriptCompilerTest, TemporariesNeverOverwriteLiveValues) {
	ZVScriptRun run(R"(
func g(x):
	return x * 10
func h(a, b, c, d):
	return [a, b, c, d]
func run():
	var k = 2
	return h(1 + k, g(3) * 4 - g(1), [k, k + 1, [k + 2]], {k: k * 2, "s": str(k) + "!"})
func ternary(v):
	return (v + 1) * (10 if v > 0 else 20) + (v if v < 0 else -v)
)");
	ASSERT_COMPILES(run);
	// Each argument must survive the work for those after it: 1 + 2 = 3, then 30 * 4 - 10 = 110
	// across two calls, then the nested literals. The unquoted k is a key by value, hence 2:4.
	EXPECT_EQ(str(run.call("run")), "[3, 110, [2, 3, [4]], {2:4, s:2!}]");
	EXPECT_EQ(run.call("ternary", { 2 }), Variant(3 * 10 - 2));
	EXPECT_EQ(run.call("ternary", { -2 }), Variant(-1 * 20 - 2));
}

TEST_F(ZVScriptCompilerTest, DebuggingAidsAndMatch) {
	ZVScriptRun run(R"(
func f(v):
	assert(false)
	breakpoint
	match v:
		1, 2:
			return "small"
		[var a, ..]:
			return "array " + str(a)
		{"k": var x}:
			return "dict " + str(x)
		var other:
			return "other " + str(other)
)");
	ASSERT_COMPILES(run);
	// Reaching the match at all shows that neither the failed assert nor the breakpoint ends the
	// call. The 2 is the second alternative of the first branch.
	EXPECT_EQ(str(run.call("f", { 2 })), "small");
	// The array pattern needs at least one element, so an empty array falls through to the
	// catch-all.
	EXPECT_EQ(str(run.call("f", { Variant(Array()) })), "other []");
	Array a;
	a.push_back(9);
	a.push_back(8);
	EXPECT_EQ(str(run.call("f", { a })), "array 9");
	Dictionary d;
	d["k"] = 4;
	EXPECT_EQ(str(run.call("f", { d })), "dict 4");
	EXPECT_EQ(str(run.call("f", { "s" })), "other s");
}

TEST_F(ZVScriptCompilerTest, DumpShowsOpcodesWithDecodedOperands) {
	ZVScriptRun run(R"(
func f(a):
	var b = a + 1
	return b
)");
	ASSERT_COMPILES(run);
	// The sum goes straight into b's slot, var1, with no temporary. Offsets count words: the
	// operator takes five and the return two, so END sits at 7.
	EXPECT_EQ(run.dump("f"),
			"0: OPERATOR +, var0, const(1), var1\n"
			"5: RETURN var1\n"
			"7: END\n");
}

TEST_F(ZVScriptCompilerTest, KeepingStateKeepsInnerClassObjects) {
	ZVScriptRun run(R"(
class Inner:
	var v = 1
	func get_v():
		return v
)");
	ASSERT_COMPILES(run);
	ZVScript *inner = run.script->subclasses["Inner"].ptr();
	ASSERT_NE(inner, nullptr);
	// An instance of the inner class, alive across the recompiles.
	Ref<Reference> obj = Ref<Reference>(znew(Reference));
	ASSERT_NE(inner->instance_create(obj.ptr()), nullptr);

	ZVScriptCompiler compiler;
	ASSERT_EQ(compiler.compile(&run.parser, run.script.ptr(), true), OK);
	// With the last argument true the inner script object must be the same one, compared by
	// address, so that obj stays attached to a live class.
	EXPECT_EQ(run.script->subclasses["Inner"].ptr(), inner);
	EXPECT_EQ(ZVScriptRun::call_on(obj.ptr(), "get_v"), Variant(1));

	ASSERT_EQ(compiler.compile(&run.parser, run.script.ptr(), false), OK);
	// With false, a fresh object takes its place under the same name.
	EXPECT_NE(run.script->subclasses["Inner"].ptr(), inner);
}

// A recompiled script's pending states are spent: resuming runs nothing.
TEST_F(ZVScriptCompilerTest, RecompilingSpendsPendingStates) {
	ZVScriptRun run(R"(
var ran = false
func wait():
	yield()
	ran = true
)");
	ASSERT_COMPILES(run);
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);
	// The call stops at yield() and hands back a state object, so ran is still false.
	Variant s = ZVScriptRun::call_on(owner, "wait");
	Ref<ZVScriptFunctionState> state = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(s.get_validated_object()));
	ASSERT_TRUE(state.is_valid());
	ZVScriptCompiler compiler;
	// State is kept here, yet the suspended call must still be dropped.
	ASSERT_EQ(compiler.compile(&run.parser, run.script.ptr(), true), OK);
	EXPECT_FALSE(state->is_valid());
	{
		ErrorCapture capture;
		EXPECT_EQ(state->resume(), Variant());
	}
	Variant ran;
	owner->get_script_instance()->get("ran", ran);
	// Still false, so the statement after the yield never ran.
	EXPECT_EQ(ran, Variant(false));
	ZVScriptRun::free_owner(owner);
}
