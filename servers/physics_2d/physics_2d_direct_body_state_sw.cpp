// The body view's contact getters and its script methods.
#include "servers/physics_2d/physics_2d_direct_body_state_sw.h"

#include "core/object/class_db.h"

Vector2 Physics2DDirectBodyStateSW::get_contact_local_position(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).local_pos;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).local_normal;
}

int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), -1);
	return body->get_contact(p_idx).local_shape;
}

RID Physics2DDirectBodyStateSW::get_contact_collider(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), RID());
	return body->get_contact(p_idx).collider;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_position(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).collider_pos;
}

int64_t Physics2DDirectBodyStateSW::get_contact_collider_id(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), 0);
	return (int64_t)body->get_contact(p_idx).collider_instance_id;
}

int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), 0);
	return body->get_contact(p_idx).collider_shape;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_idx) const {
	FAIL_INDEX_V(p_idx, body->get_contact_count(), Vector2());
	return body->get_contact(p_idx).collider_velocity_at_pos;
}

void Physics2DDirectBodyStateSW::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_total_gravity"), &Physics2DDirectBodyStateSW::get_total_gravity);
	ClassDB::bind_method(ZV_METHOD("get_total_linear_damp"), &Physics2DDirectBodyStateSW::get_total_linear_damp);
	ClassDB::bind_method(ZV_METHOD("get_total_angular_damp"), &Physics2DDirectBodyStateSW::get_total_angular_damp);
	ClassDB::bind_method(ZV_METHOD("get_inverse_mass"), &Physics2DDirectBodyStateSW::get_inverse_mass);
	ClassDB::bind_method(ZV_METHOD("get_inverse_inertia"), &Physics2DDirectBodyStateSW::get_inverse_inertia);
	ClassDB::bind_method(ZV_METHOD("set_linear_velocity", "velocity"), &Physics2DDirectBodyStateSW::set_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("get_linear_velocity"), &Physics2DDirectBodyStateSW::get_linear_velocity);
	ClassDB::bind_method(ZV_METHOD("set_angular_velocity", "velocity"), &Physics2DDirectBodyStateSW::set_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("get_angular_velocity"), &Physics2DDirectBodyStateSW::get_angular_velocity);
	ClassDB::bind_method(ZV_METHOD("set_transform", "transform"), &Physics2DDirectBodyStateSW::set_transform);
	ClassDB::bind_method(ZV_METHOD("get_transform"), &Physics2DDirectBodyStateSW::get_transform);
	ClassDB::bind_method(ZV_METHOD("add_central_force", "force"), &Physics2DDirectBodyStateSW::add_central_force);
	ClassDB::bind_method(ZV_METHOD("add_force", "offset", "force"), &Physics2DDirectBodyStateSW::add_force);
	ClassDB::bind_method(ZV_METHOD("add_torque", "torque"), &Physics2DDirectBodyStateSW::add_torque);
	ClassDB::bind_method(ZV_METHOD("apply_central_impulse", "impulse"), &Physics2DDirectBodyStateSW::apply_central_impulse);
	ClassDB::bind_method(ZV_METHOD("apply_torque_impulse", "impulse"), &Physics2DDirectBodyStateSW::apply_torque_impulse);
	ClassDB::bind_method(ZV_METHOD("set_sleep_state", "enabled"), &Physics2DDirectBodyStateSW::set_sleep_state);
	ClassDB::bind_method(ZV_METHOD("is_sleeping"), &Physics2DDirectBodyStateSW::is_sleeping);
	ClassDB::bind_method(ZV_METHOD("get_contact_count"), &Physics2DDirectBodyStateSW::get_contact_count);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_position", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_local_position);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_normal", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_local_normal);
	ClassDB::bind_method(ZV_METHOD("get_contact_local_shape", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_local_shape);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_collider);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_position", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_collider_position);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_id", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_collider_id);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_shape", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_collider_shape);
	ClassDB::bind_method(ZV_METHOD("get_contact_collider_velocity_at_position", "contact_idx"), &Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_position);
	ClassDB::bind_method(ZV_METHOD("get_step"), &Physics2DDirectBodyStateSW::get_step);
}
