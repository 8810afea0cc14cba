// ZVScript, ZVScriptInstance, ZVScriptNativeClass and ZVScriptLanguage: the
// tables the compiler fills and the dispatch of an instance to them.
#include "modules/zvscript/zvscript.h"

#include "core/object/class_db.h"

// ZVScriptNativeClass

ZVScriptNativeClass::ZVScriptNativeClass(const StringName &p_name) :
		name(p_name) {}

void ZVScriptNativeClass::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("new"), &ZVScriptNativeClass::_new);
}

Object *ZVScriptNativeClass::instance() {
	return ClassDB::instance(name);
}

Variant ZVScriptNativeClass::_new() {
	Object *o = instance();
	FAIL_COND_V(!o, Variant());
	Reference *ref = Object::cast_to<Reference>(o);
	if (ref) {
		return Ref<Reference>(ref);
	}
	return o;
}

// ZVScript

ZVScript::ZVScript() {}

ZVScript::~ZVScript() {
	clear_functions();
}

void ZVScript::clear_functions() {
	tables_epoch.fetch_add(1, std::memory_order_relaxed);
	ZVScriptFunctionState::spend_states_of_script(this);
	for (Map<StringName, ZVScriptFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		zdelete(E->get());
	}
	member_functions.clear();
	initializer = nullptr;
	implicit_ready = nullptr;
}

void ZVScript::clear_tables() {
	clear_functions();
	native = Ref<ZVScriptNativeClass>();
	base = Ref<ZVScript>();
	_base = nullptr;
	members.clear();
	member_indices.clear();
	member_info.clear();
	constants.clear();
	_signals.clear();
	tables_epoch.fetch_add(1, std::memory_order_relaxed);
}

const Variant *ZVScript::find_constant_in_owners(const StringName &p_name) const {
	for (const ZVScript *s = this; s; s = s->_owner) {
		const Map<StringName, Variant>::Element *E = s->constants.find(p_name);
		if (E) {
			return &E->get();
		}
	}
	return nullptr;
}

const Variant *ZVScript::find_constant(const StringName &p_name) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		const Variant *c = s->find_constant_in_owners(p_name);
		if (c) {
			return c;
		}
	}
	return nullptr;
}

bool ZVScript::inherits_script(const ZVScript *p_script) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		if (s == p_script) {
			return true;
		}
	}
	return false;
}

Ref<ZVScriptNativeClass> ZVScript::get_root_native() const {
	const ZVScript *s = this;
	while (s->_base) {
		s = s->_base;
	}
	return s->native;
}

ZVScriptInstance *ZVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error) {
	ZVScriptInstance *instance = znew(ZVScriptInstance);
	instance->owner = p_owner;
	instance->script = Ref<ZVScript>(this);
	instance->base_ref = p_is_ref;
	if (instance->members.resize(member_indices.size()) != OK) {
		zdelete(instance);
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return nullptr;
	}
	p_owner->set_script_instance(instance);
	if (ZVScriptLanguage::get_singleton()) {
		MutexLock lock(ZVScriptLanguage::get_singleton()->lock);
		instances.insert(p_owner);
	}
	r_error.error = Variant::CallError::CALL_OK;
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, r_error);
		if (r_error.error != Variant::CallError::CALL_OK) {
			p_owner->set_script_instance(nullptr); // deletes the instance
			FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, nullptr);
		}
	}
	return instance;
}

ScriptInstance *ZVScript::instance_create(Object *p_this) {
	FAIL_NULL_V(p_this, nullptr);
	Variant::CallError err;
	return _create_instance(nullptr, 0, p_this, Object::cast_to<Reference>(p_this) != nullptr, err);
}

Variant ZVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!valid) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	Ref<ZVScriptNativeClass> root = get_root_native();
	FAIL_COND_V(root.is_null(), Variant());
	Object *owner = ClassDB::instance(root->get_name());
	FAIL_COND_V(!owner, Variant());
	Reference *r = Object::cast_to<Reference>(owner);
	Ref<Reference> ref;
	if (r) {
		ref = Ref<Reference>(r); // held while it is being made
	}
	if (!_create_instance(p_args, p_argcount, owner, r != nullptr, r_error)) {
		if (!r) {
			zdelete(owner);
		}
		return Variant();
	}
	if (r) {
		return ref;
	}
	return owner;
}

void ZVScript::_bind_methods() {
	MethodInfo mi("new");
	ClassDB::bind_vararg_method<ZVScript>(METHOD_FLAGS_DEFAULT, "new", &ZVScript::_new, mi);
}

StringName ZVScript::get_instance_base_type() const {
	if (native.is_valid()) {
		return native->get_name();
	}
	if (base.is_valid() && base->valid) {
		return base->get_instance_base_type();
	}
	return StringName();
}

bool ZVScript::has_method(const StringName &p_method) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		if (s->member_functions.has(p_method)) {
			return true;
		}
	}
	return false;
}

bool ZVScript::has_script_signal(const StringName &p_signal) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		if (s->_signals.has(p_signal)) {
			return true;
		}
	}
	return false;
}

void ZVScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		for (const Map<StringName, Vector<StringName>>::Element *E = s->_signals.front(); E; E = E->next()) {
			MethodInfo mi;
			mi.name = E->key();
			for (int i = 0; i < E->get().size(); i++) {
				mi.arguments.push_back(PropertyInfo(Variant::NIL, E->get()[i]));
			}
			r_signals->push_back(mi);
		}
	}
}

ScriptLanguage *ZVScript::get_language() const {
	return ZVScriptLanguage::get_singleton();
}

// ZVScriptInstance

ZVScriptInstance::~ZVScriptInstance() {
	ZVScriptFunctionState::spend_states_of_instance(this);
	if (script.is_valid() && owner && ZVScriptLanguage::get_singleton()) {
		MutexLock lock(ZVScriptLanguage::get_singleton()->lock);
		script->instances.erase(owner);
	}
}

ZVScriptFunction *ZVScriptInstance::find_function(const StringName &p_method) const {
	for (const ZVScript *s = script.ptr(); s; s = s->_base) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			return E->get();
		}
	}
	return nullptr;
}

bool ZVScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (!E) {
		return false;
	}
	const ZVScript::MemberInfo &mi = E->get();
	if (mi.setter) {
		const Variant *args[1] = { &p_value };
		Variant::CallError err;
		call(mi.setter, args, 1, err);
		return true;
	}
	if (mi.index >= members.size()) {
		return false;
	}
	if (!mi.data_type.has_type || mi.data_type.is_type(p_value, true)) {
		members.write(mi.index) = p_value;
		return true;
	}
	if (mi.data_type.kind != ZVScriptDataType::BUILTIN) {
		return false;
	}
	const Variant *args[1] = { &p_value };
	Variant::CallError err;
	Variant converted = Variant::construct(mi.data_type.builtin_type, args, 1, err);
	if (err.error != Variant::CallError::CALL_OK) {
		return false;
	}
	members.write(mi.index) = converted;
	return true;
}

bool ZVScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		const ZVScript::MemberInfo &mi = E->get();
		if (mi.getter) {
			Variant::CallError err;
			Variant r = const_cast<ZVScriptInstance *>(this)->call(mi.getter, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				r_ret = r;
				return true;
			}
		}
		if (mi.index < members.size()) {
			r_ret = members[mi.index];
			return true;
		}
	}
	const Variant *c = script->find_constant(p_name);
	if (c) {
		r_ret = *c;
		return true;
	}
	return false;
}

void ZVScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	for (const Map<StringName, PropertyInfo>::Element *E = script->member_info.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
}

Variant::Type ZVScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	const Map<StringName, PropertyInfo>::Element *E = script->member_info.find(p_name);
	if (r_is_valid) {
		*r_is_valid = E != nullptr;
	}
	return E ? E->get().type : Variant::NIL;
}

void ZVScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
	for (const ZVScript *s = script.ptr(); s; s = s->_base) {
		for (const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.front(); E; E = E->next()) {
			p_list->push_back(MethodInfo(String(E->key())));
		}
	}
}

bool ZVScriptInstance::has_method(const StringName &p_method) const {
	return find_function(p_method) != nullptr;
}

Variant ZVScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	ZVScriptFunction *f = find_function(p_method);
	if (!f) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	return f->call(this, p_args, p_argcount, r_error);
}

void ZVScriptInstance::notification(int p_notification) {
	const StringName notification_name("_notification");
	const Variant what = p_notification;
	const Variant *args[1] = { &what };
	for (const ZVScript *s = script.ptr(); s; s = s->_base) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(notification_name);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, args, 1, err);
		}
	}
}

Ref<Script> ZVScriptInstance::get_script() const {
	return script;
}

ScriptLanguage *ZVScriptInstance::get_language() {
	return ZVScriptLanguage::get_singleton();
}

// ZVScriptLanguage

ZVScriptLanguage *ZVScriptLanguage::singleton = nullptr;

ZVScriptLanguage::ZVScriptLanguage() {
	FAIL_COND(singleton);
	singleton = this;
}

ZVScriptLanguage::~ZVScriptLanguage() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void ZVScriptLanguage::add_global(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, int>::Element *E = globals.find(p_name);
	if (E) {
		global_array.write(E->get()) = p_value;
		return;
	}
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
	_global_array = global_array.ptrw();
	_global_array_count = global_array.size();
}
