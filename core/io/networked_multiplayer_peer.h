// NetworkedMultiplayerPeer: a packet peer that knows who it talks to. Every
// packet has a sender (get_packet_peer, read before get_packet) and every
// put goes to the current target peer with the current transfer mode.
// Peer ids: the server is 1; a target of 0 means everybody, a positive
// target one peer, a negative target everybody except that peer.
#pragma once

#include "core/io/packet_peer.h"

class NetworkedMultiplayerPeer : public PacketPeer {
	ZVCLASS(NetworkedMultiplayerPeer, PacketPeer);

protected:
	static void _bind_methods();

public:
	enum {
		TARGET_PEER_BROADCAST = 0,
		TARGET_PEER_SERVER = 1,
	};

	enum TransferMode {
		TRANSFER_MODE_UNRELIABLE,
		TRANSFER_MODE_UNRELIABLE_ORDERED,
		TRANSFER_MODE_RELIABLE,
	};

	enum ConnectionStatus {
		CONNECTION_DISCONNECTED,
		CONNECTION_CONNECTING,
		CONNECTION_CONNECTED,
	};

	virtual void set_transfer_mode(TransferMode p_mode) = 0;
	virtual TransferMode get_transfer_mode() const = 0;
	virtual void set_target_peer(int p_peer_id) = 0;

	// Sender of the packet get_packet will return next.
	virtual int get_packet_peer() const = 0;

	virtual bool is_server() const = 0;

	// Services the connection; may emit the peer signals.
	virtual void poll() = 0;

	virtual int get_unique_id() const = 0;

	virtual void set_refuse_new_connections(bool p_enable) = 0;
	virtual bool is_refusing_new_connections() const = 0;

	virtual ConnectionStatus get_connection_status() const = 0;

	NetworkedMultiplayerPeer() {}
	~NetworkedMultiplayerPeer() override {}
};
