// The binary value encoding against memcpy of the same bytes, the physical
// limit of any encoder. Each iteration encodes (measuring pass plus writing
// pass, into a buffer kept between iterations as the packet peers keep
// theirs) or decodes one value, and copies the encoded bytes once with
// memcpy. Counters: MB/s of the engine and of memcpy over the encoded size,
// and their ratio (engine time / memcpy time; the goal for byte arrays is
// within 2x).
//
// Values: a 1 MB PoolByteArray, an Array of 100k ints, a Dictionary of 10k
// string keys (short texts, int values).
#include "core/io/variant_binary.h"
#include "core/variant/variant.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double time_ns(F &&p_work) {
	Clock::time_point start = Clock::now();
	p_work();
	return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

Variant make_bytes() {
	PoolVector<uint8_t> data;
	(void)data.resize(1 << 20);
	PoolVector<uint8_t>::Write w = data.write();
	for (int i = 0; i < (1 << 20); i++) {
		w[i] = (uint8_t)(i * 31);
	}
	return data;
}

Variant make_int_array() {
	Array a;
	(void)a.resize(100000);
	for (int i = 0; i < 100000; i++) {
		a[i] = i * 7 - 5000;
	}
	return a;
}

Variant make_string_dict() {
	Dictionary d;
	for (int i = 0; i < 10000; i++) {
		d[String("key_") + itos(i)] = i;
	}
	return d;
}

const Variant &value_for(int p_kind) {
	static const Variant bytes = make_bytes();
	static const Variant ints = make_int_array();
	static const Variant dict = make_string_dict();
	return p_kind == 0 ? bytes : (p_kind == 1 ? ints : dict);
}

void report(benchmark::State &p_state, double p_engine_ns, double p_memcpy_ns, size_t p_bytes) {
	const double total_bytes = (double)p_bytes * (double)p_state.iterations();
	p_state.counters["engine_MB/s"] = total_bytes / (p_engine_ns / 1e9) / 1e6;
	p_state.counters["memcpy_MB/s"] = total_bytes / (p_memcpy_ns / 1e9) / 1e6;
	p_state.counters["x_memcpy"] = p_engine_ns / p_memcpy_ns;
	p_state.SetBytesProcessed((int64_t)total_bytes);
}

void BM_Encode(benchmark::State &p_state) {
	const Variant &value = value_for((int)p_state.range(0));
	int len = 0;
	(void)encode_variant(value, nullptr, len);
	std::vector<uint8_t> buffer((size_t)len);
	std::vector<uint8_t> copy((size_t)len);
	(void)encode_variant(value, buffer.data(), len);

	double engine_ns = 0;
	double memcpy_ns = 0;
	for (auto _ : p_state) {
		engine_ns += time_ns([&] {
			int n = 0;
			(void)encode_variant(value, nullptr, n);
			(void)encode_variant_bounded(value, buffer.data(), (int)buffer.size(), n);
			benchmark::DoNotOptimize(n);
		});
		memcpy_ns += time_ns([&] {
			memcpy(copy.data(), buffer.data(), buffer.size());
			benchmark::DoNotOptimize(copy.data());
		});
		benchmark::ClobberMemory();
	}
	report(p_state, engine_ns, memcpy_ns, buffer.size());
}

void BM_Decode(benchmark::State &p_state) {
	const Variant &value = value_for((int)p_state.range(0));
	int len = 0;
	(void)encode_variant(value, nullptr, len);
	std::vector<uint8_t> buffer((size_t)len);
	std::vector<uint8_t> copy((size_t)len);
	(void)encode_variant(value, buffer.data(), len);

	double engine_ns = 0;
	double memcpy_ns = 0;
	for (auto _ : p_state) {
		engine_ns += time_ns([&] {
			Variant out;
			int used = 0;
			(void)decode_variant(out, buffer.data(), len, &used);
			benchmark::DoNotOptimize(used);
		});
		memcpy_ns += time_ns([&] {
			memcpy(copy.data(), buffer.data(), buffer.size());
			benchmark::DoNotOptimize(copy.data());
		});
		benchmark::ClobberMemory();
	}
	report(p_state, engine_ns, memcpy_ns, buffer.size());
}

} // namespace

// 0: 1 MB PoolByteArray, 1: Array of 100k ints, 2: Dictionary of 10k string keys.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
