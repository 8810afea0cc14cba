// The body view's contact getters; the script methods are bound on its base.
#include "servers/physics_2d/physics_2d_direct_body_state_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

Vector2 Physics2DDirectBodyStateSW::get_contact_local_position(int p_idx) const {
	// The contact getters share one pattern: check that the body still exists, then the index
	// against its current contact count, and give a neutral value when either fails.
	BODY_OR_FAIL_V(Vector2());
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).local_pos;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_idx) const {
	BODY_OR_FAIL_V(Vector2());
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).local_normal;
}

int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_idx) const {
	// A failure gives -1, which cannot be mistaken for a shape index.
	BODY_OR_FAIL_V(-1);
	FAIL_INDEX_V(p_idx, body->get_contact_count(), -1);
	return body->get_contact(p_idx).local_shape;
}

RID Physics2DDirectBodyStateSW::get_contact_collider(int p_idx) const {
	BODY_OR_FAIL_V(RID());
	FAIL_INDEX_V(p_idx, body->get_contact_count(), RID());
	return body->get_contact(p_idx).collider;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_position(int p_idx) const {
	BODY_OR_FAIL_V(Vector2());
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).collider_pos;
}

int64_t Physics2DDirectBodyStateSW::get_contact_collider_id(int p_idx) const {
	// A failed lookup gives the id 0, the value the server also uses for a null receiver object.
	BODY_OR_FAIL_V(0);
	FAIL_INDEX_V(p_idx, body->get_contact_count(), 0);
	// The cast only fits the id to the signed type that the base class declares.
	return (int64_t)body->get_contact(p_idx).collider_instance_id;
}

int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_idx) const {
	BODY_OR_FAIL_V(0);
	FAIL_INDEX_V(p_idx, body->get_contact_count(), 0);
	return body->get_contact(p_idx).collider_shape;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_idx) const {
	BODY_OR_FAIL_V(Vector2());
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).collider_velocity_at_pos;
}

Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	// The space's queries are reached through the body, so both the body and its space must exist;
	// a body outside any space has nothing to query and gives null.
	BODY_OR_FAIL_V(nullptr);
	FAIL_COND_V(!body->get_space(), nullptr);
	return body->get_space()->get_direct_state();
}
