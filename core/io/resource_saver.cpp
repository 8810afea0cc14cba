/*
 * Keeps an ordered list of format savers and writes a resource through it. A save walks the list
 * from the front: a saver must recognize the resource and list the extension of the path before it
 * is asked to write, and if it fails, the next match gets its turn. The base ResourceFormatSaver
 * forwards these calls to an attached script, so a format can live in a script or in a C++
 * subclass. The list is static and shared by the whole program.
 */
#include "core/io/resource_saver.h"

#include "core/object/class_db.h"
#include "core/config/project_settings.h"
#include "core/object/script_language.h"

// Slots 0 to saver_count - 1 hold the registered savers without gaps; add and remove keep it so.
Ref<ResourceFormatSaver> ResourceSaver::saver[ResourceSaver::MAX_SAVERS];
int ResourceSaver::saver_count = 0;

// ResourceFormatSaver.

Error ResourceFormatSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	if (get_script_instance() && get_script_instance()->has_method("save")) {
		Variant res = get_script_instance()->call("save", p_path, p_resource, (int64_t)p_flags);
		return (Error)res.operator int64_t();
	}
	return ERR_METHOD_NOT_FOUND;
}

bool ResourceFormatSaver::recognize(const RES &p_resource) const {
	if (get_script_instance() && get_script_instance()->has_method("recognize")) {
		return get_script_instance()->call("recognize", p_resource);
	}
	// Without a script answer the base class claims nothing, so ResourceSaver::save() passes it
	// over.
	return false;
}

void ResourceFormatSaver::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	FAIL_NULL(p_extensions);
	if (get_script_instance() && get_script_instance()->has_method("get_recognized_extensions")) {
		PoolStringArray exts = get_script_instance()->call("get_recognized_extensions", p_resource);
		for (int i = 0; i < exts.size(); i++) {
			p_extensions->push_back(exts[i]);
		}
	}
}

void ResourceFormatSaver::_bind_methods() {
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::INT, "save", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), PropertyInfo(Variant::INT, "flags")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::POOL_STRING_ARRAY, "get_recognized_extensions", PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::BOOL, "recognize", PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
}

// ResourceSaver.

Error ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	String extension = p_path.get_extension();
	// Returned as it is when no saver matches; otherwise the caller gets the error of the last
	// saver that tried.
	Error err = ERR_FILE_UNRECOGNIZED;

	for (int i = 0; i < saver_count; i++) {
		// Held for the call: a saver removed meanwhile stays alive until it returns.
		Ref<ResourceFormatSaver> s = saver[i];
		if (s.is_null() || !s->recognize(p_resource)) {
			continue;
		}
		List<String> extensions;
		s->get_recognized_extensions(p_resource, &extensions);
		bool recognized = false;
		for (const String &e : extensions) {
			// Case is ignored, so the path "level.RES" matches a saver that lists "res".
			if (e.nocasecmp_to(extension) == 0) {
				recognized = true;
				break;
			}
		}
		if (!recognized) {
			continue;
		}

		String old_path = p_resource->get_path();
		if (p_flags & FLAG_CHANGE_PATH) {
			ProjectSettings *ps = ProjectSettings::get_singleton();
			// Changed before the write, so that the saver sees the resource under its new path.
			p_resource->set_path(ps ? ps->localize_path(p_path) : p_path);
		}
		err = s->save(p_path, p_resource, p_flags);
		// Restored whatever the outcome: a failed save must not leave the
		// resource claiming a file that does not hold it.
		if (p_flags & FLAG_CHANGE_PATH) {
			p_resource->set_path(old_path);
		}
		if (err == OK) {
			return OK;
		}
	}
	return err;
}

void ResourceSaver::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) {
	FAIL_NULL(p_extensions);
	for (int i = 0; i < saver_count; i++) {
		saver[i]->get_recognized_extensions(p_resource, p_extensions);
	}
}

void ResourceSaver::add_resource_format_saver(Ref<ResourceFormatSaver> p_format_saver, bool p_at_front) {
	FAIL_COND(p_format_saver.is_null());
	FAIL_COND(saver_count >= MAX_SAVERS);
	if (p_at_front) {
		// Shifts from the back so that no entry is overwritten before it has moved: adding C in
		// front of A, B copies B to slot 2 and A to slot 1, then C goes into slot 0.
		for (int i = saver_count; i > 0; i--) {
			saver[i] = saver[i - 1];
		}
		saver[0] = p_format_saver;
	} else {
		saver[saver_count] = p_format_saver;
	}
	saver_count++;
}

void ResourceSaver::remove_resource_format_saver(Ref<ResourceFormatSaver> p_format_saver) {
	FAIL_COND(p_format_saver.is_null());
	int i = 0;
	while (i < saver_count && saver[i] != p_format_saver) {
		i++;
	}
	FAIL_COND_MSG(i >= saver_count, "The format saver is not registered.");
	// Closes the gap and keeps the order: taking A out of A, B, C moves B to slot 0 and C to slot
	// 1, and the leftover C in slot 2 is then released.
	for (; i < saver_count - 1; i++) {
		saver[i] = saver[i + 1];
	}
	saver[saver_count - 1].unref();
	saver_count--;
}
