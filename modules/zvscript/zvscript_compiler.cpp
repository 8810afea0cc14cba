// The compiler. Expressions return the address of their value: a named
// slot, a member, a constant, or the temporary slot at the stack level they
// were given. An operand whose value sits in a temporary pushes the level up
// by one for the operands after it, so no later operand overwrites it; the
// function's stack size is the highest level any expression used, plus one.
#include "modules/zvscript/zvscript_compiler.h"

#include "core/io/resource_loader.h"
#include "core/object/class_db.h"

// Turns a parsed class tree into the tables and integer code that ZVScript objects hold, in passes
// that compile() starts. _make_scripts pairs each class node with a script object,
// _parse_class_level fills bases, members, constants and signals, and _parse_class_blocks then
// compiles the function bodies. The order matters because a body may name a member or class
// declared anywhere in the file. Within one function, a CodeGen carries the code, name and
// constant tables, visible locals and stack height through blocks, statements and expressions. A
// negative address or an error code ends the compile, and the first message recorded is the one
// reported.
typedef ZVScriptFunction F;
typedef ZVScriptParser Parser;

namespace {

// Locals and temporaries are numbered on the same stack but carry different address kinds. Callers
// use this test to decide whether to raise the level: a local's slot already lies below it, while
// a temporary sits exactly at it and the next operand would overwrite it.
_FORCE_INLINE_ bool is_temporary(int p_addr) {
	return F::address_kind(p_addr) == F::ADDR_KIND_STACK;
}

// The level is the slot number. Arguments take the first slots and declared locals the next ones,
// so in a function with two arguments and one local the first temporary is slot 3.
_FORCE_INLINE_ int temporary(int p_level) {
	return F::make_address(F::ADDR_KIND_STACK, p_level);
}

// The value of a bare `return`. It has an address of its own because negative numbers are reserved
// for failure.
const int NIL_ADDRESS = F::make_address(F::ADDR_KIND_NIL, 0);

bool assign_operator(Parser::OperatorNode::Operator p_op, Variant::Operator &r_op) {
	switch (p_op) {
		case Parser::OperatorNode::OP_ASSIGN_ADD:
			r_op = Variant::OP_ADD;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_SUB:
			r_op = Variant::OP_SUBTRACT;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_MUL:
			r_op = Variant::OP_MULTIPLY;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_DIV:
			r_op = Variant::OP_DIVIDE;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_MOD:
			r_op = Variant::OP_MODULE;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_SHIFT_LEFT:
			r_op = Variant::OP_SHIFT_LEFT;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
			r_op = Variant::OP_SHIFT_RIGHT;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_BIT_AND:
			r_op = Variant::OP_BIT_AND;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_BIT_OR:
			r_op = Variant::OP_BIT_OR;
			return true;
		case Parser::OperatorNode::OP_ASSIGN_BIT_XOR:
			r_op = Variant::OP_BIT_XOR;
			return true;
		default:
			// r_op is left untouched here, and _parse_assign relies on that: it starts with
			// OP_MAX, which _parse_assign_to_index then reads as "not compound".
			return false; // a plain or initialising assignment
	}
}

// Depends on the order of the parser's enum: the assignment operators must stay contiguous from
// OP_INIT_ASSIGN to OP_ASSIGN_BIT_XOR. One placed outside that range would miss _parse_assign and
// end in the unexpected-operator error of _parse_expression.
bool is_assignment(Parser::OperatorNode::Operator p_op) {
	return p_op >= Parser::OperatorNode::OP_INIT_ASSIGN && p_op <= Parser::OperatorNode::OP_ASSIGN_BIT_XOR;
}

bool is_index(const Parser::Node *p_node) {
	if (p_node->type != Parser::Node::TYPE_OPERATOR) {
		return false;
	}
	const Parser::OperatorNode::Operator op = static_cast<const Parser::OperatorNode *>(p_node)->op;
	return op == Parser::OperatorNode::OP_INDEX || op == Parser::OperatorNode::OP_INDEX_NAMED;
}

// The native class value published for p_class, or a new one.
Ref<ZVScriptNativeClass> native_class_for(const StringName &p_class) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	if (lang) {
		const Map<StringName, int>::Element *E = lang->get_global_map().find(p_class);
		if (E) {
			// The cast gives null when the slot holds something else, such as a singleton object
			// published under the same name. The search then goes on in ClassDB instead of
			// failing.
			Ref<ZVScriptNativeClass> nc = Ref<ZVScriptNativeClass>(Object::cast_to<ZVScriptNativeClass>(lang->get_global_array()[E->get()].get_validated_object()));
			if (nc.is_valid()) {
				return nc;
			}
		}
	}
	// Only a registered class gets a new value. An unknown name gives a null reference, which
	// _parse_class_level reports as invalid inheritance.
	if (!ClassDB::class_exists(p_class)) {
		return Ref<ZVScriptNativeClass>();
	}
	return Ref<ZVScriptNativeClass>(znew(ZVScriptNativeClass(p_class)));
}

// The global address of a name, or -1.
int global_address(const StringName &p_name) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	if (!lang) {
		return -1;
	}
	const Map<StringName, int>::Element *E = lang->get_global_map().find(p_name);
	// The address holds the slot number and not the value, so the code reads whatever the slot
	// contains when it runs. Callers test for a negative result, which stands for "no such
	// global".
	return E ? F::make_address(F::ADDR_KIND_GLOBAL, E->get()) : -1;
}

} // namespace

// CodeGen

void ZVScriptCompiler::CodeGen::add_stack_identifier(const StringName &p_id, int p_slot) {
	// A local that reuses a visible name replaces the entry, which hides the outer one until
	// pop_stack_identifiers brings the saved map back.
	stack_identifiers[p_id] = p_slot;
	if (debug_stack) {
		ZVScriptFunction::StackDebug sd;
		sd.added = true;
		sd.line = current_line;
		sd.identifier = p_id;
		sd.pos = p_slot;
		stack_debug.push_back(sd);
	}
}

// Ends a scope opened by push_stack_identifiers. The debug records have to be written before the
// maps are restored, because they come from comparing the current names with the saved ones.
void ZVScriptCompiler::CodeGen::pop_stack_identifiers() {
	if (debug_stack) {
		for (Map<StringName, int>::Element *E = stack_identifiers.front(); E; E = E->next()) {
			// Only names the enclosing scope does not know are recorded as removed. A name that
			// hid an outer local is in both maps, so it gets no removal record.
			if (!stack_id_stack.back()->get().has(E->key())) {
				ZVScriptFunction::StackDebug sd;
				sd.added = false;
				sd.identifier = E->key();
				sd.line = current_line;
				sd.pos = E->get();
				stack_debug.push_back(sd);
			}
		}
	}
	// Slots and declared types are restored together, so a name that becomes visible again gets
	// back its own type along with its slot. Pushes and pops must pair up on every successful
	// path; after an error the pop is skipped, since the whole CodeGen is then dropped.
	stack_identifiers = stack_id_stack.back()->get();
	stack_id_stack.pop_back();
	local_types = local_types_stack.back()->get();
	local_types_stack.pop_back();
}

// Gives each distinct name one index, in order of first use: asking for x, y, x returns 0, 1, 0.
// Entries are only appended, so an index already written into the code stays right. The table
// later becomes the function's global_names.
int ZVScriptCompiler::CodeGen::get_name_map_pos(const StringName &p_name) {
	const int *pos = name_map.getptr(p_name);
	if (pos) {
		return *pos;
	}
	const int idx = names.size();
	name_map[p_name] = idx;
	names.push_back(p_name);
	return idx;
}

// Works as get_name_map_pos does, for values. Which values count as the same constant is decided
// by constant_map's own comparison.
int ZVScriptCompiler::CodeGen::get_constant_pos(const Variant &p_value) {
	const int *pos = constant_map.getptr(p_value);
	if (pos) {
		return *pos;
	}
	const int idx = constants.size();
	constant_map[p_value] = idx;
	constants.push_back(p_value);
	return idx;
}

// Errors and lookups

void ZVScriptCompiler::_set_error(const String &p_error, const Parser::Node *p_node) {
	// An empty `error` is how the rest of the compiler tells that nothing has failed, so a message
	// passed in here must not be empty.
	if (!error.is_empty()) {
		return; // the first error is the one kept
	}
	error = p_error;
	if (p_node) {
		err_line = p_node->line;
		err_column = p_node->column;
	} else {
		// Type conversion has no node at hand and reports through here, so its errors carry
		// position 0, 0.
		err_line = 0;
		err_column = 0;
	}
}

// Decides whether a bare name means a property of the owner object. A static function has no
// owner, so there the name goes on to the constants and globals in _parse_identifier.
bool ZVScriptCompiler::_is_class_member_property(CodeGen &codegen, const StringName &p_name) {
	if (codegen.function_node && codegen.function_node->_static) {
		return false;
	}
	if (codegen.stack_identifiers.has(p_name)) {
		return false; // a local of that name hides the property
	}
	return _is_class_member_property(codegen.script, p_name);
}

// Asks the native class at the root of the base chain, so a script several levels down sees the
// same properties as the script that names the native class.
bool ZVScriptCompiler::_is_class_member_property(ZVScript *p_script, const StringName &p_name) {
	Ref<ZVScriptNativeClass> nc = p_script->get_root_native();
	if (nc.is_null()) {
		return false;
	}
	return ClassDB::has_property(nc->get_name(), p_name);
}

// Converts the parser's description of a type into the form kept in functions and members. A
// failure sets `error` and returns an untyped value, which looks just like "no type declared", so
// callers have to check `error` or has_type afterwards.
ZVScriptDataType ZVScriptCompiler::_zvtype_from_datatype(const Parser::DataType &p_datatype) {
	ZVScriptDataType result;
	if (!p_datatype.has_type) {
		return result;
	}
	result.has_type = true;
	switch (p_datatype.kind) {
		case Parser::DataType::BUILTIN:
			result.kind = ZVScriptDataType::BUILTIN;
			result.builtin_type = p_datatype.builtin_type;
			break;
		case Parser::DataType::NATIVE:
			result.kind = ZVScriptDataType::NATIVE;
			result.native_type = p_datatype.native_type;
			break;
		case Parser::DataType::SCRIPT:
			result.kind = ZVScriptDataType::SCRIPT;
			result.script_type = p_datatype.script_type;
			result.native_type = result.script_type.is_valid() ? result.script_type->get_instance_base_type() : StringName();
			break;
		case Parser::DataType::ZVSCRIPT:
			result.kind = ZVScriptDataType::ZVSCRIPT;
			result.script_type = p_datatype.script_type;
			result.native_type = result.script_type.is_valid() ? result.script_type->get_instance_base_type() : StringName();
			break;
		case Parser::DataType::CLASS: {
			// A class of the file being compiled has no finished script yet, but _make_scripts has
			// already created its object. That is enough to refer to it here, even before its
			// tables are filled.
			ZVScript *const *s = class_scripts.getptr(p_datatype.class_type);
			if (!s) {
				_set_error("Parser bug: Cannot locate datatype class.", nullptr);
				result.has_type = false;
				return ZVScriptDataType();
			}
			result.kind = ZVScriptDataType::ZVSCRIPT;
			result.script_type = Ref<Script>(*s);
			result.native_type = (*s)->get_instance_base_type();
		} break;
		default:
			_set_error("Parser bug: converting unresolved type.", nullptr);
			return ZVScriptDataType();
	}
	return result;
}

// The declared type of an assignment target: a local, an argument or a
// member; none for anything else.
ZVScriptDataType ZVScriptCompiler::_target_type(CodeGen &codegen, const Parser::Node *p_target) {
	if (p_target->type != Parser::Node::TYPE_IDENTIFIER) {
		return ZVScriptDataType();
	}
	const Parser::IdentifierNode *id = static_cast<const Parser::IdentifierNode *>(p_target);
	if (codegen.stack_identifiers.has(id->name)) {
		// Checked before the arguments, so that a `var` hiding an argument of the same name gives
		// its own type and not the argument's.
		const Map<StringName, Parser::DataType>::Element *L = codegen.local_types.find(id->name);
		if (L) {
			return _zvtype_from_datatype(L->get());
		}
		const Parser::FunctionNode *fn = codegen.function_node;
		if (fn) {
			for (int i = 0; i < fn->arguments.size(); i++) {
				if (fn->arguments[i] == id->name && i < fn->argument_types.size()) {
					return _zvtype_from_datatype(fn->argument_types[i]);
				}
			}
		}
		// Reached by locals that have no entry in local_types, such as the variable of a `for`
		// loop. Their type is taken from the identifier node itself.
		return _zvtype_from_datatype(id->datatype);
	}
	// The map includes the base scripts' members, copied in by _parse_class_level, so inherited
	// members keep their declared types here.
	const Map<StringName, ZVScript::MemberInfo>::Element *M = codegen.script->member_indices.find(id->name);
	if (M) {
		return M->get().data_type;
	}
	return ZVScriptDataType();
}

// Stores p_src into p_dst, through the typed assignment when the target has
// a declared type and the value may not be of it (p_convert).
void ZVScriptCompiler::_emit_assign(CodeGen &codegen, const ZVScriptDataType &p_type, bool p_convert, int p_dst, int p_src, const Parser::Node *p_node) {
	if (!p_type.has_type || !p_convert) {
		// `x = a + b`: the addition writes x itself.
		if (is_temporary(p_src) && codegen.last_value_end == codegen.size() && codegen.opcodes[codegen.last_value_dst] == p_src) {
			// Allowed only while the instruction that made the value is the last one emitted and
			// its destination word is still p_src. With x in slot 0 and the sum in temporary 3,
			// "OPERATOR ADD a b, into 3" becomes "OPERATOR ADD a b, into 0" and no ASSIGN follows.
			codegen.patch(codegen.last_value_dst, p_dst);
			// Forgets the marked value, so that a later assignment cannot redirect the same
			// instruction a second time.
			codegen.last_value_end = -1;
			return;
		}
		codegen.append(F::VM_ASSIGN);
		codegen.append(p_dst);
		codegen.append(p_src);
		return;
	}
	switch (p_type.kind) {
		case ZVScriptDataType::BUILTIN:
			codegen.append(F::VM_ASSIGN_TYPED_BUILTIN);
			codegen.append(p_type.builtin_type);
			break;
		case ZVScriptDataType::NATIVE: {
			// The typed instruction names the class by its global slot. A class without one gets a
			// printed message and a plain copy, and the compile goes on; _parse_cast treats the
			// same case as a compile error.
			const int addr = global_address(p_type.native_type);
			if (addr < 0) {
				PRINT_ERR("Compiler bug: unresolved assign.");
				codegen.append(F::VM_ASSIGN);
				codegen.append(p_dst);
				codegen.append(p_src);
				return;
			}
			codegen.append(F::VM_ASSIGN_TYPED_NATIVE);
			codegen.append(addr);
		} break;
		case ZVScriptDataType::SCRIPT:
		case ZVScriptDataType::ZVSCRIPT:
			codegen.append(F::VM_ASSIGN_TYPED_SCRIPT);
			// The script goes into the function's constant table, because the instruction can
			// carry only an address.
			codegen.append(F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, codegen.get_constant_pos(p_type.script_type)));
			break;
	}
	codegen.append(p_dst);
	codegen.append(p_src);
}

// Expressions

// identifier -> local | native property | member | constant | global | global class
int ZVScriptCompiler::_parse_identifier(CodeGen &codegen, const Parser::IdentifierNode *p_id, int p_stack_level, bool p_initializer) {
	// The order of the steps decides which declaration wins when names collide: a native property,
	// for instance, hides a member variable of the same name. Only the property step emits code.
	// The others return an address that the caller's next instruction reads directly, so using a
	// local or a constant costs no instruction here.
	const StringName &name = p_id->name;

	// 1. An argument or local; the target of a member's initial value skips
	// them, so that `var x = 1` is the member even inside `_init(x)`.
	const bool skip_locals = p_initializer && codegen.script->member_indices.has(name);
	if (!skip_locals) {
		const Map<StringName, int>::Element *E = codegen.stack_identifiers.find(name);
		if (E) {
			return F::make_address(F::ADDR_KIND_STACK_VARIABLE, E->get());
		}
	}

	// 2. A property of the native base class, read through the class registry.
	if (_is_class_member_property(codegen, name)) {
		// The value is fetched into a temporary and not marked with mark_value, so `x = property`
		// stays two instructions: the fetch and then an ASSIGN into x.
		const int dst = temporary(p_stack_level);
		codegen.alloc_stack(p_stack_level);
		codegen.append(F::VM_GET_MEMBER);
		codegen.append(codegen.get_name_map_pos(name));
		codegen.append(dst);
		return dst;
	}

	// 3. A member variable.
	const bool is_static = codegen.function_node && codegen.function_node->_static;
	// A static function has no member vector to read. The name is not an error yet, because a
	// constant or global may still match it.
	if (!is_static) {
		const Map<StringName, ZVScript::MemberInfo>::Element *M = codegen.script->member_indices.find(name);
		if (M) {
			return F::make_address(F::ADDR_KIND_MEMBER, M->get().index);
		}
	}

	// 4. A constant of this class, its outer classes or their bases; an
	// integer constant of a native base is folded in.
	for (ZVScript *owner = codegen.script; owner; owner = owner->_owner) {
		// For each class from the innermost outwards, the whole base chain is searched before
		// moving on to the enclosing class. An inner class's inherited constant therefore wins
		// over one of the same name in the outer class.
		for (ZVScript *scr = owner; scr; scr = scr->_base) {
			if (scr->constants.has(name)) {
				// The address refers to the name, not the value. This loop only proves that the
				// constant exists; the value is looked up when the code runs.
				return F::make_address(F::ADDR_KIND_CLASS_CONSTANT, codegen.get_name_map_pos(name));
			}
			if (scr->native.is_valid()) {
				bool success = false;
				const int value = ClassDB::get_integer_constant(scr->native->get_name(), name, &success);
				if (success) {
					return F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, codegen.get_constant_pos(value));
				}
			}
		}
	}

	// 5. A global: singleton, class or global constant.
	const int global = global_address(name);
	if (global >= 0) {
		return global;
	}

	// 6. A named global class, loaded now and kept as a constant.
	if (ScriptServer::is_global_class(name)) {
		const String class_path = ScriptServer::get_global_class_path(name);
		// The script at this path is the one being compiled, so loading it would need the result
		// of this very compile.
		if (main_script && main_script->get_script_path() == class_path) {
			_set_error("Using own name in class file is not allowed (creates a cyclic reference)", p_id);
			return -1;
		}
		// Loading happens during the compile, so a missing or failing class file stops it here
		// rather than when the script runs.
		RES res = ResourceLoader::load(class_path);
		if (res.is_null()) {
			_set_error("Can't load global class " + String(name) + ", cyclic reference?", p_id);
			return -1;
		}
		return F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, codegen.get_constant_pos(res));
	}

	_set_error("Identifier not found: " + String(name), p_id);
	return -1;
}

// Compiles p_args[p_from..] in order; each value left in a temporary pushes
// r_stack_level past it.
int ZVScriptCompiler::_parse_arguments(CodeGen &codegen, const Vector<Parser::Node *> &p_args, int p_from, int &r_stack_level, Vector<int> &r_addrs) {
	// Raising the level keeps every argument alive until the call reads them all. For f(a + b, c +
	// d) at level 4 the first sum lands in temporary 4, the level becomes 5, and the second lands
	// in temporary 5. Locals and constants are passed by their own address and take no temporary.
	for (int i = p_from; i < p_args.size(); i++) {
		const int addr = _parse_expression(codegen, p_args[i], r_stack_level);
		if (addr < 0) {
			return addr;
		}
		if (is_temporary(addr)) {
			r_stack_level++;
			codegen.alloc_stack(r_stack_level);
		}
		r_addrs.push_back(addr);
	}
	return 0;
}

// Compiles the three call forms: a built-in type's constructor, a built-in function, and a method
// on a value or on self. Arguments may climb above p_stack_level through slevel, but the result
// always goes to p_stack_level itself, so nested calls release their argument slots again. With
// p_root the call is a statement whose result nobody reads.
int ZVScriptCompiler::_parse_call(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level, bool p_root) {
	if (p_on->arguments.size() < 1) {
		_set_error("Attempt to call a non-identifier.", p_on);
		return -1;
	}
	const Parser::Node *callee = p_on->arguments[0];
	int slevel = p_stack_level;
	Vector<int> args;

	// Constructor of a built-in type.
	if (callee->type == Parser::Node::TYPE_TYPE) {
		if (_parse_arguments(codegen, p_on->arguments, 1, slevel, args) < 0) {
			return -1;
		}
		codegen.append(F::VM_CONSTRUCT);
		codegen.append(static_cast<const Parser::TypeNode *>(callee)->vtype);
		codegen.append(args.size());
		for (int i = 0; i < args.size(); i++) {
			codegen.append(args[i]);
		}
		// Call arguments are counted separately from stack levels. The largest count met in the
		// function becomes its _call_size.
		codegen.alloc_call(args.size());
		codegen.alloc_stack(p_stack_level);
		codegen.append(temporary(p_stack_level));
		codegen.mark_value();
		return temporary(p_stack_level);
	}

	// Built-in function.
	if (callee->type == Parser::Node::TYPE_BUILT_IN_FUNCTION) {
		if (_parse_arguments(codegen, p_on->arguments, 1, slevel, args) < 0) {
			return -1;
		}
		codegen.append(F::VM_CALL_BUILT_IN);
		codegen.append(static_cast<const Parser::BuiltInFunctionNode *>(callee)->function);
		codegen.append(args.size());
		for (int i = 0; i < args.size(); i++) {
			codegen.append(args[i]);
		}
		codegen.alloc_call(args.size());
		codegen.alloc_stack(p_stack_level);
		codegen.append(temporary(p_stack_level));
		codegen.mark_value();
		return temporary(p_stack_level);
	}

	// A method, by name, on a value or on self.
	if (p_on->arguments.size() < 2 || p_on->arguments[1]->type != Parser::Node::TYPE_IDENTIFIER) {
		_set_error("Attempt to call a non-identifier.", p_on);
		return -1;
	}
	int base;
	if (callee->type == Parser::Node::TYPE_SELF) {
		// In a static function there is no instance: the call goes to the
		// script, which runs static functions.
		const bool is_static = codegen.function_node && codegen.function_node->_static;
		base = F::make_address(is_static ? F::ADDR_KIND_CLASS : F::ADDR_KIND_SELF, 0);
	} else {
		base = _parse_expression(codegen, callee, slevel);
		if (base < 0) {
			return -1;
		}
		// The object has to outlive the evaluation of the arguments, so its temporary is protected
		// in the same way as an argument's.
		if (is_temporary(base)) {
			slevel++;
			codegen.alloc_stack(slevel);
		}
	}
	const StringName &method = static_cast<const Parser::IdentifierNode *>(p_on->arguments[1])->name;
	if (_parse_arguments(codegen, p_on->arguments, 2, slevel, args) < 0) {
		return -1;
	}
	// Both forms have the same word order, including the result slot at the end. They differ only
	// in the opcode, which tells whether the result is wanted.
	codegen.append(p_root ? F::VM_CALL : F::VM_CALL_RETURN);
	codegen.append(args.size());
	codegen.append(base);
	codegen.append(codegen.get_name_map_pos(method));
	for (int i = 0; i < args.size(); i++) {
		codegen.append(args[i]);
	}
	codegen.alloc_call(args.size());
	codegen.alloc_stack(p_stack_level);
	codegen.append(temporary(p_stack_level));
	// The result of a statement call is never marked, so no later assignment can be folded into
	// it.
	if (!p_root) {
		codegen.mark_value();
	}
	return temporary(p_stack_level);
}

// VM_OPERATOR has two operand words, so a unary operation passes its operand twice. The operand
// and the result may share the temporary at p_stack_level.
int ZVScriptCompiler::_parse_unary(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level) {
	const int a = _parse_expression(codegen, p_on->arguments[0], p_stack_level);
	if (a < 0) {
		return -1;
	}
	codegen.alloc_stack(p_stack_level);
	codegen.append(F::VM_OPERATOR);
	codegen.append(p_op);
	codegen.append(a);
	codegen.append(a);
	codegen.append(temporary(p_stack_level));
	// Has to follow the destination word directly: _emit_assign may later overwrite that word to
	// store straight into a variable, and any code emitted in between rules this out.
	codegen.mark_value();
	return temporary(p_stack_level);
}

// Evaluates left before right. For (a + b) * (c + d) at level 2, the left sum stays in temporary
// 2, the right one goes to temporary 3, and the product is written back to temporary 2, so a chain
// of operations does not grow the stack.
int ZVScriptCompiler::_parse_binary(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level) {
	int slevel = p_stack_level;
	const int a = _parse_expression(codegen, p_on->arguments[0], slevel);
	if (a < 0) {
		return -1;
	}
	if (is_temporary(a)) {
		slevel++;
		codegen.alloc_stack(slevel);
	}
	const int b = _parse_expression(codegen, p_on->arguments[1], slevel);
	if (b < 0) {
		return -1;
	}
	codegen.alloc_stack(p_stack_level);
	codegen.append(F::VM_OPERATOR);
	codegen.append(p_op);
	codegen.append(a);
	codegen.append(b);
	codegen.append(temporary(p_stack_level));
	codegen.mark_value();
	return temporary(p_stack_level);
}

// a and b: the second operand is evaluated only when the first allows it,
// and the result is a bool either way.
int ZVScriptCompiler::_parse_and_or(CodeGen &codegen, const Parser::OperatorNode *p_on, bool p_and, int p_stack_level) {
	// `and` leaves early on a false operand, `or` on a true one. Both operands send that early
	// exit to the same place, so one pair of assignments at the end produces the bool.
	const int jump = p_and ? F::VM_JUMP_IF_NOT : F::VM_JUMP_IF;
	const int a = _parse_expression(codegen, p_on->arguments[0], p_stack_level);
	if (a < 0) {
		return -1;
	}
	codegen.append(jump);
	codegen.append(a);
	const int jump_a = codegen.size();
	codegen.append(0);
	// The second operand may reuse the temporary of the first, whose value has already been
	// consumed by the jump.
	const int b = _parse_expression(codegen, p_on->arguments[1], p_stack_level);
	if (b < 0) {
		return -1;
	}
	codegen.append(jump);
	codegen.append(b);
	const int jump_b = codegen.size();
	codegen.append(0);

	const int dst = temporary(p_stack_level);
	codegen.alloc_stack(p_stack_level);
	codegen.append(p_and ? F::VM_ASSIGN_TRUE : F::VM_ASSIGN_FALSE);
	codegen.append(dst);
	codegen.append(F::VM_JUMP);
	// Skips the early-exit assignment. When this word is written at position k, the two-word
	// assignment fills k + 1 and k + 2, so the code after it starts at k + 3.
	codegen.append(codegen.size() + 3);
	// Both early exits land on the second assignment. The result is not marked with mark_value,
	// because two instructions write it and redirecting only one would lose the other outcome.
	codegen.patch_here(jump_a);
	codegen.patch_here(jump_b);
	codegen.append(p_and ? F::VM_ASSIGN_FALSE : F::VM_ASSIGN_TRUE);
	codegen.append(dst);
	return dst;
}

// Both branches copy their value into the same temporary, so the code that follows finds the
// result in one place whichever branch ran. The condition and the branches can all work at
// p_stack_level, since only one of them is live at a time.
int ZVScriptCompiler::_parse_ternary(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level) {
	const int dst = temporary(p_stack_level);
	codegen.alloc_stack(p_stack_level);
	const int cond = _parse_expression(codegen, p_on->arguments[0], p_stack_level);
	if (cond < 0) {
		return -1;
	}
	codegen.append(F::VM_JUMP_IF_NOT);
	codegen.append(cond);
	const int jump_else = codegen.size();
	codegen.append(0);

	const int t = _parse_expression(codegen, p_on->arguments[1], p_stack_level);
	if (t < 0) {
		return -1;
	}
	codegen.append(F::VM_ASSIGN);
	codegen.append(dst);
	codegen.append(t);
	codegen.append(F::VM_JUMP);
	const int jump_end = codegen.size();
	codegen.append(0);

	codegen.patch_here(jump_else);
	const int e = _parse_expression(codegen, p_on->arguments[2], p_stack_level);
	if (e < 0) {
		return -1;
	}
	codegen.append(F::VM_ASSIGN);
	codegen.append(dst);
	codegen.append(e);
	codegen.patch_here(jump_end);
	return dst;
}

// The opcode and its first operand depend on the kind of type: a type number for a built-in, a
// global slot for a native class, a constant for a script. The source and destination words are
// common to all three and are appended after the switch.
int ZVScriptCompiler::_parse_cast(CodeGen &codegen, const Parser::CastNode *p_cn, int p_stack_level) {
	const int src = _parse_expression(codegen, p_cn->source_node, p_stack_level);
	if (src < 0) {
		return -1;
	}
	const Parser::DataType &type = p_cn->cast_type;
	const int dst = temporary(p_stack_level);
	codegen.alloc_stack(p_stack_level);
	switch (type.kind) {
		case Parser::DataType::BUILTIN:
			codegen.append(F::VM_CAST_TO_BUILTIN);
			codegen.append(type.builtin_type);
			break;
		case Parser::DataType::NATIVE: {
			const int addr = global_address(type.native_type);
			if (addr < 0) {
				_set_error("Invalid native class type '" + String(type.native_type) + "'.", p_cn);
				return -1;
			}
			codegen.append(F::VM_CAST_TO_NATIVE);
			codegen.append(addr);
		} break;
		case Parser::DataType::SCRIPT:
		case Parser::DataType::ZVSCRIPT:
		case Parser::DataType::CLASS: {
			const ZVScriptDataType rt = _zvtype_from_datatype(type);
			// The conversion has already set the error when a class of this file cannot be found.
			if (!rt.has_type) {
				return -1;
			}
			codegen.append(F::VM_CAST_TO_SCRIPT);
			codegen.append(F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, codegen.get_constant_pos(rt.script_type)));
		} break;
		default:
			_set_error("Parser bug: unresolved data type.", p_cn);
			return -1;
	}
	codegen.append(src);
	codegen.append(dst);
	return dst;
}

// container[...][...].name op= value, possibly starting at a native
// property of the owner. The chain is read from the outermost base in, the
// innermost element stored, then every level written back into its parent
// (values held by value, such as vectors inside arrays, change in place).
// The innermost index is evaluated once, also for a compound assignment.
int ZVScriptCompiler::_parse_assign_to_index(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level) {
	// Compiles an assignment such as `a[i].x += 1`. With a and i local and the level at 3, it
	// emits: get a[i] into 3; get x of 3 into 4; add 1 to 4; set x of 3 from 4; set a[i] from 3.
	// Without that last step the change would stay in the copy held in temporary 3 whenever the
	// element is held by value.
	const bool compound = p_op != Variant::OP_MAX;
	Vector<const Parser::OperatorNode *> chain; // innermost (the target) first
	const Parser::Node *n = p_on->arguments[0];
	while (is_index(n)) {
		chain.push_back(static_cast<const Parser::OperatorNode *>(n));
		n = static_cast<const Parser::OperatorNode *>(n)->arguments[0];
	}
	// The walk meets the target first and the base last, but the containers have to be read
	// starting from the base.
	chain.invert(); // outermost first

	int slevel = p_stack_level;
	int prev_pos;
	bool base_is_property = false;
	StringName property_name;
	if (n->type == Parser::Node::TYPE_IDENTIFIER && _is_class_member_property(codegen, static_cast<const Parser::IdentifierNode *>(n)->name)) {
		property_name = static_cast<const Parser::IdentifierNode *>(n)->name;
		// A native property can only be read and written whole. `position.x = 5` therefore fetches
		// position into a temporary, changes x there, and stores the temporary back with the
		// SET_MEMBER at the end.
		base_is_property = true;
		prev_pos = temporary(slevel);
		codegen.alloc_stack(slevel);
		codegen.append(F::VM_GET_MEMBER);
		codegen.append(codegen.get_name_map_pos(property_name));
		codegen.append(prev_pos);
		slevel++;
		codegen.alloc_stack(slevel);
	} else {
		prev_pos = _parse_expression(codegen, n, slevel);
		if (prev_pos < 0) {
			return -1;
		}
		if (is_temporary(prev_pos)) {
			slevel++;
			codegen.alloc_stack(slevel);
		}
	}
	const int base_pos = prev_pos;

	// The key of each level: an address for an index, a name-table index for a name.
	struct Level {
		int container;
		int key;
		bool named;
		int element;
	};
	Vector<Level> levels;
	for (int i = 0; i < chain.size(); i++) {
		const Parser::OperatorNode *link = chain[i];
		Level level;
		level.container = prev_pos;
		level.named = link->op == Parser::OperatorNode::OP_INDEX_NAMED;
		if (level.named) {
			if (link->arguments.size() < 2 || link->arguments[1]->type != Parser::Node::TYPE_IDENTIFIER) {
				_set_error("Parser bug: invalid index.", link);
				return -1;
			}
			level.key = codegen.get_name_map_pos(static_cast<const Parser::IdentifierNode *>(link->arguments[1])->name);
		} else {
			level.key = _parse_expression(codegen, link->arguments[1], slevel);
			if (level.key < 0) {
				return -1;
			}
			// A computed key is used again for the final store and the write-back, so its
			// temporary has to stay untouched until the whole assignment is done.
			if (is_temporary(level.key)) {
				slevel++;
				codegen.alloc_stack(slevel);
			}
		}
		level.element = -1;
		// The last link is the target itself. It is not read here, because a plain assignment
		// never needs its old value.
		if (i + 1 < chain.size()) {
			level.element = temporary(slevel);
			codegen.alloc_stack(slevel);
			codegen.append(level.named ? F::VM_GET_NAMED : F::VM_GET);
			codegen.append(level.container);
			codegen.append(level.key);
			codegen.append(level.element);
			slevel++;
			codegen.alloc_stack(slevel);
			prev_pos = level.element;
		}
		levels.push_back(level);
	}

	// There is at least one level, since _parse_assign comes here only when the target is an
	// index.
	const Level &last = levels[levels.size() - 1];
	// The right side runs after the base, the keys and the containers in between have been read.
	int value = _parse_expression(codegen, p_on->arguments[1], slevel);
	if (value < 0) {
		return -1;
	}
	if (compound) {
		if (is_temporary(value)) {
			slevel++;
			codegen.alloc_stack(slevel);
		}
		// The old element is read only after the right side has been evaluated, and the result
		// replaces it in the same temporary.
		const int current = temporary(slevel);
		codegen.alloc_stack(slevel);
		codegen.append(last.named ? F::VM_GET_NAMED : F::VM_GET);
		codegen.append(last.container);
		codegen.append(last.key);
		codegen.append(current);
		codegen.append(F::VM_OPERATOR);
		codegen.append(p_op);
		codegen.append(current);
		codegen.append(value);
		codegen.append(current);
		value = current;
	}
	codegen.append(last.named ? F::VM_SET_NAMED : F::VM_SET);
	codegen.append(last.container);
	codegen.append(last.key);
	codegen.append(value);

	// Goes from the innermost container outwards, so each parent receives an element that already
	// contains the change. A chain of one link has nothing to write back, and the loop does not
	// run.
	for (int i = levels.size() - 2; i >= 0; i--) {
		const Level &level = levels[i];
		codegen.append(level.named ? F::VM_SET_NAMED : F::VM_SET);
		codegen.append(level.container);
		codegen.append(level.key);
		codegen.append(level.element);
	}
	if (base_is_property) {
		codegen.append(F::VM_SET_MEMBER);
		codegen.append(codegen.get_name_map_pos(property_name));
		codegen.append(base_pos);
	}
	return value;
}

// Chooses between three kinds of target: an element, a native property of the owner, and a
// variable with an address of its own. They are tested in this order because the first two need a
// get and set around the value, while the third can be written directly.
int ZVScriptCompiler::_parse_assign(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level) {
	// OP_MAX stands for a plain assignment and survives when assign_operator finds no arithmetic
	// operator.
	Variant::Operator op = Variant::OP_MAX;
	const bool compound = assign_operator(p_on->op, op);
	if (p_on->arguments.size() < 2) {
		_set_error("Parser bug: invalid assignment.", p_on);
		return -1;
	}
	const Parser::Node *target = p_on->arguments[0];
	if (is_index(target)) {
		return _parse_assign_to_index(codegen, p_on, op, p_stack_level);
	}

	// A native property of the owner, unless a local of that name is in scope.
	if (target->type == Parser::Node::TYPE_IDENTIFIER && _is_class_member_property(codegen, static_cast<const Parser::IdentifierNode *>(target)->name)) {
		const StringName &name = static_cast<const Parser::IdentifierNode *>(target)->name;
		int slevel = p_stack_level;
		int value = _parse_expression(codegen, p_on->arguments[1], slevel);
		if (value < 0) {
			return -1;
		}
		// `property += value` evaluates the right side first and reads the property afterwards, so
		// a change the right side makes to the property is included in the sum.
		if (compound) {
			if (is_temporary(value)) {
				slevel++;
			}
			const int current = temporary(slevel);
			codegen.alloc_stack(slevel);
			codegen.append(F::VM_GET_MEMBER);
			codegen.append(codegen.get_name_map_pos(name));
			codegen.append(current);
			codegen.append(F::VM_OPERATOR);
			codegen.append(op);
			codegen.append(current);
			codegen.append(value);
			codegen.append(current);
			// The new value, not the property, is the result of the expression, so using it does
			// not read the property again.
			value = current;
		}
		codegen.append(F::VM_SET_MEMBER);
		codegen.append(codegen.get_name_map_pos(name));
		codegen.append(value);
		return value;
	}

	// A local, an argument or a member variable.
	const bool initializer = p_on->op == Parser::OperatorNode::OP_INIT_ASSIGN;
	int slevel = p_stack_level;
	// A member named without `self.` resolves to its slot here and is then written directly.
	// `self.member = value` is an index instead and goes through _parse_assign_to_index as a named
	// set.
	const int dst = _parse_expression(codegen, target, slevel, false, initializer);
	if (dst < 0) {
		return -1;
	}
	if (is_temporary(dst)) {
		slevel++;
		codegen.alloc_stack(slevel);
	}
	int value = _parse_expression(codegen, p_on->arguments[1], slevel);
	if (value < 0) {
		return -1;
	}
	bool known_type = false;
	Variant::Type value_type = Variant::NIL;
	if (compound) {
		if (is_temporary(value)) {
			slevel++;
		}
		// For an untyped x, `x += 1` first becomes an addition into a temporary. Because that
		// value is marked, _emit_assign redirects the addition into x and no copy is needed.
		const int result = temporary(slevel);
		codegen.alloc_stack(slevel);
		codegen.append(F::VM_OPERATOR);
		codegen.append(op);
		codegen.append(dst);
		codegen.append(value);
		codegen.append(result);
		codegen.mark_value();
		value = result;
	} else {
		const Parser::DataType vt = p_on->arguments[1]->get_datatype();
		known_type = vt.has_type && vt.kind == Parser::DataType::BUILTIN;
		value_type = vt.builtin_type;
		// An object of a resolved type counts as known, so a target typed as a class gets the
		// plain assignment. Only a built-in target compares the two types further down.
		if (vt.has_type && vt.kind != Parser::DataType::BUILTIN && vt.kind != Parser::DataType::UNRESOLVED) {
			known_type = true;
			value_type = Variant::OBJECT;
		}
	}

	const ZVScriptDataType type = _target_type(codegen, target);
	// _target_type reports a failed conversion only through `error`; the type it returns would
	// look like an undeclared one.
	if (!error.is_empty()) {
		return -1;
	}
	// The value needs the typed assignment when its type is not known to be
	// the target's: unknown, or a different built-in type (75 into a float).
	bool convert = !known_type;
	if (type.has_type && type.kind == ZVScriptDataType::BUILTIN && known_type && value_type != type.builtin_type) {
		convert = true;
	}
	_emit_assign(codegen, type, convert, dst, value, p_on);
	// The target's address is the result, so an enclosing expression reads the value after any
	// conversion to the declared type.
	return dst;
}

// Dispatches on the node and returns the address holding its value, or a negative number on
// failure, in which case the caller must stop. p_root marks a whole statement and matters only to
// calls. p_initializer marks the target of an initial value and matters only to identifiers.
// Neither is passed down to subexpressions.
int ZVScriptCompiler::_parse_expression(CodeGen &codegen, const Parser::Node *p_expression, int p_stack_level, bool p_root, bool p_initializer) {
	if (!p_expression) {
		_set_error("Parser bug: missing expression.", nullptr);
		return -1;
	}
	switch (p_expression->type) {
		case Parser::Node::TYPE_IDENTIFIER:
			return _parse_identifier(codegen, static_cast<const Parser::IdentifierNode *>(p_expression), p_stack_level, p_initializer);

		case Parser::Node::TYPE_CONSTANT: {
			const Parser::ConstantNode *cn = static_cast<const Parser::ConstantNode *>(p_expression);
			return F::make_address(F::ADDR_KIND_LOCAL_CONSTANT, codegen.get_constant_pos(cn->value));
		}

		case Parser::Node::TYPE_SELF:
			// Reading self as a value needs an instance. A call on self in a static function does
			// not come through here, because _parse_call handles that receiver itself.
			if (codegen.function_node && codegen.function_node->_static) {
				_set_error("'self' not present in static function!", p_expression);
				return -1;
			}
			return F::make_address(F::ADDR_KIND_SELF, 0);

		case Parser::Node::TYPE_ARRAY: {
			const Parser::ArrayNode *an = static_cast<const Parser::ArrayNode *>(p_expression);
			int slevel = p_stack_level;
			Vector<int> values;
			if (_parse_arguments(codegen, an->elements, 0, slevel, values) < 0) {
				return -1;
			}
			codegen.append(F::VM_CONSTRUCT_ARRAY);
			codegen.append(values.size());
			for (int i = 0; i < values.size(); i++) {
				codegen.append(values[i]);
			}
			codegen.alloc_stack(p_stack_level);
			codegen.append(temporary(p_stack_level));
			return temporary(p_stack_level);
		}

		case Parser::Node::TYPE_DICTIONARY: {
			const Parser::DictionaryNode *dn = static_cast<const Parser::DictionaryNode *>(p_expression);
			// Keys and values are laid out alternately, so they are evaluated pair by pair in
			// source order and share the argument code.
			Vector<Parser::Node *> flat;
			for (int i = 0; i < dn->elements.size(); i++) {
				flat.push_back(dn->elements[i].key);
				flat.push_back(dn->elements[i].value);
			}
			int slevel = p_stack_level;
			Vector<int> values;
			if (_parse_arguments(codegen, flat, 0, slevel, values) < 0) {
				return -1;
			}
			codegen.append(F::VM_CONSTRUCT_DICTIONARY);
			// The count is in pairs, not words: a dictionary of two entries writes 2 here,
			// followed by four addresses.
			codegen.append(dn->elements.size());
			for (int i = 0; i < values.size(); i++) {
				codegen.append(values[i]);
			}
			codegen.alloc_stack(p_stack_level);
			codegen.append(temporary(p_stack_level));
			return temporary(p_stack_level);
		}

		case Parser::Node::TYPE_CAST:
			return _parse_cast(codegen, static_cast<const Parser::CastNode *>(p_expression), p_stack_level);

		case Parser::Node::TYPE_OPERATOR:
			break;

		default:
			_set_error("Parser bug: unexpected node in an expression.", p_expression);
			return -1;
	}

	const Parser::OperatorNode *on = static_cast<const Parser::OperatorNode *>(p_expression);
	typedef Parser::OperatorNode ON;
	if (is_assignment(on->op)) {
		return _parse_assign(codegen, on, p_stack_level);
	}
	switch (on->op) {
		case ON::OP_CALL:
			return _parse_call(codegen, on, p_stack_level, p_root);

		case ON::OP_PARENT_CALL: {
			if (on->arguments.size() < 1 || on->arguments[0]->type != Parser::Node::TYPE_IDENTIFIER) {
				_set_error("Attempt to call a non-identifier.", on);
				return -1;
			}
			int slevel = p_stack_level;
			Vector<int> args;
			if (_parse_arguments(codegen, on->arguments, 1, slevel, args) < 0) {
				return -1;
			}
			// The same word order as the base `_init` call that _parse_function emits: name,
			// argument count, arguments, result. A change to this instruction has to be made in
			// both places.
			codegen.append(F::VM_CALL_SELF_BASE);
			codegen.append(codegen.get_name_map_pos(static_cast<const Parser::IdentifierNode *>(on->arguments[0])->name));
			codegen.append(args.size());
			for (int i = 0; i < args.size(); i++) {
				codegen.append(args[i]);
			}
			codegen.alloc_call(args.size());
			codegen.alloc_stack(p_stack_level);
			codegen.append(temporary(p_stack_level));
			return temporary(p_stack_level);
		}

		case ON::OP_YIELD: {
			if (on->arguments.size() >= 2) {
				int slevel = p_stack_level;
				Vector<int> args;
				if (_parse_arguments(codegen, on->arguments, 0, slevel, args) < 0) {
					return -1;
				}
				codegen.append(F::VM_YIELD_SIGNAL);
				codegen.append(args[0]);
				codegen.append(args[1]);
			} else {
				codegen.append(F::VM_YIELD);
			}
			codegen.alloc_stack(p_stack_level);
			// Follows both forms of yield. Its slot is the value of the yield expression, so code
			// such as `x = yield(obj, "done")` reads it after the function resumes.
			codegen.append(F::VM_YIELD_RESUME);
			codegen.append(temporary(p_stack_level));
			return temporary(p_stack_level);
		}

		case ON::OP_INDEX:
		case ON::OP_INDEX_NAMED: {
			if (on->arguments.size() < 2) {
				_set_error("Parser bug: invalid index.", on);
				return -1;
			}
			const bool named = on->op == ON::OP_INDEX_NAMED;
			if (named && on->arguments[1]->type != Parser::Node::TYPE_IDENTIFIER) {
				_set_error("Parser bug: invalid index.", on);
				return -1;
			}
			// self.b of a member without a getter is the member itself.
			if (named && on->arguments[0]->type == Parser::Node::TYPE_SELF && codegen.function_node && !codegen.function_node->_static) {
				const Map<StringName, ZVScript::MemberInfo>::Element *M = codegen.script->member_indices.find(static_cast<const Parser::IdentifierNode *>(on->arguments[1])->name);
				// A member with a getter is left to the named get below, so that the access is not
				// reduced to reading the slot. The implicit `_init` and `_ready` have no function
				// node and also take the longer path.
				if (M && M->get().getter == StringName()) {
					return F::make_address(F::ADDR_KIND_MEMBER, M->get().index);
				}
			}
			int slevel = p_stack_level;
			const int base = _parse_expression(codegen, on->arguments[0], slevel);
			if (base < 0) {
				return -1;
			}
			if (is_temporary(base)) {
				slevel++;
				codegen.alloc_stack(slevel);
			}
			int key;
			if (named) {
				key = codegen.get_name_map_pos(static_cast<const Parser::IdentifierNode *>(on->arguments[1])->name);
			} else {
				key = _parse_expression(codegen, on->arguments[1], slevel);
				if (key < 0) {
					return -1;
				}
			}
			// The operands are done with once this instruction runs, so the result goes back to
			// the level the caller gave, even if slevel has risen.
			codegen.alloc_stack(p_stack_level);
			codegen.append(named ? F::VM_GET_NAMED : F::VM_GET);
			codegen.append(base);
			codegen.append(key);
			codegen.append(temporary(p_stack_level));
			codegen.mark_value();
			return temporary(p_stack_level);
		}

		case ON::OP_IS:
		case ON::OP_IS_BUILTIN: {
			if (on->arguments.size() < 2) {
				_set_error("Parser bug: invalid 'is'.", on);
				return -1;
			}
			int slevel = p_stack_level;
			const int value = _parse_expression(codegen, on->arguments[0], slevel);
			if (value < 0) {
				return -1;
			}
			// A built-in type is written into the instruction as a number. Any other type is an
			// expression giving a class value, so it has to be evaluated first, above the tested
			// value.
			if (on->op == ON::OP_IS_BUILTIN || on->arguments[1]->type == Parser::Node::TYPE_TYPE) {
				codegen.alloc_stack(p_stack_level);
				codegen.append(F::VM_IS_BUILTIN);
				codegen.append(value);
				codegen.append(static_cast<const Parser::TypeNode *>(on->arguments[1])->vtype);
				codegen.append(temporary(p_stack_level));
				return temporary(p_stack_level);
			}
			if (is_temporary(value)) {
				slevel++;
				codegen.alloc_stack(slevel);
			}
			const int type = _parse_expression(codegen, on->arguments[1], slevel);
			if (type < 0) {
				return -1;
			}
			codegen.alloc_stack(p_stack_level);
			codegen.append(F::VM_EXTENDS_TEST);
			codegen.append(value);
			codegen.append(type);
			codegen.append(temporary(p_stack_level));
			return temporary(p_stack_level);
		}

		case ON::OP_NEG:
			return _parse_unary(codegen, on, Variant::OP_NEGATE, p_stack_level);
		case ON::OP_POS:
			return _parse_unary(codegen, on, Variant::OP_POSITIVE, p_stack_level);
		case ON::OP_NOT:
			return _parse_unary(codegen, on, Variant::OP_NOT, p_stack_level);
		case ON::OP_BIT_INVERT:
			return _parse_unary(codegen, on, Variant::OP_BIT_NEGATE, p_stack_level);

		case ON::OP_IN:
			return _parse_binary(codegen, on, Variant::OP_IN, p_stack_level);
		case ON::OP_EQUAL:
			return _parse_binary(codegen, on, Variant::OP_EQUAL, p_stack_level);
		case ON::OP_NOT_EQUAL:
			return _parse_binary(codegen, on, Variant::OP_NOT_EQUAL, p_stack_level);
		case ON::OP_LESS:
			return _parse_binary(codegen, on, Variant::OP_LESS, p_stack_level);
		case ON::OP_LESS_EQUAL:
			return _parse_binary(codegen, on, Variant::OP_LESS_EQUAL, p_stack_level);
		case ON::OP_GREATER:
			return _parse_binary(codegen, on, Variant::OP_GREATER, p_stack_level);
		case ON::OP_GREATER_EQUAL:
			return _parse_binary(codegen, on, Variant::OP_GREATER_EQUAL, p_stack_level);
		case ON::OP_ADD:
			return _parse_binary(codegen, on, Variant::OP_ADD, p_stack_level);
		case ON::OP_SUB:
			return _parse_binary(codegen, on, Variant::OP_SUBTRACT, p_stack_level);
		case ON::OP_MUL:
			return _parse_binary(codegen, on, Variant::OP_MULTIPLY, p_stack_level);
		case ON::OP_DIV:
			return _parse_binary(codegen, on, Variant::OP_DIVIDE, p_stack_level);
		case ON::OP_MOD:
			return _parse_binary(codegen, on, Variant::OP_MODULE, p_stack_level);
		case ON::OP_SHIFT_LEFT:
			return _parse_binary(codegen, on, Variant::OP_SHIFT_LEFT, p_stack_level);
		case ON::OP_SHIFT_RIGHT:
			return _parse_binary(codegen, on, Variant::OP_SHIFT_RIGHT, p_stack_level);
		case ON::OP_BIT_AND:
			return _parse_binary(codegen, on, Variant::OP_BIT_AND, p_stack_level);
		case ON::OP_BIT_OR:
			return _parse_binary(codegen, on, Variant::OP_BIT_OR, p_stack_level);
		case ON::OP_BIT_XOR:
			return _parse_binary(codegen, on, Variant::OP_BIT_XOR, p_stack_level);

		case ON::OP_AND:
			return _parse_and_or(codegen, on, true, p_stack_level);
		case ON::OP_OR:
			return _parse_and_or(codegen, on, false, p_stack_level);

		case ON::OP_TERNARY_IF:
			if (on->arguments.size() == 3) {
				return _parse_ternary(codegen, on, p_stack_level);
			}
			// The parser leaves a ternary as (condition, TERNARY_ELSE(true, false)) or flat; take both.
			if (on->arguments.size() == 2 && on->arguments[1]->type == Parser::Node::TYPE_OPERATOR) {
				const ON *else_node = static_cast<const ON *>(on->arguments[1]);
				if (else_node->op == ON::OP_TERNARY_ELSE && else_node->arguments.size() == 2) {
					// A stand-alone node with the same three operands lets _parse_ternary handle
					// one shape only. It borrows the child nodes, and its operator is never set
					// because _parse_ternary reads only the arguments.
					ON flat;
					flat.line = on->line;
					flat.column = on->column;
					flat.arguments.push_back(on->arguments[0]);
					flat.arguments.push_back(else_node->arguments[0]);
					flat.arguments.push_back(else_node->arguments[1]);
					return _parse_ternary(codegen, &flat, p_stack_level);
				}
			}
			_set_error("Parser bug: invalid ternary.", on);
			return -1;

		default:
			_set_error("Parser bug: unexpected operator in an expression.", on);
			return -1;
	}
}

// Statements

Error ZVScriptCompiler::_parse_control_flow(CodeGen &codegen, const Parser::ControlFlowNode *p_cf, int p_stack_level, int p_break_addr, int p_continue_addr) {
	// Jumps forward are written with a 0 and patched once their target is known; jumps backward
	// use the address directly. p_break_addr and p_continue_addr belong to the nearest enclosing
	// loop, are passed on unchanged through `if` and `match`, and are negative outside any loop.
	typedef Parser::ControlFlowNode CF;
	switch (p_cf->cf_type) {
		// if_stmt -> "if" expr ":" block ("else" ":" block)?
		case CF::CF_IF: {
			const int cond = _parse_expression(codegen, p_cf->arguments[0], p_stack_level);
			if (cond < 0) {
				return ERR_COMPILATION_FAILED;
			}
			codegen.append(F::VM_JUMP_IF_NOT);
			codegen.append(cond);
			const int jump_else = codegen.size();
			codegen.append(0);
			// The body can start at the same level as the condition, since the jump above has
			// already consumed it.
			Error err = _parse_block(codegen, p_cf->body, p_stack_level, p_break_addr, p_continue_addr);
			if (err) {
				return err;
			}
			if (p_cf->body_else) {
				codegen.append(F::VM_JUMP);
				const int jump_end = codegen.size();
				codegen.append(0);
				codegen.patch_here(jump_else);
				err = _parse_block(codegen, p_cf->body_else, p_stack_level, p_break_addr, p_continue_addr);
				if (err) {
					return err;
				}
				codegen.patch_here(jump_end);
			} else {
				codegen.patch_here(jump_else);
			}
			return OK;
		}

		// while_stmt -> "while" expr ":" block
		// Layout: JUMP cond; brk: JUMP end; cond: ...; JUMP_IF_NOT brk; body; JUMP cond.
		case CF::CF_WHILE: {
			// With start at 10, the first jump fills 10 and 11, the break jump fills 12 and 13,
			// and the condition begins at 14, which is start + 4. Changing the size of either jump
			// breaks this arithmetic.
			const int start = codegen.here();
			codegen.append(F::VM_JUMP);
			codegen.append(start + 4);
			// The exit is a jump placed before the body, so its address is known while the body
			// compiles. Each `break` just jumps here, and only this one operand has to be patched
			// when the loop ends.
			const int break_addr = codegen.size();
			codegen.append(F::VM_JUMP);
			codegen.append(0);
			const int continue_addr = codegen.here();
			// The condition lies at the continue address, so `continue` tests it again before the
			// next round.
			const int cond = _parse_expression(codegen, p_cf->arguments[0], p_stack_level);
			if (cond < 0) {
				return ERR_COMPILATION_FAILED;
			}
			codegen.append(F::VM_JUMP_IF_NOT);
			codegen.append(cond);
			codegen.append(break_addr);
			Error err = _parse_block(codegen, p_cf->body, p_stack_level, break_addr, continue_addr);
			if (err) {
				return err;
			}
			codegen.append(F::VM_JUMP);
			codegen.append(continue_addr);
			codegen.patch_here(break_addr + 1);
			return OK;
		}

		// for_stmt -> "for" identifier "in" expr ":" block
		// Slots: the variable at s, the counter at s+1, the container at s+2.
		case CF::CF_FOR: {
			if (p_cf->arguments.size() < 2 || p_cf->arguments[0]->type != Parser::Node::TYPE_IDENTIFIER) {
				_set_error("Parser bug: invalid for.", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			const int slot = p_stack_level;
			codegen.push_stack_identifiers();
			codegen.add_stack_identifier(static_cast<const Parser::IdentifierNode *>(p_cf->arguments[0])->name, slot);
			const int var = F::make_address(F::ADDR_KIND_STACK_VARIABLE, slot);
			const int counter = temporary(slot + 1);
			const int container = temporary(slot + 2);
			// The counter and container have to survive the whole loop, so the container
			// expression and the body both start at slot + 3. Nested loops stack up in the same
			// way, three slots each.
			codegen.alloc_stack(slot + 2);

			const int value = _parse_expression(codegen, p_cf->arguments[1], slot + 3);
			if (value < 0) {
				return ERR_COMPILATION_FAILED;
			}
			// The container expression runs once, before the loop. Assigning another value in the
			// body to the variable it came from does not change what is iterated.
			codegen.append(F::VM_ASSIGN);
			codegen.append(container);
			codegen.append(value);

			// The offsets count words: ITERATE_BEGIN takes p to p + 4, the jump to the body p + 5
			// and p + 6, the exit jump p + 7 and p + 8, ITERATE p + 9 to p + 13, and the body
			// starts at p + 14. Adding an operand to any of these means recomputing them all.
			const int p = codegen.here();
			codegen.append(F::VM_ITERATE_BEGIN);
			codegen.append(counter);
			codegen.append(container);
			codegen.append(p + 7);
			codegen.append(var);
			codegen.append(F::VM_JUMP);
			codegen.append(p + 14);
			codegen.append(F::VM_JUMP); // p + 7: the break target
			codegen.append(0);
			codegen.append(F::VM_ITERATE); // p + 9: the continue target
			codegen.append(counter);
			codegen.append(container);
			codegen.append(p + 7);
			codegen.append(var);

			// `break` goes to the exit jump at p + 7 and `continue` to ITERATE at p + 9, which
			// moves on to the next element instead of starting over.
			Error err = _parse_block(codegen, p_cf->body, slot + 3, p + 7, p + 9);
			if (err) {
				return err;
			}
			codegen.append(F::VM_JUMP);
			codegen.append(p + 9);
			// The operand of the exit jump. Both the end of the iteration and every `break` pass
			// through it.
			codegen.patch_here(p + 8);
			codegen.pop_stack_identifiers();
			return OK;
		}

		case CF::CF_BREAK:
			if (p_break_addr < 0) {
				_set_error("'break'' not within loop", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			codegen.append(F::VM_JUMP);
			codegen.append(p_break_addr);
			return OK;

		case CF::CF_CONTINUE:
			if (p_continue_addr < 0) {
				_set_error("'continue' not within loop", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			codegen.append(F::VM_JUMP);
			codegen.append(p_continue_addr);
			return OK;

		// return_stmt -> "return" expr?
		case CF::CF_RETURN: {
			int value = NIL_ADDRESS;
			if (p_cf->arguments.size() && p_cf->arguments[0]) {
				value = _parse_expression(codegen, p_cf->arguments[0], p_stack_level);
				if (value < 0) {
					return ERR_COMPILATION_FAILED;
				}
				// A declared built-in return type converts what is returned
				// (`-> float` returning 1 gives 1.0).
				const Parser::FunctionNode *fn = codegen.function_node;
				// A return type of NIL is left out, so nothing is converted for it.
				if (fn && fn->return_type.has_type && fn->return_type.kind == Parser::DataType::BUILTIN && fn->return_type.builtin_type != Variant::NIL) {
					const Parser::DataType vt = p_cf->arguments[0]->get_datatype();
					if (!(vt.has_type && vt.kind == Parser::DataType::BUILTIN && vt.builtin_type == fn->return_type.builtin_type)) {
						// The converted value gets a slot of its own. If the value is in temporary
						// 5 the result goes to 6; a local or constant takes no temporary, so
						// p_stack_level is free.
						const int level = is_temporary(value) ? F::address_index(value) + 1 : p_stack_level;
						codegen.alloc_stack(level);
						codegen.append(F::VM_ASSIGN_TYPED_BUILTIN);
						codegen.append(fn->return_type.builtin_type);
						codegen.append(temporary(level));
						codegen.append(value);
						value = temporary(level);
					}
				}
			}
			codegen.append(F::VM_RETURN);
			codegen.append(value);
			return OK;
		}

		// The lowered match: #match_value holds the value; each branch's
		// condition in order, the first that holds runs its block.
		case CF::CF_MATCH: {
			const Parser::MatchNode *match = p_cf->match;
			if (!match) {
				_set_error("Parser bug: invalid match.", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			codegen.push_stack_identifiers();
			const int slot = p_stack_level;
			// Naming the slot lets an identifier `#match_value` inside a compiled pattern resolve
			// through _parse_identifier like any other local.
			codegen.add_stack_identifier("#match_value", slot);
			codegen.alloc_stack(slot);
			const int level = slot + 1;
			const int value = _parse_expression(codegen, match->val_to_match ? match->val_to_match : p_cf->arguments[0], level);
			if (value < 0) {
				return ERR_COMPILATION_FAILED;
			}
			codegen.append(F::VM_ASSIGN);
			codegen.append(F::make_address(F::ADDR_KIND_STACK_VARIABLE, slot));
			codegen.append(value);

			Vector<int> end_jumps;
			for (int i = 0; i < match->compiled_pattern_branches.size(); i++) {
				const Parser::MatchNode::CompiledPatternBranch &branch = match->compiled_pattern_branches[i];
				const int cond = _parse_expression(codegen, branch.compiled_pattern, level);
				if (cond < 0) {
					return ERR_COMPILATION_FAILED;
				}
				codegen.append(F::VM_JUMP_IF);
				codegen.append(cond);
				// Steps over the jump that follows. If this operand sits at q, the jump fills q +
				// 1 and q + 2, and the branch's block starts at q + 3.
				codegen.append(codegen.size() + 3);
				codegen.append(F::VM_JUMP);
				const int jump_next = codegen.size();
				codegen.append(0);
				// A match is no loop of its own: `break` and `continue` inside a branch act on the
				// loop around it, or are errors when there is none.
				Error err = _parse_block(codegen, branch.body, level, p_break_addr, p_continue_addr);
				if (err) {
					return err;
				}
				codegen.append(F::VM_JUMP);
				end_jumps.push_back(codegen.size());
				codegen.append(0);
				// A branch that does not hold goes on to the next condition. After the last branch
				// this is also the end of the match, so a value that no branch accepts runs
				// nothing.
				codegen.patch_here(jump_next);
			}
			// Every branch that ran leaves for the same point, which is known only after the last
			// one has been compiled.
			for (int i = 0; i < end_jumps.size(); i++) {
				codegen.patch_here(end_jumps[i]);
			}
			codegen.pop_stack_identifiers();
			return OK;
		}
	}
	return OK;
}

// r_stack_level is a reference because a declaration raises it for the rest of the block. Other
// statements leave it alone, so each starts its temporaries at the same level and reuses the slots
// of the one before.
Error ZVScriptCompiler::_parse_statement(CodeGen &codegen, const Parser::Node *p_statement, int &r_stack_level, int p_break_addr, int p_continue_addr) {
	codegen.current_line = p_statement->line;
	switch (p_statement->type) {
		case Parser::Node::TYPE_CONTROL_FLOW:
			return _parse_control_flow(codegen, static_cast<const Parser::ControlFlowNode *>(p_statement), r_stack_level, p_break_addr, p_continue_addr);

		case Parser::Node::TYPE_BLOCK:
			return _parse_block(codegen, static_cast<const Parser::BlockNode *>(p_statement), r_stack_level, p_break_addr, p_continue_addr);

		// A local takes the next slot; its initial value is an assignment
		// statement of its own, which follows.
		case Parser::Node::TYPE_LOCAL_VAR: {
			const Parser::LocalVarNode *lv = static_cast<const Parser::LocalVarNode *>(p_statement);
			// The name takes the current slot and temporaries then start above it. In a function
			// with two arguments, the first local gets slot 2 and later expressions begin at 3.
			codegen.add_stack_identifier(lv->name, r_stack_level++);
			codegen.local_types[lv->name] = lv->datatype;
			codegen.alloc_stack(r_stack_level);
			return OK;
		}

		// Debugging aids produce no code.
		case Parser::Node::TYPE_ASSERT:
		case Parser::Node::TYPE_BREAKPOINT:
		case Parser::Node::TYPE_NEWLINE:
			// An assert's condition is not compiled at all, so a call written inside it does not
			// run.
			return OK;

		default: {
			// The statement's value is dropped; only a failure matters. Passing true for p_root
			// lets a call use the form without a wanted result.
			const int ret = _parse_expression(codegen, p_statement, r_stack_level, true);
			return ret < 0 ? ERR_COMPILATION_FAILED : OK;
		}
	}
}

// Opens a scope for the block's names. The level is a local copy, so slots taken by the block's
// variables are free again for whatever follows it. A missing block compiles to nothing, which
// lets callers pass a class's initializer or ready block without testing it.
Error ZVScriptCompiler::_parse_block(CodeGen &codegen, const Parser::BlockNode *p_block, int p_stack_level, int p_break_addr, int p_continue_addr) {
	if (!p_block) {
		return OK;
	}
	codegen.push_stack_identifiers();
	int level = p_stack_level;
	for (const List<Parser::Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		Error err = _parse_statement(codegen, E->get(), level, p_break_addr, p_continue_addr);
		if (err) {
			return err;
		}
	}
	codegen.pop_stack_identifiers();
	return OK;
}

// Functions

namespace {

// Whether the body starts with the parent-constructor call `.(args)`.
bool starts_with_parent_init(const Parser::FunctionNode *p_func) {
	// Without a function or body the answer is no, so an implicit `_init` gets the automatic call
	// to the base.
	if (!p_func || !p_func->body) {
		return false;
	}
	for (const List<Parser::Node *>::Element *E = p_func->body->statements.front(); E; E = E->next()) {
		const Parser::Node *n = E->get();
		if (n->type == Parser::Node::TYPE_NEWLINE) {
			continue;
		}
		if (n->type != Parser::Node::TYPE_OPERATOR) {
			return false;
		}
		const Parser::OperatorNode *on = static_cast<const Parser::OperatorNode *>(n);
		// The first statement other than a newline decides. A parent call further down does not
		// count, and the automatic base call is then emitted as well.
		return on->op == Parser::OperatorNode::OP_PARENT_CALL && on->arguments.size() && on->arguments[0]->type == Parser::Node::TYPE_IDENTIFIER &&
				static_cast<const Parser::IdentifierNode *>(on->arguments[0])->name == "_init";
	}
	return false;
}

} // namespace

// Compiles one function into p_script's table. A null p_func asks for an implicit function:
// `_ready` when p_for_ready is set, otherwise `_init`. The code comes in a fixed order: base call,
// class-level initial values, default arguments, body.
Error ZVScriptCompiler::_parse_function(ZVScript *p_script, const Parser::ClassNode *p_class, const Parser::FunctionNode *p_func, bool p_for_ready) {
	CodeGen codegen;
	codegen.script = p_script;
	codegen.class_node = p_class;
	codegen.function_node = p_func;

	int stack_level = 0;
	if (p_func) {
		// Arguments occupy slots 0 upwards in declaration order, ahead of every local and
		// temporary.
		for (int i = 0; i < p_func->arguments.size(); i++) {
			codegen.add_stack_identifier(p_func->arguments[i], i);
		}
		stack_level = p_func->arguments.size();
	}
	codegen.alloc_stack(stack_level);

	const StringName func_name = p_func ? p_func->name : StringName(p_for_ready ? "_ready" : "_init");
	const bool is_initializer = !p_for_ready && func_name == "_init";
	if (is_initializer) {
		// The base script's initialisation comes first, unless the body
		// starts with its own `.(args)` call.
		if (p_script->_base && !starts_with_parent_init(p_func)) {
			codegen.alloc_stack(stack_level);
			codegen.append(F::VM_CALL_SELF_BASE);
			codegen.append(codegen.get_name_map_pos("_init"));
			codegen.append(0);
			codegen.append(temporary(stack_level));
		}
		// Member initial values run before the body. When the body makes its own `.(args)` call,
		// they therefore run before the base's `_init` too; with the automatic call they run after
		// it.
		Error err = _parse_block(codegen, p_class->initializer, stack_level);
		if (err) {
			return err;
		}
	}
	// Statements kept for ready time go in front of a written `_ready` body, or make up the whole
	// of the implicit one.
	if (p_for_ready || func_name == "_ready") {
		Error err = _parse_block(codegen, p_class->ready, stack_level);
		if (err) {
			return err;
		}
	}

	Vector<int> defarg_addr;
	if (p_func && p_func->default_values.size()) {
		// Each default is compiled in order and the address after it is recorded. With two
		// defaults the list is A (before both), B (after the first) and C (after both). Reversed,
		// it is C, B, A, so entry k is where execution starts with the last k defaults still to be
		// filled in.
		codegen.append(F::VM_JUMP_TO_DEF_ARGUMENT);
		defarg_addr.push_back(codegen.size());
		for (int i = 0; i < p_func->default_values.size(); i++) {
			// The address returned is dropped, so a default has to store its value by itself, as
			// an assignment expression does.
			if (_parse_expression(codegen, p_func->default_values[i], stack_level, true) < 0) {
				return ERR_COMPILATION_FAILED;
			}
			defarg_addr.push_back(codegen.size());
		}
		defarg_addr.invert();
	}

	if (p_func) {
		Error err = _parse_block(codegen, p_func->body, stack_level);
		if (err) {
			return err;
		}
	}
	codegen.append(F::VM_END);

	ZVScriptFunction *fn = znew(ZVScriptFunction);
	fn->name = func_name;
	fn->source = source;
	fn->_script = p_script;
	fn->_static = p_func && p_func->_static;
	fn->rpc_mode = p_func ? p_func->rpc_mode : 0;
	fn->_argument_count = p_func ? p_func->arguments.size() : 0;
	// The list has one entry more than there are defaults, because it also holds the address where
	// none of them runs.
	fn->_default_arg_count = defarg_addr.size() > 0 ? defarg_addr.size() - 1 : 0;
	fn->default_arguments = defarg_addr;
	fn->code = codegen.opcodes;
	fn->constants = codegen.constants;
	fn->global_names = codegen.names;
	fn->_stack_size = codegen.stack_max;
	fn->_call_size = codegen.call_max;
	fn->_initial_line = p_func ? p_func->line : 0;
	if (p_func) {
		for (int i = 0; i < p_func->argument_types.size(); i++) {
			fn->argument_types.push_back(_zvtype_from_datatype(p_func->argument_types[i]));
		}
		fn->return_type = _zvtype_from_datatype(p_func->return_type);
	}
	if (codegen.debug_stack) {
		for (const List<ZVScriptFunction::StackDebug>::Element *E = codegen.stack_debug.front(); E; E = E->next()) {
			fn->stack_debug.push_back(E->get());
		}
	}

	Map<StringName, ZVScriptFunction *>::Element *old = p_script->member_functions.find(func_name);
	if (old) {
		// The table owns its functions, so the one being replaced is deleted first. Its entry gets
		// the new pointer straight away and never keeps the deleted one.
		zdelete(old->get());
		old->get() = fn;
	} else {
		p_script->member_functions[func_name] = fn;
	}
	if (is_initializer) {
		p_script->initializer = fn;
	}
	if (p_for_ready) {
		p_script->implicit_ready = fn;
	}
	// Converting the argument and return types above can fail without a return code, so success is
	// decided by `error`. By then the function is already in the table and belongs to the script.
	return error.is_empty() ? OK : ERR_COMPILATION_FAILED;
}

// Classes

Error ZVScriptCompiler::_parse_class_level(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state) {
	// A class can be reached twice, as the base of another class and as an inner class of its own
	// parent. The second visit must not clear and refill tables that others have already copied
	// from.
	if (parsed_classes.has(p_script)) {
		return OK;
	}
	// Meeting a class that is still in progress means its base chain leads back to itself, as with
	// A extending B and B extending A.
	if (parsing_classes.has(p_script)) {
		_set_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
		return ERR_PARSE_ERROR;
	}
	parsing_classes.insert(p_script);

	// 1. A base class of this file goes first.
	if (p_class->base_type.kind == Parser::DataType::CLASS && p_class->base_type.class_type) {
		ZVScript *const *base = class_scripts.getptr(p_class->base_type.class_type);
		if (base) {
			// The base's member table is copied in step 3, so it has to be complete first.
			Error err = _parse_class_level(*base, p_class->base_type.class_type, p_keep_state);
			if (err) {
				return err;
			}
		}
	}

	// 2. Start over.
	p_script->clear_tables();
	// The tables may still hold the previous compile, which is why they were cleared: a signal
	// left over would be reported as redefined in step 6, and members left over would shift the
	// new indices.
	p_script->tool = p_class->tool;
	p_script->name = p_class->name;

	// 3. The base.
	const Parser::DataType &base_type = p_class->base_type;
	switch (base_type.kind) {
		case Parser::DataType::NATIVE: {
			p_script->native = native_class_for(base_type.native_type);
			if (p_script->native.is_null()) {
				_set_error("Parser bug: invalid inheritance.", p_class);
				return ERR_PARSE_ERROR;
			}
		} break;
		case Parser::DataType::SCRIPT:
		case Parser::DataType::ZVSCRIPT:
		case Parser::DataType::CLASS: {
			Ref<ZVScript> base;
			if (base_type.kind == Parser::DataType::CLASS) {
				ZVScript *const *s = class_scripts.getptr(base_type.class_type);
				if (s) {
					base = Ref<ZVScript>(*s);
				}
			} else {
				base = Ref<ZVScript>(Object::cast_to<ZVScript>(base_type.script_type.ptr()));
			}
			if (base.is_null()) {
				_set_error("Parser bug: invalid inheritance.", p_class);
				return ERR_PARSE_ERROR;
			}
			p_script->base = base;
			p_script->_base = base.ptr();
			// Copying the base's map gives inherited members the same indices here as in the base,
			// so code compiled for the base finds them in a derived instance.
			p_script->member_indices = base->member_indices;
			// The native class is handed down, so every script in the chain carries the one its
			// base has.
			p_script->native = base->native;
		} break;
		default:
			_set_error("Parser bug: invalid inheritance.", p_class);
			return ERR_PARSE_ERROR;
	}

	// 4. Members continue the base's indices.
	for (int i = 0; i < p_class->variables.size(); i++) {
		const Parser::ClassNode::Member &m = p_class->variables[i];
		ZVScript::MemberInfo mi;
		// The map's size is the next free slot: after a base with three members at 0 to 2, the
		// first member here gets 3. This holds only as long as each name is new to the map.
		mi.index = p_script->member_indices.size();
		mi.setter = m.setter;
		mi.getter = m.getter;
		mi.rpc_mode = m.rpc_mode;
		mi.data_type = _zvtype_from_datatype(m.data_type);
		if (!error.is_empty()) {
			return ERR_PARSE_ERROR;
		}
		p_script->member_indices[m.identifier] = mi;
		p_script->members.insert(m.identifier);

		PropertyInfo info;
		// An exported member keeps the property description from its export. Any other is
		// described by its declared type, with the script-variable flag as its only usage.
		if (m._export.type != Variant::NIL) {
			info = m._export;
		} else {
			info = mi.data_type.get_property_info();
			info.usage = PROPERTY_USAGE_SCRIPT_VARIABLE;
		}
		info.name = m.identifier;
		p_script->member_info[m.identifier] = info;
		if (m._export.type != Variant::NIL) {
			// Any other initial expression has to run to be known, so no default is recorded for
			// it.
			if (m.expression && m.expression->type == Parser::Node::TYPE_CONSTANT) {
				p_script->member_defaults[m.identifier] = static_cast<const Parser::ConstantNode *>(m.expression)->value;
			} else if (!m.expression) {
				// Without an initial value an instance starts with null.
				p_script->member_defaults[m.identifier] = Variant();
			}
		}
	}

	// 5. Constants, folded.
	for (const Map<StringName, Parser::ClassNode::Constant>::Element *E = p_class->constant_expressions.front(); E; E = E->next()) {
		const Parser::Node *expr = E->get().expression;
		if (!expr || expr->type != Parser::Node::TYPE_CONSTANT) {
			_set_error("Parser bug: constant not folded.", expr);
			return ERR_PARSE_ERROR;
		}
		p_script->constants[E->key()] = static_cast<const Parser::ConstantNode *>(expr)->value;
	}

	// 6. Signals, none of them declared twice in this class or again after a base.
	for (int i = 0; i < p_class->_signals.size(); i++) {
		const Parser::ClassNode::Signal &sig = p_class->_signals[i];
		// The walk starts at the script itself, so a signal declared twice in the same class is
		// caught along with one repeated from a base.
		for (ZVScript *c = p_script; c; c = c->_base) {
			if (c->_signals.has(sig.name)) {
				_set_error("Signal '" + String(sig.name) + "' redefined (in current or parent class)", p_class);
				err_line = sig.line; // the signal's own declaration
				return ERR_PARSE_ERROR;
			}
		}
		Ref<ZVScriptNativeClass> native = p_script->get_root_native();
		if (native.is_valid() && ClassDB::has_signal(native->get_name(), sig.name)) {
			_set_error("Signal '" + String(sig.name) + "' redefined (original in native class '" + String(native->get_name()) + "')", p_class);
			err_line = sig.line;
			return ERR_PARSE_ERROR;
		}
		p_script->_signals[sig.name] = sig.arguments;
	}

	// Marked as done before the inner classes are visited, so that an inner class may extend the
	// class around it. If the class were still marked as in progress, that would be reported as a
	// cycle.
	parsed_classes.insert(p_script);
	parsing_classes.erase(p_script);

	// 7. Inner classes, also constants of this class.
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const Parser::ClassNode *sub_class = p_class->subclasses[i];
		ZVScript *const *sub = class_scripts.getptr(sub_class);
		if (!sub) {
			_set_error("Parser bug: inner class without a script.", sub_class);
			return ERR_PARSE_ERROR;
		}
		Error err = _parse_class_level(*sub, sub_class, p_keep_state);
		if (err) {
			return err;
		}
		p_script->subclasses[sub_class->name] = Ref<ZVScript>(*sub);
		// As a constant, an inner class is found by _parse_identifier under its plain name, also
		// from functions of derived classes.
		p_script->constants[sub_class->name] = Variant(*sub);
	}
	return OK;
}

// Compiles every function of a class and then of its inner classes. It runs only after
// _parse_class_level has finished the whole tree, because bodies turn member names into slot
// numbers while they compile.
Error ZVScriptCompiler::_parse_class_blocks(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state) {
	bool has_init = false;
	bool has_ready = false;
	for (int i = 0; i < p_class->functions.size(); i++) {
		const StringName &name = p_class->functions[i]->name;
		has_init = has_init || name == "_init";
		has_ready = has_ready || name == "_ready";
		Error err = _parse_function(p_script, p_class, p_class->functions[i]);
		if (err) {
			return err;
		}
	}
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		Error err = _parse_function(p_script, p_class, p_class->static_functions[i]);
		if (err) {
			return err;
		}
	}
	// Without a written `_init` one is still made, since member initial values and the base's
	// initialisation have no other place to run.
	if (!has_init) {
		Error err = _parse_function(p_script, p_class, nullptr);
		if (err) {
			return err;
		}
	}
	// An implicit `_ready` exists only when there is something to run in it.
	if (!has_ready && p_class->ready && p_class->ready->statements.size()) {
		Error err = _parse_function(p_script, p_class, nullptr, true);
		if (err) {
			return err;
		}
	}
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		ZVScript *const *sub = class_scripts.getptr(p_class->subclasses[i]);
		if (!sub) {
			continue;
		}
		Error err = _parse_class_blocks(*sub, p_class->subclasses[i], p_keep_state);
		if (err) {
			return err;
		}
		(*sub)->valid = true; // the main class is made valid by its reload
	}
	return OK;
}

// Walks the class tree and enters each node in class_scripts before anything is compiled, so later
// passes can resolve a reference to any class of the file whatever the order of declaration.
void ZVScriptCompiler::_make_scripts(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state) {
	class_scripts[p_class] = p_script;
	// Inner classes are matched by name when state is kept. One that is no longer in the source
	// finds no match and drops out; without p_keep_state every inner class gets a new script.
	Map<StringName, Ref<ZVScript>> old_subclasses;
	if (p_keep_state) {
		old_subclasses = p_script->subclasses;
	}
	p_script->subclasses.clear();

	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const Parser::ClassNode *sub_class = p_class->subclasses[i];
		const StringName &name = sub_class->name;
		Ref<ZVScript> sub;
		const Map<StringName, Ref<ZVScript>>::Element *E = old_subclasses.find(name);
		if (E) {
			sub = E->get(); // the same object: its instances stay attached
		} else {
			sub = Ref<ZVScript>(znew(ZVScript));
		}
		sub->_owner = p_script;
		sub->set_script_path(p_script->get_script_path());
		// class_scripts stores plain pointers, so this entry is the reference that holds a new
		// inner script once `sub` goes out of scope.
		p_script->subclasses[name] = sub;
		_make_scripts(sub.ptr(), sub_class, p_keep_state);
	}
}

// Compiles the parser's tree into p_script and its inner scripts. The main script is not marked
// valid here, and after an error its tables may be partly filled.
Error ZVScriptCompiler::compile(const ZVScriptParser *p_parser, ZVScript *p_script, bool p_keep_state) {
	// State from an earlier compile is dropped, so one compiler object can be used again. A
	// message left over would make the checks of `error` fail at once.
	error = String();
	err_line = 0;
	err_column = 0;
	parser = p_parser;
	main_script = p_script;
	class_scripts.clear();
	parsed_classes.clear();
	parsing_classes.clear();

	const Parser::Node *root = parser->get_parse_tree();
	// Both checks come before the script is touched, so a tree without a class at its root leaves
	// p_script as it was. They return an error code without setting a message.
	FAIL_NULL_V(root, ERR_INVALID_DATA);
	FAIL_COND_V(root->type != ZVScriptParser::Node::TYPE_CLASS, ERR_INVALID_DATA);
	const Parser::ClassNode *class_node = static_cast<const Parser::ClassNode *>(root);

	source = p_script->get_script_path();
	// Has to come before the functions are replaced, since a suspended call still refers to the
	// compiled function it would resume.
	ZVScriptFunctionState::spend_states_of_script(p_script);
	_make_scripts(p_script, class_node, p_keep_state);
	p_script->_owner = nullptr;
	// Declarations of the whole file come first and bodies second, so a function in one class can
	// use members of another that appears later.
	Error err = _parse_class_level(p_script, class_node, p_keep_state);
	if (err) {
		return err;
	}
	err = _parse_class_blocks(p_script, class_node, p_keep_state);
	if (err) {
		return err;
	}
	return OK;
}
