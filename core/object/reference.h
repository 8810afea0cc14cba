// Reference: an Object with an intrusive, atomic reference count; Ref<T>,
// the handle that holds one reference; WeakRef, which names an object by id
// without keeping it alive.
//
// A Reference starts with a count of 1 that belongs to nobody. The first
// handle (init_ref) takes that count over instead of adding to it, so an
// object made with znew and handed to a Ref ends with exactly one reference.
// Once the count has reached 0 the object is dying and cannot be revived.
#pragma once

#include "core/object/object.h"

#include <atomic>

class Reference : public Object {
	ZVCLASS(Reference, Object);

	std::atomic<uint32_t> refcount{ 1 };
	std::atomic<uint32_t> refcount_init{ 1 };

protected:
	static void _bind_methods();

public:
	_FORCE_INLINE_ bool is_referenced() const { return refcount_init.load(std::memory_order_acquire) != 1; }
	// Takes the first handle's reference; see the file comment.
	bool init_ref();
	// Adds a reference unless the object is already dying. Returns success.
	bool reference();
	// Drops a reference. Returns true when the object may now be deleted.
	bool unreference();
	int reference_get_count() const { return (int)refcount.load(std::memory_order_acquire); }

	Reference();
	~Reference() override;
};

template <class T>
class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		if (p_from.reference == reference) {
			return;
		}
		unref();
		reference = p_from.reference;
		if (reference && !reference->reference()) {
			reference = nullptr;
		}
	}

	void ref_pointer(T *p_ref) {
		FAIL_NULL(p_ref);
		if (p_ref->init_ref()) {
			reference = p_ref;
		}
	}

public:
	_FORCE_INLINE_ bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	_FORCE_INLINE_ bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	_FORCE_INLINE_ bool operator<(const Ref<T> &p_r) const { return reference < p_r.reference; }
	_FORCE_INLINE_ bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	_FORCE_INLINE_ bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }

	_FORCE_INLINE_ T *operator->() const { return reference; }
	_FORCE_INLINE_ T *operator*() const { return reference; }
	_FORCE_INLINE_ T *ptr() const { return reference; }

	operator Variant() const { return Variant((const Object *)reference); }

	void operator=(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	void operator=(const Ref<T_Other> &p_from) {
		T *r = Object::cast_to<T>(p_from.ptr());
		if (r == reference) {
			return;
		}
		unref();
		if (r && r->reference()) {
			reference = r;
		}
	}

	void operator=(const Variant &p_variant) {
		T *r = Object::cast_to<T>((Object *)p_variant);
		if (r == reference) {
			return;
		}
		unref();
		if (r && r->reference()) {
			reference = r;
		}
	}

	template <class T_Other>
	void reference_ptr(T_Other *p_ptr) {
		if (reference == p_ptr) {
			return;
		}
		unref();
		T *r = Object::cast_to<T>(p_ptr);
		if (r) {
			ref_pointer(r);
		}
	}

	Ref(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	Ref(const Ref<T_Other> &p_from) {
		T *r = Object::cast_to<T>(p_from.ptr());
		if (r && r->reference()) {
			reference = r;
		}
	}

	Ref(T *p_reference) {
		if (p_reference) {
			ref_pointer(p_reference);
		}
	}

	Ref(const Variant &p_variant) {
		T *r = Object::cast_to<T>((Object *)p_variant);
		if (r && r->reference()) {
			reference = r;
		}
	}

	_FORCE_INLINE_ bool is_valid() const { return reference != nullptr; }
	_FORCE_INLINE_ bool is_null() const { return reference == nullptr; }

	void unref() {
		if (reference && reference->unreference()) {
			zdelete(reference);
		}
		reference = nullptr;
	}

	// Creates a fresh object of the handle's class.
	void instance() {
		unref();
		ref_pointer(znew(T));
	}

	Ref() {}
	~Ref() { unref(); }
};

typedef Ref<Reference> REF;

class WeakRef : public Reference {
	ZVCLASS(WeakRef, Reference);

	ObjectID ref = 0;

protected:
	static void _bind_methods();

public:
	// Nil when the object is gone; a new strong handle for a Reference.
	Variant get_ref() const;
	void set_obj(Object *p_object);
	void set_ref(const REF &p_ref);

	WeakRef() {}
};

// A weak reference to p_object, or Nil for a null object.
Variant make_weakref(Object *p_object);
