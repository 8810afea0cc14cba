#include "scene/2d/collision_polygon_2d.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Turns below this (twice a triangle's area, relative to the edges' length)
// count as straight.
const real_t STRAIGHT = 1e-6f;

real_t cross(const Vector2 &p_o, const Vector2 &p_a, const Vector2 &p_b) {
	return (p_a - p_o).cross(p_b - p_o);
}

// p_b turns left from p_a to p_c, clearly (not straight).
bool turns_left(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
	real_t c = cross(p_a, p_b, p_c);
	return c > STRAIGHT * (p_b - p_a).length() * (p_c - p_b).length();
}

bool straight(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
	return Math::abs(cross(p_a, p_b, p_c)) <= STRAIGHT * (p_b - p_a).length() * (p_c - p_b).length();
}

// Proper or touching crossing of segments ab and cd.
bool segments_cross(const Vector2 &a, const Vector2 &b, const Vector2 &c, const Vector2 &d) {
	real_t d1 = cross(c, d, a);
	real_t d2 = cross(c, d, b);
	real_t d3 = cross(a, b, c);
	real_t d4 = cross(a, b, d);
	if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
		return true;
	}
	auto on = [](const Vector2 &p, const Vector2 &q, const Vector2 &r, real_t side) {
		return side == 0 && r.x >= MIN(p.x, q.x) && r.x <= MAX(p.x, q.x) && r.y >= MIN(p.y, q.y) && r.y <= MAX(p.y, q.y);
	};
	return on(c, d, a, d1) || on(c, d, b, d2) || on(a, b, c, d3) || on(a, b, d, d4);
}

// Inside or on the edges of the counter-clockwise triangle abc.
bool in_triangle(const Vector2 &p, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

uint64_t edge_key(int p_from, int p_to) {
	return (uint64_t(uint32_t(p_from)) << 32) | uint32_t(p_to);
}

} // namespace

// Ear clipping gives triangles; then neighbouring parts are merged across
// their shared diagonal while the union stays strictly convex.
String CollisionPolygon2D::decompose(const std::vector<Vector2> &p_polygon, std::vector<std::vector<Vector2>> &r_parts) {
	r_parts.clear();
	// Beyond the physics server's range the turn tests overflow and give
	// parts that miss most of the polygon; the server refuses such points
	// in a shape anyway.
	for (const Vector2 &p : p_polygon) {
		if (!physics_2d_vector_ok(p)) {
			return "The polygon has a point that is not finite or lies beyond " + rtos(SHAPE2D_MAX_EXTENT) + " on an axis.";
		}
	}
	// Drop repeated points and points on a straight line through their
	// neighbours; they add nothing to the outline.
	std::vector<Vector2> pts;
	for (const Vector2 &p : p_polygon) {
		if (pts.empty() || !pts.back().is_equal_approx(p)) {
			pts.push_back(p);
		}
	}
	while (pts.size() > 1 && pts.back().is_equal_approx(pts.front())) {
		pts.pop_back();
	}
	if (pts.size() < 3) {
		return "The polygon needs at least 3 distinct points.";
	}
	if ((int)pts.size() > MAX_SOLID_POINTS) {
		return "The polygon has more than " + itos(MAX_SOLID_POINTS) + " points; build it as segments.";
	}
	for (bool changed = true; changed && pts.size() >= 3;) {
		changed = false;
		for (size_t i = 0; i < pts.size() && pts.size() >= 3; i++) {
			const Vector2 &prev = pts[(i + pts.size() - 1) % pts.size()];
			const Vector2 &next = pts[(i + 1) % pts.size()];
			if (straight(prev, pts[i], next)) {
				pts.erase(pts.begin() + i);
				changed = true;
				break;
			}
		}
	}
	if (pts.size() < 3) {
		return "The polygon has no area: its points lie on one line.";
	}
	const int n = (int)pts.size();
	for (int i = 0; i < n; i++) {
		for (int j = i + 1; j < n; j++) {
			if (j == i + 1 || (i == 0 && j == n - 1)) {
				continue; // Neighbouring edges share a point.
			}
			if (segments_cross(pts[i], pts[(i + 1) % n], pts[j], pts[(j + 1) % n])) {
				return "The polygon crosses itself; it cannot be split into convex parts.";
			}
		}
	}
	real_t area2 = 0;
	for (size_t i = 0; i < pts.size(); i++) {
		area2 += pts[i].cross(pts[(i + 1) % pts.size()]);
	}
	if (Math::abs(area2) < 1e-6f) {
		return "The polygon has no area: its points lie on one line.";
	}
	if (area2 < 0) {
		std::reverse(pts.begin(), pts.end());
	}

	// Ear clipping over vertex indexes, resuming where the last ear was cut.
	std::vector<int> ring(n);
	for (int i = 0; i < n; i++) {
		ring[i] = i;
	}
	std::vector<std::vector<int>> parts;
	size_t at = 0;
	size_t misses = 0;
	while (ring.size() > 3) {
		size_t m = ring.size();
		if (misses > m) {
			return "The polygon could not be split into convex parts.";
		}
		at %= m;
		int ia = ring[(at + m - 1) % m], ib = ring[at], ic = ring[(at + 1) % m];
		const Vector2 &a = pts[ia], &b = pts[ib], &c = pts[ic];
		if (straight(a, b, c)) {
			ring.erase(ring.begin() + at); // Left straight by an earlier cut: no area to keep.
			misses = 0;
			continue;
		}
		bool ear = turns_left(a, b, c);
		for (size_t k = 0; ear && k < m; k++) {
			int ik = ring[k];
			if (ik == ia || ik == ib || ik == ic || turns_left(pts[ring[(k + m - 1) % m]], pts[ik], pts[ring[(k + 1) % m]])) {
				continue; // Only a vertex that turns right can lie inside an ear.
			}
			const Vector2 &p = pts[ik];
			if (!p.is_equal_approx(a) && !p.is_equal_approx(c) && in_triangle(p, a, b, c)) {
				ear = false;
			}
		}
		if (!ear) {
			at++;
			misses++;
			continue;
		}
		parts.push_back({ ia, ib, ic });
		ring.erase(ring.begin() + at);
		misses = 0;
	}
	if (ring.size() == 3 && turns_left(pts[ring[0]], pts[ring[1]], pts[ring[2]])) {
		parts.push_back(ring);
	}

	// Merge across shared diagonals. An edge u->v of one part is v->u of its
	// neighbour.
	std::vector<bool> alive(parts.size(), true);
	std::unordered_map<uint64_t, int> edge_part;
	auto index_edges = [&](int p_part, bool p_add) {
		const std::vector<int> &pl = parts[p_part];
		for (size_t k = 0; k < pl.size(); k++) {
			uint64_t key = edge_key(pl[k], pl[(k + 1) % pl.size()]);
			if (p_add) {
				edge_part[key] = p_part;
			} else {
				edge_part.erase(key);
			}
		}
	};
	for (int i = 0; i < (int)parts.size(); i++) {
		index_edges(i, true);
	}
	auto convex = [&](const std::vector<int> &p_ring) {
		size_t m = p_ring.size();
		for (size_t k = 0; k < m; k++) {
			if (!turns_left(pts[p_ring[(k + m - 1) % m]], pts[p_ring[k]], pts[p_ring[(k + 1) % m]])) {
				return false;
			}
		}
		return true;
	};
	for (int i = 0; i < (int)parts.size(); i++) {
		bool merged = true;
		while (alive[i] && merged) {
			merged = false;
			const std::vector<int> pi = parts[i];
			for (size_t k = 0; k < pi.size() && !merged; k++) {
				int u = pi[k], v = pi[(k + 1) % pi.size()];
				auto it = edge_part.find(edge_key(v, u));
				if (it == edge_part.end() || it->second == i || !alive[it->second]) {
					continue;
				}
				int j = it->second;
				const std::vector<int> &pj = parts[j];
				// This part from v round to u, then the other from u round to
				// v without its ends.
				std::vector<int> joined;
				for (size_t s = 0; s < pi.size(); s++) {
					joined.push_back(pi[(k + 1 + s) % pi.size()]);
				}
				size_t ju = 0;
				while (pj[ju] != u) {
					ju++;
				}
				for (size_t s = 1; s + 1 < pj.size(); s++) {
					joined.push_back(pj[(ju + s) % pj.size()]);
				}
				if (!convex(joined)) {
					continue;
				}
				index_edges(i, false);
				index_edges(j, false);
				alive[j] = false;
				parts[i] = joined;
				index_edges(i, true);
				merged = true;
			}
		}
	}
	for (size_t i = 0; i < parts.size(); i++) {
		if (!alive[i]) {
			continue;
		}
		std::vector<Vector2> part;
		real_t part_area2 = 0;
		real_t longest2 = 0;
		for (size_t k = 0; k < parts[i].size(); k++) {
			const Vector2 &a = pts[parts[i][k]], &b = pts[parts[i][(k + 1) % parts[i].size()]];
			part.push_back(a);
			part_area2 += a.cross(b);
			longest2 = MAX(longest2, (b - a).length_squared());
		}
		// A sliver left by two corners a hair apart covers nothing, and the
		// server refuses it as having no area: below its floor, or thinner
		// than float precision across its longest edge (the server's turn
		// tests see its corners in one line).
		if (Math::abs(part_area2) < 1e-8f || Math::abs(part_area2) < 1e-6f * longest2) {
			continue;
		}
		r_parts.push_back(part);
	}
	return String();
}

CollisionPolygon2D::CollisionPolygon2D() {
	set_notify_transform(true);
}

void CollisionPolygon2D::_build_shapes() {
	std::vector<Vector2> pts;
	{
		PoolVector<Vector2>::Read r = polygon.read();
		pts.assign(r.ptr(), r.ptr() + polygon.size());
	}
	if (build_mode == BUILD_SEGMENTS) {
		if (pts.size() < 2) {
			FAIL_COND_MSG(!pts.empty(), "The polygon needs at least 2 points to be built as segments.");
			return;
		}
		// The closed outline: every edge, the last back to the first.
		size_t count = pts.size() == 2 ? 1 : pts.size();
		PoolVector<Vector2> segs;
		for (size_t i = 0; i < count; i++) {
			(void)segs.push_back(pts[i]);
			(void)segs.push_back(pts[(i + 1) % pts.size()]);
		}
		Ref<ConcavePolygonShape2D> shape = znew(ConcavePolygonShape2D);
		shape->set_segments(segs);
		owner.parent->shape_owner_add_shape(owner.owner_id, shape);
		return;
	}
	if (pts.empty()) {
		return; // Nothing given yet.
	}
	std::vector<std::vector<Vector2>> parts;
	String err = decompose(pts, parts);
	FAIL_COND_MSG(!err.is_empty(), err);
	for (const std::vector<Vector2> &part : parts) {
		PoolVector<Vector2> arr;
		for (const Vector2 &p : part) {
			(void)arr.push_back(p);
		}
		Ref<ConvexPolygonShape2D> shape = znew(ConvexPolygonShape2D);
		shape->set_points(arr);
		owner.parent->shape_owner_add_shape(owner.owner_id, shape);
	}
}

void CollisionPolygon2D::_update_in_parent() {
	if (!owner.parent) {
		return;
	}
	owner.clear_shapes();
	_build_shapes();
	owner.send(get_transform());
}

void CollisionPolygon2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			if (owner.enter(this)) {
				_update_in_parent();
			}
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			owner.transform_changed(get_transform());
			break;
		case NOTIFICATION_EXIT_TREE:
			owner.exit();
			break;
		default:
			break;
	}
}

void CollisionPolygon2D::set_polygon(const PoolVector<Vector2> &p_polygon) {
	{
		PoolVector<Vector2>::Read r = p_polygon.read();
		for (int i = 0; i < p_polygon.size(); i++) {
			const Vector2 &p = r.ptr()[i];
			FAIL_COND_MSG(!std::isfinite(p.x) || !std::isfinite(p.y) || Math::abs(p.x) > 1e7f || Math::abs(p.y) > 1e7f,
					"Polygon points must be finite and within 1e7 of the origin.");
		}
	}
	polygon = p_polygon;
	_update_in_parent();
}

void CollisionPolygon2D::set_build_mode(int p_mode) {
	FAIL_INDEX(p_mode, BUILD_SEGMENTS + 1);
	build_mode = BuildMode(p_mode);
	_update_in_parent();
}

void CollisionPolygon2D::set_disabled(bool p_disabled) {
	owner.set_disabled(p_disabled);
}

void CollisionPolygon2D::set_one_way_collision(bool p_enable) {
	owner.set_one_way_collision(p_enable);
}

void CollisionPolygon2D::set_one_way_collision_margin(real_t p_margin) {
	owner.set_one_way_collision_margin(p_margin);
}

void CollisionPolygon2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_polygon", "polygon"), &CollisionPolygon2D::set_polygon);
	ClassDB::bind_method(ZV_METHOD("get_polygon"), &CollisionPolygon2D::get_polygon);
	ClassDB::bind_method(ZV_METHOD("set_build_mode", "build_mode"), &CollisionPolygon2D::set_build_mode);
	ClassDB::bind_method(ZV_METHOD("get_build_mode"), &CollisionPolygon2D::get_build_mode);
	ClassDB::bind_method(ZV_METHOD("set_disabled", "disabled"), &CollisionPolygon2D::set_disabled);
	ClassDB::bind_method(ZV_METHOD("is_disabled"), &CollisionPolygon2D::is_disabled);
	ClassDB::bind_method(ZV_METHOD("set_one_way_collision", "enabled"), &CollisionPolygon2D::set_one_way_collision);
	ClassDB::bind_method(ZV_METHOD("is_one_way_collision_enabled"), &CollisionPolygon2D::is_one_way_collision_enabled);
	ClassDB::bind_method(ZV_METHOD("set_one_way_collision_margin", "margin"), &CollisionPolygon2D::set_one_way_collision_margin);
	ClassDB::bind_method(ZV_METHOD("get_one_way_collision_margin"), &CollisionPolygon2D::get_one_way_collision_margin);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"), "set_build_mode", "get_build_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision", "is_one_way_collision_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"), "set_one_way_collision_margin",
			"get_one_way_collision_margin");
	ZV_BIND_ENUM_CONSTANT(BuildMode, BUILD_SOLIDS);
	ZV_BIND_ENUM_CONSTANT(BuildMode, BUILD_SEGMENTS);
}
