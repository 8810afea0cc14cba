// The servers a headless run keeps: rendering, audio, 3D physics, AR and
// camera. Each is a registered singleton that accepts the calls game code
// makes on a full client and produces nothing, so a game's server build
// runs the same scripts unchanged. Handles they hand out are real RIDs
// (valid, distinct, refused once freed), backed by no object at all.
#pragma once

#include "core/math/color.h"
#include "core/math/vector3.h"
#include "core/object/object.h"
#include "core/variant/rid.h"

// Handle bookkeeping shared by the servers.
class HandleServer : public Object {
	ZVCLASS(HandleServer, Object);

	static char placeholder;
	RID_Owner<char> handles;

protected:
	static void _bind_methods();

public:
	RID make_handle() { return handles.make_rid(&placeholder); }
	bool owns(const RID &p_rid) const { return handles.getornull(p_rid) != nullptr; }
	// Refuses a handle this server did not hand out (or already freed).
	void free_rid(const RID &p_rid);
};

class VisualServer : public HandleServer {
	ZVCLASS(VisualServer, HandleServer);

	static VisualServer *singleton;
	Color clear_color = Color(0.3, 0.3, 0.3, 1);

protected:
	static void _bind_methods();

public:
	static VisualServer *get_singleton() { return singleton; }

	RID canvas_create() { return make_handle(); }
	RID canvas_item_create() { return make_handle(); }
	RID viewport_create() { return make_handle(); }
	RID scenario_create() { return make_handle(); }
	RID instance_create() { return make_handle(); }
	RID texture_create() { return make_handle(); }
	RID mesh_create() { return make_handle(); }
	RID material_create() { return make_handle(); }
	void set_default_clear_color(const Color &p_color) { clear_color = p_color; }
	Color get_default_clear_color() const { return clear_color; }
	// Nothing is queued, so drawing and syncing return at once.
	void draw(bool p_swap_buffers = true, double p_frame_step = 0) {}
	void sync() {}
	bool has_changed() const { return false; }
	void init() {}
	void finish() {}

	VisualServer();
	~VisualServer();
};

class AudioServer : public Object {
	ZVCLASS(AudioServer, Object);

	static AudioServer *singleton;
	// One master bus: scripts that set its volume read it back.
	float master_volume_db = 0;
	bool master_mute = false;

protected:
	static void _bind_methods();

public:
	static AudioServer *get_singleton() { return singleton; }

	int get_bus_count() const { return 1; }
	String get_bus_name(int p_bus) const { return p_bus == 0 ? "Master" : ""; }
	int get_bus_index(const StringName &p_name) const { return p_name == StringName("Master") ? 0 : -1; }
	void set_bus_volume_db(int p_bus, float p_db);
	float get_bus_volume_db(int p_bus) const { return p_bus == 0 ? master_volume_db : 0; }
	void set_bus_mute(int p_bus, bool p_mute);
	bool is_bus_mute(int p_bus) const { return p_bus == 0 && master_mute; }
	float get_mix_rate() const { return 44100; }
	// The dummy driver mixes nothing, so there is nothing to lock against.
	void lock() {}
	void unlock() {}
	void init() {}
	void update() {}
	void finish() {}

	AudioServer();
	~AudioServer();
};

class PhysicsServer : public HandleServer {
	ZVCLASS(PhysicsServer, HandleServer);

	static PhysicsServer *singleton;
	bool active = true;

protected:
	static void _bind_methods();

public:
	static PhysicsServer *get_singleton() { return singleton; }

	RID space_create() { return make_handle(); }
	RID body_create() { return make_handle(); }
	RID area_create() { return make_handle(); }
	RID shape_create() { return make_handle(); }
	// The tree turns simulation off while paused.
	void set_active(bool p_active) { active = p_active; }
	bool is_active() const { return active; }
	void init() {}
	void step(float p_step) {}
	void sync() {}
	void flush_queries() {}
	void finish() {}

	PhysicsServer();
	~PhysicsServer();
};

class ARVRServer : public Object {
	ZVCLASS(ARVRServer, Object);

	static ARVRServer *singleton;
	float world_scale = 1.0;

protected:
	static void _bind_methods();

public:
	static ARVRServer *get_singleton() { return singleton; }

	int get_interface_count() const { return 0; }
	Array get_interfaces() const { return Array(); }
	int get_tracker_count() const { return 0; }
	void set_world_scale(float p_scale) { world_scale = p_scale; }
	float get_world_scale() const { return world_scale; }

	ARVRServer();
	~ARVRServer();
};

class CameraServer : public Object {
	ZVCLASS(CameraServer, Object);

	static CameraServer *singleton;

protected:
	static void _bind_methods();

public:
	static CameraServer *get_singleton() { return singleton; }

	int get_feed_count() const { return 0; }
	Array feeds() const { return Array(); }

	CameraServer();
	~CameraServer();
};

// Start-up creates the servers and publishes them to scripts; shutdown
// takes them down in reverse.
void register_server_types();
void create_server_singletons();
void delete_server_singletons();
