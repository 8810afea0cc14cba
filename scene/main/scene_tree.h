// SceneTree: the default main loop. It owns the root node under which every
// node of the running game lives, drives the per-step physics and per-frame
// idle processing through the four processing groups, keeps the registry of
// groups with its call machinery, pauses the game, frees queued objects at
// safe points and runs the one-shot timers made by create_timer.
//
// The root is a Viewport named "root": the frame steps and input events
// reach it (and any other viewport) through the "_viewports" group.
//
// Everything but the deletion queue belongs to the main thread; the queue
// has its own mutex so that any thread may queue an object for deletion.
#pragma once

#include "core/containers/list.h"
#include "core/io/multiplayer_api.h"
#include "core/containers/map.h"
#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/object/reference.h"
#include "core/containers/set.h"
#include "scene/main/scene_tree_interface.h"

class Node;
class PackedScene;

// A group: its members and whether they must be re-sorted before the next
// call. The members of the processing groups are kept by priority, other
// calls walk tree order; sorted_by_priority tells which order they are in.
struct SceneTreeGroup {
	Vector<Node *> nodes;
	bool changed = false;
	bool sorted_by_priority = false;
};

// A one-shot timer counted down by the tree each idle frame; emits
// "timeout" once and is then dropped by the tree.
class SceneTreeTimer : public Reference {
	ZVCLASS(SceneTreeTimer, Reference);

	float time_left = 0;
	bool process_pause = true;

protected:
	static void _bind_methods();

public:
	void set_time_left(float p_time) { time_left = p_time; }
	float get_time_left() const { return time_left; }
	void set_pause_mode_process(bool p_process) { process_pause = p_process; }
	bool is_pause_mode_process() const { return process_pause; }

	// Drops every connection of the timer's signals.
	void release_connections();

	SceneTreeTimer() {}
};

class SceneTree : public MainLoop, public SceneTreeInterface {
	ZVCLASS(SceneTree, MainLoop);

public:
	typedef void (*IdleCallback)();

	enum GroupCallFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		// Calls the method on every script level of the node.
		GROUP_CALL_MULTILEVEL = 8,
	};

	enum StretchMode {
		STRETCH_MODE_DISABLED,
		STRETCH_MODE_2D,
		STRETCH_MODE_VIEWPORT,
	};

	enum StretchAspect {
		STRETCH_ASPECT_IGNORE,
		STRETCH_ASPECT_KEEP,
		STRETCH_ASPECT_KEEP_WIDTH,
		STRETCH_ASPECT_KEEP_HEIGHT,
		STRETCH_ASPECT_EXPAND,
	};

	enum {
		MAX_IDLE_CALLBACKS = 256,
		// Sent to nodes on the transform change list when it is flushed.
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
	};

private:
	// Key of a pending unique call. Ordered by the names' text so that the
	// pending calls run in a stable order from run to run.
	struct UGCall {
		StringName group;
		StringName call;
		bool operator<(const UGCall &p_other) const;
	};

	static SceneTree *singleton;

	static IdleCallback idle_callbacks[MAX_IDLE_CALLBACKS];
	static int idle_callback_count;

	Node *root = nullptr;
	Node *current_scene = nullptr;
	Node *edited_scene_root = nullptr;

	bool paused = false;
	bool _quit = false;
	bool initialized = false;
	bool accept_quit = true;
	bool quit_on_go_back = true;
	bool input_handled = false;

	float physics_process_time = 0;
	float idle_process_time = 0;
	int64_t current_frame = 0;
	int64_t current_event = 0;
	int root_lock = 0;
	int64_t tree_version = 1;
	int node_count = 0;

	StretchMode stretch_mode = STRETCH_MODE_DISABLED;
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
	int stretch_min_width = 0;
	int stretch_min_height = 0;
	float stretch_shrink = 1;
	bool use_font_oversampling = false;
	bool debug_collisions_hint = false;
	bool debug_navigation_hint = false;

	Map<StringName, SceneTreeGroup> group_map;
	int call_lock = 0;
	Set<Node *> call_skip;

	Map<UGCall, Vector<Variant>> unique_group_calls;
	bool ugc_locked = false;

	Mutex delete_queue_mutex;
	List<ObjectID> delete_queue;

	List<Ref<SceneTreeTimer>> timers;
	List<Node *> xform_change_list;

	Ref<MultiplayerAPI> multiplayer;
	bool multiplayer_poll = true;

	static void _bind_network_methods();
	void _network_peer_connected(int p_id);
	void _network_peer_disconnected(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();
	PoolVector<int> _get_network_connected_peers() const;

	void _flush_ugc();
	void _flush_delete_queue();
	void _call_idle_callbacks();
	void _process_timers(float p_time);
	// Sorts the members when they changed or are in the other order.
	void _update_group_order(SceneTreeGroup &p_group, bool p_use_priority);
	// The per-step notification of a processing group: priority order,
	// skipping nodes that cannot process or whose matching flag is off.
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void _call_group_flags(uint32_t p_flags, const StringName &p_group, const StringName &p_function, const Variant **p_args, int p_argcount);
	void _release_call_lock();

	// Visits the members of a group in tree order (reversed with
	// GROUP_CALL_REVERSE), over a copy since members may leave the group
	// while it is walked, skipping nodes that left the tree meanwhile.
	template <class F>
	void _walk_group(SceneTreeGroup &p_group, uint32_t p_flags, F p_visit) {
		_update_group_order(p_group, false);
		Vector<Node *> nodes_copy = p_group.nodes;
		const int count = nodes_copy.size();
		Node *const *nodes = nodes_copy.ptr();
		call_lock++;
		for (int n = 0; n < count; n++) {
			Node *node = nodes[(p_flags & GROUP_CALL_REVERSE) ? count - n - 1 : n];
			if (!call_skip.has(node)) {
				p_visit(node);
			}
		}
		_release_call_lock();
	}

	Variant _call_group_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_group_flags_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Array _get_nodes_in_group(const StringName &p_group);
	void _quit_bind(int p_exit_code) { quit(p_exit_code); }
	void _notify_group_bind(const StringName &p_group, int p_what) { notify_group(p_group, p_what); }
	void _notify_group_flags_bind(uint32_t p_flags, const StringName &p_group, int p_what) { notify_group_flags(p_flags, p_group, p_what); }
	void _set_group_bind(const StringName &p_group, const String &p_name, const Variant &p_value) { set_group(p_group, p_name, p_value); }
	void _set_group_flags_bind(uint32_t p_flags, const StringName &p_group, const String &p_name, const Variant &p_value) { set_group_flags(p_flags, p_group, p_name, p_value); }
	Ref<SceneTreeTimer> _create_timer_bind(float p_time, bool p_process_pause) { return create_timer(p_time, p_process_pause); }
	void _queue_delete_bind(Object *p_object) { queue_delete(p_object); }
	void _set_screen_stretch_bind(int p_mode, int p_aspect, const Vector2 &p_minsize, float p_shrink) {
		set_screen_stretch((StretchMode)p_mode, (StretchAspect)p_aspect, (int)p_minsize.x, (int)p_minsize.y, p_shrink);
	}
	// The deferred half of a scene change: the old scene goes, the new one
	// (made when the change was asked for) comes in.
	void _change_scene(Node *p_to);

protected:
	void _notification(int p_notification);
	static void _bind_methods();

public:
	static SceneTree *get_singleton() { return singleton; }

	// SceneTreeInterface.
	Object *get_tree_object() override { return this; }
	SceneTreeGroup *tree_add_to_group(const StringName &p_group, Node *p_node) override { return add_to_group(p_group, p_node); }
	void tree_remove_from_group(const StringName &p_group, Node *p_node) override { remove_from_group(p_group, p_node); }
	void tree_make_group_changed(const StringName &p_group) override;
	void tree_node_added(Node *p_node) override;
	void tree_node_removed(Node *p_node) override;
	void tree_node_renamed(Node *p_node) override;
	void tree_changed() override;
	void tree_node_count_increment() override { node_count++; }
	void tree_node_count_decrement() override { node_count--; }
	bool tree_is_paused() const override { return paused; }
	float tree_get_idle_process_time() const override { return idle_process_time; }
	float tree_get_physics_process_time() const override { return physics_process_time; }
	void tree_queue_delete(Object *p_object) override { queue_delete(p_object); }
	MultiplayerAPI *tree_get_multiplayer() const override { return multiplayer.ptr(); }

	// MainLoop.
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	void finish() override;
	void input_event(const Ref<InputEvent> &p_event) override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;
	void global_menu_action(const Variant &p_id, const Variant &p_meta) override;

	Node *get_root() const { return root; }
	Node *get_current_scene() const { return current_scene; }
	void set_current_scene(Node *p_scene);
	// Makes p_scene current, then adds it under root: its ready callbacks
	// already see it as the current scene.
	void add_current_scene(Node *p_scene);

	// Load and instance now, swap at the next flush of the deferred calls.
	// ERR_CANT_OPEN when the path holds no scene, ERR_CANT_CREATE when it
	// cannot be instanced, ERR_UNCONFIGURED without a current scene.
	[[nodiscard]] Error change_scene(const String &p_path);
	[[nodiscard]] Error change_scene_to(const Ref<PackedScene> &p_scene);
	[[nodiscard]] Error reload_current_scene();
	Node *get_edited_scene_root() const { return edited_scene_root; }
	void set_edited_scene_root(Node *p_node) { edited_scene_root = p_node; }

	// Ends the loop after the current frame; a code of 0 or more becomes the
	// process's exit code.
	void quit(int p_exit_code = -1);
	bool is_quitting() const { return _quit; }

	void set_pause(bool p_enabled);
	bool is_paused() const { return paused; }

	int64_t get_frame() const { return current_frame; }
	int64_t get_event_count() const { return current_event; }
	int get_node_count() const { return node_count; }
	int64_t get_tree_version() const { return tree_version; }
	float get_physics_process_time() const { return physics_process_time; }
	float get_idle_process_time() const { return idle_process_time; }
	bool is_initialized() const { return initialized; }

	// Frees the object at the end of the current physics step or frame.
	void queue_delete(Object *p_object);
	int get_delete_queue_size();

	Ref<SceneTreeTimer> create_timer(float p_delay_sec, bool p_process_pause = true);
	int get_timer_count() const { return timers.size(); }

	static void add_idle_callback(IdleCallback p_callback);
	static void clear_idle_callbacks() { idle_callback_count = 0; }

	// Queues the node for the transform-changed notification of the next flush.
	void xform_change_list_add(Node *p_node);
	void flush_transform_notifications();

	// Groups.
	SceneTreeGroup *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	bool has_group(const StringName &p_group) const { return group_map.has(p_group); }
	void get_nodes_in_group(const StringName &p_group, List<Node *> *r_list);
	void call_group_flags(uint32_t p_flags, const StringName &p_group, const StringName &p_function, ZV_ARGS_DECLARE);
	void call_group(const StringName &p_group, const StringName &p_function, ZV_ARGS_DECLARE);
	void notify_group_flags(uint32_t p_flags, const StringName &p_group, int p_notification);
	void notify_group(const StringName &p_group, int p_notification);
	void set_group_flags(uint32_t p_flags, const StringName &p_group, const String &p_name, const Variant &p_value);
	void set_group(const StringName &p_group, const String &p_name, const Variant &p_value);

	// Input.
	// Calls p_method with the event on the members of an input group,
	// last member first, until one marks the event handled.
	void call_input_pause(const StringName &p_group, const StringName &p_method, const Ref<InputEvent> &p_event);
	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }

	// Settings kept for the rendering side; this runtime draws nothing.
	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, int p_min_width, int p_min_height, float p_shrink = 1);
	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	void set_quit_on_go_back(bool p_enable) { quit_on_go_back = p_enable; }
	void set_use_font_oversampling(bool p_oversampling) { use_font_oversampling = p_oversampling; }
	bool is_using_font_oversampling() const { return use_font_oversampling; }
	void set_debug_collisions_hint(bool p_enabled) { debug_collisions_hint = p_enabled; }
	bool is_debugging_collisions_hint() const { return debug_collisions_hint; }
	void set_debug_navigation_hint(bool p_enabled) { debug_navigation_hint = p_enabled; }
	bool is_debugging_navigation_hint() const { return debug_navigation_hint; }

	// Networking; all but the poll switch forward to the multiplayer object
	// (scene/main/scene_tree_network.cpp).
	Ref<MultiplayerAPI> get_multiplayer() const { return multiplayer; }
	void set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer);
	void set_multiplayer_poll_enabled(bool p_enabled) { multiplayer_poll = p_enabled; }
	bool is_multiplayer_poll_enabled() const { return multiplayer_poll; }
	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const;
	bool has_network_peer() const;
	bool is_network_server() const;
	int get_network_unique_id() const;
	Vector<int> get_network_connected_peers() const;
	int get_rpc_sender_id() const;
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;

	SceneTree();
	~SceneTree();
};
