// ZVScriptDataType checks, the opcode table, the readable dump of compiled
// code, and ZVScriptFunctionState (suspended frames). The interpreter itself
// is in zvscript_vm.cpp.
#include "modules/zvscript/zvscript_function.h"

#include "core/object/class_db.h"
#include "modules/zvscript/zvscript.h"

// ZVScriptDataType

bool ZVScriptDataType::is_type(const Variant &p_variant, bool p_allow_implicit_conversion) const {
	// An untyped declaration accepts every value, so the kind below is looked at only when
	// has_type is set.
	if (!has_type) {
		return true;
	}
	switch (kind) {
		case BUILTIN: {
			const Variant::Type var_type = p_variant.get_type();
			if (var_type == builtin_type) {
				return true;
			}
			// Without the implicit flag only the exact type passes. With it, a value whose type
			// converts strictly to builtin_type passes too, but nothing is converted here; the
			// caller has to do that.
			return p_allow_implicit_conversion && Variant::can_convert_strict(var_type, builtin_type);
		}
		case NATIVE: {
			// Nil counts as a value of any object type, here and for scripts below, so a typed
			// variable can be empty. A reference to an object that no longer validates is
			// different: it is still of type OBJECT and is rejected further down.
			if (p_variant.get_type() == Variant::NIL) {
				return true;
			}
			if (p_variant.get_type() != Variant::OBJECT) {
				return false;
			}
			Object *obj = p_variant.get_validated_object();
			if (!obj) {
				return false;
			}
			return ClassDB::is_parent_class(obj->get_class_name(), native_type);
		}
		case SCRIPT:
		case ZVSCRIPT: {
			if (p_variant.get_type() == Variant::NIL) {
				return true;
			}
			if (p_variant.get_type() != Variant::OBJECT) {
				return false;
			}
			Object *obj = p_variant.get_validated_object();
			if (!obj) {
				return false;
			}
			ScriptInstance *si = obj->get_script_instance();
			if (!si) {
				return false;
			}
			ZVScript *wanted = Object::cast_to<ZVScript>(script_type.ptr());
			ZVScript *have = Object::cast_to<ZVScript>(si->get_script().ptr());
			// When both sides are ZVScript the test walks inheritance, so an instance of a derived
			// script satisfies its base type. If either cast gives null, only the very same script
			// object matches.
			if (wanted && have) {
				return have->inherits_script(wanted);
			}
			return si->get_script() == script_type;
		}
	}
	return false;
}

// Describes the type as a property. An untyped declaration yields the default PropertyInfo.
PropertyInfo ZVScriptDataType::get_property_info() const {
	PropertyInfo info;
	if (!has_type) {
		return info;
	}
	switch (kind) {
		case BUILTIN:
			info.type = builtin_type;
			break;
		case NATIVE:
			info.type = Variant::OBJECT;
			info.class_name = native_type;
			break;
		case SCRIPT:
		case ZVSCRIPT:
			info.type = Variant::OBJECT;
			if (script_type.is_valid()) {
				// The class name comes from the base type the script reports, not from the script
				// itself. With no script set it stays empty and only the OBJECT type is given.
				info.class_name = script_type->get_instance_base_type();
			}
			break;
	}
	return info;
}

// The opcode table

namespace {

// dump() steps by words from the opcode's own position, so the count has to include the opcode
// word: an instruction with one operand takes 2.
struct OpcodeInfo {
	const char *name;
	int words;
};

// Built from the ZV_OPCODES list and indexed directly by opcode, so the list must run in the order
// of the enum values.
const OpcodeInfo OPCODE_INFO[ZVScriptFunction::VM_MAX] = {
#define ZV_OPCODE_INFO(m_name, m_words) { #m_name, m_words },
	ZV_OPCODES(ZV_OPCODE_INFO)
#undef ZV_OPCODE_INFO
};

} // namespace

const char *ZVScriptFunction::get_opcode_name(int p_opcode) {
	FAIL_INDEX_V(p_opcode, (int)VM_MAX, "?");
	return OPCODE_INFO[p_opcode].name;
}

int ZVScriptFunction::get_opcode_fixed_size(int p_opcode) {
	// An unknown opcode reports one word, so a caller stepping through code by this size still
	// moves forward.
	FAIL_INDEX_V(p_opcode, (int)VM_MAX, 1);
	return OPCODE_INFO[p_opcode].words;
}

ZVScriptDataType ZVScriptFunction::get_argument_type(int p_idx) const {
	FAIL_INDEX_V(p_idx, argument_types.size(), ZVScriptDataType());
	return argument_types[p_idx];
}

// Gives the names bound at a line as two parallel lists: entry i of r_names lives in slot entry i
// of r_slots. Results are appended, so whatever the lists already hold stays in front.
void ZVScriptFunction::debug_get_stack_member_state(int p_line, List<StringName> *r_names, List<int> *r_slots) const {
	// Replays the additions and removals up to the line; the last binding
	// of each name wins.
	Map<StringName, int> live;
	for (int i = 0; i < stack_debug.size(); i++) {
		const StackDebug &sd = stack_debug[i];
		// Stopping at the first later entry relies on stack_debug being in line order. Entries on
		// p_line itself are still applied.
		if (sd.line > p_line) {
			break;
		}
		if (sd.added) {
			live[sd.identifier] = sd.pos;
		} else {
			live.erase(sd.identifier);
		}
	}
	for (Map<StringName, int>::Element *E = live.front(); E; E = E->next()) {
		r_names->push_back(E->key());
		r_slots->push_back(E->get());
	}
}

// The dump

namespace {

// An address packs a kind and an index into one word; both are taken apart here. An index past the
// end of its table is printed with a question mark instead of being read.
String address_text(const ZVScriptFunction &p_func, int p_addr) {
	const int index = ZVScriptFunction::address_index(p_addr);
	switch (ZVScriptFunction::address_kind(p_addr)) {
		case ZVScriptFunction::ADDR_KIND_SELF:
			return "self";
		case ZVScriptFunction::ADDR_KIND_CLASS:
			return "class";
		case ZVScriptFunction::ADDR_KIND_MEMBER:
			return "member[" + itos(index) + "]";
		case ZVScriptFunction::ADDR_KIND_CLASS_CONSTANT:
			if (index < p_func.global_names.size()) {
				return "class_const(" + String(p_func.global_names[index]) + ")";
			}
			return "class_const(?" + itos(index) + ")";
		case ZVScriptFunction::ADDR_KIND_LOCAL_CONSTANT:
			if (index < p_func.constants.size()) {
				const Variant &c = p_func.constants[index];
				if (c.get_type() == Variant::STRING) {
					// Escaping keeps a string constant that contains line breaks on a single line
					// of the dump.
					return "const(\"" + c.operator String().c_escape() + "\")";
				}
				// Objects show only their type name and are not passed to stringify().
				if (c.get_type() == Variant::OBJECT) {
					return "const(" + Variant::get_type_name(c.get_type()) + ")";
				}
				return "const(" + c.stringify() + ")";
			}
			return "const(?" + itos(index) + ")";
		case ZVScriptFunction::ADDR_KIND_STACK:
			return "tmp" + itos(index);
		case ZVScriptFunction::ADDR_KIND_STACK_VARIABLE:
			return "var" + itos(index);
		case ZVScriptFunction::ADDR_KIND_GLOBAL:
			return "global[" + itos(index) + "]";
		case ZVScriptFunction::ADDR_KIND_NAMED_GLOBAL:
			return "named_global[" + itos(index) + "]";
		case ZVScriptFunction::ADDR_KIND_NIL:
			return "nil";
		default:
			return "?addr(" + itos(p_addr) + ")";
	}
}

String name_text(const ZVScriptFunction &p_func, int p_index) {
	if (p_index >= 0 && p_index < p_func.global_names.size()) {
		return "'" + String(p_func.global_names[p_index]) + "'";
	}
	return "'?" + itos(p_index) + "'";
}

// The operand kinds of each fixed-size opcode, one letter per word after
// the opcode: a address, n name index, t jump target, i plain integer,
// o variant operator, v variant type.
const char *fixed_layout(int p_opcode) {
	// Each string must be one letter shorter than the opcode's word count. For example "oaaa" is
	// an operator and three addresses, five words with the opcode.
	switch (p_opcode) {
		case ZVScriptFunction::VM_OPERATOR:
			return "oaaa";
		case ZVScriptFunction::VM_EXTENDS_TEST:
			return "aaa";
		case ZVScriptFunction::VM_IS_BUILTIN:
			return "ava";
		case ZVScriptFunction::VM_SET:
		case ZVScriptFunction::VM_GET:
			return "aaa";
		case ZVScriptFunction::VM_SET_NAMED:
		case ZVScriptFunction::VM_GET_NAMED:
			return "ana";
		case ZVScriptFunction::VM_SET_MEMBER:
		case ZVScriptFunction::VM_GET_MEMBER:
			return "na";
		case ZVScriptFunction::VM_ASSIGN:
			return "aa";
		case ZVScriptFunction::VM_ASSIGN_TRUE:
		case ZVScriptFunction::VM_ASSIGN_FALSE:
		case ZVScriptFunction::VM_YIELD_RESUME:
		case ZVScriptFunction::VM_RETURN:
			return "a";
		case ZVScriptFunction::VM_ASSIGN_TYPED_BUILTIN:
		case ZVScriptFunction::VM_CAST_TO_BUILTIN:
			return "vaa";
		case ZVScriptFunction::VM_ASSIGN_TYPED_NATIVE:
		case ZVScriptFunction::VM_ASSIGN_TYPED_SCRIPT:
		case ZVScriptFunction::VM_CAST_TO_NATIVE:
		case ZVScriptFunction::VM_CAST_TO_SCRIPT:
			return "aaa";
		case ZVScriptFunction::VM_YIELD_SIGNAL:
		case ZVScriptFunction::VM_ASSERT:
			return "aa";
		case ZVScriptFunction::VM_JUMP:
			return "t";
		case ZVScriptFunction::VM_JUMP_IF:
		case ZVScriptFunction::VM_JUMP_IF_NOT:
			return "at";
		case ZVScriptFunction::VM_ITERATE_BEGIN:
		case ZVScriptFunction::VM_ITERATE:
			return "aata";
		case ZVScriptFunction::VM_LINE:
			return "i";
		// Opcodes with a variable number of operands are laid out in dump() itself; an opcode that
		// reaches this point there is printed by name alone.
		default:
			return "";
	}
}

} // namespace

// Each line starts with the word offset of its instruction. Jump targets are offsets of the same
// sort, so "@12" leads to the line that begins with "12:".
String ZVScriptFunction::dump() const {
	String out;
	const int *c = code.ptr();
	const int n = code.size();
	int ip = 0;
	while (ip < n) {
		const int op = c[ip];
		String line = itos(ip) + ": ";
		// The length of an unknown opcode can't be known, so only one word is skipped, and its
		// operands, if any, are then read as opcodes.
		if (op < 0 || op >= VM_MAX) {
			out += line + "?" + itos(op) + "\n";
			ip++;
			continue;
		}
		line += OPCODE_INFO[op].name;
		// Reads word k after the opcode, or -1 past the end of the code.
		auto word = [&](int k) { return ip + k < n ? c[ip + k] : -1; };
		int size = OPCODE_INFO[op].words;
		switch (op) {
			// Word 1 is the type, word 2 the argument count, then the arguments and the
			// destination. With two arguments the destination is word 5 and the size is 4 + 2 = 6.
			case VM_CONSTRUCT: {
				const int argc = word(2);
				line += " " + Variant::get_type_name((Variant::Type)word(1)) + " (";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(3 + i));
				}
				line += ") -> " + address_text(*this, word(3 + argc));
				size = 4 + argc;
			} break;
			case VM_CONSTRUCT_ARRAY: {
				const int argc = word(1);
				line += " [";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(2 + i));
				}
				line += "] -> " + address_text(*this, word(2 + argc));
				size = 3 + argc;
			} break;
			// The count is of pairs, not words. Two pairs put keys at words 2 and 4, values at 3
			// and 5, the destination at 6, and make 7 words.
			case VM_CONSTRUCT_DICTIONARY: {
				const int argc = word(1);
				line += " {";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(2 + i * 2)) + ": " + address_text(*this, word(3 + i * 2));
				}
				line += "} -> " + address_text(*this, word(2 + argc * 2));
				size = 3 + argc * 2;
			} break;
			case VM_CALL:
			// Both calls share one layout: count, base, name, arguments, destination. The
			// destination word is present for VM_CALL as well, so two arguments make 7 words
			// either way.
			case VM_CALL_RETURN: {
				const int argc = word(1);
				line += " " + address_text(*this, word(2)) + "." + name_text(*this, word(3)) + "(";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(4 + i));
				}
				line += ") -> " + address_text(*this, word(4 + argc));
				size = 5 + argc;
			} break;
			case VM_CALL_BUILT_IN: {
				const int argc = word(2);
				line += " #" + itos(word(1)) + "(";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(3 + i));
				}
				line += ") -> " + address_text(*this, word(3 + argc));
				size = 4 + argc;
			} break;
			// The name comes before the count here, the reverse of VM_CALL, and there is no base
			// address.
			case VM_CALL_SELF_BASE: {
				const int argc = word(2);
				line += " " + name_text(*this, word(1)) + "(";
				for (int i = 0; i < argc; i++) {
					line += (i ? ", " : "") + address_text(*this, word(3 + i));
				}
				line += ") -> " + address_text(*this, word(3 + argc));
				size = 4 + argc;
			} break;
			default: {
				const char *layout = fixed_layout(op);
				for (int k = 0; layout[k]; k++) {
					const int w = word(1 + k);
					line += k ? ", " : " ";
					switch (layout[k]) {
						case 'a':
							line += address_text(*this, w);
							break;
						case 'n':
							line += name_text(*this, w);
							break;
						case 't':
							line += "@" + itos(w);
							break;
						case 'o':
							line += Variant::get_operator_name((Variant::Operator)w);
							break;
						case 'v':
							line += Variant::get_type_name((Variant::Type)w);
							break;
						default:
							line += itos(w);
							break;
					}
				}
			} break;
		}
		out += line + "\n";
		// A damaged argument count can make the size zero or negative; stepping at least one word
		// keeps the loop finite.
		ip += size > 0 ? size : 1;
	}
	return out;
}

// ZVScriptFunctionState

SelfList<ZVScriptFunctionState>::List ZVScriptFunctionState::pending_states;
// Held wherever pending_states is walked or changed, and while function or state.instance is
// cleared through that list.
Mutex ZVScriptFunctionState::pending_mutex;

ZVScriptFunctionState::ZVScriptFunctionState() :
		pending(this) {}

// Unlinks the state, so pending_states never keeps a node of a destroyed object.
ZVScriptFunctionState::~ZVScriptFunctionState() {
	_spend();
}

// Sets the function and joins the list under one lock. A state already in the list is not added
// twice.
void ZVScriptFunctionState::_set_pending(ZVScriptFunction *p_function) {
	MutexLock lock(pending_mutex);
	function = p_function;
	if (!pending.in_list()) {
		pending_states.add(&pending);
	}
}

// May run repeatedly: resume() spends the state and the destructor does so again, finding it
// already unlinked.
void ZVScriptFunctionState::_spend() {
	MutexLock lock(pending_mutex);
	function = nullptr;
	if (pending.in_list()) {
		pending_states.remove(&pending);
	}
}

void ZVScriptFunctionState::detach_instance(ZVScriptInstance *p_instance) {
	MutexLock lock(pending_mutex);
	for (SelfList<ZVScriptFunctionState> *E = pending_states.first(); E; E = E->next()) {
		ZVScriptFunctionState *s = E->self();
		if (s->state.instance == p_instance) {
			// Only the instance pointer is cleared. The state stays pending and keeps its
			// instance_id, which is how _owner_lost() tells a detached owner from a frame that
			// never had one.
			s->state.instance = nullptr;
		}
	}
}

void ZVScriptFunctionState::spend_states_of_script(ZVScript *p_script) {
	MutexLock lock(pending_mutex);
	SelfList<ZVScriptFunctionState> *E = pending_states.first();
	while (E) {
		// Read before the removal below, which unlinks E.
		SelfList<ZVScriptFunctionState> *next = E->next();
		ZVScriptFunctionState *s = E->self();
		if (s->function && s->function->get_script() == p_script) {
			// With no function left, resume() fails at its first check and is_valid() is false, so
			// the script's functions are no longer reached through this state.
			s->function = nullptr;
			s->state.instance = nullptr;
			pending_states.remove(E);
		}
		E = next;
	}
}

bool ZVScriptFunctionState::is_valid(bool p_extended_check) const {
	if (!function) {
		return false;
	}
	// An id of 0 means the frame has no owning instance, so nothing can be lost and it stays valid
	// until spent.
	if (state.instance_id == 0) {
		return true;
	}
	if (!ObjectDB::get_instance(state.instance_id)) {
		return !p_extended_check; // unresumed, but its owner is gone
	}
	return state.instance != nullptr; // a living owner whose script was taken away
}

// True when the frame's owner was freed or lost its script since the yield.
bool ZVScriptFunctionState::_owner_lost() const {
	return state.instance_id != 0 && (!state.instance || !ObjectDB::get_instance(state.instance_id));
}

// Continues the frame once. It returns either the function's result or, if the function yields
// again, the new state to wait on.
Variant ZVScriptFunctionState::resume(const Variant &p_arg) {
	FAIL_COND_V(!function, Variant());
	// A frame whose owner is gone is dropped without running, and "completed" is not emitted.
	if (_owner_lost()) {
		_spend();
		return Variant();
	}

	// The call below passes no arguments; the resume value travels inside the saved frame.
	state.result = p_arg;
	// Copied first because _spend() clears the member, while the call and the comparison after it
	// still need the pointer.
	ZVScriptFunction *f = function;
	// The frame belongs to this state until the call has taken it over; it
	// is spent from here on whatever the function does next.
	_spend();
	Variant::CallError err;
	Variant ret = f->call(nullptr, nullptr, 0, err, &state);

	bool completed = true;
	if (ret.get_type() == Variant::OBJECT) {
		ZVScriptFunctionState *next = Object::cast_to<ZVScriptFunctionState>(ret.get_validated_object());
		// Only a pending state of this same function counts as another yield. A function that
		// returns some other function's state has completed, with that state as its result.
		if (next && next->function == f) {
			// Yielded again: the chain completes later, on its first state.
			completed = false;
			// If A yields again as B and B as C, both B and C carry A as first_state, so C's
			// completion is emitted on A, where the handlers were connected. The reference also
			// keeps A alive until then.
			next->first_state = first_state.is_valid() ? first_state : Ref<ZVScriptFunctionState>(this);
		}
	}
	// Drops the resume argument, so a state that is kept around doesn't hold on to it.
	state.result = Variant();

	if (completed) {
		// Always one argument, the result, even when it is nil (the fixed-arity
		// form would drop a trailing nil and call the handlers with none).
		const StringName completed_name("completed");
		const Variant *result_arg[1] = { &ret };
		if (first_state.is_valid()) {
			(void)first_state->emit_signal(completed_name, result_arg, 1);
		} else {
			(void)emit_signal(completed_name, result_arg, 1);
		}
	}
	return ret;
}

// Receives the signal's own arguments followed by the state to resume. One argument in all resumes
// with nil, two with the signal's single argument, and three with an array of the first two.
Variant ZVScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Variant arg;
	if (p_argcount == 2) {
		arg = *p_args[0];
	} else if (p_argcount > 2) {
		Array extra;
		for (int i = 0; i < p_argcount - 1; i++) {
			extra.push_back(*p_args[i]);
		}
		arg = extra;
	}

	// The reference keeps the state alive while resume() runs, even if every other holder lets go
	// of it meanwhile.
	Ref<ZVScriptFunctionState> self = Ref<ZVScriptFunctionState>(Object::cast_to<ZVScriptFunctionState>(p_args[p_argcount - 1]->get_validated_object()));
	if (self.is_null()) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	return self->resume(arg);
}

void ZVScriptFunctionState::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("resume", "arg"), &ZVScriptFunctionState::resume, Variant());
	ClassDB::bind_method(ZV_METHOD("is_valid", "extended_check"), &ZVScriptFunctionState::is_valid, false);
	{
		// Bound as vararg because the number of arguments depends on the signal.
		MethodInfo mi("_signal_callback");
		ClassDB::bind_vararg_method<ZVScriptFunctionState>(METHOD_FLAGS_DEFAULT, "_signal_callback", &ZVScriptFunctionState::_signal_callback, mi);
	}
	// The nil type together with the NIL_IS_VARIANT flag declares a result of any type, not an
	// absent one.
	ClassDB::add_signal(get_class_static_name(), MethodInfo("completed", PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT)));
}
