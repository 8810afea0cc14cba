// RandomPCG: the PCG32 generator (64-bit state, XSH-RR output, 32-bit
// results) behind every random draw of the engine. The one global generator
// that scripts and Array::shuffle share is Math::default_rand.
#pragma once

#include "core/typedefs.h"

class RandomPCG {
	uint64_t state = 0;
	uint64_t inc = 1;
	uint64_t current_seed = 0;
	uint64_t current_stream = 0;

public:
	static constexpr uint64_t MULTIPLIER = 6364136223846793005ULL;
	static constexpr uint64_t DEFAULT_SEED = 12047754176567800795ULL;
	static constexpr uint64_t DEFAULT_INC = 1442695040888963407ULL;

	// Constant-initialised, so the global generator is seeded before any
	// static constructor can draw from it.
	constexpr RandomPCG(uint64_t p_seed = DEFAULT_SEED, uint64_t p_stream = DEFAULT_INC) { seed(p_seed, p_stream); }

	// The generator's own seeding: increment = stream * 2 + 1, then one step
	// from state 0, the seed added, and one more step.
	constexpr void seed(uint64_t p_seed, uint64_t p_stream) {
		current_seed = p_seed;
		current_stream = p_stream;
		inc = (p_stream << 1u) | 1u;
		state = 0;
		rand();
		state += p_seed;
		rand();
	}
	// Reseeds on the current stream.
	constexpr void seed(uint64_t p_seed) { seed(p_seed, current_stream); }

	constexpr uint64_t get_seed() const { return current_seed; }
	constexpr uint64_t get_stream() const { return current_stream; }
	constexpr uint64_t get_state() const { return state; }
	constexpr uint64_t get_inc() const { return inc; }
	void set_state(uint64_t p_state) { state = p_state; }

	// The next 32-bit output.
	constexpr uint32_t rand() {
		uint64_t old = state;
		state = old * MULTIPLIER + inc;
		uint32_t xorshifted = (uint32_t)(((old >> 18u) ^ old) >> 27u);
		uint32_t rot = (uint32_t)(old >> 59u);
		return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
	}
	// Uniform in [0, p_bound) without modulo bias; 0 for a zero bound.
	uint32_t rand(uint32_t p_bound);

	// A double in [0, 1] with every bit of the 53-bit mantissa random, even
	// close to zero: the exponent comes from the leading zeros of one draw.
	double randd();
	// The next output scaled by 2^-32 at single precision.
	float randf() { return (float)rand() * (1.0f / 4294967296.0f); }

	double random(double p_from, double p_to) { return p_from + (p_to - p_from) * randd(); }
	float random(float p_from, float p_to) { return p_from + (p_to - p_from) * randf(); }
	int random(int p_from, int p_to);
};
