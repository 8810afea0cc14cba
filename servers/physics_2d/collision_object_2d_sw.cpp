// Shapes of bodies and areas and their broad-phase elements.
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

// Keeps an object's shape list and its broad-phase elements in step. Adding, replacing, moving or
// removing a shape ends in _update_shapes(), which creates missing elements and moves existing
// ones, and then in _shapes_changed(), the derived class's hook. A bpid of 0 marks a shape without
// an element, so clearing it makes the next update register the shape again. Without a space the
// list is plain data until _set_space() supplies one.
CollisionObject2DSW::CollisionObject2DSW(Type p_type) :
		type(p_type) {}

void CollisionObject2DSW::add_shape(Shape2DSW *p_shape, const Transform2D &p_transform, bool p_disabled) {
	Shape s;
	s.shape = p_shape;
	s.xform = p_transform;
	s.xform_inv = s.xform.affine_inverse();
	s.disabled = p_disabled;
	shapes.push_back(s);
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
	FAIL_INDEX(p_index, (int)shapes.size());
	// The old shape must be released before its pointer is overwritten. The element keeps its bpid
	// and index; only its box is refreshed.
	shapes[p_index].shape->remove_owner(this);
	shapes[p_index].shape = p_shape;
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Transform2D &p_transform) {
	FAIL_INDEX(p_index, (int)shapes.size());
	shapes[p_index].xform = p_transform;
	shapes[p_index].xform_inv = p_transform.affine_inverse();
	_update_shapes();
	_shapes_changed();
}

// Only the flag changes: the element stays in the broad phase and _shapes_changed() is not called.
void CollisionObject2DSW::set_shape_as_disabled(int p_idx, bool p_disabled) {
	FAIL_INDEX(p_idx, (int)shapes.size());
	shapes[p_idx].disabled = p_disabled;
}

void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
	// Every use of the shape goes, from the last one down.
	for (int i = (int)shapes.size() - 1; i >= 0; i--) {
		if (shapes[i].shape == p_shape) {
			remove_shape(i);
		}
	}
}

void CollisionObject2DSW::remove_shape(int p_index) {
	FAIL_INDEX(p_index, (int)shapes.size());
	// The broad phase knows shapes by index: the shapes after this one are
	// taken out and put back under their new indices.
	for (int i = p_index; i < (int)shapes.size(); i++) {
		// With shapes 0 to 3, removing 1 drops the elements of 1, 2 and 3; old 2 and 3 then become
		// 1 and 2, and _update_shapes() creates their elements afresh. A non-zero bpid also
		// implies that space is set.
		if (shapes[i].bpid == 0) {
			continue;
		}
		space->get_broadphase()->remove(shapes[i].bpid);
		shapes[i].bpid = 0;
	}
	shapes[p_index].shape->remove_owner(this);
	shapes.erase(shapes.begin() + p_index);
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::_set_static(bool p_static) {
	if (_static == p_static) {
		return;
	}
	// Stored even without a space, because _update_shapes() passes it to each element it creates.
	_static = p_static;
	if (!space) {
		return;
	}
	for (const Shape &s : shapes) {
		if (s.bpid > 0) {
			space->get_broadphase()->set_static(s.bpid, _static);
		}
	}
}

void CollisionObject2DSW::_unregister_shapes() {
	for (Shape &s : shapes) {
		if (s.bpid > 0) {
			space->get_broadphase()->remove(s.bpid);
			s.bpid = 0;
		}
	}
}

void CollisionObject2DSW::_update_shapes() {
	if (!space) {
		return;
	}
	for (int i = 0; i < (int)shapes.size(); i++) {
		Shape &s = shapes[i];
		if (s.bpid == 0) {
			s.bpid = space->get_broadphase()->create(this, i);
			space->get_broadphase()->set_static(s.bpid, _static);
		}
		Rect2 shape_aabb = s.shape->get_aabb();
		Transform2D xform = transform * s.xform;
		shape_aabb = xform.xform(shape_aabb);
		s.aabb_cache = shape_aabb;
		space->get_broadphase()->move(s.bpid, s.aabb_cache);
	}
}

void CollisionObject2DSW::_update_shapes_with_motion(const Vector2 &p_motion) {
	if (!space) {
		return;
	}
	for (int i = 0; i < (int)shapes.size(); i++) {
		Shape &s = shapes[i];
		if (s.bpid == 0) {
			s.bpid = space->get_broadphase()->create(this, i);
			space->get_broadphase()->set_static(s.bpid, _static);
		}
		Rect2 shape_aabb = s.shape->get_aabb();
		Transform2D xform = transform * s.xform;
		shape_aabb = xform.xform(shape_aabb);
		// The box covers both ends of the motion: one spanning x 0 to 10 with a motion of (5, 0)
		// becomes 0 to 15.
		shape_aabb = shape_aabb.merge(Rect2(shape_aabb.position + p_motion, shape_aabb.size));
		s.aabb_cache = shape_aabb;
		space->get_broadphase()->move(s.bpid, shape_aabb);
	}
}

void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
	if (space) {
		space->remove_object(this);
		// Must run while space still points to the old space, whose broad phase issued these ids.
		_unregister_shapes();
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		_update_shapes();
	}
}

void CollisionObject2DSW::_shape_changed() {
	_update_shapes();
	_shapes_changed();
}
