/*
 * Splits script source into tokens and stores such a token stream in a compact binary form that
 * can be read back. The text scanner works on demand: each advance scans one token into a ring
 * buffer, and the getters look a limited distance behind and ahead of the current one. The binary
 * side runs that scanner over a whole source, collects names, constants, line starts and packed
 * token words into tables and serializes them; loading checks those tables before the same getters
 * read them. Both readers need their code set first.
 */
#include "modules/zvscript/zvscript_tokenizer.h"

#include "core/containers/hash_map.h"
#include "core/io/variant_binary.h"
#include "core/string/node_path.h"
#include "core/log/print_string.h"

#include <cstring>

// Indexed directly by the Token value, so the strings must stand in enum order. A new token needs
// its name at the same position; one name too few would leave a null pointer at the end.
static const char *token_names[ZVScriptTokenizer::TK_MAX] = {
	"Empty",
	"Identifier",
	"Constant",
	"Self",
	"Built-In Type",
	"Built-In Func",
	"In",
	"'=='",
	"'!='",
	"'<'",
	"'<='",
	"'>'",
	"'>='",
	"'and'",
	"'||'",
	"'not'",
	"'+'",
	"'-'",
	"'*'",
	"'/'",
	"'%'",
	"'<<'",
	"'>>'",
	"'='",
	"'+='",
	"'-='",
	"'*='",
	"'/='",
	"'%='",
	"'<<='",
	"'>>='",
	"'&='",
	"'|='",
	"'^='",
	"'&'",
	"'|'",
	"'^'",
	"'~'",
	"if",
	"elif",
	"else",
	"for",
	"while",
	"break",
	"continue",
	"pass",
	"return",
	"match",
	"func",
	"class",
	"class_name",
	"extends",
	"is",
	"onready",
	"tool",
	"static",
	"export",
	"setget",
	"const",
	"var",
	"as",
	"void",
	"enum",
	"preload",
	"assert",
	"yield",
	"signal",
	"breakpoint",
	"rpc",
	"sync",
	"master",
	"puppet",
	"slave",
	"remotesync",
	"mastersync",
	"puppetsync",
	"'['",
	"']'",
	"'{'",
	"'}'",
	"'('",
	"')'",
	"','",
	"';'",
	"'.'",
	"'?'",
	"':'",
	"'$'",
	"'->'",
	"'\\n'",
	"PI",
	"TAU",
	"_",
	"INF",
	"NAN",
	"Error",
	"EOF",
	"Cursor",
};

// The position in this list is the function number: find_word returns it, and compiled token files
// store it. Reordering or inserting names therefore changes which function an existing file refers
// to.
static const char *func_names[ZVScriptTokenizer::FUNC_MAX] = {
	"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2",
	"sqrt", "fmod", "fposmod", "posmod", "floor", "ceil", "round", "abs", "sign", "pow",
	"log", "exp", "is_nan", "is_inf", "is_equal_approx", "is_zero_approx", "ease", "decimals", "step_decimals", "stepify",
	"lerp", "lerp_angle", "inverse_lerp", "range_lerp", "smoothstep", "move_toward", "dectime", "randomize", "randi", "randf",
	"rand_range", "seed", "rand_seed", "deg2rad", "rad2deg", "linear2db", "db2linear", "polar2cartesian", "cartesian2polar", "wrapi",
	"wrapf", "max", "min", "clamp", "nearest_po2", "weakref", "funcref", "convert", "typeof", "type_exists",
	"char", "ord", "str", "print", "printt", "prints", "printerr", "printraw", "print_debug", "push_error",
	"push_warning", "var2str", "str2var", "var2bytes", "bytes2var", "range", "load", "inst2dict", "dict2inst", "validate_json",
	"parse_json", "to_json", "hash", "Color8", "ColorN", "print_stack", "get_stack", "instance_from_id", "len", "is_instance_valid",
};

// Pairs a reserved word with its token. The list is read both ways: find_word goes from text to
// token, get_token_literal from token back to text.
struct KeywordInfo {
	ZVScriptTokenizer::Token token;
	const char *text;
};

// Matching order matters only for readers; every word is distinct.
static const KeywordInfo keyword_list[] = {
	{ ZVScriptTokenizer::TK_OP_IN, "in" },
	{ ZVScriptTokenizer::TK_OP_NOT, "not" },
	{ ZVScriptTokenizer::TK_OP_OR, "or" },
	{ ZVScriptTokenizer::TK_OP_AND, "and" },
	{ ZVScriptTokenizer::TK_PR_FUNCTION, "func" },
	{ ZVScriptTokenizer::TK_PR_CLASS, "class" },
	{ ZVScriptTokenizer::TK_PR_CLASS_NAME, "class_name" },
	{ ZVScriptTokenizer::TK_PR_EXTENDS, "extends" },
	{ ZVScriptTokenizer::TK_PR_IS, "is" },
	{ ZVScriptTokenizer::TK_PR_ONREADY, "onready" },
	{ ZVScriptTokenizer::TK_PR_TOOL, "tool" },
	{ ZVScriptTokenizer::TK_PR_STATIC, "static" },
	{ ZVScriptTokenizer::TK_PR_EXPORT, "export" },
	{ ZVScriptTokenizer::TK_PR_SETGET, "setget" },
	{ ZVScriptTokenizer::TK_PR_VAR, "var" },
	{ ZVScriptTokenizer::TK_PR_AS, "as" },
	{ ZVScriptTokenizer::TK_PR_VOID, "void" },
	{ ZVScriptTokenizer::TK_PR_PRELOAD, "preload" },
	{ ZVScriptTokenizer::TK_PR_ASSERT, "assert" },
	{ ZVScriptTokenizer::TK_PR_YIELD, "yield" },
	{ ZVScriptTokenizer::TK_PR_SIGNAL, "signal" },
	{ ZVScriptTokenizer::TK_PR_BREAKPOINT, "breakpoint" },
	{ ZVScriptTokenizer::TK_PR_REMOTE, "remote" },
	{ ZVScriptTokenizer::TK_PR_MASTER, "master" },
	{ ZVScriptTokenizer::TK_PR_SLAVE, "slave" },
	{ ZVScriptTokenizer::TK_PR_PUPPET, "puppet" },
	{ ZVScriptTokenizer::TK_PR_SYNC, "sync" },
	{ ZVScriptTokenizer::TK_PR_REMOTESYNC, "remotesync" },
	{ ZVScriptTokenizer::TK_PR_MASTERSYNC, "mastersync" },
	{ ZVScriptTokenizer::TK_PR_PUPPETSYNC, "puppetsync" },
	{ ZVScriptTokenizer::TK_PR_CONST, "const" },
	{ ZVScriptTokenizer::TK_PR_ENUM, "enum" },
	{ ZVScriptTokenizer::TK_CF_IF, "if" },
	{ ZVScriptTokenizer::TK_CF_ELIF, "elif" },
	{ ZVScriptTokenizer::TK_CF_ELSE, "else" },
	{ ZVScriptTokenizer::TK_CF_FOR, "for" },
	{ ZVScriptTokenizer::TK_CF_WHILE, "while" },
	{ ZVScriptTokenizer::TK_CF_BREAK, "break" },
	{ ZVScriptTokenizer::TK_CF_CONTINUE, "continue" },
	{ ZVScriptTokenizer::TK_CF_RETURN, "return" },
	{ ZVScriptTokenizer::TK_CF_MATCH, "match" },
	{ ZVScriptTokenizer::TK_CF_PASS, "pass" },
	{ ZVScriptTokenizer::TK_SELF, "self" },
	{ ZVScriptTokenizer::TK_CONST_PI, "PI" },
	{ ZVScriptTokenizer::TK_CONST_TAU, "TAU" },
	{ ZVScriptTokenizer::TK_WILDCARD, "_" },
	{ ZVScriptTokenizer::TK_CONST_INF, "INF" },
	{ ZVScriptTokenizer::TK_CONST_NAN, "NAN" },
};

struct TypeInfo {
	Variant::Type type;
	const char *text;
};

static const TypeInfo type_list[] = {
	{ Variant::BOOL, "bool" },
	{ Variant::INT, "int" },
	{ Variant::REAL, "float" },
	{ Variant::STRING, "String" },
	{ Variant::VECTOR2, "Vector2" },
	{ Variant::RECT2, "Rect2" },
	{ Variant::TRANSFORM2D, "Transform2D" },
	{ Variant::VECTOR3, "Vector3" },
	{ Variant::_AABB, "AABB" },
	{ Variant::PLANE, "Plane" },
	{ Variant::QUAT, "Quat" },
	{ Variant::BASIS, "Basis" },
	{ Variant::TRANSFORM, "Transform" },
	{ Variant::COLOR, "Color" },
	{ Variant::_RID, "RID" },
	{ Variant::OBJECT, "Object" },
	{ Variant::NODE_PATH, "NodePath" },
	{ Variant::DICTIONARY, "Dictionary" },
	{ Variant::ARRAY, "Array" },
	{ Variant::POOL_BYTE_ARRAY, "PoolByteArray" },
	{ Variant::POOL_INT_ARRAY, "PoolIntArray" },
	{ Variant::POOL_REAL_ARRAY, "PoolRealArray" },
	{ Variant::POOL_STRING_ARRAY, "PoolStringArray" },
	{ Variant::POOL_VECTOR2_ARRAY, "PoolVector2Array" },
	{ Variant::POOL_VECTOR3_ARRAY, "PoolVector3Array" },
	{ Variant::POOL_COLOR_ARRAY, "PoolColorArray" },
};

const char *ZVScriptTokenizer::get_built_in_func_name(int p_func) {
	FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return func_names[p_func];
}

const char *ZVScriptTokenizer::get_token_name(Token p_token) {
	FAIL_INDEX_V((int)p_token, TK_MAX, "<error>");
	return token_names[p_token];
}

// Tells whether the token may stand where a name is expected. With p_variable_safe set the second
// group is refused, so 'if' may follow a '.' but may not name a variable.
bool ZVScriptTokenizer::is_token_literal(int p_offset, bool p_variable_safe) const {
	switch (get_token(p_offset)) {
		// Words that are only keywords in front of a declaration may always
		// serve as names.
		case TK_IDENTIFIER:
		case TK_PR_ONREADY:
		case TK_PR_TOOL:
		case TK_PR_STATIC:
		case TK_PR_EXPORT:
		case TK_PR_SETGET:
		case TK_PR_SIGNAL:
		case TK_PR_REMOTE:
		case TK_PR_SYNC:
		case TK_PR_MASTER:
		case TK_PR_PUPPET:
		case TK_PR_REMOTESYNC:
		case TK_PR_MASTERSYNC:
		case TK_PR_PUPPETSYNC:
			return true;

		// These may name members (after '.'), but never variables.
		case TK_SELF:
		case TK_BUILT_IN_TYPE:
		case TK_BUILT_IN_FUNC:
		case TK_OP_IN:
		case TK_CF_IF:
		case TK_CF_ELIF:
		case TK_CF_ELSE:
		case TK_CF_FOR:
		case TK_CF_WHILE:
		case TK_CF_BREAK:
		case TK_CF_CONTINUE:
		case TK_CF_PASS:
		case TK_CF_RETURN:
		case TK_CF_MATCH:
		case TK_PR_FUNCTION:
		case TK_PR_CLASS:
		case TK_PR_EXTENDS:
		case TK_PR_CONST:
		case TK_PR_VAR:
		case TK_PR_ENUM:
		case TK_PR_PRELOAD:
		case TK_PR_ASSERT:
		case TK_PR_YIELD:
		case TK_CONST_PI:
		case TK_CONST_TAU:
		case TK_WILDCARD:
		case TK_CONST_INF:
		case TK_CONST_NAN:
		case TK_ERROR:
			return !p_variable_safe;

		// The scanner turns null, true and false into constants, so they arrive here rather than
		// as keywords. Numbers, strings and node paths are constants too, but are not names.
		case TK_CONSTANT: {
			Variant::Type t = get_token_constant(p_offset).get_type();
			return t == Variant::NIL || t == Variant::BOOL;
		}
		default:
			return false;
	}
}

// Gives back the spelling of a token used as a name. Apart from identifiers, tokens do not keep
// their source text, so the word is looked up again by kind; whatever has no single word ends at
// the failure below.
String ZVScriptTokenizer::get_token_literal(int p_offset) const {
	Token token = get_token(p_offset);
	switch (token) {
		case TK_IDENTIFIER:
			return get_token_identifier(p_offset);
		case TK_BUILT_IN_TYPE: {
			Variant::Type type = get_token_type(p_offset);
			for (const TypeInfo &t : type_list) {
				if (t.type == type) {
					return t.text;
				}
			}
		} break;
		case TK_BUILT_IN_FUNC:
			return get_built_in_func_name(get_token_built_in_func(p_offset));
		case TK_CONSTANT: {
			const Variant value = get_token_constant(p_offset);
			if (value.get_type() == Variant::NIL) {
				return "null";
			}
			if (value.get_type() == Variant::BOOL) {
				return bool(value) ? "true" : "false";
			}
		} break;
		case TK_OP_IN:
			return "in";
		case TK_OP_AND:
		case TK_OP_OR:
			break; // also spelled '&&' and '||', so there is no one word
		default:
			for (const KeywordInfo &k : keyword_list) {
				if (k.token == token) {
					return k.text;
				}
			}
	}
	FAIL_V_MSG("", "Failed to get token literal.");
}

// Every identifier is checked against ~170 words: compare in place and
// stop at the first differing character (usually the first).
static inline bool word_is(const char32_t *p_word, int p_len, const char *p_text) {
	for (int i = 0; i < p_len; i++) {
		if ((char32_t)(unsigned char)p_text[i] != p_word[i]) {
			return false; // also stops at the text's terminator
		}
	}
	// All p_len characters matched, but the text must end here too, or a prefix would count: 'in'
	// agrees with the first two letters of 'int', and the 't' that follows refuses it.
	return p_text[p_len] == 0;
}

// Tries types, then functions, then keywords, and sets only the output that belongs to the match.
// The caller must preset all three, as it tells the groups apart by which one changed.
static bool find_word(const String &p_word, const KeywordInfo **r_keyword, const TypeInfo **r_type, int *r_func) {
	const char32_t *w = p_word.ptr();
	const int len = p_word.length();
	if (!w) {
		return false;
	}
	for (const TypeInfo &t : type_list) {
		if (word_is(w, len, t.text)) {
			*r_type = &t;
			return true;
		}
	}
	for (int i = 0; i < ZVScriptTokenizer::FUNC_MAX; i++) {
		if (word_is(w, len, func_names[i])) {
			*r_func = i;
			return true;
		}
	}
	for (const KeywordInfo &k : keyword_list) {
		if (word_is(w, len, k.text)) {
			*r_keyword = &k;
			return true;
		}
	}
	return false;
}

/* Text tokenizer */

ZVScriptTokenizerText::TokenData &ZVScriptTokenizerText::_next_slot(int p_line, int p_col) {
	TokenData &tk = tk_rb[tk_rb_pos];
	// The reset matters: callers fill in just the fields their token kind uses, and without it a
	// reused slot would keep the payload of an earlier token.
	tk = TokenData();
	tk.line = p_line;
	tk.col = p_col;
	tk_rb_pos = (tk_rb_pos + 1) % TK_RB_SIZE;
	return tk;
}

void ZVScriptTokenizerText::_make_token(Token p_type, int p_line, int p_col) {
	_next_slot(p_line, p_col).type = p_type;
}

// The caller has already stepped onto the new line, so a newline token carries the number and the
// indentation of the line it leads into, not of the one it ends.
void ZVScriptTokenizerText::_make_newline(int p_indent, int p_tab_indent) {
	TokenData &tk = _next_slot(line, 1);
	tk.type = TK_NEWLINE;
	tk.indent = p_indent;
	tk.tab_indent = p_tab_indent;
}

// Puts the error into the stream as a token, at the current scan position, so the parser meets it
// there. The flag stays set until set_code. The message travels in the constant field, where
// get_token_error reads it.
void ZVScriptTokenizerText::_make_error(const String &p_message) {
	error_flag = true;
	last_error = p_message;
	TokenData &tk = _next_slot(line, column);
	tk.type = TK_ERROR;
	tk.constant = p_message;
}

// Entered at the quote or at the '@' before it; leaves code_pos just past the closing quote. The
// token is made last, from the saved start position, because a triple-quoted string moves line and
// column on.
void ZVScriptTokenizerText::_scan_string() {
	const int start_line = line;
	const int start_col = column;
	bool is_node_path = false;
	if (_peek(0) == '@') {
		is_node_path = true;
		code_pos++;
		column++;
	}
	const char32_t quote = _peek(0);
	// Three double quotes open a multiline string; single quotes have no such form. A plain ""
	// with no third quote opens with one quote and closes at once as the empty string.
	const bool multiline = quote == '"' && _peek(1) == '"' && _peek(2) == '"';
	const int open_len = multiline ? 3 : 1;
	code_pos += open_len;
	column += open_len;

	String str;
	while (true) {
		const char32_t c = _peek(0);
		if (c == 0) {
			_make_error("Unterminated String");
			return;
		}
		if (c == 0xFFFF) {
			break; // the completion cursor ends the string; its own token follows
		}
		if (multiline && c == '"' && _peek(1) == '"' && _peek(2) == '"') {
			code_pos += 3;
			column += 3;
			break;
		}
		if (!multiline && c == quote) {
			code_pos++;
			column++;
			break;
		}
		if (c == '\n') {
			if (!multiline) {
				_make_error("Unexpected EOL at String.");
				return;
			}
			str += c;
			code_pos++;
			line++;
			column = 1;
			continue;
		}
		if (c != '\\') {
			str += c;
			code_pos++;
			column++;
			continue;
		}

		// code_pos stays on the backslash until the whole escape is read, so an error is reported
		// at its start. consumed is 2 for the simple forms and 6 for 'u' with four digits.
		const char32_t next = _peek(1);
		char32_t res = 0;
		int consumed = 2;
		switch (next) {
			case 0:
				_make_error("Unterminated String");
				return;
			case 'a': res = 7; break;
			case 'b': res = 8; break;
			case 't': res = 9; break;
			case 'n': res = 10; break;
			case 'v': res = 11; break;
			case 'f': res = 12; break;
			case 'r': res = 13; break;
			case '\'':
			case '"':
			case '\\':
			case '/':
				res = next;
				break;
			case 'u': {
				for (int j = 0; j < 4; j++) {
					const char32_t h = _peek(2 + j);
					if (h == 0) {
						_make_error("Unterminated String");
						return;
					}
					if (!is_hex_digit(h)) {
						_make_error("Malformed hex constant in string");
						return;
					}
					// Each digit shifts the earlier ones up by 4 bits: for 0041 res runs 0, 0, 4,
					// 0x41, the letter A.
					const int v = is_digit(h) ? h - '0' : (h >= 'a' ? h - 'a' + 10 : h - 'A' + 10);
					res = (res << 4) | v;
				}
				consumed = 6;
			} break;
			// A backslash before a line break lands here too: strings have no line continuation.
			default:
				_make_error("Invalid escape sequence");
				return;
		}
		str += res;
		code_pos += consumed;
		column += consumed;
	}

	TokenData &tk = _next_slot(start_line, start_col);
	tk.type = TK_CONSTANT;
	if (is_node_path) {
		tk.constant = NodePath(str);
	} else {
		tk.constant = str;
	}
}

// Reads the digits after a "0x" or "0b" prefix. Any digit outside the base
// makes the whole value 0; a value past the signed 64-bit range is reported
// and saturates.
static int64_t parse_prefixed_int(const String &p_digits, int p_base) {
	// Unsigned, but held within the signed range, so the final cast cannot change it. Digits 101
	// in base 2 give 1, 2, 5; digits 12 in base 2 give 0, as 2 is not below the base.
	uint64_t value = 0;
	for (int i = 0; i < p_digits.length(); i++) {
		const char32_t c = p_digits[i];
		int d = -1;
		if (is_digit(c)) {
			d = c - '0';
		} else if (c >= 'a' && c <= 'f') {
			d = c - 'a' + 10;
		} else if (c >= 'A' && c <= 'F') {
			d = c - 'A' + 10;
		}
		if (d < 0 || d >= p_base) {
			return 0;
		}
		// Tests the next step before taking it, so the multiplication cannot overflow. In base 16,
		// a 7 followed by fifteen Fs passes, while an 8 followed by fifteen zeros is reported at
		// the last zero.
		FAIL_COND_V_MSG(value > ((uint64_t)INT64_MAX - d) / p_base, INT64_MAX, "Numeric constant out of the 64-bit range: " + p_digits + ".");
		value = value * p_base + d;
	}
	return (int64_t)value;
}

// Collects the characters into str while flags note the form of the number, then converts once at
// the end. A character that cannot belong to a number ends it; one in a wrong place, such as a
// second '.', is an error. A leading minus is not included: -5 is an operator and a number.
void ZVScriptTokenizerText::_scan_number() {
	const int start_line = line;
	const int start_col = column;
	bool period = false;
	bool exponent = false;
	bool sign = false;
	bool hex = false;
	bool bin = false;
	String str;

	while (true) {
		const char32_t c = _peek(0);
		const char32_t last = str.length() ? str[str.length() - 1] : 0;
		if (c == '.') {
			if (period || exponent) {
				_make_error("Invalid numeric constant at '.'");
				return;
			}
			if (bin) {
				_make_error("Invalid binary constant at '.'");
				return;
			}
			if (hex) {
				_make_error("Invalid hexadecimal constant at '.'");
				return;
			}
			period = true;
		} else if (c == 'x') {
			if (hex || bin || str != "0") {
				_make_error("Invalid numeric constant at 'x'");
				return;
			}
			hex = true;
		} else if (hex && is_hex_digit(c)) {
		} else if (c == 'b') {
			// Reached only outside hexadecimal, since the branch above takes b as a digit there.
			// The same holds for e below: in 0x1e5 it is a digit, not an exponent.
			if (bin || str != "0") {
				_make_error("Invalid numeric constant at 'b'");
				return;
			}
			bin = true;
		} else if (c == 'e') {
			if (bin || exponent) {
				_make_error("Invalid numeric constant at 'e'");
				return;
			}
			exponent = true;
		} else if (is_digit(c)) {
		} else if ((c == '+' || c == '-') && exponent && (last == 'e' || last == '+' || last == '-')) {
			// Only right after the 'e': in "1e5-3" the minus is an operator.
			if (sign) {
				_make_error("Invalid numeric constant at '-'");
				return;
			}
			sign = true;
		} else if (c == '_') {
			// The separator is not added to str, so 1_000 is converted as 1000 and last still sees
			// the digit before it.
			code_pos++;
			column++;
			continue; // digit separator
		} else {
			break;
		}
		str += c;
		code_pos++;
		column++;
	}

	// Catches numbers that stop too early: 5. and 1e and 0x and 0b all end in something other than
	// a digit.
	const char32_t last = str.length() ? str[str.length() - 1] : 0;
	if (!(hex ? is_hex_digit(last) : is_digit(last))) {
		_make_error("Invalid numeric constant: " + str);
		return;
	}

	TokenData &tk = _next_slot(start_line, start_col);
	tk.type = TK_CONSTANT;
	if (hex) {
		tk.constant = parse_prefixed_int(str.substr(2), 16);
	} else if (bin) {
		tk.constant = parse_prefixed_int(str.substr(2), 2);
	} else if (period || exponent) {
		tk.constant = String::to_double(str.ptr());
	} else {
		uint64_t value = 0;
		for (int i = 0; i < str.length(); i++) {
			const int d = str[i] - '0';
			// Same test and saturation as in parse_prefixed_int. 9223372036854775807 passes, as
			// 922337203685477580 is not above (INT64_MAX - 7) / 10; a final 8 lowers that quotient
			// to 922337203685477579 and stops the loop. The token stays a constant, so scanning
			// goes on.
			if (value > ((uint64_t)INT64_MAX - d) / 10) {
				PRINT_ERR("Numeric constant out of the 64-bit range: " + str + ".");
				value = INT64_MAX;
				break;
			}
			value = value * 10 + d;
		}
		tk.constant = (int64_t)value;
	}
}

// Takes the longest run of identifier characters and decides afterwards what it is, so 'format' is
// not split at 'for'.
void ZVScriptTokenizerText::_scan_word() {
	const int start_col = column;
	const int start = code_pos;
	while (is_ascii_identifier_char(_peek(0))) {
		code_pos++;
		column++;
	}
	const String word = code.substr(start, code_pos - start);

	TokenData &tk = _next_slot(line, start_col);
	if (word == "null") {
		// The constant is left as _next_slot reset it; that default value is null.
		tk.type = TK_CONSTANT;
	} else if (word == "true" || word == "false") {
		tk.type = TK_CONSTANT;
		tk.constant = word == "true";
	} else {
		const KeywordInfo *keyword = nullptr;
		const TypeInfo *type = nullptr;
		int func = -1;
		if (!find_word(word, &keyword, &type, &func)) {
			tk.type = TK_IDENTIFIER;
			tk.identifier = word;
		} else if (type) {
			tk.type = TK_BUILT_IN_TYPE;
			tk.vtype = type->type;
		} else if (func >= 0) {
			tk.type = TK_BUILT_IN_FUNC;
			tk.func = func;
		} else {
			tk.type = keyword->token;
		}
	}
}

// Puts exactly one token into the ring: each path writes a single slot and returns, or skips
// blanks or a joined line and goes round again. At the end of the code nothing is consumed, so
// further calls keep giving TK_EOF.
void ZVScriptTokenizerText::_advance() {
	if (error_flag) {
		// Everything after a lexical error repeats it, so the parser stops there
		// whatever it looks ahead at.
		_make_error(last_error);
		return;
	}

	while (true) {
		const char32_t c = _peek(0);
		// A carriage return counts as a blank, so lines ending in CR LF give the same newline
		// tokens as lines ending in LF.
		if (c == ' ' || c == '\t' || c == '\r') {
			code_pos++;
			column++;
			continue;
		}

		// Two-character operators are matched before their one-character prefix.
		struct Op {
			// Zero in b or c means the operator ends before that place: the row for '<<=' needs
			// all three characters, the row for '<' only the first.
			char32_t a, b, c;
			Token token;
		};
		// The first matching row wins, so a longer operator must stand above its own prefixes.
		// With '<<' above '<<=', the text '<<=' would give a shift and then an assignment.
		static const Op ops[] = {
			{ '<', '<', '=', TK_OP_ASSIGN_SHIFT_LEFT },
			{ '>', '>', '=', TK_OP_ASSIGN_SHIFT_RIGHT },
			{ '=', '=', 0, TK_OP_EQUAL },
			{ '!', '=', 0, TK_OP_NOT_EQUAL },
			{ '<', '=', 0, TK_OP_LESS_EQUAL },
			{ '<', '<', 0, TK_OP_SHIFT_LEFT },
			{ '>', '=', 0, TK_OP_GREATER_EQUAL },
			{ '>', '>', 0, TK_OP_SHIFT_RIGHT },
			{ '+', '=', 0, TK_OP_ASSIGN_ADD },
			{ '-', '=', 0, TK_OP_ASSIGN_SUB },
			{ '-', '>', 0, TK_FORWARD_ARROW },
			{ '*', '=', 0, TK_OP_ASSIGN_MUL },
			{ '/', '=', 0, TK_OP_ASSIGN_DIV },
			{ '%', '=', 0, TK_OP_ASSIGN_MOD },
			{ '&', '&', 0, TK_OP_AND },
			{ '&', '=', 0, TK_OP_ASSIGN_BIT_AND },
			{ '|', '|', 0, TK_OP_OR },
			{ '|', '=', 0, TK_OP_ASSIGN_BIT_OR },
			{ '^', '=', 0, TK_OP_ASSIGN_BIT_XOR },
			{ '=', 0, 0, TK_OP_ASSIGN },
			{ '!', 0, 0, TK_OP_NOT },
			{ '<', 0, 0, TK_OP_LESS },
			{ '>', 0, 0, TK_OP_GREATER },
			{ '+', 0, 0, TK_OP_ADD },
			{ '-', 0, 0, TK_OP_SUB },
			{ '*', 0, 0, TK_OP_MUL },
			{ '/', 0, 0, TK_OP_DIV },
			{ '%', 0, 0, TK_OP_MOD },
			{ '&', 0, 0, TK_OP_BIT_AND },
			{ '|', 0, 0, TK_OP_BIT_OR },
			{ '^', 0, 0, TK_OP_BIT_XOR },
			{ '~', 0, 0, TK_OP_BIT_INVERT },
			{ '(', 0, 0, TK_PARENTHESIS_OPEN },
			{ ')', 0, 0, TK_PARENTHESIS_CLOSE },
			{ '[', 0, 0, TK_BRACKET_OPEN },
			{ ']', 0, 0, TK_BRACKET_CLOSE },
			{ '{', 0, 0, TK_CURLY_BRACKET_OPEN },
			{ '}', 0, 0, TK_CURLY_BRACKET_CLOSE },
			{ ',', 0, 0, TK_COMMA },
			{ ';', 0, 0, TK_SEMICOLON },
			{ ':', 0, 0, TK_COLON },
			{ '?', 0, 0, TK_QUESTION_MARK },
			{ '$', 0, 0, TK_DOLLAR },
		};

		switch (c) {
			case 0:
				_make_token(TK_EOF, line, column);
				return;
			case '#':
				// A comment runs up to the line break and falls through to make the newline token,
				// so the next line's indentation is still reported. If the code ends first, the
				// end token is made directly.
				while (_peek(0) != '\n') {
					if (_peek(0) == 0) {
						_make_token(TK_EOF, line, column);
						return;
					}
					code_pos++;
				}
				[[fallthrough]];
			case '\n': {
				code_pos++;
				line++;
				column = 1;
				int indent = 0;
				int tabs = 0;
				// Only looks ahead: the blanks stay unread, and the next call skips them while
				// counting column. Two tabs and then a word give indent 2, tabs 2, and column 3
				// for the word.
				for (char32_t b = _peek(indent); b == ' ' || b == '\t'; b = _peek(indent)) {
					if (b == '\t') {
						// Equal as long as all blanks so far were tabs. Tab then space passes with
						// indent 2 and tabs 1; space then tab fails, as tabs is 0 and indent is 1
						// at the tab.
						if (tabs != indent) {
							_make_error("Spaces used before tabs on a line");
							return;
						}
						tabs++;
					}
					indent++;
				}
				_make_newline(indent, tabs);
				return;
			}
			// Joins the next line to this one: the break and the blanks after it are consumed
			// here, so no newline token appears and the joined line's indentation has no meaning.
			// line is still counted.
			case '\\':
				code_pos++;
				column++;
				if (_peek(0) == '\r') {
					code_pos++;
				}
				if (_peek(0) != '\n') {
					_make_error("Expected newline after '\\'.");
					return;
				}
				code_pos++;
				line++;
				while (_peek(0) == ' ' || _peek(0) == '\t') {
					code_pos++;
				}
				continue;
			case '.':
				if (is_digit(_peek(1))) {
					_scan_number();
				} else {
					_make_token(TK_PERIOD, line, column);
					code_pos++;
					column++;
				}
				return;
			case '@':
				if (_peek(1) != '"' && _peek(1) != '\'') {
					_make_error("Unexpected '@'");
					return;
				}
				_scan_string();
				return;
			case '"':
			case '\'':
				_scan_string();
				return;
			// The character that also ends an open string in _scan_string. It becomes a token of
			// its own, and scanning continues behind it.
			case 0xFFFF:
				_make_token(TK_CURSOR, line, column);
				code_pos++;
				column++;
				return;
			default:
				break;
		}

		if (is_digit(c)) {
			_scan_number();
			return;
		}
		if (is_ascii_alpha(c) || c == '_') {
			_scan_word();
			return;
		}
		for (const Op &op : ops) {
			if (op.a != c || (op.b && _peek(1) != op.b) || (op.c && _peek(2) != op.c)) {
				continue;
			}
			const int op_len = op.c ? 3 : (op.b ? 2 : 1);
			_make_token(op.token, line, column);
			code_pos += op_len;
			column += op_len;
			return;
		}
		_make_error("Unknown character");
		return;
	}
}

// Resets the scanner, then scans the current token and MAX_LOOKAHEAD more, so the getters work at
// once with no advance first. An error or the end met on the way simply fills the remaining slots.
void ZVScriptTokenizerText::set_code(const String &p_code) {
	code = p_code;
	len = p_code.length();
	_code = len ? code.ptr() : nullptr;
	code_pos = 0;
	line = 1;
	column = 1;
	for (int i = 0; i < TK_RB_SIZE; i++) {
		tk_rb[i] = TokenData();
	}
	tk_rb_pos = 0;
	error_flag = false;
	last_error = String();
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++) {
		_advance();
	}
}

// Maps an offset from the current token to a ring slot. The newest token sits at tk_rb_pos - 1 and
// is MAX_LOOKAHEAD ahead of the current one; right after set_code the current one is in slot 0.
// Adding twice the ring size keeps the sum from going negative, which % would carry into the
// index.
int ZVScriptTokenizerText::_ring_index(int p_offset) const {
	return (tk_rb_pos + p_offset - MAX_LOOKAHEAD - 1 + TK_RB_SIZE * 2) % TK_RB_SIZE;
}

// The payload getters share two guards: the offset must lie strictly within MAX_LOOKAHEAD on
// either side, and the token must be of the kind that owns the field. Otherwise they return a
// neutral value.
Variant ZVScriptTokenizerText::get_token_constant(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, Variant());
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, Variant());
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_CONSTANT, Variant());
	return tk.constant;
}

// An offset outside the window gives TK_ERROR, unlike ZVScriptTokenizerBuffer, which answers
// TK_EOF outside its tokens.
ZVScriptTokenizer::Token ZVScriptTokenizerText::get_token(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, TK_ERROR);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, TK_ERROR);
	return tk_rb[_ring_index(p_offset)].type;
}

StringName ZVScriptTokenizerText::get_token_identifier(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, StringName());
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, StringName());
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_IDENTIFIER, StringName());
	return tk.identifier;
}

int ZVScriptTokenizerText::get_token_built_in_func(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, FUNC_MAX);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, FUNC_MAX);
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_BUILT_IN_FUNC, FUNC_MAX);
	return tk.func;
}

Variant::Type ZVScriptTokenizerText::get_token_type(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, Variant::NIL);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, Variant::NIL);
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_BUILT_IN_TYPE, Variant::NIL);
	return tk.vtype;
}

int ZVScriptTokenizerText::get_token_line(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_ring_index(p_offset)].line;
}

int ZVScriptTokenizerText::get_token_column(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_ring_index(p_offset)].col;
}

// Counts blanks, a tab being one like a space; get_token_line_tab_indent tells how many of them
// are tabs.
int ZVScriptTokenizerText::get_token_line_indent(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, 0);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, 0);
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_NEWLINE, 0);
	return tk.indent;
}

int ZVScriptTokenizerText::get_token_line_tab_indent(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, 0);
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, 0);
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_NEWLINE, 0);
	return tk.tab_indent;
}

String ZVScriptTokenizerText::get_token_error(int p_offset) const {
	FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, String());
	FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, String());
	const TokenData &tk = tk_rb[_ring_index(p_offset)];
	FAIL_COND_V(tk.type != TK_ERROR, String());
	return tk.constant;
}

// Each step scans a new token at the far end of the lookahead; the token that becomes current was
// scanned earlier.
void ZVScriptTokenizerText::advance(int p_amount) {
	FAIL_COND(p_amount <= 0);
	for (int i = 0; i < p_amount; i++) {
		_advance();
	}
}

/* Compiled token files */

// Identifier bytes are stored XORed with this so names are not plain text in
// the file; it is no protection, just the file's convention.
static constexpr uint8_t IDENTIFIER_MASK = 0xB6;

// Low byte first, so the file reads the same on any host. The casts come before the shifts, as a
// byte promoted to int could overflow at << 24.
static uint32_t read_u32(const uint8_t *p_buf) {
	return (uint32_t)p_buf[0] | ((uint32_t)p_buf[1] << 8) | ((uint32_t)p_buf[2] << 16) | ((uint32_t)p_buf[3] << 24);
}

static void write_u32(Vector<uint8_t> &r_buf, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_buf.push_back((uint8_t)(p_value >> (8 * i)));
	}
}

// line_cache is an index into lines and must be dropped with them; -1 means nothing has been
// looked up yet.
void ZVScriptTokenizerBuffer::_clear() {
	identifiers.clear();
	constants.clear();
	lines.clear();
	tokens.clear();
	token = 0;
	line_cache = -1;
}

namespace {
struct LineEntryCompare {
	template <class T>
	bool operator()(const T &p_a, const T &p_b) const { return p_a.token < p_b.token; }
};
} // namespace

// Reads the tables in the order parse_code_string writes them, with b and remaining moving
// together. The old content is dropped first and the new tables are built in locals, so a refused
// buffer leaves the tokenizer empty rather than half filled.
Error ZVScriptTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	_clear();
	const uint8_t *buf = p_buffer.ptr();
	int64_t total_len = p_buffer.size();
	FAIL_COND_V(total_len < HEADER_SIZE, ERR_INVALID_DATA);
	FAIL_COND_V(memcmp(buf, "ZVSC", 4) != 0, ERR_INVALID_DATA);

	const uint32_t version = read_u32(&buf[4]);
	FAIL_COND_V_MSG(version > BYTECODE_VERSION, ERR_INVALID_DATA, "Compiled script is of a newer format version.");

	const uint32_t identifier_count = read_u32(&buf[8]);
	const uint32_t constant_count = read_u32(&buf[12]);
	const uint32_t line_count = read_u32(&buf[16]);
	const uint32_t token_count = read_u32(&buf[20]);

	const uint8_t *b = &buf[HEADER_SIZE];
	int64_t remaining = total_len - HEADER_SIZE;

	// Counts are checked against the smallest size their entries can take
	// before anything is reserved for them.
	FAIL_COND_V((int64_t)identifier_count * 4 > remaining, ERR_INVALID_DATA);
	Vector<StringName> new_identifiers;
	FAIL_COND_V(new_identifiers.resize(identifier_count) != OK, ERR_OUT_OF_MEMORY);
	Vector<uint8_t> name_bytes;
	for (uint32_t i = 0; i < identifier_count; i++) {
		FAIL_COND_V(remaining < 4, ERR_INVALID_DATA);
		const uint32_t len = read_u32(b);
		b += 4;
		remaining -= 4;
		FAIL_COND_V((int64_t)len > remaining, ERR_INVALID_DATA);
		if (len == 0) {
			continue; // no bytes at all: the empty name
		}
		FAIL_COND_V(name_bytes.resize(len) != OK, ERR_OUT_OF_MEMORY);
		uint8_t *w = name_bytes.ptrw();
		for (uint32_t j = 0; j < len; j++) {
			w[j] = b[j] ^ IDENTIFIER_MASK;
		}
		// Forces a terminator at the last place, so strlen stays within the buffer whatever the
		// file holds. strlen then cuts off the padding that the stored length includes.
		w[len - 1] = 0;
		String name;
		name.parse_utf8((const char *)w, (int)strlen((const char *)w));
		new_identifiers.write(i) = name;
		b += len;
		remaining -= len;
	}

	// Every encoded value takes at least its 4-byte type header.
	FAIL_COND_V((int64_t)constant_count * 4 > remaining, ERR_INVALID_DATA);
	Vector<Variant> new_constants;
	FAIL_COND_V(new_constants.resize(constant_count) != OK, ERR_OUT_OF_MEMORY);
	for (uint32_t i = 0; i < constant_count; i++) {
		Variant v;
		int used = 0;
		// Constants carry no length of their own, so used is what leads to the start of the next
		// one. A value of zero or past remaining would break that walk.
		const Error err = decode_variant(v, b, (int)remaining, &used, false);
		if (err != OK) {
			return err;
		}
		FAIL_COND_V(used <= 0 || used > remaining, ERR_INVALID_DATA);
		new_constants.write(i) = v;
		b += used;
		remaining -= used;
	}

	FAIL_COND_V((int64_t)line_count * 8 > remaining, ERR_INVALID_DATA);
	Vector<LineEntry> new_lines;
	FAIL_COND_V(new_lines.resize(line_count) != OK, ERR_OUT_OF_MEMORY);
	for (uint32_t i = 0; i < line_count; i++) {
		LineEntry &e = new_lines.write(i);
		e.token = read_u32(b);
		e.line_word = read_u32(b + 4);
		b += 8;
		remaining -= 8;
	}
	// _line_word does a binary search and needs rising token indices; sorting makes that hold for
	// entries stored in any order.
	new_lines.sort_custom<LineEntryCompare>();

	// A token takes 1 byte or 4, so this is only a lower bound and the loop checks each token
	// again.
	FAIL_COND_V((int64_t)token_count > remaining, ERR_INVALID_DATA);
	Vector<uint32_t> new_tokens;
	FAIL_COND_V(new_tokens.resize(token_count) != OK, ERR_OUT_OF_MEMORY);
	for (uint32_t i = 0; i < token_count; i++) {
		FAIL_COND_V(remaining < 1, ERR_INVALID_DATA);
		uint32_t word;
		// The flag sits in the first byte, the low one of the word, and says that three more
		// follow. It is cleared because it is no part of the token.
		if (*b & TOKEN_BYTE_MASK) {
			FAIL_COND_V(remaining < 4, ERR_INVALID_DATA);
			word = read_u32(b) & ~(uint32_t)TOKEN_BYTE_MASK;
			b += 4;
			remaining -= 4;
		} else {
			word = *b;
			b += 1;
			remaining -= 1;
		}
		// Arguments index the tables above; a file that points outside them
		// is refused here rather than at every lookup.
		const uint32_t kind = word & TOKEN_MASK;
		const uint32_t arg = word >> TOKEN_BITS;
		FAIL_COND_V(kind >= TK_MAX, ERR_INVALID_DATA);
		FAIL_COND_V(kind == TK_IDENTIFIER && arg >= identifier_count, ERR_INVALID_DATA);
		FAIL_COND_V(kind == TK_CONSTANT && arg >= constant_count, ERR_INVALID_DATA);
		FAIL_COND_V(kind == TK_BUILT_IN_TYPE && arg >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
		FAIL_COND_V(kind == TK_BUILT_IN_FUNC && arg >= (uint32_t)FUNC_MAX, ERR_INVALID_DATA);
		new_tokens.write(i) = word;
	}
	// The stream must end in EOF: readers stop there, and advancing past
	// the last token is refused, so a stream without it would never end.
	FAIL_COND_V(token_count == 0 || (new_tokens[token_count - 1] & TOKEN_MASK) != TK_EOF, ERR_INVALID_DATA);

	identifiers = new_identifiers;
	constants = new_constants;
	lines = new_lines;
	tokens = new_tokens;
	token = 0;
	line_cache = -1;
	return OK;
}

// Writes the layout set_code_buffer reads. Names and constants are numbered by first appearance
// and tokens refer to them by index, so a repeated name is stored once. An empty vector means
// failure, as a valid result has at least a header and the end token.
Vector<uint8_t> ZVScriptTokenizerBuffer::parse_code_string(const String &p_code) {
	HashMap<StringName, int> identifier_map;
	Vector<StringName> identifier_list;
	HashMap<Variant, int, VariantHasher, VariantComparator> constant_map;
	Vector<Variant> constant_list;
	Vector<LineEntry> line_list;
	Vector<uint32_t> token_list;

	ZVScriptTokenizerText tt;
	tt.set_code(p_code);
	int last_line = -1;

	while (true) {
		const int tk_line = tt.get_token_line();
		if (tk_line != last_line) {
			FAIL_COND_V_MSG(tk_line > TOKEN_LINE_MASK, Vector<uint8_t>(), "Script has too many lines for a compiled token file.");
			LineEntry e;
			e.token = token_list.size();
			// Only the line is stored, which leaves the column bits zero; columns read back from
			// such a file are 0.
			e.line_word = (uint32_t)tk_line;
			line_list.push_back(e);
			last_line = tk_line;
		}

		const Token kind = tt.get_token();
		uint32_t arg = 0;
		switch (kind) {
			case TK_IDENTIFIER: {
				const StringName name = tt.get_token_identifier();
				const int *idx = identifier_map.getptr(name);
				if (idx) {
					arg = *idx;
				} else {
					arg = identifier_list.size();
					identifier_map.set(name, arg);
					identifier_list.push_back(name);
				}
			} break;
			case TK_CONSTANT: {
				const Variant value = tt.get_token_constant();
				const int *idx = constant_map.getptr(value);
				if (idx) {
					arg = *idx;
				} else {
					arg = constant_list.size();
					constant_map.set(value, arg);
					constant_list.push_back(value);
				}
			} break;
			case TK_BUILT_IN_TYPE:
				arg = tt.get_token_type();
				break;
			case TK_BUILT_IN_FUNC:
				arg = tt.get_token_built_in_func();
				break;
			case TK_NEWLINE:
				arg = tt.get_token_line_indent();
				break;
			case TK_ERROR:
				FAIL_V_MSG(Vector<uint8_t>(), "Script does not tokenize: " + tt.get_token_error() + ".");
			default:
				break;
		}
		// The argument has 24 bits; a source needing more cannot be stored.
		FAIL_COND_V(arg > (uint32_t)TOKEN_LINE_MASK, Vector<uint8_t>());
		// The kind takes the low bits and the argument the bits above, so with an argument of 0
		// the word is just the kind.
		token_list.push_back((uint32_t)kind | (arg << TOKEN_BITS));
		// Checked after the append, so the end token is part of the stream, as set_code_buffer
		// demands.
		if (kind == TK_EOF) {
			break;
		}
		tt.advance();
	}

	Vector<uint8_t> buf;
	buf.push_back('Z');
	buf.push_back('V');
	buf.push_back('S');
	buf.push_back('C');
	write_u32(buf, BYTECODE_VERSION);
	write_u32(buf, identifier_list.size());
	write_u32(buf, constant_list.size());
	write_u32(buf, line_list.size());
	write_u32(buf, token_list.size());

	for (int i = 0; i < identifier_list.size(); i++) {
		const CharString utf8 = String(identifier_list[i]).utf8();
		// Room for a terminating zero, rounded up to a multiple of 4: a 3-byte name takes 4 bytes,
		// a 4-byte name 8.
		const int len = (utf8.length() + 1 + 3) & ~3;
		write_u32(buf, len);
		for (int j = 0; j < len; j++) {
			const uint8_t c = j < utf8.length() ? (uint8_t)utf8[j] : 0;
			buf.push_back(c ^ IDENTIFIER_MASK);
		}
	}

	for (int i = 0; i < constant_list.size(); i++) {
		int len = 0;
		// The first pass has no buffer and just measures; the second writes into the space added
		// for it. ptrw is taken after resize because growing may move the storage.
		Error err = encode_variant(constant_list[i], nullptr, len, false);
		FAIL_COND_V(err != OK, Vector<uint8_t>());
		const int pos = buf.size();
		FAIL_COND_V(buf.resize(pos + len) != OK, Vector<uint8_t>());
		err = encode_variant_bounded(constant_list[i], buf.ptrw() + pos, len, len, false);
		FAIL_COND_V(err != OK, Vector<uint8_t>());
	}

	for (int i = 0; i < line_list.size(); i++) {
		write_u32(buf, line_list[i].token);
		write_u32(buf, line_list[i].line_word);
	}

	for (int i = 0; i < token_list.size(); i++) {
		const uint32_t word = token_list[i];
		// One byte is enough when only the low byte is used and the flag bit is free. A newline
		// with indentation 2 has a nonzero argument and takes 4 bytes with the flag set. Kinds
		// must never use the flag bit, as the reader clears it.
		if (word < 256 && !(word & TOKEN_BYTE_MASK)) {
			buf.push_back((uint8_t)word);
		} else {
			write_u32(buf, word | TOKEN_BYTE_MASK);
		}
	}
	return buf;
}

uint32_t ZVScriptTokenizerBuffer::_line_word(int p_index) const {
	if (lines.empty()) {
		return 0; // no line information was stored
	}
	// The parser asks about the same few tokens over and over: the entry
	// found last usually still covers them.
	if (line_cache >= 0 && line_cache < lines.size()) {
		const LineEntry *l = lines.ptr();
		// Entry 0 also answers for tokens in front of its start, matching the search below, where
		// found begins at 0.
		const bool after_start = l[line_cache].token <= (uint32_t)p_index || line_cache == 0;
		const bool before_next = line_cache + 1 == lines.size() || l[line_cache + 1].token > (uint32_t)p_index;
		if (after_start && before_next) {
			return l[line_cache].line_word;
		}
	}
	// Last entry whose token index is not past p_index; the first otherwise.
	int lo = 0;
	int hi = lines.size() - 1;
	int found = 0;
	// A hit moves lo past mid to look for a later match, so found ends as the last fitting entry.
	// With entries starting at tokens 0 and 3, index 4 takes 0, then 3; index 2 takes 0 and
	// rejects 3.
	while (lo <= hi) {
		const int mid = (lo + hi) / 2;
		if (lines[mid].token <= (uint32_t)p_index) {
			found = mid;
			lo = mid + 1;
		} else {
			hi = mid - 1;
		}
	}
	line_cache = found;
	return lines[found].line_word;
}

// Outside the stream, on either side, the answer is TK_EOF with no failure, so a caller may look
// ahead near the end unchecked.
ZVScriptTokenizer::Token ZVScriptTokenizerBuffer::get_token(int p_offset) const {
	const int index = token + p_offset;
	if (index < 0 || index >= tokens.size()) {
		return TK_EOF;
	}
	return Token(tokens[index] & TOKEN_MASK);
}

// As in the text tokenizer, the kind must match: the same argument bits mean a table index, a
// type, a function number or an indentation depending on it.
Variant ZVScriptTokenizerBuffer::get_token_constant(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), Variant());
	FAIL_COND_V((tokens[index] & TOKEN_MASK) != TK_CONSTANT, Variant());
	const int c = tokens[index] >> TOKEN_BITS;
	FAIL_INDEX_V(c, constants.size(), Variant());
	return constants[c];
}

StringName ZVScriptTokenizerBuffer::get_token_identifier(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), StringName());
	FAIL_COND_V((tokens[index] & TOKEN_MASK) != TK_IDENTIFIER, StringName());
	const int id = tokens[index] >> TOKEN_BITS;
	FAIL_INDEX_V(id, identifiers.size(), StringName());
	return identifiers[id];
}

int ZVScriptTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), FUNC_MAX);
	FAIL_COND_V((tokens[index] & TOKEN_MASK) != TK_BUILT_IN_FUNC, FUNC_MAX);
	return tokens[index] >> TOKEN_BITS;
}

Variant::Type ZVScriptTokenizerBuffer::get_token_type(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), Variant::NIL);
	FAIL_COND_V((tokens[index] & TOKEN_MASK) != TK_BUILT_IN_TYPE, Variant::NIL);
	return Variant::Type(tokens[index] >> TOKEN_BITS);
}

// Lines are not in the token word but in the separate line table; with that table empty the result
// is 0.
int ZVScriptTokenizerBuffer::get_token_line(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), -1);
	return _line_word(index) & TOKEN_LINE_MASK;
}

int ZVScriptTokenizerBuffer::get_token_column(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), -1);
	return _line_word(index) >> TOKEN_LINE_BITS;
}

int ZVScriptTokenizerBuffer::get_token_line_indent(int p_offset) const {
	const int index = token + p_offset;
	FAIL_INDEX_V(index, tokens.size(), 0);
	FAIL_COND_V((tokens[index] & TOKEN_MASK) != TK_NEWLINE, 0);
	return tokens[index] >> TOKEN_BITS;
}

int ZVScriptTokenizerBuffer::get_token_line_tab_indent(int p_offset) const {
	return 0; // tab counts are not stored
}

String ZVScriptTokenizerBuffer::get_token_error(int p_offset) const {
	FAIL_V(String()); // a compiled file never holds error tokens
}

// Moves only if the target exists; otherwise the position stays where it is. Nothing is scanned
// here, as the whole stream is already in memory.
void ZVScriptTokenizerBuffer::advance(int p_amount) {
	FAIL_COND(p_amount <= 0);
	FAIL_INDEX(token + p_amount, tokens.size());
	token += p_amount;
}
