// VMap: key/value pairs kept sorted by key in a Vector; lookups are binary
// searches, inserts and erases shift the tail. Indices run in key order and
// change when keys are added or erased. Copies share the buffer until one of
// them changes (the Vector is copy-on-write).
#pragma once

#include "core/error/error_macros.h"
#include "core/typedefs.h"
#include "core/containers/vector.h"

template <class K, class V, class C = Comparator<K>>
class VMap {
public:
	struct Pair {
		K key;
		V value;

		Pair() :
				key(), value() {}
		Pair(const K &p_key, const V &p_value) :
				key(p_key), value(p_value) {}
	};

private:
	Vector<Pair> _data;
	C _less;

	// Position of the first key not less than p_key; r_exact tells whether
	// it equals p_key.
	int _bsearch(const K &p_key, bool &r_exact) const {
		const Pair *a = _data.ptr();
		int lo = 0;
		int hi = _data.size();
		while (lo < hi) {
			int mid = lo + (hi - lo) / 2;
			if (_less(a[mid].key, p_key)) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		}
		r_exact = lo < _data.size() && !_less(p_key, a[lo].key);
		return lo;
	}

public:
	// Inserts, or overwrites the value of an existing key. Returns the index
	// of the pair, -1 if memory ran out.
	int insert(const K &p_key, const V &p_value) {
		bool exact;
		int pos = _bsearch(p_key, exact);
		if (exact) {
			_data.write(pos).value = p_value;
			return pos;
		}
		return _data.insert(pos, Pair(p_key, p_value)) == OK ? pos : -1;
	}

	bool has(const K &p_key) const { return find(p_key) != -1; }

	bool erase(const K &p_key) {
		bool exact;
		int pos = _bsearch(p_key, exact);
		if (!exact) {
			return false;
		}
		_data.remove_at(pos);
		return true;
	}

	// Index of p_key, -1 when absent.
	int find(const K &p_key) const {
		bool exact;
		int pos = _bsearch(p_key, exact);
		return exact ? pos : -1;
	}
	// Index of the greatest key not greater than p_key, -1 when every key is greater.
	int find_nearest(const K &p_key) const {
		bool exact;
		int pos = _bsearch(p_key, exact);
		return exact ? pos : pos - 1;
	}

	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	_FORCE_INLINE_ void clear() { _data.clear(); }

	// Access by index, in key order; a bad index is fatal.
	_FORCE_INLINE_ const K &getk(int p_index) const { return _data[p_index].key; }
	_FORCE_INLINE_ const V &getv(int p_index) const { return _data[p_index].value; }
	_FORCE_INLINE_ V &getv(int p_index) { return _data.write(p_index).value; }
	_FORCE_INLINE_ const Pair *get_array() const { return _data.ptr(); }

	// Inserts a default value when the key is missing.
	V &operator[](const K &p_key) {
		bool exact;
		int pos = _bsearch(p_key, exact);
		if (!exact) {
			Error err = _data.insert(pos, Pair(p_key, V()));
			CRASH_COND_MSG(err != OK, "Out of memory.");
		}
		return _data.write(pos).value;
	}
	// The key must be present: reading a missing key is fatal.
	const V &operator[](const K &p_key) const {
		int pos = find(p_key);
		CRASH_COND_MSG(pos == -1, "VMap key not found.");
		return _data[pos].value;
	}
};
