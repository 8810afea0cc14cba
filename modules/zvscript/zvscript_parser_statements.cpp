// ZVScriptParser: statements inside function bodies, match patterns and
// their lowering into plain conditions.
#include "modules/zvscript/zvscript_parser.h"

#include "modules/zvscript/zvscript_functions.h"

typedef ZVScriptTokenizer TK;

/* Statements */

// The range form of a for loop: constant bounds become an int, Vector2 or
// Vector3 the machine iterates directly. Vector components are 32-bit
// floats, so bounds beyond 2^24 in magnitude (or not whole) keep the
// range() call and its exact integers.
ZVScriptParser::Node *ZVScriptParser::_rewrite_range(Node *p_container) {
	// Anything but a call of the built-in range with one to three arguments comes back as the very
	// same node, so _parse_for can put the result in place of the container without asking whether
	// a rewrite took place.
	if (p_container->type != Node::TYPE_OPERATOR) {
		return p_container;
	}
	OperatorNode *op = static_cast<OperatorNode *>(p_container);
	if (op->op != OperatorNode::OP_CALL || op->arguments.empty() || op->arguments[0]->type != Node::TYPE_BUILT_IN_FUNCTION ||
			static_cast<BuiltInFunctionNode *>(op->arguments[0])->function != ZVScriptFunctions::GEN_RANGE) {
		return p_container;
	}
	// arguments[0] is the callee, so the call's own arguments start at index 1: range(2, 8) has
	// three entries here and argc is 2.
	const int argc = op->arguments.size() - 1;
	if (argc < 1 || argc > 3) {
		return p_container;
	}
	// The two flags answer different questions: constant says that each argument is a number known
	// now, exact that each also survives storage as a 32-bit float. If the loop stops early, exact
	// covers only part of the arguments, which doesn't matter because it is read only together
	// with constant.
	bool constant = true;
	bool exact = true;
	for (int i = 1; i <= argc; i++) {
		const Node *a = op->arguments[i];
		if (a->type != Node::TYPE_CONSTANT) {
			constant = false;
			break;
		}
		const Variant &v = static_cast<const ConstantNode *>(a)->value;
		if (v.get_type() == Variant::INT) {
			const int64_t n = v;
			// A 32-bit float has 24 bits of precision: 16777216 is kept as it is, while 16777217
			// would be rounded to 16777216 and the loop would end one step early. range(0,
			// 16777217) therefore clears exact.
			exact = exact && n >= -(int64_t(1) << 24) && n <= (int64_t(1) << 24);
		} else if (v.get_type() == Variant::REAL) {
			const double d = v;
			// The limits are tested before the conversion to int64_t, so && keeps huge values and
			// NaN away from a cast that isn't defined for them. 2.0 passes the whole-number test;
			// 2.5 becomes 2, differs from 2.5 and clears exact.
			exact = exact && d >= -16777216.0 && d <= 16777216.0 && double(int64_t(d)) == d;
		} else {
			constant = false;
			break;
		}
	}
	// With one argument the result is a plain int and no float is involved, so exact isn't asked:
	// range(5) becomes the constant 5, and range(100000000) becomes a constant as well.
	if (constant && argc == 1) {
		Variant::CallError err;
		const Variant *arg = &static_cast<ConstantNode *>(op->arguments[1])->value;
		return _make_constant(Variant::construct(Variant::INT, &arg, 1, err), op->line, op->column);
	}
	if (constant && exact) {
		Variant::CallError err;
		const Variant *args[3];
		for (int i = 0; i < argc; i++) {
			args[i] = &static_cast<ConstantNode *>(op->arguments[i + 1])->value;
		}
		// Two arguments give a Vector2 and three a Vector3, with the components in the order
		// written: range(2, 8) becomes (2, 8) and range(0, 10, 2) becomes (0, 10, 2).
		return _make_constant(Variant::construct(argc == 2 ? Variant::VECTOR2 : Variant::VECTOR3, args, argc, err), op->line, op->column);
	}
	// range(n) with a value unknown until run time becomes the conversion call int(n): a TypeNode
	// callee followed by the original argument. In the type pass it goes through
	// _check_constructor like a conversion written in the script. With two or three such arguments
	// the range() call is kept.
	if (!constant && argc == 1) {
		OperatorNode *cn = _make_operator(OperatorNode::OP_CALL, op->line, op->column);
		TypeNode *tn = alloc_node<TypeNode>();
		tn->vtype = Variant::INT;
		tn->line = op->line;
		cn->arguments.push_back(tn);
		cn->arguments.push_back(op->arguments[1]);
		return cn;
	}
	return p_container;
}

// The new block is linked both ways: parent_block is the chain that name lookups climb, and
// sub_blocks lists it in the parent. It isn't added to the parent's statements; the caller must
// hang it on a control flow node or a pattern branch, or the later passes won't reach it.
ZVScriptParser::BlockNode *ZVScriptParser::_make_sub_block(BlockNode *p_parent) {
	BlockNode *b = alloc_node<BlockNode>();
	b->parent_class = current_class;
	b->parent_block = p_parent;
	p_parent->sub_blocks.push_back(b);
	return b;
}

// Opens and parses the block of a statement; p_message names the statement on failure.
bool ZVScriptParser::_parse_sub_block(BlockNode *p_block, bool p_static, const String &p_message) {
	// one_line comes back true when the body stands on the statement's own line, as in "if a:
	// return". _parse_block then ends at the first newline and not at a drop in indentation.
	bool one_line = false;
	if (!_enter_indent_block(p_block, &one_line)) {
		_set_error(p_message);
		return false;
	}
	// The outer block is put back even after a failed parse, so current_block matches the nesting
	// again when control returns to the caller.
	BlockNode *previous = current_block;
	current_block = p_block;
	_parse_block(p_block, p_static, one_line);
	current_block = previous;
	return !error_set;
}

bool ZVScriptParser::_local_declared(BlockNode *p_block, const StringName &p_name, int &r_line) const {
	// The search climbs from the block to the outermost one, so an inner block can't declare a
	// name that an enclosing block has, while two sibling blocks may each have their own. Class
	// members aren't asked: a local may have a member's name.
	for (BlockNode *b = p_block; b; b = b->parent_block) {
		const Map<StringName, LocalVarNode *>::Element *E = b->variables.find(p_name);
		if (E) {
			r_line = E->get()->line;
			return true;
		}
	}
	// Arguments are kept with the function and not in the blocks searched above, so they are asked
	// separately; the line reported for them is the function's.
	if (current_function && current_function->arguments.has(p_name)) {
		r_line = current_function->line;
		return true;
	}
	return false;
}

// local_var -> "var" name [ ":" type | ":=" ] [ "=" expr ]
void ZVScriptParser::_parse_local_var(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, true)) {
		_set_error("Expected an identifier for the local variable name.");
		return;
	}
	const StringName name = tokenizer->get_token_literal();
	int other_line = 0;
	if (_local_declared(p_block, name, other_line)) {
		_set_error("Variable \"" + String(name) + "\" already defined in the scope (at line " + itos(other_line) + ").");
		return;
	}
	LocalVarNode *lv = alloc_node<LocalVarNode>();
	lv->name = name;
	tokenizer->advance();

	if (tokenizer->get_token() == TK::TK_COLON) {
		// ":=" arrives as two tokens. Skipping just the colon leaves "=" as the current token, so
		// the initializer is read by the same code as in "var x = 1"; the type itself is filled in
		// later by _check_block_types.
		if (tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
			lv->datatype.infer_type = true;
			tokenizer->advance();
		} else {
			tokenizer->advance();
			if (!_parse_type(lv->datatype)) {
				_set_error("Expected a type for the variable.");
				return;
			}
		}
	}

	IdentifierNode *id = _make_identifier(name);
	id->line = lv->line;
	id->column = lv->column;
	id->declared_block = p_block;
	Node *value = nullptr;
	// Taken before the initializer is read, so the assignment node points at the "=" sign, or at
	// the token after the declaration when there is none.
	const int line = tokenizer->get_token_line();
	const int column = tokenizer->get_token_column();
	if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
		tokenizer->advance();
		value = _parse_and_reduce_expression(p_block, p_static);
		if (!value) {
			return;
		}
	} else {
		// Never left to whatever the stack slot held before: nil, or for a
		// typed built-in its type's zero value.
		Variant zero;
		// "var n: int" starts as the constant 0; an untyped variable, or one of a class type,
		// starts as nil.
		if (lv->datatype.has_type && lv->datatype.kind == DataType::BUILTIN) {
			Variant::CallError err;
			zero = Variant::construct(lv->datatype.builtin_type, nullptr, 0, err);
		}
		value = _make_constant(zero, lv->line, lv->column);
	}
	lv->assign = value;
	OperatorNode *assign = _make_operator(OperatorNode::OP_ASSIGN, line, column);
	assign->arguments.push_back(id);
	assign->arguments.push_back(value);
	// assign_op marks the assignment that belongs to the declaration. _check_block_types uses it
	// to step over that statement and to tell variables that have a declaration from those that
	// have none. lv->assign and the operator's second argument are the same node.
	lv->assign_op = assign;
	lv->assignments = 1;

	// The name enters the table after its initializer is parsed. The two statements must stay
	// neighbours, declaration first, because _check_block_types looks for assign_op directly
	// behind the declaration.
	p_block->variables.insert(name, lv);
	p_block->statements.push_back(lv);
	p_block->statements.push_back(assign);
	if (!_end_statement()) {
		_set_error("Expected end of statement (\"var\").");
	}
}

// if -> "if" expr block { "elif" expr block } [ "else" block ]
void ZVScriptParser::_parse_if(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	Node *condition = _parse_and_reduce_expression(p_block, p_static);
	if (!condition) {
		return;
	}
	ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
	cf_if->cf_type = ControlFlowNode::CF_IF;
	cf_if->arguments.push_back(condition);
	cf_if->line = condition->line;
	cf_if->body = _make_sub_block(p_block);
	p_block->statements.push_back(cf_if);
	if (!_parse_sub_block(cf_if->body, p_static, "Expected an indented block after \"if\".")) {
		return;
	}

	// all_else is the last "if" of the chain so far; the next elif or else is hung on its
	// body_else.
	ControlFlowNode *all_else = cf_if;
	while (!error_set) {
		// Looks ahead for a continuation of the chain. The last newline before the next statement
		// is consumed only when that line has this block's indentation and starts with elif or
		// else; otherwise it stays the current token, since _parse_block needs it to continue or
		// end the enclosing block. A newline followed by another newline is a blank line and is
		// dropped.
		while (tokenizer->get_token() == TK::TK_NEWLINE && tokenizer->get_token(1) != TK::TK_EOF) {
			// Only newlines at this block's level may separate if and elif/else.
			if (tokenizer->get_token(1) == TK::TK_NEWLINE) {
				tokenizer->advance();
				continue;
			}
			const IndentLevel current = indent_level.back()->get();
			if (tokenizer->get_token_line_indent() != current.indent) {
				return;
			}
			const TK::Token next = tokenizer->get_token(1);
			if (next != TK::TK_CF_ELIF && next != TK::TK_CF_ELSE) {
				return;
			}
			if (!_parse_newline()) {
				return;
			}
		}
		if (tokenizer->get_token() == TK::TK_CF_ELIF) {
			tokenizer->advance();
			// An elif has no node type of its own: "if a: A elif b: B else: C" becomes "if a: A
			// else { if b: B else: C }". The return analysis in _check_block_types thereby works
			// through the nested "if" without a special case.
			BlockNode *else_block = _make_sub_block(p_block);
			all_else->body_else = else_block;
			Node *elif_condition = _parse_and_reduce_expression(else_block, p_static);
			if (!elif_condition) {
				return;
			}
			ControlFlowNode *cf_elif = alloc_node<ControlFlowNode>();
			cf_elif->cf_type = ControlFlowNode::CF_IF;
			cf_elif->arguments.push_back(elif_condition);
			cf_elif->line = elif_condition->line;
			cf_elif->body = _make_sub_block(else_block);
			else_block->statements.push_back(cf_elif);
			if (!_parse_sub_block(cf_elif->body, p_static, "Expected an indented block after \"elif\".")) {
				return;
			}
			all_else = cf_elif;
			continue;
		}
		// An else closes the chain. The return below is reached with or without one, so a later
		// elif is left to _parse_block, which has no case for it.
		if (tokenizer->get_token() == TK::TK_CF_ELSE) {
			tokenizer->advance();
			all_else->body_else = _make_sub_block(p_block);
			_parse_sub_block(all_else->body_else, p_static, "Expected an indented block after \"else\".");
		}
		return;
	}
}

// for -> "for" name "in" expr block
void ZVScriptParser::_parse_for(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, true)) {
		_set_error("Identifier expected after \"for\".");
		return;
	}
	IdentifierNode *id = _make_identifier(tokenizer->get_token_literal());
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_OP_IN) {
		_set_error("\"in\" expected after identifier.");
		return;
	}
	tokenizer->advance();
	Node *container = _parse_and_reduce_expression(p_block, p_static);
	if (!container) {
		return;
	}
	// Must follow the reduction, because _rewrite_range looks for constant nodes among the
	// arguments.
	container = _rewrite_range(container);
	ControlFlowNode *cf_for = alloc_node<ControlFlowNode>();
	cf_for->cf_type = ControlFlowNode::CF_FOR;
	// The order is fixed: arguments[0] is the loop variable and arguments[1] the container.
	// _check_block_types reads them by these positions.
	cf_for->arguments.push_back(id);
	cf_for->arguments.push_back(container);
	cf_for->line = id->line;
	cf_for->body = _make_sub_block(p_block);
	// The loop variable belongs to the body but isn't entered in the body's table here;
	// _check_block_types does that for the time of its own check. _local_declared therefore
	// doesn't see it, and a "var" of the same name inside the body is accepted.
	id->declared_block = cf_for->body;
	p_block->statements.push_back(cf_for);
	_parse_sub_block(cf_for->body, p_static, "Expected indented block after \"for\".");
}

// Parses one statement keyword that has no operand and must end the statement.
void ZVScriptParser::_parse_simple_flow(BlockNode *p_block, ControlFlowNode::CFType p_type, const char *p_message) {
	ControlFlowNode *cf = alloc_node<ControlFlowNode>();
	cf->cf_type = p_type;
	tokenizer->advance();
	p_block->statements.push_back(cf);
	if (!_end_statement()) {
		_set_error(p_message);
	}
}

// statement -> pass | local_var | if | while | for | break | continue
//            | return | match | assert | breakpoint | expr
void ZVScriptParser::_parse_block(BlockNode *p_block, bool p_static, bool p_one_line) {
	// The level taken here is given back by the depth-- on the exits that end a block normally.
	// Exits after an error keep it, as the parser's loops stop once error_set is true.
	if (!_enter_nesting()) {
		return;
	}
	while (!error_set) {
		const TK::Token tk = tokenizer->get_token();
		switch (tk) {
			// The end of the text isn't consumed, so the enclosing blocks see it too and end one
			// after the other.
			case TK::TK_EOF: {
				p_block->end_line = tokenizer->get_token_line();
				depth--;
				return;
			}
			case TK::TK_ERROR: {
				_set_error("Parse error: " + tokenizer->get_token_error());
				return;
			}
			case TK::TK_NEWLINE: {
				if (p_one_line) {
					// A one-line block ends with its line.
					indent_level.pop_back();
					// The newline is left as the current token for the enclosing block, or for the
					// search for elif and else in _parse_if.
					p_block->end_line = tokenizer->get_token_line();
					depth--;
					return;
				}
				const int line = tokenizer->get_token_line();
				// False without an error means that the next line's indentation belongs to an
				// outer block, so this block ends. After an error end_line is left alone.
				if (!_parse_newline()) {
					if (!error_set) {
						p_block->end_line = line;
					}
					depth--;
					return;
				}
				// Line breaks stay in the statement list as nodes that carry their source line;
				// _check_block_types steps over them.
				NewLineNode *nl = alloc_node<NewLineNode>();
				nl->line = line;
				p_block->statements.push_back(nl);
			} break;
			case TK::TK_CURSOR:
			case TK::TK_SEMICOLON: {
				tokenizer->advance();
			} break;
			case TK::TK_CF_PASS: {
				const TK::Token next = tokenizer->get_token(1);
				// The token behind "pass" is checked before advancing, so the error can be placed
				// at that token and not at "pass" itself.
				if (next != TK::TK_SEMICOLON && next != TK::TK_NEWLINE && next != TK::TK_EOF) {
					_set_error("Expected \";\" or a line break.", tokenizer->get_token_line(1), tokenizer->get_token_column(1));
					return;
				}
				tokenizer->advance();
				(void)_end_statement();
			} break;
			case TK::TK_PR_VAR: {
				_parse_local_var(p_block, p_static);
			} break;
			case TK::TK_CF_IF: {
				_parse_if(p_block, p_static);
			} break;
			case TK::TK_CF_WHILE: {
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					return;
				}
				ControlFlowNode *cf_while = alloc_node<ControlFlowNode>();
				cf_while->cf_type = ControlFlowNode::CF_WHILE;
				cf_while->arguments.push_back(condition);
				cf_while->line = condition->line;
				cf_while->body = _make_sub_block(p_block);
				p_block->statements.push_back(cf_while);
				_parse_sub_block(cf_while->body, p_static, "Expected an indented block after \"while\".");
			} break;
			case TK::TK_CF_FOR: {
				_parse_for(p_block, p_static);
			} break;
			case TK::TK_CF_BREAK: {
				_parse_simple_flow(p_block, ControlFlowNode::CF_BREAK, "Expected end of statement (\"break\").");
			} break;
			case TK::TK_CF_CONTINUE: {
				_parse_simple_flow(p_block, ControlFlowNode::CF_CONTINUE, "Expected end of statement (\"continue\").");
			} break;
			case TK::TK_CF_RETURN: {
				ControlFlowNode *cf_return = alloc_node<ControlFlowNode>();
				cf_return->cf_type = ControlFlowNode::CF_RETURN;
				tokenizer->advance();
				p_block->statements.push_back(cf_return);
				// Trying _end_statement first recognises a bare "return", whose node keeps an
				// empty argument list; _check_return reads that as no value. The break leaves the
				// switch, and the loop goes on with the next statement.
				if (_end_statement()) {
					break;
				}
				Node *value = _parse_and_reduce_expression(p_block, p_static);
				if (!value) {
					return;
				}
				cf_return->arguments.push_back(value);
				if (!_end_statement()) {
					_set_error("Expected end of statement after return expression.");
					return;
				}
			} break;
			case TK::TK_CF_MATCH: {
				_parse_match(p_block, p_static);
			} break;
			case TK::TK_PR_ASSERT: {
				AssertNode *an = alloc_node<AssertNode>();
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_PARENTHESIS_OPEN) {
					_set_error("Expected '(' after assert");
					return;
				}
				// The position of the parenthesis is kept because the number of arguments is known
				// only after the list is read, when the tokenizer has moved past it.
				const int line = tokenizer->get_token_line();
				const int column = tokenizer->get_token_column();
				tokenizer->advance();
				Vector<Node *> args;
				if (!_parse_arguments(p_block, args, p_static, false)) {
					return;
				}
				if (args.empty() || args.size() > 2) {
					_set_error("Wrong number of arguments, expected 1 or 2", line, column);
					return;
				}
				an->condition = args[0];
				// A missing message stays null. Both _reduce_node_type and the visitor in
				// _check_tree_depth accept a null child.
				an->message = args.size() == 2 ? args[1] : nullptr;
				p_block->statements.push_back(an);
				if (!_end_statement()) {
					_set_error("Expected end of statement after \"assert\".");
					return;
				}
			} break;
			case TK::TK_PR_BREAKPOINT: {
				tokenizer->advance();
				p_block->statements.push_back(alloc_node<BreakpointNode>());
				if (!_end_statement()) {
					_set_error("Expected end of statement after \"breakpoint\".");
					return;
				}
			} break;
			default: {
				Node *expression = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expression) {
					return;
				}
				p_block->statements.push_back(expression);
				if (!_end_statement()) {
					// "x := 1" without "var" gets its own text, as the general message would just
					// complain about a colon.
					if (tokenizer->get_token() == TK::TK_COLON && tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
						_set_error("Unexpected ':=', use '=' instead. Expected end of statement after expression.");
					} else {
						_set_error("Expected end of statement after expression, got " + String(TK::get_token_name(tokenizer->get_token())) + " instead");
					}
					return;
				}
			} break;
		}
	}
}

/* Patterns */

// match -> "match" expr ":" INDENT { branch }
void ZVScriptParser::_parse_match(BlockNode *p_block, bool p_static) {
	ControlFlowNode *cf_match = alloc_node<ControlFlowNode>();
	cf_match->cf_type = ControlFlowNode::CF_MATCH;
	tokenizer->advance();
	Node *value = _parse_and_reduce_expression(p_block, p_static);
	if (!value) {
		return;
	}
	cf_match->arguments.push_back(value);
	MatchNode *match = alloc_node<MatchNode>();
	// val_to_match and arguments[0] are one node. The type that _check_block_types works out
	// through arguments[0] is thereby what _transform_match_statement reads from val_to_match.
	match->val_to_match = value;
	cf_match->match = match;
	p_block->statements.push_back(cf_match);

	bool one_line = false;
	// There is no block of ordinary statements to open at this level, hence the null argument.
	// Branches need lines of their own, so the one-line form is an error.
	if (!_enter_indent_block(nullptr, &one_line) || one_line) {
		_set_error("Expected indented pattern matching block after \"match\".");
		return;
	}
	// This block gets no statements. It is the parent of the branch blocks and gives their name
	// lookups a path to the enclosing block.
	BlockNode *branches_block = _make_sub_block(p_block);
	cf_match->body = branches_block;
	_parse_pattern_block(branches_block, match->branches, p_static);
}

// branch -> pattern { "," pattern } ":" block
void ZVScriptParser::_parse_pattern_block(BlockNode *p_block, Vector<PatternBranchNode *> &p_branches, bool p_static) {
	if (!_enter_nesting()) {
		return;
	}
	while (!error_set) {
		const TK::Token tk = tokenizer->get_token();
		if (tk == TK::TK_EOF) {
			depth--;
			return;
		}
		if (tk == TK::TK_NEWLINE) {
			if (!_parse_newline()) {
				depth--;
				return;
			}
			continue;
		}
		PatternBranchNode *branch = alloc_node<PatternBranchNode>();
		branch->body = _make_sub_block(p_block);
		bool has_binding = false;
		while (true) {
			PatternNode *pattern = _parse_pattern(p_static);
			if (!pattern) {
				return;
			}
			has_binding = has_binding || _pattern_has_binding(pattern);
			branch->patterns.push_back(pattern);
			if (tokenizer->get_token() != TK::TK_COMMA) {
				break;
			}
			tokenizer->advance();
		}
		// In "1, var x:" a match through the first pattern would leave x without a value, so a
		// branch that binds may have just one pattern. A binding deep inside an array or
		// dictionary counts too, since _pattern_has_binding searches the whole pattern.
		if (has_binding && branch->patterns.size() > 1) {
			_set_error("Cannot use bindings with multipattern.", branch->line, branch->column);
			return;
		}
		// Bindings are locals of the branch's own block.
		for (PatternNode *p : branch->patterns) {
			// Done before the body is parsed: _local_declared then finds the binding, and a "var
			// x" in a branch that binds x is refused.
			if (!_declare_pattern_bindings(p, branch->body)) {
				return;
			}
		}
		if (!_parse_sub_block(branch->body, p_static, "Expected block in pattern branch")) {
			return;
		}
		p_branches.push_back(branch);
	}
}

bool ZVScriptParser::_pattern_has_binding(const PatternNode *p_pattern) const {
	switch (p_pattern->pt_type) {
		case PatternNode::PT_BIND:
			return true;
		case PatternNode::PT_ARRAY:
			for (const PatternNode *e : p_pattern->array) {
				if (_pattern_has_binding(e)) {
					return true;
				}
			}
			return false;
		case PatternNode::PT_DICTIONARY:
			for (const PatternNode::DictionaryEntry &e : p_pattern->dictionary) {
				// An entry written as a key alone has a null value and can't bind anything.
				if (e.value && _pattern_has_binding(e.value)) {
					return true;
				}
			}
			return false;
		default:
			return false;
	}
}

bool ZVScriptParser::_declare_pattern_bindings(PatternNode *p_pattern, BlockNode *p_body) {
	switch (p_pattern->pt_type) {
		case PatternNode::PT_BIND: {
			// Only this branch's table is asked. "[var a, var a]" fails here, while a binding may
			// have the name of a local in an outer block.
			if (p_body->variables.has(p_pattern->bind)) {
				_set_error("Binding name of '" + String(p_pattern->bind) + "' is already declared in this scope.", p_pattern->line, p_pattern->column);
				return false;
			}
			LocalVarNode *lv = alloc_node<LocalVarNode>();
			lv->name = p_pattern->bind;
			lv->line = p_pattern->line;
			lv->column = p_pattern->column;
			// The binding counts as assigned once, though assign and assign_op are filled in only
			// by _generate_pattern, when the expression for its value is known.
			lv->assignments = 1;
			p_body->variables.insert(lv->name, lv);
			return true;
		}
		case PatternNode::PT_ARRAY:
			for (PatternNode *e : p_pattern->array) {
				if (!_declare_pattern_bindings(e, p_body)) {
					return false;
				}
			}
			return true;
		case PatternNode::PT_DICTIONARY:
			for (const PatternNode::DictionaryEntry &e : p_pattern->dictionary) {
				if (e.value && !_declare_pattern_bindings(e.value, p_body)) {
					return false;
				}
			}
			return true;
		default:
			return true;
	}
}

// pattern -> "var" name | "_" | "[" [ pattern { "," pattern } ] [ "," ".." ] "]"
//          | "{" [ key [ ":" pattern ] { "," ... } ] [ "," ".." ] "}" | constant_expr
ZVScriptParser::PatternNode *ZVScriptParser::_parse_pattern(bool p_static) {
	// Bounds the recursion through _parse_pattern_elements: "[[[1]]]" takes one level for each
	// bracket and one for the 1. The level is given back at the end of the function, on success.
	if (!_enter_nesting()) {
		return nullptr;
	}
	PatternNode *pattern = alloc_node<PatternNode>();
	const TK::Token tk = tokenizer->get_token();
	switch (tk) {
		case TK::TK_PR_VAR: {
			tokenizer->advance();
			if (!tokenizer->is_token_literal(0, true)) {
				_set_error("Expected identifier for binding variable name.");
				return nullptr;
			}
			pattern->pt_type = PatternNode::PT_BIND;
			pattern->bind = tokenizer->get_token_literal();
			tokenizer->advance();
		} break;
		case TK::TK_WILDCARD: {
			pattern->pt_type = PatternNode::PT_WILDCARD;
			tokenizer->advance();
		} break;
		case TK::TK_BRACKET_OPEN:
		case TK::TK_CURLY_BRACKET_OPEN: {
			pattern->pt_type = tk == TK::TK_BRACKET_OPEN ? PatternNode::PT_ARRAY : PatternNode::PT_DICTIONARY;
			tokenizer->advance();
			if (!_parse_pattern_elements(pattern, p_static)) {
				return nullptr;
			}
		} break;
		// A comma promises another pattern, so "1, 2,:" arrives here with the colon as the current
		// token and fails instead of being read as two patterns.
		case TK::TK_PERIOD: // ".." stands only inside brackets or braces
		case TK::TK_COLON:
		case TK::TK_NEWLINE:
		case TK::TK_EOF: {
			_set_error("Not a valid pattern");
			return nullptr;
		}
		default: {
			// Constants, or names and "A.B" of constants and variables.
			Node *value = _parse_and_reduce_expression(pattern, p_static, true);
			if (!value) {
				return nullptr;
			}
			if (value->type == Node::TYPE_OPERATOR) {
				const OperatorNode *op = static_cast<const OperatorNode *>(value);
				if (op->op != OperatorNode::OP_INDEX_NAMED) {
					_set_error("Invalid operator in pattern. Only index (`A.B`) is allowed", value->line, value->column);
					return nullptr;
				}
				// "A.B" (and "A.B.C") names something: its root is a name or a constant.
				const Node *root = op->arguments[0];
				// "A.B.C" is stored as (A.B).C, so the loop steps down the left operands to A. In
				// "f().B" it stops at the call, which is neither a constant nor a name, and the
				// pattern is refused.
				while (root->type == Node::TYPE_OPERATOR && static_cast<const OperatorNode *>(root)->op == OperatorNode::OP_INDEX_NAMED) {
					root = static_cast<const OperatorNode *>(root)->arguments[0];
				}
				if (root->type != Node::TYPE_CONSTANT && root->type != Node::TYPE_IDENTIFIER) {
					_set_error("Only constant expressions or variables allowed in a pattern", root->line, root->column);
					return nullptr;
				}
			} else if (value->type != Node::TYPE_CONSTANT && value->type != Node::TYPE_IDENTIFIER) {
				_set_error("Only constant expressions or variables allowed in a pattern", value->line, value->column);
				return nullptr;
			}
			pattern->pt_type = PatternNode::PT_CONSTANT;
			pattern->constant = value;
		} break;
	}
	depth--;
	return pattern;
}

void ZVScriptParser::_skip_newlines() {
	while (tokenizer->get_token() == TK::TK_NEWLINE) {
		tokenizer->advance();
	}
}

// The elements of an array or dictionary pattern, after its opening bracket:
// array_elements -> [ pattern { "," pattern } ] [ "," ".." ] "]"
// dict_elements  -> [ key [ ":" pattern ] { "," ... } ] [ "," ".." ] "}"
bool ZVScriptParser::_parse_pattern_elements(PatternNode *p_pattern, bool p_static) {
	const bool is_array = p_pattern->pt_type == PatternNode::PT_ARRAY;
	const TK::Token close = is_array ? TK::TK_BRACKET_CLOSE : TK::TK_CURLY_BRACKET_CLOSE;
	// Each turn reads one element with its comma, or the closing bracket. Empty brackets end on
	// the first turn, and a comma right before the closing bracket is accepted because the next
	// turn finds the bracket: "[1, 2,]" equals "[1, 2]".
	while (true) {
		_skip_newlines();
		if (tokenizer->get_token() == close) {
			tokenizer->advance();
			return true;
		}
		if (_at_ignore_rest()) {
			tokenizer->advance(2);
			p_pattern->open_ended = true;
			_skip_newlines();
			if (tokenizer->get_token() != close) {
				_set_error(is_array ? "'..' pattern only allowed at the end of an array pattern" : "'..' pattern only allowed at the end of a dictionary pattern");
				return false;
			}
			// The closing bracket has been seen but not consumed; the next turn takes it and
			// returns. "[1, ..]" thus yields one element with open_ended set, while "[.., 1]"
			// fails just above.
			continue;
		}
		if (is_array) {
			PatternNode *element = _parse_pattern(p_static);
			if (!element) {
				return false;
			}
			p_pattern->array.push_back(element);
		} else {
			Node *key = _parse_and_reduce_expression(p_pattern, p_static, true);
			if (!key) {
				return false;
			}
			// _generate_pattern uses the key node directly as the argument of has() and as the
			// index, so it has to be a constant by now.
			if (key->type != Node::TYPE_CONSTANT) {
				_set_error("Not a constant expression as key", key->line, key->column);
				return false;
			}
			PatternNode::DictionaryEntry entry;
			entry.key = static_cast<ConstantNode *>(key);
			if (tokenizer->get_token() == TK::TK_COLON) {
				tokenizer->advance();
				// Without a colon entry.value stays null, and the pattern just asks for the key to
				// exist, whatever it holds.
				entry.value = _parse_pattern(p_static);
				if (!entry.value) {
					if (!error_set) {
						_set_error("Expected pattern in dictionary value");
					}
					return false;
				}
			}
			p_pattern->dictionary.push_back(entry);
		}
		_skip_newlines();
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
		} else if (tokenizer->get_token() != close) {
			_set_error(is_array ? "Not a valid pattern" : "Not a valid key in pattern");
			return false;
		}
	}
}

bool ZVScriptParser::_at_ignore_rest() const {
	// ".." is read as two period tokens, hence the advance(2) in _parse_pattern_elements.
	return tokenizer->get_token() == TK::TK_PERIOD && tokenizer->get_token(1) == TK::TK_PERIOD;
}

/* Match lowering */

ZVScriptParser::Node *ZVScriptParser::_make_call(Node *p_callee, const StringName &p_method, Node *p_arg) {
	// Builds the argument layout that _reduce_operator_type expects: the callee, then the method
	// name if there is one, then the argument if there is one. typeof(v) gives [typeof, v] and
	// v.size() gives [v, size].
	OperatorNode *call = _make_operator(OperatorNode::OP_CALL, p_callee->line, p_callee->column);
	call->arguments.push_back(p_callee);
	if (p_method != StringName()) {
		call->arguments.push_back(_make_identifier(p_method));
	}
	if (p_arg) {
		call->arguments.push_back(p_arg);
	}
	return call;
}

ZVScriptParser::Node *ZVScriptParser::_make_typeof(Node *p_value) {
	// The type of a constant is known now, so its number takes the place of the call, and the type
	// test made in _generate_pattern has one side less to work out at run time.
	if (p_value->type == Node::TYPE_CONSTANT) {
		return _make_constant(int64_t(static_cast<ConstantNode *>(p_value)->value.get_type()), p_value->line, p_value->column);
	}
	BuiltInFunctionNode *bf = alloc_node<BuiltInFunctionNode>();
	bf->function = ZVScriptFunctions::TYPE_TYPEOF;
	bf->line = p_value->line;
	return _make_call(bf, StringName(), p_value);
}

ZVScriptParser::Node *ZVScriptParser::_make_binary(OperatorNode::Operator p_op, Node *p_a, Node *p_b) {
	OperatorNode *op = _make_operator(p_op, p_a->line, p_a->column);
	op->arguments.push_back(p_a);
	op->arguments.push_back(p_b);
	return op;
}

// The condition under which p_pattern matches p_value (an expression over
// the hidden "#match_value"); bindings are assigned at the top of p_body.
ZVScriptParser::Node *ZVScriptParser::_generate_pattern(PatternNode *p_pattern, Node *p_value, BlockNode *p_body, const DataType &p_value_type) {
	switch (p_pattern->pt_type) {
		case PatternNode::PT_CONSTANT: {
			// Names in the pattern are looked up in the block that holds the match, as
			// current_block is still that block while the patterns are lowered.
			const DataType pattern_type = _reduce_node_type(p_pattern->constant);
			if (error_set) {
				return nullptr;
			}
			// An error needs two known types that fit in neither direction. An int value with the
			// pattern "a" is refused, and so is an int value with 1.0, since no conversion is
			// allowed here.
			if (pattern_type.has_type && p_value_type.has_type && !_is_type_compatible(p_value_type, pattern_type, false) && !_is_type_compatible(pattern_type, p_value_type, false)) {
				_set_error("The pattern type (" + pattern_type.to_string() + ") isn't compatible with the type of the value to match (" + p_value_type.to_string() + ").", p_pattern->line, p_pattern->column);
				return nullptr;
			}
			// The type test comes first so that 1 doesn't match 1.0 and values of unlike types
			// aren't compared with ==. p_value isn't copied: one node becomes the child of several
			// operators, so a pass that changes it in place changes it for all of them.
			Node *same_type = _make_binary(OperatorNode::OP_EQUAL, _make_typeof(p_value), _make_typeof(p_pattern->constant));
			Node *same_value = _make_binary(OperatorNode::OP_EQUAL, p_value, p_pattern->constant);
			return _make_binary(OperatorNode::OP_AND, same_type, same_value);
		}
		case PatternNode::PT_BIND: {
			const Map<StringName, LocalVarNode *>::Element *E = p_body->variables.find(p_pattern->bind);
			if (!E) {
				_set_error("Parser bug...", p_pattern->line, p_pattern->column);
				return nullptr;
			}
			LocalVarNode *lv = E->get();
			IdentifierNode *id = _make_identifier(p_pattern->bind);
			id->line = p_pattern->line;
			id->declared_block = p_body;
			OperatorNode *assign = static_cast<OperatorNode *>(_make_binary(OperatorNode::OP_ASSIGN, id, p_value));
			lv->assign = p_value;
			lv->assign_op = assign;
			// Declaration then assignment, ahead of the branch's own statements.
			p_body->statements.push_front(assign);
			// With several bindings the later ones land in front of the earlier ones, but each
			// declaration stays directly before its own assignment: after binding a and then b,
			// the body starts with b, b's assignment, a, a's assignment.
			p_body->statements.push_front(lv);
			// A binding takes any value, so its part of the condition is a constant true, as for
			// the wildcard.
			return _make_constant(true, p_pattern->line, p_pattern->column);
		}
		case PatternNode::PT_WILDCARD:
		case PatternNode::PT_IGNORE_REST:
			return _make_constant(true, p_pattern->line, p_pattern->column);
		case PatternNode::PT_ARRAY:
		case PatternNode::PT_DICTIONARY: {
			const bool is_array = p_pattern->pt_type == PatternNode::PT_ARRAY;
			const Variant::Type want = is_array ? Variant::ARRAY : Variant::DICTIONARY;
			// A value known to be of another type is refused at once; an untyped one passes and is
			// tested at run time by the first term below.
			if (p_value_type.has_type && (p_value_type.kind != DataType::BUILTIN || p_value_type.builtin_type != want)) {
				_set_error(is_array ? "Cannot match an array pattern with a non-array expression." : "Cannot match an dictionary pattern with a non-dictionary expression.", p_pattern->line, p_pattern->column);
				return nullptr;
			}
			const int count = is_array ? p_pattern->array.size() : p_pattern->dictionary.size();
			Vector<Node *> terms;
			// The order of the terms matters in the left-to-right "and": size() is reached only on
			// a value of the right type, and elements are read only once the size fits.
			terms.push_back(_make_binary(OperatorNode::OP_EQUAL, _make_typeof(p_value), _make_constant(int64_t(want), p_pattern->line, p_pattern->column)));
			Node *size = _make_call(p_value, "size", nullptr);
			// "[1, ..]" asks for size() >= 1, "[1]" for size() == 1.
			terms.push_back(_make_binary(p_pattern->open_ended ? OperatorNode::OP_GREATER_EQUAL : OperatorNode::OP_EQUAL, size, _make_constant(int64_t(count), p_pattern->line, p_pattern->column)));
			for (int i = 0; i < count; i++) {
				PatternNode *sub = nullptr;
				Node *key = nullptr;
				if (is_array) {
					sub = p_pattern->array[i];
					key = _make_constant(int64_t(i), sub->line, sub->column);
				} else {
					sub = p_pattern->dictionary[i].value;
					key = p_pattern->dictionary[i].key;
					// Stands before the terms that read the element, so a missing key ends the
					// test ahead of the lookup.
					terms.push_back(_make_call(p_value, "has", key));
				}
				if (!sub) {
					continue;
				}
				// The value expression grows with the depth: in "[[5]]" the 5 is compared with
				// #match_value[0][0]. The static type of an element isn't known, hence the empty
				// DataType, and a mismatch inside is left to run time.
				Node *element = _make_binary(OperatorNode::OP_INDEX, p_value, key);
				Node *sub_condition = _generate_pattern(sub, element, p_body, DataType());
				if (!sub_condition) {
					return nullptr;
				}
				terms.push_back(sub_condition);
			}
			return _make_chain(OperatorNode::OP_AND, terms, 0, terms.size());
		}
	}
	return nullptr;
}

// Joins terms with and/or, still evaluated left to right. Short chains
// lean left; long ones are split in halves, so that a pattern of many
// elements gives a condition of logarithmic depth for the passes after.
ZVScriptParser::Node *ZVScriptParser::_make_chain(OperatorNode::Operator p_op, const Vector<Node *> &p_terms, int p_from, int p_to) {
	// 20 terms split into 10 and 10 and then into four runs of 5, which nests 6 operators deep
	// where a plain left-leaning chain would nest 19. The range must hold at least one term, since
	// p_terms[p_from] is read without a test; halves of more than 8 terms can't be empty.
	if (p_to - p_from > 8) {
		const int mid = p_from + (p_to - p_from) / 2;
		return _make_binary(p_op, _make_chain(p_op, p_terms, p_from, mid), _make_chain(p_op, p_terms, mid, p_to));
	}
	Node *chain = p_terms[p_from];
	for (int i = p_from + 1; i < p_to; i++) {
		chain = _make_binary(p_op, chain, p_terms[i]);
	}
	return chain;
}

void ZVScriptParser::_transform_match_statement(ControlFlowNode *p_match) {
	MatchNode *match = p_match->match;
	// Relies on _check_block_types having reduced the matched value just before; an untyped value
	// turns the static pattern checks off.
	const DataType value_type = match->val_to_match->get_datatype();
	for (PatternBranchNode *branch : match->branches) {
		Vector<Node *> alternatives;
		for (PatternNode *pattern : branch->patterns) {
			// Each pattern gets its own identifier node for the hidden value. _identifier_type
			// lets this name pass as untyped, so the known type travels separately in value_type.
			IdentifierNode *value = _make_identifier("#match_value");
			value->line = pattern->line;
			Node *c = _generate_pattern(pattern, value, branch->body, value_type);
			if (!c) {
				return;
			}
			alternatives.push_back(c);
		}
		Node *condition = _make_chain(OperatorNode::OP_OR, alternatives, 0, alternatives.size());
		// Nested patterns nest their conditions: the compiler walks these too.
		if (!_check_tree_depth(condition)) {
			return;
		}
		// The body is checked after its patterns are lowered, because _generate_pattern puts the
		// binding declarations at its front and _check_block_types reveals locals in statement
		// order.
		_check_block_types(branch->body);
		if (error_set) {
			return;
		}
		MatchNode::CompiledPatternBranch compiled;
		compiled.compiled_pattern = condition;
		compiled.body = branch->body;
		match->compiled_pattern_branches.push_back(compiled);
	}
}
