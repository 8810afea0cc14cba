/*
 * Routes input events to the nodes that belong to one viewport and holds that viewport's 2D world
 * and camera override. An event arrives through _vp_input or _vp_unhandled_input, and _deliver
 * turns it into a group call on the tree. Whether an event is handled is asked of the tree, so
 * viewports in the same tree share that state.
 */
#include "scene/main/viewport.h"

#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"

static const char *const VIEWPORTS_GROUP = "_viewports";

// Null outside the tree, and also when the object behind the tree interface is not a SceneTree, so
// callers must check the result.
SceneTree *Viewport::_get_scene_tree() const {
	SceneTreeInterface *tree = get_tree();
	return tree ? Object::cast_to<SceneTree>(tree->get_tree_object()) : nullptr;
}

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			add_to_group(VIEWPORTS_GROUP);
			break;
		case NOTIFICATION_EXIT_TREE:
			remove_from_group(VIEWPORTS_GROUP);
			break;
		default:
			break;
	}
}

// The group name is the kind followed by this viewport's instance id: kind "_vp_input" with id
// 1234 calls the group "_vp_input1234". Without a tree the event is dropped silently.
void Viewport::_deliver(const char *p_kind, const StringName &p_method, const Ref<InputEvent> &p_event) {
	SceneTree *tree = _get_scene_tree();
	if (tree) {
		tree->call_input_pause(StringName(String(p_kind) + itos((int64_t)get_instance_id())), p_method, p_event);
	}
}

void Viewport::_vp_input(const Ref<InputEvent> &p_event) {
	_deliver("_vp_input", "_input", p_event);
}

void Viewport::_vp_unhandled_input(const Ref<InputEvent> &p_event) {
	_deliver("_vp_unhandled_input", "_unhandled_input", p_event);
	// The tree is looked up again because a handler may have taken this viewport out of it. Key
	// events get a second round, only if the first left them unhandled.
	SceneTree *tree = _get_scene_tree();
	if (tree && !tree->is_input_handled() && Object::cast_to<InputEventKey>(*p_event)) {
		_deliver("_vp_unhandled_key_input", "_unhandled_key_input", p_event);
	}
}

// Does not go on to the unhandled round; a caller that wants it calls unhandled_input itself.
void Viewport::input(const Ref<InputEvent> &p_event) {
	FAIL_COND(!is_inside_tree());
	_vp_input(p_event);
}

void Viewport::unhandled_input(const Ref<InputEvent> &p_event) {
	FAIL_COND(!is_inside_tree());
	_vp_unhandled_input(p_event);
}

void Viewport::set_input_as_handled() {
	SceneTree *tree = _get_scene_tree();
	FAIL_NULL(tree);
	tree->set_input_as_handled();
}

bool Viewport::is_input_handled() const {
	SceneTree *tree = _get_scene_tree();
	FAIL_NULL_V(tree, false);
	return tree->is_input_handled();
}

// Reading the "world_2d" property also lands here, so a mere read can create the world.
Ref<World2D> Viewport::get_world_2d() const {
	if (world_2d.is_null()) {
		world_2d.instance();
	}
	return world_2d;
}

void Viewport::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_world_2d"), &Viewport::get_world_2d);
	ClassDB::bind_method(ZV_METHOD("_vp_input", "event"), &Viewport::_vp_input);
	ClassDB::bind_method(ZV_METHOD("_vp_unhandled_input", "event"), &Viewport::_vp_unhandled_input);
	ClassDB::bind_method(ZV_METHOD("update_worlds"), &Viewport::update_worlds);
	ClassDB::bind_method(ZV_METHOD("input", "event"), &Viewport::input);
	ClassDB::bind_method(ZV_METHOD("unhandled_input", "event"), &Viewport::unhandled_input);
	ClassDB::bind_method(ZV_METHOD("set_input_as_handled"), &Viewport::set_input_as_handled);
	ClassDB::bind_method(ZV_METHOD("is_input_handled"), &Viewport::is_input_handled);
	ClassDB::bind_method(ZV_METHOD("set_size", "size"), &Viewport::set_size);
	ClassDB::bind_method(ZV_METHOD("get_size"), &Viewport::get_size);
	ClassDB::bind_method(ZV_METHOD("get_visible_rect"), &Viewport::get_visible_rect);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "world_2d", PROPERTY_HINT_RESOURCE_TYPE, "World2D", 0), "", "get_world_2d");
}

// Sets the projection only; camera_enabled stays as it was. fov_or_size is shared with the
// orthogonal form, so the last setter called decides its meaning.
void Viewport::set_camera_override_perspective(float p_fov, float p_z_near, float p_z_far) {
	camera_override.perspective = true;
	camera_override.fov_or_size = p_fov;
	camera_override.z_near = p_z_near;
	camera_override.z_far = p_z_far;
}

void Viewport::set_camera_override_orthogonal(float p_size, float p_z_near, float p_z_far) {
	camera_override.perspective = false;
	camera_override.fov_or_size = p_size;
	camera_override.z_near = p_z_near;
	camera_override.z_far = p_z_far;
}
