// Creates the 2D physics server the project settings ask for.
#pragma once

class Physics2DServer;

// "physics/2d/thread_model": the bare server called from one thread; the
// server behind a wrapper that takes other threads' calls as commands for
// the main thread; the same wrapper running the server on its own thread.
enum Physics2DThreadModel {
	THREAD_MODEL_SINGLE_UNSAFE,
	THREAD_MODEL_SINGLE_SAFE,
	THREAD_MODEL_MULTI_THREADED,
};

// The engine named by "physics/2d/physics_engine" (the built-in one is the
// only one so far), initialised. The caller finishes and frees it.
Physics2DServer *physics_2d_server_create();
// Registers the server's classes and publishes it to scripts as
// "Physics2DServer"; undone by destroy.
void physics_2d_server_register(Physics2DServer *p_server);
void physics_2d_server_destroy(Physics2DServer *p_server);
