/*
 * Turns the member names of SceneStringNames into StringNames once and publishes the finished
 * object through an atomic pointer. get() reads that pointer without locking and falls back to
 * _create(), which makes the object under the mutex; free() takes it back under the same mutex.
 */
#include "scene/main/scene_string_names.h"

#include "core/os/memory.h"
#include "core/os/mutex.h"

std::atomic<SceneStringNames *> SceneStringNames::singleton{ nullptr };

static Mutex scene_string_names_mutex;

// Uses the member's own name as its text: SCENE_NAME(ready) becomes ready("ready"), so renaming a
// member changes the name it holds.
#define SCENE_NAME(m_name) m_name(#m_name)

SceneStringNames::SceneStringNames() :
		SCENE_NAME(_process),
		SCENE_NAME(_physics_process),
		SCENE_NAME(_ready),
		SCENE_NAME(_enter_tree),
		SCENE_NAME(_exit_tree),
		SCENE_NAME(_input),
		SCENE_NAME(_unhandled_input),
		SCENE_NAME(_unhandled_key_input),
		SCENE_NAME(_input_event),
		SCENE_NAME(_integrate_forces),
		SCENE_NAME(ready),
		SCENE_NAME(renamed),
		SCENE_NAME(tree_entered),
		SCENE_NAME(tree_exiting),
		SCENE_NAME(tree_exited),
		SCENE_NAME(node_added),
		SCENE_NAME(node_removed),
		SCENE_NAME(node_renamed),
		SCENE_NAME(tree_changed),
		SCENE_NAME(physics_frame),
		SCENE_NAME(idle_frame),
		SCENE_NAME(timeout),
		SCENE_NAME(body_entered),
		SCENE_NAME(body_exited),
		SCENE_NAME(body_shape_entered),
		SCENE_NAME(body_shape_exited),
		SCENE_NAME(sleeping_state_changed),
		SCENE_NAME(physics_process_internal),
		SCENE_NAME(physics_process),
		SCENE_NAME(idle_process_internal),
		SCENE_NAME(idle_process),
		SCENE_NAME(_viewports),
		SCENE_NAME(update_worlds),
		SCENE_NAME(_vp_input),
		SCENE_NAME(_vp_unhandled_input) {
}

SceneStringNames *SceneStringNames::_create() {
	MutexLock lock(scene_string_names_mutex);
	// Read again under the mutex: a thread that waited here finds the object another one made and
	// returns it.
	SceneStringNames *s = singleton.load(std::memory_order_acquire);
	if (!s) {
		s = znew(SceneStringNames);
		singleton.store(s, std::memory_order_release);
	}
	return s;
}

void SceneStringNames::free() {
	MutexLock lock(scene_string_names_mutex);
	SceneStringNames *s = singleton.exchange(nullptr, std::memory_order_acq_rel);
	if (s) {
		zdelete(s);
	}
}
