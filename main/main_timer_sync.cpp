#include "main/main_timer_sync.h"

#include "core/config/engine.h"

#include <cmath>

void MainFrameTime::clamp_idle(float p_min, float p_max) {
	if (idle_step < p_min) {
		idle_step = p_min;
	} else if (idle_step > p_max) {
		idle_step = p_max;
	}
}

// Whole steps in p_steps, rounded down, within +-MAX_STEPS_PER_FRAME. A frame
// too long to count in an int, or a NaN, must never reach the float-to-int
// conversion, which is undefined out of range (x86 gives INT_MIN: a negative
// step count); the bound also keeps the history's sums from overflowing.
static int floor_to_steps(double p_steps) {
	constexpr double limit = MainTimerSync::MAX_STEPS_PER_FRAME;
	if (std::isnan(p_steps)) {
		return 0;
	}
	return (int)CLAMP(std::floor(p_steps), -limit, limit);
}

MainTimerSync::MainTimerSync() {
	init(0);
}

void MainTimerSync::init(uint64_t p_cpu_ticks_usec) {
	current_cpu_ticks_usec = last_cpu_ticks_usec = p_cpu_ticks_usec;
	time_accum = 0;
	time_deficit = 0;
	history_primed = false;
	prime_history(1.0);
}

// A history of zeros claims the last frames ran no physics at all: with a
// steady one-step-per-frame load the second frame would then be talked down
// to zero steps. The history starts instead as a steady run of p_steps_per_frame
// leaves it (floor((i + 1) x rate) steps over the last i + 1 frames), so the
// count is right from the first frame. The rate is known up front only with a
// fixed frame rate; a real-time loop starts from one step per frame and
// re-learns its typical count within a few frames, as after any change of load.
void MainTimerSync::prime_history(double p_steps_per_frame) {
	// Bounded, so the window sums below fit in an int.
	p_steps_per_frame = MIN(p_steps_per_frame, (double)MAX_STEPS_PER_FRAME);
	for (int i = 0; i < STEP_HISTORY_LENGTH; ++i) {
		int steps = (int)std::floor((i + 1) * p_steps_per_frame + 1e-9);
		accumulated_physics_steps[i] = steps;
		typical_physics_steps[i] = steps;
	}
}

float MainTimerSync::jitter_fix() const {
	if (has_jitter_override) {
		return jitter_override;
	}
	Engine *engine = Engine::get_singleton();
	return engine ? engine->get_physics_jitter_fix() : 0.5f;
}

// Measures the frame and remembers this frame's ticks for the next one.
float MainTimerSync::get_cpu_idle_step() {
	uint64_t cpu_ticks_elapsed = current_cpu_ticks_usec - last_cpu_ticks_usec;
	last_cpu_ticks_usec = current_cpu_ticks_usec;
	return cpu_ticks_elapsed / 1000000.0;
}

MainFrameTime MainTimerSync::advance_core(float p_frame_slice, int p_iterations_per_second, float p_idle_step) {
	MainFrameTime ret;
	ret.idle_step = p_idle_step;

	const float jitter = jitter_fix();

	time_accum += ret.idle_step;
	ret.physics_steps = floor_to_steps(time_accum * p_iterations_per_second);

	// The bounds every window of the history allows for this frame's count.
	int min_typical_steps = typical_physics_steps[0];
	int max_typical_steps = min_typical_steps + 1;
	bool update_typical = false;

	for (int i = 0; i < STEP_HISTORY_LENGTH - 1; ++i) {
		int steps_left_to_match_typical = typical_physics_steps[i + 1] - accumulated_physics_steps[i];
		if (steps_left_to_match_typical > max_typical_steps || steps_left_to_match_typical + 1 < min_typical_steps) {
			update_typical = true;
			break;
		}
		if (steps_left_to_match_typical > min_typical_steps) {
			min_typical_steps = steps_left_to_match_typical;
		}
		if (steps_left_to_match_typical + 1 < max_typical_steps) {
			max_typical_steps = steps_left_to_match_typical + 1;
		}
	}

	// Stay within the bounds unless the accumulated time is further off than the jitter fix.
	if (ret.physics_steps < min_typical_steps) {
		const int max_possible_steps = floor_to_steps(time_accum * p_iterations_per_second + jitter);
		if (max_possible_steps < min_typical_steps) {
			ret.physics_steps = max_possible_steps;
			update_typical = true;
		} else {
			ret.physics_steps = min_typical_steps;
		}
	} else if (ret.physics_steps > max_typical_steps) {
		const int min_possible_steps = floor_to_steps(time_accum * p_iterations_per_second - jitter);
		if (min_possible_steps > max_typical_steps) {
			ret.physics_steps = min_possible_steps;
			update_typical = true;
		} else {
			ret.physics_steps = max_typical_steps;
		}
	}

	time_accum -= ret.physics_steps * p_frame_slice;

	for (int i = STEP_HISTORY_LENGTH - 2; i >= 0; --i) {
		accumulated_physics_steps[i + 1] = accumulated_physics_steps[i] + ret.physics_steps;
	}
	accumulated_physics_steps[0] = ret.physics_steps;

	if (update_typical) {
		for (int i = STEP_HISTORY_LENGTH - 1; i >= 0; --i) {
			if (typical_physics_steps[i] > accumulated_physics_steps[i]) {
				typical_physics_steps[i] = accumulated_physics_steps[i];
			} else if (typical_physics_steps[i] < accumulated_physics_steps[i] - 1) {
				typical_physics_steps[i] = accumulated_physics_steps[i] - 1;
			}
		}
	}

	return ret;
}

// Average steps per frame over the longest window whose bounds still agree.
int MainTimerSync::get_average_physics_steps(float &r_min, float &r_max) const {
	r_min = typical_physics_steps[0];
	r_max = r_min + 1;

	for (int i = 1; i < STEP_HISTORY_LENGTH; ++i) {
		const float typical_lower = typical_physics_steps[i];
		const float current_min = typical_lower / (i + 1);
		if (current_min > r_max) {
			return i;
		} else if (current_min > r_min) {
			r_min = current_min;
		}
		const float current_max = (typical_lower + 1) / (i + 1);
		if (current_max < r_min) {
			return i;
		} else if (current_max < r_max) {
			r_max = current_max;
		}
	}
	return STEP_HISTORY_LENGTH;
}

MainFrameTime MainTimerSync::advance_checked(float p_frame_slice, int p_iterations_per_second, float p_idle_step) {
	if (!history_primed) {
		history_primed = true;
		if (fixed_fps > 0) {
			prime_history((double)p_iterations_per_second / fixed_fps);
		}
	}
	// Only a positive rate is a fixed one: 1 / 0 would be an infinite step.
	if (fixed_fps > 0) {
		p_idle_step = 1.0f / fixed_fps;
	}

	p_idle_step += time_deficit;

	MainFrameTime ret = advance_core(p_frame_slice, p_iterations_per_second, p_idle_step);

	// The idle step that keeps game time and physics time in step.
	const double idle_minus_accum = ret.idle_step - time_accum;

	// With a long enough agreeing history, keep the idle step near the average.
	{
		float min_average_physics_steps, max_average_physics_steps;
		int consistent_steps = get_average_physics_steps(min_average_physics_steps, max_average_physics_steps);
		if (consistent_steps > 3) {
			ret.clamp_idle(min_average_physics_steps * p_frame_slice, max_average_physics_steps * p_frame_slice);
		}
	}

	// Never move further than the jitter fix from what was asked for...
	const float jitter = jitter_fix();
	ret.clamp_idle(p_idle_step - jitter * p_frame_slice, p_idle_step + jitter * p_frame_slice);

	// ...and never let the leftover time leave [0, one tick].
	ret.clamp_idle((float)idle_minus_accum, (float)(idle_minus_accum + p_frame_slice));

	time_accum = ret.idle_step - idle_minus_accum;
	time_deficit = p_idle_step - ret.idle_step;
	ret.interpolation_fraction = time_accum / p_frame_slice;

	return ret;
}

MainFrameTime MainTimerSync::advance(float p_frame_slice, int p_iterations_per_second) {
	float cpu_idle_step = get_cpu_idle_step();
	return advance_checked(p_frame_slice, p_iterations_per_second, cpu_idle_step);
}
