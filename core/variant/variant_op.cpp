// Variant::evaluate: every arithmetic, comparison, bitwise, logical and
// containment operator of the script language over every pair of value
// types, and the operators' printable names.
//
// Dispatch: two lanes first, for the binary operators on two numbers and the
// arithmetic of two Vector2s (most of what scripts compute), then a switch on
// the operator and the operand types for everything else. Numbers, vectors
// and the other small types are read from and written to the payload
// directly, so they allocate nothing. An invalid pair clears r_valid and
// leaves r_ret alone; the caller reports it. Only `in` always answers (false
// when the pair is invalid).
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

} // namespace

String Variant::get_operator_name(Operator p_op) {
	FAIL_INDEX_V(p_op, OP_MAX, String());
	return OPERATOR_NAMES[p_op];
}

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// Payload reads; each is used only after its tag has been checked.
#define A_INT (p_a._data._int)
#define B_INT (p_b._data._int)
#define A_NUM (p_a.type == INT ? (double)p_a._data._int : p_a._data._real)
#define B_NUM (p_b.type == INT ? (double)p_b._data._int : p_b._data._real)
#define A_AS(m_type) (*p_a._as<m_type>())
#define B_AS(m_type) (*p_b._as<m_type>())
#define RETURN_RESULT(m_value)        \
	do {                              \
		set_result(r_ret, (m_value)); \
		return;                       \
	} while (0)
#define RETURN_INVALID   \
	do {                 \
		r_valid = false; \
		return;          \
	} while (0)
// Texts are moved into the result: no reference-count traffic on the new text.
#define RETURN_TEXT(m_value)                             \
	do {                                                 \
		String text_ = (m_value);                        \
		r_ret.clear();                                   \
		r_ret.type = STRING;                             \
		new (r_ret._data._mem) String(std::move(text_)); \
		return;                                          \
	} while (0)

	// Everything the lanes at the end do not decide. It is out of line so that
	// the lanes run without the large frame the other types need, and a
	// lambda so that it may read the payloads as this member function does.
	auto evaluate_other = [](const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) __attribute__((noinline)) -> void {
		const Type ta = p_a.type;
		const Type tb = p_b.type;

		// The == operator, with the pairs met most decided here and the
		// rest by compare_equal.
		auto equal = [](const Variant &p_x, const Variant &p_y, bool &r_ok) -> bool {
			r_ok = true;
			const Type tx = p_x.type;
			const Type ty = p_y.type;
			if (tx == INT && ty == INT) {
				return p_x._data._int == p_y._data._int;
			}
			if (is_number(tx) && is_number(ty)) {
				return (tx == INT ? (double)p_x._data._int : p_x._data._real) == (ty == INT ? (double)p_y._data._int : p_y._data._real);
			}
			if (tx == STRING && ty == STRING) {
				return *p_x._as<String>() == *p_y._as<String>();
			}
			// Different types compare only with Nil, or as two texts.
			if (tx != ty && tx != NIL && ty != NIL && !((tx == STRING || tx == NODE_PATH) && (ty == STRING || ty == NODE_PATH))) {
				r_ok = false;
				return false;
			}
			return compare_equal(p_x, p_y, r_ok);
		};

		switch (p_op) {
			case OP_EQUAL:
			case OP_NOT_EQUAL: {
				bool ok;
				const bool eq = equal(p_a, p_b, ok);
				if (!ok) {
					break;
				}
				RETURN_RESULT(p_op == OP_EQUAL ? eq : !eq);
			}

			case OP_LESS:
			case OP_GREATER: {
				bool ok;
				const bool res = p_op == OP_LESS ? compare_less(p_a, p_b, ok) : compare_greater(p_a, p_b, ok);
				if (!ok) {
					break;
				}
				RETURN_RESULT(res);
			}

			case OP_LESS_EQUAL:
			case OP_GREATER_EQUAL: {
				const bool le = p_op == OP_LESS_EQUAL;
				switch (ta) {
					case STRING: {
						if (tb != STRING && tb != NODE_PATH) {
							break;
						}
						const String &a = A_AS(String);
						const String b = tb == STRING ? B_AS(String) : B_AS(NodePath).operator String();
						RETURN_RESULT(le ? a <= b : b <= a);
					}
					case VECTOR2:
						if (tb == VECTOR2) {
							RETURN_RESULT(le ? A_AS(Vector2) <= B_AS(Vector2) : A_AS(Vector2) >= B_AS(Vector2));
						}
						break;
					case VECTOR3:
						if (tb == VECTOR3) {
							RETURN_RESULT(le ? A_AS(Vector3) <= B_AS(Vector3) : A_AS(Vector3) >= B_AS(Vector3));
						}
						break;
					case _RID:
						if (tb == _RID) {
							RETURN_RESULT(le ? A_AS(::RID) <= B_AS(::RID) : A_AS(::RID) >= B_AS(::RID));
						}
						break;
					case OBJECT:
						if (tb == OBJECT) {
							const uintptr_t a = (uintptr_t)p_a.get_validated_object();
							const uintptr_t b = (uintptr_t)p_b.get_validated_object();
							RETURN_RESULT(le ? a <= b : a >= b);
						}
						break;
					default:
						break;
				}
				break;
			}

			case OP_ADD: {
				if (ta == STRING && tb == NODE_PATH) {
					RETURN_TEXT(A_AS(String) + B_AS(NodePath).operator String());
				}
				if (ta != tb) {
					break;
				}
				switch (ta) {
					case STRING:
						RETURN_TEXT(A_AS(String) + B_AS(String));
					case VECTOR2:
						RETURN_RESULT(A_AS(Vector2) + B_AS(Vector2));
					case VECTOR3:
						RETURN_RESULT(A_AS(Vector3) + B_AS(Vector3));
					case QUAT:
						RETURN_RESULT(A_AS(Quat) + B_AS(Quat));
					case COLOR:
						RETURN_RESULT(A_AS(Color) + B_AS(Color));
					case ARRAY: {
						Array result;
						if (!concat_arrays(A_AS(Array), B_AS(Array), result)) {
							break;
						}
						RETURN_RESULT(result);
					}
#define POOL_CONCAT(m_tag, m_elem)                                                       \
	case m_tag: {                                                                        \
		PoolVector<m_elem> result;                                                       \
		if (!concat_pools(A_AS(PoolVector<m_elem>), B_AS(PoolVector<m_elem>), result)) { \
			break;                                                                       \
		}                                                                                \
		RETURN_RESULT(result);                                                           \
	}
						POOL_CONCAT(POOL_BYTE_ARRAY, uint8_t)
						POOL_CONCAT(POOL_INT_ARRAY, int)
						POOL_CONCAT(POOL_REAL_ARRAY, real_t)
						POOL_CONCAT(POOL_STRING_ARRAY, String)
						POOL_CONCAT(POOL_VECTOR2_ARRAY, Vector2)
						POOL_CONCAT(POOL_VECTOR3_ARRAY, Vector3)
						POOL_CONCAT(POOL_COLOR_ARRAY, Color)
#undef POOL_CONCAT
					default:
						break;
				}
				break;
			}

			case OP_SUBTRACT: {
				if (ta != tb) {
					break;
				}
				switch (ta) {
					case VECTOR2:
						RETURN_RESULT(A_AS(Vector2) - B_AS(Vector2));
					case VECTOR3:
						RETURN_RESULT(A_AS(Vector3) - B_AS(Vector3));
					case QUAT:
						RETURN_RESULT(A_AS(Quat) - B_AS(Quat));
					case COLOR:
						RETURN_RESULT(A_AS(Color) - B_AS(Color));
					default:
						break;
				}
				break;
			}

			case OP_MULTIPLY: {
				switch (ta) {
					case INT:
					case REAL:
						if (tb == VECTOR2) {
							RETURN_RESULT(B_AS(Vector2) * (real_t)A_NUM);
						}
						if (tb == VECTOR3) {
							RETURN_RESULT(B_AS(Vector3) * (real_t)A_NUM);
						}
						break;
					case VECTOR2:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Vector2) * (real_t)B_NUM);
						}
						if (tb == VECTOR2) {
							RETURN_RESULT(A_AS(Vector2) * B_AS(Vector2));
						}
						break;
					case VECTOR3:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Vector3) * (real_t)B_NUM);
						}
						if (tb == VECTOR3) {
							RETURN_RESULT(A_AS(Vector3) * B_AS(Vector3));
						}
						break;
					case TRANSFORM2D:
						if (tb == VECTOR2) {
							RETURN_RESULT(p_a._data._transform2d->xform(B_AS(Vector2)));
						}
						if (tb == TRANSFORM2D) {
							RETURN_RESULT(*p_a._data._transform2d * *p_b._data._transform2d);
						}
						break;
					case QUAT:
						if (tb == REAL) {
							RETURN_RESULT(A_AS(Quat) * (real_t)p_b._data._real);
						}
						if (tb == VECTOR3) {
							RETURN_RESULT(A_AS(Quat).xform(B_AS(Vector3)));
						}
						if (tb == QUAT) {
							RETURN_RESULT(A_AS(Quat) * B_AS(Quat));
						}
						break;
					case BASIS:
						if (tb == VECTOR3) {
							RETURN_RESULT(p_a._data._basis->xform(B_AS(Vector3)));
						}
						if (tb == BASIS) {
							RETURN_RESULT(*p_a._data._basis * *p_b._data._basis);
						}
						break;
					case TRANSFORM:
						if (tb == VECTOR3) {
							RETURN_RESULT(p_a._data._transform->xform(B_AS(Vector3)));
						}
						if (tb == TRANSFORM) {
							RETURN_RESULT(*p_a._data._transform * *p_b._data._transform);
						}
						break;
					case COLOR:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Color) * (float)B_NUM);
						}
						if (tb == COLOR) {
							RETURN_RESULT(A_AS(Color) * B_AS(Color));
						}
						break;
					default:
						break;
				}
				break;
			}

			// A real divisor of zero gives an infinity or NaN, as the hardware does.
			case OP_DIVIDE: {
				switch (ta) {
					case VECTOR2:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Vector2) / (real_t)B_NUM);
						}
						if (tb == VECTOR2) {
							RETURN_RESULT(A_AS(Vector2) / B_AS(Vector2));
						}
						break;
					case VECTOR3:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Vector3) / (real_t)B_NUM);
						}
						if (tb == VECTOR3) {
							RETURN_RESULT(A_AS(Vector3) / B_AS(Vector3));
						}
						break;
					case QUAT:
						if (tb == REAL) {
							RETURN_RESULT(A_AS(Quat) / (real_t)p_b._data._real);
						}
						break;
					case COLOR:
						if (is_number(tb)) {
							RETURN_RESULT(A_AS(Color) / (float)B_NUM);
						}
						if (tb == COLOR) {
							RETURN_RESULT(A_AS(Color) / B_AS(Color));
						}
						break;
					default:
						break;
				}
				break;
			}

			case OP_NEGATE: {
				switch (ta) {
					case INT:
						RETURN_RESULT((int64_t)(0 - (uint64_t)A_INT));
					case REAL:
						RETURN_RESULT(-p_a._data._real);
					case VECTOR2:
						RETURN_RESULT(-A_AS(Vector2));
					case VECTOR3:
						RETURN_RESULT(-A_AS(Vector3));
					case PLANE:
						RETURN_RESULT(-A_AS(Plane));
					case QUAT:
						RETURN_RESULT(-A_AS(Quat));
					case COLOR:
						RETURN_RESULT(-A_AS(Color)); // The complement: (1 - r, 1 - g, 1 - b, 1 - a).
					default:
						break;
				}
				break;
			}

			case OP_POSITIVE: {
				switch (ta) {
					case INT:
					case REAL:
					case VECTOR2:
					case VECTOR3:
					case PLANE:
					case QUAT:
						r_ret = p_a; // Assignment to itself is a no-op.
						return;
					default:
						break;
				}
				break;
			}

			case OP_MODULE: {
				if (ta != STRING) {
					break;
				}
				bool error = false;
				String text;
				if (tb == ARRAY) {
					text = A_AS(String).sprintf(B_AS(Array), &error);
				} else {
					Array values;
					values.push_back(p_b);
					text = A_AS(String).sprintf(values, &error);
				}
				// On failure the text is the formatter's message, still handed back.
				r_valid = !error;
				RETURN_TEXT(text);
			}

			case OP_STRING_CONCAT: {
				if (ta == STRING && tb == STRING) {
					RETURN_TEXT(A_AS(String) + B_AS(String));
				}
				RETURN_TEXT(p_a.stringify() + p_b.stringify());
			}

			// Operators on two ints only: the int lane decides every valid pair.
			case OP_SHIFT_LEFT:
			case OP_SHIFT_RIGHT:
			case OP_BIT_AND:
			case OP_BIT_OR:
			case OP_BIT_XOR:
				break;

			case OP_BIT_NEGATE:
				if (ta == INT) {
					RETURN_RESULT(~A_INT);
				}
				break;

			// Both operands are already evaluated: no short-circuit at this level.
			case OP_AND:
				RETURN_RESULT(p_a.booleanize() && p_b.booleanize());
			case OP_OR:
				RETURN_RESULT(p_a.booleanize() || p_b.booleanize());
			case OP_XOR:
				RETURN_RESULT(p_a.booleanize() != p_b.booleanize());
			case OP_NOT:
				RETURN_RESULT(!p_a.booleanize());

			case OP_IN: {
				// The container is on the right and decides; the left operand
				// only has to be of the element type for the typed containers.
				switch (tb) {
					case STRING:
						if (ta == STRING) {
							RETURN_RESULT(B_AS(String).find(A_AS(String)) >= 0);
						}
						break;
					case OBJECT: {
						Object *obj = p_b.get_validated_object();
						if (!obj) {
							break;
						}
						RETURN_RESULT(object_has(obj, p_a));
					}
					case DICTIONARY:
						RETURN_RESULT(B_AS(Dictionary).has(p_a));
					case ARRAY: {
						const Array &arr = B_AS(Array);
						const int n = arr.size();
						if (n == 0) {
							RETURN_RESULT(false);
						}
						// Elements are contiguous in the array's list, and the
						// comparisons below cannot change it.
						const Variant *elems = &arr[0];
						bool found = false;
						for (int i = 0; i < n && !found; i++) {
							bool ok;
							found = equal(p_a, elems[i], ok) && ok;
						}
						RETURN_RESULT(found);
					}
					case POOL_BYTE_ARRAY:
						if (is_number(ta)) {
							RETURN_RESULT(pool_has_integer(B_AS(PoolVector<uint8_t>), p_a.operator int64_t()));
						}
						break;
					case POOL_INT_ARRAY:
						if (is_number(ta)) {
							RETURN_RESULT(pool_has_integer(B_AS(PoolVector<int>), p_a.operator int64_t()));
						}
						break;
					case POOL_REAL_ARRAY:
						if (is_number(ta)) {
							RETURN_RESULT(pool_has(B_AS(PoolVector<real_t>), (real_t)A_NUM));
						}
						break;
					case POOL_STRING_ARRAY:
						if (ta == STRING) {
							RETURN_RESULT(pool_has(B_AS(PoolVector<String>), A_AS(String)));
						}
						break;
					case POOL_VECTOR2_ARRAY:
						if (ta == VECTOR2) {
							RETURN_RESULT(pool_has(B_AS(PoolVector<Vector2>), A_AS(Vector2)));
						}
						break;
					case POOL_VECTOR3_ARRAY:
						if (ta == VECTOR3) {
							RETURN_RESULT(pool_has(B_AS(PoolVector<Vector3>), A_AS(Vector3)));
						}
						break;
					case POOL_COLOR_ARRAY:
						if (ta == COLOR) {
							RETURN_RESULT(pool_has(B_AS(PoolVector<Color>), A_AS(Color)));
						}
						break;
					default:
						break;
				}
				// An invalid containment still answers.
				r_valid = false;
				set_result(r_ret, false);
				return;
			}

			default:
				break;
		}
		r_valid = false;
	};

	r_valid = true;
	const Type ta = p_a.type;
	const Type tb = p_b.type;

	// The lanes. A pair or operator a lane does not decide falls through to
	// evaluate_other.
	if (ta == INT && tb == INT) {
		const int64_t a = A_INT;
		const int64_t b = B_INT;
		switch (p_op) {
			case OP_EQUAL:
				RETURN_RESULT(a == b);
			case OP_NOT_EQUAL:
				RETURN_RESULT(a != b);
			case OP_LESS:
				RETURN_RESULT(a < b);
			case OP_LESS_EQUAL:
				RETURN_RESULT(a <= b);
			case OP_GREATER:
				RETURN_RESULT(a > b);
			case OP_GREATER_EQUAL:
				RETURN_RESULT(a >= b);
			case OP_ADD:
				RETURN_RESULT(wrap_add(a, b));
			case OP_SUBTRACT:
				RETURN_RESULT(wrap_sub(a, b));
			case OP_MULTIPLY:
				RETURN_RESULT(wrap_mul(a, b));
			case OP_DIVIDE:
				if (b == 0) {
					RETURN_INVALID;
				}
				RETURN_RESULT(wrap_div(a, b));
			case OP_MODULE:
				if (b == 0) {
					RETURN_INVALID;
				}
				RETURN_RESULT(wrap_mod(a, b));
			// Counts outside 0..63 have no meaning on a 64-bit value.
			case OP_SHIFT_LEFT:
				if (b < 0 || b > 63) {
					RETURN_INVALID;
				}
				RETURN_RESULT((int64_t)((uint64_t)a << b));
			case OP_SHIFT_RIGHT:
				if (b < 0 || b > 63) {
					RETURN_INVALID;
				}
				RETURN_RESULT(a >> b); // Arithmetic: the sign propagates.
			case OP_BIT_AND:
				RETURN_RESULT(a & b);
			case OP_BIT_OR:
				RETURN_RESULT(a | b);
			case OP_BIT_XOR:
				RETURN_RESULT(a ^ b);
			default:
				break;
		}
	} else if (is_number(ta) && is_number(tb)) {
		const double a = A_NUM;
		const double b = B_NUM;
		switch (p_op) {
			case OP_EQUAL:
				RETURN_RESULT(a == b);
			case OP_NOT_EQUAL:
				RETURN_RESULT(a != b);
			case OP_LESS:
				RETURN_RESULT(a < b);
			case OP_LESS_EQUAL:
				RETURN_RESULT(a <= b);
			case OP_GREATER:
				RETURN_RESULT(a > b);
			case OP_GREATER_EQUAL:
				RETURN_RESULT(a >= b);
			case OP_ADD:
				RETURN_RESULT(a + b);
			case OP_SUBTRACT:
				RETURN_RESULT(a - b);
			case OP_MULTIPLY:
				RETURN_RESULT(a * b);
			case OP_DIVIDE:
				RETURN_RESULT(a / b); // IEEE: a zero divisor gives an infinity or NaN.
			default:
				break;
		}
	} else if (ta == VECTOR2 && tb == VECTOR2) {
		const Vector2 &a = A_AS(Vector2);
		const Vector2 &b = B_AS(Vector2);
		switch (p_op) {
			case OP_ADD:
				RETURN_RESULT(a + b);
			case OP_SUBTRACT:
				RETURN_RESULT(a - b);
			case OP_MULTIPLY:
				RETURN_RESULT(a * b);
			case OP_DIVIDE:
				RETURN_RESULT(a / b);
			default:
				break;
		}
	}
	evaluate_other(p_op, p_a, p_b, r_ret, r_valid);

#undef A_INT
#undef B_INT
#undef A_NUM
#undef B_NUM
#undef A_AS
#undef B_AS
#undef RETURN_RESULT
#undef RETURN_INVALID
#undef RETURN_TEXT
}
