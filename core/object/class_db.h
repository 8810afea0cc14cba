// ClassDB: the registry of engine classes. For each class it keeps the
// parent, how to create it, and the methods, properties, signals and integer
// constants it exposes to scripts, serialisers, the network layer and the
// debugger.
//
// Classes register in a static binding step during start-up, parents first;
// afterwards the registry is read-only apart from enabling and disabling
// classes. One reader-writer lock guards the tables: lookups read, changes
// write. Nothing the registry hands out moves or dies before cleanup(), so a
// lookup may release the lock before it calls what it found.
//
// Lookups walk the class chain from the named class up to Object; the first
// class that has the entry wins, so a derived class shadows its parents.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/object/method_bind.h"
#include "core/object/object.h"
#include "core/os/mutex.h"
#include "core/os/rw_lock.h"

// Method name and argument names for bind_method.
struct MethodDefinition {
	StringName name;
	Vector<StringName> args;

	MethodDefinition() {}
	MethodDefinition(const char *p_name) :
			name(p_name) {}
	MethodDefinition(const StringName &p_name) :
			name(p_name) {}
	template <class... A>
	MethodDefinition(const char *p_name, const A &...p_args) :
			name(p_name) {
		(args.push_back(StringName(p_args)), ...);
	}
};

#define ZV_METHOD(...) MethodDefinition(__VA_ARGS__)

// Integer constants of the class being bound (inside _bind_methods).
#define ZV_BIND_CONSTANT(m_constant) ClassDB::bind_integer_constant(get_class_static_name(), StringName(), #m_constant, m_constant)
#define ZV_BIND_ENUM_CONSTANT(m_enum, m_constant) ClassDB::bind_integer_constant(get_class_static_name(), #m_enum, #m_constant, m_constant)

class ClassDB {
public:
	enum APIType {
		API_CORE,
		API_EDITOR,
		API_NONE,
	};

	struct PropertySetGet {
		int index = -1; // -1 when the property is not indexed.
		StringName setter;
		StringName getter;
		// Resolved at registration when the methods exist then, so property
		// access calls the bind instead of looking the method up by name.
		MethodBind *_setptr = nullptr;
		MethodBind *_getptr = nullptr;
		Variant::Type type = Variant::NIL;
	};

	struct ClassInfo {
		APIType api = API_NONE;
		ClassInfo *inherits_ptr = nullptr;
		ObjectClassStatic *class_static = nullptr;
		HashMap<StringName, MethodBind *> method_map;
		List<StringName> method_order;
		HashMap<StringName, int> constant_map;
		List<StringName> constant_order;
		HashMap<StringName, List<StringName>> enum_map;
		List<StringName> enum_order;
		List<PropertyInfo> property_list;
		HashMap<StringName, PropertyInfo> property_map;
		HashMap<StringName, PropertySetGet> property_setget;
		HashMap<StringName, MethodInfo> signal_map;
		List<StringName> signal_order;
		List<MethodInfo> virtual_methods;
		StringName inherits;
		StringName name;
		bool disabled = false;
		bool exposed = false;
		StringName category;
		Object *(*creation_func)() = nullptr;
	};

	template <class T>
	static Object *creator() {
		return znew(T);
	}

private:
	static RWLock lock;
	static HashMap<StringName, ClassInfo> classes;
	static HashMap<StringName, StringName> resource_base_extensions;
	static HashMap<StringName, StringName> compat_classes;
	static APIType current_api;

	// Default property values, computed once per class on first request.
	static Mutex default_values_mutex;
	static HashMap<StringName, HashMap<StringName, Variant>> default_values;
	static HashMap<StringName, bool> default_values_cached;
	// Explicit defaults; they win over the computed ones.
	static HashMap<StringName, HashMap<StringName, Variant>> explicit_default_values;

	friend class Object;

	static void _add_class2(const StringName &p_class, const StringName &p_inherits, ObjectClassStatic *p_static);
	// Unlocked helpers: the caller holds the lock.
	static MethodBind *_get_method(const StringName &p_class, const StringName &p_name);
	static const PropertySetGet *_get_property_setget(const StringName &p_class, const StringName &p_property);
	static bool _is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static void _set_creation_func(const StringName &p_class, Object *(*p_func)());
	static MethodBind *_bind_vararg(MethodBind *p_bind, const StringName &p_name, uint32_t p_flags, const Vector<Variant> &p_default_args);

public:
	// Creatable and exposed: parents first, then the class's binding step.
	template <class T>
	static void register_class() {
		T::initialize_class();
		_set_creation_func(T::get_class_static_name(), &creator<T>);
	}
	// Exposed but abstract: instance() refuses it.
	template <class T>
	static void register_virtual_class() {
		T::initialize_class();
		_set_creation_func(T::get_class_static_name(), nullptr);
	}

	static void get_class_list(List<StringName> *p_classes);
	static void get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes);
	static void get_direct_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes);
	static StringName get_parent_class_nocheck(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static bool class_exists(const StringName &p_class);
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static bool can_instance(const StringName &p_class);
	static Object *instance(const StringName &p_class);
	static APIType get_api_type(const StringName &p_class);
	static uint64_t get_api_hash(APIType p_api);

	// Methods. The defaults are given for the last arguments, in order.
	template <class M, class... VarArgs>
	static MethodBind *bind_method(const MethodDefinition &p_method, M p_method_ptr, const VarArgs &...p_args) {
		Variant args[sizeof...(p_args) + 1] = { Variant(p_args)..., Variant() };
		const Variant *argptrs[sizeof...(p_args) + 1];
		for (int i = 0; i < (int)sizeof...(p_args); i++) {
			argptrs[i] = &args[i];
		}
		MethodBind *bind = create_method_bind(p_method_ptr);
		return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_method, sizeof...(p_args) ? argptrs : nullptr, (int)sizeof...(p_args));
	}

	template <class M, class... VarArgs>
	static MethodBind *bind_method_flags(uint32_t p_flags, const MethodDefinition &p_method, M p_method_ptr, const VarArgs &...p_args) {
		Variant args[sizeof...(p_args) + 1] = { Variant(p_args)..., Variant() };
		const Variant *argptrs[sizeof...(p_args) + 1];
		for (int i = 0; i < (int)sizeof...(p_args); i++) {
			argptrs[i] = &args[i];
		}
		MethodBind *bind = create_method_bind(p_method_ptr);
		return bind_methodfi(p_flags, bind, p_method, sizeof...(p_args) ? argptrs : nullptr, (int)sizeof...(p_args));
	}

	// A handler that takes the raw argument list (any count) and sets the
	// call error itself. p_info names the arguments it documents.
	template <class T>
	static MethodBind *bind_vararg_method(uint32_t p_flags, const StringName &p_name, typename MethodBindVarArg<T>::NativeCall p_method, const MethodInfo &p_info = MethodInfo(), const Vector<Variant> &p_default_args = Vector<Variant>(), bool p_return_nil_is_variant = true) {
		MethodInfo info = p_info;
		info.name = p_name;
		MethodBind *bind = create_vararg_method_bind<T>(p_method, info, p_return_nil_is_variant);
		return _bind_vararg(bind, p_name, p_flags, p_default_args);
	}

	// Enters a bind under its class. The defaults are in argument order;
	// they are stored reversed (last argument first).
	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_method, const Variant **p_defs, int p_defcount);

	static bool has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false);
	static MethodBind *get_method(const StringName &p_class, const StringName &p_name);
	// The binds of p_name defined by the classes of the chain, most derived
	// first; returns how many were written (at most p_max).
	enum {
		MAX_CHAIN_DEPTH = 64,
	};
	static int get_method_chain(const StringName &p_class, const StringName &p_name, MethodBind **r_binds, int p_max);
	static void get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance = false, bool p_exclude_from_properties = false);
	static void set_method_flags(const StringName &p_class, const StringName &p_method, int p_flags);
	static void add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual = true);
	static void get_virtual_methods(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance = false);

	// Signals.
	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static bool has_signal(const StringName &p_class, const StringName &p_signal);
	static bool get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal);
	static void get_signal_list(const StringName &p_class, List<MethodInfo> *p_signals, bool p_no_inheritance = false);

	// Properties.
	static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix = "");
	static void add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	static void set_property_default_value(const StringName &p_class, const StringName &p_name, const Variant &p_default);
	static void get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance = false, const Object *p_validator = nullptr);
	static bool has_property(const StringName &p_class, const StringName &p_property, bool p_no_inheritance = false);
	// Returns false when no class of the chain registers the property (the
	// caller goes on); true otherwise, with r_valid telling whether it was set.
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid = nullptr);
	// Also reads integer constants by name.
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	static int get_property_index(const StringName &p_class, const StringName &p_property, bool *r_is_valid = nullptr);
	static Variant::Type get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid = nullptr);
	static StringName get_property_setter(const StringName &p_class, const StringName &p_property);
	static StringName get_property_getter(const StringName &p_class, const StringName &p_property);
	static Variant class_get_default_property_value(const StringName &p_class, const StringName &p_property, bool *r_valid = nullptr);

	// Integer constants and enums.
	static void bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int p_constant);
	static void get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance = false);
	static int get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success = nullptr);
	static StringName get_integer_constant_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance = false);
	static void get_enum_list(const StringName &p_class, List<StringName> *p_enums, bool p_no_inheritance = false);
	static void get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants, bool p_no_inheritance = false);

	// Class state.
	static void set_class_enabled(const StringName &p_class, bool p_enable);
	static bool is_class_enabled(const StringName &p_class);
	static bool is_class_exposed(const StringName &p_class);
	static void set_class_category(const StringName &p_class, const StringName &p_category);
	static StringName get_category(const StringName &p_class);
	// instance() of an old name creates the class now registered in its place.
	static void add_compatibility_class(const StringName &p_class, const StringName &p_fallback);
	static StringName get_compatibility_remapped_class(const StringName &p_class);

	static void add_resource_base_extension(const StringName &p_extension, const StringName &p_class);
	static void get_resource_base_extensions(List<String> *p_extensions);
	static void get_extensions_for_type(const StringName &p_class, List<String> *p_extensions);
	static bool is_resource_extension(const StringName &p_extension);

	static void set_current_api(APIType p_api);
	static APIType get_current_api();

	// At exit: the defaults cache first, then the tables and every bind.
	static void cleanup_defaults();
	static void cleanup();
};
