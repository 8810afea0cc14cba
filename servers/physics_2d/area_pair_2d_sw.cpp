// Area membership and monitor counts, changed on the edges of an overlap.
#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"

using namespace Physics2D;

// Turns a per-step overlap test into start and end events for body-area and area-area pairs. Each
// setup() tests the two shapes and hands the result to track_overlap(), which compares it with the
// pair's colliding flag and calls _start() or _end() only on a change. _start() records in flags
// what it did, and _end() reads those flags instead of the area's current settings. Nothing is
// left for a solver, so setup() returns false.
static bool shapes_overlap(CollisionObject2DSW *p_a, int p_shape_a, CollisionObject2DSW *p_b, int p_shape_b) {
	if (p_a->is_shape_set_as_disabled(p_shape_a) || p_b->is_shape_set_as_disabled(p_shape_b) || !p_a->test_collision_mask(p_b)) {
		return false;
	}
	return CollisionSolver2DSW::solve(p_a->get_shape(p_shape_a), p_a->get_transform() * p_a->get_shape_transform(p_shape_a), Vector2(),
			p_b->get_shape(p_shape_b), p_b->get_transform() * p_b->get_shape_transform(p_shape_b), Vector2(), nullptr, nullptr);
}

// Starts or ends the pair's membership when its overlap changes.
template <class T>
void track_overlap(T *p_pair, bool p_overlap) {
	// Results over four steps of no, yes, yes, no give one _start() in the second step and one
	// _end() in the fourth.
	if (p_overlap != p_pair->colliding) {
		if (p_overlap) {
			p_pair->_start();
		} else {
			p_pair->_end();
		}
		p_pair->colliding = p_overlap;
	}
}

void AreaPair2DSW::_start() {
	// The mode is sampled once, here. If it is changed to disabled during the overlap, _end()
	// still removes the area from the body.
	added_to_body = area->get_space_override_mode() != AREA_SPACE_OVERRIDE_DISABLED;
	if (added_to_body) {
		// The body counts references per area, so two overlapping shape pairs of the same body and
		// area need two ends before the area leaves it.
		body->add_area(area);
	}
	counted_in_monitor = area->has_monitor_callback();
	if (counted_in_monitor) {
		area->add_body_to_query(body, body_shape, area_shape);
	}
}

void AreaPair2DSW::_end() {
	if (added_to_body) {
		body->remove_area(area);
		added_to_body = false;
	}
	if (counted_in_monitor) {
		area->remove_body_from_query(body, body_shape, area_shape);
		counted_in_monitor = false;
	}
}

bool AreaPair2DSW::setup(real_t p_step) {
	track_overlap(this, shapes_overlap(body, body_shape, area, area_shape));
	return false;
}

// The base gets the address of the body member before that member is assigned, so it may keep the
// address but must not read through it while constructing.
AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape) :
		Constraint2DSW(KIND_AREA_PAIR, &body, 1) {
	body = p_body;
	area = p_area;
	body_shape = p_body_shape;
	area_shape = p_area_shape;
	body->add_constraint(this, 0);
	area->add_constraint(this);
	if (body->get_mode() == BODY_MODE_KINEMATIC) {
		// A kinematic body at rest is never stepped; wake it to have its overlap checked.
		body->set_active(true);
	}
}

AreaPair2DSW::~AreaPair2DSW() {
	// Must come before the detaching below, and while both objects are alive, since _end() calls
	// into the body and the area.
	if (colliding) {
		_end();
	}
	body->remove_constraint(this);
	area->remove_constraint(this);
}

void Area2Pair2DSW::_start() {
	// The two directions are decided separately: if only area_b has a callback and area_a is
	// monitorable, area_b counts area_a and area_a counts nothing.
	counted_in_b = area_b->has_area_monitor_callback() && area_a->is_monitorable();
	if (counted_in_b) {
		area_b->add_area_to_query(area_a, shape_a, shape_b);
	}
	counted_in_a = area_a->has_area_monitor_callback() && area_b->is_monitorable();
	if (counted_in_a) {
		area_a->add_area_to_query(area_b, shape_b, shape_a);
	}
}

void Area2Pair2DSW::_end() {
	// Tests the recorded flag, so a callback or monitorable setting changed during the overlap
	// cannot leave a start without its end.
	if (counted_in_b) {
		area_b->remove_area_from_query(area_a, shape_a, shape_b);
		counted_in_b = false;
	}
	if (counted_in_a) {
		area_a->remove_area_from_query(area_b, shape_b, shape_a);
		counted_in_a = false;
	}
}

bool Area2Pair2DSW::setup(real_t p_step) {
	track_overlap(this, shapes_overlap(area_a, shape_a, area_b, shape_b));
	return false;
}

// Hands the base no bodies, unlike the body pair, and attaches itself to both areas.
Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b) :
		Constraint2DSW(KIND_AREA2_PAIR) {
	area_a = p_area_a;
	area_b = p_area_b;
	shape_a = p_shape_a;
	shape_b = p_shape_b;
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2Pair2DSW::~Area2Pair2DSW() {
	if (colliding) {
		_end();
	}
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
