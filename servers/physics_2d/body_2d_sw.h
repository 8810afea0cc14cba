// Body2DSW: a static, kinematic, rigid or character body. The step reads and
// writes its velocities and mass terms directly (the solver's hot state);
// the rest is bookkeeping: the areas it is in, its constraints, its place in
// the space's active list and the contacts it reports.
#pragma once

#include "core/string/string_name.h"
#include "core/variant/variant.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/physics_2d_types.h"

#include <vector>

class Constraint2DSW;

class Body2DSW : public CollisionObject2DSW {
public:
	struct AreaCMP {
		Area2DSW *area;
		int refCount;
	};

	struct Contact {
		Vector2 local_pos;
		Vector2 local_normal;
		real_t depth;
		int local_shape;
		Vector2 collider_pos;
		int collider_shape;
		ObjectID collider_instance_id;
		RID collider;
		Vector2 collider_velocity_at_pos;
	};

	struct ForceIntegrationCallback {
		ObjectID id = 0;
		StringName method;
		Variant udata;
	};

	// Solver state, read and written in the step's inner loops.
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	Vector2 biased_linear_velocity;
	real_t biased_angular_velocity = 0;
	real_t _inv_mass = 1;
	real_t _inv_inertia = 0;
	// Where the island solver holds this body's copy, valid while
	// solver_pass is the solver's current pass.
	uint32_t solver_slot = 0;
	uint64_t solver_pass = 0;
	// The order bodies were made in: contacts are solved by it.
	const uint32_t creation_index;

private:
	Physics2D::BodyMode mode = Physics2D::BODY_MODE_RIGID;
	real_t bounce = 0;
	real_t friction = 1;
	real_t mass = 1;
	real_t inertia = 0;
	bool user_inertia = false;
	real_t gravity_scale = 1;
	real_t linear_damp = -1;
	real_t angular_damp = -1;

	Vector2 applied_force;
	real_t applied_torque = 0;

	Vector2 gravity;
	real_t area_linear_damp = 0;
	real_t area_angular_damp = 0;

	real_t still_time = 0;
	bool active = true;
	bool can_sleep = true;
	bool first_integration = true;
	bool omit_force_integration = false;
	Physics2D::CCDMode continuous_cd_mode = Physics2D::CCD_MODE_DISABLED;
	Transform2D new_transform;

	std::vector<AreaCMP> areas;
	std::vector<std::pair<Constraint2DSW *, int>> constraints;
	std::vector<RID> exceptions;
	// One entry per joint that turns off collisions with that body; kept
	// apart from the user's exceptions so a joint never removes one of those.
	std::vector<RID> joint_exceptions;
	std::vector<Contact> contacts;
	int contact_count = 0;
	real_t contacts_depth_threshold = 0;

	ForceIntegrationCallback fi_callback;

	uint64_t island_step = 0;
	int active_index = -1; // Slot in the space's active list.
	bool in_mass_update = false;
	bool in_state_query = false;

	void _update_inertia();
	void _shapes_changed() override;

	friend class Physics2DDirectBodyStateSW;
	friend class Space2DSW;

public:
	void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ const ForceIntegrationCallback &get_force_integration_callback() const { return fi_callback; }
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback.id != 0; }
	void clear_force_integration_callback() { fi_callback = ForceIntegrationCallback(); }

	void add_area(Area2DSW *p_area);
	void remove_area(Area2DSW *p_area);
	_FORCE_INLINE_ const std::vector<AreaCMP> &get_areas() const { return areas; }

	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return (int)contacts.size(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_idx) const { return contacts[p_idx]; }
	void add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
			const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
			const Vector2 &p_collider_velocity_at_pos);
	_FORCE_INLINE_ void set_contacts_depth_threshold(real_t p_threshold) { contacts_depth_threshold = p_threshold; }

	void add_exception(const RID &p_exception);
	void remove_exception(const RID &p_exception);
	// Inline for the common case of no exceptions at all (every pair asks
	// every step).
	_FORCE_INLINE_ bool has_exception(const RID &p_exception) const {
		return (!exceptions.empty() || !joint_exceptions.empty()) && _has_exception(p_exception);
	}
	bool _has_exception(const RID &p_exception) const;
	_FORCE_INLINE_ void add_joint_exception(const RID &p_body) { joint_exceptions.push_back(p_body); }
	void remove_joint_exception(const RID &p_body);
	_FORCE_INLINE_ const std::vector<RID> &get_exceptions() const { return exceptions; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint, int p_pos) { constraints.push_back({ p_constraint, p_pos }); }
	void remove_constraint(Constraint2DSW *p_constraint);
	_FORCE_INLINE_ const std::vector<std::pair<Constraint2DSW *, int>> &get_constraints() const { return constraints; }
	_FORCE_INLINE_ void clear_constraints() { constraints.clear(); }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	_FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(real_t p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { biased_linear_velocity = p_velocity; }
	_FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { biased_angular_velocity = p_velocity; }

	// Impulses at p_offset from the origin (world orientation).
	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
		linear_velocity += p_impulse * _inv_mass;
		angular_velocity += _inv_inertia * p_offset.cross(p_impulse);
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		biased_linear_velocity += p_j * _inv_mass;
		biased_angular_velocity += _inv_inertia * p_pos.cross(p_j);
	}
	void apply_central_impulse(const Vector2 &p_impulse);
	void apply_torque_impulse(real_t p_torque);
	void add_central_force(const Vector2 &p_force);
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);
	void add_torque(real_t p_torque);
	_FORCE_INLINE_ const Vector2 &get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ real_t get_applied_torque() const { return applied_torque; }
	void set_applied_force(const Vector2 &p_force);
	void set_applied_torque(real_t p_torque);

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	_FORCE_INLINE_ void wakeup() {
		if ((!get_space()) || mode == Physics2D::BODY_MODE_STATIC || mode == Physics2D::BODY_MODE_KINEMATIC) {
			return;
		}
		set_active(true);
	}

	// Refuses non-finite values and out-of-range masses with a message.
	void set_param(Physics2D::BodyParameter p_param, real_t p_value);
	real_t get_param(Physics2D::BodyParameter p_param) const;

	void set_mode(Physics2D::BodyMode p_mode);
	_FORCE_INLINE_ Physics2D::BodyMode get_mode() const { return mode; }

	void set_state(Physics2D::BodyState p_state, const Variant &p_variant);
	Variant get_state(Physics2D::BodyState p_state) const;

	void set_space(Space2DSW *p_space) override;

	void update_inertias();

	_FORCE_INLINE_ real_t get_inv_mass() const { return _inv_mass; }
	_FORCE_INLINE_ real_t get_inv_inertia() const { return _inv_inertia; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ Vector2 get_gravity() const { return gravity; }
	_FORCE_INLINE_ real_t get_linear_damp_total() const { return area_linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp_total() const { return area_angular_damp; }

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2D::CCDMode p_mode) { continuous_cd_mode = p_mode; }
	_FORCE_INLINE_ Physics2D::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }
	_FORCE_INLINE_ const Transform2D &get_new_transform() const { return new_transform; }

	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);
	// True while it passes the sleep test this step.
	bool sleep_test(real_t p_step);

	// Velocity of the body's material point at p_pos (relative to its origin).
	_FORCE_INLINE_ Vector2 get_motion_velocity_at(const Vector2 &p_pos) const {
		return linear_velocity + Vector2(-angular_velocity * p_pos.y, angular_velocity * p_pos.x);
	}

	Body2DSW();
	~Body2DSW() override;
};
