// The space's lists, its pair callbacks, and the direct-state queries.
#include "servers/physics_2d/space_2d_sw.h"

#include "core/config/project_settings.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include <algorithm>

using namespace Physics2D;

// Reads a project setting, registering p_default for it through GLOBAL_DEF. Without a
// ProjectSettings singleton the plain default comes back, so a space can also be built before the
// settings exist or after they are gone.
static Variant setting_or(const char *p_name, const Variant &p_default) {
	if (!ProjectSettings::get_singleton()) {
		return p_default;
	}
	return GLOBAL_DEF(p_name, p_default);
}

// Fixed tuning values are set directly, while sleep limits and grid sizes come from the project
// settings and are read once, here: later changes to those settings do not reach an existing
// space. The angular threshold is stored in radians, so the default of 8 degrees becomes about
// 0.14. The broad phase keeps `this` as the user pointer for both callbacks, so the space must
// stay at one address for as long as the broad phase lives.
Space2DSW::Space2DSW() {
	params[SPACE_PARAM_CONTACT_RECYCLE_RADIUS] = 1.0f;
	params[SPACE_PARAM_CONTACT_MAX_SEPARATION] = 1.5f;
	params[SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION] = 0.3f;
	params[SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD] = setting_or("physics/2d/sleep_threshold_linear", 2.0);
	params[SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD] = setting_or("physics/2d/sleep_threshold_angular", Math::deg2rad(8.0));
	params[SPACE_PARAM_BODY_TIME_TO_SLEEP] = setting_or("physics/2d/time_before_sleep", 0.5);
	params[SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS] = 0.2f;
	params[SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH] = 0.005f;

	int table = setting_or("physics/2d/bp_hash_table_size", 4096);
	int cell = setting_or("physics/2d/cell_size", 128);
	int large = setting_or("physics/2d/large_object_surface_threshold_in_cells", 512);
	broadphase = new BroadPhase2DHashGrid(table, cell, large);
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
	direct_access = znew(Physics2DDirectSpaceStateSW);
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	zdelete(direct_access);
	delete broadphase;
}

// Called when the broad phase finds two shapes whose boxes meet. It builds the constraint for that
// kind of pair and returns it; the same pointer comes back as p_data in _broadphase_unpair, which
// deletes it.
void *Space2DSW::_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_self) {
	CollisionObject2DSW::Type type_A = A->get_type();
	CollisionObject2DSW::Type type_B = B->get_type();
	// Sort by type so that a mixed pair has its area in A, which leaves three cases below instead
	// of four. This needs TYPE_AREA to be lower than TYPE_BODY. The shape indices must be swapped
	// together with the objects, or each would name a shape of the wrong object.
	if (type_A > type_B) {
		std::swap(A, B);
		std::swap(p_subindex_A, p_subindex_B);
		std::swap(type_A, type_B);
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs++;
	if (type_A == CollisionObject2DSW::TYPE_AREA) {
		Area2DSW *area = static_cast<Area2DSW *>(A);
		if (type_B == CollisionObject2DSW::TYPE_AREA) {
			return new Area2Pair2DSW(static_cast<Area2DSW *>(B), p_subindex_B, area, p_subindex_A);
		}
		return new AreaPair2DSW(static_cast<Body2DSW *>(B), p_subindex_B, area, p_subindex_A);
	}
	return new BodyPair2DSW(static_cast<Body2DSW *>(A), p_subindex_A, static_cast<Body2DSW *>(B), p_subindex_B);
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_self) {
	if (!p_data) {
		return;
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	// The pair left _broadphase_pair as a void pointer to its own class and is read back as a
	// Constraint2DSW. That holds only while Constraint2DSW sits at the very start of each pair
	// class, as a sole base does. Deleting through it also needs a virtual destructor there.
	Constraint2DSW *c = static_cast<Constraint2DSW *>(p_data);
	delete c;
}

// Keeps the rule that active_list[b->active_index] == b for a listed body, and that an index of -1
// means not listed. The index makes the membership test and the lookup on removal immediate, with
// no search.
void Space2DSW::body_add_to_active_list(Body2DSW *p_body) {
	if (p_body->active_index >= 0) {
		return;
	}
	p_body->active_index = (int)active_list.size();
	active_list.push_back(p_body);
}

void Space2DSW::body_remove_from_active_list(Body2DSW *p_body) {
	int idx = p_body->active_index;
	if (idx < 0) {
		return;
	}
	// Erase in place: the list keeps the order bodies woke in.
	active_list.erase(active_list.begin() + idx);
	// Bodies behind the gap moved down by one and need new indices. Removing B from [A, B, C, D]
	// erases slot 1, then C goes from 2 to 1 and D from 3 to 2. The cost grows with the number of
	// bodies behind the removed one.
	for (size_t i = idx; i < active_list.size(); i++) {
		active_list[i]->active_index = (int)i;
	}
	p_body->active_index = -1;
}

// The in_mass_update flag mirrors membership, so a body whose mass data changes several times
// before the list is processed is queued once.
void Space2DSW::body_add_to_mass_query_list(Body2DSW *p_body) {
	if (p_body->in_mass_update) {
		return;
	}
	p_body->in_mass_update = true;
	mass_query_list.push_back(p_body);
}

void Space2DSW::body_remove_from_mass_query_list(Body2DSW *p_body) {
	if (!p_body->in_mass_update) {
		return;
	}
	p_body->in_mass_update = false;
	// The result of find is erased without a check, because the flag has just shown that the body
	// is listed. Flag and list must therefore change together: erasing end() is undefined
	// behaviour.
	mass_query_list.erase(std::find(mass_query_list.begin(), mass_query_list.end(), p_body));
}

// The flags are reset before the list is emptied; a body left with its flag set would be refused
// by body_add_to_mass_query_list from then on.
void Space2DSW::clear_mass_query_list() {
	for (Body2DSW *b : mass_query_list) {
		b->in_mass_update = false;
	}
	mass_query_list.clear();
}

void Space2DSW::body_add_to_state_query_list(Body2DSW *p_body) {
	if (p_body->in_state_query) {
		return;
	}
	p_body->in_state_query = true;
	state_query_list.push_back(p_body);
}

void Space2DSW::body_remove_from_state_query_list(Body2DSW *p_body) {
	if (!p_body->in_state_query) {
		return;
	}
	p_body->in_state_query = false;
	auto it = std::find(state_query_list.begin(), state_query_list.end(), p_body);
	if (it != state_query_list.end()) {
		*it = nullptr; // Kept in place: the list may be walked right now.
	}
}

// Appends without testing for duplicates, unlike the body lists: two calls in a row would list the
// area twice, so the caller has to check the area's flag first.
void Space2DSW::area_add_to_monitor_query_list(Area2DSW *p_area) {
	p_area->set_in_monitor_query_list(true);
	monitor_query_list.push_back(p_area);
}

// Leaves a null instead of erasing, as the state query list does, because call_queries may be
// walking the list by index and an erase would make it skip the next area.
void Space2DSW::area_remove_from_monitor_query_list(Area2DSW *p_area) {
	p_area->set_in_monitor_query_list(false);
	auto it = std::find(monitor_query_list.begin(), monitor_query_list.end(), p_area);
	if (it != monitor_query_list.end()) {
		*it = nullptr;
	}
}

// Queues an area once until it is removed or the list is processed; the flag held by the area does
// the duplicate check. Removal erases the entry outright, so it must not happen during a walk of
// this list.
void Space2DSW::area_add_to_moved_list(Area2DSW *p_area) {
	if (p_area->is_in_moved_list()) {
		return;
	}
	p_area->set_in_moved_list(true);
	area_moved_list.push_back(p_area);
}

void Space2DSW::area_remove_from_moved_list(Area2DSW *p_area) {
	if (!p_area->is_in_moved_list()) {
		return;
	}
	p_area->set_in_moved_list(false);
	area_moved_list.erase(std::find(area_moved_list.begin(), area_moved_list.end(), p_area));
}

// The space only refers to its objects and does not own them: its destructor leaves them alone.
// Adding an object twice, or removing one that is not listed, is reported and changes nothing.
void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	FAIL_COND(std::find(objects.begin(), objects.end(), p_object) != objects.end());
	objects.push_back(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	auto it = std::find(objects.begin(), objects.end(), p_object);
	FAIL_COND(it == objects.end());
	objects.erase(it);
}

// Runs the user callbacks: force integration for queued bodies, then the areas' monitor queries.
// Bodies go first, so an area queued by one of their callbacks is still handled in this call. Both
// loops use an index and read size() again at each step, because a callback may append to the list
// and reallocate it, which would break iterators.
void Space2DSW::call_queries() {
	// Force integration callbacks first. Bodies that leave the list while it
	// is walked (freed, or moved away) leave a null in their place.
	for (size_t i = 0; i < state_query_list.size(); i++) {
		Body2DSW *b = state_query_list[i];
		if (!b) {
			continue;
		}
		// Cleared before the callback runs, so that the body can be queued again from inside it;
		// such an entry lands at the end and is reached later in this same walk.
		b->in_state_query = false;
		const Body2DSW::ForceIntegrationCallback &fi = b->get_force_integration_callback();
		if (fi.id == 0) {
			continue;
		}
		// The callback's target is held by id, not by pointer, so a target freed in the meantime
		// is noticed here. The stale callback is then dropped and the body will not look it up
		// again.
		Object *obj = ObjectDB::get_instance(fi.id);
		if (!obj) {
			b->clear_force_integration_callback();
			continue;
		}
		// One state object serves all bodies and is pointed at the current one before each call. A
		// script that keeps it would see whichever body was handled last.
		Variant state = direct_body_state;
		if (direct_body_state) {
			direct_body_state->body = b;
		}
		// fi refers to data inside the body, and the callback may replace or clear it, or free the
		// body. The user data and method name are copied first so that the call does not depend on
		// them. The user data is passed as a second argument only when it is not nil.
		Variant udata = fi.udata;
		const Variant *args[2] = { &state, &udata };
		Variant::CallError ce;
		StringName method = fi.method;
		obj->call(method, args, udata.get_type() == Variant::NIL ? 1 : 2, ce);
	}
	state_query_list.clear();

	for (size_t i = 0; i < monitor_query_list.size(); i++) {
		Area2DSW *a = monitor_query_list[i];
		if (!a) {
			continue;
		}
		a->call_queries();
	}
	monitor_query_list.clear();
}

// An index outside the enum's range is ignored silently, and get_param answers 0 for it. Values
// that are not finite are refused with a message: a NaN threshold, for instance, would make each
// comparison with it false.
void Space2DSW::set_param(SpaceParameter p_param, real_t p_value) {
	if (p_param < 0 || p_param >= SPACE_PARAM_MAX) {
		return;
	}
	FAIL_COND_MSG(Math::is_nan(p_value) || Math::is_inf(p_value), "Space parameters must be finite.");
	params[p_param] = p_value;
}

real_t Space2DSW::get_param(SpaceParameter p_param) const {
	if (p_param < 0 || p_param >= SPACE_PARAM_MAX) {
		return 0;
	}
	return params[p_param];
}

/* Direct space state */

static bool can_collide(CollisionObject2DSW *p_object, uint32_t p_collision_mask, bool p_bodies, bool p_areas) {
	if ((p_object->get_collision_layer() & p_collision_mask) == 0) {
		return false;
	}
	if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA) {
		return p_areas;
	}
	return p_bodies;
}

// A linear search, repeated for each candidate, so it suits short exclusion lists.
static bool excluded(const std::vector<RID> &p_exclude, const RID &p_rid) {
	for (const RID &r : p_exclude) {
		if (r == p_rid) {
			return true;
		}
	}
	return false;
}

// Finds the hit nearest to p_from. The broad phase supplies shapes whose boxes may meet the
// segment, then each is tested exactly in its own local frame. The candidate buffers belong to the
// space and are overwritten by each query, so one query must not start another while reading them.
// r_result is written only when true is returned.
bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, Physics2DRayResult &r_result, const std::vector<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	FAIL_COND_V(space->locked, false);
	int amount = space->broadphase->cull_segment(p_from, p_to, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS,
			space->intersection_query_subindex_results);
	bool collided = false;
	Vector2 res_point, res_normal;
	int res_shape = 0;
	const CollisionObject2DSW *res_obj = nullptr;
	real_t min_d = 1e10f;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		Transform2D inv_xform = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse();
		Vector2 local_from = inv_xform.xform(p_from);
		Vector2 local_to = inv_xform.xform(p_to);
		const Shape2DSW *shape = col_obj->get_shape(shape_idx);
		Vector2 shape_point, shape_normal;
		if (!shape->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
			continue;
		}
		Transform2D xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		shape_point = xform.xform(shape_point);
		// Distances are compared in world space, since local ones are stretched by each shape's
		// own scale and could not be ranked against each other. Squares keep the same order and
		// save a square root.
		real_t ld = p_from.distance_squared_to(shape_point);
		if (ld < min_d) {
			min_d = ld;
			res_point = shape_point;
			// A normal is carried by the transpose of the inverse, not by the transform itself, or
			// it would tilt under uneven scale. With scale (2, 1), a local normal along (1, 1)
			// becomes (0.5, 1), about (0.45, 0.89) once normalized, which is still perpendicular
			// to the stretched edge.
			res_normal = inv_xform.basis_xform_inv(shape_normal).normalized();
			res_shape = shape_idx;
			res_obj = col_obj;
			collided = true;
		}
	}
	if (!collided) {
		return false;
	}
	r_result.collider_id = res_obj->get_instance_id();
	r_result.normal = res_normal;
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

// Lists shapes that contain the point, in broad-phase order and not by distance, stopping at
// p_result_max. Rays, segments and concave polygons do not turn up here, because their
// contains_point answers false for any point.
int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	if (p_result_max <= 0) {
		return 0;
	}
	FAIL_COND_V(space->locked, 0);
	// The broad phase culls with a rectangle, so the point is wrapped in a tiny one centred on it.
	// The exact test below uses the point itself.
	Rect2 aabb(p_point - Vector2(0.00001f, 0.00001f), Vector2(0.00002f, 0.00002f));
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		Vector2 local_point = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse().xform(p_point);
		if (!col_obj->get_shape(shape_idx)->contains_point(local_point)) {
			continue;
		}
		r_results[cc].collider_id = col_obj->get_instance_id();
		r_results[cc].rid = col_obj->get_self();
		r_results[cc].shape = shape_idx;
		cc++;
	}
	return cc;
}

// Lists shapes touched by p_shape anywhere along p_motion, with gaps up to p_margin counted as
// touching. No contact callback is passed to the solver, because only the yes or no answer is
// needed.
int Physics2DDirectSpaceStateSW::intersect_shape(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	if (p_result_max <= 0) {
		return 0;
	}
	FAIL_NULL_V(p_shape, 0);
	FAIL_COND_V(space->locked, 0);
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	// The motion is a pure translation, so the box around the start and end boxes covers the whole
	// path. A box spanning x 0 to 10 with a motion of 20 and a margin of 1 gives -1 to 31.
	aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size)).grow(p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		if (!CollisionSolver2DSW::solve(p_shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
					Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			continue;
		}
		r_results[cc].collider_id = col_obj->get_instance_id();
		r_results[cc].rid = col_obj->get_self();
		r_results[cc].shape = shape_idx;
		cc++;
	}
	return cc;
}

// Finds how far the shape can travel before it first touches something, as two fractions of
// p_motion: at the safe one it is still free, at the unsafe one it touches. Both are 1 when
// nothing is in the way. If the shape touches something at the start, the result is false and
// neither output is written.
bool Physics2DDirectSpaceStateSW::cast_motion(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		real_t &r_closest_safe, real_t &r_closest_unsafe, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	FAIL_NULL_V(p_shape, false);
	FAIL_COND_V(space->locked, false);
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size)).grow(p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS, space->intersection_query_subindex_results);
	real_t best_safe = 1;
	real_t best_unsafe = 1;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		Transform2D col_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		const Shape2DSW *other = col_obj->get_shape(shape_idx);
		if (!CollisionSolver2DSW::solve(p_shape, p_xform, p_motion, other, col_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			continue; // The swept shape misses it.
		}
		if (CollisionSolver2DSW::solve(p_shape, p_xform, Vector2(), other, col_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			return false; // Already touching at the start: no motion is safe.
		}
		// Bisect the fraction of the motion at which the shapes first touch.
		real_t low = 0;
		real_t hi = 1;
		Vector2 mnormal = p_motion.normalized();
		// Each test sweeps from the start up to ofs, and a longer sweep covers a shorter one, so
		// the answer changes from free to touching just once and bisection is valid. Eight
		// halvings leave a gap of 1/256 of the motion. A first touch at 0.3 ends with low =
		// 0.296875 and hi = 0.30078125.
		for (int j = 0; j < 8; j++) {
			real_t ofs = (low + hi) * 0.5f;
			Vector2 sep = mnormal;
			bool collided = CollisionSolver2DSW::solve(p_shape, p_xform, p_motion * ofs, other, col_xform, Vector2(), nullptr, nullptr, &sep, p_margin);
			if (collided) {
				hi = ofs;
			} else {
				low = ofs;
			}
		}
		// Both fractions are taken from the same candidate, so they always bracket one contact.
		if (low < best_safe) {
			best_safe = low;
			best_unsafe = hi;
		}
	}
	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

// Solver callback that stores contacts as pairs of points, so results needs room for 2 × max
// vectors. Pairs beyond max are dropped.
struct CollectPairs {
	Vector2 *results;
	int max;
	int amount;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		CollectPairs *c = static_cast<CollectPairs *>(p_self);
		if (c->amount >= c->max) {
			return;
		}
		c->results[c->amount * 2 + 0] = p_a;
		c->results[c->amount * 2 + 1] = p_b;
		c->amount++;
	}
};

// Gathers contact point pairs from all shapes touched. r_result_count counts pairs, not points.
// The loop goes on when the buffer is full, and the return value comes from the solver, so it does
// not depend on how many pairs were stored.
bool Physics2DDirectSpaceStateSW::collide_shape(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		Vector2 *r_results, int p_result_max, int &r_result_count, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	r_result_count = 0;
	if (p_result_max <= 0) {
		return false;
	}
	FAIL_NULL_V(p_shape, false);
	FAIL_COND_V(space->locked, false);
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size)).grow(p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS, space->intersection_query_subindex_results);
	CollectPairs cp = { r_results, p_result_max, 0 };
	bool collided = false;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		if (CollisionSolver2DSW::solve(p_shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
					Vector2(), CollectPairs::add, &cp, nullptr, p_margin)) {
			collided = true;
		}
	}
	r_result_count = cp.amount;
	return collided;
}

// Solver callback that keeps the deepest contact, measured by the distance between its two points.
// The found flag lets a first contact of zero length in; it gets a zero normal, which avoids a
// division by zero.
struct RestInfo {
	Vector2 best_contact;
	Vector2 best_normal;
	real_t best_len = 0;
	bool found = false;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		RestInfo *r = static_cast<RestInfo *>(p_self);
		Vector2 contact_rel = p_b - p_a;
		real_t len = contact_rel.length();
		if (len > r->best_len || !r->found) {
			r->best_len = len;
			r->best_contact = p_b;
			r->best_normal = len > 0 ? contact_rel / len : Vector2();
			r->found = true;
		}
	}
};

bool Physics2DDirectSpaceStateSW::rest_info(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		Physics2DShapeRestInfo &r_info, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	FAIL_NULL_V(p_shape, false);
	FAIL_COND_V(space->locked, false);
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size)).grow(p_margin);
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::MAX_QUERY_RESULTS, space->intersection_query_subindex_results);
	RestInfo best;
	CollisionObject2DSW *best_obj = nullptr;
	int best_shape = 0;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		int shape_idx = space->intersection_query_subindex_results[i];
		if (!can_collide(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) || excluded(p_exclude, col_obj->get_self()) ||
				col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		// Work on a copy of the best so far: new contacts then have to beat its depth, and best
		// stays intact if the solver reports no collision. The object and shape are recorded only
		// when the copy really got deeper, so on a tie the earlier one stays.
		RestInfo rinfo = best;
		rinfo.found = best.found;
		real_t before = best.best_len;
		bool was = best.found;
		if (!CollisionSolver2DSW::solve(p_shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
					Vector2(), RestInfo::add, &rinfo, nullptr, p_margin)) {
			continue;
		}
		if (rinfo.found && (!was || rinfo.best_len > before)) {
			best = rinfo;
			best_obj = col_obj;
			best_shape = shape_idx;
		}
	}
	if (!best_obj) {
		return false;
	}
	r_info.collider_id = best_obj->get_instance_id();
	r_info.shape = best_shape;
	r_info.point = best.best_contact;
	r_info.normal = best.best_normal;
	r_info.rid = best_obj->get_self();
	if (best_obj->get_type() == CollisionObject2DSW::TYPE_BODY) {
		const Body2DSW *body = static_cast<const Body2DSW *>(best_obj);
		Vector2 rel_vec = r_info.point - body->get_transform().get_origin();
		// Velocity of the body at the contact: its linear velocity plus the part due to spin, (-w
		// × y, w × x) for an offset (x, y) from the body's origin. A spin of 2 at offset (3, 0)
		// adds (0, 6). Areas report zero.
		r_info.linear_velocity = Vector2(-body->get_angular_velocity() * rel_vec.y, body->get_angular_velocity() * rel_vec.x) + body->get_linear_velocity();
	} else {
		r_info.linear_velocity = Vector2();
	}
	return true;
}

// Solver callback for test_body_motion. One instance is shared by all colliders tested, so
// best_depth holds the deepest contact over all of them.
struct MotionContacts {
	const Space2DSW *space;
	real_t best_depth = 0;
	Vector2 point;
	Vector2 normal;
	bool found = false;
	Vector2 recover;
	int count = 0;
	static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		MotionContacts *m = static_cast<MotionContacts *>(p_self);
		Vector2 d = p_b - p_a;
		real_t depth = d.length();
		m->recover += d * 0.4f;
		m->count++;
		if (depth > m->best_depth || !m->found) {
			m->best_depth = depth;
			m->point = p_b;
			m->normal = depth > 0 ? d / depth : Vector2(); // From the collider out to the body.
			m->found = true;
		}
	}
};

// Tests moving the body from p_from by p_motion and returns true when something blocks it. It
// works in three steps: a box around the whole path picks candidates, bisection over shape pairs
// finds the safe fraction, and the blocking shape is then placed where it touches to read the
// contact. Only other bodies can block, not areas. The body itself is not moved, and r_result may
// be null.
bool Space2DSW::test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin,
		Physics2DMotionResult *r_result) {
	FAIL_NULL_V(p_body, false);
	FAIL_COND_V(locked, false);
	if (r_result) {
		*r_result = Physics2DMotionResult();
		// Preset to the full motion, so the early returns below already report an unhindered move.
		r_result->motion = p_motion;
	}
	if (p_body->get_shape_count() == 0) {
		return false;
	}
	Rect2 body_aabb;
	bool first = true;
	for (int i = 0; i < p_body->get_shape_count(); i++) {
		if (p_body->is_shape_set_as_disabled(i)) {
			continue;
		}
		Rect2 r = (p_from * p_body->get_shape_transform(i)).xform(p_body->get_shape(i)->get_aabb());
		// The first enabled shape replaces the box instead of merging with it, since an empty
		// Rect2 sits at the origin and would stretch the result to there. If first is still true
		// after the loop, no shape is enabled and nothing can block.
		body_aabb = first ? r : body_aabb.merge(r);
		first = false;
	}
	if (first) {
		return false;
	}
	body_aabb = body_aabb.merge(Rect2(body_aabb.position + p_motion, body_aabb.size)).grow(p_margin);

	// The safe fraction of the motion: the least over every shape pair, found
	// by bisection as in cast_motion.
	real_t safe = 1, unsafe = 1;
	int best_shape = -1;
	int amount = broadphase->cull_aabb(body_aabb, intersection_query_results, MAX_QUERY_RESULTS, intersection_query_subindex_results);
	for (int j = 0; j < p_body->get_shape_count(); j++) {
		if (p_body->is_shape_set_as_disabled(j)) {
			continue;
		}
		Transform2D body_shape_xform = p_from * p_body->get_shape_transform(j);
		const Shape2DSW *body_shape = p_body->get_shape(j);
		for (int i = 0; i < amount; i++) {
			CollisionObject2DSW *col_obj = intersection_query_results[i];
			int shape_idx = intersection_query_subindex_results[i];
			if (col_obj == p_body || col_obj->get_type() != CollisionObject2DSW::TYPE_BODY || !p_body->test_collision_mask(col_obj) ||
					p_body->has_exception(col_obj->get_self()) || col_obj->is_shape_set_as_disabled(shape_idx)) {
				continue;
			}
			Transform2D col_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
			const Shape2DSW *other = col_obj->get_shape(shape_idx);
			if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, other, col_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
				continue;
			}
			real_t low = 0, hi = 1;
			// A pair that touches at the start gets low = hi = 0, so the body is held in place and
			// the contact is read at p_from. cast_motion returns false in that case instead.
			if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), other, col_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
				for (int k = 0; k < 8; k++) {
					real_t ofs = (low + hi) * 0.5f;
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * ofs, other, col_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
						hi = ofs;
					} else {
						low = ofs;
					}
				}
			} else {
				hi = 0;
			}
			// The least fraction wins, and best_shape remembers which of the body's shapes it
			// belongs to; only that shape is used for the contact below.
			if (low < safe || (low == safe && best_shape < 0)) {
				safe = low;
				unsafe = hi;
				best_shape = j;
			}
		}
	}
	if (best_shape < 0) {
		return false;
	}

	// The contact at the first touching position.
	Transform2D at = p_from;
	// Uses the unsafe fraction, because at the safe one the shapes do not touch yet and the solver
	// would have no contact to give. elements[2] is the translation part of the transform.
	at.elements[2] += p_motion * unsafe;
	MotionContacts mc;
	mc.space = this;
	CollisionObject2DSW *hit_obj = nullptr;
	int hit_shape = 0;
	Transform2D body_shape_xform = at * p_body->get_shape_transform(best_shape);
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = intersection_query_results[i];
		int shape_idx = intersection_query_subindex_results[i];
		if (col_obj == p_body || col_obj->get_type() != CollisionObject2DSW::TYPE_BODY || !p_body->test_collision_mask(col_obj) ||
				p_body->has_exception(col_obj->get_self()) || col_obj->is_shape_set_as_disabled(shape_idx)) {
			continue;
		}
		// mc gathers contacts from all colliders without knowing whose they are. Comparing its
		// depth before and after each solve shows whether this collider supplied the new deepest
		// contact.
		bool before = mc.found;
		real_t before_depth = mc.best_depth;
		if (CollisionSolver2DSW::solve(p_body->get_shape(best_shape), body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
					col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), MotionContacts::add, &mc, nullptr, p_margin)) {
			if (mc.found && (!before || mc.best_depth > before_depth)) {
				hit_obj = col_obj;
				hit_shape = shape_idx;
			}
		}
	}
	if (r_result) {
		// The two parts always add up to the request: a motion of (100, 0) with a safe fraction of
		// 0.25 gives a motion of (25, 0) and a remainder of (75, 0), which a caller can use to
		// slide on.
		r_result->motion = p_motion * safe;
		r_result->remainder = p_motion - r_result->motion;
		if (hit_obj) {
			r_result->collision_point = mc.point;
			// The point pair runs from the body into the collider when the
			// shapes overlap, but the other way round when they are only
			// within the margin of each other; the normal faces the body, so
			// it never points along the motion that brought the two together.
			r_result->collision_normal = mc.normal.dot(p_motion) > 0 ? -mc.normal : mc.normal;
			r_result->collider = hit_obj->get_self();
			r_result->collider_id = hit_obj->get_instance_id();
			r_result->collider_shape = hit_shape;
			if (hit_obj->get_type() == CollisionObject2DSW::TYPE_BODY) {
				const Body2DSW *b = static_cast<const Body2DSW *>(hit_obj);
				r_result->collider_velocity = b->get_motion_velocity_at(mc.point - b->get_transform().get_origin());
			}
		}
		r_result->collision_local_shape = best_shape;
	}
	return true;
}
