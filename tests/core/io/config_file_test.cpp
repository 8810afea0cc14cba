// ConfigFile: the store's rules (null erases, defaults, order kept), parsing
// from text and files with its error report, and save/load round trips.
#include "core/io/config_file.h"
#include "tests/core/file_test_utils.h"
#include "tests/core/variant/variant_test_utils.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using file_test::ErrorCapture;

// Flattens the whole store into one string, so a single comparison checks which sections and keys
// exist and in what order. Sections b (keys z, x) and a (key y) come out as "[b] z x;[a] y;", and
// a section with no keys would still show as "[s];". Values are left out, so tests compare them
// separately.
std::string keys_of(const Ref<ConfigFile> &p_cf) {
	std::string out;
	List<String> sections;
	p_cf->get_sections(&sections);
	for (const List<String>::Element *S = sections.front(); S; S = S->next()) {
		out += "[" + std_str(S->get()) + "]";
		List<String> keys;
		p_cf->get_section_keys(S->get(), &keys);
		for (const List<String>::Element *K = keys.front(); K; K = K->next()) {
			out += " " + std_str(K->get());
		}
		out += ";";
	}
	return out;
}

// A default-built Ref holds no object; instance() creates the ConfigFile, so it must run before
// any call through cf.
Ref<ConfigFile> make() {
	Ref<ConfigFile> cf;
	cf.instance();
	return cf;
}

TEST(ConfigFileTest, KeepsSectionsAndKeysInInsertionOrder) {
	Ref<ConfigFile> cf = make();
	cf->set_value("b", "z", 1);
	cf->set_value("a", "y", 2);
	cf->set_value("b", "x", 3);
	cf->set_value("b", "z", 4); // Overwriting keeps the key's place.
	// Section b was set first, so it leads although a was touched before b's second key. Listings
	// follow first insertion and are not sorted.
	EXPECT_EQ(keys_of(cf), "[b] z x;[a] y;");
	EXPECT_EQ(cf->get_value("b", "z"), Variant(4));
	EXPECT_TRUE(cf->has_section("a"));
	EXPECT_TRUE(cf->has_section_key("b", "x"));
	EXPECT_FALSE(cf->has_section_key("a", "x"));
	EXPECT_FALSE(cf->has_section_key("c", "x"));

	// Null erases the key, then the section once it is empty.
	cf->set_value("b", "z", Variant());
	EXPECT_EQ(keys_of(cf), "[b] x;[a] y;");
	// y is a's only key, so erasing it must take the section away as well.
	cf->set_value("a", "y", Variant());
	EXPECT_FALSE(cf->has_section("a"));
	// Erasing from a section that does not exist must not create it as a side effect.
	cf->set_value("missing", "k", Variant());
	EXPECT_FALSE(cf->has_section("missing"));
	// A section that comes back goes last.
	cf->set_value("a", "y", 5);
	EXPECT_EQ(keys_of(cf), "[b] x;[a] y;");
}

TEST(ConfigFileTest, ReportsMissingSectionsAndKeys) {
	Ref<ConfigFile> cf = make();
	cf->set_value("s", "k", "v");
	ErrorCapture errors;

	// A default that is not null makes a miss an ordinary result: it is returned and nothing is
	// reported. Only when the default is null, as in the call without one below, is the miss
	// reported as an error.
	EXPECT_EQ(cf->get_value("s", "nope", 7), Variant(7));
	EXPECT_EQ(cf->get_value("nope", "k", "d"), Variant("d"));
	EXPECT_TRUE(errors.errors.empty());
	EXPECT_EQ(cf->get_value("s", "nope"), Variant());
	EXPECT_TRUE(errors.has_error("Condition \"p_default.get_type() == Variant::NIL\" is true. Returned: Variant()"));

	List<String> keys;
	cf->get_section_keys("nope", &keys);
	EXPECT_TRUE(keys.empty());
	cf->erase_section("nope");
	cf->erase_section_key("nope", "k");
	// One error comes from the get_value call without a default, then one each from
	// get_section_keys, erase_section and erase_section_key. Index 1 is therefore the key listing
	// and index 3 the key erase. The lookups with defaults added none.
	EXPECT_EQ(errors.errors.size(), 4u);
	EXPECT_EQ(errors.errors[1], "Condition \"!values.has(p_section)\" is true.");
	EXPECT_EQ(errors.errors[3], "Condition \"!values.has(p_section)\" is true.");
	// Here the section exists, so the section check passes and the key check is the one that
	// reports.
	cf->erase_section_key("s", "nope");
	EXPECT_EQ(errors.errors.back(), "Condition \"!values[p_section].has(p_key)\" is true.");

	// erase_section_key leaves the section in place when its last key goes, unlike set_value with
	// null, which drops an emptied section. Callers who want it gone must erase the section too.
	cf->erase_section_key("s", "k");
	EXPECT_TRUE(cf->has_section("s"));
	EXPECT_FALSE(cf->has_section_key("s", "k"));
	cf->erase_section("s");
	EXPECT_FALSE(cf->has_section("s"));
}

TEST(ConfigFileTest, ParsesSectionsAndAssignments) {
	Ref<ConfigFile> cf = make();
	// Set before parsing to show that parse adds to the values already held and does not clear
	// them.
	cf->set_value("keep", "old", 1);
	ASSERT_EQ(cf->parse("; comment\n"
						"top=\"before any section\"\n"
						"[  first  ]\n"
						"my key = 1\n"
						"\"my key\" = 2\n"
						"list=[ 1, 2 ]\n"
						"[second]\n"
						"v = Vector2( 1, 2 ) ; trailing comment\n"
						"gone = null\n"),
			OK);
	// The rules for names show here: spaces around a section name are trimmed, spaces inside an
	// unquoted key are dropped (my key becomes mykey), and a quoted key keeps them, so the two are
	// separate entries. Assignments before any header go to the section with the empty name. A
	// null assignment leaves no key behind.
	EXPECT_EQ(keys_of(cf), "[keep] old;[] top;[first] mykey my key list;[second] v;");
	EXPECT_EQ(cf->get_value("", "top"), Variant("before any section"));
	EXPECT_EQ(cf->get_value("first", "mykey"), Variant(1));
	EXPECT_EQ(cf->get_value("first", "my key"), Variant(2));
	EXPECT_EQ(cf->get_value("second", "v"), Variant(Vector2(1, 2)));
}

TEST(ConfigFileTest, ParseErrorsNameThePathAndLineAndKeepWhatWasRead) {
	struct Case {
		const char *text;
		Error err;
		const char *report;
	};
	// The reported number matches the newlines read before the failure. In the first case the bad
	// array follows two newlines, giving 2; the unterminated string in the second swallows the
	// final newline too, giving 3. The error code depends on what was being read: running out of
	// input gives a different code inside a tag, a dictionary or a quoted key.
	const Case cases[] = {
		{ "a=1\n[s]\nb=[1 2]\n", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:2: Expected ','." },
		{ "a=1\n\nb=\"open\n", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:3: Unterminated String." },
		{ "a=1\n[s\n", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:2: Unexpected EOF while parsing simple tag." },
		{ "a=1\nb={\n", ERR_FILE_CORRUPT, "ConfigFile parse error at <string>:2: Unexpected End of File while parsing dictionary." },
		{ "a=1\n\"key\n", ERR_INVALID_DATA, "ConfigFile parse error at <string>:2: Error reading quoted string." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Ref<ConfigFile> cf = make();
		ErrorCapture errors;
		EXPECT_EQ(cf->parse(c.text), c.err);
		// A failed parse reports exactly once. This is an ASSERT because the next line indexes the
		// list.
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0], c.report);
		// Entries read before the error stay in the store; a failed parse is not rolled back.
		EXPECT_EQ(cf->get_value("", "a"), Variant(1));
	}
}

TEST(ConfigFileTest, SavesInOrderAndLoadsBack) {
	file_test::install_unix_access();
	file_test::TempDir dir;
	const String path = String::utf8((dir / "settings.cfg").c_str());

	Ref<ConfigFile> cf = make();
	cf->set_value("display", "width", 1024);
	cf->set_value("display", "scale", 1.5);
	cf->set_value("audio", "name", "a \"quoted\" \\ name");
	// Overwrites width after other keys were added, so the saved text must show 800 still ahead of
	// scale.
	cf->set_value("display", "width", 800);
	cf->set_value("odd keys", "my key", 1);
	// These keys hold characters the parser would otherwise take as syntax: a space, an equals
	// sign, a comment mark and a section bracket. They must be saved in quotes to read back as the
	// same key, while the accented key needs none and is written as plain UTF-8.
	cf->set_value("odd keys", "a=b", 2);
	cf->set_value("odd keys", "semi;colon", 3);
	cf->set_value("odd keys", "[bracket", 4);
	cf->set_value("odd keys", String::utf8("caf\xC3\xA9"), 5);
	ASSERT_EQ(cf->save(path), OK);
	// Compares the exact bytes, so the layout is fixed too: a blank line after each header and
	// between sections, but none after the last one.
	EXPECT_EQ(file_test::read_raw(dir / "settings.cfg"),
			"[display]\n\nwidth=800\nscale=1.5\n\n"
			"[audio]\n\nname=\"a \\\"quoted\\\" \\\\ name\"\n\n"
			"[odd keys]\n\n\"my key\"=1\n\"a=b\"=2\n\"semi;colon\"=3\n\"[bracket\"=4\ncaf\xC3\xA9=5\n");

	Ref<ConfigFile> back = make();
	ASSERT_EQ(back->load(path), OK);
	EXPECT_EQ(keys_of(back), keys_of(cf));
	List<String> sections;
	cf->get_sections(&sections);
	for (const List<String>::Element *S = sections.front(); S; S = S->next()) {
		List<String> keys;
		cf->get_section_keys(S->get(), &keys);
		for (const List<String>::Element *K = keys.front(); K; K = K->next()) {
			EXPECT_EQ(back->get_value(S->get(), K->get()), cf->get_value(S->get(), K->get())) << std_str(K->get());
		}
	}

	// Keys outside any section are written first, where they read back.
	Ref<ConfigFile> unnamed = make();
	unnamed->set_value("a", "x", 1);
	// Set after section a on purpose, so the file can lead with top only if save moves the unnamed
	// section to the front.
	unnamed->set_value("", "top", 2);
	ASSERT_EQ(unnamed->save(path), OK);
	EXPECT_EQ(file_test::read_raw(dir / "settings.cfg"), "[]\n\ntop=2\n\n[a]\n\nx=1\n");
	Ref<ConfigFile> unnamed_back = make();
	ASSERT_EQ(unnamed_back->load(path), OK);
	EXPECT_EQ(unnamed_back->get_value("", "top"), Variant(2));
	EXPECT_EQ(unnamed_back->get_value("a", "x"), Variant(1));
	EXPECT_FALSE(unnamed_back->has_section_key("a", "top"));

	EXPECT_EQ(make()->load(String::utf8((dir / "missing.cfg").c_str())), ERR_FILE_NOT_FOUND);
	// Only failure is required here, not a particular code.
	EXPECT_NE(cf->save(String::utf8((dir / "no/such/dir/x.cfg").c_str())), OK);
}

TEST(ConfigFileTest, LoadReportsErrorsWithTheFilePath) {
	file_test::install_unix_access();
	file_test::TempDir dir;
	// The bad constructor is on the third line, after two newlines, so the report below says 2.
	// The file's path stands where parse prints <string>.
	file_test::write_raw(dir / "bad.cfg", "[s]\nok=1\nbad=Vector2(1)\n");
	const String path = String::utf8((dir / "bad.cfg").c_str());
	Ref<ConfigFile> cf = make();
	ErrorCapture errors;
	EXPECT_EQ(cf->load(path), ERR_PARSE_ERROR);
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "ConfigFile parse error at " + std_str(path) + ":2: Expected 2 arguments for constructor.");
	EXPECT_EQ(cf->get_value("s", "ok"), Variant(1));
}

// Builds a 32-byte key of consecutive values, the length AES-256 takes. key_bytes(1) holds 1 to 32
// and key_bytes(2) holds 2 to 33, so the two differ at each position.
PoolVector<uint8_t> key_bytes(uint8_t p_first) {
	PoolVector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		key.push_back((uint8_t)(p_first + i));
	}
	return key;
}

// The encrypted forms store the same text, sealed; a wrong key or password
// fails without touching the values held, and reads back nothing.
TEST(ConfigFileTest, EncryptedFilesRoundTripAndRefuseWrongKeys) {
	file_test::install_unix_access();
	file_test::TempDir dir;
	const String keyed = String::utf8((dir / "keyed.cfg").c_str());
	const String passed = String::utf8((dir / "passed.cfg").c_str());
	Ref<ConfigFile> cf = make();
	cf->set_value("player", "name", "Ada");
	cf->set_value("player", "score", 42);

	ASSERT_EQ(cf->save_encrypted(keyed, key_bytes(1)), OK);
	// Through the class registry, as scripts call it.
	ASSERT_EQ(int(cf->call("save_encrypted_pass", passed, "secret")), int(OK));
	const std::string sealed = file_test::read_raw(dir / "keyed.cfg");
	EXPECT_EQ(sealed.substr(0, 4), "ZVEC");
	EXPECT_EQ(sealed.find("Ada"), std::string::npos);

	Ref<ConfigFile> back = make();
	ASSERT_EQ(back->load_encrypted(keyed, key_bytes(1)), OK);
	ASSERT_EQ(int(back->call("load_encrypted_pass", passed, "secret")), int(OK));
	EXPECT_EQ(keys_of(back), "[player] name score;");
	EXPECT_EQ(back->get_value("player", "name"), Variant("Ada"));
	EXPECT_EQ(back->get_value("player", "score"), Variant(42));

	Ref<ConfigFile> wrong = make();
	// A value held before the failing loads; the listing after them must still be exactly this
	// one.
	wrong->set_value("kept", "k", 1);
	{
		ErrorCapture errors;
		EXPECT_EQ(wrong->load_encrypted(keyed, key_bytes(2)), ERR_FILE_CORRUPT);
		// Differs from the real password only in the case of one letter, which is enough to give
		// another key.
		EXPECT_EQ(wrong->load_encrypted_pass(passed, "Secret"), ERR_FILE_CORRUPT);
		// An empty key is rejected for its length, hence a parameter error and not the
		// corrupt-file error that a wrong key of the right length gives.
		EXPECT_EQ(wrong->load_encrypted(keyed, PoolVector<uint8_t>()), ERR_INVALID_PARAMETER);
		// A plain file is not an encrypted one.
		EXPECT_EQ(wrong->save(String::utf8((dir / "plain.cfg").c_str())), OK);
		EXPECT_EQ(wrong->load_encrypted_pass(String::utf8((dir / "plain.cfg").c_str()), "secret"), ERR_FILE_UNRECOGNIZED);
	}
	EXPECT_EQ(keys_of(wrong), "[kept] k;");
	EXPECT_EQ(make()->load_encrypted_pass(String::utf8((dir / "missing.cfg").c_str()), "secret"), ERR_FILE_NOT_FOUND);
}

// A save that cannot finish leaves the file on disk as it was: the text is
// made whole, and the key checked, before the file is opened.
TEST(ConfigFileTest, FailedSavesLeaveTheFileAsItWas) {
	file_test::install_unix_access();
	file_test::TempDir dir;
	const std::string host = dir / "keep.cfg";
	const String path = String::utf8(host.c_str());
	file_test::write_raw(host, "[old]\n\nv=1\n");

	Ref<ConfigFile> cf = make();
	cf->set_value("a", "first", 1);
	Array self_holding;
	// The array now contains itself, so it can never be written out in full. This is what makes
	// both saves below fail.
	self_holding.push_back(self_holding);
	cf->set_value("a", "loop", self_holding);
	// The entry that cannot be written sits between good ones. Writing straight to disk would have
	// replaced the old text with a/first before reaching the loop.
	cf->set_value("b", "last", 2);
	{
		ErrorCapture errors;
		EXPECT_NE(cf->save(path), OK);
		EXPECT_NE(cf->save_encrypted_pass(path, "secret"), OK);
	}
	EXPECT_EQ(file_test::read_raw(host), "[old]\n\nv=1\n");

	Ref<ConfigFile> good = make();
	good->set_value("a", "first", 1);
	{
		ErrorCapture errors;
		// The cut-down key is shorter than the 32 bytes required, so the save must stop before
		// opening the path for writing.
		EXPECT_EQ(good->save_encrypted(path, key_bytes(0).subarray(0, 15)), ERR_INVALID_PARAMETER);
	}
	EXPECT_EQ(file_test::read_raw(host), "[old]\n\nv=1\n");
	self_holding.clear(); // Breaks the cycle so the array is freed.
}

} // namespace
