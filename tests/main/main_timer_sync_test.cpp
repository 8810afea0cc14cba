// The frame-time synchroniser over sequences of measured frame times.
#include "main/main_timer_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct FrameResult {
	int steps;
	float idle;
	float deficit;
};

// Feeds the synchroniser one frame per entry (frame lengths in microseconds).
std::vector<FrameResult> run_frames(MainTimerSync &p_sync, const std::vector<uint64_t> &p_frame_usec, int p_rate, uint64_t p_start = 1000) {
	std::vector<FrameResult> out;
	uint64_t ticks = p_start;
	for (uint64_t len : p_frame_usec) {
		ticks += len;
		p_sync.set_cpu_ticks_usec(ticks);
		MainFrameTime ft = p_sync.advance(1.0f / p_rate, p_rate);
		out.push_back({ ft.physics_steps, ft.idle_step, p_sync.get_idle_deficit() });
	}
	return out;
}

} // namespace

TEST(MainTimerSyncTest, FixedFpsRunsTheSameStepsEveryFrameFromTheFirstFrame) {
	struct Case {
		int fixed_fps;
		int rate;
		int steps;
	};
	const Case cases[] = { { 60, 60, 1 }, { 15, 30, 2 }, { 20, 60, 3 }, { 60, 120, 2 } };
	// Real frame lengths are irrelevant with a fixed frame rate.
	std::vector<uint64_t> lengths = { 5000, 90000, 16000, 1, 500000, 16667, 33000, 2000, 16667, 16667 };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.fixed_fps);
		MainTimerSync sync;
		sync.init(1000);
		sync.set_fixed_fps(c.fixed_fps);
		sync.set_jitter_fix_override(0.5f);
		std::vector<FrameResult> res = run_frames(sync, lengths, c.rate);
		for (size_t i = 0; i < res.size(); i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(res[i].steps, c.steps);
			EXPECT_NEAR(res[i].idle, 1.0f / c.fixed_fps, 1e-6);
		}
	}
}

TEST(MainTimerSyncTest, SteadyFramesAtThePhysicsRateRunOneStepEach) {
	MainTimerSync sync;
	sync.init(0);
	sync.set_jitter_fix_override(0.5f);
	std::vector<uint64_t> lengths(120, 16667);
	std::vector<FrameResult> res = run_frames(sync, lengths, 60, 0);
	for (size_t i = 0; i < res.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(res[i].steps, 1);
	}
}

TEST(MainTimerSyncTest, JitterFixZeroFollowsTheClockExactly) {
	MainTimerSync sync;
	sync.init(0);
	sync.set_jitter_fix_override(0.0f);
	std::vector<uint64_t> lengths = { 16667, 10000, 40000, 3000, 16667, 100000, 7000, 25000 };
	double carried = 0;
	uint64_t ticks = 0;
	for (size_t i = 0; i < lengths.size(); i++) {
		SCOPED_TRACE(i);
		ticks += lengths[i];
		sync.set_cpu_ticks_usec(ticks);
		MainFrameTime ft = sync.advance(1.0f / 60, 60);
		double measured = lengths[i] / 1000000.0;
		carried += measured;
		int expected_steps = (int)std::floor(carried * 60 + 1e-6);
		EXPECT_EQ(ft.physics_steps, expected_steps);
		carried -= expected_steps / 60.0;
		EXPECT_NEAR(ft.idle_step, measured, 1e-5);
		EXPECT_NEAR(sync.get_idle_deficit(), 0.0, 1e-5);
	}
}

TEST(MainTimerSyncTest, LongFrameGrantsStepsAndKeepsTimeConsistent) {
	MainTimerSync sync;
	sync.init(0);
	sync.set_jitter_fix_override(0.5f);
	std::vector<FrameResult> warm = run_frames(sync, std::vector<uint64_t>(20, 16667), 60, 0);
	uint64_t ticks = 20 * 16667;
	ticks += 500000;
	sync.set_cpu_ticks_usec(ticks);
	MainFrameTime ft = sync.advance(1.0f / 60, 60);
	// 0.5 s at 60 Hz: about 30 steps are owed; the frame loop caps them at 8.
	EXPECT_GE(ft.physics_steps, 29);
	EXPECT_LE(ft.physics_steps, 31);
	// Idle step + carried time always equals the physics time granted plus what was carried in.
	EXPECT_NEAR(ft.idle_step, 0.5f, 1.0f / 60);
	EXPECT_GE(sync.get_carried_time(), -1e-5);
	EXPECT_LE(sync.get_carried_time(), 1.0f / 60 + 1e-5);
}

// Step counts that do not fit in an int (a frame of an hour at a million
// steps a second) and frame rates below 1 (an infinite frame) must neither
// go negative nor reach an out-of-range float-to-int conversion.
TEST(MainTimerSyncTest, StepCountsOutOfIntRangeStayPositiveAndFinite) {
	struct Case {
		const char *label;
		int fixed_fps;
		int rate;
		uint64_t frame_usec;
	};
	const Case cases[] = {
		{ "hour-long frame", -1, 1000000, 3600ull * 1000000 },
		{ "fixed rate 0", 0, 60, 16667 },
		{ "fixed rate -5", -5, 60, 16667 },
		{ "history primed past the int range", 1, 2147483647, 16667 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		MainTimerSync sync;
		sync.init(0);
		sync.set_fixed_fps(c.fixed_fps);
		sync.set_jitter_fix_override(0.5f);
		std::vector<FrameResult> res = run_frames(sync, { c.frame_usec, c.frame_usec }, c.rate, 0);
		for (const FrameResult &r : res) {
			EXPECT_GE(r.steps, 0);
			EXPECT_TRUE(std::isfinite(r.idle));
			EXPECT_GE(r.idle, 0.0f);
		}
	}
}

TEST(MainTimerSyncTest, JitteryFramesStayWithinHistoryBounds) {
	MainTimerSync sync;
	sync.init(0);
	sync.set_jitter_fix_override(0.5f);
	std::mt19937 rng(1234);
	std::uniform_int_distribution<int> jitter(-4000, 4000);
	std::vector<uint64_t> lengths;
	uint64_t total = 0;
	for (int i = 0; i < 3000; i++) {
		uint64_t len = 16667 + jitter(rng);
		lengths.push_back(len);
		total += len;
	}
	std::vector<FrameResult> res = run_frames(sync, lengths, 60, 0);
	int total_steps = 0;
	int one_step_frames = 0;
	for (size_t i = 0; i < res.size(); i++) {
		total_steps += res[i].steps;
		EXPECT_GE(res[i].steps, 0);
		EXPECT_LE(res[i].steps, 2);
		one_step_frames += res[i].steps == 1;
		// The leftover time never leaves [0, one tick].
		EXPECT_LE(std::fabs(res[i].deficit), 0.5f / 60 + 1e-4);
	}
	// Jitter of a quarter tick rarely changes the count: a frame deviates only
	// when the random walk of the frame lengths has carried the clock more
	// than the jitter fix away from the steady count.
	EXPECT_GT(one_step_frames, (int)res.size() * 9 / 10);
	// Over any window of the history, the steps match the window's frames closely.
	for (size_t i = 0; i + MainTimerSync::STEP_HISTORY_LENGTH <= res.size(); i++) {
		int window = 0;
		for (int j = 0; j < MainTimerSync::STEP_HISTORY_LENGTH; j++) {
			window += res[i + j].steps;
		}
		EXPECT_LE(std::abs(window - MainTimerSync::STEP_HISTORY_LENGTH), 2) << "window at " << i;
	}
	// Physics time matches real time to within the carried and deficit margins.
	double game_time = total_steps / 60.0;
	EXPECT_NEAR(game_time, total / 1000000.0, 2.0 / 60);
}

TEST(MainTimerSyncTest, ChangedLoadIsRelearned) {
	// 120 fps display with 60 Hz physics: every other frame runs a step.
	MainTimerSync sync;
	sync.init(0);
	sync.set_jitter_fix_override(0.5f);
	std::vector<FrameResult> res = run_frames(sync, std::vector<uint64_t>(240, 8333), 60, 0);
	int steps = 0;
	for (size_t i = 120; i < res.size(); i++) {
		EXPECT_LE(res[i].steps, 1);
		steps += res[i].steps;
	}
	EXPECT_NEAR(steps, 60, 1);
}
