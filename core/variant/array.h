// Array: a handle to a shared, reference-counted list of Variants. Copying an
// Array shares the list (both handles see every change); duplicate() makes a
// new one. Elements may be of any type.
//
// Searching (find, rfind, count, has, erase) matches with Variant::operator==,
// so int 1 and float 1.0 are different elements; sorting, bsearch, max and
// min use the < and > of the operator table, which mix ints and floats.
#pragma once

#include "core/containers/vector.h"
#include "core/error/error_list.h"
#include "core/os/safe_refcount.h"
#include "core/typedefs.h"

class Object;
class StringName;
class Variant;

// The shared part of an Array: its reference count and the list. Declared
// here so that size() and empty() stay inline.
class ArrayPrivate {
public:
	SafeRefCount refcount;
	Vector<Variant> array;
};

class Array {
	mutable ArrayPrivate *_p;

	ArrayPrivate *_w() const;
	void _ref(const Array &p_from) const;
	void _unref() const;

	friend class Variant;

public:
	// Fatal when out of range, like Vector: callers check size() first.
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;

	// Report and do nothing (set) or return Nil (get) when out of range.
	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	_FORCE_INLINE_ int size() const { return _p ? _p->array.size() : 0; }
	_FORCE_INLINE_ bool empty() const { return !_p || _p->array.empty(); }
	void clear();

	// Same size and every element pair equal by the operator table's ==.
	bool operator==(const Array &p_array) const;
	bool operator!=(const Array &p_array) const { return !(*this == p_array); }

	uint32_t hash() const;
	void operator=(const Array &p_array);

	void push_back(const Variant &p_value);
	_FORCE_INLINE_ void append(const Variant &p_value) { push_back(p_value); }
	// New slots are Nil.
	[[nodiscard]] Error resize(int p_new_size);
	void insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);

	// The first and last elements; an empty array reports and gives Nil.
	Variant front() const;
	Variant back() const;

	Array &sort();
	// Orders with the truth value of p_obj.call(p_function, a, b).
	Array &sort_custom(Object *p_obj, const StringName &p_function);
	void shuffle();
	// On a sorted array: with p_before, the first index whose element is not
	// less than p_value; otherwise the first index whose element is greater.
	int bsearch(const Variant &p_value, bool p_before = true);
	int bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before = true);
	Array &invert();

	int find(const Variant &p_value, int p_from = 0) const;
	// Searches backwards from p_from (negative: counted from the end).
	int rfind(const Variant &p_value, int p_from = -1) const;
	int find_last(const Variant &p_value) const;
	int count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;

	// Removes the first element equal to p_value.
	void erase(const Variant &p_value);

	void push_front(const Variant &p_value);
	// Nil when empty.
	Variant pop_back();
	Variant pop_front();

	Array duplicate(bool p_deep = false) const;
	// Elements p_begin to p_end inclusive, walking by p_step; negative bounds
	// count from the end and both are clamped into the array.
	Array slice(int p_begin, int p_end, int p_step = 1, bool p_deep = false) const;

	// Nil when empty or when two elements cannot be compared.
	Variant max() const;
	Variant min() const;

	// Identity of the shared list (equal for handles that share it).
	const void *id() const;

	Array(const Array &p_from);
	Array();
	~Array();
};
