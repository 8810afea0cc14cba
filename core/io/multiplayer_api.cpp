/*
 * Carries remote calls, remote property sets and raw bytes between network peers. poll hands
 * incoming packets to _process_packet, which picks a handler by the first byte; calls and sets
 * find a node below the root and must pass can_remote_call before their values are decoded. rpcp
 * and rsetp decide whether to act locally, and _send_rpc builds the packet in the shared
 * packet_cache. Node paths shrink to numeric ids once a peer has confirmed them, tracked in
 * path_send_cache and path_get_cache. The network peer's signals keep connected_peers current, and
 * clear must run between sessions.
 */
#include "core/io/multiplayer_api.h"

#include "core/io/multiplayer_node_access.h"
#include "core/io/variant_binary.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"
#include "core/object/script_language.h"

#include <cstring>

// Nodes are reached through this interface. It may be null, so _process_packet, rpcp and rsetp
// test it before the code behind them relies on it.
MultiplayerNodeAccess *MultiplayerAPI::node_access = nullptr;

// Arguments up to this many decode into a frame-local array; more (up to the
// 255 of the count byte) take one allocation.
static constexpr int INLINE_ARGS = 8;

// Index of the first 0 byte in [p_from, p_end) of the packet, or -1.
static int _find_terminator(const uint8_t *p_packet, int p_from, int p_end) {
	// Besides answering for an empty range, this keeps a negative length from becoming a huge one
	// in the size_t cast below.
	if (p_from >= p_end) {
		return -1;
	}
	const void *zero = memchr(p_packet + p_from, 0, (size_t)(p_end - p_from));
	// The result counts from the start of the packet, not from p_from, so callers can use it
	// directly as an offset.
	return zero ? (int)((const uint8_t *)zero - p_packet) : -1;
}

// The bytes [p_from, p_end) as UTF-8; false when they are not valid UTF-8
// (the decoder prints its own "Unicode error" line).
static bool _read_utf8(const uint8_t *p_packet, int p_from, int p_end, String &r_text) {
	// parse_utf8 returns true on an error, hence the negation.
	return !r_text.parse_utf8((const char *)p_packet + p_from, p_end - p_from);
}

// A path from a peer may only walk down from the root: no absolute path
// (that would start from the tree's root, whatever this object's root is),
// no ".." and no property subnames.
static bool _is_path_below_root(const NodePath &p_path) {
	if (p_path.is_empty() || p_path.is_absolute() || p_path.get_subname_count() > 0) {
		return false;
	}
	for (int i = 0; i < p_path.get_name_count(); i++) {
		const StringName &name = p_path.get_name(i);
		// Every name is tested, not just the first, because a path like a/../../b would climb out
		// as well.
		if (name == "..") {
			return false;
		}
	}
	return true;
}

static String _from(int p_peer) {
	return "Invalid packet from peer " + itos(p_peer) + ": ";
}

MultiplayerAPI::~MultiplayerAPI() {
	clear();
}

Object *MultiplayerAPI::_get_root_node() const {
	// Held by id: a root freed under this object is then simply gone.
	return root_node_id ? ObjectDB::get_instance(root_node_id) : nullptr;
}

bool MultiplayerAPI::_is_master(const Object *p_node) const {
	// Without a peer or node access the answer is false, so nothing counts as mastered here.
	return network_peer.is_valid() && node_access && network_peer->get_unique_id() == node_access->get_network_master(p_node);
}

bool MultiplayerAPI::_decoding_objects() const {
	// Either switch is enough. The answer governs both how received values are decoded and how
	// _send_rpc encodes objects.
	return allow_object_decoding || (network_peer.is_valid() && network_peer->is_object_decoding_allowed());
}

bool MultiplayerAPI::_peer_matches(int p_peer, int p_target) const {
	// Target 0 means everyone, a positive target one peer, and a negative one everyone except that
	// peer: -3 matches 1 and 2 but not 3.
	if (p_target == 0) {
		return true;
	}
	return p_target > 0 ? p_peer == p_target : p_peer != -p_target;
}

/* Peer and root */

void MultiplayerAPI::set_root_node(Object *p_node) {
	FAIL_COND_MSG(p_node && node_access && !node_access->is_node(p_node), "The multiplayer root must be a node.");
	// Null is accepted and clears the root; _process_packet and _send_rpc then refuse to work
	// until a new one is set.
	root_node_id = p_node ? p_node->get_instance_id() : 0;
}

void MultiplayerAPI::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer) {
	if (p_peer == network_peer) {
		return;
	}
	// A peer that is still connecting is accepted. The check comes before anything is torn down,
	// so a refused peer leaves the running session as it was.
	FAIL_COND_MSG(p_peer.is_valid() && p_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED, "Supplied NetworkedMultiplayerPeer must be connecting or connected.");

	if (network_peer.is_valid()) {
		// The old peer's signals are cut first, so that late events from it cannot add or remove
		// peers in the new session.
		network_peer->disconnect("peer_connected", this, "_add_peer");
		network_peer->disconnect("peer_disconnected", this, "_del_peer");
		network_peer->disconnect("connection_succeeded", this, "_connected_to_server");
		network_peer->disconnect("connection_failed", this, "_connection_failed");
		network_peer->disconnect("server_disconnected", this, "_server_disconnected");
	}
	// Nothing of the last session (peers, path ids, confirmations) may be
	// taken for the next one.
	clear();
	network_peer = p_peer;
	if (network_peer.is_null()) {
		return;
	}
	FAIL_COND(network_peer->connect("peer_connected", this, "_add_peer") != OK);
	FAIL_COND(network_peer->connect("peer_disconnected", this, "_del_peer") != OK);
	FAIL_COND(network_peer->connect("connection_succeeded", this, "_connected_to_server") != OK);
	FAIL_COND(network_peer->connect("connection_failed", this, "_connection_failed") != OK);
	FAIL_COND(network_peer->connect("server_disconnected", this, "_server_disconnected") != OK);
}

void MultiplayerAPI::clear() {
	connected_peers.clear();
	path_get_cache.clear();
	path_send_cache.clear();
	packet_cache.clear();
	// Ids start at 1 because _process_simplify_path refuses 0. The restart depends on
	// path_send_cache being emptied too; otherwise two paths could share an id.
	last_send_cache_id = 1;
}

void MultiplayerAPI::_add_peer(int p_id) {
	connected_peers.insert(p_id);
	// The cache must exist before the peer's first path packet, since _process_simplify_path only
	// looks it up. Both tables are updated before the signal, so a handler already sees the peer.
	path_get_cache.insert(p_id, PathGetCache());
	(void)emit_signal("network_peer_connected", p_id);
}

void MultiplayerAPI::_del_peer(int p_id) {
	connected_peers.erase(p_id);
	path_get_cache.erase(p_id);
	// Forgets for each path what this peer was told, so that a peer joining later under the same
	// id is sent the paths anew.
	for (const NodePath *K = path_send_cache.next(nullptr); K; K = path_send_cache.next(K)) {
		path_send_cache.getptr(*K)->confirmed_peers.erase(p_id);
	}
	(void)emit_signal("network_peer_disconnected", p_id);
}

void MultiplayerAPI::_connected_to_server() {
	(void)emit_signal("connected_to_server");
}

void MultiplayerAPI::_connection_failed() {
	(void)emit_signal("connection_failed");
}

void MultiplayerAPI::_server_disconnected() {
	(void)emit_signal("server_disconnected");
}

/* Receiving */

void MultiplayerAPI::set_max_packets_per_peer(int p_max) {
	FAIL_COND(p_max < 1);
	max_packets_per_peer = p_max;
}

void MultiplayerAPI::poll() {
	if (network_peer.is_null() || network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		return;
	}
	// A remote call that polls again would bypass the per-sender share and
	// lose the sender id of the packet it came from.
	FAIL_COND_MSG(polling, "The multiplayer object is already polling.");
	polling = true;
	// A handler may replace or clear the peer, or drop the last other
	// reference to this object; both stay alive until the loop ends.
	Ref<NetworkedMultiplayerPeer> peer = network_peer;
	Ref<MultiplayerAPI> self;
	if (is_referenced()) {
		self = Ref<MultiplayerAPI>(this);
	}

	peer->poll();

	// Each sender gets max_packets_per_peer packets processed per poll; what
	// it sends beyond that is taken off the peer and dropped unread, so the
	// others' packets behind a flood are still reached this frame.
	HashMap<int, int> taken;
	int available = 0;
	// Ends as soon as a handler has replaced the peer: the packets left belong to a session whose
	// peers and path ids have been cleared.
	while (network_peer == peer && (available = peer->get_available_packet_count()) > 0) {
		const int sender = peer->get_packet_peer();
		const uint8_t *packet = nullptr;
		int len = 0;
		if (peer->get_packet(&packet, len) != OK) {
			PRINT_ERR("Error getting packet!");
			// Skipped; a peer that could not even drop it is left for the
			// next frame rather than asked forever.
			BREAK_COND(peer->get_available_packet_count() >= available);
			// Reached only when the number of waiting packets went down, so the loop makes
			// progress even over packets that fail.
			continue;
		}
		int &count = taken[sender];
		count++;
		if (count > max_packets_per_peer) {
			// Printed once per sender and poll, at the first packet over the limit: with a limit
			// of 100, at the 101st.
			if (count == max_packets_per_peer + 1) {
				PRINT_ERR("Peer " + itos(sender) + " sent more than " + itos(max_packets_per_peer) + " packets this frame; the rest are dropped.");
			}
			continue;
		}
		// Names the sender while its packet is handled. Outside that, and outside local calls and
		// sets, the value is 0.
		rpc_sender_id = sender;
		_process_packet(sender, packet, len);
		rpc_sender_id = 0;
	}
	polling = false;
}

void MultiplayerAPI::_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
	Object *root = _get_root_node();
	FAIL_NULL_MSG(root, "Multiplayer root node was not initialized. If you are using custom multiplayer, remember to set the root node via MultiplayerAPI.set_root_node before using it.");
	FAIL_NULL_MSG(node_access, "Nodes are not registered: no remote call can reach one.");
	FAIL_COND_MSG(p_packet_len < 1, _from(p_from) + "empty.");
	// This also stops packets of a peer that _del_peer removed earlier in the same loop.
	FAIL_COND_MSG(!connected_peers.has(p_from), _from(p_from) + "the peer is not connected.");

	switch (p_packet[0]) {
		case NETWORK_COMMAND_SIMPLIFY_PATH:
			_process_simplify_path(p_from, p_packet, p_packet_len);
			break;
		case NETWORK_COMMAND_CONFIRM_PATH:
			_process_confirm_path(p_from, p_packet, p_packet_len);
			break;
		case NETWORK_COMMAND_REMOTE_CALL:
		case NETWORK_COMMAND_REMOTE_SET: {
			// One command byte, four target bytes and at least one byte of name; the finer checks
			// follow once the end of the body is known.
			FAIL_COND_MSG(p_packet_len < 6, _from(p_from) + "too short for a remote call or set.");
			int body_end = 0;
			Object *node = _process_get_node(p_from, p_packet, p_packet_len, body_end);
			if (!node) {
				return; // Reported.
			}
			// The search stops at the body's end, so an inline path cannot supply the missing
			// terminator. For the name "hit" the terminator is byte 8 and the values start at byte
			// 9.
			const int name_end = _find_terminator(p_packet, 5, body_end);
			FAIL_COND_MSG(name_end < 0, _from(p_from) + "the name has no terminator.");
			FAIL_COND_MSG(name_end == 5, _from(p_from) + "the name is empty.");
			String name;
			FAIL_COND_MSG(!_read_utf8(p_packet, 5, name_end, name), _from(p_from) + "the name is not UTF-8.");
			if (p_packet[0] == NETWORK_COMMAND_REMOTE_CALL) {
				_process_rpc(node, name, p_from, p_packet, body_end, name_end + 1);
			} else {
				_process_rset(node, name, p_from, p_packet, body_end, name_end + 1);
			}
		} break;
		case NETWORK_COMMAND_RAW:
			_process_raw(p_from, p_packet, p_packet_len);
			break;
		default:
			break; // Unknown commands are ignored.
	}
}

// The node a call or set is for, and in r_body_end where its body (name and
// values) ends: at the inline path, or at the end of the packet.
Object *MultiplayerAPI::_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len, int &r_body_end) {
	// The target has two meanings. With TARGET_PATH_FOLLOWS set, the other bits are the byte
	// offset of a path inside this packet; otherwise it is an id the sender announced earlier.
	const uint32_t target = decode_uint32(p_packet + 1);
	Object *root = _get_root_node();
	NodePath path;
	bool cached = false;

	if (target & TARGET_PATH_FOLLOWS) {
		const uint32_t ofs = target & ~TARGET_PATH_FOLLOWS;
		// Compared as unsigned, before the casts to int below, so a huge offset cannot slip
		// through as a negative number.
		FAIL_COND_V_MSG(ofs >= (uint32_t)p_packet_len, nullptr, _from(p_from) + "the path offset is past the end.");
		// The body holds at least the command, the target and a name with
		// its terminator; the path follows it and ends the packet.
		FAIL_COND_V_MSG(ofs < 7, nullptr, _from(p_from) + "the path offset is inside the header.");
		const int path_end = _find_terminator(p_packet, (int)ofs, p_packet_len);
		// The first 0 byte has to be the packet's last byte, which rules out further data hidden
		// behind the path.
		FAIL_COND_V_MSG(path_end != p_packet_len - 1, nullptr, _from(p_from) + "the path does not end the packet with its terminator.");
		FAIL_COND_V_MSG(path_end - (int)ofs > MAX_PATH_BYTES, nullptr, _from(p_from) + "the path is longer than " + itos(MAX_PATH_BYTES) + " bytes.");
		String text;
		FAIL_COND_V_MSG(!_read_utf8(p_packet, (int)ofs, path_end, text), nullptr, _from(p_from) + "the path is not UTF-8.");
		path = NodePath(text);
		r_body_end = (int)ofs;
	} else {
		// Ids are kept per sender: the same number from two peers may stand for two different
		// paths.
		Map<int, PathGetCache>::Element *E = path_get_cache.find(p_from);
		FAIL_NULL_V_MSG(E, nullptr, _from(p_from) + "the peer has no path cache.");
		Map<uint32_t, NodePath>::Element *F = E->get().nodes.find(target);
		FAIL_NULL_V_MSG(F, nullptr, _from(p_from) + "unknown path id " + itos(target) + ".");
		path = F->get(); // Checked when it entered the cache.
		r_body_end = p_packet_len;
		cached = true;
	}

	FAIL_COND_V_MSG(!cached && !_is_path_below_root(path), nullptr, _from(p_from) + "the path \"" + String(path) + "\" is not below the root.");
	// A well-formed path may still lead to no node, for instance when the node has been removed
	// here but not yet on the sender's side.
	Object *node = node_access->get_node_below(root, path);
	if (!node) {
		PRINT_ERR(String(cached ? "Failed to get cached path from RPC: " : "Failed to get path from RPC: ") + String(path) + " (from peer " + itos(p_from) + ").");
	}
	return node;
}

void MultiplayerAPI::_process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_body_end, int p_offset) {
	FAIL_COND_MSG(p_offset >= p_body_end, _from(p_from) + "no argument count.");

	// The node's own configuration first, then its script's keywords.
	int mode = node_access->get_rpc_mode(p_node, p_name);
	ScriptInstance *si = p_node->get_script_instance();
	if (mode == RPC_MODE_DISABLED && si) {
		mode = si->get_rpc_mode(p_name);
	}
	// Decided before any argument is decoded, so a refused call creates no values from the packet.
	const bool can_call = can_remote_call(p_node, mode, p_from);
	FAIL_COND_MSG(!can_call, "RPC '" + String(p_name) + "' is not allowed on node " + String(p_node->get_class()) + " from peer " + itos(p_from) + ". Mode is " + itos(mode) + ", master is " + itos(node_access->get_network_master(p_node)) + ".");

	// The count is a single byte, so it cannot exceed 255 and always fits argp below.
	const int argc = p_packet[p_offset];
	int ofs = p_offset + 1;
	// Every encoded value takes at least 4 bytes: a count the packet cannot
	// hold is refused before anything is sized by it.
	FAIL_COND_MSG(argc * 4 > p_body_end - ofs, _from(p_from) + "the packet is too short for " + itos(argc) + " arguments.");

	Variant inline_args[INLINE_ARGS];
	Vector<Variant> heap_args;
	Variant *args = inline_args;
	if (argc > INLINE_ARGS) {
		FAIL_COND(heap_args.resize(argc) != OK);
		// Both arrays live until the function returns, which matters because argp holds pointers
		// into whichever one is used.
		args = heap_args.ptrw();
	}
	const Variant *argp[255];
	const bool objects = _decoding_objects();
	for (int i = 0; i < argc; i++) {
		int used = 0;
		// Each decode is limited to what is left of the body and reports the bytes it used, which
		// is where the next argument begins.
		const Error err = decode_variant(args[i], p_packet + ofs, p_body_end - ofs, &used, objects);
		FAIL_COND_MSG(err != OK, _from(p_from) + "argument " + itos(i + 1) + " of '" + String(p_name) + "' does not decode.");
		ofs += used;
		argp[i] = &args[i];
	}
	// The arguments must fill the body exactly. With an inline path the body ends where the path
	// begins, not at the packet's end.
	FAIL_COND_MSG(ofs != p_body_end, _from(p_from) + "bytes left after the arguments.");

	// Every read of the packet is done: the call may use the peer, which
	// frees the packet's buffer.
	const ObjectID node_id = p_node->get_instance_id();
	Variant::CallError ce;
	p_node->call(p_name, argp, argc, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		// The call may have freed the node, so it is looked up again by id; the raw pointer must
		// not be used after the call.
		Object *still = ObjectDB::get_instance(node_id);
		PRINT_ERR("RPC - " + Variant::get_call_error_text(still, p_name, argp, argc, ce));
	}
}

void MultiplayerAPI::_process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_body_end, int p_offset) {
	int mode = node_access->get_rset_mode(p_node, p_name);
	ScriptInstance *si = p_node->get_script_instance();
	if (mode == RPC_MODE_DISABLED && si) {
		mode = si->get_rset_mode(p_name);
	}
	// As with calls, the permission is settled before the value is decoded.
	const bool can_call = can_remote_call(p_node, mode, p_from);
	FAIL_COND_MSG(!can_call, "RSET '" + String(p_name) + "' is not allowed on node " + String(p_node->get_class()) + " from peer " + itos(p_from) + ". Mode is " + itos(mode) + ", master is " + itos(node_access->get_network_master(p_node)) + ".");

	Variant value;
	int used = 0;
	// A set carries exactly one value directly after the name, without the count byte a call has.
	const Error err = decode_variant(value, p_packet + p_offset, p_body_end - p_offset, &used, _decoding_objects());
	FAIL_COND_MSG(err != OK, _from(p_from) + "the value of '" + String(p_name) + "' does not decode.");
	FAIL_COND_MSG(p_offset + used != p_body_end, _from(p_from) + "bytes left after the value.");

	bool valid = false;
	p_node->set(p_name, value, &valid);
	if (!valid) {
		PRINT_ERR("Error setting remote property '" + String(p_name) + "', not found in object of type " + p_node->get_class() + ".");
	}
}

// The receiving half of the path handshake: it stores the sender's id and path, then answers with
// the path so that the sender may use the bare id from then on.
void MultiplayerAPI::_process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	FAIL_COND_MSG(p_packet_len < 6, _from(p_from) + "too short for a path simplification.");
	const uint32_t id = decode_uint32(p_packet + 1);
	// Id 0 is never given out and ids with bit 31 set cannot be a target:
	// the sender could never use them.
	FAIL_COND_MSG(id == 0 || (id & TARGET_PATH_FOLLOWS), _from(p_from) + "path id " + itos(id) + " can never be used.");
	const int path_end = _find_terminator(p_packet, 5, p_packet_len);
	FAIL_COND_MSG(path_end != p_packet_len - 1, _from(p_from) + "the path does not end the packet with its terminator.");
	FAIL_COND_MSG(path_end - 5 > MAX_PATH_BYTES, _from(p_from) + "the path is longer than " + itos(MAX_PATH_BYTES) + " bytes.");
	String text;
	FAIL_COND_MSG(!_read_utf8(p_packet, 5, path_end, text), _from(p_from) + "the path is not UTF-8.");
	const NodePath path(text);
	FAIL_COND_MSG(!_is_path_below_root(path), _from(p_from) + "the path \"" + text + "\" is not below the root.");

	Map<int, PathGetCache>::Element *E = path_get_cache.find(p_from);
	FAIL_NULL_MSG(E, _from(p_from) + "the peer has no path cache.");
	Map<uint32_t, NodePath> &nodes = E->get().nodes;
	// The limit holds for new ids only; an id already known may still be given another path when
	// the table is full.
	FAIL_COND_MSG(!nodes.has(id) && nodes.size() >= MAX_PATH_CACHE_PER_PEER, _from(p_from) + "more than " + itos(MAX_PATH_CACHE_PER_PEER) + " cached paths.");
	nodes[id] = path;

	// The reply repeats the path's bytes as they came.
	const int path_len = p_packet_len - 5;
	Vector<uint8_t> reply;
	// path_len includes the terminator: a 10-byte packet holds a path of 4 characters and its 0,
	// and the reply is 6 bytes long.
	FAIL_COND(reply.resize(1 + path_len) != OK);
	uint8_t *w = reply.ptrw();
	w[0] = NETWORK_COMMAND_CONFIRM_PATH;
	// Copied before the peer is used for sending, because using it can free the buffer p_packet
	// points into.
	memcpy(w + 1, p_packet + 5, (size_t)path_len);

	// Reliable, because _send_rpc announces a path to a peer just once: if the reply were lost,
	// that peer would be sent the full path with every later call.
	network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	network_peer->set_target_peer(p_from);
	FAIL_COND(network_peer->put_packet(reply.ptr(), reply.size()) != OK);
}

void MultiplayerAPI::_process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	FAIL_COND_MSG(p_packet_len < 2, _from(p_from) + "too short for a path confirmation.");
	const int path_end = _find_terminator(p_packet, 1, p_packet_len);
	FAIL_COND_MSG(path_end != p_packet_len - 1, _from(p_from) + "the path does not end the packet with its terminator.");
	String text;
	FAIL_COND_MSG(!_read_utf8(p_packet, 1, path_end, text), _from(p_from) + "the path is not UTF-8.");

	// The reply holds no id, so the entry is found by path: the text must parse to the same
	// NodePath that was announced.
	PathSentCache *psc = path_send_cache.getptr(NodePath(text));
	FAIL_NULL_MSG(psc, _from(p_from) + "confirms the path \"" + text + "\", which was never sent.");
	// The entry exists only if _send_rpc announced the path to this very peer, so a peer can
	// confirm neither for another nor ahead of time.
	Map<int, bool>::Element *E = psc->confirmed_peers.find(p_from);
	FAIL_NULL_MSG(E, _from(p_from) + "confirms the path \"" + text + "\", which was never sent to it.");
	E->get() = true;
}

void MultiplayerAPI::_process_raw(int p_from, const uint8_t *p_packet, int p_packet_len) {
	FAIL_COND_MSG(p_packet_len < 2, _from(p_from) + "a raw packet without data.");
	PoolVector<uint8_t> out;
	FAIL_COND(out.resize(p_packet_len - 1) != OK);
	{
		// The inner scope ends the write access before the array goes out with the signal.
		PoolVector<uint8_t>::Write w = out.write();
		memcpy(w.ptr(), p_packet + 1, (size_t)(p_packet_len - 1));
	}
	(void)emit_signal("network_peer_packet", p_from, out);
}

/* Modes */

bool MultiplayerAPI::can_remote_call(const Object *p_node, int p_mode, int p_from) const {
	// Judged on the receiving side. If peer 5 is the node's master, peer 5 accepts master calls
	// from any sender, and the other peers accept puppet calls from 5 alone.
	switch (p_mode) {
		case RPC_MODE_REMOTE:
		case RPC_MODE_REMOTESYNC:
			return true;
		case RPC_MODE_MASTER:
		case RPC_MODE_MASTERSYNC:
			return _is_master(p_node);
		case RPC_MODE_PUPPET:
		case RPC_MODE_PUPPETSYNC:
			// _is_master is also false when node_access is null, so that pointer needs its own
			// test before it is used.
			return !_is_master(p_node) && node_access && p_from == node_access->get_network_master(p_node);
		default: // Disabled, and anything a configuration may hold that is no mode.
			return false;
	}
}

// Tells whether a call or set made here also takes effect here. r_skip_send is raised but not
// cleared, so a caller that already set it for a target that is itself keeps that setting.
bool MultiplayerAPI::should_call_local(int p_mode, bool p_is_master, bool &r_skip_send) {
	switch (p_mode) {
		case RPC_MODE_MASTER:
			if (p_is_master) {
				r_skip_send = true; // The master is the only place it runs.
			}
			return p_is_master;
		case RPC_MODE_PUPPET:
			// The node's master only sends such a call; any other peer that makes it also runs it.
			return !p_is_master;
		case RPC_MODE_REMOTESYNC:
		case RPC_MODE_PUPPETSYNC:
			return true;
		case RPC_MODE_MASTERSYNC:
			// The master runs the call itself and sends nothing, while any other peer runs it and
			// sends it too.
			if (p_is_master) {
				r_skip_send = true;
			}
			return true;
		default: // Disabled and remote never run here.
			return false;
	}
}

/* Sending */

Error MultiplayerAPI::_reserve_packet_cache(int p_size) {
	// Grows only, by powers of two: a steady stream of calls reallocates
	// nothing.
	if (packet_cache.size() < p_size) {
		// A need of 100 bytes makes the buffer 128 long. Resizing may move it, so a pointer from
		// ptrw must be fetched again after each reservation.
		FAIL_COND_V(packet_cache.resize((int)next_power_of_2((uint32_t)p_size)) != OK, ERR_OUT_OF_MEMORY);
	}
	return OK;
}

Error MultiplayerAPI::_append_value(int &r_ofs, const Variant &p_value, bool p_full_objects) {
	int len = 0;
	// With a null buffer the encoder only measures. The second pass writes into the reserved room,
	// and r_ofs moves on only when that has succeeded.
	Error err = encode_variant(p_value, nullptr, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, err, "Unable to encode RPC argument.");
	FAIL_COND_V(_reserve_packet_cache(r_ofs + len) != OK, ERR_OUT_OF_MEMORY);
	err = encode_variant_bounded(p_value, packet_cache.ptrw() + r_ofs, len, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, err, "Unable to encode RPC argument.");
	r_ofs += len;
	return OK;
}

Error MultiplayerAPI::_send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_args, int p_argcount) {
	FAIL_COND_V_MSG(network_peer.is_null(), ERR_UNCONFIGURED, "Attempt to remote call/set when networking is not active in SceneTree.");
	FAIL_COND_V_MSG(network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTING, ERR_UNCONFIGURED, "Attempt to remote call/set when networking is not connected yet in SceneTree.");
	// The count travels in one byte, so 255 is the most a packet can express.
	FAIL_COND_V_MSG(p_argcount > 255, ERR_INVALID_PARAMETER, "Too many arguments (>255).");
	Object *root = _get_root_node();
	FAIL_NULL_V(root, ERR_UNCONFIGURED);

	// A node outside the root's branch has no path the other side could
	// resolve; the root itself has the empty path.
	NodePath from_path;
	FAIL_COND_V_MSG(!node_access->get_path_below(root, p_from, from_path), ERR_INVALID_PARAMETER, "Unable to send RPC. Relative path is empty or the node is not below the multiplayer root.");

	PathSentCache *psc = path_send_cache.getptr(from_path);
	if (!psc) {
		PathSentCache fresh;
		// The first send from a path uses up an id; later sends from the same path find the entry
		// and reuse it.
		fresh.id = last_send_cache_id++;
		psc = path_send_cache.set(from_path, fresh);
		FAIL_NULL_V(psc, ERR_OUT_OF_MEMORY);
	}

	// The body: command, target (the id for now), name, values.
	const CharString name = String(p_name).utf8();
	const int name_len = name.length() + 1;
	int ofs = 5 + name_len;
	// The extra byte is for a call's argument count, which is written below without another
	// reservation.
	FAIL_COND_V(_reserve_packet_cache(ofs + 1) != OK, ERR_OUT_OF_MEMORY);
	uint8_t *w = packet_cache.ptrw();
	w[0] = p_set ? NETWORK_COMMAND_REMOTE_SET : NETWORK_COMMAND_REMOTE_CALL;
	encode_uint32(psc->id, w + 1);
	memcpy(w + 5, name.get_data(), (size_t)name_len);

	const bool full_objects = _decoding_objects();
	if (p_set) {
		Error err = _append_value(ofs, *p_args[0], full_objects);
		FAIL_COND_V(err != OK, err);
	} else {
		// The buffer pointer is fetched anew instead of using w, since the appends in this part
		// can move the buffer.
		packet_cache.ptrw()[ofs++] = (uint8_t)p_argcount;
		for (int i = 0; i < p_argcount; i++) {
			Error err = _append_value(ofs, *p_args[i], full_objects);
			FAIL_COND_V(err != OK, err);
		}
	}

	// Every targeted peer that has never been told this path is told now;
	// the packet goes out once, with the id, only when all of them have
	// confirmed it.
	CharString path_text;
	bool all_confirmed = true;
	for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		const int peer = E->get();
		if (!_peer_matches(peer, p_to)) {
			continue;
		}
		// There are three states per peer: no entry means the path was never announced, false
		// means it was announced but not answered, and true means it was confirmed.
		Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		if (F) {
			all_confirmed = all_confirmed && F->get();
			continue;
		}
		all_confirmed = false;
		// Converted on first need only; once all targets have confirmed, a send skips this work.
		if (path_text.length() == 0) {
			path_text = String(from_path).utf8();
		}
		Vector<uint8_t> simplify;
		FAIL_COND_V(simplify.resize(5 + path_text.length() + 1) != OK, ERR_OUT_OF_MEMORY);
		uint8_t *s = simplify.ptrw();
		s[0] = NETWORK_COMMAND_SIMPLIFY_PATH;
		encode_uint32(psc->id, s + 1);
		memcpy(s + 5, path_text.get_data(), (size_t)path_text.length() + 1);
		network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
		network_peer->set_target_peer(peer);
		if (network_peer->put_packet(simplify.ptr(), simplify.size()) != OK) {
			PRINT_ERR("Unable to send the path of " + String(from_path) + " to peer " + itos(peer) + ".");
		}
		// Entered even when the announcement could not be sent. Until a confirmation turns it to
		// true, this peer gets the path inline.
		psc->confirmed_peers.insert(peer, false);
	}

	// Set after the loop because the announcements above switch the peer to reliable mode.
	network_peer->set_transfer_mode(p_unreliable ? NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE : NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

	if (all_confirmed) {
		// Each matched peer knows the id, so the caller's target can be passed on as it is. This
		// branch is also taken when no connected peer matches, since all_confirmed starts as true.
		network_peer->set_target_peer(p_to);
		return network_peer->put_packet(packet_cache.ptr(), ofs);
	}

	// Peers still waiting for the path get it inline, after the body.
	if (path_text.length() == 0) {
		// Still empty when no announcement was needed this time but an earlier one is still
		// waiting for its answer.
		path_text = String(from_path).utf8();
	}
	const int path_len = path_text.length() + 1;
	FAIL_COND_V(_reserve_packet_cache(ofs + path_len) != OK, ERR_OUT_OF_MEMORY);
	memcpy(packet_cache.ptrw() + ofs, path_text.get_data(), (size_t)path_len);

	Error result = OK;
	for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		const int peer = E->get();
		if (!_peer_matches(peer, p_to)) {
			continue;
		}
		Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		CONTINUE_COND(!F); // Every matched peer was added above.
		network_peer->set_target_peer(peer);
		Error err;
		// One buffer serves both kinds of peer; only the four target bytes are rewritten. With a
		// body of 20 bytes and the path a/b, a confirmed peer gets 20 bytes with the id, and a
		// waiting one gets 24 bytes with the flag and offset 20.
		if (F->get()) {
			encode_uint32(psc->id, packet_cache.ptrw() + 1);
			err = network_peer->put_packet(packet_cache.ptr(), ofs);
		} else {
			encode_uint32(TARGET_PATH_FOLLOWS | (uint32_t)ofs, packet_cache.ptrw() + 1);
			err = network_peer->put_packet(packet_cache.ptr(), ofs + path_len);
		}
		if (err != OK) {
			// One failed send does not keep the packet from the remaining peers; the last error is
			// the one returned.
			result = err;
		}
	}
	return result;
}

void MultiplayerAPI::rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount) {
	FAIL_COND_MSG(network_peer.is_null(), "Trying to call an RPC while no network peer is active.");
	FAIL_NULL(p_node);
	FAIL_NULL_MSG(node_access, "Nodes are not registered: no remote call can be made.");
	FAIL_COND_MSG(!node_access->is_inside_tree(p_node), "Trying to call an RPC on a node which is not inside SceneTree.");
	FAIL_COND_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED, "Trying to call an RPC via a network peer which is not connected.");

	const int my_id = network_peer->get_unique_id();
	// A call addressed to this peer's own id is not sent. Below, the mode can raise the flag for
	// other targets too.
	bool skip_rpc = p_peer_id == my_id;
	bool call_local_native = false;
	bool call_local_script = false;
	const bool is_master = _is_master(p_node);

	// True when the target covers this peer. With the own id 1, targets 0, 1 and -3 cover it,
	// while -1 and 3 do not.
	if (p_peer_id == 0 || p_peer_id == my_id || (p_peer_id < 0 && p_peer_id != -my_id)) {
		call_local_native = should_call_local(node_access->get_rpc_mode(p_node, p_method), is_master, skip_rpc);
		ScriptInstance *si = p_node->get_script_instance();
		// The script's mode is asked only if the node's own mode does not already run the call
		// here, so the call cannot run twice.
		if (!call_local_native && si) {
			call_local_script = should_call_local(si->get_rpc_mode(p_method), is_master, skip_rpc);
		}
	}

	// Nothing would be sent and nothing run, as when a peer calls its own id with RPC_MODE_REMOTE.
	FAIL_COND_MSG(skip_rpc && !(call_local_native || call_local_script), "RPC '" + String(p_method) + "' on yourself is not allowed by selected mode.");

	// Sent before the local call, because that call may free the node, and its path is needed to
	// build the packet.
	if (!skip_rpc) {
		(void)_send_rpc(p_node, p_peer_id, p_unreliable, false, p_method, p_args, p_argcount); // Reports its own failure.
	}

	if (!call_local_native && !call_local_script) {
		return;
	}
	const ObjectID node_id = p_node->get_instance_id();
	// rpcp may itself be called while a received packet is handled; that packet's sender id has to
	// be back in place afterwards. During the local call the sender is this peer.
	const int saved_sender = rpc_sender_id;
	rpc_sender_id = my_id;
	Variant::CallError ce;
	if (call_local_native) {
		p_node->call(p_method, p_args, p_argcount, ce);
	} else {
		p_node->get_script_instance()->call(p_method, p_args, p_argcount, ce);
	}
	rpc_sender_id = saved_sender;
	if (ce.error != Variant::CallError::CALL_OK) {
		const String error = Variant::get_call_error_text(ObjectDB::get_instance(node_id), p_method, p_args, p_argcount, ce);
		PRINT_ERR(String(call_local_native ? "rpc() aborted in local call:  - " : "rpc() aborted in script local call:  - ") + error + ".");
	}
}

void MultiplayerAPI::rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
	FAIL_COND_MSG(network_peer.is_null(), "Trying to RSET while no network peer is active.");
	FAIL_NULL(p_node);
	FAIL_NULL_MSG(node_access, "Nodes are not registered: no remote set can be made.");
	FAIL_COND_MSG(!node_access->is_inside_tree(p_node), "Trying to RSET on a node which is not inside SceneTree.");
	FAIL_COND_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED, "Trying to send an RSET via a network peer which is not connected.");

	const int my_id = network_peer->get_unique_id();
	bool skip_rset = p_peer_id == my_id;
	bool set_local = false;
	const bool is_master = _is_master(p_node);

	if (p_peer_id == 0 || p_peer_id == my_id || (p_peer_id < 0 && p_peer_id != -my_id)) {
		set_local = should_call_local(node_access->get_rset_mode(p_node, p_property), is_master, skip_rset);
		if (set_local) {
			bool valid = false;
			const int saved_sender = rpc_sender_id;
			rpc_sender_id = my_id;
			p_node->set(p_property, p_value, &valid);
			rpc_sender_id = saved_sender;
			if (!valid) {
				PRINT_ERR("rset() aborted in local set, property not found:  - " + String(p_property) + ".");
				// Unlike rpcp, the local part comes first here, and a property not found on this
				// side means that nothing is sent.
				return;
			}
		} else if (ScriptInstance *si = p_node->get_script_instance()) {
			// Reached when the node's own mode does not apply the value here; the script's mode
			// gets the second say, with the same skip_rset flag.
			set_local = should_call_local(si->get_rset_mode(p_property), is_master, skip_rset);
			if (set_local) {
				const int saved_sender = rpc_sender_id;
				rpc_sender_id = my_id;
				const bool valid = si->set(p_property, p_value);
				rpc_sender_id = saved_sender;
				if (!valid) {
					PRINT_ERR("rset() aborted in local script set, property not found:  - " + String(p_property) + ".");
					return;
				}
			}
		}
	}

	// Nothing goes out when the target is this peer, or when a master mode makes the master the
	// one place to set the value. It is an error only if the value was not set here either.
	if (skip_rset) {
		FAIL_COND_MSG(!set_local, "RSET for '" + String(p_property) + "' on yourself is not allowed by selected mode.");
		return;
	}

	// _send_rpc expects an array of value pointers; the address of this single pointer serves as
	// an array of length one.
	const Variant *value = &p_value;
	(void)_send_rpc(p_node, p_peer_id, p_unreliable, true, p_property, &value, 1); // Reports its own failure.
}

Error MultiplayerAPI::send_bytes(const Vector<uint8_t> &p_data, int p_to, NetworkedMultiplayerPeer::TransferMode p_mode) {
	FAIL_COND_V_MSG(p_data.size() < 1, ERR_INVALID_DATA, "Trying to send an empty raw packet.");
	FAIL_COND_V_MSG(network_peer.is_null(), ERR_UNCONFIGURED, "Trying to send a raw packet while no network peer is active.");
	FAIL_COND_V_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED, ERR_UNCONFIGURED, "Trying to send a raw packet via a network peer which is not connected.");

	// One byte more than the data, for the command in front: 10 bytes of data make a packet of 11.
	// The buffer is the same one that calls and sets use.
	FAIL_COND_V(_reserve_packet_cache(p_data.size() + 1) != OK, ERR_OUT_OF_MEMORY);
	uint8_t *w = packet_cache.ptrw();
	w[0] = NETWORK_COMMAND_RAW;
	memcpy(w + 1, p_data.ptr(), (size_t)p_data.size());

	network_peer->set_target_peer(p_to);
	network_peer->set_transfer_mode(p_mode);
	return network_peer->put_packet(packet_cache.ptr(), p_data.size() + 1);
}

// The form bound for scripts: it copies the pool array into a Vector. Empty data skips the copy
// and is refused by send_bytes.
Error MultiplayerAPI::_send_bytes(const PoolVector<uint8_t> &p_data, int p_to, NetworkedMultiplayerPeer::TransferMode p_mode) {
	Vector<uint8_t> data;
	if (p_data.size() > 0) {
		FAIL_COND_V(data.resize(p_data.size()) != OK, ERR_OUT_OF_MEMORY);
		PoolVector<uint8_t>::Read r = p_data.read();
		memcpy(data.ptrw(), r.ptr(), (size_t)p_data.size());
	}
	return send_bytes(data, p_to, p_mode);
}

/* Queries */

int MultiplayerAPI::get_network_unique_id() const {
	FAIL_COND_V_MSG(network_peer.is_null(), 0, "No network peer is assigned. Unable to get unique network ID.");
	return network_peer->get_unique_id();
}

bool MultiplayerAPI::is_network_server() const {
	FAIL_COND_V_MSG(network_peer.is_null(), false, "No network peer is assigned. Assume no server.");
	return network_peer->is_server();
}

Vector<int> MultiplayerAPI::get_network_connected_peers() const {
	FAIL_COND_V_MSG(network_peer.is_null(), Vector<int>(), "No network peer is assigned. Assume no peers are connected.");
	Vector<int> ret;
	for (const Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

PoolVector<int> MultiplayerAPI::_get_network_connected_peers() const {
	const Vector<int> peers = get_network_connected_peers();
	PoolVector<int> ret;
	for (int i = 0; i < peers.size(); i++) {
		ret.push_back(peers[i]);
	}
	return ret;
}

void MultiplayerAPI::set_refuse_new_network_connections(bool p_refuse) {
	FAIL_COND_MSG(network_peer.is_null(), "No network peer is assigned. Unable to set 'refuse_new_connections'.");
	network_peer->set_refuse_new_connections(p_refuse);
}

bool MultiplayerAPI::is_refusing_new_network_connections() const {
	FAIL_COND_V_MSG(network_peer.is_null(), false, "No network peer is assigned. Unable to get 'refuse_new_connections'.");
	return network_peer->is_refusing_new_connections();
}

int MultiplayerAPI::get_path_cache_size(int p_peer) const {
	const Map<int, PathGetCache>::Element *E = path_get_cache.find(p_peer);
	// -1 means the peer is unknown, while 0 means it is connected but has announced no paths.
	return E ? E->get().nodes.size() : -1;
}

/* Binding */

void MultiplayerAPI::_bind_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("set_root_node", "node"), &MultiplayerAPI::set_root_node);
	ClassDB::bind_method(ZV_METHOD("send_bytes", "bytes", "id", "mode"), &MultiplayerAPI::_send_bytes, NetworkedMultiplayerPeer::TARGET_PEER_BROADCAST, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	ClassDB::bind_method(ZV_METHOD("has_network_peer"), &MultiplayerAPI::has_network_peer);
	ClassDB::bind_method(ZV_METHOD("get_network_peer"), &MultiplayerAPI::get_network_peer);
	ClassDB::bind_method(ZV_METHOD("set_network_peer", "peer"), &MultiplayerAPI::set_network_peer);
	ClassDB::bind_method(ZV_METHOD("get_network_unique_id"), &MultiplayerAPI::get_network_unique_id);
	ClassDB::bind_method(ZV_METHOD("is_network_server"), &MultiplayerAPI::is_network_server);
	ClassDB::bind_method(ZV_METHOD("get_rpc_sender_id"), &MultiplayerAPI::get_rpc_sender_id);
	// This method and the four after it are bound because set_network_peer connects the peer's
	// signals to them by name; without the binding those names could not be resolved.
	ClassDB::bind_method(ZV_METHOD("_add_peer", "id"), &MultiplayerAPI::_add_peer);
	ClassDB::bind_method(ZV_METHOD("_del_peer", "id"), &MultiplayerAPI::_del_peer);
	ClassDB::bind_method(ZV_METHOD("_connected_to_server"), &MultiplayerAPI::_connected_to_server);
	ClassDB::bind_method(ZV_METHOD("_connection_failed"), &MultiplayerAPI::_connection_failed);
	ClassDB::bind_method(ZV_METHOD("_server_disconnected"), &MultiplayerAPI::_server_disconnected);
	ClassDB::bind_method(ZV_METHOD("poll"), &MultiplayerAPI::poll);
	ClassDB::bind_method(ZV_METHOD("clear"), &MultiplayerAPI::clear);
	ClassDB::bind_method(ZV_METHOD("get_network_connected_peers"), &MultiplayerAPI::_get_network_connected_peers);
	ClassDB::bind_method(ZV_METHOD("set_refuse_new_network_connections", "refuse"), &MultiplayerAPI::set_refuse_new_network_connections);
	ClassDB::bind_method(ZV_METHOD("is_refusing_new_network_connections"), &MultiplayerAPI::is_refusing_new_network_connections);
	ClassDB::bind_method(ZV_METHOD("set_allow_object_decoding", "enable"), &MultiplayerAPI::set_allow_object_decoding);
	ClassDB::bind_method(ZV_METHOD("is_object_decoding_allowed"), &MultiplayerAPI::is_object_decoding_allowed);

	// Properties name their setter and getter as text, so both must match methods bound above.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_object_decoding"), "set_allow_object_decoding", "is_object_decoding_allowed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"), "set_refuse_new_network_connections", "is_refusing_new_network_connections");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE, "NetworkedMultiplayerPeer", 0), "set_network_peer", "get_network_peer");

	// Names and arguments have to agree with the emit_signal calls in the handlers above.
	ClassDB::add_signal(cls, MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("network_peer_packet", PropertyInfo(Variant::INT, "id"), PropertyInfo(Variant::POOL_BYTE_ARRAY, "packet")));
	ClassDB::add_signal(cls, MethodInfo("connected_to_server"));
	ClassDB::add_signal(cls, MethodInfo("connection_failed"));
	ClassDB::add_signal(cls, MethodInfo("server_disconnected"));

	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_REMOTE);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_MASTER);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_PUPPET);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_SLAVE);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_REMOTESYNC);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_SYNC);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_MASTERSYNC);
	ZV_BIND_ENUM_CONSTANT(RPCMode, RPC_MODE_PUPPETSYNC);
}
