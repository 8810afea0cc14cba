// Fuzzes the UTF-8 decoder. The input is decoded from a heap block of its
// exact size (so an over-read trips the address sanitizer). Whatever decodes
// must encode back to the very same bytes, because the decoder accepts only
// shortest forms; and the engine's allocations must all be returned.
#include "core/os/memory.h"
#include "core/string/string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Malformed input prints one line per call; keep the run fast and quiet.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		char *block = (char *)malloc(p_size ? p_size : 1);
		if (p_size) {
			memcpy(block, p_data, p_size);
		}
		String s;
		bool failed = s.parse_utf8(block, (int)p_size);

		// The decoded text stops at the first zero byte, after a leading BOM.
		size_t start = (p_size >= 3 && !memcmp(block, "\xEF\xBB\xBF", 3)) ? 3 : 0;
		size_t end = start;
		while (end < p_size && block[end] != 0) {
			end++;
		}
		if (!failed) {
			CharString cs = s.utf8();
			if ((size_t)cs.length() != end - start || memcmp(cs.get_data(), block + start, end - start) != 0) {
				__builtin_trap();
			}
			// Decoding the output again drops a leading U+FEFF as a byte-order mark.
			String expected = s[0] == 0xFEFF ? s.substr(1) : s;
			if (String::utf8(cs.get_data()) != expected || s.utf8_byte_length() != cs.length()) {
				__builtin_trap();
			}
		} else if (!s.is_empty()) {
			__builtin_trap();
		}
		free(block);
	}
	if (Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}
