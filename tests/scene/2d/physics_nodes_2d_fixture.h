// A live 2D physics server with the scene types registered, a signal
// counter, and helpers that make physics nodes in the test's space, for the
// 2D physics node tests.
#pragma once

#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/register_scene_types.h"
#include "scene/resources/shape_2d.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_2d_server_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <functional>
#include <limits>

// Counts the signals it is connected to, by name, and keeps them in order
// ("what>name", shape signals "what>name:other_shape/local_shape").
class PhysicsSignalCounter : public Object {
	ZVCLASS(PhysicsSignalCounter, Object);

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("on_body", "body", "what"), &PhysicsSignalCounter::on_body);
		ClassDB::bind_method(ZV_METHOD("on_plain", "what"), &PhysicsSignalCounter::on_plain);
		ClassDB::bind_method(ZV_METHOD("on_shape", "rid", "body", "other_shape", "local_shape", "what"), &PhysicsSignalCounter::on_shape);
	}

public:
	std::map<String, int> counts;
	void on_body(Object *p_body, const String &p_what) {
		Node *n = Object::cast_to<Node>(p_body);
		counts[p_what + ">" + (n ? String(n->get_name()) : String("?"))]++;
		events.push_back(p_what + ">" + (n ? String(n->get_name()) : String("?")));
	}
	void on_plain(const String &p_what) { counts[p_what]++; }
	std::vector<String> events; // Object and shape signals, in order.
	std::vector<RID> shape_rids;
	void on_shape(RID p_rid, Object *p_body, int p_other, int p_local, const String &p_what) {
		Node *n = Object::cast_to<Node>(p_body);
		events.push_back(p_what + ">" + (n ? String(n->get_name()) : String("?")) + ":" + itos(p_other) + "/" + itos(p_local));
		shape_rids.push_back(p_rid);
	}
	// Connects p_signal of p_from to the handler, tagged p_what.
	void watch(Object *p_from, const char *p_signal, const char *p_what, bool p_shape = false) {
		Vector<Variant> args;
		args.push_back(String(p_what));
		EXPECT_EQ(p_from->connect(p_signal, this, p_shape ? "on_shape" : "on_body", args), OK) << p_signal;
	}
};

class PhysicsNodes2DTest : public testing::Test {
protected:
	Physics2DServer *server = nullptr;
	RID space;

	void SetUp() override {
		server = physics_2d_server_create();
		physics_2d_server_register(server);
		register_scene_types();
		ClassDB::register_class<PhysicsSignalCounter>();
		space = server->space_create();
		server->space_set_active(space, true);
	}
	void TearDown() override {
		server->free(space);
		unregister_scene_types();
		physics_2d_server_destroy(server);
	}

	void step(int p_frames) {
		for (int i = 0; i < p_frames; i++) {
			server->sync();
			server->flush_queries();
			server->end_sync();
			server->step(1.0f / 60);
		}
		server->sync();
		server->flush_queries();
		server->end_sync();
	}

	// A body with one shape owner holding p_shape, put in the test's space.
	template <class T>
	T *make(const String &p_name, const Ref<Shape2D> &p_shape, Vector2 p_pos) {
		T *obj = znew(T);
		obj->set_name(p_name);
		uint32_t owner = obj->create_shape_owner(obj);
		obj->shape_owner_add_shape(owner, p_shape);
		obj->set_position(p_pos);
		if constexpr (std::is_base_of_v<Area2D, T>) {
			server->area_set_transform(obj->get_rid(), Transform2D(0, p_pos));
			server->area_set_space(obj->get_rid(), space);
		} else {
			server->body_set_state(obj->get_rid(), Physics2D::BODY_STATE_TRANSFORM, Transform2D(0, p_pos));
			server->body_set_space(obj->get_rid(), space);
		}
		return obj;
	}
};

