// ZVScriptParser: the parse driver, the node list, expressions and constant
// folding. Class bodies and statements are in zvscript_parser_class.cpp,
// inheritance, types and match lowering in zvscript_parser_types.cpp.
//
// Expressions are read as a flat list of operands and operators and then
// reduced by priority; every node made during reduction is folded at once,
// so a whole constant expression collapses bottom-up into one ConstantNode.
#include "modules/zvscript/zvscript_parser.h"

#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/string/node_path.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/zvscript/zvscript_functions.h"

#include <cmath>
#include <limits>


// One set of hooks serves all parsers. The two used here, is_script_valid and get_global_constant,
// are tested for null before the call: without the first, preload accepts a loaded script
// unchecked, and without the second, global names in constant expressions stay identifiers.
ZVScriptParser::ScriptClassHooks ZVScriptParser::script_class_hooks;

// Gives the name of the type for messages. Untyped prints as "var" before kind is looked at, so
// kind matters only when has_type is set. Breaking out of the switch is left to UNRESOLVED, which
// reaches the final return.
String ZVScriptParser::DataType::to_string() const {
	if (!has_type) {
		return "var";
	}
	switch (kind) {
		case BUILTIN: {
			if (builtin_type == Variant::NIL) {
				return "null";
			}
			return Variant::get_type_name(builtin_type);
		}
		case NATIVE: {
			if (is_meta_type) {
				return "ZVScriptNativeClass";
			}
			return native_type.operator String();
		}
		case SCRIPT:
		case ZVSCRIPT: {
			if (is_meta_type) {
				// For a meta type the value is the script object itself, so this prints the class
				// of that object, not the class the script defines.
				return script_type.is_valid() ? script_type->get_class_name().operator String() : String("Script");
			}
			if (script_type.is_null()) {
				return "Script";
			}
			// Scripts that are resources print by their name, else their file.
			if (const Resource *res = Object::cast_to<Resource>(script_type.ptr())) {
				if (res->get_name() != String()) {
					return res->get_name();
				}
				if (res->get_path().get_file() != String()) {
					return res->get_path().get_file();
				}
			}
			// Last resort for a script that has neither a resource name nor a file name, or isn't
			// a Resource: the native class its instances are based on.
			return script_type->get_instance_base_type().operator String();
		}
		case CLASS: {
			if (is_meta_type) {
				return "ZVScript";
			}
			if (class_type && class_type->name != StringName()) {
				return class_type->name.operator String();
			}
			return "self";
		}
		case UNRESOLVED: {
		} break;
	}
	return "Unresolved";
}

// Compares types for compatibility rather than strict identity. Because an untyped side matches,
// the relation isn't transitive: int equals untyped and untyped equals String, yet int doesn't
// equal String. Don't use it to group or deduplicate types. Two typed UNRESOLVED values compare as
// different, even to themselves.
bool ZVScriptParser::DataType::operator==(const DataType &p_other) const {
	if (!has_type || !p_other.has_type) {
		return true; // an untyped side matches anything
	}
	// kind is compared before the payload, so a SCRIPT and a ZVSCRIPT type differ even when they
	// hold the same script. A class and an instance of it differ through is_meta_type.
	if (kind != p_other.kind || is_meta_type != p_other.is_meta_type) {
		return false;
	}
	switch (kind) {
		case BUILTIN:
			return builtin_type == p_other.builtin_type;
		case NATIVE:
			return native_type == p_other.native_type;
		case SCRIPT:
		case ZVSCRIPT:
			return script_type == p_other.script_type;
		case CLASS:
			return class_type == p_other.class_type;
		case UNRESOLVED:
			break;
	}
	return false;
}

// Records the error that ends the parse; methods report failure by calling this and returning null
// or false. A negative line or column means the position of the current token. Callers that have
// already read past the faulty construct pass the position they saved earlier.
void ZVScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set) {
		return; // the first error wins
	}
	// A lexical error is what stopped the parse: its own message is the
	// useful one, not whatever the parser expected in its place.
	if (tokenizer && tokenizer->get_token() == ZVScriptTokenizer::TK_ERROR) {
		// The token's own position is used here too, so a position passed by the caller is ignored
		// for lexical errors.
		error = "Parse error: " + tokenizer->get_token_error();
		error_line = tokenizer->get_token_line();
		error_column = tokenizer->get_token_column();
		error_set = true;
		return;
	}
	error = p_error;
	error_line = p_line < 0 && tokenizer ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 && tokenizer ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

// Bounds the recursion of the parser, which would otherwise follow the input's nesting down the
// native stack. Each successful call must be paired with a depth-- on every way out, as
// _parse_expression does.
bool ZVScriptParser::_enter_nesting() {
	depth++;
	if (depth > MAX_NESTING) {
		_set_error("Nesting too deep: expressions, blocks and brackets may nest at most " + itos(MAX_NESTING) + " levels.");
		return false;
	}
	return true;
}

/* Expressions */

ZVScriptParser::OperatorNode *ZVScriptParser::_make_operator(OperatorNode::Operator p_op, int p_line, int p_column) {
	OperatorNode *op = alloc_node<OperatorNode>();
	op->op = p_op;
	if (p_line >= 0) {
		op->line = p_line;
		op->column = p_column;
	}
	return op;
}

ZVScriptParser::ConstantNode *ZVScriptParser::_make_constant(const Variant &p_value, int p_line, int p_column) {
	ConstantNode *cn = alloc_node<ConstantNode>();
	cn->value = p_value;
	// The type is derived from the value, so a constant made by folding carries a datatype just
	// like one written in the source.
	cn->datatype = _type_from_variant(p_value);
	if (p_line >= 0) {
		cn->line = p_line;
		cn->column = p_column;
	}
	return cn;
}

ZVScriptParser::IdentifierNode *ZVScriptParser::_make_identifier(const StringName &p_name) {
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = p_name;
	return id;
}

// args -> [ expr { "," expr } [","] ] ")"      (the "(" is already read)
bool ZVScriptParser::_parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_parsing_constant) {
	// While parenthesis is above zero, _parse_expression treats line breaks as blanks, which lets
	// an argument list span lines. Each way out of this method has to undo the increment, or later
	// statements would run together across line ends.
	parenthesis++;
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
		tokenizer->advance();
	} else {
		while (true) {
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() == ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
				tokenizer->advance(); // trailing comma
				break;
			}
			// Assignments are refused inside arguments by the false passed for p_allow_assign, so
			// f(a = 1) ends in "Unexpected assign."
			Node *arg = _parse_expression(p_parent, p_static, false, p_parsing_constant);
			if (!arg) {
				parenthesis--;
				return false;
			}
			// Arguments are appended to whatever p_args already holds. Callers put the callee
			// first, so for a method call the list becomes receiver, name, first argument and so
			// on.
			p_args.push_back(arg);
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() == ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
				tokenizer->advance();
				break;
			}
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
				_set_error("Expected ',' or ')'");
				parenthesis--;
				return false;
			}
			tokenizer->advance();
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
			// Only one comma may stand between arguments: f(1,) is accepted through the trailing
			// comma check at the top of the loop, while f(1,,2) stops here.
			if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
				_set_error("Expression expected");
				parenthesis--;
				return false;
			}
		}
	}
	parenthesis--;
	return true;
}

// The "$" form: a get_node call on self with a NodePath constant.
// node_path -> "$" ( string | name { "/" name } )
ZVScriptParser::Node *ZVScriptParser::_parse_node_path_operand() {
	// The position of the "$" is kept because the tokenizer will be past the whole path when the
	// nodes are made.
	const int line = tokenizer->get_token_line();
	const int column = tokenizer->get_token_column();
	tokenizer->advance();
	String path;
	// Names and slashes must alternate, and this flag says which is due. For $A/B the path grows
	// as "A", "A/", "A/B" and the flag ends false. For $A/ it ends true, which is reported as an
	// error below.
	bool need_identifier = true;
	bool done = false;
	int last_line = line;
	while (!done) {
		switch (tokenizer->get_token()) {
			case ZVScriptTokenizer::TK_CONSTANT: {
				// A second string directly after a complete part isn't joined to the path; it ends
				// it and is left for the caller to deal with.
				if (!need_identifier) {
					done = true;
					break;
				}
				if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
					_set_error("Expected string constant or identifier after '$' or '/'.");
					return nullptr;
				}
				path += String(tokenizer->get_token_constant());
				tokenizer->advance();
				need_identifier = false;
			} break;
			case ZVScriptTokenizer::TK_OP_DIV: {
				// A slash can't open the path, so $/root/A stops with an empty path and is
				// rejected. An absolute path has to be given as a string, as in $"/root/A".
				if (need_identifier) {
					done = true;
					break;
				}
				path += "/";
				tokenizer->advance();
				need_identifier = true;
			} break;
			default: {
				// Names must be on the same line: "$Node\n-1" is a path and a new statement.
				if (need_identifier && tokenizer->is_token_literal() && tokenizer->get_token_line() == last_line) {
					path += tokenizer->get_token_literal();
					last_line = tokenizer->get_token_line();
					tokenizer->advance();
					need_identifier = false;
					break;
				}
				done = true;
			} break;
		}
	}
	if (path == String()) {
		_set_error("Path expected after $.");
		return nullptr;
	}
	if (need_identifier) {
		_set_error("Expected string constant or identifier after '$' or '/'.");
		return nullptr;
	}
	// Same shape as an ordinary method call: receiver, method name, arguments. $A/B is therefore
	// treated by later passes just like self.get_node with the path written out.
	OperatorNode *op = _make_operator(OperatorNode::OP_CALL, line, column);
	op->arguments.push_back(alloc_node<SelfNode>());
	op->arguments.push_back(_make_identifier("get_node"));
	op->arguments.push_back(_make_constant(NodePath(path), line, column));
	return op;
}

// preload -> "preload" "(" string ")"
ZVScriptParser::Node *ZVScriptParser::_parse_preload() {
	// Reads the call, turns the path into a full one and loads the resource during the parse, so
	// that the result is a plain constant node. The argument must be a single string token; an
	// expression such as "a" + "b" fails at the closing bracket check.
	const int line = tokenizer->get_token_line();
	const int column = tokenizer->get_token_column();
	tokenizer->advance();
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after 'preload'");
		return nullptr;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
		_set_error("expected string constant as 'preload' argument.");
		return nullptr;
	}
	String path = tokenizer->get_token_constant();
	// A relative path is taken from the directory given to parse as the base path. With no base
	// path it is left relative.
	if (!path.is_abs_path() && base_path != String()) {
		path = base_path.plus_file(path);
	}
	path = path.replace("///", "//").simplify_path();
	// The comparison is on text and comes after simplification, so a path that reaches this script
	// by way of ".." is caught too, provided self_path is in the same simplified form.
	if (path == self_path) {
		_set_error("Can't preload itself (use 'get_script()').");
		return nullptr;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
		_set_error("Expected ')' after 'preload' path");
		return nullptr;
	}
	tokenizer->advance();

	// When only dependencies are wanted the path is noted and nothing is loaded. The null constant
	// keeps the surrounding expression well formed. This must come before the load below, which
	// could otherwise pull in further scripts.
	if (dependencies_only) {
		dependencies.push_back(path);
		return _make_constant(Variant(), line, column);
	}
	RES res = ResourceLoader::load(path);
	if (res.is_null()) {
		// Completion works on code that is still being typed, so a missing resource becomes a null
		// constant and the parse goes on.
		if (for_completion) {
			return _make_constant(Variant(), line, column);
		}
		_set_error("Can't preload resource at path: " + path, line, column);
		return nullptr;
	}
	// The cast gives null for resources that aren't scripts, and those skip the validity check.
	Ref<Script> script = res;
	if (script.is_valid() && script_class_hooks.is_script_valid && !script_class_hooks.is_script_valid(script)) {
		if (for_completion) {
			return _make_constant(Variant(), line, column);
		}
		_set_error("Couldn't fully preload the script, possible cyclic reference or compilation error. Use \"load()\" instead if a cyclic reference is intended.", line, column);
		return nullptr;
	}
	return _make_constant(Variant(res), line, column);
}

// yield -> "yield" "(" [ expr "," expr ] ")"
ZVScriptParser::Node *ZVScriptParser::_parse_yield(Node *p_parent, bool p_static) {
	if (!current_function) {
		_set_error("\"yield()\" can only be used inside function blocks.");
		return nullptr;
	}
	// Marks the whole function as one that yields, wherever in its body the yield stands.
	current_function->has_yield = true;
	OperatorNode *yield = _make_operator(OperatorNode::OP_YIELD);
	tokenizer->advance();
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected \"(\" after \"yield\".");
		return nullptr;
	}
	tokenizer->advance();
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
		tokenizer->advance();
		// The node has either no arguments, as here, or exactly two: the object and the signal.
		// Later passes can tell the two forms apart by the count; one argument alone is rejected
		// below.
		return yield;
	}
	parenthesis++;
	Node *object = _parse_and_reduce_expression(p_parent, p_static);
	if (!object) {
		parenthesis--;
		return nullptr;
	}
	yield->arguments.push_back(object);
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
		_set_error("Expected \",\" after the first argument of \"yield\".");
		parenthesis--;
		return nullptr;
	}
	tokenizer->advance();
	Node *signal = _parse_and_reduce_expression(p_parent, p_static);
	if (!signal) {
		parenthesis--;
		return nullptr;
	}
	yield->arguments.push_back(signal);
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
		_set_error("Expected \")\" after the second argument of \"yield\".");
		parenthesis--;
		return nullptr;
	}
	// The bracket count is lowered before the ")" is passed, so a line break after the call ends
	// the statement again, unless an outer bracket is still open.
	parenthesis--;
	tokenizer->advance();
	return yield;
}

// array -> "[" [ expr { "," expr } [","] ] "]"
ZVScriptParser::Node *ZVScriptParser::_parse_array(Node *p_parent, bool p_static, bool p_parsing_constant) {
	// Elements are read by a loop over tokens in which expecting_comma says whether an element has
	// just been read. It is false at the start and after a comma, so [1, 2,] is accepted, [1 2] is
	// refused at the 2, and [,] is refused at the comma.
	ArrayNode *arr = alloc_node<ArrayNode>();
	tokenizer->advance();
	parenthesis++;
	bool expecting_comma = false;
	while (true) {
		switch (tokenizer->get_token()) {
			case ZVScriptTokenizer::TK_EOF:
				_set_error("Unterminated array");
				return nullptr;
			case ZVScriptTokenizer::TK_BRACKET_CLOSE:
				tokenizer->advance();
				parenthesis--;
				// The array node is folded only now, when its elements are complete and have been
				// folded themselves.
				return _reduce_expression(arr, p_parsing_constant);
			case ZVScriptTokenizer::TK_NEWLINE:
				tokenizer->advance();
				break;
			case ZVScriptTokenizer::TK_COMMA:
				if (!expecting_comma) {
					_set_error("expression or ']' expected");
					return nullptr;
				}
				expecting_comma = false;
				tokenizer->advance();
				break;
			default: {
				if (expecting_comma) {
					_set_error("',' or ']' expected");
					return nullptr;
				}
				Node *n = _parse_expression(arr, p_static, false, p_parsing_constant);
				if (!n) {
					return nullptr;
				}
				arr->elements.push_back(n);
				expecting_comma = true;
			} break;
		}
	}
}

// dict -> "{" [ pair { "," pair } [","] ] "}"
// pair -> expr ":" expr | name "=" expr
ZVScriptParser::Node *ZVScriptParser::_parse_dictionary(Node *p_parent, bool p_static, bool p_parsing_constant) {
	DictionaryNode *dict = alloc_node<DictionaryNode>();
	tokenizer->advance();
	parenthesis++;
	// The state names what must come next. A pair moves from KEY through COLON and VALUE to COMMA;
	// the name = value form skips COLON. The closing bracket is allowed in KEY, which covers both
	// an empty dictionary and a trailing comma, and in COMMA, but not in the middle of a pair.
	enum { DICT_EXPECT_KEY, DICT_EXPECT_COLON, DICT_EXPECT_VALUE, DICT_EXPECT_COMMA } expecting = DICT_EXPECT_KEY;
	Node *key = nullptr;
	Dictionary constant_keys;
	while (true) {
		const ZVScriptTokenizer::Token tk = tokenizer->get_token();
		if (tk == ZVScriptTokenizer::TK_EOF) {
			_set_error("Unterminated dictionary");
			return nullptr;
		}
		if (tk == ZVScriptTokenizer::TK_CURLY_BRACKET_CLOSE) {
			if (expecting == DICT_EXPECT_COLON) {
				_set_error("':' expected");
				return nullptr;
			}
			if (expecting == DICT_EXPECT_VALUE) {
				_set_error("value expected");
				return nullptr;
			}
			tokenizer->advance();
			parenthesis--;
			return _reduce_expression(dict, p_parsing_constant);
		}
		if (tk == ZVScriptTokenizer::TK_NEWLINE) {
			tokenizer->advance();
			continue;
		}
		if (tk == ZVScriptTokenizer::TK_COMMA) {
			if (expecting != DICT_EXPECT_COMMA) {
				_set_error("key or '}' expected");
				return nullptr;
			}
			expecting = DICT_EXPECT_KEY;
			tokenizer->advance();
			continue;
		}
		if (tk == ZVScriptTokenizer::TK_COLON) {
			if (expecting != DICT_EXPECT_COLON) {
				_set_error("Unexpected ':'");
				return nullptr;
			}
			expecting = DICT_EXPECT_VALUE;
			tokenizer->advance();
			continue;
		}
		if (expecting == DICT_EXPECT_COMMA) {
			_set_error("',' or '}' expected");
			return nullptr;
		}
		if (expecting == DICT_EXPECT_COLON) {
			_set_error("':' expected");
			return nullptr;
		}
		if (expecting == DICT_EXPECT_KEY) {
			// One token of lookahead separates the two forms. {a = 1} has the string "a" as its
			// key, while in {a: 1} the a is an expression whose value becomes the key.
			if (tokenizer->is_token_literal() && tokenizer->get_token(1) == ZVScriptTokenizer::TK_OP_ASSIGN) {
				// name = value: the name is a String key.
				key = _make_constant(String(tokenizer->get_token_literal()));
				tokenizer->advance(2);
				expecting = DICT_EXPECT_VALUE;
				continue;
			}
			key = _parse_expression(dict, p_static, false, p_parsing_constant);
			if (!key) {
				return nullptr;
			}
			expecting = DICT_EXPECT_COLON;
			continue;
		}
		Node *value = _parse_expression(dict, p_static, false, p_parsing_constant);
		if (!value) {
			return nullptr;
		}
		// Only keys known at parse time can be compared. {a = 1, "a": 2} is refused because both
		// keys are the string "a"; {x: 1, y: 2} passes here even if x and y turn out equal at run
		// time.
		if (key->type == Node::TYPE_CONSTANT) {
			// Keys seen so far, with their types: 1 and 1.0 are different keys.
			const Variant &k = static_cast<ConstantNode *>(key)->value;
			if (constant_keys.has(k) && int(constant_keys[k]) == int(k.get_type())) {
				_set_error("Duplicate key found in Dictionary literal");
				return nullptr;
			}
			constant_keys[k] = int64_t(k.get_type());
		}
		DictionaryNode::Pair pair;
		pair.key = key;
		pair.value = value;
		dict->elements.push_back(pair);
		// The key now belongs to the stored pair; the next pair has to set its own before a value
		// is read.
		key = nullptr;
		expecting = DICT_EXPECT_COMMA;
	}
}

// builtin_type_operand -> type "(" args | type "." name [ "(" args ] | type
ZVScriptParser::Node *ZVScriptParser::_parse_built_in_type_operand(Node *p_parent, bool p_static, bool p_parsing_constant) {
	// Three forms are told apart by the token after the type: an opening bracket means a
	// constructor call, a period means a constant or static function, and anything else leaves the
	// bare type as the operand.
	const Variant::Type vtype = tokenizer->get_token_type();
	const int line = tokenizer->get_token_line();
	const int column = tokenizer->get_token_column();
	// "Object" is a built-in type word, but as a value it is the native
	// class: Object.new(), Object.NOTIFICATION_PREDELETE and print(Object)
	// reach the class, as any other class name would.
	if (vtype == Variant::OBJECT && tokenizer->get_token(1) != ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
		IdentifierNode *id = _make_identifier("Object");
		tokenizer->advance();
		return id;
	}
	TypeNode *tn = alloc_node<TypeNode>();
	tn->vtype = vtype;
	if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
		tokenizer->advance(2);
		OperatorNode *call = _make_operator(OperatorNode::OP_CALL, line, column);
		call->arguments.push_back(tn);
		if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
			return nullptr;
		}
		// The arguments are complete at this point, so a constructor with constant arguments, such
		// as Vector2(1, 2), becomes a constant at once, even outside a constant context.
		return _reduce_expression(call, p_parsing_constant);
	}
	if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_PERIOD) {
		tokenizer->advance(2);
		if (!tokenizer->is_token_literal()) {
			_set_error("Built-in type constant or static function expected after \".\".");
			return nullptr;
		}
		const StringName name = tokenizer->get_token_literal();
		if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
			// A type as callee always means its constructor, so the static
			// function is called on the type's default value instead.
			tokenizer->advance(2);
			OperatorNode *call = _make_operator(OperatorNode::OP_CALL, line, column);
			Variant::CallError err;
			call->arguments.push_back(_make_constant(Variant::construct(vtype, nullptr, 0, err), line, column));
			call->arguments.push_back(_make_identifier(name));
			if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			// The call is returned without folding. Its second argument is the function name, an
			// identifier, so _fold_call would leave it as it is anyway.
			return call;
		}
		if (!Variant::has_constant(vtype, name)) {
			_set_error("Static constant  '" + String(name) + "' not present in built-in type " + Variant::get_type_name(vtype) + ".");
			return nullptr;
		}
		tokenizer->advance();
		// The constant is looked up during the parse and only its value stays in the tree; the
		// type node made above isn't used for this form.
		return _make_constant(Variant::get_constant_value(vtype, name), line, column);
	}
	tokenizer->advance();
	return tn;
}

// operand -> "(" expr ")" | "$" path | constant | "preload" ... | "yield" ...
//          | "self" | builtin_type_operand | builtin_func "(" args
//          | "." name "(" args | name [ "(" args ] | array | dict
ZVScriptParser::Node *ZVScriptParser::_parse_operand(Node *p_parent, bool p_static, bool p_parsing_constant) {
	// The position is taken before anything is consumed, because most branches create their nodes
	// after moving the tokenizer on.
	const ZVScriptTokenizer::Token tk = tokenizer->get_token();
	const int line = tokenizer->get_token_line();
	const int column = tokenizer->get_token_column();
	switch (tk) {
		// Brackets leave no node behind: the inner expression is reduced completely and returned
		// as a single operand, which is what makes it bind before the operators around it. (2 + 3)
		// * 4 gives the outer list 5, *, 4.
		case ZVScriptTokenizer::TK_PARENTHESIS_OPEN: {
			tokenizer->advance();
			parenthesis++;
			Node *sub = _parse_expression(p_parent, p_static, false, p_parsing_constant);
			parenthesis--;
			if (!sub) {
				return nullptr;
			}
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PARENTHESIS_CLOSE) {
				_set_error("Expected ')' in expression");
				return nullptr;
			}
			tokenizer->advance();
			return sub;
		}
		case ZVScriptTokenizer::TK_DOLLAR:
			return _parse_node_path_operand();
		case ZVScriptTokenizer::TK_CONSTANT: {
			// The node is made before advance, since the value is read from the current token.
			ConstantNode *cn = _make_constant(tokenizer->get_token_constant());
			tokenizer->advance();
			return cn;
		}
		case ZVScriptTokenizer::TK_CONST_PI:
			tokenizer->advance();
			return _make_constant(Math_PI, line, column);
		case ZVScriptTokenizer::TK_CONST_TAU:
			tokenizer->advance();
			return _make_constant(Math_TAU, line, column);
		case ZVScriptTokenizer::TK_CONST_INF:
			tokenizer->advance();
			return _make_constant(std::numeric_limits<double>::infinity(), line, column);
		case ZVScriptTokenizer::TK_CONST_NAN:
			tokenizer->advance();
			return _make_constant(std::numeric_limits<double>::quiet_NaN(), line, column);
		case ZVScriptTokenizer::TK_PR_PRELOAD:
			return _parse_preload();
		case ZVScriptTokenizer::TK_PR_YIELD:
			return _parse_yield(p_parent, p_static);
		case ZVScriptTokenizer::TK_SELF: {
			// A static function has no instance, and a constant is worked out during the parse, so
			// self has no value in either.
			if (p_static || p_parsing_constant) {
				_set_error("\"self\" isn't allowed in a static function or constant expression.");
				return nullptr;
			}
			tokenizer->advance();
			return alloc_node<SelfNode>();
		}
		case ZVScriptTokenizer::TK_BUILT_IN_TYPE:
			return _parse_built_in_type_operand(p_parent, p_static, p_parsing_constant);
		case ZVScriptTokenizer::TK_BUILT_IN_FUNC: {
			if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
				// Without a bracket the function isn't being called, so the word is treated like
				// any other name.
				break; // a bare name: read below as an identifier
			}
			BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
			bn->function = tokenizer->get_token_built_in_func();
			tokenizer->advance(2);
			OperatorNode *call = _make_operator(OperatorNode::OP_CALL, line, column);
			call->arguments.push_back(bn);
			if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			return _reduce_expression(call, p_parsing_constant);
		}
		case ZVScriptTokenizer::TK_PERIOD: {
			if (!tokenizer->is_token_literal(1)) {
				break;
			}
			if (tokenizer->get_token(2) != ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
				_set_error("Expected '(' for parent function call.");
				return nullptr;
			}
			OperatorNode *call = _make_operator(OperatorNode::OP_PARENT_CALL, line, column);
			// Unlike OP_CALL, a parent call has no receiver node: the name is argument 0 and the
			// actual arguments start at 1.
			call->arguments.push_back(_make_identifier(tokenizer->get_token_literal(1)));
			tokenizer->advance(3);
			if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			return call;
		}
		case ZVScriptTokenizer::TK_BRACKET_OPEN:
			return _parse_array(p_parent, p_static, p_parsing_constant);
		case ZVScriptTokenizer::TK_CURLY_BRACKET_OPEN:
			return _parse_dictionary(p_parent, p_static, p_parsing_constant);
		default:
			break;
	}

	if (tokenizer->is_token_literal(0, true) || tk == ZVScriptTokenizer::TK_BUILT_IN_FUNC) {
		const StringName name = tokenizer->get_token_literal();
		if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
			// A call of a method on self.
			OperatorNode *call = _make_operator(OperatorNode::OP_CALL, line, column);
			// An unqualified call f(1) becomes self, f, 1, the same layout that self.f(1) produces
			// in _parse_postfix. Later passes need to know only one form.
			call->arguments.push_back(alloc_node<SelfNode>());
			call->arguments.push_back(_make_identifier(name));
			tokenizer->advance(2);
			if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			return call;
		}
		IdentifierNode *id = _make_identifier(name);
		tokenizer->advance();
		return _resolve_constant_identifier(id, p_parsing_constant);
	}

	_set_error("Error parsing expression, misplaced: " + String(ZVScriptTokenizer::get_token_name(tk)));
	return nullptr;
}

// In a constant context names of class constants and of the language's
// global constants are replaced by their values; elsewhere names stay and
// are resolved by the type checker and the compiler.
ZVScriptParser::Node *ZVScriptParser::_resolve_constant_identifier(IdentifierNode *p_id, bool p_parsing_constant) {
	if (!p_parsing_constant) {
		return p_id;
	}
	// The search goes from the innermost class outwards, so a constant of an inner class hides one
	// of the same name in an enclosing class, and both hide a global constant.
	for (ClassNode *c = current_class; c; c = c->owner) {
		const Map<StringName, ClassNode::Constant>::Element *E = c->constant_expressions.find(p_id->name);
		if (E) {
			Node *expr = E->get().expression;
			if (expr && expr->type == Node::TYPE_CONSTANT) {
				// A new node is made with the position of the use, so that an error in the
				// expression points there and not at the declaration.
				return _make_constant(static_cast<ConstantNode *>(expr)->value, p_id->line, p_id->column);
			}
			return expr;
		}
	}
	Variant value;
	if (script_class_hooks.get_global_constant && script_class_hooks.get_global_constant(p_id->name, &value)) {
		return _make_constant(value, p_id->line, p_id->column);
	}
	// An unknown name isn't an error at this point. It stays an identifier, which also keeps any
	// expression around it from being folded, so the result is not a constant node.
	return p_id;
}

// postfix -> { "." name [ "(" args ] | "[" expr "]" | "is" type | "as" type }
ZVScriptParser::Node *ZVScriptParser::_parse_postfix(Node *p_expr, Node *p_parent, bool p_static, bool p_parsing_constant, int &r_chain) {
	// Each round wraps what has been read so far, so the tree grows to the left: a.b(c)[d] becomes
	// an index of a call on a. As this happens before the operator list is reduced, postfixes bind
	// tighter than any operator: -a.b is -(a.b), and a + b as T is a + (b as T).
	Node *expr = p_expr;
	while (true) {
		const ZVScriptTokenizer::Token tk = tokenizer->get_token();
		if (tk == ZVScriptTokenizer::TK_PERIOD) {
			if (!tokenizer->is_token_literal(1)) {
				_set_error("Expected identifier as member");
				return nullptr;
			}
			const StringName name = tokenizer->get_token_literal(1);
			if (tokenizer->get_token(2) == ZVScriptTokenizer::TK_PARENTHESIS_OPEN) {
				OperatorNode *call = _make_operator(OperatorNode::OP_CALL);
				call->arguments.push_back(expr);
				call->arguments.push_back(_make_identifier(name));
				tokenizer->advance(3);
				if (!_parse_arguments(call, call->arguments, p_static, p_parsing_constant)) {
					return nullptr;
				}
				expr = call;
			} else {
				OperatorNode *op = _make_operator(OperatorNode::OP_INDEX_NAMED);
				tokenizer->advance();
				op->arguments.push_back(expr);
				op->arguments.push_back(_make_identifier(name));
				tokenizer->advance();
				// Named access on a constant folds here: Vector2(3, 4).x is first a constant
				// vector and then the constant 3. A method call in the branch above isn't folded,
				// even on a constant.
				expr = _reduce_expression(op, p_parsing_constant);
				if (!expr) {
					return nullptr;
				}
			}
		} else if (tk == ZVScriptTokenizer::TK_BRACKET_OPEN) {
			// The node is made while "[" is still the current token, and its operands are added
			// only after the index has been read.
			OperatorNode *op = _make_operator(OperatorNode::OP_INDEX);
			tokenizer->advance();
			parenthesis++;
			Node *index = _parse_expression(p_parent, p_static, false, p_parsing_constant);
			parenthesis--;
			if (!index) {
				return nullptr;
			}
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_BRACKET_CLOSE) {
				_set_error("Expected ']'");
				return nullptr;
			}
			tokenizer->advance();
			op->arguments.push_back(expr);
			op->arguments.push_back(index);
			expr = _reduce_expression(op, p_parsing_constant);
			if (!expr) {
				return nullptr;
			}
		} else if (tk == ZVScriptTokenizer::TK_PR_IS && tokenizer->get_token(1) == ZVScriptTokenizer::TK_BUILT_IN_TYPE) {
			OperatorNode *op = _make_operator(OperatorNode::OP_IS_BUILTIN);
			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type(1);
			tokenizer->advance(2);
			op->arguments.push_back(expr);
			op->arguments.push_back(tn);
			expr = op;
		} else if (tk == ZVScriptTokenizer::TK_PR_AS) {
			CastNode *cast = alloc_node<CastNode>();
			tokenizer->advance();
			if (!_parse_type(cast->cast_type)) {
				_set_error("Expected type after 'as'.");
				return nullptr;
			}
			cast->source_node = expr;
			cast->return_type = cast->cast_type;
			expr = cast;
		} else {
			return expr;
		}
		// The counter belongs to the whole flat expression, not to one operand. A long chain such
		// as a.b.c.d is read by this loop without recursion, so _enter_nesting doesn't see it, yet
		// it builds a tree as deep as the chain is long.
		if (++r_chain > MAX_NESTING) {
			_set_error("Nesting too deep: expressions, blocks and brackets may nest at most " + itos(MAX_NESTING) + " levels.");
			return nullptr;
		}
	}
}

// A lower number binds tighter. The order has consequences worth knowing: "is" comes before the
// signs, so -a is B means -(a is B), and "not" comes after comparisons and "in", so not a == b
// means not (a == b).
static int _operator_priority(ZVScriptParser::OperatorNode::Operator p_op, bool *r_unary, bool *r_ternary) {
	typedef ZVScriptParser::OperatorNode O;
	*r_unary = false;
	*r_ternary = false;
	switch (p_op) {
		case O::OP_IS:
		case O::OP_IS_BUILTIN:
			return -1;
		case O::OP_BIT_INVERT:
			*r_unary = true;
			return 0;
		case O::OP_NEG:
		case O::OP_POS:
			*r_unary = true;
			return 1;
		case O::OP_MUL:
		case O::OP_DIV:
		case O::OP_MOD:
			return 2;
		case O::OP_ADD:
		case O::OP_SUB:
			return 3;
		case O::OP_SHIFT_LEFT:
		case O::OP_SHIFT_RIGHT:
			return 4;
		case O::OP_BIT_AND:
			return 5;
		case O::OP_BIT_XOR:
			return 6;
		case O::OP_BIT_OR:
			return 7;
		case O::OP_LESS:
		case O::OP_LESS_EQUAL:
		case O::OP_GREATER:
		case O::OP_GREATER_EQUAL:
		case O::OP_EQUAL:
		case O::OP_NOT_EQUAL:
			return 8;
		case O::OP_IN:
			return 10;
		case O::OP_NOT:
			*r_unary = true;
			return 11;
		case O::OP_AND:
			return 12;
		case O::OP_OR:
			return 13;
		// Both halves of the ternary share one number, so _reduce_operators meets them together
		// and pairs them by position.
		case O::OP_TERNARY_IF:
			*r_ternary = true;
			return 14;
		case O::OP_TERNARY_ELSE:
			*r_ternary = true;
			return 14;
		default:
			// Being last, an assignment sees both sides fully reduced: in x = a if b else c the
			// ternary is built first.
			return 15; // assignments
	}
}

// Maps a token found after an operand, so + and - are binary here; their unary forms are picked
// out by _parse_expression before an operand. When the result is false, r_op isn't set and
// r_assign has no meaning.
static bool _token_to_operator(ZVScriptTokenizer::Token p_tk, ZVScriptParser::OperatorNode::Operator &r_op, bool &r_assign) {
	typedef ZVScriptParser::OperatorNode O;
	typedef ZVScriptTokenizer T;
	r_assign = false;
	switch (p_tk) {
		case T::TK_OP_IN: r_op = O::OP_IN; return true;
		case T::TK_OP_EQUAL: r_op = O::OP_EQUAL; return true;
		case T::TK_OP_NOT_EQUAL: r_op = O::OP_NOT_EQUAL; return true;
		case T::TK_OP_LESS: r_op = O::OP_LESS; return true;
		case T::TK_OP_LESS_EQUAL: r_op = O::OP_LESS_EQUAL; return true;
		case T::TK_OP_GREATER: r_op = O::OP_GREATER; return true;
		case T::TK_OP_GREATER_EQUAL: r_op = O::OP_GREATER_EQUAL; return true;
		case T::TK_OP_AND: r_op = O::OP_AND; return true;
		case T::TK_OP_OR: r_op = O::OP_OR; return true;
		case T::TK_OP_ADD: r_op = O::OP_ADD; return true;
		case T::TK_OP_SUB: r_op = O::OP_SUB; return true;
		case T::TK_OP_MUL: r_op = O::OP_MUL; return true;
		case T::TK_OP_DIV: r_op = O::OP_DIV; return true;
		case T::TK_OP_MOD: r_op = O::OP_MOD; return true;
		case T::TK_OP_SHIFT_LEFT: r_op = O::OP_SHIFT_LEFT; return true;
		case T::TK_OP_SHIFT_RIGHT: r_op = O::OP_SHIFT_RIGHT; return true;
		case T::TK_OP_BIT_AND: r_op = O::OP_BIT_AND; return true;
		case T::TK_OP_BIT_OR: r_op = O::OP_BIT_OR; return true;
		case T::TK_OP_BIT_XOR: r_op = O::OP_BIT_XOR; return true;
		case T::TK_PR_IS: r_op = O::OP_IS; return true;
		// "if" counts as the ternary only in operator position, that is, after a complete operand.
		case T::TK_CF_IF: r_op = O::OP_TERNARY_IF; return true;
		case T::TK_CF_ELSE: r_op = O::OP_TERNARY_ELSE; return true;
		default: break;
	}
	r_assign = true;
	switch (p_tk) {
		case T::TK_OP_ASSIGN: r_op = O::OP_ASSIGN; return true;
		case T::TK_OP_ASSIGN_ADD: r_op = O::OP_ASSIGN_ADD; return true;
		case T::TK_OP_ASSIGN_SUB: r_op = O::OP_ASSIGN_SUB; return true;
		case T::TK_OP_ASSIGN_MUL: r_op = O::OP_ASSIGN_MUL; return true;
		case T::TK_OP_ASSIGN_DIV: r_op = O::OP_ASSIGN_DIV; return true;
		case T::TK_OP_ASSIGN_MOD: r_op = O::OP_ASSIGN_MOD; return true;
		case T::TK_OP_ASSIGN_SHIFT_LEFT: r_op = O::OP_ASSIGN_SHIFT_LEFT; return true;
		case T::TK_OP_ASSIGN_SHIFT_RIGHT: r_op = O::OP_ASSIGN_SHIFT_RIGHT; return true;
		case T::TK_OP_ASSIGN_BIT_AND: r_op = O::OP_ASSIGN_BIT_AND; return true;
		case T::TK_OP_ASSIGN_BIT_OR: r_op = O::OP_ASSIGN_BIT_OR; return true;
		case T::TK_OP_ASSIGN_BIT_XOR: r_op = O::OP_ASSIGN_BIT_XOR; return true;
		default: break;
	}
	return false;
}

// expr -> { unary } operand postfix { binop { unary } operand postfix }
// The flat list is then reduced by priority (see _reduce_operators).
ZVScriptParser::Node *ZVScriptParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	if (!_enter_nesting()) {
		return nullptr;
	}
	// Entries alternate: any number of unary operators, an operand, a binary operator, and so on.
	// -a * b is stored as -, a, *, b. _reduce_operators relies on this order.
	Vector<Expression> expression;
	bool assigned = false;
	int chain = 0;
	Node *result = nullptr;

	while (true) {
		// Inside brackets a line may break before an operand or an operator. Outside them a line
		// break is neither, so it ends the expression at the operator check below.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}
		// Unary prefixes.
		Expression e;
		e.is_op = true;
		e.line = tokenizer->get_token_line();
		e.column = tokenizer->get_token_column();
		const ZVScriptTokenizer::Token tk = tokenizer->get_token();
		if (tk == ZVScriptTokenizer::TK_OP_SUB || tk == ZVScriptTokenizer::TK_OP_ADD || tk == ZVScriptTokenizer::TK_OP_NOT || tk == ZVScriptTokenizer::TK_OP_BIT_INVERT) {
			e.op = tk == ZVScriptTokenizer::TK_OP_SUB ? OperatorNode::OP_NEG : tk == ZVScriptTokenizer::TK_OP_ADD ? OperatorNode::OP_POS : tk == ZVScriptTokenizer::TK_OP_NOT ? OperatorNode::OP_NOT : OperatorNode::OP_BIT_INVERT;
			tokenizer->advance();
			expression.push_back(e);
			// Operators in one flat list cause no recursion while being read, but each can add a
			// level to the tree. The limit counts operators and operands together, hence the
			// factor of two.
			if (expression.size() > MAX_NESTING * 2) {
				_set_error("Nesting too deep: expressions, blocks and brackets may nest at most " + itos(MAX_NESTING) + " levels.");
				depth--;
				return nullptr;
			}
			continue;
		}
		if (tk == ZVScriptTokenizer::TK_PR_IS && expression.empty()) {
			_set_error("Expected identifier before 'is' operator");
			depth--;
			return nullptr;
		}

		Node *operand = _parse_operand(p_parent, p_static, p_parsing_constant);
		if (operand) {
			// The chain counter is passed on by reference so that it adds up over all operands of
			// this expression.
			operand = _parse_postfix(operand, p_parent, p_static, p_parsing_constant, chain);
		}
		if (!operand) {
			depth--;
			return nullptr;
		}
		e.is_op = false;
		e.node = operand;
		expression.push_back(e);

		// An operator, or the end of the expression.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}
		OperatorNode::Operator op;
		bool is_assign;
		if (!_token_to_operator(tokenizer->get_token(), op, is_assign)) {
			// Any token that isn't an operator ends the expression and is left unread; the caller
			// checks whether it is the bracket, comma or line end it needs.
			break;
		}
		if (is_assign) {
			// At most one assignment is allowed per expression, so a = b = c is refused. The cast
			// test stops x as T = v early; whether other targets can be assigned to is decided
			// later in _reduce_expression.
			if (!p_allow_assign || assigned || operand->type == Node::TYPE_CAST) {
				_set_error("Unexpected assign.");
				depth--;
				return nullptr;
			}
			assigned = true;
		}
		Expression o;
		o.is_op = true;
		o.op = op;
		o.line = tokenizer->get_token_line();
		o.column = tokenizer->get_token_column();
		tokenizer->advance();
		expression.push_back(o);
		if (expression.size() > MAX_NESTING * 2) {
			_set_error("Nesting too deep: expressions, blocks and brackets may nest at most " + itos(MAX_NESTING) + " levels.");
			depth--;
			return nullptr;
		}
	}

	result = _reduce_operators(expression, p_parsing_constant);
	depth--;
	return result;
}

// Applies the operator with the lowest priority number first; among equal
// priorities the leftmost, except the ternary "if", where the rightmost
// (so that "a if b else c if d else e" nests to the right).
ZVScriptParser::Node *ZVScriptParser::_reduce_operators(Vector<Expression> &p_expression, bool p_parsing_constant) {
	while (p_expression.size() > 1) {
		// Each pass picks one operator, replaces it and its operands by the resulting node, and
		// scans again. For 2 + 3 * 4 the first pass takes the *, leaving 2 + 12, and the second
		// gives 14. With equal priorities the strict comparison keeps the first one found, so 10 -
		// 4 - 3 is (10 - 4) - 3.
		int next_op = -1;
		int min_priority = 0xFFFFF;
		bool is_unary = false;
		bool is_ternary = false;
		for (int i = 0; i < p_expression.size(); i++) {
			const Expression &e = p_expression[i];
			if (!e.is_op) {
				continue;
			}
			bool unary, ternary;
			const int priority = _operator_priority(e.op, &unary, &ternary);
			if (priority < min_priority || (priority == min_priority && e.op == OperatorNode::OP_TERNARY_IF)) {
				if (e.op == OperatorNode::OP_TERNARY_ELSE && priority < min_priority) {
					// An else with nothing lower in front of it has no if to pair with.
					bool has_if = false;
					for (int j = 0; j < i; j++) {
						has_if = has_if || (p_expression[j].is_op && p_expression[j].op == OperatorNode::OP_TERNARY_IF);
					}
					if (!has_if) {
						_set_error("Unexpected operator", e.line, e.column);
						return nullptr;
					}
					continue;
				}
				// In a if b else c if d else e both ifs have the same priority, at positions 1 and
				// 5. The second replaces the first, so c if d else e is built first and becomes
				// the else value of the outer one.
				next_op = i;
				min_priority = priority;
				is_unary = unary;
				is_ternary = ternary;
			}
		}
		if (next_op == -1) {
			_set_error("Yet another parser bug....");
			return nullptr;
		}

		if (is_unary) {
			// Consecutive unary operators apply from the innermost outwards.
			int expr_pos = next_op;
			while (p_expression[expr_pos].is_op) {
				expr_pos++;
				if (expr_pos == p_expression.size()) {
					_set_error("Unexpected end of expression...");
					return nullptr;
				}
			}
			// Going backwards, the entry after i is already an operand. For - not x the inner
			// "not" is folded first and its result becomes the operand of the minus, although the
			// minus was the operator chosen.
			for (int i = expr_pos - 1; i >= next_op; i--) {
				const Expression &e = p_expression[i];
				bool unary, ternary;
				_operator_priority(e.op, &unary, &ternary);
				if (!unary) {
					_set_error("Unexpected two consecutive operators.", e.line, e.column);
					return nullptr;
				}
				OperatorNode *op = _make_operator(e.op, e.line, e.column);
				op->arguments.push_back(p_expression[i + 1].node);
				Node *folded = _reduce_expression(op, p_parsing_constant);
				if (!folded) {
					return nullptr;
				}
				Expression r;
				// is_op isn't set on r, so this depends on a new Expression being an operand by
				// default.
				r.node = folded;
				r.line = e.line;
				r.column = e.column;
				p_expression.write(i) = r;
				p_expression.remove_at(i + 1);
			}
			continue;
		}

		if (is_ternary) {
			const Expression &e = p_expression[next_op];
			if (next_op < 1 || next_op >= p_expression.size() - 1) {
				_set_error("Parser bug...", e.line, e.column);
				return nullptr;
			}
			if (next_op + 1 >= p_expression.size() || p_expression[next_op + 1].is_op) {
				_set_error("Unexpected two consecutive operators after ternary if.", e.line, e.column);
				return nullptr;
			}
			// The scan picks the "if", and its partner must stand exactly two entries further on.
			// Everything that binds tighter has already been reduced, so the condition has shrunk
			// to the single entry between them.
			if (next_op + 2 >= p_expression.size() || !p_expression[next_op + 2].is_op || p_expression[next_op + 2].op != OperatorNode::OP_TERNARY_ELSE) {
				_set_error("Expected else after ternary if.", e.line, e.column);
				return nullptr;
			}
			if (next_op + 3 >= p_expression.size()) {
				_set_error("Expected value after ternary else.", e.line, e.column);
				return nullptr;
			}
			if (p_expression[next_op + 3].is_op) {
				_set_error("Unexpected two consecutive operators after ternary else.", e.line, e.column);
				return nullptr;
			}
			if (p_expression[next_op - 1].is_op) {
				_set_error("Unexpected two consecutive operators.", e.line, e.column);
				return nullptr;
			}
			OperatorNode *op = _make_operator(OperatorNode::OP_TERNARY_IF, e.line, e.column);
			// The condition goes first although the source puts the true value first.
			// _reduce_expression depends on this order.
			op->arguments.push_back(p_expression[next_op + 1].node); // condition
			op->arguments.push_back(p_expression[next_op - 1].node); // value if true
			op->arguments.push_back(p_expression[next_op + 3].node); // value if false
			Node *folded = _reduce_expression(op, p_parsing_constant);
			if (!folded) {
				return nullptr;
			}
			p_expression.write(next_op - 1).node = folded;
			// The result takes the place of the true value, and the four entries after it (if,
			// condition, else, false value) are removed. Each removal moves the rest down, so the
			// index stays the same.
			for (int i = 0; i < 4; i++) {
				p_expression.remove_at(next_op);
			}
			continue;
		}

		const Expression &e = p_expression[next_op];
		if (next_op < 1 || next_op >= p_expression.size() - 1) {
			_set_error("Unexpected end of expression...", e.line, e.column);
			return nullptr;
		}
		// An operator still standing next to this one means a unary operator that binds looser. a
		// * not b ends here, because * is chosen before "not", while a and not b works because
		// "not" is reduced before "and".
		if (p_expression[next_op - 1].is_op || p_expression[next_op + 1].is_op) {
			_set_error("Unexpected two consecutive operators.", e.line, e.column);
			return nullptr;
		}
		OperatorNode *op = _make_operator(e.op, e.line, e.column);
		op->arguments.push_back(p_expression[next_op - 1].node);
		op->arguments.push_back(p_expression[next_op + 1].node);
		Node *folded = _reduce_expression(op, p_parsing_constant);
		if (!folded) {
			return nullptr;
		}
		// Only the node is replaced, as the left entry is already an operand. The operator and the
		// right operand then slide into next_op one after the other, which is why the same index
		// is removed twice.
		p_expression.write(next_op - 1).node = folded;
		p_expression.remove_at(next_op);
		p_expression.remove_at(next_op);
	}
	if (p_expression.empty() || p_expression[0].is_op) {
		_set_error("Unexpected end of expression...");
		return nullptr;
	}
	return p_expression[0].node;
}

ZVScriptParser::Node *ZVScriptParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	return _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
}

/* Constant folding */

static String _call_error_text(const Variant::CallError &p_err, const String &p_what) {
	switch (p_err.error) {
		case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
			return "Too many arguments for " + p_what + ".";
		case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			return "Too few arguments for " + p_what + ".";
		case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
			return "Invalid argument (#" + itos(p_err.argument + 1) + ") for " + p_what + ".";
		default:
			return "Invalid arguments for " + p_what + ".";
	}
}

static bool _is_constant(const ZVScriptParser::Node *p_node) {
	return p_node->type == ZVScriptParser::Node::TYPE_CONSTANT;
}

// The cast isn't checked, so call this only after _is_constant has returned true. The reference
// points into the node and is good for as long as the node exists, which is until clear.
static const Variant &_constant_value(const ZVScriptParser::Node *p_node) {
	return static_cast<const ZVScriptParser::ConstantNode *>(p_node)->value;
}

// Runs a call during the parse when the callee is a built-in type or a deterministic built-in
// function and every argument is constant. Otherwise the node comes back unchanged, which isn't an
// error. A method call has its name, an identifier, in argument 1, so the loop below turns it
// away.
ZVScriptParser::Node *ZVScriptParser::_fold_call(OperatorNode *p_op) {
	const int argc = p_op->arguments.size() - 1;
	Node *callee = p_op->arguments[0];
	for (int i = 1; i < p_op->arguments.size(); i++) {
		if (!_is_constant(p_op->arguments[i])) {
			return p_op;
		}
	}
	Vector<const Variant *> args;
	for (int i = 1; i < p_op->arguments.size(); i++) {
		// These are pointers to the values inside the argument nodes, not copies. Folding frees no
		// nodes, so they stay valid for the call.
		args.push_back(&_constant_value(p_op->arguments[i]));
	}
	Variant::CallError err;
	if (callee->type == Node::TYPE_TYPE) {
		const Variant::Type vtype = static_cast<TypeNode *>(callee)->vtype;
		Variant v = Variant::construct(vtype, args.ptrw(), argc, err);
		if (err.error != Variant::CallError::CALL_OK) {
			_set_error(_call_error_text(err, "'" + Variant::get_type_name(vtype) + "' constructor"), p_op->line, p_op->column);
			return nullptr;
		}
		return _make_constant(v, p_op->line, p_op->column);
	}
	if (callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
		const ZVScriptFunctions::Function func = ZVScriptFunctions::Function(static_cast<BuiltInFunctionNode *>(callee)->function);
		// A function that may give a different result each time has to run when the script does,
		// even with constant arguments.
		if (!ZVScriptFunctions::is_deterministic(func)) {
			return p_op;
		}
		Variant v;
		ZVScriptFunctions::call(func, args.ptrw(), argc, v, err);
		if (err.error != Variant::CallError::CALL_OK) {
			_set_error(_call_error_text(err, "'" + String(ZVScriptFunctions::get_func_name(func)) + "' intrinsic function"), p_op->line, p_op->column);
			return nullptr;
		}
		return _make_constant(v, p_op->line, p_op->column);
	}
	return p_op;
}

static Variant::Operator _variant_operator(ZVScriptParser::OperatorNode::Operator p_op) {
	typedef ZVScriptParser::OperatorNode O;
	switch (p_op) {
		case O::OP_NEG: return Variant::OP_NEGATE;
		case O::OP_POS: return Variant::OP_POSITIVE;
		case O::OP_NOT: return Variant::OP_NOT;
		case O::OP_BIT_INVERT: return Variant::OP_BIT_NEGATE;
		case O::OP_IN: return Variant::OP_IN;
		case O::OP_EQUAL: return Variant::OP_EQUAL;
		case O::OP_NOT_EQUAL: return Variant::OP_NOT_EQUAL;
		case O::OP_LESS: return Variant::OP_LESS;
		case O::OP_LESS_EQUAL: return Variant::OP_LESS_EQUAL;
		case O::OP_GREATER: return Variant::OP_GREATER;
		case O::OP_GREATER_EQUAL: return Variant::OP_GREATER_EQUAL;
		case O::OP_AND: return Variant::OP_AND;
		case O::OP_OR: return Variant::OP_OR;
		case O::OP_ADD: case O::OP_ASSIGN_ADD: return Variant::OP_ADD;
		case O::OP_SUB: case O::OP_ASSIGN_SUB: return Variant::OP_SUBTRACT;
		case O::OP_MUL: case O::OP_ASSIGN_MUL: return Variant::OP_MULTIPLY;
		case O::OP_DIV: case O::OP_ASSIGN_DIV: return Variant::OP_DIVIDE;
		case O::OP_MOD: case O::OP_ASSIGN_MOD: return Variant::OP_MODULE;
		case O::OP_SHIFT_LEFT: case O::OP_ASSIGN_SHIFT_LEFT: return Variant::OP_SHIFT_LEFT;
		case O::OP_SHIFT_RIGHT: case O::OP_ASSIGN_SHIFT_RIGHT: return Variant::OP_SHIFT_RIGHT;
		case O::OP_BIT_AND: case O::OP_ASSIGN_BIT_AND: return Variant::OP_BIT_AND;
		case O::OP_BIT_OR: case O::OP_ASSIGN_BIT_OR: return Variant::OP_BIT_OR;
		case O::OP_BIT_XOR: case O::OP_ASSIGN_BIT_XOR: return Variant::OP_BIT_XOR;
		// OP_MAX stands for "no matching Variant operator"; the caller tests for it before
		// evaluating.
		default: return Variant::OP_MAX;
	}
}

// Folds one freshly made node whose children are already folded; returns
// the node itself, its replacement, or null after an error.
ZVScriptParser::Node *ZVScriptParser::_reduce_expression(Node *p_node, bool p_parsing_constant) {
	// After an error anywhere the folding stops, and the null passes up through the callers, so no
	// node is built on a failed part.
	if (error_set) {
		return nullptr;
	}
	switch (p_node->type) {
		case Node::TYPE_ARRAY: {
			// A literal is folded only where one shared value is wanted (a
			// constant); elsewhere every evaluation must build a new array.
			ArrayNode *an = static_cast<ArrayNode *>(p_node);
			if (!p_parsing_constant) {
				return an;
			}
			Array arr;
			for (const Node *e : an->elements) {
				if (!_is_constant(e)) {
					// One element that isn't constant is enough to keep the literal as it is; the
					// partly filled array is dropped.
					return an;
				}
				arr.push_back(_constant_value(e));
			}
			return _make_constant(arr, an->line, an->column);
		}
		case Node::TYPE_DICTIONARY: {
			DictionaryNode *dn = static_cast<DictionaryNode *>(p_node);
			if (!p_parsing_constant) {
				return dn;
			}
			Dictionary dict;
			for (const DictionaryNode::Pair &p : dn->elements) {
				if (!_is_constant(p.key) || !_is_constant(p.value)) {
					return dn;
				}
				dict[_constant_value(p.key)] = _constant_value(p.value);
			}
			return _make_constant(dict, dn->line, dn->column);
		}
		case Node::TYPE_OPERATOR:
			break;
		default:
			return p_node;
	}

	OperatorNode *op = static_cast<OperatorNode *>(p_node);
	switch (op->op) {
		case OperatorNode::OP_CALL:
			return _fold_call(op);
		case OperatorNode::OP_PARENT_CALL:
		case OperatorNode::OP_YIELD:
		case OperatorNode::OP_IS:
		case OperatorNode::OP_IS_BUILTIN:
		case OperatorNode::OP_TERNARY_ELSE:
			// These forms are left for later passes even if their operands are constant.
			return op;
		case OperatorNode::OP_TERNARY_IF: {
			// All three parts have to be constant, so a constant condition alone doesn't select a
			// branch. The chosen operand's own node is returned, so it keeps its own position.
			if (_is_constant(op->arguments[0]) && _is_constant(op->arguments[1]) && _is_constant(op->arguments[2])) {
				return _constant_value(op->arguments[0]).booleanize() ? op->arguments[1] : op->arguments[2];
			}
			return op;
		}
		case OperatorNode::OP_INDEX: {
			if (!_is_constant(op->arguments[0]) || !_is_constant(op->arguments[1])) {
				return op;
			}
			// Once both sides are constant an invalid index can't become valid later, so it is
			// reported now instead of when the script runs.
			bool valid = false;
			Variant v = _constant_value(op->arguments[0]).get(_constant_value(op->arguments[1]), &valid);
			if (!valid) {
				_set_error("invalid index in constant expression", op->line, op->column);
				return nullptr;
			}
			return _make_constant(v, op->line, op->column);
		}
		case OperatorNode::OP_INDEX_NAMED: {
			if (!_is_constant(op->arguments[0])) {
				return op;
			}
			const StringName name = static_cast<IdentifierNode *>(op->arguments[1])->name;
			bool valid = false;
			Variant v = _constant_value(op->arguments[0]).get_named(name, &valid);
			if (!valid) {
				_set_error("invalid index '" + String(name) + "' in constant expression", op->line, op->column);
				return nullptr;
			}
			return _make_constant(v, op->line, op->column);
		}
		case OperatorNode::OP_NEG:
		case OperatorNode::OP_POS:
		case OperatorNode::OP_NOT:
		case OperatorNode::OP_BIT_INVERT: {
			if (!_is_constant(op->arguments[0])) {
				return op;
			}
			bool valid = false;
			Variant v;
			// Variant::evaluate takes two operands; for a unary operator the second is an empty
			// Variant.
			Variant::evaluate(_variant_operator(op->op), _constant_value(op->arguments[0]), Variant(), v, valid);
			if (!valid) {
				_set_error("Invalid operand for unary operator", op->line, op->column);
				return nullptr;
			}
			return _make_constant(v, op->line, op->column);
		}
		case OperatorNode::OP_INIT_ASSIGN:
		case OperatorNode::OP_ASSIGN:
		case OperatorNode::OP_ASSIGN_ADD:
		case OperatorNode::OP_ASSIGN_SUB:
		case OperatorNode::OP_ASSIGN_MUL:
		case OperatorNode::OP_ASSIGN_DIV:
		case OperatorNode::OP_ASSIGN_MOD:
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
		case OperatorNode::OP_ASSIGN_BIT_AND:
		case OperatorNode::OP_ASSIGN_BIT_OR:
		case OperatorNode::OP_ASSIGN_BIT_XOR: {
			// Assignments are never evaluated, only their target is checked. Folding has already
			// run on the target: in Vector2(1, 2).x = 3 it is the constant 1 and is refused as
			// such. a + b = 3 has an addition as its target and is refused as an expression.
			const Node *target = op->arguments[0];
			if (target->type == Node::TYPE_CONSTANT) {
				_set_error("Can't assign to constant", op->line, op->column);
				return nullptr;
			}
			if (target->type == Node::TYPE_SELF) {
				_set_error("Can't assign to self.", op->line, op->column);
				return nullptr;
			}
			if (target->type == Node::TYPE_IDENTIFIER) {
				// A name is accepted here whatever it refers to, because outside a constant
				// context names haven't been looked up yet.
				return op;
			}
			if (target->type == Node::TYPE_OPERATOR) {
				const OperatorNode::Operator top = static_cast<const OperatorNode *>(target)->op;
				if (top == OperatorNode::OP_INDEX || top == OperatorNode::OP_INDEX_NAMED) {
					return op;
				}
			}
			_set_error("Can't assign to an expression", op->line, op->column);
			return nullptr;
		}
		default: {
			// Both operands must be constant for "and" and "or" as well, so false and x isn't
			// shortened to false.
			if (!_is_constant(op->arguments[0]) || !_is_constant(op->arguments[1])) {
				return op;
			}
			const Variant::Operator vop = _variant_operator(op->op);
			if (vop == Variant::OP_MAX) {
				_set_error("ZVScriptParser bug, invalid operator in expression: " + itos(op->op), op->line, op->column);
				return nullptr;
			}
			bool valid = false;
			Variant v;
			Variant::evaluate(vop, _constant_value(op->arguments[0]), _constant_value(op->arguments[1]), v, valid);
			if (!valid) {
				_set_error("Invalid operands for operator", op->line, op->column);
				return nullptr;
			}
			return _make_constant(v, op->line, op->column);
		}
	}
}

/* Driver */

Error ZVScriptParser::_parse(const String &p_base_path) {
	base_path = p_base_path;

	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->initializer->parent_class = main_class;
	main_class->ready = alloc_node<BlockNode>();
	main_class->ready->parent_class = main_class;
	// The main class has no token of its own that opens it, so its position is set to the start of
	// the script.
	main_class->line = 1;
	main_class->column = 1;
	current_class = main_class;
	indent_level.push_back(IndentLevel()); // the bottom level, (0, 0)

	_parse_class(main_class);

	// A lexical error may stop the class parse without being reported as such; this makes sure it
	// is. If an error has already been recorded, the call changes nothing.
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_ERROR) {
		_set_error("Parse error: " + tokenizer->get_token_error());
	}
	// In completion mode a syntax error doesn't stop here: inheritance is still worked out for the
	// partial tree. The next error check then returns the failure, so the type passes don't run on
	// it.
	if (error_set && !for_completion) {
		return ERR_PARSE_ERROR;
	}
	// The dependency list is complete once the syntax has been read, so inheritance and types
	// aren't resolved in this mode.
	if (dependencies_only) {
		return error_set ? ERR_PARSE_ERROR : OK;
	}
	// The depth is checked before the remaining passes get to work on the tree.
	if (!_check_tree_depth(main_class)) {
		return ERR_PARSE_ERROR;
	}

	_determine_inheritance(main_class);
	if (error_set) {
		return ERR_PARSE_ERROR;
	}

	// The earlier passes move these markers as they go, so they are put back to the main class,
	// outside any function, before type checking.
	current_class = main_class;
	current_function = nullptr;
	current_block = nullptr;

	_check_class_level_types(main_class);
	if (error_set) {
		return ERR_PARSE_ERROR;
	}
	_check_class_blocks_types(main_class);
	if (error_set) {
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Parses source text. clear has to come first: it frees the previous tree and tokenizer and resets
// the mode flags, so flags set before it would be lost. Nodes obtained from an earlier parse are
// invalid from then on.
Error ZVScriptParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion, Set<int> *r_safe_lines, bool p_dependencies_only) {
	clear();
	self_path = p_self_path;
	ZVScriptTokenizerText *tt = znew(ZVScriptTokenizerText);
	tt->set_code(p_code);
	validating = p_just_validate;
	for_completion = p_for_completion;
	dependencies_only = p_dependencies_only;
	// Incomplete code would give many type errors of no use to completion, so type checks are
	// turned off for it.
	check_types = !p_for_completion;
	// The set belongs to the caller, who must keep it alive during the parse; clear only drops the
	// pointer.
	safe_lines = r_safe_lines;
	tokenizer = tt;
	Error ret = _parse(p_base_path);
	return ret;
}

// Parses a stored token stream instead of text. After the tokenizer is chosen the path is the same
// as for parse, with the mode flags at the defaults from clear: a full parse with type checks and
// no safe lines.
Error ZVScriptParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	clear();
	self_path = p_self_path;
	ZVScriptTokenizerBuffer *tb = znew(ZVScriptTokenizerBuffer);
	// Handed over before loading, so that clear frees the tokenizer even if the buffer is refused.
	tokenizer = tb;
	if (tb->set_code_buffer(p_bytecode) != OK) {
		_set_error("Invalid compiled script (token stream doesn't load).", 0, 0);
		return ERR_PARSE_ERROR;
	}
	return _parse(p_base_path);
}

// Reads the flag from the main class of the last parse. After clear there is no head and the
// answer is false.
bool ZVScriptParser::is_tool_script() const {
	return head && head->type == Node::TYPE_CLASS && static_cast<const ClassNode *>(head)->tool;
}

void ZVScriptParser::clear() {
	// Nodes are freed through the list that links them, not by walking the tree. Nodes dropped
	// during folding are in no tree, and one node may be reachable from two places; the list
	// reaches each of them once. The next pointer is read before the node is deleted.
	while (list) {
		Node *n = list;
		list = list->next;
		zdelete(n);
	}
	head = nullptr;
	list = nullptr;
	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;
	indent_level.clear();
	parenthesis = 0;
	depth = 0;
	validating = false;
	for_completion = false;
	dependencies_only = false;
	check_types = true;
	safe_lines = nullptr;
	base_path = String();
	self_path = String();
	error_set = false;
	error = String();
	error_line = 0;
	error_column = 0;
	dependencies.clear();
	if (tokenizer) {
		// The tokenizer is kept after a parse and freed here; setting it to null afterwards lets
		// clear be called repeatedly.
		zdelete(tokenizer);
		tokenizer = nullptr;
	}
}
