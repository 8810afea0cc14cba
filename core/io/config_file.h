// ConfigFile: a sectioned key/value store kept in the text notation of
// VariantParser: "[section]" headers followed by key=value lines. Sections
// and keys keep their insertion order; overwriting a key keeps its place.
// Loading adds to what is already held.
//
// The encrypted forms hold the same text inside a FileAccessEncrypted (a key
// of 32 bytes, or one derived from a password). A save makes the whole text
// before the file is opened and writes it in one piece, so a value that
// cannot be written or a bad key leaves the file as it was.
#pragma once

#include "core/containers/ordered_hash_map.h"
#include "core/containers/pool_vector.h"
#include "core/io/file_access_encrypted.h"
#include "core/object/reference.h"
#include "core/io/variant_parser.h"

class ConfigFile : public Reference {
	ZVCLASS(ConfigFile, Reference);

	OrderedHashMap<String, OrderedHashMap<String, Variant>> values;

	PoolStringArray _get_sections() const;
	PoolStringArray _get_section_keys(const String &p_section) const;
	[[nodiscard]] Error _internal_load(const String &p_path, FileAccess *f);
	[[nodiscard]] Error _parse(const String &p_path, VariantParser::Stream *p_stream);
	[[nodiscard]] Error _to_text(String &r_text) const;
	// Opens p_path for reading or writing and wraps it in an encrypted file
	// set up by p_wrap; on failure nothing stays open.
	template <class W>
	[[nodiscard]] static Error _open_encrypted(const String &p_path, FileAccessEncrypted::Mode p_mode, FileAccess *&r_file, W &&p_wrap);
	[[nodiscard]] Error _load_encrypted(const String &p_path, const Vector<uint8_t> *p_key, const String &p_pass);
	[[nodiscard]] Error _save_encrypted(const String &p_path, const Vector<uint8_t> *p_key, const String &p_pass);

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
	// A key must be 32 bytes; a wrong key or password fails with the
	// encrypted file's error (ERR_FILE_CORRUPT) and loads nothing.
	[[nodiscard]] Error load_encrypted(const String &p_path, const PoolVector<uint8_t> &p_key);
	[[nodiscard]] Error load_encrypted_pass(const String &p_path, const String &p_pass);
	[[nodiscard]] Error save_encrypted(const String &p_path, const PoolVector<uint8_t> &p_key);
	[[nodiscard]] Error save_encrypted_pass(const String &p_path, const String &p_pass);
	// Text in memory; errors name the path "<string>".
	[[nodiscard]] Error parse(const String &p_data);

	ConfigFile() {}
};
