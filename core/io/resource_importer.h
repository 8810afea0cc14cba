// ResourceFormatImporter: loads a source asset (res://icon.png) from the file
// it was imported into, named by the companion "res://icon.png.import".
//
// The companion is read with the tag-or-assignment reader in simple-tag
// mode. Its "[remap]" section holds "path" (or "path.<feature>" keys, the
// first whose feature this platform has winning over a later plain "path"),
// "type", "importer", "group_file", "metadata" and "valid"; the next section
// ends it.
#pragma once

#include "core/io/resource_loader.h"

class ResourceFormatImporter : public ResourceFormatLoader {
	ZVCLASS(ResourceFormatImporter, ResourceFormatLoader);

public:
	struct PathAndType {
		String path;
		String type;
		String importer;
		String group_file;
		Variant metadata;
		bool valid = true;
	};

private:
	[[nodiscard]] Error _get_path_and_type(const String &p_path, PathAndType &r_path_and_type) const;
	static bool _platform_has_feature(const String &p_feature);

	static ResourceFormatImporter *singleton;

protected:
	static void _bind_methods();

public:
	static ResourceFormatImporter *get_singleton() { return singleton; }

	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	bool exists(const String &p_path) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override {}
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override {}
	// Any type: the companion file alone decides.
	bool recognize_path(const String &p_path, const String &p_for_type = String()) const override;
	bool handles_type(const String &p_type) const override { return true; }
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	bool is_import_valid(const String &p_path) const override;
	bool is_imported(const String &p_path) const override { return recognize_path(p_path); }
	String get_import_group_file(const String &p_path) const override;

	// The imported file the asset is loaded from ("" on error).
	String get_internal_resource_path(const String &p_path) const;
	Variant get_resource_metadata(const String &p_path) const;
	// The whole record of the companion file, for tools and tests.
	[[nodiscard]] Error get_import_info(const String &p_path, PathAndType &r_path_and_type) const { return _get_path_and_type(p_path, r_path_and_type); }

	ResourceFormatImporter();
	~ResourceFormatImporter() override;
};
