// gtest and the engine both define FAIL(); the engine keeps its own.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/string/node_path.h"

#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

// Checks how NodePath turns text into names, sub-names and an absolute flag, and how paths are
// then printed, simplified, compared, related and shared. The two helpers flatten a path's lists
// into one string with "|" between the parts, so one comparison covers count, order and content,
// and a slash inside a sub-name stays visible. Tests that expect errors, or their absence, open an
// ErrorCapture before the call that may report them.
static std::string names_of(const NodePath &p_path) {
	std::string out;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		out += (i ? "|" : "") + std_str(p_path.get_name(i));
	}
	return out;
}

static std::string subnames_of(const NodePath &p_path) {
	std::string out;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		out += (i ? "|" : "") + std_str(p_path.get_subname(i));
	}
	return out;
}

TEST(NodePathTest, ParsesNamesSubnamesAndFlags) {
	struct Case {
		const char *text;
		bool empty;
		bool absolute;
		const char *names;
		const char *subnames;
		const char *back;
	};
	// A path counts as empty only without names, sub-names and the absolute flag: "/" is not
	// empty, ":" is. The last column is the normal form, in which doubled slashes and trailing
	// separators are gone.
	const Case cases[] = {
		{ "/root/Main:position:x", false, true, "root|Main", "position|x", "/root/Main:position:x" },
		{ "a//b", false, false, "a|b", "", "a/b" },
		{ "", true, false, "", "", "" },
		{ "/", false, true, "", "", "/" },
		{ "//a/", false, true, "a", "", "/a" },
		{ ":", true, false, "", "", "" },
		{ "a:", false, false, "a", "", "a" },
		{ "a:b:", false, false, "a", "b", "a:b" }, // A trailing ":" is ignored.
		{ ":x", false, false, "", "x", ":x" },
		{ "/:x", false, true, "", "x", "/:x" },
		{ "../a/./b", false, false, "..|a|.|b", "", "../a/./b" },
		{ "a/b:c/d", false, false, "a|b", "c/d", "a/b:c/d" }, // Slashes after the first ":" belong to the sub-name.
		{ "Node", false, false, "Node", "", "Node" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		NodePath p(c.text);
		EXPECT_EQ(p.is_empty(), c.empty);
		EXPECT_EQ(p.is_absolute(), c.absolute);
		EXPECT_EQ(names_of(p), c.names);
		EXPECT_EQ(subnames_of(p), c.subnames);
		EXPECT_EQ(String(p), c.back);
		EXPECT_TRUE(errors.errors.empty());
	}
}

TEST(NodePathTest, EmptySubnameFailsTheParse) {
	// A ":" at the very end is tolerated, but a second one straight after another is an error.
	// Nothing parsed before it survives: "/x::y" loses its name and its absolute flag too.
	const char *bad[] = { "a::b", "::", "a::", "a:b::c", "/x::y" };
	for (const char *text : bad) {
		SCOPED_TRACE(text);
		ErrorCapture errors;
		NodePath p(text);
		EXPECT_TRUE(p.is_empty());
		EXPECT_EQ(String(p), "");
		ASSERT_EQ(errors.errors.size(), 1u);
		EXPECT_EQ(errors.errors[0], "Method failed.");
	}
}

TEST(NodePathTest, HasSlashes) {
	EXPECT_FALSE(NodePath("a").has_slashes());
	EXPECT_TRUE(NodePath("a/b").has_slashes());
	EXPECT_TRUE(NodePath("/a").has_slashes());
	// Parsing would leave a single name here, so the answer cannot come from counting names.
	// Slashes inside a sub-name, as in the next line, do not count.
	EXPECT_TRUE(NodePath("a//").has_slashes());
	EXPECT_FALSE(NodePath("a:b/c").has_slashes());
}

TEST(NodePathTest, PropertyPathAndSubnames) {
	struct Case {
		const char *text;
		const char *property_path;
	};
	const Case cases[] = {
		{ "a/b:c", ":a/b:c" },
		{ "a", ":a" },
		{ "/root/x:y:z", ":root/x:y:z" },
		{ ":x", ":x" }, // Already addresses the node itself.
		{ "", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// The names are joined with "/" into the first sub-name and the old sub-names follow:
		// "a/b:c" becomes the two sub-names "a/b" and "c". The leading slash is dropped.
		NodePath prop = NodePath(c.text).get_as_property_path();
		EXPECT_EQ(String(prop), c.property_path);
		EXPECT_FALSE(prop.is_absolute());
		EXPECT_EQ(prop.get_name_count(), 0);
	}
	EXPECT_EQ(NodePath("a:b:c").get_concatenated_subnames(), "b:c");
	EXPECT_TRUE(NodePath("a").get_concatenated_subnames().is_empty());
	EXPECT_EQ(NodePath(":a/b:c").get_subname(0), "a/b");
}

TEST(NodePathTest, Simplified) {
	struct Case {
		const char *text;
		const char *simplified;
	};
	const Case cases[] = {
		{ "a", "a" },
		{ ".", "." }, // A single name is left as is.
		{ "..", ".." },
		{ "a/./b", "a/b" },
		{ "./a", "a" },
		{ "a/../b", "b" },
		{ "a/b/../../c", "c" },
		{ "../a", "../a" },
		{ "../../a/..", "../.." }, // Only a ".." after a real name goes.
		{ "./..", ".." },
		{ "a/..", "." }, // The node itself.
		{ "/root/../x", "/x" },
		{ "/a/..", "/" },
		{ "a/./b:c:d", "a/b:c:d" }, // Sub-names are untouched.
	};
	// Each ".." removes the nearest real name kept so far: in "a/b/../../c" the first takes b, the
	// second takes a, and c remains. Both the copying and the in-place form must agree.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(String(NodePath(c.text).simplified()), c.simplified);
		NodePath p(c.text);
		p.simplify();
		EXPECT_EQ(String(p), c.simplified);
	}
}

TEST(NodePathTest, EqualityAndHash) {
	NodePath a("a/b:c");
	NodePath b("a//b:c");
	NodePath from_lists(Vector<StringName>({ "a", "b" }), Vector<StringName>({ "c" }), false);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, from_lists);
	EXPECT_EQ(a.hash(), b.hash());
	EXPECT_EQ(a.hash(), from_lists.hash());
	NodePath copy = a;
	EXPECT_EQ(copy.hash(), a.hash()); // Shared record, shared cache.

	// Each text differs in one respect, such as the flag, a sub-name, the order, or a name turned
	// into a sub-name. Hashes of unequal paths may collide in general; these must not.
	const char *different[] = { "/a/b:c", "a/b:d", "a/b", "a/b/c", "a:b:c", "b/a:c" };
	for (const char *text : different) {
		SCOPED_TRACE(text);
		NodePath other(text);
		EXPECT_NE(a, other);
		EXPECT_NE(a.hash(), other.hash());
	}
	EXPECT_EQ(NodePath(), NodePath(""));
	EXPECT_NE(NodePath(), NodePath("/"));
	EXPECT_EQ(NodePath().hash(), 0u);
	// The empty lists make the empty path.
	EXPECT_TRUE(NodePath(Vector<StringName>(), false).is_empty());
	// The absolute flag alone makes a path, the same as "/".
	EXPECT_FALSE(NodePath(Vector<StringName>(), true).is_empty());
}

TEST(NodePathTest, ParentRelativePathAndBadIndex) {
	EXPECT_EQ(String(NodePath("/root/a/b").get_parent()), "/root/a");
	EXPECT_EQ(String(NodePath("a").get_parent()), ".");
	// A ".." cannot be cancelled by dropping it, so going up adds another one.
	EXPECT_EQ(String(NodePath("..").get_parent()), "../..");
	// The common part is /root: two steps up from a/b reach it, then c leads down. The target's
	// sub-name is kept.
	EXPECT_EQ(String(NodePath("/root/a/b").rel_path_to(NodePath("/root/c:x"))), "../../c:x");
	EXPECT_EQ(String(NodePath("/root").rel_path_to(NodePath("/root"))), ".");

	// Opened after the valid calls, so the three errors counted belong to the two bad indices and
	// to mixing a relative path with an absolute one.
	ErrorCapture errors;
	EXPECT_TRUE(NodePath("a").get_name(1).is_empty());
	EXPECT_TRUE(NodePath("a").get_subname(0).is_empty());
	EXPECT_TRUE(NodePath("a").rel_path_to(NodePath("/b")).is_empty());
	EXPECT_EQ(errors.errors.size(), 3u);
}

TEST(NodePathTest, CopiesShareOneRecordAndLeakNothing) {
	uint64_t before = Memory::get_live_blocks();
	{
		NodePath a("/root/Main:position:x");
		// Taken once the first path exists, so any block a copy or move allocated would show
		// against it.
		uint64_t one = Memory::get_live_blocks();
		NodePath b = a;
		NodePath c;
		c = b;
		NodePath d(std::move(c));
		EXPECT_EQ(Memory::get_live_blocks(), one); // Copies allocate nothing.
		EXPECT_EQ(b, d);
		// Gives up d's share of the record; a must still read its own text afterwards.
		d = NodePath("other");
		EXPECT_EQ(String(a), "/root/Main:position:x");
	}
	// The inner block has ended, so all the paths are destroyed and the shared record must be
	// freed with the last of them.
	EXPECT_EQ(Memory::get_live_blocks(), before);
}
