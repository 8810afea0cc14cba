// Packets a hostile peer may send a server: each is refused with a report
// and changes nothing (no call, no set, no cache entry, no reply), and none
// reads past its packet.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/object_db.h"
#include "tests/scene/main/multiplayer_fixture.h"

// Each test has a client inject hand-built bytes at the server, polls it, and looks at the reports
// and at what the server kept. SetUp leaves a known baseline: one cached path for client 2, none
// for client 3, an untouched player and an empty list of sent packets. Packets that must be
// refused go through feed(), which compares the server with that baseline, so a test that changes
// the baseline has to inject and poll by hand from then on. Byte 0 of a packet is the command: 0
// call, 1 set, 2 simplify, 3 confirm, 4 raw.
class MultiplayerHostileTest : public MultiplayerTestBase {
protected:
	RpcProbe *player = nullptr;

	// Server 1 with clients 2 and 3. The server's player may be called and
	// set remotely, and client 2 has registered it as path id 5.
	void SetUp() override {
		make_peers(3);
		player = side(1).player;
		player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
		player->rset_config("value", MultiplayerAPI::RPC_MODE_REMOTE);
		player->value = 1;
		// This simplify packet is valid, so the server answers it with a confirm. That reply is
		// taken out again below, because feed() expects the list of sent packets to be empty.
		side(1).peer->inject_packet(2, Bytes().u8(2).u32(5).text("game/player").data);
		side(1).poll();
		(void)side(1).peer->take_sent();
		// A fatal failure here keeps the test body from running, so no test starts from a wrong
		// baseline.
		ASSERT_EQ(side(1).api()->get_path_cache_size(2), 1);
	}

	// Feeds the packet from p_from and checks it had no effect; returns the
	// reports it caused.
	std::vector<std::string> feed(const Vector<uint8_t> &p_packet, int p_from = 2) {
		// The capture has to exist before the poll, since the refusals are reported while the poll
		// runs.
		ReportCapture reports;
		side(1).peer->inject_packet(p_from, p_packet);
		side(1).poll();
		EXPECT_TRUE(player->calls.empty());
		EXPECT_EQ(player->value, Variant(1));
		// The name is checked because some packets try to rename the node, by calling set_name or
		// by setting the name property.
		EXPECT_EQ(player->get_name(), StringName("player"));
		// The sizes are those SetUp left: 1 for client 2, which holds id 5, and 0 for client 3,
		// which is connected but has registered nothing. A test that adds an entry for either
		// can't use feed() afterwards.
		EXPECT_EQ(side(1).api()->get_path_cache_size(2), 1);
		EXPECT_EQ(side(1).api()->get_path_cache_size(3), 0);
		EXPECT_TRUE(side(1).peer->take_sent().empty());
		return reports.reports;
	}

	static bool any_has(const std::vector<std::string> &p_reports, const std::string &p_text) {
		for (const std::string &r : p_reports) {
			if (r.find(p_text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
};

static std::string dump(const std::vector<std::string> &p_reports) {
	std::string out;
	for (const std::string &r : p_reports) {
		out += r + "\n";
	}
	return out;
}

TEST_F(MultiplayerHostileTest, EveryTruncationIsRefused) {
	// The offset of the path is the size of all that precedes it, so the same prefix is built with
	// 0 in the u32 field and measured. The field is four bytes wide whatever its value, so the
	// real packet below has the same layout.
	const uint32_t offset = (uint32_t)Bytes().u8(0).u32(0).text("record").u8(2).value(7).value("ab").size();
	const uint32_t set_offset = (uint32_t)Bytes().u8(1).u32(0).text("value").value(2).size();
	const Bytes whole[] = {
		Bytes().u8(0).u32(0x80000000u | offset).text("record").u8(2).value(7).value("ab").text("game/player"),
		Bytes().u8(0).u32(5).text("record").u8(2).value(7).value("ab"),
		Bytes().u8(1).u32(0x80000000u | set_offset).text("value").value(2).text("game/player"),
		Bytes().u8(1).u32(5).text("value").value(Array()),
		Bytes().u8(2).u32(6).text("game"),
		Bytes().u8(3).text("game/player"),
	};
	for (const Bytes &w : whole) {
		// The length stops one short of the full size, because the whole packet could be valid.
		// Length 0 is included and stands for an empty packet.
		for (int len = 0; len < w.size(); len++) {
			SCOPED_TRACE(testing::Message() << "command " << (int)w.data[0] << ", first " << len << " of " << w.size() << " bytes");
			Vector<uint8_t> cut;
			ASSERT_EQ(cut.resize(len), OK);
			// An empty vector may have no buffer, and memcpy must not be given a null pointer even
			// for zero bytes.
			if (len > 0) {
				memcpy(cut.ptrw(), w.data.ptr(), (size_t)len);
			}
			const std::vector<std::string> reports = feed(cut);
			EXPECT_FALSE(reports.empty());
		}
	}
}

TEST_F(MultiplayerHostileTest, MalformedPacketsAreRefused) {
	Bytes deep;
	// Each round opens an array with one element, which is the next array, and the NIL after the
	// loop closes the innermost one. The bytes are complete and well formed, so only the depth, 8
	// levels past the bound, can be the reason to refuse them.
	for (int i = 0; i < ENCODING_MAX_DEPTH + 8; i++) {
		deep.u32(Variant::ARRAY).u32(1);
	}
	deep.u32(Variant::NIL);
	Ref<Reference> object;
	object.instance();
	std::string long_path = "game";
	// The loop ends with the first length above the limit. With the 4096 bytes named in the
	// reports, 4 + 7 * 584 = 4092 still passes and one more round gives 4099. The path stays below
	// the root in form, so its length is what gets it refused.
	while (long_path.size() <= MultiplayerAPI::MAX_PATH_BYTES) {
		long_path += "/player";
	}

	struct Case {
		const char *what;
		Bytes packet;
		const char *report;
		int from = 2;
	};
	// After the command comes a u32: either a path id, or bit 31 plus the offset of a path at the
	// end of the packet. The offset 13 used in many rows is 1 command byte + 4 for the u32 + 7 for
	// "record" with its terminator + 1 for the argument count. With nothing after the count, 13 is
	// also the packet's size, so it is already past the end. A trailing 99 in a row is a sender
	// that was never connected.
	const Case cases[] = {
		{ "empty", Bytes(), "empty" },
		{ "count past the end", Bytes().u8(0).u32(5).text("record").u8(255).u32(0).u32(0), "too short for 255 arguments" },
		{ "no count byte", Bytes().u8(0).u32(5).text("record"), "no argument count" },
		{ "fewer values than the count", Bytes().u8(0).u32(5).text("record").u8(2).value(1), "argument 2 of 'record' does not decode" },
		{ "bytes after the values", Bytes().u8(0).u32(5).text("record").u8(1).value(1).u32(0), "bytes left after the arguments" },
		{ "bytes after the set value", Bytes().u8(1).u32(5).text("value").value(1).u32(0), "bytes left after the value" },
		{ "array count past the packet", Bytes().u8(0).u32(5).text("record").u8(1).u32(Variant::ARRAY).u32(0x7FFFFFFF).u32(0), "does not decode" },
		{ "string length past the packet", Bytes().u8(1).u32(5).text("value").u32(Variant::STRING).u32(0x7FFFFFF0).u32(0), "does not decode" },
		{ "nesting past the bound", Bytes().u8(0).u32(5).text("record").u8(1), "does not decode" },
		{ "an object while decoding is off", Bytes().u8(0).u32(5).text("record").u8(1).value(object, true), "does not decode" },
		{ "unknown value type", Bytes().u8(0).u32(5).text("record").u8(1).u32(200), "does not decode" },
		{ "name without terminator", Bytes().u8(0).u32(5).u8('r').u8('e'), "the name has no terminator" },
		{ "name running into the path", Bytes().u8(0).u32(0x80000000u | 7).u8('r').u8('e').text("game/player"), "the name has no terminator" },
		{ "empty name", Bytes().u8(0).u32(5).u8(0).u8(0), "the name is empty" },
		{ "name not UTF-8", Bytes().u8(0).u32(5).u8(0xFF).u8(0xFE).u8(0).u8(0), "the name is not UTF-8" },
		{ "unknown cache id", Bytes().u8(0).u32(77).text("record").u8(0), "unknown path id 77" },
		{ "path offset at the end", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0), "past the end" },
		{ "path offset far past the end", Bytes().u8(0).u32(0xFFFFFFFFu).text("record").u8(0), "past the end" },
		{ "path offset inside the header", Bytes().u8(0).u32(0x80000000u | 2).text("record").u8(0), "inside the header" },
		{ "path not ending the packet", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game").u8(1), "does not end the packet" },
		{ "path above the root", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("../root/game/player"), "is not below the root" },
		{ "path climbing out", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/../../root/game/player"), "is not below the root" },
		{ "absolute path", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("/root/game/player"), "is not below the root" },
		{ "path with a property", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/player:value"), "is not below the root" },
		{ "missing node", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/nobody"), "Failed to get path from RPC: game/nobody" },
		{ "call from a stranger", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text("game/player"), "the peer is not connected", 99 },
		{ "simplify from a stranger", Bytes().u8(2).u32(9).text("game"), "the peer is not connected", 99 },
		{ "simplify with id 0", Bytes().u8(2).u32(0).text("game"), "can never be used" },
		{ "simplify with bit 31", Bytes().u8(2).u32(0x80000001u).text("game"), "can never be used" },
		{ "simplify above the root", Bytes().u8(2).u32(9).text(".."), "is not below the root" },
		{ "simplify of an empty path", Bytes().u8(2).u32(9).u8(0), "is not below the root" },
		{ "simplify of a path too long", Bytes().u8(2).u32(9).text(long_path.c_str()), "the path is longer than 4096 bytes" },
		{ "call with a path too long", Bytes().u8(0).u32(0x80000000u | 13).text("record").u8(0).text(long_path.c_str()), "the path is longer than 4096 bytes" },
		{ "confirm of a path never sent", Bytes().u8(3).text("game/player"), "which was never sent." },
		{ "raw without data", Bytes().u8(4), "a raw packet without data" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes packet = c.packet;
		// The row holds only the start of this packet, up to its argument count of 1. The nested
		// arrays are added to a copy, since the table is const.
		if (std::string(c.what) == "nesting past the bound") {
			(void)packet.data.append_array(deep.data);
		}
		const std::vector<std::string> reports = feed(packet.data, c.from);
		EXPECT_TRUE(any_has(reports, c.report)) << dump(reports);
		// The report must also name the sender, so that a refusal can be traced to the peer that
		// caused it.
		EXPECT_TRUE(any_has(reports, "peer " + std::to_string(c.from))) << dump(reports);
	}

	// Unknown commands are ignored without a word.
	EXPECT_TRUE(feed(Bytes().u8(9).u32(5).text("record").data).empty());
}

TEST_F(MultiplayerHostileTest, OnlyMethodsAndPropertiesWithAModeAreReachable) {
	// Counted after SetUp, so a node freed or an object created by any of the packets below shows
	// up as a difference at the end.
	const int objects = ObjectDB::get_object_count();
	const char *methods[] = { "free", "queue_free", "set_script", "call", "callv", "call_deferred", "set", "set_name", "emit_signal", "connect", "rpc_config", "set_network_master", "add_child", "remove_child", "propagate_call", "takes_int", "_ready" };
	for (const char *m : methods) {
		SCOPED_TRACE(m);
		// The argument is "queue_free" so that it would do harm if the method ran: call or
		// call_deferred would free the node, and set_name would rename it. None of these names has
		// an rpc mode, so each must stop at the mode check.
		const std::vector<std::string> reports = feed(Bytes().u8(0).u32(5).text(m).u8(1).value("queue_free").data);
		EXPECT_TRUE(any_has(reports, "!can_call")) << dump(reports);
	}
	const char *properties[] = { "name", "script", "owner", "custom_multiplayer", "pause_mode", "missing" };
	for (const char *p : properties) {
		SCOPED_TRACE(p);
		const std::vector<std::string> reports = feed(Bytes().u8(1).u32(5).text(p).value("x").data);
		EXPECT_TRUE(any_has(reports, "!can_call")) << dump(reports);
	}
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	// The one child is the player; a remote add_child or remove_child that got through would
	// change the count.
	EXPECT_EQ(side(1).game->get_child_count(), 1);
}

TEST_F(MultiplayerHostileTest, ObjectsDecodeOnlyWhenTheGameAllowsIt) {
	Ref<Reference> object;
	object.instance();
	const Vector<uint8_t> packet = Bytes().u8(0).u32(5).text("record").u8(1).value(object, true).data;
	// The count is taken once the local object exists, so the refused packet must leave it exactly
	// as it is: decoding may not create an object and then throw it away unnoticed.
	const int objects = ObjectDB::get_object_count();
	(void)feed(packet);
	EXPECT_EQ(ObjectDB::get_object_count(), objects);

	side(1).api()->set_allow_object_decoding(true);
	// The same bytes now have an effect, so they are injected by hand; feed() would fail on the
	// recorded call.
	side(1).peer->inject_packet(2, packet);
	side(1).poll();
	ASSERT_EQ(player->calls.size(), 1u);
	EXPECT_EQ(player->calls[0].args[0].get_type(), Variant::OBJECT);
}

TEST_F(MultiplayerHostileTest, PathCachesArePerSenderAndCapped) {
	// Client 3 cannot use the id client 2 registered, nor confirm a path the
	// server sent to 2 only.
	std::vector<std::string> reports = feed(Bytes().u8(0).u32(5).text("record").u8(0).data, 3);
	// Id 5 exists, but only in client 2's cache, so for client 3 it is as unknown as an id nobody
	// registered.
	EXPECT_TRUE(any_has(reports, "unknown path id 5")) << dump(reports);
	side(2).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	// The call makes the server send "game/player" to client 2, so the path is now known as sent,
	// but not to client 3. That gives a different report from the one for a path the server never
	// sent to anybody.
	player->rpc_id(2, "record");
	(void)side(1).peer->take_sent();
	reports = feed(Bytes().u8(3).text("game/player").data, 3);
	EXPECT_TRUE(any_has(reports, "which was never sent to it.")) << dump(reports);

	// Client 2 fills its cache to the cap; one more id is refused, but an
	// id it holds may be given a new path.
	Ref<MultiplayerAPI> api = side(1).api();
	// The cache already holds id 5, so 4095 of the new ids fit under a cap of 4096. Its size
	// changes only when the server polls, so a batch can contain more ids than there is room for.
	// Polling whenever the queue reaches the per-poll limit keeps packets from being dropped for
	// their number.
	for (int id = 100; api->get_path_cache_size(2) < MultiplayerAPI::MAX_PATH_CACHE_PER_PEER; id++) {
		side(1).peer->inject_packet(2, Bytes().u8(2).u32((uint32_t)id).text("game").data);
		if (side(1).peer->get_available_packet_count() >= api->get_max_packets_per_peer()) {
			side(1).poll();
		}
	}
	side(1).poll();
	{
		// A new capture leaves out reports from the filling above. Of the two packets that follow,
		// only the new id 1 may cause one; id 5 replaces an entry and needs no room.
		ReportCapture capped;
		side(1).peer->inject_packet(2, Bytes().u8(2).u32(1).text("game").data);
		side(1).peer->inject_packet(2, Bytes().u8(2).u32(5).text("game").data);
		side(1).poll();
		EXPECT_TRUE(capped.has("more than 4096 cached paths")) << capped.all();
		EXPECT_EQ(capped.reports.size(), 1u) << capped.all();
	}
	EXPECT_EQ(api->get_path_cache_size(2), MultiplayerAPI::MAX_PATH_CACHE_PER_PEER);
	// A call through id 5 now has to land on "game" instead of the player, which proves that the
	// entry was really replaced.
	side(1).game->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(1).peer->inject_packet(2, Bytes().u8(0).u32(5).text("record").u8(0).data);
	side(1).poll();
	EXPECT_EQ(side(1).game->calls.size(), 1u);
}

TEST_F(MultiplayerHostileTest, PollTakesABoundedNumberOfPacketsPerSender) {
	Ref<MultiplayerAPI> api = side(1).api();
	const Vector<uint8_t> call = Bytes().u8(0).u32(5).text("record").u8(0).data;
	side(1).peer->inject_packet(2, Bytes().u8(2).u32(5).text("game/player").data);
	{
		// A game's burst of reliable calls in one frame is no flood: by
		// default every one of them runs.
		for (int i = 0; i < 5000; i++) {
			side(1).peer->inject_packet(2, call);
		}
		ReportCapture reports;
		side(1).poll();
		// 5001 packets were waiting, the simplify and 5000 calls, so the default limit has to be
		// at least that high.
		EXPECT_EQ(player->calls.size(), 5000u);
		EXPECT_TRUE(reports.reports.empty()) << reports.all();
		player->calls.clear();
	}
	api->set_max_packets_per_peer(4);
	side(1).peer->inject_packet(2, Bytes().u8(2).u32(5).text("game/player").data);
	// With the simplify before them, 21 packets from client 2 are waiting. A limit of 4 lets the
	// simplify and three calls through, and the other 17 are dropped under a single report.
	for (int i = 0; i < 20; i++) {
		side(1).peer->inject_packet(2, call);
	}
	side(1).peer->inject_packet(3, Bytes().u8(2).u32(5).text("game/player").data);
	side(1).peer->inject_packet(3, Bytes().u8(0).u32(5).text("record").u8(0).data);

	ReportCapture reports;
	side(1).poll();
	// Client 2's simplify and three calls ran; client 3 was not starved.
	ASSERT_EQ(player->calls.size(), 4u);
	// Client 3's packets are queued behind all of client 2's, so its call can run only if the poll
	// goes on past the dropped ones.
	EXPECT_EQ(player->calls[3].sender, 3);
	EXPECT_TRUE(reports.has("Peer 2 sent more than 4 packets this frame")) << reports.all();
	EXPECT_EQ(reports.reports.size(), 1u) << reports.all();
	// Packets over the limit are thrown away and not kept for the next frame, so a backlog can't
	// build up.
	EXPECT_EQ(side(1).peer->get_available_packet_count(), 0);
}

TEST_F(MultiplayerHostileTest, HandlersThatChangeTheSessionMidPoll) {
	const Vector<uint8_t> call = Bytes().u8(0).u32(5).text("record").u8(0).data;
	Ref<MultiplayerAPI> api = side(1).api();

	// Polling again from inside a call is refused; the sender id holds.
	int sender_after = -1;
	// The handler runs inside the outer poll, while client 2's call is being handled. The sender
	// id is read after the refused inner poll to show that it was not reset by it.
	player->on_record = [&]() {
		ReportCapture reports;
		api->poll();
		EXPECT_TRUE(reports.has("already polling")) << reports.all();
		sender_after = api->get_rpc_sender_id();
	};
	side(1).peer->inject_packet(2, call);
	side(1).peer->inject_packet(3, Bytes().u8(2).u32(5).text("game/player").data);
	side(1).poll();
	EXPECT_EQ(sender_after, 2);
	// Client 3's packet was queued behind the call and is handled by the outer poll, so the
	// refused inner one did not end it.
	EXPECT_EQ(api->get_path_cache_size(3), 1);

	// A call that ends the session: the packets behind it are not processed
	// against the next one.
	player->calls.clear();
	player->on_record = [&]() { side(1).tree->set_network_peer(Ref<NetworkedMultiplayerPeer>()); };
	side(1).peer->inject_packet(2, call);
	// Two identical calls are queued, and the first one clears the peer. A count of 1 shows that
	// the poll stopped there.
	side(1).peer->inject_packet(2, call);
	side(1).poll();
	EXPECT_EQ(player->calls.size(), 1u);
	EXPECT_EQ(api->get_rpc_sender_id(), 0);
	// The size is -1 when there is no cache for the peer at all, as opposed to 0 for a connected
	// peer without paths.
	EXPECT_EQ(api->get_path_cache_size(2), -1);
	player->calls.clear();
}
