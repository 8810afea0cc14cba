// ScriptDebugger: the process-wide debugger interface (one instance or none).
// The script languages break into it and ask it whether a line holds a
// breakpoint or is the end of a step; the main loop polls it once a frame.
//
// The stepping counters are read on the interpreter's line path, so they are
// plain fields behind inline accessors. Everything else is called from the
// main thread only, except send_error and send_message, which any thread may
// call (implementations queue under a lock).
#pragma once

#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/error/error_macros.h"
#include "core/object/script_language.h"

class ScriptDebugger {
	static inline ScriptDebugger *singleton = nullptr;

	// Lines still to run before a step breaks (-1: not stepping), and the
	// call depth the step counts at (-1: any depth; 0: this function only).
	int lines_left = -1;
	int depth = -1;
	bool skip_breakpoints = false;

	// Line to the set of sources that have a breakpoint on it.
	Map<int, Set<StringName>> breakpoints;

	ScriptLanguage *break_lang = nullptr;

public:
	static _FORCE_INLINE_ ScriptDebugger *get_singleton() { return singleton; }

	_FORCE_INLINE_ void set_lines_left(int p_left) { lines_left = p_left; }
	_FORCE_INLINE_ int get_lines_left() const { return lines_left; }
	_FORCE_INLINE_ void set_depth(int p_depth) { depth = p_depth; }
	_FORCE_INLINE_ int get_depth() const { return depth; }

	void insert_breakpoint(int p_line, const StringName &p_source);
	// Drops the line's entry once its last source is gone.
	void remove_breakpoint(int p_line, const StringName &p_source);
	bool is_breakpoint(int p_line, const StringName &p_source) const;
	bool is_breakpoint_line(int p_line) const;
	void clear_breakpoints();
	const Map<int, Set<StringName>> &get_breakpoints() const { return breakpoints; }

	virtual void set_skip_breakpoints(bool p_skip) { skip_breakpoints = p_skip; }
	bool is_skipping_breakpoints() const { return skip_breakpoints; }

	// The language a "break" from the editor stops in.
	void set_break_language(ScriptLanguage *p_lang) { break_lang = p_lang; }
	ScriptLanguage *get_break_language() const { return break_lang; }

	// The break loop. An error break (a script that failed to parse) cannot
	// be continued; the language's debug_get_error says why.
	virtual void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) = 0;
	// Once a frame from the main loop.
	virtual void idle_poll() {}
	// From the interpreter's line markers while running.
	virtual void line_poll() {}

	virtual void send_message(const String &p_message, const Array &p_args) = 0;
	virtual void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err, const String &p_descr, ErrorHandlerType p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) = 0;

	virtual bool is_remote() const { return false; }
	virtual void request_quit() {}

	// The multiplayer object whose traffic network profiling reports, and
	// the scene tree inspection and camera overrides act on.
	virtual void set_multiplayer(const Ref<Reference> &p_multiplayer) {}
	virtual void set_scene_tree(Object *p_tree) {}

	virtual bool is_profiling() const = 0;
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) = 0;
	virtual void profiling_start() = 0;
	virtual void profiling_end() = 0;
	// Seconds: the whole frame, its idle step, its longest physics step, and
	// the physics tick.
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time, float p_physics_frame_time) = 0;

	// The first debugger made becomes the process's one; a second is refused.
	ScriptDebugger();
	virtual ~ScriptDebugger();
};
