// OS_Server: the headless platform layer. No window, no drawing, a dummy
// video and audio driver; it runs the main loop until a frame asks to stop
// or the stop that SIGINT or SIGTERM begins has ended it (graceful_stop.h).
#pragma once

#include "drivers/unix/os_unix.h"

class InputDefault;

#include <atomic>

class OS_Server : public OS_Unix {
	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	VideoMode current_videomode;
	// Ends the loop before the next frame.
	static std::atomic<bool> force_quit;

public:
	[[nodiscard]] Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	void finalize() override;

	void set_main_loop(MainLoop *p_main_loop) override;
	MainLoop *get_main_loop() const override { return main_loop; }
	void delete_main_loop() override;
	void run() override;

	int get_video_driver_count() const override { return 1; }
	const char *get_video_driver_name(int p_driver) const override { return "Dummy"; }
	int get_audio_driver_count() const override { return 1; }
	const char *get_audio_driver_name(int p_driver) const override { return "Dummy"; }

	bool can_draw() const override { return false; }
	void delay_usec_for_input(uint32_t p_usec) const override;
	String get_name() const override { return "Server"; }

	static void request_quit() { force_quit.store(true); }

	OS_Server();
};
