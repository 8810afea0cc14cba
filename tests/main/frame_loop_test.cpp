// Main::iteration over a platform with a simulated clock: the frame's
// physics steps, idle step, sleeps and stop rules.
#include "core/config/engine.h"
#include "core/os/input_wait.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/main.h"
#include "platform/headless/os_server.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The clock only moves when the test says so or when the loop sleeps.
class SimulatedClockOS : public OS_Server {
public:
	mutable uint64_t now = 0;
	mutable std::vector<uint32_t> sleeps;
	// Added to the clock by every read (models time spent inside a frame).
	uint64_t cost_per_read = 0;

	uint64_t get_ticks_usec() const override {
		now += cost_per_read;
		return now;
	}
	void delay_usec(uint32_t p_usec) const override {
		sleeps.push_back(p_usec);
		now += p_usec;
	}
};

class CountingLoop : public MainLoop {
public:
	int iterations = 0;
	int idles = 0;
	std::vector<float> idle_steps;
	std::vector<float> physics_steps;
	int stop_at_iteration = -1;

	bool iteration(float p_time) override {
		iterations++;
		physics_steps.push_back(p_time);
		return iterations == stop_at_iteration;
	}
	bool idle(float p_time) override {
		idles++;
		idle_steps.push_back(p_time);
		return false;
	}
};

class FrameLoopTest : public testing::Test {
protected:
	SimulatedClockOS *os = nullptr;
	CountingLoop *loop = nullptr;
	std::string project_path;

	void start(std::vector<const char *> p_args, const char *p_project = "minimal", bool p_expect_start = true) {
		os = new SimulatedClockOS;
		os->set_stdout_enabled(false);
		project_path = std::string(ZV_TEST_DATA_DIR) + "/e2e/projects/" + p_project;
		p_args.insert(p_args.begin(), { "--path", project_path.c_str() });
		std::vector<char *> argv;
		for (const char *a : p_args) {
			argv.push_back((char *)a);
		}
		ASSERT_EQ(Main::setup("zarvo", (int)argv.size(), argv.data()), OK);
		os->set_stdout_enabled(true);
		ASSERT_EQ(Main::start(), p_expect_start);
		os->delete_main_loop();
		loop = znew(CountingLoop);
		os->set_main_loop(loop);
		os->sleeps.clear();
	}

	// Runs one frame that took p_usec of wall-clock time before it began.
	bool frame(uint64_t p_usec) {
		os->now += p_usec;
		return Main::iteration();
	}

	void TearDown() override {
		if (os) {
			Main::cleanup();
			delete os;
		}
	}
};

TEST_F(FrameLoopTest, FixedFpsRunsOneStepPerFrameAndIgnoresQuit) {
	start({ "--fixed-fps", "60", "-q" });
	const uint64_t lengths[] = { 1000, 500000, 16667, 3, 90000 };
	for (uint64_t len : lengths) {
		int before = loop->iterations;
		EXPECT_FALSE(frame(len)); // -q does not stop a fixed-rate loop.
		EXPECT_EQ(loop->iterations - before, 1);
		EXPECT_NEAR(loop->idle_steps.back(), 1.0f / 60, 1e-6);
	}
	EXPECT_TRUE(os->sleeps.empty()); // No real-time synchronisation at all.
}

TEST_F(FrameLoopTest, LongFrameIsCappedAtEightStepsAndIdleShortened) {
	start({});
	for (int i = 0; i < 30; i++) {
		frame(16667 - 6900); // The loop itself sleeps 6900 us per frame.
	}
	ASSERT_EQ(loop->iterations, 30);
	int before = loop->iterations;
	frame(500000);
	EXPECT_EQ(loop->iterations - before, 8);
	// The synchroniser granted about 0.5 s; all but 8 steps of it is dropped.
	float idle = loop->idle_steps.back();
	EXPECT_GT(idle, 8.0f / 60 - 1.0f / 60);
	EXPECT_LT(idle, 8.0f / 60 + 1.0f / 60);
	EXPECT_EQ(Engine::get_singleton()->get_physics_frames(), 38u);
}

TEST_F(FrameLoopTest, HeadlessFramesSleepTheLowProcessorTime) {
	start({});
	frame(16667);
	frame(16667);
	ASSERT_EQ(os->sleeps.size(), 2u);
	EXPECT_EQ(os->sleeps[0], 6900u);
	EXPECT_EQ(os->sleeps[1], 6900u);
}

// A pipe stands in for a network peer's socket.
struct WaitingPipe {
	int fds[2] = { -1, -1 };
	InputWait::Source source;
	WaitingPipe() {
		if (pipe(fds) == 0) {
			source.fd = fds[0];
			InputWait::add(&source);
		}
	}
	bool put() { return write(fds[1], "x", 1) == 1; }
	// What the owner does when it polls: read what was put, then take part again.
	bool take() {
		char c;
		source.woke = false;
		return read(fds[0], &c, 1) == 1;
	}
	~WaitingPipe() {
		InputWait::remove(&source);
		close(fds[0]);
		close(fds[1]);
	}
};

TEST_F(FrameLoopTest, InputEndsTheLowProcessorSleepOnceUntilRead) {
	start({});
	WaitingPipe socket;
	ASSERT_GE(socket.source.fd, 0);
	ASSERT_TRUE(socket.put());
	// Waiting input ends even a sleep as long as the tests' cap on any wait
	// at once, without the plain sleep.
	const uint32_t long_sleep = (uint32_t)zv_test_wait_usec();
	os->set_low_processor_usage_mode_sleep_usec(long_sleep);
	auto t0 = std::chrono::steady_clock::now();
	frame(16667);
	EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(long_sleep / 2));
	EXPECT_TRUE(os->sleeps.empty());
	EXPECT_TRUE(socket.source.woke);
	// Unread input wakes nobody again: the next frame sleeps the whole time.
	frame(16667);
	ASSERT_EQ(os->sleeps.size(), 1u);
	EXPECT_EQ(os->sleeps[0], long_sleep);
	// Read and quiet, the socket is waited on again until the sleep ends.
	ASSERT_TRUE(socket.take());
	os->sleeps.clear();
	os->set_low_processor_usage_mode_sleep_usec(2000);
	frame(16667);
	EXPECT_TRUE(os->sleeps.empty());
	EXPECT_FALSE(socket.source.woke);
	// The deadline of a target frame rate is kept whatever arrives (two
	// frames first bring the deadline up to the clock).
	Engine::get_singleton()->set_target_fps(10);
	frame(1000);
	frame(1000);
	ASSERT_TRUE(socket.put());
	os->sleeps.clear();
	frame(1000);
	EXPECT_TRUE(socket.source.woke);
	ASSERT_EQ(os->sleeps.size(), 1u);
	EXPECT_GT(os->sleeps[0], 90000u);
}

// A signal (a child's end, a timer) finishes neither sleep early: with a
// socket waited on, the frame keeps the same timing as without one.
TEST_F(FrameLoopTest, ASignalDoesNotShortenTheSleepForInput) {
	start({});
	WaitingPipe socket;
	ASSERT_GE(socket.source.fd, 0);
	struct sigaction quiet = {};
	struct sigaction saved;
	quiet.sa_handler = [](int) {};
	// Other calls resume after the handler; waits (ppoll, nanosleep) never do.
	quiet.sa_flags = SA_RESTART;
	ASSERT_EQ(sigaction(SIGUSR1, &quiet, &saved), 0);
	const uint32_t sleep_usec = 100000;
	os->set_low_processor_usage_mode_sleep_usec(sleep_usec);
	const pthread_t loop_thread = pthread_self();
	auto t0 = std::chrono::steady_clock::now();
	std::thread poker([loop_thread] {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		pthread_kill(loop_thread, SIGUSR1);
	});
	frame(16667);
	auto slept = std::chrono::steady_clock::now() - t0;
	poker.join();
	sigaction(SIGUSR1, &saved, nullptr);
	EXPECT_GE(slept, std::chrono::microseconds(sleep_usec));
	EXPECT_TRUE(os->sleeps.empty());
	EXPECT_FALSE(socket.source.woke);
}

TEST_F(FrameLoopTest, QuitStopsAfterTheFirstFrame) {
	start({ "-q" });
	EXPECT_TRUE(frame(16667));
	EXPECT_EQ(loop->idles, 1);
}

TEST_F(FrameLoopTest, StopInPhysicsStillRunsIdle) {
	start({});
	loop->stop_at_iteration = 1;
	EXPECT_TRUE(frame(16667));
	EXPECT_EQ(loop->iterations, 1);
	EXPECT_EQ(loop->idles, 1);
}

TEST_F(FrameLoopTest, TargetFpsDeadlinesNeverBurst) {
	start({});
	Engine::get_singleton()->set_target_fps(10);
	os->set_low_processor_usage_mode_sleep_usec(0);
	// A short frame sleeps up to the 100000 us deadline.
	frame(1000);
	ASSERT_EQ(os->sleeps.size(), 2u); // The low-processor sleep (0), then the deadline.
	uint64_t t_after_first = os->now;
	// A frame that overran by several steps pulls the deadline up to one step
	// behind the clock: it and the next frame go without the deadline sleep...
	os->sleeps.clear();
	frame(450000);
	EXPECT_EQ(os->sleeps.size(), 1u);
	os->sleeps.clear();
	frame(1000);
	EXPECT_EQ(os->sleeps.size(), 1u);
	// ...and then frames sleep again, instead of a burst of catch-up frames.
	os->sleeps.clear();
	frame(1000);
	ASSERT_EQ(os->sleeps.size(), 2u);
	EXPECT_GT(os->sleeps[1], 90000u);
	EXPECT_EQ(t_after_first % 100000, 0u);
}

TEST_F(FrameLoopTest, TimeScaleScalesBothSteps) {
	start({ "--time-scale", "2", "--fixed-fps", "60" });
	frame(16667);
	EXPECT_NEAR(loop->physics_steps.back(), 2.0f / 60, 1e-6);
	EXPECT_NEAR(loop->idle_steps.back(), 2.0f / 60, 1e-6);
}

TEST_F(FrameLoopTest, UnconsumedArgumentsReachTheCommandLineList) {
	// --script, --check-only and --test are read back by start-up, not by
	// the option parser; the script does not exist, so nothing starts.
	start({ "level2.tscn", "--script", "s.zv", "--check-only", "--test", "t", "-q" }, "minimal", false);
	const Vector<String> &args = os->get_cmdline_args();
	const char *expected[] = { "level2.tscn", "--script", "s.zv", "--check-only", "--test", "t" };
	ASSERT_EQ(args.size(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(args[i], String(expected[i]));
	}
}

TEST_F(FrameLoopTest, PhysicsRateComesFromTheProjectAndOverrideWins) {
	// project.zarvo says 120 steps per second, override.cfg beside it says 30.
	start({ "--fixed-fps", "15" }, "overrides");
	EXPECT_EQ(Engine::get_singleton()->get_iterations_per_second(), 30);
	for (int i = 0; i < 5; i++) {
		int before = loop->iterations;
		frame(1000);
		EXPECT_EQ(loop->iterations - before, 2);
	}
}

} // namespace
