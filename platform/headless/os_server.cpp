#include "platform/headless/os_server.h"

#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/input_state.h"
#include "main/main.h"

#include <csignal>

std::atomic<bool> OS_Server::force_quit{ false };

OS_Server::OS_Server() {
}

void OS_Server::handle_stop_signal(int p_signal) {
	(void)p_signal;
	force_quit.store(true);
}

void OS_Server::install_stop_signals() {
	struct sigaction sa = {};
	sa.sa_handler = handle_stop_signal;
	sigemptyset(&sa.sa_mask);
	// One-shot: the first signal asks for a clean stop; a second one, while a
	// stuck frame keeps the loop from ending, kills the process as usual.
	sa.sa_flags = SA_RESETHAND;
	sigaction(SIGINT, &sa, nullptr);
	sigaction(SIGTERM, &sa, nullptr);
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

void OS_Server::run() {
	force_quit.store(false);
	if (!main_loop) {
		return;
	}
	// Handlers go in only now: before the loop there is nothing a stop could
	// lose, and a request made during start-up must not be cleared above.
	install_stop_signals();
	main_loop->init();
	while (!force_quit.load()) {
		if (Main::iteration()) {
			break;
		}
	}
	main_loop->finish();
}
