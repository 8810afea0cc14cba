#include "core/os/main_loop.h"

#include "core/object/class_db.h"
#include "core/object/script_language.h"

void MainLoop::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("input_event", "event"), &MainLoop::input_event);
	ClassDB::bind_method(ZV_METHOD("input_text", "text"), &MainLoop::input_text);
	ClassDB::bind_method(ZV_METHOD("init"), &MainLoop::init);
	ClassDB::bind_method(ZV_METHOD("iteration", "delta"), &MainLoop::iteration);
	ClassDB::bind_method(ZV_METHOD("idle", "delta"), &MainLoop::idle);
	ClassDB::bind_method(ZV_METHOD("finish"), &MainLoop::finish);
	ClassDB::bind_method(ZV_METHOD("set_init_script", "script"), &MainLoop::set_init_script);

	// The virtual methods declared here are the names the forwards below call on the script, so a
	// name or argument list changed here must change there too.
	const StringName &cls = get_class_static_name();
	ClassDB::add_virtual_method(cls, MethodInfo("_input_event", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
	ClassDB::add_virtual_method(cls, MethodInfo("_input_text", PropertyInfo(Variant::STRING, "text")));
	ClassDB::add_virtual_method(cls, MethodInfo("_initialize"));
	// BOOL is the declared return type because call_stop_query reads the result as the stop
	// request.
	ClassDB::add_virtual_method(cls, MethodInfo(Variant::BOOL, "_iteration", PropertyInfo(Variant::REAL, "delta")));
	ClassDB::add_virtual_method(cls, MethodInfo(Variant::BOOL, "_idle", PropertyInfo(Variant::REAL, "delta")));
	ClassDB::add_virtual_method(cls, MethodInfo("_drop_files", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "from_screen")));
	ClassDB::add_virtual_method(cls, MethodInfo("_finalize"));
	// Both arguments arrive as plain Variants, so they are declared with type NIL rather than a
	// fixed one.
	ClassDB::add_virtual_method(cls, MethodInfo("_global_menu_action", PropertyInfo(Variant::NIL, "id"), PropertyInfo(Variant::NIL, "meta")));

	ClassDB::add_signal(cls, MethodInfo("on_request_permissions_result", PropertyInfo(Variant::STRING, "permission"), PropertyInfo(Variant::BOOL, "granted")));

	ZV_BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_GO_BACK_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	ZV_BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
	ZV_BIND_CONSTANT(NOTIFICATION_TRANSLATION_CHANGED);
	ZV_BIND_CONSTANT(NOTIFICATION_WM_ABOUT);
	ZV_BIND_CONSTANT(NOTIFICATION_CRASH);
	ZV_BIND_CONSTANT(NOTIFICATION_OS_IME_UPDATE);
	ZV_BIND_CONSTANT(NOTIFICATION_APP_RESUMED);
	ZV_BIND_CONSTANT(NOTIFICATION_APP_PAUSED);
}

// Stores the value without attaching it; a script set after init has run stays unused until init
// runs again.
void MainLoop::set_init_script(const Variant &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const Ref<InputEvent> &p_event) {
	if (get_script_instance()) {
		get_script_instance()->call("_input_event", p_event);
	}
}

void MainLoop::input_text(const String &p_text) {
	if (get_script_instance()) {
		get_script_instance()->call("_input_text", p_text);
	}
}

void MainLoop::init() {
	// Nil leaves any script that is already attached in place. Attaching has to come before the
	// instance check, as that check decides whether "_initialize" is called.
	if (init_script.get_type() != Variant::NIL) {
		set_script(init_script);
	}
	if (get_script_instance()) {
		get_script_instance()->call("_initialize");
	}
}

// A true-ish result of the script method asks the loop to stop.
static bool call_stop_query(ScriptInstance *p_instance, const StringName &p_method, float p_time) {
	// No script means no stop request, so the loop keeps running.
	if (!p_instance) {
		return false;
	}
	Variant time = p_time;
	// The argument array holds a pointer to the local time, which therefore has to live until the
	// call returns.
	const Variant *args[1] = { &time };
	Variant::CallError ce;
	Variant ret = p_instance->call(p_method, args, 1, ce);
	// A failed call, such as a script without the method, counts as "keep going". With a
	// successful call, returning 1 stops the loop, while returning 0 or nothing lets it continue.
	return ce.error == Variant::CallError::CALL_OK && ret.booleanize();
}

bool MainLoop::iteration(float p_time) {
	return call_stop_query(get_script_instance(), "_iteration", p_time);
}

bool MainLoop::idle(float p_time) {
	return call_stop_query(get_script_instance(), "_idle", p_time);
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	if (get_script_instance()) {
		get_script_instance()->call("_drop_files", p_files, p_from_screen);
	}
}

void MainLoop::global_menu_action(const Variant &p_id, const Variant &p_meta) {
	if (get_script_instance()) {
		get_script_instance()->call("_global_menu_action", p_id, p_meta);
	}
}

void MainLoop::finish() {
	// "_finalize" runs before the script is detached, while its instance still exists to receive
	// the call.
	if (get_script_instance()) {
		get_script_instance()->call("_finalize");
	}
	if (get_script().get_type() != Variant::NIL) {
		set_script(Variant());
	}
}
