/*
 * Creates the visual, audio, AR/VR, camera and physics servers, offers them to scripts and takes
 * them down again. register_server_types() makes the classes known to ClassDB, while
 * create_server_singletons() makes the objects and publishes them by name in Engine. Each of the
 * five constructors records its object in a static pointer, and the destructor clears it.
 * delete_server_singletons() depends on those pointers, as nothing else here remembers the
 * objects.
 */
#include "servers/server_singletons.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"

char HandleServer::placeholder = 0;
// Null until create_server_singletons() runs and again after deletion, so code that may run
// outside that span has to check get_singleton().
VisualServer *VisualServer::singleton = nullptr;
AudioServer *AudioServer::singleton = nullptr;
PhysicsServer *PhysicsServer::singleton = nullptr;
ARVRServer *ARVRServer::singleton = nullptr;
CameraServer *CameraServer::singleton = nullptr;

void HandleServer::free_rid(const RID &p_rid) {
	// Stops with an error when this server does not own the RID, so that a handle from another
	// server does not reach handles.free().
	FAIL_COND(!owns(p_rid));
	handles.free(p_rid);
}

void HandleServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("free_rid", "rid"), &HandleServer::free_rid);
}

/* VisualServer */

VisualServer::VisualServer() {
	// Set without a check, here and in the other four servers, unlike Physics2DServer, which keeps
	// the first. The scheme counts on one instance of each class at a time.
	singleton = this;
}

VisualServer::~VisualServer() {
	singleton = nullptr;
}

void VisualServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("canvas_create"), &VisualServer::canvas_create);
	ClassDB::bind_method(ZV_METHOD("canvas_item_create"), &VisualServer::canvas_item_create);
	ClassDB::bind_method(ZV_METHOD("viewport_create"), &VisualServer::viewport_create);
	ClassDB::bind_method(ZV_METHOD("scenario_create"), &VisualServer::scenario_create);
	ClassDB::bind_method(ZV_METHOD("instance_create"), &VisualServer::instance_create);
	ClassDB::bind_method(ZV_METHOD("texture_create"), &VisualServer::texture_create);
	ClassDB::bind_method(ZV_METHOD("mesh_create"), &VisualServer::mesh_create);
	ClassDB::bind_method(ZV_METHOD("material_create"), &VisualServer::material_create);
	ClassDB::bind_method(ZV_METHOD("set_default_clear_color", "color"), &VisualServer::set_default_clear_color);
	ClassDB::bind_method(ZV_METHOD("get_default_clear_color"), &VisualServer::get_default_clear_color);
	// The defaults fill swap_buffers and frame_step, so a script's plain draw() swaps the buffers
	// with a step of 0.0.
	ClassDB::bind_method(ZV_METHOD("draw", "swap_buffers", "frame_step"), &VisualServer::draw, true, 0.0);
	ClassDB::bind_method(ZV_METHOD("sync"), &VisualServer::sync);
	ClassDB::bind_method(ZV_METHOD("has_changed"), &VisualServer::has_changed);
	ClassDB::bind_method(ZV_METHOD("init"), &VisualServer::init);
	ClassDB::bind_method(ZV_METHOD("finish"), &VisualServer::finish);
}

/* AudioServer */

AudioServer::AudioServer() {
	singleton = this;
}

AudioServer::~AudioServer() {
	singleton = nullptr;
}

void AudioServer::set_bus_volume_db(int p_bus, float p_db) {
	// The index is checked against the bus count and then plays no further part: the level is kept
	// in one master field. set_bus_mute() works the same way.
	FAIL_INDEX(p_bus, get_bus_count());
	master_volume_db = p_db;
}

void AudioServer::set_bus_mute(int p_bus, bool p_mute) {
	FAIL_INDEX(p_bus, get_bus_count());
	master_mute = p_mute;
}

void AudioServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_bus_count"), &AudioServer::get_bus_count);
	ClassDB::bind_method(ZV_METHOD("get_bus_name", "bus_idx"), &AudioServer::get_bus_name);
	ClassDB::bind_method(ZV_METHOD("get_bus_index", "bus_name"), &AudioServer::get_bus_index);
	ClassDB::bind_method(ZV_METHOD("set_bus_volume_db", "bus_idx", "volume_db"), &AudioServer::set_bus_volume_db);
	ClassDB::bind_method(ZV_METHOD("get_bus_volume_db", "bus_idx"), &AudioServer::get_bus_volume_db);
	ClassDB::bind_method(ZV_METHOD("set_bus_mute", "bus_idx", "enable"), &AudioServer::set_bus_mute);
	ClassDB::bind_method(ZV_METHOD("is_bus_mute", "bus_idx"), &AudioServer::is_bus_mute);
	ClassDB::bind_method(ZV_METHOD("get_mix_rate"), &AudioServer::get_mix_rate);
	ClassDB::bind_method(ZV_METHOD("lock"), &AudioServer::lock);
	ClassDB::bind_method(ZV_METHOD("unlock"), &AudioServer::unlock);
}

/* PhysicsServer */

PhysicsServer::PhysicsServer() {
	singleton = this;
}

PhysicsServer::~PhysicsServer() {
	singleton = nullptr;
}

void PhysicsServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("space_create"), &PhysicsServer::space_create);
	ClassDB::bind_method(ZV_METHOD("body_create"), &PhysicsServer::body_create);
	ClassDB::bind_method(ZV_METHOD("area_create"), &PhysicsServer::area_create);
	ClassDB::bind_method(ZV_METHOD("shape_create"), &PhysicsServer::shape_create);
	ClassDB::bind_method(ZV_METHOD("set_active", "active"), &PhysicsServer::set_active);
	ClassDB::bind_method(ZV_METHOD("is_active"), &PhysicsServer::is_active);
}

/* ARVRServer */

ARVRServer::ARVRServer() {
	singleton = this;
}

ARVRServer::~ARVRServer() {
	singleton = nullptr;
}

void ARVRServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_interface_count"), &ARVRServer::get_interface_count);
	ClassDB::bind_method(ZV_METHOD("get_interfaces"), &ARVRServer::get_interfaces);
	ClassDB::bind_method(ZV_METHOD("get_tracker_count"), &ARVRServer::get_tracker_count);
	ClassDB::bind_method(ZV_METHOD("set_world_scale", "scale"), &ARVRServer::set_world_scale);
	ClassDB::bind_method(ZV_METHOD("get_world_scale"), &ARVRServer::get_world_scale);
	// The property works through the two methods bound above and finds them by name, so renaming
	// either means changing these strings too.
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::REAL, "world_scale"), "set_world_scale", "get_world_scale");
}

/* CameraServer */

CameraServer::CameraServer() {
	singleton = this;
}

CameraServer::~CameraServer() {
	singleton = nullptr;
}

void CameraServer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_feed_count"), &CameraServer::get_feed_count);
	ClassDB::bind_method(ZV_METHOD("feeds"), &CameraServer::feeds);
}

/* Start-up */

void register_server_types() {
	ClassDB::register_virtual_class<HandleServer>();
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_virtual_class<AudioServer>();
	ClassDB::register_virtual_class<PhysicsServer>();
	ClassDB::register_virtual_class<ARVRServer>();
	ClassDB::register_virtual_class<CameraServer>();
}

// Does nothing when there is no Engine or the name is taken. The server exists all the same,
// because the caller's znew ran first and its constructor set the static pointer, through which it
// is later deleted.
static void publish(const char *p_name, Object *p_server) {
	Engine *engine = Engine::get_singleton();
	if (engine && !engine->has_singleton(p_name)) {
		engine->add_singleton(Engine::Singleton(p_name, p_server));
	}
}

static void unpublish(const char *p_name) {
	Engine *engine = Engine::get_singleton();
	if (engine && engine->has_singleton(p_name)) {
		engine->remove_singleton(p_name);
	}
}

void create_server_singletons() {
	publish("VisualServer", znew(VisualServer));
	publish("AudioServer", znew(AudioServer));
	publish("ARVRServer", znew(ARVRServer));
	publish("CameraServer", znew(CameraServer));
	publish("PhysicsServer", znew(PhysicsServer));
}

// In reverse order of creation.
void delete_server_singletons() {
	// All five names are withdrawn before the first server is deleted, so Engine does not hold a
	// pointer to a freed server at any point. A server added to create_server_singletons() needs
	// its name here and a delete below.
	static const char *const names[] = { "PhysicsServer", "CameraServer", "ARVRServer", "AudioServer", "VisualServer" };
	for (const char *name : names) {
		unpublish(name);
	}
	// The null check covers a server that was not created. It also makes a second call harmless,
	// since each destructor resets its pointer.
	if (PhysicsServer::get_singleton()) {
		zdelete(PhysicsServer::get_singleton());
	}
	if (CameraServer::get_singleton()) {
		zdelete(CameraServer::get_singleton());
	}
	if (ARVRServer::get_singleton()) {
		zdelete(ARVRServer::get_singleton());
	}
	if (AudioServer::get_singleton()) {
		zdelete(AudioServer::get_singleton());
	}
	if (VisualServer::get_singleton()) {
		zdelete(VisualServer::get_singleton());
	}
}
