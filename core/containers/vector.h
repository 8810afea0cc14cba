// Vector: copy-on-write array. Copies share the buffer until one of them
// writes. Reading past the end is a fatal error: callers check bounds.
#pragma once

#include "core/containers/cowdata.h"
#include "core/containers/sort_array.h"

#include <initializer_list>

// Wraps a CowData buffer in an array interface with int sizes and indices. Reading methods leave
// the buffer shared, while changing ones go through ptrw or CowData's own modifiers, so a change
// to one vector is not seen by its copies. Sorting hands the private buffer to SortArray. Copying
// or moving a vector just copies or moves the _cowdata member.
template <class T>
class Vector {
	CowData<T> _cowdata;

public:
	// Returns true when the element could not be added (out of memory).
	_FORCE_INLINE_ bool push_back(T p_elem) { return _cowdata.push_back(std::move(p_elem)) != OK; }
	void fill(const T &p_elem) {
		T *p = ptrw();
		for (int i = 0; i < size(); i++) {
			p[i] = p_elem;
		}
	}
	void remove_at(int p_index) { _cowdata.remove_at(p_index); }
	// Removes the first element equal to p_val; returns whether one was found.
	bool erase(const T &p_val) {
		int idx = find(p_val);
		if (idx >= 0) {
			remove_at(idx);
			return true;
		}
		return false;
	}
	void invert() {
		T *p = ptrw();
		int n = size();
		for (int i = 0; i < n / 2; i++) {
			SWAP(p[i], p[n - i - 1]);
		}
	}

	// Fetch this pointer again after copying or resizing the vector: a copy made in between may
	// share the buffer that an old pointer still writes to.
	_FORCE_INLINE_ T *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const T *ptr() const { return _cowdata.ptr(); }
	// The cast drops the Error that resize returns, which may not be ignored silently.
	_FORCE_INLINE_ void clear() { (void)_cowdata.resize(0); }
	_FORCE_INLINE_ bool empty() const { return _cowdata.empty(); }
	_FORCE_INLINE_ T get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ const T &get_ref(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, const T &p_elem) { _cowdata.set(p_index, p_elem); }
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	[[nodiscard]] _FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	_FORCE_INLINE_ const T &operator[](int p_index) const { return _cowdata.get(p_index); }
	// Write access: makes the buffer private first.
	_FORCE_INLINE_ T &write(int p_index) { return _cowdata.get_m(p_index); }
	[[nodiscard]] _FORCE_INLINE_ Error insert(int p_pos, T p_val) { return _cowdata.insert(p_pos, p_val); }
	_FORCE_INLINE_ int find(const T &p_val, int p_from = 0) const { return _cowdata.find(p_val, p_from); }
	_FORCE_INLINE_ bool has(const T &p_val) const { return find(p_val) != -1; }
	_FORCE_INLINE_ uint32_t refcount() const { return _cowdata.refcount(); }

	void append_array(const Vector<T> &p_other) {
		int ds = p_other.size();
		if (ds == 0) {
			return;
		}
		int bs = size();
		if (resize(bs + ds) != OK) {
			return;
		}
		T *p = ptrw();
		// ds and bs were read before the resize, so appending a vector to itself works: [1, 2] has
		// ds = 2 and bs = 2, and slots 2 and 3 are filled from slots 0 and 1.
		for (int i = 0; i < ds; ++i) {
			p[bs + i] = p_other[i];
		}
	}

	template <class C>
	void sort_custom() {
		int len = size();
		if (len == 0) {
			return;
		}
		SortArray<T, C> sorter;
		sorter.sort(ptrw(), len);
	}
	void sort() { sort_custom<Comparator<T>>(); }

	// Keeps the slice [p_begin, p_end) of this vector.
	Vector<T> slice(int p_begin, int p_end) const {
		Vector<T> result;
		// Out-of-range bounds are pulled in rather than reported. With 5 elements, slice(-2, 9)
		// gives all five, and slice(4, 2) raises p_end to 4 and gives an empty vector.
		p_begin = CLAMP(p_begin, 0, size());
		p_end = CLAMP(p_end, p_begin, size());
		if (result.resize(p_end - p_begin) != OK) {
			return result;
		}
		T *w = result.ptrw();
		for (int i = p_begin; i < p_end; i++) {
			w[i - p_begin] = ptr()[i];
		}
		return result;
	}

	bool operator==(const Vector<T> &p_other) const {
		int n = size();
		if (n != p_other.size()) {
			return false;
		}
		for (int i = 0; i < n; i++) {
			if (!(ptr()[i] == p_other.ptr()[i])) {
				return false;
			}
		}
		return true;
	}
	bool operator!=(const Vector<T> &p_other) const { return !(*this == p_other); }

	// Iteration is read-only, so a range-based for loop does not make the buffer private.
	const T *begin() const { return ptr(); }
	const T *end() const { return ptr() + size(); }

	_FORCE_INLINE_ Vector() {}
	Vector(std::initializer_list<T> p_init) {
		if (resize((int)p_init.size()) != OK) {
			return;
		}
		int i = 0;
		T *w = ptrw();
		for (const T &e : p_init) {
			w[i++] = e;
		}
	}
	_FORCE_INLINE_ Vector(const Vector &p_from) { _cowdata = p_from._cowdata; }
	_FORCE_INLINE_ Vector(Vector &&p_from) { _cowdata = std::move(p_from._cowdata); }
	_FORCE_INLINE_ void operator=(const Vector &p_from) { _cowdata = p_from._cowdata; }
	_FORCE_INLINE_ void operator=(Vector &&p_from) { _cowdata = std::move(p_from._cowdata); }
	_FORCE_INLINE_ ~Vector() {}
};
