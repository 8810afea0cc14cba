// Basic types and small helpers shared by every layer.
// real_t is the float type of the math value types: single precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

typedef float real_t;

#define ZV_VERSION_MAJOR 1
#define ZV_VERSION_MINOR 0
#define ZV_VERSION_PATCH 0
#define ZV_VERSION_STATUS "stable"
#define ZV_VERSION_BUILD "server"
// Full version string printed by --version and the banner.
#define ZV_VERSION_FULL "1.0.0.stable.server"
#define ZV_VERSION_WEBSITE "https://zarvo.example.org"

#define _FORCE_INLINE_ __attribute__((always_inline)) inline
#define _NO_INLINE_ __attribute__((noinline))

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

template <class T>
constexpr const T &MIN(const T &a, const T &b) { return b < a ? b : a; }
template <class T>
constexpr const T &MAX(const T &a, const T &b) { return a < b ? b : a; }
template <class T>
constexpr T CLAMP(const T &v, const T &lo, const T &hi) { return v < lo ? lo : (hi < v ? hi : v); }
template <class T>
constexpr T ABS(T v) { return v < 0 ? -v : v; }
template <class T>
constexpr int SGN(T v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

template <class T>
inline void SWAP(T &a, T &b) {
	T tmp = std::move(a);
	a = std::move(b);
	b = std::move(tmp);
}

// Smallest power of two that is >= x (0 stays 0).
static inline uint32_t next_power_of_2(uint32_t x) {
	if (x <= 1) {
		return x;
	}
	const uint32_t shift = 32 - (uint32_t)__builtin_clz(x - 1);
	return shift >= 32 ? 0 : 1u << shift; // Past 2^31 there is none: 0, as before.
}

// Position of the highest set bit plus one (0 for 0).
static inline uint32_t nearest_shift(uint32_t p_number) {
	for (int i = 30; i >= 0; i--) {
		if (p_number & (1u << i)) {
			return i + 1;
		}
	}
	return 0;
}

// Compare functor used by the ordered containers and SortArray.
template <class T>
struct Comparator {
	_FORCE_INLINE_ bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};

// Two values travelling together (name and value lists of the script and
// debugger interfaces).
template <class F, class S>
struct Pair {
	F first;
	S second;

	Pair() :
			first(), second() {}
	Pair(const F &p_first, const S &p_second) :
			first(p_first), second(p_second) {}
};

#define ZV_STRINGIFY(m_x) #m_x
#define ZV_TOSTRING(m_x) ZV_STRINGIFY(m_x)

typedef uint64_t ObjectID;
