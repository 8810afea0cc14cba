#include "core/containers/rb_tree.h"

static _FORCE_INLINE_ bool is_red(const RBNode *p_node) {
	return p_node && p_node->red;
}

void RBTree::_replace_child(RBNode *p_old, RBNode *p_new) {
	RBNode *parent = p_old->parent;
	if (!parent) {
		root = p_new;
	} else if (parent->left == p_old) {
		parent->left = p_new;
	} else {
		parent->right = p_new;
	}
	if (p_new) {
		p_new->parent = parent;
	}
}

void RBTree::_rotate_left(RBNode *p_node) {
	RBNode *pivot = p_node->right;
	p_node->right = pivot->left;
	if (pivot->left) {
		pivot->left->parent = p_node;
	}
	_replace_child(p_node, pivot);
	pivot->left = p_node;
	p_node->parent = pivot;
}

void RBTree::_rotate_right(RBNode *p_node) {
	RBNode *pivot = p_node->left;
	p_node->left = pivot->right;
	if (pivot->right) {
		pivot->right->parent = p_node;
	}
	_replace_child(p_node, pivot);
	pivot->right = p_node;
	p_node->parent = pivot;
}

void RBTree::insert(RBNode *p_node, RBNode *p_parent, bool p_as_left) {
	p_node->parent = p_parent;
	p_node->left = nullptr;
	p_node->right = nullptr;
	p_node->red = true;
	count++;

	if (!p_parent) {
		root = p_node;
		first = last = p_node;
		p_node->in_order_next = p_node->in_order_prev = nullptr;
		p_node->red = false;
		return;
	}

	// The parent had no child on that side, so its in-order neighbour on that
	// side is an ancestor, and the new node slots in between the two.
	if (p_as_left) {
		p_parent->left = p_node;
		p_node->in_order_next = p_parent;
		p_node->in_order_prev = p_parent->in_order_prev;
		if (p_parent->in_order_prev) {
			p_parent->in_order_prev->in_order_next = p_node;
		} else {
			first = p_node;
		}
		p_parent->in_order_prev = p_node;
	} else {
		p_parent->right = p_node;
		p_node->in_order_prev = p_parent;
		p_node->in_order_next = p_parent->in_order_next;
		if (p_parent->in_order_next) {
			p_parent->in_order_next->in_order_prev = p_node;
		} else {
			last = p_node;
		}
		p_parent->in_order_next = p_node;
	}

	_insert_fixup(p_node);
}

void RBTree::_insert_fixup(RBNode *p_node) {
	RBNode *node = p_node;
	// A red parent is never the root, so the grandparent exists.
	while (node != root && node->parent->red) {
		RBNode *parent = node->parent;
		RBNode *grand = parent->parent;
		if (parent == grand->left) {
			RBNode *uncle = grand->right;
			if (is_red(uncle)) {
				// Push the blackness down from the grandparent and retry above.
				parent->red = false;
				uncle->red = false;
				grand->red = true;
				node = grand;
				continue;
			}
			if (node == parent->right) {
				_rotate_left(parent);
				node = parent;
				parent = node->parent;
			}
			parent->red = false;
			grand->red = true;
			_rotate_right(grand);
		} else {
			RBNode *uncle = grand->left;
			if (is_red(uncle)) {
				parent->red = false;
				uncle->red = false;
				grand->red = true;
				node = grand;
				continue;
			}
			if (node == parent->left) {
				_rotate_right(parent);
				node = parent;
				parent = node->parent;
			}
			parent->red = false;
			grand->red = true;
			_rotate_left(grand);
		}
	}
	root->red = false;
}

void RBTree::remove(RBNode *p_node) {
	RBNode *succ = p_node->in_order_next;
	if (p_node->in_order_prev) {
		p_node->in_order_prev->in_order_next = p_node->in_order_next;
	} else {
		first = p_node->in_order_next;
	}
	if (p_node->in_order_next) {
		p_node->in_order_next->in_order_prev = p_node->in_order_prev;
	} else {
		last = p_node->in_order_prev;
	}
	count--;

	// 'child' takes the place of the node that leaves its position; it may be
	// a null leaf, so its parent is tracked separately.
	bool removed_red;
	RBNode *child;
	RBNode *child_parent;
	if (!p_node->left || !p_node->right) {
		removed_red = p_node->red;
		child = p_node->left ? p_node->left : p_node->right;
		child_parent = p_node->parent;
		_replace_child(p_node, child);
	} else {
		// Two children: the in-order successor (leftmost of the right subtree)
		// moves into the node's place and takes its colour.
		RBNode *moved = succ;
		removed_red = moved->red;
		child = moved->right;
		if (moved->parent == p_node) {
			child_parent = moved;
		} else {
			child_parent = moved->parent;
			_replace_child(moved, moved->right);
			moved->right = p_node->right;
			moved->right->parent = moved;
		}
		_replace_child(p_node, moved);
		moved->left = p_node->left;
		moved->left->parent = moved;
		moved->red = p_node->red;
	}

	p_node->parent = p_node->left = p_node->right = nullptr;
	p_node->in_order_next = p_node->in_order_prev = nullptr;

	if (!removed_red) {
		_erase_fixup(child, child_parent);
	}
}

// p_node carries an extra black; move it up or absorb it with rotations.
void RBTree::_erase_fixup(RBNode *p_node, RBNode *p_parent) {
	RBNode *node = p_node;
	RBNode *parent = p_parent;
	while (node != root && !is_red(node)) {
		// The node's side of the parent is one black short, so the sibling
		// subtree holds at least one black node and the sibling exists.
		if (node == parent->left) {
			RBNode *sibling = parent->right;
			if (sibling->red) {
				sibling->red = false;
				parent->red = true;
				_rotate_left(parent);
				sibling = parent->right;
			}
			if (!is_red(sibling->left) && !is_red(sibling->right)) {
				sibling->red = true;
				node = parent;
				parent = node->parent;
				continue;
			}
			if (!is_red(sibling->right)) {
				sibling->left->red = false;
				sibling->red = true;
				_rotate_right(sibling);
				sibling = parent->right;
			}
			sibling->red = parent->red;
			parent->red = false;
			sibling->right->red = false;
			_rotate_left(parent);
			node = root;
		} else {
			RBNode *sibling = parent->left;
			if (sibling->red) {
				sibling->red = false;
				parent->red = true;
				_rotate_right(parent);
				sibling = parent->left;
			}
			if (!is_red(sibling->left) && !is_red(sibling->right)) {
				sibling->red = true;
				node = parent;
				parent = node->parent;
				continue;
			}
			if (!is_red(sibling->left)) {
				sibling->right->red = false;
				sibling->red = true;
				_rotate_left(sibling);
				sibling = parent->left;
			}
			sibling->red = parent->red;
			parent->red = false;
			sibling->left->red = false;
			_rotate_right(parent);
			node = root;
		}
	}
	if (node) {
		node->red = false;
	}
}

void RBTree::rebuild_thread() {
	first = last = nullptr;
	count = 0;
	if (!root) {
		return;
	}
	RBNode *node = root;
	while (node->left) {
		node = node->left;
	}
	first = node;
	RBNode *prev = nullptr;
	// Iterative in-order walk through the parent links.
	while (node) {
		node->in_order_prev = prev;
		if (prev) {
			prev->in_order_next = node;
		}
		prev = node;
		count++;
		if (node->right) {
			node = node->right;
			while (node->left) {
				node = node->left;
			}
		} else {
			while (node->parent && node == node->parent->right) {
				node = node->parent;
			}
			node = node->parent;
		}
	}
	prev->in_order_next = nullptr;
	last = prev;
}

int RBTree::_validate_subtree(const RBNode *p_node, const RBNode *p_parent, int &r_count) {
	if (!p_node) {
		return 1;
	}
	if (p_node->parent != p_parent) {
		return -1;
	}
	if (p_node->red && (is_red(p_node->left) || is_red(p_node->right))) {
		return -1;
	}
	int lh = _validate_subtree(p_node->left, p_node, r_count);
	if (lh < 0) {
		return -1;
	}
	// In-order position: the thread must agree with the tree.
	const RBNode *leftmost_of_right = p_node->right;
	while (leftmost_of_right && leftmost_of_right->left) {
		leftmost_of_right = leftmost_of_right->left;
	}
	if (leftmost_of_right && p_node->in_order_next != leftmost_of_right) {
		return -1;
	}
	if (p_node->in_order_next && p_node->in_order_next->in_order_prev != p_node) {
		return -1;
	}
	r_count++;
	int rh = _validate_subtree(p_node->right, p_node, r_count);
	if (rh < 0 || rh != lh) {
		return -1;
	}
	return lh + (p_node->red ? 0 : 1);
}

int RBTree::validate() const {
	if (!root) {
		return (first || last || count) ? -1 : 0;
	}
	if (root->red || root->parent) {
		return -1;
	}
	int n = 0;
	int height = _validate_subtree(root, nullptr, n);
	if (height < 0 || n != count) {
		return -1;
	}
	// Walk the thread end to end: it must visit exactly count nodes.
	int walked = 0;
	const RBNode *prev = nullptr;
	for (const RBNode *node = first; node; node = node->in_order_next) {
		if (node->in_order_prev != prev || ++walked > count) {
			return -1;
		}
		prev = node;
	}
	if (walked != count || prev != last || first->left) {
		return -1;
	}
	return height;
}
