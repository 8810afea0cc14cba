// VariantWriter: values to the text notation VariantParser reads.
#include "core/io/variant_parser.h"

#include "core/io/variant_text_numbers.h"

#include <charconv>
#include <cmath>

namespace {

// Collects the text; with a store function it hands the text over in chunks
// instead of one call per piece.
struct WriteContext {
	static constexpr int FLUSH_LENGTH = 4096;

	String out;
	VariantWriter::StoreStringFunc store = nullptr;
	void *store_ud = nullptr;
	VariantWriter::EncodeResourceFunc encode = nullptr;
	void *encode_ud = nullptr;
	Error err = OK;

	_FORCE_INLINE_ void put(const char *p_text) {
		out += p_text;
		_maybe_flush();
	}
	_FORCE_INLINE_ void put(const String &p_text) {
		out += p_text;
		_maybe_flush();
	}
	// ASCII bytes or code points, appended in place without a temporary.
	void put_ascii(const char *p_text, int p_len) {
		char32_t *dst = _grow(p_len);
		if (dst) {
			for (int i = 0; i < p_len; i++) {
				dst[i] = (uint8_t)p_text[i];
			}
		}
	}
	void put_chars(const char32_t *p_chars, int p_len) {
		char32_t *dst = _grow(p_len);
		if (dst) {
			memcpy(dst, p_chars, sizeof(char32_t) * (size_t)p_len);
		}
	}
	void end_piece() { _maybe_flush(); }
	// Room for p_len more characters at the end (terminated), or null.
	char32_t *_grow(int p_len) {
		if (p_len <= 0) {
			return nullptr;
		}
		const int len = out.length();
		if (out.resize(len + p_len + 1) != OK) {
			err = ERR_OUT_OF_MEMORY;
			return nullptr;
		}
		char32_t *dst = out.ptrw();
		dst[len + p_len] = 0;
		return dst + len;
	}
	_FORCE_INLINE_ void _maybe_flush() {
		if (store && out.length() >= FLUSH_LENGTH) {
			flush();
		}
	}
	void flush() {
		if (!store || out.is_empty()) {
			return;
		}
		if (err == OK) {
			err = store(store_ud, out);
		}
		out = String();
	}
};

} // namespace

// Shortest "%.Ng" text with N >= 6 that reads back (through the reader's own
// conversion) to exactly the value. Six digits is the "%lg" form; more are
// used only where six would lose the number.
template <class T>
static int format_real_digits(T p_value, char *r_buf, int p_size) {
	constexpr int MAX_DIGITS = std::is_same_v<T, float> ? 9 : 17;
	// The shortest form in scientific notation has exactly the significant
	// digits the value needs (the fixed form may spell out exact integer
	// digits instead).
	char shortest[64];
	std::to_chars_result sr = std::to_chars(shortest, shortest + sizeof(shortest), p_value, std::chars_format::scientific);
	int significant = 0;
	for (const char *p = shortest; p < sr.ptr && *p != 'e'; p++) {
		if (*p >= '0' && *p <= '9') {
			significant++;
		}
	}
	significant = CLAMP(significant, 6, MAX_DIGITS);

	int len = 0;
	for (int digits = significant; digits <= MAX_DIGITS; digits++) {
		std::to_chars_result r = std::to_chars(r_buf, r_buf + p_size, p_value, std::chars_format::general, digits);
		len = (int)(r.ptr - r_buf);
		double back = text_to_real(r_buf, r.ptr);
		bool same;
		if constexpr (std::is_same_v<T, float>) {
			same = narrow_to_real32(back) == p_value;
		} else {
			same = back == p_value;
		}
		if (same) {
			break;
		}
	}
	return len;
}

// Zero (either sign) is "0". Negative infinity has no word in the notation
// ("-inf" reads as 0 followed by inf), so it is written as a number that
// overflows back to it. Returns the length written to r_buf (64 bytes).
static int format_real(double p_value, bool p_single, char *r_buf) {
	const char *word = nullptr;
	if (p_value == 0) {
		word = "0";
	} else if (std::isnan(p_value)) {
		word = "nan";
	} else if (std::isinf(p_value)) {
		word = p_value > 0 ? "inf" : "-1e+999";
	}
	if (word) {
		int len = (int)strlen(word);
		memcpy(r_buf, word, (size_t)len);
		return len;
	}
	return p_single ? format_real_digits<float>((float)p_value, r_buf, 64) : format_real_digits<double>(p_value, r_buf, 64);
}

String VariantWriter::real_to_text(double p_real, bool p_single) {
	char buf[64];
	int len = format_real(p_real, p_single, buf);
	return String(buf, len);
}

// The plain string rule: between double quotes, backslashes and double
// quotes escaped, everything else as it is (a zero, which would end the
// text, as \u0000).
static void put_plain_string(WriteContext &ctx, const String &p_string) {
	ctx.put_ascii("\"", 1);
	const char32_t *s = p_string.get_data();
	const int len = p_string.length();
	int run = 0;
	for (int i = 0; i < len; i++) {
		char32_t c = s[i];
		if (c != '\\' && c != '"' && c != 0) {
			continue;
		}
		ctx.put_chars(s + run, i - run);
		if (c == 0) {
			ctx.put_ascii("\\u0000", 6);
		} else {
			const char esc[2] = { '\\', (char)c };
			ctx.put_ascii(esc, 2);
		}
		run = i + 1;
	}
	ctx.put_chars(s + run, len - run);
	ctx.put_ascii("\"", 1);
	ctx.end_piece();
}

// The full escape rule of node paths and string arrays, between double
// quotes. Bell and vertical tab are written as \u escapes: the reader turns
// \a and \v into the letters.
static void put_full_string(WriteContext &ctx, const String &p_string) {
	ctx.put_ascii("\"", 1);
	const char32_t *s = p_string.get_data();
	const int len = p_string.length();
	int run = 0;
	for (int i = 0; i < len; i++) {
		const char *esc;
		switch (s[i]) {
			case '\\':
				esc = "\\\\";
				break;
			case 0:
				esc = "\\u0000";
				break;
			case 7:
				esc = "\\u0007";
				break;
			case 8:
				esc = "\\b";
				break;
			case 12:
				esc = "\\f";
				break;
			case 10:
				esc = "\\n";
				break;
			case 13:
				esc = "\\r";
				break;
			case 9:
				esc = "\\t";
				break;
			case 11:
				esc = "\\u000b";
				break;
			case '\'':
				esc = "\\'";
				break;
			case '?':
				esc = "\\?";
				break;
			case '"':
				esc = "\\\"";
				break;
			default:
				continue;
		}
		ctx.put_chars(s + run, i - run);
		ctx.put_ascii(esc, (int)strlen(esc));
		run = i + 1;
	}
	ctx.put_chars(s + run, len - run);
	ctx.put_ascii("\"", 1);
	ctx.end_piece();
}

// Numbers inside one value: ", " between them, no ".0".
static void put_components(WriteContext &ctx, const float *p_values, int p_count) {
	for (int i = 0; i < p_count; i++) {
		if (i > 0) {
			ctx.put(", ");
		}
		char buf[64];
		ctx.put_ascii(buf, format_real(p_values[i], true, buf));
	}
}

static void put_math(WriteContext &ctx, const char *p_prefix, std::initializer_list<float> p_values) {
	ctx.put(p_prefix);
	put_components(ctx, p_values.begin(), (int)p_values.size());
	ctx.put(" )");
}

// Dictionary keys in the variant order, with NaN reals after the other reals.
// Keys the order cannot tell apart (two dictionaries, two colours) keep their
// insertion order, so text that is read and written again comes out the same.
struct OrderedKey {
	const Variant *key;
	const Variant *value;
	int index;
};

struct KeyOrder {
	static _FORCE_INLINE_ bool less(const Variant &p_a, const Variant &p_b) {
		if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::REAL) {
			double a = p_a;
			double b = p_b;
			if (std::isnan(a) || std::isnan(b)) {
				return !std::isnan(a) && std::isnan(b);
			}
			return a < b;
		}
		return p_a < p_b;
	}
	_FORCE_INLINE_ bool operator()(const OrderedKey &p_a, const OrderedKey &p_b) const {
		if (less(*p_a.key, *p_b.key)) {
			return true;
		}
		if (less(*p_b.key, *p_a.key)) {
			return false;
		}
		return p_a.index < p_b.index;
	}
};

[[nodiscard]] static Error write_value(WriteContext &ctx, const Variant &p_variant, int p_depth);

// Containers nest as deep as the reader accepts; deeper values (and values
// that hold themselves) stop the writer with an error.
static bool enter_container(WriteContext &ctx, int p_depth) {
	if (unlikely(p_depth >= VariantParser::MAX_NESTING_DEPTH)) {
		ctx.err = ERR_INVALID_DATA;
		PRINT_ERR("Value nested more than 1024 levels deep; it is not written.");
		return false;
	}
	return true;
}

static void write_object(WriteContext &ctx, const Variant &p_variant, int p_depth) {
	Object *obj = p_variant.get_validated_object();
	if (!obj) {
		ctx.put("null");
		return;
	}
	if (Resource *res_ptr = Object::cast_to<Resource>(obj)) {
		RES res = Ref<Resource>(p_variant);
		if (ctx.encode && res.is_valid()) {
			String text = ctx.encode(ctx.encode_ud, res);
			if (!text.is_empty()) {
				ctx.put(text);
				return;
			}
		}
		const String path = res_ptr->get_path();
		if (path.begins_with("res://") && path.find("::") == -1) {
			ctx.put("Resource( ");
			put_plain_string(ctx, path);
			ctx.put(")");
			return;
		}
	}
	ctx.put("Object(" + obj->get_class() + ",");
	List<PropertyInfo> props;
	obj->get_property_list(&props);
	bool first = true;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_SCRIPT_VARIABLE))) {
			continue;
		}
		if (!first) {
			ctx.put(",");
		}
		first = false;
		put_plain_string(ctx, pi.name);
		ctx.put(":");
		if (write_value(ctx, obj->get(pi.name), p_depth) != OK) {
			return;
		}
	}
	ctx.put(")\n");
}

template <class T>
static void write_int_pool(WriteContext &ctx, const char *p_prefix, const Variant &p_variant) {
	PoolVector<T> data = p_variant;
	typename PoolVector<T>::Read r = data.read();
	ctx.put(p_prefix);
	char buf[32];
	for (int i = 0; i < r.size(); i++) {
		if (i > 0) {
			ctx.put(", ");
		}
		std::to_chars_result res = std::to_chars(buf, buf + sizeof(buf), (int64_t)r[i]);
		*res.ptr = 0;
		ctx.put(buf);
	}
	ctx.put(" )");
}

// Pools of float structures: every component of every element in order.
template <class T>
static void write_float_pool(WriteContext &ctx, const char *p_prefix, const Variant &p_variant, int p_components) {
	PoolVector<T> data = p_variant;
	typename PoolVector<T>::Read r = data.read();
	ctx.put(p_prefix);
	static_assert(sizeof(T) % sizeof(float) == 0, "pool element must be made of floats");
	const float *f = (const float *)r.ptr();
	put_components(ctx, f, r.size() * p_components);
	ctx.put(" )");
}

[[nodiscard]] static Error write_value(WriteContext &ctx, const Variant &p_variant, int p_depth) {
	if (ctx.err != OK) {
		return ctx.err;
	}
	switch (p_variant.get_type()) {
		case Variant::NIL:
			ctx.put("null");
			break;
		case Variant::BOOL:
			ctx.put(bool(p_variant) ? "true" : "false");
			break;
		case Variant::INT: {
			char buf[32];
			std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), (int64_t)p_variant);
			*r.ptr = 0;
			ctx.put(buf);
		} break;
		case Variant::REAL: {
			char buf[64];
			int len = format_real((double)p_variant, false, buf);
			buf[len] = 0;
			ctx.put_ascii(buf, len);
			if (strcmp(buf, "inf") != 0 && strcmp(buf, "nan") != 0 && !strchr(buf, '.') && !strchr(buf, 'e')) {
				ctx.put_ascii(".0", 2);
			}
			ctx.end_piece();
		} break;
		case Variant::STRING:
			put_plain_string(ctx, p_variant);
			break;
		case Variant::VECTOR2: {
			Vector2 v = p_variant;
			put_math(ctx, "Vector2( ", { v.x, v.y });
		} break;
		case Variant::RECT2: {
			Rect2 r = p_variant;
			put_math(ctx, "Rect2( ", { r.position.x, r.position.y, r.size.x, r.size.y });
		} break;
		case Variant::VECTOR3: {
			Vector3 v = p_variant;
			put_math(ctx, "Vector3( ", { v.x, v.y, v.z });
		} break;
		case Variant::TRANSFORM2D: {
			Transform2D m = p_variant;
			put_math(ctx, "Transform2D( ", { m.elements[0].x, m.elements[0].y, m.elements[1].x, m.elements[1].y, m.elements[2].x, m.elements[2].y });
		} break;
		case Variant::PLANE: {
			Plane p = p_variant;
			put_math(ctx, "Plane( ", { p.normal.x, p.normal.y, p.normal.z, p.d });
		} break;
		case Variant::QUAT: {
			Quat q = p_variant;
			put_math(ctx, "Quat( ", { q.x, q.y, q.z, q.w });
		} break;
		case Variant::_AABB: {
			AABB a = p_variant;
			put_math(ctx, "AABB( ", { a.position.x, a.position.y, a.position.z, a.size.x, a.size.y, a.size.z });
		} break;
		case Variant::BASIS: {
			Basis b = p_variant;
			put_math(ctx, "Basis( ", { b.elements[0].x, b.elements[0].y, b.elements[0].z, b.elements[1].x, b.elements[1].y, b.elements[1].z, b.elements[2].x, b.elements[2].y, b.elements[2].z });
		} break;
		case Variant::TRANSFORM: {
			Transform t = p_variant;
			const Basis &b = t.basis;
			put_math(ctx, "Transform( ", { b.elements[0].x, b.elements[0].y, b.elements[0].z, b.elements[1].x, b.elements[1].y, b.elements[1].z, b.elements[2].x, b.elements[2].y, b.elements[2].z, t.origin.x, t.origin.y, t.origin.z });
		} break;
		case Variant::COLOR: {
			Color c = p_variant;
			put_math(ctx, "Color( ", { c.r, c.g, c.b, c.a });
		} break;
		case Variant::NODE_PATH:
			ctx.put("NodePath(");
			put_full_string(ctx, String(NodePath(p_variant)));
			ctx.put(")");
			break;
		case Variant::_RID:
			// A handle means nothing outside this process; null keeps the
			// text readable where it would otherwise leave a bare "key=".
			ctx.put("null");
			break;
		case Variant::OBJECT:
			if (enter_container(ctx, p_depth)) {
				write_object(ctx, p_variant, p_depth + 1);
			}
			break;
		case Variant::DICTIONARY: {
			if (!enter_container(ctx, p_depth)) {
				break;
			}
			const Dictionary dict = p_variant;
			// The entries stay alive in the dictionary while they are written.
			// Values are taken during the walk: a key whose contents changed
			// since it was stored would not find its value again by hash.
			Vector<OrderedKey> keys;
			int index = 0;
			for (const Variant *k = dict.next(nullptr); k; k = dict.next(k)) {
				keys.push_back({ k, dict.getptr(*k), index++ });
			}
			keys.sort_custom<KeyOrder>();
			ctx.put("{\n");
			for (int i = 0; i < keys.size(); i++) {
				if (i > 0) {
					ctx.put(",\n");
				}
				const Variant &key = *keys[i].key;
				if (write_value(ctx, key, p_depth + 1) != OK) {
					return ctx.err;
				}
				ctx.put(": ");
				if (write_value(ctx, *keys[i].value, p_depth + 1) != OK) {
					return ctx.err;
				}
			}
			ctx.put("\n}");
		} break;
		case Variant::ARRAY: {
			if (!enter_container(ctx, p_depth)) {
				break;
			}
			Array array = p_variant;
			ctx.put("[ ");
			for (int i = 0; i < array.size(); i++) {
				if (i > 0) {
					ctx.put(", ");
				}
				if (write_value(ctx, array[i], p_depth + 1) != OK) {
					return ctx.err;
				}
			}
			ctx.put(" ]");
		} break;
		case Variant::POOL_BYTE_ARRAY:
			write_int_pool<uint8_t>(ctx, "PoolByteArray( ", p_variant);
			break;
		case Variant::POOL_INT_ARRAY:
			write_int_pool<int>(ctx, "PoolIntArray( ", p_variant);
			break;
		case Variant::POOL_REAL_ARRAY:
			write_float_pool<real_t>(ctx, "PoolRealArray( ", p_variant, 1);
			break;
		case Variant::POOL_STRING_ARRAY: {
			PoolVector<String> data = p_variant;
			PoolVector<String>::Read r = data.read();
			ctx.put("PoolStringArray( ");
			for (int i = 0; i < r.size(); i++) {
				if (i > 0) {
					ctx.put(", ");
				}
				put_full_string(ctx, r[i]);
			}
			ctx.put(" )");
		} break;
		case Variant::POOL_VECTOR2_ARRAY:
			write_float_pool<Vector2>(ctx, "PoolVector2Array( ", p_variant, 2);
			break;
		case Variant::POOL_VECTOR3_ARRAY:
			write_float_pool<Vector3>(ctx, "PoolVector3Array( ", p_variant, 3);
			break;
		case Variant::POOL_COLOR_ARRAY:
			write_float_pool<Color>(ctx, "PoolColorArray( ", p_variant, 4);
			break;
		default:
			break;
	}
	return ctx.err;
}

Error VariantWriter::write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	FAIL_NULL_V(p_store_string_func, ERR_INVALID_PARAMETER);
	WriteContext ctx;
	ctx.store = p_store_string_func;
	ctx.store_ud = p_store_string_ud;
	ctx.encode = p_encode_res_func;
	ctx.encode_ud = p_encode_res_ud;
	Error err = write_value(ctx, p_variant, 0);
	if (err == OK) {
		ctx.flush();
	}
	return err != OK ? err : ctx.err;
}

Error VariantWriter::write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	WriteContext ctx;
	ctx.encode = p_encode_res_func;
	ctx.encode_ud = p_encode_res_ud;
	Error err = write_value(ctx, p_variant, 0);
	if (err != OK) {
		r_string = String();
		return err;
	}
	r_string = ctx.out;
	return OK;
}
