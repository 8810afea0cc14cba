#include "modules/zvscript/zvscript_functions.h"

#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <cstring>

using F = ZVScriptFunctions;
using CE = Variant::CallError;

static_assert(F::FUNC_MAX == ZVScriptTokenizer::FUNC_MAX);

TEST(ZVScriptFunctionsTest, NamesFollowTheTokenizerOrder) {
	for (int i = 0; i < F::FUNC_MAX; i++) {
		SCOPED_TRACE(i);
		EXPECT_STREQ(F::get_func_name((F::Function)i), ZVScriptTokenizer::get_built_in_func_name(i));
	}
	ErrorCapture errors;
	EXPECT_STREQ(F::get_func_name(F::FUNC_MAX), "");
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Index p_func = 90 is out of bounds (FUNC_MAX = 90).");
}

TEST(ZVScriptFunctionsTest, FoldableSetIsThePureFunctions) {
	// Index ranges, inclusive.
	const int foldable[][2] = { { 0, 23 }, { 26, 30 }, { 32, 36 }, { 43, 54 }, { 57, 62 }, { 83, 83 }, { 88, 88 } };
	for (int i = 0; i < F::FUNC_MAX; i++) {
		bool expected = false;
		for (const auto &r : foldable) {
			expected = expected || (i >= r[0] && i <= r[1]);
		}
		SCOPED_TRACE(F::get_func_name((F::Function)i));
		EXPECT_EQ(F::is_deterministic((F::Function)i), expected);
	}
}

TEST(ZVScriptFunctionsTest, DispatcherResetsErrorAndGuardsIndexAndCount) {
	Variant ret = 5;
	CE err;
	err.error = CE::CALL_ERROR_INVALID_METHOD;
	{
		ErrorCapture errors;
		F::call(F::FUNC_MAX, nullptr, 0, ret, err);
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0], "Method failed.");
		EXPECT_EQ(err.error, CE::CALL_OK);
		F::call((F::Function)(F::FUNC_MAX + 1), nullptr, 0, ret, err);
		EXPECT_EQ(errors.errors.size(), 1u);
	}
	// A fixed-count function never reads past the arguments it was given.
	Variant one = 1.0;
	const Variant *args[] = { &one, &one };
	F::call(F::MATH_ATAN2, args, 1, ret, err);
	EXPECT_EQ(err.error, CE::CALL_ERROR_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(err.argument, 2);
	EXPECT_EQ(ret.get_type(), Variant::NIL);
	F::call(F::MATH_SIN, args, 2, ret, err);
	EXPECT_EQ(err.error, CE::CALL_ERROR_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(err.argument, 1);
}
