// The interned-name table for the benchmarks. It may be set up only once per
// process (a second set-up is reported as an error), so every benchmark of
// this binary that needs names asks here: the first brings the table up and
// it stays up until the process ends.
#pragma once

#include "core/string/string_name.h"

inline void bench_names_setup() {
	static const bool up = [] {
		StringName::setup();
		return true;
	}();
	(void)up;
}
