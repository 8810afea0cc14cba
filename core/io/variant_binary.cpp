// The binary value encoding. The encoder runs twice over a value: once with
// no buffer to measure it, once to write it. The decoder checks every length
// against the bytes left before it reads or allocates anything.
#include "core/io/variant_binary.h"

#include "core/object/class_db.h"
#include "core/object/object.h"

// Bulk copies of pool arrays rely on the element layouts being plain floats.
static_assert(sizeof(Vector2) == 8, "Vector2 must be two packed floats");
static_assert(sizeof(Vector3) == 12, "Vector3 must be three packed floats");
static_assert(sizeof(Color) == 16, "Color must be four packed floats");
static_assert(sizeof(real_t) == 4, "pool arrays of reals travel as 32-bit floats");

void EncodedObjectAsID::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_object_id", "id"), &EncodedObjectAsID::set_object_id);
	ClassDB::bind_method(ZV_METHOD("get_object_id"), &EncodedObjectAsID::get_object_id);
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "object_id"), "set_object_id", "get_object_id");
}

/* Encoding */

namespace {

// One encoding pass. In the measuring pass buf is null and only the length
// grows. In the writing pass end, when known, bounds every write: a full
// object's getters run arbitrary code and may return something of another
// size than they did while the value was measured.
struct EncodeCursor {
	uint8_t *buf = nullptr;
	uint8_t *end = nullptr;

	_FORCE_INLINE_ bool writing() const { return buf != nullptr; }
	_FORCE_INLINE_ bool fits(int64_t p_bytes) const { return !buf || !end || end - buf >= p_bytes; }
};

} // namespace

static constexpr int64_t ENCODE_MAX_LEN = 0x7FFFFFFF;

static _FORCE_INLINE_ int _pad4(int64_t p_len) {
	return (int)((4 - (p_len & 3)) & 3);
}

// Writes p_count 32-bit floats from p_src.
static _FORCE_INLINE_ void _write_floats(uint8_t *p_dst, const float *p_src, int p_count) {
#if ZV_HOST_LITTLE_ENDIAN
	memcpy(p_dst, p_src, sizeof(float) * (size_t)p_count);
#else
	for (int i = 0; i < p_count; i++) {
		encode_float(p_src[i], p_dst + i * 4);
	}
#endif
}

static _FORCE_INLINE_ void _read_floats(float *p_dst, const uint8_t *p_src, int p_count) {
#if ZV_HOST_LITTLE_ENDIAN
	memcpy(p_dst, p_src, sizeof(float) * (size_t)p_count);
#else
	for (int i = 0; i < p_count; i++) {
		p_dst[i] = decode_float(p_src + i * 4);
	}
#endif
}

// A string: byte length, the UTF-8 bytes, zero padding to 4.
static Error _encode_string(const String &p_string, EncodeCursor &c, int64_t &r_len) {
	if (!c.writing()) {
		int n = p_string.utf8_byte_length();
		r_len += 4 + n + _pad4(n);
		return OK;
	}
	CharString utf8 = p_string.utf8();
	int n = utf8.length();
	int pad = _pad4(n);
	FAIL_COND_V_MSG(!c.fits(4 + (int64_t)n + pad), ERR_BUG, "The value changed while it was being encoded.");
	encode_uint32((uint32_t)n, c.buf);
	if (n) {
		memcpy(c.buf + 4, utf8.get_data(), (size_t)n);
	}
	memset(c.buf + 4 + n, 0, (size_t)pad);
	c.buf += 4 + n + pad;
	r_len += 4 + n + pad;
	return OK;
}

// p_count floats of a math value.
static Error _encode_floats(const float *p_floats, int p_count, EncodeCursor &c, int64_t &r_len) {
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4 * p_count), ERR_BUG, "The value changed while it was being encoded.");
		_write_floats(c.buf, p_floats, p_count);
		c.buf += 4 * p_count;
	}
	r_len += 4 * p_count;
	return OK;
}

static Error _encode_u32(uint32_t p_value, EncodeCursor &c, int64_t &r_len) {
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4), ERR_BUG, "The value changed while it was being encoded.");
		encode_uint32(p_value, c.buf);
		c.buf += 4;
	}
	r_len += 4;
	return OK;
}

// Pool arrays of plain elements: count, then the element bytes.
template <class T>
static Error _encode_pool_floats(const PoolVector<T> &p_array, EncodeCursor &c, int64_t &r_len) {
	constexpr int FLOATS = (int)(sizeof(T) / sizeof(float));
	int count = p_array.size();
	int64_t bytes = (int64_t)count * 4 * FLOATS;
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4 + bytes), ERR_BUG, "The value changed while it was being encoded.");
		encode_uint32((uint32_t)count, c.buf);
		if (count) {
			typename PoolVector<T>::Read r = p_array.read();
			_write_floats(c.buf + 4, (const float *)r.ptr(), count * FLOATS);
		}
		c.buf += 4 + bytes;
	}
	r_len += 4 + bytes;
	return OK;
}

static Error _encode(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth);

// A nested value, with the alignment check every nested value gets.
static _FORCE_INLINE_ Error _encode_nested(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	int64_t len = 0;
	Error err = _encode(p_variant, c, len, p_full_objects, p_depth + 1);
	if (err != OK) {
		return err;
	}
	FAIL_COND_V(len % 4, ERR_BUG);
	r_len += len;
	return OK;
}

static Error _encode_object(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	Object *obj = p_variant.get_validated_object();
	if (!p_full_objects) {
		// The receiver gets the id only while the object lives; 0 means null.
		uint64_t id = obj ? obj->get_instance_id() : 0;
		if (c.writing()) {
			FAIL_COND_V_MSG(!c.fits(8), ERR_BUG, "The value changed while it was being encoded.");
			encode_uint64(id, c.buf);
			c.buf += 8;
		}
		r_len += 8;
		return OK;
	}
	if (!obj) {
		return _encode_string(String(), c, r_len);
	}
	Error err = _encode_string(obj->get_class(), c, r_len);
	if (err != OK) {
		return err;
	}
	List<PropertyInfo> props;
	obj->get_property_list(&props);
	uint32_t count = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE) {
			count++;
		}
	}
	err = _encode_u32(count, c, r_len);
	if (err != OK) {
		return err;
	}
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		err = _encode_string(E->get().name, c, r_len);
		if (err != OK) {
			return err;
		}
		// Whatever a full object holds goes in full as well.
		err = _encode_nested(obj->get(E->get().name), c, r_len, true, p_depth);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

static Error _encode(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	// Containers may hold themselves; nesting this deep is refused instead of
	// recursing until the stack runs out.
	FAIL_COND_V_MSG(p_depth > ENCODING_MAX_DEPTH, ERR_INVALID_DATA, "Value nested too deeply to encode (a container that holds itself?).");

	const Variant::Type type = p_variant.get_type();
	uint32_t flags = 0;
	switch (type) {
		case Variant::INT: {
			int64_t v = p_variant;
			if (v < INT32_MIN || v > INT32_MAX) {
				flags |= ENCODE_FLAG_64;
			}
		} break;
		case Variant::REAL: {
			double d = p_variant;
			// NaN compares unequal to itself, so it travels as a double and keeps its bits.
			if ((double)(float)d != d) {
				flags |= ENCODE_FLAG_64;
			}
		} break;
		case Variant::OBJECT: {
			if (!p_full_objects) {
				flags |= ENCODE_FLAG_OBJECT_AS_ID;
			}
		} break;
		default: {
		}
	}

	Error err = _encode_u32((uint32_t)type | flags, c, r_len);
	if (err != OK) {
		return err;
	}

	switch (type) {
		case Variant::NIL:
		case Variant::_RID: {
			// An RID only means something inside this process.
		} break;
		case Variant::BOOL: {
			return _encode_u32(p_variant.operator bool() ? 1 : 0, c, r_len);
		}
		case Variant::INT: {
			int64_t v = p_variant;
			if (flags & ENCODE_FLAG_64) {
				if (c.writing()) {
					FAIL_COND_V_MSG(!c.fits(8), ERR_BUG, "The value changed while it was being encoded.");
					encode_uint64((uint64_t)v, c.buf);
					c.buf += 8;
				}
				r_len += 8;
				return OK;
			}
			return _encode_u32((uint32_t)(int32_t)v, c, r_len);
		}
		case Variant::REAL: {
			double d = p_variant;
			if (flags & ENCODE_FLAG_64) {
				if (c.writing()) {
					FAIL_COND_V_MSG(!c.fits(8), ERR_BUG, "The value changed while it was being encoded.");
					encode_double(d, c.buf);
					c.buf += 8;
				}
				r_len += 8;
				return OK;
			}
			float f = (float)d;
			return _encode_floats(&f, 1, c, r_len);
		}
		case Variant::STRING: {
			return _encode_string(p_variant.operator String(), c, r_len);
		}
		case Variant::VECTOR2: {
			Vector2 v = p_variant;
			const float f[2] = { v.x, v.y };
			return _encode_floats(f, 2, c, r_len);
		}
		case Variant::RECT2: {
			Rect2 r = p_variant;
			const float f[4] = { r.position.x, r.position.y, r.size.x, r.size.y };
			return _encode_floats(f, 4, c, r_len);
		}
		case Variant::VECTOR3: {
			Vector3 v = p_variant;
			const float f[3] = { v.x, v.y, v.z };
			return _encode_floats(f, 3, c, r_len);
		}
		case Variant::TRANSFORM2D: {
			Transform2D t = p_variant;
			const float f[6] = { t.elements[0].x, t.elements[0].y, t.elements[1].x, t.elements[1].y, t.elements[2].x, t.elements[2].y };
			return _encode_floats(f, 6, c, r_len);
		}
		case Variant::PLANE: {
			Plane p = p_variant;
			const float f[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
			return _encode_floats(f, 4, c, r_len);
		}
		case Variant::QUAT: {
			Quat q = p_variant;
			const float f[4] = { q.x, q.y, q.z, q.w };
			return _encode_floats(f, 4, c, r_len);
		}
		case Variant::_AABB: {
			::AABB b = p_variant;
			const float f[6] = { b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z };
			return _encode_floats(f, 6, c, r_len);
		}
		case Variant::BASIS: {
			Basis b = p_variant;
			float f[9];
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					f[i * 3 + j] = b.elements[i][j];
				}
			}
			return _encode_floats(f, 9, c, r_len);
		}
		case Variant::TRANSFORM: {
			Transform t = p_variant;
			float f[12];
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					f[i * 3 + j] = t.basis.elements[i][j];
				}
			}
			f[9] = t.origin.x;
			f[10] = t.origin.y;
			f[11] = t.origin.z;
			return _encode_floats(f, 12, c, r_len);
		}
		case Variant::COLOR: {
			Color col = p_variant;
			const float f[4] = { col.r, col.g, col.b, col.a };
			return _encode_floats(f, 4, c, r_len);
		}
		case Variant::NODE_PATH: {
			NodePath np = p_variant;
			const int names = np.get_name_count();
			const int subnames = np.get_subname_count();
			// Bit 31 marks this layout; bit 0 of the flags an absolute path.
			err = _encode_u32((uint32_t)names | 0x80000000, c, r_len);
			if (err == OK) {
				err = _encode_u32((uint32_t)subnames, c, r_len);
			}
			if (err == OK) {
				err = _encode_u32(np.is_absolute() ? 1 : 0, c, r_len);
			}
			for (int i = 0; err == OK && i < names + subnames; i++) {
				err = _encode_string(i < names ? String(np.get_name(i)) : String(np.get_subname(i - names)), c, r_len);
			}
			return err;
		}
		case Variant::OBJECT: {
			return _encode_object(p_variant, c, r_len, p_full_objects, p_depth);
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			err = _encode_u32((uint32_t)d.size(), c, r_len);
			if (err != OK) {
				return err;
			}
			for (const Variant *key = d.next(nullptr); key; key = d.next(key)) {
				err = _encode_nested(*key, c, r_len, p_full_objects, p_depth);
				if (err != OK) {
					return err;
				}
				const Variant *v = d.getptr(*key);
				FAIL_COND_V(!v, ERR_BUG);
				err = _encode_nested(*v, c, r_len, p_full_objects, p_depth);
				if (err != OK) {
					return err;
				}
			}
		} break;
		case Variant::ARRAY: {
			Array a = p_variant;
			const int count = a.size();
			err = _encode_u32((uint32_t)count, c, r_len);
			for (int i = 0; err == OK && i < count; i++) {
				err = _encode_nested(a.get(i), c, r_len, p_full_objects, p_depth);
			}
			return err;
		}
		case Variant::POOL_BYTE_ARRAY: {
			PoolVector<uint8_t> data = p_variant;
			const int count = data.size();
			const int pad = _pad4(count);
			if (c.writing()) {
				FAIL_COND_V_MSG(!c.fits(4 + (int64_t)count + pad), ERR_BUG, "The value changed while it was being encoded.");
				encode_uint32((uint32_t)count, c.buf);
				if (count) {
					PoolVector<uint8_t>::Read r = data.read();
					memcpy(c.buf + 4, r.ptr(), (size_t)count);
				}
				memset(c.buf + 4 + count, 0, (size_t)pad);
				c.buf += 4 + count + pad;
			}
			r_len += 4 + (int64_t)count + pad;
		} break;
		case Variant::POOL_INT_ARRAY: {
			PoolVector<int> data = p_variant;
			const int count = data.size();
			if (c.writing()) {
				FAIL_COND_V_MSG(!c.fits(4 + (int64_t)count * 4), ERR_BUG, "The value changed while it was being encoded.");
				encode_uint32((uint32_t)count, c.buf);
				if (count) {
					PoolVector<int>::Read r = data.read();
#if ZV_HOST_LITTLE_ENDIAN
					memcpy(c.buf + 4, r.ptr(), (size_t)count * 4);
#else
					for (int i = 0; i < count; i++) {
						encode_uint32((uint32_t)r[i], c.buf + 4 + i * 4);
					}
#endif
				}
				c.buf += 4 + (int64_t)count * 4;
			}
			r_len += 4 + (int64_t)count * 4;
		} break;
		case Variant::POOL_REAL_ARRAY: {
			return _encode_pool_floats<real_t>(p_variant.operator PoolVector<real_t>(), c, r_len);
		}
		case Variant::POOL_STRING_ARRAY: {
			PoolVector<String> data = p_variant;
			const int count = data.size();
			err = _encode_u32((uint32_t)count, c, r_len);
			if (err != OK || !count) {
				return err;
			}
			PoolVector<String>::Read r = data.read();
			for (int i = 0; i < count; i++) {
				// Unlike a plain string, each element carries its terminating zero.
				if (!c.writing()) {
					int n = r[i].utf8_byte_length() + 1;
					r_len += 4 + n + _pad4(n);
					continue;
				}
				CharString utf8 = r[i].utf8();
				const int n = utf8.length() + 1;
				const int pad = _pad4(n);
				FAIL_COND_V_MSG(!c.fits(4 + (int64_t)n + pad), ERR_BUG, "The value changed while it was being encoded.");
				encode_uint32((uint32_t)n, c.buf);
				memcpy(c.buf + 4, utf8.get_data(), (size_t)n); // get_data() is "" for an empty text.
				memset(c.buf + 4 + n, 0, (size_t)pad);
				c.buf += 4 + n + pad;
				r_len += 4 + n + pad;
			}
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			return _encode_pool_floats<Vector2>(p_variant.operator PoolVector<Vector2>(), c, r_len);
		}
		case Variant::POOL_VECTOR3_ARRAY: {
			return _encode_pool_floats<Vector3>(p_variant.operator PoolVector<Vector3>(), c, r_len);
		}
		case Variant::POOL_COLOR_ARRAY: {
			return _encode_pool_floats<Color>(p_variant.operator PoolVector<Color>(), c, r_len);
		}
		default: {
			FAIL_V(ERR_BUG);
		}
	}
	return OK;
}

Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len, bool p_full_objects, int p_depth) {
	return encode_variant_bounded(p_variant, r_buffer, -1, r_len, p_full_objects, p_depth);
}

Error encode_variant_bounded(const Variant &p_variant, uint8_t *r_buffer, int p_capacity, int &r_len, bool p_full_objects, int p_depth) {
	EncodeCursor c;
	c.buf = r_buffer;
	c.end = (r_buffer && p_capacity >= 0) ? r_buffer + p_capacity : nullptr;
	int64_t len = 0;
	Error err = _encode(p_variant, c, len, p_full_objects, p_depth);
	if (err != OK) {
		return err;
	}
	// Lengths are 32-bit on the wire and in every caller.
	FAIL_COND_V_MSG(len > ENCODE_MAX_LEN, ERR_OUT_OF_MEMORY, "Encoded value would be larger than 2 GiB.");
	r_len = (int)len;
	return OK;
}

/* Decoding */

// A string: byte length, the UTF-8 bytes, padding. Advances buf and len past
// it and adds its size to r_used.
static Error _decode_string(const uint8_t *&buf, int &len, int &r_used, String &r_string) {
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	int32_t strlen = (int32_t)decode_uint32(buf);
	int32_t pad = 0;
	if (strlen % 4) {
		pad = 4 - strlen % 4;
	}
	buf += 4;
	len -= 4;

	// The declared length comes from the wire: it must be positive, and it
	// and its padding must fit what is left.
	FAIL_COND_V(((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad), ERR_FILE_EOF);
	FAIL_COND_V(strlen < 0 || strlen + pad > len, ERR_FILE_EOF);

	String str;
	FAIL_COND_V(str.parse_utf8((const char *)buf, strlen), ERR_INVALID_DATA);
	r_string = str;

	buf += strlen + pad;
	len -= strlen + pad;
	r_used += 4 + strlen + pad;
	return OK;
}

namespace {

// Owns an object made by the full-object decoder until it is handed out, so
// that a failure halfway through its properties does not leak it.
struct DecodedObjectGuard {
	Object *obj = nullptr;
	Ref<Reference> ref;

	explicit DecodedObjectGuard(Object *p_obj) :
			obj(p_obj) {
		Reference *r = Object::cast_to<Reference>(p_obj);
		if (r) {
			ref = Ref<Reference>(r);
		}
	}
	Variant release() {
		Variant v = ref.is_valid() ? Variant(ref) : Variant(obj);
		obj = nullptr;
		ref = Ref<Reference>();
		return v;
	}
	~DecodedObjectGuard() {
		if (obj && ref.is_null()) {
			zdelete(obj);
		}
	}
};

} // namespace

static Error _decode_object(Variant &r_variant, const uint8_t *&buf, int &len, int &r_used, uint32_t p_header, bool p_allow_objects, int p_depth) {
	if (p_header & ENCODE_FLAG_OBJECT_AS_ID) {
		FAIL_COND_V(len < 8, ERR_INVALID_DATA);
		ObjectID id = decode_uint64(buf);
		r_used += 8;
		if (id == 0) {
			r_variant = Variant((const Object *)nullptr);
			return OK;
		}
		Ref<EncodedObjectAsID> obj_as_id;
		obj_as_id.instance();
		obj_as_id->set_object_id(id);
		r_variant = obj_as_id;
		return OK;
	}

	// Checked before anything is read, so a refused packet creates no class.
	FAIL_COND_V(!p_allow_objects, ERR_UNAUTHORIZED);

	String str;
	Error err = _decode_string(buf, len, r_used, str);
	if (err != OK) {
		return err;
	}
	if (str.is_empty()) {
		r_variant = Variant((const Object *)nullptr);
		return OK;
	}

	Object *obj = ClassDB::instance(str);
	FAIL_COND_V(!obj, ERR_UNAVAILABLE);
	DecodedObjectGuard guard(obj);

	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const int32_t count = (int32_t)decode_uint32(buf);
	buf += 4;
	len -= 4;
	r_used += 4;

	// Each property takes at least 8 bytes, so the loop ends with the data
	// whatever count claims.
	for (int32_t i = 0; i < count; i++) {
		err = _decode_string(buf, len, r_used, str);
		if (err != OK) {
			return err;
		}
		Variant value;
		int used = 0;
		err = decode_variant(value, buf, len, &used, true, p_depth + 1);
		FAIL_COND_V(err != OK, err);
		buf += used;
		len -= used;
		r_used += used;
		obj->set(str, value);
	}

	r_variant = guard.release();
	return OK;
}

Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects, int p_depth) {
	const uint8_t *buf = p_buffer;
	int len = p_len;

	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	FAIL_NULL_V(p_buffer, ERR_INVALID_PARAMETER);
	FAIL_COND_V_MSG(p_depth > ENCODING_MAX_DEPTH, ERR_INVALID_DATA, "Encoded value nested too deeply.");

	const uint32_t type = decode_uint32(buf);
	FAIL_COND_V((type & 0xFF) >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
	buf += 4;
	len -= 4;
	// Bytes consumed; reported only on success.
	int used = 4;

	switch ((Variant::Type)(type & ENCODE_HEADER_TYPE_MASK)) {
		case Variant::NIL: {
			r_variant = Variant();
		} break;
		case Variant::BOOL: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			r_variant = decode_uint32(buf) != 0;
			used += 4;
		} break;
		case Variant::INT: {
			if (type & ENCODE_FLAG_64) {
				FAIL_COND_V(len < 8, ERR_INVALID_DATA);
				r_variant = (int64_t)decode_uint64(buf);
				used += 8;
			} else {
				FAIL_COND_V(len < 4, ERR_INVALID_DATA);
				r_variant = (int32_t)decode_uint32(buf);
				used += 4;
			}
		} break;
		case Variant::REAL: {
			if (type & ENCODE_FLAG_64) {
				FAIL_COND_V(len < 8, ERR_INVALID_DATA);
				r_variant = decode_double(buf);
				used += 8;
			} else {
				FAIL_COND_V(len < 4, ERR_INVALID_DATA);
				r_variant = (double)decode_float(buf);
				used += 4;
			}
		} break;
		case Variant::STRING: {
			String str;
			Error err = _decode_string(buf, len, used, str);
			if (err != OK) {
				return err;
			}
			r_variant = str;
		} break;
		case Variant::VECTOR2: {
			FAIL_COND_V(len < 4 * 2, ERR_INVALID_DATA);
			r_variant = Vector2(decode_float(buf), decode_float(buf + 4));
			used += 4 * 2;
		} break;
		case Variant::RECT2: {
			FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			r_variant = Rect2(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8), decode_float(buf + 12));
			used += 4 * 4;
		} break;
		case Variant::VECTOR3: {
			FAIL_COND_V(len < 4 * 3, ERR_INVALID_DATA);
			r_variant = Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8));
			used += 4 * 3;
		} break;
		case Variant::TRANSFORM2D: {
			FAIL_COND_V(len < 4 * 6, ERR_INVALID_DATA);
			Transform2D t;
			for (int i = 0; i < 3; i++) {
				t.elements[i].x = decode_float(buf + i * 8);
				t.elements[i].y = decode_float(buf + i * 8 + 4);
			}
			r_variant = t;
			used += 4 * 6;
		} break;
		case Variant::PLANE: {
			FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			Plane p;
			p.normal = Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8));
			p.d = decode_float(buf + 12);
			r_variant = p;
			used += 4 * 4;
		} break;
		case Variant::QUAT: {
			FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			Quat q;
			q.x = decode_float(buf);
			q.y = decode_float(buf + 4);
			q.z = decode_float(buf + 8);
			q.w = decode_float(buf + 12);
			r_variant = q;
			used += 4 * 4;
		} break;
		case Variant::_AABB: {
			FAIL_COND_V(len < 4 * 6, ERR_INVALID_DATA);
			::AABB b;
			b.position = Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8));
			b.size = Vector3(decode_float(buf + 12), decode_float(buf + 16), decode_float(buf + 20));
			r_variant = b;
			used += 4 * 6;
		} break;
		case Variant::BASIS: {
			FAIL_COND_V(len < 4 * 9, ERR_INVALID_DATA);
			Basis b;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					b.elements[i][j] = decode_float(buf + (i * 3 + j) * 4);
				}
			}
			r_variant = b;
			used += 4 * 9;
		} break;
		case Variant::TRANSFORM: {
			FAIL_COND_V(len < 4 * 12, ERR_INVALID_DATA);
			Transform t;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					t.basis.elements[i][j] = decode_float(buf + (i * 3 + j) * 4);
				}
			}
			t.origin = Vector3(decode_float(buf + 36), decode_float(buf + 40), decode_float(buf + 44));
			r_variant = t;
			used += 4 * 12;
		} break;
		case Variant::COLOR: {
			FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			r_variant = Color(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8), decode_float(buf + 12));
			used += 4 * 4;
		} break;
		case Variant::NODE_PATH: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const uint32_t first = decode_uint32(buf);
			if (!(first & 0x80000000)) {
				// The layout without the marker bit is no longer read.
				FAIL_V(ERR_INVALID_DATA);
			}
			FAIL_COND_V(len < 12, ERR_INVALID_DATA);
			const uint32_t namecount = first & 0x7FFFFFFF;
			uint32_t subnamecount = decode_uint32(buf + 4);
			const uint32_t np_flags = decode_uint32(buf + 8);
			buf += 12;
			len -= 12;
			used += 12;
			if (np_flags & 2) {
				// An older layout kept the property as one extra sub-name.
				subnamecount++;
			}
			// Every name takes at least 4 bytes: refuse counts the data cannot hold.
			const uint64_t total = (uint64_t)namecount + subnamecount;
			FAIL_COND_V(total > (uint64_t)len / 4, ERR_INVALID_DATA);

			Vector<StringName> names;
			Vector<StringName> subnames;
			for (uint32_t i = 0; i < total; i++) {
				String str;
				Error err = _decode_string(buf, len, used, str);
				if (err != OK) {
					return err;
				}
				if (i < namecount) {
					names.push_back(str);
				} else {
					subnames.push_back(str);
				}
			}
			r_variant = NodePath(names, subnames, np_flags & 1);
		} break;
		case Variant::_RID: {
			r_variant = ::RID();
		} break;
		case Variant::OBJECT: {
			Variant obj;
			Error err = _decode_object(obj, buf, len, used, type, p_allow_objects, p_depth);
			if (err != OK) {
				return err;
			}
			r_variant = obj;
		} break;
		case Variant::DICTIONARY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const uint32_t count = decode_uint32(buf) & 0x7FFFFFFF;
			buf += 4;
			len -= 4;
			used += 4;
			// A key and a value take at least 8 bytes.
			FAIL_COND_V(count > (uint32_t)len / 8, ERR_INVALID_DATA);

			Dictionary d;
			for (uint32_t i = 0; i < count; i++) {
				Variant key;
				Variant value;
				int elem_used = 0;
				Error err = decode_variant(key, buf, len, &elem_used, p_allow_objects, p_depth + 1);
				FAIL_COND_V(err != OK, err);
				buf += elem_used;
				len -= elem_used;
				used += elem_used;

				err = decode_variant(value, buf, len, &elem_used, p_allow_objects, p_depth + 1);
				FAIL_COND_V(err != OK, err);
				buf += elem_used;
				len -= elem_used;
				used += elem_used;

				d[key] = value;
			}
			r_variant = d;
		} break;
		case Variant::ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const uint32_t count = decode_uint32(buf) & 0x7FFFFFFF;
			buf += 4;
			len -= 4;
			used += 4;
			// Every element takes at least 4 bytes.
			FAIL_COND_V(count > (uint32_t)len / 4, ERR_INVALID_DATA);

			Array a;
			FAIL_COND_V(a.resize((int)count) != OK, ERR_OUT_OF_MEMORY);
			for (uint32_t i = 0; i < count; i++) {
				int elem_used = 0;
				Error err = decode_variant(a[(int)i], buf, len, &elem_used, p_allow_objects, p_depth + 1);
				FAIL_COND_V(err != OK, err);
				buf += elem_used;
				len -= elem_used;
				used += elem_used;
			}
			r_variant = a;
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(count < 0 || count > len, ERR_INVALID_DATA);

			PoolVector<uint8_t> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<uint8_t>::Write w = data.write();
				memcpy(w.ptr(), buf, (size_t)count);
			}
			r_variant = data;
			// The padding is counted only as far as it is there, so the bytes
			// reported never exceed the bytes given.
			used += 4 + count + MIN(_pad4(count), len - count);
		} break;
		case Variant::POOL_INT_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4), ERR_INVALID_DATA);
			FAIL_COND_V(count < 0 || count * 4 > len, ERR_INVALID_DATA);

			PoolVector<int> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<int>::Write w = data.write();
#if ZV_HOST_LITTLE_ENDIAN
				memcpy(w.ptr(), buf, (size_t)count * 4);
#else
				for (int32_t i = 0; i < count; i++) {
					w[i] = (int32_t)decode_uint32(buf + i * 4);
				}
#endif
			}
			r_variant = data;
			used += 4 + count * 4;
		} break;
		case Variant::POOL_REAL_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4), ERR_INVALID_DATA);
			FAIL_COND_V(count < 0 || count * 4 > len, ERR_INVALID_DATA);

			PoolVector<real_t> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<real_t>::Write w = data.write();
				_read_floats(w.ptr(), buf, count);
			}
			r_variant = data;
			used += 4 + count * 4;
		} break;
		case Variant::POOL_STRING_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			used += 4;
			// Every element takes at least 4 bytes.
			FAIL_COND_V(count < 0 || count > len / 4, ERR_INVALID_DATA);

			PoolVector<String> strings;
			if (count) {
				FAIL_COND_V(strings.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<String>::Write w = strings.write();
				for (int32_t i = 0; i < count; i++) {
					// The stored length counts the terminating zero, where the text ends.
					Error err = _decode_string(buf, len, used, w[i]);
					if (err != OK) {
						return err;
					}
				}
			}
			r_variant = strings;
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 2), ERR_INVALID_DATA);
			FAIL_COND_V(count < 0 || count * 4 * 2 > len, ERR_INVALID_DATA);

			PoolVector<Vector2> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Vector2>::Write w = data.write();
				_read_floats((float *)w.ptr(), buf, count * 2);
			}
			r_variant = data;
			used += 4 + count * 4 * 2;
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 3) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 3), ERR_INVALID_DATA);
			FAIL_COND_V(count < 0 || count * 4 * 3 > len, ERR_INVALID_DATA);

			PoolVector<Vector3> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Vector3>::Write w = data.write();
				_read_floats((float *)w.ptr(), buf, count * 3);
			}
			r_variant = data;
			used += 4 + count * 4 * 3;
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = (int32_t)decode_uint32(buf);
			buf += 4;
			len -= 4;
			FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 4), ERR_INVALID_DATA);
			FAIL_COND_V(count < 0 || count * 4 * 4 > len, ERR_INVALID_DATA);

			PoolVector<Color> data;
			if (count) {
				FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Color>::Write w = data.write();
				_read_floats((float *)w.ptr(), buf, count * 4);
			}
			r_variant = data;
			used += 4 + count * 4 * 4;
		} break;
		default: {
			FAIL_V(ERR_BUG);
		}
	}

	if (r_len) {
		*r_len = used;
	}
	return OK;
}

/* Base64 */

static const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

String base64_encode(const uint8_t *p_data, int p_len) {
	if (p_len <= 0) {
		return String();
	}
	FAIL_COND_V((int64_t)p_len > (int64_t)INT32_MAX / 4 * 3 - 3, String());
	const int out_len = (p_len + 2) / 3 * 4;
	String ret;
	FAIL_COND_V(ret.resize(out_len + 1) != OK, String());
	char32_t *w = ret.ptrw();
	int o = 0;
	int i = 0;
	for (; i + 2 < p_len; i += 3) {
		const uint32_t v = ((uint32_t)p_data[i] << 16) | ((uint32_t)p_data[i + 1] << 8) | p_data[i + 2];
		w[o++] = BASE64_ALPHABET[(v >> 18) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 12) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 6) & 63];
		w[o++] = BASE64_ALPHABET[v & 63];
	}
	if (i < p_len) {
		uint32_t v = (uint32_t)p_data[i] << 16;
		const bool two = i + 1 < p_len;
		if (two) {
			v |= (uint32_t)p_data[i + 1] << 8;
		}
		w[o++] = BASE64_ALPHABET[(v >> 18) & 63];
		w[o++] = BASE64_ALPHABET[(v >> 12) & 63];
		w[o++] = two ? BASE64_ALPHABET[(v >> 6) & 63] : U'=';
		w[o++] = U'=';
	}
	w[o] = 0;
	return ret;
}

static _FORCE_INLINE_ int _base64_value(char32_t p_char) {
	if (p_char >= 'A' && p_char <= 'Z') {
		return (int)(p_char - 'A');
	}
	if (p_char >= 'a' && p_char <= 'z') {
		return (int)(p_char - 'a') + 26;
	}
	if (p_char >= '0' && p_char <= '9') {
		return (int)(p_char - '0') + 52;
	}
	if (p_char == '+') {
		return 62;
	}
	if (p_char == '/') {
		return 63;
	}
	return -1;
}

Error base64_decode(const String &p_text, Vector<uint8_t> &r_data) {
	const int len = p_text.length();
	const char32_t *src = p_text.get_data();
	Vector<uint8_t> out;
	// Four characters give at most three bytes.
	FAIL_COND_V(out.resize(len / 4 * 3 + 3) != OK, ERR_OUT_OF_MEMORY);
	uint8_t *w = out.ptrw();
	int o = 0;
	uint32_t acc = 0;
	int have = 0;
	int padding = 0;
	for (int i = 0; i < len; i++) {
		const char32_t ch = src[i];
		if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
			continue;
		}
		if (ch == '=') {
			padding++;
			continue;
		}
		const int v = _base64_value(ch);
		if (v < 0 || padding) {
			return ERR_INVALID_DATA; // Outside the alphabet, or data after the padding.
		}
		acc = (acc << 6) | (uint32_t)v;
		if (++have == 4) {
			w[o++] = (acc >> 16) & 0xFF;
			w[o++] = (acc >> 8) & 0xFF;
			w[o++] = acc & 0xFF;
			acc = 0;
			have = 0;
		}
	}
	// A final group of two or three characters carries one or two bytes.
	if (have == 1 || padding > 2 || (padding && have + padding != 4)) {
		return ERR_INVALID_DATA;
	}
	if (have == 2) {
		w[o++] = (acc >> 4) & 0xFF;
	} else if (have == 3) {
		w[o++] = (acc >> 10) & 0xFF;
		w[o++] = (acc >> 2) & 0xFF;
	}
	FAIL_COND_V(out.resize(o) != OK, ERR_OUT_OF_MEMORY);
	r_data = out;
	return OK;
}

/* Marshalls */

Marshalls *Marshalls::singleton = nullptr;

String Marshalls::variant_to_base64(const Variant &p_var, bool p_full_objects) {
	int len = 0;
	Error err = encode_variant(p_var, nullptr, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, String(), "Error when trying to encode Variant.");
	Vector<uint8_t> buf;
	FAIL_COND_V(buf.resize(len) != OK, String());
	err = encode_variant_bounded(p_var, buf.ptrw(), len, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, String(), "Error when trying to encode Variant.");
	return base64_encode(buf.ptr(), len);
}

Variant Marshalls::base64_to_variant(const String &p_str, bool p_allow_objects) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, Variant(), "Invalid base64 text.");
	Variant v;
	err = decode_variant(v, buf.ptr(), buf.size(), nullptr, p_allow_objects);
	FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
	return v;
}

String Marshalls::raw_to_base64(const PoolVector<uint8_t> &p_arr) {
	PoolVector<uint8_t>::Read r = p_arr.read();
	return base64_encode(r.ptr(), p_arr.size());
}

PoolVector<uint8_t> Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, PoolVector<uint8_t>(), "Invalid base64 text.");
	PoolVector<uint8_t> ret;
	if (buf.size()) {
		FAIL_COND_V(ret.resize(buf.size()) != OK, PoolVector<uint8_t>());
		PoolVector<uint8_t>::Write w = ret.write();
		memcpy(w.ptr(), buf.ptr(), (size_t)buf.size());
	}
	return ret;
}

String Marshalls::utf8_to_base64(const String &p_str) {
	CharString cs = p_str.utf8();
	return base64_encode((const uint8_t *)cs.get_data(), cs.length());
}

String Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, String(), "Invalid base64 text.");
	String ret;
	if (buf.size() && ret.parse_utf8((const char *)buf.ptr(), buf.size())) {
		return String();
	}
	return ret;
}

void Marshalls::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("variant_to_base64", "variant", "full_objects"), &Marshalls::variant_to_base64, false);
	ClassDB::bind_method(ZV_METHOD("base64_to_variant", "base64_str", "allow_objects"), &Marshalls::base64_to_variant, false);
	ClassDB::bind_method(ZV_METHOD("raw_to_base64", "array"), &Marshalls::raw_to_base64);
	ClassDB::bind_method(ZV_METHOD("base64_to_raw", "base64_str"), &Marshalls::base64_to_raw);
	ClassDB::bind_method(ZV_METHOD("utf8_to_base64", "utf8_str"), &Marshalls::utf8_to_base64);
	ClassDB::bind_method(ZV_METHOD("base64_to_utf8", "base64_str"), &Marshalls::base64_to_utf8);
}

Marshalls::Marshalls() {
	if (!singleton) {
		singleton = this;
	}
}

Marshalls::~Marshalls() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
