// What the fleet services cost a frame: an empty frame with them off, with
// the health endpoint listening (no client), with the stats line on, and
// the price of one /metrics answer and one stats line. The budget is 1% of a headless frame (its 6900 us sleep): 69 us.
#include "core/os/main_loop.h"
#include "main/fleet_services.h"
#include "main/health_server.h"
#include "main/main.h"
#include "main/server_figures.h"
#include "platform/headless/os_server.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct FleetRuntime {
	OS_Server os;
	explicit FleetRuntime(std::vector<const char *> p_extra) {
		os.set_stdout_enabled(false);
		std::vector<char *> argv;
		static char path_opt[] = "--path";
		static char project[] = ZV_SOURCE_DIR "/tests/e2e/projects/minimal";
		argv.push_back(path_opt);
		argv.push_back(project);
		for (const char *a : p_extra) {
			argv.push_back(const_cast<char *>(a));
		}
		argv.push_back(nullptr);
		(void)Main::setup("zarvo", (int)argv.size() - 1, argv.data());
		(void)Main::start();
		os.get_main_loop()->init();
		os.set_low_processor_usage_mode_sleep_usec(0);
	}
	~FleetRuntime() {
		os.get_main_loop()->finish();
		Main::cleanup();
	}
};

void run_frames(benchmark::State &state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(Main::iteration());
	}
}

void BM_FrameFleetOff(benchmark::State &state) {
	FleetRuntime rt({});
	run_frames(state);
}
BENCHMARK(BM_FrameFleetOff);

void BM_FrameHealthOn(benchmark::State &state) {
	FleetRuntime rt({ "--health-port", "0" });
	run_frames(state);
}
BENCHMARK(BM_FrameHealthOn);

// Stats on, with an interval long enough that no line is printed: the
// frame-time window's cost per frame.
void BM_FrameStatsOn(benchmark::State &state) {
	FleetRuntime rt({ "--print-stats", "86400" });
	run_frames(state);
}
BENCHMARK(BM_FrameStatsOn);

// One stats line: the figures and their text.
void BM_StatsLine(benchmark::State &state) {
	FleetRuntime rt({ "--print-stats", "86400" });
	for (auto _ : state) {
		benchmark::DoNotOptimize(ServerStats::gather(OS::get_singleton()->get_ticks_usec()).to_line());
	}
}
BENCHMARK(BM_StatsLine);

// One /metrics answer: gathering the figures, quantiles over a full minute
// of frames, and the text.
void BM_MetricsAnswer(benchmark::State &state) {
	FleetRuntime rt({ "--health-port", "0" });
	HttpRequestParser request;
	static const char text[] = "GET /metrics HTTP/1.1\r\n\r\n";
	(void)request.feed((const uint8_t *)text, sizeof(text) - 1);
	HealthView view;
	view.gather = []() { return ServerStats::gather(OS::get_singleton()->get_ticks_usec()); };
	for (auto _ : state) {
		benchmark::DoNotOptimize(HealthServer::respond(request, view));
	}
}
BENCHMARK(BM_MetricsAnswer);

} // namespace
