// ZVScriptCompiler: a parsed syntax tree to ZVScript objects and their
// compiled functions.
//
// Compiling runs in three passes over the tree: the script objects of every
// class are made (or, keeping state, reused by name), then every class's
// level data is filled (base, members, constants, signals, inner classes),
// then every function is compiled. Functions may therefore refer to any
// member or constant of any class of the file. The first error stops
// compilation and is kept with its line and column.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

class ZVScriptCompiler {
	typedef ZVScriptParser Parser;

	// The state of one function being compiled.
	struct CodeGen {
		ZVScript *script = nullptr;
		const Parser::ClassNode *class_node = nullptr;
		const Parser::FunctionNode *function_node = nullptr; // none for generated functions
		bool debug_stack = false;

		// Named slots in scope, and the scopes of the enclosing blocks.
		Map<StringName, int> stack_identifiers;
		List<Map<StringName, int>> stack_id_stack;
		// The declared types of the named locals in scope, saved alike.
		Map<StringName, Parser::DataType> local_types;
		List<Map<StringName, Parser::DataType>> local_types_stack;
		List<ZVScriptFunction::StackDebug> stack_debug;

		HashMap<Variant, int, VariantHasher, VariantComparator> constant_map;
		Vector<Variant> constants;
		HashMap<StringName, int> name_map;
		Vector<StringName> names;

		Vector<int> opcodes;
		int current_line = 0;
		int stack_max = 0;
		int call_max = 0;

		void add_stack_identifier(const StringName &p_id, int p_slot);
		void push_stack_identifiers() {
			stack_id_stack.push_back(stack_identifiers);
			local_types_stack.push_back(local_types);
		}
		void pop_stack_identifiers();
		int get_name_map_pos(const StringName &p_name);
		int get_constant_pos(const Variant &p_value);
		void alloc_stack(int p_level) {
			if (p_level >= stack_max) {
				stack_max = p_level + 1;
			}
		}
		void alloc_call(int p_params) {
			if (p_params > call_max) {
				call_max = p_params;
			}
		}
		// The last instruction that computed a value into a temporary: where
		// its destination word is and where it ended. An assignment of that
		// temporary right after it retargets the instruction instead.
		int last_value_dst = -1;
		int last_value_end = -1;
		void mark_value() {
			last_value_dst = opcodes.size() - 1;
			last_value_end = opcodes.size();
		}
		// A jump target at the current position: nothing may be retargeted
		// across it.
		int here() {
			last_value_end = -1;
			return opcodes.size();
		}
		void patch_here(int p_pos) { patch(p_pos, here()); }

		_FORCE_INLINE_ void append(int p_word) { opcodes.push_back(p_word); }
		_FORCE_INLINE_ int size() const { return opcodes.size(); }
		_FORCE_INLINE_ void patch(int p_pos, int p_word) { opcodes.write(p_pos) = p_word; }
	};

	const Parser *parser = nullptr;
	String source; // the path of the file being compiled
	ZVScript *main_script = nullptr;
	// Which script object each class of the file compiles into.
	HashMap<const Parser::ClassNode *, ZVScript *> class_scripts;
	Set<ZVScript *> parsed_classes;
	Set<ZVScript *> parsing_classes;

	String error;
	int err_line = 0;
	int err_column = 0;

	void _set_error(const String &p_error, const Parser::Node *p_node);

	bool _is_class_member_property(CodeGen &codegen, const StringName &p_name);
	static bool _is_class_member_property(ZVScript *p_script, const StringName &p_name);

	ZVScriptDataType _zvtype_from_datatype(const Parser::DataType &p_datatype);
	ZVScriptDataType _target_type(CodeGen &codegen, const Parser::Node *p_target);
	void _emit_assign(CodeGen &codegen, const ZVScriptDataType &p_type, bool p_convert, int p_dst, int p_src, const Parser::Node *p_node);

	int _parse_identifier(CodeGen &codegen, const Parser::IdentifierNode *p_id, int p_stack_level, bool p_initializer);
	int _parse_arguments(CodeGen &codegen, const Vector<Parser::Node *> &p_args, int p_from, int &r_stack_level, Vector<int> &r_addrs);
	int _parse_call(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level, bool p_root);
	int _parse_unary(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level);
	int _parse_binary(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level);
	int _parse_and_or(CodeGen &codegen, const Parser::OperatorNode *p_on, bool p_and, int p_stack_level);
	int _parse_ternary(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level);
	int _parse_cast(CodeGen &codegen, const Parser::CastNode *p_cn, int p_stack_level);
	int _parse_assign(CodeGen &codegen, const Parser::OperatorNode *p_on, int p_stack_level);
	int _parse_assign_to_index(CodeGen &codegen, const Parser::OperatorNode *p_on, Variant::Operator p_op, int p_stack_level);
	int _parse_expression(CodeGen &codegen, const Parser::Node *p_expression, int p_stack_level, bool p_root = false, bool p_initializer = false);

	[[nodiscard]] Error _parse_block(CodeGen &codegen, const Parser::BlockNode *p_block, int p_stack_level = 0, int p_break_addr = -1, int p_continue_addr = -1);
	[[nodiscard]] Error _parse_statement(CodeGen &codegen, const Parser::Node *p_statement, int &r_stack_level, int p_break_addr, int p_continue_addr);
	[[nodiscard]] Error _parse_control_flow(CodeGen &codegen, const Parser::ControlFlowNode *p_cf, int p_stack_level, int p_break_addr, int p_continue_addr);
	[[nodiscard]] Error _parse_function(ZVScript *p_script, const Parser::ClassNode *p_class, const Parser::FunctionNode *p_func, bool p_for_ready = false);
	[[nodiscard]] Error _parse_class_level(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state);
	[[nodiscard]] Error _parse_class_blocks(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state);
	void _make_scripts(ZVScript *p_script, const Parser::ClassNode *p_class, bool p_keep_state);

public:
	// Compiles the parser's tree into p_script (the file's main class).
	[[nodiscard]] Error compile(const ZVScriptParser *p_parser, ZVScript *p_script, bool p_keep_state = false);

	const String &get_error() const { return error; }
	int get_error_line() const { return err_line; }
	int get_error_column() const { return err_column; }
};
