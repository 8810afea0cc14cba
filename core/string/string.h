// String: mutable text as a copy-on-write array of 32-bit code points, and
// CharString, its byte-string companion (UTF-8 or ASCII output).
// A String of length n stores n + 1 cells: the code points and a terminating
// zero. The empty string holds no buffer at all, so size() is 0 for it and
// length() + 1 otherwise.
#pragma once

#include "core/containers/cowdata.h"
#include "core/typedefs.h"
#include "core/containers/vector.h"

class Array;
class Variant;

// A zero-terminated byte string (UTF-8 or ASCII). size() counts the
// terminator; the empty byte string has no buffer.
class CharString {
	CowData<char> _cowdata;
	static const char _null;

	void copy_from(const char *p_cstr, int p_len);

public:
	_FORCE_INLINE_ char *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const char *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ int length() const { return size() ? size() - 1 : 0; }
	[[nodiscard]] _FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	_FORCE_INLINE_ char get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, char p_elem) { _cowdata.set(p_index, p_elem); }
	_FORCE_INLINE_ const char &operator[](int p_index) const {
		if (unlikely(p_index == 0 && _cowdata.empty())) {
			return _null;
		}
		return _cowdata.get(p_index);
	}
	// Never null: the empty byte string reads as "".
	_FORCE_INLINE_ const char *get_data() const { return size() ? ptr() : &_null; }
	_FORCE_INLINE_ bool is_empty() const { return length() == 0; }

	bool operator==(const CharString &p_other) const;
	bool operator!=(const CharString &p_other) const { return !(*this == p_other); }
	bool operator<(const CharString &p_right) const;
	CharString &operator+=(char p_char);
	CharString &operator=(const char *p_cstr);

	CharString() {}
	CharString(const CharString &p_str) { _cowdata = p_str._cowdata; }
	CharString(CharString &&p_str) { _cowdata = std::move(p_str._cowdata); }
	CharString(const char *p_cstr) { copy_from(p_cstr, -1); }
	CharString(const char *p_cstr, int p_len) { copy_from(p_cstr, p_len); }
	void operator=(const CharString &p_str) { _cowdata = p_str._cowdata; }
	void operator=(CharString &&p_str) { _cowdata = std::move(p_str._cowdata); }
};

// Character classes used by the parsers. Only ASCII counts as letter or digit.
static _FORCE_INLINE_ bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
static _FORCE_INLINE_ bool is_hex_digit(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static _FORCE_INLINE_ bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static _FORCE_INLINE_ bool is_ascii_identifier_char(char32_t c) { return is_ascii_alpha(c) || is_digit(c) || c == '_'; }
// The white space that strip_edges and split_spaces remove: every control
// character and the space.
static _FORCE_INLINE_ bool is_blank(char32_t c) { return c <= 32; }

// Unicode simple case mapping (the common alphabets: Latin, Greek, Cyrillic,
// Armenian, Georgian, full-width forms). Characters without a mapping are
// returned unchanged.
char32_t char_to_upper(char32_t p_char);
char32_t char_to_lower(char32_t p_char);
bool char_is_upper(char32_t p_char);
bool char_is_lower(char32_t p_char);

class String {
	CowData<char32_t> _cowdata;
	static const char32_t _null;

	void copy_from(const char *p_cstr, int p_len);
	void copy_from(const char32_t *p_cstr, int p_len);

	int _count(const String &p_string, int p_from, int p_to, bool p_case_insensitive) const;
	bool _is_subsequence_of(const String &p_string, bool p_case_insensitive) const;
	String _replace(const String &p_key, const String &p_with, bool p_case_insensitive, int p_max) const;

public:
	enum {
		npos = -1
	};

	// Raw access. ptr() is null for the empty string; get_data() never is.
	_FORCE_INLINE_ char32_t *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const char32_t *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ const char32_t *get_data() const { return size() ? ptr() : &_null; }
	// Number of stored cells, the terminator included (0 when empty).
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	_FORCE_INLINE_ bool is_empty() const { return length() == 0; }
	// Resizes the cell array (terminator included); the caller writes the
	// terminator. Resizing to 0 drops the buffer.
	[[nodiscard]] _FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	void clear() { _cowdata.clear(); }

	// Reading at or past size() is fatal. The buffer-less empty string still
	// reads its terminator at index 0, like every other string at length().
	_FORCE_INLINE_ const char32_t &operator[](int p_index) const {
		if (unlikely(p_index == 0 && _cowdata.empty())) {
			return _null;
		}
		return _cowdata.get(p_index);
	}
	_FORCE_INLINE_ char32_t get(int p_index) const { return operator[](p_index); }
	_FORCE_INLINE_ void set(int p_index, char32_t p_char) { _cowdata.set(p_index, p_char); }
	// Code point at p_index, or 0 (with an index report) when out of range.
	char32_t ord_at(int p_index) const;

	// Comparison: code points in order, a proper prefix sorts first.
	bool operator==(const String &p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator==(const char *p_str) const;
	bool operator!=(const char *p_str) const { return !(*this == p_str); }
	bool operator==(const char32_t *p_str) const;
	bool operator!=(const char32_t *p_str) const { return !(*this == p_str); }
	bool operator<(const String &p_str) const;
	bool operator<=(const String &p_str) const { return !(p_str < *this); }
	bool operator>(const String &p_str) const { return p_str < *this; }
	bool operator>=(const String &p_str) const { return !(*this < p_str); }
	bool operator<(const char *p_str) const;
	bool operator<(const char32_t *p_str) const;

	String operator+(const String &p_str) const;
	String operator+(const char *p_str) const;
	String operator+(const char32_t *p_str) const;
	String operator+(char32_t p_char) const;
	String &operator+=(const String &p_str);
	String &operator+=(const char *p_str);
	String &operator+=(const char32_t *p_str);
	String &operator+=(char32_t p_char);
	// A char is a Latin-1 code point, like the bytes of a C string.
	String operator+(char p_char) const { return *this + (char32_t)(uint8_t)p_char; }
	String &operator+=(char p_char) { return *this += (char32_t)(uint8_t)p_char; }
	// Numbers never turn silently into code points: format them with itos()
	// or String::num().
	String operator+(int) const = delete;
	String operator+(unsigned) const = delete;
	String operator+(long) const = delete;
	String operator+(unsigned long) const = delete;
	String operator+(long long) const = delete;
	String operator+(unsigned long long) const = delete;
	String operator+(double) const = delete;
	String &operator+=(int) = delete;
	String &operator+=(unsigned) = delete;
	String &operator+=(long) = delete;
	String &operator+=(unsigned long) = delete;
	String &operator+=(long long) = delete;
	String &operator+=(unsigned long long) = delete;
	String &operator+=(double) = delete;

	// -1, 0 or 1.
	int casecmp_to(const String &p_str) const;
	int nocasecmp_to(const String &p_str) const;
	// Case-folded, with runs of digits compared by their value ("a2" < "a10").
	int naturalnocasecmp_to(const String &p_str) const;

	// djb2 over the code points: h = h * 33 + c from 5381.
	uint32_t hash() const;
	uint64_t hash64() const;
	// The same djb2 over a C string whose bytes are Latin-1 code points (read
	// unsigned), so that hash("é") == String("é").hash().
	static uint32_t hash(const char *p_cstr);
	static uint32_t hash(const char *p_cstr, int p_len);
	static uint32_t hash(const char32_t *p_cstr);
	static uint32_t hash(const char32_t *p_cstr, int p_len);

	// Searching. Every search returns -1 when nothing matches.
	int find(const String &p_str, int p_from = 0) const;
	int find(const char *p_str, int p_from = 0) const;
	int find_char(char32_t p_char, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	// Last occurrence that starts at or before p_from (-1: anywhere).
	int rfind(const String &p_str, int p_from = -1) const;
	int rfindn(const String &p_str, int p_from = -1) const;
	int find_last(const String &p_str) const { return rfind(p_str); }
	// First position where any of the given strings starts; r_key gets its index.
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_string) const;
	bool begins_with(const char *p_string) const;
	bool ends_with(const String &p_string) const;
	bool ends_with(const char *p_string) const;
	bool is_subsequence_of(const String &p_string) const { return _is_subsequence_of(p_string, false); }
	bool is_subsequence_ofi(const String &p_string) const { return _is_subsequence_of(p_string, true); }
	// Wildcard match of the whole text: "*" any run, "?" one character.
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;
	// Non-overlapping occurrences inside [p_from, p_to); p_to 0 means the end.
	int count(const String &p_string, int p_from = 0, int p_to = 0) const { return _count(p_string, p_from, p_to, false); }
	int countn(const String &p_string, int p_from = 0, int p_to = 0) const { return _count(p_string, p_from, p_to, true); }
	bool has(const String &p_string) const { return find(p_string) != -1; }

	// Editing. Every operation returns a new string.
	String substr(int p_from, int p_chars = -1) const;
	String left(int p_pos) const;
	// The text from p_pos to the end.
	String right(int p_pos) const;
	String insert(int p_at_pos, const String &p_string) const;
	String erase(int p_pos, int p_chars) const;
	String replace(const String &p_key, const String &p_with) const { return _replace(p_key, p_with, false, -1); }
	String replace(const char *p_key, const char *p_with) const { return _replace(p_key, p_with, false, -1); }
	String replace_first(const String &p_key, const String &p_with) const { return _replace(p_key, p_with, false, 1); }
	// Case-insensitive replace.
	String replacen(const String &p_key, const String &p_with) const { return _replace(p_key, p_with, true, -1); }
	String repeat(int p_count) const;
	String strip_edges(bool p_left = true, bool p_right = true) const;
	// Removes every control character (below 32) wherever it is.
	String strip_escapes() const;
	String lstrip(const String &p_chars) const;
	String rstrip(const String &p_chars) const;
	String trim_prefix(const String &p_prefix) const;
	String trim_suffix(const String &p_suffix) const;
	String lpad(int p_min_length, const String &p_character = " ") const;
	String rpad(int p_min_length, const String &p_character = " ") const;
	// Zeros before the integer digits until there are p_digits of them.
	String pad_zeros(int p_digits) const;
	// Exactly p_digits decimals: cut or padded with zeros.
	String pad_decimals(int p_digits) const;
	String to_upper() const;
	String to_lower() const;
	// "camelCase_text" -> "Camel Case Text".
	String capitalize() const;
	String camelcase_to_underscore(bool p_lowercase = true) const;
	// Removes the indentation that the first indented line shares with the others.
	String dedent() const;
	String indent(const String &p_prefix) const;
	// Quotes the text, or removes one pair of surrounding double quotes.
	String quote(const String &p_quotechar = "\"") const;
	String unquote() const;

	// Splitting. allow_empty keeps empty pieces; maxsplit > 0 stops after that
	// many splits and leaves the rest as the last (split) or first (rsplit) piece.
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	Vector<String> rsplit(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	// Splits at runs of white space; no empty pieces.
	Vector<String> split_spaces() const;
	Vector<float> split_floats(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	// The p_slice-th piece of split(p_splitter), "" past the last one.
	String get_slice(const String &p_splitter, int p_slice) const;
	String get_slicec(char32_t p_splitter, int p_slice) const;
	int get_slice_count(const String &p_splitter) const;
	// Joins the parts with this string between them.
	String join(const Vector<String> &p_parts) const;
	Vector<String> bigrams() const;
	// Sorensen-Dice coefficient over the bigrams (1 for equal texts).
	float similarity(const String &p_string) const;

	// Numbers to text.
	// %.Nlf with N = p_decimals clamped to 16 (negative: 6), then trailing
	// zeros after the point removed, and the point when nothing follows it.
	static String num(double p_num, int p_decimals = -1);
	// The shortest text that reads back to the same double.
	static String num_real(double p_num);
	// The C format "%lg".
	static String num_scientific(double p_num);
	static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
	static String num_uint64(uint64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
	static String chr(char32_t p_char);
	// "12 B", "1.50 KiB", ...: binary units for logs.
	static String humanize_size(uint64_t p_size);
	static String md5(const uint8_t *p_md5);
	static String hex_encode_buffer(const uint8_t *p_buffer, int p_len);

	// Text to numbers.
	// Up to the first ".": digits accumulate, a "-" met while the value is
	// still 0 flips the sign, everything else is skipped. Values out of range
	// are reported and clamped.
	int to_int() const;
	int64_t to_int64() const;
	// A C floating literal prefix (sign, digits, point, exponent); 0 if none.
	double to_double() const;
	float to_float() const { return (float)to_double(); }
	// Optional sign, then (with p_with_prefix) "0x", then hexadecimal digits.
	int64_t hex_to_int(bool p_with_prefix = true) const;
	int64_t bin_to_int64(bool p_with_prefix = true) const;
	static int64_t to_int(const char *p_str, int p_len = -1);
	static int64_t to_int(const char32_t *p_str, int p_len = -1, bool p_clamp = false);
	// Reads a C floating literal at p_str; r_end (when given) gets the first
	// character after it, or p_str when there was none.
	static double to_double(const char *p_str, const char **r_end = nullptr);
	static double to_double(const char32_t *p_str, const char32_t **r_end = nullptr);

	bool is_valid_integer() const;
	bool is_valid_float() const;
	bool is_valid_hex_number(bool p_with_prefix) const;
	bool is_valid_identifier() const;
	bool is_valid_ip_address() const;
	bool is_valid_html_color() const;
	bool is_valid_filename() const;
	// Digits with at most one point, optional leading "-".
	bool is_numeric() const;

	// Paths. Both "/" and "\" separate; "res://", "user://" and "C:/" are roots.
	String get_base_dir() const;
	String get_file() const;
	String get_extension() const;
	String get_basename() const;
	String plus_file(const String &p_file) const;
	String simplify_path() const;
	bool is_abs_path() const;
	bool is_rel_path() const { return !is_abs_path(); }
	bool is_resource_file() const;
	// Relative path from this directory to the directory p_path.
	String path_to(const String &p_path) const;
	// Relative path from this file's directory to the file p_path.
	String path_to_file(const String &p_path) const;

	// Escaping.
	String c_escape() const;
	// Only backslashes and double quotes: for multi-line string literals.
	String c_escape_multiline() const;
	String c_unescape() const;
	String json_escape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String xml_unescape() const;
	String http_escape() const;
	String http_unescape() const;
	String percent_encode() const;
	String percent_decode() const;

	// Digests of the UTF-8 form: lower-case hexadecimal text or raw bytes.
	String md5_text() const;
	String sha1_text() const;
	String sha256_text() const;
	Vector<uint8_t> md5_buffer() const;
	Vector<uint8_t> sha1_buffer() const;
	Vector<uint8_t> sha256_buffer() const;

	// Formatting with values; see core/string/string_format.cpp.
	String sprintf(const Array &p_values, bool *r_error) const;
	String format(const Variant &p_values, const String &p_placeholder = "{_}") const;

	// Encodings.
	CharString ascii(bool p_allow_extended = false) const;
	CharString utf8() const;
	// Number of bytes utf8() produces, without the terminator.
	int utf8_byte_length() const;
	// Decodes UTF-8 (p_len < 0: up to the first zero byte). Returns true on
	// failure, after printing one "Unicode error: " line; the string is then
	// left empty.
	bool parse_utf8(const char *p_utf8, int p_len = -1);
	static String utf8(const char *p_utf8, int p_len = -1);
	Vector<char32_t> to_utf32() const;

	String(const String &p_str) { _cowdata = p_str._cowdata; }
	String(String &&p_str) { _cowdata = std::move(p_str._cowdata); }
	void operator=(const String &p_str) { _cowdata = p_str._cowdata; }
	void operator=(String &&p_str) { _cowdata = std::move(p_str._cowdata); }
	void operator=(const char *p_str);
	void operator=(const char32_t *p_str);

	String() {}
	// Latin-1: each byte becomes one code point.
	String(const char *p_str) { copy_from(p_str, -1); }
	String(const char *p_str, int p_len) { copy_from(p_str, p_len); }
	String(const char32_t *p_str) { copy_from(p_str, -1); }
	// At most p_len code points, fewer if a zero comes first.
	String(const char32_t *p_str, int p_len) { copy_from(p_str, p_len); }
};

bool operator==(const char *p_chr, const String &p_str);
bool operator!=(const char *p_chr, const String &p_str);
String operator+(const char *p_chr, const String &p_str);
String operator+(const char32_t *p_chr, const String &p_str);
String operator+(char32_t p_chr, const String &p_str);
String operator+(char p_chr, const String &p_str);
String operator+(int, const String &) = delete;
String operator+(double, const String &) = delete;

String itos(int64_t p_val);
String rtos(double p_val);
String rtoss(double p_val);

// Ordering functors for sorted containers of strings.
struct NoCaseComparator {
	bool operator()(const String &p_a, const String &p_b) const { return p_a.nocasecmp_to(p_b) < 0; }
};
struct NaturalNoCaseComparator {
	bool operator()(const String &p_a, const String &p_b) const { return p_a.naturalnocasecmp_to(p_b) < 0; }
};
