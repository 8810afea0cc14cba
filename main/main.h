// Main: the three phases of the process (setup, start, cleanup) and one
// frame of the loop (iteration), shared by every platform layer.
#pragma once

#include "core/error/error_list.h"
#include "core/typedefs.h"

class Main {

	static uint64_t last_ticks;
	static uint64_t target_ticks;
	static uint32_t frame;
	static uint32_t frames;
	static int iterating;
	static bool force_redraw_requested;
	static uint64_t idle_process_max;
	static uint64_t physics_process_max;

public:
	static void print_help(const char *p_binary);
	static bool is_project_manager() { return false; }
	// p_argv holds the arguments after the executable path.
	[[nodiscard]] static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	[[nodiscard]] static Error setup2();
	static bool start();
	static bool iteration();
	static void cleanup();
	static bool is_iterating() { return iterating > 0; }
	static void force_redraw() { force_redraw_requested = true; }
};
