// The 2D physics server on the peer's two scenes (a box pyramid and circles
// in a container), stepped 600 times at 1/60 s from C++ without the script
// layer. Reported: the median step (the figure compared with the peer), the
// first step in which no body was awake any more (0: never), the bodies
// still awake at the end and the position checksum.
#include "bench/bench_names.h"
#include "bench/physics_2d_scenes.h"
#include "core/os/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void run_scene(benchmark::State &state, const char *p_scene) {
	bench_names_setup();
	int n = (int)state.range(0);
	double median = 0, checksum = 0;
	int awake = 0, rest_step = 0;
	for (auto _ : state) {
		rest_step = 0;
		Physics2DServerSW *server = znew(Physics2DServerSW);
		server->init();
		Physics2DBenchScene scene;
		scene.build(server, p_scene, n);
		std::vector<double> us(600);
		for (int s = 0; s < 600; s++) {
			auto t0 = std::chrono::steady_clock::now();
			server->step(1.0f / 60.0f);
			auto t1 = std::chrono::steady_clock::now();
			us[s] = std::chrono::duration<double, std::micro>(t1 - t0).count();
			server->flush_queries();
			if (rest_step == 0 && server->get_process_info(Physics2D::INFO_ACTIVE_OBJECTS) == 0) {
				rest_step = s + 1;
			}
		}
		std::sort(us.begin(), us.end());
		median = (us[299] + us[300]) * 0.5;
		checksum = scene.checksum();
		awake = scene.awake();
		scene.free_all();
		server->finish();
		zdelete(server);
	}
	state.counters["median_us"] = median;
	state.counters["rest_step"] = rest_step;
	state.counters["awake"] = awake;
	state.counters["checksum"] = checksum;
}

void BM_Physics2DBoxes(benchmark::State &state) {
	run_scene(state, "boxes");
}
BENCHMARK(BM_Physics2DBoxes)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Physics2DCircles(benchmark::State &state) {
	run_scene(state, "circles");
}
BENCHMARK(BM_Physics2DCircles)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
