// The interpreter: first on hand-assembled code (which takes the checked
// path: entry checks, typed arguments, operands that name nothing, the
// call-depth bound), then on compiled sources (the verified path: yields,
// casts, base calls, recursion, failing operations, and every fast path
// against the general evaluator).
#include "modules/zvscript/zvscript_function.h"

#include "core/os/memory.h"
#include "modules/zvscript/zvscript.h"
#include "tests/core/text_capture.h"
#include "tests/modules/zvscript/zvscript_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

typedef ZVScriptFunction F;

int stack(int p_slot) {
	return F::make_address(F::ADDR_KIND_STACK, p_slot);
}
int var(int p_slot) {
	return F::make_address(F::ADDR_KIND_STACK_VARIABLE, p_slot);
}
int konst(int p_index) {
	return F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, p_index);
}

// A function with the given code, constants and frame.
struct Assembled {
	F function;

	Assembled(std::initializer_list<int> p_code, std::initializer_list<Variant> p_constants, int p_args, int p_stack) {
		function.name = "test";
		for (int w : p_code) {
			function.code.push_back(w);
		}
		for (const Variant &c : p_constants) {
			function.constants.push_back(c);
		}
		function._argument_count = p_args;
		function._stack_size = p_stack;
	}

	Variant call(std::initializer_list<Variant> p_args, Variant::CallError *r_err = nullptr) {
		const Variant *ptrs[8];
		int n = 0;
		for (const Variant &a : p_args) {
			ptrs[n++] = &a;
		}
		Variant::CallError err;
		Variant r = function.call(nullptr, ptrs, n, err);
		if (r_err) {
			*r_err = err;
		}
		return r;
	}
};

// sum = 0; i = 0; while i < n: sum += i; i += 1; return sum
Assembled make_sum_loop() {
	return Assembled({
							 F::VM_ASSIGN, var(1), konst(0), // 0
							 F::VM_ASSIGN, var(2), konst(0), // 3
							 F::VM_OPERATOR, Variant::OP_LESS, var(2), var(0), stack(3), // 6
							 F::VM_JUMP_IF_NOT, stack(3), 26, // 11
							 F::VM_OPERATOR, Variant::OP_ADD, var(1), var(2), var(1), // 14
							 F::VM_OPERATOR, Variant::OP_ADD, var(2), konst(1), var(2), // 19
							 F::VM_JUMP, 6, // 24
							 F::VM_RETURN, var(1), // 26
					 },
			{ 0, 1 }, 1, 4);
}

} // namespace

TEST(ZVScriptVMTest, LoopRunsToItsResult) {
	Assembled a = make_sum_loop();
	EXPECT_EQ(a.call({ 10 }), Variant(45));
	EXPECT_EQ(a.call({ 0 }), Variant(0));
	// The same loop over floats leaves the int lane: same sum, as a float.
	EXPECT_EQ(a.call({ 4.5 }), Variant(10));
}

TEST(ZVScriptVMTest, ArgumentCountsFailWithTheCallErrors) {
	Assembled a({ F::VM_RETURN, var(0) }, {}, 2, 2);
	a.function._default_arg_count = 1;
	a.function.default_arguments.push_back(0);
	a.function.default_arguments.push_back(0);
	Variant::CallError err;
	a.call({}, &err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(err.argument, 1);
	a.call({ 1, 2, 3 }, &err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(err.argument, 2);
	EXPECT_EQ(a.call({ 7 }, &err), Variant(7));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
}

TEST(ZVScriptVMTest, TypedArgumentsConvertOrRefuse) {
	Assembled a({ F::VM_RETURN, var(0) }, {}, 1, 1);
	ZVScriptDataType t;
	t.has_type = true;
	t.kind = ZVScriptDataType::BUILTIN;
	t.builtin_type = Variant::REAL;
	a.function.argument_types.push_back(t);

	Variant::CallError err;
	const Variant r = a.call({ 2 }, &err);
	EXPECT_EQ(r.get_type(), Variant::REAL);
	EXPECT_EQ((double)r, 2.0);
	a.call({ "a" }, &err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
	EXPECT_EQ(err.argument, 0);
	EXPECT_EQ(err.expected, Variant::REAL);
}

TEST(ZVScriptVMTest, OperandsThatNameNothingReadNilAndWriteNowhere) {
	// A member address without an instance, then a constant index past the table.
	Assembled a({ F::VM_ASSIGN, F::make_address(F::ADDR_KIND_MEMBER, 3), konst(0),
						F::VM_ASSIGN, stack(0), F::make_address(F::ADDR_KIND_MEMBER, 3),
						F::VM_RETURN, stack(0) },
			{ 5 }, 0, 1);
	EXPECT_EQ(a.call({}), Variant());

	// A class constant that no script defines: nil, with the report.
	Assembled c({ F::VM_ASSIGN, stack(0), F::make_address(F::ADDR_KIND_CLASS_CONSTANT, 0),
						F::VM_RETURN, stack(0) },
			{}, 0, 1);
	c.function.global_names.push_back("NOPE");
	ErrorCapture capture;
	EXPECT_EQ(c.call({}), Variant());
	ASSERT_EQ(capture.errors.size(), 1u);
	EXPECT_EQ(capture.errors[0], "Method failed. Returning: __null");
}

TEST(ZVScriptVMTest, RunawayRecursionUnwindsPastTheDepthBound) {
	// func f(): f(); f(); return 1 -- two calls per frame, so without the
	// unwinding the tree of calls below the bound would never finish.
	Ref<ZVScript> script = Ref<ZVScript>(znew(ZVScript));
	F *f = znew(F);
	f->name = "f";
	f->_script = script.ptr();
	f->global_names.push_back("f");
	f->constants.push_back(1);
	f->_stack_size = 1;
	const int self = F::make_address(F::ADDR_KIND_SELF, 0);
	for (int w : std::initializer_list<int>{ F::VM_CALL, 0, self, 0, stack(0), F::VM_CALL, 0, self, 0, stack(0), F::VM_RETURN, konst(0) }) {
		f->code.push_back(w);
	}
	script->member_functions["f"] = f;
	script->valid = true;

	Object *owner = znew(Object);
	ASSERT_NE(script->instance_create(owner), nullptr);
	const int saved = F::get_max_call_depth();
	F::set_max_call_depth(64);
	Variant::CallError err;
	{
		ErrorCapture capture;
		// Every frame leaves at once, the outermost one too.
		EXPECT_EQ(owner->call("f", nullptr, 0, err), Variant());
		EXPECT_EQ(capture.errors.size(), 1u);
	}
	// The thread is whole again: a call that stays under the bound runs.
	F::set_max_call_depth(saved);
	f->code.write(1) = 0;
	f->code.write(0) = F::VM_RETURN;
	f->code.write(1) = konst(0);
	EXPECT_EQ(owner->call("f", nullptr, 0, err), Variant(1));
	F::set_max_call_depth(saved);
	zdelete(owner);
}

// Compiled sources: the edge cases of calls, yields and casts, and the
// failure rule of the opcodes.

namespace {

class ZVScriptRunTest : public ZVScriptTest {};

std::string text(const Variant &p_v) {
	return std::string(p_v.stringify().utf8().get_data());
}

} // namespace

TEST_F(ZVScriptRunTest, TypedArgumentsAndCasts) {
	ZVScriptRun run(R"(
func f(x: float):
	return x
func g(n: Node):
	return n
func cast_resource():
	var r = Resource.new()
	return r as Node
func cast_number():
	var v = 5
	return v as Node
func cast_node():
	var n = Node.new()
	var same = n as Node
	var ok = same == n
	n.free()
	return ok
func is_tests(five, fivef, none):
	var n = Node.new()
	var r = [n is Node, n is Reference, five is Node, none is Node, five is int, fivef is int]
	n.free()
	return r
)");
	ASSERT_COMPILES(run);
	const Variant two = run.call("f", { 2 });
	EXPECT_EQ(two.get_type(), Variant::REAL);
	Variant::CallError err;
	run.call("f", { "a" }, &err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
	EXPECT_EQ(err.argument, 0);
	EXPECT_EQ(err.expected, Variant::REAL);
	Ref<Resource> res = Ref<Resource>(znew(Resource));
	EXPECT_EQ(run.call("g", { res }, &err), Variant());
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(run.call("cast_resource"), Variant());
	EXPECT_EQ(run.call("cast_number"), Variant(5));
	EXPECT_EQ(run.call("cast_node"), Variant(true));
	EXPECT_EQ(text(run.call("is_tests", { 5, 5.0, Variant() })), "[True, False, False, False, True, False]");
}

// The int and float lanes must agree with the general evaluator wherever
// the two could part: wrap-around, mixed operands, NaN, division by zero,
// texts.
TEST_F(ZVScriptRunTest, FastPathsAgreeWithTheGeneralEvaluator) {
	ZVScriptRun run(R"(
func ops(a, b):
	return [a + b, a - b, a * b, a < b, a <= b, a > b, a >= b, a == b, a != b]
func div(a, b):
	return a / b
func branches(a, b):
	var r = []
	r.append(1 if a < b else 0)
	r.append(1 if a <= b else 0)
	r.append(1 if a > b else 0)
	r.append(1 if a >= b else 0)
	r.append(1 if a == b else 0)
	r.append(1 if a != b else 0)
	return r
)");
	ASSERT_COMPILES(run);
	const int64_t big = INT64_MAX;
	const double nan = NAN;
	struct Case {
		Variant a, b;
	};
	const Case cases[] = {
		{ big, 1 }, { INT64_MIN, -1 }, { 3, 2.5 }, { 2.5, 3 }, { 1.5, 2.25 }, { nan, 1.0 }, { 1.0, nan }, { nan, nan }, { "a", "b" }, { 7, "7" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.a) + " op " + text(c.b));
		const Array got = run.call("ops", { c.a, c.b });
		const Variant::Operator ops[] = { Variant::OP_ADD, Variant::OP_SUBTRACT, Variant::OP_MULTIPLY, Variant::OP_LESS, Variant::OP_LESS_EQUAL,
			Variant::OP_GREATER, Variant::OP_GREATER_EQUAL, Variant::OP_EQUAL, Variant::OP_NOT_EQUAL };
		ASSERT_EQ(got.size(), 9);
		for (int i = 0; i < 9; i++) {
			bool valid = true;
			Variant expected;
			Variant::evaluate(ops[i], c.a, c.b, expected, valid);
			EXPECT_EQ(text(got[i]), text(valid ? expected : Variant())) << Variant::get_operator_name(ops[i]).utf8().get_data();
			EXPECT_EQ(got[i].get_type(), (valid ? expected : Variant()).get_type());
		}
	}
	// The same comparisons as branches (fused compare-and-jump) agree with
	// the stored results.
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.a) + " branch " + text(c.b));
		const Array values = run.call("ops", { c.a, c.b });
		const Array taken = run.call("branches", { c.a, c.b });
		ASSERT_EQ(taken.size(), 6);
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(taken[i], Variant(values[3 + i].booleanize() ? 1 : 0));
		}
	}
	EXPECT_EQ(run.call("div", { 7, 2 }), Variant(3));
	EXPECT_EQ(run.call("div", { 7, 0 }), Variant()); // invalid: nil, execution goes on
	EXPECT_TRUE(std::isinf((double)run.call("div", { 1.0, 0.0 })));
}

TEST_F(ZVScriptRunTest, YieldAndResume) {
	ZVScriptRun run(R"(
signal go
var trace = []
func paused():
	var v = yield()
	return v * 2
func twice():
	var a = yield()
	var b = yield()
	return a + b
func _done(v):
	trace.append(["done", v])
func returns_nothing():
	yield()
func on_signal():
	var v = yield(self, "go")
	trace.append(v)
	return v
func emit0():
	emit_signal("go")
func emit1():
	emit_signal("go", 7)
func emit2():
	emit_signal("go", 1, 2)
func on_value(v):
	yield(v, "go")
	trace.append("ran on")
	return 1
)");
	ASSERT_COMPILES(run);
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);

	// Direct: the state, then the final value; a second resume is spent.
	Variant r = ZVScriptRun::call_on(owner, "paused");
	Ref<ZVScriptFunctionState> state = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(r.get_validated_object()));
	ASSERT_TRUE(state.is_valid());
	EXPECT_TRUE(state->is_valid());
	EXPECT_EQ(state->resume(5), Variant(10));
	EXPECT_FALSE(state->is_valid());
	{
		ErrorCapture capture;
		EXPECT_EQ(state->resume(), Variant());
		ASSERT_EQ(capture.errors.size(), 1u);
		EXPECT_EQ(capture.errors[0], "Condition \"!function\" is true. Returned: Variant()");
	}

	// Twice: "completed" once, on the first state, with the final result.
	Ref<ZVScriptFunctionState> first = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(ZVScriptRun::call_on(owner, "twice").get_validated_object()));
	ASSERT_TRUE(first.is_valid());
	ASSERT_EQ(first->connect("completed", owner, "_done"), OK);
	Variant second = first->resume(3);
	Ref<ZVScriptFunctionState> second_state = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(second.get_validated_object()));
	ASSERT_TRUE(second_state.is_valid());
	ASSERT_EQ(second_state->connect("completed", owner, "_done"), OK);
	EXPECT_EQ(second_state->resume(4), Variant(7));
	Variant trace;
	owner->get_script_instance()->get("trace", trace);
	EXPECT_EQ(text(trace), "[[done, 7]]");
	// A nil result is still the one argument of "completed".
	Ref<ZVScriptFunctionState> nothing = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(ZVScriptRun::call_on(owner, "returns_nothing").get_validated_object()));
	ASSERT_TRUE(nothing.is_valid());
	ASSERT_EQ(nothing->connect("completed", owner, "_done"), OK);
	{
		ErrorCapture capture;
		EXPECT_EQ(nothing->resume(), Variant());
		EXPECT_TRUE(capture.errors.empty());
	}
	owner->get_script_instance()->get("trace", trace);
	EXPECT_EQ(text(trace), "[[done, 7], [done, Null]]");
	owner->get_script_instance()->set("trace", Array());

	// Signals with 0, 1 and 2 arguments resume with nil, the value, an array.
	const char *emitters[] = { "emit0", "emit1", "emit2" };
	for (const char *emitter : emitters) {
		SCOPED_TRACE(emitter);
		Variant waiting = ZVScriptRun::call_on(owner, "on_signal");
		EXPECT_NE(Object::cast_to<ZVScriptFunctionState>(waiting.get_validated_object()), nullptr);
		ZVScriptRun::call_on(owner, emitter);
		ZVScriptRun::call_on(owner, emitter); // one-shot: the second emission resumes nothing
	}
	owner->get_script_instance()->get("trace", trace);
	EXPECT_EQ(text(trace), "[Null, 7, [1, 2]]");

	// A yield on a non-object leaves the function with nil.
	EXPECT_EQ(ZVScriptRun::call_on(owner, "on_value", { 5 }), Variant());
	owner->get_script_instance()->get("trace", trace);
	EXPECT_EQ(text(trace), "[Null, 7, [1, 2]]");
	ZVScriptRun::free_owner(owner);
}

TEST_F(ZVScriptRunTest, SuspendedFramesNeverRunOnAFreedOrDetachedInstance) {
	ZVScriptRun run(R"(
extends Node
signal go
func wait():
	yield(self, "go")
	return "ran"
func wait_direct():
	yield()
	return "ran"
)");
	ASSERT_COMPILES(run);
	// The owner freed: the state is still unresumed (only the extended check
	// sees the owner gone); resuming runs nothing, returns nil and says nothing.
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);
	Variant s = ZVScriptRun::call_on(owner, "wait_direct");
	Ref<ZVScriptFunctionState> state = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(s.get_validated_object()));
	ASSERT_TRUE(state.is_valid());
	zdelete(owner);
	EXPECT_TRUE(state->is_valid());
	EXPECT_FALSE(state->is_valid(true));
	{
		ErrorCapture capture;
		EXPECT_EQ(state->resume(), Variant());
		EXPECT_TRUE(capture.errors.empty());
	}
	EXPECT_FALSE(state->is_valid()); // spent by that resume

	// The script detached with set_script(null): the instance is gone.
	owner = run.instance();
	Variant s2 = ZVScriptRun::call_on(owner, "wait");
	Ref<ZVScriptFunctionState> state2 = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(s2.get_validated_object()));
	ASSERT_TRUE(state2.is_valid());
	owner->set_script(Variant());
	EXPECT_FALSE(state2->is_valid());
	{
		ErrorCapture capture;
		(void)owner->emit_signal("go"); // reaches the spent state, which runs nothing
	}
	zdelete(owner);
}

TEST_F(ZVScriptRunTest, BaseCallsSearchFromTheFunctionsOwnClass) {
	// C extends B extends A, each f calling its parent's: instanced as C, the
	// chain must end at A instead of B calling itself.
	ZVScriptRun run(R"(
class A:
	func f():
		return ["A"]
class B extends A:
	func f():
		var r = .f()
		r.append("B")
		return r
class C extends B:
	func f():
		var r = .f()
		r.append("C")
		return r
	func missing():
		.nothing()
		return "went on"
func run():
	var c = C.new()
	return [c.f(), c.missing()]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run")), "[[A, B, C], Null]");
}

TEST_F(ZVScriptRunTest, DeepRecursionFailsAndTheCallerGoesOn) {
	ZVScriptRun run(R"(
func down(n):
	return down(n + 1)
func depth(n):
	if n == 0:
		return 0
	return depth(n - 1) + 1
)");
	ASSERT_COMPILES(run);
	{
		ErrorCapture capture;
		EXPECT_EQ(run.call("down", { 0 }), Variant());
		EXPECT_EQ(capture.errors.size(), 1u);
	}
	EXPECT_EQ(run.call("depth", { 200 }), Variant(200));
}

TEST_F(ZVScriptRunTest, FailingOperationsYieldNilAndGoOn) {
	ZVScriptRun run(R"(
func run(text, none):
	var r = []
	var d = {}
	r.append(d["missing"])
	r.append([1][5])
	r.append(text - 1)
	r.append(none.foo())
	r.append(text.nothing)
	var k = 1
	r.append({k: "a", 1: "b"})
	return r
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run", { "a", Variant() })), "[Null, Null, Null, Null, Null, {1:b}]");
}

// Texts appended in place must not change other holders of the same text.
TEST_F(ZVScriptRunTest, TextAppendInPlaceKeepsCopiesApart) {
	ZVScriptRun run(R"(
func run(start):
	var s = start
	var t = s
	var arr = [s]
	s += "b"
	s += s
	s += 1
	return [s, t, arr, start]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run", { "a" })), "[abab, a, [a], a]");
}

// append and size run inline only on Arrays; any other base takes its own method.
TEST_F(ZVScriptRunTest, ArrayMethodsInlineOnlyOnArrays) {
	ZVScriptRun run(R"(
class Bag:
	var got = []
	func append(v):
		got.push_back(v * 10)
	func size():
		return -1
func run():
	var a = []
	a.append(1)
	a.push_back(5)
	var bag = Bag.new()
	bag.append(2)
	var pool = PoolIntArray()
	pool.append(3)
	return [a.size(), bag.size(), bag.got, pool, "abc".length(), {1: 2}.size(), a[1]]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run")), "[2, -1, [20], [3], 3, 1, 5]");
}

// o = o.f(): the call's destination is its own base, whose old object dies
// only after the call has returned.
TEST_F(ZVScriptRunTest, CallIntoItsOwnBase) {
	ZVScriptRun run(R"(
class Link:
	var v = 0
	func make_next():
		var l = Link.new()
		l.v = v + 1
		return l
func run():
	var l = Link.new()
	for i in 5:
		l = l.make_next()
	return l.v
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(run.call("run"), Variant(5));
}

// Objects iterate through their _iter_init, _iter_next and _iter_get.
TEST_F(ZVScriptRunTest, ObjectsIterateThroughTheirIterMethods) {
	ZVScriptRun run(R"(
class Counter:
	var n = 3
	func _iter_init(arg):
		arg[0] = 0
		return arg[0] < n
	func _iter_next(arg):
		arg[0] += 1
		return arg[0] < n
	func _iter_get(i):
		return i * 10
class Empty:
	func _iter_init(arg):
		return false
func run():
	var out = []
	for x in Counter.new():
		out.append(x)
	for x in Empty.new():
		out.append("never")
	return out
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run")), "[0, 10, 20]");
}

// Reads and writes by index that run inline agree with the value's own
// indexing, at the edges too: a container replaced by its own element,
// negative and float indices, missing keys.
TEST_F(ZVScriptRunTest, InlineIndexingAgreesWithTheValuesOwn) {
	ZVScriptRun run(R"(
func run():
	var r = []
	var d = {"k": {"k": 5}}
	d = d["k"]
	r.append(d)
	d = d["k"]
	r.append(d)
	var a = [1, 2, 3]
	r.append([a[0], a[-1], a[1.0], a[3], a[-4]])
	var m = {}
	m[1] = "int"
	m[1.0] = "float"
	r.append([m[1], m[1.0], m.size(), m["none"]])
	var nested = [[1]]
	nested = nested[0]
	r.append(nested)
	return r
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run")), "[{k:5}, 5, [1, 3, 2, Null, Null], [int, float, 2, Null], [1]]");
}

// str() of one value runs inline; it must give what the built-in gives.
TEST_F(ZVScriptRunTest, StrOfOneValueMatchesTheBuiltIn) {
	ZVScriptRun run(R"(
func one(v):
	return str(v)
func two(v):
	return str(v, "")
)");
	ASSERT_COMPILES(run);
	Array arr;
	arr.push_back(1);
	arr.push_back("x");
	const Variant values[] = { Variant(), 7, -0.5, "text", Vector2(1, 2), arr, true };
	for (const Variant &v : values) {
		SCOPED_TRACE(text(v));
		const Variant a = run.call("one", { v });
		EXPECT_EQ(a.get_type(), Variant::STRING);
		EXPECT_EQ(a, run.call("two", { v }));
	}
}

// Script-to-script calls run inside the caller's dispatch loop; every call
// rule of the native path holds there: default and typed arguments, refused
// counts and types (nil, the caller goes on), dropped results, a failed base
// call, other objects, class constants, and the slots of a finished frame
// released.
TEST_F(ZVScriptRunTest, CallsInsideTheLoopKeepTheCallRules) {
	ZVScriptRun run(R"(
class Counter:
	var n = 0
	func bump(by = 1):
		n += by
		return n
func typed(x: float):
	return x / 2
func pair(a, b = 10):
	return [a, b]
func nothing():
	pass
func side(arr):
	arr.append(len(arr))
func fails_base():
	.missing()
	return "went on"
const K = 5
func scaled(x):
	return x * K
func no_constants(x):
	return scaled(x) + 1
func hold():
	var local = Reference.new()
	var arr = [local, local]
	return weakref(local)
func run():
	var c = Counter.new()
	c.bump()
	c.bump(5)
	var a = []
	side(a)
	side(a)
	var bad = "x"
	var me = self
	var held = hold()
	return [c.n, c.bump(), typed(3), typed(bad), pair(1), pair(1, 2), me.pair(), me.pair(1, 2, 3), nothing(), fails_base(), a, held.get_ref()]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(text(run.call("run")), "[6, 7, 1.5, Null, [1, 10], [1, 2], Null, Null, Null, Null, [0, 1], Null]");
	// Code without class constants calling code with them.
	EXPECT_EQ(run.call("no_constants", { 2 }), Variant(11));
}

// A frame entered in the loop that yields hands its state to its caller,
// which goes on; resuming runs only the suspended frame.
TEST_F(ZVScriptRunTest, YieldInsideALoopCallReturnsTheStateToTheCaller) {
	ZVScriptRun run(R"(
var trace = []
func inner():
	trace.append("inner")
	var v = yield()
	trace.append(v)
	return v + 1
func outer():
	var state = inner()
	trace.append("outer")
	return state
func down(n):
	if n == 0:
		return yield()
	return down(n - 1)
)");
	ASSERT_COMPILES(run);
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);
	const char *functions[] = { "outer", "down" };
	for (const char *function : functions) {
		SCOPED_TRACE(function);
		const bool is_outer = String(function) == "outer";
		Variant r = is_outer ? ZVScriptRun::call_on(owner, function) : ZVScriptRun::call_on(owner, function, { 3 });
		Ref<ZVScriptFunctionState> state = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(r.get_validated_object()));
		ASSERT_TRUE(state.is_valid()) << text(r);
		EXPECT_EQ(state->resume(4), is_outer ? Variant(5) : Variant(4));
	}
	Variant trace;
	owner->get_script_instance()->get("trace", trace);
	EXPECT_EQ(text(trace), "[inner, outer, 4]");
	ZVScriptRun::free_owner(owner);
}

// The depth bound counts frames entered in the loop exactly as native ones:
// a chain of max frames runs, one more fails, and a runaway of two calls per
// frame ends with one report.
TEST_F(ZVScriptRunTest, DepthBoundCountsLoopFrames) {
	ZVScriptRun run(R"(
func depth(n):
	if n == 0:
		return 0
	return depth(n - 1) + 1
func twice():
	twice()
	twice()
	return 1
)");
	ASSERT_COMPILES(run);
	const int saved = F::get_max_call_depth();
	F::set_max_call_depth(40);
	struct Case {
		const char *function;
		int arg;
		Variant expected;
		size_t errors;
	} cases[] = {
		{ "depth", 39, 39, 0 }, // 40 frames: the outermost and 39 below it
		{ "depth", 40, Variant(), 1 },
		{ "twice", 0, Variant(), 1 },
		{ "depth", 39, 39, 0 }, // the thread is whole again
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.arg));
		ErrorCapture capture;
		EXPECT_EQ(String(c.function) == "twice" ? run.call(c.function) : run.call(c.function, { c.arg }), c.expected);
		EXPECT_EQ(capture.errors.size(), c.errors);
	}
	F::set_max_call_depth(saved);
}

// Frames too many for the loop's frame stack go on through native calls.
TEST_F(ZVScriptRunTest, RecursionPastTheFrameStackGoesOnNatively) {
	String source = "func big(n):\n";
	for (int i = 0; i < 60; i++) {
		source += "\tvar a" + itos(i) + " = n\n";
	}
	source += "\tif n == 0:\n\t\treturn a59\n\treturn big(n - 1) + 1\n";
	ZVScriptRun run(source.utf8().get_data());
	ASSERT_COMPILES(run);
	const int saved = F::get_max_call_depth();
	F::set_max_call_depth(4000);
	EXPECT_EQ(run.call("big", { 2600 }), Variant(2600));
	F::set_max_call_depth(saved);
}

// An object freeing itself inside its own method: the frames still running
// on it see no instance (calls on self give nil, members hold only what the
// frame wrote after) and touch no freed memory; its members are released at
// the free, not when the frames leave.
TEST_F(ZVScriptRunTest, AnInstanceFreedUnderItsOwnFramesIsGoneForThem) {
	ZVScriptRun run(R"(
class Victim:
	extends Object
	var m = 7
	var held = Reference.new()
	func touch_after_free(_cls):
		free()
		m = 3
		return m
	func call_after_free(_cls):
		free()
		return helper()
	func helper():
		return "helper"
	func make_after_free(cls):
		free()
		var other = cls.new()
		var r = other.m
		other.free()
		return [r, m]
	func released_at_free(_cls):
		var w = weakref(held)
		free()
		return w.get_ref() == null
	func nested(cls):
		return touch_after_free(cls)
func probe(method):
	var v = Victim.new()
	return [v.call(method, Victim), is_instance_valid(v)]
)");
	ASSERT_COMPILES(run);
	const struct {
		const char *method;
		const char *expected;
	} cases[] = {
		{ "touch_after_free", "[3, False]" },
		{ "call_after_free", "[Null, False]" },
		{ "make_after_free", "[[7, Null], False]" },
		{ "released_at_free", "[True, False]" },
		{ "nested", "[3, False]" },
	};
	Object *owner = run.instance();
	ASSERT_NE(owner, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.method);
		EXPECT_EQ(text(ZVScriptRun::call_on(owner, "probe", { String(c.method) })), c.expected);
	}
	ZVScriptRun::free_owner(owner);
}
