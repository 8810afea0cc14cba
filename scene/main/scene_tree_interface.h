// SceneTreeInterface: what a node asks of the tree that holds it. The scene
// tree implements it next to its MainLoop side; nodes only ever talk to the
// tree through these calls, so a branch can be built, renamed and moved
// without any tree at all and the tree keeps its own group registry,
// deletion queue and node count.
#pragma once

#include "core/string/string_name.h"

class MultiplayerAPI;
class Node;
class Object;

// The tree-side record of one group. Its layout belongs to the tree; nodes
// keep the pointer only to hand it back.
struct SceneTreeGroup;

class SceneTreeInterface {
	static inline SceneTreeInterface *process_tree = nullptr;

public:
	// The tree the process runs, if any; nodes outside every tree queue
	// their deletion with it.
	static SceneTreeInterface *get_process_tree() { return process_tree; }
	static void set_process_tree(SceneTreeInterface *p_tree) { process_tree = p_tree; }

	// The tree as a script-visible object.
	virtual Object *get_tree_object() = 0;

	// Group registry. add returns the record the node keeps in its own map.
	virtual SceneTreeGroup *tree_add_to_group(const StringName &p_group, Node *p_node) = 0;
	virtual void tree_remove_from_group(const StringName &p_group, Node *p_node) = 0;
	// The members of the group must be re-sorted before the next group call.
	virtual void tree_make_group_changed(const StringName &p_group) = 0;

	// A node finished entering: the tree emits "node_added".
	virtual void tree_node_added(Node *p_node) = 0;
	// A node is leaving: the tree drops it as current scene, emits
	// "node_removed" and lets a running group call skip it.
	virtual void tree_node_removed(Node *p_node) = 0;
	// Emits "node_renamed".
	virtual void tree_node_renamed(Node *p_node) = 0;
	// Something changed in the structure ("tree_changed").
	virtual void tree_changed() = 0;

	// The tree's node count; nodes move between it and the orphan count.
	virtual void tree_node_count_increment() = 0;
	virtual void tree_node_count_decrement() = 0;

	virtual bool tree_is_paused() const = 0;
	virtual float tree_get_idle_process_time() const = 0;
	virtual float tree_get_physics_process_time() const = 0;

	// Deletes the object at the end of the frame.
	virtual void tree_queue_delete(Object *p_object) = 0;

	// The multiplayer object of nodes without one of their own.
	virtual MultiplayerAPI *tree_get_multiplayer() const { return nullptr; }

	virtual ~SceneTreeInterface() {
		if (process_tree == this) {
			process_tree = nullptr;
		}
	}
};
