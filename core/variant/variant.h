// Variant: the one dynamically typed value of the engine. Every property,
// argument, result, setting and network value is one of these.
//
// Layout: a 32-bit type tag, one 32-bit word of padding (used only by Object
// values) and a 16-byte payload, 24 bytes in all. The payload holds the small
// types directly; Transform2D, AABB, Basis and Transform live in a block the
// Variant owns (taken from a per-thread cache of such blocks, variant.cpp). Strings, paths and pool arrays are copy-on-write handles;
// Array and Dictionary are handles to shared containers, so copies of a
// Variant see the same container until someone calls duplicate().
//
// Every payload type is trivially relocatable (a handle or plain floats), so a
// Variant may be moved by copying its bytes.
//
// Objects: the payload keeps the pointer and the instance id. A Reference is
// kept alive by the Variant; any other object is not, and reading a Variant
// whose plain object has been freed gives a null object, never the dangling
// pointer (the id is checked against the object database on each read).
#pragma once

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/node_path.h"
#include "core/containers/pool_vector.h"
#include "core/variant/rid.h"
#include "core/string/string_name.h"
#include "core/string/string.h"

class Object;
struct MethodInfo;
template <class T>
class List;

typedef PoolVector<uint8_t> PoolByteArray;
typedef PoolVector<int> PoolIntArray;
typedef PoolVector<real_t> PoolRealArray;
typedef PoolVector<String> PoolStringArray;
typedef PoolVector<Vector2> PoolVector2Array;
typedef PoolVector<Vector3> PoolVector3Array;
typedef PoolVector<Color> PoolColorArray;

class Variant {
public:
	// The numbers are stored and transmitted: never reorder. RID and AABB take
	// a leading underscore so that the tags do not hide the classes.
	enum Type : uint32_t {
		NIL,
		BOOL,
		INT,
		REAL,
		STRING,
		VECTOR2,
		RECT2,
		VECTOR3,
		TRANSFORM2D,
		PLANE,
		QUAT,
		_AABB,
		BASIS,
		TRANSFORM,
		COLOR,
		NODE_PATH,
		_RID,
		OBJECT,
		DICTIONARY,
		ARRAY,
		POOL_BYTE_ARRAY,
		POOL_INT_ARRAY,
		POOL_REAL_ARRAY,
		POOL_STRING_ARRAY,
		POOL_VECTOR2_ARRAY,
		POOL_VECTOR3_ARRAY,
		POOL_COLOR_ARRAY,
		VARIANT_MAX
	};

	enum Operator : uint32_t {
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE,
		OP_POSITIVE,
		OP_MODULE,
		OP_STRING_CONCAT,
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE,
		OP_AND,
		OP_OR,
		OP_XOR,
		OP_NOT,
		OP_IN,
		OP_MAX
	};

	// The result record of every dynamic call.
	struct CallError {
		enum Error : int32_t {
			CALL_OK,
			CALL_ERROR_INVALID_METHOD,
			CALL_ERROR_INVALID_ARGUMENT, // argument: the bad one's index; expected: the type wanted.
			CALL_ERROR_TOO_MANY_ARGUMENTS, // argument: the expected count.
			CALL_ERROR_TOO_FEW_ARGUMENTS, // argument: the expected count.
			CALL_ERROR_INSTANCE_IS_NULL,
		};
		Error error = CALL_OK;
		int32_t argument = 0;
		Type expected = NIL;
	};

	// Nesting beyond this is refused by the recursive walks (hash, compare,
	// duplicate, text) instead of exhausting the stack.
	static constexpr int MAX_RECURSION_DEPTH = 1024;

private:
	struct ObjData {
		Object *obj;
		ObjectID id;
	};

	// Types whose payload owns something that clear() must release.
	static constexpr uint32_t DEINIT_MASK = (1u << STRING) | (1u << TRANSFORM2D) | (1u << _AABB) | (1u << BASIS) |
			(1u << TRANSFORM) | (1u << NODE_PATH) | (1u << OBJECT) | (1u << DICTIONARY) | (1u << ARRAY) |
			(1u << POOL_BYTE_ARRAY) | (1u << POOL_INT_ARRAY) | (1u << POOL_REAL_ARRAY) | (1u << POOL_STRING_ARRAY) |
			(1u << POOL_VECTOR2_ARRAY) | (1u << POOL_VECTOR3_ARRAY) | (1u << POOL_COLOR_ARRAY);

	Type type = NIL;
	// For OBJECT only: 1 when the payload holds a reference on a Reference.
	uint32_t _obj_ref = 0;

	union alignas(8) Payload {
		bool _bool;
		int64_t _int;
		double _real;
		Transform2D *_transform2d;
		::AABB *_aabb;
		Basis *_basis;
		Transform *_transform;
		uint64_t _words[2];
		uint8_t _mem[16];
	} _data;

	friend class VariantPrivate;
	friend class VariantOperators;
	friend class VariantInternal;

	template <class T>
	_FORCE_INLINE_ T *_as() { return reinterpret_cast<T *>(_data._mem); }
	template <class T>
	_FORCE_INLINE_ const T *_as() const { return reinterpret_cast<const T *>(_data._mem); }
	_FORCE_INLINE_ ObjData &_get_obj() { return *_as<ObjData>(); }
	_FORCE_INLINE_ const ObjData &_get_obj() const { return *_as<ObjData>(); }

	// Every type is below 32, so the mask test needs no range check.
	static_assert(VARIANT_MAX <= 32, "one mask bit per type");
	_FORCE_INLINE_ static bool _needs_deinit(Type p_type) { return (DEINIT_MASK >> (p_type & 31u)) & 1u; }

	void _reference(const Variant &p_variant);
	void _assign(const Variant &p_variant);
	void _move_assign(Variant &&p_variant) noexcept;
	void _clear_internal();
	void _init_object(Object *p_object);
	template <class T>
	void _init_pool(const PoolVector<T> &p_array, Type p_type);

public:
	// Nesting state of the recursive walks; see MAX_RECURSION_DEPTH.
	struct WalkStack;

	_FORCE_INLINE_ Type get_type() const { return type; }
	static String get_type_name(Type p_type);
	static bool can_convert(Type p_from, Type p_type_to);
	static bool can_convert_strict(Type p_from, Type p_type_to);

	// Array, Dictionary: copies share one container.
	_FORCE_INLINE_ bool is_shared() const { return type == ARRAY || type == DICTIONARY; }
	_FORCE_INLINE_ bool is_num() const { return type == INT || type == REAL; }
	_FORCE_INLINE_ bool is_array() const { return type >= ARRAY && type <= POOL_COLOR_ARRAY; }
	// An Object value holding a reference-counted object.
	_FORCE_INLINE_ bool is_ref() const { return type == OBJECT && _obj_ref != 0; }

	// The object, or null when there is none or it has been freed.
	Object *get_validated_object() const;
	// The id stored with the object (0 for a null object); it outlives the object.
	ObjectID get_object_instance_id() const;
	// An Object value whose object has been freed.
	bool is_invalid_object() const;

	// Conversions: each is total, an unrelated value gives the target's zero.
	operator bool() const { return booleanize(); }
	operator signed char() const;
	operator unsigned char() const;
	operator short() const;
	operator unsigned short() const;
	operator int() const;
	operator unsigned int() const;
	operator long() const;
	operator unsigned long() const;
	operator long long() const;
	operator unsigned long long() const;
	operator char32_t() const;
	operator float() const;
	operator double() const;

	operator String() const;
	operator StringName() const;
	operator NodePath() const;
	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Transform2D() const;
	operator Plane() const;
	operator Quat() const;
	operator ::AABB() const;
	operator Basis() const;
	operator Transform() const;
	operator Color() const;
	operator ::RID() const;
	operator Object *() const { return get_validated_object(); }

	operator Dictionary() const;
	operator Array() const;

	operator PoolVector<uint8_t>() const;
	operator PoolVector<int>() const;
	operator PoolVector<real_t>() const;
	operator PoolVector<String>() const;
	operator PoolVector<Vector2>() const;
	operator PoolVector<Vector3>() const;
	operator PoolVector<Color>() const;
	operator PoolVector<Plane>() const;

	operator Vector<Variant>() const;
	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<real_t>() const;
	operator Vector<String>() const;
	operator Vector<StringName>() const;
	operator Vector<Vector2>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<Plane>() const;
	operator Vector<::RID>() const;

	// The same conversions under explicit names.
	String stringify() const;
	bool booleanize() const { return !is_zero(); }
	// True when the value equals its type's default (see the tables of the
	// conversions): note that opaque black and the identity quaternion count.
	bool is_zero() const;
	// Exactly 1 (int or float).
	bool is_one() const;

	// 32-bit hash, equal for keys that hash_compare() finds equal.
	uint32_t hash() const;
	// Key equality of dictionaries: tags must match, NaN equals NaN, int 1
	// and float 1.0 differ.
	bool hash_compare(const Variant &p_variant) const;

	// Arrays and dictionaries are copied into new containers (nested ones too
	// with p_deep; keys never); any other value is returned as it is.
	Variant duplicate(bool p_deep = false) const;

	// Indexing: integer indices (negative ones count from the end), member
	// names, dictionary keys. Failures set r_valid false and yield Nil.
	Variant get(const Variant &p_key, bool *r_valid = nullptr) const;
	void set(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_named(const StringName &p_name, bool *r_valid = nullptr) const;
	void set_named(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);

	// Iteration as the script for-loop does it: the caller keeps r_iter.
	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;

	// Container equality and order: false (respectively ordered by tag) when
	// the tags differ, otherwise the == and < of the operator table (an
	// invalid comparison is false). So int 1 and float 1.0 are not ==.
	bool operator==(const Variant &p_variant) const;
	bool operator!=(const Variant &p_variant) const { return !(*this == p_variant); }
	bool operator<(const Variant &p_variant) const;

	// The ==, < and > of the operator table on any pair of values, with the
	// validity of the pair in r_valid. Containers use these for sorting and
	// searching; evaluate() gives the same results.
	static bool compare_equal(const Variant &p_a, const Variant &p_b, bool &r_valid);
	static bool compare_less(const Variant &p_a, const Variant &p_b, bool &r_valid);
	static bool compare_greater(const Variant &p_a, const Variant &p_b, bool &r_valid);

	// Operators (core/variant/variant_op.cpp).
	// One operator on one pair of operand types. r_valid must be true on entry;
	// the evaluator clears it when the pair is invalid. Looked up once by
	// callers that repeat an operation on the same types.
	typedef void (*OperatorEvaluator)(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static OperatorEvaluator get_operator_evaluator(Operator p_op, Type p_a, Type p_b);
	static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static _FORCE_INLINE_ Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b);
	static String get_operator_name(Operator p_op);

	// Built-in methods, constructors and constants (core/variant/variant_call.cpp).
	void call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
	// Passes the arguments up to, not including, the first Nil.
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	static Variant construct(Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict = true);
	static String get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const CallError &p_error);

	bool has_method(const StringName &p_method) const;
	static bool has_method(Type p_type, const StringName &p_method);
	void get_method_list(List<MethodInfo> *p_list) const;
	static void get_constructor_list(Type p_type, List<MethodInfo> *p_list);
	static Vector<Type> get_method_argument_types(Type p_type, const StringName &p_method);
	static Vector<StringName> get_method_argument_names(Type p_type, const StringName &p_method);
	static Vector<Variant> get_method_default_arguments(Type p_type, const StringName &p_method);
	static Type get_method_return_type(Type p_type, const StringName &p_method, bool *r_has_return = nullptr);
	static bool is_method_const(Type p_type, const StringName &p_method);

	static void get_constants_for_type(Type p_type, List<StringName> *p_constants);
	static bool has_constant(Type p_type, const StringName &p_value);
	static Variant get_constant_value(Type p_type, const StringName &p_value, bool *r_valid = nullptr);

	static void register_variant_methods();
	static void unregister_variant_methods();

	// Releases the payload; the value becomes Nil.
	_FORCE_INLINE_ void clear() {
		if (_needs_deinit(type)) {
			_clear_internal();
		}
		type = NIL;
	}

	_FORCE_INLINE_ void operator=(const Variant &p_variant) {
		if (!_needs_deinit(type) && !_needs_deinit(p_variant.type)) {
			type = p_variant.type; // Plain bits over plain bits.
			memcpy(_data._mem, p_variant._data._mem, sizeof(_data._mem));
			return;
		}
		_assign(p_variant);
	}
	_FORCE_INLINE_ void operator=(Variant &&p_variant) noexcept {
		if (!_needs_deinit(type) && this != &p_variant) {
			// Nothing to release here, so p_variant cannot live inside it.
			memcpy((void *)this, (const void *)&p_variant, sizeof(Variant));
			p_variant.type = NIL;
			return;
		}
		_move_assign(std::move(p_variant));
	}

	Variant(bool p_bool) {
		type = BOOL;
		_data._words[0] = 0;
		_data._words[1] = 0;
		_data._bool = p_bool;
	}
	Variant(signed char p_char) { _set_int(p_char); }
	Variant(unsigned char p_char) { _set_int(p_char); }
	Variant(short p_short) { _set_int(p_short); }
	Variant(unsigned short p_short) { _set_int(p_short); }
	Variant(int p_int) { _set_int(p_int); }
	Variant(unsigned int p_int) { _set_int(p_int); }
	Variant(long p_int) { _set_int(p_int); }
	Variant(unsigned long p_int) { _set_int((int64_t)p_int); }
	Variant(long long p_int) { _set_int(p_int); }
	Variant(unsigned long long p_int) { _set_int((int64_t)p_int); }
	Variant(float p_float) {
		type = REAL;
		_data._real = p_float;
		_data._words[1] = 0;
	}
	Variant(double p_double) {
		type = REAL;
		_data._real = p_double;
		_data._words[1] = 0;
	}

	Variant(const String &p_string);
	Variant(String &&p_string);
	Variant(const StringName &p_string);
	Variant(const char *p_cstring);
	Variant(const char32_t *p_string);
	Variant(const NodePath &p_path);

	Variant(const Vector2 &p_vector2) {
		type = VECTOR2;
		_zero_payload();
		new (_data._mem) Vector2(p_vector2);
	}
	Variant(const Rect2 &p_rect2) {
		type = RECT2;
		new (_data._mem) Rect2(p_rect2);
	}
	Variant(const Vector3 &p_vector3) {
		type = VECTOR3;
		_zero_payload();
		new (_data._mem) Vector3(p_vector3);
	}
	Variant(const Plane &p_plane) {
		type = PLANE;
		new (_data._mem) Plane(p_plane);
	}
	Variant(const Quat &p_quat) {
		type = QUAT;
		new (_data._mem) Quat(p_quat);
	}
	Variant(const Color &p_color) {
		type = COLOR;
		new (_data._mem) Color(p_color);
	}
	Variant(const ::RID &p_rid) {
		type = _RID;
		_zero_payload();
		new (_data._mem)::RID(p_rid);
	}
	Variant(const Transform2D &p_transform);
	Variant(const ::AABB &p_aabb);
	Variant(const Basis &p_matrix);
	Variant(const Transform &p_transform);

	// A Reference is held (and kept alive) by the value; other objects are not.
	Variant(const Object *p_object);

	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);

	Variant(const PoolVector<uint8_t> &p_raw_array);
	Variant(const PoolVector<int> &p_int_array);
	Variant(const PoolVector<real_t> &p_real_array);
	Variant(const PoolVector<String> &p_string_array);
	Variant(const PoolVector<Vector2> &p_vector2_array);
	Variant(const PoolVector<Vector3> &p_vector3_array);
	Variant(const PoolVector<Color> &p_color_array);
	// Planes have no pool array: they become an Array of planes.
	Variant(const PoolVector<Plane> &p_plane_array);

	Variant(const Vector<Variant> &p_array);
	Variant(const Vector<uint8_t> &p_raw_array);
	Variant(const Vector<int> &p_int_array);
	Variant(const Vector<real_t> &p_real_array);
	Variant(const Vector<String> &p_string_array);
	Variant(const Vector<StringName> &p_string_array);
	Variant(const Vector<Vector2> &p_vector2_array);
	Variant(const Vector<Vector3> &p_vector3_array);
	Variant(const Vector<Color> &p_color_array);
	Variant(const Vector<Plane> &p_plane_array);
	Variant(const Vector<::RID> &p_rid_array);

	Variant(const Variant &p_variant) {
		if (_needs_deinit(p_variant.type)) {
			_reference(p_variant);
		} else {
			// Plain bits: copied without a call.
			type = p_variant.type;
			memcpy(_data._mem, p_variant._data._mem, sizeof(_data._mem));
		}
	}
	Variant(Variant &&p_variant) noexcept {
		memcpy((void *)this, (const void *)&p_variant, sizeof(Variant));
		p_variant.type = NIL;
	}
	// The payload is zeroed so that copying a Nil copies defined bytes.
	_FORCE_INLINE_ Variant() {
		_data._words[0] = 0;
		_data._words[1] = 0;
	}
	_FORCE_INLINE_ ~Variant() {
		if (_needs_deinit(type)) {
			_clear_internal();
		}
	}

private:
	_FORCE_INLINE_ void _zero_payload() {
		_data._words[0] = 0;
		_data._words[1] = 0;
	}
	_FORCE_INLINE_ void _set_int(int64_t p_int) {
		type = INT;
		_data._int = p_int;
		_data._words[1] = 0;
	}
};

static_assert(sizeof(Variant) == 24, "Variant must stay one tag word, one padding word and a 16-byte payload");

_FORCE_INLINE_ Variant Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b) {
	bool valid = true;
	Variant res;
	evaluate(p_op, p_a, p_b, res, valid);
	return valid ? res : Variant();
}

// Hasher and comparator of hash tables keyed by Variant: the Dictionary rules.
struct VariantHasher {
	static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

struct VariantComparator {
	static _FORCE_INLINE_ bool compare(const Variant &p_lhs, const Variant &p_rhs) { return p_lhs.hash_compare(p_rhs); }
};

// Builds an argument list from values, as the fixed-arity call forms do.
Vector<Variant> varray();
Vector<Variant> varray(const Variant &p_arg1);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);
