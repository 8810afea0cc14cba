/*
 * Gives threads their ids and runs callbacks on POSIX threads. start draws an id from the shared
 * counter and thread_entry copies it into the new thread's caller_id, so get_id and get_caller_id
 * agree. A thread not started here draws its id on its first get_caller_id call. wait_to_finish
 * joins the thread and must come before the object is started again.
 */
#include "core/os/thread.h"

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"

#include <cstring>

std::atomic<Thread::ID> Thread::id_counter{ 1 }; // 0 means "no thread".
thread_local Thread::ID Thread::caller_id = 0;
Thread::ID Thread::main_thread_id = 0;

Thread::ID Thread::get_caller_id() {
	if (caller_id == 0) {
		caller_id = id_counter.fetch_add(1);
	}
	return caller_id;
}

void Thread::set_name(const char *p_name) {
	char buf[16];
	strncpy(buf, p_name, sizeof(buf) - 1);
	buf[sizeof(buf) - 1] = 0; // Linux limits thread names to 15 bytes.
	pthread_setname_np(pthread_self(), buf);
}

void *Thread::thread_entry(void *p_self) {
	Thread *self = (Thread *)p_self;
	caller_id = self->id.load();
	if (self->name[0]) {
		set_name(self->name);
	}
	self->callback(self->userdata);
	Memory::flush_thread_usage();
	return nullptr;
}

void Thread::start(Callback p_callback, void *p_userdata, const Settings &p_settings, const char *p_name) {
	FAIL_COND_MSG(started, "A Thread object has been re-started without wait_to_finish() having been called on it.");
	(void)p_settings;
	callback = p_callback;
	userdata = p_userdata;
	if (p_name) {
		// Copies at most 31 bytes, so the last byte keeps its initial zero and the name stays
		// terminated.
		strncpy(name, p_name, sizeof(name) - 1);
	}
	// Stored before pthread_create because the new thread may read it at once.
	id.store(id_counter.fetch_add(1));
	if (pthread_create(&thread, nullptr, thread_entry, this) != 0) {
		id.store(0);
		PRINT_ERR("Could not create thread.");
		return;
	}
	started = true;
}

void Thread::wait_to_finish() {
	FAIL_COND_MSG(!started, "Thread was not started.");
	FAIL_COND_MSG(pthread_equal(thread, pthread_self()), "A Thread can't wait for itself to finish.");
	pthread_join(thread, nullptr);
	started = false;
	id.store(0);
}

Thread::~Thread() {
	if (started) {
		// Joining here keeps the callback's userdata alive until it is done.
		PRINT_WARN("A Thread object has been destroyed without wait_to_finish() having been called on it. Please do so to ensure correct cleanup of the thread.");
		pthread_join(thread, nullptr);
	}
}

Mutex &global_lock() {
	// A function-local static is built once, on first use, even when several threads call
	// together.
	static Mutex *lock = new Mutex; // Never destroyed: reports may run during exit.
	return *lock;
}
