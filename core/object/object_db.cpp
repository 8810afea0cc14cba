#include "core/object/object_db.h"

#include "core/log/print_string.h"
#include "core/object/object.h"

#include <cstdlib>

std::atomic<ObjectDB::Table *> ObjectDB::table{ nullptr };
HashMap<Object *, ObjectID> ObjectDB::instance_checks;
ObjectID ObjectDB::instance_counter = 0;
std::atomic<int> ObjectDB::object_count{ 0 };
RWLock ObjectDB::rw_lock;

ObjectDB::Table *ObjectDB::_make_table(uint64_t p_capacity) {
	// Outside the counting allocator: a retired table lives until cleanup(),
	// and the tables are the registry of what that allocator reports as leaked.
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
	while (p_table) {
		Table *next = p_table->retired;
		std::free(p_table->slots);
		std::free(p_table);
		p_table = next;
	}
}

void ObjectDB::_insert(Table *p_table, ObjectID p_id, Object *p_object) {
	uint64_t i = p_id & p_table->mask;
	while (true) {
		Slot &s = p_table->slots[i];
		ObjectID id = s.id.load(std::memory_order_relaxed);
		if (id == 0 || id == TOMBSTONE) {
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
		n->retired = t;
		table.store(n, std::memory_order_release);
		t = n;
	}
	_insert(t, id, p_object);
	instance_checks[p_object] = id;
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
			instance_checks.erase(s.object.load(std::memory_order_relaxed));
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
	RWLockRead r(rw_lock);
	return instance_checks.has(p_ptr);
}

void ObjectDB::debug_objects(DebugFunc p_func) {
	// Collect first: the callback may create or free objects.
	List<ObjectID> ids;
	{
		RWLockRead r(rw_lock);
		_get_ids(&ids);
	}
	ids.sort();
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
	RWLockWrite w(rw_lock);
	_free_tables(table.exchange(nullptr, std::memory_order_acq_rel));
	instance_checks.clear();
	object_count.store(0, std::memory_order_relaxed);
}
