// Variant::evaluate: every arithmetic, comparison, bitwise, logical and
// containment operator of the script language over every pair of value
// types, and the operators' printable names.
//
// Dispatch is one table indexed by operator and both operand types. Each
// entry is a small evaluator: the pairs scripts compute most (two ints, two
// numbers, two Vector2s) have one per operator that reads the payloads and
// does nothing else; every other pair goes to the operator's general
// evaluator, which switches on the types. Callers that run the same
// operation many times (the script interpreter) look the evaluator up once
// with get_operator_evaluator() and call it directly.
//
// Numbers, vectors and the other small types are read from and written to the
// payload directly, so they allocate nothing. An invalid pair clears r_valid
// and leaves r_ret alone; the caller reports it. Only `in` always answers
// (false when the pair is invalid).
//
// Integer arithmetic wraps around in 64-bit two's complement. It is done on
// unsigned values, where overflow is defined; the two quotients that have no
// 64-bit answer (INT64_MIN / -1 and its remainder) wrap too instead of
// trapping the processor, and a zero divisor makes the pair invalid.
#include "core/variant/variant.h"

#include "core/variant/variant_object_glue.h"

#include <new>

namespace {

const char *const OPERATOR_NAMES[Variant::OP_MAX] = {
	"==",
	"!=",
	"<",
	"<=",
	">",
	">=",
	"+",
	"-",
	"*",
	"/",
	"- (negation)",
	"+ (positive)",
	"%",
	"+ (concatenation)",
	"<<",
	">>",
	"&",
	"|",
	"^",
	"~",
	"and",
	"or",
	"xor",
	"not",
	"in",
};

// Writes a result over r_ret. The value arrives by copy on purpose: r_ret may
// be one of the operands, whose payload is gone once r_ret is cleared.
template <class T>
_FORCE_INLINE_ void set_result(Variant &r_ret, T p_value) {
	r_ret.clear();
	new (&r_ret) Variant(p_value);
}

_FORCE_INLINE_ bool is_number(Variant::Type p_type) {
	return p_type == Variant::INT || p_type == Variant::REAL;
}

_FORCE_INLINE_ int64_t wrap_add(int64_t p_a, int64_t p_b) {
	return (int64_t)((uint64_t)p_a + (uint64_t)p_b);
}

_FORCE_INLINE_ int64_t wrap_sub(int64_t p_a, int64_t p_b) {
	return (int64_t)((uint64_t)p_a - (uint64_t)p_b);
}

_FORCE_INLINE_ int64_t wrap_mul(int64_t p_a, int64_t p_b) {
	return (int64_t)((uint64_t)p_a * (uint64_t)p_b);
}

// p_b must not be 0. Dividing by -1 is negation, which wraps INT64_MIN onto
// itself; the hardware division would trap on exactly that pair.
_FORCE_INLINE_ int64_t wrap_div(int64_t p_a, int64_t p_b) {
	if (p_b == -1) {
		return (int64_t)(0 - (uint64_t)p_a);
	}
	return p_a / p_b;
}

// p_b must not be 0. The remainder takes the sign of p_a, as C++'s does;
// anything modulo -1 is 0 (INT64_MIN % -1 would trap like the division).
_FORCE_INLINE_ int64_t wrap_mod(int64_t p_a, int64_t p_b) {
	if (p_b == -1) {
		return 0;
	}
	return p_a % p_b;
}

// A new array: the left elements, then the right ones. False when the result
// would not fit (the operands are never touched).
bool concat_arrays(const Array &p_a, const Array &p_b, Array &r_result) {
	const int na = p_a.size();
	const int nb = p_b.size();
	if ((int64_t)na + (int64_t)nb > (int64_t)INT32_MAX) {
		return false;
	}
	if (r_result.resize(na + nb) != OK) {
		return false;
	}
	for (int i = 0; i < na; i++) {
		r_result[i] = p_a[i];
	}
	for (int i = 0; i < nb; i++) {
		r_result[na + i] = p_b[i];
	}
	return true;
}

// A copy of the left pool array with the right one appended.
template <class T>
bool concat_pools(const PoolVector<T> &p_a, const PoolVector<T> &p_b, PoolVector<T> &r_result) {
	const int na = p_a.size();
	const int nb = p_b.size();
	if ((int64_t)na + (int64_t)nb > (int64_t)INT32_MAX) {
		return false;
	}
	r_result = p_a;
	r_result.append_array(p_b);
	// append_array reports an allocation failure but cannot return it.
	return r_result.size() == na + nb;
}

template <class T>
bool pool_has(const PoolVector<T> &p_pool, const T &p_value) {
	typename PoolVector<T>::Read r = p_pool.read();
	const T *elems = r.ptr();
	for (int i = 0; i < r.size(); i++) {
		if (elems[i] == p_value) {
			return true;
		}
	}
	return false;
}

// Byte and int elements are widened rather than the value narrowed, so 257
// is not found in a byte array holding 1.
template <class T>
bool pool_has_integer(const PoolVector<T> &p_pool, int64_t p_value) {
	typename PoolVector<T>::Read r = p_pool.read();
	const T *elems = r.ptr();
	for (int i = 0; i < r.size(); i++) {
		if ((int64_t)elems[i] == p_value) {
			return true;
		}
	}
	return false;
}

bool object_has(Object *p_object, const Variant &p_key) {
	bool valid = false;
	if (p_key.get_type() == Variant::STRING) {
		variant_object_get(p_object, StringName(p_key.operator String()), &valid);
	} else {
		variant_object_getvar(p_object, p_key, &valid);
	}
	return valid;
}


typedef Variant::OperatorEvaluator Evaluator;

} // namespace

// The operators' evaluators. A class so that they may read the payloads, as
// Variant's own members do.
class VariantOperators {
	typedef Variant::Type Type;

	template <class T>
	static _FORCE_INLINE_ const T &as(const Variant &p_v) { return *p_v._as<T>(); }
	static _FORCE_INLINE_ double num(const Variant &p_v) { return p_v.type == Variant::INT ? (double)p_v._data._int : p_v._data._real; }

	// Texts are moved into the result: no reference-count traffic on the new text.
	static _FORCE_INLINE_ void set_text(Variant &r_ret, String &&p_text) {
		String text = std::move(p_text);
		r_ret.clear();
		r_ret.type = Variant::STRING;
		new (r_ret._data._mem) String(std::move(text));
	}

	// The == of the operator table, with the pairs met most decided here and
	// the rest by compare_equal.
	static bool equal(const Variant &p_x, const Variant &p_y, bool &r_ok) {
		r_ok = true;
		const Type tx = p_x.type;
		const Type ty = p_y.type;
		if (tx == Variant::INT && ty == Variant::INT) {
			return p_x._data._int == p_y._data._int;
		}
		if (is_number(tx) && is_number(ty)) {
			return num(p_x) == num(p_y);
		}
		if (tx == Variant::STRING && ty == Variant::STRING) {
			return as<String>(p_x) == as<String>(p_y);
		}
		// Different types compare only with Nil, or as two texts.
		if (tx != ty && tx != Variant::NIL && ty != Variant::NIL && !((tx == Variant::STRING || tx == Variant::NODE_PATH) && (ty == Variant::STRING || ty == Variant::NODE_PATH))) {
			r_ok = false;
			return false;
		}
		return Variant::compare_equal(p_x, p_y, r_ok);
	}

public:
	// The hot pairs. The int, number and Vector2 evaluators are templates over
	// the operation so that each table entry is one straight-line function.
	enum Arith {
		ARITH_ADD,
		ARITH_SUB,
		ARITH_MUL,
		ARITH_DIV,
	};

	template <Variant::Operator OP>
	static void int_compare(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const int64_t a = p_a._data._int;
		const int64_t b = p_b._data._int;
		bool res;
		switch (OP) {
			case Variant::OP_EQUAL:
				res = a == b;
				break;
			case Variant::OP_NOT_EQUAL:
				res = a != b;
				break;
			case Variant::OP_LESS:
				res = a < b;
				break;
			case Variant::OP_LESS_EQUAL:
				res = a <= b;
				break;
			case Variant::OP_GREATER:
				res = a > b;
				break;
			default:
				res = a >= b;
				break;
		}
		set_result(r_ret, res);
	}

	template <Variant::Operator OP>
	static void int_arith(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const int64_t a = p_a._data._int;
		const int64_t b = p_b._data._int;
		int64_t res;
		switch (OP) {
			case Variant::OP_ADD:
				res = wrap_add(a, b);
				break;
			case Variant::OP_SUBTRACT:
				res = wrap_sub(a, b);
				break;
			case Variant::OP_MULTIPLY:
				res = wrap_mul(a, b);
				break;
			case Variant::OP_DIVIDE:
				if (b == 0) {
					r_valid = false;
					return;
				}
				res = wrap_div(a, b);
				break;
			case Variant::OP_MODULE:
				if (b == 0) {
					r_valid = false;
					return;
				}
				res = wrap_mod(a, b);
				break;
			// Counts outside 0..63 have no meaning on a 64-bit value.
			case Variant::OP_SHIFT_LEFT:
				if (b < 0 || b > 63) {
					r_valid = false;
					return;
				}
				res = (int64_t)((uint64_t)a << b);
				break;
			case Variant::OP_SHIFT_RIGHT:
				if (b < 0 || b > 63) {
					r_valid = false;
					return;
				}
				res = a >> b; // Arithmetic: the sign propagates.
				break;
			case Variant::OP_BIT_AND:
				res = a & b;
				break;
			case Variant::OP_BIT_OR:
				res = a | b;
				break;
			default:
				res = a ^ b;
				break;
		}
		set_result(r_ret, res);
	}

	template <Variant::Operator OP>
	static void num_compare(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const double a = num(p_a);
		const double b = num(p_b);
		bool res;
		switch (OP) {
			case Variant::OP_EQUAL:
				res = a == b;
				break;
			case Variant::OP_NOT_EQUAL:
				res = a != b;
				break;
			case Variant::OP_LESS:
				res = a < b;
				break;
			case Variant::OP_LESS_EQUAL:
				res = a <= b;
				break;
			case Variant::OP_GREATER:
				res = a > b;
				break;
			default:
				res = a >= b;
				break;
		}
		set_result(r_ret, res);
	}

	// IEEE: a zero divisor gives an infinity or NaN.
	template <Variant::Operator OP>
	static void num_arith(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const double a = num(p_a);
		const double b = num(p_b);
		double res;
		switch (OP) {
			case Variant::OP_ADD:
				res = a + b;
				break;
			case Variant::OP_SUBTRACT:
				res = a - b;
				break;
			case Variant::OP_MULTIPLY:
				res = a * b;
				break;
			default:
				res = a / b;
				break;
		}
		set_result(r_ret, res);
	}

	template <Variant::Operator OP>
	static void vector2_arith(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const Vector2 &a = as<Vector2>(p_a);
		const Vector2 &b = as<Vector2>(p_b);
		switch (OP) {
			case Variant::OP_ADD:
				set_result(r_ret, a + b);
				break;
			case Variant::OP_SUBTRACT:
				set_result(r_ret, a - b);
				break;
			case Variant::OP_MULTIPLY:
				set_result(r_ret, a * b);
				break;
			default:
				set_result(r_ret, a / b);
				break;
		}
	}

	// The general evaluators, one per operator, for every pair the hot ones
	// above do not take.

	static void invalid(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		r_valid = false;
	}

	static void op_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool ok;
		const bool eq = equal(p_a, p_b, ok);
		if (!ok) {
			r_valid = false;
			return;
		}
		set_result(r_ret, eq);
	}

	static void op_not_equal(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool ok;
		const bool eq = equal(p_a, p_b, ok);
		if (!ok) {
			r_valid = false;
			return;
		}
		set_result(r_ret, !eq);
	}

	static void op_less(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool ok;
		const bool res = Variant::compare_less(p_a, p_b, ok);
		if (!ok) {
			r_valid = false;
			return;
		}
		set_result(r_ret, res);
	}

	static void op_greater(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		bool ok;
		const bool res = Variant::compare_greater(p_a, p_b, ok);
		if (!ok) {
			r_valid = false;
			return;
		}
		set_result(r_ret, res);
	}

	// <= and >= on the ordered types that have them.
	template <bool LE>
	static void op_ordered(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const Type tb = p_b.type;
		switch (p_a.type) {
			case Variant::STRING: {
				if (tb != Variant::STRING && tb != Variant::NODE_PATH) {
					break;
				}
				const String &a = as<String>(p_a);
				const String b = tb == Variant::STRING ? as<String>(p_b) : as<NodePath>(p_b).operator String();
				set_result(r_ret, LE ? a <= b : b <= a);
				return;
			}
			case Variant::VECTOR2:
				if (tb == Variant::VECTOR2) {
					set_result(r_ret, LE ? as<Vector2>(p_a) <= as<Vector2>(p_b) : as<Vector2>(p_a) >= as<Vector2>(p_b));
					return;
				}
				break;
			case Variant::VECTOR3:
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, LE ? as<Vector3>(p_a) <= as<Vector3>(p_b) : as<Vector3>(p_a) >= as<Vector3>(p_b));
					return;
				}
				break;
			case Variant::_RID:
				if (tb == Variant::_RID) {
					set_result(r_ret, LE ? as<::RID>(p_a) <= as<::RID>(p_b) : as<::RID>(p_a) >= as<::RID>(p_b));
					return;
				}
				break;
			case Variant::OBJECT:
				if (tb == Variant::OBJECT) {
					const uintptr_t a = (uintptr_t)p_a.get_validated_object();
					const uintptr_t b = (uintptr_t)p_b.get_validated_object();
					set_result(r_ret, LE ? a <= b : a >= b);
					return;
				}
				break;
			default:
				break;
		}
		r_valid = false;
	}

	static void op_add(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const Type ta = p_a.type;
		if (ta == Variant::STRING && p_b.type == Variant::NODE_PATH) {
			set_text(r_ret, as<String>(p_a) + as<NodePath>(p_b).operator String());
			return;
		}
		if (ta != p_b.type) {
			r_valid = false;
			return;
		}
		switch (ta) {
			case Variant::STRING:
				set_text(r_ret, as<String>(p_a) + as<String>(p_b));
				return;
			case Variant::VECTOR2:
				set_result(r_ret, as<Vector2>(p_a) + as<Vector2>(p_b));
				return;
			case Variant::VECTOR3:
				set_result(r_ret, as<Vector3>(p_a) + as<Vector3>(p_b));
				return;
			case Variant::QUAT:
				set_result(r_ret, as<Quat>(p_a) + as<Quat>(p_b));
				return;
			case Variant::COLOR:
				set_result(r_ret, as<Color>(p_a) + as<Color>(p_b));
				return;
			case Variant::ARRAY: {
				Array result;
				if (!concat_arrays(as<Array>(p_a), as<Array>(p_b), result)) {
					break;
				}
				set_result(r_ret, result);
				return;
			}
			case Variant::POOL_BYTE_ARRAY:
				add_pools<uint8_t>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_INT_ARRAY:
				add_pools<int>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_REAL_ARRAY:
				add_pools<real_t>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_STRING_ARRAY:
				add_pools<String>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_VECTOR2_ARRAY:
				add_pools<Vector2>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_VECTOR3_ARRAY:
				add_pools<Vector3>(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::POOL_COLOR_ARRAY:
				add_pools<Color>(p_a, p_b, r_ret, r_valid);
				return;
			default:
				break;
		}
		r_valid = false;
	}

	template <class T>
	static void add_pools(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		PoolVector<T> result;
		if (!concat_pools(as<PoolVector<T>>(p_a), as<PoolVector<T>>(p_b), result)) {
			r_valid = false;
			return;
		}
		set_result(r_ret, result);
	}

	static void op_subtract(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type != p_b.type) {
			r_valid = false;
			return;
		}
		switch (p_a.type) {
			case Variant::VECTOR2:
				set_result(r_ret, as<Vector2>(p_a) - as<Vector2>(p_b));
				return;
			case Variant::VECTOR3:
				set_result(r_ret, as<Vector3>(p_a) - as<Vector3>(p_b));
				return;
			case Variant::QUAT:
				set_result(r_ret, as<Quat>(p_a) - as<Quat>(p_b));
				return;
			case Variant::COLOR:
				set_result(r_ret, as<Color>(p_a) - as<Color>(p_b));
				return;
			default:
				break;
		}
		r_valid = false;
	}

	static void op_multiply(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const Type tb = p_b.type;
		switch (p_a.type) {
			case Variant::INT:
			case Variant::REAL:
				if (tb == Variant::VECTOR2) {
					set_result(r_ret, as<Vector2>(p_b) * (real_t)num(p_a));
					return;
				}
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, as<Vector3>(p_b) * (real_t)num(p_a));
					return;
				}
				break;
			case Variant::VECTOR2:
				if (is_number(tb)) {
					set_result(r_ret, as<Vector2>(p_a) * (real_t)num(p_b));
					return;
				}
				if (tb == Variant::VECTOR2) {
					set_result(r_ret, as<Vector2>(p_a) * as<Vector2>(p_b));
					return;
				}
				break;
			case Variant::VECTOR3:
				if (is_number(tb)) {
					set_result(r_ret, as<Vector3>(p_a) * (real_t)num(p_b));
					return;
				}
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, as<Vector3>(p_a) * as<Vector3>(p_b));
					return;
				}
				break;
			case Variant::TRANSFORM2D:
				if (tb == Variant::VECTOR2) {
					set_result(r_ret, p_a._data._transform2d->xform(as<Vector2>(p_b)));
					return;
				}
				if (tb == Variant::TRANSFORM2D) {
					set_result(r_ret, *p_a._data._transform2d * *p_b._data._transform2d);
					return;
				}
				break;
			case Variant::QUAT:
				if (tb == Variant::REAL) {
					set_result(r_ret, as<Quat>(p_a) * (real_t)p_b._data._real);
					return;
				}
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, as<Quat>(p_a).xform(as<Vector3>(p_b)));
					return;
				}
				if (tb == Variant::QUAT) {
					set_result(r_ret, as<Quat>(p_a) * as<Quat>(p_b));
					return;
				}
				break;
			case Variant::BASIS:
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, p_a._data._basis->xform(as<Vector3>(p_b)));
					return;
				}
				if (tb == Variant::BASIS) {
					set_result(r_ret, *p_a._data._basis * *p_b._data._basis);
					return;
				}
				break;
			case Variant::TRANSFORM:
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, p_a._data._transform->xform(as<Vector3>(p_b)));
					return;
				}
				if (tb == Variant::TRANSFORM) {
					set_result(r_ret, *p_a._data._transform * *p_b._data._transform);
					return;
				}
				break;
			case Variant::COLOR:
				if (is_number(tb)) {
					set_result(r_ret, as<Color>(p_a) * (float)num(p_b));
					return;
				}
				if (tb == Variant::COLOR) {
					set_result(r_ret, as<Color>(p_a) * as<Color>(p_b));
					return;
				}
				break;
			default:
				break;
		}
		r_valid = false;
	}

	// A real divisor of zero gives an infinity or NaN, as the hardware does.
	static void op_divide(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		const Type tb = p_b.type;
		switch (p_a.type) {
			case Variant::VECTOR2:
				if (is_number(tb)) {
					set_result(r_ret, as<Vector2>(p_a) / (real_t)num(p_b));
					return;
				}
				if (tb == Variant::VECTOR2) {
					set_result(r_ret, as<Vector2>(p_a) / as<Vector2>(p_b));
					return;
				}
				break;
			case Variant::VECTOR3:
				if (is_number(tb)) {
					set_result(r_ret, as<Vector3>(p_a) / (real_t)num(p_b));
					return;
				}
				if (tb == Variant::VECTOR3) {
					set_result(r_ret, as<Vector3>(p_a) / as<Vector3>(p_b));
					return;
				}
				break;
			case Variant::QUAT:
				if (tb == Variant::REAL) {
					set_result(r_ret, as<Quat>(p_a) / (real_t)p_b._data._real);
					return;
				}
				break;
			case Variant::COLOR:
				if (is_number(tb)) {
					set_result(r_ret, as<Color>(p_a) / (float)num(p_b));
					return;
				}
				if (tb == Variant::COLOR) {
					set_result(r_ret, as<Color>(p_a) / as<Color>(p_b));
					return;
				}
				break;
			default:
				break;
		}
		r_valid = false;
	}

	static void op_negate(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		switch (p_a.type) {
			case Variant::INT:
				set_result(r_ret, (int64_t)(0 - (uint64_t)p_a._data._int));
				return;
			case Variant::REAL:
				set_result(r_ret, -p_a._data._real);
				return;
			case Variant::VECTOR2:
				set_result(r_ret, -as<Vector2>(p_a));
				return;
			case Variant::VECTOR3:
				set_result(r_ret, -as<Vector3>(p_a));
				return;
			case Variant::PLANE:
				set_result(r_ret, -as<Plane>(p_a));
				return;
			case Variant::QUAT:
				set_result(r_ret, -as<Quat>(p_a));
				return;
			case Variant::COLOR:
				set_result(r_ret, -as<Color>(p_a)); // The complement: (1 - r, 1 - g, 1 - b, 1 - a).
				return;
			default:
				break;
		}
		r_valid = false;
	}

	static void op_positive(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		switch (p_a.type) {
			case Variant::INT:
			case Variant::REAL:
			case Variant::VECTOR2:
			case Variant::VECTOR3:
			case Variant::PLANE:
			case Variant::QUAT:
				r_ret = p_a; // Assignment to itself is a no-op.
				return;
			default:
				break;
		}
		r_valid = false;
	}

	// Text formatting; the int lane takes the modulo of two ints.
	static void op_module(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type != Variant::STRING) {
			r_valid = false;
			return;
		}
		bool error = false;
		String text;
		if (p_b.type == Variant::ARRAY) {
			text = as<String>(p_a).sprintf(as<Array>(p_b), &error);
		} else {
			Array values;
			values.push_back(p_b);
			text = as<String>(p_a).sprintf(values, &error);
		}
		// On failure the text is the formatter's message, still handed back.
		r_valid = !error;
		set_text(r_ret, std::move(text));
	}

	static void op_string_concat(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type == Variant::STRING && p_b.type == Variant::STRING) {
			set_text(r_ret, as<String>(p_a) + as<String>(p_b));
			return;
		}
		set_text(r_ret, p_a.stringify() + p_b.stringify());
	}

	static void op_bit_negate(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type != Variant::INT) {
			r_valid = false;
			return;
		}
		set_result(r_ret, ~p_a._data._int);
	}

	// Both operands are already evaluated: no short-circuit at this level.
	static void op_and(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		set_result(r_ret, p_a.booleanize() && p_b.booleanize());
	}
	static void op_or(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		set_result(r_ret, p_a.booleanize() || p_b.booleanize());
	}
	static void op_xor(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		set_result(r_ret, p_a.booleanize() != p_b.booleanize());
	}
	static void op_not(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		set_result(r_ret, !p_a.booleanize());
	}

	// The container is on the right and decides; the left operand only has
	// to be of the element type for the typed containers. An invalid
	// containment still answers (false).
	static void op_in(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		int found = contains(p_a, p_b);
		if (found < 0) {
			r_valid = false;
			found = 0;
		}
		set_result(r_ret, found == 1);
	}

	// 1 found, 0 not found, -1 the pair has no containment.
	static int contains(const Variant &p_a, const Variant &p_b) {
		const Type ta = p_a.type;
		switch (p_b.type) {
			case Variant::STRING:
				if (ta == Variant::STRING) {
					return as<String>(p_b).find(as<String>(p_a)) >= 0;
				}
				return -1;
			case Variant::OBJECT: {
				Object *obj = p_b.get_validated_object();
				if (!obj) {
					return -1;
				}
				return object_has(obj, p_a);
			}
			case Variant::DICTIONARY:
				return as<Dictionary>(p_b).has(p_a);
			case Variant::ARRAY: {
				const Array &arr = as<Array>(p_b);
				const int n = arr.size();
				if (n == 0) {
					return 0;
				}
				// Elements are contiguous in the array's list, and the
				// comparisons below cannot change it.
				const Variant *elems = &arr[0];
				for (int i = 0; i < n; i++) {
					bool ok;
					if (equal(p_a, elems[i], ok) && ok) {
						return 1;
					}
				}
				return 0;
			}
			case Variant::POOL_BYTE_ARRAY:
				return is_number(ta) ? pool_has_integer(as<PoolVector<uint8_t>>(p_b), p_a.operator int64_t()) : -1;
			case Variant::POOL_INT_ARRAY:
				return is_number(ta) ? pool_has_integer(as<PoolVector<int>>(p_b), p_a.operator int64_t()) : -1;
			case Variant::POOL_REAL_ARRAY:
				return is_number(ta) ? pool_has(as<PoolVector<real_t>>(p_b), (real_t)num(p_a)) : -1;
			case Variant::POOL_STRING_ARRAY:
				return ta == Variant::STRING ? pool_has(as<PoolVector<String>>(p_b), as<String>(p_a)) : -1;
			case Variant::POOL_VECTOR2_ARRAY:
				return ta == Variant::VECTOR2 ? pool_has(as<PoolVector<Vector2>>(p_b), as<Vector2>(p_a)) : -1;
			case Variant::POOL_VECTOR3_ARRAY:
				return ta == Variant::VECTOR3 ? pool_has(as<PoolVector<Vector3>>(p_b), as<Vector3>(p_a)) : -1;
			case Variant::POOL_COLOR_ARRAY:
				return ta == Variant::COLOR ? pool_has(as<PoolVector<Color>>(p_b), as<Color>(p_a)) : -1;
			default:
				return -1;
		}
	}
};

namespace {

typedef VariantOperators Ops;

struct EvaluatorTable {
	Evaluator entries[Variant::OP_MAX][Variant::VARIANT_MAX][Variant::VARIANT_MAX];

	void fill_operator(Variant::Operator p_op, Evaluator p_general) {
		for (uint32_t a = 0; a < Variant::VARIANT_MAX; a++) {
			for (uint32_t b = 0; b < Variant::VARIANT_MAX; b++) {
				entries[p_op][a][b] = p_general;
			}
		}
	}

	// One evaluator for the four pairs of ints and reals.
	void set_numbers(Variant::Operator p_op, Evaluator p_eval) {
		entries[p_op][Variant::INT][Variant::REAL] = p_eval;
		entries[p_op][Variant::REAL][Variant::INT] = p_eval;
		entries[p_op][Variant::REAL][Variant::REAL] = p_eval;
		entries[p_op][Variant::INT][Variant::INT] = p_eval;
	}

	EvaluatorTable() {
		fill_operator(Variant::OP_EQUAL, Ops::op_equal);
		fill_operator(Variant::OP_NOT_EQUAL, Ops::op_not_equal);
		fill_operator(Variant::OP_LESS, Ops::op_less);
		fill_operator(Variant::OP_LESS_EQUAL, Ops::op_ordered<true>);
		fill_operator(Variant::OP_GREATER, Ops::op_greater);
		fill_operator(Variant::OP_GREATER_EQUAL, Ops::op_ordered<false>);
		fill_operator(Variant::OP_ADD, Ops::op_add);
		fill_operator(Variant::OP_SUBTRACT, Ops::op_subtract);
		fill_operator(Variant::OP_MULTIPLY, Ops::op_multiply);
		fill_operator(Variant::OP_DIVIDE, Ops::op_divide);
		fill_operator(Variant::OP_NEGATE, Ops::op_negate);
		fill_operator(Variant::OP_POSITIVE, Ops::op_positive);
		fill_operator(Variant::OP_MODULE, Ops::op_module);
		fill_operator(Variant::OP_STRING_CONCAT, Ops::op_string_concat);
		// Operators on two ints only: the int entries below are the valid pairs.
		fill_operator(Variant::OP_SHIFT_LEFT, Ops::invalid);
		fill_operator(Variant::OP_SHIFT_RIGHT, Ops::invalid);
		fill_operator(Variant::OP_BIT_AND, Ops::invalid);
		fill_operator(Variant::OP_BIT_OR, Ops::invalid);
		fill_operator(Variant::OP_BIT_XOR, Ops::invalid);
		fill_operator(Variant::OP_BIT_NEGATE, Ops::op_bit_negate);
		fill_operator(Variant::OP_AND, Ops::op_and);
		fill_operator(Variant::OP_OR, Ops::op_or);
		fill_operator(Variant::OP_XOR, Ops::op_xor);
		fill_operator(Variant::OP_NOT, Ops::op_not);
		fill_operator(Variant::OP_IN, Ops::op_in);

		// Numbers: compared and combined as doubles, except two ints.
		set_numbers(Variant::OP_EQUAL, Ops::num_compare<Variant::OP_EQUAL>);
		set_numbers(Variant::OP_NOT_EQUAL, Ops::num_compare<Variant::OP_NOT_EQUAL>);
		set_numbers(Variant::OP_LESS, Ops::num_compare<Variant::OP_LESS>);
		set_numbers(Variant::OP_LESS_EQUAL, Ops::num_compare<Variant::OP_LESS_EQUAL>);
		set_numbers(Variant::OP_GREATER, Ops::num_compare<Variant::OP_GREATER>);
		set_numbers(Variant::OP_GREATER_EQUAL, Ops::num_compare<Variant::OP_GREATER_EQUAL>);
		set_numbers(Variant::OP_ADD, Ops::num_arith<Variant::OP_ADD>);
		set_numbers(Variant::OP_SUBTRACT, Ops::num_arith<Variant::OP_SUBTRACT>);
		set_numbers(Variant::OP_MULTIPLY, Ops::num_arith<Variant::OP_MULTIPLY>);
		set_numbers(Variant::OP_DIVIDE, Ops::num_arith<Variant::OP_DIVIDE>);

#define INT_PAIR(m_op, m_eval) entries[Variant::m_op][Variant::INT][Variant::INT] = Ops::m_eval<Variant::m_op>
		INT_PAIR(OP_EQUAL, int_compare);
		INT_PAIR(OP_NOT_EQUAL, int_compare);
		INT_PAIR(OP_LESS, int_compare);
		INT_PAIR(OP_LESS_EQUAL, int_compare);
		INT_PAIR(OP_GREATER, int_compare);
		INT_PAIR(OP_GREATER_EQUAL, int_compare);
		INT_PAIR(OP_ADD, int_arith);
		INT_PAIR(OP_SUBTRACT, int_arith);
		INT_PAIR(OP_MULTIPLY, int_arith);
		INT_PAIR(OP_DIVIDE, int_arith);
		INT_PAIR(OP_MODULE, int_arith);
		INT_PAIR(OP_SHIFT_LEFT, int_arith);
		INT_PAIR(OP_SHIFT_RIGHT, int_arith);
		INT_PAIR(OP_BIT_AND, int_arith);
		INT_PAIR(OP_BIT_OR, int_arith);
		INT_PAIR(OP_BIT_XOR, int_arith);
#undef INT_PAIR

#define VECTOR2_PAIR(m_op) entries[Variant::m_op][Variant::VECTOR2][Variant::VECTOR2] = Ops::vector2_arith<Variant::m_op>
		VECTOR2_PAIR(OP_ADD);
		VECTOR2_PAIR(OP_SUBTRACT);
		VECTOR2_PAIR(OP_MULTIPLY);
		VECTOR2_PAIR(OP_DIVIDE);
#undef VECTOR2_PAIR
	}
};

// Built on first use, which is thread-safe; nothing in it depends on other
// start-up state.
const EvaluatorTable &evaluator_table() {
	static const EvaluatorTable table;
	return table;
}

} // namespace

String Variant::get_operator_name(Operator p_op) {
	FAIL_INDEX_V(p_op, OP_MAX, String());
	return OPERATOR_NAMES[p_op];
}

Variant::OperatorEvaluator Variant::get_operator_evaluator(Operator p_op, Type p_a, Type p_b) {
	FAIL_INDEX_V(p_op, OP_MAX, nullptr);
	FAIL_INDEX_V(p_a, VARIANT_MAX, nullptr);
	FAIL_INDEX_V(p_b, VARIANT_MAX, nullptr);
	return evaluator_table().entries[p_op][p_a][p_b];
}

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	r_valid = true;
	if ((uint32_t)p_op >= OP_MAX) {
		r_valid = false;
		return;
	}
	evaluator_table().entries[p_op][p_a.type][p_b.type](p_a, p_b, r_ret, r_valid);
}
