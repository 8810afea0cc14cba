// The shape kinds' geometry: boxes, projections, supports, segment crossings
// and mass properties, and the checks that keep bad data out of the step.
#include "servers/physics_2d/shape_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

#include <algorithm>

// Gives each kind of collision shape its local-space geometry and answers the collision code's
// questions about it. Data enters through set_data, which checks everything before it changes a
// field, stores it, and ends in configure() to publish the new box and tell the owning objects.
// Projection goes mostly through project_points and segment queries through the segment_* helpers,
// so the kinds differ chiefly in the points and radius they pass. The limit tested here rejects
// NaN, infinity and oversized values at the door, because the queries do not test for them again.
bool physics_2d_real_ok(real_t p_v) {
	return !Math::is_nan(p_v) && !Math::is_inf(p_v) && Math::abs(p_v) <= SHAPE2D_MAX_EXTENT;
}

bool physics_2d_vector_ok(const Vector2 &p_v) {
	return physics_2d_real_ok(p_v.x) && physics_2d_real_ok(p_v.y);
}

// Owners must let go first. A shape still in use is reported here, but the owners are not detached
// from it.
Shape2DSW::~Shape2DSW() {
	FAIL_COND(!owners.empty());
}

// The box and the flag are set before the owners are told, so an owner that refreshes itself reads
// the new box.
void Shape2DSW::configure(const Rect2 &p_aabb) {
	aabb = p_aabb;
	configured = true;
	notify_owners();
}

void Shape2DSW::notify_owners() {
	// A copy: an owner refreshing itself never edits this list, but be safe
	// against one that frees the shape from a callback later on.
	std::vector<Owner> list = owners;
	for (const Owner &o : list) {
		o.object->_shape_changed();
	}
}

// An object that uses the shape in two slots gets one entry with count 2, so a change notifies it
// once and not twice.
void Shape2DSW::add_owner(CollisionObject2DSW *p_owner) {
	for (Owner &o : owners) {
		if (o.object == p_owner) {
			o.count++;
			return;
		}
	}
	owners.push_back({ p_owner, 1 });
}

// Undoes one add_owner. The entry goes away only when its count reaches 0, and an object that was
// never added is reported as an error.
void Shape2DSW::remove_owner(CollisionObject2DSW *p_owner) {
	for (size_t i = 0; i < owners.size(); i++) {
		if (owners[i].object == p_owner) {
			if (--owners[i].count == 0) {
				owners.erase(owners.begin() + i);
			}
			return;
		}
	}
	FAIL_MSG("Shape has no such owner.");
}

// Range of a point set (in local space) along a world normal.
static void project_points(const Vector2 *p_points, int p_count, real_t p_radius, const Vector2 &p_normal,
		const Transform2D &p_xform, real_t &r_min, real_t &r_max) {
	// Mapping the normal into local space once saves transforming every point. With points at x -1
	// and 1, radius 0.5, scale 2, origin x 5 and normal (1, 0), n is (2, 0), the points span -2 to
	// 2, the radius becomes 1 and the range is 2 to 8.
	Vector2 n = p_xform.basis_xform_inv(p_normal);
	real_t o = p_normal.dot(p_xform.elements[2]);
	// Reads the first point unconditionally, so callers with a possibly empty list must return
	// before calling.
	real_t mn = n.dot(p_points[0]), mx = mn;
	for (int i = 1; i < p_count; i++) {
		real_t d = n.dot(p_points[i]);
		mn = MIN(mn, d);
		mx = MAX(mx, d);
	}
	// A scaled transform scales the radius by the length of the mapped normal.
	real_t r = p_radius > 0 ? p_radius * n.length() : 0;
	r_min = mn + o - r;
	r_max = mx + o + r;
}

// Segment against a circle of radius p_r at the origin, nearest entry.
static bool segment_circle(const Vector2 &p_begin, const Vector2 &p_end, const Vector2 &p_centre, real_t p_r,
		Vector2 &r_point, Vector2 &r_normal) {
	Vector2 d = p_end - p_begin;
	Vector2 f = p_begin - p_centre;
	real_t a = d.dot(d);
	// A segment of zero length has no direction, and a is the divisor further down.
	if (a <= 0) {
		return false;
	}
	// Puts begin + d * t into the circle's equation, giving a*t² + b*t + c = 0; a negative
	// discriminant means the whole line misses.
	real_t b = 2 * f.dot(d);
	real_t c = f.dot(f) - p_r * p_r;
	real_t disc = b * b - 4 * a * c;
	if (disc < 0) {
		return false;
	}
	// The smaller root is the entry point. From (-3, 0) to (1, 0) against radius 1 at the origin,
	// a = 16, b = -24, c = 8, so t = (24 - 8) / 32 = 0.5 and the hit is (-1, 0). A segment that
	// starts inside gets a negative t and reports no hit.
	real_t t = (-b - Math::sqrt(disc)) / (2 * a);
	if (t < 0 || t > 1) {
		return false;
	}
	r_point = p_begin + d * t;
	r_normal = (r_point - p_centre).normalized();
	return true;
}

// Segment against segment; the normal faces the segment's start.
static bool segment_segment(const Vector2 &p_begin, const Vector2 &p_end, const Vector2 &p_a, const Vector2 &p_b,
		Vector2 &r_point, Vector2 &r_normal, real_t &r_t) {
	Vector2 r = p_end - p_begin;
	Vector2 s = p_b - p_a;
	real_t den = r.cross(s);
	// Parallel segments and those of zero length end here, before the division. Collinear segments
	// that overlap count as a miss too.
	if (Math::abs(den) < 1e-12f) {
		return false;
	}
	Vector2 qp = p_a - p_begin;
	// t runs along the query and u along the edge, and both must lie in 0 to 1. From (0, -2) to
	// (0, 2) against (-1, 0) to (1, 0), den is -8 and both numerators are -4, so t and u are 0.5.
	real_t t = qp.cross(s) / den;
	real_t u = qp.cross(r) / den;
	if (t < 0 || t > 1 || u < 0 || u > 1) {
		return false;
	}
	r_t = t;
	r_point = p_begin + r * t;
	Vector2 n = Vector2(s.y, -s.x).normalized();
	r_normal = n.dot(r) > 0 ? -n : n;
	return true;
}

// Nearest crossing of a segment with a closed convex polygon's edges.
static bool segment_polygon(const Vector2 &p_begin, const Vector2 &p_end, const Vector2 *p_points, int p_count,
		Vector2 &r_point, Vector2 &r_normal) {
	bool found = false;
	// A real hit has t of at most 1, so 2 loses to the first one. The strict comparison keeps the
	// earlier edge when two meet at the hit corner.
	real_t best = 2;
	for (int i = 0; i < p_count; i++) {
		Vector2 p, n;
		real_t t;
		if (segment_segment(p_begin, p_end, p_points[i], p_points[(i + 1) % p_count], p, n, t) && t < best) {
			best = t;
			r_point = p;
			r_normal = n;
			found = true;
		}
	}
	return found;
}

/* Line */

LineShape2DSW::LineShape2DSW() {
	configure(Rect2(-1e4f, -1e4f, 2e4f, 2e4f));
}

void LineShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::ARRAY, "Line data must be [normal, d].");
	Array arr = p_data;
	FAIL_COND_MSG(arr.size() != 2, "Line data must be [normal, d].");
	Vector2 n = arr[0];
	real_t dd = arr[1];
	FAIL_COND_MSG(!physics_2d_vector_ok(n) || n.length_squared() < 1e-12f || !physics_2d_real_ok(dd), "Line normal must be finite and non-zero.");
	// The normal is stored at unit length while d is kept as given, so d is a distance along the
	// unit normal. Normal (0, 2) with d 5 becomes (0, 1) with 5.
	normal = n.normalized();
	d = dd;
	// An infinite shape gets a huge box: it is always a large broad-phase element.
	configure(Rect2(-1e5f, -1e5f, 2e5f, 2e5f));
}

Variant LineShape2DSW::get_data() const {
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	return arr;
}

bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	real_t da = normal.dot(p_begin) - d;
	real_t db = normal.dot(p_end) - d;
	// Only a crossing from the open side into the solid side counts: the start must be at or in
	// front of the line and the end at or behind it. Equal distances mean a segment lying on the
	// line, which would divide by zero below.
	if (da < 0 || db > 0 || da == db) {
		return false;
	}
	// With normal (0, -1) and d 0, going from (0, -3) to (0, 1) gives da = 3 and db = -1, so t =
	// 0.75 and the hit is (0, 0).
	real_t t = da / (da - db);
	r_point = p_begin + (p_end - p_begin) * t;
	r_normal = normal;
	return true;
}

void LineShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	// Along its own normal a half-plane ends at d; along any other axis it is unbounded.
	Vector2 wn = p_xform.basis_xform(normal).normalized();
	real_t o = wn.dot(p_xform.elements[2]) + d;
	// Expects p_normal to be of unit length. The small tolerance lets a normal that is parallel
	// except for rounding still get a finite end.
	if (Math::abs(Math::abs(wn.dot(p_normal)) - 1) < 1e-5f) {
		// The solid side extends backwards from the normal. Untransformed with normal (0, -1) and
		// d 5, the range along (0, -1) is -1e15 to 5, and along (0, 1) it is -5 to 1e15.
		if (wn.dot(p_normal) > 0) {
			r_min = -1e15f;
			r_max = o;
		} else {
			r_min = -o;
			r_max = 1e15f;
		}
		return;
	}
	r_min = -1e15f;
	r_max = 1e15f;
}

// The direction is ignored, as a half-plane has no furthest point in most directions; the point on
// the boundary along the normal stands in.
Vector2 LineShape2DSW::get_support(const Vector2 &p_dir) const {
	return normal * d;
}

/* Ray */

RayShape2DSW::RayShape2DSW() {
	configure(Rect2(-0.001f, 0, 0.002f, length));
}

void RayShape2DSW::set_data(const Variant &p_data) {
	real_t l = 0;
	bool slips = false;
	// Accepts an array or a bare number. A bare number, or an array with one element, sets
	// slips_on_slope to false, so a previous true does not survive.
	if (p_data.get_type() == Variant::ARRAY) {
		Array arr = p_data;
		FAIL_COND_MSG(arr.size() < 1, "Ray data must be [length, slips_on_slope].");
		l = arr[0];
		slips = arr.size() > 1 ? (bool)arr[1] : false;
	} else {
		FAIL_COND_MSG(!p_data.is_num(), "Ray data must be [length, slips_on_slope].");
		l = p_data;
	}
	FAIL_COND_MSG(!physics_2d_real_ok(l) || l < 0, "Ray length must be finite and not negative.");
	length = l;
	slips_on_slope = slips;
	configure(Rect2(-0.001f, 0, 0.002f, length));
}

Variant RayShape2DSW::get_data() const {
	Array arr;
	arr.push_back(length);
	arr.push_back(slips_on_slope);
	return arr;
}

real_t RayShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	real_t l = length * p_scale.y;
	return p_mass * l * l / 12;
}

// Ray shapes are invisible to segment queries, and the output arguments are left untouched.
bool RayShape2DSW::intersect_segment(const Vector2 &, const Vector2 &, Vector2 &, Vector2 &) const {
	return false;
}

void RayShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	// The ray runs from the local origin along +y, the same layout as its box and its support
	// point.
	Vector2 pts[2] = { Vector2(), Vector2(0, length) };
	project_points(pts, 2, 0, p_normal, p_xform, r_min, r_max);
}

Vector2 RayShape2DSW::get_support(const Vector2 &p_dir) const {
	return p_dir.y > 0 ? Vector2(0, length) : Vector2();
}

/* Segment */

SegmentShape2DSW::SegmentShape2DSW() {
	configure(Rect2());
}

// The Rect2 only carries two points: size is the second end point, not an offset. Rect2(1, 1, 4,
// 2) means (1, 1) to (4, 2), whose box has size (3, 1).
void SegmentShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::RECT2, "Segment data must be a Rect2 (a in position, b in size).");
	Rect2 r = p_data;
	FAIL_COND_MSG(!physics_2d_vector_ok(r.position) || !physics_2d_vector_ok(r.size), "Segment points must be finite and within the extent limit.");
	points[0] = r.position;
	points[1] = r.size;
	// Starts from the first point and not from an empty box at the origin, which would stretch the
	// result to include (0, 0).
	Rect2 box(points[0], Vector2());
	box.expand_to(points[1]);
	configure(box);
}

Variant SegmentShape2DSW::get_data() const {
	return Rect2(points[0], points[1]);
}

real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	Vector2 a = points[0] * p_scale, b = points[1] * p_scale;
	real_t l2 = (b - a).length_squared();
	Vector2 mid = (a + b) * 0.5f;
	// A thin rod's inertia about its middle plus the shift to the local origin. For (0, 0) to (6,
	// 0) that is 36 / 12 + 9 = 12 times the mass, the same as a rod turning about its end.
	return p_mass * (l2 / 12 + mid.length_squared());
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	real_t t;
	return segment_segment(p_begin, p_end, points[0], points[1], r_point, r_normal, t);
}

void SegmentShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	project_points(points, 2, 0, p_normal, p_xform, r_min, r_max);
}

Vector2 SegmentShape2DSW::get_support(const Vector2 &p_dir) const {
	return p_dir.dot(points[1]) > p_dir.dot(points[0]) ? points[1] : points[0];
}

// Hands out the shape as points plus a rounding radius. The pointer leads into the shape's own
// storage, so it must not be kept beyond the shape's life.
int SegmentShape2DSW::get_core(const Vector2 *&r_points, real_t &r_radius) const {
	r_points = points;
	r_radius = 0;
	return 2;
}

/* Circle */

CircleShape2DSW::CircleShape2DSW() {
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

void CircleShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(!p_data.is_num(), "Circle data must be its radius.");
	real_t r = p_data;
	FAIL_COND_MSG(!physics_2d_real_ok(r) || r < 0, "Circle radius must be finite, not negative and within the extent limit.");
	radius = r;
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

Variant CircleShape2DSW::get_data() const {
	return radius;
}

real_t CircleShape2DSW::get_area() const {
	return Math_PI * radius * radius;
}

real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// Uneven scale uses the larger axis, and its sign is dropped. Radius 2 at scale (1, -3) counts
	// as 6 and gives 18 times the mass.
	real_t r = radius * MAX(Math::abs(p_scale.x), Math::abs(p_scale.y));
	return p_mass * r * r * 0.5f;
}

bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return segment_circle(p_begin, p_end, Vector2(), radius, r_point, r_normal);
}

void CircleShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	// The circle is a single point with a radius, so project_points handles its scaling; under
	// uneven scale the range is that of an ellipse.
	project_points(&centre, 1, radius, p_normal, p_xform, r_min, r_max);
}

Vector2 CircleShape2DSW::get_support(const Vector2 &p_dir) const {
	return p_dir.normalized() * radius;
}

int CircleShape2DSW::get_core(const Vector2 *&r_points, real_t &r_radius) const {
	r_points = &centre;
	r_radius = radius;
	return 1;
}

/* Rectangle */

RectangleShape2DSW::RectangleShape2DSW() {
	// Going through set_data fills the corners and the box along with the default extents. In a
	// constructor the call resolves to this class's own version.
	set_data(half_extents);
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::VECTOR2, "Rectangle data must be its half extents.");
	Vector2 he = p_data;
	FAIL_COND_MSG(!physics_2d_vector_ok(he) || he.x < 0 || he.y < 0, "Rectangle half extents must be finite, not negative and within the extent limit.");
	half_extents = he;
	// The corners go round the outline in order. segment_polygon joins each to the next, so
	// swapping two would turn edges into diagonals.
	corners[0] = Vector2(-he.x, -he.y);
	corners[1] = Vector2(he.x, -he.y);
	corners[2] = Vector2(he.x, he.y);
	corners[3] = Vector2(-he.x, he.y);
	configure(Rect2(-he, he * 2));
}

Variant RectangleShape2DSW::get_data() const {
	return half_extents;
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// The full scaled size, for the usual mass × (w² + h²) / 12. Half extents (1, 2) give (2, 4),
	// so 20 / 12 of the mass; squaring makes a mirrored scale harmless.
	Vector2 s = half_extents * p_scale * 2;
	return p_mass * s.dot(s) / 12;
}

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
	// Strict comparisons keep points on the border outside, so a rectangle with a zero extent
	// contains nothing.
	return Math::abs(p_point.x) < half_extents.x && Math::abs(p_point.y) < half_extents.y;
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return segment_polygon(p_begin, p_end, corners, 4, r_point, r_normal);
}

void RectangleShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	// |x axis · n| × hx + |y axis · n| × hy around the centre's projection.
	real_t c = p_normal.dot(p_xform.elements[2]);
	// A box with half extents (1, 1) turned by 45 degrees reaches about 0.707 + 0.707 = 1.414
	// along a world axis.
	real_t e = Math::abs(p_xform.elements[0].dot(p_normal)) * half_extents.x + Math::abs(p_xform.elements[1].dot(p_normal)) * half_extents.y;
	r_min = c - e;
	r_max = c + e;
}

Vector2 RectangleShape2DSW::get_support(const Vector2 &p_dir) const {
	// A zero component picks the positive side, so the result is a corner for every direction.
	return Vector2(p_dir.x < 0 ? -half_extents.x : half_extents.x, p_dir.y < 0 ? -half_extents.y : half_extents.y);
}

int RectangleShape2DSW::get_core(const Vector2 *&r_points, real_t &r_radius) const {
	r_points = corners;
	r_radius = 0;
	return 4;
}

/* Capsule */

CapsuleShape2DSW::CapsuleShape2DSW() {
	set_data(Vector2(radius, height));
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::VECTOR2, "Capsule data must be Vector2(radius, height).");
	Vector2 v = p_data;
	FAIL_COND_MSG(!physics_2d_vector_ok(v) || v.x < 0 || v.y < 0, "Capsule radius and height must be finite, not negative and within the extent limit.");
	radius = v.x;
	height = v.y;
	// height is the straight part between the cap centres and leaves out the caps. Radius 10 with
	// height 20 puts the core at y -10 and 10, and the box is 20 by 40.
	core[0] = Vector2(0, -height * 0.5f);
	core[1] = Vector2(0, height * 0.5f);
	Vector2 he(radius, radius + height * 0.5f);
	configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
	return Vector2(radius, height);
}

real_t CapsuleShape2DSW::get_area() const {
	// The two half-circle caps make one full circle; the rest is a rectangle 2 × radius wide and
	// height tall.
	return Math_PI * radius * radius + 2 * radius * height;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// Approximates the capsule by the box around it, caps included. Radius 1 and height 2 count as
	// a 2 by 4 box.
	Vector2 s = Vector2(radius * 2, height + radius * 2) * p_scale;
	return p_mass * s.dot(s) / 12;
}

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
	// The nearest point of the core segment. Being closer to it than the radius is the same as
	// being inside the capsule.
	Vector2 c(0, CLAMP(p_point.y, core[0].y, core[1].y));
	return (p_point - c).length_squared() < radius * radius;
}

bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	bool found = false;
	real_t best = 1e30f;
	Vector2 p, n;
	for (int i = 0; i < 2; i++) {
		// The caps are tested as whole circles. For a query starting outside, the inner arcs do no
		// harm, because the outer boundary is always reached first and the nearest hit wins.
		if (segment_circle(p_begin, p_end, core[i], radius, p, n) && (p - p_begin).length_squared() < best) {
			best = (p - p_begin).length_squared();
			r_point = p;
			r_normal = n;
			found = true;
		}
	}
	// Stored in pairs, left side then right side, each spanning only the straight part between the
	// cap centres.
	Vector2 sides[4] = { Vector2(-radius, core[0].y), Vector2(-radius, core[1].y), Vector2(radius, core[0].y), Vector2(radius, core[1].y) };
	for (int i = 0; i < 2; i++) {
		real_t t;
		if (segment_segment(p_begin, p_end, sides[i * 2], sides[i * 2 + 1], p, n, t) && (p - p_begin).length_squared() < best) {
			best = (p - p_begin).length_squared();
			r_point = p;
			// Uses the outward normal of the side directly: pair 0 is the left one, pair 1 the
			// right one.
			r_normal = Vector2(i == 0 ? -1 : 1, 0);
			found = true;
		}
	}
	return found;
}

void CapsuleShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	project_points(core, 2, radius, p_normal, p_xform, r_min, r_max);
}

Vector2 CapsuleShape2DSW::get_support(const Vector2 &p_dir) const {
	Vector2 c = p_dir.y > 0 ? core[1] : core[0];
	return c + p_dir.normalized() * radius;
}

int CapsuleShape2DSW::get_core(const Vector2 *&r_points, real_t &r_radius) const {
	r_points = core;
	r_radius = radius;
	return 2;
}

/* Convex polygon */

ConvexPolygonShape2DSW::ConvexPolygonShape2DSW() {
	configure(Rect2());
}

// Andrew's monotone chain; collinear points are dropped.
static std::vector<Vector2> convex_hull(std::vector<Vector2> p_points) {
	std::sort(p_points.begin(), p_points.end(), [](const Vector2 &a, const Vector2 &b) {
		return a.x < b.x || (a.x == b.x && a.y < b.y);
	});
	// Sorting has put equal points next to each other, so one pass drops the repeats. Fewer than
	// three distinct points give an empty hull, which set_data rejects.
	p_points.erase(std::unique(p_points.begin(), p_points.end()), p_points.end());
	int n = (int)p_points.size();
	if (n < 3) {
		return {};
	}
	std::vector<Vector2> hull(2 * n);
	int k = 0;
	auto turn = [](const Vector2 &o, const Vector2 &a, const Vector2 &b) { return (a - o).cross(b - o); };
	for (int i = 0; i < n; i++) {
		// Drops the last point while it does not make a strict turn towards the new one; the <= is
		// what removes points in the middle of a straight edge.
		while (k >= 2 && turn(hull[k - 2], hull[k - 1], p_points[i]) <= 0) {
			k--;
		}
		hull[k++] = p_points[i];
	}
	// Walks back to build the other chain. t keeps the pops from eating into the first chain,
	// whose last point must stay.
	for (int i = n - 2, t = k + 1; i >= 0; i--) {
		while (k >= t && turn(hull[k - 2], hull[k - 1], p_points[i]) <= 0) {
			k--;
		}
		hull[k++] = p_points[i];
	}
	// The backward pass ends by adding the first point again, so the last entry is cut off. For
	// collinear input only two points remain.
	hull.resize(k - 1);
	return hull;
}

void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY, "Convex polygon data must be a PoolVector2Array.");
	PoolVector<Vector2> arr = p_data;
	int n = arr.size();
	FAIL_COND_MSG(n < 3, "A convex polygon needs at least 3 points.");
	std::vector<Vector2> pts(n);
	{
		PoolVector<Vector2>::Read r = arr.read();
		for (int i = 0; i < n; i++) {
			FAIL_COND_MSG(!physics_2d_vector_ok(r.ptr()[i]), "Convex polygon points must be finite and within the extent limit.");
			pts[i] = r.ptr()[i];
		}
	}
	std::vector<Vector2> hull = convex_hull(pts);
	// Twice the signed area, by the shoelace sum. It catches hulls that have three points but are
	// too thin to give usable normals.
	real_t area2 = 0;
	for (size_t i = 0; i < hull.size(); i++) {
		area2 += hull[i].cross(hull[(i + 1) % hull.size()]);
	}
	FAIL_COND_MSG(hull.size() < 3 || Math::abs(area2) < 1e-8f, "Convex polygon points are collinear: it has no area.");
	// Only the count is compared, so a repeated or collinear point also triggers the warning,
	// while points that were merely out of order are rearranged silently.
	if ((int)hull.size() != n) {
		PRINT_WARN("Convex polygon points were not convex; their convex hull is used.");
	}
	points = hull;
	// normals[i] belongs to the edge from points[i] to the next point; contains_point relies on
	// this pairing.
	normals.resize(points.size());
	Vector2 centroid;
	for (const Vector2 &p : points) {
		centroid += p;
	}
	// The mean of the corners, not the centre of area. Being inside the polygon is enough, as it
	// only tells outward from inward.
	centroid /= (real_t)points.size();
	for (size_t i = 0; i < points.size(); i++) {
		Vector2 e = points[(i + 1) % points.size()] - points[i];
		normals[i] = Vector2(e.y, -e.x).normalized();
	}
	// The hull has one winding throughout, so if the first normal points inward they all do, and
	// testing one settles the rest.
	if (normals[0].dot(points[0] - centroid) < 0) {
		for (Vector2 &nn : normals) {
			nn = -nn;
		}
	}
	Rect2 box(points[0], Vector2());
	for (const Vector2 &p : points) {
		box.expand_to(p);
	}
	configure(box);
}

Variant ConvexPolygonShape2DSW::get_data() const {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : points) {
		arr.push_back(p);
	}
	return arr;
}

real_t ConvexPolygonShape2DSW::get_area() const {
	real_t a = 0;
	for (size_t i = 0; i < points.size(); i++) {
		a += points[i].cross(points[(i + 1) % points.size()]);
	}
	// The sum's sign depends on the winding, so it is dropped before halving.
	return Math::abs(a) * 0.5f;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// Sum over the fan triangles (origin, a, b) of cross × (a·a + a·b + b·b),
	// divided by 6 × the doubled area: the polar moment per unit mass.
	real_t num = 0, den = 0;
	// For the square with corners at ±1, each edge has c = 2 and adds 2 × (2 + 0 + 2) = 8 to num.
	// That makes 32 / (6 × 8) = 0.667 of the mass, matching the rectangle's formula for a 2 by 2
	// box.
	for (size_t i = 0; i < points.size(); i++) {
		Vector2 a = points[i] * p_scale, b = points[(i + 1) % points.size()] * p_scale;
		real_t c = Math::abs(a.cross(b));
		num += c * (a.dot(a) + a.dot(b) + b.dot(b));
		den += c;
	}
	// With no points yet, den is 0 and the inertia is 0 instead of NaN.
	return den > 0 ? p_mass * num / (6 * den) : 0;
}

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	for (size_t i = 0; i < points.size(); i++) {
		// Outside any one edge means outside the polygon. A point exactly on an edge counts as
		// inside, unlike in the rectangle's test.
		if (normals[i].dot(p_point - points[i]) > 0) {
			return false;
		}
	}
	return !points.empty();
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return !points.empty() && segment_polygon(p_begin, p_end, points.data(), (int)points.size(), r_point, r_normal);
}

void ConvexPolygonShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	if (points.empty()) {
		// Before any data is set, the shape projects as a single point at the transform's origin.
		r_min = r_max = p_normal.dot(p_xform.elements[2]);
		return;
	}
	project_points(points.data(), (int)points.size(), 0, p_normal, p_xform, r_min, r_max);
}

Vector2 ConvexPolygonShape2DSW::get_support(const Vector2 &p_dir) const {
	Vector2 best;
	real_t bd = -1e30f;
	for (const Vector2 &p : points) {
		real_t d = p.dot(p_dir);
		// Ties keep the earlier corner. With no points the result stays at the local origin.
		if (d > bd) {
			bd = d;
			best = p;
		}
	}
	return best;
}

// Returns 0 points until data has been set, so callers must look at the count before reading. A
// later set_data replaces the array, and a pointer obtained earlier must not be used after it.
int ConvexPolygonShape2DSW::get_core(const Vector2 *&r_points, real_t &r_radius) const {
	r_points = points.data();
	r_radius = 0;
	return (int)points.size();
}

/* Concave polygon */

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
	FAIL_COND_MSG(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY, "Concave polygon data must be a PoolVector2Array of segment end points.");
	PoolVector<Vector2> arr = p_data;
	int n = arr.size();
	// Points 0 and 1 form the first segment, 2 and 3 the second, so an odd count would leave one
	// without its partner. An empty array passes and clears the shape.
	FAIL_COND_MSG(n % 2 != 0, "Concave polygon data must hold pairs of points.");
	std::vector<Vector2> segs(n);
	PoolVector<Vector2>::Read r = arr.read();
	for (int i = 0; i < n; i++) {
		FAIL_COND_MSG(!physics_2d_vector_ok(r.ptr()[i]), "Concave polygon points must be finite and within the extent limit.");
		segs[i] = r.ptr()[i];
	}
	// Stored only after every point has passed, so rejected data leaves the old segments and box
	// in place.
	segments = segs;
	Rect2 box;
	for (int i = 0; i < n; i++) {
		// The box is seeded from the first point so that it doesn't take in the origin; with no
		// points it keeps its default.
		if (i == 0) {
			box = Rect2(segs[0], Vector2());
		} else {
			box.expand_to(segs[i]);
		}
	}
	configure(box);
}

Variant ConcavePolygonShape2DSW::get_data() const {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : segments) {
		arr.push_back(p);
	}
	return arr;
}

real_t ConcavePolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// The loose segments enclose no defined area, so the inertia is that of a solid box of the
	// scaled bounding size.
	Vector2 s = aabb.size * p_scale;
	return p_mass * s.dot(s) / 12;
}

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	bool found = false;
	real_t best = 2;
	// Steps by whole pairs; the end of one segment isn't joined to the start of the next. The
	// smallest t wins, so the hit nearest to p_begin is reported whatever the storage order.
	for (size_t i = 0; i + 1 < segments.size(); i += 2) {
		Vector2 p, n;
		real_t t;
		if (segment_segment(p_begin, p_end, segments[i], segments[i + 1], p, n, t) && t < best) {
			best = t;
			r_point = p;
			r_normal = n;
			found = true;
		}
	}
	return found;
}

void ConcavePolygonShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_xform, real_t &r_min, real_t &r_max) const {
	if (segments.empty()) {
		r_min = r_max = p_normal.dot(p_xform.elements[2]);
		return;
	}
	// Taking the extremes of all end points gives the range of the whole set, so gaps and hollows
	// between the segments don't show in it.
	project_points(segments.data(), (int)segments.size(), 0, p_normal, p_xform, r_min, r_max);
}

Vector2 ConcavePolygonShape2DSW::get_support(const Vector2 &p_dir) const {
	Vector2 best;
	real_t bd = -1e30f;
	for (const Vector2 &p : segments) {
		// Scans the end points alone, since a segment's furthest point in a direction is always at
		// one of its ends.
		if (p.dot(p_dir) > bd) {
			bd = p.dot(p_dir);
			best = p;
		}
	}
	return best;
}
