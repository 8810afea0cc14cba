// Fuzzes 2D physics shape data as scene files and scripts hand it to the
// server: two shapes of any kinds get values decoded from the input with the
// binary value decoder (any type, any numbers), one on a rigid body and one
// on a static body under it, and a small space steps a few times; then rays,
// points and the shape itself are cast through the space.
//
// Byte 0: bits 0-2 the moving shape's kind, bits 3-5 the static one's,
// bit 6 character mode, bit 7 the static shape one-way. Byte 1: bits 0-1
// the continuous collision mode (mod 3), bit 2 the moving shape's transform
// from the input. Then 12 little-endian floats, taken as they are (NaN and
// infinities included): linear velocity (2), angular velocity, the shape
// transform (6), mass, friction, bounce. Then the two encoded values.
//
// Checks: no crash, hang or over-read; whatever the server accepts keeps
// the moving body at finite coordinates; a shape's data set again from
// what it reports reads back the same; and every allocation is returned.
#include "core/io/variant_binary.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Physics2D;

namespace {

RID create_shape(Physics2DServerSW *p_server, int p_kind) {
	switch (p_kind) {
		case 0:
			return p_server->line_shape_create();
		case 1:
			return p_server->ray_shape_create();
		case 2:
			return p_server->segment_shape_create();
		case 3:
			return p_server->circle_shape_create();
		case 4:
			return p_server->rectangle_shape_create();
		case 5:
			return p_server->capsule_shape_create();
		case 6:
			return p_server->convex_polygon_shape_create();
		default:
			return p_server->concave_polygon_shape_create();
	}
}

bool finite(const Transform2D &p_t) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(p_t.elements[i].x) || !std::isfinite(p_t.elements[i].y)) {
			return false;
		}
	}
	return true;
}

// Sets the data, then the data it reports back: that must be a fixpoint
// (a line's normal is normalized again, which may move its last bit).
void set_shape_data(Physics2DServerSW *p_server, RID p_shape, const Variant &p_data) {
	p_server->shape_set_data(p_shape, p_data);
	const Variant kept = p_server->shape_get_data(p_shape);
	p_server->shape_set_data(p_shape, kept);
	const Variant again = p_server->shape_get_data(p_shape);
	if (p_server->shape_get_type(p_shape) == Physics2DServer::SHAPE_LINE) {
		const Array a = kept, b = again;
		if (!Vector2(a[0]).is_equal_approx(b[0]) || (real_t)a[1] != (real_t)b[1]) {
			__builtin_trap();
		}
	} else if (again != kept) {
		__builtin_trap();
	}
}

bool check_leaks = false;

void run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 16)) {
		return;
	}
	uint8_t head[2 + 12 * 4] = {};
	const size_t head_len = p_size < sizeof(head) ? p_size : sizeof(head);
	memcpy(head, p_data, head_len);
	float f[12];
	memcpy(f, head + 2, sizeof(f));
	const uint8_t *rest = p_data + head_len;
	int left = (int)(p_size - head_len);

	const uint64_t live = Memory::get_live_blocks();
	{
		Variant values[2];
		for (Variant &v : values) {
			int used = 0;
			if (left <= 0 || decode_variant(v, rest, left, &used, false) != OK) {
				break;
			}
			rest += used;
			left -= used;
		}

		Physics2DServerSW *server = znew(Physics2DServerSW);
		server->init();
		RID space = server->space_create();
		server->space_set_active(space, true);

		RID moving_shape = create_shape(server, head[0] & 7);
		RID ground_shape = create_shape(server, (head[0] >> 3) & 7);
		set_shape_data(server, moving_shape, values[0]);
		set_shape_data(server, ground_shape, values[1]);

		RID ground = server->body_create();
		server->body_set_mode(ground, BODY_MODE_STATIC);
		server->body_add_shape(ground, ground_shape);
		server->body_set_shape_as_one_way_collision(ground, 0, head[0] & 128, 1);
		server->body_set_space(ground, space);

		RID body = server->body_create();
		server->body_set_mode(body, (head[0] & 64) ? BODY_MODE_CHARACTER : BODY_MODE_RIGID);
		Transform2D shape_xform;
		if (head[1] & 4) {
			shape_xform = Transform2D(f[3], f[4], f[5], f[6], f[7], f[8]);
		}
		server->body_add_shape(body, moving_shape, shape_xform);
		server->body_set_state(body, BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, -8)));
		server->body_set_state(body, BODY_STATE_LINEAR_VELOCITY, Vector2(f[0], f[1]));
		server->body_set_state(body, BODY_STATE_ANGULAR_VELOCITY, f[2]);
		server->body_set_param(body, BODY_PARAM_MASS, f[9]);
		server->body_set_param(body, BODY_PARAM_FRICTION, f[10]);
		server->body_set_param(body, BODY_PARAM_BOUNCE, f[11]);
		server->body_set_continuous_collision_detection_mode(body, (CCDMode)((head[1] & 3) % 3));
		server->body_set_space(body, space);

		for (int i = 0; i < 4; i++) {
			server->step(1.0f / 60.0f);
			server->flush_queries();
		}
		const Transform2D at = server->body_get_state(body, BODY_STATE_TRANSFORM);
		if (!finite(at)) {
			__builtin_trap();
		}

		Physics2DDirectSpaceState *state = server->space_get_direct_state(space);
		Physics2DRayResult ray;
		(void)state->intersect_ray(Vector2(-50, -50), Vector2(50, 50), ray);
		(void)state->intersect_ray(at.get_origin() + Vector2(0, -100), at.get_origin() + Vector2(0, 100), ray);
		Physics2DShapeResult hits[8];
		(void)state->intersect_point(Vector2(0, -8), hits, 8);
		(void)state->intersect_point(at.get_origin(), hits, 8);
		real_t safe = 0, unsafe = 0;
		(void)state->cast_motion(moving_shape, Transform2D(0, Vector2(0, -40)), Vector2(0, 80), 0.08f, safe, unsafe);
		Vector2 points[16];
		int count = 0;
		(void)state->collide_shape(moving_shape, Transform2D(0, Vector2(0, -4)), Vector2(0, 4), 0.08f, points, 8, count);
		if (count < 0 || count > 8) {
			__builtin_trap();
		}

		server->free(body);
		server->free(ground);
		server->free(moving_shape);
		server->free(ground_shape);
		server->free(space);
		server->finish();
		zdelete(server);
	}
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Refused data reports on standard output; keep the run fast and quiet.
	if (!getenv("FUZZ_VERBOSE")) {
		if (!freopen("/dev/null", "w", stdout)) {
			return 0;
		}
		_err_error_exists_suppress++;
	}
	StringName::setup();
	register_core_types();
	atexit([] {
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process (names,
		// settings); only later runs must give every block back.
		const uint8_t warm_up[] = { 0x23, 0 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	run_one(p_data, p_size);
	return 0;
}
