#include "modules/enet/networked_multiplayer_enet.h"

#include "core/containers/hashfuncs.h"
#include "core/io/ip.h"
#include "core/io/net_traffic.h"
#include "core/object/class_db.h"
#include "core/os/os.h"

#include <climits>
#include <cstring>

// Ids travel as unsigned 32-bit words; only 2 .. 2^31-1 name a client.
static bool is_client_id(uint32_t p_id) {
	return p_id >= 2 && p_id <= (uint32_t)INT32_MAX;
}

static void put_u32(uint8_t *p_dst, uint32_t p_value) {
	p_dst[0] = (uint8_t)p_value;
	p_dst[1] = (uint8_t)(p_value >> 8);
	p_dst[2] = (uint8_t)(p_value >> 16);
	p_dst[3] = (uint8_t)(p_value >> 24);
}

static uint32_t get_u32(const uint8_t *p_src) {
	return (uint32_t)p_src[0] | ((uint32_t)p_src[1] << 8) | ((uint32_t)p_src[2] << 16) | ((uint32_t)p_src[3] << 24);
}

// The id of an accepted ENet peer lives in its user data; 0 until accepted.
static int peer_id_of(const ENetPeer *p_peer) {
	return (int)(intptr_t)p_peer->data;
}

// Packets are shared between our queue and ENet's send queues. ENet frees a
// packet when its own references drop to zero, so the queue holds one
// reference of its own, and whoever drops the last one frees it.
static void packet_hold(ENetPacket *p_packet) {
	p_packet->referenceCount++;
}

static void packet_release(ENetPacket *p_packet) {
	if (--p_packet->referenceCount == 0) {
		enet_packet_destroy(p_packet);
	}
}

// enet_peer_send takes a reference only when it accepts the packet.
void NetworkedMultiplayerENet::_packet_send(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet) {
	flush_slots = MAX(flush_slots, (size_t)(p_peer - host->peers) + 1);
	packet_hold(p_packet);
	if (enet_peer_send(p_peer, (enet_uint8)p_channel, p_packet) < 0) {
		PRINT_ERR("ENet refused to queue a packet for peer " + itos(peer_id_of(p_peer)) + ".");
	}
	packet_release(p_packet);
}

// ENet's flush walks every slot of the peer table (max_clients of them,
// ~450 bytes each) even when one peer has something to send, and a server
// flushes after every packet. Only the peers we queued to since the last
// flush hold anything of ours, so the walk stops after the last of them;
// what ENet has for the others (acknowledgements, handshakes) leaves with
// the next service call. The flush only sends: it never looks a peer up by
// its slot, so the shortened table is invisible to it.
void NetworkedMultiplayerENet::_flush() {
	if (flush_slots == 0) {
		return;
	}
	size_t peer_count = host->peerCount;
	host->peerCount = MIN(flush_slots, peer_count);
	enet_host_flush(host);
	host->peerCount = peer_count;
	flush_slots = 0;
	_count_traffic();
}

// ENet sends and receives on its own socket, so the process-wide figures
// learn of its datagrams from the host's totals, which start again at 0.
void NetworkedMultiplayerENet::_count_traffic() {
	if (host->totalSentPackets) {
		NetTraffic::packets_out.fetch_add(host->totalSentPackets, std::memory_order_relaxed);
		NetTraffic::bytes_out.fetch_add(host->totalSentData, std::memory_order_relaxed);
		host->totalSentPackets = 0;
		host->totalSentData = 0;
	}
	if (host->totalReceivedPackets) {
		NetTraffic::packets_in.fetch_add(host->totalReceivedPackets, std::memory_order_relaxed);
		NetTraffic::bytes_in.fetch_add(host->totalReceivedData, std::memory_order_relaxed);
		host->totalReceivedPackets = 0;
		host->totalReceivedData = 0;
	}
}

// ---------------------------------------------------------------- set-up

Error NetworkedMultiplayerENet::_to_enet_address(const IPAddress &p_ip, uint16_t p_port, ENetAddress &r_address) const {
	r_address.port = p_port;
	if (p_ip.is_wildcard()) {
		r_address.host = ENET_HOST_ANY;
		return OK;
	}
	FAIL_COND_V_MSG(!p_ip.is_valid(), ERR_INVALID_PARAMETER, "Invalid address.");
	FAIL_COND_V_MSG(!p_ip.is_ipv4(), ERR_INVALID_PARAMETER, "The ENet library in use has IPv4 addresses only; IPv6 address " + String(p_ip) + " refused.");
	// ENet keeps the host in network byte order: the four bytes as written.
	memcpy(&r_address.host, p_ip.get_ipv4(), 4);
	return OK;
}

Error NetworkedMultiplayerENet::_create_host(const ENetAddress *p_address, size_t p_peers, int p_in_bandwidth, int p_out_bandwidth) {
	host = enet_host_create(p_address, p_peers, (size_t)channel_count, (enet_uint32)p_in_bandwidth, (enet_uint32)p_out_bandwidth);
	FAIL_NULL_V_MSG(host, ERR_CANT_CREATE, "Couldn't create an ENet multiplayer host.");
	host->maximumPacketSize = (size_t)MAX_PACKET_SIZE + HEADER_SIZE;
	wait_source.fd = (int)host->socket;
	wait_source.woke = false;
	InputWait::add(&wait_source);
	if (queue_use.resize((int)host->peerCount) != OK) {
		_destroy_host();
		FAIL_V(ERR_OUT_OF_MEMORY);
	}
	Error err = _setup_compressor();
	if (err != OK) {
		_destroy_host();
		return err;
	}
	return OK;
}

// A service call that meets a connect or disconnect returns before it sends
// what ENet has prepared (acknowledgements, handshake replies), and a
// graceful kick only queues its message: in a busy frame the next service
// call sends it, but before the loop sleeps it must leave, or the other side
// waits for the whole sleep. Data events come after ENet's sending, so a
// frame of packets alone needs no flush here.
void NetworkedMultiplayerENet::_before_wait() {
	if (host && output_held) {
		enet_host_flush(host);
		_count_traffic();
	}
	output_held = false;
}

void NetworkedMultiplayerENet::_destroy_host() {
	InputWait::remove(&wait_source);
	wait_source.fd = -1;
	_count_traffic();
	enet_host_destroy(host);
	host = nullptr;
	flush_slots = 0;
}

Error NetworkedMultiplayerENet::create_server(int p_port, int p_max_clients, int p_in_bandwidth, int p_out_bandwidth) {
	FAIL_COND_V_MSG(active, ERR_ALREADY_IN_USE, "The multiplayer instance is already active.");
	FAIL_COND_V_MSG(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER, "The port number must be set between 0 and 65535 (inclusive).");
	FAIL_COND_V_MSG(p_max_clients < 1 || p_max_clients > 4095, ERR_INVALID_PARAMETER, "The number of clients must be set between 1 and 4095 (inclusive).");
	FAIL_COND_V_MSG(p_in_bandwidth < 0, ERR_INVALID_PARAMETER, "The incoming bandwidth limit must be greater than or equal to 0 (0 disables the limit).");
	FAIL_COND_V_MSG(p_out_bandwidth < 0, ERR_INVALID_PARAMETER, "The outgoing bandwidth limit must be greater than or equal to 0 (0 disables the limit).");

	ENetAddress address;
	Error err = _to_enet_address(bind_ip, (uint16_t)p_port, address);
	FAIL_COND_V(err != OK, err);
	err = _create_host(&address, (size_t)p_max_clients, p_in_bandwidth, p_out_bandwidth);
	FAIL_COND_V(err != OK, err);

	refuse_connections = false;
	unique_id = 1;
	connection_status = CONNECTION_CONNECTED;
	active = true;
	server = true;
	return OK;
}

Error NetworkedMultiplayerENet::create_client(const String &p_address, int p_port, int p_in_bandwidth, int p_out_bandwidth, int p_client_port) {
	FAIL_COND_V_MSG(active, ERR_ALREADY_IN_USE, "The multiplayer instance is already active.");
	FAIL_COND_V_MSG(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER, "The server port number must be set between 0 and 65535 (inclusive).");
	FAIL_COND_V_MSG(p_client_port < 0 || p_client_port > 65535, ERR_INVALID_PARAMETER, "The client port number must be set between 0 and 65535 (inclusive).");
	FAIL_COND_V_MSG(p_in_bandwidth < 0, ERR_INVALID_PARAMETER, "The incoming bandwidth limit must be greater than or equal to 0 (0 disables the limit).");
	FAIL_COND_V_MSG(p_out_bandwidth < 0, ERR_INVALID_PARAMETER, "The outgoing bandwidth limit must be greater than or equal to 0 (0 disables the limit).");

	// The server's address first, so a refused address creates nothing.
	IPAddress ip(p_address);
	if (!ip.is_valid() || ip.is_wildcard()) {
		IP *resolver = IP::get_singleton();
		FAIL_NULL_V_MSG(resolver, ERR_CANT_RESOLVE, "No name resolver.");
		// IPv4 only: an IPv6 answer could not be reached through this ENet.
		ip = resolver->resolve_hostname(p_address, IP::TYPE_IPV4);
		FAIL_COND_V_MSG(!ip.is_valid(), ERR_CANT_RESOLVE, "Couldn't resolve the server IP address or domain name.");
	}
	ENetAddress address;
	Error err = _to_enet_address(ip, (uint16_t)p_port, address);
	FAIL_COND_V(err != OK, err);
	FAIL_COND_V_MSG(address.host == ENET_HOST_ANY, ERR_INVALID_PARAMETER, "The server address cannot be the wildcard address.");

	if (p_client_port != 0) {
		ENetAddress client_address;
		err = _to_enet_address(bind_ip, (uint16_t)p_client_port, client_address);
		FAIL_COND_V(err != OK, err);
		err = _create_host(&client_address, 1, p_in_bandwidth, p_out_bandwidth);
	} else {
		err = _create_host(nullptr, 1, p_in_bandwidth, p_out_bandwidth);
	}
	FAIL_COND_V(err != OK, err);

	unique_id = _gen_unique_id();
	ENetPeer *peer = enet_host_connect(host, &address, (size_t)channel_count, unique_id);
	if (peer == nullptr) {
		_destroy_host();
		FAIL_V_MSG(ERR_CANT_CREATE, "Couldn't connect to the ENet multiplayer server.");
	}

	refuse_connections = false;
	connection_status = CONNECTION_CONNECTING;
	active = true;
	server = false;
	return OK;
}

uint32_t NetworkedMultiplayerENet::_gen_unique_id() const {
	uint32_t hash = 0;
	while (hash < 2) {
		const OS *os = OS::get_singleton();
		hash = 5381;
		hash = hash_djb2_one_32((uint32_t)os->get_ticks_usec(), hash);
		hash = hash_djb2_one_32((uint32_t)os->get_unix_time(), hash);
		hash = hash_djb2_one_32(os->get_user_data_dir().hash(), hash);
		hash = hash_djb2_one_32((uint32_t)(uintptr_t)this, hash);
		hash = hash_djb2_one_32((uint32_t)(uintptr_t)&hash, hash);
		hash &= 0x7FFFFFFF;
	}
	return hash;
}

// ---------------------------------------------------------------- closing

void NetworkedMultiplayerENet::close_connection(uint32_t p_wait_usec) {
	FAIL_COND_MSG(!active, "The multiplayer instance isn't currently active.");

	_pop_current_packet();

	bool peers_disconnected = false;
	for (Map<int, ENetPeer *>::Element *e = peer_map.front(); e; e = e->next()) {
		if (e->value()) {
			enet_peer_disconnect_now(e->value(), unique_id);
			peers_disconnected = true;
		}
	}
	if (peers_disconnected) {
		enet_host_flush(host);
		if (p_wait_usec > 0) {
			OS::get_singleton()->delay_usec(p_wait_usec);
		}
	}

	// The host frees every packet still in its peers' queues; ours go first.
	_clear_queue();
	_destroy_host();
	active = false;
	peer_map.clear();
	unique_id = 1;
	connection_status = CONNECTION_DISCONNECTED;
}

void NetworkedMultiplayerENet::disconnect_peer(int p_peer, bool p_now) {
	FAIL_COND_MSG(!active, "The multiplayer instance isn't currently active.");
	FAIL_COND_MSG(!is_server(), "Can't disconnect a peer when not acting as a server.");
	Map<int, ENetPeer *>::Element *e = peer_map.find(p_peer);
	FAIL_COND_MSG(!e || !e->value(), "Peer ID " + itos(p_peer) + " not found in the list of peers.");

	if (!p_now) {
		// The disconnect event, after the queued packets, does the rest.
		enet_peer_disconnect_later(e->value(), 0);
		output_held = true;
		return;
	}
	// No event follows a disconnect now: forget the peer here, before
	// anyone hears of it, so a handler that asks sees it gone.
	ENetPeer *peer = e->value();
	enet_peer_disconnect_now(peer, 0);
	peer->data = nullptr;
	peer_map.erase(p_peer);
	if (server_relay) {
		_announce(p_peer, SYSMSG_REMOVE_PEER);
	}
	_flush();
	(void)emit_signal("peer_disconnected", p_peer);
}

// ---------------------------------------------------------------- polling

void NetworkedMultiplayerENet::_send_system(ENetPeer *p_to, uint32_t p_message, uint32_t p_id) {
	ENetPacket *packet = enet_packet_create(nullptr, 8, ENET_PACKET_FLAG_RELIABLE);
	FAIL_NULL(packet);
	put_u32(packet->data, p_message);
	put_u32(packet->data + 4, p_id);
	_packet_send(p_to, SYSCH_CONFIG, packet);
}

// Tells every other connected client about p_subject; for an addition also
// tells p_subject about each of them.
void NetworkedMultiplayerENet::_announce(int p_subject, uint32_t p_message) {
	Map<int, ENetPeer *>::Element *subject = peer_map.find(p_subject);
	for (Map<int, ENetPeer *>::Element *e = peer_map.front(); e; e = e->next()) {
		if (e->key() == p_subject || !e->value()) {
			continue;
		}
		_send_system(e->value(), p_message, (uint32_t)p_subject);
		if (p_message == SYSMSG_ADD_PEER && subject && subject->value()) {
			_send_system(subject->value(), SYSMSG_ADD_PEER, (uint32_t)e->key());
		}
	}
}

void NetworkedMultiplayerENet::_handle_connect(const ENetEvent &p_event) {
	ENetPeer *peer = p_event.peer;
	if (!server) {
		// The ENet handshake is done, but the server may still turn us away:
		// we are connected once it says so (SYSMSG_ACCEPTED).
		FAIL_COND_MSG(p_event.data != 0, "A server peer announced itself with connect data.");
		peer->data = (void *)(intptr_t)1;
		peer_map[1] = peer;
		handshake_usec = OS::get_singleton()->get_ticks_usec();
		accepted_implicitly = false;
		return;
	}
	// Refusals disconnect at once, which the client hears as a failed
	// connection; resetting would leave it waiting for a time-out.
	if (refuse_connections) {
		enet_peer_disconnect_now(peer, 0);
		return;
	}
	if (!is_client_id(p_event.data)) {
		enet_peer_disconnect_now(peer, 0);
		FAIL_MSG("A client connected with the invalid id " + itos((int64_t)p_event.data) + " and was refused.");
	}
	int id = (int)p_event.data;
	if (peer_map.has(id)) {
		enet_peer_disconnect_now(peer, 0);
		FAIL_MSG("A client connected with the id " + itos(id) + ", which is already in use, and was refused.");
	}

	peer->data = (void *)(intptr_t)id;
	peer_map[id] = peer;
	_send_system(peer, SYSMSG_ACCEPTED, (uint32_t)id);
	// Announcements go out before the signal: a handler that kicks the new
	// peer then sends "removed" after "added", never leaving a ghost.
	if (server_relay) {
		_announce(id, SYSMSG_ADD_PEER);
	}
	(void)emit_signal("peer_connected", id);
}

void NetworkedMultiplayerENet::_handle_disconnect(const ENetEvent &p_event) {
	int id = peer_id_of(p_event.peer);
	p_event.peer->data = nullptr;
	if (!server) {
		if (connection_status != CONNECTION_CONNECTED) {
			// Refused, or never reached the server.
			connection_status = CONNECTION_DISCONNECTED;
			peer_map.clear();
			(void)emit_signal("connection_failed");
			return;
		}
		(void)emit_signal("server_disconnected");
		if (active) {
			close_connection();
		}
		return;
	}
	if (id == 0) {
		return; // never accepted
	}
	peer_map.erase(id);
	if (server_relay) {
		_announce(id, SYSMSG_REMOVE_PEER);
	}
	(void)emit_signal("peer_disconnected", id);
}

void NetworkedMultiplayerENet::_accepted_by_server(bool p_implicitly) {
	accepted_implicitly = p_implicitly;
	connection_status = CONNECTION_CONNECTED;
	(void)emit_signal("peer_connected", 1);
	if (active) {
		(void)emit_signal("connection_succeeded");
	}
}

void NetworkedMultiplayerENet::_handle_system(const ENetEvent &p_event) {
	ENetPacket *packet = p_event.packet;
	if (server) {
		enet_packet_destroy(packet);
		FAIL_MSG("Peer " + itos(peer_id_of(p_event.peer)) + " sent on the system channel; dropped.");
	}
	if (packet->dataLength < 8) {
		enet_packet_destroy(packet);
		FAIL_MSG("Invalid system message (shorter than 8 bytes); dropped.");
	}
	uint32_t message = get_u32(packet->data);
	uint32_t id = get_u32(packet->data + 4);
	enet_packet_destroy(packet);

	if (message == SYSMSG_ACCEPTED) {
		if (accepted_implicitly) {
			// It came after the grace had already counted us in.
			accepted_implicitly = false;
			return;
		}
		FAIL_COND_MSG(connection_status == CONNECTION_CONNECTED, "The server accepted this client twice; ignored.");
		_accepted_by_server(false);
		return;
	}
	if (connection_status != CONNECTION_CONNECTED && (message == SYSMSG_ADD_PEER || message == SYSMSG_REMOVE_PEER)) {
		// A server that does not say "accepted" announces peers only to the
		// clients it has accepted.
		_accepted_by_server(true);
		if (!active || connection_status != CONNECTION_CONNECTED) {
			return; // a handler closed the connection
		}
	}
	FAIL_COND_MSG(connection_status != CONNECTION_CONNECTED, "System message before the server accepted this client; ignored.");
	FAIL_COND_MSG(!is_client_id(id), "Announcement about the invalid peer id " + itos((int64_t)id) + "; ignored.");
	FAIL_COND_MSG(id == unique_id, "Announcement about this client itself; ignored.");
	switch (message) {
		case SYSMSG_ADD_PEER: {
			FAIL_COND_MSG(peer_map.has((int)id), "Peer " + itos(id) + " announced twice; ignored.");
			peer_map[(int)id] = nullptr;
			(void)emit_signal("peer_connected", (int)id);
		} break;
		case SYSMSG_REMOVE_PEER: {
			FAIL_COND_MSG(!peer_map.has((int)id), "Removal of the unknown peer " + itos(id) + "; ignored.");
			peer_map.erase((int)id);
			(void)emit_signal("peer_disconnected", (int)id);
		} break;
		default:
			FAIL_MSG("Unknown system message " + itos(message) + "; ignored.");
	}
}

void NetworkedMultiplayerENet::_handle_data(const ENetEvent &p_event) {
	ENetPacket *packet = p_event.packet;
	int channel = p_event.channelID;
	if (packet->dataLength < HEADER_SIZE) {
		enet_packet_destroy(packet);
		FAIL_MSG("Invalid packet (shorter than its 8-byte header); dropped.");
	}
	int sender = peer_id_of(p_event.peer);
	if (sender == 0) {
		enet_packet_destroy(packet);
		FAIL_MSG("Packet from a peer that has not been accepted; dropped.");
	}
	uint32_t source = get_u32(packet->data);
	int target = (int)get_u32(packet->data + 4);

	if (!server) {
		// Only the server talks to us; it has checked the source already.
		if (!is_client_id(source) && source != 1) {
			enet_packet_destroy(packet);
			FAIL_MSG("Packet with the invalid source id " + itos((int64_t)source) + "; dropped.");
		}
		if (connection_status != CONNECTION_CONNECTED) {
			// Data from a server that does not say "accepted".
			_accepted_by_server(true);
			if (!active) {
				enet_packet_destroy(packet);
				return; // a handler closed the connection
			}
		}
		_queue_packet(packet, p_event.peer, (int)source, channel);
		return;
	}

	if (source != (uint32_t)sender) {
		enet_packet_destroy(packet);
		FAIL_MSG("Peer " + itos(sender) + " sent a packet with the source id " + itos((int64_t)source) + "; dropped.");
	}
	if (target == 1) {
		_queue_packet(packet, p_event.peer, sender, channel);
		return;
	}
	if (target == INT_MIN) {
		enet_packet_destroy(packet);
		FAIL_MSG("Peer " + itos(sender) + " sent a packet with the target id " + itos(target) + "; dropped.");
	}
	if (!server_relay) {
		// Without relay the clients only talk to the server by name: a
		// packet for anybody else, everybody included, goes nowhere.
		enet_packet_destroy(packet);
		return;
	}
	if (target == 0) {
		packet_hold(packet);
		_send_shared(packet, channel, sender, 0);
		_queue_packet(packet, p_event.peer, sender, channel);
		packet_release(packet);
		return;
	}
	if (target < 0) {
		int excluded = -target;
		if (excluded != 1 && !peer_map.has(excluded)) {
			enet_packet_destroy(packet);
			FAIL_MSG("Peer " + itos(sender) + " sent a packet excluding the unknown peer " + itos(excluded) + "; dropped.");
		}
		packet_hold(packet);
		_send_shared(packet, channel, sender, excluded);
		if (excluded != 1) {
			_queue_packet(packet, p_event.peer, sender, channel);
		}
		packet_release(packet);
		return;
	}
	Map<int, ENetPeer *>::Element *e = peer_map.find(target);
	if (!e || !e->value() || target == sender) {
		enet_packet_destroy(packet);
		FAIL_MSG("Peer " + itos(sender) + " sent a packet to the unknown peer " + itos(target) + "; dropped.");
	}
	packet_hold(packet);
	_packet_send(e->value(), channel, packet);
	packet_release(packet);
}

// One packet for every receiver: ENet counts the references.
void NetworkedMultiplayerENet::_send_shared(ENetPacket *p_packet, int p_channel, int p_skip_a, int p_skip_b) {
	for (Map<int, ENetPeer *>::Element *e = peer_map.front(); e; e = e->next()) {
		if (!e->value() || e->key() == p_skip_a || e->key() == p_skip_b) {
			continue;
		}
		_packet_send(e->value(), p_channel, p_packet);
	}
}

void NetworkedMultiplayerENet::_handle_event(const ENetEvent &p_event) {
	switch (p_event.type) {
		case ENET_EVENT_TYPE_CONNECT:
			output_held = true;
			_handle_connect(p_event);
			break;
		case ENET_EVENT_TYPE_DISCONNECT:
			output_held = true;
			_handle_disconnect(p_event);
			break;
		case ENET_EVENT_TYPE_RECEIVE:
			if (p_event.channelID == SYSCH_CONFIG) {
				_handle_system(p_event);
			} else if (p_event.channelID < channel_count) {
				_handle_data(p_event);
			} else {
				enet_packet_destroy(p_event.packet);
				PRINT_ERR("Packet on the channel " + itos(p_event.channelID) + ", beyond the channel count; dropped.");
			}
			break;
		case ENET_EVENT_TYPE_NONE:
			break;
	}
}

void NetworkedMultiplayerENet::poll() {
	FAIL_COND_MSG(!active, "The multiplayer instance isn't currently active.");

	_pop_current_packet();

	// A handler may drop the last reference to this peer; keep it alive
	// until the loop has looked at `active` for the last time.
	Ref<NetworkedMultiplayerENet> keep_alive;
	if (is_referenced()) {
		keep_alive = Ref<NetworkedMultiplayerENet>(this);
	}

	// The socket is read now: it may wake the frame loop's sleep again.
	wait_source.woke = false;
	ENetEvent event;
	// One service call reads what the socket holds; the events it queued are
	// then taken without touching the socket again, so a busy frame costs
	// one empty read, not one per batch. Every handler may close the
	// connection (a signal handler can); the host is gone then and the loop
	// must stop.
	int status = enet_host_service(host, &event, 0);
	for (; active && status > 0; status = active ? enet_host_check_events(host, &event) : 0) {
		_handle_event(event);
	}
	// A server that never says "accepted" and has not turned us away within
	// the grace has accepted us.
	if (active && !server && connection_status == CONNECTION_CONNECTING && peer_map.has(1) &&
			OS::get_singleton()->get_ticks_usec() - handshake_usec >= ACCEPT_GRACE_USEC) {
		_accepted_by_server(true);
	}
	// Relayed packets and announcements leave now. Without them nothing is
	// flushed: the acknowledgements then ride along with the next reply.
	if (active) {
		_flush();
		_count_traffic();
	}
}

// ---------------------------------------------------------------- the queue

Error NetworkedMultiplayerENet::PacketQueue::push(const Packet &p_packet) {
	if (count == (uint32_t)slots.size()) {
		Vector<Packet> grown;
		int capacity = MAX(64, slots.size() * 2);
		Error err = grown.resize(capacity);
		FAIL_COND_V(err != OK, err);
		Packet *dst = grown.ptrw();
		for (uint32_t i = 0; i < count; i++) {
			dst[i] = slots[(int)((head + i) & (slots.size() - 1))];
		}
		slots = grown;
		head = 0;
	}
	slots.ptrw()[(head + count) & (slots.size() - 1)] = p_packet;
	count++;
	return OK;
}

NetworkedMultiplayerENet::Packet NetworkedMultiplayerENet::PacketQueue::pop() {
	Packet out = slots[(int)head];
	head = (head + 1) & (slots.size() - 1);
	count--;
	return out;
}

void NetworkedMultiplayerENet::_queue_packet(ENetPacket *p_packet, const ENetPeer *p_via, int p_from, int p_channel) {
	int slot = (int)(p_via - host->peers);
	QueueUse &use = queue_use.ptrw()[slot];
	bool full = use.packets >= MAX_QUEUED_PACKETS_PER_PEER || use.bytes + (int64_t)p_packet->dataLength > MAX_QUEUED_BYTES_PER_PEER;
	Packet packet;
	packet.packet = p_packet;
	packet.from = p_from;
	packet.channel = p_channel;
	packet.slot = slot;
	if (full || incoming_packets.push(packet) != OK) {
		if (p_packet->referenceCount == 0) {
			enet_packet_destroy(p_packet);
		}
		FAIL_MSG("Too many packets from peer " + itos(p_from) + " waiting to be read; dropped.");
	}
	use.packets++;
	use.bytes += (int64_t)p_packet->dataLength;
	packet_hold(p_packet);
}

void NetworkedMultiplayerENet::_dequeue_use(const Packet &p_packet) {
	if (p_packet.slot < queue_use.size()) {
		QueueUse &use = queue_use.ptrw()[p_packet.slot];
		use.packets--;
		use.bytes -= (int64_t)p_packet.packet->dataLength;
	}
}

void NetworkedMultiplayerENet::_pop_current_packet() {
	if (current_packet.packet) {
		packet_release(current_packet.packet);
		current_packet.packet = nullptr;
		current_packet.from = 0;
		current_packet.channel = -1;
	}
}

void NetworkedMultiplayerENet::_clear_queue() {
	_pop_current_packet();
	while (!incoming_packets.empty()) {
		packet_release(incoming_packets.pop().packet);
	}
	queue_use.clear();
}

int NetworkedMultiplayerENet::get_available_packet_count() const {
	return incoming_packets.size();
}

Error NetworkedMultiplayerENet::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	FAIL_COND_V_MSG(incoming_packets.empty(), ERR_UNAVAILABLE, "No incoming packets available.");
	_pop_current_packet();
	current_packet = incoming_packets.pop();
	_dequeue_use(current_packet);
	*r_buffer = current_packet.packet->data + HEADER_SIZE;
	r_buffer_size = (int)current_packet.packet->dataLength - HEADER_SIZE;
	return OK;
}

Error NetworkedMultiplayerENet::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	FAIL_COND_V_MSG(!active, ERR_UNCONFIGURED, "The multiplayer instance isn't currently active.");
	FAIL_COND_V_MSG(connection_status != CONNECTION_CONNECTED, ERR_UNCONFIGURED, "The multiplayer instance isn't currently connected to any server or client.");
	FAIL_COND_V_MSG(p_buffer_size < 0 || p_buffer_size > MAX_PACKET_SIZE, ERR_INVALID_PARAMETER, "Packet of " + itos(p_buffer_size) + " bytes refused: the largest is " + itos(MAX_PACKET_SIZE) + ".");
	FAIL_COND_V_MSG(target_peer == INT_MIN, ERR_INVALID_PARAMETER, "Invalid target peer.");

	int packet_flags = 0;
	int channel = SYSCH_RELIABLE;
	switch (transfer_mode) {
		case TRANSFER_MODE_UNRELIABLE:
			packet_flags = always_ordered ? 0 : ENET_PACKET_FLAG_UNSEQUENCED;
			channel = SYSCH_UNRELIABLE;
			break;
		case TRANSFER_MODE_UNRELIABLE_ORDERED:
			channel = SYSCH_UNRELIABLE;
			break;
		case TRANSFER_MODE_RELIABLE:
			packet_flags = ENET_PACKET_FLAG_RELIABLE;
			channel = SYSCH_RELIABLE;
			break;
	}
	if (transfer_channel > SYSCH_CONFIG) {
		channel = transfer_channel;
	}

	Map<int, ENetPeer *>::Element *e = nullptr;
	if (target_peer != 0) {
		e = peer_map.find(ABS(target_peer));
		FAIL_COND_V_MSG(!e, ERR_INVALID_PARAMETER, "Invalid target peer: " + itos(target_peer));
	}

	ENetPacket *packet = enet_packet_create(nullptr, (size_t)p_buffer_size + HEADER_SIZE, (enet_uint32)packet_flags);
	FAIL_NULL_V(packet, ERR_OUT_OF_MEMORY);
	put_u32(packet->data, unique_id);
	put_u32(packet->data + 4, (uint32_t)target_peer);
	if (p_buffer_size > 0) {
		memcpy(packet->data + HEADER_SIZE, p_buffer, (size_t)p_buffer_size);
	}

	packet_hold(packet);
	if (server) {
		if (target_peer == 0) {
			_send_shared(packet, channel, 0, 0);
		} else if (target_peer < 0) {
			_send_shared(packet, channel, -target_peer, 0);
		} else if (e->value()) {
			_packet_send(e->value(), channel, packet);
		}
	} else {
		Map<int, ENetPeer *>::Element *s = peer_map.find(1);
		if (!s || !s->value()) {
			packet_release(packet);
			FAIL_V_MSG(ERR_BUG, "Server peer not found.");
		}
		_packet_send(s->value(), channel, packet);
	}
	packet_release(packet);

	_flush();
	return OK;
}

// ---------------------------------------------------------------- queries

int NetworkedMultiplayerENet::get_packet_peer() const {
	FAIL_COND_V_MSG(!active, 1, "The multiplayer instance isn't currently active.");
	FAIL_COND_V(incoming_packets.empty(), 1);
	return incoming_packets.front().from;
}

int NetworkedMultiplayerENet::get_packet_channel() const {
	FAIL_COND_V_MSG(!active, -1, "The multiplayer instance isn't currently active.");
	FAIL_COND_V(incoming_packets.empty(), -1);
	return incoming_packets.front().channel;
}

int NetworkedMultiplayerENet::get_last_packet_channel() const {
	FAIL_COND_V_MSG(!active, -1, "The multiplayer instance isn't currently active.");
	FAIL_COND_V(!current_packet.packet, -1);
	return current_packet.channel;
}

bool NetworkedMultiplayerENet::is_server() const {
	FAIL_COND_V_MSG(!active, false, "The multiplayer instance isn't currently active.");
	return server;
}

int NetworkedMultiplayerENet::get_unique_id() const {
	FAIL_COND_V_MSG(!active, 0, "The multiplayer instance isn't currently active.");
	return (int)unique_id;
}

IPAddress NetworkedMultiplayerENet::get_peer_address(int p_peer_id) const {
	FAIL_COND_V_MSG(!active, IPAddress(), "The multiplayer instance isn't currently active.");
	FAIL_COND_V_MSG(!server && p_peer_id != 1, IPAddress(), "Can't get the address of peers other than the server when acting as a client.");
	const Map<int, ENetPeer *>::Element *e = peer_map.find(p_peer_id);
	FAIL_COND_V_MSG(!e || !e->value(), IPAddress(), "Peer ID " + itos(p_peer_id) + " not found in the list of peers.");
	IPAddress out;
	out.set_ipv4((const uint8_t *)&e->value()->address.host);
	return out;
}

int NetworkedMultiplayerENet::get_peer_port(int p_peer_id) const {
	FAIL_COND_V_MSG(!active, 0, "The multiplayer instance isn't currently active.");
	FAIL_COND_V_MSG(!server && p_peer_id != 1, 0, "Can't get the port of peers other than the server when acting as a client.");
	const Map<int, ENetPeer *>::Element *e = peer_map.find(p_peer_id);
	FAIL_COND_V_MSG(!e || !e->value(), 0, "Peer ID " + itos(p_peer_id) + " not found in the list of peers.");
	return e->value()->address.port;
}

// ---------------------------------------------------------------- settings

void NetworkedMultiplayerENet::set_transfer_channel(int p_channel) {
	// -1 and 0 both leave the channel to the transfer mode: only a channel
	// above the system channel overrides it, so nothing is ever sent on 0.
	FAIL_COND_MSG(p_channel < -1 || p_channel >= channel_count, "The transfer channel must be set between 0 and " + itos(channel_count - 1) + ", inclusive (got " + itos(p_channel) + ").");
	transfer_channel = p_channel;
}

void NetworkedMultiplayerENet::set_channel_count(int p_channel) {
	FAIL_COND_MSG(active, "The channel count can't be set while the multiplayer instance is active.");
	FAIL_COND_MSG(p_channel < SYSCH_MAX, "The channel count must be greater than or equal to 3 to account for the system channels.");
	FAIL_COND_MSG(p_channel > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT, "The channel count must be at most " + itos(ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) + ".");
	channel_count = p_channel;
}

void NetworkedMultiplayerENet::set_server_relay_enabled(bool p_enabled) {
	FAIL_COND_MSG(active, "Server relaying can't be toggled while the multiplayer instance is active.");
	server_relay = p_enabled;
}

Error NetworkedMultiplayerENet::set_bind_ip(const IPAddress &p_ip) {
	FAIL_COND_V_MSG(active, ERR_ALREADY_IN_USE, "The bind address can't be changed while the multiplayer instance is active.");
	FAIL_COND_V_MSG(!p_ip.is_valid() && !p_ip.is_wildcard(), ERR_INVALID_PARAMETER, "Invalid bind IP.");
	FAIL_COND_V_MSG(!p_ip.is_wildcard() && !p_ip.is_ipv4(), ERR_INVALID_PARAMETER, "The ENet library in use has IPv4 addresses only; the IPv6 bind address " + String(p_ip) + " refused.");
	bind_ip = p_ip;
	return OK;
}

Error NetworkedMultiplayerENet::_set_bind_ip_bind(const String &p_ip) {
	return set_bind_ip(IPAddress(p_ip));
}

void NetworkedMultiplayerENet::set_compression_mode(CompressionMode p_mode) {
	FAIL_COND_MSG(p_mode < COMPRESS_NONE || p_mode > COMPRESS_ZSTD, "Unknown compression mode.");
	compression_mode = p_mode;
	if (active) {
		Error err = _setup_compressor();
		FAIL_COND(err != OK);
	}
}

// ---------------------------------------------------------------- compression

Error NetworkedMultiplayerENet::_setup_compressor() {
	switch (compression_mode) {
		case COMPRESS_NONE:
			enet_host_compress(host, nullptr);
			return OK;
		case COMPRESS_RANGE_CODER:
			FAIL_COND_V(enet_host_compress_with_range_coder(host) < 0, ERR_CANT_CREATE);
			return OK;
		case COMPRESS_FASTLZ:
		case COMPRESS_ZLIB:
		case COMPRESS_ZSTD:
			enet_host_compress(host, &enet_compressor);
			return OK;
	}
	return ERR_BUG;
}

static Compression::Mode codec_of(int p_mode) {
	switch (p_mode) {
		case NetworkedMultiplayerENet::COMPRESS_FASTLZ:
			return Compression::MODE_FASTLZ;
		case NetworkedMultiplayerENet::COMPRESS_ZLIB:
			return Compression::MODE_DEFLATE;
		default:
			return Compression::MODE_ZSTD;
	}
}

size_t NetworkedMultiplayerENet::enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)context;
	// A datagram is at most one MTU; anything bigger is not ours to squeeze.
	if (inLimit > (size_t)ENET_PROTOCOL_MAXIMUM_MTU * 4) {
		return 0;
	}
	if (enet->src_compressor_mem.size() < (int)inLimit && enet->src_compressor_mem.resize((int)inLimit) != OK) {
		return 0;
	}
	size_t total = 0;
	uint8_t *src = enet->src_compressor_mem.ptrw();
	for (size_t i = 0; i < inBufferCount && total < inLimit; i++) {
		size_t len = MIN(inBuffers[i].dataLength, inLimit - total);
		memcpy(src + total, inBuffers[i].data, len);
		total += len;
	}
	Compression::Mode mode = codec_of(enet->compression_mode);
	// FastLZ pads a block shorter than 16 bytes with zeros, and the other
	// side would read the padding as part of the datagram.
	if (mode == Compression::MODE_FASTLZ && total < 16) {
		return 0;
	}
	int bound = Compression::get_max_compressed_buffer_size((int)total, mode);
	if (bound < 0) {
		return 0;
	}
	if (enet->dst_compressor_mem.size() < bound && enet->dst_compressor_mem.resize(bound) != OK) {
		return 0;
	}
	int written = Compression::compress(enet->dst_compressor_mem.ptrw(), src, (int)total, mode);
	if (written <= 0 || (size_t)written > outLimit) {
		return 0; // ENet sends it uncompressed
	}
	memcpy(outData, enet->dst_compressor_mem.ptr(), (size_t)written);
	return (size_t)written;
}

// outLimit is ENet's datagram buffer, so a hostile packet cannot expand
// beyond one datagram; a failure makes ENet drop the datagram.
size_t NetworkedMultiplayerENet::enet_decompress(void *context, const enet_uint8 *inData, size_t inLimit, enet_uint8 *outData, size_t outLimit) {
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)context;
	if (inLimit > (size_t)INT32_MAX || outLimit > (size_t)MAX_PACKET_SIZE) {
		return 0;
	}
	int out = Compression::decompress(outData, (int)outLimit, inData, (int)inLimit, codec_of(enet->compression_mode));
	return out > 0 ? (size_t)out : 0;
}

// ---------------------------------------------------------------- binding

void NetworkedMultiplayerENet::_bind_methods() {
	const StringName cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("create_server", "port", "max_clients", "in_bandwidth", "out_bandwidth"), &NetworkedMultiplayerENet::create_server, 32, 0, 0);
	ClassDB::bind_method(ZV_METHOD("create_client", "address", "port", "in_bandwidth", "out_bandwidth", "client_port"), &NetworkedMultiplayerENet::create_client, 0, 0, 0);
	ClassDB::bind_method(ZV_METHOD("close_connection", "wait_usec"), &NetworkedMultiplayerENet::close_connection, 100);
	ClassDB::bind_method(ZV_METHOD("disconnect_peer", "id", "now"), &NetworkedMultiplayerENet::disconnect_peer, false);
	ClassDB::bind_method(ZV_METHOD("set_compression_mode", "mode"), &NetworkedMultiplayerENet::set_compression_mode);
	ClassDB::bind_method(ZV_METHOD("get_compression_mode"), &NetworkedMultiplayerENet::get_compression_mode);
	ClassDB::bind_method(ZV_METHOD("set_bind_ip", "ip"), &NetworkedMultiplayerENet::_set_bind_ip_bind);
	ClassDB::bind_method(ZV_METHOD("get_peer_address", "id"), &NetworkedMultiplayerENet::_get_peer_address_bind);
	ClassDB::bind_method(ZV_METHOD("get_peer_port", "id"), &NetworkedMultiplayerENet::get_peer_port);
	ClassDB::bind_method(ZV_METHOD("get_packet_channel"), &NetworkedMultiplayerENet::get_packet_channel);
	ClassDB::bind_method(ZV_METHOD("get_last_packet_channel"), &NetworkedMultiplayerENet::get_last_packet_channel);
	ClassDB::bind_method(ZV_METHOD("set_transfer_channel", "channel"), &NetworkedMultiplayerENet::set_transfer_channel);
	ClassDB::bind_method(ZV_METHOD("get_transfer_channel"), &NetworkedMultiplayerENet::get_transfer_channel);
	ClassDB::bind_method(ZV_METHOD("set_channel_count", "channels"), &NetworkedMultiplayerENet::set_channel_count);
	ClassDB::bind_method(ZV_METHOD("get_channel_count"), &NetworkedMultiplayerENet::get_channel_count);
	ClassDB::bind_method(ZV_METHOD("set_always_ordered", "ordered"), &NetworkedMultiplayerENet::set_always_ordered);
	ClassDB::bind_method(ZV_METHOD("is_always_ordered"), &NetworkedMultiplayerENet::is_always_ordered);
	ClassDB::bind_method(ZV_METHOD("set_server_relay_enabled", "enabled"), &NetworkedMultiplayerENet::set_server_relay_enabled);
	ClassDB::bind_method(ZV_METHOD("is_server_relay_enabled"), &NetworkedMultiplayerENet::is_server_relay_enabled);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "compression_mode", PROPERTY_HINT_ENUM, "None,Range Coder,FastLZ,ZLib,ZStd"), "set_compression_mode", "get_compression_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transfer_channel"), "set_transfer_channel", "get_transfer_channel");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "channel_count"), "set_channel_count", "get_channel_count");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "always_ordered"), "set_always_ordered", "is_always_ordered");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "server_relay"), "set_server_relay_enabled", "is_server_relay_enabled");

	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESS_NONE);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESS_RANGE_CODER);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESS_FASTLZ);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESS_ZLIB);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESS_ZSTD);
}

NetworkedMultiplayerENet::NetworkedMultiplayerENet() :
		bind_ip("*") {
	wait_source.owner = this;
	current_packet.channel = -1;
	enet_compressor.context = this;
	enet_compressor.compress = enet_compress;
	enet_compressor.decompress = enet_decompress;
	enet_compressor.destroy = nullptr;
}

NetworkedMultiplayerENet::~NetworkedMultiplayerENet() {
	if (active) {
		close_connection();
	}
	_clear_queue();
}
