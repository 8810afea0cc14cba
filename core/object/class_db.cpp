/*
 * Keeps a registry of classes by name, with their parent links, methods, signals, properties,
 * constants and creation functions. Registration creates a ClassInfo, parents first, and the bind
 * and add calls then fill it. Member lookups start at the given class and follow inherits_ptr
 * upward, so the nearest class wins. One read-write lock guards the class tables, and a separate
 * mutex guards the property defaults. Constructors, accessors and validators run after the
 * registry lock is released, so they can query the registry. cleanup() deletes the bound methods
 * and empties the class tables.
 */
#include "core/object/class_db.h"

#include "core/object/reference.h"

// Guards classes, resource_base_extensions and compat_classes. _is_parent_class(), _get_method()
// and _get_property_setget() do not take it: their callers must already hold it, which keeps one
// thread from locking twice.
RWLock ClassDB::lock;
// Entries point at each other through inherits_ptr, so an entry must keep its address while more
// classes are added, and a parent must not be erased before its children.
HashMap<StringName, ClassDB::ClassInfo> ClassDB::classes;
HashMap<StringName, StringName> ClassDB::resource_base_extensions;
HashMap<StringName, StringName> ClassDB::compat_classes;
// _add_class2() stamps this value on the class it registers, so it has to be set before the
// classes of that API register.
ClassDB::APIType ClassDB::current_api = API_CORE;

// class_get_default_property_value() holds this mutex while can_instance() and instance() take the
// registry lock. Code that holds the registry lock must therefore not wait for this mutex, or two
// threads could block each other.
Mutex ClassDB::default_values_mutex;
HashMap<StringName, HashMap<StringName, Variant>> ClassDB::default_values;
// Marks the classes already tried, including those that could not be instanced.
HashMap<StringName, bool> ClassDB::default_values_cached;
// Values given through set_property_default_value(); they take precedence over values read from an
// instance.
HashMap<StringName, HashMap<StringName, Variant>> ClassDB::explicit_default_values;

// Hash map order is no stable order, so sorting by name is what makes the class lists and the API
// hash repeatable. Callers pass an empty list, because the sort covers the whole of r_keys.
template <class K, class V>
static void sorted_keys(const HashMap<K, V> &p_map, List<StringName> *r_keys) {
	p_map.get_key_list(r_keys);
	r_keys->template sort_custom<StringName::AlphCompare>();
}

// Registration.

void ClassDB::_add_class2(const StringName &p_class, const StringName &p_inherits, ObjectClassStatic *p_static) {
	RWLockWrite w(lock);
	const StringName &name = p_class;
	// This test has to come before classes[name], which inserts the entry. A second registration
	// leaves the first one untouched.
	FAIL_COND(classes.has(name));

	ClassInfo &ti = classes[name];
	ti.name = name;
	ti.inherits = p_inherits;
	ti.api = current_api;
	ti.class_static = p_static;
	if (ti.inherits) {
		// Parents register first, so the pointer resolves now.
		ti.inherits_ptr = classes.getptr(ti.inherits);
	}
}

void ClassDB::_set_creation_func(const StringName &p_class, Object *(*p_func)()) {
	RWLockWrite w(lock);
	ClassInfo *t = classes.getptr(p_class);
	FAIL_NULL(t);
	t->creation_func = p_func;
	t->exposed = true;
}

// Class queries.

void ClassDB::get_class_list(List<StringName> *p_classes) {
	RWLockRead r(lock);
	List<StringName> names;
	sorted_keys(classes, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		p_classes->push_back(E->get());
	}
}

// Finds descendants at any depth, in alphabetical order.
void ClassDB::get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes) {
	RWLockRead r(lock);
	List<StringName> names;
	sorted_keys(classes, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		// _is_parent_class() counts a class as its own parent, so the class itself has to be
		// excluded by name.
		if (E->get() != p_class && _is_parent_class(E->get(), p_class)) {
			p_classes->push_back(E->get());
		}
	}
}

void ClassDB::get_direct_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes) {
	RWLockRead r(lock);
	List<StringName> names;
	sorted_keys(classes, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		// Comparing the stored parent name matches children exactly one level down.
		if (E->get() != p_class && classes.getptr(E->get())->inherits == p_class) {
			p_classes->push_back(E->get());
		}
	}
}

// An unknown class gives an empty name without taking the failure path of get_parent_class(), so
// this suits names that may not be registered.
StringName ClassDB::get_parent_class_nocheck(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	return ti ? ti->inherits : StringName();
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	FAIL_NULL_V(ti, StringName());
	return ti->inherits;
}

bool ClassDB::class_exists(const StringName &p_class) {
	RWLockRead r(lock);
	return classes.has(p_class);
}

// The walk starts at p_class itself, so a registered class is its own parent. An unknown p_class
// gives false. The caller must hold the lock.
bool ClassDB::_is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	for (const ClassInfo *t = classes.getptr(p_class); t; t = t->inherits_ptr) {
		if (t->name == p_inherits) {
			return true;
		}
	}
	return false;
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	RWLockRead r(lock);
	return _is_parent_class(p_class, p_inherits);
}

// Looks at the class itself only. Unlike instance() it does not consult compat_classes, so it can
// return false for a name that instance() would create through its fallback.
bool ClassDB::can_instance(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	return ti && !ti->disabled && ti->creation_func != nullptr;
}

// Returns null on failure. Otherwise the new object is the caller's to release, as
// class_get_default_property_value() does.
Object *ClassDB::instance(const StringName &p_class) {
	Object *(*creation_func)() = nullptr;
	{
		RWLockRead r(lock);
		ClassInfo *ti = classes.getptr(p_class);
		// A missing or disabled class may have a replacement. Without a mapping ti stays as it is
		// and the checks below reject it; a mapping to an unregistered name makes ti null, which
		// the first check catches.
		if (!ti || ti->disabled) {
			const StringName *mapped = compat_classes.getptr(p_class);
			if (mapped) {
				ti = classes.getptr(*mapped);
			}
		}
		FAIL_COND_V(!ti, __null);
		FAIL_COND_V(ti->disabled, __null);
		FAIL_COND_V(!ti->creation_func, __null);
		creation_func = ti->creation_func;
	}
	// Outside the lock: constructors may query the registry themselves.
	return creation_func();
}

ClassDB::APIType ClassDB::get_api_type(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	FAIL_NULL_V(ti, API_NONE);
	return ti->api;
}

// Converts to String first so that the text of the name is hashed, then folds the result into
// p_hash.
static _FORCE_INLINE_ uint64_t hash_name(const StringName &p_name, uint64_t p_hash) {
	return hash_djb2_one_64(String(p_name).hash(), p_hash);
}

// Folds the exposed classes of one API into a single number. Each step feeds the hash so far into
// the next, so order counts, and that is why every table is walked by sorted name and not by
// registration order. The version string is the starting value, so the same API under another
// version hashes differently.
uint64_t ClassDB::get_api_hash(APIType p_api) {
	RWLockRead r(lock);
	uint64_t hash = hash_djb2_one_64(String(ZV_VERSION_FULL).hash());

	List<StringName> names;
	sorted_keys(classes, &names);
	for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
		const ClassInfo *t = classes.getptr(E->get());
		if (t->api != p_api || !t->exposed) {
			continue;
		}
		hash = hash_name(t->name, hash);
		hash = hash_name(t->inherits, hash);

		List<StringName> keys;
		sorted_keys(t->method_map, &keys);
		for (List<StringName>::Element *M = keys.front(); M; M = M->next()) {
			const MethodBind *mb = *t->method_map.getptr(M->get());
			hash = hash_name(mb->get_name(), hash);
			hash = hash_djb2_one_64(mb->get_argument_count(), hash);
			hash = hash_djb2_one_64(mb->get_argument_type(-1), hash);
			for (int i = 0; i < mb->get_argument_count(); i++) {
				hash = hash_djb2_one_64(mb->get_argument_type(i), hash);
			}
			hash = hash_djb2_one_64(mb->get_default_argument_count(), hash);
			for (int i = 0; i < mb->get_default_argument_count(); i++) {
				hash = hash_djb2_one_64(mb->get_default_arguments()[i].hash(), hash);
			}
			hash = hash_djb2_one_64(mb->get_hint_flags(), hash);
		}

		keys.clear();
		sorted_keys(t->constant_map, &keys);
		for (List<StringName>::Element *C = keys.front(); C; C = C->next()) {
			hash = hash_name(C->get(), hash);
			// A negative constant is sign-extended, so -1 enters the hash as 64 one bits.
			hash = hash_djb2_one_64((uint64_t)(int64_t)*t->constant_map.getptr(C->get()), hash);
		}

		keys.clear();
		sorted_keys(t->signal_map, &keys);
		for (List<StringName>::Element *S = keys.front(); S; S = S->next()) {
			const MethodInfo &mi = *t->signal_map.getptr(S->get());
			hash = hash_name(S->get(), hash);
			// Only the types and order of the arguments count here; renaming a signal argument
			// leaves the hash unchanged.
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next()) {
				hash = hash_djb2_one_64(A->get().type, hash);
			}
		}

		keys.clear();
		sorted_keys(t->property_setget, &keys);
		for (List<StringName>::Element *P = keys.front(); P; P = P->next()) {
			const PropertySetGet &psg = *t->property_setget.getptr(P->get());
			hash = hash_name(P->get(), hash);
			hash = hash_name(psg.setter, hash);
			hash = hash_name(psg.getter, hash);
		}
	}
	return hash;
}

// Methods.

MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_method, const Variant **p_defs, int p_defcount) {
	// Takes ownership of p_bind. On success it lives in method_map until cleanup() deletes it, and
	// on each later failure it is deleted here. A caller must go on with the returned pointer
	// only, since after a null result the one it passed in is gone.
	FAIL_NULL_V(p_bind, __null);
	const StringName &mdname = p_method.name;
	// Held in a local because the error text below still needs the name after p_bind is deleted.
	StringName instance_type = p_bind->get_instance_class();

	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(instance_type);
	// The failure macro leaves the function, so the bind has to be deleted before it.
	if (!type) {
		zdelete(p_bind);
	}
	FAIL_COND_V(!type, __null);
	if (type->method_map.has(mdname)) {
		// The first bind of a name stays.
		zdelete(p_bind);
		FAIL_V(__null);
	}
	// Fewer names than arguments are accepted, but not more: a method with two arguments takes at
	// most two names and two defaults.
	if (p_method.args.size() > p_bind->get_argument_count() || p_defcount > p_bind->get_argument_count()) {
		zdelete(p_bind);
		FAIL_V_MSG(__null, "Method definition of '" + String(instance_type) + "::" + String(mdname) + "' names more arguments or defaults than the method takes.");
	}

	p_bind->set_name(mdname);
	p_bind->set_argument_names(p_method.args);
	Vector<Variant> defvals;
	for (int i = 0; i < p_defcount; i++) {
		// Stores the defaults in reverse, so passing 1, 2 gives the list 2, 1. Index 0 then
		// belongs to the last default, however many come before it.
		defvals.push_back(*p_defs[p_defcount - i - 1]);
	}
	p_bind->set_default_arguments(defvals);
	p_bind->set_hint_flags(p_flags);

	// The map serves lookups by name, while method_order keeps the binding order.
	// get_method_list() looks up each ordered name in the map without a null test, so both must be
	// updated together.
	type->method_map[mdname] = p_bind;
	type->method_order.push_back(mdname);
	return p_bind;
}

// Follows the ownership rule of bind_methodfi(): the bind is either stored or deleted. p_bind must
// not be null, since it is used at once. There are no argument names to set, and the number of
// defaults is not compared with an argument count.
MethodBind *ClassDB::_bind_vararg(MethodBind *p_bind, const StringName &p_name, uint32_t p_flags, const Vector<Variant> &p_default_args) {
	StringName instance_type = p_bind->get_instance_class();
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(instance_type);
	if (!type) {
		zdelete(p_bind);
	}
	FAIL_COND_V(!type, __null);
	if (type->method_map.has(p_name)) {
		zdelete(p_bind);
		FAIL_V(__null);
	}
	p_bind->set_name(p_name);
	p_bind->set_hint_flags(p_flags);
	Vector<Variant> defvals;
	// Walks backward to store the defaults in the same last-first order as bind_methodfi().
	for (int i = p_default_args.size() - 1; i >= 0; i--) {
		defvals.push_back(p_default_args[i]);
	}
	p_bind->set_default_arguments(defvals);
	type->method_map[p_name] = p_bind;
	type->method_order.push_back(p_name);
	return p_bind;
}

// The caller must hold the lock. add_property() holds it for writing, so it has to use this and
// not get_method(), which would lock again.
MethodBind *ClassDB::_get_method(const StringName &p_class, const StringName &p_name) {
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		MethodBind *const *method = type->method_map.getptr(p_name);
		if (method) {
			return *method;
		}
	}
	return nullptr;
}

bool ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		if (type->method_map.has(p_method)) {
			return true;
		}
		// Ends the walk after the class itself when inherited members are not wanted. The other
		// functions with this parameter use the same pattern.
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}

MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_name) {
	RWLockRead r(lock);
	return _get_method(p_class, p_name);
}

// Collects every bind of the name along the parent chain, most derived first, where get_method()
// stops at the nearest. r_binds needs room for p_max pointers; the return value is the number
// written, and entries beyond it are not touched.
int ClassDB::get_method_chain(const StringName &p_class, const StringName &p_name, MethodBind **r_binds, int p_max) {
	RWLockRead r(lock);
	int count = 0;
	for (const ClassInfo *type = classes.getptr(p_class); type && count < p_max; type = type->inherits_ptr) {
		MethodBind *const *method = type->method_map.getptr(p_name);
		if (method) {
			r_binds[count++] = *method;
		}
	}
	return count;
}

// Compares against the properties of p_type alone, so get_method_list() hides an accessor only
// where the method and the property belong to the same class.
static bool is_property_accessor(const ClassDB::ClassInfo *p_type, const StringName &p_method) {
	for (const StringName *K = p_type->property_setget.next(nullptr); K; K = p_type->property_setget.next(K)) {
		const ClassDB::PropertySetGet *psg = p_type->property_setget.getptr(*K);
		if (psg->setter == p_method || psg->getter == p_method) {
			return true;
		}
	}
	return false;
}

void ClassDB::get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance, bool p_exclude_from_properties) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		// A disabled class contributes nothing, but the walk goes on and its enabled parents are
		// still listed.
		if (!type->disabled) {
			for (const List<MethodInfo>::Element *E = type->virtual_methods.front(); E; E = E->next()) {
				p_methods->push_back(E->get());
			}
			for (const List<StringName>::Element *E = type->method_order.front(); E; E = E->next()) {
				if (p_exclude_from_properties && is_property_accessor(type, E->get())) {
					continue;
				}
				p_methods->push_back((*type->method_map.getptr(E->get()))->get_method_info());
			}
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::set_method_flags(const StringName &p_class, const StringName &p_method, int p_flags) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	// Only a method bound on p_class itself can be changed; an inherited one counts as missing.
	MethodBind **method = type->method_map.getptr(p_method);
	FAIL_NULL(method);
	(*method)->set_hint_flags(p_flags);
}

void ClassDB::add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	// The flag is added to a copy because the caller's MethodInfo is const.
	MethodInfo mi = p_method;
	if (p_virtual) {
		mi.flags |= METHOD_FLAG_VIRTUAL;
	}
	type->virtual_methods.push_back(mi);
}

void ClassDB::get_virtual_methods(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		for (const List<MethodInfo>::Element *E = type->virtual_methods.front(); E; E = E->next()) {
			p_methods->push_back(E->get());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// Signals.

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	StringName sname = p_signal.name;
	// Tests this class's own map only. A name that a parent already uses is accepted, and
	// get_signal() then finds the derived one first.
	FAIL_COND(type->signal_map.has(sname));
	type->signal_map[sname] = p_signal;
	type->signal_order.push_back(sname);
}

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		if (type->signal_map.has(p_signal)) {
			return true;
		}
	}
	return false;
}

// r_signal may be null when only the existence matters, and it is left untouched when the signal
// is not found.
bool ClassDB::get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		const MethodInfo *mi = type->signal_map.getptr(p_signal);
		if (mi) {
			if (r_signal) {
				*r_signal = *mi;
			}
			return true;
		}
	}
	return false;
}

void ClassDB::get_signal_list(const StringName &p_class, List<MethodInfo> *p_signals, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		for (const List<StringName>::Element *E = type->signal_order.front(); E; E = E->next()) {
			p_signals->push_back(*type->signal_map.getptr(E->get()));
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// Properties.

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	// A group is a list entry of type NIL whose prefix travels in the hint string. It goes into
	// property_list only, so set_property() and has_property() do not see it. The list keeps call
	// order, so a group has to be added before the properties it heads.
	type->property_list.push_back(PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP));
}

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	StringName pname = p_pinfo.name;
	FAIL_COND(type->property_setget.has(pname));

	// An accessor that is not bound yet leaves a null pointer here, and set_property() and
	// get_property() then call it by name on the object. Binding the accessors before this call
	// gives the direct call and the argument checks below.
	MethodBind *mb_set = p_setter ? _get_method(p_class, p_setter) : nullptr;
	MethodBind *mb_get = p_getter ? _get_method(p_class, p_getter) : nullptr;
	// With an index, the accessors take it as an extra first argument: the setter gets (index,
	// value) and the getter (index). Without one the counts are 1 and 0. A negative p_index means
	// there is no index.
	const int set_args = p_index >= 0 ? 2 : 1;
	const int get_args = p_index >= 0 ? 1 : 0;
	FAIL_COND_MSG(mb_set && !mb_set->is_vararg() && mb_set->get_argument_count() != set_args, "Setter '" + String(p_setter) + "' of property '" + p_pinfo.name + "' takes the wrong number of arguments.");
	FAIL_COND_MSG(mb_get && !mb_get->is_vararg() && mb_get->get_argument_count() != get_args, "Getter '" + String(p_getter) + "' of property '" + p_pinfo.name + "' takes the wrong number of arguments.");

	// property_list keeps the declaration order, groups included, while property_map and
	// property_setget serve lookups by name.
	type->property_list.push_back(p_pinfo);
	type->property_map[pname] = p_pinfo;
	PropertySetGet psg;
	psg.setter = p_setter;
	psg.getter = p_getter;
	psg._setptr = mb_set;
	psg._getptr = mb_get;
	psg.index = p_index;
	psg.type = p_pinfo.type;
	type->property_setget[pname] = psg;
}

void ClassDB::set_property_default_value(const StringName &p_class, const StringName &p_name, const Variant &p_default) {
	MutexLock ml(default_values_mutex);
	// Neither the class nor the property has to be registered, and a later value replaces an
	// earlier one.
	explicit_default_values[p_class][p_name] = p_default;
}

// Without a validator the entries are copied as registered, under the read lock. With one, the
// function calls itself for that plain copy and then lets the validator change each entry.
void ClassDB::get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance, const Object *p_validator) {
	if (!p_validator) {
		RWLockRead r(lock);
		for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
			for (const List<PropertyInfo>::Element *E = type->property_list.front(); E; E = E->next()) {
				p_list->push_back(E->get());
			}
			if (p_no_inheritance) {
				break;
			}
		}
		return;
	}
	// The validator is object code: run it outside the lock.
	List<PropertyInfo> found;
	get_property_list(p_class, &found, p_no_inheritance, nullptr);
	for (List<PropertyInfo>::Element *E = found.front(); E; E = E->next()) {
		// The validator edits this copy, so its changes reach the caller's list but not the
		// registry.
		PropertyInfo pi = E->get();
		p_validator->_validate_property(pi);
		p_list->push_back(pi);
	}
}

bool ClassDB::has_property(const StringName &p_class, const StringName &p_property, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		if (type->property_setget.has(p_property)) {
			return true;
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}

// The caller must hold the lock. The result points into the registry and is not a copy.
const ClassDB::PropertySetGet *ClassDB::_get_property_setget(const StringName &p_class, const StringName &p_property) {
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		const PropertySetGet *psg = type->property_setget.getptr(p_property);
		if (psg) {
			return psg;
		}
	}
	return nullptr;
}

// The return value tells whether the property is known, not whether the set worked; r_valid, which
// may be null, carries that. A setter call that fails gives true with *r_valid false. An unknown
// property gives false and leaves *r_valid untouched, so the caller can try something else.
bool ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
	const PropertySetGet *psg;
	{
		RWLockRead r(lock);
		// psg is still used after the lock is released, so the property entry must stay in place
		// until the call has finished.
		psg = _get_property_setget(p_object->get_class_name(), p_property);
	}
	if (!psg) {
		return false;
	}
	if (!psg->setter) {
		// Read-only: reported as a failed set, and no other step may take it.
		if (r_valid) {
			*r_valid = false;
		}
		return true;
	}

	Variant::CallError ce;
	Variant index = psg->index;
	const Variant *args[2] = { &index, &p_value };
	// args holds both values, and without an index the pointer starts one further on. A property
	// with index 3 passes (3, value), a plain one just (value).
	const Variant **argptr = psg->index >= 0 ? args : args + 1;
	int argc = psg->index >= 0 ? 2 : 1;
	if (psg->_setptr) {
		// The pointer found at registration saves a lookup by name; the other branch covers
		// setters that were not bound at that time.
		psg->_setptr->call(p_object, argptr, argc, ce);
	} else {
		p_object->call(psg->setter, argptr, argc, ce);
	}
	if (r_valid) {
		*r_valid = ce.error == Variant::CallError::CALL_OK;
	}
	return true;
}

// Returns true when the name is known as a property or constant. Each class is checked for a
// property first and then for a constant before its parent is visited, so a constant in a derived
// class hides a parent's property of the same name.
bool ClassDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	const PropertySetGet *psg = nullptr;
	bool has_constant = false;
	int constant = 0;
	{
		RWLockRead r(lock);
		for (const ClassInfo *type = classes.getptr(p_object->get_class_name()); type; type = type->inherits_ptr) {
			psg = type->property_setget.getptr(p_property);
			if (psg) {
				break;
			}
			const int *c = type->constant_map.getptr(p_property);
			if (c) {
				has_constant = true;
				// Copied out so that the value can be used after the lock is released.
				constant = *c;
				break;
			}
		}
	}

	if (psg) {
		// A property without a getter still counts as found, but r_value keeps what the caller put
		// there.
		if (!psg->getter) {
			return true;
		}
		Variant::CallError ce;
		Variant index = psg->index;
		const Variant *arg = &index;
		const Variant **argptr = psg->index >= 0 ? &arg : nullptr;
		int argc = psg->index >= 0 ? 1 : 0;
		if (psg->_getptr) {
			r_value = psg->_getptr->call(p_object, argptr, argc, ce);
		} else {
			r_value = p_object->call(psg->getter, argptr, argc, ce);
		}
		return true;
	}
	if (has_constant) {
		r_value = constant;
		return true;
	}
	return false;
}

int ClassDB::get_property_index(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
	RWLockRead r(lock);
	const PropertySetGet *psg = _get_property_setget(p_class, p_property);
	if (r_is_valid) {
		*r_is_valid = psg != nullptr;
	}
	// A property without an index also has a negative value here, so only r_is_valid tells it
	// apart from an unknown property.
	return psg ? psg->index : -1;
}

Variant::Type ClassDB::get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
	RWLockRead r(lock);
	const PropertySetGet *psg = _get_property_setget(p_class, p_property);
	if (r_is_valid) {
		*r_is_valid = psg != nullptr;
	}
	return psg ? psg->type : Variant::NIL;
}

StringName ClassDB::get_property_setter(const StringName &p_class, const StringName &p_property) {
	RWLockRead r(lock);
	const PropertySetGet *psg = _get_property_setget(p_class, p_property);
	// An empty name can mean either an unknown property or a read-only one.
	return psg ? psg->setter : StringName();
}

StringName ClassDB::get_property_getter(const StringName &p_class, const StringName &p_property) {
	RWLockRead r(lock);
	const PropertySetGet *psg = _get_property_setget(p_class, p_property);
	return psg ? psg->getter : StringName();
}

Variant ClassDB::class_get_default_property_value(const StringName &p_class, const StringName &p_property, bool *r_valid) {
	MutexLock ml(default_values_mutex);

	// Explicit values are looked up under the exact class name they were set for, not under its
	// parents. A hit returns here, before an instance is built.
	const HashMap<StringName, Variant> *explicit_values = explicit_default_values.getptr(p_class);
	if (explicit_values) {
		const Variant *v = explicit_values->getptr(p_property);
		if (v) {
			if (r_valid) {
				*r_valid = true;
			}
			return *v;
		}
	}

	if (!default_values_cached.has(p_class)) {
		// Marked before the instance is built, so a class that cannot be instanced is tried only
		// once, and a nested request for the same class cannot start another instance.
		default_values_cached[p_class] = true;
		// A fresh instance holds every default; read its stored properties once.
		Object *c = can_instance(p_class) ? instance(p_class) : nullptr;
		if (c) {
			HashMap<StringName, Variant> &values = default_values[p_class];
			List<PropertyInfo> plist;
			c->get_property_list(&plist);
			for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
				const PropertyInfo &pi = E->get();
				// Category and group entries are headings without a value, and properties without
				// the storage flag get no cached default.
				if (!(pi.usage & PROPERTY_USAGE_STORAGE) || (pi.usage & (PROPERTY_USAGE_CATEGORY | PROPERTY_USAGE_GROUP))) {
					continue;
				}
				bool valid = false;
				Variant v = c->get(pi.name, &valid);
				if (valid) {
					values[pi.name] = v;
				}
			}
			Reference *ref = Object::cast_to<Reference>(c);
			if (ref) {
				Ref<Reference> hold(ref); // Frees it through its count.
			} else {
				zdelete(c);
			}
		}
	}

	// A class that could not be instanced has no entry here. The result is then an empty Variant
	// with *r_valid false, the same as for a property that was not cached.
	const HashMap<StringName, Variant> *values = default_values.getptr(p_class);
	const Variant *v = values ? values->getptr(p_property) : nullptr;
	if (r_valid) {
		*r_valid = v != nullptr;
	}
	return v ? *v : Variant();
}

// Integer constants and enums.

void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int p_constant) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_COND(!type);
	// Constant names are unique within a class, even across its enums.
	FAIL_COND(type->constant_map.has(p_name));

	type->constant_map[p_name] = p_constant;
	type->constant_order.push_back(p_name);
	// An empty p_enum binds a loose constant, which belongs to no enum list.
	if (p_enum) {
		List<StringName> *constants = type->enum_map.getptr(p_enum);
		// The first constant of an enum creates its list and fixes its place in enum_order. The
		// map and the order list must hold the same names, because get_integer_constant_enum()
		// uses the mapped list without a null test.
		if (!constants) {
			constants = &type->enum_map[p_enum];
			type->enum_order.push_back(p_enum);
		}
		constants->push_back(p_name);
	}
}

void ClassDB::get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		for (const List<StringName>::Element *E = type->constant_order.front(); E; E = E->next()) {
			p_constants->push_back(E->get());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// 0 is also a legal constant value, so only p_success tells a missing constant apart. It may be
// null.
int ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		const int *constant = type->constant_map.getptr(p_name);
		if (constant) {
			if (p_success) {
				*p_success = true;
			}
			return *constant;
		}
	}
	if (p_success) {
		*p_success = false;
	}
	return 0;
}

StringName ClassDB::get_integer_constant_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		for (const List<StringName>::Element *E = type->enum_order.front(); E; E = E->next()) {
			const List<StringName> *constants = type->enum_map.getptr(E->get());
			// Loose constants are in none of these lists, so for them the walk goes on to the
			// parents and may end with an empty name.
			if (constants->find(p_name)) {
				return E->get();
			}
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return StringName();
}

void ClassDB::get_enum_list(const StringName &p_class, List<StringName> *p_enums, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		for (const List<StringName>::Element *E = type->enum_order.front(); E; E = E->next()) {
			p_enums->push_back(E->get());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants, bool p_no_inheritance) {
	RWLockRead r(lock);
	for (const ClassInfo *type = classes.getptr(p_class); type; type = type->inherits_ptr) {
		const List<StringName> *constants = type->enum_map.getptr(p_enum);
		// The walk continues after a match, so a parent's enum of the same name adds its constants
		// after those of the derived class.
		if (constants) {
			for (const List<StringName>::Element *E = constants->front(); E; E = E->next()) {
				p_constants->push_back(E->get());
			}
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// Class state.

void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
	RWLockWrite w(lock);
	ClassInfo *type = classes.getptr(p_class);
	FAIL_NULL(type);
	// Affects this entry alone: instance() no longer creates the class directly and
	// get_method_list() skips its methods, while derived classes keep their own flag.
	type->disabled = !p_enable;
}

bool ClassDB::is_class_enabled(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	// The fallback is consulted for an unregistered class and for one without a creation function.
	// Without a mapping, a registered class is judged by its own flag.
	if (!ti || !ti->creation_func) {
		const StringName *mapped = compat_classes.getptr(p_class);
		if (mapped) {
			ti = classes.getptr(*mapped);
		}
	}
	return ti && !ti->disabled;
}

bool ClassDB::is_class_exposed(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	return ti && ti->exposed;
}

void ClassDB::set_class_category(const StringName &p_class, const StringName &p_category) {
	RWLockWrite w(lock);
	ClassInfo *ti = classes.getptr(p_class);
	FAIL_NULL(ti);
	ti->category = p_category;
}

StringName ClassDB::get_category(const StringName &p_class) {
	RWLockRead r(lock);
	const ClassInfo *ti = classes.getptr(p_class);
	return ti ? ti->category : StringName();
}

void ClassDB::add_compatibility_class(const StringName &p_class, const StringName &p_fallback) {
	RWLockWrite w(lock);
	compat_classes[p_class] = p_fallback;
}

// A registered class keeps its own name even if a mapping exists. An unknown name without a
// mapping comes back unchanged, so the result is not proof that the class exists.
StringName ClassDB::get_compatibility_remapped_class(const StringName &p_class) {
	RWLockRead r(lock);
	if (classes.has(p_class)) {
		return p_class;
	}
	const StringName *mapped = compat_classes.getptr(p_class);
	return mapped ? *mapped : p_class;
}

void ClassDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_class) {
	RWLockWrite w(lock);
	// The first class registered for an extension keeps it; later calls are ignored without an
	// error.
	if (resource_base_extensions.has(p_extension)) {
		return;
	}
	resource_base_extensions[p_extension] = p_class;
}

void ClassDB::get_resource_base_extensions(List<String> *p_extensions) {
	RWLockRead r(lock);
	List<StringName> keys;
	sorted_keys(resource_base_extensions, &keys);
	for (List<StringName>::Element *E = keys.front(); E; E = E->next()) {
		p_extensions->push_back(E->get());
	}
}

void ClassDB::get_extensions_for_type(const StringName &p_class, List<String> *p_extensions) {
	RWLockRead r(lock);
	List<StringName> keys;
	sorted_keys(resource_base_extensions, &keys);
	for (List<StringName>::Element *E = keys.front(); E; E = E->next()) {
		const StringName &cls = *resource_base_extensions.getptr(E->get());
		// Accepts the relation in both directions. If an extension belongs to B, where B inherits
		// A and C inherits B, then asking for A, B or C finds it, while another child of A does
		// not.
		if (_is_parent_class(p_class, cls) || _is_parent_class(cls, p_class)) {
			p_extensions->push_back(E->get());
		}
	}
}

bool ClassDB::is_resource_extension(const StringName &p_extension) {
	RWLockRead r(lock);
	return resource_base_extensions.has(p_extension);
}

void ClassDB::set_current_api(APIType p_api) {
	// Changes only the classes registered from now on; those already in the registry keep their
	// stored api value.
	current_api = p_api;
}

ClassDB::APIType ClassDB::get_current_api() {
	return current_api;
}

// Drops the defaults only and leaves the classes registered. A later request builds a new instance
// to read them again, but explicit values are gone until they are set anew.
void ClassDB::cleanup_defaults() {
	MutexLock ml(default_values_mutex);
	default_values.clear();
	default_values_cached.clear();
	explicit_default_values.clear();
}

// method_map owns the binds, so each one is deleted through it before the maps are cleared.
// Pointers obtained from get_method() or get_method_chain() are invalid afterwards. The default
// values are not touched here; cleanup_defaults() handles those.
void ClassDB::cleanup() {
	RWLockWrite w(lock);
	for (const StringName *K = classes.next(nullptr); K; K = classes.next(K)) {
		ClassInfo *ti = classes.getptr(*K);
		for (const StringName *M = ti->method_map.next(nullptr); M; M = ti->method_map.next(M)) {
			zdelete(*ti->method_map.getptr(*M));
		}
		// The class registers again (with a fresh name) if used after this.
		if (ti->class_static) {
			ti->class_static->name = StringName();
			ti->class_static->initialized = false;
		}
	}
	classes.clear();
	resource_base_extensions.clear();
	compat_classes.clear();
}
