/*
 * Gathers engine statistics behind one numeric index, so that a caller can read any monitor as a
 * float and look up its name. Each read fetches the current value from its source: the engine,
 * memory, object and resource counters, the scene tree or a physics server; the two process times
 * come from fields of the object instead. Where a source is absent or has no figure, the value is
 * 0 rather than an error. The names table, the switch in get_monitor and the bound constants all
 * follow the Monitor enum and must be changed together.
 */
#include "scene/main/performance.h"

#include "core/config/engine.h"
#include "core/io/resource.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/object_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"

// Indexed directly by Monitor value, so the order must match the enum. Too many strings would not
// compile, but too few would leave null entries at the end.
static const char *const monitor_names[Performance::MONITOR_MAX] = {
	"time/fps",
	"time/process",
	"time/physics_process",
	"memory/static",
	"memory/dynamic",
	"memory/static_max",
	"memory/dynamic_max",
	"memory/msg_buf_max",
	"object/objects",
	"object/resources",
	"object/nodes",
	"object/orphan_nodes",
	"raster/objects",
	"raster/vertices",
	"raster/material_changes",
	"raster/shader_changes",
	"raster/surface_changes",
	"raster/draw_calls",
	"video/video_mem",
	"video/texture_mem",
	"video/vertex_mem",
	"video/video_mem_max",
	"physics_2d/active_objects",
	"physics_2d/collision_pairs",
	"physics_2d/islands",
	"3d/active_objects",
	"3d/collision_pairs",
	"3d/islands",
	"audio/output_latency",
};

// Counts the nodes of the running scene tree; a main loop of another kind makes the cast null and
// the count 0.
float Performance::_get_node_count() const {
	MainLoop *ml = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	SceneTree *tree = Object::cast_to<SceneTree>(ml);
	return tree ? (float)tree->get_node_count() : 0.0f;
}

// The servers are reached by their singleton names, so a server that keeps
// no statistics (the discarding 3D one) simply reads as 0.
float Performance::_physics_info(const char *p_server, int p_info) {
	Engine *engine = Engine::get_singleton();
	if (!engine || !engine->has_singleton(p_server)) {
		return 0;
	}
	Object *server = engine->get_singleton_object(p_server);
	// The server is called by method name, so this test lets one without statistics read as 0
	// instead of failing the call.
	if (!server || !server->has_method("get_process_info")) {
		return 0;
	}
	// The call takes pointers to Variants, so the number needs a named local that outlives the
	// call.
	Variant info = p_info;
	const Variant *args[1] = { &info };
	Variant::CallError ce;
	Variant ret = server->call("get_process_info", args, 1, ce);
	return ce.error == Variant::CallError::CALL_OK ? (float)ret : 0.0f;
}

// An index outside 0 to MONITOR_MAX - 1 reports an error and returns 0. Results are floats, exact
// for whole numbers only up to 16777216, so large byte counts come back rounded.
float Performance::get_monitor(int p_monitor) const {
	FAIL_INDEX_V(p_monitor, MONITOR_MAX, 0);
	switch (p_monitor) {
		case TIME_FPS:
			return Engine::get_singleton() ? Engine::get_singleton()->get_frames_per_second() : 0;
		case TIME_PROCESS:
			// The last value stored in the object; nothing is measured at this point.
			return _process_time;
		case TIME_PHYSICS_PROCESS:
			return _physics_process_time;
		case MEMORY_STATIC:
			return (float)Memory::get_mem_usage();
		case MEMORY_STATIC_MAX:
			return (float)Memory::get_mem_max_usage();
		case MEMORY_MESSAGE_BUFFER_MAX:
			return MessageQueue::get_singleton() ? (float)MessageQueue::get_singleton()->get_max_buffer_usage() : 0;
		case OBJECT_COUNT:
			return (float)ObjectDB::get_object_count();
		case OBJECT_RESOURCE_COUNT:
			return (float)ResourceCache::get_cached_resource_count();
		case OBJECT_NODE_COUNT:
			return _get_node_count();
		case OBJECT_ORPHAN_NODE_COUNT:
			return (float)Node::get_orphan_node_count();
		case PHYSICS_2D_ACTIVE_OBJECTS:
		case PHYSICS_2D_COLLISION_PAIRS:
		case PHYSICS_2D_ISLAND_COUNT:
			// Turns the monitor into the server's own index by its distance from the first of the
			// group: active objects give 0, collision pairs 1, islands 2. The three enumerators
			// must therefore stay adjacent and in the order the server expects; the 3D group works
			// alike.
			return _physics_info("Physics2DServer", p_monitor - PHYSICS_2D_ACTIVE_OBJECTS);
		case PHYSICS_3D_ACTIVE_OBJECTS:
		case PHYSICS_3D_COLLISION_PAIRS:
		case PHYSICS_3D_ISLAND_COUNT:
			return _physics_info("PhysicsServer", p_monitor - PHYSICS_3D_ACTIVE_OBJECTS);
		default:
			// No dynamic pool, and the rendering and audio servers of a
			// headless run draw and mix nothing.
			return 0;
	}
}

String Performance::get_monitor_name(int p_monitor) const {
	// Guards the table read below, which has no bounds check of its own.
	FAIL_INDEX_V(p_monitor, MONITOR_MAX, String());
	return monitor_names[p_monitor];
}

void Performance::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_monitor", "monitor"), &Performance::get_monitor);
	ZV_BIND_ENUM_CONSTANT(Monitor, TIME_FPS);
	ZV_BIND_ENUM_CONSTANT(Monitor, TIME_PROCESS);
	ZV_BIND_ENUM_CONSTANT(Monitor, TIME_PHYSICS_PROCESS);
	ZV_BIND_ENUM_CONSTANT(Monitor, MEMORY_STATIC);
	ZV_BIND_ENUM_CONSTANT(Monitor, MEMORY_DYNAMIC);
	ZV_BIND_ENUM_CONSTANT(Monitor, MEMORY_STATIC_MAX);
	ZV_BIND_ENUM_CONSTANT(Monitor, MEMORY_DYNAMIC_MAX);
	ZV_BIND_ENUM_CONSTANT(Monitor, MEMORY_MESSAGE_BUFFER_MAX);
	ZV_BIND_ENUM_CONSTANT(Monitor, OBJECT_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, OBJECT_RESOURCE_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, OBJECT_NODE_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, OBJECT_ORPHAN_NODE_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_OBJECTS_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_VERTICES_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_MATERIAL_CHANGES_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_SHADER_CHANGES_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_SURFACE_CHANGES_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_DRAW_CALLS_IN_FRAME);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_VIDEO_MEM_USED);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_TEXTURE_MEM_USED);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_VERTEX_MEM_USED);
	ZV_BIND_ENUM_CONSTANT(Monitor, RENDER_USAGE_VIDEO_MEM_TOTAL);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_2D_ACTIVE_OBJECTS);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_2D_COLLISION_PAIRS);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_2D_ISLAND_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_3D_ACTIVE_OBJECTS);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_3D_COLLISION_PAIRS);
	ZV_BIND_ENUM_CONSTANT(Monitor, PHYSICS_3D_ISLAND_COUNT);
	ZV_BIND_ENUM_CONSTANT(Monitor, AUDIO_OUTPUT_LATENCY);
	// Binding the limit as well lets scripts loop over the monitors without a fixed count.
	ZV_BIND_ENUM_CONSTANT(Monitor, MONITOR_MAX);
}

Performance::Performance() {
	// A second instance reports an error and leaves the first one registered.
	FAIL_COND(singleton);
	singleton = this;
}

Performance::~Performance() {
	// Only the registered instance clears the pointer, so destroying a rejected second one does
	// not unregister the first.
	if (singleton == this) {
		singleton = nullptr;
	}
}
