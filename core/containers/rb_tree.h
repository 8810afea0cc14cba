// RBTree: the red-black balancing shared by Map and Set. It knows only the
// links of its nodes, never their keys: the containers find where a node goes
// with their comparator, then hand it here to be linked and rebalanced. The
// code is not a template, so every Map/Set instantiation shares one copy.
//
// Besides the tree links each node is threaded into an in-order doubly linked
// list, so next()/prev() and front()/back() are O(1) and walking a tree in
// order never climbs through parents. Leaves are null pointers.
#pragma once

#include "core/typedefs.h"

// The children come first: with the key stored just before the node (see
// RBKeySlot), a lookup step reads key, left and right from one cache line.
struct RBNode {
	RBNode *left = nullptr;
	RBNode *right = nullptr;
	RBNode *parent = nullptr;
	RBNode *in_order_prev = nullptr;
	RBNode *in_order_next = nullptr;
	bool red = true;
};

class RBTree {
	void _rotate_left(RBNode *p_node);
	void _rotate_right(RBNode *p_node);
	void _replace_child(RBNode *p_old, RBNode *p_new);
	void _insert_fixup(RBNode *p_node);
	void _erase_fixup(RBNode *p_node, RBNode *p_parent);
	static int _validate_subtree(const RBNode *p_node, const RBNode *p_parent, int &r_count);

public:
	RBNode *root = nullptr;
	RBNode *first = nullptr;
	RBNode *last = nullptr;
	int count = 0;

	// Links p_node as the left or right child of p_parent (the root when
	// p_parent is null); that child slot must be empty. p_node becomes the
	// in-order neighbour of p_parent on that side.
	void insert(RBNode *p_node, RBNode *p_parent, bool p_as_left);
	// Unlinks p_node; freeing it is up to the caller.
	void remove(RBNode *p_node);
	// Forgets every node without touching them (the caller frees them).
	void reset() {
		root = first = last = nullptr;
		count = 0;
	}

	// Rebuilds the in-order thread and the first/last/count fields after the
	// tree links were set up directly (used when cloning a tree's shape).
	void rebuild_thread();

	// Checks the red-black rules, the parent links and the in-order thread.
	// Returns the black height, or -1 when something is broken.
	int validate() const;
};

// Holds a Map key or a Set value. Elements derive from it before RBNode so the
// key lands right ahead of the links, instead of after all five pointers.
template <class K>
struct RBKeySlot {
	K _key;
};
