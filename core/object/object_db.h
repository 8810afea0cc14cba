// ObjectDB: the process-wide table of live objects, by instance id and by
// address. Ids come from a 64-bit counter and are never reused in a run, so a
// stale id simply finds nothing.
//
// Registration and removal (done only by Object's constructor and
// destructor) take the write side of a reader-writer lock, lookups the read
// side. The id table is open-addressed, indexed by the id's low bits
// (consecutive ids land in consecutive slots), so a lookup is a slot or two
// and no allocation; a freed object's slot becomes a tombstone that a later
// id may take. A table outgrown or full of tombstones is rebuilt into a new
// one and the old one freed at once: no reader can be walking it, so a
// server that makes and frees objects all day keeps one table. The pointers
// (instance_validate) sit in an open-addressed set of their own, so an object
// costs no block of either table.
#pragma once

#include "core/containers/list.h"
#include "core/os/rw_lock.h"
#include "core/typedefs.h"

#include <atomic>

class Object;

class ObjectDB {
public:
	typedef void (*DebugFunc)(Object *p_obj);

private:
	// Id 0 marks an empty slot (ids start at 1); this one a freed object's.
	static constexpr ObjectID TOMBSTONE = ~ObjectID(0);

	struct Slot {
		std::atomic<ObjectID> id;
		std::atomic<Object *> object;
	};
	struct Table {
		uint64_t mask = 0;
		uint64_t used = 0; // Live slots plus tombstones.
		Slot *slots = nullptr;
	};

	static std::atomic<Table *> table;
	// The pointer set: null marks an empty slot, CHECK_TOMBSTONE a removed one.
	static Object **checks;
	static uint64_t checks_mask;
	static uint64_t checks_used;
	static ObjectID instance_counter;
	static std::atomic<int> object_count;
	static RWLock rw_lock;

	friend class Object;

	static Table *_make_table(uint64_t p_capacity);
	static void _free_tables(Table *p_table);
	static void _insert(Table *p_table, ObjectID p_id, Object *p_object);
	static uint64_t _check_start(const Object *p_ptr, uint64_t p_mask);
	static void _check_insert(Object *p_ptr);
	static void _check_erase(Object *p_ptr);
	static ObjectID add_instance(Object *p_object);
	static void remove_instance(ObjectID p_id);
	// The live ids, under the write-side lock's protection of the caller.
	static void _get_ids(List<ObjectID> *r_ids);

public:
	_FORCE_INLINE_ static Object *get_instance(ObjectID p_instance_id) {
		if (unlikely(p_instance_id == 0 || p_instance_id == TOMBSTONE)) {
			return nullptr;
		}
		RWLockRead r(rw_lock);
		const Table *t = table.load(std::memory_order_acquire);
		if (unlikely(!t || p_instance_id == 0 || p_instance_id == TOMBSTONE)) {
			return nullptr;
		}
		uint64_t i = p_instance_id & t->mask;
		for (uint64_t n = 0; n <= t->mask; n++) {
			const Slot &s = t->slots[i];
			ObjectID id = s.id.load(std::memory_order_acquire);
			if (id == p_instance_id) {
				Object *obj = s.object.load(std::memory_order_acquire);
				// Ids never move within a table and are never reused: if the
				// slot no longer holds the id, the object left meanwhile.
				return s.id.load(std::memory_order_relaxed) == p_instance_id ? obj : nullptr;
			}
			if (id == 0) {
				return nullptr;
			}
			i = (i + 1) & t->mask;
		}
		return nullptr;
	}
	// Whether the pointer is a live object.
	static bool instance_validate(Object *p_ptr);
	static void debug_objects(DebugFunc p_func);
	static int get_object_count() { return object_count.load(std::memory_order_relaxed); }
	// At exit: reports the objects still alive, then frees the tables.
	static void cleanup();
};
