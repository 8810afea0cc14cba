// _ResourceLoader and _ResourceSaver: the script-facing singletons
// "ResourceLoader" and "ResourceSaver" over the static loader and saver.
#pragma once

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

// Gives scripts an object form of resource loading and saving, with one class for each direction.
// Each class keeps a static pointer to its instance, and get_singleton() returns that pointer as
// it stands without creating anything, so an instance has to exist before the first call. Callers
// then reach the other public methods through it.
class _ResourceLoader : public Object {
	ZVCLASS(_ResourceLoader, Object);

	static _ResourceLoader *singleton;

protected:
	static void _bind_methods();

public:
	static _ResourceLoader *get_singleton() { return singleton; }

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	PoolStringArray get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	PoolStringArray get_dependencies(const String &p_path);
	bool has_cached(const String &p_path);
	bool exists(const String &p_path, const String &p_type_hint = "");

	_ResourceLoader();
	~_ResourceLoader() override;
};

class _ResourceSaver : public Object {
	ZVCLASS(_ResourceSaver, Object);

	static _ResourceSaver *singleton;

protected:
	static void _bind_methods();

public:
	// Each value is a single bit, so flags combine with OR into the integer save() takes: 1, 4 and
	// 32 together give 37.
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	static _ResourceSaver *get_singleton() { return singleton; }

	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, int64_t p_flags = 0);
	PoolStringArray get_recognized_extensions(const RES &p_resource);

	_ResourceSaver();
	~_ResourceSaver() override;
};
