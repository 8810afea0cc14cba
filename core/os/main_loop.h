// MainLoop: what the platform's run loop drives. init once, then iteration
// (once per physics step) and idle (once per frame) until one of them asks to
// stop, then finish. The scene tree is the usual implementation; a script
// given on the command line can be another: each default below forwards to
// the script method of the same role ("_initialize", "_iteration", ...).
#pragma once

#include "core/object/object.h"
#include "core/os/input_event.h"
#include "core/object/reference.h"
#include "core/typedefs.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

class Script;

class MainLoop : public Object {
	ZVCLASS(MainLoop, Object);

	// Attached as this object's script by init().
	Variant init_script;

protected:
	static void _bind_methods();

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

	// The default hands the event to the script's "_input_event".
	virtual void input_event(const Ref<InputEvent> &p_event);
	virtual void input_text(const String &p_text);
	virtual void init();
	// Return true to stop the loop.
	virtual bool iteration(float p_time);
	virtual bool idle(float p_time);
	virtual void finish();
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);
	virtual void global_menu_action(const Variant &p_id, const Variant &p_meta);

	// The script given on the command line (a Script, or Nil).
	void set_init_script(const Variant &p_init_script);

	MainLoop() {}
	virtual ~MainLoop() {}
};
