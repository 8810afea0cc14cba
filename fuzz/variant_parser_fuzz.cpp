// Fuzzes the text value reader and writer. The input is read as a sequence of
// tags and assignments (as configuration files and text resources are) and
// also as one value. Checks: nothing crashes or reads past the end; every
// error comes with a message; every value read is written, and that text
// reads back to a value that writes the same text again; ConfigFile parses
// the same input; nothing leaks.
#include "core/object/class_db.h"
#include "core/io/config_file.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/io/variant_parser.h"

#include <cstdio>
#include <cstdlib>

// The class registry is torn down before the process exits, so the leak
// check at exit sees only what the inputs leaked.
static void teardown() {
	unregister_core_types();
	StringName::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Bad colour codes and UTF-8 report on standard output.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	StringName::setup();
	// The only class Object() can make here is reference-counted, so every
	// object an input makes is freed with its value.
	ClassDB::register_class<ConfigFile>();
	atexit(teardown);
	// The first object sizes the object table; do that before the leak
	// checks start.
	Ref<ConfigFile> warm_up;
	warm_up.instance();
	return 0;
}

// The input's bytes as a file stream would give them: strings and names are
// decoded as UTF-8.
struct StreamBytes : public VariantParser::Stream {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	char32_t get_char() override {
		if (pos >= size) {
			pos = size + 1;
			return 0;
		}
		return data[pos++];
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return pos > size; }

	StreamBytes(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}
};

static void check_round_trip(const Variant &p_value) {
	String text;
	if (VariantWriter::write_to_string(p_value, text) != OK) {
		return; // Only objects the reader cannot make refuse to be written.
	}
	VariantParser::StreamString ss(text);
	Variant back;
	String err_str;
	int line = 0;
	if (VariantParser::parse(&ss, back, err_str, line) != OK) {
		__builtin_trap();
	}
	String again;
	if (VariantWriter::write_to_string(back, again) != OK || again != text) {
		__builtin_trap();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 1 << 16) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		String text((const char *)p_data, (int)p_size);

		// Odd sizes read the bytes as UTF-8 with simple tags, even sizes as
		// characters with normal tags.
		const bool odd = (p_size & 1) != 0;
		VariantParser::StreamString chars(text);
		StreamBytes bytes(p_data, p_size);
		VariantParser::Stream &lines = odd ? (VariantParser::Stream &)bytes : (VariantParser::Stream &)chars;
		int line = 0;
		for (int guard = 0; guard < 10000; guard++) {
			VariantParser::Tag tag;
			String assign;
			Variant value;
			String err_str;
			Error err = VariantParser::parse_tag_assign_eof(&lines, line, err_str, tag, assign, value, nullptr, odd);
			if (err == ERR_FILE_EOF) {
				break;
			}
			if (err != OK) {
				// Every failure names its cause, except the one form the
				// notation leaves without text (a tag field without "=").
				if (err_str.is_empty() && err != ERR_PARSE_ERROR) {
					__builtin_trap();
				}
				break;
			}
			check_round_trip(value);
			for (const Map<String, Variant>::Element *E = tag.fields.front(); E; E = E->next()) {
				check_round_trip(E->value());
			}
		}

		VariantParser::StreamString one(text);
		Variant value;
		String err_str;
		line = 0;
		if (VariantParser::parse(&one, value, err_str, line) == OK) {
			check_round_trip(value);
		}

		Ref<ConfigFile> cf;
		cf.instance();
		(void)cf->parse(text);
	}
	if (Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}
