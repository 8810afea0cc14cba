// One remote call with three small arguments (an int, a float, a short
// text) on a path both sides have already agreed on: the caller encodes and
// sends it, the callee's poll decodes it, checks the mode and calls the
// method. Over loopback peers, so the time is the multiplayer object's own
// plus one packet copy. Counters: calls per second, and bytes on the wire
// per call. The direct call of the same bound method is the floor.
#include "bench/bench_names.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_loopback.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/register_scene_types.h"

#include <benchmark/benchmark.h>

namespace {

class BenchPlayer : public Node {
	ZVCLASS(BenchPlayer, Node);

public:
	int64_t total = 0;
	void hit(int p_amount, float p_scale, const String &p_from) { total += p_amount + (int64_t)p_scale + p_from.length(); }

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("hit", "amount", "scale", "from"), &BenchPlayer::hit);
	}
};

void multiplayer_setup() {
	static const bool up = [] {
		(void)bench_core_setup();
		if (!ClassDB::class_exists("Node")) {
			register_scene_types();
		}
		ClassDB::register_class<BenchPlayer>();
		if (!MessageQueue::get_singleton()) {
			(void)znew(MessageQueue);
		}
		return true;
	}();
	(void)up;
}

struct Side {
	SceneTree *tree = nullptr;
	BenchPlayer *player = nullptr;
	Ref<NetworkedMultiplayerLoopback> peer;

	explicit Side(int p_id) {
		tree = znew(SceneTree);
		tree->init();
		Node *game = znew(Node);
		game->set_name("game");
		tree->get_root()->add_child(game);
		player = znew(BenchPlayer);
		player->set_name("player");
		player->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTE);
		game->add_child(player);
		peer.instance();
		(void)peer->create(p_id);
		tree->set_network_peer(peer);
	}
	~Side() {
		tree->finish();
		zdelete(tree);
	}
};

void BM_RemoteCallCachedPath(benchmark::State &state) {
	multiplayer_setup();
	Side server(1);
	Side client(2);
	NetworkedMultiplayerLoopback::link(server.peer, client.peer);
	Ref<MultiplayerAPI> server_api = server.tree->get_multiplayer();
	Ref<MultiplayerAPI> client_api = client.tree->get_multiplayer();
	server_api->poll();
	client_api->poll();
	// Agree on the path first: simplify, confirm.
	server.player->rpc_id(2, "hit", 1, 0.5f, "ab");
	client_api->poll();
	server_api->poll();

	server.peer->set_record_sent(true);
	server.player->rpc_id(2, "hit", 1, 0.5f, "ab");
	const int wire_bytes = server.peer->take_sent().front()->get().data.size();
	server.peer->set_record_sent(false);
	client_api->poll();

	const Variant amount = 3, scale = 1.5f, from = "ab";
	const Variant *args[3] = { &amount, &scale, &from };
	for (auto _ : state) {
		server.player->rpcp(2, false, "hit", args, 3);
		client_api->poll();
	}
	benchmark::DoNotOptimize(client.player->total);
	state.counters["calls/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["wire_bytes/call"] = wire_bytes;
}
BENCHMARK(BM_RemoteCallCachedPath);

void BM_DirectCallFloor(benchmark::State &state) {
	multiplayer_setup();
	BenchPlayer *player = znew(BenchPlayer);
	const Variant amount = 3, scale = 1.5f, from = "ab";
	const Variant *args[3] = { &amount, &scale, &from };
	const StringName hit = "hit";
	for (auto _ : state) {
		Variant::CallError ce;
		player->call(hit, args, 3, ce);
	}
	benchmark::DoNotOptimize(player->total);
	state.counters["calls/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	zdelete(player);
}
BENCHMARK(BM_DirectCallFloor);

} // namespace
