// MethodBind: a native member function made callable with Variant arguments.
//
// One template (MethodBindT) is instantiated per bound signature: it knows
// the argument count, whether the method is const and returns a value, and
// converts each argument to its parameter type. Binds never check argument
// counts or types: a missing argument takes the bound default for its
// position and then Nil, extra arguments are ignored, and every conversion is
// total (a value of the wrong type becomes that type's zero; a missing one
// with no default is the parameter type's zero). Defaults are
// stored from the last argument backwards, so default i belongs to argument
// argument_count - 1 - i.
//
// ptrcall is the same call without boxing: each entry of p_args points to a
// value of the parameter's plain type (const and reference stripped; for an
// object parameter, to the pointer), and r_ret, when not null, to a
// constructed value of the plain return type, which is assigned.
//
// MethodBindVarArg hands the argument list unchanged to a handler that sets
// the call error itself.
#pragma once

#include "core/object/object.h"

#include <type_traits>
#include <utility>

template <class T>
class Ref;

template <class T>
struct zv_is_ref : std::false_type {};
template <class T>
struct zv_is_ref<Ref<T>> : std::true_type {
	typedef T type;
};

template <class T>
using zv_plain_t = std::remove_cv_t<std::remove_reference_t<T>>;

// Variant type tag of a native parameter or return type (NIL for Variant
// itself and for void).
template <class T>
constexpr Variant::Type zv_variant_type_of() {
	using D = zv_plain_t<T>;
	if constexpr (std::is_void_v<D> || std::is_same_v<D, Variant>) {
		return Variant::NIL;
	} else if constexpr (std::is_same_v<D, bool>) {
		return Variant::BOOL;
	} else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
		return Variant::INT;
	} else if constexpr (std::is_floating_point_v<D>) {
		return Variant::REAL;
	} else if constexpr (std::is_same_v<D, String> || std::is_same_v<D, StringName>) {
		return Variant::STRING;
	} else if constexpr (std::is_same_v<D, Vector2>) {
		return Variant::VECTOR2;
	} else if constexpr (std::is_same_v<D, Rect2>) {
		return Variant::RECT2;
	} else if constexpr (std::is_same_v<D, Vector3>) {
		return Variant::VECTOR3;
	} else if constexpr (std::is_same_v<D, Transform2D>) {
		return Variant::TRANSFORM2D;
	} else if constexpr (std::is_same_v<D, Plane>) {
		return Variant::PLANE;
	} else if constexpr (std::is_same_v<D, Quat>) {
		return Variant::QUAT;
	} else if constexpr (std::is_same_v<D, ::AABB>) {
		return Variant::_AABB;
	} else if constexpr (std::is_same_v<D, Basis>) {
		return Variant::BASIS;
	} else if constexpr (std::is_same_v<D, Transform>) {
		return Variant::TRANSFORM;
	} else if constexpr (std::is_same_v<D, Color>) {
		return Variant::COLOR;
	} else if constexpr (std::is_same_v<D, NodePath>) {
		return Variant::NODE_PATH;
	} else if constexpr (std::is_same_v<D, ::RID>) {
		return Variant::_RID;
	} else if constexpr (std::is_pointer_v<D>) {
		return Variant::OBJECT;
	} else if constexpr (zv_is_ref<D>::value) {
		return Variant::OBJECT;
	} else if constexpr (std::is_same_v<D, Dictionary>) {
		return Variant::DICTIONARY;
	} else if constexpr (std::is_same_v<D, Array> || std::is_same_v<D, Vector<Variant>>) {
		return Variant::ARRAY;
	} else if constexpr (std::is_same_v<D, PoolByteArray> || std::is_same_v<D, Vector<uint8_t>>) {
		return Variant::POOL_BYTE_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolIntArray> || std::is_same_v<D, Vector<int>>) {
		return Variant::POOL_INT_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolRealArray> || std::is_same_v<D, Vector<real_t>>) {
		return Variant::POOL_REAL_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolStringArray> || std::is_same_v<D, Vector<String>> || std::is_same_v<D, Vector<StringName>>) {
		return Variant::POOL_STRING_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolVector2Array> || std::is_same_v<D, Vector<Vector2>>) {
		return Variant::POOL_VECTOR2_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolVector3Array> || std::is_same_v<D, Vector<Vector3>>) {
		return Variant::POOL_VECTOR3_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolColorArray> || std::is_same_v<D, Vector<Color>>) {
		return Variant::POOL_COLOR_ARRAY;
	} else {
		return Variant::NIL;
	}
}

// Description of a parameter or return type (object types carry their class).
template <class T>
PropertyInfo zv_type_property_info() {
	using D = zv_plain_t<T>;
	PropertyInfo pi;
	pi.type = zv_variant_type_of<T>();
	if constexpr (std::is_pointer_v<D>) {
		using O = std::remove_cv_t<std::remove_pointer_t<D>>;
		if constexpr (std::is_base_of_v<Object, O>) {
			pi.class_name = O::get_class_static_name();
		}
	} else if constexpr (zv_is_ref<D>::value) {
		pi.class_name = zv_is_ref<D>::type::get_class_static_name();
	} else if constexpr (std::is_same_v<D, Variant>) {
		pi.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
	}
	return pi;
}

// Total conversion of an argument to a parameter type.
template <class P>
struct ZvArgCast {
	using D = zv_plain_t<P>;

	static _FORCE_INLINE_ D cast(const Variant &p_value) {
		if constexpr (std::is_same_v<D, Variant>) {
			return p_value;
		} else if constexpr (std::is_enum_v<D>) {
			return (D)p_value.operator int64_t();
		} else if constexpr (std::is_pointer_v<D>) {
			using O = std::remove_cv_t<std::remove_pointer_t<D>>;
			return Object::cast_to<O>(p_value.operator Object *());
		} else if constexpr (requires { p_value.operator D(); }) {
			// Call the conversion by name: several of Variant's conversions
			// could otherwise reach types with more than one constructor.
			return p_value.operator D();
		} else {
			return D(p_value);
		}
	}
};

template <class R>
_FORCE_INLINE_ Variant zv_wrap_return(const R &p_value) {
	using D = zv_plain_t<R>;
	if constexpr (std::is_enum_v<D>) {
		return Variant((int64_t)p_value);
	} else if constexpr (std::is_pointer_v<D>) {
		return Variant((const Object *)p_value);
	} else {
		return Variant(p_value);
	}
}

template <class P>
struct ZvPtrArg {
	using D = zv_plain_t<P>;
	static _FORCE_INLINE_ D &get(const void *p_ptr) { return *const_cast<D *>(reinterpret_cast<const D *>(p_ptr)); }
	template <class V>
	static _FORCE_INLINE_ void set(void *p_ptr, V &&p_value) { *reinterpret_cast<D *>(p_ptr) = std::forward<V>(p_value); }
};

class MethodBind {
	int method_id;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	StringName name;
	StringName instance_class;
	Vector<Variant> default_arguments; // Last argument first.
	int default_argument_count = 0;
	int argument_count = 0;
	bool _const = false;
	bool _returns = false;
	Vector<StringName> arg_names;

protected:
	void _set_const(bool p_const) { _const = p_const; }
	void _set_returns(bool p_returns) { _returns = p_returns; }
	void set_argument_count(int p_count) { argument_count = p_count; }

	// The stored default of argument p_index, or null when it has none.
	_FORCE_INLINE_ const Variant *_get_default(int p_index) const {
		int def = argument_count - p_index - 1;
		return (def >= 0 && def < default_argument_count) ? &default_arguments.ptr()[def] : nullptr;
	}

public:
	virtual ~MethodBind();
	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
	virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) = 0;
	// Type of argument p_arg; -1 is the return type.
	virtual Variant::Type _gen_argument_type(int p_arg) const = 0;
	virtual StringName get_instance_class() const { return instance_class; }
	virtual PropertyInfo _gen_argument_type_info(int p_arg) const = 0;
	virtual bool is_vararg() const { return false; }

	void set_instance_class(const StringName &p_class) { instance_class = p_class; }
	void set_name(const StringName &p_name) { name = p_name; }
	const StringName &get_name() const { return name; }
	int get_method_id() const { return method_id; }
	int get_argument_count() const { return argument_count; }
	bool is_const() const { return _const; }
	bool has_return() const { return _returns; }
	void set_hint_flags(uint32_t p_hint) { hint_flags = p_hint; }
	uint32_t get_hint_flags() const { return hint_flags | (is_const() ? METHOD_FLAG_CONST : 0) | (is_vararg() ? METHOD_FLAG_VARARG : 0); }

	// Defaults in storage order (last argument first).
	void set_default_arguments(const Vector<Variant> &p_defargs);
	const Vector<Variant> &get_default_arguments() const { return default_arguments; }
	int get_default_argument_count() const { return default_argument_count; }
	// p_arg counts from the first argument.
	bool has_default_argument(int p_arg) const;
	Variant get_default_argument(int p_arg) const;

	Variant::Type get_argument_type(int p_argument) const { return _gen_argument_type(p_argument); }
	PropertyInfo get_argument_info(int p_argument) const;
	PropertyInfo get_return_info() const { return _gen_argument_type_info(-1); }
	void set_argument_names(const Vector<StringName> &p_names) { arg_names = p_names; }
	const Vector<StringName> &get_argument_names() const { return arg_names; }
	// The description scripts and tools see.
	MethodInfo get_method_info() const;

	MethodBind();
};

template <class T, bool CONST, class R, class... P>
class MethodBindT final : public MethodBind {
public:
	using Method = std::conditional_t<CONST, R (T::*)(P...) const, R (T::*)(P...)>;
	static constexpr int ARGC = (int)sizeof...(P);

private:
	Method method;

	// The caller's argument, else the stored default, else the parameter
	// type's zero (what Nil converts to: 0, an empty string, a null object).
	template <class A>
	_FORCE_INLINE_ zv_plain_t<A> _arg(int p_index, const Variant **p_args, int p_argcount) const {
		if (p_index < p_argcount) {
			return ZvArgCast<A>::cast(*p_args[p_index]);
		}
		const Variant *def = _get_default(p_index);
		if (def) {
			return ZvArgCast<A>::cast(*def);
		}
		return zv_plain_t<A>();
	}

	template <size_t... I>
	_FORCE_INLINE_ Variant _call(T *p_instance, const Variant **p_args, int p_argcount, std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(_arg<P>((int)I, p_args, p_argcount)...);
			return Variant();
		} else {
			return zv_wrap_return<R>((p_instance->*method)(_arg<P>((int)I, p_args, p_argcount)...));
		}
	}

	template <size_t... I>
	_FORCE_INLINE_ void _ptrcall(T *p_instance, const void **p_args, void *r_ret, std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(ZvPtrArg<P>::get(p_args[I])...);
		} else if (r_ret) {
			ZvPtrArg<R>::set(r_ret, (p_instance->*method)(ZvPtrArg<P>::get(p_args[I])...));
		} else {
			(p_instance->*method)(ZvPtrArg<P>::get(p_args[I])...);
		}
	}

public:
	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		if (unlikely(!p_object)) {
			r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return _call(static_cast<T *>(p_object), p_args, p_arg_count, std::index_sequence_for<P...>{});
	}

	void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		FAIL_NULL(p_object);
		_ptrcall(static_cast<T *>(p_object), p_args, r_ret, std::index_sequence_for<P...>{});
	}

	Variant::Type _gen_argument_type(int p_arg) const override {
		static constexpr Variant::Type types[ARGC + 1] = { zv_variant_type_of<R>(), zv_variant_type_of<P>()... };
		if (p_arg < -1 || p_arg >= ARGC) {
			return Variant::NIL;
		}
		return types[p_arg + 1];
	}

	PropertyInfo _gen_argument_type_info(int p_arg) const override {
		static PropertyInfo (*const infos[ARGC + 1])() = { &zv_type_property_info<R>, &zv_type_property_info<P>... };
		if (p_arg < -1 || p_arg >= ARGC) {
			return PropertyInfo();
		}
		return infos[p_arg + 1]();
	}

	explicit MethodBindT(Method p_method) :
			method(p_method) {
		set_instance_class(T::get_class_static_name());
		set_argument_count(ARGC);
		_set_const(CONST);
		_set_returns(!std::is_void_v<R>);
	}
};

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	using B = MethodBindT<T, false, R, P...>;
	return znew(B(p_method));
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	using B = MethodBindT<T, true, R, P...>;
	return znew(B(p_method));
}

template <class T>
class MethodBindVarArg final : public MethodBind {
public:
	typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

private:
	NativeCall call_method = nullptr;
	MethodInfo arguments;
	Vector<PropertyInfo> argument_infos;

public:
	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		if (unlikely(!p_object)) {
			r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return (static_cast<T *>(p_object)->*call_method)(p_args, p_arg_count, r_error);
	}

	void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		FAIL_MSG("Variadic methods have no unboxed call: use call().");
	}

	Variant::Type _gen_argument_type(int p_arg) const override {
		if (p_arg < 0) {
			return arguments.return_val.type;
		}
		return p_arg < argument_infos.size() ? argument_infos[p_arg].type : Variant::NIL;
	}

	PropertyInfo _gen_argument_type_info(int p_arg) const override {
		if (p_arg < 0) {
			return arguments.return_val;
		}
		return p_arg < argument_infos.size() ? argument_infos[p_arg] : PropertyInfo();
	}

	bool is_vararg() const override { return true; }

	// The declared (named) arguments; any number may follow them.
	void set_method_info(const MethodInfo &p_info, bool p_return_nil_is_variant) {
		arguments = p_info;
		if (p_return_nil_is_variant) {
			arguments.return_val.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
		}
		argument_infos.clear();
		Vector<StringName> names;
		for (const typename List<PropertyInfo>::Element *E = p_info.arguments.front(); E; E = E->next()) {
			argument_infos.push_back(E->get());
			names.push_back(E->get().name);
		}
		set_argument_names(names);
		set_argument_count(argument_infos.size());
		_set_returns(true);
	}

	void set_method(NativeCall p_method) { call_method = p_method; }
};

template <class T>
MethodBind *create_vararg_method_bind(typename MethodBindVarArg<T>::NativeCall p_method, const MethodInfo &p_info, bool p_return_nil_is_variant) {
	MethodBindVarArg<T> *a = znew(MethodBindVarArg<T>);
	a->set_instance_class(T::get_class_static_name());
	a->set_method(p_method);
	a->set_method_info(p_info, p_return_nil_is_variant);
	return a;
}
