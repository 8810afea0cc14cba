// Space2DSW: one simulated world. It owns the broad phase (every shape of
// every object in it is an element), makes and destroys the pair
// constraints the broad phase asks for, keeps the lists the step walks
// (active bodies, pending mass updates, moved areas, queued callbacks) and
// answers the direct-state queries (rays, points, shapes, motions).
#pragma once

#include "core/object/object_db.h"
#include "core/variant/dictionary.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/physics_2d_direct_body_state_sw.h"
#include "servers/physics_2d/physics_2d_types.h"
#include "servers/physics_2d_direct_state.h"

#include <cstdint>
#include <vector>

// Holds the state that the phases of one physics step hand to each other, and the query interface
// that runs on the same world. Step2DSW::step locks the space, empties the mass list, integrates
// the active list and builds islands from it, empties the moved-area list, then solves, integrates
// velocities and unlocks. On the way it writes back the counters and timings kept here. The lists
// are handed out by reference, so code that changes them during a step changes what the step
// walks.
class Space2DSW;

// The queries scripts and nodes run against a space between steps. Every
// query culls the broad phase for at most MAX_QUERY_RESULTS candidates and
// filters them by exclusion, kind and collision mask before the narrow phase.
// The shape queries take the server's shapes directly or by RID.
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	ZVCLASS(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

	const Shape2DSW *_shape(RID p_shape) const;

public:
	// Null until assigned, as is shapes below, so both have to be set before a query is made
	// through this object.
	Space2DSW *space = nullptr;
	// The server's shapes, for the queries given a shape's RID.
	RID_Owner<Shape2DSW> *shapes = nullptr;

	bool is_locked() const override;

	// The default mask sets bits 0 to 30 and leaves bit 31 clear, and areas are skipped unless
	// asked for. Default arguments of a virtual method come from the static type of the caller's
	// pointer, so these values must match those in the base class.
	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, Physics2DRayResult &r_result, const std::vector<RID> &p_exclude = {},
			uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	int intersect_point(const Vector2 &p_point, Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude = {},
			uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	// The overloads taking a shape pointer are not overrides: only code that holds this concrete
	// type can call them.
	int intersect_shape(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);
	bool cast_motion(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, real_t &r_closest_safe,
			real_t &r_closest_unsafe, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);
	bool collide_shape(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Vector2 *r_results,
			int p_result_max, int &r_result_count, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);
	bool rest_info(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Physics2DShapeRestInfo &r_info,
			const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false);

	// The RID overloads are the ones that implement the base interface, so a caller holding a
	// Physics2DDirectSpaceState reaches the shape queries through these.
	int intersect_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Physics2DShapeResult *r_results,
			int p_result_max, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
	bool cast_motion(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, real_t &r_closest_safe,
			real_t &r_closest_unsafe, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	bool collide_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Vector2 *r_results, int p_result_max,
			int &r_result_count, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
	bool rest_info(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Physics2DShapeRestInfo &r_info,
			const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
};

class Space2DSW {
public:
	// The entries follow the order of the step's timed phases. The mass updates run before the
	// first timer starts and the sleep tests after the last one stops, so neither shows up in any
	// entry. A new phase must go before ELAPSED_TIME_MAX, which sizes the array.
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};
	// Caps candidates before filtering, and a candidate is one shape, not one object. With 3000
	// shapes in reach, 2048 at most are looked at, and excluded or masked-out ones among them
	// still use up slots.
	static const int MAX_QUERY_RESULTS = 2048;

private:
	RID self;
	BroadPhase2DHashGrid *broadphase;
	Area2DSW *area = nullptr; // The default area.

	// Walked by index with the size read again on each pass, because a body can be appended during
	// the walk. With three bodies, if the second wakes another, the size becomes 4 and the new one
	// is integrated at index 3 of the same step.
	std::vector<Body2DSW *> active_list;
	// The step runs a range loop over this list, so update_inertias must not add or remove entries
	// while it runs.
	std::vector<Body2DSW *> mass_query_list;
	std::vector<Body2DSW *> state_query_list;
	std::vector<Area2DSW *> monitor_query_list;
	// The step takes the last area and removes it until the list is empty, so a removal that left
	// the entry in place would loop forever.
	std::vector<Area2DSW *> area_moved_list;
	std::vector<CollisionObject2DSW *> objects;

	real_t params[Physics2D::SPACE_PARAM_MAX];
	bool locked = false;
	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;
	uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

	// One pair of buffers per space, stored inside the object: with 8-byte pointers and 4-byte
	// ints they take 16 KiB plus 8 KiB. A query started while another is still reading its results
	// would overwrite them.
	CollisionObject2DSW *intersection_query_results[MAX_QUERY_RESULTS];
	int intersection_query_subindex_results[MAX_QUERY_RESULTS];

	Physics2DDirectSpaceStateSW *direct_access = nullptr; // An object, so scripts can hold it.
	Physics2DDirectBodyStateSW *direct_body_state = nullptr; // The server's, shared.

	// Static, so the space arrives through p_self. The pointer returned for a new pair is the one
	// given back to _broadphase_unpair as p_data.
	static void *_broadphase_pair(CollisionObject2DSW *p_a, int p_subindex_a, CollisionObject2DSW *p_b, int p_subindex_b, void *p_self);
	static void _broadphase_unpair(CollisionObject2DSW *p_a, int p_subindex_a, CollisionObject2DSW *p_b, int p_subindex_b, void *p_data, void *p_self);

	friend class Physics2DDirectSpaceStateSW;

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_default_area(Area2DSW *p_area) { area = p_area; }
	Area2DSW *get_default_area() const { return area; }

	_FORCE_INLINE_ std::vector<Body2DSW *> &get_active_body_list() { return active_list; }
	void body_add_to_active_list(Body2DSW *p_body);
	void body_remove_from_active_list(Body2DSW *p_body);
	void body_add_to_mass_query_list(Body2DSW *p_body);
	void body_remove_from_mass_query_list(Body2DSW *p_body);
	_FORCE_INLINE_ std::vector<Body2DSW *> &get_mass_query_list() { return mass_query_list; }
	// Called once all queued bodies are updated and before forces are integrated, so the rest of
	// the step works with current inertias.
	void clear_mass_query_list();
	void body_add_to_state_query_list(Body2DSW *p_body);
	void body_remove_from_state_query_list(Body2DSW *p_body);
	void area_add_to_monitor_query_list(Area2DSW *p_area);
	void area_remove_from_monitor_query_list(Area2DSW *p_area);
	void area_add_to_moved_list(Area2DSW *p_area);
	void area_remove_from_moved_list(Area2DSW *p_area);
	_FORCE_INLINE_ std::vector<Area2DSW *> &get_moved_area_list() { return area_moved_list; }

	BroadPhase2DHashGrid *get_broadphase() { return broadphase; }

	void add_object(CollisionObject2DSW *p_object);
	void remove_object(CollisionObject2DSW *p_object);
	_FORCE_INLINE_ const std::vector<CollisionObject2DSW *> &get_objects() const { return objects; }

	// Runs the force-integration callbacks and the area reports queued by the
	// last step; objects freed meanwhile have already left the lists.
	void call_queries();

	_FORCE_INLINE_ bool is_locked() const { return locked; }
	// A plain flag, not a mutex or a counter: it blocks no thread, and after two lock calls a
	// single unlock clears it.
	void lock() { locked = true; }
	void unlock() { locked = false; }

	void set_param(Physics2D::SpaceParameter p_param, real_t p_value);
	real_t get_param(Physics2D::SpaceParameter p_param) const;
	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return params[Physics2D::SPACE_PARAM_CONTACT_RECYCLE_RADIUS]; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return params[Physics2D::SPACE_PARAM_CONTACT_MAX_SEPARATION]; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return params[Physics2D::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION]; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const { return params[Physics2D::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD]; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const { return params[Physics2D::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD]; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return params[Physics2D::SPACE_PARAM_BODY_TIME_TO_SLEEP]; }
	_FORCE_INLINE_ real_t get_test_motion_min_contact_depth() const { return params[Physics2D::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH]; }

	// Counts only islands with at least one constraint. Two bodies sharing a constraint plus one
	// lone body make two islands in the step's lists, but the count is 1. Pairs of moved areas are
	// not counted.
	void set_island_count(int p_count) { island_count = p_count; }
	int get_island_count() const { return island_count; }
	// Set right after the force pass, so it includes bodies woken during that pass and those put
	// to sleep at the end of the step.
	void set_active_objects(int p_count) { active_objects = p_count; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }
	// The index is not checked: p_subsystem must be below ELAPSED_TIME_MAX. Times are in
	// microseconds, and are 0 when there is no OS singleton to read the clock from.
	void set_elapsed_time(ElapsedTime p_subsystem, uint64_t p_time) { elapsed_time[p_subsystem] = p_time; }
	uint64_t get_elapsed_time(ElapsedTime p_subsystem) const { return elapsed_time[p_subsystem]; }

	Physics2DDirectSpaceStateSW *get_direct_state() { return direct_access; }
	void set_direct_body_state(Physics2DDirectBodyStateSW *p_state) { direct_body_state = p_state; }

	// Moves p_body's shapes by p_motion from p_from, stopping at the first
	// contact deeper than the space's minimum; true on a collision.
	bool test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin,
			Physics2DMotionResult *r_result);

	Space2DSW();
	~Space2DSW();
};
