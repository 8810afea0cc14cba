// The space step. Islands are found by a depth-first walk over constraints
// (contacts and joints alike); static and kinematic bodies end the walk, so
// they never join two islands.
#include "servers/physics_2d/step_2d_sw.h"

#include "core/os/os.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

using namespace Physics2D;

static uint64_t now_usec() {
	OS *os = OS::get_singleton();
	return os ? os->get_ticks_usec() : 0;
}

static _FORCE_INLINE_ bool joins_islands(const Body2DSW *p_body) {
	return p_body->get_mode() == BODY_MODE_RIGID || p_body->get_mode() == BODY_MODE_CHARACTER;
}

void Step2DSW::_populate_island(Body2DSW *p_body) {
	// An explicit stack: a long chain of touching bodies must not exhaust the
	// native one.
	stack.clear();
	p_body->set_island_step(_step);
	stack.push_back(p_body);
	while (!stack.empty()) {
		Body2DSW *b = stack.back();
		stack.pop_back();
		island_bodies.push_back(b);
		for (const auto &e : b->get_constraints()) {
			Constraint2DSW *c = e.first;
			if (c->get_island_step() == _step) {
				continue;
			}
			c->set_island_step(_step);
			island_constraints.push_back(c);
			for (int i = 0; i < c->get_body_count(); i++) {
				if (i == e.second) {
					continue;
				}
				Body2DSW *other = c->get_body_ptr()[i];
				// A joint may bind a body of another space (or none): that body
				// is not this step's.
				if (other->get_island_step() == _step || !joins_islands(other) || other->get_space() != b->get_space()) {
					continue;
				}
				other->set_island_step(_step);
				stack.push_back(other);
			}
		}
	}
}

void Step2DSW::step(Space2DSW *p_space, real_t p_delta, int p_iterations) {
	p_space->lock();

	// 1. Mass updates.
	std::vector<Body2DSW *> &mass_list = p_space->get_mass_query_list();
	for (Body2DSW *b : mass_list) {
		b->update_inertias();
	}
	p_space->clear_mass_query_list();

	uint64_t profile_begin = now_usec();
	uint64_t profile_end;

	// 2. Forces. A body woken during the walk (a kinematic touching a sleeper)
	// joins the list's end and is integrated too.
	std::vector<Body2DSW *> &body_list = p_space->get_active_body_list();
	int active_count = 0;
	p_space->get_broadphase()->begin_motion_batch();
	for (size_t i = 0; i < body_list.size(); i++) {
		body_list[i]->integrate_forces(p_delta);
		active_count++;
	}
	p_space->get_broadphase()->end_motion_batch();
	p_space->set_active_objects(active_count);

	profile_end = now_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_end - profile_begin);
	profile_begin = profile_end;

	// 3. Islands.
	island_bodies.clear();
	island_body_start.clear();
	island_constraints.clear();
	island_constraint_start.clear();
	int island_count = 0;
	for (size_t i = 0; i < body_list.size(); i++) {
		Body2DSW *b = body_list[i];
		if (b->get_island_step() == _step) {
			continue;
		}
		island_body_start.push_back((uint32_t)island_bodies.size());
		island_constraint_start.push_back((uint32_t)island_constraints.size());
		_populate_island(b);
		if (island_constraints.size() > island_constraint_start.back()) {
			island_count++;
		}
	}
	p_space->set_island_count(island_count);
	int body_islands = (int)island_body_start.size();

	// Moved areas: their pairs form islands of their own (set up, never solved).
	std::vector<Area2DSW *> &moved = p_space->get_moved_area_list();
	while (!moved.empty()) {
		Area2DSW *a = moved.back();
		for (Constraint2DSW *c : a->get_constraints()) {
			if (c->get_island_step() == _step) {
				continue;
			}
			c->set_island_step(_step);
			island_constraints.push_back(c);
		}
		p_space->area_remove_from_moved_list(a);
	}
	island_body_start.push_back((uint32_t)island_bodies.size());
	island_constraint_start.push_back((uint32_t)island_constraints.size());

	profile_end = now_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_end - profile_begin);
	profile_begin = profile_end;

	// 4. Set-up: constraints that need no solving leave their island's list.
	{
		size_t write = 0;
		uint32_t start = 0;
		std::vector<uint32_t> &starts = island_constraint_start;
		for (size_t isl = 0; isl + 1 < starts.size(); isl++) {
			uint32_t end = starts[isl + 1];
			uint32_t new_start = (uint32_t)write;
			for (uint32_t k = start; k < end; k++) {
				Constraint2DSW *c = island_constraints[k];
				if (c->setup(p_delta)) {
					island_constraints[write++] = c;
				}
			}
			start = end;
			starts[isl] = new_start;
		}
		// Moved-area islands are set up only.
		for (uint32_t k = start; k < (uint32_t)island_constraints.size(); k++) {
			island_constraints[k]->setup(p_delta);
		}
		starts.back() = (uint32_t)write;
		island_constraints.resize(write);
	}

	profile_end = now_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_end - profile_begin);
	profile_begin = profile_end;

	// 5. Solve, island by island: contacts and joints (area pairs need no solving).
	for (int isl = 0; isl < body_islands; isl++) {
		uint32_t s = island_constraint_start[isl];
		uint32_t e = island_constraint_start[isl + 1];
		if (s == e) {
			continue;
		}
		if (BodyPairIslandSolver2DSW::can_solve(&island_constraints[s], e - s)) {
			pair_solver.solve(&island_constraints[s], e - s, p_iterations);
			continue;
		}
		for (int it = 0; it < p_iterations; it++) {
			for (uint32_t k = s; k < e; k++) {
				Constraint2DSW *c = island_constraints[k];
				// Contacts are nearly all there is to solve: called directly.
				if (c->kind == Constraint2DSW::KIND_BODY_PAIR) {
					static_cast<BodyPair2DSW *>(c)->BodyPair2DSW::solve(p_delta);
				} else {
					c->solve(p_delta);
				}
			}
		}
	}

	profile_end = now_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_end - profile_begin);
	profile_begin = profile_end;

	// 6. Velocities. Kinematic bodies at rest leave the active list here, so
	// the island lists (not the active list) are walked.
	p_space->get_broadphase()->begin_motion_batch();
	for (int isl = 0; isl < body_islands; isl++) {
		for (uint32_t k = island_body_start[isl]; k < island_body_start[isl + 1]; k++) {
			island_bodies[k]->integrate_velocities(p_delta);
		}
	}
	p_space->get_broadphase()->end_motion_batch();

	profile_end = now_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_end - profile_begin);

	// 7. Sleep: an island sleeps whole or stays awake whole.
	for (int isl = 0; isl < body_islands; isl++) {
		uint32_t s = island_body_start[isl];
		uint32_t e = island_body_start[isl + 1];
		bool all_sleep = true;
		for (uint32_t k = s; k < e; k++) {
			Body2DSW *b = island_bodies[k];
			if (!joins_islands(b)) {
				continue;
			}
			if (!b->sleep_test(p_delta)) {
				all_sleep = false;
			}
		}
		for (uint32_t k = s; k < e; k++) {
			Body2DSW *b = island_bodies[k];
			if (joins_islands(b)) {
				b->set_active(!all_sleep);
			}
		}
	}

	p_space->unlock();
	_step++;
}
