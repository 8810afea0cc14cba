// Input: the process's input state as scripts and nodes see it (the
// "Input" singleton). The platform creates the one implementation; every
// input event passes through parse_input_event, which updates the state of
// keys, buttons and the actions of InputMap and hands the event on to the
// main loop.
#pragma once

#include "core/variant/array.h"
#include "core/object/object.h"
#include "core/os/input_event.h"

class Input : public Object {
	ZVCLASS(Input, Object);

	static Input *singleton;

protected:
	static void _bind_methods();

public:
	enum MouseMode {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED,
		MOUSE_MODE_CONFINED,
	};

	static Input *get_singleton() { return singleton; }

	virtual void set_mouse_mode(MouseMode p_mode) = 0;
	virtual MouseMode get_mouse_mode() const = 0;

	virtual bool is_key_pressed(int p_scancode) const = 0;
	virtual bool is_mouse_button_pressed(int p_button) const = 0;
	virtual bool is_joy_button_pressed(int p_device, int p_button) const = 0;
	virtual bool is_action_pressed(const StringName &p_action) const = 0;
	virtual bool is_action_just_pressed(const StringName &p_action) const = 0;
	virtual bool is_action_just_released(const StringName &p_action) const = 0;
	virtual float get_action_strength(const StringName &p_action) const = 0;

	virtual float get_joy_axis(int p_device, int p_axis) const = 0;
	virtual String get_joy_name(int p_idx) = 0;
	virtual Array get_connected_joypads() = 0;
	virtual void joy_connection_changed(int p_idx, bool p_connected, const String &p_name, const String &p_guid = "") = 0;

	virtual Vector2 get_mouse_position() const = 0;
	virtual Vector2 get_last_mouse_speed() const = 0;
	virtual int get_mouse_button_mask() const = 0;
	virtual void warp_mouse_position(const Vector2 &p_to) = 0;

	// Neither consults InputMap: any name gets a state.
	virtual void action_press(const StringName &p_action, float p_strength = 1.0f) = 0;
	virtual void action_release(const StringName &p_action) = 0;

	virtual void parse_input_event(const Ref<InputEvent> &p_event) = 0;
	// Parses what accumulated input held back this frame.
	virtual void flush_accumulated_events() = 0;
	virtual void set_use_accumulated_input(bool p_enable) = 0;
	virtual bool is_using_accumulated_input() const = 0;

	Input();
	~Input() override;
};
