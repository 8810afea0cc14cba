// Thread: a named POSIX thread with an engine-wide id. The main thread's id
// is recorded at start-up so that code can check where it runs.
#pragma once

#include "core/typedefs.h"

#include <atomic>
#include <pthread.h>

class Thread {
public:
	typedef void (*Callback)(void *p_userdata);
	typedef uint64_t ID;

	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	struct Settings {
		Priority priority;
		Settings() : priority(PRIORITY_NORMAL) {}
	};

private:
	static std::atomic<ID> id_counter;
	static thread_local ID caller_id;
	static ID main_thread_id;

	std::atomic<ID> id{ 0 };
	pthread_t thread;
	bool started = false;
	Callback callback = nullptr;
	void *userdata = nullptr;
	char name[32] = {};

	static void *thread_entry(void *p_self);

public:
	static ID get_caller_id();
	static ID get_main_id() { return main_thread_id; }
	static bool is_main_thread() { return get_caller_id() == main_thread_id; }
	// Start-up marks the calling thread as the main thread.
	static void make_main_thread() { main_thread_id = get_caller_id(); }
	// Names the calling thread (visible to debuggers and in /proc).
	static void set_name(const char *p_name);

	ID get_id() const { return id.load(); }
	bool is_started() const { return started; }
	void start(Callback p_callback, void *p_userdata, const Settings &p_settings, const char *p_name = nullptr);
	void start(Callback p_callback, void *p_userdata) { start(p_callback, p_userdata, Settings()); }
	void wait_to_finish();

	Thread() {}
	~Thread();
	Thread(const Thread &) = delete;
};
