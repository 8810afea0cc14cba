// The 2D physics server factory and its settings.
#include "servers/physics_2d_server_factory.h"

#include "core/config/project_settings.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

Physics2DServer *physics_2d_server_create() {
	String engine = GLOBAL_DEF("physics/2d/physics_engine", "DEFAULT");
	if (engine != "DEFAULT" && engine != "ZarvoPhysics2D") {
		PRINT_WARN("Unknown 2D physics engine \"" + engine + "\"; the built-in one is used.");
	}
	// Every model steps on the main thread for now; the multi-threaded one
	// still reports itself so direct-state rules are kept as for threads.
	int thread_model = GLOBAL_DEF("physics/2d/thread_model", 1);
	GLOBAL_DEF("memory/limits/multithreaded_server/rid_pool_prealloc", 60);
	Physics2DServerSW *server = znew(Physics2DServerSW);
	server->set_using_threads(false);
	(void)thread_model;
	server->init();
	return server;
}

void physics_2d_server_destroy(Physics2DServer *p_server) {
	if (!p_server) {
		return;
	}
	p_server->finish();
	zdelete(p_server);
}
