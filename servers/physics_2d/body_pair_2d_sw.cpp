// Contact set-up (validation, detection, recycling, one-way filtering, mass
// terms, warm start) and the sequential-impulse solve of one body pair.
#include "servers/physics_2d/body_pair_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <algorithm>

using namespace Physics2D;

// Detection reports points through a plain function pointer, so this static hook turns the user
// pointer back into the pair. It relies on setup passing `this` along with the hook.
void BodyPair2DSW::_add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self) {
	static_cast<BodyPair2DSW *>(p_self)->_contact_added_callback(p_point_A, p_point_B);
}

// Takes one point on each body, both relative to A's origin in world orientation. Each is stored
// in its own body's local axes, so the pair can follow the bodies as they turn and move. The new
// contact either replaces a nearby held one, fills a free slot, or competes with the held ones on
// depth.
void BodyPair2DSW::_contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B) {
	Vector2 local_A = A->get_inv_transform().basis_xform(p_point_A);
	// offset_B must already hold this step's value, since it moves the point from A's origin to
	// B's before the rotation is undone.
	Vector2 local_B = B->get_inv_transform().basis_xform(p_point_B - offset_B);

	int new_index = contact_count;
	FAIL_COND(new_index >= (MAX_CONTACTS + 1));

	Contact contact;
	contact.acc_normal_impulse = 0;
	contact.acc_bias_impulse = 0;
	contact.acc_tangent_impulse = 0;
	contact.local_A = local_A;
	contact.local_B = local_B;
	// Marks the contact as found in this step. Setup ignores contacts without the mark, and the
	// next validation drops them.
	contact.reused = true;
	// For overlapping shapes the normal points from A towards B, so a positive dot of A's point
	// minus B's point with it is the penetration depth. The impulse signs in setup and solve
	// depend on this direction.
	contact.normal = (p_point_A - p_point_B).normalized();
	contact.mass_normal = 0;
	contact.mass_tangent = 0;
	contact.bias = 0;
	contact.depth = 0;
	contact.active = false;
	contact.bounce = 0;

	// A contact found again near a held one takes its slot and its impulses.
	real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		// Both points have to be close. A point that stayed put on one body but slid along the
		// other counts as a new contact and starts with no impulses.
		if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 && c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
			contact.acc_normal_impulse = c.acc_normal_impulse;
			contact.acc_tangent_impulse = c.acc_tangent_impulse;
			contact.acc_bias_impulse = c.acc_bias_impulse;
			c = contact;
			return;
		}
	}

	if (new_index == MAX_CONTACTS) {
		// Full: drop the least deep of the held two and the new one.
		Vector2 global_A = A->get_transform().basis_xform(contact.local_A);
		Vector2 global_B = B->get_transform().basis_xform(contact.local_B) + offset_B;
		// Depths are measured again from the current transforms for the held contacts and the new
		// one. With held depths 0.5 and 0.2 and a new depth of 0.3, index 1 is the least deep and
		// is overwritten. Had the new one been the shallowest, the index would equal MAX_CONTACTS
		// and nothing would be stored.
		real_t least_depth = 1e20f;
		int least_deep = -1;
		for (int i = 0; i <= MAX_CONTACTS; i++) {
			Contact &c = i == MAX_CONTACTS ? contact : contacts[i];
			Vector2 gA = i == MAX_CONTACTS ? global_A : A->get_transform().basis_xform(c.local_A);
			Vector2 gB = i == MAX_CONTACTS ? global_B : B->get_transform().basis_xform(c.local_B) + offset_B;
			real_t depth = c.normal.dot(gA - gB);
			if (depth < least_depth) {
				least_deep = i;
				least_depth = depth;
			}
		}
		FAIL_COND(least_deep == -1);
		if (least_deep < MAX_CONTACTS) {
			contacts[least_deep] = contact;
		}
		return;
	}
	contacts[new_index] = contact;
	contact_count++;
}

// Works on contacts from earlier steps, so it has to run after offset_B is refreshed and before
// detection. It clears each survivor's reused mark, which detection then sets again through the
// callback.
void BodyPair2DSW::_validate_contacts() {
	// Contacts not found again last step leave; the rest must be found again
	// now, and leave early when they have slid or separated too far.
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		bool erase = false;
		if (!c.reused) {
			erase = true;
		} else {
			c.reused = false;
			Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
			Vector2 axis = global_A - global_B;
			real_t depth = axis.dot(c.normal);
			// The first test catches points that have moved apart along the normal. The second
			// removes the normal part of the gap and measures what is left, which is the sideways
			// slide.
			if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2) {
				erase = true;
			}
		}
		if (erase) {
			// The last contact fills the hole, and stepping i back makes the loop examine the one
			// just moved in.
			if (i < contact_count - 1) {
				contacts[i] = contacts[contact_count - 1];
			}
			contact_count--;
			i--;
		}
	}
}

// Ray test for a fast body whose shapes do not overlap now but may meet within the step. Both
// transforms must be relative to the pair's A origin. p_A here is the moving body, which may be
// the pair's B; p_swap_result then restores the argument order the callback expects.
bool BodyPair2DSW::_test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B, int p_shape_B,
		const Transform2D &p_xform_B, bool p_swap_result) {
	Vector2 motion = p_A->get_linear_velocity() * p_step;
	real_t mlen = motion.length();
	// Also keeps the division below away from a zero length.
	if (mlen < CMP_EPSILON) {
		return false;
	}
	Vector2 mnormal = motion / mlen;
	real_t min, max;
	p_A->get_shape(p_shape_A)->project_range(mnormal, p_xform_A, min, max);
	// Only a body moving more than a third of its own extent per step can skip a surface.
	if (mlen < (max - min) * 0.3f) {
		return false;
	}
	// The shape's leading point along the motion, swept from a little behind it.
	Vector2 local_dir = p_xform_A.basis_xform_inv(mnormal).normalized();
	Vector2 from = p_xform_A.xform(p_A->get_shape(p_shape_A)->get_support(local_dir));
	Vector2 to = from + motion;
	Transform2D from_inv = p_xform_B.affine_inverse();
	// The ray starts a tenth of the motion behind the leading point, so a surface that point has
	// only just passed is still hit. For a motion of 20 the start lies 2 units back.
	Vector2 local_from = from_inv.xform(from - mnormal * mlen * 0.1f);
	Vector2 local_to = from_inv.xform(to);
	Vector2 rpos, rnorm;
	if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, rpos, rnorm)) {
		return false;
	}
	Vector2 contact_B = p_xform_B.xform(rpos);
	if (p_swap_result) {
		_contact_added_callback(contact_B, to);
	} else {
		// The end of the motion serves as the moving body's point and the hit as the other's, so
		// the depth is how far the point would go past the surface: a motion of 20 that hits after
		// 12 gives 8. The contact normal thus follows the motion, not the surface normal in rnorm.
		_contact_added_callback(to, contact_B);
	}
	return true;
}

// Bounces add up but never exceed 1: 0.7 and 0.6 give 1, while 0.2 and 0.3 give 0.5.
static real_t combine_bounce(Body2DSW *A, Body2DSW *B) {
	return CLAMP(A->get_bounce() + B->get_bounce(), (real_t)0, (real_t)1);
}

// The smaller friction wins, so 0.4 against 1 gives 0.4. The absolute value keeps the friction
// limit from going negative, which would swap the bounds of the clamp in the solve.
static real_t combine_friction(Body2DSW *A, Body2DSW *B) {
	return Math::abs(MIN(A->get_friction(), B->get_friction()));
}

static bool is_movable(BodyMode p_mode) {
	return p_mode == BODY_MODE_RIGID || p_mode == BODY_MODE_CHARACTER;
}

// Prepares the pair for one step: early rejections, detection, one-way filtering, then the
// per-contact terms that the solve reads. Returns true only when at least one contact needs
// impulses, and changes the bodies' velocities itself through the warm start.
bool BodyPair2DSW::setup(real_t p_step) {
	bool a_fixed = !is_movable(A->get_mode());
	bool b_fixed = !is_movable(B->get_mode());
	// An exception on either body is enough to skip the pair. Two bodies that cannot be moved are
	// still tested when one of them reports contacts.
	if (!A->test_collision_mask(B) || A->has_exception(B->get_self()) || B->has_exception(A->get_self()) ||
			(a_fixed && b_fixed && !A->can_report_contacts() && !B->can_report_contacts())) {
		collided = false;
		return false;
	}
	if (A->is_shape_set_as_disabled(shape_A) || B->is_shape_set_as_disabled(shape_B)) {
		collided = false;
		return false;
	}

	// Needed first: validation and the contact callback both use offset_B to bring B's points into
	// A's frame.
	offset_B = B->get_transform().get_origin() - A->get_transform().get_origin();
	_validate_contacts();

	Vector2 offset_A = A->get_transform().get_origin();
	// Dropping A's translation and subtracting its origin from B's gives both shapes small
	// coordinates. With A at (10000, 0) and B at (10010, 0), B's transform has its origin at (10,
	// 0).
	Transform2D xform_Au = A->get_transform().untranslated();
	Transform2D xform_A = xform_Au * A->get_shape_transform(shape_A);
	Transform2D xform_Bu = B->get_transform();
	xform_Bu.elements[2] -= offset_A;
	Transform2D xform_B = xform_Bu * B->get_shape_transform(shape_B);

	Shape2DSW *shape_A_ptr = A->get_shape(shape_A);
	Shape2DSW *shape_B_ptr = B->get_shape(shape_B);

	// A zero motion makes the solver below test the shape where it stands, so only bodies in
	// cast-shape mode are swept.
	auto cast_motion = [p_step](Body2DSW *p_body) {
		if (p_body->get_continuous_collision_detection_mode() != CCD_MODE_CAST_SHAPE) {
			return Vector2();
		}
		switch (p_body->get_mode()) {
			case BODY_MODE_RIGID:
			case BODY_MODE_CHARACTER:
				return p_body->get_linear_velocity() * p_step;
			case BODY_MODE_KINEMATIC:
				return p_body->get_transform().get_origin() - p_body->get_new_transform().get_origin();
			default:
				return Vector2();
		}
	};
	Vector2 motion_A = cast_motion(A);
	Vector2 motion_B = cast_motion(B);

	bool prev_collided = collided;
	(void)prev_collided;
	// Contact points arrive through _add_contact while this call runs, so the contacts array may
	// be changed before it returns.
	collided = CollisionSolver2DSW::solve(shape_A_ptr, xform_A, motion_A, shape_B_ptr, xform_B, motion_B, _add_contact, this, &sep_axis);
	if (!collided) {
		// The ray is a fallback for when the shapes themselves do not meet. Both bodies may cast
		// one, and either hit makes the pair collide.
		if (A->get_continuous_collision_detection_mode() == CCD_MODE_CAST_RAY && is_movable(A->get_mode())) {
			if (_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B)) {
				collided = true;
			}
		}
		if (B->get_continuous_collision_detection_mode() == CCD_MODE_CAST_RAY && is_movable(B->get_mode())) {
			if (_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A, true)) {
				collided = true;
			}
		}
		if (!collided) {
			oneway_disabled = false;
			return false;
		}
	}

	// Once a one-way shape has let a body through, the pair stays off until neither the shapes nor
	// the rays meet. Without this, the body could be caught halfway through the shape.
	if (oneway_disabled) {
		return false;
	}

	// A one-way shape stops only bodies coming through its face, not those
	// already passing through it from behind.
	if (A->is_shape_set_as_one_way_collision(shape_A)) {
		Vector2 direction = xform_A.get_axis(1).normalized();
		bool valid = false;
		if (B->get_linear_velocity().dot(direction) >= 0) {
			for (int i = 0; i < contact_count; i++) {
				// The normal runs from A to B, so B came through the face when it moves along the
				// shape's y axis while the normal opposes that axis. Only contacts found this step
				// count. The test for a one-way B below flips the normal's sign, because the shape
				// is then at the other end of the normal.
				if (contacts[i].reused && contacts[i].normal.dot(direction) <= 0) {
					valid = true;
					break;
				}
			}
		}
		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}
	if (B->is_shape_set_as_one_way_collision(shape_B)) {
		Vector2 direction = xform_B.get_axis(1).normalized();
		bool valid = false;
		if (A->get_linear_velocity().dot(direction) >= 0) {
			for (int i = 0; i < contact_count; i++) {
				if (contacts[i].reused && contacts[i].normal.dot(direction) >= 0) {
					valid = true;
					break;
				}
			}
		}
		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}

	real_t bias = 0.3f;
	real_t bias_A = shape_A_ptr->get_custom_bias(), bias_B = shape_B_ptr->get_custom_bias();
	// A custom bias of 0 means none was set. One custom value replaces the default, and two are
	// averaged: 0.2 and 0.4 give 0.3.
	if (bias_A != 0 || bias_B != 0) {
		if (bias_A == 0) {
			bias = bias_B;
		} else if (bias_B == 0) {
			bias = bias_A;
		} else {
			bias = (bias_A + bias_B) * 0.5f;
		}
	}
	real_t max_penetration = space->get_contact_max_allowed_penetration();
	real_t inv_dt = 1.0f / p_step;

	bool do_process = false;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		Vector2 global_A = xform_Au.xform(c.local_A);
		Vector2 global_B = xform_Bu.basis_xform(c.local_B) + offset_B;
		real_t depth = c.normal.dot(global_A - global_B);
		// Held contacts that have separated or were not found this step stay in the array but get
		// no impulses.
		if (depth <= 0 || !c.reused) {
			c.active = false;
			continue;
		}
		c.active = true;
		// Both arms are in world orientation, each from its own body's origin, as apply_impulse
		// expects.
		c.rA = global_A;
		c.rB = global_B - offset_B;

		// Reports add A's origin back to get world positions. Each body receives the normal that
		// points towards itself, plus the other body's velocity at the contact point.
		if (A->can_report_contacts()) {
			Vector2 crB = Vector2(-B->get_angular_velocity() * c.rB.y, B->get_angular_velocity() * c.rB.x) + B->get_linear_velocity();
			A->add_contact(global_A + offset_A, -c.normal, depth, shape_A, global_B + offset_A, shape_B, B->get_instance_id(), B->get_self(), crB);
		}
		if (B->can_report_contacts()) {
			Vector2 crA = Vector2(-A->get_angular_velocity() * c.rA.y, A->get_angular_velocity() * c.rA.x) + A->get_linear_velocity();
			B->add_contact(global_B + offset_A, c.normal, depth, shape_B, global_A + offset_A, shape_A, A->get_instance_id(), A->get_self(), crA);
		}
		// The contact has been reported, but no impulse could move either body. Clearing collided
		// makes both solve paths skip the pair.
		if (a_fixed && b_fixed) {
			c.active = false;
			collided = false;
			continue;
		}

		real_t rnA = c.rA.dot(c.normal);
		real_t rnB = c.rB.dot(c.normal);
		real_t kNormal = A->_inv_mass + B->_inv_mass;
		// The squared arm minus its squared part along the normal equals the squared cross product
		// of the two, which is how strongly an impulse there turns the body. With inverse masses
		// of 1 and no arm, the sum is 2 and the effective mass 0.5.
		kNormal += A->_inv_inertia * (c.rA.dot(c.rA) - rnA * rnA) + B->_inv_inertia * (c.rB.dot(c.rB) - rnB * rnB);
		c.mass_normal = kNormal > 0 ? 1.0f / kNormal : 0;

		Vector2 tangent = c.normal.tangent();
		real_t rtA = c.rA.dot(tangent);
		real_t rtB = c.rB.dot(tangent);
		real_t kTangent = A->_inv_mass + B->_inv_mass;
		kTangent += A->_inv_inertia * (c.rA.dot(c.rA) - rtA * rtA) + B->_inv_inertia * (c.rB.dot(c.rB) - rtB * rtB);
		c.mass_tangent = kTangent > 0 ? 1.0f / kTangent : 0;

		// Only the depth beyond the allowed penetration is corrected, a fraction of it per step.
		// With depth 1, allowance 0.3, bias 0.3 and 60 steps a second, this gives a separating
		// speed of 0.3 * 60 * 0.7 = 12.6; within the allowance it is zero.
		c.bias = -bias * inv_dt * MIN(0.0f, -depth + max_penetration);
		c.depth = depth;

		// Warm start: last step's impulses, applied at once.
		Vector2 P = c.normal * c.acc_normal_impulse + tangent * c.acc_tangent_impulse;
		A->apply_impulse(c.rA, -P);
		B->apply_impulse(c.rB, P);

		c.bounce = combine_bounce(A, B);
		if (c.bounce != 0) {
			Vector2 crA(-A->angular_velocity * c.rA.y, A->angular_velocity * c.rA.x);
			Vector2 crB(-B->angular_velocity * c.rB.y, B->angular_velocity * c.rB.x);
			Vector2 dv = B->linear_velocity + crB - A->linear_velocity - crA;
			// Keeps the restitution as a velocity taken before the iterations change it. An
			// approach at -10 with bounce 0.5 stores -5, and the solve then aims for a normal
			// velocity of +5.
			c.bounce = c.bounce * dv.dot(c.normal);
		}
		do_process = true;
	}
	return do_process;
}

// One iteration over the pair's active contacts. Each contact changes the velocities that the next
// one reads, so repeated calls converge. Setup must have run in this step, as the arms, masses and
// bias come from there.
void BodyPair2DSW::solve(real_t p_step) {
	if (!collided) {
		return;
	}
	real_t friction = combine_friction(A, B);
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active) {
			continue;
		}
		Vector2 crA(-A->angular_velocity * c.rA.y, A->angular_velocity * c.rA.x);
		Vector2 crB(-B->angular_velocity * c.rB.y, B->angular_velocity * c.rB.x);
		Vector2 dv = B->linear_velocity + crB - A->linear_velocity - crA;

		Vector2 crbA(-A->biased_angular_velocity * c.rA.y, A->biased_angular_velocity * c.rA.x);
		Vector2 crbB(-B->biased_angular_velocity * c.rB.y, B->biased_angular_velocity * c.rB.x);
		Vector2 dbv = B->biased_linear_velocity + crbB - A->biased_linear_velocity - crbA;

		real_t vn = dv.dot(c.normal);
		real_t vbn = dbv.dot(c.normal);
		Vector2 tangent = c.normal.tangent();
		real_t vt = dv.dot(tangent);

		// Position correction through the biased velocities only, so it adds no energy.
		real_t jbn = (c.bias - vbn) * c.mass_normal;
		real_t jbnOld = c.acc_bias_impulse;
		// The running total is clamped, not the single change, so a later iteration can take back
		// an earlier push, but the bodies are never pulled together.
		c.acc_bias_impulse = MAX(jbnOld + jbn, 0.0f);
		Vector2 jb = c.normal * (c.acc_bias_impulse - jbnOld);
		A->apply_bias_impulse(c.rA, -jb);
		B->apply_bias_impulse(c.rB, jb);

		real_t jn = -(c.bounce + vn) * c.mass_normal;
		real_t jnOld = c.acc_normal_impulse;
		// With a total of 5 and a change of -8, the total stops at 0 and only -5 is applied.
		c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);

		// Uses the normal impulse just updated, so the order matters. With friction 0.5 and a
		// normal impulse of 10, the tangent impulse stays within 5 either way.
		real_t friction_limit = friction * c.acc_normal_impulse;
		real_t jt = -vt * c.mass_tangent;
		real_t jtOld = c.acc_tangent_impulse;
		c.acc_tangent_impulse = CLAMP(jtOld + jt, -friction_limit, friction_limit);

		Vector2 j = c.normal * (c.acc_normal_impulse - jnOld) + tangent * (c.acc_tangent_impulse - jtOld);
		A->apply_impulse(c.rA, -j);
		B->apply_impulse(c.rB, j);
	}
}

// Registers with both bodies, giving each its position in _arr. A must already be in a space,
// because setup reads the contact settings through the stored pointer.
BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B) :
		Constraint2DSW(KIND_BODY_PAIR, _arr, 2) {
	A = p_A;
	B = p_B;
	_arr[0] = p_A;
	_arr[1] = p_B;
	shape_A = p_shape_A;
	shape_B = p_shape_B;
	space = A->get_space();
	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

// Both bodies must still exist here, since the pair takes itself off their constraint lists.
BodyPair2DSW::~BodyPair2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}

// Guards the static cast in solve, which treats each constraint as a body pair without checking.
bool BodyPairIslandSolver2DSW::can_solve(Constraint2DSW *const *p_constraints, uint32_t p_count) {
	for (uint32_t k = 0; k < p_count; k++) {
		if (p_constraints[k]->kind != Constraint2DSW::KIND_BODY_PAIR) {
			return false;
		}
	}
	return true;
}

void BodyPairIslandSolver2DSW::_sort_order() {
	// A stable radix sort by key, a byte at a time, skipping the bytes all
	// keys share (most of them: creation indices are small numbers).
	size_t n = order.size();
	if (n < 2) {
		return;
	}
	order_scratch.resize(n);
	Order *src = order.data();
	Order *dst = order_scratch.data();
	for (int shift = 0; shift < 64; shift += 8) {
		uint32_t counts[256] = {};
		for (size_t i = 0; i < n; i++) {
			counts[(src[i].key >> shift) & 0xFF]++;
		}
		// If the first key's byte has a count of n, all keys share it and this pass would change
		// nothing.
		if (counts[(src[0].key >> shift) & 0xFF] == n) {
			continue;
		}
		// Turns counts into starting positions: counts of 2 and 3 become 0 and 2. Filling from the
		// front in source order keeps equal bytes in order, which sorting from the lowest byte up
		// depends on.
		uint32_t sum = 0;
		for (uint32_t &c : counts) {
			uint32_t here = c;
			c = sum;
			sum += here;
		}
		for (size_t i = 0; i < n; i++) {
			dst[counts[(src[i].key >> shift) & 0xFF]++] = src[i];
		}
		std::swap(src, dst);
	}
	// Each pass that moved data swapped the buffers, so after an odd number of them the result
	// sits in the scratch buffer.
	if (src != order.data()) {
		std::copy(src, src + n, order.data());
	}
}

// Copies a body into the packed array the first time a pass meets it and returns the same slot
// afterwards, so all contacts of a body share one set of velocities. Slots are indices because the
// array may move as it grows.
uint32_t BodyPairIslandSolver2DSW::_slot_of(Body2DSW *p_body) {
	if (p_body->solver_pass == pass) {
		return p_body->solver_slot;
	}
	p_body->solver_pass = pass;
	p_body->solver_slot = (uint32_t)bodies.size();
	// Values follow SolverBody's field order; changing one without the other would silently mix up
	// velocities and mass terms.
	bodies.push_back({ p_body->linear_velocity, p_body->angular_velocity, p_body->biased_linear_velocity, p_body->biased_angular_velocity,
			p_body->_inv_mass, p_body->_inv_inertia });
	body_sources.push_back(p_body);
	return p_body->solver_slot;
}

void BodyPairIslandSolver2DSW::solve(Constraint2DSW *const *p_constraints, uint32_t p_count, int p_iterations) {
	// A pass per island: a static body shared by two islands is copied
	// again for the second, after the first has written it back.
	pass++;
	bodies.clear();
	body_sources.clear();
	contacts.clear();
	contact_sources.clear();
	order.clear();
	for (uint32_t k = 0; k < p_count; k++) {
		BodyPair2DSW *pair = static_cast<BodyPair2DSW *>(p_constraints[k]);
		if (!pair->collided) {
			continue;
		}
		uint32_t a = pair->A->creation_index, b = pair->B->creation_index;
		// The older body's index fills the high half, whichever side it is on, so the key does not
		// depend on which body is A. Inverting it makes the ascending sort run from high to low:
		// the pair of bodies 1 and 2 comes before that of 0 and 5.
		uint64_t key = a < b ? ((uint64_t)a << 32) | b : ((uint64_t)b << 32) | a;
		order.push_back({ ~key, pair });
	}
	_sort_order();
	for (const Order &o : order) {
		BodyPair2DSW *pair = o.pair;
		real_t friction = combine_friction(pair->A, pair->B);
		uint32_t a = 0, b = 0;
		bool slotted = false;
		for (int i = 0; i < pair->contact_count; i++) {
			BodyPair2DSW::Contact &c = pair->contacts[i];
			if (!c.active) {
				continue;
			}
			// Bodies get a slot only once an active contact needs them, so pairs with nothing to
			// solve copy nothing.
			if (!slotted) {
				a = _slot_of(pair->A);
				b = _slot_of(pair->B);
				slotted = true;
			}
			Vector2 t = c.normal.tangent();
			contacts.push_back({ a, b, c.normal, t, c.rA.cross(c.normal), c.rB.cross(c.normal), c.rA.cross(t), c.rB.cross(t), c.mass_normal,
					c.mass_tangent, c.bias, c.bounce, friction, c.acc_normal_impulse, c.acc_tangent_impulse, c.acc_bias_impulse });
			// Points into the pair's own fixed array, so the pairs must stay alive and their
			// contacts unmoved until the write-back at the end.
			contact_sources.push_back(&c);
		}
	}

	// Taken only after both arrays are filled, since adding entries could move them.
	SolverBody *sb = bodies.data();
	SolverContact *sc = contacts.data();
	size_t count = contacts.size();
	for (int it = 0; it < p_iterations; it++) {
		for (size_t i = 0; i < count; i++) {
			SolverContact &c = sc[i];
			SolverBody &A = sb[c.a];
			SolverBody &B = sb[c.b];
			// Relative velocity at the contact along the normal and the
			// tangent, the turning parts through the precomputed lever arms.
			Vector2 dlv = B.linear_velocity - A.linear_velocity;
			// The velocity from turning, dotted with the normal, equals the angular velocity times
			// the arm's cross product with the normal, so one multiplication per body replaces
			// building the velocity vector.
			real_t vn = dlv.dot(c.normal) + B.angular_velocity * c.rn_B - A.angular_velocity * c.rn_A;
			real_t vt = dlv.dot(c.tangent) + B.angular_velocity * c.rt_B - A.angular_velocity * c.rt_A;
			Vector2 dbv = B.biased_linear_velocity - A.biased_linear_velocity;
			real_t vbn = dbv.dot(c.normal) + B.biased_angular_velocity * c.rn_B - A.biased_angular_velocity * c.rn_A;

			real_t jbn = (c.bias - vbn) * c.mass_normal;
			real_t jbnOld = c.acc_bias_impulse;
			c.acc_bias_impulse = MAX(jbnOld + jbn, 0.0f);
			real_t db = c.acc_bias_impulse - jbnOld;
			A.biased_linear_velocity -= c.normal * (db * A.inv_mass);
			A.biased_angular_velocity -= A.inv_inertia * c.rn_A * db;
			B.biased_linear_velocity += c.normal * (db * B.inv_mass);
			B.biased_angular_velocity += B.inv_inertia * c.rn_B * db;

			real_t jn = -(c.bounce + vn) * c.mass_normal;
			real_t jnOld = c.acc_normal_impulse;
			c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);

			real_t friction_limit = c.friction * c.acc_normal_impulse;
			real_t jt = -vt * c.mass_tangent;
			real_t jtOld = c.acc_tangent_impulse;
			c.acc_tangent_impulse = CLAMP(jtOld + jt, -friction_limit, friction_limit);

			real_t dn = c.acc_normal_impulse - jnOld;
			real_t dt = c.acc_tangent_impulse - jtOld;
			Vector2 j = c.normal * dn + c.tangent * dt;
			A.linear_velocity -= j * A.inv_mass;
			A.angular_velocity -= A.inv_inertia * (c.rn_A * dn + c.rt_A * dt);
			B.linear_velocity += j * B.inv_mass;
			B.angular_velocity += B.inv_inertia * (c.rn_B * dn + c.rt_B * dt);
		}
	}

	// The totals return to the pairs so that the next step's warm start can begin from them.
	for (size_t i = 0; i < count; i++) {
		BodyPair2DSW::Contact *c = contact_sources[i];
		c->acc_normal_impulse = sc[i].acc_normal_impulse;
		c->acc_tangent_impulse = sc[i].acc_tangent_impulse;
		c->acc_bias_impulse = sc[i].acc_bias_impulse;
	}
	// Slot i belongs to body_sources[i], as both arrays grow together in _slot_of. Until this loop
	// runs, the bodies themselves still hold the velocities from before the iterations.
	for (size_t i = 0; i < bodies.size(); i++) {
		Body2DSW *b = body_sources[i];
		b->linear_velocity = sb[i].linear_velocity;
		b->angular_velocity = sb[i].angular_velocity;
		b->biased_linear_velocity = sb[i].biased_linear_velocity;
		b->biased_angular_velocity = sb[i].biased_angular_velocity;
	}
}
