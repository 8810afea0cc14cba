// ZVScript tokenizers: the parser reads tokens, never characters, through
// ZVScriptTokenizer. ZVScriptTokenizerText scans source text; the buffer
// tokenizer replays a compiled token file (.zvc) and also writes one.
// Both give the token at a small offset around the current one; the text
// tokenizer keeps a ring of scanned tokens so it can look back and ahead.
#pragma once

#include "core/string/string_name.h"
#include "core/string/string.h"
#include "core/variant/variant.h"
#include "core/containers/vector.h"

// Turns ZVScript code into a stream of numbered token kinds that can be read at an offset from a
// current position. A caller loads one of the two implementations (set_code or set_code_buffer),
// reads the kind with get_token, takes the payload from the getter that fits that kind, and then
// calls advance. The base holds no data, so each implementation keeps its own position: a slot in
// a ring for text, an index into a token list for the buffer. The getters are const, which leaves
// moving the position to advance.
class ZVScriptTokenizer {
public:
	// Values are implicit and count up from TK_EMPTY = 0, so inserting or reordering a kind
	// renumbers those after it. Compiled token files depend on these numbers.
	enum Token {
		TK_EMPTY,
		TK_IDENTIFIER,
		TK_CONSTANT,
		TK_SELF,
		TK_BUILT_IN_TYPE,
		TK_BUILT_IN_FUNC,
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL,
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD,
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_ASSIGN,
		TK_OP_ASSIGN_ADD,
		TK_OP_ASSIGN_SUB,
		TK_OP_ASSIGN_MUL,
		TK_OP_ASSIGN_DIV,
		TK_OP_ASSIGN_MOD,
		TK_OP_ASSIGN_SHIFT_LEFT,
		TK_OP_ASSIGN_SHIFT_RIGHT,
		TK_OP_ASSIGN_BIT_AND,
		TK_OP_ASSIGN_BIT_OR,
		TK_OP_ASSIGN_BIT_XOR,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_CF_IF,
		TK_CF_ELIF,
		TK_CF_ELSE,
		TK_CF_FOR,
		TK_CF_WHILE,
		TK_CF_BREAK,
		TK_CF_CONTINUE,
		TK_CF_PASS,
		TK_CF_RETURN,
		TK_CF_MATCH,
		TK_PR_FUNCTION,
		TK_PR_CLASS,
		TK_PR_CLASS_NAME,
		TK_PR_EXTENDS,
		TK_PR_IS,
		TK_PR_ONREADY,
		TK_PR_TOOL,
		TK_PR_STATIC,
		TK_PR_EXPORT,
		TK_PR_SETGET,
		TK_PR_CONST,
		TK_PR_VAR,
		TK_PR_AS,
		TK_PR_VOID,
		TK_PR_ENUM,
		TK_PR_PRELOAD,
		TK_PR_ASSERT,
		TK_PR_YIELD,
		TK_PR_SIGNAL,
		TK_PR_BREAKPOINT,
		TK_PR_REMOTE,
		TK_PR_SYNC,
		TK_PR_MASTER,
		TK_PR_SLAVE, // made from "slave", printed "puppet"
		TK_PR_PUPPET, // made from "puppet", printed "slave"
		TK_PR_REMOTESYNC,
		TK_PR_MASTERSYNC,
		TK_PR_PUPPETSYNC,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_COMMA,
		TK_SEMICOLON,
		TK_PERIOD,
		TK_QUESTION_MARK,
		TK_COLON,
		TK_DOLLAR,
		TK_FORWARD_ARROW,
		TK_NEWLINE,
		TK_CONST_PI,
		TK_CONST_TAU,
		TK_WILDCARD,
		TK_CONST_INF,
		TK_CONST_NAN,
		TK_ERROR,
		TK_EOF,
		TK_CURSOR,
		TK_MAX
	};
	// An equality, not an upper limit: adding or removing a kind stops the build until the number
	// here is changed too. The highest kind is 97, which leaves bit 0x80 of a byte clear.
	static_assert(TK_MAX == 98, "token kinds must fit the compiled form");

	// Built-in function indices share one order with the function dispatcher.
	static constexpr int FUNC_MAX = 90;
	static const char *get_built_in_func_name(int p_func);

	static const char *get_token_name(Token p_token);

	bool is_token_literal(int p_offset = 0, bool p_variable_safe = false) const;
	String get_token_literal(int p_offset = 0) const;

	virtual Variant get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	virtual StringName get_token_identifier(int p_offset = 0) const = 0;
	virtual int get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual int get_token_line_tab_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	// Virtual so that deleting through a base pointer also releases the strings and vectors of the
	// derived tokenizer.
	virtual ~ZVScriptTokenizer() {}
};

class ZVScriptTokenizerText : public ZVScriptTokenizer {
	enum {
		MAX_LOOKAHEAD = 4,
		// 4 * 2 + 1 = 9 slots: the current token with four on either side. An offset beyond that
		// range has no slot of its own.
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1
	};

	struct TokenData {
		Token type = TK_EMPTY;
		StringName identifier;
		Variant constant; // the literal, or the message of an error token
		Variant::Type vtype = Variant::NIL;
		// Valid indices run from 0 to 89, so FUNC_MAX marks a token that names no built-in
		// function.
		int func = FUNC_MAX;
		int indent = 0;
		int tab_indent = 0;
		int line = 0;
		int col = 0;
	};

	String code;
	int len = 0;
	int code_pos = 0;
	// A bare pointer keeps nothing alive: the characters behind it must stay in place for as long
	// as _peek reads them.
	const char32_t *_code = nullptr;
	int line = 1;
	int column = 1;
	TokenData tk_rb[TK_RB_SIZE];
	int tk_rb_pos = 0;
	bool error_flag = false;
	String last_error;

	// Gives 0 outside the text, so scanning code can look past either end without a check of its
	// own: with len 5 and code_pos 4, offset 1 gives p = 5 and reads 0. Before any text is set len
	// is 0, so the null _code is not touched. A zero character inside the text looks the same as
	// the end; only comparing code_pos with len tells them apart.
	char32_t _peek(int p_ofs) const {
		int p = code_pos + p_ofs;
		return (p >= 0 && p < len) ? _code[p] : 0;
	}
	// The result refers into the ring, so it must not be kept: the slot is overwritten once the
	// ring comes round to it.
	TokenData &_next_slot(int p_line, int p_col);
	void _make_token(Token p_type, int p_line, int p_col);
	void _make_newline(int p_indent, int p_tab_indent);
	void _make_error(const String &p_message);
	void _scan_string();
	void _scan_number();
	void _scan_word();
	void _advance();
	int _ring_index(int p_offset) const;

public:
	void set_code(const String &p_code);

	// Const getters cannot call _advance, so they never scan on demand. Tokens ahead must already
	// be in the ring, put there by set_code or advance.
	Variant get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	StringName get_token_identifier(int p_offset = 0) const override;
	int get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	int get_token_line_tab_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;
};

class ZVScriptTokenizerBuffer : public ZVScriptTokenizer {
	enum {
		TOKEN_BYTE_MASK = 0x80,
		TOKEN_BITS = 8,
		TOKEN_MASK = (1 << TOKEN_BITS) - 1,
		TOKEN_LINE_BITS = 24,
		TOKEN_LINE_MASK = (1 << TOKEN_LINE_BITS) - 1,
	};

	struct LineEntry {
		uint32_t token = 0;
		uint32_t line_word = 0; // line in bits 0-23, column in bits 24-31
	};

	Vector<StringName> identifiers;
	Vector<Variant> constants;
	Vector<LineEntry> lines; // sorted by token index
	Vector<uint32_t> tokens;
	int token = 0;
	// Const getters may write this, so even read-only use of one tokenizer from two threads needs
	// a lock. It indexes lines, so it means nothing once that list is replaced; -1 stands for no
	// entry.
	mutable int line_cache = -1; // the line entry _line_word found last

	uint32_t _line_word(int p_index) const;
	void _clear();

public:
	static constexpr uint32_t BYTECODE_VERSION = 13;
	static constexpr int HEADER_SIZE = 24;

	// Loading can fail, and nodiscard makes the compiler warn when the result is dropped. Check
	// for OK before reading tokens.
	[[nodiscard]] Error set_code_buffer(const Vector<uint8_t> &p_buffer);
	// Static, so compiling source text leaves the tokens and position of a loaded tokenizer alone.
	static Vector<uint8_t> parse_code_string(const String &p_code);

	Variant get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	StringName get_token_identifier(int p_offset = 0) const override;
	int get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	int get_token_line_tab_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;
};
