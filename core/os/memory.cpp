#include "core/os/memory.h"

#include "core/error/error_macros.h"

#include <cstdint>
#include <cstdlib>

std::atomic<uint64_t> Memory::live_blocks{ 0 };
std::atomic<uint64_t> Memory::mem_usage{ 0 };
std::atomic<uint64_t> Memory::max_usage{ 0 };
std::atomic<int64_t> Memory::fail_countdown{ 0 };

// Header layout: [uint64 size][8 bytes padding], so the payload stays 16-aligned.

static inline uint64_t *header_of(const void *p_memory) {
	return (uint64_t *)((uint8_t *)p_memory - Memory::HEADER_SIZE);
}

static inline void track_add(std::atomic<uint64_t> &p_usage, std::atomic<uint64_t> &p_max, uint64_t p_bytes) {
	uint64_t now = p_usage.fetch_add(p_bytes, std::memory_order_relaxed) + p_bytes;
	uint64_t prev = p_max.load(std::memory_order_relaxed);
	while (now > prev && !p_max.compare_exchange_weak(prev, now, std::memory_order_relaxed)) {
	}
}

static bool should_fail(std::atomic<int64_t> &p_countdown) {
	int64_t c = p_countdown.load(std::memory_order_relaxed);
	if (likely(c <= 0)) {
		return false;
	}
	return p_countdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}

// Sizes whose header would wrap size_t around are refused: the block would
// be tiny while its header claims it is huge.
static inline bool too_large(size_t p_bytes) {
	return p_bytes > SIZE_MAX - Memory::HEADER_SIZE;
}

void *Memory::alloc_static(size_t p_bytes) {
	if (should_fail(fail_countdown) || too_large(p_bytes)) {
		return nullptr;
	}
	uint8_t *mem = (uint8_t *)malloc(p_bytes + HEADER_SIZE);
	if (!mem) {
		return nullptr;
	}
	*(uint64_t *)mem = p_bytes;
	live_blocks.fetch_add(1, std::memory_order_relaxed);
	track_add(mem_usage, max_usage, p_bytes);
	return mem + HEADER_SIZE;
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	if (!p_memory) {
		return alloc_static(p_bytes);
	}
	if (p_bytes == 0) {
		free_static(p_memory);
		return nullptr;
	}
	if (should_fail(fail_countdown) || too_large(p_bytes)) {
		return nullptr;
	}
	uint64_t *hdr = header_of(p_memory);
	uint64_t old_size = *hdr;
	uint8_t *mem = (uint8_t *)realloc(hdr, p_bytes + HEADER_SIZE);
	if (!mem) {
		return nullptr;
	}
	*(uint64_t *)mem = p_bytes;
	if (p_bytes > old_size) {
		track_add(mem_usage, max_usage, p_bytes - old_size);
	} else {
		mem_usage.fetch_sub(old_size - p_bytes, std::memory_order_relaxed);
	}
	return mem + HEADER_SIZE;
}

void Memory::free_static(void *p_memory) {
	if (!p_memory) {
		return;
	}
	uint64_t *hdr = header_of(p_memory);
	mem_usage.fetch_sub(*hdr, std::memory_order_relaxed);
	live_blocks.fetch_sub(1, std::memory_order_relaxed);
	free(hdr);
}

size_t Memory::get_block_size(const void *p_memory) {
	return p_memory ? (size_t)*header_of(p_memory) : 0;
}

void *operator new(size_t p_size, ZvAllocTag) {
	void *mem = Memory::alloc_static(p_size);
	CRASH_COND_MSG(!mem, "Out of memory.");
	return mem;
}

void operator delete(void *p_mem, ZvAllocTag) {
	Memory::free_static(p_mem);
}
