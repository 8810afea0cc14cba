// ZVScriptFunctions: the free functions scripts call by name (sin, print,
// range, load, ...). The parser folds calls of the deterministic ones whose
// arguments are constants, the compiler emits their index, and the
// interpreter hands the evaluated arguments to call().
//
// The index order is the tokenizer's built-in function order and is stored
// in compiled token files: never reorder. Calls never fail loudly: a bad call
// sets the call error and a result (nil, or the message text where the
// function defines one) and the script goes on.
#pragma once

#include "core/object/script_language.h"
#include "core/variant/variant.h"

class ZVScriptFunctions {
public:
	enum Function {
		MATH_SIN,
		MATH_COS,
		MATH_TAN,
		MATH_SINH,
		MATH_COSH,
		MATH_TANH,
		MATH_ASIN,
		MATH_ACOS,
		MATH_ATAN,
		MATH_ATAN2,
		MATH_SQRT,
		MATH_FMOD,
		MATH_FPOSMOD,
		MATH_POSMOD,
		MATH_FLOOR,
		MATH_CEIL,
		MATH_ROUND,
		MATH_ABS,
		MATH_SIGN,
		MATH_POW,
		MATH_LOG,
		MATH_EXP,
		MATH_IS_NAN,
		MATH_IS_INF,
		MATH_IS_EQUAL_APPROX,
		MATH_IS_ZERO_APPROX,
		MATH_EASE,
		MATH_DECIMALS,
		MATH_STEP_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP,
		MATH_LERP_ANGLE,
		MATH_INVERSE_LERP,
		MATH_RANGE_LERP,
		MATH_SMOOTHSTEP,
		MATH_MOVE_TOWARD,
		MATH_DECTIME,
		RANDOM_RANDOMIZE,
		RANDOM_RANDI,
		RANDOM_RANDF,
		RANDOM_RAND_RANGE,
		RANDOM_SEED,
		RANDOM_RAND_SEED,
		MATH_DEG2RAD,
		MATH_RAD2DEG,
		MATH_LINEAR2DB,
		MATH_DB2LINEAR,
		MATH_POLAR2CARTESIAN,
		MATH_CARTESIAN2POLAR,
		MATH_WRAPI,
		MATH_WRAPF,
		MATH_MAX,
		MATH_MIN,
		MATH_CLAMP,
		MATH_NEAREST_PO2,
		OBJECT_WEAKREF,
		OBJECT_FUNCREF,
		TYPE_CONVERT,
		TYPE_TYPEOF,
		TYPE_EXISTS,
		TEXT_CHAR,
		TEXT_ORD,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINTT,
		TEXT_PRINTS,
		TEXT_PRINTERR,
		TEXT_PRINTRAW,
		TEXT_PRINT_DEBUG,
		TEXT_PUSH_ERROR,
		TEXT_PUSH_WARNING,
		SERIAL_VAR2STR,
		// str2var builds whatever the text says, objects of any class
		// included, so that var2str/str2var round trips (saved games) keep
		// them: it is for trusted text only. Data from peers goes through
		// bytes2var, which refuses objects unless they are allowed.
		SERIAL_STR2VAR,
		SERIAL_VAR2BYTES,
		SERIAL_BYTES2VAR,
		GEN_RANGE,
		RESOURCE_LOAD,
		OBJECT_INST2DICT,
		OBJECT_DICT2INST,
		JSON_VALIDATE,
		JSON_PARSE,
		JSON_PRINT,
		VALUE_HASH,
		COLOR_COLOR8,
		COLOR_COLORN,
		STACK_PRINT,
		STACK_GET,
		OBJECT_FROM_ID,
		VALUE_LEN,
		OBJECT_IS_VALID,
		FUNC_MAX
	};

	// What the built-ins reach inside the script language that the generic
	// script interfaces do not carry: the call stack and the class layout
	// that inst2dict/dict2inst read and write directly. The language installs
	// one at start-up with set_script_access() and removes it at shutdown.
	// Without one the stack is empty and no instance counts as a ZVScript one.
	class ScriptAccess {
	public:
		// The frames from level 0 (innermost): one Dictionary per level with
		// "function" (String), "line" (int) and "source" (String).
		virtual Array get_stack() const = 0;

		// p_object (a loaded resource, an instance's script) as a class of
		// this language, a file's main class or an inner class; null when it
		// is none.
		virtual Script *cast_to_script(Object *p_object) const = 0;
		// A new object of the class, as its new() with no arguments makes it:
		// the object (or its Reference) on success, nil with r_error set
		// when construction fails.
		virtual Variant instance_new(Script *p_script, Variant::CallError &r_error) const = 0;
		// The enclosing class of an inner class; null for a file's main class.
		virtual Script *get_owner_script(const Script *p_script) const = 0;
		// The name an inner class is declared under in its owner.
		virtual StringName get_inner_class_name(const Script *p_script) const = 0;
		// The inner class of that name declared directly in p_script, or null.
		virtual Ref<Script> get_inner_class(const Script *p_script, const StringName &p_name) const = 0;
		// The resource path of a file's main class.
		virtual String get_script_path(const Script *p_script) const = 0;

		// Member variables of the script, inherited ones included, in
		// member-index order.
		virtual void get_member_names(const Script *p_script, Vector<StringName> &r_names) const = 0;
		// Direct access to an instance's member slot, bypassing getters and
		// setters; false when the name is no member.
		virtual bool get_member(const ScriptInstance *p_instance, const StringName &p_name, Variant &r_value) const = 0;
		virtual bool set_member(ScriptInstance *p_instance, const StringName &p_name, const Variant &p_value) const = 0;

		virtual ~ScriptAccess() {}
	};

	static void set_script_access(const ScriptAccess *p_access);
	static const ScriptAccess *get_script_access();

	// The script name of a function; an index past the table reports and
	// gives "".
	static const char *get_func_name(Function p_func);
	// The functions the parser may fold when all arguments are constants:
	// pure functions of their arguments (no random, printing, objects,
	// resources, serialization, JSON or stack).
	static bool is_deterministic(Function p_func);
	// Runs the function. r_error is reset first; on failure it names the
	// kind, the argument index and the type wanted, and r_ret is nil or the
	// function's message text.
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);
};
