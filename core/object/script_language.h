// The generic script interfaces objects call into: Script (the class a
// script defines, a shareable resource), ScriptInstance (one per scripted
// object, owned by it), ScriptLanguage (a language: its globals, its
// per-object bindings, its start and finish) and ScriptServer (the
// registered languages and the project's global script classes).
//
// Every operation a language may leave out has a neutral default here, so a
// language overrides only what it implements.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/io/resource.h"

class ScriptLanguage;
class ScriptInstance;

// A script is shared through the resource cache: objects, caches and the
// scripts deriving from it hold it by reference.
class Script : public Resource {
	ZVCLASS(Script, Resource);

protected:
	static void _bind_methods();

public:
	virtual bool can_instance() const = 0;
	virtual Ref<Script> get_base_script() const { return Ref<Script>(); }
	virtual StringName get_instance_base_type() const = 0;
	// The instance attached to p_this, owned by the object from now on;
	// null when the script cannot be attached to it.
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	// Editor stand-ins; this runtime makes none.
	virtual ScriptInstance *placeholder_instance_create(Object *p_this) { return nullptr; }
	virtual bool instance_has(const Object *p_this) const { return false; }

	virtual bool has_source_code() const { return false; }
	virtual String get_source_code() const { return String(); }
	virtual void set_source_code(const String &p_code) {}
	// Parses and compiles the source again. With instances alive only a
	// reload that keeps their state is allowed.
	[[nodiscard]] virtual Error reload(bool p_keep_state = false) { return ERR_UNAVAILABLE; }

	virtual bool has_method(const StringName &p_method) const = 0;
	virtual MethodInfo get_method_info(const StringName &p_method) const { return MethodInfo(); }
	virtual bool is_tool() const { return false; }
	virtual bool is_valid() const { return can_instance(); }
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const { return false; }
	virtual void update_exports() {}
	virtual void get_script_method_list(List<MethodInfo> *p_list) const {}
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const {}
	virtual int get_member_line(const StringName &p_member) const { return -1; }
	virtual void get_constants(Map<StringName, Variant> *p_constants) {}
	virtual void get_members(Set<StringName> *p_members) {}
	virtual bool is_placeholder_fallback_enabled() const { return false; }

	Script() {}
};

class ScriptInstance {
public:
	// How a function or member may be reached over the network; the values
	// are the multiplayer layer's, 0 meaning not at all.
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_MASTER,
		RPC_MODE_PUPPET,
		RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC,
		RPC_MODE_PUPPETSYNC,
	};

	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const = 0;
	virtual Object *get_owner() { return nullptr; }
	// Name and value of every listed property that is stored with the object.
	virtual void get_property_state(List<Pair<StringName, Variant>> &r_state);

	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	// Passes the values before the first Nil; errors are dropped.
	virtual Variant call(const StringName &p_method, ZV_ARGS_DECLARE);
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// Calls the method on every script class of the chain that defines it,
	// most derived first; results are dropped.
	virtual void call_multilevel(const StringName &p_method, ZV_ARGS_DECLARE);
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	// The same, base first.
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

	virtual Ref<Script> get_script() const = 0;
	virtual bool is_placeholder() const { return false; }
	// Editor stand-ins keep unknown properties here; real instances do not.
	virtual void property_set_fallback(const StringName &p_name, const Variant &p_value, bool *r_valid) {
		if (r_valid) {
			*r_valid = false;
		}
	}
	virtual Variant property_get_fallback(const StringName &p_name, bool *r_valid) {
		if (r_valid) {
			*r_valid = false;
		}
		return Variant();
	}

	virtual RPCMode get_rpc_mode(const StringName &p_method) const { return RPC_MODE_DISABLED; }
	virtual RPCMode get_rset_mode(const StringName &p_variable) const { return RPC_MODE_DISABLED; }

	virtual ScriptLanguage *get_language() = 0;
	virtual ~ScriptInstance();
};

class ScriptLanguage {
public:
	struct StackInfo {
		String file;
		String func;
		int line = -1;
	};

	virtual String get_name() const = 0;

	// Start and finish (Part of start-up and shutdown): init fills the
	// language's globals; finish drops them.
	virtual void init() {}
	virtual String get_type() const { return get_name(); }
	virtual String get_extension() const { return String(); }
	[[nodiscard]] virtual Error execute_file(const String &p_path) { return ERR_UNAVAILABLE; }
	virtual void finish() {}

	// Editor-side queries: present for completeness, answered neutrally by
	// languages that do not serve an editor.
	virtual void get_reserved_words(List<String> *p_words) const {}
	virtual void get_comment_delimiters(List<String> *p_delimiters) const {}
	virtual void get_string_delimiters(List<String> *p_delimiters) const {}
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const { return Ref<Script>(); }
	virtual void make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) {}
	virtual bool is_using_templates() { return false; }
	// Parses p_script; on failure r_line and r_error say where and why.
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const { return false; }
	virtual String validate_path(const String &p_path) const { return String(); }
	virtual Script *create_script() const { return nullptr; }
	virtual bool has_named_classes() const { return false; }
	virtual bool supports_builtin_mode() const { return false; }
	virtual bool can_inherit_from_file() { return false; }
	virtual int find_function(const String &p_function, const String &p_code) const { return -1; }
	virtual String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const { return String(); }
	[[nodiscard]] virtual Error open_in_external_editor(const Ref<Script> &p_script, int p_line, int p_col) { return ERR_UNAVAILABLE; }
	virtual bool overrides_external_editor() { return false; }
	[[nodiscard]] virtual Error complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options, bool &r_force, String &r_call_hint) { return ERR_UNAVAILABLE; }
	[[nodiscard]] virtual Error lookup_code(const String &p_code, const String &p_symbol, const String &p_path, Object *p_owner, String &r_result) { return ERR_UNAVAILABLE; }
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {}

	// Globals the start-up adds (autoload singletons, ...).
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) {}
	virtual void add_named_global_constant(const StringName &p_name, const Variant &p_value) {}
	virtual void remove_named_global_constant(const StringName &p_name) {}

	// Threads other than the main one announce themselves before running
	// script code.
	virtual void thread_enter() {}
	virtual void thread_exit() {}

	// The script debugger's view: the pending error and the call stack,
	// level 0 innermost.
	virtual String debug_get_error() const { return String(); }
	virtual int debug_get_stack_level_count() const { return 0; }
	virtual int debug_get_stack_level_line(int p_level) const { return -1; }
	virtual String debug_get_stack_level_function(int p_level) const { return String(); }
	virtual String debug_get_stack_level_source(int p_level) const { return String(); }
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) {}
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) {}
	virtual ScriptInstance *debug_get_stack_level_instance(int p_level) { return nullptr; }
	virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) {}
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) { return String(); }
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void reload_all_scripts() {}
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) {}
	virtual void get_recognized_extensions(List<String> *p_extensions) const {}
	virtual void get_public_functions(List<MethodInfo> *p_functions) const {}
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const {}

	// Profiling: languages without a profiler report nothing.
	struct ProfilingInfo {
		StringName signature;
		uint64_t call_count = 0;
		uint64_t total_time = 0;
		uint64_t self_time = 0;
	};
	virtual void profiling_start() {}
	virtual void profiling_stop() {}
	virtual int profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) { return 0; }
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) { return 0; }

	// Per-object data a language keeps (created on first use, freed with
	// the object while the languages are running).
	virtual void *alloc_instance_binding_data(Object *p_object) { return nullptr; }
	virtual void free_instance_binding_data(void *p_data) {}
	virtual void refcount_incremented_instance_binding(Object *p_object) {}
	// A false result vetoes the object's death.
	virtual bool refcount_decremented_instance_binding(Object *p_object) { return true; }

	// Once per frame, after the frame's steps.
	virtual void frame() {}

	// Global script classes this language can load, and the class a file
	// declares (empty when none).
	virtual bool handles_global_class_type(const String &p_type) const { return false; }
	virtual String get_global_class_name(const String &p_path, String *r_base_type = nullptr, String *r_icon_path = nullptr) const { return String(); }

	virtual ~ScriptLanguage() {}
};

class ScriptServer {
	enum {
		MAX_LANGUAGES = 16,
	};

	struct GlobalScriptClass {
		StringName language;
		String path;
		StringName base;
	};

	static inline ScriptLanguage *_languages[MAX_LANGUAGES] = {};
	static inline int _language_count = 0;
	static inline bool languages_finished = false;
	static inline HashMap<StringName, GlobalScriptClass> *global_classes = nullptr;

	// Whether the base chain from p_base, walked through global classes,
	// comes back to p_class. The walk is bounded by the class count, so
	// even a cycle among existing entries ends.
	static bool _global_chain_reaches(const StringName &p_base, const StringName &p_class);

public:
	static int get_language_count() { return _language_count; }
	static ScriptLanguage *get_language(int p_idx);
	static void register_language(ScriptLanguage *p_language);
	static void unregister_language(ScriptLanguage *p_language);
	// After the languages have been shut down objects no longer touch their bindings.
	static bool are_languages_finished() { return languages_finished; }
	static void set_languages_finished(bool p_finished) { languages_finished = p_finished; }

	// The registry of named script classes (class_name), read from the
	// project setting "_global_script_classes". An entry whose base chain
	// leads back to itself is refused.
	static void add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path);
	static void remove_global_class(const StringName &p_class);
	static void remove_global_classes();
	static bool is_global_class(const StringName &p_class);
	static StringName get_global_class_language(const StringName &p_class);
	static String get_global_class_path(const String &p_class);
	static StringName get_global_class_base(const String &p_class);
	// The first base up the chain that is not itself a global class.
	static StringName get_global_class_native_base(const String &p_class);
	// Sorted by name.
	static void get_global_class_list(List<StringName> *r_global_classes);

	// Start-up: reads the global classes, then runs every language's init.
	static void init_languages();
	// Shutdown: every language's finish, then the global classes go.
	static void finish_languages();
	// Every language's once-per-frame call.
	static void frame();
};
