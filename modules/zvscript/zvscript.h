// ZVScript: one compiled script class (a file's main class or an inner
// class); ZVScriptInstance: the state of a script attached to one object;
// ZVScriptNativeClass: the script-side value naming a native class;
// ZVScriptLanguage: the language singleton holding the globals.
//
// The compiler fills a script's tables (members with their indices,
// constants, signals, functions, inner classes, the base chain); the
// interpreter reads them while running. A member's index is its slot in
// every instance's member vector, and indices continue after the base
// script's, so a derived instance holds its bases' members first.
#pragma once

#include "core/containers/map.h"
#include "core/containers/set.h"
#include "core/containers/vector.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"

#include <atomic>

#include "modules/zvscript/zvscript_function.h"

class ZVScriptNativeClass : public Reference {
	ZVCLASS(ZVScriptNativeClass, Reference);

	StringName name;

protected:
	static void _bind_methods();

public:
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	// An object of the class, as a reference when it is a Reference.
	Variant _new();
	Object *instance();

	ZVScriptNativeClass(const StringName &p_name = StringName());
};

class ZVScript : public Script {
	ZVCLASS(ZVScript, Script);

protected:
	static void _bind_methods();

public:
	struct MemberInfo {
		int index = 0;
		StringName setter;
		StringName getter;
		int rpc_mode = 0;
		ZVScriptDataType data_type;
	};

	bool tool = false;
	bool valid = false;

	Ref<ZVScriptNativeClass> native; // the native base; none when the base is a script
	Ref<ZVScript> base; // the base script, held
	ZVScript *_base = nullptr; // the same, for the hot paths
	ZVScript *_owner = nullptr; // the enclosing class of an inner class

	StringName name;
	Map<StringName, MemberInfo> member_indices;
	Set<StringName> members;
	Map<StringName, PropertyInfo> member_info;
	Map<StringName, Variant> constants;
	Map<StringName, ZVScriptFunction *> member_functions; // owned
	Map<StringName, Vector<StringName>> _signals;
	Map<StringName, Ref<ZVScript>> subclasses;
	ZVScriptFunction *initializer = nullptr; // "_init", explicit or implicit
	ZVScriptFunction *implicit_ready = nullptr;

	Set<Object *> instances; // owners of this script's instances, under the language lock
	String source;
	String path;
	// Bumped whenever any script's tables are rebuilt, so that caches of an
	// old layout (the interpreter's) can tell.
	static inline std::atomic<uint32_t> tables_epoch{ 1 };

	// Deletes the compiled functions (their pending states are spent first).
	void clear_functions();
	// Resets every table the compiler fills.
	void clear_tables();

	// The constant p_name of this script or an outer one; null when none.
	const Variant *find_constant_in_owners(const StringName &p_name) const;
	// The same through the base scripts, nearest first, each with its owners.
	const Variant *find_constant(const StringName &p_name) const;
	// Whether this script is p_script or derives from it.
	bool inherits_script(const ZVScript *p_script) const;
	// The native class at the root of the base chain.
	Ref<ZVScriptNativeClass> get_root_native() const;

	const String &get_script_path() const { return path; }
	void set_script_path(const String &p_path) { path = p_path; }

	// Makes the instance on p_owner and runs the initializer with the
	// arguments; null (and the owner left without a script) on failure.
	ZVScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error);
	// ZVScript.new(...): an object of the script.
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Script interface.
	bool can_instance() const override { return valid; }
	ScriptInstance *instance_create(Object *p_this) override;
	StringName get_instance_base_type() const override;
	bool has_method(const StringName &p_method) const override;
	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	ScriptLanguage *get_language() const override;

	ZVScript();
	~ZVScript() override;
};

class ZVScriptInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	Ref<ZVScript> script;
	Vector<Variant> members; // one per member index
	bool base_ref = false; // the owner is a Reference

	// The function p_method of the script or its bases, nearest first.
	ZVScriptFunction *find_function(const StringName &p_method) const;

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	void get_method_list(List<MethodInfo> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int p_notification) override;
	Object *get_owner() override { return owner; }
	Ref<Script> get_script() const override;
	ScriptLanguage *get_language() override;

	~ZVScriptInstance() override;
};

class ZVScriptLanguage : public ScriptLanguage {
	static ZVScriptLanguage *singleton;

	// The globals: singletons, classes and global constants, one slot each.
	Map<StringName, int> globals;
	Vector<Variant> global_array;
	Variant *_global_array = nullptr;
	int _global_array_count = 0;

public:
	Mutex lock; // guards every script's set of instances

	static _FORCE_INLINE_ ZVScriptLanguage *get_singleton() { return singleton; }

	// Appends a slot, or overwrites the slot of a name already present.
	void add_global(const StringName &p_name, const Variant &p_value);
	const Map<StringName, int> &get_global_map() const { return globals; }
	_FORCE_INLINE_ Variant *get_global_array() { return _global_array; }
	_FORCE_INLINE_ int get_global_array_size() const { return _global_array_count; }

	String get_name() const override { return "ZVScript"; }

	ZVScriptLanguage();
	~ZVScriptLanguage() override;
};
