/*
 * Turns JSON text into Variants and Variants into JSON text. JSON::parse drives a Reader: next
 * supplies one token at a time, and parse_value, parse_array and parse_object call one another,
 * the last two starting behind the opening bracket and ending behind the closing one. The first
 * failure stores its message in error and travels up through the return codes, with line left
 * where reading stopped. JSON::print starts print_var, which calls itself for the contents of
 * containers with one more level of indentation.
 */
#include "core/io/json.h"

// The reader is a tokenizer over the text plus a recursive-descent parser
// that carries its depth; the writer is a recursive walk that carries the
// chain of containers it is inside.

namespace {

// token_names is indexed by these values, so the two lists must change together; TK_MAX is the
// size of that array.
enum TokenType {
	TK_CURLY_OPEN,
	TK_CURLY_CLOSE,
	TK_BRACKET_OPEN,
	TK_BRACKET_CLOSE,
	TK_IDENTIFIER,
	TK_STRING,
	TK_NUMBER,
	TK_COLON,
	TK_COMMA,
	TK_EOF,
	TK_MAX
};

// How a token is named in "Expected value, got ...".
const char *token_names[TK_MAX] = { "'{'", "'}'", "'['", "']'", "identifier", "string", "number", "':'", "','", "EOF" };

struct Token {
	TokenType type = TK_EOF;
	// Filled for identifiers, strings and numbers. Other tokens leave it alone, so in a reused
	// Token it may still hold an earlier value.
	Variant value;
};

bool is_word_char(char32_t p_c) {
	return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9') || p_c == '_';
}

int hex_digit(char32_t p_c) {
	if (p_c >= '0' && p_c <= '9') {
		return p_c - '0';
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return p_c - 'a' + 10;
	}
	if (p_c >= 'A' && p_c <= 'F') {
		return p_c - 'A' + 10;
	}
	return -1;
}

struct Reader {
	const char32_t *text = nullptr; // NUL-terminated.
	int pos = 0;
	int line = 1;
	String error;

	Error fail(const String &p_error) {
		error = p_error;
		return ERR_PARSE_ERROR;
	}

	// Four hex digits after "\u"; -1 when they are not there.
	int read_hex4() {
		int value = 0;
		for (int i = 0; i < 4; i++) {
			// The closing NUL is not a hex digit, so text cut off in mid-escape ends here before
			// pos can run past the end.
			int digit = hex_digit(text[pos]);
			if (digit < 0) {
				return -1;
			}
			// Each digit shifts the earlier ones up by four bits: 00e9 goes through 0, 0, 14 and
			// ends as 233.
			value = (value << 4) | digit;
			pos++;
		}
		return value;
	}

	// string -> '"' { char | '\' escape } '"'. pos is past the opening quote.
	Error read_string(Token &r_token) {
		String str;
		for (;;) {
			char32_t c = text[pos];
			if (c == 0) {
				return fail("Unterminated String");
			}
			pos++;
			if (c == '"') {
				break;
			}
			// Raw line breaks inside strings are accepted, so they must be counted here for later
			// error lines to be right.
			if (c == '\n') {
				line++;
			}
			if (c != '\\') {
				str += c;
				continue;
			}
			char32_t e = text[pos];
			if (e == 0) {
				return fail("Unterminated String");
			}
			pos++;
			switch (e) {
				case 'b': str += (char32_t)'\b'; break;
				case 'f': str += (char32_t)'\f'; break;
				case 'n': str += (char32_t)'\n'; break;
				case 'r': str += (char32_t)'\r'; break;
				case 't': str += (char32_t)'\t'; break;
				case 'u': {
					int unit = read_hex4();
					if (unit < 0) {
						return fail("Malformed hex constant in string");
					}
					char32_t code = (char32_t)unit;
					// A high surrogate followed by an escaped low one is one
					// character; a lone surrogate is kept as it is.
					if (unit >= 0xD800 && unit <= 0xDBFF && text[pos] == '\\' && text[pos + 1] == 'u') {
						// Remembers the backslash of the second escape, in case it turns out not
						// to be a low surrogate.
						const int save = pos;
						pos += 2;
						int low = read_hex4();
						if (low < 0) {
							return fail("Malformed hex constant in string");
						}
						if (low >= 0xDC00 && low <= 0xDFFF) {
							// Each half carries ten bits. For D83D DE00 the high part gives 0x3D
							// << 10 = 0xF400 and the low part 0x200; with 0x10000 that makes
							// 0x1F600.
							code = 0x10000 + (((char32_t)unit - 0xD800) << 10) + ((char32_t)low - 0xDC00);
						} else {
							// Not a pair: step back so that the next turn of the loop reads the
							// second escape as a character of its own.
							pos = save;
						}
					}
					str += code;
				} break;
				default:
					// '"', '\\', '/' and any other escaped character stand for themselves.
					str += e;
					break;
			}
		}
		r_token.type = TK_STRING;
		r_token.value = str;
		return OK;
	}

	// number -> '-'? digits ('.' digits)? (('e' | 'E') ('+' | '-')? digits)?
	Error read_number(Token &r_token) {
		const char32_t *start = text + pos;
		const char32_t *p = start;
		if (*p == '-') {
			p++;
		}
		// A digit must follow the optional minus, so "-" and "-x" are refused before the
		// conversion is tried.
		if (!(*p >= '0' && *p <= '9')) {
			return fail("Unexpected character.");
		}
		const char32_t *end = start;
		double value = String::to_double(start, &end);
		if (end <= start) {
			return fail("Unexpected character.");
		}
		// to_double reports where it stopped; for "-12.5" followed by a comma, pos moves on by 5
		// and rests on the comma.
		pos += (int)(end - start);
		r_token.type = TK_NUMBER;
		r_token.value = value;
		return OK;
	}

	Error next(Token &r_token) {
		for (;;) {
			char32_t c = text[pos];
			switch (c) {
				case 0:
					// pos stays on the NUL, so asking again yields TK_EOF again instead of reading
					// past the text.
					r_token.type = TK_EOF;
					return OK;
				case '\n':
					line++;
					pos++;
					continue;
				case ' ':
				case '\t':
				case '\r':
					pos++;
					continue;
				case '{': r_token.type = TK_CURLY_OPEN; pos++; return OK;
				case '}': r_token.type = TK_CURLY_CLOSE; pos++; return OK;
				case '[': r_token.type = TK_BRACKET_OPEN; pos++; return OK;
				case ']': r_token.type = TK_BRACKET_CLOSE; pos++; return OK;
				case ':': r_token.type = TK_COLON; pos++; return OK;
				case ',': r_token.type = TK_COMMA; pos++; return OK;
				case '"':
					pos++;
					return read_string(r_token);
				default:
					break;
			}
			if (c == '-' || (c >= '0' && c <= '9')) {
				return read_number(r_token);
			}
			// Digits were handled above, so a word can contain digits but not begin with one.
			// parse_value decides which words are allowed.
			if (is_word_char(c)) {
				String word;
				while (is_word_char(text[pos])) {
					word += text[pos++];
				}
				r_token.type = TK_IDENTIFIER;
				r_token.value = word;
				return OK;
			}
			return fail("Unexpected character.");
		}
	}

	// value -> object | array | string | number | "true" | "false" | "null"
	Error parse_value(const Token &p_token, Variant &r_value, int p_depth) {
		switch (p_token.type) {
			case TK_CURLY_OPEN:
			case TK_BRACKET_OPEN: {
				// The outermost container arrives with depth 0, so 1024 nested levels pass and the
				// opening bracket of level 1025 is refused.
				if (p_depth >= JSON::MAX_DEPTH) {
					return fail("Nesting deeper than " + itos(JSON::MAX_DEPTH) + " levels");
				}
				if (p_token.type == TK_CURLY_OPEN) {
					Dictionary d;
					Error err = parse_object(d, p_depth + 1);
					// Assigned before the error is looked at, so after a failure the result may
					// hold the members read so far.
					r_value = d;
					return err;
				}
				Array a;
				Error err = parse_array(a, p_depth + 1);
				r_value = a;
				return err;
			}
			case TK_IDENTIFIER: {
				const String word = p_token.value;
				if (word == "true") {
					r_value = true;
				} else if (word == "false") {
					r_value = false;
				} else if (word == "null") {
					r_value = Variant();
				} else {
					return fail("Expected 'true','false' or 'null', got '" + word + "'.");
				}
				return OK;
			}
			case TK_NUMBER:
			case TK_STRING:
				r_value = p_token.value;
				return OK;
			default:
				return fail(String("Expected value, got ") + token_names[p_token.type]);
		}
	}

	// array -> '[' [ value { ',' value } ] ']'
	Error parse_array(Array &r_array, int p_depth) {
		Token token;
		Error err = next(token);
		if (err != OK || token.type == TK_BRACKET_CLOSE) {
			return err;
		}
		for (;;) {
			Variant value;
			err = parse_value(token, value, p_depth);
			if (err != OK) {
				return err;
			}
			r_array.push_back(value);
			err = next(token);
			if (err != OK || token.type == TK_BRACKET_CLOSE) {
				return err;
			}
			if (token.type != TK_COMMA) {
				return fail("Expected ','");
			}
			// A value must follow the comma: in [1,] the ']' goes on to parse_value, which refuses
			// it.
			err = next(token);
			if (err != OK) {
				return err;
			}
		}
	}

	// object -> '{' [ member { ',' member } ] '}'   member -> string ':' value
	Error parse_object(Dictionary &r_object, int p_depth) {
		Token token;
		Error err = next(token);
		if (err != OK || token.type == TK_CURLY_CLOSE) {
			return err;
		}
		for (;;) {
			// This also catches a trailing comma: in {"a":1,} the '}' arrives here as the token.
			if (token.type != TK_STRING) {
				return fail("Expected key");
			}
			// Copied out because the following calls to next overwrite the token.
			const Variant key = token.value;
			err = next(token);
			if (err != OK) {
				return err;
			}
			if (token.type != TK_COLON) {
				return fail("Expected ':'");
			}
			err = next(token);
			if (err != OK) {
				return err;
			}
			Variant value;
			err = parse_value(token, value, p_depth);
			if (err != OK) {
				return err;
			}
			// A repeated key keeps the last value read for it.
			r_object[key] = value;
			err = next(token);
			if (err != OK || token.type == TK_CURLY_CLOSE) {
				return err;
			}
			if (token.type != TK_COMMA) {
				return fail("Expected '}' or ','");
			}
			err = next(token);
			if (err != OK) {
				return err;
			}
		}
	}
};

// The containers the writer is inside, innermost first.
struct Ancestors {
	// The nodes live in the stack frames of the running print_var calls: nothing is allocated, and
	// a node is valid only while its call runs.
	const void *id;
	const Ancestors *parent;
	int depth;

	bool contains(const void *p_id) const {
		for (const Ancestors *a = this; a; a = a->parent) {
			if (a->id == p_id) {
				return true;
			}
		}
		return false;
	}
};

String quoted(const String &p_text) {
	return "\"" + p_text.json_escape() + "\"";
}

String indentation(const String &p_indent, int p_level) {
	String out;
	for (int i = 0; i < p_level; i++) {
		out += p_indent;
	}
	return out;
}

String print_var(const Variant &p_var, const String &p_indent, int p_level, bool p_sort_keys, const Ancestors *p_path);

// Elements of an array or pool array, each printed on its own.
template <class Get>
String print_list(int p_count, Get p_get, const String &p_indent, int p_level, bool p_sort_keys, const Ancestors *p_path) {
	const String nl = p_indent.is_empty() ? String() : String("\n");
	String out = "[" + nl;
	for (int i = 0; i < p_count; i++) {
		if (i > 0) {
			out += "," + nl;
		}
		out += indentation(p_indent, p_level + 1) + print_var(p_get(i), p_indent, p_level + 1, p_sort_keys, p_path);
	}
	// With a tab as indent, [1,2] at level 0 takes four lines, the numbers indented by one tab. An
	// empty list still gets both line breaks.
	out += nl + indentation(p_indent, p_level) + "]";
	return out;
}

template <class T>
String print_pool(const PoolVector<T> &p_pool, const String &p_indent, int p_level, bool p_sort_keys, const Ancestors *p_path) {
	typename PoolVector<T>::Read r = p_pool.read();
	// These elements are numbers or strings and cannot lead back to a container, so p_path is
	// passed on without a node for the pool. r keeps the read access open until the list is
	// printed.
	return print_list(r.size(), [&](int i) { return Variant(r[i]); }, p_indent, p_level, p_sort_keys, p_path);
}

// A container inside itself, or one past the depth the reader accepts, is
// written as its placeholder text instead.
bool too_deep(const Ancestors *p_path, const void *p_id) {
	// Only the way down from the root counts: the same array placed twice side by side is written
	// out twice. Arrays and dictionaries get depths 0 to 1023, matching the limit in parse_value.
	return p_path && (p_path->contains(p_id) || p_path->depth + 1 >= JSON::MAX_DEPTH);
}

String print_var(const Variant &p_var, const String &p_indent, int p_level, bool p_sort_keys, const Ancestors *p_path) {
	switch (p_var.get_type()) {
		case Variant::NIL:
			return "null";
		case Variant::BOOL:
			return (bool)p_var ? "true" : "false";
		case Variant::INT:
			return itos((int64_t)p_var);
		case Variant::REAL:
			return String::num((double)p_var);
		case Variant::ARRAY: {
			const Array a = p_var;
			if (too_deep(p_path, a.id())) {
				return "[...]";
			}
			const Ancestors here{ a.id(), p_path, p_path ? p_path->depth + 1 : 0 };
			return print_list(a.size(), [&](int i) { return a[i]; }, p_indent, p_level, p_sort_keys, &here);
		}
		case Variant::POOL_INT_ARRAY:
			return print_pool(PoolVector<int>(p_var), p_indent, p_level, p_sort_keys, p_path);
		case Variant::POOL_REAL_ARRAY:
			return print_pool(PoolVector<real_t>(p_var), p_indent, p_level, p_sort_keys, p_path);
		case Variant::POOL_STRING_ARRAY:
			return print_pool(PoolVector<String>(p_var), p_indent, p_level, p_sort_keys, p_path);
		case Variant::DICTIONARY: {
			const Dictionary d = p_var;
			if (too_deep(p_path, d.id())) {
				return "{...}";
			}
			const Ancestors here{ d.id(), p_path, p_path ? p_path->depth + 1 : 0 };
			Array keys = d.keys();
			if (p_sort_keys) {
				// Makes the output independent of the order in which entries were added.
				keys.sort();
			}
			const bool pretty = !p_indent.is_empty();
			const String nl = pretty ? String("\n") : String();
			String out = "{" + nl;
			for (int i = 0; i < keys.size(); i++) {
				if (i > 0) {
					out += "," + nl;
				}
				const Variant key = keys[i];
				// JSON keys are strings, so an integer key 1 is written as "1"; the lookup below
				// still uses the original key.
				out += indentation(p_indent, p_level + 1) + quoted(key.stringify()) + (pretty ? ": " : ":");
				out += print_var(d[key], p_indent, p_level + 1, p_sort_keys, &here);
			}
			out += nl + indentation(p_indent, p_level) + "}";
			return out;
		}
		default:
			return quoted(p_var.stringify());
	}
}

} // namespace

Error JSON::parse(const String &p_json, Variant &r_ret, String &r_err_string, int &r_err_line) {
	Reader reader;
	// Borrowed, not copied: p_json outlives the reader.
	reader.text = p_json.get_data();
	Token token;
	Error err = reader.next(token);
	if (err == OK) {
		// Empty or blank text arrives here as TK_EOF and fails with "Expected value, got EOF".
		err = reader.parse_value(token, r_ret, 0);
	}
	if (err != OK) {
		r_err_string = reader.error;
		r_err_line = reader.line;
		return ERR_PARSE_ERROR;
	}
	r_err_string = String();
	r_err_line = 0;
	return OK;
}

String JSON::print(const Variant &p_var, const String &p_indent, bool p_sort_keys) {
	return print_var(p_var, p_indent, 0, p_sort_keys, nullptr);
}
