// Node: the base of everything that lives in the scene tree. A node has a
// name unique among its siblings, an ordered list of children, at most one
// parent, an optional owner (an ancestor: the root of the scene it was saved
// with), groups, a pause mode and processing flags.
//
// Structure changes never need a tree. When the branch is below a tree's
// root, the enter, ready, exit and after-exit passes keep the tree side in
// step through SceneTreeInterface. While data.blocked is above zero the node
// is walking its children and refuses to add, remove or move any of them.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/string/node_path.h"
#include "core/object/object.h"
#include "core/io/multiplayer_api.h"
#include "core/io/resource.h"
#include "core/object/reference.h"
#include "scene/main/scene_tree_interface.h"

#include <atomic>

class SceneState;

class Node : public Object {
	ZVCLASS(Node, Object);

public:
	enum PauseMode {
		PAUSE_MODE_INHERIT,
		PAUSE_MODE_STOP,
		PAUSE_MODE_PROCESS,
	};

	enum DuplicateFlags {
		DUPLICATE_SIGNALS = 1,
		DUPLICATE_GROUPS = 2,
		DUPLICATE_SCRIPTS = 4,
		DUPLICATE_USE_INSTANCING = 8,
	};

	enum {
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_PHYSICS_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20,
		NOTIFICATION_DRAG_BEGIN = 21,
		NOTIFICATION_DRAG_END = 22,
		NOTIFICATION_PATH_CHANGED = 23,
		NOTIFICATION_INTERNAL_PROCESS = 25,
		NOTIFICATION_INTERNAL_PHYSICS_PROCESS = 26,
		NOTIFICATION_POST_ENTER_TREE = 27,

		// Window-manager and application notifications, shared with the main loop.
		NOTIFICATION_WM_MOUSE_ENTER = 1002,
		NOTIFICATION_WM_MOUSE_EXIT = 1003,
		NOTIFICATION_WM_FOCUS_IN = 1004,
		NOTIFICATION_WM_FOCUS_OUT = 1005,
		NOTIFICATION_WM_QUIT_REQUEST = 1006,
		NOTIFICATION_WM_GO_BACK_REQUEST = 1007,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 1008,
		NOTIFICATION_OS_MEMORY_WARNING = 1009,
		NOTIFICATION_TRANSLATION_CHANGED = 1010,
		NOTIFICATION_WM_ABOUT = 1011,
		NOTIFICATION_CRASH = 1012,
		NOTIFICATION_OS_IME_UPDATE = 1013,
		NOTIFICATION_APP_RESUMED = 1014,
		NOTIFICATION_APP_PAUSED = 1015,
	};

	// Creates the copy of an instanced scene for duplicate() with
	// DUPLICATE_USE_INSTANCING: loads the scene file and instances it, or
	// returns null. Installed by the scene loading code.
	typedef Node *(*InstanceSceneFunc)(const String &p_path);
	static inline InstanceSceneFunc instance_scene_func = nullptr;

	struct GroupData {
		bool persistent = false;
		SceneTreeGroup *group = nullptr;
	};

private:
	struct Data {
		String filename;
		StringName name;
		Node *parent = nullptr;
		Node *owner = nullptr;
		Vector<Node *> children;
		int pos = -1;
		int depth = -1;
		int blocked = 0;
		int in_pass = 0; // Inside its own enter or ready pass.
		SceneTreeInterface *tree = nullptr;
		bool inside_tree = false;
		bool ready_notified = false;
		bool ready_first = true;
		Node *viewport = nullptr;

		Map<StringName, GroupData> grouped;
		List<Node *>::Element *OW = nullptr; // This node's entry in its owner's owned list.
		List<Node *> owned;

		PauseMode pause_mode = PAUSE_MODE_INHERIT;
		Node *pause_owner = nullptr;

		int network_master = 1;
		Map<StringName, int> rpc_methods;
		Map<StringName, int> rpc_properties;
		Ref<MultiplayerAPI> custom_multiplayer;

		int process_priority = 0;
		bool physics_process = false;
		bool idle_process = false;
		bool physics_process_internal = false;
		bool idle_process_internal = false;
		bool input = false;
		bool unhandled_input = false;
		bool unhandled_key_input = false;

		bool parent_owned = false;
		bool in_constructor = true;
		bool use_placeholder = false;
		bool display_folded = false;

		mutable NodePath *path_cache = nullptr;
		Vector<NodePath> editable_instances;
		// The state this node was instanced from (a sub-scene root), and the
		// state of the scene it inherits (a scene root made from a base).
		Ref<SceneState> instance_state;
		Ref<SceneState> inherited_state;
		String editor_description;
		NodePath import_path;
	} data;

	static inline std::atomic<int64_t> orphan_node_count{ 0 };
	static inline std::atomic<uint32_t> name_counter{ 1 };

	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_after_exit_tree();
	void _propagate_validate_owner();
	void _propagate_pause_owner(Node *p_owner);
	void _print_tree(const Node *p_node);
	void _print_tree_pretty(const String &p_prefix, bool p_last);

	void _validate_child_name(Node *p_child, bool p_force_human_readable);
	String _generate_serial_child_name(const Node *p_child, StringName p_name) const;
	bool _has_child_named(const StringName &p_name, const Node *p_except) const;

	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _set_owner_nocheck(Node *p_owner);
	void _set_owner_from_scene(Node *p_owner);
	void _clean_up_owner();

	void _set_process_group(bool &r_flag, bool p_enable, const char *p_group);
	void _add_input_groups();
	void _remove_input_groups();

	Node *_duplicate(int p_flags) const;
	void _duplicate_signals(const Node *p_original, Node *p_copy) const;
	void _replace_connections_target(Node *p_new_target);
	void _propagate_replace_owner(Node *p_owner, Node *p_by_owner);
	void _set_tree_nocheck(SceneTreeInterface *p_tree);

	Array _get_children() const;
	Array _get_groups() const;
	Node *_get_node_bind(const NodePath &p_path) const { return get_node(p_path); }
	Array _get_node_and_resource_bind(const NodePath &p_path);
	void _queue_free_bind() { queue_delete(); }

protected:
	void _notification(int p_notification);
	static void _bind_methods();
	static void _bind_network_methods();
	Variant _rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Hooks for subclasses (viewports, canvas items); empty here.
	virtual void add_child_notify(Node *p_child) {}
	virtual void remove_child_notify(Node *p_child) {}
	virtual void move_child_notify(Node *p_child) {}

	friend class SceneTreeInterface;
	friend class SceneState;

public:
	virtual String get_configuration_warning() const { return String(); }

	// The readable-name rules read these; both default to 0.
	static int get_name_num_separator_setting();
	static int get_name_casing_setting();
	static int64_t get_orphan_node_count() { return orphan_node_count.load(); }
	// The automatic-name counter restarts at 1 when the scene types are registered.
	static void reset_name_counter() { name_counter.store(1); }
	static uint32_t get_name_counter() { return name_counter.load(); }

	// Names.
	StringName get_name() const { return data.name; }
	void set_name(const String &p_name);

	// Structure.
	void add_child(Node *p_child, bool p_legible_unique_name = false);
	void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();
	void remove_and_skip();
	int get_child_count() const { return data.children.size(); }
	Node *get_child(int p_index) const;
	Node *get_parent() const { return data.parent; }
	int get_index() const { return data.pos; }
	int get_position_in_parent() const { return data.pos; }
	bool is_a_parent_of(const Node *p_node) const;
	bool is_greater_than(const Node *p_node) const;
	void replace_by(Node *p_node, bool p_keep_groups = false);

	// Paths.
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;
	Node *get_node(const NodePath &p_path) const;
	Node *get_node_or_null(const NodePath &p_path) const;
	bool has_node(const NodePath &p_path) const;
	// The node named by the path's names; its sub-names are followed as
	// resource properties as far as they lead to resources (the last one is
	// taken as a property of the last resource with p_last_is_property).
	// What was not followed is left in r_leftover_subpath.
	Node *get_node_and_resource(const NodePath &p_path, RES &r_res, Vector<StringName> &r_leftover_subpath, bool p_last_is_property = true) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	Node *find_parent(const String &p_mask) const;

	// Ownership and scenes.
	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	void get_owned_by(Node *p_by, List<Node *> *r_owned);
	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }
	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(const Node *p_node) const;
	void set_scene_instance_load_placeholder(bool p_enable) { data.use_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.use_placeholder; }
	void set_scene_instance_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_instance_state() const;
	void set_scene_inherited_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_inherited_state() const;

	// Groups.
	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const { return data.grouped.has(p_identifier); }
	struct GroupInfo {
		StringName name;
		bool persistent = false;
	};
	void get_groups(List<GroupInfo> *p_groups) const;
	int get_persistent_group_count() const;

	// Tree.
	SceneTreeInterface *get_tree() const { return data.tree; }
	Object *_get_tree_object() const { return data.tree ? data.tree->get_tree_object() : nullptr; }
	bool is_inside_tree() const { return data.inside_tree; }
	int get_depth() const { return data.depth; }
	Node *get_viewport() const { return data.viewport; }
	// Gives this node (a root without parent) a tree, or takes it away with
	// null: the exit pass runs on the old tree, the enter and ready passes on
	// the new one; leaving for no tree ends with the after-exit pass. Called
	// by the tree for its root.
	void _set_tree(SceneTreeInterface *p_tree);
	bool is_ready_notified() const { return data.ready_notified; }

	// Processing.
	void set_process(bool p_enable) { _set_process_group(data.idle_process, p_enable, "idle_process"); }
	bool is_processing() const { return data.idle_process; }
	void set_physics_process(bool p_enable) { _set_process_group(data.physics_process, p_enable, "physics_process"); }
	bool is_physics_processing() const { return data.physics_process; }
	void set_process_internal(bool p_enable) { _set_process_group(data.idle_process_internal, p_enable, "idle_process_internal"); }
	bool is_processing_internal() const { return data.idle_process_internal; }
	void set_physics_process_internal(bool p_enable) { _set_process_group(data.physics_process_internal, p_enable, "physics_process_internal"); }
	bool is_physics_processing_internal() const { return data.physics_process_internal; }
	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.input; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.unhandled_input; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.unhandled_key_input; }
	void set_process_priority(int p_priority);
	int get_process_priority() const { return data.process_priority; }
	float get_process_delta_time() const;
	float get_physics_process_delta_time() const;

	void set_pause_mode(PauseMode p_mode);
	PauseMode get_pause_mode() const { return data.pause_mode; }
	bool can_process() const;

	// Notifications and calls.
	void propagate_notification(int p_notification);
	void propagate_call(const StringName &p_method, const Array &p_args = Array(), bool p_parent_first = false);
	void request_ready() { data.ready_first = true; }
	void queue_delete();
	void print_tree();
	void print_tree_pretty();
	Node *duplicate(int p_flags = DUPLICATE_GROUPS | DUPLICATE_SIGNALS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING) const;

	// Networking data; the protocol itself lives in the multiplayer object.
	void set_network_master(int p_peer_id, bool p_recursive = true);
	int get_network_master() const { return data.network_master; }
	void rpc_config(const StringName &p_method, int p_mode);
	void rset_config(const StringName &p_property, int p_mode);
	// The configured mode, 0 (disabled) when absent.
	int get_rpc_mode(const StringName &p_method) const;
	int get_rset_mode(const StringName &p_property) const;
	// Remote calls and sets go through the node's own multiplayer object
	// when it has one, else through its tree's (scene/main/node_network.cpp).
	bool is_network_master() const;
	Ref<MultiplayerAPI> get_multiplayer() const;
	Ref<MultiplayerAPI> get_custom_multiplayer() const { return data.custom_multiplayer; }
	void set_custom_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) { data.custom_multiplayer = p_multiplayer; }
	void rpc(const StringName &p_method, ZV_ARGS_DECLARE);
	void rpc_unreliable(const StringName &p_method, ZV_ARGS_DECLARE);
	void rpc_id(int p_peer_id, const StringName &p_method, ZV_ARGS_DECLARE);
	void rpc_unreliable_id(int p_peer_id, const StringName &p_method, ZV_ARGS_DECLARE);
	void rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount);
	void rset(const StringName &p_property, const Variant &p_value);
	void rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value);
	void rset_unreliable(const StringName &p_property, const Variant &p_value);
	void rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value);
	void rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);

	// Stored only.
	void set_editor_description(const String &p_text) { data.editor_description = p_text; }
	String get_editor_description() const { return data.editor_description; }
	void set_import_path(const NodePath &p_path) { data.import_path = p_path; }
	NodePath get_import_path() const { return data.import_path; }
	void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
	bool is_displayed_folded() const { return data.display_folded; }

	bool is_owned_by_parent() const { return data.parent_owned; }

	Node();
	~Node();
};
