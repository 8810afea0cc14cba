// BodyPair2DSW: the contact constraint between one shape of each of two
// bodies. It keeps up to two contacts from step to step; a contact found
// again near where it was inherits its accumulated impulses (warm starting).
// All contact maths is relative to A's origin, to keep magnitudes small far
// from the world origin.
#pragma once

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Space2DSW;
class BodyPairIslandSolver2DSW;

class BodyPair2DSW : public Constraint2DSW {
	enum {
		MAX_CONTACTS = 2
	};

	Body2DSW *A;
	Body2DSW *B;
	Body2DSW *_arr[2]; // The same two, as the constraint's body list.

	int shape_A;
	int shape_B;

	Space2DSW *space;

	struct Contact {
		Vector2 position;
		Vector2 normal;
		Vector2 local_A, local_B;
		real_t acc_normal_impulse; // Accumulated normal impulse (Pn).
		real_t acc_tangent_impulse; // Accumulated tangent impulse (Pt).
		real_t acc_bias_impulse; // Accumulated normal impulse for position bias (Pnb).
		real_t mass_normal, mass_tangent;
		real_t bias;
		real_t depth;
		bool active;
		Vector2 rA, rB;
		bool reused;
		real_t bounce;
	};

	Vector2 offset_B; // B's origin minus A's origin.
	Vector2 sep_axis;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;

	friend class BodyPairIslandSolver2DSW;

	static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self);
	void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);
	void _validate_contacts();
	bool _test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B, int p_shape_B, const Transform2D &p_xform_B,
			bool p_swap_result = false);

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	_FORCE_INLINE_ bool is_colliding() const { return collided; }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW() override;
};

// Solves an island made only of body pairs with the same sequence of
// impulses as BodyPair2DSW::solve, contact by contact, but on packed copies:
// the bodies' velocities and mass terms in one array and the active contacts
// (with their lever arms crossed with the normal and tangent ahead) in
// another, so the iterations stream through memory instead of chasing
// pointers. The results go back to the bodies and the contacts at the end.
//
// The pairs are solved in a fixed order, by their bodies' creation order,
// newest first (pairs of the same two bodies keep the island's order): the
// island walk's order follows when pairs happened to be made, so a tiny
// difference in a step would reorder the solve and send a settling stack a
// different way. With bodies made bottom up, as piles usually are, newest
// first also solves from the top down, which lets a tall stack settle in
// far fewer steps.
class BodyPairIslandSolver2DSW {
	struct SolverBody {
		Vector2 linear_velocity;
		real_t angular_velocity;
		Vector2 biased_linear_velocity;
		real_t biased_angular_velocity;
		real_t inv_mass;
		real_t inv_inertia;
	};
	struct SolverContact {
		uint32_t a, b; // Body slots.
		Vector2 normal, tangent;
		// The lever arms' cross products with the normal and the tangent.
		real_t rn_A, rn_B, rt_A, rt_B;
		real_t mass_normal, mass_tangent;
		real_t bias, bounce, friction;
		real_t acc_normal_impulse, acc_tangent_impulse, acc_bias_impulse;
	};
	std::vector<SolverBody> bodies;
	std::vector<Body2DSW *> body_sources;
	std::vector<SolverContact> contacts;
	std::vector<BodyPair2DSW::Contact *> contact_sources;
	struct Order {
		uint64_t key;
		BodyPair2DSW *pair;
	};
	std::vector<Order> order, order_scratch;
	uint64_t pass = 0;

	void _sort_order();

	uint32_t _slot_of(Body2DSW *p_body);

public:
	// False when a constraint is not a body pair: the caller solves those
	// constraints itself, one by one.
	static bool can_solve(Constraint2DSW *const *p_constraints, uint32_t p_count);
	void solve(Constraint2DSW *const *p_constraints, uint32_t p_count, int p_iterations);
};
