/*
 * Brings the core classes up and takes them down again. Registration fills ClassDB first,
 * beginning with Object and Reference, and then creates the two objects owned here: the IP
 * resolver, which may be null, and the Marshalls instance. Teardown releases both of them before
 * it cleans up ObjectDB, and ClassDB::cleanup comes last.
 */
#include "core/register_core_types.h"

#include "core/bind/core_singletons.h"
#include "core/bind/marshalls.h"
#include "core/bind/script_file_access.h"
#include "core/object/class_db.h"
#include "core/object/func_ref.h"
#include "core/io/config_file.h"
#include "core/io/ip.h"
#include "core/io/pck_packer.h"
#include "core/io/variant_binary.h"
#include "core/io/packet_peer.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_loopback.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/os/main_loop.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"

static IP *ip = nullptr;
// Held by a reference: scripts see the singleton as a counted value, and
// their last copy must never be the one that frees it.
static Ref<Marshalls> marshalls;

void register_core_types() {
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<FuncRef>();
	ClassDB::register_virtual_class<Script>();
	ClassDB::register_class<MainLoop>();

	ClassDB::register_class<ConfigFile>();
	ClassDB::register_class<EncodedObjectAsID>();
	ClassDB::register_class<Marshalls>();
	ClassDB::register_virtual_class<PacketPeer>();
	ClassDB::register_class<PacketPeerStream>();
	ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
	ClassDB::register_class<MultiplayerAPI>();
	ClassDB::register_class<NetworkedMultiplayerLoopback>();
	ClassDB::register_virtual_class<StreamPeer>();
	ClassDB::register_class<StreamPeerBuffer>();
	ClassDB::register_class<StreamPeerTCP>();
	ClassDB::register_class<TCPServer>();
	ClassDB::register_virtual_class<IP>();

	register_pack_types();
	register_script_file_access_types();
	register_core_bind_types();

	// The resolver exists only when the platform installed one.
	ip = IP::create();
	marshalls.instance();
}

void unregister_core_types() {
	unregister_script_file_access_types();
	unregister_pack_types();
	// Drops the reference taken at start-up; a copy still held elsewhere would keep the object
	// alive past this line.
	marshalls.unref();
	if (ip) {
		zdelete(ip);
		ip = nullptr;
	}

	// The objects owned here are gone by now, so the report of objects still alive does not list
	// them. The class registry has to outlast that report, hence the order of these calls.
	ClassDB::cleanup_defaults();
	ObjectDB::cleanup();
	ClassDB::cleanup();
}
