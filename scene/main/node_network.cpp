// Node's remote calls and sets, and the node access the multiplayer object
// uses. The protocol itself is in core/io/multiplayer_api.cpp.
#include "scene/main/node_network.h"

#include "core/io/multiplayer_node_access.h"
#include "core/object/class_db.h"
#include "scene/main/node.h"

namespace {

// Adapter that lets the multiplayer object query nodes through plain Object pointers. The _node
// helper casts without any check, so apart from is_node the overrides rely on being given a real,
// non-null Node.
class NodeMultiplayerAccess : public MultiplayerNodeAccess {
	static const Node *_node(const Object *p_object) { return static_cast<const Node *>(p_object); }

public:
	// The one override that accepts null or a foreign object, so it is the test to make before
	// calling the others.
	bool is_node(const Object *p_object) const override { return p_object && p_object->is_class("Node"); }
	bool is_inside_tree(const Object *p_node) const override { return _node(p_node)->is_inside_tree(); }

	// Builds the path from p_root down to p_node, leaving out the root's own name. With root R,
	// child A and grandchild B, asking for B gives depth 2 and the names A, B. On false, r_path is
	// left untouched.
	bool get_path_below(const Object *p_root, const Object *p_node, NodePath &r_path) const override {
		// Runs for every call sent: one walk up to count, one to fill, and
		// no common-ancestor search.
		const Node *root = _node(p_root);
		int depth = 0;
		const Node *n = _node(p_node);
		for (; n && n != root; n = n->get_parent()) {
			depth++;
		}
		// A null n means the walk passed the topmost parent without meeting the root; depth 0
		// means p_node is the root itself, which has no path below itself.
		if (!n || depth == 0) {
			return false;
		}
		Vector<StringName> names;
		if (names.resize(depth) != OK) {
			return false;
		}
		StringName *w = names.ptrw();
		n = _node(p_node);
		// The walk runs from the node upwards while the path reads downwards, so the slots are
		// filled from the back: B goes to index 1, then A to index 0.
		for (int i = depth - 1; i >= 0; i--, n = n->get_parent()) {
			w[i] = n->get_name();
		}
		r_path = NodePath(names, false);
		return true;
	}

	// The reverse of get_path_below: the path is resolved starting from p_root, so both ends need
	// matching node names below their roots.
	Object *get_node_below(const Object *p_root, const NodePath &p_path) const override {
		return _node(p_root)->get_node_or_null(p_path);
	}

	int get_network_master(const Object *p_node) const override { return _node(p_node)->get_network_master(); }
	// An unconfigured method or property reads as mode 0, so the multiplayer object cannot tell it
	// from one set to disabled.
	int get_rpc_mode(const Object *p_node, const StringName &p_method) const override { return _node(p_node)->get_rpc_mode(p_method); }
	int get_rset_mode(const Object *p_node, const StringName &p_property) const override { return _node(p_node)->get_rset_mode(p_property); }
};

// Has static storage because its address is handed out and kept beyond the installing call.
NodeMultiplayerAccess node_access;

} // namespace

void install_node_multiplayer_access() {
	MultiplayerAPI::set_node_access(&node_access);
}

/* Node */

Ref<MultiplayerAPI> Node::get_multiplayer() const {
	// The node's own object wins over the tree's, even while the node is inside a tree. Only this
	// node's field is looked at, not its ancestors'.
	if (data.custom_multiplayer.is_valid()) {
		return data.custom_multiplayer;
	}
	// Outside a tree this yields a null reference, which is why the callers below test is_null
	// before using it.
	return Ref<MultiplayerAPI>(data.tree ? data.tree->tree_get_multiplayer() : nullptr);
}

// Compares the local peer's id with the node's master id, which starts as 1, so peer 1 is master
// of a node until set_network_master changes it. Without a multiplayer object the answer is false,
// with an error.
bool Node::is_network_master() const {
	Ref<MultiplayerAPI> api = get_multiplayer();
	FAIL_COND_V(api.is_null(), false);
	return api->get_network_unique_id() == data.network_master;
}

// The C++ rpc variants and the script forms all end here, differing just in peer id, reliability
// and how they count arguments.
void Node::rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount) {
	Ref<MultiplayerAPI> api = get_multiplayer();
	FAIL_COND_MSG(api.is_null(), "The node has no multiplayer object: it is outside a tree and has no custom one.");
	api->rpcp(this, p_peer_id, p_unreliable, p_method, p_args, p_argcount);
}

// Counterpart of rpcp for properties; the four rset variants end here.
void Node::rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
	Ref<MultiplayerAPI> api = get_multiplayer();
	FAIL_COND_MSG(api.is_null(), "The node has no multiplayer object: it is outside a tree and has no custom one.");
	api->rsetp(this, p_peer_id, p_unreliable, p_property, p_value);
}

void Node::rpc(const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	// Arguments count up to the first nil, so values 1, nil, 3 pass on just the 1. The script form
	// uses the real argument count instead and keeps nils.
	rpcp(0, false, p_method, argptrs, zv_args_count_until_nil(argptrs));
}

void Node::rpc_unreliable(const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	rpcp(0, true, p_method, argptrs, zv_args_count_until_nil(argptrs));
}

void Node::rpc_id(int p_peer_id, const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	rpcp(p_peer_id, false, p_method, argptrs, zv_args_count_until_nil(argptrs));
}

void Node::rpc_unreliable_id(int p_peer_id, const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	rpcp(p_peer_id, true, p_method, argptrs, zv_args_count_until_nil(argptrs));
}

void Node::rset(const StringName &p_property, const Variant &p_value) {
	rsetp(0, false, p_property, p_value);
}

void Node::rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, false, p_property, p_value);
}

void Node::rset_unreliable(const StringName &p_property, const Variant &p_value) {
	rsetp(0, true, p_property, p_value);
}

void Node::rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, true, p_property, p_value);
}

// The script forms: (method, arguments...) and (peer, method, arguments...).
static bool _check_rpc_args(const Variant **p_args, int p_argcount, bool p_with_peer, Variant::CallError &r_error) {
	// Number of leading arguments that are not passed to the remote method. The method name is the
	// last of them, hence index needed - 1 below: 0 without a peer, 1 with one.
	const int needed = p_with_peer ? 2 : 1;
	// Must come first, since the type checks below read p_args[0] and p_args[needed - 1]. Here
	// r_error.argument holds the required count, while in the type errors it holds the index of
	// the bad argument.
	if (p_argcount < needed) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = needed;
		return false;
	}
	// The type must match exactly: a peer id given as a float is refused, not converted.
	if (p_with_peer && p_args[0]->get_type() != Variant::INT) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::INT;
		return false;
	}
	if (p_args[needed - 1]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = needed - 1;
		r_error.expected = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

// Returns nil whether or not the call went out; a caller learns of bad arguments through r_error
// alone.
Variant Node::_rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (_check_rpc_args(p_args, p_argcount, false, r_error)) {
		// Skips the method name: for ("hit", 5, 7), p_argcount is 3 and two arguments are sent.
		rpcp(0, false, *p_args[0], p_args + 1, p_argcount - 1);
	}
	return Variant();
}

Variant Node::_rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (_check_rpc_args(p_args, p_argcount, false, r_error)) {
		rpcp(0, true, *p_args[0], p_args + 1, p_argcount - 1);
	}
	return Variant();
}

Variant Node::_rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (_check_rpc_args(p_args, p_argcount, true, r_error)) {
		// Skips peer and method: (3, "hit", 5) sends one argument to peer 3. The check has already
		// ensured an INT and a STRING for the conversions here.
		rpcp(*p_args[0], false, *p_args[1], p_args + 2, p_argcount - 2);
	}
	return Variant();
}

Variant Node::_rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (_check_rpc_args(p_args, p_argcount, true, r_error)) {
		rpcp(*p_args[0], true, *p_args[1], p_args + 2, p_argcount - 2);
	}
	return Variant();
}

void Node::_bind_network_methods() {
	const StringName cls = get_class_static_name();

	// These methods have fixed signatures and bind directly; the rpc family below takes a variable
	// number of arguments and needs the _bind wrappers.
	ClassDB::bind_method(ZV_METHOD("is_network_master"), &Node::is_network_master);
	ClassDB::bind_method(ZV_METHOD("get_multiplayer"), &Node::get_multiplayer);
	ClassDB::bind_method(ZV_METHOD("get_custom_multiplayer"), &Node::get_custom_multiplayer);
	ClassDB::bind_method(ZV_METHOD("set_custom_multiplayer", "api"), &Node::set_custom_multiplayer);
	ClassDB::bind_method(ZV_METHOD("rset", "property", "value"), &Node::rset);
	ClassDB::bind_method(ZV_METHOD("rset_id", "peer_id", "property", "value"), &Node::rset_id);
	ClassDB::bind_method(ZV_METHOD("rset_unreliable", "property", "value"), &Node::rset_unreliable);
	ClassDB::bind_method(ZV_METHOD("rset_unreliable_id", "peer_id", "property", "value"), &Node::rset_unreliable_id);

	MethodInfo mi("rpc", PropertyInfo(Variant::STRING, "method"));
	ClassDB::bind_vararg_method<Node>(METHOD_FLAGS_DEFAULT, "rpc", &Node::_rpc_bind, mi);
	// The unreliable form has the same leading parameters, so the description is reused with only
	// its name changed.
	mi.name = "rpc_unreliable";
	ClassDB::bind_vararg_method<Node>(METHOD_FLAGS_DEFAULT, "rpc_unreliable", &Node::_rpc_unreliable_bind, mi);
	MethodInfo mi_id("rpc_id", PropertyInfo(Variant::INT, "peer_id"), PropertyInfo(Variant::STRING, "method"));
	ClassDB::bind_vararg_method<Node>(METHOD_FLAGS_DEFAULT, "rpc_id", &Node::_rpc_id_bind, mi_id);
	mi_id.name = "rpc_unreliable_id";
	ClassDB::bind_vararg_method<Node>(METHOD_FLAGS_DEFAULT, "rpc_unreliable_id", &Node::_rpc_unreliable_id_bind, mi_id);

	// This property gives the object actually in use, custom or the tree's, while
	// custom_multiplayer gives just the node's own, which may be null.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0), "", "get_multiplayer");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "custom_multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0), "set_custom_multiplayer", "get_custom_multiplayer");
}
