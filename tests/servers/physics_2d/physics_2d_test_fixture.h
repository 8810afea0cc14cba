// A server with one active space, and helpers that make bodies and shapes
// in it, for the 2D physics tests.
#pragma once

#include "servers/physics_2d/physics_2d_server_sw.h"

#include <gtest/gtest.h>

using namespace Physics2D;

// Gives each test a fresh bare server with one active space and frees what the test registered
// when it ends. The helpers record their handles in owned, whose order decides the order of
// release. A test that frees such a handle itself must also remove it from owned.
class Physics2DTest : public testing::Test {
protected:
	Physics2DServerSW *server = nullptr;
	RID space;
	std::vector<RID> owned;

	void SetUp() override {
		server = znew(Physics2DServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
	}

	void TearDown() override {
		// Walks from the back, so later bodies go first and the shapes, kept at the front, outlive
		// their users.
		for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
			server->free(*it);
		}
		server->free(space);
		server->finish();
		zdelete(server);
	}

	RID keep(RID p_rid) {
		owned.push_back(p_rid);
		return p_rid;
	}

	RID rect(Vector2 p_half) {
		RID s = server->rectangle_shape_create();
		server->shape_set_data(s, p_half);
		owned.insert(owned.begin(), s); // Shapes go last.
		return s;
	}

	RID circle(real_t p_radius) {
		RID s = server->circle_shape_create();
		server->shape_set_data(s, p_radius);
		owned.insert(owned.begin(), s);
		return s;
	}

	RID body(BodyMode p_mode, RID p_shape, Vector2 p_pos, real_t p_rot = 0) {
		RID b = keep(server->body_create());
		server->body_set_mode(b, p_mode);
		// An invalid handle gives a body without shapes.
		if (p_shape.is_valid()) {
			server->body_add_shape(b, p_shape);
		}
		server->body_set_state(b, BODY_STATE_TRANSFORM, Transform2D(p_rot, p_pos));
		server->body_set_space(b, space);
		return b;
	}

	Vector2 pos(RID p_body) {
		Transform2D t = server->body_get_state(p_body, BODY_STATE_TRANSFORM);
		return t.get_origin();
	}

	Vector2 vel(RID p_body) {
		return server->body_get_state(p_body, BODY_STATE_LINEAR_VELOCITY);
	}

	bool sleeping(RID p_body) {
		return server->body_get_state(p_body, BODY_STATE_SLEEPING);
	}

	void steps(int p_count, real_t p_delta = 1.0f / 60.0f) {
		for (int i = 0; i < p_count; i++) {
			server->step(p_delta);
			// Flushes after each step, so a step's callbacks have run by the time this returns.
			server->flush_queries();
		}
	}
};
