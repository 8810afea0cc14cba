// Fuzzes String::sprintf and String::format. The input is a format text up to
// the first zero byte, then values, each a type byte and a few payload bytes.
// Every call must either succeed or answer one of the fixed failure texts,
// and the engine's allocations must all be returned.
#include "core/os/memory.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *const FAILURE_TEXTS[] = {
	"a number is required",
	"not enough arguments for format string",
	"not all arguments converted during string formatting",
	"too many decimal points in format",
	"* wants number",
	"unsigned byte integer is lower than maximum",
	"unsigned byte integer is greater than maximum",
	"%c requires number or single-character string",
	"unsupported format character",
	"incomplete format",
	"width or precision too large",
};

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool more() const { return pos < size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	int64_t int64() {
		uint64_t v = 0;
		for (int i = 0; i < 8; i++) {
			v = (v << 8) | byte();
		}
		return (int64_t)v;
	}
	double real() {
		int64_t bits = int64();
		double d;
		memcpy(&d, &bits, sizeof(d));
		return d;
	}
};

static Variant read_value(Reader &r_reader) {
	switch (r_reader.byte() % 7) {
		case 0:
			// Small ints, so that widths from "*" stay modest most of the time.
			return (int64_t)(int8_t)r_reader.byte();
		case 1:
			return r_reader.int64();
		case 2:
			return r_reader.real();
		case 3: {
			String s;
			int len = r_reader.byte() % 4;
			for (int i = 0; i < len; i++) {
				s += (char32_t)(r_reader.byte() + 1);
			}
			return s;
		}
		case 4:
			return Vector2((float)(int8_t)r_reader.byte(), 0.5f);
		case 5:
			return (bool)(r_reader.byte() & 1);
		default:
			return Variant();
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	StringName::setup();
	// format() reports a wrong value type; keep the run quiet.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		size_t fmt_len = 0;
		while (fmt_len < p_size && p_data[fmt_len] != 0) {
			fmt_len++;
		}
		String format = String::utf8((const char *)p_data, (int)fmt_len);
		Reader reader{ p_data + fmt_len, p_size - fmt_len };
		reader.byte(); // The zero separator.
		Array values;
		while (reader.more() && values.size() < 16) {
			values.push_back(read_value(reader));
		}

		bool error = false;
		String out = format.sprintf(values, &error);
		if (error) {
			bool known = false;
			for (const char *text : FAILURE_TEXTS) {
				known = known || out == text;
			}
			if (!known) {
				fprintf(stderr, "unknown failure text: %s\n", out.utf8().get_data());
				abort();
			}
		} else if (format.find("%") == -1 && out != format) {
			// Text without directives comes back as it was.
			abort();
		}

		String formatted = format.format(values);
		Dictionary named;
		named["a"] = values.size();
		formatted = format.format(named, "{_}");
		(void)formatted;
	}
	if (Memory::get_live_blocks() != live) {
		abort();
	}
	return 0;
}
