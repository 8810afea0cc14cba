// Pin, groove and damped spring joints: set-up and sequential impulses.
#include "servers/physics_2d/joints_2d_sw.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cmath>

using namespace Physics2D;

namespace {

// The world end of a joint: never moves, infinitely heavy.
_FORCE_INLINE_ real_t inv_mass(const Body2DSW *p_body) {
	// An inverse mass of 0 drops the world end out of the sums in point_mass, so the other body
	// takes the whole correction.
	return p_body ? p_body->_inv_mass : 0;
}
_FORCE_INLINE_ real_t inv_inertia(const Body2DSW *p_body) {
	return p_body ? p_body->_inv_inertia : 0;
}
_FORCE_INLINE_ Vector2 origin(const Body2DSW *p_body) {
	return p_body ? p_body->get_transform().get_origin() : Vector2();
}
_FORCE_INLINE_ Vector2 velocity_at(const Body2DSW *p_body, const Vector2 &p_r) {
	return p_body ? p_body->get_motion_velocity_at(p_r) : Vector2();
}
_FORCE_INLINE_ Vector2 biased_velocity_at(const Body2DSW *p_body, const Vector2 &p_r) {
	if (!p_body) {
		return Vector2();
	}
	// Adds the turning part w × r = (-w·r.y, w·r.x) to the linear one: with w = 2 and r = (3, 0)
	// that is (0, 6).
	return p_body->biased_linear_velocity + Vector2(-p_body->biased_angular_velocity * p_r.y, p_body->biased_angular_velocity * p_r.x);
}
_FORCE_INLINE_ void apply_impulse(Body2DSW *p_body, const Vector2 &p_r, const Vector2 &p_j) {
	if (p_body) {
		p_body->apply_impulse(p_r, p_j);
	}
}
// B gets p_j and A its opposite.
_FORCE_INLINE_ void apply_impulses(Body2DSW *p_A, Body2DSW *p_B, const Vector2 &p_rA, const Vector2 &p_rB, const Vector2 &p_j) {
	apply_impulse(p_A, p_rA, -p_j);
	apply_impulse(p_B, p_rB, p_j);
}
// The same through the biased velocities, which move the bodies this step
// and are then forgotten: position correction that adds no energy.
_FORCE_INLINE_ void apply_bias_impulses(Body2DSW *p_A, Body2DSW *p_B, const Vector2 &p_rA, const Vector2 &p_rB, const Vector2 &p_j) {
	if (p_A) {
		p_A->apply_bias_impulse(p_rA, -p_j);
	}
	if (p_B) {
		p_B->apply_bias_impulse(p_rB, p_j);
	}
}

// Wakes a body and restarts its still time, so it stays awake long enough
// to feel what changed.
_FORCE_INLINE_ void wake(Body2DSW *p_body) {
	// A joint may be made before its bodies enter a space, and an end may be the world; neither
	// has anything to wake.
	if (p_body && p_body->get_space()) {
		p_body->set_state(BODY_STATE_SLEEPING, false);
	}
}

_FORCE_INLINE_ Vector2 clamp_length(const Vector2 &p_v, real_t p_max) {
	real_t l2 = p_v.length_squared();
	// Comparing squares avoids the root for short vectors and keeps the division away from a zero
	// length. (3, 4) with a limit of 2.5 becomes (1.5, 2). When p_max is so large that its square
	// overflows to infinity, the test is false and the vector passes unchanged, as an unlimited
	// joint needs.
	if (l2 > p_max * p_max) {
		return p_v * (p_max / Math::sqrt(l2));
	}
	return p_v;
}

// The inverse of the effective mass of a point pair offset by rA and rB from
// the ends' origins, with p_soft added on the diagonal. False when nothing
// can move the points.
bool point_mass(const Body2DSW *p_A, const Body2DSW *p_B, const Vector2 &p_rA, const Vector2 &p_rB, real_t p_soft, real_t r_M[2][2]) {
	// The matrix k tells how the points' relative velocity answers a unit impulse. Two bodies of
	// inverse mass 1 with zero offsets give k11 = k22 = 2 and k12 = 0, so the inverse is 0.5 on
	// the diagonal: closing a relative velocity of (4, 0) takes an impulse of (2, 0).
	real_t m = inv_mass(p_A) + inv_mass(p_B);
	real_t iA = inv_inertia(p_A), iB = inv_inertia(p_B);
	real_t k11 = m + iA * p_rA.y * p_rA.y + iB * p_rB.y * p_rB.y + p_soft;
	real_t k12 = -iA * p_rA.x * p_rA.y - iB * p_rB.x * p_rB.y;
	real_t k22 = m + iA * p_rA.x * p_rA.x + iB * p_rB.x * p_rB.x + p_soft;
	real_t det = k11 * k22 - k12 * k12;
	// Written as a negated comparison so that a NaN determinant is refused as well as a zero one.
	if (!(det > CMP_EPSILON * CMP_EPSILON) || !std::isfinite(det)) {
		return false;
	}
	real_t inv = 1.0f / det;
	r_M[0][0] = k22 * inv;
	r_M[0][1] = -k12 * inv;
	r_M[1][0] = -k12 * inv;
	r_M[1][1] = k11 * inv;
	return true;
}

_FORCE_INLINE_ Vector2 mul(const real_t p_M[2][2], const Vector2 &p_v) {
	return Vector2(p_M[0][0] * p_v.x + p_M[0][1] * p_v.y, p_M[1][0] * p_v.x + p_M[1][1] * p_v.y);
}

bool param_ok(real_t p_value) {
	return std::isfinite(p_value) && p_value >= 0;
}

} // namespace

/* Joint2DSW */

Joint2DSW::Joint2DSW(Body2DSW *p_A, Body2DSW *p_B) :
		Constraint2DSW(KIND_JOINT) {
	// The ends must be set before set_collisions_disabled below, which reaches both bodies through
	// them.
	A = p_A;
	B = p_B;
	int count = 0;
	if (A) {
		_arr[count] = A;
		// The index given to the body is its place in _arr. When A is the world, B sits at index
		// 0, so the list has no null entry for code that walks it.
		A->add_constraint(this, count++);
	}
	if (B) {
		_arr[count] = B;
		B->add_constraint(this, count++);
	}
	_set_bodies(_arr, count);
	// Jointed bodies usually overlap at the joint: they do not collide
	// unless asked to.
	set_collisions_disabled(true);
	wakeup_bodies();
}

Joint2DSW::~Joint2DSW() {
	// A joint that was detached earlier has null ends, so running detach again touches no body.
	detach();
}

void Joint2DSW::_set_exceptions(bool p_on) {
	// An exception needs a body at both ends; a joint to the world, or a detached one, has none to
	// record.
	if (!A || !B) {
		return;
	}
	if (p_on) {
		A->add_joint_exception(B->get_self());
		B->add_joint_exception(A->get_self());
	} else {
		A->remove_joint_exception(B->get_self());
		B->remove_joint_exception(A->get_self());
	}
}

void Joint2DSW::set_collisions_disabled(bool p_disabled) {
	Constraint2DSW::disable_collisions_between_bodies(p_disabled);
	// The field starts false, so the constructor's first call with true gets past this test and
	// records the exceptions. Later calls with an unchanged value must not add or remove them
	// again.
	if (collisions_disabled == p_disabled) {
		return;
	}
	collisions_disabled = p_disabled;
	_set_exceptions(p_disabled);
	wakeup_bodies();
}

void Joint2DSW::detach() {
	// The exceptions and the waking both work through A and B, so they come before the pointers
	// are cleared.
	if (collisions_disabled) {
		_set_exceptions(false);
	}
	wakeup_bodies();
	if (A) {
		A->remove_constraint(this);
	}
	if (B) {
		B->remove_constraint(this);
	}
	A = nullptr;
	B = nullptr;
	_arr[0] = _arr[1] = nullptr;
	// With a count of 0 and null ends, _can_solve fails and every joint's setup gives up before it
	// touches a body.
	_set_bodies(_arr, 0);
}

void Joint2DSW::wakeup_bodies() {
	wake(A);
	wake(B);
}

bool Joint2DSW::_can_solve() const {
	if (!A && !B) {
		return false;
	}
	// A joint to the world takes its space from its one body; two bodies must share theirs.
	Space2DSW *space = A ? A->get_space() : B->get_space();
	if (!space || (A && B && A->get_space() != B->get_space())) {
		return false;
	}
	// A sum of 0 means that no impulse could move or turn either end.
	return inv_mass(A) + inv_mass(B) + inv_inertia(A) + inv_inertia(B) > 0;
}

real_t Joint2DSW::_bias_coef() const {
	if (bias > 0) {
		return bias;
	}
	// Callers must have passed _can_solve first: it makes sure that there is an end and that its
	// space is not null.
	Space2DSW *space = A ? A->get_space() : B->get_space();
	return space->get_param(SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
}

Vector2 Joint2DSW::_to_local(const Body2DSW *p_body, const Vector2 &p_world) {
	return p_body ? p_body->get_inv_transform().xform(p_world) : p_world;
}

Vector2 Joint2DSW::_offset(const Body2DSW *p_body, const Vector2 &p_local) {
	// Only the basis is applied, so origin() plus this offset is the anchor's world point. For the
	// world end the origin is (0, 0) and the offset is the world point itself, so the same sum
	// holds.
	return p_body ? p_body->get_transform().basis_xform(p_local) : p_local;
}

void Joint2DSW::set_param(JointParam p_param, real_t p_value) {
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			// At a bias of 1 the whole distance is aimed to close in one step; anything above
			// would overshoot.
			FAIL_COND_MSG(!param_ok(p_value) || p_value > 1, "A joint's bias must be between 0 and 1 (0 takes the space's default).");
			bias = p_value;
			break;
		case JOINT_PARAM_MAX_BIAS:
			FAIL_COND_MSG(!param_ok(p_value), "A joint's max bias must be finite and not negative.");
			max_bias = p_value;
			break;
		case JOINT_PARAM_MAX_FORCE:
			FAIL_COND_MSG(!param_ok(p_value), "A joint's max force must be finite and not negative.");
			max_force = p_value;
			break;
		default:
			FAIL_MSG("Unknown joint parameter.");
	}
	wakeup_bodies();
}

real_t Joint2DSW::get_param(JointParam p_param) const {
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			return bias;
		case JOINT_PARAM_MAX_BIAS:
			return max_bias;
		case JOINT_PARAM_MAX_FORCE:
			return max_force;
		default:
			FAIL_V_MSG(0, "Unknown joint parameter.");
	}
}

/* PinJoint2DSW */

PinJoint2DSW::PinJoint2DSW(const Vector2 &p_anchor, Body2DSW *p_A, Body2DSW *p_B) :
		Joint2DSW(p_A, p_B) {
	// Both anchors come from one world point, so the pin starts with no distance to correct.
	anchor_A = _to_local(A, p_anchor);
	anchor_B = _to_local(B, p_anchor);
}

bool PinJoint2DSW::setup(real_t p_step) {
	if (!_can_solve()) {
		return false;
	}
	rA = _offset(A, anchor_A);
	rB = _offset(B, anchor_B);
	if (!point_mass(A, B, rA, rB, softness, M)) {
		return false;
	}
	Vector2 delta = (origin(B) + rB) - (origin(A) + rA);
	// The velocity that closes a share of the distance in this step. With delta (2, 0), a bias of
	// 0.2 and a step of 0.02 it is (-20, 0), which moves the anchors 0.4 closer. p_step must be
	// above 0.
	bias_velocity = clamp_length(delta * (-_bias_coef() / p_step), max_bias);
	j_max = max_force * p_step;

	// Warm start with what held the bodies last step.
	P = clamp_length(P, j_max);
	// The biased velocities do not outlast the step, so their impulse starts from zero while P
	// carries over.
	Pb = Vector2();
	// P is applied in full here because solve applies only its changes.
	apply_impulses(A, B, rA, rB, P);
	return true;
}

void PinJoint2DSW::solve(real_t p_step) {
	// The anchors' relative velocity to zero; softness lets the pin give way
	// in proportion to the impulse it holds.
	Vector2 vr = velocity_at(B, rB) - velocity_at(A, rA);
	// The pin settles where the relative velocity equals -P × softness: holding P = (10, 0) at a
	// softness of 0.1 it yields at (-1, 0). The same softness is in M's diagonal, which keeps the
	// two consistent.
	Vector2 j = mul(M, -vr - P * softness);
	// The gathered sum is clamped, not the single correction, so a later pass can take back what
	// an earlier one gave. Along one line, P = 8 and j = 5 with j_max = 10 leave P = 10 and apply
	// just 2.
	Vector2 old = P;
	P = clamp_length(P + j, j_max);
	apply_impulses(A, B, rA, rB, P - old);

	// The anchors' distance, closed through the biased velocities.
	Vector2 vbr = biased_velocity_at(B, rB) - biased_velocity_at(A, rA);
	Vector2 jb = mul(M, bias_velocity - vbr);
	old = Pb;
	Pb = clamp_length(Pb + jb, j_max);
	apply_bias_impulses(A, B, rA, rB, Pb - old);
}

void PinJoint2DSW::set_param(PinJointParam p_param, real_t p_value) {
	FAIL_COND_MSG(p_param != PIN_JOINT_SOFTNESS, "Unknown pin joint parameter.");
	FAIL_COND_MSG(!param_ok(p_value), "A pin joint's softness must be finite and not negative.");
	softness = p_value;
	wakeup_bodies();
}

real_t PinJoint2DSW::get_param(PinJointParam p_param) const {
	FAIL_COND_V_MSG(p_param != PIN_JOINT_SOFTNESS, 0, "Unknown pin joint parameter.");
	return softness;
}

/* GrooveJoint2DSW */

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_groove_A1, const Vector2 &p_groove_A2, const Vector2 &p_anchor_B, Body2DSW *p_A, Body2DSW *p_B) :
		Joint2DSW(p_A, p_B) {
	groove_A1 = _to_local(A, p_groove_A1);
	groove_A2 = _to_local(A, p_groove_A2);
	anchor_B = _to_local(B, p_anchor_B);
}

Vector2 GrooveJoint2DSW::_constrain(const Vector2 &p_j) const {
	Vector2 j = p_j;
	// With clamp 0 the product is 0, so the part along the groove is dropped. With axis (1, 0) and
	// clamp 1, (3, 4) is kept, but (-3, 4) would pull B out past the first end and becomes (0, 4).
	// Clamp -1 mirrors this at the second end.
	if (!(clamp * j.dot(axis) > 0)) {
		Vector2 across = axis.tangent();
		j = across * j.dot(across);
	}
	return clamp_length(j, j_max);
}

bool GrooveJoint2DSW::setup(real_t p_step) {
	if (!_can_solve()) {
		return false;
	}
	Vector2 oA = origin(A);
	Vector2 g1 = oA + _offset(A, groove_A1);
	Vector2 g2 = oA + _offset(A, groove_A2);
	Vector2 along = g2 - g1;
	real_t length = along.length();
	if (!(length > CMP_EPSILON)) {
		return false; // A scaled-away groove holds nothing.
	}
	axis = along / length;

	rB = _offset(B, anchor_B);
	Vector2 point_B = origin(B) + rB;
	// The point of the groove nearest to B's anchor.
	real_t s = (point_B - g1).dot(axis);
	Vector2 point_A;
	target_velocity = Vector2();
	// On or beyond an end, that end is the point to hold, and the distance along the groove counts
	// as an error too.
	if (s <= 0) {
		clamp = 1;
		point_A = g1;
	} else if (s >= length) {
		clamp = -1;
		point_A = g2;
	} else {
		clamp = 0;
		point_A = g1 + axis * s;
		// An anchor that would pass an end within this step is held by that
		// end already, allowed just the speed that brings it there.
		real_t v_along = (velocity_at(B, rB) - velocity_at(A, point_A - oA)).dot(axis);
		// With length 10, s = 9, a speed of 100 and a step of 0.02, next is 11. The second end
		// takes hold with a target speed of (10 - 9) / 0.02 = 50, which brings the anchor exactly
		// to 10.
		real_t next = s + v_along * p_step;
		if (next > length) {
			clamp = -1;
			point_A = g2;
			target_velocity = axis * ((length - s) / p_step);
		} else if (next < 0) {
			clamp = 1;
			point_A = g1;
			target_velocity = axis * (-s / p_step);
		}
	}
	// The holding point slides along A, so its offset is taken anew each step before the effective
	// mass is built from it.
	rA = point_A - oA;
	if (!point_mass(A, B, rA, rB, 0, M)) {
		return false;
	}
	Vector2 error = point_B - point_A;
	// The target velocity already carries the anchor to the end; correcting the distance along the
	// groove as well would move it twice.
	if (target_velocity != Vector2()) {
		error -= axis * error.dot(axis); // Only the distance across is an error yet.
	}
	bias_velocity = clamp_length(error * (-_bias_coef() / p_step), max_bias);
	j_max = max_force * p_step;

	// The axis and clamp may differ from last step's, so the kept impulse is filtered again before
	// it is applied.
	P = _constrain(P);
	Pb = Vector2();
	apply_impulses(A, B, rA, rB, P);
	return true;
}

void GrooveJoint2DSW::solve(real_t p_step) {
	Vector2 vr = velocity_at(B, rB) - velocity_at(A, rA);
	Vector2 j = mul(M, target_velocity - vr);
	Vector2 old = P;
	P = _constrain(P + j);
	apply_impulses(A, B, rA, rB, P - old);

	Vector2 vbr = biased_velocity_at(B, rB) - biased_velocity_at(A, rA);
	Vector2 jb = mul(M, bias_velocity - vbr);
	old = Pb;
	// The position correction obeys the same rule, so it cannot drag the anchor along the groove
	// between the ends.
	Pb = _constrain(Pb + jb);
	apply_bias_impulses(A, B, rA, rB, Pb - old);
}

/* DampedSpringJoint2DSW */

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_A, const Vector2 &p_anchor_B, Body2DSW *p_A, Body2DSW *p_B) :
		Joint2DSW(p_A, p_B) {
	anchor_A = _to_local(A, p_anchor_A);
	anchor_B = _to_local(B, p_anchor_B);
	// The spring is relaxed at the distance it is made with, until a rest length is set.
	rest_length = p_anchor_A.distance_to(p_anchor_B);
}

bool DampedSpringJoint2DSW::setup(real_t p_step) {
	if (!_can_solve()) {
		return false;
	}
	rA = _offset(A, anchor_A);
	rB = _offset(B, anchor_B);
	Vector2 delta = (origin(B) + rB) - (origin(A) + rA);
	real_t dist = delta.length();
	// Coinciding anchors give no direction; a fixed unit vector stands in and avoids dividing by
	// zero.
	n = dist > CMP_EPSILON ? delta / dist : Vector2(0, 1);

	// The lever arms of an impulse along n. k is how much the relative speed along n changes per
	// unit of impulse, and n_mass is its inverse.
	real_t cA = rA.cross(n), cB = rB.cross(n);
	real_t k = inv_mass(A) + inv_mass(B) + inv_inertia(A) * cA * cA + inv_inertia(B) * cB * cB;
	if (!(k > 0)) {
		return false;
	}
	n_mass = 1.0f / k;
	target_vrn = 0;
	// The share of the relative speed along the axis that damping takes in
	// one step: exact for a damper between two point masses.
	v_coef = 1.0f - Math::exp(-damping * p_step * k);

	// Applied once per step, not in each solve pass. With a rest length of 10, a distance of 12
	// and a stiffness of 20 the force is -40, which pulls B towards A.
	real_t force = CLAMP((rest_length - dist) * stiffness, -max_force, max_force);
	apply_impulses(A, B, rA, rB, n * (force * p_step));
	return true;
}

void DampedSpringJoint2DSW::solve(real_t p_step) {
	real_t vrn = (velocity_at(B, rB) - velocity_at(A, rA)).dot(n);
	// Damping must not compound over the passes. With v_coef 0.1 and a speed of 10, the first pass
	// takes 1 and sets the target to 9. If nothing else disturbs the bodies, the next pass finds 9
	// and changes nothing; otherwise it damps only the difference.
	real_t v_damp = (target_vrn - vrn) * v_coef;
	target_vrn = vrn + v_damp;
	apply_impulses(A, B, rA, rB, n * (v_damp * n_mass));
}

void DampedSpringJoint2DSW::set_param(DampedStringParam p_param, real_t p_value) {
	switch (p_param) {
		case DAMPED_STRING_REST_LENGTH:
			FAIL_COND_MSG(!param_ok(p_value) || p_value > 1e9f, "A spring's rest length must be finite and not negative.");
			rest_length = p_value;
			break;
		case DAMPED_STRING_STIFFNESS:
			FAIL_COND_MSG(!param_ok(p_value), "A spring's stiffness must be finite and not negative.");
			stiffness = p_value;
			break;
		case DAMPED_STRING_DAMPING:
			FAIL_COND_MSG(!param_ok(p_value), "A spring's damping must be finite and not negative.");
			damping = p_value;
			break;
		default:
			FAIL_MSG("Unknown damped spring parameter.");
	}
	wakeup_bodies();
}

real_t DampedSpringJoint2DSW::get_param(DampedStringParam p_param) const {
	switch (p_param) {
		case DAMPED_STRING_REST_LENGTH:
			return rest_length;
		case DAMPED_STRING_STIFFNESS:
			return stiffness;
		case DAMPED_STRING_DAMPING:
			return damping;
		default:
			FAIL_V_MSG(0, "Unknown damped spring parameter.");
	}
}
