// The built-in methods of the value types, in registration order per type.
//
// Most entries bind a method of the value type directly; argument and return
// types are read off its C++ signature. The small functions below adapt the
// rest: overloaded names, methods whose script form differs (results through
// out-parameters become a value or Nil, container calls that return a
// reference return nothing), and operations the value types do not carry.
// A free function binds as a method of its first parameter: const T & makes
// a const method, T & one that changes the receiver.
#include "core/variant/variant.h"

#include "core/io/compression.h"
#include "core/variant/variant_call_registry.h"

using variant_call::arg_as;
using variant_call::Binder;

namespace {

// Turns a function known at compile time into a registry record. Binder supplies the count and
// types of the arguments from the signature, while their names and defaults come from the caller,
// as C++ keeps neither in the function type. The name list must have one entry per argument and
// the defaults apply to the last ones, or add_function() refuses the record.
template <auto M>
void bind(Variant::Type p_type, const char *p_name, std::initializer_list<const char *> p_arg_names = {}, const Vector<Variant> &p_defaults = Vector<Variant>()) {
	using B = Binder<M>;
	// Compares the receiver type in the signature with the one asked for. A Vector2 function
	// registered under VECTOR3 is reported and left out, instead of being run later on a value of
	// the wrong type.
	FAIL_COND_MSG(variant_call::type_of<typename B::Self>() != p_type, "Method '" + String(p_name) + "' is bound to the wrong type.");
	VariantCallRegistry::add_function(p_type, p_name, B::make_record(p_arg_names, p_defaults));
}

/* String */

int64_t string_find(const String &p_self, const String &p_what, int p_from) {
	// An overloaded member name does not say which function is meant, so it cannot be passed to
	// bind on its own. A small function like this fixes one signature.
	return p_self.find(p_what, p_from);
}
bool string_begins_with(const String &p_self, const String &p_text) {
	return p_self.begins_with(p_text);
}
bool string_ends_with(const String &p_self, const String &p_text) {
	return p_self.ends_with(p_text);
}
String string_replace(const String &p_self, const String &p_what, const String &p_forwhat) {
	return p_self.replace(p_what, p_forwhat);
}
int64_t string_ord_at(const String &p_self, int p_at) {
	// Widened to the script integer type, so the character code arrives as a plain number.
	return (int64_t)p_self.ord_at(p_at);
}
bool string_empty(const String &p_self) {
	return p_self.is_empty();
}
// A String method for scripts, though the size comes from the argument.
String string_humanize_size(const String &p_self, int64_t p_size) {
	// A negative size counts as 0. Cast directly, -1 would become 18446744073709551615 bytes.
	return String::humanize_size(p_size < 0 ? 0 : (uint64_t)p_size);
}
// Script integers are 64-bit, so the text is read as one.
int64_t string_to_int(const String &p_self) {
	return p_self.to_int64();
}
double string_to_float(const String &p_self) {
	return p_self.to_double();
}
int64_t string_hex_to_int(const String &p_self) {
	return p_self.hex_to_int(true);
}
// Shared by the ASCII and UTF-8 conversions, which differ only in how they encode the text. The
// size is the encoded length, so anything stored after the characters, such as a terminator, is
// left out.
PoolVector<uint8_t> bytes_of(const CharString &p_chars) {
	PoolVector<uint8_t> bytes;
	int len = p_chars.length();
	// An empty text and a failed allocation both give an empty array, and nothing is copied in
	// either case.
	if (len == 0 || bytes.resize(len) != OK) {
		return bytes;
	}
	PoolVector<uint8_t>::Write w = bytes.write();
	// The array was resized to len just above, so the copy fits exactly.
	memcpy(w.ptr(), p_chars.get_data(), len);
	return bytes;
}
PoolVector<uint8_t> string_to_ascii(const String &p_self) {
	return bytes_of(p_self.ascii());
}
PoolVector<uint8_t> string_to_utf8(const String &p_self) {
	// The array can be longer than the string: a single é is one character but two bytes in UTF-8.
	return bytes_of(p_self.utf8());
}

// The order of these lines is the order in which get_method_list() reports them. The names in
// braces are what scripts and tools see, and a varray fills the last arguments, so an argument
// with a default must not stand before one without.
void register_string() {
	const Variant::Type T = Variant::STRING;
	bind<&String::casecmp_to>(T, "casecmp_to", { "to" });
	bind<&String::nocasecmp_to>(T, "nocasecmp_to", { "to" });
	bind<&String::length>(T, "length");
	// One default for two arguments: a call with just from passes -1 as len.
	bind<&String::substr>(T, "substr", { "from", "len" }, varray(-1));
	bind<&string_find>(T, "find", { "what", "from" }, varray(0));
	// Both from and to have defaults, so what is the only required argument; countn follows the
	// same pattern.
	bind<&String::count>(T, "count", { "what", "from", "to" }, varray(0, 0));
	bind<&String::countn>(T, "countn", { "what", "from", "to" }, varray(0, 0));
	bind<&String::find_last>(T, "find_last", { "what" });
	bind<&String::findn>(T, "findn", { "what", "from" }, varray(0));
	bind<&String::rfind>(T, "rfind", { "what", "from" }, varray(-1));
	bind<&String::rfindn>(T, "rfindn", { "what", "from" }, varray(-1));
	bind<&String::match>(T, "match", { "expr" });
	bind<&String::matchn>(T, "matchn", { "expr" });
	bind<&string_begins_with>(T, "begins_with", { "text" });
	bind<&string_ends_with>(T, "ends_with", { "text" });
	bind<&String::is_subsequence_of>(T, "is_subsequence_of", { "text" });
	bind<&String::is_subsequence_ofi>(T, "is_subsequence_ofi", { "text" });
	bind<&String::bigrams>(T, "bigrams");
	bind<&String::similarity>(T, "similarity", { "text" });
	// The default is a string argument like any other, used when the caller passes only values.
	bind<&String::format>(T, "format", { "values", "placeholder" }, varray("{_}"));
	bind<&string_replace>(T, "replace", { "what", "forwhat" });
	bind<&String::replacen>(T, "replacen", { "what", "forwhat" });
	bind<&String::repeat>(T, "repeat", { "count" });
	bind<&String::insert>(T, "insert", { "position", "what" });
	bind<&String::capitalize>(T, "capitalize");
	// A call with only the delimiter runs with allow_empty = true and maxsplit = 0. With two
	// arguments, only maxsplit is filled in.
	bind<&String::split>(T, "split", { "delimiter", "allow_empty", "maxsplit" }, varray(true, 0));
	bind<&String::rsplit>(T, "rsplit", { "delimiter", "allow_empty", "maxsplit" }, varray(true, 0));
	bind<&String::split_floats>(T, "split_floats", { "delimiter", "allow_empty" }, varray(true));
	bind<&String::to_upper>(T, "to_upper");
	bind<&String::to_lower>(T, "to_lower");
	bind<&String::left>(T, "left", { "position" });
	bind<&String::right>(T, "right", { "position" });
	bind<&String::strip_edges>(T, "strip_edges", { "left", "right" }, varray(true, true));
	bind<&String::strip_escapes>(T, "strip_escapes");
	bind<&String::lstrip>(T, "lstrip", { "chars" });
	bind<&String::rstrip>(T, "rstrip", { "chars" });
	bind<&String::get_extension>(T, "get_extension");
	bind<&String::get_basename>(T, "get_basename");
	bind<&String::plus_file>(T, "plus_file", { "file" });
	bind<&string_ord_at>(T, "ord_at", { "at" });
	bind<&String::dedent>(T, "dedent");
	bind<&String::erase>(T, "erase", { "position", "chars" });
	// The name hash is overloaded, and the cast picks the const member without arguments. Without
	// it the template could not tell which function is meant.
	bind<static_cast<uint32_t (String::*)() const>(&String::hash)>(T, "hash");
	bind<&String::md5_text>(T, "md5_text");
	bind<&String::sha1_text>(T, "sha1_text");
	bind<&String::sha256_text>(T, "sha256_text");
	bind<&String::md5_buffer>(T, "md5_buffer");
	bind<&String::sha1_buffer>(T, "sha1_buffer");
	bind<&String::sha256_buffer>(T, "sha256_buffer");
	bind<&string_empty>(T, "empty");
	bind<&string_humanize_size>(T, "humanize_size", { "size" });
	bind<&String::is_abs_path>(T, "is_abs_path");
	bind<&String::is_rel_path>(T, "is_rel_path");
	bind<&String::get_base_dir>(T, "get_base_dir");
	bind<&String::get_file>(T, "get_file");
	bind<&String::xml_escape>(T, "xml_escape", { "escape_quotes" }, varray(false));
	bind<&String::xml_unescape>(T, "xml_unescape");
	bind<&String::http_escape>(T, "http_escape");
	bind<&String::http_unescape>(T, "http_unescape");
	bind<&String::c_escape>(T, "c_escape");
	bind<&String::c_unescape>(T, "c_unescape");
	bind<&String::json_escape>(T, "json_escape");
	bind<&String::percent_encode>(T, "percent_encode");
	bind<&String::percent_decode>(T, "percent_decode");
	bind<&String::is_valid_identifier>(T, "is_valid_identifier");
	bind<&String::is_valid_integer>(T, "is_valid_integer");
	bind<&String::is_valid_float>(T, "is_valid_float");
	bind<&String::is_valid_hex_number>(T, "is_valid_hex_number", { "with_prefix" }, varray(false));
	bind<&String::is_valid_html_color>(T, "is_valid_html_color");
	bind<&String::is_valid_ip_address>(T, "is_valid_ip_address");
	bind<&String::is_valid_filename>(T, "is_valid_filename");
	// Registered under the short script name, though the adapter reads a 64-bit number. The float
	// and hexadecimal forms below are adapted in the same way.
	bind<&string_to_int>(T, "to_int");
	bind<&string_to_float>(T, "to_float");
	bind<&string_hex_to_int>(T, "hex_to_int");
	bind<&String::pad_decimals>(T, "pad_decimals", { "digits" });
	bind<&String::pad_zeros>(T, "pad_zeros", { "digits" });
	bind<&String::trim_prefix>(T, "trim_prefix", { "prefix" });
	bind<&String::trim_suffix>(T, "trim_suffix", { "suffix" });
	bind<&string_to_ascii>(T, "to_ascii");
	bind<&string_to_utf8>(T, "to_utf8");
}

/* Vector2 */

Vector2 vector2_linear_interpolate(const Vector2 &p_self, const Vector2 &p_to, real_t p_weight) {
	// Gives the interpolation one fixed signature to bind, as string_find does for searching.
	return p_self.linear_interpolate(p_to, p_weight);
}

// Apart from the interpolation, these are members bound directly, so a change to a C++ signature
// changes the script method with it. A new parameter also needs a new name here, or the method is
// refused at start-up.
void register_vector2() {
	const Variant::Type T = Variant::VECTOR2;
	bind<&Vector2::angle>(T, "angle");
	bind<&Vector2::angle_to>(T, "angle_to", { "to" });
	bind<&Vector2::angle_to_point>(T, "angle_to_point", { "to" });
	bind<&Vector2::direction_to>(T, "direction_to", { "b" });
	bind<&Vector2::distance_to>(T, "distance_to", { "to" });
	bind<&Vector2::distance_squared_to>(T, "distance_squared_to", { "to" });
	bind<&Vector2::length>(T, "length");
	bind<&Vector2::length_squared>(T, "length_squared");
	bind<&Vector2::normalized>(T, "normalized");
	bind<&Vector2::is_normalized>(T, "is_normalized");
	bind<&Vector2::is_equal_approx>(T, "is_equal_approx", { "v" });
	bind<&Vector2::posmod>(T, "posmod", { "mod" });
	bind<&Vector2::posmodv>(T, "posmodv", { "modv" });
	bind<&Vector2::project>(T, "project", { "b" });
	// Scripts see the names b and t from this list, not the parameter names of the adapter.
	// Changing them alters what the argument queries report, not how the call works.
	bind<&vector2_linear_interpolate>(T, "linear_interpolate", { "b", "t" });
	bind<&Vector2::slerp>(T, "slerp", { "b", "t" });
	bind<&Vector2::cubic_interpolate>(T, "cubic_interpolate", { "b", "pre_a", "post_b", "t" });
	bind<&Vector2::move_toward>(T, "move_toward", { "to", "delta" });
	bind<&Vector2::rotated>(T, "rotated", { "phi" });
	bind<&Vector2::tangent>(T, "tangent");
	bind<&Vector2::floor>(T, "floor");
	bind<&Vector2::ceil>(T, "ceil");
	bind<&Vector2::round>(T, "round");
	bind<&Vector2::snapped>(T, "snapped", { "by" });
	bind<&Vector2::aspect>(T, "aspect");
	bind<&Vector2::dot>(T, "dot", { "with" });
	bind<&Vector2::slide>(T, "slide", { "n" });
	bind<&Vector2::bounce>(T, "bounce", { "n" });
	bind<&Vector2::reflect>(T, "reflect", { "n" });
	bind<&Vector2::cross>(T, "cross", { "with" });
	bind<&Vector2::abs>(T, "abs");
	bind<&Vector2::clamped>(T, "clamped", { "length" });
	bind<&Vector2::sign>(T, "sign");
}

/* Rect2 */

void register_rect2() {
	// The members are bound as they are. Just one of these methods has a default.
	const Variant::Type T = Variant::RECT2;
	bind<&Rect2::get_area>(T, "get_area");
	bind<&Rect2::has_no_area>(T, "has_no_area");
	bind<&Rect2::has_point>(T, "has_point", { "point" });
	bind<&Rect2::is_equal_approx>(T, "is_equal_approx", { "rect" });
	// With b alone, include_borders is false.
	bind<&Rect2::intersects>(T, "intersects", { "b", "include_borders" }, varray(false));
	bind<&Rect2::encloses>(T, "encloses", { "b" });
	bind<&Rect2::clip>(T, "clip", { "b" });
	bind<&Rect2::merge>(T, "merge", { "b" });
	bind<&Rect2::expand>(T, "expand", { "to" });
	bind<&Rect2::grow>(T, "grow", { "by" });
	bind<&Rect2::grow_margin>(T, "grow_margin", { "margin", "by" });
	bind<&Rect2::grow_individual>(T, "grow_individual", { "left", "top", "right", "bottom" });
	bind<&Rect2::abs>(T, "abs");
}

/* Vector3 */

Vector3 vector3_linear_interpolate(const Vector3 &p_self, const Vector3 &p_to, real_t p_weight) {
	// The counterpart of the Vector2 adapter above, needed again because the receiver type is part
	// of the bound signature.
	return p_self.linear_interpolate(p_to, p_weight);
}

// Many names match the Vector2 ones, but each type has its own function table, so they do not
// collide.
void register_vector3() {
	const Variant::Type T = Variant::VECTOR3;
	bind<&Vector3::min_axis>(T, "min_axis");
	bind<&Vector3::max_axis>(T, "max_axis");
	bind<&Vector3::angle_to>(T, "angle_to", { "to" });
	bind<&Vector3::direction_to>(T, "direction_to", { "b" });
	bind<&Vector3::distance_to>(T, "distance_to", { "b" });
	bind<&Vector3::distance_squared_to>(T, "distance_squared_to", { "b" });
	bind<&Vector3::length>(T, "length");
	bind<&Vector3::length_squared>(T, "length_squared");
	bind<&Vector3::normalized>(T, "normalized");
	bind<&Vector3::is_normalized>(T, "is_normalized");
	bind<&Vector3::is_equal_approx>(T, "is_equal_approx", { "v" });
	bind<&Vector3::inverse>(T, "inverse");
	bind<&Vector3::snapped>(T, "snapped", { "by" });
	bind<&Vector3::rotated>(T, "rotated", { "axis", "phi" });
	bind<&vector3_linear_interpolate>(T, "linear_interpolate", { "b", "t" });
	bind<&Vector3::slerp>(T, "slerp", { "b", "t" });
	bind<&Vector3::cubic_interpolate>(T, "cubic_interpolate", { "b", "pre_a", "post_b", "t" });
	bind<&Vector3::move_toward>(T, "move_toward", { "to", "delta" });
	bind<&Vector3::dot>(T, "dot", { "b" });
	bind<&Vector3::cross>(T, "cross", { "b" });
	bind<&Vector3::outer>(T, "outer", { "b" });
	bind<&Vector3::to_diagonal_matrix>(T, "to_diagonal_matrix");
	bind<&Vector3::abs>(T, "abs");
	bind<&Vector3::floor>(T, "floor");
	bind<&Vector3::ceil>(T, "ceil");
	bind<&Vector3::round>(T, "round");
	bind<&Vector3::posmod>(T, "posmod", { "mod" });
	bind<&Vector3::posmodv>(T, "posmodv", { "modv" });
	bind<&Vector3::project>(T, "project", { "b" });
	bind<&Vector3::slide>(T, "slide", { "n" });
	bind<&Vector3::bounce>(T, "bounce", { "n" });
	bind<&Vector3::reflect>(T, "reflect", { "n" });
	bind<&Vector3::sign>(T, "sign");
}

/* Plane */

bool plane_has_point(const Plane &p_self, const Vector3 &p_point, real_t p_epsilon) {
	// Takes the tolerance as an explicit argument, so that it can be given a script default when
	// bound below.
	return p_self.has_point(p_point, p_epsilon);
}
// The geometric queries give the point, or Nil when there is none.
Variant plane_intersect_3(const Plane &p_self, const Plane &p_b, const Plane &p_c) {
	// Receives the point only if the query succeeds, so it must not be used when the result is
	// false.
	Vector3 r;
	// Nil and the zero vector mean different things. The planes YZ, XZ and XY meet at the origin,
	// which gives Vector3(0, 0, 0), while three parallel planes give Nil.
	return p_self.intersect_3(p_b, p_c, &r) ? Variant(r) : Variant();
}
Variant plane_intersects_ray(const Plane &p_self, const Vector3 &p_from, const Vector3 &p_dir) {
	Vector3 r;
	// The second vector is a direction and not an end point, unlike in the segment query below.
	return p_self.intersects_ray(p_from, p_dir, &r) ? Variant(r) : Variant();
}
Variant plane_intersects_segment(const Plane &p_self, const Vector3 &p_begin, const Vector3 &p_end) {
	Vector3 r;
	// Only a hit between the two ends counts. For the XZ plane, a segment from (0, 1, 0) to (0,
	// -1, 0) gives the origin, and one from (0, 1, 0) to (0, 2, 0) gives Nil.
	return p_self.intersects_segment(p_begin, p_end, &r) ? Variant(r) : Variant();
}

void register_plane() {
	const Variant::Type T = Variant::PLANE;
	bind<&Plane::normalized>(T, "normalized");
	bind<&Plane::center>(T, "center");
	bind<&Plane::get_any_point>(T, "get_any_point");
	bind<&Plane::is_equal_approx>(T, "is_equal_approx", { "plane" });
	bind<&Plane::is_point_over>(T, "is_point_over", { "point" });
	bind<&Plane::distance_to>(T, "distance_to", { "point" });
	// C++ default arguments are not part of a function's type, so the tolerance has to be repeated
	// here. A call with just the point uses CMP_EPSILON.
	bind<&plane_has_point>(T, "has_point", { "point", "epsilon" }, varray(CMP_EPSILON));
	bind<&Plane::project>(T, "project", { "point" });
	bind<&plane_intersect_3>(T, "intersect_3", { "b", "c" });
	bind<&plane_intersects_ray>(T, "intersects_ray", { "from", "dir" });
	bind<&plane_intersects_segment>(T, "intersects_segment", { "begin", "end" });
}

/* Quat */

void register_quat() {
	// All of these are members. Whether a method counts as const in the queries follows from its
	// C++ signature and is not stated here.
	const Variant::Type T = Variant::QUAT;
	bind<&Quat::length>(T, "length");
	bind<&Quat::length_squared>(T, "length_squared");
	bind<&Quat::normalized>(T, "normalized");
	bind<&Quat::is_normalized>(T, "is_normalized");
	bind<&Quat::is_equal_approx>(T, "is_equal_approx", { "quat" });
	bind<&Quat::inverse>(T, "inverse");
	bind<&Quat::dot>(T, "dot", { "b" });
	bind<&Quat::xform>(T, "xform", { "v" });
	bind<&Quat::slerp>(T, "slerp", { "b", "t" });
	bind<&Quat::slerpni>(T, "slerpni", { "b", "t" });
	// The receiver is the start of the interpolation and b its end, so the call takes three
	// rotations and a weight.
	bind<&Quat::cubic_slerp>(T, "cubic_slerp", { "b", "pre_a", "post_b", "t" });
	bind<&Quat::get_euler>(T, "get_euler");
	bind<&Quat::set_euler>(T, "set_euler", { "euler" });
	bind<&Quat::set_axis_angle>(T, "set_axis_angle", { "axis", "angle" });
}

/* Color */

// Scripts call it on any colour; the receiver only supplies the type.
Color color_from_hsv(const Color &p_self, float p_h, float p_s, float p_v, float p_a) {
	// p_self has to be in the signature even though it is not read: the binder takes the first
	// parameter as the receiver, and that decides which type the method belongs to.
	return Color::from_hsv(p_h, p_s, p_v, p_a);
}

void register_color() {
	const Variant::Type T = Variant::COLOR;
	bind<&Color::to_argb32>(T, "to_argb32");
	bind<&Color::to_abgr32>(T, "to_abgr32");
	bind<&Color::to_rgba32>(T, "to_rgba32");
	bind<&Color::to_argb64>(T, "to_argb64");
	bind<&Color::to_abgr64>(T, "to_abgr64");
	bind<&Color::to_rgba64>(T, "to_rgba64");
	bind<&Color::gray>(T, "gray");
	bind<&Color::inverted>(T, "inverted");
	bind<&Color::contrasted>(T, "contrasted");
	bind<&Color::linear_interpolate>(T, "linear_interpolate", { "b", "t" });
	bind<&Color::blend>(T, "blend", { "over" });
	bind<&Color::lightened>(T, "lightened", { "amount" });
	bind<&Color::darkened>(T, "darkened", { "amount" });
	bind<&Color::to_html>(T, "to_html", { "with_alpha" }, varray(true));
	// The alpha may be left out and is then 1.0, an opaque colour, which matches the
	// three-argument Color constructor.
	bind<&color_from_hsv>(T, "from_hsv", { "h", "s", "v", "a" }, varray(1.0));
	bind<&Color::is_equal_approx>(T, "is_equal_approx", { "color" });
}

/* RID, NodePath */

void register_rid_and_node_path() {
	// The resource id type has this single method, so it names its type directly; T below is for
	// the node path methods.
	bind<&::RID::get_id>(Variant::_RID, "get_id");

	const Variant::Type T = Variant::NODE_PATH;
	bind<&NodePath::is_absolute>(T, "is_absolute");
	bind<&NodePath::get_name_count>(T, "get_name_count");
	// Takes an index, with get_name_count() giving the number of names. The subname pair below
	// works the same way.
	bind<&NodePath::get_name>(T, "get_name", { "idx" });
	bind<&NodePath::get_subname_count>(T, "get_subname_count");
	bind<&NodePath::get_subname>(T, "get_subname", { "idx" });
	bind<&NodePath::get_concatenated_subnames>(T, "get_concatenated_subnames");
	bind<&NodePath::get_as_property_path>(T, "get_as_property_path");
	bind<&NodePath::is_empty>(T, "is_empty");
}

/* Dictionary */

void register_dictionary() {
	// The container's members are bound without adapters, so methods that change it act on the
	// receiver they are called on.
	const Variant::Type T = Variant::DICTIONARY;
	bind<&Dictionary::size>(T, "size");
	bind<&Dictionary::empty>(T, "empty");
	bind<&Dictionary::clear>(T, "clear");
	bind<&Dictionary::has>(T, "has", { "key" });
	bind<&Dictionary::has_all>(T, "has_all", { "keys" });
	bind<&Dictionary::erase>(T, "erase", { "key" });
	bind<&Dictionary::hash>(T, "hash");
	bind<&Dictionary::keys>(T, "keys");
	bind<&Dictionary::values>(T, "values");
	bind<&Dictionary::duplicate>(T, "duplicate", { "deep" }, varray(false));
	// The list holds one Nil, which is not the same as an empty list: it makes the second argument
	// optional, and a call with just the key passes Nil as the default.
	bind<&Dictionary::get>(T, "get", { "key", "default" }, varray(Variant()));
}

/* Array */

// The C++ forms return the array (for chaining) or an Error; scripts get
// nothing back and the array changes in place.
void array_resize(Array &p_self, int p_size) {
	(void)p_self.resize(p_size);
}
// Drops whatever the C++ form returns. The binder sees void, so the method is recorded as having
// no result.
void array_sort(Array &p_self) {
	p_self.sort();
}
// The comparison is named by an object and one of its methods, and both must be supplied.
void array_sort_custom(Array &p_self, Object *p_obj, const StringName &p_func) {
	p_self.sort_custom(p_obj, p_func);
}
void array_invert(Array &p_self) {
	p_self.invert();
}
// Searching leaves the array alone, though the C++ form is not const.
int64_t array_bsearch(const Array &p_self, const Variant &p_value, bool p_before) {
	// A local Array that is not const, because bsearch() cannot be called on the const receiver.
	// Binding the receiver as const keeps the method marked const for scripts.
	Array a = p_self;
	// A binary search relies on order, so the array must be sorted already or the position means
	// nothing.
	return a.bsearch(p_value, p_before);
}
int64_t array_bsearch_custom(const Array &p_self, const Variant &p_value, Object *p_obj, const StringName &p_func, bool p_before) {
	Array a = p_self;
	// The array must have been sorted by the same comparison that is passed here; sort_custom with
	// the same object and function does that.
	return a.bsearch_custom(p_value, p_obj, p_func, p_before);
}

// Members that can be used as they are and the adapters above are mixed here, since the order is
// that of the method list.
void register_array() {
	const Variant::Type T = Variant::ARRAY;
	bind<&Array::size>(T, "size");
	bind<&Array::empty>(T, "empty");
	bind<&Array::clear>(T, "clear");
	bind<&Array::hash>(T, "hash");
	bind<&Array::push_back>(T, "push_back", { "value" });
	bind<&Array::push_front>(T, "push_front", { "value" });
	bind<&Array::append>(T, "append", { "value" });
	// Uses the adapter, so a script gets no error code back from resizing.
	bind<&array_resize>(T, "resize", { "size" });
	bind<&Array::insert>(T, "insert", { "position", "value" });
	bind<&Array::remove>(T, "remove", { "position" });
	bind<&Array::erase>(T, "erase", { "value" });
	bind<&Array::front>(T, "front");
	bind<&Array::back>(T, "back");
	bind<&Array::find>(T, "find", { "what", "from" }, varray(0));
	bind<&Array::rfind>(T, "rfind", { "what", "from" }, varray(-1));
	bind<&Array::find_last>(T, "find_last", { "value" });
	bind<&Array::count>(T, "count", { "value" });
	bind<&Array::has>(T, "has", { "value" });
	bind<&Array::pop_back>(T, "pop_back");
	bind<&Array::pop_front>(T, "pop_front");
	bind<&array_sort>(T, "sort");
	bind<&array_sort_custom>(T, "sort_custom", { "obj", "func" });
	bind<&Array::shuffle>(T, "shuffle");
	// With before left out, the adapter receives true; bsearch_custom below has the same default
	// after three required arguments.
	bind<&array_bsearch>(T, "bsearch", { "value", "before" }, varray(true));
	bind<&array_bsearch_custom>(T, "bsearch_custom", { "value", "obj", "func", "before" }, varray(true));
	bind<&array_invert>(T, "invert");
	bind<&Array::duplicate>(T, "duplicate", { "deep" }, varray(false));
	// Begin and end are required. With only those two, the step is 1 and deep is false.
	bind<&Array::slice>(T, "slice", { "begin", "end", "step", "deep" }, varray(1, false));
	bind<&Array::max>(T, "max");
	bind<&Array::min>(T, "min");
}

/* Pool arrays */

template <class E>
struct PoolMethods {
	// One set of adapters serves all seven pool array types, with the element type as the only
	// difference. The functions are static and take the array as their first parameter, which is
	// what makes them bindable as its methods.
	typedef PoolVector<E> PV;

	// Const receiver here and in empty(), plain reference in the others: that alone decides which
	// of these methods are marked const.
	static int64_t size(const PV &p_self) { return p_self.size(); }
	static bool empty(const PV &p_self) { return p_self.empty(); }
	static void set(PV &p_self, int p_index, const E &p_value) { p_self.set(p_index, p_value); }
	static void push_back(PV &p_self, const E &p_value) { p_self.push_back(p_value); }
	static void append_array(PV &p_self, const PV &p_array) { p_self.append_array(p_array); }
	static void remove(PV &p_self, int p_index) { p_self.remove(p_index); }
	// The result is discarded on purpose, so insert and also resize return nothing to a script, in
	// line with array_resize above.
	static void insert(PV &p_self, int p_index, const E &p_value) { (void)p_self.insert(p_index, p_value); }
	static void resize(PV &p_self, int p_size) { (void)p_self.resize(p_size); }
	static void invert(PV &p_self) { p_self.invert(); }

	// Registers the methods common to the pool arrays. p_type must be the Variant type that holds
	// PV, otherwise bind reports each method and leaves it out. p_value_name is only the label of
	// the element argument, so the byte array shows set(idx, byte).
	static void bind_common(Variant::Type p_type, const char *p_value_name) {
		bind<&size>(p_type, "size");
		bind<&empty>(p_type, "empty");
		bind<&set>(p_type, "set", { "idx", p_value_name });
		bind<&push_back>(p_type, "push_back", { p_value_name });
		// A second name for the same function, so append and push_back cannot behave differently.
		bind<&push_back>(p_type, "append", { p_value_name });
		bind<&append_array>(p_type, "append_array", { "array" });
		bind<&remove>(p_type, "remove", { "idx" });
		bind<&insert>(p_type, "insert", { "idx", p_value_name });
		bind<&resize>(p_type, "resize", { "idx" });
		bind<&invert>(p_type, "invert");
	}
};

PoolVector<uint8_t> byte_array_subarray(const PoolVector<uint8_t> &p_self, int p_from, int p_to) {
	// The bounds are passed on unchanged, so what counts as a valid range is decided by the array
	// itself.
	return p_self.subarray(p_from, p_to);
}
// Each byte is one character; the text ends at the first zero byte.
String byte_array_get_string_from_ascii(const PoolVector<uint8_t> &p_self) {
	PoolVector<uint8_t>::Read r = p_self.read();
	// The size goes along with the pointer, because the bytes need not end in a zero. An empty
	// array skips the pointer altogether.
	return r.size() ? String((const char *)r.ptr(), r.size()) : String();
}
String byte_array_get_string_from_utf8(const PoolVector<uint8_t> &p_self) {
	PoolVector<uint8_t>::Read r = p_self.read();
	// Decodes the bytes as UTF-8, so several bytes may form one character, unlike in the ASCII
	// form above.
	return r.size() ? String::utf8((const char *)r.ptr(), r.size()) : String();
}
String byte_array_hex_encode(const PoolVector<uint8_t> &p_self) {
	PoolVector<uint8_t>::Read r = p_self.read();
	// Each byte becomes two hexadecimal digits, so an array of 2 bytes gives a text of 4
	// characters.
	return r.size() ? String::hex_encode_buffer(r.ptr(), r.size()) : String();
}
// An unknown mode or a codec failure gives an empty array.
PoolVector<uint8_t> byte_array_compress(const PoolVector<uint8_t> &p_self, int p_mode) {
	PoolVector<uint8_t> out;
	// Without input there is nothing to encode, and the codec is not called.
	if (p_self.size() == 0) {
		return out;
	}
	// The compressed size is not known in advance, so the output is first made as large as the
	// worst case for this mode and cut down afterwards.
	int bound = Compression::get_max_compressed_buffer_size(p_self.size(), (Compression::Mode)p_mode);
	// A bound of zero or less means that there is no usable buffer size, so this stops before the
	// codec runs.
	if (bound <= 0 || out.resize(bound) != OK) {
		return PoolVector<uint8_t>();
	}
	PoolVector<uint8_t>::Read r = p_self.read();
	int len;
	{
		// Lives in its own block so that the write access has ended before out is resized below.
		PoolVector<uint8_t>::Write w = out.write();
		len = Compression::compress(w.ptr(), r.ptr(), p_self.size(), (Compression::Mode)p_mode);
	}
	// A negative length is the codec's sign of failure. Otherwise the array shrinks to the bytes
	// in use: with a bound of 150 and a length of 40, 40 bytes are returned.
	if (len < 0 || out.resize(len) != OK) {
		return PoolVector<uint8_t>();
	}
	return out;
}
// The caller states the decompressed size; the result is cut to what the
// data really held.
PoolVector<uint8_t> byte_array_decompress(const PoolVector<uint8_t> &p_self, int p_buffer_size, int p_mode) {
	PoolVector<uint8_t> out;
	// The size is needed because compress() returns only the codec's output and does not store the
	// original length. Callers have to keep it themselves.
	FAIL_COND_V_MSG(p_buffer_size <= 0, out, "Decompression buffer size must be greater than zero.");
	// Empty input gives an empty result without an error message, unlike a bad buffer size.
	if (p_self.size() == 0 || out.resize(p_buffer_size) != OK) {
		return PoolVector<uint8_t>();
	}
	PoolVector<uint8_t>::Read r = p_self.read();
	int len;
	{
		PoolVector<uint8_t>::Write w = out.write();
		// p_buffer_size is passed as the capacity of the output, which was resized to exactly
		// that, so the codec knows where to stop.
		len = Compression::decompress(w.ptr(), p_buffer_size, r.ptr(), p_self.size(), (Compression::Mode)p_mode);
	}
	if (len < 0) {
		return PoolVector<uint8_t>();
	}
	// Shrinks only when there was less data than stated. With 1024 requested and 300 bytes
	// produced, the array is cut to 300; a full buffer skips the resize.
	if (len < p_buffer_size && out.resize(len) != OK) {
		return PoolVector<uint8_t>();
	}
	return out;
}
String string_array_join(const PoolVector<String> &p_self, const String &p_delimiter) {
	// The roles are swapped: scripts call join on the array, C++ on the delimiter. The elements
	// "a" and "b" with ", " give "a, b".
	return p_delimiter.join(p_self.to_vector());
}

// The common methods are registered first for each type, and those that only bytes or strings have
// follow them.
void register_pool_arrays() {
	PoolMethods<uint8_t>::bind_common(Variant::POOL_BYTE_ARRAY, "byte");
	bind<&byte_array_subarray>(Variant::POOL_BYTE_ARRAY, "subarray", { "from", "to" });
	bind<&byte_array_get_string_from_ascii>(Variant::POOL_BYTE_ARRAY, "get_string_from_ascii");
	bind<&byte_array_get_string_from_utf8>(Variant::POOL_BYTE_ARRAY, "get_string_from_utf8");
	bind<&byte_array_hex_encode>(Variant::POOL_BYTE_ARRAY, "hex_encode");
	// The default mode is 0 here and in decompress below. The two must stay equal, so that data
	// packed without naming a mode can be unpacked without naming one.
	bind<&byte_array_compress>(Variant::POOL_BYTE_ARRAY, "compress", { "compression_mode" }, varray(0));
	bind<&byte_array_decompress>(Variant::POOL_BYTE_ARRAY, "decompress", { "buffer_size", "compression_mode" }, varray(0));

	PoolMethods<int>::bind_common(Variant::POOL_INT_ARRAY, "integer");
	PoolMethods<real_t>::bind_common(Variant::POOL_REAL_ARRAY, "value");
	PoolMethods<String>::bind_common(Variant::POOL_STRING_ARRAY, "string");
	bind<&string_array_join>(Variant::POOL_STRING_ARRAY, "join", { "delimiter" });
	PoolMethods<Vector2>::bind_common(Variant::POOL_VECTOR2_ARRAY, "vector2");
	PoolMethods<Vector3>::bind_common(Variant::POOL_VECTOR3_ARRAY, "vector3");
	PoolMethods<Color>::bind_common(Variant::POOL_COLOR_ARRAY, "color");
}

/* AABB */

bool aabb_intersects_segment(const ::AABB &p_self, const Vector3 &p_from, const Vector3 &p_to) {
	// Answers only whether the segment meets the box. Unlike the plane query of the same name, it
	// does not return the point.
	return p_self.intersects_segment(p_from, p_to);
}

// The leading :: names the global box class, while its Variant type is written with an underscore.
void register_aabb() {
	const Variant::Type T = Variant::_AABB;
	bind<&::AABB::get_area>(T, "get_area");
	bind<&::AABB::has_no_area>(T, "has_no_area");
	bind<&::AABB::has_no_surface>(T, "has_no_surface");
	bind<&::AABB::has_point>(T, "has_point", { "point" });
	bind<&::AABB::is_equal_approx>(T, "is_equal_approx", { "aabb" });
	bind<&::AABB::intersects>(T, "intersects", { "with" });
	bind<&::AABB::encloses>(T, "encloses", { "with" });
	bind<&::AABB::intersects_plane>(T, "intersects_plane", { "plane" });
	// The plain yes or no adapter is bound here, so a script sees two arguments and a bool.
	bind<&aabb_intersects_segment>(T, "intersects_segment", { "from", "to" });
	bind<&::AABB::intersection>(T, "intersection", { "with" });
	bind<&::AABB::merge>(T, "merge", { "with" });
	bind<&::AABB::expand>(T, "expand", { "to_point" });
	bind<&::AABB::grow>(T, "grow", { "by" });
	bind<&::AABB::get_support>(T, "get_support", { "dir" });
	bind<&::AABB::get_longest_axis>(T, "get_longest_axis");
	bind<&::AABB::get_longest_axis_index>(T, "get_longest_axis_index");
	bind<&::AABB::get_longest_axis_size>(T, "get_longest_axis_size");
	bind<&::AABB::get_shortest_axis>(T, "get_shortest_axis");
	bind<&::AABB::get_shortest_axis_index>(T, "get_shortest_axis_index");
	bind<&::AABB::get_shortest_axis_size>(T, "get_shortest_axis_size");
	bind<&::AABB::get_endpoint>(T, "get_endpoint", { "idx" });
}

/* Transform2D */

// xform and xform_inv take whatever can be transformed; anything else gives Nil.
Variant transform2d_xform(const Transform2D &p_self, const Variant &p_value) {
	// The argument is a Variant, so the choice is made at run time and one script method covers
	// three types. The result has the same type as the input.
	switch (p_value.get_type()) {
		case Variant::VECTOR2:
			return p_self.xform(arg_as<Vector2>(p_value));
		case Variant::RECT2:
			return p_self.xform(arg_as<Rect2>(p_value));
		case Variant::POOL_VECTOR2_ARRAY: {
			// The loop works on this local array and returns it. Each point is read and
			// overwritten in place, which is fine because no point depends on another.
			PoolVector<Vector2> points = p_value;
			PoolVector<Vector2>::Write w = points.write();
			for (int i = 0; i < w.size(); i++) {
				w[i] = p_self.xform(w[i]);
			}
			// Ends the write access before the array is packed into the result, so it is not
			// handed out while still open for writing.
			w.release();
			return points;
		}
		// An unsupported type, a Vector3 for example, is not a call error. The script gets Nil and
		// has to check for it.
		default:
			return Variant();
	}
}
// Same types and same steps as transform2d_xform, with the inverse mapping. A type added to one
// should be added to the other, so that what can be transformed can also be transformed back.
Variant transform2d_xform_inv(const Transform2D &p_self, const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::VECTOR2:
			return p_self.xform_inv(arg_as<Vector2>(p_value));
		case Variant::RECT2:
			return p_self.xform_inv(arg_as<Rect2>(p_value));
		case Variant::POOL_VECTOR2_ARRAY: {
			PoolVector<Vector2> points = p_value;
			PoolVector<Vector2>::Write w = points.write();
			for (int i = 0; i < w.size(); i++) {
				w[i] = p_self.xform_inv(w[i]);
			}
			w.release();
			return points;
		}
		default:
			return Variant();
	}
}
Vector2 transform2d_get_origin(const Transform2D &p_self) {
	// Returns the origin by value, so changing the result does not move the transform.
	return p_self.get_origin();
}

void register_transform2d() {
	const Variant::Type T = Variant::TRANSFORM2D;
	bind<&Transform2D::inverse>(T, "inverse");
	bind<&Transform2D::affine_inverse>(T, "affine_inverse");
	bind<&Transform2D::get_rotation>(T, "get_rotation");
	bind<&transform2d_get_origin>(T, "get_origin");
	bind<&Transform2D::get_scale>(T, "get_scale");
	bind<&Transform2D::orthonormalized>(T, "orthonormalized");
	bind<&Transform2D::rotated>(T, "rotated", { "phi" });
	bind<&Transform2D::scaled>(T, "scaled", { "scale" });
	bind<&Transform2D::translated>(T, "translated", { "offset" });
	// The argument accepts more than one type, so get_method_list() reports it as a value of
	// varying type. The two basis_ methods below are bound directly and take just the type in
	// their signature.
	bind<&transform2d_xform>(T, "xform", { "v" });
	bind<&transform2d_xform_inv>(T, "xform_inv", { "v" });
	bind<&Transform2D::basis_xform>(T, "basis_xform", { "v" });
	bind<&Transform2D::basis_xform_inv>(T, "basis_xform_inv", { "v" });
	bind<&Transform2D::interpolate_with>(T, "interpolate_with", { "transform", "weight" });
	bind<&Transform2D::is_equal_approx>(T, "is_equal_approx", { "transform" });
}

/* Basis */

Basis basis_rotated(const Basis &p_self, const Vector3 &p_axis, real_t p_phi) {
	// Fixes the axis and angle form as the one scripts get.
	return p_self.rotated(p_axis, p_phi);
}

// One adapter, for the rotation; the rest are members. The rotation is available both as Euler
// angles and as a quaternion.
void register_basis() {
	const Variant::Type T = Variant::BASIS;
	bind<&Basis::inverse>(T, "inverse");
	bind<&Basis::transposed>(T, "transposed");
	bind<&Basis::orthonormalized>(T, "orthonormalized");
	bind<&Basis::determinant>(T, "determinant");
	bind<&basis_rotated>(T, "rotated", { "axis", "phi" });
	bind<&Basis::scaled>(T, "scaled", { "scale" });
	bind<&Basis::get_scale>(T, "get_scale");
	bind<&Basis::get_euler>(T, "get_euler");
	bind<&Basis::tdotx>(T, "tdotx", { "with" });
	bind<&Basis::tdoty>(T, "tdoty", { "with" });
	bind<&Basis::tdotz>(T, "tdotz", { "with" });
	bind<&Basis::xform>(T, "xform", { "v" });
	bind<&Basis::xform_inv>(T, "xform_inv", { "v" });
	bind<&Basis::get_orthogonal_index>(T, "get_orthogonal_index");
	bind<&Basis::slerp>(T, "slerp", { "b", "t" });
	bind<&Basis::is_equal_approx>(T, "is_equal_approx", { "b" });
	bind<&Basis::get_rotation_quat>(T, "get_rotation_quat");
}

/* Transform */

Variant transform_xform(const Transform &p_self, const Variant &p_value) {
	// The 3D counterpart of transform2d_xform: points, planes, boxes and arrays of points. A
	// Vector2 has no case here and gives Nil.
	switch (p_value.get_type()) {
		case Variant::VECTOR3:
			return p_self.xform(arg_as<Vector3>(p_value));
		case Variant::PLANE:
			return p_self.xform(arg_as<Plane>(p_value));
		case Variant::_AABB:
			return p_self.xform(arg_as<::AABB>(p_value));
		case Variant::POOL_VECTOR3_ARRAY: {
			// Handled as in the 2D version: change the local copy's elements in place, release the
			// access, then return it.
			PoolVector<Vector3> points = p_value;
			PoolVector<Vector3>::Write w = points.write();
			for (int i = 0; i < w.size(); i++) {
				w[i] = p_self.xform(w[i]);
			}
			w.release();
			return points;
		}
		default:
			return Variant();
	}
}
// Accepts the same four types as transform_xform. The two switches have to be kept in step by
// hand.
Variant transform_xform_inv(const Transform &p_self, const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::VECTOR3:
			return p_self.xform_inv(arg_as<Vector3>(p_value));
		case Variant::PLANE:
			return p_self.xform_inv(arg_as<Plane>(p_value));
		case Variant::_AABB:
			return p_self.xform_inv(arg_as<::AABB>(p_value));
		case Variant::POOL_VECTOR3_ARRAY: {
			PoolVector<Vector3> points = p_value;
			PoolVector<Vector3>::Write w = points.write();
			for (int i = 0; i < w.size(); i++) {
				w[i] = p_self.xform_inv(w[i]);
			}
			w.release();
			return points;
		}
		default:
			return Variant();
	}
}

// The rotation is bound without an adapter here, unlike the one of the basis, but scripts pass the
// same axis and phi to both.
void register_transform() {
	const Variant::Type T = Variant::TRANSFORM;
	bind<&Transform::inverse>(T, "inverse");
	bind<&Transform::affine_inverse>(T, "affine_inverse");
	bind<&Transform::orthonormalized>(T, "orthonormalized");
	bind<&Transform::rotated>(T, "rotated", { "axis", "phi" });
	bind<&Transform::scaled>(T, "scaled", { "scale" });
	bind<&Transform::translated>(T, "translated", { "offset" });
	bind<&Transform::looking_at>(T, "looking_at", { "target", "up" });
	bind<&Transform::interpolate_with>(T, "interpolate_with", { "transform", "weight" });
	bind<&Transform::is_equal_approx>(T, "is_equal_approx", { "transform" });
	// These two adapters decide by the type of v at run time, so the method list shows that
	// argument without a fixed type.
	bind<&transform_xform>(T, "xform", { "v" });
	bind<&transform_xform_inv>(T, "xform_inv", { "v" });
}

} // namespace

// Runs once from register_variant_methods(), after the table has been allocated. No two of these
// functions write to the same type, so their order does not matter; the order within each one
// does. The types NIL, BOOL, INT, REAL and OBJECT get no methods here.
void VariantCallRegistry::register_methods() {
	register_string();
	register_vector2();
	register_rect2();
	register_vector3();
	register_plane();
	register_quat();
	register_color();
	register_rid_and_node_path();
	register_dictionary();
	register_array();
	register_pool_arrays();
	register_aabb();
	register_transform2d();
	register_basis();
	register_transform();
}
