// ObjectDB: the process-wide table of live objects, by instance id and by
// address, under one reader-writer lock (lookups read; registration and
// removal, done only by Object's constructor and destructor, write). Ids come
// from a 64-bit counter and are never reused in a run, so a stale id simply
// finds nothing.
#pragma once

#include "core/containers/hash_map.h"
#include "core/os/rw_lock.h"
#include "core/typedefs.h"

class Object;

class ObjectDB {
public:
	typedef void (*DebugFunc)(Object *p_obj);

private:
	static HashMap<ObjectID, Object *> instances;
	static HashMap<Object *, ObjectID> instance_checks;
	static ObjectID instance_counter;
	static RWLock rw_lock;

	friend class Object;

	static ObjectID add_instance(Object *p_object);
	static void remove_instance(ObjectID p_id);

public:
	static Object *get_instance(ObjectID p_instance_id);
	// Whether the pointer is a live object.
	static bool instance_validate(Object *p_ptr);
	static void debug_objects(DebugFunc p_func);
	static int get_object_count();
	// At exit: reports the objects still alive, then frees the tables.
	static void cleanup();
};
