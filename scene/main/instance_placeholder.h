// InstancePlaceholder: stands in a tree for a sub-scene that is loaded
// later. Every property assigned to it is only recorded, in order, and
// replayed onto the real instance when create_instance makes it.
#pragma once

#include "scene/main/node.h"

class PackedScene;

class InstancePlaceholder : public Node {
	ZVCLASS(InstancePlaceholder, Node);

	String path;
	struct PropSet {
		StringName name;
		Variant value;
	};
	List<PropSet> stored_values;

	Node *_create_instance_bind(bool p_replace, const Ref<PackedScene> &p_custom_scene);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_instance_path(const String &p_name) { path = p_name; }
	String get_instance_path() const { return path; }

	Dictionary get_stored_values(bool p_with_order = false);
	// The real node at the placeholder's place, or null (outside a tree it
	// is refused). A scene that cannot be loaded or instanced leaves the
	// placeholder where it is.
	Node *create_instance(bool p_replace = false, const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());
	void replace_by_instance(const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());

	InstancePlaceholder() {}
};
