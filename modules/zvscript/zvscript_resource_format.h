// The resource loader and saver of script files: ".zv" (source text),
// ".zvc" (compiled tokens) and ".zve" (compiled tokens encrypted with the
// deployment's script key). A source that fails to compile still loads, as
// an invalid script; a token file that fails loads nothing.
#pragma once

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class ResourceFormatLoaderZVScript : public ResourceFormatLoader {
	ZVCLASS(ResourceFormatLoaderZVScript, ResourceFormatLoader);

public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	// The files the script preloads.
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
};

class ResourceFormatSaverZVScript : public ResourceFormatSaver {
	ZVCLASS(ResourceFormatSaverZVScript, ResourceFormatSaver);

public:
	// Writes the source as UTF-8 text.
	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;
	bool recognize(const RES &p_resource) const override;
};
