// The built-in server's command surface: handle checks, then the object.
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/config/project_settings.h"
#include "core/object/script_debugger.h"
#include "servers/physics_2d/constraint_2d_sw.h"

#include <algorithm>

using namespace Physics2D;

// Declares m_var in the calling scope and returns from the calling function when the handle is
// unknown. It expands to two statements, so it cannot be the body of an if without braces.
#define GET_OR_FAIL(m_var, m_owner, m_rid) \
	auto *m_var = m_owner.getornull(m_rid); \
	FAIL_COND(!m_var)
// The same for functions with a result: m_ret is returned for an unknown handle.
#define GET_OR_FAIL_V(m_var, m_owner, m_rid, m_ret) \
	auto *m_var = m_owner.getornull(m_rid); \
	FAIL_COND_V(!m_var, m_ret)

Physics2DServerSW::Physics2DServerSW() {
}

Physics2DServerSW::~Physics2DServerSW() {
	// Calling finish earlier is allowed; it leaves null pointers behind, so this second call
	// releases nothing twice.
	finish();
}

RID Physics2DServerSW::_shape_create(Shape2DSW *p_shape) {
	// From here the shape is reached by its RID and lives until free is called with it. Bodies and
	// areas only refer to it.
	RID id = shape_owner.make_rid(p_shape);
	return id;
}

RID Physics2DServerSW::line_shape_create() {
	return _shape_create(new LineShape2DSW);
}
RID Physics2DServerSW::ray_shape_create() {
	return _shape_create(new RayShape2DSW);
}
RID Physics2DServerSW::segment_shape_create() {
	return _shape_create(new SegmentShape2DSW);
}
RID Physics2DServerSW::circle_shape_create() {
	return _shape_create(new CircleShape2DSW);
}
RID Physics2DServerSW::rectangle_shape_create() {
	return _shape_create(new RectangleShape2DSW);
}
RID Physics2DServerSW::capsule_shape_create() {
	return _shape_create(new CapsuleShape2DSW);
}
RID Physics2DServerSW::convex_polygon_shape_create() {
	return _shape_create(new ConvexPolygonShape2DSW);
}
RID Physics2DServerSW::concave_polygon_shape_create() {
	return _shape_create(new ConcavePolygonShape2DSW);
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	GET_OR_FAIL(shape, shape_owner, p_shape);
	shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	GET_OR_FAIL(shape, shape_owner, p_shape);
	// The negated range test also refuses NaN, which would pass a plain check for values below 0
	// or above 1.
	FAIL_COND_MSG(!(p_bias >= 0 && p_bias <= 1), "A solver bias must be between 0 and 1.");
	shape->set_custom_bias(p_bias);
}

Physics2DServer::ShapeType Physics2DServerSW::shape_get_type(RID p_shape) const {
	GET_OR_FAIL_V(shape, shape_owner, p_shape, SHAPE_CUSTOM);
	return (ShapeType)shape->get_type();
}

Variant Physics2DServerSW::shape_get_data(RID p_shape) const {
	GET_OR_FAIL_V(shape, shape_owner, p_shape, Variant());
	// A shape that was created but given no data yet has nothing to return.
	FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

/* Spaces */

RID Physics2DServerSW::space_create() {
	Space2DSW *space = new Space2DSW;
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	// This may still be null when init has not run; step and flush_queries hand the state over
	// again before they use the space.
	space->set_direct_body_state(direct_state);
	// Lets the space's queries turn shape RIDs into shapes. The table belongs to the server, so
	// the server must outlive its spaces.
	space->get_direct_state()->shapes = &shape_owner;
	// The default area: gravity and damping everywhere in the space, from the
	// project's defaults until the scene's world sets them.
	RID area_id = area_create();
	// Made through area_create, so it has an RID of its own, which freeing the space needs.
	// Callers reach it by the space's RID instead, through _get_area.
	Area2DSW *area = area_owner.getornull(area_id);
	space->set_default_area(area);
	area->set_space(space);
	// Without a ProjectSettings instance the built-in default is used directly, so a space can be
	// made on its own.
	auto setting = [](const char *p_name, const Variant &p_default) {
		return ProjectSettings::get_singleton() ? GLOBAL_DEF(p_name, p_default) : p_default;
	};
	area->set_param(AREA_PARAM_GRAVITY, setting("physics/2d/default_gravity", 98));
	area->set_param(AREA_PARAM_GRAVITY_VECTOR, setting("physics/2d/default_gravity_vector", Vector2(0, 1)));
	area->set_param(AREA_PARAM_LINEAR_DAMP, setting("physics/2d/default_linear_damp", 0.1));
	area->set_param(AREA_PARAM_ANGULAR_DAMP, setting("physics/2d/default_angular_damp", 1.0));
	return id;
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	GET_OR_FAIL(space, space_owner, p_space);
	// The search keeps each space in the list at most once; a duplicate would be stepped twice per
	// step. Repeating a call with the same value changes nothing.
	auto it = std::find(active_spaces.begin(), active_spaces.end(), space);
	if (p_active && it == active_spaces.end()) {
		active_spaces.push_back(space);
	} else if (!p_active && it != active_spaces.end()) {
		active_spaces.erase(it);
	}
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
	GET_OR_FAIL_V(space, space_owner, p_space, false);
	return std::find(active_spaces.begin(), active_spaces.end(), space) != active_spaces.end();
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	GET_OR_FAIL(space, space_owner, p_space);
	space->set_param(p_param, p_value);
}

real_t Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	GET_OR_FAIL_V(space, space_owner, p_space, 0);
	return space->get_param(p_param);
}

Physics2DDirectSpaceStateSW *Physics2DServerSW::space_get_direct_state(RID p_space) {
	GET_OR_FAIL_V(space, space_owner, p_space, __null);
	// With threads in use, the state is handed out only between sync and end_sync. A locked space
	// is refused in either case, since its contents are in the middle of changing.
	FAIL_COND_V((using_threads && !doing_sync) || space->is_locked(), __null);
	return space->get_direct_state();
}

/* Areas */

Area2DSW *Physics2DServerSW::_get_area(RID p_area) const {
	// A space's RID stands for its default area. The methods that come through here accept either
	// kind of handle; those that look in area_owner directly accept a real area alone.
	Space2DSW *space = space_owner.getornull(p_area);
	if (space) {
		return space->get_default_area();
	}
	return area_owner.getornull(p_area);
}

RID Physics2DServerSW::area_create() {
	Area2DSW *area = new Area2DSW;
	RID rid = area_owner.make_rid(area);
	// The area must know its own RID: area_get_space and the freeing of a space go from objects
	// back to handles.
	area->set_self(rid);
	return rid;
}

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	Area2DSW *area = area_owner.getornull(p_area);
	FAIL_COND(!area);
	Space2DSW *space = nullptr;
	// An empty RID means leaving the current space. An RID that is set but names no space is
	// refused, rather than treated as leaving.
	if (p_space.is_valid()) {
		space = space_owner.getornull(p_space);
		FAIL_COND(!space);
	}
	// Tested before the flush check, so asking for the space the area is already in is accepted
	// even during a flush.
	if (area->get_space() == space) {
		return;
	}
	// During a flush an area may enter a space from none, but not leave or change one.
	FAIL_COND(area->get_space() && flushing_queries);
	area->set_space(space);
}

RID Physics2DServerSW::area_get_space(RID p_area) const {
	Area2DSW *area = _get_area(p_area);
	FAIL_COND_V(!area, RID());
	return area->get_space() ? area->get_space()->get_self() : RID();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	Area2DSW *area = _get_area(p_area);
	FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
	GET_OR_FAIL(area, area_owner, p_area);
	GET_OR_FAIL(shape, shape_owner, p_shape);
	// Adding does not ask for a configured shape, while area_set_shape does, so a shape may be
	// added first and given its data later.
	area->add_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	GET_OR_FAIL(area, area_owner, p_area);
	GET_OR_FAIL(shape, shape_owner, p_shape);
	FAIL_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) {
	GET_OR_FAIL(area, area_owner, p_area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
	GET_OR_FAIL(area, area_owner, p_area);
	FAIL_INDEX(p_shape_idx, area->get_shape_count());
	// Refused during a flush while the area is in a space, because the callbacks being delivered
	// come from that space's overlaps.
	FAIL_COND(area->get_space() && flushing_queries);
	area->set_shape_as_disabled(p_shape_idx, p_disabled);
}

int Physics2DServerSW::area_get_shape_count(RID p_area) const {
	GET_OR_FAIL_V(area, area_owner, p_area, -1);
	return area->get_shape_count();
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	GET_OR_FAIL(area, area_owner, p_area);
	area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
	GET_OR_FAIL(area, area_owner, p_area);
	// Removes the first shape until none is left. The ones behind it move down, so index 0 stays
	// valid as long as the count is not 0.
	while (area->get_shape_count()) {
		area->remove_shape(0);
	}
}

void Physics2DServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
	Area2DSW *area = _get_area(p_area);
	FAIL_COND(!area);
	area->set_instance_id(p_id);
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	Area2DSW *area = _get_area(p_area);
	FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

Variant Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	Area2DSW *area = _get_area(p_area);
	FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Transform2D &p_transform) {
	GET_OR_FAIL(area, area_owner, p_area);
	// All three columns are checked: the two axes and the origin. A determinant of 0 would flatten
	// the area, and such a transform has no inverse.
	FAIL_COND_MSG(!physics_2d_vector_ok(p_transform.elements[0]) || !physics_2d_vector_ok(p_transform.elements[1]) ||
					!physics_2d_vector_ok(p_transform.elements[2]) || p_transform.basis_determinant() == 0,
			"An area's transform must be finite, invertible and within range.");
	area->set_transform(p_transform);
}

Transform2D Physics2DServerSW::area_get_transform(RID p_area) const {
	GET_OR_FAIL_V(area, area_owner, p_area, Transform2D());
	return area->get_transform();
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	GET_OR_FAIL(area, area_owner, p_area);
	FAIL_COND(area->get_space() && flushing_queries);
	area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_collision_layer(RID p_area, uint32_t p_layer) {
	GET_OR_FAIL(area, area_owner, p_area);
	area->set_collision_layer(p_layer);
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	GET_OR_FAIL(area, area_owner, p_area);
	area->set_collision_mask(p_mask);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	// The receiver is kept by instance id and not by pointer, so an object freed later leaves no
	// dangling pointer here. A null receiver becomes id 0.
	area_set_monitor_callback_id(p_area, p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void Physics2DServerSW::area_set_monitor_callback_id(RID p_area, ObjectID p_receiver, const StringName &p_method) {
	GET_OR_FAIL(area, area_owner, p_area);
	// The callback cannot be swapped while a flush may be delivering to it.
	FAIL_COND(area->get_space() && flushing_queries);
	area->set_monitor_callback(p_receiver, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	area_set_area_monitor_callback_id(p_area, p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback_id(RID p_area, ObjectID p_receiver, const StringName &p_method) {
	GET_OR_FAIL(area, area_owner, p_area);
	FAIL_COND(area->get_space() && flushing_queries);
	area->set_area_monitor_callback(p_receiver, p_method);
}

/* Bodies */

RID Physics2DServerSW::body_create() {
	Body2DSW *body = new Body2DSW;
	RID rid = body_owner.make_rid(body);
	// The body is given its own RID but no space; body_set_space places it.
	body->set_self(rid);
	return rid;
}

void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
	GET_OR_FAIL(body, body_owner, p_body);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.getornull(p_space);
		FAIL_COND(!space);
	}
	// Nothing changes when the space is the same, so this passes before the checks that refuse a
	// real change.
	if (body->get_space() == space) {
		return;
	}
	FAIL_COND(body->get_space() && flushing_queries);
	// Leaving would take the body out of lists that the step is working through. A body in no
	// space is not held back by this check.
	FAIL_COND_MSG(body->get_space() && body->get_space()->is_locked(), "A body cannot change spaces while its space steps.");
	body->set_space(space);
}

RID Physics2DServerSW::body_get_space(RID p_body) const {
	GET_OR_FAIL_V(body, body_owner, p_body, RID());
	return body->get_space() ? body->get_space()->get_self() : RID();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	GET_OR_FAIL(body, body_owner, p_body);
	// Of the mode changes, only the one to static is refused during a flush; the others go
	// through.
	FAIL_COND(body->get_space() && flushing_queries && p_mode == BODY_MODE_STATIC);
	body->set_mode(p_mode);
}

BodyMode Physics2DServerSW::body_get_mode(RID p_body) const {
	GET_OR_FAIL_V(body, body_owner, p_body, BODY_MODE_STATIC);
	return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
	GET_OR_FAIL(body, body_owner, p_body);
	GET_OR_FAIL(shape, shape_owner, p_shape);
	body->add_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	GET_OR_FAIL(body, body_owner, p_body);
	GET_OR_FAIL(shape, shape_owner, p_shape);
	// A shape that replaces another is put to use at once, so it must have its data already.
	FAIL_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

int Physics2DServerSW::body_get_shape_count(RID p_body) const {
	GET_OR_FAIL_V(body, body_owner, p_body, -1);
	return body->get_shape_count();
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
	GET_OR_FAIL(body, body_owner, p_body);
	// As for areas, the remaining shapes move down and index 0 is the next to go.
	while (body->get_shape_count()) {
		body->remove_shape(0);
	}
}

void Physics2DServerSW::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
	GET_OR_FAIL(body, body_owner, p_body);
	FAIL_INDEX(p_shape_idx, body->get_shape_count());
	FAIL_COND(body->get_space() && flushing_queries);
	body->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void Physics2DServerSW::body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, real_t p_margin) {
	GET_OR_FAIL(body, body_owner, p_body);
	// The index is checked here, before the body is touched. The margin is passed on as given.
	FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_one_way_collision(p_shape_idx, p_enable, p_margin);
}

void Physics2DServerSW::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_instance_id(p_id);
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
	GET_OR_FAIL(body, body_owner, p_body);
	// The mode may arrive as a plain number cast to the enum, so its range is tested. This relies
	// on the enum's values running without gaps from CCD_MODE_DISABLED to CCD_MODE_CAST_SHAPE.
	FAIL_COND(p_mode < CCD_MODE_DISABLED || p_mode > CCD_MODE_CAST_SHAPE);
	body->set_continuous_collision_detection_mode(p_mode);
}

void Physics2DServerSW::body_set_collision_layer(RID p_body, uint32_t p_layer) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_collision_layer(p_layer);
	// Layers decide what the body may touch, so a sleeping body is woken to meet its new
	// neighbours or lose its old ones.
	body->wakeup();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_collision_mask(p_mask);
	body->wakeup();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_param(p_param, p_value);
}

real_t Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	GET_OR_FAIL_V(body, body_owner, p_body, 0);
	return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_value) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_state(p_state, p_value);
}

Variant Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const {
	GET_OR_FAIL_V(body, body_owner, p_body, Variant());
	return body->get_state(p_state);
}

void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_applied_force(p_force);
	// A sleeping body would not feel the new force, so it is woken. The force and torque commands
	// below do the same.
	body->wakeup();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, real_t p_torque) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_applied_torque(p_torque);
	body->wakeup();
}

Vector2 Physics2DServerSW::body_get_applied_force(RID p_body) const {
	GET_OR_FAIL_V(body, body_owner, p_body, Vector2());
	return body->get_applied_force();
}

real_t Physics2DServerSW::body_get_applied_torque(RID p_body) const {
	GET_OR_FAIL_V(body, body_owner, p_body, 0);
	return body->get_applied_torque();
}

void Physics2DServerSW::body_add_central_force(RID p_body, const Vector2 &p_force) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->add_central_force(p_force);
	body->wakeup();
}

void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->add_force(p_offset, p_force);
	body->wakeup();
}

void Physics2DServerSW::body_add_torque(RID p_body, real_t p_torque) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->add_torque(p_torque);
	body->wakeup();
}

void Physics2DServerSW::body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->apply_central_impulse(p_impulse);
	body->wakeup();
}

void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) {
	GET_OR_FAIL(body, body_owner, p_body);
	// A NaN or infinite impulse would end up in the body's velocity and spread to whatever it
	// touches, so it is stopped here.
	FAIL_COND_MSG(!physics_2d_vector_ok(p_offset) || !physics_2d_vector_ok(p_impulse), "Impulses must be finite.");
	body->apply_impulse(p_offset, p_impulse);
	body->wakeup();
}

void Physics2DServerSW::body_apply_torque_impulse(RID p_body, real_t p_torque) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->apply_torque_impulse(p_torque);
	body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	GET_OR_FAIL(body, body_owner, p_body);
	// The exception is recorded on p_body alone, and the other RID is passed on without a lookup.
	// A joint, in contrast, records it on both of its bodies.
	body->add_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->remove_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_max_contacts_reported(p_contacts);
}

void Physics2DServerSW::body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_contacts_depth_threshold(p_threshold);
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_omit_force_integration(p_omit);
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	// Hands over the instance id, as the area callbacks do, with 0 for a null receiver.
	body_set_force_integration_callback_id(p_body, p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

void Physics2DServerSW::body_set_force_integration_callback_id(RID p_body, ObjectID p_receiver, const StringName &p_method, const Variant &p_udata) {
	GET_OR_FAIL(body, body_owner, p_body);
	body->set_force_integration_callback(p_receiver, p_method, p_udata);
}

Physics2DDirectBodyStateSW *Physics2DServerSW::body_get_direct_state(RID p_body) {
	// The same conditions as for a space's direct state: with threads, only between sync and
	// end_sync, and not while the space is locked. The body must also be in a space.
	FAIL_COND_V((using_threads && !doing_sync), __null);
	GET_OR_FAIL_V(body, body_owner, p_body, __null);
	FAIL_COND_V(!body->get_space(), __null);
	FAIL_COND_V(body->get_space()->is_locked(), __null);
	// The one shared state is pointed at this body, so a result returned earlier now shows this
	// body too. init must have created the state before this is called.
	direct_state->body = body;
	return direct_state;
}

bool Physics2DServerSW::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin,
		Physics2DMotionResult *r_result) {
	GET_OR_FAIL_V(body, body_owner, p_body, false);
	FAIL_COND_V(!body->get_space(), false);
	// The test reads the bodies around this one, which must not be changing in the middle of a
	// step.
	FAIL_COND_V(body->get_space()->is_locked(), false);
	FAIL_COND_V_MSG(!physics_2d_vector_ok(p_motion) || !physics_2d_vector_ok(p_from.elements[2]), false, "A test motion must be finite.");
	// The space does the whole test from p_from, which need not be where the body is now.
	return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia, p_margin, r_result);
}

/* Joints */

bool Physics2DServerSW::_joint_bodies(RID p_body_a, RID p_body_b, Body2DSW *&r_A, Body2DSW *&r_B) const {
	// A null result means the world end, so both are cleared before anything can fail.
	r_A = nullptr;
	r_B = nullptr;
	if (p_body_a.is_valid()) {
		Body2DSW *body_a = body_owner.getornull(p_body_a);
		// A stale RID is an error: treating it as the world would silently pin the other body in
		// place. Only an empty RID means the world.
		FAIL_COND_V(!body_a, false);
		r_A = body_a;
	}
	if (p_body_b.is_valid()) {
		Body2DSW *body_b = body_owner.getornull(p_body_b);
		FAIL_COND_V(!body_b, false);
		r_B = body_b;
	}
	// Two empty ends are also equal, so this test comes first to give the fitting message.
	FAIL_COND_V_MSG(!r_A && !r_B, false, "A joint needs at least one body.");
	FAIL_COND_V_MSG(r_A == r_B, false, "A joint cannot bind a body to itself.");
	return true;
}

RID Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) {
	FAIL_COND_V_MSG(!physics_2d_vector_ok(p_anchor), RID(), "A joint's anchor must be finite and within range.");
	Body2DSW *A, *B;
	if (!_joint_bodies(p_body_a, p_body_b, A, B)) {
		return RID();
	}
	// The constructor enters the joint in its bodies' constraint lists and wakes them. Every check
	// that can refuse must therefore come before it, so that no joint is left bound without a
	// handle.
	Joint2DSW *joint = new PinJoint2DSW(p_anchor, A, B);
	return joint_owner.make_rid(joint);
}

RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) {
	FAIL_COND_V_MSG(!physics_2d_vector_ok(p_a_groove1) || !physics_2d_vector_ok(p_a_groove2) || !physics_2d_vector_ok(p_b_anchor), RID(),
			"A joint's anchors must be finite and within range.");
	// The ends must differ because the groove's direction comes from dividing by its length. The
	// joint's setup tests the length again each step, since A's scale can shrink the groove later.
	FAIL_COND_V_MSG(p_a_groove1.distance_squared_to(p_a_groove2) < CMP_EPSILON2, RID(), "A groove needs two different ends.");
	Body2DSW *A, *B;
	if (!_joint_bodies(p_body_a, p_body_b, A, B)) {
		return RID();
	}
	Joint2DSW *joint = new GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B);
	return joint_owner.make_rid(joint);
}

RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) {
	FAIL_COND_V_MSG(!physics_2d_vector_ok(p_anchor_a) || !physics_2d_vector_ok(p_anchor_b), RID(), "A joint's anchors must be finite and within range.");
	Body2DSW *A, *B;
	if (!_joint_bodies(p_body_a, p_body_b, A, B)) {
		return RID();
	}
	// The distance between the two anchors becomes the rest length, so equal anchors give a spring
	// that pulls its ends together.
	Joint2DSW *joint = new DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B);
	return joint_owner.make_rid(joint);
}

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	GET_OR_FAIL(joint, joint_owner, p_joint);
	// Takes the settings that all joints share; those of one kind go through its own command
	// below, which checks the type first.
	joint->set_param(p_param, p_value);
}

real_t Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const {
	GET_OR_FAIL_V(joint, joint_owner, p_joint, 0);
	return joint->get_param(p_param);
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	GET_OR_FAIL(joint, joint_owner, p_joint);
	// static_cast checks nothing at run time, so the type must be tested before it. The cast also
	// selects the pin's own set_param, which the base class does not have.
	FAIL_COND(joint->get_type() != JOINT_PIN);
	static_cast<PinJoint2DSW *>(joint)->set_param(p_param, p_value);
}

real_t Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	GET_OR_FAIL_V(joint, joint_owner, p_joint, 0);
	FAIL_COND_V(joint->get_type() != JOINT_PIN, 0);
	return static_cast<PinJoint2DSW *>(joint)->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	GET_OR_FAIL(joint, joint_owner, p_joint);
	FAIL_COND(joint->get_type() != JOINT_DAMPED_SPRING);
	static_cast<DampedSpringJoint2DSW *>(joint)->set_param(p_param, p_value);
}

real_t Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
	GET_OR_FAIL_V(joint, joint_owner, p_joint, 0);
	// A joint of another kind has no spring settings to read, and the cast below would misread its
	// memory.
	FAIL_COND_V(joint->get_type() != JOINT_DAMPED_SPRING, 0);
	return static_cast<DampedSpringJoint2DSW *>(joint)->get_param(p_param);
}

JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
	GET_OR_FAIL_V(joint, joint_owner, p_joint, JOINT_PIN);
	return joint->get_type();
}

void Physics2DServerSW::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
	GET_OR_FAIL(joint, joint_owner, p_joint);
	joint->set_collisions_disabled(p_disable);
}

bool Physics2DServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	GET_OR_FAIL_V(joint, joint_owner, p_joint, true);
	return joint->are_collisions_disabled();
}

/* Freeing */

void Physics2DServerSW::free(RID p_rid) {
	// Callbacks run inside flush_queries: what they free goes once the flush
	// is over, so no list being walked loses an element.
	if (flushing_queries) {
		// The RID stays valid until flush_queries has finished its callbacks and empties this
		// list.
		pending_free.push_back(p_rid);
		return;
	}
	_free_now(p_rid);
}

void Physics2DServerSW::_free_now(RID p_rid) {
	// The RID is looked up in each owner in turn, and the first match is freed and ends the call.
	// An RID that none of them knows is reported at the end.
	if (Shape2DSW *shape = shape_owner.getornull(p_rid)) {
		// Every object using the shape lets go of it first.
		{
			Vector<RID> owned;
			// Every body is visited, also those outside any space, since they hold shapes too. The
			// list is a copy of the RIDs, so nothing done to a body disturbs the walk.
			body_owner.get_owned_list(&owned);
			for (int i = 0; i < owned.size(); i++) {
				Body2DSW *b = body_owner.getornull(owned[i]);
				b->remove_shape(shape);
			}
			owned.clear();
			area_owner.get_owned_list(&owned);
			for (int i = 0; i < owned.size(); i++) {
				Area2DSW *a = area_owner.getornull(owned[i]);
				a->remove_shape(shape);
			}
		}
		// The handle goes first, so no lookup can return the shape once it is deleted.
		shape_owner.free(p_rid);
		delete shape;
		return;
	}
	if (Joint2DSW *joint = joint_owner.getornull(p_rid)) {
		joint_owner.free(p_rid);
		// The destructor calls detach, which removes the exceptions and takes the joint out of its
		// bodies' lists while those bodies still exist.
		delete joint; // Lets go of its bodies and wakes them.
		return;
	}
	if (Body2DSW *body = body_owner.getornull(p_rid)) {
		// Its joints stay valid handles for their owners to free, binding nothing.
		{
			// The joints are collected first because detach removes each from the very constraints
			// being walked. The kind test makes the static_cast valid: Joint2DSW always passes
			// KIND_JOINT.
			std::vector<Joint2DSW *> joints;
			for (const auto &c : body->get_constraints()) {
				if (c.first->kind == Constraint2DSW::KIND_JOINT) {
					joints.push_back(static_cast<Joint2DSW *>(c.first));
				}
			}
			for (Joint2DSW *j : joints) {
				j->detach();
			}
		}
		// A script may keep the state object it was handed: it must not
		// reach a freed body.
		if (direct_state && direct_state->body == body) {
			// Methods of the state then report the freed body and return their neutral value.
			direct_state->body = nullptr;
		}
		// Bodies resting on this one must notice it is gone.
		for (const auto &c : body->get_constraints()) {
			// The joints are gone from the list by now, and detach has woken their bodies; this
			// reaches the bodies of the constraints that remain. It has to run before the body
			// leaves its space, while those constraints are still listed.
			for (int i = 0; i < c.first->get_body_count(); i++) {
				Body2DSW *other = c.first->get_body_ptr()[i];
				if (other != body) {
					other->wakeup();
				}
			}
		}
		// Leaving the space comes first, so the shapes are removed from a body that no space
		// tracks any more.
		body->set_space(nullptr);
		while (body->get_shape_count()) {
			body->remove_shape(0);
		}
		body_owner.free(p_rid);
		delete body;
		return;
	}
	if (Area2DSW *area = area_owner.getornull(p_rid)) {
		// The order is the same as for a body: out of the space, then the shapes, then the handle
		// and the object.
		area->set_space(nullptr);
		while (area->get_shape_count()) {
			area->remove_shape(0);
		}
		area_owner.free(p_rid);
		delete area;
		return;
	}
	if (Space2DSW *space = space_owner.getornull(p_rid)) {
		// Its objects leave it; they stay alive for their owners to free.
		while (!space->get_objects().empty()) {
			CollisionObject2DSW *o = space->get_objects().back();
			if (o == space->get_default_area()) {
				// The default area is the space's own.
				Area2DSW *def = space->get_default_area();
				// The space gives up its default area before that area leaves, so it keeps no
				// pointer to an area about to be deleted.
				space->set_default_area(nullptr);
				RID def_rid = def->get_self();
				def->set_space(nullptr);
				// The server made this area in space_create, so it is freed here, unlike the other
				// objects, which merely leave.
				area_owner.free(def_rid);
				delete def;
				continue;
			}
			o->set_space(nullptr);
		}
		// An active space must also leave this list, or the next step would use a deleted one.
		auto it = std::find(active_spaces.begin(), active_spaces.end(), space);
		if (it != active_spaces.end()) {
			active_spaces.erase(it);
		}
		space_owner.free(p_rid);
		delete space;
		return;
	}
	FAIL_MSG("Invalid ID.");
}

/* Lifecycle */

void Physics2DServerSW::set_active(bool p_active) {
	// While inactive, step and flush_queries return at once, so nothing moves and no callback
	// runs.
	active = p_active;
}

void Physics2DServerSW::init() {
	doing_sync = false;
	last_step = 0.001f;
	iterations = 8;
	// Creates only what is missing, so init can be called again, also after finish, without
	// leaking.
	if (!stepper) {
		stepper = new Step2DSW;
	}
	if (!direct_state) {
		direct_state = znew(Physics2DDirectBodyStateSW);
	}
}

void Physics2DServerSW::step(real_t p_step) {
	if (!active) {
		return;
	}
	// The stepper and the shared state are created together and released together, so testing one
	// is enough before direct_state is used below.
	if (!stepper) {
		init();
	}
	doing_sync = false;
	last_step = p_step;
	direct_state->step = p_step;
	// Cleared before the early return, so a paused step reports 0 for all three counters rather
	// than the figures of the last moving one.
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	// The negated test also stops a negative or NaN step. The joints' setup divides by the step,
	// so it must not be reached with 0.
	if (!(p_step > 0)) {
		return; // A paused clock (time scale 0) moves nothing and divides by nothing.
	}
	for (Space2DSW *space : active_spaces) {
		space->set_direct_body_state(direct_state);
		// iterations, 8 after init, is passed on for every space alike.
		stepper->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	// Opens the period in which direct states may be fetched when threads are in use; end_sync, or
	// the next step, closes it.
	doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
	if (!active) {
		return;
	}
	// While this is set, free only queues, and changes such as leaving a space or disabling a
	// shape are refused.
	flushing_queries = true;
	// A copy: a callback may deactivate a space.
	std::vector<Space2DSW *> spaces = active_spaces;
	for (Space2DSW *space : spaces) {
		// The state is handed over again because init may have created it after the space was
		// made.
		space->set_direct_body_state(direct_state);
		space->call_queries();
	}
	// Cleared before the queue is emptied below, so a free called from then on acts at once
	// instead of being queued.
	flushing_queries = false;

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->is_profiling()) {
		// The phase times of the last step, summed over the spaces, in seconds.
		static const char *names[Space2DSW::ELAPSED_TIME_MAX] = { "integrate_forces", "generate_islands", "setup_constraints",
			"solve_constraints", "integrate_velocities" };
		uint64_t total[Space2DSW::ELAPSED_TIME_MAX] = {};
		for (const Space2DSW *space : active_spaces) {
			for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
				total[i] += space->get_elapsed_time(Space2DSW::ElapsedTime(i));
			}
		}
		Array values;
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
			// The list alternates name and time. The names are matched by index, so they must
			// follow the order of ElapsedTime and grow with it.
			values.push_back(names[i]);
			// The totals are divided by a million to give seconds: 2500 becomes 0.0025.
			values.push_back(total[i] / 1000000.0);
		}
		debugger->add_profiling_frame_data("physics_2d", values);
	}

	std::vector<RID> to_free;
	// Swapping leaves pending_free empty before any object goes, so the walk below uses a list
	// nothing else can add to. An RID queued twice is freed the first time and reported as invalid
	// the second.
	to_free.swap(pending_free);
	for (const RID &rid : to_free) {
		_free_now(rid);
	}
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

void Physics2DServerSW::finish() {
	// Deleting a null pointer does nothing, so this holds also when init never ran. Only the
	// stepper and the shared state are released here; spaces, bodies and the rest go through free.
	delete stepper;
	stepper = nullptr;
	if (direct_state) {
		zdelete(direct_state);
		direct_state = nullptr;
	}
}

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			// The counters are sums over the active spaces, gathered by the last step, so asking
			// costs nothing and changes nothing.
			return active_objects;
		case INFO_COLLISION_PAIRS:
			return collision_pairs;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	// Reached for a value outside the cases above.
	return 0;
}
