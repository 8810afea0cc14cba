// Resource: the shareable, loadable object tied to a path (res://enemy.tscn,
// or "file::N" for a sub-resource inside a file), and ResourceCache, the
// process-wide map from path to the live resource that owns it.
//
// A resource enters the cache when its path is set and leaves it when the
// path changes or the resource dies; the cache never holds a reference, so an
// unused resource still dies with its last handle. Lookups take the cache's
// lock shared and path changes take it exclusively. A resource whose count
// has already dropped to zero may still be in the map while its destructor
// waits for the lock; lookups treat it as absent.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/map.h"
#include "core/os/mutex.h"
#include "core/os/rw_lock.h"
#include "core/object/reference.h"
#include "core/variant/rid.h"
#include "core/containers/self_list.h"
#include "core/containers/set.h"

class Node;

class Resource : public Reference {
	ZVCLASS(Resource, Reference);

	friend class ResourceCache;

public:
	// Usage bit of a resource-valued property whose value is copied, never
	// shared, when its owner is duplicated.
	static constexpr uint32_t USAGE_DO_NOT_SHARE_ON_DUPLICATE = 1u << 21;
	// Usage bit of a property whose value the resource formats take from the
	// value recorded at discovery, not from the live object.
	static constexpr uint32_t USAGE_RESOURCE_NOT_PERSISTENT = 1u << 22;

private:
	Set<ObjectID> owners;
	String name;
	String path_cache;
	int subindex = 0;
	bool local_to_scene = false;
	Node *local_scene = nullptr;
	SelfList<Resource> remapped_list;

	static Mutex remapped_mutex;
	static SelfList<Resource>::List remapped_resources;

	Variant _duplicate_value(const Variant &p_value, bool p_subresources, int p_depth) const;

protected:
	static void _bind_methods();

	// Called after the path has changed (formats keep derived state in sync).
	virtual void _resource_path_changed() {}
	void _set_path(const String &p_path) { set_path(p_path, false); }
	void _take_over_path(const String &p_path) { set_path(p_path, true); }

public:
	// Values nest at most this deep inside a duplicated property; deeper
	// containers (or ones that hold themselves) are shared, not copied.
	static constexpr int MAX_DUPLICATE_DEPTH = 256;

	// Objects notified with "resource_changed" by notify_change_to_owners.
	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	void notify_change_to_owners();

	void emit_changed();

	void set_name(const String &p_name);
	String get_name() const { return name; }

	// Moves the resource to p_path in the cache. Without take-over, a path
	// already held by another resource is refused and this one is left with
	// no path; with it, the other resource loses the path.
	virtual void set_path(const String &p_path, bool p_take_over = false);
	void take_over_path(const String &p_path) { set_path(p_path, true); }
	String get_path() const { return path_cache; }

	void set_subindex(int p_subindex) { subindex = p_subindex; }
	int get_subindex() const { return subindex; }

	virtual Ref<Resource> duplicate(bool p_subresources = false) const;
	Ref<Resource> duplicate_for_local_scene(Node *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &r_remap_cache);
	void configure_for_local_scene(Node *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &r_remap_cache);

	void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }
	bool is_local_to_scene() const { return local_to_scene; }
	virtual void setup_local_to_scene();
	Node *get_local_scene() const { return local_scene; }
	Object *_get_local_scene_bind() const;

	// Reloads the storage properties from the file this resource came from.
	virtual void reload_from_file();

	// Membership in the list of resources that came through a translation
	// remap (reloaded when the locale changes).
	void set_as_translation_remapped(bool p_remapped);
	bool is_translation_remapped() const;
	// Reloads every translation-remapped resource.
	static void reload_translation_remapped();

	virtual RID get_rid() const { return RID(); }

	// The extension files of this kind are saved with ("res" for plain
	// resources) and the class name written for it in resource files.
	virtual String get_base_extension() const { return "res"; }
	virtual String get_save_class() const { return get_class(); }

	Resource();
	~Resource() override;
};

typedef Ref<Resource> RES;

class ResourceCache {
	friend class Resource;

	static RWLock lock;
	static HashMap<String, Resource *> resources;

public:
	static bool has(const String &p_path);
	// The live resource cached under p_path, or null (also for one that is
	// being destroyed on another thread).
	static RES get(const String &p_path);
	static void get_cached_resources(List<RES> *r_resources);
	static int get_cached_resource_count();
	// At exit: reports resources still cached and forgets them.
	static void clear();
};
