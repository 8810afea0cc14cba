#include "platform/headless/graceful_stop.h"

#include "core/os/memory.h"
#include "core/os/thread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <unistd.h>

// Everything the signal handler touches is a lock-free atomic or the
// semaphore, whose post is safe in a handler.
static std::atomic<int> signals_seen{ 0 };
static std::atomic<int> first_signal{ 0 };
static std::atomic<bool> request_pending{ false };
static std::atomic<bool> grace_over{ false };
static std::atomic<bool> loop_over{ false };
static sem_t wake;
static bool wake_ready = false; // The semaphore lives for the whole process once made.
static uint64_t grace_usec = 0;
static Thread *watchdog = nullptr;

// After the grace period the frame gets this long to end on its own.
static constexpr uint64_t STUCK_FRAME_USEC = 1000000;

static void write_stderr(const char *p_text) {
	ssize_t ignored = write(STDERR_FILENO, p_text, strlen(p_text));
	(void)ignored;
}

static uint64_t monotonic_usec() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}

// Wrappers that pass a signal on to the child and to its process group
// deliver it twice within microseconds; that is still one request. The two
// may be handled at the same moment on two threads, so the first signal's
// time is claimed in one step: a handler that loses the claim always sees
// the winner's time, never a zero that would make it the second stop.
static constexpr int64_t SAME_STOP_USEC = 200000;
static std::atomic<uint64_t> first_signal_usec{ 0 };

static void handle_stop_signal(int p_signal) {
	// The monotonic clock counts from boot, so a real reading is never 0.
	const uint64_t now = monotonic_usec() | 1;
	uint64_t first = 0;
	if (first_signal_usec.compare_exchange_strong(first, now)) {
		first_signal.store(p_signal);
		signals_seen.fetch_add(1);
		request_pending.store(true);
		sem_post(&wake);
		return;
	}
	// The other handler may have read the clock after this one did.
	if ((int64_t)(now - first) < SAME_STOP_USEC) {
		return;
	}
	write_stderr("Second stop signal: ending now.\n");
	_exit(GracefulStop::killed_status(p_signal));
}

// Waits on the semaphore until p_deadline (monotonic microseconds, 0: no
// deadline). False when the deadline passed.
static bool wait_wake(uint64_t p_deadline_usec) {
	for (;;) {
		int r;
		if (p_deadline_usec == 0) {
			r = sem_wait(&wake);
		} else {
			timespec ts;
			ts.tv_sec = (time_t)(p_deadline_usec / 1000000);
			ts.tv_nsec = (long)(p_deadline_usec % 1000000) * 1000;
			r = sem_clockwait(&wake, CLOCK_MONOTONIC, &ts);
		}
		if (r == 0) {
			return true;
		}
		if (errno != EINTR) {
			return false;
		}
	}
}

static void watch(void *) {
	// Woken by the first signal or by the end of the loop.
	(void)wait_wake(0);
	if (loop_over.load()) {
		return;
	}
	uint64_t deadline = monotonic_usec() + grace_usec;
	while (wait_wake(deadline)) {
		if (loop_over.load()) {
			return;
		}
	}
	grace_over.store(true);
	deadline = monotonic_usec() + STUCK_FRAME_USEC;
	while (wait_wake(deadline)) {
		if (loop_over.load()) {
			return;
		}
	}
	write_stderr("Stop grace period over and the frame is stuck: ending now.\n");
	_exit(GracefulStop::killed_status(first_signal.load()));
}

void GracefulStop::install(uint64_t p_grace_usec) {
	if (!wake_ready) {
		sem_init(&wake, 0, 0);
		wake_ready = true;
	}
	while (sem_trywait(&wake) == 0) {
	}
	signals_seen.store(0);
	first_signal_usec.store(0);
	request_pending.store(false);
	grace_over.store(false);
	loop_over.store(false);
	grace_usec = p_grace_usec;

	watchdog = znew(Thread);
	watchdog->start(watch, nullptr, Thread::Settings(), "stop watchdog");

	struct sigaction sa = {};
	sa.sa_handler = handle_stop_signal;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGINT, &sa, nullptr);
	sigaction(SIGTERM, &sa, nullptr);
}

void GracefulStop::uninstall() {
	if (!watchdog) {
		return;
	}
	loop_over.store(true);
	sem_post(&wake);
	watchdog->wait_to_finish();
	zdelete(watchdog);
	watchdog = nullptr;
}

bool GracefulStop::take_request() {
	return request_pending.exchange(false);
}

bool GracefulStop::is_stopping() {
	return signals_seen.load() > 0;
}

bool GracefulStop::is_grace_over() {
	return grace_over.load();
}
