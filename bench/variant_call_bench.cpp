// Built-in method calls on values through Variant::call_ptr, as the script
// interpreter makes them: the method name is a StringName made once, the
// result slot is reused. The time reported is per call; each engine case
// sits next to the same operation done directly in C++.
#include "core/error/error_macros.h"
#include "bench/bench_names.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void ensure_registry() {
	bench_names_setup();
	Variant::register_variant_methods();
}

void run(benchmark::State &p_state, Variant p_self, const char *p_method, std::initializer_list<Variant> p_args) {
	ensure_registry();
	StringName method = p_method;
	const Variant *args[5];
	int argc = 0;
	for (const Variant &a : p_args) {
		args[argc++] = &a;
	}
	Variant ret;
	Variant::CallError err;
	for (auto _ : p_state) {
		p_self.call_ptr(method, args, argc, &ret, err);
		benchmark::DoNotOptimize(ret);
	}
	if (err.error != Variant::CallError::CALL_OK) {
		p_state.SkipWithError("the call failed");
	}
}

void BM_Vector2Length(benchmark::State &p_state) {
	run(p_state, Vector2(3, 4), "length", {});
}
BENCHMARK(BM_Vector2Length);

void BM_Vector2LengthDirect(benchmark::State &p_state) {
	Vector2 v(3, 4);
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(v);
		real_t len = v.length();
		benchmark::DoNotOptimize(len);
	}
}
BENCHMARK(BM_Vector2LengthDirect);

// Two arguments converted, a vector result.
void BM_Vector2LinearInterpolate(benchmark::State &p_state) {
	run(p_state, Vector2(0, 0), "linear_interpolate", { Vector2(10, 20), 0.25 });
}
BENCHMARK(BM_Vector2LinearInterpolate);

// The second argument comes from the defaults.
void BM_StringFind(benchmark::State &p_state) {
	run(p_state, "the quick brown fox jumps over the lazy dog", "find", { "lazy" });
}
BENCHMARK(BM_StringFind);

// The same search without the dispatch, to separate the two costs.
void BM_StringFindEngineDirect(benchmark::State &p_state) {
	ensure_registry();
	String text = "the quick brown fox jumps over the lazy dog";
	String needle = "lazy";
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(text);
		int pos = text.find(needle);
		benchmark::DoNotOptimize(pos);
	}
}
BENCHMARK(BM_StringFindEngineDirect);

void BM_StringFindDirect(benchmark::State &p_state) {
	std::string text = "the quick brown fox jumps over the lazy dog";
	std::string needle = "lazy";
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(text);
		size_t pos = text.find(needle);
		benchmark::DoNotOptimize(pos);
	}
}
BENCHMARK(BM_StringFindDirect);

// A shared container changed in place: the receiver is a handle.
void BM_ArraySize(benchmark::State &p_state) {
	Array a;
	a.push_back(1);
	a.push_back(2);
	run(p_state, a, "size", {});
}
BENCHMARK(BM_ArraySize);

// The receiver of a method that changes it is written back each call.
void BM_PoolIntArraySet(benchmark::State &p_state) {
	PoolVector<int> ints;
	(void)ints.resize(16);
	run(p_state, ints, "set", { 3, 7 });
}
BENCHMARK(BM_PoolIntArraySet);

// The lookup of a name the type does not have.
void BM_UnknownMethod(benchmark::State &p_state) {
	ensure_registry();
	Variant self = Vector2(3, 4);
	StringName method = "no_such_method";
	Variant ret;
	Variant::CallError err;
	for (auto _ : p_state) {
		self.call_ptr(method, nullptr, 0, &ret, err);
		benchmark::DoNotOptimize(err);
	}
}
BENCHMARK(BM_UnknownMethod);

} // namespace
