// Viewport: the node that gathers input for the nodes below it. The tree's
// root is one, named "root". Each viewport joins the tree's "_viewports"
// group while inside it; the tree hands every input event to that group,
// and the viewport passes it on to the nodes of its input groups
// ("_vp_input" + its instance id, and the unhandled forms), last joined
// first, until one marks the event handled. Nothing is drawn: the size is
// kept for scripts that ask for it.
#pragma once

#include "core/math/rect2.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"

class SceneTree;

class Viewport : public Node {
	ZVCLASS(Viewport, Node);

	Rect2 rect;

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

	void input(const Ref<InputEvent> &p_event);
	void unhandled_input(const Ref<InputEvent> &p_event);
	void set_input_as_handled();
	bool is_input_handled() const;

	void set_size(const Size2 &p_size) { rect.size = p_size; }
	Size2 get_size() const { return rect.size; }
	Rect2 get_visible_rect() const { return rect; }

	Viewport() {}
};
