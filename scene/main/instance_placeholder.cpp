#include "scene/main/instance_placeholder.h"

#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "scene/resources/packed_scene.h"

bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
	// A property set twice gets two entries; both are replayed in order, so the later value wins.
	stored_values.push_back({ p_name, p_value });
	return true;
}

bool InstancePlaceholder::_get(const StringName &p_name, Variant &r_ret) const {
	// The latest assignment is what a reader of the property expects.
	for (const List<PropSet>::Element *E = stored_values.back(); E; E = E->prev()) {
		if (E->get().name == p_name) {
			r_ret = E->get().value;
			return true;
		}
	}
	return false;
}

void InstancePlaceholder::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(E->get().value.get_type(), E->get().name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	}
}

Node *InstancePlaceholder::create_instance(bool p_replace, const Ref<PackedScene> &p_custom_scene) {
	FAIL_COND_V(!is_inside_tree(), nullptr);
	Node *base = get_parent();
	if (!base) {
		return nullptr;
	}
	Ref<PackedScene> ps = p_custom_scene;
	if (ps.is_null()) {
		ps = ResourceLoader::load(path, "PackedScene");
	}
	if (ps.is_null()) {
		return nullptr;
	}
	Node *scene = ps->instance();
	if (!scene) {
		return nullptr;
	}
	scene->set_name(get_name());
	// Read before remove_child, which resets the position to -1.
	int pos = get_position_in_parent();
	for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		scene->set(E->get().name, E->get().value);
	}
	if (p_replace) {
		// Queued while the placeholder is still inside, so its own tree takes the request.
		queue_delete();
		base->remove_child(this);
	}
	base->add_child(scene);
	// add_child appends, so the scene is moved into the placeholder's slot; a placeholder that
	// stays shifts to pos + 1.
	base->move_child(scene, pos);
	return scene;
}

void InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom_scene) {
	(void)create_instance(true, p_custom_scene);
}

Node *InstancePlaceholder::_create_instance_bind(bool p_replace, const Ref<PackedScene> &p_custom_scene) {
	return create_instance(p_replace, p_custom_scene);
}

Dictionary InstancePlaceholder::get_stored_values(bool p_with_order) {
	Dictionary ret;
	PoolStringArray order;
	for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		ret[String(E->get().name)] = E->get().value;
		if (p_with_order) {
			(void)order.push_back(E->get().name);
		}
	}
	if (p_with_order) {
		// The dictionary keeps one value per name, while the order lists every assignment, repeats
		// included.
		ret[".order"] = order;
	}
	return ret;
}

void InstancePlaceholder::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_stored_values", "with_order"), &InstancePlaceholder::get_stored_values, false);
	ClassDB::bind_method(ZV_METHOD("create_instance", "replace", "custom_scene"), &InstancePlaceholder::_create_instance_bind, false, Variant());
	ClassDB::bind_method(ZV_METHOD("replace_by_instance", "custom_scene"), &InstancePlaceholder::replace_by_instance, Variant());
	ClassDB::bind_method(ZV_METHOD("get_instance_path"), &InstancePlaceholder::get_instance_path);
}
