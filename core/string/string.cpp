// String core: construction, comparison, hashing, searching, editing,
// splitting and the UTF-8 and ASCII encodings. Numbers, paths, escapes and
// case tables live in the other string_*.cpp files.
#include "core/string/string.h"

#include "core/log/print_string.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char CharString::_null = 0;
// Read by the char32_t comparisons in place of a null argument, which so compares like an empty
// text.
const char32_t String::_null = 0;

// Cells past this count would overflow the buffer's byte count; every length
// computed from two strings is checked against it before resizing.
static constexpr int64_t MAX_STRING_CELLS = 0x40000000 / sizeof(char32_t);

/* CharString */

void CharString::copy_from(const char *p_cstr, int p_len) {
	// A negative p_len means up to the terminator; otherwise the copy ends at p_len bytes or at an
	// earlier zero. Null and empty input clear the storage instead of storing a lone terminator.
	if (!p_cstr) {
		_cowdata.clear();
		return;
	}
	size_t len = p_len < 0 ? strlen(p_cstr) : strnlen(p_cstr, (size_t)p_len);
	if (len == 0) {
		_cowdata.clear();
		return;
	}
	// Leaves room for the terminator and keeps the cast of len to int from overflowing.
	FAIL_COND(len >= (size_t)0x40000000);
	if (resize((int)len + 1) != OK) {
		return;
	}
	char *dst = ptrw();
	memcpy(dst, p_cstr, len);
	dst[len] = 0;
}

bool CharString::operator==(const CharString &p_other) const {
	if (length() != p_other.length()) {
		return false;
	}
	return memcmp(get_data(), p_other.get_data(), length()) == 0;
}

bool CharString::operator<(const CharString &p_right) const {
	int l = length();
	int r = p_right.length();
	// Compares the common part as unsigned bytes; when that is equal the shorter text sorts first,
	// so "ab" < "abc".
	int c = memcmp(get_data(), p_right.get_data(), MIN(l, r));
	return c != 0 ? c < 0 : l < r;
}

CharString &CharString::operator+=(char p_char) {
	int len = length();
	// length() does not count the terminator: the new byte takes the place of the old one, and the
	// second extra cell holds the new one.
	if (resize(len + 2) != OK) {
		return *this;
	}
	char *dst = ptrw();
	dst[len] = p_char;
	dst[len + 1] = 0;
	return *this;
}

CharString &CharString::operator=(const char *p_cstr) {
	copy_from(p_cstr, -1);
	return *this;
}

/* Construction */

void String::copy_from(const char *p_cstr, int p_len) {
	if (!p_cstr) {
		clear();
		return;
	}
	size_t len = p_len < 0 ? strlen(p_cstr) : strnlen(p_cstr, (size_t)p_len);
	if (len == 0) {
		clear();
		return;
	}
	FAIL_COND(len >= (size_t)MAX_STRING_CELLS);
	if (resize((int)len + 1) != OK) {
		return;
	}
	char32_t *dst = ptrw();
	// Each byte becomes the code point of the same value, with no UTF-8 decoding: byte 0xE9
	// becomes U+00E9. The unsigned view keeps bytes above 0x7F from being sign-extended into huge
	// code points. Multi-byte text has to go through parse_utf8 instead.
	const uint8_t *src = (const uint8_t *)p_cstr;
	for (size_t i = 0; i < len; i++) {
		dst[i] = src[i];
	}
	dst[len] = 0;
}

void String::copy_from(const char32_t *p_cstr, int p_len) {
	if (!p_cstr) {
		clear();
		return;
	}
	int64_t len = 0;
	if (p_len < 0) {
		while (p_cstr[len]) {
			len++;
		}
	} else {
		while (len < p_len && p_cstr[len]) {
			len++;
		}
	}
	if (len == 0) {
		clear();
		return;
	}
	FAIL_COND(len >= MAX_STRING_CELLS);
	// p_cstr may point into this very string.
	if (p_cstr >= get_data() && p_cstr < get_data() + size()) {
		// Resizing first could move or overwrite the source, so the piece is built in a separate
		// string and then assigned. The new string starts with size 0, so this branch is not taken
		// again.
		String copy(p_cstr, (int)len);
		*this = copy;
		return;
	}
	if (resize((int)len + 1) != OK) {
		return;
	}
	char32_t *dst = ptrw();
	memcpy(dst, p_cstr, len * sizeof(char32_t));
	dst[len] = 0;
}

void String::operator=(const char *p_str) {
	copy_from(p_str, -1);
}

void String::operator=(const char32_t *p_str) {
	copy_from(p_str, -1);
}

String String::chr(char32_t p_char) {
	char32_t c[2] = { p_char, 0 };
	return String(c);
}

char32_t String::ord_at(int p_index) const {
	FAIL_INDEX_V(p_index, length(), 0);
	return operator[](p_index);
}

Vector<char32_t> String::to_utf32() const {
	Vector<char32_t> ret;
	int len = length();
	// The result holds length() cells and no terminator; empty text and a failed resize both
	// return early.
	if (len == 0 || ret.resize(len) != OK) {
		return ret;
	}
	memcpy(ret.ptrw(), ptr(), len * sizeof(char32_t));
	return ret;
}

/* Comparison */

bool String::operator==(const String &p_str) const {
	if (length() != p_str.length()) {
		return false;
	}
	// The lengths are equal here, so one empty side means both are empty, and a shared buffer
	// needs no scan.
	if (is_empty() || ptr() == p_str.ptr()) {
		return true;
	}
	return memcmp(ptr(), p_str.ptr(), length() * sizeof(char32_t)) == 0;
}

bool String::operator==(const char *p_str) const {
	// p_str is read as one code point per byte, and null counts as the empty text.
	const uint8_t *b = (const uint8_t *)(p_str ? p_str : "");
	const char32_t *a = get_data();
	int len = length();
	for (int i = 0; i < len; i++) {
		if (b[i] != a[i]) {
			return false; // Also stops at the end of p_str.
		}
	}
	// All cells of this string matched, so the texts are equal only if p_str ends here too.
	return b[len] == 0;
}

bool String::operator==(const char32_t *p_str) const {
	const char32_t *b = p_str ? p_str : &_null;
	const char32_t *a = get_data();
	int len = length();
	for (int i = 0; i < len; i++) {
		if (b[i] != a[i]) {
			return false;
		}
	}
	return b[len] == 0;
}

// Both inputs must be zero-terminated. Narrow text is passed as uint8_t, so bytes above 0x7F
// compare as 128 to 255 and not as negative values.
template <class A, class B>
static _FORCE_INLINE_ int compare_code_points(const A *p_a, const B *p_b) {
	while (true) {
		uint32_t a = (uint32_t)*p_a;
		uint32_t b = (uint32_t)*p_b;
		if (a != b) {
			// A terminator is the smallest value, so a proper prefix sorts first.
			return a < b ? -1 : 1;
		}
		if (a == 0) {
			return 0;
		}
		p_a++;
		p_b++;
	}
}

// Plain code-point order, not dictionary order: "Z" (90) sorts before "a" (97).
bool String::operator<(const String &p_str) const {
	int l = length();
	int r = p_str.length();
	const char32_t *a = get_data();
	const char32_t *b = p_str.get_data();
	int n = MIN(l, r);
	for (int i = 0; i < n; i++) {
		if (a[i] != b[i]) {
			return a[i] < b[i];
		}
	}
	return l < r;
}

bool String::operator<(const char *p_str) const {
	return compare_code_points(get_data(), (const uint8_t *)(p_str ? p_str : "")) < 0;
}

bool String::operator<(const char32_t *p_str) const {
	return compare_code_points(get_data(), p_str ? p_str : &_null) < 0;
}

int String::casecmp_to(const String &p_str) const {
	return compare_code_points(get_data(), p_str.get_data());
}

int String::nocasecmp_to(const String &p_str) const {
	const char32_t *a = get_data();
	const char32_t *b = p_str.get_data();
	while (true) {
		char32_t ca = char_to_lower(*a);
		char32_t cb = char_to_lower(*b);
		if (ca != cb) {
			return ca < cb ? -1 : 1;
		}
		if (ca == 0) {
			return 0;
		}
		a++;
		b++;
	}
}

// Sorts numbers inside text by value and ignores case: for "item9" and "item10" the digit runs
// have lengths 1 and 2, so the result is -1. A result of 0 does not mean identical text, since
// "a007" and "a7" also compare equal.
int String::naturalnocasecmp_to(const String &p_str) const {
	const char32_t *a = get_data();
	const char32_t *b = p_str.get_data();
	while (*a && *b) {
		if (is_digit(*a) && is_digit(*b)) {
			// Compare the runs by value: skip leading zeros, then the longer
			// run is larger, then the first differing digit decides.
			while (*a == '0' && is_digit(a[1])) {
				// Looking at the next cell keeps the last digit of the run, so "000" is compared
				// as "0" and not as an empty run.
				a++;
			}
			while (*b == '0' && is_digit(b[1])) {
				b++;
			}
			const char32_t *ea = a;
			const char32_t *eb = b;
			while (is_digit(*ea)) {
				ea++;
			}
			while (is_digit(*eb)) {
				eb++;
			}
			if (ea - a != eb - b) {
				return (ea - a) < (eb - b) ? -1 : 1;
			}
			for (; a < ea; a++, b++) {
				if (*a != *b) {
					return *a < *b ? -1 : 1;
				}
			}
			// Equal runs: a and b both stand just past their digits, and the comparison goes on
			// with the text behind them.
			continue;
		}
		char32_t ca = char_to_lower(*a);
		char32_t cb = char_to_lower(*b);
		if (ca != cb) {
			return ca < cb ? -1 : 1;
		}
		a++;
		b++;
	}
	// At least one side has ended. Both at the terminator means equal; otherwise the text with
	// something left is the larger one.
	if (*a == *b) {
		return 0;
	}
	return *a ? 1 : -1;
}

/* Concatenation */

String String::operator+(const String &p_str) const {
	const int lhs_len = length();
	const int rhs_len = p_str.length();
	if (lhs_len == 0) {
		return p_str;
	}
	if (rhs_len == 0) {
		return *this;
	}
	// One block of the joined size, filled once.
	FAIL_COND_V((int64_t)lhs_len + rhs_len + 1 > MAX_STRING_CELLS, *this);
	String res;
	if (res.resize(lhs_len + rhs_len + 1) != OK) {
		return *this;
	}
	char32_t *dst = res.ptrw();
	memcpy(dst, ptr(), lhs_len * sizeof(char32_t));
	memcpy(dst + lhs_len, p_str.ptr(), rhs_len * sizeof(char32_t));
	dst[lhs_len + rhs_len] = 0;
	return res;
}

String String::operator+(const char *p_str) const {
	String res = *this;
	res += p_str;
	return res;
}

String String::operator+(const char32_t *p_str) const {
	String res = *this;
	res += p_str;
	return res;
}

String String::operator+(char32_t p_char) const {
	String res = *this;
	res += p_char;
	return res;
}

String &String::operator+=(const String &p_str) {
	if (is_empty()) {
		*this = p_str;
		return *this;
	}
	int rhs_len = p_str.length();
	if (rhs_len == 0) {
		return *this;
	}
	int lhs_len = length();
	FAIL_COND_V((int64_t)lhs_len + rhs_len + 1 > MAX_STRING_CELLS, *this);
	// Tries to extend the buffer where it is. A null result falls back to resize, after which the
	// text may live in another buffer, so dst is fetched again.
	char32_t *dst = _cowdata._grow_in_place((uint32_t)(lhs_len + rhs_len + 1));
	if (!dst) {
		if (resize(lhs_len + rhs_len + 1) != OK) {
			return *this;
		}
		dst = ptrw();
	}
	// p_str may be *this: its first lhs_len cells are still intact, and they
	// do not overlap the cells written. Short pieces (a number, a
	// separator) are copied inline.
	const char32_t *src = p_str.get_data();
	char32_t *to = dst + lhs_len;
	if (rhs_len <= 8) {
		for (int i = 0; i < rhs_len; i++) {
			to[i] = src[i];
		}
	} else {
		memcpy(to, src, rhs_len * sizeof(char32_t));
	}
	to[rhs_len] = 0;
	return *this;
}

String &String::operator+=(const char *p_str) {
	// Null and empty text add nothing, so the growth below is for at least one new cell.
	if (!p_str || !*p_str) {
		return *this;
	}
	size_t rhs_len = strlen(p_str);
	int lhs_len = length();
	FAIL_COND_V((int64_t)lhs_len + (int64_t)rhs_len + 1 > MAX_STRING_CELLS, *this);
	char32_t *dst = _cowdata._grow_in_place((uint32_t)(lhs_len + rhs_len + 1));
	if (!dst) {
		if (resize(lhs_len + (int)rhs_len + 1) != OK) {
			return *this;
		}
		dst = ptrw();
	}
	dst += lhs_len;
	const uint8_t *src = (const uint8_t *)p_str;
	for (size_t i = 0; i < rhs_len; i++) {
		dst[i] = src[i];
	}
	dst[rhs_len] = 0;
	return *this;
}

// Builds a temporary String, so that the size check and growth of the String overload apply here
// too.
String &String::operator+=(const char32_t *p_str) {
	*this += String(p_str);
	return *this;
}

String &String::operator+=(char32_t p_char) {
	if (p_char == 0) {
		return *this; // A zero would end the text early.
	}
	int len = length();
	// Two more cells: the new character, which replaces the old terminator, and a new terminator.
	FAIL_COND_V((int64_t)len + 2 > MAX_STRING_CELLS, *this);
	char32_t *dst = _cowdata._grow_in_place((uint32_t)(len + 2));
	if (!dst) {
		if (resize(len + 2) != OK) {
			return *this;
		}
		dst = ptrw();
	}
	dst[len] = p_char;
	dst[len + 1] = 0;
	return *this;
}

bool operator==(const char *p_chr, const String &p_str) {
	return p_str == p_chr;
}

bool operator!=(const char *p_chr, const String &p_str) {
	return !(p_str == p_chr);
}

String operator+(const char *p_chr, const String &p_str) {
	String tmp = p_chr;
	tmp += p_str;
	return tmp;
}

String operator+(const char32_t *p_chr, const String &p_str) {
	String tmp = p_chr;
	tmp += p_str;
	return tmp;
}

String operator+(char32_t p_chr, const String &p_str) {
	return String::chr(p_chr) + p_str;
}

String operator+(char p_chr, const String &p_str) {
	// The cast keeps a char above 0x7F from being sign-extended into a huge code point.
	return String::chr((uint8_t)p_chr) + p_str;
}

/* Hashing */

uint32_t String::hash() const {
	const char32_t *chr = get_data();
	int len = length();
	// The djb2 hash, h * 33 + c with 32-bit wrap-around: "a" gives 5381 * 33 + 97 = 177670. The
	// overloads for raw text must use the same start value and step, so that a String and the text
	// it was copied from hash alike.
	uint32_t h = 5381;
	for (int i = 0; i < len; i++) {
		h = ((h << 5) + h) + (uint32_t)chr[i];
	}
	return h;
}

// The same recurrence kept in 64 bits; its values part from those of hash() once 32 bits would
// wrap.
uint64_t String::hash64() const {
	const char32_t *chr = get_data();
	int len = length();
	uint64_t h = 5381;
	for (int i = 0; i < len; i++) {
		h = ((h << 5) + h) + (uint64_t)chr[i];
	}
	return h;
}

uint32_t String::hash(const char *p_cstr) {
	const uint8_t *chr = (const uint8_t *)(p_cstr ? p_cstr : "");
	uint32_t h = 5381;
	uint32_t c;
	while ((c = *chr++)) {
		h = ((h << 5) + h) + c;
	}
	return h;
}

uint32_t String::hash(const char *p_cstr, int p_len) {
	const uint8_t *chr = (const uint8_t *)p_cstr;
	uint32_t h = 5381;
	// Ends at p_len bytes or at an earlier zero. p_cstr may be null only when p_len is not
	// positive.
	for (int i = 0; i < p_len && chr[i]; i++) {
		h = ((h << 5) + h) + chr[i];
	}
	return h;
}

uint32_t String::hash(const char32_t *p_cstr) {
	uint32_t h = 5381;
	uint32_t c;
	while (p_cstr && (c = *p_cstr++)) {
		h = ((h << 5) + h) + c;
	}
	return h;
}

uint32_t String::hash(const char32_t *p_cstr, int p_len) {
	uint32_t h = 5381;
	for (int i = 0; i < p_len && p_cstr[i]; i++) {
		h = ((h << 5) + h) + (uint32_t)p_cstr[i];
	}
	return h;
}

/* Searching */

int String::find(const String &p_str, int p_from) const {
	const int src_len = p_str.length();
	const int len = length();
	// An empty needle is not found anywhere. The last test rejects starts that leave too little
	// room, which also covers a needle longer than the text.
	if (src_len == 0 || p_from < 0 || p_from > len - src_len) {
		return -1;
	}
	const char32_t *src = ptr();
	const char32_t *needle = p_str.ptr();
	const char32_t first = needle[0];
	const size_t rest = (size_t)(src_len - 1) * sizeof(char32_t);
	const int last = len - src_len;
	for (int i = p_from; i <= last; i++) {
		// Comparing the first code point inline means that memcmp runs only at likely positions.
		// For a needle of one character rest is 0, and memcmp over zero bytes reports a match.
		if (src[i] == first && memcmp(src + i + 1, needle + 1, rest) == 0) {
			return i;
		}
	}
	return -1;
}

int String::find(const char *p_str, int p_from) const {
	if (!p_str || !*p_str || p_from < 0) {
		return -1;
	}
	const uint8_t *needle = (const uint8_t *)p_str;
	const int src_len = (int)strlen(p_str);
	const int len = length();
	const char32_t *src = get_data();
	// When p_str is longer than the text the bound is negative and the loop does not run.
	for (int i = p_from; i <= len - src_len; i++) {
		int j = 0;
		while (j < src_len && src[i + j] == needle[j]) {
			j++;
		}
		if (j == src_len) {
			return i;
		}
	}
	return -1;
}

int String::find_char(char32_t p_char, int p_from) const {
	const int len = length();
	const char32_t *src = get_data();
	// A negative start is clamped to 0 here, whereas find returns -1 for it.
	for (int i = MAX(p_from, 0); i < len; i++) {
		if (src[i] == p_char) {
			return i;
		}
	}
	return -1;
}

// The caller must make sure that p_len cells are left at p_src; there is no bound check here.
static _FORCE_INLINE_ bool match_at(const char32_t *p_src, const char32_t *p_needle, int p_len, bool p_case_insensitive) {
	if (!p_case_insensitive) {
		return memcmp(p_src, p_needle, p_len * sizeof(char32_t)) == 0;
	}
	for (int j = 0; j < p_len; j++) {
		if (char_to_lower(p_src[j]) != char_to_lower(p_needle[j])) {
			return false;
		}
	}
	return true;
}

int String::findn(const String &p_str, int p_from) const {
	const int src_len = p_str.length();
	const int len = length();
	if (src_len == 0 || p_from < 0 || p_from > len - src_len) {
		return -1;
	}
	for (int i = p_from; i <= len - src_len; i++) {
		if (match_at(ptr() + i, p_str.ptr(), src_len, true)) {
			return i;
		}
	}
	return -1;
}

static int rfind_impl(const String &p_src, const String &p_str, int p_from, bool p_case_insensitive) {
	const int src_len = p_str.length();
	const int limit = p_src.length() - src_len;
	if (src_len == 0 || limit < 0) {
		return -1;
	}
	// p_from is the highest start index to try; a negative or too large one means the last place
	// where the needle fits. In "banana", looking for "a" gives 5 by default and 3 with p_from 4.
	if (p_from < 0 || p_from > limit) {
		p_from = limit;
	}
	for (int i = p_from; i >= 0; i--) {
		if (match_at(p_src.ptr() + i, p_str.ptr(), src_len, p_case_insensitive)) {
			return i;
		}
	}
	return -1;
}

int String::rfind(const String &p_str, int p_from) const {
	return rfind_impl(*this, p_str, p_from, false);
}

int String::rfindn(const String &p_str, int p_from) const {
	return rfind_impl(*this, p_str, p_from, true);
}

int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	const int len = length();
	if (p_from < 0 || p_keys.size() == 0) {
		return -1;
	}
	// The earliest position wins, and at one position the key with the lowest index. In "xab" the
	// keys "b" and "ab" give position 1 and key 1, because "b" matches only later. Without a match
	// r_key is left untouched.
	for (int i = p_from; i < len; i++) {
		for (int k = 0; k < p_keys.size(); k++) {
			const String &key = p_keys[k];
			int klen = key.length();
			if (klen == 0 || i + klen > len) {
				continue;
			}
			if (match_at(ptr() + i, key.ptr(), klen, false)) {
				if (r_key) {
					*r_key = k;
				}
				return i;
			}
		}
	}
	return -1;
}

bool String::begins_with(const String &p_string) const {
	int l = p_string.length();
	if (l > length()) {
		return false;
	}
	// The empty prefix matches without reading either buffer.
	return l == 0 || memcmp(ptr(), p_string.ptr(), l * sizeof(char32_t)) == 0;
}

bool String::begins_with(const char *p_string) const {
	// Null matches nothing, whereas "" is a prefix of any text.
	if (!p_string) {
		return false;
	}
	const uint8_t *b = (const uint8_t *)p_string;
	const char32_t *a = get_data();
	while (*b) {
		if (*a != *b) {
			return false; // Covers the end of this string too.
		}
		a++;
		b++;
	}
	return true;
}

bool String::ends_with(const String &p_string) const {
	int l = p_string.length();
	int len = length();
	if (l > len) {
		return false;
	}
	return l == 0 || memcmp(ptr() + len - l, p_string.ptr(), l * sizeof(char32_t)) == 0;
}

bool String::ends_with(const char *p_string) const {
	if (!p_string) {
		return false;
	}
	int l = (int)strlen(p_string);
	int len = length();
	if (l > len) {
		return false;
	}
	const char32_t *a = get_data() + len - l;
	const uint8_t *b = (const uint8_t *)p_string;
	for (int i = 0; i < l; i++) {
		if (a[i] != b[i]) {
			return false;
		}
	}
	return true;
}

bool String::_is_subsequence_of(const String &p_string, bool p_case_insensitive) const {
	const char32_t *src = get_data();
	const char32_t *tgt = p_string.get_data();
	if (!*src) {
		return true;
	}
	// One pass over p_string that moves src forward at each match: "ace" is found in "abcde",
	// "aec" is not, because its c would have to follow the e.
	for (; *tgt; tgt++) {
		bool same = p_case_insensitive ? char_to_lower(*src) == char_to_lower(*tgt) : *src == *tgt;
		if (same) {
			src++;
			if (!*src) {
				return true;
			}
		}
	}
	return false;
}

// Greedy matcher that backtracks only to the last "*": linear in practice
// and never exponential, whatever the pattern.
static bool wildcard_match(const char32_t *p_str, int p_len, const char32_t *p_pat, int p_plen, bool p_case_insensitive) {
	int si = 0;
	int pi = 0;
	// star is the pattern index of the last "*" seen, or -1, and mark is the text position from
	// which the pattern after it is being tried.
	int star = -1;
	int mark = 0;
	while (si < p_len) {
		if (pi < p_plen && p_pat[pi] == '*') {
			// The "*" first stands for nothing; later mismatches make it cover more.
			star = pi++;
			mark = si;
			continue;
		}
		if (pi < p_plen) {
			char32_t pc = p_pat[pi];
			char32_t sc = p_str[si];
			bool same = pc == '?' || (p_case_insensitive ? char_to_lower(pc) == char_to_lower(sc) : pc == sc);
			if (same) {
				si++;
				pi++;
				continue;
			}
		}
		if (star < 0) {
			return false;
		}
		// Lets the "*" take one more character and tries again behind it. For "aab" against "*ab",
		// the try at 0 fails on the second character, mark becomes 1, and "ab" then matches up to
		// the end.
		pi = star + 1;
		si = ++mark;
	}
	// The text is used up, so only "*" may remain in the pattern; a "?" still needs a character.
	while (pi < p_plen && p_pat[pi] == '*') {
		pi++;
	}
	return pi == p_plen;
}

bool String::match(const String &p_wildcard) const {
	return wildcard_match(get_data(), length(), p_wildcard.get_data(), p_wildcard.length(), false);
}

bool String::matchn(const String &p_wildcard) const {
	return wildcard_match(get_data(), length(), p_wildcard.get_data(), p_wildcard.length(), true);
}

// Counts matches that do not overlap and lie wholly inside [p_from, p_to), where a p_to of 0 means
// the end of the text: "aaaa" holds "aa" twice.
int String::_count(const String &p_string, int p_from, int p_to, bool p_case_insensitive) const {
	const int len = length();
	const int slen = p_string.length();
	if (slen == 0 || p_from < 0 || p_to < 0) {
		return 0;
	}
	if (p_to == 0 || p_to > len) {
		p_to = len;
	}
	int c = 0;
	for (int i = p_from; i + slen <= p_to;) {
		if (match_at(ptr() + i, p_string.ptr(), slen, p_case_insensitive)) {
			c++;
			i += slen;
		} else {
			i++;
		}
	}
	return c;
}

/* Editing */

String String::substr(int p_from, int p_chars) const {
	const int len = length();
	// -1 takes the rest of the text. A start outside the text or a length below 1 gives the empty
	// string, and a range that runs past the end is cut to fit.
	if (p_chars == -1) {
		p_chars = len - p_from;
	}
	if (p_from < 0 || p_from >= len || p_chars <= 0) {
		return String();
	}
	// Added in 64 bits because a large p_chars could overflow an int sum.
	if ((int64_t)p_from + p_chars > len) {
		p_chars = len - p_from;
	}
	if (p_from == 0 && p_chars == len) {
		return *this;
	}
	String s;
	if (s.resize(p_chars + 1) != OK) {
		return s;
	}
	char32_t *dst = s.ptrw();
	memcpy(dst, ptr() + p_from, p_chars * sizeof(char32_t));
	dst[p_chars] = 0;
	return s;
}

String String::left(int p_pos) const {
	if (p_pos <= 0) {
		return String();
	}
	if (p_pos >= length()) {
		return *this;
	}
	return substr(0, p_pos);
}

// p_pos is an index from the left, not a number of characters: "hello" with 2 gives "llo".
String String::right(int p_pos) const {
	if (p_pos >= length()) {
		return String();
	}
	if (p_pos <= 0) {
		return *this;
	}
	return substr(p_pos);
}

String String::insert(int p_at_pos, const String &p_string) const {
	// A position equal to the length appends; any other position outside the text returns it
	// unchanged.
	if (p_at_pos < 0 || p_at_pos > length()) {
		return *this;
	}
	return left(p_at_pos) + p_string + substr(p_at_pos);
}

String String::erase(int p_pos, int p_chars) const {
	if (p_pos < 0 || p_chars <= 0 || p_pos >= length()) {
		return *this;
	}
	// The 64-bit sum is tested first, so the int sum passed to substr is computed only when it
	// lies inside the text.
	return left(p_pos) + ((int64_t)p_pos + p_chars >= length() ? String() : substr(p_pos + p_chars));
}

String String::_replace(const String &p_key, const String &p_with, bool p_case_insensitive, int p_max) const {
	const int key_len = p_key.length();
	if (key_len == 0 || p_max == 0) {
		return *this;
	}
	int first = p_case_insensitive ? findn(p_key) : find(p_key);
	if (first < 0) {
		return *this;
	}
	String out;
	int from = 0;
	int n = 0;
	// Searches the source and not the output, so text that p_with brings in is not replaced again:
	// "aa" with "a" replaced by "aa" gives "aaaa". A negative p_max sets no limit, since the
	// counter is then not consulted.
	for (int at = first; at >= 0; at = p_case_insensitive ? findn(p_key, from) : find(p_key, from)) {
		out += substr(from, at - from);
		out += p_with;
		from = at + key_len;
		if (p_max > 0 && ++n >= p_max) {
			break;
		}
	}
	out += substr(from);
	return out;
}

String String::repeat(int p_count) const {
	const int len = length();
	if (p_count <= 0 || len == 0) {
		return String();
	}
	// Checked in 64 bits and with the terminator included, before the int products below could
	// overflow.
	FAIL_COND_V_MSG((int64_t)len * p_count + 1 > MAX_STRING_CELLS, String(), "Repeated text would be too long.");
	String s;
	if (s.resize(len * p_count + 1) != OK) {
		return String();
	}
	char32_t *dst = s.ptrw();
	for (int i = 0; i < p_count; i++) {
		memcpy(dst + (size_t)i * len, ptr(), len * sizeof(char32_t));
	}
	dst[len * p_count] = 0;
	return s;
}

String String::strip_edges(bool p_left, bool p_right) const {
	const int len = length();
	int beg = 0;
	int end = len;
	if (p_left) {
		while (beg < len && is_blank(ptr()[beg])) {
			beg++;
		}
	}
	if (p_right) {
		// Stopping at beg makes text of blanks only end up with length 0, which substr turns into
		// the empty string.
		while (end > beg && is_blank(ptr()[end - 1])) {
			end--;
		}
	}
	return substr(beg, end - beg);
}

String String::strip_escapes() const {
	String out;
	const int len = length();
	int i = 0;
	while (i < len) {
		int start = i;
		// Copies runs of code points from 32 upwards and skips the one that ended the run. This
		// drops control characters, tabs and newlines included, and leaves backslash sequences
		// alone: a, tab, b gives "ab".
		while (i < len && ptr()[i] >= 32) {
			i++;
		}
		if (start == 0 && i == len) {
			return *this;
		}
		out += substr(start, i - start);
		i++;
	}
	return out;
}

// p_chars is a set of characters and not a prefix: "xyxa" with "yx" gives "a". trim_prefix removes
// a whole prefix once.
String String::lstrip(const String &p_chars) const {
	const int len = length();
	int beg = 0;
	while (beg < len && p_chars.find_char(ptr()[beg]) != -1) {
		beg++;
	}
	return substr(beg);
}

String String::rstrip(const String &p_chars) const {
	int end = length();
	while (end > 0 && p_chars.find_char(ptr()[end - 1]) != -1) {
		end--;
	}
	return left(end);
}

String String::trim_prefix(const String &p_prefix) const {
	return begins_with(p_prefix) ? substr(p_prefix.length()) : *this;
}

String String::trim_suffix(const String &p_suffix) const {
	return ends_with(p_suffix) ? left(length() - p_suffix.length()) : *this;
}

String String::lpad(int p_min_length, const String &p_character) const {
	// A number of repeats, so p_character is expected to be one character long.
	int padding = p_min_length - length();
	return padding > 0 ? p_character.repeat(padding) + *this : *this;
}

String String::rpad(int p_min_length, const String &p_character) const {
	int padding = p_min_length - length();
	return padding > 0 ? *this + p_character.repeat(padding) : *this;
}

String String::pad_zeros(int p_digits) const {
	// Only the digits before the point count: "-5.2" with 3 has one digit from begin 1 to end 2,
	// so two zeros go in at 1 and give "-005.2".
	int end = find_char('.');
	if (end == -1) {
		end = length();
	}
	int begin = 0;
	while (begin < end && !is_digit(ptr()[begin])) {
		begin++; // Keeps a sign in front of the zeros.
	}
	if (begin >= end || end - begin >= p_digits) {
		return *this;
	}
	return insert(begin, String("0").repeat(p_digits - (end - begin)));
}

String String::pad_decimals(int p_digits) const {
	String s = *this;
	// Decimals are cut, not rounded: "1.239" with 2 gives "1.23". "7" with 2 first gains its point
	// and becomes "7.00", while 0 digits remove the point as well.
	int c = s.find_char('.');
	if (c == -1) {
		if (p_digits <= 0) {
			return s;
		}
		s += ".";
		c = s.length() - 1;
	} else if (p_digits <= 0) {
		return s.left(c);
	}
	int have = s.length() - (c + 1);
	if (have > p_digits) {
		return s.left(c + 1 + p_digits);
	}
	return s + String("0").repeat(p_digits - have);
}

// Maps every code point; shares the buffer when nothing changes.
template <char32_t (*MAP)(char32_t)>
static String map_code_points(const String &p_str) {
	const int len = p_str.length();
	const char32_t *src = p_str.get_data();
	int first = 0;
	while (first < len && MAP(src[first]) == src[first]) {
		first++;
	}
	if (first == len) {
		return p_str;
	}
	// Each code point maps to exactly one other, so the length is known, and the part before first
	// can be copied as it is.
	String s;
	if (s.resize(len + 1) != OK) {
		return String();
	}
	char32_t *dst = s.ptrw();
	memcpy(dst, src, first * sizeof(char32_t));
	for (int i = first; i < len; i++) {
		dst[i] = MAP(src[i]);
	}
	dst[len] = 0;
	return s;
}

String String::to_upper() const {
	return map_code_points<char_to_upper>(*this);
}

String String::to_lower() const {
	return map_code_points<char_to_lower>(*this);
}

String String::camelcase_to_underscore(bool p_lowercase) const {
	const int len = length();
	const char32_t *s = get_data();
	String out;
	int start = 0;
	// Starts at 1 because a capital at the very front opens no further word. In "getHTTPServer"
	// cuts fall before the H (after a lower-case t) and before the S (followed by a lower-case e),
	// giving "get_HTTP_Server".
	for (int i = 1; i < len; i++) {
		if (!char_is_upper(s[i])) {
			continue;
		}
		char32_t prev = s[i - 1];
		// A word starts at an upper-case letter after a lower-case one, or at
		// the last capital of an acronym ("HTTPServer" -> "HTTP", "Server").
		bool starts_word = char_is_lower(prev) || (char_is_upper(prev) && i + 1 < len && char_is_lower(s[i + 1]));
		if (starts_word) {
			out += substr(start, i - start) + "_";
			start = i;
		}
	}
	out += substr(start);
	return p_lowercase ? out.to_lower() : out;
}

String String::capitalize() const {
	// Reduces each style to words first: "helloWorld_foo" becomes "hello_world_foo", then three
	// words, then "Hello World Foo". Empty pieces are dropped, so w[0] below is a real character.
	Vector<String> words = camelcase_to_underscore(true).replace("_", " ").split(" ", false);
	String cap;
	for (int i = 0; i < words.size(); i++) {
		const String &w = words[i];
		if (i > 0) {
			cap += " ";
		}
		cap += char_to_upper(w[0]);
		cap += w.substr(1);
	}
	return cap;
}

String String::dedent() const {
	const int len = length();
	const char32_t *s = get_data();
	// The indentation of the first line that holds text.
	String indentation;
	for (int i = 0; i < len;) {
		int j = i;
		while (j < len && (s[j] == ' ' || s[j] == '\t')) {
			j++;
		}
		// A line of blanks only does not set the indentation; the search moves on to the next
		// line.
		if (j < len && s[j] != '\n') {
			indentation = substr(i, j - i);
			break;
		}
		i = j + 1;
	}
	if (indentation.is_empty()) {
		return *this;
	}
	String out;
	int line = 0;
	while (line <= len) {
		int eol = find_char('\n', line);
		if (eol == -1) {
			eol = len;
		}
		int k = 0;
		// Removes only as much of the indentation as the line really has: where two tabs are
		// expected, a line with one tab loses that one and keeps its text.
		while (k < indentation.length() && line + k < eol && s[line + k] == indentation[k]) {
			k++;
		}
		out += substr(line + k, eol - line - k);
		if (eol < len) {
			out += "\n";
		}
		line = eol + 1;
	}
	return out;
}

String String::indent(const String &p_prefix) const {
	String out;
	const int len = length();
	int line = 0;
	while (line < len) {
		int eol = find_char('\n', line);
		if (eol == -1) {
			// The last line has no newline, so eol is put on its last character, which the + 1
			// below then includes just as it would include a newline.
			eol = len - 1;
		}
		if (ptr()[line] != '\n') {
			out += p_prefix; // Empty lines stay empty.
		}
		out += substr(line, eol - line + 1);
		line = eol + 1;
	}
	return out;
}

String String::quote(const String &p_quotechar) const {
	return p_quotechar + *this + p_quotechar;
}

String String::unquote() const {
	const int len = length();
	// Takes off double quotes only, and only as a pair; a lone quote character has length 1 and
	// stays.
	if (len < 2 || ptr()[0] != '"' || ptr()[len - 1] != '"') {
		return *this;
	}
	return substr(1, len - 2);
}

/* Splitting */

Vector<String> String::split(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> ret;
	const int len = length();
	const int slen = p_splitter.length();
	int from = 0;
	while (true) {
		// An empty splitter cuts nowhere, so the whole text becomes one piece.
		int end = slen ? find(p_splitter, from) : -1;
		// Once p_maxsplit pieces are stored, the rest is kept whole: "a,b,c" with 1 gives "a" and
		// "b,c". Empty pieces that were left out do not count towards the limit.
		if (end < 0 || (p_maxsplit > 0 && ret.size() == p_maxsplit)) {
			end = len;
		}
		if (p_allow_empty || end > from) {
			ret.push_back(substr(from, end - from));
		}
		if (end == len) {
			break;
		}
		// After a splitter at the very end from equals len, where find returns -1. One more round
		// then adds the empty last piece if those are allowed: "a," gives "a" and "".
		from = end + slen;
	}
	return ret;
}

Vector<String> String::rsplit(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> ret;
	const int slen = p_splitter.length();
	int remaining = length();
	while (true) {
		int at = -1;
		// remaining >= slen keeps the start index below from going negative, which rfind would
		// read as a search from the end of the whole text.
		if (slen && remaining >= slen && !(p_maxsplit > 0 && ret.size() == p_maxsplit)) {
			at = rfind(p_splitter, remaining - slen);
		}
		if (at < 0) {
			if (p_allow_empty || remaining > 0) {
				ret.push_back(substr(0, remaining));
			}
			break;
		}
		int piece = at + slen;
		if (p_allow_empty || piece < remaining) {
			ret.push_back(substr(piece, remaining - piece));
		}
		// Cutting from the right leaves the unsplit rest at the front: "a,b,c" with p_maxsplit 1
		// gives "a,b" and "c".
		remaining = at;
	}
	// The pieces were collected from right to left.
	ret.invert();
	return ret;
}

Vector<String> String::split_spaces() const {
	Vector<String> ret;
	const int len = length();
	int i = 0;
	while (i < len) {
		while (i < len && is_blank(ptr()[i])) {
			i++;
		}
		int start = i;
		while (i < len && !is_blank(ptr()[i])) {
			i++;
		}
		if (i > start) {
			ret.push_back(substr(start, i - start));
		}
	}
	return ret;
}

Vector<float> String::split_floats(const String &p_splitter, bool p_allow_empty) const {
	Vector<float> ret;
	Vector<String> parts = split(p_splitter, p_allow_empty);
	for (const String &p : parts) {
		ret.push_back((float)p.to_double());
	}
	return ret;
}

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	Vector<int> ret;
	Vector<String> parts = split(p_splitter, p_allow_empty);
	for (const String &p : parts) {
		ret.push_back(p.to_int());
	}
	return ret;
}

String String::get_slice(const String &p_splitter, int p_slice) const {
	if (p_slice < 0 || is_empty()) {
		return String();
	}
	const int slen = p_splitter.length();
	const int len = length();
	int from = 0;
	// Walks the pieces without storing them: slice 1 of "a/b/c" is "b", and an index past the last
	// piece gives the empty string.
	for (int i = 0;; i++) {
		int end = slen ? find(p_splitter, from) : -1;
		if (end < 0) {
			end = len;
		}
		if (i == p_slice) {
			return substr(from, end - from);
		}
		if (end == len) {
			return String();
		}
		from = end + slen;
	}
}

String String::get_slicec(char32_t p_splitter, int p_slice) const {
	if (p_slice < 0 || is_empty()) {
		return String();
	}
	const int len = length();
	int from = 0;
	for (int i = 0;; i++) {
		int end = find_char(p_splitter, from);
		if (end < 0) {
			end = len;
		}
		if (i == p_slice) {
			return substr(from, end - from);
		}
		if (end == len) {
			return String();
		}
		from = end + 1;
	}
}

int String::get_slice_count(const String &p_splitter) const {
	if (is_empty()) {
		return 0;
	}
	if (p_splitter.is_empty()) {
		return 1;
	}
	// Splitters that do not overlap, plus one. This equals the number of pieces that split gives
	// with empty ones allowed: "a//b" by "/" counts 3.
	int slices = 1;
	for (int pos = find(p_splitter); pos >= 0; pos = find(p_splitter, pos + p_splitter.length())) {
		slices++;
	}
	return slices;
}

String String::join(const Vector<String> &p_parts) const {
	if (p_parts.size() == 0) {
		return String();
	}
	// This string is the separator. The lengths are added up first so that one buffer is enough:
	// ", " with the parts a, b, c needs 2 * 2 + 3 = 7 cells and the terminator.
	int64_t total = (int64_t)length() * (p_parts.size() - 1);
	for (const String &p : p_parts) {
		total += p.length();
	}
	FAIL_COND_V(total + 1 > MAX_STRING_CELLS, String());
	if (total == 0) {
		return String();
	}
	String out;
	if (out.resize((int)total + 1) != OK) {
		return String();
	}
	char32_t *dst = out.ptrw();
	for (int i = 0; i < p_parts.size(); i++) {
		if (i > 0 && length()) {
			memcpy(dst, ptr(), length() * sizeof(char32_t));
			dst += length();
		}
		const String &p = p_parts[i];
		if (p.length()) {
			memcpy(dst, p.ptr(), p.length() * sizeof(char32_t));
			dst += p.length();
		}
	}
	*dst = 0;
	return out;
}

Vector<String> String::bigrams() const {
	Vector<String> b;
	// Neighbouring pairs overlap, so "night" has 5 - 1 = 4 of them: ni, ig, gh, ht.
	const int n = length() - 1;
	if (n <= 0 || b.resize(n) != OK) {
		return b;
	}
	for (int i = 0; i < n; i++) {
		b.write(i) = substr(i, 2);
	}
	return b;
}

float String::similarity(const String &p_string) const {
	if (operator==(p_string)) {
		return 1.0f; // Also for two one-letter or empty texts, which have no bigrams.
	}
	if (length() < 2 || p_string.length() < 2) {
		return 0.0f;
	}
	Vector<String> src = bigrams();
	Vector<String> tgt = p_string.bigrams();
	// Size of the multiset intersection, by a merge of the sorted lists.
	src.sort();
	tgt.sort();
	int inter = 0;
	// Equal pairs are used up one against one, so a repeated bigram counts only as often as both
	// texts have it. The walk relies on both lists being sorted by the same operator<.
	for (int i = 0, j = 0; i < src.size() && j < tgt.size();) {
		if (src[i] < tgt[j]) {
			i++;
		} else if (tgt[j] < src[i]) {
			j++;
		} else {
			inter++;
			i++;
			j++;
		}
	}
	// The Dice coefficient: "night" and "nacht" share only "ht", so the result is 2 * 1 / (4 + 4)
	// = 0.25.
	return (2.0f * inter) / (float)(src.size() + tgt.size());
}

/* Encodings */

CharString String::ascii(bool p_allow_extended) const {
	CharString cs;
	const int len = length();
	if (len == 0 || cs.resize(len + 1) != OK) {
		return cs;
	}
	char *dst = cs.ptrw();
	// Characters above the limit become "?", one for one, so the length does not change. U+00E9
	// survives as byte 0xE9 only with p_allow_extended.
	const char32_t limit = p_allow_extended ? 0xFF : 0x7F;
	for (int i = 0; i < len; i++) {
		char32_t c = ptr()[i];
		dst[i] = c <= limit ? (char)c : '?';
	}
	dst[len] = 0;
	return cs;
}

/* ASCII blocks: 16 characters at a time through the UTF-8 paths, which is
   where most text spends its time. */

// True when none of the 16 bytes has its high bit set and none is zero.
static _FORCE_INLINE_ bool is_ascii_bytes16(const uint8_t *p_bytes) {
#if defined(__SSE2__)
	__m128i v = _mm_loadu_si128((const __m128i *)p_bytes);
	// The comparison yields 0xFF for a zero byte, so after the OR the high bit is set for zero
	// bytes as well as for non-ASCII ones. movemask gathers the 16 high bits, and 0 means that the
	// block passes.
	return _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128()))) == 0;
#else
	for (int k = 0; k < 16; k++) {
		if (p_bytes[k] == 0 || p_bytes[k] >= 0x80) {
			return false;
		}
	}
	return true;
#endif
}

// True when the 16 code points are all below 0x80.
static _FORCE_INLINE_ bool is_ascii_code_points16(const char32_t *p_str) {
#if defined(__SSE2__)
	const __m128i *q = (const __m128i *)p_str;
	// ORs the 16 code points into four lanes, where a bit above the low seven that is set in one
	// of them survives. The comparison turns clean lanes into all ones, hence the mask 0xFFFF when
	// the whole block is below 0x80.
	__m128i acc = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)), _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
	__m128i high = _mm_and_si128(acc, _mm_set1_epi32(~0x7F));
	return _mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF;
#else
	uint32_t bits = 0;
	for (int k = 0; k < 16; k++) {
		bits |= (uint32_t)p_str[k];
	}
	return bits < 0x80;
#endif
}

static _FORCE_INLINE_ void widen_ascii16(const uint8_t *p_bytes, char32_t *r_dst) {
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	__m128i v = _mm_loadu_si128((const __m128i *)p_bytes);
	// Interleaving with zero widens 8 bits to 16 and then 16 to 32. Low halves are stored before
	// high halves, so the cells keep the order of the bytes.
	__m128i lo = _mm_unpacklo_epi8(v, zero);
	__m128i hi = _mm_unpackhi_epi8(v, zero);
	__m128i *d = (__m128i *)r_dst;
	_mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
	_mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
	_mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
	_mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
#else
	for (int k = 0; k < 16; k++) {
		r_dst[k] = p_bytes[k];
	}
#endif
}

// The block must have passed is_ascii_code_points16; larger values would be changed, by the
// saturating packs in one branch and by the cast in the other.
static _FORCE_INLINE_ void narrow_ascii16(const char32_t *p_str, uint8_t *r_dst) {
#if defined(__SSE2__)
	// Values below 0x80 survive both saturating packs unchanged.
	const __m128i *q = (const __m128i *)p_str;
	__m128i a = _mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
	__m128i b = _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3));
	_mm_storeu_si128((__m128i *)r_dst, _mm_packus_epi16(a, b));
#else
	for (int k = 0; k < 16; k++) {
		r_dst[k] = (uint8_t)p_str[k];
	}
#endif
}

// Code points past 0x7FFFFFFF have no UTF-8 form; they are written as U+FFFD.
static _FORCE_INLINE_ uint32_t encodable(uint32_t c) {
	return c > 0x7FFFFFFF ? 0xFFFD : c;
}

static _FORCE_INLINE_ int utf8_sequence_length(uint32_t c) {
	c = encodable(c);
	// Each limit reached adds a byte: U+20AC passes 0x80 and 0x800 and needs 3. The two last
	// limits lead to the five and six byte forms for values up to 0x7FFFFFFF.
	return 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000) + (c >= 0x200000) + (c >= 0x4000000);
}

int String::utf8_byte_length() const {
	const int len = length();
	const char32_t *s = get_data();
	int64_t bytes = 0;
	for (int i = 0; i < len; i++) {
		bytes += utf8_sequence_length((uint32_t)s[i]);
	}
	// Clamped to the int range; the terminator is not counted.
	return (int)MIN<int64_t>(bytes, INT32_MAX);
}

// Writes the shortest form of c and returns the byte after it.
static _FORCE_INLINE_ uint8_t *write_utf8(uint8_t *p_dst, uint32_t c) {
	c = encodable(c);
	if (c < 0x80) {
		*p_dst = (uint8_t)c;
		return p_dst + 1;
	}
	if (c < 0x800) {
		// 5 bits go into the lead and 6 into the second byte: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80
		// | 0x29 = 0xA9.
		p_dst[0] = (uint8_t)(0xC0 | (c >> 6));
		p_dst[1] = (uint8_t)(0x80 | (c & 0x3F));
		return p_dst + 2;
	}
	if (c < 0x10000) {
		// 4, 6 and 6 bits: U+20AC gives the bytes E2 82 AC.
		p_dst[0] = (uint8_t)(0xE0 | (c >> 12));
		p_dst[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
		p_dst[2] = (uint8_t)(0x80 | (c & 0x3F));
		return p_dst + 3;
	}
	// Four to six bytes: the lead carries n high bits, then the top payload bits.
	int n = utf8_sequence_length(c);
	static const uint8_t lead_marks[7] = { 0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };
	p_dst[0] = (uint8_t)(lead_marks[n] | (c >> (6 * (n - 1))));
	for (int k = 1; k < n; k++) {
		// Each following byte takes the next 6 bits, highest first: U+1F600 has n = 4 and shifts
		// of 12, 6 and 0, giving F0 9F 98 80 with its lead.
		p_dst[k] = (uint8_t)(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
	}
	return p_dst + n;
}

CharString String::utf8() const {
	const int len = length();
	if (len == 0) {
		return CharString();
	}
	const char32_t *s = ptr();
	// The first pass measures and the second writes. Both must classify the code points in the
	// same way, or the bytes written would not fit the size reserved here.
	int64_t bytes = 0;
	int i = 0;
	while (i < len) {
		// The block test reads 16 cells, so that many must be left. When it fails, one code point
		// is handled alone and the test is tried again at the next.
		if (len - i >= 16 && is_ascii_code_points16(s + i)) {
			bytes += 16;
			i += 16;
			continue;
		}
		bytes += utf8_sequence_length((uint32_t)s[i++]);
	}
	CharString cs;
	FAIL_COND_V(bytes + 1 >= 0x40000000, cs);
	if (cs.resize((int)bytes + 1) != OK) {
		return cs;
	}
	uint8_t *dst = (uint8_t *)cs.ptrw();
	i = 0;
	while (i < len) {
		if (len - i >= 16 && is_ascii_code_points16(s + i)) {
			narrow_ascii16(s + i, dst);
			dst += 16;
			i += 16;
			continue;
		}
		dst = write_utf8(dst, (uint32_t)s[i++]);
	}
	*dst = 0;
	return cs;
}

// Drops the error flag of parse_utf8: malformed input gives an empty string, and the reason is
// only printed.
String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

static void unicode_error(const char *p_reason) {
	print_line(String("Unicode error: ") + p_reason);
}

// Sequence length by lead byte: 1 to 6, 0 for a byte that cannot start a
// sequence (a continuation byte, FE, FF), -1 for the overlong leads C0, C1.
static constexpr struct Utf8LeadTable {
	int8_t len[256];
	constexpr Utf8LeadTable() : len() {
		for (int c = 0; c < 256; c++) {
			// C0 and C1 could only begin two-byte forms of values below 0x80, which one byte
			// already holds.
			len[c] = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xC2 ? -1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : c < 0xFE ? 6 : 0;
		}
	}
} utf8_lead;

// Indexed by sequence length: the smallest value that really needs that many bytes.
// decode_sequence compares against it to find overlong forms.
static const uint32_t utf8_min_for_length[7] = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };

enum Utf8Status {
	UTF8_OK,
	UTF8_INVALID, // The form of a continuation byte is wrong.
	UTF8_OVERLONG,
};

// Decodes the sequence of p_n bytes at p (all present); r_cp gets its value.
static _FORCE_INLINE_ Utf8Status decode_sequence(const uint8_t *p, int p_n, uint32_t *r_cp) {
	uint32_t cp;
	uint32_t bad; // Non-zero when a byte is not of the form 10xxxxxx.
	if (p_n == 2) {
		// The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9. bad stays 0 because the top two bits of A9
		// are 10.
		cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
		bad = (p[1] & 0xC0) ^ 0x80;
	} else if (p_n == 3) {
		cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
		bad = ((p[1] & 0xC0) ^ 0x80) | ((p[2] & 0xC0) ^ 0x80);
	} else {
		// Keeps only the payload bits of the lead: with 4 bytes 0x7F >> 4 is 7, which leaves three
		// bits.
		cp = p[0] & (0x7F >> p_n);
		bad = 0;
		for (int k = 1; k < p_n; k++) {
			bad |= (p[k] & 0xC0) ^ 0x80;
			cp = (cp << 6) | (p[k] & 0x3F);
		}
	}
	*r_cp = cp;
	// Tested before the length rule, since cp means nothing when a continuation byte has the wrong
	// form.
	if (bad) {
		return UTF8_INVALID;
	}
	// Any value that a shorter form could hold is overlong.
	return cp < utf8_min_for_length[p_n] ? UTF8_OVERLONG : UTF8_OK;
}

// Number of bytes in [p, end) that are not continuation bytes: the number of
// code points, if the text is well formed.
static size_t count_sequence_starts(const uint8_t *p, const uint8_t *end) {
	size_t count = 0;
#if defined(__SSE2__)
	const __m128i mask = _mm_set1_epi8((char)0xC0);
	const __m128i cont = _mm_set1_epi8((char)0x80);
	const __m128i zero = _mm_setzero_si128();
	while (end - p >= 16) {
		// Per-lane byte counters of continuation bytes, summed before they
		// can wrap (at most 255 blocks).
		size_t blocks = MIN<size_t>((size_t)(end - p) / 16, 255);
		__m128i acc = zero;
		for (size_t b = 0; b < blocks; b++) {
			__m128i v = _mm_and_si128(_mm_loadu_si128((const __m128i *)p), mask);
			// A match is 0xFF, that is -1, so subtracting it adds one to the counter of that lane.
			// After 255 blocks a lane can hold 255 at most.
			acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, cont));
			p += 16;
		}
		// Against zero this adds up each half of eight lanes. The two sums, at most 8 * 255 = 2040
		// each, lie in the low 32 bits and in 16-bit word 4.
		__m128i sums = _mm_sad_epu8(acc, zero);
		size_t conts = (size_t)_mm_cvtsi128_si32(sums) + (size_t)_mm_extract_epi16(sums, 4);
		count += blocks * 16 - conts;
	}
#endif
	// Handles the last bytes that do not fill a block, or all of them without SSE2.
	for (; p < end; p++) {
		count += (*p & 0xC0) != 0x80;
	}
	return count;
}

// One validating pass over well-formed text, the usual case. Any fault makes
// it give up (returning false) so that the exact pass reports it.
static bool decode_utf8_fast(const uint8_t *p, const uint8_t *end, char32_t *dst) {
	// The count of sequence starts bounds what is written: every write below
	// consumes at least one start that the count included.
	while (p < end) {
		uint8_t c = *p;
		if (c < 0x80) {
			if (end - p >= 16 && is_ascii_bytes16(p)) {
				widen_ascii16(p, dst);
				dst += 16;
				p += 16;
			} else {
				*dst++ = c;
				p++;
			}
			continue;
		}
		int n = utf8_lead.len[c];
		uint32_t cp;
		// The order of the tests matters: the lead must be valid and all n bytes present before
		// decode_sequence reads them.
		if (n <= 0 || end - p < n || decode_sequence(p, n, &cp) != UTF8_OK) {
			return false;
		}
		*dst++ = cp;
		p += n;
	}
	*dst = 0;
	return true;
}

// The exact two passes that name the fault: first lead bytes and lengths
// ("invalid skip", "overlong rejected", "no space left"), then the
// continuation bytes and overlong forms.
static const char *find_utf8_fault(const uint8_t *p_src, const uint8_t *p_end) {
	for (const uint8_t *p = p_src; p < p_end;) {
		int n = utf8_lead.len[*p];
		if (n <= 0) {
			return n < 0 ? "overlong rejected" : "invalid skip";
		}
		if (p_end - p < n) {
			return "no space left";
		}
		p += n;
	}
	// The first loop has shown that every sequence, by its lead byte, ends within p_end. This loop
	// takes the same steps, so it can read n bytes without another bound check.
	for (const uint8_t *p = p_src; p < p_end;) {
		int n = utf8_lead.len[*p];
		uint32_t cp;
		Utf8Status st = n == 1 ? UTF8_OK : decode_sequence(p, n, &cp);
		if (st == UTF8_INVALID) {
			return "invalid utf8";
		}
		if (st == UTF8_OVERLONG) {
			return "invalid utf8 overlong";
		}
		p += n;
	}
	return nullptr;
}

// Returns true on failure and false on success. Null input and malformed text leave the string
// empty and return true; empty input is a success.
bool String::parse_utf8(const char *p_utf8, int p_len) {
	clear();
	if (!p_utf8) {
		return true;
	}
	const uint8_t *src = (const uint8_t *)p_utf8;
	// The text ends at p_len bytes or at the first zero byte, whichever
	// comes first; a negative length means the first zero.
	if (p_len < 0) {
		p_len = (int)MIN<size_t>(strlen(p_utf8), INT32_MAX);
	}
	// Skipped before the search for a zero byte, so text that holds nothing but the mark counts as
	// empty.
	if (p_len >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
		src += 3; // Byte-order mark.
		p_len -= 3;
	}
	const uint8_t *end = (const uint8_t *)memchr(src, 0, p_len);
	if (!end) {
		end = src + p_len;
	}
	if (end == src) {
		return false;
	}

	// Well-formed text has one code point for each sequence start, so the buffer gets its exact
	// size before decoding.
	const size_t count = count_sequence_starts(src, end);
	FAIL_COND_V(count + 1 > (size_t)MAX_STRING_CELLS, true);
	if (resize((int)count + 1) != OK) {
		return true;
	}
	if (decode_utf8_fast(src, end, ptrw())) {
		return false;
	}
	// Throws away what the fast pass had written before it met the fault; the bytes are then
	// scanned again only to name the reason.
	clear();
	const char *fault = find_utf8_fault(src, end);
	unicode_error(fault ? fault : "invalid utf8");
	return true;
}
