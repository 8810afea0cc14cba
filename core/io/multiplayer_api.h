// MultiplayerAPI: remote calls and remote property sets between the nodes of
// the same path on different peers, over a NetworkedMultiplayerPeer.
//
// Every packet starts with a command byte:
//   0 remote call    u32 target, name + 0, u8 argument count, the arguments
//   1 remote set     u32 target, name + 0, the value
//   2 simplify path  u32 id, path + 0
//   3 confirm path   path + 0
//   4 raw            the bytes as given
// Values are in the binary value encoding. A target is either the sender's
// cached id for the node path, or 0x80000000 | the offset at which the path
// (+ 0) follows the body in the same packet. Paths are relative to the root
// node and never name the root itself.
//
// Everything a peer sends is hostile until checked: every read is bounded by
// the packet, path ids are looked up only in the sender's own cache, which is
// capped, and a method or property is reached only when its rpc or rset mode
// lets that sender in.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/containers/vector.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/object/reference.h"

class MultiplayerNodeAccess;

class MultiplayerAPI : public Reference {
	ZVCLASS(MultiplayerAPI, Reference);

public:
	enum RPCMode {
		RPC_MODE_DISABLED, // Not reachable from other peers.
		RPC_MODE_REMOTE, // Any peer, never run locally.
		RPC_MODE_MASTER, // Only on the node's master.
		RPC_MODE_PUPPET, // Only on the puppets, and only from the master.
		RPC_MODE_SLAVE = RPC_MODE_PUPPET,
		RPC_MODE_REMOTESYNC, // Like remote, and also run locally.
		RPC_MODE_SYNC = RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC, // Like master, and also run locally.
		RPC_MODE_PUPPETSYNC, // Like puppet, and also run locally.
	};

	enum NetworkCommands {
		NETWORK_COMMAND_REMOTE_CALL,
		NETWORK_COMMAND_REMOTE_SET,
		NETWORK_COMMAND_SIMPLIFY_PATH,
		NETWORK_COMMAND_CONFIRM_PATH,
		NETWORK_COMMAND_RAW,
	};

	// Paths one peer may register in its path get cache. A peer that asks
	// for more is refused: it cannot grow this object's memory without bound.
	static constexpr int MAX_PATH_CACHE_PER_PEER = 4096;
	// Packets one sender may have processed by one poll; the rest of its
	// packets that frame are dropped, so one client cannot starve the frame.
	// Dropping breaks reliable delivery, so only a flood may meet it: a game's
	// burst of reliable calls arrives in one frame by the thousand. It is as
	// many as the ENet peer keeps waiting for one connection.
	static constexpr int DEFAULT_MAX_PACKETS_PER_PEER = 16384;
	// Longest node path a peer may name, in bytes: with the cap on entries,
	// this bounds what one peer's cache can hold.
	static constexpr int MAX_PATH_BYTES = 4096;
	static constexpr uint32_t TARGET_PATH_FOLLOWS = 0x80000000u;

private:
	struct PathSentCache {
		// Absent: never told; false: simplify sent; true: confirmed.
		Map<int, bool> confirmed_peers;
		uint32_t id = 0;
	};

	struct PathGetCache {
		Map<uint32_t, NodePath> nodes;
	};

	static MultiplayerNodeAccess *node_access;

	Ref<NetworkedMultiplayerPeer> network_peer;
	ObjectID root_node_id = 0;
	Set<int> connected_peers;
	HashMap<NodePath, PathSentCache> path_send_cache;
	Map<int, PathGetCache> path_get_cache;
	uint32_t last_send_cache_id = 1;
	Vector<uint8_t> packet_cache;
	int rpc_sender_id = 0;
	bool allow_object_decoding = false;
	int max_packets_per_peer = DEFAULT_MAX_PACKETS_PER_PEER;
	bool polling = false;

	Object *_get_root_node() const;
	bool _is_master(const Object *p_node) const;
	bool _decoding_objects() const;

	void _process_packet(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	Object *_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len, int &r_body_end);
	void _process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_body_end, int p_offset);
	void _process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_body_end, int p_offset);
	void _process_raw(int p_from, const uint8_t *p_packet, int p_packet_len);

	[[nodiscard]] Error _send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_args, int p_argcount);
	[[nodiscard]] Error _reserve_packet_cache(int p_size);
	[[nodiscard]] Error _append_value(int &r_ofs, const Variant &p_value, bool p_full_objects);
	bool _peer_matches(int p_peer, int p_target) const;

	void _add_peer(int p_id);
	void _del_peer(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();

	PoolVector<int> _get_network_connected_peers() const;
	[[nodiscard]] Error _send_bytes(const PoolVector<uint8_t> &p_data, int p_to, NetworkedMultiplayerPeer::TransferMode p_mode);

protected:
	static void _bind_methods();

public:
	// Installed once by the scene layer; null before (and after) it.
	static void set_node_access(MultiplayerNodeAccess *p_access) { node_access = p_access; }
	static MultiplayerNodeAccess *get_node_access() { return node_access; }

	// May the peer p_from call, or set, through p_mode on p_node here?
	bool can_remote_call(const Object *p_node, int p_mode, int p_from) const;
	// Whether a call made here in p_mode also runs here, and whether the
	// network send is skipped (r_skip_send is only ever raised).
	static bool should_call_local(int p_mode, bool p_is_master, bool &r_skip_send);

	void poll();
	void clear();
	void set_root_node(Object *p_node);
	Object *get_root_node() const { return _get_root_node(); }

	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const { return network_peer; }
	bool has_network_peer() const { return network_peer.is_valid(); }

	[[nodiscard]] Error send_bytes(const Vector<uint8_t> &p_data, int p_to = NetworkedMultiplayerPeer::TARGET_PEER_BROADCAST, NetworkedMultiplayerPeer::TransferMode p_mode = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

	// Reached from the node operations rpc, rpc_id, rset and their forms.
	void rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount);
	void rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);

	int get_network_unique_id() const;
	bool is_network_server() const;
	Vector<int> get_network_connected_peers() const;
	int get_rpc_sender_id() const { return rpc_sender_id; }

	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;

	void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
	bool is_object_decoding_allowed() const { return allow_object_decoding; }

	void set_max_packets_per_peer(int p_max);
	int get_max_packets_per_peer() const { return max_packets_per_peer; }

	// How many ids the peer has registered; -1 when it has no entry. For
	// tests and tools.
	int get_path_cache_size(int p_peer) const;

	MultiplayerAPI() {}
	~MultiplayerAPI() override;
};
