// ScriptDebuggerLocal: the debugger of -d. A break prints where it stopped
// and reads commands from standard input; when input ends (or was never a
// terminal with someone behind it) the game simply goes on.
#pragma once

#include "core/object/script_debugger.h"

class ScriptDebuggerLocal : public ScriptDebugger {
	bool profiling = false;

	void _print_frame(ScriptLanguage *p_lang, int p_level) const;
	void _print_variables(const List<String> &p_names, const List<Variant> &p_values) const;
	// Runs one command line; true when the break is over.
	bool _run(ScriptLanguage *p_lang, const String &p_line, int &r_level, bool p_can_continue);

public:
	void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
	void send_message(const String &p_message, const Array &p_args) override;
	void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err, const String &p_descr, ErrorHandlerType p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) override {}

	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override {}
	void profiling_start() override { profiling = true; }
	void profiling_end() override { profiling = false; }
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time, float p_physics_frame_time) override {}
};
