// Fuzzes loading a project: the input becomes project.binary (first byte
// even) or project.zarvo (odd) in a scratch folder, which ProjectSettings
// then finds and loads. Checks that hostile settings files fail cleanly and
// leave nothing allocated once the settings object is gone.
#include "core/io/path_roots.h"
#include "core/os/memory.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "core/os/register_input_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static std::string scratch_dir;

static void remove_scratch() {
	unlink((scratch_dir + "/project.binary").c_str());
	unlink((scratch_dir + "/project.zarvo").c_str());
	rmdir(scratch_dir.c_str());
}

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
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	scratch_dir = "/tmp/zv_project_fuzz_" + std::to_string((long)getpid());
	mkdir(scratch_dir.c_str(), 0700);
	atexit(remove_scratch);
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
	remove((scratch_dir + "/project.binary").c_str());
	remove((scratch_dir + "/project.zarvo").c_str());
	std::string path = scratch_dir + (text ? "/project.zarvo" : "/project.binary");
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		return 0;
	}
	fwrite(p_data + 1, 1, p_size - 1, f);
	fclose(f);

	ProjectSettings *ps = znew(ProjectSettings);
	(void)ps->setup(String::utf8(scratch_dir.c_str()), "");
	zdelete(ps);
	PathRoots::reset();
	return 0;
}
