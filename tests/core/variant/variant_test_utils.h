// Helpers shared by the Variant, Array and Dictionary tests.
#pragma once

#include "core/variant/variant.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest prints values with their engine text and type.
inline void PrintTo(const Variant &p_value, std::ostream *p_os) {
	*p_os << Variant::get_type_name(p_value.get_type()).utf8().get_data() << "(" << p_value.stringify().utf8().get_data() << ")";
}

// An Array from a list of values.
inline Array arr(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

#include "core/object/object.h"
#include "core/object/script_language.h"

#include <functional>

// A script instance whose calls go to a C++ function and whose properties
// live in a dictionary: enough to give a plain Object methods and
// properties without registering a class. Attach it with znew, the object
// owns and frees it.
class CallbackInstance : public ScriptInstance {
public:
	typedef std::function<Variant(const StringName &, const Variant **, int)> Handler;

	Handler handler;
	Dictionary properties;
	std::function<String()> text; // The object's to_string(), when set.

	bool set(const StringName &p_name, const Variant &p_value) override {
		if (!properties.has(String(p_name))) {
			return false;
		}
		properties[String(p_name)] = p_value;
		return true;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		const Variant *v = properties.getptr(String(p_name));
		if (v) {
			r_ret = *v;
		}
		return v != nullptr;
	}
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid) {
			*r_is_valid = false;
		}
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &) const override { return (bool)handler; }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (!handler) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return handler(p_method, p_args, p_argcount);
	}
	void notification(int) override {}
	String to_string(bool *r_valid) override {
		if (r_valid) {
			*r_valid = (bool)text;
		}
		return text ? text() : String();
	}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	ScriptLanguage *get_language() override { return nullptr; }
};

// A plain object answering calls with p_handler; free it with zdelete.
inline Object *make_scripted_object(const CallbackInstance::Handler &p_handler, const Dictionary &p_properties = Dictionary(), const std::function<String()> &p_text = nullptr) {
	Object *obj = znew(Object);
	CallbackInstance *instance = znew(CallbackInstance);
	instance->handler = p_handler;
	instance->properties = p_properties;
	instance->text = p_text;
	obj->set_script_instance(instance);
	return obj;
}
