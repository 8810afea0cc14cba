#include "modules/zvscript/zvscript_functions.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"

// One row per function, in index order: the script name, how many arguments
// it takes (max_args -1: any number) and whether the parser may fold it.
struct FunctionInfo {
	const char *name;
	int min_args;
	int max_args;
	bool deterministic;
};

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

bool ZVScriptFunctions::is_deterministic(Function p_func) {
	FAIL_INDEX_V(p_func, FUNC_MAX, false);
	return function_info[p_func].deterministic;
}

namespace {

typedef Variant::CallError CallError;

// Arguments of one call; r_ret and r_error are the caller's.
struct Call {
	const Variant **args;
	int count;
	Variant &ret;
	CallError &error;

	const Variant &arg(int p_index) const { return *args[p_index]; }
	double real(int p_index) const { return (double)*args[p_index]; }
	float real32(int p_index) const { return (float)*args[p_index]; }
	int64_t int64(int p_index) const { return (int64_t)*args[p_index]; }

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
		invalid_argument(p_index, p_type);
		ret = Variant();
		return false;
	}
};

// x >= 0: floor(x + 0.5); otherwise the mirror image, so halves round away
// from zero on both sides.
double round_half_away(double p_x) {
	return p_x >= 0 ? Math::floor(p_x + 0.5) : -Math::floor(-p_x + 0.5);
}

// Truncating remainder on 32-bit integers, lifted by a positive divisor.
// A zero divisor, and INT_MIN by -1, would trap: both give 0.
int64_t script_posmod(int p_a, int p_b) {
	if (p_b == 0 || p_b == -1) {
		return 0;
	}
	int r = p_a % p_b;
	if (r < 0 && p_b > 0) {
		r += p_b;
	}
	return r;
}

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
		case F::MATH_POSMOD: c.ret = script_posmod((int)c.arg(0), (int)c.arg(1)); break;
		case F::MATH_FLOOR: c.ret = Math::floor(c.real(0)); break;
		case F::MATH_CEIL: c.ret = Math::ceil(c.real(0)); break;
		case F::MATH_ROUND: c.ret = round_half_away(c.real(0)); break;
		case F::MATH_ABS:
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
		case F::MATH_IS_EQUAL_APPROX: c.ret = Math::is_equal_approx(c.real32(0), c.real32(1)); break;
		case F::MATH_IS_ZERO_APPROX: c.ret = Math::is_zero_approx(c.real32(0)); break;
		case F::MATH_EASE: c.ret = Math::ease(c.real(0), c.real(1)); break;
		case F::MATH_DECIMALS: {
			static bool warned = false;
			if (!warned) {
				warned = true;
				_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.",
						"ZVScript method 'decimals' is deprecated and has been renamed to 'step_decimals', please update your code accordingly.", ERR_HANDLER_WARNING);
			}
			c.ret = Math::step_decimals(c.real(0));
		} break;
		case F::MATH_STEP_DECIMALS: c.ret = Math::step_decimals(c.real(0)); break;
		case F::MATH_STEPIFY: c.ret = Math::stepify(c.real(0), c.real(1)); break;
		case F::MATH_LERP: {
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
			const double r = c.real(0);
			const double angle = c.real(1);
			c.ret = Vector2(r * Math::cos(angle), r * Math::sin(angle));
		} break;
		case F::MATH_CARTESIAN2POLAR: {
			const double x = c.real(0);
			const double y = c.real(1);
			c.ret = Vector2(Math::sqrt(x * x + y * y), Math::atan2(y, x));
		} break;
		case F::MATH_WRAPI: c.ret = Math::wrapi(c.int64(0), c.int64(1), c.int64(2)); break;
		case F::MATH_WRAPF: c.ret = Math::wrapf(c.real(0), c.real(1), c.real(2)); break;
		case F::MATH_MAX:
		case F::MATH_MIN: {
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
			if (c.arg(0).get_type() == Variant::INT && c.arg(1).get_type() == Variant::INT && c.arg(2).get_type() == Variant::INT) {
				const int64_t v = c.int64(0);
				const int64_t lo = c.int64(1);
				const int64_t hi = c.int64(2);
				c.ret = v < lo ? lo : (v > hi ? hi : v);
			} else {
				const float v = c.real32(0);
				const float lo = c.real32(1);
				const float hi = c.real32(2);
				c.ret = v < lo ? lo : (v > hi ? hi : v);
			}
			break;
		case F::MATH_NEAREST_PO2: c.ret = (int64_t)Math::nearest_po2((uint32_t)c.int64(0)); break;
		default: break;
	}
}

} // namespace

void ZVScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	r_error.error = CallError::CALL_OK;
	r_error.argument = 0;
	r_error.expected = Variant::NIL;
	if (p_func == FUNC_MAX) {
		FAIL();
	}
	if ((unsigned)p_func > FUNC_MAX) {
		return;
	}
	r_ret = Variant();

	// Only the arguments the function takes are ever read: a call with
	// another count is refused with the count it wanted.
	const FunctionInfo &info = function_info[p_func];
	if (p_arg_count < info.min_args) {
		r_error.error = CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = info.min_args;
		return;
	}
	if (info.max_args >= 0 && p_arg_count > info.max_args) {
		r_error.error = CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.argument = info.max_args;
		return;
	}

	Call c{ p_args, p_arg_count, r_ret, r_error };
	if (p_func <= MATH_DECTIME || (p_func >= MATH_DEG2RAD && p_func <= MATH_NEAREST_PO2)) {
		call_math(p_func, c);
		return;
	}
	r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
}
