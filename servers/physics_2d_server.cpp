// The server singleton: the first server made is the one the engine uses.
#include "servers/physics_2d_server.h"

Physics2DServer *Physics2DServer::singleton = nullptr;

Physics2DServer::Physics2DServer() {
	if (!singleton) {
		singleton = this;
	}
}

Physics2DServer::~Physics2DServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void Physics2DServer::_bind_methods() {
}
