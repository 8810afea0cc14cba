// RWLock: readers share, writers exclude, over POSIX read-write locks.
#pragma once

#include "core/error/error_list.h"

#include <pthread.h>

class RWLock {
	// Mutable so that the const read methods can lock through a const reference, as RWLockRead
	// does.
	mutable pthread_rwlock_t rwlock;

public:
	RWLock() { pthread_rwlock_init(&rwlock, nullptr); }
	~RWLock() { pthread_rwlock_destroy(&rwlock); }
	// Not copyable: a pthread lock must stay at the address where it was initialised.
	RWLock(const RWLock &) = delete;
	RWLock &operator=(const RWLock &) = delete;

	void read_lock() const { pthread_rwlock_rdlock(&rwlock); }
	void read_unlock() const { pthread_rwlock_unlock(&rwlock); }
	// Does not wait; any non-zero pthread result comes back as ERR_BUSY.
	[[nodiscard]] Error read_try_lock() const { return pthread_rwlock_tryrdlock(&rwlock) == 0 ? OK : ERR_BUSY; }
	void write_lock() { pthread_rwlock_wrlock(&rwlock); }
	void write_unlock() { pthread_rwlock_unlock(&rwlock); }
	[[nodiscard]] Error write_try_lock() { return pthread_rwlock_trywrlock(&rwlock) == 0 ? OK : ERR_BUSY; }
};

// Holds the read lock for its own lifetime. It keeps only a reference, so the RWLock must outlive
// it.
class RWLockRead {
	const RWLock &lock;

public:
	explicit RWLockRead(const RWLock &p_lock) : lock(p_lock) { lock.read_lock(); }
	~RWLockRead() { lock.read_unlock(); }
};

class RWLockWrite {
	RWLock &lock;

public:
	explicit RWLockWrite(RWLock &p_lock) : lock(p_lock) { lock.write_lock(); }
	~RWLockWrite() { lock.write_unlock(); }
};
