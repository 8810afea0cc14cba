/*
 * Parses short scripts with ZVScriptParser and checks the tree, the folded constants or the error
 * that comes out. Most tests are tables: expr(), body() and constant() wrap a fragment in a small
 * script and let TreePrinter turn the result into one line of text, while expect_errors() compares
 * message, line and column. The fixture registers variant methods and scene classes before the
 * first parse, since folding and native class lookup depend on them. script_class_hooks is static
 * state shared by all parsers, so a test that sets a hook has to clear it again.
 */
#include "modules/zvscript/zvscript_parser.h"

#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "scene/register_scene_types.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <string>

using P = ZVScriptParser;

namespace {

// A compact text form of a tree: operators as prefix lists, "(+ a b)";
// calls "(call callee [method] args...)"; statements one per "; ".
class TreePrinter {
public:
	// Prints a constant so that its type shows as well as its value: strings are quoted, whole
	// reals get ".0", and types without a case of their own carry the type name in front. Without
	// this, a fold that gave the string "14" or the real 14.0 would look like the int 14.
	static std::string value(const Variant &p_value) {
		switch (p_value.get_type()) {
			case Variant::STRING:
				return "\"" + std_str(p_value) + "\"";
			case Variant::NIL:
				return "null";
			case Variant::REAL: {
				std::string s = std_str(p_value.stringify());
				// A real whose text has no point gets one: the x of Vector2(1, 2), if written "1",
				// becomes "1.0". Text with an "e" already reads as a real, and the test for "n"
				// leaves "inf" and "nan" as they are.
				return s.find('.') == std::string::npos && s.find('e') == std::string::npos && s.find('n') == std::string::npos ? s + ".0" : s;
			}
			case Variant::BOOL:
				return bool(p_value) ? "true" : "false";
			case Variant::INT:
				return std_str(p_value.stringify());
			default:
				// The type name is followed by the value's own text, giving "Array[1, 2]" or
				// "Vector2(1, 2)". Inside containers that text has no quotes, so {"k": 1} prints
				// as Dictionary{k:1}.
				return std_str(Variant::get_type_name(p_value.get_type())) + std_str(p_value.stringify());
		}
	}

	static const char *op_name(P::OperatorNode::Operator p_op) {
		// Indexed by the value of the Operator enum, so the entries have to stand in the enum's
		// order. An operator added to the enum needs its name at the same place here, or later
		// operators print under a wrong name and the last one reads past the end. Two operators
		// share the text "is", so a printed tree does not tell them apart.
		static const char *names[] = { "call", "parent", "yield", "is", "is", "[]", ".", "neg", "pos", "not", "~", "in", "==", "!=", "<", "<=", ">", ">=", "and", "or",
			"+", "-", "*", "/", "%", "<<", ">>", ":=", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "&", "|", "^", "?:", "else" };
		return names[p_op];
	}

	// Prints one node and, through itself, everything below it. A null child becomes "-" and a
	// node type without a case becomes "?", so an unexpected tree shows up as a text mismatch in
	// the test that printed it.
	static std::string node(const P::Node *p_node) {
		if (!p_node) {
			return "-";
		}
		switch (p_node->type) {
			case P::Node::TYPE_CONSTANT:
				return value(static_cast<const P::ConstantNode *>(p_node)->value);
			case P::Node::TYPE_IDENTIFIER:
				return std_str(static_cast<const P::IdentifierNode *>(p_node)->name);
			case P::Node::TYPE_SELF:
				return "self";
			case P::Node::TYPE_TYPE:
				return std_str(Variant::get_type_name(static_cast<const P::TypeNode *>(p_node)->vtype));
			case P::Node::TYPE_BUILT_IN_FUNCTION:
				// The "@" sets a built-in function apart from a method of the same name: abs(a)
				// prints as (call @abs a), while f(a) prints as (call self f a).
				return "@" + std::string(ZVScriptTokenizer::get_built_in_func_name(static_cast<const P::BuiltInFunctionNode *>(p_node)->function));
			case P::Node::TYPE_ARRAY: {
				std::string s = "[";
				for (const P::Node *e : static_cast<const P::ArrayNode *>(p_node)->elements) {
					// The text starts with the bracket alone, so a size above 1 means that an
					// element has been written and a separating space is due.
					s += (s.size() > 1 ? " " : "") + node(e);
				}
				return s + "]";
			}
			case P::Node::TYPE_DICTIONARY: {
				std::string s = "{";
				for (const P::DictionaryNode::Pair &e : static_cast<const P::DictionaryNode *>(p_node)->elements) {
					// Keys are printed as nodes, which shows what each spelling means: in {a: b, c
					// = n} the first key is the identifier a, the second the string "c".
					s += (s.size() > 1 ? " " : "") + node(e.key) + ":" + node(e.value);
				}
				return s + "}";
			}
			case P::Node::TYPE_OPERATOR: {
				const P::OperatorNode *op = static_cast<const P::OperatorNode *>(p_node);
				std::string s = std::string("(") + op_name(op->op);
				for (const P::Node *a : op->arguments) {
					s += " " + node(a);
				}
				return s + ")";
			}
			case P::Node::TYPE_CAST: {
				const P::CastNode *c = static_cast<const P::CastNode *>(p_node);
				return "(as " + node(c->source_node) + " " + std_str(c->cast_type.to_string()) + ")";
			}
			case P::Node::TYPE_LOCAL_VAR: {
				const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(p_node);
				// The type appears when it was written and also when ":=" inferred it. The initial
				// value is not part of this node; it follows in the block as an assignment of its
				// own.
				return "var " + std_str(lv->name) + (lv->datatype.has_type ? ":" + std_str(lv->datatype.to_string()) : "");
			}
			case P::Node::TYPE_BLOCK:
				return block(static_cast<const P::BlockNode *>(p_node));
			case P::Node::TYPE_ASSERT: {
				const P::AssertNode *a = static_cast<const P::AssertNode *>(p_node);
				return "assert " + node(a->condition) + (a->message ? " " + node(a->message) : "");
			}
			case P::Node::TYPE_BREAKPOINT:
				return "breakpoint";
			case P::Node::TYPE_CONTROL_FLOW:
				return flow(static_cast<const P::ControlFlowNode *>(p_node));
			default:
				return "?";
		}
	}

	// Prints the keyword, then the arguments, then the blocks. What the arguments are depends on
	// the keyword: the condition for "if" and "while", the variable and the iterated value for
	// "for", the value for "return" if there is one.
	static std::string flow(const P::ControlFlowNode *p_cf) {
		// Indexed by cf_type, so the order has to follow that enum, as with the operator names.
		static const char *names[] = { "if", "for", "while", "break", "continue", "return", "match" };
		std::string s = names[p_cf->cf_type];
		for (const P::Node *a : p_cf->arguments) {
			s += " " + node(a);
		}
		// For a match the lowered conditions are printed, not the patterns as written, each with
		// the block that runs when it holds. This returns early because the branches hold the
		// blocks here, and body and body_else are not looked at.
		if (p_cf->cf_type == P::ControlFlowNode::CF_MATCH) {
			s += " {";
			for (int i = 0; i < p_cf->match->compiled_pattern_branches.size(); i++) {
				const P::MatchNode::CompiledPatternBranch &b = p_cf->match->compiled_pattern_branches[i];
				s += (i ? " | " : "") + node(b.compiled_pattern) + " => " + block(b.body);
			}
			return s + "}";
		}
		if (p_cf->body) {
			s += " " + block(p_cf->body);
		}
		// An elif has no keyword in the tree: it prints as an else block holding another if, as in
		// "else {if b {...}}".
		if (p_cf->body_else) {
			s += " else " + block(p_cf->body_else);
		}
		return s;
	}

	// Statements without the new-line markers.
	static std::string block(const P::BlockNode *p_block) {
		std::string s = "{";
		for (const P::Node *n : p_block->statements) {
			// The parser keeps line markers among the statements. Skipping them lets the same
			// expected text serve sources that differ in blank lines or in the use of ";".
			if (n->type == P::Node::TYPE_NEWLINE) {
				continue;
			}
			s += (s.size() > 1 ? "; " : "") + node(n);
		}
		return s + "}";
	}
};

const P::ClassNode *root(const P &p_parser) {
	// The cast relies on the root of a parsed script being a class node. The tree belongs to the
	// parser, so the pointer must not be used after the parser is cleared, reused or destroyed.
	return static_cast<const P::ClassNode *>(p_parser.get_parse_tree());
}

// Looks among the ordinary functions first and the static ones after them, and gives nullptr if
// neither list has the name. Several callers use the result without a check, which holds only as
// long as their source declares the function.
const P::FunctionNode *function(const P::ClassNode *p_class, const char *p_name) {
	for (const P::FunctionNode *f : p_class->functions) {
		if (f->name == StringName(p_name)) {
			return f;
		}
	}
	for (const P::FunctionNode *f : p_class->static_functions) {
		if (f->name == StringName(p_name)) {
			return f;
		}
	}
	return nullptr;
}

// The body of "func f()" holding the given lines, printed.
std::string body(const std::string &p_lines) {
	P parser;
	const std::string src = "func f(a, b, c, n, x, y):\n" + p_lines;
	// A failed parse is returned as text beginning with "error: ". In a table test it then shows
	// as a mismatch that contains the parser's message, and expr() recognises it by that
	// beginning.
	if (parser.parse(String::utf8(src.c_str())) != OK) {
		return "error: " + std_str(parser.get_error());
	}
	// The text is built while the parser is still alive, as the tree goes with it on return.
	return TreePrinter::block(function(root(parser), "f")->body);
}

// One expression statement in a function, printed.
std::string expr(const std::string &p_expr) {
	std::string b = body("\t" + p_expr + "\n");
	// rfind() with position 0 tests only the start of the string. An error has no braces around
	// it, so it has to leave before the first and last characters are cut off.
	if (b.rfind("error", 0) == 0) {
		return b;
	}
	// Removes the block's braces: "{(+ a b)}" becomes "(+ a b)".
	return b.substr(1, b.size() - 2);
}

// The folded value of "const C = <expr>".
std::string constant(const std::string &p_expr) {
	// A const declaration obliges the parser to reduce the expression to one value, so whatever
	// cannot be reduced comes back as an error text instead of a tree. That lets one table hold
	// both results and refusals.
	P parser;
	const std::string src = "const C = " + p_expr + "\n";
	if (parser.parse(String::utf8(src.c_str())) != OK) {
		return "error: " + std_str(parser.get_error());
	}
	const P::ClassNode::Constant &c = root(parser)->constant_expressions[StringName("C")];
	return TreePrinter::node(c.expression);
}

// One source with the error expected from it. Lines and columns count from 1 and a tab is one
// column: in "\ta = b = 1" the second "=" stands at column 8. The message has to match in full,
// punctuation and spacing included.
struct ErrorCase {
	const char *src;
	const char *error;
	int line;
	int column; // 0: not checked
};

// Each source gets a parser of its own, so no error is carried into the next case, and the EXPECT
// checks let the rest of the table run after a mismatch. p_self_path is the path the source is
// parsed under; the empty default stands for a script without a file.
void expect_errors(const ErrorCase *p_cases, int p_count, const char *p_self_path = "") {
	for (int i = 0; i < p_count; i++) {
		const ErrorCase &c = p_cases[i];
		SCOPED_TRACE(c.src);
		P parser;
		EXPECT_EQ(parser.parse(String::utf8(c.src), "res://", false, p_self_path), ERR_PARSE_ERROR);
		EXPECT_EQ(std_str(parser.get_error()), c.error);
		EXPECT_EQ(parser.get_error_line(), c.line);
		// A case with column 0 still has its line and message compared; only the position within
		// the line is left open.
		if (c.column) {
			EXPECT_EQ(parser.get_error_column(), c.column);
		}
	}
}

struct TextCase {
	const char *src;
	const char *expected;
};

// Parsing folds constructor calls (the variant call registry) and
// resolves native classes such as Node (the scene classes).
class ZVScriptParserTest : public testing::Test {
	// Remembers whether this suite registered the variant methods. Teardown then removes only what
	// was added here and leaves a registration made by another suite in place.
	static inline bool registered_here = false;

protected:
	static void SetUpTestSuite() {
		// The length method of String serves as the probe for the whole registry: if it is there,
		// the methods are taken to be registered already.
		if (!Variant::has_method(Variant::STRING, "length")) {
			Variant::register_variant_methods();
			registered_here = true;
		}
		// The scene classes are registered when Node is not known yet and are not removed at
		// teardown, so a later suite, or a second run of this one, finds them and skips this step.
		if (!ClassDB::class_exists("Node")) {
			register_scene_types();
		}
	}
	static void TearDownTestSuite() {
		if (registered_here) {
			Variant::unregister_variant_methods();
			registered_here = false;
		}
	}
};

} // namespace

TEST_F(ZVScriptParserTest, PrecedenceAndAssociativity) {
	// The nesting of the printed lists shows the grouping. "a - b - c" gives (- (- a b) c), so
	// subtraction groups to the left; "a if b else c if n else x" gives (?: b a (?: n c x)), so
	// the ternary groups to the right and its condition is printed first. "not a == b" negates the
	// whole comparison. Among the bit operators "&" binds tighter than "^", and "^" tighter than
	// "|". The $ forms turn into a get_node call on self with a NodePath constant.
	const TextCase cases[] = {
		{ "a + b * c", "(+ a (* b c))" },
		{ "a * b + c", "(+ (* a b) c)" },
		{ "a - b - c", "(- (- a b) c)" },
		{ "-a * b", "(* (neg a) b)" },
		{ "not a == b", "(not (== a b))" },
		{ "a or b and c", "(or a (and b c))" },
		{ "x is Node and y", "(and (is x Node) y)" },
		{ "x is int", "(is x int)" },
		{ "a if b else c if n else x", "(?: b a (?: n c x))" },
		{ "a << b + c", "(<< a (+ b c))" },
		{ "a & b ^ c | n", "(| (^ (& a b) c) n)" },
		{ "a < b == c", "(== (< a b) c)" },
		{ "a in b and c", "(and (in a b) c)" },
		{ "~a + b", "(+ (~ a) b)" },
		{ "- - a", "(neg (neg a))" },
		{ "not not a", "(not (not a))" },
		{ "a = b + c", "(= a (+ b c))" },
		{ "a += b if c else n", "(+= a (?: c b n))" },
		{ "a.b.c", "(. (. a b) c)" },
		{ "a[b][c]", "([] ([] a b) c)" },
		{ "a.f(b)[c]", "([] (call a f b) c)" },
		{ "f(a, b)", "(call self f a b)" },
		{ ".f(a)", "(parent f a)" },
		{ "x as Node", "(as x Node)" },
		{ "$Path/To", "(call self get_node NodePathPath/To)" },
		{ "$\"A/B\"", "(call self get_node NodePathA/B)" },
		{ "(a + b) * c", "(* (+ a b) c)" },
		{ "[a, b,]", "[a b]" },
		{ "{a: b, c = n}", "{a:b \"c\":n}" },
		{ "Vector2(a, b)", "(call Vector2 a b)" },
		{ "abs(a)", "(call @abs a)" },
	};
	for (const TextCase &c : cases) {
		SCOPED_TRACE(c.src);
		EXPECT_EQ(expr(c.src), c.expected);
	}
}

TEST_F(ZVScriptParserTest, ConstantFolding) {
	// The rows cover values, types and refusals. The dictionary with the keys 1, "1" and 1.0 has
	// length 3, so keys of different types stay apart. sin(0) gives a real and abs(-3) stays an
	// int. The smallest 64-bit integer divided by -1 has no 64-bit result: the fold gives the same
	// number back and the remainder is 0, whereas a processor's divide instruction may trap. A
	// zero divisor is refused, and randi() is not accepted as constant.
	const TextCase cases[] = {
		{ "2 + 3 * 4", "14" },
		{ "-2 * 3", "-6" },
		{ "[1, 2]", "Array[1, 2]" },
		{ "{\"k\": 1}", "Dictionary{k:1}" },
		{ "len({1: \"i\", \"1\": \"s\", 1.0: \"r\"})", "3" },
		{ "Vector2(1, 2).x", "1.0" },
		{ "Vector2(1, 2)", "Vector2(1, 2)" },
		{ "[1, [2]][1][0]", "2" },
		{ "1 if true else 2", "1" },
		{ "\"a\" + \"b\"", "\"ab\"" },
		{ "7 % 3", "1" },
		{ "1 << 4", "16" },
		{ "not true", "false" },
		{ "PI", "3.141593" },
		{ "Vector2.ZERO", "Vector2(0, 0)" },
		// The operators' own rules, never the processor's division.
		{ "-9223372036854775807 - 1", "-9223372036854775808" },
		{ "(-9223372036854775807 - 1) / -1", "-9223372036854775808" },
		{ "(-9223372036854775807 - 1) % -1", "0" },
		{ "1 / 0", "error: Invalid operands for operator" },
		{ "1 % 0", "error: Invalid operands for operator" },
		{ "sin(0)", "0.0" },
		{ "abs(-3)", "3" },
		{ "len([1, 2, 3])", "3" },
		{ "str(1) + \"x\"", "\"1x\"" },
		{ "sqrt()", "error: Too few arguments for 'sqrt' intrinsic function." },
		{ "sqrt(1, 2)", "error: Too many arguments for 'sqrt' intrinsic function." },
		{ "randi()", "error: Expected a constant expression." },
		{ "int(1, 2, 3)", "error: Invalid arguments for 'int' constructor." },
		{ "Vector2(\"a\", 1)", "error: Invalid argument (#1) for 'Vector2' constructor." },
		{ "Vector2(1, 2).q", "error: invalid index 'q' in constant expression" },
		{ "[1][5]", "error: invalid index in constant expression" },
		{ "-\"a\"", "error: Invalid operand for unary operator" },
		{ "self", "error: \"self\" isn't allowed in a static function or constant expression." },
	};
	for (const TextCase &c : cases) {
		SCOPED_TRACE(c.src);
		EXPECT_EQ(constant(c.src), c.expected);
	}
}

TEST_F(ZVScriptParserTest, ConstantsRefersToEarlierConstantsAndEnums) {
	P parser;
	// B is 2 * 3 = 6. The unnamed enum counts on from the last given value, so X, Y and Z are 0, 5
	// and 6 and become constants of the class. Named is a dictionary with Q at 1, which makes R 1
	// + 6 = 7.
	ASSERT_EQ(parser.parse("const A = 2\nconst B = A * 3\nenum { X, Y = 5, Z }\nenum Named { P, Q }\nconst R = Named.Q + Z\n"), OK) << std_str(parser.get_error());
	const P::ClassNode *c = root(parser);
	// Reads the folded value by name from the class node, which lives as long as the parser above.
	auto value = [&](const char *p_name) { return TreePrinter::node(c->constant_expressions[StringName(p_name)].expression); };
	EXPECT_EQ(value("B"), "6");
	EXPECT_EQ(value("X"), "0");
	EXPECT_EQ(value("Z"), "6");
	EXPECT_EQ(value("Named"), "Dictionary{P:0, Q:1}");
	EXPECT_EQ(value("R"), "7");
	EXPECT_FALSE(c->constant_expressions.has(StringName("P"))); // named enums add only their dictionary
}

// Outside a constant, a literal container must be built anew every time it
// is evaluated, so it stays a literal node.
TEST_F(ZVScriptParserTest, ContainerLiteralsOutsideConstantsStayFresh) {
	// The difference shows in the text: a literal node prints as [1 2], while a folded constant
	// would print as Array[1, 2]. The same holds for {1:2} against a folded dictionary.
	EXPECT_EQ(body("\tvar l = []\n\tvar m = [1, 2]\n\tvar d = {1: 2}\n"), "{var l; (= l []); var m; (= m [1 2]); var d; (= d {1:2})}");
}

TEST_F(ZVScriptParserTest, Statements) {
	// A declaration with a value yields two statements, the variable and the assignment. A line
	// such as "if a: f(); g()" puts both calls into the if, and h() on the next line is outside
	// it. Blank lines do not end a block, and a line break inside parentheses does not end a
	// statement. "pass" leaves nothing behind, so its block prints as {}.
	const TextCase cases[] = {
		{ "\tpass\n", "{}" },
		{ "\tvar v = 1\n", "{var v; (= v 1)}" },
		// Never the old content of a reused slot: nil, or the type's zero.
		{ "\tvar v\n", "{var v; (= v null)}" },
		{ "\tvar v: int\n\tv += 1\n", "{var v:int; (= v 0); (+= v 1)}" },
		{ "\tvar v: String\n", "{var v:String; (= v \"\")}" },
		{ "\tvar v := 2.5\n", "{var v:float; (= v 2.5)}" },
		{ "\tif a:\n\t\tf()\n\telif b:\n\t\tg()\n\telse:\n\t\th()\n", "{if a {(call self f)} else {if b {(call self g)} else {(call self h)}}}" },
		{ "\tif a: pass\n\tf()\n", "{if a {}; (call self f)}" },
		{ "\tif a: f(); g()\n\th()\n", "{if a {(call self f); (call self g)}; (call self h)}" },
		{ "\twhile a:\n\t\tbreak\n\t\tcontinue\n", "{while a {break; continue}}" },
		{ "\tfor i in a:\n\t\tf(i)\n", "{for i a {(call self f i)}}" },
		{ "\treturn\n", "{return}" },
		{ "\treturn a + 1\n", "{return (+ a 1)}" },
		{ "\tassert(a)\n\tassert(a, \"m\")\n", "{assert a; assert a \"m\"}" },
		{ "\tbreakpoint\n", "{breakpoint}" },
		{ "\tf(); g()\n", "{(call self f); (call self g)}" },
		{ "\tvar s = yield()\n", "{var s; (= s (yield))}" },
		{ "\tyield(a, \"done\")\n", "{(yield a \"done\")}" },
		{ "\tif a:\n\n\t\tf()\n\n\tg()\n", "{if a {(call self f)}; (call self g)}" },
		{ "\tf(a,\n\t\t\tb)\n", "{(call self f a b)}" },
		{ "\tif a:\n\t\tif b:\n\t\t\tf()\n\tg()\n", "{if a {if b {(call self f)}}; (call self g)}" },
	};
	for (const TextCase &c : cases) {
		SCOPED_TRACE(c.src);
		EXPECT_EQ(body(c.src), c.expected);
	}
}

// Small constant ranges become the vectors the machine iterates directly;
// bounds a 32-bit float cannot hold exactly keep the range() call.
TEST_F(ZVScriptParserTest, ForOverRange) {
	// A 32-bit float holds every whole number up to 16777216, which is 2^24, but not 16777217. So
	// range(0, 16777216) may become a Vector2, while one step further keeps the call, as does the
	// fractional start 0.5. A single constant bound becomes a plain int and needs no such limit:
	// 2.5 is cut to 2, and 1000000000000 is kept. With one variable bound only the conversion to
	// int is left.
	const TextCase cases[] = {
		{ "range(3)", "3" },
		{ "range(2.5)", "2" },
		{ "range(1, 5)", "Vector2(1, 5)" },
		{ "range(10, 0, -2)", "Vector3(10, 0, -2)" },
		{ "range(n)", "(call int n)" },
		{ "range(0, n)", "(call @range 0 n)" },
		{ "range(0, 16777216)", "Vector2(0, 16777216)" },
		{ "range(0, 16777217)", "(call @range 0 16777217)" },
		{ "range(-16777217, 0)", "(call @range -16777217 0)" },
		{ "range(0, 10000000000)", "(call @range 0 10000000000)" },
		{ "range(0.5, 3)", "(call @range 0.5 3)" },
		{ "range(1000000000000)", "1000000000000" },
	};
	for (const TextCase &c : cases) {
		SCOPED_TRACE(c.src);
		// The loop variable is named t because the wrapper's parameters already take a, b, c, n, x
		// and y, and a second declaration of one of them would be refused.
		const std::string b = body(std::string("\tfor t in ") + c.src + ":\n\t\tpass\n");
		EXPECT_EQ(b, std::string("{for t ") + c.expected + " {}}");
	}
}

TEST_F(ZVScriptParserTest, MatchPatternsLowerToConditions) {
	P parser;
	// The five branches cover alternatives, an array with a binding, a dictionary with and without
	// a value pattern, an open-ended array and the wildcard. Their order in the source is the
	// index used below.
	ASSERT_EQ(parser.parse("func f(x):\n\tmatch x:\n\t\t1, 2:\n\t\t\tpass\n\t\t[1, var y]:\n\t\t\tprint(y)\n\t\t{\"k\": _, \"j\"}:\n\t\t\tpass\n\t\t[1, ..]:\n\t\t\tpass\n\t\t_:\n\t\t\tpass\n"), OK) << std_str(parser.get_error());
	const P::ControlFlowNode *cf = nullptr;
	for (const P::Node *n : function(root(parser), "f")->body->statements) {
		// The match is searched for rather than taken as the first statement, because line markers
		// stand in the same list.
		if (n->type == P::Node::TYPE_CONTROL_FLOW) {
			cf = static_cast<const P::ControlFlowNode *>(n);
		}
	}
	ASSERT_TRUE(cf);
	// The count has to be right before the lambdas below index the branches; an ASSERT ends the
	// test here if it is not.
	ASSERT_EQ(cf->match->compiled_pattern_branches.size(), 5);
	auto branch = [&](int i) { return TreePrinter::node(cf->match->compiled_pattern_branches[i].compiled_pattern); };
	auto branch_body = [&](int i) { return TreePrinter::block(cf->match->compiled_pattern_branches[i].body); };
	// Alternatives are joined with "or". Each value test is preceded by a type test, where 2 is
	// the type number of int, so the real 1.0 does not match the pattern 1. The later branches
	// show 19 for Array and 18 for Dictionary in the same place.
	EXPECT_EQ(branch(0), "(or (and (== (call @typeof #match_value) 2) (== #match_value 1)) (and (== (call @typeof #match_value) 2) (== #match_value 2)))");
	// Exactly two elements; the binding is assigned before the branch runs.
	EXPECT_EQ(branch(1), "(and (and (and (== (call @typeof #match_value) 19) (== (call #match_value size) 2)) (and (== (call @typeof ([] #match_value 0)) 2) (== ([] #match_value 0) 1))) true)");
	// The name y exists only inside this branch: it is declared at the top of the block and takes
	// element 1 of the matched value. In the condition the binding adds nothing but "true", as it
	// accepts whatever stands there.
	EXPECT_EQ(branch_body(1), "{var y; (= y ([] #match_value 1)); (call @print y)}");
	// Without ".." the size has to be exactly 2. Both keys have to be present; the "_" after "k"
	// accepts any value and lowers to true, and "j", which has no value pattern, ends with the
	// has() test.
	EXPECT_EQ(branch(2), "(and (and (and (and (== (call @typeof #match_value) 18) (== (call #match_value size) 2)) (call #match_value has \"k\")) true) (call #match_value has \"j\"))");
	// ".." is no element: at least one, not at least two.
	EXPECT_EQ(branch(3), "(and (and (== (call @typeof #match_value) 19) (>= (call #match_value size) 1)) (and (== (call @typeof ([] #match_value 0)) 2) (== ([] #match_value 0) 1)))");
	// The wildcard tests nothing, not even the type, so the branch takes whatever the earlier ones
	// left.
	EXPECT_EQ(branch(4), "true");
}

TEST_F(ZVScriptParserTest, ClassBody) {
	P parser;
	// One class body with the kinds of members a script can declare. The checks below go by
	// position: speed, level, choice, flags, n, r, g and typed are variables 0 to 7, so a variable
	// added in the middle shifts the ones after it. inner_v belongs to Inner and is not counted.
	const char *src =
			"tool\n"
			"extends Node\n"
			"signal hit(a, b)\n"
			"signal done\n"
			"export var speed = 2.5\n"
			"export(int, 1, 10, 2) var level = 1\n"
			"export(String, \"A\", \"B\") var choice = \"A\"\n"
			"export(int, FLAGS, \"X\", \"Y\") var flags = 0\n"
			"onready var n = $Child\n"
			"remote var r = 1\n"
			"var g setget set_g, get_g\n"
			"var typed: int\n"
			"\"\"\"a lone string is a comment\"\"\"\n"
			"class Inner extends Reference:\n"
			"\tvar inner_v = 1\n"
			"\tfunc m():\n"
			"\t\treturn inner_v\n"
			"static func s(a: int = 1) -> int:\n"
			"\treturn a\n"
			"puppet func p():\n"
			"\tpass\n"
			"func set_g(v):\n"
			"\tg = v\n"
			"func get_g():\n"
			"\treturn g\n"
			"func _init(a = 1).():\n"
			"\tpass\n";
	// The checks below follow pointers into the tree, so a failed parse has to stop the test here.
	// The message and line are printed to show which part of the long source was refused.
	ASSERT_EQ(parser.parse(src, "res://", false, "res://x.zv"), OK) << std_str(parser.get_error()) << " line " << parser.get_error_line();
	const P::ClassNode *c = root(parser);
	EXPECT_TRUE(parser.is_tool_script());
	EXPECT_TRUE(c->extends_used);
	ASSERT_EQ(c->extends_class.size(), 1);
	EXPECT_EQ(c->base_type.to_string(), String("Node"));
	ASSERT_EQ(c->_signals.size(), 2);
	EXPECT_EQ(c->_signals[0].arguments.size(), 2);
	ASSERT_EQ(c->variables.size(), 8);
	// The export has no type written; it is taken from the default value 2.5.
	EXPECT_EQ(c->variables[0]._export.type, Variant::REAL);
	EXPECT_EQ(c->variables[0].default_value, Variant(2.5));
	EXPECT_EQ(c->variables[1]._export.hint, PROPERTY_HINT_RANGE);
	// The range hint's numbers are joined by commas in source order: lower bound, upper bound,
	// step.
	EXPECT_EQ(std_str(c->variables[1]._export.hint_string), "1,10,2");
	EXPECT_EQ(c->variables[2]._export.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(std_str(c->variables[2]._export.hint_string), "A,B");
	EXPECT_EQ(c->variables[3]._export.hint, PROPERTY_HINT_FLAGS);
	EXPECT_EQ(std_str(c->variables[3]._export.hint_string), "X,Y");
	EXPECT_EQ(c->variables[5].rpc_mode, P::RPC_MODE_REMOTE);
	EXPECT_EQ(std_str(c->variables[6].setter), "set_g");
	EXPECT_EQ(std_str(c->variables[6].getter), "get_g");
	EXPECT_EQ(std_str(c->variables[7].data_type.to_string()), "int");
	// onready values go to the ready block, the others to the initialiser.
	EXPECT_EQ(TreePrinter::block(c->ready), "{(:= n (call self get_node NodePathChild))}");
	// typed has no value but does have a type, so it is set to 0 here. g has neither, and no
	// assignment is made for it. n is missing because its value belongs to the ready block.
	EXPECT_EQ(TreePrinter::block(c->initializer), "{(:= speed 2.5); (:= level 1); (:= choice \"A\"); (:= flags 0); (:= r 1); (:= typed 0)}");
	ASSERT_EQ(c->subclasses.size(), 1);
	// An inner class points back to the class it stands in.
	EXPECT_EQ(c->subclasses[0]->owner, c);
	EXPECT_EQ(std_str(c->subclasses[0]->name), "Inner");
	const P::FunctionNode *s = function(c, "s");
	ASSERT_TRUE(s);
	EXPECT_TRUE(s->_static);
	EXPECT_EQ(std_str(s->return_type.to_string()), "int");
	ASSERT_EQ(s->default_values.size(), 1);
	// A default argument is stored as an assignment to the parameter, not as the bare value.
	EXPECT_EQ(TreePrinter::node(s->default_values[0]), "(= a 1)");
	EXPECT_EQ(function(c, "p")->rpc_mode, P::RPC_MODE_PUPPET);
	// The ".()" after the parameter list becomes a call of the parent's _init in the body, even
	// with no arguments given; "pass" adds nothing to it.
	EXPECT_EQ(TreePrinter::block(function(c, "_init")->body), "{(parent _init)}");
}

TEST_F(ZVScriptParserTest, ExportHints) {
	// One export declaration with the three things it must produce: the exported type, the hint
	// and the hint's text.
	struct HintCase {
		const char *src;
		Variant::Type type;
		int hint;
		const char *hint_string;
	};
	// A single number in a range hint is the upper bound, with 0 below it: "float, 10" gives
	// "0,10". For an array the element's type number comes first, so int gives "2:", and an array
	// of arrays starts with "19:" followed by the description of the inner element. An enum
	// dictionary lists names with values and splits FirstValue into "First Value"; with FLAGS only
	// the names are listed. A resource hint narrower than the declared type wins, as PackedScene
	// does over Resource.
	const HintCase cases[] = {
		{ "export(int) var v", Variant::INT, PROPERTY_HINT_NONE, "" },
		{ "export var v: String", Variant::STRING, PROPERTY_HINT_NONE, "" },
		{ "export var v := Color(1, 0, 0)", Variant::COLOR, PROPERTY_HINT_NONE, "" },
		{ "export(float, 10) var v", Variant::REAL, PROPERTY_HINT_RANGE, "0,10" },
		{ "export(float, -1, 1) var v", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1" },
		{ "export(float, EXP, 1, 100, 2) var v", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "1,100,2" },
		{ "export(float, EASE) var v", Variant::REAL, PROPERTY_HINT_EXP_EASING, "" },
		{ "export(int, LAYERS_2D_PHYSICS) var v", Variant::INT, PROPERTY_HINT_LAYERS_2D_PHYSICS, "" },
		{ "export(String, FILE, \"*.txt\") var v", Variant::STRING, PROPERTY_HINT_FILE, "*.txt" },
		{ "export(String, DIR) var v", Variant::STRING, PROPERTY_HINT_DIR, "" },
		{ "export(String, MULTILINE) var v", Variant::STRING, PROPERTY_HINT_MULTILINE_TEXT, "" },
		{ "export(Color, RGB) var v", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "" },
		{ "export(Array, int) var v", Variant::ARRAY, 24, "2:" },
		{ "export var v: Resource", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Resource" },
		{ "export(Resource) var v: Resource", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Resource" },
		{ "export(PackedScene) var v: Resource", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "PackedScene" },
		{ "export(Array, Array, float, 0, 1) var v", Variant::ARRAY, 24, "19:3/1:0,1" },
		{ "const E = {\"FirstValue\": 0, \"Second\": 4}\nexport(E) var v", Variant::INT, PROPERTY_HINT_ENUM, "First Value:0,Second:4" },
		{ "const E = {\"A\": 1, \"B\": 2}\nexport(E, FLAGS) var v", Variant::INT, PROPERTY_HINT_FLAGS, "A,B" },
	};
	for (const HintCase &c : cases) {
		SCOPED_TRACE(c.src);
		P parser;
		ASSERT_EQ(parser.parse(c.src), OK) << std_str(parser.get_error());
		// Index 0 also fits the sources that begin with a const, since constants are kept apart
		// from the variables.
		const P::ClassNode::Member &m = root(parser)->variables[0];
		EXPECT_EQ(m._export.type, c.type);
		// Compared as ints because the table gives some hints by name and others as a plain
		// number.
		EXPECT_EQ(int(m._export.hint), c.hint);
		EXPECT_EQ(std_str(m._export.hint_string), c.hint_string);
		// A default value, where there is one, must have the exported type. Array exports are
		// exempt: for them the expected side is the default's own type.
		if (m.expression) {
			EXPECT_EQ(m.default_value.get_type(), c.type == Variant::ARRAY ? m.default_value.get_type() : c.type);
		}
	}
}

TEST_F(ZVScriptParserTest, SyntaxErrors) {
	const ErrorCase cases[] = {
		{ "func f():\n\ta = b = 1\n", "Unexpected assign.", 2, 8 },
		{ "func f():\n\tx as int = 1\n", "Unexpected assign.", 2, 11 },
		{ "func f():\n\tf(a = 1)\n", "Unexpected assign.", 2, 6 },
		{ "func f(a = 1, b):\n\tpass\n", "Default parameter expected.", 1, 16 },
		{ "func f(a, a):\n\tpass\n", "The argument name \"a\" is defined multiple times.", 1, 11 },
		{ "func f()\n\tpass\n", "':' expected at end of line.", 1, 8 },
		{ "func f():\npass\n", "Indented block expected.", 2, 0 },
		{ "func f():\n\tif x:\n\tpass\n", "Expected an indented block after \"if\".", 3, 0 },
		{ "func f():\n  pass\n\tpass\n", "Mixed tabs and spaces in indentation.", 3, 1 },
		{ "func f():\n\t\tpass\n  pass\n", "Mixed tabs and spaces in indentation.", 3, 1 },
		{ "func f():\n\t\tpass\n\tpass\n", "Unindent does not match any outer indentation level.", 3, 1 },
		{ "var a = 1\n\tvar b\n", "Unexpected indentation.", 2, 1 },
		{ "func f():\n\tpass x\n", "Expected \";\" or a line break.", 2, 7 },
		{ "func f():\n\tvar 1\n", "Expected an identifier for the local variable name.", 2, 6 },
		{ "func f(a):\n\tvar a\n", "Variable \"a\" already defined in the scope (at line 1).", 2, 0 },
		{ "func f():\n\tvar v = 1\n\tif v:\n\t\tvar v\n", "Variable \"v\" already defined in the scope (at line 2).", 4, 0 },
		{ "func f():\n\tf() g()\n", "Expected end of statement after expression, got Identifier instead", 2, 6 },
		{ "func f():\n\tv := 1\n", "Unexpected ':=', use '=' instead. Expected end of statement after expression.", 2, 0 },
		{ "func f():\n\tfor 1 in a:\n\t\tpass\n", "Identifier expected after \"for\".", 2, 6 },
		{ "func f():\n\tfor i a:\n\t\tpass\n", "\"in\" expected after identifier.", 2, 8 },
		{ "func f():\n\tassert a\n", "Expected '(' after assert", 2, 9 },
		{ "func f():\n\tassert(1, 2, 3)\n", "Wrong number of arguments, expected 1 or 2", 2, 8 },
		{ "func f():\n\tbreak 1\n", "Expected end of statement (\"break\").", 2, 8 },
		{ "func f():\n\treturn 1 2\n", "Expected end of statement after return expression.", 2, 11 },
		{ "func f():\n\t* 2\n", "Error parsing expression, misplaced: '*'", 2, 2 },
		{ "func f():\n\t(1\n", "Expected ')' in expression", 3, 0 },
		{ "func f():\n\t[1 2]\n", "',' or ']' expected", 2, 5 },
		{ "func f():\n\t{1: 2, 1: 3}\n", "Duplicate key found in Dictionary literal", 2, 0 },
		{ "func f():\n\t{1 2}\n", "':' expected", 2, 5 },
		{ "func f():\n\ta if b\n", "Expected else after ternary if.", 2, 4 },
		{ "func f():\n\ta else b\n", "Unexpected operator", 2, 4 },
		{ "func f():\n\t1 = 2\n", "Can't assign to constant", 2, 4 },
		{ "func f():\n\tself = 2\n", "Can't assign to self.", 2, 7 },
		{ "func f():\n\ta + 1 = 2\n", "Can't assign to an expression", 2, 8 },
		{ "func f():\n\ta.\n", "Expected identifier as member", 2, 3 },
		{ "func f():\n\t$\n", "Path expected after $.", 3, 1 },
		{ "func f():\n\tpreload(1)\n", "expected string constant as 'preload' argument.", 2, 10 },
		{ "func f():\n\tpreload(\"res://missing.tres\")\n", "Can't preload resource at path: res://missing.tres", 2, 2 },
		{ "func f():\n\tpreload(\"res://me.zv\")\n", "Can't preload itself (use 'get_script()').", 2, 10 },
		{ "var v = yield()\n", "\"yield()\" can only be used inside function blocks.", 1, 9 },
		{ "static func f():\n\tself.x\n", "\"self\" isn't allowed in a static function or constant expression.", 2, 2 },
		{ "func f():\n\tVector2.NOPE\n", "Static constant  'NOPE' not present in built-in type Vector2.", 2, 10 },
		{ "func f():\n\tmatch a:\n\t\t1, var y:\n\t\t\tpass\n", "Cannot use bindings with multipattern.", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\t[.., 1]:\n\t\t\tpass\n", "'..' pattern only allowed at the end of an array pattern", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\t..:\n\t\t\tpass\n", "Not a valid pattern", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\t{a + 1: 2}:\n\t\t\tpass\n", "Not a constant expression as key", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\tint:\n\t\t\tpass\n", "Only constant expressions or variables allowed in a pattern", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\tf():\n\t\t\tpass\n", "Invalid operator in pattern. Only index (`A.B`) is allowed", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\ta + b:\n\t\t\tpass\n", "Invalid operator in pattern. Only index (`A.B`) is allowed", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\tf().x:\n\t\t\tpass\n", "Only constant expressions or variables allowed in a pattern", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\t(a + b).x.y:\n\t\t\tpass\n", "Only constant expressions or variables allowed in a pattern", 3, 0 },
		{ "func f():\n\tmatch a:\n\t\t1:\n\t\tpass\n", "Expected block in pattern branch", 4, 0 },
		{ "func f():\n\tmatch a\n", "':' expected at end of line.", 2, 0 },
		{ "extends Node\nextends Node\n", "\"extends\" can only be present once per script.", 2, 0 },
		{ "var a\nextends Node\n", "\"extends\" must be used before anything else.", 2, 0 },
		{ "extends 1\n", "\"extends\" constant must be a string.", 1, 9 },
		{ "extends +\n", "Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class).", 1, 0 },
		{ "extends Node Node\n", "Expected end of statement after \"extends\".", 1, 0 },
		{ "extends NoSuchClass\n", "Unknown class: \"NoSuchClass\"", 1, 0 },
		{ "tool\ntool\n", "The \"tool\" keyword can only be present once per script.", 2, 0 },
		{ "class A:\n\tpass\nclass A:\n\tpass\n", "Another class named \"A\" already exists in this scope (at line 1).", 3, 0 },
		{ "class Node:\n\tpass\n", "The class \"Node\" shadows a native class.", 1, 0 },
		{ "var A\nclass B:\n\tclass A:\n\t\tpass\n", "A variable named \"A\" already exists in the outer class scope (at line1).", 3, 0 },
		{ "class 1:\n\tpass\n", "\"class\" syntax: \"class <Name>:\" or \"class <Name> extends <BaseClass>:\"", 1, 0 },
		{ "class A extends A:\n\tpass\n", "Cyclic inheritance.", 1, 0 },
		{ "static var x\n", "Expected \"func\".", 1, 0 },
		{ "onready func f():\n\tpass\n", "Expected \"var\".", 1, 0 },
		{ "remote const C = 1\n", "Expected \"var\" or \"func\".", 1, 0 },
		{ "export func f():\n\tpass\n", "Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", \"mastersync\", \"puppetsync\".", 1, 0 },
		{ "signal\n", "Expected an identifier after \"signal\".", 2, 0 },
		{ "signal s(1)\n", "Expected an identifier in a \"signal\" argument.", 1, 0 },
		{ "signal s(a b)\n", "Expected \",\" or \")\" after a \"signal\" parameter identifier.", 1, 0 },
		{ "signal s(a: int)\n", "Expected \",\" or \")\" after a \"signal\" parameter identifier.", 1, 0 },
		{ "signal s x\n", "Expected end of statement (\"signal\").", 1, 0 },
		{ "var 1\n", "Expected an identifier for the member variable name.", 1, 0 },
		{ "var a\nvar a\n", "Variable \"a\" already exists in this class (at line: 1).", 2, 0 },
		{ "var a:\n", "Expected a type for the class variable.", 2, 0 },
		{ "var n = $Child\n", "Use \"onready var n = get_node(...)\" instead.", 1, 0 },
		{ "var n = get_node(\"x\")\n", "Use \"onready var n = get_node(...)\" instead.", 1, 0 },
		{ "var a setget\n", "Expected an identifier for the setter function after \"setget\".", 2, 0 },
		{ "var a setget ,\n", "Expected an identifier for the getter function after \",\".", 2, 0 },
		{ "var a b\n", "Expected end of statement (\"var\").", 1, 0 },
		{ "export var a\n", "Type-less export needs a constant expression assigned to infer type.", 2, 0 },
		{ "export var a = null\n", "Can't accept a null constant expression for inferring export type.", 2, 0 },
		{ "export(Object) var a\n", "Can't export raw object type.", 1, 0 },
		{ "export(int, \"a\" 1) var a\n", "Expected \")\" or \",\" in the enumeration hint.", 1, 0 },
		{ "export(int, FLAGS, 1) var a\n", "Expected a string constant in the named bit flags hint.", 1, 0 },
		{ "export(Vector2, 1) var a\n", "Type \"Vector2\" can't take hints.", 1, 0 },
		{ "export(Color, HSV) var a\n", "Color type hint expects RGB or RGBA as hints.", 1, 0 },
		{ "export(String, DIR, GLOBAL) var a\n", "Global filesystem hints may only be used in tool scripts.", 1, 0 },
		{ "export(float, 1, \"x\") var a\n", "Expected a number as upper bound in the numeric range hint.", 1, 0 },
		{ "export(Node) var a\n", "The export hint isn't a resource type.", 1, 0 },
		{ "export var a: Node\n", "Invalid export type. Only built-in and native resource types can be exported.", 1, 0 },
		{ "const\n", "Expected an identifier for the constant.", 2, 0 },
		{ "const A = 1\nconst A = 2\n", "Constant \"A\" already exists in this class (at line 1).", 2, 0 },
		{ "const A\n", "Constants must be assigned immediately.", 2, 0 },
		{ "const A = randi()\n", "Expected a constant expression.", 1, 0 },
		{ "const A = 1 2\n", "Expected end of statement (constant).", 1, 0 },
		{ "enum A\n", "Expected \"{\" in the enum declaration.", 2, 0 },
		{ "enum { A = 1.5 }\n", "Expected an integer value for \"enum\".", 1, 0 },
		{ "enum { A, 1 }\n", "Unexpected Constant, expected an identifier.", 1, 0 },
		{ "enum { A\n", "Unexpected end of file.", 2, 0 },
		{ "enum { A } x\n", "Expected end of statement (\"enum\").", 1, 0 },
		{ "func\n", "Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").", 2, 0 },
		{ "func f():\n\tpass\nfunc f():\n\tpass\n", "The function \"f\" already exists in this class (at line: 1).", 3, 0 },
		{ "func f:\n\tpass\n", "Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" ).", 1, 0 },
		{ "func f(a b):\n\tpass\n", "Expected \",\" or \")\".", 1, 0 },
		{ "func f(a:):\n\tpass\n", "Expected a type for an argument.", 1, 0 },
		{ "func f() ->:\n\tpass\n", "Expected a return type for the function.", 1, 0 },
		{ "static func _init():\n\tpass\n", "The constructor cannot be static.", 1, 0 },
		{ "func _init().():\n\tpass\n", "Parent constructor call found for a class without inheritance.", 1, 0 },
		{ "extends Node\nfunc _init().:\n\tpass\n", "Expected \"(\" for parent constructor arguments.", 2, 0 },
		{ "1\n", "Unexpected constant of type: int", 1, 0 },
		{ "+\n", "Unexpected token: '+':", 1, 0 },
	};
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]), "res://me.zv");
}

TEST_F(ZVScriptParserTest, ClassNameRules) {
	// Rules for the script's global name: given once, not the name of a native class, only in the
	// outermost class, and with an icon that is a string after a comma.
	const ErrorCase cases[] = {
		{ "class_name A\nclass_name B\n", "\"class_name\" can only be present once per script.", 2, 0 },
		{ "class_name Node\n", "The class \"Node\" shadows a native class.", 1, 0 },
		{ "class_name 1\n", "\"class_name\" syntax: \"class_name <UniqueName>\"", 1, 0 },
		{ "class_name A, 1\n", "The optional parameter after \"class_name\" must be a string constant file path to an icon.", 1, 0 },
		{ "class_name A \"icon.png\"\n", "The class icon must be separated by a comma.", 1, 0 },
		{ "class B:\n\tclass_name A\n", "\"class_name\" is only valid for the main class namespace.", 2, 0 },
	};
	// These cases run under a real file path, because without one the refusal for built-in scripts
	// would come in place of the expected messages.
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]), "res://dir/me.zv");
	// A script counts as built in when it has no path at all, or when its path has the "::" form
	// of a resource stored inside another file. The same source is refused under both.
	const ErrorCase built_in[] = { { "class_name A\n", "\"class_name\" isn't allowed in built-in scripts.", 1, 0 } };
	expect_errors(built_in, 1, "");
	expect_errors(built_in, 1, "res://scene.tscn::1");

	P parser;
	ASSERT_EQ(parser.parse("class_name Mine, \"icon.png\"\n", "res://dir", false, "res://dir/me.zv"), OK) << std_str(parser.get_error());
	EXPECT_EQ(std_str(root(parser)->name), "Mine");
	EXPECT_EQ(std_str(root(parser)->icon_path), "res://dir/icon.png");
}

TEST_F(ZVScriptParserTest, StaticTypeErrors) {
	// Several rows put valid uses before the faulty one: in v[0] + v[0.0] + v["x"] the int and the
	// real are accepted as Array indices, and the message has to name String. str(x) is known to
	// be a String whatever x is, while abs(x) of an untyped x has no known type and cannot feed
	// ":=". An if without an else, or a match without a wildcard, does not count as returning on
	// all paths. Setter and getter messages name two lines: the variable's as the error line, the
	// function's in the text.
	const ErrorCase cases[] = {
		{ "func f():\n\tvar v: int = \"a\"\n", "The assigned value's type (String) doesn't match the variable's type (int).", 2, 0 },
		{ "func f():\n\tvar v: int\n\tv = []\n", "The assigned value's type (Array) doesn't match the variable's type (int).", 3, 0 },
		{ "func f():\n\tvar v := null\n", "The assigned value doesn't have a set type; the variable type can't be inferred.", 2, 0 },
		{ "func f(a):\n\tvar v := a\n", "The assigned value doesn't have a set type; the variable type can't be inferred.", 2, 0 },
		{ "func f():\n\tvar v: int\n\tv += \"a\"\n", "Invalid operand types (\"int\" and \"String\") to assignment operator \"+=\".", 3, 0 },
		{ "func f():\n\tvar v: int\n\tvar w: String\n\treturn v + w\n", "Invalid operand types (\"int\" and \"String\") to operator \"+\".", 4, 0 },
		{ "func f():\n\tvar w: String\n\treturn -w\n", "Invalid operand type (\"String\") to unary operator \"-\".", 3, 0 },
		{ "func f():\n\tvar v: int\n\treturn v[0]\n", "Can't index on a value of type \"int\".", 3, 0 },
		{ "func f():\n\tvar v: Vector2\n\treturn v.q\n", "Can't get index \"q\" on base \"Vector2\".", 3, 0 },
		{ "extends Node\nfunc f():\n\treturn self[0]\n", "Only strings can be used as an index in the base type \"self\".", 3, 0 },
		{ "class A:\n\tpass\nfunc f():\n\treturn A[0]\n", "Only strings can be used as an index in the base type \"ZVScript\".", 4, 0 },
		{ "func f():\n\treturn Node[0.5]\n", "Only strings can be used as an index in the base type \"ZVScriptNativeClass\".", 2, 0 },
		{ "func f():\n\tvar v: Vector2\n\treturn v[\"x\"] + v[[]]\n", "Invalid index type (Array) for base \"Vector2\".", 3, 0 },
		{ "func f():\n\tvar v: Array\n\treturn v[0] + v[0.0] + v[\"x\"]\n", "Invalid index type (String) for base \"Array\".", 3, 0 },
		{ "func f():\n\tvar v: PoolIntArray\n\treturn v[\"x\"]\n", "Invalid index type (String) for base \"PoolIntArray\".", 3, 0 },
		{ "func f():\n\tvar v: String\n\treturn v[1] + v[\"x\"]\n", "Invalid index type (String) for base \"String\".", 3, 0 },
		{ "func f():\n\tvar v: Vector2\n\treturn v.nope()\n", "The method \"nope\" isn't declared on base \"Vector2\".", 3, 0 },
		{ "func f():\n\tvar v: int\n\treturn v is String\n", "A value of type \"int\" will never be of type \"String\".", 3, 0 },
		{ "func f(x):\n\treturn x is 5\n", "Invalid \"is\" test: the right operand isn't a type (neither a native type nor a script).", 2, 0 },
		{ "func f():\n\tvar n: Node\n\treturn n is Reference\n", "A value of type \"Node\" will never be an instance of \"Reference\".", 3, 0 },
		{ "export(int) var v: String\n", "The export hint's type (int) doesn't match the variable's type (String).", 1, 0 },
		// Hints and plain exports against object types: classes of this file and native ones.
		{ "class A extends Resource:\n\tvar q\nexport var a: A\n", "Invalid export type. Only built-in and native resource types can be exported.", 3, 0 },
		{ "class A extends Resource:\n\tvar q\nexport(Resource) var a: A\n", "The export hint's type (Resource) doesn't match the variable's type (A).", 3, 0 },
		{ "class A extends Resource:\n\tvar q\nexport(int) var a: A\n", "The export hint's type (int) doesn't match the variable's type (A).", 3, 0 },
		{ "export(Resource) var n: Node\n", "The export hint's type (Resource) doesn't match the variable's type (Node).", 1, 0 },
		{ "export(Resource) var n: int\n", "The export hint's type (Resource) doesn't match the variable's type (int).", 1, 0 },
		{ "export(float) var n: int\n", "The export hint's type (float) doesn't match the variable's type (int).", 1, 0 },
		{ "func f():\n\tvar v: Array\n\treturn v as int\n", "Invalid cast. Cannot convert from \"Array\" to \"int\".", 3, 0 },
		{ "func f():\n\tvar v: int\n\tyield(v, \"s\")\n", "The first argument of \"yield()\" must be an object.", 3, 0 },
		{ "func f():\n\tyield(self, 1)\n", "The second argument of \"yield()\" must be a string.", 2, 0 },
		{ "const C = 1\nfunc f():\n\tC = 2\n", "Can't assign a new value to a constant.", 3, 0 },
		{ "func f() -> void:\n\treturn 1\n", "A void function cannot return a value.", 2, 0 },
		{ "func f() -> int:\n\treturn\n", "A non-void function must return a value.", 2, 0 },
		{ "func f() -> int:\n\treturn \"a\"\n", "The returned value type (String) doesn't match the function return type (int).", 2, 0 },
		{ "func f(a) -> int:\n\tif a:\n\t\treturn 1\n", "A non-void function must return a value in all possible paths.", 1, 0 },
		{ "func f(a) -> int:\n\tmatch a:\n\t\t1:\n\t\t\treturn 1\n", "A non-void function must return a value in all possible paths.", 1, 0 },
		{ "func f(x):\n\tvar s: int = str(x)\n", "The assigned value's type (String) doesn't match the variable's type (int).", 2, 0 },
		{ "func f(x):\n\tvar v := abs(x)\n", "The assigned value doesn't have a set type; the variable type can't be inferred.", 2, 0 },
		{ "func f(a) -> int:\n\tif a:\n\t\treturn 1\n\telif a == 2:\n\t\treturn 2\n", "A non-void function must return a value in all possible paths.", 1, 0 },
		{ "func _init():\n\treturn 1\n", "The constructor can't return a value.", 2, 0 },
		{ "func f(a: int = \"x\"):\n\tpass\n", "Value type (String) doesn't match the type of argument 'a' (int).", 1, 0 },
		{ "const C: int = \"a\"\n", "The constant value type (String) isn't compatible with declared type (int).", 1, 0 },
		{ "var v: int = \"a\"\n", "The assigned expression's type (String) doesn't match the variable's type (int).", 1, 0 },
		{ "extends Node\nvar name\n", "The member \"name\" already exists in a parent class.", 2, 0 },
		{ "var v: NoSuchType\n", "The identifier \"NoSuchType\" isn't a valid type (not a script or class), or couldn't be found on base \"self\".", 1, 0 },
		{ "var v setget nope\n", "The setter function isn't defined.", 1, 0 },
		{ "var v setget , nope\n", "The getter function isn't defined.", 1, 0 },
		{ "var v setget s\nfunc s():\n\tpass\n", "The setter function needs to receive exactly 1 argument. See \"s()\" definition at line 2.", 1, 0 },
		{ "var v: int setget s\nfunc s(a: String):\n\tpass\n", "The setter argument's type (String) doesn't match the variable's type (int). See \"s()\" definition at line 2.", 1, 0 },
		{ "var v setget , g\nfunc g(a):\n\tpass\n", "The getter function can't receive arguments. See \"g()\" definition at line 2.", 1, 0 },
		{ "var v: int setget , g\nfunc g() -> String:\n\treturn \"\"\n", "The getter return type (String) doesn't match the variable's type (int). See \"g()\" definition at line 2.", 1, 0 },
		{ "var v setget s\nstatic func s(a):\n\tpass\n", "The setter can't be a static function. See \"s()\" definition at line 2.", 1, 0 },
		{ "var v setget , g\nstatic func g():\n\tpass\n", "The getter can't be a static function. See \"g()\" definition at line 2.", 1, 0 },
		{ "func f():\n\tmatch 1:\n\t\t\"a\":\n\t\t\tpass\n", "The pattern type (String) isn't compatible with the type of the value to match (int).", 3, 0 },
		{ "func f():\n\tmatch 1:\n\t\t[1]:\n\t\t\tpass\n", "Cannot match an array pattern with a non-array expression.", 3, 0 },
		{ "func f():\n\tmatch 1:\n\t\t{1: 2}:\n\t\t\tpass\n", "Cannot match an dictionary pattern with a non-dictionary expression.", 3, 0 },
		{ "func f():\n\tvar a: Array\n\treturn Vector2(a, 1)\n", "No constructor of 'Vector2' matches the signature 'Vector2(Array, int)'.", 3, 0 },
		{ "extends Node\nfunc f():\n\tvar s: String = get_child_count()\n", "The assigned value's type (int) doesn't match the variable's type (String).", 3, 0 },
		{ "func f():\n\tvar n: Node = Reference.new()\n", "The assigned value's type (Reference) doesn't match the variable's type (Node).", 2, 0 },
		{ "extends Node\nfunc f():\n\tvar n := get_parent()\n\tn = Reference.new()\n", "The assigned value's type (Reference) doesn't match the variable's type (Node).", 4, 0 },
		{ "class A:\n\tfunc g() -> int:\n\t\treturn 1\nfunc f():\n\tvar s: String = A.new().g()\n", "The assigned value's type (int) doesn't match the variable's type (String).", 5, 0 },
	};
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]));
}

// A call is refused only when every class on the base's chain is readable
// and none of them has the method; the base is printed as in every type
// message. A call with no base is a call on self, checked (like bare names)
// once the script layer answers for the language's globals.
TEST_F(ZVScriptParserTest, UndeclaredMethods) {
	// A hook that answers false says that the language's globals are known and that the name is
	// not among them. Merely having it set switches on the check of bare calls and of calls on
	// self, which the first rows depend on.
	P::script_class_hooks.get_global_constant = [](const StringName &, Variant *) { return false; };
	// The calls before the faulty one are valid, so each row also shows what is found: g() comes
	// from the base class A, get_parent() from the native base of In, connect() from Object. A
	// bare call is reported at its name; a call on a base is reported at the dot, so i.h() after
	// one tab gives column 3.
	const ErrorCase cases[] = {
		// self: the current class, its bases of this file, its native base.
		{ "extends Node\nfunc f():\n\tnope()\n", "The method \"nope\" isn't declared on base \"self\".", 3, 2 },
		{ "extends Node\nfunc f():\n\tself.nope(1)\n", "The method \"nope\" isn't declared on base \"self\".", 3, 6 },
		{ "class A extends Node:\n\tfunc g():\n\t\tpass\nclass B extends A:\n\tfunc f():\n\t\tg()\n\t\th()\n", "The method \"h\" isn't declared on base \"B\".", 7, 3 },
		{ "func f():\n\tget_child_count()\n", "The method \"get_child_count\" isn't declared on base \"self\".", 2, 2 },
		// a value whose type is a class of this file, and the class itself
		{ "class In:\n\tfunc g():\n\t\tpass\nfunc f():\n\tvar i: In = In.new()\n\ti.g()\n\ti.h()\n", "The method \"h\" isn't declared on base \"In\".", 7, 3 },
		{ "class In:\n\tstatic func s():\n\t\tpass\nfunc f():\n\tIn.s()\n\tIn.t()\n", "The method \"t\" isn't declared on base \"ZVScript\".", 6, 4 },
		{ "class In extends Node:\n\tpass\nfunc f(i: In):\n\ti.get_parent().get_name()\n\treturn i.nope()\n", "The method \"nope\" isn't declared on base \"In\".", 5, 10 },
		// a native typed value: the class chain up to Object
		{ "func f():\n\tvar n: Node\n\tn.get_name()\n\tn.nope()\n", "The method \"nope\" isn't declared on base \"Node\".", 4, 3 },
		{ "func f(t: Timer):\n\tt.start()\n\tt.add_child(null)\n\tt.connect(\"timeout\", self, \"f\")\n\tt.play()\n", "The method \"play\" isn't declared on base \"Timer\".", 5, 3 },
		{ "func f():\n\tvar n := Node.new()\n\tn.queue_free()\n\tn.jump()\n", "The method \"jump\" isn't declared on base \"Node\".", 4, 3 },
		{ "func f():\n\t(Node.new() as Node2D).fly()\n", "The method \"fly\" isn't declared on base \"Node2D\".", 2, 24 },
		// built-in types
		{ "func f():\n\tvar s := \"a\"\n\treturn s.length() + s.size()\n", "The method \"size\" isn't declared on base \"String\".", 3, 23 },
		{ "func f():\n\treturn [1].push_back(2) + [].nope()\n", "The method \"nope\" isn't declared on base \"Array\".", 2, 30 },
	};
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]));

	// Calls the parser cannot decide, or that exist somewhere it can see.
	const char *valid[] = {
		"extends Node\nfunc f():\n\tg()\n\tself.g()\nfunc g():\n\tpass\n", // declared later in the file
		"extends Node\nfunc f():\n\t$Player.jump()\n\tget_node(\"P\").jump()\n\tget_parent().jump()\n", // objects native methods hand back
		"extends Node\nfunc f():\n\tvar p := get_node(\"P\")\n\tp.jump()\n",
		"func f(x, y: Object):\n\tx.anything()\n\tvar v\n\tv.other()\n", // untyped values
		"func f():\n\tvar n: Node\n\tn.free()\n\tn.call(\"x\")\n\tn.emit_signal(\"s\")\n\tn.has_method(\"x\")\n", // every Object's methods
		"class In:\n\tstatic func s():\n\t\tpass\nfunc f():\n\tIn.new()\n\tIn.s()\n\tIn.new().s()\n\tNode.new()\n",
		"static func outer():\n\tpass\nclass In:\n\tfunc f():\n\t\touter()\n", // a function of an enclosing class
		"class A extends Node:\n\tfunc g():\n\t\tpass\nclass B extends A:\n\tfunc f():\n\t\tg()\n\t\tget_name()\n",
		"var cb\nsignal hit\nfunc f():\n\tcb()\n\tfuncref(self, \"f\").call_func()\n", // a member's value is called at run time
		"func f():\n\tvar v := Vector2(1, 2)\n\treturn v.length() + Vector2.ZERO.dot(v)\n",
	};
	for (const char *src : valid) {
		SCOPED_TRACE(src);
		P parser;
		EXPECT_EQ(parser.parse(src), OK) << std_str(parser.get_error()) << " at " << parser.get_error_line() << ":" << parser.get_error_column();
	}
	// The hook is static, so it would stay in force for the next parser. It has to be cleared
	// before the bare parser below, which checks the behaviour without it, and before other tests
	// run.
	P::script_class_hooks.get_global_constant = nullptr;

	// A bare parser, like for names, leaves calls on self alone; typed bases are still checked.
	P bare;
	// Without the hook an unknown name might still be a global, so both the bare call and the one
	// on self are let through. The typed parameter in the next line needs no globals for its
	// answer.
	EXPECT_EQ(bare.parse("func f():\n\tnope()\n\tself.nope()\n"), OK);
	EXPECT_EQ(bare.parse("func f(n: Node):\n\tn.nope()\n"), ERR_PARSE_ERROR);
}

// Names the parser cannot place are reported only once the script layer
// answers for the language's globals.
TEST_F(ZVScriptParserTest, UndeclaredIdentifiersOnceGlobalsAreKnown) {
	// The second row shows that a variable ends with its block: a is declared inside the if and is
	// gone after it. The third shows that a local is known only from its declaration on, not in
	// the whole function.
	const ErrorCase cases[] = {
		{ "func f():\n\treturn nope + 1\n", "The identifier \"nope\" isn't declared in the current scope.", 2, 9 },
		{ "func f():\n\tif true:\n\t\tvar a = 1\n\treturn a\n", "The identifier \"a\" isn't declared in the current scope.", 4, 9 },
		{ "func f():\n\tprint(b)\n\tvar b = 1\n", "The identifier \"b\" isn't declared in the current scope.", 2, 8 },
	};
	// Uses one name from each place the lookup has to reach: parameter, member, constant, language
	// global, loop variable, match binding, function, signal, inner class, native class and local
	// variable.
	const char *valid = "const K = 1\nvar m = 2\nsignal s\nclass In:\n\tpass\nfunc g():\n\tpass\nfunc f(arg):\n\tvar l = arg + m + K + GLOBAL_K\n\tfor i in 3:\n\t\tl += i\n\tmatch l:\n\t\tvar v:\n\t\t\tl = v\n\treturn [g, s, In, Node, l]\n";
	// The return value decides whether a name exists. The value is written for any name asked for,
	// but only GLOBAL_K is reported as found, so nope, a and b are still refused.
	P::script_class_hooks.get_global_constant = [](const StringName &p_name, Variant *r_value) {
		*r_value = 1;
		return p_name == StringName("GLOBAL_K");
	};
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]));
	P parser;
	EXPECT_EQ(parser.parse(valid), OK) << std_str(parser.get_error()) << " at " << parser.get_error_line();
	// Clears the shared hook, so that tests running after this one do not get the stricter name
	// check.
	P::script_class_hooks.get_global_constant = nullptr;
}

TEST_F(ZVScriptParserTest, TypesThatFit) {
	// The counterparts of the type errors. null fits an object type, and int and float convert
	// both ways. A function returns on all paths when if and else both do, or when a match ends in
	// "_". A setter may come from a base class, and a getter may be a native method such as
	// get_parent. A value typed Node may be assigned to a Timer variable, since the object may
	// well be one; assigning a Reference to a Node variable is refused in the table above.
	const char *valid[] = {
		"var n: Node = null\n",
		"func f():\n\tvar v: float = 1\n\tvar i: int = 2.0\n\tv = i\n",
		"func f() -> int:\n\tif randi():\n\t\treturn 1\n\telse:\n\t\treturn 2\n",
		"func f(a: int = 1, b := 2.5):\n\treturn a + b\n",
		"func f():\n\tvar s := \"x %d\" % 3\n\tvar v := Vector2(1, 2)\n\tv.x += 1\n",
		"extends Node\nfunc f():\n\tvar n: Node = self\n\treturn n is Node\n",
		"class A:\n\tvar x = 1\nclass B extends A:\n\tfunc f():\n\t\treturn x\n",
		"var v: int = 5 setget s\nfunc s(a: int):\n\tv = a\n",
		"extends Node\nvar v: Node setget s, get_parent\nfunc s(a: Node):\n\tv = a\n",
		"class A:\n\tfunc s(a):\n\t\tpass\nclass B extends A:\n\tvar v setget s\n",
		"func f():\n\tvar x: int\n\tmatch x:\n\t\t1:\n\t\t\tpass\n\t\tvar y:\n\t\t\tprint(y)\n",
		"func f(x) -> int:\n\tmatch x:\n\t\t1:\n\t\t\treturn 1\n\t\t_:\n\t\t\treturn 2\n",
		"func f(x):\n\tvar s := str(x)\n\tvar n := len(s) + randi()\n\tvar r := sqrt(2.0) * randf()\n\tvar m := max(1, 2)\n\tvar c := clamp(r, 0.0, 1.0)\n\tvar v := polar2cartesian(1, 2)\n\tvar b := is_nan(r)\n\tvar h := hash(x)\n\tvar l := range(3)\n\treturn [s, n, m, c, v, b, h, l]\n",
		"func f(x) -> int:\n\tif x:\n\t\treturn 1\n\telif x == null:\n\t\treturn 2\n\telse:\n\t\treturn 3\n",
		"extends Node\nonready var t: Timer = $T\nfunc f():\n\tvar n: Node = get_parent()\n\tvar c := get_child_count() + 1\n\tvar r := Reference.new()\n\tr = Reference.new()\n\treturn c\n",
		"extends Node\nonready var n := $Child\nonready var t: Timer = n\nfunc f() -> Timer:\n\tvar p := get_parent()\n\tp = Timer.new()\n\treturn p\n",
	};
	for (const char *src : valid) {
		SCOPED_TRACE(src);
		P parser;
		EXPECT_EQ(parser.parse(src), OK) << std_str(parser.get_error()) << " at " << parser.get_error_line();
	}
}

// The first lexical error is what the user sees, not what the parser
// expected instead of it.
TEST_F(ZVScriptParserTest, TokenizerErrorsReachTheUser) {
	// The "Parse error: " prefix marks a message that comes from the tokenizer. For "return 1 @ 2"
	// the parser alone would complain about the missing end of the statement, as it does for
	// "return 1 2"; the message has to name the "@" instead.
	const ErrorCase cases[] = {
		{ "func f():\n\tvar s = \"abc\n", "Parse error: Unexpected EOL at String.", 2, 0 },
		{ "var s = \"abc", "Parse error: Unterminated String", 1, 0 },
		{ "func f():\n\treturn 1 @ 2\n", "Parse error: Unexpected '@'", 2, 0 },
		{ "var a = 0x\n", "Parse error: Invalid numeric constant: 0x", 1, 0 },
		{ "func f():\n  \tpass\n", "Parse error: Spaces used before tabs on a line", 2, 0 },
	};
	expect_errors(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(ZVScriptParserTest, DeepNestingIsAnErrorNotACrash) {
	// Each source nests in a different way, because the depth has to be counted in each place
	// where the parser recurses or the tree grows: parentheses, arrays, unary operators, chained
	// additions, nested blocks and member access. The additions and the ".y" chain have no
	// brackets at all, but they group to the left and so build a tree 5000 levels deep.
	const std::string cases[] = {
		"var a = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\n",
		"var a = " + std::string(5000, '[') + std::string(5000, ']') + "\n",
		"var a = " + std::string(5000, '-') + "1\n",
		[] {
			std::string s = "var a = 1";
			for (int i = 0; i < 5000; i++) {
				s += " + 1";
			}
			return s + "\n";
		}(),
		[] {
			std::string s = "func f():\n";
			// The if at level i is indented by i tabs, which gives 2999 nested blocks; the final
			// "pass" at 3000 tabs is the body of the innermost one.
			for (int i = 1; i < 3000; i++) {
				s += std::string(i, '\t') + "if a:\n";
			}
			return s + std::string(3000, '\t') + "pass\n";
		}(),
		"var a = x" + [] { std::string s; for (int i = 0; i < 5000; i++) { s += ".y"; } return s; }() + "\n",
	};
	for (const std::string &src : cases) {
		P parser;
		EXPECT_EQ(parser.parse(String::utf8(src.c_str())), ERR_PARSE_ERROR);
		// Only the start of the message is compared, so the text after it is free to change.
		EXPECT_EQ(std_str(parser.get_error()).rfind("Nesting too deep", 0), 0u) << std_str(parser.get_error());
		// The same through compiled tokens.
		P from_tokens;
		// Turning the source into tokens does not look at nesting, so a buffer is expected even
		// for these sources. The refusal has to come from the parser, which reads the tokens by
		// another route here.
		Vector<uint8_t> buffer = ZVScriptTokenizerBuffer::parse_code_string(String::utf8(src.c_str()));
		ASSERT_GT(buffer.size(), 0);
		EXPECT_EQ(from_tokens.parse_bytecode(buffer), ERR_PARSE_ERROR);
		EXPECT_EQ(std_str(from_tokens.get_error()).rfind("Nesting too deep", 0), 0u);
	}
	// A long chain of calls is checked in linear time.
	{
		// 1000 calls stay within the depth limit, so this must parse. If the check of each call
		// went through its base more than once, the work would multiply along the chain and the
		// test would show it by its running time.
		std::string chain = "func f(x):\n\treturn x";
		for (int i = 0; i < 1000; i++) {
			chain += ".f()";
		}
		P parser;
		EXPECT_EQ(parser.parse(String::utf8((chain + "\n").c_str())), OK) << std_str(parser.get_error());
	}
	// Just inside the bound still parses.
	P parser;
	// 500 pairs of parentheses are accepted and the 5000 above are not, so the bound must stay
	// above the first number for ordinary nested code to pass.
	const std::string src = "var a = " + std::string(500, '(') + "1" + std::string(500, ')') + "\n";
	EXPECT_EQ(parser.parse(String::utf8(src.c_str())), OK) << std_str(parser.get_error());
}

TEST_F(ZVScriptParserTest, CompiledTokensParseLikeText) {
	// The same source goes through both routes, as text and as a token buffer. It has constants, a
	// folded sum, a range loop and nested blocks, so that values, names and indentation all have
	// to survive the buffer.
	const char *src = "extends Reference\nconst C = [1, 2]\nvar v = 2 + 3\nfunc f(a):\n\tfor i in range(3):\n\t\tif a:\n\t\t\treturn i\n\treturn -1\n";
	P text;
	ASSERT_EQ(text.parse(src), OK);
	P tokens;
	ASSERT_EQ(tokens.parse_bytecode(ZVScriptTokenizerBuffer::parse_code_string(src)), OK) << std_str(tokens.get_error());
	// Comparing printed text instead of nodes is enough here, as it covers structure, names and
	// constant values; line numbers do not appear in it and are checked separately.
	EXPECT_EQ(TreePrinter::block(function(root(text), "f")->body), TreePrinter::block(function(root(tokens), "f")->body));
	EXPECT_EQ(TreePrinter::block(root(text)->initializer), TreePrinter::block(root(tokens)->initializer));
	EXPECT_EQ(function(root(tokens), "f")->body->statements.front()->get()->line, 5);
}

TEST_F(ZVScriptParserTest, MalformedCompiledTokensAreRefused) {
	Vector<uint8_t> good = ZVScriptTokenizerBuffer::parse_code_string("var a = 1\n");
	ASSERT_GT(good.size(), 0);
	{
		P parser;
		// An empty buffer has no header to read, and it has to end in an ordinary error, not in a
		// read outside the data.
		EXPECT_EQ(parser.parse_bytecode(Vector<uint8_t>()), ERR_PARSE_ERROR);
		EXPECT_TRUE(parser.has_error());
	}
	// Removes 1 to 5 bytes from the end while the header still announces all tokens, so the parser
	// has to compare what is promised with what is there.
	for (int cut = 1; cut < 6; cut++) {
		Vector<uint8_t> shorter = good;
		ASSERT_EQ(shorter.resize(good.size() - cut), OK);
		P parser;
		EXPECT_EQ(parser.parse_bytecode(shorter), ERR_PARSE_ERROR);
	}
	// A well-formed file whose stream stops before its EOF token (the
	// token count in the header is one less, the last byte gone): the
	// parser could never reach an end, so the file is refused.
	{
		Vector<uint8_t> no_eof = good;
		// The case below only works if the last byte is the EOF token. Should the format change,
		// this check stops the test instead of letting it cut off something else.
		ASSERT_EQ(no_eof.get(no_eof.size() - 1), uint8_t(ZVScriptTokenizer::TK_EOF));
		ASSERT_EQ(no_eof.resize(good.size() - 1), OK);
		// Lowers the token count by one so that it agrees with the shortened data; otherwise this
		// would only repeat the truncation case above. The offset 20 is tied to the header's
		// layout and has to move with it.
		no_eof.write(20) = no_eof[20] - 1;
		P parser;
		EXPECT_EQ(parser.parse_bytecode(no_eof), ERR_PARSE_ERROR);
		EXPECT_TRUE(parser.has_error());
	}
}

TEST_F(ZVScriptParserTest, DependenciesOnlyStopsBeforeResolution) {
	P parser;
	// The last argument asks for dependencies only. The third line names a type that does not
	// exist, and parsing still succeeds, which shows that types are not looked up in this mode.
	ASSERT_EQ(parser.parse("extends \"base.zv\"\nvar p = preload(\"res://other.tres\")\nvar q: Unknown\n", "res://dir", false, "", false, nullptr, true), OK) << std_str(parser.get_error());
	ASSERT_EQ(parser.get_dependencies().size(), 2);
	// A relative path is listed in its full form, joined to the folder given to parse(), while an
	// absolute one is listed as written.
	EXPECT_EQ(std_str(parser.get_dependencies().front()->get()), "res://dir/base.zv");
	EXPECT_EQ(std_str(parser.get_dependencies().back()->get()), "res://other.tres");
}

TEST_F(ZVScriptParserTest, ClearReleasesTheTreeAndAllowsReuse) {
	P parser;
	// One parser goes through success, failure, success and clear() in that order. Each parse has
	// to start from a clean state: the tree of the first must not stand in the way of the second,
	// nor the error of the second in the way of the third.
	ASSERT_EQ(parser.parse("func f():\n\treturn 1\n"), OK);
	EXPECT_EQ(parser.parse("func f(:\n"), ERR_PARSE_ERROR);
	EXPECT_TRUE(parser.has_error());
	ASSERT_EQ(parser.parse("var a = 1\n"), OK);
	// The error left by the failed parse is gone without a call to clear() in between.
	EXPECT_FALSE(parser.has_error());
	parser.clear();
	// After clear() there is no tree, so pointers taken from it earlier must not be used.
	EXPECT_EQ(parser.get_parse_tree(), nullptr);
}

// The shapes game scripts are made of, all in one file.
TEST_F(ZVScriptParserTest, GameScriptParses) {
	const char *src =
			"extends Node\n"
			"\n"
			"signal health_changed(old, new)\n"
			"\n"
			"export var max_health := 100\n"
			"export(float, 0, 1, 0.1) var ratio = 0.5\n"
			"var health: int = 100 setget set_health\n"
			"onready var timer = $Timer\n"
			"var _items = []\n"
			"\n"
			"func _ready():\n"
			"\tconnect(\"health_changed\", self, \"_on_health_changed\")\n"
			"\tfor item in _items:\n"
			"\t\tprint(item)\n"
			"\tvar d = {}\n"
			"\td[\"a\"] = 1\n"
			"\tif not d.has(\"b\") and health > 0:\n"
			"\t\tprint(\"ok %d\" % health)\n"
			"\tvar v = Vector2()\n"
			"\tv.x = 3\n"
			"\t_items.append(v)\n"
			"\twhile true:\n"
			"\t\tbreak\n"
			"\tvar arr = [1, 2, 3]\n"
			"\tarr[0] += 1\n"
			"\tvar n = get_node(\"X\") as Node\n"
			"\tif n is Node:\n"
			"\t\tpass\n"
			"\tyield(get_tree().create_timer(1.0), \"timeout\")\n"
			"\treturn\n"
			"\n"
			"func set_health(value: int) -> void:\n"
			"\tvar old = health\n"
			"\thealth = clamp(value, 0, max_health)\n"
			"\temit_signal(\"health_changed\", old, health)\n"
			"\n"
			"func _process(delta):\n"
			"\tmatch health:\n"
			"\t\t0:\n"
			"\t\t\tqueue_free()\n"
			"\t\t1, 2, 3:\n"
			"\t\t\tpass\n"
			"\t\t_:\n"
			"\t\t\tpass\n"
			"\n"
			"static func helper(a, b):\n"
			"\treturn a + b\n"
			"\n"
			"class Item:\n"
			"\tvar name = \"\"\n"
			"\tfunc _init(n):\n"
			"\t\tname = n\n";
	P parser;
	// The script is given a path and an ASSERT, as the checks below read variables and a function
	// from the tree. A refusal prints its line, which is the quickest way to the construct that
	// broke in so long a source.
	ASSERT_EQ(parser.parse(src, "res://", false, "res://game.zv"), OK) << std_str(parser.get_error()) << " at " << parser.get_error_line();
	const P::ClassNode *c = root(parser);
	// The type of max_health is written nowhere: ":=" infers int from 100, and the export takes
	// over the same type.
	EXPECT_EQ(c->variables[0]._export.type, Variant::INT);
	EXPECT_EQ(std_str(c->variables[0].data_type.to_string()), "int");
	EXPECT_EQ(std_str(c->variables[1]._export.hint_string), "0,1,0.1");
	// The body brings together a local, a built-in function and a method of the native base: clamp
	// prints with "@", emit_signal as a call on self. The assignment to health stays a plain "="
	// although health has this very function as its setter.
	EXPECT_EQ(TreePrinter::block(function(c, "set_health")->body), "{var old; (= old health); (= health (call @clamp value 0 max_health)); (call self emit_signal \"health_changed\" old health)}");
}
