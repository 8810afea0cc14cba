// A server and clients in one process over 127.0.0.1, and raw ENet hosts
// playing hostile clients and a hostile server. Everything is polled from
// this thread until a condition holds; only a failure meets the deadline.
#include "modules/enet/networked_multiplayer_enet.h"

#include "core/io/net_traffic.h"
#include "core/object/class_db.h"
#include "core/os/input_wait.h"
#include "core/os/os.h"
#include "modules/enet/register_types.h"
#include "platform/headless/os_server.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records signals as "tag:arguments" lines.
class Recorder : public Object {
	ZVCLASS(Recorder, Object);

public:
	std::vector<std::string> events;
	std::function<void(const std::string &, int)> on_id_hook;

	void on_id(int p_id, const String &p_tag) {
		std::string tag = p_tag.utf8().get_data();
		events.push_back(tag + ":" + std::to_string(p_id));
		if (on_id_hook) {
			on_id_hook(tag, p_id);
		}
	}
	void on_event(const String &p_tag) { events.push_back(p_tag.utf8().get_data()); }

	bool has(const std::string &p_event) const {
		for (const std::string &e : events) {
			if (e == p_event) {
				return true;
			}
		}
		return false;
	}

	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("on_id", "id", "tag"), &Recorder::on_id);
		ClassDB::bind_method(ZV_METHOD("on_event", "tag"), &Recorder::on_event);
	}
};

class ErrorLines {
	ErrorHandlerList handler;

	static void record(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
		((ErrorLines *)p_self)->lines.push_back(std::string(p_error) + " " + p_message);
	}

public:
	std::vector<std::string> lines;
	bool has(const std::string &p_text) const {
		for (const std::string &l : lines) {
			if (l.find(p_text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	ErrorLines() {
		handler.errfunc = &ErrorLines::record;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorLines() { remove_error_handler(&handler); }
};

int free_udp_port() {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = 0;
	bind(fd, (sockaddr *)&a, sizeof(a));
	socklen_t len = sizeof(a);
	getsockname(fd, (sockaddr *)&a, &len);
	close(fd);
	return ntohs(a.sin_port);
}

void put_u32(uint8_t *p, uint32_t v) {
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

// A plain ENet host: a client with chosen connect data, or a server.
struct RawHost {
	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;
	bool connected = false;
	bool disconnected = false;
	struct Received {
		int channel;
		std::vector<uint8_t> data;
		uint32_t flags = 0; // How ENet delivered it: reliable, unsequenced or neither.
	};
	std::vector<Received> received;

	void connect(int p_port, uint32_t p_data) {
		host = enet_host_create(nullptr, 1, 3, 0, 0);
		ENetAddress a;
		enet_address_set_host_ip(&a, "127.0.0.1");
		a.port = (enet_uint16)p_port;
		peer = enet_host_connect(host, &a, 3, p_data);
	}
	void listen(int p_port) {
		ENetAddress a;
		enet_address_set_host_ip(&a, "127.0.0.1");
		a.port = (enet_uint16)p_port;
		host = enet_host_create(&a, 4, 3, 0, 0);
	}
	void service() {
		ENetEvent ev;
		while (host && enet_host_service(host, &ev, 0) > 0) {
			if (ev.type == ENET_EVENT_TYPE_CONNECT) {
				connected = true;
				peer = ev.peer;
			} else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
				disconnected = true;
			} else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
				received.push_back({ ev.channelID, std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength), ev.packet->flags });
				enet_packet_destroy(ev.packet);
			}
		}
	}
	void send(int p_channel, const std::vector<uint8_t> &p_bytes) {
		ENetPacket *pk = enet_packet_create(p_bytes.data(), p_bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		if (enet_peer_send(peer, (enet_uint8)p_channel, pk) < 0) {
			enet_packet_destroy(pk);
		}
		enet_host_flush(host);
	}
	~RawHost() {
		if (host) {
			enet_host_destroy(host);
		}
	}
};

std::vector<uint8_t> data_packet(uint32_t p_source, uint32_t p_target, const std::string &p_payload) {
	std::vector<uint8_t> out(8 + p_payload.size());
	put_u32(out.data(), p_source);
	put_u32(out.data() + 4, p_target);
	memcpy(out.data() + 8, p_payload.data(), p_payload.size());
	return out;
}

std::string take(const Ref<NetworkedMultiplayerENet> &p_peer) {
	const uint8_t *buf = nullptr;
	int size = 0;
	if (p_peer->get_packet(&buf, size) != OK) {
		return "<none>";
	}
	return std::string((const char *)buf, (size_t)size);
}

class ENetPeerTest : public testing::Test {
protected:
	OS_Server os;
	int port = 0;
	Ref<NetworkedMultiplayerENet> server;
	std::vector<Ref<NetworkedMultiplayerENet>> clients;
	std::vector<RawHost *> raws;
	Recorder *rec = nullptr;

	void SetUp() override {
		static bool registered = false;
		if (!registered) {
			register_enet_types();
			ClassDB::register_class<Recorder>();
			registered = true;
		}
		port = free_udp_port();
		rec = znew(Recorder);
		server.instance();
	}
	void TearDown() override {
		for (RawHost *r : raws) {
			delete r;
		}
		clients.clear();
		server.unref();
		zdelete(rec);
	}

	void watch(const Ref<NetworkedMultiplayerENet> &p_peer, const std::string &p_name) {
		String n = p_name.c_str();
		(void)p_peer->connect("peer_connected", rec, "on_id", varray(n + " connected"));
		(void)p_peer->connect("peer_disconnected", rec, "on_id", varray(n + " disconnected"));
		(void)p_peer->connect("connection_succeeded", rec, "on_event", varray(n + " succeeded"));
		(void)p_peer->connect("connection_failed", rec, "on_event", varray(n + " failed"));
		(void)p_peer->connect("server_disconnected", rec, "on_event", varray(n + " server gone"));
	}

	void start_server(bool p_relay = true, int p_compression = 0) {
		server->set_server_relay_enabled(p_relay);
		server->set_compression_mode((NetworkedMultiplayerENet::CompressionMode)p_compression);
		ASSERT_EQ(server->set_bind_ip(IPAddress("127.0.0.1")), OK);
		ASSERT_EQ(server->create_server(port, 8), OK);
		watch(server, "S");
	}

	Ref<NetworkedMultiplayerENet> add_client(const std::string &p_name, int p_compression = 0, int p_channels = 3) {
		Ref<NetworkedMultiplayerENet> c;
		c.instance();
		c->set_channel_count(p_channels);
		c->set_compression_mode((NetworkedMultiplayerENet::CompressionMode)p_compression);
		EXPECT_EQ(c->create_client("127.0.0.1", port), OK);
		watch(c, p_name);
		clients.push_back(c);
		return c;
	}

	RawHost *add_raw() {
		raws.push_back(new RawHost);
		return raws.back();
	}

	void pump_once() {
		if (server->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
			server->poll();
		}
		for (Ref<NetworkedMultiplayerENet> &c : clients) {
			if (c->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				c->poll();
			}
		}
		for (RawHost *r : raws) {
			r->service();
		}
		os.delay_usec(500);
	}

	// Polls everything until p_done holds; false after p_msec (by default
	// the tests' generous cap on any wait).
	bool pump(const std::function<bool()> &p_done, int p_msec = 0) {
		uint64_t end = os.get_ticks_usec() + (p_msec > 0 ? (uint64_t)p_msec * 1000 : zv_test_wait_usec());
		while (os.get_ticks_usec() < end) {
			pump_once();
			if (p_done()) {
				return true;
			}
		}
		return false;
	}
	// Polls for a while, for checks that something does not happen.
	void settle(int p_msec = 150) {
		pump([] { return false; }, p_msec);
	}

	bool connected(const Ref<NetworkedMultiplayerENet> &p_c) {
		return p_c->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
	}

	void send(const Ref<NetworkedMultiplayerENet> &p_from, int p_target, const std::string &p_payload) {
		p_from->set_target_peer(p_target);
		EXPECT_EQ(p_from->put_packet((const uint8_t *)p_payload.data(), (int)p_payload.size()), OK);
	}

	// Sends until p_arrived holds. ENet may drop an unreliable packet on
	// purpose (its throttle does when round trips swing, as on a loaded
	// machine), so unreliable sends are repeated every 100 ms; a reliable one
	// is sent once. Whatever copies arrive are the same packet.
	bool send_until(const Ref<NetworkedMultiplayerENet> &p_from, int p_target, const std::string &p_payload,
			const std::function<bool()> &p_arrived) {
		bool reliable = p_from->get_transfer_mode() == NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE;
		uint64_t end = os.get_ticks_usec() + zv_test_wait_usec();
		while (os.get_ticks_usec() < end) {
			send(p_from, p_target, p_payload);
			if (pump(p_arrived, reliable ? 0 : 100)) {
				return true;
			}
			if (reliable) {
				return false;
			}
		}
		return false;
	}
};

TEST_F(ENetPeerTest, ParameterChecks) {
	ErrorLines errors;
	struct Case {
		int port, max_clients, in_bw, out_bw;
		Error expected;
	};
	const Case server_cases[] = {
		{ -1, 32, 0, 0, ERR_INVALID_PARAMETER },
		{ 65536, 32, 0, 0, ERR_INVALID_PARAMETER },
		{ port, 0, 0, 0, ERR_INVALID_PARAMETER },
		{ port, 4096, 0, 0, ERR_INVALID_PARAMETER },
		{ port, 5000, 0, 0, ERR_INVALID_PARAMETER },
		{ port, 32, -1, 0, ERR_INVALID_PARAMETER },
		{ port, 32, 0, -1, ERR_INVALID_PARAMETER },
	};
	for (const Case &c : server_cases) {
		SCOPED_TRACE(std::to_string(c.port) + " " + std::to_string(c.max_clients));
		EXPECT_EQ(server->create_server(c.port, c.max_clients, c.in_bw, c.out_bw), c.expected);
		EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}

	Ref<NetworkedMultiplayerENet> c;
	c.instance();
	struct ClientCase {
		const char *address;
		int port, client_port;
		Error expected;
	};
	const ClientCase client_cases[] = {
		{ "127.0.0.1", -1, 0, ERR_INVALID_PARAMETER },
		{ "127.0.0.1", 65536, 0, ERR_INVALID_PARAMETER },
		{ "127.0.0.1", port, -1, ERR_INVALID_PARAMETER },
		{ "127.0.0.1", port, 65536, ERR_INVALID_PARAMETER },
		// IPv4-only library: an IPv6 server address is refused, not mis-sent.
		{ "::1", port, 0, ERR_INVALID_PARAMETER },
		{ "*", port, 0, ERR_CANT_RESOLVE },
	};
	for (const ClientCase &cc : client_cases) {
		SCOPED_TRACE(cc.address);
		EXPECT_EQ(c->create_client(cc.address, cc.port, 0, 0, cc.client_port), cc.expected);
		EXPECT_EQ(c->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}

	EXPECT_EQ(server->set_bind_ip(IPAddress("::1")), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errors.has("IPv4 addresses only"));
	EXPECT_EQ(server->set_bind_ip(IPAddress("not an address")), ERR_INVALID_PARAMETER);

	server->set_channel_count(2);
	EXPECT_EQ(server->get_channel_count(), 3);
	server->set_channel_count(5);
	EXPECT_EQ(server->get_channel_count(), 5);
	// With 5 channels: -1 (none) to 4 are kept, anything else is refused
	// and leaves the last good value.
	struct ChannelCase {
		int set;
		int kept;
	};
	const ChannelCase channel_cases[] = {
		{ 4, 4 },
		{ 5, 4 },
		{ 0, 0 },
		{ -2, 0 },
		{ 1, 1 },
		{ -1, -1 },
		{ 99, -1 },
	};
	for (const ChannelCase &cc : channel_cases) {
		SCOPED_TRACE(cc.set);
		server->set_transfer_channel(cc.set);
		EXPECT_EQ(server->get_transfer_channel(), cc.kept);
	}

	ASSERT_EQ(server->create_server(port), OK);
	EXPECT_EQ(server->create_server(port), ERR_ALREADY_IN_USE);
	server->set_channel_count(6);
	server->set_server_relay_enabled(false);
	EXPECT_EQ(server->get_channel_count(), 5);
	EXPECT_TRUE(server->is_server_relay_enabled());
	EXPECT_EQ(server->get_unique_id(), 1);
	EXPECT_EQ(server->get_max_packet_size(), 1 << 24);

	std::vector<uint8_t> big((size_t)(1 << 24) + 1);
	server->set_target_peer(0);
	EXPECT_EQ(server->put_packet(big.data(), (int)big.size()), ERR_INVALID_PARAMETER);
	server->set_target_peer(INT_MIN);
	EXPECT_EQ(server->put_packet(big.data(), 4), ERR_INVALID_PARAMETER);
	server->set_target_peer(77);
	EXPECT_EQ(server->put_packet(big.data(), 4), ERR_INVALID_PARAMETER);

	server->close_connection();
	EXPECT_EQ(server->get_unique_id(), 0);
	EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	EXPECT_EQ(server->put_packet(big.data(), 4), ERR_UNCONFIGURED);
}

TEST_F(ENetPeerTest, RelayAnnouncesPeersAndCarriesEveryModeAndChannel) {
	server->set_channel_count(4);
	start_server(true);
	Ref<NetworkedMultiplayerENet> a = add_client("A", 0, 4);
	ASSERT_TRUE(pump([&] { return connected(a); }));
	Ref<NetworkedMultiplayerENet> b = add_client("B", 0, 4);
	int ida = a->get_unique_id(), idb = 0;
	ASSERT_TRUE(pump([&] { return connected(b) && rec->has("A connected:" + std::to_string(b->get_unique_id())); }));
	idb = b->get_unique_id();

	EXPECT_TRUE(rec->has("A succeeded"));
	EXPECT_TRUE(rec->has("A connected:1"));
	EXPECT_TRUE(rec->has("B connected:1"));
	EXPECT_TRUE(rec->has("B connected:" + std::to_string(ida)));
	EXPECT_TRUE(rec->has("S connected:" + std::to_string(ida)));
	EXPECT_TRUE(rec->has("S connected:" + std::to_string(idb)));
	EXPECT_FALSE(a->is_server());
	EXPECT_EQ(server->get_peer_address(ida), IPAddress("127.0.0.1"));
	EXPECT_NE(server->get_peer_port(ida), 0);
	EXPECT_EQ(a->get_peer_port(1), port);

	struct Case {
		NetworkedMultiplayerPeer::TransferMode mode;
		int transfer_channel;
		int expected_channel;
	};
	const Case cases[] = {
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, -1, 1 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, -1, 2 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, -1, 2 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, 3, 3 },
		// Channel 0 overrides nothing: the mode's channel is used.
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, 0, 1 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, 0, 2 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, 3, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.expected_channel);
		a->set_transfer_mode(c.mode);
		a->set_transfer_channel(c.transfer_channel);
		// A to B goes through the server, which keeps nothing of it.
		ASSERT_TRUE(send_until(a, idb, "to b", [&] { return b->get_available_packet_count() > 0; }));
		EXPECT_EQ(b->get_packet_peer(), ida);
		EXPECT_EQ(b->get_packet_channel(), c.expected_channel);
		EXPECT_EQ(take(b), "to b");
		EXPECT_EQ(b->get_last_packet_channel(), c.expected_channel);
		EXPECT_EQ(server->get_available_packet_count(), 0);
		// Copies of a repeated unreliable send, late ones included.
		if (c.mode != NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE) {
			settle(50);
		}
		while (b->get_available_packet_count() > 0) {
			EXPECT_EQ(b->get_packet_peer(), ida);
			EXPECT_EQ(take(b), "to b");
		}
	}
	a->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	a->set_transfer_channel(-1);

	// Everybody but the server.
	send(a, -1, "not the server");
	ASSERT_TRUE(pump([&] { return b->get_available_packet_count() > 0; }));
	settle();
	EXPECT_EQ(server->get_available_packet_count(), 0);
	EXPECT_EQ(take(b), "not the server");
	// Everybody: server and B, never back to A.
	send(a, 0, "all");
	ASSERT_TRUE(pump([&] { return b->get_available_packet_count() > 0 && server->get_available_packet_count() > 0; }));
	EXPECT_EQ(server->get_packet_peer(), ida);
	EXPECT_EQ(take(server), "all");
	EXPECT_EQ(take(b), "all");
	// Server broadcast excluding B.
	send(server, -idb, "not b");
	ASSERT_TRUE(pump([&] { return a->get_available_packet_count() > 0; }));
	settle();
	EXPECT_EQ(a->get_packet_peer(), 1);
	EXPECT_EQ(take(a), "not b");
	EXPECT_EQ(b->get_available_packet_count(), 0);
	EXPECT_EQ(a->get_available_packet_count(), 0);

	// Graceful kick: the event tells the other client.
	server->disconnect_peer(idb);
	ASSERT_TRUE(pump([&] { return rec->has("A disconnected:" + std::to_string(idb)); }));
	EXPECT_TRUE(rec->has("S disconnected:" + std::to_string(idb)));
	EXPECT_TRUE(pump([&] { return rec->has("B server gone"); }));
	EXPECT_EQ(b->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	// Closing the server: the client hears of it, the server emits nothing.
	size_t before = rec->events.size();
	server->close_connection();
	for (size_t i = before; i < rec->events.size(); i++) {
		EXPECT_NE(rec->events[i].rfind("S ", 0), 0u) << rec->events[i];
	}
	EXPECT_TRUE(pump([&] { return rec->has("A server gone"); }));
	EXPECT_EQ(a->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
}

TEST_F(ENetPeerTest, RelayOffDropsClientToClientAndAnnouncesNobody) {
	ErrorLines errors;
	start_server(false);
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	Ref<NetworkedMultiplayerENet> b = add_client("B");
	ASSERT_TRUE(pump([&] { return connected(a) && connected(b); }));
	settle();
	int idb = b->get_unique_id();
	EXPECT_FALSE(rec->has("A connected:" + std::to_string(idb)));
	// A knows nobody but the server.
	a->set_target_peer(idb);
	EXPECT_EQ(a->put_packet((const uint8_t *)"x", 1), ERR_INVALID_PARAMETER);
	// Without relay only a packet for the server itself is taken; one for
	// everybody, or everybody but someone, reaches nobody.
	struct Case {
		int target;
		bool server_gets_it;
	};
	const Case cases[] = {
		{ 0, false },
		{ -1, false },
		{ 1, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.target);
		send(a, c.target, "from a");
		// A marker for the server behind it: once the marker is there, the
		// packet before it has been handled.
		send(a, 1, "marker");
		ASSERT_TRUE(pump([&] { return server->get_available_packet_count() >= (c.server_gets_it ? 2 : 1); }));
		settle();
		EXPECT_EQ(server->get_available_packet_count(), c.server_gets_it ? 2 : 1);
		if (c.server_gets_it) {
			EXPECT_EQ(server->get_packet_peer(), a->get_unique_id());
			EXPECT_EQ(take(server), "from a");
		}
		EXPECT_EQ(take(server), "marker");
		EXPECT_EQ(b->get_available_packet_count(), 0);
	}

	// Kicking now: no event follows; the server forgets the peer at once.
	server->disconnect_peer(idb, true);
	EXPECT_TRUE(rec->has("S disconnected:" + std::to_string(idb)));
	EXPECT_TRUE(pump([&] { return rec->has("B server gone"); }));
	server->disconnect_peer(idb, true);
	EXPECT_TRUE(errors.has("not found in the list of peers"));
}

TEST_F(ENetPeerTest, EveryCompressionModeCarriesPackets) {
	for (int mode = 0; mode <= NetworkedMultiplayerENet::COMPRESS_ZSTD; mode++) {
		SCOPED_TRACE(mode);
		server.unref();
		server.instance();
		clients.clear();
		port = free_udp_port();
		start_server(true, mode);
		Ref<NetworkedMultiplayerENet> a = add_client("A", mode);
		ASSERT_TRUE(pump([&] { return connected(a); }));
		std::string payload;
		for (int i = 0; i < 300; i++) {
			payload += "compressible " + std::to_string(i % 7) + " ";
		}
		send(a, 1, payload);
		ASSERT_TRUE(pump([&] { return server->get_available_packet_count() > 0; }));
		EXPECT_EQ(take(server), payload);
		send(server, a->get_unique_id(), payload);
		ASSERT_TRUE(pump([&] { return a->get_available_packet_count() > 0; }));
		EXPECT_EQ(take(a), payload);
		server->close_connection();
	}
}

TEST_F(ENetPeerTest, RefusedClientIsNeverToldItConnected) {
	start_server();
	server->set_refuse_new_connections(true);
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return rec->has("A failed"); }));
	settle();
	EXPECT_FALSE(rec->has("A succeeded"));
	EXPECT_FALSE(rec->has("A connected:1"));
	EXPECT_EQ(rec->events.size(), 1u);
}

// Raw clients claim ids they may not have; each is turned away and nobody
// else hears of it.
TEST_F(ENetPeerTest, HostileConnectDataIsRefused) {
	start_server();
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return connected(a); }));
	uint32_t taken = (uint32_t)a->get_unique_id();
	const uint32_t claims[] = { 0, 1, 0x80000000u, 0xFFFFFFFFu, taken };
	for (uint32_t claim : claims) {
		SCOPED_TRACE(claim);
		ErrorLines errors;
		RawHost *r = add_raw();
		r->connect(port, claim);
		ASSERT_TRUE(pump([&] { return r->disconnected; }));
		EXPECT_TRUE(r->received.empty());
	}
	settle();
	ASSERT_EQ(rec->events.size(), 3u); // S connected:A, A connected:1, A succeeded
	EXPECT_TRUE(connected(a));
}

TEST_F(ENetPeerTest, ForgedAndMalformedPacketsAreDroppedOneLineEach) {
	start_server();
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return connected(a); }));
	uint32_t ida = (uint32_t)a->get_unique_id();
	RawHost *r = add_raw();
	const uint32_t rid = 12345;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("A connected:" + std::to_string(rid)); }));

	struct Case {
		const char *what;
		int channel;
		std::vector<uint8_t> bytes;
		const char *error;
	};
	const Case cases[] = {
		{ "empty", 1, {}, "shorter than its 8-byte header" },
		{ "7 bytes", 1, { 1, 2, 3, 4, 5, 6, 7 }, "shorter than its 8-byte header" },
		{ "source of another peer", 1, data_packet(ida, 1, "x"), "with the source id" },
		{ "source of the server", 1, data_packet(1, 0, "x"), "with the source id" },
		{ "unknown target", 1, data_packet(rid, 999, "x"), "to the unknown peer 999" },
		{ "target INT_MIN", 1, data_packet(rid, 0x80000000u, "x"), "with the target id" },
		{ "excluding nobody", 1, data_packet(rid, (uint32_t)-999, "x"), "excluding the unknown peer 999" },
		{ "system channel", 0, { 0, 0, 0, 0, 1, 0, 0, 0 }, "sent on the system channel" },
		{ "beyond the channels", 2, {}, nullptr },
	};
	for (const Case &c : cases) {
		if (!c.error) {
			continue;
		}
		SCOPED_TRACE(c.what);
		ErrorLines errors;
		r->send(c.channel, c.bytes);
		settle(60);
		EXPECT_EQ(errors.lines.size(), 1u);
		EXPECT_TRUE(errors.has(c.error));
	}
	EXPECT_EQ(server->get_available_packet_count(), 0);
	EXPECT_EQ(a->get_available_packet_count(), 0);
	// A forged "added 1" never reaches A as a system message, and the
	// connection still works.
	r->send(1, data_packet(rid, 1, "still here"));
	ASSERT_TRUE(pump([&] { return server->get_available_packet_count() > 0; }));
	EXPECT_EQ(server->get_packet_peer(), (int)rid);
	EXPECT_EQ(take(server), "still here");
}

// A hostile server: system messages a client must not believe.
TEST_F(ENetPeerTest, ClientDistrustsSystemMessages) {
	RawHost *fake = add_raw();
	fake->listen(port);
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return fake->connected; }));
	std::vector<uint8_t> msg(8);
	auto sys = [&](uint32_t p_message, uint32_t p_id) {
		put_u32(msg.data(), p_message);
		put_u32(msg.data() + 4, p_id);
		fake->send(0, msg);
	};
	// A server that does not say "accepted" announces peers only to the
	// clients it accepted; a late "accepted" after that is taken silently.
	sys(0, 55);
	ASSERT_TRUE(pump([&] { return connected(a) && rec->has("A connected:55"); }));
	sys(2, 0);
	int self = a->get_unique_id();
	const uint32_t bogus[][2] = { { 0, 1 }, { 1, 1 }, { 0, 0 }, { 0, 0x80000000u }, { 0, (uint32_t)self }, { 1, 77 }, { 9, 5 } };
	ErrorLines errors;
	for (const auto &b : bogus) {
		sys(b[0], b[1]);
	}
	settle();
	EXPECT_EQ(errors.lines.size(), std::size(bogus));
	EXPECT_EQ(rec->events, (std::vector<std::string>{ "A connected:1", "A succeeded", "A connected:55" }));
	sys(0, 77);
	ASSERT_TRUE(pump([&] { return rec->has("A connected:77"); }));
	sys(0, 77);
	settle(60);
	EXPECT_EQ(rec->events.size(), 4u);
	std::vector<uint8_t> shorty = { 0, 0, 0 };
	fake->send(0, shorty);
	fake->send(1, shorty);
	settle(60);
	EXPECT_TRUE(connected(a));
	EXPECT_EQ(a->get_available_packet_count(), 0);
}

// A server that never says "accepted": its client counts as connected once
// the server sends it data, or once the connection has lasted the grace
// without being turned away.
TEST_F(ENetPeerTest, ServersThatDoNotSayAcceptedStillConnectTheirClients) {
	RawHost *fake = add_raw();
	fake->listen(port);
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return fake->connected; }));
	uint64_t handshake = os.get_ticks_usec();
	EXPECT_FALSE(connected(a));
	ASSERT_TRUE(pump([&] { return connected(a); }));
	EXPECT_GE(os.get_ticks_usec() - handshake, 400000u);
	EXPECT_EQ(rec->events, (std::vector<std::string>{ "A connected:1", "A succeeded" }));

	RawHost *fake2 = add_raw();
	int port2 = free_udp_port();
	fake2->listen(port2);
	Ref<NetworkedMultiplayerENet> b;
	b.instance();
	watch(b, "B");
	ASSERT_EQ(b->create_client("127.0.0.1", port2), OK);
	clients.push_back(b);
	ASSERT_TRUE(pump([&] { return fake2->connected; }));
	fake2->send(1, data_packet(1, (uint32_t)b->get_unique_id(), "hello"));
	ASSERT_TRUE(pump([&] { return b->get_available_packet_count() > 0; }, 300));
	EXPECT_TRUE(connected(b));
	EXPECT_TRUE(rec->has("B succeeded"));
	EXPECT_EQ(b->get_packet_peer(), 1);
	EXPECT_EQ(take(b), "hello");
}

// Handlers of "peer_connected" kick the new client or close the server in
// the middle of poll.
TEST_F(ENetPeerTest, HandlersMayKickOrCloseInsidePoll) {
	start_server();
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return connected(a); }));
	int ida = a->get_unique_id();
	rec->on_id_hook = [&](const std::string &p_tag, int p_id) {
		if (p_tag == "S connected" && p_id != ida) {
			server->disconnect_peer(p_id, true);
		}
	};
	Ref<NetworkedMultiplayerENet> b = add_client("B");
	ASSERT_TRUE(pump([&] { return rec->has("S disconnected:" + std::to_string(b->get_unique_id())); }));
	int idb = b->get_unique_id();
	// A may have heard of B, but then of its leaving too: no ghost.
	ASSERT_TRUE(pump([&] { return !rec->has("A connected:" + std::to_string(idb)) || rec->has("A disconnected:" + std::to_string(idb)); }));
	settle();
	std::vector<uint8_t> probe = { 1 };
	a->set_target_peer(idb);
	EXPECT_EQ(a->put_packet(probe.data(), 1), ERR_INVALID_PARAMETER);

	// Closing, and dropping the last reference, from inside the handler.
	Ref<NetworkedMultiplayerENet> c;
	c.instance();
	ASSERT_EQ(c->create_client("127.0.0.1", port), OK);
	NetworkedMultiplayerENet *raw_server = server.ptr();
	Ref<NetworkedMultiplayerENet> keep = server;
	server.unref();
	rec->on_id_hook = [&](const std::string &p_tag, int) {
		if (p_tag == "S connected") {
			raw_server->close_connection();
			keep.unref();
		}
	};
	uint64_t end = os.get_ticks_usec() + zv_test_wait_usec();
	while (keep.is_valid() && os.get_ticks_usec() < end) {
		keep->poll();
		for (Ref<NetworkedMultiplayerENet> p : { c, a }) {
			if (p->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				p->poll();
			}
		}
		os.delay_usec(500);
	}
	EXPECT_FALSE(keep.is_valid());
	server.instance(); // for TearDown
}

} // namespace

namespace {

// Nobody reads the server's queue while one client floods it: the queue
// stops at the per-peer cap instead of growing.
TEST_F(ENetPeerTest, FloodFromOnePeerIsCapped) {
	start_server();
	RawHost *r = add_raw();
	const uint32_t rid = 4242;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("S connected:" + std::to_string(rid)); }));
	const int extra = 20;
	const int total = NetworkedMultiplayerENet::MAX_QUEUED_PACKETS_PER_PEER + extra;
	std::vector<uint8_t> bytes = data_packet(rid, 1, "f");
	ErrorLines errors;
	for (int i = 0; i < total; i++) {
		ENetPacket *pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
		ASSERT_EQ(enet_peer_send(r->peer, 1, pk), 0);
		if (i % 256 == 255) {
			pump_once();
		}
	}
	enet_host_flush(r->host);
	ASSERT_TRUE(pump([&] { return errors.lines.size() >= (size_t)extra; }));
	EXPECT_EQ(server->get_available_packet_count(), NetworkedMultiplayerENet::MAX_QUEUED_PACKETS_PER_PEER);
	EXPECT_TRUE(errors.has("waiting to be read; dropped"));
	// Reading makes room again.
	EXPECT_EQ(take(server), "f");
	r->send(1, bytes);
	ASSERT_TRUE(pump([&] { return server->get_available_packet_count() == NetworkedMultiplayerENet::MAX_QUEUED_PACKETS_PER_PEER; }));
}

// ENet's limit is the largest payload plus the header: a packet of exactly
// that size arrives whole; one byte more is refused by the library when its
// first fragment comes in, before anything is gathered, so nothing of it is
// ever queued, though it was given twice the time the first one took.
TEST_F(ENetPeerTest, IncomingPacketsAboveTheLimitAreRefused) {
	start_server();
	RawHost *r = add_raw();
	const uint32_t rid = 5151;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("S connected:" + std::to_string(rid)); }));
	const size_t largest = (size_t)NetworkedMultiplayerENet::MAX_PACKET_SIZE + NetworkedMultiplayerENet::HEADER_SIZE;
	auto send_sized = [&](size_t p_size) {
		std::vector<uint8_t> bytes(p_size, 0x5A);
		put_u32(bytes.data(), rid);
		put_u32(bytes.data() + 4, 1);
		r->send(1, bytes);
	};
	uint64_t begin = os.get_ticks_usec();
	send_sized(largest);
	ASSERT_TRUE(pump([&] { return server->get_available_packet_count() > 0; }));
	const int took_msec = (int)((os.get_ticks_usec() - begin) / 1000);
	const uint8_t *buf = nullptr;
	int got = 0;
	ASSERT_EQ(server->get_packet(&buf, got), OK);
	EXPECT_EQ(got, NetworkedMultiplayerENet::MAX_PACKET_SIZE);
	EXPECT_EQ(buf[0], 0x5A);
	EXPECT_EQ(buf[got - 1], 0x5A);

	send_sized(largest + 1);
	EXPECT_FALSE(pump([&] { return server->get_available_packet_count() > 0; }, MAX(2 * took_msec, 500)));
}

// The peer's socket ends the frame loop's sleep when a datagram arrives, and
// wakes it only once until the peer has polled; a closed peer leaves the wait.
TEST_F(ENetPeerTest, IncomingDatagramEndsTheFrameSleep) {
	start_server();
	RawHost *r = add_raw();
	const uint32_t rid = 6161;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("S connected:" + std::to_string(rid)); }));
	settle();
	server->poll();
	ASSERT_EQ(server->get_available_packet_count(), 0);

	r->send(1, data_packet(rid, 1, "wake"));
	// A sleep as long as the tests' cap on any wait ends far sooner.
	uint64_t begin = os.get_ticks_usec();
	os.delay_usec_for_input((uint32_t)zv_test_wait_usec());
	EXPECT_LT(os.get_ticks_usec() - begin, zv_test_wait_usec() / 2);
	// Not read yet: the next sleep is a whole one.
	begin = os.get_ticks_usec();
	os.delay_usec_for_input(20000);
	EXPECT_GE(os.get_ticks_usec() - begin, 20000u);
	server->poll();
	EXPECT_EQ(take(server), "wake");

	server->close_connection();
	EXPECT_EQ(InputWait::first(), nullptr);
}

// A graceful kick only queues ENet's message; the server is not polled
// again, yet the client hears of it, because the loop's sleep sends first.
TEST_F(ENetPeerTest, WhatENetHoldsLeavesBeforeTheFrameSleeps) {
	start_server();
	RawHost *r = add_raw();
	const uint32_t rid = 6262;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("S connected:" + std::to_string(rid)); }));
	settle();
	server->disconnect_peer((int)rid);
	os.delay_usec_for_input(1000);
	// Under ENet's least time-out (5 s of unanswered pings), so only the kick
	// can end the connection here.
	uint64_t end = os.get_ticks_usec() + 4000000;
	while (!r->disconnected && os.get_ticks_usec() < end) {
		r->service();
		os.delay_usec(500);
	}
	EXPECT_TRUE(r->disconnected);
}

// What ENet sends and receives on its own socket reaches the process-wide
// figures behind /metrics: once the exchange has settled, the server counted
// in and out exactly what the raw client's host counted out and in.
TEST_F(ENetPeerTest, TrafficReachesTheServerFigures) {
	const uint64_t packets_in = NetTraffic::packets_in.load();
	const uint64_t packets_out = NetTraffic::packets_out.load();
	const uint64_t bytes_in = NetTraffic::bytes_in.load();
	const uint64_t bytes_out = NetTraffic::bytes_out.load();
	start_server();
	RawHost *r = add_raw();
	const uint32_t rid = 7171;
	r->connect(port, rid);
	ASSERT_TRUE(pump([&] { return rec->has("S connected:" + std::to_string(rid)); }));
	const int count = 20;
	for (int i = 0; i < count; i++) {
		r->send(1, data_packet(rid, 1, "payload " + std::to_string(i)));
	}
	ASSERT_TRUE(pump([&] { return server->get_available_packet_count() == count; }));
	for (int i = 0; i < count; i++) {
		server->set_target_peer((int)rid);
		ASSERT_EQ(server->put_packet((const uint8_t *)"echo", 4), OK);
	}
	ASSERT_TRUE(pump([&] { return r->received.size() >= (size_t)count + 1; })); // and "accepted"
	auto settled = [&] {
		return NetTraffic::packets_in.load() - packets_in == r->host->totalSentPackets &&
				NetTraffic::packets_out.load() - packets_out == r->host->totalReceivedPackets &&
				NetTraffic::bytes_in.load() - bytes_in == r->host->totalSentData &&
				NetTraffic::bytes_out.load() - bytes_out == r->host->totalReceivedData;
	};
	EXPECT_TRUE(pump(settled));
	EXPECT_GE(NetTraffic::packets_in.load() - packets_in, (uint64_t)count / 4);
	EXPECT_GE(NetTraffic::bytes_out.load() - bytes_out, (uint64_t)count * (8 + 4));
}

} // namespace

namespace {

// A compressor that replaces every datagram by bytes no codec accepts.
size_t garbage_compress(void *, const ENetBuffer *, size_t, size_t p_in_limit, enet_uint8 *p_out, size_t p_out_limit) {
	size_t n = MIN(p_out_limit, p_in_limit / 2);
	for (size_t i = 0; i < n; i++) {
		p_out[i] = (enet_uint8)(0xA5 ^ i);
	}
	return n;
}

size_t no_compress(void *, const ENetBuffer *, size_t, size_t, enet_uint8 *, size_t) {
	return 0; // sent as it is
}

Compression::Mode codec_mode = Compression::MODE_ZSTD;

// Reads what the server sends, with the codec the server uses.
size_t codec_decompress(void *, const enet_uint8 *p_in, size_t p_in_size, enet_uint8 *p_out, size_t p_out_limit) {
	int n = Compression::decompress(p_out, (int)p_out_limit, p_in, (int)p_in_size, codec_mode);
	return n > 0 ? (size_t)n : 0;
}

// Datagrams that do not decompress are dropped by ENet; the server stays up.
TEST_F(ENetPeerTest, UndecompressableDatagramsAreDropped) {
	const std::pair<int, Compression::Mode> modes[] = {
		{ NetworkedMultiplayerENet::COMPRESS_FASTLZ, Compression::MODE_FASTLZ },
		{ NetworkedMultiplayerENet::COMPRESS_ZLIB, Compression::MODE_DEFLATE },
		{ NetworkedMultiplayerENet::COMPRESS_ZSTD, Compression::MODE_ZSTD },
	};
	for (const auto &[mode, codec] : modes) {
		SCOPED_TRACE(mode);
		codec_mode = codec;
		server.unref();
		server.instance();
		port = free_udp_port();
		start_server(true, mode);
		RawHost *r = add_raw();
		r->connect(port, 777);
		// ENet uses a compressor only when its context is set.
		ENetCompressor honest = { this, no_compress, codec_decompress, nullptr };
		enet_host_compress(r->host, &honest);
		ASSERT_TRUE(pump([&] { return r->connected && rec->has("S connected:777"); }));
		ENetCompressor bad = { this, garbage_compress, codec_decompress, nullptr };
		enet_host_compress(r->host, &bad);
		std::string big(600, 'z');
		r->send(1, data_packet(777, 1, big));
		settle();
		EXPECT_EQ(server->get_available_packet_count(), 0);
		EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
		server->close_connection();
		rec->events.clear();
	}
}

// With max_clients taken, ENet itself answers no further connection.
TEST_F(ENetPeerTest, MaxClientsIsEnforced) {
	server->set_server_relay_enabled(true);
	ASSERT_EQ(server->set_bind_ip(IPAddress("127.0.0.1")), OK);
	ASSERT_EQ(server->create_server(port, 1), OK);
	watch(server, "S");
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return connected(a); }));
	RawHost *r = add_raw();
	r->connect(port, 5555);
	settle(400);
	EXPECT_FALSE(r->connected);
	EXPECT_FALSE(rec->has("S connected:5555"));
}

} // namespace

// A fresh peer, through the names scripts use: every property and its
// starting value, the signals with their argument counts, the constants,
// and what the id and status queries give before any host exists.
TEST_F(ENetPeerTest, FreshPeerPropertiesSignalsAndConstants) {
	struct Property {
		const char *name;
		Variant value;
	};
	const Property properties[] = {
		{ "compression_mode", (int)NetworkedMultiplayerENet::COMPRESS_NONE },
		{ "transfer_channel", -1 },
		{ "channel_count", 3 },
		{ "always_ordered", false },
		{ "server_relay", true },
		{ "transfer_mode", (int)NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE },
		{ "refuse_new_connections", false },
	};
	for (const Property &p : properties) {
		SCOPED_TRACE(p.name);
		bool valid = false;
		const Variant got = server->get(p.name, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(got, p.value);
	}

	struct Signal {
		const char *name;
		int args;
	};
	const Signal signals[] = {
		{ "peer_connected", 1 },
		{ "peer_disconnected", 1 },
		{ "server_disconnected", 0 },
		{ "connection_succeeded", 0 },
		{ "connection_failed", 0 },
	};
	for (const Signal &s : signals) {
		SCOPED_TRACE(s.name);
		MethodInfo info;
		ASSERT_TRUE(ClassDB::get_signal("NetworkedMultiplayerENet", s.name, &info));
		EXPECT_EQ(info.arguments.size(), s.args);
	}

	struct Constant {
		const char *cls;
		const char *name;
		int value;
	};
	const Constant constants[] = {
		{ "NetworkedMultiplayerENet", "COMPRESS_NONE", 0 },
		{ "NetworkedMultiplayerENet", "COMPRESS_RANGE_CODER", 1 },
		{ "NetworkedMultiplayerENet", "COMPRESS_FASTLZ", 2 },
		{ "NetworkedMultiplayerENet", "COMPRESS_ZLIB", 3 },
		{ "NetworkedMultiplayerENet", "COMPRESS_ZSTD", 4 },
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_UNRELIABLE", 0 },
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_UNRELIABLE_ORDERED", 1 },
		{ "NetworkedMultiplayerPeer", "TRANSFER_MODE_RELIABLE", 2 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_DISCONNECTED", 0 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_CONNECTING", 1 },
		{ "NetworkedMultiplayerPeer", "CONNECTION_CONNECTED", 2 },
		{ "NetworkedMultiplayerPeer", "TARGET_PEER_BROADCAST", 0 },
		{ "NetworkedMultiplayerPeer", "TARGET_PEER_SERVER", 1 },
	};
	for (const Constant &c : constants) {
		SCOPED_TRACE(c.name);
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant(c.cls, c.name, &found), c.value);
		EXPECT_TRUE(found);
	}

	ErrorLines errors;
	EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	EXPECT_EQ(server->get_unique_id(), 0);
	EXPECT_FALSE(server->is_server());
	EXPECT_EQ(server->get_max_packet_size(), 1 << 24);
	EXPECT_TRUE(errors.has("isn't currently active"));
}

// What a client's packet looks like to the server, byte for byte: the
// channel and ENet delivery for each transfer mode (with and without
// always ordered), and the 8-byte header of source and target.
TEST_F(ENetPeerTest, TransferModesPickChannelAndDeliveryAndTheHeaderLeadsThePacket) {
	RawHost *fake = add_raw();
	fake->listen(port);
	Ref<NetworkedMultiplayerENet> a = add_client("A");
	ASSERT_TRUE(pump([&] { return fake->connected; }));
	std::vector<uint8_t> accepted(8);
	put_u32(accepted.data(), 2);
	fake->send(0, accepted);
	ASSERT_TRUE(pump([&] { return connected(a); }));
	const uint32_t self = (uint32_t)a->get_unique_id();

	struct Case {
		NetworkedMultiplayerPeer::TransferMode mode;
		bool always_ordered;
		int target;
		int channel;
		uint32_t flags;
	};
	const Case cases[] = {
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, false, 1, 1, ENET_PACKET_FLAG_RELIABLE },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, true, 0, 1, ENET_PACKET_FLAG_RELIABLE },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, false, 0, 2, ENET_PACKET_FLAG_UNSEQUENCED },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, true, -1, 2, 0 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, false, 1, 2, 0 },
		{ NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, true, 0, 2, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ordered " << c.always_ordered << " target " << c.target);
		settle(50); // Late copies of the case before.
		fake->received.clear();
		a->set_transfer_mode(c.mode);
		a->set_always_ordered(c.always_ordered);
		ASSERT_TRUE(send_until(a, c.target, "hi", [&] { return !fake->received.empty(); }));
		if (c.mode == NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE) {
			ASSERT_EQ(fake->received.size(), 1u);
		}
		std::vector<uint8_t> expected = data_packet(self, (uint32_t)c.target, "hi");
		for (const RawHost::Received &r : fake->received) {
			EXPECT_EQ(r.channel, c.channel);
			EXPECT_EQ(r.flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED), c.flags);
			EXPECT_EQ(r.data, expected);
		}
	}
}
