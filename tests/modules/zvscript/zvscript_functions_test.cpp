// The script built-in functions, through the dispatcher as the interpreter
// and the parser call it: results with their exact types, argument errors
// with kind, index and expected type, the global generator, printing, and
// the object functions over a small stand-in script language.
#include "modules/zvscript/zvscript_functions.h"

#include "core/io/resource.h"
#include "core/io/variant_parser.h"
#include "core/math/math_funcs.h"
#include "core/object/func_ref.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/core/object/object_test_utils.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <cmath>
#include <string>
#include <vector>

using F = ZVScriptFunctions;
using CE = Variant::CallError;

// Checks the script built-in functions by calling them through F::call with plain Variants and
// comparing the returned value, its type and the call error. The two run() helpers build the
// argument pointers, and expect_same() judges the result. Most tests walk a table of rows, while
// the generator tests recompute the expected draws from formulas. The later tests need a script
// layer, so stub classes supply scripts, instances and stack frames through
// ZVScriptFunctions::set_script_access, which the fixture sets before each test and clears after
// it.
static_assert(F::FUNC_MAX == ZVScriptTokenizer::FUNC_MAX);

namespace {

// Takes the call error as an output, for tests that expect a failure. The dispatcher wants an
// array of pointers, so the pointers refer straight into p_args, which outlives the call.
Variant run(F::Function p_func, const std::vector<Variant> &p_args, CE &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &a : p_args) {
		ptrs.push_back(&a);
	}
	// Starts as a string, so a function that returns without writing its result is caught where
	// nil or a number is expected.
	Variant ret = "untouched";
	F::call(p_func, ptrs.data(), (int)ptrs.size(), ret, r_error);
	return ret;
}

// For calls that must succeed. A call error is recorded as a test failure under the function's
// name, but the result is still returned and the test goes on.
Variant run(F::Function p_func, const std::vector<Variant> &p_args) {
	CE err;
	Variant ret = run(p_func, p_args, err);
	EXPECT_EQ(err.error, CE::CALL_OK) << F::get_func_name(p_func);
	return ret;
}

// Same tag and same value; NaN matches NaN. Dictionaries compare by
// identity, so they are compared by their text form.
void expect_same(const Variant &p_got, const Variant &p_want) {
	// The type is compared on its own, so an int 2 where the real 2.0 is wanted fails whatever ==
	// says about mixed numbers. Names are compared instead of enum values to make the failure
	// readable.
	EXPECT_EQ(Variant::get_type_name(p_got.get_type()), Variant::get_type_name(p_want.get_type()));
	// NaN is unequal to itself, so the == at the end would reject a correct NaN result.
	if (p_got.get_type() == Variant::REAL && std::isnan((double)p_got) && std::isnan((double)p_want)) {
		return;
	}
	if (p_got.get_type() == Variant::DICTIONARY && p_want.get_type() == Variant::DICTIONARY) {
		String got, want;
		EXPECT_EQ(VariantWriter::write_to_string(p_got, got), OK);
		EXPECT_EQ(VariantWriter::write_to_string(p_want, want), OK);
		EXPECT_EQ(got, want);
		return;
	}
	// Arrays end up here too. Their elements go through ==, without the separate type check that
	// the outer value gets.
	EXPECT_TRUE(p_got == p_want) << "got " << std_str(p_got.stringify()) << ", want " << std_str(p_want.stringify());
}

Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

// Both the error text and the message of every report.
class ReportCapture {
	// The error system is given the address of this member, so a capture has to stay in place
	// while it is registered.
	ErrorHandlerList handler;

	// Static because the handler takes a plain function pointer, with the object coming back
	// through p_self. The texts are copied into std::string, so a report can be read after the
	// call that raised it. The source file and line are dropped.
	static void on_error(void *p_self, const char *p_function, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType p_type) {
		((ReportCapture *)p_self)->reports.push_back({ p_error, p_message, p_type, p_function });
	}

public:
	struct Report {
		std::string error;
		std::string message;
		ErrorHandlerType type;
		// The function that raised the report. The tests use it to check that reports carry the
		// dispatcher's name, "call".
		std::string function;
	};
	std::vector<Report> reports;

	ReportCapture() {
		handler.errfunc = &ReportCapture::on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	// Ends the capture with the scope, so a capture declared inside a loop body counts the reports
	// of one row.
	~ReportCapture() { remove_error_handler(&handler); }
};

} // namespace

TEST(ZVScriptFunctionsTest, NamesFollowTheTokenizerOrder) {
	for (int i = 0; i < F::FUNC_MAX; i++) {
		SCOPED_TRACE(i);
		EXPECT_STREQ(F::get_func_name((F::Function)i), ZVScriptTokenizer::get_built_in_func_name(i));
	}
	ErrorCapture errors;
	// FUNC_MAX is the first index past the end: it yields an empty name and one report instead of
	// a read outside the table.
	EXPECT_STREQ(F::get_func_name(F::FUNC_MAX), "");
	ASSERT_EQ(errors.errors.size(), 1u);
	// The text holds the function count, 90. Adding a function changes it, and the index ranges in
	// the next test may shift as well.
	EXPECT_EQ(errors.errors[0], "Index p_func = 90 is out of bounds (FUNC_MAX = 90).");
}

TEST(ZVScriptFunctionsTest, FoldableSetIsThePureFunctions) {
	// Index ranges, inclusive.
	const int foldable[][2] = { { 0, 23 }, { 26, 30 }, { 32, 36 }, { 43, 54 }, { 57, 62 }, { 83, 83 }, { 88, 88 } };
	// Walks all indices, so a function wrongly marked foldable fails just like one wrongly left
	// out. For example, 23 is inside the first range and must be deterministic, while 24 falls in
	// the gap before 26 and must not be.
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
	// Preset to a failure, so finding CALL_OK afterwards proves that the dispatcher itself reset
	// the error.
	err.error = CE::CALL_ERROR_INVALID_METHOD;
	{
		ErrorCapture errors;
		// The arguments are null with a count of zero, so the index has to be refused before any
		// argument is read.
		F::call(F::FUNC_MAX, nullptr, 0, ret, err);
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0], "Method failed.");
		EXPECT_EQ(err.error, CE::CALL_OK);
		// One index further is refused without a report, so the count stays at the 1 left by the
		// call before.
		F::call((F::Function)(F::FUNC_MAX + 1), nullptr, 0, ret, err);
		EXPECT_EQ(errors.errors.size(), 1u);
	}
	// Fixed-count functions are refused with the count they take, and never
	// read past the arguments they were given; so are the variable ones,
	// with their minimum or maximum.
	struct Case {
		F::Function func;
		// How many arguments the call claims to pass, kept apart from the array, which run() could
		// not do.
		int count;
		CE::Error error;
		// For too few arguments this is the minimum, for too many the maximum. It is a count here,
		// not the index of a bad argument: COLOR_COLOR8 gives 3 when called with 2 and 4 when
		// called with 5.
		int argument;
	};
	const Case cases[] = {
		{ F::MATH_ATAN2, 1, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 2 },
		{ F::MATH_SIN, 2, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 1 },
		{ F::RANDOM_RANDI, 1, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 0 },
		{ F::MATH_RANGE_LERP, 4, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 5 },
		{ F::GEN_RANGE, 0, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ F::GEN_RANGE, 4, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 3 },
		{ F::SERIAL_VAR2BYTES, 0, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ F::SERIAL_VAR2BYTES, 3, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 2 },
		{ F::SERIAL_BYTES2VAR, 0, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ F::SERIAL_BYTES2VAR, 3, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 2 },
		{ F::COLOR_COLOR8, 2, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 3 },
		{ F::COLOR_COLOR8, 5, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 4 },
		{ F::COLOR_COLORN, 0, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ F::COLOR_COLORN, 3, CE::CALL_ERROR_TOO_MANY_ARGUMENTS, 2 },
	};
	Variant one = 1.0;
	// Five usable pointers cover the largest count in the table, the 5 passed to COLOR_COLOR8. The
	// null comes after them.
	const Variant *args[] = { &one, &one, &one, &one, &one, nullptr };
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(F::get_func_name(c.func)) + "/" + std::to_string(c.count));
		// Reset for each row, so the nil checked below was written by this call and not left over
		// from the row before.
		ret = 5;
		F::call(c.func, args, c.count, ret, err);
		EXPECT_EQ(err.error, c.error);
		EXPECT_EQ(err.argument, c.argument);
		EXPECT_EQ(ret.get_type(), Variant::NIL);
	}
}

// Successful calls only. The type of the expected literal is part of each check: MATH_ABS gives
// the int 3 for -3 but the real 2.5 for -2.5, and MATH_FMOD gives 1.0 even for the ints 7 and 3.
TEST(ZVScriptFunctionsTest, ValueFunctionsGiveExactResults) {
	struct Case {
		F::Function func;
		std::vector<Variant> args;
		Variant expected;
	};
	const double nan = std::nan("");
	const double inf = INFINITY;
	// Some rows by hand. MATH_SMOOTHSTEP of 0.5 over 0 to 2 has t = 0.25, and t * t * (3 - 2t) is
	// 0.15625. MATH_LERP_ANGLE from 0 to 1.5 pi goes the short way, -0.5 pi, and half of that is
	// -0.25 pi. MATH_DECTIME of -5 takes 1 * 2 off the magnitude and keeps the sign, giving -3,
	// and it stops at 0 for 1. MATH_NEAREST_PO2 of 2147483649 would need 2^32, which is 0 in 32
	// bits.
	const Case cases[] = {
		{ F::MATH_SIN, { 0 }, 0.0 },
		{ F::MATH_COS, { 0 }, 1.0 },
		{ F::MATH_TAN, { 0.0 }, 0.0 },
		{ F::MATH_SINH, { 0.0 }, 0.0 },
		{ F::MATH_COSH, { 0.0 }, 1.0 },
		{ F::MATH_TANH, { 0.0 }, 0.0 },
		{ F::MATH_ASIN, { 1.0 }, Math_PI / 2 },
		{ F::MATH_ACOS, { 1.0 }, 0.0 },
		{ F::MATH_ATAN, { 1.0 }, Math_PI / 4 },
		{ F::MATH_ATAN2, { 1.0, 0.0 }, Math_PI / 2 }, // y first
		{ F::MATH_ATAN2, { 0.0, -1.0 }, Math_PI },
		{ F::MATH_SQRT, { 9 }, 3.0 },
		{ F::MATH_FMOD, { 7, 3 }, 1.0 },
		{ F::MATH_FMOD, { -7.5, 2.0 }, -1.5 },
		{ F::MATH_FPOSMOD, { -1.5, 1.0 }, 0.5 },
		{ F::MATH_FPOSMOD, { 1.5, -1.0 }, -0.5 },
		{ F::MATH_POSMOD, { -1, 3 }, 2 },
		{ F::MATH_POSMOD, { 7, -3 }, 1 },
		{ F::MATH_POSMOD, { 5, 0 }, 0 }, // no trap
		{ F::MATH_POSMOD, { INT_MIN, -1 }, 0 }, // no trap
		{ F::MATH_POSMOD, { 4294967297LL, 3 }, 1 }, // taken as the 32-bit 1
		{ F::MATH_FLOOR, { -1.5 }, -2.0 },
		{ F::MATH_CEIL, { 1.2 }, 2.0 },
		{ F::MATH_ROUND, { 2.5 }, 3.0 },
		{ F::MATH_ROUND, { -2.5 }, -3.0 },
		{ F::MATH_ROUND, { 0.49999999999999994 }, 1.0 }, // floor(x + 0.5), not the C round
		{ F::MATH_ROUND, { 3 }, 3.0 },
		{ F::MATH_ABS, { -3 }, 3 },
		{ F::MATH_ABS, { -2.5 }, 2.5 },
		{ F::MATH_ABS, { (int64_t)INT64_MIN }, (int64_t)INT64_MIN }, // wraps, no trap
		{ F::MATH_SIGN, { -3 }, -1 },
		{ F::MATH_SIGN, { 0 }, 0 },
		{ F::MATH_SIGN, { 0.0 }, 0.0 },
		{ F::MATH_SIGN, { nan }, 0.0 },
		{ F::MATH_SIGN, { 1e-50 }, 0.0 }, // zero once taken at 32 bits
		{ F::MATH_SIGN, { -2.5 }, -1.0 },
		{ F::MATH_POW, { 2, 10 }, 1024.0 },
		{ F::MATH_LOG, { 1 }, 0.0 },
		{ F::MATH_EXP, { 0 }, 1.0 },
		{ F::MATH_IS_NAN, { nan }, true },
		{ F::MATH_IS_NAN, { 1.0 }, false },
		{ F::MATH_IS_INF, { -inf }, true },
		{ F::MATH_IS_EQUAL_APPROX, { 1.0, 1.000001 }, true },
		{ F::MATH_IS_EQUAL_APPROX, { 0.0, 0.00002 }, false },
		{ F::MATH_IS_EQUAL_APPROX, { inf, inf }, true },
		{ F::MATH_IS_ZERO_APPROX, { 0.000001 }, true },
		{ F::MATH_IS_ZERO_APPROX, { 0.0001 }, false },
		{ F::MATH_EASE, { 0.5, 2.0 }, 0.25 },
		{ F::MATH_EASE, { 0.75, 0.5 }, 0.9375 },
		{ F::MATH_EASE, { 0.25, -2.0 }, 0.125 },
		{ F::MATH_EASE, { 0.75, -2.0 }, 0.875 },
		{ F::MATH_EASE, { 2.0, 1.0 }, 1.0 }, // clamped
		{ F::MATH_EASE, { 0.5, 0.0 }, 0.0 },
		{ F::MATH_STEP_DECIMALS, { 0.25 }, 1 },
		{ F::MATH_STEP_DECIMALS, { 3.0 }, 0 },
		{ F::MATH_STEP_DECIMALS, { 0.01 }, 2 },
		{ F::MATH_STEP_DECIMALS, { 1e12 }, 0 },
		{ F::MATH_STEPIFY, { 7.3, 0 }, 7.3 },
		{ F::MATH_STEPIFY, { 7.3, 2 }, 8.0 },
		{ F::MATH_LERP, { 0, 10, 0.25 }, 2.5 },
		{ F::MATH_LERP, { Vector2(0, 0), Vector2(4, 8), 0.5 }, Vector2(2, 4) },
		{ F::MATH_LERP, { Vector3(0, 0, 0), Vector3(4, 8, 2), 0.5 }, Vector3(2, 4, 1) },
		{ F::MATH_LERP, { Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5 }, Color(0.5, 0.5, 0.5, 0.5) },
		{ F::MATH_LERP, { Vector2(1, 1), 3.0, 0.5 }, 1.5 }, // mixed types: plain numbers (a Vector2 is 0)
		{ F::MATH_LERP_ANGLE, { 0.0, Math_PI * 1.5, 0.5 }, Math_PI * -0.25 },
		{ F::MATH_INVERSE_LERP, { 0, 10, 2.5 }, 0.25 },
		{ F::MATH_RANGE_LERP, { 5, 0, 10, 100, 200 }, 150.0 },
		{ F::MATH_SMOOTHSTEP, { 0, 0, 5 }, 0.0 },
		{ F::MATH_SMOOTHSTEP, { 2.0, 2.000001, 5 }, 2.0 }, // equal by the approximate rule
		{ F::MATH_SMOOTHSTEP, { 0, 1, 0.5 }, 0.5 },
		{ F::MATH_SMOOTHSTEP, { 0, 1, -1 }, 0.0 },
		{ F::MATH_SMOOTHSTEP, { 0, 1, 2 }, 1.0 },
		{ F::MATH_SMOOTHSTEP, { 0, 2, 0.5 }, 0.15625 },
		{ F::MATH_MOVE_TOWARD, { 0, 10, 20 }, 10.0 },
		{ F::MATH_MOVE_TOWARD, { 10, 0, 3 }, 7.0 },
		{ F::MATH_MOVE_TOWARD, { 0, 10, 3 }, 3.0 },
		{ F::MATH_DECTIME, { -5, 1, 2 }, -3.0 },
		{ F::MATH_DECTIME, { 5, 1, 2 }, 3.0 },
		{ F::MATH_DECTIME, { 1, 1, 2 }, 0.0 },
		{ F::MATH_DEG2RAD, { 180 }, Math_PI },
		{ F::MATH_RAD2DEG, { Math_PI }, 180.0 },
		{ F::MATH_LINEAR2DB, { 1 }, 0.0 },
		{ F::MATH_LINEAR2DB, { 10.0 }, std::log(10.0) * 8.685889638065037 },
		{ F::MATH_DB2LINEAR, { 0 }, 1.0 },
		{ F::MATH_POLAR2CARTESIAN, { 2, 0 }, Vector2(2, 0) },
		{ F::MATH_CARTESIAN2POLAR, { 3, 4 }, Vector2(5, (real_t)std::atan2(4.0, 3.0)) },
		{ F::MATH_WRAPI, { -1, 0, 3 }, 2 },
		{ F::MATH_WRAPI, { 5, 2, 2 }, 2 },
		{ F::MATH_WRAPI, { 7, 2, 5 }, 4 },
		{ F::MATH_WRAPF, { 370.0, 0.0, 360.0 }, 10.0 },
		{ F::MATH_WRAPF, { -10, 0, 360 }, 350.0 },
		{ F::MATH_WRAPF, { 5.0, 1.0, 1.000001 }, 1.0 }, // a range below the tolerance
		{ F::MATH_MAX, { 1, 2 }, 2 },
		{ F::MATH_MAX, { 1, 2.5 }, 2.5 },
		{ F::MATH_MAX, { 0.1, 0 }, (double)0.1f }, // compared and returned at 32 bits
		{ F::MATH_MIN, { -1, 2 }, -1 },
		{ F::MATH_MIN, { 1, 2.5 }, 1.0 },
		{ F::MATH_CLAMP, { 5, 0, 3 }, 3 },
		{ F::MATH_CLAMP, { -5, 0, 3 }, 0 },
		{ F::MATH_CLAMP, { 0.5, 0, 1 }, 0.5 },
		{ F::MATH_CLAMP, { 5, 0, 3.5 }, 3.5 },
		{ F::MATH_NEAREST_PO2, { 0 }, 0 },
		{ F::MATH_NEAREST_PO2, { 5 }, 8 },
		{ F::MATH_NEAREST_PO2, { 8 }, 8 },
		{ F::MATH_NEAREST_PO2, { 2147483649LL }, 0 },
		{ F::MATH_NEAREST_PO2, { 4294967301LL }, 8 }, // the low 32 bits: 5
		{ F::MATH_NEAREST_PO2, { -1 }, 0 },
		{ F::TYPE_CONVERT, { 3.7, (int)Variant::INT }, 3 },
		{ F::TYPE_CONVERT, { 5, (int)Variant::STRING }, "5" },
		{ F::TYPE_CONVERT, { 5, (int)Variant::NIL }, Variant() },
		{ F::TYPE_CONVERT, { Vector2(1, 2), (int)Variant::VECTOR2 }, Vector2(1, 2) },
		{ F::TYPE_TYPEOF, { 1.5 }, (int)Variant::REAL },
		{ F::TYPE_TYPEOF, { Array() }, (int)Variant::ARRAY },
		{ F::TYPE_TYPEOF, { Variant() }, (int)Variant::NIL },
		{ F::TYPE_EXISTS, { "Object" }, true },
		{ F::TYPE_EXISTS, { "Reference" }, true },
		{ F::TYPE_EXISTS, { "NoSuchClass" }, false },
		{ F::TEXT_CHAR, { 65 }, "A" },
		{ F::TEXT_CHAR, { 0x263A }, String(U"\u263A") },
		{ F::TEXT_ORD, { "A" }, 65 },
		{ F::TEXT_ORD, { String(U"\u00e9") }, 233 },
		{ F::TEXT_STR, {}, "" },
		{ F::TEXT_STR, { 1, "a", 2.5, Variant(), true }, "1a2.5NullTrue" },
		{ F::TEXT_STR, { 1.0, array_of({ 1, "x" }) }, "1[1, x]" },
		{ F::VALUE_LEN, { String(U"h\u00e9llo") }, 5 },
		{ F::VALUE_LEN, { array_of({ 1, 2 }) }, 2 },
		{ F::VALUE_LEN, { PoolIntArray() }, 0 },
		{ F::VALUE_LEN, { Array() }, 0 },
		{ F::VALUE_HASH, { "a" }, (int64_t)Variant("a").hash() },
		{ F::COLOR_COLOR8, { 255, 0, 0 }, Color(1, 0, 0, 1) },
		{ F::COLOR_COLOR8, { 0, 51, 255, 51 }, Color(0, 0.2f, 1, 0.2f) },
		{ F::COLOR_COLORN, { "red" }, Color(1, 0, 0, 1) },
		{ F::COLOR_COLORN, { "red", 0.5 }, Color(1, 0, 0, 0.5) },
		{ F::JSON_VALIDATE, { "[1, {\"a\": null}]" }, "" },
		{ F::JSON_VALIDATE, { "[1, 2" }, "1:Expected ','" },
		{ F::JSON_VALIDATE, { "{\n\"a\": tru}" }, "2:Expected 'true','false' or 'null', got 'tru'." },
		{ F::JSON_PARSE, { "[1, \"x\", true]" }, array_of({ 1.0, "x", true }) },
		{ F::JSON_PRINT, { Variant() }, "null" },
		{ F::JSON_PRINT, { 0.5 }, "0.5" },
		{ F::OBJECT_IS_VALID, { 5 }, false },
		{ F::OBJECT_IS_VALID, { Variant() }, false },
		{ F::OBJECT_INST2DICT, { Variant() }, Variant() },
	};
	for (const Case &c : cases) {
		// Many rows share a function, so the row's position, taken from the pointer difference,
		// tells them apart in a failure.
		SCOPED_TRACE(std::string(F::get_func_name(c.func)) + " #" + std::to_string(&c - cases));
		// The two-argument run() also demands CALL_OK, so a row fails if the value is right but an
		// error was set.
		expect_same(run(c.func, c.args), c.expected);
	}
	// Containers that must be filled step by step are checked outside the table. The int key and
	// the string key count as two entries.
	Dictionary d;
	d[1] = 2;
	d["x"] = 3;
	expect_same(run(F::VALUE_LEN, { d }), 2);
	PoolStringArray strings;
	// Only the size matters here, so the three strings are left at their default.
	ASSERT_EQ(strings.resize(3), OK);
	expect_same(run(F::VALUE_LEN, { strings }), 3);
}

// Signed overflow is undefined in C++, and INT64_MIN % -1 traps on x86. These bounds make the
// range or the offset from min reach such values, and the result must still be the wrapped one.
TEST(ZVScriptFunctionsTest, WrapiNeverTrapsOnExtremeBounds) {
	struct Case {
		int64_t value, min, max, expected;
	};
	// Two rows by hand. For -3 in 5..2 the range is -3 and the offset from min is -8, whose
	// remainder is -2, so the result is 5 - 2 = 3. For INT64_MIN in 0..INT64_MAX the range is 2^63
	// - 1, and -2^63 is congruent to -1, which gives INT64_MAX - 1.
	const Case cases[] = {
		// The range wraps to -1: everything is congruent, the result is min.
		{ 0, INT64_MIN, INT64_MAX, INT64_MIN },
		{ INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN },
		{ INT64_MIN, -1, 0, -1 }, // range 1
		{ 12345, 7, 6, 7 }, // range -1
		{ INT64_MIN, 0, INT64_MAX, INT64_MAX - 1 }, // value - min at the bottom edge
		{ INT64_MAX, INT64_MIN, 0, -1 }, // value - min wraps
		{ -3, 5, 2, 3 }, // a reversed range wraps into (max, min]
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.min) + ".." + std::to_string(c.max));
		// The bounds go in as 64-bit ints, and the result must come back as an int equal to the
		// expected 64-bit value.
		expect_same(run(F::MATH_WRAPI, { c.value, c.min, c.max }), c.expected);
	}
}

TEST(ZVScriptFunctionsTest, ArgumentErrorsNameKindIndexAndType) {
	// A bare object with no script. It has the right type for OBJECT_INST2DICT and the wrong
	// content, it cannot give a length, and it lets OBJECT_FUNCREF get as far as its second
	// argument.
	Object *obj = znew(Object);
	// Stays empty, so the lookup of @path fails. The other dictionary has the key, but its path
	// leads to no script, which is a later failure with its own message.
	Dictionary no_path;
	Dictionary bad_path;
	bad_path["@path"] = "res://no/such/script.zv";
	struct Case {
		F::Function func;
		std::vector<Variant> args;
		CE::Error error;
		// The zero-based index of the refused argument, unlike the count reported when the number
		// of arguments is wrong.
		int argument;
		Variant::Type expected;
		// What the call leaves as its return value: nil, or the text that explains the refusal.
		Variant result;
	};
	const CE::Error BAD = CE::CALL_ERROR_INVALID_ARGUMENT;
	// The same error kind can come with nil or with a message. TEXT_ORD gives nil for the number
	// 5, but a message for "ab", which is a string of the wrong length. The rows for TYPE_CONVERT
	// sit on both sides of the valid types: -1 is below them, and VARIANT_MAX is the first value
	// above.
	const Case cases[] = {
		{ F::MATH_ABS, { "x" }, BAD, 0, Variant::REAL, Variant() },
		{ F::MATH_SIGN, { Vector2() }, BAD, 0, Variant::REAL, Variant() },
		{ F::OBJECT_WEAKREF, { 5 }, BAD, 0, Variant::OBJECT, Variant() },
		{ F::OBJECT_FUNCREF, { 5, "f" }, BAD, 0, Variant::OBJECT, Variant() },
		{ F::OBJECT_FUNCREF, { obj, 5 }, BAD, 1, Variant::STRING, Variant() },
		{ F::TYPE_CONVERT, { 1, 99 }, BAD, 1, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants." },
		{ F::TYPE_CONVERT, { 1, -1 }, BAD, 1, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants." },
		{ F::TYPE_CONVERT, { 1, (int)Variant::VARIANT_MAX }, BAD, 1, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants." },
		{ F::TEXT_ORD, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::TEXT_ORD, { "" }, BAD, 0, Variant::STRING, "Expected a string of length 1 (a character)." },
		{ F::TEXT_ORD, { "ab" }, BAD, 0, Variant::STRING, "Expected a string of length 1 (a character)." },
		{ F::TEXT_PUSH_ERROR, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::TEXT_PUSH_WARNING, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::SERIAL_STR2VAR, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::SERIAL_VAR2BYTES, { 1, 5 }, BAD, 1, Variant::BOOL, Variant() },
		{ F::SERIAL_BYTES2VAR, { 5 }, BAD, 0, Variant::POOL_BYTE_ARRAY, Variant() },
		{ F::SERIAL_BYTES2VAR, { PoolByteArray(), 5 }, BAD, 1, Variant::BOOL, Variant() },
		{ F::SERIAL_BYTES2VAR, { PoolByteArray() }, BAD, 0, Variant::POOL_BYTE_ARRAY, "Not enough bytes for decoding bytes, or invalid format." },
		{ F::GEN_RANGE, { 0, 5, 0 }, CE::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL, "Step argument is zero!" },
		{ F::RESOURCE_LOAD, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::OBJECT_INST2DICT, { 5 }, BAD, 0, Variant::OBJECT, Variant() },
		{ F::OBJECT_INST2DICT, { obj }, BAD, 0, Variant::OBJECT, "Not a script with an instance" },
		{ F::OBJECT_DICT2INST, { 5 }, BAD, 0, Variant::DICTIONARY, Variant() },
		{ F::OBJECT_DICT2INST, { no_path }, BAD, 0, Variant::DICTIONARY, "Invalid instance dictionary format (missing @path)" },
		{ F::OBJECT_DICT2INST, { bad_path }, BAD, 0, Variant::DICTIONARY, "Invalid instance dictionary format (can't load script at @path)" },
		{ F::JSON_VALIDATE, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::JSON_PARSE, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::COLOR_COLORN, { 5 }, BAD, 0, Variant::STRING, Variant() },
		{ F::OBJECT_FROM_ID, { "1" }, BAD, 0, Variant::INT, Variant() },
		{ F::VALUE_LEN, { 5 }, BAD, 0, Variant::OBJECT, "Object can't provide a length." },
		{ F::VALUE_LEN, { obj }, BAD, 0, Variant::OBJECT, "Object can't provide a length." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(F::get_func_name(c.func)) + " #" + std::to_string(&c - cases));
		ErrorCapture quiet; // the failed load reports
		CE err;
		// Uses the form of run() that hands back the error, since the other form would count each
		// of these calls as a failure.
		const Variant ret = run(c.func, c.args, err);
		EXPECT_EQ(err.error, c.error);
		EXPECT_EQ(err.argument, c.argument);
		EXPECT_EQ(err.expected, c.expected);
		expect_same(ret, c.result);
	}
	// A plain Object is not reference counted, so it is freed by hand, and only after the loop,
	// because table rows pass it as an argument.
	zdelete(obj);
}

TEST(ZVScriptFunctionsTest, RangeForms) {
	struct Case {
		std::vector<Variant> args;
		Array expected;
	};
	// The end is excluded in both directions: from 10 down to 0 by -3 gives 10, 7, 4, 1 and stops
	// because -2 is past the end. A step that points away from the end gives an empty array, not
	// an error. In the last row the steps run -2147483648, -1, 2147483646, and the next value lies
	// past INT32_MAX.
	const Case cases[] = {
		{ { 5 }, array_of({ 0, 1, 2, 3, 4 }) },
		{ { 0 }, Array() },
		{ { -3 }, Array() },
		{ { 2, 5 }, array_of({ 2, 3, 4 }) },
		{ { 5, 2 }, Array() },
		{ { 10, 0, -3 }, array_of({ 10, 7, 4, 1 }) },
		{ { 0, 10, 4 }, array_of({ 0, 4, 8 }) },
		{ { 0, 5, -1 }, Array() },
		{ { 5, 0, 1 }, Array() },
		{ { 2.9, 4.2 }, array_of({ 2, 3 }) }, // taken as integers
		// Elements in 64 bits: the second would pass INT32_MAX and wrap.
		{ { 2147483600, 2147483647, 100 }, array_of({ 2147483600 }) },
		{ { -2147483600, (int)INT32_MIN, -100 }, array_of({ -2147483600 }) },
		{ { (int)INT32_MIN, INT32_MAX, 2147483647 }, array_of({ (int)INT32_MIN, -1, 2147483646 }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(&c - cases);
		expect_same(run(F::GEN_RANGE, c.args), c.expected);
	}
	// The whole 32-bit span in steps of one holds more elements than an
	// array can: refused with nil, never sized short.
	CE err;
	// From INT32_MIN up to but not including INT32_MAX there are 4294967295 elements, more than a
	// signed 32-bit size can express.
	const Variant huge = run(F::GEN_RANGE, { (int)INT32_MIN, INT32_MAX }, err);
	EXPECT_EQ(err.error, CE::CALL_ERROR_INVALID_METHOD);
	EXPECT_EQ(huge.get_type(), Variant::NIL);
}

// The published PCG32 steps, written out from their definition so the
// generator is checked against the formula, not against itself.
static uint32_t pcg_output(uint64_t p_state) {
	// Folds the high bits of the state into the lower ones, then keeps 32 bits. The top five bits
	// are left to choose the rotation.
	const uint32_t xorshifted = (uint32_t)(((p_state >> 18) ^ p_state) >> 27);
	// The top five bits, so 0 to 31.
	const uint32_t rot = (uint32_t)(p_state >> 59);
	// Rotates right. The mask matters when rot is 0: a left shift by 32 would be undefined, while
	// 32 & 31 is 0, and the two equal halves then combine to the unrotated value.
	return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

TEST(ZVScriptFunctionsTest, GlobalGeneratorFollowsThePublishedSequence) {
	// The multiplier of the generator's step, state * M + inc, taken modulo 2^64 by unsigned
	// wrapping.
	const uint64_t M = 6364136223846793005ULL;
	// Doubling and adding one makes the increment odd, which a generator of this kind needs to
	// pass through all 2^64 states. The value equals the 0x280af6fdeecf029f checked below.
	const uint64_t inc = 1442695040888963407ULL * 2 + 1;
	// A fresh generator is seeded as the global one is at start-up.
	EXPECT_EQ(RandomPCG().get_state(), 0xa81d966e14d85c11ULL);
	EXPECT_EQ(Math::default_rand.get_inc(), 0x280af6fdeecf029fULL);

	// The seed -1 becomes all ones as an unsigned value, so it checks that a negative seed is
	// carried over in its full 64 bits.
	for (int64_t seed : { (int64_t)0, (int64_t)42, (int64_t)-1 }) {
		SCOPED_TRACE(seed);
		run(F::RANDOM_SEED, { seed });
		// Seeding starts at state 0, takes one step, which leaves inc, adds the seed and takes
		// another step. That gives (seed + inc) * M + inc before the first draw.
		uint64_t state = ((uint64_t)seed + inc) * M + inc;
		for (int i = 0; i < 4; i++) {
			// A draw is made from the current state and the state moves on afterwards. The model
			// has to keep that order, or it would be one value off from the start.
			expect_same(run(F::RANDOM_RANDI, {}), (int64_t)pcg_output(state));
			state = state * M + inc;
		}
		// Computed in 32-bit floats on purpose: the result must equal the rounded float, widened
		// to a double. Doing the arithmetic in doubles would give different low digits.
		const float f = (float)pcg_output(state) * (1.0f / 4294967296.0f);
		expect_same(run(F::RANDOM_RANDF, {}), (double)f);
		state = state * M + inc;
		// rand_range: three draws e, h, l make a fraction with every bit random.
		uint32_t draws[3];
		for (uint32_t &d : draws) {
			d = pcg_output(state);
			state = state * M + inc;
		}
		// Stays 0 when the first draw is 0, which also keeps __builtin_clz away from zero, where
		// its result is undefined.
		double fraction = 0;
		if (draws[0] != 0) {
			// Puts the second draw in the upper half with its top bit set, and the third in the
			// lower half. The lowest bit is set as well, so rounding 64 bits to the 53 of a double
			// never meets an exact tie.
			const uint64_t significand = ((uint64_t)(draws[1] | 0x80000000u) << 32) | draws[2] | 1u;
			// The significand over 2^64 lies between 0.5 and 1, and each leading zero of the first
			// draw halves it once more. With a first draw of 0x20000000 there are two leading
			// zeros, so the fraction lies between 0.125 and 0.25.
			fraction = std::ldexp((double)significand, -64 - __builtin_clz(draws[0]));
		}
		// The lower bound plus the width, 20 - 10, times the fraction. The int arguments still
		// give a real result.
		expect_same(run(F::RANDOM_RAND_RANGE, { 10, 20 }), 10 + 10 * fraction);
		// One more draw shows that the range function used up exactly three values. Any other
		// number would leave the model out of step here.
		expect_same(run(F::RANDOM_RANDI, {}), (int64_t)pcg_output(state));
	}
	// Reseeding with the same seed repeats the sequence.
	run(F::RANDOM_SEED, { 7 });
	const Variant first = run(F::RANDOM_RANDI, {});
	run(F::RANDOM_SEED, { 7 });
	expect_same(run(F::RANDOM_RANDI, {}), first);
	// randomize keeps the stream.
	run(F::RANDOM_RANDOMIZE, {});
	EXPECT_EQ(Math::default_rand.get_inc(), 0x280af6fdeecf029fULL);
}

TEST(ZVScriptFunctionsTest, RandSeedIsPureAndLeavesTheGlobalGeneratorAlone) {
	// The constant added in the step from the seed to the next state. For seed 0 the product
	// vanishes, so the next state is K itself.
	const uint64_t K = 0x8c63d050560a5992ULL;
	for (uint64_t seed : { 0ULL, 1ULL, 12345ULL, 0xFFFFFFFFFFFFFFFFULL }) {
		SCOPED_TRACE(seed);
		const uint64_t next = seed * 6364136223846793005ULL + K;
		// The result is a pair: the drawn number, then the new state, which a script can pass in
		// as the next seed. The state is stored as a signed 64-bit int with the same bits.
		const Array expected = array_of({ (int64_t)pcg_output(next), (int64_t)next });
		// The global generator is seeded with 99 twice, once with the call under test before the
		// next draw and once without it. Equal draws show that the call did not advance the global
		// state.
		run(F::RANDOM_SEED, { 99 });
		const Variant a = run(F::RANDOM_RAND_SEED, { (int64_t)seed });
		const Variant after = run(F::RANDOM_RANDI, {});
		run(F::RANDOM_SEED, { 99 });
		expect_same(run(F::RANDOM_RANDI, {}), after);
		expect_same(a, expected);
		// The global generator has moved since the first call, yet the same seed must give the
		// same pair.
		expect_same(run(F::RANDOM_RAND_SEED, { (int64_t)seed }), expected);
	}
}

TEST(ZVScriptFunctionsTest, DecimalsWarnsOnceAndCountsLikeStepDecimals) {
	ReportCapture capture;
	expect_same(run(F::MATH_DECIMALS, { 0.01 }), 2);
	expect_same(run(F::MATH_DECIMALS, { 0.5 }), 1);
	// Two calls, one report: the second call must stay quiet. The capture covers both, so a
	// repeated warning would make this 2.
	ASSERT_EQ(capture.reports.size(), 1u);
	EXPECT_EQ(capture.reports[0].error, "This method has been deprecated and will be removed in the future.");
	EXPECT_EQ(capture.reports[0].message, "ZVScript method 'decimals' is deprecated and has been renamed to 'step_decimals', please update your code accordingly.");
	EXPECT_EQ(capture.reports[0].type, ERR_HANDLER_WARNING);
	// The report is attributed to the function that raised it, which here has to be the
	// dispatcher.
	EXPECT_EQ(capture.reports[0].function, "call");
}

TEST(ZVScriptFunctionsTest, PrintingJoinsStringForms) {
	PrintCapture lines;
	// The same three values go through the three joining forms: nothing between them, then tabs,
	// then spaces.
	run(F::TEXT_PRINT, { 1, "a", 2.5 });
	run(F::TEXT_PRINTT, { 1, "a", 2.5 });
	run(F::TEXT_PRINTS, { 1, "a", 2.5 });
	run(F::TEXT_PRINTERR, { "e", 1 });
	// Printing without arguments still produces a line, the empty one in the expected list.
	run(F::TEXT_PRINT, {});
	run(F::TEXT_PRINT_DEBUG, { "d" }); // no stack: no location line
	const std::vector<std::string> expected = { "1a2.5", "1\ta\t2.5", "1 a 2.5", "e1", "", "d" };
	EXPECT_EQ(lines.lines, expected);

	// What a function reports names the dispatcher, not a helper of it.
	const struct {
		F::Function func;
		const char *arg;
		const char *error;
		ErrorHandlerType type;
	} reporting[] = {
		{ F::TEXT_PUSH_ERROR, "boom", "boom", ERR_HANDLER_ERROR },
		{ F::TEXT_PUSH_WARNING, "careful", "careful", ERR_HANDLER_WARNING },
		{ F::JSON_PARSE, "[1,", "Error parsing JSON at line 1: Expected value, got EOF", ERR_HANDLER_ERROR },
	};
	for (const auto &r : reporting) {
		SCOPED_TRACE(r.arg);
		// A fresh capture for each row, so the size check counts the reports of that row alone.
		ReportCapture reports;
		// This form of run() expects CALL_OK, so pushing an error or parsing bad JSON makes a
		// report without failing the call itself.
		run(r.func, { r.arg });
		ASSERT_EQ(reports.reports.size(), 1u);
		EXPECT_EQ(reports.reports[0].error, r.error);
		EXPECT_EQ(reports.reports[0].type, r.type);
		EXPECT_EQ(reports.reports[0].function, "call");
	}
}

TEST(ZVScriptFunctionsTest, SerializationRoundTrips) {
	Dictionary d;
	d["v"] = Vector2(1, 2);
	// Mixes a string, a real, nil and a color under an int key, so that nesting and several kinds
	// of value have to survive both formats.
	d[3] = array_of({ "s", 1.5, Variant(), Color(1, 0, 0, 1) });
	const Variant text = run(F::SERIAL_VAR2STR, { d });
	ASSERT_EQ(text.get_type(), Variant::STRING);
	// Both sides are dictionaries, so they are compared by writing each one out as text again.
	expect_same(run(F::SERIAL_STR2VAR, { text }), d);

	const Variant bytes = run(F::SERIAL_VAR2BYTES, { d });
	ASSERT_EQ(bytes.get_type(), Variant::POOL_BYTE_ARRAY);
	expect_same(run(F::SERIAL_BYTES2VAR, { bytes }), d);
	// Passing false must act the same as leaving the argument out, since this data holds no
	// objects.
	expect_same(run(F::SERIAL_BYTES2VAR, { bytes, false }), d);
	// A 32-bit int: its type tag, then the value, little-endian.
	const PoolByteArray one = run(F::SERIAL_VAR2BYTES, { 1, false });
	// Stops the test if the size is wrong, because the loop below reads eight elements. Four bytes
	// hold the tag and four the value.
	ASSERT_EQ(one.size(), 8);
	const uint8_t want[8] = { 2, 0, 0, 0, 1, 0, 0, 0 };
	PoolByteArray::Read r = one.read();
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(r[i], want[i]) << i;
	}
	// Text the parser does not understand leaves the text itself behind.
	ErrorCapture quiet;
	const Variant unparsed = run(F::SERIAL_STR2VAR, { "" });
	EXPECT_EQ(unparsed.get_type(), Variant::STRING);
}

TEST(ZVScriptFunctionsTest, TextBuildsObjectsButBytesOnlyWhenAllowed) {
	// Saved games are trusted text: objects come back as written.
	const Variant built = run(F::SERIAL_STR2VAR, { "Object(WeakRef,\"script\":null)" });
	EXPECT_NE(Object::cast_to<WeakRef>(built.get_validated_object()), nullptr);

	Ref<WeakRef> w;
	w.instance();
	// The second argument allows objects to be encoded in full, so the bytes really describe a
	// WeakRef.
	const Variant bytes = run(F::SERIAL_VAR2BYTES, { w, true });
	ASSERT_EQ(bytes.get_type(), Variant::POOL_BYTE_ARRAY);
	{
		ErrorCapture quiet;
		CE err;
		// With the flag left out, the same well-formed bytes are refused because they hold an
		// object. The message is the one given for broken data.
		const Variant refused = run(F::SERIAL_BYTES2VAR, { bytes }, err);
		EXPECT_EQ(err.error, CE::CALL_ERROR_INVALID_ARGUMENT);
		EXPECT_EQ(err.expected, Variant::POOL_BYTE_ARRAY);
		expect_same(refused, "Not enough bytes for decoding bytes, or invalid format.");
	}
	// The bytes are unchanged and only the flag differs, so the refusal above came from the flag.
	const Variant decoded = run(F::SERIAL_BYTES2VAR, { bytes, true });
	EXPECT_NE(Object::cast_to<WeakRef>(decoded.get_validated_object()), nullptr);
}

TEST(ZVScriptFunctionsTest, VarToBytesOfWhatCannotBeEncodedGivesTheMessage) {
	Array self;
	self.push_back(1);
	// An Array shares its storage, so the array now contains itself and an encoder that followed
	// it without a limit would not end.
	self.push_back(self);
	CE err;
	ErrorCapture quiet;
	const Variant ret = run(F::SERIAL_VAR2BYTES, { self }, err);
	// An array that holds itself keeps its own reference count above zero and would not be freed.
	// It is cleared after the call, which needs the cycle, and before the checks.
	self.clear(); // breaks the cycle
	EXPECT_EQ(err.error, CE::CALL_ERROR_INVALID_ARGUMENT);
	EXPECT_EQ(err.argument, 0);
	expect_same(ret, "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).");
}

TEST(ZVScriptFunctionsTest, ParseJsonReportsItsErrorAndGivesNil) {
	ErrorCapture errors;
	CE err;
	// The leading newline puts the mistake on the second line, so the reported line number shows
	// that newlines are counted.
	const Variant ret = run(F::JSON_PARSE, { "\n[1 2]" }, err);
	// A parse error goes out as a report while the call counts as successful, so the caller sees
	// only nil.
	EXPECT_EQ(err.error, CE::CALL_OK);
	EXPECT_EQ(ret.get_type(), Variant::NIL);
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Error parsing JSON at line 2: Expected ','");

	Dictionary d;
	d["b"] = 1;
	d["a"] = array_of({ true, Variant() });
	// The keys were inserted as "b", then "a", but come out in sorted order.
	expect_same(run(F::JSON_PRINT, { d }), "{\"a\":[true,null],\"b\":1}");
}

class ZVScriptObjectFunctionsTest : public ObjectLeakTest {};

TEST_F(ZVScriptObjectFunctionsTest, WeakrefFuncrefAndValidity) {
	Object *obj = znew(Object);
	const Variant wref = run(F::OBJECT_WEAKREF, { obj });
	// A raw pointer into an object that wref keeps alive, so wref has to stay in scope for the
	// later uses of w.
	WeakRef *w = Object::cast_to<WeakRef>(wref.get_validated_object());
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(w->get_ref().get_validated_object(), obj);
	// Nil is accepted: the result is a real WeakRef whose target is nil, not a nil result.
	const Variant empty = run(F::OBJECT_WEAKREF, { Variant() });
	ASSERT_NE(Object::cast_to<WeakRef>(empty.get_validated_object()), nullptr);
	EXPECT_EQ(Object::cast_to<WeakRef>(empty.get_validated_object())->get_ref().get_type(), Variant::NIL);

	// The method name may be a string or a NodePath, and both must give a FuncRef that can be
	// called.
	for (const Variant &name : { Variant("get_class"), Variant(NodePath("get_class")) }) {
		const Variant fref = run(F::OBJECT_FUNCREF, { obj, name });
		FuncRef *f = Object::cast_to<FuncRef>(fref.get_validated_object());
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(String(f->get_function()), "get_class");
		EXPECT_TRUE(f->is_valid());
	}

	// Holds the object without keeping it alive, so the same Variant can be asked again after the
	// object is deleted.
	const Variant held = obj;
	expect_same(run(F::OBJECT_IS_VALID, { held }), true);
	EXPECT_EQ(run(F::OBJECT_FROM_ID, { (int64_t)obj->get_instance_id() }).get_validated_object(), obj);
	// A script may hold the id as a real. That stays exact while the id is below 2^53.
	EXPECT_EQ(run(F::OBJECT_FROM_ID, { (double)obj->get_instance_id() }).get_validated_object(), obj);
	// Ids are looked up in full: one that shares the low 32 bits names
	// nothing.
	const uint64_t alias = obj->get_instance_id() + (1ULL << 32);
	EXPECT_EQ(run(F::OBJECT_FROM_ID, { (int64_t)alias }).get_validated_object(), nullptr);
	// Copied out now because the object cannot be asked for its id after the delete.
	const ObjectID id = obj->get_instance_id();
	zdelete(obj);
	expect_same(run(F::OBJECT_IS_VALID, { held }), false);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);
	EXPECT_EQ(run(F::OBJECT_FROM_ID, { (int64_t)id }).get_validated_object(), nullptr);
}

TEST_F(ZVScriptObjectFunctionsTest, LoadOfAMissingFileGivesANullResource) {
	ErrorCapture quiet;
	// The call itself must succeed: a missing file shows as a null object, not as an argument
	// error.
	const Variant res = run(F::RESOURCE_LOAD, { "res://no/such/file.tres" });
	EXPECT_EQ(res.get_validated_object(), nullptr);
}

// A stand-in for the script language: classes with an owner chain, inner
// classes by name, member slots, and a call stack. Its instances' get and
// set answer differently from their slots, so direct slot access shows.
namespace {

class StubLanguage : public ScriptLanguage {
public:
	String get_name() const override { return "ZVScript"; }
};
// A single instance, returned by both the stub script and the stub instance as their language.
StubLanguage stub_language;

class StubScript : public Script {
	ZVCLASS(StubScript, Script);

public:
	// The enclosing class, or null for a main class. It is a raw pointer because the owner already
	// holds its inner classes by Ref, and a Ref back would form a cycle that is never freed.
	StubScript *owner = nullptr;
	StringName name;
	// Set only on the class that stands for a whole file. An empty path on a main class leads to
	// "Not based on a resource file".
	String path;
	// May contain the same name twice. The order of this list decides the order of the member keys
	// in the dictionary.
	Vector<StringName> members;
	std::map<std::string, Ref<StubScript>> inner;
	// Makes StubAccess::instance_new fail, so the case where no object is created can be tested.
	bool init_fails = false;
	bool foreign = false; // not a class of the language

	// Links both ways: the new class points back to this one, and this one holds the reference
	// that keeps the new class alive. Adding a second class under the same name replaces the first
	// in the map.
	Ref<StubScript> add_inner(const char *p_name) {
		Ref<StubScript> s;
		s.instance();
		s->owner = this;
		s->name = p_name;
		inner[p_name] = s;
		return s;
	}

	bool can_instance() const override { return true; }
	ScriptInstance *instance_create(Object *p_this) override;
	// Lets the script be attached to the plain objects that the tests create.
	StringName get_instance_base_type() const override { return "Object"; }
	bool has_method(const StringName &) const override { return false; }
	bool has_script_signal(const StringName &) const override { return false; }
	void get_script_signal_list(List<MethodInfo> *) const override {}
	ScriptLanguage *get_language() const override { return &stub_language; }
};

class StubInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	// A counted reference, so the script lives at least as long as its instance.
	Ref<Script> script;
	// The values themselves, keyed by the text of the name. get() and set() do not touch them; the
	// tests and StubAccess do so directly.
	std::map<std::string, Variant> slots;

	bool set(const StringName &, const Variant &) override { return true; } // a setter that drops the value
	bool get(const StringName &, Variant &r_ret) const override {
		r_ret = "from getter";
		return true;
	}
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override { return Variant::NIL; }
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &) const override { return false; }
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	void notification(int) override {}
	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return &stub_language; }
};

// Gives each declared member a slot holding nil. A repeated name lands on the same map key, so the
// members "hp", "name", "hp" make two slots.
ScriptInstance *StubScript::instance_create(Object *p_this) {
	StubInstance *si = znew(StubInstance);
	si->owner = p_this;
	si->script = Ref<Script>(this);
	for (int i = 0; i < members.size(); i++) {
		si->slots[std_str(members[i])] = Variant();
	}
	return si;
}

// What the resource loader hands back for a script file.
class StubScriptFile : public Resource {
	ZVCLASS(StubScriptFile, Resource);

public:
	Ref<StubScript> script;
};

class StubAccess : public ZVScriptFunctions::ScriptAccess {
	// Removes the const and casts down. The callers use the result without a null check, so they
	// have to be given a StubScript.
	static StubScript *stub(const Script *p_script) { return const_cast<StubScript *>(Object::cast_to<StubScript>(p_script)); }

public:
	// One dictionary per frame, innermost call first. A test fills it directly to pretend that a
	// script is running.
	Array frames;

	Array get_stack() const override { return frames; }
	// Accepts a loaded file, which yields the main class it holds, or a StubScript directly. A
	// foreign script and any other object give null, which leads to the "not a script" messages.
	Script *cast_to_script(Object *p_object) const override {
		if (StubScriptFile *file = Object::cast_to<StubScriptFile>(p_object)) {
			return file->script.ptr();
		}
		StubScript *s = Object::cast_to<StubScript>(p_object);
		return s && !s->foreign ? s : nullptr;
	}
	// On success the new object belongs to the caller, which is why the round-trip test deletes
	// it. On failure the error is set and the result is nil.
	Variant instance_new(Script *p_script, Variant::CallError &r_error) const override {
		if (stub(p_script)->init_fails) {
			// As an _init with required arguments fails when called without.
			r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
			// For a wrong argument count this field holds the number wanted, not an index.
			r_error.argument = 1;
			return Variant();
		}
		Object *obj = znew(Object);
		// Attaching the script is what gives the object its instance and, with it, the slots.
		obj->set_script(Variant(Ref<Script>(p_script)));
		return obj;
	}
	Script *get_owner_script(const Script *p_script) const override { return stub(p_script)->owner; }
	StringName get_inner_class_name(const Script *p_script) const override { return stub(p_script)->name; }
	// An unknown name gives an empty Ref, which is how a wrong step in a subpath is noticed.
	Ref<Script> get_inner_class(const Script *p_script, const StringName &p_name) const override {
		auto it = stub(p_script)->inner.find(std_str(p_name));
		return it == stub(p_script)->inner.end() ? Ref<Script>() : Ref<Script>(it->second.ptr());
	}
	String get_script_path(const Script *p_script) const override { return stub(p_script)->path; }
	// Replaces the whole list and passes on repeated names as they are, so the caller has to cope
	// with duplicates.
	void get_member_names(const Script *p_script, Vector<StringName> &r_names) const override { r_names = stub(p_script)->members; }
	// Reads the slot without going through get(), which would answer "from getter". For an unknown
	// name it returns false and leaves r_value alone.
	bool get_member(const ScriptInstance *p_instance, const StringName &p_name, Variant &r_value) const override {
		const StubInstance *si = static_cast<const StubInstance *>(p_instance);
		auto it = si->slots.find(std_str(p_name));
		if (it == si->slots.end()) {
			return false;
		}
		r_value = it->second;
		return true;
	}
	// Writes only to slots that exist. An unknown name returns false and does not create a member.
	bool set_member(ScriptInstance *p_instance, const StringName &p_name, const Variant &p_value) const override {
		StubInstance *si = static_cast<StubInstance *>(p_instance);
		auto it = si->slots.find(std_str(p_name));
		if (it == si->slots.end()) {
			return false;
		}
		it->second = p_value;
		return true;
	}
};

// The cast is unchecked, so the object must carry a StubScript.
StubInstance *stub_instance(Object *p_obj) {
	return static_cast<StubInstance *>(p_obj->get_script_instance());
}

// Builds a stack frame with the three keys that the stack functions print and return.
Dictionary frame(const char *p_function, int p_line, const char *p_source) {
	Dictionary d;
	d["function"] = p_function;
	d["line"] = p_line;
	d["source"] = p_source;
	return d;
}

} // namespace

// res://stub_outer.zv holds Outer, which declares Inner, which declares Deep.
class ZVScriptFunctionsScriptLayerTest : public ObjectLeakTest {
protected:
	// Registered by address, so it lives in the fixture and is unregistered in TearDown before it
	// is destroyed.
	StubAccess access;
	Ref<StubScriptFile> file;
	Ref<StubScript> outer, inner, deep;

	void SetUp() override {
		ObjectLeakTest::SetUp();
		outer.instance();
		outer->path = "res://stub_outer.zv";
		inner = outer->add_inner("Inner");
		deep = inner->add_inner("Deep");
		deep->members.push_back("hp");
		deep->members.push_back("name");
		deep->members.push_back("hp"); // an inherited name seen twice
		file.instance();
		file->script = outer;
		// Taking the path lets the loader find this resource for OBJECT_DICT2INST with no file on
		// disk. It has to match the path of the outer class, which is what ends up under @path.
		file->set_path(outer->path);
		ZVScriptFunctions::set_script_access(&access);
	}
	void TearDown() override {
		// Unregistered first, so that no built-in function can reach the scripts while they are
		// being released.
		ZVScriptFunctions::set_script_access(nullptr);
		// Inner classes point back at their owners only by raw pointer.
		inner->inner.clear();
		outer->inner.clear();
		file.unref();
		outer.unref();
		inner.unref();
		deep.unref();
		// The base class goes last, after the fixture has let go of its own objects.
		ObjectLeakTest::TearDown();
	}
};

TEST_F(ZVScriptFunctionsScriptLayerTest, InstanceRoundTripsThroughADictionary) {
	Object *obj = znew(Object);
	obj->set_script(Variant(Ref<Script>(deep.ptr())));
	// Written straight into the slots, because set() drops the value it is given.
	stub_instance(obj)->slots["hp"] = 42;
	stub_instance(obj)->slots["name"] = "orc";

	const Variant dict = run(F::OBJECT_INST2DICT, { obj });
	ASSERT_EQ(dict.get_type(), Variant::DICTIONARY);
	const Dictionary d = dict;
	const Array keys = d.keys();
	// Two keys for the location plus two members. The repeated "hp" must not add a fifth.
	ASSERT_EQ(keys.size(), 4);
	EXPECT_EQ(String(keys[0]), "@subpath");
	EXPECT_EQ(String(keys[1]), "@path");
	EXPECT_EQ(String(keys[2]), "hp");
	EXPECT_EQ(String(keys[3]), "name");
	const NodePath sub = d["@subpath"];
	// Built by walking up the owners from Deep to Inner. Outer has no owner and stands for the
	// file, so its name is not part of the path.
	EXPECT_EQ(String(sub), "Inner/Deep");
	EXPECT_FALSE(sub.is_absolute());
	EXPECT_EQ(d["@path"].get_type(), Variant::STRING);
	expect_same(d["@path"], "res://stub_outer.zv");
	expect_same(d["hp"], 42); // the slot, not the getter
	expect_same(d["name"], "orc");
	// The object goes before it is rebuilt, so the copy can come only from the dictionary.
	zdelete(obj);

	const Variant made = run(F::OBJECT_DICT2INST, { dict });
	Object *copy = made.get_validated_object();
	ASSERT_NE(copy, nullptr);
	// The copy has to get the inner class named by the subpath, not the main class of the file.
	EXPECT_EQ(copy->get_script_instance()->get_script().ptr(), deep.ptr());
	expect_same(stub_instance(copy)->slots["hp"], 42); // the slot, not the setter
	expect_same(stub_instance(copy)->slots["name"], "orc");
	zdelete(copy);
}

TEST_F(ZVScriptFunctionsScriptLayerTest, ScriptFailuresGiveTheirMessages) {
	Ref<StubScript> loose;
	loose.instance(); // a main class with no file
	Ref<StubScript> foreign;
	foreign.instance();
	foreign->foreign = true;
	// Loads fine from its path but is not a script, which separates "invalid script" from "can't
	// load script".
	Ref<Resource> not_a_script;
	not_a_script.instance();
	not_a_script->set_path("res://stub_plain.tres");

	Dictionary bad_subclass;
	bad_subclass["@path"] = "res://stub_outer.zv";
	// The first step exists and the second does not, so the walk has to fail partway through.
	bad_subclass["@subpath"] = NodePath("Inner/Missing");
	Dictionary plain;
	plain["@path"] = "res://stub_plain.tres";

	Object *with_loose = znew(Object);
	with_loose->set_script(Variant(Ref<Script>(loose.ptr())));
	Object *with_foreign = znew(Object);
	with_foreign->set_script(Variant(Ref<Script>(foreign.ptr())));

	struct Case {
		F::Function func;
		Variant arg;
		const char *message;
	};
	// Both objects do have a script instance, so they get past the check for one. The loose script
	// then fails for lack of a path and the foreign one because cast_to_script gives null.
	const Case cases[] = {
		{ F::OBJECT_INST2DICT, with_loose, "Not based on a resource file" },
		{ F::OBJECT_INST2DICT, with_foreign, "Not based on a script" },
		{ F::OBJECT_DICT2INST, bad_subclass, "Invalid instance dictionary (invalid subclasses)" },
		{ F::OBJECT_DICT2INST, plain, "Invalid instance dictionary format (invalid script at @path)" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		CE err;
		const Variant ret = run(c.func, { c.arg }, err);
		EXPECT_EQ(err.error, CE::CALL_ERROR_INVALID_ARGUMENT);
		EXPECT_EQ(err.argument, 0);
		expect_same(ret, c.message);
	}
	zdelete(with_loose);
	zdelete(with_foreign);
}

TEST_F(ZVScriptFunctionsScriptLayerTest, DictToInstWhenNewGivesNoObject) {
	deep->init_fails = true;
	Dictionary d;
	d["@path"] = "res://stub_outer.zv";
	d["@subpath"] = NodePath("Inner/Deep");
	d["hp"] = 1;
	CE err;
	const Variant ret = run(F::OBJECT_DICT2INST, { d }, err);
	// The stub reports too few arguments with a count of 1, but the caller has to see an invalid
	// first argument: the dictionary passed to the function is what it can act on. The result is
	// nil here, not a message.
	EXPECT_EQ(err.error, CE::CALL_ERROR_INVALID_ARGUMENT);
	EXPECT_EQ(err.argument, 0);
	EXPECT_EQ(err.expected, Variant::DICTIONARY);
	EXPECT_EQ(ret.get_type(), Variant::NIL);
}

TEST_F(ZVScriptFunctionsScriptLayerTest, StackFunctionsReadTheLanguageFrames) {
	PrintCapture lines;
	run(F::STACK_PRINT, {});
	run(F::TEXT_PRINT_DEBUG, { "x", 1 });
	EXPECT_EQ(lines.lines, std::vector<std::string>{ "x1" }); // no frames: nothing but the text
	expect_same(run(F::STACK_GET, {}), Array());

	// The first entry is the innermost call, so it becomes frame 0 and supplies the location for
	// TEXT_PRINT_DEBUG.
	access.frames.push_back(frame("_ready", 3, "res://a.zv"));
	access.frames.push_back(frame("helper", 10, "res://b.zv"));
	// Drops what the run without frames printed, so the next comparison covers only the new
	// output.
	lines.lines.clear();
	run(F::STACK_PRINT, {});
	run(F::TEXT_PRINT_DEBUG, { "x", 1 });
	const std::vector<std::string> expected = {
		"Frame 0 - res://a.zv:3 in function '_ready'",
		"Frame 1 - res://b.zv:10 in function 'helper'",
		"x1\n   At: res://a.zv:3:_ready()",
	};
	// The location after "x1" belongs to the same printed entry, joined by a newline, so two
	// frames and one debug print make three entries, not four.
	EXPECT_EQ(lines.lines, expected);
	const Array stack = run(F::STACK_GET, {});
	// Stops here if the size is wrong, since the next line reads the first frame.
	ASSERT_EQ(stack.size(), 2);
	const Dictionary top = stack[0];
	expect_same(top["function"], "_ready");
	expect_same(top["line"], 3);
	expect_same(top["source"], "res://a.zv");
}
