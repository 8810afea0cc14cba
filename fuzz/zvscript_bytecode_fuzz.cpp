// Fuzzes the compiled token file reader. The input is copied into a buffer of
// its exact size, so an over-read trips the address sanitizer. A file that
// loads is walked to its end through every getter; none may fail on it.
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "modules/zvscript/zvscript_tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	atexit([] {
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 16)) {
		return 0;
	}
	Vector<uint8_t> bytes;
	if (bytes.resize((int)p_size) != OK) {
		return 0;
	}
	if (p_size) {
		memcpy(bytes.ptrw(), p_data, p_size);
	}
	ZVScriptTokenizerBuffer tb;
	if (tb.set_code_buffer(bytes) != OK) {
		return 0;
	}
	for (int guard = 0; guard <= (int)p_size; guard++) {
		const ZVScriptTokenizer::Token t = tb.get_token();
		(void)tb.get_token_line();
		(void)tb.get_token_column();
		(void)ZVScriptTokenizer::get_token_name(t);
		switch (t) {
			case ZVScriptTokenizer::TK_IDENTIFIER:
				(void)tb.get_token_identifier();
				break;
			case ZVScriptTokenizer::TK_CONSTANT:
				(void)tb.get_token_constant();
				(void)tb.is_token_literal();
				break;
			case ZVScriptTokenizer::TK_BUILT_IN_FUNC:
				(void)ZVScriptTokenizer::get_built_in_func_name(tb.get_token_built_in_func());
				(void)tb.get_token_literal();
				break;
			case ZVScriptTokenizer::TK_BUILT_IN_TYPE:
				(void)tb.get_token_type();
				break;
			case ZVScriptTokenizer::TK_NEWLINE:
				(void)tb.get_token_line_indent();
				break;
			default:
				break;
		}
		if (tb.get_token(1) == ZVScriptTokenizer::TK_EOF && t == ZVScriptTokenizer::TK_EOF) {
			break;
		}
		tb.advance();
	}
	return 0;
}
