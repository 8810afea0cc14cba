// NetworkedMultiplayerLoopback: in-process peers for tests, tools and
// benchmarks. Peers linked to each other deliver packets straight into the
// other's queue (kept in order, nothing lost, whatever the transfer mode);
// a link or an unlink reaches both sides as "peer_connected" or
// "peer_disconnected" at their next poll, as a real connection would.
//
// inject_packet queues bytes as if any peer id had sent them, linked or
// not: this is how hostile traffic is fed to a multiplayer object.
#pragma once

#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/vector.h"
#include "core/io/networked_multiplayer_peer.h"

class NetworkedMultiplayerLoopback : public NetworkedMultiplayerPeer {
	ZVCLASS(NetworkedMultiplayerLoopback, NetworkedMultiplayerPeer);

public:
	struct Packet {
		int peer = 0; // Sender when queued here, target when recorded as sent.
		TransferMode mode = TRANSFER_MODE_RELIABLE;
		Vector<uint8_t> data;
	};

private:
	struct Event {
		int peer = 0;
		bool connected = false;
	};

	int unique_id = 0;
	ConnectionStatus status = CONNECTION_DISCONNECTED;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	int target_peer = 0;
	bool refuse_new_connections = false;
	bool record_sent = false;

	Map<int, ObjectID> links;
	List<Packet> incoming;
	List<Event> events;
	List<Packet> sent;
	Packet current; // The last packet get_packet returned; its buffer is handed out.

	void _deliver(NetworkedMultiplayerLoopback *p_to, const uint8_t *p_buffer, int p_size);

protected:
	static void _bind_methods();

public:
	// Becomes a connected peer with the id (1 is the server).
	[[nodiscard]] Error create(int p_unique_id);
	// Ends the session: drops links, queues and pending events, silently.
	void close();

	// Both see each other connected at their next poll.
	static void link(const Ref<NetworkedMultiplayerLoopback> &p_a, const Ref<NetworkedMultiplayerLoopback> &p_b);
	// Both see each other leave at their next poll.
	static void unlink(const Ref<NetworkedMultiplayerLoopback> &p_a, const Ref<NetworkedMultiplayerLoopback> &p_b);

	void inject_packet(int p_from, const uint8_t *p_buffer, int p_size);
	void inject_packet(int p_from, const Vector<uint8_t> &p_packet) { inject_packet(p_from, p_packet.ptr(), p_packet.size()); }

	// With recording on, every put is also kept, with its target and mode.
	void set_record_sent(bool p_record) { record_sent = p_record; }
	List<Packet> take_sent();

	int get_available_packet_count() const override { return incoming.size(); }
	[[nodiscard]] Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	[[nodiscard]] Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override { return 1 << 24; }

	void set_transfer_mode(TransferMode p_mode) override { transfer_mode = p_mode; }
	TransferMode get_transfer_mode() const override { return transfer_mode; }
	void set_target_peer(int p_peer_id) override { target_peer = p_peer_id; }
	int get_packet_peer() const override;
	bool is_server() const override { return unique_id == 1; }
	void poll() override;
	int get_unique_id() const override { return unique_id; }
	void set_refuse_new_connections(bool p_enable) override { refuse_new_connections = p_enable; }
	bool is_refusing_new_connections() const override { return refuse_new_connections; }
	ConnectionStatus get_connection_status() const override { return status; }

	NetworkedMultiplayerLoopback() {}
	~NetworkedMultiplayerLoopback() override {}
};
