// OrderedHashMap: hash table that remembers insertion order.
//
// Entries live in a pool of blocks owned by the map (block b holds 2 << b
// entries), so they never move: an Element stays valid until its own key is
// erased, and erasing while walking is safe if next() is read first. The
// entries form one doubly linked list in insertion order (ordered iteration,
// O(1) unlink). Setting an existing key keeps its place; erasing a key and
// inserting it again moves it to the end. Erased entries are reused by later
// inserts.
//
// Lookup goes through an open-addressed index: each slot holds an entry's
// full hash and its number in the pool, so a probe compares hashes without
// touching an entry, and only a matching hash reads the key. A key's first
// slot is its hash's low bits with the bits above folded in: hashes close
// to each other (consecutive ints, texts that differ in their last
// character) land close together, so a run of them walks the index in
// order, while keys that differ only in high bits still spread. The probe
// steps by 1, 2, 3... (it visits every slot of a power-of-two index): its
// first tries stay in the home's cache line, and runs of close hashes do not
// merge into one long cluster as they would with steps of 1. The index stays
// at most half full, counting the slots of erased keys, and is rebuilt
// (larger, or just cleaned) when an insert would pass that.
#pragma once

#include "core/error/error_macros.h"
#include "core/containers/hashfuncs.h"
#include "core/os/memory.h"

#include <new>

template <class K, class V, class Hasher = HashMapHasherDefault, class Comparator = HashMapComparatorDefault<K>>
class OrderedHashMap {
	// The links are plain data that outlive the key and value: an erased
	// entry keeps them while it waits on the free list.
	struct Node {
		uint32_t hash;
		uint32_t index; // its number in the pool
		Node *order_next;
		Node *order_prev;
		alignas(K) unsigned char key_mem[sizeof(K)];
		alignas(V) unsigned char value_mem[sizeof(V)];

		_FORCE_INLINE_ K &key() { return *reinterpret_cast<K *>(key_mem); }
		_FORCE_INLINE_ const K &key() const { return *reinterpret_cast<const K *>(key_mem); }
		_FORCE_INLINE_ V &value() { return *reinterpret_cast<V *>(value_mem); }
		_FORCE_INLINE_ const V &value() const { return *reinterpret_cast<const V *>(value_mem); }
	};

	struct Slot {
		uint32_t hash;
		uint32_t index;
	};
	static constexpr uint32_t SLOT_EMPTY = 0xFFFFFFFFu;
	static constexpr uint32_t SLOT_ERASED = 0xFFFFFFFEu;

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
			return node->key();
		}
		_FORCE_INLINE_ V &value() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->value();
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
			return node->key();
		}
		_FORCE_INLINE_ const V &value() const {
			CRASH_COND_MSG(!node, "Invalid OrderedHashMap element.");
			return node->value();
		}
		_FORCE_INLINE_ const V &get() const { return value(); }
		bool operator==(const ConstElement &p_other) const { return node == p_other.node; }
		bool operator!=(const ConstElement &p_other) const { return node != p_other.node; }
	};

private:
	static constexpr uint32_t FIRST_BLOCK_SHIFT = 1; // the first block holds 2 entries: small maps stay small
	static constexpr uint32_t MIN_SLOT_POWER = 2;
	static constexpr uint32_t MAX_SLOT_POWER = 30;
	static constexpr uint32_t MAX_ENTRIES = 1u << 28;

	Slot *slots = nullptr;
	uint32_t slot_power = 0;
	uint32_t slots_used = 0; // live entries and erased marks
	uint32_t count = 0;
	Node **blocks = nullptr;
	uint32_t block_count = 0;
	uint32_t fresh = 0; // pool entries handed out so far
	Node *free_list = nullptr; // erased entries, linked by order_next
	Node *first = nullptr;
	Node *last = nullptr;

	_FORCE_INLINE_ uint32_t _mask() const { return (1u << slot_power) - 1; }
	_FORCE_INLINE_ uint32_t _home(uint32_t p_hash) const { return (p_hash ^ (p_hash >> slot_power)) & _mask(); }

	_FORCE_INLINE_ Node *_node(uint32_t p_index) const {
		const uint32_t j = p_index + (1u << FIRST_BLOCK_SHIFT);
		const uint32_t b = (31 - (uint32_t)__builtin_clz(j)) - FIRST_BLOCK_SHIFT;
		return blocks[b] + (j - ((1u << FIRST_BLOCK_SHIFT) << b));
	}

	static uint32_t _block_size(uint32_t p_block) { return (1u << FIRST_BLOCK_SHIFT) << p_block; }

	// An unused entry from the free list or the pool, or null when memory ran out.
	Node *_take_node() {
		if (free_list) {
			Node *n = free_list;
			free_list = n->order_next;
			return n;
		}
		// Blocks 0 .. block_count - 1 hold 2 * (2^block_count - 1) entries.
		if (fresh == _block_size(block_count) - _block_size(0)) {
			Node **grown = (Node **)Memory::realloc_static(blocks, sizeof(Node *) * (block_count + 1));
			FAIL_NULL_V_MSG(grown, nullptr, "Out of memory.");
			blocks = grown;
			Node *block = (Node *)Memory::alloc_static(sizeof(Node) * _block_size(block_count));
			FAIL_NULL_V_MSG(block, nullptr, "Out of memory.");
			blocks[block_count++] = block;
		}
		Node *n = _node(fresh);
		n->index = fresh++;
		return n;
	}

	// Puts an entry of the given hash into the first free slot of its probe.
	void _place(uint32_t p_hash, uint32_t p_index) {
		const uint32_t mask = _mask();
		uint32_t i = _home(p_hash);
		for (uint32_t step = 1; slots[i].index < SLOT_ERASED; step++) {
			i = (i + step) & mask;
		}
		if (slots[i].index == SLOT_EMPTY) {
			slots_used++;
		}
		slots[i].hash = p_hash;
		slots[i].index = p_index;
	}

	// A new index for p_entries entries, at most a third full, with no
	// erased marks. False (and the old index kept) when memory ran out.
	bool _rebuild_index(uint32_t p_entries) {
		uint32_t power = MIN_SLOT_POWER;
		while (power < MAX_SLOT_POWER && (uint64_t(1) << power) < (uint64_t)p_entries * 3) {
			power++;
		}
		const size_t bytes = sizeof(Slot) * ((size_t)1 << power);
		Slot *s = (Slot *)Memory::alloc_static(bytes);
		FAIL_NULL_V_MSG(s, false, "Out of memory.");
		memset((void *)s, 0xFF, bytes);
		Memory::free_static(slots);
		slots = s;
		slot_power = power;
		slots_used = 0;
		for (Node *n = first; n; n = n->order_next) {
			_place(n->hash, n->index);
		}
		return true;
	}

	Node *_lookup(const K &p_key, uint32_t p_hash) const {
		if (!slots) {
			return nullptr;
		}
		const uint32_t mask = _mask();
		for (uint32_t i = _home(p_hash), step = 1;; i = (i + step++) & mask) {
			const Slot s = slots[i];
			if (s.index == SLOT_EMPTY) {
				return nullptr;
			}
			if (s.hash == p_hash && s.index != SLOT_ERASED) {
				Node *n = _node(s.index);
				if (Comparator::compare(n->key(), p_key)) {
					return n;
				}
			}
		}
	}

	// The slot that holds the entry, which must be in the index.
	Slot *_slot_of(const Node *p_node) const {
		const uint32_t mask = _mask();
		for (uint32_t i = _home(p_node->hash), step = 1;; i = (i + step++) & mask) {
			if (slots[i].index == p_node->index) {
				return &slots[i];
			}
		}
	}

	Node *_create(uint32_t p_hash, const K &p_key, const V *p_value) {
		FAIL_COND_V_MSG(count >= MAX_ENTRIES, nullptr, "Out of memory.");
		// Keep the index at most half full; when it cannot grow, go on while
		// an empty slot would remain.
		if (!slots || (uint64_t)(slots_used + 1) * 2 > ((uint64_t)1 << slot_power)) {
			if (!_rebuild_index(count + 1) && (!slots || slots_used + 2 > (1u << slot_power))) {
				return nullptr;
			}
		}
		Node *n = _take_node();
		if (!n) {
			return nullptr;
		}
		n->hash = p_hash;
		new (n->key_mem) K(p_key);
		if (p_value) {
			new (n->value_mem) V(*p_value);
		} else {
			new (n->value_mem) V();
		}
		_place(p_hash, n->index);
		n->order_next = nullptr;
		n->order_prev = last;
		if (last) {
			last->order_next = n;
		} else {
			first = n;
		}
		last = n;
		count++;
		return n;
	}

	void _remove(Node *p_node) {
		_slot_of(p_node)->index = SLOT_ERASED;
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
		p_node->key().~K();
		p_node->value().~V();
		p_node->order_prev = nullptr;
		p_node->order_next = free_list;
		free_list = p_node;
		count--;
	}

	bool _owns(const Node *p_node) const {
		if (!p_node || !slots) {
			return false;
		}
		const uint32_t mask = _mask();
		for (uint32_t i = _home(p_node->hash), step = 1; slots[i].index != SLOT_EMPTY; i = (i + step++) & mask) {
			if (slots[i].index != SLOT_ERASED && _node(slots[i].index) == p_node) {
				return true;
			}
		}
		return false;
	}

	void _copy_from(const OrderedHashMap &p_from) {
		if (p_from.count && !_rebuild_index(p_from.count)) {
			return;
		}
		for (const Node *n = p_from.first; n; n = n->order_next) {
			if (!_create(n->hash, n->key(), &n->value())) {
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
			n->value() = p_value;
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
		return n->value();
	}
	// The key must be present: reading a missing key is fatal.
	const V &operator[](const K &p_key) const {
		const Node *n = _lookup(p_key, Hasher::hash(p_key));
		CRASH_COND_MSG(!n, "OrderedHashMap key not found.");
		return n->value();
	}

	Element front() { return Element(first); }
	ConstElement front() const { return ConstElement(first); }
	Element back() { return Element(last); }
	ConstElement back() const { return ConstElement(last); }

	_FORCE_INLINE_ int size() const { return (int)count; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	void clear() {
		for (Node *n = first; n; n = n->order_next) {
			n->key().~K();
			n->value().~V();
		}
		for (uint32_t b = 0; b < block_count; b++) {
			Memory::free_static(blocks[b]);
		}
		Memory::free_static(blocks);
		Memory::free_static(slots);
		slots = nullptr;
		slot_power = 0;
		slots_used = 0;
		count = 0;
		blocks = nullptr;
		block_count = 0;
		fresh = 0;
		free_list = nullptr;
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
		SWAP(slots, p_from.slots);
		SWAP(slot_power, p_from.slot_power);
		SWAP(slots_used, p_from.slots_used);
		SWAP(count, p_from.count);
		SWAP(blocks, p_from.blocks);
		SWAP(block_count, p_from.block_count);
		SWAP(fresh, p_from.fresh);
		SWAP(free_list, p_from.free_list);
		SWAP(first, p_from.first);
		SWAP(last, p_from.last);
	}

	OrderedHashMap() {}
	OrderedHashMap(const OrderedHashMap &p_from) { _copy_from(p_from); }
	OrderedHashMap(OrderedHashMap &&p_from) { *this = std::move(p_from); }
	~OrderedHashMap() { clear(); }
};
