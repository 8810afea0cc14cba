/*
 * Implements the nodes of the scene tree: their names, parents, owners, groups, processing flags
 * and the passes that carry them in and out of a tree. Adding a child settles its name, links it,
 * enters the branch parent first and then makes it ready children first; removing takes the branch
 * out children first and unlinks it afterwards. While data.blocked is above zero some walk is
 * reading a node's child list, and add_child, remove_child and move_child refuse to change it.
 * Group registration, pause owners, viewports and cached paths are refreshed along the same
 * passes. Duplication and replacement are built from these operations and depend on their order.
 */
#include "scene/main/node.h"
#include "scene/main/scene_string_names.h"

#include "core/object/class_db.h"
#include "core/log/print_string.h"
#include "core/config/project_settings.h"
#include "core/object/script_language.h"
#include "core/containers/set.h"
#include "scene/main/instance_placeholder.h"
#include "scene/resources/packed_scene.h"

// The groups behind the processing flags. set_process_priority marks those the node is in as
// changed, and _duplicate leaves them out.
static const char *const PROCESS_GROUPS[] = { "idle_process", "physics_process", "idle_process_internal", "physics_process_internal" };

// Gives 0 when there are no project settings or the key is missing, so 0 has to be a usable
// default: no separator for name numbers, and the class name's casing left as it is.
static int read_int_setting(const char *p_name) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (!ps || !ps->has_setting(p_name)) {
		return 0;
	}
	return ps->get_setting(p_name);
}

int Node::get_name_num_separator_setting() {
	return read_int_setting("node/name_num_separator");
}

int Node::get_name_casing_setting() {
	return read_int_setting("node/name_casing");
}

/* Notifications */

void Node::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_POSTINITIALIZE: {
			// Children added before this point are marked parent_owned by _add_child_nocheck. They
			// come with the node's constructor, so _duplicate does not copy them and replace_by
			// does not move them.
			data.in_constructor = false;
		} break;
		case NOTIFICATION_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_process_delta_time();
				const Variant *ptr[1] = { &time };
				get_script_instance()->call_multilevel(SceneStringNames::get()._process, ptr, 1);
			}
		} break;
		case NOTIFICATION_PHYSICS_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_physics_process_delta_time();
				const Variant *ptr[1] = { &time };
				get_script_instance()->call_multilevel(SceneStringNames::get()._physics_process, ptr, 1);
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// The parent has entered before its children, so its pause_owner is settled when an
			// inheriting child copies it. A root that inherits gets null, which can_process reads
			// as "not while paused".
			if (data.pause_mode == PAUSE_MODE_INHERIT) {
				data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
			} else {
				data.pause_owner = this;
			}
			// Needs data.viewport, which _propagate_enter_tree sets before sending this
			// notification, because the group names contain the viewport's id.
			_add_input_groups();
			// Undoes the increment made by the constructor or by the last exit, so the counter
			// holds the nodes that exist outside a tree.
			orphan_node_count--;
			data.tree->tree_node_count_increment();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			orphan_node_count++;
			data.tree->tree_node_count_decrement();
			// Works only while data.viewport is still set; _propagate_exit_tree clears it after
			// this notification.
			_remove_input_groups();
			data.pause_owner = nullptr;
			// The absolute path may differ on the next entry, so the cache must not survive the
			// exit.
			if (data.path_cache) {
				zdelete(data.path_cache);
				data.path_cache = nullptr;
			}
		} break;
		case NOTIFICATION_PATH_CHANGED: {
			// set_name sends this to the whole branch, since the renamed node is part of every
			// descendant's absolute path. The next get_path builds it again.
			if (data.path_cache) {
				zdelete(data.path_cache);
				data.path_cache = nullptr;
			}
		} break;
		case NOTIFICATION_READY: {
			ScriptInstance *si = get_script_instance();
			if (si) {
				// The flags are switched on for the callbacks the script has before _ready runs,
				// so _ready can still switch them off.
				if (si->has_method(SceneStringNames::get()._input)) {
					set_process_input(true);
				}
				if (si->has_method(SceneStringNames::get()._unhandled_input)) {
					set_process_unhandled_input(true);
				}
				if (si->has_method(SceneStringNames::get()._unhandled_key_input)) {
					set_process_unhandled_key_input(true);
				}
				if (si->has_method(SceneStringNames::get()._process)) {
					set_process(true);
				}
				if (si->has_method(SceneStringNames::get()._physics_process)) {
					set_physics_process(true);
				}
				// Base script first: a derived _ready sees its base already set up.
				si->call_multilevel_reversed(SceneStringNames::get()._ready, nullptr, 0);
			}
		} break;
		case NOTIFICATION_PREDELETE: {
			// in_pass covers this node's own enter or ready pass, its blocked count a walk over
			// its children, and the parent's blocked count a walk over its siblings.
			if (data.in_pass > 0 || data.blocked > 0 || (data.parent && data.parent->data.blocked > 0)) {
				// Freed from a callback while its parent walks its children
				// (or while it walks its own): both walks still hold this
				// node. It dies at the end of the frame instead, which is what
				// queue_free() would have done.
				SceneTreeInterface *tree = is_inside_tree() ? data.tree : SceneTreeInterface::get_process_tree();
				if (tree) {
					PRINT_ERR("Node '" + String(get_name()) + "' was freed while its parent was busy with its children; it is freed at the end of the frame. Use queue_free() instead.");
					cancel_free();
					tree->tree_queue_delete(this);
					// Returning here leaves owner, owned nodes and children untouched; they are
					// torn down when the queued deletion comes round.
					return;
				}
				// No tree to wait for: detach anyway, or the parent would
				// keep a pointer to freed memory.
				PRINT_ERR("Node '" + String(get_name()) + "' was freed while its parent was busy with its children. Use queue_free() instead.");
				if (Node *parent = data.parent) {
					// remove_child refuses while the parent is blocked, so the count is lifted for
					// this one call and then put back for the walk that still holds it.
					int blocked = parent->data.blocked;
					parent->data.blocked = 0;
					parent->remove_child(this);
					parent->data.blocked = blocked;
				}
			} else if (data.parent) {
				data.parent->remove_child(this);
			}
			// Owned nodes may outlive this one (they are not necessarily
			// below it any more), so they must stop pointing here.
			_clean_up_owner();
			while (data.owned.size()) {
				// _clean_up_owner erases that node's entry from data.owned, so the list shrinks by
				// one each time and the loop ends.
				data.owned.front()->get()->_clean_up_owner();
			}
			// Detach before deleting, so a child whose deletion is postponed
			// (it is still emitting) cannot keep this loop going.
			while (data.children.size()) {
				// Taking the last child leaves remove_child no later siblings to renumber and
				// notify.
				Node *child = data.children[data.children.size() - 1];
				remove_child(child);
				if (child->data.parent == this) {
					break; // Refused (this node is busy); never spin.
				}
				zdelete(child);
			}
		} break;
	}
}

/* Tree passes */

// Marks a node as running one of its passes: freeing it from a callback of
// the pass is postponed to the end of the frame, since the pass goes on
// reading the node after the callback returns.
struct PassScope {
	// Refers to the counter inside the node, so the node has to outlive the scope. A count instead
	// of a flag lets passes nest.
	int &count;
	explicit PassScope(int &p_count) :
			count(p_count) { count++; }
	~PassScope() { count--; }
};

// Enters this node first and its children afterwards, so a node's _enter_tree can rely on its
// ancestors being inside. A node without a parent must have data.tree set beforehand, as
// _set_tree_nocheck does.
void Node::_propagate_enter_tree() {
	PassScope pass(data.in_pass);
	if (data.parent) {
		data.tree = data.parent->data.tree;
		// A root has depth 1, its children 2, and so on down; outside a tree the depth is -1.
		data.depth = data.parent->data.depth + 1;
	} else {
		data.depth = 1;
	}
	// A Viewport is its own viewport; other nodes take over their parent's, which is settled
	// because the parent entered first.
	if (is_class("Viewport")) {
		data.viewport = this;
	} else {
		data.viewport = data.parent ? data.parent->data.viewport : nullptr;
	}
	data.inside_tree = true;

	// Groups joined outside the tree were kept by name and are registered now. This comes before
	// the notification because groups added from there find data.tree set and register themselves.
	for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		E->value().group = data.tree->tree_add_to_group(E->key(), this);
	}

	notification(NOTIFICATION_ENTER_TREE);
	if (get_script_instance()) {
		// Entering builds up, base script first; leaving tears down, most
		// derived first.
		get_script_instance()->call_multilevel_reversed(SceneStringNames::get()._enter_tree, nullptr, 0);
	}
	(void)emit_signal(SceneStringNames::get().tree_entered);
	if (data.tree) {
		data.tree->tree_node_added(this);
	}

	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		// A child added by one of the callbacks above has already entered through
		// _add_child_nocheck and must not enter twice.
		if (!data.children[i]->is_inside_tree()) {
			data.children[i]->_propagate_enter_tree();
		}
	}
	data.blocked--;
}

// Children become ready before their parent, so _ready can use the nodes below it. ready_notified
// is set before the walk: a child added from this node's own _ready then gets its ready pass at
// once from _set_tree_nocheck.
void Node::_propagate_ready() {
	PassScope pass(data.in_pass);
	data.ready_notified = true;
	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_propagate_ready();
	}
	data.blocked--;
	notification(NOTIFICATION_POST_ENTER_TREE);
	// POST_ENTER_TREE is sent on every entry, READY only while ready_first is set. Taking a node
	// out and adding it again therefore does not by itself run _ready a second time.
	if (data.ready_first) {
		data.ready_first = false;
		notification(NOTIFICATION_READY);
		(void)emit_signal(SceneStringNames::get().ready);
	}
}

// Undoes the entry in reverse: last child first, and each node after its descendants. While
// _exit_tree and tree_exiting run, the node's tree, viewport and ancestors are still in place;
// they are cleared at the end.
void Node::_propagate_exit_tree() {
	data.blocked++;
	for (int i = data.children.size() - 1; i >= 0; i--) {
		data.children[i]->_propagate_exit_tree();
	}
	data.blocked--;

	if (get_script_instance()) {
		get_script_instance()->call_multilevel(SceneStringNames::get()._exit_tree, nullptr, 0);
	}
	(void)emit_signal(SceneStringNames::get().tree_exiting);
	notification(NOTIFICATION_EXIT_TREE, true);

	if (data.tree) {
		data.tree->tree_node_removed(this);
		// The map keeps the names so the groups come back on the next entry.
		for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
			data.tree->tree_remove_from_group(E->key(), this);
			E->value().group = nullptr;
		}
	}
	data.viewport = nullptr;
	if (data.tree) {
		data.tree->tree_changed();
	}
	data.inside_tree = false;
	// Reset so that a child added during the next entry waits for this node's ready pass instead
	// of becoming ready before it.
	data.ready_notified = false;
	data.tree = nullptr;
	data.depth = -1;
}

// Runs when the whole branch has left and data.tree is null, so tree_exited handlers see the
// finished state. Children emit before their parent.
void Node::_propagate_after_exit_tree() {
	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_propagate_after_exit_tree();
	}
	data.blocked--;
	(void)emit_signal(SceneStringNames::get().tree_exited);
}

// Moves the branch out of its current tree, if it has one, and into p_tree; null only takes it
// out. tree_exited is left to the callers, because remove_child must unlink the child before it is
// emitted.
void Node::_set_tree_nocheck(SceneTreeInterface *p_tree) {
	SceneTreeInterface *tree_changed_a = nullptr;
	SceneTreeInterface *tree_changed_b = nullptr;

	if (data.tree) {
		// The old tree is remembered here because the exit pass clears data.tree.
		tree_changed_a = data.tree;
		_propagate_exit_tree();
	}
	data.tree = p_tree;
	if (data.tree) {
		_propagate_enter_tree();
		// A child whose parent is not ready yet is reached later by the parent's own
		// _propagate_ready. A root, or a child of a ready parent, has nobody to wait for.
		if (!data.parent || data.parent->data.ready_notified) {
			_propagate_ready();
		}
		tree_changed_b = data.tree;
	}

	if (tree_changed_a) {
		tree_changed_a->tree_changed();
	}
	if (tree_changed_b) {
		tree_changed_b->tree_changed();
	}
}

void Node::_set_tree(SceneTreeInterface *p_tree) {
	// Meant for roots: a child's tree follows from its parent, and setting it apart would split
	// the branch.
	FAIL_COND(data.parent);
	bool was_inside = data.inside_tree;
	_set_tree_nocheck(p_tree);
	// A move from one tree straight into another sends no tree_exited; the node has not ended up
	// outside.
	if (was_inside && !p_tree) {
		_propagate_after_exit_tree();
	}
}

/* Names */

void Node::set_name(const String &p_name) {
	// These characters have a meaning in paths or mark automatic names, so they are stripped:
	// "Pl@yer/1" becomes "Plyer1". A name with nothing left is refused and the old one stays.
	String name = p_name.replace(".", "").replace(":", "").replace("@", "").replace("/", "").replace("\"", "");
	FAIL_COND(name.is_empty());
	data.name = name;
	if (data.parent) {
		// May change the name once more, to the "@" form, if a sibling already has it.
		data.parent->_validate_child_name(this, false);
	}
	// Sent after the name is final, so no path is cached with the interim one.
	propagate_notification(NOTIFICATION_PATH_CHANGED);
	if (is_inside_tree()) {
		(void)emit_signal(SceneStringNames::get().renamed);
		data.tree->tree_node_renamed(this);
		data.tree->tree_changed();
	}
}

bool Node::_has_child_named(const StringName &p_name, const Node *p_except) const {
	for (int i = 0; i < data.children.size(); i++) {
		const Node *c = data.children[i];
		// p_except is the node being named; it may already be in the list and must not clash with
		// itself.
		if (c != p_except && c->data.name == p_name) {
			return true;
		}
	}
	return false;
}

void Node::_validate_child_name(Node *p_child, bool p_force_human_readable) {
	if (p_force_human_readable) {
		p_child->data.name = _generate_serial_child_name(p_child, p_child->data.name);
		return;
	}
	// Fast form: no sibling scan beyond the one check, and a name that can
	// never collide with a readable one (they cannot contain "@").
	const StringName &name = p_child->data.name;
	// The test for a name comes first, so the first character is read only when there is one. A
	// name that starts with "@" was numbered before and gets a new number here.
	bool unique = name && String(name)[0] != '@' && !_has_child_named(name, p_child);
	if (unique) {
		return;
	}
	// The compare-and-exchange gives each number to one caller even when several threads name
	// nodes; a failed attempt reloads current and tries again. With the counter at 41, a clashing
	// "Enemy" becomes "@Enemy@42". The check stops the counter before it could wrap to 0.
	uint32_t current = name_counter.load();
	do {
		FAIL_COND_MSG(current == UINT32_MAX, "Automatic node name counter exhausted.");
	} while (!name_counter.compare_exchange_weak(current, current + 1));
	p_child->data.name = "@" + String(name) + "@" + itos(current + 1);
}

// Adds one to a string of decimal digits, carrying as on paper.
static String increase_numeric_string(const String &p_digits) {
	String res = p_digits;
	bool carry = true;
	for (int i = res.length() - 1; i >= 0 && carry; i--) {
		char32_t c = res[i];
		if (c == '9') {
			res.set(i, '0');
		} else {
			res.set(i, c + 1);
			carry = false;
		}
	}
	// A carry left over means that every digit was 9: "99" has become "00" and now turns into
	// "100". Working on text keeps leading zeros, "007" to "008", and cannot overflow.
	if (carry) {
		res = "1" + res;
	}
	return res;
}

// Finds a readable name: the given one, or the class name if there is none, unchanged when no
// sibling has it and otherwise with a number that is counted up until it is free.
String Node::_generate_serial_child_name(const Node *p_child, StringName p_name) const {
	if (!p_name) {
		String class_name = p_child->get_class();
		switch (get_name_casing_setting()) {
			// 1 lowers the first letter, so "Sprite" becomes "sprite"; 2 turns the class name into
			// underscore form; other values leave it alone.
			case 1:
				if (class_name.length()) {
					class_name.set(0, char_to_lower(class_name[0]));
				}
				break;
			case 2:
				class_name = class_name.camelcase_to_underscore(true);
				break;
			default:
				break;
		}
		p_name = class_name;
	}
	if (!_has_child_named(p_name, p_child)) {
		return p_name;
	}

	String separator;
	// 0, also the result of a missing setting, puts the number straight after the name. 1 and
	// unlisted values give a space.
	switch (get_name_num_separator_setting()) {
		case 0:
			break;
		case 2:
			separator = "_";
			break;
		case 3:
			separator = "-";
			break;
		default:
			separator = " ";
			break;
	}

	String name_string = p_name;
	// Walks back over trailing digits: for "Enemy12" it ends at 5, for "Enemy" at the length,
	// meaning there are none.
	int digits_start = name_string.length();
	while (digits_start > 0 && name_string[digits_start - 1] >= '0' && name_string[digits_start - 1] <= '9') {
		digits_start--;
	}
	String nums;
	String base = name_string;
	if (digits_start < name_string.length()) {
		// Digits count as a number only right behind the separator. With a space, "Enemy 2" splits
		// into "Enemy " and "2", while "Enemy2" stays whole and goes on to "Enemy2 2". With no
		// separator, trailing digits always split off.
		int sep_start = digits_start - separator.length();
		if (sep_start >= 0 && name_string.substr(sep_start, separator.length()) == separator) {
			nums = name_string.substr(digits_start, name_string.length() - digits_start);
			base = name_string.substr(0, digits_start);
		}
	}

	// With no separator and "Enemy" taken, this tries "Enemy2", "Enemy3" and so on; from "Enemy9"
	// it goes on to "Enemy10". The separator joins base once, when the first number is made; a
	// base split off above already ends with it.
	while (true) {
		StringName attempt = base + nums;
		if (!_has_child_named(attempt, p_child)) {
			return attempt;
		}
		if (nums.is_empty()) {
			nums = "2";
			base += separator;
		} else {
			nums = increase_numeric_string(nums);
		}
	}
}

/* Structure */

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	p_child->data.name = p_name;
	p_child->data.pos = data.children.size();
	// A true result is an error. The position is taken back and data.parent stays null, which is
	// how add_child_below_node notices that the child was not added.
	if (data.children.push_back(p_child)) {
		PRINT_ERR("Out of memory adding a child.");
		p_child->data.pos = -1;
		return;
	}
	// The parent link has to exist before the child enters the tree, because _propagate_enter_tree
	// reads tree, depth and viewport through it.
	p_child->data.parent = this;
	p_child->notification(NOTIFICATION_PARENTED);
	if (data.tree) {
		p_child->_set_tree_nocheck(data.tree);
	}
	p_child->data.parent_owned = data.in_constructor;
	add_child_notify(p_child);
}

void Node::add_child(Node *p_child, bool p_legible_unique_name) {
	FAIL_NULL(p_child);
	FAIL_COND(p_child == this);
	FAIL_COND(p_child->data.parent);
	// A pass is going through data.children by index; a change to the list now would make it skip
	// or repeat nodes.
	FAIL_COND(data.blocked > 0);
	// An ancestor below its own descendant would close a loop of parents.
	FAIL_COND_MSG(p_child->is_a_parent_of(this), "Can't add child '" + String(p_child->get_name()) + "' to '" + String(get_name()) + "', as it is an ancestor of it.");
	// Done before linking, so the child is compared with the children already there.
	_validate_child_name(p_child, p_legible_unique_name);
	_add_child_nocheck(p_child, p_child->data.name);
}

void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	FAIL_NULL(p_node);
	add_child(p_child, p_legible_unique_name);
	if (p_child->data.parent != this) {
		return; // add_child refused and reported.
	}
	if (is_a_parent_of(p_node)) {
		// add_child has put the child last. With children A and B and p_node A, it moves from 2 to
		// 1.
		move_child(p_child, p_node->get_position_in_parent() + 1);
	} else {
		PRINT_WARN("Cannot move under node " + String(p_node->get_name()) + " as " + String(p_child->get_name()) + " does not share a parent.");
	}
}

// Drops each owner in the branch that is no longer above its node. Owners inside the branch are
// still found on the way up and stay, so a detached scene keeps its inner ownership.
void Node::_propagate_validate_owner() {
	if (data.owner) {
		bool found = false;
		for (Node *p = data.parent; p; p = p->data.parent) {
			if (p == data.owner) {
				found = true;
				break;
			}
		}
		if (!found) {
			_clean_up_owner();
		}
	}
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_propagate_validate_owner();
	}
}

// Takes the branch out of the tree, then unlinks it, then emits tree_exited. The child is not
// freed: the caller has to add it elsewhere or delete it.
void Node::remove_child(Node *p_child) {
	FAIL_NULL(p_child);
	FAIL_COND(data.blocked > 0);

	int child_count = data.children.size();
	int idx = -1;
	// The stored position is tried first and verified against the list; the linear search is the
	// fallback.
	if (p_child->data.pos >= 0 && p_child->data.pos < child_count && data.children[p_child->data.pos] == p_child) {
		idx = p_child->data.pos;
	} else {
		idx = data.children.find(p_child);
	}
	FAIL_COND(idx == -1);

	bool was_inside = data.inside_tree;
	if (p_child->data.tree) {
		p_child->_set_tree_nocheck(nullptr);
		// The exit callbacks may have removed siblings (or the child
		// itself): its index is looked up again.
		idx = data.children.find(p_child);
		if (idx == -1) {
			return;
		}
	}

	// Both notices go out while data.parent is still set, so their receivers can still reach the
	// old parent.
	remove_child_notify(p_child);
	p_child->notification(NOTIFICATION_UNPARENTED);

	data.children.remove_at(idx);
	// data.pos must equal the index in data.children, since move_child removes by it without a
	// search. The siblings behind the gap therefore move down by one.
	for (int i = idx; i < data.children.size(); i++) {
		data.children[i]->data.pos = i;
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}

	p_child->data.parent = nullptr;
	p_child->data.pos = -1;
	// Has to follow the cut of data.parent: the check climbs from there, so owners above the cut
	// are no longer found and are dropped.
	p_child->_propagate_validate_owner();

	if (was_inside) {
		p_child->_propagate_after_exit_tree();
	}
}

void Node::move_child(Node *p_child, int p_pos) {
	FAIL_NULL(p_child);
	FAIL_INDEX(p_pos, data.children.size() + 1);
	FAIL_COND(p_child->data.parent != this);
	FAIL_COND(data.blocked > 0);

	// The count itself means "last".
	if (p_pos == data.children.size()) {
		p_pos--;
	}
	if (p_child->data.pos == p_pos) {
		return;
	}

	// Only the slots between the old and new position change. Moving child 1 to position 3 among
	// five renumbers 1 to 3; 0 and 4 keep their places.
	int motion_from = MIN(p_pos, p_child->data.pos);
	int motion_to = MAX(p_pos, p_child->data.pos);

	data.children.remove_at(p_child->data.pos);
	(void)data.children.insert(p_pos, p_child);

	if (data.tree) {
		data.tree->tree_changed();
	}

	// All positions are corrected before the first notification goes out, so receivers see a
	// consistent order, and blocked keeps them from changing the list during the loop.
	data.blocked++;
	for (int i = motion_from; i <= motion_to; i++) {
		data.children[i]->data.pos = i;
	}
	move_child_notify(p_child);
	for (int i = motion_from; i <= motion_to; i++) {
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
	if (data.tree) {
		for (Map<StringName, GroupData>::Element *E = p_child->data.grouped.front(); E; E = E->next()) {
			// A group without a registration in the tree has nothing to mark as changed.
			if (E->value().group) {
				data.tree->tree_make_group_changed(E->key());
			}
		}
	}
	data.blocked--;
}

void Node::raise() {
	if (!data.parent) {
		return;
	}
	data.parent->move_child(this, data.parent->data.children.size() - 1);
}

void Node::remove_and_skip() {
	FAIL_COND(!data.parent);

	// Children handed up to the parent get this node's owner in place of this node.
	Node *new_owner = get_owner();
	List<Node *> children;

	// Children that belong to a scene keep their place in it; the others
	// (made at run time) go down with this node.
	while (true) {
		// The scan starts again after each removal, because remove_child shifts the indexes; it
		// ends with a round that finds no owned child.
		bool clear = true;
		for (int i = 0; i < data.children.size(); i++) {
			Node *c_node = data.children[i];
			if (!c_node->get_owner()) {
				continue;
			}
			remove_child(c_node);
			c_node->_propagate_replace_owner(this, nullptr);
			children.push_back(c_node);
			clear = false;
			break;
		}
		if (clear) {
			break;
		}
	}

	while (!children.empty()) {
		Node *c_node = children.front()->get();
		data.parent->add_child(c_node);
		// set_owner accepts only an ancestor, so the branch has to hang below the parent before
		// its ownerless nodes can be given new_owner.
		c_node->_propagate_replace_owner(nullptr, new_owner);
		children.pop_front();
	}

	data.parent->remove_child(this);
}

// p_by_owner must be null or an ancestor of the nodes that match: set_owner refuses others after
// it has already dropped the old owner. A null p_owner picks the nodes without one.
void Node::_propagate_replace_owner(Node *p_owner, Node *p_by_owner) {
	if (get_owner() == p_owner) {
		set_owner(p_by_owner);
	}
	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_propagate_replace_owner(p_owner, p_by_owner);
	}
	data.blocked--;
}

Node *Node::get_child(int p_index) const {
	FAIL_INDEX_V(p_index, data.children.size(), nullptr);
	return data.children[p_index];
}

// Climbs from p_node, so the cost is its depth and not the size of this branch. An ancestor at any
// distance counts; a node is not a parent of itself.
bool Node::is_a_parent_of(const Node *p_node) const {
	FAIL_NULL_V(p_node, false);
	for (Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

// Positions from the root down to p_node; the root itself has none.
static Vector<int> tree_positions(const Node *p_node) {
	Vector<int> positions;
	for (const Node *n = p_node; n; n = n->get_parent()) {
		(void)positions.push_back(n->get_index());
	}
	positions.invert();
	return positions;
}

// Compares places in tree order: true when this node comes after p_node in a walk that visits
// parents before their children.
bool Node::is_greater_than(const Node *p_node) const {
	FAIL_NULL_V(p_node, false);
	FAIL_COND_V(!data.inside_tree, false);
	FAIL_COND_V(!p_node->data.inside_tree, false);

	Vector<int> this_stack = tree_positions(this);
	Vector<int> that_stack = tree_positions(p_node);
	for (int idx = 0;; idx++) {
		// -2 marks the end of a path and is below every child position, so an ancestor sorts
		// before its descendants. For a node and its first child the comparison reaches -2 against
		// 0.
		int this_idx = idx < this_stack.size() ? this_stack[idx] : -2;
		int that_idx = idx < that_stack.size() ? that_stack[idx] : -2;
		if (this_idx != that_idx) {
			return this_idx > that_idx;
		}
		// Both paths ended without a difference, so it is the same node, which is not greater than
		// itself.
		if (this_idx == -2) {
			return false;
		}
	}
}

/* Paths */

NodePath Node::get_path() const {
	FAIL_COND_V(!is_inside_tree(), NodePath());
	// The cache lasts until the node leaves the tree or PATH_CHANGED arrives. Moving among
	// siblings does not affect it, since a path holds names and no positions.
	if (data.path_cache) {
		return *data.path_cache;
	}
	Vector<StringName> path;
	for (const Node *n = this; n; n = n->data.parent) {
		(void)path.push_back(n->get_name());
	}
	path.invert();
	data.path_cache = znew(NodePath(path, true));
	return *data.path_cache;
}

NodePath Node::get_path_to(const Node *p_node) const {
	FAIL_NULL_V(p_node, NodePath());
	if (this == p_node) {
		return NodePath(".");
	}

	// Goes up to the nearest common ancestor and down again to p_node. This node itself is in the
	// set, so a path to a descendant needs no "..".
	Set<const Node *> visited;
	for (const Node *n = this; n; n = n->data.parent) {
		visited.insert(n);
	}
	const Node *common_parent = p_node;
	while (common_parent && !visited.has(common_parent)) {
		common_parent = common_parent->data.parent;
	}
	// No common ancestor means two separate branches, which no relative path can connect.
	FAIL_COND_V(!common_parent, NodePath());

	// Collected back to front and then inverted: the names from p_node upwards, then one ".." per
	// level to climb. From A/B to C/D below the same root this gives "../../C/D".
	Vector<StringName> path;
	for (const Node *n = p_node; n != common_parent; n = n->data.parent) {
		(void)path.push_back(n->get_name());
	}
	StringName up("..");
	for (const Node *n = this; n != common_parent; n = n->data.parent) {
		(void)path.push_back(up);
	}
	path.invert();
	return NodePath(path, false);
}

// Follows the path one name at a time and gives null without a report when a step fails; get_node
// adds the error. Relative paths also work outside a tree, absolute ones are refused there.
Node *Node::get_node_or_null(const NodePath &p_path) const {
	if (p_path.is_empty()) {
		return nullptr;
	}
	FAIL_COND_V(!data.inside_tree && p_path.is_absolute(), nullptr);

	Node *current = nullptr;
	Node *root = nullptr;
	if (!p_path.is_absolute()) {
		current = const_cast<Node *>(this);
	} else {
		root = const_cast<Node *>(this);
		while (root->data.parent) {
			root = root->data.parent;
		}
	}

	for (int i = 0; i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		if (name == ".") {
			continue;
		}
		if (name == "..") {
			// Climbing above the root, or before an absolute path has named it, leads nowhere.
			if (!current || !current->data.parent) {
				return nullptr;
			}
			current = current->data.parent;
			continue;
		}
		// In an absolute path current stays null until the first name has matched the root.
		// "/root/A" matches "root" here and looks for A among its children in the next round.
		if (!current) {
			if (name != root->get_name()) {
				return nullptr;
			}
			current = root;
			continue;
		}
		Node *next = nullptr;
		for (int j = 0; j < current->data.children.size(); j++) {
			Node *child = current->data.children[j];
			if (child->data.name == name) {
				next = child;
				break;
			}
		}
		if (!next) {
			return nullptr;
		}
		current = next;
	}
	return current;
}

Node *Node::get_node(const NodePath &p_path) const {
	Node *node = get_node_or_null(p_path);
	FAIL_COND_V_MSG(!node, nullptr, "Node not found: " + String(p_path) + ".");
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return get_node_or_null(p_path) != nullptr;
}

// Searches depth first: a child, then its branch, then the next sibling. This node is not tested
// itself. With p_owned, a node without an owner cannot match, but the search still goes on below
// it.
Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	for (int i = 0; i < data.children.size(); i++) {
		Node *child = data.children[i];
		if ((!p_owned || child->data.owner) && String(child->data.name).match(p_mask)) {
			return child;
		}
		if (!p_recursive) {
			continue;
		}
		Node *found = child->find_node(p_mask, true, p_owned);
		if (found) {
			return found;
		}
	}
	return nullptr;
}

Node *Node::find_parent(const String &p_mask) const {
	for (Node *p = data.parent; p; p = p->data.parent) {
		if (String(p->data.name).match(p_mask)) {
			return p;
		}
	}
	return nullptr;
}

/* Ownership */

void Node::_clean_up_owner() {
	if (!data.owner) {
		return;
	}
	// OW is this node's element in the owner's list, kept so that it can be erased without a
	// search. Owner and OW are set and cleared together.
	data.owner->data.owned.erase(data.OW);
	data.owner = nullptr;
	data.OW = nullptr;
}

// Keeps both directions in step: data.owner here and this node's entry in the owner's owned list.
// Whether p_owner is an ancestor is not checked; set_owner does that.
void Node::_set_owner_nocheck(Node *p_owner) {
	if (data.owner == p_owner) {
		return;
	}
	_clean_up_owner();
	data.owner = p_owner;
	data.OW = p_owner->data.owned.push_back(this);
}

void Node::_set_owner_from_scene(Node *p_owner) {
	// Scene records name owners directly; a second owner means a broken record.
	FAIL_COND(data.owner);
	_set_owner_nocheck(p_owner);
}

void Node::set_owner(Node *p_owner) {
	// The old owner goes before the new one is checked, so a refused call leaves the node without
	// an owner. Null is the way to clear it.
	_clean_up_owner();
	FAIL_COND(p_owner == this);
	if (!p_owner) {
		return;
	}
	bool owner_valid = false;
	for (Node *check = data.parent; check; check = check->data.parent) {
		if (check == p_owner) {
			owner_valid = true;
			break;
		}
	}
	FAIL_COND(!owner_valid);
	_set_owner_nocheck(p_owner);
}

// Appends to r_owned without clearing it, this node included, so replace_by can gather several
// branches into one list.
void Node::get_owned_by(Node *p_by, List<Node *> *r_owned) {
	if (data.owner == p_by) {
		r_owned->push_back(this);
	}
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->get_owned_by(p_by, r_owned);
	}
}

void Node::set_editable_instance(Node *p_node, bool p_editable) {
	FAIL_NULL(p_node);
	FAIL_COND(!is_a_parent_of(p_node));
	// Stored as a path relative to this node, and at most once: adding a present entry or removing
	// an absent one changes nothing.
	NodePath p = get_path_to(p_node);
	int idx = data.editable_instances.find(p);
	if (!p_editable && idx != -1) {
		data.editable_instances.remove_at(idx);
	} else if (p_editable && idx == -1) {
		(void)data.editable_instances.push_back(p);
	}
}

bool Node::is_editable_instance(const Node *p_node) const {
	if (!p_node) {
		return false;
	}
	FAIL_COND_V(!is_a_parent_of(p_node), false);
	return data.editable_instances.has(get_path_to(p_node));
}

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
	data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
	return data.instance_state;
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
	data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
	return data.inherited_state;
}

/* Resources along paths */

Node *Node::get_node_and_resource(const NodePath &p_path, RES &r_res, Vector<StringName> &r_leftover_subpath, bool p_last_is_property) const {
	r_res = RES();
	r_leftover_subpath.clear();
	Node *node = get_node_or_null(NodePath(p_path.get_names(), p_path.is_absolute()));
	if (!node) {
		return nullptr;
	}
	const int count = p_path.get_subname_count();
	int j = 0;
	// The first subname is read from the node, each later one from the resource found before it.
	// With p_last_is_property the last is held back: "Sprite:material:shader" yields the material
	// as r_res and leaves "shader" over.
	for (; j < count - (p_last_is_property ? 1 : 0); j++) {
		Variant value = j == 0 ? node->get(p_path.get_subname(j)) : r_res->get(p_path.get_subname(j));
		RES res = value;
		if (res.is_null()) {
			break; // Nothing there, or not a resource.
		}
		r_res = res;
	}
	// Takes the subname at which the walk stopped and those after it, so the caller can continue
	// from r_res, or from the node if that is null.
	for (; j < count; j++) {
		(void)r_leftover_subpath.push_back(p_path.get_subname(j));
	}
	return node;
}

Array Node::_get_node_and_resource_bind(const NodePath &p_path) {
	RES res;
	Vector<StringName> leftover;
	Node *node = get_node_and_resource(p_path, res, leftover);
	// Has three entries in every case, node, resource and leftover path, with null for a missing
	// node or resource.
	Array result;
	result.push_back(node ? Variant(node) : Variant());
	result.push_back(res.is_valid() ? Variant(res) : Variant());
	result.push_back(NodePath(Vector<StringName>(), leftover, false));
	return result;
}

/* Groups */

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	FAIL_COND(!p_identifier.operator String().length());
	// A second call changes nothing, not even p_persistent; that takes a removal and a new add.
	if (data.grouped.has(p_identifier)) {
		return;
	}
	GroupData gd;
	// Outside a tree only the name is recorded; _propagate_enter_tree registers it on entry.
	if (data.tree) {
		gd.group = data.tree->tree_add_to_group(p_identifier, this);
	}
	gd.persistent = p_persistent;
	data.grouped[p_identifier] = gd;
}

void Node::remove_from_group(const StringName &p_identifier) {
	Map<StringName, GroupData>::Element *E = data.grouped.find(p_identifier);
	FAIL_COND(!E);
	if (data.tree) {
		data.tree->tree_remove_from_group(E->key(), this);
	}
	data.grouped.erase(E);
}

void Node::get_groups(List<GroupInfo> *p_groups) const {
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		GroupInfo gi;
		gi.name = E->key();
		gi.persistent = E->value().persistent;
		p_groups->push_back(gi);
	}
}

int Node::get_persistent_group_count() const {
	int count = 0;
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		if (E->value().persistent) {
			count++;
		}
	}
	return count;
}

Array Node::_get_groups() const {
	Array groups;
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		groups.push_back(E->key());
	}
	return groups;
}

Array Node::_get_children() const {
	Array arr;
	for (int i = 0; i < data.children.size(); i++) {
		arr.push_back(data.children[i]);
	}
	return arr;
}

/* Processing */

void Node::_set_process_group(bool &r_flag, bool p_enable, const char *p_group) {
	// Keeps flag and membership in step: without this check, switching off twice would ask
	// remove_from_group for a group the node is not in, which is an error.
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	if (p_enable) {
		add_to_group(p_group, false);
	} else {
		remove_from_group(p_group);
	}
}

// The viewport dispatches input through groups named after it, so one
// viewport never sees the nodes of another.
static StringName viewport_input_group(const char *p_kind, const Node *p_viewport) {
	// For a viewport with id 1234 and the kind "_vp_input" this gives "_vp_input1234".
	return String(p_kind) + itos((int64_t)p_viewport->get_instance_id());
}

// Turns the flags set outside the tree into memberships on entry, when the viewport is known.
void Node::_add_input_groups() {
	if (!data.viewport) {
		return;
	}
	if (data.input) {
		add_to_group(viewport_input_group("_vp_input", data.viewport));
	}
	if (data.unhandled_input) {
		add_to_group(viewport_input_group("_vp_unhandled_input", data.viewport));
	}
	if (data.unhandled_key_input) {
		add_to_group(viewport_input_group("_vp_unhandled_key_input", data.viewport));
	}
}

// Goes by the memberships that exist and leaves the flags set, so the next entry joins the groups
// of whatever viewport the node is under then.
void Node::_remove_input_groups() {
	if (!data.viewport) {
		return;
	}
	const char *kinds[3] = { "_vp_input", "_vp_unhandled_input", "_vp_unhandled_key_input" };
	for (const char *kind : kinds) {
		StringName g = viewport_input_group(kind, data.viewport);
		if (data.grouped.has(g)) {
			remove_from_group(g);
		}
	}
}

static void set_input_flag(Node *p_node, bool &r_flag, bool p_enable, const char *p_kind) {
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	// With no tree or viewport the flag alone is kept; _add_input_groups acts on it at the next
	// entry.
	if (!p_node->is_inside_tree() || !p_node->get_viewport()) {
		return;
	}
	StringName g = viewport_input_group(p_kind, p_node->get_viewport());
	if (p_enable) {
		p_node->add_to_group(g);
	} else if (p_node->is_in_group(g)) {
		p_node->remove_from_group(g);
	}
}

void Node::set_process_input(bool p_enable) {
	set_input_flag(this, data.input, p_enable, "_vp_input");
}

void Node::set_process_unhandled_input(bool p_enable) {
	set_input_flag(this, data.unhandled_input, p_enable, "_vp_unhandled_input");
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	set_input_flag(this, data.unhandled_key_input, p_enable, "_vp_unhandled_key_input");
}

void Node::set_process_priority(int p_priority) {
	data.process_priority = p_priority;
	if (!data.tree) {
		return;
	}
	// The process groups this node is in are told of the change; outside a tree there is nothing
	// to tell and the stored value is enough.
	for (const char *g : PROCESS_GROUPS) {
		if (is_in_group(g)) {
			data.tree->tree_make_group_changed(g);
		}
	}
}

float Node::get_process_delta_time() const {
	return data.tree ? data.tree->tree_get_idle_process_time() : 0;
}

float Node::get_physics_process_delta_time() const {
	return data.tree ? data.tree->tree_get_physics_process_time() : 0;
}

void Node::_propagate_pause_owner(Node *p_owner) {
	// A node with a mode of its own keeps owning itself and its branch, so the walk stops there.
	// The first test lets the starting node through when it has just become an owner.
	if (this != p_owner && data.pause_mode != PAUSE_MODE_INHERIT) {
		return;
	}
	data.pause_owner = p_owner;
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_propagate_pause_owner(p_owner);
	}
}

void Node::set_pause_mode(PauseMode p_mode) {
	if (data.pause_mode == p_mode) {
		return;
	}
	bool prev_inherits = data.pause_mode == PAUSE_MODE_INHERIT;
	data.pause_mode = p_mode;
	if (!is_inside_tree()) {
		return; // The owner is computed on entry.
	}
	// Between Stop and Process the owner stays the same, and can_process reads the owner's current
	// mode, so nothing has to be passed down.
	if ((p_mode == PAUSE_MODE_INHERIT) == prev_inherits) {
		return;
	}
	Node *owner = nullptr;
	if (p_mode == PAUSE_MODE_INHERIT) {
		owner = data.parent ? data.parent->data.pause_owner : nullptr;
	} else {
		owner = this;
	}
	_propagate_pause_owner(owner);
}

bool Node::can_process() const {
	FAIL_COND_V(!is_inside_tree(), false);
	if (!data.tree->tree_is_paused()) {
		return true;
	}
	switch (data.pause_mode) {
		case PAUSE_MODE_STOP:
			return false;
		case PAUSE_MODE_PROCESS:
			return true;
		case PAUSE_MODE_INHERIT:
			break;
	}
	// The nearest ancestor with its own mode decides. A button that inherits below a menu set to
	// Process keeps running while the tree is paused; with no such ancestor it stops.
	return data.pause_owner && data.pause_owner->data.pause_mode == PAUSE_MODE_PROCESS;
}

/* Notifications and calls */

void Node::propagate_notification(int p_notification) {
	// Raised before the node's own notification, so its children cannot be added, removed or moved
	// from a handler until the walk is over.
	data.blocked++;
	notification(p_notification);
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->propagate_notification(p_notification);
	}
	data.blocked--;
}

// Nodes without the method are passed over, but the walk goes on below them. Without
// p_parent_first a node is called after its descendants.
void Node::propagate_call(const StringName &p_method, const Array &p_args, bool p_parent_first) {
	data.blocked++;
	if (p_parent_first && has_method(p_method)) {
		callv(p_method, p_args);
	}
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->propagate_call(p_method, p_args, p_parent_first);
	}
	if (!p_parent_first && has_method(p_method)) {
		callv(p_method, p_args);
	}
	data.blocked--;
}

void Node::queue_delete() {
	// A node outside a tree is queued with the process tree instead, so a detached node can be
	// deleted this way too.
	SceneTreeInterface *tree = is_inside_tree() ? data.tree : SceneTreeInterface::get_process_tree();
	FAIL_NULL_MSG(tree, "Can't queue a node for deletion without a scene tree.");
	tree->tree_queue_delete(this);
}

void Node::_print_tree(const Node *p_node) {
	// The path is relative to the node print_tree was called on, while p_node moves down the
	// branch.
	print_line(String(get_path_to(p_node)));
	for (int i = 0; i < p_node->data.children.size(); i++) {
		_print_tree(p_node->data.children[i]);
	}
}

void Node::print_tree() {
	_print_tree(this);
}

void Node::_print_tree_pretty(const String &p_prefix, bool p_last) {
	String new_prefix = p_last ? String::utf8(" ┖╴") : String::utf8(" ┠╴");
	print_line(p_prefix + new_prefix + String(get_name()));
	for (int i = 0; i < data.children.size(); i++) {
		// Below a last sibling the column stays blank; below others the vertical bar continues to
		// the next one.
		String child_prefix = p_last ? String::utf8("   ") : String::utf8(" ┃ ");
		data.children[i]->_print_tree_pretty(p_prefix + child_prefix, i == data.children.size() - 1);
	}
}

void Node::print_tree_pretty() {
	_print_tree_pretty("", true);
}

/* Duplication and replacement */

Node *Node::_duplicate(int p_flags) const {
	// Builds the node itself as a placeholder, a scene instance or a plain object of the class,
	// then copies stored properties and groups, then the children by recursion. The caller owns
	// the result. When part of a branch cannot be copied, the unfinished copy is deleted and null
	// is returned.
	Node *node = nullptr;
	bool instanced = false;

	if (const InstancePlaceholder *ip = Object::cast_to<InstancePlaceholder>(this)) {
		// A placeholder stays one: its scene is loaded only when asked.
		InstancePlaceholder *copy = znew(InstancePlaceholder);
		copy->set_instance_path(ip->get_instance_path());
		node = copy;
	} else if ((p_flags & DUPLICATE_USE_INSTANCING) && !data.filename.is_empty()) {
		FAIL_NULL_V_MSG(instance_scene_func, nullptr, "No scene loader to instance '" + data.filename + "'.");
		node = instance_scene_func(data.filename);
		FAIL_NULL_V(node, nullptr);
		instanced = true;
	} else {
		Object *obj = ClassDB::instance(get_class_name());
		FAIL_NULL_V(obj, nullptr);
		node = Object::cast_to<Node>(obj);
		if (!node) {
			zdelete(obj);
			FAIL_V_MSG(nullptr, "Class '" + get_class() + "' does not create a Node.");
		}
	}

	if (!data.filename.is_empty()) {
		node->set_filename(data.filename);
	}

	// With instancing, the scene already rebuilt its own nodes; only their
	// state is carried over. Nodes added below them by hand (not owned by
	// this scene) are hidden roots and are copied afterwards.
	List<const Node *> node_tree;
	List<const Node *> hidden_roots;
	node_tree.push_back(this);
	if (instanced) {
		// node_tree grows while it is being walked, which makes this a breadth-first pass over the
		// nodes owned by this scene.
		for (List<const Node *>::Element *N = node_tree.front(); N; N = N->next()) {
			const Node *n = N->get();
			for (int i = 0; i < n->data.children.size(); i++) {
				Node *descendant = n->data.children[i];
				if (descendant->data.owner != this) {
					Node *dp = descendant->data.parent;
					// Unowned direct children of this node are excluded, as the child loop further
					// down copies them. Nodes owned by their own parent are excluded too, since
					// they belong to that parent's scene.
					if (dp != this && dp->data.owner == this && descendant->data.owner != dp) {
						hidden_roots.push_back(descendant);
					}
					continue;
				}
				node_tree.push_back(descendant);
			}
		}
	}

	for (List<const Node *>::Element *N = node_tree.front(); N; N = N->next()) {
		const Node *original = N->get();
		// Counterparts are found by the same relative path; for this node it is ".", which gives
		// the copy's root. An original without a counterpart is skipped.
		Node *current_node = node->get_node_or_null(get_path_to(original));
		if (!current_node) {
			continue;
		}
		// The script goes first, because the properties it declares exist on the copy only once it
		// is attached.
		if (p_flags & DUPLICATE_SCRIPTS) {
			bool valid = false;
			Variant script = original->get("script", &valid);
			if (valid) {
				current_node->set("script", script);
			}
		}
		// A placeholder's recorded values are copied here as well, since its property list reports
		// them for storage.
		List<PropertyInfo> plist;
		original->get_property_list(&plist);
		for (const PropertyInfo &E : plist) {
			if (!(E.usage & PROPERTY_USAGE_STORAGE) || E.name == "script") {
				continue;
			}
			// Asks for a deep duplicate, so that the copy does not share nested arrays or
			// dictionaries with the original.
			Variant value = original->get(E.name).duplicate(true);
			current_node->set(E.name, value);
		}
	}

	node->set_name(get_name());

	if (p_flags & DUPLICATE_GROUPS) {
		for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
			// Processing and input groups follow their flags; copying them
			// alone would leave a membership no setter can undo.
			String gname = E->key();
			bool internal = gname.begins_with("_vp_");
			for (const char *g : PROCESS_GROUPS) {
				internal = internal || gname == g;
			}
			if (!internal) {
				node->add_to_group(E->key(), E->value().persistent);
			}
		}
	}

	for (int i = 0; i < data.children.size(); i++) {
		const Node *child = data.children[i];
		// Children made by the constructor and, with instancing, those owned by this scene already
		// exist in the copy; duplicating them would give them twice.
		if (child->data.parent_owned || (instanced && child->data.owner == this)) {
			continue;
		}
		Node *dup = child->_duplicate(p_flags);
		if (!dup) {
			zdelete(node);
			return nullptr;
		}
		node->add_child(dup);
		// add_child appends, so the copy is moved to its original index when it did not land
		// there. This keeps the order among children the copy already had.
		if (i < node->get_child_count() - 1) {
			node->move_child(dup, i);
		}
	}

	for (List<const Node *>::Element *E = hidden_roots.front(); E; E = E->next()) {
		const Node *root = E->get();
		Node *parent = node->get_node_or_null(get_path_to(root->data.parent));
		if (!parent) {
			zdelete(node);
			FAIL_V_MSG(nullptr, "Missing the counterpart of a hidden root's parent.");
		}
		Node *dup = root->_duplicate(p_flags);
		if (!dup) {
			// Takes along the copies already hung below node, since a deleted node deletes its
			// children.
			zdelete(node);
			return nullptr;
		}
		parent->add_child(dup);
		int pos = root->get_index();
		if (pos < parent->get_child_count() - 1) {
			parent->move_child(dup, pos);
		}
	}

	return node;
}

// Walks the original branch and makes every persistent connection between
// two of its nodes again between their counterparts.
void Node::_duplicate_signals(const Node *p_original, Node *p_copy) const {
	// p_original and p_copy stay the same through the whole recursion, because the paths to both
	// counterparts are taken relative to them.
	if (this != p_original && !p_original->is_a_parent_of(this)) {
		return;
	}
	List<Connection> conns;
	get_all_signal_connections(&conns);
	for (const Connection &c : conns) {
		if (!(c.flags & CONNECT_PERSIST)) {
			continue;
		}
		Node *target = Object::cast_to<Node>(c.target);
		// A target outside the branch has no counterpart in the copy, so that connection is not
		// carried over.
		if (!target || (target != p_original && !p_original->is_a_parent_of(target))) {
			continue;
		}
		Node *copy_source = p_copy->get_node_or_null(p_original->get_path_to(this));
		Node *copy_target = p_copy->get_node_or_null(p_original->get_path_to(target));
		// Skips connections the copy already has, for example those an instanced scene made
		// itself.
		if (copy_source && copy_target && !copy_source->is_connected(c.signal, copy_target, c.method)) {
			(void)copy_source->connect(c.signal, copy_target, c.method, c.binds, c.flags);
		}
	}
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->_duplicate_signals(p_original, p_copy);
	}
}

Node *Node::duplicate(int p_flags) const {
	Node *dupe = _duplicate(p_flags);
	// Comes after the whole copy exists, since a connection can lead from one end of the branch to
	// the other.
	if (dupe && (p_flags & DUPLICATE_SIGNALS)) {
		_duplicate_signals(this, dupe);
	}
	return dupe;
}

void Node::_replace_connections_target(Node *p_new_target) {
	// Works from a collected list, because disconnecting changes the connections being gone
	// through.
	List<Connection> cl;
	get_incoming_connections(&cl);
	for (const Connection &c : cl) {
		if (!(c.flags & CONNECT_PERSIST)) {
			continue;
		}
		// Disconnected before the method check: when the new target lacks the method, the
		// connection is gone from both nodes and the error tells of it.
		c.source->disconnect(c.signal, this, c.method);
		if (!p_new_target->has_method(c.method)) {
			PRINT_ERR("Attempt to connect signal '" + c.source->get_class() + "." + String(c.signal) + "' to nonexistent method '" + p_new_target->get_class() + "." + String(c.method) + "'.");
			continue;
		}
		(void)c.source->connect(c.signal, p_new_target, c.method, c.binds, c.flags);
	}
}

void Node::replace_by(Node *p_node, bool p_keep_groups) {
	FAIL_NULL(p_node);
	FAIL_COND(p_node->data.parent);

	// Copied now, because removing the children below clears the owners that are no longer above
	// them and so empties data.owned.
	List<Node *> owned = data.owned;
	List<Node *> owned_by_owner;
	Node *owner = (data.owner == this) ? p_node : data.owner;

	if (p_keep_groups) {
		for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
			p_node->add_to_group(E->key(), E->value().persistent);
		}
	}

	_replace_connections_target(p_node);

	if (data.owner) {
		for (int i = 0; i < data.children.size(); i++) {
			// Nodes in this branch that belong to this node's owner lose it as soon as the branch
			// is cut off, so they are listed here and given it back at the end.
			data.children[i]->get_owned_by(data.owner, &owned_by_owner);
		}
	}

	Node *parent = data.parent;
	// Read before remove_child resets it to -1.
	int pos_in_parent = data.pos;
	if (parent) {
		parent->remove_child(this);
		parent->add_child(p_node);
		parent->move_child(p_node, pos_in_parent);
	}

	int i = 0;
	while (i < data.children.size()) {
		Node *child = data.children[i];
		// Children from this node's constructor stay with it. i advances past those alone; for the
		// others remove_child closes the gap, so the next child is at the same index.
		if (child->data.parent_owned) {
			i++;
			continue;
		}
		remove_child(child);
		p_node->add_child(child);
	}

	// Owners are set last, since set_owner accepts only an ancestor and the new structure has to
	// be in place for that. This node is left detached and is not freed.
	p_node->set_owner(owner);
	for (List<Node *>::Element *E = owned.front(); E; E = E->next()) {
		E->get()->set_owner(p_node);
	}
	for (List<Node *>::Element *E = owned_by_owner.front(); E; E = E->next()) {
		E->get()->set_owner(owner);
	}
	p_node->set_filename(get_filename());
}

/* Networking data */

void Node::set_network_master(int p_peer_id, bool p_recursive) {
	data.network_master = p_peer_id;
	if (!p_recursive) {
		return;
	}
	// The id is written into every descendant, so an earlier choice made further down is
	// overwritten.
	for (int i = 0; i < data.children.size(); i++) {
		data.children[i]->set_network_master(p_peer_id, true);
	}
}

void Node::rpc_config(const StringName &p_method, int p_mode) {
	// Mode 0 means "not configured" and is kept as absence: get_rpc_mode gives 0 for a method that
	// is not in the map. rset_config follows the same rule.
	if (p_mode == 0) {
		data.rpc_methods.erase(p_method);
	} else {
		data.rpc_methods[p_method] = p_mode;
	}
}

void Node::rset_config(const StringName &p_property, int p_mode) {
	if (p_mode == 0) {
		data.rpc_properties.erase(p_property);
	} else {
		data.rpc_properties[p_property] = p_mode;
	}
}

int Node::get_rpc_mode(const StringName &p_method) const {
	const Map<StringName, int>::Element *E = data.rpc_methods.find(p_method);
	return E ? E->value() : 0;
}

int Node::get_rset_mode(const StringName &p_property) const {
	const Map<StringName, int>::Element *E = data.rpc_properties.find(p_property);
	return E ? E->value() : 0;
}

/* Binding */

void Node::_bind_methods() {
	const StringName cls = get_class_static_name();

	// The values after a method pointer are defaults for the last arguments: here
	// legible_unique_name may be left out and is false.
	ClassDB::bind_method(ZV_METHOD("add_child_below_node", "node", "child_node", "legible_unique_name"), &Node::add_child_below_node, false);
	ClassDB::bind_method(ZV_METHOD("set_name", "name"), &Node::set_name);
	ClassDB::bind_method(ZV_METHOD("get_name"), &Node::get_name);
	ClassDB::bind_method(ZV_METHOD("add_child", "node", "legible_unique_name"), &Node::add_child, false);
	ClassDB::bind_method(ZV_METHOD("remove_child", "node"), &Node::remove_child);
	ClassDB::bind_method(ZV_METHOD("get_child_count"), &Node::get_child_count);
	// Bound to the underscore version, which returns an Array that scripts can take, as get_groups
	// does below.
	ClassDB::bind_method(ZV_METHOD("get_children"), &Node::_get_children);
	ClassDB::bind_method(ZV_METHOD("get_child", "idx"), &Node::get_child);
	ClassDB::bind_method(ZV_METHOD("has_node", "path"), &Node::has_node);
	ClassDB::bind_method(ZV_METHOD("get_node", "path"), &Node::_get_node_bind);
	ClassDB::bind_method(ZV_METHOD("get_node_or_null", "path"), &Node::get_node_or_null);
	ClassDB::bind_method(ZV_METHOD("get_parent"), &Node::get_parent);
	ClassDB::bind_method(ZV_METHOD("find_node", "mask", "recursive", "owned"), &Node::find_node, true, true);
	ClassDB::bind_method(ZV_METHOD("find_parent", "mask"), &Node::find_parent);
	ClassDB::bind_method(ZV_METHOD("is_inside_tree"), &Node::is_inside_tree);
	ClassDB::bind_method(ZV_METHOD("is_a_parent_of", "node"), &Node::is_a_parent_of);
	ClassDB::bind_method(ZV_METHOD("is_greater_than", "node"), &Node::is_greater_than);
	ClassDB::bind_method(ZV_METHOD("get_path"), &Node::get_path);
	ClassDB::bind_method(ZV_METHOD("get_path_to", "node"), &Node::get_path_to);
	ClassDB::bind_method(ZV_METHOD("add_to_group", "group", "persistent"), &Node::add_to_group, false);
	ClassDB::bind_method(ZV_METHOD("remove_from_group", "group"), &Node::remove_from_group);
	ClassDB::bind_method(ZV_METHOD("is_in_group", "group"), &Node::is_in_group);
	ClassDB::bind_method(ZV_METHOD("move_child", "child_node", "to_position"), &Node::move_child);
	ClassDB::bind_method(ZV_METHOD("get_groups"), &Node::_get_groups);
	ClassDB::bind_method(ZV_METHOD("raise"), &Node::raise);
	ClassDB::bind_method(ZV_METHOD("set_owner", "owner"), &Node::set_owner);
	ClassDB::bind_method(ZV_METHOD("get_owner"), &Node::get_owner);
	ClassDB::bind_method(ZV_METHOD("remove_and_skip"), &Node::remove_and_skip);
	ClassDB::bind_method(ZV_METHOD("get_index"), &Node::get_index);
	ClassDB::bind_method(ZV_METHOD("get_position_in_parent"), &Node::get_position_in_parent);
	ClassDB::bind_method(ZV_METHOD("print_tree"), &Node::print_tree);
	ClassDB::bind_method(ZV_METHOD("print_tree_pretty"), &Node::print_tree_pretty);
	ClassDB::bind_method(ZV_METHOD("set_filename", "filename"), &Node::set_filename);
	ClassDB::bind_method(ZV_METHOD("get_filename"), &Node::get_filename);
	ClassDB::bind_method(ZV_METHOD("propagate_notification", "what"), &Node::propagate_notification);
	ClassDB::bind_method(ZV_METHOD("propagate_call", "method", "args", "parent_first"), &Node::propagate_call, Array(), false);
	ClassDB::bind_method(ZV_METHOD("set_physics_process", "enable"), &Node::set_physics_process);
	ClassDB::bind_method(ZV_METHOD("get_physics_process_delta_time"), &Node::get_physics_process_delta_time);
	ClassDB::bind_method(ZV_METHOD("is_physics_processing"), &Node::is_physics_processing);
	ClassDB::bind_method(ZV_METHOD("get_process_delta_time"), &Node::get_process_delta_time);
	ClassDB::bind_method(ZV_METHOD("set_process", "enable"), &Node::set_process);
	ClassDB::bind_method(ZV_METHOD("set_process_priority", "priority"), &Node::set_process_priority);
	ClassDB::bind_method(ZV_METHOD("get_process_priority"), &Node::get_process_priority);
	ClassDB::bind_method(ZV_METHOD("is_processing"), &Node::is_processing);
	ClassDB::bind_method(ZV_METHOD("set_process_input", "enable"), &Node::set_process_input);
	ClassDB::bind_method(ZV_METHOD("is_processing_input"), &Node::is_processing_input);
	ClassDB::bind_method(ZV_METHOD("set_process_unhandled_input", "enable"), &Node::set_process_unhandled_input);
	ClassDB::bind_method(ZV_METHOD("is_processing_unhandled_input"), &Node::is_processing_unhandled_input);
	ClassDB::bind_method(ZV_METHOD("set_process_unhandled_key_input", "enable"), &Node::set_process_unhandled_key_input);
	ClassDB::bind_method(ZV_METHOD("is_processing_unhandled_key_input"), &Node::is_processing_unhandled_key_input);
	ClassDB::bind_method(ZV_METHOD("set_pause_mode", "mode"), &Node::set_pause_mode);
	ClassDB::bind_method(ZV_METHOD("get_pause_mode"), &Node::get_pause_mode);
	ClassDB::bind_method(ZV_METHOD("can_process"), &Node::can_process);
	ClassDB::bind_method(ZV_METHOD("set_display_folded", "fold"), &Node::set_display_folded);
	ClassDB::bind_method(ZV_METHOD("is_displayed_folded"), &Node::is_displayed_folded);
	ClassDB::bind_method(ZV_METHOD("set_process_internal", "enable"), &Node::set_process_internal);
	ClassDB::bind_method(ZV_METHOD("is_processing_internal"), &Node::is_processing_internal);
	ClassDB::bind_method(ZV_METHOD("set_physics_process_internal", "enable"), &Node::set_physics_process_internal);
	ClassDB::bind_method(ZV_METHOD("is_physics_processing_internal"), &Node::is_physics_processing_internal);
	ClassDB::bind_method(ZV_METHOD("get_tree"), &Node::_get_tree_object);
	// Without an argument scripts get all four flags: groups, signals, scripts and instancing.
	ClassDB::bind_method(ZV_METHOD("duplicate", "flags"), &Node::duplicate, (int)(DUPLICATE_GROUPS | DUPLICATE_SIGNALS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING));
	ClassDB::bind_method(ZV_METHOD("replace_by", "node", "keep_data"), &Node::replace_by, false);
	ClassDB::bind_method(ZV_METHOD("set_scene_instance_load_placeholder", "load_placeholder"), &Node::set_scene_instance_load_placeholder);
	ClassDB::bind_method(ZV_METHOD("get_scene_instance_load_placeholder"), &Node::get_scene_instance_load_placeholder);
	ClassDB::bind_method(ZV_METHOD("get_viewport"), &Node::get_viewport);
	ClassDB::bind_method(ZV_METHOD("get_node_and_resource", "path"), &Node::_get_node_and_resource_bind);
	ClassDB::bind_method(ZV_METHOD("queue_free"), &Node::_queue_free_bind);
	ClassDB::bind_method(ZV_METHOD("request_ready"), &Node::request_ready);
	ClassDB::bind_method(ZV_METHOD("set_network_master", "id", "recursive"), &Node::set_network_master, true);
	ClassDB::bind_method(ZV_METHOD("get_network_master"), &Node::get_network_master);
	ClassDB::bind_method(ZV_METHOD("rpc_config", "method", "mode"), &Node::rpc_config);
	ClassDB::bind_method(ZV_METHOD("rset_config", "property", "mode"), &Node::rset_config);
	_bind_network_methods();
	ClassDB::bind_method(ZV_METHOD("set_editor_description", "editor_description"), &Node::set_editor_description);
	ClassDB::bind_method(ZV_METHOD("get_editor_description"), &Node::get_editor_description);
	ClassDB::bind_method(ZV_METHOD("_set_import_path", "import_path"), &Node::set_import_path);
	ClassDB::bind_method(ZV_METHOD("_get_import_path"), &Node::get_import_path);
	ClassDB::bind_method(ZV_METHOD("set_editable_instance", "node", "is_editable"), &Node::set_editable_instance);
	ClassDB::bind_method(ZV_METHOD("is_editable_instance", "node"), &Node::is_editable_instance);
	ClassDB::bind_method(ZV_METHOD("get_configuration_warning"), &Node::get_configuration_warning);

	ZV_BIND_CONSTANT(NOTIFICATION_ENTER_TREE);
	ZV_BIND_CONSTANT(NOTIFICATION_EXIT_TREE);
	ZV_BIND_CONSTANT(NOTIFICATION_MOVED_IN_PARENT);
	ZV_BIND_CONSTANT(NOTIFICATION_READY);
	ZV_BIND_CONSTANT(NOTIFICATION_PAUSED);
	ZV_BIND_CONSTANT(NOTIFICATION_UNPAUSED);
	ZV_BIND_CONSTANT(NOTIFICATION_PHYSICS_PROCESS);
	ZV_BIND_CONSTANT(NOTIFICATION_PROCESS);
	ZV_BIND_CONSTANT(NOTIFICATION_PARENTED);
	ZV_BIND_CONSTANT(NOTIFICATION_UNPARENTED);
	ZV_BIND_CONSTANT(NOTIFICATION_INSTANCED);
	ZV_BIND_CONSTANT(NOTIFICATION_DRAG_BEGIN);
	ZV_BIND_CONSTANT(NOTIFICATION_DRAG_END);
	ZV_BIND_CONSTANT(NOTIFICATION_PATH_CHANGED);
	ZV_BIND_CONSTANT(NOTIFICATION_INTERNAL_PROCESS);
	ZV_BIND_CONSTANT(NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_GO_BACK_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
	ZV_BIND_CONSTANT(NOTIFICATION_TRANSLATION_CHANGED);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_ABOUT);
	ZV_BIND_CONSTANT(NOTIFICATION_CRASH);
	ZV_BIND_CONSTANT(NOTIFICATION_OS_IME_UPDATE);
	ZV_BIND_CONSTANT(NOTIFICATION_APP_RESUMED);
	ZV_BIND_CONSTANT(NOTIFICATION_APP_PAUSED);

	ZV_BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_INHERIT);
	ZV_BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_STOP);
	ZV_BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_PROCESS);
	ZV_BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_SIGNALS);
	ZV_BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_GROUPS);
	ZV_BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_SCRIPTS);
	ZV_BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_USE_INSTANCING);

	// Declares the signals that the enter, ready and exit passes and set_name emit; the names have
	// to agree with those.
	ClassDB::add_signal(cls, MethodInfo("ready"));
	ClassDB::add_signal(cls, MethodInfo("renamed"));
	ClassDB::add_signal(cls, MethodInfo("tree_entered"));
	ClassDB::add_signal(cls, MethodInfo("tree_exiting"));
	ClassDB::add_signal(cls, MethodInfo("tree_exited"));

	// Name, filename and owner are rebuilt by the scene loader, not stored
	// as plain properties.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "name", PROPERTY_HINT_NONE, "", 0), "set_name", "get_name");
	// Usage 0 also keeps these out of the storage loop in _duplicate, which sets name and filename
	// itself.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "filename", PROPERTY_HINT_NONE, "", 0), "set_filename", "get_filename");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "owner", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_owner", "get_owner");
	// The hint lists the modes in the order of the PauseMode constants bound above and has to
	// change together with them.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process"), "set_pause_mode", "get_pause_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_priority"), "set_process_priority", "get_process_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "editor_description", PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_INTERNAL), "set_editor_description", "get_editor_description");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "_import_path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL), "_set_import_path", "_get_import_path");

	// Describes the callbacks a script may define. For the processing and input ones,
	// NOTIFICATION_READY switches on the matching flag when the script has them.
	ClassDB::add_virtual_method(cls, MethodInfo("_process", PropertyInfo(Variant::REAL, "delta")));
	ClassDB::add_virtual_method(cls, MethodInfo("_physics_process", PropertyInfo(Variant::REAL, "delta")));
	ClassDB::add_virtual_method(cls, MethodInfo("_enter_tree"));
	ClassDB::add_virtual_method(cls, MethodInfo("_exit_tree"));
	ClassDB::add_virtual_method(cls, MethodInfo("_ready"));
	ClassDB::add_virtual_method(cls, MethodInfo("_input", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
	ClassDB::add_virtual_method(cls, MethodInfo("_unhandled_input", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
	ClassDB::add_virtual_method(cls, MethodInfo("_unhandled_key_input", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
}

/* Life */

Node::Node() {
	// A new node is outside a tree and counts as an orphan until NOTIFICATION_ENTER_TREE takes it
	// off.
	orphan_node_count++;
}

Node::~Node() {
	if (data.path_cache) {
		zdelete(data.path_cache);
		data.path_cache = nullptr;
	}
	// A node deleted normally has been detached by then, and its exit put it back among the
	// orphans; this takes it off for good.
	orphan_node_count--;
}
