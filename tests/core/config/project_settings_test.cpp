// Project settings: feature variants, defaults, the text and binary project
// files, saving only what differs from the defaults, and path conversion.
#include "core/io/path_roots.h"
#include "core/config/project_settings.h"
#include "platform/headless/os_server.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

using namespace file_test;

namespace {

// Gives each test its own folder and its own ProjectSettings. A test usually writes a project file
// there, loads it with load_project(), then reads or changes values through ps. googletest builds
// a new fixture object per test, so neither member carries over.
class ProjectSettingsTest : public testing::Test {
protected:
	TempDir dir;
	ProjectSettings *ps = nullptr;

	void SetUp() override {
		install_unix_access();
		ps = znew(ProjectSettings);
	}
	// The settings go first, then the path roots, which are static state and would otherwise
	// outlive the test that filled them.
	void TearDown() override {
		zdelete(ps);
		PathRoots::reset();
	}
	Error load_project(const std::string &p_text) {
		write_raw(dir / "project.zarvo", p_text);
		return ps->setup(S(dir.path()), "");
	}
};

// Compared byte for byte with the start of a saved project file in
// SavingDefaultsWritesOnlyTheHeader, so a change to the text save() writes must be repeated here,
// including the closing blank line.
const char *const HEADER =
		"; Engine configuration file.\n"
		"; It's best edited using the editor UI and not directly,\n"
		"; since the parameters that go here are not all obvious.\n"
		";\n"
		"; Format:\n"
		";   [section] ; section goes between []\n"
		";   param=value ; assign values to parameters\n"
		"\n";

TEST_F(ProjectSettingsTest, FeatureVariantsReplaceThePlainValueOnlyForPresentFeatures) {
	OS_Server os; // The platform names the features ("Server", "pc", ...).
	// The active platform has the feature Server but not mobile, so speed reads 2 from its variant
	// while lives stays 3 and ignores the 9.
	ASSERT_EQ(load_project("config_version=4\n[game]\nspeed=1\nspeed.Server=2\nlives=3\nlives.mobile=9\ncolor=\"a\"\ncolor.server=\"b\"\n"), OK);
	EXPECT_EQ(int(ps->get("game/speed")), 2);
	EXPECT_EQ(int(ps->get("game/lives")), 3);
	// Feature names are compared exactly: "server" is not "Server".
	EXPECT_EQ(String(ps->get("game/color")), String("a"));
}

// GLOBAL_DEF names no object, yet ps holds the result, so the macro must reach this instance. The
// stored 5 wins, the default 1 becomes the revert value, and since they differ the setting can be
// reverted.
TEST_F(ProjectSettingsTest, GlobalDefKeepsAStoredValueButRecordsTheDefault) {
	ps->set("game/speed", 5);
	EXPECT_EQ(int(GLOBAL_DEF("game/speed", 1)), 5);
	EXPECT_EQ(int(ps->property_get_revert("game/speed")), 1);
	EXPECT_TRUE(ps->property_can_revert("game/speed"));
	// Code-defined settings are ordered before settings first seen in a file.
	EXPECT_LT(ps->get_order("game/speed"), ProjectSettings::NO_BUILTIN_ORDER_BASE);
	EXPECT_EQ(int(GLOBAL_DEF("game/new_one", 7)), 7);
}

TEST_F(ProjectSettingsTest, TextFileRules) {
	struct Case {
		const char *text;
		Error expected;
	};
	const Case cases[] = {
		{ "config_version=5\n[a]\nb=1\n", ERR_FILE_CANT_OPEN },
		{ "config_version=4\n[a]\nb=\"unterminated\n", ERR_PARSE_ERROR },
		{ "config_version=4\ntoplevel=12\n[a]\nb=1\n", OK },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ProjectSettings *fresh = znew(ProjectSettings);
		write_raw(dir / "project.zarvo", c.text);
		EXPECT_EQ(fresh->setup(S(dir.path()), ""), c.expected);
		zdelete(fresh);
	}
	ASSERT_EQ(load_project("config_version=4\ntoplevel=12\n[a]\nb=1\n"), OK);
	// A key before any section is a setting without "/".
	EXPECT_EQ(int(ps->get("toplevel")), 12);
	EXPECT_EQ(int(ps->get("a/b")), 1);
}

// In a version 3 file the two-item array under input/jump becomes a dictionary with a deadzone of
// 0.5 and both items under events, while the array in other/list stays an array.
TEST_F(ProjectSettingsTest, OldFilesTurnInputArraysIntoActions) {
	ASSERT_EQ(load_project("config_version=3\n[input]\njump=[1, 2]\n[other]\nlist=[1]\n"), OK);
	Variant jump = ps->get("input/jump");
	ASSERT_EQ(jump.get_type(), Variant::DICTIONARY);
	Dictionary d = jump;
	EXPECT_FLOAT_EQ(float(d["deadzone"]), 0.5f);
	EXPECT_EQ(Array(d["events"]).size(), 2);
	EXPECT_EQ(ps->get("other/list").get_type(), Variant::ARRAY);
}

TEST_F(ProjectSettingsTest, SavingDefaultsWritesOnlyTheHeader) {
	ASSERT_EQ(load_project("config_version=4\n"), OK);
	ASSERT_EQ(ps->save(), OK);
	EXPECT_EQ(read_raw(dir / "project.zarvo"), std::string(HEADER) + "config_version=4\n\n");
}

TEST_F(ProjectSettingsTest, SavedSettingsLoadBackInTextAndBinary) {
	ASSERT_EQ(load_project("config_version=4\n"), OK);
	ps->set("application/config/name", "Saved \"Game\"");
	ps->set("game/speed", 2.5);
	// The = in this name would end the key early if written bare, so the text file must quote the
	// name, as the expected "weird=name"=3 shows.
	ps->set("game/weird=name", 3);
	ps->set("toplevel", Vector2(1, 2));
	ASSERT_EQ(ps->save(), OK);
	std::string text = read_raw(dir / "project.zarvo");
	EXPECT_NE(text.find("[game]\n\nspeed=2.5\n\"weird=name\"=3\n"), std::string::npos) << text;
	EXPECT_NE(text.find("config_version=4\n\ntoplevel=Vector2( 1, 2 )\n"), std::string::npos) << text;

	Vector<String> features;
	// The padded name must come back as plain fast, so the spaces have to be stripped somewhere
	// between saving and loading.
	features.push_back(" fast ");
	ASSERT_EQ(ps->save_custom(S(dir / "project.binary"), Map<String, Variant>(), features), OK);
	// With the text file gone, the binary one is the only source left for the values checked
	// below.
	remove((dir / "project.zarvo").c_str());

	ProjectSettings *loaded = znew(ProjectSettings);
	ASSERT_EQ(loaded->setup(S(dir.path()), ""), OK);
	EXPECT_EQ(String(loaded->get("application/config/name")), String("Saved \"Game\""));
	EXPECT_DOUBLE_EQ(double(loaded->get("game/speed")), 2.5);
	EXPECT_EQ(int(loaded->get("game/weird=name")), 3);
	EXPECT_TRUE(loaded->has_feature("fast"));
	zdelete(loaded);
	ps->set("application/config/name", Variant()); // Erase: a null value removes the setting.
	EXPECT_FALSE(ps->has_setting("application/config/name"));
}

TEST_F(ProjectSettingsTest, CorruptBinaryFilesAreRefusedWithoutHarm) {
	struct Case {
		std::string bytes;
		Error expected;
	};
	// The explicit lengths (12, 8 and 21) count the zero bytes, at which a std::string built from
	// a bare literal stops.
	const Case cases[] = {
		{ "XCFG\0\0\0\0", ERR_FILE_CORRUPT },
		// One entry whose key claims 2 GiB.
		{ std::string("ECFG\x01\0\0\0\xff\xff\xff\x7f", 12), ERR_FILE_CORRUPT },
		// An entry count the file has no room for (it used to walk four
		// billion empty entries).
		{ std::string("ECFG\xff\xff\xff\xff", 8), ERR_FILE_CORRUPT },
		// A key, then a value that does not decode: the entry is skipped.
		{ std::string("ECFG\x01\0\0\0\x01\0\0\0k\x04\0\0\0\xff\0\0\0", 21), OK },
	};
	for (const Case &c : cases) {
		ProjectSettings *fresh = znew(ProjectSettings);
		write_raw(dir / "project.binary", c.bytes);
		remove((dir / "project.zarvo").c_str());
		EXPECT_EQ(fresh->setup(S(dir.path()), ""), c.expected);
		// In the last case setup() succeeds even though its entry is dropped, so only this check
		// shows that no half-read k was stored.
		EXPECT_FALSE(fresh->has_setting("k"));
		zdelete(fresh);
	}
}

TEST_F(ProjectSettingsTest, PathConversion) {
	ASSERT_EQ(load_project("config_version=4\n"), OK);
	// The folder really exists here, and its localized path ends in a slash; b.png is never
	// created and gets none.
	mkdir((dir / "a").c_str(), 0700);
	String root = S(dir.path());
	EXPECT_EQ(ps->get_resource_path(), root);
	EXPECT_EQ(ps->localize_path(root + "/a/b.png"), String("res://a/b.png"));
	EXPECT_EQ(ps->localize_path(root + "/a"), String("res://a/"));
	EXPECT_EQ(ps->localize_path("/somewhere/else.png"), String("/somewhere/else.png"));
	EXPECT_EQ(ps->localize_path("res://x/../y.png"), String("res://y.png"));
	EXPECT_EQ(ps->globalize_path("res://a/b.png"), root + "/a/b.png");
	EXPECT_EQ(ps->globalize_path("/abs/path"), String("/abs/path"));
}

TEST_F(ProjectSettingsTest, MissingProjectIsNotFoundAndUpwardsSearchClimbs) {
	EXPECT_EQ(ps->setup(S(dir.path()), ""), ERR_FILE_NOT_FOUND);
	mkdir((dir / "sub").c_str(), 0700);
	mkdir((dir / "sub/deeper").c_str(), 0700);
	write_raw(dir / "project.zarvo", "config_version=4\n[application]\nconfig/name=\"Up\"\n");
	EXPECT_EQ(ps->setup(S(dir / "sub/deeper"), ""), ERR_FILE_NOT_FOUND);
	// The third argument turns on the climb, from sub/deeper through sub to the folder with the
	// file. That folder becomes the resource path, not the one the search began in.
	EXPECT_EQ(ps->setup(S(dir / "sub/deeper"), "", true), OK);
	EXPECT_EQ(ps->get_resource_path(), S(dir.path()));
	EXPECT_EQ(String(ps->get("application/config/name")), String("Up"));
}

// user:// follows the three user-folder settings whenever they change, not
// only as they stood when the project was loaded.
TEST_F(ProjectSettingsTest, UserFolderFollowsTheSettingsAfterLoading) {
	OS_Server os;
	std::string data = dir / "xdg";
	// Points the data folder into the temporary directory, so the test neither reads nor fills the
	// real one of the user running it.
	ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
	ASSERT_EQ(load_project("config_version=4\n[application]\nconfig/name=\"First\"\n"), OK);
	EXPECT_EQ(U(ps->globalize_path("user://s.dat")), data + "/zarvo/app_userdata/First/s.dat");

	struct Case {
		const char *setting;
		Variant value;
		std::string folder;
	};
	// The rows build on each other because ps keeps each value. Setting the custom name alone
	// leaves the folder at Second; once use_custom_user_dir is true it moves to studio/game
	// directly under the data folder. In the last row the .Server variant of the name overrides
	// Second.
	const Case cases[] = {
		{ "application/config/name", "Second", data + "/zarvo/app_userdata/Second" },
		{ "application/config/custom_user_dir_name", "studio/game", data + "/zarvo/app_userdata/Second" },
		{ "application/config/use_custom_user_dir", true, data + "/studio/game" },
		{ "application/config/custom_user_dir_name", "", data + "/Second" },
		{ "application/config/name.Server", "Third", data + "/Third" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.setting);
		ps->set_setting(c.setting, c.value);
		EXPECT_EQ(U(os.get_user_data_dir()), c.folder);
		EXPECT_EQ(U(ps->globalize_path("user://s.dat")), c.folder + "/s.dat");
	}

	// Files and directory cursors land in the folder as it is now.
	os.ensure_user_data_dir();
	FileAccess *f = FileAccess::open("user://s.dat", FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	zdelete(f);
	EXPECT_TRUE(FileAccess::exists(S(data + "/Third/s.dat")));
	DirAccess *da = DirAccess::open("user://");
	ASSERT_NE(da, nullptr);
	EXPECT_TRUE(da->file_exists("s.dat"));
	EXPECT_EQ(da->get_current_dir(), String("user://"));
	zdelete(da);
}

} // namespace
