// The text resource format: ".tres" files hold one resource with its
// sub-resources, ".tscn" files a scene. A file is a sequence of bracketed
// tags, each followed by "name = value" lines in the text value notation:
//
//   [zv_resource type="..." load_steps=N format=2]   or [zv_scene ...]
//   [ext_resource path="..." type="..." id=N]         any number
//   [sub_resource type="..." id=N]                    then its properties
//   [resource]                                        the main resource
//   [node ...] [connection ...] [editable ...]        scenes only
//
// A sub-resource must appear before any value that names it. Scenes are
// read into and written from a packed scene's state through the
// TextSceneBuilder and TextSceneSource interfaces; the packed-scene code
// installs its TextSceneHooks, and without them scene sections are refused.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_parser.h"
#include "core/os/file_access.h"

// Building operations of a scene state, in the index scheme of packed
// scenes: names and values go to shared tables, node paths to their own
// table (returned with PATH_REFERENCE_BIT set).
class TextSceneBuilder {
public:
	static constexpr int INSTANCED_TYPE = 0x7FFFFFFF;
	static constexpr int PLACEHOLDER_BIT = 1 << 30;
	static constexpr int PATH_REFERENCE_BIT = 1 << 30;

	virtual int add_name(const StringName &p_name) = 0;
	virtual int add_value(const Variant &p_value) = 0;
	virtual int add_node_path(const NodePath &p_path) = 0;
	virtual int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) = 0;
	virtual int get_node_count() const = 0;
	virtual void add_node_property(int p_node, int p_name, int p_value) = 0;
	virtual void add_node_group(int p_node, int p_group) = 0;
	virtual void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) = 0;
	virtual void add_editable_instance(const NodePath &p_path) = 0;
	virtual void set_base_scene(int p_value) = 0;
	virtual ~TextSceneBuilder() {}
};

// What the saver reads from a scene state, node by node.
class TextSceneSource {
public:
	virtual int get_node_count() const = 0;
	virtual StringName get_node_name(int p_node) const = 0;
	// Empty for a node that only modifies an instanced one.
	virtual StringName get_node_type(int p_node) const = 0;
	// The path of the node's parent; empty for the root.
	virtual NodePath get_node_parent_path(int p_node) const = 0;
	virtual NodePath get_node_owner_path(int p_node) const = 0;
	virtual int get_node_index(int p_node) const = 0;
	virtual Vector<StringName> get_node_groups(int p_node) const = 0;
	// The path of a placeholder (empty when the node is none) and the
	// instanced scene (null when none).
	virtual String get_node_instance_placeholder(int p_node) const = 0;
	virtual RES get_node_instance(int p_node) const = 0;
	virtual int get_node_property_count(int p_node) const = 0;
	virtual StringName get_node_property_name(int p_node, int p_property) const = 0;
	virtual Variant get_node_property_value(int p_node, int p_property) const = 0;

	virtual int get_connection_count() const = 0;
	virtual NodePath get_connection_source(int p_connection) const = 0;
	virtual StringName get_connection_signal(int p_connection) const = 0;
	virtual NodePath get_connection_target(int p_connection) const = 0;
	virtual StringName get_connection_method(int p_connection) const = 0;
	virtual int get_connection_flags(int p_connection) const = 0;
	virtual Array get_connection_binds(int p_connection) const = 0;

	virtual Vector<NodePath> get_editable_instances() const = 0;
	virtual ~TextSceneSource() {}
};

class TextSceneHooks {
public:
	// Whether p_resource is a packed scene.
	virtual bool is_scene(const RES &p_resource) const = 0;
	// A new, empty packed scene and the builder of its state (owned by the
	// scene).
	virtual RES create_scene(TextSceneBuilder **r_builder) = 0;
	// The state of a packed scene (owned by the scene).
	virtual const TextSceneSource *get_scene_source(const RES &p_scene) const = 0;
	virtual ~TextSceneHooks() {}
};

class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
	ZVCLASS(ResourceInteractiveLoaderText, ResourceInteractiveLoader);

	friend class ResourceFormatLoaderText;

	struct ExtResource {
		String path;
		String type;
	};

	// Characters from the file through a block buffer: the value parser
	// asks for one character at a time.
	struct BufferedStream : public VariantParser::Stream {
		FileAccess *f = nullptr;
		uint8_t buffer[65536];
		int len = 0;
		int pos = 0;
		bool eof = false;

		char32_t get_char() override;
		bool is_utf8() const override { return true; }
		bool is_eof() const override { return eof; }
	};

	FileAccess *f = nullptr;
	BufferedStream stream;
	int lines = 1;
	Error error = OK;
	String error_text;

	bool is_scene = false;
	String res_type;
	String res_path;
	String local_path;

	VariantParser::Tag next_tag;
	Map<int, ExtResource> ext_resources;
	List<RES> resource_cache;
	int resources_total = 0;
	int resource_current = 0;
	bool translation_remapped = false;
	RES resource;
	// The sub-resource whose lines are being read: it is cached already but
	// may not refer to itself, which would make a cycle no count can free.
	RES building;
	VariantParser::ResourceParser rp;

	[[nodiscard]] static Error _parse_sub_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);
	[[nodiscard]] static Error _parse_ext_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);
	[[nodiscard]] Error _parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);
	[[nodiscard]] Error _parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);

	void _printerr();
	[[nodiscard]] Error _fail(Error p_error, const String &p_text);
	String _absolute(const String &p_path) const;
	[[nodiscard]] Error _poll_ext_resource();
	[[nodiscard]] Error _poll_sub_resource();
	[[nodiscard]] Error _poll_resource();
	[[nodiscard]] Error _poll_scene();
	// Reads "name = value" lines up to the next tag, setting each on p_res
	// when it is given; ERR_FILE_EOF at the end of the file.
	[[nodiscard]] Error _read_properties(const RES &p_res);
	[[nodiscard]] Error _parse_node_tag(TextSceneBuilder *p_builder);
	[[nodiscard]] Error _parse_scene(TextSceneBuilder *p_builder);

public:
	// Paths of external resources rewritten on the way in (renaming).
	Map<String, String> remaps;

	void open(FileAccess *p_f, bool p_skip_first_tag = false);
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	[[nodiscard]] Error rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map);
	[[nodiscard]] Error get_error() const { return error; }

	void set_local_path(const String &p_local_path) override;
	Ref<Resource> get_resource() override { return resource; }
	[[nodiscard]] Error poll() override;
	int get_stage() const override { return resource_current; }
	int get_stage_count() const override { return resources_total; }
	void set_translation_remapped(bool p_remapped) override { translation_remapped = p_remapped; }

	ResourceInteractiveLoaderText() {}
	~ResourceInteractiveLoaderText() override;
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
	ZVCLASS(ResourceFormatLoaderText, ResourceFormatLoader);

	static TextSceneHooks *scene_hooks;

public:
	static void set_scene_hooks(TextSceneHooks *p_hooks) { scene_hooks = p_hooks; }
	static TextSceneHooks *get_scene_hooks() { return scene_hooks; }

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override { return true; }
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	[[nodiscard]] Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save. The text is built in memory as UTF-8, values piece by piece
// (a large array never becomes one huge String), and the file is written
// in one piece at the end.
class ResourceFormatSaverTextInstance {
	String local_path;
	RES packed_scene;
	const TextSceneSource *scene = nullptr;

	bool relative_paths = false;
	bool bundle_resources = false;
	bool skip_editor = false;
	bool takeover_paths = false;

	Map<RES, int> external_resources;
	Vector<RES> external_list;
	Map<RES, int> internal_resources;
	Set<RES> resource_set;
	Vector<RES> saved_resources;
	Set<RES> discovering;
	RES main_resource;
	Map<const Resource *, Map<StringName, Variant>> non_persistent_map;

	FileAccess *f = nullptr;
	Vector<uint8_t> out;
	int out_len = 0;
	bool nesting_failed = false;
	// Set when the text could not grow or a value could not be written.
	bool out_failed = false;

	void _find_resources(const Variant &p_variant, bool p_main, int p_depth);
	static String _write_resources(void *p_ud, const RES &p_resource);
	String _write_resource(const RES &p_resource);
	[[nodiscard]] static Error _store(void *p_ud, const String &p_string);
	void _put(const String &p_string);
	[[nodiscard]] Error _put_value(const Variant &p_value);
	void _save_scene();

public:
	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
	~ResourceFormatSaverTextInstance();
};

class ResourceFormatSaverText : public ResourceFormatSaver {
	ZVCLASS(ResourceFormatSaverText, ResourceFormatSaver);

public:
	[[nodiscard]] Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const RES &p_resource) const override { return true; }
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;
};
