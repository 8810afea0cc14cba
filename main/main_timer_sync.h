// MainFrameTime / MainTimerSync: turns the measured length of each frame into
// a number of fixed physics steps plus one variable idle step. A 12-frame
// history of step counts keeps the count per frame steady under jitter: a
// frame may deviate from the typical count only when the accumulated time
// leaves the jitter-fix margin, and the difference is absorbed by the idle
// step and carried to the next frame.
#pragma once

#include "core/typedefs.h"

struct MainFrameTime {
	float idle_step = 0; // Granted idle step, seconds.
	int physics_steps = 0; // Physics steps to run this frame.
	float interpolation_fraction = 0; // Leftover time / physics tick.

	void clamp_idle(float p_min, float p_max);
};

class MainTimerSync {
public:
	static constexpr int STEP_HISTORY_LENGTH = 12;
	// No frame counts more steps than this (a frame of hours, a clock that
	// jumped), so the history's sums of STEP_HISTORY_LENGTH frames fit in an int.
	static constexpr int MAX_STEPS_PER_FRAME = INT32_MAX / (2 * STEP_HISTORY_LENGTH);

private:
	uint64_t last_cpu_ticks_usec = 0;
	uint64_t current_cpu_ticks_usec = 0;

	float time_accum = 0; // Game time not yet covered by physics steps (carried_time).
	float time_deficit = 0; // How far the granted idle step fell short (idle_deficit).

	int accumulated_physics_steps[STEP_HISTORY_LENGTH]; // recent_step_sums
	int typical_physics_steps[STEP_HISTORY_LENGTH]; // typical_step_sums

	int fixed_fps = -1;
	bool history_primed = false;

	void prime_history(double p_steps_per_frame);

	float jitter_fix() const;
	int get_average_physics_steps(float &r_min, float &r_max) const;
	MainFrameTime advance_core(float p_frame_slice, int p_iterations_per_second, float p_idle_step);
	MainFrameTime advance_checked(float p_frame_slice, int p_iterations_per_second, float p_idle_step);
	float get_cpu_idle_step();

public:
	// Both tick fields start at the current tick count; the histories start as
	// a steady run of one step per frame would leave them (see the .cpp).
	void init(uint64_t p_cpu_ticks_usec);
	void set_cpu_ticks_usec(uint64_t p_cpu_ticks_usec) { current_cpu_ticks_usec = p_cpu_ticks_usec; }
	// A positive rate fixes every idle step at 1 / rate; -1 (or any value
	// below 1) lets the measured frame length decide.
	void set_fixed_fps(int p_fixed_fps) { fixed_fps = p_fixed_fps; }

	// Runs once per frame, with p_frame_slice = 1 / p_iterations_per_second.
	MainFrameTime advance(float p_frame_slice, int p_iterations_per_second);

	float get_carried_time() const { return time_accum; }
	float get_idle_deficit() const { return time_deficit; }
	int get_recent_step_sum(int p_index) const { return accumulated_physics_steps[p_index]; }
	int get_typical_step_sum(int p_index) const { return typical_physics_steps[p_index]; }

	// Jitter fix used by the step; tests set it directly, Main reads the engine's.
	void set_jitter_fix_override(float p_jitter) {
		jitter_override = p_jitter;
		has_jitter_override = true;
	}

	MainTimerSync();

private:
	float jitter_override = 0;
	bool has_jitter_override = false;
};
