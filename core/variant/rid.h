// RID: an opaque handle to an object held inside a server, and RID_Owner, the
// per-kind table a server keeps to turn handles back into its objects.
//
// An RID is a plain 64-bit id, never a pointer: a stale or foreign handle can
// be printed, hashed and compared safely, and the owner simply refuses it.
// The id packs a slot index (low 32 bits) with a validator (high 32 bits)
// drawn from one process-wide counter, so no two live handles of any owners
// share an id and a freed slot that is reused gets a different id.
#pragma once

#include "core/error/error_macros.h"
#include "core/os/mutex.h"
#include "core/containers/vector.h"

#include <atomic>

class RID {
	uint64_t _id = 0;

public:
	_FORCE_INLINE_ uint64_t get_id() const { return _id; }
	_FORCE_INLINE_ bool is_valid() const { return _id != 0; }
	_FORCE_INLINE_ bool is_null() const { return _id == 0; }

	_FORCE_INLINE_ bool operator==(const RID &p_rid) const { return _id == p_rid._id; }
	_FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return _id != p_rid._id; }
	_FORCE_INLINE_ bool operator<(const RID &p_rid) const { return _id < p_rid._id; }
	_FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return _id <= p_rid._id; }
	_FORCE_INLINE_ bool operator>(const RID &p_rid) const { return _id > p_rid._id; }
	_FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return _id >= p_rid._id; }

	// Only owners mint handles; anyone else gets the empty RID.
	static _FORCE_INLINE_ RID from_uint64(uint64_t p_id) {
		RID r;
		r._id = p_id;
		return r;
	}

	RID() {}
};

// The process-wide validator counter shared by every owner table.
uint32_t rid_next_validator();

// Maps handles to objects a server allocated itself (the owner stores the
// pointer, the server creates and frees the object). With THREAD_SAFE every
// operation takes the owner's mutex, for servers called from several threads.
template <class T, bool THREAD_SAFE = false>
class RID_Owner {
	struct Slot {
		T *ptr = nullptr;
		uint32_t validator = 0; // 0: free slot.
		int32_t next_free = -1;
	};

	Vector<Slot> slots;
	int32_t first_free = -1;
	uint32_t used = 0;
	Mutex mutex;

	_FORCE_INLINE_ void _lock() const {
		if constexpr (THREAD_SAFE) {
			mutex.lock();
		}
	}
	_FORCE_INLINE_ void _unlock() const {
		if constexpr (THREAD_SAFE) {
			mutex.unlock();
		}
	}

	// Slot of a live handle of this owner, or -1.
	int64_t _slot_of(const RID &p_rid) const {
		uint64_t id = p_rid.get_id();
		uint32_t index = (uint32_t)(id & 0xFFFFFFFFu);
		uint32_t validator = (uint32_t)(id >> 32);
		if (validator == 0 || index >= (uint32_t)slots.size()) {
			return -1;
		}
		const Slot &s = slots.ptr()[index];
		return s.validator == validator ? (int64_t)index : -1;
	}

public:
	// Registers p_ptr and returns its new handle (the empty RID on failure).
	RID make_rid(T *p_ptr) {
		FAIL_NULL_V(p_ptr, RID());
		_lock();
		int32_t index = first_free;
		if (index >= 0) {
			first_free = slots.ptr()[index].next_free;
		} else {
			index = slots.size();
			if (slots.resize(index + 1) != OK) {
				_unlock();
				FAIL_V(RID());
			}
		}
		Slot &s = slots.write(index);
		s.ptr = p_ptr;
		s.validator = rid_next_validator();
		s.next_free = -1;
		used++;
		RID r = RID::from_uint64(((uint64_t)s.validator << 32) | (uint32_t)index);
		_unlock();
		return r;
	}

	// The object behind a handle, or null for a handle this owner does not hold.
	T *getornull(const RID &p_rid) const {
		_lock();
		int64_t index = _slot_of(p_rid);
		T *p = index >= 0 ? slots.ptr()[index].ptr : nullptr;
		_unlock();
		return p;
	}
	// The same, but a foreign or stale handle is reported.
	T *get(const RID &p_rid) const {
		T *p = getornull(p_rid);
		FAIL_NULL_V(p, nullptr);
		return p;
	}

	bool owns(const RID &p_rid) const {
		_lock();
		bool found = _slot_of(p_rid) >= 0;
		_unlock();
		return found;
	}

	// Forgets a handle; the caller frees the object itself.
	void free(const RID &p_rid) {
		_lock();
		int64_t index = _slot_of(p_rid);
		if (index < 0) {
			_unlock();
			FAIL_MSG("Attempted to free an RID that this owner does not hold.");
		}
		Slot &s = slots.write((int)index);
		s.ptr = nullptr;
		s.validator = 0;
		s.next_free = first_free;
		first_free = (int32_t)index;
		used--;
		_unlock();
	}

	uint32_t get_rid_count() const { return used; }

	// Every live handle, in slot order.
	void get_owned_list(Vector<RID> *r_owned) const {
		FAIL_NULL(r_owned);
		_lock();
		for (int i = 0; i < slots.size(); i++) {
			const Slot &s = slots.ptr()[i];
			if (s.validator != 0) {
				r_owned->push_back(RID::from_uint64(((uint64_t)s.validator << 32) | (uint32_t)i));
			}
		}
		_unlock();
	}
};
