/*
 * Implements the StreamPeer transfers over a non-blocking TCP socket. A connection begins with
 * connect_to_host() or accept_socket() and may stay in STATUS_CONNECTING; it advances only when
 * get_status(), a read or a write calls _poll_connection(). The blocking and the partial transfers
 * share write() and read(), and only the blocking form waits when the socket is busy. Transfer
 * errors and a close by the other side go through disconnect_from_host(), which resets the status,
 * the peer and the deadline.
 */
#include "core/io/stream_peer_tcp.h"

#include "core/object/class_db.h"
#include "core/io/ip.h"
#include "core/config/project_settings.h"

#include <chrono>

// "network/limits/tcp/connect_timeout_seconds" once the project is loaded.
static uint64_t connect_timeout_usec() {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (!ps || !ps->has_setting("network/limits/tcp/connect_timeout_seconds")) {
		return StreamPeerTCP::CONNECT_TIMEOUT_USEC;
	}
	int64_t secs = ps->get("network/limits/tcp/connect_timeout_seconds");
	// A setting of 30 gives 30000000 microseconds; zero or a negative value falls back to the
	// built-in limit.
	return secs > 0 ? (uint64_t)secs * 1000000ull : StreamPeerTCP::CONNECT_TIMEOUT_USEC;
}

// A steady clock, so that a change of the system time neither shortens nor stretches a deadline.
static uint64_t _ticks_usec() {
	return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Checks a pending connection by calling connect again with the same peer: OK means established,
// ERR_BUSY means still under way, anything else is final. Since "still connecting" also returns
// OK, callers look at status and not at the result.
Error StreamPeerTCP::_poll_connection() {
	FAIL_COND_V(status != STATUS_CONNECTING || _sock.is_null() || !_sock->is_open(), FAILED);

	Error err = _sock->connect_to_host(peer_host, peer_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
		return OK;
	}
	if (err == ERR_BUSY) {
		if (timeout && _ticks_usec() > timeout) {
			disconnect_from_host();
			// Must come after disconnect_from_host(), which sets STATUS_NONE and would wipe out
			// the error.
			status = STATUS_ERROR;
			return ERR_CONNECTION_ERROR;
		}
		return OK; // Still connecting.
	}
	disconnect_from_host();
	status = STATUS_ERROR;
	return ERR_CONNECTION_ERROR;
}

// Takes over a socket made elsewhere, which must not be null. It enters as STATUS_CONNECTING, so
// the first poll confirms it and moves it to STATUS_CONNECTED.
void StreamPeerTCP::accept_socket(Ref<NetSocket> p_sock, const IPAddress &p_host, uint16_t p_port) {
	_sock = p_sock;
	_sock->set_blocking_enabled(false);
	timeout = _ticks_usec() + connect_timeout_usec();
	status = STATUS_CONNECTING;
	peer_host = p_host;
	peer_port = p_port;
}

Error StreamPeerTCP::connect_to_host(const IPAddress &p_host, int p_port) {
	FAIL_COND_V(_sock.is_null(), ERR_UNAVAILABLE);
	FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);
	FAIL_COND_V(p_port < 1 || p_port > 65535, ERR_INVALID_PARAMETER);

	// The socket has to be opened in the address family of the peer.
	IP::Type ip_type = p_host.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	Error err = _sock->open(NetSocket::TYPE_TCP, ip_type);
	FAIL_COND_V(err != OK, FAILED);
	_sock->set_blocking_enabled(false);

	timeout = _ticks_usec() + connect_timeout_usec();
	err = _sock->connect_to_host(p_host, (uint16_t)p_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
	} else if (err == ERR_BUSY) {
		status = STATUS_CONNECTING;
	} else {
		PRINT_ERR("Connection to remote host failed!");
		// Closes the socket opened above, so that another attempt is not turned away by the
		// is_open() check.
		disconnect_from_host();
		return FAILED;
	}
	peer_host = p_host;
	peer_port = (uint16_t)p_port;
	return OK;
}

// Script form of connect_to_host(): a literal address is used directly, and only a host name needs
// the resolver.
Error StreamPeerTCP::_connect(const String &p_address, int p_port) {
	IPAddress ip;
	if (p_address.is_valid_ip_address()) {
		ip = IPAddress(p_address);
	} else {
		IP *resolver = IP::get_singleton();
		FAIL_NULL_V(resolver, ERR_UNAVAILABLE);
		ip = resolver->resolve_hostname(p_address);
		if (!ip.is_valid()) {
			return ERR_CANT_RESOLVE;
		}
	}
	return connect_to_host(ip, p_port);
}

// Blocking covers the sending, not the connecting: if one poll does not complete a pending
// connection, the blocking form fails at once.
Error StreamPeerTCP::write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
	FAIL_COND_V(_sock.is_null(), ERR_UNAVAILABLE);
	r_sent = 0;

	if (status == STATUS_CONNECTING) {
		(void)_poll_connection();
		if (status != STATUS_CONNECTED) {
			return p_block ? FAILED : OK; // Not connected yet: nothing sent.
		}
	}
	if (status != STATUS_CONNECTED) {
		return FAILED;
	}
	if (p_bytes <= 0) {
		return OK;
	}

	int total_sent = 0;
	const uint8_t *offset = p_data;
	int left = p_bytes;
	while (left > 0) {
		int sent = 0;
		Error err = _sock->send(offset, left, sent);
		if (err == ERR_BUSY) {
			if (!p_block) {
				break;
			}
			// Waits for room and then offers the same bytes again; the partial form has already
			// left the loop with what went out so far.
			if (_sock->poll(NetSocket::POLL_TYPE_OUT, -1) != OK) {
				disconnect_from_host();
				status = STATUS_ERROR;
				return FAILED;
			}
			continue;
		}
		if (err != OK) {
			disconnect_from_host();
			status = STATUS_ERROR;
			return FAILED;
		}
		// One send may take less than offered: if 600 of 1000 bytes go out, the next round offers
		// the remaining 400.
		left -= sent;
		offset += sent;
		total_sent += sent;
	}
	r_sent = total_sent;
	return OK;
}

Error StreamPeerTCP::read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
	r_received = 0;
	if (status != STATUS_CONNECTED) {
		if (status == STATUS_CONNECTING) {
			(void)_poll_connection();
		}
		if (status != STATUS_CONNECTED) {
			// Not connected yet: a non-blocking read simply has nothing.
			return (status == STATUS_CONNECTING && !p_block) ? OK : FAILED;
		}
	}
	if (p_bytes <= 0) {
		return OK;
	}

	int total_read = 0;
	while (total_read < p_bytes) {
		int n = 0;
		Error err = _sock->recv(p_buffer + total_read, p_bytes - total_read, n);
		if (err == ERR_BUSY) {
			if (!p_block) {
				break;
			}
			if (_sock->poll(NetSocket::POLL_TYPE_IN, -1) != OK) {
				disconnect_from_host();
				status = STATUS_ERROR;
				r_received = total_read;
				return FAILED;
			}
			continue;
		}
		if (err != OK) {
			disconnect_from_host();
			status = STATUS_ERROR;
			// Bytes that arrived before the failure are still reported through r_received.
			r_received = total_read;
			return FAILED;
		}
		if (n == 0) {
			// The other side closed the stream.
			disconnect_from_host();
			// An orderly close leaves STATUS_NONE, not STATUS_ERROR, and the bytes that came
			// before it are counted even though the result is ERR_FILE_EOF.
			r_received = total_read;
			return ERR_FILE_EOF;
		}
		total_read += n;
	}
	r_received = total_read;
	return OK;
}

void StreamPeerTCP::set_no_delay(bool p_enabled) {
	FAIL_COND(_sock.is_null() || !_sock->is_open());
	_sock->set_tcp_no_delay_enabled(p_enabled);
}

bool StreamPeerTCP::is_connected_to_host() const {
	// Also true while the connection is still being set up; get_status() tells the two states
	// apart.
	return _sock.is_valid() && _sock->is_open() && (status == STATUS_CONNECTED || status == STATUS_CONNECTING);
}

StreamPeerTCP::Status StreamPeerTCP::get_status() {
	if (status == STATUS_CONNECTING) {
		(void)_poll_connection();
	}
	return status;
}

// Works in any state. The socket is closed but the object is kept, so connect_to_host() can open
// it again.
void StreamPeerTCP::disconnect_from_host() {
	if (_sock.is_valid() && _sock->is_open()) {
		_sock->close();
	}
	timeout = 0;
	status = STATUS_NONE;
	peer_host = IPAddress();
	peer_port = 0;
}

Error StreamPeerTCP::put_data(const uint8_t *p_data, int p_bytes) {
	// The count is dropped, as put_data() reports only the error.
	int total;
	return write(p_data, p_bytes, total, true);
}

Error StreamPeerTCP::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	return write(p_data, p_bytes, r_sent, false);
}

Error StreamPeerTCP::get_data(uint8_t *p_buffer, int p_bytes) {
	int total;
	return read(p_buffer, p_bytes, total, true);
}

Error StreamPeerTCP::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	return read(p_buffer, p_bytes, r_received, false);
}

int StreamPeerTCP::get_available_bytes() const {
	// A missing socket gives -1, while a closed one simply has 0 bytes waiting.
	FAIL_COND_V(_sock.is_null(), -1);
	if (!_sock->is_open()) {
		return 0;
	}
	return MAX(_sock->get_available_bytes(), 0);
}

void StreamPeerTCP::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("connect_to_host", "host", "port"), &StreamPeerTCP::_connect);
	ClassDB::bind_method(ZV_METHOD("is_connected_to_host"), &StreamPeerTCP::is_connected_to_host);
	ClassDB::bind_method(ZV_METHOD("get_status"), &StreamPeerTCP::get_status);
	ClassDB::bind_method(ZV_METHOD("get_connected_host"), &StreamPeerTCP::_get_connected_host_bind);
	ClassDB::bind_method(ZV_METHOD("get_connected_port"), &StreamPeerTCP::get_connected_port);
	ClassDB::bind_method(ZV_METHOD("disconnect_from_host"), &StreamPeerTCP::disconnect_from_host);
	ClassDB::bind_method(ZV_METHOD("set_no_delay", "enabled"), &StreamPeerTCP::set_no_delay);

	ZV_BIND_ENUM_CONSTANT(Status, STATUS_NONE);
	ZV_BIND_ENUM_CONSTANT(Status, STATUS_CONNECTING);
	ZV_BIND_ENUM_CONSTANT(Status, STATUS_CONNECTED);
	ZV_BIND_ENUM_CONSTANT(Status, STATUS_ERROR);
}

StreamPeerTCP::StreamPeerTCP() :
		_sock(Ref<NetSocket>(NetSocket::create())) {
}

StreamPeerTCP::~StreamPeerTCP() {
	disconnect_from_host();
}
