// Fuzzes building a scene state from its dictionary and instancing it: the
// input's bytes are the "nodes" and "conns" words (and the two counts) of a
// scene over fixed names and values. Any index or count outside its table
// must be refused cleanly; an accepted state must instance (or refuse) and
// free without reading out of bounds or leaking nodes.
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	register_scene_types();
	atexit([] {
		unregister_scene_types();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

static PoolIntArray words_of(const uint8_t *p_data, size_t p_size) {
	PoolIntArray words;
	for (size_t i = 0; i + 4 <= p_size; i += 4) {
		int32_t w;
		memcpy(&w, p_data + i, 4);
		(void)words.push_back(w);
	}
	return words;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return 0;
	}
	// Byte 0: node count, byte 1: connection count, byte 2: where the
	// connection words begin; the rest are the words.
	const int node_count = p_data[0] % 16;
	const int conn_count = p_data[1] % 8;
	const size_t split = 3 + ((size_t)p_data[2] * 4 <= p_size - 3 ? (size_t)p_data[2] * 4 : p_size - 3);

	PoolStringArray names;
	for (const char *n : { "Node", "A", "B", "g", "pause_mode", "renamed", "queue_free", "Timer" }) {
		(void)names.push_back(n);
	}
	Array variants;
	variants.push_back(1);
	variants.push_back("x");
	variants.push_back(Variant());

	Dictionary d;
	d["names"] = names;
	d["variants"] = variants;
	d["node_count"] = node_count;
	d["nodes"] = words_of(p_data + 3, split - 3);
	d["conn_count"] = conn_count;
	d["conns"] = words_of(p_data + split, p_size - split);
	d["version"] = 2;

	Ref<SceneState> state;
	state.instance();
	state->set_bundled_scene(d);
	if (state->can_instance()) {
		Node *n = state->instance(SceneState::GEN_EDIT_STATE_DISABLED);
		if (n) {
			zdelete(n);
		}
	}
	return 0;
}
