/*
 * Counts references with compare-exchange loops that refuse to move a count off zero. Handles
 * enter through init_ref or reference and leave through unreference, whose result tells the caller
 * whether to delete the object. Both directions also inform the script instance and the language
 * bindings, but only on the low counts, where the object passes between one holder and several. A
 * WeakRef stores just an instance id and asks ObjectDB for the object again on each get_ref.
 */
#include "core/object/reference.h"

#include "core/object/class_db.h"
#include "core/object/script_language.h"

// Raises p_count unless it is zero; returns the new value (0: not raised).
static uint32_t increment_unless_zero(std::atomic<uint32_t> &p_count) {
	uint32_t c = p_count.load(std::memory_order_relaxed);
	// A failed exchange reloads c, so the zero test runs again on the fresh value before each
	// retry.
	while (c != 0) {
		if (p_count.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
			return c + 1;
		}
	}
	return 0;
}

// Lowers p_count unless it is already zero; returns whether it was lowered
// and the new value in r_new.
static bool decrement_unless_zero(std::atomic<uint32_t> &p_count, uint32_t &r_new) {
	uint32_t c = p_count.load(std::memory_order_relaxed);
	while (c != 0) {
		if (p_count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) {
			r_new = c - 1;
			return true;
		}
	}
	r_new = 0;
	return false;
}

bool Reference::init_ref() {
	if (!reference()) {
		return false;
	}
	uint32_t remaining;
	// For the first handle refcount goes 1 to 2, refcount_init 1 to 0, then refcount back to 1. A
	// second handle finds refcount_init at 0 and leaves refcount at 2.
	if (decrement_unless_zero(refcount_init, remaining) && remaining == 0) {
		// The first handle takes over the count the object was born with.
		unreference();
	}
	return true;
}

bool Reference::reference() {
	uint32_t rc_val = increment_unless_zero(refcount);
	if (rc_val == 0) {
		return false;
	}
	// The lowest raised value is 2, so this holds only for the step from 1 to 2.
	if (rc_val <= 2) {
		if (get_script_instance()) {
			get_script_instance()->refcount_incremented();
		}
		if (_script_instance_bindings_used && !ScriptServer::are_languages_finished()) {
			for (int i = 0; i < MAX_SCRIPT_INSTANCE_BINDINGS; i++) {
				ScriptLanguage *language = _script_instance_bindings[i] ? ScriptServer::get_language(i) : nullptr;
				if (language) {
					language->refcount_incremented_instance_binding(this);
				}
			}
		}
	}
	return true;
}

bool Reference::unreference() {
	uint32_t rc_val;
	if (!decrement_unless_zero(refcount, rc_val)) {
		// Already dying: whoever brought the count to zero deletes it.
		return false;
	}
	bool die = rc_val == 0;
	if (rc_val <= 1) {
		if (get_script_instance()) {
			// Called before the result is combined, so the instance hears of the drop to 1 too;
			// there die is already false and the answer changes nothing.
			bool script_ret = get_script_instance()->refcount_decremented();
			die = die && script_ret;
		}
		if (_script_instance_bindings_used && !ScriptServer::are_languages_finished()) {
			for (int i = 0; i < MAX_SCRIPT_INSTANCE_BINDINGS; i++) {
				ScriptLanguage *language = _script_instance_bindings[i] ? ScriptServer::get_language(i) : nullptr;
				if (language) {
					bool binding_ret = language->refcount_decremented_instance_binding(this);
					die = die && binding_ret;
				}
			}
		}
	}
	return die;
}

void Reference::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("init_ref"), &Reference::init_ref);
	ClassDB::bind_method(ZV_METHOD("reference"), &Reference::reference);
	ClassDB::bind_method(ZV_METHOD("unreference"), &Reference::unreference);
}

Reference::Reference() {
}

Reference::~Reference() {
}

// WeakRef.

Variant WeakRef::get_ref() const {
	if (ref == 0) {
		return Variant();
	}
	Object *obj = ObjectDB::get_instance(ref);
	if (!obj) {
		return Variant();
	}
	Reference *r = cast_to<Reference>(obj);
	if (r) {
		REF strong;
		strong.reference_ptr(r);
		if (strong.is_null()) {
			return Variant(); // Dying: the count already reached zero.
		}
		return strong;
	}
	// An object that is not a Reference has no count to raise, so it is returned without a strong
	// handle.
	return obj;
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_id() : 0;
}

void WeakRef::set_ref(const REF &p_ref) {
	ref = p_ref.is_valid() ? p_ref->get_instance_id() : 0;
}

void WeakRef::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_ref"), &WeakRef::get_ref);
}

Variant make_weakref(Object *p_object) {
	if (!p_object) {
		return Variant();
	}
	Ref<WeakRef> wref;
	wref.instance();
	wref->set_obj(p_object);
	return wref;
}
