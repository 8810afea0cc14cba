// ZVScriptParser: class bodies, members, exports, functions and
// indentation. Statements and patterns are in zvscript_parser_statements.cpp.
//
// Indentation is a stack of (blanks, tabs) levels; each block pushes the
// level of its first line and pops exactly one level when it ends, so a
// dedent of several levels ends one block at a time while every enclosing
// block looks at the same newline token again.
#include "modules/zvscript/zvscript_parser.h"

#include "core/config/project_settings.h"
#include "core/log/print_string.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

// Parses class bodies by recursive descent over one shared tokenizer, turning each declaration
// into nodes and entries on a ClassNode. _parse_class loops over the tokens and hands each keyword
// to a method that moves the cursor past the declaration. Inner classes come back into
// _parse_class with current_class swapped. Blocks are bounded by indent_level: _enter_indent_block
// pushes a level and _parse_newline pops one. A failure is recorded with _set_error and passed up
// as false, a null node or a plain return, so callers test the result or error_set before going
// on. Exports collect a PropertyInfo first, which _parse_member then copies into the member.
typedef ZVScriptTokenizer TK;

/* Indentation */

bool ZVScriptParser::_end_statement() {
	// Only a semicolon is consumed. A newline or end of file is merely looked at, because the loop
	// that owns the block must see that token itself to compare indentation or to close a one-line
	// block.
	if (tokenizer->get_token() == TK::TK_SEMICOLON) {
		tokenizer->advance();
		return true;
	}
	// Seen but left in place, so a caller must not assume that the cursor moved when this returns
	// true.
	const TK::Token tk = tokenizer->get_token();
	return tk == TK::TK_NEWLINE || tk == TK::TK_EOF;
}

// Handles the TK_NEWLINE under the cursor. Returns true when the block goes
// on (the newline is consumed), false when it ends (the newline is left for
// the enclosing block) or on error.
bool ZVScriptParser::_parse_newline() {
	// The cursor stays on the newline while the token after it is examined. An empty line
	// therefore never changes the indentation stack, whatever blanks it holds, and neither does
	// the last newline before the end of the file.
	const TK::Token next = tokenizer->get_token(1);
	if (next == TK::TK_EOF || next == TK::TK_NEWLINE) {
		tokenizer->advance(); // an empty line
		return true;
	}
	IndentLevel current = indent_level.back()->get();
	IndentLevel line;
	// With the cursor on a newline, the tokenizer gives the indentation of the line that follows
	// it, so both values must be read before advance().
	line.indent = tokenizer->get_token_line_indent();
	line.tab_indent = tokenizer->get_token_line_tab_indent();
	const int l = tokenizer->get_token_line();

	if (line.indent == current.indent) {
		// Equal blanks with a different number of tabs means that two lines only look aligned, so
		// this is refused rather than taken as the same block.
		if (line.tab_indent != current.tab_indent) {
			_set_error("Mixed tabs and spaces in indentation.", l, 1);
			return false;
		}
		tokenizer->advance();
		return true;
	}
	// A deeper line is an error here because a legal new level is pushed by _enter_indent_block,
	// after a colon. This method only continues or leaves a block.
	if (line.indent > current.indent) {
		_set_error(line.is_mixed(current) ? "Mixed tabs and spaces in indentation." : "Unexpected indentation.", l, 1);
		return false;
	}
	// A dedent. Mixing is judged against the level being left, before it is popped.
	if (line.is_mixed(current)) {
		_set_error("Mixed tabs and spaces in indentation.", l, 1);
		return false;
	}
	// One level per call. With levels 0, 4, 8 and a line at 0, the first call pops 8 and returns
	// false, the enclosing block's call pops 4 and returns false, and the outermost block then
	// finds 0 equal to 0 and consumes the newline.
	indent_level.pop_back();
	if (indent_level.empty()) {
		_set_error("Invalid indentation. Bug?", l, 1);
		return false;
	}
	current = indent_level.back()->get();
	// The level now on top must not be shallower than the line. With levels 0, 4, 8 and a line at
	// 6, popping 8 leaves 4, and 4 < 6 shows that the line falls between two levels and belongs to
	// neither block.
	if (current.indent < line.indent) {
		_set_error("Unindent does not match any outer indentation level.", l, 1);
		return false;
	}
	if (current.is_mixed(line)) {
		_set_error("Mixed tabs and spaces in indentation.", l, 1);
		return false;
	}
	// A regular end of block also returns false, with no error set. Callers tell the two cases
	// apart through error_set.
	return false;
}

// block_open -> ":" ( statements_on_this_line | NEWLINE { NEWLINE } INDENT )
bool ZVScriptParser::_enter_indent_block(BlockNode *p_block, bool *r_one_line) {
	*r_one_line = false;
	// On success a level has been pushed and the cursor stands on the first token of the block.
	// Several failures return false without setting an error, so the callers supply the "Indented
	// block expected." message.
	if (tokenizer->get_token() != TK::TK_COLON) {
		// Reported where the colon should have been: after the previous token.
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_EOF) {
		return false;
	}
	// The level pushed for a one-line block is a copy of the current one, so that ending the block
	// can pop a level just as for an indented block. The caller learns through r_one_line that the
	// next newline closes the block, whatever the indentation of the line after it.
	if (tokenizer->get_token() != TK::TK_NEWLINE) {
		// A one-line block: the rest of this line, at the same level.
		indent_level.push_back(indent_level.back()->get());
		*r_one_line = true;
		return true;
	}
	// Walks over blank lines until it finds the newline that leads into the first real line. Only
	// that line's indentation decides whether the block opens.
	while (true) {
		if (tokenizer->get_token() != TK::TK_NEWLINE) {
			return false;
		}
		const TK::Token next = tokenizer->get_token(1);
		if (next == TK::TK_NEWLINE) {
			// Function bodies pass their block, so blank lines before the first statement are kept
			// as nodes with their line numbers. Class bodies pass null and drop them.
			if (p_block) {
				NewLineNode *nl = alloc_node<NewLineNode>();
				nl->line = tokenizer->get_token_line();
				p_block->statements.push_back(nl);
			}
			tokenizer->advance();
			continue;
		}
		if (next == TK::TK_EOF) {
			return false;
		}
		const IndentLevel current = indent_level.back()->get();
		IndentLevel line;
		line.indent = tokenizer->get_token_line_indent();
		line.tab_indent = tokenizer->get_token_line_tab_indent();
		// The first line has to be strictly deeper than the enclosing level. An equal or shallower
		// one means that the block is empty, and the newline is left unconsumed.
		if (line.indent <= current.indent) {
			return false;
		}
		// A deeper line must keep at least the tabs of the enclosing level. A body indented with
		// spaces alone under a line that starts with a tab is refused even if it has more blanks.
		if (line.tab_indent < current.tab_indent) {
			_set_error("Mixed tabs and spaces in indentation.", tokenizer->get_token_line(), 1);
			return false;
		}
		// Pushed before the newline is consumed, while the values still describe the line about to
		// be parsed. Later lines of the block are compared with exactly this level.
		indent_level.push_back(line);
		tokenizer->advance();
		return true;
	}
}

/* Types */

// type -> builtin_type | "void" | name { "." name }
bool ZVScriptParser::_parse_type(DataType &r_type, bool p_can_be_void) {
	// Starts from a fresh DataType, so anything set earlier, infer_type included, is lost. When
	// false is returned the cursor is still on the offending token, no error is set and r_type is
	// only partly filled, so the caller must report the failure and drop the type.
	r_type = DataType();
	r_type.has_type = true;
	switch (tokenizer->get_token()) {
		case TK::TK_PR_VOID: {
			// The return type of a function is the one place in this code that passes true here.
			// It is stored as a built-in type of NIL.
			if (!p_can_be_void) {
				return false;
			}
			r_type.kind = DataType::BUILTIN;
			r_type.builtin_type = Variant::NIL;
		} break;
		case TK::TK_BUILT_IN_TYPE: {
			r_type.kind = DataType::BUILTIN;
			r_type.builtin_type = tokenizer->get_token_type();
			// Object arrives as a built-in type token but is a class, so it is stored as a native
			// class name and later checks for BUILTIN do not match it.
			if (r_type.builtin_type == Variant::OBJECT) {
				r_type.kind = DataType::NATIVE;
				r_type.native_type = "Object";
			}
		} break;
		case TK::TK_IDENTIFIER: {
			// Resolved once inheritance is known; kept as the dotted name.
			String full = tokenizer->get_token_identifier();
			// Looks two tokens ahead, so a period is taken only if a name follows. For "A.B.C" the
			// cursor moves from A to B to C and the name grows to "A.B.C"; a period followed by
			// something else is left for the caller.
			while (tokenizer->get_token(1) == TK::TK_PERIOD && tokenizer->get_token(2) == TK::TK_IDENTIFIER) {
				tokenizer->advance(2);
				full += "." + String(tokenizer->get_token_identifier());
			}
			r_type.kind = DataType::UNRESOLVED;
			r_type.native_type = full;
		} break;
		default:
			return false;
	}
	// In each accepted case the cursor is still on the last token of the type, so this single step
	// moves past it.
	tokenizer->advance();
	return true;
}

/* Class body */

static ZVScriptParser::RPCMode _rpc_mode(ZVScriptTokenizer::Token p_tk) {
	// Besides mapping keywords to modes, this serves as the test for an rpc keyword:
	// RPC_MODE_DISABLED means that the token is not one. Slave shares the puppet mode and sync
	// shares the remotesync mode. A new rpc keyword needs an entry here and a case label in
	// _parse_class.
	switch (p_tk) {
		case TK::TK_PR_REMOTE: return ZVScriptParser::RPC_MODE_REMOTE;
		case TK::TK_PR_MASTER: return ZVScriptParser::RPC_MODE_MASTER;
		case TK::TK_PR_SLAVE:
		case TK::TK_PR_PUPPET: return ZVScriptParser::RPC_MODE_PUPPET;
		case TK::TK_PR_SYNC:
		case TK::TK_PR_REMOTESYNC: return ZVScriptParser::RPC_MODE_REMOTESYNC;
		case TK::TK_PR_MASTERSYNC: return ZVScriptParser::RPC_MODE_MASTERSYNC;
		case TK::TK_PR_PUPPETSYNC: return ZVScriptParser::RPC_MODE_PUPPETSYNC;
		default: return ZVScriptParser::RPC_MODE_DISABLED;
	}
}

bool ZVScriptParser::_class_name_taken(ClassNode *p_class, const StringName &p_name, String &r_what, int &r_line) {
	// Variables, constants and inner classes share one set of names. Named enums and the entries
	// of unnamed ones are covered too, since they are stored as constants. Functions and signals
	// are not looked at here. The two output arguments are written only when true is returned.
	for (const ClassNode::Member &m : p_class->variables) {
		if (m.identifier == p_name) {
			r_what = "variable";
			r_line = m.line;
			return true;
		}
	}
	const Map<StringName, ClassNode::Constant>::Element *E = p_class->constant_expressions.find(p_name);
	if (E) {
		r_what = "constant";
		r_line = E->get().expression ? E->get().expression->line : 0;
		return true;
	}
	for (const ClassNode *c : p_class->subclasses) {
		if (c->name == p_name) {
			r_what = "class";
			r_line = c->line;
			return true;
		}
	}
	return false;
}

// extends -> "extends" ( string { "." name } | name { "." name } )
void ZVScriptParser::_parse_extends(ClassNode *p_class) {
	// The flag is also read by _parse_function, which allows a parent constructor call only when
	// it is set.
	if (p_class->extends_used) {
		_set_error("\"extends\" can only be present once per script.");
		return;
	}
	// Neither "tool" nor "class_name" leaves a trace in these containers, so both may stand before
	// "extends".
	if (!p_class->constant_expressions.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() || !p_class->variables.empty() || !p_class->static_functions.empty() || !p_class->_signals.empty()) {
		_set_error("\"extends\" must be used before anything else.");
		return;
	}
	p_class->extends_used = true;
	tokenizer->advance();

	// Object is a built-in type token, not an identifier, so the loop below would reject it. It
	// also ends the clause: no dotted name can follow it.
	if (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
		p_class->extends_class.push_back("Object");
		tokenizer->advance();
		return;
	}
	if (tokenizer->get_token() == TK::TK_CONSTANT) {
		const Variant c = tokenizer->get_token_constant();
		if (c.get_type() != Variant::STRING) {
			_set_error("\"extends\" constant must be a string.");
			return;
		}
		p_class->extends_file = String(c);
		if (dependencies_only) {
			String path = c;
			if (path.is_rel_path() && base_path != String()) {
				path = base_path.plus_file(path).simplify_path();
			}
			dependencies.push_back(path);
		}
		tokenizer->advance();
		// A period after the path selects a class inside that file, and the names that follow go
		// to extends_class. Without it the path alone names the base.
		if (tokenizer->get_token() != TK::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}
	// Each pass needs a name, so a trailing period as in "extends A." is an error. The names are
	// stored outermost first.
	while (true) {
		if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
			_set_error("Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class).");
			return;
		}
		p_class->extends_class.push_back(tokenizer->get_token_identifier());
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}
}

// class_body -> { class_statement }
void ZVScriptParser::_parse_class(ClassNode *p_class, bool p_one_line) {
	// The depth-- at the regular ends of the body pairs with this call, so a new regular exit
	// needs one as well.
	if (!_enter_nesting()) {
		return;
	}
	RPCMode rpc = RPC_MODE_DISABLED;
	// Several cases below call a parse method and simply break. They rely on this test of
	// error_set to stop the loop after a failure.
	while (!error_set) {
		const TK::Token tk = tokenizer->get_token();
		// A mode set by an rpc keyword has to last until the declaration it precedes, which may
		// come some tokens later. In "remote onready var x" the mode is set in one pass and used
		// in the next, when the onready case passes it on. Any token that cannot be part of such a
		// declaration clears it.
		if (tk != TK::TK_PR_FUNCTION && tk != TK::TK_PR_VAR && tk != TK::TK_PR_STATIC && tk != TK::TK_PR_ONREADY && tk != TK::TK_PR_EXPORT && _rpc_mode(tk) == RPC_MODE_DISABLED) {
			rpc = RPC_MODE_DISABLED;
		}
		switch (tk) {
			case TK::TK_CURSOR: {
				tokenizer->advance();
			} break;
			case TK::TK_EOF: {
				// The end-of-file token is not consumed, so when classes are nested each enclosing
				// body meets it in turn and records its own end line.
				p_class->end_line = tokenizer->get_token_line();
				depth--;
				return;
			}
			case TK::TK_ERROR: {
				_set_error("Parse error: " + tokenizer->get_token_error());
				return;
			}
			case TK::TK_NEWLINE: {
				// Ends a body such as "class A: var x". It removes the copied level pushed by
				// _enter_indent_block and leaves the newline alone, because the enclosing body
				// still has to judge the indentation of the next line.
				if (p_one_line) {
					indent_level.pop_back();
					p_class->end_line = tokenizer->get_token_line();
					depth--;
					return;
				}
				if (!_parse_newline()) {
					// False can mean a dedent or an error. The end line is recorded only for a
					// dedent, where the body really is complete.
					if (!error_set) {
						p_class->end_line = tokenizer->get_token_line();
					}
					depth--;
					return;
				}
			} break;
			// Neither token declares anything. Skipping semicolons here allows extra ones, beyond
			// the one that _end_statement takes.
			case TK::TK_SEMICOLON:
			case TK::TK_CF_PASS: {
				tokenizer->advance();
			} break;
			case TK::TK_PR_EXTENDS: {
				_parse_extends(p_class);
				if (error_set) {
					return;
				}
				if (!_end_statement()) {
					_set_error("Expected end of statement after \"extends\".");
					return;
				}
			} break;
			case TK::TK_PR_CLASS_NAME: {
				_parse_class_name(p_class);
				if (error_set) {
					return;
				}
			} break;
			case TK::TK_PR_TOOL: {
				if (p_class->tool) {
					_set_error("The \"tool\" keyword can only be present once per script.");
					return;
				}
				// The flag is read while later exports are parsed, to decide on global file hints,
				// so the keyword has to come before such an export.
				p_class->tool = true;
				tokenizer->advance();
			} break;
			case TK::TK_PR_CLASS: {
				_parse_inner_class(p_class);
			} break;
			case TK::TK_PR_STATIC: {
				tokenizer->advance();
				// Checked here because _parse_function steps over its first token unseen and
				// expects that token to be "func".
				if (tokenizer->get_token() != TK::TK_PR_FUNCTION) {
					_set_error("Expected \"func\".");
					return;
				}
				_parse_function(p_class, true, rpc);
				rpc = RPC_MODE_DISABLED;
			} break;
			case TK::TK_PR_FUNCTION: {
				_parse_function(p_class, false, rpc);
				rpc = RPC_MODE_DISABLED;
			} break;
			case TK::TK_PR_SIGNAL: {
				_parse_signal(p_class);
			} break;
			case TK::TK_PR_EXPORT: {
				// An export reads its own rpc keyword after the hint, so no mode is passed in.
				_parse_export(p_class);
				rpc = RPC_MODE_DISABLED;
			} break;
			case TK::TK_PR_ONREADY: {
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_PR_VAR) {
					_set_error("Expected \"var\".");
					return;
				}
				_parse_member(p_class, true, nullptr, rpc);
				rpc = RPC_MODE_DISABLED;
			} break;
			case TK::TK_PR_REMOTE:
			case TK::TK_PR_SYNC:
			case TK::TK_PR_MASTER:
			case TK::TK_PR_SLAVE:
			case TK::TK_PR_PUPPET:
			case TK::TK_PR_REMOTESYNC:
			case TK::TK_PR_MASTERSYNC:
			case TK::TK_PR_PUPPETSYNC: {
				rpc = _rpc_mode(tk);
				tokenizer->advance();
				const TK::Token next = tokenizer->get_token();
				// The token after the keyword is only checked, not consumed. The next pass of the
				// loop handles it, with the mode still held in rpc.
				if (next != TK::TK_PR_VAR && next != TK::TK_PR_FUNCTION && next != TK::TK_PR_ONREADY && next != TK::TK_PR_STATIC) {
					_set_error("Expected \"var\" or \"func\".");
					return;
				}
			} break;
			case TK::TK_PR_VAR: {
				_parse_member(p_class, false, nullptr, rpc);
				rpc = RPC_MODE_DISABLED;
			} break;
			case TK::TK_PR_CONST: {
				_parse_constant(p_class);
			} break;
			case TK::TK_PR_ENUM: {
				_parse_enum(p_class);
			} break;
			case TK::TK_CONSTANT: {
				// A lone string is a comment (often a multi-line one).
				const Variant c = tokenizer->get_token_constant();
				// Only strings may stand alone in a class body; a bare number, for example, is
				// reported with its type name.
				if (c.get_type() != Variant::STRING) {
					_set_error("Unexpected constant of type: " + Variant::get_type_name(c.get_type()));
					return;
				}
				tokenizer->advance();
			} break;
			default: {
				_set_error("Unexpected token: " + String(TK::get_token_name(tk)) + ":" + (tk == TK::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String()));
				return;
			}
		}
	}
}

// class_name -> "class_name" name [ "," string ]
void ZVScriptParser::_parse_class_name(ClassNode *p_class) {
	// Inner classes get their owner before their body is parsed, so a null owner identifies the
	// main class of the script.
	if (p_class->owner) {
		_set_error("\"class_name\" is only valid for the main class namespace.");
		return;
	}
	if (self_path == String() || self_path.find("::") != -1 || !self_path.begins_with("res://")) {
		_set_error("\"class_name\" isn't allowed in built-in scripts.");
		return;
	}
	if (p_class->name != StringName()) {
		_set_error("\"class_name\" can only be present once per script.");
		return;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("\"class_name\" syntax: \"class_name <UniqueName>\"");
		return;
	}
	const StringName name = tokenizer->get_token_identifier();
	if (ClassDB::class_exists(name)) {
		_set_error("The class \"" + String(name) + "\" shadows a native class.");
		return;
	}
	if (script_class_hooks.get_global_class_path) {
		const String path = script_class_hooks.get_global_class_path(name);
		// Finding the name registered for this same path is not a conflict. Without that
		// exception, parsing an already registered script again would fail on its own name. The
		// hook is optional, and without it this check is skipped.
		if (path != String() && path != self_path) {
			_set_error("Unique global class \"" + String(name) + "\" already exists at path: " + path);
			return;
		}
	}
	// Autoloads are looked up by their project setting, "autoload/" plus the name. The singleton
	// is tested first because it may be null.
	if (ProjectSettings::get_singleton() && ProjectSettings::get_singleton()->has_setting("autoload/" + String(name))) {
		_set_error("The class \"" + String(name) + "\" conflicts with the AutoLoad singleton of the same name, and is therefore redundant. Remove the class_name declaration to fix this error.");
		return;
	}
	p_class->name = name;
	tokenizer->advance();

	if (tokenizer->get_token() == TK::TK_COMMA) {
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
			_set_error("The optional parameter after \"class_name\" must be a string constant file path to an icon.");
			return;
		}
		String icon = tokenizer->get_token_constant();
		if (icon.is_rel_path()) {
			icon = self_path.get_base_dir().plus_file(icon).simplify_path();
		}
		p_class->icon_path = icon;
		tokenizer->advance();
	} else if (tokenizer->get_token() == TK::TK_CONSTANT) {
		_set_error("The class icon must be separated by a comma.");
		return;
	}
	if (!_end_statement()) {
		_set_error("Expected end of statement after \"class_name\".");
	}
}

// inner_class -> "class" name [ "extends" base ] ":" INDENT class_body
void ZVScriptParser::_parse_inner_class(ClassNode *p_class) {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("\"class\" syntax: \"class <Name>:\" or \"class <Name> extends <BaseClass>:\"");
		return;
	}
	const StringName name = tokenizer->get_token_identifier();
	if (ClassDB::class_exists(name)) {
		_set_error("The class \"" + String(name) + "\" shadows a native class.");
		return;
	}
	// Siblings are checked by hand to report the other class's line. The loop after this one
	// climbs from the owner of p_class and applies the wider name check to each outer scope.
	for (const ClassNode *c : p_class->subclasses) {
		if (c->name == name) {
			_set_error("Another class named \"" + String(name) + "\" already exists in this scope (at line " + itos(c->line) + ").");
			return;
		}
	}
	// Inside class A, declaring another class A is caught here, because the outer A was added to
	// its owner's subclasses before its body was parsed.
	for (ClassNode *outer = p_class->owner; outer; outer = outer->owner) {
		String what;
		int line = 0;
		if (_class_name_taken(outer, name, what, line)) {
			_set_error("A " + what + " named \"" + String(name) + "\" already exists in the outer class scope (at line" + itos(line) + ").");
			return;
		}
	}

	// The node is completed and linked before its body is read. _parse_member appends to
	// initializer and ready, so both blocks must exist, and owner must be set for the class_name
	// check and the outer name scan.
	ClassNode *newclass = alloc_node<ClassNode>();
	newclass->initializer = alloc_node<BlockNode>();
	newclass->initializer->parent_class = newclass;
	newclass->ready = alloc_node<BlockNode>();
	newclass->ready->parent_class = newclass;
	newclass->name = name;
	newclass->owner = p_class;
	p_class->subclasses.push_back(newclass);
	tokenizer->advance();

	if (tokenizer->get_token() == TK::TK_PR_EXTENDS) {
		_parse_extends(newclass);
		if (error_set) {
			return;
		}
	}
	bool one_line = false;
	// No block is passed, so blank lines before the first member are not recorded.
	if (!_enter_indent_block(nullptr, &one_line)) {
		_set_error("Indented block expected.");
		return;
	}
	// current_class must be the class whose body is being read, since export hints look up its
	// tool flag. The old value is put back afterwards, so the rest of the outer body is judged by
	// the outer class again.
	ClassNode *previous = current_class;
	current_class = newclass;
	_parse_class(newclass, one_line);
	current_class = previous;
}

// signal -> "signal" name [ "(" [ name { "," name } ] ")" ]
void ZVScriptParser::_parse_signal(ClassNode *p_class) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal()) {
		_set_error("Expected an identifier after \"signal\".");
		return;
	}
	ClassNode::Signal sig;
	sig.name = tokenizer->get_token_literal();
	sig.line = tokenizer->get_token_line();
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_PARENTHESIS_OPEN) {
		tokenizer->advance();
		// Newlines between the parentheses are skipped directly and never reach _parse_newline, so
		// the argument list may be laid out freely without touching the indentation stack. A
		// trailing comma is accepted, because the next pass then meets the closing parenthesis.
		while (true) {
			if (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
				continue;
			}
			if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
				tokenizer->advance();
				break;
			}
			if (!tokenizer->is_token_literal(0, true)) {
				_set_error("Expected an identifier in a \"signal\" argument.");
				return;
			}
			sig.arguments.push_back(tokenizer->get_token_literal());
			tokenizer->advance();
			while (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() == TK::TK_COMMA) {
				tokenizer->advance();
			} else if (tokenizer->get_token() != TK::TK_PARENTHESIS_CLOSE) {
				_set_error("Expected \",\" or \")\" after a \"signal\" parameter identifier.");
				return;
			}
		}
	}
	p_class->_signals.push_back(sig);
	if (!_end_statement()) {
		_set_error("Expected end of statement (\"signal\").");
	}
}

// const -> "const" name [ ":" type ] "=" constant_expr
void ZVScriptParser::_parse_constant(ClassNode *p_class) {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("Expected an identifier for the constant.");
		return;
	}
	const StringName name = tokenizer->get_token_identifier();
	// Taken now, while the cursor is on the name. The value may start on a later line, and
	// messages should point at the declaration.
	const int line = tokenizer->get_token_line();
	String what;
	int other_line = 0;
	if (_class_name_taken(p_class, name, what, other_line)) {
		_set_error("Constant \"" + String(name) + "\" already exists in this class (at line " + itos(other_line) + ").");
		return;
	}
	tokenizer->advance();
	ClassNode::Constant constant;
	if (tokenizer->get_token() == TK::TK_COLON) {
		// ":=" reaches the parser as a colon followed by an assignment token. Only the colon is
		// consumed here, so both forms arrive at the same check for "=" below.
		if (tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
			constant.type.infer_type = true;
			tokenizer->advance();
		} else {
			tokenizer->advance();
			if (!_parse_type(constant.type)) {
				_set_error("Expected a type for the class constant.");
				return;
			}
		}
	}
	if (tokenizer->get_token() != TK::TK_OP_ASSIGN) {
		_set_error("Constants must be assigned immediately.");
		return;
	}
	tokenizer->advance();
	Node *expr = _parse_and_reduce_expression(p_class, true, true);
	// A null result returns without a message of its own. Problems with the kind of the result, by
	// contrast, are reported here at the position of the expression.
	if (!expr) {
		return;
	}
	if (expr->type != Node::TYPE_CONSTANT) {
		_set_error("Expected a constant expression.", expr->line, expr->column);
		return;
	}
	// _class_name_taken reports the line of the stored expression as the line of the constant, so
	// it is moved to the line of the name.
	expr->line = line;
	constant.expression = expr;
	p_class->constant_expressions.insert(name, constant);
	if (!_end_statement()) {
		_set_error("Expected end of statement (constant).");
	}
}

// enum -> "enum" [ name ] "{" [ entry { "," entry } [","] ] "}"
// entry -> name [ "=" constant_expr ]
void ZVScriptParser::_parse_enum(ClassNode *p_class) {
	// The line of the keyword is kept for the dictionary constant of a named enum. Entries of an
	// unnamed enum become constants with their own lines.
	const int line = tokenizer->get_token_line();
	tokenizer->advance();
	StringName enum_name;
	if (tokenizer->is_token_literal(0, true)) {
		enum_name = tokenizer->get_token_literal();
		String what;
		int other_line = 0;
		if (_class_name_taken(p_class, enum_name, what, other_line)) {
			_set_error("Constant \"" + String(enum_name) + "\" already exists in this class (at line " + itos(other_line) + ").");
			return;
		}
		tokenizer->advance();
	}
	if (tokenizer->get_token() != TK::TK_CURLY_BRACKET_OPEN) {
		_set_error("Expected \"{\" in the enum declaration.");
		return;
	}
	tokenizer->advance();

	// The value the next entry gets unless it has its own. For "{ A, B = 5, C }" this gives A = 0,
	// B = 5 and C = 6. It is advanced through uint64_t because overflow of a signed integer is
	// undefined in C++.
	int64_t next_value = 0;
	Dictionary enum_dict;
	while (true) {
		const TK::Token tk = tokenizer->get_token();
		// Newlines are skipped by hand, so the entries need not follow the indentation of the
		// class body.
		if (tk == TK::TK_NEWLINE) {
			tokenizer->advance();
			continue;
		}
		if (tk == TK::TK_CURLY_BRACKET_CLOSE) {
			tokenizer->advance();
			break;
		}
		if (tk == TK::TK_EOF) {
			_set_error("Unexpected end of file.");
			return;
		}
		if (tk != TK::TK_IDENTIFIER) {
			_set_error("Unexpected " + String(TK::get_token_name(tk)) + ", expected an identifier.");
			return;
		}
		const StringName name = tokenizer->get_token_identifier();
		const int name_line = tokenizer->get_token_line();
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			tokenizer->advance();
			Node *expr = _parse_and_reduce_expression(p_class, true, true);
			if (!expr) {
				return;
			}
			// The type has to be exactly INT. A real such as 1.0 is refused even though its value
			// is whole.
			if (expr->type != Node::TYPE_CONSTANT || static_cast<ConstantNode *>(expr)->value.get_type() != Variant::INT) {
				_set_error("Expected an integer value for \"enum\".", expr->line, expr->column);
				return;
			}
			next_value = static_cast<ConstantNode *>(expr)->value;
		}
		// Entries of an unnamed enum become constants of the class itself. They are inserted one
		// at a time, so a repeated name in the same list is found by this check. Entries of a
		// named enum go into a dictionary and take no names in the class.
		if (enum_name == StringName()) {
			String what;
			int other_line = 0;
			if (_class_name_taken(p_class, name, what, other_line)) {
				_set_error("Constant \"" + String(name) + "\" already exists in this class (at line " + itos(other_line) + ").");
				return;
			}
			ClassNode::Constant constant;
			constant.expression = _make_constant(next_value, name_line, 1);
			constant.type = DataType::builtin(Variant::INT);
			constant.type.is_constant = true;
			p_class->constant_expressions.insert(name, constant);
		} else {
			enum_dict[String(name)] = next_value;
		}
		// The next value follows on; wrapping at the top of the range is what unsigned arithmetic gives.
		next_value = int64_t(uint64_t(next_value) + 1);
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
		}
	}
	// The dictionary becomes a constant only after the closing bracket, once its entries are
	// complete. _parse_export_hint can later take such a dictionary as the list of choices for an
	// export.
	if (enum_name != StringName()) {
		ClassNode::Constant constant;
		constant.expression = _make_constant(enum_dict, line, 1);
		constant.type = DataType::builtin(Variant::DICTIONARY);
		constant.type.is_constant = true;
		p_class->constant_expressions.insert(enum_name, constant);
	}
	if (!_end_statement()) {
		_set_error("Expected end of statement (\"enum\").");
	}
}

// func -> [ "static" ] "func" name "(" [ arg { "," arg } ] ")" [ "->" type ]
//         [ "." "(" args ")" ] ":" block
// arg  -> name [ ":" type | ":=" ] [ "=" expr ]
void ZVScriptParser::_parse_function(ClassNode *p_class, bool p_static, RPCMode p_rpc) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, true)) {
		_set_error("Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").");
		return;
	}
	const StringName name = tokenizer->get_token_literal();
	// Static and ordinary functions are kept in two lists but share one set of names, so both
	// lists are searched.
	for (const FunctionNode *f : p_class->functions) {
		if (f->name == name) {
			_set_error("The function \"" + String(name) + "\" already exists in this class (at line: " + itos(f->line) + ").");
			return;
		}
	}
	for (const FunctionNode *f : p_class->static_functions) {
		if (f->name == name) {
			_set_error("The function \"" + String(name) + "\" already exists in this class (at line: " + itos(f->line) + ").");
			return;
		}
	}
	if (p_static && name == StringName("_init")) {
		_set_error("The constructor cannot be static.");
		return;
	}
	FunctionNode *function = alloc_node<FunctionNode>();
	function->name = name;
	function->_static = p_static;
	function->rpc_mode = p_rpc;
	tokenizer->advance();

	if (tokenizer->get_token() != TK::TK_PARENTHESIS_OPEN) {
		_set_error("Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" ).");
		return;
	}
	tokenizer->advance();

	// current_function is set from the argument list onwards, because default values are parsed as
	// part of the function. Every return after this point has to put the previous value back.
	FunctionNode *previous_function = current_function;
	current_function = function;
	bool defaulting = false;
	// The test at the top also ends the loop after a trailing comma, and the one inside it covers
	// a closing parenthesis that follows newlines.
	while (tokenizer->get_token() != TK::TK_PARENTHESIS_CLOSE) {
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
			break;
		}
		if (!tokenizer->is_token_literal(0, true)) {
			_set_error("Expected an identifier for an argument.");
			current_function = previous_function;
			return;
		}
		const StringName argname = tokenizer->get_token_literal();
		if (function->arguments.has(argname)) {
			_set_error("The argument name \"" + String(argname) + "\" is defined multiple times.");
			current_function = previous_function;
			return;
		}
		function->arguments.push_back(argname);
		const int arg_line = tokenizer->get_token_line();
		const int arg_column = tokenizer->get_token_column();
		tokenizer->advance();

		DataType argtype;
		if (tokenizer->get_token() == TK::TK_COLON) {
			// With ":=" only the colon is consumed. The cursor then stands on "=", which the
			// default value branch below needs to see.
			if (tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
				argtype.infer_type = true;
				tokenizer->advance();
			} else {
				tokenizer->advance();
				if (!_parse_type(argtype)) {
					_set_error("Expected a type for an argument.");
					current_function = previous_function;
					return;
				}
			}
		}
		// Added even when the argument has no type, so that argument_types and arguments keep the
		// same length and index.
		function->argument_types.push_back(argtype);

		// Once one argument has a default, each later one needs one too. The defaults therefore
		// always belong to the last arguments: for "f(a, b = 1, c = 2)" there are three arguments
		// and two defaults, and default 0 belongs to argument 1.
		if (defaulting && tokenizer->get_token() != TK::TK_OP_ASSIGN) {
			_set_error("Default parameter expected.");
			current_function = previous_function;
			return;
		}
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			defaulting = true;
			tokenizer->advance();
			Node *defval = _parse_and_reduce_expression(p_class, p_static);
			if (!defval) {
				current_function = previous_function;
				return;
			}
			// A default is stored as an assignment to the argument, not as a bare value, and
			// carries the position of the argument's name.
			OperatorNode *on = _make_operator(OperatorNode::OP_ASSIGN, arg_line, arg_column);
			IdentifierNode *in = _make_identifier(argname);
			in->line = arg_line;
			in->column = arg_column;
			on->arguments.push_back(in);
			on->arguments.push_back(defval);
			function->default_values.push_back(on);
		}
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
			continue;
		}
		if (tokenizer->get_token() != TK::TK_PARENTHESIS_CLOSE) {
			_set_error("Expected \",\" or \")\".");
			current_function = previous_function;
			return;
		}
	}
	tokenizer->advance();

	BlockNode *body = alloc_node<BlockNode>();
	body->parent_class = p_class;
	function->body = body;

	// The parent call has the form "func _init(a).(a):". For other function names the period is
	// not handled here, and _enter_indent_block then rejects it because it expects a colon.
	if (name == StringName("_init")) {
		if (tokenizer->get_token() == TK::TK_PERIOD) {
			if (!p_class->extends_used) {
				_set_error("Parent constructor call found for a class without inheritance.");
				current_function = previous_function;
				return;
			}
			tokenizer->advance();
			if (tokenizer->get_token() != TK::TK_PARENTHESIS_OPEN) {
				_set_error("Expected \"(\" for parent constructor arguments.");
				current_function = previous_function;
				return;
			}
			OperatorNode *cparent = _make_operator(OperatorNode::OP_PARENT_CALL);
			tokenizer->advance();
			// The method name goes in first, so the arguments of the call start at index 1 of the
			// node.
			cparent->arguments.push_back(_make_identifier("_init"));
			if (!_parse_arguments(cparent, cparent->arguments, p_static, false)) {
				current_function = previous_function;
				return;
			}
			// Added before the body is parsed, which makes the parent constructor call the first
			// statement of the block.
			body->statements.push_back(cparent);
		}
	}

	if (tokenizer->get_token() == TK::TK_FORWARD_ARROW) {
		tokenizer->advance();
		if (!_parse_type(function->return_type, true)) {
			_set_error("Expected a return type for the function.");
			current_function = previous_function;
			return;
		}
	}

	bool one_line = false;
	// The body is passed in so that blank lines at its start are kept as nodes, after a parent
	// call if there is one.
	if (!_enter_indent_block(body, &one_line)) {
		_set_error("Indented block expected.");
		current_function = previous_function;
		return;
	}
	// The function joins the class only once its header has been accepted and its block has
	// opened. From then on the duplicate check sees it.
	if (p_static) {
		p_class->static_functions.push_back(function);
	} else {
		p_class->functions.push_back(function);
	}
	BlockNode *previous_block = current_block;
	current_block = body;
	_parse_block(body, p_static, one_line);
	current_block = previous_block;
	current_function = previous_function;
}

/* Member variables and exports */

bool ZVScriptParser::_is_self_get_node(const Node *p_expr) const {
	// Matches a call on self whose method name is get_node, using the node layout of object,
	// method name, then arguments. A longer chain such as "get_node(...).get_parent()" does not
	// match, since the base of its outer call is not self.
	if (p_expr->type != Node::TYPE_OPERATOR) {
		return false;
	}
	const OperatorNode *op = static_cast<const OperatorNode *>(p_expr);
	return op->op == OperatorNode::OP_CALL && op->arguments.size() >= 2 && op->arguments[0]->type == Node::TYPE_SELF &&
			op->arguments[1]->type == Node::TYPE_IDENTIFIER && static_cast<const IdentifierNode *>(op->arguments[1])->name == StringName("get_node");
}

// member -> "var" name [ ":" type | ":=" ] [ "=" expr ] [ "setget" [ name ] [ "," name ] ]
void ZVScriptParser::_parse_member(ClassNode *p_class, bool p_onready, const PropertyInfo *p_export, RPCMode p_rpc) {
	// Expects the cursor on "var" and steps over it unseen, so callers check that token first. A
	// non-null p_export marks the member as exported, even if it carries no type yet.
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, true)) {
		_set_error("Expected an identifier for the member variable name.");
		return;
	}
	ClassNode::Member member;
	member.identifier = tokenizer->get_token_literal();
	member.line = tokenizer->get_token_line();
	member.rpc_mode = p_rpc;
	const int column = tokenizer->get_token_column();
	String what;
	int other_line = 0;
	if (_class_name_taken(p_class, member.identifier, what, other_line)) {
		_set_error("Variable \"" + String(member.identifier) + "\" already exists in this class (at line: " + itos(other_line) + ").");
		return;
	}
	tokenizer->advance();

	if (tokenizer->get_token() == TK::TK_COLON) {
		// As in constants, ":=" leaves the cursor on "=", and the value branch below picks it up.
		if (tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
			member.data_type.infer_type = true;
			tokenizer->advance();
		} else {
			tokenizer->advance();
			if (!_parse_type(member.data_type)) {
				_set_error("Expected a type for the class variable.");
				return;
			}
		}
	}

	if (p_export) {
		member._export = *p_export;
		// The hint was parsed before the name was known, so the name is filled in on the member's
		// own copy.
		member._export.name = member.identifier;
	}

	Node *value = nullptr;
	if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
		tokenizer->advance();
		value = _parse_and_reduce_expression(p_class, false, false);
		if (!value) {
			return;
		}
		// Nodes can be looked up once the scene tree is ready, while ordinary initializers run
		// when the object is built. That is why a direct get_node value is allowed only with
		// onready, whose assignment goes into the ready block.
		if (!p_onready && _is_self_get_node(value)) {
			_set_error("Use \"onready var " + String(member.identifier) + " = get_node(...)\" instead.", value->line, value->column);
			return;
		}
		member.expression = value;
		if (p_export) {
			Variant constant;
			// A value that is not constant is no error at this point and just leaves default_value
			// unset. _finish_export refuses it if the type has to come from the value.
			if (_constant_of(value, constant)) {
				member.default_value = constant;
			}
		}
	} else if (member.data_type.has_type && member.data_type.kind == DataType::BUILTIN) {
		// A typed member without a value starts at its type's zero value.
		Variant::CallError err;
		value = _make_constant(Variant::construct(member.data_type.builtin_type, nullptr, 0, err), member.line, column);
		// Storing the zero value as an expression lets the code below treat "var x: int" like "var
		// x: int = 0". A member with a class type or with no type gets no value here, and so no
		// assignment.
		member.expression = value;
		if (p_export) {
			member.default_value = static_cast<ConstantNode *>(value)->value;
		}
	}

	// The same assignment node is kept on the member and appended to the initializer or ready
	// block, so a change to it shows in both. Members are appended in the order of declaration,
	// which is then the order of their assignments.
	if (value) {
		IdentifierNode *id = _make_identifier(member.identifier);
		id->line = member.line;
		id->column = column;
		OperatorNode *op = _make_operator(OperatorNode::OP_INIT_ASSIGN, member.line, column);
		op->arguments.push_back(id);
		op->arguments.push_back(value);
		member.initial_assignment = op;
		(p_onready ? p_class->ready : p_class->initializer)->statements.push_back(op);
	}

	// Must come after the value is stored, because the type may be taken from member.expression,
	// and before the member is copied into the class.
	if (p_export && !_finish_export(p_class, member)) {
		return;
	}

	if (tokenizer->get_token() == TK::TK_PR_SETGET) {
		tokenizer->advance();
		// Either accessor may be left out: "setget a" names only a setter, "setget , b" only a
		// getter, and "setget a, b" both.
		if (tokenizer->get_token() != TK::TK_COMMA) {
			if (!tokenizer->is_token_literal()) {
				_set_error("Expected an identifier for the setter function after \"setget\".");
				return;
			}
			member.setter = tokenizer->get_token_literal();
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
			if (!tokenizer->is_token_literal()) {
				_set_error("Expected an identifier for the getter function after \",\".");
				return;
			}
			member.getter = tokenizer->get_token_literal();
			tokenizer->advance();
		}
	}

	// The list stores a copy, so everything set on member has to be in place by now. Until this
	// line the name does not count as taken.
	p_class->variables.push_back(member);
	if (!_end_statement()) {
		_set_error("Expected end of statement (\"var\").");
	}
}

// The value of a constant expression, including container literals whose
// elements are all constant (those stay nodes outside constant contexts).
bool ZVScriptParser::_constant_of(const Node *p_node, Variant &r_value) const {
	// Containers are evaluated recursively, and one element that is not constant makes the whole
	// result fail: "[1, [2, x]]" returns false because of x. r_value is written only on success.
	switch (p_node->type) {
		case Node::TYPE_CONSTANT:
			r_value = static_cast<const ConstantNode *>(p_node)->value;
			return true;
		case Node::TYPE_ARRAY: {
			Array arr;
			for (const Node *e : static_cast<const ArrayNode *>(p_node)->elements) {
				Variant v;
				if (!_constant_of(e, v)) {
					return false;
				}
				arr.push_back(v);
			}
			r_value = arr;
			return true;
		}
		case Node::TYPE_DICTIONARY: {
			Dictionary dict;
			for (const DictionaryNode::Pair &p : static_cast<const DictionaryNode *>(p_node)->elements) {
				Variant k, v;
				if (!_constant_of(p.key, k) || !_constant_of(p.value, v)) {
					return false;
				}
				dict[k] = v;
			}
			r_value = dict;
			return true;
		}
		default:
			return false;
	}
}

// The type-less export takes its type from the constant value; the
// resource check needs the class registry.
bool ZVScriptParser::_finish_export(ClassNode *p_class, ClassNode::Member &r_member) {
	// NIL means that no type was given in the hint. The sources are tried in order: the hint, then
	// the declared type, then the constant value. A type from the hint is kept even if the
	// variable declares its own.
	if (r_member._export.type != Variant::NIL) {
		return true; // the hint gave the type
	}
	// An inferred type says nothing yet, so "export var a := 3" goes on to the constant below and
	// becomes an INT export.
	if (r_member.data_type.has_type && !r_member.data_type.infer_type) {
		if (r_member.data_type.kind == DataType::BUILTIN) {
			r_member._export.type = r_member.data_type.builtin_type;
			return true;
		}
		// Class types are checked once they are resolved.
		r_member._export.type = Variant::OBJECT;
		return true;
	}
	// Covers a bare "export var x", which offers neither a hint, a type nor a value to take one
	// from.
	if (!r_member.expression) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return false;
	}
	Variant value;
	if (!_constant_of(r_member.expression, value)) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return false;
	}
	if (value.get_type() == Variant::NIL) {
		_set_error("Can't accept a null constant expression for inferring export type.");
		return false;
	}
	// An object is accepted only if it is a Resource. Its class name becomes the hint string, in
	// the same form that _parse_export_hint produces for a class name.
	if (value.get_type() == Variant::OBJECT) {
		Object *obj = value;
		if (!obj || !ClassDB::is_parent_class(obj->get_class_name(), "Resource")) {
			_set_error("The exported constant isn't a type or resource.");
			return false;
		}
		r_member._export.hint = PROPERTY_HINT_RESOURCE_TYPE;
		r_member._export.hint_string = obj->get_class_name();
	}
	r_member._export.type = value.get_type();
	return true;
}

bool ZVScriptParser::_expect_export_close(const char *p_message) {
	// Checks for the closing parenthesis but does not consume it. The hint parsers succeed with
	// the cursor on that token, and _parse_export_hint steps over it in one place.
	while (tokenizer->get_token() == TK::TK_NEWLINE) {
		tokenizer->advance();
	}
	if (tokenizer->get_token() != TK::TK_PARENTHESIS_CLOSE) {
		_set_error(p_message);
		return false;
	}
	return true;
}

// A number in a range hint, with an optional leading "-".
bool ZVScriptParser::_parse_hint_number(String &r_text) {
	String sign;
	// The minus sign is a separate token and is joined to the text of the number, so "-" and 5
	// give "-5". If no number follows, the sign is already consumed, and the caller reports the
	// error.
	if (tokenizer->get_token() == TK::TK_OP_SUB) {
		sign = "-";
		tokenizer->advance();
	}
	if (tokenizer->get_token() != TK::TK_CONSTANT || !tokenizer->get_token_constant().is_num()) {
		return false;
	}
	r_text = sign + String(tokenizer->get_token_constant());
	tokenizer->advance();
	return true;
}

// The hint of one exported built-in type; the type token is already read.
bool ZVScriptParser::_parse_builtin_export_hint(Variant::Type p_type, PropertyInfo &r_info) {
	r_info.type = p_type;
	// A type without further hints, as in "export(int)". The parenthesis is left for
	// _parse_export_hint.
	if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
		return true;
	}
	if (tokenizer->get_token() != TK::TK_COMMA) {
		_set_error("Expected \")\" or \",\" after the export hint.");
		return false;
	}
	tokenizer->advance();
	// Hint words such as FLAGS or EASE are ordinary identifiers to the tokenizer, so they are
	// recognised by comparing their text.
	const bool is_word = tokenizer->get_token() == TK::TK_IDENTIFIER;
	const String word = is_word ? String(tokenizer->get_token_identifier()) : String();

	switch (p_type) {
		case Variant::INT: {
			if (word == "FLAGS") {
				tokenizer->advance();
				r_info.hint = PROPERTY_HINT_FLAGS;
				// FLAGS without names is still accepted, with no hint string. The static flag
				// limits the message to once per run of the program, not once per script.
				if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
					static bool warned = false;
					if (!warned) {
						warned = true;
						print_line("This method has been deprecated and will be removed in the future.");
					}
					return true;
				}
				Vector<String> names;
				// With names, "FLAGS, "Fire", "Water"" gives the hint string "Fire,Water".
				while (tokenizer->get_token() == TK::TK_COMMA) {
					tokenizer->advance();
					if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
						_set_error("Expected a string constant in the named bit flags hint.");
						return false;
					}
					names.push_back(tokenizer->get_token_constant());
					tokenizer->advance();
				}
				r_info.hint_string = String(",").join(names);
				return _expect_export_close("Expected \")\" or \",\" in the named bit flags hint.");
			}
			// These three arrays run in parallel: one index picks the word, its hint and its
			// message. A new layer kind needs an entry in each of them and a larger loop bound.
			const char *layers[4] = { "LAYERS_2D_RENDER", "LAYERS_2D_PHYSICS", "LAYERS_3D_RENDER", "LAYERS_3D_PHYSICS" };
			const PropertyHint layer_hints[4] = { PROPERTY_HINT_LAYERS_2D_RENDER, PROPERTY_HINT_LAYERS_2D_PHYSICS, PROPERTY_HINT_LAYERS_3D_RENDER, PROPERTY_HINT_LAYERS_3D_PHYSICS };
			const char *layer_messages[4] = { "Expected \")\" in the layers 2D render hint.", "Expected \")\" in the layers 2D physics hint.", "Expected \")\" in the layers 3D render hint.", "Expected \")\" in the layers 3D physics hint." };
			for (int i = 0; i < 4; i++) {
				if (word == layers[i]) {
					tokenizer->advance();
					r_info.hint = layer_hints[i];
					return _expect_export_close(layer_messages[i]);
				}
			}
			// After the special words, a string starts a list of choices, and anything else has to
			// be a numeric range.
			if (tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
				return _parse_enum_hint(r_info);
			}
			return _parse_range_hint(r_info);
		}
		case Variant::REAL: {
			if (word == "EASE") {
				tokenizer->advance();
				r_info.hint = PROPERTY_HINT_EXP_EASING;
				return _expect_export_close("Expected \")\" in the hint.");
			}
			if (word == "EXP") {
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_COMMA) {
					_set_error("Expected \")\" or \",\" in the exponential range hint.");
					return false;
				}
				tokenizer->advance();
				if (!_parse_range_hint(r_info)) {
					return false;
				}
				// Set after the range is parsed, because _parse_range_hint writes its own hint
				// value. The other way round the exponential hint would be lost.
				r_info.hint = PROPERTY_HINT_EXP_RANGE;
				return true;
			}
			return _parse_range_hint(r_info);
		}
		case Variant::STRING: {
			// Files and folders share this branch, but only files take a filter. Accepted are
			// "DIR", "DIR, GLOBAL", "FILE", "FILE, "*.png"", "FILE, GLOBAL" and "FILE, GLOBAL,
			// "*.png"".
			if (word == "DIR" || word == "FILE") {
				const bool dir = word == "DIR";
				tokenizer->advance();
				r_info.hint = dir ? PROPERTY_HINT_DIR : PROPERTY_HINT_FILE;
				if (tokenizer->get_token() == TK::TK_COMMA) {
					tokenizer->advance();
					if (tokenizer->get_token() == TK::TK_IDENTIFIER && String(tokenizer->get_token_identifier()) == "GLOBAL") {
						// This is the flag of the class being parsed at this moment, an inner
						// class included.
						if (!current_class->tool) {
							_set_error("Global filesystem hints may only be used in tool scripts.");
							return false;
						}
						r_info.hint = dir ? PROPERTY_HINT_GLOBAL_DIR : PROPERTY_HINT_GLOBAL_FILE;
						tokenizer->advance();
						if (!dir && tokenizer->get_token() == TK::TK_COMMA) {
							tokenizer->advance();
							if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
								_set_error("Expected string constant with filter.");
								return false;
							}
							r_info.hint_string = tokenizer->get_token_constant();
							tokenizer->advance();
						}
					} else if (!dir && tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
						r_info.hint_string = tokenizer->get_token_constant();
						tokenizer->advance();
					} else {
						_set_error(dir ? "Expected \"GLOBAL\" after comma in the directory hint." : "Expected \"GLOBAL\" or string constant with filter.");
						return false;
					}
				}
				return _expect_export_close("Expected \")\" in the hint.");
			}
			if (word == "MULTILINE") {
				tokenizer->advance();
				r_info.hint = PROPERTY_HINT_MULTILINE_TEXT;
				return _expect_export_close("Expected \")\" in the hint.");
			}
			if (tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
				return _parse_enum_hint(r_info);
			}
			_set_error("Type \"" + Variant::get_type_name(p_type) + "\" can't take hints.");
			return false;
		}
		case Variant::COLOR: {
			if (word != "RGB" && word != "RGBA") {
				_set_error("Color type hint expects RGB or RGBA as hints.");
				return false;
			}
			// RGBA is a valid word but leaves the hint at its default. Only RGB needs one, to
			// leave out the alpha channel.
			if (word == "RGB") {
				r_info.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
			}
			tokenizer->advance();
			return _expect_export_close("Expected \")\" in the hint.");
		}
		default:
			_set_error("Type \"" + Variant::get_type_name(p_type) + "\" can't take hints.");
			return false;
	}
}

// enum_hint -> string { "," string }
bool ZVScriptParser::_parse_enum_hint(PropertyInfo &r_info) {
	r_info.hint = PROPERTY_HINT_ENUM;
	Vector<String> names;
	// At least one string is required, and a comma must be followed by another. The strings "A"
	// and "B" give the hint string "A,B".
	while (true) {
		if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
			_set_error("Expected a string constant in the enumeration hint.");
			return false;
		}
		names.push_back(tokenizer->get_token_constant());
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_COMMA) {
			break;
		}
		tokenizer->advance();
	}
	r_info.hint_string = String(",").join(names);
	return _expect_export_close("Expected \")\" or \",\" in the enumeration hint.");
}

// range_hint -> number [ "," number [ "," number ] ]
bool ZVScriptParser::_parse_range_hint(PropertyInfo &r_info) {
	// The text of the hint is built as the numbers are read: "10" gives "0,10", "-5, 5" gives
	// "-5,5" and "0, 100, 5" gives "0,100,5". The numbers are not compared, so their order is not
	// checked here.
	r_info.hint = PROPERTY_HINT_RANGE;
	String first;
	if (!_parse_hint_number(first)) {
		_set_error("Expected a range in the numeric hint.");
		return false;
	}
	if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
		r_info.hint_string = "0," + first; // one number is the upper bound
		return true;
	}
	if (tokenizer->get_token() != TK::TK_COMMA) {
		_set_error("Expected \",\" or \")\" in the numeric range hint.");
		return false;
	}
	tokenizer->advance();
	String second;
	if (!_parse_hint_number(second)) {
		_set_error("Expected a number as upper bound in the numeric range hint.");
		return false;
	}
	// Stored before the optional step is looked for, so the two-number form can return at once and
	// the step is simply appended.
	r_info.hint_string = first + "," + second;
	if (tokenizer->get_token() == TK::TK_PARENTHESIS_CLOSE) {
		return true;
	}
	if (tokenizer->get_token() != TK::TK_COMMA) {
		_set_error("Expected \",\" or \")\" in the numeric range hint.");
		return false;
	}
	tokenizer->advance();
	String step;
	if (!_parse_hint_number(step)) {
		_set_error("Expected a number as step in the numeric range hint.");
		return false;
	}
	r_info.hint_string += "," + step;
	return _expect_export_close("Expected \",\" or \")\" in the numeric range hint.");
}

// The hint string of an enum or flags export from a constant dictionary.
static String _enum_hint_string(const Dictionary &p_dict, bool p_flags) {
	Vector<String> parts;
	const Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++) {
		const Variant &value = p_dict[keys[i]];
		// Entries whose value is not an integer are left out without an error, since any constant
		// dictionary can get here, not just one made by an enum.
		if (value.get_type() != Variant::INT) {
			continue;
		}
		// Turns the key into a readable label: FIRE with value 2 becomes "Fire:2" for an enum and
		// just "Fire" for flags, where the value is not written.
		String entry = String(keys[i]).camelcase_to_underscore(true).capitalize().xml_escape();
		if (!p_flags) {
			entry += ":" + String(value);
		}
		parts.push_back(entry);
	}
	return String(",").join(parts);
}

// export_hint -> "(" [ "Array" "," ] ( builtin_type hints | class_name | constant_expr [ "," "FLAGS" ] ) ")"
bool ZVScriptParser::_parse_export_hint(ClassNode *p_class, PropertyInfo &r_info) {
	tokenizer->advance(); // "("
	// Raised while the text between the parentheses is parsed and lowered again on each way out.
	// This is why most failures below only clear ok instead of returning at once.
	parenthesis++;
	while (tokenizer->get_token() == TK::TK_NEWLINE) {
		tokenizer->advance();
	}
	// Typed arrays: every extra "Array" adds one "19:" level to the hint string.
	int array_levels = 0;
	// An Array counts as a level only when a comma follows. In "export(Array)" it is left for the
	// branch below and exported as a plain array; "export(Array, int)" counts one level and goes
	// on with int as the element.
	while (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::ARRAY && tokenizer->get_token(1) == TK::TK_COMMA) {
		array_levels++;
		tokenizer->advance(2);
	}
	PropertyInfo element;
	bool ok = true;
	if (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE) {
		const Variant::Type t = tokenizer->get_token_type();
		tokenizer->advance();
		if (t == Variant::NIL) {
			_set_error("Can't export null type.");
			ok = false;
		} else if (t == Variant::OBJECT) {
			_set_error("Can't export raw object type.");
			ok = false;
		} else {
			ok = _parse_builtin_export_hint(t, element);
		}
	} else if (tokenizer->get_token() == TK::TK_IDENTIFIER && ClassDB::class_exists(tokenizer->get_token_identifier())) {
		const StringName cls = tokenizer->get_token_identifier();
		if (!ClassDB::is_parent_class(cls, "Resource")) {
			_set_error("The export hint isn't a resource type.");
			ok = false;
		} else {
			element.type = Variant::OBJECT;
			element.hint = PROPERTY_HINT_RESOURCE_TYPE;
			element.hint_string = cls;
			tokenizer->advance();
		}
	} else {
		Node *expr = _parse_and_reduce_expression(p_class, true, true);
		if (!expr) {
			parenthesis--;
			return false;
		}
		// With "enum E { A, B }", "export(E)" evaluates to a dictionary and gives an INT export
		// with the hint string "A:0,B:1". Adding "FLAGS" switches the hint and leaves out the
		// values.
		Variant value;
		if (!_constant_of(expr, value)) {
			_set_error("Expected a constant expression.");
			ok = false;
		} else if (value.get_type() == Variant::DICTIONARY) {
			element.type = Variant::INT;
			element.hint = PROPERTY_HINT_ENUM;
			if (tokenizer->get_token() == TK::TK_COMMA) {
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_IDENTIFIER || String(tokenizer->get_token_identifier()) != "FLAGS") {
					_set_error("Expected \"FLAGS\" after comma.");
					ok = false;
				} else {
					element.hint = PROPERTY_HINT_FLAGS;
					tokenizer->advance();
				}
			}
			// Built after the check for FLAGS, because the hint chosen there decides whether
			// values are written.
			element.hint_string = _enum_hint_string(value, element.hint == PROPERTY_HINT_FLAGS);
		} else {
			_set_error("The export hint isn't a resource type.");
			ok = false;
		}
	}
	if (ok) {
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() != TK::TK_PARENTHESIS_CLOSE) {
			_set_error("Expected \")\" in the hint.");
			ok = false;
		}
	}
	parenthesis--;
	if (!ok) {
		return false;
	}
	tokenizer->advance();

	if (array_levels == 0) {
		r_info = element;
		return true;
	}
	String hint;
	// Starts at 1 because the outermost Array is the type of the property itself. "Array, Array,
	// int" has two levels and so gets one prefix.
	for (int i = 1; i < array_levels; i++) {
		hint += "19:";
	}
	hint += itos(element.type);
	// The element is written as its type number, then "/" and the hint number if there is a hint,
	// then ":" and its hint string. The colon is written even when the hint string is empty.
	if (element.hint != PROPERTY_HINT_NONE) {
		hint += "/" + itos(element.hint);
	}
	hint += ":" + element.hint_string;
	// The element's description travels inside the hint string, while the property itself is an
	// ARRAY. The name stays blank until _parse_member fills it in.
	r_info = PropertyInfo(Variant::ARRAY, "", PropertyHint(24), hint);
	return true;
}

// export -> "export" [ export_hint ] [ "onready" ] [ rpc ] member
void ZVScriptParser::_parse_export(ClassNode *p_class) {
	tokenizer->advance();
	// Without parentheses this keeps its default type of NIL, which tells _finish_export to find
	// the type from the declaration or the value.
	PropertyInfo info;
	if (tokenizer->get_token() == TK::TK_PARENTHESIS_OPEN) {
		if (tokenizer->get_token(1) == TK::TK_PARENTHESIS_CLOSE) {
			tokenizer->advance(); // "export()" is a plain export
			_set_error("Expected type for export.");
			return;
		}
		if (!_parse_export_hint(p_class, info)) {
			return;
		}
	}
	bool onready = false;
	RPCMode rpc = RPC_MODE_DISABLED;
	// After "export" the order is fixed: onready first, then the rpc keyword, then var. "export
	// onready remote var x" is accepted, while "export remote onready var x" stops at the check
	// for var.
	if (tokenizer->get_token() == TK::TK_PR_ONREADY) {
		onready = true;
		tokenizer->advance();
	}
	if (_rpc_mode(tokenizer->get_token()) != RPC_MODE_DISABLED) {
		rpc = _rpc_mode(tokenizer->get_token());
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_PR_VAR) {
			_set_error("Expected \"var\".");
			return;
		}
	}
	if (tokenizer->get_token() != TK::TK_PR_VAR) {
		if (onready) {
			_set_error("Expected \"var\".");
		} else {
			_set_error("Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", \"mastersync\", \"puppetsync\".");
		}
		return;
	}
	// The address of a local is enough, since _parse_member copies the contents. It is passed even
	// when no hint was given, because the pointer itself marks the member as exported.
	_parse_member(p_class, onready, &info, rpc);
}

