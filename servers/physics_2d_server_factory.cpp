// The 2D physics server factory and its settings.
#include "servers/physics_2d_server_factory.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

Physics2DServer *physics_2d_server_create() {
	String engine = GLOBAL_DEF("physics/2d/physics_engine", "DEFAULT");
	// An unknown name just warns. The string is not looked at again, so the choice below depends
	// on the thread model alone.
	if (engine != "DEFAULT" && engine != "ZarvoPhysics2D") {
		PRINT_WARN("Unknown 2D physics engine \"" + engine + "\"; the built-in one is used.");
	}
	int thread_model = GLOBAL_DEF("physics/2d/thread_model", THREAD_MODEL_SINGLE_SAFE);
	// Read whatever the model, though just the wrapper takes it.
	int pool_prealloc = GLOBAL_DEF("memory/limits/multithreaded_server/rid_pool_prealloc", 60);
	// The check needs the enum to run without gaps: 0, 1 and 2 pass, while -1 or 3 becomes 1.
	if (thread_model < THREAD_MODEL_SINGLE_UNSAFE || thread_model > THREAD_MODEL_MULTI_THREADED) {
		PRINT_WARN("Unknown 2D physics thread model " + itos(thread_model) + "; Single-Safe is used.");
		thread_model = THREAD_MODEL_SINGLE_SAFE;
	}
	Physics2DServer *server = nullptr;
	if (thread_model == THREAD_MODEL_SINGLE_UNSAFE) {
		server = znew(Physics2DServerSW);
	} else {
		// Both remaining models share the wrapper; the flag is true just for the multi-threaded
		// one.
		server = znew(Physics2DServerWrapMT(thread_model == THREAD_MODEL_MULTI_THREADED, pool_prealloc));
	}
	// Callers receive a server that is already initialised and must not call init() again.
	server->init();
	return server;
}

void physics_2d_server_register(Physics2DServer *p_server) {
	ClassDB::register_virtual_class<Physics2DServer>();
	ClassDB::register_virtual_class<Physics2DServerSW>();
	ClassDB::register_virtual_class<Physics2DDirectBodyState>();
	ClassDB::register_virtual_class<Physics2DServerWrapMT>();
	ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
	ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
	ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
	ClassDB::register_class<Physics2DShapeQueryParameters>();
	ClassDB::register_class<Physics2DTestMotionResult>();
	Engine *engine = Engine::get_singleton();
	// With a null server the classes are still registered, but nothing is published.
	if (p_server && engine && !engine->has_singleton("Physics2DServer")) {
		engine->add_singleton(Engine::Singleton("Physics2DServer", p_server));
	}
}

void physics_2d_server_destroy(Physics2DServer *p_server) {
	if (!p_server) {
		return;
	}
	Engine *engine = Engine::get_singleton();
	// The name is withdrawn first, so scripts cannot look up a server that is shutting down.
	if (engine && engine->has_singleton("Physics2DServer")) {
		engine->remove_singleton("Physics2DServer");
	}
	p_server->finish();
	zdelete(p_server);
}
