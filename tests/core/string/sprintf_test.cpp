// String::sprintf directives and failures, and String::format substitution.
#include "core/variant/variant.h"

#include <gtest/gtest.h>

namespace {

// One row of a sprintf table: the format, the values its directives take in order, and the
// expected return value, which is finished text in the first test and an error message in the
// second.
struct FormatCase {
	const char *format;
	Vector<Variant> values;
	const char *expected;
};

// sprintf() takes its values as an Array, so the vector is copied over in order. The return value
// is either the result or the message of the failure, and only r_error tells the two apart.
String run_sprintf(const char *p_format, const Vector<Variant> &p_values, bool &r_error) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return String(p_format).sprintf(a, &r_error);
}

TEST(SprintfTest, Directives) {
	const FormatCase cases[] = {
		// Integers: the width counts the sign.
		{ "%05d", { -42 }, "-0042" },
		{ "%5d", { -42 }, "  -42" },
		{ "%-5d|", { -42 }, "-42  |" },
		{ "%+d", { 7 }, "+7" },
		{ "%+05d", { 7 }, "+0007" },
		{ "%d", { 3.9 }, "3" },
		{ "%d", { -3.9 }, "-3" },
		{ "%x", { 255 }, "ff" },
		{ "%X", { 255 }, "FF" },
		{ "%o", { 8 }, "10" },
		{ "%x", { -255 }, "-ff" },
		{ "%d", { (int64_t)INT64_MIN }, "-9223372036854775808" },
		// "-" wins over "0": zeros never follow the digits.
		{ "%-04d|", { 42 }, "42  |" },
		// Reals.
		{ "%.2f", { 1 }, "1.00" },
		{ "%f", { 0.5 }, "0.500000" },
		{ "%.f", { 2.4 }, "2" },
		{ "%+.1f", { 2.0 }, "+2.0" },
		{ "%+.1f", { -2.0 }, "-2.0" },
		{ "%8.3f", { 3.14159 }, "   3.142" },
		{ "%-8.3f|", { 3.14159 }, "3.142   |" },
		{ "%08.3f", { 3.14159 }, "   3.142" }, // No zero padding for reals.
		// Text and characters.
		{ "%-4s|", { "a" }, "a   |" },
		{ "%4s", { "a" }, "   a" },
		{ "%s", { Vector2(1, 2) }, "(1, 2)" },
		{ "%s and %s", { 1, true }, "1 and True" },
		{ "%c", { 65 }, "A" },
		{ "%c", { "z" }, "z" },
		{ "%3c", { 66 }, "  B" },
		// Star width and precision.
		{ "%*d", { 4, 7 }, "   7" },
		{ "%.*f", { 1, 2.25 }, "2.2" },
		// Plain text and the literal percent.
		{ "100%%", {}, "100%" },
		{ "no directives", {}, "no directives" },
		{ "", {}, "" },
	};
	for (const FormatCase &c : cases) {
		SCOPED_TRACE(c.format);
		// Starts at the wrong value on purpose: a sprintf() that never writes the flag would fail
		// here. The failure test starts from false for the same reason.
		bool error = true;
		EXPECT_EQ(run_sprintf(c.format, c.values, error), String(c.expected));
		EXPECT_FALSE(error);
	}
}

TEST(SprintfTest, FailuresReturnTheMessage) {
	// Too few and too many values are both errors: "%d %d" with one value runs out at the second
	// directive, while "%d" with two leaves one over. "abc %" and "%5" end before a conversion
	// letter arrives.
	const FormatCase cases[] = {
		{ "%d", { "a" }, "a number is required" },
		{ "%f", { Vector2() }, "a number is required" },
		{ "%d %d", { 1 }, "not enough arguments for format string" },
		{ "%s", {}, "not enough arguments for format string" },
		{ "%d", { 1, 2 }, "not all arguments converted during string formatting" },
		{ "%1.2.3f", { 1.0 }, "too many decimal points in format" },
		{ "%*d", { "x", 1 }, "* wants number" },
		{ "%c", { -1 }, "unsigned byte integer is lower than maximum" },
		{ "%c", { 256 }, "unsigned byte integer is greater than maximum" },
		{ "%c", { "ab" }, "%c requires number or single-character string" },
		{ "%c", { Array() }, "%c requires number or single-character string" },
		{ "%q", { 1 }, "unsupported format character" },
		{ "abc %", {}, "incomplete format" },
		{ "%5", { 1 }, "incomplete format" },
		// A width that would ask for gigabytes of padding is refused.
		{ "%99999999999d", { 1 }, "width or precision too large" },
		{ "%*d", { 2000000000, 1 }, "width or precision too large" },
		{ "%*d", { -2000000000, 1 }, "width or precision too large" },
		// Digits after a huge negative "*" width once overflowed it.
		{ "%*2d", { (int64_t)-4614256656429088768, 1 }, "width or precision too large" },
	};
	for (const FormatCase &c : cases) {
		SCOPED_TRACE(c.format);
		bool error = false;
		EXPECT_EQ(run_sprintf(c.format, c.values, error), String(c.expected));
		EXPECT_TRUE(error);
	}
}

TEST(SprintfTest, FormatSubstitutesIndexedAndNamedPlaceholders) {
	struct Case {
		const char *text;
		Variant values;
		// The "_" in a placeholder stands for the key, so "{_}" with the key name looks for
		// "{name}" and "$_" looks for "$name". Without a "_", as in "?", the values are used up in
		// order and surplus placeholders stay.
		const char *placeholder;
		const char *expected;
	};
	Dictionary named;
	named["name"] = "Ann";
	named["age"] = 30;
	// Mixes both kinds of element: a two-element array acts as a key and its value, and the plain
	// 7 is found by its index 1.
	Array pairs;
	pairs.push_back(varray("who", "Bob"));
	pairs.push_back(7);
	Array seq;
	seq.push_back("x");
	seq.push_back("y");
	// The first value looks like a placeholder itself; scanning it again would give "zz" and not
	// "{1}z".
	Array inject;
	inject.push_back("{1}");
	inject.push_back("z");
	// Eleven values, so that "{10}" and "{1}" both exist and must not be mistaken for each other.
	Array ten;
	for (int i = 0; i <= 10; i++) {
		ten.push_back(i * 100);
	}
	const Case cases[] = {
		{ "{0} and {1}", varray("a", "b"), "{_}", "a and b" },
		{ "{name} is {age}", named, "{_}", "Ann is 30" },
		{ "{who} got {1}", pairs, "{_}", "Bob got 7" },
		{ "$name!", named, "$_", "Ann!" },
		{ "? then ? then ?", seq, "?", "x then y then ?" },
		// Substituted text is not scanned again.
		{ "{0}{1}", inject, "{_}", "{1}z" },
		{ "{10}/{1}", ten, "{_}", "1000/100" },
		{ "{missing}", named, "{_}", "{missing}" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(c.text).format(c.values, c.placeholder), String(c.expected));
	}
}

} // namespace
