/*
 * Ties a scene node to one area or body on the physics server and owns that server object until
 * the node is destroyed. Tree and transform notifications move it in and out of a space and keep
 * it in place. Shapes are grouped under owners with their own id, transform and flags, while the
 * server sees one flat list. That list follows the order of owners and of the shapes in each, and
 * the index arithmetic here depends on it.
 */
#include "scene/2d/collision_object_2d.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/object/object_db.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"

namespace {
Physics2DServer *ps() { return Physics2DServer::get_singleton(); }
} // namespace

// Takes over p_rid, which the destructor frees, so the caller must not free it too. p_area must
// match the kind of RID, since it decides between area and body calls throughout.
CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area) : area(p_area), rid(p_rid) {
	// Asks for NOTIFICATION_TRANSFORM_CHANGED, without which later moves would not reach the
	// server.
	set_notify_transform(true);
	if (!ps() || !rid.is_valid()) {
		return;
	}
	if (area) {
		ps()->area_attach_object_instance_id(rid, get_instance_id());
	} else {
		ps()->body_attach_object_instance_id(rid, get_instance_id());
	}
}

CollisionObject2D::~CollisionObject2D() {
	// The server may already be gone when the node is destroyed; then there is nothing left to
	// free.
	if (ps() && rid.is_valid()) {
		ps()->free(rid);
	}
}

void CollisionObject2D::_notification(int p_what) {
	if (!ps() || !rid.is_valid()) {
		return;
	}
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Transform2D xf = get_global_transform();
			RID space;
			// Without a viewport the space stays an invalid RID, and the object is placed in no
			// space.
			if (Viewport *vp = Object::cast_to<Viewport>(get_viewport())) {
				space = vp->get_world_2d()->get_space();
			}
			// The transform is sent before the space, so the object doesn't join the space at an
			// outdated position.
			if (area) {
				ps()->area_set_transform(rid, xf);
				ps()->area_set_space(rid, space);
			} else {
				ps()->body_set_state(rid, Physics2D::BODY_STATE_TRANSFORM, xf);
				ps()->body_set_space(rid, space);
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// With this flag set, moves in the scene are not sent on; entering the tree still
			// sends the transform.
			if (only_update_transform_changes) {
				break;
			}
			Transform2D xf = get_global_transform();
			if (area) {
				ps()->area_set_transform(rid, xf);
			} else {
				ps()->body_set_state(rid, Physics2D::BODY_STATE_TRANSFORM, xf);
			}
		} break;
		// An invalid RID takes the object out of its space. It keeps its shapes and settings for
		// the next time the node enters a tree.
		case NOTIFICATION_EXIT_TREE:
			if (area) {
				ps()->area_set_space(rid, RID());
			} else {
				ps()->body_set_space(rid, RID());
			}
			break;
		default:
			break;
	}
}

void CollisionObject2D::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	if (ps() && rid.is_valid()) {
		area ? ps()->area_set_collision_layer(rid, p_layer) : ps()->body_set_collision_layer(rid, p_layer);
	}
}

void CollisionObject2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (ps() && rid.is_valid()) {
		area ? ps()->area_set_collision_mask(rid, p_mask) : ps()->body_set_collision_mask(rid, p_mask);
	}
}

void CollisionObject2D::set_collision_layer_bit(int p_bit, bool p_value) {
	FAIL_INDEX(p_bit, 32);
	// From layer 1, setting bit 2 gives 1 | 4 = 5, and clearing bit 0 then gives 5 & ~1 = 4. The
	// unsigned 1u keeps the shift well defined for bit 31.
	set_collision_layer(p_value ? (collision_layer | (1u << p_bit)) : (collision_layer & ~(1u << p_bit)));
}

bool CollisionObject2D::get_collision_layer_bit(int p_bit) const {
	FAIL_INDEX_V(p_bit, 32, false);
	return collision_layer & (1u << p_bit);
}

void CollisionObject2D::set_collision_mask_bit(int p_bit, bool p_value) {
	FAIL_INDEX(p_bit, 32);
	set_collision_mask(p_value ? (collision_mask | (1u << p_bit)) : (collision_mask & ~(1u << p_bit)));
}

bool CollisionObject2D::get_collision_mask_bit(int p_bit) const {
	FAIL_INDEX_V(p_bit, 32, false);
	return collision_mask & (1u << p_bit);
}

// The pointer leads into owners, so it must not be kept across adding or removing an owner.
CollisionObject2D::ShapeOwner *CollisionObject2D::_owner(uint32_t p_id) {
	for (ShapeOwner &o : owners) {
		if (o.id == p_id) {
			return &o;
		}
	}
	return nullptr;
}

const CollisionObject2D::ShapeOwner *CollisionObject2D::_owner(uint32_t p_id) const {
	return const_cast<CollisionObject2D *>(this)->_owner(p_id);
}

// The server's list is rebuilt whole: owners are few and change rarely, and
// the indexes it reports in contacts and area events stay in owner order.
void CollisionObject2D::_rebuild_shapes() {
	if (!ps() || !rid.is_valid()) {
		return;
	}
	area ? ps()->area_clear_shapes(rid) : ps()->body_clear_shapes(rid);
	// Counts across all owners: with 2 and 3 shapes, the first owner gets indexes 0 and 1, the
	// second 2 to 4.
	int index = 0;
	for (const ShapeOwner &o : owners) {
		for (const Ref<Shape2D> &s : o.shapes) {
			if (area) {
				ps()->area_add_shape(rid, s->get_rid(), o.xform, o.disabled);
			} else {
				ps()->body_add_shape(rid, s->get_rid(), o.xform, o.disabled);
				// Has to follow body_add_shape, because the index refers to the shape just added.
				ps()->body_set_shape_as_one_way_collision(rid, index, o.one_way, o.one_way_margin);
			}
			index++;
		}
	}
}

// The id comes from a counter, not from the position, so it stays valid when other owners are
// removed. A new owner has no shapes, so the server needs no update yet.
uint32_t CollisionObject2D::create_shape_owner(Object *p_owner) {
	ShapeOwner o;
	o.id = next_owner_id++;
	o.owner = p_owner ? p_owner->get_instance_id() : 0;
	owners.push_back(o);
	return o.id;
}

void CollisionObject2D::remove_shape_owner(uint32_t p_owner) {
	for (size_t i = 0; i < owners.size(); i++) {
		if (owners[i].id == p_owner) {
			// Read before the erase destroys the entry. An owner without shapes takes up no server
			// index, so removing it needs no rebuild.
			bool had_shapes = !owners[i].shapes.empty();
			owners.erase(owners.begin() + i);
			if (had_shapes) {
				_rebuild_shapes();
			}
			return;
		}
	}
	PRINT_ERR("No shape owner with this id.");
}

Array CollisionObject2D::get_shape_owners() const {
	Array arr;
	for (const ShapeOwner &o : owners) {
		arr.push_back(int64_t(o.id));
	}
	return arr;
}

// Declares o for the rest of the method and returns m_ret when the id is unknown; void methods
// leave m_ret empty. It expects the parameter to be called p_owner.
#define OWNER_OR_FAIL(m_ret)                          \
	ShapeOwner *o = _owner(p_owner);                  \
	FAIL_COND_V_MSG(!o, m_ret, "No shape owner with this id.")
#define CONST_OWNER_OR_FAIL(m_ret)                    \
	const ShapeOwner *o = _owner(p_owner);            \
	FAIL_COND_V_MSG(!o, m_ret, "No shape owner with this id.")

// The owner is kept as an instance id, so the result is null once that object has been freed.
Object *CollisionObject2D::shape_owner_get_owner(uint32_t p_owner) const {
	CONST_OWNER_OR_FAIL(nullptr);
	return ObjectDB::get_instance(o->owner);
}

void CollisionObject2D::shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_xform) {
	OWNER_OR_FAIL();
	o->xform = p_xform;
	if (!ps() || !rid.is_valid()) {
		return;
	}
	// Finds the owner's first flat index by summing the shapes before it, then updates in place
	// without a rebuild. With owners of 2 and 3 shapes, moving the second touches indexes 2, 3 and
	// 4.
	int index = 0;
	for (const ShapeOwner &other : owners) {
		if (other.id == p_owner) {
			for (size_t i = 0; i < other.shapes.size(); i++) {
				area ? ps()->area_set_shape_transform(rid, index + int(i), p_xform) : ps()->body_set_shape_transform(rid, index + int(i), p_xform);
			}
			return;
		}
		index += int(other.shapes.size());
	}
}

Transform2D CollisionObject2D::shape_owner_get_transform(uint32_t p_owner) const {
	CONST_OWNER_OR_FAIL(Transform2D());
	return o->xform;
}

void CollisionObject2D::shape_owner_set_disabled(uint32_t p_owner, bool p_disabled) {
	OWNER_OR_FAIL();
	o->disabled = p_disabled;
	_rebuild_shapes();
}

bool CollisionObject2D::is_shape_owner_disabled(uint32_t p_owner) const {
	CONST_OWNER_OR_FAIL(false);
	return o->disabled;
}

void CollisionObject2D::shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable) {
	FAIL_COND_MSG(area, "Areas have no one-way collision.");
	OWNER_OR_FAIL();
	o->one_way = p_enable;
	_rebuild_shapes();
}

bool CollisionObject2D::is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const {
	CONST_OWNER_OR_FAIL(false);
	return o->one_way;
}

// An area can store a margin too, but _rebuild_shapes sends it for bodies only.
void CollisionObject2D::shape_owner_set_one_way_collision_margin(uint32_t p_owner, real_t p_margin) {
	FAIL_COND_MSG(!std::isfinite(p_margin) || p_margin < 0, "The one-way margin must be finite and not negative.");
	OWNER_OR_FAIL();
	o->one_way_margin = p_margin;
	_rebuild_shapes();
}

void CollisionObject2D::shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape) {
	// Keeps null out of the shape lists, which _rebuild_shapes relies on when it calls get_rid on
	// each entry.
	FAIL_COND_MSG(p_shape.is_null(), "No shape given.");
	OWNER_OR_FAIL();
	o->shapes.push_back(p_shape);
	_rebuild_shapes();
}

int CollisionObject2D::shape_owner_get_shape_count(uint32_t p_owner) const {
	CONST_OWNER_OR_FAIL(0);
	return int(o->shapes.size());
}

// p_shape counts within this owner; it is not the flat index that shape_find_owner takes.
Ref<Shape2D> CollisionObject2D::shape_owner_get_shape(uint32_t p_owner, int p_shape) const {
	CONST_OWNER_OR_FAIL(Ref<Shape2D>());
	FAIL_INDEX_V(p_shape, int(o->shapes.size()), Ref<Shape2D>());
	return o->shapes[p_shape];
}

// The owner stays, with its id, transform and flags, and can be given new shapes.
void CollisionObject2D::shape_owner_clear_shapes(uint32_t p_owner) {
	OWNER_OR_FAIL();
	o->shapes.clear();
	_rebuild_shapes();
}

// Maps a flat server index back to its owner. With owners of 2 and 3 shapes, index 3 fails 3 < 2,
// then passes 3 < 5 and gives the second owner. A negative index or one past the end, such as 5,
// gives 0.
uint32_t CollisionObject2D::shape_find_owner(int p_shape_index) const {
	int index = 0;
	for (const ShapeOwner &o : owners) {
		if (p_shape_index < index + int(o.shapes.size())) {
			return p_shape_index >= index ? o.id : 0;
		}
		index += int(o.shapes.size());
	}
	return 0;
}

void CollisionObject2D::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("get_rid"), &CollisionObject2D::get_rid);
	ClassDB::bind_method(ZV_METHOD("set_collision_layer", "layer"), &CollisionObject2D::set_collision_layer);
	ClassDB::bind_method(ZV_METHOD("get_collision_layer"), &CollisionObject2D::get_collision_layer);
	ClassDB::bind_method(ZV_METHOD("set_collision_mask", "mask"), &CollisionObject2D::set_collision_mask);
	ClassDB::bind_method(ZV_METHOD("get_collision_mask"), &CollisionObject2D::get_collision_mask);
	ClassDB::bind_method(ZV_METHOD("set_collision_layer_bit", "bit", "value"), &CollisionObject2D::set_collision_layer_bit);
	ClassDB::bind_method(ZV_METHOD("get_collision_layer_bit", "bit"), &CollisionObject2D::get_collision_layer_bit);
	ClassDB::bind_method(ZV_METHOD("set_collision_mask_bit", "bit", "value"), &CollisionObject2D::set_collision_mask_bit);
	ClassDB::bind_method(ZV_METHOD("get_collision_mask_bit", "bit"), &CollisionObject2D::get_collision_mask_bit);
	ClassDB::bind_method(ZV_METHOD("set_pickable", "enabled"), &CollisionObject2D::set_pickable);
	ClassDB::bind_method(ZV_METHOD("is_pickable"), &CollisionObject2D::is_pickable);
	ClassDB::bind_method(ZV_METHOD("create_shape_owner", "owner"), &CollisionObject2D::create_shape_owner);
	ClassDB::bind_method(ZV_METHOD("remove_shape_owner", "owner_id"), &CollisionObject2D::remove_shape_owner);
	ClassDB::bind_method(ZV_METHOD("get_shape_owners"), &CollisionObject2D::get_shape_owners);
	ClassDB::bind_method(ZV_METHOD("shape_owner_get_owner", "owner_id"), &CollisionObject2D::shape_owner_get_owner);
	ClassDB::bind_method(ZV_METHOD("shape_owner_set_transform", "owner_id", "transform"), &CollisionObject2D::shape_owner_set_transform);
	ClassDB::bind_method(ZV_METHOD("shape_owner_get_transform", "owner_id"), &CollisionObject2D::shape_owner_get_transform);
	ClassDB::bind_method(ZV_METHOD("shape_owner_set_disabled", "owner_id", "disabled"), &CollisionObject2D::shape_owner_set_disabled);
	ClassDB::bind_method(ZV_METHOD("is_shape_owner_disabled", "owner_id"), &CollisionObject2D::is_shape_owner_disabled);
	ClassDB::bind_method(ZV_METHOD("shape_owner_set_one_way_collision", "owner_id", "enable"), &CollisionObject2D::shape_owner_set_one_way_collision);
	ClassDB::bind_method(ZV_METHOD("is_shape_owner_one_way_collision_enabled", "owner_id"), &CollisionObject2D::is_shape_owner_one_way_collision_enabled);
	ClassDB::bind_method(ZV_METHOD("shape_owner_set_one_way_collision_margin", "owner_id", "margin"), &CollisionObject2D::shape_owner_set_one_way_collision_margin);
	ClassDB::bind_method(ZV_METHOD("shape_owner_add_shape", "owner_id", "shape"), &CollisionObject2D::shape_owner_add_shape);
	ClassDB::bind_method(ZV_METHOD("shape_owner_get_shape_count", "owner_id"), &CollisionObject2D::shape_owner_get_shape_count);
	ClassDB::bind_method(ZV_METHOD("shape_owner_get_shape", "owner_id", "shape_id"), &CollisionObject2D::shape_owner_get_shape);
	ClassDB::bind_method(ZV_METHOD("shape_owner_clear_shapes", "owner_id"), &CollisionObject2D::shape_owner_clear_shapes);
	ClassDB::bind_method(ZV_METHOD("shape_find_owner", "shape_index"), &CollisionObject2D::shape_find_owner);
	// Layer and mask are exposed as whole 32-bit values; the bit methods are callable but are no
	// properties.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS), "set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS), "set_collision_mask", "get_collision_mask");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "input_pickable"), "set_pickable", "is_pickable");
}
