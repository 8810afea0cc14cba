// Main: the three phases of the process (setup, start, cleanup) and one
// frame of the loop (iteration), shared by every platform layer.
#pragma once

#include "core/error/error_list.h"
#include "core/typedefs.h"

class MainLoop;

class Main {
	// Steps of one frame; members because they update the engine's counters.
	static bool run_physics_steps(MainLoop *p_main_loop, int p_steps, float p_physics_tick, float p_time_scale);
	static bool run_idle_step(MainLoop *p_main_loop, double p_step, float p_time_scale);
	static void count_frame();

public:
	static void print_help(const char *p_binary);
	static bool is_project_manager() { return false; }
	// p_argv holds the arguments after the executable path.
	[[nodiscard]] static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	[[nodiscard]] static Error setup2();
	static bool start();
	static bool iteration();
	static void cleanup();
	static bool is_iterating();
	// How long a stop signal lets the game quit on its own (--stop-grace).
	static uint64_t get_stop_grace_usec();
	static void force_redraw();
};
