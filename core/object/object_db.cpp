/*
 * Keeps two hash tables in step, one from instance id to object and one of bare object addresses,
 * so that a stale id or pointer can be told from a live one. add_instance and remove_instance
 * change both under the write lock and keep object_count in line with them, and that count decides
 * the size of a rebuilt table. Both tables probe linearly and mark removed entries instead of
 * emptying them, so that probe chains stay unbroken. debug_objects and cleanup copy the ids under
 * the read lock, release it, then look up each id again through get_instance.
 */
#include "core/object/object_db.h"

#include "core/log/print_string.h"
#include "core/object/object.h"

#include <cstdlib>

std::atomic<ObjectDB::Table *> ObjectDB::table{ nullptr };
Object **ObjectDB::checks = nullptr;
uint64_t ObjectDB::checks_mask = 0;
uint64_t ObjectDB::checks_used = 0;

// Differs from null so that a probe walks on over a removed entry. instance_validate has to refuse
// this value up front, or it would match a removed slot and pass as live.
static Object *const CHECK_TOMBSTONE = reinterpret_cast<Object *>(uintptr_t(1));
ObjectID ObjectDB::instance_counter = 0;
std::atomic<int> ObjectDB::object_count{ 0 };
RWLock ObjectDB::rw_lock;

// p_capacity must be a power of two, because indexes wrap with & mask: 64 slots give mask 63, and
// slot 63 + 1 wraps to 0. used starts at zero through calloc.
ObjectDB::Table *ObjectDB::_make_table(uint64_t p_capacity) {
	// Outside the counting allocator: the tables are the registry of what
	// that allocator reports as leaked.
	Table *t = static_cast<Table *>(std::calloc(1, sizeof(Table)));
	Slot *slots = static_cast<Slot *>(std::calloc(p_capacity, sizeof(Slot)));
	CRASH_COND_MSG(!t || !slots, "Out of memory for the object table.");
	for (uint64_t i = 0; i < p_capacity; i++) {
		new (&slots[i].id) std::atomic<ObjectID>(0);
		new (&slots[i].object) std::atomic<Object *>(nullptr);
	}
	t->mask = p_capacity - 1;
	t->slots = slots;
	return t;
}

void ObjectDB::_free_tables(Table *p_table) {
	if (p_table) {
		std::free(p_table->slots);
		std::free(p_table);
	}
}

// Needs an empty or tombstone slot, or the loop never ends; add_instance sees to that by
// rebuilding first. With 64 slots, id 65 starts at slot 1 and, if id 1 still lives there, moves on
// to slot 2.
void ObjectDB::_insert(Table *p_table, ObjectID p_id, Object *p_object) {
	uint64_t i = p_id & p_table->mask;
	while (true) {
		Slot &s = p_table->slots[i];
		ObjectID id = s.id.load(std::memory_order_relaxed);
		if (id == 0 || id == TOMBSTONE) {
			// A reused tombstone is already counted in used.
			if (id == 0) {
				p_table->used++;
			}
			// The object first, then the id: a reader that finds the id
			// finds this object with it.
			s.object.store(p_object, std::memory_order_release);
			s.id.store(p_id, std::memory_order_release);
			return;
		}
		i = (i + 1) & p_table->mask;
	}
}

uint64_t ObjectDB::_check_start(const Object *p_ptr, uint64_t p_mask) {
	// Fibonacci hashing of the address without its alignment bits.
	return (((uint64_t)(uintptr_t)p_ptr >> 4) * 0x9E3779B97F4A7C15ull >> 24) & p_mask;
}

void ObjectDB::_check_insert(Object *p_ptr) {
	const uint64_t live = (uint64_t)object_count.load(std::memory_order_relaxed) + 1;
	// Keeps at least half the slots null: of 64 slots, the 32nd entry still fits and the 33rd
	// forces a rebuild. The new size follows the live count, not checks_used, so 33 live objects
	// need 132 and get 256 slots, while 5 live ones among many tombstones get 64 again.
	if (!checks || (checks_used + 1) * 2 > checks_mask + 1) {
		uint64_t capacity = 64;
		while (capacity < live * 4) {
			capacity *= 2;
		}
		Object **n = static_cast<Object **>(std::calloc(capacity, sizeof(Object *)));
		CRASH_COND_MSG(!n, "Out of memory for the object table.");
		checks_used = 0;
		// Entries are hashed again because their start slot depends on the mask. On the first call
		// checks is null and nothing is copied.
		for (uint64_t i = 0; checks && i <= checks_mask; i++) {
			Object *o = checks[i];
			if (o && o != CHECK_TOMBSTONE) {
				uint64_t j = _check_start(o, capacity - 1);
				while (n[j]) {
					j = (j + 1) & (capacity - 1);
				}
				n[j] = o;
				checks_used++;
			}
		}
		std::free(checks);
		checks = n;
		checks_mask = capacity - 1;
	}
	uint64_t i = _check_start(p_ptr, checks_mask);
	while (checks[i] && checks[i] != CHECK_TOMBSTONE) {
		i = (i + 1) & checks_mask;
	}
	if (!checks[i]) {
		checks_used++;
	}
	checks[i] = p_ptr;
}

void ObjectDB::_check_erase(Object *p_ptr) {
	if (!checks) {
		return;
	}
	uint64_t i = _check_start(p_ptr, checks_mask);
	for (uint64_t n = 0; n <= checks_mask && checks[i]; n++) {
		if (checks[i] == p_ptr) {
			// Storing null here would cut off entries that had probed past this slot.
			checks[i] = CHECK_TOMBSTONE;
			return;
		}
		i = (i + 1) & checks_mask;
	}
}

ObjectID ObjectDB::add_instance(Object *p_object) {
	RWLockWrite w(rw_lock);
	ObjectID id = ++instance_counter;
	Table *t = table.load(std::memory_order_relaxed);
	const uint64_t live = (uint64_t)object_count.load(std::memory_order_relaxed) + 1;
	if (!t || (t->used + 1) * 2 > t->mask + 1) {
		// Rebuild at a quarter full at most, without the tombstones.
		uint64_t capacity = 64;
		while (capacity < live * 4) {
			capacity *= 2;
		}
		Table *n = _make_table(capacity);
		if (t) {
			for (uint64_t i = 0; i <= t->mask; i++) {
				ObjectID old = t->slots[i].id.load(std::memory_order_relaxed);
				if (old != 0 && old != TOMBSTONE) {
					_insert(n, old, t->slots[i].object.load(std::memory_order_relaxed));
				}
			}
		}
		table.store(n, std::memory_order_release);
		_free_tables(t); // Readers hold the read side: none is in it.
		t = n;
	}
	_insert(t, id, p_object);
	_check_insert(p_object);
	// Stored only now, because _check_insert adds one to the old count by itself.
	object_count.store((int)live, std::memory_order_relaxed);
	return id;
}

void ObjectDB::remove_instance(ObjectID p_id) {
	RWLockWrite w(rw_lock);
	Table *t = table.load(std::memory_order_relaxed);
	if (!t || p_id == 0 || p_id == TOMBSTONE) {
		return;
	}
	uint64_t i = p_id & t->mask;
	for (uint64_t n = 0; n <= t->mask; n++) {
		Slot &s = t->slots[i];
		ObjectID id = s.id.load(std::memory_order_relaxed);
		if (id == p_id) {
			_check_erase(s.object.load(std::memory_order_relaxed));
			// The slot keeps its old object pointer; the tombstone id alone makes it unreachable.
			s.id.store(TOMBSTONE, std::memory_order_release);
			object_count.store(object_count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
			return;
		}
		if (id == 0) {
			return;
		}
		i = (i + 1) & t->mask;
	}
}

void ObjectDB::_get_ids(List<ObjectID> *r_ids) {
	const Table *t = table.load(std::memory_order_relaxed);
	if (!t) {
		return;
	}
	for (uint64_t i = 0; i <= t->mask; i++) {
		ObjectID id = t->slots[i].id.load(std::memory_order_relaxed);
		if (id != 0 && id != TOMBSTONE) {
			r_ids->push_back(id);
		}
	}
}

bool ObjectDB::instance_validate(Object *p_ptr) {
	if (!p_ptr || p_ptr == CHECK_TOMBSTONE) {
		return false;
	}
	RWLockRead r(rw_lock);
	if (!checks) {
		return false;
	}
	uint64_t i = _check_start(p_ptr, checks_mask);
	for (uint64_t n = 0; n <= checks_mask && checks[i]; n++) {
		if (checks[i] == p_ptr) {
			return true;
		}
		i = (i + 1) & checks_mask;
	}
	return false;
}

void ObjectDB::debug_objects(DebugFunc p_func) {
	// Collect first: the callback may create or free objects.
	List<ObjectID> ids;
	{
		RWLockRead r(rw_lock);
		_get_ids(&ids);
	}
	ids.sort();
	// Ids only grow, so sorted order is creation order. An object freed by an earlier callback is
	// skipped, and one created by a callback is not visited.
	for (List<ObjectID>::Element *E = ids.front(); E; E = E->next()) {
		Object *obj = get_instance(E->get());
		if (obj) {
			p_func(obj);
		}
	}
}

void ObjectDB::cleanup() {
	List<ObjectID> leaked;
	{
		RWLockRead r(rw_lock);
		_get_ids(&leaked);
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
	// Leaked objects are reported, not freed. If one is destroyed after this, remove_instance
	// finds a null table and returns, so the zeroed count does not go negative.
	RWLockWrite w(rw_lock);
	_free_tables(table.exchange(nullptr, std::memory_order_acq_rel));
	std::free(checks);
	checks = nullptr;
	checks_mask = 0;
	checks_used = 0;
	object_count.store(0, std::memory_order_relaxed);
}
