// The names the scene layer calls and emits on every frame or tree change:
// script callbacks, the tree's and nodes' own signals, group calls. Made into
// StringNames once (at scene registration, or on first use before it), so
// that a frame never looks a name up from text.
#pragma once

#include "core/string/string_name.h"

#include <atomic>

class SceneStringNames {
	static std::atomic<SceneStringNames *> singleton;
	static SceneStringNames *_create();

	SceneStringNames();

public:
	// Callbacks.
	StringName _process;
	StringName _physics_process;
	StringName _ready;
	StringName _enter_tree;
	StringName _exit_tree;
	StringName _input;
	StringName _unhandled_input;
	StringName _unhandled_key_input;
	StringName _input_event;
	StringName _integrate_forces;
	// Signals.
	StringName ready;
	StringName renamed;
	StringName tree_entered;
	StringName tree_exiting;
	StringName tree_exited;
	StringName node_added;
	StringName node_removed;
	StringName node_renamed;
	StringName tree_changed;
	StringName physics_frame;
	StringName idle_frame;
	StringName timeout;
	StringName body_entered;
	StringName body_exited;
	StringName body_shape_entered;
	StringName body_shape_exited;
	StringName sleeping_state_changed;
	// Groups and group calls.
	StringName physics_process_internal;
	StringName physics_process;
	StringName idle_process_internal;
	StringName idle_process;
	StringName _viewports;
	StringName update_worlds;
	StringName _vp_input;
	StringName _vp_unhandled_input;

	_FORCE_INLINE_ static const SceneStringNames &get() {
		SceneStringNames *s = singleton.load(std::memory_order_acquire);
		return likely(s) ? *s : *_create();
	}
	// At scene registration; free() before the name table goes.
	static void create() { (void)get(); }
	static void free();
};
