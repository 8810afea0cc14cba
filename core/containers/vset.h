// VSet: set of unique values kept sorted in a Vector; lookups are binary
// searches, inserts and erases shift the tail. Small and cache friendly for
// sets that are read far more often than changed. Copies share the buffer
// until one of them changes (the Vector is copy-on-write).
#pragma once

#include "core/error/error_macros.h"
#include "core/typedefs.h"
#include "core/containers/vector.h"

template <class T, class C = Comparator<T>>
class VSet {
	Vector<T> _data;
	C _less;

	// Position of the first value not less than p_value; r_exact tells
	// whether it is equal to p_value.
	int _bsearch(const T &p_value, bool &r_exact) const {
		const T *a = _data.ptr();
		int lo = 0;
		int hi = _data.size();
		while (lo < hi) {
			int mid = lo + (hi - lo) / 2;
			if (_less(a[mid], p_value)) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		}
		r_exact = lo < _data.size() && !_less(p_value, a[lo]);
		return lo;
	}

public:
	// Returns the index of the value (inserted or already there), -1 if
	// memory ran out.
	int insert(const T &p_value) {
		bool exact;
		int pos = _bsearch(p_value, exact);
		if (exact) {
			return pos;
		}
		return _data.insert(pos, p_value) == OK ? pos : -1;
	}
	bool has(const T &p_value) const { return find(p_value) != -1; }
	bool erase(const T &p_value) {
		bool exact;
		int pos = _bsearch(p_value, exact);
		if (!exact) {
			return false;
		}
		_data.remove_at(pos);
		return true;
	}
	// Index of p_value, -1 when absent.
	int find(const T &p_value) const {
		bool exact;
		int pos = _bsearch(p_value, exact);
		return exact ? pos : -1;
	}

	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ void clear() { _data.clear(); }
	// Values in order; a bad index is fatal.
	_FORCE_INLINE_ const T &operator[](int p_index) const { return _data[p_index]; }
	_FORCE_INLINE_ const Vector<T> &get_vector() const { return _data; }

	const T *begin() const { return _data.begin(); }
	const T *end() const { return _data.end(); }
};
