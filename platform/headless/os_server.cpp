#include "platform/headless/os_server.h"

#include "core/object/script_debugger.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/input_state.h"
#include "main/fleet_services.h"
#include "main/main.h"

#include "platform/headless/graceful_stop.h"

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
