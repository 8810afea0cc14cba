// Helpers shared by the object, signal, class registry and deferred queue
// tests: an event log, a script whose instance answers a configurable set of
// members and one method, and a fixture that checks that every object a test
// made is gone when it ends.
#pragma once

#ifndef GTEST_DONT_DEFINE_FAIL
// Has to stand above the gtest include: with it set, gtest leaves out its short FAIL macro, which
// would otherwise rewrite any other use of the name FAIL. GTEST_FAIL remains available.
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// What happened, in order, as short texts ("base:100", "script_set:x", ...).
inline std::vector<std::string> &event_log() {
	// As a local static of an inline function, the log is one vector for the whole test program,
	// so handlers and script instances from different source files add to the same sequence.
	static std::vector<std::string> log;
	return log;
}

inline void log_event(const std::string &p_event) {
	event_log().push_back(p_event);
}

inline bool has_line(const std::vector<std::string> &p_lines, const std::string &p_line) {
	return std::find(p_lines.begin(), p_lines.end(), p_line) != p_lines.end();
}

inline bool has_line_containing(const std::vector<std::string> &p_lines, const std::string &p_part) {
	for (const std::string &l : p_lines) {
		if (l.find(p_part) != std::string::npos) {
			return true;
		}
	}
	return false;
}

// Answers for its owner from plain fields and logs accepted sets, calls and notifications, so a
// test can check their order. ObjectTestScript::instance_create fills the fields.
class TestScriptInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	Ref<Script> script;
	Dictionary members; // Names the script declares, with their values.
	StringName method; // The one method it defines ("" for none).
	String text; // Its _to_string, when not empty.

	// Accepts just the names that are already keys of members, and stores the value before
	// logging. A refused name returns false and leaves no line in the log.
	bool set(const StringName &p_name, const Variant &p_value) override {
		if (!members.has(String(p_name))) {
			return false;
		}
		members[String(p_name)] = p_value;
		log_event("script_set:" + std::string(String(p_name).utf8().get_data()));
		return true;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		// The pointer tells a missing name from a member that holds nil: the latter still counts
		// as found.
		const Variant *v = members.getptr(String(p_name));
		if (v) {
			r_ret = *v;
		}
		return v != nullptr;
	}
	void get_property_list(List<PropertyInfo> *p_properties) const override {
		// next(nullptr) yields the first key, and a null key ends the walk. Members carry no
		// declared type, hence Variant::NIL.
		for (const Variant *K = members.next(nullptr); K; K = members.next(K)) {
			p_properties->push_back(PropertyInfo(Variant::NIL, *K, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SCRIPT_VARIABLE));
		}
	}
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid) const override {
		if (r_is_valid) {
			*r_is_valid = members.has(String(p_name));
		}
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *p_list) const override {
		if (method) {
			p_list->push_back(MethodInfo(String(method)));
		}
	}
	bool has_method(const StringName &p_method) const override { return method && p_method == method; }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		// The unset method is tested first, so an empty p_method does not match it. r_error is
		// written on both paths, and the arguments are ignored.
		if (!method || p_method != method) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		log_event("script_call:" + std::string(String(p_method).utf8().get_data()));
		return "from script";
	}
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		log_event("script_multilevel:" + std::string(String(p_method).utf8().get_data()));
	}
	// Logs the same text as call_multilevel, so the log does not tell which of the two ran.
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {
		log_event("script_multilevel:" + std::string(String(p_method).utf8().get_data()));
	}
	void notification(int p_notification) override {
		log_event("script:" + std::to_string(p_notification));
	}
	String to_string(bool *r_valid) override {
		if (r_valid) {
			*r_valid = !text.is_empty();
		}
		return text;
	}
	Object *get_owner() override { return owner; }
	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return nullptr; }
};

class ObjectTestScript : public Script {
	ZVCLASS(ObjectTestScript, Script);

public:
	Vector<String> member_names;
	StringName method;
	StringName signal_name;
	String text;

	bool can_instance() const override { return true; }
	// Copies method and text into the new instance and starts each member at 0, so these fields
	// have to be set before the script is attached; later changes do not reach the instance.
	// Signals differ: the script itself answers for them from its current signal_name.
	ScriptInstance *instance_create(Object *p_this) override {
		TestScriptInstance *si = znew(TestScriptInstance);
		si->owner = p_this;
		si->script = Ref<Script>(const_cast<ObjectTestScript *>(this));
		for (int i = 0; i < member_names.size(); i++) {
			si->members[member_names[i]] = Variant(0);
		}
		si->method = method;
		si->text = text;
		return si;
	}
	StringName get_instance_base_type() const override { return "Object"; }
	bool has_method(const StringName &p_method) const override { return method && p_method == method; }
	bool has_script_signal(const StringName &p_signal) const override { return signal_name && p_signal == signal_name; }
	void get_script_signal_list(List<MethodInfo> *r_signals) const override {
		if (signal_name) {
			r_signals->push_back(MethodInfo(String(signal_name)));
		}
	}
	ScriptLanguage *get_language() const override { return nullptr; }
};

// Every object a test creates must be gone when it ends.
class ObjectLeakTest : public testing::Test {
	int objects_before = 0;

protected:
	void SetUp() override {
		event_log().clear();
		// Taken before the test body makes anything, so objects that already exist do not count as
		// leaks.
		objects_before = ObjectDB::get_object_count();
	}
	void TearDown() override {
		// Locals of the test body, Ref holders included, are destroyed by now, so a higher count
		// means that something was left behind.
		EXPECT_EQ(ObjectDB::get_object_count(), objects_before) << "objects leaked by the test";
		event_log().clear();
	}
};
