/*
 * Turns text into Variant values, and reads bracketed tags and key = value lines. Characters come
 * from a Stream, get_token groups them into one token at a time, and the value grammar descends
 * recursively from a token its caller has already read. Stream::saved holds one character of
 * lookahead: a reader that goes one character too far leaves it there, and the next reader must
 * take it before touching the stream; zero means nothing is saved. The line counter is passed by
 * reference through the calls and only ever goes up. End of input arrives as a token with result
 * OK, so the grammar code has to test for it or refuse it as a wrong token.
 */
#include "core/io/variant_parser.h"

#include "core/object/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/io/variant_text_numbers.h"

#include <charconv>
#include <cmath>

// The file is laid out as: number helpers, the streams, the tokenizer, the
// value grammar and the tag readers. The writer is core/variant_writer.cpp.

VariantParser::KeycodeLookupFunc VariantParser::keycode_lookup_func = nullptr;

// Indexed by TokenType in the "Expected value, got" message, so the order must match the enum. A
// missing entry would still compile and leave a null pointer at the end of the table.
const char *VariantParser::tk_name[TK_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"'('",
	"')'",
	"identifier",
	"string",
	"number",
	"color",
	"':'",
	"','",
	"'.'",
	"'='",
	"EOF",
	"ERROR",
};

// Numbers.

// Optional "-" then decimal digits. False when the value does not fit 64 bits.
static bool text_to_int64(const char *p_begin, const char *p_end, int64_t &r_value) {
	// The characters after the sign are not checked here. read_number_token guarantees they are
	// digits, because any '.' or exponent sends the text to text_to_real instead.
	const char *p = p_begin;
	bool negative = false;
	if (p < p_end && *p == '-') {
		negative = true;
		p++;
	}
	// The negative side reaches one further than the positive one, so that -9223372036854775808
	// can be read.
	const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
	uint64_t magnitude = 0;
	for (; p < p_end; p++) {
		uint64_t digit = (uint64_t)(*p - '0');
		// Tests before multiplying, so magnitude never wraps. For the last digit of
		// 9223372036854775808 the bound is (9223372036854775807 - 8) / 10 = 922337203685477579,
		// below the 922337203685477580 collected so far, and the number is refused. With a minus
		// sign the limit is one higher, the bound becomes 922337203685477580 and the same digits
		// pass.
		if (magnitude > (limit - digit) / 10) {
			return false;
		}
		magnitude = magnitude * 10 + digit;
	}
	// Negates while still unsigned: a magnitude of 2^63 has no positive int64_t form, so negating
	// after the cast would overflow.
	r_value = negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
	return true;
}

// Safe conversions of a number token to the element types of the integer
// arrays: reals are truncated with saturation, then narrowed like C++ does.
static int64_t number_to_int64(const Variant &p_number) {
	if (p_number.get_type() == Variant::INT) {
		return (int64_t)p_number;
	}
	double d = (double)p_number;
	// NaN fails both comparisons below and would reach the cast, which is undefined for it.
	if (std::isnan(d)) {
		return 0;
	}
	// As a double this constant is 2^63, one more than INT64_MAX, so the test has to be >=. The
	// next smaller double is 2^63 - 1024, which the cast can hold.
	if (d >= 9223372036854775807.0) {
		return INT64_MAX;
	}
	if (d <= -9223372036854775808.0) {
		return INT64_MIN;
	}
	return (int64_t)d;
}

// Bytes collected for one token. Short tokens never touch the heap.
class TokenBytes {
	static constexpr int INLINE_SIZE = 128;
	char inline_buf[INLINE_SIZE];
	// Points at inline_buf until the first growth and at a heap block afterwards. The comparison
	// of the two decides whether there is anything to free.
	char *data = inline_buf;
	int len = 0;
	int cap = INLINE_SIZE;

	bool _grow() {
		// Keeps the doubling inside int: a capacity of 2^29 may still grow to 2^30, but 2^30 is
		// refused. On any failure the bytes collected so far stay intact and push returns false.
		if (cap > (1 << 29)) {
			return false;
		}
		int new_cap = cap * 2;
		char *fresh = (char *)Memory::alloc_static((size_t)new_cap);
		if (!fresh) {
			return false;
		}
		memcpy(fresh, data, (size_t)len);
		if (data != inline_buf) {
			Memory::free_static(data);
		}
		data = fresh;
		cap = new_cap;
		return true;
	}

public:
	_FORCE_INLINE_ bool push(char p_char) {
		if (unlikely(len == cap) && !_grow()) {
			return false;
		}
		data[len++] = p_char;
		return true;
	}
	_FORCE_INLINE_ const char *ptr() const { return data; }
	_FORCE_INLINE_ const char *end() const { return data + len; }
	_FORCE_INLINE_ int size() const { return len; }
	// Forgets the bytes but keeps the buffer, so a collector that is flushed repeatedly does not
	// allocate again.
	_FORCE_INLINE_ void clear() { len = 0; }

	// UTF-8 text; bytes that are not valid UTF-8 are kept one code point each
	// (after the decoder's report) rather than dropped.
	void append_utf8_to(String &r_string) const {
		if (len == 0) {
			return;
		}
		String decoded;
		// A nonzero result means the decoder objected. The fallback then takes the whole collected
		// run, not just the offending bytes, so r_string receives one form or the other and never
		// a mixture.
		if (decoded.parse_utf8(data, len)) {
			decoded = String(data, len);
		}
		r_string += decoded;
	}

	TokenBytes() {}
	// A memberwise copy would share the heap block, which both destructors would free, or point
	// into the other object's inline_buf.
	TokenBytes(const TokenBytes &) = delete;
	~TokenBytes() {
		if (data != inline_buf) {
			Memory::free_static(data);
		}
	}
};

// Streams.

char32_t VariantParser::StreamFile::get_char() {
	// Without a file the stream reads as empty: zero here and true from is_eof(), which get_token
	// reports as TK_EOF.
	if (!f) {
		return 0;
	}
	return f->get_8();
}

bool VariantParser::StreamFile::is_eof() const {
	return !f || f->eof_reached();
}

char32_t VariantParser::StreamString::get_char() {
	const int len = s.length();
	if (pos > len) {
		return 0;
	}
	// The end is signalled only by a read beyond the last character, so callers can test is_eof()
	// after get_char() without losing that character. For "ab" the first two calls give a and b
	// with pos at 2; the third gives 0 and moves pos to 3, where it stays.
	if (pos == len) {
		pos++; // Past the end from now on: is_eof() turns true.
		return 0;
	}
	return s.ptr()[pos++];
}

// Tokenizer.

[[nodiscard]] static Error token_error(VariantParser::Token &r_token, String &r_err_str, const char *p_message) {
	// Unlike parse_error this also marks the token itself, and the result is ERR_PARSE_ERROR for
	// every message, running out of memory included.
	r_err_str = p_message;
	r_token.type = VariantParser::TK_ERROR;
	return ERR_PARSE_ERROR;
}

// A text character: raw bytes are gathered and decoded together when the
// stream is UTF-8, so multi-byte sequences survive.
struct TextCollector {
	bool utf8;
	String text;
	TokenBytes bytes;

	explicit TextCollector(bool p_utf8) :
			utf8(p_utf8) {}

	_FORCE_INLINE_ bool push_raw(char32_t p_char) {
		// A UTF-8 stream hands out one byte per call, so nothing may be decoded yet: the bytes
		// wait until flush() sees them together. Other streams deliver whole characters, which go
		// straight to the text.
		if (utf8) {
			return bytes.push((char)(uint8_t)p_char);
		}
		text += p_char;
		return true;
	}
	// A character given by its code (the \u escape), never by bytes.
	void push_code(char32_t p_code) {
		flush();
		text += p_code;
	}
	void flush() {
		if (utf8 && bytes.size()) {
			bytes.append_utf8_to(text);
			bytes.clear();
		}
	}
	void append_string(const String &p_string) {
		flush();
		text += p_string;
	}
	String take() {
		flush();
		return text;
	}
};

// Reads the body of a string whose opening quote is already consumed. It goes to the stream
// directly and ignores saved, which is correct because get_token has emptied saved before calling.
// Line breaks inside the quotes are part of the text and are counted.
[[nodiscard]] static Error read_string_token(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &line, String &r_err_str) {
	TextCollector str(p_stream->is_utf8());
	while (true) {
		char32_t ch = p_stream->get_char();
		// A zero character ends the string with an error whether it marks the end of input or
		// stands in the text.
		if (ch == 0) {
			return token_error(r_token, r_err_str, "Unterminated String");
		}
		if (ch == '"') {
			break;
		}
		if (ch == '\\') {
			char32_t next = p_stream->get_char();
			if (next == 0) {
				return token_error(r_token, r_err_str, "Unterminated String");
			}
			char32_t res = next;
			switch (next) {
				case 'b':
					res = 8;
					break;
				case 't':
					res = 9;
					break;
				case 'n':
					res = 10;
					break;
				case 'f':
					res = 12;
					break;
				case 'r':
					res = 13;
					break;
				case 'u': {
					char32_t code = 0;
					for (int j = 0; j < 4; j++) {
						char32_t c = p_stream->get_char();
						if (!is_hex_digit(c)) {
							return token_error(r_token, r_err_str, "Malformed hex constant in string");
						}
						char32_t v = is_digit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
						code = (code << 4) | v;
					}
					// The code may exceed 255, and push_raw would cut it to one byte in a UTF-8
					// stream. The continue below belongs to the outer loop and skips that push.
					str.push_code(code);
					continue;
				}
				// A backslash before a line break does not join the lines: the break stays in the
				// text, and it must be counted here because the check further down is skipped.
				case '\n':
					line++;
					break;
				default:
					break;
			}
			// Pushed raw rather than by code, since in a UTF-8 stream the character after the
			// backslash can be the first byte of a longer sequence whose remaining bytes follow.
			if (!str.push_raw(res)) {
				return token_error(r_token, r_err_str, "Out of memory reading string");
			}
			continue;
		}
		if (ch == '\n') {
			line++;
		}
		if (!str.push_raw(ch)) {
			return token_error(r_token, r_err_str, "Out of memory reading string");
		}
	}
	r_token.type = VariantParser::TK_STRING;
	r_token.value = str.take();
	return OK;
}

// number -> ["-"] digits ["." digits] ["e" ["+" | "-"] digits]
[[nodiscard]] static Error read_number_token(VariantParser::Stream *p_stream, char32_t p_first, VariantParser::Token &r_token, String &r_err_str) {
	// The part of the number being read. Each state accepts only what may follow: for "1.5e-3" the
	// '.' leads to READING_DEC and the 'e' to READING_EXP, which takes one sign and only before
	// its digits. In "1-2" the '-' is not accepted, so the token ends after the 1.
	enum Reading {
		READING_INT,
		READING_DEC,
		READING_EXP,
	};
	// The result of the first push can be ignored, because a new collector has room inline.
	// p_first may be '-', which is why the loop never has to accept a leading sign.
	TokenBytes num;
	(void)num.push((char)p_first);
	Reading reading = READING_INT;
	bool is_real = false;
	bool exp_sign = false;
	bool exp_digits = false;
	while (true) {
		char32_t c = p_stream->get_char();
		bool take = false;
		switch (reading) {
			case READING_INT:
				if (is_digit(c)) {
					take = true;
				} else if (c == '.') {
					take = true;
					is_real = true;
					reading = READING_DEC;
				} else if (c == 'e') {
					take = true;
					is_real = true;
					reading = READING_EXP;
				}
				break;
			case READING_DEC:
				if (is_digit(c)) {
					take = true;
				} else if (c == 'e') {
					take = true;
					reading = READING_EXP;
				}
				break;
			case READING_EXP:
				if (is_digit(c)) {
					take = true;
					exp_digits = true;
				} else if ((c == '+' || c == '-') && !exp_sign && !exp_digits) {
					take = true;
					exp_sign = true;
				}
				break;
		}
		// The character that ended the number belongs to the next token. At the end of input it is
		// 0, which leaves saved empty, and the next get_token finds the end by reading again.
		if (!take) {
			p_stream->saved = c;
			break;
		}
		if (!num.push((char)c)) {
			return token_error(r_token, r_err_str, "Out of memory reading number");
		}
	}
	r_token.type = VariantParser::TK_NUMBER;
	// A '.' or an exponent makes the value real even when it is whole: 2e3 becomes a real, 2000 an
	// integer.
	if (is_real) {
		r_token.value = text_to_real(num.ptr(), num.end());
		return OK;
	}
	int64_t value = 0;
	// An integer that does not fit is an error; it is not turned into a real, which would lose
	// digits silently.
	if (!text_to_int64(num.ptr(), num.end(), value)) {
		return token_error(r_token, r_err_str, "Integer constant out of range");
	}
	r_token.value = value;
	return OK;
}

// Skips blanks, line breaks and comments, then reads one token. Callers must look at the type as
// well as the result, because the end of input returns OK with TK_EOF and leaves r_token.value as
// it was.
Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str) {
	while (true) {
		char32_t cchar;
		// The saved character is taken without asking is_eof(), since it is still unread input
		// even if the stream behind it has run out.
		if (p_stream->saved) {
			cchar = p_stream->saved;
			p_stream->saved = 0;
		} else {
			cchar = p_stream->get_char();
			if (p_stream->is_eof()) {
				r_token.type = TK_EOF;
				return OK;
			}
		}

		// TK_MAX stands for "not a one-character token". Cases that set a real type share the exit
		// after the switch, while a continue inside the switch restarts the outer loop.
		TokenType single = TK_MAX;
		switch (cchar) {
			case '\n':
				line++;
				continue;
			case 0:
				r_token.type = TK_EOF;
				return OK;
			case '{':
				single = TK_CURLY_BRACKET_OPEN;
				break;
			case '}':
				single = TK_CURLY_BRACKET_CLOSE;
				break;
			case '[':
				single = TK_BRACKET_OPEN;
				break;
			case ']':
				single = TK_BRACKET_CLOSE;
				break;
			case '(':
				single = TK_PARENTHESIS_OPEN;
				break;
			case ')':
				single = TK_PARENTHESIS_CLOSE;
				break;
			case ':':
				single = TK_COLON;
				break;
			case ',':
				single = TK_COMMA;
				break;
			case '.':
				single = TK_PERIOD;
				break;
			case '=':
				single = TK_EQUAL;
				break;
			case ';': {
				// A comment runs to the end of the line.
				while (true) {
					char32_t ch = p_stream->get_char();
					// Asks is_eof() instead of testing for zero, so a zero byte inside a comment
					// is skipped like any other character.
					if (p_stream->is_eof()) {
						r_token.type = TK_EOF;
						return OK;
					}
					if (ch == '\n') {
						line++;
						break;
					}
				}
				continue;
			}
			case '"':
				return read_string_token(p_stream, r_token, line, r_err_str);
			case '#': {
				String color_str = "#";
				// Takes hex digits for as long as they last, without checking their number;
				// interpreting the text is left to Color::html.
				while (true) {
					char32_t ch = p_stream->get_char();
					if (p_stream->is_eof()) {
						break;
					}
					if (!is_hex_digit(ch)) {
						p_stream->saved = ch;
						break;
					}
					color_str += ch;
				}
				r_token.value = Color::html(color_str);
				r_token.type = TK_COLOR;
				return OK;
			}
			default:
				break;
		}
		if (single != TK_MAX) {
			r_token.type = single;
			// Clears the value, so that a reused token does not carry the text or number of the
			// one before it.
			r_token.value = Variant();
			return OK;
		}
		// Line breaks and zero were handled in the switch, so what is dropped here is spaces, tabs
		// and other control characters.
		if (cchar <= 32) {
			continue;
		}
		if (cchar == '-' || is_digit(cchar)) {
			return read_number_token(p_stream, cchar, r_token, r_err_str);
		}
		// Names are ASCII only. Other characters can appear inside strings, but here they end in
		// the error below.
		if (is_ascii_alpha(cchar) || cchar == '_') {
			TokenBytes id;
			(void)id.push((char)cchar);
			while (true) {
				char32_t c = p_stream->get_char();
				if (!is_ascii_identifier_char(c)) {
					p_stream->saved = c;
					break;
				}
				if (!id.push((char)c)) {
					return token_error(r_token, r_err_str, "Out of memory reading identifier");
				}
			}
			r_token.type = TK_IDENTIFIER;
			r_token.value = String(id.ptr(), id.size());
			return OK;
		}
		return token_error(r_token, r_err_str, "Unexpected character.");
	}
}

// Value grammar.

[[nodiscard]] static Error parse_error(String &r_err_str, const String &p_message, Error p_error = ERR_PARSE_ERROR) {
	r_err_str = p_message;
	return p_error;
}

// One element of a numeric argument list, as the target element type.
template <class T>
static T construct_element(const Variant &p_number) {
	if constexpr (std::is_same_v<T, float>) {
		return narrow_to_real32((double)p_number);
	} else {
		// Integers and bytes wrap like C++ narrowing, which is defined.
		return (T)number_to_int64(p_number);
	}
}

// ctor_args -> "(" [ number { "," number } ] ")"
// Real lists also take the words inf and nan, which is how the writer spells
// those components.
template <class T>
[[nodiscard]] static Error parse_construct(VariantParser::Stream *p_stream, Vector<T> &r_construct, int &line, String &r_err_str) {
	// Reads the list from "(" to ")". An empty list is accepted, but a trailing comma is not: in
	// "(1,)" the token after the comma has to be a number because first is already false. Arrays
	// and dictionaries are more lenient. On an error r_construct may hold the numbers read so far,
	// so callers use it only after OK.
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err) {
		return err;
	}
	if (token.type != VariantParser::TK_PARENTHESIS_OPEN) {
		return parse_error(r_err_str, "Expected '(' in constructor");
	}
	bool first = true;
	while (true) {
		if (!first) {
			err = VariantParser::get_token(p_stream, token, line, r_err_str);
			if (err) {
				return err;
			}
			if (token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
				break;
			}
			if (token.type != VariantParser::TK_COMMA) {
				return parse_error(r_err_str, "Expected ',' or ')' in constructor");
			}
		}
		err = VariantParser::get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (first && token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			break;
		}
		Variant number;
		// For integer and byte lists the type test is false, so inf and nan fall through to the
		// error there.
		if (token.type == VariantParser::TK_NUMBER) {
			number = token.value;
		} else if (std::is_same_v<T, float> && token.type == VariantParser::TK_IDENTIFIER && String(token.value) == "inf") {
			number = INFINITY;
		} else if (std::is_same_v<T, float> && token.type == VariantParser::TK_IDENTIFIER && String(token.value) == "nan") {
			number = NAN;
		} else {
			return parse_error(r_err_str, "Expected float in constructor");
		}
		if (r_construct.push_back(construct_element<T>(number))) {
			return parse_error(r_err_str, "Out of memory", ERR_OUT_OF_MEMORY);
		}
		first = false;
	}
	return OK;
}

// A numeric list that must hold exactly p_count numbers.
[[nodiscard]] static Error parse_fixed_construct(VariantParser::Stream *p_stream, Vector<float> &r_args, int p_count, int &line, String &r_err_str) {
	Error err = parse_construct<float>(p_stream, r_args, line, r_err_str);
	if (err) {
		return err;
	}
	// The whole list has been consumed by the time it is counted. This check is what lets the
	// callers index the arguments without testing the size themselves.
	if (r_args.size() != p_count) {
		return parse_error(r_err_str, "Expected " + itos(p_count) + " arguments for constructor");
	}
	return OK;
}

// Reads the next token and requires its type. The token is left in r_token either way, so callers
// can use its value on success; on a mismatch it is consumed and not put back.
[[nodiscard]] static Error expect_token(VariantParser::Stream *p_stream, VariantParser::TokenType p_type, const char *p_message, VariantParser::Token &r_token, int &line, String &r_err_str) {
	Error err = VariantParser::get_token(p_stream, r_token, line, r_err_str);
	if (err) {
		return err;
	}
	if (r_token.type != p_type) {
		return parse_error(r_err_str, p_message);
	}
	return OK;
}

// Entry point for a value whose first token is already in token. Nesting is counted from zero
// here, so the recursive functions have to call _parse_value with their own depth; going through
// this one would reset the limit at each level.
Error VariantParser::parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	return _parse_value(token, value, p_stream, line, r_err_str, p_res_parser, 0);
}

// Pool arrays of vectors use whole groups only; a partial group at the end is
// dropped.
template <class T, int N>
static PoolVector<T> group_components(const Vector<float> &p_args) {
	PoolVector<T> arr;
	// Integer division drops the incomplete group: 7 numbers with N = 3 give 2 vectors, and the
	// seventh number is ignored.
	const int count = p_args.size() / N;
	if (count == 0 || arr.resize(count) != OK) {
		return arr;
	}
	typename PoolVector<T>::Write w = arr.write();
	const float *src = p_args.ptr();
	for (int i = 0; i < count; i++) {
		if constexpr (N == 2) {
			w[i] = Vector2(src[i * 2], src[i * 2 + 1]);
		} else if constexpr (N == 3) {
			w[i] = Vector3(src[i * 3], src[i * 3 + 1], src[i * 3 + 2]);
		} else {
			w[i] = Color(src[i * 4], src[i * 4 + 1], src[i * 4 + 2], src[i * 4 + 3]);
		}
	}
	return arr;
}

template <class T>
static PoolVector<T> to_pool(const Vector<T> &p_args) {
	return PoolVector<T>::from_vector(p_args);
}

// string_list -> "(" [ string { "," string } ] ")"
[[nodiscard]] static Error parse_string_list(VariantParser::Stream *p_stream, PoolVector<String> &r_array, int &line, String &r_err_str) {
	// Follows the same comma rules as parse_construct: "()" is an empty list and a trailing comma
	// is refused. r_array is assigned only once the closing parenthesis has been read.
	VariantParser::Token token;
	Error err = expect_token(p_stream, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
	if (err) {
		return err;
	}
	Vector<String> cs;
	bool first = true;
	while (true) {
		if (!first) {
			err = VariantParser::get_token(p_stream, token, line, r_err_str);
			if (err) {
				return err;
			}
			if (token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
				break;
			}
			if (token.type != VariantParser::TK_COMMA) {
				return parse_error(r_err_str, "Expected ',' or ')'");
			}
		}
		err = VariantParser::get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (first && token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			break;
		}
		if (token.type != VariantParser::TK_STRING) {
			return parse_error(r_err_str, "Expected string");
		}
		if (cs.push_back(String(token.value))) {
			return parse_error(r_err_str, "Out of memory", ERR_OUT_OF_MEMORY);
		}
		first = false;
	}
	r_array = PoolVector<String>::from_vector(cs);
	return OK;
}

// The math types, by the number of arguments each takes.
[[nodiscard]] static Error parse_math_value(const String &p_id, Variant &value, VariantParser::Stream *p_stream, int &line, String &r_err_str, bool &r_handled) {
	// Means that the name was recognised, not that parsing succeeded. _parse_value tests it before
	// the error, because a bad argument list also returns with it true and must not be offered to
	// parse_pool_value. An unknown name consumes no tokens, so the next function can still try it.
	r_handled = true;
	Vector<float> args;
	Error err = OK;
	const float *a = nullptr;
	if (p_id == "Vector2") {
		err = parse_fixed_construct(p_stream, args, 2, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Vector2(a[0], a[1]);
		}
	} else if (p_id == "Rect2") {
		err = parse_fixed_construct(p_stream, args, 4, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Rect2(a[0], a[1], a[2], a[3]);
		}
	} else if (p_id == "Vector3") {
		err = parse_fixed_construct(p_stream, args, 3, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Vector3(a[0], a[1], a[2]);
		}
	} else if (p_id == "Transform2D" || p_id == "Matrix32") {
		err = parse_fixed_construct(p_stream, args, 6, line, r_err_str);
		if (!err) {
			a = args.ptr();
			Transform2D m;
			// The six numbers are taken in pairs, one pair for each entry of elements.
			m.elements[0] = Vector2(a[0], a[1]);
			m.elements[1] = Vector2(a[2], a[3]);
			m.elements[2] = Vector2(a[4], a[5]);
			value = m;
		}
	} else if (p_id == "Plane") {
		err = parse_fixed_construct(p_stream, args, 4, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Plane(a[0], a[1], a[2], a[3]);
		}
	} else if (p_id == "Quat") {
		err = parse_fixed_construct(p_stream, args, 4, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Quat(a[0], a[1], a[2], a[3]);
		}
	} else if (p_id == "AABB" || p_id == "Rect3") {
		err = parse_fixed_construct(p_stream, args, 6, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = AABB(Vector3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]));
		}
	} else if (p_id == "Basis" || p_id == "Matrix3") {
		err = parse_fixed_construct(p_stream, args, 9, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Basis(Vector3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]), Vector3(a[6], a[7], a[8]));
		}
	} else if (p_id == "Transform") {
		err = parse_fixed_construct(p_stream, args, 12, line, r_err_str);
		if (!err) {
			a = args.ptr();
			Transform t;
			// The first nine numbers fill the basis in the same order as the Basis form above, and
			// the last three are the origin.
			t.basis = Basis(Vector3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]), Vector3(a[6], a[7], a[8]));
			t.origin = Vector3(a[9], a[10], a[11]);
			value = t;
		}
	} else if (p_id == "Color") {
		err = parse_fixed_construct(p_stream, args, 4, line, r_err_str);
		if (!err) {
			a = args.ptr();
			value = Color(a[0], a[1], a[2], a[3]);
		}
	} else {
		r_handled = false;
	}
	return err;
}

// The pool arrays, under their current and older names.
[[nodiscard]] static Error parse_pool_value(const String &p_id, Variant &value, VariantParser::Stream *p_stream, int &line, String &r_err_str, bool &r_handled) {
	// Same contract as in parse_math_value. The element type picks the conversion:
	// PoolByteArray(300) stores 44, while PoolVector2Array(1, 2, 3) reads three reals and keeps
	// one vector.
	r_handled = true;
	Error err = OK;
	if (p_id == "PoolByteArray" || p_id == "ByteArray") {
		Vector<uint8_t> args;
		err = parse_construct<uint8_t>(p_stream, args, line, r_err_str);
		if (!err) {
			value = to_pool(args);
		}
	} else if (p_id == "PoolIntArray" || p_id == "IntArray") {
		Vector<int> args;
		err = parse_construct<int>(p_stream, args, line, r_err_str);
		if (!err) {
			value = to_pool(args);
		}
	} else if (p_id == "PoolRealArray" || p_id == "FloatArray") {
		Vector<float> args;
		err = parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err) {
			value = to_pool(args);
		}
	} else if (p_id == "PoolStringArray" || p_id == "StringArray") {
		PoolVector<String> arr;
		err = parse_string_list(p_stream, arr, line, r_err_str);
		if (!err) {
			value = arr;
		}
	} else if (p_id == "PoolVector2Array" || p_id == "Vector2Array") {
		Vector<float> args;
		err = parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err) {
			value = group_components<Vector2, 2>(args);
		}
	} else if (p_id == "PoolVector3Array" || p_id == "Vector3Array") {
		Vector<float> args;
		err = parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err) {
			value = group_components<Vector3, 3>(args);
		}
	} else if (p_id == "PoolColorArray" || p_id == "ColorArray") {
		Vector<float> args;
		err = parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err) {
			value = group_components<Color, 4>(args);
		}
	} else {
		r_handled = false;
	}
	return err;
}

// Dispatches on a token that is already read and pulls any further tokens of the value itself,
// overwriting token as it goes. value can already be assigned when an error is returned, for
// instance by NodePath without its closing parenthesis, so callers should discard it on failure.
Error VariantParser::_parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	switch (token.type) {
		case TK_CURLY_BRACKET_OPEN: {
			// p_depth is the number of containers already open around this value. At most
			// MAX_NESTING_DEPTH can be open at once, which bounds the recursion however deeply the
			// text nests.
			if (p_depth >= MAX_NESTING_DEPTH) {
				return parse_error(r_err_str, "Maximum nesting depth exceeded");
			}
			Dictionary d;
			Error err = _parse_dictionary(d, p_stream, line, r_err_str, p_res_parser, p_depth + 1);
			if (err) {
				return err;
			}
			value = d;
			return OK;
		}
		case TK_BRACKET_OPEN: {
			if (p_depth >= MAX_NESTING_DEPTH) {
				return parse_error(r_err_str, "Maximum nesting depth exceeded");
			}
			Array a;
			Error err = _parse_array(a, p_stream, line, r_err_str, p_res_parser, p_depth + 1);
			if (err) {
				return err;
			}
			value = a;
			return OK;
		}
		case TK_NUMBER:
		case TK_STRING:
		case TK_COLOR:
			value = token.value;
			return OK;
		case TK_IDENTIFIER:
			break;
		default:
			return parse_error(r_err_str, String("Expected value, got ") + tk_name[token.type] + ".");
	}

	// Names are compared exactly, so "True" is not a boolean and ends as an unexpected identifier.
	const String id = token.value;
	if (id == "true") {
		value = true;
	} else if (id == "false") {
		value = false;
	} else if (id == "null" || id == "nil") {
		value = Variant();
	} else if (id == "inf") {
		value = INFINITY;
	} else if (id == "nan") {
		value = NAN;
	} else if (id == "NodePath") {
		Error err = expect_token(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = expect_token(p_stream, TK_STRING, "Expected string as argument for NodePath()", token, line, r_err_str);
		if (err) {
			return err;
		}
		value = NodePath(String(token.value));
		return expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
	} else if (id == "RID") {
		// Handles do not outlive the process: the number itself is the value.
		Error err = expect_token(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = expect_token(p_stream, TK_NUMBER, "Expected number as argument", token, line, r_err_str);
		if (err) {
			return err;
		}
		value = token.value;
		return expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
	} else if (id == "Object") {
		// An object counts as a nesting level too, because its property values come back through
		// _parse_value.
		if (p_depth >= MAX_NESTING_DEPTH) {
			return parse_error(r_err_str, "Maximum nesting depth exceeded");
		}
		return _parse_object(value, p_stream, line, r_err_str, p_res_parser, p_depth + 1);
	} else if (id == "Resource" || id == "SubResource" || id == "ExtResource") {
		return _parse_resource(id, value, p_stream, line, r_err_str, p_res_parser);
	} else if (id == "InputEvent") {
		return _parse_input_event(value, p_stream, line, r_err_str);
	} else {
		bool handled = false;
		Error err = parse_math_value(id, value, p_stream, line, r_err_str, handled);
		if (handled) {
			return err;
		}
		err = parse_pool_value(id, value, p_stream, line, r_err_str, handled);
		if (handled) {
			return err;
		}
		return parse_error(r_err_str, "Unexpected identifier: '" + id + "'.");
	}
	return OK;
}

// array -> "[" [ value { "," value } [ "," ] ] "]"
Error VariantParser::_parse_array(Array &array, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	// p_depth already includes this array. The loop alternates between expecting a value and
	// expecting a comma, and accepts "]" in both states, so "[1,]" is valid. In "[1,,2]" the
	// second comma arrives where a value is due and _parse_value refuses it.
	Token token;
	bool need_comma = false;
	while (true) {
		Error err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		// Tested on its own so that truncated text reports ERR_FILE_CORRUPT rather than a plain
		// syntax error.
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing array", ERR_FILE_CORRUPT);
		}
		if (token.type == TK_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				return parse_error(r_err_str, "Expected ','");
			}
			need_comma = false;
			continue;
		}
		Variant v;
		err = _parse_value(token, v, p_stream, line, r_err_str, p_res_parser, p_depth);
		if (err) {
			return err;
		}
		array.push_back(v);
		need_comma = true;
	}
}

// dictionary -> "{" [ value ":" value { "," value ":" value } [ "," ] ] "}"
Error VariantParser::_parse_dictionary(Dictionary &object, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	// Uses the same comma scheme as _parse_array, with a key, a colon and a value as one item.
	// Keys go through _parse_value as well, so they are not limited to strings.
	Token token;
	bool need_comma = false;
	while (true) {
		Error err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing dictionary", ERR_FILE_CORRUPT);
		}
		if (token.type == TK_CURLY_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				return parse_error(r_err_str, "Expected '}' or ','");
			}
			need_comma = false;
			continue;
		}
		Variant key;
		err = _parse_value(token, key, p_stream, line, r_err_str, p_res_parser, p_depth);
		if (err) {
			return err;
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing dictionary", ERR_FILE_CORRUPT);
		}
		if (token.type != TK_COLON) {
			return parse_error(r_err_str, "Expected ':'");
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing dictionary", ERR_FILE_CORRUPT);
		}
		Variant v;
		err = _parse_value(token, v, p_stream, line, r_err_str, p_res_parser, p_depth);
		if (err) {
			return err;
		}
		// A key that occurs twice keeps the later value.
		object[key] = v;
		need_comma = true;
	}
}

// Frees a half-built plain object when parsing fails; reference-counted ones
// are released by their handle.
struct PendingObject {
	Object *obj = nullptr;
	REF ref;

	~PendingObject() {
		// This body runs before ref is destroyed, so ref still tells the two cases apart: with a
		// valid ref, its own destructor drops the reference.
		if (obj && ref.is_null()) {
			zdelete(obj);
		}
	}
};

// object -> "Object" "(" identifier "," [ string ":" value { "," string ":" value } ] ")"
Error VariantParser::_parse_object(Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	Token token;
	Error err = expect_token(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
	if (err) {
		return err;
	}
	err = expect_token(p_stream, TK_IDENTIFIER, "Expected identifier with type of object", token, line, r_err_str);
	if (err) {
		return err;
	}
	const String type = token.value;
	PendingObject pending;
	// Asking first makes an unknown or non-instantiable class end in the parse error below instead
	// of a call to instance().
	if (ClassDB::can_instance(type)) {
		pending.obj = ClassDB::instance(type);
	}
	if (!pending.obj) {
		return parse_error(r_err_str, "Can't instance Object() of type: " + type);
	}
	// The handle is taken before anything else can fail, so from here on an early return releases
	// the object in the way its kind requires.
	if (Reference *r = Object::cast_to<Reference>(pending.obj)) {
		pending.ref = REF(r);
	}
	// The comma is required even when no properties follow: "Object(Node,)" passes this step and
	// "Object(Node)" does not.
	err = expect_token(p_stream, TK_COMMA, "Expected ',' after object type", token, line, r_err_str);
	if (err) {
		return err;
	}

	bool need_comma = false;
	while (true) {
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		if (token.type == TK_PARENTHESIS_CLOSE) {
			break;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				return parse_error(r_err_str, "Expected '}' or ','");
			}
			need_comma = false;
			continue;
		}
		if (token.type != TK_STRING) {
			return parse_error(r_err_str, "Expected property name as string");
		}
		const String key = token.value;
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		if (token.type != TK_COLON) {
			return parse_error(r_err_str, "Expected ':'");
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		Variant v;
		err = _parse_value(token, v, p_stream, line, r_err_str, p_res_parser, p_depth);
		if (err) {
			return err;
		}
		// Properties are set in text order as they are read, before the rest of the text is
		// checked. If a later part is malformed the object is discarded, but its setters have
		// already run.
		pending.obj->set(key, v);
		need_comma = true;
	}

	if (pending.ref.is_valid()) {
		value = pending.ref;
	} else {
		// The caller owns a plain object from here on.
		value = pending.obj;
		// Without this the destructor of pending would delete the object that was just handed
		// over.
		pending.obj = nullptr;
	}
	return OK;
}

// resource -> ("Resource" | "ExtResource" | "SubResource") "(" ... ")"
Error VariantParser::_parse_resource(const String &p_form, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	Token token;
	Error err = expect_token(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
	if (err) {
		return err;
	}
	// Picks the callback for the form that was written. It may be null even when p_res_parser is
	// given, and that form then loads by path like a call without a resource parser.
	ParseResourceFunc func = nullptr;
	if (p_res_parser) {
		if (p_form == "Resource") {
			func = p_res_parser->func;
		} else if (p_form == "ExtResource") {
			func = p_res_parser->ext_func;
		} else {
			func = p_res_parser->sub_func;
		}
	}
	if (func) {
		RES res;
		// The callback starts right after "(" and has to consume the closing ")" itself, since
		// nothing checks for it afterwards. With an OK result, res becomes the value even if it is
		// null.
		err = func(p_res_parser->userdata, p_stream, res, line, r_err_str);
		if (err) {
			return err;
		}
		value = res;
		return OK;
	}
	err = expect_token(p_stream, TK_STRING, "Expected string as argument for Resource().", token, line, r_err_str);
	if (err) {
		return err;
	}
	const String path = token.value;
	RES res = ResourceLoader::load(path);
	if (res.is_null()) {
		return parse_error(r_err_str, "Can't load resource at path: '" + path + "'.");
	}
	value = res;
	return expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
}

// Builds a legacy input event through the class registry, so the parser does
// not depend on the input layer. Without the class there is no event.
static Variant make_input_event(const char *p_class, const char *const *p_props, const Variant *p_values, int p_count) {
	// p_props and p_values are parallel arrays of p_count entries. A null result is no parse
	// error: the callers return OK with an empty value, their text fully consumed.
	if (!ClassDB::can_instance(p_class)) {
		return Variant();
	}
	Object *obj = ClassDB::instance(p_class);
	Reference *r = Object::cast_to<Reference>(obj);
	if (!r) {
		// An event must be reference-counted to be returned through a handle, so an instance of
		// any other kind is deleted here.
		if (obj) {
			zdelete(obj);
		}
		return Variant();
	}
	REF ev(r);
	for (int i = 0; i < p_count; i++) {
		ev->set(p_props[i], p_values[i]);
	}
	return ev;
}

// input_event -> "InputEvent" "(" kind [ "," args ] ")"
Error VariantParser::_parse_input_event(Variant &value, Stream *p_stream, int &line, String &r_err_str) {
	// Each kind reads its arguments through ")" before building the event, so malformed text
	// creates nothing.
	Token token;
	Error err = expect_token(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", token, line, r_err_str);
	if (err) {
		return err;
	}
	err = expect_token(p_stream, TK_IDENTIFIER, "Expected identifier", token, line, r_err_str);
	if (err) {
		return err;
	}
	const String kind = token.value;

	if (kind == "NONE") {
		value = Variant();
		return expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
	}

	if (kind == "KEY") {
		err = expect_token(p_stream, TK_COMMA, "Expected ','", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		int64_t keycode = 0;
		if (token.type == TK_STRING) {
			// Key names need the installed lookup function. Without one, every name gives keycode
			// 0, while numeric codes work regardless.
			keycode = keycode_lookup_func ? keycode_lookup_func(String(token.value)) : 0;
		} else if (token.type == TK_NUMBER) {
			keycode = number_to_int64(token.value);
		} else {
			return parse_error(r_err_str, "Expected string or integer for keycode");
		}
		bool control = false, alt = false, shift = false, meta = false;
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_COMMA) {
			err = expect_token(p_stream, TK_IDENTIFIER, "Expected identifier with modifier flas", token, line, r_err_str);
			if (err) {
				return err;
			}
			// The modifiers are one identifier searched letter by letter, in any order and case.
			// InputEvent(KEY, 65, CS) sets scancode 65 with control and shift.
			const String mods = String(token.value).to_lower();
			control = mods.find_char('c') != -1;
			alt = mods.find_char('a') != -1;
			shift = mods.find_char('s') != -1;
			meta = mods.find_char('m') != -1;
			err = expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
			if (err) {
				return err;
			}
		} else if (token.type != TK_PARENTHESIS_CLOSE) {
			return parse_error(r_err_str, "Expected ')' or modifier flags.");
		}
		static const char *const props[] = { "scancode", "control", "alt", "shift", "meta" };
		const Variant values[] = { keycode, control, alt, shift, meta };
		value = make_input_event("InputEventKey", props, values, 5);
		return OK;
	}

	if (kind == "MBUTTON" || kind == "JBUTTON") {
		err = expect_token(p_stream, TK_COMMA, "Expected ','", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = expect_token(p_stream, TK_NUMBER, "Expected button index", token, line, r_err_str);
		if (err) {
			return err;
		}
		// A one-element case of the parallel arrays: the address of index is passed as the value
		// array.
		const Variant index = number_to_int64(token.value);
		err = expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", token, line, r_err_str);
		if (err) {
			return err;
		}
		static const char *const props[] = { "button_index" };
		value = make_input_event(kind == "MBUTTON" ? "InputEventMouseButton" : "InputEventJoypadButton", props, &index, 1);
		return OK;
	}

	if (kind == "JAXIS") {
		err = expect_token(p_stream, TK_COMMA, "Expected ','", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = expect_token(p_stream, TK_NUMBER, "Expected axis index", token, line, r_err_str);
		if (err) {
			return err;
		}
		const Variant axis = number_to_int64(token.value);
		err = expect_token(p_stream, TK_COMMA, "Expected ',' after axis index", token, line, r_err_str);
		if (err) {
			return err;
		}
		err = expect_token(p_stream, TK_NUMBER, "Expected axis sign", token, line, r_err_str);
		if (err) {
			return err;
		}
		// Kept as a real even when written as 1 or -1, unlike the axis index, which is converted
		// to an integer.
		const Variant sign = (double)token.value;
		err = expect_token(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')' for jaxis", token, line, r_err_str);
		if (err) {
			return err;
		}
		static const char *const props[] = { "axis", "axis_value" };
		const Variant values[] = { axis, sign };
		value = make_input_event("InputEventJoypadMotion", props, values, 2);
		return OK;
	}

	return parse_error(r_err_str, "Invalid input event type.");
}

Error VariantParser::parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser) {
	// Reads a single value and leaves whatever follows in the stream. r_err_line is the running
	// line counter, not just an error result: it continues from the value the caller passes in and
	// advances on success too.
	Token token;
	Error err = get_token(p_stream, token, r_err_line, r_err_str);
	if (err) {
		return err;
	}
	if (token.type == TK_EOF) {
		// Text with nothing but blanks and comments gives ERR_FILE_EOF and leaves r_err_str
		// untouched, which separates it from malformed text.
		return ERR_FILE_EOF;
	}
	return parse_value(token, r_ret, p_stream, r_err_line, r_err_str, p_res_parser);
}

// Tags.

// tag -> "[" name { field "=" value } "]"     (normal)
// tag -> "[" any characters up to "]" "]"     (simple)
Error VariantParser::_parse_tag(Token &token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, bool p_simple_tag) {
	// The opening "[" is already consumed. Old fields are cleared first, so a Tag can be reused
	// from one call to the next.
	r_tag.fields.clear();

	// A simple tag is taken character by character rather than as tokens, so spaces, quotes and
	// ';' are part of the name. The first "]" ends it, and blanks at both ends are trimmed.
	if (p_simple_tag) {
		r_tag.name = "";
		TextCollector name(p_stream->is_utf8());
		while (true) {
			char32_t c;
			if (p_stream->saved) {
				c = p_stream->saved;
				p_stream->saved = 0;
			} else {
				c = p_stream->get_char();
				if (p_stream->is_eof()) {
					c = 0;
				}
			}
			if (c == 0) {
				return parse_error(r_err_str, "Unexpected EOF while parsing simple tag");
			}
			if (c == ']') {
				break;
			}
			if (c == '\n') {
				line++;
			}
			if (!name.push_raw(c)) {
				return parse_error(r_err_str, "Out of memory", ERR_OUT_OF_MEMORY);
			}
		}
		r_tag.name = name.take().strip_edges();
		return OK;
	}

	Error err = get_token(p_stream, token, line, r_err_str);
	if (err) {
		return err;
	}
	if (token.type != TK_IDENTIFIER) {
		return parse_error(r_err_str, "Expected identifier (tag name)");
	}
	r_tag.name = token.value;
	// True until the first field. While it holds, '.' and ':' extend the name, so "[a.b:c x=1]"
	// has the name "a.b:c" and one field x. Afterwards either of them is an error.
	bool parsing_tag = true;

	while (true) {
		// A saved character is still unread input, so the end of the stream alone does not mean
		// the tag was cut short.
		if (p_stream->is_eof() && !p_stream->saved) {
			return parse_error(r_err_str, "Unexpected End of File while parsing tag: " + r_tag.name, ERR_FILE_CORRUPT);
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type == TK_EOF) {
			return parse_error(r_err_str, "Unexpected End of File while parsing tag: " + r_tag.name, ERR_FILE_CORRUPT);
		}
		if (token.type == TK_BRACKET_CLOSE) {
			return OK;
		}
		if (parsing_tag && (token.type == TK_PERIOD || token.type == TK_COLON)) {
			const char *joint = token.type == TK_PERIOD ? "." : ":";
			err = expect_token(p_stream, TK_IDENTIFIER, "Expected Identifier", token, line, r_err_str);
			if (err) {
				return err;
			}
			r_tag.name += joint;
			r_tag.name += String(token.value);
			continue;
		}
		parsing_tag = false;
		if (token.type != TK_IDENTIFIER) {
			return parse_error(r_err_str, "Expected Identifier");
		}
		const String id = token.value;
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		if (token.type != TK_EQUAL) {
			return parse_error(r_err_str, "");
		}
		err = get_token(p_stream, token, line, r_err_str);
		if (err) {
			return err;
		}
		Variant value;
		// Each field value starts again at nesting depth zero. Fields follow one another without
		// commas, as the next token has to be an identifier or "]".
		err = parse_value(token, value, p_stream, line, r_err_str, p_res_parser);
		if (err) {
			return err;
		}
		// A repeated field name overwrites the earlier value.
		r_tag.fields[id] = value;
	}
}

Error VariantParser::parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, bool p_simple_tag) {
	Token token;
	Error err = get_token(p_stream, token, line, r_err_str);
	if (err) {
		return err;
	}
	if (token.type == TK_EOF) {
		// Running out of input before a tag starts is the normal end for a caller reading tag
		// after tag, so no message is set.
		return ERR_FILE_EOF;
	}
	if (token.type != TK_BRACKET_OPEN) {
		return parse_error(r_err_str, "Expected '['");
	}
	return _parse_tag(token, p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
}

// line -> tag | key "=" value     (";" starts a comment to the end of the line)
Error VariantParser::parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser, bool p_simple_tag) {
	// Each call delivers one item, a tag or an assignment, or ERR_FILE_EOF at the end. Clearing
	// r_assign first leaves it empty after a tag, while an assignment puts its key there.
	r_assign = "";
	TextCollector what(p_stream->is_utf8());
	// Tracks whether a key has begun. The text alone would not show it, because a quoted empty
	// string adds nothing yet still counts as a start.
	bool collected = false;

	while (true) {
		char32_t c;
		if (p_stream->saved) {
			c = p_stream->saved;
			p_stream->saved = 0;
		} else {
			c = p_stream->get_char();
			if (p_stream->is_eof()) {
				return ERR_FILE_EOF;
			}
		}

		if (c == ';') {
			while (true) {
				char32_t ch = p_stream->get_char();
				if (p_stream->is_eof()) {
					return ERR_FILE_EOF;
				}
				if (ch == '\n') {
					line++;
					break;
				}
			}
			continue;
		}
		// Only a "[" before any key text opens a tag. Later it is part of the key, so "a[0]=1"
		// assigns to "a[0]". The bracket goes back into saved because parse_tag expects to read it
		// itself.
		if (c == '[' && !collected) {
			p_stream->saved = '[';
			return parse_tag(p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
		}
		if (c == '"') {
			// Put back so that get_token sees the opening quote and reads the whole string,
			// escapes included.
			p_stream->saved = '"';
			Token tk;
			Error err = get_token(p_stream, tk, line, r_err_str);
			if (err || tk.type != TK_STRING) {
				return parse_error(r_err_str, "Error reading quoted string", ERR_INVALID_DATA);
			}
			what.append_string(tk.value);
			collected = true;
			continue;
		}
		if (c == '=') {
			// The value may continue on later lines, since get_token skips line breaks. If the
			// input ends after "=", the end token reaches parse_value and is refused there.
			r_assign = what.take();
			Token token;
			Error err = get_token(p_stream, token, line, r_err_str);
			if (err) {
				return err;
			}
			return parse_value(token, r_value, p_stream, line, r_err_str, p_res_parser);
		}
		// Blanks outside quotes are dropped, not kept as separators: my key=1 gives the key
		// "mykey", while "my key"=1 keeps the space. A line break does not end the key either; it
		// is only counted.
		if (c > 32) {
			if (!what.push_raw(c)) {
				return parse_error(r_err_str, "Out of memory", ERR_OUT_OF_MEMORY);
			}
			collected = true;
		} else if (c == '\n') {
			line++;
		}
	}
}
