// Set: ordered set of unique values on a red-black tree (core/containers/rb_tree.h),
// ordered by C (a "less than" functor). Elements never move: an Element*
// stays valid until that element is erased, and next()/prev() walk the
// values in order in O(1). Values are read-only once inserted, since
// changing one in place would break the order.
#pragma once

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/containers/rb_tree.h"
#include "core/typedefs.h"

template <class T, class C = Comparator<T>>
class Set {
public:
	// The value base comes ahead of the tree links (see RBKeySlot).
	class Element : private RBKeySlot<T>, private RBNode {
		friend class Set<T, C>;

		using RBKeySlot<T>::_key;

		explicit Element(const T &p_value) :
				RBKeySlot<T>{ p_value } {}

		static _FORCE_INLINE_ Element *from(RBNode *p_node) { return static_cast<Element *>(p_node); }

	public:
		_FORCE_INLINE_ const T &get() const { return _key; }
		_FORCE_INLINE_ Element *next() { return static_cast<Element *>(in_order_next); }
		_FORCE_INLINE_ const Element *next() const { return static_cast<const Element *>(in_order_next); }
		_FORCE_INLINE_ Element *prev() { return static_cast<Element *>(in_order_prev); }
		_FORCE_INLINE_ const Element *prev() const { return static_cast<const Element *>(in_order_prev); }
	};

	// Range-for yields the values in order.
	class ConstIterator {
		const Element *e;

	public:
		ConstIterator(const Element *p_e) :
				e(p_e) {}
		const T &operator*() const { return e->get(); }
		const T *operator->() const { return &e->get(); }
		ConstIterator &operator++() {
			e = e->next();
			return *this;
		}
		bool operator==(const ConstIterator &p_other) const { return e == p_other.e; }
		bool operator!=(const ConstIterator &p_other) const { return e != p_other.e; }
	};

private:
	RBTree _tree;
	C _less;

	static _FORCE_INLINE_ const T &_value_of(const RBNode *p_node) { return static_cast<const Element *>(p_node)->_key; }

	RBNode *_lower_bound(const T &p_value) const {
		RBNode *node = _tree.root;
		RBNode *result = nullptr;
		while (node) {
			if (!_less(_value_of(node), p_value)) {
				result = node;
				node = node->left;
			} else {
				node = node->right;
			}
		}
		return result;
	}

	RBNode *_upper_bound(const T &p_value) const {
		RBNode *node = _tree.root;
		RBNode *result = nullptr;
		while (node) {
			if (_less(p_value, _value_of(node))) {
				result = node;
				node = node->left;
			} else {
				node = node->right;
			}
		}
		return result;
	}

	RBNode *_find(const T &p_value) const {
		RBNode *node = _lower_bound(p_value);
		return (node && !_less(p_value, _value_of(node))) ? node : nullptr;
	}

	static void _free(Element *p_elem) {
		p_elem->~Element();
		Memory::free_static(p_elem);
	}

	static bool _clone(const RBNode *p_src, RBNode *p_parent, RBNode **r_slot) {
		if (!p_src) {
			*r_slot = nullptr;
			return true;
		}
		void *mem = Memory::alloc_static(sizeof(Element));
		if (!mem) {
			*r_slot = nullptr;
			return false;
		}
		Element *e = new (mem) Element(_value_of(p_src));
		RBNode *node = e;
		node->parent = p_parent;
		node->red = p_src->red;
		*r_slot = node;
		return _clone(p_src->left, node, &node->left) && _clone(p_src->right, node, &node->right);
	}

	static void _free_subtree(RBNode *p_node) {
		if (!p_node) {
			return;
		}
		_free_subtree(p_node->left);
		_free_subtree(p_node->right);
		_free(Element::from(p_node));
	}

	// Copies the tree's shape (O(n), no comparisons).
	void _copy_from(const Set &p_from) {
		if (!_clone(p_from._tree.root, nullptr, &_tree.root)) {
			_free_subtree(_tree.root);
			_tree.reset();
			PRINT_ERR("Out of memory copying a Set.");
			return;
		}
		_tree.rebuild_thread();
	}

public:
	// Inserts p_value unless an equal one is present; returns the element
	// holding it (nullptr only if memory ran out).
	Element *insert(const T &p_value) {
		RBNode *parent = nullptr;
		RBNode *node = _tree.root;
		bool as_left = true;
		while (node) {
			parent = node;
			as_left = _less(p_value, _value_of(node));
			node = as_left ? node->left : node->right;
		}
		// Only the in-order predecessor of the insertion point can be equal.
		RBNode *candidate = as_left ? (parent ? parent->in_order_prev : nullptr) : parent;
		if (candidate && !_less(_value_of(candidate), p_value)) {
			return Element::from(candidate);
		}
		void *mem = Memory::alloc_static(sizeof(Element));
		FAIL_NULL_V_MSG(mem, nullptr, "Out of memory.");
		Element *e = new (mem) Element(p_value);
		_tree.insert(e, parent, as_left);
		return e;
	}

	_FORCE_INLINE_ Element *find(const T &p_value) { return Element::from(_find(p_value)); }
	_FORCE_INLINE_ const Element *find(const T &p_value) const { return Element::from(_find(p_value)); }
	_FORCE_INLINE_ bool has(const T &p_value) const { return _find(p_value) != nullptr; }

	// First element not less than p_value.
	Element *lower_bound(const T &p_value) { return Element::from(_lower_bound(p_value)); }
	const Element *lower_bound(const T &p_value) const { return Element::from(_lower_bound(p_value)); }
	// First element greater than p_value.
	Element *upper_bound(const T &p_value) { return Element::from(_upper_bound(p_value)); }
	const Element *upper_bound(const T &p_value) const { return Element::from(_upper_bound(p_value)); }
	// Last element not greater than p_value.
	Element *find_closest(const T &p_value) {
		RBNode *upper = _upper_bound(p_value);
		return Element::from(upper ? upper->in_order_prev : _tree.last);
	}
	const Element *find_closest(const T &p_value) const { return const_cast<Set *>(this)->find_closest(p_value); }

	// The element must belong to this set.
	void erase(Element *p_elem) {
		FAIL_NULL(p_elem);
		_tree.remove(p_elem);
		_free(p_elem);
	}
	bool erase(const T &p_value) {
		RBNode *node = _find(p_value);
		if (!node) {
			return false;
		}
		erase(Element::from(node));
		return true;
	}

	_FORCE_INLINE_ Element *front() { return Element::from(_tree.first); }
	_FORCE_INLINE_ const Element *front() const { return Element::from(_tree.first); }
	_FORCE_INLINE_ Element *back() { return Element::from(_tree.last); }
	_FORCE_INLINE_ const Element *back() const { return Element::from(_tree.last); }

	_FORCE_INLINE_ int size() const { return _tree.count; }
	_FORCE_INLINE_ bool empty() const { return _tree.count == 0; }

	void clear() {
		RBNode *node = _tree.first;
		while (node) {
			RBNode *next = node->in_order_next;
			_free(Element::from(node));
			node = next;
		}
		_tree.reset();
	}

	// Red-black rules, links and value order; for tests.
	bool debug_validate() const {
		if (_tree.validate() < 0) {
			return false;
		}
		for (const Element *e = front(); e && e->next(); e = e->next()) {
			if (!_less(e->_key, e->next()->_key)) {
				return false;
			}
		}
		return true;
	}

	ConstIterator begin() const { return ConstIterator(front()); }
	ConstIterator end() const { return ConstIterator(nullptr); }

	void operator=(const Set &p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_copy_from(p_from);
	}
	void operator=(Set &&p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_tree = p_from._tree;
		p_from._tree.reset();
	}

	Set() {}
	Set(const Set &p_from) { _copy_from(p_from); }
	Set(Set &&p_from) :
			_tree(p_from._tree) { p_from._tree.reset(); }
	~Set() { clear(); }
};
