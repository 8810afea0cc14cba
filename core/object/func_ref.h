// FuncRef: a method of an object, named by the object's id and the method
// name, that can be called later. It does not keep the object alive: once
// the object is gone, calls report a null instance.
#pragma once

#include "core/object/reference.h"

class FuncRef : public Reference {
	ZVCLASS(FuncRef, Reference);

	ObjectID id = 0;
	StringName function;

protected:
	static void _bind_methods();

public:
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant call_funcv(const Array &p_args);
	void set_instance(Object *p_obj);
	void set_function(const StringName &p_func) { function = p_func; }
	StringName get_function() const { return function; }
	// The object exists and has the method.
	bool is_valid() const;

	FuncRef() {}
};
