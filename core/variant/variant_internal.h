// VariantInternal: direct access to a value's payload for the few hot loops
// that have already checked its type (the script interpreter's fast paths).
// Every accessor assumes the tag it names; the setters keep the tag and
// payload consistent and never allocate.
#pragma once

#include "core/variant/variant.h"

// The value types a Variant holds inside its payload, with their tags.
template <class T>
struct VariantPayload {
	static constexpr bool IN_PLACE = false;
};
#define ZV_VARIANT_PAYLOAD(m_type, m_tag)                         \
	template <>                                                    \
	struct VariantPayload<m_type> {                                \
		static constexpr bool IN_PLACE = true;                     \
		static constexpr Variant::Type TYPE = Variant::m_tag;      \
	};
ZV_VARIANT_PAYLOAD(String, STRING)
ZV_VARIANT_PAYLOAD(Vector2, VECTOR2)
ZV_VARIANT_PAYLOAD(Rect2, RECT2)
ZV_VARIANT_PAYLOAD(Vector3, VECTOR3)
ZV_VARIANT_PAYLOAD(Plane, PLANE)
ZV_VARIANT_PAYLOAD(Quat, QUAT)
ZV_VARIANT_PAYLOAD(Color, COLOR)
ZV_VARIANT_PAYLOAD(NodePath, NODE_PATH)
ZV_VARIANT_PAYLOAD(Dictionary, DICTIONARY)
ZV_VARIANT_PAYLOAD(Array, ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<uint8_t>, POOL_BYTE_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<int>, POOL_INT_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<real_t>, POOL_REAL_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<String>, POOL_STRING_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<Vector2>, POOL_VECTOR2_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<Vector3>, POOL_VECTOR3_ARRAY)
ZV_VARIANT_PAYLOAD(PoolVector<Color>, POOL_COLOR_ARRAY)
#undef ZV_VARIANT_PAYLOAD

class VariantInternal {
public:
	// The value itself inside p_v when p_v holds a T in its payload, else null.
	template <class T>
	static _FORCE_INLINE_ T *get_payload(Variant &p_v) {
		if constexpr (VariantPayload<T>::IN_PLACE) {
			return p_v.type == VariantPayload<T>::TYPE ? p_v._as<T>() : nullptr;
		} else {
			return nullptr;
		}
	}

	static _FORCE_INLINE_ int64_t get_int(const Variant &p_v) { return p_v._data._int; }
	static _FORCE_INLINE_ double get_real(const Variant &p_v) { return p_v._data._real; }
	static _FORCE_INLINE_ bool get_bool(const Variant &p_v) { return p_v._data._bool; }
	// The number as a double, for an INT or a REAL.
	static _FORCE_INLINE_ double get_number(const Variant &p_v) { return p_v.type == Variant::INT ? (double)p_v._data._int : p_v._data._real; }
	static _FORCE_INLINE_ const Vector2 &get_vector2(const Variant &p_v) { return *p_v._as<Vector2>(); }
	static _FORCE_INLINE_ Vector2 &get_vector2(Variant &p_v) { return *p_v._as<Vector2>(); }
	static _FORCE_INLINE_ const String &get_string(const Variant &p_v) { return *p_v._as<String>(); }
	static _FORCE_INLINE_ String &get_string(Variant &p_v) { return *p_v._as<String>(); }
	static _FORCE_INLINE_ const Array &get_array(const Variant &p_v) { return *p_v._as<Array>(); }
	static _FORCE_INLINE_ const Dictionary &get_dictionary(const Variant &p_v) { return *p_v._as<Dictionary>(); }

	// The object pointer as stored, without the liveness check of
	// get_validated_object(): only for values known to hold a live Reference.
	static _FORCE_INLINE_ Object *get_object_unchecked(const Variant &p_v) { return p_v._get_obj().obj; }

	// An Object value that names p_object without holding a reference, even
	// on a Reference: reads check the id as for any plain object.
	static void set_object_uncounted(Variant &r_v, Object *p_object);

	// Writes over a value whose old payload needs no release, or releases it.
	static _FORCE_INLINE_ void set_int(Variant &r_v, int64_t p_value) {
		if (r_v.type != Variant::INT) {
			r_v.clear();
			r_v.type = Variant::INT;
			r_v._data._words[1] = 0;
		}
		r_v._data._int = p_value;
	}
	static _FORCE_INLINE_ void set_real(Variant &r_v, double p_value) {
		if (r_v.type != Variant::REAL) {
			r_v.clear();
			r_v.type = Variant::REAL;
			r_v._data._words[1] = 0;
		}
		r_v._data._real = p_value;
	}
	static _FORCE_INLINE_ void set_bool(Variant &r_v, bool p_value) {
		if (r_v.type != Variant::BOOL) {
			r_v.clear();
			r_v.type = Variant::BOOL;
			r_v._data._words[0] = 0;
			r_v._data._words[1] = 0;
		}
		r_v._data._bool = p_value;
	}
	static _FORCE_INLINE_ void set_vector2(Variant &r_v, const Vector2 &p_value) {
		if (r_v.type != Variant::VECTOR2) {
			r_v.clear();
			r_v.type = Variant::VECTOR2;
			r_v._data._words[0] = 0;
			r_v._data._words[1] = 0;
		}
		*r_v._as<Vector2>() = p_value;
	}
};
