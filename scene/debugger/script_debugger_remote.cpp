/*
 * Links a running game to an editor: what the game prints, reports and measures goes out over a
 * DebuggerLink, and commands come in. The print and error handlers and send_message() only append
 * to queues under the mutex, within limits; _get_output() later takes the queues and sends them
 * with _send_raw(). Commands are read by the loop in debug() during a break and by _poll_events()
 * otherwise, and both pass them to execute_command(), which checks them against one table.
 * idle_poll() drives all this between frames, line_poll() from inside running scripts. The
 * handlers ignore everything unless connected is set, which attach() does.
 */
#include "scene/debugger/script_debugger_remote.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_binary.h"
#include "core/object/object_db.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/performance.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

// While a thread sends, what it prints or reports is not queued again.
class SendingScope {
	std::atomic<Thread::ID> &sending;
	Thread::ID previous;

public:
	// The exchange stores the caller's id and fetches the old one in a single step. The destructor
	// puts that old id back instead of clearing it, so a scope inside another one does not end the
	// outer one early.
	explicit SendingScope(std::atomic<Thread::ID> &p_sending) :
			sending(p_sending), previous(p_sending.exchange(Thread::get_caller_id())) {}
	~SendingScope() { sending.store(previous); }
};

static double usec_to_sec(uint64_t p_usec) {
	return p_usec / 1000000.0;
}

struct ProfileInfoOrder {
	// Greater-than puts the largest self time first; it has to stay a strict comparison, since a
	// sort needs equal elements to compare false both ways.
	bool operator()(const ScriptLanguage::ProfilingInfo &a, const ScriptLanguage::ProfilingInfo &b) const {
		return a.self_time > b.self_time;
	}
};

static uint64_t ticks_msec() {
	return OS::get_singleton()->get_ticks_msec();
}

/* Queues and throttles */

void ScriptDebuggerRemote::_advance_window_locked() {
	// The caller holds the mutex. A window has no timer of its own: it ends at the first call that
	// finds more than 1000 ms added up. With calls at 5000, 5600 and 6100 ms the sum goes 600,
	// then 1100, and the third call starts a new window.
	const uint64_t now = ticks_msec();
	msec_count += now - last_msec;
	last_msec = now;
	if (msec_count <= 1000) {
		return;
	}
	// What the window dropped is told before the next one starts, so no
	// drop goes uncounted even when the marker went out early.
	if (n_lines_dropped > 0) {
		output_strings.push_back("[output overflow: " + itos(n_lines_dropped) + " lines (" + itos(n_chars_dropped) + " characters) were dropped]");
	}
	// The summaries are pushed straight into the list. _queue_error_locked() would call back into
	// this method, and would count the summary against the limit it reports on.
	if (n_errors_dropped > 0) {
		errors.push_back(_make_error("ERRORS_DROPPED", itos(n_errors_dropped) + " errors were dropped in the last second.", false));
	}
	if (n_warnings_dropped > 0) {
		errors.push_back(_make_error("WARNINGS_DROPPED", itos(n_warnings_dropped) + " warnings were dropped in the last second.", true));
	}
	msec_count = 0;
	char_count = 0;
	err_count = 0;
	warn_count = 0;
	n_errors_dropped = 0;
	n_warnings_dropped = 0;
	n_lines_dropped = 0;
	n_chars_dropped = 0;
	error_marker_sent = false;
	warning_marker_sent = false;
}

void ScriptDebuggerRemote::_print_handler(void *p_this, const String &p_string, bool p_error) {
	ScriptDebuggerRemote *sdr = (ScriptDebuggerRemote *)p_this;
	if (!sdr->connected.load() || sdr->sending_thread.load() == Thread::get_caller_id()) {
		return;
	}
	MutexLock lock(sdr->mutex);
	sdr->_advance_window_locked();

	const int max_cps = sdr->limits.max_cps;
	// What is left of the window, never below zero. With a limit of 2048 and 2000 characters used,
	// a line of 100 gets 48 through, 52 are counted as dropped, and the count reaches 2048, so
	// this line also brings the overflow marker.
	const int allowed = MIN(MAX(max_cps - sdr->char_count, 0), p_string.length());
	// A full window drops every line, empty ones too (they would repeat the
	// overflow marker).
	if (sdr->char_count >= max_cps) {
		sdr->n_lines_dropped++;
		sdr->n_chars_dropped += p_string.length();
		return;
	}
	String s = allowed < p_string.length() ? p_string.substr(0, allowed) : p_string;
	if (allowed < p_string.length()) {
		sdr->n_chars_dropped += p_string.length() - allowed;
	}
	sdr->char_count += allowed;
	// True for the line that fills the window, even when it fits to the last character. Later
	// lines return above, so the marker is queued once a window.
	const bool overflowed = sdr->char_count >= max_cps;
	if (overflowed) {
		s += "[...]";
	}
	sdr->output_strings.push_back(s);
	if (overflowed) {
		sdr->output_strings.push_back("[output overflow, print less text!]");
	}
}

ScriptDebuggerRemote::OutputError ScriptDebuggerRemote::_make_error(const String &p_error, const String &p_descr, bool p_warning) {
	OutputError oe;
	// The time counts from the start of the engine, not from midnight. 3725042 ms become 1 hour, 2
	// minutes, 5 seconds and 42 ms; the hours are not wrapped.
	const uint64_t time = ticks_msec();
	oe.hr = (int)(time / 3600000);
	oe.min = (int)((time / 60000) % 60);
	oe.sec = (int)((time / 1000) % 60);
	oe.msec = (int)(time % 1000);
	oe.error = p_error;
	oe.error_descr = p_descr;
	oe.warning = p_warning;
	return oe;
}

void ScriptDebuggerRemote::_queue_error_locked(const OutputError &p_error) {
	_advance_window_locked();
	// References and conditional expressions pick the warning or the error set of counters, so
	// both kinds share this code but not their limits. With a limit of 100, the 101st error is
	// dropped and brings the marker, and the 102nd is only counted.
	int &count = p_error.warning ? warn_count : err_count;
	const int max = p_error.warning ? limits.max_warnings_per_second : limits.max_errors_per_second;
	count++;
	if (count <= max) {
		errors.push_back(p_error);
		return;
	}
	(p_error.warning ? n_warnings_dropped : n_errors_dropped)++;
	bool &marker = p_error.warning ? warning_marker_sent : error_marker_sent;
	if (marker) {
		return;
	}
	// One marker a window, at the first drop.
	marker = true;
	if (p_error.warning) {
		errors.push_back(_make_error("TOO_MANY_WARNINGS", "Too many warnings! Ignoring warnings for up to 1 second.", true));
	} else {
		errors.push_back(_make_error("TOO_MANY_ERRORS", "Too many errors! Ignoring errors for up to 1 second.", false));
	}
}

void ScriptDebuggerRemote::send_error(const String &p_func, const String &p_file, int p_line, const String &p_err, const String &p_descr, ErrorHandlerType p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) {
	if (!connected.load() || sending_thread.load() == Thread::get_caller_id()) {
		return;
	}
	// Only the warning type is held to the warning limit; every other type that gets here uses up
	// the error limit. The record is built before the mutex is taken, which keeps the locked part
	// short.
	OutputError oe = _make_error(p_err, p_descr, p_type == ERR_HANDLER_WARNING);
	oe.source_func = p_func;
	oe.source_file = p_file;
	oe.source_line = p_line;
	// Each frame becomes three entries in a row, file, function and line, so the length of
	// callstack is three times the number of frames.
	for (int i = 0; i < p_stack_info.size(); i++) {
		oe.callstack.push_back(p_stack_info[i].file);
		oe.callstack.push_back(p_stack_info[i].func);
		oe.callstack.push_back(p_stack_info[i].line);
	}
	MutexLock lock(mutex);
	_queue_error_locked(oe);
}

// Script errors reach the editor through the language's break; everything
// else comes here, with the script stack of the first language that has one.
void ScriptDebuggerRemote::_err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err, const char *p_descr, ErrorHandlerType p_type) {
	// This return comes before the stack lookup, so a script error costs nothing more here and is
	// not shown twice.
	if (p_type == ERR_HANDLER_SCRIPT) {
		return;
	}
	ScriptDebuggerRemote *sdr = (ScriptDebuggerRemote *)p_this;
	Vector<ScriptLanguage::StackInfo> si;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		si = ScriptServer::get_language(i)->debug_get_current_stack_info();
		if (si.size()) {
			break;
		}
	}
	sdr->send_error(p_func, p_file, p_line, p_err, p_descr, p_type, si);
}

void ScriptDebuggerRemote::send_message(const String &p_message, const Array &p_args) {
	if (!connected.load() || sending_thread.load() == Thread::get_caller_id()) {
		return;
	}
	MutexLock lock(mutex);
	// The limit counts what has been queued since _get_output() last emptied the list, whatever
	// the time between. The answers of _cmd_inspect_object() and _cmd_video_mem() pass through
	// here too and count as well.
	if (messages.size() >= limits.max_messages_per_frame) {
		n_messages_dropped++;
		return;
	}
	Message msg;
	msg.message = p_message;
	msg.data = p_args;
	messages.push_back(msg);
}

/* Sending */

void ScriptDebuggerRemote::_send_raw(const String &p_name, const Array &p_values) {
	// A packet is the name, the number of values, then the values one by one: "debug_enter" with
	// its two values is written as four items. The scope covers the encoding as well as the
	// sending, so an error reported by either does not feed the queue that is being sent.
	SendingScope scope(sending_thread);
	const int max_packet = link.get_max_packet_size();
	DebuggerLink::Message msg;
	msg.put(p_name, max_packet);
	msg.put(p_values.size(), max_packet);
	for (int i = 0; i < p_values.size(); i++) {
		msg.put(p_values[i], max_packet);
	}
	(void)link.send(msg);
}

// A freed object is sent as null; so is anything too big for one packet.
void ScriptDebuggerRemote::_put_variable(DebuggerLink::Message &r_msg, const String &p_name, const Variant &p_value) {
	const int max_packet = link.get_max_packet_size();
	r_msg.put(p_name, max_packet);
	Variant value = p_value;
	if (p_value.get_type() == Variant::OBJECT && !p_value.get_validated_object()) {
		value = Variant();
	}
	r_msg.put(value, max_packet);
}

void ScriptDebuggerRemote::_get_output() {
	List<String> out;
	List<Message> msgs;
	List<OutputError> errs;
	{
		MutexLock lock(mutex);
		// Called here as well so that the summary of a burst goes out even when nothing is printed
		// or reported after it.
		_advance_window_locked();
		// Pushed past the limit on purpose of being seen: send_message() would drop it, as the
		// list is already full. The count covers the time since the last flush, not a one-second
		// window.
		if (n_messages_dropped > 0) {
			Message msg;
			msg.message = "Too many messages! " + itos(n_messages_dropped) + " messages were dropped.";
			messages.push_back(msg);
			n_messages_dropped = 0;
		}
		out = std::move(output_strings);
		msgs = std::move(messages);
		errs = std::move(errors);
	}
	// Sent outside the lock: a print from another thread never waits on the
	// encoding or the socket.
	if (out.size()) {
		Array lines;
		for (const String &s : out) {
			lines.push_back(s);
		}
		_send_raw("output", lines);
	}
	// Prints, messages and errors leave in this fixed order, so their order among each other
	// within one flush is not kept.
	for (const Message &m : msgs) {
		_send_raw("message:" + m.message, m.data);
	}
	for (const OutputError &oe : errs) {
		// The ten fields are told apart by position alone, so their order is part of the protocol.
		Array error_data;
		error_data.push_back(oe.hr);
		error_data.push_back(oe.min);
		error_data.push_back(oe.sec);
		error_data.push_back(oe.msec);
		error_data.push_back(oe.source_func);
		error_data.push_back(oe.source_file);
		error_data.push_back(oe.source_line);
		error_data.push_back(oe.error);
		error_data.push_back(oe.error_descr);
		error_data.push_back(oe.warning);
		Array values;
		values.push_back(error_data);
		// The number of entries, not of frames: a stack of two frames gives 6, and the whole
		// message then holds eight values, the record, the 6 and the six entries.
		values.push_back(oe.callstack.size());
		for (int i = 0; i < oe.callstack.size(); i++) {
			values.push_back(oe.callstack[i]);
		}
		_send_raw("error", values);
	}
	link.pump();
}

void ScriptDebuggerRemote::_send_performance() {
	Performance *perf = Performance::get_singleton();
	Array arr;
	for (int i = 0; i < Performance::MONITOR_MAX; i++) {
		// Without a Performance object zeros are sent, so the array has the same length and each
		// monitor keeps its index.
		arr.push_back(perf ? perf->get_monitor(i) : 0.0f);
	}
	Array values;
	values.push_back(arr);
	_send_raw("performance", values);
}

// Gathers the figures of every language into the one preallocated buffer, sorts a copy and sends
// the heaviest functions. Both the frame report and the totals at the end take this path and share
// one layout; only the source of the figures and the message name differ.
void ScriptDebuggerRemote::_send_profiling_data(bool p_for_frame) {
	int ofs = 0;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptLanguage *lang = ScriptServer::get_language(i);
		// Checked before the address below is formed, since a full buffer has no element at ofs.
		// Each language writes behind the one before it: if the first fills 300 of 16384 entries,
		// the next starts at index 300 with room for 16084.
		if (ofs >= profile_info.size()) {
			break;
		}
		if (p_for_frame) {
			ofs += lang->profiling_get_frame_data(&profile_info.write(ofs), profile_info.size() - ofs);
		} else {
			ofs += lang->profiling_get_accumulated_data(&profile_info.write(ofs), profile_info.size() - ofs);
		}
	}

	// Heaviest first, self time deciding.
	Vector<ScriptLanguage::ProfilingInfo> sorted;
	// Only the first ofs entries were written this time; the rest of the buffer may still hold an
	// earlier report.
	for (int i = 0; i < ofs; i++) {
		sorted.push_back(profile_info[i]);
	}
	sorted.sort_custom<ProfileInfoOrder>();

	// Summed over all the functions gathered, not just those sent, so the self times in the
	// message can add up to less than this total.
	uint64_t total_script_time = 0;
	for (int i = 0; i < ofs; i++) {
		total_script_time += profile_info[i].self_time;
	}
	const int to_send = MIN(ofs, max_frame_functions);

	// New signatures are announced before the frame that uses their ids.
	Vector<int> ids;
	for (int i = 0; i < to_send; i++) {
		const StringName &sig = sorted[i].signature;
		if (!profiler_function_signature_map.has(sig)) {
			// The size is read before the insertion below, which makes the ids run 0, 1, 2 in the
			// order of first appearance. They hold until profiling_start() empties the map.
			const int id = profiler_function_signature_map.size();
			profiler_function_signature_map[sig] = id;
			Array values;
			values.push_back(String(sig));
			values.push_back(id);
			_send_raw("profile_sig", values);
		}
		ids.push_back(profiler_function_signature_map[sig]);
	}

	Array values;
	// Eight leading values come first, the last two being the counts of what follows: two values
	// for each named data entry and four for each function. One entry and three functions make 8 +
	// 2 + 12 = 22 values.
	values.push_back((int64_t)Engine::get_singleton()->get_frames_drawn());
	values.push_back(frame_time);
	values.push_back(idle_time);
	values.push_back(physics_time);
	values.push_back(physics_frame_time);
	values.push_back(usec_to_sec(total_script_time));
	values.push_back(profile_frame_data.size());
	values.push_back(to_send);
	for (const Map<StringName, Array>::Element *E = profile_frame_data.front(); E; E = E->next()) {
		values.push_back(String(E->key()));
		values.push_back(E->get());
	}
	for (int i = 0; i < to_send; i++) {
		values.push_back(ids[i]);
		values.push_back((int64_t)sorted[i].call_count);
		values.push_back(usec_to_sec(sorted[i].total_time));
		values.push_back(usec_to_sec(sorted[i].self_time));
	}
	_send_raw(p_for_frame ? "profile_frame" : "profile_total", values);
	// The named data belongs to a single frame, so it is dropped once sent; otherwise it would be
	// repeated in the next frame's message.
	if (p_for_frame) {
		profile_frame_data.clear();
	}
}

// The multiplayer object is reached by method names, so any object that
// keeps traffic statistics can be profiled.
static Variant call_if_present(const Ref<Reference> &p_object, const char *p_method) {
	// A missing object or method gives a null result instead of an error. Converted to an integer
	// that is 0, so without a multiplayer object the bandwidth message still carries two numbers.
	if (p_object.is_null() || !p_object->has_method(p_method)) {
		return Variant();
	}
	Variant::CallError ce;
	return p_object->call(p_method, nullptr, 0, ce);
}

void ScriptDebuggerRemote::_send_network_profiling() {
	Variant records = call_if_present(multiplayer, "get_profiling_frame");
	Array values;
	// Any answer that is not an array, null included, is sent as an empty list.
	if (records.get_type() == Variant::ARRAY) {
		values = records;
	}
	_send_raw("network_profile", values);
}

void ScriptDebuggerRemote::_send_network_bandwidth() {
	Array values;
	values.push_back(int64_t(call_if_present(multiplayer, "get_incoming_bandwidth_usage")));
	values.push_back(int64_t(call_if_present(multiplayer, "get_outgoing_bandwidth_usage")));
	_send_raw("network_bandwidth", values);
}

/* Commands */

// Where a command is accepted.
enum CommandPlace {
	// These are bits: execute_command() tests places against the one bit for where it was called,
	// so ANYWHERE passes both tests.
	IN_BREAK = 1,
	IN_IDLE = 2,
	ANYWHERE = IN_BREAK | IN_IDLE,
};

// The result matters only in a break, where true makes debug() leave its loop; _poll_events()
// ignores it. p_cmd still has the command name at index 0, so the first argument is p_cmd[1].
typedef bool (*CommandFunc)(ScriptDebuggerRemote *p_debugger, const Array &p_cmd, ScriptLanguage *p_lang);

struct Command {
	const char *name;
	int places;
	// The argument types, Variant::NIL ending the list; a real argument also
	// takes an int. A NIL-typed slot past the list is "any value".
	Variant::Type args[6];
	// The arguments a command needs; more are ignored unless exact is set.
	int argc;
	CommandFunc run;
	bool exact = false;
};

// Returns true so that the entries using it end the break. Step and next both ask for one line and
// differ in depth, -1 against 0; continue sets both counters to -1.
static bool cmd_step(ScriptDebuggerRemote *d, int p_lines, int p_depth) {
	d->set_lines_left(p_lines);
	d->set_depth(p_depth);
	return true;
}

// The entries convert their arguments without looking at them, because execute_command() has
// already checked the count and the types. An entry that reads a further argument therefore needs
// a higher argc and a type in args as well.
static const Command commands[] = {
	{ "get_stack_dump", IN_BREAK, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *l) { return d->_cmd_stack_dump(l); } },
	{ "get_stack_frame_vars", IN_BREAK, { Variant::INT }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *l) { return d->_cmd_stack_frame_vars(l, c[1]); }, true },
	{ "step", IN_BREAK, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) { return cmd_step(d, 1, -1); } },
	{ "next", IN_BREAK, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) { return cmd_step(d, 1, 0); } },
	{ "continue", IN_BREAK, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) { return cmd_step(d, -1, -1); } },
	{ "break", ANYWHERE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *l) {
		 if (l) {
			 PRINT_ERR("Got break when already broke!");
			 return true;
		 }
		 return d->_cmd_break_idle();
	 } },
	{ "request_scene_tree", ANYWHERE, {}, 0, [](ScriptDebuggerRemote *, const Array &, ScriptLanguage *) { return false; } },
	{ "request_video_mem", ANYWHERE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) { return d->_cmd_video_mem(); } },
	{ "inspect_object", ANYWHERE, { Variant::INT }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_inspect_object((ObjectID)(int64_t)c[1]); } },
	{ "set_object_property", ANYWHERE, { Variant::INT, Variant::STRING, Variant::NIL }, 3, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_set_object_property((ObjectID)(int64_t)c[1], c[2], c[3]); } },
	{ "override_camera_2D:set", ANYWHERE, { Variant::BOOL }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_camera_override(c); } },
	{ "override_camera_2D:transform", ANYWHERE, { Variant::TRANSFORM2D }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_camera_override(c); } },
	{ "override_camera_3D:set", ANYWHERE, { Variant::BOOL }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_camera_override(c); } },
	{ "override_camera_3D:transform", ANYWHERE, { Variant::TRANSFORM, Variant::BOOL, Variant::REAL, Variant::REAL, Variant::REAL }, 5, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_camera_override(c); } },
	{ "reload_scripts", ANYWHERE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) {
		 d->_request_reload_scripts();
		 return false;
	 } },
	{ "breakpoint", ANYWHERE, { Variant::STRING, Variant::INT, Variant::BOOL }, 3, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) {
		 // The command carries the source before the line, while the breakpoint calls take the
		 // line first.
		 if (bool(c[3])) {
			 d->insert_breakpoint(c[2], String(c[1]));
		 } else {
			 d->remove_breakpoint(c[2], String(c[1]));
		 }
		 return false;
	 } },
	{ "set_skip_breakpoints", ANYWHERE, { Variant::BOOL }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) {
		 d->set_skip_breakpoints(c[1]);
		 return false;
	 } },
	{ "save_node", IN_BREAK, { Variant::INT, Variant::STRING }, 2, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) { return d->_cmd_save_node((ObjectID)(int64_t)c[1], c[2]); } },
	{ "start_profiling", IN_IDLE, { Variant::INT }, 1, [](ScriptDebuggerRemote *d, const Array &c, ScriptLanguage *) {
		 d->_set_profiling(true, c[1]);
		 return false;
	 } },
	{ "stop_profiling", IN_IDLE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) {
		 d->_set_profiling(false, 0);
		 return false;
	 } },
	{ "start_network_profiling", IN_IDLE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) {
		 d->_set_network_profiling(true);
		 return false;
	 } },
	{ "stop_network_profiling", IN_IDLE, {}, 0, [](ScriptDebuggerRemote *d, const Array &, ScriptLanguage *) {
		 d->_set_network_profiling(false);
		 return false;
	 } },
};

static const Command *find_command(const String &p_name) {
	for (const Command &c : commands) {
		if (p_name == c.name) {
			return &c;
		}
	}
	return nullptr;
}

// Apart from an int given for a real, nothing is converted: an int where a bool is wanted is
// refused.
static bool argument_fits(const Variant &p_value, Variant::Type p_type) {
	if (p_type == Variant::NIL) {
		return true;
	}
	if (p_type == Variant::REAL) {
		return p_value.get_type() == Variant::REAL || p_value.get_type() == Variant::INT;
	}
	return p_value.get_type() == p_type;
}

// Takes an array of the name and its arguments, and runs the matching entry only after the place,
// count and types have passed. A refused command returns false, so a malformed one cannot end a
// break.
bool ScriptDebuggerRemote::execute_command(const Variant &var, bool p_in_break, ScriptLanguage *p_lang) {
	FAIL_COND_V(var.get_type() != Variant::ARRAY, false);
	Array cmd = var;
	FAIL_COND_V(cmd.size() == 0, false);
	FAIL_COND_V(cmd[0].get_type() != Variant::STRING, false);

	const String name = cmd[0];
	const Command *c = find_command(name);
	FAIL_COND_V_MSG(!c, false, "Remote Debugger: unknown command \"" + name + "\".");
	if (!(c->places & (p_in_break ? IN_BREAK : IN_IDLE))) {
		FAIL_V_MSG(false, "Remote Debugger: \"" + name + "\" is " + (p_in_break ? "not accepted during a break." : "only accepted during a break."));
	}
	// The name takes up one element, hence the + 1: breakpoint has three arguments and needs an
	// array of at least 4. An exact entry such as get_stack_frame_vars accepts its own size only,
	// here 2.
	const bool count_fits = c->exact ? cmd.size() == c->argc + 1 : cmd.size() >= c->argc + 1;
	FAIL_COND_V_MSG(!count_fits, false, "Remote Debugger: \"" + name + "\" takes " + (c->exact ? "" : "at least ") + itos(c->argc) + " argument(s), got " + itos(cmd.size() - 1) + ".");
	for (int i = 0; i < c->argc; i++) {
		FAIL_COND_V_MSG(!argument_fits(cmd[i + 1], c->args[i]), false, "Remote Debugger: argument " + itos(i + 1) + " of \"" + name + "\" must be " + Variant::get_type_name(c->args[i]) + ", got " + Variant::get_type_name(cmd[i + 1].get_type()) + ".");
	}
	// Outside a break the handlers get no language, which is how the break entry tells the two
	// places apart.
	return c->run(this, cmd, p_in_break ? p_lang : nullptr);
}

bool ScriptDebuggerRemote::_cmd_stack_dump(ScriptLanguage *p_lang) {
	Array frames;
	const int count = p_lang ? p_lang->debug_get_stack_level_count() : 0;
	for (int i = 0; i < count; i++) {
		Dictionary d;
		d["file"] = p_lang->debug_get_stack_level_source(i);
		d["line"] = p_lang->debug_get_stack_level_line(i);
		d["function"] = p_lang->debug_get_stack_level_function(i);
		// The id is the stack level, the same number that get_stack_frame_vars takes as its
		// argument. Each frame is a value of its own in the message, so an empty stack gives a
		// message without values.
		d["id"] = i;
		frames.push_back(d);
	}
	_send_raw("stack_dump", frames);
	return false;
}

static void put_variables(ScriptDebuggerRemote *p_debugger, DebuggerLink::Message &r_msg, const List<String> &p_names, const List<Variant> &p_values, int p_max_packet);

bool ScriptDebuggerRemote::_cmd_stack_frame_vars(ScriptLanguage *p_lang, int p_level) {
	FAIL_NULL_V(p_lang, false);
	// The level comes from the other side of the link and may belong to an earlier break, so it is
	// checked against the stack as it is now.
	FAIL_INDEX_V(p_level, p_lang->debug_get_stack_level_count(), false);

	List<String> members;
	List<Variant> member_values;
	// The object itself is listed ahead of its members. Name and value go into their lists
	// together, as put_variables() pairs them by position.
	if (ScriptInstance *inst = p_lang->debug_get_stack_level_instance(p_level)) {
		members.push_back("self");
		member_values.push_back(inst->get_owner());
	}
	p_lang->debug_get_stack_level_members(p_level, &members, &member_values);
	List<String> locals;
	List<Variant> local_values;
	p_lang->debug_get_stack_level_locals(p_level, &locals, &local_values);
	List<String> globals;
	List<Variant> global_values;
	p_lang->debug_get_globals(&globals, &global_values);

	SendingScope scope(sending_thread);
	const int max_packet = link.get_max_packet_size();
	DebuggerLink::Message msg;
	msg.put(String("stack_frame_vars"), max_packet);
	// Must equal what the three calls below write: one count for each group plus a name and a
	// value for each variable. Two locals, one member and no globals give 3 + 3 * 2 = 9. The
	// groups are told apart only by their order.
	msg.put(3 + (locals.size() + members.size() + globals.size()) * 2, max_packet);
	put_variables(this, msg, locals, local_values, max_packet);
	put_variables(this, msg, members, member_values, max_packet);
	put_variables(this, msg, globals, global_values, max_packet);
	(void)link.send(msg);
	return false;
}

// A count, then each name and value.
static void put_variables(ScriptDebuggerRemote *p_debugger, DebuggerLink::Message &r_msg, const List<String> &p_names, const List<Variant> &p_values, int p_max_packet) {
	r_msg.put(p_names.size(), p_max_packet);
	const List<Variant>::Element *V = p_values.front();
	// The names decide the length. If the values run out, nulls fill the gap, because the count
	// above and the total in the header have already promised a value for each name.
	for (const List<String>::Element *E = p_names.front(); E; E = E->next(), V = V ? V->next() : nullptr) {
		r_msg.put(E->get(), p_max_packet);
		Variant value = V ? V->get() : Variant();
		if (value.get_type() == Variant::OBJECT && !value.get_validated_object()) {
			value = Variant(); // Freed since.
		}
		r_msg.put(value, p_max_packet);
	}
}

// One property record: name, type, hint, hint text, usage, value. A value
// too large for a packet goes as null, so one big property never costs the
// editor the whole object.
static Array property_record(const String &p_name, const PropertyInfo &p_info, const Variant &p_value, int p_max_packet) {
	Variant value = p_value;
	if (value.get_type() == Variant::OBJECT && !value.get_validated_object()) {
		value = Variant();
	}
	int len = 0;
	// With no buffer given, encode_variant() only works out the length. A quarter of the packet is
	// the most one value may take: with a limit of 1000000 bytes, 250000 still go and 250001
	// become null. Type, hint and usage come from p_info and are kept either way.
	if (encode_variant(value, nullptr, len, false) != OK || len > p_max_packet / 4) {
		value = Variant();
	}
	Array rec;
	rec.push_back(p_name);
	rec.push_back(p_info.type);
	rec.push_back(p_info.hint);
	rec.push_back(p_info.hint_string);
	rec.push_back(p_info.usage);
	rec.push_back(value);
	return rec;
}

bool ScriptDebuggerRemote::_cmd_inspect_object(ObjectID p_id) {
	// The object may have been freed since the editor learned its id, so it is looked up by id and
	// a miss is reported.
	Object *obj = ObjectDB::get_instance(p_id);
	FAIL_NULL_V_MSG(obj, false, "Remote Debugger: there is no object with the id " + itos((int64_t)p_id) + ".");
	const int max_packet = link.get_max_packet_size();

	Array props;
	if (Node *node = Object::cast_to<Node>(obj)) {
		PropertyInfo pi(Variant::NODE_PATH, "Node/path");
		// The path is an added record, not a real property; a node outside the tree has no path to
		// ask for and gets null.
		props.push_back(property_record("Node/path", pi, node->is_inside_tree() ? Variant(node->get_path()) : Variant(), max_packet));
	}
	if (ScriptInstance *si = obj->get_script_instance()) {
		Ref<Script> s = si->get_script();
		Set<StringName> members;
		Map<StringName, Variant> constants;
		if (s.is_valid()) {
			s->get_members(&members);
			s->get_constants(&constants);
		}
		for (const Set<StringName>::Element *E = members.front(); E; E = E->next()) {
			Variant v;
			si->get(E->get(), v);
			// get_members() gives names only, so the type is taken from the value held at this
			// moment.
			PropertyInfo pi(v.get_type(), "Members/" + String(E->get()));
			props.push_back(property_record(pi.name, pi, v, max_packet));
		}
		for (const Map<StringName, Variant>::Element *E = constants.front(); E; E = E->next()) {
			PropertyInfo pi(E->get().get_type(), "Constants/" + String(E->key()));
			props.push_back(property_record(pi.name, pi, E->get(), max_packet));
		}
	}
	List<PropertyInfo> plist;
	obj->get_property_list(&plist, true);
	for (const PropertyInfo &pi : plist) {
		// Script variables were listed above as "Members/" with the type of
		// their value; listed again here they would come without a type.
		if (pi.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY | PROPERTY_USAGE_SCRIPT_VARIABLE)) {
			continue;
		}
		props.push_back(property_record(pi.name, pi, obj->get(pi.name), max_packet));
	}

	Array data;
	data.push_back((int64_t)p_id);
	data.push_back(obj->get_class());
	data.push_back(props);
	// Queued instead of sent at once: it leaves with the next _get_output(), which debug() calls
	// at the top of each turn of its loop and idle_poll() near its start.
	send_message("inspect_object", data);
	return false;
}

bool ScriptDebuggerRemote::_cmd_set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value) {
	Object *obj = ObjectDB::get_instance(p_id);
	FAIL_NULL_V_MSG(obj, false, "Remote Debugger: there is no object with the id " + itos((int64_t)p_id) + ".");
	String prop = p_property;
	if (prop.begins_with("Members/")) {
		// Undoes the prefix that _cmd_inspect_object() puts on script variables: "Members/speed"
		// becomes "speed".
		Vector<String> parts = prop.split("/");
		prop = parts[parts.size() - 1];
	}
	// Objects arrive as ids: point at the live object, or at nothing.
	Variant value = p_value;
	if (EncodedObjectAsID *eo = Object::cast_to<EncodedObjectAsID>(p_value.get_validated_object())) {
		value = ObjectDB::get_instance(eo->get_object_id());
	}
	bool valid = false;
	// The value read is thrown away; the call only shows whether the property exists. This way an
	// unknown name and a value that could not be set give different messages.
	obj->get(prop, &valid);
	FAIL_COND_V_MSG(!valid, false, "Remote Debugger: the object " + itos((int64_t)p_id) + " has no property \"" + prop + "\".");
	obj->set(prop, value, &valid);
	FAIL_COND_V_MSG(!valid, false, "Remote Debugger: the property \"" + prop + "\" of the object " + itos((int64_t)p_id) + " was not set.");
	return false;
}

bool ScriptDebuggerRemote::_cmd_video_mem() {
	List<RES> cached;
	ResourceCache::get_cached_resources(&cached);
	Array data;
	// Adds four values for each texture, path, class, format and size, with nothing between one
	// texture and the next.
	for (const RES &r : cached) {
		if (r.is_null() || !r->is_class("Texture")) {
			continue;
		}
		data.push_back(r->get_path());
		data.push_back(r->get_class());
		data.push_back(r->has_method("get_format") ? r->call("get_format") : Variant(0));
		const int w = r->has_method("get_width") ? int(r->call("get_width")) : 0;
		const int h = r->has_method("get_height") ? int(r->call("get_height")) : 0;
		// An estimate of four bytes a pixel whatever the format: 256 by 128 counts as 131072. A
		// texture without the size methods counts as 0.
		data.push_back(w * h * 4);
	}
	send_message("video_mem", data);
	return false;
}

bool ScriptDebuggerRemote::_cmd_save_node(ObjectID p_id, const String &p_path) {
	// One check covers two cases, since the cast gives null both for an id that is gone and for an
	// object that is not a node.
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	FAIL_NULL_V_MSG(node, false, "Remote Debugger: there is no node with the id " + itos((int64_t)p_id) + ".");
	Ref<PackedScene> ps;
	ps.instance();
	// pack() records the node and the descendants it owns; others below it are left out of the
	// saved scene.
	FAIL_COND_V(ps->pack(node) != OK, false);
	FAIL_COND_V(ResourceSaver::save(p_path, ps) != OK, false);
	return false;
}

bool ScriptDebuggerRemote::_cmd_camera_override(const Array &p_cmd) {
	// The tree is kept as an id and looked up for each command, so a tree freed in the meantime
	// gives null and not a dangling pointer.
	SceneTree *tree = Object::cast_to<SceneTree>(ObjectDB::get_instance(scene_tree_id));
	Viewport *root = tree ? Object::cast_to<Viewport>(tree->get_root()) : nullptr;
	FAIL_NULL_V_MSG(root, false, "Remote Debugger: there is no scene tree whose camera could be overridden.");
	// Four table entries share this handler, and each has had its own argument types checked. The
	// final else stands for override_camera_3D:transform, so a further command needs its branch
	// before it.
	const String name = p_cmd[0];
	if (name == "override_camera_2D:set") {
		root->enable_canvas_transform_override(p_cmd[1]);
	} else if (name == "override_camera_2D:transform") {
		root->set_canvas_transform_override(p_cmd[1]);
	} else if (name == "override_camera_3D:set") {
		root->enable_camera_override(p_cmd[1]);
	} else {
		root->set_camera_override_transform(p_cmd[1]);
		// The bool chooses the projection; the three numbers after it go to either call in the
		// same order.
		if (bool(p_cmd[2])) {
			root->set_camera_override_perspective(p_cmd[3], p_cmd[4], p_cmd[5]);
		} else {
			root->set_camera_override_orthogonal(p_cmd[3], p_cmd[4], p_cmd[5]);
		}
	}
	return false;
}

bool ScriptDebuggerRemote::_cmd_break_idle() {
	// debug() runs its whole loop inside this call, so _poll_events() carries on with the next
	// command only after the break is over. Without a language to break in, the command does
	// nothing.
	if (ScriptLanguage *lang = get_break_language()) {
		debug(lang);
	}
	return false;
}

/* The break loop and the polls */

void ScriptDebuggerRemote::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
	if (is_skipping_breakpoints() && !p_is_error_breakpoint) {
		return;
	}
	FAIL_COND_MSG(!link.is_connected(), "Script Debugger failed to connect, but being used anyway.");

	Array enter;
	enter.push_back(p_can_continue);
	enter.push_back(p_lang->debug_get_error());
	_send_raw("debug_enter", enter);

	OS *os = OS::get_singleton();
	while (true) {
		// Flushing on every turn brings out the answers that the last command queued, and what
		// other threads print while the game is stopped.
		_get_output();
		if (!link.is_connected()) {
			// The editor is gone: nobody can end the break, so the game goes on.
			connected.store(false);
			break;
		}
		Variant cmd;
		const DebuggerLink::Poll got = link.poll_value(cmd);
		if (got == DebuggerLink::POLL_VALUE) {
			if (execute_command(cmd, true, p_lang)) {
				break;
			}
			continue;
		}
		// Only an empty link leads to the pause of 10 ms. After a command, or a result that is
		// neither a value nor nothing, the loop reads on at once, so a row of waiting commands is
		// not slowed down.
		if (got == DebuggerLink::POLL_NONE) {
			os->delay_usec(10000);
		}
	}

	// Both ways out of the loop come through here; the flush sends what the last command left in
	// the queues.
	_send_raw("debug_exit", Array());
	_get_output();
}

void ScriptDebuggerRemote::_poll_events() {
	Variant cmd;
	DebuggerLink::Poll got;
	// Reads until nothing is waiting, passing over results that carry no value, so all the
	// commands that have arrived run in the same poll.
	while ((got = link.poll_value(cmd)) != DebuggerLink::POLL_NONE) {
		if (got == DebuggerLink::POLL_VALUE) {
			(void)execute_command(cmd, false, nullptr);
		}
	}
	// Done after the commands, so however often the flag was set among them the scripts are
	// reloaded once. The loop in debug() does not look at it, so a request made in a break waits
	// for the next poll after it. The flag is cleared first, which lets a request made during the
	// reload count for the next poll.
	if (reload_scripts_requested) {
		reload_scripts_requested = false;
		for (int i = 0; i < ScriptServer::get_language_count(); i++) {
			ScriptServer::get_language(i)->reload_all_scripts();
		}
	}
}

// One round of the work between frames: queued output first, then the periodic reports, and the
// editor's commands at the end. What a command starts, such as profiling, therefore shows up from
// the next round on.
void ScriptDebuggerRemote::idle_poll() {
	if (!link.is_connected()) {
		connected.store(false);
		return;
	}
	_get_output();

	// Sent after the flush above, so the last prints arrive ahead of the request, and only once
	// for each time the flag is set.
	if (requested_quit) {
		_send_raw("kill_me", Array());
		requested_quit = false;
	}

	const uint64_t now = ticks_msec();
	if (now - last_perf_time > 1000) {
		// Counted from this poll and not from when the report was due, so a long stall is followed
		// by one report and not by a burst of late ones.
		last_perf_time = now;
		_send_performance();
	}

	if (profiling) {
		// A start command is read at the end of one poll; the next poll only clears this flag, and
		// the one after it sends the first frame.
		if (skip_profile_frame) {
			skip_profile_frame = false;
		} else {
			_send_profiling_data(true);
		}
	}

	if (network_profiling && now - last_net_prof_time > 200) {
		last_net_prof_time = now;
		_send_network_bandwidth();
		_send_network_profiling();
	}

	_poll_events();
	link.pump();
}

// The interpreter calls this on every line marker; the link is read only
// every so many lines, so a hot loop pays a counter and a compare.
void ScriptDebuggerRemote::line_poll() {
	static constexpr int LINES_PER_POLL = 1024;
	static thread_local int lines = 0;
	if (++lines < LINES_PER_POLL || !Thread::is_main_thread()) {
		return;
	}
	lines = 0;
	// A script that loops for long keeps idle_poll() from running. Reading commands here as well
	// lets a break from the editor reach such a loop.
	_get_output();
	_poll_events();
}

/* Profiling */

void ScriptDebuggerRemote::add_profiling_frame_data(const StringName &p_name, const Array &p_data) {
	// A second call with the same name before the data is sent replaces the first.
	profile_frame_data[p_name] = p_data;
}

void ScriptDebuggerRemote::_set_profiling(bool p_on, int p_max_functions) {
	if (p_on) {
		// A negative number becomes 0, and the reports then carry the times and the named data but
		// no functions.
		max_frame_functions = MAX(0, p_max_functions);
		profiling_start();
		return;
	}
	_stop_profiling();
}

void ScriptDebuggerRemote::profiling_start() {
	profiling = true;
	profile_frame_data.clear();
	// Emptying the map restarts the ids at 0 and makes each signature be announced again, so a new
	// profile does not depend on what was sent for an earlier one.
	profiler_function_signature_map.clear();
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptServer::get_language(i)->profiling_start();
	}
	// The frame that turned profiling on is partial.
	skip_profile_frame = true;
	print_line("PROFILING ALRIGHT!");
}

// Shutdown ends a profile only when one runs, so a profile the editor
// already stopped is not reported twice.
void ScriptDebuggerRemote::profiling_end() {
	if (profiling) {
		_stop_profiling();
	}
}

// The editor's stop always answers with the totals, even when nothing was
// being profiled (they are then empty).
void ScriptDebuggerRemote::_stop_profiling() {
	// The languages stop first, so the totals read below no longer change while they are gathered.
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptServer::get_language(i)->profiling_stop();
	}
	_send_profiling_data(false);
	profiling = false;
	print_line("PROFILING END!");
}

void ScriptDebuggerRemote::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time, float p_physics_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	physics_time = p_physics_time;
	physics_frame_time = p_physics_frame_time;
}

void ScriptDebuggerRemote::_set_network_profiling(bool p_on) {
	network_profiling = p_on;
	if (p_on) {
		(void)call_if_present(multiplayer, "profiling_start");
	} else {
		(void)call_if_present(multiplayer, "profiling_end");
	}
}

/* Lifecycle */

void ScriptDebuggerRemote::attach(const Ref<StreamPeerTCP> &p_tcp) {
	link.open(p_tcp);
	if (p_tcp.is_valid()) {
		p_tcp->set_no_delay(true);
	}
	// The clocks are set before connected, since from that store on other threads may queue output
	// and use the window. The first performance report then comes a little over a second after
	// attaching.
	const uint64_t now = ticks_msec();
	last_msec = now;
	last_perf_time = now;
	connected.store(link.is_connected());
}

void ScriptDebuggerRemote::set_scene_tree(Object *p_tree) {
	scene_tree_id = p_tree ? p_tree->get_instance_id() : 0;
}

void ScriptDebuggerRemote::flush_and_close() {
	if (link.is_connected()) {
		// Sends what is still queued and drains the link before it is closed. Clearing connected
		// ahead of the close turns away prints and errors that come from then on.
		_get_output();
		link.drain(2000000);
	}
	connected.store(false);
	link.close();
}

static int limit_setting(const char *p_name, int p_default) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	// Without project settings, or without this entry, the default holds. A negative value is
	// raised to 0, which lets nothing of that kind through.
	if (!ps || !ps->has_setting(p_name)) {
		return p_default;
	}
	return MAX(0, int(ps->get(p_name)));
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
	limits.max_cps = limit_setting("network/limits/debugger_stdout/max_chars_per_second", 2048);
	limits.max_messages_per_frame = limit_setting("network/limits/debugger_stdout/max_messages_per_frame", 10);
	limits.max_errors_per_second = limit_setting("network/limits/debugger_stdout/max_errors_per_second", 100);
	limits.max_warnings_per_second = limit_setting("network/limits/debugger_stdout/max_warnings_per_second", 100);
	if (ProjectSettings::get_singleton()) {
		limits.max_functions = GLOBAL_DEF("debug/settings/profiler/max_functions", 16384);
		ProjectSettings::get_singleton()->set_custom_property_info("debug/settings/profiler/max_functions", PropertyInfo(Variant::INT, "debug/settings/profiler/max_functions", PROPERTY_HINT_RANGE, "128,65535,1"));
	}
	// The range in the property hint guides the editing of the setting but does not bind a stored
	// value, so it is enforced here, also for the preset used when there are no project settings.
	limits.max_functions = CLAMP(limits.max_functions, 128, 65535);
	// The buffer is allocated once, up front. If that fails, _send_profiling_data() finds no room,
	// asks no language for figures and reports zero functions.
	if (profile_info.resize(limits.max_functions) != OK) {
		limits.max_functions = 0;
	}
	last_msec = ticks_msec();

	// Registered last, because a print may arrive as soon as the handler is known and needs the
	// limits and the clock above. The userdata is a bare pointer to this object, so both handlers
	// have to be removed before it goes away.
	phl.printfunc = _print_handler;
	phl.userdata = this;
	add_print_handler(&phl);
	eh.errfunc = _err_handler;
	eh.userdata = this;
	add_error_handler(&eh);
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
	// Closing comes first so that the remaining output is still sent. Until they are removed, the
	// handlers find connected false and return without touching the queues.
	flush_and_close();
	remove_print_handler(&phl);
	remove_error_handler(&eh);
}
