/*
 * Turns bytes into base64 text and back. Encoding packs three bytes into a 24-bit number and cuts
 * it into four 6-bit alphabet indexes; decoding collects four characters into the same number and
 * cuts that into bytes. Both reserve their output before writing through a raw pointer, and
 * decoding hands its buffer over only once the whole text has passed.
 */
#include "core/io/base64.h"

#include "core/error/error_macros.h"

static const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

String base64_encode(const uint8_t *p_data, int p_len) {
	if (p_len <= 0) {
		return String();
	}
	// Keeps out_len + 1 within an int: the longest input allowed, 1610612730 bytes, gives
	// 2147483640 characters plus the terminator.
	FAIL_COND_V((int64_t)p_len > (int64_t)INT32_MAX / 4 * 3 - 3, String());
	const int out_len = (p_len + 2) / 3 * 4;
	String ret;
	FAIL_COND_V(ret.resize(out_len + 1) != OK, String());
	char32_t *w = ret.ptrw();
	int o = 0;
	int i = 0;
	for (; i + 2 < p_len; i += 3) {
		const uint32_t v = ((uint32_t)p_data[i] << 16) | ((uint32_t)p_data[i + 1] << 8) | p_data[i + 2];
		w[o++] = BASE64_ALPHABET[(v >> 18) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 12) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 6) & 63];
		w[o++] = BASE64_ALPHABET[v & 63];
	}
	if (i < p_len) {
		// One or two bytes are left over. A single byte 77 gives the indexes 19 and 16, so the
		// text is TQ==.
		uint32_t v = (uint32_t)p_data[i] << 16;
		const bool two = i + 1 < p_len;
		if (two) {
			v |= (uint32_t)p_data[i + 1] << 8;
		}
		w[o++] = BASE64_ALPHABET[(v >> 18) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 12) & 63];
		w[o++] = two ? BASE64_ALPHABET[(v >> 6) & 63] : U'=';
		w[o++] = U'=';
	}
	w[o] = 0;
	return ret;
}

static _FORCE_INLINE_ int _base64_value(char32_t p_char) {
	if (p_char >= 'A' && p_char <= 'Z') {
		return (int)(p_char - 'A');
	}
	if (p_char >= 'a' && p_char <= 'z') {
		return (int)(p_char - 'a') + 26;
	}
	if (p_char >= '0' && p_char <= '9') {
		return (int)(p_char - '0') + 52;
	}
	if (p_char == '+') {
		return 62;
	}
	if (p_char == '/') {
		return 63;
	}
	return -1;
}

Error base64_decode(const String &p_text, Vector<uint8_t> &r_data) {
	const int len = p_text.length();
	const char32_t *src = p_text.get_data();
	Vector<uint8_t> out;
	// Four characters give at most three bytes.
	FAIL_COND_V(out.resize(len / 4 * 3 + 3) != OK, ERR_OUT_OF_MEMORY);
	uint8_t *w = out.ptrw();
	int o = 0;
	uint32_t acc = 0;
	int have = 0;
	int padding = 0;
	for (int i = 0; i < len; i++) {
		const char32_t ch = src[i];
		if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
			continue;
		}
		if (ch == '=') {
			padding++;
			continue;
		}
		const int v = _base64_value(ch);
		if (v < 0 || padding) {
			return ERR_INVALID_DATA; // Outside the alphabet, or data after the padding.
		}
		acc = (acc << 6) | (uint32_t)v;
		if (++have == 4) {
			w[o++] = (acc >> 16) & 0xFF;
			w[o++] = (acc >> 8) & 0xFF;
			w[o++] = acc & 0xFF;
			acc = 0;
			have = 0;
		}
	}
	// A final group of two or three characters carries one or two bytes.
	if (have == 1 || padding > 2 || (padding && have + padding != 4)) {
		// A lone character holds 6 bits, too few for a byte. Padding may be left out, but if
		// present it must fill the group to four.
		return ERR_INVALID_DATA;
	}
	if (have == 2) {
		// Two characters hold 12 bits and the low 4 are filler: TQ gives 1232, and 1232 >> 4 is
		// 77.
		w[o++] = (acc >> 4) & 0xFF;
	} else if (have == 3) {
		w[o++] = (acc >> 10) & 0xFF;
		w[o++] = (acc >> 2) & 0xFF;
	}
	FAIL_COND_V(out.resize(o) != OK, ERR_OUT_OF_MEMORY);
	r_data = out;
	return OK;
}
