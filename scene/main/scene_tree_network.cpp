// SceneTree's multiplayer object: bound to root, polled each idle frame, and
// its connection signals re-emitted by the tree under the same names.
#include "scene/main/scene_tree.h"

#include "core/object/class_db.h"
#include "scene/main/node.h"

// Each row pairs a signal of the multiplayer object with the tree method that receives it. Both
// loops in set_multiplayer walk this table, so a row added here is connected and disconnected
// alike. The second column is looked up by name, so it has to match a method bound in
// _bind_network_methods.
static const char *const FORWARDED_SIGNALS[][2] = {
	{ "network_peer_connected", "_network_peer_connected" },
	{ "network_peer_disconnected", "_network_peer_disconnected" },
	{ "connected_to_server", "_connected_to_server" },
	{ "connection_failed", "_connection_failed" },
	{ "server_disconnected", "_server_disconnected" },
};

// Swaps the multiplayer object and moves the tree's five connections from the old one to the new
// one. A null reference is refused before anything is touched, so this method can replace the
// object but never clear it; the forwarding methods below rely on that, as they use the pointer
// unchecked. Passing the object already in use works too: its connections are dropped and then
// made again.
void SceneTree::set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) {
	FAIL_COND(p_multiplayer.is_null());
	// Nothing is connected yet on the first call, when the member is still null.
	if (multiplayer.is_valid()) {
		for (const auto &signal : FORWARDED_SIGNALS) {
			// The old object is reference counted and may live on elsewhere. Were it left
			// connected, its signals would still be re-emitted by the tree, mixed with those of
			// the new one.
			multiplayer->disconnect(signal[0], this, signal[1]);
		}
	}
	multiplayer = p_multiplayer;
	// Hands over root as it is at this moment, so root has to exist before the call.
	multiplayer->set_root_node(root);
	for (const auto &signal : FORWARDED_SIGNALS) {
		FAIL_COND(multiplayer->connect(signal[0], this, signal[1]) != OK);
	}
}

// Scripts connect to the tree's own signal rather than to the multiplayer object's, so their
// connections outlast a swap in set_multiplayer. The result of the emit is dropped on purpose,
// here and in the four handlers that follow.
void SceneTree::_network_peer_connected(int p_id) {
	(void)emit_signal("network_peer_connected", p_id);
}

void SceneTree::_network_peer_disconnected(int p_id) {
	(void)emit_signal("network_peer_disconnected", p_id);
}

void SceneTree::_connected_to_server() {
	(void)emit_signal("connected_to_server");
}

void SceneTree::_connection_failed() {
	(void)emit_signal("connection_failed");
}

void SceneTree::_server_disconnected() {
	(void)emit_signal("server_disconnected");
}

// Needs a multiplayer object to be set, as do all the forwarding calls below. The peer belongs to
// that object and not to the tree, so after set_multiplayer the tree reports the peer of the new
// object.
void SceneTree::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer) {
	multiplayer->set_network_peer(p_peer);
}

Ref<NetworkedMultiplayerPeer> SceneTree::get_network_peer() const {
	return multiplayer->get_network_peer();
}

bool SceneTree::has_network_peer() const {
	return multiplayer->has_network_peer();
}

bool SceneTree::is_network_server() const {
	return multiplayer->is_network_server();
}

int SceneTree::get_network_unique_id() const {
	return multiplayer->get_network_unique_id();
}

Vector<int> SceneTree::get_network_connected_peers() const {
	return multiplayer->get_network_connected_peers();
}

// The script-side form of get_network_connected_peers: it copies the ids one by one into a
// PoolVector in the same order, so peers 5 and 9 come out as 5, 9. The result is a snapshot that
// later connections do not change.
PoolVector<int> SceneTree::_get_network_connected_peers() const {
	const Vector<int> peers = get_network_connected_peers();
	PoolVector<int> ret;
	for (int i = 0; i < peers.size(); i++) {
		ret.push_back(peers[i]);
	}
	return ret;
}

int SceneTree::get_rpc_sender_id() const {
	return multiplayer->get_rpc_sender_id();
}

void SceneTree::set_refuse_new_network_connections(bool p_refuse) {
	multiplayer->set_refuse_new_network_connections(p_refuse);
}

bool SceneTree::is_refusing_new_network_connections() const {
	return multiplayer->is_refusing_new_network_connections();
}

void SceneTree::_bind_network_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("set_multiplayer", "multiplayer"), &SceneTree::set_multiplayer);
	ClassDB::bind_method(ZV_METHOD("get_multiplayer"), &SceneTree::get_multiplayer);
	ClassDB::bind_method(ZV_METHOD("set_multiplayer_poll_enabled", "enabled"), &SceneTree::set_multiplayer_poll_enabled);
	ClassDB::bind_method(ZV_METHOD("is_multiplayer_poll_enabled"), &SceneTree::is_multiplayer_poll_enabled);
	ClassDB::bind_method(ZV_METHOD("set_network_peer", "peer"), &SceneTree::set_network_peer);
	ClassDB::bind_method(ZV_METHOD("get_network_peer"), &SceneTree::get_network_peer);
	ClassDB::bind_method(ZV_METHOD("has_network_peer"), &SceneTree::has_network_peer);
	ClassDB::bind_method(ZV_METHOD("is_network_server"), &SceneTree::is_network_server);
	ClassDB::bind_method(ZV_METHOD("get_network_unique_id"), &SceneTree::get_network_unique_id);
	// Scripts get the PoolVector variant under the public name, while C++ callers of that name get
	// the Vector.
	ClassDB::bind_method(ZV_METHOD("get_network_connected_peers"), &SceneTree::_get_network_connected_peers);
	ClassDB::bind_method(ZV_METHOD("get_rpc_sender_id"), &SceneTree::get_rpc_sender_id);
	ClassDB::bind_method(ZV_METHOD("set_refuse_new_network_connections", "refuse"), &SceneTree::set_refuse_new_network_connections);
	ClassDB::bind_method(ZV_METHOD("is_refusing_new_network_connections"), &SceneTree::is_refusing_new_network_connections);
	// These five are bound because connect in set_multiplayer names its target method by string.
	// The names here and in FORWARDED_SIGNALS must change together.
	ClassDB::bind_method(ZV_METHOD("_network_peer_connected", "id"), &SceneTree::_network_peer_connected);
	ClassDB::bind_method(ZV_METHOD("_network_peer_disconnected", "id"), &SceneTree::_network_peer_disconnected);
	ClassDB::bind_method(ZV_METHOD("_connected_to_server"), &SceneTree::_connected_to_server);
	ClassDB::bind_method(ZV_METHOD("_connection_failed"), &SceneTree::_connection_failed);
	ClassDB::bind_method(ZV_METHOD("_server_disconnected"), &SceneTree::_server_disconnected);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"), "set_refuse_new_network_connections", "is_refusing_new_network_connections");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE, "NetworkedMultiplayerPeer", 0), "set_network_peer", "get_network_peer");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0), "set_multiplayer", "get_multiplayer");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "multiplayer_poll"), "set_multiplayer_poll_enabled", "is_multiplayer_poll_enabled");
}
