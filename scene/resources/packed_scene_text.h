// What the text resource format sees of packed scenes: the hooks it calls
// to make a scene and to read one, and the read-only view of a scene state
// node by node. The state itself is the format's builder.
#pragma once

#include "scene/resources/resource_format_text.h"

class SceneState;

class SceneStateTextSource : public TextSceneSource {
	const SceneState *state = nullptr;

public:
	void set_state(const SceneState *p_state) { state = p_state; }

	int get_node_count() const override;
	StringName get_node_name(int p_node) const override;
	StringName get_node_type(int p_node) const override;
	NodePath get_node_parent_path(int p_node) const override;
	NodePath get_node_owner_path(int p_node) const override;
	int get_node_index(int p_node) const override;
	Vector<StringName> get_node_groups(int p_node) const override;
	String get_node_instance_placeholder(int p_node) const override;
	// For the root of an inherited scene, its base scene.
	RES get_node_instance(int p_node) const override;
	int get_node_property_count(int p_node) const override;
	StringName get_node_property_name(int p_node, int p_property) const override;
	Variant get_node_property_value(int p_node, int p_property) const override;

	int get_connection_count() const override;
	NodePath get_connection_source(int p_connection) const override;
	StringName get_connection_signal(int p_connection) const override;
	NodePath get_connection_target(int p_connection) const override;
	StringName get_connection_method(int p_connection) const override;
	int get_connection_flags(int p_connection) const override;
	Array get_connection_binds(int p_connection) const override;

	Vector<NodePath> get_editable_instances() const override;
};

// Installed with the scene types; removed with them.
void install_packed_scene_text_hooks();
void remove_packed_scene_text_hooks();
