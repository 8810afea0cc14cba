// Variant indexing (by number, member name or dictionary key) and the
// iteration protocol of the script for-loop. Failures only clear the
// validity flag and yield Nil: nothing here prints.
#include "core/variant/variant.h"

#include "core/variant/variant_object_glue.h"

#include <type_traits>

// Reads and writes parts of a Variant and steps loops over it. Named access turns the name into a
// Member once; visit_math_type then recovers the C++ type from the Variant's type, and the field
// and computed overloads for that type decide whether the member exists. Keyed access tries
// dictionaries and objects first, then sends text keys down that same member path and numbers
// through resolve_index. Loops call iter_init once, then iter_get and iter_next in turn, with
// their whole position held in the caller's r_iter, so nothing is stored here between calls.
enum Member {
	MEMBER_NONE,
	MEMBER_X,
	MEMBER_Y,
	MEMBER_Z,
	MEMBER_W,
	MEMBER_D,
	MEMBER_POSITION,
	MEMBER_SIZE,
	MEMBER_END,
	MEMBER_ORIGIN,
	MEMBER_NORMAL,
	MEMBER_BASIS,
	MEMBER_R,
	MEMBER_G,
	MEMBER_B,
	MEMBER_A,
	MEMBER_R8,
	MEMBER_G8,
	MEMBER_B8,
	MEMBER_A8,
	MEMBER_H,
	MEMBER_S,
	MEMBER_V,
};

// Matches the text against the member names of every type at once.
static Member member_of(const String &p_name) {
	// Only the spelling is judged here, not whether the value has such a member: "r" gives
	// MEMBER_R even for a Vector2, and the lookup fails later, when no field or computed overload
	// of Vector2 accepts it.
	const char32_t *s = p_name.get_data();
	switch (p_name.length()) {
		case 1:
			switch (s[0]) {
				case 'x':
					return MEMBER_X;
				case 'y':
					return MEMBER_Y;
				case 'z':
					return MEMBER_Z;
				case 'w':
					return MEMBER_W;
				case 'd':
					return MEMBER_D;
				case 'r':
					return MEMBER_R;
				case 'g':
					return MEMBER_G;
				case 'b':
					return MEMBER_B;
				case 'a':
					return MEMBER_A;
				case 'h':
					return MEMBER_H;
				case 's':
					return MEMBER_S;
				case 'v':
					return MEMBER_V;
				default:
					return MEMBER_NONE;
			}
		case 2:
			if (s[1] != '8') {
				return MEMBER_NONE;
			}
			switch (s[0]) {
				case 'r':
					return MEMBER_R8;
				case 'g':
					return MEMBER_G8;
				case 'b':
					return MEMBER_B8;
				case 'a':
					return MEMBER_A8;
				default:
					return MEMBER_NONE;
			}
		// Lengths 1 and 2 return on every path above, so the comparisons below see only other
		// lengths. A new one- or two-letter member has to be added to the switch; a comparison for
		// it further down would not be reached.
		default:
			break;
	}
	if (p_name == "position") {
		return MEMBER_POSITION;
	}
	if (p_name == "size") {
		return MEMBER_SIZE;
	}
	if (p_name == "end") {
		return MEMBER_END;
	}
	if (p_name == "origin") {
		return MEMBER_ORIGIN;
	}
	if (p_name == "normal") {
		return MEMBER_NORMAL;
	}
	if (p_name == "basis") {
		return MEMBER_BASIS;
	}
	return MEMBER_NONE;
}

/* Members of the math values */

// Most members are plain fields of the value. These name the field a member
// reaches in each type (null when it reaches none); getting and setting share
// them. The templates answer for the types that have no field of that kind.
template <class T>
static real_t *real_field(T &, Member) {
	return nullptr;
}
// When a plain overload and a template match equally well, C++ picks the plain one. A new math
// type therefore needs overloads only for the kinds of field it has, and falls back to these null
// answers for the rest.
template <class T>
static Vector2 *vector2_field(T &, Member) {
	return nullptr;
}
template <class T>
static Vector3 *vector3_field(T &, Member) {
	return nullptr;
}

static real_t *real_field(Vector2 &v, Member p_member) {
	switch (p_member) {
		case MEMBER_X:
			return &v.x;
		case MEMBER_Y:
			return &v.y;
		default:
			return nullptr;
	}
}

static real_t *real_field(Vector3 &v, Member p_member) {
	switch (p_member) {
		case MEMBER_X:
			return &v.x;
		case MEMBER_Y:
			return &v.y;
		case MEMBER_Z:
			return &v.z;
		default:
			return nullptr;
	}
}

// x, y and z are those of the normal.
static real_t *real_field(Plane &p, Member p_member) {
	// Members other than d are handed to the Vector3 overload, so "x" on a plane reaches normal.x
	// directly. Writing through that pointer changes one component and leaves the other components
	// and d as they were.
	return p_member == MEMBER_D ? &p.d : real_field(p.normal, p_member);
}

static real_t *real_field(Quat &q, Member p_member) {
	switch (p_member) {
		case MEMBER_X:
			return &q.x;
		case MEMBER_Y:
			return &q.y;
		case MEMBER_Z:
			return &q.z;
		case MEMBER_W:
			return &q.w;
		default:
			return nullptr;
	}
}

static real_t *real_field(Color &c, Member p_member) {
	switch (p_member) {
		case MEMBER_R:
			return &c.r;
		case MEMBER_G:
			return &c.g;
		case MEMBER_B:
			return &c.b;
		case MEMBER_A:
			return &c.a;
		default:
			return nullptr;
	}
}

static Vector2 *vector2_field(Rect2 &r, Member p_member) {
	return p_member == MEMBER_POSITION ? &r.position : (p_member == MEMBER_SIZE ? &r.size : nullptr);
}

// x and y are the axes, origin the translation.
static Vector2 *vector2_field(Transform2D &t, Member p_member) {
	// The row doubles as the index into elements: x is 0, y is 1, origin is 2, and -1 marks a
	// member this type lacks, which becomes the null pointer below.
	int row = p_member == MEMBER_X ? 0 : (p_member == MEMBER_Y ? 1 : (p_member == MEMBER_ORIGIN ? 2 : -1));
	return row < 0 ? nullptr : &t.elements[row];
}

static Vector3 *vector3_field(Plane &p, Member p_member) {
	return p_member == MEMBER_NORMAL ? &p.normal : nullptr;
}

static Vector3 *vector3_field(::AABB &b, Member p_member) {
	return p_member == MEMBER_POSITION ? &b.position : (p_member == MEMBER_SIZE ? &b.size : nullptr);
}

static Vector3 *vector3_field(Transform &t, Member p_member) {
	return p_member == MEMBER_ORIGIN ? &t.origin : nullptr;
}

// Transform is the one type with a Basis field; a Basis value itself answers through its computed
// axes instead.
template <class T>
static Basis *basis_field(T &, Member) {
	return nullptr;
}
static Basis *basis_field(Transform &t, Member p_member) {
	return p_member == MEMBER_BASIS ? &t.basis : nullptr;
}

// The members computed from the fields: the far corner of the boxes, the
// axes of a basis, and the 8-bit and HSV forms of a colour.
template <class T>
static bool get_computed(const T &, Member, Variant &) {
	return false;
}
template <class T>
static bool set_computed(T &, Member, const Variant &) {
	return false;
}

static bool get_computed(const Rect2 &r, Member p_member, Variant &r_value) {
	if (p_member != MEMBER_END) {
		return false;
	}
	r_value = r.get_end();
	return true;
}

static bool set_computed(Rect2 &r, Member p_member, const Variant &p_value) {
	// The type is compared exactly because p_value converts implicitly in the set_end call below;
	// without the test a value of another type would go through that conversion instead of being
	// refused.
	if (p_member != MEMBER_END || p_value.get_type() != Variant::VECTOR2) {
		return false;
	}
	r.set_end(p_value);
	return true;
}

static bool get_computed(const ::AABB &b, Member p_member, Variant &r_value) {
	if (p_member != MEMBER_END) {
		return false;
	}
	r_value = b.get_end();
	return true;
}

static bool set_computed(::AABB &b, Member p_member, const Variant &p_value) {
	if (p_member != MEMBER_END || p_value.get_type() != Variant::VECTOR3) {
		return false;
	}
	b.set_end(p_value);
	return true;
}

// Shared by the getter and setter of Basis so both agree on the numbering; -1 means the member is
// not an axis.
static int basis_axis(Member p_member) {
	return p_member == MEMBER_X ? 0 : (p_member == MEMBER_Y ? 1 : (p_member == MEMBER_Z ? 2 : -1));
}

static bool get_computed(const Basis &b, Member p_member, Variant &r_value) {
	int axis = basis_axis(p_member);
	if (axis < 0) {
		return false;
	}
	r_value = b.get_axis(axis);
	return true;
}

static bool set_computed(Basis &b, Member p_member, const Variant &p_value) {
	int axis = basis_axis(p_member);
	if (axis < 0 || p_value.get_type() != Variant::VECTOR3) {
		return false;
	}
	b.set_axis(axis, p_value);
	return true;
}

static bool get_computed(const Color &c, Member p_member, Variant &r_value) {
	switch (p_member) {
		case MEMBER_R8:
			r_value = c.get_r8();
			return true;
		case MEMBER_G8:
			r_value = c.get_g8();
			return true;
		case MEMBER_B8:
			r_value = c.get_b8();
			return true;
		case MEMBER_A8:
			r_value = c.get_a8();
			return true;
		case MEMBER_H:
			r_value = c.get_h();
			return true;
		case MEMBER_S:
			r_value = c.get_s();
			return true;
		case MEMBER_V:
			r_value = c.get_v();
			return true;
		default:
			return false;
	}
}

static bool set_computed(Color &c, Member p_member, const Variant &p_value) {
	// One test covers the whole switch, since each computed colour member is a number. A
	// non-number is refused before the colour is touched.
	if (!p_value.is_num()) {
		return false;
	}
	switch (p_member) {
		case MEMBER_R8:
			c.set_r8(p_value);
			return true;
		case MEMBER_G8:
			c.set_g8(p_value);
			return true;
		case MEMBER_B8:
			c.set_b8(p_value);
			return true;
		case MEMBER_A8:
			c.set_a8(p_value);
			return true;
		case MEMBER_H:
			// HSV is not stored, so changing one part means reading the other two back from the
			// current colour and rebuilding it from all three. Alpha is passed along so that it
			// survives the rebuild.
			c.set_hsv(p_value, c.get_s(), c.get_v(), c.a);
			return true;
		case MEMBER_S:
			c.set_hsv(c.get_h(), p_value, c.get_v(), c.a);
			return true;
		case MEMBER_V:
			c.set_hsv(c.get_h(), c.get_s(), p_value, c.a);
			return true;
		default:
			return false;
	}
}

// A member of a T: a field if it names one, else a computed member.
template <class T>
static Variant get_member_of(T v, Member p_member, bool &r_valid) {
	// Set first because the four field branches return without touching it; only the computed path
	// at the end can turn it false.
	r_valid = true;
	// The kinds are tried in turn until one gives a pointer. For "origin" on a Transform the float
	// and Vector2 lookups are null and the Vector3 one hits; for "x" on a Basis all four are null
	// and get_computed supplies axis 0. The pointers lead into the local copy v, so the result
	// must be returned by value.
	if (real_t *f = real_field(v, p_member)) {
		return Variant(*f);
	}
	if (Vector2 *f = vector2_field(v, p_member)) {
		return *f;
	}
	if (Vector3 *f = vector3_field(v, p_member)) {
		return *f;
	}
	if (Basis *f = basis_field(v, p_member)) {
		return *f;
	}
	Variant value;
	r_valid = get_computed(v, p_member, value);
	return value;
}

// A float field takes any number; the other fields only their own type.
template <class T>
static bool set_field(T &v, Member p_member, const Variant &p_value) {
	// The first kind that owns the member settles the outcome: a value of the wrong type returns
	// false there and does not go on to the later kinds or to set_computed.
	if (real_t *f = real_field(v, p_member)) {
		if (!p_value.is_num()) {
			return false;
		}
		*f = p_value;
		return true;
	}
	if (Vector2 *f = vector2_field(v, p_member)) {
		if (p_value.get_type() != Variant::VECTOR2) {
			return false;
		}
		*f = p_value;
		return true;
	}
	if (Vector3 *f = vector3_field(v, p_member)) {
		if (p_value.get_type() != Variant::VECTOR3) {
			return false;
		}
		*f = p_value;
		return true;
	}
	if (Basis *f = basis_field(v, p_member)) {
		if (p_value.get_type() != Variant::BASIS) {
			return false;
		}
		*f = p_value;
		return true;
	}
	return set_computed(v, p_member, p_value);
}

// Writes the member into a copy of the value, and the copy back only when
// the member took the value.
template <class T>
static bool set_member_of(Variant &r_self, Member p_member, const Variant &p_value) {
	T v = r_self;
	if (!set_field(v, p_member, p_value)) {
		return false;
	}
	r_self = v;
	return true;
}

// Calls p_fn with a null pointer of the math type p_type stands for, so
// p_fn can name the type; false (and no call) for the other types.
template <class F>
static bool visit_math_type(Variant::Type p_type, F &&p_fn) {
	switch (p_type) {
		case Variant::VECTOR2:
			p_fn((Vector2 *)nullptr);
			return true;
		case Variant::RECT2:
			p_fn((Rect2 *)nullptr);
			return true;
		case Variant::VECTOR3:
			p_fn((Vector3 *)nullptr);
			return true;
		case Variant::TRANSFORM2D:
			p_fn((Transform2D *)nullptr);
			return true;
		case Variant::PLANE:
			p_fn((Plane *)nullptr);
			return true;
		case Variant::QUAT:
			p_fn((Quat *)nullptr);
			return true;
		case Variant::_AABB:
			p_fn((::AABB *)nullptr);
			return true;
		case Variant::BASIS:
			p_fn((Basis *)nullptr);
			return true;
		case Variant::TRANSFORM:
			p_fn((Transform *)nullptr);
			return true;
		case Variant::COLOR:
			p_fn((Color *)nullptr);
			return true;
		default:
			return false;
	}
}

static Variant get_member(const Variant &p_self, Member p_member, bool &r_valid) {
	Variant ret;
	// Covers the types visit_math_type does not know, for which the lambda is not called. For the
	// math types get_member_of overwrites it.
	r_valid = false;
	// The lambda takes T from the static type of its argument. The pointer itself is null and must
	// not be dereferenced; the value comes from p_self by conversion to T.
	visit_math_type(p_self.get_type(), [&](auto *p_type) {
		using T = std::remove_pointer_t<decltype(p_type)>;
		ret = get_member_of<T>(p_self, p_member, r_valid);
	});
	return ret;
}

// Writes a member; the value must have the member's type (numbers accept
// int or float). Returns whether it was written.
static bool set_member(Variant &r_self, Member p_member, const Variant &p_value) {
	bool written = false;
	visit_math_type(r_self.get_type(), [&](auto *p_type) {
		using T = std::remove_pointer_t<decltype(p_type)>;
		written = set_member_of<T>(r_self, p_member, p_value);
	});
	return written;
}

// Picks the source by type: an object's property, a dictionary entry, or a math member. Types with
// none of these, such as INT, end with valid still false because visit_math_type refuses them.
Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
	bool valid = false;
	Variant ret;
	if (type == OBJECT) {
		// A null result, as for an object that is no longer alive, leaves valid false, so the read
		// fails quietly with Nil.
		Object *obj = get_validated_object();
		if (obj) {
			ret = variant_object_get(obj, p_name, &valid);
		}
	} else if (type == DICTIONARY) {
		// The name is turned into a String so that it finds the same entry as get() with a text
		// key. A null pointer means the key is absent, which keeps a missing key (invalid) apart
		// from a stored Nil (valid).
		const Variant *v = _as<Dictionary>()->getptr(String(p_name));
		if (v) {
			ret = *v;
			valid = true;
		}
	} else {
		ret = get_member(*this, member_of(p_name), valid);
	}
	if (r_valid) {
		*r_valid = valid;
	}
	// An invalid read gives Nil even if the object layer returned something along with its
	// failure.
	return valid ? ret : Variant();
}

// Follows the same three routes as get_named. A dictionary accepts any name, while a math value
// takes only members its type has, and only with a fitting value; otherwise it stays unchanged.
void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	bool valid = false;
	if (type == OBJECT) {
		Object *obj = get_validated_object();
		if (obj) {
			variant_object_set(obj, p_name, p_value, &valid);
		}
	} else if (type == DICTIONARY) {
		(*_as<Dictionary>())[String(p_name)] = p_value;
		valid = true;
	} else {
		valid = set_member(*this, member_of(p_name), p_value);
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

// Resolves a numeric key against a length: negative indices count from the end.
static bool resolve_index(const Variant &p_key, int64_t p_len, int64_t &r_index) {
	int64_t idx = p_key;
	// The length is added once only, so a far negative index does not wrap repeatedly. With length
	// 3, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and is refused below.
	if (idx < 0) {
		idx += p_len;
	}
	// With length 0 this refuses every index. r_index is left unwritten on failure, so callers
	// must not read it unless the result is true.
	if (idx < 0 || idx >= p_len) {
		return false;
	}
	r_index = idx;
	return true;
}

template <class T>
static Variant pool_get(const PoolVector<T> &p_pool, const Variant &p_key, bool &r_valid) {
	int64_t idx;
	// r_valid is not cleared here; the caller must pass it in as false, as get() does.
	if (!resolve_index(p_key, p_pool.size(), idx)) {
		return Variant();
	}
	r_valid = true;
	return Variant(p_pool[(int)idx]);
}

// T is named explicitly at the calls in set(), which lets a Variant argument convert to T. That
// conversion happens before this function runs, so the caller has to check the value's type
// beforehand.
template <class T>
static bool pool_set(PoolVector<T> &r_pool, const Variant &p_key, const T &p_value) {
	int64_t idx;
	if (!resolve_index(p_key, r_pool.size(), idx)) {
		return false;
	}
	r_pool.set((int)idx, p_value);
	return true;
}

// The order of the tests carries meaning. Dictionaries come first because their keys are taken as
// they are: -1 looks up the key -1, not the last entry. Only after dictionaries and objects does a
// text key mean a member name and a number mean a position.
Variant Variant::get(const Variant &p_key, bool *r_valid) const {
	bool valid = false;
	Variant ret;
	if (type == DICTIONARY) {
		const Variant *v = _as<Dictionary>()->getptr(p_key);
		if (v) {
			ret = *v;
			valid = true;
		}
	} else if (type == OBJECT) {
		Object *obj = get_validated_object();
		if (obj) {
			// Text keys go to the named property lookup; keys of other types are passed whole to
			// the object's keyed lookup.
			ret = p_key.type == STRING ? variant_object_get(obj, StringName(*p_key._as<String>()), &valid) : variant_object_getvar(obj, p_key, &valid);
		}
	} else if (p_key.type == STRING) {
		// Strings and arrays also arrive here when the key is text; they have no members, so the
		// result is invalid.
		ret = get_member(*this, member_of(*p_key._as<String>()), valid);
	} else if (p_key.is_num()) {
		int64_t idx;
		switch (type) {
			case STRING: {
				const String &s = *_as<String>();
				if (resolve_index(p_key, s.length(), idx)) {
					// An element of a string is itself a string of one character, not a code point
					// number.
					ret = String::chr(s[(int)idx]);
					valid = true;
				}
			} break;
			case VECTOR2:
				if (resolve_index(p_key, 2, idx)) {
					ret = (*_as<Vector2>())[(int)idx];
					valid = true;
				}
				break;
			case VECTOR3:
				if (resolve_index(p_key, 3, idx)) {
					ret = (*_as<Vector3>())[(int)idx];
					valid = true;
				}
				break;
			case COLOR:
				if (resolve_index(p_key, 4, idx)) {
					ret = (*_as<Color>())[(int)idx];
					valid = true;
				}
				break;
			case TRANSFORM2D:
				if (resolve_index(p_key, 3, idx)) {
					ret = _data._transform2d->elements[idx];
					valid = true;
				}
				break;
			case BASIS:
				if (resolve_index(p_key, 3, idx)) {
					ret = _data._basis->elements[idx];
					valid = true;
				}
				break;
			case TRANSFORM:
				// The three axes, then the origin.
				if (resolve_index(p_key, 4, idx)) {
					// Four positions are counted, so -1 resolves to 3 and reads the origin, and -2
					// resolves to 2 and reads the last axis.
					ret = idx == 3 ? _data._transform->origin : _data._transform->basis.get_axis((int)idx);
					valid = true;
				}
				break;
			case ARRAY: {
				const Array &a = *_as<Array>();
				if (resolve_index(p_key, a.size(), idx)) {
					ret = a[(int)idx];
					valid = true;
				}
			} break;
			case POOL_BYTE_ARRAY:
				ret = pool_get(*_as<PoolVector<uint8_t>>(), p_key, valid);
				break;
			case POOL_INT_ARRAY:
				ret = pool_get(*_as<PoolVector<int>>(), p_key, valid);
				break;
			case POOL_REAL_ARRAY:
				ret = pool_get(*_as<PoolVector<real_t>>(), p_key, valid);
				break;
			case POOL_STRING_ARRAY:
				ret = pool_get(*_as<PoolVector<String>>(), p_key, valid);
				break;
			case POOL_VECTOR2_ARRAY:
				ret = pool_get(*_as<PoolVector<Vector2>>(), p_key, valid);
				break;
			case POOL_VECTOR3_ARRAY:
				ret = pool_get(*_as<PoolVector<Vector3>>(), p_key, valid);
				break;
			case POOL_COLOR_ARRAY:
				ret = pool_get(*_as<PoolVector<Color>>(), p_key, valid);
				break;
			// Math types not listed above, such as Rect2, Plane and Quat, can be reached by member
			// name but not by number.
			default:
				break;
		}
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return valid ? ret : Variant();
}

// Uses the same order of tests as get(), so a key means the same thing for reading and writing.
// Elements of fixed type check the value's type before the write, and a refused value leaves the
// element as it was.
void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	bool valid = false;
	if (type == DICTIONARY) {
		(*_as<Dictionary>())[p_key] = p_value;
		valid = true;
	} else if (type == OBJECT) {
		Object *obj = get_validated_object();
		if (obj) {
			if (p_key.type == STRING) {
				variant_object_set(obj, StringName(*p_key._as<String>()), p_value, &valid);
			} else {
				variant_object_setvar(obj, p_key, p_value, &valid);
			}
		}
	} else if (p_key.type == STRING) {
		valid = set_member(*this, member_of(*p_key._as<String>()), p_value);
	} else if (p_key.is_num()) {
		int64_t idx;
		// Worked out once because the string, vector, colour and number pool cases all need it.
		bool num = p_value.is_num();
		switch (type) {
			case STRING: {
				String &s = *_as<String>();
				// Leaves the switch with valid still false, as does the unsupported value type
				// further down.
				if (!resolve_index(p_key, s.length(), idx)) {
					break;
				}
				// A number is a code point; a text replaces the character.
				String with;
				if (num) {
					with = String::chr((char32_t)(int64_t)p_value);
				} else if (p_value.type == STRING) {
					with = *p_value._as<String>();
				} else {
					break;
				}
				// The replacement need not be one character long, so the string can change length:
				// putting "XY" at index 1 of "abc" gives "aXYc", and an empty text removes the
				// character.
				s = s.substr(0, (int)idx) + with + s.substr((int)idx + 1);
				valid = true;
			} break;
			case VECTOR2:
				if (num && resolve_index(p_key, 2, idx)) {
					(*_as<Vector2>())[(int)idx] = p_value;
					valid = true;
				}
				break;
			case VECTOR3:
				if (num && resolve_index(p_key, 3, idx)) {
					(*_as<Vector3>())[(int)idx] = p_value;
					valid = true;
				}
				break;
			case COLOR:
				if (num && resolve_index(p_key, 4, idx)) {
					(*_as<Color>())[(int)idx] = p_value;
					valid = true;
				}
				break;
			case TRANSFORM2D:
				if (p_value.type == VECTOR2 && resolve_index(p_key, 3, idx)) {
					_data._transform2d->elements[idx] = p_value;
					valid = true;
				}
				break;
			case BASIS:
				if (p_value.type == VECTOR3 && resolve_index(p_key, 3, idx)) {
					_data._basis->elements[idx] = p_value;
					valid = true;
				}
				break;
			case TRANSFORM:
				if (p_value.type == VECTOR3 && resolve_index(p_key, 4, idx)) {
					// Must match the layout in get(): positions 0 to 2 are the axes and 3 is the
					// origin.
					if (idx == 3) {
						_data._transform->origin = p_value;
					} else {
						_data._transform->basis.set_axis((int)idx, p_value);
					}
					valid = true;
				}
				break;
			case ARRAY: {
				Array &a = *_as<Array>();
				// Any type of value may be stored, but the array does not grow: an index equal to
				// its size is refused.
				if (resolve_index(p_key, a.size(), idx)) {
					a[(int)idx] = p_value;
					valid = true;
				}
			} break;
			case POOL_BYTE_ARRAY:
				// The && matters: the value is converted to the element type only after its type
				// test has passed. The other pool cases rely on the same short circuit.
				valid = num && pool_set<uint8_t>(*_as<PoolVector<uint8_t>>(), p_key, p_value);
				break;
			case POOL_INT_ARRAY:
				valid = num && pool_set<int>(*_as<PoolVector<int>>(), p_key, p_value);
				break;
			case POOL_REAL_ARRAY:
				valid = num && pool_set<real_t>(*_as<PoolVector<real_t>>(), p_key, p_value);
				break;
			case POOL_STRING_ARRAY:
				valid = p_value.type == STRING && pool_set<String>(*_as<PoolVector<String>>(), p_key, p_value);
				break;
			case POOL_VECTOR2_ARRAY:
				valid = p_value.type == VECTOR2 && pool_set<Vector2>(*_as<PoolVector<Vector2>>(), p_key, p_value);
				break;
			case POOL_VECTOR3_ARRAY:
				valid = p_value.type == VECTOR3 && pool_set<Vector3>(*_as<PoolVector<Vector3>>(), p_key, p_value);
				break;
			case POOL_COLOR_ARRAY:
				valid = p_value.type == COLOR && pool_set<Color>(*_as<PoolVector<Color>>(), p_key, p_value);
				break;
			default:
				break;
		}
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

/* Iteration */

static int64_t sequence_size(const Variant &p_v);

// Range bounds go through the saturating conversion: a huge or NaN bound
// must not hit the undefined float-to-int cast.
static _FORCE_INLINE_ int64_t range_bound(real_t p_value) {
	return (int64_t)Variant(p_value);
}

// Calls one of an object's iteration hooks with the iterator wrapped in a
// one-element array, which the object may replace.
static bool object_iter_call(Object *p_obj, const char *p_method, Variant &r_iter, bool &r_valid) {
	// vref must refer to the same elements as ref, because the hook receives vref while its
	// changes are read back through ref.
	Array ref;
	ref.push_back(r_iter);
	Variant vref = ref;
	const Variant *args[1] = { &vref };
	Variant::CallError ce;
	Variant ret = variant_object_call(p_obj, StringName(p_method), args, 1, ce);
	// The hook is free to resize the array, so its size is checked before ref[0] is read. On
	// failure r_iter keeps its old value. On success r_valid is not written, so the caller must
	// have set it to true.
	if (ref.size() != 1 || ce.error != Variant::CallError::CALL_OK) {
		r_valid = false;
		return false;
	}
	r_iter = ref[0];
	// The hook's return value, taken as a truth value, says whether there is an element to visit.
	return ret.booleanize();
}

// The (from, to, step) of a Vector3 range as integers. A step that
// truncates to zero would never reach the end, so it yields nothing.
static void range3(const Vector3 &p_v, int64_t &r_from, int64_t &r_to, int64_t &r_step) {
	r_from = range_bound(p_v.x);
	r_to = range_bound(p_v.y);
	r_step = range_bound(p_v.z);
}

// Returns whether there is a first element. False with r_valid true means an empty loop; false
// with r_valid false means the value cannot be iterated.
bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case INT:
			r_iter = 0;
			return _data._int > 0;
		case REAL:
			r_iter = 0;
			// Compared as a float, without truncating the limit: 2.5 gives 0, 1 and 2. A NaN limit
			// compares false and gives an empty loop.
			return 0.0 < _data._real;
		case STRING:
			r_iter = 0;
			return _as<String>()->length() > 0;
		// The end is exclusive: Vector2(2, 5) gives 2, 3 and 4.
		case VECTOR2: {
			int64_t from = range_bound(_as<Vector2>()->x);
			int64_t to = range_bound(_as<Vector2>()->y);
			r_iter = from;
			return from < to;
		}
		case VECTOR3: {
			int64_t from, to, step;
			range3(*_as<Vector3>(), from, to, step);
			r_iter = from;
			if (from == to) {
				return false;
			}
			// The step has to point from start to end. (0, 5, -1) and (5, 0, 1) are empty loops,
			// not errors.
			return from < to ? step > 0 : step < 0;
		}
		case OBJECT: {
			Object *obj = get_validated_object();
			if (!obj) {
				r_valid = false;
				return false;
			}
			return object_iter_call(obj, "_iter_init", r_iter, r_valid);
		}
		case DICTIONARY: {
			// Passing null asks for the first key; a null answer means the dictionary is empty,
			// and r_iter is then left alone.
			const Variant *first = _as<Dictionary>()->next(nullptr);
			if (!first) {
				return false;
			}
			r_iter = *first;
			return true;
		}
		case ARRAY:
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY:
			r_iter = 0;
			return sequence_size(*this) > 0;
		default:
			r_valid = false;
			return false;
	}
}

// Element count of a string, array or pool array (0 for anything else).
static int64_t sequence_size(const Variant &p_v) {
	// Has to cover the sequence types listed in iter_init and iter_next. One missing here would
	// count as 0 and its loop would end without visiting an element, with r_valid still true.
	switch (p_v.get_type()) {
		case Variant::STRING:
			return p_v.operator String().length();
		case Variant::ARRAY:
			return p_v.operator Array().size();
		case Variant::POOL_BYTE_ARRAY:
			return p_v.operator PoolVector<uint8_t>().size();
		case Variant::POOL_INT_ARRAY:
			return p_v.operator PoolVector<int>().size();
		case Variant::POOL_REAL_ARRAY:
			return p_v.operator PoolVector<real_t>().size();
		case Variant::POOL_STRING_ARRAY:
			return p_v.operator PoolVector<String>().size();
		case Variant::POOL_VECTOR2_ARRAY:
			return p_v.operator PoolVector<Vector2>().size();
		case Variant::POOL_VECTOR3_ARRAY:
			return p_v.operator PoolVector<Vector3>().size();
		case Variant::POOL_COLOR_ARRAY:
			return p_v.operator PoolVector<Color>().size();
		default:
			return 0;
	}
}

// Moves r_iter on and returns whether it now stands on an element. The limit is read again at each
// call, so a sequence whose size changes during the loop is measured at its current size.
bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case INT: {
			int64_t idx = (int64_t)r_iter + 1;
			r_iter = idx;
			return idx < _data._int;
		}
		case REAL: {
			int64_t idx = (int64_t)r_iter + 1;
			r_iter = idx;
			return (double)idx < _data._real;
		}
		case VECTOR2: {
			int64_t to = range_bound(_as<Vector2>()->y);
			int64_t idx = (int64_t)r_iter + 1;
			r_iter = idx;
			return idx < to;
		}
		case VECTOR3: {
			int64_t from, to, step;
			range3(*_as<Vector3>(), from, to, step);
			int64_t idx;
			// Bounds and steps can sit near the limits of int64_t after saturating, so the sum may
			// not fit. An overflow means the range is exhausted, and the loop ends.
			if (__builtin_add_overflow((int64_t)r_iter, step, &idx)) {
				return false;
			}
			// Tests for passing the end, not just for meeting it, since a step can jump over it.
			// (0, 5, 2) gives 0, 2, 4 and stops at 6; (5, 0, -2) gives 5, 3, 1 and stops at -1.
			if (step == 0 || (step < 0 && idx <= to) || (step > 0 && idx >= to)) {
				return false;
			}
			r_iter = idx;
			return true;
		}
		case OBJECT: {
			Object *obj = get_validated_object();
			if (!obj) {
				r_valid = false;
				return false;
			}
			return object_iter_call(obj, "_iter_next", r_iter, r_valid);
		}
		case DICTIONARY: {
			// The iterator is the current key, so the next one is found from the key and not from
			// a counted position.
			const Variant *next = _as<Dictionary>()->next(&r_iter);
			if (!next) {
				return false;
			}
			r_iter = *next;
			return true;
		}
		case STRING:
		case ARRAY:
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY: {
			int64_t idx = (int64_t)r_iter + 1;
			if (idx < 0) {
				return false; // Never wrap round to the end by a negative index.
			}
			r_iter = idx;
			return idx < sequence_size(*this);
		}
		default:
			r_valid = false;
			return false;
	}
}

// Reads the element at r_iter without moving it. For numbers and ranges the iterator is already
// the element, and for a dictionary it is the key, so a loop over a dictionary yields keys, not
// values.
Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case INT:
		case REAL:
		case VECTOR2:
		case VECTOR3:
			return r_iter;
		case OBJECT: {
			Object *obj = get_validated_object();
			if (!obj) {
				r_valid = false;
				return Variant();
			}
			// Unlike the other two hooks, this one gets the iterator itself and not a one-element
			// array, because it has nothing to hand back through it.
			const Variant *args[1] = { &r_iter };
			Variant::CallError ce;
			Variant ret = variant_object_call(obj, StringName("_iter_get"), args, 1, ce);
			if (ce.error != Variant::CallError::CALL_OK) {
				r_valid = false;
				return Variant();
			}
			return ret;
		}
		case DICTIONARY:
			return r_iter;
		case STRING:
		case ARRAY:
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY: {
			// The iterator is a forward index; a negative one is not an element.
			if (!r_iter.is_num() || (int64_t)r_iter < 0) {
				r_valid = false;
				return Variant();
			}
			// get() overwrites r_valid, so an index past the end comes back as invalid.
			return get(r_iter, &r_valid);
		}
		default:
			r_valid = false;
			return Variant();
	}
}
