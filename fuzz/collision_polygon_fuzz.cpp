// Fuzzes CollisionPolygon2D's split of a polygon into convex parts, on any
// point list a scene file can hold: NaN, infinities, huge and tiny numbers,
// repeats, straight runs, self-crossings.
//
// Byte 0: bit 0 set, the points are raw little-endian float pairs; clear,
// they are signed byte pairs (a small grid, where repeats, straight runs and
// crossings are common) times a scale that bits 1-3 choose.
//
// Checks: no crash or hang; a polygon that splits gives parts of at least 3
// of its own points, each strictly convex and wound counter-clockwise, that
// cover its area; and, when the points are within the physics server's
// range, the server takes each part as a convex polygon as it is.
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "scene/2d/collision_polygon_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double cross(const Vector2 &p_o, const Vector2 &p_a, const Vector2 &p_b) {
	return ((double)p_a.x - p_o.x) * ((double)p_b.y - p_o.y) - ((double)p_a.y - p_o.y) * ((double)p_b.x - p_o.x);
}

double area2(const std::vector<Vector2> &p_points) {
	double a = 0;
	for (size_t i = 0; i < p_points.size(); i++) {
		const Vector2 &p = p_points[i], &q = p_points[(i + 1) % p_points.size()];
		a += (double)p.x * q.y - (double)p.y * q.x;
	}
	return a;
}

double distance_to_segment(const Vector2 &p_p, const Vector2 &p_a, const Vector2 &p_b) {
	const double dx = (double)p_b.x - p_a.x, dy = (double)p_b.y - p_a.y;
	const double px = (double)p_p.x - p_a.x, py = (double)p_p.y - p_a.y;
	const double len2 = dx * dx + dy * dy;
	double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
	t = t < 0 ? 0 : (t > 1 ? 1 : t);
	return std::hypot(px - t * dx, py - t * dy);
}

// Every corner is clear of every edge it is not an end of, by p_margin: the
// outline is simple beyond doubt, and no overlap or touch hides below
// float precision. (Outlines that double back on themselves a hair apart
// pass the split's exact crossing test, and their shoelace area means
// nothing.)
bool clear_outline(const std::vector<Vector2> &p_points, double p_margin) {
	const size_t n = p_points.size();
	for (size_t v = 0; v < n; v++) {
		for (size_t e = 0; e < n; e++) {
			const size_t f = (e + 1) % n;
			if (v == e || v == f) {
				continue;
			}
			if (distance_to_segment(p_points[v], p_points[e], p_points[f]) <= p_margin) {
				return false;
			}
		}
	}
	return true;
}

Physics2DServerSW *server = nullptr;

bool check_leaks = false;

void run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > (1 << 16)) {
		return;
	}
	const uint8_t mode = p_data[0];
	std::vector<Vector2> polygon;
	if (mode & 1) {
		for (size_t at = 1; at + 8 <= p_size; at += 8) {
			float xy[2];
			memcpy(xy, p_data + at, 8);
			polygon.push_back(Vector2(xy[0], xy[1]));
		}
	} else {
		static const float scales[8] = { 1, 0.001f, 1000, 1e7f, 1e-30f, 3e38f, 0.1f, 1e5f };
		const float scale = scales[(mode >> 1) & 7];
		for (size_t at = 1; at + 2 <= p_size; at += 2) {
			polygon.push_back(Vector2((int8_t)p_data[at], (int8_t)p_data[at + 1]) * scale);
		}
	}

	const uint64_t live = Memory::get_live_blocks();
	{
		std::vector<std::vector<Vector2>> parts;
		const String err = CollisionPolygon2D::decompose(polygon, parts);
		if (!err.is_empty()) {
			if (!parts.empty()) {
				__builtin_trap();
			}
		} else {
			bool in_range = true;
			for (const Vector2 &p : polygon) {
				in_range = in_range && physics_2d_vector_ok(p);
			}
			double parts_area = 0;
			double scale = 0;
			for (const std::vector<Vector2> &part : parts) {
				const size_t m = part.size();
				if (m < 3) {
					__builtin_trap();
				}
				for (size_t k = 0; k < m; k++) {
					const Vector2 &p = part[k];
					if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
						__builtin_trap();
					}
					bool own = false;
					for (const Vector2 &q : polygon) {
						own = own || q == p;
					}
					if (!own || cross(part[(k + m - 1) % m], p, part[(k + 1) % m]) <= 0) {
						__builtin_trap();
					}
				}
				parts_area += area2(part);
				if (in_range) {
					PoolVector<Vector2> arr;
					for (const Vector2 &p : part) {
						(void)arr.push_back(p);
					}
					RID shape = server->convex_polygon_shape_create();
					server->shape_set_data(shape, arr);
					const PoolVector<Vector2> kept = server->shape_get_data(shape);
					server->free(shape);
					if (kept.size() != (int)m) {
						__builtin_trap();
					}
				}
			}
			// The parts of a clearly simple outline tile it: their areas add
			// up to its own, up to rounding at the scale of the coordinates.
			// The split turns in floats, so a spike whose tip angle is below
			// float precision (a triangle 10 wide and 600,000 long) counts as
			// a straight run; its corners are not clear of its edges.
			for (const Vector2 &p : polygon) {
				scale = MAX(scale, MAX(std::fabs((double)p.x), std::fabs((double)p.y)));
			}
			const double whole = std::fabs(area2(polygon));
			if (polygon.size() <= 512 && clear_outline(polygon, MAX(1e-4 * scale, 1e-4)) &&
					std::fabs(parts_area - whole) > 1e-3 * whole + 1e-6 * scale * scale * (double)polygon.size()) {
				__builtin_trap();
			}
		}
	}
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!getenv("FUZZ_VERBOSE")) {
		if (!freopen("/dev/null", "w", stdout)) {
			return 0;
		}
		_err_error_exists_suppress++;
	}
	StringName::setup();
	register_core_types();
	server = znew(Physics2DServerSW);
	server->init();
	atexit([] {
		server->finish();
		zdelete(server);
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process; only
		// later runs must give every block back.
		const uint8_t warm_up[] = { 0, 0, 0, 10, 0, 10, 10, 0, 10 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	run_one(p_data, p_size);
	return 0;
}
