/*
 * Makes sockets through the installed factory pointer, or null without one.
 */
#include "core/io/net_socket.h"

NetSocket *(*NetSocket::_create)() = nullptr;

NetSocket *NetSocket::create() {
	return _create ? _create() : nullptr;
}
