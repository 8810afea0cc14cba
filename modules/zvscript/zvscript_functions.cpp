/*
 * Runs the functions a script can call by bare name, such as sin, print and range.
 * ZVScriptFunctions::call() resets the error, checks the argument count against function_info,
 * bundles arguments, result and error into a Call, and picks call_math, call_random, call_text or
 * call_other by where the function sits in the enum. The helpers return nothing and write their
 * outcome through that Call. Work that needs to know scripts and their members goes through the
 * ScriptAccess table, which has to be set before inst2dict and dict2inst can convert anything.
 * State that outlives a call is the access pointer, the shared random generator and the flag of a
 * one-time warning.
 */
#include "modules/zvscript/zvscript_functions.h"

#include "core/error/error_macros.h"
#include "core/io/json.h"
#include "core/io/resource_loader.h"
#include "core/io/variant_binary.h"
#include "core/io/variant_parser.h"
#include "core/log/print_string.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/object/func_ref.h"
#include "core/os/os.h"

// What the functions report names the dispatcher, ZVScriptFunctions::call,
// whichever helper below runs the function.
static const char *const REPORTING_FUNCTION = "call";

// One row per function, in index order: the script name, how many arguments
// it takes (max_args -1: any number) and whether the parser may fold it.
struct FunctionInfo {
	const char *name;
	// call() refuses a count outside these limits before any helper runs, so a helper may read
	// arguments below min_args without a check; the optional ones up to max_args need a look at
	// Call::count first.
	int min_args;
	int max_args;
	// Folding runs the function at parse time, so a row like randi must stay false, or one random
	// number would be baked into the script.
	bool deterministic;
};

// Indexed directly by the enum value, so a new row needs its enumerator at the same position. The
// size comes from FUNC_MAX: a surplus row does not compile, but a missing one leaves a zeroed row
// at the end, with a null name and no arguments allowed.
static const FunctionInfo function_info[ZVScriptFunctions::FUNC_MAX] = {
	{ "sin", 1, 1, true },
	{ "cos", 1, 1, true },
	{ "tan", 1, 1, true },
	{ "sinh", 1, 1, true },
	{ "cosh", 1, 1, true },
	{ "tanh", 1, 1, true },
	{ "asin", 1, 1, true },
	{ "acos", 1, 1, true },
	{ "atan", 1, 1, true },
	{ "atan2", 2, 2, true },
	{ "sqrt", 1, 1, true },
	{ "fmod", 2, 2, true },
	{ "fposmod", 2, 2, true },
	{ "posmod", 2, 2, true },
	{ "floor", 1, 1, true },
	{ "ceil", 1, 1, true },
	{ "round", 1, 1, true },
	{ "abs", 1, 1, true },
	{ "sign", 1, 1, true },
	{ "pow", 2, 2, true },
	{ "log", 1, 1, true },
	{ "exp", 1, 1, true },
	{ "is_nan", 1, 1, true },
	{ "is_inf", 1, 1, true },
	// The approximate comparisons and lerp_angle are left to run time.
	{ "is_equal_approx", 2, 2, false },
	{ "is_zero_approx", 1, 1, false },
	{ "ease", 2, 2, true },
	{ "decimals", 1, 1, true },
	{ "step_decimals", 1, 1, true },
	{ "stepify", 2, 2, true },
	{ "lerp", 3, 3, true },
	{ "lerp_angle", 3, 3, false },
	{ "inverse_lerp", 3, 3, true },
	{ "range_lerp", 5, 5, true },
	{ "smoothstep", 3, 3, true },
	{ "move_toward", 3, 3, true },
	{ "dectime", 3, 3, true },
	{ "randomize", 0, 0, false },
	{ "randi", 0, 0, false },
	{ "randf", 0, 0, false },
	{ "rand_range", 2, 2, false },
	{ "seed", 1, 1, false },
	{ "rand_seed", 1, 1, false },
	{ "deg2rad", 1, 1, true },
	{ "rad2deg", 1, 1, true },
	{ "linear2db", 1, 1, true },
	{ "db2linear", 1, 1, true },
	{ "polar2cartesian", 2, 2, true },
	{ "cartesian2polar", 2, 2, true },
	{ "wrapi", 3, 3, true },
	{ "wrapf", 3, 3, true },
	{ "max", 2, 2, true },
	{ "min", 2, 2, true },
	{ "clamp", 3, 3, true },
	{ "nearest_po2", 1, 1, true },
	{ "weakref", 1, 1, false },
	{ "funcref", 2, 2, false },
	{ "convert", 2, 2, true },
	{ "typeof", 1, 1, true },
	{ "type_exists", 1, 1, true },
	{ "char", 1, 1, true },
	{ "ord", 1, 1, true },
	{ "str", 0, -1, true },
	{ "print", 0, -1, false },
	{ "printt", 0, -1, false },
	{ "prints", 0, -1, false },
	{ "printerr", 0, -1, false },
	{ "printraw", 0, -1, false },
	{ "print_debug", 0, -1, false },
	{ "push_error", 1, 1, false },
	{ "push_warning", 1, 1, false },
	{ "var2str", 1, 1, false },
	{ "str2var", 1, 1, false },
	{ "var2bytes", 1, 2, false },
	{ "bytes2var", 1, 2, false },
	{ "range", 1, 3, false },
	{ "load", 1, 1, false },
	{ "inst2dict", 1, 1, false },
	{ "dict2inst", 1, 1, false },
	{ "validate_json", 1, 1, false },
	{ "parse_json", 1, 1, false },
	{ "to_json", 1, 1, false },
	{ "hash", 1, 1, false },
	{ "Color8", 3, 4, true },
	{ "ColorN", 1, 2, false },
	{ "print_stack", 0, 0, false },
	{ "get_stack", 0, 0, false },
	{ "instance_from_id", 1, 1, false },
	{ "len", 1, 1, true },
	{ "is_instance_valid", 1, 1, false },
};

// Borrowed, not copied, so the table handed in must outlive its use here. While it is null,
// stack_frames() gives an empty array, and inst2dict on an object and dict2inst end in a call
// error.
static const ZVScriptFunctions::ScriptAccess *script_access = nullptr;

void ZVScriptFunctions::set_script_access(const ScriptAccess *p_access) {
	script_access = p_access;
}

const ZVScriptFunctions::ScriptAccess *ZVScriptFunctions::get_script_access() {
	return script_access;
}

const char *ZVScriptFunctions::get_func_name(Function p_func) {
	FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return function_info[p_func].name;
}

// An index outside the table answers false, which keeps an unknown function from being folded.
bool ZVScriptFunctions::is_deterministic(Function p_func) {
	FAIL_INDEX_V(p_func, FUNC_MAX, false);
	return function_info[p_func].deterministic;
}

namespace {

typedef Variant::CallError CallError;

// Arguments of one call; r_ret and r_error are the caller's.
struct Call {
	// Borrowed from the caller for the length of one call; ret and error are references, so what a
	// helper writes is at once what the caller sees.
	const Variant **args;
	int count;
	Variant &ret;
	CallError &error;

	const Variant &arg(int p_index) const { return *args[p_index]; }
	// The converting readers set no call error whatever the argument holds. A function that has to
	// refuse a type must test it before reading.
	double real(int p_index) const { return (double)*args[p_index]; }
	// Rounds to float precision: the integer 16777217 arrives as 16777216.
	float real32(int p_index) const { return (float)*args[p_index]; }
	int64_t int64(int p_index) const { return (int64_t)*args[p_index]; }

	// Leaves ret alone, so the caller decides whether nil or an explaining text goes with the
	// error.
	void invalid_argument(int p_index, Variant::Type p_expected) {
		error.error = CallError::CALL_ERROR_INVALID_ARGUMENT;
		error.argument = p_index;
		error.expected = p_expected;
	}
	// Fails unless argument p_index has type p_type.
	bool require(int p_index, Variant::Type p_type) {
		if (args[p_index]->get_type() == p_type) {
			return true;
		}
		// Error and nil result are both in place when false is returned, so the caller has nothing
		// left to do but stop.
		invalid_argument(p_index, p_type);
		ret = Variant();
		return false;
	}
};

// x >= 0: floor(x + 0.5); otherwise the mirror image, so halves round away
// from zero on both sides.
double round_half_away(double p_x) {
	// 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0) = -3, where a plain floor(x + 0.5) would
	// turn -2.5 into -2. NaN fails the comparison, takes the second branch and stays NaN.
	return p_x >= 0 ? Math::floor(p_x + 0.5) : -Math::floor(-p_x + 0.5);
}

// Truncating remainder on 32-bit integers, lifted by a positive divisor.
// A zero divisor, and INT_MIN by -1, would trap: both give 0.
int64_t script_posmod(int p_a, int p_b) {
	// For -1 the answer is exact, since each integer divides by it without remainder; only the
	// zero divisor needs a made-up result.
	if (p_b == 0 || p_b == -1) {
		return 0;
	}
	int r = p_a % p_b;
	// C++ gives the remainder the sign of the dividend: -7 by 3 leaves -1, lifted to 2. With a
	// negative divisor nothing is added, so -7 by -3 stays -1.
	if (r < 0 && p_b > 0) {
		r += p_b;
	}
	return r;
}

// Converts the arguments and hands them to Math, apart from the cases that choose by type or
// compute in place. A case that refuses its argument leaves ret at the nil call() put there.
void call_math(ZVScriptFunctions::Function p_func, Call &c) {
	typedef ZVScriptFunctions F;
	switch (p_func) {
		case F::MATH_SIN: c.ret = Math::sin(c.real(0)); break;
		case F::MATH_COS: c.ret = Math::cos(c.real(0)); break;
		case F::MATH_TAN: c.ret = Math::tan(c.real(0)); break;
		case F::MATH_SINH: c.ret = Math::sinh(c.real(0)); break;
		case F::MATH_COSH: c.ret = Math::cosh(c.real(0)); break;
		case F::MATH_TANH: c.ret = Math::tanh(c.real(0)); break;
		case F::MATH_ASIN: c.ret = Math::asin(c.real(0)); break;
		case F::MATH_ACOS: c.ret = Math::acos(c.real(0)); break;
		case F::MATH_ATAN: c.ret = Math::atan(c.real(0)); break;
		case F::MATH_ATAN2: c.ret = Math::atan2(c.real(0), c.real(1)); break;
		case F::MATH_SQRT: c.ret = Math::sqrt(c.real(0)); break;
		case F::MATH_FMOD: c.ret = Math::fmod(c.real(0), c.real(1)); break;
		case F::MATH_FPOSMOD: c.ret = Math::fposmod(c.real(0), c.real(1)); break;
		// script_posmod works on int, so both arguments are narrowed to 32 bits first.
		case F::MATH_POSMOD: c.ret = script_posmod((int)c.arg(0), (int)c.arg(1)); break;
		case F::MATH_FLOOR: c.ret = Math::floor(c.real(0)); break;
		case F::MATH_CEIL: c.ret = Math::ceil(c.real(0)); break;
		case F::MATH_ROUND: c.ret = round_half_away(c.real(0)); break;
		case F::MATH_ABS:
			// The result keeps the argument's type, so a large integer does not lose digits on a
			// trip through a real. Types other than INT and REAL are refused rather than
			// converted; sign below follows the same rule.
			if (c.arg(0).get_type() == Variant::INT) {
				c.ret = Math::abs(c.int64(0));
			} else if (c.arg(0).get_type() == Variant::REAL) {
				c.ret = Math::abs(c.real(0));
			} else {
				c.invalid_argument(0, Variant::REAL);
			}
			break;
		case F::MATH_SIGN:
			if (c.arg(0).get_type() == Variant::INT) {
				c.ret = Math::sign(c.int64(0));
			} else if (c.arg(0).get_type() == Variant::REAL) {
				c.ret = (double)Math::sign(c.real32(0));
			} else {
				c.invalid_argument(0, Variant::REAL);
			}
			break;
		case F::MATH_POW: c.ret = Math::pow(c.real(0), c.real(1)); break;
		case F::MATH_LOG: c.ret = Math::log(c.real(0)); break;
		case F::MATH_EXP: c.ret = Math::exp(c.real(0)); break;
		case F::MATH_IS_NAN: c.ret = Math::is_nan(c.real(0)); break;
		case F::MATH_IS_INF: c.ret = Math::is_inf(c.real(0)); break;
		// Both values are rounded to float before the comparison, so 16777217 and 16777216 already
		// count as equal here.
		case F::MATH_IS_EQUAL_APPROX: c.ret = Math::is_equal_approx(c.real32(0), c.real32(1)); break;
		case F::MATH_IS_ZERO_APPROX: c.ret = Math::is_zero_approx(c.real32(0)); break;
		case F::MATH_EASE: c.ret = Math::ease(c.real(0), c.real(1)); break;
		case F::MATH_DECIMALS: {
			// Static, so the warning appears once per process and not on each call. The result is
			// the same as that of step_decimals.
			static bool warned = false;
			if (!warned) {
				warned = true;
				_err_print_error(REPORTING_FUNCTION, __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.",
						"ZVScript method 'decimals' is deprecated and has been renamed to 'step_decimals', please update your code accordingly.", ERR_HANDLER_WARNING);
			}
			c.ret = Math::step_decimals(c.real(0));
		} break;
		case F::MATH_STEP_DECIMALS: c.ret = Math::step_decimals(c.real(0)); break;
		case F::MATH_STEPIFY: c.ret = Math::stepify(c.real(0), c.real(1)); break;
		case F::MATH_LERP: {
			// Vectors and colors are blended only when both ends have the same type: halfway from
			// (0, 0) to (10, 20) is (5, 10). Any other pair, a Vector2 with a Color included, is
			// read as two numbers, and there the weight keeps double precision.
			const Variant::Type type = c.arg(0).get_type();
			const real_t weight = c.real32(2);
			if (type == c.arg(1).get_type() && type == Variant::VECTOR2) {
				c.ret = ((Vector2)c.arg(0)).linear_interpolate((Vector2)c.arg(1), weight);
			} else if (type == c.arg(1).get_type() && type == Variant::VECTOR3) {
				c.ret = ((Vector3)c.arg(0)).linear_interpolate((Vector3)c.arg(1), weight);
			} else if (type == c.arg(1).get_type() && type == Variant::COLOR) {
				c.ret = ((Color)c.arg(0)).linear_interpolate((Color)c.arg(1), weight);
			} else {
				c.ret = Math::lerp(c.real(0), c.real(1), c.real(2));
			}
		} break;
		case F::MATH_LERP_ANGLE: c.ret = Math::lerp_angle(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_INVERSE_LERP: c.ret = Math::inverse_lerp(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_RANGE_LERP: c.ret = Math::range_lerp(c.real(0), c.real(1), c.real(2), c.real(3), c.real(4)); break;
		case F::MATH_SMOOTHSTEP: c.ret = Math::smoothstep(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_MOVE_TOWARD: c.ret = Math::move_toward(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_DECTIME: c.ret = Math::dectime(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_DEG2RAD: c.ret = Math::deg2rad(c.real(0)); break;
		case F::MATH_RAD2DEG: c.ret = Math::rad2deg(c.real(0)); break;
		case F::MATH_LINEAR2DB: c.ret = Math::linear2db(c.real(0)); break;
		case F::MATH_DB2LINEAR: c.ret = Math::db2linear(c.real(0)); break;
		case F::MATH_POLAR2CARTESIAN: {
			// The angle is in radians: length 2 at angle 0 gives (2, 0).
			const double r = c.real(0);
			const double angle = c.real(1);
			c.ret = Vector2(r * Math::cos(angle), r * Math::sin(angle));
		} break;
		case F::MATH_CARTESIAN2POLAR: {
			const double x = c.real(0);
			const double y = c.real(1);
			// x = 3 and y = 4 give length sqrt(25) = 5 and an angle of about 0.927 radians. atan2
			// takes y first and uses both signs, so the angle lands in the right quadrant, which y
			// / x alone could not tell.
			c.ret = Vector2(Math::sqrt(x * x + y * y), Math::atan2(y, x));
		} break;
		case F::MATH_WRAPI: c.ret = Math::wrapi(c.int64(0), c.int64(1), c.int64(2)); break;
		case F::MATH_WRAPF: c.ret = Math::wrapf(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_MAX:
		case F::MATH_MIN: {
			// Two integers are compared in 64 bits and give an integer. One real among them moves
			// both to float and makes the result real, so max(3, 2.5) is 3.0 and not 3.
			const bool want_max = p_func == F::MATH_MAX;
			if (c.arg(0).get_type() == Variant::INT && c.arg(1).get_type() == Variant::INT) {
				const int64_t a = c.int64(0);
				const int64_t b = c.int64(1);
				c.ret = want_max ? MAX(a, b) : MIN(a, b);
			} else {
				const float a = c.real32(0);
				const float b = c.real32(1);
				c.ret = want_max ? MAX(a, b) : MIN(a, b);
			}
		} break;
		case F::MATH_CLAMP:
			// Integers stay exact only if value and both limits are integers; a single real sends
			// all three through float.
			if (c.arg(0).get_type() == Variant::INT && c.arg(1).get_type() == Variant::INT && c.arg(2).get_type() == Variant::INT) {
				const int64_t v = c.int64(0);
				const int64_t lo = c.int64(1);
				const int64_t hi = c.int64(2);
				// The lower limit is tested first, which settles reversed limits: with lo = 10 and
				// hi = 0, the value 5 gives 10, while 20 passes the first test and gives 0.
				c.ret = v < lo ? lo : (v > hi ? hi : v);
			} else {
				const float v = c.real32(0);
				const float lo = c.real32(1);
				const float hi = c.real32(2);
				c.ret = v < lo ? lo : (v > hi ? hi : v);
			}
			break;
		// Only the low 32 bits of the argument count.
		case F::MATH_NEAREST_PO2: c.ret = (int64_t)Math::nearest_po2((uint32_t)c.int64(0)); break;
		default: break;
	}
}

void call_random(ZVScriptFunctions::Function p_func, Call &c) {
	typedef ZVScriptFunctions F;
	// The engine-wide default generator, not a private one: seed() and randomize() from a script
	// also change the numbers that other users of Math::default_rand get.
	RandomPCG &rng = Math::default_rand;
	switch (p_func) {
		case F::RANDOM_RANDOMIZE: {
			// Time alone would give the same seed to runs started together;
			// mixing in the state keeps successive reseeds apart.
			const uint64_t ticks = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
			// Unsigned 64-bit arithmetic, so the product wraps on overflow. Without an OS, ticks
			// is 0, the product vanishes and the seed is the same constant each time.
			rng.seed(ticks * rng.get_state() + RandomPCG::DEFAULT_INC);
		} break;
		case F::RANDOM_RANDI: c.ret = (int64_t)rng.rand(); break;
		case F::RANDOM_RANDF: c.ret = rng.randf(); break;
		case F::RANDOM_RAND_RANGE: c.ret = rng.random(c.real(0), c.real(1)); break;
		case F::RANDOM_SEED: rng.seed((uint64_t)c.arg(0)); break;
		case F::RANDOM_RAND_SEED: {
			// A local copy, because rand_from_seed gets a pointer to it. What the copy holds after
			// the call is returned as the second element, for the script to pass to its next
			// rand_seed.
			uint64_t seed = (uint64_t)c.arg(0);
			const uint32_t r = Math::rand_from_seed(&seed);
			Array pair;
			// Widened from unsigned, so the upper half of the range stays positive: 4294967295
			// does not turn into -1.
			pair.push_back((int64_t)r);
			pair.push_back((int64_t)seed);
			c.ret = pair;
		} break;
		default: break;
	}
}

// Puts the separator between arguments, not after the last: 1 and "a" joined by a space give "1
// a". No arguments give an empty string, so print() writes an empty line.
String concatenate(const Call &c, const char *p_separator) {
	String str;
	for (int i = 0; i < c.count; i++) {
		if (i > 0) {
			str += p_separator;
		}
		str += c.arg(i).stringify();
	}
	return str;
}

// The language's frames from level 0; none without a language.
Array stack_frames() {
	const ZVScriptFunctions::ScriptAccess *access = ZVScriptFunctions::get_script_access();
	return access ? access->get_stack() : Array();
}

// str is the one function here that returns a value; the others write their text out and leave
// nil.
void call_text(ZVScriptFunctions::Function p_func, Call &c) {
	typedef ZVScriptFunctions F;
	switch (p_func) {
		case F::TEXT_STR: c.ret = concatenate(c, ""); break;
		case F::TEXT_PRINT: print_line(concatenate(c, "")); break;
		case F::TEXT_PRINTT: print_line(concatenate(c, "\t")); break;
		case F::TEXT_PRINTS: print_line(concatenate(c, " ")); break;
		case F::TEXT_PRINTERR: print_error(concatenate(c, "")); break;
		case F::TEXT_PRINTRAW:
			if (OS::get_singleton()) {
				// The text goes in as an argument to "%s", so a percent sign in it is not read as
				// a format. The temporary UTF-8 buffer lives until the end of this statement,
				// which is as long as print needs it.
				OS::get_singleton()->print("%s", concatenate(c, "").utf8().get_data());
			}
			break;
		case F::TEXT_PRINT_DEBUG: {
			String str = concatenate(c, "");
			const Array frames = stack_frames();
			if (frames.size() > 0) {
				const Dictionary top = frames[0];
				str += "\n   At: " + String(top["source"]) + ":" + itos((int64_t)top["line"]) + ":" + String(top["function"]) + "()";
			}
			print_line(str);
		} break;
		case F::TEXT_PUSH_ERROR:
		case F::TEXT_PUSH_WARNING: {
			// Unlike the print functions, these do not convert: a number is refused as an invalid
			// argument and nothing is reported.
			if (!c.require(0, Variant::STRING)) {
				break;
			}
			const String message = c.arg(0);
			_err_print_error(REPORTING_FUNCTION, __FILE__, __LINE__, message, "", p_func == F::TEXT_PUSH_ERROR ? ERR_HANDLER_ERROR : ERR_HANDLER_WARNING);
		} break;
		default: break;
	}
}

// range(n), range(from, to) and range(from, to, step) on 32-bit integers.
// Elements are computed in 64 bits and the array gets exactly the count it
// was sized to, so no element can step past the end.
void call_range(Call &c) {
	int64_t from = 0;
	int64_t to = 0;
	int64_t step = 1;
	if (c.count == 1) {
		to = (int)c.arg(0);
	} else {
		from = (int)c.arg(0);
		to = (int)c.arg(1);
		if (c.count == 3) {
			step = (int)c.arg(2);
		}
	}
	// Must come before the count below, which divides by step. The reason travels as text in ret,
	// next to the error.
	if (step == 0) {
		c.error.error = CallError::CALL_ERROR_INVALID_METHOD;
		c.ret = "Step argument is zero!";
		return;
	}
	Array arr;
	// A range that points away from its end is empty and not an error: range(5, 5) and range(0, 5,
	// -1) both give an empty array. Past this test the distance is at least 1 in the direction of
	// step.
	if ((step > 0 && from >= to) || (step < 0 && from <= to)) {
		c.ret = arr;
		return;
	}
	// Division rounded up: range(0, 10, 3) gives 9 / 3 + 1 = 4 elements, 0, 3, 6 and 9, and
	// range(10, 0, -3) also gives 4, namely 10, 7, 4 and 1. Negating step cannot overflow, as it
	// is a 32-bit value held in 64 bits.
	const int64_t count = step > 0 ? (to - from - 1) / step + 1 : (from - to - 1) / (-step) + 1;
	// The count can exceed an int: from -2147483648 to 2147483647 by 1 makes 4294967295 elements.
	// The limit is tested before the cast, which would otherwise hand resize a wrong size.
	if (count > INT32_MAX || arr.resize((int)count) != OK) {
		c.error.error = CallError::CALL_ERROR_INVALID_METHOD;
		return;
	}
	for (int64_t k = 0; k < count; k++) {
		arr[(int)k] = from + k * step;
	}
	c.ret = arr;
}

// The result text of the failures that name one: the argument is invalid.
void fail_with_message(Call &c, int p_index, Variant::Type p_expected, const char *p_message) {
	c.invalid_argument(p_index, p_expected);
	c.ret = p_message;
}

// Turns a script instance into a dictionary that call_dict2inst can read back: "@path" is the file
// of the outermost script, "@subpath" the inner classes leading to the instance's own, and the
// remaining keys are members. Nil gives nil without an error.
void call_inst2dict(Call &c) {
	const Variant &value = c.arg(0);
	if (value.get_type() == Variant::NIL) {
		return;
	}
	if (value.get_type() != Variant::OBJECT) {
		c.invalid_argument(0, Variant::OBJECT);
		return;
	}
	const ZVScriptFunctions::ScriptAccess *access = ZVScriptFunctions::get_script_access();
	Object *obj = value.get_validated_object();
	ScriptInstance *instance = obj ? obj->get_script_instance() : nullptr;
	// The language is compared by name before the instance reaches get_member below, so instances
	// of other script languages stop here. An object that no longer exists fails the same way,
	// through a null instance.
	if (!access || !instance || !instance->get_language() || instance->get_language()->get_name() != "ZVScript") {
		fail_with_message(c, 0, Variant::OBJECT, "Not a script with an instance");
		return;
	}
	// Holds a reference for the rest of the function, while script and outer are plain pointers.
	Ref<Script> own_script = instance->get_script();
	Script *script = access->cast_to_script(own_script.ptr());
	if (!script) {
		fail_with_message(c, 0, Variant::OBJECT, "Not based on a script");
		return;
	}
	// Inner-class names, collected inside out, then read from the outermost
	// script inwards.
	Vector<StringName> inside_out;
	const Script *outer = script;
	// For class C inside B inside script A, the walk collects C, then B, and stops with outer at
	// A, which has no owner. The reversal below gives B, C, the order in which dict2inst descends.
	for (Script *owner = access->get_owner_script(outer); owner; owner = access->get_owner_script(outer)) {
		inside_out.push_back(access->get_inner_class_name(outer));
		outer = owner;
	}
	Vector<StringName> names;
	for (int i = inside_out.size() - 1; i >= 0; i--) {
		names.push_back(inside_out[i]);
	}
	const String path = access->get_script_path(outer);
	// dict2inst loads the script again from this path, so a script without a resource file of its
	// own could not be restored.
	if (!path.is_resource_file()) {
		fail_with_message(c, 0, Variant::OBJECT, "Not based on a resource file");
		return;
	}
	Dictionary d;
	d["@subpath"] = NodePath(names, false);
	d["@path"] = path;
	Vector<StringName> members;
	access->get_member_names(script, members);
	for (int i = 0; i < members.size(); i++) {
		const Variant key = String(members[i]);
		Variant member;
		// A key already present is kept: a name listed twice stores its first value, and no member
		// can replace "@path" or "@subpath". A member that get_member cannot deliver is left out.
		if (!d.has(key) && access->get_member(instance, members[i], member)) {
			d[key] = member;
		}
	}
	c.ret = d;
}

// Rebuilds an instance from what call_inst2dict wrote: load the outermost script, descend to the
// inner class, construct, then fill in the members. The instance reaches ret at the very end, so a
// failure leaves nil or a message there.
void call_dict2inst(Call &c) {
	if (!c.require(0, Variant::DICTIONARY)) {
		return;
	}
	const Dictionary d = c.arg(0);
	if (!d.has("@path")) {
		fail_with_message(c, 0, Variant::DICTIONARY, "Invalid instance dictionary format (missing @path)");
		return;
	}
	// Stays in scope to the end of the function and keeps the loaded script referenced while
	// script points to it.
	RES res = ResourceLoader::load(d["@path"]);
	if (res.is_null()) {
		fail_with_message(c, 0, Variant::DICTIONARY, "Invalid instance dictionary format (can't load script at @path)");
		return;
	}
	const ZVScriptFunctions::ScriptAccess *access = ZVScriptFunctions::get_script_access();
	Script *script = access ? access->cast_to_script(res.ptr()) : nullptr;
	if (!script) {
		fail_with_message(c, 0, Variant::DICTIONARY, "Invalid instance dictionary format (invalid script at @path)");
		return;
	}
	// Holds each inner class while it is the current script.
	Ref<Script> held;
	// Without this key the outermost script itself is instanced.
	if (d.has("@subpath")) {
		const NodePath sub = d["@subpath"];
		for (int i = 0; i < sub.get_name_count(); i++) {
			// The next class is looked up while held still references the current one; the
			// assignment then lets the old one go. Names B and C lead from A to B and then to C.
			held = access->get_inner_class(script, sub.get_name(i));
			script = held.is_valid() ? access->cast_to_script(held.ptr()) : nullptr;
			if (!script) {
				fail_with_message(c, 0, Variant::DICTIONARY, "Invalid instance dictionary (invalid subclasses)");
				return;
			}
		}
	}
	CallError construct_error;
	const Variant made = access->instance_new(script, construct_error);
	Object *obj = made.get_validated_object();
	ScriptInstance *instance = obj ? obj->get_script_instance() : nullptr;
	if (construct_error.error != CallError::CALL_OK || !instance) {
		// For example an _init that takes arguments: there is nothing to fill.
		c.invalid_argument(0, Variant::DICTIONARY);
		return;
	}
	// The instance is constructed by now, so values from the dictionary replace what construction
	// set. Members without an entry keep their fresh values, and entries that match no member are
	// ignored.
	Vector<StringName> members;
	access->get_member_names(script, members);
	for (int i = 0; i < members.size(); i++) {
		const Variant key = String(members[i]);
		if (d.has(key)) {
			access->set_member(instance, members[i], d[key]);
		}
	}
	c.ret = made;
}

void call_var2bytes(Call &c) {
	bool full_objects = false;
	if (c.count == 2) {
		if (!c.require(1, Variant::BOOL)) {
			return;
		}
		full_objects = c.arg(1);
	}
	static const char *unserializable = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
	int len = 0;
	// First of two passes: with a null buffer the encoder only reports the length, which sizes the
	// array for the second pass.
	if (encode_variant(c.arg(0), nullptr, len, full_objects) != OK) {
		fail_with_message(c, 0, Variant::NIL, unserializable);
		return;
	}
	PoolByteArray bytes;
	if (bytes.resize(len) != OK) {
		fail_with_message(c, 0, Variant::NIL, unserializable);
		return;
	}
	Error err;
	{
		PoolByteArray::Write w = bytes.write();
		// Needs the same full_objects as the measuring pass, or the bytes written might not match
		// the length reserved. The enclosing braces end the write access before the array is
		// handed out.
		err = encode_variant(c.arg(0), w.ptr(), len, full_objects);
	}
	if (err != OK) {
		fail_with_message(c, 0, Variant::NIL, unserializable);
		return;
	}
	c.ret = bytes;
}

void call_bytes2var(Call &c) {
	// Objects are decoded only when the script passes true as second argument. The flag is checked
	// before the data, so if both have the wrong type the error names argument 1.
	bool allow_objects = false;
	if (c.count == 2) {
		if (!c.require(1, Variant::BOOL)) {
			return;
		}
		allow_objects = c.arg(1);
	}
	if (!c.require(0, Variant::POOL_BYTE_ARRAY)) {
		return;
	}
	const PoolByteArray bytes = c.arg(0);
	Variant value;
	Error err;
	{
		PoolByteArray::Read r = bytes.read();
		// Decodes into a local value, so a failure halfway leaves no partial result in ret; the
		// script gets the message instead.
		err = decode_variant(value, r.ptr(), bytes.size(), nullptr, allow_objects);
	}
	if (err != OK) {
		fail_with_message(c, 0, Variant::POOL_BYTE_ARRAY, "Not enough bytes for decoding bytes, or invalid format.");
		return;
	}
	c.ret = value;
}

// Takes each function that the ranges in call() do not claim. One that has no case here falls to
// the default and returns nil without an error.
void call_other(ZVScriptFunctions::Function p_func, Call &c) {
	typedef ZVScriptFunctions F;
	switch (p_func) {
		case F::OBJECT_WEAKREF: {
			const Variant &value = c.arg(0);
			// Nil is accepted and yields a WeakRef to nothing; other values that are not objects
			// are refused.
			if (value.get_type() != Variant::NIL && value.get_type() != Variant::OBJECT) {
				c.invalid_argument(0, Variant::OBJECT);
				break;
			}
			Ref<WeakRef> wref;
			wref.instance();
			// Only the id is kept: a Reference is not held by its weakref.
			wref->set_obj(value.get_validated_object());
			c.ret = wref;
		} break;
		case F::OBJECT_FUNCREF: {
			if (!c.require(0, Variant::OBJECT)) {
				break;
			}
			const Variant::Type name_type = c.arg(1).get_type();
			if (name_type != Variant::STRING && name_type != Variant::NODE_PATH) {
				c.invalid_argument(1, Variant::STRING);
				break;
			}
			Ref<FuncRef> fref;
			fref.instance();
			// An object that is gone does not fail the call: the FuncRef is returned with its
			// function name but without an instance.
			if (Object *obj = c.arg(0).get_validated_object()) {
				fref->set_instance(obj);
			}
			fref->set_function(StringName(String(c.arg(1))));
			c.ret = fref;
		} break;
		case F::TYPE_CONVERT: {
			const int64_t type = c.int64(1);
			// Checked on the 64-bit number before the cast, since an out-of-range value must not
			// become a Variant::Type.
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				fail_with_message(c, 1, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants.");
				break;
			}
			const Variant *value = &c.arg(0);
			// construct gets c.error itself, so a conversion it cannot do is reported to the
			// caller from there.
			c.ret = Variant::construct((Variant::Type)type, &value, 1, c.error, true);
		} break;
		case F::TYPE_TYPEOF: c.ret = (int64_t)c.arg(0).get_type(); break;
		case F::TYPE_EXISTS: c.ret = ClassDB::class_exists(StringName(String(c.arg(0)))); break;
		case F::TEXT_CHAR: c.ret = String::chr((char32_t)(uint32_t)c.int64(0)); break;
		case F::TEXT_ORD: {
			if (!c.require(0, Variant::STRING)) {
				break;
			}
			const String text = c.arg(0);
			// Exactly one character: "A" gives 65, while an empty string and "AB" both fail.
			if (text.length() != 1) {
				fail_with_message(c, 0, Variant::STRING, "Expected a string of length 1 (a character).");
				break;
			}
			c.ret = (int64_t)text[0];
		} break;
		case F::SERIAL_VAR2STR: {
			String text;
			(void)VariantWriter::write_to_string(c.arg(0), text);
			c.ret = text;
		} break;
		case F::SERIAL_STR2VAR: { // trusted text only: objects are built as written
			if (!c.require(0, Variant::STRING)) {
				break;
			}
			const String text = c.arg(0);
			// Starts out as the input, so if the parser writes nothing the script gets its own
			// text back. The parser's error is dropped, and the call counts as successful.
			c.ret = text;
			VariantParser::StreamString stream(text);
			String error;
			int line = 0;
			(void)VariantParser::parse(&stream, c.ret, error, line);
		} break;
		case F::SERIAL_VAR2BYTES: call_var2bytes(c); break;
		case F::SERIAL_BYTES2VAR: call_bytes2var(c); break;
		case F::GEN_RANGE: call_range(c); break;
		case F::RESOURCE_LOAD:
			if (c.require(0, Variant::STRING)) {
				c.ret = ResourceLoader::load(c.arg(0));
			}
			break;
		case F::OBJECT_INST2DICT: call_inst2dict(c); break;
		case F::OBJECT_DICT2INST: call_dict2inst(c); break;
		case F::JSON_VALIDATE:
		case F::JSON_PARSE: {
			if (!c.require(0, Variant::STRING)) {
				break;
			}
			Variant value;
			String error;
			int line = 0;
			const Error err = JSON::parse(c.arg(0), value, error, line);
			// validate_json answers with an empty string for valid text and with line and reason
			// otherwise, such as "3:" followed by the message. parse_json logs the failure and
			// returns nil, without a call error.
			if (p_func == F::JSON_VALIDATE) {
				c.ret = err == OK ? String() : itos(line) + ":" + error;
			} else if (err == OK) {
				c.ret = value;
			} else {
				_err_print_error(REPORTING_FUNCTION, __FILE__, __LINE__, "Error parsing JSON at line " + itos(line) + ": " + error);
			}
		} break;
		case F::JSON_PRINT: c.ret = JSON::print(c.arg(0)); break;
		case F::VALUE_HASH: c.ret = (int64_t)c.arg(0).hash(); break;
		case F::COLOR_COLOR8: {
			// Channels are scaled from 0-255 to 0-1, so 51 becomes 0.2, and a missing alpha means
			// opaque. Nothing is clamped here: 510 gives 2.0.
			const float alpha = c.count == 4 ? c.real32(3) / 255.0f : 1.0f;
			c.ret = Color(c.real32(0) / 255.0f, c.real32(1) / 255.0f, c.real32(2) / 255.0f, alpha);
		} break;
		case F::COLOR_COLORN: {
			if (!c.require(0, Variant::STRING)) {
				break;
			}
			Color color = Color::named(c.arg(0));
			// The optional second argument replaces whatever alpha the named color came with.
			if (c.count == 2) {
				color.a = c.real32(1);
			}
			c.ret = color;
		} break;
		case F::STACK_PRINT: {
			const Array frames = stack_frames();
			for (int i = 0; i < frames.size(); i++) {
				const Dictionary frame = frames[i];
				print_line("Frame " + itos(i) + " - " + String(frame["source"]) + ":" + itos((int64_t)frame["line"]) + " in function '" + String(frame["function"]) + "'");
			}
		} break;
		case F::STACK_GET: c.ret = stack_frames(); break;
		case F::OBJECT_FROM_ID: {
			const Variant::Type type = c.arg(0).get_type();
			if (type != Variant::INT && type != Variant::REAL) {
				c.invalid_argument(0, Variant::INT);
				break;
			}
			// Ids are 64-bit and never reused: truncating would alias them.
			c.ret = ObjectDB::get_instance((ObjectID)(uint64_t)c.arg(0));
		} break;
		case F::VALUE_LEN: {
			const Variant &value = c.arg(0);
			// Strings count characters and dictionaries count pairs. A type without a case fails
			// with a message, objects included.
			switch (value.get_type()) {
				case Variant::STRING: c.ret = (int64_t)String(value).length(); break;
				case Variant::DICTIONARY: c.ret = (int64_t)Dictionary(value).size(); break;
				case Variant::ARRAY: c.ret = (int64_t)Array(value).size(); break;
				case Variant::POOL_BYTE_ARRAY: c.ret = (int64_t)PoolByteArray(value).size(); break;
				case Variant::POOL_INT_ARRAY: c.ret = (int64_t)PoolIntArray(value).size(); break;
				case Variant::POOL_REAL_ARRAY: c.ret = (int64_t)PoolRealArray(value).size(); break;
				case Variant::POOL_STRING_ARRAY: c.ret = (int64_t)PoolStringArray(value).size(); break;
				case Variant::POOL_VECTOR2_ARRAY: c.ret = (int64_t)PoolVector2Array(value).size(); break;
				case Variant::POOL_VECTOR3_ARRAY: c.ret = (int64_t)PoolVector3Array(value).size(); break;
				case Variant::POOL_COLOR_ARRAY: c.ret = (int64_t)PoolColorArray(value).size(); break;
				default: fail_with_message(c, 0, Variant::OBJECT, "Object can't provide a length."); break;
			}
		} break;
		case F::OBJECT_IS_VALID: {
			// A value that is not an object gives false instead of an error, so scripts can test
			// anything with it.
			Object *obj = c.arg(0).get_type() == Variant::OBJECT ? c.arg(0).get_validated_object() : nullptr;
			c.ret = obj != nullptr && ObjectDB::instance_validate(obj);
		} break;
		default: break;
	}
}

} // namespace

// The single entry point for these functions. The order matters: the error is reset first, the
// index is checked before it is used on the table, and the argument count before any argument is
// read. A call that succeeds without producing a value leaves nil in r_ret.
void ZVScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	r_error.error = CallError::CALL_OK;
	r_error.argument = 0;
	r_error.expected = Variant::NIL;
	if (p_func == FUNC_MAX) {
		FAIL();
	}
	// The unsigned cast turns a negative index into a huge one, so one comparison catches both
	// ends. This exit and the one above leave r_ret as the caller had it.
	if ((unsigned)p_func > FUNC_MAX) {
		return;
	}
	// Cleared before the arguments are read, so r_ret must not be the same Variant as one of them.
	r_ret = Variant();

	// Only the arguments the function takes are ever read: a call with
	// another count is refused with the count it wanted.
	const FunctionInfo &info = function_info[p_func];
	if (p_arg_count < info.min_args) {
		// For the two count errors, argument carries the wanted number and not a position: atan2
		// with one argument reports 2, and Color8 with five reports 4.
		r_error.error = CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = info.min_args;
		return;
	}
	// A max_args of -1 skips this test, which is how str and the print functions take any number
	// of arguments.
	if (info.max_args >= 0 && p_arg_count > info.max_args) {
		r_error.error = CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.argument = info.max_args;
		return;
	}

	Call c{ p_args, p_arg_count, r_ret, r_error };
	// Routing relies on the enum keeping each family together, with the random functions lying
	// between MATH_DECTIME and MATH_DEG2RAD. A function added inside one of these ranges needs its
	// case in that range's helper, otherwise the helper's default does nothing and the script gets
	// nil.
	if (p_func <= MATH_DECTIME || (p_func >= MATH_DEG2RAD && p_func <= MATH_NEAREST_PO2)) {
		call_math(p_func, c);
	} else if (p_func >= RANDOM_RANDOMIZE && p_func <= RANDOM_RAND_SEED) {
		call_random(p_func, c);
	} else if (p_func >= TEXT_STR && p_func <= TEXT_PUSH_WARNING) {
		call_text(p_func, c);
	} else {
		call_other(p_func, c);
	}
}
