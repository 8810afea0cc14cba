// TCPServer: a listening TCP socket that hands out each accepted connection
// as a StreamPeerTCP. Nothing blocks: is_connection_available() polls the
// socket and take_connection() returns null when nobody is waiting.
#pragma once

#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer_tcp.h"

class TCPServer : public Reference {
	ZVCLASS(TCPServer, Reference);

	// Pending connections the system keeps before accept.
	static constexpr int MAX_PENDING_CONNECTIONS = 8;

	Ref<NetSocket> _sock;

	[[nodiscard]] Error _listen_bind(int p_port, const String &p_bind_address);

protected:
	static void _bind_methods();

public:
	// The wildcard listens on every local address, IPv4 and IPv6.
	[[nodiscard]] Error listen(uint16_t p_port, const IPAddress &p_bind_address = IPAddress("*"));
	bool is_listening() const;
	// The port actually bound (useful after listening on port 0); 0 if none.
	uint16_t get_local_port() const;
	bool is_connection_available() const;
	Ref<StreamPeerTCP> take_connection();
	void stop();

	TCPServer();
	~TCPServer() override;
};
