/*
 * Runs DirAccess against a real temporary folder: listing, moving the cursor, making, copying,
 * renaming and erasing entries, and the shortcuts offered as drives. The fixture clears the path
 * roots and opens a cursor on the folder; the tests then build a tree with raw system calls and
 * compare what the cursor reports with what is on disk. Path roots and create functions are shared
 * by the whole process, so they have to be put back after a change. Checks that depend on
 * permission bits go through run_where_modes_bind, because a privileged user is not held back by
 * them.
 */
#include "tests/core/file_test_utils.h"

#include "core/os/memory.h"

#include <map>

using namespace file_test;

namespace {

class DirAccessTest : public testing::Test {
protected:
	TempDir tmp;
	// Owned by the fixture. Relative paths in the tests start from its current folder, which
	// change_dir moves.
	DirAccess *da = nullptr;

	void SetUp() override {
		ASSERT_FALSE(tmp.path().empty());
		install_unix_access();
		PathRoots::reset();
		FileAccess::set_backup_save(false);
		da = DirAccess::open(S(tmp.path()));
		ASSERT_NE(da, nullptr);
	}
	void TearDown() override {
		// gtest runs TearDown even after a fatal failure in SetUp, so the cursor may not have been
		// opened.
		if (da) {
			zdelete(da);
		}
		PathRoots::reset();
	}

	// mkdir makes one level at a time, so a parent has to come before its children in the list. A
	// failed ASSERT leaves this helper only; the calling test goes on.
	void mkdirs(std::initializer_list<const char *> p_dirs) {
		for (const char *d : p_dirs) {
			ASSERT_EQ(mkdir((tmp / d).c_str(), 0755), 0) << d;
		}
	}

	struct Entry {
		bool dir;
		bool hidden;
		bool operator==(const Entry &p_o) const { return dir == p_o.dir && hidden == p_o.hidden; }
	};
	// Reads the whole listing until the empty name that ends it. The two flags describe the entry
	// get_next returned last, so they are read before the next step. The map makes the result
	// independent of the order in which the system lists entries.
	static std::map<std::string, Entry> list(DirAccess *p_da) {
		std::map<std::string, Entry> out;
		EXPECT_EQ(p_da->list_dir_begin(), OK);
		for (String n = p_da->get_next(); !n.is_empty(); n = p_da->get_next()) {
			out[U(n)] = { p_da->current_is_dir(), p_da->current_is_hidden() };
		}
		return out;
	}
};

TEST_F(DirAccessTest, ListingReportsFoldersAndHiddenEntries) {
	mkdirs({ "sub" });
	write_raw(tmp / "a.txt", "a");
	write_raw(tmp / ".hidden", "h");
	ASSERT_EQ(symlink((tmp / "sub").c_str(), (tmp / "link_to_sub").c_str()), 0);
	ASSERT_EQ(symlink((tmp / "a.txt").c_str(), (tmp / "link_to_file").c_str()), 0);
	ASSERT_EQ(symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str()), 0);

	// Links are judged by what they lead to: the one to a folder counts as a folder, the dangling
	// one as a plain entry that is still listed. The two dot entries are not hidden although their
	// names start with a dot.
	std::map<std::string, Entry> expected = {
		{ ".", { true, false } },
		{ "..", { true, false } },
		{ "a.txt", { false, false } },
		{ ".hidden", { false, true } },
		{ "sub", { true, false } },
		{ "link_to_sub", { true, false } },
		{ "link_to_file", { false, false } },
		{ "dangling", { false, false } },
	};
	EXPECT_EQ(list(da), expected);
	// The empty name ended the listing.
	EXPECT_EQ(U(da->get_next()), "");
	// The link flag looks at the entry itself, so it is true for a link that the listing shows as
	// a folder.
	EXPECT_TRUE(da->is_link("link_to_sub"));
	EXPECT_FALSE(da->is_link("sub"));

	// Ending early and starting again lists from the top.
	ASSERT_EQ(da->list_dir_begin(), OK);
	EXPECT_FALSE(da->get_next().is_empty());
	// Drops the rest of the listing, after which get_next gives the empty name until a new begin.
	da->list_dir_end();
	EXPECT_EQ(U(da->get_next()), "");
	EXPECT_EQ(list(da).size(), expected.size());
}

TEST_F(DirAccessTest, ChangeDirFollowsRelativeAndAbsolutePaths) {
	mkdirs({ "sub", "sub/deeper" });
	write_raw(tmp / "file", "x");
	EXPECT_EQ(U(da->get_current_dir()), tmp.path());

	EXPECT_EQ(da->change_dir("sub/deeper"), OK);
	EXPECT_EQ(U(da->get_current_dir()), tmp / "sub/deeper");
	EXPECT_EQ(da->change_dir("../.."), OK);
	EXPECT_EQ(U(da->get_current_dir()), tmp.path());
	// The dots are resolved before the folder is reported: "sub/./deeper/.." ends up as "sub".
	EXPECT_EQ(da->change_dir(S(tmp / "sub/./deeper/..")), OK);
	EXPECT_EQ(U(da->get_current_dir()), tmp / "sub");

	// Folders that cannot be entered leave the cursor where it was.
	for (const char *bad : { "missing", "../file" }) {
		SCOPED_TRACE(bad);
		// The cursor stands in sub, so "../file" names the plain file next to it, which exists but
		// is no folder.
		EXPECT_EQ(da->change_dir(bad), ERR_INVALID_PARAMETER);
		EXPECT_EQ(U(da->get_current_dir()), tmp / "sub");
	}

	Error err = OK;
	EXPECT_EQ(DirAccess::open(S(tmp / "missing"), &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	EXPECT_EQ(DirAccess::open(S(tmp / "file"), &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);

	mkdirs({ "locked" });
	// Mode 0600 lacks the execute bit, and without that a folder cannot be entered.
	chmod((tmp / "locked").c_str(), 0600);
	run_where_modes_bind(tmp.path(), [&] { EXPECT_EQ(da->change_dir(S(tmp / "locked")), ERR_INVALID_PARAMETER); });
}

TEST_F(DirAccessTest, ResourceCursorStaysInsideTheProject) {
	mkdirs({ "proj", "proj/sub", "proj2", "outside" });
	PathRoots::set_resource_path(S(tmp / "proj"));
	// A link inside the project that points back into it by another way.
	ASSERT_EQ(symlink("../proj/sub", (tmp / "proj2/into_proj").c_str()), 0);

	DirAccess *res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(res, nullptr);
	EXPECT_EQ(U(res->get_current_dir()), "res://");

	struct Step {
		std::string to;
		std::string current;
	};
	const Step steps[] = {
		{ "..", "res://" },
		{ "sub", "res://sub" },
		{ "../..", "res://sub" },
		{ "..", "res://" },
		{ "res://sub", "res://sub" },
		{ tmp / "outside", "res://sub" },
		{ tmp / "proj2", "res://sub" }, // Shares the text prefix only.
		{ "res://../outside", "res://sub" },
		{ tmp / "proj", "res://" },
		{ tmp / "proj2/into_proj", "res://sub" },
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.to);
		// A move out of the project returns OK as well and leaves the cursor alone, so the current
		// folder is what tells the cases apart.
		EXPECT_EQ(res->change_dir(S(s.to)), OK);
		EXPECT_EQ(U(res->get_current_dir()), s.current);
	}
	EXPECT_EQ(res->change_dir("res://missing"), ERR_INVALID_PARAMETER);
	zdelete(res);

	// Starts as a failure so that the OK below must have been written by open.
	Error err = FAILED;
	DirAccess *opened = DirAccess::open("res://sub", &err);
	ASSERT_NE(opened, nullptr);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(U(opened->get_current_dir()), "res://sub");
	write_raw(tmp / "proj/sub/f.txt", "");
	EXPECT_TRUE(opened->file_exists("res://sub/f.txt"));
	EXPECT_TRUE(opened->file_exists("f.txt"));
	EXPECT_TRUE(opened->dir_exists("res://sub"));
	EXPECT_FALSE(opened->dir_exists("res://sub/f.txt"));
	zdelete(opened);
}

TEST_F(DirAccessTest, MakeDirAndMakeDirRecursive) {
	EXPECT_EQ(da->make_dir("one"), OK);
	EXPECT_TRUE(da->dir_exists("one"));
	EXPECT_EQ(da->make_dir("one"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(da->make_dir("no/such/parent"), ERR_CANT_CREATE);

	mkdirs({ "proj", "proj/a" });
	PathRoots::set_resource_path(S(tmp / "proj"));
	DirAccess *res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(res, nullptr);
	EXPECT_EQ(res->make_dir_recursive("res://a/b/c"), OK);
	EXPECT_TRUE(path_exists(tmp / "proj/a/b/c"));
	// Folders that already exist are fine here, unlike in make_dir, which reports
	// ERR_ALREADY_EXISTS.
	EXPECT_EQ(res->make_dir_recursive("res://a/b/c"), OK);
	EXPECT_EQ(res->make_dir_recursive(""), OK);
	// Relative to the cursor; ".." cannot climb above the root.
	EXPECT_EQ(res->change_dir("a"), OK);
	EXPECT_EQ(res->make_dir_recursive("x//y/"), OK);
	EXPECT_TRUE(path_exists(tmp / "proj/a/x/y"));
	// Both ".." stop at the root, which leaves "escaped" directly inside the project.
	EXPECT_EQ(res->make_dir_recursive("res://../../escaped"), OK);
	EXPECT_FALSE(path_exists(tmp / "escaped"));
	EXPECT_TRUE(path_exists(tmp / "proj/escaped"));
	zdelete(res);

	// A file standing where a folder should be is an error, not success.
	write_raw(tmp / "blocker", "");
	{
		ErrorCapture cap;
		EXPECT_EQ(da->make_dir_recursive(S(tmp / "blocker")), ERR_ALREADY_EXISTS);
		// Fails at the file in the middle of the path, so the error is the same as for the file
		// itself.
		EXPECT_EQ(da->make_dir_recursive(S(tmp / "blocker/inner")), ERR_ALREADY_EXISTS);
		EXPECT_TRUE(cap.has_error("Method failed. Returning: err"));
	}

	mkdirs({ "readonly" });
	// Mode 0555 allows listing and entering but not adding entries.
	chmod((tmp / "readonly").c_str(), 0555);
	run_where_modes_bind(tmp.path(), [&] {
		EXPECT_EQ(da->make_dir(S(tmp / "readonly/new")), ERR_CANT_CREATE);
		EXPECT_EQ(da->make_dir_recursive(S(tmp / "readonly/new/deeper")), ERR_CANT_CREATE);
	});
}

TEST_F(DirAccessTest, CopyRenameRemove) {
	std::string content(200000, '\0');
	for (size_t i = 0; i < content.size(); i++) {
		// 13 is odd, so the low byte takes all 256 values before it repeats. A copy that stops at
		// a zero byte or alters high bytes would not compare equal.
		content[i] = (char)(i * 13);
	}
	write_raw(tmp / "src.bin", content);

	EXPECT_EQ(da->copy("src.bin", "dst.bin"), OK);
	EXPECT_EQ(read_raw(tmp / "dst.bin"), content);
	EXPECT_EQ(da->copy(S(tmp / "src.bin"), S(tmp / "private.bin"), 0600), OK);
	EXPECT_EQ(FileAccess::get_unix_permissions(S(tmp / "private.bin")), 0600u);
	write_raw(tmp / "empty", "");
	EXPECT_EQ(da->copy("empty", "empty_copy"), OK);
	EXPECT_EQ(read_raw(tmp / "empty_copy"), "");
	{
		ErrorCapture cap;
		EXPECT_EQ(da->copy("missing", "out"), ERR_FILE_NOT_FOUND);
		// The slash binds tighter than the plus, so the message is expected to hold the full path
		// although a relative name was given.
		EXPECT_TRUE(cap.has_error("Failed to open " + tmp / "missing"));
		EXPECT_EQ(da->copy("src.bin", "no_dir/out"), ERR_FILE_NOT_FOUND);
		EXPECT_TRUE(cap.has_error("Failed to open " + tmp / "no_dir/out"));
	}

	{
		// Onto itself, directly or through a link: refused, file untouched.
		ErrorCapture cap;
		ASSERT_EQ(symlink((tmp / "src.bin").c_str(), (tmp / "src_link").c_str()), 0);
		// Opening the target for writing would empty the source before it was read, so both names
		// have to be recognised as one file first.
		EXPECT_EQ(da->copy("src.bin", "src.bin"), ERR_INVALID_PARAMETER);
		EXPECT_EQ(da->copy("src_link", S(tmp / "src.bin")), ERR_INVALID_PARAMETER);
		EXPECT_EQ(read_raw(tmp / "src.bin"), content);
	}

	EXPECT_EQ(da->rename("dst.bin", "renamed.bin"), OK);
	EXPECT_TRUE(da->file_exists("renamed.bin"));
	EXPECT_FALSE(da->file_exists("dst.bin"));
	EXPECT_EQ(da->rename("dst.bin", "again.bin"), FAILED);

	mkdirs({ "full", "empty_dir" });
	write_raw(tmp / "full/f", "");
	ASSERT_EQ(symlink((tmp / "full").c_str(), (tmp / "link").c_str()), 0);
	struct Case {
		const char *name;
		Error expected;
	};
	// Order matters: the second "renamed.bin" fails because the first removal took it. "full"
	// fails because it still holds a file.
	const Case cases[] = {
		{ "renamed.bin", OK },
		{ "renamed.bin", FAILED },
		{ "empty_dir", OK },
		{ "full", FAILED },
		{ "link", OK }, // The link goes, its target stays.
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(da->remove(c.name), c.expected);
	}
	// Covers two cases at once: the refused removal of full, and the removal of the link that
	// points to it.
	EXPECT_TRUE(path_exists(tmp / "full/f"));
}

TEST_F(DirAccessTest, EraseContentsRecursiveEmptiesTheTreeButNotLinkedFolders) {
	mkdirs({ "tree", "tree/a", "tree/a/b", "tree/.h", "elsewhere" });
	write_raw(tmp / "tree/top", "");
	write_raw(tmp / "tree/a/one", "");
	write_raw(tmp / "tree/a/b/two", "");
	write_raw(tmp / "tree/.h/.three", "");
	write_raw(tmp / "elsewhere/keep", "keep");
	// Following this link while erasing would delete the file in elsewhere, outside the tree.
	ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "tree/a/link").c_str()), 0);

	// The erase works on the current folder, so the cursor has to be inside tree first. The folder
	// itself stays, and the cursor is back in it afterwards.
	ASSERT_EQ(da->change_dir("tree"), OK);
	EXPECT_EQ(da->erase_contents_recursive(), OK);
	EXPECT_EQ(U(da->get_current_dir()), tmp / "tree");
	std::map<std::string, Entry> left = list(da);
	EXPECT_EQ(left.size(), 2u); // "." and ".."
	EXPECT_EQ(read_raw(tmp / "elsewhere/keep"), "keep");

	// A folder that cannot be listed is reported, not passed as empty.
	mkdirs({ "tree/sealed" });
	write_raw(tmp / "tree/sealed/x", "");
	// Mode 0300 lets the owner enter the folder and change it but not list it, so its file x
	// cannot be discovered.
	chmod((tmp / "tree/sealed").c_str(), 0300);
	run_where_modes_bind(tmp.path(), [&] {
		EXPECT_EQ(da->erase_contents_recursive(), ERR_CANT_OPEN);
		EXPECT_EQ(U(da->get_current_dir()), tmp / "tree");
	});
}

TEST_F(DirAccessTest, ExistenceTests) {
	mkdirs({ "d" });
	write_raw(tmp / "f", "");
	struct Case {
		std::string path;
		bool file;
		bool dir;
	};
	const Case cases[] = {
		{ "d", false, true },
		{ "f", true, false },
		{ tmp / "d", false, true },
		{ tmp / "f", true, false },
		{ "missing", false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(da->file_exists(S(c.path)), c.file);
		EXPECT_EQ(da->dir_exists(S(c.path)), c.dir);
	}
	struct stat st;
	ASSERT_EQ(stat((tmp / "f").c_str(), &st), 0);
	// static_cast checks nothing, so da really has to be a DirAccessUnix here.
	DirAccessUnix *unix_da = static_cast<DirAccessUnix *>(da);
	EXPECT_EQ(unix_da->get_modified_time("f"), (uint64_t)st.st_mtime);
	ErrorCapture cap;
	// A missing file gives 0 together with a printed error, which tells it from a real time of 0.
	EXPECT_EQ(unix_da->get_modified_time("missing"), 0u);
	EXPECT_TRUE(cap.has_error("Method failed. Returning: 0"));
}

TEST_F(DirAccessTest, ListingAnUnreadableFolderFails) {
	mkdirs({ "noread" });
	chmod((tmp / "noread").c_str(), 0300);
	run_where_modes_bind(tmp.path(), [&] {
		// Entering needs just the execute bit, which 0300 has; reading the entries is what fails.
		// get_next then gives the empty name at once, so a loop over it ends.
		ASSERT_EQ(da->change_dir("noread"), OK);
		EXPECT_EQ(da->list_dir_begin(), ERR_CANT_OPEN);
		EXPECT_EQ(U(da->get_next()), "");
	});
}

TEST_F(DirAccessTest, DrivesComeFromHomeAndBookmarks) {
	mkdirs({ "home", "home/.config", "home/.config/gtk-3.0" });
	write_raw(tmp / "home/.config/gtk-3.0/bookmarks",
			"file:///srv/data%20set Data\n"
			"sftp://host/x\n"
			"file:///a\n"
			"file:///a duplicate\n"
			"  file:///indented\n");
	ScopedEnv home("HOME", (tmp / "home").c_str());

	EXPECT_TRUE(da->drives_are_shortcuts());
	// The home folder comes first, followed by the two bookmarks in sorted order, not in file
	// order.
	ASSERT_EQ(da->get_drive_count(), 3);
	EXPECT_EQ(U(da->get_drive(0)), tmp / "home");
	EXPECT_EQ(U(da->get_drive(1)), "file:///a");
	EXPECT_EQ(U(da->get_drive(2)), "file:///srv/data set");
	{
		ErrorCapture cap;
		EXPECT_EQ(U(da->get_drive(3)), "");
		EXPECT_TRUE(cap.has_error("Index p_drive = 3 is out of bounds (list.size() = 3)."));
	}
	// The cursor is at the top of the temporary folder, which is none of the three entries, and
	// the answer is still 0, the same as for home.
	EXPECT_EQ(da->get_current_drive(), 0);
	ASSERT_EQ(da->change_dir("home"), OK);
	EXPECT_EQ(da->get_current_drive(), 0);

	// The bookmarks are found through HOME as well, so without it the list is empty.
	ScopedEnv no_home("HOME", nullptr);
	EXPECT_EQ(da->get_drive_count(), 0);
}

TEST_F(DirAccessTest, SpaceLeftAndFactories) {
	EXPECT_GT(da->get_space_left(), 0u);
	EXPECT_EQ(U(da->get_filesystem_type()), "");
	EXPECT_EQ(da->get_access_type(), DirAccess::ACCESS_FILESYSTEM);

	DirAccess *other = DirAccess::create_for_path("user://x");
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(other->get_access_type(), DirAccess::ACCESS_USERDATA);
	zdelete(other);

	// The create function is shared by the process and has to be put back at the end. The checks
	// in between are EXPECTs, which do not leave the test early, so the restoring line is reached.
	DirAccess::CreateFunc saved = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
	DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, nullptr);
	{
		ErrorCapture cap;
		EXPECT_EQ(DirAccess::create(DirAccess::ACCESS_FILESYSTEM), nullptr);
		Error err = OK;
		EXPECT_EQ(DirAccess::open(S(tmp.path()), &err), nullptr);
		// Differs from the ERR_INVALID_PARAMETER of a missing folder: here no cursor could be made
		// at all.
		EXPECT_EQ(err, ERR_CANT_CREATE);
		// The message carries the return value as the preprocessor spells it, and __null is what
		// NULL expands to in GCC and Clang.
		EXPECT_TRUE(cap.has_error("Condition \"!da\" is true. Returned: __null"));
	}
	DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved);
}

TEST_F(DirAccessTest, OddlyEncodedNamesDoNotCutListingsShort) {
	// The bytes 0xff and 0xfe do not occur in valid UTF-8, so this name does not survive
	// conversion to a String and back.
	write_raw(tmp / "\xff\xfe-latin", "");
	write_raw(tmp / "z-after", "");
	std::map<std::string, Entry> names = list(da);
	EXPECT_EQ(names.count("z-after"), 1u);
	// The two dot entries, z-after, and the odd name in whatever form it was decoded to.
	EXPECT_EQ(names.size(), 4u);
	// Such a name cannot be addressed again: removing it fails loudly
	// instead of being skipped.
	EXPECT_EQ(da->erase_contents_recursive(), FAILED);
}

} // namespace
