// Fuzzes NodePath parsing. The input is taken as UTF-8 text (Latin-1 when it
// is not valid UTF-8). Checks: the text form of a parsed path parses back to
// an equal path with the same hash; the property-path form has no names and
// reads back equal; simplification is idempotent; nothing leaks.
#include "core/string/node_path.h"
#include "core/os/memory.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Parse failures report on standard output.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	StringName::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		String text;
		if (text.parse_utf8((const char *)p_data, (int)p_size)) {
			text = String((const char *)p_data, (int)p_size);
		}
		NodePath path(text);
		NodePath again = NodePath(String(path));
		if (again != path || again.hash() != path.hash() || String(again) != String(path)) {
			__builtin_trap();
		}
		NodePath prop = path.get_as_property_path();
		if (prop.get_name_count() != 0 || NodePath(String(prop)) != prop) {
			__builtin_trap();
		}
		NodePath simple = path.simplified();
		if (simple.simplified() != simple) {
			__builtin_trap();
		}
		(void)path.get_concatenated_subnames();
		(void)path.get_parent();
	}
	if (Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}
