// Built-in methods, constructors and constants of the value types: the
// registry records, the call dispatch with its default-argument rules, value
// construction (copies, conversions and the registered constructors), the
// constant tables and the texts of failed calls. The method bindings
// themselves are in variant_call_methods.cpp.
#include "core/variant/variant.h"

#include "core/containers/list.h"
#include "core/object/object.h"
#include "core/variant/variant_call_registry.h"
#include "core/variant/variant_object_glue.h"

using variant_call::arg_as;

// Holds one record per value type, indexed by Variant::Type, and is shared by everything below.
// register_variant_methods() allocates and fills it, and unregister_variant_methods() frees it and
// sets it back to null. Before and after that span the add_ functions refuse to run, while the
// lookups and queries answer as if the type had no methods, constructors or constants.
VariantCallRegistry::TypeRecord *VariantCallRegistry::types = nullptr;

// Files one method under its type after checking the two counts the rest of the code depends on. A
// refused record is not stored, so a later call to that name ends in CALL_ERROR_INVALID_METHOD.
void VariantCallRegistry::add_function(Variant::Type p_type, const char *p_name, const FuncRecord &p_record) {
	FAIL_NULL(types);
	// The last macro argument is left empty because this function returns nothing.
	FAIL_UNSIGNED_INDEX_V(p_type, Variant::VARIANT_MAX, );
	// get_method_list() walks arg_names by index up to arg_count, so a shorter list would be read
	// past its end.
	FAIL_COND_MSG(p_record.arg_names.size() != p_record.arg_count, "Argument names do not match the argument count of '" + String(p_name) + "'.");
	// call_ptr() computes arg_count minus the number of defaults as the required count. Two
	// arguments with three defaults would give -1 and shift the default lookup by one.
	FAIL_COND_MSG(p_record.default_args.size() > p_record.arg_count, "More defaults than arguments for '" + String(p_name) + "'.");
	types[p_type].functions.add(StringName(p_name), p_record);
}

// The argument count is taken from the list itself, so the count, names and types cannot disagree.
// Registration order matters: construct() stops at the first record with the right number of
// arguments, so a second constructor of the same type and count would not be reached.
void VariantCallRegistry::add_constructor(Variant::Type p_type, Constructor p_func, std::initializer_list<std::pair<const char *, Variant::Type>> p_args) {
	FAIL_NULL(types);
	FAIL_UNSIGNED_INDEX_V(p_type, Variant::VARIANT_MAX, );
	ConstructRecord rec;
	rec.func = p_func;
	rec.arg_count = (int)p_args.size();
	for (const std::pair<const char *, Variant::Type> &arg : p_args) {
		rec.arg_names.push_back(StringName(arg.first));
		rec.arg_types.push_back(arg.second);
	}
	types[p_type].constructors.push_back(rec);
}

// Integer constants have a table of their own, apart from the Variant ones. It is searched and
// listed first, so an integer constant hides a value constant of the same name and type.
void VariantCallRegistry::add_int_constant(Variant::Type p_type, const char *p_name, int32_t p_value) {
	FAIL_NULL(types);
	FAIL_UNSIGNED_INDEX_V(p_type, Variant::VARIANT_MAX, );
	types[p_type].int_constants.add(StringName(p_name), p_value);
}

void VariantCallRegistry::add_value_constant(Variant::Type p_type, const char *p_name, const Variant &p_value) {
	FAIL_NULL(types);
	FAIL_UNSIGNED_INDEX_V(p_type, Variant::VARIANT_MAX, );
	types[p_type].value_constants.add(StringName(p_name), p_value);
}

/* Calls */

// Null when the registry is not built or p_type is not a type.
static _FORCE_INLINE_ const VariantCallRegistry::FuncRecord *find_function(Variant::Type p_type, const StringName &p_method) {
	// The cast turns a negative type into a huge unsigned number, -1 into 4294967295, so a single
	// comparison rejects values below and above the range.
	if (unlikely(!VariantCallRegistry::types || (uint32_t)p_type >= Variant::VARIANT_MAX)) {
		return nullptr;
	}
	// An unknown name gives null too, and the callers test for it. A found record belongs to the
	// table, so the pointer must not be used after unregister_variant_methods().
	return VariantCallRegistry::types[p_type].functions.find(p_method);
}

// Objects resolve the method themselves, other types through the registry. r_ret may be null when
// the caller does not want the result, and r_error is reset first so that nothing from an earlier
// call survives. When the lookup or the argument count fails, *r_ret is left untouched.
void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	r_error.error = CallError::CALL_OK;
	r_error.argument = 0;
	r_error.expected = NIL;
	// A negative count, or a count without an array, is treated as no arguments, so p_args is not
	// read. A count of 3 with a null array on a method that needs one argument therefore reports
	// too few arguments.
	if (p_argcount < 0 || (p_argcount > 0 && !p_args)) {
		p_argcount = 0;
	}

	if (type == OBJECT) {
		// The object is looked up anew for this call, and a null result ends it before anything is
		// dispatched to it.
		Object *obj = get_validated_object();
		if (!obj) {
			r_error.error = CallError::CALL_ERROR_INSTANCE_IS_NULL;
			return;
		}
		// The result lands in a local first, so that the caller's variable changes only when the
		// object reports success.
		Variant ret = variant_object_call(obj, p_method, p_args, p_argcount, r_error);
		if (r_ret && r_error.error == CallError::CALL_OK) {
			*r_ret = ret;
		}
		return;
	}

	const VariantCallRegistry::FuncRecord *f = find_function(type, p_method);
	if (unlikely(!f)) {
		r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
		return;
	}

	// A complete list is handed over as it came, without building the merged array below. For a
	// method without arguments p_args may be null here.
	if (p_argcount >= f->arg_count) {
		// Extra arguments are not the method's business: they are ignored.
		f->func(r_ret, *this, p_args);
		return;
	}

	int defaults = f->default_args.size();
	// Defaults cover the tail of the list, so the head is what the caller must supply.
	// String.substr has two arguments and one default, which makes one required.
	int required = f->arg_count - defaults;
	if (p_argcount < required) {
		r_error.error = CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		// For this error the argument field carries the required count, not an index.
		// get_call_error_text() prints it as the expected number.
		r_error.argument = required;
		return;
	}

	// The trailing arguments the caller left out come from the defaults,
	// which are aligned to the last arguments.
	const Variant *args[VariantCallRegistry::MAX_ARGS];
	// The merged array above has MAX_ARGS slots, so a method that has defaults must not take more
	// arguments than that.
	const Variant *defs = f->default_args.ptr();
	for (int i = 0; i < f->arg_count; i++) {
		// String.split takes three arguments with the defaults true and 0, so required is 1.
		// Called with one argument, i = 1 reads defs[0] (true) and i = 2 reads defs[1] (0). The
		// index cannot go negative, because i is at least p_argcount here and p_argcount is at
		// least required.
		args[i] = i < p_argcount ? p_args[i] : &defs[i - required];
	}
	f->func(r_ret, *this, args);
}

// A failed call leaves the result Nil, so only r_error tells it apart from a method that really
// returned Nil.
Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

// Convenience form that finds the argument count by itself: the list ends at the first Nil.
// Passing 1, Nil, 3 therefore calls with one argument, and a Nil meant as an argument needs the
// pointer form above.
Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptrs[VariantCallRegistry::MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	// The bound ends the loop when all the slots are in use. Each slot up to MAX_ARGS is
	// dereferenced, so raising that constant means adding parameters here as well.
	while (argc < VariantCallRegistry::MAX_ARGS && argptrs[argc]->get_type() != NIL) {
		argc++;
	}
	// The error stays local and the caller sees just a Nil result. Code that needs the reason uses
	// the overload with r_error.
	CallError error;
	return call(p_method, argptrs, argc, error);
}

// Builds a text such as 'Node(player.gd)::jump': Method not found. The object, the argument array
// and its entries may each be null; the text then leaves out the class or says that the type is
// unknown.
String Variant::get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const CallError &p_error) {
	String reason;
	switch (p_error.error) {
		case CallError::CALL_OK:
			return "Call OK";
		case CallError::CALL_ERROR_INVALID_METHOD:
			reason = "Method not found.";
			break;
		case CallError::CALL_ERROR_INVALID_ARGUMENT: {
			// The index counts from zero but the message counts from one, so a failure at index 0
			// reads as argument 1.
			int idx = p_error.argument;
			String from;
			// The index and the array come from separate parameters and may not belong together,
			// so both are checked before the pointer is followed.
			if (p_argptrs && idx >= 0 && idx < p_argcount && p_argptrs[idx]) {
				from = get_type_name(p_argptrs[idx]->get_type());
			} else {
				from = "[missing argptr, type unknown]";
			}
			reason = "Cannot convert argument " + itos(idx + 1) + " from " + from + " to " + get_type_name(p_error.expected) + ".";
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		// Both errors read p_error.argument as a number of arguments, in the way call_ptr() fills
		// it in for too few.
		case CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			reason = "Method expected " + itos(p_error.argument) + " arguments, but called with " + itos(p_argcount) + ".";
			break;
		case CallError::CALL_ERROR_INSTANCE_IS_NULL:
			reason = "Instance is null";
			break;
	}

	String base;
	if (p_base) {
		base = variant_object_get_class(p_base);
		// Scripted objects name their script's file, which is what the user
		// wrote the call in.
		Variant script_var = variant_object_get(p_base, "script", nullptr);
		// Stays null when the object has no script, in which case only the class name is shown.
		Object *script = script_var;
		if (script) {
			bool valid = false;
			String path = variant_object_get(script, "resource_path", &valid);
			// The file name is added only if the property exists and holds a resource path, so
			// other scripts leave the plain class name.
			if (valid && path.is_resource_file()) {
				base += "(" + path.get_file() + ")";
			}
		}
		base += "::";
	}
	// Without an object, base is empty and the text starts with the method name alone.
	return "'" + base + String(p_method) + "': " + reason;
}

/* Method queries */

bool Variant::has_method(const StringName &p_method) const {
	// An object answers for itself, since its methods are not in the registry. If the object is
	// gone, the answer is false.
	if (type == OBJECT) {
		Object *obj = get_validated_object();
		return obj && obj->has_method(p_method);
	}
	return find_function(type, p_method) != nullptr;
}

// Knows only the type, so it looks in the registry and cannot answer for the methods of a
// particular object.
bool Variant::has_method(Type p_type, const StringName &p_method) {
	return find_function(p_type, p_method) != nullptr;
}

// An empty result means either no arguments or no such method; has_method() tells the two apart.
// The same holds for the names and the defaults below.
Vector<Variant::Type> Variant::get_method_argument_types(Type p_type, const StringName &p_method) {
	const VariantCallRegistry::FuncRecord *f = find_function(p_type, p_method);
	return f ? f->arg_types : Vector<Type>();
}

Vector<StringName> Variant::get_method_argument_names(Type p_type, const StringName &p_method) {
	const VariantCallRegistry::FuncRecord *f = find_function(p_type, p_method);
	return f ? f->arg_names : Vector<StringName>();
}

// The list may be shorter than the argument list. Its entries belong to the last arguments, as in
// call_ptr().
Vector<Variant> Variant::get_method_default_arguments(Type p_type, const StringName &p_method) {
	const VariantCallRegistry::FuncRecord *f = find_function(p_type, p_method);
	return f ? f->default_args : Vector<Variant>();
}

// The type alone is ambiguous: NIL stands for an unknown method, for a method without a result and
// for one that returns a value of varying type. r_has_return is true only in the last of these
// cases.
Variant::Type Variant::get_method_return_type(Type p_type, const StringName &p_method, bool *r_has_return) {
	const VariantCallRegistry::FuncRecord *f = find_function(p_type, p_method);
	if (r_has_return) {
		*r_has_return = f && f->returns;
	}
	return f ? f->return_type : NIL;
}

bool Variant::is_method_const(Type p_type, const StringName &p_method) {
	const VariantCallRegistry::FuncRecord *f = find_function(p_type, p_method);
	return f && f->is_const;
}

// Appends to p_list without clearing it, so entries already there stay in front.
void Variant::get_method_list(List<MethodInfo> *p_list) const {
	FAIL_NULL(p_list);
	if (type == OBJECT) {
		Object *obj = get_validated_object();
		if (obj) {
			obj->get_method_list(p_list);
		}
		return;
	}
	// This reads the table directly instead of through find_function(), so it repeats that
	// function's checks.
	if (!VariantCallRegistry::types || (uint32_t)type >= VARIANT_MAX) {
		return;
	}
	const VariantCallRegistry::NamedTable<VariantCallRegistry::FuncRecord> &funcs = VariantCallRegistry::types[type].functions;
	for (int i = 0; i < funcs.order.size(); i++) {
		const StringName &name = funcs.order[i];
		// The pointer is used without a test, which relies on order naming only entries that are
		// in the table.
		const VariantCallRegistry::FuncRecord *f = funcs.find(name);
		MethodInfo mi;
		mi.name = name;
		if (f->returns) {
			mi.return_val.type = f->return_type;
			if (f->return_type == NIL) {
				// A plain NIL type would read as no result. The flag marks it as a value whose
				// type is not fixed; arguments get the same flag below.
				mi.return_val.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
			}
		}
		if (f->is_const) {
			mi.flags |= METHOD_FLAG_CONST;
		}
		for (int j = 0; j < f->arg_count; j++) {
			PropertyInfo pi(f->arg_types[j], f->arg_names[j]);
			if (pi.type == NIL) {
				pi.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
			}
			mi.arguments.push_back(pi);
		}
		mi.default_arguments = f->default_args;
		p_list->push_back(mi);
	}
}

/* Construction */

static Variant default_value(Variant::Type p_type) {
	// Gives what construct() returns for no arguments: an empty or initial value that still has
	// the requested type, rather than Nil.
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return Variant(false);
		case Variant::INT:
			// The cast makes this a 64-bit integer; a bare 0 would be a plain int.
			return Variant((int64_t)0);
		case Variant::REAL:
			return Variant(0.0);
		case Variant::STRING:
			return Variant(String());
		case Variant::VECTOR2:
			return Variant(Vector2());
		case Variant::RECT2:
			return Variant(Rect2());
		case Variant::VECTOR3:
			return Variant(Vector3());
		case Variant::TRANSFORM2D:
			return Variant(Transform2D());
		case Variant::PLANE:
			return Variant(Plane());
		case Variant::QUAT:
			return Variant(Quat());
		case Variant::_AABB:
			return Variant(::AABB());
		case Variant::BASIS:
			return Variant(Basis());
		case Variant::TRANSFORM:
			return Variant(Transform());
		case Variant::COLOR:
			return Variant(Color());
		case Variant::NODE_PATH:
			return Variant(NodePath());
		case Variant::_RID:
			return Variant(::RID());
		case Variant::OBJECT:
			// The cast picks the object constructor, so the result has the object type but refers
			// to nothing.
			return Variant((Object *)nullptr);
		case Variant::DICTIONARY:
			return Variant(Dictionary());
		case Variant::ARRAY:
			return Variant(Array());
		case Variant::POOL_BYTE_ARRAY:
			return Variant(PoolVector<uint8_t>());
		case Variant::POOL_INT_ARRAY:
			return Variant(PoolVector<int>());
		case Variant::POOL_REAL_ARRAY:
			return Variant(PoolVector<real_t>());
		case Variant::POOL_STRING_ARRAY:
			return Variant(PoolVector<String>());
		case Variant::POOL_VECTOR2_ARRAY:
			return Variant(PoolVector<Vector2>());
		case Variant::POOL_VECTOR3_ARRAY:
			return Variant(PoolVector<Vector3>());
		case Variant::POOL_COLOR_ARRAY:
			return Variant(PoolVector<Color>());
		default:
			return Variant();
	}
}

// The one-argument conversions of construction, through the total
// conversions of the value type.
static Variant convert_value(Variant::Type p_type, const Variant &p_value) {
	// construct() calls this only when the argument's type differs from p_type, and either the
	// conversion is allowed or the caller asked for no strictness. Unsuitable values can therefore
	// arrive here in the loose case.
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			// Takes the truth value of whatever was passed instead of reading it as a number.
			return Variant(p_value.booleanize());
		case Variant::INT:
			return Variant(arg_as<int64_t>(p_value));
		// The narrowing shows in the digits: 0.1 comes out as about 0.100000001490116, while 0.5
		// is unchanged. A value that is REAL already does not come here, because construct()
		// returns it as it is.
		case Variant::REAL:
			// Through single precision and back: float("0.1") is the float
			// nearest to 0.1, as it would be once stored in any math type.
			return Variant((double)arg_as<float>(p_value));
		case Variant::STRING:
			return Variant(arg_as<String>(p_value));
		case Variant::VECTOR2:
			return Variant(arg_as<Vector2>(p_value));
		case Variant::RECT2:
			return Variant(arg_as<Rect2>(p_value));
		case Variant::VECTOR3:
			return Variant(arg_as<Vector3>(p_value));
		case Variant::TRANSFORM2D:
			return Variant(arg_as<Transform2D>(p_value));
		case Variant::PLANE:
			return Variant(arg_as<Plane>(p_value));
		case Variant::QUAT:
			return Variant(arg_as<Quat>(p_value));
		case Variant::_AABB:
			return Variant(arg_as<::AABB>(p_value));
		case Variant::BASIS:
			return Variant(arg_as<Basis>(p_value));
		case Variant::TRANSFORM:
			return Variant(arg_as<Transform>(p_value));
		case Variant::COLOR:
			return Variant(arg_as<Color>(p_value));
		case Variant::NODE_PATH:
			return Variant(arg_as<NodePath>(p_value));
		case Variant::_RID:
			return Variant(arg_as<::RID>(p_value));
		// When called from construct() the argument is not an object, since equal types were
		// returned earlier, so the outcome there is the null object.
		case Variant::OBJECT:
			// Only an object becomes an object; anything else is the null one.
			return p_value.get_type() == Variant::OBJECT ? p_value : Variant((Object *)nullptr);
		case Variant::DICTIONARY:
			return Variant(arg_as<Dictionary>(p_value));
		case Variant::ARRAY:
			return Variant(arg_as<Array>(p_value));
		case Variant::POOL_BYTE_ARRAY:
			return Variant(arg_as<PoolVector<uint8_t>>(p_value));
		case Variant::POOL_INT_ARRAY:
			return Variant(arg_as<PoolVector<int>>(p_value));
		case Variant::POOL_REAL_ARRAY:
			return Variant(arg_as<PoolVector<real_t>>(p_value));
		case Variant::POOL_STRING_ARRAY:
			return Variant(arg_as<PoolVector<String>>(p_value));
		case Variant::POOL_VECTOR2_ARRAY:
			return Variant(arg_as<PoolVector<Vector2>>(p_value));
		case Variant::POOL_VECTOR3_ARRAY:
			return Variant(arg_as<PoolVector<Vector3>>(p_value));
		case Variant::POOL_COLOR_ARRAY:
			return Variant(arg_as<PoolVector<Color>>(p_value));
		default:
			return Variant();
	}
}

// Tries the cheapest meaning first: no arguments give the default, one argument a copy or a
// conversion, and the rest goes to the registered constructors. p_strict affects only the
// one-argument conversion; the constructors check their types strictly either way.
Variant Variant::construct(Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	// Set to failure in advance, so the exits that find nothing to build report it without further
	// work. Each successful path must set CALL_OK itself.
	r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
	r_error.argument = 0;
	r_error.expected = NIL;
	FAIL_UNSIGNED_INDEX_V(p_type, VARIANT_MAX, Variant());
	if (p_argcount < 0 || (p_argcount > 0 && !p_args)) {
		p_argcount = 0;
	}

	if (p_argcount == 0) {
		r_error.error = CallError::CALL_OK;
		return default_value(p_type);
	}

	if (p_argcount == 1) {
		const Variant &arg = *p_args[0];
		// Comes before the conversion test, so that a value of the right type is passed on without
		// going through convert_value().
		if (arg.type == p_type) {
			r_error.error = CallError::CALL_OK;
			return arg;
		}
		// With p_strict off, one argument always ends here, so Quat from a Vector3 is converted
		// and does not reach ctor_quat_euler.
		if (!p_strict || can_convert(arg.type, p_type)) {
			r_error.error = CallError::CALL_OK;
			return convert_value(p_type, arg);
		}
		// Not a conversion: maybe a one-argument constructor (Quat(euler)).
	}

	// Defaults, copies and conversions above work without the registry; only constructors need it.
	if (!VariantCallRegistry::types) {
		return Variant();
	}
	const Vector<VariantCallRegistry::ConstructRecord> &ctors = VariantCallRegistry::types[p_type].constructors;
	for (int i = 0; i < ctors.size(); i++) {
		const VariantCallRegistry::ConstructRecord &c = ctors[i];
		// The count alone selects the record. If its types then do not fit, the call fails at once
		// and no other constructor is tried.
		if (c.arg_count != p_argcount) {
			continue;
		}
		// Strict on purpose: Vector2("a", 1) is a mistake, not a zero vector.
		for (int j = 0; j < c.arg_count; j++) {
			if (!can_convert_strict(p_args[j]->type, c.arg_types[j])) {
				r_error.error = CallError::CALL_ERROR_INVALID_ARGUMENT;
				// The zero-based position and the wanted type feed the message of
				// get_call_error_text().
				r_error.argument = j;
				r_error.expected = c.arg_types[j];
				return Variant();
			}
		}
		r_error.error = CallError::CALL_OK;
		Variant ret;
		c.func(ret, p_args);
		return ret;
	}
	// No constructor takes this many arguments, Vector2 with three for instance, so the
	// CALL_ERROR_INVALID_METHOD set at the top stands.
	return Variant();
}

// Lists the registered constructors only. The default value, the copy and the one-argument
// conversions also work in construct() but have no entry here.
void Variant::get_constructor_list(Type p_type, List<MethodInfo> *p_list) {
	FAIL_NULL(p_list);
	FAIL_UNSIGNED_INDEX_V(p_type, VARIANT_MAX, );
	if (!VariantCallRegistry::types) {
		return;
	}
	const Vector<VariantCallRegistry::ConstructRecord> &ctors = VariantCallRegistry::types[p_type].constructors;
	for (int i = 0; i < ctors.size(); i++) {
		const VariantCallRegistry::ConstructRecord &c = ctors[i];
		MethodInfo mi;
		// A constructor has no name of its own and is listed under the name of its type.
		mi.name = get_type_name(p_type);
		mi.return_val.type = p_type;
		for (int j = 0; j < c.arg_count; j++) {
			mi.arguments.push_back(PropertyInfo(c.arg_types[j], c.arg_names[j]));
		}
		p_list->push_back(mi);
	}
}

/* Constants */

void Variant::get_constants_for_type(Type p_type, List<StringName> *p_constants) {
	FAIL_NULL(p_constants);
	FAIL_UNSIGNED_INDEX_V(p_type, VARIANT_MAX, );
	if (!VariantCallRegistry::types) {
		return;
	}
	const VariantCallRegistry::TypeRecord &rec = VariantCallRegistry::types[p_type];
	for (int i = 0; i < rec.int_constants.order.size(); i++) {
		p_constants->push_back(rec.int_constants.order[i]);
	}
	for (int i = 0; i < rec.value_constants.order.size(); i++) {
		p_constants->push_back(rec.value_constants.order[i]);
	}
}

bool Variant::has_constant(Type p_type, const StringName &p_value) {
	FAIL_UNSIGNED_INDEX_V(p_type, VARIANT_MAX, false);
	if (!VariantCallRegistry::types) {
		return false;
	}
	const VariantCallRegistry::TypeRecord &rec = VariantCallRegistry::types[p_type];
	// The finds give pointers, so an integer constant whose value is 0 still counts as present.
	return rec.int_constants.find(p_value) || rec.value_constants.find(p_value);
}

// An unknown name gives -1, which could also be a real constant, so r_valid is the reliable
// answer. A type out of range gives Nil instead.
Variant Variant::get_constant_value(Type p_type, const StringName &p_value, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	FAIL_UNSIGNED_INDEX_V(p_type, VARIANT_MAX, Variant());
	if (!VariantCallRegistry::types) {
		return Variant(-1);
	}
	const VariantCallRegistry::TypeRecord &rec = VariantCallRegistry::types[p_type];
	if (const int32_t *v = rec.int_constants.find(p_value)) {
		if (r_valid) {
			*r_valid = true;
		}
		return Variant(*v);
	}
	if (const Variant *v = rec.value_constants.find(p_value)) {
		if (r_valid) {
			*r_valid = true;
		}
		return *v;
	}
	return Variant(-1);
}

/* Registration */

static void ctor_vector2(Variant &r_ret, const Variant **p_args) {
	// Like the other ctor_ functions, this reads p_args without checks. construct() has already
	// matched the count and tested that each argument converts strictly to its registered type, so
	// these functions must not be called around it.
	r_ret = Vector2(arg_as<real_t>(*p_args[0]), arg_as<real_t>(*p_args[1]));
}

static void ctor_rect2_vectors(Variant &r_ret, const Variant **p_args) {
	r_ret = Rect2(arg_as<Vector2>(*p_args[0]), arg_as<Vector2>(*p_args[1]));
}

static void ctor_rect2_reals(Variant &r_ret, const Variant **p_args) {
	r_ret = Rect2(arg_as<real_t>(*p_args[0]), arg_as<real_t>(*p_args[1]), arg_as<real_t>(*p_args[2]), arg_as<real_t>(*p_args[3]));
}

static void ctor_transform2d_rotation(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform2D(arg_as<real_t>(*p_args[0]), arg_as<Vector2>(*p_args[1]));
}

static void ctor_transform2d_axes(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform2D(arg_as<Vector2>(*p_args[0]), arg_as<Vector2>(*p_args[1]), arg_as<Vector2>(*p_args[2]));
}

static void ctor_vector3(Variant &r_ret, const Variant **p_args) {
	r_ret = Vector3(arg_as<real_t>(*p_args[0]), arg_as<real_t>(*p_args[1]), arg_as<real_t>(*p_args[2]));
}

static void ctor_plane_reals(Variant &r_ret, const Variant **p_args) {
	r_ret = Plane(arg_as<real_t>(*p_args[0]), arg_as<real_t>(*p_args[1]), arg_as<real_t>(*p_args[2]), arg_as<real_t>(*p_args[3]));
}

static void ctor_plane_points(Variant &r_ret, const Variant **p_args) {
	r_ret = Plane(arg_as<Vector3>(*p_args[0]), arg_as<Vector3>(*p_args[1]), arg_as<Vector3>(*p_args[2]));
}

static void ctor_plane_normal(Variant &r_ret, const Variant **p_args) {
	r_ret = Plane(arg_as<Vector3>(*p_args[0]), arg_as<real_t>(*p_args[1]));
}

static void ctor_quat_reals(Variant &r_ret, const Variant **p_args) {
	r_ret = Quat(arg_as<real_t>(*p_args[0]), arg_as<real_t>(*p_args[1]), arg_as<real_t>(*p_args[2]), arg_as<real_t>(*p_args[3]));
}

static void ctor_quat_axis_angle(Variant &r_ret, const Variant **p_args) {
	r_ret = Quat(arg_as<Vector3>(*p_args[0]), arg_as<real_t>(*p_args[1]));
}

// The only constructor with one argument. It is reached only in strict mode, after construct() has
// found that the value has no ordinary conversion to Quat.
static void ctor_quat_euler(Variant &r_ret, const Variant **p_args) {
	r_ret = Quat(arg_as<Vector3>(*p_args[0]));
}

static void ctor_color_rgba(Variant &r_ret, const Variant **p_args) {
	// Components are read as float rather than real_t, which the other constructors use for their
	// numbers.
	r_ret = Color(arg_as<float>(*p_args[0]), arg_as<float>(*p_args[1]), arg_as<float>(*p_args[2]), arg_as<float>(*p_args[3]));
}

static void ctor_color_rgb(Variant &r_ret, const Variant **p_args) {
	// Leaving out the alpha gives an opaque colour.
	r_ret = Color(arg_as<float>(*p_args[0]), arg_as<float>(*p_args[1]), arg_as<float>(*p_args[2]), 1.0f);
}

static void ctor_aabb(Variant &r_ret, const Variant **p_args) {
	r_ret = ::AABB(arg_as<Vector3>(*p_args[0]), arg_as<Vector3>(*p_args[1]));
}

static void ctor_basis_axes(Variant &r_ret, const Variant **p_args) {
	// The arguments are the axes, i.e. the columns.
	r_ret = Basis::from_axes(arg_as<Vector3>(*p_args[0]), arg_as<Vector3>(*p_args[1]), arg_as<Vector3>(*p_args[2]));
}

static void ctor_basis_axis_angle(Variant &r_ret, const Variant **p_args) {
	r_ret = Basis(arg_as<Vector3>(*p_args[0]), arg_as<real_t>(*p_args[1]));
}

static void ctor_transform_axes(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform(arg_as<Vector3>(*p_args[0]), arg_as<Vector3>(*p_args[1]), arg_as<Vector3>(*p_args[2]), arg_as<Vector3>(*p_args[3]));
}

static void ctor_transform_basis(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform(arg_as<Basis>(*p_args[0]), arg_as<Vector3>(*p_args[1]));
}

// Within a type, each constructor has a different number of arguments, for example 4, 2 and 1 for
// QUAT. Keep it so when adding one, because construct() chooses by count. The types listed here
// must also match what the ctor_ function reads.
static void register_constructors() {
	typedef VariantCallRegistry R;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type VEC2 = Variant::VECTOR2;
	const Variant::Type VEC3 = Variant::VECTOR3;

	R::add_constructor(Variant::VECTOR2, ctor_vector2, { { "x", REAL }, { "y", REAL } });

	R::add_constructor(Variant::RECT2, ctor_rect2_vectors, { { "position", VEC2 }, { "size", VEC2 } });
	R::add_constructor(Variant::RECT2, ctor_rect2_reals, { { "x", REAL }, { "y", REAL }, { "width", REAL }, { "height", REAL } });

	R::add_constructor(Variant::TRANSFORM2D, ctor_transform2d_rotation, { { "rotation", REAL }, { "position", VEC2 } });
	R::add_constructor(Variant::TRANSFORM2D, ctor_transform2d_axes, { { "x_axis", VEC2 }, { "y_axis", VEC2 }, { "origin", VEC2 } });

	R::add_constructor(Variant::VECTOR3, ctor_vector3, { { "x", REAL }, { "y", REAL }, { "z", REAL } });

	R::add_constructor(Variant::PLANE, ctor_plane_reals, { { "a", REAL }, { "b", REAL }, { "c", REAL }, { "d", REAL } });
	R::add_constructor(Variant::PLANE, ctor_plane_points, { { "v1", VEC3 }, { "v2", VEC3 }, { "v3", VEC3 } });
	R::add_constructor(Variant::PLANE, ctor_plane_normal, { { "normal", VEC3 }, { "d", REAL } });

	R::add_constructor(Variant::QUAT, ctor_quat_reals, { { "x", REAL }, { "y", REAL }, { "z", REAL }, { "w", REAL } });
	R::add_constructor(Variant::QUAT, ctor_quat_axis_angle, { { "axis", VEC3 }, { "angle", REAL } });
	R::add_constructor(Variant::QUAT, ctor_quat_euler, { { "euler", VEC3 } });

	R::add_constructor(Variant::COLOR, ctor_color_rgba, { { "r", REAL }, { "g", REAL }, { "b", REAL }, { "a", REAL } });
	R::add_constructor(Variant::COLOR, ctor_color_rgb, { { "r", REAL }, { "g", REAL }, { "b", REAL } });

	R::add_constructor(Variant::_AABB, ctor_aabb, { { "position", VEC3 }, { "size", VEC3 } });

	R::add_constructor(Variant::BASIS, ctor_basis_axes, { { "x_axis", VEC3 }, { "y_axis", VEC3 }, { "z_axis", VEC3 } });
	R::add_constructor(Variant::BASIS, ctor_basis_axis_angle, { { "axis", VEC3 }, { "phi", REAL } });

	R::add_constructor(Variant::TRANSFORM, ctor_transform_axes, { { "x_axis", VEC3 }, { "y_axis", VEC3 }, { "z_axis", VEC3 }, { "origin", VEC3 } });
	R::add_constructor(Variant::TRANSFORM, ctor_transform_basis, { { "basis", Variant::BASIS }, { "origin", VEC3 } });
}

static void register_constants() {
	typedef VariantCallRegistry R;

	// The axis numbers go into the integer table, so get_constant_value() returns them as
	// integers.
	R::add_int_constant(Variant::VECTOR2, "AXIS_X", Vector2::AXIS_X);
	R::add_int_constant(Variant::VECTOR2, "AXIS_Y", Vector2::AXIS_Y);
	R::add_value_constant(Variant::VECTOR2, "ZERO", Vector2(0, 0));
	R::add_value_constant(Variant::VECTOR2, "ONE", Vector2(1, 1));
	R::add_value_constant(Variant::VECTOR2, "INF", Vector2(Math_INF, Math_INF));
	R::add_value_constant(Variant::VECTOR2, "LEFT", Vector2(-1, 0));
	R::add_value_constant(Variant::VECTOR2, "RIGHT", Vector2(1, 0));
	// In 2D the y axis points down, so UP is -1 here, while the 3D UP below is +1.
	R::add_value_constant(Variant::VECTOR2, "UP", Vector2(0, -1));
	R::add_value_constant(Variant::VECTOR2, "DOWN", Vector2(0, 1));

	R::add_int_constant(Variant::VECTOR3, "AXIS_X", Vector3::AXIS_X);
	R::add_int_constant(Variant::VECTOR3, "AXIS_Y", Vector3::AXIS_Y);
	R::add_int_constant(Variant::VECTOR3, "AXIS_Z", Vector3::AXIS_Z);
	R::add_value_constant(Variant::VECTOR3, "ZERO", Vector3(0, 0, 0));
	R::add_value_constant(Variant::VECTOR3, "ONE", Vector3(1, 1, 1));
	R::add_value_constant(Variant::VECTOR3, "INF", Vector3(Math_INF, Math_INF, Math_INF));
	R::add_value_constant(Variant::VECTOR3, "LEFT", Vector3(-1, 0, 0));
	R::add_value_constant(Variant::VECTOR3, "RIGHT", Vector3(1, 0, 0));
	R::add_value_constant(Variant::VECTOR3, "UP", Vector3(0, 1, 0));
	R::add_value_constant(Variant::VECTOR3, "DOWN", Vector3(0, -1, 0));
	// Forward is the negative z direction, and BACK is its opposite.
	R::add_value_constant(Variant::VECTOR3, "FORWARD", Vector3(0, 0, -1));
	R::add_value_constant(Variant::VECTOR3, "BACK", Vector3(0, 0, 1));

	R::add_value_constant(Variant::TRANSFORM2D, "IDENTITY", Transform2D());
	// The numbers are the x axis (-1, 0), the y axis (0, 1) and the origin (0, 0), so the point
	// (3, 2) becomes (-3, 2).
	R::add_value_constant(Variant::TRANSFORM2D, "FLIP_X", Transform2D(-1, 0, 0, 1, 0, 0));
	R::add_value_constant(Variant::TRANSFORM2D, "FLIP_Y", Transform2D(1, 0, 0, -1, 0, 0));

	// Each matrix negates one coordinate: flip_x turns (2, 3, 4) into (-2, 3, 4). The transform
	// and basis constants share them, so the two sets agree.
	const Basis flip_x(-1, 0, 0, 0, 1, 0, 0, 0, 1);
	const Basis flip_y(1, 0, 0, 0, -1, 0, 0, 0, 1);
	const Basis flip_z(1, 0, 0, 0, 1, 0, 0, 0, -1);

	R::add_value_constant(Variant::TRANSFORM, "IDENTITY", Transform());
	R::add_value_constant(Variant::TRANSFORM, "FLIP_X", Transform(flip_x, Vector3()));
	R::add_value_constant(Variant::TRANSFORM, "FLIP_Y", Transform(flip_y, Vector3()));
	R::add_value_constant(Variant::TRANSFORM, "FLIP_Z", Transform(flip_z, Vector3()));

	R::add_value_constant(Variant::BASIS, "IDENTITY", Basis());
	R::add_value_constant(Variant::BASIS, "FLIP_X", flip_x);
	R::add_value_constant(Variant::BASIS, "FLIP_Y", flip_y);
	R::add_value_constant(Variant::BASIS, "FLIP_Z", flip_z);

	// Each plane passes through the origin and is named after the two axes it contains, not its
	// normal: PLANE_YZ has the normal (1, 0, 0).
	R::add_value_constant(Variant::PLANE, "PLANE_YZ", Plane(1, 0, 0, 0));
	R::add_value_constant(Variant::PLANE, "PLANE_XZ", Plane(0, 1, 0, 0));
	R::add_value_constant(Variant::PLANE, "PLANE_XY", Plane(0, 0, 1, 0));

	// The fourth number is w, and a rotation by zero has w = 1 with the rest 0.
	R::add_value_constant(Variant::QUAT, "IDENTITY", Quat(0, 0, 0, 1));

	// The named-colour table is the colour type's own (Color::named reads
	// it too), so the constants cannot drift from the lookups.
	for (int i = 0; i < Color::get_named_color_count(); i++) {
		// The converted text has to live in a variable, because get_data() points into it and is
		// read on the next line.
		CharString name = Color::get_named_color_name(i).ascii();
		R::add_value_constant(Variant::COLOR, name.get_data(), Color::get_named_color(i));
	}
}

void Variant::register_variant_methods() {
	if (VariantCallRegistry::types) {
		return; // Already built: registration is a one-time start-up step.
	}
	// Has to come before the three registration steps, since the add_ functions refuse to store
	// anything while the pointer is null.
	VariantCallRegistry::types = znew_arr<VariantCallRegistry::TypeRecord>(VARIANT_MAX);
	FAIL_NULL_MSG(VariantCallRegistry::types, "Out of memory.");
	VariantCallRegistry::register_methods();
	register_constructors();
	register_constants();
}

// Frees the records with the names, defaults and constants in them. A second call does nothing.
void Variant::unregister_variant_methods() {
	if (!VariantCallRegistry::types) {
		return;
	}
	zdelete_arr(VariantCallRegistry::types);
	// Resetting the pointer lets the lookups see that the table is gone, and lets a later
	// register_variant_methods() build it again.
	VariantCallRegistry::types = nullptr;
}
