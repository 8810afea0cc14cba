// What Variant, Array and Dictionary need from the object model.
#include "core/variant/variant_object_glue.h"

#include "core/object/object.h"
#include "core/object/reference.h"

Object *variant_object_lookup(ObjectID p_id) {
	// An id of 0 means no object and is answered without asking ObjectDB.
	return p_id ? ObjectDB::get_instance(p_id) : nullptr;
}

ObjectID variant_object_get_instance_id(const Object *p_obj) {
	return p_obj ? p_obj->get_instance_id() : 0;
}

bool variant_object_is_reference(const Object *p_obj) {
	return Object::cast_to<Reference>(p_obj) != nullptr;
}

// False covers both a plain object and a Reference whose init_ref() fails; in neither case has the
// caller gained a reference.
bool variant_object_reference(Object *p_obj) {
	Reference *r = Object::cast_to<Reference>(p_obj);
	return r && r->init_ref();
}

void variant_object_unreference(Object *p_obj) {
	Reference *r = Object::cast_to<Reference>(p_obj);
	// unreference() returns true when the last reference goes, and the object is then deleted
	// here, so p_obj must not be used afterwards. Plain objects are left alone.
	if (r && r->unreference()) {
		zdelete(r);
	}
}

// Skips the cast check, so p_obj must be a non-null Reference; anything else is undefined
// behaviour.
bool variant_held_reference_reference(Object *p_obj) {
	return static_cast<Reference *>(p_obj)->init_ref();
}

void variant_held_reference_unreference(Object *p_obj) {
	Reference *r = static_cast<Reference *>(p_obj);
	if (r->unreference()) {
		zdelete(r);
	}
}

String variant_object_to_string(Object *p_obj) {
	return p_obj ? p_obj->to_string() : String("[Object:null]");
}

String variant_object_get_class(const Object *p_obj) {
	return p_obj ? p_obj->get_class() : String();
}

RID variant_object_get_rid(Object *p_obj) {
	if (!p_obj) {
		return RID();
	}
	// Resources answer with their own RID; other objects may provide one.
	Variant::CallError ce;
	Variant ret = p_obj->call("get_rid", nullptr, 0, ce);
	// Both a failed call, such as a missing method, and an answer of another type become an empty
	// RID, so callers get no error.
	if (ce.error != Variant::CallError::CALL_OK || ret.get_type() != Variant::_RID) {
		return RID();
	}
	return ret;
}

Variant variant_object_get(const Object *p_obj, const StringName &p_name, bool *r_valid) {
	// Unlike the functions above that test p_obj, this one and the forwarders below need a
	// non-null object.
	return p_obj->get(p_name, r_valid);
}

void variant_object_set(Object *p_obj, const StringName &p_name, const Variant &p_value, bool *r_valid) {
	p_obj->set(p_name, p_value, r_valid);
}

Variant variant_object_getvar(const Object *p_obj, const Variant &p_key, bool *r_valid) {
	return p_obj->getvar(p_key, r_valid);
}

void variant_object_setvar(Object *p_obj, const Variant &p_key, const Variant &p_value, bool *r_valid) {
	p_obj->setvar(p_key, p_value, r_valid);
}

Variant variant_object_call(Object *p_obj, const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return p_obj->call(p_method, p_args, p_argcount, r_error);
}
