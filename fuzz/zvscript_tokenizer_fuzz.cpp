// Fuzzes the script text tokenizer with arbitrary UTF-8 source. Checks: the
// scan always reaches EOF or an error within a bounded number of tokens;
// after an error every token repeats it; and a source that compiles to a
// token file loads back with the same token kinds and line numbers.
#include "core/string/string_name.h"
#include "modules/zvscript/zvscript_tokenizer.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	atexit([] { StringName::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 16)) {
		return 0;
	}
	String src;
	src.parse_utf8((const char *)p_data, (int)p_size);

	ZVScriptTokenizerText tt;
	tt.set_code(src);
	// Every token consumes at least one character, except the repeated EOF or error.
	const int limit = src.length() + 8;
	int count = 0;
	while (tt.get_token() != ZVScriptTokenizer::TK_EOF && tt.get_token() != ZVScriptTokenizer::TK_ERROR) {
		if (++count > limit) {
			abort();
		}
		(void)tt.get_token_line(3);
		(void)tt.is_token_literal(-3, true);
		tt.advance();
	}
	if (tt.get_token() == ZVScriptTokenizer::TK_ERROR) {
		const String err = tt.get_token_error();
		tt.advance(3);
		if (tt.get_token() != ZVScriptTokenizer::TK_ERROR || tt.get_token_error() != err) {
			abort();
		}
	}

	const Vector<uint8_t> bytes = ZVScriptTokenizerBuffer::parse_code_string(src);
	if (bytes.empty()) {
		return 0;
	}
	ZVScriptTokenizerBuffer tb;
	if (tb.set_code_buffer(bytes) != OK) {
		abort();
	}
	tt.set_code(src);
	while (true) {
		if (tb.get_token() != tt.get_token() || tb.get_token_line() != tt.get_token_line()) {
			abort();
		}
		if (tt.get_token() == ZVScriptTokenizer::TK_IDENTIFIER && tb.get_token_identifier() != tt.get_token_identifier()) {
			abort();
		}
		if (tt.get_token() == ZVScriptTokenizer::TK_EOF) {
			break;
		}
		tt.advance();
		tb.advance();
	}
	return 0;
}
