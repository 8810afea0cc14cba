// ResourceSaver: writes a resource through the first registered format
// saver that takes both the resource and the extension of the target path.
#pragma once

#include "core/containers/list.h"
#include "core/io/resource.h"

// One file format on the writing side; a script attached to the saver may
// implement save, recognize and get_recognized_extensions.
class ResourceFormatSaver : public Reference {
	ZVCLASS(ResourceFormatSaver, Reference);

protected:
	static void _bind_methods();

public:
	[[nodiscard]] virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
	virtual bool recognize(const RES &p_resource) const;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const;

	ResourceFormatSaver() {}
	~ResourceFormatSaver() override {}
};

class ResourceSaver {
	enum {
		MAX_SAVERS = 64
	};

	static Ref<ResourceFormatSaver> saver[MAX_SAVERS];
	static int saver_count;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	[[nodiscard]] static Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
	static void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions);
	static void add_resource_format_saver(Ref<ResourceFormatSaver> p_format_saver, bool p_at_front = false);
	static void remove_resource_format_saver(Ref<ResourceFormatSaver> p_format_saver);
	static int get_saver_count() { return saver_count; }
};
