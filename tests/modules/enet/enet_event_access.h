// Reaches into a NetworkedMultiplayerENet without a socket: its host (for the
// peer slots and the installed compressor) and the handler poll() runs for
// each event the host reports. Tests and the fuzz harness build the events.
#pragma once

#include "modules/enet/networked_multiplayer_enet.h"

struct ENetEventAccess {
	static ENetHost *host(NetworkedMultiplayerENet &p_peer) { return p_peer.host; }
	static void handle(NetworkedMultiplayerENet &p_peer, const ENetEvent &p_event) { p_peer._handle_event(p_event); }
};
