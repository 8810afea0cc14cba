#include "core/variant/rid.h"

static std::atomic<uint32_t> rid_validator_counter{ 0 };

uint32_t rid_next_validator() {
	// Skips 0, which marks a free slot, when the counter wraps.
	uint32_t v;
	do {
		v = rid_validator_counter.fetch_add(1, std::memory_order_relaxed) + 1;
	} while (v == 0);
	return v;
}
