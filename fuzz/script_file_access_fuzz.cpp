// Fuzzes the script-facing File reading a hostile file: the input is written
// to a scratch file, then read back through _File with a mix of operations
// chosen by its first byte (values, lines, CSV records, pascal strings,
// buffers, the whole text). Objects stay refused here: the decoder's own
// harness covers them. Checks: every read loop
// ends, the position never passes the length, get_as_text leaves the
// position where it was, and once the wrapper and what it decoded are gone,
// every allocation is returned. The file lives in memory.
#include "core/bind/script_file_access.h"
#include "core/io/file_access_memory.h"
#include "core/object/class_db.h"
#include "core/io/variant_binary.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"

#include <cstdio>
#include <cstdlib>

static const char *const scratch_path = "/fuzz/in.bin";

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	ClassDB::register_class<EncodedObjectAsID>();
	register_script_file_access_types();
	// The registry is torn down at exit, so the leak checker sees only real leaks.
	atexit([] {
		unregister_script_file_access_types();
		unregister_core_types();
		StringName::cleanup();
	});
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
	}
	// The first object and the first open set up tables that live on (the
	// object registry's slots); make them now so the leak check sees only
	// what one input leaves behind.
	FileAccessMemory::set_file(scratch_path, nullptr, 0);
	Ref<_File> warm = Ref<_File>(znew(_File));
	(void)warm->open(scratch_path, _File::READ);
	return 0;
}

static void check(bool p_ok) {
	if (!p_ok) {
		abort();
	}
}

static void read_all(_File *p_file, uint8_t p_mode) {
	const uint64_t len = p_file->get_len();
	// Each step consumes at least one byte or hits the end, so this bounds
	// the loop by the file size; an operation that stops advancing aborts.
	for (uint64_t steps = 0; steps <= len + 1; steps++) {
		if (p_file->eof_reached() || p_file->get_position() >= len) {
			return;
		}
		uint64_t before = p_file->get_position();
		switch ((p_mode + steps) % 5) {
			case 0:
				(void)p_file->get_var(false);
				break;
			case 1:
				(void)p_file->get_line();
				break;
			case 2:
				(void)p_file->get_csv_line(",");
				break;
			case 3:
				(void)p_file->get_pascal_string();
				break;
			case 4:
				(void)p_file->get_buffer(p_file->get_8());
				break;
		}
		check(p_file->get_position() <= len);
		if (p_file->get_position() == before && !p_file->eof_reached()) {
			// A refused value leaves nothing to retry at the same place.
			(void)p_file->get_8();
		}
		if ((steps & 7) == 7) {
			uint64_t at = p_file->get_position();
			(void)p_file->get_as_text();
			check(p_file->get_position() == at);
		}
	}
	abort(); // The loop did not end within the file's size.
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 65536) {
		return 0;
	}
	FileAccessMemory::set_file(scratch_path, p_data + 1, (int)(p_size - 1));

	const uint64_t blocks = Memory::get_live_blocks();
	{
		Ref<_File> file = Ref<_File>(znew(_File));
		check(file->open(scratch_path, _File::READ) == OK);
		file->set_endian_swap(p_data[0] & 0x80);
		read_all(file.ptr(), p_data[0]);
	}
	check(Memory::get_live_blocks() == blocks);
	return 0;
}
