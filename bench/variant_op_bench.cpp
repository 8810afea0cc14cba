// Variant::evaluate on the pairs the script interpreter runs most. Each
// iteration is one evaluate into a result that is reused, as the
// interpreter's stack slots are; the time reported is per evaluate.
#include "core/variant/variant.h"

#include <benchmark/benchmark.h>

namespace {

void run(benchmark::State &p_state, Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant ret;
	bool valid = false;
	for (auto _ : p_state) {
		Variant::evaluate(p_op, p_a, p_b, ret, valid);
		benchmark::DoNotOptimize(ret);
		benchmark::DoNotOptimize(valid);
	}
	if (!valid) {
		p_state.SkipWithError("the pair was not valid");
	}
}

void BM_IntAdd(benchmark::State &p_state) {
	run(p_state, Variant::OP_ADD, 40, 2);
}
BENCHMARK(BM_IntAdd);

void BM_RealMultiply(benchmark::State &p_state) {
	run(p_state, Variant::OP_MULTIPLY, 1.5, 4.0);
}
BENCHMARK(BM_RealMultiply);

void BM_Vector2Add(benchmark::State &p_state) {
	run(p_state, Variant::OP_ADD, Vector2(1, 2), Vector2(3, 4));
}
BENCHMARK(BM_Vector2Add);

void BM_IntLess(benchmark::State &p_state) {
	run(p_state, Variant::OP_LESS, 1, 2);
}
BENCHMARK(BM_IntLess);

// Allocates the joined text on every call.
void BM_StringAdd(benchmark::State &p_state) {
	run(p_state, Variant::OP_ADD, "player_", "one");
}
BENCHMARK(BM_StringAdd);

// The same concatenation on bare Strings: the floor under BM_StringAdd.
void BM_StringAddDirect(benchmark::State &p_state) {
	const String a = "player_";
	const String b = "one";
	String ret;
	for (auto _ : p_state) {
		ret = a + b;
		benchmark::DoNotOptimize(ret);
	}
}
BENCHMARK(BM_StringAddDirect);

// The value sought is the last of four elements, so every element is compared.
void BM_InSmallArray(benchmark::State &p_state) {
	Array arr;
	arr.push_back(1);
	arr.push_back(2.5);
	arr.push_back("three");
	arr.push_back(4);
	run(p_state, Variant::OP_IN, 4, arr);
}
BENCHMARK(BM_InSmallArray);

} // namespace
