// Fuzzes the multiplayer object as a server sees a hostile client: the
// input is a run of packets that arrive from one peer into a MultiplayerAPI
// bound to a small scene (root/game/player, a few methods and one property
// open to remote peers). Byte 0 picks the sender: even, a connected client
// (2); odd, a peer that never connected (99). Then each packet is a 16-bit
// little-endian length and that many bytes. Object decoding stays off.
// Checks: no crash or over-read, the sender's path cache stays within its
// cap, replacing the peer leaves no session state, and every allocation is
// returned.
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_loopback.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/register_scene_types.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	register_scene_types();
	(void)znew(MessageQueue);
	atexit([] {
		zdelete(MessageQueue::get_singleton());
		unregister_scene_types();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

static bool check_leaks = false;

static int run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > (1 << 16)) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		SceneTree *tree = znew(SceneTree);
		tree->init();
		Node *game = znew(Node);
		game->set_name("game");
		tree->get_root()->add_child(game);
		Node *player = znew(Node);
		player->set_name("player");
		game->add_child(player);
		player->rpc_config("set_process_priority", MultiplayerAPI::RPC_MODE_REMOTE);
		player->rpc_config("set_editor_description", MultiplayerAPI::RPC_MODE_REMOTESYNC);
		player->rpc_config("set_network_master", MultiplayerAPI::RPC_MODE_PUPPET);
		player->rset_config("editor_description", MultiplayerAPI::RPC_MODE_REMOTE);
		game->rpc_config("propagate_notification", MultiplayerAPI::RPC_MODE_MASTER);

		Ref<NetworkedMultiplayerLoopback> server;
		server.instance();
		Ref<NetworkedMultiplayerLoopback> client;
		client.instance();
		(void)server->create(1);
		(void)client->create(2);
		tree->set_network_peer(server);
		NetworkedMultiplayerLoopback::link(server, client);
		Ref<MultiplayerAPI> api = tree->get_multiplayer();
		api->poll();

		const int sender = (p_data[0] & 1) ? 99 : 2;
		size_t pos = 1;
		for (int n = 0; n < 64 && pos + 2 <= p_size; n++) {
			const size_t len = p_data[pos] | (size_t)p_data[pos + 1] << 8;
			pos += 2;
			const size_t take = len < p_size - pos ? len : p_size - pos;
			server->inject_packet(sender, p_data + pos, (int)take);
			pos += take;
		}
		api->poll();
		if (MessageQueue::get_singleton()) {
			MessageQueue::get_singleton()->flush();
		}
		if (api->get_path_cache_size(2) > MultiplayerAPI::MAX_PATH_CACHE_PER_PEER || api->get_path_cache_size(99) != -1) {
			__builtin_trap();
		}
		if (api->get_rpc_sender_id() != 0) {
			__builtin_trap();
		}
		tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
		if (api->get_path_cache_size(2) != -1 || !api->get_network_connected_peers().empty()) {
			__builtin_trap();
		}
		tree->finish();
		zdelete(tree);
	}
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process (names,
		// class registry entries); only later runs must give every block back.
		const uint8_t warm_up[] = { 0, 12, 0, 2, 5, 0, 0, 0, 'g', 'a', 'm', 'e', '/', 'p', 0 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	return run_one(p_data, p_size);
}
