// Variant hashing, dictionary key equality, and the == and order of the
// operator table that containers use for searching and sorting.
#include "core/variant/variant.h"

#include "core/containers/hashfuncs.h"
#include "core/variant/variant_private.h"

#include <cmath>

/* Hashing */

static _FORCE_INLINE_ uint32_t fold(real_t p_component, uint32_t p_hash) {
	return hash_djb2_one_float(p_component, p_hash);
}

// Folds x, then y, on top of p_hash. Passing an earlier result as p_hash chains several values
// into one hash; the default seed is for a value that stands alone.
static uint32_t hash_vector2(const Vector2 &p_v, uint32_t p_hash = 5381) {
	return fold(p_v.y, fold(p_v.x, p_hash));
}

static uint32_t hash_vector3(const Vector3 &p_v, uint32_t p_hash = 5381) {
	return fold(p_v.z, fold(p_v.y, fold(p_v.x, p_hash)));
}

static uint32_t hash_color(const Color &p_c, uint32_t p_hash = 5381) {
	return fold(p_c.a, fold(p_c.b, fold(p_c.g, fold(p_c.r, p_hash))));
}

// The large math types start from 5831, not 5381: a quirk kept so that
// stored hashes stay comparable.
static constexpr uint32_t LARGE_MATH_SEED = 5831;

// Takes its seed from the caller, so a Transform can fold its origin on top of the basis result
// without starting again.
static uint32_t hash_basis(const Basis &p_b, uint32_t p_hash) {
	for (int i = 0; i < 3; i++) {
		p_hash = hash_vector3(p_b.elements[i], p_hash);
	}
	return p_hash;
}

// Folds the elements in index order through p_fold, which takes the element and the hash so far
// and returns the new hash. An empty pool of any element type gives 5381; the type test in
// hash_compare keeps such keys apart.
template <class T, class F>
static uint32_t hash_pool(const PoolVector<T> &p_pool, const F &p_fold) {
	uint32_t h = 5381;
	typename PoolVector<T>::Read r = p_pool.read();
	for (int i = 0; i < r.size(); i++) {
		h = p_fold(r[i], h);
	}
	return h;
}

// p_stack links the containers being hashed further up, one node per nesting level, and is null at
// the outermost value. An empty array returns the starting value of h unchanged, which is also
// what a cycle returns.
uint32_t VariantPrivate::hash_array(const Array &p_array, const Variant::WalkStack *p_stack) {
	uint32_t h = hash_djb2_one_32(0);
	if (p_stack && (p_stack->find(p_array.id()) || p_stack->depth >= Variant::MAX_RECURSION_DEPTH)) {
		return h; // A cycle (or runaway nesting) folds as an empty array.
	}
	// The node lives in this call's frame and points back to the caller's, so leaving the function
	// drops the array from the walk. An array that appears twice side by side is therefore hashed
	// in full both times; only an array inside itself is cut short.
	Variant::WalkStack node(p_array.id(), nullptr, nullptr, p_stack);
	int n = p_array.size();
	for (int i = 0; i < n; i++) {
		h = hash_djb2_one_32(hash(p_array[i], &node), h);
	}
	return h;
}

uint32_t VariantPrivate::hash_dictionary(const Dictionary &p_dict, const Variant::WalkStack *p_stack) {
	uint32_t h = hash_djb2_one_32(18);
	if (p_stack && (p_stack->find(p_dict.id()) || p_stack->depth >= Variant::MAX_RECURSION_DEPTH)) {
		return h;
	}
	Variant::WalkStack node(p_dict.id(), nullptr, nullptr, p_stack);
	// Each key is folded before its value, in the order next() walks the pairs, so the result
	// depends on that order as well as on the contents.
	for (const Variant *k = p_dict.next(nullptr); k; k = p_dict.next(k)) {
		const Variant &v = p_dict[*k]; // Read while the walk stands on k.
		h = hash_djb2_one_32(hash(*k, &node), h);
		h = hash_djb2_one_32(hash(v, &node), h);
	}
	return h;
}

// Picks the fold by type tag. Only arrays and dictionaries use p_stack, since only they can
// contain other Variants and so lead back to themselves.
uint32_t VariantPrivate::hash(const Variant &p_value, const Variant::WalkStack *p_stack) {
	switch (p_value.type) {
		case Variant::NIL:
			return 0;
		case Variant::BOOL:
			return p_value._data._bool ? 1 : 0;
		case Variant::INT:
			// Keeps the low 32 bits, so 5 and 4294967301 (2^32 + 5) share the hash 5. That is only
			// a collision: key equality still compares all 64 bits.
			return (uint32_t)p_value._data._int;
		case Variant::REAL:
			return hash_djb2_one_float(p_value._data._real);
		case Variant::STRING:
			return p_value._as<String>()->hash();
		case Variant::VECTOR2:
			return hash_vector2(*p_value._as<Vector2>());
		case Variant::RECT2: {
			const Rect2 &r = *p_value._as<Rect2>();
			// The inner call runs first, so the fold order is position.x, position.y, size.x,
			// size.y.
			return hash_vector2(r.size, hash_vector2(r.position));
		}
		case Variant::VECTOR3:
			return hash_vector3(*p_value._as<Vector3>());
		case Variant::TRANSFORM2D: {
			const Transform2D &t = *p_value._data._transform2d;
			uint32_t h = LARGE_MATH_SEED;
			for (int i = 0; i < 3; i++) {
				h = hash_vector2(t.elements[i], h);
			}
			return h;
		}
		case Variant::PLANE: {
			const Plane &p = *p_value._as<Plane>();
			return fold(p.d, hash_vector3(p.normal));
		}
		case Variant::QUAT: {
			const Quat &q = *p_value._as<Quat>();
			return fold(q.w, fold(q.z, fold(q.y, fold(q.x, 5381))));
		}
		case Variant::_AABB: {
			const ::AABB &b = *p_value._data._aabb;
			return hash_vector3(b.size, hash_vector3(b.position, LARGE_MATH_SEED));
		}
		case Variant::BASIS:
			return hash_basis(*p_value._data._basis, LARGE_MATH_SEED);
		case Variant::TRANSFORM: {
			const Transform &t = *p_value._data._transform;
			return hash_vector3(t.origin, hash_basis(t.basis, LARGE_MATH_SEED));
		}
		case Variant::COLOR:
			return hash_color(*p_value._as<Color>());
		case Variant::NODE_PATH:
			return p_value._as<NodePath>()->hash();
		case Variant::_RID:
			return (uint32_t)(p_value._as<::RID>()->get_id() + 177573);
		case Variant::OBJECT:
			// The stored pointer, never dereferenced: a key's hash must not
			// change when its object dies.
			return (uint32_t)((uintptr_t)p_value._get_obj().obj + 177573);
		case Variant::DICTIONARY:
			return hash_dictionary(*p_value._as<Dictionary>(), p_stack);
		case Variant::ARRAY:
			return hash_array(*p_value._as<Array>(), p_stack);
		case Variant::POOL_BYTE_ARRAY:
			return hash_pool(*p_value._as<PoolVector<uint8_t>>(), [](uint8_t v, uint32_t h) { return hash_djb2_one_32(v, h); });
		case Variant::POOL_INT_ARRAY:
			return hash_pool(*p_value._as<PoolVector<int>>(), [](int v, uint32_t h) { return hash_djb2_one_32((uint32_t)v, h); });
		case Variant::POOL_REAL_ARRAY:
			return hash_pool(*p_value._as<PoolVector<real_t>>(), [](real_t v, uint32_t h) { return fold(v, h); });
		case Variant::POOL_STRING_ARRAY:
			return hash_pool(*p_value._as<PoolVector<String>>(), [](const String &v, uint32_t h) { return hash_djb2_one_32(v.hash(), h); });
		case Variant::POOL_VECTOR2_ARRAY:
			return hash_pool(*p_value._as<PoolVector<Vector2>>(), [](const Vector2 &v, uint32_t h) { return hash_vector2(v, h); });
		case Variant::POOL_VECTOR3_ARRAY:
			return hash_pool(*p_value._as<PoolVector<Vector3>>(), [](const Vector3 &v, uint32_t h) { return hash_vector3(v, h); });
		case Variant::POOL_COLOR_ARRAY:
			return hash_pool(*p_value._as<PoolVector<Color>>(), [](const Color &v, uint32_t h) { return hash_color(v, h); });
		// A type without a case shares the hash 0 with NIL; hash_compare separates them by type.
		default:
			return 0;
	}
}

uint32_t Variant::hash() const {
	return VariantPrivate::hash(*this, nullptr);
}

/* Key equality */

static _FORCE_INLINE_ bool same_real(double p_a, double p_b) {
	// NaN never equals itself under ==, so without the second test a key holding NaN could not be
	// found again. Zero and negative zero match through the first test.
	return p_a == p_b || (std::isnan(p_a) && std::isnan(p_b));
}

static bool same_reals(const real_t *p_a, const real_t *p_b, int p_count) {
	for (int i = 0; i < p_count; i++) {
		if (!same_real(p_a[i], p_b[i])) {
			return false;
		}
	}
	return true;
}

// Math types as flat runs of real_t (all of them are plain float arrays).
template <class T>
static bool same_components(const T &p_a, const T &p_b) {
	// The count below is a division of sizes; a remainder would leave the last bytes of the type
	// out of the comparison.
	static_assert(sizeof(T) % sizeof(real_t) == 0, "math types are runs of real_t");
	return same_reals((const real_t *)&p_a, (const real_t *)&p_b, (int)(sizeof(T) / sizeof(real_t)));
}

template <class T>
static bool same_pool_components(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	// The sizes must match first, because same_reals takes a single count and reads both buffers
	// up to it.
	if (p_a.size() != p_b.size()) {
		return false;
	}
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	// Empty pools answer true before either pointer is used. Otherwise the count is in components,
	// not elements: 4 Vector3 values are compared as 12 reals.
	return ra.size() == 0 || same_reals((const real_t *)ra.ptr(), (const real_t *)rb.ptr(), (int)(ra.size() * sizeof(T) / sizeof(real_t)));
}

// Key equality is stricter than equal() about types and looser about NaN. INT 1 and REAL 1.0 are
// different keys, though equal() calls them equal, while two REAL NaN values are the same key.
// Types made of reals are compared component by component here instead of through their own ==.
bool VariantPrivate::hash_compare(const Variant &p_a, const Variant &p_b, const Variant::WalkStack *p_stack) {
	if (p_a.type != p_b.type) {
		return false;
	}
	switch (p_a.type) {
		case Variant::REAL:
			return same_real(p_a._data._real, p_b._data._real);
		case Variant::VECTOR2:
			return same_components(*p_a._as<Vector2>(), *p_b._as<Vector2>());
		case Variant::RECT2:
			return same_components(*p_a._as<Rect2>(), *p_b._as<Rect2>());
		case Variant::VECTOR3:
			return same_components(*p_a._as<Vector3>(), *p_b._as<Vector3>());
		case Variant::TRANSFORM2D:
			return same_components(*p_a._data._transform2d, *p_b._data._transform2d);
		case Variant::PLANE:
			return same_components(*p_a._as<Plane>(), *p_b._as<Plane>());
		case Variant::QUAT:
			return same_components(*p_a._as<Quat>(), *p_b._as<Quat>());
		case Variant::_AABB:
			return same_components(*p_a._data._aabb, *p_b._data._aabb);
		case Variant::BASIS:
			return same_components(*p_a._data._basis, *p_b._data._basis);
		case Variant::TRANSFORM:
			return same_components(*p_a._data._transform, *p_b._data._transform);
		case Variant::COLOR:
			return same_components(*p_a._as<Color>(), *p_b._as<Color>());
		case Variant::ARRAY: {
			const Array &a = *p_a._as<Array>();
			const Array &b = *p_b._as<Array>();
			// Two handles to the same array match without a walk, which also settles an array that
			// contains itself when it is compared with itself.
			if (a.id() == b.id()) {
				return true;
			}
			if (a.size() != b.size()) {
				return false;
			}
			// Assuming equality lets the remaining elements decide. With x = [x] and y = [y],
			// comparing x and y reaches the same pair again at element 0, gets true here, and the
			// two arrays match.
			if (p_stack && p_stack->has_pair(a.id(), b.id())) {
				return true; // Already being compared further up.
			}
			// Bounds the native recursion. Arrays nested deeper than the limit count as different
			// keys unless an earlier test has already settled them.
			if (p_stack && p_stack->depth >= Variant::MAX_RECURSION_DEPTH) {
				return false;
			}
			Variant::WalkStack node(a.id(), b.id(), nullptr, p_stack);
			for (int i = 0; i < a.size(); i++) {
				// Elements follow the key rules too, so [1] and [1.0] are different keys.
				if (!hash_compare(a[i], b[i], &node)) {
					return false;
				}
			}
			return true;
		}
		case Variant::POOL_REAL_ARRAY:
			return same_pool_components(*p_a._as<PoolVector<real_t>>(), *p_b._as<PoolVector<real_t>>());
		case Variant::POOL_VECTOR2_ARRAY:
			return same_pool_components(*p_a._as<PoolVector<Vector2>>(), *p_b._as<PoolVector<Vector2>>());
		case Variant::POOL_VECTOR3_ARRAY:
			return same_pool_components(*p_a._as<PoolVector<Vector3>>(), *p_b._as<PoolVector<Vector3>>());
		case Variant::POOL_COLOR_ARRAY:
			return same_pool_components(*p_a._as<PoolVector<Color>>(), *p_b._as<PoolVector<Color>>());
		// Types that need no NaN handling of their own use the operator table's ==. Both sides
		// have the same type here, so valid turns false only for a type the table has no case for,
		// and such values never match.
		default: {
			bool valid = false;
			bool res = equal(p_a, p_b, valid, p_stack);
			return valid && res;
		}
	}
}

bool Variant::hash_compare(const Variant &p_variant) const {
	return VariantPrivate::hash_compare(*this, p_variant, nullptr);
}

/* The operator table's == and order */

template <class T>
static bool pool_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	// Size is tested before the shared buffer, and the shared buffer before the walk. Elements use
	// their own ==, so a real pool holding NaN equals another handle to its buffer but not a
	// separate copy.
	if (p_a.size() != p_b.size()) {
		return false;
	}
	if (p_a.is_same_buffer(p_b)) {
		return true;
	}
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	for (int i = 0; i < ra.size(); i++) {
		if (!(ra[i] == rb[i])) {
			return false;
		}
	}
	return true;
}

// Follows the same steps as the ARRAY case of hash_compare, but compares elements with equal(), so
// [1] equals [1.0] here. A pair of elements that cannot be compared makes the arrays unequal
// rather than the comparison invalid: [1] against ["a"] is a valid false.
bool VariantPrivate::equal_array(const Array &p_a, const Array &p_b, const Variant::WalkStack *p_stack) {
	if (p_a.id() == p_b.id()) {
		return true;
	}
	if (p_a.size() != p_b.size()) {
		return false;
	}
	if (p_stack && p_stack->has_pair(p_a.id(), p_b.id())) {
		return true;
	}
	if (p_stack && p_stack->depth >= Variant::MAX_RECURSION_DEPTH) {
		return false;
	}
	Variant::WalkStack node(p_a.id(), p_b.id(), nullptr, p_stack);
	for (int i = 0; i < p_a.size(); i++) {
		bool valid = false;
		if (!equal(p_a[i], p_b[i], valid, &node) || !valid) {
			return false;
		}
	}
	return true;
}

static _FORCE_INLINE_ bool is_text(Variant::Type p_type) {
	return p_type == Variant::STRING || p_type == Variant::NODE_PATH;
}

// Call only when is_text() holds: whatever is not a STRING is read as a NODE_PATH.
static String text_of(const Variant &p_v) {
	return p_v.get_type() == Variant::STRING ? p_v.operator String() : String(p_v.operator NodePath());
}

// The == of the operator table. r_valid tells "not equal" from "these types have no ==", so
// callers must look at it before trusting a false. NIL, numbers and text are settled first,
// because those are the cases where two different types may compare.
bool VariantPrivate::equal(const Variant &p_a, const Variant &p_b, bool &r_valid, const Variant::WalkStack *p_stack) {
	r_valid = true;
	if (p_a.type == Variant::NIL) {
		// NIL equals an OBJECT value whose validated object is null. Against any other type the
		// answer is a valid false, so comparing with NIL never fails.
		return p_b.type == Variant::NIL || (p_b.type == Variant::OBJECT && !p_b.get_validated_object());
	}
	if (p_b.type == Variant::NIL) {
		return p_a.type == Variant::OBJECT && !p_a.get_validated_object();
	}
	if (p_a.is_num() && p_b.is_num()) {
		// Two INTs are compared as integers because a double cannot hold every 64-bit value:
		// 9007199254740993 and 9007199254740992 become the same double. A mixed INT and REAL pair
		// does go through double below and accepts that rounding.
		if (p_a.type == Variant::INT && p_b.type == Variant::INT) {
			return p_a._data._int == p_b._data._int;
		}
		return p_a.operator double() == p_b.operator double();
	}
	if (is_text(p_a.type) && is_text(p_b.type)) {
		if (p_a.type == Variant::STRING && p_b.type == Variant::STRING) {
			return *p_a._as<String>() == *p_b._as<String>();
		}
		return text_of(p_a) == text_of(p_b);
	}
	// From here on both sides must have one type; the casts in the switch read both payloads by
	// p_a's tag alone.
	if (p_a.type != p_b.type) {
		r_valid = false;
		return false;
	}
	switch (p_a.type) {
		case Variant::BOOL:
			return p_a._data._bool == p_b._data._bool;
		case Variant::VECTOR2:
			return *p_a._as<Vector2>() == *p_b._as<Vector2>();
		case Variant::RECT2:
			return *p_a._as<Rect2>() == *p_b._as<Rect2>();
		case Variant::VECTOR3:
			return *p_a._as<Vector3>() == *p_b._as<Vector3>();
		case Variant::TRANSFORM2D:
			return *p_a._data._transform2d == *p_b._data._transform2d;
		case Variant::PLANE:
			return *p_a._as<Plane>() == *p_b._as<Plane>();
		case Variant::QUAT:
			return *p_a._as<Quat>() == *p_b._as<Quat>();
		case Variant::_AABB:
			return *p_a._data._aabb == *p_b._data._aabb;
		case Variant::BASIS:
			return *p_a._data._basis == *p_b._data._basis;
		case Variant::TRANSFORM:
			return *p_a._data._transform == *p_b._data._transform;
		case Variant::COLOR:
			return *p_a._as<Color>() == *p_b._as<Color>();
		case Variant::_RID:
			return *p_a._as<::RID>() == *p_b._as<::RID>();
		case Variant::OBJECT:
			return p_a.get_validated_object() == p_b.get_validated_object();
		case Variant::DICTIONARY:
			return *p_a._as<Dictionary>() == *p_b._as<Dictionary>();
		case Variant::ARRAY:
			return equal_array(*p_a._as<Array>(), *p_b._as<Array>(), p_stack);
		case Variant::POOL_BYTE_ARRAY:
			return pool_equal(*p_a._as<PoolVector<uint8_t>>(), *p_b._as<PoolVector<uint8_t>>());
		case Variant::POOL_INT_ARRAY:
			return pool_equal(*p_a._as<PoolVector<int>>(), *p_b._as<PoolVector<int>>());
		case Variant::POOL_REAL_ARRAY:
			return pool_equal(*p_a._as<PoolVector<real_t>>(), *p_b._as<PoolVector<real_t>>());
		case Variant::POOL_STRING_ARRAY:
			return pool_equal(*p_a._as<PoolVector<String>>(), *p_b._as<PoolVector<String>>());
		case Variant::POOL_VECTOR2_ARRAY:
			return pool_equal(*p_a._as<PoolVector<Vector2>>(), *p_b._as<PoolVector<Vector2>>());
		case Variant::POOL_VECTOR3_ARRAY:
			return pool_equal(*p_a._as<PoolVector<Vector3>>(), *p_b._as<PoolVector<Vector3>>());
		case Variant::POOL_COLOR_ARRAY:
			return pool_equal(*p_a._as<PoolVector<Color>>(), *p_b._as<PoolVector<Color>>());
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::compare_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return VariantPrivate::equal(p_a, p_b, r_valid, nullptr);
}

// Lexicographic by element, then by length: the order of arrays and pool
// arrays (elements that are neither less nor greater count as a tie).
template <class T, class Less>
static bool sequence_less(const T *p_a, int p_na, const T *p_b, int p_nb, const Less &p_less) {
	// Only the common length is walked. [1, 2] against [1, 2, 3] ties twice and the shorter one is
	// less; [2] against [1, 9] is decided at element 0 and the lengths never matter.
	int n = MIN(p_na, p_nb);
	for (int i = 0; i < n; i++) {
		if (p_less(p_a[i], p_b[i])) {
			return true;
		}
		// Testing the opposite direction is what tells a greater element, which ends the walk,
		// from a tie, which moves on to the next one.
		if (p_less(p_b[i], p_a[i])) {
			return false;
		}
	}
	return p_na < p_nb;
}

template <class T>
static bool pool_less(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	return sequence_less(ra.ptr(), ra.size(), rb.ptr(), rb.size(), [](const T &p_l, const T &p_r) { return p_l < p_r; });
}

// Compares r, g, b, then a, each deciding only when the ones before it are equal. Components are
// compared exactly, without a tolerance.
static bool color_less(const Color &p_l, const Color &p_r) {
	if (p_l.r != p_r.r) {
		return p_l.r < p_r.r;
	}
	if (p_l.g != p_r.g) {
		return p_l.g < p_r.g;
	}
	if (p_l.b != p_r.b) {
		return p_l.b < p_r.b;
	}
	return p_l.a < p_r.a;
}

// p_greater selects > instead of <; each type's own > is used where it has
// one, as the vectors' approximate order is not symmetric.
static bool compare_order(const Variant &p_a, const Variant &p_b, bool p_greater, bool &r_valid, const Variant::WalkStack *p_stack);

// Arrays: element by element through the table's <, a pair that is neither
// less nor greater (or not comparable) counting as a tie, then by length.
// A pair of arrays already being ordered further up counts as a tie.
static bool array_less(const Array &p_a, const Array &p_b, const Variant::WalkStack *p_stack) {
	if (p_a.id() == p_b.id()) {
		return false;
	}
	// Returning false in place of an order makes the caller's two tests treat the pair as a tie,
	// and the limit also bounds the recursion.
	if (p_stack && (p_stack->has_pair(p_a.id(), p_b.id()) || p_stack->depth >= Variant::MAX_RECURSION_DEPTH)) {
		return false;
	}
	Variant::WalkStack node(p_a.id(), p_b.id(), nullptr, p_stack);
	int n = MIN(p_a.size(), p_b.size());
	for (int i = 0; i < n; i++) {
		bool valid = false;
		// Each call resets valid, so the two directions are judged separately. For [1, "x"]
		// against [1, 5], the 1s tie, "x" and 5 are not comparable either way and tie as well, and
		// the equal sizes give false.
		if (compare_order(p_a[i], p_b[i], false, valid, &node) && valid) {
			return true;
		}
		if (compare_order(p_b[i], p_a[i], false, valid, &node) && valid) {
			return false;
		}
	}
	return p_a.size() < p_b.size();
}

// Serves both < and >. As in equal(), r_valid is false when the pair has no order; that includes
// two NILs and two dictionaries, which reach the last default.
static bool compare_order(const Variant &p_a, const Variant &p_b, bool p_greater, bool &r_valid, const Variant::WalkStack *p_stack) {
	r_valid = true;
	if (p_a.is_num() && p_b.is_num()) {
		if (p_a.get_type() == Variant::INT && p_b.get_type() == Variant::INT) {
			int64_t a = p_a, b = p_b;
			return p_greater ? a > b : a < b;
		}
		double a = p_a, b = p_b;
		return p_greater ? a > b : a < b;
	}
	// Mixed text is ordered only with the STRING on the left. A NODE_PATH on the left falls
	// through and ends as not valid, even against another NODE_PATH.
	if (p_a.get_type() == Variant::STRING && is_text(p_b.get_type())) {
		String a = p_a.operator String();
		String b = text_of(p_b);
		return p_greater ? b < a : a < b;
	}
	if (p_a.get_type() != p_b.get_type()) {
		r_valid = false;
		return false;
	}
	switch (p_a.get_type()) {
		case Variant::BOOL: {
			// false sorts before true.
			bool a = p_a.booleanize(), b = p_b.booleanize();
			return p_greater ? (a && !b) : (!a && b);
		}
		case Variant::VECTOR2: {
			Vector2 a = p_a, b = p_b;
			return p_greater ? a > b : a < b;
		}
		case Variant::VECTOR3: {
			Vector3 a = p_a, b = p_b;
			return p_greater ? a > b : a < b;
		}
		case Variant::_RID: {
			::RID a = p_a, b = p_b;
			return p_greater ? a > b : a < b;
		}
		case Variant::OBJECT: {
			// Orders by address, so the result is consistent while the objects live but says
			// nothing about their contents and can differ between runs.
			uintptr_t a = (uintptr_t)p_a.get_validated_object();
			uintptr_t b = (uintptr_t)p_b.get_validated_object();
			return p_greater ? a > b : a < b;
		}
		default:
			break;
	}
	// The sequences: a > b is b < a.
	const Variant &l = p_greater ? p_b : p_a;
	// Swapping the sides once here lets each sequence case below be written for < alone.
	const Variant &r = p_greater ? p_a : p_b;
	switch (p_a.get_type()) {
		case Variant::ARRAY:
			return array_less(l, r, p_stack);
		case Variant::POOL_BYTE_ARRAY:
			return pool_less<uint8_t>(l, r);
		case Variant::POOL_INT_ARRAY:
			return pool_less<int>(l, r);
		case Variant::POOL_REAL_ARRAY:
			return pool_less<real_t>(l, r);
		case Variant::POOL_STRING_ARRAY:
			return pool_less<String>(l, r);
		case Variant::POOL_VECTOR2_ARRAY:
			return pool_less<Vector2>(l, r);
		case Variant::POOL_VECTOR3_ARRAY:
			return pool_less<Vector3>(l, r);
		case Variant::POOL_COLOR_ARRAY: {
			// The local pools must outlive the Read objects taken from them, as sequence_less
			// works on the raw pointers.
			PoolVector<Color> a = l, b = r;
			PoolVector<Color>::Read ra = a.read();
			PoolVector<Color>::Read rb = b.read();
			return sequence_less(ra.ptr(), ra.size(), rb.ptr(), rb.size(), color_less);
		}
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::compare_less(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return compare_order(p_a, p_b, false, r_valid, nullptr);
}

// Not the negation of compare_less: for a tie, or a pair without an order, both return false.
bool Variant::compare_greater(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	return compare_order(p_a, p_b, true, r_valid, nullptr);
}

bool Variant::operator==(const Variant &p_variant) const {
	if (type != p_variant.type) {
		return false;
	}
	bool valid = false;
	bool res = VariantPrivate::equal(*this, p_variant, valid, nullptr);
	return valid && res;
}

bool Variant::operator<(const Variant &p_variant) const {
	if (type != p_variant.type) {
		// Values of different types are ordered by tag alone, never by content, so a list of mixed
		// types can be sorted with each type grouped together.
		return type < p_variant.type;
	}
	bool valid = false;
	bool res = compare_less(*this, p_variant, valid);
	// A type without an order gives false in both directions, so a sort sees its values as ties.
	return valid && res;
}
