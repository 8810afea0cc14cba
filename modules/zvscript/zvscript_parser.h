// ZVScriptParser: one script file, as tokens, to a syntax tree.
//
// The tree is a ClassNode for the file's main class, ClassNodes for inner
// classes, and under every function a tree of statements and expressions.
// While parsing, constant expressions are folded, the inheritance of every
// class is resolved and declared static types are inferred and checked.
// Only the first error is kept, with its line and column.
//
// Every node is allocated by the parser and threaded on one list; clear()
// and the destructor free them all. A tree is therefore valid exactly as
// long as its parser is, and users treat it as read-only.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/containers/vector.h"
#include "core/error/error_list.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/os/memory.h"
#include "core/string/string.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"

#include "modules/zvscript/zvscript_tokenizer.h"

class ZVScriptParser {
public:
	// The remote-call modes a member or function declares; the values are
	// those of the multiplayer layer's modes.
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_MASTER,
		RPC_MODE_PUPPET,
		RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC,
		RPC_MODE_PUPPETSYNC,
	};

	struct ClassNode;

	// The static type of an expression or declaration.
	struct DataType {
		enum Kind {
			BUILTIN,
			NATIVE,
			SCRIPT,
			ZVSCRIPT, // a compiled script of this language
			CLASS, // a class of the file being parsed
			UNRESOLVED
		};

		Kind kind = UNRESOLVED;
		bool has_type = false;
		bool is_constant = false; // the value can never change (a constant, a literal)
		bool is_meta_type = false; // the value is the class itself, not an instance
		bool infer_type = false; // declared with ":=", filled in from the value
		// An object a native method handed back (get_node and the like):
		// its class is only the method's declared one, and a script attached
		// to it may add methods, so no call on it is refused.
		bool from_native_result = false;

		Variant::Type builtin_type = Variant::NIL;
		StringName native_type;
		Ref<Script> script_type;
		ClassNode *class_type = nullptr;

		// The form every type message prints.
		String to_string() const;

		bool operator==(const DataType &p_other) const;
		bool operator!=(const DataType &p_other) const { return !(*this == p_other); }

		static DataType builtin(Variant::Type p_type) {
			DataType dt;
			dt.has_type = true;
			dt.kind = BUILTIN;
			dt.builtin_type = p_type;
			return dt;
		}
		static DataType native(const StringName &p_class) {
			DataType dt;
			dt.has_type = true;
			dt.kind = NATIVE;
			dt.native_type = p_class;
			return dt;
		}
	};

	struct Node {
		enum Type {
			TYPE_CLASS,
			TYPE_FUNCTION,
			TYPE_BUILT_IN_FUNCTION,
			TYPE_BLOCK,
			TYPE_IDENTIFIER,
			TYPE_TYPE,
			TYPE_CONSTANT,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_SELF,
			TYPE_OPERATOR,
			TYPE_CONTROL_FLOW,
			TYPE_LOCAL_VAR,
			TYPE_CAST,
			TYPE_ASSERT,
			TYPE_BREAKPOINT,
			TYPE_NEWLINE,
			// The parts of a match statement; they hang off a MatchNode and
			// never stand as statements or expressions themselves.
			TYPE_MATCH,
			TYPE_PATTERN_BRANCH,
			TYPE_PATTERN,
		};

		Node *next = nullptr; // the parser's list of every node it made
		int line = 0;
		int column = 0;
		Type type = TYPE_NEWLINE;

		virtual DataType get_datatype() const { return DataType(); }
		virtual void set_datatype(const DataType &p_datatype) {}

		virtual ~Node() {}
	};

	struct FunctionNode;
	struct BlockNode;
	struct ConstantNode;
	struct LocalVarNode;
	struct OperatorNode;

	struct ClassNode : public Node {
		struct Member {
			PropertyInfo _export; // type NIL when not exported
			Variant default_value; // exported members only
			StringName identifier;
			DataType data_type;
			StringName setter;
			StringName getter;
			int line = 0;
			Node *expression = nullptr; // initial value, may be none
			OperatorNode *initial_assignment = nullptr;
			RPCMode rpc_mode = RPC_MODE_DISABLED;
			int usages = 0;
		};

		struct Constant {
			Node *expression = nullptr; // folded: a ConstantNode
			DataType type;
		};

		struct Signal {
			StringName name;
			Vector<StringName> arguments;
			int emissions = 0;
			int line = 0;
		};

		bool tool = false;
		StringName name; // empty for a main class without class_name
		String icon_path;

		// Inheritance as written.
		bool extends_used = false;
		StringName extends_file; // a path string
		Vector<StringName> extends_class; // identifiers joined by "."

		DataType base_type; // resolved
		ClassNode *owner = nullptr; // none for the main class

		Vector<ClassNode *> subclasses;
		Vector<Member> variables;
		Map<StringName, Constant> constant_expressions;
		Vector<FunctionNode *> functions;
		Vector<FunctionNode *> static_functions;
		Vector<Signal> _signals;
		BlockNode *initializer = nullptr; // member initial values
		BlockNode *ready = nullptr; // onready member initial values

		int end_line = 0;

		virtual DataType get_datatype() const override {
			DataType dt;
			dt.has_type = true;
			dt.kind = DataType::CLASS;
			dt.class_type = const_cast<ClassNode *>(this);
			return dt;
		}

		ClassNode() { type = TYPE_CLASS; }
	};

	struct FunctionNode : public Node {
		bool _static = false;
		RPCMode rpc_mode = RPC_MODE_DISABLED;
		bool has_yield = false;
		StringName name;
		DataType return_type;
		Vector<StringName> arguments;
		Vector<DataType> argument_types;
		// One per optional argument: an OperatorNode OP_ASSIGN of the
		// default expression to the argument's IdentifierNode.
		Vector<Node *> default_values;
		BlockNode *body = nullptr;

		virtual DataType get_datatype() const override { return return_type; }
		virtual void set_datatype(const DataType &p_datatype) override { return_type = p_datatype; }

		FunctionNode() { type = TYPE_FUNCTION; }
	};

	struct BlockNode : public Node {
		ClassNode *parent_class = nullptr;
		BlockNode *parent_block = nullptr;
		List<Node *> statements;
		Map<StringName, LocalVarNode *> variables;
		Vector<BlockNode *> sub_blocks;
		bool has_return = false; // returns on every path
		int end_line = 0;

		BlockNode() { type = TYPE_BLOCK; }
	};

	struct IdentifierNode : public Node {
		StringName name;
		BlockNode *declared_block = nullptr; // set when it names a local
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		IdentifierNode() { type = TYPE_IDENTIFIER; }
	};

	// A built-in type used as a callee (a constructor) or as the right side of "is".
	struct TypeNode : public Node {
		Variant::Type vtype = Variant::NIL;

		virtual DataType get_datatype() const override {
			DataType dt = DataType::builtin(vtype);
			dt.is_meta_type = true;
			return dt;
		}

		TypeNode() { type = TYPE_TYPE; }
	};

	struct BuiltInFunctionNode : public Node {
		int function = 0; // a built-in function index (ZVScriptFunctions::Function)

		BuiltInFunctionNode() { type = TYPE_BUILT_IN_FUNCTION; }
	};

	struct ConstantNode : public Node {
		Variant value;
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		ConstantNode() { type = TYPE_CONSTANT; }
	};

	struct ArrayNode : public Node {
		Vector<Node *> elements;
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		ArrayNode() {
			type = TYPE_ARRAY;
			datatype = DataType::builtin(Variant::ARRAY);
		}
	};

	struct DictionaryNode : public Node {
		struct Pair {
			Node *key = nullptr;
			Node *value = nullptr;
		};

		Vector<Pair> elements;
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		DictionaryNode() {
			type = TYPE_DICTIONARY;
			datatype = DataType::builtin(Variant::DICTIONARY);
		}
	};

	struct SelfNode : public Node {
		SelfNode() { type = TYPE_SELF; }
	};

	struct OperatorNode : public Node {
		enum Operator {
			// Calls: callee (SelfNode, an expression, a TypeNode for a
			// constructor or a BuiltInFunctionNode), then for a method call
			// the method name as an IdentifierNode, then the arguments.
			OP_CALL,
			OP_PARENT_CALL, // method name, then the arguments
			OP_YIELD, // none, or object and signal name
			OP_IS,
			OP_IS_BUILTIN, // value, TypeNode
			OP_INDEX, // base, index
			OP_INDEX_NAMED, // base, IdentifierNode
			// Unary.
			OP_NEG,
			OP_POS,
			OP_NOT,
			OP_BIT_INVERT,
			// Binary.
			OP_IN,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER,
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD,
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT,
			// Assignments: target, value.
			OP_INIT_ASSIGN,
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB,
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR,
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR,
			OP_BIT_XOR,
			// Ternary: condition, true value, false value.
			OP_TERNARY_IF,
			OP_TERNARY_ELSE,
		};

		Operator op = OP_CALL;
		Vector<Node *> arguments;
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		OperatorNode() { type = TYPE_OPERATOR; }
	};

	// One pattern of a match branch.
	struct PatternNode : public Node {
		enum PatternType {
			PT_CONSTANT, // constant: an expression
			PT_BIND, // bind: a new local
			PT_DICTIONARY,
			PT_ARRAY,
			PT_IGNORE_REST, // ".." (only ever stored as the open flag below)
			PT_WILDCARD,
		};

		struct DictionaryEntry {
			ConstantNode *key = nullptr;
			PatternNode *value = nullptr; // none when only the key is given
		};

		PatternType pt_type = PT_WILDCARD;
		Node *constant = nullptr;
		StringName bind;
		Vector<DictionaryEntry> dictionary;
		// Element patterns; ".." is not an element, it sets open_ended.
		Vector<PatternNode *> array;
		bool open_ended = false; // ended with "..": at least, not exactly, this many

		PatternNode() { type = TYPE_PATTERN; }
	};

	struct PatternBranchNode : public Node {
		Vector<PatternNode *> patterns;
		BlockNode *body = nullptr;

		PatternBranchNode() { type = TYPE_PATTERN_BRANCH; }
	};

	struct MatchNode : public Node {
		// A branch lowered into a condition over the hidden local
		// "#match_value"; the body first assigns the branch's bindings.
		struct CompiledPatternBranch {
			Node *compiled_pattern = nullptr;
			BlockNode *body = nullptr;
		};

		Node *val_to_match = nullptr;
		Vector<PatternBranchNode *> branches;
		Vector<CompiledPatternBranch> compiled_pattern_branches; // filled during type checking

		MatchNode() { type = TYPE_MATCH; }
	};

	struct ControlFlowNode : public Node {
		enum CFType {
			CF_IF,
			CF_FOR,
			CF_WHILE,
			CF_BREAK,
			CF_CONTINUE,
			CF_RETURN,
			CF_MATCH,
		};

		CFType cf_type = CF_IF;
		// if/while: condition; for: IdentifierNode, container; return: the
		// value, if any; match: the matched value.
		Vector<Node *> arguments;
		BlockNode *body = nullptr;
		BlockNode *body_else = nullptr;
		MatchNode *match = nullptr;

		ControlFlowNode() { type = TYPE_CONTROL_FLOW; }
	};

	struct LocalVarNode : public Node {
		StringName name;
		Node *assign = nullptr; // the initial value (always set: nil or the type's zero value)
		OperatorNode *assign_op = nullptr; // the statement assigning it
		int assignments = 0;
		int usages = 0;
		DataType datatype;

		virtual DataType get_datatype() const override { return datatype; }
		virtual void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		LocalVarNode() { type = TYPE_LOCAL_VAR; }
	};

	struct CastNode : public Node {
		Node *source_node = nullptr;
		DataType cast_type;
		DataType return_type;

		virtual DataType get_datatype() const override { return return_type; }
		virtual void set_datatype(const DataType &p_datatype) override { return_type = p_datatype; }

		CastNode() { type = TYPE_CAST; }
	};

	struct AssertNode : public Node {
		Node *condition = nullptr;
		Node *message = nullptr;

		AssertNode() { type = TYPE_ASSERT; }
	};

	struct BreakpointNode : public Node {
		BreakpointNode() { type = TYPE_BREAKPOINT; }
	};

	struct NewLineNode : public Node {
		NewLineNode() { type = TYPE_NEWLINE; }
	};

	// Script classes are known to the script layer, not to the parser: it
	// answers these questions once it is running. Unset hooks mean "no
	// script classes": no global class names, and a loaded script is
	// taken as fully loaded with no members of its own.
	struct ScriptClassHooks {
		// The path of the global class named p_name, or an empty string.
		String (*get_global_class_path)(const StringName &p_name) = nullptr;
		// Whether a loaded script compiled completely (false while it is
		// still loading, in a cycle, or broken).
		bool (*is_script_valid)(const Ref<Script> &p_script) = nullptr;
		// Whether the script is one of this language (kind ZVSCRIPT).
		bool (*is_zvscript)(const Ref<Script> &p_script) = nullptr;
		Ref<Script> (*get_base_script)(const Ref<Script> &p_script) = nullptr;
		// A constant of the script (inner classes included); false if none.
		bool (*get_constant)(const Ref<Script> &p_script, const StringName &p_name, Variant *r_value) = nullptr;
		// The declared type of a member variable; false if the script has none of that name.
		bool (*get_member_type)(const Ref<Script> &p_script, const StringName &p_name, DataType *r_type) = nullptr;
		// Return type and argument types of a function; false if none.
		bool (*get_function_signature)(const Ref<Script> &p_script, const StringName &p_name, DataType *r_return, Vector<DataType> *r_args, int *r_default_count) = nullptr;
		// A global constant of the language (PI-like names, error codes,
		// singletons' ids...); also switches on the "isn't declared" check.
		bool (*get_global_constant)(const StringName &p_name, Variant *r_value) = nullptr;
	};
	static ScriptClassHooks script_class_hooks;

private:
	enum {
		// Deeper nesting of expressions, blocks and brackets is refused
		// instead of exhausting the stack, in the parser and in every pass
		// that walks the tree after it.
		MAX_NESTING = 1024,
		MAX_TREE_DEPTH = 1024,
	};

	struct IndentLevel {
		int indent = 0;
		int tab_indent = 0;

		bool is_mixed(const IndentLevel &p_other) const {
			return (indent == p_other.indent && tab_indent != p_other.tab_indent) ||
					(indent > p_other.indent && tab_indent < p_other.tab_indent) ||
					(indent < p_other.indent && tab_indent > p_other.tab_indent);
		}
	};

	// One element of an expression before reduction: an operand or an operator.
	struct Expression {
		bool is_op = false;
		OperatorNode::Operator op = OperatorNode::OP_CALL;
		Node *node = nullptr;
		int line = 0;
		int column = 0;
	};

	ZVScriptTokenizer *tokenizer = nullptr;
	Node *head = nullptr;
	Node *list = nullptr;

	ClassNode *current_class = nullptr;
	FunctionNode *current_function = nullptr;
	BlockNode *current_block = nullptr;

	List<IndentLevel> indent_level;
	int parenthesis = 0;
	int depth = 0; // nesting of expressions and blocks, bounded by MAX_NESTING

	bool validating = false;
	bool for_completion = false;
	bool dependencies_only = false;
	bool check_types = true;
	Set<int> *safe_lines = nullptr;
	String base_path;
	String self_path;

	bool error_set = false;
	String error;
	int error_line = 0;
	int error_column = 0;

	List<String> dependencies;

	// Every node is threaded on the parser's list and starts at the
	// current token's position.
	template <class T>
	T *alloc_node() {
		T *t = znew(T);
		t->next = list;
		list = t;
		if (!head) {
			head = t;
		}
		t->line = tokenizer ? tokenizer->get_token_line() : 0;
		t->column = tokenizer ? tokenizer->get_token_column() : 0;
		return t;
	}
	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	bool _enter_nesting();
	[[nodiscard]] Error _parse(const String &p_base_path);

	// Expressions and folding (zvscript_parser.cpp).
	OperatorNode *_make_operator(OperatorNode::Operator p_op, int p_line = -1, int p_column = -1);
	ConstantNode *_make_constant(const Variant &p_value, int p_line = -1, int p_column = -1);
	IdentifierNode *_make_identifier(const StringName &p_name);
	bool _parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_parsing_constant);
	Node *_parse_node_path_operand();
	Node *_parse_preload();
	Node *_parse_yield(Node *p_parent, bool p_static);
	Node *_parse_array(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_dictionary(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_built_in_type_operand(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_operand(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_resolve_constant_identifier(IdentifierNode *p_id, bool p_parsing_constant);
	Node *_parse_postfix(Node *p_expr, Node *p_parent, bool p_static, bool p_parsing_constant, int &r_chain);
	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_reduce_operators(Vector<Expression> &p_expression, bool p_parsing_constant);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false, bool p_allow_assign = false);
	Node *_fold_call(OperatorNode *p_op);
	Node *_reduce_expression(Node *p_node, bool p_parsing_constant);

	// Classes, statements and patterns (zvscript_parser_class.cpp).
	bool _end_statement();
	bool _parse_newline();
	bool _enter_indent_block(BlockNode *p_block, bool *r_one_line);
	bool _parse_type(DataType &r_type, bool p_can_be_void = false);
	bool _class_name_taken(ClassNode *p_class, const StringName &p_name, String &r_what, int &r_line);
	void _parse_extends(ClassNode *p_class);
	void _parse_class(ClassNode *p_class, bool p_one_line = false);
	void _parse_class_name(ClassNode *p_class);
	void _parse_inner_class(ClassNode *p_class);
	void _parse_signal(ClassNode *p_class);
	void _parse_constant(ClassNode *p_class);
	void _parse_enum(ClassNode *p_class);
	void _parse_function(ClassNode *p_class, bool p_static, RPCMode p_rpc);
	bool _is_self_get_node(const Node *p_expr) const;
	void _parse_member(ClassNode *p_class, bool p_onready, const PropertyInfo *p_export, RPCMode p_rpc);
	bool _constant_of(const Node *p_node, Variant &r_value) const;
	bool _finish_export(ClassNode *p_class, ClassNode::Member &r_member);
	bool _expect_export_close(const char *p_message);
	bool _parse_hint_number(String &r_text);
	bool _parse_builtin_export_hint(Variant::Type p_type, PropertyInfo &r_info);
	bool _parse_enum_hint(PropertyInfo &r_info);
	bool _parse_range_hint(PropertyInfo &r_info);
	bool _parse_export_hint(ClassNode *p_class, PropertyInfo &r_info);
	void _parse_export(ClassNode *p_class);
	Node *_rewrite_range(Node *p_container);
	BlockNode *_make_sub_block(BlockNode *p_parent);
	bool _parse_sub_block(BlockNode *p_block, bool p_static, const String &p_message);
	bool _local_declared(BlockNode *p_block, const StringName &p_name, int &r_line) const;
	void _parse_local_var(BlockNode *p_block, bool p_static);
	void _parse_if(BlockNode *p_block, bool p_static);
	void _parse_for(BlockNode *p_block, bool p_static);
	void _parse_simple_flow(BlockNode *p_block, ControlFlowNode::CFType p_type, const char *p_message);
	void _parse_block(BlockNode *p_block, bool p_static, bool p_one_line = false);
	void _parse_match(BlockNode *p_block, bool p_static);
	void _parse_pattern_block(BlockNode *p_block, Vector<PatternBranchNode *> &p_branches, bool p_static);
	bool _pattern_has_binding(const PatternNode *p_pattern) const;
	bool _declare_pattern_bindings(PatternNode *p_pattern, BlockNode *p_body);
	PatternNode *_parse_pattern(bool p_static);
	bool _parse_pattern_elements(PatternNode *p_pattern, bool p_static);
	void _skip_newlines();
	bool _at_ignore_rest() const;

	// Inheritance, types and match lowering (zvscript_parser_types.cpp).
	bool _check_tree_depth(Node *p_root);
	DataType _type_from_script(const Ref<Script> &p_script, bool p_meta) const;
	ClassNode *_find_inner_class(ClassNode *p_class, const StringName &p_name) const;
	bool _resolve_base_name(ClassNode *p_class, const StringName &p_name, DataType &r_base);
	bool _resolve_subclass(const DataType &p_base, const StringName &p_name, DataType &r_sub, int p_line);
	void _determine_inheritance(ClassNode *p_class);
	DataType _type_from_variant(const Variant &p_value) const;
	bool _resolve_type(DataType &r_type, int p_line);
	StringName _native_base_of(const DataType &p_type) const;
	bool _is_ancestor(const DataType &p_ancestor, const DataType &p_type) const;
	bool _is_type_compatible(const DataType &p_target, const DataType &p_value, bool p_allow_implicit_conversion) const;
	[[nodiscard]] bool _check_export_type(ClassNode::Member &r_member);
	bool _binary_result(Variant::Operator p_op, const DataType &p_a, const DataType &p_b, DataType &r_result) const;
	DataType _member_type(const DataType &p_base, const StringName &p_name, bool &r_found) const;
	const FunctionNode *_find_function(const ClassNode *p_class, const StringName &p_name) const;
	bool _identifier_known(const StringName &p_name) const;
	DataType _identifier_type(IdentifierNode *p_id);
	DataType _reduce_node_type(Node *p_node);
	DataType _method_return_type(const DataType &p_base, const StringName &p_name) const;
	DataType _built_in_return_type(const OperatorNode *p_call) const;
	bool _check_constructor(OperatorNode *p_call, Variant::Type p_type);
	DataType _reduce_operator_type(OperatorNode *p_op);
	DataType _target_type(Node *p_target, bool &r_constant);
	void _check_assignment(OperatorNode *p_op);
	void _check_class_level_types(ClassNode *p_class);
	bool _check_function_signature(ClassNode *p_class, FunctionNode *p_function);
	bool _base_has_function(ClassNode *p_class, const StringName &p_name) const;
	bool _surely_lacks_method(const DataType &p_base, const StringName &p_name) const;
	bool _self_surely_lacks_method(const StringName &p_name) const;
	bool _check_setget(ClassNode *p_class, const ClassNode::Member &p_member);
	void _check_class_blocks_types(ClassNode *p_class);
	void _check_return(ControlFlowNode *p_return);
	void _check_block_types(BlockNode *p_block);
	Node *_make_call(Node *p_callee, const StringName &p_method, Node *p_arg);
	Node *_make_typeof(Node *p_value);
	Node *_make_binary(OperatorNode::Operator p_op, Node *p_a, Node *p_b);
	Node *_generate_pattern(PatternNode *p_pattern, Node *p_value, BlockNode *p_body, const DataType &p_value_type);
	Node *_make_chain(OperatorNode::Operator p_op, const Vector<Node *> &p_terms, int p_from, int p_to);
	void _transform_match_statement(ControlFlowNode *p_match);

public:
	// Every direct child of a node, for walks over the whole tree.
	static void _get_children(const Node *p_node, Vector<const Node *> &r_children);

private:
	template <class F>
	static void _for_each_child(const Node *p_node, F p_visit);

public:

public:
	// Parses source text. p_base_path is the folder relative extends and
	// preload paths resolve against; p_self_path the script's own path;
	// r_safe_lines is left as given. With p_dependencies_only parsing stops
	// after the class body, without inheritance or type checks.
	[[nodiscard]] Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false, const String &p_self_path = "", bool p_for_completion = false, Set<int> *r_safe_lines = nullptr, bool p_dependencies_only = false);
	// Parses a compiled token file (.zvc); a buffer that does not load fails.
	[[nodiscard]] Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "");

	bool is_tool_script() const;
	const Node *get_parse_tree() const { return head; }

	bool has_error() const { return error_set; }
	const String &get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }

	// Paths the script depends on (extends and preload), in dependencies-only mode.
	const List<String> &get_dependencies() const { return dependencies; }

	void clear();

	ZVScriptParser() {}
	~ZVScriptParser() { clear(); }
	ZVScriptParser(const ZVScriptParser &) = delete;
	ZVScriptParser &operator=(const ZVScriptParser &) = delete;
};
