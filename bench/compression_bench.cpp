// Throughput of the four block codecs on 1 MiB of text-like data (words from
// a small vocabulary, the shape of scene and script files), compressed in
// 4096-byte blocks as the compressed file stores it and in one block as the
// byte-array built-ins do. Bytes processed are uncompressed bytes, so the
// reported rate is MB/s of input for compression and of output for
// decompression; the "ratio" counter is compressed / uncompressed size.
#include "core/io/compression.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int DATA_SIZE = 1 << 20;

const std::vector<uint8_t> &sample() {
	static std::vector<uint8_t> data = [] {
		static const char *words[] = { "node ", "scene ", "physics_process ", "signal ", "emit ", "var ", "func ", "\n\t", "resource ", "0.5, ", "Vector2( ", "42 " };
		std::mt19937 rng(1234);
		std::vector<uint8_t> d;
		while ((int)d.size() < DATA_SIZE) {
			const char *w = words[rng() % 12];
			d.insert(d.end(), w, w + strlen(w));
		}
		d.resize(DATA_SIZE);
		return d;
	}();
	return data;
}

struct Packed {
	std::vector<uint8_t> bytes;
	std::vector<int> sizes; // Per block.
};

Packed pack(Compression::Mode p_mode, int p_block) {
	const std::vector<uint8_t> &src = sample();
	Packed p;
	std::vector<uint8_t> buf(Compression::get_max_compressed_buffer_size(p_block, p_mode));
	for (int ofs = 0; ofs < DATA_SIZE; ofs += p_block) {
		int n = Compression::compress(buf.data(), src.data() + ofs, p_block, p_mode);
		p.bytes.insert(p.bytes.end(), buf.begin(), buf.begin() + n);
		p.sizes.push_back(n);
	}
	return p;
}

void BM_Compress(benchmark::State &p_state) {
	Compression::Mode mode = (Compression::Mode)p_state.range(0);
	int block = (int)p_state.range(1);
	const std::vector<uint8_t> &src = sample();
	std::vector<uint8_t> buf(Compression::get_max_compressed_buffer_size(block, mode));
	int64_t total = 0;
	for (auto _ : p_state) {
		total = 0;
		for (int ofs = 0; ofs < DATA_SIZE; ofs += block) {
			total += Compression::compress(buf.data(), src.data() + ofs, block, mode);
		}
		benchmark::DoNotOptimize(total);
	}
	p_state.SetBytesProcessed(p_state.iterations() * (int64_t)DATA_SIZE);
	p_state.counters["ratio"] = (double)total / DATA_SIZE;
}

void BM_Decompress(benchmark::State &p_state) {
	Compression::Mode mode = (Compression::Mode)p_state.range(0);
	int block = (int)p_state.range(1);
	Packed p = pack(mode, block);
	std::vector<uint8_t> out(block);
	for (auto _ : p_state) {
		const uint8_t *src = p.bytes.data();
		for (int n : p.sizes) {
			int got = Compression::decompress(out.data(), block, src, n, mode);
			benchmark::DoNotOptimize(got);
			src += n;
		}
	}
	p_state.SetBytesProcessed(p_state.iterations() * (int64_t)DATA_SIZE);
}

void modes_and_blocks(benchmark::internal::Benchmark *p_bench) {
	p_bench->ArgNames({ "mode", "block" });
	for (int mode = 0; mode < 4; mode++) {
		p_bench->Args({ mode, 4096 });
		p_bench->Args({ mode, DATA_SIZE });
	}
	p_bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Compress)->Apply(modes_and_blocks);
BENCHMARK(BM_Decompress)->Apply(modes_and_blocks);
