// Constraint2DSW: what the space step solves between bodies. Pair
// constraints come and go with the broad phase; each knows its bodies and is
// listed in every body it binds, at the index the body sees it under.
#pragma once

#include "core/typedefs.h"

#include <cstdint>

class Body2DSW;

class Constraint2DSW {
	Body2DSW **bodies;
	int body_count;
	uint64_t island_step = 0;
	bool disabled_collisions_between_bodies = true;

protected:
	// A joint whose body is freed keeps fewer bodies (or none).
	_FORCE_INLINE_ void _set_bodies(Body2DSW **p_bodies, int p_count) {
		bodies = p_bodies;
		body_count = p_count;
	}

public:
	enum Kind {
		KIND_BODY_PAIR,
		KIND_AREA_PAIR,
		KIND_AREA2_PAIR,
		KIND_JOINT,
	};
	const Kind kind;

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ Body2DSW **get_body_ptr() const { return bodies; }
	_FORCE_INLINE_ int get_body_count() const { return body_count; }
	_FORCE_INLINE_ void disable_collisions_between_bodies(bool p_disabled) { disabled_collisions_between_bodies = p_disabled; }
	_FORCE_INLINE_ bool is_disabled_collisions_between_bodies() const { return disabled_collisions_between_bodies; }

	// True when this step must solve the constraint.
	virtual bool setup(real_t p_step) = 0;
	virtual void solve(real_t p_step) = 0;

	Constraint2DSW(Kind p_kind, Body2DSW **p_bodies = nullptr, int p_body_count = 0) :
			bodies(p_bodies), body_count(p_body_count), kind(p_kind) {}
	virtual ~Constraint2DSW() {}
};
