// The binary resource format: one main resource, the sub-resources it owns
// and references to resources in other files, loadable in stages.
//
// Layout: "RSRC" (or "RSCC" and a compressed stream holding the rest), a
// big-endian flag that switches every later field, the versions, the main
// type, a string table of property names, the external and internal tables,
// then one record per internal resource; the main resource is the last.
//
// Everything read is outside data: every index is checked against its
// table and every length and count against the bytes left in the file before
// anything is allocated for it, and containers nest at most
// MAX_NESTING_DEPTH levels, so a damaged file fails with ERR_FILE_CORRUPT.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"

class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
	ZVCLASS(ResourceInteractiveLoaderBinary, ResourceInteractiveLoader);

	friend class ResourceFormatLoaderBinary;

	struct ExtResource {
		String path;
		String type;
	};
	struct IntResource {
		String path;
		uint64_t offset = 0;
	};

	FileAccess *f = nullptr;
	// The byte length of the stream being read (uncompressed for RSCC).
	uint64_t file_len = 0;
	bool big_endian = false;
	Error error = OK;

	String local_path;
	String res_path;
	String type;
	uint32_t ver_major = 0;
	uint32_t ver_minor = 0;
	uint32_t ver_format = 0;
	uint64_t importmd_ofs = 0;

	Vector<StringName> string_map;
	Vector<ExtResource> external_resources;
	Vector<IntResource> internal_resources;
	// Everything this load produced or depends on, alive until it ends.
	List<RES> resource_cache;
	int stage = 0;
	bool translation_remapped = false;
	RES resource;
	// The record being read: cached already, but it may not refer to itself
	// (a cycle no count can free).
	RES building;

	// Little reads that follow the file's byte order.
	uint16_t _get_16();
	uint32_t _get_32();
	uint64_t _get_64();
	float _get_float();
	double _get_double();
	uint64_t _bytes_left() const;
	// Fails when fewer than p_count items of p_size bytes are left.
	bool _fits(uint64_t p_count, uint64_t p_size) const;

	[[nodiscard]] Error _get_string(String &r_string);
	[[nodiscard]] Error _get_name(StringName &r_name);
	[[nodiscard]] Error _read_floats(float *r_values, int p_count);
	[[nodiscard]] Error _parse_variant(Variant &r_v, int p_depth);
	[[nodiscard]] Error _parse_object(Variant &r_v);
	[[nodiscard]] Error _parse_image(Variant &r_v);
	template <class T, int N>
	[[nodiscard]] Error _parse_pool(Variant &r_v);
	[[nodiscard]] Error _parse_pool_bytes(Variant &r_v);
	[[nodiscard]] Error _parse_pool_ints(Variant &r_v);
	[[nodiscard]] Error _parse_pool_strings(Variant &r_v);
	// Loads an external table entry with the remap applied.
	String _external_path(const String &p_path) const;

public:
	static constexpr int MAX_NESTING_DEPTH = 1024;

	// Paths of external resources rewritten on the way in (renaming).
	Map<String, String> remaps;

	// Reads the header and the tables; the error is kept for later polls.
	void open(FileAccess *p_f);
	// The main resource's class from the header alone.
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	[[nodiscard]] Error get_error() const { return error; }

	void set_local_path(const String &p_local_path) override;
	void set_remaps(const Map<String, String> &p_remaps) { remaps = p_remaps; }
	Ref<Resource> get_resource() override { return resource; }
	[[nodiscard]] Error poll() override;
	int get_stage() const override { return stage; }
	int get_stage_count() const override { return external_resources.size() + internal_resources.size(); }
	void set_translation_remapped(bool p_remapped) override { translation_remapped = p_remapped; }

	ResourceInteractiveLoaderBinary() {}
	~ResourceInteractiveLoaderBinary() override;
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
	ZVCLASS(ResourceFormatLoaderBinary, ResourceFormatLoader);

public:
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override { return true; }
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	[[nodiscard]] Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save: the discovery of what goes inside the file and what stays
// outside, then the writing. The whole file is built in memory and handed
// to the file in one piece, so offsets are patched without seeking.
class ResourceFormatSaverBinaryInstance {
	String local_path;
	String path;

	bool relative_paths = false;
	bool bundle_resources = false;
	bool skip_editor = false;
	bool big_endian = false;
	bool takeover_paths = false;

	// External resources, in discovery order.
	Map<RES, int> external_resources;
	Vector<RES> external_list;
	// Resources written inside the file: sub-resources before their users,
	// the main resource last.
	Set<RES> resource_set;
	Vector<RES> saved_resources;
	// Resources whose discovery has begun and not ended (cycles stop here).
	Set<RES> discovering;
	RES main_resource;
	Map<StringName, int> string_map;
	Vector<StringName> strings;
	// Values recorded for resource-not-persistent properties.
	Map<const Resource *, Map<StringName, Variant>> non_persistent_map;
	// Each saved resource's property list, made once at discovery.
	Map<const Resource *, List<PropertyInfo>> property_lists;

	// The file under construction.
	Vector<uint8_t> out;
	int out_len = 0;

	// Set when the buffer could not grow or values nest too deeply; the
	// save then fails without touching the target file.
	bool out_failed = false;
	bool nesting_failed = false;

	void _grow(int p_bytes);
	void _put_16(uint16_t p_v);
	void _put_32(uint32_t p_v);
	void _put_64(uint64_t p_v);
	void _put_float(float p_v);
	void _put_double(double p_v);
	void _put_floats(const float *p_v, int p_count);
	void _put_bytes(const uint8_t *p_bytes, int p_len);
	void _put_string(const String &p_string);
	void _put_name(const StringName &p_name);
	void _patch_64(int p_at, uint64_t p_v);

	int _get_string_index(const StringName &p_string);
	void _find_resources(const Variant &p_variant, bool p_main, int p_depth);
	void _write_variant(const Variant &p_property, int p_depth);
	void _write_object(const Variant &p_property);
public:
	// Gives every resource stored under a number (those without a file of
	// their own) a distinct one: duplicates are dropped, then fresh numbers
	// rise from above the largest one kept. The text format numbers alike.
	static bool is_numbered(const RES &p_res);
	static void number_sub_resources(const Vector<RES> &p_resources);

	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
	ZVCLASS(ResourceFormatSaverBinary, ResourceFormatSaver);

public:
	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const RES &p_resource) const override { return true; }
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;
};
