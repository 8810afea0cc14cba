// Reads CSV records from a file made of the fuzz input. Whatever the bytes,
// get_csv_line must return, and each record it gives must read back
// unchanged after store_csv_line writes it out again. The first input byte
// picks the delimiter. The files live in memory.
#include "core/error/error_macros.h"
#include "core/io/file_access_memory.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "platform/headless/os_server.h"

#include <cstdio>
#include <cstdlib>

static const char *const in_path = "/fuzz/in.csv";
static const char *const out_path = "/fuzz/out.csv";

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Decoding errors print a line each; keep the fuzzer's output readable.
	static OS_Server os;
	os.set_stdout_enabled(false);
	os.set_stderr_enabled(false);
	_err_error_exists_suppress++;
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
	}
	return 0;
}

// A line that starts with U+FEFF loses it when decoded (it reads as a byte
// order mark), so such records cannot be expected to come back whole.
static bool has_bom(const Vector<String> &p_record) {
	for (const String &v : p_record) {
		if (v.find_char(0xFEFF) != -1) {
			return true;
		}
	}
	return false;
}

static void check_round_trip(const Vector<String> &p_record, const String &p_delim) {
	FileAccess *w = FileAccess::open(out_path, FileAccess::WRITE);
	if (!w) {
		abort();
	}
	w->store_csv_line(p_record, p_delim);
	zdelete(w);

	FileAccess *r = FileAccess::open(out_path, FileAccess::READ);
	if (!r) {
		abort();
	}
	Vector<String> again = r->get_csv_line(p_delim);
	zdelete(r);
	if (again != p_record) {
		fprintf(stderr, "CSV record changed on a round trip (%d -> %d fields)\n", p_record.size(), again.size());
		abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	static const char delims[] = { ',', ';', '\t', '|', ' ', '"' };
	String delim = String::chr((char32_t)delims[p_data[0] % sizeof(delims)]);

	FileAccessMemory::set_file(in_path, p_data + 1, (int)(p_size - 1));

	FileAccess *f = FileAccess::open(in_path, FileAccess::READ);
	if (!f) {
		abort();
	}
	const bool check = delim != "\"";
	uint64_t last_pos = 0;
	while (!f->eof_reached()) {
		Vector<String> record = f->get_csv_line(delim);
		if (record.size() < 1) {
			abort(); // A record always has at least one field.
		}
		uint64_t pos = f->get_position();
		if (pos <= last_pos && !f->eof_reached()) {
			abort(); // Reading made no progress: the loop would never end.
		}
		last_pos = pos;
		if (check && !has_bom(record)) {
			check_round_trip(record, delim);
		}
	}
	zdelete(f);
	return 0;
}
