// Shared by the multiplayer tests: peers with a scene tree each, joined by
// loopback peers, and a node that records the calls and sets reaching it.
#pragma once

#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_loopback.h"
#include "core/io/variant_binary.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/register_scene_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Records every call of "record" (its arguments and the rpc sender seen
// inside) and holds a settable "value".
class RpcProbe : public Node {
	ZVCLASS(RpcProbe, Node);

public:
	struct Call {
		Array args;
		int sender = -1;
	};
	std::vector<Call> calls;
	std::function<void()> on_record; // Runs inside each call, after it is recorded.
	Variant value;
	int value_sender = -1;

	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		Call c;
		for (int i = 0; i < p_argcount; i++) {
			c.args.push_back(*p_args[i]);
		}
		Ref<MultiplayerAPI> api = get_multiplayer();
		c.sender = api.is_valid() ? api->get_rpc_sender_id() : -1;
		calls.push_back(c);
		r_error.error = Variant::CallError::CALL_OK;
		if (on_record) {
			on_record();
		}
		return Variant();
	}
	void set_value(const Variant &p_value) {
		value = p_value;
		Ref<MultiplayerAPI> api = get_multiplayer();
		value_sender = api.is_valid() ? api->get_rpc_sender_id() : -1;
	}
	Variant get_value() const { return value; }
	int takes_int(int p_value) { return p_value; }

protected:
	static void _bind_methods() {
		ClassDB::bind_vararg_method<RpcProbe>(METHOD_FLAGS_DEFAULT, "record", &RpcProbe::record, MethodInfo("record"));
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &RpcProbe::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &RpcProbe::get_value);
		ClassDB::bind_method(ZV_METHOD("takes_int", "value"), &RpcProbe::takes_int);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::NIL, "value"), "set_value", "get_value");
	}
};

// Collects every condition report and message, as "condition|message".
class ReportCapture {
	ErrorHandlerList handler;

	static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
		((ReportCapture *)p_self)->reports.push_back(std::string(p_error) + "|" + p_message);
	}

public:
	std::vector<std::string> reports;

	bool has(const std::string &p_text) const {
		for (const std::string &r : reports) {
			if (r.find(p_text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	std::string all() const {
		std::string out;
		for (const std::string &r : reports) {
			out += r + "\n";
		}
		return out;
	}

	ReportCapture() {
		handler.errfunc = &ReportCapture::on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ReportCapture() { remove_error_handler(&handler); }
};

// One peer: a tree whose scene is root/game/player (both RpcProbes), and a
// loopback peer with the given id.
struct MultiplayerPeerSide {
	SceneTree *tree = nullptr;
	RpcProbe *game = nullptr;
	RpcProbe *player = nullptr;
	Ref<NetworkedMultiplayerLoopback> peer;

	explicit MultiplayerPeerSide(int p_id) {
		tree = znew(SceneTree);
		tree->init();
		game = znew(RpcProbe);
		game->set_name("game");
		tree->get_root()->add_child(game);
		player = znew(RpcProbe);
		player->set_name("player");
		game->add_child(player);
		peer.instance();
		EXPECT_EQ(peer->create(p_id), OK);
		peer->set_record_sent(true);
		tree->set_network_peer(peer);
	}
	~MultiplayerPeerSide() {
		tree->finish();
		zdelete(tree);
	}
	Ref<MultiplayerAPI> api() const { return tree->get_multiplayer(); }
	int id() const { return peer->get_unique_id(); }
	void poll() { api()->poll(); }
};

class MultiplayerTestBase : public testing::Test {
protected:
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("SceneTree")) {
			register_scene_types();
		}
		if (!ClassDB::class_exists("RpcProbe")) {
			ClassDB::register_class<RpcProbe>();
		}
	}

	std::vector<std::unique_ptr<MultiplayerPeerSide>> sides;

	// Server 1 and clients 2, 3...; every pair linked, as a server that
	// relays its clients to each other makes them.
	void make_peers(int p_count) {
		for (int i = 1; i <= p_count; i++) {
			sides.push_back(std::make_unique<MultiplayerPeerSide>(i));
		}
		for (int i = 0; i < p_count; i++) {
			for (int j = i + 1; j < p_count; j++) {
				NetworkedMultiplayerLoopback::link(sides[i]->peer, sides[j]->peer);
			}
		}
		pump();
		for (auto &s : sides) {
			(void)s->peer->take_sent();
		}
	}
	MultiplayerPeerSide &side(int p_id) { return *sides[p_id - 1]; }

	// Polls every side until no packet is left in flight.
	void pump() {
		for (int round = 0; round < 8; round++) {
			for (auto &s : sides) {
				s->poll();
			}
		}
	}

	void TearDown() override { sides.clear(); }
};

// Packet building for the wire tests.
struct Bytes {
	Vector<uint8_t> data;

	Bytes &u8(uint8_t p_byte) {
		(void)data.push_back(p_byte);
		return *this;
	}
	Bytes &u32(uint32_t p_value) {
		for (int i = 0; i < 4; i++) {
			u8((uint8_t)(p_value >> (8 * i)));
		}
		return *this;
	}
	// UTF-8 and the 0 byte.
	Bytes &text(const char *p_text) {
		for (const char *c = p_text; *c; c++) {
			u8((uint8_t)*c);
		}
		return u8(0);
	}
	Bytes &value(const Variant &p_value, bool p_full_objects = false) {
		int len = 0;
		EXPECT_EQ(encode_variant(p_value, nullptr, len, p_full_objects), OK);
		const int at = data.size();
		EXPECT_EQ(data.resize(at + len), OK);
		EXPECT_EQ(encode_variant(p_value, data.ptrw() + at, len, p_full_objects), OK);
		return *this;
	}
	int size() const { return data.size(); }
	std::vector<uint8_t> vec() const { return std::vector<uint8_t>(data.ptr(), data.ptr() + data.size()); }
};

inline std::vector<uint8_t> vec(const Vector<uint8_t> &p_data) {
	return std::vector<uint8_t>(p_data.ptr(), p_data.ptr() + p_data.size());
}
