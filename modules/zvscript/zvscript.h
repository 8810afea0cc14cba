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
//
// A script is invalid until a reload succeeds. Instances hold their script,
// so a script lives while anything runs on it; the language lock guards
// every script's set of owners.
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
	// The class's integer constants read as properties (File.READ).
	bool _get(const StringName &p_name, Variant &r_ret) const;
	static void _bind_methods();

public:
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	// An object of the class, as a reference when it is a Reference.
	Variant _new();
	Object *instance();

	ZVScriptNativeClass(const StringName &p_name = StringName());
};

class ZVScriptInstance;

class ZVScript : public Script {
	ZVCLASS(ZVScript, Script);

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
	// Initial values of exported members that are known without running
	// the script (a constant, or null without one); scenes skip storing them.
	Map<StringName, Variant> member_defaults;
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

private:
	// Gives every inner class, at every depth, this script's path and
	// marks it valid (called after a successful compile).
	void _set_subclass_path(const String &p_path);
	// Reports a parse or compile error of this script (and tells the
	// debugger, when there is one).
	void _break_on_error(const String &p_error, int p_line) const;
	void _report_error(const char *p_function, const String &p_kind, const String &p_error, int p_line) const;
	// Attaches a new instance to p_owner and runs the initializer with the
	// arguments; null (and nothing attached) when that fails.
	ZVScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error);
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_properties) const;
	static void _bind_methods();

public:
	// Static functions of the script run here without an instance; other
	// names go to the object as usual.
	using Object::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	// Loading. The source form reads UTF-8 text; the byte-code form reads a
	// compiled token file (.zvc), or one encrypted with the script key (.zve),
	// and compiles it at once.
	[[nodiscard]] Error load_source_code(const String &p_path);
	[[nodiscard]] Error load_byte_code(const String &p_path);
	// The source as a compiled token file.
	Vector<uint8_t> get_as_byte_code() const;

	// Script interface.
	bool can_instance() const override { return valid; }
	Ref<Script> get_base_script() const override;
	StringName get_instance_base_type() const override;
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;

	bool has_source_code() const override { return source != ""; }
	String get_source_code() const override { return source; }
	void set_source_code(const String &p_code) override;
	[[nodiscard]] Error reload(bool p_keep_state = false) override;

	bool has_method(const StringName &p_method) const override;
	MethodInfo get_method_info(const StringName &p_method) const override;
	bool is_tool() const override { return tool; }
	bool is_valid() const override { return valid; }
	ScriptLanguage *get_language() const override;

	bool has_script_signal(const StringName &p_signal) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	void get_script_method_list(List<MethodInfo> *p_list) const override;
	void get_script_property_list(List<PropertyInfo> *p_list) const override;
	void get_constants(Map<StringName, Variant> *p_constants) override;
	void get_members(Set<StringName> *p_members) override;

	ZVScript();
	~ZVScript() override;
};

class ZVScriptInstance : public ScriptInstance {
	friend class ZVScript;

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
	using ScriptInstance::call;
	using ScriptInstance::call_multilevel;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	String to_string(bool *r_valid) override;
	Object *get_owner() override { return owner; }
	Ref<Script> get_script() const override;
	RPCMode get_rpc_mode(const StringName &p_method) const override;
	RPCMode get_rset_mode(const StringName &p_variable) const override;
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
	// The slots below this one hold the engine's integer and float constants.
	int constant_global_count = 0;
	// Named constants the start-up may add; the compiler does not read them.
	Map<StringName, Variant> named_globals;

	// The pending parse error a debugger asked about (line -1: none).
	int _debug_parse_err_line = -1;
	String _debug_parse_err_file;
	String _debug_error;

	// The key .zve files are decrypted with, from the deployment's
	// environment; never printed.
	Vector<uint8_t> script_encryption_key;
	bool has_script_encryption_key = false;

public:
	// The environment variable holding the script key: 64 hex digits.
	static constexpr const char *SCRIPT_KEY_VARIABLE = "ZARVO_SCRIPT_ENCRYPTION_KEY";

	Mutex lock; // guards every script's set of instances

	struct {
		StringName _init;
		StringName _notification;
		StringName _set;
		StringName _get;
		StringName _get_property_list;
		StringName _script_source;
		StringName _to_string;
	} strings;

	static _FORCE_INLINE_ ZVScriptLanguage *get_singleton() { return singleton; }

	// Appends a slot, or overwrites the slot of a name already present.
	void add_global(const StringName &p_name, const Variant &p_value);
	const Map<StringName, int> &get_global_map() const { return globals; }
	_FORCE_INLINE_ Variant *get_global_array() { return _global_array; }
	_FORCE_INLINE_ int get_global_array_size() const { return _global_array_count; }
	const Map<StringName, Variant> &get_named_globals() const { return named_globals; }

	// Reads the script key from the environment (start-up); an absent or
	// malformed value leaves no key.
	void load_script_encryption_key();
	// False when no key is configured.
	bool get_script_encryption_key(Vector<uint8_t> &r_key) const;
	// Replaces the key (tests, tools); an empty key forgets it.
	void set_script_encryption_key(const Vector<uint8_t> &p_key);

	// With a debugger, on the main thread: records the parse error and
	// breaks with it (a break that cannot continue); the record is cleared
	// once the break is over.
	void debug_break_parse(const String &p_file, int p_line, const String &p_error);
	// A break with p_error as the reason, on the main thread only.
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	// A line marker reached under a debugger: counts a step down and stops
	// at breakpoints, then lets the debugger poll. Out of line, so the
	// interpreter's marker costs a test when no debugger is present.
	static void debug_line(const ZVScriptFunction *p_function, int p_line);

	String get_name() const override { return "ZVScript"; }
	void init() override;
	String get_type() const override { return "ZVScript"; }
	String get_extension() const override { return "zv"; }
	[[nodiscard]] Error execute_file(const String &p_path) override;
	void finish() override;

	void get_reserved_words(List<String> *p_words) const override;
	void get_comment_delimiters(List<String> *p_delimiters) const override;
	void get_string_delimiters(List<String> *p_delimiters) const override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const override;
	Script *create_script() const override;
	bool has_named_classes() const override { return false; }
	bool supports_builtin_mode() const override { return true; }
	bool can_inherit_from_file() override { return true; }

	void add_global_constant(const StringName &p_variable, const Variant &p_value) override;
	void add_named_global_constant(const StringName &p_name, const Variant &p_value) override;
	void remove_named_global_constant(const StringName &p_name) override;

	String debug_get_error() const override { return _debug_error; }
	int debug_get_stack_level_count() const override;
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;

	void get_recognized_extensions(List<String> *p_extensions) const override;
	void get_public_functions(List<MethodInfo> *p_functions) const override;
	void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;

	bool handles_global_class_type(const String &p_type) const override { return p_type == "ZVScript"; }
	String get_global_class_name(const String &p_path, String *r_base_type = nullptr, String *r_icon_path = nullptr) const override;

	ZVScriptLanguage();
	~ZVScriptLanguage() override;
};
