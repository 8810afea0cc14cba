// ZVScriptFunction: one compiled script function, the code words the
// interpreter runs, and ZVScriptFunctionState, the frame a yield keeps.
//
// Code is a flat array of 32-bit words. An operand that names a value is an
// address: bits 24-31 the kind (ADDR_KIND_*), bits 0-23 an index whose
// meaning depends on the kind. Jump targets are plain word indices. The
// layout of every opcode is listed beside it in ZV_OPCODES; the compiler
// writes exactly that, the interpreter reads exactly that and the dump
// prints it.
//
// Before the first call the interpreter verifies the code once and keeps a
// rewritten copy of verified code (specialised operators, fused branches,
// operands as byte offsets) with a cache per call site; they never change
// what the code means, only how fast it runs. `code` itself stays as the
// compiler wrote it.
#pragma once

#include "core/containers/list.h"
#include "core/containers/self_list.h"
#include "core/containers/vector.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"

#include <atomic>

class ZVScript;
class ZVScriptInstance;
class ZVScriptFunction;
class MethodBind;

// A run-time type: what typed arguments, members and returns check against.
struct ZVScriptDataType {
	enum Kind {
		BUILTIN,
		NATIVE,
		SCRIPT,
		ZVSCRIPT,
	};

	bool has_type = false;
	Kind kind = BUILTIN;
	Variant::Type builtin_type = Variant::NIL;
	StringName native_type;
	Ref<Script> script_type;

	// Whether p_variant is of this type. Strict for built-in types unless
	// implicit conversion is allowed; nil passes an object type.
	bool is_type(const Variant &p_variant, bool p_allow_implicit_conversion = false) const;
	PropertyInfo get_property_info() const;
};

// Every opcode: name, word count (-1: variable), operands after the opcode word.
#define ZV_OPCODES(X)                                                                                           \
	X(OPERATOR, 5) /* variant operator, addr a, addr b, addr destination */                                   \
	X(EXTENDS_TEST, 4) /* addr value, addr type (script or native class), addr destination */                 \
	X(IS_BUILTIN, 4) /* addr value, variant type, addr destination */                                         \
	X(SET, 4) /* addr container, addr index, addr value */                                                    \
	X(GET, 4) /* addr container, addr index, addr destination */                                              \
	X(SET_NAMED, 4) /* addr container, name index, addr value */                                              \
	X(GET_NAMED, 4) /* addr container, name index, addr destination */                                        \
	X(SET_MEMBER, 3) /* name index, addr value: native property of self */                                    \
	X(GET_MEMBER, 3) /* name index, addr destination */                                                       \
	X(ASSIGN, 3) /* addr destination, addr source */                                                          \
	X(ASSIGN_TRUE, 2) /* addr destination */                                                                  \
	X(ASSIGN_FALSE, 2) /* addr destination */                                                                 \
	X(ASSIGN_TYPED_BUILTIN, 4) /* variant type, addr destination, addr source */                              \
	X(ASSIGN_TYPED_NATIVE, 4) /* addr native class, addr destination, addr source */                          \
	X(ASSIGN_TYPED_SCRIPT, 4) /* addr script, addr destination, addr source */                                \
	X(CAST_TO_BUILTIN, 4) /* variant type, addr source, addr destination */                                   \
	X(CAST_TO_NATIVE, 4) /* addr native class, addr source, addr destination */                               \
	X(CAST_TO_SCRIPT, 4) /* addr script, addr source, addr destination */                                     \
	X(CONSTRUCT, -1) /* variant type, n, n addr arguments, addr destination */                                \
	X(CONSTRUCT_ARRAY, -1) /* n, n addr elements, addr destination */                                         \
	X(CONSTRUCT_DICTIONARY, -1) /* n, n (addr key, addr value), addr destination */                           \
	X(CALL, -1) /* n, addr base, name index, n addr arguments, addr result (not written) */                   \
	X(CALL_RETURN, -1) /* n, addr base, name index, n addr arguments, addr result */                          \
	X(CALL_BUILT_IN, -1) /* function, n, n addr arguments, addr destination */                                \
	X(CALL_SELF, 1) /* never emitted: ends the function */                                                    \
	X(CALL_SELF_BASE, -1) /* name index, n, n addr arguments, addr destination */                             \
	X(YIELD, 1) /* suspend; a YIELD_RESUME follows */                                                         \
	X(YIELD_SIGNAL, 3) /* addr object, addr signal name; a YIELD_RESUME follows */                            \
	X(YIELD_RESUME, 2) /* addr destination of the resume value */                                             \
	X(JUMP, 2) /* target */                                                                                   \
	X(JUMP_IF, 3) /* addr condition, target */                                                                \
	X(JUMP_IF_NOT, 3) /* addr condition, target */                                                            \
	X(JUMP_TO_DEF_ARGUMENT, 1) /* to the default-argument entry for the omitted count */                      \
	X(RETURN, 2) /* addr value */                                                                             \
	X(ITERATE_BEGIN, 5) /* addr counter, addr container, exit target, addr loop variable */                   \
	X(ITERATE, 5) /* addr counter, addr container, exit target, addr loop variable */                         \
	X(ASSERT, 3) /* addr condition, addr message: never emitted */                                            \
	X(BREAKPOINT, 1) /* never emitted */                                                                      \
	X(LINE, 2) /* line: never emitted */                                                                      \
	X(END, 1) /* ends the function */

class ZVScriptFunction {
public:
	enum Opcode {
#define ZV_OPCODE_ENUM(m_name, m_words) VM_##m_name,
		ZV_OPCODES(ZV_OPCODE_ENUM)
#undef ZV_OPCODE_ENUM
				VM_MAX
	};

	enum Address {
		ADDR_BITS = 24,
		ADDR_MASK = (1 << ADDR_BITS) - 1,
		ADDR_KIND_SELF = 0,
		ADDR_KIND_CLASS = 1,
		ADDR_KIND_MEMBER = 2,
		ADDR_KIND_CLASS_CONSTANT = 3,
		ADDR_KIND_LOCAL_CONSTANT = 4,
		ADDR_KIND_STACK = 5,
		ADDR_KIND_STACK_VARIABLE = 6,
		ADDR_KIND_GLOBAL = 7,
		ADDR_KIND_NAMED_GLOBAL = 8,
		ADDR_KIND_NIL = 9,
	};

	static _FORCE_INLINE_ int make_address(int p_kind, int p_index) { return (p_kind << ADDR_BITS) | (p_index & ADDR_MASK); }
	static _FORCE_INLINE_ int address_kind(int p_address) { return (int)((uint32_t)p_address >> ADDR_BITS); }
	static _FORCE_INLINE_ int address_index(int p_address) { return p_address & ADDR_MASK; }

	static const char *get_opcode_name(int p_opcode);
	// Words of a fixed-size opcode; -1 for the ones that carry a count.
	static int get_opcode_fixed_size(int p_opcode);

	// What the debugger would see of the named locals; kept only while one
	// is present.
	struct StackDebug {
		int line = 0;
		int pos = 0;
		bool added = false;
		StringName identifier;
	};

	// What a yield saves of a frame.
	struct CallState {
		ZVScriptFunction *function = nullptr;
		ObjectID instance_id = 0;
		ZVScriptInstance *instance = nullptr;
		Ref<ZVScript> script;
		Vector<Variant> stack;
		int stack_size = 0;
		int alloca_size = 0;
		Variant self;
		int ip = 0;
		int line = 0;
		int defarg = 0;
		Variant result; // the resume value
	};

	// Compiled form, filled by the compiler.
	StringName name;
	String source;
	bool _static = false;
	int rpc_mode = 0;
	int _argument_count = 0;
	int _default_arg_count = 0;
	Vector<int> default_arguments; // entry k: where to start when k arguments were omitted
	Vector<int> code;
	Vector<Variant> constants;
	Vector<StringName> global_names;
	int _stack_size = 0;
	int _call_size = 0;
	Vector<ZVScriptDataType> argument_types;
	ZVScriptDataType return_type;
	int _initial_line = 0;
	Vector<StackDebug> stack_debug;
	ZVScript *_script = nullptr;

	// Calls nested deeper than this fail; see call().
	static void set_max_call_depth(int p_depth);
	static int get_max_call_depth();
	// An instance going away (p_freed) or made at an address (!p_freed).
	// Frames still running on a freed one treat it as gone.
	static void instance_lifetime(ZVScriptInstance *p_instance, bool p_freed);

	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	_FORCE_INLINE_ ZVScript *get_script() const { return _script; }
	_FORCE_INLINE_ bool is_static() const { return _static; }
	_FORCE_INLINE_ int get_argument_count() const { return _argument_count; }
	_FORCE_INLINE_ int get_default_argument_count() const { return _default_arg_count; }
	ZVScriptDataType get_argument_type(int p_idx) const;
	ZVScriptDataType get_return_type() const { return return_type; }
	const String &get_source() const { return source; }

	// The named locals visible at p_line (for a debugger).
	void debug_get_stack_member_state(int p_line, List<StringName> *r_names, List<int> *r_slots) const;

	// Runs the function. p_instance may be null (static and script-level
	// calls); p_state is given only to resume a yielded frame. Errors follow
	// the call-error convention; the script's own failures are silent.
	Variant call(ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state = nullptr);

	// The code as text, one instruction a line with its operands decoded.
	String dump() const;

	ZVScriptFunction() {}
	~ZVScriptFunction();
	ZVScriptFunction(const ZVScriptFunction &) = delete;
	ZVScriptFunction &operator=(const ZVScriptFunction &) = delete;

private:
	friend class ZVScriptVM;

	void _call(Variant &r_ret, ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state);

	// What the first call learns about the code, once. A verified function
	// has only well-formed instructions, operands and jump targets, so the
	// interpreter runs it without bounds checks; one that fails the check
	// still runs, through the checked path.
	struct CallSite {
		const void *script = nullptr; // the callee's script the entry was made for
		uint32_t epoch = 0;
		ZVScriptFunction *target = nullptr;
		// An Array method the interpreter runs itself when the base is an Array.
		uint8_t array_method = 0;
	};
	std::atomic<bool> prepared{ false };
	bool verified = false;
	bool has_typed_arguments = false;
	// The code the verified path runs: the compiled words with operators
	// specialised and compare-and-branch pairs fused (internal opcodes).
	Vector<int> exec_code;
	bool uses_self_value = false; // self appears as a value, not only as a call base
	bool uses_class = false;
	bool uses_class_constants = false;
	int max_member = -1;
	int max_global = -1;
	Vector<int> site_of; // code word -> call site, -1 for none
	CallSite *sites = nullptr;
	int site_count = 0;
	// For calls entered inside the dispatch loop: the bytes of the frame, and
	// the argument counts taken there (none unless the code is verified).
	size_t frame_bytes = 0;
	int loop_min_arguments = 1;
	int loop_max_arguments = 0;
	void _prepare();
};

// A frame suspended by yield, resumed by resume() or by the awaited signal.
class ZVScriptFunctionState : public Reference {
	ZVCLASS(ZVScriptFunctionState, Reference);

	friend class ZVScriptFunction;
	friend class ZVScriptVM;

	ZVScriptFunction *function = nullptr;
	ZVScriptFunction::CallState state;
	Ref<ZVScriptFunctionState> first_state;
	SelfList<ZVScriptFunctionState> pending;

	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Every state whose frame can still be resumed; those of a dying
	// instance or a recompiled script are spent from here.
	static SelfList<ZVScriptFunctionState>::List pending_states;
	static Mutex pending_mutex;

	void _set_pending(ZVScriptFunction *p_function);
	void _spend();
	bool _owner_lost() const;

protected:
	static void _bind_methods();

public:
	bool is_valid(bool p_extended_check = false) const;
	Variant resume(const Variant &p_arg = Variant());

	// Drops the dying p_instance from the states suspended on it. They stay
	// valid (their script keeps the function alive): a resume finds the
	// owner gone by its id and returns nil without running.
	static void detach_instance(ZVScriptInstance *p_instance);
	// Spends the pending states that would run a function of p_script.
	static void spend_states_of_script(ZVScript *p_script);

	ZVScriptFunctionState();
	~ZVScriptFunctionState() override;
};
