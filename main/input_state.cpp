/*
 * Holds the state of keys, mouse, joypads and actions, fed by input events and read back by
 * polling. parse_input_event() either holds a mouse motion back to merge it with later ones or
 * passes the event to _parse_input_event_impl(), which updates device state, then action state,
 * and then hands the event to the main loop. One mutex guards the stored state; queries take it
 * briefly, and it is released before the main loop is called. Action changes are stamped with
 * frame numbers, from which the "just pressed" and "just released" answers are worked out.
 */
#include "main/input_state.h"

#include "core/config/engine.h"
#include "core/os/input_map.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"

uint64_t InputDefault::_get_physics_frames() const {
	Engine *engine = Engine::get_singleton();
	return engine ? engine->get_physics_frames() : 0;
}

uint64_t InputDefault::_get_idle_frames() const {
	Engine *engine = Engine::get_singleton();
	return engine ? engine->get_idle_frames() : 0;
}

bool InputDefault::_is_in_physics_frame() const {
	Engine *engine = Engine::get_singleton();
	return engine && engine->is_in_physics_frame();
}

// Stamps both frame counters, whichever kind of frame is running, because the reader picks the one
// that fits its own context.
InputDefault::ActionState InputDefault::_current_state(bool p_pressed, float p_strength) const {
	ActionState state;
	state.physics_frame = _get_physics_frames();
	state.idle_frame = _get_idle_frames();
	state.pressed = p_pressed;
	state.strength = p_strength;
	return state;
}

void InputDefault::set_mouse_mode(MouseMode p_mode) {
	// No pointer to capture or hide; the mode is only remembered.
	MutexLock lock(_input_mutex);
	mouse_mode = p_mode;
}

Input::MouseMode InputDefault::get_mouse_mode() const {
	MutexLock lock(_input_mutex);
	return mouse_mode;
}

bool InputDefault::is_key_pressed(int p_scancode) const {
	MutexLock lock(_input_mutex);
	return keys_pressed.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) const {
	// Keeps the shift below within the mask's 32 bits. Button 1 is bit 0, so button 3 tests 1 << 2
	// = 4.
	if (p_button < 1 || p_button > 32) {
		return false;
	}
	MutexLock lock(_input_mutex);
	return (mouse_button_mask & (1 << (p_button - 1))) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) const {
	MutexLock lock(_input_mutex);
	// Device and button are combined into one key. Axes use the same key function but a separate
	// container, so button 2 and axis 2 of a pad do not clash.
	return joy_buttons_pressed.has(_joy_key(p_device, p_button));
}

bool InputDefault::is_action_pressed(const StringName &p_action) const {
	MutexLock lock(_input_mutex);
	const Map<StringName, ActionState>::Element *E = action_state.find(p_action);
	return E && E->value().pressed;
}

// True for the whole frame of the change, however often it is asked. An action pressed in physics
// frame 120 answers true to physics code while the counter is 120 and false at 121. If it is
// released within the same frame, the release replaces the press and this returns false.
bool InputDefault::is_action_just_pressed(const StringName &p_action) const {
	MutexLock lock(_input_mutex);
	const Map<StringName, ActionState>::Element *E = action_state.find(p_action);
	if (!E || !E->value().pressed) {
		return false;
	}
	// Physics code and idle code each see the change in their own first
	// frame after it.
	if (_is_in_physics_frame()) {
		return E->value().physics_frame == _get_physics_frames();
	}
	return E->value().idle_frame == _get_idle_frames();
}

bool InputDefault::is_action_just_released(const StringName &p_action) const {
	MutexLock lock(_input_mutex);
	const Map<StringName, ActionState>::Element *E = action_state.find(p_action);
	// An action that has no entry yet counts as neither pressed nor released.
	if (!E || E->value().pressed) {
		return false;
	}
	if (_is_in_physics_frame()) {
		return E->value().physics_frame == _get_physics_frames();
	}
	return E->value().idle_frame == _get_idle_frames();
}

float InputDefault::get_action_strength(const StringName &p_action) const {
	MutexLock lock(_input_mutex);
	const Map<StringName, ActionState>::Element *E = action_state.find(p_action);
	return E ? E->value().strength : 0.0f;
}

float InputDefault::get_joy_axis(int p_device, int p_axis) const {
	MutexLock lock(_input_mutex);
	const Map<int64_t, float>::Element *E = joy_axis.find(_joy_key(p_device, p_axis));
	return E ? E->value() : 0.0f;
}

String InputDefault::get_joy_name(int p_idx) {
	MutexLock lock(_input_mutex);
	const Map<int, String>::Element *E = joy_names.find(p_idx);
	return E ? E->value() : String();
}

Array InputDefault::get_connected_joypads() {
	MutexLock lock(_input_mutex);
	Array ret;
	for (const Map<int, String>::Element *E = joy_names.front(); E; E = E->next()) {
		ret.push_back(E->key());
	}
	return ret;
}

void InputDefault::joy_connection_changed(int p_idx, bool p_connected, const String &p_name, const String &p_guid) {
	MutexLock lock(_input_mutex);
	if (p_connected) {
		joy_names[p_idx] = p_name;
		return;
	}
	joy_names.erase(p_idx);
	// A pad that went away holds nothing.
	for (int i = 0; i < JOY_BUTTON_MAX; i++) {
		// The set is keyed by device and button together, so each possible button of this pad is
		// erased in turn; other pads keep theirs.
		joy_buttons_pressed.erase(_joy_key(p_idx, i));
	}
	for (int i = 0; i < JOY_AXIS_MAX; i++) {
		joy_axis.erase(_joy_key(p_idx, i));
	}
}

Vector2 InputDefault::get_mouse_position() const {
	MutexLock lock(_input_mutex);
	return mouse_pos;
}

// The speed of the last motion event handled; it does not fall to zero by itself when the mouse
// rests.
Vector2 InputDefault::get_last_mouse_speed() const {
	MutexLock lock(_input_mutex);
	return mouse_speed;
}

int InputDefault::get_mouse_button_mask() const {
	MutexLock lock(_input_mutex);
	return mouse_button_mask;
}

// Changes the stored position only: no event is sent, and the next mouse event overwrites it.
void InputDefault::warp_mouse_position(const Vector2 &p_to) {
	MutexLock lock(_input_mutex);
	mouse_pos = p_to;
}

// Sets the action without an event, so the main loop hears nothing of it. Every call stamps the
// current frame, even when the action is already down, so calling it each frame makes
// is_action_just_pressed() true each frame. The name is not looked up in the InputMap.
void InputDefault::action_press(const StringName &p_action, float p_strength) {
	MutexLock lock(_input_mutex);
	action_state[p_action] = _current_state(true, input_unit_range(p_strength));
}

void InputDefault::action_release(const StringName &p_action) {
	MutexLock lock(_input_mutex);
	action_state[p_action] = _current_state(false, 0.0f);
}

// The caller holds _input_mutex. Assigning the event to a Ref of another event type leaves that
// Ref null, so each block runs only for its own type.
void InputDefault::_update_device_state(const Ref<InputEvent> &p_event) {
	Ref<InputEventKey> k = p_event;
	if (k.is_valid()) {
		// Scancode 0 names no key, so it is not recorded.
		if (k->get_scancode() != 0) {
			if (k->is_pressed()) {
				keys_pressed.insert((int)k->get_scancode());
			} else {
				keys_pressed.erase((int)k->get_scancode());
			}
		}
		return;
	}

	Ref<InputEventMouseButton> mb = p_event;
	if (mb.is_valid()) {
		const int index = mb->get_button_index();
		if (index >= 1 && index <= 32) {
			const int bit = 1 << (index - 1);
			if (mb->is_pressed()) {
				mouse_button_mask |= bit;
			} else {
				mouse_button_mask &= ~bit;
			}
		}
		// Taken from every button event, even one whose index is outside the mask.
		mouse_pos = mb->get_position();
		return;
	}

	Ref<InputEventMouseMotion> mm = p_event;
	if (mm.is_valid()) {
		mouse_pos = mm->get_position();
		mouse_speed = mm->get_speed();
		return;
	}

	Ref<InputEventJoypadButton> jb = p_event;
	if (jb.is_valid()) {
		const int64_t key = _joy_key(jb->get_device(), jb->get_button_index());
		if (jb->is_pressed()) {
			joy_buttons_pressed.insert(key);
		} else {
			joy_buttons_pressed.erase(key);
		}
		return;
	}

	Ref<InputEventJoypadMotion> jm = p_event;
	if (jm.is_valid()) {
		joy_axis[_joy_key(jm->get_device(), jm->get_axis())] = jm->get_axis_value();
	}
}

// The caller holds _input_mutex. One event can match several actions, so the loop goes through the
// whole map.
void InputDefault::_update_action_state(const Ref<InputEvent> &p_event) {
	InputMap *map = InputMap::get_singleton();
	if (!map) {
		return;
	}
	const bool echo = p_event->is_echo();
	const Map<StringName, InputMap::Action, StringName::AlphCompare> &actions = map->get_action_map();
	for (const Map<StringName, InputMap::Action, StringName::AlphCompare>::Element *E = actions.front(); E; E = E->next()) {
		bool pressed = false;
		float strength = 0.0f;
		// False means the event does not concern this action, whose state must then stay as it is.
		if (!map->event_get_action_status(p_event, E->key(), &pressed, &strength)) {
			continue;
		}
		ActionState &state = action_state[E->key()];
		// Echoes repeat a held key: they never start or end the action, but
		// the strength still follows them.
		if (!echo && state.pressed != pressed) {
			// Frames are stamped only when `pressed` flips. If a stick counts as pressed at 0.6
			// and then moves to 0.8, only the strength changes and the action is not "just
			// pressed" again. The 0.0 given here is replaced on the line below.
			state = _current_state(pressed, 0.0f);
		}
		state.strength = strength;
	}
}

void InputDefault::_dispatch_to_main_loop(const Ref<InputEvent> &p_event) {
	// Without a main loop the event goes no further, but the state has already been updated.
	MainLoop *ml = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	if (!ml) {
		return;
	}
	ml->input_event(p_event);
}

void InputDefault::_parse_input_event_impl(const Ref<InputEvent> &p_event) {
	{
		MutexLock lock(_input_mutex);
		// State comes before dispatch, so a handler that asks Input about a key or action sees the
		// effect of the event it is handling.
		_update_device_state(p_event);
		_update_action_state(p_event);
	}
	// The handler may call back into Input from scripts or hand the event
	// to another thread; the state lock is not held across it.
	_dispatch_to_main_loop(p_event);
}

// With accumulation on, motions A and B followed by a key K reach the main loop as one merged
// motion and then K, provided accumulate() accepts B. If it refuses, A is sent on and B becomes
// the held motion.
void InputDefault::parse_input_event(const Ref<InputEvent> &p_event) {
	FAIL_COND(p_event.is_null());

	Ref<InputEventMouseMotion> motion = p_event;
	Ref<InputEventMouseMotion> pending;
	bool held = false;
	{
		MutexLock lock(_input_mutex);
		held = use_accumulated_input && motion.is_valid();
		if (held) {
			if (accumulated_motion.is_valid() && accumulated_motion->accumulate(motion)) {
				// Merged into the held motion; nothing is sent until another event pushes it out
				// or flush_accumulated_events() runs.
				return;
			}
			pending = accumulated_motion;
			// Merging writes into the held event, so it is a copy: the
			// caller's event stays as it was sent.
			accumulated_motion.instance();
			// The copy is made field by field, so a property added to the motion event must be
			// copied here too or it is lost whenever accumulation is on.
			accumulated_motion->set_device(motion->get_device());
			accumulated_motion->set_modifiers_from_event(motion.ptr());
			accumulated_motion->set_button_mask(motion->get_button_mask());
			accumulated_motion->set_position(motion->get_position());
			accumulated_motion->set_global_position(motion->get_global_position());
			accumulated_motion->set_tilt(motion->get_tilt());
			accumulated_motion->set_pressure(motion->get_pressure());
			accumulated_motion->set_relative(motion->get_relative());
			accumulated_motion->set_speed(motion->get_speed());
		} else {
			// Anything else keeps its place after the motion before it.
			pending = accumulated_motion;
			// Drops the reference and leaves the object alone, since `pending` now refers to the
			// same motion.
			accumulated_motion = Ref<InputEventMouseMotion>();
		}
	}
	// Sent outside the block above, because _parse_input_event_impl() takes the lock itself and
	// must call the main loop without it.
	if (pending.is_valid()) {
		_parse_input_event_impl(pending);
	}
	if (!held) {
		_parse_input_event_impl(p_event);
	}
}

// Needs to be called regularly: a motion with no event after it stays held until then. The motion
// is taken out under the lock, so two calls at once cannot both send it.
void InputDefault::flush_accumulated_events() {
	Ref<InputEventMouseMotion> pending;
	{
		MutexLock lock(_input_mutex);
		pending = accumulated_motion;
		accumulated_motion = Ref<InputEventMouseMotion>();
	}
	if (pending.is_valid()) {
		_parse_input_event_impl(pending);
	}
}

void InputDefault::set_use_accumulated_input(bool p_enable) {
	MutexLock lock(_input_mutex);
	// Turning this off does not send a motion already held; it goes out ahead of the next event or
	// at the next flush.
	use_accumulated_input = p_enable;
}

bool InputDefault::is_using_accumulated_input() const {
	MutexLock lock(_input_mutex);
	return use_accumulated_input;
}
