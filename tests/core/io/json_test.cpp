// JSON: reading with its error texts and lines, the depth bound, writing
// with its number, key and fallback rules, and containers that hold
// themselves.
#include "core/io/json.h"

#include "core/io/variant_parser.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Containers are compared by their VariantWriter text, which covers nested contents and does not
// rely on the JSON writer under test. EXPECT_ is used because ASSERT_ cannot return from a
// function that gives back a value.
String text_form(const Variant &p_value) {
	String text;
	EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
	return text;
}

Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

} // namespace

TEST(JSONTest, ReadsValuesWithTheirTypes) {
	struct Case {
		const char *json;
		Variant expected;
	};
	Dictionary obj;
	obj["a"] = 1.0;
	obj["b"] = array_of({ "x", Variant(), false });
	const Case cases[] = {
		{ "1", 1.0 }, // every number is a float
		{ "-0.5e2", -50.0 },
		{ " \t\r\n 12.25 ", 12.25 },
		{ "1E3", 1000.0 },
		{ "true", true },
		{ "false", false },
		{ "null", Variant() },
		{ "\"a\\\"b\\\\c\\/d\\n\\t\\b\\f\\r\"", "a\"b\\c/d\n\t\b\f\r" },
		{ "\"\\u00e9\\ud83d\\ude00\"", String(U"\u00e9\U0001F600") },
		{ "\"\\ud800x\"", String(U"\xD800x") }, // a lone surrogate is kept
		{ "[]", Array() },
		{ "{}", Dictionary() },
		{ "{\"a\": 1, \"b\": [\"x\", null, false]}", obj },
		{ "[1] trailing", array_of({ 1.0 }) }, // only the first value is read
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.json);
		Variant value;
		String error;
		int line = -1;
		ASSERT_EQ(JSON::parse(c.json, value, error, line), OK) << std_str(error);
		// The type is checked apart from the text, so an integer 1 read for the text 1 would fail
		// even if both wrote alike.
		EXPECT_EQ(value.get_type(), c.expected.get_type());
		EXPECT_EQ(text_form(value), text_form(c.expected));
		EXPECT_EQ(error, "");
	}
}

// Lines count from 1, and newlines inside a string count too: the unclosed string holding a, b and
// c on separate lines is reported at 1 + 2 = 3, where the text ends.
TEST(JSONTest, InvalidTextsGiveTheirLineAndMessage) {
	struct Case {
		const char *json;
		int line;
		const char *error;
	};
	const Case cases[] = {
		{ "", 1, "Expected value, got EOF" },
		{ "[1, 2", 1, "Expected ','" },
		{ "\n\n[1 2]", 3, "Expected ','" },
		{ "[1,]", 1, "Expected value, got ']'" },
		{ "]", 1, "Expected value, got ']'" },
		{ ":", 1, "Expected value, got ':'" },
		{ "{", 1, "Expected key" },
		{ "{1: 2}", 1, "Expected key" },
		{ "{\"a\":1,}", 1, "Expected key" },
		{ "{\"a\" 1}", 1, "Expected ':'" },
		{ "{\"a\":1 \"b\":2}", 1, "Expected '}' or ','" },
		{ "{\"a\":1", 1, "Expected '}' or ','" },
		{ "tru", 1, "Expected 'true','false' or 'null', got 'tru'." },
		{ "[None]", 1, "Expected 'true','false' or 'null', got 'None'." },
		{ "\"abc", 1, "Unterminated String" },
		{ "\"a\nb\nc", 3, "Unterminated String" },
		{ "\"abc\\", 1, "Unterminated String" },
		{ "\"\\u12G4\"", 1, "Malformed hex constant in string" },
		{ "\"\\ud83d\\uZZZZ\"", 1, "Malformed hex constant in string" },
		{ "@", 1, "Unexpected character." },
		{ "-", 1, "Unexpected character." },
		{ "-x", 1, "Unexpected character." },
		{ "[1.5.3]", 1, "Unexpected character." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.json);
		Variant value;
		String error;
		// Starts at a value no case expects, so a parser that leaves the line unset fails the
		// check below.
		int line = -1;
		EXPECT_EQ(JSON::parse(c.json, value, error, line), ERR_PARSE_ERROR);
		EXPECT_EQ(line, c.line);
		EXPECT_EQ(error, c.error);
	}
}

TEST(JSONTest, NestingIsBoundedAtTheMaximumDepth) {
	// p_levels containers, one inside the other.
	struct Form {
		const char *open, *innermost, *close;
		// The innermost pair is itself one level, so both loops start at 1: text(1) is [] and
		// text(3) is [[ then [] then ]].
		std::string text(int p_levels) const {
			std::string s;
			for (int i = 1; i < p_levels; i++) {
				s += open;
			}
			s += innermost;
			for (int i = 1; i < p_levels; i++) {
				s += close;
			}
			return s;
		}
	};
	const Form forms[] = { { "[", "[]", "]" }, { "{\"k\":", "{}", "}" } };
	for (const Form &f : forms) {
		SCOPED_TRACE(f.innermost);
		Variant value;
		String error;
		int line = 0;
		EXPECT_EQ(JSON::parse(String::utf8(f.text(JSON::MAX_DEPTH).c_str()), value, error, line), OK) << std_str(error);
		// One level more than the accepted text above is the smallest that must fail. The texts
		// follow MAX_DEPTH but the message spells out 1024, so a change of the constant has to be
		// matched here.
		EXPECT_EQ(JSON::parse(String::utf8(f.text(JSON::MAX_DEPTH + 1).c_str()), value, error, line), ERR_PARSE_ERROR);
		EXPECT_EQ(error, "Nesting deeper than 1024 levels");
	}
	// Far deeper text stops at the bound instead of exhausting the stack.
	Variant value;
	String error;
	int line = 0;
	// These brackets are never closed, so the text is an error with or without a bound. What
	// matters is that the call returns at all.
	EXPECT_EQ(JSON::parse(String::utf8(std::string(200000, '[').c_str()), value, error, line), ERR_PARSE_ERROR);
}

TEST(JSONTest, WritesNumbersKeysAndFallbacks) {
	// Inserted as b, then a, so that sorted output and insertion order can be told apart below.
	Dictionary keys;
	keys["b"] = 1;
	keys["a"] = array_of({ true, Variant() });
	Dictionary odd_keys;
	odd_keys[2] = "two";
	odd_keys[Vector2(1, 2)] = 0.5;
	PoolIntArray ints;
	ASSERT_EQ(ints.resize(2), OK);
	ints.set(0, 3);
	ints.set(1, -4);
	PoolStringArray strings;
	ASSERT_EQ(strings.resize(1), OK);
	strings.set(0, "q\"");
	struct Case {
		Variant value;
		const char *json;
	};
	// The long integer is -(2^53 + 1), which a double cannot hold: written through a float it
	// would end in 992 instead of 993.
	const Case cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ 42, "42" },
		{ (int64_t)-9007199254740993LL, "-9007199254740993" }, // ints stay exact
		{ 1.0, "1" },
		{ 0.1, "0.1" },
		{ -2.5, "-2.5" },
		{ "a\"b\n", "\"a\\\"b\\n\"" },
		{ keys, "{\"a\":[true,null],\"b\":1}" },
		{ odd_keys, "{\"2\":\"two\",\"(1, 2)\":0.5}" }, // keys by their string form
		{ ints, "[3,-4]" },
		{ strings, "[\"q\\\"\"]" },
		{ Vector2(1, 2), "\"(1, 2)\"" },
		{ Color(1, 0, 0, 1), "\"1,0,0,1\"" },
		{ PoolByteArray(), "\"[PoolByteArray]\"" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.json);
		EXPECT_EQ(JSON::print(c.value), c.json);
	}
	// With an indent, each level adds one copy of it and a space follows the colon. Without one,
	// no whitespace is written.
	EXPECT_EQ(JSON::print(keys, "  "), "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}");
	// Passing false turns key sorting off, so b comes first, as inserted.
	EXPECT_EQ(JSON::print(keys, "", false), "{\"b\":1,\"a\":[true,null]}");
}

TEST(JSONTest, ContainersThatHoldThemselvesAreWrittenOnce) {
	Array a;
	a.push_back(1);
	// An Array variable is a handle to shared contents, so the second element is the array itself
	// and not a snapshot of it.
	a.push_back(a);
	Dictionary d;
	d["self"] = d;
	d["list"] = a;
	Array shared;
	shared.push_back(1);
	const Array twice = array_of({ shared, shared }); // repeated, but not nested
	// The outer array is written in full, and the placeholder stands where it would be entered
	// again. Only containers still being written count, which is why the repeated but finished one
	// in twice appears in full both times.
	EXPECT_EQ(JSON::print(a), "[1,[...]]");
	EXPECT_EQ(JSON::print(d), "{\"list\":[1,[...]],\"self\":{...}}");
	EXPECT_EQ(JSON::print(twice), "[[1],[1]]");
	// Emptying both breaks the loops, so neither container keeps itself alive.
	a.clear();
	d.clear();

	// A chain deeper than the reader accepts: the containers the reader
	// would take are written, the next one is the placeholder.
	Array root;
	Array tip = root;
	for (int i = 0; i < JSON::MAX_DEPTH + 50; i++) {
		Array next;
		tip.push_back(next);
		// The new tip shares its contents with the element just stored, so the next push_back
		// nests one level deeper inside root.
		tip = next;
	}
	const String text = JSON::print(root);
	// Each written container adds one opening bracket before the placeholder, which puts it at
	// index 1024. The same number of closing brackets and its own 5 characters give 2 * 1024 + 5 =
	// 2053.
	EXPECT_EQ(text.find("[...]"), JSON::MAX_DEPTH);
	EXPECT_EQ(text.length(), 2 * JSON::MAX_DEPTH + 5);
}

TEST(JSONTest, RoundTripsThroughText) {
	Dictionary inner;
	inner["n"] = -0.125;
	inner["s"] = String(U"tab\there \u00e9 \"q\" \\ /");
	inner["e"] = Array();
	Dictionary outer;
	// The numbers are all floats because the reader returns every number as one; an integer here
	// would come back with another type.
	outer["list"] = array_of({ 1.0, 1e300, -3.0, true, false, Variant(), inner });
	outer["empty"] = Dictionary();
	for (const String &indent : { String(), String("\t") }) {
		const String text = JSON::print(outer, indent);
		Variant back;
		String error;
		int line = 0;
		ASSERT_EQ(JSON::parse(text, back, error, line), OK) << std_str(text) << " " << std_str(error);
		EXPECT_EQ(JSON::print(back, indent), text);
		// Comparing through VariantWriter as well can show a difference that JSON::print() would
		// write the same way on both sides.
		EXPECT_EQ(text_form(back), text_form(outer));
	}
}
