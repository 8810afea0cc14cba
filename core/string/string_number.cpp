// String numbers: formatting numbers as text and reading them back.
// Formatting goes through std::to_chars, whose fixed and general forms give
// exactly the digits of printf's %.*f and %.*g in the C locale (correctly
// rounded) without printf's locale and format-string costs. Reading floats
// goes through std::from_chars, which is locale-independent and correctly
// rounded.
#include "core/string/string.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdlib>

// Enough for %.16f of the largest double: 309 digits, point, 16 decimals, sign.
static constexpr int NUM_BUFFER_SIZE = 400;

static String string_from_ascii(const char *p_buf, int p_len) {
	String s;
	if (p_len <= 0 || s.resize(p_len + 1) != OK) {
		return s;
	}
	char32_t *dst = s.ptrw();
	for (int i = 0; i < p_len; i++) {
		dst[i] = (uint8_t)p_buf[i];
	}
	dst[p_len] = 0;
	return s;
}

String String::num(double p_num, int p_decimals) {
	if (p_decimals > 16) {
		p_decimals = 16;
	} else if (p_decimals < 0) {
		p_decimals = 6; // What a bare %lf writes.
	}
	char buf[NUM_BUFFER_SIZE];
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_num, std::chars_format::fixed, p_decimals);
	int len = r.ec == std::errc() ? (int)(r.ptr - buf) : 0;
	// Trailing zeros after the point go, then the point when nothing follows.
	bool has_point = false;
	for (int i = 0; i < len; i++) {
		if (buf[i] == '.') {
			has_point = true;
			break;
		}
	}
	if (has_point) {
		while (len > 0 && buf[len - 1] == '0') {
			len--;
		}
		if (len > 0 && buf[len - 1] == '.') {
			len--;
		}
	}
	return string_from_ascii(buf, len);
}

String String::num_real(double p_num) {
	char buf[64];
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_num);
	return string_from_ascii(buf, r.ec == std::errc() ? (int)(r.ptr - buf) : 0);
}

String String::num_scientific(double p_num) {
	char buf[64];
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_num, std::chars_format::general, 6);
	return string_from_ascii(buf, r.ec == std::errc() ? (int)(r.ptr - buf) : 0);
}

static String digits_of(uint64_t p_magnitude, int p_base, bool p_capitalize, bool p_negative) {
	char buf[72];
	char *end = buf + sizeof(buf);
	char *p = end;
	const char a = p_capitalize ? 'A' : 'a';
	do {
		int d = (int)(p_magnitude % (uint64_t)p_base);
		*--p = (char)(d < 10 ? '0' + d : a + d - 10);
		p_magnitude /= (uint64_t)p_base;
	} while (p_magnitude);
	if (p_negative) {
		*--p = '-';
	}
	return string_from_ascii(p, (int)(end - p));
}

// Base 10, the common case: two digits per division by a constant, written
// straight into the text's own cells.
static String decimal_digits_of(uint64_t p_magnitude, bool p_negative) {
	static const char pairs[] =
			"00010203040506070809101112131415161718192021222324252627282930313233343536373839"
			"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
			"8081828384858687888990919293949596979899";
	static const uint64_t powers[] = { 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
		100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
		100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
		1000000000000000000ull, 10000000000000000000ull };
	int digits = 1;
	while (digits < 20 && p_magnitude >= powers[digits - 1]) {
		digits++;
	}
	const int len = digits + (p_negative ? 1 : 0);
	String s;
	if (s.resize(len + 1) != OK) {
		return s;
	}
	char32_t *dst = s.ptrw();
	dst[len] = 0;
	char32_t *p = dst + len;
	uint64_t m = p_magnitude;
	while (m >= 100) {
		const unsigned pair = (unsigned)(m % 100) * 2;
		m /= 100;
		*--p = (char32_t)pairs[pair + 1];
		*--p = (char32_t)pairs[pair];
	}
	if (m >= 10) {
		*--p = (char32_t)pairs[m * 2 + 1];
		*--p = (char32_t)pairs[m * 2];
	} else {
		*--p = (char32_t)('0' + m);
	}
	if (p_negative) {
		dst[0] = '-';
	}
	return s;
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
	FAIL_COND_V(p_base < 2 || p_base > 36, String());
	if (p_base == 10) {
		return decimal_digits_of(p_num < 0 ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num, p_num < 0);
	}
	// The magnitude of INT64_MIN only fits unsigned.
	uint64_t magnitude = p_num < 0 ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num;
	return digits_of(magnitude, p_base, p_capitalize_hex, p_num < 0);
}

String String::num_uint64(uint64_t p_num, int p_base, bool p_capitalize_hex) {
	FAIL_COND_V(p_base < 2 || p_base > 36, String());
	if (p_base == 10) {
		return decimal_digits_of(p_num, false);
	}
	return digits_of(p_num, p_base, p_capitalize_hex, false);
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}

String rtos(double p_val) {
	return String::num(p_val);
}

String rtoss(double p_val) {
	return String::num_scientific(p_val);
}

String String::humanize_size(uint64_t p_size) {
	static const char *const units[] = { "B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB" };
	int unit = 0;
	uint64_t div = 1;
	while (unit < 6 && p_size >= div * 1024) {
		div *= 1024;
		unit++;
	}
	if (unit == 0) {
		return itos((int64_t)p_size) + " B";
	}
	double value = (double)p_size / (double)div;
	// Three significant digits: 1.50 KiB, 15.0 MiB, 150 GiB.
	int decimals = value < 10 ? 2 : (value < 100 ? 1 : 0);
	return String::num(value, decimals).pad_decimals(decimals) + " " + units[unit];
}

String String::hex_encode_buffer(const uint8_t *p_buffer, int p_len) {
	static const char hex[] = "0123456789abcdef";
	String s;
	if (!p_buffer || p_len <= 0 || s.resize(p_len * 2 + 1) != OK) {
		return s;
	}
	char32_t *dst = s.ptrw();
	for (int i = 0; i < p_len; i++) {
		dst[i * 2] = hex[p_buffer[i] >> 4];
		dst[i * 2 + 1] = hex[p_buffer[i] & 0xF];
	}
	dst[p_len * 2] = 0;
	return s;
}

String String::md5(const uint8_t *p_md5) {
	return hex_encode_buffer(p_md5, 16);
}

/* Text to integers */

// The overflow reports keep their historical wording: logs and tests match on it.
#define TO_INT32_OVERFLOW_TEXT "Condition \"integer > (2147483647) / 10\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)"
#define TO_INT64_OVERFLOW_TEXT "Condition \"integer > (9223372036854775807) / 10\" is true. Returned: sign == 1 ? (9223372036854775807) : (-9223372036854775807-1)"

// Reads digits up to the first "."; a "-" met while the value is still 0
// flips the sign and every other character is skipped. Overflow is detected
// exactly: the magnitude may reach the type's maximum, or the maximum plus
// one when negative.
template <class T>
static T lenient_to_int(const char32_t *p_str, int p_len, const char *p_overflow_text, const char *p_function) {
	constexpr uint64_t max_pos = (uint64_t)std::numeric_limits<T>::max();
	uint64_t magnitude = 0;
	int sign = 1;
	for (int i = 0; i < p_len; i++) {
		char32_t c = p_str[i];
		if (c == '.') {
			break;
		}
		if (is_digit(c)) {
			uint64_t d = c - '0';
			uint64_t limit = sign > 0 ? max_pos : max_pos + 1;
			if (magnitude > (limit - d) / 10) {
				_err_print_error(p_function, __FILE__, __LINE__, p_overflow_text);
				return sign == 1 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
			}
			magnitude = magnitude * 10 + d;
		} else if (c == '-' && magnitude == 0) {
			sign = -sign;
		}
	}
	if (sign < 0) {
		return (T)(0 - magnitude); // Wraps to the minimum exactly for max + 1.
	}
	return (T)magnitude;
}

int String::to_int() const {
	return lenient_to_int<int32_t>(get_data(), length(), TO_INT32_OVERFLOW_TEXT, _ZV_FUNC_);
}

int64_t String::to_int64() const {
	return lenient_to_int<int64_t>(get_data(), length(), TO_INT64_OVERFLOW_TEXT, _ZV_FUNC_);
}

// Strict form for tokenizers: optional sign, then digits up to the first
// other character.
template <class C>
static int64_t strict_to_int(const C *p_str, int p_len, bool p_clamp, const char *p_function) {
	if (!p_str) {
		return 0;
	}
	int i = 0;
	auto at_end = [&](int p_i) { return (p_len >= 0 && p_i >= p_len) || p_str[p_i] == 0; };
	int sign = 1;
	if (!at_end(i) && (p_str[i] == '-' || p_str[i] == '+')) {
		sign = p_str[i] == '-' ? -1 : 1;
		i++;
	}
	uint64_t magnitude = 0;
	for (; !at_end(i) && is_digit((char32_t)p_str[i]); i++) {
		uint64_t d = (uint64_t)(p_str[i] - '0');
		uint64_t limit = sign > 0 ? (uint64_t)INT64_MAX : (uint64_t)INT64_MAX + 1;
		if (magnitude > (limit - d) / 10) {
			if (!p_clamp) {
				_err_print_error(p_function, __FILE__, __LINE__, TO_INT64_OVERFLOW_TEXT);
			}
			return sign == 1 ? INT64_MAX : INT64_MIN;
		}
		magnitude = magnitude * 10 + d;
	}
	return sign < 0 ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
}

int64_t String::to_int(const char *p_str, int p_len) {
	return strict_to_int((const uint8_t *)p_str, p_len, false, _ZV_FUNC_);
}

int64_t String::to_int(const char32_t *p_str, int p_len, bool p_clamp) {
	return strict_to_int(p_str, p_len, p_clamp, _ZV_FUNC_);
}

static int hex_value(char32_t c) {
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

// Shared by hex_to_int and bin_to_int64: sign, optional prefix, digits.
static int64_t prefixed_to_int(const String &p_str, int p_base, char32_t p_prefix, bool p_with_prefix) {
	const int len = p_str.length();
	const char32_t *s = p_str.get_data();
	int i = 0;
	int64_t sign = 1;
	if (i < len && (s[i] == '-' || s[i] == '+')) {
		sign = s[i] == '-' ? -1 : 1;
		i++;
	}
	if (p_with_prefix) {
		if (len - i < 3 || s[i] != '0' || char_to_lower(s[i + 1]) != p_prefix) {
			return 0;
		}
		i += 2;
	}
	uint64_t magnitude = 0;
	const uint64_t limit = sign > 0 ? (uint64_t)INT64_MAX : (uint64_t)INT64_MAX + 1;
	for (; i < len; i++) {
		int d = hex_value(s[i]);
		FAIL_COND_V_MSG(d < 0 || d >= p_base, 0, "Invalid digit in \"" + p_str + "\".");
		FAIL_COND_V_MSG(magnitude > (limit - d) / p_base, sign > 0 ? INT64_MAX : INT64_MIN, "Cannot represent \"" + p_str + "\" as a 64-bit integer.");
		magnitude = magnitude * p_base + d;
	}
	return sign < 0 ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
}

int64_t String::hex_to_int(bool p_with_prefix) const {
	return prefixed_to_int(*this, 16, 'x', p_with_prefix);
}

int64_t String::bin_to_int64(bool p_with_prefix) const {
	return prefixed_to_int(*this, 2, 'b', p_with_prefix);
}

/* Text to floats */

// The decimal exponent of a literal's leading digit: 2 for "123.4", -3 for
// "0.00123e0", 300 for "1e300". Saturates far beyond any double's range.
static int64_t leading_digit_exponent(const char *p_lit) {
	const char *s = p_lit;
	int64_t integer_digits = 0; // Counted from the first non-zero one.
	for (; is_digit((char32_t)*s); s++) {
		if (integer_digits > 0 || *s != '0') {
			integer_digits++;
		}
	}
	int64_t position = integer_digits - 1;
	if (*s == '.') {
		bool found = integer_digits > 0;
		int64_t k = 0;
		for (s++; is_digit((char32_t)*s); s++) {
			k++;
			if (!found && *s != '0') {
				found = true;
				position = -k;
			}
		}
	}
	int64_t exponent = 0;
	if (*s == 'e' || *s == 'E') {
		s++;
		const bool negative = *s == '-';
		if (*s == '+' || *s == '-') {
			s++;
		}
		for (; is_digit((char32_t)*s); s++) {
			if (exponent < 1000000000) {
				exponent = exponent * 10 + (*s - '0');
			}
		}
		if (negative) {
			exponent = -exponent;
		}
	}
	return position + exponent;
}

// Scans [sign] digits [. digits] [e [sign] digits] with at least one mantissa
// digit (leading white space skipped, as the C library does), then converts
// the literal with from_chars. Returns false when there is no literal.
template <class C>
static bool scan_float_literal(const C *p_str, double *r_value, const C **r_end) {
	const C *s = p_str;
	while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') {
		s++;
	}
	bool negative = false;
	if (*s == '+' || *s == '-') {
		negative = *s == '-';
		s++;
	}
	const C *lit = s;
	int digits = 0;
	while (is_digit((char32_t)*s)) {
		s++;
		digits++;
	}
	if (*s == '.') {
		s++;
		while (is_digit((char32_t)*s)) {
			s++;
			digits++;
		}
	}
	if (digits == 0) {
		*r_end = p_str;
		*r_value = 0;
		return false;
	}
	if (*s == 'e' || *s == 'E') {
		const C *e = s + 1;
		if (*e == '+' || *e == '-') {
			e++;
		}
		if (is_digit((char32_t)*e)) {
			while (is_digit((char32_t)*e)) {
				e++;
			}
			s = e;
		}
	}
	*r_end = s;

	// The literal is pure ASCII now; narrow it for the converter. Long runs
	// of digits are legal and must not be cut, so big literals go to the heap.
	const size_t n = (size_t)(s - lit);
	char stack_buf[128];
	char *buf = stack_buf;
	if (n + 1 > sizeof(stack_buf)) {
		buf = (char *)Memory::alloc_static(n + 1);
		if (!buf) {
			*r_value = 0;
			return false;
		}
	}
	for (size_t i = 0; i < n; i++) {
		buf[i] = (char)lit[i];
	}
	buf[n] = 0;
	double value = 0;
	std::from_chars_result r = std::from_chars(buf, buf + n, value, std::chars_format::general);
	if (r.ec == std::errc::result_out_of_range) {
		// from_chars leaves the value alone when the rounded result would be
		// infinite or zero (subnormals are in range). Which one it is follows
		// from the magnitude alone: in-range doubles span 1e-324 to 1e308.
		value = leading_digit_exponent(buf) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
	}
	if (buf != stack_buf) {
		Memory::free_static(buf);
	}
	*r_value = negative ? -value : value;
	return true;
}

double String::to_double() const {
	double v;
	const char32_t *end;
	scan_float_literal(get_data(), &v, &end);
	return v;
}

double String::to_double(const char *p_str, const char **r_end) {
	double v = 0;
	const uint8_t *end = (const uint8_t *)p_str;
	if (p_str) {
		scan_float_literal((const uint8_t *)p_str, &v, &end);
	}
	if (r_end) {
		*r_end = (const char *)end;
	}
	return v;
}

double String::to_double(const char32_t *p_str, const char32_t **r_end) {
	double v = 0;
	const char32_t *end = p_str;
	if (p_str) {
		scan_float_literal(p_str, &v, &end);
	}
	if (r_end) {
		*r_end = end;
	}
	return v;
}

/* Validity checks */

bool String::is_valid_integer() const {
	const int len = length();
	const char32_t *s = get_data();
	int i = (len > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
	if (i >= len) {
		return false;
	}
	for (; i < len; i++) {
		if (!is_digit(s[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_float() const {
	const int len = length();
	const char32_t *s = get_data();
	int i = (len > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
	int digits = 0;
	while (i < len && is_digit(s[i])) {
		i++;
		digits++;
	}
	if (i < len && s[i] == '.') {
		i++;
		while (i < len && is_digit(s[i])) {
			i++;
			digits++;
		}
	}
	if (digits == 0) {
		return false;
	}
	if (i < len && (s[i] == 'e' || s[i] == 'E')) {
		i++;
		if (i < len && (s[i] == '+' || s[i] == '-')) {
			i++;
		}
		int exp_digits = 0;
		while (i < len && is_digit(s[i])) {
			i++;
			exp_digits++;
		}
		if (exp_digits == 0) {
			return false;
		}
	}
	return i == len;
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
	const int len = length();
	const char32_t *s = get_data();
	int i = (len > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
	if (p_with_prefix) {
		if (len - i < 3 || s[i] != '0' || (s[i + 1] != 'x' && s[i + 1] != 'X')) {
			return false;
		}
		i += 2;
	}
	if (i >= len) {
		return false;
	}
	for (; i < len; i++) {
		if (!is_hex_digit(s[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_identifier() const {
	const int len = length();
	if (len == 0 || is_digit(ptr()[0])) {
		return false;
	}
	for (int i = 0; i < len; i++) {
		if (!is_ascii_identifier_char(ptr()[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_numeric() const {
	const int len = length();
	const char32_t *s = get_data();
	int i = (len > 0 && s[0] == '-') ? 1 : 0;
	bool dot = false;
	int digits = 0;
	for (; i < len; i++) {
		if (s[i] == '.') {
			if (dot) {
				return false;
			}
			dot = true;
		} else if (is_digit(s[i])) {
			digits++;
		} else {
			return false;
		}
	}
	return digits > 0;
}

bool String::is_valid_html_color() const {
	const int len = length();
	int start = (len > 0 && ptr()[0] == '#') ? 1 : 0;
	int n = len - start;
	if (n != 3 && n != 4 && n != 6 && n != 8) {
		return false;
	}
	for (int i = start; i < len; i++) {
		if (!is_hex_digit(ptr()[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_filename() const {
	if (is_empty() || strip_edges() != *this) {
		return false;
	}
	static const char32_t invalid[] = U":/\\?*\"|%<>";
	for (int i = 0; i < length(); i++) {
		for (const char32_t *c = invalid; *c; c++) {
			if (ptr()[i] == *c) {
				return false;
			}
		}
	}
	return true;
}

// Four decimal numbers 0..255 of one to three digits, separated by ".".
static bool is_ipv4(const char32_t *p_str, int p_len) {
	int parts = 0;
	int i = 0;
	while (true) {
		int digits = 0;
		int value = 0;
		while (i < p_len && is_digit(p_str[i]) && digits < 4) {
			value = value * 10 + (p_str[i] - '0');
			i++;
			digits++;
		}
		if (digits == 0 || digits > 3 || value > 255) {
			return false;
		}
		parts++;
		if (i == p_len) {
			return parts == 4;
		}
		if (p_str[i] != '.' || parts == 4) {
			return false;
		}
		i++;
	}
}

// Eight groups of one to four hexadecimal digits separated by ":", where one
// "::" may stand for a run of zero groups and the last two groups may be
// written as an IPv4 address.
static bool is_ipv6(const char32_t *p_str, int p_len) {
	int groups = 0;
	bool compressed = false;
	int i = 0;
	if (p_len >= 2 && p_str[0] == ':' && p_str[1] == ':') {
		compressed = true;
		i = 2;
		if (i == p_len) {
			return true; // "::"
		}
	} else if (p_len > 0 && p_str[0] == ':') {
		return false;
	}
	while (i < p_len) {
		int start = i;
		while (i < p_len && is_hex_digit(p_str[i]) && i - start < 5) {
			i++;
		}
		if (i < p_len && p_str[i] == '.') {
			// Trailing IPv4 part.
			if (!is_ipv4(p_str + start, p_len - start)) {
				return false;
			}
			groups += 2;
			i = p_len;
			break;
		}
		int digits = i - start;
		if (digits == 0 || digits > 4) {
			return false;
		}
		groups++;
		if (i == p_len) {
			break;
		}
		if (p_str[i] != ':') {
			return false;
		}
		i++;
		if (i < p_len && p_str[i] == ':') {
			if (compressed) {
				return false;
			}
			compressed = true;
			i++;
			if (i == p_len) {
				break;
			}
		} else if (i == p_len) {
			return false; // A single trailing ":".
		}
	}
	return compressed ? groups < 8 : groups == 8;
}

bool String::is_valid_ip_address() const {
	if (find_char(':') != -1) {
		return is_ipv6(get_data(), length());
	}
	return is_ipv4(get_data(), length());
}
