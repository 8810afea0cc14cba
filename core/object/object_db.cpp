#include "core/object/object_db.h"

#include "core/log/print_string.h"
#include "core/object/object.h"

HashMap<ObjectID, Object *> ObjectDB::instances;
HashMap<Object *, ObjectID> ObjectDB::instance_checks;
ObjectID ObjectDB::instance_counter = 0;
RWLock ObjectDB::rw_lock;

ObjectID ObjectDB::add_instance(Object *p_object) {
	RWLockWrite w(rw_lock);
	ObjectID id = ++instance_counter;
	instances[id] = p_object;
	instance_checks[p_object] = id;
	return id;
}

void ObjectDB::remove_instance(ObjectID p_id) {
	RWLockWrite w(rw_lock);
	Object **obj = instances.getptr(p_id);
	if (!obj) {
		return;
	}
	instance_checks.erase(*obj);
	instances.erase(p_id);
}

Object *ObjectDB::get_instance(ObjectID p_instance_id) {
	RWLockRead r(rw_lock);
	Object **obj = instances.getptr(p_instance_id);
	return obj ? *obj : nullptr;
}

bool ObjectDB::instance_validate(Object *p_ptr) {
	RWLockRead r(rw_lock);
	return instance_checks.has(p_ptr);
}

void ObjectDB::debug_objects(DebugFunc p_func) {
	// Collect first: the callback may create or free objects.
	List<ObjectID> ids;
	{
		RWLockRead r(rw_lock);
		instances.get_key_list(&ids);
	}
	for (List<ObjectID>::Element *E = ids.front(); E; E = E->next()) {
		Object *obj = get_instance(E->get());
		if (obj) {
			p_func(obj);
		}
	}
}

int ObjectDB::get_object_count() {
	RWLockRead r(rw_lock);
	return instances.size();
}

void ObjectDB::cleanup() {
	List<ObjectID> leaked;
	{
		RWLockRead r(rw_lock);
		instances.get_key_list(&leaked);
	}
	if (leaked.size()) {
		PRINT_ERR("ObjectDB Instances still exist!");
		if (is_print_verbose_enabled()) {
			leaked.sort();
			for (List<ObjectID>::Element *E = leaked.front(); E; E = E->next()) {
				Object *obj = get_instance(E->get());
				if (!obj) {
					continue;
				}
				String line = "Leaked instance: " + obj->get_class() + ":" + itos((int64_t)E->get());
				if (obj->is_class("Node")) {
					line += " - Node name: " + String(obj->call("get_name"));
				}
				if (obj->is_class("Resource")) {
					line += " - Resource name: " + String(obj->call("get_name")) + " Path: " + String(obj->call("get_path"));
				}
				print_line(line);
			}
		}
	}
	RWLockWrite w(rw_lock);
	instances.clear();
	instance_checks.clear();
}
