// The two physics benchmark scenes, built through the 2D physics server: a
// pyramid of boxes on a static ground and circles dropped into an open box.
// Units are pixels at 10 px per metre with y pointing down, so the default
// gravity of 98 px/s² is 9.8 m/s². Every dynamic body has mass 1, friction
// 0.6 and bounce 0; everything else is the server's default.
#pragma once

#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstring>
#include <vector>

struct Physics2DBenchScene {
	Physics2DServer *server = nullptr;
	RID space;
	std::vector<RID> shapes;
	std::vector<RID> statics;
	std::vector<RID> bodies;

	RID add_static_box(real_t p_cx, real_t p_cy, real_t p_hx, real_t p_hy) {
		RID shape = server->rectangle_shape_create();
		server->shape_set_data(shape, Vector2(p_hx, p_hy));
		shapes.push_back(shape);
		RID body = server->body_create();
		server->body_set_mode(body, Physics2D::BODY_MODE_STATIC);
		server->body_add_shape(body, shape);
		server->body_set_param(body, Physics2D::BODY_PARAM_FRICTION, 0.6f);
		server->body_set_state(body, Physics2D::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(p_cx, p_cy)));
		server->body_set_space(body, space);
		statics.push_back(body);
		return body;
	}

	void add_dynamic(RID p_shape, real_t p_x, real_t p_y) {
		RID body = server->body_create();
		server->body_set_mode(body, Physics2D::BODY_MODE_RIGID);
		server->body_add_shape(body, p_shape);
		server->body_set_param(body, Physics2D::BODY_PARAM_MASS, 1);
		server->body_set_param(body, Physics2D::BODY_PARAM_FRICTION, 0.6f);
		server->body_set_param(body, Physics2D::BODY_PARAM_BOUNCE, 0);
		server->body_set_state(body, Physics2D::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(p_x, p_y)));
		server->body_set_space(body, space);
		bodies.push_back(body);
	}

	// Pyramid: base row of b boxes, b the smallest with b(b+1)/2 >= n; row r
	// holds b - r boxes 10.5 px apart, rows 10.1 px apart from 5.1 px up.
	void build_boxes(int p_n) {
		add_static_box(0, 10, 1200, 10);
		int b = 1;
		while (b * (b + 1) / 2 < p_n) {
			b++;
		}
		RID box = server->rectangle_shape_create();
		server->shape_set_data(box, Vector2(5, 5));
		shapes.push_back(box);
		int made = 0;
		for (int r = 0; r < b && made < p_n; r++) {
			int count = b - r;
			for (int j = 0; j < count && made < p_n; j++) {
				float x = (j - (count - 1) * 0.5f) * 1.05f;
				float y = 0.51f + r * 1.01f;
				add_dynamic(box, x * 10, -y * 10);
				made++;
			}
		}
	}

	// Container: floor 43 × 1 m with its top at 0 and walls 1 × 100 m at
	// x = ±21 m; circles of radius 0.5 m on 36 columns 1.1 m apart, odd
	// rows shifted 0.3 m, the first row 1 m up.
	void build_circles(int p_n) {
		add_static_box(0, 5, 215, 5);
		add_static_box(-210, -500, 5, 500);
		add_static_box(210, -500, 5, 500);
		RID circle = server->circle_shape_create();
		server->shape_set_data(circle, 5);
		shapes.push_back(circle);
		const int cols = 36;
		for (int i = 0; i < p_n; i++) {
			int row = i / cols, col = i % cols;
			float x = -19.25f + col * 1.1f + (row % 2) * 0.3f;
			float y = 1.0f + row * 1.1f;
			add_dynamic(circle, x * 10, -y * 10);
		}
	}

	bool build(Physics2DServer *p_server, const char *p_scene, int p_n) {
		server = p_server;
		space = server->space_create();
		server->space_set_active(space, true);
		if (strcmp(p_scene, "boxes") == 0) {
			build_boxes(p_n);
		} else if (strcmp(p_scene, "circles") == 0) {
			build_circles(p_n);
		} else {
			return false;
		}
		return true;
	}

	// Sum of x + y over the dynamic bodies, in metres with y up (the peer's sense).
	double checksum() const {
		double sum = 0;
		for (const RID &b : bodies) {
			Transform2D t = server->body_get_state(b, Physics2D::BODY_STATE_TRANSFORM);
			sum += t.get_origin().x / 10.0 - t.get_origin().y / 10.0;
		}
		return sum;
	}

	int awake() const {
		int n = 0;
		for (const RID &b : bodies) {
			n += (bool)server->body_get_state(b, Physics2D::BODY_STATE_SLEEPING) ? 0 : 1;
		}
		return n;
	}

	void free_all() {
		for (const RID &b : bodies) {
			server->free(b);
		}
		for (const RID &b : statics) {
			server->free(b);
		}
		for (const RID &s : shapes) {
			server->free(s);
		}
		server->free(space);
		bodies.clear();
		statics.clear();
		shapes.clear();
	}
};
