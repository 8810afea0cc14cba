// ConfigFile: a sectioned key/value store kept in the text notation of
// VariantParser: "[section]" headers followed by key=value lines. Sections
// and keys keep their insertion order; overwriting a key keeps its place.
// Loading adds to what is already held.
#pragma once

#include "core/containers/ordered_hash_map.h"
#include "core/object/reference.h"
#include "core/io/variant_parser.h"

class ConfigFile : public Reference {
	ZVCLASS(ConfigFile, Reference);

	OrderedHashMap<String, OrderedHashMap<String, Variant>> values;

	PoolStringArray _get_sections() const;
	PoolStringArray _get_section_keys(const String &p_section) const;
	Error _internal_load(const String &p_path, FileAccess *f);
	Error _parse(const String &p_path, VariantParser::Stream *p_stream);

protected:
	static void _bind_methods();

public:
	// A null value erases the key, and the section once it is empty.
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	// The stored value, or p_default when the section or key is missing.
	Variant get_value(const String &p_section, const String &p_key, const Variant &p_default = Variant()) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;

	void get_sections(List<String> *r_sections) const;
	void get_section_keys(const String &p_section, List<String> *r_keys) const;

	void erase_section(const String &p_section);
	void erase_section_key(const String &p_section, const String &p_key);

	[[nodiscard]] Error save(const String &p_path);
	[[nodiscard]] Error load(const String &p_path);
	// Text in memory; errors name the path "<string>".
	[[nodiscard]] Error parse(const String &p_data);

	ConfigFile() {}
};
