/*
 * Checks the script tokenizer in both its forms, the one that reads source text and the one that
 * reads compiled token bytes. dump() walks either form through the shared interface, one
 * get_token() and advance() at a time, and writes a line per token, so two token streams can be
 * compared as strings. The tests of the compiled form get their bytes from parse_code_string(), in
 * places patch them, and hand them to set_code_buffer(), which has to succeed before there are
 * tokens to read. Logged errors are counted as closely as results, so captures are opened or
 * cleared right before the calls they watch.
 */
#include "modules/zvscript/zvscript_tokenizer.h"

#include "core/os/memory.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <string>

using Tk = ZVScriptTokenizer;

namespace {

// Gives the text that belongs to a token, or nothing for kinds without one. The switch matters: a
// getter called on a token of another kind logs an error and returns a fallback.
std::string payload(const ZVScriptTokenizer &p_tk, bool p_with_tabs) {
	switch (p_tk.get_token()) {
		case Tk::TK_IDENTIFIER:
			return " " + std_str(p_tk.get_token_identifier());
		case Tk::TK_CONSTANT: {
			const Variant v = p_tk.get_token_constant();
			// The type is written beside the value, since the integer 1 and the float 1.0 may both
			// print as 1: they become int(1) and float(1).
			return " " + std_str(Variant::get_type_name(v.get_type())) + "(" + std_str(v.stringify()) + ")";
		}
		case Tk::TK_BUILT_IN_TYPE:
			return " " + std_str(Variant::get_type_name(p_tk.get_token_type()));
		case Tk::TK_BUILT_IN_FUNC:
			return std::string(" ") + Tk::get_built_in_func_name(p_tk.get_token_built_in_func());
		case Tk::TK_NEWLINE:
			// Indentation over tabs: a line that starts with one tab and two spaces gives 3/1, as
			// the first number counts every blank.
			return " " + std::to_string(p_tk.get_token_line_indent()) + "/" + std::to_string(p_with_tabs ? p_tk.get_token_line_tab_indent() : 0);
		case Tk::TK_ERROR:
			return " " + std_str(p_tk.get_token_error());
		default:
			return "";
	}
}

// One token per line: "line:column name payload", up to EOF or the first
// error. Without columns, tab counts are left out too (compiled files keep neither).
std::string dump(ZVScriptTokenizer &p_tk, bool p_columns = true) {
	std::string out;
	// The bound makes a tokenizer that never reaches its end fail the comparison instead of
	// hanging the test.
	for (int guard = 0; guard < 10000; guard++) {
		const Tk::Token t = p_tk.get_token();
		out += std::to_string(p_tk.get_token_line());
		if (p_columns) {
			out += ":" + std::to_string(p_tk.get_token_column());
		}
		out += std::string(" ") + Tk::get_token_name(t) + payload(p_tk, p_columns) + "\n";
		// The last token is written before the loop stops and is not advanced past. The tokenizer
		// stays at its end, so it must be given its code again before another walk.
		if (t == Tk::TK_EOF || t == Tk::TK_ERROR) {
			break;
		}
		p_tk.advance();
	}
	return out;
}

// Uses a new tokenizer for each source, with columns and tab counts included.
std::string dump_text(const char *p_src) {
	ZVScriptTokenizerText tt;
	tt.set_code(String::utf8(p_src));
	return dump(tt);
}

// The first token of a source, or its first error message.
struct FirstToken {
	Tk::Token kind;
	Variant constant;
	String error;
};

// Skips p_skip tokens, stopping early at an error, and reports the one it lands on. The kind tells
// which other field is filled; the rest stay empty.
FirstToken first_token(const String &p_src, int p_skip = 0) {
	ZVScriptTokenizerText tt;
	tt.set_code(p_src);
	for (int i = 0; i < p_skip && tt.get_token() != Tk::TK_ERROR; i++) {
		tt.advance();
	}
	FirstToken r{ tt.get_token(), Variant(), String() };
	if (r.kind == Tk::TK_CONSTANT) {
		r.constant = tt.get_token_constant();
	} else if (r.kind == Tk::TK_ERROR) {
		r.error = tt.get_token_error();
	}
	return r;
}

} // namespace

TEST(ZVScriptTokenizerText, DumpsAScript) {
	// One script that touches most rules at once: comments, digit separators, names next to a dot,
	// a line that mixes tabs and spaces, several kinds of literal and a continued line.
	const char *src =
			"extends Node\n"
			"# a comment\n"
			"var speed := 1_000 # trailing\n"
			"func _ready() -> void:\n"
			"\tif x.print != null and not slave:\n"
			"\t  $Path.y <<= Vector2(1, .5) || puppet\n"
			"\treturn @\"a/b\" + 'c' \\\n"
			"\t\t\t%= remote\n";
	const char *expected =
			"1:1 extends\n"
			"1:9 Identifier Node\n"
			"2:1 '\\n' 0/0\n"
			"3:1 '\\n' 0/0\n"
			"3:1 var\n"
			"3:5 Identifier speed\n"
			"3:11 ':'\n"
			"3:12 '='\n"
			"3:14 Constant int(1000)\n"
			"4:1 '\\n' 0/0\n"
			"4:1 func\n"
			"4:6 Identifier _ready\n"
			"4:12 '('\n"
			"4:13 ')'\n"
			"4:15 '->'\n"
			"4:18 void\n"
			"4:22 ':'\n"
			"5:1 '\\n' 1/1\n"
			"5:2 if\n"
			"5:5 Identifier x\n"
			"5:6 '.'\n"
			"5:7 Built-In Func print\n"
			"5:13 '!='\n"
			"5:16 Constant Nil(Null)\n"
			"5:21 'and'\n"
			"5:25 'not'\n"
			"5:29 puppet\n"
			"5:34 ':'\n"
			"6:1 '\\n' 3/1\n"
			"6:4 '$'\n"
			"6:5 Identifier Path\n"
			"6:9 '.'\n"
			"6:10 Identifier y\n"
			"6:12 '<<='\n"
			"6:16 Built-In Type Vector2\n"
			"6:23 '('\n"
			"6:24 Constant int(1)\n"
			"6:25 ','\n"
			"6:27 Constant float(0.5)\n"
			"6:29 ')'\n"
			"6:31 '||'\n"
			"6:34 slave\n"
			"7:1 '\\n' 1/1\n"
			"7:2 return\n"
			"7:9 Constant NodePath(a/b)\n"
			"7:16 '+'\n"
			"7:18 Constant String(c)\n"
			"8:23 '%='\n"
			"8:26 rpc\n"
			"9:1 '\\n' 0/0\n"
			"9:1 EOF\n";
	EXPECT_EQ(dump_text(src), expected);
}

TEST(ZVScriptTokenizerText, EveryOperatorByLongestMatch) {
	// Each operator stands between spaces, so a wrong split shows at once: "<<=" has to be one
	// token and not "<<" followed by "=". The list of expected kinds runs in the same order.
	const char *src = "== != < <= << <<= > >= >> >>= + += - -= -> * *= / /= % %= & && &= | || |= ^ ^= ~ ! = ( ) [ ] { } , ; : ? $ .";
	const Tk::Token expected[] = {
		Tk::TK_OP_EQUAL, Tk::TK_OP_NOT_EQUAL, Tk::TK_OP_LESS, Tk::TK_OP_LESS_EQUAL, Tk::TK_OP_SHIFT_LEFT,
		Tk::TK_OP_ASSIGN_SHIFT_LEFT, Tk::TK_OP_GREATER, Tk::TK_OP_GREATER_EQUAL, Tk::TK_OP_SHIFT_RIGHT,
		Tk::TK_OP_ASSIGN_SHIFT_RIGHT, Tk::TK_OP_ADD, Tk::TK_OP_ASSIGN_ADD, Tk::TK_OP_SUB, Tk::TK_OP_ASSIGN_SUB,
		Tk::TK_FORWARD_ARROW, Tk::TK_OP_MUL, Tk::TK_OP_ASSIGN_MUL, Tk::TK_OP_DIV, Tk::TK_OP_ASSIGN_DIV, Tk::TK_OP_MOD,
		Tk::TK_OP_ASSIGN_MOD, Tk::TK_OP_BIT_AND, Tk::TK_OP_AND, Tk::TK_OP_ASSIGN_BIT_AND, Tk::TK_OP_BIT_OR,
		Tk::TK_OP_OR, Tk::TK_OP_ASSIGN_BIT_OR, Tk::TK_OP_BIT_XOR, Tk::TK_OP_ASSIGN_BIT_XOR, Tk::TK_OP_BIT_INVERT,
		Tk::TK_OP_NOT, Tk::TK_OP_ASSIGN, Tk::TK_PARENTHESIS_OPEN, Tk::TK_PARENTHESIS_CLOSE, Tk::TK_BRACKET_OPEN,
		Tk::TK_BRACKET_CLOSE, Tk::TK_CURLY_BRACKET_OPEN, Tk::TK_CURLY_BRACKET_CLOSE, Tk::TK_COMMA, Tk::TK_SEMICOLON,
		Tk::TK_COLON, Tk::TK_QUESTION_MARK, Tk::TK_DOLLAR, Tk::TK_PERIOD, Tk::TK_EOF
	};
	ZVScriptTokenizerText tt;
	tt.set_code(src);
	// The message gives the expected name and the column where the text stands, because a single
	// wrong split shifts every comparison after it.
	for (Tk::Token t : expected) {
		EXPECT_EQ(tt.get_token(), t) << Tk::get_token_name(t) << " at column " << tt.get_token_column();
		tt.advance();
	}
	// EOF repeats.
	EXPECT_EQ(tt.get_token(), Tk::TK_EOF);
}

TEST(ZVScriptTokenizerText, WordsClassifyWithoutContext) {
	struct Case {
		const char *word;
		Tk::Token kind;
	};
	// Near misses are part of the table: "Print" and "pi" differ from known words in case, and
	// "nulls" merely begins with one. A word has to match as a whole to be more than an
	// identifier.
	const Case cases[] = {
		{ "print", Tk::TK_BUILT_IN_FUNC }, { "is_instance_valid", Tk::TK_BUILT_IN_FUNC }, { "Color8", Tk::TK_BUILT_IN_FUNC },
		{ "Vector2", Tk::TK_BUILT_IN_TYPE }, { "PoolColorArray", Tk::TK_BUILT_IN_TYPE }, { "float", Tk::TK_BUILT_IN_TYPE },
		{ "slave", Tk::TK_PR_SLAVE }, { "puppet", Tk::TK_PR_PUPPET }, { "remote", Tk::TK_PR_REMOTE },
		{ "class_name", Tk::TK_PR_CLASS_NAME }, { "self", Tk::TK_SELF }, { "_", Tk::TK_WILDCARD }, { "NAN", Tk::TK_CONST_NAN },
		{ "null", Tk::TK_CONSTANT }, { "true", Tk::TK_CONSTANT }, { "false", Tk::TK_CONSTANT },
		{ "Print", Tk::TK_IDENTIFIER }, { "_x1", Tk::TK_IDENTIFIER }, { "pi", Tk::TK_IDENTIFIER }, { "nulls", Tk::TK_IDENTIFIER },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.word);
		EXPECT_EQ(first_token(c.word).kind, c.kind);
	}
	// The literal words share one token kind, so the value is what tells them apart.
	EXPECT_EQ(first_token("true").constant, Variant(true));
	EXPECT_EQ(first_token("null").constant.get_type(), Variant::NIL);

	ZVScriptTokenizerText tt;
	tt.set_code("Vector2 bool atan2 is_instance_valid");
	// The offsets read ahead without moving. Function number 89 is the one that
	// get_built_in_func_name() turns back into is_instance_valid in the TokenNames test.
	EXPECT_EQ(tt.get_token_type(0), Variant::VECTOR2);
	EXPECT_EQ(tt.get_token_type(1), Variant::BOOL);
	EXPECT_EQ(tt.get_token_built_in_func(2), 9);
	EXPECT_EQ(tt.get_token_built_in_func(3), 89);
}

TEST(ZVScriptTokenizerText, Numbers) {
	struct Case {
		const char *src;
		Variant value; // Nil when an error is expected
		const char *error;
	};
	// A dot or an exponent makes a number a float, so 1e3 is 1000.0 while 1_000 is the integer
	// 1000. A literal that stops too early, such as "1e", is quoted whole in its error; a
	// character that can't stand where it does is named alone.
	const Case cases[] = {
		{ "0x1F", int64_t(31), nullptr },
		{ "0xff_ff", int64_t(65535), nullptr },
		{ "0b101", int64_t(5), nullptr },
		{ "0b12", int64_t(0), nullptr },
		{ "1_000", int64_t(1000), nullptr },
		{ "1e3", 1000.0, nullptr },
		{ "2.5e-1", 0.25, nullptr },
		{ ".5", 0.5, nullptr },
		{ "9223372036854775807", int64_t(INT64_MAX), nullptr },
		{ "1.", Variant(), "Invalid numeric constant: 1." },
		{ "1e", Variant(), "Invalid numeric constant: 1e" },
		{ "0x", Variant(), "Invalid numeric constant: 0x" },
		{ "1.2.3", Variant(), "Invalid numeric constant at '.'" },
		{ "1e2.0", Variant(), "Invalid numeric constant at '.'" },
		{ "0x1.5", Variant(), "Invalid hexadecimal constant at '.'" },
		{ "0b1.1", Variant(), "Invalid binary constant at '.'" },
		{ "10x", Variant(), "Invalid numeric constant at 'x'" },
		{ "0b0x1", Variant(), "Invalid numeric constant at 'x'" },
		{ "1b", Variant(), "Invalid numeric constant at 'b'" },
		{ "0b1e", Variant(), "Invalid numeric constant at 'e'" },
		{ "1e5e", Variant(), "Invalid numeric constant at 'e'" },
		{ "1e+-5", Variant(), "Invalid numeric constant at '-'" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.src);
		const FirstToken t = first_token(c.src);
		// A null error marks the cases that should succeed. For the others the value field is
		// unused.
		if (c.error) {
			EXPECT_EQ(t.kind, Tk::TK_ERROR);
			EXPECT_EQ(std_str(t.error), c.error);
		} else {
			ASSERT_EQ(t.kind, Tk::TK_CONSTANT) << std_str(t.error);
			// Types are compared before values, so an integer where a float is due does not slip
			// through as equal.
			EXPECT_EQ(t.constant.get_type(), c.value.get_type());
			EXPECT_EQ(t.constant, c.value);
		}
	}

	// The minus is its own token, and after an exponent's digits it is an
	// operator again.
	EXPECT_EQ(dump_text("-5"), "1:1 '-'\n1:2 Constant int(5)\n1:3 EOF\n");
	EXPECT_EQ(dump_text("1e5-3"), "1:1 Constant float(100000)\n1:4 '-'\n1:5 Constant int(3)\n1:6 EOF\n");

	// Hexadecimal overflow is reported and saturates.
	ErrorCapture errors;
	// A 1 followed by sixteen hexadecimal zeros is 2 to the power of 64, beyond the signed 64-bit
	// range; the result stops at the largest value instead of wrapping to 0.
	EXPECT_EQ(first_token("0x1_0000_0000_0000_0000").constant, Variant(int64_t(INT64_MAX)));
	EXPECT_FALSE(errors.errors.empty());
}

TEST(ZVScriptTokenizerText, Strings) {
	struct Case {
		const char *src;
		String value;
	};
	const Case cases[] = {
		{ "\"abc\"", "abc" },
		{ "'it\"s'", "it\"s" },
		{ "\"\"", "" },
		{ "\"\\a\\b\\t\\n\\v\\f\\r\"", String::chr(7) + String::chr(8) + "\t\n" + String::chr(11) + String::chr(12) + "\r" },
		{ "'\\'\\\"\\\\\\/'", "'\"\\/" },
		{ "\"\\u00e9\\u00C9\"", String::chr(0xE9) + String::chr(0xC9) },
		{ "\"\"\"one \" two\nthree\"\"\"", "one \" two\nthree" },
		{ "\"h\xc3\xa9\"", String::chr(0xE9).insert(0, "h") },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.src);
		// The source is decoded first because the last case spells one character as the two bytes
		// C3 A9; the tokenizer is to see a single code point.
		const FirstToken t = first_token(String::utf8(c.src));
		ASSERT_EQ(t.kind, Tk::TK_CONSTANT) << std_str(t.error);
		EXPECT_EQ(t.constant.get_type(), Variant::STRING);
		EXPECT_EQ(String(t.constant), c.value);
	}

	// A multi-line string counts its lines.
	EXPECT_EQ(dump_text("\"\"\"a\nb\"\"\" x"), "1:1 Constant String(a\nb)\n2:6 Identifier x\n2:7 EOF\n");
	// The completion cursor ends a string and is a token of its own.
	ZVScriptTokenizerText tt;
	tt.set_code(String("\"ab") + String::chr(0xFFFF));
	EXPECT_EQ(String(tt.get_token_constant()), "ab");
	// Read by looking ahead: the cursor that closed the string is not swallowed by it.
	EXPECT_EQ(tt.get_token(1), Tk::TK_CURSOR);
}

TEST(ZVScriptTokenizerText, ErrorMessages) {
	struct Case {
		const char *src;
		const char *error;
		int line, column;
	};
	const Case cases[] = {
		{ "a\n  \tb", "Spaces used before tabs on a line", 2, 1 },
		{ "a \\ b", "Expected newline after '\\'.", 1, 4 },
		{ "@x", "Unexpected '@'", 1, 1 },
		{ "\"abc", "Unterminated String", 1, 5 },
		{ "'abc\\", "Unterminated String", 1, 5 },
		{ "\"\\u12\"", "Malformed hex constant in string", 1, 2 },
		{ "\"\\u12", "Unterminated String", 1, 2 },
		{ "\"\\u00g1\"", "Malformed hex constant in string", 1, 2 },
		{ "\"ab\ncd\"", "Unexpected EOL at String.", 1, 4 },
		{ "\"\"\"ab\ncd", "Unterminated String", 2, 3 },
		{ "\"\\q\"", "Invalid escape sequence", 1, 2 },
		{ "x = 1.2.3", "Invalid numeric constant at '.'", 1, 8 },
		{ "a ` b", "Unknown character", 1, 3 },
		{ "a \xc3\xa9", "Unknown character", 1, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.src);
		ZVScriptTokenizerText tt;
		tt.set_code(String::utf8(c.src));
		// Limits the walk to ten steps, so a case that yields neither an error nor an end fails at
		// the ASSERT below instead of looping.
		int steps = 0;
		while (tt.get_token() != Tk::TK_ERROR && tt.get_token() != Tk::TK_EOF && steps++ < 10) {
			tt.advance();
		}
		ASSERT_EQ(tt.get_token(), Tk::TK_ERROR);
		EXPECT_EQ(std_str(tt.get_token_error()), c.error);
		EXPECT_EQ(tt.get_token_line(), c.line);
		EXPECT_EQ(tt.get_token_column(), c.column);
		// After the first error every token is the same error.
		for (int i = 1; i < 3; i++) {
			EXPECT_EQ(tt.get_token(i), Tk::TK_ERROR);
			EXPECT_EQ(std_str(tt.get_token_error(i)), c.error);
		}
		// Advancing does not get past the error either, so a parser that keeps reading cannot pick
		// up tokens from behind it.
		tt.advance(5);
		EXPECT_EQ(tt.get_token(), Tk::TK_ERROR);
	}
}

TEST(ZVScriptTokenizerText, IndentationCountsBlanksAndTabs) {
	EXPECT_EQ(dump_text("a\n\t  b\n    \n"),
			"1:1 Identifier a\n"
			"2:1 '\\n' 3/1\n"
			"2:4 Identifier b\n"
			"3:1 '\\n' 4/0\n"
			"4:1 '\\n' 0/0\n"
			"4:1 EOF\n");
	// Comments end at the line break; a final comment ends at EOF. CR is a blank.
	EXPECT_EQ(dump_text("a # c\r\n  b # d"),
			"1:1 Identifier a\n"
			"2:1 '\\n' 2/0\n"
			"2:3 Identifier b\n"
			"2:5 EOF\n");
	// A zero code point ends the text.
	EXPECT_EQ(first_token(String("a") + String::chr(0) + "b", 1).kind, Tk::TK_EOF);
}

TEST(ZVScriptTokenizerText, LookaheadWindowAndWrongKindFallbacks) {
	ZVScriptTokenizerText tt;
	tt.set_code("a b c d e f g h");
	// Puts the current token at e, the fifth letter. Offsets from -3, which is b, to 3, which is
	// h, are within reach.
	tt.advance(4);
	EXPECT_EQ(tt.get_token_identifier(-3), StringName("b"));
	EXPECT_EQ(tt.get_token_identifier(0), StringName("e"));
	EXPECT_EQ(tt.get_token_identifier(3), StringName("h"));

	ErrorCapture errors;
	// One step beyond the window on either side. Each call logs its own error; the token getter
	// answers with an error token, and the line and column getters with -1.
	EXPECT_EQ(tt.get_token(4), Tk::TK_ERROR);
	EXPECT_EQ(tt.get_token(-4), Tk::TK_ERROR);
	EXPECT_EQ(tt.get_token_line(4), -1);
	EXPECT_EQ(tt.get_token_column(-4), -1);
	ASSERT_EQ(errors.errors.size(), 4u);
	EXPECT_NE(errors.errors[0].find("MAX_LOOKAHEAD"), std::string::npos);

	// Emptied so that the positions below match the order of the calls.
	errors.errors.clear();
	// The current token is the identifier e, so all five getters ask for the wrong kind. Each
	// returns a neutral value and logs the kind it needed: the first error names the function
	// kind, the fifth the error kind.
	EXPECT_EQ(tt.get_token_built_in_func(), Tk::FUNC_MAX);
	EXPECT_EQ(tt.get_token_type(), Variant::NIL);
	EXPECT_EQ(tt.get_token_constant().get_type(), Variant::NIL);
	EXPECT_EQ(tt.get_token_line_indent(), 0);
	EXPECT_EQ(tt.get_token_error(), String());
	ASSERT_EQ(errors.errors.size(), 5u);
	EXPECT_NE(errors.errors[0].find("TK_BUILT_IN_FUNC"), std::string::npos);
	EXPECT_NE(errors.errors[4].find("TK_ERROR"), std::string::npos);

	errors.errors.clear();
	// Advancing by zero is refused with a report, and the position stays at e.
	tt.advance(0);
	EXPECT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(tt.get_token_identifier(), StringName("e"));
}

TEST(ZVScriptTokenizer, TokenNames) {
	// The names of the slave and puppet kinds are crossed, and the remote kind is called "rpc".
	// Dumps and messages show these names, so the expected texts in DumpsAScript depend on them.
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_PR_SLAVE), "puppet");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_PR_PUPPET), "slave");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_PR_REMOTE), "rpc");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_OP_OR), "'||'");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_OP_ASSIGN_BIT_OR), "'|='");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_OP_BIT_OR), "'|'");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_NEWLINE), "'\\n'");
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_CURSOR), "Cursor");
	// The numbers are fixed here because token kinds are written as bytes into compiled files; a
	// kind inserted in the middle of the enum would make stored files read differently.
	EXPECT_EQ(Tk::TK_CURSOR, 97);
	EXPECT_EQ(Tk::TK_NEWLINE, 89);
	EXPECT_STREQ(Tk::get_built_in_func_name(0), "sin");
	EXPECT_STREQ(Tk::get_built_in_func_name(55), "weakref");
	EXPECT_STREQ(Tk::get_built_in_func_name(89), "is_instance_valid");

	ErrorCapture errors;
	// The first value past the end and a negative one: both bounds are checked, with one report
	// each.
	EXPECT_STREQ(Tk::get_token_name(Tk::TK_MAX), "<error>");
	EXPECT_STREQ(Tk::get_token_name(Tk::Token(-1)), "<error>");
	ASSERT_EQ(errors.errors.size(), 2u);
	EXPECT_NE(errors.errors[0].find("TK_MAX"), std::string::npos);
}

TEST(ZVScriptTokenizer, LiteralsUsableAsNames) {
	struct Case {
		const char *src;
		// What is_token_literal() gives for false and for true as its second argument. The second
		// is the stricter question: no row has it true while the first is false.
		bool literal, variable_safe;
		const char *text; // nullptr: no text, an error is logged
	};
	// Having a text and being usable as a name are separate things: "slave", "class_name" and
	// "not" are no literals and still give their text, whereas "and" gives none.
	const Case cases[] = {
		{ "abc", true, true, "abc" },
		{ "puppet", true, true, "puppet" },
		{ "slave", false, false, "slave" },
		{ "remote", true, true, "remote" },
		{ "signal", true, true, "signal" },
		{ "print", true, false, "print" },
		{ "bool", true, false, "bool" },
		{ "self", true, false, "self" },
		{ "in", true, false, "in" },
		{ "func", true, false, "func" },
		{ "NAN", true, false, "NAN" },
		{ "null", true, true, "null" },
		{ "false", true, true, "false" },
		{ "class_name", false, false, "class_name" },
		{ "not", false, false, "not" },
		{ "and", false, false, nullptr },
		{ "||", false, false, nullptr },
		{ "1", false, false, nullptr },
		{ "'s'", false, false, nullptr },
		{ "(", false, false, nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.src);
		ZVScriptTokenizerText tt;
		tt.set_code(c.src);
		EXPECT_EQ(tt.is_token_literal(0, false), c.literal);
		EXPECT_EQ(tt.is_token_literal(0, true), c.variable_safe);
		// Opened after the two questions above, so the count below belongs to get_token_literal()
		// alone.
		ErrorCapture errors;
		const String text = tt.get_token_literal();
		if (c.text) {
			EXPECT_EQ(std_str(text), c.text);
			EXPECT_TRUE(errors.errors.empty());
		} else {
			EXPECT_EQ(text, String());
			EXPECT_EQ(errors.errors.size(), 1u);
		}
	}
}

/* Compiled token files */

namespace {

// Holds what a compiled file has to preserve: the same string in two quote styles, 1.0 beside 1, a
// string over two lines and a continued line. RoundTripMatchesTextTokens counts its distinct names
// and values, so a change here means counting them again.
const char *ROUND_TRIP_SRC =
		"extends Node\n"
		"const A = 0x10\n"
		"var s = \"x\" + 'x' + \"\"\"multi\nline\"\"\"\n"
		"func f(a, b = 1.0, c = 1):\n"
		"\tfor i in range(a):\n"
		"\t\t  print(i, a, @\"n/p\", null, true, \\\n"
		"\t\t\tVector2.ZERO)\n"
		"\treturn $Label.text\n";

// Gives the bytes of a compiled file, or an empty vector if the source has a lexical error.
Vector<uint8_t> compile(const char *p_src) {
	return ZVScriptTokenizerBuffer::parse_code_string(String::utf8(p_src));
}

// Writes the lowest byte first, the order the header uses: 12 becomes 0C 00 00 00. The four bytes
// must already lie within the buffer, which is not grown.
void put_u32(Vector<uint8_t> &r_buf, int p_ofs, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_buf.write(p_ofs + i) = (uint8_t)(p_value >> (8 * i));
	}
}

} // namespace

TEST(ZVScriptTokenizerBuffer, RoundTripMatchesTextTokens) {
	const Vector<uint8_t> bytes = compile(ROUND_TRIP_SRC);
	ASSERT_GT(bytes.size(), ZVScriptTokenizerBuffer::HEADER_SIZE);
	// Four letters of magic, then the version as a 32-bit number, 13. The size check before it
	// makes sure that there are eight bytes to compare.
	EXPECT_EQ(memcmp(bytes.ptr(), "ZVSC\x0d\0\0\0", 8), 0);

	ZVScriptTokenizerBuffer tb;
	ASSERT_EQ(tb.set_code_buffer(bytes), OK);
	ZVScriptTokenizerText tt;
	tt.set_code(String::utf8(ROUND_TRIP_SRC));

	// Same kinds, payloads and lines; tab counts are not kept.
	const std::string text_dump = dump(tt, false);
	EXPECT_EQ(dump(tb, false), text_dump);
	// Both forms of one must be in the text dump; otherwise the equality above would not show that
	// the compiled file keeps a float and an integer apart.
	EXPECT_NE(text_dump.find("Constant float(1)"), std::string::npos);
	EXPECT_NE(text_dump.find("Constant int(1)"), std::string::npos);

	// Columns read back as 0, and the buffer looks ahead and back freely.
	ASSERT_EQ(tb.set_code_buffer(bytes), OK);
	EXPECT_EQ(tb.get_token_column(), 0);
	// A position before the first token reads as EOF.
	EXPECT_EQ(tb.get_token(-1), Tk::TK_EOF);
	EXPECT_EQ(tb.get_token(), Tk::TK_PR_EXTENDS);
	EXPECT_EQ(tb.get_token_identifier(1), StringName("Node"));
	EXPECT_EQ(tb.get_token_line(2), 2);

	// Repeated names and values share one table entry: "x" once, 1 and 1.0 apart.
	const uint32_t identifiers = bytes[8] | bytes[9] << 8;
	// The counts of names and constants are at offsets 8 and 12. Reading the two low bytes is
	// enough for numbers this small.
	const uint32_t constants = bytes[12] | bytes[13] << 8;
	EXPECT_EQ(identifiers, 11u); // Node A s f a b c i ZERO Label text
	EXPECT_EQ(constants, 8u); // 16 "x" "multi\nline" 1.0 1 @"n/p" null true
}

TEST(ZVScriptTokenizerBuffer, Versions) {
	Vector<uint8_t> bytes = compile("a = 1\n");
	ZVScriptTokenizerBuffer tb;
	// The version field follows the four letters of magic. 12 and 0 are accepted in place of the
	// 13 that was written, and 14, one above it, is refused.
	put_u32(bytes, 4, 12);
	EXPECT_EQ(tb.set_code_buffer(bytes), OK);
	EXPECT_EQ(tb.get_token_identifier(), StringName("a"));
	put_u32(bytes, 4, 0);
	EXPECT_EQ(tb.set_code_buffer(bytes), OK);
	put_u32(bytes, 4, 14);
	ErrorCapture errors;
	EXPECT_EQ(tb.set_code_buffer(bytes), ERR_INVALID_DATA);
	EXPECT_EQ(tb.get_token(), Tk::TK_EOF); // nothing of a failed load is kept
}

TEST(ZVScriptTokenizerBuffer, LexicalErrorGivesNoFile) {
	ErrorCapture errors;
	// The fault is a second dot in a number. The result is an empty buffer rather than the tokens
	// before the error, and set_code_buffer() would refuse that too.
	EXPECT_TRUE(compile("a = 1.2.3\n").empty());
	EXPECT_FALSE(errors.errors.empty());
}

TEST(ZVScriptTokenizerBuffer, BufferGettersAndBounds) {
	ZVScriptTokenizerBuffer tb;
	ASSERT_EQ(tb.set_code_buffer(compile("a\n\t\tb")), OK);
	// a, newline, b, EOF
	EXPECT_EQ(tb.get_token_line_indent(1), 2);
	// The line has two tabs, but just the total of 2 is in the file; the tab count reads as 0.
	EXPECT_EQ(tb.get_token_line_tab_indent(1), 0);
	EXPECT_EQ(tb.get_token(4), Tk::TK_EOF);

	ErrorCapture errors;
	// The four calls fail for two different reasons. Offsets 4 and -1 lie outside the four tokens,
	// while the last two getters meet the identifier a, which is neither an error nor a constant.
	EXPECT_EQ(tb.get_token_identifier(4), StringName());
	EXPECT_EQ(tb.get_token_line(-1), -1);
	EXPECT_EQ(tb.get_token_error(), String());
	EXPECT_EQ(tb.get_token_constant(), Variant());
	ASSERT_EQ(errors.errors.size(), 4u);
	EXPECT_NE(errors.errors[0].find("tokens.size()"), std::string::npos);
	EXPECT_NE(errors.errors[3].find("TK_CONSTANT"), std::string::npos);

	// From a over the newline and b to EOF, the last token, at position 3.
	tb.advance(3);
	EXPECT_EQ(tb.get_token(), Tk::TK_EOF);
	errors.errors.clear();
	tb.advance(1); // past the end: refused, stays put
	EXPECT_EQ(errors.errors.size(), 1u);
	// Looking back one step still finds b, so the refused advance did not move the position.
	EXPECT_EQ(tb.get_token(-1), Tk::TK_IDENTIFIER);
}

TEST(ZVScriptTokenizerBuffer, HostileBuffersFailCleanly) {
	const Vector<uint8_t> good = compile("var x = \"hello\"\nfunc f():\n\tpass\n");
	ASSERT_FALSE(good.empty());
	// The table of names begins right after the header with the length of the first name, so a
	// patch here makes that name claim more bytes than there are.
	const int ident_len_ofs = ZVScriptTokenizerBuffer::HEADER_SIZE;

	struct Case {
		const char *name;
		// A case either cuts the buffer short or overwrites one 32-bit field; an offset of -1
		// means that nothing is patched.
		int truncate_to; // -1: keep the length
		int patch_ofs;
		uint32_t patch_value;
		Error expected;
	};
	// The header ends with the token count at offsets 20 to 23, so 23 bytes are one too few. The
	// oversized counts include values that would turn negative as a signed 32-bit integer.
	const Case cases[] = {
		{ "empty", 0, -1, 0, ERR_INVALID_DATA },
		{ "short header", 23, -1, 0, ERR_INVALID_DATA },
		{ "bad magic", -1, 0, 0x43535658, ERR_INVALID_DATA },
		{ "huge identifier count", -1, 8, 0xFFFFFFFF, ERR_INVALID_DATA },
		{ "huge constant count", -1, 12, 0x7FFFFFFF, ERR_INVALID_DATA },
		{ "huge line count", -1, 16, 0x20000000, ERR_INVALID_DATA },
		{ "huge token count", -1, 20, 0xFFFFFFF0, ERR_INVALID_DATA },
		{ "identifier past the end", -1, ident_len_ofs, 0x7FFFFFF0, ERR_INVALID_DATA },
		{ "truncated tokens", good.size() - 1, -1, 0, ERR_INVALID_DATA },
		{ "truncated tables", 40, -1, 0, ERR_INVALID_DATA },
	};
	// Taken before the loop and compared after it: a refused load must give back everything it had
	// allocated by then.
	const uint64_t blocks_before = Memory::get_live_blocks();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A new copy for each case, so that no damage carries over to the next.
		Vector<uint8_t> bytes = good;
		if (c.truncate_to >= 0) {
			ASSERT_EQ(bytes.resize(c.truncate_to), OK);
		}
		if (c.patch_ofs >= 0) {
			put_u32(bytes, c.patch_ofs, c.patch_value);
		}
		ErrorCapture errors;
		ZVScriptTokenizerBuffer tb;
		EXPECT_EQ(tb.set_code_buffer(bytes), c.expected);
		EXPECT_FALSE(errors.errors.empty());
		// A refused buffer leaves the tokenizer readable, as an empty stream that is at its end.
		EXPECT_EQ(tb.get_token(), Tk::TK_EOF);
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);

	// A token word pointing outside the tables is refused, and a four-byte
	// record cut short by the end of the buffer too.
	Vector<uint8_t> bad_index = compile("a b");
	// The buffer ends with the four-byte record of b and the single byte of EOF. So size - 5 holds
	// the kind of b, with 0x80 marking a long record, and size - 4 the lowest byte of its index.
	// The check confirms this before the bytes are changed.
	ASSERT_EQ(bad_index[bad_index.size() - 5], 0x80 | Tk::TK_IDENTIFIER);
	bad_index.write(bad_index.size() - 4) = 7; // identifier 7 of 2
	ErrorCapture errors;
	ZVScriptTokenizerBuffer tb;
	EXPECT_EQ(tb.set_code_buffer(bad_index), ERR_INVALID_DATA);
	// Turns the final EOF byte into the start of a four-byte record whose other three bytes are
	// missing.
	bad_index.write(bad_index.size() - 1) = 0x80 | Tk::TK_NEWLINE;
	// Puts a valid index back, so that the cut-off record is the one thing left to refuse.
	bad_index.write(bad_index.size() - 4) = 0;
	EXPECT_EQ(tb.set_code_buffer(bad_index), ERR_INVALID_DATA);
}
