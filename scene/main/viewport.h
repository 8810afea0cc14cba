// Viewport: the node that gathers input for the nodes below it. The tree's
// root is one, named "root". Each viewport joins the tree's "_viewports"
// group while inside it; the tree hands every input event to that group,
// and the viewport passes it on to the nodes of its input groups
// ("_vp_input" + its instance id, and the unhandled forms), last joined
// first, until one marks the event handled. Nothing is drawn: the size is
// kept for scripts that ask for it.
#pragma once

#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/resources/world_2d.h"

class SceneTree;

class Viewport : public Node {
	ZVCLASS(Viewport, Node);

	Rect2 rect;
	// Made on first use, so a tree without 2D physics nodes creates no space.
	mutable Ref<World2D> world_2d;

	// What a remote editor may put in place of the game's own 2D canvas
	// transform and 3D camera. Kept for the servers; nothing is drawn here.
	struct CameraOverride {
		bool canvas_enabled = false;
		Transform2D canvas_transform;
		bool camera_enabled = false;
		Transform camera_transform;
		bool perspective = true;
		float fov_or_size = 70;
		float z_near = 0.05f;
		float z_far = 100;
	} camera_override;

	SceneTree *_get_scene_tree() const;
	void _deliver(const char *p_kind, const StringName &p_method, const Ref<InputEvent> &p_event);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the tree through the "_viewports" group.
	void _vp_input(const Ref<InputEvent> &p_event);
	void _vp_unhandled_input(const Ref<InputEvent> &p_event);
	void update_worlds() {}

	// The 2D world (physics space) of the nodes below this viewport.
	Ref<World2D> get_world_2d() const;

	void input(const Ref<InputEvent> &p_event);
	void unhandled_input(const Ref<InputEvent> &p_event);
	void set_input_as_handled();
	bool is_input_handled() const;

	void set_size(const Size2 &p_size) { rect.size = p_size; }
	Size2 get_size() const { return rect.size; }
	Rect2 get_visible_rect() const { return rect; }

	void enable_canvas_transform_override(bool p_enable) { camera_override.canvas_enabled = p_enable; }
	bool is_canvas_transform_override_enabled() const { return camera_override.canvas_enabled; }
	void set_canvas_transform_override(const Transform2D &p_transform) { camera_override.canvas_transform = p_transform; }
	Transform2D get_canvas_transform_override() const { return camera_override.canvas_transform; }
	void enable_camera_override(bool p_enable) { camera_override.camera_enabled = p_enable; }
	bool is_camera_override_enabled() const { return camera_override.camera_enabled; }
	void set_camera_override_transform(const Transform &p_transform) { camera_override.camera_transform = p_transform; }
	Transform get_camera_override_transform() const { return camera_override.camera_transform; }
	void set_camera_override_perspective(float p_fov, float p_z_near, float p_z_far);
	void set_camera_override_orthogonal(float p_size, float p_z_near, float p_z_far);
	bool is_camera_override_perspective() const { return camera_override.perspective; }

	Viewport() {}
};
