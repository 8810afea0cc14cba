// HashMap: unordered key/value table with separate chaining over a
// power-of-two bucket array. Each element stores its full 32-bit hash, so
// chains compare keys only on a hash match and growing relinks the existing
// elements without rehashing the keys. The table doubles once there are more
// elements than buckets, keeping chains short.
//
// Iteration goes through next(): pass nullptr for the first key, then the
// previous key. The order is the bucket order and changes when the table
// grows. Elements must not be added or erased while iterating; collect the
// keys first (get_key_list) when the loop needs to change the map.
#pragma once

#include "core/error/error_macros.h"
#include "core/containers/hashfuncs.h"
#include "core/containers/list.h"
#include "core/os/memory.h"

template <class TKey, class TData, class Hasher = HashMapHasherDefault, class Comparator = HashMapComparatorDefault<TKey>>
class HashMap {
public:
	struct Pair {
		TKey key;
		TData data;

		Pair(const TKey &p_key, const TData &p_data) :
				key(p_key), data(p_data) {}
		explicit Pair(const TKey &p_key) :
				key(p_key), data() {}
	};

	struct Element {
	private:
		friend class HashMap;
		uint32_t hash;
		Element *next = nullptr;
		Pair pair;

		Element(uint32_t p_hash, const TKey &p_key, const TData &p_data) :
				hash(p_hash), pair(p_key, p_data) {}
		Element(uint32_t p_hash, const TKey &p_key) :
				hash(p_hash), pair(p_key) {}

	public:
		const TKey &key() const { return pair.key; }
		TData &value() { return pair.data; }
		const TData &value() const { return pair.data; }
	};

private:
	static constexpr uint32_t MIN_TABLE_POWER = 3;
	static constexpr uint32_t MAX_TABLE_POWER = 29;

	Element **table = nullptr;
	uint32_t table_power = 0; // Meaningful only while table is allocated.
	uint32_t elements = 0;

	_FORCE_INLINE_ uint32_t _mask() const { return (1u << table_power) - 1; }

	bool _alloc_table(uint32_t p_power) {
		Element **t = (Element **)Memory::alloc_static(sizeof(Element *) * ((size_t)1 << p_power));
		FAIL_NULL_V_MSG(t, false, "Out of memory.");
		memset((void *)t, 0, sizeof(Element *) * ((size_t)1 << p_power));
		table = t;
		table_power = p_power;
		return true;
	}

	// Relinks every element into a table of 2^p_power buckets. On allocation
	// failure the old table stays in use: longer chains, still correct.
	void _rehash(uint32_t p_power) {
		Element **old_table = table;
		uint32_t old_size = 1u << table_power;
		if (!_alloc_table(p_power)) {
			table = old_table;
			return;
		}
		uint32_t mask = _mask();
		for (uint32_t i = 0; i < old_size; i++) {
			Element *e = old_table[i];
			while (e) {
				Element *next = e->next;
				uint32_t idx = e->hash & mask;
				e->next = table[idx];
				table[idx] = e;
				e = next;
			}
		}
		Memory::free_static(old_table);
	}

	_FORCE_INLINE_ Element *_lookup(const TKey &p_key, uint32_t p_hash) const {
		if (unlikely(!table)) {
			return nullptr;
		}
		Element *e = table[p_hash & _mask()];
		while (e) {
			if (e->hash == p_hash && Comparator::compare(e->pair.key, p_key)) {
				return e;
			}
			e = e->next;
		}
		return nullptr;
	}

	// Links a new element (already constructed) at the head of its chain.
	_FORCE_INLINE_ void _link(Element *p_elem) {
		uint32_t idx = p_elem->hash & _mask();
		p_elem->next = table[idx];
		table[idx] = p_elem;
		elements++;
		if (unlikely(elements > (1u << table_power)) && table_power < MAX_TABLE_POWER) {
			_rehash(table_power + 1);
		}
	}

	template <class... Args>
	Element *_create(uint32_t p_hash, const TKey &p_key, const Args &...p_data) {
		if (unlikely(!table) && !_alloc_table(MIN_TABLE_POWER)) {
			return nullptr;
		}
		void *mem = Memory::alloc_static(sizeof(Element));
		FAIL_NULL_V_MSG(mem, nullptr, "Out of memory.");
		Element *e = new (mem) Element(p_hash, p_key, p_data...);
		_link(e);
		return e;
	}

	static void _free_element(Element *p_elem) {
		p_elem->~Element();
		Memory::free_static(p_elem);
	}

	void _copy_from(const HashMap &p_from) {
		if (!p_from.table || !_alloc_table(p_from.table_power)) {
			return;
		}
		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (const Element *src = p_from.table[i]; src; src = src->next) {
				void *mem = Memory::alloc_static(sizeof(Element));
				FAIL_NULL_MSG(mem, "Out of memory.");
				Element *e = new (mem) Element(src->hash, src->pair.key, src->pair.data);
				e->next = table[i];
				table[i] = e;
				elements++;
			}
		}
	}

public:
	// Inserts or overwrites. Returns the stored value, or nullptr if memory ran out.
	TData *set(const TKey &p_key, const TData &p_data) {
		uint32_t hash = Hasher::hash(p_key);
		Element *e = _lookup(p_key, hash);
		if (e) {
			e->pair.data = p_data;
			return &e->pair.data;
		}
		e = _create(hash, p_key, p_data);
		return e ? &e->pair.data : nullptr;
	}
	TData *set(const Pair &p_pair) { return set(p_pair.key, p_pair.data); }

	_FORCE_INLINE_ TData *getptr(const TKey &p_key) {
		Element *e = _lookup(p_key, Hasher::hash(p_key));
		return e ? &e->pair.data : nullptr;
	}
	_FORCE_INLINE_ const TData *getptr(const TKey &p_key) const {
		const Element *e = _lookup(p_key, Hasher::hash(p_key));
		return e ? &e->pair.data : nullptr;
	}

	// The key must be present: reading a missing key is fatal.
	TData &get(const TKey &p_key) {
		TData *d = getptr(p_key);
		CRASH_COND_MSG(!d, "HashMap key not found.");
		return *d;
	}
	const TData &get(const TKey &p_key) const {
		const TData *d = getptr(p_key);
		CRASH_COND_MSG(!d, "HashMap key not found.");
		return *d;
	}

	_FORCE_INLINE_ bool has(const TKey &p_key) const { return getptr(p_key) != nullptr; }

	// Inserts a default value when the key is missing.
	TData &operator[](const TKey &p_key) {
		uint32_t hash = Hasher::hash(p_key);
		Element *e = _lookup(p_key, hash);
		if (!e) {
			e = _create(hash, p_key);
			CRASH_COND_MSG(!e, "Out of memory.");
		}
		return e->pair.data;
	}
	const TData &operator[](const TKey &p_key) const { return get(p_key); }

	bool erase(const TKey &p_key) {
		if (!table) {
			return false;
		}
		uint32_t hash = Hasher::hash(p_key);
		Element **link = &table[hash & _mask()];
		while (*link) {
			Element *e = *link;
			if (e->hash == hash && Comparator::compare(e->pair.key, p_key)) {
				*link = e->next;
				_free_element(e);
				elements--;
				return true;
			}
			link = &e->next;
		}
		return false;
	}

	// Key after p_key in iteration order (the first key for nullptr); nullptr at the end.
	const TKey *next(const TKey *p_key) const {
		if (!table) {
			return nullptr;
		}
		uint32_t size = 1u << table_power;
		uint32_t start = 0;
		if (p_key) {
			uint32_t hash = Hasher::hash(*p_key);
			const Element *e = _lookup(*p_key, hash);
			FAIL_NULL_V_MSG(e, nullptr, "Key passed to next() is not in the map.");
			if (e->next) {
				return &e->next->pair.key;
			}
			start = (hash & _mask()) + 1;
		}
		for (uint32_t i = start; i < size; i++) {
			if (table[i]) {
				return &table[i]->pair.key;
			}
		}
		return nullptr;
	}

	void get_key_list(List<TKey> *r_keys) const {
		FAIL_NULL(r_keys);
		if (!table) {
			return;
		}
		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (const Element *e = table[i]; e; e = e->next) {
				r_keys->push_back(e->pair.key);
			}
		}
	}

	// Sizes the table for p_elements so that filling it does not rehash.
	void reserve(uint32_t p_elements) {
		uint32_t power = MIN_TABLE_POWER;
		while ((1u << power) < p_elements && power < MAX_TABLE_POWER) {
			power++;
		}
		if (!table) {
			(void)_alloc_table(power);
		} else if (power > table_power) {
			_rehash(power);
		}
	}

	_FORCE_INLINE_ int size() const { return (int)elements; }
	_FORCE_INLINE_ bool empty() const { return elements == 0; }

	void clear() {
		if (!table) {
			return;
		}
		uint32_t size = 1u << table_power;
		for (uint32_t i = 0; i < size; i++) {
			Element *e = table[i];
			while (e) {
				Element *next = e->next;
				_free_element(e);
				e = next;
			}
		}
		Memory::free_static(table);
		table = nullptr;
		table_power = 0;
		elements = 0;
	}

	void operator=(const HashMap &p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		_copy_from(p_from);
	}
	void operator=(HashMap &&p_from) {
		if (this == &p_from) {
			return;
		}
		clear();
		table = p_from.table;
		table_power = p_from.table_power;
		elements = p_from.elements;
		p_from.table = nullptr;
		p_from.table_power = 0;
		p_from.elements = 0;
	}

	HashMap() {}
	HashMap(const HashMap &p_from) { _copy_from(p_from); }
	HashMap(HashMap &&p_from) :
			table(p_from.table), table_power(p_from.table_power), elements(p_from.elements) {
		p_from.table = nullptr;
		p_from.table_power = 0;
		p_from.elements = 0;
	}
	~HashMap() { clear(); }
};
