// Engine state the benchmarks of this binary share. The name table may be
// set up only once per process (a second set-up is reported as an error), so
// every benchmark that needs names asks here: the first brings the table up
// and it stays up until the process ends. The core classes likewise may not
// be registered twice (their singletons exist once).
#pragma once

#include "core/io/ip.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"

inline void bench_names_setup() {
	static const bool up = [] {
		StringName::setup();
		return true;
	}();
	(void)up;
}

// Registers the core classes unless they are registered already (IP's
// singleton lives exactly as long as they do). Returns whether this call
// did, so that a caller takes down only what it brought up.
inline bool bench_core_setup() {
	bench_names_setup();
	if (IP::get_singleton()) {
		return false;
	}
	register_core_types();
	return true;
}
