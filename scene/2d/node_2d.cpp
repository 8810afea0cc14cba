// Node2D's transform: local values, the cached global transform and the
// change notification through the subtree.
#include "scene/2d/node_2d.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"

#include <cmath>
#include <vector>

// Infinity and NaN are both refused. A single NaN in pos or _mat would spread by multiplication
// into the global transform of every Node2D below.
static bool finite2(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

// Common last step of the position, rotation and scale setters. Columns 0 and 1 are rebuilt from
// angle and _scale alone, so anything else a matrix given to set_transform held there lasts only
// until the next of these setters runs.
void Node2D::_update_transform() {
	_mat.set_rotation_and_scale(angle, _scale);
	_mat.elements[2] = pos;
	_propagate_transform_changed();
}

// The reverse of _update_transform, used when the matrix is the source. A matrix cannot hold full
// turns: an angle of 370 degrees reads back as 10 once it has gone through here.
void Node2D::_update_xform_values() {
	pos = _mat.elements[2];
	angle = _mat.get_rotation();
	_scale = _mat.get_scale();
}

void Node2D::_propagate_transform_changed() {
	// Iterative walk: deep trees must not exhaust the stack.
	std::vector<Node *> stack;
	stack.push_back(this);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		Node2D *n2d = Object::cast_to<Node2D>(n);
		if (!n2d) {
			continue; // A plain node ends the chain: its children are not placed by it.
		}
		// Marked before the notification goes out, so a listener that reads its global transform
		// gets a recomputed one. Nodes that are already dirty are not skipped, since those that
		// asked must hear of each change.
		n2d->global_dirty = true;
		if (n2d->notify_transform && n2d->is_inside_tree()) {
			n2d->notification(NOTIFICATION_TRANSFORM_CHANGED);
		}
		// Pushed last to first because the stack pops from its end: with children A and B, B is
		// pushed, then A, and A's whole subtree is handled before B.
		for (int i = n2d->get_child_count() - 1; i >= 0; i--) {
			stack.push_back(n2d->get_child(i));
		}
	}
}

void Node2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED:
		case NOTIFICATION_UNPARENTED:
		case NOTIFICATION_ENTER_TREE:
			// Under a new parent the inherited part of the transform changed.
			_propagate_transform_changed();
			break;
		default:
			break;
	}
}

// A refused value leaves the node as it was, since the check comes before the first write. The
// same holds for the rotation, scale and transform setters.
void Node2D::set_position(const Point2 &p_pos) {
	FAIL_COND_MSG(!finite2(p_pos), "A position must be finite.");
	pos = p_pos;
	_update_transform();
}

void Node2D::set_rotation(real_t p_radians) {
	FAIL_COND_MSG(!std::isfinite(p_radians), "A rotation must be finite.");
	angle = p_radians;
	_update_transform();
}

void Node2D::set_rotation_degrees(real_t p_degrees) {
	set_rotation(Math::deg2rad(p_degrees));
}

real_t Node2D::get_rotation_degrees() const {
	return Math::rad2deg(angle);
}

void Node2D::set_scale(const Size2 &p_scale) {
	FAIL_COND_MSG(!finite2(p_scale), "A scale must be finite.");
	_scale = p_scale;
	// A zero scale would make the transform singular: keep it just off zero.
	if (_scale.x == 0) {
		_scale.x = CMP_EPSILON;
	}
	if (_scale.y == 0) {
		_scale.y = CMP_EPSILON;
	}
	_update_transform();
}

// The sum is not wrapped to one turn: 350 degrees plus 20 is kept as 370.
void Node2D::rotate(real_t p_radians) {
	set_rotation(angle + p_radians);
}

// Column 0 of _mat is the node's own x axis as seen by its parent, with the scale in its length.
// With a scale of 2, no rotation and a delta of 5, the node moves 10 when scaled and 5 when the
// axis is normalized first.
void Node2D::move_x(real_t p_delta, bool p_scaled) {
	Vector2 axis = _mat.elements[0];
	if (!p_scaled) {
		axis.normalize();
	}
	set_position(pos + axis * p_delta);
}

void Node2D::move_y(real_t p_delta, bool p_scaled) {
	Vector2 axis = _mat.elements[1];
	if (!p_scaled) {
		axis.normalize();
	}
	set_position(pos + axis * p_delta);
}

void Node2D::translate(const Vector2 &p_amount) {
	set_position(pos + p_amount);
}

void Node2D::global_translate(const Vector2 &p_amount) {
	set_global_position(get_global_position() + p_amount);
}

void Node2D::apply_scale(const Size2 &p_amount) {
	set_scale(_scale * p_amount);
}

// Keeps the matrix exactly as given and derives pos, angle and _scale from it. Calling
// _update_transform here instead would rebuild the matrix from those values and could change it.
void Node2D::set_transform(const Transform2D &p_transform) {
	FAIL_COND_MSG(!finite2(p_transform.elements[0]) || !finite2(p_transform.elements[1]) || !finite2(p_transform.elements[2]),
			"A transform must be finite.");
	_mat = p_transform;
	_update_xform_values();
	_propagate_transform_changed();
}

// Recomputes on demand and caches, though const. The recursion climbs only as far as the first
// ancestor whose cache is still valid. A parent that is not a Node2D counts as none, so the local
// matrix is then the global one. A parent at (100, 0) and a child at (10, 0), both unrotated and
// unscaled, give (110, 0).
Transform2D Node2D::get_global_transform() const {
	if (global_dirty) {
		Node2D *parent = _get_parent_2d();
		global_cache = parent ? parent->get_global_transform() * _mat : _mat;
		global_dirty = false;
	}
	return global_cache;
}

// Solves global = parent * local for the local part, hence the parent's inverse on the left; the
// order of the factors matters.
void Node2D::set_global_transform(const Transform2D &p_transform) {
	Node2D *parent = _get_parent_2d();
	set_transform(parent ? parent->get_global_transform().affine_inverse() * p_transform : p_transform);
}

Point2 Node2D::get_global_position() const {
	return get_global_transform().get_origin();
}

// Changes only the position, by taking the point into the parent's space. For an unrotated parent
// at (100, 50) with scale 2, the global point (120, 50) becomes the local position (10, 0).
void Node2D::set_global_position(const Point2 &p_pos) {
	Node2D *parent = _get_parent_2d();
	set_position(parent ? parent->get_global_transform().affine_inverse().xform(p_pos) : p_pos);
}

real_t Node2D::get_global_rotation() const {
	return get_global_transform().get_rotation();
}

void Node2D::set_global_rotation(real_t p_radians) {
	Node2D *parent = _get_parent_2d();
	set_rotation(parent ? p_radians - parent->get_global_rotation() : p_radians);
}

Size2 Node2D::get_global_scale() const {
	return get_global_transform().get_scale();
}

void Node2D::set_global_scale(const Size2 &p_scale) {
	Node2D *parent = _get_parent_2d();
	set_scale(parent ? p_scale / parent->get_global_scale() : p_scale);
}

// The angle is measured from the node's current x axis, so it is added to the rotation rather than
// replacing it.
void Node2D::look_at(const Vector2 &p_pos) {
	rotate(get_angle_to(p_pos));
}

// to_local divides the node's scale out, which would bend the angle, so it is multiplied back in.
// For an unrotated root node at the origin with scale (2, 1), the point (10, 10) is (5, 10)
// locally; scaled back to (10, 10) it gives 45 degrees, not about 63.
real_t Node2D::get_angle_to(const Vector2 &p_pos) const {
	return (to_local(p_pos) * get_scale()).angle();
}

Point2 Node2D::to_local(Point2 p_global) const {
	return get_global_transform().affine_inverse().xform(p_global);
}

Point2 Node2D::to_global(Point2 p_local) const {
	return get_global_transform().xform(p_local);
}

// Multiplies local transforms from this node up to p_parent, the outer one on the left. p_parent
// must be this node or be reachable through Node2D parents alone; where that chain ends first, an
// error is raised.
Transform2D Node2D::get_relative_transform_to_parent(const Node *p_parent) const {
	if (p_parent == this) {
		return Transform2D();
	}
	Node2D *parent_2d = _get_parent_2d();
	FAIL_NULL_V(parent_2d, Transform2D());
	if (p_parent == parent_2d) {
		return get_transform();
	}
	return parent_2d->get_relative_transform_to_parent(p_parent) * get_transform();
}

// Both limits are allowed values. A value outside them is refused, not clamped, and the old one
// stays.
void Node2D::set_z_index(int p_z) {
	FAIL_COND(p_z < Z_MIN);
	FAIL_COND(p_z > Z_MAX);
	z_index = p_z;
}

int Node2D::get_effective_z_index() const {
	int z = z_index;
	const Node2D *n = this;
	// Bounded by the tree's depth; parents are walked without recursion.
	while (n->z_relative && (n = n->_get_parent_2d())) {
		z += n->z_index;
	}
	return z;
}

Ref<World2D> Node2D::get_world_2d() const {
	Viewport *vp = Object::cast_to<Viewport>(get_viewport());
	FAIL_COND_V_MSG(!vp, Ref<World2D>(), "The node is not inside a viewport.");
	return vp->get_world_2d();
}

void Node2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("get_world_2d"), &Node2D::get_world_2d);
	ClassDB::bind_method(ZV_METHOD("set_position", "position"), &Node2D::set_position);
	ClassDB::bind_method(ZV_METHOD("set_rotation", "radians"), &Node2D::set_rotation);
	ClassDB::bind_method(ZV_METHOD("set_rotation_degrees", "degrees"), &Node2D::set_rotation_degrees);
	ClassDB::bind_method(ZV_METHOD("set_scale", "scale"), &Node2D::set_scale);
	ClassDB::bind_method(ZV_METHOD("get_position"), &Node2D::get_position);
	ClassDB::bind_method(ZV_METHOD("get_rotation"), &Node2D::get_rotation);
	ClassDB::bind_method(ZV_METHOD("get_rotation_degrees"), &Node2D::get_rotation_degrees);
	ClassDB::bind_method(ZV_METHOD("get_scale"), &Node2D::get_scale);
	ClassDB::bind_method(ZV_METHOD("rotate", "radians"), &Node2D::rotate);
	// The script names differ from the C++ ones here: move_x and move_y are called move_local_x
	// and move_local_y.
	ClassDB::bind_method(ZV_METHOD("move_local_x", "delta", "scaled"), &Node2D::move_x, false);
	ClassDB::bind_method(ZV_METHOD("move_local_y", "delta", "scaled"), &Node2D::move_y, false);
	ClassDB::bind_method(ZV_METHOD("translate", "offset"), &Node2D::translate);
	ClassDB::bind_method(ZV_METHOD("global_translate", "offset"), &Node2D::global_translate);
	ClassDB::bind_method(ZV_METHOD("apply_scale", "ratio"), &Node2D::apply_scale);
	ClassDB::bind_method(ZV_METHOD("set_transform", "xform"), &Node2D::set_transform);
	ClassDB::bind_method(ZV_METHOD("get_transform"), &Node2D::get_transform);
	ClassDB::bind_method(ZV_METHOD("set_global_transform", "xform"), &Node2D::set_global_transform);
	ClassDB::bind_method(ZV_METHOD("get_global_transform"), &Node2D::get_global_transform);
	ClassDB::bind_method(ZV_METHOD("set_global_position", "position"), &Node2D::set_global_position);
	ClassDB::bind_method(ZV_METHOD("get_global_position"), &Node2D::get_global_position);
	ClassDB::bind_method(ZV_METHOD("set_global_rotation", "radians"), &Node2D::set_global_rotation);
	ClassDB::bind_method(ZV_METHOD("get_global_rotation"), &Node2D::get_global_rotation);
	ClassDB::bind_method(ZV_METHOD("set_global_scale", "scale"), &Node2D::set_global_scale);
	ClassDB::bind_method(ZV_METHOD("get_global_scale"), &Node2D::get_global_scale);
	ClassDB::bind_method(ZV_METHOD("look_at", "point"), &Node2D::look_at);
	ClassDB::bind_method(ZV_METHOD("get_angle_to", "point"), &Node2D::get_angle_to);
	ClassDB::bind_method(ZV_METHOD("to_local", "global_point"), &Node2D::to_local);
	ClassDB::bind_method(ZV_METHOD("to_global", "local_point"), &Node2D::to_global);
	ClassDB::bind_method(ZV_METHOD("set_z_index", "z_index"), &Node2D::set_z_index);
	ClassDB::bind_method(ZV_METHOD("get_z_index"), &Node2D::get_z_index);
	ClassDB::bind_method(ZV_METHOD("set_z_as_relative", "enable"), &Node2D::set_z_as_relative);
	ClassDB::bind_method(ZV_METHOD("is_z_relative"), &Node2D::is_z_relative);
	ClassDB::bind_method(ZV_METHOD("set_notify_transform", "enable"), &Node2D::set_notify_transform);
	ClassDB::bind_method(ZV_METHOD("is_transform_notification_enabled"), &Node2D::is_transform_notification_enabled);

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
	// One angle under two properties: radians are what is saved, degrees are what the editor
	// shows, so it is not stored twice.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_rotation", "get_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rotation_degrees", PROPERTY_HINT_RANGE, "-360,360,0.1,or_lesser,or_greater", PROPERTY_USAGE_EDITOR), "set_rotation_degrees", "get_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_transform", "get_transform");
	// The usage of 0 keeps the global properties out of both saved scenes and the editor; they
	// depend on the parent and are for scripts.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "global_position", PROPERTY_HINT_NONE, "", 0), "set_global_position", "get_global_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "global_rotation", PROPERTY_HINT_NONE, "", 0), "set_global_rotation", "get_global_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "global_scale", PROPERTY_HINT_NONE, "", 0), "set_global_scale", "get_global_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "global_transform", PROPERTY_HINT_NONE, "", 0), "set_global_transform", "get_global_transform");
	// The range repeats Z_MIN and Z_MAX as text, so a change to those must be made here too.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "z_index", PROPERTY_HINT_RANGE, "-4096,4096,1"), "set_z_index", "get_z_index");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "z_as_relative"), "set_z_as_relative", "is_z_relative");
	ZV_BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
}
