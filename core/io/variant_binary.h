// The binary value encoding: every Variant as a compact little-endian byte
// string, used by network packets, debugger messages, settings files and the
// script helpers that turn values into bytes. Also the little-endian byte
// helpers that the encoder, the decoder and the peers share. Its base64 text
// form is in core/io/base64.h, the script-facing Marshalls in
// core/bind/marshalls.h.
//
// Each encoded value starts with a 32-bit header (type number in the low
// byte, bit 16 a per-type flag) and occupies a multiple of 4 bytes. The
// decoder is the first thing hostile input meets: it never reads past the
// length it is given, allocates only what the bytes it holds can justify,
// and refuses nesting deeper than ENCODING_MAX_DEPTH.
#pragma once

#include "core/object/reference.h"
#include "core/typedefs.h"
#include "core/variant/variant.h"

// Bit 16 of the header: a 64-bit payload for int and float, an instance id
// (rather than a full object) for Object.
#define ENCODE_FLAG_64 (1 << 16)
#define ENCODE_FLAG_OBJECT_AS_ID (1 << 16)
#define ENCODE_HEADER_TYPE_MASK 0xFF

// Containers nested deeper than this are refused by both directions; it
// matches what the recursive walks of Variant (hash, compare, text) accept.
static constexpr int ENCODING_MAX_DEPTH = Variant::MAX_RECURSION_DEPTH;

// The host is little-endian on every platform the engine builds for; the
// shift forms below keep the helpers correct elsewhere too.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZV_HOST_LITTLE_ENDIAN 1
#else
#define ZV_HOST_LITTLE_ENDIAN 0
#endif

// Writers return the number of bytes written.
static _FORCE_INLINE_ unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	memcpy(p_arr, &p_uint, 2);
#else
	p_arr[0] = p_uint & 0xFF;
	p_arr[1] = (p_uint >> 8) & 0xFF;
#endif
	return 2;
}

static _FORCE_INLINE_ unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	memcpy(p_arr, &p_uint, 4);
#else
	for (int i = 0; i < 4; i++) {
		p_arr[i] = (p_uint >> (i * 8)) & 0xFF;
	}
#endif
	return 4;
}

static _FORCE_INLINE_ unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	memcpy(p_arr, &p_uint, 8);
#else
	for (int i = 0; i < 8; i++) {
		p_arr[i] = (p_uint >> (i * 8)) & 0xFF;
	}
#endif
	return 8;
}

static _FORCE_INLINE_ unsigned int encode_float(float p_float, uint8_t *p_arr) {
	uint32_t bits;
	memcpy(&bits, &p_float, 4);
	return encode_uint32(bits, p_arr);
}

static _FORCE_INLINE_ unsigned int encode_double(double p_double, uint8_t *p_arr) {
	uint64_t bits;
	memcpy(&bits, &p_double, 8);
	return encode_uint64(bits, p_arr);
}

static _FORCE_INLINE_ uint16_t decode_uint16(const uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	uint16_t u;
	memcpy(&u, p_arr, 2);
	return u;
#else
	return (uint16_t)(p_arr[0] | (p_arr[1] << 8));
#endif
}

static _FORCE_INLINE_ uint32_t decode_uint32(const uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	uint32_t u;
	memcpy(&u, p_arr, 4);
	return u;
#else
	uint32_t u = 0;
	for (int i = 3; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
#endif
}

static _FORCE_INLINE_ uint64_t decode_uint64(const uint8_t *p_arr) {
#if ZV_HOST_LITTLE_ENDIAN
	uint64_t u;
	memcpy(&u, p_arr, 8);
	return u;
#else
	uint64_t u = 0;
	for (int i = 7; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
#endif
}

static _FORCE_INLINE_ float decode_float(const uint8_t *p_arr) {
	uint32_t bits = decode_uint32(p_arr);
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

static _FORCE_INLINE_ double decode_double(const uint8_t *p_arr) {
	uint64_t bits = decode_uint64(p_arr);
	double d;
	memcpy(&d, &bits, 8);
	return d;
}

// Copies the bytes of p_string and its terminating zero to p_data (when not
// null); returns how many bytes that is, the terminator included.
static inline int encode_cstring(const char *p_string, uint8_t *p_data) {
	int len = 0;
	while (p_string[len]) {
		if (p_data) {
			p_data[len] = (uint8_t)p_string[len];
		}
		len++;
	}
	if (p_data) {
		p_data[len] = 0;
	}
	return len + 1;
}

// Reads a zero-terminated byte string from at most p_max_len bytes into
// r_string (one character per byte). Returns the bytes used, terminator
// included, or -1 when no terminator lies within p_max_len.
static inline int decode_cstring(const uint8_t *p_data, int p_max_len, String &r_string) {
	for (int i = 0; i < p_max_len; i++) {
		if (p_data[i] == 0) {
			r_string = String((const char *)p_data, i);
			return i + 1;
		}
	}
	return -1;
}

// What an Object encoded as an id decodes to: the receiver decides how (and
// whether) to resolve the id, for example the remote debugger.
class EncodedObjectAsID : public Reference {
	ZVCLASS(EncodedObjectAsID, Reference);

	ObjectID id = 0;

protected:
	static void _bind_methods();

public:
	void set_object_id(ObjectID p_id) { id = p_id; }
	ObjectID get_object_id() const { return id; }

	EncodedObjectAsID() {}
};

// With a null r_buffer only measures: r_len gets the size of the encoding.
// With a buffer (sized by a measuring pass) writes it and sets r_len to the
// bytes written. Objects go as instance ids unless p_full_objects.
[[nodiscard]] Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len, bool p_full_objects = false, int p_depth = 0);
// The writing pass with the buffer's capacity known: a value that has grown
// since it was measured (a full object's getter may return anything) fails
// with ERR_BUG instead of writing past p_capacity. A negative capacity means
// unknown, as in encode_variant.
[[nodiscard]] Error encode_variant_bounded(const Variant &p_variant, uint8_t *r_buffer, int p_capacity, int &r_len, bool p_full_objects = false, int p_depth = 0);

// Reads one value from at most p_len bytes. On failure r_variant is left as
// it was. r_len (when given) gets the bytes consumed. Full objects are only
// accepted (and only then is any class created) with p_allow_objects.
[[nodiscard]] Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr, bool p_allow_objects = false, int p_depth = 0);
