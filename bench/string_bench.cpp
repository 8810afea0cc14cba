// Text benchmarks: UTF-8 decoding and encoding throughput, and number
// conversion against the C library. The *_VsLibc benchmarks time the engine
// and the C library on the same inputs in the same run and report the ratio
// (engine time / C time) in the "ratio" counter: below 1 the engine is faster.
#include "core/string/string.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

static constexpr size_t MIB = 1 << 20;

static std::string make_ascii_text() {
	std::string s;
	std::mt19937 rng(1);
	while (s.size() < MIB) {
		s += (char)(' ' + rng() % 95);
	}
	return s;
}

// Latin, accented Latin, Cyrillic, CJK and emoji in roughly equal parts, by
// characters: one to four bytes each.
static std::string make_mixed_text() {
	static const char *const pieces[] = { "plain text ", "caf\xC3\xA9 na\xC3\xAFve ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ", "\xF0\x9F\x98\x80\xF0\x9F\x8E\xAE " };
	std::string s;
	std::mt19937 rng(2);
	while (s.size() < MIB) {
		s += pieces[rng() % 5];
	}
	return s;
}

static void BM_ParseUtf8(benchmark::State &state, const std::string &p_text) {
	for (auto _ : state) {
		String s;
		bool failed = s.parse_utf8(p_text.data(), (int)p_text.size());
		benchmark::DoNotOptimize(failed);
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p_text.size());
}

static void BM_EncodeUtf8(benchmark::State &state, const std::string &p_text) {
	String s = String::utf8(p_text.data(), (int)p_text.size());
	for (auto _ : state) {
		CharString cs = s.utf8();
		benchmark::DoNotOptimize(cs.ptr());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p_text.size());
}

BENCHMARK_CAPTURE(BM_ParseUtf8, ascii_1mib, make_ascii_text())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseUtf8, mixed_1mib, make_mixed_text())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EncodeUtf8, ascii_1mib, make_ascii_text())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EncodeUtf8, mixed_1mib, make_mixed_text())->Unit(benchmark::kMicrosecond);

/* Numbers */

static std::vector<double> make_doubles() {
	std::vector<double> v;
	std::mt19937_64 rng(3);
	std::uniform_real_distribution<double> unit(-1.0, 1.0);
	for (int i = 0; i < 1024; i++) {
		// Magnitudes from 1e-6 to 1e9, the range game values live in.
		v.push_back(unit(rng) * std::pow(10.0, (int)(rng() % 16) - 6));
	}
	return v;
}

static std::vector<std::string> make_float_literals() {
	std::vector<std::string> lits;
	char buf[64];
	for (double d : make_doubles()) {
		snprintf(buf, sizeof(buf), "%.9g", d);
		lits.push_back(buf);
	}
	return lits;
}

static std::vector<std::string> make_int_literals() {
	std::vector<std::string> lits;
	std::mt19937_64 rng(4);
	for (int i = 0; i < 1024; i++) {
		lits.push_back(std::to_string((int64_t)(rng() >> (rng() % 60)) * ((i & 1) ? -1 : 1)));
	}
	return lits;
}

typedef std::chrono::steady_clock Clock;

// Runs the engine and the C form alternately over the same inputs and
// reports both times per call and their ratio.
template <class Engine, class Libc>
static void run_versus(benchmark::State &state, size_t p_count, Engine p_engine, Libc p_libc) {
	double engine_ns = 0;
	double libc_ns = 0;
	for (auto _ : state) {
		Clock::time_point t0 = Clock::now();
		for (size_t i = 0; i < p_count; i++) {
			p_engine(i);
		}
		Clock::time_point t1 = Clock::now();
		for (size_t i = 0; i < p_count; i++) {
			p_libc(i);
		}
		Clock::time_point t2 = Clock::now();
		engine_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
		libc_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
	}
	double calls = (double)state.iterations() * (double)p_count;
	state.counters["engine_ns"] = engine_ns / calls;
	state.counters["libc_ns"] = libc_ns / calls;
	state.counters["ratio"] = libc_ns > 0 ? engine_ns / libc_ns : 0;
}

static void BM_ToDouble_VsStrtod(benchmark::State &state) {
	std::vector<std::string> lits = make_float_literals();
	std::vector<String> strs;
	for (const std::string &l : lits) {
		strs.push_back(String(l.c_str()));
	}
	run_versus(
			state, lits.size(), [&](size_t i) { benchmark::DoNotOptimize(strs[i].to_double()); },
			[&](size_t i) { benchmark::DoNotOptimize(strtod(lits[i].c_str(), nullptr)); });
}
BENCHMARK(BM_ToDouble_VsStrtod);

static void BM_ToInt64_VsStrtoll(benchmark::State &state) {
	std::vector<std::string> lits = make_int_literals();
	std::vector<String> strs;
	for (const std::string &l : lits) {
		strs.push_back(String(l.c_str()));
	}
	run_versus(
			state, lits.size(), [&](size_t i) { benchmark::DoNotOptimize(strs[i].to_int64()); },
			[&](size_t i) { benchmark::DoNotOptimize(strtoll(lits[i].c_str(), nullptr, 10)); });
}
BENCHMARK(BM_ToInt64_VsStrtoll);

// The engine side includes building the String (an allocation); the C side
// only writes into a stack buffer.
static void BM_Num_VsSnprintf(benchmark::State &state) {
	std::vector<double> values = make_doubles();
	int decimals = (int)state.range(0);
	run_versus(
			state, values.size(), [&](size_t i) { benchmark::DoNotOptimize(String::num(values[i], decimals).ptr()); },
			[&](size_t i) {
				char buf[512];
				int n = decimals < 0 ? snprintf(buf, sizeof(buf), "%lf", values[i]) : snprintf(buf, sizeof(buf), "%.*lf", decimals, values[i]);
				benchmark::DoNotOptimize(n);
				benchmark::DoNotOptimize(buf);
			});
}
BENCHMARK(BM_Num_VsSnprintf)->Arg(-1)->Arg(3)->Arg(16);

static void BM_NumScientific_VsSnprintf(benchmark::State &state) {
	std::vector<double> values = make_doubles();
	run_versus(
			state, values.size(), [&](size_t i) { benchmark::DoNotOptimize(String::num_scientific(values[i]).ptr()); },
			[&](size_t i) {
				char buf[64];
				int n = snprintf(buf, sizeof(buf), "%lg", values[i]);
				benchmark::DoNotOptimize(n);
				benchmark::DoNotOptimize(buf);
			});
}
BENCHMARK(BM_NumScientific_VsSnprintf);

static void BM_Itos_VsSnprintf(benchmark::State &state) {
	std::vector<int64_t> values;
	for (const std::string &l : make_int_literals()) {
		values.push_back(strtoll(l.c_str(), nullptr, 10));
	}
	run_versus(
			state, values.size(), [&](size_t i) { benchmark::DoNotOptimize(itos(values[i]).ptr()); },
			[&](size_t i) {
				char buf[32];
				int n = snprintf(buf, sizeof(buf), "%lld", (long long)values[i]);
				benchmark::DoNotOptimize(n);
				benchmark::DoNotOptimize(buf);
			});
}
BENCHMARK(BM_Itos_VsSnprintf);

// Building text: a + b of two short texts (one new block each), and lines of
// 100 numbers appended in place with +=, against std::string doing the same.
static void BM_Concat_VsStdString(benchmark::State &state) {
	std::vector<String> texts;
	std::vector<std::string> std_texts;
	for (int i = 0; i < 1024; i++) {
		texts.push_back(itos(i * 7919));
		std_texts.push_back(std::to_string(i * 7919));
	}
	const String comma = ",";
	const std::string std_comma = ",";
	run_versus(
			state, texts.size(), [&](size_t i) { benchmark::DoNotOptimize((texts[i] + comma).ptr()); },
			[&](size_t i) { benchmark::DoNotOptimize((std_texts[i] + std_comma).data()); });
}
BENCHMARK(BM_Concat_VsStdString);

static void BM_LineBuilding_VsStdString(benchmark::State &state) {
	run_versus(
			state, 100,
			[&](size_t) {
				String line;
				for (int i = 0; i < 100; i++) {
					line += itos(i) + ",";
				}
				benchmark::DoNotOptimize(line.ptr());
			},
			[&](size_t) {
				std::string line;
				for (int i = 0; i < 100; i++) {
					line += std::to_string(i) + ",";
				}
				benchmark::DoNotOptimize(line.data());
			});
}
BENCHMARK(BM_LineBuilding_VsStdString);
