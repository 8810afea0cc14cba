// The narrow phase: dispatch by shape kind, then a separating-axis test over
// convex cores. Every convex kind is a core (a point, a segment or a convex
// polygon) grown by a radius, so one test serves all fifteen pairs of the
// five convex kinds: the candidate axes are the cores' edge normals plus, for
// rounded or point cores, the directions from the core to the other shape's
// nearest vertices, plus the normals of the motions when shapes are swept.
// Concave shapes are tested segment by segment; lines and rays have their
// own tests.
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"

#include <utility>
#include <vector>

namespace {

// A core placed in world space.
struct Core {
	static const int LOCAL = 8;
	Vector2 local[LOCAL];
	std::vector<Vector2> heap;
	Vector2 *pts = local;
	int count = 0;
	real_t radius = 0;
	// Edge normals worth testing: a rectangle stays a parallelogram under
	// any transform, so its first two edges give every axis its four do.
	int axes = 0;

	void set(const Vector2 *p_points, int p_count, real_t p_radius, const Transform2D &p_xform) {
		count = p_count;
		if (p_count > LOCAL) {
			heap.resize(p_count);
			pts = heap.data();
		} else {
			pts = local;
		}
		for (int i = 0; i < p_count; i++) {
			pts[i] = p_xform.xform(p_points[i]);
		}
		// A scaled transform grows the radius by the larger axis scale.
		real_t s = MAX(p_xform.elements[0].length(), p_xform.elements[1].length());
		radius = p_radius * s;
	}

	void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) const {
		real_t mn = p_axis.dot(pts[0]), mx = mn;
		for (int i = 1; i < count; i++) {
			real_t d = p_axis.dot(pts[i]);
			mn = MIN(mn, d);
			mx = MAX(mx, d);
		}
		r_min = mn - radius;
		r_max = mx + radius;
	}
};

Vector2 closest_on_segment(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
	Vector2 d = p_b - p_a;
	real_t l2 = d.length_squared();
	if (l2 <= 0) {
		return p_a;
	}
	real_t t = CLAMP((p_point - p_a).dot(d) / l2, (real_t)0, (real_t)1);
	return p_a + d * t;
}

Vector2 closest_on_core(const Core &p_core, const Vector2 &p_point) {
	if (p_core.count == 1) {
		return p_core.pts[0];
	}
	// Rounded cores are points or segments.
	return closest_on_segment(p_point, p_core.pts[0], p_core.pts[1]);
}

struct SAT {
	const Core &A;
	const Core &B;
	Vector2 motion_A, motion_B;
	real_t margin_A, margin_B;
	real_t best_depth = 1e15f;
	Vector2 best_axis;

	SAT(const Core &p_a, const Core &p_b) :
			A(p_a), B(p_b) {}

	// False when the axis separates the shapes.
	bool test_axis(Vector2 p_axis) {
		if (Math::abs(p_axis.x) < 0.00001f && Math::abs(p_axis.y) < 0.00001f) {
			p_axis = Vector2(0, 1);
		}
		p_axis.normalize();
		real_t min_A, max_A, min_B, max_B;
		A.project(p_axis, min_A, max_A);
		B.project(p_axis, min_B, max_B);
		real_t ma = p_axis.dot(motion_A), mb = p_axis.dot(motion_B);
		if (ma > 0) {
			max_A += ma;
		} else {
			min_A += ma;
		}
		if (mb > 0) {
			max_B += mb;
		} else {
			min_B += mb;
		}
		min_A -= margin_A;
		max_A += margin_A;
		min_B -= margin_B;
		max_B += margin_B;
		min_B -= max_A;
		max_B -= min_A;
		if (min_B > 0 || max_B < 0) {
			best_axis = p_axis;
			return false;
		}
		// Smaller of the two overlaps, with the axis turned to point from B to A.
		// Swept shapes meet from the side they move towards, whatever overlaps less.
		real_t below = -min_B; // A's max into B's min: A lies on B's negative side.
		real_t above = max_B; // B's max into A's min: A lies on B's positive side.
		real_t closing = ma - mb;
		if (closing > CMP_EPSILON) {
			above = 1e30f;
		} else if (closing < -CMP_EPSILON) {
			below = 1e30f;
		}
		if (above < below) {
			if (above < best_depth) {
				best_depth = above;
				best_axis = p_axis;
			}
		} else if (below < best_depth) {
			best_depth = below;
			best_axis = -p_axis;
		}
		return true;
	}

	bool test_edges(const Core &p_core) {
		if (p_core.count < 2) {
			return true;
		}
		int edges = p_core.axes > 0 ? p_core.axes : (p_core.count == 2 ? 1 : p_core.count);
		for (int i = 0; i < edges; i++) {
			Vector2 e = p_core.pts[(i + 1) % p_core.count] - p_core.pts[i];
			if (e.length_squared() <= 0) {
				continue;
			}
			if (!test_axis(Vector2(e.y, -e.x))) {
				return false;
			}
		}
		return true;
	}

	// Directions from a rounded (or point) core to the other core's vertices.
	bool test_rounded(const Core &p_round, const Core &p_other) {
		if (p_round.radius <= 0 && p_round.count > 1 && (p_round.count > 2 || p_round.pts[0] != p_round.pts[1])) {
			return true;
		}
		for (int i = 0; i < p_other.count; i++) {
			Vector2 c = closest_on_core(p_round, p_other.pts[i]);
			Vector2 d = p_other.pts[i] - c;
			if (d.length_squared() > 0 && !test_axis(d)) {
				return false;
			}
		}
		if (p_other.count == 2 && p_round.count == 2) {
			// Two segments: also their nearest end points against the other segment.
			for (int i = 0; i < 2; i++) {
				Vector2 c = closest_on_segment(p_round.pts[i], p_other.pts[0], p_other.pts[1]);
				Vector2 d = c - p_round.pts[i];
				if (d.length_squared() > 0 && !test_axis(d)) {
					return false;
				}
			}
		}
		return true;
	}
};

// Extreme core points along p_dir: one point, or two when an edge faces it.
// A segment within about 2 degrees of facing the direction counts as facing it.
int get_supports(const Core &p_core, const Vector2 &p_dir, Vector2 *r_supports) {
	const real_t EDGE_TOLERANCE = 0.035f;
	int best = 0;
	real_t bd = p_dir.dot(p_core.pts[0]);
	for (int i = 1; i < p_core.count; i++) {
		real_t d = p_dir.dot(p_core.pts[i]);
		if (d > bd) {
			bd = d;
			best = i;
		}
	}
	r_supports[0] = p_core.pts[best];
	if (p_core.count == 1) {
		return 1;
	}
	int neighbours[2] = { (best + 1) % p_core.count, (best + p_core.count - 1) % p_core.count };
	if (p_core.count >= 3) {
		// A polygon always offers the edge beside its extreme corner that
		// faces the direction most: the pair is then clipped edge against
		// edge, and a tilted box still gets its second contact as soon as
		// that corner touches too (the far one is dropped while apart).
		real_t best_facing = -1e30f;
		int pick = neighbours[0];
		for (int n : neighbours) {
			Vector2 e = p_core.pts[n] - p_core.pts[best];
			real_t l = e.length();
			if (l <= 0) {
				continue;
			}
			real_t facing = -Math::abs(e.dot(p_dir)) / l;
			if (facing > best_facing) {
				best_facing = facing;
				pick = n;
			}
		}
		if (p_core.pts[pick] == p_core.pts[best]) {
			return 1;
		}
		r_supports[1] = p_core.pts[pick];
		return 2;
	}
	for (int n : neighbours) {
		if (n == best) {
			continue;
		}
		Vector2 e = p_core.pts[n] - p_core.pts[best];
		real_t l = e.length();
		if (l > 0 && Math::abs(e.dot(p_dir)) < EDGE_TOLERANCE * l) {
			r_supports[1] = p_core.pts[n];
			return 2;
		}
	}
	return 1;
}

struct Emitter {
	CollisionSolver2DSW::CallbackResult callback;
	void *userdata;
	bool swap;
	real_t slack; // How far apart along the axis a delivered pair may be (the margins).

	void emit(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_axis) const {
		// Pairs separated along the axis (a tilted edge's far corner) are not
		// contacts. Without margins a pair must cross by more than its points'
		// rounding: the contact normal is taken from the two points, so a pair
		// a hair apart would come out pointing the wrong way and hold the
		// shapes together instead of apart.
		real_t along = (p_a - p_b).dot(p_axis);
		if (slack > 0) {
			if (along > slack) {
				return;
			}
		} else {
			real_t size = MAX(Math::abs(p_a.x), Math::abs(p_a.y)) + MAX(Math::abs(p_b.x), Math::abs(p_b.y));
			if (along > -(size * 1e-5f + 1e-5f)) {
				return;
			}
		}
		if (swap) {
			callback(p_b, p_a, userdata);
		} else {
			callback(p_a, p_b, userdata);
		}
	}
};

// Contacts from the supports of A (along -axis) and of B (along +axis).
void generate_contacts(const Vector2 *p_a, int p_na, real_t p_ra, const Vector2 *p_b, int p_nb, real_t p_rb, const Vector2 &p_axis,
		const Emitter &p_out) {
	Vector2 grow_a = p_axis * -p_ra;
	Vector2 grow_b = p_axis * p_rb;
	if (p_na == 1 && p_nb == 1) {
		p_out.emit(p_a[0] + grow_a, p_b[0] + grow_b, p_axis);
		return;
	}
	if (p_na == 1) {
		p_out.emit(p_a[0] + grow_a, closest_on_segment(p_a[0], p_b[0], p_b[1]) + grow_b, p_axis);
		return;
	}
	if (p_nb == 1) {
		p_out.emit(closest_on_segment(p_b[0], p_a[0], p_a[1]) + grow_a, p_b[0] + grow_b, p_axis);
		return;
	}
	// Edge against edge: clip each to the other's extent along the edge direction.
	Vector2 t(-p_axis.y, p_axis.x);
	real_t ta0 = t.dot(p_a[0]), ta1 = t.dot(p_a[1]);
	real_t tb0 = t.dot(p_b[0]), tb1 = t.dot(p_b[1]);
	real_t lo = MAX(MIN(ta0, ta1), MIN(tb0, tb1));
	real_t hi = MIN(MAX(ta0, ta1), MAX(tb0, tb1));
	if (lo > hi) {
		// Not overlapping sideways (a swept test): the nearest ends.
		real_t mid = (lo + hi) * 0.5f;
		lo = hi = mid;
	}
	auto at = [](const Vector2 *p_e, real_t p_t0, real_t p_t1, real_t p_s) {
		real_t den = p_t1 - p_t0;
		if (Math::abs(den) < 1e-12f) {
			return p_e[0];
		}
		real_t f = CLAMP((p_s - p_t0) / den, (real_t)0, (real_t)1);
		return p_e[0] + (p_e[1] - p_e[0]) * f;
	};
	p_out.emit(at(p_a, ta0, ta1, lo) + grow_a, at(p_b, tb0, tb1, lo) + grow_b, p_axis);
	if (hi > lo) {
		p_out.emit(at(p_a, ta0, ta1, hi) + grow_a, at(p_b, tb0, tb1, hi) + grow_b, p_axis);
	}
}

bool solve_cores(const Core &p_A, const Vector2 &p_motion_A, const Core &p_B, const Vector2 &p_motion_B, const Emitter *p_out, Vector2 *r_sep_axis,
		real_t p_margin_A, real_t p_margin_B) {
	SAT sat(p_A, p_B);
	sat.motion_A = p_motion_A;
	sat.motion_B = p_motion_B;
	sat.margin_A = p_margin_A;
	sat.margin_B = p_margin_B;
	// The axis that separated the pair last time usually still does.
	if (r_sep_axis && *r_sep_axis != Vector2()) {
		if (!sat.test_axis(*r_sep_axis)) {
			return false;
		}
		sat.best_depth = 1e15f;
	}
	bool ok = sat.test_edges(p_A) && sat.test_edges(p_B) && sat.test_rounded(p_A, p_B) && sat.test_rounded(p_B, p_A);
	if (ok && p_motion_A != Vector2()) {
		ok = sat.test_axis(Vector2(-p_motion_A.y, p_motion_A.x));
	}
	if (ok && p_motion_B != Vector2()) {
		ok = sat.test_axis(Vector2(-p_motion_B.y, p_motion_B.x));
	}
	if (!ok) {
		if (r_sep_axis) {
			*r_sep_axis = sat.best_axis;
		}
		return false;
	}
	if (r_sep_axis) {
		*r_sep_axis = Vector2();
	}
	if (!p_out) {
		return true;
	}
	Vector2 axis = sat.best_axis;
	Vector2 sa[2], sb[2];
	int na = get_supports(p_A, -axis, sa);
	int nb = get_supports(p_B, axis, sb);
	// A swept shape meets the other at the end of its motion.
	if (p_motion_A != Vector2() && p_motion_A.dot(-axis) > 0) {
		for (int i = 0; i < na; i++) {
			sa[i] += p_motion_A;
		}
	}
	if (p_motion_B != Vector2() && p_motion_B.dot(axis) > 0) {
		for (int i = 0; i < nb; i++) {
			sb[i] += p_motion_B;
		}
	}
	Emitter out = *p_out;
	out.slack = p_margin_A + p_margin_B > 0 ? p_margin_A + p_margin_B + 1e-5f : 0;
	generate_contacts(sa, na, p_A.radius, sb, nb, p_B.radius, axis, out);
	return true;
}

bool core_of(const Shape2DSW *p_shape, const Transform2D &p_xform, Core &r_core) {
	const Vector2 *pts;
	real_t radius;
	int n = p_shape->get_core(pts, radius);
	if (n == 0) {
		return false;
	}
	r_core.set(pts, n, radius, p_xform);
	r_core.axes = p_shape->get_type() == SHAPE2D_RECTANGLE ? 2 : 0;
	return true;
}

// A half-plane against any convex shape: the other shape's extreme points
// behind the plane become contacts with their projections onto it.
bool solve_static_line(const Shape2DSW *p_line, const Transform2D &p_xl, const Shape2DSW *p_other, const Transform2D &p_xo, const Vector2 &p_motion,
		const Emitter *p_out, real_t p_margin) {
	const LineShape2DSW *line = static_cast<const LineShape2DSW *>(p_line);
	Vector2 n = p_xl.basis_xform(line->get_normal()).normalized();
	real_t d = n.dot(p_xl.xform(line->get_normal() * line->get_d()));
	Core core;
	if (!core_of(p_other, p_xo, core)) {
		return false;
	}
	Vector2 sup[2];
	int ns = get_supports(core, -n, sup);
	bool found = false;
	for (int i = 0; i < ns; i++) {
		Vector2 p = sup[i] - n * core.radius;
		if (p_motion.dot(n) < 0) {
			p += p_motion;
		}
		real_t depth = d - n.dot(p) + p_margin;
		if (depth < 0) {
			continue;
		}
		found = true;
		if (p_out) {
			Vector2 on_line = p + n * (d - n.dot(p));
			// The line is always shape A of the emitter's view.
			if (p_out->swap) {
				p_out->callback(p, on_line, p_out->userdata);
			} else {
				p_out->callback(on_line, p, p_out->userdata);
			}
		}
	}
	return found;
}

// A ray (along its local +y from its origin) against any non-line shape: the
// ray's end is the point on the ray, the first crossing the point on the other.
bool solve_raycast(const Shape2DSW *p_ray, const Transform2D &p_xr, const Shape2DSW *p_other, const Transform2D &p_xo, const Emitter *p_out) {
	const RayShape2DSW *ray = static_cast<const RayShape2DSW *>(p_ray);
	Vector2 from = p_xr.elements[2];
	Vector2 to = p_xr.xform(Vector2(0, ray->get_length()));
	Transform2D inv = p_xo.affine_inverse();
	Vector2 lf = inv.xform(from), lt = inv.xform(to);
	Vector2 point, normal;
	if (p_other->is_concave() || p_other->get_type() == SHAPE2D_CONVEX_POLYGON || p_other->get_type() == SHAPE2D_RECTANGLE ||
			p_other->get_type() == SHAPE2D_CIRCLE || p_other->get_type() == SHAPE2D_CAPSULE) {
		if (p_other->contains_point(lf)) {
			point = lf; // The ray starts inside: it is fully sunk.
		} else if (!p_other->intersect_segment(lf, lt, point, normal)) {
			return false;
		}
	} else if (!p_other->intersect_segment(lf, lt, point, normal)) {
		return false;
	}
	Vector2 hit = p_xo.xform(point);
	if (p_out) {
		if (p_out->swap) {
			p_out->callback(hit, to, p_out->userdata);
		} else {
			p_out->callback(to, hit, p_out->userdata);
		}
	}
	return true;
}

// A convex shape against each segment of a concave one that its swept box meets.
bool solve_concave(const Shape2DSW *p_convex, const Transform2D &p_xc, const Vector2 &p_motion, const Shape2DSW *p_concave, const Transform2D &p_xk,
		const Emitter *p_out, real_t p_margin_convex, real_t p_margin_concave, bool p_convex_is_A) {
	const ConcavePolygonShape2DSW *concave = static_cast<const ConcavePolygonShape2DSW *>(p_concave);
	Core core;
	if (!core_of(p_convex, p_xc, core)) {
		return false;
	}
	Transform2D inv = p_xk.affine_inverse();
	Rect2 box = p_xc.xform(p_convex->get_aabb());
	box = box.merge(Rect2(box.position + p_motion, box.size)).grow(p_margin_convex + p_margin_concave);
	Rect2 local = inv.xform(box);
	bool found = false;
	for (int i = 0; i < concave->get_segment_count(); i++) {
		const Vector2 *s = concave->get_segment(i);
		Rect2 sb(s[0], Vector2());
		sb.expand_to(s[1]);
		if (!local.intersects(sb, true)) {
			continue;
		}
		Core seg;
		seg.set(s, 2, 0, p_xk);
		bool hit = p_convex_is_A ? solve_cores(core, p_motion, seg, Vector2(), p_out, nullptr, p_margin_convex, p_margin_concave)
								 : solve_cores(seg, Vector2(), core, p_motion, p_out, nullptr, p_margin_concave, p_margin_convex);
		found = found || hit;
	}
	return found;
}

} // namespace

bool CollisionSolver2DSW::solve(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CallbackResult p_result_callback, void *p_userdata, Vector2 *r_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	Shape2DType type_A = p_shape_A->get_type();
	Shape2DType type_B = p_shape_B->get_type();
	// Order by kind, lower first; contacts are swapped back into the caller's order.
	bool swap = false;
	const Shape2DSW *sA = p_shape_A, *sB = p_shape_B;
	const Transform2D *xA = &p_transform_A, *xB = &p_transform_B;
	const Vector2 *mA = &p_motion_A, *mB = &p_motion_B;
	real_t gA = p_margin_A, gB = p_margin_B;
	if (type_A > type_B) {
		std::swap(type_A, type_B);
		std::swap(sA, sB);
		std::swap(xA, xB);
		std::swap(mA, mB);
		std::swap(gA, gB);
		swap = true;
	}
	Emitter out = { p_result_callback, p_userdata, swap, 0 };
	const Emitter *emit = p_result_callback ? &out : nullptr;

	if (type_A == SHAPE2D_LINE) {
		if (type_B == SHAPE2D_LINE || type_B == SHAPE2D_RAY) {
			return false;
		}
		if (sB->is_concave()) {
			// The kinds are ordered, so this is the second shape's check.
			_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"p_shape_B->is_concave()\" is true. Returned: false");
			return false;
		}
		return solve_static_line(sA, *xA, sB, *xB, *mB - *mA, emit, gA + gB);
	}
	if (type_A == SHAPE2D_RAY) {
		if (type_B == SHAPE2D_RAY) {
			return false;
		}
		return solve_raycast(sA, *xA, sB, *xB, emit);
	}
	if (type_A == SHAPE2D_CUSTOM || type_B == SHAPE2D_CUSTOM) {
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"!collision_func\" is true. Returned: false");
		return false;
	}
	if (sA->is_concave() && sB->is_concave()) {
		return false;
	}
	if (sB->is_concave()) {
		// The concave shape is B (concave is the highest convex-capable kind).
		return solve_concave(sA, *xA, *mA, sB, *xB, emit, gA, gB, true);
	}
	Core core_A, core_B;
	if (!core_of(sA, *xA, core_A) || !core_of(sB, *xB, core_B)) {
		return false;
	}
	// The cached axis belongs to the caller's order; a swapped pair flips it.
	Vector2 axis;
	Vector2 *axis_ptr = nullptr;
	if (r_sep_axis) {
		axis = swap ? -*r_sep_axis : *r_sep_axis;
		axis_ptr = &axis;
	}
	bool collided = solve_cores(core_A, *mA, core_B, *mB, emit, axis_ptr, gA, gB);
	if (r_sep_axis) {
		*r_sep_axis = swap ? -axis : axis;
	}
	return collided;
}
