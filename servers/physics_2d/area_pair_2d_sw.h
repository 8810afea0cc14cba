// AreaPair2DSW (a body's shape in an area's shape) and Area2Pair2DSW (two
// areas' shapes): membership and monitor reports. Membership changes only
// when the overlap starts or ends, and a pair destroyed while overlapping
// undoes exactly what its start did.
#pragma once

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class AreaPair2DSW : public Constraint2DSW {
	Body2DSW *body;
	Area2DSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;
	// What the start of the overlap did, so its end undoes just that.
	bool added_to_body = false;
	bool counted_in_monitor = false;

	void _start();
	void _end();
	template <class T>
	friend void track_overlap(T *p_pair, bool p_overlap);

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override {}

	AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
	~AreaPair2DSW() override;
};

class Area2Pair2DSW : public Constraint2DSW {
	Area2DSW *area_a;
	Area2DSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;
	bool counted_in_a = false;
	bool counted_in_b = false;

	void _start();
	void _end();
	template <class T>
	friend void track_overlap(T *p_pair, bool p_overlap);

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override {}

	Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
	~Area2Pair2DSW() override;
};
