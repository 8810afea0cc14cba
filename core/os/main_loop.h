// MainLoop: what the platform's run loop drives. init once, then iteration
// (once per physics step) and idle (once per frame) until one of them asks to
// stop, then finish. The scene tree is the usual implementation; a script
// given on the command line can be another.
#pragma once

#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/vector.h"

class MainLoop {
public:
	// Sent by windowing platforms; the headless platform sends none of them.
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 1002,
		NOTIFICATION_WM_MOUSE_EXIT = 1003,
		NOTIFICATION_WM_FOCUS_IN = 1004,
		NOTIFICATION_WM_FOCUS_OUT = 1005,
		NOTIFICATION_WM_QUIT_REQUEST = 1006,
		NOTIFICATION_WM_GO_BACK_REQUEST = 1007,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 1008,
		NOTIFICATION_OS_MEMORY_WARNING = 1009,
		NOTIFICATION_TRANSLATION_CHANGED = 1010,
		NOTIFICATION_WM_ABOUT = 1011,
		NOTIFICATION_CRASH = 1012,
		NOTIFICATION_OS_IME_UPDATE = 1013,
		NOTIFICATION_APP_RESUMED = 1014,
		NOTIFICATION_APP_PAUSED = 1015,
	};

	virtual void input_text(const String &p_text) {}
	virtual void init() {}
	// Return true to stop the loop.
	virtual bool iteration(float p_time) { return false; }
	virtual bool idle(float p_time) { return false; }
	virtual void finish() {}
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0) {}

	MainLoop() {}
	virtual ~MainLoop() {}
};
