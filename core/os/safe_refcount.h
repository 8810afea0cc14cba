// Atomic reference counts shared by strings, containers and Reference objects.
#pragma once

#include <atomic>
#include <cstdint>

class SafeRefCount {
	std::atomic<uint32_t> count{ 0 };

public:
	// Raises the count unless it already dropped to zero; returns success.
	bool ref() {
		uint32_t c = count.load(std::memory_order_relaxed);
		while (c != 0) {
			if (count.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
				return true;
			}
		}
		return false;
	}
	// Returns true when this was the last reference.
	bool unref() { return count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
	uint32_t get() const { return count.load(std::memory_order_acquire); }
	void init(uint32_t p_value = 1) { count.store(p_value, std::memory_order_release); }
};

// A raw counter stored inside a shared buffer header.
static inline uint32_t atomic_increment(std::atomic<uint32_t> *p_pw) { return p_pw->fetch_add(1, std::memory_order_acq_rel) + 1; }
static inline uint32_t atomic_decrement(std::atomic<uint32_t> *p_pw) { return p_pw->fetch_sub(1, std::memory_order_acq_rel) - 1; }
