// Dictionary: a handle to a shared, reference-counted map from Variant to
// Variant that remembers insertion order. Copying a Dictionary shares the
// map; duplicate() makes a new one.
//
// Keys are found by Variant::hash and matched by Variant::hash_compare: the
// tags must agree (int 1 and float 1.0 are different keys) and a NaN key
// finds itself. Iteration, keys() and values() follow insertion order;
// setting an existing key keeps its place.
#pragma once

#include "core/typedefs.h"

class Array;
class DictionaryPrivate;
class Variant;

class Dictionary {
	mutable DictionaryPrivate *_p;

	DictionaryPrivate *_w() const;
	void _ref(const Dictionary &p_from) const;
	void _unref() const;

public:
	// Inserts a Nil entry for a new key.
	Variant &operator[](const Variant &p_key);
	// A missing key reads as Nil.
	const Variant &operator[](const Variant &p_key) const;

	const Variant *getptr(const Variant &p_key) const;
	Variant *getptr(const Variant &p_key);

	Variant get_valid(const Variant &p_key) const;
	Variant get(const Variant &p_key, const Variant &p_default) const;

	int size() const;
	bool empty() const;
	void clear();

	bool has(const Variant &p_key) const;
	bool has_all(const Array &p_keys) const;

	// Returns whether the key was present.
	bool erase(const Variant &p_key);

	// The same shared map (identity, not contents).
	bool operator==(const Dictionary &p_dictionary) const;
	bool operator!=(const Dictionary &p_dictionary) const { return !(*this == p_dictionary); }

	uint32_t hash() const;
	void operator=(const Dictionary &p_dictionary);

	// The key after p_key in insertion order (the first key for null), or
	// null after the last one or for a key that is not present.
	const Variant *next(const Variant *p_key = nullptr) const;

	Array keys() const;
	Array values() const;

	Dictionary duplicate(bool p_deep = false) const;

	// Identity of the shared map.
	const void *id() const;

	Dictionary(const Dictionary &p_from);
	Dictionary();
	~Dictionary();
};
