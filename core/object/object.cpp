/*
 * Implements the runtime behaviour of an object: construction and teardown, property access and
 * method calls by name, notifications, the attached script, metadata and the bindings of script
 * languages. A property or method lookup asks the script instance first, then the ClassDB
 * registry; properties go on to the built-in names and the virtual hooks. Instance ids come from
 * ObjectDB and are given back in the destructor. Deletion passes through _predelete, which can
 * refuse it or put it off while a signal is being emitted. The _bind functions near the end adapt
 * the native forms to Variant-friendly types, and _bind_methods registers the lot.
 */
#include "core/object/object.h"

#include "core/object/class_db.h"
#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "core/log/print_string.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"

// Property and method descriptions.

PropertyInfo::operator Dictionary() const {
	// The keys written here are the ones from_dict reads, so the two must change together.
	Dictionary d;
	d["name"] = name;
	d["class_name"] = class_name;
	d["type"] = (int)type;
	d["hint"] = (int)hint;
	d["hint_string"] = hint_string;
	// Widened to 64 bits so that a set top bit stays positive: 0x80000000 is stored as 2147483648,
	// and from_dict narrows it back to the same flags.
	d["usage"] = (int64_t)usage;
	return d;
}

// A missing key leaves that field as the default constructor set it, so a partial dictionary such
// as one with just "name" and "type" is accepted.
PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type")) {
		pi.type = Variant::Type((int)p_dict["type"]);
	}
	if (p_dict.has("name")) {
		pi.name = p_dict["name"];
	}
	if (p_dict.has("class_name")) {
		pi.class_name = p_dict["class_name"];
	}
	if (p_dict.has("hint")) {
		pi.hint = PropertyHint((int)p_dict["hint"]);
	}
	if (p_dict.has("hint_string")) {
		pi.hint_string = p_dict["hint_string"];
	}
	if (p_dict.has("usage")) {
		pi.usage = (uint32_t)(int64_t)p_dict["usage"];
	}
	return pi;
}

// All six fields count, so two entries with the same name and type still differ if their hint
// string or usage flags do.
bool PropertyInfo::operator==(const PropertyInfo &p_info) const {
	return type == p_info.type && name == p_info.name && class_name == p_info.class_name && hint == p_info.hint && hint_string == p_info.hint_string && usage == p_info.usage;
}

// The list pointer is dereferenced without a check and must not be null; an empty list gives an
// empty array.
Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array va;
	for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next()) {
		va.push_back(Dictionary(E->get()));
	}
	return va;
}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["args"] = convert_property_list(&arguments);
	Array da;
	for (int i = 0; i < default_arguments.size(); i++) {
		da.push_back(default_arguments[i]);
	}
	d["default_args"] = da;
	d["flags"] = (int64_t)flags;
	d["id"] = id;
	d["return"] = Dictionary(return_val);
	return d;
}

// Accepts partial dictionaries like PropertyInfo::from_dict. The id is not read, so the result
// keeps the default one rather than that of the described bind.
MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
	MethodInfo mi;
	if (p_dict.has("name")) {
		mi.name = p_dict["name"];
	}
	// Stays empty when "args" is absent, so the loop below simply does not run.
	Array args;
	if (p_dict.has("args")) {
		args = p_dict["args"];
	}
	for (int i = 0; i < args.size(); i++) {
		mi.arguments.push_back(PropertyInfo::from_dict(args[i]));
	}
	Array defargs;
	if (p_dict.has("default_args")) {
		defargs = p_dict["default_args"];
	}
	for (int i = 0; i < defargs.size(); i++) {
		mi.default_arguments.push_back(defargs[i]);
	}
	if (p_dict.has("return")) {
		mi.return_val = PropertyInfo::from_dict(p_dict["return"]);
	}
	if (p_dict.has("flags")) {
		mi.flags = (uint32_t)(int64_t)p_dict["flags"];
	}
	return mi;
}

// Life cycle.

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	return p_object->_predelete();
}

static String freed_while_emitting_text(Object *p_object) {
	return "Object " + p_object->to_string() + " was freed or unreferenced while a signal is being emitted from it. Try connecting to the signal using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object is a Node) to avoid this error and potential crashes.";
}

void Object::_postinitialize() {
	// The class must be set up before the notification, because handlers may look up methods and
	// properties through the registry by class name.
	_initialize_classv();
	// Cached by value, so later lookups by class name need no virtual call.
	_class_name = *_get_class_namev();
	notification(NOTIFICATION_POSTINITIALIZE);
}

// Returns whether deletion may go ahead. A false result means either that an emission is still
// running or that a handler called cancel_free during the notification.
bool Object::_predelete() {
	if (_emitting) {
		// The emission loop still reads this object once the running handler
		// returns. Report it, and let the outermost emission free the object
		// when it is done.
		if (!_free_after_emission) {
			// Set before the report, so repeated attempts to free the object during one emission
			// print a single error.
			_free_after_emission = true;
			PRINT_ERR(freed_while_emitting_text(this));
		}
		return false;
	}
	// Must be set before the notification: handlers veto by resetting it to 0, and the value left
	// afterwards is the answer.
	_predelete_ok = 1;
	notification(NOTIFICATION_PREDELETE, true);
	if (_predelete_ok) {
		// Drops the cached name once deletion is certain; a vetoed object keeps it and goes on
		// working.
		_class_name = StringName();
	}
	return _predelete_ok;
}

// Has an effect only while NOTIFICATION_PREDELETE is being handled. An earlier call is lost,
// because _predelete sets the flag back to 1 before it notifies.
void Object::cancel_free() {
	_predelete_ok = 0;
}

Object::Object() {
	for (int i = 0; i < MAX_SCRIPT_INSTANCE_BINDINGS; i++) {
		// A null slot means that the language has no data for this object; the accessors and the
		// destructor rely on that.
		_script_instance_bindings[i] = nullptr;
	}
	_instance_id = ObjectDB::add_instance(this);
}

Object::~Object() {
	// The script instance goes first, while the object still has its id, its connections and its
	// language bindings.
	if (script_instance) {
		zdelete(script_instance);
	}
	script_instance = nullptr;

	if (_emitting) {
		// Only an object destroyed without zdelete (one on the stack) can get here.
		PRINT_ERR(freed_while_emitting_text(this));
	}

	// Connections are cut while the id is still registered; after the next step the object can no
	// longer be found by id.
	_disconnect_all();

	ObjectDB::remove_instance(_instance_id);
	_instance_id = 0;
	_predelete_ok = 2;

	// Binding data is released by the language that allocated it, so this is skipped once the
	// languages have been shut down.
	if (!ScriptServer::are_languages_finished()) {
		for (int i = 0; i < MAX_SCRIPT_INSTANCE_BINDINGS; i++) {
			if (!_script_instance_bindings[i]) {
				continue;
			}
			ScriptLanguage *language = ScriptServer::get_language(i);
			if (language) {
				language->free_instance_binding_data(_script_instance_bindings[i]);
			}
			_script_instance_bindings[i] = nullptr;
		}
	}
}

// Class chain.

void Object::initialize_class() {
	if (_class_static.initialized) {
		return;
	}
	// Set before registering and binding, so a nested call for the same class returns at once
	// instead of registering it twice.
	_class_static.initialized = true;
	_register_class(&_class_static, get_class_static_name(), StringName());
	// Binding comes after registration, because it adds methods, signals and constants to the
	// class entry just created.
	_bind_methods();
}

void Object::_register_class(ObjectClassStatic *p_static, const StringName &p_name, const StringName &p_parent) {
	ClassDB::_add_class2(p_name, p_parent, p_static);
}

void Object::_append_class_properties(const StringName &p_class, List<PropertyInfo> *p_list) const {
	// The category entry comes first so that it heads the properties appended after it.
	p_list->push_back(PropertyInfo(Variant::NIL, p_class, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
	ClassDB::get_property_list(p_class, p_list, true, this);
}

void Object::_get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const {
	// The base class contributes a single level, so the requested direction makes no difference
	// here.
	_append_class_properties(get_class_static_name(), p_list);
}

// Properties.

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	// A script that accepts the name ends the search, so a script variable hides a native property
	// with the same name.
	if (script_instance && script_instance->set(p_name, p_value)) {
		if (r_valid) {
			*r_valid = true;
		}
		return;
	}

	bool valid = false;
	// The return value says whether the registry knows the property, and valid whether the write
	// worked. A known property that rejects the value therefore fails here instead of falling
	// through to the hooks.
	if (ClassDB::set_property(this, p_name, p_value, &valid)) {
		if (r_valid) {
			*r_valid = valid;
		}
		return;
	}

	if (p_name == "script") {
		set_script(p_value);
		valid = true;
	} else if (p_name == "__meta__") {
		// Copied so that later changes to the caller's dictionary do not add or remove metadata
		// behind the object's back.
		metadata = p_value.operator Dictionary().duplicate();
		valid = true;
	} else if (_setv(p_name, p_value)) {
		valid = true;
	} else {
		// The last resort is the hook for arbitrary Variant keys, which also serves setvar for
		// keys that are not strings.
		valid = _setvar(Variant(p_name), p_value);
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

// Searches in the same order as set, so a name is normally read from the place it was written to.
// An unknown name returns Nil with r_valid false, which is how a caller tells it from a property
// that holds Nil.
Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	if (script_instance && script_instance->get(p_name, ret)) {
		if (r_valid) {
			*r_valid = true;
		}
		return ret;
	}

	bool valid = true;
	// Any property the registry handles counts as valid, since valid is already true and this
	// branch leaves it alone.
	if (ClassDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		// Handled by the registry (possibly a property without a getter).
	} else if (p_name == "script") {
		ret = script;
	} else if (p_name == "__meta__") {
		ret = metadata;
	} else if (_getv(p_name, ret)) {
		// Handled by a _get override.
	} else if (!_getvar(Variant(p_name), ret)) {
		valid = false;
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return ret;
}

// Writes to a nested value, such as one component of a vector property. A failing step stops the
// work with r_valid false; since the object itself is written last, through set, a failure before
// that has not called its setter.
void Object::set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid) {
	bool valid = false;
	if (!r_valid) {
		// Pointing at a local lets the steps below test the result whether or not the caller asked
		// for it.
		r_valid = &valid;
	}
	if (p_names.empty()) {
		*r_valid = false;
		return;
	}
	if (p_names.size() == 1) {
		set(p_names[0], p_value, r_valid);
		return;
	}

	// Read down to the parent of the last name, write the new value in,
	// then store every level back on the way up.
	Vector<Variant> values;
	values.push_back(get(p_names[0], r_valid));
	if (!*r_valid) {
		return;
	}
	// Stops one short of the last name, since the final value is replaced and need not be read.
	// For a, b, c this leaves values = { a, a.b }.
	for (int i = 1; i < p_names.size() - 1; i++) {
		values.push_back(values[i - 1].get(Variant(p_names[i]), r_valid));
		if (!*r_valid) {
			return;
		}
	}
	// For a, b, c: c is written into a.b, that result is written into a as b, and a is finally
	// stored with set. Writing back at every level makes the change reach the object even where a
	// level was read as a copy.
	Variant value = p_value;
	for (int i = p_names.size() - 1; i > 0; i--) {
		Variant &container = values.write(i - 1);
		container.set(Variant(p_names[i]), value, r_valid);
		if (!*r_valid) {
			return;
		}
		value = container;
	}
	set(p_names[0], value, r_valid);
}

Variant Object::get_indexed(const Vector<StringName> &p_names, bool *r_valid) const {
	bool valid = false;
	if (!r_valid) {
		r_valid = &valid;
	}
	if (p_names.empty()) {
		*r_valid = false;
		return Variant();
	}
	Variant current = get(p_names[0], r_valid);
	// The loop ends at the first step that fails, and the partial result is then replaced by Nil.
	for (int i = 1; i < p_names.size() && *r_valid; i++) {
		current = current.get(Variant(p_names[i]), r_valid);
	}
	return *r_valid ? current : Variant();
}

void Object::setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	// String keys take the full named lookup, including script and registry. Other key types go
	// straight to the _setvar hook.
	if (p_key.get_type() == Variant::STRING) {
		set(p_key.operator StringName(), p_value, r_valid);
		return;
	}
	bool valid = _setvar(p_key, p_value);
	if (r_valid) {
		*r_valid = valid;
	}
}

Variant Object::getvar(const Variant &p_key, bool *r_valid) const {
	if (p_key.get_type() == Variant::STRING) {
		return get(p_key.operator StringName(), r_valid);
	}
	Variant ret;
	bool valid = _getvar(p_key, ret);
	if (r_valid) {
		*r_valid = valid;
	}
	return ret;
}

// The direction decides where script variables go: before the native properties when reversed,
// after them otherwise. Each of the two blocks tests the flag, so they are listed once.
void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	if (script_instance && p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}

	_get_property_listv(p_list, p_reversed);

	// A Script does not list a "script" property of its own.
	if (!cast_to<Script>(this)) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK));
	}
	// Listed only when there is something to store, so objects without metadata do not carry an
	// empty entry.
	if (!metadata.empty()) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
	}
	if (script_instance && !p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}
}

Variant::Type Object::get_static_property_type(const StringName &p_property, bool *r_valid) const {
	bool valid = false;
	// Unlike get, this asks the registry before the script, so a native property's declared type
	// wins over a script variable of the same name.
	Variant::Type t = ClassDB::get_property_type(get_class_name(), p_property, &valid);
	if (valid) {
		if (r_valid) {
			*r_valid = true;
		}
		return t;
	}
	if (script_instance) {
		return script_instance->get_property_type(p_property, r_valid);
	}
	if (r_valid) {
		*r_valid = false;
	}
	return Variant::NIL;
}

// Methods.

bool Object::has_method(const StringName &p_method) const {
	// There is no bind for "free": call handles the name itself, so it has to be reported here by
	// hand.
	if (p_method == "free") {
		return true;
	}
	if (script_instance && script_instance->has_method(p_method)) {
		return true;
	}
	return ClassDB::get_method(get_class_name(), p_method) != nullptr;
}

void Object::get_method_list(List<MethodInfo> *p_list) const {
	ClassDB::get_method_list(get_class_name(), p_list);
	if (script_instance) {
		script_instance->get_method_list(p_list);
	}
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	// Tested before the script and the registry, so a script method named "free" is not reached
	// through this call.
	if (p_method == "free") {
		// A Reference belongs to its handles: freeing it here would leave
		// every one of them dangling.
		if (cast_to<Reference>(this)) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
			FAIL_V_MSG(Variant(), "Can't free a Reference: it is freed when its last reference is dropped.");
		}
		// The object may be gone after this line, so nothing below may touch a member; return at
		// once.
		zdelete(this);
		return Variant();
	}

	Variant ret;
	if (script_instance) {
		ret = script_instance->call(p_method, p_args, p_argcount, r_error);
		// Success and argument errors both mean that the script has the method, so its answer is
		// final. Otherwise a wrong argument count in a script override would silently run the
		// native method instead.
		switch (r_error.error) {
			case Variant::CallError::CALL_OK:
			case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
			case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
				return ret;
			case Variant::CallError::CALL_ERROR_INVALID_METHOD:
			case Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL:
				break;
		}
		// Clears the script's "not found" so that it does not leak into the native attempt.
		r_error.error = Variant::CallError::CALL_OK;
	}

	MethodBind *method = ClassDB::get_method(get_class_name(), p_method);
	if (method) {
		return method->call(this, p_args, p_argcount, r_error);
	}
	r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
	return Variant();
}

// The error stays local and is dropped. Callers that must tell a failed call from one returning
// Nil need the form with r_error.
Variant Object::call(const StringName &p_name, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	Variant::CallError error;
	return call(p_name, argptrs, zv_args_count_until_nil(argptrs), error);
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
	// Copy the values: the callee may change the array it was handed.
	int argc = p_args.size();
	Vector<Variant> args;
	Vector<const Variant *> argptrs;
	// Both vectors get their final size before any pointer is taken; growing args later could move
	// its storage and leave argptrs dangling.
	if (args.resize(argc) != OK || argptrs.resize(argc) != OK) {
		FAIL_V_MSG(Variant(), "Out of memory for the arguments of '" + String(p_method) + "'.");
	}
	Variant *w = args.ptrw();
	const Variant **wp = argptrs.ptrw();
	for (int i = 0; i < argc; i++) {
		w[i] = p_args[i];
		wp[i] = &w[i];
	}
	Variant::CallError ce;
	Variant ret = call(p_method, wp, argc, ce);
	// A failed call is reported and gives Nil, whatever the callee returned.
	if (ce.error != Variant::CallError::CALL_OK) {
		FAIL_V(Variant());
	}
	return ret;
}

// Runs the method at each class level that binds it instead of just the most derived one, then in
// the script. Return values and errors are ignored, so one failing level does not stop the rest.
void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// Has no bind to collect from the chain, so it goes through call, which also protects
	// references.
	if (p_method == "free") {
		Variant::CallError ce;
		call(p_method, p_args, p_argcount, ce);
		return;
	}
	MethodBind *binds[ClassDB::MAX_CHAIN_DEPTH];
	int count = ClassDB::get_method_chain(get_class_name(), p_method, binds, ClassDB::MAX_CHAIN_DEPTH);
	Variant::CallError ce;
	// Walks the collected chain from its last entry to its first; call_multilevel_reversed walks
	// it the other way. The script comes last in both.
	for (int i = count - 1; i >= 0; i--) {
		binds[i]->call(this, p_args, p_argcount, ce);
	}
	if (script_instance) {
		script_instance->call_multilevel(p_method, p_args, p_argcount);
	}
}

void Object::call_multilevel(const StringName &p_name, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	call_multilevel(p_name, argptrs, zv_args_count_until_nil(argptrs));
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	MethodBind *binds[ClassDB::MAX_CHAIN_DEPTH];
	int count = ClassDB::get_method_chain(get_class_name(), p_method, binds, ClassDB::MAX_CHAIN_DEPTH);
	Variant::CallError ce;
	for (int i = 0; i < count; i++) {
		binds[i]->call(this, p_args, p_argcount, ce);
	}
	if (script_instance) {
		script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
	}
}

void Object::call_deferred(const StringName &p_method, ZV_ARGS_LIST) {
	MessageQueue *mq = MessageQueue::get_singleton();
	// Without a message queue the call is reported and dropped; it is not run immediately instead.
	FAIL_NULL(mq);
	(void)mq->push_call(this, p_method, ZV_ARGS_PASS);
}

void Object::set_deferred(const StringName &p_property, const Variant &p_value) {
	MessageQueue *mq = MessageQueue::get_singleton();
	FAIL_NULL(mq);
	(void)mq->push_set(this, p_property, p_value);
}

// The native classes are notified first, in the requested direction, and the script afterwards.
// The direction is not passed on to the script.
void Object::notification(int p_notification, bool p_reversed) {
	_notificationv(p_notification, p_reversed);
	if (script_instance) {
		script_instance->notification(p_notification);
	}
}

String Object::to_string() {
	if (script_instance) {
		bool valid = false;
		String ret = script_instance->to_string(&valid);
		// A script may decline by leaving valid false, and the default text is then used, for
		// example "[Object:42]" for instance id 42.
		if (valid) {
			return ret;
		}
	}
	return "[" + get_class() + ":" + itos((int64_t)get_instance_id()) + "]";
}

// Scripts.

void Object::set_script(const Variant &p_script) {
	if (script == p_script) {
		// Returning early keeps the running instance and its variables when the same script is
		// assigned again.
		return;
	}
	Script *s = cast_to<Script>(p_script.operator Object *());
	// Nil is allowed and detaches the current script. Any other value that is not a Script is
	// refused before the old instance is touched.
	FAIL_COND_MSG(p_script.get_type() != Variant::NIL && !s, "Only a Script can be attached to an object.");

	if (script_instance) {
		// Deleted while script still holds the old value, so the instance does not outlive the
		// object's own reference to its script.
		zdelete(script_instance);
		script_instance = nullptr;
	}
	script = s ? p_script : Variant();
	// A script that cannot be instanced stays attached without an instance; calls and properties
	// then use the native side alone.
	if (s && s->can_instance()) {
		script_instance = s->instance_create(this);
	}
	property_list_changed_notify();
	(void)emit_signal("script_changed");
}

// Takes ownership of the instance: a later replacement or the destructor deletes it. The script
// value follows from the instance, and unlike set_script no signal or property notification is
// sent.
void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance) {
		return;
	}
	if (script_instance) {
		zdelete(script_instance);
	}
	script_instance = p_instance;
	Ref<Script> s = p_instance ? p_instance->get_script() : Ref<Script>();
	script = s.is_valid() ? Variant(s) : Variant();
}

void Object::set_script_and_instance(const Variant &p_script, ScriptInstance *p_instance) {
	// An existing instance would be overwritten without being deleted, so the caller must start
	// from an object that has none.
	FAIL_COND(script_instance != nullptr);
	script = p_script;
	script_instance = p_instance;
}

bool Object::has_script_signal(const StringName &p_signal) const {
	Script *s = cast_to<Script>(script.operator Object *());
	return s && s->has_script_signal(p_signal);
}

// Metadata.

void Object::set_meta(const String &p_name, const Variant &p_value) {
	// Storing Nil is the same as removing the entry, so has_meta is false afterwards.
	if (p_value.get_type() == Variant::NIL) {
		metadata.erase(p_name);
		return;
	}
	metadata[p_name] = p_value;
}

void Object::remove_meta(const String &p_name) {
	metadata.erase(p_name);
}

Variant Object::get_meta(const String &p_name) const {
	// A missing name is an error and not a silent Nil; check with has_meta first when the entry is
	// optional.
	FAIL_COND_V(!metadata.has(p_name), Variant());
	return metadata[p_name];
}

bool Object::has_meta(const String &p_name) const {
	return metadata.has(p_name);
}

void Object::get_meta_list(List<String> *p_list) const {
	for (const Variant *K = metadata.next(nullptr); K; K = metadata.next(K)) {
		p_list->push_back(*K);
	}
}

// Translation.

String Object::tr(const StringName &p_message) const {
	// Every path that cannot translate returns the message unchanged: translation turned off, no
	// server, or a failed call.
	if (!_can_translate) {
		return p_message;
	}
	// The translation server registers itself as an engine singleton.
	Engine *engine = Engine::get_singleton();
	if (!engine || !engine->has_singleton("TranslationServer")) {
		return p_message;
	}
	Object *server = engine->get_singleton_object("TranslationServer");
	if (!server) {
		return p_message;
	}
	// The call takes an array of Variant pointers, so the message needs a local Variant that lives
	// until the call returns.
	Variant message = p_message;
	const Variant *argp = &message;
	Variant::CallError ce;
	Variant translated = server->call("translate", &argp, 1, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		return p_message;
	}
	return translated;
}

// Script language bindings.

void *Object::get_script_instance_binding(int p_script_language_index) {
	FAIL_INDEX_V(p_script_language_index, (int)MAX_SCRIPT_INSTANCE_BINDINGS, nullptr);
	// Data is allocated on first use. If the language is absent or returns null, nothing is stored
	// or counted, and the next request tries again.
	if (!_script_instance_bindings[p_script_language_index]) {
		ScriptLanguage *language = ScriptServer::get_language(p_script_language_index);
		void *data = language ? language->alloc_instance_binding_data(this) : nullptr;
		if (data) {
			_script_instance_bindings[p_script_language_index] = data;
			_script_instance_bindings_used++;
		}
	}
	return _script_instance_bindings[p_script_language_index];
}

bool Object::has_script_instance_binding(int p_script_language_index) const {
	FAIL_INDEX_V(p_script_language_index, (int)MAX_SCRIPT_INSTANCE_BINDINGS, false);
	return _script_instance_bindings[p_script_language_index] != nullptr;
}

void Object::set_script_instance_binding(int p_script_language_index, void *p_data) {
	FAIL_INDEX(p_script_language_index, (int)MAX_SCRIPT_INSTANCE_BINDINGS);
	// A filled slot is refused, because overwriting it would lose the data that the language still
	// has to free.
	FAIL_COND(_script_instance_bindings[p_script_language_index] != nullptr);
	_script_instance_bindings[p_script_language_index] = p_data;
	_script_instance_bindings_used++;
}

// Script-facing forms.

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Variadic binds do no argument checks, so the method name is validated here before it is
	// read.
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	StringName method = p_args[0]->operator StringName();
	// The name is stripped from the list: for call("f", 1, 2) the count of 3 becomes 2 and the
	// pointer moves to the argument 1. With no further arguments a null list goes with a count of
	// 0.
	return call(method, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1, r_error);
}

// Makes the same checks on the name as _call_bind, but the result is Nil because the method has
// not run yet. Errors in the target method's own arguments therefore do not show up in r_error.
Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	MessageQueue *mq = MessageQueue::get_singleton();
	FAIL_NULL_V(mq, Variant());
	StringName method = p_args[0]->operator StringName();
	(void)mq->push_call(get_instance_id(), method, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1, false);
	return Variant();
}

Array Object::_get_property_list_bind() const {
	List<PropertyInfo> lpi;
	get_property_list(&lpi);
	return convert_property_list(&lpi);
}

Array Object::_get_method_list_bind() const {
	List<MethodInfo> ml;
	get_method_list(&ml);
	Array ret;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next()) {
		ret.push_back(Dictionary(E->get()));
	}
	return ret;
}

PoolStringArray Object::_get_meta_list_bind() const {
	PoolStringArray ret;
	List<String> keys;
	get_meta_list(&keys);
	for (List<String>::Element *E = keys.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

void Object::_set_bind(const String &p_set, const Variant &p_value) {
	set(p_set, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(p_name);
}

void Object::_set_indexed_bind(const NodePath &p_name, const Variant &p_value) {
	// Converting to a property path first puts the leading name among the subnames too, and
	// set_indexed needs it as entry 0.
	set_indexed(p_name.get_as_property_path().get_subnames(), p_value);
}

Variant Object::_get_indexed_bind(const NodePath &p_name) const {
	return get_indexed(p_name.get_as_property_path().get_subnames());
}

// Runs once, from initialize_class. The names and argument lists given here are what scripts see,
// so changing one changes the scripting interface.
void Object::_bind_methods() {
	const StringName &cls = get_class_static_name();

	ClassDB::bind_method(ZV_METHOD("get_class"), &Object::get_class);
	ClassDB::bind_method(ZV_METHOD("is_class", "class"), &Object::is_class);
	ClassDB::bind_method(ZV_METHOD("set", "property", "value"), &Object::_set_bind);
	ClassDB::bind_method(ZV_METHOD("get", "property"), &Object::_get_bind);
	ClassDB::bind_method(ZV_METHOD("set_indexed", "property", "value"), &Object::_set_indexed_bind);
	ClassDB::bind_method(ZV_METHOD("get_indexed", "property"), &Object::_get_indexed_bind);
	ClassDB::bind_method(ZV_METHOD("get_property_list"), &Object::_get_property_list_bind);
	ClassDB::bind_method(ZV_METHOD("get_method_list"), &Object::_get_method_list_bind);
	// Trailing values are defaults for the last parameters, so a script may leave out "reversed"
	// and get false.
	ClassDB::bind_method(ZV_METHOD("notification", "what", "reversed"), &Object::notification, false);
	ClassDB::bind_method(ZV_METHOD("to_string"), &Object::to_string);
	ClassDB::bind_method(ZV_METHOD("get_instance_id"), &Object::get_instance_id);

	ClassDB::bind_method(ZV_METHOD("set_script", "script"), &Object::set_script);
	ClassDB::bind_method(ZV_METHOD("get_script"), &Object::get_script);

	ClassDB::bind_method(ZV_METHOD("set_meta", "name", "value"), &Object::set_meta);
	ClassDB::bind_method(ZV_METHOD("remove_meta", "name"), &Object::remove_meta);
	ClassDB::bind_method(ZV_METHOD("get_meta", "name"), &Object::get_meta);
	ClassDB::bind_method(ZV_METHOD("has_meta", "name"), &Object::has_meta);
	ClassDB::bind_method(ZV_METHOD("get_meta_list"), &Object::_get_meta_list_bind);

	ClassDB::bind_method(ZV_METHOD("add_user_signal", "signal", "arguments"), &Object::_add_user_signal, Array());
	ClassDB::bind_method(ZV_METHOD("has_user_signal", "signal"), &Object::has_user_signal);

	{
		// Only the leading argument is declared; anything after it reaches the handler as passed.
		MethodInfo mi("emit_signal", PropertyInfo(Variant::STRING, "signal"));
		ClassDB::bind_vararg_method<Object>(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal, mi, Vector<Variant>(), false);
	}
	{
		MethodInfo mi("call", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Object>(METHOD_FLAGS_DEFAULT, "call", &Object::_call_bind, mi);
	}
	{
		MethodInfo mi("call_deferred", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Object>(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind, mi, Vector<Variant>(), false);
	}

	ClassDB::bind_method(ZV_METHOD("set_deferred", "property", "value"), &Object::set_deferred);
	ClassDB::bind_method(ZV_METHOD("callv", "method", "arg_array"), &Object::callv);
	ClassDB::bind_method(ZV_METHOD("has_method", "method"), &Object::has_method);
	ClassDB::bind_method(ZV_METHOD("has_signal", "signal"), &Object::has_signal);
	ClassDB::bind_method(ZV_METHOD("get_signal_list"), &Object::_get_signal_list);
	ClassDB::bind_method(ZV_METHOD("get_signal_connection_list", "signal"), &Object::_get_signal_connection_list);
	ClassDB::bind_method(ZV_METHOD("get_incoming_connections"), &Object::_get_incoming_connections);
	// The two defaults belong to "binds" and "flags", so a script call needs just the signal,
	// target and method.
	ClassDB::bind_method(ZV_METHOD("connect", "signal", "target", "method", "binds", "flags"), &Object::_connect_bind, Array(), 0);
	ClassDB::bind_method(ZV_METHOD("disconnect", "signal", "target", "method"), &Object::disconnect);
	ClassDB::bind_method(ZV_METHOD("is_connected", "signal", "target", "method"), &Object::is_connected);
	ClassDB::bind_method(ZV_METHOD("set_block_signals", "enable"), &Object::set_block_signals);
	ClassDB::bind_method(ZV_METHOD("is_blocking_signals"), &Object::is_blocking_signals);
	ClassDB::bind_method(ZV_METHOD("property_list_changed_notify"), &Object::property_list_changed_notify);

	ClassDB::bind_method(ZV_METHOD("set_message_translation", "enable"), &Object::set_message_translation);
	ClassDB::bind_method(ZV_METHOD("can_translate_messages"), &Object::can_translate_messages);
	ClassDB::bind_method(ZV_METHOD("tr", "message"), &Object::tr);
	ClassDB::bind_method(ZV_METHOD("is_queued_for_deletion"), &Object::is_queued_for_deletion);

	// Described so that it appears in method lists, although Object::call carries it out without a
	// bind.
	ClassDB::add_virtual_method(cls, MethodInfo("free"), false);
	ClassDB::add_signal(cls, MethodInfo("script_changed"));

	// These entries describe callbacks that a script may define; no native function is bound to
	// them here.
	ClassDB::add_virtual_method(cls, MethodInfo("_notification", PropertyInfo(Variant::INT, "what")));
	ClassDB::add_virtual_method(cls, MethodInfo(Variant::BOOL, "_set", PropertyInfo(Variant::STRING, "property"), PropertyInfo(Variant::NIL, "value")));
	{
		MethodInfo mi("_get", PropertyInfo(Variant::STRING, "property"));
		// The return type is left as Nil, and this flag marks it as "any Variant" rather than "no
		// value".
		mi.return_val.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
		ClassDB::add_virtual_method(cls, mi);
	}
	ClassDB::add_virtual_method(cls, MethodInfo(Variant::ARRAY, "_get_property_list"));
	ClassDB::add_virtual_method(cls, MethodInfo("_init"));
	ClassDB::add_virtual_method(cls, MethodInfo(Variant::STRING, "_to_string"));

	ZV_BIND_CONSTANT(NOTIFICATION_POSTINITIALIZE);
	ZV_BIND_CONSTANT(NOTIFICATION_PREDELETE);
	ZV_BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_DEFERRED);
	ZV_BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_PERSIST);
	ZV_BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_ONESHOT);
	ZV_BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_REFERENCE_COUNTED);
}
