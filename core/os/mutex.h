// Mutex (recursive), BinaryMutex and their scope guard, over POSIX threads.
#pragma once

#include "core/error/error_list.h"

#include <pthread.h>

template <bool RECURSIVE>
class MutexImpl {
	mutable pthread_mutex_t mutex;

public:
	MutexImpl() {
		pthread_mutexattr_t attr;
		pthread_mutexattr_init(&attr);
		pthread_mutexattr_settype(&attr, RECURSIVE ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
		pthread_mutex_init(&mutex, &attr);
		pthread_mutexattr_destroy(&attr);
	}
	~MutexImpl() { pthread_mutex_destroy(&mutex); }
	MutexImpl(const MutexImpl &) = delete;
	MutexImpl &operator=(const MutexImpl &) = delete;

	void lock() const { pthread_mutex_lock(&mutex); }
	void unlock() const { pthread_mutex_unlock(&mutex); }
	[[nodiscard]] Error try_lock() const { return pthread_mutex_trylock(&mutex) == 0 ? OK : ERR_BUSY; }
	// For ConditionVariable, which sleeps on the mutex itself.
	pthread_mutex_t *native_handle() const { return &mutex; }
};

typedef MutexImpl<true> Mutex;
typedef MutexImpl<false> BinaryMutex;

// Keeps a reference to the mutex, which must outlive the guard.
template <class M>
class MutexLockImpl {
	const M &mutex;

public:
	explicit MutexLockImpl(const M &p_mutex) : mutex(p_mutex) { mutex.lock(); }
	~MutexLockImpl() { mutex.unlock(); }
	MutexLockImpl(const MutexLockImpl &) = delete;
};

typedef MutexLockImpl<Mutex> MutexLock;
typedef MutexLockImpl<BinaryMutex> BinaryMutexLock;

// The global lock: the error-handler list and directory changes use it.
Mutex &global_lock();
