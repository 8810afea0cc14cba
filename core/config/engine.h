// Engine: process-wide timing state of the frame loop (rates, counters, time
// scale) and, later, the registry of engine singletons.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/string/string_name.h"
#include "core/typedefs.h"

class Object;

class Engine {
public:
	// A named object exposed to scripts as a global (the engine's servers
	// and core singletons).
	struct Singleton {
		StringName name;
		Object *ptr = nullptr;
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr) :
				name(p_name), ptr(p_ptr) {}
	};

private:
	static Engine *singleton;

	friend class Main;

	uint64_t frames_drawn = 0;
	uint32_t _frame_delay = 0;
	uint64_t _frame_ticks = 0;
	float _frame_step = 0;
	int ips = 60;
	float physics_jitter_fix = 0.5;
	float _fps = 1;
	int _target_fps = 0;
	float _time_scale = 1.0;
	bool _pixel_snap = false;
	uint64_t _physics_frames = 0;
	float _physics_interpolation_fraction = 0.0f;
	uint64_t _idle_frames = 0;
	bool _in_physics = false;

	// Insertion order for listing, the map for lookups by name.
	List<Singleton> singletons;
	Map<StringName, Object *> singleton_ptrs;

public:
	static Engine *get_singleton() { return singleton; }

	// Physics steps per second; 0 or less is refused.
	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const { return ips; }

	void set_physics_jitter_fix(float p_threshold);
	float get_physics_jitter_fix() const { return physics_jitter_fix; }

	// 0 means no target; negative values are stored as 0.
	void set_target_fps(int p_fps) { _target_fps = p_fps > 0 ? p_fps : 0; }
	float get_target_fps() const { return (float)_target_fps; }

	float get_frames_per_second() const { return _fps; }

	uint64_t get_frames_drawn() const { return frames_drawn; }
	uint64_t get_frame_ticks() const { return _frame_ticks; }
	float get_frame_step() const { return _frame_step; }
	uint64_t get_physics_frames() const { return _physics_frames; }
	uint64_t get_idle_frames() const { return _idle_frames; }
	bool is_in_physics_frame() const { return _in_physics; }
	float get_physics_interpolation_fraction() const { return _physics_interpolation_fraction; }

	void set_time_scale(float p_scale) { _time_scale = p_scale; }
	float get_time_scale() const { return _time_scale; }

	void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
	uint32_t get_frame_delay() const { return _frame_delay; }

	void set_use_pixel_snap(bool p_enable) { _pixel_snap = p_enable; }
	bool get_use_pixel_snap() const { return _pixel_snap; }

	void add_singleton(const Singleton &p_singleton);
	// Forgets a name (its object is not freed); unknown names are ignored.
	void remove_singleton(const StringName &p_name);
	void get_singletons(List<Singleton> *p_singletons);
	bool has_singleton(const String &p_name) const;
	// Reports and returns null for a name that was never added.
	Object *get_singleton_object(const String &p_name) const;

	Engine();
	virtual ~Engine();
};
