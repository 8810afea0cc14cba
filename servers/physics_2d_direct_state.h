// The two views a physics server gives scripts and nodes between steps:
// Physics2DDirectBodyState (one body, handed to force-integration callbacks
// and to _integrate_forces) and Physics2DDirectSpaceState (queries against a
// whole space: rays, points, shapes and motions). Physics2DShapeQueryParameters
// carries a shape query's settings from a script.
#pragma once

#include "core/io/resource.h"
#include "core/object/reference.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/rid.h"
#include "servers/physics_2d/physics_2d_types.h"

#include <vector>

class Physics2DDirectSpaceState;

class Physics2DDirectBodyState : public Object {
	ZVCLASS(Physics2DDirectBodyState, Object);

protected:
	static void _bind_methods();

public:
	virtual Vector2 get_total_gravity() const = 0;
	virtual real_t get_total_linear_damp() const = 0;
	virtual real_t get_total_angular_damp() const = 0;
	virtual real_t get_inverse_mass() const = 0;
	virtual real_t get_inverse_inertia() const = 0;
	virtual void set_linear_velocity(const Vector2 &p_velocity) = 0;
	virtual Vector2 get_linear_velocity() const = 0;
	virtual void set_angular_velocity(real_t p_velocity) = 0;
	virtual real_t get_angular_velocity() const = 0;
	virtual void set_transform(const Transform2D &p_transform) = 0;
	virtual Transform2D get_transform() const = 0;
	virtual void add_central_force(const Vector2 &p_force) = 0;
	virtual void add_force(const Vector2 &p_offset, const Vector2 &p_force) = 0;
	virtual void add_torque(real_t p_torque) = 0;
	virtual void apply_central_impulse(const Vector2 &p_impulse) = 0;
	virtual void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) = 0;
	virtual void apply_torque_impulse(real_t p_torque) = 0;
	virtual void set_sleep_state(bool p_sleep) = 0;
	virtual bool is_sleeping() const = 0;
	virtual int get_contact_count() const = 0;
	virtual Vector2 get_contact_local_position(int p_idx) const = 0;
	virtual Vector2 get_contact_local_normal(int p_idx) const = 0;
	virtual int get_contact_local_shape(int p_idx) const = 0;
	virtual RID get_contact_collider(int p_idx) const = 0;
	virtual Vector2 get_contact_collider_position(int p_idx) const = 0;
	virtual int64_t get_contact_collider_id(int p_idx) const = 0;
	virtual int get_contact_collider_shape(int p_idx) const = 0;
	virtual Vector2 get_contact_collider_velocity_at_position(int p_idx) const = 0;
	virtual real_t get_step() const = 0;
	// The space the body is in, for queries from inside a callback.
	virtual Physics2DDirectSpaceState *get_space_state() = 0;

	// The object of the contact's collider, null when it is gone.
	Object *get_contact_collider_object(int p_idx) const;
	// What the step does for a body whose integration is its own: gravity
	// and the total damping applied over one step.
	void integrate_forces();
};

// A shape query from a script: the shape (a Shape2D resource or a shape's
// RID), where it is, how it moves and what it may hit.
class Physics2DShapeQueryParameters : public Reference {
	ZVCLASS(Physics2DShapeQueryParameters, Reference);

	RID shape;
	Ref<Resource> shape_ref; // Keeps a resource given by set_shape alive.
	Transform2D transform;
	Vector2 motion;
	real_t margin = 0;
	std::vector<RID> exclude;
	uint32_t collision_mask = 0x7FFFFFFF;
	bool collide_with_bodies = true;
	bool collide_with_areas = false;

protected:
	static void _bind_methods();

public:
	void set_shape(const Ref<Resource> &p_shape);
	Ref<Resource> get_shape() const { return shape_ref; }
	void set_shape_rid(const RID &p_shape);
	RID get_shape_rid() const { return shape; }
	void set_transform(const Transform2D &p_transform);
	Transform2D get_transform() const { return transform; }
	void set_motion(const Vector2 &p_motion);
	Vector2 get_motion() const { return motion; }
	void set_margin(real_t p_margin);
	real_t get_margin() const { return margin; }
	void set_collision_layer(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_layer() const { return collision_mask; }
	void set_exclude(const Array &p_exclude);
	Array get_exclude() const;
	const std::vector<RID> &get_exclude_list() const { return exclude; }
	void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
	bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
	void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
	bool is_collide_with_areas_enabled() const { return collide_with_areas; }
};

// What body_test_motion found, for a script that passes one in.
class Physics2DTestMotionResult : public Reference {
	ZVCLASS(Physics2DTestMotionResult, Reference);

protected:
	static void _bind_methods();

public:
	Physics2DMotionResult result;

	Vector2 get_motion() const { return result.motion; }
	Vector2 get_motion_remainder() const { return result.remainder; }
	Vector2 get_collision_point() const { return result.collision_point; }
	Vector2 get_collision_normal() const { return result.collision_normal; }
	Vector2 get_collider_velocity() const { return result.collider_velocity; }
	ObjectID get_collider_id() const { return result.collider_id; }
	RID get_collider_rid() const { return result.collider; }
	int get_collider_shape() const { return result.collider_shape; }
	int get_collision_local_shape() const { return result.collision_local_shape; }
};

// Results of the space queries.
struct Physics2DRayResult {
	Vector2 position;
	Vector2 normal;
	RID rid;
	ObjectID collider_id = 0;
	int shape = 0;
};

struct Physics2DShapeResult {
	RID rid;
	ObjectID collider_id = 0;
	int shape = 0;
};

struct Physics2DShapeRestInfo {
	Vector2 point;
	Vector2 normal;
	RID rid;
	ObjectID collider_id = 0;
	int shape = 0;
	Vector2 linear_velocity;
};

// Queries against one space. The C++ calls fill result structs; the bound
// ones (intersect_ray, intersect_point, intersect_shape, cast_motion,
// collide_shape, get_rest_info) answer scripts with dictionaries and arrays.
// Every query is refused while its space steps.
class Physics2DDirectSpaceState : public Object {
	ZVCLASS(Physics2DDirectSpaceState, Object);

	// The most results a script may ask one query for.
	static const int MAX_SCRIPT_RESULTS = 2048;

	Dictionary _intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Array &p_exclude, uint32_t p_layers, bool p_bodies, bool p_areas);
	Array _intersect_point(const Vector2 &p_point, int p_max_results, const Array &p_exclude, uint32_t p_layers, bool p_bodies, bool p_areas);
	Array _intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_query, int p_max_results);
	Array _cast_motion(const Ref<Physics2DShapeQueryParameters> &p_query);
	Array _collide_shape(const Ref<Physics2DShapeQueryParameters> &p_query, int p_max_results);
	Dictionary _get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_query);

protected:
	static void _bind_methods();

public:
	// True while the space steps; every query is refused then.
	virtual bool is_locked() const = 0;

	virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, Physics2DRayResult &r_result, const std::vector<RID> &p_exclude = {},
			uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
	virtual int intersect_point(const Vector2 &p_point, Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude = {},
			uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
	virtual int intersect_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Physics2DShapeResult *r_results,
			int p_result_max, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) = 0;
	// Safe and unsafe fractions of p_motion; 1, 1 when nothing is hit. False
	// (no fractions) when the shape already touches something at the start.
	virtual bool cast_motion(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, real_t &r_closest_safe,
			real_t &r_closest_unsafe, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
	// Contact point pairs (2 per entry) of the shape against the space.
	virtual bool collide_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Vector2 *r_results, int p_result_max,
			int &r_result_count, const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) = 0;
	virtual bool rest_info(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Physics2DShapeRestInfo &r_info,
			const std::vector<RID> &p_exclude = {}, uint32_t p_collision_mask = 0x7FFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) = 0;
};
