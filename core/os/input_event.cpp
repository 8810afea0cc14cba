/*
 * Decides whether input events match one another and answers questions about actions for a single
 * event. The action queries on InputEvent hand the event itself to InputMap, so they need its
 * singleton to exist. Each action_match override works with this event as the pattern and p_event
 * as the incoming one, and takes the reported pressed state and strength from the incoming one. A
 * false return means no match and leaves the outputs untouched. Mouse motion can also absorb a
 * later motion event, and the _bind_methods functions expose the classes to scripts.
 */
#include "core/os/input_event.h"

#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/os/keyboard.h"

// Expands to an unqualified call, so inside each _bind_methods it names that function's own class.
// It has no meaning outside a class member.
#define CLS get_class_static_name()

// Strength of a digital match: full when pressed, none when released.
static float digital_strength(bool p_pressed) {
	return p_pressed ? 1.0f : 0.0f;
}

// Either output may be null when the caller does not want it. The matchers call this only once a
// match is certain, so callers must initialise their variables and check the returned bool before
// trusting them.
static void set_match_result(bool *r_pressed, float *r_strength, bool p_pressed, float p_strength) {
	if (r_pressed) {
		*r_pressed = p_pressed;
	}
	if (r_strength) {
		*r_strength = p_strength;
	}
}

// InputEvent

bool InputEvent::is_action(const StringName &p_action) const {
	FAIL_NULL_V(InputMap::get_singleton(), false);
	// The const_cast is there because the Ref handed to InputMap holds a non-const InputEvent,
	// while this query is const.
	return InputMap::get_singleton()->event_is_action(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action);
}

// With p_allow_echo false, a held key that repeats gives true for its first press event and false
// for the repeats that follow.
bool InputEvent::is_action_pressed(const StringName &p_action, bool p_allow_echo) const {
	FAIL_NULL_V(InputMap::get_singleton(), false);
	bool pressed = false;
	bool valid = InputMap::get_singleton()->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, &pressed);
	return valid && pressed && (p_allow_echo || !is_echo());
}

// Not the negation of is_action_pressed: an event that does not belong to the action is neither
// pressed nor released. An echo that is_action_pressed turns down is not a release either, because
// its status is still pressed.
bool InputEvent::is_action_released(const StringName &p_action) const {
	FAIL_NULL_V(InputMap::get_singleton(), false);
	bool pressed = false;
	bool valid = InputMap::get_singleton()->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, &pressed);
	return valid && !pressed;
}

float InputEvent::get_action_strength(const StringName &p_action) const {
	FAIL_NULL_V(InputMap::get_singleton(), 0.0f);
	float strength = 0.0f;
	// The pressed output is not needed, hence the null. An event outside the action gives 0, the
	// same value as a released one, so use is_action to tell the two apart.
	bool valid = InputMap::get_singleton()->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, nullptr, &strength);
	return valid ? strength : 0.0f;
}

// Script-facing form of action_match, whose pointer outputs cannot be bound; only the match itself
// is returned. The 0.5 dead zone does not influence that result: joypad motion, the one matcher
// here that reads it, uses it for pressed state and strength only.
bool InputEvent::_action_match_bind(const Ref<InputEvent> &p_event) const {
	return action_match(p_event, nullptr, nullptr, 0.5f);
}

void InputEvent::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_device", "device"), &InputEvent::set_device);
	ClassDB::bind_method(ZV_METHOD("get_device"), &InputEvent::get_device);
	ClassDB::bind_method(ZV_METHOD("is_action", "action"), &InputEvent::is_action);
	// The trailing false is the default for allow_echo, so a script that passes just the action
	// ignores repeats.
	ClassDB::bind_method(ZV_METHOD("is_action_pressed", "action", "allow_echo"), &InputEvent::is_action_pressed, false);
	ClassDB::bind_method(ZV_METHOD("is_action_released", "action"), &InputEvent::is_action_released);
	ClassDB::bind_method(ZV_METHOD("get_action_strength", "action"), &InputEvent::get_action_strength);
	ClassDB::bind_method(ZV_METHOD("is_pressed"), &InputEvent::is_pressed);
	ClassDB::bind_method(ZV_METHOD("is_echo"), &InputEvent::is_echo);
	ClassDB::bind_method(ZV_METHOD("as_text"), &InputEvent::as_text);
	ClassDB::bind_method(ZV_METHOD("shortcut_match", "event"), &InputEvent::shortcut_match);
	ClassDB::bind_method(ZV_METHOD("is_action_type"), &InputEvent::is_action_type);
	ClassDB::bind_method(ZV_METHOD("accumulate", "with_event"), &InputEvent::accumulate);
	ClassDB::bind_method(ZV_METHOD("action_match", "event"), &InputEvent::_action_match_bind);

	// Properties refer to their accessors by name, so these strings must stay equal to the names
	// bound above.
	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "device"), "set_device", "get_device");
}

// InputEventWithModifiers

uint32_t InputEventWithModifiers::get_modifiers_mask() const {
	// One bit per held modifier, so that sets of modifiers can be compared with single integer
	// operations. Key matching uses it for a subset test and motion accumulation for equality.
	uint32_t mask = 0;
	if (shift) {
		mask |= KEY_MASK_SHIFT;
	}
	if (alt) {
		mask |= KEY_MASK_ALT;
	}
	if (meta) {
		mask |= KEY_MASK_META;
	}
	if (control) {
		mask |= KEY_MASK_CTRL;
	}
	return mask;
}

// Copies the four flags and nothing else of the event. A null source is reported and leaves the
// flags as they were.
void InputEventWithModifiers::set_modifiers_from_event(const InputEventWithModifiers *p_event) {
	FAIL_NULL(p_event);
	shift = p_event->shift;
	alt = p_event->alt;
	meta = p_event->meta;
	control = p_event->control;
}

void InputEventWithModifiers::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_alt", "enable"), &InputEventWithModifiers::set_alt);
	ClassDB::bind_method(ZV_METHOD("get_alt"), &InputEventWithModifiers::get_alt);
	ClassDB::bind_method(ZV_METHOD("set_shift", "enable"), &InputEventWithModifiers::set_shift);
	ClassDB::bind_method(ZV_METHOD("get_shift"), &InputEventWithModifiers::get_shift);
	ClassDB::bind_method(ZV_METHOD("set_control", "enable"), &InputEventWithModifiers::set_control);
	ClassDB::bind_method(ZV_METHOD("get_control"), &InputEventWithModifiers::get_control);
	ClassDB::bind_method(ZV_METHOD("set_metakey", "enable"), &InputEventWithModifiers::set_metakey);
	ClassDB::bind_method(ZV_METHOD("get_metakey"), &InputEventWithModifiers::get_metakey);
	ClassDB::bind_method(ZV_METHOD("set_command", "enable"), &InputEventWithModifiers::set_command);
	ClassDB::bind_method(ZV_METHOD("get_command"), &InputEventWithModifiers::get_command);

	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "alt"), "set_alt", "get_alt");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "shift"), "set_shift", "get_shift");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "control"), "set_control", "get_control");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "meta"), "set_metakey", "get_metakey");
	// The same flag as "control" here; not stored twice.
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "command", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_command", "get_command");
}

// InputEventKey

bool InputEventKey::action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	// Assigning between Ref types acts as a checked cast: an event of another class leaves key
	// null, which is a plain mismatch and not an error. The other matchers rely on the same thing.
	Ref<InputEventKey> key = p_event;
	if (key.is_null()) {
		return false;
	}
	if (key->get_scancode() != scancode) {
		return false;
	}
	// Modifiers count only for presses: a release of the bare key ends the
	// action whatever was held. Extra modifiers on the press are allowed.
	if (key->is_pressed()) {
		const uint32_t mine = get_modifiers_mask();
		// Every modifier of the pattern must be held. A pattern with Control accepts
		// Control+Shift, since masking leaves just Control, but refuses Shift alone. A pattern
		// without modifiers has mine equal to 0 and accepts any combination.
		if ((key->get_modifiers_mask() & mine) != mine) {
			return false;
		}
	}
	set_match_result(r_pressed, r_strength, key->is_pressed(), digital_strength(key->is_pressed()));
	return true;
}

bool InputEventKey::shortcut_match(const Ref<InputEvent> &p_event) const {
	Ref<InputEventKey> key = p_event;
	if (key.is_null()) {
		return false;
	}
	// Asks for equality of the combined values, where action_match is content with a subset of the
	// modifiers. Whether either event is a press or a release plays no part.
	return get_scancode_with_modifiers() == key->get_scancode_with_modifiers();
}

String InputEventKey::as_text() const {
	String text = keycode_get_string(scancode & KEY_CODE_MASK);
	// Without a key name the result is empty, even with modifiers held, so callers never get a
	// dangling "Control+".
	if (text.is_empty()) {
		return text;
	}
	// The prefix order is fixed, whatever order the keys went down in: Control and Shift held with
	// a key named "A" gives "Control+Shift+A".
	String mods;
	if (get_control()) {
		mods += "Control+";
	}
	if (get_alt()) {
		mods += "Alt+";
	}
	if (get_shift()) {
		mods += "Shift+";
	}
	if (get_metakey()) {
		mods += "Meta+";
	}
	return mods + text;
}

void InputEventKey::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_pressed", "pressed"), &InputEventKey::set_pressed);
	ClassDB::bind_method(ZV_METHOD("set_scancode", "scancode"), &InputEventKey::set_scancode);
	ClassDB::bind_method(ZV_METHOD("get_scancode"), &InputEventKey::get_scancode);
	ClassDB::bind_method(ZV_METHOD("set_unicode", "unicode"), &InputEventKey::set_unicode);
	ClassDB::bind_method(ZV_METHOD("get_unicode"), &InputEventKey::get_unicode);
	ClassDB::bind_method(ZV_METHOD("set_echo", "echo"), &InputEventKey::set_echo);
	ClassDB::bind_method(ZV_METHOD("get_scancode_with_modifiers"), &InputEventKey::get_scancode_with_modifiers);

	// The getter is_pressed is not bound in this class; it comes from the binding on InputEvent,
	// as is_echo does for the echo property below.
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "scancode"), "set_scancode", "get_scancode");
	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "unicode"), "set_unicode", "get_unicode");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "echo"), "set_echo", "is_echo");
}

// InputEventMouse

void InputEventMouse::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_button_mask", "button_mask"), &InputEventMouse::set_button_mask);
	ClassDB::bind_method(ZV_METHOD("get_button_mask"), &InputEventMouse::get_button_mask);
	ClassDB::bind_method(ZV_METHOD("set_position", "position"), &InputEventMouse::set_position);
	ClassDB::bind_method(ZV_METHOD("get_position"), &InputEventMouse::get_position);
	ClassDB::bind_method(ZV_METHOD("set_global_position", "global_position"), &InputEventMouse::set_global_position);
	ClassDB::bind_method(ZV_METHOD("get_global_position"), &InputEventMouse::get_global_position);

	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "button_mask"), "set_button_mask", "get_button_mask");
	ClassDB::add_property(CLS, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
	ClassDB::add_property(CLS, PropertyInfo(Variant::VECTOR2, "global_position"), "set_global_position", "get_global_position");
}

// InputEventMouseButton

bool InputEventMouseButton::action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	Ref<InputEventMouseButton> mb = p_event;
	// Only the button index decides. Held modifiers, the double-click flag and p_deadzone are not
	// considered.
	if (mb.is_null() || mb->button_index != button_index) {
		return false;
	}
	set_match_result(r_pressed, r_strength, mb->is_pressed(), digital_strength(mb->is_pressed()));
	return true;
}

String InputEventMouseButton::as_text() const {
	String text = "Mouse Button " + String::num_int64(button_index);
	if (doubleclick) {
		text += " (Double Click)";
	}
	return text;
}

void InputEventMouseButton::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_factor", "factor"), &InputEventMouseButton::set_factor);
	ClassDB::bind_method(ZV_METHOD("get_factor"), &InputEventMouseButton::get_factor);
	ClassDB::bind_method(ZV_METHOD("set_button_index", "button_index"), &InputEventMouseButton::set_button_index);
	ClassDB::bind_method(ZV_METHOD("get_button_index"), &InputEventMouseButton::get_button_index);
	ClassDB::bind_method(ZV_METHOD("set_pressed", "pressed"), &InputEventMouseButton::set_pressed);
	ClassDB::bind_method(ZV_METHOD("set_doubleclick", "doubleclick"), &InputEventMouseButton::set_doubleclick);
	ClassDB::bind_method(ZV_METHOD("is_doubleclick"), &InputEventMouseButton::is_doubleclick);

	ClassDB::add_property(CLS, PropertyInfo(Variant::REAL, "factor"), "set_factor", "get_factor");
	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "button_index"), "set_button_index", "get_button_index");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "doubleclick"), "set_doubleclick", "is_doubleclick");
}

// InputEventMouseMotion

bool InputEventMouseMotion::accumulate(const Ref<InputEvent> &p_event) {
	// Merges a later motion event into this one, so that several can be handled as one. All checks
	// come before the first write, so a false return leaves this event unchanged and the caller
	// must keep the other event separately.
	Ref<InputEventMouseMotion> motion = p_event;
	if (motion.is_null()) {
		return false;
	}
	// Motions made with different buttons or modifiers held mean different things, for example a
	// drag and a plain move, and merging them would lose the point where the state changed.
	if (is_pressed() != motion->is_pressed() || get_button_mask() != motion->get_button_mask()) {
		return false;
	}
	if (get_modifiers_mask() != motion->get_modifiers_mask()) {
		return false;
	}
	// Positions and speed are states, so the newest value replaces the old one.
	set_position(motion->get_position());
	set_global_position(motion->get_global_position());
	set_speed(motion->get_speed());
	// The relative movement is a distance and has to be summed, or the travel of the earlier event
	// would be lost: (3, 1) followed by (2, -4) becomes (5, -3).
	relative += motion->get_relative();
	return true;
}

String InputEventMouseMotion::as_text() const {
	return "Mouse Motion at (" + String::num(get_position().x) + ", " + String::num(get_position().y) + ")";
}

void InputEventMouseMotion::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_tilt", "tilt"), &InputEventMouseMotion::set_tilt);
	ClassDB::bind_method(ZV_METHOD("get_tilt"), &InputEventMouseMotion::get_tilt);
	ClassDB::bind_method(ZV_METHOD("set_pressure", "pressure"), &InputEventMouseMotion::set_pressure);
	ClassDB::bind_method(ZV_METHOD("get_pressure"), &InputEventMouseMotion::get_pressure);
	ClassDB::bind_method(ZV_METHOD("set_relative", "relative"), &InputEventMouseMotion::set_relative);
	ClassDB::bind_method(ZV_METHOD("get_relative"), &InputEventMouseMotion::get_relative);
	ClassDB::bind_method(ZV_METHOD("set_speed", "speed"), &InputEventMouseMotion::set_speed);
	ClassDB::bind_method(ZV_METHOD("get_speed"), &InputEventMouseMotion::get_speed);

	ClassDB::add_property(CLS, PropertyInfo(Variant::VECTOR2, "tilt"), "set_tilt", "get_tilt");
	ClassDB::add_property(CLS, PropertyInfo(Variant::REAL, "pressure"), "set_pressure", "get_pressure");
	ClassDB::add_property(CLS, PropertyInfo(Variant::VECTOR2, "relative"), "set_relative", "get_relative");
	ClassDB::add_property(CLS, PropertyInfo(Variant::VECTOR2, "speed"), "set_speed", "get_speed");
}

// InputEventJoypadMotion

bool InputEventJoypadMotion::is_pressed() const {
	// A fixed threshold for the event taken alone, in either direction: -0.7 is pressed, 0.3 is
	// not. action_match does not use it, so with a dead zone of 0.2 the same 0.3 does press an
	// action.
	return ABS(axis_value) >= 0.5f;
}

bool InputEventJoypadMotion::action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	Ref<InputEventJoypadMotion> jm = p_event;
	if (jm.is_null() || jm->axis != axis) {
		return false;
	}
	const float value = jm->get_axis_value();
	// A deflection the other way still belongs to this axis: it releases
	// the action rather than being ignored, so the action cannot stick.
	const bool same_direction = value == 0.0f || ((value < 0.0f) == (axis_value < 0.0f));
	// With a pattern of 1.0, an event of -0.8 ends here as a match that is released with strength
	// 0.
	if (!same_direction) {
		set_match_result(r_pressed, r_strength, false, 0.0f);
		return true;
	}
	const float magnitude = ABS(value);
	// A centred axis never holds an action, even with no dead zone.
	const bool pressed = magnitude > 0.0f && magnitude >= p_deadzone;
	float strength = 0.0f;
	if (pressed) {
		// A dead zone of 1 would make the divisor below zero. Only a full deflection gets this far
		// in that case, so full strength is the fitting answer.
		if (p_deadzone == 1.0f) {
			strength = 1.0f;
		} else {
			// Rescales the range beyond the dead zone to 0 to 1, so strength rises from zero
			// instead of jumping. With a dead zone of 0.5, a magnitude of 0.75 gives 0.25 / 0.5 =
			// 0.5. A magnitude exactly at the dead zone is pressed with strength 0, so strength
			// alone does not tell whether the action is held. The clamp catches magnitudes above
			// 1.
			strength = CLAMP((magnitude - p_deadzone) / (1.0f - p_deadzone), 0.0f, 1.0f);
		}
	}
	set_match_result(r_pressed, r_strength, pressed, strength);
	return true;
}

String InputEventJoypadMotion::as_text() const {
	return "Joypad Motion on Axis " + String::num_int64(axis) + " with Value " + String::num(axis_value);
}

void InputEventJoypadMotion::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_axis", "axis"), &InputEventJoypadMotion::set_axis);
	ClassDB::bind_method(ZV_METHOD("get_axis"), &InputEventJoypadMotion::get_axis);
	ClassDB::bind_method(ZV_METHOD("set_axis_value", "axis_value"), &InputEventJoypadMotion::set_axis_value);
	ClassDB::bind_method(ZV_METHOD("get_axis_value"), &InputEventJoypadMotion::get_axis_value);

	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "axis"), "set_axis", "get_axis");
	ClassDB::add_property(CLS, PropertyInfo(Variant::REAL, "axis_value"), "set_axis_value", "get_axis_value");
}

// InputEventJoypadButton

bool InputEventJoypadButton::action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	Ref<InputEventJoypadButton> jb = p_event;
	if (jb.is_null() || jb->button_index != button_index) {
		return false;
	}
	// Strength is 1 or 0 from the pressed flag; the event's pressure does not enter into it.
	set_match_result(r_pressed, r_strength, jb->is_pressed(), digital_strength(jb->is_pressed()));
	return true;
}

// Presses and releases match alike, so a caller that wants only presses has to check is_pressed
// itself.
bool InputEventJoypadButton::shortcut_match(const Ref<InputEvent> &p_event) const {
	Ref<InputEventJoypadButton> jb = p_event;
	return jb.is_valid() && jb->button_index == button_index;
}

String InputEventJoypadButton::as_text() const {
	return "Joypad Button " + String::num_int64(button_index);
}

void InputEventJoypadButton::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_button_index", "button_index"), &InputEventJoypadButton::set_button_index);
	ClassDB::bind_method(ZV_METHOD("get_button_index"), &InputEventJoypadButton::get_button_index);
	ClassDB::bind_method(ZV_METHOD("set_pressure", "pressure"), &InputEventJoypadButton::set_pressure);
	ClassDB::bind_method(ZV_METHOD("get_pressure"), &InputEventJoypadButton::get_pressure);
	ClassDB::bind_method(ZV_METHOD("set_pressed", "pressed"), &InputEventJoypadButton::set_pressed);

	ClassDB::add_property(CLS, PropertyInfo(Variant::INT, "button_index"), "set_button_index", "get_button_index");
	ClassDB::add_property(CLS, PropertyInfo(Variant::REAL, "pressure"), "set_pressure", "get_pressure");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
}

// InputEventAction

void InputEventAction::set_strength(float p_strength) {
	// Property writes and script calls also arrive through this setter, so they get the same range
	// handling as C++ callers.
	strength = input_unit_range(p_strength);
}

bool InputEventAction::action_match(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	Ref<InputEventAction> act = p_event;
	if (act.is_null() || act->action != action) {
		return false;
	}
	// A released action reports 0 even if the event still carries a strength: released with 0.8
	// stored gives 0. While pressed, the stored value is passed on as it is, without applying
	// p_deadzone.
	set_match_result(r_pressed, r_strength, act->pressed, act->pressed ? act->strength : 0.0f);
	return true;
}

// Compares the action name only; pressed state and strength may differ.
bool InputEventAction::shortcut_match(const Ref<InputEvent> &p_event) const {
	Ref<InputEventAction> act = p_event;
	return act.is_valid() && act->action == action;
}

String InputEventAction::as_text() const {
	return "InputEventAction : action=" + String(action) + ", pressed=(" + (pressed ? "true" : "false") + ")";
}

void InputEventAction::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_action", "action"), &InputEventAction::set_action);
	ClassDB::bind_method(ZV_METHOD("get_action"), &InputEventAction::get_action);
	ClassDB::bind_method(ZV_METHOD("set_pressed", "pressed"), &InputEventAction::set_pressed);
	ClassDB::bind_method(ZV_METHOD("set_strength", "strength"), &InputEventAction::set_strength);
	ClassDB::bind_method(ZV_METHOD("get_strength"), &InputEventAction::get_strength);

	ClassDB::add_property(CLS, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
	ClassDB::add_property(CLS, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
	// The hint string describes the range and step for editing this property; values are handled
	// by set_strength, not by the hint.
	ClassDB::add_property(CLS, PropertyInfo(Variant::REAL, "strength", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_strength", "get_strength");
}
