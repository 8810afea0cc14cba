// The recursive walks over nested values (hash, key equality, the table's
// ==, duplicate, text), shared by Variant, Array and Dictionary.
//
// Containers can hold themselves. Each walk keeps the chain of containers it
// is inside as nodes on the machine stack; meeting a container that is
// already on the chain ends that branch (hash folds a constant, equality of a
// pair already being compared holds, duplicate links to the copy in
// progress, text prints "[...]" or "{...}"), so cycles terminate and keep
// their shape. Chains deeper than Variant::MAX_RECURSION_DEPTH are refused.
#pragma once

#include "core/variant/variant.h"

struct Variant::WalkStack {
	const void *id = nullptr; // The container being walked.
	const void *other = nullptr; // Its counterpart, for the pairwise walks.
	Variant *copy = nullptr; // The copy being built, for duplicate.
	const WalkStack *parent = nullptr;
	int depth = 0;

	WalkStack() {}
	WalkStack(const void *p_id, const void *p_other, Variant *p_copy, const WalkStack *p_parent) :
			id(p_id), other(p_other), copy(p_copy), parent(p_parent), depth(p_parent ? p_parent->depth + 1 : 0) {}

	const WalkStack *find(const void *p_id) const {
		for (const WalkStack *s = this; s; s = s->parent) {
			if (s->id == p_id) {
				return s;
			}
		}
		return nullptr;
	}
	bool has_pair(const void *p_id, const void *p_other) const {
		for (const WalkStack *s = this; s; s = s->parent) {
			if (s->id == p_id && s->other == p_other) {
				return true;
			}
		}
		return false;
	}
};

class VariantPrivate {
public:
	static uint32_t hash(const Variant &p_value, const Variant::WalkStack *p_stack);
	static uint32_t hash_array(const Array &p_array, const Variant::WalkStack *p_stack);
	static uint32_t hash_dictionary(const Dictionary &p_dict, const Variant::WalkStack *p_stack);

	static bool hash_compare(const Variant &p_a, const Variant &p_b, const Variant::WalkStack *p_stack);

	static bool equal(const Variant &p_a, const Variant &p_b, bool &r_valid, const Variant::WalkStack *p_stack);
	static bool equal_array(const Array &p_a, const Array &p_b, const Variant::WalkStack *p_stack);

	static Variant duplicate(const Variant &p_value, bool p_deep, const Variant::WalkStack *p_stack);
	static Array duplicate_array(const Array &p_array, bool p_deep, const Variant::WalkStack *p_stack);
	static Dictionary duplicate_dictionary(const Dictionary &p_dict, bool p_deep, const Variant::WalkStack *p_stack);

	static String stringify(const Variant &p_value, const Variant::WalkStack *p_stack);
};
