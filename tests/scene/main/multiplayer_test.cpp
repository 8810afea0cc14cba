// MultiplayerAPI between scene trees over loopback peers: the bytes on the
// wire, path simplification, the rpc and rset modes on both sides, the
// sender id, raw packets and the connection signals.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/script_language.h"
#include "tests/core/variant/variant_test_utils.h"
#include "tests/scene/main/multiplayer_fixture.h"

#include <functional>

using Packet = NetworkedMultiplayerLoopback::Packet;

// Hands out the packets recorded since the last call, in the order they were sent, and leaves the
// record empty. Tests therefore also call it just to drop earlier traffic. The list is copied into
// a vector so that packets can be picked by index.
static std::vector<Packet> sent_by(MultiplayerPeerSide &p_side) {
	std::vector<Packet> out;
	List<Packet> sent = p_side.peer->take_sent();
	for (const List<Packet>::Element *E = sent.front(); E; E = E->next()) {
		out.push_back(E->get());
	}
	return out;
}

// Receives the raw packet signal. Signals are connected by method name, so the receiver has to be
// an Object with its method bound in ClassDB.
class RawSink : public Object {
	ZVCLASS(RawSink, Object);

public:
	// Sender id and bytes of each packet, in order of arrival.
	std::vector<std::pair<int, std::vector<uint8_t>>> got;
	void on_packet(int p_id, const PoolVector<uint8_t> &p_data) {
		// The Read gives access to the pool memory and has to stay alive while the bytes are
		// copied out.
		PoolVector<uint8_t>::Read r = p_data.read();
		got.push_back({ p_id, std::vector<uint8_t>(r.ptr(), r.ptr() + p_data.size()) });
	}

protected:
	static void _bind_methods() { ClassDB::bind_method(ZV_METHOD("on_packet", "id", "packet"), &RawSink::on_packet); }
};

// Writes each connection signal down as a line of text, so one comparison checks which signals
// came, with which id and in what order.
class SignalLog : public Object {
	ZVCLASS(SignalLog, Object);

public:
	std::vector<std::string> log;
	void connected(int p_id) { log.push_back("connected " + std::to_string(p_id)); }
	void disconnected(int p_id) { log.push_back("disconnected " + std::to_string(p_id)); }
	void server_gone() { log.push_back("server_disconnected"); }

protected:
	static void _bind_methods() {
		// Each method takes as many arguments as the signal it is connected to: the peer id for
		// the first two, none for server_gone.
		ClassDB::bind_method(ZV_METHOD("connected", "id"), &SignalLog::connected);
		ClassDB::bind_method(ZV_METHOD("disconnected", "id"), &SignalLog::disconnected);
		ClassDB::bind_method(ZV_METHOD("server_gone"), &SignalLog::server_gone);
	}
};

// A peer that holds packets it can never hand out.
class StuckPeer : public NetworkedMultiplayerLoopback {
	ZVCLASS(StuckPeer, NetworkedMultiplayerLoopback);

public:
	// Only the fetching fails. The count of waiting packets is inherited and stays above zero, so
	// a poll that looped until the queue was empty would never end.
	Error get_packet(const uint8_t **, int &) override { return ERR_UNAVAILABLE; }
};

class MultiplayerTest : public MultiplayerTestBase {
protected:
	// This static function hides the base class's one, so that has to be called by hand. The
	// registry outlives the suite, and the check keeps a repeated run in the same process from
	// registering twice. One name is enough, since the three classes are registered together.
	static void SetUpTestSuite() {
		MultiplayerTestBase::SetUpTestSuite();
		if (!ClassDB::class_exists("RawSink")) {
			ClassDB::register_class<RawSink>();
			ClassDB::register_class<SignalLog>();
			ClassDB::register_class<StuckPeer>();
		}
	}
};

TEST_F(MultiplayerTest, FirstCallSimplifiesThePathThenCachedIdsGoOutOnce) {
	make_peers(3);
	for (int id : { 2, 3 }) {
		side(id).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	}
	RpcProbe *player = side(1).player;

	player->rpc("record", 7, "ab");
	std::vector<Packet> sent = sent_by(side(1));

	// The server tells each peer that id 1 will stand for "game/player". Until a peer confirms
	// this, calls to it carry the full path as well.
	const Bytes simplify = Bytes().u8(2).u32(1).text("game/player");
	Bytes body = Bytes().u8(0).u32(0).text("record").u8(2).value(7).value("ab");
	// The path follows the arguments, so its offset is the size of the body before it. The 0 in
	// the body's u32 field only holds the place and has the same width as the real value.
	const uint32_t path_offset = (uint32_t)body.size();
	Bytes with_path = Bytes().u8(0).u32(0x80000000u | path_offset).text("record").u8(2).value(7).value("ab").text("game/player");
	ASSERT_EQ(sent.size(), 4u);
	// All simplify packets go out before the calls: indexes 0 and 1 are the simplify to peers 2
	// and 3, indexes 2 and 3 the calls to the same peers.
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(sent[i].peer, 2 + i);
		EXPECT_EQ(sent[i].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
		EXPECT_EQ(vec(sent[i].data), simplify.vec());
		EXPECT_EQ(sent[2 + i].peer, 2 + i);
		EXPECT_EQ(vec(sent[2 + i].data), with_path.vec());
	}

	// Delivers the calls and brings the clients' confirmations back to the server; the short form
	// further down depends on them.
	pump();
	for (int id : { 2, 3 }) {
		SCOPED_TRACE(id);
		ASSERT_EQ(side(id).player->calls.size(), 1u);
		EXPECT_EQ(side(id).player->calls[0].args, arr({ 7, "ab" }));
		EXPECT_EQ(side(id).player->calls[0].sender, 1);
		EXPECT_EQ(side(id).api()->get_path_cache_size(1), 1);
		// The first packet each client sends is the confirm, which repeats the path and not the
		// id.
		EXPECT_EQ(vec(sent_by(side(id))[0].data), Bytes().u8(3).text("game/player").vec());
	}

	// Both confirmed: one packet, to everybody, with the id.
	player->rpc_unreliable("record", 8);
	sent = sent_by(side(1));
	ASSERT_EQ(sent.size(), 1u);
	// Peer 0 addresses everybody. One packet can serve them all, because each has confirmed and
	// the bytes are the same.
	EXPECT_EQ(sent[0].peer, 0);
	EXPECT_EQ(sent[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	EXPECT_EQ(vec(sent[0].data), Bytes().u8(0).u32(1).text("record").u8(1).value(8).vec());
	pump();
	EXPECT_EQ(side(3).player->calls.size(), 2u);

	// A second node gets the next id.
	side(2).game->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(1).game->rpc_id(2, "record");
	sent = sent_by(side(1));
	// Client 2 has not heard of "game" yet, so the call comes with a simplify, as on the first
	// call to the player.
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(vec(sent[0].data), Bytes().u8(2).u32(2).text("game").vec());
}

TEST_F(MultiplayerTest, ConfirmedAndUnconfirmedPeersGetTheirOwnForm) {
	make_peers(3);
	side(2).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(3).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	// Only client 2 is called, so it alone learns the path and confirms it during the pump.
	side(1).player->rpc_id(2, "record");
	pump();
	(void)sent_by(side(1));

	// 2 has confirmed, 3 has never heard of the path.
	side(1).player->rpc("record");
	std::vector<Packet> sent = sent_by(side(1));
	ASSERT_EQ(sent.size(), 3u);
	// The simplify for peer 3 comes first, followed by one call per peer: the short one with id 1
	// for peer 2, the one with the path for peer 3.
	EXPECT_EQ(sent[0].peer, 3);
	EXPECT_EQ(sent[0].data[0], 2);
	EXPECT_EQ(sent[1].peer, 2);
	EXPECT_EQ(vec(sent[1].data), Bytes().u8(0).u32(1).text("record").u8(0).vec());
	EXPECT_EQ(sent[2].peer, 3);
	// The offset 13 is 1 command byte + 4 for the u32 + 7 for "record" with its terminator + 1 for
	// the argument count, which is 0.
	EXPECT_EQ(vec(sent[2].data), Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/player").vec());
	pump();
	// Peer 2's count includes the earlier call made to it alone.
	EXPECT_EQ(side(2).player->calls.size(), 2u);
	EXPECT_EQ(side(3).player->calls.size(), 1u);
}

// Target 0 is everybody else, a positive number one peer, and a negative number everybody but that
// peer: from client 2, -3 leaves only the server. The mode is REMOTE, which does not run on the
// caller, so 2 is in none of the expected lists.
TEST_F(MultiplayerTest, TargetsSelectPeers) {
	make_peers(3);
	for (int id : { 1, 2, 3 }) {
		side(id).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	}
	struct Case {
		int target;
		std::vector<int> reached;
	};
	// From client 2: -1 is everybody but the server.
	const Case cases[] = { { 0, { 1, 3 } }, { -1, { 3 } }, { -3, { 1 } }, { 1, { 1 } }, { 3, { 3 } } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.target);
		for (int id : { 1, 2, 3 }) {
			side(id).player->calls.clear();
		}
		side(2).player->rpc_id(c.target, "record");
		pump();
		std::vector<int> reached;
		// The ids are visited in ascending order, so the lists in the table have to be ascending
		// too.
		for (int id : { 1, 2, 3 }) {
			if (!side(id).player->calls.empty()) {
				reached.push_back(id);
			}
		}
		EXPECT_EQ(reached, c.reached);
	}
}

// Receiving side: a packet from client 2 reaches the server's node, or not,
// by the node's mode and network master.
TEST_F(MultiplayerTest, ReceivingModesDecideWhoMayCall) {
	make_peers(3);
	struct Case {
		int mode;
		int master; // Of the server's node.
		int sender;
		bool runs;
	};
	// REMOTE lets any sender in. MASTER asks whether the receiver, here server 1, is the node's
	// master: master 1 runs, master 2 does not. PUPPET asks whether the sender is the master: with
	// master 2, a call from 2 runs and one from 3 does not. The SYNC forms follow the same rules
	// on arrival, and numbers outside the modes are refused.
	const Case cases[] = {
		{ MultiplayerAPI::RPC_MODE_DISABLED, 1, 2, false },
		{ MultiplayerAPI::RPC_MODE_REMOTE, 1, 2, true },
		{ MultiplayerAPI::RPC_MODE_REMOTESYNC, 2, 3, true },
		{ MultiplayerAPI::RPC_MODE_MASTER, 1, 2, true },
		{ MultiplayerAPI::RPC_MODE_MASTER, 2, 2, false },
		{ MultiplayerAPI::RPC_MODE_MASTERSYNC, 1, 3, true },
		{ MultiplayerAPI::RPC_MODE_MASTERSYNC, 3, 3, false },
		{ MultiplayerAPI::RPC_MODE_PUPPET, 2, 2, true },
		{ MultiplayerAPI::RPC_MODE_PUPPET, 2, 3, false },
		{ MultiplayerAPI::RPC_MODE_PUPPET, 1, 2, false },
		{ MultiplayerAPI::RPC_MODE_PUPPETSYNC, 3, 3, true },
		{ MultiplayerAPI::RPC_MODE_PUPPETSYNC, 3, 2, false },
		{ 7, 1, 2, false },
		{ -1, 1, 2, false },
	};
	RpcProbe *player = side(1).player;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " master " << c.master << " sender " << c.sender);
		player->calls.clear();
		player->rpc_config("record", c.mode);
		player->set_network_master(c.master);
		ReportCapture reports;
		// The packet carries the full path, so no case depends on an id registered before it. The
		// offset 13 is again the size of everything before the path.
		side(1).peer->inject_packet(c.sender, Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/player").data);
		side(1).poll();
		EXPECT_EQ(player->calls.size(), c.runs ? 1u : 0u);
		// A call is refused with a report or runs without one; the two must never go together.
		EXPECT_EQ(reports.has("!can_call"), !c.runs) << reports.all();
	}
}

// Sending side: whether a call made on client 2 runs there and whether it
// is sent, by mode and by whether 2 is the node's master.
TEST_F(MultiplayerTest, SendingModesDecideLocalRunAndSend) {
	make_peers(2);
	struct Case {
		int mode;
		bool master;
		bool runs_here;
		bool sent;
	};
	// The caller's own mode does not stop a disabled call from being sent; the receiver decides
	// about it. A MASTER or MASTERSYNC call made on the master itself has already reached its
	// target, so it runs here and nothing is sent. PUPPET runs here when the caller is not the
	// master, and the sync modes run here in either role.
	const Case cases[] = {
		{ MultiplayerAPI::RPC_MODE_DISABLED, false, false, true },
		{ MultiplayerAPI::RPC_MODE_REMOTE, true, false, true },
		{ MultiplayerAPI::RPC_MODE_REMOTE, false, false, true },
		{ MultiplayerAPI::RPC_MODE_MASTER, true, true, false },
		{ MultiplayerAPI::RPC_MODE_MASTER, false, false, true },
		{ MultiplayerAPI::RPC_MODE_PUPPET, true, false, true },
		{ MultiplayerAPI::RPC_MODE_PUPPET, false, true, true },
		{ MultiplayerAPI::RPC_MODE_REMOTESYNC, true, true, true },
		{ MultiplayerAPI::RPC_MODE_PUPPETSYNC, true, true, true },
		{ MultiplayerAPI::RPC_MODE_MASTERSYNC, true, true, false },
		{ MultiplayerAPI::RPC_MODE_MASTERSYNC, false, true, true },
	};
	RpcProbe *player = side(2).player;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " master " << c.master);
		player->calls.clear();
		player->rpc_config("record", c.mode);
		// When client 2 is not the master, server 1 is.
		player->set_network_master(c.master ? 2 : 1);
		player->rpc("record", 5);
		int calls_sent = 0;
		for (const Packet &p : sent_by(side(2))) {
			// Only command 0 is counted, because a simplify may go out along with the call. The
			// comparison adds 1 for a call and 0 for anything else.
			calls_sent += p.data[0] == 0;
		}
		EXPECT_EQ(calls_sent, c.sent ? 1 : 0);
		ASSERT_EQ(player->calls.size(), c.runs_here ? 1u : 0u);
		if (c.runs_here) {
			EXPECT_EQ(player->calls[0].sender, 2); // A local call sees its own id.
		}
		// Delivers what was sent, so nothing is left waiting when the next case begins.
		pump();
	}
	// A local call sets the sender id only while it runs; afterwards it is back to 0.
	EXPECT_EQ(side(2).api()->get_rpc_sender_id(), 0);
}

TEST_F(MultiplayerTest, CallsToYourself) {
	make_peers(2);
	RpcProbe *player = side(2).player;

	player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	{
		ReportCapture reports;
		// The target is the caller itself, so there is nobody to send to, and REMOTE does not run
		// locally. The call can do nothing at all, and this is reported.
		player->rpc_id(2, "record");
		EXPECT_TRUE(reports.has("skip_rpc && !(call_local_native || call_local_script)")) << reports.all();
	}
	EXPECT_TRUE(player->calls.empty());

	player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTESYNC);
	player->rpc_id(2, "record", 1);
	ASSERT_EQ(player->calls.size(), 1u);
	EXPECT_EQ(player->calls[0].sender, 2);
	// The call ran locally, and the target was only the caller, so not even a simplify goes out.
	EXPECT_TRUE(sent_by(side(2)).empty());

	// A failing local call is reported with the call error.
	player->rpc_config("missing", MultiplayerAPI::RPC_MODE_REMOTESYNC);
	// The mode lets the call through, but RpcProbe has no such method, so it fails only when it is
	// run.
	ReportCapture reports;
	player->rpc_id(2, "missing");
	EXPECT_TRUE(reports.has("rpc() aborted in local call:  - ")) << reports.all();
}

TEST_F(MultiplayerTest, RemoteSetReachesPropertiesWithAnRsetMode) {
	make_peers(2);
	side(1).player->rset_config("value", MultiplayerAPI::RPC_MODE_REMOTE);
	side(2).player->rset_config("value", MultiplayerAPI::RPC_MODE_REMOTESYNC);

	side(2).player->rset("value", Vector2(1, 2));
	// A set runs here before it is sent.
	EXPECT_EQ(side(2).player->value, Variant(Vector2(1, 2)));
	// The setter sees the caller's own id during a local set, just as a local call does.
	EXPECT_EQ(side(2).player->value_sender, 2);
	std::vector<Packet> sent = sent_by(side(2));
	// The first packet is the simplify, since the server has not heard of the path yet, and the
	// second is the set. A set has no count byte: the value follows the name directly.
	ASSERT_EQ(sent.size(), 2u);
	const uint32_t offset = (uint32_t)Bytes().u8(1).u32(0).text("value").value(Vector2(1, 2)).size();
	EXPECT_EQ(vec(sent[1].data), Bytes().u8(1).u32(0x80000000u | offset).text("value").value(Vector2(1, 2)).text("game/player").vec());
	pump();
	EXPECT_EQ(side(1).player->value, Variant(Vector2(1, 2)));
	EXPECT_EQ(side(1).player->value_sender, 2);

	// Refused on arrival without a mode; unknown properties are reported.
	side(1).player->rset_config("value", MultiplayerAPI::RPC_MODE_DISABLED);
	{
		ReportCapture reports;
		// The sender's property still has a mode, so the set goes out, and the refusal comes from
		// the receiver's own setting. The value there stays what the earlier set made it.
		side(2).player->rset_id(1, "value", 3);
		pump();
		EXPECT_EQ(side(1).player->value, Variant(Vector2(1, 2)));
		EXPECT_TRUE(reports.has("!can_call")) << reports.all();
	}
	// With a mode configured, the set passes the mode check and fails one step later, when the
	// property is looked up. So this report differs from the one above.
	side(1).player->rset_config("missing", MultiplayerAPI::RPC_MODE_REMOTE);
	ReportCapture reports;
	side(2).player->rset_unreliable_id(1, "missing", 3);
	pump();
	EXPECT_TRUE(reports.has("Error setting remote property 'missing', not found in object of type RpcProbe.")) << reports.all();
}

TEST_F(MultiplayerTest, RawPacketsAndSendBytes) {
	make_peers(2);
	RawSink sink;
	std::vector<std::pair<int, std::vector<uint8_t>>> &got = sink.got;
	ASSERT_EQ(side(1).api()->connect("network_peer_packet", &sink, "on_packet"), OK);

	Vector<uint8_t> data;
	// The 0 in the middle shows that raw data is taken by its length and not up to a terminator.
	for (uint8_t b : { 9, 0, 255 }) {
		(void)data.push_back(b);
	}
	EXPECT_EQ(side(2).api()->send_bytes(data, 1, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED), OK);
	std::vector<Packet> sent = sent_by(side(2));
	ASSERT_EQ(sent.size(), 1u);
	// Sending puts the command byte 4 in front of the data, and the receiver takes it off again
	// before the signal.
	EXPECT_EQ(vec(sent[0].data), (std::vector<uint8_t>{ 4, 9, 0, 255 }));
	EXPECT_EQ(sent[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED);
	pump();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].first, 2);
	EXPECT_EQ(got[0].second, (std::vector<uint8_t>{ 9, 0, 255 }));

	ReportCapture reports;
	// Empty data is refused on both sides: by the sender, and by the receiver when a packet with
	// nothing but the command byte arrives.
	EXPECT_EQ(side(2).api()->send_bytes(Vector<uint8_t>()), ERR_INVALID_DATA);
	side(1).peer->inject_packet(2, Bytes().u8(4).data);
	side(1).poll();
	EXPECT_EQ(got.size(), 1u);
	EXPECT_TRUE(reports.has("a raw packet without data")) << reports.all();
}

TEST_F(MultiplayerTest, ConnectionSignalsReachTheTreeAndLeavingFreesCaches) {
	make_peers(2);
	SignalLog on_tree;
	SceneTree *tree = side(1).tree;
	ASSERT_EQ(tree->connect("network_peer_connected", &on_tree, "connected"), OK);
	ASSERT_EQ(tree->connect("network_peer_disconnected", &on_tree, "disconnected"), OK);
	SignalLog on_client;
	ASSERT_EQ(side(2).tree->connect("server_disconnected", &on_client, "server_gone"), OK);

	sides.push_back(std::make_unique<MultiplayerPeerSide>(3));
	// Linking alone does not reach the tree; the signal comes with the poll that the idle step
	// makes.
	NetworkedMultiplayerLoopback::link(side(1).peer, side(3).peer);
	// The tree's idle step polls its multiplayer object.
	tree->idle(0.016f);
	EXPECT_EQ(on_tree.log, (std::vector<std::string>{ "connected 3" }));
	EXPECT_EQ(tree->get_network_connected_peers(), Vector<int>(std::initializer_list<int>{ 2, 3 }));

	// Client 3 registers a path; when it leaves, its cache and its
	// confirmations go with it.
	pump();
	side(3).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(1).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	// Calls go both ways so that the server holds both kinds of state for client 3: the path id
	// that client registered, and its confirmation of the server's own id.
	side(1).player->rpc_id(3, "record");
	side(3).player->rpc_id(1, "record");
	pump();
	EXPECT_EQ(side(1).api()->get_path_cache_size(3), 1);
	NetworkedMultiplayerLoopback::unlink(side(1).peer, side(3).peer);
	tree->idle(0.016f);
	EXPECT_EQ(on_tree.log.back(), "disconnected 3");
	// The cache itself is gone, which -1 tells apart from an empty one.
	EXPECT_EQ(side(1).api()->get_path_cache_size(3), -1);

	// Polling switched off: events wait.
	tree->set_multiplayer_poll_enabled(false);
	NetworkedMultiplayerLoopback::link(side(1).peer, side(3).peer);
	tree->idle(0.016f);
	// Still the two entries from before: the new connection is not announced until a poll runs.
	EXPECT_EQ(on_tree.log.size(), 2u);
	tree->set_multiplayer_poll_enabled(true);
	tree->idle(0.016f);
	EXPECT_EQ(on_tree.log.back(), "connected 3");
	// Back, it is told the path again: its old confirmation is gone.
	side(1).player->rpc_id(3, "record");
	std::vector<Packet> sent = sent_by(side(1));
	ASSERT_FALSE(sent.empty());
	// The record still holds the packets of the earlier session, so only its last two are checked:
	// the call, and the simplify just before it. With the old confirmation in force, the simplify
	// would be absent.
	EXPECT_EQ(sent.back().data[0], 0);
	EXPECT_EQ(sent[sent.size() - 2].data[0], 2);

	(void)side(2).peer->emit_signal("server_disconnected");
	EXPECT_EQ(on_client.log, (std::vector<std::string>{ "server_disconnected" }));
}

TEST_F(MultiplayerTest, ReplacingThePeerStartsAFreshSession) {
	make_peers(2);
	side(2).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	// Gives the first session a confirmed path and an id, so there is something that must not
	// survive the change of peer.
	side(1).player->rpc("record");
	pump();
	Ref<MultiplayerAPI> api = side(1).api();
	EXPECT_EQ(api->get_network_connected_peers().size(), 1);

	Ref<NetworkedMultiplayerLoopback> fresh;
	fresh.instance();
	ASSERT_EQ(fresh->create(1), OK);
	// Recording is switched on by hand here, as this peer was not set up by make_peers(). The
	// packets are later taken from it directly, because side(1).peer is still the old one.
	fresh->set_record_sent(true);
	side(1).tree->set_network_peer(fresh);
	EXPECT_TRUE(api->get_network_connected_peers().empty());
	// Client 2 belonged to the old session, so its cache went with it.
	EXPECT_EQ(api->get_path_cache_size(2), -1);

	// The old peer's events no longer reach the object.
	NetworkedMultiplayerLoopback::unlink(side(1).peer, side(2).peer);
	// The tree no longer polls the old peer, so it is polled by hand to let it deal with the
	// unlinking.
	side(1).peer->poll();
	// Path ids start again at 1 and every path is told again.
	sides.push_back(std::make_unique<MultiplayerPeerSide>(3));
	NetworkedMultiplayerLoopback::link(fresh, side(3).peer);
	pump();
	side(1).player->rpc("record");
	List<Packet> sent = fresh->take_sent();
	// A simplify and a call, as in a first session, though the same path was confirmed on the old
	// peer.
	ASSERT_EQ(sent.size(), 2);
	EXPECT_EQ(vec(sent.front()->get().data), Bytes().u8(2).u32(1).text("game/player").vec());

	// Clearing the peer: no peer, and the queries say so.
	side(1).tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	ReportCapture reports;
	EXPECT_EQ(api->get_network_unique_id(), 0);
	EXPECT_FALSE(api->is_network_server());
	EXPECT_TRUE(reports.has("No network peer is assigned"));
	// A disconnected peer is refused.
	Ref<NetworkedMultiplayerLoopback> closed;
	// It is created without create(), so it is not connected. Assigning it must leave the object
	// without a peer, as it was before.
	closed.instance();
	api->set_network_peer(closed);
	EXPECT_FALSE(api->has_network_peer());
}

TEST_F(MultiplayerTest, TooManyArgumentsAreRefusedBeforeSending) {
	make_peers(2);
	side(1).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	std::vector<Variant> args(256, Variant(1));
	// The pointers lead into args, which must not grow or go away while they are in use.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : args) {
		ptrs.push_back(&v);
	}
	ReportCapture reports;
	// The count travels in a single byte, so 255 is the largest number a packet can state; 256
	// would wrap to 0.
	side(1).player->rpcp(0, false, "record", ptrs.data(), 256);
	EXPECT_TRUE(sent_by(side(1)).empty());
	EXPECT_TRUE(reports.has("Too many arguments (>255).")) << reports.all();

	// 255 go through.
	side(2).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(1).player->rpcp(0, false, "record", ptrs.data(), 255);
	pump();
	// The same pointers are used with one argument fewer, which tests both sides of the limit.
	ASSERT_EQ(side(2).player->calls.size(), 1u);
	EXPECT_EQ(side(2).player->calls[0].args.size(), 255);
}

TEST_F(MultiplayerTest, NodesOutsideTheRootOrTheTreeAreRefused) {
	make_peers(2);
	// No tree ever takes this node, so the test has to delete it itself at the end.
	RpcProbe *loose = znew(RpcProbe);
	ReportCapture reports;
	Ref<MultiplayerAPI> api = side(1).api();
	// Called on the multiplayer object directly, since the node is in no tree.
	api->rpcp(loose, 0, false, "record", nullptr, 0);
	EXPECT_TRUE(reports.has("not inside SceneTree")) << reports.all();
	// The root has no relative path.
	side(1).tree->get_root()->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(1).tree->get_root()->rpc("record");
	EXPECT_TRUE(reports.has("Relative path is empty")) << reports.all();
	// Covers both refusals above: neither may send anything, not even a simplify.
	EXPECT_TRUE(sent_by(side(1)).empty());
	zdelete(loose);
}

// A script instance with functions and members of given rpc and rset modes;
// its functions record their calls like RpcProbe::record.
class RpcScriptInstance : public CallbackInstance {
public:
	Map<StringName, int> function_modes;
	Map<StringName, int> member_modes;
	std::vector<std::pair<std::string, int>> calls; // Function and sender.
	Object *owner = nullptr;

	// A name without an entry in function_modes is reported as an invalid method. A known name
	// counts as called even if its mode is disabled, so it is up to the callers to check the mode
	// first.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (!function_modes.has(p_method)) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
			return Variant();
		}
		Ref<MultiplayerAPI> api = Object::cast_to<Node>(owner)->get_multiplayer();
		// The sender id has to be read during the call, since it goes back to 0 afterwards.
		calls.push_back({ std::string(String(p_method).utf8().get_data()), api->get_rpc_sender_id() });
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
	bool has_method(const StringName &p_method) const override { return function_modes.has(p_method); }
	// A function without an entry counts as disabled, the same as one that was disabled on
	// purpose.
	RPCMode get_rpc_mode(const StringName &p_method) const override {
		const Map<StringName, int>::Element *E = function_modes.find(p_method);
		return E ? (RPCMode)E->get() : RPC_MODE_DISABLED;
	}
	RPCMode get_rset_mode(const StringName &p_member) const override {
		const Map<StringName, int>::Element *E = member_modes.find(p_member);
		return E ? (RPCMode)E->get() : RPC_MODE_DISABLED;
	}
};

// "quiet" exists but is disabled, and "secret" is a property without an rset mode. Both could be
// reached by name, so only the mode check can keep a remote peer away from them.
static RpcScriptInstance *give_script(Node *p_node) {
	RpcScriptInstance *si = znew(RpcScriptInstance);
	si->owner = p_node;
	si->function_modes["shout"] = ScriptInstance::RPC_MODE_REMOTE;
	si->function_modes["sync_shout"] = ScriptInstance::RPC_MODE_REMOTESYNC;
	si->function_modes["quiet"] = ScriptInstance::RPC_MODE_DISABLED;
	si->function_modes["puppet_only"] = ScriptInstance::RPC_MODE_PUPPET;
	si->member_modes["health"] = ScriptInstance::RPC_MODE_REMOTE;
	si->properties["health"] = 10;
	si->properties["secret"] = 1;
	p_node->set_script_instance(si);
	return si;
}

TEST_F(MultiplayerTest, ScriptModesReachFunctionsAndMembers) {
	make_peers(2);
	RpcScriptInstance *server = give_script(side(1).player);
	RpcScriptInstance *client = give_script(side(2).player);

	side(2).player->rpc_id(1, "shout");
	side(2).player->rpc("sync_shout");
	pump();
	EXPECT_EQ(server->calls, (std::vector<std::pair<std::string, int>>{ { "shout", 2 }, { "sync_shout", 2 } }));
	// The sync one also ran on the caller, through its script.
	EXPECT_EQ(client->calls, (std::vector<std::pair<std::string, int>>{ { "sync_shout", 2 } }));

	// No mode, a disabled one, or a puppet function called by a peer that
	// is not the master: refused. The node's own configuration comes first.
	server->calls.clear();
	// All three names are refused for the same visible reason. For "puppet_only" this holds only
	// while client 2 is not the master of the server's node, so the master is changed after this
	// loop.
	for (const char *f : { "quiet", "unknown", "puppet_only" }) {
		SCOPED_TRACE(f);
		ReportCapture reports;
		side(2).player->rpc_id(1, f);
		pump();
		EXPECT_TRUE(reports.has("!can_call")) << reports.all();
	}
	side(1).player->rpc_config("quiet", MultiplayerAPI::RPC_MODE_REMOTE);
	// The script allows "shout" to anybody. The node's MASTER setting takes its place, and with
	// client 2 as master the server's copy may no longer be called. The line above does the
	// opposite and opens the disabled "quiet".
	side(1).player->rpc_config("shout", MultiplayerAPI::RPC_MODE_MASTER);
	side(1).player->set_network_master(2);
	{
		ReportCapture reports;
		side(2).player->rpc_id(1, "shout");
		pump();
		EXPECT_TRUE(reports.has("!can_call")) << reports.all();
	}
	side(2).player->rpc_id(1, "quiet");
	pump();
	EXPECT_EQ(server->calls, (std::vector<std::pair<std::string, int>>{ { "quiet", 2 } }));

	// Members: one with an rset mode is set, one without is not.
	side(2).player->rset_id(1, "health", 3);
	{
		ReportCapture reports;
		side(2).player->rset_id(1, "secret", 3);
		// Delivers both sets at once: the one for "health" was sent before the capture began and
		// has been waiting until now.
		pump();
		EXPECT_TRUE(reports.has("!can_call")) << reports.all();
	}
	EXPECT_EQ(server->properties["health"], Variant(3));
	EXPECT_EQ(server->properties["secret"], Variant(1));
}

// A failed fetch has to end the poll with a report. The packet stays in the queue, so a poll that
// merely tried again would hang the test.
TEST_F(MultiplayerTest, APeerThatCannotHandOutAPacketEndsThePoll) {
	make_peers(1);
	Ref<StuckPeer> stuck;
	stuck.instance();
	ASSERT_EQ(stuck->create(1), OK);
	side(1).tree->set_network_peer(stuck);
	stuck->inject_packet(2, Bytes().u8(4).u8(1).data);
	ReportCapture reports;
	side(1).poll();
	EXPECT_TRUE(reports.has("Error getting packet!")) << reports.all();
	EXPECT_TRUE(reports.has("Breaking.")) << reports.all();
}

// A fresh multiplayer object, through the names scripts use: its properties
// and starting values, the signals of the object and of the tree with
// their argument counts, the mode constants, and the queries without a
// peer (each refused with a report and a neutral answer).
TEST_F(MultiplayerTest, FreshObjectPropertiesSignalsConstantsAndQueriesWithoutAPeer) {
	Ref<MultiplayerAPI> api;
	api.instance();
	struct Property {
		const char *name;
		Variant value;
	};
	const Property properties[] = {
		{ "allow_object_decoding", false },
		{ "network_peer", Variant((Object *)nullptr) },
	};
	for (const Property &p : properties) {
		SCOPED_TRACE(p.name);
		// Tells a property that exists from one that doesn't, which the returned value alone may
		// not show.
		bool valid = false;
		EXPECT_EQ(api->get(p.name, &valid), p.value);
		EXPECT_TRUE(valid);
	}
	EXPECT_FALSE(api->has_network_peer());
	EXPECT_EQ(api->get_rpc_sender_id(), 0);

	struct Signal {
		const char *cls;
		const char *name;
		int args;
	};
	// Receivers are connected by name, so a changed signal name or argument count breaks them
	// without a compile error; the table pins both.
	const Signal signals[] = {
		{ "MultiplayerAPI", "network_peer_connected", 1 },
		{ "MultiplayerAPI", "network_peer_disconnected", 1 },
		{ "MultiplayerAPI", "network_peer_packet", 2 },
		{ "MultiplayerAPI", "connected_to_server", 0 },
		{ "MultiplayerAPI", "connection_failed", 0 },
		{ "MultiplayerAPI", "server_disconnected", 0 },
		{ "NetworkedMultiplayerPeer", "peer_connected", 1 },
		{ "NetworkedMultiplayerPeer", "peer_disconnected", 1 },
		{ "NetworkedMultiplayerPeer", "server_disconnected", 0 },
		{ "NetworkedMultiplayerPeer", "connection_succeeded", 0 },
		{ "NetworkedMultiplayerPeer", "connection_failed", 0 },
		{ "SceneTree", "network_peer_connected", 1 },
		{ "SceneTree", "network_peer_disconnected", 1 },
		{ "SceneTree", "connected_to_server", 0 },
		{ "SceneTree", "connection_failed", 0 },
		{ "SceneTree", "server_disconnected", 0 },
	};
	for (const Signal &s : signals) {
		SCOPED_TRACE(std::string(s.cls) + "." + s.name);
		MethodInfo info;
		ASSERT_TRUE(ClassDB::get_signal(s.cls, s.name, &info));
		EXPECT_EQ(info.arguments.size(), s.args);
	}

	struct Constant {
		const char *name;
		int value;
	};
	// Scripts may hold these as plain numbers, so the values are fixed here. SLAVE and SYNC are
	// second names and must stay equal to PUPPET and REMOTESYNC.
	const Constant constants[] = {
		{ "RPC_MODE_DISABLED", 0 },
		{ "RPC_MODE_REMOTE", 1 },
		{ "RPC_MODE_MASTER", 2 },
		{ "RPC_MODE_PUPPET", 3 },
		{ "RPC_MODE_SLAVE", 3 },
		{ "RPC_MODE_REMOTESYNC", 4 },
		{ "RPC_MODE_SYNC", 4 },
		{ "RPC_MODE_MASTERSYNC", 5 },
		{ "RPC_MODE_PUPPETSYNC", 6 },
	};
	for (const Constant &c : constants) {
		SCOPED_TRACE(c.name);
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("MultiplayerAPI", c.name, &found), c.value);
		EXPECT_TRUE(found);
	}

	struct Query {
		const char *what;
		// Kept as a function so that it runs inside the loop, where its own capture is listening.
		std::function<Variant()> run;
		Variant answer;
	};
	const Query queries[] = {
		{ "unique id", [&] { return Variant(api->get_network_unique_id()); }, 0 },
		{ "is server", [&] { return Variant(api->is_network_server()); }, false },
		{ "connected peers", [&] { return Variant(api->get_network_connected_peers().size()); }, 0 },
		{ "refusing", [&] { return Variant(api->is_refusing_new_network_connections()); }, false },
		{ "refuse", [&] { api->set_refuse_new_network_connections(true); return Variant(); }, Variant() },
		{ "send bytes", [&] { Vector<uint8_t> one; (void)one.push_back(1); return Variant((int)api->send_bytes(one)); }, (int)ERR_UNCONFIGURED },
	};
	for (const Query &q : queries) {
		SCOPED_TRACE(q.what);
		ReportCapture reports;
		EXPECT_EQ(q.run(), q.answer);
		// Exactly one report per query: none would hide the misuse, and two would mean that the
		// same refusal is reported twice. "refuse" returns nothing, so its answer is an empty
		// Variant.
		EXPECT_EQ(reports.reports.size(), 1u) << reports.all();
	}

	// The tree's own switches.
	SceneTree tree;
	bool valid = false;
	EXPECT_EQ(tree.get("multiplayer_poll", &valid), Variant(true));
	EXPECT_TRUE(valid);
	EXPECT_EQ(tree.get("network_peer", &valid), Variant((Object *)nullptr));
	EXPECT_TRUE(valid);
	// A tree has a multiplayer object from the start, even before any peer is assigned.
	EXPECT_TRUE(tree.get_multiplayer().is_valid());
}
