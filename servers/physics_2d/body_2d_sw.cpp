// Body parameters and state, mass properties, and the body's part of the
// step: force integration, velocity integration and the sleep test.
#include "servers/physics_2d/body_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <atomic>
#include <cmath>

using namespace Physics2D;

// Positions and velocities beyond this are refused: the step's products of
// them would overflow long before a game could use them.
static const real_t BODY_MAX_MAGNITUDE = 1e9f;

// Carries a body through each step. integrate_forces() gathers gravity and damping from the
// overlapping areas and updates the velocities, then integrate_velocities() turns the velocities
// into a new transform, and sleep_test() tells whether the body has been still long enough.
// Kinematic bodies go the other way: set_state() stores a target transform, the velocity is
// derived from it, and the body lands exactly on the target. Setters refuse non-finite input
// before it reaches this state, and changes to mass or shapes only queue a recomputation that
// update_inertias() performs.
static bool finite_value(real_t p_v) {
	return std::isfinite(p_v) && Math::abs(p_v) <= BODY_MAX_MAGNITUDE;
}

static bool finite_vector(const Vector2 &p_v) {
	return finite_value(p_v.x) && finite_value(p_v.y);
}

// The determinant must not be 0 because callers go on to take the affine inverse, which divides by
// it.
static bool finite_transform(const Transform2D &p_t) {
	return finite_vector(p_t.elements[0]) && finite_vector(p_t.elements[1]) && finite_vector(p_t.elements[2]) && p_t.basis_determinant() != 0;
}

// Bodies are numbered in the order they are made (a wrapping 32-bit count
// is plenty: only the order of bodies alive together matters).
static std::atomic<uint32_t> body_creation_count{ 0 };

Body2DSW::Body2DSW() :
		CollisionObject2DSW(TYPE_BODY),
		creation_index(body_creation_count.fetch_add(1, std::memory_order_relaxed)) {
	_set_static(false);
}

Body2DSW::~Body2DSW() {
}

// Only queues the body; _inv_mass and _inv_inertia keep their old values until update_inertias()
// runs. Without a space nothing is queued, and set_space() makes up for that when the body enters
// one.
void Body2DSW::_update_inertia() {
	if (get_space() && !in_mass_update) {
		get_space()->body_add_to_mass_query_list(this);
	}
}

void Body2DSW::_shapes_changed() {
	_update_inertia();
	wakeup();
}

// Recomputes the inverse mass and inertia for the current mode. An inverse of 0 stands for
// infinite mass or inertia, so impulses and forces multiplied by it change nothing.
void Body2DSW::update_inertias() {
	switch (mode) {
		case BODY_MODE_RIGID: {
			_inv_mass = mass > 0 ? 1.0f / mass : 0;
			// An inertia set by the user is kept as it is, and the shapes are not consulted.
			if (user_inertia) {
				_inv_inertia = inertia > 0 ? 1.0f / inertia : 0;
				break;
			}
			// Each enabled shape carries a share of the mass by its area (equal
			// shares when no shape has an area), turning about the body's origin.
			real_t total_area = 0;
			int enabled = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				if (is_shape_set_as_disabled(i)) {
					continue;
				}
				// The determinant is the factor by which the shape's transform scales area: a
				// scale of (2, 3) gives 6. The absolute value keeps a mirrored shape's area
				// positive.
				total_area += get_shape(i)->get_area() * Math::abs(get_shape_transform(i).basis_determinant());
				enabled++;
			}
			real_t total = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				if (is_shape_set_as_disabled(i)) {
					continue;
				}
				real_t area = get_shape(i)->get_area() * Math::abs(get_shape_transform(i).basis_determinant());
				// With mass 6 and areas 2 and 4, the shares are 1/3 and 2/3 and the shape masses 2
				// and 4. The division by enabled is reached only for an enabled shape, so enabled
				// is at least 1 here.
				real_t share = total_area > 0 ? area / total_area : 1.0f / enabled;
				real_t shape_mass = mass * share;
				const Transform2D &mtx = get_shape_transform(i);
				Vector2 scale = mtx.get_scale();
				total += get_shape(i)->get_moment_of_inertia(shape_mass, scale);
				// Parallel axis theorem: a shape of mass 2 centred at (3, 4) adds 2 * 25 = 50 to
				// its own moment.
				total += shape_mass * mtx.get_origin().length_squared();
			}
			// Stored in the same field as a user inertia, so get_param() returns the computed
			// value. With no enabled shape it is 0, and torques then do not turn the body.
			inertia = total;
			_inv_inertia = inertia > 0 ? 1.0f / inertia : 0;
		} break;
		case BODY_MODE_KINEMATIC:
		case BODY_MODE_STATIC: {
			_inv_inertia = 0;
			_inv_mass = 0;
		} break;
		// Characters have mass but never turn from torques or angular impulses.
		case BODY_MODE_CHARACTER: {
			_inv_inertia = 0;
			_inv_mass = mass > 0 ? 1.0f / mass : 0;
		} break;
	}
}

void Body2DSW::set_active(bool p_active) {
	// Keeps the calls to the space's active list balanced, as the list is touched only when the
	// flag changes.
	if (active == p_active) {
		return;
	}
	active = p_active;
	// Outside a space only the flag is kept; set_space() reads it later to put the body on the new
	// space's active list.
	if (!get_space()) {
		return;
	}
	if (p_active) {
		get_space()->body_add_to_active_list(this);
	} else {
		get_space()->body_remove_from_active_list(this);
	}
}

void Body2DSW::set_param(BodyParameter p_param, real_t p_value) {
	FAIL_COND_MSG(!finite_value(p_value), "Body parameters must be finite.");
	switch (p_param) {
		case BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		case BODY_PARAM_MASS:
			// Above 0 is required so that the inverse mass stays finite and non-zero for bodies
			// that move under forces.
			FAIL_COND_MSG(p_value <= 0, "A body's mass must be above 0.");
			mass = p_value;
			_update_inertia();
			break;
		case BODY_PARAM_INERTIA:
			FAIL_COND_MSG(p_value < 0, "A body's inertia cannot be negative (0 computes it from the shapes).");
			if (p_value == 0) {
				// inertia itself keeps its last value until the shapes are measured again.
				user_inertia = false;
			} else {
				user_inertia = true;
				inertia = p_value;
			}
			_update_inertia();
			break;
		case BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		case BODY_PARAM_LINEAR_DAMP:
			// A negative value means the damping of the areas applies; 0 or more replaces it, so 0
			// turns damping off altogether. Angular damping works the same way.
			linear_damp = p_value;
			break;
		case BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default: {
		}
	}
}

real_t Body2DSW::get_param(BodyParameter p_param) const {
	switch (p_param) {
		case BODY_PARAM_BOUNCE:
			return bounce;
		case BODY_PARAM_FRICTION:
			return friction;
		case BODY_PARAM_MASS:
			return mass;
		case BODY_PARAM_INERTIA:
			return inertia;
		case BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default: {
		}
	}
	return 0;
}

void Body2DSW::set_mode(BodyMode p_mode) {
	FAIL_COND_MSG(p_mode < BODY_MODE_STATIC || p_mode > BODY_MODE_CHARACTER, "Unknown body mode.");
	BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case BODY_MODE_STATIC:
		case BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			// Set at once rather than through the mass queue, so the new mode takes effect even
			// before update_inertias() runs.
			_inv_mass = 0;
			_inv_inertia = 0;
			_set_static(p_mode == BODY_MODE_STATIC);
			set_active(p_mode == BODY_MODE_KINEMATIC && get_contact_count() > 0);
			linear_velocity = Vector2();
			angular_velocity = 0;
			// Only on entering the mode: the next transform set is then applied at once instead of
			// being treated as motion from the old place.
			if (mode == BODY_MODE_KINEMATIC && prev != mode) {
				first_integration = true;
			}
		} break;
		case BODY_MODE_RIGID: {
			_inv_mass = mass > 0 ? 1.0f / mass : 0;
			_inv_inertia = inertia > 0 ? 1.0f / inertia : 0;
			_set_static(false);
			set_active(true);
		} break;
		case BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? 1.0f / mass : 0;
			_inv_inertia = 0;
			_set_static(false);
			set_active(true);
			angular_velocity = 0;
		} break;
	}
	// No inertia is known yet, as for a body that was never rigid, so it has to be measured from
	// the shapes.
	if (p_mode == BODY_MODE_RIGID && inertia == 0) {
		_update_inertia();
	}
}

void Body2DSW::set_state(BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case BODY_STATE_TRANSFORM: {
			Transform2D t = p_variant;
			FAIL_COND_MSG(!finite_transform(t), "A body's transform must be finite, invertible and within range.");
			if (mode == BODY_MODE_KINEMATIC) {
				// Only the target is stored. integrate_forces() derives the velocity from it, and
				// integrate_velocities() moves the body there.
				new_transform = t;
				set_active(true);
				// Before the first integration the body is placed directly. Target and current
				// transform are then equal, so the step sees no motion and a newly placed body
				// does not push others at a huge speed.
				if (first_integration) {
					_set_transform(t);
					_set_inv_transform(t.affine_inverse());
				}
			} else if (mode == BODY_MODE_STATIC) {
				_set_transform(t);
				_set_inv_transform(t.affine_inverse());
				// The neighbours of a moved static body must react to it.
				for (const auto &c : constraints) {
					Constraint2DSW *cn = c.first;
					for (int i = 0; i < cn->get_body_count(); i++) {
						// The constraint lists this body as well, and only the others need waking.
						if (cn->get_body_ptr()[i] != this) {
							cn->get_body_ptr()[i]->wakeup();
						}
					}
				}
			} else {
				_set_transform(t);
				_set_inv_transform(t.affine_inverse());
				wakeup();
			}
		} break;
		case BODY_STATE_LINEAR_VELOCITY: {
			Vector2 v = p_variant;
			FAIL_COND_MSG(!finite_vector(v), "A body's linear velocity must be finite and within range.");
			linear_velocity = v;
			wakeup();
		} break;
		case BODY_STATE_ANGULAR_VELOCITY: {
			real_t v = p_variant;
			FAIL_COND_MSG(!finite_value(v), "A body's angular velocity must be finite and within range.");
			angular_velocity = v;
			wakeup();
		} break;
		case BODY_STATE_SLEEPING: {
			// The sleep state of these modes cannot be set from here; their activity follows from
			// mode, movement and contact reporting.
			if (mode == BODY_MODE_STATIC || mode == BODY_MODE_KINEMATIC) {
				break;
			}
			bool sleeping = p_variant;
			set_active(!sleeping);
			if (!sleeping) {
				// Without this, stillness counted before the call could put the body back to sleep
				// almost at once.
				still_time = 0;
			}
		} break;
		case BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			// A sleeping rigid body that may no longer sleep has to be woken here, or it would
			// stay asleep until something else woke it.
			if (mode == BODY_MODE_RIGID && !active && !can_sleep) {
				set_active(true);
			}
		} break;
	}
}

Variant Body2DSW::get_state(BodyState p_state) const {
	switch (p_state) {
		case BODY_STATE_TRANSFORM:
			// For a kinematic body this is the current transform, not a target that is still
			// waiting for the step.
			return get_transform();
		case BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case BODY_STATE_SLEEPING:
			return !is_active();
		case BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

// Leaves the old space's lists before switching, because get_space() returns the new space
// afterwards. The active flag survives the move and decides whether the body joins the new active
// list.
void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		get_space()->body_remove_from_mass_query_list(this);
		get_space()->body_remove_from_state_query_list(this);
		// A body's index is 0 or more while it is on an active list.
		if (active_index >= 0) {
			get_space()->body_remove_from_active_list(this);
		}
	}
	_set_space(p_space);
	if (get_space()) {
		_update_inertia();
		if (active) {
			get_space()->body_add_to_active_list(this);
		}
	}
	// Makes integrate_forces() skip damping and forces in the first step in the new space, and
	// lets a kinematic body be placed directly.
	first_integration = true;
}

void Body2DSW::add_area(Area2DSW *p_area) {
	// Kept sorted by priority; equal priorities stay in arrival order.
	for (AreaCMP &a : areas) {
		if (a.area == p_area) {
			// Another shape pair of the same area: the area stays listed once, so its gravity is
			// not added twice.
			a.refCount++;
			return;
		}
	}
	size_t pos = 0;
	// With priorities 0, 5, 5 in the list, a new 3 goes to index 1 and a new 5 to index 3. The
	// place is chosen only here, on insertion.
	while (pos < areas.size() && areas[pos].area->get_priority() <= p_area->get_priority()) {
		pos++;
	}
	areas.insert(areas.begin() + pos, { p_area, 1 });
}

void Body2DSW::remove_area(Area2DSW *p_area) {
	for (size_t i = 0; i < areas.size(); i++) {
		if (areas[i].area == p_area) {
			// The area leaves only with its last overlapping shape pair. An area that is not
			// listed is ignored.
			if (--areas[i].refCount < 1) {
				areas.erase(areas.begin() + i);
			}
			return;
		}
	}
}

void Body2DSW::remove_constraint(Constraint2DSW *p_constraint) {
	for (size_t i = 0; i < constraints.size(); i++) {
		if (constraints[i].first == p_constraint) {
			constraints.erase(constraints.begin() + i);
			return;
		}
	}
}

void Body2DSW::set_max_contacts_reported(int p_size) {
	FAIL_COND_MSG(p_size < 0 || p_size > 4096, "Contacts reported must be between 0 and 4096.");
	// The size of contacts is the limit and contact_count the part in use, so reports gathered so
	// far are dropped here.
	contacts.resize(p_size);
	contact_count = 0;
	// integrate_velocities() lets a resting kinematic body go inactive only when this buffer is
	// empty, so asking for reports keeps it stepping.
	if (mode == BODY_MODE_KINEMATIC && p_size) {
		set_active(true);
	}
}

// Stores one contact report in the fixed buffer, which is filled in arrival order and not sorted.
// With a limit of 0 it does nothing.
void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
		const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
		const Vector2 &p_collider_velocity_at_pos) {
	int c_max = (int)contacts.size();
	if (c_max == 0) {
		return;
	}
	int idx = -1;
	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		// Full: the new report replaces the least deep one if it is deeper.
		real_t least_depth = 1e20f;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			// The test for i == 0 guarantees a candidate whatever the depths are.
			if (i == 0 || contacts[i].depth < least_depth) {
				least_deep = i;
				least_depth = contacts[i].depth;
			}
		}
		// With stored depths 0.5, 0.1 and 0.3, a new 0.2 replaces the 0.1, while a new 0.1 or 0.05
		// is dropped.
		if (least_deep >= 0 && least_depth < p_depth) {
			idx = least_deep;
		}
		if (idx == -1) {
			return;
		}
	}
	Contact &c = contacts[idx];
	c.local_pos = p_local_pos;
	c.local_normal = p_local_normal;
	c.depth = p_depth;
	c.local_shape = p_local_shape;
	c.collider_pos = p_collider_pos;
	c.collider_shape = p_collider_shape;
	c.collider_instance_id = p_collider_instance_id;
	c.collider = p_collider;
	c.collider_velocity_at_pos = p_collider_velocity_at_pos;
}

void Body2DSW::add_exception(const RID &p_exception) {
	if (!has_exception(p_exception)) {
		exceptions.push_back(p_exception);
	}
}

void Body2DSW::remove_exception(const RID &p_exception) {
	for (size_t i = 0; i < exceptions.size(); i++) {
		if (exceptions[i] == p_exception) {
			exceptions.erase(exceptions.begin() + i);
			return;
		}
	}
}

// Exceptions set directly and those made by joints are in separate lists; a match in either one
// counts.
bool Body2DSW::_has_exception(const RID &p_exception) const {
	for (const RID &r : exceptions) {
		if (r == p_exception) {
			return true;
		}
	}
	for (const RID &r : joint_exceptions) {
		if (r == p_exception) {
			return true;
		}
	}
	return false;
}

void Body2DSW::remove_joint_exception(const RID &p_body) {
	for (size_t i = 0; i < joint_exceptions.size(); i++) {
		if (joint_exceptions[i] == p_body) {
			// Removes a single entry, so a body listed twice stays an exception until a second
			// call.
			joint_exceptions.erase(joint_exceptions.begin() + i);
			return;
		}
	}
}

// Changes the velocity immediately, unlike a force, which waits for integrate_forces(). Static and
// kinematic bodies have an inverse mass of 0 and are not affected.
void Body2DSW::apply_central_impulse(const Vector2 &p_impulse) {
	FAIL_COND_MSG(!finite_vector(p_impulse), "Impulses must be finite.");
	linear_velocity += p_impulse * _inv_mass;
}

void Body2DSW::apply_torque_impulse(real_t p_torque) {
	FAIL_COND_MSG(!finite_value(p_torque), "Impulses must be finite.");
	angular_velocity += _inv_inertia * p_torque;
}

void Body2DSW::add_central_force(const Vector2 &p_force) {
	FAIL_COND_MSG(!finite_vector(p_force), "Forces must be finite.");
	// Forces add up and are not cleared by integrate_forces(), so they act in every step until
	// set_applied_force() replaces them. Torques behave the same way.
	applied_force += p_force;
}

void Body2DSW::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	FAIL_COND_MSG(!finite_vector(p_force) || !finite_vector(p_offset), "Forces must be finite.");
	applied_force += p_force;
	// A force (0, 3) at offset (2, 0) gives a torque of 2 * 3 - 0 * 0 = 6.
	applied_torque += p_offset.cross(p_force);
}

void Body2DSW::add_torque(real_t p_torque) {
	FAIL_COND_MSG(!finite_value(p_torque), "Torques must be finite.");
	applied_torque += p_torque;
}

void Body2DSW::set_applied_force(const Vector2 &p_force) {
	FAIL_COND_MSG(!finite_vector(p_force), "Forces must be finite.");
	applied_force = p_force;
}

void Body2DSW::set_applied_torque(real_t p_torque) {
	FAIL_COND_MSG(!finite_value(p_torque), "Torques must be finite.");
	applied_torque = p_torque;
}

void Body2DSW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
	fi_callback.id = p_id;
	fi_callback.method = p_method;
	fi_callback.udata = p_udata;
}

// First half of the body's step. It must run before integrate_velocities(), which uses the
// velocities set here, and before contacts are reported, since it empties the report list.
void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == BODY_MODE_STATIC) {
		return;
	}
	Area2DSW *def_area = get_space()->get_default_area();
	FAIL_COND(!def_area);

	gravity = Vector2();
	area_linear_damp = 0;
	area_angular_damp = 0;

	// From the highest priority down; a replacing area ends the walk.
	bool stopped = false;
	// Example from high to low priority: a combining area adds 1, a replacing area of 5 clears
	// that and stops, and a combining area of 2 below it is never reached, so the result is 5.
	// With replace-combine in the middle the walk would go on and add the 2 and the default area.
	for (int i = (int)areas.size() - 1; i >= 0 && !stopped; i--) {
		Area2DSW *a = areas[i].area;
		switch (a->get_space_override_mode()) {
			case AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
				stopped = true;
				[[fallthrough]];
			case AREA_SPACE_OVERRIDE_COMBINE:
				// Gravity is taken at the body's origin, which matters for areas whose gravity
				// pulls towards a point.
				a->add_contribution(get_transform().get_origin(), gravity, area_linear_damp, area_angular_damp);
				break;
			case AREA_SPACE_OVERRIDE_REPLACE:
				stopped = true;
				[[fallthrough]];
			case AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
				gravity = Vector2();
				area_linear_damp = 0;
				area_angular_damp = 0;
				a->add_contribution(get_transform().get_origin(), gravity, area_linear_damp, area_angular_damp);
				break;
			default: {
			}
		}
	}
	if (!stopped) {
		def_area->add_contribution(get_transform().get_origin(), gravity, area_linear_damp, area_angular_damp);
	}

	// Scales the sum of all areas, and gravity only; damping is not touched by it.
	gravity *= gravity_scale;
	if (linear_damp >= 0) {
		area_linear_damp = linear_damp;
	}
	if (angular_damp >= 0) {
		area_angular_damp = angular_damp;
	}

	Vector2 motion;
	bool do_motion = false;
	if (mode == BODY_MODE_KINEMATIC) {
		// The velocity that carries the body to its next transform this step;
		// the rotation takes the short way round across ±π.
		real_t step = p_step > 0 ? p_step : 1;
		linear_velocity = (new_transform.get_origin() - get_transform().get_origin()) / step;
		// From 170 to -170 degrees the difference is -340; adding 180 gives -160, which wraps to
		// 200, and taking off 180 leaves a turn of 20 degrees.
		real_t turn = Math::fposmod(new_transform.get_rotation() - get_transform().get_rotation() + Math_PI, Math_TAU) - Math_PI;
		angular_velocity = turn / step;
		motion = new_transform.get_origin() - get_transform().get_origin();
		do_motion = true;
	} else {
		if (!omit_force_integration && !first_integration) {
			real_t damp = 1.0f - p_step * area_linear_damp;
			// A large damping would make the factor negative and reverse the motion: a step of 0.1
			// with damping 15 gives -0.5, which becomes 0 and stops the body.
			if (damp < 0) {
				damp = 0;
			}
			real_t angular_damp_f = 1.0f - p_step * area_angular_damp;
			if (angular_damp_f < 0) {
				angular_damp_f = 0;
			}
			linear_velocity *= damp;
			angular_velocity *= angular_damp_f;
			// Gravity is multiplied by the mass and then by its inverse, so it accelerates bodies
			// of any mass alike, while applied_force moves heavier ones less.
			linear_velocity += _inv_mass * (gravity * mass + applied_force) * p_step;
			angular_velocity += _inv_inertia * applied_torque * p_step;
		}
		if (continuous_cd_mode != CCD_MODE_DISABLED) {
			// With continuous detection the shapes have to cover the whole path of this step, so
			// that thin obstacles along it are found.
			motion = linear_velocity * p_step;
			do_motion = true;
		}
	}

	first_integration = false;
	// The biased velocities last one step: they are added to the movement in
	// integrate_velocities() but never to the stored velocities.
	biased_angular_velocity = 0;
	biased_linear_velocity = Vector2();
	if (do_motion) {
		_update_shapes_with_motion(motion);
	}
	// Empties the report list for the contacts of this step; the buffer keeps its size.
	contact_count = 0;
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == BODY_MODE_STATIC) {
		return;
	}
	// Comes before the kinematic return below, so kinematic bodies with a callback are queued too.
	if (fi_callback.id != 0) {
		get_space()->body_add_to_state_query_list(this);
	}
	if (mode == BODY_MODE_KINEMATIC) {
		// The shapes were already moved with the motion in integrate_forces(), so they are not
		// updated again here.
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		// Tests the size of the report buffer, not the number of contacts: a body asked to report
		// contacts keeps stepping even at rest.
		if (contacts.empty() && linear_velocity == Vector2() && angular_velocity == 0) {
			set_active(false); // Stopped kinematic bodies need no stepping.
		}
		return;
	}

	real_t total_angular_velocity = angular_velocity + biased_angular_velocity;
	Vector2 total_linear_velocity = linear_velocity + biased_linear_velocity;
	real_t angle = get_transform().get_rotation() + total_angular_velocity * p_step;
	Vector2 pos = get_transform().get_origin() + total_linear_velocity * p_step;

	// A body the solver drove to non-finite values stops where it was instead
	// of spreading them through its contacts.
	if (!finite_value(angle) || !finite_vector(pos) || !finite_vector(linear_velocity) || !finite_value(angular_velocity)) {
		PRINT_ERR("A body's motion became non-finite; it is stopped where it was.");
		linear_velocity = Vector2();
		angular_velocity = 0;
		return;
	}

	Transform2D t(angle, pos);
	Vector2 scale = get_transform().get_scale();
	// The transform built from angle and position has a scale of 1, so the body's own scale has to
	// be put back or it would be lost in the first step.
	if (scale != Vector2(1, 1)) {
		t.scale_basis(scale);
	}
	_set_transform(t, continuous_cd_mode == CCD_MODE_DISABLED);
	_set_inv_transform(get_transform().inverse());
	if (continuous_cd_mode != CCD_MODE_DISABLED) {
		// The shapes' boxes follow at the next force integration, swept again.
		new_transform = t;
	}
}

// Tells whether this body is ready to sleep. Static and kinematic bodies answer yes at any time,
// and a character answers yes only when it is already inactive.
bool Body2DSW::sleep_test(real_t p_step) {
	if (mode == BODY_MODE_STATIC || mode == BODY_MODE_KINEMATIC) {
		return true;
	}
	if (mode == BODY_MODE_CHARACTER) {
		return !active;
	}
	if (!can_sleep) {
		return false;
	}
	real_t lin = get_space()->get_body_linear_velocity_sleep_threshold();
	// Both speeds must be below their limits. The linear one is compared squared, which avoids a
	// square root.
	if (Math::abs(angular_velocity) < get_space()->get_body_angular_velocity_sleep_threshold() && linear_velocity.length_squared() < lin * lin) {
		still_time += p_step;
		// The time must be exceeded, not just reached: with a limit of 0.5 and steps of 0.25, the
		// third still step in a row is the first to return true. One step above a limit starts the
		// count again from 0.
		return still_time > get_space()->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}
