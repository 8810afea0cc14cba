/*
 * Keeps track of the current Input object and exposes its interface to scripts. Constructing an
 * implementation makes it the one get_singleton returns, and destroying it clears that pointer
 * again. The methods bound here are pure virtual in the class, so a script call is dispatched to
 * whichever implementation the platform created.
 */
#include "core/os/input.h"

#include "core/object/class_db.h"

Input *Input::singleton = nullptr;

// The latest object constructed wins: an earlier singleton is replaced without being deleted.
Input::Input() {
	singleton = this;
}

Input::~Input() {
	// If a newer Input has already taken over, destroying the older one must not clear the newer
	// one's registration.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void Input::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("is_key_pressed", "scancode"), &Input::is_key_pressed);
	ClassDB::bind_method(ZV_METHOD("is_mouse_button_pressed", "button"), &Input::is_mouse_button_pressed);
	ClassDB::bind_method(ZV_METHOD("is_joy_button_pressed", "device", "button"), &Input::is_joy_button_pressed);
	ClassDB::bind_method(ZV_METHOD("is_action_pressed", "action"), &Input::is_action_pressed);
	ClassDB::bind_method(ZV_METHOD("is_action_just_pressed", "action"), &Input::is_action_just_pressed);
	ClassDB::bind_method(ZV_METHOD("is_action_just_released", "action"), &Input::is_action_just_released);
	ClassDB::bind_method(ZV_METHOD("get_action_strength", "action"), &Input::get_action_strength);
	ClassDB::bind_method(ZV_METHOD("get_joy_axis", "device", "axis"), &Input::get_joy_axis);
	ClassDB::bind_method(ZV_METHOD("get_joy_name", "device"), &Input::get_joy_name);
	ClassDB::bind_method(ZV_METHOD("get_connected_joypads"), &Input::get_connected_joypads);
	ClassDB::bind_method(ZV_METHOD("joy_connection_changed", "device", "connected", "name", "guid"), &Input::joy_connection_changed);
	ClassDB::bind_method(ZV_METHOD("get_mouse_position"), &Input::get_mouse_position);
	ClassDB::bind_method(ZV_METHOD("get_last_mouse_speed"), &Input::get_last_mouse_speed);
	ClassDB::bind_method(ZV_METHOD("get_mouse_button_mask"), &Input::get_mouse_button_mask);
	ClassDB::bind_method(ZV_METHOD("warp_mouse_position", "to"), &Input::warp_mouse_position);
	// A method pointer carries no default arguments, so the 1.0f of the declaration is repeated
	// here; change both together.
	ClassDB::bind_method(ZV_METHOD("action_press", "action", "strength"), &Input::action_press, 1.0f);
	ClassDB::bind_method(ZV_METHOD("action_release", "action"), &Input::action_release);
	ClassDB::bind_method(ZV_METHOD("parse_input_event", "event"), &Input::parse_input_event);
	ClassDB::bind_method(ZV_METHOD("flush_accumulated_events"), &Input::flush_accumulated_events);
	ClassDB::bind_method(ZV_METHOD("set_use_accumulated_input", "enable"), &Input::set_use_accumulated_input);
	ClassDB::bind_method(ZV_METHOD("is_using_accumulated_input"), &Input::is_using_accumulated_input);
	ClassDB::bind_method(ZV_METHOD("set_mouse_mode", "mode"), &Input::set_mouse_mode);
	ClassDB::bind_method(ZV_METHOD("get_mouse_mode"), &Input::get_mouse_mode);

	// Gives scripts the names of the values that set_mouse_mode takes, so a new MouseMode value
	// needs a line here too.
	ZV_BIND_ENUM_CONSTANT(MouseMode, MOUSE_MODE_VISIBLE);
	ZV_BIND_ENUM_CONSTANT(MouseMode, MOUSE_MODE_HIDDEN);
	ZV_BIND_ENUM_CONSTANT(MouseMode, MOUSE_MODE_CAPTURED);
	ZV_BIND_ENUM_CONSTANT(MouseMode, MOUSE_MODE_CONFINED);
}
