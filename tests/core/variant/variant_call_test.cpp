// Built-in methods, constructors and constants of the value types: every
// registered method called once with typical arguments, the argument rules
// of calls (defaults, too few, extra, converted), the failure texts, value
// construction and the constant tables.
#include "tests/core/object/object_test_utils.h"

#include "core/os/memory.h"
#include "core/variant/variant.h"
#include "tests/core/variant/variant_test_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The conversion operator by name: a cast would also consider the target's
// explicit constructors and be ambiguous.
template <class T>
T to(const Variant &p_value) {
	return p_value.operator T();
}

// Builds a pool array of an exact element type. T decides that type, not the literals:
// pool<uint8_t>({ 1, 2 }) is a byte array and pool<int>({ 1, 2 }) an integer array. This matters
// because approx() refuses two values of different types. The elements are pushed in list order,
// and an empty list gives an empty array.
template <class T>
PoolVector<T> pool(std::initializer_list<T> p_values) {
	PoolVector<T> p;
	for (const T &v : p_values) {
		p.push_back(v);
	}
	return p;
}

// Turns hex text into bytes, two digits per byte, so binary results can be written as readable
// text in the tables. "4142" gives the two bytes 0x41 and 0x42. The text must have an even number
// of digits: the loop needs a full pair, so a lone digit at the end is dropped.
PoolVector<uint8_t> bytes_hex(const char *p_hex) {
	PoolVector<uint8_t> p;
	String hex = p_hex;
	for (int i = 0; i + 1 < hex.length(); i += 2) {
		// substr() cuts one pair and the "0x" prefix is put back in front of it, so hex_to_int()
		// reads "0x41" and gives 65, which fits a byte.
		p.push_back((uint8_t)("0x" + hex.substr(i, 2)).hex_to_int());
	}
	return p;
}

// Fills a dictionary in list order. The order counts, because approx() compares the key and value
// lists position by position and the "keys" case expects "b" before "a" as inserted. A key given
// twice keeps the later value.
Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> p_entries) {
	Dictionary d;
	for (const std::pair<Variant, Variant> &e : p_entries) {
		d[e.first] = e.second;
	}
	return d;
}

// Flattens a value made of floats into a plain list, so that approx() needs one loop for vectors,
// matrices and colours alike. An empty result means that the type is not handled here, and
// approx() then goes on to its other rules. A type added to the switch must therefore return at
// least one number.
std::vector<double> components(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::VECTOR2: {
			Vector2 v = to<Vector2>(p_value);
			return { v.x, v.y };
		}
		case Variant::RECT2: {
			Rect2 r = to<Rect2>(p_value);
			return { r.position.x, r.position.y, r.size.x, r.size.y };
		}
		case Variant::VECTOR3: {
			Vector3 v = to<Vector3>(p_value);
			return { v.x, v.y, v.z };
		}
		case Variant::TRANSFORM2D: {
			Transform2D t = to<Transform2D>(p_value);
			// The two axis columns come first and the origin last, the same order as the six
			// numbers of the Transform2D constructor.
			return { t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y };
		}
		case Variant::PLANE: {
			Plane p = to<Plane>(p_value);
			return { p.normal.x, p.normal.y, p.normal.z, p.d };
		}
		case Variant::QUAT: {
			Quat q = to<Quat>(p_value);
			return { q.x, q.y, q.z, q.w };
		}
		case Variant::_AABB: {
			AABB b = to<AABB>(p_value);
			return { b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z };
		}
		case Variant::BASIS: {
			Basis b = to<Basis>(p_value);
			std::vector<double> c;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					c.push_back(b[i][j]);
				}
			}
			return c;
		}
		case Variant::TRANSFORM: {
			Transform t = to<Transform>(p_value);
			// The basis goes back through this function as a value of its own, which gives its
			// nine numbers. The three of the origin follow, twelve in total.
			std::vector<double> c = components(t.basis);
			c.push_back(t.origin.x);
			c.push_back(t.origin.y);
			c.push_back(t.origin.z);
			return c;
		}
		case Variant::COLOR: {
			Color c = to<Color>(p_value);
			return { c.r, c.g, c.b, c.a };
		}
		default:
			return {};
	}
}

// Compares with a tolerance that is absolute for small numbers and relative for large ones. The
// factor is the larger of 1 and |p_b|: an expected 0.5 allows a difference of 0.0001, an expected
// 25 allows 0.0025. p_b is the expected side, so the two arguments are not quite interchangeable.
bool close(double p_a, double p_b) {
	// NaN is unequal to itself, so it needs its own rule: two NaNs match, and a NaN next to a
	// number does not.
	if (std::isnan(p_a) || std::isnan(p_b)) {
		return std::isnan(p_a) && std::isnan(p_b);
	}
	// The exact comparison comes first for the sake of the infinities. INF - INF is NaN, and a NaN
	// is not below any tolerance, so two equal infinities would fail without it. The "INF"
	// constants in TypeConstants depend on this.
	return p_a == p_b || std::fabs(p_a - p_b) <= 1e-4 * std::fmax(1.0, std::fabs(p_b));
}

// Equality with a tolerance on every float inside, containers included.
bool approx(const Variant &p_a, const Variant &p_b) {
	// The types must match before the values are looked at, so the tables check the type of a
	// result too: an expected 5 is an int and does not match a returned 5.0. The check also
	// guarantees that the code below reads both sides as the same type.
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	// A single float has to be caught here: components() returns nothing for it, and the exact
	// comparison at the end would then refuse rounding differences.
	if (p_a.get_type() == Variant::REAL) {
		return close(p_a, p_b);
	}
	std::vector<double> ca = components(p_a);
	if (!ca.empty()) {
		std::vector<double> cb = components(p_b);
		// The size of one list is enough for both, since equal types give equally long lists.
		for (size_t i = 0; i < ca.size(); i++) {
			if (!close(ca[i], cb[i])) {
				return false;
			}
		}
		return true;
	}
	// Both sides are read as Array and compared element by element through this function, so the
	// tolerance also reaches floats in nested containers. A pool array and an Array with the same
	// elements have already been told apart by the type check at the top.
	if (p_a.is_array()) {
		Array a = p_a;
		Array b = p_b;
		if (a.size() != b.size()) {
			return false;
		}
		for (int i = 0; i < a.size(); i++) {
			if (!approx(a[i], b[i])) {
				return false;
			}
		}
		return true;
	}
	// Keys and values are compared as two ordered lists. Two dictionaries with the same entries
	// inserted in a different order are therefore not equal here.
	if (p_a.get_type() == Variant::DICTIONARY) {
		Dictionary a = p_a;
		Dictionary b = p_b;
		return approx(a.keys(), b.keys()) && approx(a.values(), b.values());
	}
	// What is left has no float parts to be lenient about, such as strings, bools, ints and paths,
	// and must be exactly equal.
	return p_a == p_b;
}

// One row of the method table: a receiver, a call on it and what should come back. The call runs
// on self directly, so after a method that changes its receiver the row holds the changed value
// and cannot be used a second time.
struct CallCase {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant expected;
	// Says whether self_after means anything. A separate flag is needed because a default
	// self_after is Nil and could not be told from a receiver expected to be Nil.
	bool check_self = false;
	Variant self_after;
};

// A call and its result.
CallCase C(const Variant &p_self, const char *p_method, std::vector<Variant> p_args, const Variant &p_expected) {
	return CallCase{ p_self, p_method, p_args, p_expected, false, Variant() };
}

// A call that changes its receiver: the result and the receiver afterwards.
CallCase M(const Variant &p_self, const char *p_method, std::vector<Variant> p_args, const Variant &p_expected, const Variant &p_after) {
	return CallCase{ p_self, p_method, p_args, p_expected, true, p_after };
}

// Calls a method with arguments held in a vector. Variant::call() takes an array of pointers, so
// one is built that points into p_args; nothing is copied, and p_args must outlive the call. The
// receiver comes by reference so that a change made by the method reaches the caller's own value.
Variant call_with(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &a : p_args) {
		ptrs.push_back(&a);
	}
	return p_self.call(p_method, ptrs.data(), (int)ptrs.size(), r_error);
}

// The counterpart of call_with() for constructors. Arguments are checked strictly unless the
// caller says otherwise, and that is what lets ConstructionRefusals see a text refused as a
// number.
Variant construct(Variant::Type p_type, const std::vector<Variant> &p_args, Variant::CallError &r_error, bool p_strict = true) {
	std::vector<const Variant *> ptrs;
	for (const Variant &a : p_args) {
		ptrs.push_back(&a);
	}
	return Variant::construct(p_type, ptrs.data(), (int)ptrs.size(), r_error, p_strict);
}

// The numbers behind the quarter turns in the tables. SQ is about 0.7071, both the sine and the
// cosine of 45 degrees. A quaternion stores half the angle of its turn, so a turn of PI / 2 about
// z is (0, 0, SQ, SQ). The same number gives the unit vector halfway between two axes.
const double PI = Math_PI;
const double SQ = Math_SQRT12;

// The common ten methods of a pool array, from three distinct elements.
template <class T>
void add_pool_cases(std::vector<CallCase> &r_cases, const T &p_e0, const T &p_e1, const T &p_e2) {
	// A new array for each row, because most of these methods change their receiver. The elements
	// must differ from one another, otherwise a value removed from or inserted at the wrong place
	// could go unnoticed.
	auto fresh = [&]() { return Variant(pool<T>({ p_e0, p_e1 })); };
	r_cases.push_back(C(fresh(), "size", {}, 2));
	r_cases.push_back(C(Variant(PoolVector<T>()), "empty", {}, true));
	r_cases.push_back(M(fresh(), "set", { 0, p_e2 }, Variant(), pool<T>({ p_e2, p_e1 })));
	r_cases.push_back(M(fresh(), "push_back", { p_e2 }, Variant(), pool<T>({ p_e0, p_e1, p_e2 })));
	r_cases.push_back(M(fresh(), "append", { p_e2 }, Variant(), pool<T>({ p_e0, p_e1, p_e2 })));
	// Two elements are appended so that their order is tested as well: with 10, -20 and 30 the
	// result must be 10, -20, 30, 10.
	r_cases.push_back(M(fresh(), "append_array", { pool<T>({ p_e2, p_e0 }) }, Variant(), pool<T>({ p_e0, p_e1, p_e2, p_e0 })));
	// The argument is an index, not a value: removing 0 drops p_e0 and leaves p_e1. The methods
	// that change the array return nothing, hence the Nil they expect.
	r_cases.push_back(M(fresh(), "remove", { 0 }, Variant(), pool<T>({ p_e1 })));
	// The new element takes position 1 and pushes the old one back: 10, -20 becomes 10, 30, -20.
	r_cases.push_back(M(fresh(), "insert", { 1, p_e2 }, Variant(), pool<T>({ p_e0, p_e2, p_e1 })));
	r_cases.push_back(M(fresh(), "resize", { 1 }, Variant(), pool<T>({ p_e0 })));
	r_cases.push_back(M(fresh(), "invert", {}, Variant(), pool<T>({ p_e1, p_e0 })));
}

// Builds the table that EveryRegisteredMethodGivesItsResult runs and then compares with the
// registry. When a method is registered for a value type, it needs a row here and a higher count
// in METHOD_COUNTS, or that test fails. A row added twice does no harm, since the test collects
// the covered names in a set.
std::vector<CallCase> all_cases() {
	// A quarter turn about z, which carries (1, 0, 0) to (0, 1, 0). Halfway to it from the
	// identity is a turn of 45 degrees, stored by its half angle: sin 22.5 = 0.3827 and cos 22.5 =
	// 0.9239, the numbers in the slerp rows.
	const Quat q90z(0, 0, SQ, SQ);
	// The same turn as q90z, as a matrix given row by row. Its first column is (0, 1, 0), the
	// place where the x axis ends up.
	const Basis rot90z(0, -1, 0, 1, 0, 0, 0, 0, 1);
	// Nine different numbers, so that rows and columns cannot be confused. xform of (1, 0, 0)
	// picks the first column, (1, 4, 7), and xform_inv the first row, (1, 2, 3). The matrix has
	// determinant 0 and thus no inverse: xform_inv multiplies by the transposed matrix. tdotx of
	// (1, 1, 1) sums the first column, 1 + 4 + 7 = 12.
	const Basis m123(1, 2, 3, 4, 5, 6, 7, 8, 9);
	// The columns are (0, 1) and (-1, 0), the origin is (1, 2). The point (1, 0) is turned first
	// and moved afterwards: (0, 1) + (1, 2) = (1, 3). The basis_xform rows leave out the move and
	// get (0, 1).
	const Transform2D t2d(PI / 2, Vector2(1, 2));
	// A cube from the origin to (2, 2, 2). get_area gives its volume, 2 * 2 * 2 = 8, despite the
	// name.
	const AABB box(Vector3(), Vector3(2, 2, 2));
	// Easy numbers for the growing methods. grow_individual with 1, 2, 3, 4 takes left, top, right
	// and bottom: the corner moves to (-1, -2), and the size becomes 10 + 1 + 3 = 14 by 10 + 2 + 4
	// = 16.
	const Rect2 r10(0, 0, 10, 10);
	// The plane of the points with y = 2: a point lies on it when its dot product with the normal
	// equals d. (0, 5, 0) is therefore 5 - 2 = 3 away, and the planes x = 1 and z = 3 meet it in
	// (1, 2, 3).
	const Plane y2(0, 1, 0, 2);
	const Color red(1, 0, 0, 1);
	// The packed forms place these channels in the order of the method name: argb32 is FF, FF, 00,
	// 33. The 64-bit forms use 16 bits per channel, where 0.2 * 65535 = 13107 = 0x3333. A 64-bit
	// form with its top bit set is a negative script integer, hence the casts to int64_t in the
	// rows.
	const Color c32(1, 0, 0.2f, 1); // Channels 255, 0, 51, 255.

	// Rows are grouped by receiver type. Some results are easy to misjudge. String.right takes a
	// start index, so right(3) of "hello" is "lo". posmod stays positive for a positive divisor:
	// -1 by 2 gives 1. snapped picks the nearest multiple: 7 goes to 5 and 12 to 10. bounce turns
	// round the part along the normal, (1, -1) to (1, 1), while reflect gives the opposite vector,
	// (-1, -1). A Nil result stands for a method that returns nothing.
	std::vector<CallCase> c = {
		// String
		C("abc", "casecmp_to", { "abd" }, -1),
		C("ABC", "nocasecmp_to", { "abc" }, 0),
		C(U"h\u00e9llo", "length", {}, 5),
		C("hello", "substr", { 1, 3 }, "ell"),
		C("hello", "find", { "l" }, 2),
		C("banana", "count", { "an" }, 2),
		C("BaNana", "countn", { "an" }, 2),
		C("hello", "find_last", { "l" }, 3),
		C("HeLLo", "findn", { "ll" }, 2),
		C("hello", "rfind", { "l" }, 3),
		C("HELLO", "rfindn", { "l" }, 3),
		C("hello.txt", "match", { "*.txt" }, true),
		C("HELLO.TXT", "matchn", { "*.txt" }, true),
		C("hello", "begins_with", { "he" }, true),
		C("hello", "ends_with", { "lo" }, true),
		C("hlo", "is_subsequence_of", { "hello" }, true),
		C("HLO", "is_subsequence_ofi", { "hello" }, true),
		C("abc", "bigrams", {}, pool<String>({ "ab", "bc" })),
		C("abc", "similarity", { "abc" }, 1.0),
		C("{a} and {b}", "format", { dict({ { "a", 1 }, { "b", "x" } }) }, "1 and x"),
		C("a-b-c", "replace", { "-", "+" }, "a+b+c"),
		C("aXbx", "replacen", { "x", "_" }, "a_b_"),
		C("ab", "repeat", { 3 }, "ababab"),
		C("hello", "insert", { 1, "XY" }, "hXYello"),
		C("hello_world", "capitalize", {}, "Hello World"),
		C("a,b,,c", "split", { "," }, pool<String>({ "a", "b", "", "c" })),
		C("a,b,c", "rsplit", { ",", true, 1 }, pool<String>({ "a,b", "c" })),
		C("1.5,2", "split_floats", { "," }, pool<real_t>({ 1.5f, 2.0f })),
		C("abc", "to_upper", {}, "ABC"),
		C("ABC", "to_lower", {}, "abc"),
		C("hello", "left", { 2 }, "he"),
		C("hello", "right", { 3 }, "lo"),
		C("  hi  ", "strip_edges", {}, "hi"),
		C("a\tb\n", "strip_escapes", {}, "ab"),
		C("xxhixx", "lstrip", { "x" }, "hixx"),
		C("xxhixx", "rstrip", { "x" }, "xxhi"),
		C("file.tar.gz", "get_extension", {}, "gz"),
		C("file.tar.gz", "get_basename", {}, "file.tar"),
		C("res://a", "plus_file", { "b.txt" }, "res://a/b.txt"),
		C("A", "ord_at", { 0 }, 65),
		C("  a\n  b", "dedent", {}, "a\nb"),
		C("hello", "erase", { 1, 2 }, "hlo"),
		C("a", "hash", {}, 177670), // 5381 * 33 + 'a'
		C("", "md5_text", {}, "d41d8cd98f00b204e9800998ecf8427e"),
		C("", "sha1_text", {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"),
		C("", "sha256_text", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
		C("", "md5_buffer", {}, bytes_hex("d41d8cd98f00b204e9800998ecf8427e")),
		C("", "sha1_buffer", {}, bytes_hex("da39a3ee5e6b4b0d3255bfef95601890afd80709")),
		C("", "sha256_buffer", {}, bytes_hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")),
		C("", "empty", {}, true),
		C("", "humanize_size", { 1536 }, "1.50 KiB"),
		C("/usr/lib", "is_abs_path", {}, true),
		C("a/b", "is_rel_path", {}, true),
		C("res://a/b.txt", "get_base_dir", {}, "res://a"),
		C("res://a/b.txt", "get_file", {}, "b.txt"),
		C("<a&b>", "xml_escape", {}, "&lt;a&amp;b&gt;"),
		C("&lt;a&gt;", "xml_unescape", {}, "<a>"),
		C("a b", "http_escape", {}, "a%20b"),
		C("a%20b", "http_unescape", {}, "a b"),
		C("a\nb", "c_escape", {}, "a\\nb"),
		C("a\\tb", "c_unescape", {}, "a\tb"),
		C("a\"b", "json_escape", {}, "a\\\"b"),
		C("a b", "percent_encode", {}, "a%20b"),
		C("a%20b", "percent_decode", {}, "a b"),
		C("_a1", "is_valid_identifier", {}, true),
		C("-12", "is_valid_integer", {}, true),
		C("1.5e3", "is_valid_float", {}, true),
		C("0xff", "is_valid_hex_number", { true }, true),
		C("#ff0000", "is_valid_html_color", {}, true),
		C("192.168.0.1", "is_valid_ip_address", {}, true),
		C("a:b", "is_valid_filename", {}, false),
		C("9999999999", "to_int", {}, (int64_t)9999999999LL), // Script integers are 64-bit.
		C("2.5", "to_float", {}, 2.5),
		C("0xff", "hex_to_int", {}, 255),
		C("1.5", "pad_decimals", { 3 }, "1.500"),
		C("7", "pad_zeros", { 3 }, "007"),
		C("prefix_name", "trim_prefix", { "prefix_" }, "name"),
		C("file.txt", "trim_suffix", { ".txt" }, "file"),
		C("AB", "to_ascii", {}, bytes_hex("4142")),
		C(U"\u00e9", "to_utf8", {}, bytes_hex("c3a9")),

		// Vector2
		C(Vector2(0, 1), "angle", {}, PI / 2),
		C(Vector2(1, 0), "angle_to", { Vector2(0, 1) }, PI / 2),
		C(Vector2(0, 1), "angle_to_point", { Vector2() }, PI / 2),
		C(Vector2(1, 1), "direction_to", { Vector2(4, 5) }, Vector2(0.6f, 0.8f)),
		C(Vector2(), "distance_to", { Vector2(3, 4) }, 5.0),
		C(Vector2(), "distance_squared_to", { Vector2(3, 4) }, 25.0),
		C(Vector2(3, 4), "length", {}, 5.0),
		C(Vector2(3, 4), "length_squared", {}, 25.0),
		C(Vector2(3, 4), "normalized", {}, Vector2(0.6f, 0.8f)),
		C(Vector2(0.6f, 0.8f), "is_normalized", {}, true),
		C(Vector2(1, 2), "is_equal_approx", { Vector2(1, 2.000001f) }, true),
		C(Vector2(-1, 3), "posmod", { 2 }, Vector2(1, 1)),
		C(Vector2(-1, 3), "posmodv", { Vector2(2, 2) }, Vector2(1, 1)),
		C(Vector2(2, 2), "project", { Vector2(1, 0) }, Vector2(2, 0)),
		C(Vector2(), "linear_interpolate", { Vector2(10, 20), 0.5 }, Vector2(5, 10)),
		C(Vector2(1, 0), "slerp", { Vector2(0, 1), 0.5 }, Vector2(SQ, SQ)),
		C(Vector2(), "cubic_interpolate", { Vector2(1, 1), Vector2(-1, -1), Vector2(2, 2), 0.5 }, Vector2(0.5f, 0.5f)),
		C(Vector2(), "move_toward", { Vector2(10, 0), 3 }, Vector2(3, 0)),
		C(Vector2(1, 0), "rotated", { PI / 2 }, Vector2(0, 1)),
		C(Vector2(1, 2), "tangent", {}, Vector2(2, -1)),
		C(Vector2(1.5f, -1.5f), "floor", {}, Vector2(1, -2)),
		C(Vector2(1.5f, -1.5f), "ceil", {}, Vector2(2, -1)),
		C(Vector2(1.5f, -1.5f), "round", {}, Vector2(2, -2)),
		C(Vector2(7, 12), "snapped", { Vector2(5, 5) }, Vector2(5, 10)),
		C(Vector2(4, 2), "aspect", {}, 2.0),
		C(Vector2(1, 2), "dot", { Vector2(3, 4) }, 11.0),
		C(Vector2(1, -1), "slide", { Vector2(0, 1) }, Vector2(1, 0)),
		C(Vector2(1, -1), "bounce", { Vector2(0, 1) }, Vector2(1, 1)),
		C(Vector2(1, -1), "reflect", { Vector2(0, 1) }, Vector2(-1, -1)),
		C(Vector2(1, 0), "cross", { Vector2(0, 1) }, 1.0),
		C(Vector2(-1, 2), "abs", {}, Vector2(1, 2)),
		C(Vector2(3, 4), "clamped", { 2.5 }, Vector2(1.5f, 2)),
		C(Vector2(-3, 0), "sign", {}, Vector2(-1, 0)),

		// Rect2
		C(r10, "get_area", {}, 100.0),
		C(Rect2(0, 0, 0, 5), "has_no_area", {}, true),
		C(r10, "has_point", { Vector2(5, 5) }, true),
		C(r10, "is_equal_approx", { Rect2(0, 0, 10, 10.000001f) }, true),
		C(r10, "intersects", { Rect2(10, 0, 5, 5) }, false), // Touching only, borders excluded by default.
		C(r10, "encloses", { Rect2(1, 1, 2, 2) }, true),
		C(r10, "clip", { Rect2(5, 5, 10, 10) }, Rect2(5, 5, 5, 5)),
		C(r10, "merge", { Rect2(5, 5, 10, 10) }, Rect2(0, 0, 15, 15)),
		C(r10, "expand", { Vector2(20, 5) }, Rect2(0, 0, 20, 10)),
		C(r10, "grow", { 1 }, Rect2(-1, -1, 12, 12)),
		C(r10, "grow_margin", { MARGIN_LEFT, 2 }, Rect2(-2, 0, 12, 10)),
		C(r10, "grow_individual", { 1, 2, 3, 4 }, Rect2(-1, -2, 14, 16)),
		C(Rect2(5, 5, -2, -3), "abs", {}, Rect2(3, 2, 2, 3)),

		// Vector3
		C(Vector3(3, 1, 2), "min_axis", {}, 1),
		C(Vector3(3, 1, 2), "max_axis", {}, 0),
		C(Vector3(1, 0, 0), "angle_to", { Vector3(0, 1, 0) }, PI / 2),
		C(Vector3(), "direction_to", { Vector3(0, 0, 5) }, Vector3(0, 0, 1)),
		C(Vector3(), "distance_to", { Vector3(1, 2, 2) }, 3.0),
		C(Vector3(), "distance_squared_to", { Vector3(1, 2, 2) }, 9.0),
		C(Vector3(1, 2, 2), "length", {}, 3.0),
		C(Vector3(1, 2, 2), "length_squared", {}, 9.0),
		C(Vector3(0, 3, 4), "normalized", {}, Vector3(0, 0.6f, 0.8f)),
		C(Vector3(1, 0, 0), "is_normalized", {}, true),
		C(Vector3(1, 2, 3), "is_equal_approx", { Vector3(1, 2, 3.000001f) }, true),
		C(Vector3(2, 4, 0.5f), "inverse", {}, Vector3(0.5f, 0.25f, 2)),
		C(Vector3(7, 12, 3), "snapped", { Vector3(5, 5, 5) }, Vector3(5, 10, 5)),
		C(Vector3(1, 0, 0), "rotated", { Vector3(0, 0, 1), PI / 2 }, Vector3(0, 1, 0)),
		C(Vector3(), "linear_interpolate", { Vector3(2, 4, 6), 0.5 }, Vector3(1, 2, 3)),
		C(Vector3(1, 0, 0), "slerp", { Vector3(0, 1, 0), 0.5 }, Vector3(SQ, SQ, 0)),
		C(Vector3(), "cubic_interpolate", { Vector3(1, 1, 1), Vector3(-1, -1, -1), Vector3(2, 2, 2), 0.5 }, Vector3(0.5f, 0.5f, 0.5f)),
		C(Vector3(), "move_toward", { Vector3(0, 10, 0), 4 }, Vector3(0, 4, 0)),
		C(Vector3(1, 2, 3), "dot", { Vector3(4, 5, 6) }, 32.0),
		C(Vector3(1, 0, 0), "cross", { Vector3(0, 1, 0) }, Vector3(0, 0, 1)),
		C(Vector3(1, 2, 3), "outer", { Vector3(4, 5, 6) }, Basis(4, 5, 6, 8, 10, 12, 12, 15, 18)),
		C(Vector3(1, 2, 3), "to_diagonal_matrix", {}, Basis(1, 0, 0, 0, 2, 0, 0, 0, 3)),
		C(Vector3(-1, 2, -3), "abs", {}, Vector3(1, 2, 3)),
		C(Vector3(1.5f, -1.5f, 0), "floor", {}, Vector3(1, -2, 0)),
		C(Vector3(1.5f, -1.5f, 0), "ceil", {}, Vector3(2, -1, 0)),
		C(Vector3(1.5f, -1.5f, 0.2f), "round", {}, Vector3(2, -2, 0)),
		C(Vector3(-1, 3, 5), "posmod", { 2 }, Vector3(1, 1, 1)),
		C(Vector3(-1, 3, 5), "posmodv", { Vector3(2, 2, 3) }, Vector3(1, 1, 2)),
		C(Vector3(2, 2, 0), "project", { Vector3(1, 0, 0) }, Vector3(2, 0, 0)),
		C(Vector3(1, -1, 0), "slide", { Vector3(0, 1, 0) }, Vector3(1, 0, 0)),
		C(Vector3(1, -1, 0), "bounce", { Vector3(0, 1, 0) }, Vector3(1, 1, 0)),
		C(Vector3(1, -1, 0), "reflect", { Vector3(0, 1, 0) }, Vector3(-1, -1, 0)),
		C(Vector3(-3, 0, 2), "sign", {}, Vector3(-1, 0, 1)),

		// Plane
		C(Plane(0, 2, 0, 4), "normalized", {}, y2),
		C(y2, "center", {}, Vector3(0, 2, 0)),
		C(y2, "get_any_point", {}, Vector3(0, 2, 0)),
		C(y2, "is_equal_approx", { Plane(0, 1, 0, 2.000001f) }, true),
		C(y2, "is_point_over", { Vector3(0, 3, 0) }, true),
		C(y2, "distance_to", { Vector3(0, 5, 0) }, 3.0),
		C(y2, "has_point", { Vector3(0, 2.5f, 0), 1.0 }, true),
		C(y2, "project", { Vector3(1, 5, 1) }, Vector3(1, 2, 1)),
		C(y2, "intersect_3", { Plane(1, 0, 0, 1), Plane(0, 0, 1, 3) }, Vector3(1, 2, 3)),
		C(y2, "intersects_ray", { Vector3(), Vector3(0, 1, 0) }, Vector3(0, 2, 0)),
		C(y2, "intersects_segment", { Vector3(), Vector3(0, 4, 0) }, Vector3(0, 2, 0)),

		// Quat
		C(Quat(0, 0, 0, 2), "length", {}, 2.0),
		C(Quat(0, 0, 0, 2), "length_squared", {}, 4.0),
		C(Quat(0, 0, 0, 2), "normalized", {}, Quat()),
		C(Quat(), "is_normalized", {}, true),
		C(q90z, "is_equal_approx", { Quat(0, 0, SQ, SQ + 1e-7) }, true),
		C(Quat(1, 2, 3, 4), "inverse", {}, Quat(-1, -2, -3, 4)),
		C(Quat(1, 2, 3, 4), "dot", { Quat(1, 1, 1, 1) }, 10.0),
		C(q90z, "xform", { Vector3(1, 0, 0) }, Vector3(0, 1, 0)),
		C(Quat(), "slerp", { q90z, 0.5 }, Quat(0, 0, 0.3826834f, 0.9238795f)),
		C(Quat(), "slerpni", { q90z, 0.5 }, Quat(0, 0, 0.3826834f, 0.9238795f)),
		C(Quat(), "cubic_slerp", { q90z, Quat(), q90z, 1.0 }, q90z),
		C(Quat(Vector3(0.1f, 0.2f, 0.3f)), "get_euler", {}, Vector3(0.1f, 0.2f, 0.3f)),
		M(Quat(), "set_euler", { Vector3(0, 0, PI / 2) }, Variant(), q90z),
		M(Quat(), "set_axis_angle", { Vector3(0, 0, 1), PI / 2 }, Variant(), q90z),

		// Color
		C(c32, "to_argb32", {}, (int64_t)0xFFFF0033LL),
		C(c32, "to_abgr32", {}, (int64_t)0xFF3300FFLL),
		C(c32, "to_rgba32", {}, (int64_t)0xFF0033FFLL),
		C(c32, "to_argb64", {}, (int64_t)0xFFFFFFFF00003333ULL),
		C(c32, "to_abgr64", {}, (int64_t)0xFFFF33330000FFFFULL),
		C(c32, "to_rgba64", {}, (int64_t)0xFFFF00003333FFFFULL),
		C(Color(0.3f, 0.6f, 0.9f), "gray", {}, 0.6),
		C(Color(0.25f, 0.5f, 1, 0.5f), "inverted", {}, Color(0.75f, 0.5f, 0, 0.5f)),
		C(Color(0.25f, 0.5f, 0.75f), "contrasted", {}, Color(0.75f, 0, 0.25f)),
		C(Color(0, 0, 0), "linear_interpolate", { Color(1, 1, 1), 0.5 }, Color(0.5f, 0.5f, 0.5f)),
		C(red, "blend", { Color(0, 0, 1, 0.5f) }, Color(0.5f, 0, 0.5f, 1)),
		C(Color(0, 0, 0), "lightened", { 0.5 }, Color(0.5f, 0.5f, 0.5f)),
		C(Color(1, 1, 1), "darkened", { 0.5 }, Color(0.5f, 0.5f, 0.5f)),
		C(red, "to_html", { false }, "ff0000"),
		C(Color(), "from_hsv", { 0, 1, 1 }, red),
		C(red, "is_equal_approx", { Color(1, 0, 0.000001f) }, true),

		// RID, NodePath
		C(RID::from_uint64(42), "get_id", {}, 42),
		C(NodePath("/root/a:b:c"), "is_absolute", {}, true),
		C(NodePath("/root/a:b:c"), "get_name_count", {}, 2),
		C(NodePath("/root/a:b:c"), "get_name", { 1 }, "a"),
		C(NodePath("/root/a:b:c"), "get_subname_count", {}, 2),
		C(NodePath("/root/a:b:c"), "get_subname", { 0 }, "b"),
		C(NodePath("/root/a:b:c"), "get_concatenated_subnames", {}, "b:c"),
		C(NodePath("a/b:c"), "get_as_property_path", {}, NodePath(":a/b:c")),
		C(NodePath(), "is_empty", {}, true),

		// Dictionary
		C(dict({ { "a", 1 }, { "b", 2 } }), "size", {}, 2),
		C(Dictionary(), "empty", {}, true),
		M(dict({ { "a", 1 } }), "clear", {}, Variant(), Dictionary()),
		C(dict({ { "a", 1 } }), "has", { "a" }, true),
		C(dict({ { "a", 1 }, { "b", 2 } }), "has_all", { arr({ "a", "b" }) }, true),
		M(dict({ { "a", 1 }, { "b", 2 } }), "erase", { "a" }, true, dict({ { "b", 2 } })),
		C(Dictionary(), "hash", {}, 177591),
		C(dict({ { "b", 1 }, { "a", 2 } }), "keys", {}, arr({ "b", "a" })),
		C(dict({ { "b", 1 }, { "a", 2 } }), "values", {}, arr({ 1, 2 })),
		C(dict({ { "a", 1 } }), "duplicate", {}, dict({ { "a", 1 } })),
		C(dict({ { "a", 1 } }), "get", { "z", 5 }, 5),

		// Array
		C(arr({ 3, 1, 2 }), "size", {}, 3),
		C(Array(), "empty", {}, true),
		M(arr({ 3, 1, 2 }), "clear", {}, Variant(), Array()),
		C(Array(), "hash", {}, 177573),
		M(arr({ 3, 1 }), "push_back", { 4 }, Variant(), arr({ 3, 1, 4 })),
		M(arr({ 3, 1 }), "push_front", { 0 }, Variant(), arr({ 0, 3, 1 })),
		M(arr({ 3, 1 }), "append", { 4 }, Variant(), arr({ 3, 1, 4 })),
		M(arr({ 3, 1, 2 }), "resize", { 2 }, Variant(), arr({ 3, 1 })),
		M(arr({ 3, 1 }), "insert", { 1, 9 }, Variant(), arr({ 3, 9, 1 })),
		M(arr({ 3, 1, 2 }), "remove", { 0 }, Variant(), arr({ 1, 2 })),
		M(arr({ 3, 1, 2 }), "erase", { 1 }, Variant(), arr({ 3, 2 })),
		C(arr({ 3, 1, 2 }), "front", {}, 3),
		C(arr({ 3, 1, 2 }), "back", {}, 2),
		C(arr({ 3, 1, 2, 1 }), "find", { 1 }, 1),
		C(arr({ 3, 1, 2, 1 }), "rfind", { 1 }, 3),
		C(arr({ 3, 1, 2, 1 }), "find_last", { 1 }, 3),
		C(arr({ 3, 1, 2, 1 }), "count", { 1 }, 2),
		C(arr({ 3, 1, 2 }), "has", { 2.0 }, false), // float 2.0 is not the element int 2.
		M(arr({ 3, 1, 2 }), "pop_back", {}, 2, arr({ 3, 1 })),
		M(arr({ 3, 1, 2 }), "pop_front", {}, 3, arr({ 1, 2 })),
		M(arr({ 3, 1, 2 }), "sort", {}, Variant(), arr({ 1, 2, 3 })),
		M(arr({ 3, 1, 2 }), "sort_custom", { Variant((Object *)nullptr), "cmp" }, Variant(), arr({ 3, 1, 2 })), // No comparator: unchanged.
		M(arr({ 7 }), "shuffle", {}, Variant(), arr({ 7 })),
		C(arr({ 1, 2, 3 }), "bsearch", { 2, false }, 2),
		C(arr({ 1, 2, 3 }), "bsearch_custom", { 2, Variant((Object *)nullptr), "cmp" }, 0),
		M(arr({ 3, 1, 2 }), "invert", {}, Variant(), arr({ 2, 1, 3 })),
		C(arr({ 3, 1, 2 }), "duplicate", {}, arr({ 3, 1, 2 })),
		C(arr({ 3, 1, 2 }), "slice", { 0, 1 }, arr({ 3, 1 })),
		C(arr({ 3, 1, 2 }), "max", {}, 3),
		C(arr({ 3, 1, 2 }), "min", {}, 1),

		// PoolByteArray and PoolStringArray extras
		C(pool<uint8_t>({ 1, 2, 3 }), "subarray", { 1, 2 }, pool<uint8_t>({ 2, 3 })),
		C(pool<uint8_t>({ 72, 105 }), "get_string_from_ascii", {}, "Hi"),
		C(bytes_hex("c3a9"), "get_string_from_utf8", {}, U"\u00e9"),
		C(bytes_hex("dead01"), "hex_encode", {}, "dead01"),
		// FastLZ pads "abc" to 16 bytes: four literals, then a 12-byte run at distance 1.
		C(bytes_hex("616263"), "compress", {}, bytes_hex("0361626300e00300")),
		C(bytes_hex("0361626300e00300"), "decompress", { 3 }, bytes_hex("616263")),
		C(bytes_hex("789ccbc80400013b00d2"), "decompress", { 16, 1 }, bytes_hex("6869")), // Cut to what the stream held.
		C(bytes_hex("789ccbc80400013b00d2"), "decompress", { 16, 2 }, PoolVector<uint8_t>()), // Not a Zstandard frame.
		C(pool<String>({ "a", "b" }), "join", { "," }, "a,b"),

		// AABB
		C(box, "get_area", {}, 8.0),
		C(AABB(Vector3(), Vector3(1, 0, 1)), "has_no_area", {}, true),
		C(AABB(), "has_no_surface", {}, true),
		C(box, "has_point", { Vector3(1, 1, 1) }, true),
		C(box, "is_equal_approx", { AABB(Vector3(), Vector3(2, 2, 2.000001f)) }, true),
		C(box, "intersects", { AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)) }, true),
		C(box, "encloses", { AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)) }, true),
		C(box, "intersects_plane", { Plane(0, 1, 0, 1) }, true),
		C(box, "intersects_segment", { Vector3(-1, 1, 1), Vector3(3, 1, 1) }, true),
		C(box, "intersection", { AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)) }, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1))),
		C(box, "merge", { AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)) }, AABB(Vector3(), Vector3(3, 3, 3))),
		C(box, "expand", { Vector3(4, 1, 1) }, AABB(Vector3(), Vector3(4, 2, 2))),
		C(box, "grow", { 1 }, AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4))),
		C(box, "get_support", { Vector3(1, -1, 1) }, Vector3(2, 0, 2)),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_longest_axis", {}, Vector3(0, 1, 0)),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_longest_axis_index", {}, 1),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_longest_axis_size", {}, 3.0),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_shortest_axis", {}, Vector3(1, 0, 0)),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_shortest_axis_index", {}, 0),
		C(AABB(Vector3(), Vector3(1, 3, 2)), "get_shortest_axis_size", {}, 1.0),
		C(box, "get_endpoint", { 4 }, Vector3(2, 0, 0)),

		// Transform2D: t2d turns a quarter and moves to (1, 2).
		C(t2d, "inverse", {}, Transform2D(0, -1, 1, 0, -2, 1)),
		C(Transform2D(2, 0, 0, 2, 0, 0), "affine_inverse", {}, Transform2D(0.5f, 0, 0, 0.5f, 0, 0)),
		C(t2d, "get_rotation", {}, PI / 2),
		C(t2d, "get_origin", {}, Vector2(1, 2)),
		C(Transform2D(2, 0, 0, 3, 0, 0), "get_scale", {}, Vector2(2, 3)),
		C(Transform2D(2, 0, 0, 3, 5, 6), "orthonormalized", {}, Transform2D(1, 0, 0, 1, 5, 6)),
		C(Transform2D(1, 0, 0, 1, 1, 0), "rotated", { PI / 2 }, Transform2D(0, 1, -1, 0, 0, 1)),
		C(Transform2D(1, 0, 0, 1, 1, 1), "scaled", { Vector2(2, 3) }, Transform2D(2, 0, 0, 3, 2, 3)),
		C(t2d, "translated", { Vector2(1, 0) }, Transform2D(0, 1, -1, 0, 1, 3)),
		C(t2d, "xform", { Vector2(1, 0) }, Vector2(1, 3)),
		C(t2d, "xform_inv", { Vector2(1, 3) }, Vector2(1, 0)),
		C(t2d, "basis_xform", { Vector2(1, 0) }, Vector2(0, 1)),
		C(t2d, "basis_xform_inv", { Vector2(0, 1) }, Vector2(1, 0)),
		C(Transform2D(), "interpolate_with", { Transform2D(1, 0, 0, 1, 10, 0), 0.5 }, Transform2D(1, 0, 0, 1, 5, 0)),
		C(t2d, "is_equal_approx", { Transform2D(PI / 2 + 1e-7, Vector2(1, 2)) }, true),

		// Basis
		C(Basis(2, 0, 0, 0, 4, 0, 0, 0, 8), "inverse", {}, Basis(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f)),
		C(m123, "transposed", {}, Basis(1, 4, 7, 2, 5, 8, 3, 6, 9)),
		C(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), "orthonormalized", {}, Basis()),
		C(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), "determinant", {}, 24.0),
		C(Basis(), "rotated", { Vector3(0, 0, 1), PI / 2 }, rot90z),
		C(Basis(), "scaled", { Vector3(2, 3, 4) }, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4)),
		C(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), "get_scale", {}, Vector3(2, 3, 4)),
		C(Basis(Vector3(0.1f, 0.2f, 0.3f)), "get_euler", {}, Vector3(0.1f, 0.2f, 0.3f)),
		C(m123, "tdotx", { Vector3(1, 1, 1) }, 12.0),
		C(m123, "tdoty", { Vector3(1, 1, 1) }, 15.0),
		C(m123, "tdotz", { Vector3(1, 1, 1) }, 18.0),
		C(m123, "xform", { Vector3(1, 0, 0) }, Vector3(1, 4, 7)),
		C(m123, "xform_inv", { Vector3(1, 0, 0) }, Vector3(1, 2, 3)),
		C(Basis(), "get_orthogonal_index", {}, 0),
		C(Basis(), "slerp", { rot90z, 0.5 }, Basis(Vector3(0, 0, 1), PI / 4)),
		C(rot90z, "is_equal_approx", { Basis(Vector3(0, 0, 1), PI / 2) }, true),
		C(rot90z, "get_rotation_quat", {}, q90z),

		// Transform
		C(Transform(Basis(), Vector3(1, 2, 3)), "inverse", {}, Transform(Basis(), Vector3(-1, -2, -3))),
		C(Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(2, 0, 0)), "affine_inverse", {}, Transform(Basis(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f), Vector3(-1, 0, 0))),
		C(Transform(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(1, 1, 1)), "orthonormalized", {}, Transform(Basis(), Vector3(1, 1, 1))),
		C(Transform(Basis(), Vector3(1, 0, 0)), "rotated", { Vector3(0, 0, 1), PI / 2 }, Transform(rot90z, Vector3(0, 1, 0))),
		C(Transform(Basis(), Vector3(1, 1, 1)), "scaled", { Vector3(2, 2, 2) }, Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(2, 2, 2))),
		C(Transform(), "translated", { Vector3(1, 2, 3) }, Transform(Basis(), Vector3(1, 2, 3))),
		C(Transform(), "looking_at", { Vector3(1, 0, 0), Vector3(0, 1, 0) }, Transform(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3())),
		C(Transform(), "interpolate_with", { Transform(Basis(), Vector3(10, 0, 0)), 0.5 }, Transform(Basis(), Vector3(5, 0, 0))),
		C(Transform(rot90z, Vector3()), "is_equal_approx", { Transform(Basis(Vector3(0, 0, 1), PI / 2), Vector3()) }, true),
		C(Transform(Basis(), Vector3(1, 2, 3)), "xform", { Vector3(1, 1, 1) }, Vector3(2, 3, 4)),
		C(Transform(Basis(), Vector3(1, 2, 3)), "xform_inv", { Vector3(2, 3, 4) }, Vector3(1, 1, 1)),
	};

	// One call per pool array type. Together with the extra rows above they make up the numbers in
	// METHOD_COUNTS: bytes have ten common methods plus six of their own, 16, and strings have ten
	// plus join, 11.
	add_pool_cases<uint8_t>(c, 1, 2, 3);
	add_pool_cases<int>(c, 10, -20, 30);
	add_pool_cases<real_t>(c, 0.5f, 1.5f, -2.5f);
	add_pool_cases<String>(c, "a", "b", "c");
	add_pool_cases<Vector2>(c, Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	add_pool_cases<Vector3>(c, Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	add_pool_cases<Color>(c, Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1));
	return c;
}

// The number of built-in methods of each type.
const int METHOD_COUNTS[Variant::VARIANT_MAX] = {
	0, 0, 0, 0, // Nil, bool, int, float
	80, // String
	33, 13, 33, // Vector2, Rect2, Vector3
	15, 11, 14, 21, 17, 11, // Transform2D, Plane, Quat, AABB, Basis, Transform
	16, 8, 1, 0, // Color, NodePath, RID, Object
	11, 30, // Dictionary, Array
	16, 10, 10, 11, 10, 10, 10, // the pool arrays
};

// Gives the tests a filled method registry. The registry is global state shared with other suites,
// so it is filled once for the whole suite, and taken down again only if this suite was the one
// that filled it.
class VariantCallTest : public testing::Test {
	// Remembers who filled the registry. Without it the tear-down would also remove the methods
	// from under a suite or a global set-up that still needs them.
	static inline bool registered_here = false;

protected:
	static void SetUpTestSuite() {
		// Another suite (or the global set-up) may own the registry already.
		if (!Variant::has_method(Variant::STRING, "length")) {
			Variant::register_variant_methods();
			registered_here = true;
		}
	}
	static void TearDownTestSuite() {
		if (registered_here) {
			Variant::unregister_variant_methods();
			// Cleared so that the suite can be set up again in the same process, for example when
			// the tests are repeated. The next set-up then finds the registry empty and fills it
			// anew.
			registered_here = false;
		}
	}
};

// Checks the table and the registry against each other. The first loop runs the rows and notes
// which methods they cover; the second walks the registry and reports methods that no row has
// called.
TEST_F(VariantCallTest, EveryRegisteredMethodGivesItsResult) {
	// A local copy that is not const, since the calls below change the receivers held in the rows.
	std::vector<CallCase> cases = all_cases();
	std::set<std::pair<int, std::string>> covered;
	for (CallCase &c : cases) {
		// Names the row in failure messages, such as "String.length". The rows share one loop, so
		// a failure would not otherwise say which of them it belongs to.
		std::string label = std::string(Variant::get_type_name(c.self.get_type()).utf8().get_data()) + "." + c.method;
		SCOPED_TRACE(label);
		covered.insert({ (int)c.self.get_type(), c.method });
		Variant::CallError err;
		Variant result = call_with(c.self, c.method, c.args, err);
		// Stops the whole test, because the result of a failed call says nothing. The comparisons
		// below only record a failure and let the remaining rows run.
		ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_PRED2(approx, result, c.expected);
		if (c.check_self) {
			// c.self is the very value the method was called on, so this sees what the call did to
			// it.
			EXPECT_PRED2(approx, c.self, c.self_after);
		}
	}

	// Every registered method is in the table, and the registry holds
	// exactly the listed methods of each type.
	for (int t = 0; t < (int)Variant::VARIANT_MAX; t++) {
		SCOPED_TRACE(Variant::get_type_name((Variant::Type)t).utf8().get_data());
		Variant::CallError err;
		// Listing methods needs a value, so a default one of each type is built. For Object that
		// is a null object, which lists no methods and matches the 0 in METHOD_COUNTS.
		Variant value = Variant::construct((Variant::Type)t, nullptr, 0, err);
		List<MethodInfo> methods;
		value.get_method_list(&methods);
		// Catches methods that were added or have disappeared. One more String method fails here
		// with 81 against 80, and again below if it has no row in the table.
		EXPECT_EQ(methods.size(), METHOD_COUNTS[t]);
		for (const MethodInfo &mi : methods) {
			EXPECT_TRUE(covered.count({ t, std_str(mi.name) })) << "untested: " << std_str(mi.name);
		}
	}
}

// Covers how a call treats arguments that do not fit the method: missing ones take defaults, extra
// ones are dropped and wrong types are converted. None of these is an error, so each row expects
// CALL_OK.
TEST_F(VariantCallTest, ArgumentsTakeDefaultsAndConversions) {
	struct Case {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		Variant expected;
	};
	// Some rows traced: substr("1", "2.9") reads its arguments as 1 and 2 and gives "el". A text
	// read as a vector is (0, 0), so the dot product is 0.0. repeat(true) repeats once. slice(0,
	// 2, 2) includes its end index and takes every second element, indices 0 and 2, which gives 1
	// and 3. bsearch without its second argument finds the place before an equal element, 1, while
	// the main table passes false and gets 2.
	const Case cases[] = {
		// Trailing defaults fill what the caller left out.
		{ "hello", "substr", { 2 }, "llo" },
		{ "a,,b", "split", { "," }, pool<String>({ "a", "", "b" }) },
		{ "a,,b", "split", { ",", false }, pool<String>({ "a", "b" }) },
		{ Color(1, 0, 0), "to_html", {}, "ff0000ff" },
		{ Color(), "from_hsv", { 0, 1, 1 }, Color(1, 0, 0, 1) },
		{ dict({ { "a", 1 } }), "get", { "z" }, Variant() },
		{ Rect2(0, 0, 10, 10), "intersects", { Rect2(10, 0, 5, 5), true }, true },
		{ Plane(0, 1, 0, 2), "has_point", { Vector3(0, 2.000001f, 0) }, true },
		{ arr({ 1, 2, 3 }), "bsearch", { 2 }, 1 },
		{ arr({ 1, 2, 3 }), "slice", { 0, 2, 2 }, arr({ 1, 3 }) },
		// Extra arguments are ignored.
		{ "hello", "length", { 1, 2 }, 5 },
		{ Vector2(3, 4), "length", { "x" }, 5.0 },
		// Wrong types convert silently through the total conversions.
		{ "hello", "substr", { "1", "2.9" }, "el" },
		{ Vector2(3, 4), "clamped", { "2.5" }, Vector2(1.5f, 2) },
		{ Vector2(3, 4), "dot", { "not a vector" }, 0.0 },
		{ "abc", "repeat", { true }, "abc" },
		// Geometry without an answer gives Nil.
		{ Plane(0, 1, 0, 2), "intersects_ray", { Vector3(), Vector3(1, 0, 0) }, Variant() },
		{ Transform2D(), "xform", { 5 }, Variant() },
		// The transforms take anything they can transform.
		{ Transform2D(1, 0, 0, 1, 1, 1), "xform", { Rect2(0, 0, 2, 2) }, Rect2(1, 1, 2, 2) },
		{ Transform2D(1, 0, 0, 1, 1, 1), "xform_inv", { pool<Vector2>({ Vector2(1, 1), Vector2(2, 3) }) }, pool<Vector2>({ Vector2(0, 0), Vector2(1, 2) }) },
		{ Transform(Basis(), Vector3(1, 2, 3)), "xform", { Plane(0, 1, 0, 0) }, Plane(0, 1, 0, 2) },
		{ Transform(Basis(), Vector3(1, 2, 3)), "xform", { AABB(Vector3(), Vector3(1, 1, 1)) }, AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)) },
		{ Transform(Basis(), Vector3(1, 2, 3)), "xform_inv", { pool<Vector3>({ Vector3(1, 2, 3) }) }, pool<Vector3>({ Vector3() }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		// The rows are const and call_with() wants a receiver it may change, so the call works on
		// a copy.
		Variant self = c.self;
		Variant::CallError err;
		Variant result = call_with(self, c.method, c.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_PRED2(approx, result, c.expected);
	}
}

// Checks the ways in which a call can be refused, through call_ptr(), which leaves the result
// variable alone, and through call(), which returns Nil.
TEST_F(VariantCallTest, FailedCallsReportAndLeaveResultUntouched) {
	struct Case {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		// The meaning depends on the error. For too few arguments it is the number required, not a
		// position: move_toward reports 2 whether it was given none or one.
		int argument;
	};
	const Case cases[] = {
		{ "abc", "no_such_method", {}, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0 },
		{ 5, "length", {}, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0 }, // int has no methods.
		{ Variant(), "length", {}, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0 },
		{ Vector2(), "move_toward", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 2 },
		{ Vector2(), "move_toward", { Vector2() }, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 2 },
		// Only the arguments without defaults count towards the minimum.
		{ "abc", "count", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1 },
		{ Variant((Object *)nullptr), "anything", {}, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		Variant self = c.self;
		// Built by hand because call_with() goes through call() and offers no access to the result
		// variable that this test watches.
		std::vector<const Variant *> ptrs;
		for (const Variant &a : c.args) {
			ptrs.push_back(&a);
		}
		// A marker that none of these calls would produce. If it is still there afterwards,
		// call_ptr() wrote nothing, not even a Nil.
		Variant result = "untouched";
		Variant::CallError err;
		self.call_ptr(c.method, ptrs.data(), (int)ptrs.size(), &result, err);
		EXPECT_EQ(err.error, c.error);
		EXPECT_EQ(err.argument, c.argument);
		EXPECT_EQ(result, Variant("untouched"));
		// The same refusal through call(), which has to return something and returns Nil. A caller
		// cannot tell this from a method that gave Nil unless it looks at err.
		EXPECT_EQ(self.call(c.method, ptrs.data(), (int)ptrs.size(), err), Variant());
	}

	// The five-value form passes the values before the first Nil.
	EXPECT_EQ(Variant("hello").call("substr", 1, Variant(), 2), Variant("ello"));
	// One value is passed and the rest are left out, so dot gets a single argument: 1 * 3 + 2 * 4
	// = 11.
	EXPECT_EQ(Variant(Vector2(1, 2)).call("dot", Vector2(3, 4)), Variant(11.0));
}

// Fixes the exact wording of the call errors. One err object is reused and changed step by step,
// so fields set earlier, such as expected, still hold in the later checks.
TEST_F(VariantCallTest, CallErrorTexts) {
	Variant::CallError err;
	Variant args[] = { "text", 1 };
	const Variant *ptrs[] = { &args[0], &args[1] };

	// A new CallError means success, so err can be passed on before any field is set.
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "Call OK");

	// No object is given here, so the text names the method alone.
	// ObjectReceiversForwardToTheObject covers the form with a class name in front.
	err.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "jump", ptrs, 2, err)), "'jump': Method not found.");

	err.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
	// The field counts from 0 and the text from 1, so index 0 is shown as "argument 1". Its type,
	// String, is read from ptrs[0].
	err.argument = 0;
	err.expected = Variant::REAL;
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "'f': Cannot convert argument 1 from String to float.");
	// Without an argument array the type of the argument cannot be looked up, and the text says so
	// instead of reading through the null pointer.
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", nullptr, 2, err)), "'f': Cannot convert argument 1 from [missing argptr, type unknown] to float.");
	err.argument = 5; // Past the arguments given: treated as missing, never read.
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "'f': Cannot convert argument 6 from [missing argptr, type unknown] to float.");

	err.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
	// For the two count errors the field holds the number of arguments the method expects. It is
	// printed as it stands, with no 1 added, and the "called with 2" part comes from the count
	// passed in.
	err.argument = 3;
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "'f': Method expected 3 arguments, but called with 2.");
	err.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
	err.argument = 1;
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "'f': Method expected 1 arguments, but called with 2.");

	err.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
	EXPECT_EQ(std_str(Variant::get_call_error_text(nullptr, "f", ptrs, 2, err)), "'f': Instance is null");
}

// Scripts are resources: the file a script was loaded from is its path.
class FileScript : public ObjectTestScript {
	ZVCLASS(FileScript, ObjectTestScript);
};

// Follows one object through its life: calls forwarded to it, error texts that name it with and
// without a script, and calls after it has been deleted. The order matters, since the last part
// needs the object to be gone while v still refers to it.
TEST_F(VariantCallTest, ObjectReceiversForwardToTheObject) {
	Object *obj = znew(Object);
	// The Variant refers to a plain object without owning it, so the test must delete the object
	// itself. The checks at the end rely on that.
	Variant v = obj;
	Variant::CallError err;
	EXPECT_EQ(v.call("get_class", nullptr, 0, err), Variant("Object"));
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(v.has_method("get_class"));
	// The returned value is dropped, as what matters is that an object without such a method
	// reports the same error as the value types do.
	v.call("jump", nullptr, 0, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
	EXPECT_EQ(std_str(Variant::get_call_error_text(obj, "jump", nullptr, 0, err)), "'Object::jump': Method not found.");

	// The script's file is named when the script has one.
	Ref<FileScript> script;
	// The Ref starts out empty; instance() creates the script object it holds, which set_script()
	// and set_path() need.
	script.instance();
	obj->set_script(script);
	// A script without a path adds nothing to the text, which stays the same as for an object with
	// no script.
	EXPECT_EQ(std_str(Variant::get_call_error_text(obj, "jump", nullptr, 0, err)), "'Object::jump': Method not found.");
	script->set_path("res://actors/player.zv");
	// Just the file name is shown in the brackets, not the folders in front of it.
	EXPECT_EQ(std_str(Variant::get_call_error_text(obj, "jump", nullptr, 0, err)), "'Object(player.zv)::jump': Method not found.");
	script->set_path("");
	obj->set_script(Variant());

	// A freed plain object reads as a null instance.
	zdelete(obj);
	Variant result = "untouched";
	// v still holds the reference to the deleted object. The call has to notice this before using
	// it, report a null instance and leave the marker in place.
	v.call_ptr("get_class", nullptr, 0, &result, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
	EXPECT_EQ(result, Variant("untouched"));
	EXPECT_FALSE(v.has_method("get_class"));
}

// Compares how the containers share data: pool arrays behave as separate values, Arrays as handles
// to one container, and vectors are not touched by a const method.
TEST_F(VariantCallTest, ChangesReachTheReceiverOnly) {
	// A pool array changes in place; a copy taken before keeps its contents.
	Variant bytes = pool<uint8_t>({ 1, 2 });
	Variant before = bytes;
	bytes.call("push_back", 3);
	// The push goes to bytes, which grows to three elements, while the copy taken earlier stays at
	// two.
	EXPECT_EQ(to<PoolVector<uint8_t>>(bytes).size(), 3);
	EXPECT_EQ(to<PoolVector<uint8_t>>(before).size(), 2);

	// Appending an array to itself reads the argument before the change.
	Variant ints = pool<int>({ 1, 2 });
	Variant::CallError err;
	// Receiver and argument are the same Variant here. An append that looked at its argument while
	// already growing the receiver could read elements it had just added; the right result doubles
	// the array exactly once.
	const Variant *self_arg[] = { &ints };
	ints.call("append_array", self_arg, 1, err);
	EXPECT_PRED2(approx, ints, Variant(pool<int>({ 1, 2, 1, 2 })));

	// Arrays are shared: every handle sees the change.
	Array shared = arr({ 1 });
	// Unlike the pool array above, this copy refers to the same container, so the element pushed
	// through handle shows up in shared.
	Variant handle = shared;
	handle.call("push_back", 2);
	EXPECT_EQ(shared.size(), 2);

	// A const method leaves its receiver alone.
	Variant v = Vector2(3, 4);
	// The normalized vector (0.6, 0.8) is returned and dropped here; v itself must stay (3, 4).
	v.call("normalized");
	EXPECT_EQ(v, Variant(Vector2(3, 4)));
}

// Guards the cheap path of a call: looking up the method, passing arguments and storing a number
// must not touch the heap. It measures this by arming the allocator to fail once and seeing who
// uses up that failure.
TEST_F(VariantCallTest, MethodCallsAllocateOnlyTheirResult) {
	// With the next allocation armed to fail, a probe allocation after the
	// call fails only if the call itself allocated nothing.
	auto allocates = [](const std::function<void()> &p_op) {
		_err_error_exists_suppress++; // The failed allocation is reported.
		// Arms the next allocation to fail. If p_op allocates, it uses up the failure and the
		// probe below succeeds; if it does not, the probe is the one that fails. A non-null probe
		// therefore means that p_op allocated.
		Memory::set_fail_nth(1);
		p_op();
		void *probe = Memory::alloc_static(8);
		// Disarmed right after the probe, and the error counter is put back with it. A failure
		// still pending would hit some unrelated allocation later, and a raised counter would keep
		// hiding errors.
		Memory::set_fail_nth(0);
		_err_error_exists_suppress--;
		// The probe is real memory only when p_op allocated; otherwise there is nothing to free.
		if (probe) {
			Memory::free_static(probe);
		}
		return probe != nullptr;
	};
	// Values, arguments and method names are built before the allocator is armed. Making a String
	// or a StringName inside the measured call could allocate and be blamed on the call.
	Variant v2 = Vector2(3, 4);
	Variant str = "hello world";
	Variant needle = "world";
	const Variant *args[] = { &needle };
	Variant result;
	Variant::CallError err;
	StringName length = "length";
	StringName find = "find";

	EXPECT_FALSE(allocates([&] { v2.call_ptr(length, nullptr, 0, &result, err); }));
	// Checked outside the armed section, to show that the call did its work and not merely that it
	// allocated nothing. The same holds for the find below, where "world" starts at index 6.
	EXPECT_EQ(result, Variant(5.0));
	EXPECT_FALSE(allocates([&] { str.call_ptr(find, args, 1, &result, err); }));
	EXPECT_EQ(result, Variant(6));
	// The probe does see a call that allocates (a new string).
	StringName to_upper = "to_upper";
	// The new string's own allocation is the one made to fail, so result holds nothing worth
	// checking after this call.
	EXPECT_TRUE(allocates([&] { str.call_ptr(to_upper, nullptr, 0, &result, err); }));
}

// Calls constructors with several arguments and compares the values they build, then looks at how
// the constructors of one type are listed.
TEST_F(VariantCallTest, ConstructorsOfEveryType) {
	struct Case {
		Variant::Type type;
		std::vector<Variant> args;
		Variant expected;
	};
	// Some rows traced: the three plane points all have y = 2, so the plane is (0, 1, 0) with d =
	// 2; their order decides which way the normal points. A quaternion from the z axis and PI / 2
	// has sin 45 and cos 45 as its last two numbers. A colour from three numbers gets alpha 1.
	// Three basis axes fill the columns, so the first row of the matrix is 1, 4, 7.
	const Case cases[] = {
		{ Variant::VECTOR2, { 1, 2.5 }, Vector2(1, 2.5f) },
		{ Variant::RECT2, { Vector2(1, 2), Vector2(3, 4) }, Rect2(1, 2, 3, 4) },
		{ Variant::RECT2, { 1, 2, 3, 4 }, Rect2(1, 2, 3, 4) },
		{ Variant::TRANSFORM2D, { Math_PI / 2, Vector2(1, 2) }, Transform2D(0, 1, -1, 0, 1, 2) },
		{ Variant::TRANSFORM2D, { Vector2(1, 2), Vector2(3, 4), Vector2(5, 6) }, Transform2D(1, 2, 3, 4, 5, 6) },
		{ Variant::VECTOR3, { 1, 2, 3 }, Vector3(1, 2, 3) },
		{ Variant::PLANE, { 0, 1, 0, 2 }, Plane(0, 1, 0, 2) },
		{ Variant::PLANE, { Vector3(0, 2, 0), Vector3(1, 2, 0), Vector3(0, 2, 1) }, Plane(0, 1, 0, 2) },
		{ Variant::PLANE, { Vector3(0, 1, 0), 2 }, Plane(0, 1, 0, 2) },
		{ Variant::QUAT, { 1, 2, 3, 4 }, Quat(1, 2, 3, 4) },
		{ Variant::QUAT, { Vector3(0, 0, 1), Math_PI / 2 }, Quat(0, 0, SQ, SQ) },
		{ Variant::QUAT, { Vector3(0, 0, Math_PI / 2) }, Quat(0, 0, SQ, SQ) }, // Euler angles.
		{ Variant::QUAT, { Vector3() }, Quat() },
		{ Variant::COLOR, { 1, 0.5, 0.25, 0.5 }, Color(1, 0.5f, 0.25f, 0.5f) },
		{ Variant::COLOR, { 1, 0.5, 0.25 }, Color(1, 0.5f, 0.25f, 1) },
		{ Variant::_AABB, { Vector3(1, 2, 3), Vector3(4, 5, 6) }, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		// The axes are the columns.
		{ Variant::BASIS, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9) }, Basis(1, 4, 7, 2, 5, 8, 3, 6, 9) },
		{ Variant::BASIS, { Vector3(0, 0, 1), Math_PI / 2 }, Basis(0, -1, 0, 1, 0, 0, 0, 0, 1) },
		{ Variant::TRANSFORM, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(1, 1, 1) }, Transform(Basis(1, 4, 7, 2, 5, 8, 3, 6, 9), Vector3(1, 1, 1)) },
		{ Variant::TRANSFORM, { Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 2, 3) }, Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 2, 3)) },
		// Arguments pass when they convert strictly: bool and int to float,
		// a quaternion to a basis.
		{ Variant::VECTOR2, { true, 2 }, Vector2(1, 2) },
		{ Variant::TRANSFORM, { Quat(0, 0, SQ, SQ), Vector3(1, 2, 3) }, Transform(Basis(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3(1, 2, 3)) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(Variant::get_type_name(c.type).utf8().get_data());
		Variant::CallError err;
		Variant v = construct(c.type, c.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_PRED2(approx, v, c.expected);
	}

	// One constructor list entry per registered constructor, named after the type.
	List<MethodInfo> ctors;
	Variant::get_constructor_list(Variant::PLANE, &ctors);
	// Stops here if the count is wrong, as the lines below read the first and last entries and
	// would have nothing to look at in an empty list.
	ASSERT_EQ(ctors.size(), 3);
	EXPECT_EQ(std_str(ctors.front()->get().name), "Plane");
	// The form with four numbers comes first and the one with a normal and a number last, in both
	// the list and the table rows above.
	EXPECT_EQ(ctors.front()->get().arguments.size(), 4);
	EXPECT_EQ(std_str(ctors.back()->get().arguments.front()->get().name), "normal");
	EXPECT_EQ(ctors.back()->get().arguments.back()->get().type, Variant::REAL);
}

// Covers the two short forms: with no argument a type gives its default value, and with one
// argument it copies or converts it.
TEST_F(VariantCallTest, ConstructionWithoutOrWithOneArgument) {
	// Indexed by Variant::Type, so the entries must stand in the order of that enum. A type added
	// in the middle shifts the rest, and the type check in the loop then fails for them.
	const Variant defaults[Variant::VARIANT_MAX] = {
		Variant(), false, 0, 0.0, "", Vector2(), Rect2(), Vector3(), Transform2D(), Plane(), Quat(0, 0, 0, 1), AABB(),
		Basis(), Transform(), Color(0, 0, 0, 1), NodePath(), RID(), Variant((Object *)nullptr), Dictionary(), Array(),
		PoolVector<uint8_t>(), PoolVector<int>(), PoolVector<real_t>(), PoolVector<String>(), PoolVector<Vector2>(),
		PoolVector<Vector3>(), PoolVector<Color>()
	};
	for (int t = 0; t < (int)Variant::VARIANT_MAX; t++) {
		SCOPED_TRACE(Variant::get_type_name((Variant::Type)t).utf8().get_data());
		Variant::CallError err;
		Variant v = Variant::construct((Variant::Type)t, nullptr, 0, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(v.get_type(), (Variant::Type)t);
		EXPECT_PRED2(approx, v, defaults[t]);
	}

	// Two default arrays are two containers.
	Variant::CallError err;
	Variant a1 = Variant::construct(Variant::ARRAY, nullptr, 0, err);
	Variant a2 = Variant::construct(Variant::ARRAY, nullptr, 0, err);
	// Compares the identity of the containers, since two empty arrays are equal by content and
	// would not show that they are shared. A shared default would let a change to one new array
	// appear in the other.
	EXPECT_NE(to<Array>(a1).id(), to<Array>(a2).id());

	struct Case {
		Variant::Type type;
		Variant arg;
		// Selects whether the argument must convert strictly. It is part of each row because the
		// same conversion can be refused in one mode and give a zero value in the other.
		bool strict;
		Variant expected;
	};
	// Some rows traced: 2.9 is cut to 2, not rounded. 0x00FF00FF is read as red, green, blue,
	// alpha, so it is opaque green. The text "2" inside an array becomes the integer 2 when a pool
	// of ints is built from it. Vector2 from a text, not strict, gives (0, 0). Nil drops its
	// argument and stays Nil.
	const Case cases[] = {
		{ Variant::VECTOR2, Vector2(1, 2), true, Vector2(1, 2) }, // Same type: a copy.
		{ Variant::BOOL, 2.5, true, true },
		{ Variant::BOOL, Color(0, 0, 0, 1), false, false }, // Opaque black is "zero".
		{ Variant::INT, "42", true, 42 },
		{ Variant::INT, 2.9, true, 2 },
		// Through single precision: the float nearest to 0.1, not the double.
		{ Variant::REAL, "0.1", true, (double)0.1f },
		{ Variant::REAL, 16777217, true, 16777216.0 },
		{ Variant::STRING, Vector2(1, 2), true, "(1, 2)" },
		{ Variant::COLOR, 0x00FF00FF, true, Color(0, 1, 0, 1) },
		{ Variant::COLOR, "#ff0000", true, Color(1, 0, 0, 1) },
		{ Variant::QUAT, Basis(0, -1, 0, 1, 0, 0, 0, 0, 1), true, Quat(0, 0, SQ, SQ) },
		{ Variant::BASIS, Quat(0, 0, SQ, SQ), true, Basis(0, -1, 0, 1, 0, 0, 0, 0, 1) },
		{ Variant::TRANSFORM2D, Transform(Basis(), Vector3(1, 2, 3)), true, Transform2D(1, 0, 0, 1, 1, 2) },
		{ Variant::NODE_PATH, "a/b", true, NodePath("a/b") },
		{ Variant::ARRAY, pool<int>({ 1, 2 }), true, arr({ 1, 2 }) },
		{ Variant::POOL_INT_ARRAY, arr({ 1, "2" }), true, pool<int>({ 1, 2 }) },
		{ Variant::OBJECT, Variant(), true, Variant((Object *)nullptr) },
		// Non-strict construction always converts, with the zero of the
		// target for unrelated values.
		{ Variant::VECTOR2, "text", false, Vector2() },
		{ Variant::OBJECT, 5, false, Variant((Object *)nullptr) },
		{ Variant::NIL, 5, true, Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(Variant::get_type_name(c.type).utf8().get_data());
		const Variant *args[] = { &c.arg };
		// Calls Variant::construct() directly with a one-element pointer array, and a refusal
		// would show in the err declared above, which the rows share.
		Variant v = Variant::construct(c.type, args, 1, err, c.strict);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_PRED2(approx, v, c.expected);
	}
}

// Checks constructor calls that must be refused: the kind of error, which argument was at fault,
// which type it should have had, and that nothing is built.
TEST_F(VariantCallTest, ConstructionRefusals) {
	struct Case {
		Variant::Type type;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		// The index from 0 of the argument that was refused: in VECTOR3 with 1, 2 and a Vector2 it
		// is 2. The rows where no constructor fits expect 0 here and NIL as the type, since there
		// is no single argument to blame.
		int argument;
		Variant::Type expected;
	};
	const Case cases[] = {
		// A text is not a number for a constructor, though it converts.
		{ Variant::VECTOR2, { "a", 1 }, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::REAL },
		{ Variant::VECTOR3, { 1, 2, Vector2() }, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 2, Variant::REAL },
		{ Variant::RECT2, { Vector2(), Variant() }, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 1, Variant::VECTOR2 },
		{ Variant::TRANSFORM, { Vector2(), Vector3() }, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::BASIS },
		// No constructor with that many arguments.
		{ Variant::VECTOR2, { 1, 2, 3 }, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL },
		{ Variant::INT, { 1, 2 }, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL },
		// Strict: a Vector3 is no Vector2, and Vector2 has no one-argument constructor.
		{ Variant::VECTOR2, { Vector3() }, Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL },
		{ Variant::QUAT, { "text" }, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::VECTOR3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(Variant::get_type_name(c.type).utf8().get_data());
		Variant::CallError err;
		Variant v = construct(c.type, c.args, err);
		EXPECT_EQ(err.error, c.error);
		EXPECT_EQ(err.argument, c.argument);
		EXPECT_EQ(err.expected, c.expected);
		// A refused construction gives Nil, not a value of the asked type with some parts filled
		// in.
		EXPECT_EQ(v.get_type(), Variant::NIL);
	}

	// Set up before the bad call, so that it collects the message reported there. The type 30 lies
	// past the 27 known types, and the call must report this and return Nil instead of looking the
	// type up.
	ErrorCapture errors;
	Variant::CallError err;
	EXPECT_EQ(Variant::construct((Variant::Type)30, nullptr, 0, err), Variant());
	// Must hold before errors[0] is read, and also shows that the mistake is reported exactly
	// once.
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Index p_type = 30 is out of bounds (VARIANT_MAX = 27).");
}

// Checks named constants by value, the answers for unknown names and types, and the order in which
// constants are listed.
TEST_F(VariantCallTest, TypeConstants) {
	struct Case {
		Variant::Type type;
		const char *name;
		Variant expected;
	};
	// Integer constants such as AXIS_X and values such as ZERO are read through the same function,
	// so the expected type matters here too. "UP" differs by type: (0, -1) for Vector2, where y
	// grows downwards, and (0, 1, 0) for Vector3. "gray" and "webgray" are two different colours,
	// 190 and 128 of 255.
	const Case cases[] = {
		{ Variant::VECTOR2, "AXIS_X", 0 },
		{ Variant::VECTOR2, "AXIS_Y", 1 },
		{ Variant::VECTOR2, "ZERO", Vector2() },
		{ Variant::VECTOR2, "ONE", Vector2(1, 1) },
		{ Variant::VECTOR2, "INF", Vector2(Math_INF, Math_INF) },
		{ Variant::VECTOR2, "LEFT", Vector2(-1, 0) },
		{ Variant::VECTOR2, "RIGHT", Vector2(1, 0) },
		{ Variant::VECTOR2, "UP", Vector2(0, -1) },
		{ Variant::VECTOR2, "DOWN", Vector2(0, 1) },
		{ Variant::VECTOR3, "AXIS_Z", 2 },
		{ Variant::VECTOR3, "UP", Vector3(0, 1, 0) },
		{ Variant::VECTOR3, "DOWN", Vector3(0, -1, 0) },
		{ Variant::VECTOR3, "FORWARD", Vector3(0, 0, -1) },
		{ Variant::VECTOR3, "BACK", Vector3(0, 0, 1) },
		{ Variant::VECTOR3, "LEFT", Vector3(-1, 0, 0) },
		{ Variant::VECTOR3, "INF", Vector3(Math_INF, Math_INF, Math_INF) },
		{ Variant::TRANSFORM2D, "IDENTITY", Transform2D() },
		{ Variant::TRANSFORM2D, "FLIP_X", Transform2D(-1, 0, 0, 1, 0, 0) },
		{ Variant::TRANSFORM2D, "FLIP_Y", Transform2D(1, 0, 0, -1, 0, 0) },
		{ Variant::BASIS, "FLIP_Z", Basis(1, 0, 0, 0, 1, 0, 0, 0, -1) },
		{ Variant::TRANSFORM, "FLIP_Y", Transform(Basis(1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3()) },
		{ Variant::TRANSFORM, "IDENTITY", Transform() },
		{ Variant::PLANE, "PLANE_YZ", Plane(1, 0, 0, 0) },
		{ Variant::PLANE, "PLANE_XZ", Plane(0, 1, 0, 0) },
		{ Variant::PLANE, "PLANE_XY", Plane(0, 0, 1, 0) },
		{ Variant::QUAT, "IDENTITY", Quat(0, 0, 0, 1) },
		{ Variant::COLOR, "red", Color(1, 0, 0, 1) },
		{ Variant::COLOR, "transparent", Color(1, 1, 1, 0) },
		{ Variant::COLOR, "webgray", Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f) },
		{ Variant::COLOR, "gray", Color(190 / 255.0f, 190 / 255.0f, 190 / 255.0f) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts as the opposite of what is expected, so a lookup that forgets to set the flag is
		// caught. The check after the loop does the same the other way round.
		bool valid = false;
		EXPECT_TRUE(Variant::has_constant(c.type, c.name));
		EXPECT_PRED2(approx, Variant::get_constant_value(c.type, c.name, &valid), c.expected);
		EXPECT_TRUE(valid);
	}

	bool valid = true;
	// An unknown name gives the integer -1, which looks like an ordinary integer constant. A
	// caller has to read the flag to know that nothing was found.
	EXPECT_EQ(Variant::get_constant_value(Variant::VECTOR3, "SIDEWAYS", &valid), Variant(-1));
	EXPECT_FALSE(valid);
	EXPECT_FALSE(Variant::has_constant(Variant::INT, "ZERO"));

	// Integer constants are listed first, then the values, each in order.
	List<StringName> names;
	Variant::get_constants_for_type(Variant::VECTOR3, &names);
	// Three axis numbers and nine values make 12. The fourth name, three steps from the front, is
	// therefore the first of the values, ZERO.
	ASSERT_EQ(names.size(), 12);
	EXPECT_EQ(std_str(names.front()->get()), "AXIS_X");
	EXPECT_EQ(std_str(names.front()->next()->next()->next()->get()), "ZERO");
	EXPECT_EQ(std_str(names.back()->get()), "BACK");

	List<StringName> colors;
	Variant::get_constants_for_type(Variant::COLOR, &colors);
	// The number of named colours; adding or removing one has to be matched here.
	EXPECT_EQ(colors.size(), 146);

	ErrorCapture errors;
	// Set again because the failed lookup above left it false, and the next check has to see it
	// change.
	valid = true;
	// 27 is VARIANT_MAX itself, the first number that is no type. Unlike an unknown name, which
	// quietly gives -1, a bad type is reported as an error and gives Nil.
	EXPECT_EQ(Variant::get_constant_value((Variant::Type)27, "ZERO", &valid), Variant());
	EXPECT_FALSE(valid);
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Index p_type = 27 is out of bounds (VARIANT_MAX = 27).");
}

// Checks what can be asked about a method without calling it: arguments, defaults, return type and
// constness, first by name and then through the listing of a whole type.
TEST_F(VariantCallTest, MethodDescriptions) {
	EXPECT_TRUE(Variant::has_method(Variant::STRING, "find"));
	EXPECT_FALSE(Variant::has_method(Variant::INT, "find"));
	EXPECT_TRUE(Variant(Vector2()).has_method("length"));

	Vector<Variant::Type> types = Variant::get_method_argument_types(Variant::STRING, "split");
	// Also guards the reads of types[0] to types[2] below.
	ASSERT_EQ(types.size(), 3);
	EXPECT_EQ(types[0], Variant::STRING);
	EXPECT_EQ(types[1], Variant::BOOL);
	EXPECT_EQ(types[2], Variant::INT);
	Vector<StringName> names = Variant::get_method_argument_names(Variant::STRING, "split");
	EXPECT_EQ(std_str(names[0]), "delimiter");
	EXPECT_EQ(std_str(names[2]), "maxsplit");
	Vector<Variant> defaults = Variant::get_method_default_arguments(Variant::STRING, "split");
	// Three arguments but two defaults: the defaults belong to the last arguments. defaults[0]
	// goes with the bool at position 1 and defaults[1] with the int at position 2, and the
	// delimiter has to be given.
	ASSERT_EQ(defaults.size(), 2);
	EXPECT_EQ(defaults[0], Variant(true));
	EXPECT_EQ(defaults[1], Variant(0));
	EXPECT_EQ(Variant::get_method_argument_types(Variant::DICTIONARY, "get")[0], Variant::NIL); // Any value.

	struct Case {
		Variant::Type type;
		const char *method;
		Variant::Type ret;
		// Needed next to ret because NIL there has two meanings. pop_back gives NIL and true, as
		// it may return any type; push_back gives NIL and false, as it returns nothing.
		bool has_return;
		bool is_const;
	};
	// intersect_3 is listed as returning any value because it gives a Vector3 or, without a common
	// point, Nil. The last row asks for a method that does not exist: the answers are NIL, false
	// and false, the same as for a method that changes its receiver and returns nothing.
	const Case cases[] = {
		{ Variant::STRING, "split", Variant::POOL_STRING_ARRAY, true, true },
		{ Variant::STRING, "md5_buffer", Variant::POOL_BYTE_ARRAY, true, true },
		{ Variant::VECTOR3, "outer", Variant::BASIS, true, true },
		{ Variant::ARRAY, "push_back", Variant::NIL, false, false },
		{ Variant::ARRAY, "pop_back", Variant::NIL, true, false }, // Returns any value.
		{ Variant::ARRAY, "bsearch", Variant::INT, true, true },
		{ Variant::PLANE, "intersect_3", Variant::NIL, true, true },
		{ Variant::POOL_BYTE_ARRAY, "resize", Variant::NIL, false, false },
		{ Variant::QUAT, "set_euler", Variant::NIL, false, false },
		{ Variant::NODE_PATH, "get_name", Variant::STRING, true, true },
		{ Variant::STRING, "nope", Variant::NIL, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		// Starts as the wrong answer, so the check below fails if the call leaves the flag unset,
		// for the unknown method as well.
		bool has_return = !c.has_return;
		EXPECT_EQ(Variant::get_method_return_type(c.type, c.method, &has_return), c.ret);
		EXPECT_EQ(has_return, c.has_return);
		EXPECT_EQ(Variant::is_method_const(c.type, c.method), c.is_const);
	}

	// The listing follows registration order and carries the same facts.
	List<MethodInfo> methods;
	// Quat suits this check, because its first method is const and its last one changes the
	// receiver, so both states of the flag are seen in one listing.
	Variant(Quat()).get_method_list(&methods);
	EXPECT_EQ(std_str(methods.front()->get().name), "length");
	EXPECT_TRUE(methods.front()->get().flags & METHOD_FLAG_CONST);
	const MethodInfo &last = methods.back()->get();
	EXPECT_EQ(std_str(last.name), "set_axis_angle");
	EXPECT_FALSE(last.flags & METHOD_FLAG_CONST);
	// Guards the reads of the first and last argument below.
	ASSERT_EQ(last.arguments.size(), 2);
	EXPECT_EQ(std_str(last.arguments.front()->get().name), "axis");
	EXPECT_EQ(last.arguments.back()->get().type, Variant::REAL);
}

} // namespace
