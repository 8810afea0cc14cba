// Mounts a pack file made of the fuzz input, then lists and reads every file
// it claims to hold. The first byte picks the kind: even bytes give the
// engine's own format, odd ones a ZIP archive. Whatever the bytes, mounting
// must return, allocate nothing beyond what the file holds, and every
// listed file must read without running past its length. The pack file
// lives in memory; listings come from the pack's own directories.
#include "core/error/error_macros.h"
#include "core/io/file_access_memory.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "platform/headless/os_server.h"

#include <cstdlib>

static const char *const pck_path = "/fuzz/in.pck";
static const char *const zip_path = "/fuzz/in.zip";

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static OS_Server os;
	os.set_stdout_enabled(false);
	os.set_stderr_enabled(false);
	_err_error_exists_suppress++;
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
		// Stands where a mounted pack's directories go and must come back.
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	return 0;
}

static void read_whole(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return;
	}
	uint64_t len = f->get_len();
	uint64_t total = 0;
	uint8_t buf[4096];
	while (true) {
		int got = f->get_buffer(buf, sizeof(buf));
		if (got <= 0) {
			break;
		}
		total += (uint64_t)got;
		if (total > len) {
			abort(); // More bytes than the entry holds.
		}
	}
	f->seek(0);
	(void)f->get_8();
	f->seek_end(-1);
	(void)f->get_8();
	zdelete(f);
}

static void walk(DirAccess *p_da, int p_depth) {
	if (p_depth > 64 || p_da->list_dir_begin() != OK) {
		return;
	}
	Vector<String> dirs;
	Vector<String> files;
	for (String n = p_da->get_next(); !n.is_empty(); n = p_da->get_next()) {
		(void)(p_da->current_is_dir() ? dirs.push_back(n) : files.push_back(n));
	}
	String here = p_da->get_current_dir();
	for (const String &f : files) {
		read_whole(here.plus_file(f));
	}
	for (const String &d : dirs) {
		if (p_da->change_dir(d) == OK) {
			walk(p_da, p_depth + 1);
			(void)p_da->change_dir("..");
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	const char *path = (p_data[0] & 1) ? zip_path : pck_path;
	FileAccessMemory::set_file(path, p_data + 1, (int)(p_size - 1));

	{
		DirAccess::CreateFunc res_dirs = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
		PackedData *packed = znew(PackedData);
		packed->add_pack_source(znew(ZipArchive));
		if (packed->add_pack(path, true) == OK) {
			DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
			if (da) {
				walk(da, 0);
				zdelete(da);
			}
		}
		zdelete(packed);
		if (DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES) != res_dirs) {
			abort(); // The registry must hand res:// listings back when it goes.
		}
	}
	return 0;
}
