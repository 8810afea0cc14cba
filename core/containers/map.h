// Map: ordered key/value container on a red-black tree (core/containers/rb_tree.h).
// Keys are unique and ordered by C (a "less than" functor). Elements never
// move: an Element* stays valid until that element is erased, and next()/
// prev() walk the keys in order in O(1). Erasing the current element while
// walking is safe when next() is read first.
#pragma once

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/containers/rb_tree.h"
#include "core/typedefs.h"

template <class K, class V, class C = Comparator<K>>
class Map {
public:
	// The key base comes ahead of the tree links (see RBKeySlot).
	class Element : private RBKeySlot<K>, private RBNode {
		friend class Map<K, V, C>;

		using RBKeySlot<K>::_key;
		V _value;

		Element(const K &p_key, const V &p_value) :
				RBKeySlot<K>{ p_key }, _value(p_value) {}
		explicit Element(const K &p_key) :
				RBKeySlot<K>{ p_key }, _value() {}
		Element(const Element &p_from) :
				RBKeySlot<K>{ p_from._key }, RBNode(), _value(p_from._value) {}

		static _FORCE_INLINE_ Element *from(RBNode *p_node) { return static_cast<Element *>(p_node); }

	public:
		_FORCE_INLINE_ const K &key() const { return _key; }
		_FORCE_INLINE_ V &value() { return _value; }
		_FORCE_INLINE_ const V &value() const { return _value; }
		_FORCE_INLINE_ V &get() { return _value; }
		_FORCE_INLINE_ const V &get() const { return _value; }
		_FORCE_INLINE_ Element *next() { return static_cast<Element *>(in_order_next); }
		_FORCE_INLINE_ const Element *next() const { return static_cast<const Element *>(in_order_next); }
		_FORCE_INLINE_ Element *prev() { return static_cast<Element *>(in_order_prev); }
		_FORCE_INLINE_ const Element *prev() const { return static_cast<const Element *>(in_order_prev); }
	};

	template <class E>
	class IteratorBase {
		E *e;

	public:
		IteratorBase(E *p_e) :
				e(p_e) {}
		E &operator*() const { return *e; }
		E *operator->() const { return e; }
		IteratorBase &operator++() {
			e = e->next();
			return *this;
		}
		bool operator==(const IteratorBase &p_other) const { return e == p_other.e; }
		bool operator!=(const IteratorBase &p_other) const { return e != p_other.e; }
	};
	typedef IteratorBase<Element> Iterator;
	typedef IteratorBase<const Element> ConstIterator;

private:
	RBTree _tree;
	C _less;

	static _FORCE_INLINE_ const K &_key_of(const RBNode *p_node) { return static_cast<const Element *>(p_node)->_key; }

	// First node whose key is not less than p_key.
	RBNode *_lower_bound(const K &p_key) const {
		RBNode *node = _tree.root;
		RBNode *result = nullptr;
		while (node) {
			if (!_less(_key_of(node), p_key)) {
				result = node;
				node = node->left;
			} else {
				node = node->right;
			}
		}
		return result;
	}

	// First node whose key is greater than p_key.
	RBNode *_upper_bound(const K &p_key) const {
		RBNode *node = _tree.root;
		RBNode *result = nullptr;
		while (node) {
			if (_less(p_key, _key_of(node))) {
				result = node;
				node = node->left;
			} else {
				node = node->right;
			}
		}
		return result;
	}

	RBNode *_find(const K &p_key) const {
		RBNode *node = _lower_bound(p_key);
		return (node && !_less(p_key, _key_of(node))) ? node : nullptr;
	}

	// One comparison per level: descend by "p_key < node", then the only
	// possible equal key is the in-order predecessor of the insertion point.
	// A null p_value inserts a default value and leaves an existing one alone.
	Element *_insert(const K &p_key, const V *p_value) {
		RBNode *parent = nullptr;
		RBNode *node = _tree.root;
		bool as_left = true;
		while (node) {
			parent = node;
			as_left = _less(p_key, _key_of(node));
			node = as_left ? node->left : node->right;
		}
		RBNode *candidate = as_left ? (parent ? parent->in_order_prev : nullptr) : parent;
		if (candidate && !_less(_key_of(candidate), p_key)) {
			Element *existing = Element::from(candidate);
			if (p_value) {
				existing->_value = *p_value;
			}
			return existing;
		}
		void *mem = Memory::alloc_static(sizeof(Element));
		FAIL_NULL_V_MSG(mem, nullptr, "Out of memory.");
		Element *e = p_value ? new (mem) Element(p_key, *p_value) : new (mem) Element(p_key);
		_tree.insert(e, parent, as_left);
		return e;
	}

	static void _free(Element *p_elem) {
		p_elem->~Element();
		Memory::free_static(p_elem);
	}

	// Copies the shape of a subtree (O(n), no comparisons). Returns false if
	// memory ran out; whatever was copied is already linked and gets freed by
	// the caller's clear().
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
		Element *e = new (mem) Element(*static_cast<const Element *>(p_src));
		RBNode *node = e;
		node->parent = p_parent;
		node->red = p_src->red;
		node->left = node->right = nullptr;
		*r_slot = node;
		return _clone(p_src->left, node, &node->left) && _clone(p_src->right, node, &node->right);
	}

	void _copy_from(const Map &p_from) {
		if (!_clone(p_from._tree.root, nullptr, &_tree.root)) {
			_free_subtree(_tree.root);
			_tree.reset();
			PRINT_ERR("Out of memory copying a Map.");
			return;
		}
		_tree.rebuild_thread();
	}

	// Frees by the tree links; used only when the thread is not built yet.
	static void _free_subtree(RBNode *p_node) {
		if (!p_node) {
			return;
		}
		_free_subtree(p_node->left);
		_free_subtree(p_node->right);
		_free(Element::from(p_node));
	}

public:
	// Inserts, or overwrites the value of an existing key. Returns the element
	// (nullptr only if memory ran out).
	Element *insert(const K &p_key, const V &p_value) { return _insert(p_key, &p_value); }

	_FORCE_INLINE_ Element *find(const K &p_key) { return Element::from(_find(p_key)); }
	_FORCE_INLINE_ const Element *find(const K &p_key) const { return Element::from(_find(p_key)); }
	_FORCE_INLINE_ bool has(const K &p_key) const { return _find(p_key) != nullptr; }

	// First element whose key is not less than p_key.
	Element *lower_bound(const K &p_key) { return Element::from(_lower_bound(p_key)); }
	const Element *lower_bound(const K &p_key) const { return Element::from(_lower_bound(p_key)); }
	// First element whose key is greater than p_key.
	Element *upper_bound(const K &p_key) { return Element::from(_upper_bound(p_key)); }
	const Element *upper_bound(const K &p_key) const { return Element::from(_upper_bound(p_key)); }
	// Last element whose key is not greater than p_key.
	Element *find_closest(const K &p_key) {
		RBNode *upper = _upper_bound(p_key);
		return Element::from(upper ? upper->in_order_prev : _tree.last);
	}
	const Element *find_closest(const K &p_key) const { return const_cast<Map *>(this)->find_closest(p_key); }

	// The element must belong to this map.
	void erase(Element *p_elem) {
		FAIL_NULL(p_elem);
		_tree.remove(p_elem);
		_free(p_elem);
	}
	bool erase(const K &p_key) {
		RBNode *node = _find(p_key);
		if (!node) {
			return false;
		}
		erase(Element::from(node));
		return true;
	}

	// Inserts a default value when the key is missing.
	V &operator[](const K &p_key) {
		Element *e = _insert(p_key, nullptr);
		CRASH_COND_MSG(!e, "Out of memory.");
		return e->_value;
	}
	// The key must be present: reading a missing key is fatal.
	const V &operator[](const K &p_key) const {
		const Element *e = find(p_key);
		CRASH_COND_MSG(!e, "Map key not found.");
		return e->_value;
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

	// Red-black rules, links and key order; for tests.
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

	Iterator begin() { return Iterator(front()); }
	Iterator end() { return Iterator(nullptr); }
	ConstIterator begin() const { return ConstIterator(front()); }
	ConstIterator end() const { return ConstIterator(nullptr); }

	void operator=(const Map &p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_copy_from(p_from);
	}
	void operator=(Map &&p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_tree = p_from._tree;
		p_from._tree.reset();
	}

	Map() {}
	Map(const Map &p_from) { _copy_from(p_from); }
	Map(Map &&p_from) :
			_tree(p_from._tree) { p_from._tree.reset(); }
	~Map() { clear(); }
};
