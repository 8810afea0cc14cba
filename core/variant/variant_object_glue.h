// The few things Variant, Array and Dictionary need from the object model,
// as free functions so that the value layer does not depend on Object.
//
// The object model implements them (variant_object_glue.cpp). An
// implementation without objects is valid too: every id dead, no object a
// Reference, every call reporting a null instance.
//
// Rules the implementation must keep:
// - None of these may be handed a pointer to a freed object. Variant only
//   passes pointers it has validated through variant_object_lookup (plain
//   objects) or that it keeps alive itself (Reference objects).
// - variant_object_reference / variant_object_unreference are the whole
//   reference-counting contract of a Variant holding a Reference.
#pragma once

#include "core/variant/variant.h"

class Object;

// The live object registered under p_id, or null when it has been freed.
Object *variant_object_lookup(ObjectID p_id);
// The instance id of a live object.
ObjectID variant_object_get_instance_id(const Object *p_obj);
// Whether the object is reference counted (a Reference).
bool variant_object_is_reference(const Object *p_obj);

// Adds one reference to a Reference (the first handle initialises the count).
// Returns false when the object is already dying and must not be held.
bool variant_object_reference(Object *p_obj);
// Drops one reference; frees the object when it was the last.
void variant_object_unreference(Object *p_obj);
// The same two for an object a Variant already holds a reference on (its
// kind was checked when the first handle took it): no type check on the way.
bool variant_held_reference_reference(Object *p_obj);
void variant_held_reference_unreference(Object *p_obj);

// The object's text form (its to_string()).
String variant_object_to_string(Object *p_obj);
// The object's class name.
String variant_object_get_class(const Object *p_obj);
// The object's RID: a Resource's own, else the result of calling get_rid.
RID variant_object_get_rid(Object *p_obj);

// Dynamic property access by name and by key.
Variant variant_object_get(const Object *p_obj, const StringName &p_name, bool *r_valid);
void variant_object_set(Object *p_obj, const StringName &p_name, const Variant &p_value, bool *r_valid);
Variant variant_object_getvar(const Object *p_obj, const Variant &p_key, bool *r_valid);
void variant_object_setvar(Object *p_obj, const Variant &p_key, const Variant &p_value, bool *r_valid);

// A dynamic call by name (custom sorts, object iteration).
Variant variant_object_call(Object *p_obj, const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
