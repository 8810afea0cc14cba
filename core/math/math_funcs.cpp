#include "core/math/math_funcs.h"

#include "core/error/error_macros.h"
#include "core/math/random_pcg.h"

int Math::posmod(int p_x, int p_y) {
	FAIL_COND_V(p_y == 0, 0);
	// INT_MIN % -1 traps on x86 although the remainder is plainly 0.
	if (p_y == -1) {
		return 0;
	}
	// C++ % takes the sign of p_x: -7 % 3 is -1, which the lift below turns into 2.
	int value = p_x % p_y;
	if (value < 0 && p_y > 0) {
		value += p_y;
	}
	return value;
}

double Math::smoothstep(double p_from, double p_to, double p_s) {
	if (is_equal_approx((real_t)p_from, (real_t)p_to)) {
		return p_from;
	}
	double s = (p_s - p_from) / (p_to - p_from);
	if (s < 0.0) {
		return 0.0;
	}
	if (s > 1.0) {
		return 1.0;
	}
	// The cubic has zero slope at both ends, so the ramp joins the clamped parts without a kink; s
	// = 0.25 gives 0.0625 * 2.5 = 0.15625.
	return s * s * (3.0 - 2.0 * s);
}

float Math::smoothstep(float p_from, float p_to, float p_s) {
	if (is_equal_approx(p_from, p_to)) {
		return p_from;
	}
	float s = (p_s - p_from) / (p_to - p_from);
	if (s < 0.0f) {
		return 0.0f;
	}
	if (s > 1.0f) {
		return 1.0f;
	}
	return s * s * (3.0f - 2.0f * s);
}

double Math::dectime(double p_value, double p_amount, double p_step) {
	double magnitude = ::fabs(p_value) - p_amount * p_step;
	if (magnitude < 0) {
		magnitude = 0;
	}
	return p_value < 0 ? -magnitude : magnitude;
}

int64_t Math::wrapi(int64_t p_value, int64_t p_min, int64_t p_max) {
	// Differences and sums go through uint64_t, which wraps by definition.
	const int64_t range = (int64_t)((uint64_t)p_max - (uint64_t)p_min);
	// Every value is congruent to 0 modulo 1, and INT64_MIN % -1 would trap.
	if (range == 0 || range == 1 || range == -1) {
		return p_min;
	}
	const int64_t offset = (int64_t)((uint64_t)p_value - (uint64_t)p_min) % range;
	const int64_t lifted = (int64_t)((uint64_t)offset + (uint64_t)range) % range;
	return (int64_t)((uint64_t)p_min + (uint64_t)lifted);
}

double Math::wrapf(double p_value, double p_min, double p_max) {
	double range = p_max - p_min;
	if (is_zero_approx((real_t)range)) {
		return p_min;
	}
	// floor rounds down for negatives too, so -0.5 in [0, 2) subtracts 2 * -1 and gives 1.5.
	return p_value - range * ::floor((p_value - p_min) / range);
}

float Math::wrapf(float p_value, float p_min, float p_max) {
	float range = p_max - p_min;
	if (is_zero_approx(range)) {
		return p_min;
	}
	return p_value - range * ::floorf((p_value - p_min) / range);
}

double Math::ease(double p_x, double p_c) {
	if (p_x < 0) {
		p_x = 0;
	} else if (p_x > 1.0) {
		p_x = 1.0;
	}
	if (p_c > 0) {
		if (p_c < 1.0) {
			return 1.0 - ::pow(1.0 - p_x, 1.0 / p_c);
		}
		return ::pow(p_x, p_c);
	}
	if (p_c < 0) {
		// Two mirrored halves meeting at 0.5: with p_c = -2, 0.25 gives 0.125 and 0.75 gives
		// 0.875.
		if (p_x < 0.5) {
			return ::pow(p_x * 2.0, -p_c) * 0.5;
		}
		return (1.0 - ::pow(1.0 - (p_x - 0.5) * 2.0, -p_c)) * 0.5 + 0.5;
	}
	return 0;
}

int Math::step_decimals(double p_step) {
	static const int MAX_DECIMALS = 10;
	// Slightly below each power of ten, so a step such as 0.1 stored as
	// 0.09999999... still counts as one decimal.
	static const double thresholds[MAX_DECIMALS] = {
		0.9999,
		0.09999,
		0.009999,
		0.0009999,
		0.00009999,
		0.000009999,
		0.0000009999,
		0.00000009999,
		0.000000009999,
		0.0000000009999,
	};
	double magnitude = ::fabs(p_step);
	double integer_part = 0;
	// Truncating through a 32-bit int; out-of-range magnitudes have no
	// fraction worth counting at double precision anyway.
	if (magnitude < 2147483647.0) {
		integer_part = (double)(int)magnitude;
	} else {
		return 0;
	}
	double fraction = magnitude - integer_part;
	for (int i = 0; i < MAX_DECIMALS; i++) {
		// The first threshold reached wins: 0.25 misses 0.9999 but passes 0.09999, giving 1. A
		// fraction of 0.9999 or more counts as whole, and one below the last threshold gives 0.
		if (fraction >= thresholds[i]) {
			return i;
		}
	}
	return 0;
}

double Math::stepify(double p_value, double p_step) {
	if (p_step != 0) {
		// Halves go up, not away from zero as in round(): -2.5 with step 1 gives -2.
		p_value = ::floor(p_value / p_step + 0.5) * p_step;
	}
	return p_value;
}

float Math::stepify(float p_value, float p_step) {
	if (p_step != 0) {
		p_value = ::floorf(p_value / p_step + 0.5f) * p_step;
	}
	return p_value;
}

int Math::fast_ftoi(float p_x) {
	if (std::isnan(p_x)) {
		return 0;
	}
	// As a float this constant is 2^31, the first value too large for an int, hence >= and not >.
	if (p_x >= 2147483647.0f) {
		return 2147483647;
	}
	if (p_x <= -2147483648.0f) {
		return (-2147483647 - 1);
	}
	return (int)p_x;
}

uint32_t Math::rand() {
	return default_rand.rand();
}

float Math::randf() {
	return default_rand.randf();
}

double Math::random(double p_from, double p_to) {
	return default_rand.random(p_from, p_to);
}

float Math::random(float p_from, float p_to) {
	return default_rand.random(p_from, p_to);
}

void Math::seed(uint64_t p_seed) {
	default_rand.seed(p_seed);
}

uint32_t Math::rand_from_seed(uint64_t *p_seed) {
	RandomPCG rng(*p_seed, RandomPCG::DEFAULT_INC);
	// The state before the first draw is what the generator would output
	// from; it doubles as the next seed in the chain.
	uint64_t next = rng.get_state();
	uint32_t r = rng.rand();
	*p_seed = next;
	return r;
}
