/*
 * Gives scripts access to ResourceLoader and ResourceSaver through two wrapper objects, each with
 * its own singleton pointer. Calls pass through to the static functions, and the wrappers add what
 * the script side needs: lists returned as string arrays, load errors reported with the path, null
 * resources refused before saving, and flags taken as a 64-bit integer. The two wrappers share no
 * state.
 */
#include "core/io/resource_bind.h"

#include "core/object/class_db.h"
#include "core/config/project_settings.h"

_ResourceLoader *_ResourceLoader::singleton = nullptr;
_ResourceSaver *_ResourceSaver::singleton = nullptr;

// _ResourceLoader.

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

RES _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	Error err = OK;
	RES ret = ResourceLoader::load(p_path, p_type_hint, p_no_cache, &err);
	// On an error the path is reported and the loader's result still goes back unchanged. The
	// error code itself does not reach the caller, who has the returned handle to test.
	FAIL_COND_V_MSG(err != OK, ret, "Error loading resource: '" + p_path + "'.");
	return ret;
}

PoolStringArray _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	// The loader fills a List, which is copied in order into the array type returned to scripts.
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	PoolStringArray ret;
	for (const String &e : exts) {
		ret.push_back(e);
	}
	return ret;
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

PoolStringArray _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	PoolStringArray ret;
	for (const String &d : deps) {
		ret.push_back(d);
	}
	return ret;
}

bool _ResourceLoader::has_cached(const String &p_path) {
	// The cache compares exact strings, so the path is first put in the project's local form.
	// Before the project settings exist it is looked up as given.
	String local_path = ProjectSettings::get_singleton() ? ProjectSettings::get_singleton()->localize_path(p_path) : p_path;
	return ResourceCache::has(local_path);
}

bool _ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::exists(p_path, p_type_hint);
}

void _ResourceLoader::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("load_interactive", "path", "type_hint"), &_ResourceLoader::load_interactive, "");
	// The trailing values are defaults for the last parameters: an empty type_hint and false for
	// no_cache.
	ClassDB::bind_method(ZV_METHOD("load", "path", "type_hint", "no_cache"), &_ResourceLoader::load, "", false);
	ClassDB::bind_method(ZV_METHOD("get_recognized_extensions_for_type", "type"), &_ResourceLoader::get_recognized_extensions_for_type);
	ClassDB::bind_method(ZV_METHOD("set_abort_on_missing_resources", "abort"), &_ResourceLoader::set_abort_on_missing_resources);
	ClassDB::bind_method(ZV_METHOD("get_dependencies", "path"), &_ResourceLoader::get_dependencies);
	ClassDB::bind_method(ZV_METHOD("has_cached", "path"), &_ResourceLoader::has_cached);
	ClassDB::bind_method(ZV_METHOD("exists", "path", "type_hint"), &_ResourceLoader::exists, "");
}

_ResourceLoader::_ResourceLoader() {
	singleton = this;
}

_ResourceLoader::~_ResourceLoader() {
	// A newer instance may have taken the pointer over in its constructor; destroying the older
	// one must then leave it in place.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// _ResourceSaver.

Error _ResourceSaver::save(const String &p_path, const RES &p_resource, int64_t p_flags) {
	FAIL_COND_V_MSG(p_resource.is_null(), ERR_INVALID_PARAMETER, "Can't save empty resource to path '" + p_path + "'.");
	// The cast keeps the low 32 bits: 0x100000001 arrives as 1.
	return ResourceSaver::save(p_path, p_resource, (uint32_t)p_flags);
}

PoolStringArray _ResourceSaver::get_recognized_extensions(const RES &p_resource) {
	// A null resource gives an empty array, as a resource with no recognized extension would, but
	// with an error reported.
	FAIL_COND_V_MSG(p_resource.is_null(), PoolStringArray(), "It's not a reference to a valid Resource object.");
	List<String> exts;
	ResourceSaver::get_recognized_extensions(p_resource, &exts);
	PoolStringArray ret;
	for (const String &e : exts) {
		ret.push_back(e);
	}
	return ret;
}

void _ResourceSaver::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("save", "path", "resource", "flags"), &_ResourceSaver::save, 0);
	ClassDB::bind_method(ZV_METHOD("get_recognized_extensions", "type"), &_ResourceSaver::get_recognized_extensions);

	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_RELATIVE_PATHS);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_BUNDLE_RESOURCES);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_CHANGE_PATH);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_OMIT_EDITOR_PROPERTIES);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_SAVE_BIG_ENDIAN);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_COMPRESS);
	ZV_BIND_ENUM_CONSTANT(SaverFlags, FLAG_REPLACE_SUBRESOURCE_PATHS);
}

_ResourceSaver::_ResourceSaver() {
	singleton = this;
}

_ResourceSaver::~_ResourceSaver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
