// The rotating log file: only files named exactly like its backups are ever
// removed, and the history is cut only once the new log is open.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/log/logger.h"
#include "platform/headless/os_server.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace file_test;

namespace {

// Checks which names the rotating log counts as its own backups, and what one rotation leaves in
// the directory. The fixture gives each test an OS object, a temporary directory and Unix file
// access, because the loggers work on real files. One test asks the name check directly. The other
// writes files by hand, lets a logger start and end, and compares the sorted listing.
std::vector<std::string> listing(const std::string &p_dir) {
	std::vector<std::string> names;
	DIR *d = opendir(p_dir.c_str());
	if (!d) {
		return names;
	}
	while (dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n != "." && n != "..") {
			names.push_back(n);
		}
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

class RotatedFileLoggerTest : public testing::Test {
protected:
	OS_Server os;
	TempDir dir;

	void SetUp() override { install_unix_access(); }
};

TEST_F(RotatedFileLoggerTest, OnlyExactBackupNamesCount) {
	RotatedFileLogger logger(S(dir / "log.txt"), 1);
	struct Case {
		const char *name;
		bool backup;
	};
	// Each field of the time stamp has a fixed width and holds only digits: "5x" fails on the
	// letter and "055" on the third digit.
	const Case cases[] = {
		{ "log-2026-01-02-03-04-05.txt", true },
		{ "log.txt", false },
		{ "log-old.txt", false },
		{ "log-notes-2026.txt", false },
		{ "log-2026-01-02-03-04-05.txt.bak", false },
		{ "log-2026-01-02-03-04-5x.txt", false },
		{ "log-2026-01-02-03-04-055.txt", false },
		{ "logs-2026-01-02-03-04-05.txt", false },
		{ "log-2026-01-02-03-04-05.log", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(logger.is_backup_name(S(c.name)), c.backup);
	}
	// A log name without an extension has backups without one too.
	RotatedFileLogger bare(S(dir / "server"), 1);
	EXPECT_TRUE(bare.is_backup_name("server-2026-01-02-03-04-05"));
	EXPECT_FALSE(bare.is_backup_name("server-2026-01-02-03-04-05.txt"));
}

TEST_F(RotatedFileLoggerTest, RotationRemovesOldBackupsAndNothingElse) {
	write_raw(dir / "log.txt", "previous run\n");
	write_raw(dir / "log-old.txt", "kept by hand\n");
	write_raw(dir / "log-notes.txt", "not ours\n");
	write_raw(dir / "log-2001-01-01-00-00-00.txt", "oldest\n");
	write_raw(dir / "log-2002-01-01-00-00-00.txt", "older\n");
	{
		// The limit of 2 counts the new log as well, which leaves room for one backup. Nothing is
		// logged, so the new file stays empty.
		RotatedFileLogger logger(S(dir / "log.txt"), 2);
	}
	std::vector<std::string> names = listing(dir.path());
	// One backup (the run just rotated), the new log and the foreign files.
	ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
	// In the sorted list '-' comes before '.' and digits before letters, which puts the backup
	// first. Its stamp is not known in advance, so only the prefix is compared.
	EXPECT_EQ(names[0].substr(0, 4), "log-");
	EXPECT_NE(names[0], "log-2001-01-01-00-00-00.txt");
	EXPECT_NE(names[0], "log-2002-01-01-00-00-00.txt");
	EXPECT_EQ(read_raw(dir / names[0]), "previous run\n");
	EXPECT_EQ(names[1], "log-notes.txt");
	EXPECT_EQ(names[2], "log-old.txt");
	EXPECT_EQ(names[3], "log.txt");
	EXPECT_EQ(read_raw(dir / "log.txt"), "");
}

} // namespace
