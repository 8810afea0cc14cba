/*
 * Lets scripts reach the engine's timing state and the class registry through two thin objects.
 * Most _Engine calls look up the Engine when called and fall back to a neutral value if there is
 * none, so the wrapper does not depend on its lifetime. _ClassDB calls go to the static ClassDB
 * functions; for listings the registry fills a List, which is then copied into an array type
 * scripts can hold. The two _bind_methods functions fix the names scripts use, some of which
 * differ from the C++ ones.
 */
#include "core/bind/script_engine.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/object/reference.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"

_Engine *_Engine::singleton = nullptr;
_ClassDB *_ClassDB::singleton = nullptr;

/* _Engine */

// The Engine outlives every script, but tools and tests may run without one.
#define ENGINE_OR_RETURN(m_ret) \
	Engine *engine = Engine::get_singleton(); \
	if (!engine) { \
		return m_ret; \
	} else \
		((void)0)

void _Engine::set_iterations_per_second(int p_ips) {
	// With no Engine the macro returns here, so the new rate is dropped and not kept for later.
	ENGINE_OR_RETURN();
	engine->set_iterations_per_second(p_ips);
}

int _Engine::get_iterations_per_second() const {
	ENGINE_OR_RETURN(0);
	return engine->get_iterations_per_second();
}

void _Engine::set_physics_jitter_fix(float p_threshold) {
	ENGINE_OR_RETURN();
	engine->set_physics_jitter_fix(p_threshold);
}

float _Engine::get_physics_jitter_fix() const {
	ENGINE_OR_RETURN(0);
	return engine->get_physics_jitter_fix();
}

float _Engine::get_physics_interpolation_fraction() const {
	ENGINE_OR_RETURN(0);
	return engine->get_physics_interpolation_fraction();
}

void _Engine::set_target_fps(int p_fps) {
	ENGINE_OR_RETURN();
	engine->set_target_fps(p_fps);
}

int _Engine::get_target_fps() const {
	ENGINE_OR_RETURN(0);
	return (int)engine->get_target_fps();
}

void _Engine::set_time_scale(float p_scale) {
	ENGINE_OR_RETURN();
	engine->set_time_scale(p_scale);
}

float _Engine::get_time_scale() {
	// The fallback is 1, not 0 as in the other numeric getters, because a scale of 1 leaves time
	// unchanged while 0 would freeze it.
	ENGINE_OR_RETURN(1);
	return engine->get_time_scale();
}

int _Engine::get_frames_drawn() {
	ENGINE_OR_RETURN(0);
	return (int)engine->get_frames_drawn();
}

float _Engine::get_frames_per_second() const {
	ENGINE_OR_RETURN(0);
	return engine->get_frames_per_second();
}

uint64_t _Engine::get_physics_frames() const {
	ENGINE_OR_RETURN(0);
	return engine->get_physics_frames();
}

uint64_t _Engine::get_idle_frames() const {
	ENGINE_OR_RETURN(0);
	return engine->get_idle_frames();
}

bool _Engine::is_in_physics_frame() const {
	ENGINE_OR_RETURN(false);
	return engine->is_in_physics_frame();
}

MainLoop *_Engine::get_main_loop() const {
	// The main loop belongs to the platform; the engine only reports it.
	return OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
}

bool _Engine::has_singleton(const String &p_name) const {
	ENGINE_OR_RETURN(false);
	return engine->has_singleton(p_name);
}

Object *_Engine::get_singleton_object(const String &p_name) const {
	ENGINE_OR_RETURN(nullptr);
	return engine->get_singleton_object(p_name);
}

#undef ENGINE_OR_RETURN

Dictionary _Engine::get_version_info() const {
	Dictionary d;
	d["major"] = ZV_VERSION_MAJOR;
	d["minor"] = ZV_VERSION_MINOR;
	d["patch"] = ZV_VERSION_PATCH;
	// Packs the parts so that versions compare as plain integers: 3.5.2 would give 0x030502, or
	// 197890. Minor and patch have to stay below 256, or they would spill into the part above.
	d["hex"] = (ZV_VERSION_MAJOR << 16) | (ZV_VERSION_MINOR << 8) | ZV_VERSION_PATCH;
	d["status"] = ZV_VERSION_STATUS;
	d["build"] = ZV_VERSION_BUILD;
	d["string"] = ZV_VERSION_FULL;
	return d;
}

void _Engine::_bind_methods() {
	// The first string is the name a script calls and the ones after it name the arguments, so
	// changing one here affects scripts even if the C++ method keeps its name.
	ClassDB::bind_method(ZV_METHOD("set_iterations_per_second", "iterations_per_second"), &_Engine::set_iterations_per_second);
	ClassDB::bind_method(ZV_METHOD("get_iterations_per_second"), &_Engine::get_iterations_per_second);
	ClassDB::bind_method(ZV_METHOD("set_physics_jitter_fix", "physics_jitter_fix"), &_Engine::set_physics_jitter_fix);
	ClassDB::bind_method(ZV_METHOD("get_physics_jitter_fix"), &_Engine::get_physics_jitter_fix);
	ClassDB::bind_method(ZV_METHOD("get_physics_interpolation_fraction"), &_Engine::get_physics_interpolation_fraction);
	ClassDB::bind_method(ZV_METHOD("set_target_fps", "target_fps"), &_Engine::set_target_fps);
	ClassDB::bind_method(ZV_METHOD("get_target_fps"), &_Engine::get_target_fps);
	ClassDB::bind_method(ZV_METHOD("set_time_scale", "time_scale"), &_Engine::set_time_scale);
	ClassDB::bind_method(ZV_METHOD("get_time_scale"), &_Engine::get_time_scale);
	ClassDB::bind_method(ZV_METHOD("get_frames_drawn"), &_Engine::get_frames_drawn);
	ClassDB::bind_method(ZV_METHOD("get_frames_per_second"), &_Engine::get_frames_per_second);
	ClassDB::bind_method(ZV_METHOD("get_physics_frames"), &_Engine::get_physics_frames);
	ClassDB::bind_method(ZV_METHOD("get_idle_frames"), &_Engine::get_idle_frames);
	ClassDB::bind_method(ZV_METHOD("is_in_physics_frame"), &_Engine::is_in_physics_frame);
	ClassDB::bind_method(ZV_METHOD("get_main_loop"), &_Engine::get_main_loop);
	ClassDB::bind_method(ZV_METHOD("has_singleton", "name"), &_Engine::has_singleton);
	// Scripts call this get_singleton; the C++ method has a longer name because the static
	// get_singleton already returns the wrapper itself.
	ClassDB::bind_method(ZV_METHOD("get_singleton", "name"), &_Engine::get_singleton_object);
	ClassDB::bind_method(ZV_METHOD("get_version_info"), &_Engine::get_version_info);
	ClassDB::bind_method(ZV_METHOD("is_editor_hint"), &_Engine::is_editor_hint);

	const StringName cls = get_class_static_name();
	// Properties refer to their setters and getters by the strings bound above, so renaming a
	// bound method means changing it here too. Values without a setter, such as get_frames_drawn,
	// stay plain methods.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "iterations_per_second"), "set_iterations_per_second", "get_iterations_per_second");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "target_fps"), "set_target_fps", "get_target_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_scale"), "set_time_scale", "get_time_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "physics_jitter_fix"), "set_physics_jitter_fix", "get_physics_jitter_fix");
}

_Engine::_Engine() {
	singleton = this;
}

_Engine::~_Engine() {
	// The constructor lets the newest instance take the pointer, so an older one that dies later
	// must not clear it for its successor.
	if (singleton == this) {
		singleton = nullptr;
	}
}

/* _ClassDB */

static PoolStringArray names_to_array(const List<StringName> &p_names) {
	PoolStringArray ret;
	// Keeps the registry's order; an empty list gives an empty array.
	for (const List<StringName>::Element *E = p_names.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

PoolStringArray _ClassDB::get_class_list() const {
	// The registry fills a list owned by this call, and names_to_array copies it into the type
	// scripts receive. get_inheriters_from_class works the same way.
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	return names_to_array(classes);
}

PoolStringArray _ClassDB::get_inheriters_from_class(const StringName &p_class) const {
	List<StringName> classes;
	ClassDB::get_inheriters_from_class(p_class, &classes);
	return names_to_array(classes);
}

StringName _ClassDB::get_parent_class(const StringName &p_class) const {
	return ClassDB::get_parent_class(p_class);
}

bool _ClassDB::class_exists(const StringName &p_class) const {
	return ClassDB::class_exists(p_class);
}

bool _ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) const {
	return ClassDB::is_parent_class(p_class, p_inherits);
}

bool _ClassDB::can_instance(const StringName &p_class) const {
	return ClassDB::can_instance(p_class);
}

Variant _ClassDB::instance(const StringName &p_class) const {
	Object *obj = ClassDB::instance(p_class);
	if (!obj) {
		return Variant();
	}
	// A Reference has to be wrapped before it goes into the Variant, so that its count keeps it
	// alive and frees it with the last holder. A plain object has no count and is passed as it is.
	if (Reference *r = Object::cast_to<Reference>(obj)) {
		return REF(r);
	}
	return obj;
}

bool _ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) const {
	return ClassDB::has_signal(p_class, p_signal);
}

Dictionary _ClassDB::get_signal(const StringName &p_class, const StringName &p_signal) const {
	MethodInfo signal;
	// The MethodInfo becomes a Dictionary on return. When the lookup fails it is still blank, so
	// an empty dictionary is returned in place of one that describes a nameless signal.
	if (!ClassDB::get_signal(p_class, p_signal, &signal)) {
		return Dictionary();
	}
	return signal;
}

Array _ClassDB::get_signal_list(const StringName &p_class, bool p_no_inheritance) const {
	List<MethodInfo> signals;
	ClassDB::get_signal_list(p_class, &signals, p_no_inheritance);
	Array ret;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		// Scripts receive dictionaries, not MethodInfo, so the entries are converted one by one;
		// get_method_list does the same.
		ret.push_back(Dictionary(E->get()));
	}
	return ret;
}

Array _ClassDB::get_property_list(const StringName &p_class, bool p_no_inheritance) const {
	List<PropertyInfo> props;
	ClassDB::get_property_list(p_class, &props, p_no_inheritance);
	return convert_property_list(&props);
}

Variant _ClassDB::get_property(Object *p_object, const StringName &p_property) const {
	FAIL_NULL_V(p_object, Variant());
	Variant ret;
	// ret starts as Nil and stays so when the registry does not fill it, so Nil can mean a missing
	// property or one whose value is Nil.
	ClassDB::get_property(p_object, p_property, ret);
	return ret;
}

Error _ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const {
	FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	// Two answers come back: the return value tells whether the property could be set at all, and
	// valid whether the value was accepted. The first failure gives ERR_UNAVAILABLE, the second
	// ERR_INVALID_DATA, and a null object has already given ERR_INVALID_PARAMETER.
	bool valid = false;
	if (!ClassDB::set_property(p_object, p_property, p_value, &valid)) {
		return ERR_UNAVAILABLE;
	}
	return valid ? OK : ERR_INVALID_DATA;
}

bool _ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) const {
	return ClassDB::has_method(p_class, p_method, p_no_inheritance);
}

Array _ClassDB::get_method_list(const StringName &p_class, bool p_no_inheritance) const {
	List<MethodInfo> methods;
	ClassDB::get_method_list(p_class, &methods, p_no_inheritance);
	Array ret;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		ret.push_back(Dictionary(E->get()));
	}
	return ret;
}

PoolStringArray _ClassDB::get_integer_constant_list(const StringName &p_class, bool p_no_inheritance) const {
	// These names arrive as String and not StringName, so names_to_array does not fit and the copy
	// is made here.
	List<String> constants;
	ClassDB::get_integer_constant_list(p_class, &constants, p_no_inheritance);
	PoolStringArray ret;
	for (const List<String>::Element *E = constants.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

bool _ClassDB::has_integer_constant(const StringName &p_class, const StringName &p_name) const {
	// The value is ignored and just the flag counts, because a constant may be 0 and the number
	// alone could not prove that it exists.
	bool found = false;
	ClassDB::get_integer_constant(p_class, p_name, &found);
	return found;
}

int _ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name) const {
	bool found = false;
	int value = ClassDB::get_integer_constant(p_class, p_name, &found);
	// An unknown constant is reported as an error and gives 0; has_integer_constant answers the
	// question without this check.
	FAIL_COND_V(!found, 0);
	return value;
}

StringName _ClassDB::get_category(const StringName &p_class) const {
	return ClassDB::get_category(p_class);
}

bool _ClassDB::is_class_enabled(const StringName &p_class) const {
	return ClassDB::is_class_enabled(p_class);
}

void _ClassDB::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_class_list"), &_ClassDB::get_class_list);
	ClassDB::bind_method(ZV_METHOD("get_inheriters_from_class", "class"), &_ClassDB::get_inheriters_from_class);
	ClassDB::bind_method(ZV_METHOD("get_parent_class", "class"), &_ClassDB::get_parent_class);
	ClassDB::bind_method(ZV_METHOD("class_exists", "class"), &_ClassDB::class_exists);
	ClassDB::bind_method(ZV_METHOD("is_parent_class", "class", "inherits"), &_ClassDB::is_parent_class);
	ClassDB::bind_method(ZV_METHOD("can_instance", "class"), &_ClassDB::can_instance);
	ClassDB::bind_method(ZV_METHOD("instance", "class"), &_ClassDB::instance);

	// From here on the script names carry a class_ prefix that the C++ methods lack, so has_signal
	// is called as class_has_signal. is_class_enabled at the end is the exception.
	ClassDB::bind_method(ZV_METHOD("class_has_signal", "class", "signal"), &_ClassDB::has_signal);
	ClassDB::bind_method(ZV_METHOD("class_get_signal", "class", "signal"), &_ClassDB::get_signal);
	// The trailing false is the default for no_inheritance, so a script that leaves it out also
	// gets what parent classes declare.
	ClassDB::bind_method(ZV_METHOD("class_get_signal_list", "class", "no_inheritance"), &_ClassDB::get_signal_list, false);
	ClassDB::bind_method(ZV_METHOD("class_get_property_list", "class", "no_inheritance"), &_ClassDB::get_property_list, false);
	ClassDB::bind_method(ZV_METHOD("class_get_property", "object", "property"), &_ClassDB::get_property);
	ClassDB::bind_method(ZV_METHOD("class_set_property", "object", "property", "value"), &_ClassDB::set_property);
	ClassDB::bind_method(ZV_METHOD("class_has_method", "class", "method", "no_inheritance"), &_ClassDB::has_method, false);
	ClassDB::bind_method(ZV_METHOD("class_get_method_list", "class", "no_inheritance"), &_ClassDB::get_method_list, false);
	ClassDB::bind_method(ZV_METHOD("class_get_integer_constant_list", "class", "no_inheritance"), &_ClassDB::get_integer_constant_list, false);
	ClassDB::bind_method(ZV_METHOD("class_has_integer_constant", "class", "name"), &_ClassDB::has_integer_constant);
	ClassDB::bind_method(ZV_METHOD("class_get_integer_constant", "class", "name"), &_ClassDB::get_integer_constant);
	ClassDB::bind_method(ZV_METHOD("class_get_category", "class"), &_ClassDB::get_category);
	ClassDB::bind_method(ZV_METHOD("is_class_enabled", "class"), &_ClassDB::is_class_enabled);
}

_ClassDB::_ClassDB() {
	singleton = this;
}

_ClassDB::~_ClassDB() {
	// As with _Engine, the pointer is cleared just by the instance it still records.
	if (singleton == this) {
		singleton = nullptr;
	}
}
