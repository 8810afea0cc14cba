// What the physics thread models cost: a setter called from the main thread
// (straight through, or queued for the server thread outside the sync
// window), and a whole frame-loop tick (sync, flush_queries, end_sync, step)
// on the 1,000-circle scene (most of it asleep by the end, hence the mean). Argument: the thread model (0, 1, 2).
#include "bench/bench_names.h"
#include "bench/physics_2d_scenes.h"
#include "core/os/memory.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

Physics2DServer *make_server(int p_model) {
	Physics2DServer *s = nullptr;
	if (p_model == 0) {
		s = znew(Physics2DServerSW);
	} else {
		s = znew(Physics2DServerWrapMT(p_model == 2, 60));
	}
	s->init();
	return s;
}

void destroy(Physics2DServer *p_server) {
	p_server->finish();
	zdelete(p_server);
}

void BM_Physics2DSetterCall(benchmark::State &state) {
	bench_names_setup();
	Physics2DServer *s = make_server((int)state.range(0));
	RID body = s->body_create();
	float x = 0;
	for (auto _ : state) {
		for (int i = 0; i < 1000; i++) {
			s->body_set_state(body, Physics2D::BODY_STATE_LINEAR_VELOCITY, Vector2(x, 0));
			x += 1;
		}
		s->sync(); // Waits until the queued ones have run.
		s->end_sync();
	}
	state.SetItemsProcessed(state.iterations() * 1000);
	s->free(body);
	destroy(s);
}
BENCHMARK(BM_Physics2DSetterCall)->Arg(0)->Arg(1)->Arg(2);

void BM_Physics2DFrameTick(benchmark::State &state) {
	bench_names_setup();
	double median = 0, mean = 0, checksum = 0;
	for (auto _ : state) {
		Physics2DServer *s = make_server((int)state.range(0));
		Physics2DBenchScene scene;
		scene.build(s, "circles", 1000);
		std::vector<double> us(600);
		for (int f = 0; f < 600; f++) {
			auto t0 = std::chrono::steady_clock::now();
			s->sync();
			s->flush_queries();
			s->end_sync();
			s->step(1.0f / 60.0f);
			auto t1 = std::chrono::steady_clock::now();
			us[f] = std::chrono::duration<double, std::micro>(t1 - t0).count();
		}
		std::sort(us.begin(), us.end());
		median = (us[299] + us[300]) * 0.5;
		mean = 0;
		for (double u : us) {
			mean += u / us.size();
		}
		checksum = scene.checksum();
		scene.free_all();
		destroy(s);
	}
	state.counters["median_us"] = median;
	state.counters["mean_us"] = mean;
	state.counters["checksum"] = checksum;
}
BENCHMARK(BM_Physics2DFrameTick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
