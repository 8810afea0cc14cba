// Step2DSW: one step of a space, in a fixed order: mass updates, force
// integration, islands, constraint set-up, solving, velocity integration and
// sleeping. The island and constraint lists are kept between steps so a
// steady scene allocates nothing per step.
#pragma once

#include "core/typedefs.h"
#include "servers/physics_2d/body_pair_2d_sw.h"

#include <cstdint>
#include <vector>

class Space2DSW;
class Constraint2DSW;

class Step2DSW {
	uint64_t _step = 1;

	// Islands as ranges of one flat list, bodies and constraints alike.
	std::vector<Body2DSW *> island_bodies;
	std::vector<uint32_t> island_body_start;
	std::vector<Constraint2DSW *> island_constraints;
	std::vector<uint32_t> island_constraint_start;
	std::vector<Body2DSW *> stack;
	BodyPairIslandSolver2DSW pair_solver;

	void _populate_island(Body2DSW *p_body);

public:
	void step(Space2DSW *p_space, real_t p_delta, int p_iterations);
};
