// The space queries given a shape's RID: the shape is looked up in the
// server's shapes and the query run as for a shape given directly.
#include "servers/physics_2d/space_2d_sw.h"

bool Physics2DDirectSpaceStateSW::is_locked() const {
	// Lets a caller ask first: the server refuses to hand out this state while the space is
	// locked.
	return space->is_locked();
}

const Shape2DSW *Physics2DDirectSpaceStateSW::_shape(RID p_shape) const {
	// The pointer to the server's shape table is filled in by space_create. A space made in
	// another way has none and can look up no RID.
	FAIL_COND_V_MSG(!shapes, nullptr, "This space belongs to no server.");
	const Shape2DSW *shape = shapes->getornull(p_shape);
	FAIL_COND_V_MSG(!shape, nullptr, "No shape with this RID.");
	return shape;
}

int Physics2DDirectSpaceStateSW::intersect_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		Physics2DShapeResult *r_results, int p_result_max, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	const Shape2DSW *shape = _shape(p_shape);
	// _shape has already reported the reason, so the query just gives its empty answer. r_results
	// is left as it was.
	if (!shape) {
		return 0;
	}
	// The first argument is now a shape pointer, which selects the other overload rather than
	// calling this one again.
	return intersect_shape(shape, p_xform, p_motion, p_margin, r_results, p_result_max, p_exclude, p_collision_mask, p_collide_with_bodies,
			p_collide_with_areas);
}

bool Physics2DDirectSpaceStateSW::cast_motion(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, real_t &r_closest_safe,
		real_t &r_closest_unsafe, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	const Shape2DSW *shape = _shape(p_shape);
	if (!shape) {
		// On a failed lookup neither r_closest_safe nor r_closest_unsafe is written, so the return
		// value must be checked before they are read.
		return false;
	}
	return cast_motion(shape, p_xform, p_motion, p_margin, r_closest_safe, r_closest_unsafe, p_exclude, p_collision_mask, p_collide_with_bodies,
			p_collide_with_areas);
}

bool Physics2DDirectSpaceStateSW::collide_shape(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin, Vector2 *r_results,
		int p_result_max, int &r_result_count, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	// Cleared before the lookup, so a bad RID leaves a count of 0 and not the caller's old value.
	r_result_count = 0;
	const Shape2DSW *shape = _shape(p_shape);
	if (!shape) {
		return false;
	}
	return collide_shape(shape, p_xform, p_motion, p_margin, r_results, p_result_max, r_result_count, p_exclude, p_collision_mask, p_collide_with_bodies,
			p_collide_with_areas);
}

bool Physics2DDirectSpaceStateSW::rest_info(RID p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
		Physics2DShapeRestInfo &r_info, const std::vector<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	const Shape2DSW *shape = _shape(p_shape);
	if (!shape) {
		// r_info is untouched in this case.
		return false;
	}
	return rest_info(shape, p_xform, p_motion, p_margin, r_info, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas);
}
