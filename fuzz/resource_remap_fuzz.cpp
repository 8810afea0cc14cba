// Reads the fuzz input as a ".import" companion and as a ".remap" companion
// of one asset, then asks the loader for everything those files steer: the
// import record, the resource type, the remapped path and a full load.
// Whatever the text, each must return (no recursion through the files, no
// crash) and a failed read must never yield a loaded resource.
#include "core/error/error_macros.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "platform/headless/os_server.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string asset_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static OS_Server os;
	os.set_stdout_enabled(false);
	os.set_stderr_enabled(false);
	_err_error_exists_suppress++;
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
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
	char tmpl[] = "/tmp/zv_remap_fuzz_XXXXXX";
	const char *dir = mkdtemp(tmpl);
	if (!dir) {
		abort();
	}
	asset_path = std::string(dir) + "/asset.png";
	return 0;
}

static void write_file(const std::string &p_path, const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		abort();
	}
	fwrite(p_data, 1, p_size, f);
	fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	String asset = String::utf8(asset_path.c_str());

	write_file(asset_path + ".import", p_data, p_size);
	ResourceFormatImporter::PathAndType pat;
	(void)ResourceFormatImporter::get_singleton()->get_import_info(asset, pat);
	(void)ResourceLoader::get_resource_type(asset);
	Error err = OK;
	RES res = ResourceLoader::load(asset, "", false, &err);
	if (res.is_valid() != (err == OK)) {
		abort();
	}
	res.unref();
	unlink((asset_path + ".import").c_str());

	write_file(asset_path + ".remap", p_data, p_size);
	(void)ResourceLoader::path_remap(asset);
	res = ResourceLoader::load(asset, "", true, &err);
	unlink((asset_path + ".remap").c_str());
	if (ResourceLoader::get_loading_count() != 0) {
		abort();
	}
	return 0;
}
