// HashMap, OrderedHashMap, Map and Vector against their standard library peers: 1M inserts
// and 1M lookups of int keys. Each iteration runs the engine container and
// the standard one on the same keys; the reported time is the engine's, and
// the counters give both times and their ratio (engine / std, lower is
// better for the engine).
#include "core/containers/hash_map.h"
#include "core/containers/map.h"
#include "core/containers/ordered_hash_map.h"
#include "core/containers/vector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

constexpr int COUNT = 1000000;

// Distinct keys in random order: a permutation of 0..COUNT-1 spread over the
// int range by an odd multiplier (a bijection modulo 2^32).
std::vector<int> make_keys(uint64_t p_seed) {
	std::vector<int> keys(COUNT);
	for (int i = 0; i < COUNT; i++) {
		keys[i] = (int)((uint32_t)i * 2654435761u);
	}
	uint64_t s = p_seed;
	for (int i = COUNT - 1; i > 0; i--) {
		s = s * 6364136223846793005ull + 1442695040888963407ull;
		int j = (int)((s >> 33) % (uint64_t)(i + 1));
		std::swap(keys[i], keys[j]);
	}
	return keys;
}

const std::vector<int> &insert_keys() {
	static const std::vector<int> keys = make_keys(1);
	return keys;
}

// The same keys in another order, so lookups do not replay the insert order.
const std::vector<int> &lookup_keys() {
	static const std::vector<int> keys = make_keys(2);
	return keys;
}

const std::vector<int> &random_indices() {
	static const std::vector<int> indices = [] {
		std::vector<int> v = make_keys(3);
		for (int &i : v) {
			i = (int)((uint32_t)i % COUNT);
		}
		return v;
	}();
	return indices;
}

// The previous benchmark freed a million small nodes; the first large
// request afterwards makes malloc consolidate them all, which would be billed
// to whichever container happened to allocate first. Pay that here instead.
void settle_allocator() {
	void *block = malloc(64 << 20);
	benchmark::DoNotOptimize(block);
	free(block);
}

template <class F>
double seconds(F &&p_func) {
	auto start = std::chrono::steady_clock::now();
	p_func();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the engine and the standard version of one workload, taking turns
// at going first so neither always runs on the allocator state (freshly
// returned pages, reused blocks) the other leaves behind. Reports the engine
// time as the iteration time and both averages and their ratio as counters.
struct PairTimer {
	benchmark::State &state;
	double engine_total = 0;
	double std_total = 0;
	int round = 0;

	template <class E, class S>
	void run(E &&p_engine, S &&p_std) {
		double e, s;
		if (round++ % 2 == 0) {
			e = seconds(p_engine);
			s = seconds(p_std);
		} else {
			s = seconds(p_std);
			e = seconds(p_engine);
		}
		engine_total += e;
		std_total += s;
		state.SetIterationTime(e);
	}
	~PairTimer() {
		double n = (double)state.iterations();
		if (n == 0 || std_total == 0) {
			return;
		}
		state.counters["engine_ms"] = engine_total / n * 1e3;
		state.counters["std_ms"] = std_total / n * 1e3;
		state.counters["ratio"] = engine_total / std_total;
	}
};

void BM_HashMapInsert(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		HashMap<int, int> engine;
		std::unordered_map<int, int> standard;
		auto run_engine = [&] {
			for (int i = 0; i < COUNT; i++) {
				engine.set(keys[i], i);
			}
		};
		auto run_std = [&] {
			for (int i = 0; i < COUNT; i++) {
				standard.insert_or_assign(keys[i], i);
			}
		};
		timer.run(run_engine, run_std);
	}
}

void BM_HashMapLookup(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	const std::vector<int> &probes = lookup_keys();
	HashMap<int, int> engine;
	std::unordered_map<int, int> standard;
	for (int i = 0; i < COUNT; i++) {
		engine.set(keys[i], i);
		standard.insert_or_assign(keys[i], i);
	}
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		auto run_engine = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				const int *v = engine.getptr(probes[i]);
				sum += v ? *v : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		auto run_std = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				auto it = standard.find(probes[i]);
				sum += it != standard.end() ? it->second : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		timer.run(run_engine, run_std);
	}
}

// OrderedHashMap keeps insertion order on top of the hash lookup; its peer
// is the same std::unordered_map.
void BM_OrderedHashMapInsert(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		OrderedHashMap<int, int> engine;
		std::unordered_map<int, int> standard;
		auto run_engine = [&] {
			for (int i = 0; i < COUNT; i++) {
				engine.insert(keys[i], i);
			}
		};
		auto run_std = [&] {
			for (int i = 0; i < COUNT; i++) {
				standard.insert_or_assign(keys[i], i);
			}
		};
		timer.run(run_engine, run_std);
	}
}

// Half of the probes miss (keys + 1 are odd multiples the map never holds
// for most keys), as membership tests do.
void BM_OrderedHashMapLookup(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	const std::vector<int> &probes = lookup_keys();
	OrderedHashMap<int, int> engine;
	std::unordered_map<int, int> standard;
	for (int i = 0; i < COUNT; i++) {
		engine.insert(keys[i], i);
		standard.insert_or_assign(keys[i], i);
	}
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		auto run_engine = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				const int key = probes[i] + (i & 1);
				auto e = engine.find(key);
				sum += e ? e.value() : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		auto run_std = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				const int key = probes[i] + (i & 1);
				auto it = standard.find(key);
				sum += it != standard.end() ? it->second : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		timer.run(run_engine, run_std);
	}
}

void BM_MapInsert(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		Map<int, int> engine;
		std::map<int, int> standard;
		auto run_engine = [&] {
			for (int i = 0; i < COUNT; i++) {
				engine.insert(keys[i], i);
			}
		};
		auto run_std = [&] {
			for (int i = 0; i < COUNT; i++) {
				standard.insert_or_assign(keys[i], i);
			}
		};
		timer.run(run_engine, run_std);
	}
}

void BM_MapLookup(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	const std::vector<int> &probes = lookup_keys();
	Map<int, int> engine;
	std::map<int, int> standard;
	for (int i = 0; i < COUNT; i++) {
		engine.insert(keys[i], i);
		standard.insert_or_assign(keys[i], i);
	}
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		auto run_engine = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				const Map<int, int>::Element *el = engine.find(probes[i]);
				sum += el ? el->value() : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		auto run_std = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				auto it = standard.find(probes[i]);
				sum += it != standard.end() ? it->second : 0;
			}
			benchmark::DoNotOptimize(sum);
		};
		timer.run(run_engine, run_std);
	}
}

void BM_VectorPushBack(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		Vector<int> engine;
		std::vector<int> standard;
		auto run_engine = [&] {
			for (int i = 0; i < COUNT; i++) {
				engine.push_back(keys[i]);
			}
		};
		auto run_std = [&] {
			for (int i = 0; i < COUNT; i++) {
				standard.push_back(keys[i]);
			}
		};
		timer.run(run_engine, run_std);
		benchmark::DoNotOptimize(engine.ptr());
		benchmark::DoNotOptimize(standard.data());
	}
}

// Lookups in a vector are reads at random indices.
void BM_VectorRead(benchmark::State &state) {
	const std::vector<int> &keys = insert_keys();
	const std::vector<int> &indices = random_indices();
	Vector<int> engine;
	std::vector<int> standard;
	for (int i = 0; i < COUNT; i++) {
		engine.push_back(keys[i]);
		standard.push_back(keys[i]);
	}
	settle_allocator();
	PairTimer timer{ state };
	for (auto _ : state) {
		auto run_engine = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				sum += engine[indices[i]];
			}
			benchmark::DoNotOptimize(sum);
		};
		auto run_std = [&] {
			int64_t sum = 0;
			for (int i = 0; i < COUNT; i++) {
				sum += standard[indices[i]];
			}
			benchmark::DoNotOptimize(sum);
		};
		timer.run(run_engine, run_std);
	}
}

} // namespace

BENCHMARK(BM_HashMapInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_HashMapLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OrderedHashMapInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_OrderedHashMapLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_MapLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VectorPushBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VectorRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
