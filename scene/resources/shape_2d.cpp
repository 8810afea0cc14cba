/*
 * Implements 2D collision shapes as resources that each own one shape in the physics server. A
 * concrete constructor asks the server for a shape of its kind and hands the RID to the base
 * class, whose destructor frees it. A geometry setter stores its value, after a range check where
 * one applies, and goes through _push, which sends the complete data of the shape and signals the
 * change. The layout of that data differs by kind. Without a server the RID stays empty:
 * properties keep working and signalling, but nothing is sent.
 */
#include "scene/resources/shape_2d.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "servers/physics_2d_server.h"

namespace {

// Looked up at each use and not cached, since there may be no server when a shape is made or when
// it is destroyed. Callers have to test for null.
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }

// Sizes the server takes: finite and within its range.
constexpr real_t MAX_SIZE = 1e7;
// Zero and 1e7 itself pass, while -1, 2e7, infinity and NaN are refused. Setters report a size
// above the limit with the same message as a negative one.
bool good_size(real_t v) { return std::isfinite(v) && v >= 0 && v <= MAX_SIZE; }
// Coordinates may be negative, so the limit applies to the magnitude of each: (-5, 3) passes and
// (0, 2e7) does not.
bool good_point(const Vector2 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && Math::abs(v.x) <= MAX_SIZE && Math::abs(v.y) <= MAX_SIZE; }

} // namespace

// Takes ownership of the RID, which the destructor frees, so one RID must not be handed to two
// shapes.
Shape2D::Shape2D(RID p_rid) : shape(p_rid) {}
Shape2D::Shape2D() {}

Shape2D::~Shape2D() {
	// The RID is empty if no server existed at construction, and the server can be gone before the
	// last resource is released.
	if (shape.is_valid() && ps()) {
		ps()->free(shape);
	}
}

void Shape2D::_push(const Variant &p_data) {
	if (shape.is_valid() && ps()) {
		ps()->shape_set_data(shape, p_data);
	}
	// Signalled even when there was no server to send to, because the property itself has changed.
	emit_changed();
}

// The bias travels by its own server call and is not part of the shape data, so this does not go
// through _push and emits no change signal.
void Shape2D::set_custom_solver_bias(real_t p_bias) {
	FAIL_COND_MSG(!std::isfinite(p_bias), "The solver bias must be finite.");
	custom_bias = p_bias;
	if (shape.is_valid() && ps()) {
		ps()->shape_set_custom_solver_bias(shape, p_bias);
	}
}

void Shape2D::_bind_methods() {
	// The methods are bound before the property, which refers to its setter and getter by name.
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_custom_solver_bias", "bias"), &Shape2D::set_custom_solver_bias);
	ClassDB::bind_method(ZV_METHOD("get_custom_solver_bias"), &Shape2D::get_custom_solver_bias);
	ClassDB::bind_method(ZV_METHOD("get_rid"), &Shape2D::get_rid);
	// The range is a hint for editors. The setter itself takes any finite value, so a script may
	// go outside 0 to 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_custom_solver_bias", "get_custom_solver_bias");
}

// Circle.
CircleShape2D::CircleShape2D() : Shape2D(ps() ? ps()->circle_shape_create() : RID()) { _push(radius); }
void CircleShape2D::set_radius(real_t p_radius) {
	FAIL_COND_MSG(!good_size(p_radius), "A circle's radius must be finite and not negative.");
	radius = p_radius;
	_push(radius);
}
void CircleShape2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_radius", "radius"), &CircleShape2D::set_radius);
	ClassDB::bind_method(ZV_METHOD("get_radius"), &CircleShape2D::get_radius);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
}

// Rectangle: half extents.
RectangleShape2D::RectangleShape2D() : Shape2D(ps() ? ps()->rectangle_shape_create() : RID()) { _push(extents); }
void RectangleShape2D::set_extents(const Vector2 &p_extents) {
	// One bad component refuses the whole vector, so the extents never end up half changed. Being
	// half sizes, the default (10, 10) describes a rectangle of 20 by 20.
	FAIL_COND_MSG(!good_size(p_extents.x) || !good_size(p_extents.y), "A rectangle's extents must be finite and not negative.");
	extents = p_extents;
	_push(extents);
}
void RectangleShape2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_extents", "extents"), &RectangleShape2D::set_extents);
	ClassDB::bind_method(ZV_METHOD("get_extents"), &RectangleShape2D::get_extents);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::VECTOR2, "extents"), "set_extents", "get_extents");
}

// Capsule: the server takes (radius, height of the straight part).
CapsuleShape2D::CapsuleShape2D() : Shape2D(ps() ? ps()->capsule_shape_create() : RID()) { _push(Vector2(radius, height)); }
void CapsuleShape2D::set_radius(real_t p_radius) {
	FAIL_COND_MSG(!good_size(p_radius), "A capsule's radius must be finite and not negative.");
	radius = p_radius;
	// Both numbers form a single value for the server, so the unchanged one goes along: a new
	// radius of 12 with height 20 sends (12, 20).
	_push(Vector2(radius, height));
}
void CapsuleShape2D::set_height(real_t p_height) {
	FAIL_COND_MSG(!good_size(p_height), "A capsule's height must be finite and not negative.");
	height = p_height;
	_push(Vector2(radius, height));
}
void CapsuleShape2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_radius", "radius"), &CapsuleShape2D::set_radius);
	ClassDB::bind_method(ZV_METHOD("get_radius"), &CapsuleShape2D::get_radius);
	ClassDB::bind_method(ZV_METHOD("set_height", "height"), &CapsuleShape2D::set_height);
	ClassDB::bind_method(ZV_METHOD("get_height"), &CapsuleShape2D::get_height);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
}

// Segment: the server takes a Rect2 with a in position and b in size.
SegmentShape2D::SegmentShape2D() : Shape2D(ps() ? ps()->segment_shape_create() : RID()) { _update(); }
// The second field carries the end point itself, not the difference between the ends: a = (5, 5)
// and b = (5, 15) give a Rect2 with size (5, 15), not (0, 10). The constructor calls this too,
// once the members have their initial values.
void SegmentShape2D::_update() { _push(Rect2(a, b)); }
void SegmentShape2D::set_a(const Vector2 &p_a) {
	FAIL_COND_MSG(!good_point(p_a), "A segment's end must be finite.");
	a = p_a;
	_update();
}
void SegmentShape2D::set_b(const Vector2 &p_b) {
	FAIL_COND_MSG(!good_point(p_b), "A segment's end must be finite.");
	b = p_b;
	_update();
}
void SegmentShape2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_a", "a"), &SegmentShape2D::set_a);
	ClassDB::bind_method(ZV_METHOD("get_a"), &SegmentShape2D::get_a);
	ClassDB::bind_method(ZV_METHOD("set_b", "b"), &SegmentShape2D::set_b);
	ClassDB::bind_method(ZV_METHOD("get_b"), &SegmentShape2D::get_b);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

// Ray: [length, slips_on_slope].
RayShape2D::RayShape2D() : Shape2D(ps() ? ps()->ray_shape_create() : RID()) { _update(); }
// Builds a new array for each push. Arrays are shared by reference, so changing one that was sent
// earlier could reach whoever still holds it.
void RayShape2D::_update() {
	Array arr;
	arr.push_back(length);
	arr.push_back(slips_on_slope);
	_push(arr);
}
void RayShape2D::set_length(real_t p_length) {
	FAIL_COND_MSG(!good_size(p_length), "A ray's length must be finite and not negative.");
	length = p_length;
	_update();
}
void RayShape2D::set_slips_on_slope(bool p_slips) {
	// Both values of the flag are valid, so there is nothing to refuse.
	slips_on_slope = p_slips;
	_update();
}
void RayShape2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_length", "length"), &RayShape2D::set_length);
	ClassDB::bind_method(ZV_METHOD("get_length"), &RayShape2D::get_length);
	ClassDB::bind_method(ZV_METHOD("set_slips_on_slope", "active"), &RayShape2D::set_slips_on_slope);
	ClassDB::bind_method(ZV_METHOD("get_slips_on_slope"), &RayShape2D::get_slips_on_slope);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length"), "set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "slips_on_slope"), "set_slips_on_slope", "get_slips_on_slope");
}

// Line: an infinite boundary, [normal, d].
LineShape2D::LineShape2D() : Shape2D(ps() ? ps()->line_shape_create() : RID()) { _update(); }
// The normal and the distance go out together even if only one of them changed.
void LineShape2D::_update() {
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	_push(arr);
}
void LineShape2D::set_normal(const Vector2 &p_normal) {
	// A zero vector has no direction and cannot define a boundary. The length of any other normal
	// is left as given; this setter does not normalize it.
	FAIL_COND_MSG(!good_point(p_normal) || p_normal.length_squared() == 0, "A line's normal must be finite and not zero.");
	normal = p_normal;
	_update();
}
void LineShape2D::set_d(real_t p_d) {
	// A distance may be negative, so the check is on its magnitude and good_size does not fit
	// here.
	FAIL_COND_MSG(!std::isfinite(p_d) || Math::abs(p_d) > MAX_SIZE, "A line's distance must be finite.");
	d = p_d;
	_update();
}
void LineShape2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_normal", "normal"), &LineShape2D::set_normal);
	ClassDB::bind_method(ZV_METHOD("get_normal"), &LineShape2D::get_normal);
	ClassDB::bind_method(ZV_METHOD("set_d", "d"), &LineShape2D::set_d);
	ClassDB::bind_method(ZV_METHOD("get_d"), &LineShape2D::get_d);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
}

// Convex polygon: the server refuses degenerate sets and keeps its previous
// data, so the resource only keeps the points it was given.
ConvexPolygonShape2D::ConvexPolygonShape2D() : Shape2D(ps() ? ps()->convex_polygon_shape_create() : RID()) {}
void ConvexPolygonShape2D::set_points(const PoolVector<Vector2> &p_points) {
	points = p_points;
	_push(points);
}
void ConvexPolygonShape2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_points", "points"), &ConvexPolygonShape2D::set_points);
	ClassDB::bind_method(ZV_METHOD("get_points"), &ConvexPolygonShape2D::get_points);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points", "get_points");
}

// No data is pushed at construction, unlike for the shapes with default sizes. The first push
// comes from set_segments.
ConcavePolygonShape2D::ConcavePolygonShape2D() : Shape2D(ps() ? ps()->concave_polygon_shape_create() : RID()) {}
void ConcavePolygonShape2D::set_segments(const PoolVector<Vector2> &p_segments) {
	// Two points make one segment: 6 points give 3 segments, 5 are refused and the old segments
	// stay. An empty array passes, which allows the shape to be emptied.
	FAIL_COND_MSG(p_segments.size() % 2 != 0, "Concave polygon segments come in pairs of points.");
	segments = p_segments;
	_push(segments);
}
void ConcavePolygonShape2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_segments", "segments"), &ConcavePolygonShape2D::set_segments);
	ClassDB::bind_method(ZV_METHOD("get_segments"), &ConcavePolygonShape2D::get_segments);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "segments"), "set_segments", "get_segments");
}

void register_shape_2d_types() {
	// The base is registered as virtual, since only the eight concrete shapes below are meant to
	// be created by class name.
	ClassDB::register_virtual_class<Shape2D>();
	ClassDB::register_class<CircleShape2D>();
	ClassDB::register_class<RectangleShape2D>();
	ClassDB::register_class<CapsuleShape2D>();
	ClassDB::register_class<SegmentShape2D>();
	ClassDB::register_class<RayShape2D>();
	ClassDB::register_class<LineShape2D>();
	ClassDB::register_class<ConvexPolygonShape2D>();
	ClassDB::register_class<ConcavePolygonShape2D>();
}
