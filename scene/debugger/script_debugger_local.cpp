/*
 * A console front end for script breaks: debug() prints the reason and the top frame, then hands
 * each line of standard input to _run() until one of them ends the break. The chosen frame is a
 * local of debug() passed by reference, so fr changes what lv and mv show, and a new break starts
 * at frame 0 again. Resuming goes through the lines-left and depth counters of the base class,
 * which are set before debug() returns to the script.
 */
#include "scene/debugger/script_debugger_local.h"

#include "core/log/print_string.h"

#include <cstdio>

// One line from standard input without its line end; false at its end.
static bool read_line(String &r_line) {
	// fgets() stores at most 1023 bytes here, so a longer line comes back in pieces, each taken as
	// a command line of its own.
	char buf[1024];
	if (!fgets(buf, sizeof(buf), stdin)) {
		return false;
	}
	r_line = String::utf8(buf).strip_edges();
	return true;
}

void ScriptDebuggerLocal::_print_frame(ScriptLanguage *p_lang, int p_level) const {
	print_line("*Frame " + itos(p_level) + " - " + p_lang->debug_get_stack_level_source(p_level) + ":" + itos(p_lang->debug_get_stack_level_line(p_level)) + " in function '" + p_lang->debug_get_stack_level_function(p_level) + "'");
}

void ScriptDebuggerLocal::_print_variables(const List<String> &p_names, const List<Variant> &p_values) const {
	const List<Variant>::Element *V = p_values.front();
	// The lists are walked in step and the shorter one ends the output, so a name without a value
	// is not printed.
	for (const List<String>::Element *E = p_names.front(); E && V; E = E->next(), V = V->next()) {
		print_line(E->get() + ": " + V->get().operator String());
	}
}

// "source:line" as a breakpoint; false when there is no line number.
static bool parse_breakpoint(const String &p_text, String &r_source, int &r_line) {
	const int sep = p_text.rfind(":");
	if (sep == -1) {
		return false;
	}
	r_source = p_text.substr(0, sep);
	r_line = p_text.substr(sep + 1).to_int();
	return true;
}

bool ScriptDebuggerLocal::_run(ScriptLanguage *p_lang, const String &p_line, int &r_level, bool p_can_continue) {
	const Vector<String> words = p_line.split(" ", false);
	const String cmd = words.size() ? words[0] : String();
	const int levels = p_lang->debug_get_stack_level_count();
	if (cmd == "c" || cmd == "continue" || cmd == "q" || cmd == "quit") {
		set_lines_left(-1);
		set_depth(-1);
		return true;
	}
	if (cmd == "s" || cmd == "step" || cmd == "n" || cmd == "next") {
		if (!p_can_continue) {
			print_line("Error: This break cannot be continued; use 'c' to go on.");
			return false;
		}
		set_lines_left(1);
		// The first letter covers both spellings: s and step set the depth to -1, n and next set
		// it to 0.
		set_depth(cmd[0] == 's' ? -1 : 0);
		return true;
	}
	if (cmd == "bt" || cmd == "backtrace") {
		for (int i = 0; i < levels; i++) {
			_print_frame(p_lang, i);
		}
	} else if (cmd == "fr" || cmd == "frame") {
		// Without a number, fr prints the frame already chosen; a number outside the stack leaves
		// that choice as it was.
		const int level = words.size() > 1 ? words[1].to_int() : r_level;
		if (level < 0 || level >= levels) {
			print_line("Error: Invalid frame.");
		} else {
			r_level = level;
			_print_frame(p_lang, level);
		}
	} else if ((cmd == "lv" || cmd == "mv") && r_level < levels) {
		List<String> names;
		List<Variant> values;
		if (cmd == "lv") {
			p_lang->debug_get_stack_level_locals(r_level, &names, &values);
		} else {
			p_lang->debug_get_stack_level_members(r_level, &names, &values);
		}
		_print_variables(names, values);
	} else if (cmd == "gv") {
		List<String> names;
		List<Variant> values;
		p_lang->debug_get_globals(&names, &values);
		_print_variables(names, values);
	} else if ((cmd == "br" || cmd == "break" || cmd == "delete") && words.size() > 1) {
		String source;
		int line = 0;
		if (!parse_breakpoint(words[1], source, line)) {
			print_line("Error: Breakpoints are given as source:line.");
		} else if (cmd == "delete") {
			remove_breakpoint(line, source);
		} else {
			insert_breakpoint(line, source);
		}
	} else if (cmd == "h" || cmd == "help") {
		print_line("Commands: c(ontinue), s(tep), n(ext), bt (backtrace), fr <n> (frame), lv (locals), mv (members), gv (globals), br <source:line>, delete <source:line>, q(uit), h(elp).");
	} else if (cmd != "") {
		print_line("Error: Invalid command, enter 'h' for help.");
	}
	return false;
}

void ScriptDebuggerLocal::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
	// A break caused by an error stops the game even while breakpoints are skipped.
	if (is_skipping_breakpoints() && !p_is_error_breakpoint) {
		return;
	}
	print_line("\nDebugger Break, Reason: '" + p_lang->debug_get_error() + "'");
	int level = 0;
	// The stack can be empty at a break, and then there is no frame 0 to ask the language about.
	if (p_lang->debug_get_stack_level_count() > 0) {
		_print_frame(p_lang, 0);
	}
	print_line("Enter \"help\" for assistance.");
	String line;
	while (read_line(line)) {
		if (_run(p_lang, line, level, p_can_continue)) {
			return;
		}
	}
	// Input has ended: nobody can answer, so the game goes on.
	set_lines_left(-1);
	set_depth(-1);
}

void ScriptDebuggerLocal::send_message(const String &p_message, const Array &p_args) {
	print_line("MESSAGE: '" + p_message + "' - " + Variant(p_args).operator String());
}
