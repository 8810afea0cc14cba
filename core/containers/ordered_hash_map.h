// OrderedHashMap: hash table that remembers insertion order. Every node sits
// both in a bucket chain (O(1) lookup, same scheme as HashMap) and in one
// doubly linked list in insertion order (ordered iteration, O(1) unlink).
// Setting an existing key keeps its place; erasing a key and inserting it
// again moves it to the end. Nodes never move, so an Element stays valid until
// its own key is erased, and erasing while walking is safe if next() is read
// first.
#pragma once

#include "core/error/error_macros.h"
#include "core/containers/hashfuncs.h"
#include "core/os/memory.h"

template <class K, class V, class Hasher = HashMapHasherDefault, class Comparator = HashMapComparatorDefault<K>>
class OrderedHashMap {
	struct Node {
		uint32_t hash;
		Node *chain_next = nullptr;
		Node *order_next = nullptr;
		Node *order_prev = nullptr;
		K key;
		V value;

		Node(uint32_t p_hash, const K &p_key, const V &p_value) :
				hash(p_hash), key(p_key), value(p_value) {}
		Node(uint32_t p_hash, const K &p_key) :
				hash(p_hash), key(p_key), value() {}
	};

public:
	// A handle on one entry; false when it refers to nothing.
	class Element {
		friend class OrderedHashMap;
		Node *node = nullptr;

		explicit Element(Node *p_node) :
				node(p_node) {}

	public:
		Element() {}
		_FORCE_INLINE_ bool is_valid() const { return node != nullptr; }
		_FORCE_INLINE_ explicit operator bool() const { return node != nullptr; }
		_FORCE_INLINE_ Element next() const { return Element(node ? node->order_next : nullptr); }
		_FORCE_INLINE_ Element prev() const { return Element(node ? node->order_prev : nullptr); }
		_FORCE_INLINE_ const K &key() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->key;
		}
		_FORCE_INLINE_ V &value() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->value;
		}
		_FORCE_INLINE_ V &get() const { return value(); }
		bool operator==(const Element &p_other) const { return node == p_other.node; }
		bool operator!=(const Element &p_other) const { return node != p_other.node; }
	};

	class ConstElement {
		friend class OrderedHashMap;
		const Node *node = nullptr;

		explicit ConstElement(const Node *p_node) :
				node(p_node) {}

	public:
		ConstElement() {}
		ConstElement(const Element &p_elem) :
				node(p_elem.node) {}
		_FORCE_INLINE_ bool is_valid() const { return node != nullptr; }
		_FORCE_INLINE_ explicit operator bool() const { return node != nullptr; }
		_FORCE_INLINE_ ConstElement next() const { return ConstElement(node ? node->order_next : nullptr); }
		_FORCE_INLINE_ ConstElement prev() const { return ConstElement(node ? node->order_prev : nullptr); }
		_FORCE_INLINE_ const K &key() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->key;
		}
		_FORCE_INLINE_ const V &value() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->value;
		}
		_FORCE_INLINE_ const V &get() const { return value(); }
		bool operator==(const ConstElement &p_other) const { return node == p_other.node; }
		bool operator!=(const ConstElement &p_other) const { return node != p_other.node; }
	};

private:
	static constexpr uint32_t MIN_TABLE_POWER = 3;
	static constexpr uint32_t MAX_TABLE_POWER = 29;

	Node **table = nullptr;
	uint32_t table_power = 0;
	uint32_t count = 0;
	Node *first = nullptr;
	Node *last = nullptr;

	_FORCE_INLINE_ uint32_t _mask() const { return (1u << table_power) - 1; }

	bool _alloc_table(uint32_t p_power) {
		size_t bytes = sizeof(Node *) * ((size_t)1 << p_power);
		Node **t = (Node **)Memory::alloc_static(bytes);
		FAIL_NULL_V_MSG(t, false, "Out of memory.");
		memset((void *)t, 0, bytes);
		Memory::free_static(table);
		table = t;
		table_power = p_power;
		// Rechain in insertion order; the nodes keep their stored hashes.
		for (Node *n = first; n; n = n->order_next) {
			uint32_t idx = n->hash & _mask();
			n->chain_next = table[idx];
			table[idx] = n;
		}
		return true;
	}

	Node *_lookup(const K &p_key, uint32_t p_hash) const {
		if (!table) {
			return nullptr;
		}
		for (Node *n = table[p_hash & _mask()]; n; n = n->chain_next) {
			if (n->hash == p_hash && Comparator::compare(n->key, p_key)) {
				return n;
			}
		}
		return nullptr;
	}

	Node *_create(uint32_t p_hash, const K &p_key, const V *p_value) {
		if (!table && !_alloc_table(MIN_TABLE_POWER)) {
			return nullptr;
		}
		void *mem = Memory::alloc_static(sizeof(Node));
		FAIL_NULL_V_MSG(mem, nullptr, "Out of memory.");
		Node *n = p_value ? new (mem) Node(p_hash, p_key, *p_value) : new (mem) Node(p_hash, p_key);
		uint32_t idx = p_hash & _mask();
		n->chain_next = table[idx];
		table[idx] = n;
		n->order_prev = last;
		if (last) {
			last->order_next = n;
		} else {
			first = n;
		}
		last = n;
		count++;
		if (count > (1u << table_power) && table_power < MAX_TABLE_POWER) {
			(void)_alloc_table(table_power + 1); // On failure the chains just grow.
		}
		return n;
	}

	void _remove(Node *p_node) {
		Node **link = &table[p_node->hash & _mask()];
		while (*link != p_node) {
			link = &(*link)->chain_next;
		}
		*link = p_node->chain_next;
		if (p_node->order_prev) {
			p_node->order_prev->order_next = p_node->order_next;
		} else {
			first = p_node->order_next;
		}
		if (p_node->order_next) {
			p_node->order_next->order_prev = p_node->order_prev;
		} else {
			last = p_node->order_prev;
		}
		p_node->~Node();
		Memory::free_static(p_node);
		count--;
	}

	bool _owns(const Node *p_node) const {
		if (!p_node || !table) {
			return false;
		}
		for (const Node *n = table[p_node->hash & _mask()]; n; n = n->chain_next) {
			if (n == p_node) {
				return true;
			}
		}
		return false;
	}

	void _copy_from(const OrderedHashMap &p_from) {
		for (const Node *n = p_from.first; n; n = n->order_next) {
			if (!_create(n->hash, n->key, &n->value)) {
				return;
			}
		}
	}

public:
	// Inserts, or overwrites the value of an existing key in place.
	// Returns an invalid element only if memory ran out.
	Element insert(const K &p_key, const V &p_value) {
		uint32_t hash = Hasher::hash(p_key);
		Node *n = _lookup(p_key, hash);
		if (n) {
			n->value = p_value;
			return Element(n);
		}
		return Element(_create(hash, p_key, &p_value));
	}

	Element find(const K &p_key) { return Element(_lookup(p_key, Hasher::hash(p_key))); }
	ConstElement find(const K &p_key) const { return ConstElement(_lookup(p_key, Hasher::hash(p_key))); }
	bool has(const K &p_key) const { return _lookup(p_key, Hasher::hash(p_key)) != nullptr; }

	bool erase(const K &p_key) {
		Node *n = _lookup(p_key, Hasher::hash(p_key));
		if (!n) {
			return false;
		}
		_remove(n);
		return true;
	}
	// Erases the element's entry and invalidates this handle (copies of it
	// dangle, like any pointer to an erased entry). Handles of other maps are
	// refused.
	void erase(Element &r_elem) {
		FAIL_COND_MSG(!_owns(r_elem.node), "Element does not belong to this map.");
		_remove(r_elem.node);
		r_elem.node = nullptr;
	}

	// Inserts a default value when the key is missing.
	V &operator[](const K &p_key) {
		uint32_t hash = Hasher::hash(p_key);
		Node *n = _lookup(p_key, hash);
		if (!n) {
			n = _create(hash, p_key, nullptr);
			CRASH_COND_MSG(!n, "Out of memory.");
		}
		return n->value;
	}
	// The key must be present: reading a missing key is fatal.
	const V &operator[](const K &p_key) const {
		const Node *n = _lookup(p_key, Hasher::hash(p_key));
		CRASH_COND_MSG(!n, "OrderedHashMap key not found.");
		return n->value;
	}

	Element front() { return Element(first); }
	ConstElement front() const { return ConstElement(first); }
	Element back() { return Element(last); }
	ConstElement back() const { return ConstElement(last); }

	_FORCE_INLINE_ int size() const { return (int)count; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	void clear() {
		Node *n = first;
		while (n) {
			Node *next = n->order_next;
			n->~Node();
			Memory::free_static(n);
			n = next;
		}
		Memory::free_static(table);
		table = nullptr;
		table_power = 0;
		count = 0;
		first = last = nullptr;
	}

	void operator=(const OrderedHashMap &p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_copy_from(p_from);
	}
	void operator=(OrderedHashMap &&p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		SWAP(table, p_from.table);
		SWAP(table_power, p_from.table_power);
		SWAP(count, p_from.count);
		SWAP(first, p_from.first);
		SWAP(last, p_from.last);
	}

	OrderedHashMap() {}
	OrderedHashMap(const OrderedHashMap &p_from) { _copy_from(p_from); }
	OrderedHashMap(OrderedHashMap &&p_from) { *this = std::move(p_from); }
	~OrderedHashMap() { clear(); }
};
