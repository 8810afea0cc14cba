// Input events, actions and input state: the matching rules (modifiers,
// dead zones, devices), the action map and its loading from the project
// settings, per-frame action state, the text form of events and key names.
#include "core/os/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/config/project_settings.h"
#include "core/os/register_input_types.h"
#include "core/io/variant_parser.h"
#include "core/os/main_loop.h"
#include "main/input_state.h"
#include "platform/headless/os_server.h"
#include "tests/core/text_capture.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

// Builds input events by hand and checks what the engine makes of them: which action they match,
// what state they leave behind, and how they are loaded, written and read back as text. The events
// go either straight to the InputMap, which reports match, pressed and strength, or into an
// InputDefault through parse_input_event(), which applies the map's answer to its per-action
// state. Neither the input nor the settings object is handed the map; they work with the one the
// InputTest fixture made, so that map has to exist first. Frame counters moved by hand make the
// "just pressed" checks independent of a running main loop.
Ref<InputEventKey> make_key(uint32_t p_scancode, bool p_pressed, uint32_t p_mods = 0, bool p_echo = false) {
	Ref<InputEventKey> k;
	k.instance();
	k->set_scancode(p_scancode);
	k->set_pressed(p_pressed);
	k->set_echo(p_echo);
	// Each mask picks one bit out of p_mods: KEY_MASK_SHIFT | KEY_MASK_CTRL turns shift and
	// control on and leaves alt and meta off.
	k->set_shift(p_mods & KEY_MASK_SHIFT);
	k->set_alt(p_mods & KEY_MASK_ALT);
	k->set_metakey(p_mods & KEY_MASK_META);
	k->set_control(p_mods & KEY_MASK_CTRL);
	return k;
}

// Device 0 is the default, so a stored axis and a sent one meet on the same device unless a test
// names another. Values outside -1..1 may be passed; the event brings them into range.
Ref<InputEventJoypadMotion> make_axis(int p_axis, float p_value, int p_device = 0) {
	Ref<InputEventJoypadMotion> jm;
	jm.instance();
	jm->set_axis(p_axis);
	jm->set_axis_value(p_value);
	jm->set_device(p_device);
	return jm;
}

// A release may carry a strength too; the map reports 0 for it whatever the event holds.
Ref<InputEventAction> make_action(const char *p_name, bool p_pressed, float p_strength = 1.0f) {
	Ref<InputEventAction> a;
	a.instance();
	a->set_action(p_name);
	a->set_pressed(p_pressed);
	a->set_strength(p_strength);
	return a;
}

// Frame counters the test moves by hand.
class FramedInput : public InputDefault {
public:
	// Both counters and the flag are read afresh at each event or query, so assigning them between
	// two calls is enough to move time forward.
	uint64_t physics = 0;
	uint64_t idle = 0;
	// Chooses the counter a "just pressed" query is compared with: physics when true, idle when
	// false.
	bool in_physics = false;

protected:
	uint64_t _get_physics_frames() const override { return physics; }
	uint64_t _get_idle_frames() const override { return idle; }
	bool _is_in_physics_frame() const override { return in_physics; }
};

// Every test gets an empty map of its own, so actions cannot leak from one test into the next.
// Inputs, loops and settings made inside a test are freed by that test.
class InputTest : public testing::Test {
protected:
	InputMap *map = nullptr;

	static void SetUpTestSuite() {
		// gtest can run the suite setup again in the same process, for instance with
		// --gtest_repeat, while registration lasts for the whole process. The static flag limits
		// it to one call.
		static bool registered = false;
		if (!registered) {
			register_input_types();
			registered = true;
		}
	}

	void SetUp() override { map = znew(InputMap); }
	void TearDown() override { zdelete(map); }
};

TEST_F(InputTest, KeyActionsCompareModifiersOnlyForPresses) {
	map->add_action("prev");
	// The stored event is a release, yet presses match it below: its pressed flag takes no part in
	// the matching. Its Shift does, as the modifier a press has to carry.
	map->action_add_event("prev", make_key(KEY_TAB, false, KEY_MASK_SHIFT));

	struct Case {
		uint32_t scancode;
		bool pressed;
		uint32_t mods;
		bool matches;
		// Looked at only when the event matches; for the other rows it merely picks the starting
		// value of the output.
		bool result_pressed;
	};
	const Case cases[] = {
		{ KEY_TAB, true, KEY_MASK_SHIFT, true, true },
		{ KEY_TAB, true, KEY_MASK_SHIFT | KEY_MASK_CTRL, true, true }, // extra modifiers are fine
		{ KEY_TAB, true, 0, false, false },
		{ KEY_TAB, true, KEY_MASK_CTRL, false, false },
		{ KEY_TAB, false, 0, true, false }, // the bare release ends the action
		{ KEY_ESCAPE, true, KEY_MASK_SHIFT, false, false },
	};
	for (const Case &c : cases) {
		// Both outputs start at values the call must overwrite, the opposite flag and an
		// impossible strength, so a match that forgets to write them fails the test.
		bool pressed = !c.result_pressed;
		float strength = -1;
		const bool matched = map->event_get_action_status(make_key(c.scancode, c.pressed, c.mods), "prev", &pressed, &strength);
		EXPECT_EQ(matched, c.matches) << c.scancode << " mods " << c.mods << " pressed " << c.pressed;
		if (matched) {
			EXPECT_EQ(pressed, c.result_pressed);
			EXPECT_EQ(strength, c.result_pressed ? 1.0f : 0.0f);
		}
	}
}

TEST_F(InputTest, JoypadAxisFollowsTheDeadZone) {
	map->add_action("right", 0.5f);
	map->action_add_event("right", make_axis(0, 1.0f));
	// A dead zone of 1 leaves no range to scale the strength over. Full deflection still has to
	// give a pressed action with strength 1, and 0.99 a released one with 0.
	map->add_action("full", 1.0f);
	map->action_add_event("full", make_axis(0, 1.0f));

	struct Case {
		const char *action;
		int axis;
		float value;
		bool matches;
		bool pressed;
		float strength;
	};
	// Strength is rescaled so that the dead zone maps to 0 and full deflection to 1: with a dead
	// zone of 0.5, the value 0.75 gives (0.75 - 0.5) / (1 - 0.5) = 0.5. Exactly 0.5 is therefore
	// pressed with strength 0. A value on the right axis that falls short still matches, as a
	// release, and that is what ends the action when a stick returns; a different axis does not
	// match at all.
	const Case cases[] = {
		{ "right", 0, 0.4f, true, false, 0.0f },
		{ "right", 0, 0.5f, true, true, 0.0f },
		{ "right", 0, 0.75f, true, true, 0.5f },
		{ "right", 0, 1.0f, true, true, 1.0f },
		{ "right", 0, 0.0f, true, false, 0.0f },
		{ "right", 0, -0.9f, true, false, 0.0f }, // other direction: matches, released
		{ "right", 1, 0.9f, false, false, 0.0f },
		{ "full", 0, 1.0f, true, true, 1.0f },
		{ "full", 0, 0.99f, true, false, 0.0f },
	};
	for (const Case &c : cases) {
		bool pressed = !c.pressed;
		float strength = -1;
		const bool matched = map->event_get_action_status(make_axis(c.axis, c.value), c.action, &pressed, &strength);
		EXPECT_EQ(matched, c.matches) << c.action << " axis " << c.axis << " value " << c.value;
		if (matched) {
			EXPECT_EQ(pressed, c.pressed) << c.action << " value " << c.value;
			EXPECT_FLOAT_EQ(strength, c.strength) << c.action << " value " << c.value;
		}
	}
}

TEST_F(InputTest, StoredDeviceMinusOneMeansAnyDevice) {
	map->add_action("any");
	// The wildcard belongs in the stored event. The events sent below name real devices, as those
	// from a joypad would.
	Ref<InputEventJoypadMotion> any = make_axis(0, 1.0f, InputMap::ALL_DEVICES);
	map->action_add_event("any", any);
	map->add_action("second");
	map->action_add_event("second", make_axis(0, 1.0f, 2));

	EXPECT_TRUE(map->event_is_action(make_axis(0, 1.0f, 3), "any"));
	EXPECT_FALSE(map->event_is_action(make_axis(0, 1.0f, 3), "second"));
	EXPECT_TRUE(map->event_is_action(make_axis(0, 1.0f, 2), "second"));
}

TEST_F(InputTest, ActionEventsAndTheMapOperations) {
	map->add_action("jump", 0.25f);

	// An action event names its action; it needs no stored event.
	bool pressed = false;
	float strength = 0;
	EXPECT_TRUE(map->event_get_action_status(make_action("jump", true, 0.3f), "jump", &pressed, &strength));
	EXPECT_TRUE(pressed);
	// The strength of an action event passes through unscaled. Were the dead zone of 0.25 applied
	// as for an axis, 0.3 would come out as about 0.07.
	EXPECT_FLOAT_EQ(strength, 0.3f);
	EXPECT_TRUE(map->event_get_action_status(make_action("jump", false, 0.3f), "jump", &pressed, &strength));
	EXPECT_FALSE(pressed);
	EXPECT_EQ(strength, 0.0f);
	EXPECT_FALSE(map->event_is_action(make_action("duck", true), "jump"));

	{
		// The capture collects errors for as long as it lives, so the inner block limits it to the
		// two calls meant to fail.
		ErrorCapture errors;
		EXPECT_FALSE(map->event_get_action_status(make_key(KEY_A, true), "missing"));
		// Adding an existing action is refused as a whole: the dead zone read after this block is
		// still 0.25, not 0.9.
		map->add_action("jump", 0.9f);
		EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Condition \"!E\" is true. Returned: false", "Condition \"input_map.has(p_action)\" is true." }));
	}
	EXPECT_FLOAT_EQ(map->action_get_deadzone("jump"), 0.25f);

	Ref<InputEventKey> space = make_key(KEY_SPACE, false);
	map->action_add_event("jump", space);
	map->action_add_event("jump", space); // the same object is kept once
	map->action_add_event("jump", make_key(KEY_W, false));
	ASSERT_EQ(map->get_action_list("jump")->size(), 2);
	// Lookup and erase go by what the event says, not by object: a newly made press of Space finds
	// the stored release of Space.
	EXPECT_TRUE(map->action_has_event("jump", make_key(KEY_SPACE, true)));
	map->action_erase_event("jump", make_key(KEY_SPACE, true));
	ASSERT_EQ(map->get_action_list("jump")->size(), 1);
	// Checks that the erase took the right entry, since the size alone would also fit if W had
	// gone.
	EXPECT_EQ(Ref<InputEventKey>(map->get_action_list("jump")->front()->get())->get_scancode(), (uint32_t)KEY_W);
	map->action_erase_events("jump");
	EXPECT_EQ(map->get_action_list("jump")->size(), 0);

	map->add_action("attack");
	List<StringName> actions = map->get_actions();
	ASSERT_EQ(actions.size(), 2);
	EXPECT_EQ(String(actions.front()->get()), "attack"); // listed by name
	map->erase_action("attack");
	EXPECT_FALSE(map->has_action("attack"));
	// An erased action has no list, so the result is null; an action whose events were erased, as
	// above, still has an empty one. Callers must tell the two apart before using the pointer.
	EXPECT_EQ(map->get_action_list("attack"), nullptr);
}

TEST_F(InputTest, JustPressedHoldsOnlyInTheFrameOfTheChange) {
	map->add_action("fire");
	map->action_add_event("fire", make_key(KEY_F, false));
	FramedInput *input = znew(FramedInput);
	// The two counters start at different numbers, so comparing a press with the wrong one would
	// show.
	input->physics = 5;
	input->idle = 10;

	input->parse_input_event(make_key(KEY_F, true));
	EXPECT_TRUE(input->is_action_pressed("fire"));
	EXPECT_TRUE(input->is_action_just_pressed("fire"));
	EXPECT_FALSE(input->is_action_just_released("fire"));
	EXPECT_EQ(input->get_action_strength("fire"), 1.0f);
	EXPECT_TRUE(input->is_key_pressed(KEY_F));

	// Physics code in the same physics frame sees the change too.
	input->in_physics = true;
	EXPECT_TRUE(input->is_action_just_pressed("fire"));
	// Only the physics counter moves here. The press is now old for physics code but still new for
	// idle code, whose counter stays at 10 until it is set to 11 below.
	input->physics = 6;
	EXPECT_FALSE(input->is_action_just_pressed("fire"));
	input->in_physics = false;
	EXPECT_TRUE(input->is_action_just_pressed("fire"));
	input->idle = 11;
	EXPECT_FALSE(input->is_action_just_pressed("fire"));
	EXPECT_TRUE(input->is_action_pressed("fire"));

	// A second press while held is no change: the frame stays.
	input->parse_input_event(make_key(KEY_F, true));
	// The first press was recorded at idle frame 10 and the counter is now 11. Had the repeated
	// press been recorded as a change, this would be true.
	EXPECT_FALSE(input->is_action_just_pressed("fire"));

	// Pressed and released within one idle frame: only the release shows.
	input->idle = 20;
	// Three changes share idle frame 20. The queries combine the last change's frame with the
	// current state, so the press in the middle leaves no trace once the key is up.
	input->parse_input_event(make_key(KEY_F, false));
	input->parse_input_event(make_key(KEY_F, true));
	input->parse_input_event(make_key(KEY_F, false));
	EXPECT_TRUE(input->is_action_just_released("fire"));
	EXPECT_FALSE(input->is_action_just_pressed("fire"));
	EXPECT_EQ(input->get_action_strength("fire"), 0.0f);
	EXPECT_FALSE(input->is_key_pressed(KEY_F));

	// An echo neither presses nor releases, but its strength is taken.
	input->idle = 21;
	input->parse_input_event(make_key(KEY_F, true, 0, true));
	EXPECT_FALSE(input->is_action_pressed("fire"));
	EXPECT_FALSE(input->is_action_just_pressed("fire"));
	EXPECT_EQ(input->get_action_strength("fire"), 1.0f);

	zdelete(input);
}

TEST_F(InputTest, PressAndReleaseByNameNeedNoMapEntry) {
	FramedInput *input = znew(FramedInput);
	input->idle = 3;
	// A name without any state reads as released with strength 0. It must not count as just
	// released either, though it is not pressed.
	EXPECT_EQ(input->get_action_strength("never"), 0.0f);
	EXPECT_FALSE(input->is_action_pressed("never"));
	EXPECT_FALSE(input->is_action_just_released("never"));

	input->action_press("dash", 0.4f);
	EXPECT_TRUE(input->is_action_just_pressed("dash"));
	EXPECT_FLOAT_EQ(input->get_action_strength("dash"), 0.4f);
	input->idle = 4;
	input->action_release("dash");
	EXPECT_TRUE(input->is_action_just_released("dash"));
	EXPECT_EQ(input->get_action_strength("dash"), 0.0f);

	// Joypad axes update the actions on them with their graded strength.
	map->add_action("steer");
	map->action_add_event("steer", make_axis(0, 1.0f, InputMap::ALL_DEVICES));
	// The stored event accepts any device, so device 1 matches. The action gets the strength
	// rescaled by the default dead zone of 0.5, (0.75 - 0.5) / 0.5 = 0.5, while get_joy_axis(),
	// which takes the device first and then the axis, keeps the plain 0.75.
	input->parse_input_event(make_axis(0, 0.75f, 1));
	EXPECT_TRUE(input->is_action_pressed("steer"));
	EXPECT_FLOAT_EQ(input->get_action_strength("steer"), 0.5f);
	EXPECT_FLOAT_EQ(input->get_joy_axis(1, 0), 0.75f);
	// The opposite direction arrives as a matching release, so a stick thrown straight across ends
	// the action without stopping at the centre.
	input->parse_input_event(make_axis(0, -0.75f, 1));
	EXPECT_FALSE(input->is_action_pressed("steer"));
	EXPECT_EQ(input->get_action_strength("steer"), 0.0f);
	zdelete(input);
}

// A server replaying a client's input takes its numbers as untrusted: every
// strength lands in 0..1, every axis value in -1..1, NaN as 0, and dead zones
// in 0..1.
TEST_F(InputTest, ValuesFromOutsideAreBroughtIntoRange) {
	struct Case {
		float given;
		float strength;
		float axis;
	};
	// One input can have two results: -0.5 is a valid axis value but becomes 0 as a strength. NaN
	// needs its own row because it compares false with every bound, so a plain pair of range
	// comparisons would let it through.
	const Case cases[] = {
		{ 0.25f, 0.25f, 0.25f },
		{ 2.0f, 1.0f, 1.0f },
		{ -0.5f, 0.0f, -0.5f },
		{ -7.0f, 0.0f, -1.0f },
		{ NAN, 0.0f, 0.0f },
		{ INFINITY, 1.0f, 1.0f },
	};
	FramedInput *input = znew(FramedInput);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.given);
		input->action_press("jump", c.given);
		EXPECT_EQ(input->get_action_strength("jump"), c.strength);
		EXPECT_EQ(make_action("jump", true, c.given)->get_strength(), c.strength);
		input->parse_input_event(make_action("jump", true, c.given));
		EXPECT_EQ(input->get_action_strength("jump"), c.strength);
		EXPECT_EQ(make_axis(0, c.given)->get_axis_value(), c.axis);

		// A dead zone can enter by add_action() or by action_set_deadzone(), and both must limit
		// it. The expected value is the strength column, as the two share the range 0..1.
		map->add_action("zone", c.given);
		EXPECT_EQ(map->action_get_deadzone("zone"), c.strength);
		map->action_set_deadzone("zone", c.given);
		EXPECT_EQ(map->action_get_deadzone("zone"), c.strength);
		// Without this the next round's add_action() would be refused as a duplicate and would
		// keep the old dead zone.
		map->erase_action("zone");
	}
	zdelete(input);
}

// With no dead zone any deflection presses the action, but a centred axis
// does not.
TEST_F(InputTest, ZeroDeadZoneAxisAtRestIsNotPressed) {
	map->add_action("steer", 0.0f);
	map->action_add_event("steer", make_axis(0, 1.0f));
	bool pressed = true;
	float strength = -1.0f;
	// Elsewhere a value equal to the dead zone counts as pressed. Here that rule alone would hold
	// the action down with the stick at rest, since 0 reaches 0, so zero deflection is the
	// exception.
	ASSERT_TRUE(map->event_get_action_status(make_axis(0, 0.0f), "steer", &pressed, &strength));
	EXPECT_FALSE(pressed);
	EXPECT_EQ(strength, 0.0f);
	ASSERT_TRUE(map->event_get_action_status(make_axis(0, 0.25f), "steer", &pressed, &strength));
	EXPECT_TRUE(pressed);
	EXPECT_FLOAT_EQ(strength, 0.25f);
}

// A main loop standing in for a script's _input: each key it sees becomes
// the "jump" action, sent on from this thread or from another one.
class ReinjectingLoop : public MainLoop {
public:
	// Borrowed from the test, which frees the loop first and the input after it.
	InputDefault *input = nullptr;
	bool from_other_thread = false;
	// Turns false only when the other thread fails to finish within the time limit; the
	// same-thread round leaves it true.
	bool reinjected_in_time = true;
	int keys_seen = 0;
	int actions_seen = 0;

	void input_event(const Ref<InputEvent> &p_event) override {
		Ref<InputEventKey> k = p_event;
		// The actions sent from here come back to this same handler. The cast to a key event gives
		// null for them, and returning at once keeps one key from setting off an endless chain.
		if (k.is_null()) {
			actions_seen++;
			return;
		}
		keys_seen++;
		Ref<InputEventAction> jump = make_action("jump", k->is_pressed());
		if (!from_other_thread) {
			// Enters parse_input_event() again while the outer call for the key is still on the
			// stack.
			input->parse_input_event(jump);
			return;
		}
		// Waited for with a time limit: were the input lock held across this
		// handler, the other thread could never take it.
		auto done = std::make_shared<std::atomic<bool>>(false);
		// The thread gets copies of the pointer and of the shared flag instead of this object's
		// members or the handler's locals, because after a timeout it may outlive both.
		InputDefault *target = input;
		std::thread sender([target, jump, done]() {
			target->parse_input_event(jump);
			done->store(true);
		});
		// Sleeps in steps of 10 ms, so a limit of 2000 ms means at most 200 rounds; the flag ends
		// the wait early.
		for (int i = 0; i < zv_test_wait_msec() / 10 && !done->load(); i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (!done->load()) {
			reinjected_in_time = false;
			// Joining a thread that is stuck would hang the whole test run, and destroying a
			// std::thread that is still joinable ends the process. Detaching lets the test report
			// the failure instead.
			sender.detach();
			return;
		}
		sender.join();
	}
};

TEST_F(InputTest, HandlerMaySendEventsBackFromAnyThread) {
	// Makes an OS only when the process has none yet; the new object then becomes the singleton
	// read on the next line. The pointer stays null otherwise, so the cleanup at the end leaves a
	// foreign OS alone.
	OS_Server *own_os = OS::get_singleton() ? nullptr : znew(OS_Server);
	OS *os = OS::get_singleton();
	MainLoop *previous = os->get_main_loop();
	map->add_action("fire");
	map->action_add_event("fire", make_key(KEY_F, true));
	map->add_action("jump");
	for (bool other_thread : { false, true }) {
		SCOPED_TRACE(other_thread ? "from another thread" : "from the handler");
		FramedInput *input = znew(FramedInput);
		ReinjectingLoop *loop = znew(ReinjectingLoop);
		loop->input = input;
		loop->from_other_thread = other_thread;
		os->set_main_loop(loop);

		// By the time this returns, the handler has run and the action it sent has been applied,
		// on either thread, so the checks need no waiting of their own.
		input->parse_input_event(make_key(KEY_F, true));
		EXPECT_TRUE(loop->reinjected_in_time);
		EXPECT_EQ(loop->keys_seen, 1);
		EXPECT_EQ(loop->actions_seen, 1);
		EXPECT_TRUE(input->is_action_pressed("fire"));
		EXPECT_TRUE(input->is_action_pressed("jump"));
		// The handler copies the key's pressed state, so releasing F also sends a release of
		// "jump".
		input->parse_input_event(make_key(KEY_F, false));
		EXPECT_FALSE(input->is_action_pressed("jump"));

		// The OS must let go of the loop before the loop is freed, or it would be left holding a
		// dangling pointer.
		os->set_main_loop(previous);
		zdelete(loop);
		zdelete(input);
	}
	if (own_os) {
		zdelete(own_os);
	}
}

// Presses, releases and queries from several threads at once keep the state
// map whole: every action each thread pressed last is still pressed.
TEST_F(InputTest, StateChangesAndQueriesFromManyThreads) {
	FramedInput *input = znew(FramedInput);
	map->add_action("shared");
	map->action_add_event("shared", make_key(KEY_S, true));
	const int threads = 4;
	const int names = 1000;
	// Gives every thread its own names, such as "a2_17" for thread 2 and index 17. The threads
	// never disagree about one action's state, yet all of them add entries to the same map.
	auto name_of = [](int p_thread, int p_index) { return StringName("a" + itos(p_thread) + "_" + itos(p_index)); };
	// Holds the workers back until all have been started; otherwise the first could be done before
	// the last begins, and little would overlap.
	std::atomic<bool> go{ false };
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		// The index is captured by value because the loop goes on changing it. The rest is
		// captured by reference and outlives the workers, which are joined below.
		workers.emplace_back([&, t]() {
			while (!go.load()) {
			}
			for (int i = 0; i < names; i++) {
				const StringName name = name_of(t, i);
				// Release comes before press, so the last word on each name is a press at 0.5,
				// which is what the count after the join relies on.
				input->action_release(name);
				input->action_press(name, 0.5f);
				(void)input->is_action_just_pressed(name_of(t, i / 2));
				(void)input->get_action_strength("shared");
				if (i % 10 == 0) {
					input->parse_input_event(make_key(KEY_S, (i & 1) == 0));
				}
			}
		});
	}
	go.store(true);
	for (std::thread &w : workers) {
		w.join();
	}
	int pressed = 0;
	for (int t = 0; t < threads; t++) {
		for (int i = 0; i < names; i++) {
			// Adds 1 for each name that is both pressed and at the exact strength, so a lost or
			// damaged entry leaves the sum below 4 * 1000 = 4000.
			pressed += input->is_action_pressed(name_of(t, i)) && input->get_action_strength(name_of(t, i)) == 0.5f;
		}
	}
	EXPECT_EQ(pressed, threads * names);
	zdelete(input);
}

TEST_F(InputTest, MouseStateAndAccumulatedMotion) {
	FramedInput *input = znew(FramedInput);
	Ref<InputEventMouseButton> mb;
	mb.instance();
	mb->set_button_index(BUTTON_RIGHT);
	mb->set_pressed(true);
	mb->set_position(Vector2(3, 4));
	input->parse_input_event(mb);
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_RIGHT));
	EXPECT_FALSE(input->is_mouse_button_pressed(BUTTON_LEFT));
	EXPECT_EQ(input->get_mouse_button_mask(), (int)BUTTON_MASK_RIGHT);
	EXPECT_EQ(input->get_mouse_position(), Vector2(3, 4));

	input->set_use_accumulated_input(true);
	// Sends positions (10, 0), (20, 0) and (30, 0). With accumulation on they are merged and held
	// back, and the flush delivers the last position.
	for (int i = 1; i <= 3; i++) {
		Ref<InputEventMouseMotion> mm;
		mm.instance();
		mm->set_position(Vector2(10 * i, 0));
		mm->set_relative(Vector2(1, 2));
		input->parse_input_event(mm);
		// Merging adds up motion, so it must not be done in the object the caller still holds.
		EXPECT_EQ(mm->get_relative(), Vector2(1, 2)); // the sender's event is untouched
	}
	EXPECT_EQ(input->get_mouse_position(), Vector2(3, 4)); // held until the flush
	input->flush_accumulated_events();
	EXPECT_EQ(input->get_mouse_position(), Vector2(30, 0));
	zdelete(input);
}

TEST_F(InputTest, DefaultUiActionsComeFromTheSettings) {
	ProjectSettings *ps = znew(ProjectSettings);

	const Dictionary accept = ps->get("input/ui_accept");
	EXPECT_FLOAT_EQ((float)accept["deadzone"], 0.5f);
	const Array accept_events = accept["events"];
	ASSERT_EQ(accept_events.size(), 4);
	EXPECT_EQ(Ref<InputEventKey>(accept_events[1])->get_scancode(), (uint32_t)KEY_KP_ENTER);
	EXPECT_EQ(Ref<InputEventJoypadButton>(accept_events[3])->get_button_index(), 0);

	map->add_action("stale");
	// The dictionary has no "deadzone" entry, so loading has to fill in the default of 0.5 checked
	// below.
	ps->set("input/jump", [] {
		Dictionary d;
		Array events;
		events.push_back(make_key(KEY_SPACE, false));
		d["events"] = events;
		return d;
	}());
	ps->set("input/broken", 7);
	{
		ErrorCapture errors;
		// Loading replaces the map's contents: "stale", added by hand above, is gone afterwards.
		// One bad entry does not stop the others from loading.
		map->load_from_globals();
		EXPECT_EQ(errors.errors.size(), 1u); // the non-dictionary is reported and skipped
	}
	EXPECT_FALSE(map->has_action("stale"));
	EXPECT_FALSE(map->has_action("broken"));
	ASSERT_TRUE(map->has_action("jump"));
	EXPECT_FLOAT_EQ(map->action_get_deadzone("jump"), 0.5f);

	const char *const ui[] = { "ui_accept", "ui_select", "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_left", "ui_right", "ui_up", "ui_down", "ui_page_up", "ui_page_down", "ui_home", "ui_end" };
	for (const char *name : ui) {
		EXPECT_TRUE(map->has_action(name)) << name;
	}
	// The 13 ui actions above plus "jump"; neither "stale" nor "broken" may add to the count.
	EXPECT_EQ(map->get_actions().size(), 14);

	EXPECT_TRUE(map->event_is_action(make_key(KEY_KP_ENTER, true), "ui_accept"));
	EXPECT_TRUE(map->event_is_action(make_key(KEY_TAB, true, KEY_MASK_SHIFT), "ui_focus_prev"));
	EXPECT_FALSE(map->event_is_action(make_key(KEY_TAB, true), "ui_focus_prev"));
	EXPECT_TRUE(map->event_is_action(make_key(KEY_PAGEDOWN, true), "ui_page_down"));
	Ref<InputEventJoypadButton> dpad_left;
	dpad_left.instance();
	dpad_left->set_button_index(JOY_DPAD_LEFT);
	// The button event was never set to pressed. event_is_action() asks only whether the event
	// belongs to the action.
	EXPECT_TRUE(map->event_is_action(dpad_left, "ui_left"));

	zdelete(ps);
}

TEST_F(InputTest, LoadDefaultGivesTheKeyOnlyUiActions) {
	map->load_default();
	EXPECT_EQ(map->get_actions().size(), 13);
	// One fewer than the four events from the settings, whose last one is a joypad button.
	EXPECT_EQ(map->get_action_list("ui_accept")->size(), 3);
	EXPECT_TRUE(map->event_is_action(make_key(KEY_SPACE, true), "ui_select"));
	EXPECT_FLOAT_EQ(map->action_get_deadzone("ui_end"), 0.5f);
}

TEST_F(InputTest, KeyEventsSurviveTheTextForm) {
	Ref<InputEventKey> key = make_key(KEY_PAGEUP, true, KEY_MASK_SHIFT | KEY_MASK_META);
	// A device other than the default shows that the field is really written and not just filled
	// in again on reading.
	key->set_device(2);
	String text;
	ASSERT_EQ(VariantWriter::write_to_string(key, text), OK);
	EXPECT_TRUE(text.begins_with("Object(InputEventKey,")) << std_str(text);

	VariantParser::StreamString ss(text);
	Variant value;
	String err;
	int line = 0;
	ASSERT_EQ(VariantParser::parse(&ss, value, err, line), OK) << std_str(err);
	Ref<InputEventKey> back = value;
	ASSERT_TRUE(back.is_valid());
	// Reading must build a new event; getting the same object back would make the comparisons
	// below meaningless.
	EXPECT_NE(back.ptr(), key.ptr());
	EXPECT_EQ(back->get_scancode(), (uint32_t)KEY_PAGEUP);
	EXPECT_TRUE(back->is_pressed());
	EXPECT_EQ(back->get_scancode_with_modifiers(), key->get_scancode_with_modifiers());
	EXPECT_EQ(back->get_device(), 2);

	// The legacy form looks the key name up without regard to case.
	VariantParser::StreamString legacy(String("InputEvent( KEY, \"kp enter\", cs )"));
	ASSERT_EQ(VariantParser::parse(&legacy, value, err, line), OK) << std_str(err);
	back = value;
	ASSERT_TRUE(back.is_valid());
	// The letters "cs" in the legacy text stand for control and shift, which are combined with the
	// key code in one number.
	EXPECT_EQ(back->get_scancode_with_modifiers(), (uint32_t)(KEY_KP_ENTER | KEY_MASK_CTRL | KEY_MASK_SHIFT));
}

TEST(KeyNames, LookupsBothWays) {
	struct Case {
		const char *name;
		int code;
	};
	const Case cases[] = {
		{ "Escape", KEY_ESCAPE },
		{ "escape", KEY_ESCAPE },
		{ "KP ENTER", KEY_KP_ENTER },
		{ "PageUp", KEY_PAGEUP },
		{ "a", KEY_A },
		{ "F12", KEY_F12 },
		{ "Space", KEY_SPACE },
		{ "NoSuchKey", 0 },
		{ "", 0 },
	};
	for (const Case &c : cases) {
		// Zero is the answer for an unknown or empty name, so it cannot serve as the code of a
		// named key.
		EXPECT_EQ(find_keycode(c.name), c.code) << c.name;
	}
	// Every name in the table leads back to its own code.
	for (int i = 0; i < keycode_get_count(); i++) {
		// As lookup ignores case, this also fails if two names differing only in case have
		// different codes.
		EXPECT_EQ(find_keycode(keycode_get_name_by_index(i)), keycode_get_value_by_index(i)) << keycode_get_name_by_index(i);
	}
	// The order of the modifiers in the text is fixed and does not depend on how the masks are
	// combined.
	EXPECT_EQ(std_str(keycode_get_string(KEY_TAB | KEY_MASK_SHIFT | KEY_MASK_CTRL)), "Shift+Control+Tab");
	EXPECT_EQ(std_str(keycode_get_string(KEY_KP_ENTER)), "Kp Enter");
	EXPECT_EQ(std_str(keycode_get_string(0xE9)), "\xC3\xA9"); // a character without a name is itself
	// The masks are the single bits 25 to 28, above the key codes, which lets a key and its
	// modifiers share one number. Stored numbers depend on these values, so they are pinned here.
	EXPECT_EQ(KEY_MASK_SHIFT, 0x2000000u);
	EXPECT_EQ(KEY_MASK_ALT, 0x4000000u);
	EXPECT_EQ(KEY_MASK_META, 0x8000000u);
	EXPECT_EQ(KEY_MASK_CTRL, 0x10000000u);
}

} // namespace
