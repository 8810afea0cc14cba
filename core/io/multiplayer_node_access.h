// MultiplayerNodeAccess: what the multiplayer object asks of the nodes it
// serves. Core knows objects, not nodes; the scene layer installs the one
// implementation when it registers its classes, and until then the
// multiplayer object refuses every call that needs a node.
//
// Every object passed in has been checked with is_node first.
#pragma once

#include "core/string/node_path.h"
#include "core/string/string_name.h"

class Object;

class MultiplayerNodeAccess {
public:
	virtual bool is_node(const Object *p_object) const = 0;
	virtual bool is_inside_tree(const Object *p_node) const = 0;

	// The path from p_root down to p_node, without p_root's own names. False
	// when p_node is p_root itself or not below it.
	virtual bool get_path_below(const Object *p_root, const Object *p_node, NodePath &r_path) const = 0;
	// The node p_path names below p_root, or null. The caller has refused
	// absolute paths and ".." names, so the walk only goes down.
	virtual Object *get_node_below(const Object *p_root, const NodePath &p_path) const = 0;

	virtual int get_network_master(const Object *p_node) const = 0;
	// The node's own configured modes; 0 (disabled) when it has none.
	virtual int get_rpc_mode(const Object *p_node, const StringName &p_method) const = 0;
	virtual int get_rset_mode(const Object *p_node, const StringName &p_property) const = 0;

	virtual ~MultiplayerNodeAccess() {}
};
