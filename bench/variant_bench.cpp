// Variant, Array and Dictionary against standard library peers. Each
// iteration runs the engine code and its peer on the same data; the counters
// give both times per operation and their ratio (engine / std, lower is
// better for the engine).
//
// Peers: copies of small values against a plain struct of the same payload,
// String values against std::u32string (the same code points, not short
// enough for the small-string buffer), Array values against a shared_ptr to
// a std::vector; Array append and index against std::vector<Variant>;
// Dictionary against std::unordered_map with the same Variant keys, hash and
// key equality (the goal: within 2x), and against a map of the native key
// type for reference.
#include "core/math/random_pcg.h"
#include "core/variant/variant.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double time_ns(F &&p_work) {
	Clock::time_point start = Clock::now();
	p_work();
	return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Accumulates the paired timings of one benchmark and reports them.
struct Paired {
	double engine_ns = 0;
	double peer_ns = 0;
	double native_ns = 0;
	int64_t ops = 0;

	void report(benchmark::State &p_state) const {
		p_state.counters["engine_ns_per_op"] = engine_ns / (double)ops;
		p_state.counters["std_ns_per_op"] = peer_ns / (double)ops;
		p_state.counters["ratio"] = engine_ns / peer_ns;
		if (native_ns > 0) {
			p_state.counters["ratio_vs_native_key"] = engine_ns / native_ns;
		}
	}
};

constexpr int COPIES = 1 << 16;

// Copies one value into every slot of a buffer, then destroys them all.
template <class T>
double copy_and_destroy(const T &p_value, std::vector<std::aligned_storage_t<sizeof(T), alignof(T)>> &r_slots) {
	return time_ns([&]() {
		for (auto &slot : r_slots) {
			new (&slot) T(p_value);
		}
		for (auto &slot : r_slots) {
			benchmark::DoNotOptimize(&slot);
			reinterpret_cast<T *>(&slot)->~T();
		}
	});
}

template <class V, class P>
void run_copy_pair(benchmark::State &p_state, const V &p_value, const P &p_peer) {
	std::vector<std::aligned_storage_t<sizeof(V), alignof(V)>> slots(COPIES);
	std::vector<std::aligned_storage_t<sizeof(P), alignof(P)>> peer_slots(COPIES);
	Paired pair;
	for (auto _ : p_state) {
		pair.engine_ns += copy_and_destroy(p_value, slots);
		pair.peer_ns += copy_and_destroy(p_peer, peer_slots);
		pair.ops += COPIES;
	}
	pair.report(p_state);
}

struct SmallPayload {
	uint32_t type;
	float v[4];
};

void BM_VariantCopySmall(benchmark::State &p_state) {
	run_copy_pair(p_state, Variant(Vector3(1, 2, 3)), SmallPayload{ 7, { 1, 2, 3, 0 } });
}
BENCHMARK(BM_VariantCopySmall);

// The four math values too large for the payload; the peer copies the plain struct.
void BM_VariantCopyMath(benchmark::State &p_state) {
	const Basis b(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	switch (p_state.range(0)) {
		case 0:
			p_state.SetLabel("Transform2D");
			run_copy_pair(p_state, Variant(Transform2D(1, 2, 3, 4, 5, 6)), Transform2D(1, 2, 3, 4, 5, 6));
			break;
		case 1:
			p_state.SetLabel("AABB");
			run_copy_pair(p_state, Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
			break;
		case 2:
			p_state.SetLabel("Basis");
			run_copy_pair(p_state, Variant(b), b);
			break;
		default:
			p_state.SetLabel("Transform");
			run_copy_pair(p_state, Variant(Transform(b, Vector3(1, 2, 3))), Transform(b, Vector3(1, 2, 3)));
			break;
	}
}
BENCHMARK(BM_VariantCopyMath)->DenseRange(0, 3);

// One copy at a time, freed before the next: a temporary, an argument.
void BM_VariantCopyMathOneAtATime(benchmark::State &p_state) {
	const Basis b(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	const Variant values[] = { Transform2D(1, 2, 3, 4, 5, 6), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), b, Transform(b, Vector3(1, 2, 3)) };
	const Variant &v = values[p_state.range(0)];
	p_state.SetLabel(Variant::get_type_name(v.get_type()).utf8().get_data());
	for (auto _ : p_state) {
		Variant copy = v;
		benchmark::DoNotOptimize(&copy);
	}
	p_state.SetItemsProcessed(p_state.iterations());
}
BENCHMARK(BM_VariantCopyMathOneAtATime)->DenseRange(0, 3);

void BM_VariantCopyString(benchmark::State &p_state) {
	const char *text = "a text long enough to live outside any small buffer";
	std::u32string peer;
	for (const char *c = text; *c; c++) {
		peer += (char32_t)*c;
	}
	// The engine's string is shared on copy; the standard one is copied.
	run_copy_pair(p_state, Variant(String(text)), peer);
}
BENCHMARK(BM_VariantCopyString);

void BM_VariantCopyArray(benchmark::State &p_state) {
	Array a;
	for (int i = 0; i < 16; i++) {
		a.push_back(i);
	}
	auto peer = std::make_shared<std::vector<Variant>>(16);
	run_copy_pair(p_state, Variant(a), peer);
}
BENCHMARK(BM_VariantCopyArray);

constexpr int ARRAY_COUNT = 1000000;

void BM_ArrayAppendAndIndex(benchmark::State &p_state) {
	Paired pair;
	int64_t sum = 0;
	for (auto _ : p_state) {
		pair.engine_ns += time_ns([&]() {
			Array a;
			for (int i = 0; i < ARRAY_COUNT; i++) {
				a.push_back(i);
			}
			for (int i = 0; i < ARRAY_COUNT; i++) {
				sum += (int64_t)a[i];
			}
		});
		pair.peer_ns += time_ns([&]() {
			std::vector<Variant> v;
			for (int i = 0; i < ARRAY_COUNT; i++) {
				v.push_back(i);
			}
			for (int i = 0; i < ARRAY_COUNT; i++) {
				sum += (int64_t)v[i];
			}
		});
		pair.ops += ARRAY_COUNT;
	}
	benchmark::DoNotOptimize(sum);
	pair.report(p_state);
}
BENCHMARK(BM_ArrayAppendAndIndex)->Unit(benchmark::kMillisecond);

struct StdVariantHash {
	size_t operator()(const Variant &p_v) const { return p_v.hash(); }
};
struct StdVariantEqual {
	bool operator()(const Variant &p_a, const Variant &p_b) const { return p_a.hash_compare(p_b); }
};
typedef std::unordered_map<Variant, Variant, StdVariantHash, StdVariantEqual> StdVariantMap;

// Distinct int keys in a shuffled order spread over the int range.
const std::vector<int64_t> &int_keys() {
	static const std::vector<int64_t> keys = [] {
		std::vector<int64_t> k(1000000);
		for (size_t i = 0; i < k.size(); i++) {
			k[i] = (int64_t)(uint32_t)((uint32_t)i * 2654435761u);
		}
		RandomPCG rng(11, 3);
		for (size_t i = k.size() - 1; i > 0; i--) {
			std::swap(k[i], k[rng.rand((uint32_t)i + 1)]);
		}
		return k;
	}();
	return keys;
}

const std::vector<std::string> &string_keys() {
	static const std::vector<std::string> keys = [] {
		std::vector<std::string> k(200000);
		for (size_t i = 0; i < k.size(); i++) {
			k[i] = "key_" + std::to_string(i * 7919);
		}
		return k;
	}();
	return keys;
}

template <class Key>
void run_dictionary(benchmark::State &p_state, const std::vector<Variant> &p_keys, const std::vector<Key> &p_native) {
	Paired pair;
	int64_t found = 0;
	size_t n = p_keys.size();
	for (auto _ : p_state) {
		pair.engine_ns += time_ns([&]() {
			Dictionary d;
			for (size_t i = 0; i < n; i++) {
				d[p_keys[i]] = (int64_t)i;
			}
			for (size_t i = n; i-- > 0;) {
				found += d.getptr(p_keys[i]) != nullptr;
			}
		});
		pair.peer_ns += time_ns([&]() {
			StdVariantMap m;
			for (size_t i = 0; i < n; i++) {
				m[p_keys[i]] = (int64_t)i;
			}
			for (size_t i = n; i-- > 0;) {
				found += m.find(p_keys[i]) != m.end();
			}
		});
		pair.native_ns += time_ns([&]() {
			std::unordered_map<Key, int64_t> m;
			for (size_t i = 0; i < n; i++) {
				m[p_native[i]] = (int64_t)i;
			}
			for (size_t i = n; i-- > 0;) {
				found += m.find(p_native[i]) != m.end();
			}
		});
		pair.ops += (int64_t)n * 2;
	}
	benchmark::DoNotOptimize(found);
	pair.report(p_state);
}

void BM_DictionaryIntKeys(benchmark::State &p_state) {
	const std::vector<int64_t> &native = int_keys();
	std::vector<Variant> keys(native.begin(), native.end());
	run_dictionary(p_state, keys, native);
}
BENCHMARK(BM_DictionaryIntKeys)->Unit(benchmark::kMillisecond);

void BM_DictionaryStringKeys(benchmark::State &p_state) {
	const std::vector<std::string> &native = string_keys();
	std::vector<Variant> keys;
	keys.reserve(native.size());
	for (const std::string &s : native) {
		keys.push_back(String(s.c_str()));
	}
	run_dictionary(p_state, keys, native);
}
BENCHMARK(BM_DictionaryStringKeys)->Unit(benchmark::kMillisecond);

} // namespace
