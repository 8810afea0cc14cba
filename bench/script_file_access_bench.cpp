// The script-facing File against plain C stdio doing the same work on the
// same scratch file (in /tmp, so mostly the page cache). Counters: MB/s of
// the engine and of stdio, and their ratio (engine time / stdio time).
//
// Cases: get_buffer of an 8 MB file in one call (the buffer grows with what
// arrives); store_var then get_var of a 1 MB byte array against fwrite and
// fread of the same bytes; get_as_text of 1 MB of 64-byte lines against an
// fgets loop that joins them.
#include "core/bind/script_file_access.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "bench/bench_names.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double time_ns(F &&p_work) {
	Clock::time_point start = Clock::now();
	p_work();
	return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Brings the core classes up for one benchmark unless they are up already
// (and takes down only what it brought up), and installs the file creators.
class FileScope {
	bool owns_core = false;

public:
	std::string path;

	FileScope() {
		owns_core = bench_core_setup();
		register_script_file_access_types();
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
			DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
		}
		path = "/tmp/zv_script_file_bench_" + std::to_string((long)getpid()) + ".bin";
	}
	~FileScope() {
		unlink(path.c_str());
		if (owns_core) {
			unregister_core_types();
		}
	}
	String zpath() const { return String::utf8(path.c_str()); }
	void write(const std::string &p_bytes) const {
		FILE *f = fopen(path.c_str(), "wb");
		if (f) {
			fwrite(p_bytes.data(), 1, p_bytes.size(), f);
			fclose(f);
		}
	}
};

void report(benchmark::State &state, double p_engine_ns, double p_stdio_ns, double p_bytes) {
	double iters = (double)state.iterations();
	state.counters["engine_MB/s"] = p_bytes * iters / (p_engine_ns / 1e9) / 1e6;
	state.counters["stdio_MB/s"] = p_bytes * iters / (p_stdio_ns / 1e9) / 1e6;
	state.counters["ratio"] = p_engine_ns / p_stdio_ns;
}

void BM_File_GetBuffer8MB(benchmark::State &state) {
	FileScope scope;
	const int size = 8 << 20;
	scope.write(std::string((size_t)size, 'x'));
	std::vector<uint8_t> plain((size_t)size);
	double engine_ns = 0, stdio_ns = 0;
	for (auto _ : state) {
		engine_ns += time_ns([&] {
			Ref<_File> f = Ref<_File>(znew(_File));
			(void)f->open(scope.zpath(), _File::READ);
			PoolVector<uint8_t> data = f->get_buffer(size);
			benchmark::DoNotOptimize(data.size());
		});
		stdio_ns += time_ns([&] {
			FILE *f = fopen(scope.path.c_str(), "rb");
			size_t got = fread(plain.data(), 1, plain.size(), f);
			fclose(f);
			benchmark::DoNotOptimize(got);
		});
	}
	report(state, engine_ns, stdio_ns, size);
}
BENCHMARK(BM_File_GetBuffer8MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_File_StoreGetVar1MB(benchmark::State &state) {
	FileScope scope;
	const int size = 1 << 20;
	PoolVector<uint8_t> bytes;
	(void)bytes.resize(size);
	{
		PoolVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < size; i++) {
			w[i] = (uint8_t)(i * 31);
		}
	}
	const Variant value = bytes;
	std::vector<uint8_t> plain((size_t)size);
	double engine_ns = 0, stdio_ns = 0;
	for (auto _ : state) {
		engine_ns += time_ns([&] {
			Ref<_File> f = Ref<_File>(znew(_File));
			(void)f->open(scope.zpath(), _File::WRITE_READ);
			f->store_var(value);
			f->seek(0);
			Variant back = f->get_var();
			benchmark::DoNotOptimize(back.get_type());
		});
		stdio_ns += time_ns([&] {
			FILE *f = fopen(scope.path.c_str(), "wb+");
			uint32_t len = (uint32_t)size;
			fwrite(&len, 4, 1, f);
			fwrite(plain.data(), 1, plain.size(), f);
			fseek(f, 0, SEEK_SET);
			size_t got = fread(&len, 4, 1, f);
			got += fread(plain.data(), 1, len, f);
			fclose(f);
			benchmark::DoNotOptimize(got);
		});
	}
	report(state, engine_ns, stdio_ns, size);
}
BENCHMARK(BM_File_StoreGetVar1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_File_GetAsText1MB(benchmark::State &state) {
	FileScope scope;
	std::string text;
	while (text.size() < (1u << 20)) {
		text += std::string(63, 'a' + (char)(text.size() % 26)) + "\n";
	}
	scope.write(text);
	double engine_ns = 0, stdio_ns = 0;
	for (auto _ : state) {
		engine_ns += time_ns([&] {
			Ref<_File> f = Ref<_File>(znew(_File));
			(void)f->open(scope.zpath(), _File::READ);
			String all = f->get_as_text();
			benchmark::DoNotOptimize(all.length());
		});
		stdio_ns += time_ns([&] {
			FILE *f = fopen(scope.path.c_str(), "rb");
			std::string all;
			char line[256];
			while (fgets(line, sizeof(line), f)) {
				all += line;
			}
			fclose(f);
			benchmark::DoNotOptimize(all.size());
		});
	}
	report(state, engine_ns, stdio_ns, (double)text.size());
}
BENCHMARK(BM_File_GetAsText1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
