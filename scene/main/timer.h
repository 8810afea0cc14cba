// Timer: a node that counts down its wait time in the tree's idle or physics
// steps and emits "timeout", once (one shot) or every wait time. It counts
// through the internal processing notifications, so a script's own
// _process/_physics_process flags stay untouched.
#pragma once

#include "scene/main/node.h"

class Timer : public Node {
	ZVCLASS(Timer, Node);

public:
	enum TimerProcessMode {
		TIMER_PROCESS_PHYSICS,
		TIMER_PROCESS_IDLE,
	};

private:
	float wait_time = 1.0;
	bool one_shot = false;
	bool autostart = false;
	bool processing = false;
	bool paused = false;
	double time_left = -1.0;
	TimerProcessMode timer_process_mode = TIMER_PROCESS_IDLE;

	// Turns the internal processing of the current mode on or off.
	void _set_process(bool p_process, bool p_force = false);
	void _count_down(float p_delta);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	bool is_one_shot() const { return one_shot; }
	void set_autostart(bool p_start) { autostart = p_start; }
	bool has_autostart() const { return autostart; }

	void start(float p_time = -1);
	void stop();
	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	bool is_stopped() const { return time_left <= 0; }
	float get_time_left() const { return time_left > 0 ? (float)time_left : 0.0f; }

	void set_timer_process_mode(TimerProcessMode p_mode);
	TimerProcessMode get_timer_process_mode() const { return timer_process_mode; }

	Timer() {}
};
