// The interpreter on hand-assembled code: entry checks, typed arguments,
// operands that name nothing, the int fast paths against the general
// evaluator, and the call-depth bound. Compiled-source tests are in
// zvscript_compiler_test.cpp.
#include "modules/zvscript/zvscript_function.h"

#include "modules/zvscript/zvscript.h"
#include "core/os/memory.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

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
