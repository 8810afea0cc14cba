#include "platform/headless/os_server.h"

#include "core/object/script_debugger.h"
#include "core/os/input_wait.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/input_state.h"
#include "main/fleet_services.h"
#include "main/main.h"

#include "platform/headless/graceful_stop.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

std::atomic<bool> OS_Server::force_quit{ false };

OS_Server::OS_Server() {
}

Error OS_Server::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	current_videomode = p_desired;
	main_loop = nullptr;
	input = znew(InputDefault);
	ensure_user_data_dir();
	return OK;
}

void OS_Server::finalize() {
	delete_main_loop();
	if (input) {
		zdelete(input);
		input = nullptr;
	}
}

void OS_Server::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
}

void OS_Server::delete_main_loop() {
	if (main_loop) {
		zdelete(main_loop);
	}
	main_loop = nullptr;
}

// The sleep between frames, cut short by input on a waiting socket. Only the
// sockets that have not woken the loop since their owner last read them take
// part; without any this is the plain sleep.
void OS_Server::delay_usec_for_input(uint32_t p_usec) const {
	// Sockets past these still work; they only cannot end the sleep.
	static constexpr int MAX_WAITING = 16;
	struct pollfd fds[MAX_WAITING];
	InputWait::Source *owners[MAX_WAITING];
	int count = 0;
	for (InputWait::Source *s = InputWait::first(); s; s = s->next) {
		s->before_wait();
	}
	for (InputWait::Source *s = InputWait::first(); s && count < MAX_WAITING; s = s->next) {
		if (!s->woke && s->fd >= 0) {
			fds[count] = { s->fd, POLLIN, 0 };
			owners[count++] = s;
		}
	}
	if (count == 0) {
		delay_usec(p_usec);
		return;
	}
	// A signal does not end the wait, as it does not end the plain sleep:
	// the frame keeps its timing and the loop looks at stop requests next.
	struct timespec deadline;
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	const uint64_t end_nsec = (uint64_t)deadline.tv_sec * 1000000000u + (uint64_t)deadline.tv_nsec + (uint64_t)p_usec * 1000u;
	int ready;
	for (;;) {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		const uint64_t now_nsec = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
		const uint64_t left = end_nsec > now_nsec ? end_nsec - now_nsec : 0;
		struct timespec timeout = { (time_t)(left / 1000000000u), (long)(left % 1000000000u) };
		ready = ppoll(fds, (nfds_t)count, &timeout, nullptr);
		if (ready >= 0 || errno != EINTR) {
			break;
		}
	}
	if (ready <= 0) {
		return;
	}
	for (int i = 0; i < count; i++) {
		if (fds[i].revents != 0) {
			owners[i]->woke = true;
		}
	}
}

void OS_Server::run() {
	force_quit.store(false);
	if (!main_loop) {
		return;
	}
	// Handlers go in only now: before the loop there is nothing a stop could
	// lose, and a request made during start-up must not be cleared above.
	GracefulStop::install(Main::get_stop_grace_usec());
	main_loop->init();
	while (!force_quit.load() && !GracefulStop::is_grace_over()) {
		// A stop signal reaches the game as a window close would: scripts
		// may save and quit, and the tree's auto-accept-quit decides.
		if (GracefulStop::take_request()) {
			FleetServices::begin_stop();
			// An attached editor hears that the game was asked to quit.
			if (ScriptDebugger *debugger = ScriptDebugger::get_singleton()) {
				debugger->request_quit();
			}
			main_loop->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
		}
		if (Main::iteration()) {
			break;
		}
	}
	GracefulStop::uninstall();
	main_loop->finish();
}
