// InputDefault: the Input singleton of this runtime. It keeps which keys,
// mouse buttons and joypad buttons are held, the axes and the mouse
// position, and the state of every action (pressed or not, strength, and
// the physics and idle frame of the last change, which is what makes
// "just pressed" true for exactly one frame).
//
// A headless process has no devices: events arrive from scripts and from
// network logic built on them, through parse_input_event, action_press and
// action_release. One mutex guards the state, so those may come from any
// thread; the main loop's handler is called after the lock is dropped.
#pragma once

#include "core/containers/map.h"
#include "core/os/input.h"
#include "core/os/mutex.h"
#include "core/containers/set.h"

class InputDefault : public Input {
	ZVCLASS(InputDefault, Input);

public:
	struct ActionState {
		uint64_t physics_frame = 0;
		uint64_t idle_frame = 0;
		bool pressed = false;
		float strength = 0.0f;
	};

private:
	mutable Mutex _input_mutex;

	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;
	Set<int> keys_pressed;
	// Joypad buttons and axes are keyed by device and index together.
	Set<int64_t> joy_buttons_pressed;
	Map<int64_t, float> joy_axis;
	Map<int, String> joy_names;
	int mouse_button_mask = 0;
	Vector2 mouse_pos;
	Vector2 mouse_speed;

	Map<StringName, ActionState> action_state;

	bool use_accumulated_input = false;
	// Settings of the touch and mouse emulation. This platform has neither
	// a pointer nor a touch screen, so no event is ever emulated; the flags
	// are kept for scripts that read them back.
	bool emulate_touch_from_mouse = false;
	bool emulate_mouse_from_touch = false;
	// The merged mouse motion waiting for the end of the frame.
	Ref<InputEventMouseMotion> accumulated_motion;

	static int64_t _joy_key(int p_device, int p_index) { return ((int64_t)p_device << 32) | (uint32_t)p_index; }

	void _parse_input_event_impl(const Ref<InputEvent> &p_event);
	void _update_device_state(const Ref<InputEvent> &p_event);
	void _update_action_state(const Ref<InputEvent> &p_event);
	void _dispatch_to_main_loop(const Ref<InputEvent> &p_event);
	ActionState _current_state(bool p_pressed, float p_strength) const;

protected:
	// The engine's frame counters; a seam so the frame rules can be driven
	// without running the loop.
	virtual uint64_t _get_physics_frames() const;
	virtual uint64_t _get_idle_frames() const;
	virtual bool _is_in_physics_frame() const;

public:
	void set_mouse_mode(MouseMode p_mode) override;
	MouseMode get_mouse_mode() const override;

	bool is_key_pressed(int p_scancode) const override;
	bool is_mouse_button_pressed(int p_button) const override;
	bool is_joy_button_pressed(int p_device, int p_button) const override;
	bool is_action_pressed(const StringName &p_action) const override;
	bool is_action_just_pressed(const StringName &p_action) const override;
	bool is_action_just_released(const StringName &p_action) const override;
	float get_action_strength(const StringName &p_action) const override;

	float get_joy_axis(int p_device, int p_axis) const override;
	String get_joy_name(int p_idx) override;
	Array get_connected_joypads() override;
	void joy_connection_changed(int p_idx, bool p_connected, const String &p_name, const String &p_guid = "") override;

	Vector2 get_mouse_position() const override;
	Vector2 get_last_mouse_speed() const override;
	int get_mouse_button_mask() const override;
	void warp_mouse_position(const Vector2 &p_to) override;

	void action_press(const StringName &p_action, float p_strength = 1.0f) override;
	void action_release(const StringName &p_action) override;

	void parse_input_event(const Ref<InputEvent> &p_event) override;
	void flush_accumulated_events() override;
	void set_use_accumulated_input(bool p_enable) override;
	bool is_using_accumulated_input() const override;

	void set_emulate_touch_from_mouse(bool p_emulate) { emulate_touch_from_mouse = p_emulate; }
	bool is_emulating_touch_from_mouse() const { return emulate_touch_from_mouse; }
	void set_emulate_mouse_from_touch(bool p_emulate) { emulate_mouse_from_touch = p_emulate; }
	bool is_emulating_mouse_from_touch() const { return emulate_mouse_from_touch; }

	InputDefault() {}
	~InputDefault() override {}
};
