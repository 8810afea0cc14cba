#include "core/math/random_pcg.h"

#include <cmath>

// The start-up seeding every fresh generator (and so the global one) gets.
static_assert(RandomPCG().get_state() == 0xa81d966e14d85c11ULL);
static_assert(RandomPCG().get_inc() == 0x280af6fdeecf029fULL);

uint32_t RandomPCG::rand(uint32_t p_bound) {
	if (p_bound == 0) {
		return 0;
	}
	// Rejecting the low values 2^32 mod bound makes every residue equally likely.
	uint32_t threshold = (-p_bound) % p_bound;
	for (;;) {
		uint32_t r = rand();
		if (r >= threshold) {
			return r % p_bound;
		}
	}
}

double RandomPCG::randd() {
	uint32_t e = rand();
	uint32_t h = rand();
	uint32_t l = rand();
	if (e == 0) {
		return 0.0;
	}
	uint64_t significand = (((uint64_t)(h | 0x80000000u)) << 32) | l | 1u;
	return std::ldexp((double)significand, -64 - __builtin_clz(e));
}

int RandomPCG::random(int p_from, int p_to) {
	if (p_from == p_to) {
		return p_from;
	}
	int lo = MIN(p_from, p_to);
	uint64_t span = (uint64_t)((int64_t)MAX(p_from, p_to) - lo) + 1;
	// The full 32-bit range takes a raw draw.
	uint32_t r = span > 0xFFFFFFFFull ? rand() : rand((uint32_t)span);
	return (int)((int64_t)lo + r);
}
