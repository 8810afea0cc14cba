// StreamPeerTCP: a TCP connection as a StreamPeer. Connecting does not
// block: the status stays "connecting" until get_status() sees the socket
// connected (or failed, or the connection time-out pass). put_data and
// get_data block until every byte has gone or come; the partial forms never
// wait. A stream the other side has closed reads as ERR_FILE_EOF.
#pragma once

#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer.h"

class StreamPeerTCP : public StreamPeer {
	ZVCLASS(StreamPeerTCP, StreamPeer);

public:
	enum Status {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

	// How long a connection may take before it counts as failed.
	static constexpr uint64_t CONNECT_TIMEOUT_USEC = 30 * 1000000ull;

protected:
	Ref<NetSocket> _sock;
	uint64_t timeout = 0;
	Status status = STATUS_NONE;
	IPAddress peer_host;
	uint16_t peer_port = 0;

	[[nodiscard]] Error _connect(const String &p_address, int p_port);
	String _get_connected_host_bind() const { return peer_host; }
	[[nodiscard]] Error _poll_connection();
	[[nodiscard]] Error write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
	[[nodiscard]] Error read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

	static void _bind_methods();

public:
	// Takes over a socket a TCPServer accepted.
	void accept_socket(Ref<NetSocket> p_sock, const IPAddress &p_host, uint16_t p_port);

	[[nodiscard]] Error connect_to_host(const IPAddress &p_host, int p_port);
	bool is_connected_to_host() const;
	IPAddress get_connected_host() const { return peer_host; }
	uint16_t get_connected_port() const { return peer_port; }
	void disconnect_from_host();

	int get_available_bytes() const override;
	Status get_status();
	void set_no_delay(bool p_enabled);

	[[nodiscard]] Error put_data(const uint8_t *p_data, int p_bytes) override;
	[[nodiscard]] Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	[[nodiscard]] Error get_data(uint8_t *p_buffer, int p_bytes) override;
	[[nodiscard]] Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;

	StreamPeerTCP();
	~StreamPeerTCP() override;
};
