// The rpc keywords of scripts reach the multiplayer object: the modes of
// functions and members, and a remote call and set between two trees.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "tests/modules/zvscript/zvscript_run.h"
#include "tests/scene/main/multiplayer_fixture.h"

// Both tests build on this one source. The first makes a single instance and asks its script
// instance for the mode of each name. The second makes two instances, puts one in a server tree
// and one in a client tree, links the peers, and reads the server's copy after calls made on the
// client's copy. Values are read only after pump has polled both sides.
static const char *RPC_SOURCE =
		"extends Node\n"
		"var got = 0\n"
		"remote var health = 10\n"
		"puppet var shadow = 1\n"
		"var secret = 5\n"
		"remote func remote_f(x):\n\tgot = x\n"
		"master func master_f(): pass\n"
		"puppet func puppet_f(): pass\n"
		"slave func slave_f(): pass\n"
		"remotesync func remotesync_f(): pass\n"
		"sync func sync_f(): pass\n"
		"mastersync func mastersync_f(): pass\n"
		"puppetsync func puppetsync_f(): pass\n"
		"func plain_f(x):\n\tgot = x\n"
		"func send_to_server(x):\n\trpc_id(1, \"remote_f\", x)\n\trset_unreliable_id(1, \"health\", x + 1)\n"
		"func send_all(x):\n\trpc(\"remote_f\", x)\n";

class ZVScriptRpcTest : public ZVScriptTest {
protected:
	// This static hides the one in ZVScriptTest, so the base version has to be called by hand;
	// without it the language and its globals would not be set up.
	static void SetUpTestSuite() {
		ZVScriptTest::SetUpTestSuite();
		if (!ClassDB::class_exists("RpcProbe")) {
			ClassDB::register_class<RpcProbe>();
		}
	}
};

TEST_F(ZVScriptRpcTest, KeywordsGiveTheModes) {
	ZVScriptRun run(RPC_SOURCE);
	ASSERT_TRUE(run.valid()) << run.error.utf8().get_data();
	Object *node = run.instance();
	ASSERT_NE(node, nullptr);
	ScriptInstance *si = node->get_script_instance();
	struct Case {
		const char *name;
		int mode;
	};
	// slave is expected to give the same mode as puppet, and sync the same as remotesync. plain_f
	// has no keyword and _ready is not defined in the source at all; both must come out as
	// disabled.
	const Case functions[] = {
		{ "remote_f", MultiplayerAPI::RPC_MODE_REMOTE },
		{ "master_f", MultiplayerAPI::RPC_MODE_MASTER },
		{ "puppet_f", MultiplayerAPI::RPC_MODE_PUPPET },
		{ "slave_f", MultiplayerAPI::RPC_MODE_PUPPET },
		{ "remotesync_f", MultiplayerAPI::RPC_MODE_REMOTESYNC },
		{ "sync_f", MultiplayerAPI::RPC_MODE_REMOTESYNC },
		{ "mastersync_f", MultiplayerAPI::RPC_MODE_MASTERSYNC },
		{ "puppetsync_f", MultiplayerAPI::RPC_MODE_PUPPETSYNC },
		{ "plain_f", MultiplayerAPI::RPC_MODE_DISABLED },
		{ "_ready", MultiplayerAPI::RPC_MODE_DISABLED },
	};
	for (const Case &c : functions) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ((int)si->get_rpc_mode(c.name), c.mode);
	}
	EXPECT_EQ((int)si->get_rset_mode("health"), MultiplayerAPI::RPC_MODE_REMOTE);
	EXPECT_EQ((int)si->get_rset_mode("shadow"), MultiplayerAPI::RPC_MODE_PUPPET);
	EXPECT_EQ((int)si->get_rset_mode("secret"), MultiplayerAPI::RPC_MODE_DISABLED);
	// The node was never added to a tree, so the test still owns it.
	ZVScriptRun::free_owner(node);
}

TEST_F(ZVScriptRpcTest, RemoteFunctionsAndMembersBetweenTrees) {
	ZVScriptRun run(RPC_SOURCE);
	ASSERT_TRUE(run.valid());
	MultiplayerPeerSide server(1);
	MultiplayerPeerSide client(2);
	Node *scripted[2];
	MultiplayerPeerSide *sides[2] = { &server, &client };
	for (int i = 0; i < 2; i++) {
		scripted[i] = Object::cast_to<Node>(run.instance());
		ASSERT_NE(scripted[i], nullptr);
		// Index 0 is the server and 1 the client. Equal names give both copies the same path below
		// their side's game node.
		scripted[i]->set_name("scripted");
		sides[i]->game->add_child(scripted[i]);
	}
	NetworkedMultiplayerLoopback::link(server.peer, client.peer);
	// Several rounds, because the server polls first: what the client's poll produces can reach
	// the server only in a later round.
	auto pump = [&]() {
		for (int round = 0; round < 4; round++) {
			server.poll();
			client.poll();
		}
	};
	pump();

	Node *remote = scripted[0];
	scripted[1]->rpc_id(1, "remote_f", 7);
	scripted[1]->rset_id(1, "health", 3);
	pump();
	EXPECT_EQ(remote->get("got"), Variant(7));
	EXPECT_EQ(remote->get("health"), Variant(3));

	// The script forms of the node operations.
	scripted[1]->call("send_to_server", 11);
	// The script passes x to remote_f and x + 1 to health, so 11 arrives as got = 11 and health =
	// 12.
	pump();
	EXPECT_EQ(remote->get("got"), Variant(11));
	EXPECT_EQ(remote->get("health"), Variant(12));
	scripted[1]->call("send_all", 13);
	pump();
	EXPECT_EQ(remote->get("got"), Variant(13));

	// Functions and members without a keyword stay out of reach.
	ReportCapture reports;
	// The value 9 differs from what the server holds, 13 from send_all and the initial 5, so a
	// call or set that got through would show.
	scripted[1]->rpc_id(1, "plain_f", 9);
	scripted[1]->rset_id(1, "secret", 9);
	pump();
	EXPECT_EQ(remote->get("got"), Variant(13));
	EXPECT_EQ(remote->get("secret"), Variant(5));
	EXPECT_TRUE(reports.has("!can_call")) << reports.all();
}
