// Reads the fuzz input as a ".import" companion and as a ".remap" companion
// of one asset, then asks the loader for everything those files steer: the
// import record, the resource type, the remapped path and a full load.
// Whatever the text, each must return (no recursion through the files, no
// crash) and a failed read must never yield a loaded resource. The files
// live in memory.
#include "core/error/error_macros.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "platform/headless/os_server.h"

#include <cstdlib>

static const char *const asset_path = "/fuzz/asset.png";

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static OS_Server os;
	os.set_stdout_enabled(false);
	os.set_stderr_enabled(false);
	_err_error_exists_suppress++;
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	StringName::setup();
	register_core_types();
	register_resource_types();
	// Torn down before the leak check runs, so only real leaks are reported.
	atexit([]() {
		unregister_resource_types();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const String asset = asset_path;

	FileAccessMemory::set_file(asset + ".import", p_data, (int)p_size);
	ResourceFormatImporter::PathAndType pat;
	(void)ResourceFormatImporter::get_singleton()->get_import_info(asset, pat);
	(void)ResourceLoader::get_resource_type(asset);
	Error err = OK;
	RES res = ResourceLoader::load(asset, "", false, &err);
	if (res.is_valid() != (err == OK)) {
		abort();
	}
	res.unref();
	FileAccessMemory::erase_file(asset + ".import");

	FileAccessMemory::set_file(asset + ".remap", p_data, (int)p_size);
	(void)ResourceLoader::path_remap(asset);
	res = ResourceLoader::load(asset, "", true, &err);
	FileAccessMemory::erase_file(asset + ".remap");
	if (ResourceLoader::get_loading_count() != 0) {
		abort();
	}
	return 0;
}
