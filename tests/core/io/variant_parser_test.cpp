// The text value notation: the exact text written for each type, values read
// back unchanged, the reader's grammar and its error messages and lines, the
// tag and assignment readers, the resource hooks, and objects.
#include "core/object/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/object/reference.h"
#include "core/io/variant_parser.h"
#include "tests/core/file_test_utils.h"
#include "tests/core/variant/variant_test_utils.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Decodes the bytes as UTF-8, so the two bytes \xC3\xA9 become the single character U+00E9.
// Literals with characters outside ASCII have to come through here to hold the intended text.
String S(const char *p_utf8) {
	return String::utf8(p_utf8);
}

// A failed write is recorded as a test failure but does not stop the caller, which still gets
// whatever text was left in the output. That lets it be used inside failure messages as well.
std::string write_text(const Variant &p_value) {
	String out;
	EXPECT_EQ(VariantWriter::write_to_string(p_value, out), OK);
	return std_str(out);
}

struct ParseResult {
	Error err = OK;
	Variant value;
	std::string message;
	int line = 0;
};

// Builds a new stream for each call and reads one value from it. Text left over after that value
// is not looked at, so a test that cares about the remainder has to check it in another way.
ParseResult parse_text(const String &p_text, VariantParser::ResourceParser *p_res = nullptr) {
	VariantParser::StreamString ss(p_text);
	ParseResult r;
	String err_str;
	r.err = VariantParser::parse(&ss, r.value, err_str, r.line, p_res);
	r.message = std_str(err_str);
	return r;
}

// String literals pick this overload and are decoded as UTF-8. Tests that pass resource hooks have
// to build the String themselves, because only the other overload takes them.
ParseResult parse_text(const char *p_utf8) {
	return parse_text(S(p_utf8));
}

template <class T>
PoolVector<T> pool(std::initializer_list<T> p_values) {
	PoolVector<T> p;
	for (const T &v : p_values) {
		p.push_back(v);
	}
	return p;
}

// Pairs are assigned in the order given, so with a repeated key the last value wins.
Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> p_pairs) {
	Dictionary d;
	for (const auto &kv : p_pairs) {
		d[kv.first] = kv.second;
	}
	return d;
}

// The arguments are in the order of the written text: xform2d(1, 0, 0, 1, 5, 6) comes out as
// "Transform2D( 1, 0, 0, 1, 5, 6 )", with the last pair in elements[2].
Transform2D xform2d(float a, float b, float c, float d, float e, float f) {
	Transform2D m;
	m.elements[0] = Vector2(a, b);
	m.elements[1] = Vector2(c, d);
	m.elements[2] = Vector2(e, f);
	return m;
}

// Fills the nine elements with consecutive numbers in text order, so basis_of(1) is written as 1
// to 9. With all elements different, a swapped or transposed one shows up in the text.
Basis basis_of(float p_start) {
	return Basis(Vector3(p_start, p_start + 1, p_start + 2), Vector3(p_start + 3, p_start + 4, p_start + 5), Vector3(p_start + 6, p_start + 7, p_start + 8));
}

// Identical including the bits of every real: the same type and the same
// text (which is exact for every element type), and equal as keys where the
// type compares by content.
void expect_same(const Variant &p_expected, const Variant &p_actual) {
	// The assertion leaves only this helper when the types differ; the calling test carries on
	// with its next step.
	ASSERT_EQ(p_expected.get_type(), p_actual.get_type()) << write_text(p_actual);
	// Comparing text rather than values lets NaN match NaN, which == would refuse.
	EXPECT_EQ(write_text(p_expected), write_text(p_actual));
	switch (p_expected.get_type()) {
		case Variant::OBJECT:
		case Variant::DICTIONARY:
		case Variant::ARRAY:
			break;
		default:
			EXPECT_TRUE(p_expected.hash_compare(p_actual)) << write_text(p_actual);
	}
}

TEST(VariantParserTest, WritesEachTypeAsItsText) {
	struct Case {
		// The type of the value comes from the C++ literal, so 0 makes an integer and 1.0 a real.
		// The two must be written differently, since the reader tells them apart by their text
		// alone.
		Variant value;
		const char *text;
	};
	// A real on its own keeps a ".0", while components do not: 1.0 gives "1.0" but Vector2(1, 0)
	// gives "Vector2( 1, 0 )". The sign of a zero is not written. A plain string escapes only the
	// quote and the backslash and leaves newlines and tabs raw; strings inside PoolStringArray and
	// NodePath have further escapes, such as \' for the apostrophe. Dictionary keys come out
	// sorted, so "b" inserted before "a" is written after it.
	const Case cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ false, "false" },
		{ 0, "0" },
		{ -42, "-42" },
		{ (int64_t)INT64_MIN, "-9223372036854775808" },
		{ 1.0, "1.0" },
		{ 0.5, "0.5" },
		{ 1e20, "1e+20" },
		{ -0.0, "0.0" },
		{ 100.0, "100.0" },
		{ 1e-5, "1e-05" },
		{ 123456.0, "123456.0" },
		{ 0.1, "0.1" },
		{ INFINITY, "inf" },
		{ NAN, "nan" },
		{ "plain", "\"plain\"" },
		{ S("a\"b\\c\nd\te"), "\"a\\\"b\\\\c\nd\te\"" },
		{ S("caf\xC3\xA9"), "\"caf\xC3\xA9\"" },
		{ Vector2(1, 0), "Vector2( 1, 0 )" },
		{ Vector2(0.1f, -2.5f), "Vector2( 0.1, -2.5 )" },
		{ Rect2(1, 2, 3, 4), "Rect2( 1, 2, 3, 4 )" },
		{ Vector3(1, -0.0f, 1e-7f), "Vector3( 1, 0, 1e-07 )" },
		{ xform2d(1, 0, 0, 1, 5, 6), "Transform2D( 1, 0, 0, 1, 5, 6 )" },
		{ Plane(0, 1, 0, -3), "Plane( 0, 1, 0, -3 )" },
		{ Quat(0, 0, 0, 1), "Quat( 0, 0, 0, 1 )" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB( 1, 2, 3, 4, 5, 6 )" },
		{ basis_of(1), "Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )" },
		{ Transform(basis_of(1), Vector3(10, 11, 12)), "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )" },
		{ Color(1, 0, 0, 1), "Color( 1, 0, 0, 1 )" },
		{ NodePath("a/b:c"), "NodePath(\"a/b:c\")" },
		{ NodePath(S("it's?")), "NodePath(\"it\\'s\\?\")" },
		{ dict({ { "b", 1 }, { "a", 2 } }), "{\n\"a\": 2,\n\"b\": 1\n}" },
		{ Dictionary(), "{\n\n}" },
		{ arr({ 1, "x", Vector2(1, 2) }), "[ 1, \"x\", Vector2( 1, 2 ) ]" },
		{ Array(), "[  ]" },
		{ arr({ arr({ 1 }), dict({ { 1, arr({}) } }) }), "[ [ 1 ], {\n1: [  ]\n} ]" },
		{ pool<uint8_t>({ 0, 255 }), "PoolByteArray( 0, 255 )" },
		{ PoolByteArray(), "PoolByteArray(  )" },
		{ pool<int>({ -1, INT32_MIN }), "PoolIntArray( -1, -2147483648 )" },
		{ pool<real_t>({ 0.5f, 1.0f }), "PoolRealArray( 0.5, 1 )" },
		{ pool<String>({ "a\tb", "q'\"" }), "PoolStringArray( \"a\\tb\", \"q\\'\\\"\" )" },
		{ pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }), "PoolVector2Array( 1, 2, 3, 4 )" },
		{ pool<Vector3>({ Vector3(1, 2, 3) }), "PoolVector3Array( 1, 2, 3 )" },
		{ pool<Color>({ Color(1, 0.5f, 0, 1) }), "PoolColorArray( 1, 0.5, 0, 1 )" },
		{ PoolColorArray(), "PoolColorArray(  )" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(write_text(c.value), c.text);
	}
}

// Six significant digits would lose these; the writer adds digits until the
// text reads back to the same number, and only then.
TEST(VariantParserTest, WritesRealsWithTheDigitsTheyNeed) {
	struct Case {
		Variant value;
		const char *text;
	};
	// The digits needed depend on the width of the number. Widened to a double, 0.1f is no longer
	// the double nearest 0.1 and takes 17 digits, while the same float inside a Vector2 is written
	// as 0.1. For 1234567.0, six digits would give 1.23457e+06, a different number. Negative
	// infinity is written as -1e+999, which is beyond the range of a double and so reads back as
	// negative infinity.
	const Case cases[] = {
		{ 123456789.0, "123456789.0" },
		{ 3.141592653589793, "3.141592653589793" },
		{ (double)0.1f, "0.10000000149011612" },
		{ 1.0 / 3.0, "0.3333333333333333" },
		{ DBL_MAX, "1.7976931348623157e+308" },
		{ 4.9e-324, "4.94066e-324" },
		{ 1234567.0, "1234567.0" },
		{ Vector2(3.14159265f, 123456.789f), "Vector2( 3.1415927, 123456.79 )" },
		{ Vector2(FLT_MAX, 1e-45f), "Vector2( 3.4028235e+38, 1.4013e-45 )" },
		// Negative infinity has no word of its own; NaN is the same word whatever its sign.
		{ -INFINITY, "-1e+999" },
		{ -NAN, "nan" },
		{ Vector2(INFINITY, -INFINITY), "Vector2( inf, -1e+999 )" },
		{ Color(NAN, 0, 0, 1), "Color( nan, 0, 0, 1 )" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(write_text(c.value), c.text);
		// Reads the expected text, not a second output of the writer, so a row ties both
		// directions to the same literal.
		ParseResult back = parse_text(c.text);
		ASSERT_EQ(back.err, OK) << back.message;
		expect_same(c.value, back.value);
	}
}

TEST(VariantParserTest, RandomRealsReadBackBitForBit) {
	// The fixed seed gives the same numbers on every run, so a failure can be repeated.
	std::mt19937_64 rng(7);
	for (int i = 0; i < 20000; i++) {
		// Random bit patterns, copied with memcpy, reach the whole exponent range including
		// denormals and infinities. Random values from an ordinary interval would nearly all share
		// a few exponents.
		uint64_t bits = rng();
		double d;
		memcpy(&d, &bits, sizeof(d));
		uint32_t fbits = (uint32_t)rng();
		float f;
		memcpy(&f, &fbits, sizeof(f));
		// NaN is unequal to itself and == cannot see the sign of a zero, so neither can be judged
		// by the checks below. One such number skips the pair; infinities stay in.
		if (std::isnan(d) || std::isnan(f) || d == 0 || f == 0) {
			continue;
		}
		ParseResult rd = parse_text(String(write_text(d).c_str()));
		ASSERT_EQ(rd.err, OK) << rd.message << " " << write_text(d);
		ASSERT_EQ((double)rd.value, d) << write_text(d);
		// A Variant real is a double, so the float travels as a Vector2 component to exercise the
		// shorter digits chosen for floats.
		ParseResult rf = parse_text(String(write_text(Vector2(f, 0)).c_str()));
		ASSERT_EQ(rf.err, OK) << rf.message << " " << write_text(Vector2(f, 0));
		ASSERT_EQ(Vector2(rf.value).x, f) << write_text(Vector2(f, 0));
	}
}

TEST(VariantParserTest, EveryTypeReadsBackUnchanged) {
	// The keys 1, 1.0 and "1" are three separate entries. They stay apart after reading only
	// because their texts differ: 1, 1.0 and "1" with its quotes.
	Dictionary mixed_keys = dict({ { 1, "int" }, { 1.0, "real" }, { "1", "string" }, { Vector2(1, 1), "vector" }, { arr({ 1 }), "array" } });
	Array deep = arr({ arr({ arr({ dict({ { "k", arr({ Vector3(1, 2, 3), PoolStringArray() }) } }) }) }) });
	String controls;
	// Starts at 1 because the written text is handed on as a C string, which a zero character
	// would cut short.
	for (char32_t c = 1; c < 32; c++) {
		controls += c;
	}
	const Variant values[] = {
		Variant(),
		true,
		(int64_t)INT64_MAX,
		(int64_t)INT64_MIN,
		-7,
		2.5e-300,
		-1.5,
		INFINITY,
		-INFINITY,
		NAN,
		controls,
		S("\xC3\xA9\xF0\x9F\x98\x80 \\\" end"),
		String(),
		Vector2(-FLT_MAX, FLT_MIN),
		Rect2(0.1f, 0.2f, 0.3f, 0.4f),
		Vector3(INFINITY, -INFINITY, NAN),
		xform2d(0.7071068f, 0.7071068f, -0.7071068f, 0.7071068f, 1e10f, -1e-10f),
		Plane(0.6f, 0.8f, 0, 12.25f),
		Quat(0.5f, -0.5f, 0.5f, -0.5f),
		AABB(Vector3(-1, -2, -3), Vector3(1e-3f, 2e5f, 3)),
		basis_of(0.125f),
		Transform(basis_of(-4), Vector3(0.3f, 0.6f, 0.9f)),
		Color(0.2f, 0.4f, 0.6f, 0.8f),
		NodePath("/root/a/b:c:d"),
		NodePath(controls),
		mixed_keys,
		// Keys the order cannot tell apart keep their place.
		dict({ { Color(0, 0, 1, 1), 1 }, { Color(1, 0, 0, 1), 2 }, { Dictionary(), 3 }, { Color(0, 1, 0, 1), 4 } }),
		deep,
		pool<uint8_t>({ 0, 1, 127, 128, 255 }),
		pool<int>({ INT32_MIN, INT32_MAX, 0 }),
		pool<real_t>({ 0.1f, -0.0f, FLT_MAX, INFINITY }),
		pool<String>({ controls, "", S("\xC3\xA9"), "\\\"'?" }),
		pool<Vector2>({ Vector2(0.1f, 0.2f) }),
		pool<Vector3>({ Vector3(1, 2, 3), Vector3(-1, -2, -3) }),
		pool<Color>({ Color(0, 0, 0, 0), Color(2, 3, 4, 5) }),
	};
	for (const Variant &v : values) {
		SCOPED_TRACE(write_text(v));
		// The written text holds raw characters outside ASCII, so it has to be decoded as UTF-8
		// again before it is parsed.
		ParseResult back = parse_text(String::utf8(write_text(v).c_str()));
		ASSERT_EQ(back.err, OK) << back.message;
		expect_same(v, back.value);
	}
	// The control characters survive exactly, one by one.
	ParseResult path = parse_text(String::utf8(write_text(NodePath(controls)).c_str()));
	// Compares with the source string itself instead of comparing two outputs of the writer, so a
	// character lost in writing cannot go unnoticed on both sides.
	EXPECT_EQ(String(NodePath(path.value)), String(NodePath(controls)));
	ParseResult str = parse_text(String::utf8(write_text(controls).c_str()));
	EXPECT_EQ(String(str.value), controls);
}

// Each row reads only the first value of its text. That is why "-inf" succeeds with 0: the "inf"
// after the lone minus sign is never reached.
TEST(VariantParserTest, ReadsTheNotation) {
	struct Case {
		const char *text;
		// The expected type matters as much as the number: "15" must give an integer, while an
		// exponent or a decimal point makes a real, so "1e5" has to equal 100000.0 and not 100000.
		Variant expected;
	};
	// Numbers are converted to the element type: for bytes 300 wraps to 44 (300 - 256), -1 becomes
	// 255 and 2.9 is cut to 2, while -1e30 in an integer array becomes 0. Vector and color arrays
	// drop an incomplete last group, so three numbers give one Vector2. An escape without a
	// meaning of its own yields the letter itself, as \q gives q. Arrays and dictionaries accept a
	// trailing comma. Several types also answer to a second name, such as Matrix32 for
	// Transform2D.
	const Case cases[] = {
		{ "1e5", 100000.0 },
		{ "15", 15 },
		{ "-0.5", -0.5 },
		{ "-.5", -0.5 },
		{ "-", 0 },
		// Not negative infinity: a lone "-" is the number 0 and "inf" is left over.
		{ "-inf", 0 },
		{ "1.5e+3", 1500.0 },
		{ "2e-2", 0.02 },
		{ "1e999", INFINITY },
		{ "-1e999", -INFINITY },
		{ "1e-999", 0.0 },
		{ "#ff0000", Color(1, 0, 0, 1) },
		{ "#00ff0080", Color(0, 1, 0, 128 / 255.0f) },
		{ "\"\\u00e9\"", S("\xC3\xA9") },
		{ "\"\\q\\\\\\\"\"", "q\\\"" },
		{ "\"\\b\\t\\n\\f\\r\"", "\b\t\n\f\r" },
		{ "\"\\a\\v\"", "av" },
		{ "  ; comment\n  true", true },
		{ "nil", Variant() },
		{ "[ 1, 2, ]", arr({ 1, 2 }) },
		{ "[]", Array() },
		{ "{ \"a\": 1, 2: [ ], }", dict({ { "a", 1 }, { 2, Array() } }) },
		{ "Vector2(1,2)", Vector2(1, 2) },
		{ "Vector2( inf, nan )", Vector2(INFINITY, NAN) },
		{ "Matrix32( 1, 2, 3, 4, 5, 6 )", xform2d(1, 2, 3, 4, 5, 6) },
		{ "Rect3( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", basis_of(1) },
		{ "Vector3( 1e39, -1e39, 3 )", Vector3(INFINITY, -INFINITY, 3) },
		{ "RID( 5 )", 5 },
		{ "NodePath(\"a/b\")", NodePath("a/b") },
		{ "ByteArray( 300, -1, 2.9 )", pool<uint8_t>({ 44, 255, 2 }) },
		{ "IntArray( 1.9, -1e30 )", pool<int>({ 1, 0 }) },
		{ "FloatArray( )", PoolRealArray() },
		{ "StringArray( \"a\", \"b\" )", pool<String>({ "a", "b" }) },
		{ "Vector2Array( 1, 2, 3 )", pool<Vector2>({ Vector2(1, 2) }) },
		{ "Vector3Array( 1, 2, 3, 4 )", pool<Vector3>({ Vector3(1, 2, 3) }) },
		{ "ColorArray( 1, 0, 0, 1, 0.5 )", pool<Color>({ Color(1, 0, 0, 1) }) },
		{ "InputEvent( NONE )", Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ParseResult r = parse_text(c.text);
		ASSERT_EQ(r.err, OK) << r.message;
		expect_same(c.expected, r.value);
	}
}

TEST(VariantParserTest, ReportsEachErrorWithItsMessageAndLine) {
	struct Case {
		const char *text;
		// Arrays and dictionaries cut off by the end of the input give ERR_FILE_CORRUPT. Strings
		// and constructors cut off the same way give ERR_PARSE_ERROR, as for any other wrong
		// token.
		Error err;
		// Matched as a whole string, so any change to the wording in the reader has to be made
		// here too.
		const char *message;
		int line;
	};
	// Constructors are stricter than arrays: "Vector2(1, 2,)" fails on the trailing comma that "[
	// 1, 2, ]" may have. Too few and too many arguments share one message that names the expected
	// count. The word inf is accepted for a Vector2 component but not in an IntArray.
	const Case cases[] = {
		{ "\"abc", ERR_PARSE_ERROR, "Unterminated String", 0 },
		{ "\"a\nb\nc", ERR_PARSE_ERROR, "Unterminated String", 2 },
		{ "\"\\", ERR_PARSE_ERROR, "Unterminated String", 0 },
		{ "\"\\u00g0\"", ERR_PARSE_ERROR, "Malformed hex constant in string", 0 },
		{ "\"\\u00", ERR_PARSE_ERROR, "Malformed hex constant in string", 0 },
		{ "\n@", ERR_PARSE_ERROR, "Unexpected character.", 1 },
		{ "99999999999999999999", ERR_PARSE_ERROR, "Integer constant out of range", 0 },
		{ "[1, 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array", 0 },
		{ "[1 2]", ERR_PARSE_ERROR, "Expected ','", 0 },
		{ "[1,,2]", ERR_PARSE_ERROR, "Expected value, got ','.", 0 },
		{ "{1: 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 0 },
		{ "{1:", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 0 },
		{ "{1 2}", ERR_PARSE_ERROR, "Expected ':'", 0 },
		{ "{1: 2 3: 4}", ERR_PARSE_ERROR, "Expected '}' or ','", 0 },
		{ "Vector2(1, 2, 3)", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 0 },
		{ "Vector2(1)", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 0 },
		{ "Vector2()", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 0 },
		{ "Vector3(1, 2)", ERR_PARSE_ERROR, "Expected 3 arguments for constructor", 0 },
		{ "Rect2(1)", ERR_PARSE_ERROR, "Expected 4 arguments for constructor", 0 },
		{ "Plane(1)", ERR_PARSE_ERROR, "Expected 4 arguments for constructor", 0 },
		{ "Quat(1)", ERR_PARSE_ERROR, "Expected 4 arguments for constructor", 0 },
		{ "Color(1, 0, 0)", ERR_PARSE_ERROR, "Expected 4 arguments for constructor", 0 },
		{ "Transform2D(1)", ERR_PARSE_ERROR, "Expected 6 arguments for constructor", 0 },
		{ "AABB(1)", ERR_PARSE_ERROR, "Expected 6 arguments for constructor", 0 },
		{ "Basis(1)", ERR_PARSE_ERROR, "Expected 9 arguments for constructor", 0 },
		{ "Transform(1)", ERR_PARSE_ERROR, "Expected 12 arguments for constructor", 0 },
		{ "Vector2 1", ERR_PARSE_ERROR, "Expected '(' in constructor", 0 },
		{ "Vector2(1, x)", ERR_PARSE_ERROR, "Expected float in constructor", 0 },
		{ "Vector2(1, 2,)", ERR_PARSE_ERROR, "Expected float in constructor", 0 },
		{ "Vector2(1 2)", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 0 },
		{ "Vector2(1,\n\n2", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 2 },
		{ "IntArray( inf )", ERR_PARSE_ERROR, "Expected float in constructor", 0 },
		{ "PoolStringArray 1", ERR_PARSE_ERROR, "Expected '('", 0 },
		{ "PoolStringArray(1)", ERR_PARSE_ERROR, "Expected string", 0 },
		{ "PoolStringArray(\"a\" \"b\")", ERR_PARSE_ERROR, "Expected ',' or ')'", 0 },
		{ "NodePath \"a\"", ERR_PARSE_ERROR, "Expected '('", 0 },
		{ "NodePath(1)", ERR_PARSE_ERROR, "Expected string as argument for NodePath()", 0 },
		{ "NodePath(\"a\"", ERR_PARSE_ERROR, "Expected ')'", 0 },
		{ "RID(\"a\")", ERR_PARSE_ERROR, "Expected number as argument", 0 },
		{ "RID(1", ERR_PARSE_ERROR, "Expected ')'", 0 },
		{ "Foo", ERR_PARSE_ERROR, "Unexpected identifier: 'Foo'.", 0 },
		{ ")", ERR_PARSE_ERROR, "Expected value, got ')'.", 0 },
		{ "=", ERR_PARSE_ERROR, "Expected value, got '='.", 0 },
		{ "Resource( \"res://missing.tres\" )", ERR_PARSE_ERROR, "Can't load resource at path: 'res://missing.tres'.", 0 },
		{ "Resource( 1 )", ERR_PARSE_ERROR, "Expected string as argument for Resource().", 0 },
		{ "ExtResource 1", ERR_PARSE_ERROR, "Expected '('", 0 },
		{ "Object(1)", ERR_PARSE_ERROR, "Expected identifier with type of object", 0 },
		{ "Object(NoSuchClassAnywhere,)", ERR_PARSE_ERROR, "Can't instance Object() of type: NoSuchClassAnywhere", 0 },
		{ "InputEvent( FOO )", ERR_PARSE_ERROR, "Invalid input event type.", 0 },
		{ "InputEvent( 1 )", ERR_PARSE_ERROR, "Expected identifier", 0 },
		{ "InputEvent( NONE", ERR_PARSE_ERROR, "Expected ')'", 0 },
		{ "InputEvent( KEY, [ )", ERR_PARSE_ERROR, "Expected string or integer for keycode", 0 },
		{ "InputEvent( KEY, 65, 1 )", ERR_PARSE_ERROR, "Expected identifier with modifier flas", 0 },
		{ "InputEvent( KEY, 65 x )", ERR_PARSE_ERROR, "Expected ')' or modifier flags.", 0 },
		{ "InputEvent( MBUTTON, x )", ERR_PARSE_ERROR, "Expected button index", 0 },
		{ "InputEvent( JAXIS, x )", ERR_PARSE_ERROR, "Expected axis index", 0 },
		{ "InputEvent( JAXIS, 1 2 )", ERR_PARSE_ERROR, "Expected ',' after axis index", 0 },
		{ "InputEvent( JAXIS, 1, x )", ERR_PARSE_ERROR, "Expected axis sign", 0 },
		{ "InputEvent( JAXIS, 1, -1, 2 )", ERR_PARSE_ERROR, "Expected ')' for jaxis", 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// Created anew for each row, so errors reported by one row, such as a resource that cannot
		// be loaded, do not carry over to the next.
		ErrorCapture quiet;
		ParseResult r = parse_text(c.text);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.message, c.message);
		EXPECT_EQ(r.line, c.line);
	}
	// No value at all is the end of the input, not an error.
	EXPECT_EQ(parse_text("  ; only a comment").err, ERR_FILE_EOF);
	// Empty text gives the same code as text holding only blanks and comments, so a caller can use
	// it to end a reading loop.
	EXPECT_EQ(parse_text("").err, ERR_FILE_EOF);
}

TEST(VariantParserTest, RefusesNestingDeeperThanTheBound) {
	// The bound is inclusive: exactly this many open brackets are accepted and one more is
	// refused.
	const int depth = VariantParser::MAX_NESTING_DEPTH;
	std::string ok = std::string(depth, '[') + std::string(depth, ']');
	ParseResult r = parse_text(ok.c_str());
	ASSERT_EQ(r.err, OK) << r.message;
	// The deepest value the reader accepts can be written and read again.
	std::string text = write_text(r.value);
	EXPECT_EQ(parse_text(text.c_str()).err, OK);

	// Arrays and dictionaries count toward the same bound, so one "[" followed by depth times "{"
	// is one level too deep. Three of these texts never close their brackets; they must still fail
	// on depth and not on the end of the input, which shows that the reader stops at the bound.
	// The last one has 1048576 brackets, so reading on regardless would be costly.
	const std::string too_deep[] = {
		std::string(depth + 1, '[') + std::string(depth + 1, ']'),
		std::string(depth + 1, '{'),
		"[" + std::string(depth, '{'),
		std::string(1 << 20, '['),
	};
	for (const std::string &t : too_deep) {
		ParseResult bad = parse_text(t.c_str());
		EXPECT_EQ(bad.err, ERR_PARSE_ERROR);
		EXPECT_EQ(bad.message, "Maximum nesting depth exceeded");
	}
}

TEST(VariantParserTest, WriterStopsOnValuesThatHoldThemselves) {
	// Arrays share their storage when copied, so pushing the array into itself makes a real cycle
	// instead of storing a snapshot.
	Array a;
	a.push_back(1);
	a.push_back(a);
	ErrorCapture errors;
	// Starts with some text so that the check below can tell that a failed write empties the
	// output instead of leaving it alone or half filled.
	String out = "unchanged";
	EXPECT_EQ(VariantWriter::write_to_string(a, out), ERR_INVALID_DATA);
	EXPECT_TRUE(out.is_empty());
	// One failed write reports one error, not one for each level it had entered.
	EXPECT_EQ(errors.errors.size(), 1u);
	a.clear(); // Break the cycle so the array can be freed.

	Dictionary d;
	// The same cycle through a dictionary value; it too has to be cleared at the end so that its
	// storage can be released.
	d["self"] = d;
	EXPECT_EQ(VariantWriter::write_to_string(d, out), ERR_INVALID_DATA);
	d.clear();
}

// Collects what the writer hands out. The counter shows how the text was split, and fail_with lets
// a test make the receiver refuse it.
struct Pieces {
	std::string text;
	int calls = 0;
	Error fail_with = OK;

	// Static because the writer takes a plain function pointer; the object comes back through the
	// user data pointer given to write().
	static Error store(void *p_self, const String &p_string) {
		Pieces *self = (Pieces *)p_self;
		// Counted before the result is returned, so a refused call is included and a failing
		// writer that stops at once leaves the count at 1.
		self->calls++;
		self->text += std_str(p_string);
		return self->fail_with;
	}
};

TEST(VariantParserTest, WriteHandsTheTextToTheStoreFunctionInChunks) {
	// The 5000 vectors make about 118,000 characters of text. More than one call shows that it is
	// not gathered into a single string; fewer than 100 calls means over 1,100 characters a call
	// on average, so it is not sent token by token either.
	Array big;
	for (int i = 0; i < 5000; i++) {
		big.push_back(Vector2(i, -i));
	}
	Pieces pieces;
	ASSERT_EQ(VariantWriter::write(big, &Pieces::store, &pieces, nullptr, nullptr), OK);
	EXPECT_EQ(pieces.text, write_text(big));
	EXPECT_GT(pieces.calls, 1);
	EXPECT_LT(pieces.calls, 100);

	Pieces failing;
	failing.fail_with = ERR_FILE_CANT_WRITE;
	// The error code from the store function must come back unchanged, and nothing more may be
	// sent after it.
	EXPECT_EQ(VariantWriter::write(big, &Pieces::store, &failing, nullptr, nullptr), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(failing.calls, 1);
}

// Tags and assignments.

struct TagResult {
	Error err;
	VariantParser::Tag tag;
	std::string message;
	int line = 0;
};

// With p_simple the whole text between the brackets is the name; without it the tag is a name
// followed by key=value fields.
TagResult parse_tag_text(const char *p_text, bool p_simple) {
	VariantParser::StreamString ss(S(p_text));
	TagResult r;
	String err_str;
	// parse_tag takes the line before the error string, the reverse of parse. The nullptr means
	// that no resource hooks are used for values inside the tag.
	r.err = VariantParser::parse_tag(&ss, r.line, err_str, r.tag, nullptr, p_simple);
	r.message = std_str(err_str);
	return r;
}

TEST(VariantParserTest, ReadsTagsWithNamesAndFields) {
	// The first "]" closes the array given to groups and the second closes the tag, so field
	// values must be read with the full value grammar and not by searching for a bracket.
	TagResult r = parse_tag_text("[node name=\"Player\" type=\"KinematicBody2D\" index=3 groups=[ \"a\" ]]", false);
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_EQ(std_str(r.tag.name), "node");
	// Fields come out in name order.
	std::string order;
	for (const Map<String, Variant>::Element *E = r.tag.fields.front(); E; E = E->next()) {
		order += std_str(E->key()) + " ";
	}
	EXPECT_EQ(order, "groups index name type ");
	EXPECT_EQ(r.tag.fields["index"], Variant(3));
	EXPECT_EQ(r.tag.fields["groups"], Variant(arr({ "a" })));

	// A name may contain dots and colons, and blanks are allowed around the name and around the
	// equals sign.
	r = parse_tag_text("[ a.b:c x = 1 ]", false);
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_EQ(std_str(r.tag.name), "a.b:c");
	EXPECT_EQ(r.tag.fields.size(), 1);

	// Blanks at both ends are trimmed, but the one inside the name stays. In the full form the
	// second word would have been taken for a field.
	r = parse_tag_text("[  my section \t]", true);
	ASSERT_EQ(r.err, OK);
	EXPECT_EQ(std_str(r.tag.name), "my section");
	EXPECT_TRUE(r.tag.fields.empty());

	EXPECT_EQ(parse_tag_text("  ", false).err, ERR_FILE_EOF);
}

TEST(VariantParserTest, ReportsTagErrors) {
	struct Case {
		const char *text;
		bool simple;
		Error err;
		const char *message;
	};
	// A tag cut off by the end of the input gives ERR_FILE_CORRUPT and its name in the full form,
	// but ERR_PARSE_ERROR without a name in the simple form.
	const Case cases[] = {
		{ "x", false, ERR_PARSE_ERROR, "Expected '['" },
		{ "[1]", false, ERR_PARSE_ERROR, "Expected identifier (tag name)" },
		{ "[node", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: node" },
		{ "[node x=1 ", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: node" },
		{ "[node 1=2]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[node x=1 .y]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[node x 2]", false, ERR_PARSE_ERROR, "" },
		{ "[node x=]", false, ERR_PARSE_ERROR, "Expected value, got ']'." },
		{ "[abc", true, ERR_PARSE_ERROR, "Unexpected EOF while parsing simple tag" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		TagResult r = parse_tag_text(c.text, c.simple);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.message, c.message);
	}
}

TEST(VariantParserTest, ReadsTagsAndAssignmentsLineByLine) {
	// One stream is read to its end by repeated calls, so each call must stop right after its item
	// and leave the next one untouched. The last line has no newline, which must not lose its
	// value.
	VariantParser::StreamString ss(S("; header comment\n"
									 "key = 1\n"
									 "\"quoted key\" = \"v\"\n"
									 "my key=2 ; trailing\n"
									 "\n"
									 "[ sec ]\n"
									 "x=Vector2( 1, 2 )\n"
									 "path/name.x = [\n1,\n2 ]\n"
									 "caf\xC3\xA9=true"));
	struct Expected {
		const char *assign;
		const char *tag;
		Variant value;
		int line;
	};
	const Expected expected[] = {
		{ "key", "", 1, 1 },
		{ "quoted key", "", "v", 2 },
		{ "mykey", "", 2, 3 },
		{ "", "sec", Variant(), 5 },
		{ "x", "", Vector2(1, 2), 6 },
		{ "path/name.x", "", arr({ 1, 2 }), 9 },
		{ "caf\xC3\xA9", "", true, 10 },
	};
	// Kept outside the loop because the reader adds to it; resetting it for each call would lose
	// the lines already read.
	int line = 0;
	for (const Expected &e : expected) {
		SCOPED_TRACE(e.assign);
		VariantParser::Tag tag;
		// Filled beforehand to show that the reader clears it: for the tag row the name must come
		// back empty, or a caller would mistake a tag for an assignment.
		String assign = "stale";
		Variant value;
		String err_str;
		ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err_str, tag, assign, value, nullptr, true), OK) << std_str(err_str);
		EXPECT_EQ(std_str(assign), e.assign);
		EXPECT_EQ(std_str(tag.name), e.tag);
		// A tag brings no value, so there is nothing to compare in that row.
		if (*e.assign) {
			expect_same(e.value, value);
		}
		EXPECT_EQ(line, e.line);
	}
	VariantParser::Tag tag;
	String assign;
	Variant value;
	String err_str;
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err_str, tag, assign, value, nullptr, true), ERR_FILE_EOF);
}

TEST(VariantParserTest, FileStreamDecodesUtf8AndMatchesTheStringStream) {
	file_test::install_unix_access();
	file_test::TempDir dir;
	const std::string text = "name = \"caf\xC3\xA9 \\u00e9 \xF0\x9F\x98\x80\"\n[s\xC3\xA9\xC3\xA7]\n";
	file_test::write_raw(dir / "t.cfg", text);
	Error err;
	FileAccess *f = FileAccess::open(String::utf8((dir / "t.cfg").c_str()), FileAccess::READ, &err);
	ASSERT_NE(f, nullptr);
	VariantParser::StreamFile sf(f);
	VariantParser::StreamString ss(String::utf8(text.c_str()));
	// Both streams go through the same checks by way of their base class, so any difference in
	// decoding or line counting shows up as a failure for one of them.
	VariantParser::Stream *streams[] = { &sf, &ss };
	for (VariantParser::Stream *s : streams) {
		int line = 0;
		VariantParser::Tag tag;
		String assign;
		Variant value;
		String err_str;
		ASSERT_EQ(VariantParser::parse_tag_assign_eof(s, line, err_str, tag, assign, value, nullptr, true), OK);
		EXPECT_EQ(std_str(value), "caf\xC3\xA9 \xC3\xA9 \xF0\x9F\x98\x80");
		ASSERT_EQ(VariantParser::parse_tag_assign_eof(s, line, err_str, tag, assign, value, nullptr, true), OK);
		EXPECT_EQ(std_str(tag.name), "s\xC3\xA9\xC3\xA7");
		EXPECT_EQ(VariantParser::parse_tag_assign_eof(s, line, err_str, tag, assign, value, nullptr, true), ERR_FILE_EOF);
		// Both newlines have been counted by the time the end is reached, including the one after
		// the tag.
		EXPECT_EQ(line, 2);
	}
	// The stream only works on the file it was given; the test opened the file and frees it, once
	// the last read through the stream is done.
	zdelete(f);
}

// Resource references.

struct ResourceHooks {
	int calls = 0;
	RES made;

	// Reads "<number> )" as the text resource loader's callbacks do.
	static Error parse_ext(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
		// The reader has already taken the form's name and its opening parenthesis. The callback
		// must take everything up to and including the closing one, otherwise the enclosing array
		// would meet ")" where it expects a comma. It shares the stream and the line count with
		// the reader, so both go on from where it stops.
		ResourceHooks *self = (ResourceHooks *)p_self;
		self->calls++;
		VariantParser::Token token;
		Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
		if (err || token.type != VariantParser::TK_NUMBER) {
			// Replaces any message from the tokenizer, so a bad argument is reported in the
			// callback's own words.
			r_err_str = "Expected number (sub-resource index)";
			return ERR_PARSE_ERROR;
		}
		err = VariantParser::get_token(p_stream, token, line, r_err_str);
		if (err || token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
			r_err_str = "Expected ')'";
			return ERR_PARSE_ERROR;
		}
		// The number read is not used to choose a resource; the same one is returned each time, so
		// a test can recognise it by its address.
		r_res = self->made;
		return OK;
	}
};

// Loads any path ending in ".tfmt" as a fresh resource, without a file.
class TextFmtLoader : public ResourceFormatLoader {
public:
	// Keeps the path as the loader received it, so the test can see what the parsed text turned
	// into.
	String last_path;
	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		last_path = p_path;
		// The error pointer is optional and is written only when the caller passed one.
		if (r_error) {
			*r_error = OK;
		}
		RES res;
		res.instance();
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tfmt"); }
	bool handles_type(const String &p_type) const override { return true; }
};

TEST(VariantParserTest, ReferenceFormsGoThroughTheResourceHooks) {
	ResourceHooks hooks;
	hooks.made.instance();
	VariantParser::ResourceParser rp;
	rp.userdata = &hooks;
	// Only the callback for ExtResource is set, which leaves SubResource to take the path without
	// a callback below.
	rp.ext_func = &ResourceHooks::parse_ext;

	ParseResult r = parse_text(S("[ ExtResource( 3 ), 7 ]"), &rp);
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_EQ(hooks.calls, 1);
	Array a = r.value;
	// Compares addresses: the array must hold the very resource the callback returned. The 7 after
	// it shows that reading resumed at the right token.
	EXPECT_EQ((Object *)a[0], hooks.made.ptr());
	EXPECT_EQ(a[1], Variant(7));

	r = parse_text(S("ExtResource( x )"), &rp);
	EXPECT_EQ(r.err, ERR_PARSE_ERROR);
	EXPECT_EQ(r.message, "Expected number (sub-resource index)");

	// Without a callback for the form, the argument is a path to load.
	r = parse_text(S("SubResource( 3 )"), &rp);
	EXPECT_EQ(r.message, "Expected string as argument for Resource().");

	Ref<TextFmtLoader> loader;
	loader.instance();
	ResourceLoader::add_resource_format_loader(loader, true);
	r = parse_text(S("Resource( \"/tmp/found.tfmt\" )"));
	ASSERT_EQ(r.err, OK) << r.message;
	EXPECT_TRUE(Ref<Resource>(r.value).is_valid());
	EXPECT_EQ(std_str(loader->last_path), "/tmp/found.tfmt");
	// The path loads here, but the missing parenthesis still makes the whole value an error.
	r = parse_text(S("Resource( \"/tmp/found.tfmt\" 1"));
	EXPECT_EQ(r.message, "Expected ')'");
	// Once the loader is gone the same extension can no longer be loaded, which the next check
	// relies on, and later tests do not find it registered.
	ResourceLoader::remove_resource_format_loader(loader);
	{
		ErrorCapture quiet;
		r = parse_text(S("Resource( \"/tmp/other.tfmt\" )"));
	}
	EXPECT_EQ(r.message, "Can't load resource at path: '/tmp/other.tfmt'.");
}

// Objects.

class TextFmtProbe : public Reference {
	ZVCLASS(TextFmtProbe, Reference);

public:
	Dictionary props;
	static int live;

	// Returning false for other names, such as "script", says that they are not handled here and
	// keeps them out of props.
	bool _set(const StringName &p_name, const Variant &p_value) {
		String name = p_name;
		if (!name.begins_with("p_")) {
			return false;
		}
		props[name] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		// Looks the key up without adding it, so asking for an unknown property leaves the
		// dictionary as it was.
		const Variant *v = props.getptr(String(p_name));
		if (v) {
			r_ret = *v;
		}
		return v != nullptr;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		// Has editor usage without storage usage, so the writer must leave it out; the expected
		// text in the test below has no "not_stored".
		p_list->push_back(PropertyInfo(Variant::NIL, "not_stored", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		for (const Variant *k = props.next(nullptr); k; k = props.next(k)) {
			p_list->push_back(PropertyInfo(props[*k].get_type(), *k));
		}
	}

	TextFmtProbe() { live++; }
	~TextFmtProbe() { live--; }
};
int TextFmtProbe::live = 0;

// Has no reference count, so whoever holds the pointer has to free it. This checks the ownership
// rules that TextFmtProbe cannot show.
class TextFmtPlain : public Object {
	ZVCLASS(TextFmtPlain, Object);
};

// The user data is the one resource to be written as a sub-resource; for any other the result is
// an empty string.
String encode_as_sub(void *p_ud, const RES &p_res) {
	return p_res.ptr() == (Resource *)p_ud ? String("SubResource( 1 )") : String();
}

TEST(VariantParserTest, ObjectsAreWrittenWithTheirStoredPropertiesAndReadBack) {
	// Both classes must be registered before any parsing, because the reader creates objects from
	// the class name in the text.
	ClassDB::register_class<TextFmtProbe>();
	ClassDB::register_class<TextFmtPlain>();
	{
		Ref<TextFmtProbe> probe;
		probe.instance();
		probe->props["p_a"] = 1;
		probe->props["p_b"] = arr({ "x", Vector2(1, 2) });
		const std::string text = write_text(probe);
		// The text ends with a newline, and the class's own properties are followed by the
		// inherited "script", written even though it is null.
		EXPECT_EQ(text, "Object(TextFmtProbe,\"p_a\":1,\"p_b\":[ \"x\", Vector2( 1, 2 ) ],\"script\":null)\n");

		ParseResult r = parse_text(String::utf8(text.c_str()));
		ASSERT_EQ(r.err, OK) << r.message;
		EXPECT_TRUE(r.value.is_ref());
		Ref<TextFmtProbe> back = r.value;
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->props["p_a"], Variant(1));
		// Writing the object again compares all its properties at once, including the nested array
		// that is not checked on its own.
		EXPECT_EQ(write_text(back), text);

		// The comma after the class name is required even when no properties follow.
		r = parse_text("Object(TextFmtProbe,)");
		ASSERT_EQ(r.err, OK) << r.message;
		EXPECT_TRUE(Ref<TextFmtProbe>(r.value)->props.empty());
	}
	// The block above has ended, so every reference in it is gone and a remaining count would mean
	// an object was kept alive.
	EXPECT_EQ(TextFmtProbe::live, 0);

	struct Case {
		const char *text;
		Error err;
		const char *message;
	};
	const Case cases[] = {
		{ "Object(TextFmtProbe \"p_a\":1)", ERR_PARSE_ERROR, "Expected ',' after object type" },
		{ "Object(TextFmtProbe, 1:1)", ERR_PARSE_ERROR, "Expected property name as string" },
		{ "Object(TextFmtProbe, \"p_a\" 1)", ERR_PARSE_ERROR, "Expected ':'" },
		{ "Object(TextFmtProbe, \"p_a\":1 \"p_b\":2)", ERR_PARSE_ERROR, "Expected '}' or ','" },
		{ "Object(TextFmtProbe, \"p_a\":", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()" },
		{ "Object(TextFmtProbe, \"p_a\":1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()" },
		{ "Object(TextFmtPlain, \"a\":1,", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()" },
	};
	// Taken after the registrations and the first block, so that only objects made by the failing
	// rows can change it.
	const int objects_before = ObjectDB::get_object_count();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ParseResult r = parse_text(c.text);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.message, c.message);
	}
	// Objects made before the error are freed, plain ones included.
	EXPECT_EQ(TextFmtProbe::live, 0);
	// The live counter covers only the probe class. The total also catches the TextFmtPlain
	// object, which no reference count would free when its text breaks off.
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);

	// A plain object is handed to the caller, who frees it.
	ParseResult plain = parse_text("Object(TextFmtPlain,)");
	ASSERT_EQ(plain.err, OK) << plain.message;
	Object *obj = plain.value;
	ASSERT_NE(obj, nullptr);
	EXPECT_FALSE(plain.value.is_ref());
	zdelete(obj);
	EXPECT_EQ(write_text(Variant((Object *)nullptr)), "null");
}

TEST(VariantParserTest, ResourcesAreWrittenAsReferences) {
	RES res;
	res.instance();
	res->set_path("res://icon.tres");
	EXPECT_EQ(write_text(res), "Resource( \"res://icon.tres\")");

	String out;
	ASSERT_EQ(VariantWriter::write_to_string(arr({ res }), out, &encode_as_sub, res.ptr()), OK);
	EXPECT_EQ(std_str(out), "[ SubResource( 1 ) ]");

	// Sub-resources and resources outside res:// are written in full.
	res->set_path("res://scene.tscn::3");
	// rfind with position 0 can match only at the start of the text, so this is a prefix test.
	EXPECT_EQ(write_text(res).rfind("Object(Resource,", 0), 0u);
	res->set_path("user://save.tres");
	const std::string text = write_text(res);
	EXPECT_EQ(text.rfind("Object(Resource,", 0), 0u) << text;
	// The empty name is still written, so the full form does not leave out a property just because
	// it is empty.
	EXPECT_NE(text.find("\"resource_name\":\"\""), std::string::npos) << text;
}

} // namespace
