/*
 * Loads an imported asset by reading the text record beside it, named after the asset plus
 * .import, and passing the file it points to on to ResourceLoader. Queries about the record's
 * contents go through _get_path_and_type, which parses it anew on each call and caches nothing, so
 * changes on disk are seen at once but repeated queries cost repeated reads. exists and
 * recognize_path only test that the record is there, so a recognized asset can still fail to load.
 */
#include "core/io/resource_importer.h"

#include "core/object/class_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/config/project_settings.h"
#include "core/io/variant_parser.h"

ResourceFormatImporter *ResourceFormatImporter::singleton = nullptr;

// Project settings decide when they exist; the OS is asked only without them, and with neither the
// answer is false.
bool ResourceFormatImporter::_platform_has_feature(const String &p_feature) {
	if (ProjectSettings::get_singleton()) {
		return ProjectSettings::get_singleton()->has_feature(p_feature);
	}
	return OS::get_singleton() && OS::get_singleton()->has_feature(p_feature);
}

// Reads keys until a tag other than remap, the end of the file or a parse error. On failure
// r_path_and_type may be partly filled, so callers use it only on OK.
Error ResourceFormatImporter::_get_path_and_type(const String &p_path, PathAndType &r_path_and_type) const {
	Error err;
	FileAccess *f = FileAccess::open(p_path + ".import", FileAccess::READ, &err);
	if (!f) {
		return err;
	}

	VariantParser::StreamFile stream(f);
	int lines = 0;
	String error_text;
	bool path_found = false;
	Error result = OK;

	while (true) {
		String assign;
		Variant value;
		VariantParser::Tag next_tag;
		err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF) {
			break;
		}
		if (err != OK) {
			PRINT_ERR("ResourceFormatImporter::load - " + p_path + ".import:" + itos(lines) + " error: " + error_text);
			result = err;
			break;
		}

		if (assign != String()) {
			// A key such as path.s3tc names a file for one feature: right(5) drops "path." and
			// leaves s3tc. Unsupported features are passed over. path_found guards the plain path
			// key too, so the first usable entry in the file wins.
			if (!path_found && assign.begins_with("path.") && r_path_and_type.path == String()) {
				String feature = assign.right(5);
				if (_platform_has_feature(feature)) {
					r_path_and_type.path = value;
					path_found = true;
				}
			} else if (!path_found && assign == "path") {
				r_path_and_type.path = value;
				path_found = true;
			} else if (assign == "type") {
				r_path_and_type.type = value;
			} else if (assign == "importer") {
				r_path_and_type.importer = value;
			} else if (assign == "group_file") {
				r_path_and_type.group_file = value;
			} else if (assign == "metadata") {
				r_path_and_type.metadata = value;
			} else if (assign == "valid") {
				r_path_and_type.valid = value;
			}
		} else if (next_tag.name != "remap") {
			// Another section ends the record, while the remap tag itself carries no key and lets
			// the loop go on.
			break;
		}
	}
	zdelete(f);

	// A record without a file or a type names nothing to load, whether the
	// next section or the end of the file closed it.
	if (result == OK && (r_path_and_type.path == String() || r_path_and_type.type == String())) {
		result = ERR_FILE_CORRUPT;
	}
	return result;
}

RES ResourceFormatImporter::load(const String &p_path, const String &p_original_path, Error *r_error) {
	PathAndType pat;
	Error err = _get_path_and_type(p_path, pat);
	if (err != OK) {
		if (r_error) {
			*r_error = err;
		}
		return RES();
	}
	// This loader is left out, so an import file naming its own asset (or
	// another imported asset) cannot send the load round in circles.
	return ResourceLoader::_load(pat.path, p_original_path != "" ? p_original_path : p_path, pat.type, r_error, this);
}

bool ResourceFormatImporter::exists(const String &p_path) const {
	return FileAccess::exists(p_path + ".import");
}

bool ResourceFormatImporter::recognize_path(const String &p_path, const String &p_for_type) const {
	return FileAccess::exists(p_path + ".import");
}

String ResourceFormatImporter::get_resource_type(const String &p_path) const {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return "";
	}
	return pat.type;
}

// Lists what the imported file depends on, not the source asset. A record that cannot be read adds
// nothing.
void ResourceFormatImporter::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return;
	}
	ResourceLoader::get_dependencies(pat.path, p_dependencies, p_add_types);
}

// A record that fails to parse or lacks a path or type is invalid whatever its valid key says,
// because the error is checked first.
bool ResourceFormatImporter::is_import_valid(const String &p_path) const {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return false;
	}
	return pat.valid;
}

String ResourceFormatImporter::get_import_group_file(const String &p_path) const {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return String();
	}
	return pat.group_file;
}

// This is the path chosen for the running platform, so one record can give different answers on
// different platforms.
String ResourceFormatImporter::get_internal_resource_path(const String &p_path) const {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return String();
	}
	return pat.path;
}

Variant ResourceFormatImporter::get_resource_metadata(const String &p_path) const {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) != OK) {
		return Variant();
	}
	return pat.metadata;
}

void ResourceFormatImporter::_bind_methods() {
}

// The first instance becomes the singleton and only that one clears it on destruction, so a later
// instance can come and go without disturbing the pointer.
ResourceFormatImporter::ResourceFormatImporter() {
	if (!singleton) {
		singleton = this;
	}
}

ResourceFormatImporter::~ResourceFormatImporter() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
