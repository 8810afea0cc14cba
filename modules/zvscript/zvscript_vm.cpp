// The interpreter: ZVScriptFunction::call runs a function's code words on a
// frame allocated on the native stack.
//
// A frame is the function's stack slots followed by its argument-pointer
// scratch area, in one alloca block; nothing is allocated on the heap per
// call. Dispatch is a computed goto over the opcode table (a switch where
// the compiler has no computed goto), and operands are decoded by one
// switch over the address kind.
//
// A call from verified code to a script function of this language does not
// recurse natively: the callee's frame is pushed on the thread's frame stack
// and the same loop runs it; its return pops it and the caller goes on. Such
// frames count towards the depth bound like native ones, and each still
// yields on its own (its state goes to its caller as the call's result).
//
// The interpreter reports nothing about the script's own failures: an
// invalid operation leaves nil (or whatever the underlying operation
// produced) and execution goes on. Only three things stop a function early:
// a failed call to a base script's function, a yield on a non-object, and
// the call-depth bound. Past that bound the thread unwinds: every script
// frame on it leaves at once with nil until the outermost one has returned,
// so runaway recursion ends instead of exhausting the native stack.
#include "modules/zvscript/zvscript_function.h"

#include "core/object/class_db.h"
#include "core/object/script_debugger.h"
#include "core/variant/variant_internal.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_functions.h"

#include <alloca.h>
#include <cstdlib>

// Clang refuses an indirect goto that leaves the scope of a local with a
// destructor, which some opcode bodies hold; it takes the switch instead.
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_COMPUTED_GOTO 1
#endif

// Internal opcodes, past the compiled ones: the verified code is rewritten
// to them before its first run. Each specialised operator has the layout
// of VM_OPERATOR; a fused comparison also reads the JUMP_IF_NOT that
// follows it (which stays in place, so a jump onto it still works).
#define ZV_INTERNAL_OPCODES(X) \
	X(ADD)                     \
	X(SUBTRACT)                \
	X(MULTIPLY)                \
	X(DIVIDE)                  \
	X(MODULE)                  \
	X(LESS)                    \
	X(LESS_EQUAL)              \
	X(GREATER)                 \
	X(GREATER_EQUAL)           \
	X(EQUAL)                   \
	X(NOT_EQUAL)               \
	X(LESS_JUMP_IF_NOT)        \
	X(LESS_EQUAL_JUMP_IF_NOT)  \
	X(GREATER_JUMP_IF_NOT)     \
	X(GREATER_EQUAL_JUMP_IF_NOT) \
	X(EQUAL_JUMP_IF_NOT)       \
	X(NOT_EQUAL_JUMP_IF_NOT)   \
	X(JUMP_TO_ITERATE)

namespace {

// The Array methods a call site may run without the method table.
enum ArrayMethod : uint8_t {
	ARRAY_NONE,
	ARRAY_APPEND, // append(value), push_back(value)
	ARRAY_SIZE, // size()
};

enum InternalOpcode {
	VM_I_BEGIN = ZVScriptFunction::VM_MAX - 1,
#define ZV_INTERNAL_ENUM(m_name) VM_I_##m_name,
	ZV_INTERNAL_OPCODES(ZV_INTERNAL_ENUM)
#undef ZV_INTERNAL_ENUM
			VM_I_END
};

// The specialised form of an operator, or -1; p_fused for a comparison
// followed by a branch on its result.
int internal_operator(int p_op, bool p_fused) {
	switch (p_op) {
		case Variant::OP_ADD:
			return p_fused ? -1 : VM_I_ADD;
		case Variant::OP_SUBTRACT:
			return p_fused ? -1 : VM_I_SUBTRACT;
		case Variant::OP_MULTIPLY:
			return p_fused ? -1 : VM_I_MULTIPLY;
		case Variant::OP_DIVIDE:
			return p_fused ? -1 : VM_I_DIVIDE;
		case Variant::OP_MODULE:
			return p_fused ? -1 : VM_I_MODULE;
		case Variant::OP_LESS:
			return p_fused ? VM_I_LESS_JUMP_IF_NOT : VM_I_LESS;
		case Variant::OP_LESS_EQUAL:
			return p_fused ? VM_I_LESS_EQUAL_JUMP_IF_NOT : VM_I_LESS_EQUAL;
		case Variant::OP_GREATER:
			return p_fused ? VM_I_GREATER_JUMP_IF_NOT : VM_I_GREATER;
		case Variant::OP_GREATER_EQUAL:
			return p_fused ? VM_I_GREATER_EQUAL_JUMP_IF_NOT : VM_I_GREATER_EQUAL;
		case Variant::OP_EQUAL:
			return p_fused ? VM_I_EQUAL_JUMP_IF_NOT : VM_I_EQUAL;
		case Variant::OP_NOT_EQUAL:
			return p_fused ? VM_I_NOT_EQUAL_JUMP_IF_NOT : VM_I_NOT_EQUAL;
		default:
			return -1;
	}
}

thread_local int call_depth = 0;
// Set when the depth bound was hit; cleared when the outermost frame leaves.
thread_local bool unwinding = false;
int max_call_depth = 1024;
// Where the outermost script frame of the thread began, and how much native
// stack the script frames above it may use. The frame count alone cannot
// guard the stack: a frame's native size depends on the build (much larger
// with sanitizers) and on the native calls between script calls.
thread_local const char *stack_base = nullptr;
constexpr intptr_t MAX_SCRIPT_STACK_BYTES = 4 * 1024 * 1024;

// The frames of calls made inside the dispatch loop, one block per thread
// used as a stack (frames leave in the order they came). Outside the
// counting allocator: it lives as long as its thread. When it is full a call
// goes through the native path instead, which the native-stack bound guards.
struct FrameStack {
	char *begin = nullptr;
	char *top = nullptr;
	char *end = nullptr;
};
thread_local FrameStack frame_stack;
constexpr size_t FRAME_STACK_BYTES = 4 * 1024 * 1024;

// Frees the thread's frame block when the thread ends; made with the block.
struct FrameStackOwner {
	bool owns = false;
	~FrameStackOwner() {
		if (owns) {
			std::free(frame_stack.begin);
			frame_stack = FrameStack();
		}
	}
};
thread_local FrameStackOwner frame_stack_owner;

__attribute__((noinline, cold)) bool make_frame_stack() {
	if (frame_stack.begin) {
		return false; // full
	}
	char *block = (char *)std::malloc(FRAME_STACK_BYTES);
	if (!block) {
		return false;
	}
	frame_stack_owner.owns = true;
	frame_stack.begin = block;
	frame_stack.top = block;
	frame_stack.end = block + FRAME_STACK_BYTES;
	return true;
}

// p_bytes of the frame stack, or null when there is no room.
_FORCE_INLINE_ void *push_frame_bytes(size_t p_bytes) {
	if (unlikely((size_t)(frame_stack.end - frame_stack.top) < p_bytes) && !make_frame_stack()) {
		return nullptr;
	}
	void *p = frame_stack.top;
	frame_stack.top += p_bytes;
	return p;
}

// Instances freed while script frames ran on this thread (an object that
// frees itself, or loses its script, inside one of its own methods). A frame
// may still hold one: it treats it as gone. The member storage stays
// allocated (its values already released) until the outermost frame leaves,
// so verified code reaching members through its bases touches nil values
// instead of freed memory. An instance made later at the same address is
// taken off the set.
thread_local Set<ZVScriptInstance *> freed_instances;
thread_local Vector<Vector<Variant>> freed_members;

void forget_freed_instances() {
	freed_instances.clear();
	Vector<Vector<Variant>> kept;
	SWAP(kept, freed_members);
}

// Counts a frame in for as long as it lives.
struct DepthGuard {
	DepthGuard() { call_depth++; }
	~DepthGuard() {
		call_depth--;
		if (call_depth == 0) {
			unwinding = false;
			if (unlikely(!freed_instances.empty())) {
				forget_freed_instances();
			}
		}
	}
};

_FORCE_INLINE_ bool is_object_of_class(const Variant &p_value, const StringName &p_class, bool &r_is_object) {
	r_is_object = false;
	if (p_value.get_type() != Variant::OBJECT) {
		return false;
	}
	Object *obj = p_value.get_validated_object();
	if (!obj) {
		return false;
	}
	r_is_object = true;
	return ClassDB::is_parent_class(obj->get_class_name(), p_class);
}

// The script of a live object's instance when it is one of this language's.
ZVScript *zvscript_of(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT) {
		return nullptr;
	}
	Object *obj = p_value.get_validated_object();
	if (!obj || !obj->get_script_instance()) {
		return nullptr;
	}
	if (obj->get_script_instance()->get_language() != ZVScriptLanguage::get_singleton()) {
		return nullptr;
	}
	return Object::cast_to<ZVScript>(obj->get_script_instance()->get_script().ptr());
}

} // namespace

static __attribute__((noinline, cold)) void report_call_depth(const ZVScriptFunction *p_function) {
	FAIL_MSG("Script call depth exceeded at " + itos(call_depth) + " frames (at most " + itos(max_call_depth) + ") calling '" + String(p_function->get_name()) + "' in '" + p_function->get_source() + "': the script call stack unwinds.");
}

void ZVScriptFunction::instance_lifetime(ZVScriptInstance *p_instance, bool p_freed) {
	if (!p_freed) {
		if (unlikely(!freed_instances.empty())) {
			freed_instances.erase(p_instance);
		}
		return;
	}
	if (call_depth == 0) {
		return;
	}
	freed_instances.insert(p_instance);
	Vector<Variant> &members = p_instance->members;
	if (members.empty()) {
		return;
	}
	// Released now, in place (the storage is not shared yet), then kept.
	Variant *w = members.ptrw();
	for (int i = 0; i < members.size(); i++) {
		w[i] = Variant();
	}
	freed_members.push_back(members);
}

void ZVScriptFunction::set_max_call_depth(int p_depth) {
	max_call_depth = p_depth > 0 ? p_depth : 1;
}

int ZVScriptFunction::get_max_call_depth() {
	return max_call_depth;
}

ZVScriptFunction::~ZVScriptFunction() {
	if (sites) {
		zdelete_arr(sites);
	}
}

namespace {

// Checks one address word of verified code and notes what it needs.
bool verify_address(ZVScriptFunction &p_fn, int p_addr, bool p_call_base, bool &r_uses_self, bool &r_uses_class, bool &r_uses_class_constants, int &r_max_member, int &r_max_global) {
	typedef ZVScriptFunction F;
	const int index = F::address_index(p_addr);
	switch (F::address_kind(p_addr)) {
		case F::ADDR_KIND_SELF:
			r_uses_self = r_uses_self || !p_call_base;
			return index == 0;
		case F::ADDR_KIND_CLASS:
			r_uses_class = true;
			return index == 0;
		case F::ADDR_KIND_MEMBER:
			r_max_member = MAX(r_max_member, index);
			return true;
		case F::ADDR_KIND_CLASS_CONSTANT:
			r_uses_class_constants = true;
			return index < p_fn.global_names.size();
		case F::ADDR_KIND_LOCAL_CONSTANT:
			return index < p_fn.constants.size();
		case F::ADDR_KIND_STACK:
		case F::ADDR_KIND_STACK_VARIABLE:
			return index < p_fn._stack_size;
		case F::ADDR_KIND_GLOBAL:
			r_max_global = MAX(r_max_global, index);
			return true;
		case F::ADDR_KIND_NIL:
			return index == 0;
		default:
			return false;
	}
}

Mutex prepare_mutex;

size_t loop_frame_bytes(int p_stack_size, int p_call_size);

} // namespace

// One pass over the code: every instruction whole, every operand in range,
// every jump onto an instruction, the code ending in END. Also finds the
// call sites, which get a cache each.
void ZVScriptFunction::_prepare() {
	MutexLock lock(prepare_mutex);
	if (prepared.load(std::memory_order_relaxed)) {
		return;
	}
	const int *c = code.ptr();
	const int n = code.size();
	bool ok = n > 0 && c[n - 1] == VM_END;
	bool self_value = false;
	bool class_used = false;
	bool class_constants_used = false;
	int member_max = -1;
	int global_max = -1;
	Vector<bool> starts;
	Vector<int> targets;
	ok = ok && starts.resize(n) == OK && site_of.resize(n) == OK;
	if (ok) {
		starts.fill(false);
		site_of.fill(-1);
	}
	int sites_found = 0;
	Vector<uint8_t> site_array_methods;
	// Where the address operands are, for the rewritten code.
	Vector<int> address_words;
	int ip = 0;
	auto addr = [&](int p_offset, bool p_call_base = false) {
		ok = ok && ip + p_offset < n && verify_address(*this, c[ip + p_offset], p_call_base, self_value, class_used, class_constants_used, member_max, global_max);
		if (ok) {
			address_words.push_back(ip + p_offset);
		}
	};
	while (ok && ip < n) {
		const int op = c[ip];
		if (op < 0 || op >= VM_MAX) {
			ok = false;
			break;
		}
		starts.write(ip) = true;
		int size = get_opcode_fixed_size(op);
		auto word = [&](int k) { return ip + k < n ? c[ip + k] : -1; };
		switch (op) {
			case VM_CONSTRUCT:
			case VM_CALL_BUILT_IN:
			case VM_CALL_SELF_BASE: {
				const int argc = word(2);
				size = 4 + argc;
				ok = argc >= 0 && ip + size <= n;
				if (!ok) {
					break;
				}
				if (op == VM_CONSTRUCT) {
					ok = word(1) >= 0 && word(1) < (int)Variant::VARIANT_MAX;
				} else if (op == VM_CALL_BUILT_IN) {
					ok = word(1) >= 0 && word(1) < ZVScriptFunctions::FUNC_MAX;
				} else {
					ok = word(1) >= 0 && word(1) < global_names.size();
				}
				ok = ok && argc <= _call_size;
				for (int i = 0; ok && i <= argc; i++) {
					addr(3 + i);
				}
			} break;
			case VM_CONSTRUCT_ARRAY:
			case VM_CONSTRUCT_DICTIONARY: {
				const int count = word(1);
				const int operands = op == VM_CONSTRUCT_ARRAY ? count : count * 2;
				size = 3 + operands;
				ok = count >= 0 && ip + size <= n;
				for (int i = 0; ok && i <= operands; i++) {
					addr(2 + i);
				}
			} break;
			case VM_CALL:
			case VM_CALL_RETURN: {
				const int argc = word(1);
				size = 5 + argc;
				ok = argc >= 0 && argc <= _call_size && ip + size <= n && word(3) >= 0 && word(3) < global_names.size();
				if (!ok) {
					break;
				}
				addr(2, true);
				for (int i = 0; ok && i <= argc; i++) {
					addr(4 + i);
				}
				if (ok && global_names[word(3)] != "free") {
					site_of.write(ip) = sites_found++;
					const StringName &method = global_names[word(3)];
					uint8_t array_method = 0;
					if (argc == 1 && (method == "append" || method == "push_back")) {
						array_method = ARRAY_APPEND;
					} else if (argc == 0 && method == "size") {
						array_method = ARRAY_SIZE;
					}
					site_array_methods.push_back(array_method);
				}
			} break;
			default: {
				ok = ip + size <= n;
				if (!ok) {
					break;
				}
				switch (op) {
					case VM_OPERATOR:
						ok = word(1) >= 0 && word(1) < (int)Variant::OP_MAX;
						addr(2);
						addr(3);
						addr(4);
						break;
					case VM_IS_BUILTIN:
						ok = word(2) >= 0 && word(2) < (int)Variant::VARIANT_MAX;
						addr(1);
						addr(3);
						break;
					case VM_SET_NAMED:
					case VM_GET_NAMED:
						ok = word(2) >= 0 && word(2) < global_names.size();
						addr(1);
						addr(3);
						break;
					case VM_SET_MEMBER:
					case VM_GET_MEMBER:
						ok = word(1) >= 0 && word(1) < global_names.size();
						addr(2);
						break;
					case VM_ASSIGN_TYPED_BUILTIN:
					case VM_CAST_TO_BUILTIN:
						ok = word(1) >= 0 && word(1) < (int)Variant::VARIANT_MAX;
						addr(2);
						addr(3);
						break;
					case VM_JUMP:
						targets.push_back(word(1));
						break;
					case VM_JUMP_IF:
					case VM_JUMP_IF_NOT:
						addr(1);
						targets.push_back(word(2));
						break;
					case VM_ITERATE_BEGIN:
					case VM_ITERATE:
						addr(1);
						addr(2);
						addr(4);
						targets.push_back(word(3));
						break;
					case VM_LINE:
					case VM_END:
					case VM_YIELD:
					case VM_CALL_SELF:
					case VM_BREAKPOINT:
					case VM_JUMP_TO_DEF_ARGUMENT:
						break;
					default:
						// The rest are addresses only.
						for (int k = 1; k < size; k++) {
							addr(k);
						}
						break;
				}
			} break;
		}
		ip += size;
	}
	for (int i = 0; ok && i < targets.size(); i++) {
		ok = targets[i] >= 0 && targets[i] < n && starts[targets[i]];
	}
	for (int i = 0; ok && i < default_arguments.size(); i++) {
		ok = default_arguments[i] >= 0 && default_arguments[i] < n && starts[default_arguments[i]];
	}
	if (ok && sites_found) {
		sites = znew_arr<CallSite>(sites_found);
		ok = sites != nullptr;
		site_count = ok ? sites_found : 0;
		for (int i = 0; i < site_count; i++) {
			sites[i].array_method = site_array_methods[i];
		}
	}
	if (ok) {
		ok = exec_code.resize(n) == OK;
	}
	if (ok) {
		int *e = exec_code.ptrw();
		for (int i = 0; i < n; i++) {
			e[i] = c[i];
		}
		// Operands keep their kind; the index becomes a byte offset into the
		// kind's base (class constants keep their name index).
		for (int i = 0; ok && i < address_words.size(); i++) {
			const int pos = address_words[i];
			const int kind = address_kind(c[pos]);
			if (kind == ADDR_KIND_CLASS_CONSTANT) {
				continue;
			}
			const int64_t offset = (int64_t)address_index(c[pos]) * (int64_t)sizeof(Variant);
			ok = offset <= ADDR_MASK;
			e[pos] = make_address(kind, (int)offset);
		}
		for (int i = 0; ok && i < n; i++) {
			if (starts[i] && c[i] == VM_JUMP && c[c[i + 1]] == VM_ITERATE) {
				e[i] = VM_I_JUMP_TO_ITERATE; // a loop's way back, straight into its step
				continue;
			}
			if (!starts[i] || c[i] != VM_OPERATOR) {
				continue;
			}
			const bool fused = i + 8 <= n && starts[i + 5] && c[i + 5] == VM_JUMP_IF_NOT && c[i + 6] == c[i + 4];
			int internal = internal_operator(c[i + 1], fused);
			if (internal < 0 && fused) {
				internal = internal_operator(c[i + 1], false);
			}
			if (internal >= 0) {
				e[i] = internal;
			}
		}
	}
	for (int i = 0; i < argument_types.size(); i++) {
		has_typed_arguments = has_typed_arguments || argument_types[i].has_type;
	}
	verified = ok;
	uses_self_value = self_value || !ok;
	uses_class = class_used;
	uses_class_constants = class_constants_used;
	max_member = member_max;
	max_global = global_max;
	frame_bytes = loop_frame_bytes(_stack_size, _call_size);
	if (ok) {
		loop_min_arguments = _argument_count - _default_arg_count;
		loop_max_arguments = _argument_count;
	}
	prepared.store(true, std::memory_order_release);
}

// Everything the interpreter needs of one frame besides the code, kept
// together so that the out-of-line helpers can reach it.
class ZVScriptVM {
public:
	struct Frame {
		ZVScriptFunction *function;
		ZVScriptInstance *instance;
		ZVScript *script;
		Variant *stack;
		int stack_size;
		Variant self;
		Variant class_value; // the script as a value, made on first use
		Variant scratch; // unresolvable operands read nil here and write here
		const Variant *resume_value = nullptr; // the value of the resume in progress
		const Variant **call_args;
		int defarg = 0;
		// A frame entered by a call inside the dispatch loop: the instruction
		// its caller goes on at, the caller's frame and where the result goes
		// (null: the caller drops it). No caller for a frame a native call began.
		int return_ip = 0;
		Frame *caller = nullptr;
		Variant *result = nullptr;
		// Where each address kind's index points, for verified code.
		Variant *bases[ZVScriptFunction::ADDR_KIND_NIL + 1];
	};

	// CONSTS: the code may name class constants (verified code only; the
	// loop of code without them skips that test on every operand).
	template <bool SAFE, bool CONSTS>
	static void execute(Frame *fp, int ip, Variant &r_ret);

	// Fills the bases; false when the frame must take the checked path
	// (unverified code, or members or globals fewer than the code names).
	static bool set_bases(Frame &f) {
		const ZVScriptFunction *fn = f.function;
		// Kinds the verified code does not use are never read.
		f.bases[ZVScriptFunction::ADDR_KIND_NIL] = &f.scratch;
		f.bases[ZVScriptFunction::ADDR_KIND_SELF] = &f.self;
		f.bases[ZVScriptFunction::ADDR_KIND_CLASS] = &f.class_value;
		f.bases[ZVScriptFunction::ADDR_KIND_LOCAL_CONSTANT] = const_cast<Variant *>(fn->constants.ptr());
		f.bases[ZVScriptFunction::ADDR_KIND_STACK] = f.stack;
		f.bases[ZVScriptFunction::ADDR_KIND_STACK_VARIABLE] = f.stack;
		if (fn->uses_class) {
			class_address(f);
		}
		if (!fn->verified) {
			return false;
		}
		f.bases[ZVScriptFunction::ADDR_KIND_MEMBER] = &f.scratch;
		f.bases[ZVScriptFunction::ADDR_KIND_GLOBAL] = &f.scratch;
		if (fn->max_member >= 0) {
			if (!f.instance || f.instance->members.size() <= fn->max_member) {
				return false;
			}
			f.bases[ZVScriptFunction::ADDR_KIND_MEMBER] = f.instance->members.ptrw();
		}
		if (fn->max_global >= 0) {
			ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
			if (!lang || lang->get_global_array_size() <= fn->max_global) {
				return false;
			}
			f.bases[ZVScriptFunction::ADDR_KIND_GLOBAL] = lang->get_global_array();
		}
		return true;
	}

	// Verified code's operands carry a byte offset into their kind's base.
	template <bool CONSTS>
	static _FORCE_INLINE_ Variant *resolve_fast(Frame &f, int p_address) {
		const uint32_t kind = (uint32_t)p_address >> ZVScriptFunction::ADDR_BITS;
		if (CONSTS && unlikely(kind == ZVScriptFunction::ADDR_KIND_CLASS_CONSTANT)) {
			return class_constant(f, p_address & ZVScriptFunction::ADDR_MASK);
		}
		return (Variant *)((char *)f.bases[kind] + (p_address & ZVScriptFunction::ADDR_MASK));
	}

	// An operand that names nothing (the compiler never makes one; a stale
	// member index after a reload can be one): it reads nil, and what is
	// written to it is dropped with the next such operand.
	static __attribute__((noinline)) Variant *missing_operand(Frame &f, bool p_report) {
		if (p_report) {
			_err_print_error("_get_variant", __FILE__, __LINE__, "Method failed. Returning: __null");
		}
		f.scratch = Variant();
		return &f.scratch;
	}

	static __attribute__((noinline)) Variant *class_constant(Frame &f, int p_index) {
		ZVScriptFunction *fn = f.function;
		if (p_index >= fn->global_names.size() || !f.script) {
			return missing_operand(f, true);
		}
		const Variant *c = f.script->find_constant(fn->global_names[p_index]);
		if (!c) {
			return missing_operand(f, true);
		}
		return const_cast<Variant *>(c);
	}

	static __attribute__((noinline)) Variant *class_address(Frame &f) {
		if (f.class_value.get_type() == Variant::NIL && f.script) {
			f.class_value = Variant(f.script);
		}
		return &f.class_value;
	}

	static _FORCE_INLINE_ Variant *resolve(Frame &f, int p_address) {
		const int index = p_address & ZVScriptFunction::ADDR_MASK;
		switch ((uint32_t)p_address >> ZVScriptFunction::ADDR_BITS) {
			case ZVScriptFunction::ADDR_KIND_STACK:
			case ZVScriptFunction::ADDR_KIND_STACK_VARIABLE:
				if (likely(index < f.stack_size)) {
					return &f.stack[index];
				}
				return missing_operand(f, true);
			case ZVScriptFunction::ADDR_KIND_LOCAL_CONSTANT:
				if (likely(index < f.function->constants.size())) {
					return const_cast<Variant *>(&f.function->constants.ptr()[index]);
				}
				return missing_operand(f, true);
			case ZVScriptFunction::ADDR_KIND_MEMBER:
				if (likely(live_instance(f) && index < f.instance->members.size())) {
					return &f.instance->members.ptrw()[index];
				}
				return missing_operand(f, false);
			case ZVScriptFunction::ADDR_KIND_SELF:
				return &f.self;
			case ZVScriptFunction::ADDR_KIND_CLASS:
				return class_address(f);
			case ZVScriptFunction::ADDR_KIND_CLASS_CONSTANT:
				return class_constant(f, index);
			case ZVScriptFunction::ADDR_KIND_GLOBAL: {
				ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
				if (likely(lang && index < lang->get_global_array_size())) {
					return &lang->get_global_array()[index];
				}
				return missing_operand(f, true);
			}
			case ZVScriptFunction::ADDR_KIND_NIL:
				return missing_operand(f, false);
			default:
				return missing_operand(f, true);
		}
	}

	// The frame's instance, or null once it has been freed under the frame.
	static _FORCE_INLINE_ ZVScriptInstance *live_instance(Frame &f) {
		if (unlikely(!freed_instances.empty()) && f.instance && freed_instances.has(f.instance)) {
			f.instance = nullptr;
		}
		return f.instance;
	}

	// A method call that lands in a script function of this language (on
	// self, or on an object whose instance is one of ours) goes straight to
	// the function, found once per call site and script. Null when the call
	// must take the general path (the object's own call by name).
	// p_base is the base operand already resolved (self when p_base_addr is self).
	static _FORCE_INLINE_ ZVScriptFunction *script_target(Frame &f, ZVScriptFunction::CallSite &site, int p_base_addr, const Variant *p_base, const StringName &p_name, ZVScriptInstance *&r_target) {
		ZVScriptInstance *target = nullptr;
		if (p_base_addr == ZVScriptFunction::make_address(ZVScriptFunction::ADDR_KIND_SELF, 0)) {
			if (live_instance(f) && f.instance->owner && f.instance->owner->get_script_instance() == f.instance) {
				target = f.instance;
			}
		} else {
			if (p_base->get_type() != Variant::OBJECT) {
				return nullptr;
			}
			Object *obj = p_base->get_validated_object();
			ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
			ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
			if (si && lang && si->get_language() == lang) {
				target = static_cast<ZVScriptInstance *>(si);
			}
		}
		if (!target || target->script.is_null()) {
			return nullptr;
		}
		const uint32_t epoch = ZVScript::tables_epoch.load(std::memory_order_relaxed);
		const ZVScript *script = target->script.ptr();
		if (site.script != script || site.epoch != epoch) {
			site.target = target->find_function(p_name);
			site.script = script;
			site.epoch = epoch;
		}
		r_target = target;
		return site.target;
	}

	// A script function called through the native path; its call errors
	// leave nil, as the general path does. p_dst null: the result is dropped.
	static __attribute__((noinline)) void call_native(Frame &f, ZVScriptFunction *p_callee, ZVScriptInstance *p_target, int p_argc, Variant *p_dst) {
		Variant discard;
		Variant &ret = p_dst ? *p_dst : discard;
		Variant::CallError err;
		p_callee->_call(ret, p_target, f.call_args, p_argc, err, nullptr);
		if (unlikely(err.error != Variant::CallError::CALL_OK)) {
			ret = Variant();
		}
	}

	enum CallOutcome {
		CALL_GENERAL, // not a script function: the call by name
		CALL_DONE, // made through the native path; the caller goes on
		CALL_ENTERED, // a frame entered in the loop: run it
	};

	// A call of a script function from verified code. The callee's frame is
	// pushed on the frame stack and run by the same loop when it can be:
	// verified code whose operands resolve (and, in the loop for code
	// without class constants, none either), an argument count it takes,
	// below the depth bound, room on the frame stack. Anything else goes
	// through the native path, which makes the same checks and reports the
	// same errors. p_arg_words are the argument operands, resolved here:
	// into the callee's slots when its frame is entered (r_frame), else into
	// the caller's argument scratch.
	template <bool CONSTS>
	static _FORCE_INLINE_ CallOutcome enter_call(Frame &f, ZVScriptFunction::CallSite &p_site, int p_base_addr, Variant *p_base, const StringName &p_name, const int *p_arg_words, int p_argc, Variant *p_dst, int p_return_ip, Frame *&r_frame) {
		ZVScriptInstance *target = nullptr;
		ZVScriptFunction *callee = script_target(f, p_site, p_base_addr, p_base, p_name, target);
		if (!callee) {
			return CALL_GENERAL;
		}
		if (unlikely(!callee->prepared.load(std::memory_order_acquire))) {
			callee->_prepare();
		}
		void *block;
		if (unlikely(p_argc > callee->loop_max_arguments || p_argc < callee->loop_min_arguments || (!CONSTS && callee->uses_class_constants) || call_depth >= max_call_depth || unwinding) ||
				!(block = push_frame_bytes(callee->frame_bytes))) {
			resolve_arguments<CONSTS>(f, p_arg_words, p_argc);
			call_native(f, callee, target, p_argc, p_dst);
			return CALL_DONE;
		}
		Frame *nf = (Frame *)block;
		nf->function = callee;
		nf->instance = target;
		nf->script = target->script.ptr();
		nf->stack = (Variant *)(nf + 1);
		nf->stack_size = callee->_stack_size;
		new (&nf->self) Variant();
		new (&nf->class_value) Variant();
		new (&nf->scratch) Variant();
		nf->resume_value = nullptr;
		nf->call_args = (const Variant **)(nf->stack + callee->_stack_size);
		nf->defarg = callee->_argument_count - p_argc;
		nf->return_ip = p_return_ip;
		nf->caller = &f;
		nf->result = p_dst;
		if (unlikely(!set_bases(*nf))) {
			// Members fewer than the code names: the checked path, natively.
			drop_frame(nf, 0);
			resolve_arguments<CONSTS>(f, p_arg_words, p_argc);
			call_native(f, callee, target, p_argc, p_dst);
			return CALL_DONE;
		}
		if (unlikely(callee->has_typed_arguments)) {
			resolve_arguments<CONSTS>(f, p_arg_words, p_argc);
			Variant::CallError err;
			if (!copy_typed_arguments(*nf, f.call_args, p_argc, err)) {
				drop_frame(nf, 0);
				if (p_dst) {
					*p_dst = Variant();
				}
				return CALL_DONE;
			}
		} else {
			for (int i = 0; i < p_argc; i++) {
				new (&nf->stack[i]) Variant(*resolve_fast<CONSTS>(f, p_arg_words[i]));
			}
		}
		// The other slots start as nil: stores in place, as a library call
		// costs more than the few slots a function has.
		for (Variant *v = nf->stack + p_argc, *end = nf->stack + callee->_stack_size; v < end; v++) {
			new (v) Variant();
			__asm__("" : : "r"(v)); // keeps the loop from becoming a memset call
		}
		if (callee->uses_self_value) {
			set_self(*nf);
		}
		call_depth++;
		r_frame = nf;
		return CALL_ENTERED;
	}

	template <bool CONSTS>
	static _FORCE_INLINE_ void resolve_arguments(Frame &f, const int *p_arg_words, int p_argc) {
		for (int i = 0; i < p_argc; i++) {
			f.call_args[i] = resolve_fast<CONSTS>(f, p_arg_words[i]);
		}
	}

	// Releases a frame entered in the loop (its first p_slots slots made)
	// and gives its bytes back to the frame stack.
	static _FORCE_INLINE_ void drop_frame(Frame *p_frame, int p_slots) {
		for (Variant *v = p_frame->stack, *end = p_frame->stack + p_slots; v < end; v++) {
			v->~Variant();
		}
		// Most frames never hold a value in these: one test for the three.
		if (unlikely(((uint32_t)p_frame->self.get_type() | (uint32_t)p_frame->class_value.get_type() | (uint32_t)p_frame->scratch.get_type()) != 0)) {
			p_frame->self.~Variant();
			p_frame->class_value.~Variant();
			p_frame->scratch.~Variant();
		}
		frame_stack.top = (char *)p_frame;
	}

	// The bodies of the handlers that need values of their own, out of line
	// so that the interpreter's frame stays small (every level of script
	// recursion pays for it).
#define ZV_COLD __attribute__((noinline))
	static ZV_COLD void do_get(const Variant *p_container, const Variant *p_index, Variant *r_dst) {
		bool valid;
		Variant ret = p_container->get(*p_index, &valid);
		*r_dst = std::move(ret);
	}
	static ZV_COLD void do_get_named(const Variant *p_container, const StringName &p_name, Variant *r_dst) {
		bool valid;
		Variant ret = p_container->get_named(p_name, &valid);
		*r_dst = std::move(ret);
	}
	static ZV_COLD void do_get_member(Object *p_owner, const StringName &p_name, Variant *r_dst) {
		Variant ret;
		ClassDB::get_property(p_owner, p_name, ret);
		*r_dst = std::move(ret);
	}
	static ZV_COLD void do_construct(Variant::Type p_type, const Variant **p_args, int p_argc, bool p_strict, Variant *r_dst) {
		Variant::CallError cerr;
		Variant ret = Variant::construct(p_type, p_args, p_argc, cerr, p_strict);
		*r_dst = std::move(ret);
	}
	static ZV_COLD void do_call_built_in(int p_func, const Variant **p_args, int p_argc, Variant *r_dst) {
		Variant::CallError cerr;
		Variant ret;
		ZVScriptFunctions::call((ZVScriptFunctions::Function)p_func, p_args, p_argc, ret, cerr);
		*r_dst = std::move(ret);
	}
	static ZV_COLD void do_str(const Variant *p_value, Variant *r_dst) {
		Variant text = p_value->stringify();
		*r_dst = std::move(text);
	}
	// The call by name on a value (objects, scripts, built-in methods).
	static ZV_COLD void do_call_general(Frame &f, Variant *p_base, const StringName &p_name, int p_argc, Variant *r_dst) {
		if (p_base == &f.self && f.self.get_type() == Variant::NIL) {
			set_self(f);
		}
		Variant ret;
		Variant::CallError cerr;
		p_base->call_ptr(p_name, f.call_args, p_argc, &ret, cerr);
		if (cerr.error != Variant::CallError::CALL_OK) {
			ret = Variant();
		}
		if (r_dst) {
			*r_dst = std::move(ret);
		}
	}
	static ZV_COLD bool do_call_self_base(Frame &f, const StringName &p_name, int p_argc, Variant *r_dst) {
		Variant ret;
		if (!call_self_base(f, p_name, f.call_args, p_argc, ret)) {
			return false;
		}
		*r_dst = std::move(ret);
		return true;
	}
	static ZV_COLD bool do_iterate(Variant *p_counter, const Variant *p_container, bool p_begin, Variant *r_var) {
		bool valid;
		const bool more = p_begin ? p_container->iter_init(*p_counter, valid) : p_container->iter_next(*p_counter, valid);
		if (!more) {
			return false;
		}
		Variant element = p_container->iter_get(*p_counter, valid);
		*r_var = std::move(element);
		return true;
	}
#undef ZV_COLD

	// dst = a + b for two texts when dst is a: an append in place. False
	// for anything else.
	static _FORCE_INLINE_ bool append_text(Variant *a, const Variant *b, Variant *dst) {
		if (dst != a || a->get_type() != Variant::STRING || b->get_type() != Variant::STRING || a == b) {
			return false;
		}
		VariantInternal::get_string(*a) += VariantInternal::get_string(*b);
		return true;
	}

	// One operator on any pair, exactly as VM_OPERATOR: two ints and two
	// numbers inline, everything else through the operator's evaluator.
	static __attribute__((noinline)) void operate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_dst) {
		const Variant::Type ta = p_a.get_type();
		const Variant::Type tb = p_b.get_type();
		if (ta == Variant::INT && tb == Variant::INT && (p_op == Variant::OP_DIVIDE || p_op == Variant::OP_MODULE)) {
			const int64_t x = VariantInternal::get_int(p_a);
			const int64_t y = VariantInternal::get_int(p_b);
			if (y == 0) {
				return; // an invalid pair: the destination stays as it is
			}
			if (p_op == Variant::OP_DIVIDE) {
				VariantInternal::set_int(r_dst, y == -1 ? (int64_t)(0 - (uint64_t)x) : x / y);
			} else {
				VariantInternal::set_int(r_dst, y == -1 ? 0 : x % y);
			}
			return;
		}
		Variant::OperatorEvaluator eval = Variant::get_operator_evaluator(p_op, ta, tb);
		if (likely(eval)) {
			bool valid = true;
			eval(p_a, p_b, r_dst, valid);
		}
	}

	// Typed arguments: a value of the type (or convertible to a built-in
	// type) is stored converted, a non-object for an object type arrives as
	// nil, anything else fails the call. False on failure, with the slots
	// already made released.
	static __attribute__((noinline)) bool copy_typed_arguments(Frame &f, const Variant **p_args, int p_argcount, Variant::CallError &r_err) {
		const ZVScriptFunction *fn = f.function;
		const ZVScriptDataType *types = fn->argument_types.ptr();
		const int typed = fn->argument_types.size();
		for (int i = 0; i < p_argcount; i++) {
			const Variant &arg = *p_args[i];
			if (i >= typed || !types[i].has_type) {
				new (&f.stack[i]) Variant(arg);
				continue;
			}
			const ZVScriptDataType &t = types[i];
			if (t.is_type(arg, true)) {
				if (t.kind == ZVScriptDataType::BUILTIN && arg.get_type() != t.builtin_type) {
					const Variant *cargs[1] = { &arg };
					Variant::CallError cerr;
					new (&f.stack[i]) Variant(Variant::construct(t.builtin_type, cargs, 1, cerr));
				} else {
					new (&f.stack[i]) Variant(arg);
				}
				continue;
			}
			if (t.is_type(Variant(), false)) {
				// An object type given a value that is not one of its objects.
				new (&f.stack[i]) Variant();
				continue;
			}
			for (int j = 0; j < i; j++) {
				f.stack[j].~Variant();
			}
			r_err.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
			r_err.argument = i;
			r_err.expected = t.kind == ZVScriptDataType::BUILTIN ? t.builtin_type : Variant::OBJECT;
			return false;
		}
		return true;
	}

	// A resumed frame takes its slots and self back from the state.
	static __attribute__((noinline)) void restore_frame(Frame &f, ZVScriptFunction::CallState *p_state) {
		const int saved = MIN(f.stack_size, p_state->stack.size());
		Variant *from = p_state->stack.ptrw();
		for (int i = 0; i < saved; i++) {
			new (&f.stack[i]) Variant(std::move(from[i]));
		}
		for (int i = saved; i < f.stack_size; i++) {
			new (&f.stack[i]) Variant();
		}
		p_state->stack.clear();
		f.self = p_state->self;
	}

	// Converts for a typed built-in destination: a value of that type is
	// copied, anything else goes through the type's strict constructor.
	static void assign_typed_builtin(Variant &r_dst, Variant::Type p_type, const Variant &p_src) {
		if (p_src.get_type() == p_type) {
			r_dst = p_src;
			return;
		}
		const Variant *args[1] = { &p_src };
		Variant::CallError err;
		Variant converted = Variant::construct(p_type, args, 1, err);
		r_dst = std::move(converted);
	}

	static bool extends_test(const Variant &p_value, const Variant &p_type) {
		if (p_value.get_type() != Variant::OBJECT || !p_value.get_validated_object()) {
			return false;
		}
		Object *type_obj = p_type.get_validated_object();
		if (!type_obj) {
			return false;
		}
		ZVScript *type_script = Object::cast_to<ZVScript>(type_obj);
		if (type_script) {
			ZVScript *s = zvscript_of(p_value);
			return s && s->inherits_script(type_script);
		}
		ZVScriptNativeClass *nc = Object::cast_to<ZVScriptNativeClass>(type_obj);
		if (nc) {
			bool is_object;
			return is_object_of_class(p_value, nc->get_name(), is_object);
		}
		return false;
	}

	// The call of a base script's function: nearest base of the script that
	// owns the running function first (not of the instance's script, which
	// would find the running function itself again in a deeper class).
	// False when the call failed and the function must stop.
	static bool call_self_base(Frame &f, const StringName &p_name, const Variant **p_args, int p_argc, Variant &r_ret) {
		const ZVScript *own = f.function->get_script();
		live_instance(f);
		for (const ZVScript *s = own ? own->_base : nullptr; s; s = s->_base) {
			const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_name);
			if (E) {
				Variant::CallError err;
				r_ret = E->get()->call(f.instance, p_args, p_argc, err);
				return err.error == Variant::CallError::CALL_OK;
			}
		}
		if (p_name == "_init") {
			return true;
		}
		Ref<ZVScriptNativeClass> native = own ? own->get_root_native() : Ref<ZVScriptNativeClass>();
		if (native.is_null() || !f.instance || !f.instance->owner) {
			return false;
		}
		MethodBind *mb = ClassDB::get_method(native->get_name(), p_name);
		if (!mb) {
			return false;
		}
		Variant::CallError err;
		r_ret = mb->call(f.instance->owner, p_args, p_argc, err);
		return err.error == Variant::CallError::CALL_OK;
	}

	// Suspends the frame into a new state; the state is the frame's result.
	static Ref<ZVScriptFunctionState> suspend(Frame &f, int p_ip, int p_defarg) {
		Ref<ZVScriptFunctionState> gs = Ref<ZVScriptFunctionState>(znew(ZVScriptFunctionState));
		ZVScriptFunction::CallState &cs = gs->state;
		cs.function = f.function;
		cs.instance = live_instance(f);
		cs.instance_id = f.instance && f.instance->owner ? f.instance->owner->get_instance_id() : 0;
		cs.script = Ref<ZVScript>(f.script);
		if (cs.stack.resize(f.stack_size) != OK) {
			return gs;
		}
		for (int i = 0; i < f.stack_size; i++) {
			cs.stack.write(i) = f.stack[i];
		}
		cs.stack_size = f.stack_size;
		cs.alloca_size = f.stack_size * (int)sizeof(Variant) + f.function->_call_size * (int)sizeof(Variant *);
		if (f.self.get_type() == Variant::NIL) {
			set_self(f);
		}
		cs.self = f.self;
		cs.ip = p_ip;
		cs.defarg = p_defarg;
		gs->_set_pending(f.function);
		return gs;
	}

	static void set_self(Frame &f) {
		Object *owner = live_instance(f) ? f.instance->owner : nullptr;
		if (!owner) {
			return;
		}
		Reference *ref = f.instance->base_ref ? static_cast<Reference *>(owner) : nullptr;
		if (ref && ref->is_referenced()) {
			f.self = Variant(owner);
			return;
		}
		// An object, or a Reference still being made (its first handle is
		// not taken yet): held by pointer, so the frame cannot free it.
		VariantInternal::set_object_uncounted(f.self, owner);
	}
};

namespace {

// The bytes of a frame entered in the loop: the frame, its slots and its
// argument scratch.
size_t loop_frame_bytes(int p_stack_size, int p_call_size) {
	const size_t bytes = sizeof(ZVScriptVM::Frame) + (size_t)p_stack_size * sizeof(Variant) + (size_t)p_call_size * sizeof(Variant *);
	return (bytes + 15) & ~(size_t)15;
}

} // namespace

template <bool SAFE, bool CONSTS>
void ZVScriptVM::execute(Frame *fp, int ip, Variant &r_ret) {
	// The running frame's function and code; a call inside the loop and its
	// return switch them.
	const ZVScriptFunction *fn = fp->function;
	const int *code_ptr = SAFE ? fn->code.ptr() : fn->exec_code.ptr();
	const int code_size = fn->code.size();
	const StringName *names = fn->global_names.ptr();
	// Whether r_ret has been written; a function that ends without a return
	// leaves nil in it.
	bool returned = false;

#define RESOLVE(m_addr) (SAFE ? resolve(*fp, (m_addr)) : resolve_fast<CONSTS>(*fp, (m_addr)))
#define GET(m_name, m_ofs) Variant *m_name = RESOLVE(code_ptr[ip + (m_ofs)])
// Verified code needs no bounds checks: every instruction is whole and
// every target is an instruction.
#define CHECK_IP(m_words)                                  \
	if (SAFE && unlikely(ip + (m_words) > code_size)) { \
		goto leave;                                        \
	}

#ifdef ZV_COMPUTED_GOTO
	static const void *const dispatch_table[VM_I_END] = {
#define ZV_OPCODE_LABEL(m_name, m_words) &&op_##m_name,
		ZV_OPCODES(ZV_OPCODE_LABEL)
#undef ZV_OPCODE_LABEL
#define ZV_INTERNAL_LABEL(m_name) &&op_I_##m_name,
				ZV_INTERNAL_OPCODES(ZV_INTERNAL_LABEL)
#undef ZV_INTERNAL_LABEL
	};
#define OPCODE(m_name) op_##m_name:
#define OPCODE_I(m_name) op_I_##m_name:
#define GOTO_OPCODE(m_name) goto op_##m_name
#define DISPATCH()                                                                                                   \
	do {                                                                                                             \
		if (SAFE && unlikely(ip >= code_size || (uint32_t)code_ptr[ip] >= (uint32_t)ZVScriptFunction::VM_MAX)) { \
			goto leave;                                                                                              \
		}                                                                                                            \
		goto *dispatch_table[code_ptr[ip]];                                                                          \
	} while (0)
#define DISPATCH_SWITCH() DISPATCH();
#define OPCODES_END
#else
#define OPCODE(m_name) case ZVScriptFunction::VM_##m_name:
#define OPCODE_I(m_name) case VM_I_##m_name:
#define GOTO_OPCODE(m_name) DISPATCH()
#define DISPATCH() goto dispatch
#define DISPATCH_SWITCH()                      \
	dispatch:                                  \
	if (SAFE && unlikely(ip >= code_size)) {   \
		goto leave;                            \
	}                                          \
	switch (code_ptr[ip]) {
#define OPCODES_END \
	default:        \
		goto leave; \
		}
#endif

	DISPATCH_SWITCH()
	{
		OPCODE(OPERATOR) {
			CHECK_IP(5);
			GET(a, 2);
			GET(b, 3);
			GET(dst, 4);
			const Variant::Operator op = (Variant::Operator)code_ptr[ip + 1];
			const Variant::Type ta = a->get_type();
			const Variant::Type tb = b->get_type();
			// Two ints and two floats inline; everything else, overflow
			// and division included, through the operator's evaluator.
			if (ta == Variant::INT && tb == Variant::INT) {
				const int64_t x = VariantInternal::get_int(*a);
				const int64_t y = VariantInternal::get_int(*b);
				switch (op) {
					case Variant::OP_ADD:
						VariantInternal::set_int(*dst, (int64_t)((uint64_t)x + (uint64_t)y));
						ip += 5;
						DISPATCH();
					case Variant::OP_SUBTRACT:
						VariantInternal::set_int(*dst, (int64_t)((uint64_t)x - (uint64_t)y));
						ip += 5;
						DISPATCH();
					case Variant::OP_MULTIPLY:
						VariantInternal::set_int(*dst, (int64_t)((uint64_t)x * (uint64_t)y));
						ip += 5;
						DISPATCH();
					case Variant::OP_LESS:
						VariantInternal::set_bool(*dst, x < y);
						ip += 5;
						DISPATCH();
					case Variant::OP_LESS_EQUAL:
						VariantInternal::set_bool(*dst, x <= y);
						ip += 5;
						DISPATCH();
					case Variant::OP_GREATER:
						VariantInternal::set_bool(*dst, x > y);
						ip += 5;
						DISPATCH();
					case Variant::OP_GREATER_EQUAL:
						VariantInternal::set_bool(*dst, x >= y);
						ip += 5;
						DISPATCH();
					case Variant::OP_EQUAL:
						VariantInternal::set_bool(*dst, x == y);
						ip += 5;
						DISPATCH();
					case Variant::OP_NOT_EQUAL:
						VariantInternal::set_bool(*dst, x != y);
						ip += 5;
						DISPATCH();
					// A zero divisor is an invalid pair: the destination is left as it is.
					case Variant::OP_DIVIDE:
						if (y != 0) {
							VariantInternal::set_int(*dst, y == -1 ? (int64_t)(0 - (uint64_t)x) : x / y);
						}
						ip += 5;
						DISPATCH();
					case Variant::OP_MODULE:
						if (y != 0) {
							VariantInternal::set_int(*dst, y == -1 ? 0 : x % y);
						}
						ip += 5;
						DISPATCH();
					default:
						break;
				}
			} else if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) {
				// Two numbers, one of them a float: both as doubles, as the
				// evaluator's number lane does.
				const double x = VariantInternal::get_number(*a);
				const double y = VariantInternal::get_number(*b);
				switch (op) {
					case Variant::OP_ADD:
						VariantInternal::set_real(*dst, x + y);
						ip += 5;
						DISPATCH();
					case Variant::OP_SUBTRACT:
						VariantInternal::set_real(*dst, x - y);
						ip += 5;
						DISPATCH();
					case Variant::OP_MULTIPLY:
						VariantInternal::set_real(*dst, x * y);
						ip += 5;
						DISPATCH();
					case Variant::OP_DIVIDE:
						VariantInternal::set_real(*dst, x / y);
						ip += 5;
						DISPATCH();
					case Variant::OP_LESS:
						VariantInternal::set_bool(*dst, x < y);
						ip += 5;
						DISPATCH();
					case Variant::OP_GREATER:
						VariantInternal::set_bool(*dst, x > y);
						ip += 5;
						DISPATCH();
					case Variant::OP_LESS_EQUAL:
						VariantInternal::set_bool(*dst, x <= y);
						ip += 5;
						DISPATCH();
					case Variant::OP_GREATER_EQUAL:
						VariantInternal::set_bool(*dst, x >= y);
						ip += 5;
						DISPATCH();
					case Variant::OP_EQUAL:
						VariantInternal::set_bool(*dst, x == y);
						ip += 5;
						DISPATCH();
					case Variant::OP_NOT_EQUAL:
						VariantInternal::set_bool(*dst, x != y);
						ip += 5;
						DISPATCH();
					default:
						break;
				}
			}
			Variant::OperatorEvaluator eval = Variant::get_operator_evaluator(op, ta, tb);
			if (likely(eval)) {
				bool valid = true;
				eval(*a, *b, *dst, valid);
			}
			ip += 5;
			DISPATCH();
		}

		// The specialised operators: both ints or both floats inline, any
		// other pair as VM_OPERATOR does it.
#define INT_OR_REAL_OP(m_name, m_op, m_int, m_real, m_other)                        \
	OPCODE_I(m_name) {                                                             \
		GET(a, 2);                                                                  \
		GET(b, 3);                                                                  \
		GET(dst, 4);                                                                \
		if (a->get_type() == Variant::INT && b->get_type() == Variant::INT) {       \
			const int64_t x = VariantInternal::get_int(*a);                         \
			const int64_t y = VariantInternal::get_int(*b);                         \
			VariantInternal::set_int(*dst, m_int);                                  \
		} else if (a->get_type() == Variant::REAL && b->get_type() == Variant::REAL) { \
			const double x = VariantInternal::get_real(*a);                         \
			const double y = VariantInternal::get_real(*b);                         \
			VariantInternal::set_real(*dst, m_real);                                \
		} else if (!(m_other)) {                                                    \
			operate(m_op, *a, *b, *dst);                                            \
		}                                                                           \
		ip += 5;                                                                    \
		DISPATCH();                                                                 \
	}
		// `s += t` on texts appends to s where it is, instead of building a new text.
		INT_OR_REAL_OP(ADD, Variant::OP_ADD, (int64_t)((uint64_t)x + (uint64_t)y), x + y, append_text(a, b, dst))
		INT_OR_REAL_OP(SUBTRACT, Variant::OP_SUBTRACT, (int64_t)((uint64_t)x - (uint64_t)y), x - y, false)
		INT_OR_REAL_OP(MULTIPLY, Variant::OP_MULTIPLY, (int64_t)((uint64_t)x * (uint64_t)y), x * y, false)

		// A zero divisor is an invalid pair: the destination stays as it is.
		OPCODE_I(DIVIDE) {
			GET(a, 2);
			GET(b, 3);
			GET(dst, 4);
			if (a->get_type() == Variant::INT && b->get_type() == Variant::INT && VariantInternal::get_int(*b) > 0) {
				VariantInternal::set_int(*dst, VariantInternal::get_int(*a) / VariantInternal::get_int(*b));
			} else if (a->get_type() == Variant::REAL && b->get_type() == Variant::REAL) {
				VariantInternal::set_real(*dst, VariantInternal::get_real(*a) / VariantInternal::get_real(*b));
			} else {
				operate(Variant::OP_DIVIDE, *a, *b, *dst);
			}
			ip += 5;
			DISPATCH();
		}

		OPCODE_I(MODULE) {
			GET(a, 2);
			GET(b, 3);
			GET(dst, 4);
			if (a->get_type() == Variant::INT && b->get_type() == Variant::INT && VariantInternal::get_int(*b) > 0) {
				VariantInternal::set_int(*dst, VariantInternal::get_int(*a) % VariantInternal::get_int(*b));
			} else {
				operate(Variant::OP_MODULE, *a, *b, *dst);
			}
			ip += 5;
			DISPATCH();
		}

		OPCODE_I(JUMP_TO_ITERATE) {
			ip = code_ptr[ip + 1];
			GOTO_OPCODE(ITERATE);
		}

#define COMPARE_OP(m_name, m_op, m_cmp)                                                \
	OPCODE_I(m_name) {                                                                \
		GET(a, 2);                                                                     \
		GET(b, 3);                                                                     \
		GET(dst, 4);                                                                   \
		if (a->get_type() == Variant::INT && b->get_type() == Variant::INT) {          \
			VariantInternal::set_bool(*dst, VariantInternal::get_int(*a) m_cmp VariantInternal::get_int(*b)); \
		} else if (a->get_type() == Variant::REAL && b->get_type() == Variant::REAL) { \
			VariantInternal::set_bool(*dst, VariantInternal::get_real(*a) m_cmp VariantInternal::get_real(*b)); \
		} else {                                                                       \
			operate(m_op, *a, *b, *dst);                                               \
		}                                                                              \
		ip += 5;                                                                       \
		DISPATCH();                                                                    \
	}
		COMPARE_OP(LESS, Variant::OP_LESS, <)
		COMPARE_OP(LESS_EQUAL, Variant::OP_LESS_EQUAL, <=)
		COMPARE_OP(GREATER, Variant::OP_GREATER, >)
		COMPARE_OP(GREATER_EQUAL, Variant::OP_GREATER_EQUAL, >=)
		COMPARE_OP(EQUAL, Variant::OP_EQUAL, ==)
		COMPARE_OP(NOT_EQUAL, Variant::OP_NOT_EQUAL, !=)

		// A comparison and the JUMP_IF_NOT on its result (at ip + 5): the
		// result is still stored, then the branch taken.
#define COMPARE_JUMP_OP(m_name, m_op, m_cmp)                                           \
	OPCODE_I(m_name) {                                                                \
		GET(a, 2);                                                                     \
		GET(b, 3);                                                                     \
		GET(dst, 4);                                                                   \
		bool truth;                                                                    \
		if (a->get_type() == Variant::INT && b->get_type() == Variant::INT) {          \
			truth = VariantInternal::get_int(*a) m_cmp VariantInternal::get_int(*b);   \
			VariantInternal::set_bool(*dst, truth);                                    \
		} else if (a->get_type() == Variant::REAL && b->get_type() == Variant::REAL) { \
			truth = VariantInternal::get_real(*a) m_cmp VariantInternal::get_real(*b); \
			VariantInternal::set_bool(*dst, truth);                                    \
		} else {                                                                       \
			operate(m_op, *a, *b, *dst);                                               \
			truth = dst->booleanize();                                                 \
		}                                                                              \
		ip = truth ? ip + 8 : code_ptr[ip + 7];                                        \
		DISPATCH();                                                                    \
	}
		COMPARE_JUMP_OP(LESS_JUMP_IF_NOT, Variant::OP_LESS, <)
		COMPARE_JUMP_OP(LESS_EQUAL_JUMP_IF_NOT, Variant::OP_LESS_EQUAL, <=)
		COMPARE_JUMP_OP(GREATER_JUMP_IF_NOT, Variant::OP_GREATER, >)
		COMPARE_JUMP_OP(GREATER_EQUAL_JUMP_IF_NOT, Variant::OP_GREATER_EQUAL, >=)
		COMPARE_JUMP_OP(EQUAL_JUMP_IF_NOT, Variant::OP_EQUAL, ==)
		COMPARE_JUMP_OP(NOT_EQUAL_JUMP_IF_NOT, Variant::OP_NOT_EQUAL, !=)

		OPCODE(EXTENDS_TEST) {
			CHECK_IP(4);
			GET(value, 1);
			GET(type, 2);
			GET(dst, 3);
			const bool res = extends_test(*value, *type);
			VariantInternal::set_bool(*dst, res);
			ip += 4;
			DISPATCH();
		}

		OPCODE(IS_BUILTIN) {
			CHECK_IP(4);
			GET(value, 1);
			GET(dst, 3);
			const bool res = (int)value->get_type() == code_ptr[ip + 2];
			VariantInternal::set_bool(*dst, res);
			ip += 4;
			DISPATCH();
		}

		OPCODE(SET) {
			CHECK_IP(4);
			GET(container, 1);
			GET(index, 2);
			GET(value, 3);
			if (container->get_type() == Variant::DICTIONARY) {
				(*VariantInternal::get_payload<Dictionary>(*container))[*index] = *value;
			} else {
				bool valid;
				container->set(*index, *value, &valid);
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(GET) {
			CHECK_IP(4);
			GET(container, 1);
			GET(index, 2);
			GET(dst, 3);
			// Dictionaries and arrays by an int index in range read inline,
			// as Variant::get does; the copy goes through a temporary, since
			// the destination may be the container.
			if (container->get_type() == Variant::DICTIONARY) {
				const Variant *v = VariantInternal::get_dictionary(*container).getptr(*index);
				if (v) {
					Variant element = *v;
					*dst = std::move(element);
				} else {
					*dst = Variant();
				}
			} else if (container->get_type() == Variant::ARRAY && index->get_type() == Variant::INT &&
					VariantInternal::get_int(*index) >= 0 && VariantInternal::get_int(*index) < VariantInternal::get_array(*container).size()) {
				Variant element = VariantInternal::get_array(*container)[(int)VariantInternal::get_int(*index)];
				*dst = std::move(element);
			} else {
				do_get(container, index, dst);
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(SET_NAMED) {
			CHECK_IP(4);
			GET(container, 1);
			GET(value, 3);
			const int name_idx = code_ptr[ip + 2];
			if (likely(name_idx >= 0 && name_idx < fp->function->global_names.size())) {
				bool valid;
				container->set_named(names[name_idx], *value, &valid);
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(GET_NAMED) {
			CHECK_IP(4);
			GET(container, 1);
			GET(dst, 3);
			const int name_idx = code_ptr[ip + 2];
			if (likely(name_idx >= 0 && name_idx < fp->function->global_names.size())) {
				do_get_named(container, names[name_idx], dst);
			} else {
				*dst = Variant();
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(SET_MEMBER) {
			CHECK_IP(3);
			GET(value, 2);
			const int name_idx = code_ptr[ip + 1];
			if (likely(live_instance(*fp) && fp->instance->owner && name_idx >= 0 && name_idx < fp->function->global_names.size())) {
				bool valid;
				ClassDB::set_property(fp->instance->owner, names[name_idx], *value, &valid);
			}
			ip += 3;
			DISPATCH();
		}

		OPCODE(GET_MEMBER) {
			CHECK_IP(3);
			GET(dst, 2);
			const int name_idx = code_ptr[ip + 1];
			if (likely(live_instance(*fp) && fp->instance->owner && name_idx >= 0 && name_idx < fp->function->global_names.size())) {
				do_get_member(fp->instance->owner, names[name_idx], dst);
			}
			ip += 3;
			DISPATCH();
		}

		OPCODE(ASSIGN) {
			CHECK_IP(3);
			GET(dst, 1);
			GET(src, 2);
			*dst = *src;
			ip += 3;
			DISPATCH();
		}

		OPCODE(ASSIGN_TRUE) {
			CHECK_IP(2);
			GET(dst, 1);
			VariantInternal::set_bool(*dst, true);
			ip += 2;
			DISPATCH();
		}

		OPCODE(ASSIGN_FALSE) {
			CHECK_IP(2);
			GET(dst, 1);
			VariantInternal::set_bool(*dst, false);
			ip += 2;
			DISPATCH();
		}

		OPCODE(ASSIGN_TYPED_BUILTIN) {
			CHECK_IP(4);
			GET(dst, 2);
			GET(src, 3);
			const int type = code_ptr[ip + 1];
			if (likely(type >= 0 && type < (int)Variant::VARIANT_MAX)) {
				assign_typed_builtin(*dst, (Variant::Type)type, *src);
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(ASSIGN_TYPED_NATIVE)
		OPCODE(ASSIGN_TYPED_SCRIPT) {
			CHECK_IP(4);
			GET(dst, 2);
			GET(src, 3);
			*dst = *src;
			ip += 4;
			DISPATCH();
		}

		OPCODE(CAST_TO_BUILTIN) {
			CHECK_IP(4);
			GET(src, 2);
			GET(dst, 3);
			const int type = code_ptr[ip + 1];
			if (likely(type >= 0 && type < (int)Variant::VARIANT_MAX)) {
				const Variant *cargs[1] = { src };
				do_construct((Variant::Type)type, cargs, 1, true, dst);
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(CAST_TO_NATIVE) {
			CHECK_IP(4);
			GET(type, 1);
			GET(src, 2);
			GET(dst, 3);
			ZVScriptNativeClass *nc = Object::cast_to<ZVScriptNativeClass>(type->get_validated_object());
			bool is_object = false;
			const bool matches = nc && is_object_of_class(*src, nc->get_name(), is_object);
			if (is_object && !matches) {
				*dst = Variant();
			} else {
				*dst = *src;
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(CAST_TO_SCRIPT) {
			CHECK_IP(4);
			GET(type, 1);
			GET(src, 2);
			GET(dst, 3);
			ZVScript *wanted = Object::cast_to<ZVScript>(type->get_validated_object());
			ZVScript *have = zvscript_of(*src);
			if (wanted && have && have->inherits_script(wanted)) {
				*dst = *src;
			} else {
				*dst = Variant();
			}
			ip += 4;
			DISPATCH();
		}

		OPCODE(CONSTRUCT) {
			CHECK_IP(3);
			const int argc = code_ptr[ip + 2];
			CHECK_IP(4 + argc);
			const int type = code_ptr[ip + 1];
			for (int i = 0; i < argc; i++) {
				fp->call_args[i] = RESOLVE(code_ptr[ip + 3 + i]);
			}
			GET(dst, 3 + argc);
			if (likely(type >= 0 && type < (int)Variant::VARIANT_MAX)) {
				do_construct((Variant::Type)type, fp->call_args, argc, false, dst);
			}
			ip += 4 + argc;
			DISPATCH();
		}

		OPCODE(CONSTRUCT_ARRAY) {
			CHECK_IP(2);
			const int argc = code_ptr[ip + 1];
			CHECK_IP(3 + argc);
			GET(dst, 2 + argc);
			// In a block of its own: a computed goto out of a scope runs no
			// destructors, and the array would never be released.
			{
				Array array;
				if (array.resize(argc) == OK) {
					for (int i = 0; i < argc; i++) {
						array[i] = *RESOLVE(code_ptr[ip + 2 + i]);
					}
				}
				*dst = Variant(array);
			}
			ip += 3 + argc;
			DISPATCH();
		}

		OPCODE(CONSTRUCT_DICTIONARY) {
			CHECK_IP(2);
			const int argc = code_ptr[ip + 1];
			CHECK_IP(3 + argc * 2);
			GET(dst, 2 + argc * 2);
			{ // Scoped for the same reason as the array above.
				Dictionary dict;
				for (int i = 0; i < argc; i++) {
					const Variant *k = RESOLVE(code_ptr[ip + 2 + i * 2]);
					const Variant *v = RESOLVE(code_ptr[ip + 3 + i * 2]);
					dict[*k] = *v;
				}
				*dst = Variant(dict);
			}
			ip += 3 + argc * 2;
			DISPATCH();
		}

		OPCODE(CALL)
		OPCODE(CALL_RETURN) {
			CHECK_IP(2);
			const int argc = code_ptr[ip + 1];
			CHECK_IP(5 + argc);
			const bool keep = code_ptr[ip] == ZVScriptFunction::VM_CALL_RETURN;
			const int base_addr = code_ptr[ip + 2];
			const int name_idx = code_ptr[ip + 3];
			if (SAFE) {
				for (int i = 0; i < argc; i++) {
					fp->call_args[i] = RESOLVE(code_ptr[ip + 4 + i]);
				}
			}
			GET(dst, 4 + argc);
			if (SAFE && unlikely(name_idx < 0 || name_idx >= fp->function->global_names.size())) {
				ip += 5 + argc;
				DISPATCH();
			}
			Variant *base = RESOLVE(base_addr);
			CallOutcome outcome = CALL_GENERAL;
			if (!SAFE) {
				const int site_index = fn->site_of.ptr()[ip];
				if (site_index >= 0) {
					ZVScriptFunction::CallSite &site = fn->sites[site_index];
					// append and size on an Array, as the Array's own methods do them.
					if (unlikely(site.array_method) && base->get_type() == Variant::ARRAY) {
						Array &array = *VariantInternal::get_payload<Array>(*base);
						if (site.array_method == ARRAY_APPEND) {
							array.push_back(*RESOLVE(code_ptr[ip + 4]));
							if (keep) {
								*dst = Variant();
							}
						} else if (keep) {
							VariantInternal::set_int(*dst, array.size());
						}
						ip += 5 + argc;
						DISPATCH();
					}
					// A script function returns straight into the destination (a
					// function that returns nothing leaves nil there), unless the
					// destination is the base itself, whose value keeps the callee's
					// object alive until the call is over.
					if (!keep || code_ptr[ip + 4 + argc] != base_addr) {
						Frame *callee = nullptr;
						outcome = enter_call<CONSTS>(*fp, site, base_addr, base, names[name_idx], code_ptr + ip + 4, argc, keep ? dst : nullptr, ip + 5 + argc, callee);
						if (outcome == CALL_ENTERED) {
							fp = callee;
							fn = callee->function;
							code_ptr = fn->exec_code.ptr();
							names = fn->global_names.ptr();
							ip = 0;
							DISPATCH();
						}
					}
				}
				if (outcome == CALL_GENERAL) {
					resolve_arguments<CONSTS>(*fp, code_ptr + ip + 4, argc);
				}
			}
			if (outcome == CALL_GENERAL) {
				do_call_general(*fp, base, names[name_idx], argc, keep ? dst : nullptr);
			}
			if (unlikely(unwinding)) {
				goto leave;
			}
			ip += 5 + argc;
			DISPATCH();
		}

		OPCODE(CALL_BUILT_IN) {
			CHECK_IP(3);
			const int argc = code_ptr[ip + 2];
			CHECK_IP(4 + argc);
			const int func = code_ptr[ip + 1];
			for (int i = 0; i < argc; i++) {
				fp->call_args[i] = RESOLVE(code_ptr[ip + 3 + i]);
			}
			GET(dst, 3 + argc);
			// str(x), the commonest: the text of its one value.
			if (func == ZVScriptFunctions::TEXT_STR && argc == 1) {
				do_str(fp->call_args[0], dst);
			} else if (likely(func >= 0 && func < ZVScriptFunctions::FUNC_MAX)) {
				do_call_built_in(func, fp->call_args, argc, dst);
			}
			if (unlikely(unwinding)) {
				goto leave;
			}
			ip += 4 + argc;
			DISPATCH();
		}

		OPCODE(CALL_SELF) {
			goto leave;
		}

		OPCODE(CALL_SELF_BASE) {
			CHECK_IP(3);
			const int argc = code_ptr[ip + 2];
			CHECK_IP(4 + argc);
			const int name_idx = code_ptr[ip + 1];
			for (int i = 0; i < argc; i++) {
				fp->call_args[i] = RESOLVE(code_ptr[ip + 3 + i]);
			}
			GET(dst, 3 + argc);
			if (unlikely(name_idx < 0 || name_idx >= fp->function->global_names.size())) {
				goto leave;
			}
			if (!do_call_self_base(*fp, names[name_idx], argc, dst)) {
				goto leave;
			}
			if (unlikely(unwinding)) {
				goto leave;
			}
			ip += 4 + argc;
			DISPATCH();
		}

		OPCODE(YIELD) {
			CHECK_IP(1);
			{
				Variant state = suspend(*fp, ip + 1, fp->defarg);
				if (!SAFE && fp->caller) {
					if (fp->result) {
						*fp->result = std::move(state);
					}
					goto return_to_caller;
				}
				r_ret = std::move(state);
			}
			returned = true;
			goto leave;
		}

		OPCODE(YIELD_SIGNAL) {
			CHECK_IP(3);
			GET(object, 1);
			GET(signal, 2);
			Object *obj = object->get_validated_object();
			if (!obj) {
				// Not an object (or a freed one): nothing could ever resume
				// the frame, so the function fails like a failed base call.
				goto leave;
			}
			Ref<ZVScriptFunctionState> gs = suspend(*fp, ip + 3, fp->defarg);
			Vector<Variant> binds;
			binds.push_back(Variant(gs));
			const StringName callback_name("_signal_callback");
			Error err = obj->connect(StringName(signal->operator String()), gs.ptr(), callback_name, binds, Object::CONNECT_ONESHOT);
			if (err != OK) {
				gs->_spend();
				goto leave;
			}
			if (!SAFE && fp->caller) {
				if (fp->result) {
					*fp->result = gs;
				}
				goto return_to_caller;
			}
			r_ret = gs;
			returned = true;
			goto leave;
		}

		OPCODE(YIELD_RESUME) {
			CHECK_IP(2);
			GET(dst, 1);
			if (fp->resume_value) {
				*dst = *fp->resume_value;
			} else {
				*dst = Variant();
			}
			ip += 2;
			DISPATCH();
		}

		OPCODE(JUMP) {
			CHECK_IP(2);
			ip = code_ptr[ip + 1];
			DISPATCH();
		}

		OPCODE(JUMP_IF) {
			CHECK_IP(3);
			GET(cond, 1);
			const bool truth = cond->get_type() == Variant::BOOL ? VariantInternal::get_bool(*cond) : cond->booleanize();
			ip = truth ? code_ptr[ip + 2] : ip + 3;
			DISPATCH();
		}

		OPCODE(JUMP_IF_NOT) {
			CHECK_IP(3);
			GET(cond, 1);
			const bool truth = cond->get_type() == Variant::BOOL ? VariantInternal::get_bool(*cond) : cond->booleanize();
			ip = truth ? ip + 3 : code_ptr[ip + 2];
			DISPATCH();
		}

		OPCODE(JUMP_TO_DEF_ARGUMENT) {
			if (unlikely(fp->defarg < 0 || fp->defarg >= fp->function->default_arguments.size())) {
				goto leave;
			}
			ip = fp->function->default_arguments[fp->defarg];
			DISPATCH();
		}

		OPCODE(RETURN) {
			CHECK_IP(2);
			GET(value, 1);
			if (!SAFE && fp->caller) {
				if (fp->result) {
					*fp->result = *value;
				}
				goto return_to_caller;
			}
			r_ret = *value;
			returned = true;
			goto leave;
		}

		OPCODE(ITERATE_BEGIN) {
			CHECK_IP(5);
			GET(counter, 1);
			GET(container, 2);
			GET(var, 4);
			ip = do_iterate(counter, container, true, var) ? ip + 5 : code_ptr[ip + 3];
			DISPATCH();
		}

		OPCODE(ITERATE) {
			CHECK_IP(5);
			GET(counter, 1);
			GET(container, 2);
			// Counting ranges (`for i in n` over an int) step inline.
			if (container->get_type() == Variant::INT && counter->get_type() == Variant::INT) {
				const int64_t next = VariantInternal::get_int(*counter) + 1;
				if (next >= VariantInternal::get_int(*container)) {
					ip = code_ptr[ip + 3];
					DISPATCH();
				}
				VariantInternal::set_int(*counter, next);
				GET(var, 4);
				VariantInternal::set_int(*var, next);
				ip += 5;
				DISPATCH();
			}
			// Arrays step inline too: the counter is the index.
			if (container->get_type() == Variant::ARRAY && counter->get_type() == Variant::INT) {
				const Array &array = VariantInternal::get_array(*container);
				const int64_t next = VariantInternal::get_int(*counter) + 1;
				if (next >= array.size()) {
					VariantInternal::set_int(*counter, next);
					ip = code_ptr[ip + 3];
					DISPATCH();
				}
				VariantInternal::set_int(*counter, next);
				GET(var, 4);
				*var = array[(int)next];
				ip += 5;
				DISPATCH();
			}
			GET(var, 4);
			ip = do_iterate(counter, container, false, var) ? ip + 5 : code_ptr[ip + 3];
			DISPATCH();
		}

		OPCODE(ASSERT) {
			ip += 3;
			DISPATCH();
		}

		OPCODE(BREAKPOINT) {
			ip += 1;
			DISPATCH();
		}

		OPCODE(LINE) {
			// The compiler emits no line markers, so this stays dormant; code
			// that carries them steps and stops here under a debugger.
			if (unlikely(ScriptDebugger::get_singleton() != nullptr)) {
				ZVScriptLanguage::debug_line(fp->function, code_ptr[ip + 1]);
			}
			ip += 2;
			DISPATCH();
		}

		OPCODE(END) {
			goto leave;
		}
	}
	OPCODES_END

	// A frame entered in the loop has left (its result written): back to
	// its caller, which leaves too while the thread unwinds.
return_to_caller : {
	Frame *done = fp;
	fp = done->caller;
	ip = done->return_ip;
	drop_frame(done, done->stack_size);
	call_depth--;
	fn = fp->function;
	code_ptr = SAFE ? fn->code.ptr() : fn->exec_code.ptr();
	names = fn->global_names.ptr();
	if (unlikely(unwinding)) {
		goto leave;
	}
	DISPATCH();
}

leave:
	if (!SAFE && fp->caller) {
		if (fp->result) {
			*fp->result = Variant();
		}
		goto return_to_caller;
	}
	if (!returned) {
		r_ret = Variant();
	}

#undef RESOLVE
#undef GET
#undef CHECK_IP
#undef OPCODE
#undef OPCODE_I
#undef GOTO_OPCODE
#undef INT_OR_REAL_OP
#undef COMPARE_OP
#undef COMPARE_JUMP_OP
#undef DISPATCH
#undef DISPATCH_SWITCH
#undef OPCODES_END
}

Variant ZVScriptFunction::call(ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state) {
	Variant ret;
	_call(ret, p_instance, p_args, p_argcount, r_err, p_state);
	return ret;
}

// The result goes straight into r_ret, which is written only when the
// function returns a value or yields: the interpreter passes the caller's
// destination slot itself (the arguments have been copied by then).
void ZVScriptFunction::_call(Variant &r_ret, ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state) {
	typedef ZVScriptVM VM;
	r_err.error = Variant::CallError::CALL_OK;

	if (code.empty()) {
		r_ret = Variant();
		return;
	}
	if (unlikely(unwinding)) {
		r_err.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return;
	}
	const char probe = 0;
	if (call_depth == 0) {
		stack_base = &probe;
	}
	if (unlikely(call_depth >= max_call_depth || stack_base - &probe > MAX_SCRIPT_STACK_BYTES)) {
		unwinding = call_depth > 0;
		r_err.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		report_call_depth(this);
		return;
	}

	if (unlikely(!prepared.load(std::memory_order_acquire))) {
		_prepare();
	}

	VM::Frame f;
	f.function = this;
	int ip = 0;

	if (!p_state) {
		if (unlikely(p_argcount > _argument_count)) {
			r_err.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
			r_err.argument = _argument_count;
			return;
		}
		if (unlikely(p_argcount < _argument_count - _default_arg_count)) {
			r_err.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
			r_err.argument = _argument_count - _default_arg_count;
			return;
		}
		f.defarg = _argument_count - p_argcount;
		f.instance = p_instance;
		f.script = p_instance ? p_instance->script.ptr() : _script;
	} else {
		f.instance = p_state->instance;
		f.script = p_state->script.ptr();
		ip = p_state->ip;
		f.defarg = p_state->defarg;
		f.resume_value = &p_state->result;
	}

	f.stack_size = _stack_size;
	void *block = alloca(_stack_size * sizeof(Variant) + _call_size * sizeof(Variant *) + 1);
	f.stack = (Variant *)block;
	f.call_args = (const Variant **)(f.stack + _stack_size);

	if (!p_state) {
		if (unlikely(has_typed_arguments)) {
			if (!VM::copy_typed_arguments(f, p_args, p_argcount, r_err)) {
				return;
			}
		} else {
			for (int i = 0; i < p_argcount; i++) {
				new (&f.stack[i]) Variant(*p_args[i]);
			}
		}
		// A nil is all zero bytes.
		static_assert(Variant::NIL == 0, "the frame's slots start as zeroed memory");
		if (_stack_size > p_argcount) {
			memset((void *)(f.stack + p_argcount), 0, (_stack_size - p_argcount) * sizeof(Variant));
		}
		if (uses_self_value) {
			VM::set_self(f);
		}
	} else {
		VM::restore_frame(f, p_state);
	}

	const bool fast = VM::set_bases(f);
	{
		DepthGuard depth_guard;
		if (likely(fast)) {
			if (uses_class_constants) {
				VM::execute<false, true>(&f, ip, r_ret);
			} else {
				VM::execute<false, false>(&f, ip, r_ret);
			}
		} else {
			VM::execute<true, true>(&f, ip, r_ret);
		}
	}
	for (int i = 0; i < _stack_size; i++) {
		f.stack[i].~Variant();
	}
}
