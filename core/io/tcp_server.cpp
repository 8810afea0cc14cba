/*
 * Takes one listening socket from open to close and wraps what it accepts. The socket made in the
 * constructor carries the state: listen() opens, configures and binds it, and is_listening() only
 * asks whether it is open. The port and connection queries check that first and fall back to 0,
 * false or a null reference. After stop(), listen() can get past its already-in-use check again.
 */
#include "core/io/tcp_server.h"

#include "core/object/class_db.h"

Error TCPServer::listen(uint16_t p_port, const IPAddress &p_bind_address) {
	FAIL_COND_V(_sock.is_null(), ERR_UNAVAILABLE);
	FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);

	// Stays TYPE_ANY only for the wildcard, as other invalid addresses were refused above.
	IP::Type ip_type = IP::TYPE_ANY;
	if (p_bind_address.is_valid()) {
		ip_type = p_bind_address.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	}

	Error err = _sock->open(NetSocket::TYPE_TCP, ip_type);
	FAIL_COND_V(err != OK, ERR_CANT_CREATE);

	_sock->set_blocking_enabled(false);
	// A restarted server can take its port back while old connections linger.
	_sock->set_reuse_address_enabled(true);

	err = _sock->bind(p_bind_address, p_port);
	if (err != OK) {
		// Closed on failure, or is_listening() would report true and a retry would be refused as
		// already in use.
		_sock->close();
		return ERR_ALREADY_IN_USE;
	}

	err = _sock->listen(MAX_PENDING_CONNECTIONS);
	if (err != OK) {
		_sock->close();
		return FAILED;
	}
	return OK;
}

Error TCPServer::_listen_bind(int p_port, const String &p_bind_address) {
	// Checked before the cast, which would wrap 65536 to port 0.
	FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	return listen((uint16_t)p_port, IPAddress(p_bind_address));
}

bool TCPServer::is_listening() const {
	return _sock.is_valid() && _sock->is_open();
}

uint16_t TCPServer::get_local_port() const {
	if (!is_listening()) {
		return 0;
	}
	uint16_t port = 0;
	if (_sock->get_socket_address(nullptr, &port) != OK) {
		return 0;
	}
	return port;
}

bool TCPServer::is_connection_available() const {
	if (!is_listening()) {
		return false;
	}
	return _sock->poll(NetSocket::POLL_TYPE_IN, 0) == OK;
}

Ref<StreamPeerTCP> TCPServer::take_connection() {
	Ref<StreamPeerTCP> conn;
	if (!is_connection_available()) {
		return conn;
	}

	IPAddress ip;
	uint16_t port = 0;
	Ref<NetSocket> ns = _sock->accept(ip, port);
	// The poll is no guarantee: accept may still yield nothing, and the caller then gets the same
	// null as when nobody waits.
	if (ns.is_null()) {
		return conn;
	}

	conn.instance();
	conn->accept_socket(ns, ip, port);
	return conn;
}

void TCPServer::stop() {
	if (_sock.is_valid()) {
		_sock->close();
	}
}

void TCPServer::_bind_methods() {
	// Scripts reach listen() through the wrapper, which takes a plain int and a string.
	ClassDB::bind_method(ZV_METHOD("listen", "port", "bind_address"), &TCPServer::_listen_bind, String("*"));
	ClassDB::bind_method(ZV_METHOD("is_connection_available"), &TCPServer::is_connection_available);
	ClassDB::bind_method(ZV_METHOD("is_listening"), &TCPServer::is_listening);
	ClassDB::bind_method(ZV_METHOD("get_local_port"), &TCPServer::get_local_port);
	ClassDB::bind_method(ZV_METHOD("take_connection"), &TCPServer::take_connection);
	ClassDB::bind_method(ZV_METHOD("stop"), &TCPServer::stop);
}

TCPServer::TCPServer() :
		_sock(Ref<NetSocket>(NetSocket::create())) {
}

TCPServer::~TCPServer() {
	stop();
}
