#include "core/os/memory.h"

#include "core/error/error_macros.h"

#include <cstdint>
#include <cstdlib>

std::atomic<int64_t> Memory::mem_usage{ 0 };
std::atomic<int64_t> Memory::max_usage{ 0 };
thread_local int64_t Memory::pending_usage = 0;
std::atomic<int64_t> Memory::fail_countdown{ 0 };

// Header layout: [uint64 size][8 bytes padding], so the payload stays 16-aligned.

static inline uint64_t *header_of(const void *p_memory) {
	return (uint64_t *)((uint8_t *)p_memory - Memory::HEADER_SIZE);
}

// How far a thread's unpublished byte count may drift, either way, before
// it is added to the shared total.
static constexpr int64_t USAGE_BATCH = 64 * 1024;

static inline void raise_max(std::atomic<int64_t> &p_max, int64_t p_now) {
	int64_t prev = p_max.load(std::memory_order_relaxed);
	while (p_now > prev && !p_max.compare_exchange_weak(prev, p_now, std::memory_order_relaxed)) {
	}
}

void Memory::publish_usage(int64_t p_delta) {
	const int64_t now = mem_usage.fetch_add(p_delta, std::memory_order_relaxed) + p_delta;
	raise_max(max_usage, now);
}

// A block of p_delta bytes came (or, negative, went): counted on this thread,
// published when the thread's count leaves the batch window.
void Memory::track_usage(int64_t p_delta) {
	const int64_t pending = pending_usage + p_delta;
	if (likely(pending < USAGE_BATCH && pending > -USAGE_BATCH)) {
		pending_usage = pending;
		return;
	}
	pending_usage = 0;
	publish_usage(pending);
}

void Memory::flush_thread_usage() {
	const int64_t pending = pending_usage;
	pending_usage = 0;
	if (pending != 0) {
		publish_usage(pending);
	}
}

uint64_t Memory::get_mem_usage() {
	const int64_t now = mem_usage.load(std::memory_order_relaxed) + pending_usage;
	// Another thread may have published a free of bytes whose allocation is
	// still pending on a third: the sum can dip below zero for a moment.
	return now > 0 ? (uint64_t)now : 0;
}

uint64_t Memory::get_mem_max_usage() {
	const int64_t now = (int64_t)get_mem_usage();
	raise_max(max_usage, now);
	return (uint64_t)max_usage.load(std::memory_order_relaxed);
}

// The per-thread block counters. Each lives in its thread's own storage and
// is linked into one list while the thread runs; a thread's count moves to
// `ended_blocks` when it ends. Everything here is constant-initialised and
// trivially destructible, so allocations made while statics are being torn
// down still count.
namespace {

struct BlockCounter {
	std::atomic<int64_t> count{ 0 };
	BlockCounter *next = nullptr;
	BlockCounter *prev = nullptr;
};

std::atomic<bool> counters_lock{ false };
BlockCounter *counters = nullptr;
std::atomic<int64_t> ended_blocks{ 0 };

thread_local BlockCounter thread_counter;
// Null until the thread's first block, and again once its counter is gone.
thread_local BlockCounter *thread_counter_ptr = nullptr;
thread_local bool thread_counter_ended = false;

void lock_counters() {
	while (counters_lock.exchange(true, std::memory_order_acquire)) {
	}
}

void unlock_counters() {
	counters_lock.store(false, std::memory_order_release);
}

// Takes the thread's counter off the list when the thread ends.
struct BlockCounterRetirer {
	~BlockCounterRetirer() {
		lock_counters();
		BlockCounter &c = thread_counter;
		ended_blocks.fetch_add(c.count.load(std::memory_order_relaxed), std::memory_order_relaxed);
		c.count.store(0, std::memory_order_relaxed);
		if (c.prev) {
			c.prev->next = c.next;
		} else {
			counters = c.next;
		}
		if (c.next) {
			c.next->prev = c.prev;
		}
		thread_counter_ptr = nullptr;
		thread_counter_ended = true;
		unlock_counters();
	}
};

_NO_INLINE_ void count_blocks_slow(int64_t p_delta) {
	if (thread_counter_ended) {
		ended_blocks.fetch_add(p_delta, std::memory_order_relaxed);
		return;
	}
	static thread_local BlockCounterRetirer retirer;
	(void)retirer;
	lock_counters();
	BlockCounter &c = thread_counter;
	c.next = counters;
	if (counters) {
		counters->prev = &c;
	}
	counters = &c;
	c.count.store(p_delta, std::memory_order_relaxed);
	thread_counter_ptr = &c;
	unlock_counters();
}

} // namespace

void Memory::count_blocks(int64_t p_delta) {
	BlockCounter *c = thread_counter_ptr;
	if (likely(c)) {
		c->count.store(c->count.load(std::memory_order_relaxed) + p_delta, std::memory_order_relaxed);
		return;
	}
	count_blocks_slow(p_delta);
}

uint64_t Memory::get_live_blocks() {
	lock_counters();
	int64_t sum = ended_blocks.load(std::memory_order_relaxed);
	for (const BlockCounter *c = counters; c; c = c->next) {
		sum += c->count.load(std::memory_order_relaxed);
	}
	unlock_counters();
	return sum > 0 ? (uint64_t)sum : 0;
}

static bool should_fail(std::atomic<int64_t> &p_countdown) {
	int64_t c = p_countdown.load(std::memory_order_relaxed);
	if (likely(c <= 0)) {
		return false;
	}
	// Armed with 2, the first call sees 2 and succeeds, the second sees 1 and fails, and the
	// counter rests at 0. If two threads race past the check, just one of them can see the 1.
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
	count_blocks(1);
	track_usage((int64_t)p_bytes);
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
	track_usage((int64_t)p_bytes - (int64_t)old_size);
	return mem + HEADER_SIZE;
}

void Memory::free_static(void *p_memory) {
	if (!p_memory) {
		return;
	}
	uint64_t *hdr = header_of(p_memory);
	track_usage(-(int64_t)*hdr);
	count_blocks(-1);
	free(hdr);
}

void Memory::count_cached_block(int p_delta, size_t p_bytes) {
	count_blocks(p_delta);
	track_usage(p_delta * (int64_t)p_bytes);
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
