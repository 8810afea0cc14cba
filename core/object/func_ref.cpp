/*
 * Turns a stored object id and method name into a call, looking the object up afresh each time
 * instead of keeping a pointer. With id 0 or a freed object, call_func reports the null instance
 * through r_error, while call_funcv raises an error and returns Nil.
 */
#include "core/object/func_ref.h"

#include "core/object/class_db.h"

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Object *obj = id ? ObjectDB::get_instance(id) : nullptr;
	if (!obj) {
		r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

Variant FuncRef::call_funcv(const Array &p_args) {
	Object *obj = id ? ObjectDB::get_instance(id) : nullptr;
	FAIL_NULL_V(obj, Variant());
	return obj->callv(function, p_args);
}

// A null object is refused and the previous target stays in place.
void FuncRef::set_instance(Object *p_obj) {
	FAIL_NULL(p_obj);
	id = p_obj->get_instance_id();
}

bool FuncRef::is_valid() const {
	if (id == 0) {
		return false;
	}
	Object *obj = ObjectDB::get_instance(id);
	return obj && obj->has_method(function);
}

void FuncRef::_bind_methods() {
	{
		MethodInfo mi("call_func");
		// mi names no arguments, since call_func passes on whatever count it receives.
		ClassDB::bind_vararg_method<FuncRef>(METHOD_FLAGS_DEFAULT, "call_func", &FuncRef::call_func, mi);
	}
	ClassDB::bind_method(ZV_METHOD("call_funcv", "arg_array"), &FuncRef::call_funcv);
	ClassDB::bind_method(ZV_METHOD("set_instance", "instance"), &FuncRef::set_instance);
	ClassDB::bind_method(ZV_METHOD("set_function", "name"), &FuncRef::set_function);
	ClassDB::bind_method(ZV_METHOD("get_function"), &FuncRef::get_function);
	ClassDB::bind_method(ZV_METHOD("is_valid"), &FuncRef::is_valid);
}
