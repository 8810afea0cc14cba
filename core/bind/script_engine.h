// _Engine and _ClassDB: the script-facing wrappers of the engine's timing
// state and of the class registry, published to scripts as the singletons
// "Engine" and "ClassDB". Both only forward; neither keeps state of its own.
#pragma once

#include "core/object/object.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

class MainLoop;

class _Engine : public Object {
	ZVCLASS(_Engine, Object);

	static _Engine *singleton;

protected:
	static void _bind_methods();

public:
	static _Engine *get_singleton() { return singleton; }

	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const;
	void set_physics_jitter_fix(float p_threshold);
	float get_physics_jitter_fix() const;
	float get_physics_interpolation_fraction() const;
	void set_target_fps(int p_fps);
	int get_target_fps() const;
	void set_time_scale(float p_scale);
	float get_time_scale();

	int get_frames_drawn();
	float get_frames_per_second() const;
	uint64_t get_physics_frames() const;
	uint64_t get_idle_frames() const;
	bool is_in_physics_frame() const;

	MainLoop *get_main_loop() const;
	bool has_singleton(const String &p_name) const;
	Object *get_singleton_object(const String &p_name) const;

	// "major", "minor", "patch" (ints), "hex" (0xMMmmpp), "status", "build",
	// "string" (the full version text).
	Dictionary get_version_info() const;
	// No editor runs inside this runtime.
	bool is_editor_hint() const { return false; }

	_Engine();
	~_Engine() override;
};

class _ClassDB : public Object {
	ZVCLASS(_ClassDB, Object);

	static _ClassDB *singleton;

protected:
	static void _bind_methods();

public:
	static _ClassDB *get_singleton() { return singleton; }

	PoolStringArray get_class_list() const;
	PoolStringArray get_inheriters_from_class(const StringName &p_class) const;
	StringName get_parent_class(const StringName &p_class) const;
	bool class_exists(const StringName &p_class) const;
	bool is_parent_class(const StringName &p_class, const StringName &p_inherits) const;
	bool can_instance(const StringName &p_class) const;
	// A new object of the class: a reference for Reference classes, else the
	// object itself (the caller frees it); Nil when it cannot be created.
	Variant instance(const StringName &p_class) const;

	bool has_signal(const StringName &p_class, const StringName &p_signal) const;
	Dictionary get_signal(const StringName &p_class, const StringName &p_signal) const;
	Array get_signal_list(const StringName &p_class, bool p_no_inheritance = false) const;

	Array get_property_list(const StringName &p_class, bool p_no_inheritance = false) const;
	Variant get_property(Object *p_object, const StringName &p_property) const;
	[[nodiscard]] Error set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const;

	bool has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false) const;
	Array get_method_list(const StringName &p_class, bool p_no_inheritance = false) const;

	PoolStringArray get_integer_constant_list(const StringName &p_class, bool p_no_inheritance = false) const;
	bool has_integer_constant(const StringName &p_class, const StringName &p_name) const;
	int get_integer_constant(const StringName &p_class, const StringName &p_name) const;
	StringName get_category(const StringName &p_class) const;
	bool is_class_enabled(const StringName &p_class) const;

	_ClassDB();
	~_ClassDB() override;
};
