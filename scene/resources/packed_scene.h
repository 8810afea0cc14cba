// SceneState, PackedScene: a node tree flattened into tables, and the
// resource that carries it in scene files.
//
// A state is index-based: node records in parent-before-child order (record
// 0 is the root) refer into one shared table of names and one of values, and
// to nodes outside the saved branch through node_paths (an index with
// PATH_REFERENCE_BIT set). Every index read from a file is checked against
// its table when the state is built from the "_bundled" dictionary, so
// instancing a state that was accepted never reads outside a table; the
// instancing code still checks, since the building operations the text
// loader uses may leave a record pointing nowhere.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/map.h"
#include "core/io/resource.h"
#include "core/string/node_path.h"
#include "scene/resources/packed_scene_text.h"

class Node;
class PackedScene;

class SceneState : public Reference, public TextSceneBuilder {
	ZVCLASS(SceneState, Reference);

public:
	enum {
		// Set on a parent, owner or connection end that is an index into node_paths.
		PATH_REFERENCE_BIT = 1 << 30,
		// Type of a node that comes from an instanced or inherited scene.
		INSTANCED_TYPE = 0x7FFFFFFF,
		// Set on an instance value that is the path of a load placeholder.
		PLACEHOLDER_BIT = 1 << 30,
		FLAG_MASK = (1 << 24) - 1,
		// Children of a node that was not stored get this as their parent
		// while packing; it never reaches a record.
		NO_PARENT_SAVED = 0x7FFFFFFF,
		// The name word: name index in the low bits, child index + 1 above.
		NAME_INDEX_BITS = 18,
		NAME_MASK = (1 << NAME_INDEX_BITS) - 1,
		// Child indexes from this one up are not stored in the name word.
		MAX_STORED_CHILD_INDEX = 0x3FFF,
	};

	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	struct NodeData {
		int parent = -1;
		int owner = -1;
		int type = -1;
		int name = -1;
		int instance = -1;
		int index = -1;
		struct Property {
			int name;
			int value;
		};
		Vector<Property> properties;
		Vector<int> groups;
	};

	struct ConnectionData {
		int from = -1;
		int to = -1;
		int signal = -1;
		int method = -1;
		int flags = 0;
		Vector<int> binds;
	};

private:
	Vector<StringName> names;
	Vector<Variant> variants;
	Vector<NodePath> node_paths;
	Vector<NodePath> editable_instances;
	Vector<NodeData> nodes;
	Vector<ConnectionData> connections;
	int base_scene_idx = -1;
	String path;
	uint64_t last_modified_time = 0;

	// Path (relative to the root) of each record, built on first lookup.
	mutable HashMap<NodePath, int> node_path_cache;

	// Packing.
	struct PackState;
	struct PackMaps;
	[[nodiscard]] Error _parse_node(Node *p_owner, Node *p_node, int p_parent_idx, PackMaps &r_maps);
	[[nodiscard]] Error _parse_connections(Node *p_owner, Node *p_node, PackMaps &r_maps);
	void _gather_pack_states(Node *p_owner, Node *p_node, List<PackState> &r_states, bool &r_instanced_by_owner) const;

	// Instancing.
	Node *_resolve_record(int p_id, Node *const *p_made, int p_made_count) const;
	Node *_make_node(int p_index, Node *p_parent, Node *p_root, Node *const *p_made, bool &r_failed) const;
	static Node *_make_substitute(const StringName &p_class, Node *p_parent);

	// Checks every index of the tables against their sizes.
	bool _validate_node(const NodeData &p_node, int p_index) const;
	bool _validate_connection(const ConnectionData &p_conn) const;
	bool _is_node_ref_valid(int p_ref) const;

	PoolStringArray _get_node_groups(int p_idx) const;

protected:
	static void _bind_methods();

public:
	// Whether the scene types may create instances in the main edit state
	// (an editor would); this runtime never does.
	static bool can_instance_state(GenEditState p_state) { return p_state == GEN_EDIT_STATE_DISABLED; }

	int find_node_by_path(const NodePath &p_node) const;
	Variant get_property_value(int p_node, const StringName &p_property, bool &r_found) const;
	bool is_node_in_group(int p_node, const StringName &p_group) const;
	bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;

	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }
	void set_last_modified_time(uint64_t p_time) { last_modified_time = p_time; }
	uint64_t get_last_modified_time() const { return last_modified_time; }

	void clear();
	bool can_instance() const { return nodes.size() > 0; }
	[[nodiscard]] Error pack(Node *p_scene);
	// The live branch of this state, or null after a report; nothing made
	// on the way survives a refusal.
	Node *instance(GenEditState p_edit_state) const;

	// The scene dictionary ("_bundled") and back. set_bundled_scene refuses
	// a dictionary with a missing key, an unknown version, too few words for
	// its counts or any index outside its table, and leaves the state empty.
	Dictionary get_bundled_scene() const;
	void set_bundled_scene(const Dictionary &p_dictionary);

	// Queries.
	int get_node_count() const override { return nodes.size(); }
	StringName get_node_type(int p_idx) const;
	StringName get_node_name(int p_idx) const;
	NodePath get_node_path(int p_idx, bool p_for_parent = false) const;
	NodePath get_node_owner_path(int p_idx) const;
	bool is_node_instance_placeholder(int p_idx) const;
	String get_node_instance_placeholder(int p_idx) const;
	Ref<PackedScene> get_node_instance(int p_idx) const;
	Vector<StringName> get_node_groups(int p_idx) const;
	int get_node_index(int p_idx) const;
	int get_node_property_count(int p_idx) const;
	StringName get_node_property_name(int p_idx, int p_prop) const;
	Variant get_node_property_value(int p_idx, int p_prop) const;

	int get_connection_count() const { return connections.size(); }
	NodePath get_connection_source(int p_idx) const;
	StringName get_connection_signal(int p_idx) const;
	NodePath get_connection_target(int p_idx) const;
	StringName get_connection_method(int p_idx) const;
	int get_connection_flags(int p_idx) const;
	Array get_connection_binds(int p_idx) const;

	Vector<NodePath> get_editable_instances() const { return editable_instances; }
	Ref<PackedScene> get_base_scene() const;
	int get_base_scene_index() const { return base_scene_idx; }

	// Building, for the text scene loader: each add returns the new index.
	int add_name(const StringName &p_name) override;
	int add_value(const Variant &p_value) override;
	int add_node_path(const NodePath &p_path) override;
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) override;
	void add_node_property(int p_node, int p_name, int p_value) override;
	void add_node_group(int p_node, int p_group) override;
	void set_base_scene(int p_idx) override;
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) override;
	void add_editable_instance(const NodePath &p_path) override;

	// Raw access for the resource formats and tests.
	const Vector<NodeData> &get_node_records() const { return nodes; }
	const Vector<ConnectionData> &get_connection_records() const { return connections; }
	const Vector<StringName> &get_names() const { return names; }
	const Vector<Variant> &get_variants() const { return variants; }

	SceneState() {}
};

class PackedScene : public Resource {
	ZVCLASS(PackedScene, Resource);

	Ref<SceneState> state;
	SceneStateTextSource text_source;

	void _set_bundled_scene(const Dictionary &p_scene) { state->set_bundled_scene(p_scene); }
	Dictionary _get_bundled_scene() const { return state->get_bundled_scene(); }
	Node *_instance_bind(int p_edit_state) const { return instance((SceneState::GenEditState)p_edit_state); }

protected:
	static void _bind_methods();
	void _resource_path_changed() override { state->set_path(get_path()); }

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	[[nodiscard]] Error pack(Node *p_scene);
	void clear() { state->clear(); }
	bool can_instance() const { return state->can_instance(); }
	// Only GEN_EDIT_STATE_DISABLED: this runtime has no editor.
	Node *instance(SceneState::GenEditState p_edit_state = SceneState::GEN_EDIT_STATE_DISABLED) const;
	Ref<SceneState> get_state() const { return state; }

	String get_base_extension() const override { return "scn"; }
	const TextSceneSource *get_text_source() const { return &text_source; }
	void set_last_modified_time(uint64_t p_time) { state->set_last_modified_time(p_time); }

	PackedScene();
};
