// Stand-in for the object model: no object is ever alive, so every Object
// value reads as null. Replaced by the object layer's own implementation.
#include "core/variant_object_glue.h"

// Gives the Variant code null results for its object calls: lookups return nullptr, and queries
// return zero, false, empty values or a fixed text. Property access clears the validity flag if
// the caller passed one, which makes Variant's get and set report failure. No function reads its
// object pointer or keeps state.
Object *variant_object_lookup(ObjectID p_id) {
	return nullptr;
}

ObjectID variant_object_get_instance_id(const Object *p_obj) {
	return 0;
}

bool variant_object_is_reference(const Object *p_obj) {
	return false;
}

bool variant_object_reference(Object *p_obj) {
	return false;
}

void variant_object_unreference(Object *p_obj) {
}

String variant_object_to_string(Object *p_obj) {
	return "[Object:null]";
}

String variant_object_get_class(const Object *p_obj) {
	return String();
}

RID variant_object_get_rid(Object *p_obj) {
	return RID();
}

Variant variant_object_get(const Object *p_obj, const StringName &p_name, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void variant_object_set(Object *p_obj, const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
}

Variant variant_object_getvar(const Object *p_obj, const Variant &p_key, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void variant_object_setvar(Object *p_obj, const Variant &p_key, const Variant &p_value, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
}

Variant variant_object_call(Object *p_obj, const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// The error has to be filled in, since the iteration code in Variant reads it to tell a failed
	// call from one that returned Nil.
	r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
	r_error.argument = 0;
	r_error.expected = Variant::NIL;
	return Variant();
}
