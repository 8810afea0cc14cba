// Creates the 2D physics server the project settings ask for.
#pragma once

class Physics2DServer;

// The engine named by "physics/2d/physics_engine" (the built-in one is the
// only one so far), initialised. The caller finishes and frees it.
Physics2DServer *physics_2d_server_create();
// Registers the server's classes and publishes it to scripts as
// "Physics2DServer"; undone by destroy.
void physics_2d_server_register(Physics2DServer *p_server);
void physics_2d_server_destroy(Physics2DServer *p_server);
