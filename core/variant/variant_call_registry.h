// The per-type tables behind Variant::call, Variant::construct and the type
// constants, and the templates that turn a C++ method of a value type into a
// record of those tables. Internal to core/variant_call*.cpp.
//
// Filled once on the main thread by Variant::register_variant_methods() and
// read-only afterwards, so lookups take no lock. A method is found with one
// probe of a hash table keyed by the StringName's entry pointer.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/hashfuncs.h"
#include "core/variant/variant.h"
#include "core/variant/variant_internal.h"

#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

struct VariantCallRegistry {
	static constexpr int MAX_ARGS = 5;

	// p_self is the receiver itself: methods that are not const change it.
	// p_args always holds arg_count valid pointers (defaults filled in).
	typedef void (*Method)(Variant *r_ret, Variant &p_self, const Variant **p_args);
	typedef void (*Constructor)(Variant &r_ret, const Variant **p_args);

	struct FuncRecord {
		// The fields the dispatch reads come first.
		Method func = nullptr;
		int arg_count = 0;
		Vector<Variant> default_args; // Aligned to the last arguments.
		Vector<Variant::Type> arg_types; // NIL: any value.
		Vector<StringName> arg_names;
		Variant::Type return_type = Variant::NIL; // NIL with returns: any value.
		bool returns = false;
		bool is_const = false;
	};

	struct ConstructRecord {
		Constructor func = nullptr;
		int arg_count = 0;
		Vector<Variant::Type> arg_types;
		Vector<StringName> arg_names;
	};

	// Names are interned, so the entry address identifies them; hashing it
	// avoids reading the entry at all.
	struct NamePtrHasher {
		static _FORCE_INLINE_ uint32_t hash(const StringName &p_name) {
			return hash_one_uint64((uint64_t)(uintptr_t)p_name.data_unique_pointer());
		}
	};

	template <class T>
	struct NamedTable {
		HashMap<StringName, T, NamePtrHasher> map;
		Vector<StringName> order; // Registration order, for listings.

		const T *find(const StringName &p_name) const { return map.getptr(p_name); }
		void add(const StringName &p_name, const T &p_value) {
			if (!map.has(p_name)) {
				order.push_back(p_name);
			}
			map.set(p_name, p_value);
		}
	};

	struct TypeRecord {
		NamedTable<FuncRecord> functions;
		Vector<ConstructRecord> constructors;
		NamedTable<int32_t> int_constants;
		NamedTable<Variant> value_constants;
	};

	// Variant::VARIANT_MAX records while registered, null otherwise.
	static TypeRecord *types;

	static void add_function(Variant::Type p_type, const char *p_name, const FuncRecord &p_record);
	static void add_constructor(Variant::Type p_type, Constructor p_func, std::initializer_list<std::pair<const char *, Variant::Type>> p_args);
	static void add_int_constant(Variant::Type p_type, const char *p_name, int32_t p_value);
	static void add_value_constant(Variant::Type p_type, const char *p_name, const Variant &p_value);

	// variant_call_methods.cpp: the built-in methods of every value type.
	static void register_methods();
};

namespace variant_call {

template <class>
inline constexpr bool always_false = false;

// The Variant type that carries a C++ value of type T.
template <class T>
constexpr Variant::Type type_of() {
	using U = std::remove_cv_t<std::remove_reference_t<T>>;
	if constexpr (std::is_same_v<U, Variant>) {
		return Variant::NIL;
	} else if constexpr (std::is_same_v<U, bool>) {
		return Variant::BOOL;
	} else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
		return Variant::INT;
	} else if constexpr (std::is_floating_point_v<U>) {
		return Variant::REAL;
	} else if constexpr (std::is_same_v<U, String> || std::is_same_v<U, StringName>) {
		return Variant::STRING;
	} else if constexpr (std::is_same_v<U, Vector2>) {
		return Variant::VECTOR2;
	} else if constexpr (std::is_same_v<U, Rect2>) {
		return Variant::RECT2;
	} else if constexpr (std::is_same_v<U, Vector3>) {
		return Variant::VECTOR3;
	} else if constexpr (std::is_same_v<U, Transform2D>) {
		return Variant::TRANSFORM2D;
	} else if constexpr (std::is_same_v<U, Plane>) {
		return Variant::PLANE;
	} else if constexpr (std::is_same_v<U, Quat>) {
		return Variant::QUAT;
	} else if constexpr (std::is_same_v<U, ::AABB>) {
		return Variant::_AABB;
	} else if constexpr (std::is_same_v<U, Basis>) {
		return Variant::BASIS;
	} else if constexpr (std::is_same_v<U, Transform>) {
		return Variant::TRANSFORM;
	} else if constexpr (std::is_same_v<U, Color>) {
		return Variant::COLOR;
	} else if constexpr (std::is_same_v<U, NodePath>) {
		return Variant::NODE_PATH;
	} else if constexpr (std::is_same_v<U, ::RID>) {
		return Variant::_RID;
	} else if constexpr (std::is_same_v<U, Object *>) {
		return Variant::OBJECT;
	} else if constexpr (std::is_same_v<U, Dictionary>) {
		return Variant::DICTIONARY;
	} else if constexpr (std::is_same_v<U, Array>) {
		return Variant::ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<uint8_t>> || std::is_same_v<U, Vector<uint8_t>>) {
		return Variant::POOL_BYTE_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<int>> || std::is_same_v<U, Vector<int>>) {
		return Variant::POOL_INT_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<real_t>> || std::is_same_v<U, Vector<real_t>>) {
		return Variant::POOL_REAL_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<String>> || std::is_same_v<U, Vector<String>>) {
		return Variant::POOL_STRING_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<Vector2>> || std::is_same_v<U, Vector<Vector2>>) {
		return Variant::POOL_VECTOR2_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<Vector3>> || std::is_same_v<U, Vector<Vector3>>) {
		return Variant::POOL_VECTOR3_ARRAY;
	} else if constexpr (std::is_same_v<U, PoolVector<Color>> || std::is_same_v<U, Vector<Color>>) {
		return Variant::POOL_COLOR_ARRAY;
	} else {
		static_assert(always_false<U>, "no Variant type carries this C++ type");
		return Variant::NIL;
	}
}

// Reads an argument through the total conversions: a wrong type converts
// silently. Copy-initialisation is used on purpose: it considers only the
// Variant's conversion operators, never the explicit constructors of T
// (Basis has explicit ones from Quat and Vector3 that would compete).
template <class T>
_FORCE_INLINE_ T arg_as(const Variant &p_value) {
	if constexpr (std::is_same_v<T, Variant>) {
		return p_value;
	} else if constexpr (std::is_enum_v<T>) {
		return (T)(int)p_value;
	} else {
		T v = p_value;
		return v;
	}
}

template <class T>
struct IsPool : std::false_type {};
template <class T>
struct IsPool<PoolVector<T>> : std::true_type {};

// What a bindable function looks like: a member function of the value type
// (const or not), or a free function whose first parameter is the receiver
// (const T & for a const method, T & for one that changes the receiver).
template <class F>
struct MethodTraits;

template <class T, class R, class... P>
struct MethodTraits<R (T::*)(P...) const> {
	using Self = T;
	using Ret = R;
	using Args = std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...>;
	static constexpr bool MEMBER = true;
	static constexpr bool CONST = true;
};

template <class T, class R, class... P>
struct MethodTraits<R (T::*)(P...)> {
	using Self = T;
	using Ret = R;
	using Args = std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...>;
	static constexpr bool MEMBER = true;
	static constexpr bool CONST = false;
};

template <class T, class R, class... P>
struct MethodTraits<R (*)(const T &, P...)> {
	using Self = T;
	using Ret = R;
	using Args = std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...>;
	static constexpr bool MEMBER = false;
	static constexpr bool CONST = true;
};

template <class T, class R, class... P>
struct MethodTraits<R (*)(T &, P...)> {
	using Self = T;
	using Ret = R;
	using Args = std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...>;
	static constexpr bool MEMBER = false;
	static constexpr bool CONST = false;
};

// The native function of one bound method, and its record.
template <auto M>
struct Binder {
	using Traits = MethodTraits<decltype(M)>;
	using Self = typename Traits::Self;
	using Ret = typename Traits::Ret;
	using Args = typename Traits::Args;
	static constexpr int ARGC = (int)std::tuple_size_v<Args>;
	static_assert(ARGC <= VariantCallRegistry::MAX_ARGS, "built-in methods take at most five arguments");

	template <class... A>
	static _FORCE_INLINE_ Ret _invoke(Self &p_self, A &&...p_args) {
		if constexpr (Traits::MEMBER) {
			return (p_self.*M)(std::forward<A>(p_args)...);
		} else {
			return M(p_self, std::forward<A>(p_args)...);
		}
	}

	// A member method of a value held in the payload runs on the payload
	// itself: no copy of the receiver out and back. Free-function wrappers
	// (some call back into scripts, which may reassign the receiver's
	// variable) keep working on a copy.
	static constexpr bool IN_PLACE = Traits::MEMBER && VariantPayload<Self>::IN_PLACE;

	template <size_t... I>
	static _FORCE_INLINE_ void _call_const(Variant *r_ret, const Variant &p_variant, const Variant **p_args, std::index_sequence<I...>) {
		if constexpr (IN_PLACE) {
			Self *payload = VariantInternal::get_payload<Self>(const_cast<Variant &>(p_variant));
			if (payload) {
				if constexpr (std::is_void_v<Ret>) {
					_invoke(*payload, arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...);
					if (r_ret) {
						*r_ret = Variant();
					}
				} else {
					// Into a temporary: r_ret may be the receiver.
					Variant ret = Variant(_invoke(*payload, arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...));
					if (r_ret) {
						*r_ret = std::move(ret);
					}
				}
				return;
			}
		}
		Self self = p_variant;
		if constexpr (std::is_void_v<Ret>) {
			_invoke(self, arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...);
			if (r_ret) {
				*r_ret = Variant();
			}
		} else {
			if (r_ret) {
				*r_ret = Variant(_invoke(self, arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...));
			} else {
				(void)_invoke(self, arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...);
			}
		}
	}

	template <size_t... I>
	static _FORCE_INLINE_ void _call_mutating(Variant *r_ret, Variant &p_variant, const Variant **p_args, std::index_sequence<I...>) {
		// The arguments are read before the receiver is touched: one of them
		// may be the receiver itself (a.append_array(a)).
		Args args(arg_as<std::tuple_element_t<I, Args>>(*p_args[I])...);
		if constexpr (IN_PLACE) {
			Self *payload = VariantInternal::get_payload<Self>(p_variant);
			if (payload) {
				if constexpr (std::is_void_v<Ret>) {
					_invoke(*payload, std::get<I>(args)...);
					if (r_ret) {
						*r_ret = Variant();
					}
				} else {
					Variant ret = Variant(_invoke(*payload, std::get<I>(args)...));
					if (r_ret) {
						*r_ret = std::move(ret);
					}
				}
				return;
			}
		}
		Self self = p_variant;
		if constexpr (IsPool<Self>::value) {
			// Drop the receiver's own reference, or the first write would
			// copy the whole buffer to break a sharing that is only ours.
			p_variant = Variant();
		}
		if constexpr (std::is_void_v<Ret>) {
			_invoke(self, std::get<I>(args)...);
			_store(p_variant, self);
			if (r_ret) {
				*r_ret = Variant();
			}
		} else {
			Variant ret = Variant(_invoke(self, std::get<I>(args)...));
			_store(p_variant, self);
			if (r_ret) {
				*r_ret = ret;
			}
		}
	}

	static _FORCE_INLINE_ void _store(Variant &p_variant, const Self &p_self) {
		// Arrays and dictionaries are handles: the change is already in the
		// shared container.
		if constexpr (!std::is_same_v<Self, Array> && !std::is_same_v<Self, Dictionary>) {
			p_variant = Variant(p_self);
		}
	}

	static void call(Variant *r_ret, Variant &p_variant, const Variant **p_args) {
		if constexpr (Traits::CONST) {
			_call_const(r_ret, p_variant, p_args, std::make_index_sequence<ARGC>());
		} else {
			_call_mutating(r_ret, p_variant, p_args, std::make_index_sequence<ARGC>());
		}
	}

	template <size_t... I>
	static void _fill_types(Vector<Variant::Type> &r_types, std::index_sequence<I...>) {
		(r_types.push_back(type_of<std::tuple_element_t<I, Args>>()), ...);
	}

	static VariantCallRegistry::FuncRecord make_record(std::initializer_list<const char *> p_arg_names, const Vector<Variant> &p_defaults) {
		VariantCallRegistry::FuncRecord rec;
		rec.func = &call;
		rec.arg_count = ARGC;
		rec.is_const = Traits::CONST;
		rec.returns = !std::is_void_v<Ret>;
		if constexpr (!std::is_void_v<Ret>) {
			rec.return_type = type_of<Ret>();
		}
		_fill_types(rec.arg_types, std::make_index_sequence<ARGC>());
		for (const char *name : p_arg_names) {
			rec.arg_names.push_back(StringName(name));
		}
		rec.default_args = p_defaults;
		return rec;
	}
};

} // namespace variant_call
