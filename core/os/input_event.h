// Input events: what a device (or a script standing in for one) reports,
// and the stored events an action is defined by.
//
// Events are small reference-counted resources so actions can keep them in
// project settings and scripts can build them. Matching runs on the stored
// event: action_match(incoming) says whether the incoming event triggers it
// and with which pressed state and strength, given the action's dead zone.
#pragma once

#include "core/math/vector2.h"
#include "core/io/resource.h"
#include "core/string/string_name.h"

#include <cmath>

// Numbers from outside (scripts, a client's input replayed on a server) are
// brought into range where they enter: strengths and dead zones to 0..1, axis
// values to -1..1. NaN fails every comparison, so it is caught first and
// reads as 0.
inline float input_unit_range(float p_value) {
	if (std::isnan(p_value)) {
		return 0.0f;
	}
	return p_value < 0.0f ? 0.0f : (p_value > 1.0f ? 1.0f : p_value);
}
inline float input_axis_range(float p_value) {
	if (std::isnan(p_value)) {
		return 0.0f;
	}
	return p_value < -1.0f ? -1.0f : (p_value > 1.0f ? 1.0f : p_value);
}

// Mouse buttons and their bits in a button mask (bit index + 1 = button).
enum ButtonList {
	BUTTON_LEFT = 1,
	BUTTON_RIGHT = 2,
	BUTTON_MIDDLE = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	BUTTON_WHEEL_LEFT = 6,
	BUTTON_WHEEL_RIGHT = 7,
	BUTTON_XBUTTON1 = 8,
	BUTTON_XBUTTON2 = 9,
	BUTTON_MASK_LEFT = (1 << (BUTTON_LEFT - 1)),
	BUTTON_MASK_RIGHT = (1 << (BUTTON_RIGHT - 1)),
	BUTTON_MASK_MIDDLE = (1 << (BUTTON_MIDDLE - 1)),
	BUTTON_MASK_XBUTTON1 = (1 << (BUTTON_XBUTTON1 - 1)),
	BUTTON_MASK_XBUTTON2 = (1 << (BUTTON_XBUTTON2 - 1)),
};

// Joypad buttons and axes in the standard controller layout.
enum JoystickList {
	JOY_BUTTON_0 = 0,
	JOY_BUTTON_1 = 1,
	JOY_BUTTON_2 = 2,
	JOY_BUTTON_3 = 3,
	JOY_BUTTON_4 = 4,
	JOY_BUTTON_5 = 5,
	JOY_BUTTON_6 = 6,
	JOY_BUTTON_7 = 7,
	JOY_BUTTON_8 = 8,
	JOY_BUTTON_9 = 9,
	JOY_BUTTON_10 = 10,
	JOY_BUTTON_11 = 11,
	JOY_BUTTON_12 = 12,
	JOY_BUTTON_13 = 13,
	JOY_BUTTON_14 = 14,
	JOY_BUTTON_15 = 15,
	JOY_BUTTON_MAX = 16,

	JOY_DPAD_UP = JOY_BUTTON_12,
	JOY_DPAD_DOWN = JOY_BUTTON_13,
	JOY_DPAD_LEFT = JOY_BUTTON_14,
	JOY_DPAD_RIGHT = JOY_BUTTON_15,

	JOY_AXIS_0 = 0,
	JOY_AXIS_1 = 1,
	JOY_AXIS_2 = 2,
	JOY_AXIS_3 = 3,
	JOY_AXIS_4 = 4,
	JOY_AXIS_5 = 5,
	JOY_AXIS_6 = 6,
	JOY_AXIS_7 = 7,
	JOY_AXIS_8 = 8,
	JOY_AXIS_9 = 9,
	JOY_AXIS_MAX = 10,
};

class InputEvent : public Resource {
	ZVCLASS(InputEvent, Resource);

	int device = 0;

protected:
	static void _bind_methods();

public:
	// In an action's event list: the event matches whatever device sent it.
	static constexpr int DEVICE_ID_ANY = -1;

	void set_device(int p_device) { device = p_device; }
	int get_device() const { return device; }

	// Whether this event triggers the action (any pressed state).
	bool is_action(const StringName &p_action) const;
	bool is_action_pressed(const StringName &p_action, bool p_allow_echo = false) const;
	bool is_action_released(const StringName &p_action) const;
	float get_action_strength(const StringName &p_action) const;

	virtual bool is_pressed() const { return false; }
	virtual bool is_echo() const { return false; }
	virtual String as_text() const { return String(); }

	// Run on a stored event with the incoming one. False when the incoming
	// event is of another kind or does not fit; on a match the pressed state
	// and strength it gives are written where asked.
	virtual bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const { return false; }
	// Exact comparison for shortcuts: every modifier must agree.
	virtual bool shortcut_match(const Ref<InputEvent> &p_event) const { return false; }
	// Kinds that can stand for an action (keys, buttons, axes).
	virtual bool is_action_type() const { return false; }

	// Merges a following event of the same kind into this one (mouse
	// motion); false when they cannot be merged.
	virtual bool accumulate(const Ref<InputEvent> &p_event) { return false; }

	// Shortcut for scripts: action_match with this event as the stored one.
	bool _action_match_bind(const Ref<InputEvent> &p_event) const;

	InputEvent() {}
};

class InputEventWithModifiers : public InputEvent {
	ZVCLASS(InputEventWithModifiers, InputEvent);

	bool shift = false;
	bool alt = false;
	bool meta = false;
	// The command modifier of this platform is the control key.
	bool control = false;

protected:
	static void _bind_methods();

public:
	void set_shift(bool p_enabled) { shift = p_enabled; }
	bool get_shift() const { return shift; }
	void set_alt(bool p_enabled) { alt = p_enabled; }
	bool get_alt() const { return alt; }
	void set_metakey(bool p_enabled) { meta = p_enabled; }
	bool get_metakey() const { return meta; }
	void set_control(bool p_enabled) { control = p_enabled; }
	bool get_control() const { return control; }
	void set_command(bool p_enabled) { control = p_enabled; }
	bool get_command() const { return control; }

	// The KEY_MASK_* bits of the held modifiers.
	uint32_t get_modifiers_mask() const;
	void set_modifiers_from_event(const InputEventWithModifiers *p_event);

	InputEventWithModifiers() {}
};

class InputEventKey : public InputEventWithModifiers {
	ZVCLASS(InputEventKey, InputEventWithModifiers);

	bool pressed = false;
	uint32_t scancode = 0;
	uint32_t unicode = 0;
	bool echo = false;

protected:
	static void _bind_methods();

public:
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }
	void set_scancode(uint32_t p_scancode) { scancode = p_scancode; }
	uint32_t get_scancode() const { return scancode; }
	void set_unicode(uint32_t p_unicode) { unicode = p_unicode; }
	uint32_t get_unicode() const { return unicode; }
	void set_echo(bool p_enable) { echo = p_enable; }
	bool is_echo() const override { return echo; }

	uint32_t get_scancode_with_modifiers() const { return scancode | get_modifiers_mask(); }

	bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }
	String as_text() const override;

	InputEventKey() {}
};

class InputEventMouse : public InputEventWithModifiers {
	ZVCLASS(InputEventMouse, InputEventWithModifiers);

	int button_mask = 0;
	Vector2 pos;
	Vector2 global_pos;

protected:
	static void _bind_methods();

public:
	void set_button_mask(int p_mask) { button_mask = p_mask; }
	int get_button_mask() const { return button_mask; }
	void set_position(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_position() const { return pos; }
	void set_global_position(const Vector2 &p_global_pos) { global_pos = p_global_pos; }
	Vector2 get_global_position() const { return global_pos; }

	InputEventMouse() {}
};

class InputEventMouseButton : public InputEventMouse {
	ZVCLASS(InputEventMouseButton, InputEventMouse);

	float factor = 1.0f;
	int button_index = 0;
	bool pressed = false;
	bool doubleclick = false;

protected:
	static void _bind_methods();

public:
	void set_factor(float p_factor) { factor = p_factor; }
	float get_factor() const { return factor; }
	void set_button_index(int p_index) { button_index = p_index; }
	int get_button_index() const { return button_index; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }
	void set_doubleclick(bool p_doubleclick) { doubleclick = p_doubleclick; }
	bool is_doubleclick() const { return doubleclick; }

	bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool is_action_type() const override { return true; }
	String as_text() const override;

	InputEventMouseButton() {}
};

class InputEventMouseMotion : public InputEventMouse {
	ZVCLASS(InputEventMouseMotion, InputEventMouse);

	Vector2 tilt;
	float pressure = 0;
	Vector2 relative;
	Vector2 speed;

protected:
	static void _bind_methods();

public:
	void set_tilt(const Vector2 &p_tilt) { tilt = p_tilt; }
	Vector2 get_tilt() const { return tilt; }
	void set_pressure(float p_pressure) { pressure = p_pressure; }
	float get_pressure() const { return pressure; }
	void set_relative(const Vector2 &p_relative) { relative = p_relative; }
	Vector2 get_relative() const { return relative; }
	void set_speed(const Vector2 &p_speed) { speed = p_speed; }
	Vector2 get_speed() const { return speed; }

	// Consecutive motions with the same buttons and modifiers become one: the
	// later position and speed, the relative movements added up.
	bool accumulate(const Ref<InputEvent> &p_event) override;
	String as_text() const override;

	InputEventMouseMotion() {}
};

class InputEventJoypadMotion : public InputEvent {
	ZVCLASS(InputEventJoypadMotion, InputEvent);

	int axis = 0;
	float axis_value = 0; // -1..1

protected:
	static void _bind_methods();

public:
	void set_axis(int p_axis) { axis = p_axis; }
	int get_axis() const { return axis; }
	void set_axis_value(float p_value) { axis_value = input_axis_range(p_value); }
	float get_axis_value() const { return axis_value; }

	// A half-way deflection counts as pressed.
	bool is_pressed() const override;

	bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool is_action_type() const override { return true; }
	String as_text() const override;

	InputEventJoypadMotion() {}
};

class InputEventJoypadButton : public InputEvent {
	ZVCLASS(InputEventJoypadButton, InputEvent);

	int button_index = 0;
	bool pressed = false;
	float pressure = 0;

protected:
	static void _bind_methods();

public:
	void set_button_index(int p_index) { button_index = p_index; }
	int get_button_index() const { return button_index; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }
	void set_pressure(float p_pressure) { pressure = p_pressure; }
	float get_pressure() const { return pressure; }

	bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }
	String as_text() const override;

	InputEventJoypadButton() {}
};

// A named action reported directly, bypassing the devices. It matches its
// own action by name (InputMap handles that before any stored event).
class InputEventAction : public InputEvent {
	ZVCLASS(InputEventAction, InputEvent);

	StringName action;
	bool pressed = false;
	float strength = 1.0f;

protected:
	static void _bind_methods();

public:
	void set_action(const StringName &p_action) { action = p_action; }
	StringName get_action() const { return action; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }
	void set_strength(float p_strength);
	float get_strength() const { return strength; }

	// Whether this event stands for p_action.
	bool is_action_named(const StringName &p_action) const { return action == p_action; }

	bool action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }
	String as_text() const override;

	InputEventAction() {}
};
