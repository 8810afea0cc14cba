// SceneState::instance: node records to live nodes. Records are made in
// order, so a record's parent (a lower index, or a path from the root made
// so far) exists before it. Every record is checked before its node is
// made; when a record is refused, the branch made so far and the stray
// nodes are freed, so a refusal never leaks half a scene.
#include "scene/resources/packed_scene.h"

#include "core/log/print_string.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"

Node *SceneState::_resolve_record(int p_id, Node *const *p_made, int p_made_count) const {
	if (p_id & PATH_REFERENCE_BIT) {
		int idx = p_id & FLAG_MASK;
		if (idx >= node_paths.size() || !p_made[0]) {
			return nullptr;
		}
		return p_made[0]->get_node_or_null(node_paths[idx]);
	}
	int idx = p_id & FLAG_MASK;
	return idx < p_made_count ? p_made[idx] : nullptr;
}

// A node of an unknown class is replaced by the plainest node that fits
// under its parent, so the rest of the branch still finds its place.
Node *SceneState::_make_substitute(const StringName &p_class, Node *p_parent) {
	static const char *const kinds[] = { "Spatial", "Control", "Node2D" };
	for (const char *kind : kinds) {
		if (p_parent && p_parent->is_class(kind) && ClassDB::can_instance(kind)) {
			Node *n = Object::cast_to<Node>(ClassDB::instance(kind));
			if (n) {
				return n;
			}
		}
	}
	return znew(Node);
}

static Node *find_child_named(Node *p_parent, const StringName &p_name) {
	for (int i = 0; i < p_parent->get_child_count(); i++) {
		Node *c = p_parent->get_child(i);
		if (c->get_name() == p_name) {
			return c;
		}
	}
	return nullptr;
}

Node *SceneState::_make_node(int p_index, Node *p_parent, Node *p_root, Node *const *p_made, bool &r_failed) const {
	const NodeData &n = nodes[p_index];
	r_failed = false;

	if (p_index == 0 && base_scene_idx >= 0) {
		Ref<PackedScene> base = variants[base_scene_idx];
		if (base.is_null()) {
			PRINT_ERR("Scene inherits from a value that is not a scene.");
			r_failed = true;
			return nullptr;
		}
		Node *node = base->instance();
		if (!node) {
			PRINT_ERR("Base scene could not be instanced.");
			r_failed = true;
			return nullptr;
		}
		node->set_scene_inherited_state(base->get_state());
		return node;
	}

	if (n.instance >= 0) {
		const Variant &value = variants[n.instance & FLAG_MASK];
		if (n.instance & PLACEHOLDER_BIT) {
			InstancePlaceholder *ip = znew(InstancePlaceholder);
			ip->set_instance_path(value);
			// Packed again, it is saved as the same placeholder.
			ip->set_filename(value);
			ip->set_scene_instance_load_placeholder(true);
			return ip;
		}
		Ref<PackedScene> sub = value;
		if (sub.is_null()) {
			PRINT_ERR("Node record " + itos(p_index) + " instances a value that is not a scene.");
			r_failed = true;
			return nullptr;
		}
		Node *node = sub->instance();
		if (!node) {
			PRINT_ERR("Sub-scene of node record " + itos(p_index) + " could not be instanced.");
			r_failed = true;
		}
		return node;
	}

	if (n.type == INSTANCED_TYPE) {
		// Only modified here: the node already came with its instanced parent.
		return p_parent ? find_child_named(p_parent, names[n.name]) : nullptr;
	}

	const StringName &type = names[n.type];
	Object *obj = ClassDB::class_exists(type) && ClassDB::can_instance(type) ? ClassDB::instance(type) : nullptr;
	Node *node = Object::cast_to<Node>(obj);
	if (!node) {
		if (obj) {
			zdelete(obj);
		}
		PRINT_WARN("Warning node of type " + String(type) + " does not exist.");
		node = _make_substitute(type, p_parent);
	}
	return node;
}

static void set_node_property(Node *p_node, const StringName &p_name, const Variant &p_value, Node *p_scene_root, Map<Ref<Resource>, Ref<Resource>> &r_local) {
	if (p_name == StringName("script")) {
		// Setting a script replaces the script instance; carry over the
		// values the old instance held so they are not lost.
		List<Pair<StringName, Variant>> old_state;
		if (p_node->get_script_instance()) {
			p_node->get_script_instance()->get_property_state(old_state);
		}
		p_node->set(p_name, p_value);
		for (const List<Pair<StringName, Variant>>::Element *E = old_state.front(); E; E = E->next()) {
			p_node->set(E->get().first, E->get().second);
		}
		return;
	}
	Variant value = p_value;
	Ref<Resource> res = value;
	if (res.is_valid() && res->is_local_to_scene()) {
		// One copy per resource per instancing, shared by every node of it.
		Map<Ref<Resource>, Ref<Resource>>::Element *E = r_local.find(res);
		if (E) {
			value = E->get();
		} else {
			Ref<Resource> dupe = res->duplicate_for_local_scene(p_scene_root, r_local);
			r_local[res] = dupe;
			value = dupe;
		}
	}
	p_node->set(p_name, value);
}

Node *SceneState::instance(GenEditState p_edit_state) const {
	const int nc = nodes.size();
	FAIL_COND_V(nc == 0, nullptr);

	Vector<Node *> made_vector;
	if (made_vector.resize(nc) != OK) {
		PRINT_ERR("Out of memory instancing a scene.");
		return nullptr;
	}
	made_vector.fill(nullptr);
	Node **made = made_vector.ptrw();
	Map<Ref<Resource>, Ref<Resource>> local_resources;
	List<Node *> stray;
	bool failed = false;

	for (int i = 0; i < nc && !failed; i++) {
		const NodeData &n = nodes[i];
		if (!_validate_node(n, i)) {
			failed = true;
			break;
		}
		Node *parent = nullptr;
		if (i > 0) {
			if (n.parent == -1) {
				PRINT_ERR("Invalid scene: node " + String(names[n.name]) + " does not specify its parent node.");
				failed = true;
				break;
			}
			parent = _resolve_record(n.parent, made, nc);
		}

		Node *node = _make_node(i, parent, made[0], made, failed);
		if (!node && i == 0 && !failed) {
			PRINT_ERR("Invalid scene: the root record makes no node.");
			failed = true;
		}
		if (failed || !node) {
			continue;
		}

		for (int j = 0; j < n.properties.size(); j++) {
			set_node_property(node, names[n.properties[j].name], variants[n.properties[j].value], i == 0 ? node : made[0], local_resources);
		}
		for (int j = 0; j < n.groups.size(); j++) {
			node->add_to_group(names[n.groups[j]], true);
		}

		const bool existing_child = n.type == INSTANCED_TYPE && n.instance < 0 && i > 0;
		if (!existing_child) {
			if (i == 0) {
				node->data.name = names[n.name];
			} else if (parent) {
				parent->_add_child_nocheck(node, names[n.name]);
				if (n.index >= 0 && n.index < parent->get_child_count() - 1) {
					parent->move_child(node, n.index);
				}
			} else {
				// The instanced scene this node belonged under has changed
				// and has no place for it any more.
				stray.push_back(node);
			}
		}

		if (n.owner >= 0) {
			Node *owner = _resolve_record(n.owner, made, nc);
			if (owner) {
				node->_set_owner_from_scene(owner);
			}
		}
		made[i] = node;
	}

	if (failed) {
		for (List<Node *>::Element *E = stray.front(); E; E = E->next()) {
			zdelete(E->get());
		}
		if (made[0]) {
			zdelete(made[0]);
		}
		return nullptr;
	}

	for (Map<Ref<Resource>, Ref<Resource>>::Element *E = local_resources.front(); E; E = E->next()) {
		E->get()->setup_local_to_scene();
	}

	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		if (!_validate_connection(c)) {
			continue;
		}
		Node *from = _resolve_record(c.from, made, nc);
		Node *to = _resolve_record(c.to, made, nc);
		if (!from || !to) {
			continue;
		}
		Vector<Variant> binds;
		for (int j = 0; j < c.binds.size(); j++) {
			(void)binds.push_back(variants[c.binds[j]]);
		}
		(void)from->connect(names[c.signal], to, names[c.method], binds, Object::CONNECT_PERSIST | c.flags);
	}

	for (List<Node *>::Element *E = stray.front(); E; E = E->next()) {
		zdelete(E->get());
	}

	for (int i = 0; i < editable_instances.size(); i++) {
		Node *ei = made[0]->get_node_or_null(editable_instances[i]);
		if (ei) {
			made[0]->set_editable_instance(ei, true);
		}
	}
	return made[0];
}
