// Object: the root of every engine class. Each instance has a process-unique
// 64-bit id registered in ObjectDB, dynamic properties and calls by name,
// notifications dispatched through the class chain and the script, named
// signals connected to methods of other objects, metadata and an optional
// script instance.
//
// Connections are kept at both ends: the source's signal table holds the
// slot, the target's incoming list holds a copy, so whichever object dies
// first can undo them. Emission resolves every target by id, so a target
// freed in the middle of an emission is skipped, never called. A source freed
// by one of its own handlers is reported and really freed only when that
// emission returns, since the emission still reads it.
//
// Signals are implemented in object_signals.cpp, the table of live objects
// in object_db.h; the rest of Object in object.cpp.
//
// Every class derived from Object puts ZVCLASS(Class, Parent) at the top of
// its body. The macro gives the class its name, its place in the class
// chain and its static binding step (_bind_methods, run once when the class
// is registered with ClassDB).
#pragma once

#include "core/variant/dictionary.h"
#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/os/rw_lock.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"
#include "core/containers/vmap.h"
#include "core/object/object_db.h"

#include <type_traits>

// Hints tell editors and serialisers how to read a property's value. The
// first values are exported to scripts as global constants.
enum PropertyHint {
	PROPERTY_HINT_NONE,
	PROPERTY_HINT_RANGE, // "min,max,step[,or_greater][,or_lesser]"
	PROPERTY_HINT_EXP_RANGE,
	PROPERTY_HINT_ENUM, // "Name1,Name2,..."
	PROPERTY_HINT_EXP_EASING,
	PROPERTY_HINT_LENGTH,
	PROPERTY_HINT_SPRITE_FRAME, // Not exported.
	PROPERTY_HINT_KEY_ACCEL,
	PROPERTY_HINT_FLAGS,
	PROPERTY_HINT_LAYERS_2D_RENDER,
	PROPERTY_HINT_LAYERS_2D_PHYSICS,
	PROPERTY_HINT_LAYERS_3D_RENDER,
	PROPERTY_HINT_LAYERS_3D_PHYSICS,
	PROPERTY_HINT_FILE,
	PROPERTY_HINT_DIR,
	PROPERTY_HINT_GLOBAL_FILE,
	PROPERTY_HINT_GLOBAL_DIR,
	PROPERTY_HINT_RESOURCE_TYPE,
	PROPERTY_HINT_MULTILINE_TEXT,
	PROPERTY_HINT_PLACEHOLDER_TEXT,
	PROPERTY_HINT_COLOR_NO_ALPHA,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSY,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS,
	// Engine-internal hints from here on.
	PROPERTY_HINT_OBJECT_ID,
	PROPERTY_HINT_TYPE_STRING,
	PROPERTY_HINT_NODE_PATH_TO_EDITED_NODE,
	PROPERTY_HINT_METHOD_OF_VARIANT_TYPE,
	PROPERTY_HINT_METHOD_OF_BASE_TYPE,
	PROPERTY_HINT_METHOD_OF_INSTANCE,
	PROPERTY_HINT_METHOD_OF_SCRIPT,
	PROPERTY_HINT_PROPERTY_OF_VARIANT_TYPE,
	PROPERTY_HINT_PROPERTY_OF_BASE_TYPE,
	PROPERTY_HINT_PROPERTY_OF_INSTANCE,
	PROPERTY_HINT_PROPERTY_OF_SCRIPT,
	PROPERTY_HINT_OBJECT_TOO_BIG,
	PROPERTY_HINT_NODE_PATH_VALID_TYPES,
	PROPERTY_HINT_SAVE_FILE,
	PROPERTY_HINT_MAX,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_EDITOR_HELPER = 8,
	PROPERTY_USAGE_CHECKABLE = 16,
	PROPERTY_USAGE_CHECKED = 32,
	PROPERTY_USAGE_INTERNATIONALIZED = 64,
	PROPERTY_USAGE_GROUP = 128,
	PROPERTY_USAGE_CATEGORY = 256,
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
	PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
	PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,
	// Engine-internal bits.
	PROPERTY_USAGE_STORE_IF_NULL = 16384,
	PROPERTY_USAGE_ANIMATE_AS_TRIGGER = 32768,
	PROPERTY_USAGE_UPDATE_ALL_IF_MODIFIED = 65536,
	PROPERTY_USAGE_SCRIPT_DEFAULT_VALUE = 1 << 17,
	PROPERTY_USAGE_CLASS_IS_ENUM = 1 << 18,
	PROPERTY_USAGE_NIL_IS_VARIANT = 1 << 19,
	PROPERTY_USAGE_INTERNAL = 1 << 20,

	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_DEFAULT_INTL = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED,
	PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	StringName class_name; // For object-typed properties.
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo added_usage(uint32_t p_fl) const {
		PropertyInfo pi = *this;
		pi.usage |= p_fl;
		return pi;
	}

	// Keys "name", "class_name", "type", "hint", "hint_string", "usage".
	operator Dictionary() const;
	static PropertyInfo from_dict(const Dictionary &p_dict);

	// Properties sort and compare by name.
	bool operator==(const PropertyInfo &p_info) const;
	bool operator<(const PropertyInfo &p_info) const { return name < p_info.name; }

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT, const StringName &p_class_name = StringName()) :
			type(p_type), name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
	// An object-typed property of the given class.
	PropertyInfo(const StringName &p_class) :
			type(Variant::OBJECT), class_name(p_class) {}
};

// Script-facing list of property dictionaries.
Array convert_property_list(const List<PropertyInfo> *p_list);

enum MethodFlags {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_NOSCRIPT = 4,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_REVERSE = 16,
	METHOD_FLAG_VIRTUAL = 32,
	METHOD_FLAG_FROM_SCRIPT = 64,
	METHOD_FLAG_VARARG = 128,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

struct MethodInfo {
	String name;
	PropertyInfo return_val;
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	int id = 0;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments;

	bool operator==(const MethodInfo &p_method) const { return id == p_method.id; }
	bool operator<(const MethodInfo &p_method) const { return id == p_method.id ? (name < p_method.name) : (id < p_method.id); }

	// Keys "name", "args", "default_args", "flags", "id", "return".
	operator Dictionary() const;
	static MethodInfo from_dict(const Dictionary &p_dict);

	MethodInfo() {}
	template <class... Args>
	MethodInfo(const String &p_name, const Args &...p_args) :
			name(p_name) {
		(arguments.push_back(p_args), ...);
	}
	template <class... Args>
	MethodInfo(Variant::Type p_ret, const String &p_name, const Args &...p_args) :
			name(p_name) {
		return_val.type = p_ret;
		(arguments.push_back(p_args), ...);
	}
	template <class... Args>
	MethodInfo(const PropertyInfo &p_ret, const String &p_name, const Args &...p_args) :
			name(p_name), return_val(p_ret) {
		(arguments.push_back(p_args), ...);
	}
};

// The fixed-arity call forms (call, emit_signal, call_deferred) take up to
// five values and pass the ones before the first Nil.
#define ZV_ARGS_MAX 5
#define ZV_ARGS_DECLARE const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant()
#define ZV_ARGS_LIST const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5
#define ZV_ARGS_PASS p_arg1, p_arg2, p_arg3, p_arg4, p_arg5
#define ZV_ARGS_PTRS const Variant *argptrs[ZV_ARGS_MAX] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 }

// Number of leading non-Nil values in a fixed-arity argument list.
static _FORCE_INLINE_ int zv_args_count_until_nil(const Variant *const *p_args, int p_max = ZV_ARGS_MAX) {
	int n = 0;
	while (n < p_max && p_args[n]->get_type() != Variant::NIL) {
		n++;
	}
	return n;
}

class Script;
class ScriptInstance;

// Per-class statics kept by ZVCLASS: the interned class name and whether the
// class has been registered. ClassDB resets both when it is torn down, so no
// name outlives the name table.
// One per class that declares ZVCLASS. The parent links make the class chain
// that Object::cast_to walks instead of asking the C++ runtime.
struct ObjectClassStatic {
	StringName name;
	bool initialized = false;
	const ObjectClassStatic *parent = nullptr;
};

#define ZVCLASS(m_class, m_inherits)                                                                                                            \
private:                                                                                                                                        \
	void operator=(const m_class &p_rval) {}                                                                                                    \
	static inline ObjectClassStatic _class_static{ StringName(), false, m_inherits::get_class_static_record() };                               \
                                                                                                                                                \
public:                                                                                                                                         \
	typedef m_class self_type;                                                                                                                  \
	static constexpr const ObjectClassStatic *get_class_static_record() { return &_class_static; }                                              \
	virtual const ObjectClassStatic *_get_class_static_recordv() const override { return &_class_static; }                                     \
	typedef m_inherits inherits_type;                                                                                                           \
	static String get_class_static() { return String(#m_class); }                                                                               \
	static const StringName &get_class_static_name() {                                                                                          \
		if (unlikely(!_class_static.name)) {                                                                                                    \
			_class_static.name = StringName(#m_class, true);                                                                                    \
		}                                                                                                                                       \
		return _class_static.name;                                                                                                              \
	}                                                                                                                                           \
	static String get_parent_class_static() { return m_inherits::get_class_static(); }                                                          \
	static void get_inheritance_list_static(List<String> *p_inheritance_list) {                                                                 \
		m_inherits::get_inheritance_list_static(p_inheritance_list);                                                                            \
		p_inheritance_list->push_back(String(#m_class));                                                                                        \
	}                                                                                                                                           \
	virtual String get_class() const override { return String(#m_class); }                                                                     \
	virtual const StringName *_get_class_namev() const override { return &get_class_static_name(); }                                           \
	virtual bool is_class(const String &p_class) const override { return (p_class == #m_class) ? true : m_inherits::is_class(p_class); }      \
	/* Registers the parents first, then this class, then runs its binding step once. */                                                    \
	static void initialize_class() {                                                                                                            \
		if (_class_static.initialized) {                                                                                                        \
			return;                                                                                                                             \
		}                                                                                                                                       \
		_class_static.initialized = true;                                                                                                       \
		m_inherits::initialize_class();                                                                                                         \
		_register_class(&_class_static, get_class_static_name(), m_inherits::get_class_static_name());                                          \
		if (m_class::_get_bind_methods() != m_inherits::_get_bind_methods()) {                                                                  \
			_bind_methods();                                                                                                                    \
		}                                                                                                                                       \
	}                                                                                                                                           \
                                                                                                                                                \
protected:                                                                                                                                      \
	virtual void _initialize_classv() override { initialize_class(); }                                                                         \
	static void (*_get_bind_methods())() { return &m_class::_bind_methods; }                                                                    \
	static bool (Object::*_get_set())(const StringName &, const Variant &) {                                                                    \
		return (bool (Object::*)(const StringName &, const Variant &)) & m_class::_set;                                                         \
	}                                                                                                                                           \
	static bool (Object::*_get_get())(const StringName &, Variant &) const {                                                                    \
		return (bool (Object::*)(const StringName &, Variant &) const) & m_class::_get;                                                         \
	}                                                                                                                                           \
	static void (Object::*_get_get_property_list())(List<PropertyInfo> *) const {                                                               \
		return (void (Object::*)(List<PropertyInfo> *) const) & m_class::_get_property_list;                                                    \
	}                                                                                                                                           \
	static void (Object::*_get_notification())(int) {                                                                                           \
		return (void (Object::*)(int)) & m_class::_notification;                                                                                \
	}                                                                                                                                           \
	/* Most derived override first; a class without its own _set adds no step. */                                                          \
	virtual bool _setv(const StringName &p_name, const Variant &p_property) override {                                                          \
		if (m_class::_get_set() != m_inherits::_get_set()) {                                                                                    \
			if (_set(p_name, p_property)) {                                                                                                     \
				return true;                                                                                                                    \
			}                                                                                                                                   \
		}                                                                                                                                       \
		return m_inherits::_setv(p_name, p_property);                                                                                           \
	}                                                                                                                                           \
	virtual bool _getv(const StringName &p_name, Variant &r_ret) const override {                                                               \
		if (m_class::_get_get() != m_inherits::_get_get()) {                                                                                    \
			if (_get(p_name, r_ret)) {                                                                                                          \
				return true;                                                                                                                    \
			}                                                                                                                                   \
		}                                                                                                                                       \
		return m_inherits::_getv(p_name, r_ret);                                                                                                \
	}                                                                                                                                           \
	/* Base classes first: a category named after each class, its registered properties, then its own additions. */                         \
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {                                              \
		m_inherits::_get_property_listv(p_list, p_reversed);                                                                                    \
		_append_class_properties(get_class_static_name(), p_list);                                                                              \
		if (m_class::_get_get_property_list() != m_inherits::_get_get_property_list()) {                                                        \
			_get_property_list(p_list);                                                                                                         \
		}                                                                                                                                       \
	}                                                                                                                                           \
	/* Each class whose _notification differs from its parent's is called once, base first unless reversed. */                              \
	virtual void _notificationv(int p_notification, bool p_reversed) override {                                                                 \
		if (!p_reversed) {                                                                                                                      \
			m_inherits::_notificationv(p_notification, p_reversed);                                                                             \
		}                                                                                                                                       \
		if (m_class::_get_notification() != m_inherits::_get_notification()) {                                                                  \
			_notification(p_notification);                                                                                                      \
		}                                                                                                                                       \
		if (p_reversed) {                                                                                                                       \
			m_inherits::_notificationv(p_notification, p_reversed);                                                                             \
		}                                                                                                                                       \
	}                                                                                                                                           \
                                                                                                                                                \
private:

class Object {
public:
	enum ConnectFlags {
		CONNECT_DEFERRED = 1, // Queued on the deferred call queue instead of called during emission.
		CONNECT_PERSIST = 2, // Saved with the scene; no effect on emission.
		CONNECT_ONESHOT = 4, // Disconnected after its first emission.
		CONNECT_REFERENCE_COUNTED = 8, // A repeated connect counts up; disconnects count down.
	};

	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

	struct Connection {
		Object *source = nullptr;
		StringName signal;
		Object *target = nullptr;
		StringName method;
		uint32_t flags = 0;
		Vector<Variant> binds;

		bool operator<(const Connection &p_conn) const;
		// Dictionary with "source", "signal", "target", "method", "flags", "binds".
		operator Variant() const;
		Connection() {}
	};

	enum {
		MAX_SCRIPT_INSTANCE_BINDINGS = 8,
	};

private:
	struct SignalData {
		// Keys sort by target id, then by the method name's identity.
		struct Target {
			ObjectID _id = 0;
			StringName method;

			_FORCE_INLINE_ bool operator<(const Target &p_target) const {
				return (_id == p_target._id) ? (method < p_target.method) : (_id < p_target._id);
			}
			Target(ObjectID p_id, const StringName &p_method) :
					_id(p_id), method(p_method) {}
			Target() {}
		};

		struct Slot {
			// 0 for a plain connection; a reference-counted one starts at 1
			// and counts every further connect. A disconnect removes the
			// connection once the counter would drop below zero.
			int reference_count = 0;
			Connection conn;
			List<Connection>::Element *cE = nullptr; // The copy in the target's incoming list.
		};

		MethodInfo user; // Set for user and script-added signals; empty for class signals.
		VMap<Target, Slot> slot_map;
	};

	HashMap<StringName, SignalData> signal_map;
	List<Connection> connections; // Incoming: every connection whose target is this object.
	bool _block_signals = false;
	int _predelete_ok = 0;
	ObjectID _instance_id = 0;
	// Depth of handler calls made by this object's emissions that are still
	// running. While it is above zero the object cannot be freed: deletion
	// waits until the outermost emission returns.
	uint32_t _emitting = 0;
	bool _free_after_emission = false;
	bool _can_translate = true;
	bool _is_queue_for_deletion = false;
	Variant script; // Holds the Script (a Reference) alive, or Nil.
	ScriptInstance *script_instance = nullptr;
	Dictionary metadata;
	mutable StringName _class_name;
	void *_script_instance_bindings[MAX_SCRIPT_INSTANCE_BINDINGS];
	uint32_t _script_instance_bindings_used = 0;

	friend bool predelete_handler(Object *);
	friend void postinitialize_handler(Object *);
	friend class Reference;

	void _postinitialize();
	bool _predelete();
	void _disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force);
	void _disconnect_all();
	// Steps of emit_signal.
	[[nodiscard]] Error _call_slot(const StringName &p_name, Object *target, const Connection &c, const Variant **p_args, int p_argcount, const Variant **p_bind_args);
	void _disconnect_oneshots(const StringName &p_name, const Vector<SignalData::Target> &p_oneshots);

	// Script-facing forms.
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void _add_user_signal(const String &p_name, const Array &p_args = Array());
	Array _get_signal_list() const;
	Array _get_signal_connection_list(const String &p_signal) const;
	Array _get_incoming_connections() const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	PoolStringArray _get_meta_list_bind() const;
	[[nodiscard]] Error _connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Array &p_binds, uint32_t p_flags);
	void _set_bind(const String &p_set, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	void _set_indexed_bind(const NodePath &p_name, const Variant &p_value);
	Variant _get_indexed_bind(const NodePath &p_name) const;

	void operator=(const Object &p_rval) {}
	Object(const Object &) = delete;

	static inline ObjectClassStatic _class_static;

protected:
	static void _register_class(ObjectClassStatic *p_static, const StringName &p_name, const StringName &p_parent);
	// Category entry plus the registered properties of one class of the chain.
	void _append_class_properties(const StringName &p_class, List<PropertyInfo> *p_list) const;

	virtual void _initialize_classv() { initialize_class(); }
	virtual bool _setv(const StringName &p_name, const Variant &p_property) { return false; }
	virtual bool _getv(const StringName &p_name, Variant &r_property) const { return false; }
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const;
	virtual void _notificationv(int p_notification, bool p_reversed) {}

	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_property) { return false; }
	bool _get(const StringName &p_name, Variant &r_property) const { return false; }
	void _get_property_list(List<PropertyInfo> *p_list) const {}
	void _notification(int p_notification) {}

	static void (*_get_bind_methods())() { return &Object::_bind_methods; }
	static bool (Object::*_get_set())(const StringName &, const Variant &) { return &Object::_set; }
	static bool (Object::*_get_get())(const StringName &, Variant &) const { return &Object::_get; }
	static void (Object::*_get_get_property_list())(List<PropertyInfo> *) const { return &Object::_get_property_list; }
	static void (Object::*_get_notification())(int) { return &Object::_notification; }

	// A NOTIFICATION_PREDELETE handler may keep the object alive with this.
	void cancel_free();

	// Classes that index by value (any Variant key) override these; set and
	// get try them after every named step has failed.
	virtual bool _setvar(const Variant &p_key, const Variant &p_value) { return false; }
	virtual bool _getvar(const Variant &p_key, Variant &r_value) const { return false; }

public:
	static String get_class_static() { return String("Object"); }
	static const StringName &get_class_static_name() {
		if (unlikely(!_class_static.name)) {
			_class_static.name = StringName("Object", true);
		}
		return _class_static.name;
	}
	static String get_parent_class_static() { return String(); }
	static void get_inheritance_list_static(List<String> *p_inheritance_list) { p_inheritance_list->push_back("Object"); }
	static void initialize_class();

	virtual String get_class() const { return String("Object"); }
	virtual const StringName *_get_class_namev() const { return &get_class_static_name(); }
	virtual bool is_class(const String &p_class) const { return p_class == "Object"; }
	// The name cached after construction (the class name before that).
	const StringName &get_class_name() const {
		if (!_class_name) {
			_class_name = *_get_class_namev();
		}
		return _class_name;
	}

	static constexpr const ObjectClassStatic *get_class_static_record() { return &_class_static; }
	// The record of the most derived class that declares ZVCLASS.
	virtual const ObjectClassStatic *_get_class_static_recordv() const { return &_class_static; }

	// Whether the object's class is T or derives from it. A class that
	// declares ZVCLASS is found on the object's chain of class records; any
	// other class (one that shares its parent's record) asks the C++ runtime.
	template <class T>
	static bool is_of_class(const Object *p_object) {
		if constexpr (std::is_same_v<T, Object>) {
			return p_object != nullptr;
		} else if constexpr (std::is_same_v<typename T::self_type, T>) {
			if (!p_object) {
				return false;
			}
			const ObjectClassStatic *wanted = T::get_class_static_record();
			for (const ObjectClassStatic *c = p_object->_get_class_static_recordv(); c; c = c->parent) {
				if (c == wanted) {
					return true;
				}
			}
			return false;
		} else {
			return dynamic_cast<const T *>(p_object) != nullptr;
		}
	}
	template <class T>
	static T *cast_to(Object *p_object) { return is_of_class<T>(p_object) ? static_cast<T *>(p_object) : nullptr; }
	template <class T>
	static const T *cast_to(const Object *p_object) { return is_of_class<T>(p_object) ? static_cast<const T *>(p_object) : nullptr; }

	_FORCE_INLINE_ ObjectID get_instance_id() const { return _instance_id; }

	// Properties. set and get try, in order: the script instance, the
	// registered property, "script", "__meta__", the class chain's _set/_get
	// and the by-value hooks; the first that handles the name wins.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	// A property followed by names indexed into its value.
	void set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_indexed(const Vector<StringName> &p_names, bool *r_valid = nullptr) const;
	// Keys of any type: strings go through set/get, others to the by-value hooks.
	void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
	Variant::Type get_static_property_type(const StringName &p_property, bool *r_valid = nullptr) const;
	virtual void property_list_changed_notify() {}
	// Editors may adjust a registered property's description for this object.
	virtual void _validate_property(PropertyInfo &property) const {}

	// Methods.
	bool has_method(const StringName &p_method) const;
	void get_method_list(List<MethodInfo> *p_list) const;
	// Virtual so that a script object can run its static functions.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant call(const StringName &p_name, ZV_ARGS_DECLARE);
	Variant callv(const StringName &p_method, const Array &p_args);
	// Calls the method on every class of the chain that defines it (base
	// first; derived first for the reversed form), then on the script.
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	void call_multilevel(const StringName &p_name, ZV_ARGS_DECLARE);
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	void call_deferred(const StringName &p_method, ZV_ARGS_DECLARE);
	void set_deferred(const StringName &p_property, const Variant &p_value);

	void notification(int p_notification, bool p_reversed = false);
	virtual String to_string();

	// Scripts.
	void set_script(const Variant &p_script);
	Variant get_script() const { return script; }
	bool has_script_signal(const StringName &p_signal) const;
	ScriptInstance *get_script_instance() const { return script_instance; }
	// Replaces the script instance (owned from now on) without touching the script.
	void set_script_instance(ScriptInstance *p_instance);
	void set_script_and_instance(const Variant &p_script, ScriptInstance *p_instance);

	// Metadata: setting Nil removes the entry.
	void set_meta(const String &p_name, const Variant &p_value);
	void remove_meta(const String &p_name);
	Variant get_meta(const String &p_name) const;
	bool has_meta(const String &p_name) const;
	void get_meta_list(List<String> *p_list) const;

	// Signals.
	void add_user_signal(const MethodInfo &p_signal);
	bool has_user_signal(const StringName &p_name) const;
	bool has_signal(const StringName &p_name) const;
	// ERR_UNAVAILABLE for a class signal nobody is connected to (or no such
	// signal), ERR_CANT_ACQUIRE_RESOURCE while signals are blocked,
	// ERR_METHOD_NOT_FOUND when a handler call failed (already reported).
	// Code that only announces an event ignores the result with (void): none
	// of these is something it could act on.
	[[nodiscard]] Error emit_signal(const StringName &p_name, ZV_ARGS_DECLARE);
	[[nodiscard]] Error emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
	[[nodiscard]] Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;
	void get_signal_list(List<MethodInfo> *p_signals) const;
	void get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const;
	void get_all_signal_connections(List<Connection> *p_connections) const;
	int get_persistent_signal_connection_count() const;
	void get_incoming_connections(List<Connection> *p_connections) const;
	void set_block_signals(bool p_block) { _block_signals = p_block; }
	bool is_blocking_signals() const { return _block_signals; }

	// Translation.
	void set_message_translation(bool p_enable) { _can_translate = p_enable; }
	bool can_translate_messages() const { return _can_translate; }
	String tr(const StringName &p_message) const;

	// Per-language data that script languages attach to objects.
	void *get_script_instance_binding(int p_script_language_index);
	bool has_script_instance_binding(int p_script_language_index) const;
	void set_script_instance_binding(int p_script_language_index, void *p_data);

	// Set by the scene tree when the object is queued for deletion.
	void _set_queued_for_deletion(bool p_queued) { _is_queue_for_deletion = p_queued; }
	bool is_queued_for_deletion() const { return _is_queue_for_deletion; }

	Object();
	virtual ~Object();
};

// Hooks of the allocator: znew post-initialises objects, zdelete asks them
// whether deletion may proceed.
void postinitialize_handler(Object *p_object);
bool predelete_handler(Object *p_object);
