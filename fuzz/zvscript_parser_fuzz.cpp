// Fuzzes the script parser from both token sources. The first byte picks
// the source: even, the rest is source text, parsed fully, for completion
// and for its dependencies (and, when it compiles to a token file, that
// file too, which must parse whenever the text does); odd, the rest is a
// compiled token file as a hand-made one might be.
// Checks: no crash, hang or unbounded allocation, and every failure
// carries a message.
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "modules/zvscript/zvscript_parser.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	Variant::register_variant_methods();
	atexit([] {
		Variant::unregister_variant_methods();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

static void check(ZVScriptParser &p_parser, Error p_err) {
	if (p_err != OK && (p_err != ERR_PARSE_ERROR || p_parser.get_error() == String())) {
		abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > (1 << 16)) {
		return 0;
	}
	const bool compiled = p_data[0] & 1;
	p_data++;
	p_size--;

	ZVScriptParser parser;
	if (compiled) {
		Vector<uint8_t> buffer;
		if (buffer.resize((int)p_size) != OK) {
			return 0;
		}
		for (size_t i = 0; i < p_size; i++) {
			buffer.write((int)i) = p_data[i];
		}
		check(parser, parser.parse_bytecode(buffer, "res://", "res://fuzz.zv"));
		return 0;
	}

	String src;
	src.parse_utf8((const char *)p_data, (int)p_size);
	const Error text_err = parser.parse(src, "res://", false, "res://fuzz.zv");
	check(parser, text_err);
	// Completion goes on past errors over a partial tree; the dependency
	// scan stops before resolution. Neither may fail where a full parse passes.
	ZVScriptParser completion;
	const Error completion_err = completion.parse(src, "res://", false, "res://fuzz.zv", true);
	ZVScriptParser scan;
	const Error scan_err = scan.parse(src, "res://", false, "res://fuzz.zv", false, nullptr, true);
	if (text_err == OK && (completion_err != OK || scan_err != OK)) {
		abort();
	}

	const Vector<uint8_t> bytes = ZVScriptTokenizerBuffer::parse_code_string(src);
	if (bytes.empty()) {
		return 0;
	}
	ZVScriptParser from_tokens;
	const Error token_err = from_tokens.parse_bytecode(bytes, "res://", "res://fuzz.zv");
	check(from_tokens, token_err);
	if (text_err == OK && token_err != OK) {
		abort();
	}
	return 0;
}
