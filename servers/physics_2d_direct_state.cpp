// The script side of the direct body and space states, and the shape query
// parameters.
#include "servers/physics_2d_direct_state.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"

#include <cmath>

namespace {

// One NaN or infinite component fails the whole vector: (3, inf) gives false. The query setters
// and the ray and point queries use it to turn such values away before they reach a query.
bool finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

// Turns a script's exclude array into the list the C++ queries take. Order and duplicates are
// kept, but an entry that yields no valid RID is dropped without an error, so the result can be
// shorter than the array.
std::vector<RID> rid_list(const Array &p_exclude) {
	std::vector<RID> out;
	out.reserve(p_exclude.size());
	for (int i = 0; i < p_exclude.size(); i++) {
		RID r = p_exclude[i]; // An object gives its own RID.
		if (r.is_valid()) {
			out.push_back(r);
		}
	}
	return out;
}

// What every hit reports about the object hit.
void put_collider(Dictionary &r_dict, const RID &p_rid, ObjectID p_id, int p_shape) {
	// These keys are what scripts read from a hit, so renaming one breaks them. The object is
	// looked up from its id at this moment, while the id itself is stored beside it as a plain
	// integer.
	r_dict["rid"] = p_rid;
	r_dict["collider_id"] = int64_t(p_id);
	r_dict["collider"] = ObjectDB::get_instance(p_id);
	r_dict["shape"] = p_shape;
	r_dict["metadata"] = Variant(); // Shapes carry no metadata in this server.
}

} // namespace

/* Physics2DDirectBodyState */

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_idx) const {
	// An id of 0 stands for no object and is answered without a lookup. Any other id goes through
	// ObjectDB instead of a kept pointer, so a collider freed since the contact was recorded is
	// not dereferenced.
	ObjectID id = get_contact_collider_id(p_idx);
	return id ? ObjectDB::get_instance(id) : nullptr;
}

// Works only from the getters and setters of the concrete state. Gravity is added before the
// damping, so this step's gravity is damped as well: at rest, with step 0.1, gravity (0, 100) and
// linear damp 0.5, the velocity becomes (0, 10), then (0, 10) * 0.95 = (0, 9.5). Gravity does not
// touch the angular velocity.
void Physics2DDirectBodyState::integrate_forces() {
	real_t step = get_step();
	Vector2 lv = get_linear_velocity() + get_total_gravity() * step;
	real_t av = get_angular_velocity();
	// The damping factor is linear in the step and can fall below zero: step 0.1 with damp 20
	// gives 1 - 2 = -1, which would reverse the velocity. Clamping at 0 stops the body instead.
	real_t damp = 1.0f - step * get_total_linear_damp();
	lv *= damp < 0 ? 0 : damp;
	damp = 1.0f - step * get_total_angular_damp();
	av *= damp < 0 ? 0 : damp;
	// Nothing here records that the step was integrated, so a second call in the same step applies
	// gravity and damping again.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// The strings are the names scripts use. The properties further down refer to their accessors by
// the same strings, so renaming a bound method means changing its property line too; the compiler
// will not catch a mismatch.
void Physics2DDirectBodyState::_bind_methods() {
	typedef Physics2DDirectBodyState S;
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("get_total_gravity"), &S::get_total_gravity);
	ClassDB::bind_method(ZV_METHOD("get_total_linear_damp"), &S::get_total_linear_damp);
	ClassDB::bind_method(ZV_METHOD("get_total_angular_damp"), &S::get_total_angular_damp);
	ClassDB::bind_method(ZV_METHOD("get_inverse_mass"), &S::get_inverse_mass);
	ClassDB::bind_method(ZV_METHOD("get_inverse_inertia"), &S::get_inverse_inertia);
	ClassDB::bind_method(ZV_METHOD("set_linear_velocity", "velocity"), &S::set_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("get_linear_velocity"), &S::get_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("set_angular_velocity", "velocity"), &S::set_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("get_angular_velocity"), &S::get_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("set_transform", "transform"), &S::set_transform);
	ClassDB::bind_method(ZV_METHOD("get_transform"), &S::get_transform);
	ClassDB::bind_method(ZV_METHOD("add_central_force", "force"), &S::add_central_force);
	ClassDB::bind_method(ZV_METHOD("add_force", "offset", "force"), &S::add_force);
	ClassDB::bind_method(ZV_METHOD("add_torque", "torque"), &S::add_torque);
	ClassDB::bind_method(ZV_METHOD("apply_central_impulse", "impulse"), &S::apply_central_impulse);
	ClassDB::bind_method(ZV_METHOD("apply_impulse", "offset", "impulse"), &S::apply_impulse);
	ClassDB::bind_method(ZV_METHOD("apply_torque_impulse", "impulse"), &S::apply_torque_impulse);
	ClassDB::bind_method(ZV_METHOD("set_sleep_state", "enabled"), &S::set_sleep_state);
	ClassDB::bind_method(ZV_METHOD("is_sleeping"), &S::is_sleeping);
	ClassDB::bind_method(ZV_METHOD("get_contact_count"), &S::get_contact_count);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_position", "contact_idx"), &S::get_contact_local_position);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_normal", "contact_idx"), &S::get_contact_local_normal);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_shape", "contact_idx"), &S::get_contact_local_shape);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider", "contact_idx"), &S::get_contact_collider);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_position", "contact_idx"), &S::get_contact_collider_position);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_id", "contact_idx"), &S::get_contact_collider_id);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_object", "contact_idx"), &S::get_contact_collider_object);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_shape", "contact_idx"), &S::get_contact_collider_shape);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_velocity_at_position", "contact_idx"), &S::get_contact_collider_velocity_at_position);
	ClassDB::bind_method(ZV_METHOD("get_step"), &S::get_step);
	ClassDB::bind_method(ZV_METHOD("integrate_forces"), &S::integrate_forces);
	ClassDB::bind_method(ZV_METHOD("get_space_state"), &S::get_space_state);
	// The step, the inverse mass and inertia, the damps and the gravity are computed for the body,
	// and the class declares no setters for them. The four properties after them pair a setter
	// with a getter.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), "", "get_step");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_mass"), "", "get_inverse_mass");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_inertia"), "", "get_inverse_inertia");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_angular_damp"), "", "get_total_angular_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_linear_damp"), "", "get_total_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "total_gravity"), "", "get_total_gravity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity", "get_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity", "get_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleep_state", "is_sleeping");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
}

/* Physics2DTestMotionResult */

void Physics2DTestMotionResult::_bind_methods() {
	using S = Physics2DTestMotionResult;
	// Scripts see the result through getters alone. The result struct behind them is a public C++
	// field, to be filled from the C++ side.
	ClassDB::bind_method(ZV_METHOD("get_motion"), &S::get_motion);
	ClassDB::bind_method(ZV_METHOD("get_motion_remainder"), &S::get_motion_remainder);
	ClassDB::bind_method(ZV_METHOD("get_collision_point"), &S::get_collision_point);
	ClassDB::bind_method(ZV_METHOD("get_collision_normal"), &S::get_collision_normal);
	ClassDB::bind_method(ZV_METHOD("get_collider_velocity"), &S::get_collider_velocity);
	ClassDB::bind_method(ZV_METHOD("get_collider_id"), &S::get_collider_id);
	ClassDB::bind_method(ZV_METHOD("get_collider_rid"), &S::get_collider_rid);
	ClassDB::bind_method(ZV_METHOD("get_collider_shape"), &S::get_collider_shape);
	ClassDB::bind_method(ZV_METHOD("get_collision_local_shape"), &S::get_collision_local_shape);
}

/* Physics2DShapeQueryParameters */

void Physics2DShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
	// A null shape is refused before it is dereferenced, and the earlier shape stays set, so this
	// call cannot be used to clear the query.
	FAIL_COND_MSG(p_shape.is_null(), "No shape given.");
	shape_ref = p_shape;
	// The RID is read once, here, and the queries use that copy alone. The reference stored beside
	// it keeps the resource, and with it the RID's owner, alive for as long as the query needs it.
	shape = p_shape->get_rid();
}

void Physics2DShapeQueryParameters::set_shape_rid(const RID &p_shape) {
	// Setting the RID already in use changes nothing, so a resource given by set_shape stays held.
	// A different RID drops that resource; otherwise get_shape would return a shape the query no
	// longer uses.
	if (shape != p_shape) {
		shape_ref = Ref<Resource>();
		shape = p_shape;
	}
}

void Physics2DShapeQueryParameters::set_transform(const Transform2D &p_transform) {
	// All three columns must be finite, the two axes as well as the origin. A refused transform
	// leaves the previous one in place, so the stored value is finite at all times.
	FAIL_COND_MSG(!finite(p_transform.elements[0]) || !finite(p_transform.elements[1]) || !finite(p_transform.elements[2]),
			"The query's transform must be finite.");
	transform = p_transform;
}

void Physics2DShapeQueryParameters::set_motion(const Vector2 &p_motion) {
	FAIL_COND_MSG(!finite(p_motion), "The query's motion must be finite.");
	motion = p_motion;
}

void Physics2DShapeQueryParameters::set_margin(real_t p_margin) {
	// The finiteness test is needed beside the sign test because NaN < 0 is false, so a NaN margin
	// would pass the second test alone. Zero is allowed and is the default.
	FAIL_COND_MSG(!std::isfinite(p_margin) || p_margin < 0, "The query's margin must be finite and not negative.");
	margin = p_margin;
}

void Physics2DShapeQueryParameters::set_exclude(const Array &p_exclude) {
	// Replaces the whole list with a converted copy, so later changes to the script's array have
	// no effect until it is set again.
	exclude = rid_list(p_exclude);
}

// Builds a new array on each call. Appending to the returned array does not change the query; a
// script has to pass it back through set_exclude. The C++ queries use get_exclude_list, which
// avoids this copy.
Array Physics2DShapeQueryParameters::get_exclude() const {
	Array arr;
	for (const RID &r : exclude) {
		arr.push_back(r);
	}
	return arr;
}

void Physics2DShapeQueryParameters::_bind_methods() {
	typedef Physics2DShapeQueryParameters S;
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("set_shape", "shape"), &S::set_shape);
	ClassDB::bind_method(ZV_METHOD("get_shape"), &S::get_shape);
	ClassDB::bind_method(ZV_METHOD("set_shape_rid", "shape"), &S::set_shape_rid);
	ClassDB::bind_method(ZV_METHOD("get_shape_rid"), &S::get_shape_rid);
	ClassDB::bind_method(ZV_METHOD("set_transform", "transform"), &S::set_transform);
	ClassDB::bind_method(ZV_METHOD("get_transform"), &S::get_transform);
	ClassDB::bind_method(ZV_METHOD("set_motion", "motion"), &S::set_motion);
	ClassDB::bind_method(ZV_METHOD("get_motion"), &S::get_motion);
	ClassDB::bind_method(ZV_METHOD("set_margin", "margin"), &S::set_margin);
	ClassDB::bind_method(ZV_METHOD("get_margin"), &S::get_margin);
	ClassDB::bind_method(ZV_METHOD("set_collision_layer", "collision_layer"), &S::set_collision_layer);
	ClassDB::bind_method(ZV_METHOD("get_collision_layer"), &S::get_collision_layer);
	ClassDB::bind_method(ZV_METHOD("set_exclude", "exclude"), &S::set_exclude);
	ClassDB::bind_method(ZV_METHOD("get_exclude"), &S::get_exclude);
	ClassDB::bind_method(ZV_METHOD("set_collide_with_bodies", "enable"), &S::set_collide_with_bodies);
	ClassDB::bind_method(ZV_METHOD("is_collide_with_bodies_enabled"), &S::is_collide_with_bodies_enabled);
	ClassDB::bind_method(ZV_METHOD("set_collide_with_areas", "enable"), &S::set_collide_with_areas);
	ClassDB::bind_method(ZV_METHOD("is_collide_with_areas_enabled"), &S::is_collide_with_areas_enabled);
	// The shape and shape_rid properties share one stored RID. Setting shape and then the same RID
	// keeps the resource, while setting another RID makes shape read back as null.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"), "set_shape", "get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "shape_rid"), "set_shape_rid", "get_shape_rid");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion"), "set_motion", "get_motion");
	// The range is a hint for editing the property. The setter itself accepts any finite margin
	// from 0 up, including values above 100.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,100,0.01"), "set_margin", "get_margin");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS), "set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "exclude"), "set_exclude", "get_exclude");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies"), "set_collide_with_bodies", "is_collide_with_bodies_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas"), "set_collide_with_areas", "is_collide_with_areas_enabled");
}

/* Physics2DDirectSpaceState */

#define QUERY_OR_FAIL(m_ret)                                       \
	FAIL_COND_V_MSG(p_query.is_null(), m_ret, "No query given."); \
	FAIL_COND_V_MSG(!p_query->get_shape_rid().is_valid(), m_ret, "The query has no shape.")

// Answers an empty dictionary both for a miss and for a refused call, so a script tests for
// emptiness and learns of a refusal only from the error message.
Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Array &p_exclude, uint32_t p_layers, bool p_bodies,
		bool p_areas) {
	Dictionary d;
	FAIL_COND_V_MSG(!finite(p_from) || !finite(p_to), d, "A ray's ends must be finite.");
	Physics2DRayResult r;
	if (!intersect_ray(p_from, p_to, r, rid_list(p_exclude), p_layers, p_bodies, p_areas)) {
		return d;
	}
	d["position"] = r.position;
	d["normal"] = r.normal;
	put_collider(d, r.rid, r.collider_id, r.shape);
	return d;
}

// Reads exactly p_count entries, so the count must be what the query reported and not the size of
// the buffer. A count of 0 gives an empty array.
static Array shape_results(const Physics2DShapeResult *p_results, int p_count) {
	Array arr;
	for (int i = 0; i < p_count; i++) {
		Dictionary d;
		put_collider(d, p_results[i].rid, p_results[i].collider_id, p_results[i].shape);
		arr.push_back(d);
	}
	return arr;
}

Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int p_max_results, const Array &p_exclude, uint32_t p_layers, bool p_bodies,
		bool p_areas) {
	FAIL_COND_V_MSG(!finite(p_point), Array(), "The point must be finite.");
	// The range is checked before the buffer is allocated: a negative count would turn into a huge
	// size in the vector's constructor, and the upper limit bounds the memory one script call can
	// take. Zero passes and makes an empty buffer.
	FAIL_COND_V_MSG(p_max_results < 0 || p_max_results > MAX_SCRIPT_RESULTS, Array(), "A query gives between 0 and 2048 results.");
	std::vector<Physics2DShapeResult> res(p_max_results);
	// The buffer holds p_max_results entries and the query is told that same limit. Only the first
	// n are turned into dictionaries; the rest still hold default values.
	int n = intersect_point(p_point, res.data(), p_max_results, rid_list(p_exclude), p_layers, p_bodies, p_areas);
	return shape_results(res.data(), n);
}

Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_query, int p_max_results) {
	// Tests the query for null first, since the second test dereferences it. That second test asks
	// only whether a shape RID was set.
	QUERY_OR_FAIL(Array());
	FAIL_COND_V_MSG(p_max_results < 0 || p_max_results > MAX_SCRIPT_RESULTS, Array(), "A query gives between 0 and 2048 results.");
	std::vector<Physics2DShapeResult> res(p_max_results);
	// The transform, motion and margin need no check here because their setters refuse values that
	// are not finite. The exclude list is passed by reference to the query's own vector.
	int n = intersect_shape(p_query->get_shape_rid(), p_query->get_transform(), p_query->get_motion(), p_query->get_margin(), res.data(), p_max_results,
			p_query->get_exclude_list(), p_query->get_collision_layer(), p_query->is_collide_with_bodies_enabled(), p_query->is_collide_with_areas_enabled());
	return shape_results(res.data(), n);
}

Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_query) {
	QUERY_OR_FAIL(Array());
	// The lock is tested here because a false from cast_motion is reported below as touching at
	// the start. Without the test, a refusal during a step could be mistaken for [0, 0]. An empty
	// array thus means refused, and two numbers mean an answer.
	FAIL_COND_V_MSG(is_locked(), Array(), "The space cannot be queried while it steps.");
	real_t safe = 0;
	real_t unsafe = 0;
	Array arr;
	// Touching at the start leaves no motion safe: [0, 0].
	if (cast_motion(p_query->get_shape_rid(), p_query->get_transform(), p_query->get_motion(), p_query->get_margin(), safe, unsafe,
				p_query->get_exclude_list(), p_query->get_collision_layer(), p_query->is_collide_with_bodies_enabled(),
				p_query->is_collide_with_areas_enabled())) {
		// The pair holds fractions of the motion, not distances: with motion (100, 0), a safe
		// value of 0.25 lets the shape travel (25, 0). When nothing is hit the pair is [1, 1].
		arr.push_back(safe);
		arr.push_back(unsafe);
	} else {
		// The casts keep both entries real numbers, as in the other branch; a plain 0 would be
		// stored as an integer.
		arr.push_back(real_t(0));
		arr.push_back(real_t(0));
	}
	return arr;
}

Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_query, int p_max_results) {
	QUERY_OR_FAIL(Array());
	FAIL_COND_V_MSG(p_max_results < 0 || p_max_results > MAX_SCRIPT_RESULTS, Array(), "A query gives between 0 and 2048 results.");
	// Each result takes two points, so the limit of 2048 results needs 4096 vectors. The limit
	// passed to collide_shape counts pairs, not points.
	std::vector<Vector2> pairs(size_t(p_max_results) * 2);
	int count = 0;
	Array arr;
	if (!collide_shape(p_query->get_shape_rid(), p_query->get_transform(), p_query->get_motion(), p_query->get_margin(), pairs.data(), p_max_results, count,
				p_query->get_exclude_list(), p_query->get_collision_layer(), p_query->is_collide_with_bodies_enabled(),
				p_query->is_collide_with_areas_enabled())) {
		return arr;
	}
	// The pairs are flattened into one array in which entries 2i and 2i + 1 belong together: a
	// count of 3 gives 6 points.
	for (int i = 0; i < count * 2; i++) {
		arr.push_back(pairs[i]);
	}
	return arr;
}

Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_query) {
	Dictionary d;
	QUERY_OR_FAIL(d);
	Physics2DShapeRestInfo info;
	// The info is read only after a true answer. Otherwise the dictionary goes back empty, just as
	// it does for a refused query.
	if (!rest_info(p_query->get_shape_rid(), p_query->get_transform(), p_query->get_motion(), p_query->get_margin(), info, p_query->get_exclude_list(),
				p_query->get_collision_layer(), p_query->is_collide_with_bodies_enabled(), p_query->is_collide_with_areas_enabled())) {
		return d;
	}
	d["point"] = info.point;
	d["normal"] = info.normal;
	d["linear_velocity"] = info.linear_velocity;
	// This call always writes the collider key, so the erase has to come after it.
	put_collider(d, info.rid, info.collider_id, info.shape);
	d.erase("collider"); // The rest info names its collider by id only.
	return d;
}

void Physics2DDirectSpaceState::_bind_methods() {
	typedef Physics2DDirectSpaceState S;
	// The default values belong to the last parameters, here exclude through collide_with_areas,
	// so from and to must be given. They repeat the defaults of the C++ queries: the low 31 layer
	// bits set, bodies on and areas off. A change in one place needs the same change in the other.
	ClassDB::bind_method(ZV_METHOD("intersect_ray", "from", "to", "exclude", "collision_layer", "collide_with_bodies", "collide_with_areas"), &S::_intersect_ray,
			Array(), int64_t(0x7FFFFFFF), true, false);
	ClassDB::bind_method(ZV_METHOD("intersect_point", "point", "max_results", "exclude", "collision_layer", "collide_with_bodies", "collide_with_areas"),
			&S::_intersect_point, 32, Array(), int64_t(0x7FFFFFFF), true, false);
	// The argument named shape is a Physics2DShapeQueryParameters object, not a shape resource;
	// the same holds for the three bindings below. The default of 32 covers max_results alone, as
	// the other settings travel inside the query object.
	ClassDB::bind_method(ZV_METHOD("intersect_shape", "shape", "max_results"), &S::_intersect_shape, 32);
	ClassDB::bind_method(ZV_METHOD("cast_motion", "shape"), &S::_cast_motion);
	ClassDB::bind_method(ZV_METHOD("collide_shape", "shape", "max_results"), &S::_collide_shape, 32);
	ClassDB::bind_method(ZV_METHOD("get_rest_info", "shape"), &S::_get_rest_info);
}
