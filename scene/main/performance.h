// Performance: the engine's monitors (frame rate, frame times, memory,
// object counts, server statistics), read by scripts through the
// "Performance" singleton and sent to a remote editor once a second.
// The order of Monitor is the wire order of the editor's performance array.
#pragma once

#include "core/object/object.h"

class Performance : public Object {
	ZVCLASS(Performance, Object);

	static inline Performance *singleton = nullptr;

	// Seconds of the longest idle and physics step of the last second of
	// frames; the main loop publishes them when it counts the frame rate.
	float _process_time = 0;
	float _physics_process_time = 0;

	float _get_node_count() const;
	// A physics server's process information p_info (0: active objects,
	// 1: collision pairs, 2: islands); 0 when the server reports none.
	static float _physics_info(const char *p_server, int p_info);

protected:
	static void _bind_methods();

public:
	enum Monitor {
		TIME_FPS,
		TIME_PROCESS,
		TIME_PHYSICS_PROCESS,
		MEMORY_STATIC,
		MEMORY_DYNAMIC,
		MEMORY_STATIC_MAX,
		MEMORY_DYNAMIC_MAX,
		MEMORY_MESSAGE_BUFFER_MAX,
		OBJECT_COUNT,
		OBJECT_RESOURCE_COUNT,
		OBJECT_NODE_COUNT,
		OBJECT_ORPHAN_NODE_COUNT,
		RENDER_OBJECTS_IN_FRAME,
		RENDER_VERTICES_IN_FRAME,
		RENDER_MATERIAL_CHANGES_IN_FRAME,
		RENDER_SHADER_CHANGES_IN_FRAME,
		RENDER_SURFACE_CHANGES_IN_FRAME,
		RENDER_DRAW_CALLS_IN_FRAME,
		RENDER_VIDEO_MEM_USED,
		RENDER_TEXTURE_MEM_USED,
		RENDER_VERTEX_MEM_USED,
		RENDER_USAGE_VIDEO_MEM_TOTAL,
		PHYSICS_2D_ACTIVE_OBJECTS,
		PHYSICS_2D_COLLISION_PAIRS,
		PHYSICS_2D_ISLAND_COUNT,
		PHYSICS_3D_ACTIVE_OBJECTS,
		PHYSICS_3D_COLLISION_PAIRS,
		PHYSICS_3D_ISLAND_COUNT,
		AUDIO_OUTPUT_LATENCY,
		MONITOR_MAX
	};

	static Performance *get_singleton() { return singleton; }

	// 0 after the report for a number that is no monitor.
	float get_monitor(int p_monitor) const;
	String get_monitor_name(int p_monitor) const;

	void set_process_time(float p_seconds) { _process_time = p_seconds; }
	void set_physics_process_time(float p_seconds) { _physics_process_time = p_seconds; }

	Performance();
	~Performance() override;
};
