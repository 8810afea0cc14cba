// NetworkedMultiplayerENet: the multiplayer peer over UDP with the ENet
// library. Every client talks to the server only; each data packet starts
// with an 8-byte header (source id, target id, little-endian) and the server
// relays client-to-client packets, announcing peers on the system channel.
//
// Nothing a remote side sends is trusted: connect data, headers and system
// messages are range-checked before they touch the peer map, and signal
// handlers may close the peer or kick a client in the middle of poll().
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/vector.h"
#include "core/io/compression.h"
#include "core/io/ip_address.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/os/input_wait.h"

#include <enet/enet.h>

class NetworkedMultiplayerENet : public NetworkedMultiplayerPeer {
	ZVCLASS(NetworkedMultiplayerENet, NetworkedMultiplayerPeer);
	// Tests and the fuzz harness feed events and datagrams through the host
	// without a socket (see tests/modules/enet/enet_event_access.h).
	friend struct ENetEventAccess;

public:
	enum CompressionMode {
		COMPRESS_NONE,
		COMPRESS_RANGE_CODER,
		COMPRESS_FASTLZ,
		COMPRESS_ZLIB,
		COMPRESS_ZSTD,
	};

	// Payloads up to this size; ENet's own limit is set to it plus the header,
	// so the same bound holds for what is sent and what is received.
	static constexpr int MAX_PACKET_SIZE = 1 << 24;
	static constexpr int HEADER_SIZE = 8;
	// What one sender may have waiting in the incoming queue before further
	// packets from it are dropped: a flood cannot grow the queue without bound.
	static constexpr int MAX_QUEUED_PACKETS_PER_PEER = 16384;
	static constexpr int64_t MAX_QUEUED_BYTES_PER_PEER = int64_t(64) << 20;

private:
	enum {
		SYSMSG_ADD_PEER,
		SYSMSG_REMOVE_PEER,
		// Sent by the server to a client it has accepted, before anything
		// else; a client counts as connected once it has it. A server that
		// never sends it has accepted a client once it announces a peer or
		// sends data to it, or once the connection has lasted
		// ACCEPT_GRACE_USEC without being turned away.
		SYSMSG_ACCEPTED,
	};
	static constexpr uint64_t ACCEPT_GRACE_USEC = 500000;
	void _accepted_by_server(bool p_implicitly);

	enum {
		SYSCH_CONFIG,
		SYSCH_RELIABLE,
		SYSCH_UNRELIABLE,
		SYSCH_MAX,
	};

	struct Packet {
		ENetPacket *packet = nullptr;
		int from = 0;
		int channel = 0;
		// Index of the ENet peer it came through, for the per-peer caps.
		int slot = 0;
	};

	// FIFO over a power-of-two array that only grows: a busy server queues
	// and reads packets without an allocation per packet.
	class PacketQueue {
		Vector<Packet> slots;
		uint32_t head = 0;
		uint32_t count = 0;

	public:
		int size() const { return (int)count; }
		bool empty() const { return count == 0; }
		const Packet &front() const { return slots[(int)head]; }
		[[nodiscard]] Error push(const Packet &p_packet);
		Packet pop();
	};

	struct QueueUse {
		int packets = 0;
		int64_t bytes = 0;
	};

	bool active = false;
	bool server = false;
	uint32_t unique_id = 0;

	int target_peer = 0;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	int transfer_channel = -1;
	int channel_count = SYSCH_MAX;
	bool always_ordered = false;
	bool server_relay = true;
	bool refuse_connections = false;
	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
	// Client side: when the ENet handshake with the server ended, and whether
	// the server has been taken to have accepted us without saying so.
	uint64_t handshake_usec = 0;
	bool accepted_implicitly = false;
	CompressionMode compression_mode = COMPRESS_NONE;
	IPAddress bind_ip;

	ENetHost *host = nullptr;
	// One past the highest peer slot something was queued to since the last
	// flush; 0 when nothing waits.
	size_t flush_slots = 0;
	// The host's socket, for the frame loop's sleep to wake on.
	struct WaitSource : InputWait::Source {
		NetworkedMultiplayerENet *owner = nullptr;
		void before_wait() override { owner->_before_wait(); }
	};
	WaitSource wait_source;
	// ENet may hold protocol output that no service call has sent yet.
	bool output_held = false;
	// Clients known only through announcements map to null.
	Map<int, ENetPeer *> peer_map;
	PacketQueue incoming_packets;
	// Indexed by ENet peer slot.
	Vector<QueueUse> queue_use;
	Packet current_packet;

	Vector<uint8_t> src_compressor_mem;
	Vector<uint8_t> dst_compressor_mem;
	ENetCompressor enet_compressor;

	void _pop_current_packet();
	void _queue_packet(ENetPacket *p_packet, const ENetPeer *p_via, int p_from, int p_channel);
	void _dequeue_use(const Packet &p_packet);
	void _clear_queue();

	[[nodiscard]] Error _setup_compressor();
	static size_t enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit, enet_uint8 *outData, size_t outLimit);
	static size_t enet_decompress(void *context, const enet_uint8 *inData, size_t inLimit, enet_uint8 *outData, size_t outLimit);

	[[nodiscard]] Error _to_enet_address(const IPAddress &p_ip, uint16_t p_port, ENetAddress &r_address) const;
	[[nodiscard]] Error _create_host(const ENetAddress *p_address, size_t p_peers, int p_in_bandwidth, int p_out_bandwidth);
	uint32_t _gen_unique_id() const;

	void _packet_send(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet);
	void _flush();
	void _count_traffic();
	void _destroy_host();
	void _before_wait();
	void _send_system(ENetPeer *p_to, uint32_t p_message, uint32_t p_id);
	void _announce(int p_subject, uint32_t p_message);
	void _handle_connect(const ENetEvent &p_event);
	void _handle_disconnect(const ENetEvent &p_event);
	void _handle_system(const ENetEvent &p_event);
	void _handle_data(const ENetEvent &p_event);
	// One event of the host, as poll() meets it.
	void _handle_event(const ENetEvent &p_event);
	void _relay(ENetPacket *p_packet, int p_source, int p_exclude, int p_channel);
	void _send_shared(ENetPacket *p_packet, int p_channel, int p_skip_a, int p_skip_b);

	String _get_peer_address_bind(int p_peer_id) const { return get_peer_address(p_peer_id); }
	[[nodiscard]] Error _set_bind_ip_bind(const String &p_ip);

protected:
	static void _bind_methods();

public:
	void set_transfer_mode(TransferMode p_mode) override { transfer_mode = p_mode; }
	TransferMode get_transfer_mode() const override { return transfer_mode; }
	void set_target_peer(int p_peer_id) override { target_peer = p_peer_id; }

	int get_packet_peer() const override;
	int get_packet_channel() const;
	int get_last_packet_channel() const;

	[[nodiscard]] Error create_server(int p_port, int p_max_clients = 32, int p_in_bandwidth = 0, int p_out_bandwidth = 0);
	[[nodiscard]] Error create_client(const String &p_address, int p_port, int p_in_bandwidth = 0, int p_out_bandwidth = 0, int p_client_port = 0);

	void close_connection(uint32_t p_wait_usec = 100);
	void disconnect_peer(int p_peer, bool p_now = false);

	void poll() override;

	bool is_server() const override;

	int get_available_packet_count() const override;
	[[nodiscard]] Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	[[nodiscard]] Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override { return MAX_PACKET_SIZE; }

	ConnectionStatus get_connection_status() const override { return connection_status; }

	void set_refuse_new_connections(bool p_enable) override { refuse_connections = p_enable; }
	bool is_refusing_new_connections() const override { return refuse_connections; }

	int get_unique_id() const override;

	IPAddress get_peer_address(int p_peer_id) const;
	int get_peer_port(int p_peer_id) const;

	void set_compression_mode(CompressionMode p_mode);
	CompressionMode get_compression_mode() const { return compression_mode; }

	void set_transfer_channel(int p_channel);
	int get_transfer_channel() const { return transfer_channel; }
	void set_channel_count(int p_channel);
	int get_channel_count() const { return channel_count; }
	void set_always_ordered(bool p_ordered) { always_ordered = p_ordered; }
	bool is_always_ordered() const { return always_ordered; }
	void set_server_relay_enabled(bool p_enabled);
	bool is_server_relay_enabled() const { return server_relay; }

	// Only IPv4 addresses and the wildcard: the ENet in use has an IPv4
	// address type, so an IPv6 bind would silently bind somewhere else.
	[[nodiscard]] Error set_bind_ip(const IPAddress &p_ip);

	NetworkedMultiplayerENet();
	~NetworkedMultiplayerENet() override;
};
