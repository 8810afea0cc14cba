// Fuzzes loading a binary resource file from memory: the header, the
// tables and every record, polled to the end. Damaged input must fail
// cleanly, without crashing, reading out of bounds or allocating for
// counts the bytes cannot hold. Seeds: fuzz/corpus/resource_binary_fuzz,
// keywords: fuzz/resource_binary_fuzz.dict.
#include "core/io/resource_format_binary.h"
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "fuzz/fuzz_resource.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	register_resource_types();
	ClassDB::register_class<FuzzResource>();
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	atexit([] {
		unregister_resource_types();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Ref<ResourceInteractiveLoaderBinary> loader;
	loader.instance();
	loader->set_local_path("res://fuzz.res");
	loader->open(fuzz_memory_file(p_data, p_size));
	if (loader->get_error() == OK) {
		(void)loader->wait();
	}
	return 0;
}
