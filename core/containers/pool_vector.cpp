#include "core/containers/pool_vector.h"

#include <atomic>

// The record table lives in static storage so that setting it up allocates
// nothing: a PoolVector costs one engine block (its elements) and no more.
// Records are handed out from the freed list first, then in table order from
// `pool_untouched`, so the table's pages are only touched as records are
// first used (linking all 65,536 up front would fault in megabytes at every
// start).
static MemoryPool::Alloc pool_allocs[MemoryPool::ALLOCS_MAX];
static MemoryPool::Alloc *pool_free_list = nullptr;
static uint32_t pool_untouched = 0;
static bool pool_configured = false;
static uint32_t pool_allocs_used = 0;
static std::atomic<uint64_t> pool_total_memory{ 0 };
static std::atomic<uint64_t> pool_max_memory{ 0 };

static BinaryMutex &pool_mutex() {
	static BinaryMutex mutex;
	return mutex;
}

static void setup_locked() {
	if (pool_configured) {
		return;
	}
	pool_free_list = nullptr;
	pool_untouched = 0;
	pool_configured = true;
}

// Puts the next never-used record on the empty free list.
static void touch_record_locked() {
	if (!pool_free_list && pool_untouched < MemoryPool::ALLOCS_MAX) {
		pool_free_list = &pool_allocs[pool_untouched++];
		pool_free_list->free_next = nullptr;
	}
}

void MemoryPool::setup() {
	BinaryMutexLock lock(pool_mutex());
	setup_locked();
}

void MemoryPool::cleanup() {
	BinaryMutexLock lock(pool_mutex());
	if (pool_allocs_used > 0) {
		PRINT_WARN("There are still MemoryPool allocs in use at exit!");
	}
}

MemoryPool::Alloc *MemoryPool::alloc_record() {
	BinaryMutexLock lock(pool_mutex());
	setup_locked();
	touch_record_locked();
	FAIL_NULL_V_MSG(pool_free_list, nullptr, "All memory pool allocations are in use.");
	Alloc *a = pool_free_list;
	pool_free_list = a->free_next;
	a->free_next = nullptr;
	a->mem = nullptr;
	a->size = 0;
	a->lock.store(0, std::memory_order_relaxed);
	a->refcount.store(1, std::memory_order_release);
	pool_allocs_used++;
	return a;
}

void MemoryPool::free_record(Alloc *p_alloc) {
	if (p_alloc->mem) {
		Memory::free_static(p_alloc->mem);
		p_alloc->mem = nullptr;
	}
	BinaryMutexLock lock(pool_mutex());
	p_alloc->size = 0;
	p_alloc->free_next = pool_free_list;
	pool_free_list = p_alloc;
	pool_allocs_used--;
}

uint32_t MemoryPool::get_allocs_used() {
	BinaryMutexLock lock(pool_mutex());
	return pool_allocs_used;
}

uint64_t MemoryPool::get_total_memory() {
	return pool_total_memory.load(std::memory_order_relaxed);
}

uint64_t MemoryPool::get_max_memory() {
	return pool_max_memory.load(std::memory_order_relaxed);
}

void MemoryPool::account(int64_t p_delta) {
	uint64_t now = pool_total_memory.fetch_add((uint64_t)p_delta, std::memory_order_relaxed) + (uint64_t)p_delta;
	uint64_t prev = pool_max_memory.load(std::memory_order_relaxed);
	while (p_delta > 0 && now > prev && !pool_max_memory.compare_exchange_weak(prev, now, std::memory_order_relaxed)) {
	}
}
