/*
 * Moves packets between peers in one process by copying them from the sender's put_packet into
 * each receiver's incoming queue, with no socket in between. A peer has to pass create before link
 * accepts it, and link fills the table that put_packet reads to find its receivers. Packets are
 * queued at once, while link changes wait in events until poll emits them as signals, so a packet
 * can be readable before its sender has been announced.
 */
#include "core/io/networked_multiplayer_loopback.h"

#include "core/object/class_db.h"
#include "core/object/object_db.h"

#include <cstring>

// An open peer refuses a second create; close has to come first, and then a new id may be taken.
Error NetworkedMultiplayerLoopback::create(int p_unique_id) {
	FAIL_COND_V(p_unique_id < 1, ERR_INVALID_PARAMETER);
	FAIL_COND_V(status != CONNECTION_DISCONNECTED, ERR_ALREADY_IN_USE);
	unique_id = p_unique_id;
	status = CONNECTION_CONNECTED;
	return OK;
}

// The linked peers are not told: their entries for this one stay until unlink. unique_id is kept,
// so that unlink can still find them.
void NetworkedMultiplayerLoopback::close() {
	links.clear();
	incoming.clear();
	events.clear();
	sent.clear();
	status = CONNECTION_DISCONNECTED;
}

void NetworkedMultiplayerLoopback::link(const Ref<NetworkedMultiplayerLoopback> &p_a, const Ref<NetworkedMultiplayerLoopback> &p_b) {
	FAIL_COND(p_a.is_null() || p_b.is_null() || p_a == p_b);
	FAIL_COND(p_a->status != CONNECTION_CONNECTED || p_b->status != CONNECTION_CONNECTED);
	FAIL_COND(p_a->unique_id == p_b->unique_id);
	// Instance ids are stored instead of references, so linked peers do not keep each other alive;
	// put_packet has to look each one up again.
	p_a->links[p_b->unique_id] = p_b->get_instance_id();
	p_b->links[p_a->unique_id] = p_a->get_instance_id();
	p_a->events.push_back({ p_b->unique_id, true });
	p_b->events.push_back({ p_a->unique_id, true });
}

void NetworkedMultiplayerLoopback::unlink(const Ref<NetworkedMultiplayerLoopback> &p_a, const Ref<NetworkedMultiplayerLoopback> &p_b) {
	FAIL_COND(p_a.is_null() || p_b.is_null());
	// An event is queued only where an entry was really erased, so unlinking twice, or peers never
	// linked, announces nothing.
	if (p_a->links.erase(p_b->unique_id)) {
		p_a->events.push_back({ p_b->unique_id, false });
	}
	if (p_b->links.erase(p_a->unique_id)) {
		p_b->events.push_back({ p_a->unique_id, false });
	}
}

void NetworkedMultiplayerLoopback::poll() {
	// Handlers may link or unlink again: take the pending events first.
	List<Event> pending = events;
	// Cleared before any handler runs: an event queued by a handler stays for the next poll
	// instead of being lost here.
	events.clear();
	for (const List<Event>::Element *E = pending.front(); E; E = E->next()) {
		(void)emit_signal(E->get().connected ? "peer_connected" : "peer_disconnected", E->get().peer);
	}
}

// The bytes are copied, so the caller may reuse its buffer. A size of 0 still queues an empty
// packet.
void NetworkedMultiplayerLoopback::inject_packet(int p_from, const uint8_t *p_buffer, int p_size) {
	FAIL_COND(p_size < 0 || (p_size > 0 && !p_buffer));
	Packet packet;
	packet.peer = p_from;
	FAIL_COND(packet.data.resize(p_size) != OK);
	if (p_size > 0) {
		memcpy(packet.data.ptrw(), p_buffer, (size_t)p_size);
	}
	incoming.push_back(packet);
}

int NetworkedMultiplayerLoopback::get_packet_peer() const {
	FAIL_COND_V(incoming.empty(), 0);
	return incoming.front()->get().peer;
}

Error NetworkedMultiplayerLoopback::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	FAIL_COND_V(incoming.empty(), ERR_UNAVAILABLE);
	// Copied out before the pop destroys the queue entry. The pointer handed out stays good until
	// the next get_packet replaces current.
	current = incoming.front()->get();
	incoming.pop_front();
	*r_buffer = current.data.ptr();
	r_buffer_size = current.data.size();
	return OK;
}

void NetworkedMultiplayerLoopback::_deliver(NetworkedMultiplayerLoopback *p_to, const uint8_t *p_buffer, int p_size) {
	p_to->inject_packet(unique_id, p_buffer, p_size);
	p_to->incoming.back()->get().mode = transfer_mode;
}

Error NetworkedMultiplayerLoopback::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	FAIL_COND_V(status != CONNECTION_CONNECTED, ERR_UNCONFIGURED);
	FAIL_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && !p_buffer), ERR_INVALID_PARAMETER);
	// Recording comes before the target lookup, so a put that then fails for an unknown target is
	// in the record too.
	if (record_sent) {
		Packet packet;
		packet.peer = target_peer;
		packet.mode = transfer_mode;
		FAIL_COND_V(packet.data.resize(p_buffer_size) != OK, ERR_OUT_OF_MEMORY);
		if (p_buffer_size > 0) {
			memcpy(packet.data.ptrw(), p_buffer, (size_t)p_buffer_size);
		}
		sent.push_back(packet);
	}
	if (target_peer > 0) {
		const Map<int, ObjectID>::Element *E = links.find(target_peer);
		FAIL_NULL_V_MSG(E, ERR_INVALID_PARAMETER, "Invalid target peer: " + itos(target_peer) + ".");
		NetworkedMultiplayerLoopback *to = Object::cast_to<NetworkedMultiplayerLoopback>(ObjectDB::get_instance(E->get()));
		FAIL_NULL_V(to, ERR_CANT_CONNECT);
		_deliver(to, p_buffer, p_buffer_size);
		return OK;
	}
	// Target 0 reaches every link; target -3 reaches all but peer 3. Peers that no longer exist
	// are skipped here, whereas a single target that is gone returns ERR_CANT_CONNECT.
	for (const Map<int, ObjectID>::Element *E = links.front(); E; E = E->next()) {
		if (target_peer < 0 && E->key() == -target_peer) {
			continue;
		}
		NetworkedMultiplayerLoopback *to = Object::cast_to<NetworkedMultiplayerLoopback>(ObjectDB::get_instance(E->get()));
		if (to) {
			_deliver(to, p_buffer, p_buffer_size);
		}
	}
	return OK;
}

List<NetworkedMultiplayerLoopback::Packet> NetworkedMultiplayerLoopback::take_sent() {
	List<Packet> out = sent;
	sent.clear();
	return out;
}

void NetworkedMultiplayerLoopback::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("create", "unique_id"), &NetworkedMultiplayerLoopback::create);
	ClassDB::bind_method(ZV_METHOD("close"), &NetworkedMultiplayerLoopback::close);
}
