// JSON: the engine's reader and writer of JSON text.
//
// Reading maps objects to Dictionary, arrays to Array, strings to String,
// true/false to bool, null to Nil and every number to a 64-bit float. The
// reader stops after the first value; text after it is not looked at.
// Nesting is bounded, so hostile text cannot exhaust the stack.
//
// Writing is total: values JSON has no form for are written as the JSON
// string of their text form, and a container met again inside itself is
// written as "[...]" or "{...}" instead of being walked again.
#pragma once

#include "core/error/error_list.h"
#include "core/string/string.h"
#include "core/variant/variant.h"

class JSON {
public:
	// Arrays and objects nested deeper than this are a parse error.
	static constexpr int MAX_DEPTH = 1024;

	// r_ret gets the value; on failure ERR_PARSE_ERROR with the error text
	// and its 1-based line.
	[[nodiscard]] static Error parse(const String &p_json, Variant &r_ret, String &r_err_string, int &r_err_line);

	// Each nesting level is indented by p_indent (none when empty, and then
	// no whitespace at all); p_sort_keys orders dictionary entries by key.
	static String print(const Variant &p_var, const String &p_indent = "", bool p_sort_keys = true);
};
