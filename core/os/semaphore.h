// Semaphore over a POSIX mutex and condition variable.
#pragma once

#include "core/error/error_list.h"

#include <pthread.h>

class Semaphore {
	mutable pthread_mutex_t mutex;
	mutable pthread_cond_t condition;
	// Posts not yet consumed; touched only with the mutex held.
	mutable unsigned long count = 0;

public:
	Semaphore() {
		pthread_mutex_init(&mutex, nullptr);
		pthread_cond_init(&condition, nullptr);
	}
	~Semaphore() {
		pthread_cond_destroy(&condition);
		pthread_mutex_destroy(&mutex);
	}
	Semaphore(const Semaphore &) = delete;

	void post() const {
		pthread_mutex_lock(&mutex);
		++count;
		pthread_cond_signal(&condition);
		pthread_mutex_unlock(&mutex);
	}
	void wait() const {
		pthread_mutex_lock(&mutex);
		// Tested in a loop because a wake-up can be spurious, or another thread may take the count
		// first. The wait releases the mutex while it blocks.
		while (!count) {
			pthread_cond_wait(&condition, &mutex);
		}
		--count;
		pthread_mutex_unlock(&mutex);
	}
	bool try_wait() const {
		pthread_mutex_lock(&mutex);
		bool ok = count > 0;
		if (ok) {
			--count;
		}
		pthread_mutex_unlock(&mutex);
		return ok;
	}
	// A snapshot: other threads may change the count once the mutex is released.
	int get() const {
		pthread_mutex_lock(&mutex);
		int c = (int)count;
		pthread_mutex_unlock(&mutex);
		return c;
	}
};
