// Fuzzes the ENet multiplayer peer as its host's events reach it: the input
// is a run of events a hostile network could make ENet report (connects with
// any connect data, disconnects, packets of any bytes on any channel), fed
// through the handler poll() runs, with reads and sends in between; and
// datagrams for the compressor the peer installs for its mode.
//
// Byte 0: bit 0 server (else client), bits 1-3 the compression mode (mod 5),
// bit 4 server relay, bit 5 a peer_connected handler that kicks the new
// client at once, bit 6 a peer_disconnected / server_disconnected handler
// that closes the peer, bit 7 one more channel than the system three.
// Then records, each an opcode byte and its fields (see run_one).
//
// The peer slots are made to look connected to ENet, with the address of a
// socket nobody reads, so relays and announcements really queue and flush.
// Events follow ENet's order: a slot connects once, receives and disconnects
// only while connected, and is reset when it disconnects.
//
// Checks: no crash or over-read; a read packet's size is never negative and
// its sender is an id that may send to this side; the compressor's output
// fits the datagram it was given and what it compresses into fewer bytes
// (nothing else is sent compressed) decompresses to the same bytes; and, once the peer is gone, every allocation is returned.
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "modules/enet/register_types.h"
#include "platform/headless/os_server.h"
#include "tests/modules/enet/enet_event_access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Signal handlers that close or kick from inside the peer's own handlers.
class Meddler : public Object {
	ZVCLASS(Meddler, Object);

public:
	NetworkedMultiplayerENet *peer = nullptr;

	void on_connected(int p_id) {
		if (peer->is_server()) {
			peer->disconnect_peer(p_id, true);
		}
	}
	void on_gone(int) {
		if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
			peer->close_connection(0);
		}
	}
	void on_server_gone() { on_gone(1); }

	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("on_connected", "id"), &Meddler::on_connected);
		ClassDB::bind_method(ZV_METHOD("on_gone", "id"), &Meddler::on_gone);
		ClassDB::bind_method(ZV_METHOD("on_server_gone"), &Meddler::on_server_gone);
	}
};

// A bound UDP socket on 127.0.0.1 that is never read: the fake peers'
// address, so what the host flushes leaves without reaching anybody.
int sink_port = 0;

struct Reader {
	const uint8_t *p;
	size_t left;
	bool more() const { return left > 0; }
	uint8_t u8() {
		if (!left) {
			return 0;
		}
		left--;
		return *p++;
	}
	uint16_t u16() { return (uint16_t)(u8() | (u8() << 8)); }
	uint32_t u32() { return (uint32_t)u16() | ((uint32_t)u16() << 16); }
	size_t take(size_t p_want, const uint8_t **r_bytes) {
		size_t n = p_want < left ? p_want : left;
		*r_bytes = p;
		p += n;
		left -= n;
		return n;
	}
};

constexpr int SLOTS = 4;
constexpr size_t DATAGRAM = ENET_PROTOCOL_MAXIMUM_MTU;

bool receiving(const ENetPeer *p_peer) {
	return p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER || p_peer->state == ENET_PEER_STATE_DISCONNECTING;
}

// Every slot that ENet has reset gets a fresh connection that looks
// established, so sends to it are queued and flushed for real.
void revive(ENetHost *p_host, size_t p_channels) {
	ENetAddress sink;
	enet_address_set_host_ip(&sink, "127.0.0.1");
	sink.port = (enet_uint16)sink_port;
	for (size_t i = 0; i < p_host->peerCount; i++) {
		ENetPeer *peer = &p_host->peers[i];
		if (peer->state != ENET_PEER_STATE_DISCONNECTED) {
			continue;
		}
		ENetPeer *fresh = enet_host_connect(p_host, &sink, p_channels, 0);
		if (fresh) {
			fresh->state = ENET_PEER_STATE_CONNECTED;
		}
	}
}

// The installed compressor on one datagram, and a round trip of the same
// bytes through its compression (split over up to three buffers).
void check_compressor(ENetHost *p_host, const uint8_t *p_bytes, size_t p_len, uint8_t p_split, bool p_range_coder) {
	ENetCompressor &c = p_host->compressor;
	if (!c.context || !c.decompress || !c.compress) {
		return;
	}
	static uint8_t out[DATAGRAM];
	static uint8_t back[DATAGRAM];
	size_t n = c.decompress(c.context, p_bytes, p_len, out, sizeof(out));
	if (n > sizeof(out)) {
		__builtin_trap();
	}
	if (p_len > DATAGRAM) {
		return;
	}
	ENetBuffer buffers[3];
	size_t cut_a = p_len ? (p_split & 15) % (p_len + 1) : 0;
	size_t cut_b = cut_a + (p_len - cut_a) / 2;
	buffers[0].data = (void *)p_bytes;
	buffers[0].dataLength = cut_a;
	buffers[1].data = (void *)(p_bytes + cut_a);
	buffers[1].dataLength = cut_b - cut_a;
	buffers[2].data = (void *)(p_bytes + cut_b);
	buffers[2].dataLength = p_len - cut_b;
	size_t packed = c.compress(c.context, buffers, 3, p_len, out, sizeof(out));
	if (packed > sizeof(out)) {
		__builtin_trap();
	}
	if (packed == 0 || packed >= p_len) {
		return; // ENet sends it as it is
	}
	size_t unpacked = c.decompress(c.context, out, packed, back, sizeof(back));
	// ENet's own range coder stores no length and may decode a byte or two
	// past the end; its datagram reader ignores a tail shorter than a
	// command header. Our codecs give the bytes back exactly.
	const size_t slack = p_range_coder ? sizeof(ENetProtocolCommandHeader) - 1 : 0;
	if (unpacked < p_len || unpacked > p_len + slack || memcmp(back, p_bytes, p_len) != 0) {
		__builtin_trap();
	}
}

bool check_leaks = false;

void run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > (1 << 16)) {
		return;
	}
	const uint8_t config = p_data[0];
	Reader in{ p_data + 1, p_size - 1 };
	const bool as_server = config & 1;
	const uint64_t live = Memory::get_live_blocks();
	{
		Ref<NetworkedMultiplayerENet> peer;
		peer.instance();
		Meddler *meddler = znew(Meddler);
		meddler->peer = peer.ptr();
		(void)peer->set_bind_ip(IPAddress("127.0.0.1"));
		peer->set_compression_mode((NetworkedMultiplayerENet::CompressionMode)(((config >> 1) & 7) % 5));
		peer->set_server_relay_enabled(config & 16);
		const int channels = (config & 128) ? 4 : 3;
		peer->set_channel_count(channels);
		if (config & 32) {
			(void)peer->connect("peer_connected", meddler, "on_connected");
		}
		if (config & 64) {
			(void)peer->connect("peer_disconnected", meddler, "on_gone");
			(void)peer->connect("server_disconnected", meddler, "on_server_gone");
		}
		Error err = as_server ? peer->create_server(0, SLOTS) : peer->create_client("127.0.0.1", sink_port);
		if (err != OK) {
			__builtin_trap();
		}
		ENetHost *host = ENetEventAccess::host(*peer.ptr());
		revive(host, (size_t)channels);
		for (size_t i = 0; i < host->peerCount; i++) {
			host->peers[i].state = ENET_PEER_STATE_CONNECTED;
		}
		// Which slots ENet has reported connected and not yet disconnected.
		bool announced[SLOTS] = {};

		for (int ops = 0; ops < 256 && in.more() && peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED; ops++) {
			host = ENetEventAccess::host(*peer.ptr());
			const uint8_t op = in.u8();
			const int slot = (int)(in.u8() % host->peerCount);
			ENetPeer *via = &host->peers[slot];
			ENetEvent ev = {};
			ev.peer = via;
			switch (op % 8) {
				case 0: { // connect, with connect data
					const uint32_t data = in.u32();
					if (announced[slot] && receiving(via)) {
						break; // ENet reports a connection once
					}
					revive(host, (size_t)channels);
					if (!receiving(via)) {
						break;
					}
					announced[slot] = true;
					ev.type = ENET_EVENT_TYPE_CONNECT;
					// A client's connect event carries no data of the server's.
					ev.data = as_server ? data : (op & 8 ? data : 0);
					ENetEventAccess::handle(*peer.ptr(), ev);
				} break;
				case 1: { // disconnect
					if (!announced[slot] || !receiving(via)) {
						break;
					}
					announced[slot] = false;
					// ENet resets the peer before it reports the event.
					enet_peer_reset(via);
					ev.type = ENET_EVENT_TYPE_DISCONNECT;
					ev.data = in.u32();
					ENetEventAccess::handle(*peer.ptr(), ev);
				} break;
				case 2:
				case 3:
				case 4: { // a packet
					const uint8_t channel = in.u8();
					const uint8_t *bytes = nullptr;
					size_t len = in.take(in.u16() & 0x3FF, &bytes);
					if (!announced[slot] || !receiving(via)) {
						break;
					}
					ENetPacket *packet = enet_packet_create(bytes, len, (op & 16) ? ENET_PACKET_FLAG_RELIABLE : 0);
					if (!packet) {
						__builtin_trap();
					}
					ev.type = ENET_EVENT_TYPE_RECEIVE;
					// Mostly the channels in use; now and then one beyond them.
					ev.channelID = (op & 32) ? channel : (enet_uint8)(channel % channels);
					ev.packet = packet;
					ENetEventAccess::handle(*peer.ptr(), ev);
				} break;
				case 5: { // the game reads what is queued
					const int n = in.u8() & 7;
					for (int i = 0; i < n && peer->get_available_packet_count() > 0; i++) {
						const int from = peer->get_packet_peer();
						if (from < 1 || (as_server && from == 1)) {
							__builtin_trap();
						}
						const uint8_t *buf = nullptr;
						int size = -1;
						if (peer->get_packet(&buf, size) != OK || size < 0) {
							__builtin_trap();
						}
						volatile uint8_t sum = 0;
						for (int k = 0; k < size; k++) {
							sum = sum + buf[k];
						}
						(void)peer->get_last_packet_channel();
					}
				} break;
				case 6: { // the game sends
					peer->set_target_peer((int)in.u32());
					peer->set_transfer_mode((NetworkedMultiplayerPeer::TransferMode)((op >> 3) % 3));
					const uint8_t *bytes = nullptr;
					size_t len = in.take(in.u8(), &bytes);
					(void)peer->put_packet(bytes, (int)len);
				} break;
				case 7: { // one datagram for the compressor; or a kick
					if (op & 8) {
						if (as_server && peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
							peer->disconnect_peer((int)in.u32(), op & 16);
						}
						break;
					}
					const uint8_t split = in.u8();
					const uint8_t *bytes = nullptr;
					size_t len = in.take(in.u16() & 0x1FFF, &bytes);
					check_compressor(host, bytes, len, split, peer->get_compression_mode() == NetworkedMultiplayerENet::COMPRESS_RANGE_CODER);
				} break;
			}
		}
		if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED || ENetEventAccess::host(*peer.ptr())) {
			if (ENetEventAccess::host(*peer.ptr())) {
				peer->close_connection(0);
			}
		}
		peer.unref();
		zdelete(meddler);
	}
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// The peer reports every refused packet; FUZZ_VERBOSE=1 shows them.
	static OS_Server os;
	const bool verbose = getenv("FUZZ_VERBOSE") != nullptr;
	os.set_stdout_enabled(verbose);
	os.set_stderr_enabled(verbose);
	if (!verbose) {
		_err_error_exists_suppress++;
	}
	StringName::setup();
	register_core_types();
	register_enet_types();
	ClassDB::register_class<Meddler>();
	atexit([] {
		unregister_enet_types();
		unregister_core_types();
		StringName::cleanup();
	});
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(a);
	if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof(a)) != 0 || getsockname(fd, (sockaddr *)&a, &len) != 0) {
		abort();
	}
	sink_port = ntohs(a.sin_port);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process (names,
		// signal bindings); only later runs must give every block back.
		const uint8_t warm_up[] = { 0x71, 0, 0, 2, 0, 0, 0, 2, 0, 1, 9, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 7 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	run_one(p_data, p_size);
	return 0;
}
