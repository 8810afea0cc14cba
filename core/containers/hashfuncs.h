// Hash functions and the default hasher/comparator pair of the hash tables.
// Keys that compare equal must hash equally: floats fold -0.0 onto 0.0 and
// every NaN onto one canonical NaN before hashing, and the float comparator
// treats NaN as equal to NaN so such keys can be found again.
#pragma once

#include "core/typedefs.h"

#include <cmath>
#include <type_traits>

// Classic djb2 over a zero-terminated string.
static _FORCE_INLINE_ uint32_t hash_djb2(const char *p_cstr) {
	const unsigned char *chr = (const unsigned char *)p_cstr;
	uint32_t hash = 5381;
	uint32_t c;
	while ((c = *chr++)) {
		hash = ((hash << 5) + hash) + c; // hash * 33 + c
	}
	return hash;
}

static _FORCE_INLINE_ uint32_t hash_djb2_buffer(const uint8_t *p_buff, int p_len, uint32_t p_prev = 5381) {
	uint32_t hash = p_prev;
	for (int i = 0; i < p_len; i++) {
		hash = ((hash << 5) + hash) + p_buff[i];
	}
	return hash;
}

// One step of djb2, for chaining the hashes of several fields.
static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

static _FORCE_INLINE_ uint64_t hash_djb2_one_64(uint64_t p_in, uint64_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

// Reinterprets the bits of a value (float, pointer-sized int...) as an integer.
template <class T>
static _FORCE_INLINE_ uint32_t make_uint32_t(T p_in) {
	static_assert(sizeof(T) <= sizeof(uint32_t), "make_uint32_t needs a type of at most 32 bits");
	uint32_t out = 0;
	memcpy(&out, &p_in, sizeof(T));
	return out;
}

template <class T>
static _FORCE_INLINE_ uint64_t make_uint64_t(T p_in) {
	static_assert(sizeof(T) <= sizeof(uint64_t), "make_uint64_t needs a type of at most 64 bits");
	uint64_t out = 0;
	memcpy(&out, &p_in, sizeof(T));
	return out;
}

// Final avalanche of murmur3: every input bit affects every output bit, so
// keys that differ only in their high bits still spread over a power-of-two
// table that keeps only the low bits.
static _FORCE_INLINE_ uint32_t hash_fmix32(uint32_t h) {
	h ^= h >> 16;
	h *= 0x85ebca6b;
	h ^= h >> 13;
	h *= 0xc2b2ae35;
	h ^= h >> 16;
	return h;
}

// 64-bit integer to 32-bit hash (Thomas Wang's mix).
static _FORCE_INLINE_ uint32_t hash_one_uint64(uint64_t p_int) {
	uint64_t v = p_int;
	v = (~v) + (v << 18);
	v = v ^ (v >> 31);
	v = v * 21;
	v = v ^ (v >> 11);
	v = v + (v << 6);
	v = v ^ (v >> 22);
	return (uint32_t)v;
}

// Equal floats must give equal hashes: -0.0 == 0.0, and NaN keys are treated
// as one key by HashMapComparatorDefault.
static _FORCE_INLINE_ uint32_t hash_djb2_one_float(double p_in, uint32_t p_prev = 5381) {
	double v;
	if (p_in == 0.0) {
		v = 0.0;
	} else if (std::isnan(p_in)) {
		v = NAN;
	} else {
		v = p_in;
	}
	return ((p_prev << 5) + p_prev) + hash_one_uint64(make_uint64_t(v));
}

static _FORCE_INLINE_ uint32_t hash_murmur3_32(const void *p_key, int p_length, uint32_t p_seed = 0x7F07C65) {
	const uint8_t *data = (const uint8_t *)p_key;
	const int nblocks = p_length > 0 ? p_length / 4 : 0;
	const uint32_t c1 = 0xcc9e2d51;
	const uint32_t c2 = 0x1b873593;
	uint32_t h1 = p_seed;

	for (int i = 0; i < nblocks; i++) {
		uint32_t k1;
		memcpy(&k1, data + i * 4, 4); // Unaligned-safe load.
		k1 *= c1;
		k1 = (k1 << 15) | (k1 >> 17);
		k1 *= c2;
		h1 ^= k1;
		h1 = (h1 << 13) | (h1 >> 19);
		h1 = h1 * 5 + 0xe6546b64;
	}

	const uint8_t *tail = data + nblocks * 4;
	uint32_t k1 = 0;
	switch (p_length & 3) {
		case 3:
			k1 ^= (uint32_t)tail[2] << 16;
			[[fallthrough]];
		case 2:
			k1 ^= (uint32_t)tail[1] << 8;
			[[fallthrough]];
		case 1:
			k1 ^= tail[0];
			k1 *= c1;
			k1 = (k1 << 15) | (k1 >> 17);
			k1 *= c2;
			h1 ^= k1;
	}

	h1 ^= (uint32_t)(p_length > 0 ? p_length : 0);
	return hash_fmix32(h1);
}

struct HashMapHasherDefault {
	// C strings hash by content; a non-const one needs its own overload or the
	// pointer template below would take it and hash the address.
	static _FORCE_INLINE_ uint32_t hash(const char *p_cstr) { return hash_djb2(p_cstr); }
	static _FORCE_INLINE_ uint32_t hash(char *p_cstr) { return hash_djb2(p_cstr); }

	static _FORCE_INLINE_ uint32_t hash(bool p_int) { return p_int ? 1u : 0u; }
	static _FORCE_INLINE_ uint32_t hash(char p_int) { return hash_fmix32((uint32_t)(unsigned char)p_int); }
	static _FORCE_INLINE_ uint32_t hash(signed char p_int) { return hash_fmix32((uint32_t)(unsigned char)p_int); }
	static _FORCE_INLINE_ uint32_t hash(unsigned char p_int) { return hash_fmix32((uint32_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(wchar_t p_wchar) { return hash_fmix32((uint32_t)p_wchar); }
	static _FORCE_INLINE_ uint32_t hash(char16_t p_uchar) { return hash_fmix32((uint32_t)p_uchar); }
	static _FORCE_INLINE_ uint32_t hash(char32_t p_uchar) { return hash_fmix32((uint32_t)p_uchar); }
	static _FORCE_INLINE_ uint32_t hash(short p_int) { return hash_fmix32((uint32_t)(unsigned short)p_int); }
	static _FORCE_INLINE_ uint32_t hash(unsigned short p_int) { return hash_fmix32((uint32_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(int p_int) { return hash_fmix32((uint32_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(unsigned int p_int) { return hash_fmix32(p_int); }
	static _FORCE_INLINE_ uint32_t hash(long p_int) { return hash_one_uint64((uint64_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(unsigned long p_int) { return hash_one_uint64((uint64_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(long long p_int) { return hash_one_uint64((uint64_t)p_int); }
	static _FORCE_INLINE_ uint32_t hash(unsigned long long p_int) { return hash_one_uint64((uint64_t)p_int); }

	static _FORCE_INLINE_ uint32_t hash(float p_float) { return hash_djb2_one_float(p_float); }
	static _FORCE_INLINE_ uint32_t hash(double p_double) { return hash_djb2_one_float(p_double); }

	// More specialised than the fallback below, so pointers hash by address.
	template <class T>
	static _FORCE_INLINE_ uint32_t hash(T *p_pointer) { return hash_one_uint64((uint64_t)(uintptr_t)p_pointer); }

	// Everything else hashes itself (String, StringName, NodePath, Variant...);
	// enums hash as their underlying integer.
	template <class T>
	static _FORCE_INLINE_ uint32_t hash(const T &p_value) {
		if constexpr (std::is_enum_v<T>) {
			return hash((std::underlying_type_t<T>)p_value);
		} else {
			return p_value.hash();
		}
	}
};

template <class T>
struct HashMapComparatorDefault {
	static _FORCE_INLINE_ bool compare(const T &p_lhs, const T &p_rhs) { return p_lhs == p_rhs; }
};

// NaN never equals itself with ==, which would make a NaN key impossible to
// find or erase once inserted.
template <>
struct HashMapComparatorDefault<float> {
	static _FORCE_INLINE_ bool compare(float p_lhs, float p_rhs) {
		return (p_lhs == p_rhs) || (std::isnan(p_lhs) && std::isnan(p_rhs));
	}
};

template <>
struct HashMapComparatorDefault<double> {
	static _FORCE_INLINE_ bool compare(double p_lhs, double p_rhs) {
		return (p_lhs == p_rhs) || (std::isnan(p_lhs) && std::isnan(p_rhs));
	}
};
