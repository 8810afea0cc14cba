// Signals: connection rules and counting, what an emission visits while its
// handlers change connections or free objects, one-shot and deferred
// connections, and cleanup at both ends when an object dies.
#include "tests/core/object/object_test_utils.h"

#include "core/object/message_queue.h"

#include <functional>

namespace {

// Emits "fired"; each handler logs "<name>:<args>" and may run a hook.
class SigObject : public Object {
	ZVCLASS(SigObject, Object);

protected:
	static void _bind_methods() {
		ClassDB::add_signal(get_class_static_name(), MethodInfo("fired"));
		ClassDB::add_signal(get_class_static_name(), MethodInfo("other"));
		// Bound as vararg so that one handler accepts whatever an emission passes, with any number
		// of bound values after it.
		ClassDB::bind_vararg_method<SigObject>(METHOD_FLAGS_DEFAULT, "on_fired", &SigObject::on_fired);
		ClassDB::bind_method(ZV_METHOD("takes_int", "value"), &SigObject::takes_int);
	}

public:
	std::string name;
	std::function<void()> hook;

	// Joins the arguments with commas after the name: "dst" called with 1 and 2 logs "dst:1,2",
	// and with none it logs "dst:". The line is written before the hook runs, so it is there even
	// when the hook frees this object.
	Variant on_fired(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		std::string text = name + ":";
		for (int i = 0; i < p_argcount; i++) {
			text += (i ? "," : "") + std::string(p_args[i]->stringify().utf8().get_data());
		}
		log_event(text);
		if (hook) {
			// The hook may free this object: copy it out first.
			std::function<void()> h = hook;
			// No member may be read after this call, since the hook can have destroyed the object
			// that owns them.
			h();
		}
		return Variant();
	}
	void takes_int(int p_value) {}
};

// The caller owns the result and has to zdelete it; the fixture's object count fails the test
// otherwise.
SigObject *make_sig(const std::string &p_name) {
	SigObject *o = znew(SigObject);
	o->name = p_name;
	return o;
}

} // namespace

class SignalsTest : public ObjectLeakTest {};

TEST_F(SignalsTest, ConnectRejectsUnknownSignalsNullTargetsAndDuplicates) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	// One capture collects the messages of several failing calls, so the checks look for a line in
	// it instead of comparing the whole list.
	ErrorCapture errors;

	EXPECT_EQ(src->connect("nope", dst, "on_fired"), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(has_line(errors.errors, "Condition \"!signal_is_valid\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(src->connect("fired", nullptr, "on_fired"), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(has_line(errors.errors, "Parameter \"p_to_object\" is null."));

	EXPECT_EQ(src->connect("fired", dst, "on_fired"), OK);
	// Same signal, target and method again, without CONNECT_REFERENCE_COUNTED: refused, and the
	// first connection stays.
	EXPECT_EQ(src->connect("fired", dst, "on_fired"), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(has_line(errors.errors, "Method failed. Returning: ERR_INVALID_PARAMETER"));

	errors.errors.clear();
	src->disconnect("fired", dst, "on_fired");
	EXPECT_FALSE(src->is_connected("fired", dst, "on_fired"));
	// Removing the last connection also dropped the entry of this class signal, so the second
	// attempt fails at the signal lookup. The user signal below keeps its entry without
	// connections and fails one step later, at the slot lookup.
	src->disconnect("fired", dst, "on_fired");
	EXPECT_TRUE(has_line(errors.errors, "Condition \"!s\" is true."));
	src->add_user_signal(MethodInfo("user"));
	src->disconnect("user", dst, "on_fired");
	EXPECT_TRUE(has_line(errors.errors, "Condition \"!s->slot_map.has(target)\" is true."));
	// An unknown signal gives false as an unconnected one does, but is also reported as an error.
	EXPECT_FALSE(src->is_connected("bogus", dst, "x"));
	EXPECT_TRUE(has_line(errors.errors, "Method failed. Returning: false"));
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, ReferenceCountedConnectionNeedsOneMoreDisconnectThanConnects) {
	for (int n = 1; n <= 3; n++) {
		SCOPED_TRACE(n);
		SigObject *src = make_sig("src");
		SigObject *dst = make_sig("dst");
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(src->connect("fired", dst, "on_fired", Vector<Variant>(), Object::CONNECT_REFERENCE_COUNTED), OK);
		}
		// With n = 2, two connects are followed by two disconnects that leave the connection in
		// place; the third, after this loop, removes it.
		for (int i = 0; i < n; i++) {
			src->disconnect("fired", dst, "on_fired");
			EXPECT_TRUE(src->is_connected("fired", dst, "on_fired"));
		}
		src->disconnect("fired", dst, "on_fired");
		EXPECT_FALSE(src->is_connected("fired", dst, "on_fired"));
		// The target keeps its own record of the connection, which has to go together with the one
		// in the source.
		List<Object::Connection> incoming;
		dst->get_incoming_connections(&incoming);
		EXPECT_TRUE(incoming.empty());
		zdelete(dst);
		zdelete(src);
	}
}

TEST_F(SignalsTest, EmitResultsForUnconnectedBlockedAndFailingTargets) {
	SigObject *src = make_sig("src");
	SigObject *a = make_sig("a");
	SigObject *b = make_sig("b");
	ErrorCapture errors;
	// With nothing connected the result is ERR_UNAVAILABLE, and no error is printed: emitting to
	// nobody is normal.
	EXPECT_EQ(src->emit_signal("fired"), ERR_UNAVAILABLE);
	EXPECT_TRUE(errors.errors.empty());

	// connect does not check that the target has the method. The mistake shows up when the signal
	// is emitted.
	ASSERT_EQ(src->connect("fired", a, "no_such_method"), OK);
	ASSERT_EQ(src->connect("fired", b, "on_fired"), OK);
	src->set_block_signals(true);
	// Blocking is tested with live connections, so the empty log shows that the handlers were held
	// back.
	EXPECT_EQ(src->emit_signal("fired"), ERR_CANT_ACQUIRE_RESOURCE);
	EXPECT_TRUE(event_log().empty());
	src->set_block_signals(false);

	// The failing target is reported; the others are still called.
	EXPECT_EQ(src->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
	ASSERT_EQ(errors.errors.size(), 1u);
	// rfind with position 0 can match at the very start only, which makes this a prefix test. The
	// rest of the message is left open.
	EXPECT_EQ(errors.errors[0].rfind("Error calling method from signal 'fired': ", 0), 0u) << errors.errors[0];
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "b:" }));
	zdelete(b);
	zdelete(a);
	zdelete(src);
}

TEST_F(SignalsTest, ArgumentsAreFollowedByBindsAndStopAtTheFirstNil) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	ASSERT_EQ(src->connect("fired", dst, "on_fired", varray("bound", 9)), OK);
	(void)src->emit_signal("fired", 1, 2);
	(void)src->emit_signal("fired", 1, Variant(), 3);
	// The first emission passes 1 and 2, then the binds. In the second, the nil in second place
	// ends the arguments, so 3 is dropped, yet the binds still follow the 1.
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "dst:1,2,bound,9", "dst:1,bound,9" }));
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, HandlersChangingConnectionsDoNotChangeTheRunningEmission) {
	SigObject *src = make_sig("src");
	// Created in this order, so they are visited in this order (by id).
	SigObject *first = make_sig("first");
	SigObject *second = make_sig("second");
	SigObject *late = make_sig("late");
	ASSERT_EQ(src->connect("fired", first, "on_fired"), OK);
	ASSERT_EQ(src->connect("fired", second, "on_fired"), OK);
	// Runs in the middle of the emission, after first is logged and before second is reached. The
	// emission keeps to the connections it started with: second is still called although it was
	// just disconnected, and late has to wait for the next one.
	first->hook = [&]() {
		src->disconnect("fired", second, "on_fired");
		(void)src->connect("fired", late, "on_fired");
	};

	(void)src->emit_signal("fired");
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "first:", "second:" }));

	// Without this the next emission would run the hook again and try to disconnect second a
	// second time.
	first->hook = nullptr;
	event_log().clear();
	(void)src->emit_signal("fired");
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "first:", "late:" }));
	zdelete(late);
	zdelete(second);
	zdelete(first);
	zdelete(src);
}

TEST_F(SignalsTest, TargetFreedDuringEmissionIsSkipped) {
	SigObject *src = make_sig("src");
	SigObject *first = make_sig("first");
	SigObject *victim = make_sig("victim");
	ASSERT_EQ(src->connect("fired", first, "on_fired"), OK);
	ASSERT_EQ(src->connect("fired", victim, "on_fired"), OK);
	// The hook may run just once, because a second run would free victim again. It works here
	// since first has the lower id and is visited before victim.
	first->hook = [&]() { zdelete(victim); };

	ErrorCapture errors;
	// A target that has vanished is not a failure: the result stays OK and nothing is reported.
	EXPECT_EQ(src->emit_signal("fired"), OK);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "first:" }));
	EXPECT_TRUE(errors.errors.empty());
	List<Object::Connection> conns;
	src->get_signal_connection_list("fired", &conns);
	// Only the connection to first is left; victim's death removed its own from the source.
	EXPECT_EQ(conns.size(), 1);
	zdelete(first);
	zdelete(src);
}

TEST_F(SignalsTest, OneshotConnectionRunsOnce) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	ASSERT_EQ(src->connect("fired", dst, "on_fired", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	(void)src->emit_signal("fired");
	EXPECT_FALSE(src->is_connected("fired", dst, "on_fired"));
	// The one-shot connection was the last one of this class signal, so its entry is gone and the
	// emission finds nothing to call.
	EXPECT_EQ(src->emit_signal("fired"), ERR_UNAVAILABLE);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "dst:" }));

	// A one-shot handler that disconnects itself is not disconnected twice.
	ASSERT_EQ(src->connect("fired", dst, "on_fired", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	// The handler now removes the connection that the emission is going to remove as well. A
	// disconnect that finds nothing prints an error, so the empty capture below shows that it
	// happened once.
	dst->hook = [&]() { src->disconnect("fired", dst, "on_fired"); };
	ErrorCapture errors;
	(void)src->emit_signal("fired");
	EXPECT_TRUE(errors.errors.empty());
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, DeathRemovesConnectionsAtBothEnds) {
	SigObject *src = make_sig("src");
	SigObject *a = make_sig("a");
	SigObject *b = make_sig("b");
	ASSERT_EQ(src->connect("fired", a, "on_fired"), OK);
	// Two signals lead to the same target, so its death has to clear more than one entry in the
	// source.
	ASSERT_EQ(src->connect("other", a, "on_fired"), OK);
	ASSERT_EQ(src->connect("fired", b, "on_fired"), OK);

	// The target dies: the source forgets it.
	zdelete(a);
	List<Object::Connection> conns;
	src->get_all_signal_connections(&conns);
	// Three connections less the two to a leave one. This is an ASSERT because front() is
	// dereferenced next.
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns.front()->get().target, b);

	// The source dies: the target's incoming list empties.
	zdelete(src);
	List<Object::Connection> incoming;
	b->get_incoming_connections(&incoming);
	EXPECT_TRUE(incoming.empty());
	zdelete(b);
}

// A signal added to one object keeps its entry when its last connection goes, while the entry of a
// class signal exists just as long as something is connected. The emission results tell the two
// apart: OK for the first, ERR_UNAVAILABLE for the second.
TEST_F(SignalsTest, ClassSignalEntryGoesUserSignalEntryStays) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	src->add_user_signal(MethodInfo("custom", PropertyInfo(Variant::INT, "n")));
	EXPECT_TRUE(src->has_user_signal("custom"));
	EXPECT_TRUE(src->has_signal("custom"));
	EXPECT_TRUE(src->has_signal("fired"));
	EXPECT_FALSE(src->has_user_signal("fired"));

	ASSERT_EQ(src->connect("custom", dst, "on_fired"), OK);
	src->disconnect("custom", dst, "on_fired");
	EXPECT_TRUE(src->has_user_signal("custom"));
	EXPECT_EQ(src->emit_signal("custom"), OK);

	ASSERT_EQ(src->connect("fired", dst, "on_fired"), OK);
	src->disconnect("fired", dst, "on_fired");
	EXPECT_EQ(src->emit_signal("fired"), ERR_UNAVAILABLE);

	List<MethodInfo> signals;
	src->get_signal_list(&signals);
	std::vector<std::string> names;
	for (List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		names.push_back(E->get().name.utf8().get_data());
	}
	// The exact comparison also catches repeats: having been connected earlier must not list
	// "fired" twice. "script_changed" is not added by SigObject but inherited from Object, and the
	// object's own signal comes last.
	EXPECT_EQ(names, (std::vector<std::string>{ "fired", "other", "script_changed", "custom" }));
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, ScriptSignalsCanBeConnected) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	Ref<ObjectTestScript> s;
	s.instance();
	// "scripted" is known neither to the class nor as a user signal, so has_signal and connect
	// have to ask the attached script.
	s->signal_name = "scripted";
	src->set_script(s);
	EXPECT_TRUE(src->has_signal("scripted"));
	ASSERT_EQ(src->connect("scripted", dst, "on_fired"), OK);
	(void)src->emit_signal("scripted", 5);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "dst:5" }));
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, FreeingTheSourceDuringItsEmissionIsReportedAndSafe) {
	SigObject *src = make_sig("src");
	SigObject *a = make_sig("a");
	SigObject *b = make_sig("b");
	// Kept because src dangles once the hook has run; the id can still be looked up afterwards.
	ObjectID src_id = src->get_instance_id();
	ASSERT_EQ(src->connect("fired", a, "on_fired"), OK);
	ASSERT_EQ(src->connect("fired", b, "on_fired"), OK);
	// Frees the source while its own emission is running. The hook does the only zdelete of src,
	// so the end of the test frees just a and b.
	a->hook = [&]() { zdelete(src); };

	ErrorCapture errors;
	(void)src->emit_signal("fired");
	// Reported at once; the object is freed when the emission is done.
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_NE(errors.errors[0].find("was freed or unreferenced while a signal is being emitted from it."), std::string::npos);
	// b is called after a asked for the deletion, because the emission finishes its round first.
	// By the time emit_signal returns, the id no longer resolves and b has lost its incoming
	// connection.
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "a:", "b:" }));
	EXPECT_EQ(ObjectDB::get_instance(src_id), nullptr);
	List<Object::Connection> incoming;
	b->get_incoming_connections(&incoming);
	EXPECT_TRUE(incoming.empty());
	zdelete(a);
	zdelete(b);
}

TEST_F(SignalsTest, DeferredConnectionRunsAtFlushAndReportsFailures) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	ASSERT_EQ(src->connect("fired", dst, "on_fired", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);
	ASSERT_EQ(src->connect("other", dst, "missing", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);
	(void)src->emit_signal("fired", 1);
	// A deferred connection only queues the call, along with the argument 1, so nothing is logged
	// until the flush.
	EXPECT_TRUE(event_log().empty());

	ErrorCapture errors;
	(void)src->emit_signal("other");
	// The missing method goes unnoticed here too, since the call has not been tried yet.
	EXPECT_TRUE(errors.errors.empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "dst:1" }));
	// One flush handles both queued calls: the good one logs "dst:1" and the other is reported
	// with the wording for deferred calls, not the one for direct emissions.
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0].rfind("Error calling deferred method: ", 0), 0u) << errors.errors[0];
	EXPECT_EQ(errors.errors[0].back(), '.');
	zdelete(dst);
	zdelete(src);
}

TEST_F(SignalsTest, ScriptFacingEmitSignalChecksItsFirstArgument) {
	SigObject *src = make_sig("src");
	SigObject *dst = make_sig("dst");
	ASSERT_EQ(src->connect("fired", dst, "on_fired"), OK);
	ErrorCapture errors;
	Variant::CallError ce;

	// Goes through call, as a script would, so the arguments arrive as an unchecked array and the
	// bound method has to test count and type itself.
	src->call("emit_signal", nullptr, 0, ce);
	EXPECT_TRUE(has_line(errors.errors, "Condition \"p_argcount < 1\" is true. Returned: Variant()"));

	Variant bad = 5;
	const Variant *bad_args[1] = { &bad };
	src->call("emit_signal", bad_args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
	// argument is a zero-based index, so 0 points at the signal name, which was given as an
	// integer.
	EXPECT_EQ(ce.argument, 0);
	EXPECT_EQ(ce.expected, Variant::STRING);
	EXPECT_TRUE(has_line(errors.errors, "Condition \"p_args[0]->get_type() != Variant::STRING\" is true. Returned: Variant()"));

	Variant name = "fired", arg = 3;
	// The first entry names the signal and the rest are passed on, so the handler sees 3 alone.
	const Variant *args[2] = { &name, &arg };
	src->call("emit_signal", args, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "dst:3" }));
	zdelete(dst);
	zdelete(src);
}
