// ScriptDebuggerRemote: the debugger that mirrors the game to a remote
// editor over TCP and obeys its commands.
//
// Runtime to editor, a message is separate values: its name, the number of
// values that follow, then the values. Editor to runtime, a command is one
// Array: its name, then its arguments. Objects are never decoded.
//
// Print and error handlers may run on any thread: they only append to the
// queues under the mutex. Everything is sent from the main thread (the idle
// poll and the break loop), from copies taken under the mutex, so the lock
// is never held while values are encoded or written; output the sending
// thread produces while it sends is dropped rather than queued again.
#pragma once

#include "core/containers/list.h"
#include "core/log/print_string.h"
#include "core/object/script_debugger.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "scene/debugger/debugger_link.h"

#include <atomic>

class ScriptDebuggerRemote : public ScriptDebugger {
public:
	struct OutputError {
		int hr = 0;
		int min = 0;
		int sec = 0;
		int msec = 0;
		String source_file;
		String source_func;
		int source_line = 0;
		String error;
		String error_descr;
		bool warning = false;
		Array callstack; // file, function, line triples, innermost first.
	};

	struct Message {
		String message;
		Array data;
	};

	// The throttles' limits, from the project settings at construction.
	struct Limits {
		int max_cps = 2048;
		int max_messages_per_frame = 10;
		int max_errors_per_second = 100;
		int max_warnings_per_second = 100;
		int max_functions = 16384;
	};

private:
	DebuggerLink link;
	// Written by the main thread, read by the handlers of any thread.
	std::atomic<bool> connected{ false };

	Mutex mutex;
	List<String> output_strings;
	List<Message> messages;
	List<OutputError> errors;
	// The thread that is sending now (0: none); its own output is dropped.
	std::atomic<Thread::ID> sending_thread{ 0 };

	// One throttling window for output, errors and warnings.
	uint64_t msec_count = 0;
	uint64_t last_msec = 0;
	int char_count = 0;
	int err_count = 0;
	int warn_count = 0;
	int n_errors_dropped = 0;
	int n_warnings_dropped = 0;
	int n_messages_dropped = 0;
	int n_lines_dropped = 0;
	int n_chars_dropped = 0;
	bool error_marker_sent = false;
	bool warning_marker_sent = false;

	Limits limits;

	bool profiling = false;
	bool skip_profile_frame = false;
	int max_frame_functions = 16;
	float frame_time = 0;
	float idle_time = 0;
	float physics_time = 0;
	float physics_frame_time = 0;
	Map<StringName, Array> profile_frame_data;
	Map<StringName, int> profiler_function_signature_map;
	Vector<ScriptLanguage::ProfilingInfo> profile_info;

	bool network_profiling = false;
	uint64_t last_net_prof_time = 0;
	uint64_t last_net_bandwidth_time = 0;
	uint64_t last_perf_time = 0;

	Ref<Reference> multiplayer;
	ObjectID scene_tree_id = 0;
	bool requested_quit = false;
	bool reload_scripts_requested = false;

	PrintHandlerList phl;
	ErrorHandlerList eh;

	static void _print_handler(void *p_this, const String &p_string, bool p_error);
	static void _err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err, const char *p_descr, ErrorHandlerType p_type);

	// Under the mutex: starts a new window once a second has passed,
	// noting what the old one dropped.
	void _advance_window_locked();
	void _queue_error_locked(const OutputError &p_error);
	static OutputError _make_error(const String &p_error, const String &p_descr, bool p_warning);

	void _send_raw(const String &p_name, const Array &p_values);
	void _put_variable(DebuggerLink::Message &r_msg, const String &p_name, const Variant &p_value);

	void _get_output();
	void _poll_events();
	void _send_performance();
	void _send_profiling_data(bool p_for_frame);
	void _send_network_profiling();
	void _send_network_bandwidth();

public:
	// Checks and runs one command; p_in_break tells the break loop from the
	// idle poll. True when the break loop is to end.
	bool execute_command(const Variant &var, bool p_in_break, ScriptLanguage *p_lang);

	// The command handlers, public for the command table.
	bool _cmd_stack_dump(ScriptLanguage *p_lang);
	bool _cmd_stack_frame_vars(ScriptLanguage *p_lang, int p_level);
	bool _cmd_inspect_object(ObjectID p_id);
	bool _cmd_set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value);
	bool _cmd_video_mem();
	bool _cmd_save_node(ObjectID p_id, const String &p_path);
	bool _cmd_camera_override(const Array &p_cmd);
	bool _cmd_break_idle();
	void _request_reload_scripts() { reload_scripts_requested = true; }
	void _set_profiling(bool p_on, int p_max_functions);
	void _stop_profiling();
	void _set_network_profiling(bool p_on);

	// Takes over the connection start-up made to the editor.
	void attach(const Ref<StreamPeerTCP> &p_tcp);
	bool is_connected_to_editor() const { return connected.load(); }
	const Limits &get_limits() const { return limits; }

	void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
	void idle_poll() override;
	void line_poll() override;

	void send_message(const String &p_message, const Array &p_args) override;
	void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err, const String &p_descr, ErrorHandlerType p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) override;

	bool is_remote() const override { return true; }
	void request_quit() override { requested_quit = true; }
	void set_multiplayer(const Ref<Reference> &p_multiplayer) override { multiplayer = p_multiplayer; }
	void set_scene_tree(Object *p_tree) override;

	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	void profiling_start() override;
	void profiling_end() override;
	void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time, float p_physics_frame_time) override;

	// Sends what is still queued and waits a little for it to leave.
	void flush_and_close();

	ScriptDebuggerRemote();
	~ScriptDebuggerRemote() override;
};
