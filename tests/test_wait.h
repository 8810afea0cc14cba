// How long a test waits for what another thread, process or socket does
// before it counts as lost. Waits poll and end as soon as the thing happens,
// so only a failure takes this long, and a loaded machine makes a test
// slower, not failed. The sanitizer build runs several times slower; ctest
// says how much through ZARVO_TEST_TIME_SCALE.
#pragma once

#include <cstdint>
#include <cstdlib>

inline uint64_t zv_test_wait_usec() {
	const char *scale = getenv("ZARVO_TEST_TIME_SCALE");
	const long n = scale ? strtol(scale, nullptr, 10) : 1;
	return (uint64_t)60000000 * (uint64_t)(n > 0 ? n : 1);
}

inline int zv_test_wait_msec() {
	return (int)(zv_test_wait_usec() / 1000);
}
