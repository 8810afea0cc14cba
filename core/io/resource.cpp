/*
 * Ties resources to paths, copies them and reloads them in place. The cache and the list of
 * translation-remapped resources both hold raw pointers, so the destructor takes a resource out of
 * both, and code that hands resources out turns the pointer into a handle while it still holds the
 * lock. Copying, scene set-up and reloading all walk the property list and touch just the
 * properties marked for storage; they differ in which sub-resources they copy, share or visit.
 */
#include "core/io/resource.h"

#include "core/object/class_db.h"
#include "core/io/resource_loader.h"
#include "core/object/script_language.h"

// Guards the map and also each change of a path_cache, so that an entry and its resource's path
// move together.
RWLock ResourceCache::lock;
HashMap<String, Resource *> ResourceCache::resources;

Mutex Resource::remapped_mutex;
SelfList<Resource>::List Resource::remapped_resources;

void Resource::register_owner(Object *p_owner) {
	FAIL_NULL(p_owner);
	// Owners are kept as ids, not pointers: one freed without unregistering is found missing in
	// notify_change_to_owners() and passed over. Registering twice leaves one entry.
	owners.insert(p_owner->get_instance_id());
}

void Resource::unregister_owner(Object *p_owner) {
	FAIL_NULL(p_owner);
	Set<ObjectID>::Element *E = owners.find(p_owner->get_instance_id());
	if (E) {
		owners.erase(E);
	}
}

void Resource::notify_change_to_owners() {
	for (const Set<ObjectID>::Element *E = owners.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->get());
		CONTINUE_COND(!obj);
		obj->call("resource_changed", RES(this));
	}
}

void Resource::emit_changed() {
	(void)emit_signal("changed");
}

void Resource::set_name(const String &p_name) {
	name = p_name;
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	// Setting the same path again does nothing, even with take-over, and does not run the
	// _resource_path_changed() hook.
	if (path_cache == p_path) {
		return;
	}

	bool exists = false;
	// One exclusive section for the whole move, so two threads giving two
	// resources the same path cannot both win.
	{
		RWLockWrite w(ResourceCache::lock);
		if (path_cache != "") {
			Resource **cached = ResourceCache::resources.getptr(path_cache);
			if (cached && *cached == this) {
				ResourceCache::resources.erase(path_cache);
			}
		}
		path_cache = "";

		if (p_path != "") {
			Resource **holder = ResourceCache::resources.getptr(p_path);
			if (holder && p_take_over) {
				// The displaced resource loses the path with its cache entry,
				// so its own destruction cannot evict the one taking over.
				(*holder)->name = "";
				(*holder)->path_cache = "";
				ResourceCache::resources.erase(p_path);
			} else if (holder) {
				exists = true;
			}
			if (!exists) {
				path_cache = p_path;
				ResourceCache::resources.set(path_cache, this);
			}
		}
	}
	// Reported outside the lock: error handlers may look at the cache.
	FAIL_COND(exists);
	// Reached after clearing the path as well as after a move, with the lock released, so an
	// override may use the cache.
	_resource_path_changed();
}

// Arrays and dictionaries are copied whatever p_subresources says; that flag decides for the
// resources inside them. An array that holds itself is copied for depths 0 to 255, and the
// innermost copy then holds the original, which ends the recursion.
Variant Resource::_duplicate_value(const Variant &p_value, bool p_subresources, int p_depth) const {
	if (p_depth >= MAX_DUPLICATE_DEPTH) {
		return p_value;
	}
	switch (p_value.get_type()) {
		case Variant::ARRAY: {
			Array src = p_value;
			Array dst;
			for (int i = 0; i < src.size(); i++) {
				dst.push_back(_duplicate_value(src[i], p_subresources, p_depth + 1));
			}
			return dst;
		}
		case Variant::DICTIONARY: {
			const Dictionary src = p_value;
			Dictionary dst;
			for (const Variant *k = src.next(nullptr); k; k = src.next(k)) {
				const Variant &v = src[*k]; // Read while the walk stands on k.
				Variant key = _duplicate_value(*k, p_subresources, p_depth + 1);
				dst[key] = _duplicate_value(v, p_subresources, p_depth + 1);
			}
			return dst;
		}
		case Variant::OBJECT: {
			if (!p_subresources) {
				return p_value;
			}
			RES sr = p_value;
			if (sr.is_valid()) {
				return sr->duplicate(p_subresources);
			}
			return p_value;
		}
		default:
			return p_value;
	}
}

Ref<Resource> Resource::duplicate(bool p_subresources) const {
	Object *obj = ClassDB::instance(get_class_name());
	Resource *r = Object::cast_to<Resource>(obj);
	if (obj && !r) {
		zdelete(obj);
	}
	FAIL_COND_V(!r, Ref<Resource>());
	// Taken before any property is set: a setter that makes and drops a handle of its own would
	// otherwise bring the count back to zero and free the copy.
	Ref<Resource> result(r);

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (const PropertyInfo &pi : plist) {
		if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value = get(pi.name);
		// Containers are rebuilt even when sub-resources are shared, so editing the copy's array
		// leaves the original's alone. USAGE_DO_NOT_SHARE_ON_DUPLICATE counts for a direct
		// resource value, not for resources inside a container.
		if (value.get_type() == Variant::ARRAY || value.get_type() == Variant::DICTIONARY) {
			r->set(pi.name, _duplicate_value(value, p_subresources, 0));
		} else if (value.get_type() == Variant::OBJECT && (p_subresources || (pi.usage & USAGE_DO_NOT_SHARE_ON_DUPLICATE))) {
			RES sr = value;
			r->set(pi.name, sr.is_valid() ? Variant(sr->duplicate(p_subresources)) : value);
		} else {
			r->set(pi.name, value);
		}
	}
	return result;
}

// The cache maps a local sub-resource to its copy for this scene, so two properties that point at
// one such sub-resource end up with one shared copy. Sub-resources not marked local stay shared
// with the original. Arrays and dictionaries are not searched.
Ref<Resource> Resource::duplicate_for_local_scene(Node *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &r_remap_cache) {
	Object *obj = ClassDB::instance(get_class_name());
	Resource *r = Object::cast_to<Resource>(obj);
	if (obj && !r) {
		zdelete(obj);
	}
	FAIL_COND_V(!r, Ref<Resource>());
	Ref<Resource> result(r);
	r->local_scene = p_for_scene;

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (const PropertyInfo &pi : plist) {
		if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value = get(pi.name);
		if (value.get_type() == Variant::OBJECT) {
			RES sr = value;
			if (sr.is_valid() && sr->is_local_to_scene()) {
				if (r_remap_cache.has(sr)) {
					value = r_remap_cache[sr];
				} else {
					RES dupe = sr->duplicate_for_local_scene(p_for_scene, r_remap_cache);
					value = dupe;
					r_remap_cache[sr] = dupe;
				}
			}
		}
		r->set(pi.name, value);
	}
	return result;
}

// The in-place counterpart of duplicate_for_local_scene(): nothing is copied, the existing
// instances just learn their scene. The cache serves as a visited set, with each resource mapped
// to itself.
void Resource::configure_for_local_scene(Node *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &r_remap_cache) {
	local_scene = p_for_scene;

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (const PropertyInfo &pi : plist) {
		if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value = get(pi.name);
		if (value.get_type() != Variant::OBJECT) {
			continue;
		}
		RES sr = value;
		if (sr.is_valid() && sr->is_local_to_scene() && !r_remap_cache.has(sr)) {
			// Mapped before recursing: a resource reachable twice is set up once.
			r_remap_cache[sr] = sr;
			sr->configure_for_local_scene(p_for_scene, r_remap_cache);
		}
	}
}

void Resource::setup_local_to_scene() {
	if (get_script_instance()) {
		get_script_instance()->call("_setup_local_to_scene");
	}
}

Object *Resource::_get_local_scene_bind() const {
	return (Object *)local_scene;
}

void Resource::reload_from_file() {
	String path = get_path();
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}
	// The last argument bypasses the cache, which could otherwise hand back this very object. If
	// the load fails, the current values stay.
	RES s = ResourceLoader::load(ResourceLoader::path_remap(path), get_class(), true);
	if (s.is_null()) {
		return;
	}
	List<PropertyInfo> plist;
	s->get_property_list(&plist);
	for (const PropertyInfo &pi : plist) {
		// The path is skipped so that a reload cannot move this resource's cache entry.
		if (!(pi.usage & PROPERTY_USAGE_STORAGE) || pi.name == "resource_path") {
			continue;
		}
		set(pi.name, s->get(pi.name));
	}
}

void Resource::set_as_translation_remapped(bool p_remapped) {
	MutexLock lock(remapped_mutex);
	// The list node lives inside the resource and can be linked once, so a repeated call must do
	// nothing.
	if (p_remapped == (remapped_list.in_list())) {
		return;
	}
	if (p_remapped) {
		remapped_resources.add(&remapped_list);
	} else {
		remapped_resources.remove(&remapped_list);
	}
}

bool Resource::is_translation_remapped() const {
	MutexLock lock(remapped_mutex);
	return remapped_list.in_list();
}

void Resource::reload_translation_remapped() {
	// Collected first: reloading runs loaders, which must not run under the mutex.
	List<RES> to_reload;
	{
		MutexLock lock(remapped_mutex);
		for (SelfList<Resource> *E = remapped_resources.first(); E; E = E->next()) {
			// The handle keeps the resource alive after the mutex is released. One whose count is
			// already zero gives a null handle; the pointer is still good then, as the destructor
			// needs this mutex to unlink it.
			RES r(E->self());
			if (r.is_valid()) {
				to_reload.push_back(r);
			}
		}
	}
	for (RES &r : to_reload) {
		r->reload_from_file();
	}
}

void Resource::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_path", "path"), &Resource::_set_path);
	ClassDB::bind_method(ZV_METHOD("take_over_path", "path"), &Resource::_take_over_path);
	ClassDB::bind_method(ZV_METHOD("get_path"), &Resource::get_path);
	ClassDB::bind_method(ZV_METHOD("set_name", "name"), &Resource::set_name);
	ClassDB::bind_method(ZV_METHOD("get_name"), &Resource::get_name);
	ClassDB::bind_method(ZV_METHOD("get_rid"), &Resource::get_rid);
	ClassDB::bind_method(ZV_METHOD("set_local_to_scene", "enable"), &Resource::set_local_to_scene);
	ClassDB::bind_method(ZV_METHOD("is_local_to_scene"), &Resource::is_local_to_scene);
	ClassDB::bind_method(ZV_METHOD("get_local_scene"), &Resource::_get_local_scene_bind);
	ClassDB::bind_method(ZV_METHOD("setup_local_to_scene"), &Resource::setup_local_to_scene);
	ClassDB::bind_method(ZV_METHOD("duplicate", "subresources"), &Resource::duplicate, false);
	ClassDB::bind_method(ZV_METHOD("emit_changed"), &Resource::emit_changed);

	ClassDB::add_signal(get_class_static_name(), MethodInfo("changed"));
	ClassDB::add_property_group(get_class_static_name(), "Resource", "resource_");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene", "is_local_to_scene");
	// The path belongs to the file, not to the data: never stored or duplicated.
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo("_setup_local_to_scene"));
}

Resource::Resource() :
		remapped_list(this) {
}

Resource::~Resource() {
	if (path_cache != "") {
		RWLockWrite w(ResourceCache::lock);
		// Only our own entry: after a take-over the path belongs to another.
		Resource **cached = ResourceCache::resources.getptr(path_cache);
		if (cached && *cached == this) {
			ResourceCache::resources.erase(path_cache);
		}
	}
	{
		MutexLock lock(remapped_mutex);
		if (remapped_list.in_list()) {
			remapped_resources.remove(&remapped_list);
		}
	}
	if (owners.size()) {
		PRINT_WARN("Resource is still owned.");
	}
}

// ResourceCache.

bool ResourceCache::has(const String &p_path) {
	// The lock is gone when this returns, so the answer may be out of date at once. Callers that
	// want the resource should call get() and test for null.
	RWLockRead r(lock);
	return resources.has(p_path);
}

RES ResourceCache::get(const String &p_path) {
	RWLockRead r(lock);
	Resource **res = resources.getptr(p_path);
	if (!res) {
		return RES();
	}
	// The reference is taken while the lock is held: a dying resource cannot
	// leave the map yet (its destructor waits for the lock), and its zero
	// count makes the handle come out null, so it is seen as absent.
	return RES(*res);
}

void ResourceCache::get_cached_resources(List<RES> *r_resources) {
	FAIL_NULL(r_resources);
	RWLockRead r(lock);
	for (const String *k = resources.next(nullptr); k; k = resources.next(k)) {
		Resource *res = resources.get(*k);
		RES ref(res);
		if (ref.is_valid()) {
			// The list's handle outlives ref, so the resource cannot die inside this loop, where
			// its destructor would wait for the lock held here.
			r_resources->push_back(ref);
		}
	}
}

int ResourceCache::get_cached_resource_count() {
	RWLockRead r(lock);
	return resources.size();
}

void ResourceCache::clear() {
	RWLockWrite w(lock);
	if (resources.size()) {
		PRINT_WARN(String("Resources still in use at exit: ") + itos(resources.size()) + ".");
		for (const String *k = resources.next(nullptr); k; k = resources.next(k)) {
			// With an empty path, resources that outlive this call skip the cache in their
			// destructors. They are not deleted here.
			resources.get(*k)->path_cache = "";
		}
	}
	resources.clear();
}
