/*
 * Publishes the abstract network peer interface to the class database, so that scripts can use any
 * implementation through the same names. The bound methods are virtual, so a call lands in the
 * derived class's override. The signals are only declared here; emitting them is up to the
 * implementations, as the loopback peer does from its poll.
 */
#include "core/io/networked_multiplayer_peer.h"

#include "core/object/class_db.h"

void NetworkedMultiplayerPeer::_bind_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("set_transfer_mode", "mode"), &NetworkedMultiplayerPeer::set_transfer_mode);
	ClassDB::bind_method(ZV_METHOD("get_transfer_mode"), &NetworkedMultiplayerPeer::get_transfer_mode);
	ClassDB::bind_method(ZV_METHOD("set_target_peer", "id"), &NetworkedMultiplayerPeer::set_target_peer);
	ClassDB::bind_method(ZV_METHOD("get_packet_peer"), &NetworkedMultiplayerPeer::get_packet_peer);
	ClassDB::bind_method(ZV_METHOD("is_server"), &NetworkedMultiplayerPeer::is_server);
	ClassDB::bind_method(ZV_METHOD("poll"), &NetworkedMultiplayerPeer::poll);
	ClassDB::bind_method(ZV_METHOD("get_connection_status"), &NetworkedMultiplayerPeer::get_connection_status);
	ClassDB::bind_method(ZV_METHOD("get_unique_id"), &NetworkedMultiplayerPeer::get_unique_id);
	ClassDB::bind_method(ZV_METHOD("set_refuse_new_connections", "enable"), &NetworkedMultiplayerPeer::set_refuse_new_connections);
	ClassDB::bind_method(ZV_METHOD("is_refusing_new_connections"), &NetworkedMultiplayerPeer::is_refusing_new_connections);

	// Properties refer to their setter and getter by name, so these strings must match the names
	// bound above. The target peer has no getter in this interface and is therefore bound as a
	// method only.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_connections"), "set_refuse_new_connections", "is_refusing_new_connections");
	// The hint's labels follow the order of TransferMode: the first stands for 0 (unreliable), the
	// third for 2 (reliable). Reordering the enum means reordering this string.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transfer_mode", PROPERTY_HINT_ENUM, "Unreliable,Unreliable Ordered,Reliable"), "set_transfer_mode", "get_transfer_mode");

	ZV_BIND_ENUM_CONSTANT(TransferMode, TRANSFER_MODE_UNRELIABLE);
	ZV_BIND_ENUM_CONSTANT(TransferMode, TRANSFER_MODE_UNRELIABLE_ORDERED);
	ZV_BIND_ENUM_CONSTANT(TransferMode, TRANSFER_MODE_RELIABLE);

	ZV_BIND_ENUM_CONSTANT(ConnectionStatus, CONNECTION_DISCONNECTED);
	ZV_BIND_ENUM_CONSTANT(ConnectionStatus, CONNECTION_CONNECTING);
	ZV_BIND_ENUM_CONSTANT(ConnectionStatus, CONNECTION_CONNECTED);

	// These come from an unnamed enum, so they are bound as plain constants without an enum type.
	ZV_BIND_CONSTANT(TARGET_PEER_BROADCAST);
	ZV_BIND_CONSTANT(TARGET_PEER_SERVER);

	ClassDB::add_signal(cls, MethodInfo("peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodInfo("server_disconnected"));
	ClassDB::add_signal(cls, MethodInfo("connection_succeeded"));
	ClassDB::add_signal(cls, MethodInfo("connection_failed"));
}
