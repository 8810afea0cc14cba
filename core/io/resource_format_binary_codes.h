// The words of the binary resource format shared by its reader and its
// writer: value and object codes, versions, and the byte-order helpers.
#pragma once

#include "core/config/project_settings.h"
#include "core/string/string.h"

#include <cstdint>

namespace resource_binary {

// Type codes of stored values; their own numbering, unrelated to the
// binary variant encoding of the network.
enum {
	VARIANT_NIL = 1,
	VARIANT_BOOL = 2,
	VARIANT_INT = 3,
	VARIANT_REAL = 4,
	VARIANT_STRING = 5,
	VARIANT_VECTOR2 = 10,
	VARIANT_RECT2 = 11,
	VARIANT_VECTOR3 = 12,
	VARIANT_PLANE = 13,
	VARIANT_QUAT = 14,
	VARIANT_AABB = 15,
	VARIANT_MATRIX3 = 16,
	VARIANT_TRANSFORM = 17,
	VARIANT_MATRIX32 = 18,
	VARIANT_COLOR = 20,
	VARIANT_IMAGE = 21,
	VARIANT_NODE_PATH = 22,
	VARIANT_RID = 23,
	VARIANT_OBJECT = 24,
	VARIANT_DICTIONARY = 26,
	VARIANT_ARRAY = 30,
	VARIANT_RAW_ARRAY = 31,
	VARIANT_INT_ARRAY = 32,
	VARIANT_REAL_ARRAY = 33,
	VARIANT_STRING_ARRAY = 34,
	VARIANT_VECTOR3_ARRAY = 35,
	VARIANT_COLOR_ARRAY = 36,
	VARIANT_VECTOR2_ARRAY = 37,
	VARIANT_INT64 = 40,
	VARIANT_DOUBLE = 41,
};

enum {
	OBJECT_EMPTY = 0,
	OBJECT_EXTERNAL_RESOURCE = 1,
	OBJECT_INTERNAL_RESOURCE = 2,
	OBJECT_EXTERNAL_RESOURCE_INDEX = 3,
};

enum {
	IMAGE_ENCODING_EMPTY = 0,
	IMAGE_ENCODING_RAW = 1,
	IMAGE_ENCODING_LOSSLESS = 2,
	IMAGE_ENCODING_LOSSY = 3,
};

constexpr uint32_t VERSION_MAJOR = 3;
constexpr uint32_t VERSION_MINOR = 2;
constexpr uint32_t FORMAT_VERSION = 3;
// Files older than this cannot have their dependencies renamed.
constexpr uint32_t FORMAT_VERSION_CAN_RENAME_DEPS = 1;
// Older files stored a node path's property as one more sub-name.
constexpr uint32_t FORMAT_VERSION_NO_NODEPATH_PROPERTY = 3;
constexpr int RESERVED_FIELDS = 14;
constexpr uint32_t INLINE_NAME_BIT = 0x80000000;
constexpr uint32_t COUNT_MASK = 0x7FFFFFFF;
// Bulk arrays are read in pieces that grow with what has already arrived,
// so a count that a compressed file only pretends to hold never turns
// into one huge allocation.
constexpr uint32_t POOL_FIRST_CHUNK = 1 << 16;

inline uint32_t swap32(uint32_t p_v) {
	return __builtin_bswap32(p_v);
}

inline uint64_t swap64(uint64_t p_v) {
	return __builtin_bswap64(p_v);
}

inline String localize(const String &p_path) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	return ps ? ps->localize_path(p_path) : p_path;
}

} // namespace resource_binary
