// Math: the scalar functions of the engine, in single and double precision.
// Script numbers are doubles while the vector types hold real_t (float), so
// most functions come in both widths; the approximate comparisons exist only
// at real_t precision because that is the precision the tolerance is tuned for.
#pragma once

#include "core/math/math_defs.h"
#include "core/math/random_pcg.h"
#include "core/typedefs.h"

#include <cmath>
#include <cstdint>

class Math {
  public:
	static _FORCE_INLINE_ double sin(double p_x) { return ::sin(p_x); }
	static _FORCE_INLINE_ float sin(float p_x) { return ::sinf(p_x); }
	static _FORCE_INLINE_ double cos(double p_x) { return ::cos(p_x); }
	static _FORCE_INLINE_ float cos(float p_x) { return ::cosf(p_x); }
	static _FORCE_INLINE_ double tan(double p_x) { return ::tan(p_x); }
	static _FORCE_INLINE_ float tan(float p_x) { return ::tanf(p_x); }
	static _FORCE_INLINE_ double sinh(double p_x) { return ::sinh(p_x); }
	static _FORCE_INLINE_ float sinh(float p_x) { return ::sinhf(p_x); }
	static _FORCE_INLINE_ double cosh(double p_x) { return ::cosh(p_x); }
	static _FORCE_INLINE_ float cosh(float p_x) { return ::coshf(p_x); }
	static _FORCE_INLINE_ double tanh(double p_x) { return ::tanh(p_x); }
	static _FORCE_INLINE_ float tanh(float p_x) { return ::tanhf(p_x); }
	static _FORCE_INLINE_ double asin(double p_x) { return ::asin(p_x); }
	static _FORCE_INLINE_ float asin(float p_x) { return ::asinf(p_x); }
	static _FORCE_INLINE_ double acos(double p_x) { return ::acos(p_x); }
	static _FORCE_INLINE_ float acos(float p_x) { return ::acosf(p_x); }
	static _FORCE_INLINE_ double atan(double p_x) { return ::atan(p_x); }
	static _FORCE_INLINE_ float atan(float p_x) { return ::atanf(p_x); }
	static _FORCE_INLINE_ double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
	static _FORCE_INLINE_ float atan2(float p_y, float p_x) { return ::atan2f(p_y, p_x); }

	static _FORCE_INLINE_ double sqrt(double p_x) { return ::sqrt(p_x); }
	static _FORCE_INLINE_ float sqrt(float p_x) { return ::sqrtf(p_x); }
	static _FORCE_INLINE_ double pow(double p_x, double p_y) { return ::pow(p_x, p_y); }
	static _FORCE_INLINE_ float pow(float p_x, float p_y) { return ::powf(p_x, p_y); }
	static _FORCE_INLINE_ double log(double p_x) { return ::log(p_x); }
	static _FORCE_INLINE_ float log(float p_x) { return ::logf(p_x); }
	static _FORCE_INLINE_ double exp(double p_x) { return ::exp(p_x); }
	static _FORCE_INLINE_ float exp(float p_x) { return ::expf(p_x); }

	static _FORCE_INLINE_ double fmod(double p_x, double p_y) { return ::fmod(p_x, p_y); }
	static _FORCE_INLINE_ float fmod(float p_x, float p_y) { return ::fmodf(p_x, p_y); }
	static _FORCE_INLINE_ double floor(double p_x) { return ::floor(p_x); }
	static _FORCE_INLINE_ float floor(float p_x) { return ::floorf(p_x); }
	static _FORCE_INLINE_ double ceil(double p_x) { return ::ceil(p_x); }
	static _FORCE_INLINE_ float ceil(float p_x) { return ::ceilf(p_x); }
	// Halves round away from zero: round(2.5) is 3, round(-2.5) is -3.
	static _FORCE_INLINE_ double round(double p_x) { return ::round(p_x); }
	static _FORCE_INLINE_ float round(float p_x) { return ::roundf(p_x); }

	static _FORCE_INLINE_ bool is_nan(double p_x) { return std::isnan(p_x); }
	static _FORCE_INLINE_ bool is_nan(float p_x) { return std::isnan(p_x); }
	static _FORCE_INLINE_ bool is_inf(double p_x) { return std::isinf(p_x); }
	static _FORCE_INLINE_ bool is_inf(float p_x) { return std::isinf(p_x); }

	static _FORCE_INLINE_ double abs(double p_x) { return ::fabs(p_x); }
	static _FORCE_INLINE_ float abs(float p_x) { return ::fabsf(p_x); }
	static _FORCE_INLINE_ int64_t abs(int64_t p_x) { return p_x < 0 ? (int64_t)(0 - (uint64_t)p_x) : p_x; }
	static _FORCE_INLINE_ int abs(int p_x) { return p_x < 0 ? (int)(0u - (unsigned)p_x) : p_x; }
	static _FORCE_INLINE_ double absd(double p_x) { return ::fabs(p_x); }
	static _FORCE_INLINE_ float absf(float p_x) { return ::fabsf(p_x); }

	// -1, 0 or 1; NaN gives 0.
	static _FORCE_INLINE_ double sign(double p_x) { return p_x > 0 ? 1.0 : (p_x < 0 ? -1.0 : 0.0); }
	static _FORCE_INLINE_ float sign(float p_x) { return p_x > 0 ? 1.0f : (p_x < 0 ? -1.0f : 0.0f); }
	static _FORCE_INLINE_ int64_t sign(int64_t p_x) { return p_x > 0 ? 1 : (p_x < 0 ? -1 : 0); }
	static _FORCE_INLINE_ int sign(int p_x) { return p_x > 0 ? 1 : (p_x < 0 ? -1 : 0); }

	// Remainder with the sign of the divisor, so the result lies in [0, b)
	// for a positive b: fposmod(-1.5, 1.0) is 0.5.
	static _FORCE_INLINE_ double fposmod(double p_x, double p_y) {
		double value = ::fmod(p_x, p_y);
		if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
			value += p_y;
		}
		return value;
	}
	static _FORCE_INLINE_ float fposmod(float p_x, float p_y) {
		float value = ::fmodf(p_x, p_y);
		if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
			value += p_y;
		}
		return value;
	}
	// Integer form: a negative remainder is lifted by a positive divisor
	// (posmod(-1, 3) is 2). A zero divisor reports and gives 0.
	static int posmod(int p_x, int p_y);

	static _FORCE_INLINE_ double deg2rad(double p_y) { return p_y * Math_PI / 180.0; }
	static _FORCE_INLINE_ float deg2rad(float p_y) { return p_y * (float)(Math_PI / 180.0); }
	static _FORCE_INLINE_ double rad2deg(double p_y) { return p_y * 180.0 / Math_PI; }
	static _FORCE_INLINE_ float rad2deg(float p_y) { return p_y * (float)(180.0 / Math_PI); }

	static _FORCE_INLINE_ double lerp(double p_from, double p_to, double p_weight) { return p_from + (p_to - p_from) * p_weight; }
	static _FORCE_INLINE_ float lerp(float p_from, float p_to, float p_weight) { return p_from + (p_to - p_from) * p_weight; }
	// Interpolates along the shorter way round the circle.
	static _FORCE_INLINE_ double lerp_angle(double p_from, double p_to, double p_weight) {
		double difference = ::fmod(p_to - p_from, Math_TAU);
		double distance = ::fmod(2.0 * difference, Math_TAU) - difference;
		return p_from + distance * p_weight;
	}
	static _FORCE_INLINE_ float lerp_angle(float p_from, float p_to, float p_weight) {
		float difference = ::fmodf(p_to - p_from, (float)Math_TAU);
		float distance = ::fmodf(2.0f * difference, (float)Math_TAU) - difference;
		return p_from + distance * p_weight;
	}
	static _FORCE_INLINE_ double inverse_lerp(double p_from, double p_to, double p_value) { return (p_value - p_from) / (p_to - p_from); }
	static _FORCE_INLINE_ float inverse_lerp(float p_from, float p_to, float p_value) { return (p_value - p_from) / (p_to - p_from); }
	static _FORCE_INLINE_ double range_lerp(double p_value, double p_istart, double p_istop, double p_ostart, double p_ostop) {
		return p_ostart + (p_ostop - p_ostart) * (p_value - p_istart) / (p_istop - p_istart);
	}
	static _FORCE_INLINE_ float range_lerp(float p_value, float p_istart, float p_istop, float p_ostart, float p_ostop) {
		return p_ostart + (p_ostop - p_ostart) * (p_value - p_istart) / (p_istop - p_istart);
	}
	static double smoothstep(double p_from, double p_to, double p_s);
	static float smoothstep(float p_from, float p_to, float p_s);

	static _FORCE_INLINE_ double move_toward(double p_from, double p_to, double p_delta) {
		if (::fabs(p_to - p_from) <= p_delta) {
			return p_to;
		}
		return p_to >= p_from ? p_from + p_delta : p_from - p_delta;
	}
	static _FORCE_INLINE_ float move_toward(float p_from, float p_to, float p_delta) {
		if (::fabsf(p_to - p_from) <= p_delta) {
			return p_to;
		}
		return p_to >= p_from ? p_from + p_delta : p_from - p_delta;
	}

	// Shrinks |value| by amount * step, stopping at zero; the sign is kept.
	static double dectime(double p_value, double p_amount, double p_step);

	static _FORCE_INLINE_ double linear2db(double p_linear) { return ::log(p_linear) * 8.6858896380650365530225783783321; }
	static _FORCE_INLINE_ float linear2db(float p_linear) { return ::logf(p_linear) * 8.6858896380650365530225783783321f; }
	static _FORCE_INLINE_ double db2linear(double p_db) { return ::exp(p_db * 0.11512925464970228420089957273422); }
	static _FORCE_INLINE_ float db2linear(float p_db) { return ::expf(p_db * 0.11512925464970228420089957273422f); }

	// Wraps into [min, max); an empty range gives min. wrapi is 64-bit
	// arithmetic that wraps instead of overflowing (so a span past INT64_MAX
	// wraps too), and a range of -1 or 1 gives min without dividing: it can
	// never trap, whatever the bounds.
	static int64_t wrapi(int64_t p_value, int64_t p_min, int64_t p_max);
	static double wrapf(double p_value, double p_min, double p_max);
	static float wrapf(float p_value, float p_min, float p_max);

	// x in [0, 1] through an easing curve: curve 1 is linear, above 1 eases
	// in, between 0 and 1 eases out, below 0 eases in and out, 0 is constant.
	static double ease(double p_x, double p_c);
	// Decimal places of a step: 0.01 gives 2, 0.25 gives 1, 3.0 gives 0.
	static int step_decimals(double p_step);
	// Rounds to the nearest multiple of step; a zero step leaves the value.
	static double stepify(double p_value, double p_step);
	static float stepify(float p_value, float p_step);
	static _FORCE_INLINE_ double snapped(double p_value, double p_step) { return stepify(p_value, p_step); }
	static _FORCE_INLINE_ float snapped(float p_value, float p_step) { return stepify(p_value, p_step); }

	// Smallest power of two not below the value; 0 gives 0 and values above
	// 2^31 give 0 (the next power does not fit).
	static _FORCE_INLINE_ uint32_t nearest_power_of_2(uint32_t p_x) { return next_power_of_2(p_x); }
	static _FORCE_INLINE_ uint32_t nearest_po2(uint32_t p_x) { return next_power_of_2(p_x); }

	// Exact equality first, so equal infinities compare equal; then a
	// tolerance relative to |a| that never drops below CMP_EPSILON.
	static _FORCE_INLINE_ bool is_equal_approx(real_t p_a, real_t p_b) {
		if (p_a == p_b) {
			return true;
		}
		real_t tolerance = (real_t)CMP_EPSILON * ::fabsf(p_a);
		if (tolerance < (real_t)CMP_EPSILON) {
			tolerance = (real_t)CMP_EPSILON;
		}
		return ::fabsf(p_a - p_b) < tolerance;
	}
	static _FORCE_INLINE_ bool is_equal_approx(real_t p_a, real_t p_b, real_t p_tolerance) {
		if (p_a == p_b) {
			return true;
		}
		return ::fabsf(p_a - p_b) < p_tolerance;
	}
	static _FORCE_INLINE_ bool is_zero_approx(real_t p_x) { return ::fabsf(p_x) < (real_t)CMP_EPSILON; }

	// Truncation toward zero that never hits the undefined float-to-int
	// conversion: NaN gives 0, out-of-range values saturate.
	static int fast_ftoi(float p_x);

	// The engine's global random generator, shared by scripts and
	// Array::shuffle; seeded with the defaults before any code runs. It has
	// no lock: concurrent draws are not serialised.
	static inline constinit RandomPCG default_rand;
	static uint32_t rand();
	static float randf();
	static double random(double p_from, double p_to);
	static float random(float p_from, float p_to);
	static void seed(uint64_t p_seed);
	// The script rand_seed(): one output of a fresh generator seeded with
	// *p_seed, which is advanced to the generator's next state.
	static uint32_t rand_from_seed(uint64_t *p_seed);
};
