// The binary value encoding. The encoder runs twice over a value: once with
// no buffer to measure it, once to write it. The decoder checks every length
// against the bytes left before it reads or allocates anything. Both walk a
// value with one step per kind of payload; the report texts quote the checks
// of those steps, so their variable names are part of what users see.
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

// A byte length, then n bytes, zero padding to 4: the body of every string.
[[nodiscard]] static Error _encode_padded_bytes(const char *p_bytes, int n, EncodeCursor &c, int64_t &r_len) {
	int pad = _pad4(n);
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4 + (int64_t)n + pad), ERR_BUG, "The value changed while it was being encoded.");
		encode_uint32((uint32_t)n, c.buf);
		if (n) {
			memcpy(c.buf + 4, p_bytes, (size_t)n);
		}
		memset(c.buf + 4 + n, 0, (size_t)pad);
		c.buf += 4 + n + pad;
	}
	r_len += 4 + n + pad;
	return OK;
}

// A string as UTF-8. A terminated one (the elements of string pool arrays)
// carries its zero byte inside the stated length.
[[nodiscard]] static Error _encode_string(const String &p_string, EncodeCursor &c, int64_t &r_len, bool p_terminated = false) {
	const int terminator = p_terminated ? 1 : 0;
	if (!c.writing()) {
		int n = p_string.utf8_byte_length() + terminator;
		r_len += 4 + n + _pad4(n);
		return OK;
	}
	CharString utf8 = p_string.utf8();
	// get_data() is "" for an empty text, so the terminator is always there.
	return _encode_padded_bytes(utf8.get_data(), utf8.length() + terminator, c, r_len);
}

// p_count floats of a math value.
[[nodiscard]] static Error _encode_floats(const float *p_floats, int p_count, EncodeCursor &c, int64_t &r_len) {
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4 * p_count), ERR_BUG, "The value changed while it was being encoded.");
		_write_floats(c.buf, p_floats, p_count);
		c.buf += 4 * p_count;
	}
	r_len += 4 * p_count;
	return OK;
}

[[nodiscard]] static Error _encode_u32(uint32_t p_value, EncodeCursor &c, int64_t &r_len) {
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(4), ERR_BUG, "The value changed while it was being encoded.");
		encode_uint32(p_value, c.buf);
		c.buf += 4;
	}
	r_len += 4;
	return OK;
}

[[nodiscard]] static Error _encode_u64(uint64_t p_value, EncodeCursor &c, int64_t &r_len) {
	if (c.writing()) {
		FAIL_COND_V_MSG(!c.fits(8), ERR_BUG, "The value changed while it was being encoded.");
		encode_uint64(p_value, c.buf);
		c.buf += 8;
	}
	r_len += 8;
	return OK;
}

// Pool arrays of plain elements: count, then the element bytes.
template <class T>
[[nodiscard]] static Error _encode_pool_floats(const PoolVector<T> &p_array, EncodeCursor &c, int64_t &r_len) {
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

// Bit 16 of the header: a 64-bit payload for numbers that need one, the id
// form for objects.
static uint32_t _header_flags(const Variant &p_variant, bool p_full_objects) {
	switch (p_variant.get_type()) {
		case Variant::INT: {
			int64_t v = p_variant;
			return (v < INT32_MIN || v > INT32_MAX) ? ENCODE_FLAG_64 : 0;
		}
		case Variant::REAL: {
			double d = p_variant;
			// NaN compares unequal to itself, so it travels as a double and keeps its bits.
			return ((double)(float)d != d) ? ENCODE_FLAG_64 : 0;
		}
		case Variant::OBJECT:
			return p_full_objects ? 0 : ENCODE_FLAG_OBJECT_AS_ID;
		default:
			return 0;
	}
}

[[nodiscard]] static Error _encode_number(const Variant &p_variant, uint32_t p_flags, EncodeCursor &c, int64_t &r_len) {
	if (p_variant.get_type() == Variant::INT) {
		int64_t v = p_variant;
		if (p_flags & ENCODE_FLAG_64) {
			return _encode_u64((uint64_t)v, c, r_len);
		}
		return _encode_u32((uint32_t)(int32_t)v, c, r_len);
	}
	double d = p_variant;
	if (p_flags & ENCODE_FLAG_64) {
		uint64_t bits;
		memcpy(&bits, &d, 8);
		return _encode_u64(bits, c, r_len);
	}
	float f = (float)d;
	return _encode_floats(&f, 1, c, r_len);
}

// The math values, which travel as fixed runs of 32-bit floats.
static bool _is_math_type(Variant::Type p_type) {
	switch (p_type) {
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::TRANSFORM2D:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::BASIS:
		case Variant::TRANSFORM:
		case Variant::COLOR:
			return true;
		default:
			return false;
	}
}

// Row by row.
static void _basis_to_floats(const Basis &p_basis, float *r_floats) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			r_floats[i * 3 + j] = p_basis.elements[i][j];
		}
	}
}

// The math values: fixed runs of 32-bit floats, whatever real_t is.
[[nodiscard]] static Error _encode_math(const Variant &p_variant, EncodeCursor &c, int64_t &r_len) {
	float f[12];
	int count = 0;
	auto put = [&](std::initializer_list<float> p_floats) {
		for (float v : p_floats) {
			f[count++] = v;
		}
	};
	switch (p_variant.get_type()) {
		case Variant::VECTOR2: {
			Vector2 v = p_variant;
			put({ v.x, v.y });
		} break;
		case Variant::RECT2: {
			Rect2 r = p_variant;
			put({ r.position.x, r.position.y, r.size.x, r.size.y });
		} break;
		case Variant::VECTOR3: {
			Vector3 v = p_variant;
			put({ v.x, v.y, v.z });
		} break;
		case Variant::TRANSFORM2D: {
			Transform2D t = p_variant;
			put({ t.elements[0].x, t.elements[0].y, t.elements[1].x, t.elements[1].y, t.elements[2].x, t.elements[2].y });
		} break;
		case Variant::PLANE: {
			Plane p = p_variant;
			put({ p.normal.x, p.normal.y, p.normal.z, p.d });
		} break;
		case Variant::QUAT: {
			Quat q = p_variant;
			put({ q.x, q.y, q.z, q.w });
		} break;
		case Variant::_AABB: {
			::AABB b = p_variant;
			put({ b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z });
		} break;
		case Variant::BASIS: {
			_basis_to_floats(p_variant.operator Basis(), f);
			count = 9;
		} break;
		case Variant::TRANSFORM: {
			Transform t = p_variant;
			_basis_to_floats(t.basis, f);
			count = 9;
			put({ t.origin.x, t.origin.y, t.origin.z });
		} break;
		case Variant::COLOR: {
			Color col = p_variant;
			put({ col.r, col.g, col.b, col.a });
		} break;
		default: {
			FAIL_V(ERR_BUG);
		}
	}
	return _encode_floats(f, count, c, r_len);
}

[[nodiscard]] static Error _encode_node_path(const NodePath &p_path, EncodeCursor &c, int64_t &r_len) {
	const int names = p_path.get_name_count();
	const int subnames = p_path.get_subname_count();
	// Bit 31 marks this layout; bit 0 of the flags an absolute path.
	Error err = _encode_u32((uint32_t)names | 0x80000000, c, r_len);
	if (err == OK) {
		err = _encode_u32((uint32_t)subnames, c, r_len);
	}
	if (err == OK) {
		err = _encode_u32(p_path.is_absolute() ? 1 : 0, c, r_len);
	}
	for (int i = 0; err == OK && i < names + subnames; i++) {
		err = _encode_string(i < names ? String(p_path.get_name(i)) : String(p_path.get_subname(i - names)), c, r_len);
	}
	return err;
}

[[nodiscard]] static Error _encode(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth);

// A nested value, with the alignment check every nested value gets.
[[nodiscard]] static _FORCE_INLINE_ Error _encode_nested(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	int64_t len = 0;
	Error err = _encode(p_variant, c, len, p_full_objects, p_depth + 1);
	if (err != OK) {
		return err;
	}
	FAIL_COND_V(len % 4, ERR_BUG);
	r_len += len;
	return OK;
}

[[nodiscard]] static Error _encode_object(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	Object *obj = p_variant.get_validated_object();
	if (!p_full_objects) {
		// The receiver gets the id only while the object lives; 0 means null.
		return _encode_u64(obj ? obj->get_instance_id() : 0, c, r_len);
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

// Entries in insertion order, each key then its value.
[[nodiscard]] static Error _encode_dictionary(const Dictionary &d, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	Error err = _encode_u32((uint32_t)d.size(), c, r_len);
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
	return OK;
}

[[nodiscard]] static Error _encode_array(const Array &a, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	const int count = a.size();
	Error err = _encode_u32((uint32_t)count, c, r_len);
	for (int i = 0; err == OK && i < count; i++) {
		err = _encode_nested(a.get(i), c, r_len, p_full_objects, p_depth);
	}
	return err;
}

[[nodiscard]] static Error _encode_pool_bytes(const PoolVector<uint8_t> &data, EncodeCursor &c, int64_t &r_len) {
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
	return OK;
}

[[nodiscard]] static Error _encode_pool_ints(const PoolVector<int> &data, EncodeCursor &c, int64_t &r_len) {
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
	return OK;
}

[[nodiscard]] static Error _encode_pool_strings(const PoolVector<String> &data, EncodeCursor &c, int64_t &r_len) {
	const int count = data.size();
	Error err = _encode_u32((uint32_t)count, c, r_len);
	if (err != OK || !count) {
		return err;
	}
	PoolVector<String>::Read r = data.read();
	for (int i = 0; err == OK && i < count; i++) {
		// Unlike a plain string, each element carries its terminating zero.
		err = _encode_string(r[i], c, r_len, true);
	}
	return err;
}

[[nodiscard]] static Error _encode(const Variant &p_variant, EncodeCursor &c, int64_t &r_len, bool p_full_objects, int p_depth) {
	// Containers may hold themselves; nesting this deep is refused instead of
	// recursing until the stack runs out.
	FAIL_COND_V_MSG(p_depth > ENCODING_MAX_DEPTH, ERR_INVALID_DATA, "Value nested too deeply to encode (a container that holds itself?).");

	const Variant::Type type = p_variant.get_type();
	const uint32_t flags = _header_flags(p_variant, p_full_objects);
	Error err = _encode_u32((uint32_t)type | flags, c, r_len);
	if (err != OK) {
		return err;
	}
	if (_is_math_type(type)) {
		return _encode_math(p_variant, c, r_len);
	}

	switch (type) {
		case Variant::NIL:
		case Variant::_RID: // An RID only means something inside this process.
			return OK;
		case Variant::BOOL:
			return _encode_u32(p_variant.operator bool() ? 1 : 0, c, r_len);
		case Variant::INT:
		case Variant::REAL:
			return _encode_number(p_variant, flags, c, r_len);
		case Variant::STRING:
			return _encode_string(p_variant.operator String(), c, r_len);
		case Variant::NODE_PATH:
			return _encode_node_path(p_variant, c, r_len);
		case Variant::OBJECT:
			return _encode_object(p_variant, c, r_len, p_full_objects, p_depth);
		case Variant::DICTIONARY:
			return _encode_dictionary(p_variant, c, r_len, p_full_objects, p_depth);
		case Variant::ARRAY:
			return _encode_array(p_variant, c, r_len, p_full_objects, p_depth);
		case Variant::POOL_BYTE_ARRAY:
			return _encode_pool_bytes(p_variant, c, r_len);
		case Variant::POOL_INT_ARRAY:
			return _encode_pool_ints(p_variant, c, r_len);
		case Variant::POOL_REAL_ARRAY:
			return _encode_pool_floats<real_t>(p_variant.operator PoolVector<real_t>(), c, r_len);
		case Variant::POOL_STRING_ARRAY:
			return _encode_pool_strings(p_variant, c, r_len);
		case Variant::POOL_VECTOR2_ARRAY:
			return _encode_pool_floats<Vector2>(p_variant.operator PoolVector<Vector2>(), c, r_len);
		case Variant::POOL_VECTOR3_ARRAY:
			return _encode_pool_floats<Vector3>(p_variant.operator PoolVector<Vector3>(), c, r_len);
		case Variant::POOL_COLOR_ARRAY:
			return _encode_pool_floats<Color>(p_variant.operator PoolVector<Color>(), c, r_len);
		default: {
			FAIL_V(ERR_BUG);
		}
	}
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

// Every decoding step reads from buf, of which len bytes are left, and adds
// what it consumed to r_used. Steps that read something after them take buf
// and len by reference and move them past what they read.

// A string: byte length, the UTF-8 bytes, padding.
[[nodiscard]] static Error _decode_string(const uint8_t *&buf, int &len, int &r_used, String &r_string) {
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

// One bad packet gives one report of what failed, however deep it sits: the
// failing check reports, the dictionary around it adds its "err != OK", and
// the containers further out pass the error up without a word. r_reported
// says whether a dictionary has spoken already.
[[nodiscard]] static Error _decode_value(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects, int p_depth, bool &r_reported);

// A nested value: moves buf and len past it.
[[nodiscard]] static Error _decode_nested(Variant &r_variant, const uint8_t *&buf, int &len, int &r_used, bool p_allow_objects, int p_depth, bool &r_reported) {
	int elem_used = 0;
	Error err = _decode_value(r_variant, buf, len, &elem_used, p_allow_objects, p_depth + 1, r_reported);
	if (err != OK) {
		return err;
	}
	buf += elem_used;
	len -= elem_used;
	r_used += elem_used;
	return OK;
}

[[nodiscard]] static Error _decode_number(Variant &r_variant, const uint8_t *buf, int len, int &r_used, uint32_t p_header) {
	const bool wide = p_header & ENCODE_FLAG_64;
	const bool is_int = (p_header & ENCODE_HEADER_TYPE_MASK) == Variant::INT;
	if (wide) {
		FAIL_COND_V(len < 8, ERR_INVALID_DATA);
		r_variant = is_int ? Variant((int64_t)decode_uint64(buf)) : Variant(decode_double(buf));
		r_used += 8;
		return OK;
	}
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	r_variant = is_int ? Variant((int32_t)decode_uint32(buf)) : Variant((double)decode_float(buf));
	r_used += 4;
	return OK;
}

static Basis _basis_from_floats(const float *p_floats) {
	Basis b;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			b.elements[i][j] = p_floats[i * 3 + j];
		}
	}
	return b;
}

// The math values: fixed runs of 32-bit floats, widened to real_t.
[[nodiscard]] static Error _decode_math(Variant &r_variant, const uint8_t *buf, int len, int &r_used, Variant::Type p_type) {
	// Checks that m_count floats are left (the report quotes "len < 4 * n"),
	// then reads them into f.
#define TAKE_FLOATS(m_count)                            \
	FAIL_COND_V(len < 4 * m_count, ERR_INVALID_DATA); \
	_read_floats(f, buf, m_count);                    \
	r_used += 4 * m_count

	float f[12];
	switch (p_type) {
		case Variant::VECTOR2:
			TAKE_FLOATS(2);
			r_variant = Vector2(f[0], f[1]);
			break;
		case Variant::RECT2:
			TAKE_FLOATS(4);
			r_variant = Rect2(f[0], f[1], f[2], f[3]);
			break;
		case Variant::VECTOR3:
			TAKE_FLOATS(3);
			r_variant = Vector3(f[0], f[1], f[2]);
			break;
		case Variant::TRANSFORM2D:
			TAKE_FLOATS(6);
			r_variant = Transform2D(f[0], f[1], f[2], f[3], f[4], f[5]);
			break;
		case Variant::PLANE:
			TAKE_FLOATS(4);
			r_variant = Plane(Vector3(f[0], f[1], f[2]), f[3]);
			break;
		case Variant::QUAT:
			TAKE_FLOATS(4);
			r_variant = Quat(f[0], f[1], f[2], f[3]);
			break;
		case Variant::_AABB:
			TAKE_FLOATS(6);
			r_variant = ::AABB(Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]));
			break;
		case Variant::BASIS:
			TAKE_FLOATS(9);
			r_variant = _basis_from_floats(f);
			break;
		case Variant::TRANSFORM:
			TAKE_FLOATS(12);
			r_variant = Transform(_basis_from_floats(f), Vector3(f[9], f[10], f[11]));
			break;
		case Variant::COLOR:
			TAKE_FLOATS(4);
			r_variant = Color(f[0], f[1], f[2], f[3]);
			break;
		default: {
			FAIL_V(ERR_BUG);
		}
	}
	return OK;
#undef TAKE_FLOATS
}

[[nodiscard]] static Error _decode_node_path(Variant &r_variant, const uint8_t *buf, int len, int &r_used) {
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
	r_used += 12;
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
		Error err = _decode_string(buf, len, r_used, str);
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

[[nodiscard]] static Error _decode_object_id(Variant &r_variant, const uint8_t *buf, int len, int &r_used) {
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

[[nodiscard]] static Error _decode_object(Variant &r_variant, const uint8_t *buf, int len, int &r_used, uint32_t p_header, bool p_allow_objects, int p_depth, bool &r_reported) {
	if (p_header & ENCODE_FLAG_OBJECT_AS_ID) {
		return _decode_object_id(r_variant, buf, len, r_used);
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
		err = _decode_value(value, buf, len, &used, true, p_depth + 1, r_reported);
		if (err != OK) {
			return err;
		}
		buf += used;
		len -= used;
		r_used += used;
		obj->set(str, value);
	}

	r_variant = guard.release();
	return OK;
}

[[nodiscard]] static Error _decode_dictionary(Variant &r_variant, const uint8_t *buf, int len, int &r_used, bool p_allow_objects, int p_depth, bool &r_reported) {
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const uint32_t count = decode_uint32(buf) & 0x7FFFFFFF;
	buf += 4;
	len -= 4;
	r_used += 4;
	// A key and a value take at least 8 bytes.
	FAIL_COND_V(count > (uint32_t)len / 8, ERR_INVALID_DATA);

	Dictionary d;
	for (uint32_t i = 0; i < count; i++) {
		Variant key;
		Variant value;
		Error err = _decode_nested(key, buf, len, r_used, p_allow_objects, p_depth, r_reported);
		if (err == OK) {
			err = _decode_nested(value, buf, len, r_used, p_allow_objects, p_depth, r_reported);
		}
		if (err != OK && r_reported) {
			return err; // A dictionary further in has said it.
		}
		r_reported = err != OK;
		FAIL_COND_V(err != OK, err);
		d[key] = value;
	}
	r_variant = d;
	return OK;
}

[[nodiscard]] static Error _decode_array(Variant &r_variant, const uint8_t *buf, int len, int &r_used, bool p_allow_objects, int p_depth, bool &r_reported) {
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const uint32_t count = decode_uint32(buf) & 0x7FFFFFFF;
	buf += 4;
	len -= 4;
	r_used += 4;
	// Every element takes at least 4 bytes.
	FAIL_COND_V(count > (uint32_t)len / 4, ERR_INVALID_DATA);

	Array a;
	FAIL_COND_V(a.resize((int)count) != OK, ERR_OUT_OF_MEMORY);
	for (uint32_t i = 0; i < count; i++) {
		Error err = _decode_nested(a[(int)i], buf, len, r_used, p_allow_objects, p_depth, r_reported);
		if (err != OK) {
			return err;
		}
	}
	r_variant = a;
	return OK;
}

[[nodiscard]] static Error _decode_pool_bytes(Variant &r_variant, const uint8_t *buf, int len, int &r_used) {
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
	r_used += 4 + count + MIN(_pad4(count), len - count);
	return OK;
}

// Both checks of a pool array of fixed-size elements before it allocates:
// the byte size must not overflow, and the bytes must be there. A macro
// because the reports quote the expressions, element size included.
#define FAIL_POOL_SIZE(m_elem_size)                                                                                                                   \
	FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)m_elem_size) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)m_elem_size), ERR_INVALID_DATA); \
	FAIL_COND_V(count < 0 || count * m_elem_size > len, ERR_INVALID_DATA)

// Pool arrays of 32-bit words: ints, reals, vectors and colours.
template <class T>
[[nodiscard]] static Error _decode_pool_words(Variant &r_variant, const uint8_t *buf, int len, int &r_used) {
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const int32_t count = (int32_t)decode_uint32(buf);
	buf += 4;
	len -= 4;
	if constexpr (sizeof(T) == 4) {
		FAIL_POOL_SIZE(4);
	} else if constexpr (sizeof(T) == 4 * 2) {
		FAIL_POOL_SIZE(4 * 2);
	} else if constexpr (sizeof(T) == 4 * 3) {
		FAIL_POOL_SIZE(4 * 3);
	} else {
		static_assert(sizeof(T) == 4 * 4, "pool elements are one to four words");
		FAIL_POOL_SIZE(4 * 4);
	}

	PoolVector<T> data;
	if (count) {
		FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
		typename PoolVector<T>::Write w = data.write();
#if ZV_HOST_LITTLE_ENDIAN
		memcpy((void *)w.ptr(), buf, (size_t)count * sizeof(T));
#else
		for (int32_t i = 0; i < count * (int32_t)(sizeof(T) / 4); i++) {
			uint32_t word = decode_uint32(buf + i * 4);
			memcpy((uint8_t *)w.ptr() + i * 4, &word, 4);
		}
#endif
	}
	r_variant = data;
	r_used += 4 + count * (int)sizeof(T);
	return OK;
}

#undef FAIL_POOL_SIZE

[[nodiscard]] static Error _decode_pool_strings(Variant &r_variant, const uint8_t *buf, int len, int &r_used) {
	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const int32_t count = (int32_t)decode_uint32(buf);
	buf += 4;
	len -= 4;
	r_used += 4;
	// Every element takes at least 4 bytes.
	FAIL_COND_V(count < 0 || count > len / 4, ERR_INVALID_DATA);

	PoolVector<String> strings;
	if (count) {
		FAIL_COND_V(strings.resize(count) != OK, ERR_OUT_OF_MEMORY);
		PoolVector<String>::Write w = strings.write();
		for (int32_t i = 0; i < count; i++) {
			// The stored length counts the terminating zero, where the text ends.
			Error err = _decode_string(buf, len, r_used, w[i]);
			if (err != OK) {
				return err;
			}
		}
	}
	r_variant = strings;
	return OK;
}

// One step per kind of payload, reading what follows the header. Each step
// assigns r_variant only once it has succeeded.
[[nodiscard]] static Error _decode_payload(Variant &r_variant, const uint8_t *buf, int len, int &r_used, uint32_t p_header, bool p_allow_objects, int p_depth, bool &r_reported) {
	const Variant::Type type = (Variant::Type)(p_header & ENCODE_HEADER_TYPE_MASK);
	if (_is_math_type(type)) {
		return _decode_math(r_variant, buf, len, r_used, type);
	}
	switch (type) {
		case Variant::NIL:
			r_variant = Variant();
			return OK;
		case Variant::BOOL:
			FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			r_variant = decode_uint32(buf) != 0;
			r_used += 4;
			return OK;
		case Variant::INT:
		case Variant::REAL:
			return _decode_number(r_variant, buf, len, r_used, p_header);
		case Variant::STRING: {
			String str;
			Error err = _decode_string(buf, len, r_used, str);
			if (err == OK) {
				r_variant = str;
			}
			return err;
		}
		case Variant::NODE_PATH:
			return _decode_node_path(r_variant, buf, len, r_used);
		case Variant::_RID:
			r_variant = ::RID();
			return OK;
		case Variant::OBJECT:
			return _decode_object(r_variant, buf, len, r_used, p_header, p_allow_objects, p_depth, r_reported);
		case Variant::DICTIONARY:
			return _decode_dictionary(r_variant, buf, len, r_used, p_allow_objects, p_depth, r_reported);
		case Variant::ARRAY:
			return _decode_array(r_variant, buf, len, r_used, p_allow_objects, p_depth, r_reported);
		case Variant::POOL_BYTE_ARRAY:
			return _decode_pool_bytes(r_variant, buf, len, r_used);
		case Variant::POOL_INT_ARRAY:
			return _decode_pool_words<int>(r_variant, buf, len, r_used);
		case Variant::POOL_REAL_ARRAY:
			return _decode_pool_words<real_t>(r_variant, buf, len, r_used);
		case Variant::POOL_STRING_ARRAY:
			return _decode_pool_strings(r_variant, buf, len, r_used);
		case Variant::POOL_VECTOR2_ARRAY:
			return _decode_pool_words<Vector2>(r_variant, buf, len, r_used);
		case Variant::POOL_VECTOR3_ARRAY:
			return _decode_pool_words<Vector3>(r_variant, buf, len, r_used);
		case Variant::POOL_COLOR_ARRAY:
			return _decode_pool_words<Color>(r_variant, buf, len, r_used);
		default: {
			FAIL_V(ERR_BUG);
		}
	}
}

[[nodiscard]] static Error _decode_value(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects, int p_depth, bool &r_reported) {
	const uint8_t *buf = p_buffer;
	int len = p_len;

	FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	FAIL_NULL_V(p_buffer, ERR_INVALID_PARAMETER);
	FAIL_COND_V_MSG(p_depth > ENCODING_MAX_DEPTH, ERR_INVALID_DATA, "Encoded value nested too deeply.");

	const uint32_t type = decode_uint32(buf);
	FAIL_COND_V((type & 0xFF) >= Variant::VARIANT_MAX, ERR_INVALID_DATA);

	// Bytes consumed; reported only on success.
	int used = 4;
	Error err = _decode_payload(r_variant, buf + 4, len - 4, used, type, p_allow_objects, p_depth, r_reported);
	if (err != OK) {
		return err;
	}
	if (r_len) {
		*r_len = used;
	}
	return OK;
}

Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects, int p_depth) {
	bool reported = false;
	return _decode_value(r_variant, p_buffer, p_len, r_len, p_allow_objects, p_depth, reported);
}
