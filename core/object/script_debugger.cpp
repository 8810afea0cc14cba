/*
 * Keeps the breakpoint table, keyed by line and then by source, and registers the process's single
 * debugger.
 */
#include "core/object/script_debugger.h"

#include "core/error/error_macros.h"

void ScriptDebugger::insert_breakpoint(int p_line, const StringName &p_source) {
	if (!breakpoints.has(p_line)) {
		breakpoints[p_line] = Set<StringName>();
	}
	breakpoints[p_line].insert(p_source);
}

void ScriptDebugger::remove_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E) {
		return;
	}
	E->get().erase(p_source);
	// is_breakpoint_line tests only for the key, so an empty set left behind would still count as
	// a breakpoint.
	if (E->get().size() == 0) {
		breakpoints.erase(E);
	}
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
	const Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	return E && E->get().has(p_source);
}

bool ScriptDebugger::is_breakpoint_line(int p_line) const {
	return breakpoints.has(p_line);
}

void ScriptDebugger::clear_breakpoints() {
	breakpoints.clear();
}

ScriptDebugger::ScriptDebugger() {
	FAIL_COND(singleton);
	singleton = this;
}

ScriptDebugger::~ScriptDebugger() {
	// A refused second instance also gets here, and must leave the first one registered.
	if (singleton == this) {
		singleton = nullptr;
	}
}
