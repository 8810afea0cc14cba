// String escapes (C, JSON, XML, URL) and digests of the UTF-8 form.
#include "core/string/string.h"

#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

// Converts text to and from its C, XML and URL escaped forms, escapes it for JSON, and digests its
// UTF-8 bytes. Apart from c_escape_multiline, which relies on replace, the converters walk the
// source once and append to a separate result, so what they have written is not scanned again. The
// decoders share one digit reader whose -1 marks a character that is not hexadecimal, so an
// incomplete sequence can stay as text. URL coding and the digests work on UTF-8 bytes, the other
// converters on code points.
static int hex_digit_value(char32_t c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}

// Indexed by a value from 0 to 15, so callers shift or mask each half of a byte first.
static const char HEX_UPPER[] = "0123456789ABCDEF";

/* C */

String String::c_escape() const {
	String out;
	const int len = length();
	for (int i = 0; i < len; i++) {
		char32_t c = ptr()[i];
		const char *esc = nullptr;
		switch (c) {
			case '\\':
				esc = "\\\\";
				break;
			case '\a':
				esc = "\\a";
				break;
			case '\b':
				esc = "\\b";
				break;
			case '\f':
				esc = "\\f";
				break;
			case '\n':
				esc = "\\n";
				break;
			case '\r':
				esc = "\\r";
				break;
			case '\t':
				esc = "\\t";
				break;
			case '\v':
				esc = "\\v";
				break;
			case '\'':
				esc = "\\'";
				break;
			case '?':
				esc = "\\?";
				break;
			case '"':
				esc = "\\\"";
				break;
			default:
				break;
		}
		if (esc) {
			out += esc;
		} else {
			out += c;
		}
	}
	return out;
}

String String::c_escape_multiline() const {
	// Backslashes must be doubled first. In the reverse order, the backslash put before a quote
	// would itself be doubled, and the quote would end the literal.
	return replace("\\", "\\\\").replace("\"", "\\\"");
}

// The inverse of c_escape, plus \uXXXX for a code point in four hex digits.
// An unknown escape is kept as written, backslash included.
String String::c_unescape() const {
	if (find_char('\\') == -1) {
		return *this;
	}
	String out;
	const int len = length();
	const char32_t *s = ptr();
	for (int i = 0; i < len; i++) {
		char32_t c = s[i];
		// A backslash at the very end has nothing to escape and is copied as it stands.
		if (c != '\\' || i + 1 >= len) {
			out += c;
			continue;
		}
		char32_t n = s[++i];
		char32_t r = 0;
		switch (n) {
			case 'a':
				r = '\a';
				break;
			case 'b':
				r = '\b';
				break;
			case 'f':
				r = '\f';
				break;
			case 'n':
				r = '\n';
				break;
			case 'r':
				r = '\r';
				break;
			case 't':
				r = '\t';
				break;
			case 'v':
				r = '\v';
				break;
			case '\'':
			case '"':
			case '?':
			case '\\':
				r = n;
				break;
			case 'u': {
				uint32_t cp = 0;
				int k = 0;
				while (k < 4 && i + 1 + k < len && hex_digit_value(s[i + 1 + k]) >= 0) {
					cp = (cp << 4) | (uint32_t)hex_digit_value(s[i + 1 + k]);
					k++;
				}
				if (k == 4 && cp != 0) {
					r = cp;
					i += 4;
				}
			} break;
			default:
				break;
		}
		if (r) {
			out += r;
		} else {
			out += '\\';
			out += n;
		}
	}
	return out;
}

/* JSON */

String String::json_escape() const {
	// Adds no surrounding quotes. Characters from 0x20 up, other than the quote and the backslash,
	// pass through unchanged.
	String out;
	const int len = length();
	for (int i = 0; i < len; i++) {
		char32_t c = ptr()[i];
		switch (c) {
			case '\\':
				out += "\\\\";
				break;
			case '"':
				out += "\\\"";
				break;
			case '\b':
				out += "\\b";
				break;
			case '\f':
				out += "\\f";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\r':
				out += "\\r";
				break;
			case '\t':
				out += "\\t";
				break;
			default:
				if (c < 0x20) {
					// Other control characters have no short form in JSON.
					char buf[8] = { '\\', 'u', '0', '0', HEX_UPPER[(c >> 4) & 0xF], HEX_UPPER[c & 0xF], 0 };
					out += buf;
				} else {
					out += c;
				}
				break;
		}
	}
	return out;
}

/* XML */

String String::xml_escape(bool p_escape_quotes) const {
	String out;
	const int len = length();
	for (int i = 0; i < len; i++) {
		char32_t c = ptr()[i];
		switch (c) {
			case '&':
				out += "&amp;";
				break;
			case '<':
				out += "&lt;";
				break;
			case '>':
				out += "&gt;";
				break;
			case '"':
				// Quotes need escaping only inside attribute values, so element text can keep them
				// readable.
				out += p_escape_quotes ? "&quot;" : "\"";
				break;
			case '\'':
				out += p_escape_quotes ? "&apos;" : "'";
				break;
			default:
				out += c;
				break;
		}
	}
	return out;
}

// Named entities of xml_escape and numeric ones (&#65; &#x41;). Anything
// that is not a complete entity stays as written.
String String::xml_unescape() const {
	if (find_char('&') == -1) {
		return *this;
	}
	static const struct {
		const char *name;
		char32_t c;
	} entities[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };
	String out;
	const int len = length();
	const char32_t *s = ptr();
	for (int i = 0; i < len; i++) {
		if (s[i] != '&') {
			out += s[i];
			continue;
		}
		bool done = false;
		for (const auto &e : entities) {
			int elen = (int)strlen(e.name);
			if (i + elen <= len && substr(i, elen) == e.name) {
				out += e.c;
				// Leaves i on the semicolon. Scanning goes on after it, so "&amp;lt;" becomes
				// "&lt;" and is not decoded a second time.
				i += elen - 1;
				done = true;
				break;
			}
		}
		// The shortest numeric entity, such as "&#9;", takes four characters, hence the test on i
		// + 3.
		if (!done && i + 3 < len && s[i + 1] == '#') {
			bool hex = s[i + 2] == 'x' || s[i + 2] == 'X';
			int j = i + (hex ? 3 : 2);
			uint32_t cp = 0;
			int digits = 0;
			// Eight digits, hexadecimal or decimal, fit in 32 bits, so cp cannot overflow. A ninth
			// digit stands where the semicolon is expected, and the entity stays as text.
			while (j < len && digits < 8) {
				int d = hex_digit_value(s[j]);
				if (d < 0 || (!hex && d > 9)) {
					break;
				}
				// "&#x41;" gives 4, then 4 * 16 + 1 = 65, which is "A".
				cp = cp * (hex ? 16 : 10) + (uint32_t)d;
				j++;
				digits++;
			}
			if (digits > 0 && j < len && s[j] == ';' && cp != 0) {
				out += (char32_t)cp;
				i = j;
				done = true;
			}
		}
		if (!done) {
			out += '&';
		}
	}
	return out;
}

/* URL */

static bool is_url_unreserved(uint8_t c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
}

// Percent-encodes every byte of the UTF-8 form outside the unreserved set.
static String url_encode(const String &p_str) {
	// A character outside ASCII yields one %XX for each UTF-8 byte: "é" becomes %C3%A9. Separators
	// such as "/" are encoded too, so pass single components, not a whole URL.
	CharString cs = p_str.utf8();
	String out;
	for (int i = 0; i < cs.length(); i++) {
		// The cast to unsigned matters where char is signed: a byte from 0x80 up would otherwise
		// give a negative index into HEX_UPPER.
		uint8_t c = (uint8_t)cs[i];
		if (is_url_unreserved(c)) {
			out += (char32_t)c;
		} else {
			char buf[4] = { '%', HEX_UPPER[c >> 4], HEX_UPPER[c & 0xF], 0 };
			out += buf;
		}
	}
	return out;
}

// Turns each %XX back into its byte and reads the bytes as UTF-8. Text that
// is not valid UTF-8 afterwards keeps its bytes as Latin-1 code points.
static String url_decode(const String &p_str) {
	const int len = p_str.length();
	const char32_t *s = p_str.get_data();
	if (p_str.find_char('%') == -1) {
		return p_str;
	}
	CharString bytes;
	bool non_ascii = false;
	for (int i = 0; i < len; i++) {
		char32_t c = s[i];
		// A "%" without two hexadecimal digits after it falls through to the last branch and is
		// kept.
		if (c == '%' && i + 2 < len && hex_digit_value(s[i + 1]) >= 0 && hex_digit_value(s[i + 2]) >= 0) {
			uint8_t b = (uint8_t)(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2]));
			i += 2;
			if (b == 0) {
				continue; // A zero byte would end the text.
			}
			non_ascii = non_ascii || b >= 0x80;
			bytes += (char)b;
		} else if (c >= 0x80) {
			// Text that is already decoded: keep it, as UTF-8 like the rest.
			CharString u = String::chr(c).utf8();
			for (int k = 0; k < u.length(); k++) {
				bytes += u[k];
			}
			non_ascii = true;
		} else {
			bytes += (char)c;
		}
	}
	if (!non_ascii) {
		return String(bytes.get_data());
	}
	String out;
	// parse_utf8 returns true on failure. "%E9" alone is the byte 0xE9, which is not complete
	// UTF-8, so it falls back to the code point U+00E9.
	if (out.parse_utf8(bytes.get_data(), bytes.length())) {
		return String(bytes.get_data());
	}
	return out;
}

// Same result as percent_encode: a space becomes %20, not a plus sign.
String String::http_escape() const {
	return url_encode(*this);
}

// Same result as percent_decode: a plus sign stays a plus sign.
String String::http_unescape() const {
	return url_decode(*this);
}

String String::percent_encode() const {
	return url_encode(*this);
}

String String::percent_decode() const {
	return url_decode(*this);
}

/* Digests */

template <int N>
static Vector<uint8_t> digest_vector(const uint8_t (&p_digest)[N]) {
	Vector<uint8_t> ret;
	if (ret.resize(N) != OK) {
		return ret;
	}
	memcpy(ret.ptrw(), p_digest, N);
	return ret;
}

static void md5_of(const CharString &p_cs, uint8_t r_digest[16]) {
	// An empty string is hashed as zero bytes from a valid pointer, since get_data() is not null.
	// length() leaves the terminator out of the digest.
	mbedtls_md5_ret((const unsigned char *)p_cs.get_data(), p_cs.length(), r_digest);
}

static void sha1_of(const CharString &p_cs, uint8_t r_digest[20]) {
	mbedtls_sha1_ret((const unsigned char *)p_cs.get_data(), p_cs.length(), r_digest);
}

static void sha256_of(const CharString &p_cs, uint8_t r_digest[32]) {
	// The final 0 selects SHA-256; 1 would select SHA-224.
	mbedtls_sha256_ret((const unsigned char *)p_cs.get_data(), p_cs.length(), r_digest, 0);
}

String String::md5_text() const {
	uint8_t d[16];
	// The temporary from utf8() lives until the call ends, long enough for the digest to be
	// computed.
	md5_of(utf8(), d);
	return hex_encode_buffer(d, 16);
}

String String::sha1_text() const {
	uint8_t d[20];
	sha1_of(utf8(), d);
	return hex_encode_buffer(d, 20);
}

String String::sha256_text() const {
	uint8_t d[32];
	sha256_of(utf8(), d);
	return hex_encode_buffer(d, 32);
}

Vector<uint8_t> String::md5_buffer() const {
	uint8_t d[16];
	md5_of(utf8(), d);
	return digest_vector(d);
}

Vector<uint8_t> String::sha1_buffer() const {
	uint8_t d[20];
	sha1_of(utf8(), d);
	return digest_vector(d);
}

Vector<uint8_t> String::sha256_buffer() const {
	uint8_t d[32];
	sha256_of(utf8(), d);
	return digest_vector(d);
}
