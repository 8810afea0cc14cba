// Cost of one empty frame of the loop, and the CPU share of an idle runtime
// with the default low-processor sleep.
#include "core/os/main_loop.h"
#include "main/main.h"
#include "platform/headless/os_server.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

namespace {

double process_cpu_seconds() {
	struct rusage ru;
	getrusage(RUSAGE_SELF, &ru);
	return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct RuntimeScope {
	OS_Server os;
	// By default a project that runs the plain main loop: the frame's own cost only.
	explicit RuntimeScope(const char *p_project = ZV_SOURCE_DIR "/tests/e2e/projects/minimal") {
		os.set_stdout_enabled(false);
		static char path_opt[] = "--path";
		char *argv[] = { path_opt, const_cast<char *>(p_project), nullptr };
		(void)Main::setup("zarvo", 2, argv);
		(void)Main::start();
		os.get_main_loop()->init();
	}
	~RuntimeScope() {
		os.get_main_loop()->finish();
		Main::cleanup();
	}
};

// Frame cost with the sleep set to 0: the loop's own overhead per frame.
void BM_EmptyFrame(benchmark::State &state) {
	RuntimeScope rt;
	rt.os.set_low_processor_usage_mode_sleep_usec(0);
	double cpu0 = process_cpu_seconds();
	int64_t frames = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Main::iteration());
		frames++;
	}
	state.counters["cpu_us_per_frame"] = (process_cpu_seconds() - cpu0) * 1e6 / (double)frames;
}
BENCHMARK(BM_EmptyFrame);

// A thousand scripted nodes with _process and _physics_process, each
// emitting a signal nobody is connected to: the tree's per-node callbacks.
void BM_FrameThousandProcessingNodes(benchmark::State &state) {
	RuntimeScope rt(ZV_SOURCE_DIR "/bench/projects/process_nodes");
	rt.os.set_low_processor_usage_mode_sleep_usec(0);
	for (int i = 0; i < 3; i++) {
		(void)Main::iteration(); // The main scene's _ready has run.
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(Main::iteration());
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameThousandProcessingNodes)->Unit(benchmark::kMicrosecond);

// With the default 6900 us sleep: CPU time / wall time over one second.
void BM_IdleRuntimeCpuShare(benchmark::State &state) {
	RuntimeScope rt;
	for (auto _ : state) {
		double cpu0 = process_cpu_seconds();
		double wall0 = wall_seconds();
		while (wall_seconds() - wall0 < 1.0) {
			Main::iteration();
		}
		state.counters["cpu_percent_of_one_core"] = 100.0 * (process_cpu_seconds() - cpu0) / (wall_seconds() - wall0);
	}
}
BENCHMARK(BM_IdleRuntimeCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
