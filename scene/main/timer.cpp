/*
 * Counts down a node's time and emits a timeout signal when it runs out, once or repeatedly.
 * Starting loads the wait time into time_left and switches on internal processing for either the
 * idle or the physics step; the matching notification then feeds its delta to the countdown.
 * Whether the timer is meant to run is kept in processing, apart from paused, so a pause loses
 * neither that nor the time left. A time_left of -1 marks a stopped timer.
 */
#include "scene/main/timer.h"
#include "scene/main/scene_string_names.h"

#include "core/object/class_db.h"

// Fires only below zero, so a step that lands exactly on 0 waits for the next one. With wait_time
// 1, time_left 0.25 and a delta of 0.5, the overshoot is -0.25 and the next round starts at 0.75.
// One call emits at most one timeout, however long the delta. The signal comes last, so a handler
// that calls start() on a one-shot timer is not undone by the reset.
void Timer::_count_down(float p_delta) {
	time_left -= p_delta;
	if (time_left >= 0) {
		return;
	}
	if (one_shot) {
		time_left = -1;
		_set_process(false);
		autostart = false;
	} else {
		// Keep the overshoot so that a repeating timer does not drift.
		time_left += wait_time;
	}
	(void)emit_signal(SceneStringNames::get().timeout);
}

void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			if (autostart) {
				start();
				autostart = false;
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// Drops the step of the other mode, and one that still arrives after processing was
			// switched off.
			if (timer_process_mode == TIMER_PROCESS_PHYSICS || !is_processing_internal()) {
				return;
			}
			_count_down(get_process_delta_time());
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (timer_process_mode == TIMER_PROCESS_IDLE || !is_physics_processing_internal()) {
				return;
			}
			_count_down(get_physics_process_delta_time());
		} break;
		default:
			break;
	}
}

// A running countdown keeps its time_left; the new value counts from the next start or repeat.
void Timer::set_wait_time(float p_time) {
	FAIL_COND_MSG(p_time <= 0, "Time should be greater than zero.");
	wait_time = p_time;
}

// A positive p_time replaces wait_time for later rounds as well; zero or less, such as the bound
// default of -1, keeps it. A running timer begins again from the full time.
void Timer::start(float p_time) {
	FAIL_COND_MSG(!is_inside_tree(), "Timer was not added to the SceneTree. Either add it or set autostart to true.");
	if (p_time > 0) {
		set_wait_time(p_time);
	}
	time_left = wait_time;
	_set_process(true);
}

void Timer::stop() {
	time_left = -1;
	_set_process(false);
	// Also cancels an autostart that has not happened yet.
	autostart = false;
}

void Timer::set_paused(bool p_paused) {
	if (paused == p_paused) {
		return;
	}
	paused = p_paused;
	// Applies the unchanged run request under the new pause state, so the countdown resumes where
	// it stood.
	_set_process(processing);
}

void Timer::set_timer_process_mode(TimerProcessMode p_mode) {
	if (timer_process_mode == p_mode) {
		return;
	}
	const bool running = processing && !paused;
	if (running) {
		// _set_process reaches only the switch of the current mode, so the old one must go off
		// before the mode changes.
		_set_process(false, true);
	}
	timer_process_mode = p_mode;
	if (running) {
		_set_process(true, true);
	}
}

// Records the request in processing even when a pause keeps it from taking effect: start() on a
// paused timer sets processing but no step runs until set_paused(false) applies it.
void Timer::_set_process(bool p_process, bool p_force) {
	const bool active = p_process && (!paused || p_force);
	switch (timer_process_mode) {
		case TIMER_PROCESS_PHYSICS:
			set_physics_process_internal(active);
			break;
		case TIMER_PROCESS_IDLE:
			set_process_internal(active);
			break;
	}
	processing = p_process;
}

void Timer::_bind_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("set_wait_time", "time_sec"), &Timer::set_wait_time);
	ClassDB::bind_method(ZV_METHOD("get_wait_time"), &Timer::get_wait_time);
	ClassDB::bind_method(ZV_METHOD("set_one_shot", "enable"), &Timer::set_one_shot);
	ClassDB::bind_method(ZV_METHOD("is_one_shot"), &Timer::is_one_shot);
	ClassDB::bind_method(ZV_METHOD("set_autostart", "enable"), &Timer::set_autostart);
	ClassDB::bind_method(ZV_METHOD("has_autostart"), &Timer::has_autostart);
	ClassDB::bind_method(ZV_METHOD("start", "time_sec"), &Timer::start, -1);
	ClassDB::bind_method(ZV_METHOD("stop"), &Timer::stop);
	ClassDB::bind_method(ZV_METHOD("set_paused", "paused"), &Timer::set_paused);
	ClassDB::bind_method(ZV_METHOD("is_paused"), &Timer::is_paused);
	ClassDB::bind_method(ZV_METHOD("is_stopped"), &Timer::is_stopped);
	ClassDB::bind_method(ZV_METHOD("get_time_left"), &Timer::get_time_left);
	ClassDB::bind_method(ZV_METHOD("set_timer_process_mode", "mode"), &Timer::set_timer_process_mode);
	ClassDB::bind_method(ZV_METHOD("get_timer_process_mode"), &Timer::get_timer_process_mode);

	ClassDB::add_signal(cls, MethodInfo("timeout"));

	// The hint's names are matched to the enum by position, so they must follow its order.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"), "set_timer_process_mode", "get_timer_process_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.001,4096,0.001,or_greater"), "set_wait_time", "get_wait_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused", PROPERTY_HINT_NONE, "", 0), "set_paused", "is_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_left", PROPERTY_HINT_NONE, "", 0), "", "get_time_left");

	ZV_BIND_ENUM_CONSTANT(TimerProcessMode, TIMER_PROCESS_PHYSICS);
	ZV_BIND_ENUM_CONSTANT(TimerProcessMode, TIMER_PROCESS_IDLE);
}
