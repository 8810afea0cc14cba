// GlobalConstants: the integer constants every script language publishes
// by name (error codes, value type tags, operators, property hints and
// usage flags, method flags). The values come from the engine's own enums,
// so the table cannot drift from them.
#pragma once

class GlobalConstants {
public:
	static int get_global_constant_count();
	// Index past the table: reports and gives "" / 0.
	static const char *get_global_constant_name(int p_idx);
	static int get_global_constant_value(int p_idx);
};
