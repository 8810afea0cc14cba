// The multiplayer object over real ENet peers on 127.0.0.1: a client calls a
// remote function on the server's player node during the server's idle
// step, and the server answers with a remote set on the client's.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/enet/register_types.h"
#include "platform/headless/os_server.h"
#include "tests/scene/main/multiplayer_fixture.h"
#include "tests/test_wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

int free_port() {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	(void)bind(fd, (sockaddr *)&a, sizeof(a));
	socklen_t len = sizeof(a);
	(void)getsockname(fd, (sockaddr *)&a, &len);
	close(fd);
	return ntohs(a.sin_port);
}

class MultiplayerENetTest : public MultiplayerTestBase {
protected:
	OS_Server os;

	static void SetUpTestSuite() {
		MultiplayerTestBase::SetUpTestSuite();
		if (!ClassDB::class_exists("NetworkedMultiplayerENet")) {
			register_enet_types();
		}
	}

	// Idles both trees until p_done holds; false after the tests' cap on waits.
	bool run_until(const std::function<bool()> &p_done) {
		const uint64_t end = os.get_ticks_usec() + zv_test_wait_usec();
		while (os.get_ticks_usec() < end) {
			for (auto &s : sides) {
				s->tree->idle(0.016f);
			}
			if (p_done()) {
				return true;
			}
			os.delay_usec(500);
		}
		return false;
	}
};

TEST_F(MultiplayerENetTest, ACallAndASetCrossTheNetwork) {
	sides.push_back(std::make_unique<MultiplayerPeerSide>(1));
	sides.push_back(std::make_unique<MultiplayerPeerSide>(2));
	const int port = free_port();
	Ref<NetworkedMultiplayerENet> server;
	server.instance();
	ASSERT_EQ(server->set_bind_ip(IPAddress("127.0.0.1")), OK);
	ASSERT_EQ(server->create_server(port, 4), OK);
	Ref<NetworkedMultiplayerENet> client;
	client.instance();
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	side(1).tree->set_network_peer(server);
	side(2).tree->set_network_peer(client);

	ASSERT_TRUE(run_until([&] { return side(1).api()->get_network_connected_peers().size() == 1 && side(2).api()->get_network_connected_peers().size() == 1; }));
	const int client_id = side(2).tree->get_network_unique_id();
	EXPECT_GT(client_id, 1);
	EXPECT_TRUE(side(1).tree->is_network_server());
	EXPECT_EQ(side(2).api()->get_network_connected_peers()[0], 1);

	side(1).player->rpc_config("record", MultiplayerAPI::RPC_MODE_REMOTE);
	side(2).player->rset_config("value", MultiplayerAPI::RPC_MODE_PUPPET);
	side(2).player->rpc_id(1, "record", 3, "hello");
	ASSERT_TRUE(run_until([&] { return !side(1).player->calls.empty(); }));
	EXPECT_EQ(side(1).player->calls[0].sender, client_id);
	EXPECT_EQ(side(1).player->calls[0].args[1], Variant("hello"));

	// The server is the player's master: its set reaches the puppet.
	side(1).player->rset("value", Vector2(4, 5));
	ASSERT_TRUE(run_until([&] { return side(2).player->value == Variant(Vector2(4, 5)); }));
	EXPECT_EQ(side(2).player->value_sender, 1);

	// A second call goes out with the cached id and still arrives.
	side(2).player->rpc_id(1, "record", 4);
	ASSERT_TRUE(run_until([&] { return side(1).player->calls.size() == 2; }));

	client->close_connection();
	ASSERT_TRUE(run_until([&] { return side(1).api()->get_network_connected_peers().empty(); }));
	EXPECT_EQ(side(1).api()->get_path_cache_size(client_id), -1);
	side(1).tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	side(2).tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
}

} // namespace
