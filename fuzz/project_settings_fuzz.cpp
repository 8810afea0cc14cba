// Fuzzes loading a project: the input becomes project.binary (first byte
// even) or project.zarvo (odd) in a scratch folder, which ProjectSettings
// then finds and loads. Checks that hostile settings files fail cleanly and
// leave nothing allocated once the settings object is gone. The files live
// in memory; the folder "/" is only looked at, never written.
#include "core/io/file_access_memory.h"
#include "core/io/path_roots.h"
#include "core/os/memory.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "core/os/register_input_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	register_input_types();
	atexit([] {
		unregister_input_types();
		unregister_core_types();
		StringName::cleanup();
	});
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	// Tables that live on (class names, object slots) are made by the first
	// settings object; make one now so the leak check sees one input's leftovers.
	zdelete(znew(ProjectSettings));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const bool text = p_data[0] & 1;
	FileAccessMemory::clear();
	FileAccessMemory::set_file(text ? "/project.zarvo" : "/project.binary", p_data + 1, (int)(p_size - 1));

	ProjectSettings *ps = znew(ProjectSettings);
	(void)ps->setup("/", "");
	zdelete(ps);
	PathRoots::reset();
	return 0;
}
