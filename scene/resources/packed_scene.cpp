/*
 * Stores a scene as flat tables and converts them to and from a dictionary of integer arrays. Node
 * and connection records hold no names or values themselves, only indexes into the shared names,
 * variants and node_paths tables, so table entries must exist before records refer to them. The
 * add_ methods build the tables, the getters resolve indexes back into names, paths and values,
 * and set_bundled_scene checks each loaded record before the scene is kept. PackedScene wraps one
 * such state and turns it into nodes.
 */
#include "scene/resources/packed_scene.h"

#include "core/object/class_db.h"
#include "scene/main/node.h"

/* Tables and queries */

void SceneState::clear() {
	names.clear();
	variants.clear();
	nodes.clear();
	connections.clear();
	// The cache maps paths to record indexes, so it must go together with the records.
	node_path_cache.clear();
	node_paths.clear();
	editable_instances.clear();
	// 0 is a valid index into variants, so -1 stands for no base scene.
	base_scene_idx = -1;
}

Ref<PackedScene> SceneState::get_base_scene() const {
	if (base_scene_idx >= 0 && base_scene_idx < variants.size()) {
		return variants[base_scene_idx];
	}
	return Ref<PackedScene>();
}

// The table is built on the first lookup and emptied by clear() and add_node(). The match is on
// the spelling get_node_path produces, so "A/B" is found where "./A/B" would not be. If two
// records share a path, the later one wins.
int SceneState::find_node_by_path(const NodePath &p_node) const {
	if (node_path_cache.size() == 0) {
		for (int i = 0; i < nodes.size(); i++) {
			node_path_cache[get_node_path(i)] = i;
		}
	}
	const int *found = node_path_cache.getptr(p_node);
	return found ? *found : -1;
}

// r_found tells a stored null from a property that is not stored. A negative node returns quietly,
// so the -1 of find_node_by_path can be passed straight in; an index past the end is reported as
// an error.
Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &r_found) const {
	r_found = false;
	if (p_node < 0) {
		return Variant();
	}
	FAIL_INDEX_V(p_node, nodes.size(), Variant());
	const NodeData &nd = nodes[p_node];
	for (int i = 0; i < nd.properties.size(); i++) {
		const NodeData::Property &prop = nd.properties[i];
		if (prop.name >= 0 && prop.name < names.size() && names[prop.name] == p_property && prop.value >= 0 && prop.value < variants.size()) {
			r_found = true;
			return variants[prop.value];
		}
	}
	return Variant();
}

// Unlike most getters here, a node index out of range is a plain false with no error report.
bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
	if (p_node < 0 || p_node >= nodes.size()) {
		return false;
	}
	const NodeData &nd = nodes[p_node];
	for (int i = 0; i < nd.groups.size(); i++) {
		int g = nd.groups[i];
		if (g >= 0 && g < names.size() && names[g] == p_group) {
			return true;
		}
	}
	return false;
}

// The ends are compared as stored ids, not as resolved paths. An end saved as a path reference
// matches only if the caller passes that same reference. Flags and binds play no part.
bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const {
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		if (c.from != p_node || c.to != p_to_node) {
			continue;
		}
		if (c.signal >= 0 && c.signal < names.size() && names[c.signal] == p_signal &&
				c.method >= 0 && c.method < names.size() && names[c.method] == p_to_method) {
			return true;
		}
	}
	return false;
}

// An instanced node has no type of its own here and gives an empty name, without an error.
StringName SceneState::get_node_type(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	int type = nodes[p_idx].type;
	if (type == INSTANCED_TYPE || type < 0 || type >= names.size()) {
		return StringName();
	}
	return names[type];
}

StringName SceneState::get_node_name(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	int name = nodes[p_idx].name & FLAG_MASK;
	FAIL_INDEX_V(name, names.size(), StringName());
	return names[name];
}

// With records root, A (parent root) and B (parent A), the path of B is "A/B", and with
// p_for_parent it is "A". The path of the root is "."; asked for its parent it is empty.
NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
	FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	if (nodes[p_idx].parent < 0 || nodes[p_idx].parent == NO_PARENT_SAVED) {
		return NodePath(p_for_parent ? "" : ".");
	}

	// Walk up through the records; a path reference ends the walk with the
	// stored path as the prefix.
	Vector<StringName> sub_path;
	NodePath base_path;
	int idx = p_idx;
	int steps = 0;
	// The step limit ends the walk even if parents form a loop, which add_node does not check for.
	while (idx >= 0 && steps++ <= nodes.size()) {
		const NodeData &nd = nodes[idx];
		if (nd.parent < 0 || nd.parent == NO_PARENT_SAVED) {
			break; // The root is not part of the path.
		}
		if (!(p_for_parent && idx == p_idx)) {
			int name = nd.name & FLAG_MASK;
			if (name < names.size()) {
				(void)sub_path.insert(0, names[name]);
			}
		}
		// For a node "C" whose parent is the stored path "A/B", the walk stops here and the result
		// is "A/B/C".
		if (nd.parent & PATH_REFERENCE_BIT) {
			int path_idx = nd.parent & FLAG_MASK;
			if (path_idx < node_paths.size()) {
				base_path = node_paths[path_idx];
			}
			break;
		}
		idx = nd.parent & FLAG_MASK;
		if (idx >= nodes.size()) {
			break;
		}
	}

	// A stored path may start with "." (the text format writes parents
	// that way); the lookup table must hold one spelling per node.
	for (int i = base_path.get_name_count() - 1; i >= 0; i--) {
		if (base_path.get_name(i) != StringName(".")) {
			(void)sub_path.insert(0, base_path.get_name(i));
		}
	}
	// Reached with p_for_parent for a direct child of the root: its own name was left out and the
	// root adds none, so the parent is ".".
	if (sub_path.empty()) {
		return NodePath(".");
	}
	return NodePath(sub_path, false);
}

// An empty path means no owner, while an owner that is the root record gives ".". A stored path is
// returned as it is, without the "." clean-up of get_node_path.
NodePath SceneState::get_node_owner_path(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	int owner = nodes[p_idx].owner;
	if (owner < 0 || owner == NO_PARENT_SAVED) {
		return NodePath();
	}
	if (owner & PATH_REFERENCE_BIT) {
		int path_idx = owner & FLAG_MASK;
		return path_idx < node_paths.size() ? node_paths[path_idx] : NodePath();
	}
	return owner < nodes.size() ? get_node_path(owner) : NodePath();
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), false);
	// The sign test must come first: -1, meaning no instance, has all its bits set and would pass
	// the bit test.
	return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & PLACEHOLDER_BIT);
}

String SceneState::get_node_instance_placeholder(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), String());
	int inst = nodes[p_idx].instance;
	if (inst >= 0 && (inst & PLACEHOLDER_BIT) && (inst & FLAG_MASK) < variants.size()) {
		return variants[inst & FLAG_MASK];
	}
	return String();
}

// The same instance field serves this method and get_node_instance_placeholder. PLACEHOLDER_BIT
// decides which of them answers; the other returns its empty value. With the bit set the variant
// is read as a string, otherwise as a scene.
Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), Ref<PackedScene>());
	int inst = nodes[p_idx].instance;
	if (inst >= 0 && !(inst & PLACEHOLDER_BIT) && (inst & FLAG_MASK) < variants.size()) {
		return variants[inst & FLAG_MASK];
	}
	return Ref<PackedScene>();
}

// Indexes outside the name table are skipped, so the result can be shorter than the stored list.
Vector<StringName> SceneState::get_node_groups(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), Vector<StringName>());
	Vector<StringName> groups;
	const Vector<int> &g = nodes[p_idx].groups;
	for (int i = 0; i < g.size(); i++) {
		if (g[i] >= 0 && g[i] < names.size()) {
			(void)groups.push_back(names[g[i]]);
		}
	}
	return groups;
}

PoolStringArray SceneState::_get_node_groups(int p_idx) const {
	Vector<StringName> groups = get_node_groups(p_idx);
	PoolStringArray ret;
	for (int i = 0; i < groups.size(); i++) {
		(void)ret.push_back(groups[i]);
	}
	return ret;
}

int SceneState::get_node_index(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].index;
}

// A bad node index gives -1, not 0, so an error differs from a node without properties.
int SceneState::get_node_property_count(int p_idx) const {
	FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].properties.size();
}

StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
	FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), StringName());
	int name = nodes[p_idx].properties[p_prop].name;
	FAIL_INDEX_V(name, names.size(), StringName());
	return names[name];
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
	FAIL_INDEX_V(p_idx, nodes.size(), Variant());
	FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), Variant());
	int value = nodes[p_idx].properties[p_prop].value;
	FAIL_INDEX_V(value, variants.size(), Variant());
	return variants[value];
}

// A connection end is either a node index or a reference into node_paths, told apart by
// PATH_REFERENCE_BIT. An index out of range in either table gives an empty path.
static NodePath connection_end_path(const SceneState *p_state, const Vector<NodePath> &p_paths, int p_id) {
	if (p_id & SceneState::PATH_REFERENCE_BIT) {
		int idx = p_id & SceneState::FLAG_MASK;
		return idx < p_paths.size() ? p_paths[idx] : NodePath();
	}
	return p_id >= 0 && p_id < p_state->get_node_count() ? p_state->get_node_path(p_id) : NodePath();
}

NodePath SceneState::get_connection_source(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	return connection_end_path(this, node_paths, connections[p_idx].from);
}

NodePath SceneState::get_connection_target(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	return connection_end_path(this, node_paths, connections[p_idx].to);
}

StringName SceneState::get_connection_signal(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), StringName());
	int s = connections[p_idx].signal;
	FAIL_INDEX_V(s, names.size(), StringName());
	return names[s];
}

StringName SceneState::get_connection_method(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), StringName());
	int m = connections[p_idx].method;
	FAIL_INDEX_V(m, names.size(), StringName());
	return names[m];
}

int SceneState::get_connection_flags(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), -1);
	return connections[p_idx].flags;
}

// The record holds indexes into variants; the caller gets the values in the order they were bound.
Array SceneState::get_connection_binds(int p_idx) const {
	FAIL_INDEX_V(p_idx, connections.size(), Array());
	Array binds;
	const Vector<int> &b = connections[p_idx].binds;
	for (int i = 0; i < b.size(); i++) {
		if (b[i] >= 0 && b[i] < variants.size()) {
			binds.push_back(variants[b[i]]);
		}
	}
	return binds;
}

/* Building */

int SceneState::add_name(const StringName &p_name) {
	(void)names.push_back(p_name);
	// Each call appends, even for a name already in the table. The returned index is what node,
	// property, group and connection records store.
	return names.size() - 1;
}

int SceneState::add_value(const Variant &p_value) {
	(void)variants.push_back(p_value);
	return variants.size() - 1;
}

// The result is a reference, not a bare index: the third path added returns 2 with
// PATH_REFERENCE_BIT set. It can be used wherever a parent, owner or connection end is expected.
int SceneState::add_node_path(const NodePath &p_path) {
	(void)node_paths.push_back(p_path);
	return (node_paths.size() - 1) | PATH_REFERENCE_BIT;
}

// The arguments are stored unchecked, so the caller must pass indexes already handed out by the
// other add_ methods. The returned index is what add_node_property and add_node_group take.
int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) {
	NodeData nd;
	nd.parent = p_parent;
	nd.owner = p_owner;
	nd.type = p_type;
	nd.name = p_name;
	nd.instance = p_instance;
	nd.index = p_index;
	(void)nodes.push_back(nd);
	// A cache filled before this record was added would not know the new path.
	node_path_cache.clear();
	return nodes.size() - 1;
}

// The name and value must already be in their tables. Adding the same name twice keeps both
// entries, and get_property_value then returns the first.
void SceneState::add_node_property(int p_node, int p_name, int p_value) {
	FAIL_INDEX(p_node, nodes.size());
	FAIL_INDEX(p_name, names.size());
	FAIL_INDEX(p_value, variants.size());
	(void)nodes.write(p_node).properties.push_back({ p_name, p_value });
}

void SceneState::add_node_group(int p_node, int p_group) {
	FAIL_INDEX(p_node, nodes.size());
	FAIL_INDEX(p_group, names.size());
	(void)nodes.write(p_node).groups.push_back(p_group);
}

// The index must point at a value added earlier. -1 is refused, so only clear() or loading another
// scene removes the base.
void SceneState::set_base_scene(int p_idx) {
	FAIL_INDEX(p_idx, variants.size());
	base_scene_idx = p_idx;
}

// Signal, method and binds are checked before anything is stored, so a refused connection changes
// nothing. The ends are taken as given, as node indexes or path references.
void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) {
	FAIL_INDEX(p_signal, names.size());
	FAIL_INDEX(p_method, names.size());
	for (int i = 0; i < p_binds.size(); i++) {
		FAIL_INDEX(p_binds[i], variants.size());
	}
	ConnectionData c;
	c.from = p_from;
	c.to = p_to;
	c.signal = p_signal;
	c.method = p_method;
	c.flags = p_flags;
	c.binds = p_binds;
	(void)connections.push_back(c);
}

void SceneState::add_editable_instance(const NodePath &p_path) {
	(void)editable_instances.push_back(p_path);
}

/* Validation */

bool SceneState::_is_node_ref_valid(int p_ref) const {
	// Negative numbers must be refused first, as -1 would pass the bit test below.
	if (p_ref < 0) {
		return false;
	}
	if (p_ref & PATH_REFERENCE_BIT) {
		return (p_ref & ~PATH_REFERENCE_BIT) < node_paths.size();
	}
	return p_ref < nodes.size();
}

// Runs before the record joins nodes, so a plain parent or owner index must be lower than p_index.
// Record 3 may name record 2 as its parent, but not itself or record 4. Parents in a loaded scene
// therefore come first and cannot form a loop.
bool SceneState::_validate_node(const NodeData &p_node, int p_index) const {
	if (p_index == 0) {
		// No records exist yet at index 0, so a root parent other than -1 can only be a path
		// reference.
		FAIL_COND_V_MSG(p_node.parent != -1 && !_is_node_ref_valid(p_node.parent), false, "Scene root has an invalid parent.");
	} else {
		FAIL_COND_V_MSG(!_is_node_ref_valid(p_node.parent), false, "Node record " + itos(p_index) + " has an invalid parent " + itos(p_node.parent) + ".");
	}
	FAIL_COND_V_MSG(p_node.owner != -1 && !_is_node_ref_valid(p_node.owner), false, "Node record " + itos(p_index) + " has an invalid owner " + itos(p_node.owner) + ".");
	FAIL_COND_V_MSG(p_node.type != INSTANCED_TYPE && (p_node.type < 0 || p_node.type >= names.size()), false, "Node record " + itos(p_index) + " has an invalid type " + itos(p_node.type) + ".");
	FAIL_COND_V_MSG(p_node.name < 0 || p_node.name >= names.size(), false, "Node record " + itos(p_index) + " has an invalid name " + itos(p_node.name) + ".");
	if (p_node.instance != -1) {
		int inst = p_node.instance & ~PLACEHOLDER_BIT;
		FAIL_COND_V_MSG(p_node.instance < 0 || inst >= variants.size(), false, "Node record " + itos(p_index) + " has an invalid instance " + itos(p_node.instance) + ".");
	}
	for (int i = 0; i < p_node.properties.size(); i++) {
		const NodeData::Property &prop = p_node.properties[i];
		FAIL_COND_V_MSG(prop.name < 0 || prop.name >= names.size(), false, "Node record " + itos(p_index) + " has an invalid property name " + itos(prop.name) + ".");
		FAIL_COND_V_MSG(prop.value < 0 || prop.value >= variants.size(), false, "Node record " + itos(p_index) + " has an invalid property value " + itos(prop.value) + ".");
	}
	for (int i = 0; i < p_node.groups.size(); i++) {
		FAIL_COND_V_MSG(p_node.groups[i] < 0 || p_node.groups[i] >= names.size(), false, "Node record " + itos(p_index) + " has an invalid group " + itos(p_node.groups[i]) + ".");
	}
	return true;
}

// Called once all nodes are loaded, so connections may point at any record, whatever its position.
bool SceneState::_validate_connection(const ConnectionData &p_conn) const {
	FAIL_COND_V_MSG(!_is_node_ref_valid(p_conn.from), false, "Connection has an invalid source " + itos(p_conn.from) + ".");
	FAIL_COND_V_MSG(!_is_node_ref_valid(p_conn.to), false, "Connection has an invalid target " + itos(p_conn.to) + ".");
	FAIL_COND_V_MSG(p_conn.signal < 0 || p_conn.signal >= names.size(), false, "Connection has an invalid signal " + itos(p_conn.signal) + ".");
	FAIL_COND_V_MSG(p_conn.method < 0 || p_conn.method >= names.size(), false, "Connection has an invalid method " + itos(p_conn.method) + ".");
	for (int i = 0; i < p_conn.binds.size(); i++) {
		FAIL_COND_V_MSG(p_conn.binds[i] < 0 || p_conn.binds[i] >= variants.size(), false, "Connection has an invalid bind " + itos(p_conn.binds[i]) + ".");
	}
	return true;
}

/* The scene dictionary */

// Reads the words of a payload one by one; running out is remembered, so a
// record cut short is refused instead of read past the array.
struct PayloadReader {
	const int *words;
	int size;
	int pos = 0;
	bool overrun = false;

	// Past the end it keeps returning -1 without moving, so a caller can read a whole record and
	// test overrun once afterwards.
	int next() {
		if (pos >= size) {
			overrun = true;
			return -1;
		}
		return words[pos++];
	}
	// A count must fit in the words left, each item taking p_width words.
	int count(int p_width) {
		int c = next();
		// With 5 words left and 2 words per item, a count of 2 passes and 3 is refused, since it
		// needs 6. The product is taken in 64 bits so that a huge count cannot wrap round and
		// pass. A refused count returns 0, so the caller's loop does not run.
		if (c < 0 || (int64_t)c * p_width > size - pos) {
			overrun = true;
			return 0;
		}
		return c;
	}
};

void SceneState::set_bundled_scene(const Dictionary &p_dictionary) {
	// One check per key, so each report names the key that is missing.
	FAIL_COND(!p_dictionary.has("names"));
	FAIL_COND(!p_dictionary.has("variants"));
	FAIL_COND(!p_dictionary.has("node_count"));
	FAIL_COND(!p_dictionary.has("nodes"));
	FAIL_COND(!p_dictionary.has("conn_count"));
	FAIL_COND(!p_dictionary.has("conns"));
	int version = 1;
	if (p_dictionary.has("version")) {
		version = p_dictionary["version"];
	}
	// A dictionary refused up to this point leaves the present scene untouched, because clear()
	// comes after. Failures further down leave the scene empty.
	FAIL_COND(version > 2);

	clear();

	PoolStringArray snames = p_dictionary["names"];
	if (snames.size()) {
		PoolStringArray::Read r = snames.read();
		for (int i = 0; i < snames.size(); i++) {
			(void)names.push_back(StringName(r[i]));
		}
	}
	Array svariants = p_dictionary["variants"];
	for (int i = 0; i < svariants.size(); i++) {
		(void)variants.push_back(svariants[i]);
	}

	// The counts are checked by division, so a large count cannot overflow a product. With 20 node
	// words, 20 / 7 is 2 and a node_count of 3 is refused.
	int node_count = p_dictionary["node_count"];
	PoolIntArray snodes = p_dictionary["nodes"];
	int conn_count = p_dictionary["conn_count"];
	PoolIntArray sconns = p_dictionary["conns"];
	// A node record has at least 7 words, a connection record 6. The check
	// is stricter than one word per record, but the report keeps the text
	// users know for too few words.
	if (node_count < 0 || snodes.size() / 7 < node_count) {
		clear();
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"snodes.size() < node_count\" is true.");
		return;
	}
	if (conn_count < 0 || sconns.size() / 6 < conn_count) {
		clear();
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"sconns.size() < conn_count\" is true.");
		return;
	}

	// The paths must be loaded before the nodes, because checking a parent or owner reference
	// needs the size of this table.
	if (p_dictionary.has("node_paths")) {
		Array np = p_dictionary["node_paths"];
		for (int i = 0; i < np.size(); i++) {
			(void)node_paths.push_back(np[i]);
		}
	}
	if (p_dictionary.has("editable_instances")) {
		Array ei = p_dictionary["editable_instances"];
		for (int i = 0; i < ei.size(); i++) {
			(void)editable_instances.push_back(ei[i]);
		}
	}

	bool ok = true;
	// A count above 0 has passed the size check, so the array has at least one full record and
	// element 0 exists.
	if (node_count) {
		PoolIntArray::Read r = snodes.read();
		PayloadReader in{ &r[0], snodes.size() };
		for (int i = 0; i < node_count && ok; i++) {
			NodeData nd;
			nd.parent = in.next();
			nd.owner = in.next();
			nd.type = in.next();
			// Unsigned: child indexes from 8,191 up set the word's top bit.
			uint32_t name_word = (uint32_t)in.next();
			nd.name = name_word & NAME_MASK;
			// The upper bits hold the child index plus one, so 0 means that none was stored: 5
			// there gives index 4, and 0 gives -1.
			nd.index = (int)(name_word >> NAME_INDEX_BITS) - 1;
			nd.instance = in.next();
			int prop_count = in.count(2);
			for (int j = 0; j < prop_count; j++) {
				NodeData::Property prop;
				prop.name = in.next();
				prop.value = in.next();
				(void)nd.properties.push_back(prop);
			}
			int group_count = in.count(1);
			for (int j = 0; j < group_count; j++) {
				(void)nd.groups.push_back(in.next());
			}
			// Tested before validation, so a record cut short is reported as such and not as one
			// with an invalid field.
			if (in.overrun) {
				PRINT_ERR("Node record " + itos(i) + " runs past the end of the scene's node words.");
				ok = false;
				break;
			}
			ok = _validate_node(nd, i);
			(void)nodes.push_back(nd);
		}
	}
	if (conn_count && ok) {
		PoolIntArray::Read r = sconns.read();
		PayloadReader in{ &r[0], sconns.size() };
		for (int i = 0; i < conn_count && ok; i++) {
			ConnectionData cd;
			cd.from = in.next();
			cd.to = in.next();
			cd.signal = in.next();
			cd.method = in.next();
			cd.flags = in.next();
			int bind_count = in.count(1);
			for (int j = 0; j < bind_count; j++) {
				(void)cd.binds.push_back(in.next());
			}
			if (in.overrun) {
				PRINT_ERR("Connection record " + itos(i) + " runs past the end of the scene's connection words.");
				ok = false;
				break;
			}
			ok = _validate_connection(cd);
			(void)connections.push_back(cd);
		}
	}
	// The key is optional; without it the -1 set by clear() stands. An explicit -1 is accepted
	// too.
	if (ok && p_dictionary.has("base_scene")) {
		base_scene_idx = p_dictionary["base_scene"];
		if (base_scene_idx < -1 || base_scene_idx >= variants.size()) {
			PRINT_ERR("Scene has an invalid base scene index " + itos(base_scene_idx) + ".");
			ok = false;
		}
	}
	if (!ok) {
		// Records are appended even when their check fails, so a failed load must empty all the
		// tables rather than leave part of a scene.
		clear();
	}
}

// Writes the words in exactly the order set_bundled_scene reads them, so a change to either layout
// must be made in both. Each record carries its own property, group or bind count, as records
// differ in length.
Dictionary SceneState::get_bundled_scene() const {
	PoolStringArray rnames;
	for (int i = 0; i < names.size(); i++) {
		(void)rnames.push_back(names[i]);
	}

	Dictionary d;
	d["names"] = rnames;
	Array rvariants;
	for (int i = 0; i < variants.size(); i++) {
		rvariants.push_back(variants[i]);
	}
	d["variants"] = rvariants;

	PoolIntArray rnodes;
	d["node_count"] = nodes.size();
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		(void)rnodes.push_back(nd.parent);
		(void)rnodes.push_back(nd.owner);
		(void)rnodes.push_back(nd.type);
		uint32_t name_word = (uint32_t)nd.name;
		// An index of 4 is stored as 5. A missing index, or one too large for the field, leaves
		// the upper bits 0 and reads back as -1, so the node's position is lost but its name is
		// kept.
		if (nd.index >= 0 && nd.index < MAX_STORED_CHILD_INDEX) {
			name_word |= (uint32_t)(nd.index + 1) << NAME_INDEX_BITS;
		}
		(void)rnodes.push_back((int)name_word);
		(void)rnodes.push_back(nd.instance);
		(void)rnodes.push_back(nd.properties.size());
		for (int j = 0; j < nd.properties.size(); j++) {
			(void)rnodes.push_back(nd.properties[j].name);
			(void)rnodes.push_back(nd.properties[j].value);
		}
		(void)rnodes.push_back(nd.groups.size());
		for (int j = 0; j < nd.groups.size(); j++) {
			(void)rnodes.push_back(nd.groups[j]);
		}
	}
	d["nodes"] = rnodes;

	PoolIntArray rconns;
	d["conn_count"] = connections.size();
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &cd = connections[i];
		(void)rconns.push_back(cd.from);
		(void)rconns.push_back(cd.to);
		(void)rconns.push_back(cd.signal);
		(void)rconns.push_back(cd.method);
		(void)rconns.push_back(cd.flags);
		(void)rconns.push_back(cd.binds.size());
		for (int j = 0; j < cd.binds.size(); j++) {
			(void)rconns.push_back(cd.binds[j]);
		}
	}
	d["conns"] = rconns;

	Array rnode_paths;
	for (int i = 0; i < node_paths.size(); i++) {
		rnode_paths.push_back(node_paths[i]);
	}
	d["node_paths"] = rnode_paths;

	Array reditable;
	for (int i = 0; i < editable_instances.size(); i++) {
		reditable.push_back(editable_instances[i]);
	}
	d["editable_instances"] = reditable;

	// Left out when there is no base scene, which the reader takes as -1.
	if (base_scene_idx >= 0) {
		d["base_scene"] = base_scene_idx;
	}
	// The highest version set_bundled_scene accepts; raising it here means raising the limit
	// there.
	d["version"] = 2;
	return d;
}

void SceneState::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_node_count"), &SceneState::get_node_count);
	ClassDB::bind_method(ZV_METHOD("get_node_type", "idx"), &SceneState::get_node_type);
	ClassDB::bind_method(ZV_METHOD("get_node_name", "idx"), &SceneState::get_node_name);
	ClassDB::bind_method(ZV_METHOD("get_node_path", "idx", "for_parent"), &SceneState::get_node_path, false);
	ClassDB::bind_method(ZV_METHOD("get_node_owner_path", "idx"), &SceneState::get_node_owner_path);
	ClassDB::bind_method(ZV_METHOD("is_node_instance_placeholder", "idx"), &SceneState::is_node_instance_placeholder);
	ClassDB::bind_method(ZV_METHOD("get_node_instance_placeholder", "idx"), &SceneState::get_node_instance_placeholder);
	ClassDB::bind_method(ZV_METHOD("get_node_instance", "idx"), &SceneState::get_node_instance);
	// Scripts get the variant that returns the groups as a string array.
	ClassDB::bind_method(ZV_METHOD("get_node_groups", "idx"), &SceneState::_get_node_groups);
	ClassDB::bind_method(ZV_METHOD("get_node_index", "idx"), &SceneState::get_node_index);
	ClassDB::bind_method(ZV_METHOD("get_node_property_count", "idx"), &SceneState::get_node_property_count);
	ClassDB::bind_method(ZV_METHOD("get_node_property_name", "idx", "prop_idx"), &SceneState::get_node_property_name);
	ClassDB::bind_method(ZV_METHOD("get_node_property_value", "idx", "prop_idx"), &SceneState::get_node_property_value);
	ClassDB::bind_method(ZV_METHOD("get_connection_count"), &SceneState::get_connection_count);
	ClassDB::bind_method(ZV_METHOD("get_connection_source", "idx"), &SceneState::get_connection_source);
	ClassDB::bind_method(ZV_METHOD("get_connection_signal", "idx"), &SceneState::get_connection_signal);
	ClassDB::bind_method(ZV_METHOD("get_connection_target", "idx"), &SceneState::get_connection_target);
	ClassDB::bind_method(ZV_METHOD("get_connection_method", "idx"), &SceneState::get_connection_method);
	ClassDB::bind_method(ZV_METHOD("get_connection_flags", "idx"), &SceneState::get_connection_flags);
	ClassDB::bind_method(ZV_METHOD("get_connection_binds", "idx"), &SceneState::get_connection_binds);

	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_INSTANCE);
	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_MAIN);
}

/* PackedScene */

PackedScene::PackedScene() {
	// The state must exist first, since the next line passes its pointer to text_source.
	state.instance();
	text_source.set_state(state.ptr());
}

Error PackedScene::pack(Node *p_scene) {
	return state->pack(p_scene);
}

// Returns null for any edit state other than GEN_EDIT_STATE_DISABLED, and when the state cannot
// build the nodes.
Node *PackedScene::instance(SceneState::GenEditState p_edit_state) const {
	FAIL_COND_V(p_edit_state != SceneState::GEN_EDIT_STATE_DISABLED, nullptr);
	Node *s = state->instance(p_edit_state);
	if (!s) {
		return nullptr;
	}
	String path = get_path();
	if (!path.is_empty() && path.find("::") == -1) {
		s->set_filename(path);
	}
	// Kept so that packing the branch again stores only what differs from
	// this scene.
	s->set_scene_instance_state(state);
	// Sent last, so that code reacting to it finds the filename and instance state already set.
	s->notification(Node::NOTIFICATION_INSTANCED);
	return s;
}

void PackedScene::_bind_methods() {
	const StringName cls = get_class_static_name();
	ClassDB::bind_method(ZV_METHOD("pack", "path"), &PackedScene::pack);
	ClassDB::bind_method(ZV_METHOD("instance", "edit_state"), &PackedScene::_instance_bind, GEN_EDIT_STATE_DISABLED);
	ClassDB::bind_method(ZV_METHOD("can_instance"), &PackedScene::can_instance);
	ClassDB::bind_method(ZV_METHOD("_set_bundled_scene"), &PackedScene::_set_bundled_scene);
	ClassDB::bind_method(ZV_METHOD("_get_bundled_scene"), &PackedScene::_get_bundled_scene);
	ClassDB::bind_method(ZV_METHOD("get_state"), &PackedScene::get_state);

	// The whole scene passes through this one property as a dictionary.
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");

	// All three states are visible to scripts here, although instance() accepts only the first.
	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_DISABLED);
	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_INSTANCE);
	ZV_BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_MAIN);
}
