// SceneState::pack: a live branch to node records. Only what the saved
// scene owns is stored in full; a node that came from an instanced or
// inherited scene is stored only where it differs from the states it came
// from (its properties, groups and connections), so a scene file never
// repeats what its sub-scenes already hold.
#include "scene/resources/packed_scene.h"

#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "scene/main/node.h"

// A state that has a record for the node being packed.
struct SceneState::PackState {
	// The reference keeps the state alive for as long as the list that holds this record.
	Ref<SceneState> state;
	// Index among the records of state, not among those of the scene being packed.
	// _gather_pack_states stores no negative index here.
	int node = -1;
};

// Names, values and outside nodes get their indexes as they are first met.
struct SceneState::PackMaps {
	// For names, variants and node_paths the mapped value is the slot that the key takes in the
	// final array, and pack writes the arrays from it. Slots run from 0 without gaps, so nothing
	// may be erased from these maps while packing.
	Map<StringName, int> names;
	HashMap<Variant, int, VariantHasher, VariantComparator> variants;
	// Stored nodes only, mapped to their position in the state's list of node records.
	Map<Node *, int> nodes;
	Map<Node *, int> node_paths;

	int name(const StringName &p_name) {
		Map<StringName, int>::Element *E = names.find(p_name);
		if (E) {
			return E->get();
		}
		// The size has to be read before the insertion, because operator[] adds the entry: read
		// afterwards, the first name would get 1 and slot 0 would stay empty.
		int idx = names.size();
		names[p_name] = idx;
		return idx;
	}
	// Equal values share one slot: packing 5, 7 and 5 again gives 0, 1 and 0.
	int variant(const Variant &p_value) {
		int *found = variants.getptr(p_value);
		if (found) {
			return *found;
		}
		int idx = variants.size();
		variants.set(p_value, idx);
		return idx;
	}
	// Record index when the node was stored, else a path reference.
	int node_id(Node *p_node) {
		// The answer depends on when it is asked, since a node without a record yet gets a path
		// reference. Parents are therefore stored before their children, and connections are
		// parsed after all nodes.
		Map<Node *, int>::Element *E = nodes.find(p_node);
		if (E) {
			return E->get();
		}
		E = node_paths.find(p_node);
		if (E) {
			return E->get() | PATH_REFERENCE_BIT;
		}
		int idx = node_paths.size();
		node_paths[p_node] = idx;
		return idx | PATH_REFERENCE_BIT;
	}
};

// p_owner->is_editable_instance reports when asked about a node outside its
// branch; an owner above the packed root is simply not editable here.
static bool is_editable_in(const Node *p_owner, const Node *p_node) {
	// A null p_node gives false, so callers can pass get_owner() unchecked. p_owner itself also
	// gives false, as it is not its own parent.
	return p_node && p_owner->is_a_parent_of(p_node) && p_owner->is_editable_instance(p_node);
}

// Climbs from p_node through its owners to p_owner and collects each state that has a record for
// p_node. The list runs from the innermost instance outwards, with the state p_owner inherits from
// last. The property comparison relies on this order.
void SceneState::_gather_pack_states(Node *p_owner, Node *p_node, List<PackState> &r_states, bool &r_instanced_by_owner) const {
	for (Node *n = p_node; n;) {
		if (n == p_owner) {
			Ref<SceneState> state = n->get_scene_inherited_state();
			if (state.is_valid()) {
				int idx = state->find_node_by_path(n->get_path_to(p_node));
				if (idx >= 0) {
					r_states.push_back({ state, idx });
					// The inherited scene already creates this node, so the caller must not store
					// an instance for it or keep an unchanged node.
					r_instanced_by_owner = false;
				}
			}
			return;
		}
		if (!n->get_filename().is_empty()) {
			Ref<SceneState> state = n->get_scene_instance_state();
			if (state.is_valid()) {
				int idx = state->find_node_by_path(n->get_path_to(p_node));
				if (idx >= 0) {
					r_states.push_back({ state, idx });
				}
			}
		}
		// This follows owners, not parents: the owner is the root of the scene a node belongs to,
		// so one step leaves one level of instancing.
		n = n->get_owner();
	}
}

static bool values_equal(const Variant &p_a, const Variant &p_b) {
	// Scenes saved as text may carry a float a rounding step away.
	if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::REAL) {
		return Math::is_equal_approx((real_t)(double)p_a, (real_t)(double)p_b);
	}
	// The types have to match too: an integer 1 and a real 1.0 count as different, so such a value
	// is stored.
	return p_a.get_type() == p_b.get_type() && p_a == p_b;
}

// Adds the record of p_node and then those of its branch, depth first. p_parent_idx is the
// parent's record index, -1 for the root, or NO_PARENT_SAVED if the parent got no record. On
// failure the records added so far remain, and pack clears them.
Error SceneState::_parse_node(Node *p_owner, Node *p_node, int p_parent_idx, PackMaps &r_maps) {
	// Returning here drops the whole branch, not just this node. A node without an owner, such as
	// one added at run time, also ends here.
	if (p_node != p_owner && p_node->get_owner() != p_owner && !is_editable_in(p_owner, p_node->get_owner())) {
		return OK;
	}
	// Instanced sub-scenes whose children are editable come back editable.
	if (p_node != p_owner && !p_node->get_filename().is_empty() && is_editable_in(p_owner, p_node)) {
		(void)editable_instances.push_back(p_owner->get_path_to(p_node));
	}

	NodeData nd;
	nd.name = r_maps.name(p_node->get_name());
	nd.instance = -1;

	// The position matters only where the saved scene does not rebuild the
	// children itself: below an inherited root or an instanced parent.
	const bool own_parent = p_node->get_parent() == p_owner || (p_node->get_parent() && p_node->get_parent()->get_owner() == p_owner);
	if (p_node == p_owner || (p_owner->get_scene_inherited_state().is_null() && p_node->get_owner() == p_owner && own_parent)) {
		nd.index = -1;
	} else {
		nd.index = p_node->get_index();
	}

	List<PackState> states;
	bool instanced_by_owner = true;
	_gather_pack_states(p_owner, p_node, states, instanced_by_owner);

	// Only the scene that places an instance stores it. An instance nested in a sub-scene has
	// another owner, and one that comes from the inherited scene has cleared instanced_by_owner.
	if (p_node != p_owner && !p_node->get_filename().is_empty() && p_node->get_owner() == p_owner && instanced_by_owner) {
		if (p_node->get_scene_instance_load_placeholder()) {
			// A placeholder keeps only the file name, and the bit tells that index from the index
			// of a loaded scene.
			nd.instance = r_maps.variant(p_node->get_filename()) | PLACEHOLDER_BIT;
		} else {
			Ref<PackedScene> sub = ResourceLoader::load(p_node->get_filename());
			if (sub.is_null()) {
				PRINT_ERR("Sub-scene '" + p_node->get_filename() + "' cannot be loaded.");
				return ERR_CANT_OPEN;
			}
			nd.instance = r_maps.variant(sub);
		}
	}

	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	const StringName type = p_node->get_class_name();
	Ref<Script> script = p_node->get_script();
	if (script.is_valid()) {
		script->update_exports();
	}
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const StringName pname = pi.name;
		Variant value = p_node->get(pname);

		bool is_default = false;
		bool has_default = false;
		// The class default is tried first and the script's only when that does not match, so
		// equality with either one counts as default.
		Variant default_value = ClassDB::class_get_default_property_value(type, pname, &has_default);
		if (has_default) {
			is_default = values_equal(value, default_value);
		}
		if (!is_default && script.is_valid() && script->get_property_default_value(pname, default_value)) {
			is_default = values_equal(value, default_value);
		}

		if (states.size()) {
			if ((pi.usage & PROPERTY_USAGE_NO_INSTANCE_STATE) || pi.name == "__meta__") {
				continue;
			}
			// The newest state that has the property decides.
			bool exists = false;
			Variant original;
			// The walk starts at the back, so the outermost state wins: if the inner scene holds 5
			// and the outer one overrides it with 7, the value is compared with 7.
			for (const List<PackState>::Element *F = states.back(); F && !exists; F = F->prev()) {
				original = F->get().state->get_property_value(F->get().node, pname, exists);
			}
			if (exists && values_equal(value, original)) {
				continue;
			}
			// A value set back to its default is still stored when a state holds another one: with
			// default 1 and 7 in the state, leaving out the 1 would bring back the 7.
			if (!exists && is_default) {
				continue;
			}
		} else if (is_default) {
			continue;
		}
		(void)nd.properties.push_back({ r_maps.name(pname), r_maps.variant(value) });
	}

	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		const Node::GroupInfo &gi = E->get();
		if (!gi.persistent) {
			continue;
		}
		bool inherited = false;
		for (const List<PackState>::Element *F = states.front(); F && !inherited; F = F->next()) {
			inherited = F->get().state->is_node_in_group(F->get().node, gi.name);
		}
		if (!inherited) {
			(void)nd.groups.push_back(r_maps.name(gi.name));
		}
	}

	// Record 0 is the root, which is parsed first and is stored even without changes.
	nd.owner = (p_node != p_owner && p_node->get_owner() == p_owner) ? 0 : -1;
	nd.type = states.empty() ? r_maps.name(type) : (int)INSTANCED_TYPE;

	// A node of a sub-scene that holds no change is rebuilt by the
	// sub-scene alone.
	bool save_node = nd.properties.size() || nd.groups.size() || p_node == p_owner ||
			(p_node->get_owner() == p_owner && instanced_by_owner);

	// Stays like this when the node is skipped, so that a changed child names its parent by path.
	int parent_for_children = NO_PARENT_SAVED;
	if (save_node) {
		int idx = nodes.size();
		r_maps.nodes[p_node] = idx;
		if (p_parent_idx == NO_PARENT_SAVED) {
			nd.parent = r_maps.node_id(p_node->get_parent());
		} else {
			nd.parent = p_parent_idx;
		}
		if (nodes.push_back(nd)) {
			return ERR_OUT_OF_MEMORY;
		}
		parent_for_children = idx;
	}

	// Children are visited even if this node was not stored, because a change may lie deeper in an
	// editable instance.
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Error err = _parse_node(p_owner, p_node->get_child(i), parent_for_children, r_maps);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Whether an instance state the source came from already holds the connection.
static bool connection_in_states(Node *p_owner, Node *p_from, Node *p_to, const StringName &p_signal, const StringName &p_method) {
	// A state counts only if it knows both ends. A connection that leaves a sub-scene can thus
	// only be found in a state further out.
	for (Node *n = p_from; n;) {
		Ref<SceneState> state;
		if (n == p_owner) {
			state = n->get_scene_inherited_state();
		} else if (!n->get_filename().is_empty()) {
			state = n->get_scene_instance_state();
		}
		if (state.is_valid()) {
			int from = state->find_node_by_path(n->get_path_to(p_from));
			int to = state->find_node_by_path(n->get_path_to(p_to));
			if (from >= 0 && to >= 0 && state->is_connection(from, p_signal, to, p_method)) {
				return true;
			}
		}
		if (n == p_owner) {
			return false;
		}
		n = n->get_owner();
	}
	return false;
}

Error SceneState::_parse_connections(Node *p_owner, Node *p_node, PackMaps &r_maps) {
	if (p_node != p_owner && p_node->get_owner() != p_owner && !is_editable_in(p_owner, p_node->get_owner())) {
		return OK;
	}

	List<MethodInfo> signals;
	p_node->get_signal_list(&signals);
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		List<Object::Connection> conns;
		p_node->get_signal_connection_list(E->get().name, &conns);
		for (const List<Object::Connection>::Element *F = conns.front(); F; F = F->next()) {
			const Object::Connection &c = F->get();
			if (!(c.flags & Object::CONNECT_PERSIST)) {
				continue;
			}
			Node *target = Object::cast_to<Node>(c.target);
			if (!target) {
				continue;
			}
			const bool target_saved = target == p_owner || target->get_owner() == p_owner || is_editable_in(p_owner, target->get_owner());
			if (!target_saved || !(p_owner == target || p_owner->is_a_parent_of(target))) {
				continue;
			}
			if (connection_in_states(p_owner, p_node, target, c.signal, c.method)) {
				continue;
			}
			ConnectionData cd;
			// Neither end needs a record: an unchanged node of a sub-scene gets a path reference
			// here.
			cd.from = r_maps.node_id(p_node);
			cd.to = r_maps.node_id(target);
			cd.signal = r_maps.name(c.signal);
			cd.method = r_maps.name(c.method);
			cd.flags = c.flags;
			for (int i = 0; i < c.binds.size(); i++) {
				(void)cd.binds.push_back(r_maps.variant(c.binds[i]));
			}
			if (connections.push_back(cd)) {
				return ERR_OUT_OF_MEMORY;
			}
		}
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		Error err = _parse_connections(p_owner, p_node->get_child(i), r_maps);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Works in two passes, nodes and then connections, while the maps hand out indexes; the arrays are
// written only after both. A failure in between clears the state, so no half-packed scene is left.
Error SceneState::pack(Node *p_scene) {
	FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);
	clear();

	PackMaps maps;
	Ref<SceneState> inherited = p_scene->get_scene_inherited_state();
	if (inherited.is_valid()) {
		Ref<PackedScene> base = ResourceLoader::load(inherited->get_path());
		if (base.is_valid()) {
			// The maps are still empty here, so the base scene takes variant slot 0.
			base_scene_idx = maps.variant(base);
		}
	}

	Error err = _parse_node(p_scene, p_scene, -1, maps);
	if (err == OK) {
		err = _parse_connections(p_scene, p_scene, maps);
	}
	if (err != OK) {
		clear();
		FAIL_V_MSG(err, "Scene could not be packed.");
	}
	if (maps.names.size() > NAME_MASK) {
		clear();
		FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Scene has more names than its records can index.");
	}

	if (names.resize(maps.names.size()) != OK || variants.resize(maps.variants.size()) != OK || node_paths.resize(maps.node_paths.size()) != OK) {
		clear();
		FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Out of memory packing a scene.");
	}
	// The order of the map does not matter, as each entry carries its own slot.
	for (Map<StringName, int>::Element *E = maps.names.front(); E; E = E->next()) {
		names.write(E->get()) = E->key();
	}
	for (const Variant *K = maps.variants.next(nullptr); K; K = maps.variants.next(K)) {
		variants.write(*maps.variants.getptr(*K)) = *K;
	}
	for (Map<Node *, int>::Element *E = maps.node_paths.front(); E; E = E->next()) {
		node_paths.write(E->get()) = p_scene->get_path_to(E->key());
	}
	return OK;
}
