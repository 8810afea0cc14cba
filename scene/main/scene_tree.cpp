/*
 * Drives the scene tree from the main loop: iteration() does physics steps, idle() idle frames and
 * input_event() input. Nodes register in groups, and a frame's callbacks are walks over those
 * groups; call_lock and call_skip keep a walk off nodes removed while it runs. Work asked for
 * during callbacks waits in queues (unique group calls, messages, moved nodes, deletions) that are
 * drained at fixed points of the frame. finish() or the destructor takes the nodes and timers
 * down.
 */
#include "scene/main/scene_tree.h"
#include "scene/main/scene_string_names.h"

#include "servers/physics_2d_server.h"

#include "core/object/class_db.h"
#include "core/math/color.h"
#include "core/object/message_queue.h"
#include "core/config/project_settings.h"
#include "core/os/os.h"
#include "core/object/script_language.h"
#include "core/io/resource_loader.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "servers/server_singletons.h"
#include "servers/physics_2d_server.h"

/* SceneTreeTimer */

void SceneTreeTimer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_time_left", "time"), &SceneTreeTimer::set_time_left);
	ClassDB::bind_method(ZV_METHOD("get_time_left"), &SceneTreeTimer::get_time_left);
	ClassDB::bind_method(ZV_METHOD("set_pause_mode_process", "enabled"), &SceneTreeTimer::set_pause_mode_process);
	ClassDB::bind_method(ZV_METHOD("is_pause_mode_process"), &SceneTreeTimer::is_pause_mode_process);

	const StringName cls = get_class_static_name();
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_left"), "set_time_left", "get_time_left");
	ClassDB::add_signal(cls, MethodInfo("timeout"));
}

// Gathers the connections into a local list first, because disconnect() changes the tables that a
// direct walk would be reading.
void SceneTreeTimer::release_connections() {
	List<Connection> connections;
	get_all_signal_connections(&connections);
	for (const List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		const Connection &c = E->get();
		disconnect(c.signal, c.target, c.method);
	}
}

/* SceneTree */

SceneTree *SceneTree::singleton = nullptr;
SceneTree::IdleCallback SceneTree::idle_callbacks[SceneTree::MAX_IDLE_CALLBACKS];
int SceneTree::idle_callback_count = 0;

// Orders the keys of unique_group_calls by the text of the group, then of the call. Arguments are
// no part of the key, so the map holds one pending call for each pair of group and method.
bool SceneTree::UGCall::operator<(const UGCall &p_other) const {
	if (group == p_other.group) {
		if (call == p_other.call) {
			return false;
		}
		return String(call) < String(p_other.call);
	}
	return String(group) < String(p_other.group);
}

namespace {

// Tree order: parents before children, earlier siblings before later ones.
struct TreeOrderCompare {
	bool operator()(const Node *p_a, const Node *p_b) const {
		return p_b->is_greater_than(p_a);
	}
};

// Process priority ascending, tree order among equal priorities.
struct ProcessOrderCompare {
	bool operator()(const Node *p_a, const Node *p_b) const {
		if (p_a->get_process_priority() != p_b->get_process_priority()) {
			return p_a->get_process_priority() < p_b->get_process_priority();
		}
		return p_b->is_greater_than(p_a);
	}
};

} // namespace

// Sorts only when the group was marked changed or was last sorted the other way. A group walked by
// priority and by tree order in turn is sorted again at each switch, even if no node joined or
// left.
void SceneTree::_update_group_order(SceneTreeGroup &p_group, bool p_use_priority) {
	if (!p_group.changed && p_group.sorted_by_priority == p_use_priority) {
		return;
	}
	if (p_use_priority) {
		p_group.nodes.sort_custom<ProcessOrderCompare>();
	} else {
		p_group.nodes.sort_custom<TreeOrderCompare>();
	}
	p_group.changed = false;
	p_group.sorted_by_priority = p_use_priority;
}

// Ends one walk. Walks nest when a callback starts another, and an outer walk's copy may still
// hold nodes removed during an inner one, so the skip set is emptied only when the count is back
// at 0.
void SceneTree::_release_call_lock() {
	call_lock--;
	if (call_lock == 0) {
		call_skip.clear();
	}
}

// Makes the group on its first member. A node already in it is reported and not added twice, yet
// the caller still gets the group. The returned pointer leads into group_map and is invalid once
// remove_from_group() erases the emptied group.
SceneTreeGroup *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	FAIL_NULL_V(p_node, nullptr);
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E) {
		E = group_map.insert(p_group, SceneTreeGroup());
	}
	FAIL_COND_V(E->get().nodes.find(p_node) != -1, &E->get());
	E->get().nodes.push_back(p_node);
	E->get().changed = true;
	return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	FAIL_COND(!E);
	E->get().nodes.erase(p_node);
	if (E->get().nodes.empty()) {
		group_map.erase(E);
	}
}

// Only marks the group; the sort waits for the next walk, so many tree changes in a row cost one
// sort.
void SceneTree::tree_make_group_changed(const StringName &p_group) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (E) {
		E->get().changed = true;
	}
}

void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *r_list) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E) {
		return;
	}
	_update_group_order(E->get(), false);
	const Vector<Node *> &nodes = E->get().nodes;
	for (int i = 0; i < nodes.size(); i++) {
		r_list->push_back(nodes[i]);
	}
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Array ret;
	List<Node *> list;
	get_nodes_in_group(p_group, &list);
	for (List<Node *>::Element *E = list.front(); E; E = E->next()) {
		ret.push_back(Variant(E->get()));
	}
	return ret;
}

// The flags choose one of three routes: REALTIME calls the members now, UNIQUE without REALTIME
// stores the call for _flush_ugc(), and anything else goes to the message queue. REALTIME wins
// when both are set.
void SceneTree::_call_group_flags(uint32_t p_flags, const StringName &p_group, const StringName &p_function, const Variant **p_args, int p_argcount) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}

	if ((p_flags & GROUP_CALL_UNIQUE) && !(p_flags & GROUP_CALL_REALTIME)) {
		// _flush_ugc() holds this lock while it drains the map, so a unique call made by one of
		// the flushed calls is reported and dropped instead of feeding the loop.
		FAIL_COND(ugc_locked);
		UGCall ug;
		ug.group = p_group;
		ug.call = p_function;
		// The first request keeps its arguments: asking for the same group and method with 1 and
		// then with 2 calls the members once, with 1.
		if (unique_group_calls.has(ug)) {
			return;
		}
		// Copied by value, since the caller's arguments may be gone by the time of the flush.
		Vector<Variant> args;
		for (int i = 0; i < p_argcount; i++) {
			args.push_back(*p_args[i]);
		}
		unique_group_calls.insert(ug, args);
		return;
	}

	// Queued calls carry the instance id instead of the pointer, as the node may be freed before
	// the queue is flushed.
	_walk_group(E->get(), p_flags, [&](Node *node) {
		if (p_flags & GROUP_CALL_REALTIME) {
			if (p_flags & GROUP_CALL_MULTILEVEL) {
				node->call_multilevel(p_function, p_args, p_argcount);
			} else {
				Variant::CallError ce;
				node->call(p_function, p_args, p_argcount, ce);
			}
		} else if (MessageQueue::get_singleton()) {
			// A full queue reports itself; the walk goes on to the other members.
			(void)MessageQueue::get_singleton()->push_call(node->get_instance_id(), p_function, p_args, p_argcount);
		}
	});
}

void SceneTree::call_group_flags(uint32_t p_flags, const StringName &p_group, const StringName &p_function, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	_call_group_flags(p_flags, p_group, p_function, argptrs, zv_args_count_until_nil(argptrs));
}

void SceneTree::call_group(const StringName &p_group, const StringName &p_function, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	_call_group_flags(GROUP_CALL_DEFAULT, p_group, p_function, argptrs, zv_args_count_until_nil(argptrs));
}

void SceneTree::notify_group_flags(uint32_t p_flags, const StringName &p_group, int p_notification) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	_walk_group(E->get(), p_flags, [&](Node *node) {
		if (p_flags & GROUP_CALL_REALTIME) {
			node->notification(p_notification);
		} else if (MessageQueue::get_singleton()) {
			(void)MessageQueue::get_singleton()->push_notification(node->get_instance_id(), p_notification); // reports its own overflow
		}
	});
}

void SceneTree::notify_group(const StringName &p_group, int p_notification) {
	notify_group_flags(GROUP_CALL_DEFAULT, p_group, p_notification);
}

void SceneTree::set_group_flags(uint32_t p_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	const StringName name = p_name;
	_walk_group(E->get(), p_flags, [&](Node *node) {
		if (p_flags & GROUP_CALL_REALTIME) {
			node->set(name, p_value);
		} else if (MessageQueue::get_singleton()) {
			(void)MessageQueue::get_singleton()->push_set(node->get_instance_id(), name, p_value); // reports its own overflow
		}
	});
}

void SceneTree::set_group(const StringName &p_group, const String &p_name, const Variant &p_value) {
	set_group_flags(GROUP_CALL_DEFAULT, p_group, p_name, p_value);
}

// Runs the stored calls in key order, not in the order of the requests: group "a" comes before "b"
// even if "b" was stored first. Groups are looked up again here, so nodes that joined since the
// request are called and those that left are not.
void SceneTree::_flush_ugc() {
	ugc_locked = true;
	while (unique_group_calls.size()) {
		Map<UGCall, Vector<Variant>>::Element *E = unique_group_calls.front();
		// Key and arguments are copied out because erase() destroys the element; argptrs below
		// points into this copy.
		const UGCall key = E->key();
		const Vector<Variant> args = E->get();
		unique_group_calls.erase(E);

		const Variant *argptrs[ZV_ARGS_MAX];
		const int argcount = MIN(args.size(), (int)ZV_ARGS_MAX);
		for (int i = 0; i < argcount; i++) {
			argptrs[i] = &args[i];
		}
		_call_group_flags(GROUP_CALL_REALTIME, key.group, key.call, argptrs, argcount);
	}
	ugc_locked = false;
}

// Sends one frame notification to the group's members by process priority. Each node is checked
// right before its turn, because callbacks of earlier nodes may pause the tree, remove nodes or
// switch processing off.
void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	_update_group_order(E->get(), true);
	// A callback may change the group's vector or, by emptying it, erase the group, so the walk
	// uses a copy. Nodes that join meanwhile wait for the next walk.
	Vector<Node *> nodes_copy = E->get().nodes;
	const int count = nodes_copy.size();
	Node *const *nodes = nodes_copy.ptr();

	call_lock++;
	for (int i = 0; i < count; i++) {
		Node *node = nodes[i];
		// Must come before any use of the node: a removed one may already be freed, and here only
		// its address is compared.
		if (call_skip.has(node)) {
			continue;
		}
		if (!node->can_process()) {
			continue;
		}
		// If A's callback turns processing off on B, the copy still lists B, but is_processing()
		// is false at its turn and it gets nothing. Notifications other than these four pass
		// unfiltered.
		bool enabled = true;
		switch (p_notification) {
			case Node::NOTIFICATION_PROCESS:
				enabled = node->is_processing();
				break;
			case Node::NOTIFICATION_PHYSICS_PROCESS:
				enabled = node->is_physics_processing();
				break;
			case Node::NOTIFICATION_INTERNAL_PROCESS:
				enabled = node->is_processing_internal();
				break;
			case Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
				enabled = node->is_physics_processing_internal();
				break;
			default:
				break;
		}
		if (!enabled) {
			continue;
		}
		node->notification(p_notification);
	}
	_release_call_lock();
}

/* Tree events from nodes */

void SceneTree::tree_node_added(Node *p_node) {
	(void)emit_signal(SceneStringNames::get().node_added, p_node);
}

// Drops the tree's scene pointers to the leaving node, then tells listeners. During a walk the
// node also enters call_skip and stays there until the outermost walk ends, even if it is added to
// the tree again before that.
void SceneTree::tree_node_removed(Node *p_node) {
	if (current_scene == p_node) {
		current_scene = nullptr;
	}
	if (edited_scene_root == p_node) {
		edited_scene_root = nullptr;
	}
	// flush_transform_notifications() uses the pointers in this list, so a node must not stay in
	// it after leaving the tree.
	xform_change_list.erase(p_node);
	(void)emit_signal(SceneStringNames::get().node_removed, p_node);
	if (call_lock > 0) {
		call_skip.insert(p_node);
	}
}

void SceneTree::tree_node_renamed(Node *p_node) {
	(void)emit_signal(SceneStringNames::get().node_renamed, p_node);
}

void SceneTree::tree_changed() {
	tree_version++;
	(void)emit_signal(SceneStringNames::get().tree_changed);
}

void SceneTree::xform_change_list_add(Node *p_node) {
	FAIL_NULL(p_node);
	// A node that moves several times before a flush is listed, and so notified, once.
	if (!xform_change_list.find(p_node)) {
		xform_change_list.push_back(p_node);
	}
}

void SceneTree::flush_transform_notifications() {
	while (!xform_change_list.empty()) {
		// Taken off the list before the call: if the handler moves the node again,
		// xform_change_list_add() must not find the old entry and ignore the move. Such late
		// entries are handled by this same loop.
		Node *node = xform_change_list.front()->get();
		xform_change_list.pop_front();
		// Object::notification reaches the script instance too.
		node->notification(NOTIFICATION_TRANSFORM_CHANGED);
	}
}

/* Deletion, timers, callbacks */

void SceneTree::queue_delete(Object *p_object) {
	// Only marks and queues the object; _flush_delete_queue() frees it. The queue keeps the id,
	// not the pointer, because the object may be freed by other means first.
	FAIL_NULL(p_object);
	MutexLock lock(delete_queue_mutex);
	p_object->_set_queued_for_deletion(true);
	delete_queue.push_back(p_object->get_instance_id());
}

int SceneTree::get_delete_queue_size() {
	MutexLock lock(delete_queue_mutex);
	return delete_queue.size();
}

void SceneTree::_flush_delete_queue() {
	// The lock is never held while an object dies: its destruction may run
	// script callbacks that queue more objects (or free nodes whose exit
	// handlers do), and those must not wait on this very lock.
	while (true) {
		ObjectID id;
		{
			MutexLock lock(delete_queue_mutex);
			if (delete_queue.empty()) {
				return;
			}
			id = delete_queue.front()->get();
			delete_queue.pop_front();
		}
		// The lookup gives null for an object already gone, for instance one queued twice or a
		// child that died with its parent; its id is then just dropped.
		Object *obj = ObjectDB::get_instance(id);
		if (obj) {
			zdelete(obj);
		}
	}
}

// The list keeps its own reference, so the timer runs to its end even if the caller drops the
// returned one.
Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec, bool p_process_pause) {
	Ref<SceneTreeTimer> timer;
	timer.instance();
	timer->set_time_left(p_delay_sec);
	timer->set_pause_mode_process(p_process_pause);
	timers.push_back(timer);
	return timer;
}

// Subtracts the frame's time from the timers in the order they were made and removes those that
// have run out. While the tree is paused, only timers with pause_mode_process set go on counting.
void SceneTree::_process_timers(float p_time) {
	// Timers made by a "timeout" handler land behind the remembered last
	// element and first count down on the next frame.
	List<Ref<SceneTreeTimer>>::Element *L = timers.back();
	List<Ref<SceneTreeTimer>>::Element *E = timers.front();
	while (E) {
		// The next element and the test for the last one are taken before the signal and erase(),
		// since E is gone after them. The local reference to the timer keeps it alive through
		// both.
		List<Ref<SceneTreeTimer>>::Element *N = E->next();
		const bool last = E == L;
		Ref<SceneTreeTimer> timer = E->get();
		if (!paused || timer->is_pause_mode_process()) {
			const float time_left = timer->get_time_left() - p_time;
			timer->set_time_left(time_left);
			// Strictly below 0: a 1.0 s timer with frames of 0.5 s goes 0.5, 0.0, -0.5 and fires
			// on the third frame, not the second.
			if (time_left < 0) {
				(void)timer->emit_signal(SceneStringNames::get().timeout);
				timers.erase(E);
			}
		}
		if (last) {
			break;
		}
		E = N;
	}
}

void SceneTree::add_idle_callback(IdleCallback p_callback) {
	FAIL_COND(idle_callback_count >= MAX_IDLE_CALLBACKS);
	idle_callbacks[idle_callback_count++] = p_callback;
}

void SceneTree::_call_idle_callbacks() {
	for (int i = 0; i < idle_callback_count; i++) {
		idle_callbacks[i]();
	}
}

/* Main loop */

void SceneTree::init() {
	initialized = true;
	root->_set_tree(this);
	MainLoop::init();
}

// One physics step. It returns true once _quit is set, but still finishes the step. root_lock is
// raised while the nodes' callbacks run, and the delete queue is flushed only after it is lowered.
bool SceneTree::iteration(float p_time) {
	root_lock++;
	current_frame++;

	flush_transform_notifications();
	MainLoop::iteration(p_time);
	physics_process_time = p_time;

	(void)emit_signal(SceneStringNames::get().physics_frame);

	_notify_group_pause(SceneStringNames::get().physics_process_internal, Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	_notify_group_pause(SceneStringNames::get().physics_process, Node::NOTIFICATION_PHYSICS_PROCESS);
	// The order matters: unique calls may push messages, and both may move nodes, so transforms
	// are flushed after them and the viewports update their worlds last.
	_flush_ugc();
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->flush();
	}
	flush_transform_notifications();
	call_group_flags(GROUP_CALL_REALTIME, SceneStringNames::get()._viewports, SceneStringNames::get().update_worlds);
	root_lock--;

	// Objects that the callbacks above queued for deletion live until here, when this step's group
	// walks are over.
	_flush_delete_queue();
	_call_idle_callbacks();

	return _quit;
}

// One idle frame. Unlike iteration() it leaves current_frame alone, so that number counts physics
// steps.
bool SceneTree::idle(float p_time) {
	root_lock++;

	MainLoop::idle(p_time);
	idle_process_time = p_time;

	if (multiplayer_poll) {
		multiplayer->poll();
	}

	(void)emit_signal(SceneStringNames::get().idle_frame);
	// Flushed before processing as well, so that calls deferred since the last flush, including
	// those from idle_frame handlers, take effect before the nodes' process callbacks.
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->flush();
	}
	flush_transform_notifications();

	_notify_group_pause(SceneStringNames::get().idle_process_internal, Node::NOTIFICATION_INTERNAL_PROCESS);
	_notify_group_pause(SceneStringNames::get().idle_process, Node::NOTIFICATION_PROCESS);

	// No window: the screen size never changes, so "screen_resized" is never due.

	_flush_ugc();
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->flush();
	}
	flush_transform_notifications();
	call_group_flags(GROUP_CALL_REALTIME, SceneStringNames::get()._viewports, SceneStringNames::get().update_worlds);

	root_lock--;
	_flush_delete_queue();

	// Timers run after this frame's last flush of messages, unique calls and deletions. What a
	// "timeout" handler defers or queues for deletion stays pending until a later flush; only its
	// transform changes are still announced, just below.
	_process_timers(p_time);

	flush_transform_notifications();
	_call_idle_callbacks();

	return _quit;
}

// Pending deletions and unique calls are carried out while the nodes are still in the tree. root
// then leaves the tree before it is deleted, and its pointer is cleared so that the destructor
// does not repeat the work.
void SceneTree::finish() {
	_flush_delete_queue();
	_flush_ugc();

	initialized = false;
	MainLoop::finish();

	if (root) {
		root->_set_tree(nullptr);
		zdelete(root);
		root = nullptr;
	}

	// A script may still hold a reference to a timer, so clearing the list need not destroy it;
	// its connections are cut first in either case.
	for (List<Ref<SceneTreeTimer>>::Element *E = timers.front(); E; E = E->next()) {
		E->get()->release_connections();
	}
	timers.clear();
}

// Offers the event in up to three rounds: to the tree's own script, to the viewports as _vp_input,
// and, if input_handled is still false, as _vp_unhandled_input. A script that marks the event
// handled holds back only the third round.
void SceneTree::input_event(const Ref<InputEvent> &p_event) {
	current_event++;
	root_lock++;
	input_handled = false;

	if (get_script_instance()) {
		Variant ev = p_event;
		const Variant *args[1] = { &ev };
		Variant::CallError ce;
		get_script_instance()->call(SceneStringNames::get()._input_event, args, 1, ce);
	}

	call_group_flags(GROUP_CALL_REALTIME, SceneStringNames::get()._viewports, SceneStringNames::get()._vp_input, p_event);
	// Flushed before the test below, as a unique call made in the first rounds may itself mark the
	// event handled.
	_flush_ugc();
	if (!input_handled) {
		call_group_flags(GROUP_CALL_REALTIME, SceneStringNames::get()._viewports, SceneStringNames::get()._vp_unhandled_input, p_event);
		_flush_ugc();
	}

	root_lock--;
	_call_idle_callbacks();
}

void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
	(void)emit_signal("files_dropped", Variant(p_files), p_from_screen);
	MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::global_menu_action(const Variant &p_id, const Variant &p_meta) {
	(void)emit_signal("global_menu_action", p_id, p_meta);
	MainLoop::global_menu_action(p_id, p_meta);
}

void SceneTree::_notification(int p_notification) {
	switch (p_notification) {
		// The nodes are told even when accept_quit is off, so a game can answer the request
		// itself, for instance by saving first and calling quit() later.
		case NOTIFICATION_WM_QUIT_REQUEST: {
			if (root) {
				root->propagate_notification(p_notification);
			}
			if (accept_quit) {
				_quit = true;
			}
		} break;
		case NOTIFICATION_WM_GO_BACK_REQUEST: {
			if (root) {
				root->propagate_notification(p_notification);
			}
			if (quit_on_go_back) {
				_quit = true;
			}
		} break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST: {
			notify_group_flags(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, "input", p_notification);
			if (root) {
				root->propagate_notification(p_notification);
			}
		} break;
		// This platform emulates no mouse from touches, so focus-in has no
		// pressed button to release before it is passed on.
		case NOTIFICATION_WM_MOUSE_ENTER:
		case NOTIFICATION_WM_MOUSE_EXIT:
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING:
		case NOTIFICATION_TRANSLATION_CHANGED:
		case NOTIFICATION_WM_ABOUT:
		case NOTIFICATION_CRASH:
		case NOTIFICATION_OS_IME_UPDATE:
		case NOTIFICATION_APP_RESUMED:
		case NOTIFICATION_APP_PAUSED: {
			if (root) {
				root->propagate_notification(p_notification);
			}
		} break;
		default:
			break;
	}
}

/* State */

void SceneTree::set_current_scene(Node *p_scene) {
	// Null is accepted and clears the pointer; any other scene must already be a direct child of
	// root. No node is added or freed here.
	FAIL_COND(p_scene && p_scene->get_parent() != root);
	current_scene = p_scene;
}

void SceneTree::add_current_scene(Node *p_scene) {
	FAIL_NULL(p_scene);
	// Set before add_child(), so callbacks run on entering the tree already find the new scene as
	// the current one.
	current_scene = p_scene;
	root->add_child(p_scene);
}

// Only sets the flag that iteration() and idle() return, so the frame in progress is finished. A
// negative code leaves the exit code as it was.
void SceneTree::quit(int p_exit_code) {
	if (p_exit_code >= 0 && OS::get_singleton()) {
		OS::get_singleton()->set_exit_code(p_exit_code);
	}
	_quit = true;
}

void SceneTree::set_pause(bool p_enabled) {
	// Without this, setting the same state twice would send the nodes a second paused or unpaused
	// notification.
	if (p_enabled == paused) {
		return;
	}
	paused = p_enabled;
	// The physics servers simulate exactly when the game is not paused.
	if (PhysicsServer::get_singleton()) {
		PhysicsServer::get_singleton()->set_active(!p_enabled);
	}
	if (Physics2DServer::get_singleton()) {
		Physics2DServer::get_singleton()->set_active(!p_enabled);
	}
	if (root) {
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
	}
}

void SceneTree::call_input_pause(const StringName &p_group, const StringName &p_method, const Ref<InputEvent> &p_event) {
	Map<StringName, SceneTreeGroup>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	// Sorted in tree order and walked from the end below: of siblings A and B, B gets the event
	// before A, and a parent gets it after its children. The walk stops once input_handled is set.
	_update_group_order(E->get(), false);
	// Over a copy: a node may leave the group from its own callback.
	Vector<Node *> nodes_copy = E->get().nodes;
	Variant arg = p_event;
	const Variant *args[1] = { &arg };
	call_lock++;
	// The node that joined last (drawn on top, in a full client) sees the
	// event first.
	for (int i = nodes_copy.size() - 1; i >= 0 && !input_handled; i--) {
		Node *n = nodes_copy[i];
		if (call_skip.has(n) || !n->can_process()) {
			continue;
		}
		n->call_multilevel(p_method, args, 1);
	}
	_release_call_lock();
}

/* Scene change */

Error SceneTree::change_scene(const String &p_path) {
	Ref<PackedScene> scene = ResourceLoader::load(p_path);
	if (scene.is_null()) {
		return ERR_CANT_OPEN;
	}
	return change_scene_to(scene);
}

// The new scene is built at once but swapped in later, so OK means only that the swap is queued.
// With a null p_scene nothing is built and the swap just removes the current scene.
Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
	Node *new_scene = nullptr;
	if (p_scene.is_valid()) {
		new_scene = p_scene->instance();
		FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
	}
	// Deferred because the caller may be a script inside the current scene, which _change_scene()
	// deletes.
	call_deferred("_change_scene", new_scene);
	return OK;
}

Error SceneTree::reload_current_scene() {
	FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
	return change_scene(current_scene->get_filename());
}

// The old scene is deleted before the new one is added, so this swap never has both in the tree.
void SceneTree::_change_scene(Node *p_to) {
	if (current_scene) {
		zdelete(current_scene);
		current_scene = nullptr;
	}
	if (_quit) {
		// The loop ends this frame; the new scene never starts.
		if (p_to) {
			zdelete(p_to);
		}
		return;
	}
	if (p_to) {
		add_current_scene(p_to);
	}
}

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, int p_min_width, int p_min_height, float p_shrink) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min_width = p_min_width;
	stretch_min_height = p_min_height;
	stretch_shrink = p_shrink;
	// A headless screen is exactly the base size: nothing ever resizes it.
	if (Viewport *vp = Object::cast_to<Viewport>(root)) {
		vp->set_size(Size2(p_min_width, p_min_height));
	}
}

/* Script interface */

Variant SceneTree::_call_group_flags_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Argument 0 is the flags, 1 the group, 2 the method; the rest is passed on. On an error,
	// r_error.argument holds the required count (3) when there are too few arguments, but the
	// index of the wrong one when a type does not fit.
	r_error.error = Variant::CallError::CALL_OK;
	if (p_argcount < 3) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 3;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::INT) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::INT;
		return Variant();
	}
	for (int i = 1; i < 3; i++) {
		if (p_args[i]->get_type() != Variant::STRING) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = Variant::STRING;
			return Variant();
		}
	}
	const int flags = *p_args[0];
	const StringName group = *p_args[1];
	const StringName method = *p_args[2];
	// With five arguments the method gets the last two: they start at p_args + 3, and the count is
	// 5 - 3 = 2.
	_call_group_flags(flags, group, method, p_args + 3, p_argcount - 3);
	return Variant();
}

Variant SceneTree::_call_group_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	if (p_argcount < 2) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 2;
		return Variant();
	}
	for (int i = 0; i < 2; i++) {
		if (p_args[i]->get_type() != Variant::STRING) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = Variant::STRING;
			return Variant();
		}
	}
	const StringName group = *p_args[0];
	const StringName method = *p_args[1];
	_call_group_flags(GROUP_CALL_DEFAULT, group, method, p_args + 2, p_argcount - 2);
	return Variant();
}

void SceneTree::_bind_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("get_root"), &SceneTree::get_root);
	ClassDB::bind_method(ZV_METHOD("has_group", "name"), &SceneTree::has_group);
	ClassDB::bind_method(ZV_METHOD("set_auto_accept_quit", "enabled"), &SceneTree::set_auto_accept_quit);
	ClassDB::bind_method(ZV_METHOD("set_quit_on_go_back", "enabled"), &SceneTree::set_quit_on_go_back);
	ClassDB::bind_method(ZV_METHOD("set_debug_collisions_hint", "enable"), &SceneTree::set_debug_collisions_hint);
	ClassDB::bind_method(ZV_METHOD("is_debugging_collisions_hint"), &SceneTree::is_debugging_collisions_hint);
	ClassDB::bind_method(ZV_METHOD("set_debug_navigation_hint", "enable"), &SceneTree::set_debug_navigation_hint);
	ClassDB::bind_method(ZV_METHOD("is_debugging_navigation_hint"), &SceneTree::is_debugging_navigation_hint);
	ClassDB::bind_method(ZV_METHOD("set_edited_scene_root", "scene"), &SceneTree::set_edited_scene_root);
	ClassDB::bind_method(ZV_METHOD("get_edited_scene_root"), &SceneTree::get_edited_scene_root);
	ClassDB::bind_method(ZV_METHOD("set_pause", "enable"), &SceneTree::set_pause);
	ClassDB::bind_method(ZV_METHOD("is_paused"), &SceneTree::is_paused);
	ClassDB::bind_method(ZV_METHOD("set_input_as_handled"), &SceneTree::set_input_as_handled);
	ClassDB::bind_method(ZV_METHOD("is_input_handled"), &SceneTree::is_input_handled);
	// The trailing value is the default of the last argument: create_timer(2.0) from a script
	// makes a timer that also counts while the tree is paused.
	ClassDB::bind_method(ZV_METHOD("create_timer", "time_sec", "pause_mode_process"), &SceneTree::_create_timer_bind, true);
	ClassDB::bind_method(ZV_METHOD("get_node_count"), &SceneTree::get_node_count);
	ClassDB::bind_method(ZV_METHOD("get_frame"), &SceneTree::get_frame);
	ClassDB::bind_method(ZV_METHOD("quit", "exit_code"), &SceneTree::_quit_bind, -1);
	ClassDB::bind_method(ZV_METHOD("queue_delete", "obj"), &SceneTree::_queue_delete_bind);
	ClassDB::bind_method(ZV_METHOD("notify_group_flags", "call_flags", "group", "notification"), &SceneTree::_notify_group_flags_bind);
	ClassDB::bind_method(ZV_METHOD("set_group_flags", "call_flags", "group", "property", "value"), &SceneTree::_set_group_flags_bind);
	ClassDB::bind_method(ZV_METHOD("notify_group", "group", "notification"), &SceneTree::_notify_group_bind);
	ClassDB::bind_method(ZV_METHOD("set_group", "group", "property", "value"), &SceneTree::_set_group_bind);
	ClassDB::bind_method(ZV_METHOD("get_nodes_in_group", "group"), &SceneTree::_get_nodes_in_group);
	ClassDB::bind_method(ZV_METHOD("set_current_scene", "child_node"), &SceneTree::set_current_scene);
	ClassDB::bind_method(ZV_METHOD("get_current_scene"), &SceneTree::get_current_scene);
	ClassDB::bind_method(ZV_METHOD("change_scene", "path"), &SceneTree::change_scene);
	ClassDB::bind_method(ZV_METHOD("change_scene_to", "packed_scene"), &SceneTree::change_scene_to);
	ClassDB::bind_method(ZV_METHOD("reload_current_scene"), &SceneTree::reload_current_scene);
	// Bound because change_scene_to() reaches it by this name through call_deferred().
	ClassDB::bind_method(ZV_METHOD("_change_scene"), &SceneTree::_change_scene);
	ClassDB::bind_method(ZV_METHOD("set_screen_stretch", "mode", "aspect", "minsize", "shrink"), &SceneTree::_set_screen_stretch_bind, 1);
	ClassDB::bind_method(ZV_METHOD("set_use_font_oversampling", "enable"), &SceneTree::set_use_font_oversampling);
	ClassDB::bind_method(ZV_METHOD("is_using_font_oversampling"), &SceneTree::is_using_font_oversampling);

	{
		MethodInfo mi;
		mi.arguments.push_back(PropertyInfo(Variant::INT, "flags"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<SceneTree>(METHOD_FLAGS_DEFAULT, "call_group_flags", &SceneTree::_call_group_flags_bind, mi);
	}
	{
		MethodInfo mi;
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<SceneTree>(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group_bind, mi);
	}

	// Properties refer to their accessors by the script names bound above, so a name changed there
	// must be changed here too.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "debug_collisions_hint"), "set_debug_collisions_hint", "is_debugging_collisions_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "debug_navigation_hint"), "set_debug_navigation_hint", "is_debugging_navigation_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused"), "set_pause", "is_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_font_oversampling"), "set_use_font_oversampling", "is_using_font_oversampling");
	// The final 0 gives the object properties no usage flags, unlike the four above, which keep
	// the default.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "edited_scene_root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_edited_scene_root", "get_edited_scene_root");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "current_scene", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_current_scene", "get_current_scene");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "", "get_root");

	_bind_network_methods();

	ClassDB::add_signal(cls, MethodInfo("tree_changed"));
	ClassDB::add_signal(cls, MethodInfo("node_added", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("node_renamed", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodInfo("screen_resized"));
	ClassDB::add_signal(cls, MethodInfo("idle_frame"));
	ClassDB::add_signal(cls, MethodInfo("physics_frame"));
	ClassDB::add_signal(cls, MethodInfo("files_dropped", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "screen")));
	ClassDB::add_signal(cls, MethodInfo("global_menu_action", PropertyInfo(Variant::NIL, "id"), PropertyInfo(Variant::NIL, "meta")));
	ClassDB::add_signal(cls, MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("connected_to_server"));
	ClassDB::add_signal(cls, MethodInfo("connection_failed"));
	ClassDB::add_signal(cls, MethodInfo("server_disconnected"));

	ZV_BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_DEFAULT);
	ZV_BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_REVERSE);
	ZV_BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_REALTIME);
	ZV_BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_UNIQUE);
	ZV_BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_2D);
	ZV_BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_VIEWPORT);
	ZV_BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_IGNORE);
	ZV_BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP);
	ZV_BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP_WIDTH);
	ZV_BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP_HEIGHT);
	ZV_BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_EXPAND);
}

SceneTree::SceneTree() {
	// The first tree becomes the singleton; one made while it exists leaves it alone, and the
	// destructor clears the pointer only for the tree it names.
	if (!singleton) {
		singleton = this;
	}
	if (!SceneTreeInterface::get_process_tree()) {
		SceneTreeInterface::set_process_tree(this);
	}
	// root exists from here on but enters the tree only in init().
	root = znew(Viewport);
	root->set_name("root");
	set_multiplayer(Ref<MultiplayerAPI>(znew(MultiplayerAPI)));

	// The debug drawing and root viewport settings are defined here so that
	// projects and scripts see their defaults; with nothing drawn, only
	// their values are kept.
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps) {
		GLOBAL_DEF("debug/shapes/collision/shape_color", Color(0.0, 0.6, 0.7, 0.5));
		GLOBAL_DEF("debug/shapes/collision/contact_color", Color(1.0, 0.2, 0.1, 0.8));
		GLOBAL_DEF("debug/shapes/navigation/geometry_color", Color(0.1, 1.0, 0.7, 0.4));
		GLOBAL_DEF("debug/shapes/navigation/disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
		GLOBAL_DEF("debug/shapes/collision/max_contacts_displayed", 10000);
		// The hint spans 0 to 20000 in steps of 1, and the default of 10000 lies inside it; keep
		// the two in line when changing either.
		ps->set_custom_property_info("debug/shapes/collision/max_contacts_displayed", PropertyInfo(Variant::INT, "debug/shapes/collision/max_contacts_displayed", PROPERTY_HINT_RANGE, "0,20000,1"));
		GLOBAL_DEF("rendering/quality/reflections/atlas_size", 2048);
		ps->set_custom_property_info("rendering/quality/reflections/atlas_size", PropertyInfo(Variant::INT, "rendering/quality/reflections/atlas_size", PROPERTY_HINT_RANGE, "0,8192,or_greater"));
		GLOBAL_DEF("rendering/quality/reflections/atlas_subdiv", 8);
		ps->set_custom_property_info("rendering/quality/reflections/atlas_subdiv", PropertyInfo(Variant::INT, "rendering/quality/reflections/atlas_subdiv", PROPERTY_HINT_RANGE, "0,32,or_greater"));
		GLOBAL_DEF("rendering/quality/filters/msaa", 0);
		ps->set_custom_property_info("rendering/quality/filters/msaa", PropertyInfo(Variant::INT, "rendering/quality/filters/msaa", PROPERTY_HINT_ENUM, "Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x"));
		GLOBAL_DEF("rendering/quality/depth/hdr", true);
		GLOBAL_DEF("rendering/quality/depth/hdr.mobile", false);
		GLOBAL_DEF("physics/common/enable_object_picking", true);
		GLOBAL_DEF("rendering/environment/default_environment", "");
	}
}

SceneTree::~SceneTree() {
	if (root) {
		// finish() was never reached: take the tree down the same way.
		if (root->is_inside_tree()) {
			// Needed only if init() has run; otherwise root never entered the tree.
			root->_set_tree(nullptr);
		}
		zdelete(root);
		root = nullptr;
	}
	for (List<Ref<SceneTreeTimer>>::Element *E = timers.front(); E; E = E->next()) {
		E->get()->release_connections();
	}
	timers.clear();
	// Comes after the nodes are destroyed, because they may have queued objects of their own and
	// no later frame of this tree will free them.
	_flush_delete_queue();
	if (singleton == this) {
		singleton = nullptr;
	}
}
