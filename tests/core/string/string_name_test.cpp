// gtest and the engine both define FAIL(); the engine keeps its own.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/string/string_name.h"

#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

TEST(StringNameTest, SameTextIsOneEntry) {
	StringName a("player");
	String text = "pla";
	text += "yer";
	StringName b(text); // Made at a different time, from a String.
	StringName c(StaticCString::create("player"));
	StringName d("player", true);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, c);
	EXPECT_EQ(a, d);
	EXPECT_EQ(a.data_unique_pointer(), b.data_unique_pointer());
	EXPECT_EQ(a.hash(), String("player").hash());
	EXPECT_EQ(String(a), "player");
	EXPECT_NE(a, StringName("Player"));
}

TEST(StringNameTest, NonAsciiTextHashesTheSameFromEitherSource) {
	// The bytes of a C string are Latin-1 code points read unsigned, exactly
	// like String's own constructor and hash, so both routes find one entry.
	const char *latin1 = "caf\xE9_\xFF";
	int before = StringName::get_entry_count();
	StringName from_cstr(latin1);
	StringName from_static(latin1, true);
	StringName from_string(String(U"caf\u00E9_\u00FF"));
	EXPECT_EQ(from_cstr, from_string);
	EXPECT_EQ(from_static, from_string);
	EXPECT_EQ(from_cstr.hash(), String(U"caf\u00E9_\u00FF").hash());
	EXPECT_EQ(StringName::get_entry_count(), before + 1);
	EXPECT_EQ(String(from_static), String(U"caf\u00E9_\u00FF"));
}

TEST(StringNameTest, EmptyTextIsTheEmptyName) {
	StringName names[] = { StringName(""), StringName(String()), StringName((const char *)nullptr), StringName() };
	for (const StringName &n : names) {
		EXPECT_TRUE(n.is_empty());
		EXPECT_FALSE((bool)n);
		EXPECT_EQ(n.hash(), 0u);
		EXPECT_EQ(n.data_unique_pointer(), nullptr);
		EXPECT_EQ(String(n), "");
		EXPECT_TRUE(n == "");
		EXPECT_TRUE(n == String());
	}
	EXPECT_TRUE((bool)StringName("x"));
}

TEST(StringNameTest, StaticTextIsReferencedNotCopied) {
	static const char text[] = "string_name_test_static_text";
	static const char other[] = "string_name_test_copied_text";
	uint64_t before = Memory::get_live_blocks();
	{
		StringName s(text, true);
		EXPECT_EQ(Memory::get_live_blocks(), before + 1); // Only the entry.
		StringName t(other);
		EXPECT_EQ(Memory::get_live_blocks(), before + 3); // Entry plus its own copy of the text.
		EXPECT_EQ(s, text);
		EXPECT_EQ(t, other);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(StringNameTest, LastReferenceFreesTheEntry) {
	int before = StringName::get_entry_count();
	{
		StringName a("refcount_test_name");
		StringName b = a;
		StringName c;
		c = b;
		StringName d(std::move(b));
		EXPECT_TRUE(b.is_empty());
		StringName e;
		e = std::move(d);
		EXPECT_EQ(a, c);
		EXPECT_EQ(a, e);
		EXPECT_EQ(StringName::get_entry_count(), before + 1);
		a = StringName();
		c = a;
		EXPECT_EQ(StringName::get_entry_count(), before + 1); // e still holds it.
	}
	EXPECT_EQ(StringName::get_entry_count(), before);
}

TEST(StringNameTest, SearchFindsButNeverCreates) {
	int before = StringName::get_entry_count();
	EXPECT_TRUE(StringName::search("never_interned_name").is_empty());
	EXPECT_TRUE(StringName::search(String("never_interned_name")).is_empty());
	EXPECT_EQ(StringName::get_entry_count(), before);
	StringName made("interned_for_search");
	EXPECT_EQ(StringName::search("interned_for_search"), made);
	EXPECT_EQ(StringName::search(String("interned_for_search")), made);
}

TEST(StringNameTest, CollidingHashesStayDistinctThroughRelease) {
	// djb2 collides on these two-letter texts: 'a'*33+'B' == 'b'*33+'!' == '`'*33+'c'.
	ASSERT_EQ(String::hash("aB"), String::hash("b!"));
	ASSERT_EQ(String::hash("aB"), String::hash("`c"));
	int before = StringName::get_entry_count();
	StringName *x = znew(StringName("aB"));
	StringName *y = znew(StringName("b!"));
	StringName *z = znew(StringName("`c"));
	EXPECT_NE(*x, *y);
	EXPECT_NE(*y, *z);
	EXPECT_EQ(StringName::get_entry_count(), before + 3);
	// Release from the middle of the chain, then the head, then the tail.
	const void *xp = x->data_unique_pointer();
	const void *zp = z->data_unique_pointer();
	zdelete(y);
	EXPECT_EQ(StringName("aB").data_unique_pointer(), xp);
	EXPECT_EQ(StringName("`c").data_unique_pointer(), zp);
	zdelete(z);
	EXPECT_EQ(StringName("aB").data_unique_pointer(), xp);
	zdelete(x);
	EXPECT_EQ(StringName::get_entry_count(), before);
	EXPECT_EQ(String(StringName("b!")), "b!");
}

TEST(StringNameTest, ComparesWithTextAndSortsAlphabetically) {
	StringName n("beta");
	EXPECT_TRUE(n == "beta");
	EXPECT_TRUE(n != "bet");
	EXPECT_TRUE(n == String("beta"));
	EXPECT_TRUE(String("beta") == n);
	EXPECT_TRUE(String("alpha") != n);
	EXPECT_EQ(n.get_text(), "beta");

	std::vector<StringName> names = { StringName("gamma"), StringName(String("alpha")), StringName("beta", true), StringName() };
	std::sort(names.begin(), names.end(), StringName::AlphCompare());
	EXPECT_TRUE(names[0].is_empty());
	EXPECT_EQ(names[1], "alpha");
	EXPECT_EQ(names[2], "beta");
	EXPECT_EQ(names[3], "gamma");
}

TEST(StringNameTest, ConcurrentInterningAgreesOnEntries) {
	const int kShared = 32;
	std::vector<StringName> reference;
	for (int i = 0; i < kShared; i++) {
		reference.push_back(StringName("shared_" + itos(i)));
	}
	int before = StringName::get_entry_count();
	std::atomic<int> mismatches{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([&, t]() {
			for (int i = 0; i < 3000; i++) {
				StringName shared(String("shared_") + itos(i % kShared));
				if (shared.data_unique_pointer() != reference[i % kShared].data_unique_pointer()) {
					mismatches++;
				}
				// Short-lived names that every thread makes and drops at once.
				StringName transient("transient_" + itos(i % 7));
				StringName copy = transient;
				if (copy != StringName(String("transient_") + itos(i % 7))) {
					mismatches++;
				}
				(void)t;
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	EXPECT_EQ(mismatches.load(), 0);
	EXPECT_EQ(StringName::get_entry_count(), before);
}

// Tearing the table down frees every live name, including those other
// parts of the test program hold, so this runs in a child process that
// ends without running any destructor.
static void unconfigured_use_and_orphan_report() {
	bool ok = true;
	auto check = [&](bool p_cond, const char *p_what) {
		if (!p_cond) {
			fprintf(stderr, "check failed: %s\n", p_what);
			ok = false;
		}
	};
	int live = StringName::get_entry_count();
	// A name that is never released, kept in static storage so that
	// nothing touches it after the table is gone.
	alignas(StringName) static unsigned char orphan_storage[sizeof(StringName)];
	new (orphan_storage) StringName("orphan_name_for_the_report");
	{
		PrintCapture printed;
		StringName::cleanup();
		std::string expected = "StringName: " + std::to_string(live + 1) + " unclaimed string names at exit.";
		check(printed.lines.size() == 1 && printed.lines[0] == expected, "orphan report");
	}
	{
		ErrorCapture errors;
		StringName late("too_late");
		check(late.is_empty(), "a name made after cleanup is empty");
		check(errors.errors.size() == 1 && errors.errors[0] == "Condition \"!configured\" is true.", "not-configured report");
	}
	StringName::setup();
	check(StringName::get_entry_count() == 0, "fresh table");
	check(!StringName("works_again").is_empty(), "names work after setup");
	{
		PrintCapture printed;
		StringName::cleanup(); // Nothing left: no report.
		check(printed.lines.empty(), "no report for an empty table");
	}
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(StringNameDeathTest, UnconfiguredUseAndOrphanReport) {
	EXPECT_EXIT(unconfigured_use_and_orphan_report(), ::testing::ExitedWithCode(0), "");
}
