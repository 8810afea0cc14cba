// Helpers shared by the file and directory access tests: a scratch folder
// under /tmp, raw byte I/O that does not go through the code under test, and
// a recorder of error reports.
#pragma once

#include "core/error/error_macros.h"
#include "core/io/path_roots.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/string/string.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace file_test {

inline String S(const std::string &p_str) {
	return String::utf8(p_str.c_str(), (int)p_str.size());
}

inline std::string U(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

// A fresh folder, removed with everything in it (modes restored first so
// permission tests cannot leave it behind).
class TempDir {
	std::string dir;

	static int unlink_cb(const char *p_path, const struct stat *p_st, int p_flag, struct FTW *) {
		if (p_flag == FTW_DP || p_flag == FTW_D) {
			chmod(p_path, 0700);
			return rmdir(p_path);
		}
		return unlink(p_path);
	}
	static int open_up_cb(const char *p_path, const struct stat *, int p_flag, struct FTW *) {
		if (p_flag == FTW_D || p_flag == FTW_DNR) {
			chmod(p_path, 0700);
		}
		return 0;
	}

public:
	TempDir() {
		char tmpl[] = "/tmp/zv_files_XXXXXX";
		const char *made = mkdtemp(tmpl);
		dir = made ? made : "";
	}
	~TempDir() {
		if (dir.empty()) {
			return;
		}
		nftw(dir.c_str(), open_up_cb, 16, FTW_PHYS); // Pre-order: open folders up before entering.
		nftw(dir.c_str(), unlink_cb, 16, FTW_DEPTH | FTW_PHYS);
	}
	const std::string &path() const { return dir; }
	std::string operator/(const std::string &p_rel) const { return dir + "/" + p_rel; }
};

inline void write_raw(const std::string &p_path, const std::string &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << p_path;
	fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

inline std::string read_raw(const std::string &p_path) {
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return "<missing>";
	}
	std::string out;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
		out.append(buf, n);
	}
	fclose(f);
	return out;
}

inline bool path_exists(const std::string &p_path) {
	struct stat st;
	return lstat(p_path.c_str(), &st) == 0;
}

// Root ignores file and folder modes, so a check that a mode refuses access
// would pass vacuously, or skip itself, where the suite runs as root (CI
// does). This runs p_body as is for an ordinary user; as root, in a forked
// child that hands p_dir (and everything in it) to "nobody", drops to that
// user, and reports through its exit status whether every expectation held.
template <class F>
void run_where_modes_bind(const std::string &p_dir, F p_body) {
	if (geteuid() != 0) {
		p_body();
		return;
	}
	const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
	fflush(stdout);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		const struct passwd *nobody = getpwnam("nobody");
		const uid_t uid = nobody ? nobody->pw_uid : 65534;
		const gid_t gid = nobody ? nobody->pw_gid : 65534;
		static uid_t to_uid;
		static gid_t to_gid;
		to_uid = uid;
		to_gid = gid;
		auto hand_over = [](const char *p_path, const struct stat *, int, struct FTW *) { return lchown(p_path, to_uid, to_gid); };
		const bool handed_over = nftw(p_dir.c_str(), hand_over, 16, FTW_PHYS) == 0;
		if (!handed_over || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) {
			_exit(2);
		}
		const int parts_before = result->total_part_count();
		p_body();
		int code = 0;
		for (int i = parts_before; i < result->total_part_count(); i++) {
			code = result->GetTestPartResult(i).failed() ? 1 : code;
		}
		fflush(stdout);
		_exit(code); // No destructors, no exit handlers: the parent owns the test's state.
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child died";
	ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop privileges to run the check";
	EXPECT_EQ(WEXITSTATUS(status), 0) << "an expectation failed in the unprivileged child (its report is above)";
}

// Records every error report (condition text and message) while alive.
class ErrorCapture {
	ErrorHandlerList handler;

	static void record(void *p_self, const char *, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType) {
		ErrorCapture *self = (ErrorCapture *)p_self;
		self->errors.push_back(p_error ? p_error : "");
		self->messages.push_back(p_message ? p_message : "");
	}

public:
	std::vector<std::string> errors;
	std::vector<std::string> messages;

	bool has_error(const std::string &p_text) const {
		for (const std::string &e : errors) {
			if (e == p_text) {
				return true;
			}
		}
		return false;
	}
	bool has_message_containing(const std::string &p_text) const {
		for (const std::string &m : messages) {
			if (m.find(p_text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	ErrorCapture() {
		handler.errfunc = record;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorCapture() { remove_error_handler(&handler); }
};

// The creators the Unix platform installs at core start-up.
inline void install_unix_access() {
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
}

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
	std::string name;
	bool had = false;
	std::string old;

public:
	ScopedEnv(const char *p_name, const char *p_value) :
			name(p_name) {
		const char *v = getenv(p_name);
		had = v != nullptr;
		if (had) {
			old = v;
		}
		if (p_value) {
			setenv(p_name, p_value, 1);
		} else {
			unsetenv(p_name);
		}
	}
	~ScopedEnv() {
		if (had) {
			setenv(name.c_str(), old.c_str(), 1);
		} else {
			unsetenv(name.c_str());
		}
	}
};

} // namespace file_test
