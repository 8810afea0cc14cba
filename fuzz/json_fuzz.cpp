// Fuzzes the script functions that read text from outside: parse_json,
// validate_json and str2var, through the same dispatcher scripts call.
// Checks: nothing crashes, recurses without bound or reads past the end;
// parse_json and validate_json agree on what is valid; every failure names
// its line and cause; a parsed value prints to JSON that reads back to a
// value printing the same text (unless it holds a number JSON cannot write,
// inf or nan); nothing leaks.
#include "core/io/config_file.h"
#include "core/io/json.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "modules/zvscript/zvscript_functions.h"

#include <cstdio>
#include <cstdlib>

static void teardown() {
	unregister_core_types();
	StringName::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// parse_json reports its errors on standard output.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	StringName::setup();
	// str2var makes objects of any class it can: only a reference-counted
	// one is registered, so each object dies with its value.
	ClassDB::register_class<ConfigFile>();
	atexit(teardown);
	Ref<ConfigFile> warm_up; // sizes the object table before leak checks
	warm_up.instance();
	return 0;
}

static Variant call(ZVScriptFunctions::Function p_func, const Variant &p_arg) {
	const Variant *args[1] = { &p_arg };
	Variant ret;
	Variant::CallError err;
	ZVScriptFunctions::call(p_func, args, 1, ret, err);
	if (err.error != Variant::CallError::CALL_OK) {
		__builtin_trap(); // every string argument is accepted
	}
	return ret;
}

static void check_json(const String &p_text) {
	Variant value;
	String error;
	int line = 0;
	const Error err = JSON::parse(p_text, value, error, line);
	const String verdict = call(ZVScriptFunctions::JSON_VALIDATE, p_text);
	if ((err == OK) != verdict.is_empty()) {
		__builtin_trap();
	}
	if (err != OK) {
		if (error.is_empty() || line < 1 || call(ZVScriptFunctions::JSON_PARSE, p_text).get_type() != Variant::NIL) {
			__builtin_trap();
		}
		return;
	}
	const String printed = JSON::print(value);
	Variant back;
	if (JSON::parse(printed, back, error, line) != OK) {
		if (printed.find("inf") < 0 && printed.find("nan") < 0) {
			__builtin_trap();
		}
		return;
	}
	if (JSON::print(back) != printed) {
		__builtin_trap();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 1 << 16) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		const String text = String::utf8((const char *)p_data, (int)p_size);
		check_json(text);
		const Variant value = call(ZVScriptFunctions::SERIAL_STR2VAR, text);
		(void)call(ZVScriptFunctions::SERIAL_VAR2STR, value);
	}
	if (Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}
