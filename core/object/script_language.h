// The generic script interfaces objects call into: Script (the class a
// script defines), ScriptInstance (one per scripted object, owned by it),
// ScriptLanguage (a language's per-object binding hooks) and ScriptServer
// (the registered languages).
//
// Only what the object model needs lives here; the languages fill in the
// rest.
#pragma once

#include "core/object/reference.h"

class ScriptLanguage;

// A script is reference counted: objects and caches share it.
class Script : public Reference {
	ZVCLASS(Script, Reference);

public:
	virtual bool can_instance() const = 0;
	// The instance attached to p_this, owned by the object from now on.
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual StringName get_instance_base_type() const = 0;

	virtual bool has_method(const StringName &p_method) const = 0;
	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
	virtual void get_script_method_list(List<MethodInfo> *p_list) const {}
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const {}
	virtual ScriptLanguage *get_language() const = 0;

	Script() {}
};

class ScriptInstance {
public:
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const = 0;

	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// Passes the values before the first Nil; errors are dropped.
	Variant call(const StringName &p_method, ZV_ARGS_DECLARE);
	// Calls the method on every script class of the chain that defines it.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;
	// The script's own text form; r_valid false when it defines none.
	virtual String to_string(bool *r_valid) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}

	// Reference counting of the owner (a Reference): called when its count
	// rises to 2 or less, and drops to 1 or less. A false result from the
	// decrement vetoes the owner's death.
	virtual void refcount_incremented() {}
	virtual bool refcount_decremented() { return true; }

	virtual Object *get_owner() { return nullptr; }
	virtual Ref<Script> get_script() const = 0;
	virtual bool is_placeholder() const { return false; }
	virtual ScriptLanguage *get_language() = 0;

	virtual ~ScriptInstance();
};

class ScriptLanguage {
public:
	virtual String get_name() const = 0;

	// Per-object data a language keeps (created on first use, freed with
	// the object while the languages are running).
	virtual void *alloc_instance_binding_data(Object *p_object) { return nullptr; }
	virtual void free_instance_binding_data(void *p_data) {}
	virtual void refcount_incremented_instance_binding(Object *p_object) {}
	// A false result vetoes the object's death.
	virtual bool refcount_decremented_instance_binding(Object *p_object) { return true; }

	virtual ~ScriptLanguage() {}
};

class ScriptServer {
	enum {
		MAX_LANGUAGES = 16,
	};

	static inline ScriptLanguage *_languages[MAX_LANGUAGES] = {};
	static inline int _language_count = 0;
	static inline bool languages_finished = false;

public:
	static int get_language_count() { return _language_count; }
	static ScriptLanguage *get_language(int p_idx);
	static void register_language(ScriptLanguage *p_language);
	static void unregister_language(ScriptLanguage *p_language);
	// After the languages have been shut down objects no longer touch their bindings.
	static bool are_languages_finished() { return languages_finished; }
	static void set_languages_finished(bool p_finished) { languages_finished = p_finished; }
};
