/*
 * Keeps a table from action name to a dead zone and a list of stored events, and answers whether
 * an incoming event triggers a given action. Settings, built-in defaults and scripts fill the
 * table through add_action and then action_add_event, in that order, since an event can only join
 * an action that exists. Queries go through event_get_action_status, which settles action events
 * by name and hands the others to _find_event. That search also serves action_has_event and
 * action_erase_event, so both work by matching and not by object identity.
 */
#include "core/os/input_map.h"

#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/os/keyboard.h"
#include "core/config/project_settings.h"

InputMap *InputMap::singleton = nullptr;

InputMap::InputMap() {
	// A second instance stops here without registering itself, so the first one stays the
	// singleton.
	FAIL_COND_MSG(singleton, "Singleton in InputMap already exists.");
	singleton = this;
}

InputMap::~InputMap() {
	// Only the registered instance clears the pointer; destroying a rejected second one leaves the
	// working singleton in place.
	if (singleton == this) {
		singleton = nullptr;
	}
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.has(p_action);
}

List<StringName> InputMap::get_actions() const {
	// The names are copied in map order, so a caller can add or erase actions while walking the
	// result.
	List<StringName> actions;
	for (const Map<StringName, Action, StringName::AlphCompare>::Element *E = input_map.front(); E; E = E->next()) {
		actions.push_back(E->key());
	}
	return actions;
}

void InputMap::add_action(const StringName &p_action, float p_deadzone) {
	// Adding an existing name is refused, which keeps its events and dead zone from being replaced
	// by an empty action.
	FAIL_COND(input_map.has(p_action));
	Action action;
	// Ids start at 1 and the counter is not reset when the map is cleared, so a reloaded action
	// gets a new id.
	action.id = last_id++;
	// Out-of-range input is clamped: 1.7 is stored as 1.0, and NaN as 0.
	action.deadzone = input_unit_range(p_deadzone);
	input_map[p_action] = action;
}

void InputMap::erase_action(const StringName &p_action) {
	FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	input_map.erase(p_action);
}

void InputMap::action_set_deadzone(const StringName &p_action, float p_deadzone) {
	FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	input_map[p_action].deadzone = input_unit_range(p_deadzone);
}

float InputMap::action_get_deadzone(const StringName &p_action) {
	// The check has to come before the lookup, because indexing the map with an unknown name would
	// create an empty action.
	FAIL_COND_V_MSG(!input_map.has(p_action), 0.0f, "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	return input_map[p_action].deadzone;
}

// Returns the list element and not the event, so action_erase_event can unlink it without a second
// search. The first match in list order wins and supplies the pressed state and strength.
List<Ref<InputEvent>>::Element *InputMap::_find_event(Action &p_action, const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength) const {
	FAIL_COND_V(p_event.is_null(), nullptr);
	for (List<Ref<InputEvent>>::Element *E = p_action.inputs.front(); E; E = E->next()) {
		const Ref<InputEvent> &stored = E->get();
		const int device = stored->get_device();
		// The wildcard counts on the stored side only. A stored device of 2 skips an event from
		// device 0, while a stored -1 goes on to action_match for both.
		if (device != ALL_DEVICES && device != p_event->get_device()) {
			continue;
		}
		// The outputs may be null, as they are when called from action_has_event, so each
		// action_match override must check them before writing.
		if (stored->action_match(p_event, r_pressed, r_strength, p_action.deadzone)) {
			return E;
		}
	}
	return nullptr;
}

void InputMap::action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	FAIL_COND_MSG(p_event.is_null(), "It's not a reference to a valid InputEvent object.");
	FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	Action &action = input_map[p_action];
	// The same event object twice would only slow matching down. Different
	// events are kept even when one shadows the other, so an axis can carry
	// both of its directions.
	if (action.inputs.find(p_event)) {
		return;
	}
	action.inputs.push_back(p_event);
}

bool InputMap::action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	FAIL_COND_V_MSG(!input_map.has(p_action), false, "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	return _find_event(input_map[p_action], p_event) != nullptr;
}

void InputMap::action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	Action &action = input_map[p_action];
	// At most one event goes: the first stored one that p_event triggers, which may be a different
	// object. With no match, or a null p_event, the list stays as it was.
	List<Ref<InputEvent>>::Element *E = _find_event(action, p_event);
	if (E) {
		action.inputs.erase(E);
	}
}

void InputMap::action_erase_events(const StringName &p_action) {
	FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	input_map[p_action].inputs.clear();
}

const List<Ref<InputEvent>> *InputMap::get_action_list(const StringName &p_action) {
	Map<StringName, Action, StringName::AlphCompare>::Element *E = input_map.find(p_action);
	if (!E) {
		return nullptr;
	}
	// Points into the map's own entry, so the caller must not keep it past erase_action or
	// load_from_globals.
	return &E->value().inputs;
}

Array InputMap::_get_action_list(const StringName &p_action) {
	Array ret;
	// Scripts get a new array holding the same event objects; an unknown action gives an empty
	// array.
	const List<Ref<InputEvent>> *al = get_action_list(p_action);
	if (al) {
		for (const List<Ref<InputEvent>>::Element *E = al->front(); E; E = E->next()) {
			ret.push_back(E->get());
		}
	}
	return ret;
}

Array InputMap::_get_actions() {
	Array ret;
	List<StringName> actions = get_actions();
	for (const List<StringName>::Element *E = actions.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

bool InputMap::event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action) const {
	return event_get_action_status(p_event, p_action);
}

bool InputMap::event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action, bool *r_pressed, float *r_strength) const {
	// The cast is needed because _find_event takes a mutable action; this query changes nothing in
	// the map.
	Map<StringName, Action, StringName::AlphCompare>::Element *E = const_cast<InputMap *>(this)->input_map.find(p_action);
	FAIL_COND_V(!E, false);
	FAIL_COND_V(p_event.is_null(), false);

	// An action event names its action directly; the stored events play no part.
	Ref<InputEventAction> input_event_action = p_event;
	if (input_event_action.is_valid()) {
		// An action event for another name fails at once, even if the stored events might have
		// matched.
		if (input_event_action->get_action() != p_action) {
			return false;
		}
		// Strength counts only while pressed: a released action event with strength 1.0 reports 0.
		const bool pressed = input_event_action->is_pressed();
		if (r_pressed) {
			*r_pressed = pressed;
		}
		if (r_strength) {
			*r_strength = pressed ? input_event_action->get_strength() : 0.0f;
		}
		return true;
	}

	// Matching writes to locals first, so the caller's variables stay untouched when nothing
	// matches.
	bool pressed = false;
	float strength = 0.0f;
	if (!_find_event(E->value(), p_event, &pressed, &strength)) {
		return false;
	}
	if (r_pressed) {
		*r_pressed = pressed;
	}
	if (r_strength) {
		*r_strength = strength;
	}
	return true;
}

void InputMap::load_from_globals() {
	// Clearing first means that the old actions are gone even if the settings turn out to be
	// unavailable below.
	input_map.clear();

	ProjectSettings *ps = ProjectSettings::get_singleton();
	FAIL_NULL(ps);

	List<PropertyInfo> pinfo;
	ps->get_property_list(&pinfo);
	for (const List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		const String &name = E->get().name;
		if (!name.begins_with("input/")) {
			continue;
		}
		// Cuts after the first slash: in "input/ui_accept" it is at index 5, so the name starts at
		// 6 and reads "ui_accept".
		const String action_name = name.substr(name.find("/") + 1);
		const Variant value = ps->get(name);
		// A hand-edited project may hold anything here; only dictionaries
		// describe actions.
		if (value.get_type() != Variant::DICTIONARY) {
			PRINT_WARN("Input action setting '" + name + "' is not a dictionary; skipped.");
			continue;
		}
		const Dictionary action = value;
		const float deadzone = action.has("deadzone") ? (float)action["deadzone"] : DEFAULT_DEADZONE;
		const StringName action_sname = action_name;
		// The action is added before its events are looked at, so one without a usable "events"
		// array still exists, with an empty list.
		add_action(action_sname, deadzone);

		const Variant events_v = action.get("events", Variant());
		if (events_v.get_type() != Variant::ARRAY) {
			continue;
		}
		const Array events = events_v;
		for (int i = 0; i < events.size(); i++) {
			Ref<InputEvent> event = events[i];
			// Entries that do not convert to an input event arrive as null and are passed over;
			// the rest of the array still loads.
			if (event.is_null()) {
				continue;
			}
			action_add_event(action_sname, event);
		}
	}
}

static void add_default_key(InputMap *p_map, const StringName &p_action, uint32_t p_scancode, bool p_shift = false) {
	Ref<InputEventKey> key;
	// Each call creates a new key event. Its device stays at the default 0, so it matches events
	// from device 0 only.
	key.instance();
	key->set_scancode(p_scancode);
	key->set_shift(p_shift);
	p_map->action_add_event(p_action, key);
}

void InputMap::load_default() {
	struct DefaultKey {
		const char *action;
		uint32_t scancode;
		bool shift;
	};
	static const DefaultKey defaults[] = {
		{ "ui_accept", KEY_ENTER, false },
		{ "ui_accept", KEY_KP_ENTER, false },
		{ "ui_accept", KEY_SPACE, false },
		{ "ui_select", KEY_SPACE, false },
		{ "ui_cancel", KEY_ESCAPE, false },
		{ "ui_focus_next", KEY_TAB, false },
		{ "ui_focus_prev", KEY_TAB, true },
		{ "ui_left", KEY_LEFT, false },
		{ "ui_right", KEY_RIGHT, false },
		{ "ui_up", KEY_UP, false },
		{ "ui_down", KEY_DOWN, false },
		{ "ui_page_up", KEY_PAGEUP, false },
		{ "ui_page_down", KEY_PAGEDOWN, false },
		{ "ui_home", KEY_HOME, false },
		{ "ui_end", KEY_END, false },
	};
	for (const DefaultKey &d : defaults) {
		const StringName action = d.action;
		// An action may span several rows, such as the three for ui_accept; only the first creates
		// it, as add_action refuses a name already present. Actions already in the map keep their
		// events and gain these.
		if (!has_action(action)) {
			add_action(action);
		}
		add_default_key(this, action, d.scancode, d.shift);
	}
}

void InputMap::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("has_action", "action"), &InputMap::has_action);
	// Scripts get the Array-returning wrapper under the public name, as with get_action_list
	// below.
	ClassDB::bind_method(ZV_METHOD("get_actions"), &InputMap::_get_actions);
	ClassDB::bind_method(ZV_METHOD("add_action", "action", "deadzone"), &InputMap::add_action, DEFAULT_DEADZONE);
	ClassDB::bind_method(ZV_METHOD("erase_action", "action"), &InputMap::erase_action);
	ClassDB::bind_method(ZV_METHOD("action_set_deadzone", "action", "deadzone"), &InputMap::action_set_deadzone);
	ClassDB::bind_method(ZV_METHOD("action_get_deadzone", "action"), &InputMap::action_get_deadzone);
	ClassDB::bind_method(ZV_METHOD("action_add_event", "action", "event"), &InputMap::action_add_event);
	ClassDB::bind_method(ZV_METHOD("action_has_event", "action", "event"), &InputMap::action_has_event);
	ClassDB::bind_method(ZV_METHOD("action_erase_event", "action", "event"), &InputMap::action_erase_event);
	ClassDB::bind_method(ZV_METHOD("action_erase_events", "action"), &InputMap::action_erase_events);
	ClassDB::bind_method(ZV_METHOD("get_action_list", "action"), &InputMap::_get_action_list);
	ClassDB::bind_method(ZV_METHOD("event_is_action", "event", "action"), &InputMap::event_is_action);
	ClassDB::bind_method(ZV_METHOD("load_from_globals"), &InputMap::load_from_globals);
}
