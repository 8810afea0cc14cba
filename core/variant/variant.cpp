// Variant storage, conversions, truth values, text and duplication.
// Hashing, key equality and the container comparisons are in
// variant_compare.cpp; indexing and iteration in variant_setget.cpp;
// operators in variant_op.cpp; built-in methods, constructors and constants
// in variant_call.cpp.
#include "core/variant/variant.h"

#include "core/variant/variant_object_glue.h"
#include "core/variant/variant_internal.h"
#include "core/variant/variant_private.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

// Holds the part of Variant that manages its payload: type tags, construction, copy, release,
// conversion, text and duplication. The tag decides which payload bytes are meaningful, so
// constructors, _reference and _clear_internal must agree on how each type is stored: in place, as
// plain bits, or as a pointer to a cached math block. Assignment builds the new value before
// releasing the old one. Conversions read the tag and fall back to a default value when it has no
// route. Stringify and duplicate recurse through containers with a chain of WalkStack nodes, which
// ends cycles and limits depth.
static const char *const type_names[Variant::VARIANT_MAX] = {
	"Nil",
	"bool",
	"int",
	"float",
	"String",
	"Vector2",
	"Rect2",
	"Vector3",
	"Transform2D",
	"Plane",
	"Quat",
	"AABB",
	"Basis",
	"Transform",
	"Color",
	"NodePath",
	"RID",
	"Object",
	"Dictionary",
	"Array",
	"PoolByteArray",
	"PoolIntArray",
	"PoolRealArray",
	"PoolStringArray",
	"PoolVector2Array",
	"PoolVector3Array",
	"PoolColorArray",
};

// The table is indexed directly by tag, so its order must follow the Type enum. The unsigned cast
// lets one comparison reject both ends: a tag of -1 becomes 4294967295 and gives the empty string.
String Variant::get_type_name(Type p_type) {
	if ((uint32_t)p_type >= VARIANT_MAX) {
		return String();
	}
	return type_names[p_type];
}

// Relies on the pool array tags being contiguous in the enum, from POOL_BYTE_ARRAY to
// POOL_COLOR_ARRAY.
static bool is_pool_type(Variant::Type p_type) {
	return p_type >= Variant::POOL_BYTE_ARRAY && p_type <= Variant::POOL_COLOR_ARRAY;
}

// The rows both conversion tables share: math types, colours, paths, RIDs,
// arrays and pool arrays.
static bool can_convert_common(Variant::Type p_from, Variant::Type p_to, bool &r_decided) {
	// r_decided tells the caller whether this table has a row for the target. A false result with
	// r_decided set is final: INT to QUAT is refused here and the caller's own switch is not
	// consulted. For BOOL, INT, REAL or STRING targets r_decided comes back false and the caller
	// goes on.
	r_decided = true;
	switch (p_to) {
		case Variant::TRANSFORM2D:
			return p_from == Variant::TRANSFORM;
		case Variant::QUAT:
			return p_from == Variant::BASIS;
		case Variant::BASIS:
			return p_from == Variant::QUAT || p_from == Variant::VECTOR3;
		case Variant::TRANSFORM:
			return p_from == Variant::TRANSFORM2D || p_from == Variant::QUAT || p_from == Variant::BASIS;
		case Variant::COLOR:
			return p_from == Variant::STRING || p_from == Variant::INT;
		case Variant::NODE_PATH:
			return p_from == Variant::STRING;
		case Variant::_RID:
			return p_from == Variant::OBJECT;
		case Variant::ARRAY:
			return is_pool_type(p_from);
		default:
			break;
	}
	if (is_pool_type(p_to)) {
		return p_from == Variant::ARRAY;
	}
	r_decided = false;
	return false;
}

// The loose table. The order of the tests matters: NIL as a source is settled before the STRING
// rule, so NIL converts to OBJECT, and to NIL itself, but not to STRING. After that every source
// except OBJECT converts to STRING, and strings convert to BOOL, INT and REAL.
bool Variant::can_convert(Type p_from, Type p_type_to) {
	if (p_from == p_type_to) {
		return true;
	}
	if (p_type_to == NIL) {
		return true;
	}
	if (p_from == NIL) {
		return p_type_to == OBJECT;
	}
	if (p_type_to == STRING) {
		return p_from != OBJECT;
	}
	bool decided;
	bool res = can_convert_common(p_from, p_type_to, decided);
	if (decided) {
		return res;
	}
	switch (p_type_to) {
		case BOOL:
			return p_from == INT || p_from == REAL || p_from == STRING;
		case INT:
			return p_from == BOOL || p_from == REAL || p_from == STRING;
		case REAL:
			return p_from == BOOL || p_from == INT || p_from == STRING;
		default:
			return false;
	}
}

// Differs from can_convert only around strings: a STRING no longer becomes BOOL, INT or REAL, and
// only NODE_PATH becomes STRING. INT to STRING is true there and false here. The shared rows still
// apply, so STRING to COLOR or NODE_PATH passes both.
bool Variant::can_convert_strict(Type p_from, Type p_type_to) {
	if (p_from == p_type_to) {
		return true;
	}
	if (p_type_to == NIL) {
		return true;
	}
	if (p_from == NIL) {
		return p_type_to == OBJECT;
	}
	bool decided;
	bool res = can_convert_common(p_from, p_type_to, decided);
	if (decided) {
		return res;
	}
	switch (p_type_to) {
		case BOOL:
			return p_from == INT || p_from == REAL;
		case INT:
			return p_from == BOOL || p_from == REAL;
		case REAL:
			return p_from == BOOL || p_from == INT;
		case STRING:
			return p_from == NODE_PATH;
		default:
			return false;
	}
}

/* Storage */

// Blocks of the four math values too large for the payload. They come from a
// small per-thread cache of same-sized blocks, so copying such a value costs
// a pop and a copy instead of a trip through the allocator. A block counts
// in the allocator's figures while a value holds it, as if the allocator had
// served it, and not while it waits in a cache. A block freed on another
// thread joins that thread's cache; a full cache, or one whose thread is
// ending, hands blocks back to the system.
namespace {

// The largest of the four types, rounded up to a multiple of 16, so a block can serve any of them.
// A largest size of 36 would give (36 + 15) & ~15 = 48, and 48 stays 48.
constexpr size_t MATH_BLOCK_SIZE = (MAX(MAX(sizeof(Transform2D), sizeof(::AABB)), MAX(sizeof(Basis), sizeof(Transform))) + 15) & ~size_t(15);
constexpr uint32_t MATH_BLOCK_CACHE_MAX = 256;

// A free block stores the link in its own first bytes, so the cache needs no memory of its own.
// The link is only valid while no value occupies the block.
struct MathBlock {
	MathBlock *next;
};

// One thread's free blocks as a last-in, first-out list. Being thread_local it needs no lock.
// count must match the length of the list, because math_free compares it with the limit.
struct MathBlockCache {
	MathBlock *head;
	uint32_t count;
	bool owner_registered;
	bool dead;
};

// Trivially destructible, so it stays readable while the thread ends.
thread_local MathBlockCache math_block_cache = { nullptr, 0, false, false };

// Exists for its destructor, which empties the cache when the thread ends. touch() does nothing
// itself; calling it uses the thread_local object, which makes the thread construct it and so
// schedule the destructor.
struct MathBlockCacheOwner {
	void touch() {}
	~MathBlockCacheOwner() {
		MathBlockCache &c = math_block_cache;
		// Set before the list is emptied, so values destroyed later in the thread's shutdown free
		// their blocks directly instead of adding to a list nobody will empty again.
		c.dead = true;
		while (c.head) {
			MathBlock *b = c.head;
			c.head = b->next;
			std::free(b);
		}
		c.count = 0;
	}
};
thread_local MathBlockCacheOwner math_block_cache_owner;

// Pops a cached block or allocates one, then copy-constructs the value in it. The caller owns the
// block and must hand it back through math_free with the same T. The assertion on trivial
// destruction is what allows math_free to reuse the bytes without running a destructor.
template <class T>
T *math_new(const T &p_value) {
	static_assert(sizeof(T) <= MATH_BLOCK_SIZE && std::is_trivially_destructible_v<T>);
	MathBlockCache &c = math_block_cache;
	void *mem = c.head;
	if (likely(mem)) {
		// The link has to be read before the placement new below, which overwrites the bytes that
		// hold it.
		c.head = c.head->next;
		c.count--;
	} else {
		mem = std::malloc(MATH_BLOCK_SIZE);
		CRASH_COND_MSG(!mem, "Out of memory."); // As for any object the allocator cannot serve.
	}
	// Counts sizeof(T), not the block size. math_free subtracts the same amount, so the figures
	// balance only if both calls use the same type.
	Memory::count_cached_block(1, sizeof(T));
	return new (mem) T(p_value);
}

// Returns a block to the cache of the calling thread, which need not be the thread that allocated
// it. The pointer must come from math_new and is dead after the call, since its first bytes may
// now hold a list link.
template <class T>
void math_free(T *p_value) {
	Memory::count_cached_block(-1, sizeof(T));
	MathBlockCache &c = math_block_cache;
	if (unlikely(c.dead || c.count >= MATH_BLOCK_CACHE_MAX)) {
		std::free(p_value);
		return;
	}
	// Done on the first block that enters the cache, so a thread that never caches one never
	// constructs the owner. Without this step the blocks left in the list would outlive the
	// thread.
	if (unlikely(!c.owner_registered)) {
		c.owner_registered = true;
		math_block_cache_owner.touch(); // Frees the cache when the thread ends.
	}
	MathBlock *b = reinterpret_cast<MathBlock *>(p_value);
	b->next = c.head;
	c.head = b;
	c.count++;
}

} // namespace

// Overwrites the payload without releasing anything, so it is for values that own nothing yet. The
// pointer and id are zeroed first, so each early return leaves a valid null object. _obj_ref
// becomes 1 only when a count was actually taken; other objects are remembered by pointer and
// instance id and checked on access.
void Variant::_init_object(Object *p_object) {
	type = OBJECT;
	_obj_ref = 0;
	ObjData &o = _get_obj();
	o.obj = nullptr;
	o.id = 0;
	if (!p_object) {
		return;
	}
	if (variant_object_is_reference(p_object)) {
		if (!variant_object_reference(p_object)) {
			return; // Dying: hold nothing rather than a pointer about to dangle.
		}
		_obj_ref = 1;
	}
	o.obj = p_object;
	o.id = variant_object_get_instance_id(p_object);
}

// Stores the object without taking a count, even when it is a reference type. With _obj_ref at 0
// the value neither keeps the object alive nor releases it later, and get_validated_object looks
// it up by id.
void VariantInternal::set_object_uncounted(Variant &r_v, Object *p_object) {
	r_v.clear();
	r_v.type = Variant::OBJECT;
	r_v._obj_ref = 0;
	Variant::ObjData &o = r_v._get_obj();
	o.obj = p_object;
	o.id = p_object ? variant_object_get_instance_id(p_object) : 0;
}

// Copies p_variant into this value's raw storage. Whatever was there is overwritten, not released,
// so this value must own nothing when it is called; _assign checks that with _needs_deinit.
void Variant::_reference(const Variant &p_variant) {
	switch (p_variant.type) {
		case STRING:
			new (_data._mem) String(*p_variant._as<String>());
			break;
		case TRANSFORM2D:
			// Large math types are stored by pointer, so each copy gets its own block. Copying the
			// pointer instead would make two values free the same block.
			_data._transform2d = math_new(Transform2D(*p_variant._data._transform2d));
			break;
		case _AABB:
			_data._aabb = math_new(::AABB(*p_variant._data._aabb));
			break;
		case BASIS:
			_data._basis = math_new(Basis(*p_variant._data._basis));
			break;
		case TRANSFORM:
			_data._transform = math_new(Transform(*p_variant._data._transform));
			break;
		case NODE_PATH:
			new (_data._mem) NodePath(*p_variant._as<NodePath>());
			break;
		case OBJECT: {
			const ObjData &src = p_variant._get_obj();
			ObjData &o = _get_obj();
			// Copies pointer and id together. An uncounted source is copied as it is, even if its
			// object is already gone, so the copy gives the same answers from
			// get_object_instance_id and is_invalid_object. A counted source needs a count of its
			// own, and if that is refused the copy becomes a null object.
			o = src;
			_obj_ref = 0;
			if (p_variant._obj_ref && src.obj) {
				if (variant_held_reference_reference(src.obj)) {
					_obj_ref = 1;
				} else {
					o.obj = nullptr;
					o.id = 0;
				}
			}
		} break;
		case DICTIONARY:
			new (_data._mem) Dictionary(*p_variant._as<Dictionary>());
			break;
		case ARRAY:
			new (_data._mem) Array(*p_variant._as<Array>());
			break;
		case POOL_BYTE_ARRAY:
			new (_data._mem) PoolVector<uint8_t>(*p_variant._as<PoolVector<uint8_t>>());
			break;
		case POOL_INT_ARRAY:
			new (_data._mem) PoolVector<int>(*p_variant._as<PoolVector<int>>());
			break;
		case POOL_REAL_ARRAY:
			new (_data._mem) PoolVector<real_t>(*p_variant._as<PoolVector<real_t>>());
			break;
		case POOL_STRING_ARRAY:
			new (_data._mem) PoolVector<String>(*p_variant._as<PoolVector<String>>());
			break;
		case POOL_VECTOR2_ARRAY:
			new (_data._mem) PoolVector<Vector2>(*p_variant._as<PoolVector<Vector2>>());
			break;
		case POOL_VECTOR3_ARRAY:
			new (_data._mem) PoolVector<Vector3>(*p_variant._as<PoolVector<Vector3>>());
			break;
		case POOL_COLOR_ARRAY:
			new (_data._mem) PoolVector<Color>(*p_variant._as<PoolVector<Color>>());
			break;
		default:
			// Plain bits: numbers, small math types, RID (and unknown tags).
			memcpy(_data._mem, p_variant._data._mem, sizeof(_data._mem));
			break;
	}
	// The tag is set last, once the payload it describes is in place.
	type = p_variant.type;
}

// Releases whatever the tag says is stored and leaves the value as NIL. Its cases must mirror
// those of _reference: a type that owns something and is missing here would leak, and one
// destroyed with the wrong type would corrupt memory.
void Variant::_clear_internal() {
	switch (type) {
		case STRING:
			_as<String>()->~String();
			break;
		case TRANSFORM2D:
			math_free(_data._transform2d);
			break;
		case _AABB:
			math_free(_data._aabb);
			break;
		case BASIS:
			math_free(_data._basis);
			break;
		case TRANSFORM:
			math_free(_data._transform);
			break;
		case NODE_PATH:
			_as<NodePath>()->~NodePath();
			break;
		case OBJECT: {
			ObjData &o = _get_obj();
			Object *obj = o.obj;
			bool held = _obj_ref != 0;
			// The fields are emptied before the count is dropped, because dropping the last one
			// may destroy the object. From then on this value no longer points at it.
			o.obj = nullptr;
			o.id = 0;
			_obj_ref = 0;
			if (held && obj) {
				variant_held_reference_unreference(obj);
			}
		} break;
		case DICTIONARY:
			_as<Dictionary>()->~Dictionary();
			break;
		case ARRAY:
			_as<Array>()->~Array();
			break;
		case POOL_BYTE_ARRAY:
			_as<PoolVector<uint8_t>>()->~PoolVector<uint8_t>();
			break;
		case POOL_INT_ARRAY:
			_as<PoolVector<int>>()->~PoolVector<int>();
			break;
		case POOL_REAL_ARRAY:
			_as<PoolVector<real_t>>()->~PoolVector<real_t>();
			break;
		case POOL_STRING_ARRAY:
			_as<PoolVector<String>>()->~PoolVector<String>();
			break;
		case POOL_VECTOR2_ARRAY:
			_as<PoolVector<Vector2>>()->~PoolVector<Vector2>();
			break;
		case POOL_VECTOR3_ARRAY:
			_as<PoolVector<Vector3>>()->~PoolVector<Vector3>();
			break;
		case POOL_COLOR_ARRAY:
			_as<PoolVector<Color>>()->~PoolVector<Color>();
			break;
		default:
			break;
	}
	// Without this a second clear, or the destructor, would release the same payload again.
	type = NIL;
}

// Copy assignment. A value that owns nothing can be overwritten directly, which is the cheap path
// for numbers and small math types. Otherwise the new value is built first, then the old one is
// released and the bytes of the temporary are taken over.
void Variant::_assign(const Variant &p_variant) {
	if (unlikely(this == &p_variant)) {
		return;
	}
	if (!_needs_deinit(type)) {
		_reference(p_variant);
		return;
	}
	// p_variant may live inside what this value is about to release.
	Variant tmp(p_variant);
	_clear_internal();
	memcpy((void *)this, (const void *)&tmp, sizeof(Variant));
	// The payload now belongs to this value. Marking the temporary NIL keeps its destructor from
	// releasing it too. Taking over by memcpy requires that no payload type stores a pointer into
	// itself.
	tmp.type = NIL;
}

void Variant::_move_assign(Variant &&p_variant) noexcept {
	if (unlikely(this == &p_variant)) {
		return;
	}
	// The source is emptied into a temporary before clear(), since it may be an element of the
	// container this value is about to release. After that only the temporary is read.
	Variant tmp(std::move(p_variant));
	clear();
	memcpy((void *)this, (const void *)&tmp, sizeof(Variant));
	tmp.type = NIL;
}

/* Constructors of the types that own something */

Variant::Variant(const String &p_string) {
	type = STRING;
	// _data._mem is raw bytes, so the string is constructed in place. An ordinary assignment would
	// treat those bytes as an existing String. The other in-place types below follow the same
	// pattern.
	new (_data._mem) String(p_string);
}

Variant::Variant(String &&p_string) {
	type = STRING;
	new (_data._mem) String(std::move(p_string));
}

// There is no tag for StringName, so it is stored as a STRING and its origin is not remembered.
Variant::Variant(const StringName &p_string) {
	type = STRING;
	new (_data._mem) String(p_string.operator String());
}

Variant::Variant(const char *p_cstring) {
	type = STRING;
	new (_data._mem) String(p_cstring);
}

Variant::Variant(const char32_t *p_string) {
	type = STRING;
	new (_data._mem) String(p_string);
}

Variant::Variant(const NodePath &p_path) {
	type = NODE_PATH;
	new (_data._mem) NodePath(p_path);
}

Variant::Variant(const Transform2D &p_transform) {
	type = TRANSFORM2D;
	_data._transform2d = math_new(Transform2D(p_transform));
}

Variant::Variant(const ::AABB &p_aabb) {
	type = _AABB;
	_data._aabb = math_new(::AABB(p_aabb));
}

Variant::Variant(const Basis &p_matrix) {
	type = BASIS;
	_data._basis = math_new(Basis(p_matrix));
}

Variant::Variant(const Transform &p_transform) {
	type = TRANSFORM;
	_data._transform = math_new(Transform(p_transform));
}

Variant::Variant(const Object *p_object) {
	_init_object(const_cast<Object *>(p_object));
}

Variant::Variant(const Dictionary &p_dictionary) {
	type = DICTIONARY;
	new (_data._mem) Dictionary(p_dictionary);
}

Variant::Variant(const Array &p_array) {
	type = ARRAY;
	new (_data._mem) Array(p_array);
}

// Shared by the pool array constructors. p_type must be the tag that belongs to T, because later
// reads and the destructor choose the element type from the tag alone.
template <class T>
void Variant::_init_pool(const PoolVector<T> &p_array, Type p_type) {
	type = p_type;
	new (_data._mem) PoolVector<T>(p_array);
}

Variant::Variant(const PoolVector<uint8_t> &p_raw_array) {
	_init_pool(p_raw_array, POOL_BYTE_ARRAY);
}
Variant::Variant(const PoolVector<int> &p_int_array) {
	_init_pool(p_int_array, POOL_INT_ARRAY);
}
Variant::Variant(const PoolVector<real_t> &p_real_array) {
	_init_pool(p_real_array, POOL_REAL_ARRAY);
}
Variant::Variant(const PoolVector<String> &p_string_array) {
	_init_pool(p_string_array, POOL_STRING_ARRAY);
}
Variant::Variant(const PoolVector<Vector2> &p_vector2_array) {
	_init_pool(p_vector2_array, POOL_VECTOR2_ARRAY);
}
Variant::Variant(const PoolVector<Vector3> &p_vector3_array) {
	_init_pool(p_vector3_array, POOL_VECTOR3_ARRAY);
}
Variant::Variant(const PoolVector<Color> &p_color_array) {
	_init_pool(p_color_array, POOL_COLOR_ARRAY);
}

// Builds an Array with one Variant per element. A count of 0 or a failed resize returns before
// p_elements is read, so a null pointer is fine for an empty list.
template <class T>
static Array array_from(const T *p_elements, int p_count) {
	Array a;
	if (p_count == 0 || a.resize(p_count) != OK) {
		return a;
	}
	for (int i = 0; i < p_count; i++) {
		a[i] = Variant(p_elements[i]);
	}
	return a;
}

// Planes have no pool array tag, so they become a generic ARRAY. The read access is kept in a
// local because array_from works on the pointer it lends.
Variant::Variant(const PoolVector<Plane> &p_plane_array) {
	type = ARRAY;
	PoolVector<Plane>::Read r = p_plane_array.read();
	new (_data._mem) Array(array_from(r.ptr(), r.size()));
}

Variant::Variant(const Vector<Variant> &p_array) {
	type = ARRAY;
	new (_data._mem) Array(array_from(p_array.ptr(), p_array.size()));
}

template <class T>
static PoolVector<T> pool_from(const Vector<T> &p_vector) {
	return PoolVector<T>::from_vector(p_vector);
}

Variant::Variant(const Vector<uint8_t> &p_raw_array) {
	_init_pool(pool_from(p_raw_array), POOL_BYTE_ARRAY);
}
Variant::Variant(const Vector<int> &p_int_array) {
	_init_pool(pool_from(p_int_array), POOL_INT_ARRAY);
}
Variant::Variant(const Vector<real_t> &p_real_array) {
	_init_pool(pool_from(p_real_array), POOL_REAL_ARRAY);
}
Variant::Variant(const Vector<String> &p_string_array) {
	_init_pool(pool_from(p_string_array), POOL_STRING_ARRAY);
}
// There is no pool of StringName, so the names are stored as strings. If resize fails the value is
// still a valid POOL_STRING_ARRAY. The loop is bounded by w.size(), so it writes only what the
// write access exposes.
Variant::Variant(const Vector<StringName> &p_string_array) {
	PoolVector<String> pool;
	int n = p_string_array.size();
	if (n > 0 && pool.resize(n) == OK) {
		PoolVector<String>::Write w = pool.write();
		for (int i = 0; i < w.size(); i++) {
			w[i] = p_string_array[i];
		}
	}
	_init_pool(pool, POOL_STRING_ARRAY);
}
Variant::Variant(const Vector<Vector2> &p_vector2_array) {
	_init_pool(pool_from(p_vector2_array), POOL_VECTOR2_ARRAY);
}
Variant::Variant(const Vector<Vector3> &p_vector3_array) {
	_init_pool(pool_from(p_vector3_array), POOL_VECTOR3_ARRAY);
}
Variant::Variant(const Vector<Color> &p_color_array) {
	_init_pool(pool_from(p_color_array), POOL_COLOR_ARRAY);
}
Variant::Variant(const Vector<Plane> &p_plane_array) {
	type = ARRAY;
	new (_data._mem) Array(array_from(p_plane_array.ptr(), p_plane_array.size()));
}
Variant::Variant(const Vector<::RID> &p_rid_array) {
	type = ARRAY;
	new (_data._mem) Array(array_from(p_rid_array.ptr(), p_rid_array.size()));
}

/* Objects */

Object *Variant::get_validated_object() const {
	if (type != OBJECT) {
		return nullptr;
	}
	const ObjData &o = _get_obj();
	if (!o.obj) {
		return nullptr;
	}
	if (_obj_ref) {
		return o.obj; // Kept alive by this value.
	}
	return variant_object_lookup(o.id);
}

// Returns the stored id without checking that the object still exists.
ObjectID Variant::get_object_instance_id() const {
	return type == OBJECT ? _get_obj().id : 0;
}

// True only for a value that was given an object which can no longer be found. A value holding
// null from the start is not invalid, though is_zero treats both alike.
bool Variant::is_invalid_object() const {
	return type == OBJECT && _get_obj().obj && !get_validated_object();
}

/* Truth values */

bool Variant::is_zero() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return !_data._bool;
		case INT:
			return _data._int == 0;
		case REAL:
			// Negative zero counts as zero here, while NaN compares unequal and so counts as true.
			return _data._real == 0;
		case STRING:
			return _as<String>()->is_empty();
		case VECTOR2:
			return *_as<Vector2>() == Vector2();
		case RECT2:
			return *_as<Rect2>() == Rect2();
		case VECTOR3:
			return *_as<Vector3>() == Vector3();
		case TRANSFORM2D:
			return *_data._transform2d == Transform2D();
		case PLANE:
			return *_as<Plane>() == Plane();
		case QUAT:
			// The neutral rotation has w = 1, so a Quat of four zeros is not zero.
			return *_as<Quat>() == Quat(0, 0, 0, 1);
		case _AABB:
			return *_data._aabb == ::AABB();
		case BASIS:
			return *_data._basis == Basis();
		case TRANSFORM:
			return *_data._transform == Transform();
		case COLOR:
			// The neutral colour is opaque black. Color(0, 0, 0, 0) differs in alpha and so is not
			// zero.
			return *_as<Color>() == Color(0, 0, 0, 1);
		case NODE_PATH:
			return _as<NodePath>()->is_empty();
		case _RID:
			return _as<::RID>()->get_id() == 0;
		case OBJECT:
			// A freed object counts as zero just like a null one.
			return get_validated_object() == nullptr;
		case DICTIONARY:
			return _as<Dictionary>()->empty();
		case ARRAY:
			return _as<Array>()->empty();
		case POOL_BYTE_ARRAY:
			return _as<PoolVector<uint8_t>>()->size() == 0;
		case POOL_INT_ARRAY:
			return _as<PoolVector<int>>()->size() == 0;
		case POOL_REAL_ARRAY:
			return _as<PoolVector<real_t>>()->size() == 0;
		case POOL_STRING_ARRAY:
			return _as<PoolVector<String>>()->size() == 0;
		case POOL_VECTOR2_ARRAY:
			return _as<PoolVector<Vector2>>()->size() == 0;
		case POOL_VECTOR3_ARRAY:
			return _as<PoolVector<Vector3>>()->size() == 0;
		case POOL_COLOR_ARRAY:
			return _as<PoolVector<Color>>()->size() == 0;
		default:
			return false;
	}
}

// Not the opposite of is_zero: the integer 2 is neither zero nor one. Types other than bool, int
// and float are never one.
bool Variant::is_one() const {
	switch (type) {
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int == 1;
		case REAL:
			return _data._real == 1;
		default:
			return false;
	}
}

/* Numeric conversions */

// Truncation toward zero that saturates instead of overflowing (and maps
// NaN to 0): the plain cast is undefined outside the int64 range.
static int64_t real_to_int64(double p_real) {
	// NaN has to be caught first, because both range comparisons are false for it and it would
	// reach the cast.
	if (std::isnan(p_real)) {
		return 0;
	}
	// The literal rounds to 2^63 as a double, one above INT64_MAX, so the comparison has to
	// include equality: 2^63 itself does not fit. The largest double below it is 2^63 - 1024,
	// which casts exactly.
	if (p_real >= 9223372036854775807.0) {
		return INT64_MAX;
	}
	if (p_real <= -9223372036854775808.0) {
		return INT64_MIN;
	}
	return (int64_t)p_real;
}

// Generates one conversion operator per integer type. Floats saturate to 64 bits first and are
// then narrowed, so narrower types wrap instead of saturating: 300.7 becomes 300 and then 44 as
// unsigned char. Types with no numeric meaning give 0.
#define VARIANT_INT_CONVERSION(m_type, m_string_conv)          \
	Variant::operator m_type() const {                         \
		switch (type) {                                        \
			case BOOL:                                         \
				return _data._bool ? 1 : 0;                    \
			case INT:                                          \
				return (m_type)_data._int;                     \
			case REAL:                                         \
				return (m_type)real_to_int64(_data._real);     \
			case STRING:                                       \
				return (m_type)_as<String>()->m_string_conv(); \
			default:                                           \
				return 0;                                      \
		}                                                      \
	}

// The second argument picks the string parser: to_int for the narrower types, to_int64 for long
// and long long.
VARIANT_INT_CONVERSION(signed char, to_int)
VARIANT_INT_CONVERSION(unsigned char, to_int)
VARIANT_INT_CONVERSION(short, to_int)
VARIANT_INT_CONVERSION(unsigned short, to_int)
VARIANT_INT_CONVERSION(int, to_int)
VARIANT_INT_CONVERSION(unsigned int, to_int)
VARIANT_INT_CONVERSION(long, to_int64)
VARIANT_INT_CONVERSION(unsigned long, to_int64)
VARIANT_INT_CONVERSION(long long, to_int64)
VARIANT_INT_CONVERSION(unsigned long long, to_int64)
VARIANT_INT_CONVERSION(char32_t, to_int)

#undef VARIANT_INT_CONVERSION

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
			return (double)_data._int;
		case REAL:
			return _data._real;
		case STRING:
			return _as<String>()->to_double();
		default:
			return 0.0;
	}
}

Variant::operator float() const {
	return (float)operator double();
}

/* Other conversions */

Variant::operator String() const {
	return stringify();
}

String Variant::stringify() const {
	return VariantPrivate::stringify(*this, nullptr);
}

// The shortcut gives the same text as stringify would for a STRING, without making an intermediate
// copy.
Variant::operator StringName() const {
	if (type == STRING) {
		return StringName(*_as<String>());
	}
	return StringName(stringify());
}

Variant::operator NodePath() const {
	if (type == NODE_PATH) {
		return *_as<NodePath>();
	}
	if (type == STRING) {
		return NodePath(*_as<String>());
	}
	return NodePath();
}

// The value types below convert only from their own tag. Another tag gives a default-constructed
// value without an error, so callers that must tell the two apart have to check the type first.
Variant::operator Vector2() const {
	return type == VECTOR2 ? *_as<Vector2>() : Vector2();
}

Variant::operator Rect2() const {
	return type == RECT2 ? *_as<Rect2>() : Rect2();
}

Variant::operator Vector3() const {
	return type == VECTOR3 ? *_as<Vector3>() : Vector3();
}

Variant::operator Plane() const {
	return type == PLANE ? *_as<Plane>() : Plane();
}

Variant::operator ::AABB() const {
	return type == _AABB ? *_data._aabb : ::AABB();
}

Variant::operator Transform2D() const {
	switch (type) {
		case TRANSFORM2D:
			return *_data._transform2d;
		case TRANSFORM:
			return Transform2D(*_data._transform);
		default:
			return Transform2D();
	}
}

Variant::operator Quat() const {
	switch (type) {
		case QUAT:
			return *_as<Quat>();
		case BASIS:
			return Quat(*_data._basis);
		default:
			return Quat();
	}
}

Variant::operator Basis() const {
	switch (type) {
		case BASIS:
			return *_data._basis;
		case QUAT:
			return Basis(*_as<Quat>());
		case VECTOR3:
			return Basis(*_as<Vector3>()); // Euler angles.
		default:
			return Basis();
	}
}

// Rotations from a Quat or Basis get a zero origin. The accepted sources match the TRANSFORM row
// of can_convert_common.
Variant::operator Transform() const {
	switch (type) {
		case TRANSFORM:
			return *_data._transform;
		case TRANSFORM2D:
			return Transform(*_data._transform2d);
		case QUAT:
			return Transform(Basis(*_as<Quat>()), Vector3());
		case BASIS:
			return Transform(*_data._basis, Vector3());
		default:
			return Transform();
	}
}

Variant::operator Color() const {
	switch (type) {
		case COLOR:
			return *_as<Color>();
		case STRING:
			return Color::html(*_as<String>());
		case INT: {
			// 0xRRGGBBAA, each byte scaled to 0..1.
			uint32_t c = (uint32_t)_data._int;
			// The cast above keeps the low 32 bits of the integer. 0xFF8000FF gives red 255/255 =
			// 1, green 128/255 = about 0.502, blue 0 and alpha 1.
			return Color(((c >> 24) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
		}
		default:
			return Color(0, 0, 0, 1);
	}
}

// An object is validated before it is asked for its RID, so a freed one gives the empty RID
// instead of a call through a dangling pointer.
Variant::operator ::RID() const {
	if (type == _RID) {
		return *_as<::RID>();
	}
	if (type == OBJECT) {
		Object *obj = get_validated_object();
		if (obj) {
			return variant_object_get_rid(obj);
		}
	}
	return ::RID();
}

Variant::operator Dictionary() const {
	return type == DICTIONARY ? *_as<Dictionary>() : Dictionary();
}

template <class T>
static Array pool_to_array(const PoolVector<T> &p_pool) {
	typename PoolVector<T>::Read r = p_pool.read();
	return array_from(r.ptr(), r.size());
}

// A pool array is expanded into a new Array of Variants, so writing to the result does not change
// the pool array. Types without a route give an empty Array.
Variant::operator Array() const {
	switch (type) {
		case ARRAY:
			return *_as<Array>();
		case POOL_BYTE_ARRAY:
			return pool_to_array(*_as<PoolVector<uint8_t>>());
		case POOL_INT_ARRAY:
			return pool_to_array(*_as<PoolVector<int>>());
		case POOL_REAL_ARRAY:
			return pool_to_array(*_as<PoolVector<real_t>>());
		case POOL_STRING_ARRAY:
			return pool_to_array(*_as<PoolVector<String>>());
		case POOL_VECTOR2_ARRAY:
			return pool_to_array(*_as<PoolVector<Vector2>>());
		case POOL_VECTOR3_ARRAY:
			return pool_to_array(*_as<PoolVector<Vector3>>());
		case POOL_COLOR_ARRAY:
			return pool_to_array(*_as<PoolVector<Color>>());
		default:
			return Array();
	}
}

// Each element of an Array through the element type's conversion.
template <class T>
static PoolVector<T> array_to_pool(const Array &p_array) {
	PoolVector<T> pool;
	int n = p_array.size();
	if (n == 0 || pool.resize(n) != OK) {
		return pool;
	}
	typename PoolVector<T>::Write w = pool.write();
	// Elements that do not fit are not rejected: each goes through its own conversion, so a
	// Vector2 inside an array converted to ints becomes 0.
	for (int i = 0; i < w.size(); i++) {
		w[i] = (T)p_array[i];
	}
	return pool;
}

// Callers compute p_same from the payload before the tag is known, so it points to a real
// PoolVector only when the tag equals p_type. It must not be dereferenced outside that branch.
template <class T>
static PoolVector<T> to_pool(const Variant &p_v, Variant::Type p_type, const PoolVector<T> *p_same) {
	if (p_v.get_type() == p_type) {
		return *p_same;
	}
	if (p_v.get_type() == Variant::ARRAY) {
		return array_to_pool<T>(p_v.operator Array());
	}
	return PoolVector<T>();
}

Variant::operator PoolVector<uint8_t>() const {
	return to_pool<uint8_t>(*this, POOL_BYTE_ARRAY, _as<PoolVector<uint8_t>>());
}
Variant::operator PoolVector<int>() const {
	return to_pool<int>(*this, POOL_INT_ARRAY, _as<PoolVector<int>>());
}
Variant::operator PoolVector<real_t>() const {
	return to_pool<real_t>(*this, POOL_REAL_ARRAY, _as<PoolVector<real_t>>());
}
Variant::operator PoolVector<String>() const {
	return to_pool<String>(*this, POOL_STRING_ARRAY, _as<PoolVector<String>>());
}
Variant::operator PoolVector<Vector2>() const {
	return to_pool<Vector2>(*this, POOL_VECTOR2_ARRAY, _as<PoolVector<Vector2>>());
}
Variant::operator PoolVector<Vector3>() const {
	return to_pool<Vector3>(*this, POOL_VECTOR3_ARRAY, _as<PoolVector<Vector3>>());
}
Variant::operator PoolVector<Color>() const {
	return to_pool<Color>(*this, POOL_COLOR_ARRAY, _as<PoolVector<Color>>());
}
// With no pool tag for planes, the only possible source is an Array.
Variant::operator PoolVector<Plane>() const {
	return type == ARRAY ? array_to_pool<Plane>(*_as<Array>()) : PoolVector<Plane>();
}

template <class T>
static Vector<T> array_to_vector(const Array &p_array) {
	Vector<T> v;
	int n = p_array.size();
	if (n == 0 || v.resize(n) != OK) {
		return v;
	}
	T *w = v.ptrw();
	for (int i = 0; i < n; i++) {
		w[i] = (T)p_array[i];
	}
	return v;
}

// Goes through the Array conversion first, so pool arrays are accepted as well as arrays.
Variant::operator Vector<Variant>() const {
	Array a = operator Array();
	Vector<Variant> v;
	int n = a.size();
	if (n == 0 || v.resize(n) != OK) {
		return v;
	}
	Variant *w = v.ptrw();
	for (int i = 0; i < n; i++) {
		w[i] = a[i];
	}
	return v;
}
// The element vectors go through the matching pool conversion, so they accept the same two
// sources: the pool array itself or an Array converted element by element.
Variant::operator Vector<uint8_t>() const {
	return operator PoolVector<uint8_t>().to_vector();
}
Variant::operator Vector<int>() const {
	return operator PoolVector<int>().to_vector();
}
Variant::operator Vector<real_t>() const {
	return operator PoolVector<real_t>().to_vector();
}
Variant::operator Vector<String>() const {
	return operator PoolVector<String>().to_vector();
}
Variant::operator Vector<StringName>() const {
	PoolVector<String> strings = operator PoolVector<String>();
	Vector<StringName> names;
	int n = strings.size();
	if (n == 0 || names.resize(n) != OK) {
		return names;
	}
	PoolVector<String>::Read r = strings.read();
	StringName *w = names.ptrw();
	for (int i = 0; i < n; i++) {
		w[i] = StringName(r[i]);
	}
	return names;
}
Variant::operator Vector<Vector2>() const {
	return operator PoolVector<Vector2>().to_vector();
}
Variant::operator Vector<Vector3>() const {
	return operator PoolVector<Vector3>().to_vector();
}
Variant::operator Vector<Color>() const {
	return operator PoolVector<Color>().to_vector();
}
Variant::operator Vector<Plane>() const {
	return type == ARRAY ? array_to_vector<Plane>(*_as<Array>()) : Vector<Plane>();
}
// Only an Array can be the source. Its elements use the RID conversion, so live objects in it
// contribute their RIDs and elements of other types give empty ones.
Variant::operator Vector<::RID>() const {
	return type == ARRAY ? array_to_vector<::RID>(*_as<Array>()) : Vector<::RID>();
}

/* Text */

static String real_text(double p_real) {
	return String::num(p_real);
}

static String vector2_text(const Vector2 &p_v) {
	return real_text(p_v.x) + ", " + real_text(p_v.y);
}

static String vector3_text(const Vector3 &p_v) {
	return real_text(p_v.x) + ", " + real_text(p_v.y) + ", " + real_text(p_v.z);
}

// Each element is wrapped in a Variant so that it prints exactly as it would inside an Array. No
// WalkStack node is added, since pool elements cannot contain containers.
template <class T>
static String pool_text(const PoolVector<T> &p_pool, const Variant::WalkStack *p_stack) {
	String str("[");
	typename PoolVector<T>::Read r = p_pool.read();
	for (int i = 0; i < r.size(); i++) {
		if (i > 0) {
			str += ", ";
		}
		str += VariantPrivate::stringify(Variant(r[i]), p_stack);
	}
	str += "]";
	return str;
}

// Orders entry indices by the text of their keys, ties by insertion order.
struct _DictionaryTextOrder {
	// Borrowed from the caller's list of key texts. It must be set before sorting and that list
	// must not be resized meanwhile.
	const String *keys = nullptr;
	bool operator()(int p_a, int p_b) const {
		// Different keys can share a text: the integer 1 and the string "1" both print as 1.
		// Falling back to the index keeps the order strict and the output repeatable.
		if (keys[p_a] == keys[p_b]) {
			return p_a < p_b;
		}
		return keys[p_a] < keys[p_b];
	}
};

// Builds the text recursively. p_stack is null at the top, and each dictionary or array adds a
// node on the C++ stack that links to its parent, so the chain lists just the containers currently
// being printed. The same container in two sibling places is therefore printed in full twice.
String VariantPrivate::stringify(const Variant &p_value, const Variant::WalkStack *p_stack) {
	switch (p_value.type) {
		case Variant::NIL:
			return "Null";
		case Variant::BOOL:
			return p_value._data._bool ? "True" : "False";
		case Variant::INT:
			return itos(p_value._data._int);
		case Variant::REAL:
			return real_text(p_value._data._real);
		case Variant::STRING:
			// Strings are written without quotes, also inside containers, so the text cannot be
			// parsed back reliably.
			return *p_value._as<String>();
		case Variant::VECTOR2:
			return "(" + vector2_text(*p_value._as<Vector2>()) + ")";
		case Variant::RECT2: {
			const Rect2 &r = *p_value._as<Rect2>();
			return "(" + vector2_text(r.position) + ", " + vector2_text(r.size) + ")";
		}
		case Variant::VECTOR3:
			return "(" + vector3_text(*p_value._as<Vector3>()) + ")";
		case Variant::TRANSFORM2D: {
			const Transform2D &t = *p_value._data._transform2d;
			return "((" + vector2_text(t.elements[0]) + "), (" + vector2_text(t.elements[1]) + "), (" + vector2_text(t.elements[2]) + "))";
		}
		case Variant::PLANE:
			return p_value._as<Plane>()->operator String();
		case Variant::QUAT: {
			const Quat &q = *p_value._as<Quat>();
			return "(" + real_text(q.x) + ", " + real_text(q.y) + ", " + real_text(q.z) + ", " + real_text(q.w) + ")";
		}
		case Variant::_AABB:
			return p_value._data._aabb->operator String();
		case Variant::BASIS: {
			const Basis &b = *p_value._data._basis;
			return "((" + vector3_text(b.elements[0]) + "), (" + vector3_text(b.elements[1]) + "), (" + vector3_text(b.elements[2]) + "))";
		}
		case Variant::TRANSFORM:
			return p_value._data._transform->operator String();
		case Variant::COLOR: {
			const Color &c = *p_value._as<Color>();
			return real_text(c.r) + "," + real_text(c.g) + "," + real_text(c.b) + "," + real_text(c.a);
		}
		case Variant::NODE_PATH:
			return p_value._as<NodePath>()->operator String();
		case Variant::_RID:
			return "[RID]";
		case Variant::OBJECT: {
			Object *obj = p_value.get_validated_object();
			if (!obj) {
				// Used for null and for freed objects alike.
				return "[Object:null]";
			}
			return variant_object_to_string(obj);
		}
		case Variant::DICTIONARY: {
			const Dictionary &d = *p_value._as<Dictionary>();
			// The container is already being printed further up. For a dictionary d whose key a
			// holds d itself, the outer call registers d, the inner one finds it, and the result
			// is {a:{...}}.
			if (p_stack && p_stack->find(d.id())) {
				return "{...}";
			}
			// Ends very deep nesting that has no cycle before the recursion can exhaust the native
			// stack.
			if (p_stack && p_stack->depth >= Variant::MAX_RECURSION_DEPTH) {
				return "{...}";
			}
			Variant::WalkStack node(d.id(), nullptr, nullptr, p_stack);
			// Keys and values are held by copies: an object's text comes from
			// script code, which may change the dictionary meanwhile.
			Array keys = d.keys();
			Array values = d.values();
			int n = keys.size();
			Vector<String> key_texts;
			Vector<String> value_texts;
			Vector<int> order;
			if (key_texts.resize(n) != OK || value_texts.resize(n) != OK || order.resize(n) != OK) {
				return "{}";
			}
			for (int i = 0; i < n; i++) {
				Variant key = keys[i];
				Variant value = values[i];
				key_texts.write(i) = stringify(key, &node);
				value_texts.write(i) = stringify(value, &node);
				order.write(i) = i;
			}
			// Entries print in text order, not insertion order. The integer keys 2 and 10 come out
			// as 10, then 2, because the comparison is between strings.
			if (n > 1) {
				// Only the indices are sorted. Key and value texts stay where they are and are
				// both read through order, so the pairs cannot come apart.
				SortArray<int, _DictionaryTextOrder> sorter;
				sorter.compare.keys = key_texts.ptr();
				sorter.sort(order.ptrw(), n);
			}
			String str("{");
			for (int i = 0; i < n; i++) {
				if (i > 0) {
					str += ", ";
				}
				str += key_texts[order[i]] + ":" + value_texts[order[i]];
			}
			str += "}";
			return str;
		}
		case Variant::ARRAY: {
			const Array &a = *p_value._as<Array>();
			if (p_stack && (p_stack->find(a.id()) || p_stack->depth >= Variant::MAX_RECURSION_DEPTH)) {
				return "[...]";
			}
			Variant::WalkStack node(a.id(), nullptr, nullptr, p_stack);
			String str("[");
			// The size is read again on each pass, because producing an element's text may have
			// shortened the array.
			for (int i = 0; i < a.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				Variant element = a[i]; // Held: script text may change the array.
				str += stringify(element, &node);
			}
			str += "]";
			return str;
		}
		case Variant::POOL_INT_ARRAY:
			return pool_text(*p_value._as<PoolVector<int>>(), p_stack);
		case Variant::POOL_REAL_ARRAY:
			return pool_text(*p_value._as<PoolVector<real_t>>(), p_stack);
		case Variant::POOL_STRING_ARRAY:
			return pool_text(*p_value._as<PoolVector<String>>(), p_stack);
		case Variant::POOL_VECTOR2_ARRAY:
			return pool_text(*p_value._as<PoolVector<Vector2>>(), p_stack);
		case Variant::POOL_VECTOR3_ARRAY:
			return pool_text(*p_value._as<PoolVector<Vector3>>(), p_stack);
		// These two print only their type name, such as [PoolByteArray], and none of their
		// elements.
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_COLOR_ARRAY:
			return "[" + Variant::get_type_name(p_value.type) + "]";
		default:
			return String();
	}
}

/* Duplication */

Array VariantPrivate::duplicate_array(const Array &p_array, bool p_deep, const Variant::WalkStack *p_stack) {
	Array copy;
	int n = p_array.size();
	if (n == 0 || copy.resize(n) != OK) {
		return copy;
	}
	if (!p_deep) {
		for (int i = 0; i < n; i++) {
			copy[i] = p_array[i];
		}
		return copy;
	}
	// The copy is registered before its elements so that a nested reference
	// back to p_array becomes a reference to the copy: cycles keep their shape.
	Variant copy_value = copy;
	Variant::WalkStack node(p_array.id(), nullptr, &copy_value, p_stack);
	for (int i = 0; i < n; i++) {
		// For an array a = [1, a], index 1 finds a.id() on the stack and receives copy_value, so
		// the result contains itself and not a.
		copy[i] = duplicate(p_array[i], true, &node);
	}
	return copy;
}

// Walks the source in insertion order, so the copy has the same order. Keys are taken over as they
// are even in a deep copy; only values are duplicated, so a container used as a key stays shared.
// The source must not change during the walk, since next() finds its place by key.
Dictionary VariantPrivate::duplicate_dictionary(const Dictionary &p_dict, bool p_deep, const Variant::WalkStack *p_stack) {
	Dictionary copy;
	Variant copy_value = copy;
	Variant::WalkStack node(p_dict.id(), nullptr, &copy_value, p_stack);
	for (const Variant *k = p_dict.next(nullptr); k; k = p_dict.next(k)) {
		const Variant &v = p_dict[*k]; // Read while the walk stands on k.
		copy[*k] = p_deep ? duplicate(v, true, &node) : v;
	}
	return copy;
}

// Everything but arrays and dictionaries is returned as an ordinary Variant copy, so an object
// inside a deep copy is still the same object.
Variant VariantPrivate::duplicate(const Variant &p_value, bool p_deep, const Variant::WalkStack *p_stack) {
	if (p_value.type != Variant::ARRAY && p_value.type != Variant::DICTIONARY) {
		return p_value;
	}
	const void *id = p_value.type == Variant::ARRAY ? p_value._as<Array>()->id() : p_value._as<Dictionary>()->id();
	if (p_stack) {
		const Variant::WalkStack *seen = p_stack->find(id);
		// A container met again below itself resolves to its unfinished copy, which the outer call
		// goes on filling. This test comes before the depth limit, so a cycle closes correctly
		// even at the deepest level.
		if (seen && seen->copy) {
			return *seen->copy;
		}
		// Beyond the limit the original container is returned, so the result can share its deepest
		// levels with the source and changes there show in both.
		if (p_stack->depth >= Variant::MAX_RECURSION_DEPTH) {
			PRINT_ERR("Max recursion reached while duplicating; the rest is shared, not copied.");
			return p_value;
		}
	}
	if (p_value.type == Variant::ARRAY) {
		return duplicate_array(*p_value._as<Array>(), p_deep, p_stack);
	}
	return duplicate_dictionary(*p_value._as<Dictionary>(), p_deep, p_stack);
}

Variant Variant::duplicate(bool p_deep) const {
	return VariantPrivate::duplicate(*this, p_deep, nullptr);
}

/* Argument lists */

Vector<Variant> varray() {
	// The overloads take up to five arguments and copy each into the list, so the arguments need
	// not outlive the call.
	return Vector<Variant>();
}

Vector<Variant> varray(const Variant &p_arg1) {
	return Vector<Variant>{ p_arg1 };
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2) {
	return Vector<Variant>{ p_arg1, p_arg2 };
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3) {
	return Vector<Variant>{ p_arg1, p_arg2, p_arg3 };
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4) {
	return Vector<Variant>{ p_arg1, p_arg2, p_arg3, p_arg4 };
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	return Vector<Variant>{ p_arg1, p_arg2, p_arg3, p_arg4, p_arg5 };
}
