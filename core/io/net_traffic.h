// NetTraffic: process-wide counts of the datagrams (and their bytes) the
// engine's sockets have sent and received, for the server's figures. A
// network peer that carries its traffic over sockets of its own adds its
// counts here too. Relaxed atomics: any thread may count, nobody orders by them.
#pragma once

#include "core/typedefs.h"

#include <atomic>

struct NetTraffic {
	static inline std::atomic<uint64_t> packets_in{ 0 };
	static inline std::atomic<uint64_t> packets_out{ 0 };
	static inline std::atomic<uint64_t> bytes_in{ 0 };
	static inline std::atomic<uint64_t> bytes_out{ 0 };

	static void count_in(int p_bytes) {
		packets_in.fetch_add(1, std::memory_order_relaxed);
		bytes_in.fetch_add((uint64_t)p_bytes, std::memory_order_relaxed);
	}
	static void count_out(int p_bytes) {
		packets_out.fetch_add(1, std::memory_order_relaxed);
		bytes_out.fetch_add((uint64_t)p_bytes, std::memory_order_relaxed);
	}
};
