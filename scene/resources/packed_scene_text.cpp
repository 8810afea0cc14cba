/*
 * Connects the text format to packed scenes in both directions. For saving, the source forwards
 * queries to the scene state given by set_state(), which must come first since no query checks for
 * null. For loading, the hooks make an empty PackedScene and hand out its state as the builder
 * that the parser fills. One hooks object serves all loads and saves from install to remove.
 */
#include "scene/resources/packed_scene_text.h"

#include "scene/resources/packed_scene.h"

int SceneStateTextSource::get_node_count() const {
	return state->get_node_count();
}

StringName SceneStateTextSource::get_node_name(int p_node) const {
	return state->get_node_name(p_node);
}

StringName SceneStateTextSource::get_node_type(int p_node) const {
	return state->get_node_type(p_node);
}

// The root, record 0, gives an empty path, which makes the saver leave out the parent field; the
// loader in turn takes a first node without that field as the root.
NodePath SceneStateTextSource::get_node_parent_path(int p_node) const {
	return p_node == 0 ? NodePath() : state->get_node_path(p_node, true);
}

NodePath SceneStateTextSource::get_node_owner_path(int p_node) const {
	return state->get_node_owner_path(p_node);
}

int SceneStateTextSource::get_node_index(int p_node) const {
	return state->get_node_index(p_node);
}

Vector<StringName> SceneStateTextSource::get_node_groups(int p_node) const {
	return state->get_node_groups(p_node);
}

String SceneStateTextSource::get_node_instance_placeholder(int p_node) const {
	return state->get_node_instance_placeholder(p_node);
}

RES SceneStateTextSource::get_node_instance(int p_node) const {
	// An inherited scene keeps its base apart from the node records, so it is handed out here as
	// the root's instance. The loader turns it back into the base scene.
	if (p_node == 0 && state->get_base_scene_index() >= 0) {
		return state->get_base_scene();
	}
	return state->get_node_instance(p_node);
}

int SceneStateTextSource::get_node_property_count(int p_node) const {
	return state->get_node_property_count(p_node);
}

StringName SceneStateTextSource::get_node_property_name(int p_node, int p_property) const {
	return state->get_node_property_name(p_node, p_property);
}

Variant SceneStateTextSource::get_node_property_value(int p_node, int p_property) const {
	return state->get_node_property_value(p_node, p_property);
}

int SceneStateTextSource::get_connection_count() const {
	return state->get_connection_count();
}

NodePath SceneStateTextSource::get_connection_source(int p_connection) const {
	return state->get_connection_source(p_connection);
}

StringName SceneStateTextSource::get_connection_signal(int p_connection) const {
	return state->get_connection_signal(p_connection);
}

NodePath SceneStateTextSource::get_connection_target(int p_connection) const {
	return state->get_connection_target(p_connection);
}

StringName SceneStateTextSource::get_connection_method(int p_connection) const {
	return state->get_connection_method(p_connection);
}

int SceneStateTextSource::get_connection_flags(int p_connection) const {
	return state->get_connection_flags(p_connection);
}

Array SceneStateTextSource::get_connection_binds(int p_connection) const {
	return state->get_connection_binds(p_connection);
}

Vector<NodePath> SceneStateTextSource::get_editable_instances() const {
	return state->get_editable_instances();
}

namespace {

class PackedSceneTextHooks : public TextSceneHooks {
public:
	bool is_scene(const RES &p_resource) const override {
		return Object::cast_to<PackedScene>(*p_resource) != nullptr;
	}
	// The builder is a plain pointer into the state that the new scene holds, so the caller must
	// keep the returned scene while it uses the builder.
	RES create_scene(TextSceneBuilder **r_builder) override {
		Ref<PackedScene> scene;
		scene.instance();
		*r_builder = scene->get_state().ptr();
		return scene;
	}
	// Null for anything but a packed scene. The source is a member of the scene and lives no
	// longer than it.
	const TextSceneSource *get_scene_source(const RES &p_scene) const override {
		PackedScene *scene = Object::cast_to<PackedScene>(*p_scene);
		return scene ? scene->get_text_source() : nullptr;
	}
};

PackedSceneTextHooks text_hooks;

} // namespace

void install_packed_scene_text_hooks() {
	ResourceFormatLoaderText::set_scene_hooks(&text_hooks);
}

void remove_packed_scene_text_hooks() {
	// Hooks that were set by someone else in the meantime stay in place.
	if (ResourceFormatLoaderText::get_scene_hooks() == &text_hooks) {
		ResourceFormatLoaderText::set_scene_hooks(nullptr);
	}
}
