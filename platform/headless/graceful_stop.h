// GracefulStop: what SIGINT and SIGTERM do to a running server. The first
// signal asks the main loop to quit (it gets the quit-request notification
// before the next frame, as a closed window would send it) and starts the
// grace period; a second signal ends the process at once. The grace period is
// kept by a watchdog thread, not the frame loop, because a script stuck in a
// loop never gives the frame loop back: when the period runs out the loop is
// told to end after its frame, and a frame still running a second later ends
// the process.
#pragma once

#include "core/typedefs.h"

class GracefulStop {
public:
	// Installs the handlers and starts the watchdog; p_grace_usec bounds the
	// time from the first signal to the end of the loop.
	static void install(uint64_t p_grace_usec);
	// The loop is over: the watchdog stops. Later signals are still caught
	// (cleanup must not be cut short by the first of them).
	static void uninstall();

	// Main thread, before each frame: true exactly once after the first signal.
	static bool take_request();
	// True from the first signal on.
	static bool is_stopping();
	// True once the grace period has run out: the loop ends before the next frame.
	static bool is_grace_over();

	// The exit status of a process ended by the stop machinery itself:
	// that of a process killed by the signal, as fleet managers expect.
	static int killed_status(int p_signal) { return 128 + p_signal; }
};
