// Number conversions shared by the text reader and writer: the writer checks
// its output with exactly the conversion the reader applies, so every real it
// writes reads back to the same bits.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>

// The math types keep 32-bit floats. Values past the largest float round to
// infinity here explicitly, because a plain cast is undefined for them. The
// threshold is the midpoint between the largest float and 2^128, which IEEE
// rounding (ties to even) already sends to infinity.
inline float narrow_to_real32(double p_value) {
	static constexpr double FLOAT_ROUNDS_TO_INF = 3.4028235677973366e+38;
	if (p_value >= FLOAT_ROUNDS_TO_INF) {
		return INFINITY;
	}
	if (p_value <= -FLOAT_ROUNDS_TO_INF) {
		return -INFINITY;
	}
	return (float)p_value;
}

// from_chars leaves the value alone when the number does not fit a double.
// The magnitude is then decided from the decimal exponent of the first
// significant digit: above zero it overflowed (infinity), otherwise it
// underflowed (zero), as strtod would give.
inline double out_of_range_real(const char *p_begin, const char *p_end) {
	const char *p = p_begin;
	bool negative = false;
	if (p < p_end && *p == '-') {
		negative = true;
		p++;
	}
	int64_t magnitude = 0;
	bool seen_significant = false;
	bool after_point = false;
	int64_t zeros_after_point = 0;
	for (; p < p_end && *p != 'e'; p++) {
		if (*p == '.') {
			after_point = true;
			continue;
		}
		if (!after_point) {
			if (*p != '0' || seen_significant) {
				seen_significant = true;
				if (magnitude < INT32_MAX) {
					magnitude++;
				}
			}
		} else if (!seen_significant) {
			if (*p == '0') {
				zeros_after_point++;
			} else {
				seen_significant = true;
				magnitude = -zeros_after_point;
			}
		}
	}
	int64_t exponent = 0;
	if (p < p_end && *p == 'e') {
		p++;
		bool exp_negative = false;
		if (p < p_end && (*p == '-' || *p == '+')) {
			exp_negative = *p == '-';
			p++;
		}
		for (; p < p_end && *p >= '0' && *p <= '9'; p++) {
			if (exponent < INT32_MAX) {
				exponent = exponent * 10 + (*p - '0');
			}
		}
		if (exp_negative) {
			exponent = -exponent;
		}
	}
	double result = (magnitude + exponent > 0) ? INFINITY : 0.0;
	return negative ? -result : result;
}

// The double a number token stands for. Text that holds no number reads as
// zero, like the C conversions.
inline double text_to_real(const char *p_begin, const char *p_end) {
	double value = 0.0;
	std::from_chars_result r = std::from_chars(p_begin, p_end, value, std::chars_format::general);
	if (r.ec == std::errc::result_out_of_range) {
		return out_of_range_real(p_begin, p_end);
	}
	if (r.ec != std::errc()) {
		return 0.0;
	}
	return value;
}
