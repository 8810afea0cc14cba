// gtest and the engine both define FAIL(); the engine keeps its own.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/string/string.h"

#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// An empty literal becomes an empty element and is not dropped, which the join test relies on.
static Vector<String> strs(std::initializer_list<const char *> p_list) {
	Vector<String> v;
	for (const char *s : p_list) {
		v.push_back(s);
	}
	return v;
}

// Prints the pieces so that one comparison checks their text, order and number: "a", "" and "b"
// give "[a||b]". An empty vector and a vector holding one empty piece both print "[]", so a test
// that must tell them apart has to check size() as well.
static std::string joined(const Vector<String> &p_parts) {
	std::string out;
	for (int i = 0; i < p_parts.size(); i++) {
		out += (i ? "|" : "") + std_str(p_parts[i]);
	}
	return "[" + out + "]";
}

/* Storage */

TEST(StringTest, StorageCountsTerminatorAndEmptyHasNoBuffer) {
	String empty;
	EXPECT_EQ(empty.size(), 0);
	EXPECT_EQ(empty.ptr(), nullptr);
	// ptr() is null for the empty string, but get_data() still points at a readable zero, so code
	// that walks to the terminator needs no null check.
	EXPECT_EQ(empty.get_data()[0], U'\0');
	EXPECT_EQ(empty[0], U'\0'); // The empty string still reads its terminator.

	// The terminator counts as an element: three characters give size 4, and index 3 is readable.
	// The empty string breaks the pattern with size 0, not 1.
	String abc = "abc";
	EXPECT_EQ(abc.length(), 3);
	EXPECT_EQ(abc.size(), 4);
	EXPECT_EQ(abc[3], U'\0');

	// Operations that produce nothing give the buffer-less empty string.
	EXPECT_EQ(abc.substr(1, 0).ptr(), nullptr);
	EXPECT_EQ(abc.replace("abc", "").ptr(), nullptr);
	EXPECT_EQ(String("").ptr(), nullptr);
	EXPECT_EQ(String::utf8("").ptr(), nullptr);
}

TEST(StringTest, ConstructorsReadLatin1AndCodePoints) {
	// Where char is signed, a plain widening of the byte E9 would give 0xFFFFFFE9 and not U+00E9,
	// so the constructor has to go through an unsigned type.
	String latin1("caf\xE9 \xFF");
	ASSERT_EQ(latin1.length(), 6);
	EXPECT_EQ(latin1[3], U'\u00E9'); // Bytes are taken unsigned.
	EXPECT_EQ(latin1[5], U'\u00FF');

	String wide(U"\u65E5\u672C\U0001F600");
	// One element holds one code point, so the character past U+FFFF counts once and is not split
	// into a surrogate pair.
	ASSERT_EQ(wide.length(), 3);
	EXPECT_EQ(wide[2], U'\U0001F600');

	EXPECT_EQ(String("abcdef", 3), "abc");
	EXPECT_EQ(String(U"ab\0cd", 5), "ab"); // A zero ends the text early.
	EXPECT_EQ(String::chr('x'), "x");
	EXPECT_TRUE(String::chr(0).is_empty());
}

TEST(StringTest, CopiesShareUntilWritten) {
	String a = "shared text";
	String b = a;
	EXPECT_EQ(a.ptr(), b.ptr());
	// The buffer is shared at this point, so set() has to give b its own copy before writing;
	// otherwise the "S" would show up in a too. Appending to c below needs the same step.
	b.set(0, 'S');
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_EQ(a, "shared text");
	EXPECT_EQ(b, "Shared text");

	String c = a;
	c += "!";
	EXPECT_EQ(a, "shared text");
	EXPECT_EQ(c, "shared text!");
}

TEST(StringTest, SelfAppendAndConcatenation) {
	String s = "ab";
	// Source and destination are the same buffer here, and growing it may move the block, so the
	// append must not keep reading from the old address.
	s += s;
	EXPECT_EQ(s, "abab");
	s += U'\u00E9';
	s += U"\u65E5";
	s += (char32_t)0; // Ignored: a zero would end the text.
	// Four characters from "abab", one each from the next two appends, and none from the zero.
	EXPECT_EQ(s.length(), 6);
	EXPECT_EQ("x" + String("y") + "z", "xyz");
	EXPECT_EQ(U'<' + String("p") + U'>', "<p>");
}

// Reports go to standard output; the death test reads standard error, so
// the dying child echoes its report there.
static void echo_to_stderr(void *, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
	fprintf(stderr, "%s\n", p_error);
}

TEST(StringDeathTest, ReadingPastSizeIsFatal) {
	String s = "abc";
	// EXPECT_DEATH runs its statement in a child process, so the handler is added there and the
	// parent's handler list stays as it was. The list is given the address of echo, which is
	// static so that it outlives the call.
	auto read_at = [](const String &p_str, int p_index) {
		static ErrorHandlerList echo;
		echo.errfunc = echo_to_stderr;
		add_error_handler(&echo);
		(void)p_str[p_index];
	};
	// Index 3 of "abc" is the terminator and may be read, so 4 is the first fatal index. For the
	// empty string index 0 may be read although size() is 0, which makes 1 the first fatal one.
	EXPECT_DEATH(read_at(s, 4), "FATAL: Index p_index = 4 is out of bounds \\(size\\(\\) = 4\\)\\.");
	EXPECT_DEATH(read_at(String(), 1), "FATAL: Index p_index = 1 is out of bounds \\(size\\(\\) = 0\\)\\.");
	EXPECT_DEATH(read_at(s, -1), "FATAL: Index p_index = -1 is out of bounds");
}

/* Comparison and hashing */

TEST(StringTest, ComparisonOrdersCodePoints) {
	struct Case {
		const char32_t *a;
		const char32_t *b;
		// The exact result expected of casecmp_to(): -1, 0 or 1, not just a sign. The expected
		// answers of the operators below are derived from it.
		int cmp;
	};
	const Case cases[] = {
		{ U"", U"", 0 },
		{ U"", U"a", -1 },
		{ U"ab", U"abc", -1 }, // A proper prefix sorts first.
		{ U"abd", U"abc", 1 },
		{ U"Z", U"a", -1 },
		{ U"\u00E9", U"z", 1 },
		{ U"\U0001F600", U"\uFFFF", 1 }, // Code points compare unsigned.
	};
	for (const Case &c : cases) {
		String a = c.a;
		String b = c.b;
		SCOPED_TRACE(std_str(a) + " vs " + std_str(b));
		EXPECT_EQ(a.casecmp_to(b), c.cmp);
		EXPECT_EQ(a < b, c.cmp < 0);
		EXPECT_EQ(a <= b, c.cmp <= 0);
		EXPECT_EQ(a == b, c.cmp == 0);
		// Raw char32_t text on the right must order exactly like the String built from it.
		EXPECT_EQ(a < c.b, c.cmp < 0);
	}
	EXPECT_TRUE(String("abc") == "abc");
	EXPECT_TRUE("abc" == String("abc"));
	EXPECT_TRUE(String("ab") != "abc");
	// Both sides have to read the byte as unsigned; if just one of them sign-extended it, the same
	// text would compare unequal.
	EXPECT_TRUE(String("\xE9") == "\xE9");
}

TEST(StringTest, CaseFoldedAndNaturalComparison) {
	struct Case {
		const char *a;
		const char *b;
		int nocase;
		int natural;
	};
	// In "file2" against "file10" the plain order compares "2" with "1" and gives 1, while the
	// natural order compares the numbers 2 and 10 and gives -1. The runs of twenty and more digits
	// exceed 64 bits, so they can't be compared by converting them to integers.
	const Case cases[] = {
		{ "abc", "ABC", 0, 0 },
		{ "abc", "ABD", -1, -1 },
		{ "file2", "file10", 1, -1 },
		{ "File10", "file2", -1, 1 },
		{ "a007", "a7", -1, 0 }, // Leading zeros do not change the value.
		{ "a1b", "a1", 1, 1 },
		{ "x99999999999999999999", "x100000000000000000000", 1, -1 }, // No overflow on long runs.
		{ "", "a", -1, -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
		EXPECT_EQ(String(c.a).nocasecmp_to(c.b), c.nocase);
		EXPECT_EQ(String(c.a).naturalnocasecmp_to(c.b), c.natural);
		// Swapping the operands must flip the sign. A sort that uses this comparison depends on
		// that.
		EXPECT_EQ(String(c.b).naturalnocasecmp_to(c.a), -c.natural);
	}
	// Case folding reaches past ASCII: U+00C9 and U+00E9 count as the same letter.
	EXPECT_EQ(String(U"\u00C9T\u00C9").nocasecmp_to(String(U"\u00E9t\u00E9")), 0);
}

TEST(StringTest, HashIsDjb2OverCodePoints) {
	// The hash starts at 5381 and takes h * 33 + c for each code point, so empty text hashes to
	// the start value. "a" gives 5381 * 33 + 97 = 177670, and "ab" gives 177670 * 33 + 98 =
	// 5863208.
	EXPECT_EQ(String().hash(), 5381u);
	EXPECT_EQ(String("a").hash(), 5381u * 33 + 'a');
	EXPECT_EQ(String("ab").hash(), (5381u * 33 + 'a') * 33 + 'b');
	// C strings hash their bytes as unsigned Latin-1 code points, so both
	// forms of the same text agree.
	EXPECT_EQ(String::hash("caf\xE9"), String("caf\xE9").hash());
	EXPECT_EQ(String::hash("caf\xE9"), String(U"caf\u00E9").hash());
	EXPECT_EQ(String::hash(U"\U0001F600x"), String(U"\U0001F600x").hash());
	// With a length given, hashing stops after that many characters, so a prefix can be hashed
	// without copying it out.
	EXPECT_EQ(String::hash("abcdef", 3), String("abc").hash());
	// The same steps in 64 bits. On text this short nothing wraps, so the value equals the 32-bit
	// one; on longer text the two differ.
	EXPECT_EQ(String("ab").hash64(), (5381ull * 33 + 'a') * 33 + 'b');
}

/* Numbers to text */

TEST(StringTest, NumFormatsAndTrimsZeros) {
	struct Case {
		double value;
		int decimals;
		const char *text;
	};
	// Decimals of -1 mean the six places of "%lf", so 1e-7 becomes "0.000000" and is trimmed to
	// "0". Zeros are trimmed only behind a decimal point, which is why 100 keeps its own. The sign
	// survives the trimming: -0.0001 at two places is "-0.00" and ends up as "-0".
	const Case cases[] = {
		{ 1.0, -1, "1" },
		{ 0.5, -1, "0.5" },
		{ 1.23456789, 3, "1.235" },
		{ 2.5, 2, "2.5" },
		{ 3.0, 3, "3" },
		{ 100.0, -1, "100" },
		{ 0.1, -1, "0.1" },
		{ 1e-7, -1, "0" },
		{ -1.5, -1, "-1.5" },
		{ 1234.5678, 0, "1235" },
		{ 0.125, 2, "0.12" }, // Round half to even on the exact binary value, like printf.
		{ -0.0001, 2, "-0" },
		{ 0.1, 20, "0.1" }, // 20 decimals behave as 16.
		{ INFINITY, -1, "inf" },
		{ -INFINITY, 3, "-inf" },
		{ NAN, -1, "nan" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text));
		EXPECT_EQ(String::num(c.value, c.decimals), c.text);
	}
	// One third shows the cap where 0.1 might hide it, because its digits past the sixteenth place
	// are not zeros.
	EXPECT_EQ(String::num(1.0 / 3.0, 20), String::num(1.0 / 3.0, 16));
	EXPECT_EQ(String::num(1.0 / 3.0, 16), "0.3333333333333333");
	EXPECT_EQ(rtos(2.0), "2");
}

TEST(StringTest, NumMatchesPrintfOnRandomValues) {
	// The fixed seed makes a failure repeatable. Random bit patterns used as doubles cover
	// exponents of all sizes, which random numbers from a plain range would not.
	std::mt19937_64 rng(12345);
	for (int i = 0; i < 20000; i++) {
		uint64_t bits = rng();
		double v;
		memcpy(&v, &bits, sizeof(v));
		if (!std::isfinite(v) || std::fabs(v) > 1e30) {
			// Replaces infinities, NaNs and values above 1e30 by a 53-bit integer scaled by 2^-60
			// to 2^19. Bit 0 picks the sign; the shift by 11 drops that bit, so sign and digits
			// stay independent.
			v = std::ldexp((double)(bits >> 11), (int)(rng() % 80) - 60) * ((bits & 1) ? -1 : 1);
		}
		int decimals = (int)(rng() % 19) - 1; // -1 .. 17
		char buf[512];
		// The drawn 17 lies past the limit of 16 places, so the reference has to apply the same
		// cap as num().
		int n = decimals < 0 ? snprintf(buf, sizeof(buf), "%lf", v) : snprintf(buf, sizeof(buf), "%.*lf", MIN(decimals, 16), v);
		std::string expected(buf, n);
		// Repeats the trimming of num() on the printf text: "2.500000" becomes "2.5", and
		// "3.000000" first becomes "3." and then "3". Text without a point is left alone, or "100"
		// would shrink to "1".
		if (expected.find('.') != std::string::npos) {
			expected.erase(expected.find_last_not_of('0') + 1);
			if (expected.back() == '.') {
				expected.pop_back();
			}
		}
		ASSERT_EQ(std_str(String::num(v, decimals)), expected) << "value bits " << bits << " decimals " << decimals;

		n = snprintf(buf, sizeof(buf), "%lg", v);
		ASSERT_EQ(std_str(String::num_scientific(v)), std::string(buf, n)) << "value bits " << bits;
	}
}

TEST(StringTest, NumKeepsEveryDigitOfHugeValues) {
	// %.16lf of 1e300 needs more than 300 characters; none may be cut.
	char buf[512];
	// Printing with no decimals is enough for the reference: the value is a whole number, so the
	// sixteen decimals num() is asked for are all zeros and get trimmed.
	snprintf(buf, sizeof(buf), "%.0lf", 1e300);
	EXPECT_EQ(std_str(String::num(1e300, 16)), std::string(buf));
	// The largest double has 309 digits before the point; the minus sign makes 310.
	EXPECT_EQ(String::num(-1.7976931348623157e308).length(), 310);
}

TEST(StringTest, ScientificAndShortestForms) {
	EXPECT_EQ(String::num_scientific(1e-5), "1e-05");
	// Six significant digits, as "%lg" prints them, so 123456789 is rounded to 1.23457e+08.
	EXPECT_EQ(String::num_scientific(123456789.0), "1.23457e+08");
	EXPECT_EQ(String::num_scientific(0.5), "0.5");
	EXPECT_EQ(rtoss(100.0), "100");
	EXPECT_EQ(String::num_real(0.1), "0.1");
	// num_real() has to write enough digits for the text to read back as the very same double,
	// while 0.1 above still comes out short.
	EXPECT_EQ(String::num_real(1.0 / 3.0).to_double(), 1.0 / 3.0);
}

TEST(StringTest, IntegersInAnyBase) {
	struct Case {
		int64_t value;
		int base;
		bool capitalize;
		const char *text;
	};
	// Negative values are written as a sign and a magnitude in any base, not as two's complement.
	// For INT64_MIN the magnitude is 2^63, which does not fit in int64_t, so the conversion can't
	// simply negate the value.
	const Case cases[] = {
		{ 0, 10, false, "0" },
		{ -42, 10, false, "-42" },
		{ 255, 16, false, "ff" },
		{ 255, 16, true, "FF" },
		{ 5, 2, false, "101" },
		{ 35, 36, false, "z" },
		{ INT64_MAX, 10, false, "9223372036854775807" },
		{ INT64_MIN, 10, false, "-9223372036854775808" },
		{ INT64_MIN, 16, false, "-8000000000000000" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String::num_int64(c.value, c.base, c.capitalize), c.text);
	}
	EXPECT_EQ(String::num_uint64(UINT64_MAX), "18446744073709551615");
	EXPECT_EQ(String::num_uint64(UINT64_MAX, 16, true), "FFFFFFFFFFFFFFFF");
	EXPECT_EQ(itos(-7), "-7");
	ErrorCapture errors;
	// Base 1 can't represent numbers: the call reports one error and returns the empty string.
	EXPECT_TRUE(String::num_int64(1, 1).is_empty());
	EXPECT_EQ(errors.errors.size(), 1u);
}

// Decimal text at every digit-count edge (10^k - 1, 10^k, 10^k + 1, both
// signs) and at the ends of the range reads like the C library's.
TEST(StringNumberTest, DecimalTextAtEveryDigitCountEdge) {
	// Holds the ends of the range and the values the loop below doesn't reach: its last p is
	// 10^17, so 10^18 and 10^18 + 1 are listed here.
	std::vector<int64_t> values = { 0, INT64_MAX, INT64_MIN, INT64_MIN + 1, 1000000000000000000, 1000000000000000001 };
	// The bound keeps both p * 10 - 1 in the body and the step p *= 10 within int64_t.
	for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
		for (int64_t v : { p - 1, p, p + 1, p * 10 - 1 }) {
			values.push_back(v);
			values.push_back(-v);
		}
	}
	for (int64_t v : values) {
		char expected[32];
		snprintf(expected, sizeof(expected), "%lld", (long long)v);
		SCOPED_TRACE(expected);
		EXPECT_EQ(itos(v), expected);
		EXPECT_EQ(itos(v).length(), (int)strlen(expected));
		if (v >= 0) {
			EXPECT_EQ(String::num_uint64((uint64_t)v), expected);
		}
	}
	// 10^19 lies above INT64_MAX but fits in uint64_t, so this step from 19 to 20 digits exists
	// only for the unsigned function.
	EXPECT_EQ(String::num_uint64(10000000000000000000ull), "10000000000000000000");
	EXPECT_EQ(String::num_uint64(9999999999999999999ull), "9999999999999999999");
}

TEST(StringTest, HumanizeSize) {
	struct Case {
		uint64_t bytes;
		const char *text;
	};
	// Scaled values show three significant digits, so the number of decimals shrinks as the value
	// grows: 1.50, 15.0, 150. Plain bytes have no decimals. UINT64_MAX is one byte short of 16 EiB
	// and rounds up to it.
	const Case cases[] = {
		{ 0, "0 B" },
		{ 1023, "1023 B" },
		{ 1024, "1.00 KiB" },
		{ 1536, "1.50 KiB" },
		{ 15 * 1024 * 1024, "15.0 MiB" },
		{ 150ull << 30, "150 GiB" },
		{ UINT64_MAX, "16.0 EiB" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::humanize_size(c.bytes), c.text);
	}
}

/* Text to numbers */

TEST(StringTest, ToIntRulesAndExactOverflow) {
	// The report quotes the failed condition as source text, so rewording the check inside
	// to_int() breaks this comparison even when the results stay the same.
	const char *overflow32 = "Condition \"integer > (2147483647) / 10\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)";
	struct Case {
		const char *text;
		int value;
		bool overflow;
	};
	// Characters that are not digits are skipped, so "a-1b2" reads as -12, but a "." ends the
	// number. A "-" flips the sign only while the value is still 0. Out-of-range text gives the
	// nearest limit and one report, while the limits themselves convert without a report. The
	// guard looks at the value and not at the digit count, so leading zeros can't trigger it.
	const Case cases[] = {
		{ "", 0, false },
		{ "12.7", 12, false },
		{ "--5", 5, false }, // Two sign flips.
		{ "a-1b2", -12, false },
		{ "0-5", -5, false }, // The value is still 0 at the "-".
		{ "5-3", 53, false }, // Not any more here.
		{ "+7", 7, false },
		{ "2147483647", 2147483647, false },
		{ "-2147483648", INT32_MIN, false },
		{ "2147483648", 2147483647, true }, // Just past the limit: the old guard missed these.
		{ "2147483649", 2147483647, true },
		{ "-2147483649", INT32_MIN, true },
		{ "99999999999", 2147483647, true },
		{ "-99999999999", INT32_MIN, true },
		{ "000000000000002147483647", 2147483647, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// A new capture for each row, made before the call, so the count below belongs to this
		// conversion alone.
		ErrorCapture errors;
		EXPECT_EQ(String(c.text).to_int(), c.value);
		if (c.overflow) {
			ASSERT_EQ(errors.errors.size(), 1u);
			EXPECT_EQ(errors.errors[0], overflow32);
		} else {
			EXPECT_TRUE(errors.errors.empty());
		}
	}
}

TEST(StringTest, ToInt64RulesAndExactOverflow) {
	const char *overflow64 = "Condition \"integer > (9223372036854775807) / 10\" is true. Returned: sign == 1 ? (9223372036854775807) : (-9223372036854775807-1)";
	struct Case {
		const char *text;
		int64_t value;
		bool overflow;
	};
	// The first row is a value that to_int() clamps but that fits here. Both ends of the 64-bit
	// range must convert exactly and without a report; one step further clamps and reports.
	const Case cases[] = {
		{ "99999999999", 99999999999ll, false },
		{ "-3.9", -3, false },
		{ "9223372036854775807", INT64_MAX, false },
		{ "-9223372036854775808", INT64_MIN, false },
		{ "9223372036854775808", INT64_MAX, true },
		{ "9223372036854775809", INT64_MAX, true },
		{ "-9223372036854775809", INT64_MIN, true },
		{ "123456789012345678901234567890", INT64_MAX, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(String(c.text).to_int64(), c.value);
		if (c.overflow) {
			ASSERT_EQ(errors.errors.size(), 1u);
			EXPECT_EQ(errors.errors[0], overflow64);
		} else {
			EXPECT_TRUE(errors.errors.empty());
		}
	}
	EXPECT_EQ(String::to_int("-12abc"), -12);
	// The length limits what is read: two characters of "123" give 12. In the next call -1 stands
	// for the whole text.
	EXPECT_EQ(String::to_int("123", 2), 12);
	EXPECT_EQ(String::to_int(U"99999999999999999999", -1, true), INT64_MAX);
}

TEST(StringTest, ToDoubleReadsCLiterals) {
	struct Case {
		const char *text;
		double value;
	};
	// Reading stops at the first character that can't continue the literal: "0x10" gives the 0
	// before the "x", and "12.7.3" gives 12.7. Text with no number in it gives 0. Too large an
	// exponent gives infinity with the sign kept, and too small a one gives 0.
	const Case cases[] = {
		{ "", 0 },
		{ "1.5", 1.5 },
		{ "-2.5e3", -2500 },
		{ "+4", 4 },
		{ ".5", 0.5 },
		{ "5.", 5 },
		{ "1e", 1 }, // An exponent needs digits; the literal ends before it.
		{ "1e+", 1 },
		{ "2E-2x", 0.02 },
		{ "  3.25 ", 3.25 },
		{ "abc", 0 },
		{ ".", 0 },
		{ "-", 0 },
		{ "0x10", 0 }, // Hexadecimal is not a float literal.
		{ "1e400", INFINITY },
		{ "-1e400", -INFINITY },
		{ "1e-400", 0 },
		{ "12.7.3", 12.7 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(c.text).to_double(), c.value);
	}
	// Long literals keep every digit.
	String longer = "0." + String("3").repeat(400);
	EXPECT_EQ(longer.to_double(), strtod(longer.utf8().get_data(), nullptr));
	EXPECT_FLOAT_EQ(String("0.1").to_float(), 0.1f);
	// At the edges of the double range the result agrees with the C library:
	// just past the largest double is infinite, just below half the smallest
	// subnormal is zero, however the literal spells its magnitude.
	const std::string edges[] = { "1.7976931348623159e308", "-1797.6931348623159e305", "17976931348623159" + std::string(292, '0'),
		"2.4703282292062327e-324", "0.0000024703282292062327e-318", "-0.00000000001e-320", "1e-310", "4.9e-324",
		"0.1e99999999999999999999", "1000e-99999999999999999999", "0." + std::string(700, '0') + "1e330",
		std::string(400, '0') + "1e-330" };
	// The exponents of twenty nines don't fit in 64 bits, so the reader has to limit them and not
	// let them wrap. Zeros count towards the magnitude too: after 700 zeros behind the point,
	// "1e330" stands for 1e-371, which is zero, although its exponent alone looks far too large.
	for (const std::string &lit : edges) {
		SCOPED_TRACE(lit);
		EXPECT_EQ(String(lit.c_str()).to_double(), strtod(lit.c_str(), nullptr));
	}

	const char *text = "1.25e2rest";
	const char *end = nullptr;
	// The end pointer is set just behind the last character used: "1.25e2" is six characters long,
	// and 1.25 * 100 is 125.
	EXPECT_EQ(String::to_double(text, &end), 125.0);
	EXPECT_EQ(end, text + 6);
	const char32_t *wide = U"x";
	const char32_t *wend = nullptr;
	// When nothing can be read, the end pointer equals the start. That is how a caller tells "no
	// number" from a real 0.
	EXPECT_EQ(String::to_double(wide, &wend), 0.0);
	EXPECT_EQ(wend, wide);
}

TEST(StringTest, ToDoubleMatchesStrtodOnRandomLiterals) {
	std::mt19937 rng(777);
	for (int i = 0; i < 20000; i++) {
		std::string lit;
		if (rng() % 3 == 0) {
			lit += "-";
		}
		// May be 0, which produces literals that begin with the point, such as ".25".
		int int_digits = rng() % 20;
		for (int d = 0; d < int_digits; d++) {
			lit += (char)('0' + rng() % 10);
		}
		lit += ".";
		// At least one digit follows the point, so a bare "." never comes up here. Together both
		// parts reach 39 digits, far more than a double can hold, so correct rounding is put to
		// the test.
		int frac_digits = 1 + rng() % 20;
		for (int d = 0; d < frac_digits; d++) {
			lit += (char)('0' + rng() % 10);
		}
		if (rng() % 2) {
			// The exponent runs from -350 to 349 and so passes both ends of the double range.
			lit += "e" + std::to_string((int)(rng() % 700) - 350);
		}
		// Compared for exact equality and not within a tolerance: a result that is off by the last
		// bit fails.
		ASSERT_EQ(String(lit.c_str()).to_double(), strtod(lit.c_str(), nullptr)) << lit;
	}
}

TEST(StringTest, HexAndBinaryToInt) {
	struct Case {
		const char *text;
		bool prefix;
		int64_t value;
	};
	// The sign stands before the prefix. With the flag set, text without "0x" gives 0 even if its
	// digits are valid. The last row has the magnitude 2^63, which only a negative result can
	// hold.
	const Case cases[] = {
		{ "0xff", true, 255 },
		{ "-0x1A", true, -26 },
		{ "ff", true, 0 }, // Prefix required.
		{ "ff", false, 255 },
		{ "0x7fffffffffffffff", true, INT64_MAX },
		{ "-0x8000000000000000", true, INT64_MIN },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(c.text).hex_to_int(c.prefix), c.value);
	}
	EXPECT_EQ(String("0b101").bin_to_int64(), 5);
	// Starts after the table so that its rows don't add to the count. The two calls below give one
	// report each: "g" is not a hex digit and yields 0, and the oversized value is clamped to
	// INT64_MAX.
	ErrorCapture errors;
	EXPECT_EQ(String("0xfg").hex_to_int(), 0);
	EXPECT_EQ(String("0x10000000000000000").hex_to_int(), INT64_MAX);
	EXPECT_EQ(errors.errors.size(), 2u);
}

TEST(StringTest, ValidityChecks) {
	struct Case {
		const char *text;
		bool integer;
		bool real;
		bool hex_prefixed;
		bool identifier;
	};
	// An integer also counts as a float, but not the other way round. The check is stricter than
	// to_double(), which reads "1e" as 1 and skips leading spaces; here both make the text
	// invalid. With the prefix flag set, "0x" needs at least one digit behind it.
	const Case cases[] = {
		{ "", false, false, false, false },
		{ "12", true, true, false, false },
		{ "-12", true, true, false, false },
		{ "+12", true, true, false, false },
		{ "-", false, false, false, false },
		{ "1.5", false, true, false, false },
		{ ".5", false, true, false, false },
		{ "5.", false, true, false, false },
		{ "1e5", false, true, false, false },
		{ "1e", false, false, false, false },
		{ "-1.5E-3", false, true, false, false },
		{ "1.5.2", false, false, false, false },
		{ " 1", false, false, false, false },
		{ "0x1F", false, false, true, false },
		{ "-0xa", false, false, true, false },
		{ "0x", false, false, false, false },
		{ "_a1", false, false, false, true },
		{ "a_b", false, false, false, true },
		{ "1a", false, false, false, false },
		{ "caf\xE9", false, false, false, false }, // Only ASCII letters count.
		{ "a-b", false, false, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		String s = c.text;
		EXPECT_EQ(s.is_valid_integer(), c.integer);
		EXPECT_EQ(s.is_valid_float(), c.real);
		EXPECT_EQ(s.is_valid_hex_number(true), c.hex_prefixed);
		EXPECT_EQ(s.is_valid_identifier(), c.identifier);
	}
	EXPECT_TRUE(String("1F").is_valid_hex_number(false));
	EXPECT_TRUE(String("#ff00aa").is_valid_html_color());
	// The "#" is optional, and four digits are accepted as well as six; five are not.
	EXPECT_TRUE(String("f0a8").is_valid_html_color());
	EXPECT_FALSE(String("#ff00a").is_valid_html_color());
	EXPECT_TRUE(String("save.dat").is_valid_filename());
	EXPECT_FALSE(String("a/b").is_valid_filename());
	EXPECT_FALSE(String(" a").is_valid_filename());
	EXPECT_TRUE(String("-1.5").is_numeric());
	EXPECT_FALSE(String("1.2.3").is_numeric());
}

TEST(StringTest, IpAddresses) {
	const char *valid[] = { "127.0.0.1", "0.0.0.0", "255.255.255.255", "::", "::1", "fe80::1", "2001:db8:0:0:1:0:0:1", "1:2:3:4:5:6:7:8", "::ffff:192.168.1.1", "1::" };
	// Near misses: without "::" exactly eight groups are needed, so seven and nine both fail. "::"
	// may appear only once, a group has at most four hex digits, and even one trailing space
	// spoils the address.
	const char *invalid[] = { "", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "-1.2.3.4", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1::2::3", ":1:2:3:4:5:6:7", "12345::", "::g", "1:", "1.2.3.4 " };
	for (const char *v : valid) {
		EXPECT_TRUE(String(v).is_valid_ip_address()) << v;
	}
	for (const char *v : invalid) {
		EXPECT_FALSE(String(v).is_valid_ip_address()) << v;
	}
}

/* Paths */

TEST(StringTest, PathParts) {
	struct Case {
		const char *path;
		const char *base_dir;
		const char *file;
		const char *extension;
		const char *basename;
	};
	const Case cases[] = {
		{ "res://a/b.png", "res://a", "b.png", "png", "res://a/b" },
		{ "res://b.png", "res://", "b.png", "png", "res://b" },
		{ "/usr/lib/x.so.1", "/usr/lib", "x.so.1", "1", "/usr/lib/x.so" },
		{ "/file", "/", "file", "", "/file" },
		{ "dir.d/file", "dir.d", "file", "", "dir.d/file" },
		{ "C:\\w\\a.txt", "C:\\w", "a.txt", "txt", "C:\\w\\a" },
		{ "name", "", "name", "", "name" },
		{ ".hidden", "", ".hidden", "hidden", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		String p = c.path;
		EXPECT_EQ(p.get_base_dir(), c.base_dir);
		EXPECT_EQ(p.get_file(), c.file);
		EXPECT_EQ(p.get_extension(), c.extension);
		EXPECT_EQ(p.get_basename(), c.basename);
	}
}

TEST(StringTest, PathJoinSimplifyAndRelative) {
	EXPECT_EQ(String("res://").plus_file("a"), "res://a");
	EXPECT_EQ(String("a").plus_file("b"), "a/b");
	EXPECT_EQ(String("a/").plus_file("b"), "a/b");
	// An empty left side adds no separator; "/b" would turn a relative path into an absolute one.
	EXPECT_EQ(String("").plus_file("b"), "b");

	struct Simplify {
		const char *in;
		const char *out;
	};
	// In "../a/../../b" the first ".." has nothing to remove and stays, the next one cancels "a",
	// and the last stays as well, which leaves "../../b". Backslashes and repeated slashes become
	// a single "/".
	const Simplify simplify[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "a//b///c", "a/b/c" },
		{ "a\\b\\..\\c", "a/c" },
		{ "../a/../../b", "../../b" }, // A relative path may climb.
		{ "/../a", "/a" }, // Nothing lies above a root.
		{ "res://../x", "res://x" },
		{ "C:\\a\\..\\b", "C:/b" },
		{ "./", "" },
	};
	for (const Simplify &c : simplify) {
		EXPECT_EQ(String(c.in).simplify_path(), c.out) << c.in;
	}

	struct Relative {
		const char *from;
		const char *to;
		const char *rel;
	};
	// Both paths are taken as directories and the result ends in "/". From a/b to a/c/d the shared
	// part is "a", so one step leads out of "b" and then down to "c/d/".
	const Relative relative[] = {
		{ "res://a/b", "res://a/c/d", "../c/d/" },
		{ "res://a", "res://a", "./" },
		{ "/", "/x/y", "x/y/" },
		{ "/x/y", "/", "../../" },
		{ "res://a", "user://a", "user://a" }, // Different roots: returned as given.
	};
	for (const Relative &c : relative) {
		EXPECT_EQ(String(c.from).path_to(c.to), c.rel) << c.from << " -> " << c.to;
	}
	// Here the last part of the starting path is a file name and is not a level to climb: one ".."
	// leaves "scenes", and the target keeps its own file name.
	EXPECT_EQ(String("res://scenes/main.tscn").path_to_file("res://art/icon.png"), "../art/icon.png");

	EXPECT_TRUE(String("/a").is_abs_path());
	EXPECT_TRUE(String("res://a").is_abs_path());
	EXPECT_TRUE(String("C:\\a").is_abs_path());
	EXPECT_TRUE(String("a/b").is_rel_path());
	EXPECT_FALSE(String("").is_abs_path());
	EXPECT_TRUE(String("res://a.tres").is_resource_file());
	// A "::" in the path rules it out, however the rest of it looks.
	EXPECT_FALSE(String("res://a.tscn::1").is_resource_file());
}

/* Splitting */

TEST(StringTest, SplitAndRsplit) {
	struct Case {
		const char *text;
		const char *delimiter;
		bool allow_empty;
		int maxsplit;
		const char *split;
		const char *rsplit;
	};
	// A maxsplit of 0 means no limit. With 2, split() cuts "a,b,c,d" from the left and leaves
	// "c,d" whole, while rsplit() cuts from the right and leaves "a,b"; both return the pieces in
	// text order. Skipped empty pieces don't use up the limit, so ",,a,b" with 1 still yields "a".
	// In "aaa" by "aa" the direction decides which overlapping match is taken, and so which side
	// is empty.
	const Case cases[] = {
		{ "a,b,c", ",", true, 0, "[a|b|c]", "[a|b|c]" },
		{ "a,,b,", ",", true, 0, "[a||b|]", "[a||b|]" },
		{ "a,,b,", ",", false, 0, "[a|b]", "[a|b]" },
		{ "a,b,c,d", ",", true, 2, "[a|b|c,d]", "[a,b|c|d]" },
		{ ",,a,b", ",", false, 1, "[a|b]", "[,,a|b]" },
		{ "", ",", true, 0, "[]", "[]" },
		{ "", ",", false, 0, "[]", "[]" },
		{ "abc", ",", true, 0, "[abc]", "[abc]" },
		{ "a::b::c", "::", true, 0, "[a|b|c]", "[a|b|c]" },
		{ "aaa", "aa", true, 0, "[|a]", "[a|]" },
		{ "abc", "", true, 0, "[abc]", "[abc]" }, // No delimiter, no split.
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " by " + c.delimiter);
		String s = c.text;
		std::string expected_split = c.split;
		if (std::string(c.text).empty() && c.allow_empty) {
			expected_split = "[]"; // One empty piece prints like no piece.
		}
		EXPECT_EQ(joined(s.split(c.delimiter, c.allow_empty, c.maxsplit)), expected_split);
		EXPECT_EQ(joined(s.rsplit(c.delimiter, c.allow_empty, c.maxsplit)), c.rsplit);
	}
	// Checks what joined() can't show: empty text splits into one empty piece, or into none when
	// empty pieces are not allowed.
	EXPECT_EQ(String("").split(",").size(), 1);
	EXPECT_EQ(String("").split(",", false).size(), 0);
	EXPECT_EQ(joined(String("  a \t b\n\nc  ").split_spaces()), "[a|b|c]");
	EXPECT_TRUE(String(" \t ").split_spaces().empty());

	// An empty piece keeps its place and reads as 0, so the values still line up with the columns
	// of the text.
	Vector<float> floats = String("1.5,-2,,x").split_floats(",");
	ASSERT_EQ(floats.size(), 4);
	EXPECT_EQ(floats[0], 1.5f);
	EXPECT_EQ(floats[1], -2.0f);
	EXPECT_EQ(floats[2], 0.0f);
	Vector<int> ints = String("1 2 3").split_ints(" ");
	EXPECT_EQ(ints, Vector<int>({ 1, 2, 3 }));
}

TEST(StringTest, SlicesAndJoin) {
	String s = "a/b//c";
	EXPECT_EQ(s.get_slice_count("/"), 4);
	EXPECT_EQ(s.get_slice("/", 0), "a");
	// This slice really is empty, since two separators meet there. Indices out of range, such as 4
	// and -1 below, also give "", so only get_slice_count() tells the cases apart.
	EXPECT_EQ(s.get_slice("/", 2), "");
	EXPECT_EQ(s.get_slice("/", 3), "c");
	EXPECT_EQ(s.get_slice("/", 4), "");
	EXPECT_EQ(s.get_slice("/", -1), "");
	EXPECT_EQ(s.get_slicec('/', 1), "b");
	// Empty text has no slices at all, although split() returns one empty piece for it.
	EXPECT_EQ(String().get_slice_count("/"), 0);
	EXPECT_EQ(String(", ").join(strs({ "x", "", "z" })), "x, , z");
	EXPECT_EQ(String("-").join(Vector<String>()), "");
	EXPECT_EQ(String("").join(strs({ "a", "b" })), "ab");
}

/* Editing */

TEST(StringTest, SubstrInsertEraseAndEdges) {
	String s = "hello";
	struct Case {
		int from;
		int chars;
		const char *out;
	};
	// A count of -1 means up to the end, and a count that is too large is cut to what is left.
	// With 1 and INT32_MAX the sum of start and count would overflow an int, so the limit has to
	// be worked out from the remaining length.
	const Case subs[] = { { 0, -1, "hello" }, { 1, 3, "ell" }, { 3, 100, "lo" }, { 5, 1, "" }, { -1, 2, "" }, { 2, 0, "" }, { 1, INT32_MAX, "ello" } };
	for (const Case &c : subs) {
		EXPECT_EQ(s.substr(c.from, c.chars), c.out) << c.from << "," << c.chars;
	}
	EXPECT_EQ(s.left(2), "he");
	EXPECT_EQ(s.left(-1), "");
	// The argument of right() is a start position and not a count: from index 3 of "hello" two
	// characters remain.
	EXPECT_EQ(s.right(3), "lo");
	EXPECT_EQ(s.insert(5, "!"), "hello!");
	EXPECT_EQ(s.insert(0, ">"), ">hello");
	// Position 5 is the end of the text and still allows an insert; past it the text comes back
	// unchanged.
	EXPECT_EQ(s.insert(6, "!"), "hello");
	EXPECT_EQ(s.erase(1, 3), "ho");
	EXPECT_EQ(s.erase(3, 100), "hel");
	EXPECT_EQ(String(" \t\n x y \r\n").strip_edges(), "x y");
	EXPECT_EQ(String("  x  ").strip_edges(true, false), "x  ");
	EXPECT_EQ(String("  x  ").strip_edges(false, true), "  x");
	EXPECT_EQ(String(" \t ").strip_edges(), "");
	EXPECT_EQ(String("a\tb\nc").strip_escapes(), "abc");
	EXPECT_EQ(String("xxaxx").lstrip("x"), "axx");
	EXPECT_EQ(String("xxaxx").rstrip("x"), "xxa");
	EXPECT_EQ(String("prefix_body").trim_prefix("prefix_"), "body");
	EXPECT_EQ(String("body.tmp").trim_suffix(".tmp"), "body");
	EXPECT_EQ(String("ab").repeat(3), "ababab");
	EXPECT_EQ(String("ab").repeat(0), "");
}

TEST(StringTest, ReplaceAndCount) {
	EXPECT_EQ(String("a.b.c").replace(".", "::"), "a::b::c");
	// The search goes on behind each match, so "aaaa" holds two matches of "aa" and not three.
	EXPECT_EQ(String("aaaa").replace("aa", "b"), "bb");
	EXPECT_EQ(String("abc").replace("", "x"), "abc"); // An empty key matches nothing.
	EXPECT_EQ(String("abc").replace("abc", ""), "");
	EXPECT_EQ(String("Hello HELLO").replacen("hello", "bye"), "bye bye");
	EXPECT_EQ(String("x-x-x").replace_first("x", "y"), "y-x-x");
	// Matches don't overlap: "aba" is counted at 0 and 4, and the one at 2 is skipped because it
	// shares letters with the first.
	EXPECT_EQ(String("abababa").count("aba"), 2);
	// The end position is exclusive: indices 1 to 3 hold "bab" with one "a", and the "a" at index
	// 4 is left out.
	EXPECT_EQ(String("abababa").count("a", 1, 4), 1);
	EXPECT_EQ(String("AbAB").countn("ab"), 2);
	EXPECT_EQ(String("abc").count(""), 0);
}

TEST(StringTest, PaddingNumbers) {
	struct Case {
		const char *text;
		int digits;
		const char *zeros;
		const char *decimals;
	};
	// pad_zeros() fills the integer part behind the sign, so "-5.25" becomes "-005.25".
	// pad_decimals() sets the number of decimals and cuts without rounding: 1234.5678 at two
	// places is 1234.56, not 1234.57. With 0 places the point goes too.
	const Case cases[] = {
		{ "5", 3, "005", "5.000" },
		{ "-5.25", 3, "-005.25", "-5.250" },
		{ "1234.5678", 2, "1234.5678", "1234.56" },
		{ "1.5", 0, "1.5", "1" },
		{ "abc", 2, "abc", "abc.00" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(c.text).pad_zeros(c.digits), c.zeros);
		EXPECT_EQ(String(c.text).pad_decimals(c.digits), c.decimals);
	}
	// num() trims the zeros it was asked for and returns "1"; pad_decimals() puts them back where
	// a fixed width is wanted.
	EXPECT_EQ(String::num(1, 2).pad_decimals(2), "1.00");
	EXPECT_EQ(String("7").lpad(3), "  7");
	EXPECT_EQ(String("7").rpad(3, "0"), "700");
	EXPECT_EQ(String("long").lpad(2), "long");
}

TEST(StringTest, Casing) {
	EXPECT_EQ(String("Hello World 123").to_upper(), "HELLO WORLD 123");
	EXPECT_EQ(String("Hello World 123").to_lower(), "hello world 123");
	// Covers accented Latin, Greek, Cyrillic and full-width letters. Each of these characters maps
	// to a single other one, so the length stays the same.
	EXPECT_EQ(String(U"\u00E9t\u00E9 \u0101 \u03B1\u03C9 \u0434\u0430 \uFF41").to_upper(), String(U"\u00C9T\u00C9 \u0100 \u0391\u03A9 \u0414\u0410 \uFF21"));
	EXPECT_EQ(String(U"\u00C9T\u00C9 \u0130 \u0178").to_lower(), String(U"\u00E9t\u00E9 i \u00FF"));
	// Characters without case pass through unchanged.
	EXPECT_EQ(String(U"\u65E5\u672C").to_upper(), String(U"\u65E5\u672C"));

	struct Case {
		const char *text;
		const char *underscored;
		const char *capitalized;
	};
	// A run of capitals stays together up to the one that starts the next word, so "HTTPServer"
	// splits before the "S". A capital behind a digit starts no new word, which keeps "Node2D" in
	// one piece.
	const Case cases[] = {
		{ "camelCase", "camel_case", "Camel Case" },
		{ "MyKey", "my_key", "My Key" },
		{ "HTTPServer", "http_server", "Http Server" },
		{ "snake_case_name", "snake_case_name", "Snake Case Name" },
		{ "Node2D", "node2d", "Node2d" },
		{ "already Spaced", "already spaced", "Already Spaced" },
		{ "", "", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(c.text).camelcase_to_underscore(), c.underscored);
		EXPECT_EQ(String(c.text).capitalize(), c.capitalized);
	}
	// With false the words are separated but keep their letters as they were.
	EXPECT_EQ(String("camelCase").camelcase_to_underscore(false), "camel_Case");
}

TEST(StringTest, DedentIndentQuote) {
	EXPECT_EQ(String("    a\n      b\n    c").dedent(), "a\n  b\nc");
	// The empty line in the middle has no tab, yet it does not reduce the shared indentation to
	// nothing. indent() treats such lines alike and puts no prefix on them.
	EXPECT_EQ(String("\n\tx\n\n\ty\n").dedent(), "\nx\n\ny\n");
	EXPECT_EQ(String("  a\n b").dedent(), "a\nb"); // Only the shared part of the indentation goes.
	EXPECT_EQ(String("a\n  b").dedent(), "a\n  b");
	EXPECT_EQ(String("a\n\nb\n").indent("> "), "> a\n\n> b\n");
	EXPECT_EQ(String("x").quote(), "\"x\"");
	EXPECT_EQ(String("\"x\"").unquote(), "x");
	// A single quote character is both the first and the last character; removing a pair needs
	// two, so the text stays.
	EXPECT_EQ(String("\"").unquote(), "\"");
}

TEST(StringTest, FindFamily) {
	String s = "one two one TWO";
	EXPECT_EQ(s.find("one"), 0);
	EXPECT_EQ(s.find("one", 1), 8);
	EXPECT_EQ(s.find("three"), -1);
	// Searching for empty text finds nothing, whereas begins_with() below accepts an empty prefix.
	EXPECT_EQ(s.find(""), -1);
	EXPECT_EQ(s.find("one", -1), -1);
	EXPECT_EQ(s.find("TWO", 100), -1);
	EXPECT_EQ(s.findn("two", 5), 12);
	EXPECT_EQ(s.rfind("one"), 8);
	// The second argument is the last position where a match may start, so the match at 8 is out
	// of reach and the one at 0 is found.
	EXPECT_EQ(s.rfind("one", 7), 0);
	EXPECT_EQ(s.find_last("o"), 8);
	EXPECT_EQ(s.rfindn("two"), 12);
	EXPECT_EQ(s.find_char('w'), 5);
	int key = -1;
	// The earliest position wins, not the first key in the list: from index 1 on, "two" at 4 comes
	// before "one" at 8. The index of the key that matched is written to key.
	EXPECT_EQ(s.findmk(strs({ "two", "one" }), 1, &key), 4);
	EXPECT_EQ(key, 0);
	EXPECT_TRUE(s.begins_with("one "));
	EXPECT_TRUE(s.begins_with(String("")));
	EXPECT_FALSE(String("on").begins_with("one"));
	EXPECT_TRUE(s.ends_with("TWO"));
	EXPECT_FALSE(String("WO").ends_with(String("TWO")));
	EXPECT_TRUE(String("ace").is_subsequence_of("abcde"));
	EXPECT_FALSE(String("aec").is_subsequence_of("abcde"));
	EXPECT_TRUE(String("ACE").is_subsequence_ofi("abcde"));
}

TEST(StringTest, WildcardMatch) {
	struct Case {
		const char *text;
		const char *pattern;
		bool match;
	};
	// "abcabd" against "*ab?" needs the star to try again: matching "ab" at 0 leaves "abd" over,
	// so the star has to grow to cover "abc". The long row has many stars and no final "b", and
	// trying every combination of their lengths would take far too long.
	const Case cases[] = {
		{ "main.tscn", "*.tscn", true },
		{ "main.tscn", "*.tres", false },
		{ "abc", "a?c", true },
		{ "abc", "a?", false },
		{ "", "*", true },
		{ "", "", true },
		{ "a", "", false },
		{ "abcabd", "*ab?", true },
		{ "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "a*a*a*a*a*a*a*a*a*a*a*b", false }, // Must not take exponential time.
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).match(c.pattern), c.match) << c.text << " ~ " << c.pattern;
	}
	EXPECT_TRUE(String("Main.TSCN").matchn("*.tscn"));
	EXPECT_FALSE(String("Main.TSCN").match("*.tscn"));
}

TEST(StringTest, SimilarityAndBigrams) {
	EXPECT_EQ(joined(String("abc").bigrams()), "[ab|bc]");
	EXPECT_TRUE(String("a").bigrams().empty());
	EXPECT_EQ(String("same").similarity("same"), 1.0f);
	// Texts of one character have no bigrams, so the formula would divide zero by zero; the result
	// is defined as 0.
	EXPECT_EQ(String("a").similarity("b"), 0.0f);
	EXPECT_EQ(String("abcd").similarity("wxyz"), 0.0f);
	EXPECT_FLOAT_EQ(String("night").similarity("nacht"), 0.25f); // ht in common: 2*1/(4+4).
	// Repeated bigrams count as many times as both sides have them.
	EXPECT_FLOAT_EQ(String("aaaa").similarity("aa"), 0.5f); // 2*1/(3+1).
}

/* Escapes */

TEST(StringTest, CEscapesBothWays) {
	struct Case {
		const char *raw;
		const char *escaped;
	};
	const Case cases[] = {
		{ "plain", "plain" },
		{ "a\\b", "a\\\\b" },
		{ "\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v" },
		{ "'?\"", "\\'\\?\\\"" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.escaped);
		EXPECT_EQ(String(c.raw).c_escape(), c.escaped);
		EXPECT_EQ(String(c.escaped).c_unescape(), c.raw);
	}
	EXPECT_EQ(String("\\u00e9\\u12").c_unescape(), String(U"\u00E9\\u12"));
	EXPECT_EQ(String("\\q\\").c_unescape(), "\\q\\"); // Unknown and dangling escapes stay.
	// The multiline form leaves line breaks alone and escapes only quotes and backslashes here.
	EXPECT_EQ(String("a\"b\\c\n").c_escape_multiline(), "a\\\"b\\\\c\n");
}

TEST(StringTest, JsonXmlAndUrlEscapes) {
	EXPECT_EQ(String("a\"b\\c\n\t\x01").json_escape(), "a\\\"b\\\\c\\n\\t\\u0001");
	EXPECT_EQ(String("<a href=\"x\">&'</a>").xml_escape(), "&lt;a href=\"x\"&gt;&amp;'&lt;/a&gt;");
	// Quotes are escaped only when asked for; the call above leaves them as they are.
	EXPECT_EQ(String("\"'").xml_escape(true), "&quot;&apos;");
	EXPECT_EQ(String("&lt;&gt;&amp;&quot;&apos;&#65;&#x42;").xml_unescape(), "<>&\"'AB");
	EXPECT_EQ(String("&unknown; & &#; &#x;").xml_unescape(), "&unknown; & &#; &#x;");

	String text = String(U"a b/\u00E9?=&~");
	// Escaping works on the UTF-8 bytes and not on code points, so U+00E9 becomes the two groups
	// %C3 and %A9. The "/" is escaped too, so a whole path can't be passed through without losing
	// its separators.
	EXPECT_EQ(text.http_escape(), "a%20b%2F%C3%A9%3F%3D%26~");
	EXPECT_EQ(text.percent_encode(), text.http_escape());
	EXPECT_EQ(text.http_escape().http_unescape(), text);
	EXPECT_EQ(text.percent_encode().percent_decode(), text);
	EXPECT_EQ(String("100%").percent_decode(), "100%");
	// A "%" without two hex digits behind it is copied through unchanged.
	EXPECT_EQ(String("%zz%4").http_unescape(), "%zz%4");
	EXPECT_EQ(String(U"\u00E9%20").http_unescape(), String(U"\u00E9 ")); // Decoded text stays decoded.
	EXPECT_EQ(String("%FF").http_unescape(), "\xFF"); // Not UTF-8: the bytes stay as Latin-1.
}

/* Digests */

TEST(StringTest, DigestsOfUtf8) {
	// The well-known MD5 of zero bytes: the terminator must not be hashed along with the text.
	EXPECT_EQ(String("").md5_text(), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(String("abc").md5_text(), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(String("abc").sha1_text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(String("abc").sha256_text(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	Vector<uint8_t> md5 = String("abc").md5_buffer();
	// Has to stop the test on failure, because String::md5() below gets only a pointer and no
	// length, and it reads 16 bytes.
	ASSERT_EQ(md5.size(), 16);
	EXPECT_EQ(String::md5(md5.ptr()), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(String("abc").sha1_buffer().size(), 20);
	EXPECT_EQ(String::hex_encode_buffer(String("abc").sha256_buffer().ptr(), 32), String("abc").sha256_text());
	// The digest is of the UTF-8 bytes: U+00E9 is C3 A9.
	const uint8_t e_acute[] = { 0xC3, 0xA9 };
	String via_bytes;
	via_bytes.parse_utf8((const char *)e_acute, 2);
	EXPECT_EQ(via_bytes.sha256_text(), String(U"\u00E9").sha256_text());
}

/* UTF-8 */

// Decodes exactly p_bytes from a heap block of that size, so that reading
// one byte too far shows under the address sanitizer.
static bool decode_exact(const std::vector<uint8_t> &p_bytes, String &r_out) {
	// malloc(0) may return null, and parse_utf8() reports a null pointer as a failure, so empty
	// input still gets a block of one byte.
	char *block = (char *)malloc(p_bytes.empty() ? 1 : p_bytes.size());
	if (!p_bytes.empty()) {
		memcpy(block, p_bytes.data(), p_bytes.size());
	}
	// The result is true on failure. Callers therefore expect false for well-formed input.
	bool failed = r_out.parse_utf8(block, (int)p_bytes.size());
	free(block);
	return failed;
}

TEST(StringTest, Utf8RoundTrip) {
	struct Case {
		const char32_t *text;
		std::vector<uint8_t> bytes;
	};
	// The rows sit on the edges of the encoded lengths: U+07FF is the last code point of two
	// bytes, U+0800 the first of three, U+FFFF the last of three and U+10000 the first of four.
	// U+20AC splits into the bits 0010, 000010 and 101100, which give E2 82 AC.
	const Case cases[] = {
		{ U"A", { 0x41 } },
		{ U"\u00E9", { 0xC3, 0xA9 } },
		{ U"\u07FF", { 0xDF, 0xBF } },
		{ U"\u0800", { 0xE0, 0xA0, 0x80 } },
		{ U"\u20AC", { 0xE2, 0x82, 0xAC } },
		{ U"\uFFFF", { 0xEF, 0xBF, 0xBF } },
		{ U"\U00010000", { 0xF0, 0x90, 0x80, 0x80 } },
		{ U"\U0010FFFF", { 0xF4, 0x8F, 0xBF, 0xBF } },
		{ U"a\u00E9\u20AC\U0001F600z", { 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z' } },
	};
	for (const Case &c : cases) {
		String s = c.text;
		CharString cs = s.utf8();
		SCOPED_TRACE(cs.get_data());
		ASSERT_EQ(cs.length(), (int)c.bytes.size());
		EXPECT_EQ(memcmp(cs.get_data(), c.bytes.data(), c.bytes.size()), 0);
		EXPECT_EQ(cs.get_data()[cs.length()], 0);
		EXPECT_EQ(s.utf8_byte_length(), (int)c.bytes.size());
		String back;
		EXPECT_FALSE(decode_exact(c.bytes, back));
		EXPECT_EQ(back, s);
		EXPECT_EQ(String::utf8(cs.get_data()), s);
	}
	// Code points past U+FFFF the encoder still writes in the long forms,
	// and they read back.
	String big;
	big += (char32_t)0x7FFFFFFF;
	CharString cs = big.utf8();
	// The six-byte form holds 31 bits: one in the lead byte and six in each of the five that
	// follow. With all bits set the lead byte is FD.
	ASSERT_EQ(cs.length(), 6);
	EXPECT_EQ((uint8_t)cs[0], 0xFD);
	EXPECT_EQ(String::utf8(cs.get_data()), big);
	// Past 0x7FFFFFFF there is no form at all: the replacement character stands in.
	String beyond;
	beyond += (char32_t)0x80000000u;
	EXPECT_STREQ(beyond.utf8().get_data(), "\xEF\xBF\xBD");
	EXPECT_EQ(beyond.utf8_byte_length(), 3);
}

TEST(StringTest, Utf8ByteOrderMarkAndLimits) {
	String s;
	// The byte order mark EF BB BF is dropped and does not become a character. On its own it gives
	// empty text and counts as success.
	EXPECT_FALSE(decode_exact({ 0xEF, 0xBB, 0xBF, 'h', 'i' }, s));
	EXPECT_EQ(s, "hi");
	EXPECT_FALSE(decode_exact({ 0xEF, 0xBB, 0xBF }, s));
	EXPECT_TRUE(s.is_empty());
	EXPECT_FALSE(s.parse_utf8("\xEF\xBB\xBFx"));
	EXPECT_EQ(s, "x");
	EXPECT_FALSE(decode_exact({}, s));
	EXPECT_TRUE(s.is_empty());
	// A given length stops early; so does a zero byte inside it.
	EXPECT_FALSE(s.parse_utf8("abcdef", 3));
	EXPECT_EQ(s, "abc");
	EXPECT_FALSE(decode_exact({ 'a', 0, 'b' }, s));
	EXPECT_EQ(s, "a");
	EXPECT_TRUE(s.parse_utf8(nullptr));
	CharString ascii = String(U"a\u00E9\u65E5").ascii();
	// Without the argument everything outside ASCII turns into "?". Passing true keeps characters
	// up to U+00FF as single bytes, so only U+65E5 is replaced.
	EXPECT_STREQ(ascii.get_data(), "a??");
	EXPECT_STREQ(String(U"a\u00E9\u65E5").ascii(true).get_data(), "a\xE9?");
}

TEST(StringTest, Utf8MalformedInputIsReportedWithoutOverRead) {
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *reason;
	};
	// An overlong form spells a character in more bytes than it needs: C0 AF and E0 80 AF both
	// carry the bits of "/", which is 2F. The decoder must refuse them, or one character could
	// hide behind several spellings. A zero byte ends the text even inside a sequence, so that row
	// gets the same reason as a truncated one.
	const Case cases[] = {
		{ "truncated two-byte", { 'a', 0xC3 }, "no space left" },
		{ "truncated three-byte", { 0xE2, 0x82 }, "no space left" },
		{ "truncated four-byte", { 0xF0, 0x9F, 0x98 }, "no space left" },
		{ "zero inside a sequence", { 0xE2, 0x00, 0xAC }, "no space left" },
		{ "overlong two-byte slash", { 0xC0, 0xAF }, "overlong rejected" },
		{ "overlong two-byte C1", { 0xC1, 0xBF }, "overlong rejected" },
		{ "overlong three-byte slash", { 0xE0, 0x80, 0xAF }, "invalid utf8 overlong" },
		{ "overlong three-byte letter", { 0xE0, 0x81, 0x81 }, "invalid utf8 overlong" },
		{ "overlong three-byte U+07FF", { 0xE0, 0x9F, 0xBF }, "invalid utf8 overlong" },
		{ "overlong four-byte", { 0xF0, 0x8F, 0xBF, 0xBF }, "invalid utf8 overlong" },
		{ "stray continuation first", { 0x80, 'a' }, "invalid skip" },
		{ "stray continuation later", { 'a', 0xBF }, "invalid skip" },
		{ "missing continuation", { 0xC3, 'A' }, "invalid utf8" },
		{ "missing third byte", { 0xE2, 0x82, 'x' }, "invalid utf8" },
		{ "lead FE", { 0xFE }, "invalid skip" },
		{ "lead FF", { 0xFF, 0xFF }, "invalid skip" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PrintCapture printed;
		// Starts with old content so that the emptiness check below proves a failed decode clears
		// the string.
		String s = "old";
		EXPECT_TRUE(decode_exact(c.bytes, s));
		EXPECT_TRUE(s.is_empty());
		// Decoding ends at the first error: FF FF has two bad bytes but gives a single line.
		ASSERT_EQ(printed.lines.size(), 1u);
		EXPECT_EQ(printed.lines[0], std::string("Unicode error: ") + c.reason);
	}
}

TEST(StringTest, Utf8SurrogatesAndBeyondUnicodeDecodeAsWritten) {
	// The decoder checks structure, not the code point range: surrogates and
	// values past U+10FFFF come back as the code points they spell, and
	// encode back to the same bytes.
	struct Case {
		std::vector<uint8_t> bytes;
		char32_t cp;
	};
	// ED A0 80 carries the bits 1101, 100000 and 000000, which is D800. The last two rows use the
	// five- and six-byte forms.
	const Case cases[] = {
		{ { 0xED, 0xA0, 0x80 }, 0xD800 },
		{ { 0xED, 0xBF, 0xBF }, 0xDFFF },
		{ { 0xF4, 0x90, 0x80, 0x80 }, 0x110000 },
		{ { 0xF7, 0xBF, 0xBF, 0xBF }, 0x1FFFFF },
		{ { 0xF8, 0x88, 0x80, 0x80, 0x80 }, 0x200000 },
		{ { 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }, 0x7FFFFFFF },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE((uint32_t)c.cp);
		PrintCapture printed;
		String s;
		EXPECT_FALSE(decode_exact(c.bytes, s));
		ASSERT_EQ(s.length(), 1);
		EXPECT_EQ((uint32_t)s[0], (uint32_t)c.cp);
		CharString cs = s.utf8();
		ASSERT_EQ(cs.length(), (int)c.bytes.size());
		EXPECT_EQ(memcmp(cs.get_data(), c.bytes.data(), c.bytes.size()), 0);
		EXPECT_TRUE(printed.lines.empty());
	}
	// Truncated forms of the long sequences still fail cleanly.
	String s;
	EXPECT_TRUE(decode_exact({ 0xFD, 0xBF, 0xBF, 0xBF, 0xBF }, s));
}

TEST(StringTest, Utf8LongTextAtEveryAlignment) {
	// Long ASCII runs take the 16-byte paths; put one multi-byte character,
	// one zero byte or one bad byte at every offset around the block edges.
	const std::string ascii(48, 'k');
	for (int at = 0; at < 48; at++) {
		SCOPED_TRACE(at);
		std::string text = ascii;
		// One byte is replaced by three, so the text is 50 bytes long but still 48 characters. At
		// offsets 14 and 15 the sequence crosses the first 16-byte edge.
		text.replace(at, 1, "\xE2\x82\xAC");
		String s = String::utf8(text.c_str());
		ASSERT_EQ(s.length(), 48);
		EXPECT_EQ(s[at], U'\u20AC');
		EXPECT_EQ(std::string(s.utf8().get_data()), text);

		// The zero ends the text without an error, so the length equals its offset, down to 0 when
		// it comes first.
		std::vector<uint8_t> zeroed(ascii.begin(), ascii.end());
		zeroed[at] = 0;
		String cut;
		EXPECT_FALSE(decode_exact(zeroed, cut));
		EXPECT_EQ(cut.length(), at);

		// 80 can only continue a sequence, so on its own it is an error at whatever offset it
		// stands.
		std::vector<uint8_t> broken(ascii.begin(), ascii.end());
		broken[at] = 0x80;
		PrintCapture printed;
		String bad;
		EXPECT_TRUE(decode_exact(broken, bad));
		ASSERT_EQ(printed.lines.size(), 1u);
		EXPECT_EQ(printed.lines[0], "Unicode error: invalid skip");
	}
}

TEST(StringTest, OperationsLeakNothing) {
	// Taken before the inner scope opens and compared after it closes; by then the strings and
	// vectors made in between are destroyed, so any block still alive is a leak.
	uint64_t before = Memory::get_live_blocks();
	{
		String s = String("a,b,c").split(",")[1] + String::num(1.5) + itos(3);
		s = s.replace("b", "xyz").to_upper().c_escape().http_escape();
		CharString cs = s.utf8();
		String back = String::utf8(cs.get_data());
		EXPECT_EQ(back, s);
		Vector<String> parts = String("x y z").split_spaces();
		EXPECT_EQ(String("-").join(parts), "x-y-z");
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

// Appending: a text of any length built one piece at a time holds at most a
// third more than its cells (its block grows by 1.5 and 2 in turn), and a
// short number text takes a separator and more in place, without a new block.
TEST(StringTest, AppendsGrowInPlaceAndKeepTheBlockClose) {
	for (int len : { 1, 7, 40, 100, 645, 2584, 10000 }) {
		SCOPED_TRACE(len);
		const uint64_t before = Memory::get_mem_usage();
		String s;
		for (int i = 0; i < len; i++) {
			s += (char32_t)('a' + i % 26);
		}
		ASSERT_EQ(s.length(), len);
		const uint64_t used = Memory::get_mem_usage() - before;
		const uint64_t cells_bytes = (uint64_t)(len + 1) * sizeof(char32_t) + 8; // with the buffer's own header
		EXPECT_GE(used, cells_bytes);
		// For 10000 characters the cells take 10001 * 4 + 8 = 40012 bytes, and up to 53357 are
		// allowed. The floor of 40 matters for very short texts: one character needs 16 bytes, and
		// the formula alone would allow only 29.
		EXPECT_LE(used, std::max<uint64_t>(40, cells_bytes * 4 / 3 + 8));
	}
	String number = itos(123);
	const char32_t *cells = number.ptr();
	const uint64_t blocks = Memory::get_live_blocks();
	number += ",";
	number += String("45");
	EXPECT_EQ(number, "123,45");
	// The address and the block count are both checked, because a block that moved and was then
	// freed would leave the count unchanged.
	EXPECT_EQ(number.ptr(), cells);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}
