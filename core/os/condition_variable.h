// ConditionVariable: lets a thread that holds a BinaryMutex sleep until
// another thread changes what it waits for. Waiters always re-check their
// condition in a loop: wake-ups may be spurious or meant for someone else.
#pragma once

#include "core/os/mutex.h"

#include <pthread.h>

class ConditionVariable {
	mutable pthread_cond_t condition = PTHREAD_COND_INITIALIZER;

public:
	ConditionVariable() {}
	~ConditionVariable() { pthread_cond_destroy(&condition); }
	ConditionVariable(const ConditionVariable &) = delete;
	ConditionVariable &operator=(const ConditionVariable &) = delete;

	// p_mutex must be locked by the caller; it is released while sleeping and
	// held again on return.
	void wait(const BinaryMutex &p_mutex) const { pthread_cond_wait(&condition, p_mutex.native_handle()); }
	void notify_one() const { pthread_cond_signal(&condition); }
	void notify_all() const { pthread_cond_broadcast(&condition); }
};
