// The engine's allocator. Every block carries a 16-byte header holding its
// size, and a global count of live blocks is kept so that leaks show at exit
// and tests can check that an operation allocates nothing.
//
// Out of memory. Who asked decides what a failure does:
// - Buffers whose size comes from data (alloc_static, realloc_static,
//   znew_arr, and every container, string and pool array built on them)
//   get nullptr back, and the operation fails with ERR_OUT_OF_MEMORY (or an
//   empty result) leaving its state as it was. A length read from a packet
//   or a file can ask for anything; a server refuses that one request and
//   goes on serving the others. A size too large for the header to be added
//   fails the same way instead of wrapping around.
// - One object of a fixed type (znew) is fatal: a constructor cannot report
//   a failure, its callers do not check, and a process that cannot find a
//   hundred bytes cannot do anything useful. The report is
//   "FATAL: Condition \"!mem\" is true." with the message "Out of memory.".
// The test hook below fails an allocation of either kind, so tests see the
// real failure path, not a simulation of it.
#pragma once

#include "core/typedefs.h"

#include <atomic>
#include <cstdint>
#include <new>

class Memory {
	// Every thread counts its own blocks (allocated minus freed, so it may
	// go negative) in a counter only it writes, without an atomic
	// read-modify-write; the block count is the sum over every thread that
	// is running and those that ended. It is exact whenever no other thread
	// is allocating at that moment. The byte figures are gathered per thread
	// and published to the shared totals in batches. Most allocations pay
	// no shared atomic operation at all.
	static void count_blocks(int64_t p_delta);
	static std::atomic<int64_t> mem_usage;
	static std::atomic<int64_t> max_usage;
	static thread_local int64_t pending_usage;
	static void publish_usage(int64_t p_delta);
	static void track_usage(int64_t p_delta);
	static std::atomic<int64_t> fail_countdown;

public:
	static constexpr size_t HEADER_SIZE = 16;

	// Returns nullptr only when the test hook makes this allocation fail, the
	// size cannot carry the header, or the system is out of memory. A failed
	// realloc_static leaves the old block as it was.
	static void *alloc_static(size_t p_bytes);
	static void *realloc_static(void *p_memory, size_t p_bytes);
	static void free_static(void *p_memory);
	// Size the block was allocated with.
	static size_t get_block_size(const void *p_memory);

	// For blocks a cache of their own takes from the system (the large math
	// values of Variant): counts one block of p_bytes coming into use
	// (p_delta 1) or going out of use (-1), as alloc_static and free_static
	// would, so the figures read the same as if the allocator had served it.
	static void count_cached_block(int p_delta, size_t p_bytes);

	static uint64_t get_live_blocks();
	// Bytes in use: exact for the calling thread's own allocations; another
	// thread's changes show once they reach a batch or that thread ends.
	static uint64_t get_mem_usage();
	static uint64_t get_mem_max_usage();
	// Publishes the calling thread's unpublished byte changes (a Thread does
	// this when its callback returns).
	static void flush_thread_usage();

	// Test hook: the p_nth allocation from now fails (1 = the next one);
	// 0 disarms it.
	static void set_fail_nth(int64_t p_nth) { fail_countdown.store(p_nth, std::memory_order_relaxed); }
};

struct ZvAllocTag {};
void *operator new(size_t p_size, ZvAllocTag);
void operator delete(void *p_mem, ZvAllocTag); // Only called if the constructor fails.

// Objects hook construction and destruction (post-initialisation and the
// pre-delete notification); everything else goes straight through.
inline void postinitialize_handler(void *) {}
inline bool predelete_handler(void *) { return true; }

template <class T>
_FORCE_INLINE_ T *_post_initialize(T *p_obj) {
	postinitialize_handler(p_obj);
	return p_obj;
}

// Braces, not parentheses: "new (ZvAllocTag()) T" can parse as a function type.
#define znew(m_class) _post_initialize(new (ZvAllocTag{}) m_class)
#define znew_placement(m_placement, m_class) (new (m_placement) m_class)

template <class T>
void zdelete(T *p_class) {
	if (!predelete_handler(p_class)) {
		return; // Deletion was cancelled.
	}
	p_class->~T();
	Memory::free_static(p_class);
}

// Arrays keep their element count in the block size.
template <class T>
T *znew_arr(size_t p_elements) {
	if (p_elements == 0 || p_elements > SIZE_MAX / sizeof(T)) {
		return nullptr; // A count whose byte size wraps around is out of memory too.
	}
	T *mem = (T *)Memory::alloc_static(sizeof(T) * p_elements);
	if (!mem) {
		return nullptr;
	}
	for (size_t i = 0; i < p_elements; i++) {
		new (&mem[i]) T;
	}
	return mem;
}

template <class T>
size_t zarr_len(const T *p_class) {
	return p_class ? Memory::get_block_size(p_class) / sizeof(T) : 0;
}

template <class T>
void zdelete_arr(T *p_class) {
	if (!p_class) {
		return;
	}
	size_t n = zarr_len(p_class);
	for (size_t i = 0; i < n; i++) {
		p_class[i].~T();
	}
	Memory::free_static(p_class);
}

// Allocator for containers that need one as a template argument.
struct DefaultAllocator {
	_FORCE_INLINE_ static void *alloc(size_t p_memory) { return Memory::alloc_static(p_memory); }
	_FORCE_INLINE_ static void free(void *p_ptr) { Memory::free_static(p_ptr); }
};
