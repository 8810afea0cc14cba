// InputMap: the project's named actions. Each has a dead zone and the
// ordered list of events that trigger it; actions are listed by name.
//
// Filled at start-up from the "input/" project settings and then read by
// the input state on every event; scripts may change it at run time.
#pragma once

#include "core/variant/array.h"
#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/object/object.h"
#include "core/os/input_event.h"

class InputMap : public Object {
	ZVCLASS(InputMap, Object);

public:
	// Device of a stored event that accepts events from every device.
	enum {
		ALL_DEVICES = -1,
	};

	static constexpr float DEFAULT_DEADZONE = 0.5f;

	struct Action {
		int id = 0;
		float deadzone = DEFAULT_DEADZONE;
		List<Ref<InputEvent>> inputs;
	};

private:
	static InputMap *singleton;

	Map<StringName, Action, StringName::AlphCompare> input_map;
	int last_id = 1;

	// The first stored event of the action that matches p_event, with the
	// pressed state and strength the match gives.
	List<Ref<InputEvent>>::Element *_find_event(Action &p_action, const Ref<InputEvent> &p_event, bool *r_pressed = nullptr, float *r_strength = nullptr) const;

	Array _get_action_list(const StringName &p_action);
	Array _get_actions();

protected:
	static void _bind_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	List<StringName> get_actions() const;
	void add_action(const StringName &p_action, float p_deadzone = DEFAULT_DEADZONE);
	void erase_action(const StringName &p_action);

	void action_set_deadzone(const StringName &p_action, float p_deadzone);
	float action_get_deadzone(const StringName &p_action);
	void action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	bool action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	void action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	void action_erase_events(const StringName &p_action);

	// Null for an action the map does not hold.
	const List<Ref<InputEvent>> *get_action_list(const StringName &p_action);
	bool event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action) const;
	// Whether p_event triggers p_action, and if so with which pressed state
	// and strength. An unknown action is reported and gives false.
	bool event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action, bool *r_pressed = nullptr, float *r_strength = nullptr) const;

	const Map<StringName, Action, StringName::AlphCompare> &get_action_map() const { return input_map; }

	// Replaces every action with those of the "input/" project settings.
	void load_from_globals();
	// The built-in ui_* actions on keys alone, for use without a project.
	void load_default();

	InputMap();
	~InputMap() override;
};
