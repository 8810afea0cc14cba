// Entry point of the headless runtime.
#include "core/error/error_list.h"
#include "main/main.h"
#include "platform/headless/os_server.h"

int main(int argc, char *argv[]) {
	OS_Server os;

	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK) {
		return 255;
	}
	// A failed start skips the loop but still reaches cleanup, because setup has already succeeded
	// by then.
	if (Main::start()) {
		os.run();
	}
	Main::cleanup();
	return os.get_exit_code();
}
