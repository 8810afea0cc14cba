#include "drivers/unix/os_unix.h"

#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"

#include "core/error/error_macros.h"
#include "core/io/path_roots.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

static bool stdout_is_terminal() {
	return isatty(fileno(stdout)) != 0;
}

OS_Unix::OS_Unix() {
	// Standard output gets colours only on a terminal.
	StdLogger::set_terminal_check(stdout_is_terminal);
}

uint64_t OS_Unix::read_clock_usec() {
	struct timespec tv;
	if (clock_gettime(CLOCK_MONOTONIC_RAW, &tv) != 0) {
		clock_gettime(CLOCK_MONOTONIC, &tv);
	}
	return (uint64_t)tv.tv_sec * 1000000 + (uint64_t)tv.tv_nsec / 1000;
}

void OS_Unix::initialize_core() {
	struct timespec tv;
	if (clock_gettime(CLOCK_MONOTONIC_RAW, &tv) != 0 && clock_gettime(CLOCK_MONOTONIC, &tv) != 0) {
		_err_print_error("_setup_clock", __FILE__, __LINE__, "Condition \"clock_gettime(CLOCK_MONOTONIC_RAW, &tv) != 0\" is true.");
	}
	ticks_start = read_clock_usec();

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	NetSocketPosix::make_default();
	IPUnix::make_default();
}

void OS_Unix::finalize_core() {
}

void OS_Unix::alert(const String &p_alert, const String &p_title) {
	fprintf(stderr, "%s: %s\n", p_title.utf8().get_data(), p_alert.utf8().get_data());
}

uint64_t OS_Unix::get_ticks_usec() const {
	return read_clock_usec() - ticks_start;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	if (p_usec == 0) {
		return; // A zero sleep would still cost a system call and a reschedule.
	}
	struct timespec requested = { (time_t)(p_usec / 1000000), (long)((p_usec % 1000000) * 1000) };
	struct timespec remaining;
	// A signal (for instance a stop request) interrupts the sleep; finish it so
	// the frame keeps its timing, the loop checks the stop flag right after.
	while (nanosleep(&requested, &remaining) == -1 && errno == EINTR) {
		requested = remaining;
	}
}

Error OS_Unix::set_cwd(const String &p_cwd) {
	if (chdir(p_cwd.utf8().get_data()) != 0) {
		return ERR_CANT_OPEN;
	}
	return OK;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *val = getenv(p_var.utf8().get_data());
	return val ? String::utf8(val) : String();
}

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_locale() const {
	if (!has_environment("LANG")) {
		return "en";
	}
	String locale = get_environment("LANG");
	int tp = locale.find(".");
	if (tp != -1) {
		locale = locale.substr(0, tp);
	}
	return locale;
}

// argv[0] is a bare name when the executable was found through PATH; then
// the kernel knows the real file. A path with a folder is taken as given.
String OS_Unix::get_executable_path() const {
	String given = OS::get_executable_path();
	if (given.find("/") != -1) {
		return given;
	}
	char buf[4096];
	ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (len <= 0) {
		return OS::get_executable_path();
	}
	buf[len] = 0;
	String path;
	if (path.parse_utf8(buf, (int)len)) {
		return OS::get_executable_path();
	}
	return path;
}

int OS_Unix::get_process_id() const {
	return getpid();
}

Error OS_Unix::execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, int64_t *r_child_id, String *r_pipe, int *r_exitcode, bool p_read_stderr) {
	// Build argv before forking: the child must not allocate.
	Vector<CharString> cs;
	cs.push_back(p_path.utf8());
	for (int i = 0; i < p_arguments.size(); i++) {
		cs.push_back(p_arguments[i].utf8());
	}
	Vector<char *> args;
	for (int i = 0; i < cs.size(); i++) {
		args.push_back((char *)cs[i].get_data());
	}
	args.push_back(nullptr);

	// Output is collected only from a run we wait for.
	const bool capture = p_blocking && r_pipe;
	int fds[2] = { -1, -1 };
	if (capture) {
		FAIL_COND_V(pipe(fds) != 0, ERR_CANT_FORK);
	}

	pid_t pid = fork();
	if (pid < 0 && capture) {
		close(fds[0]);
		close(fds[1]);
	}
	FAIL_COND_V(pid < 0, ERR_CANT_FORK);
	if (pid == 0) {
		if (capture) {
			close(fds[0]);
			dup2(fds[1], STDOUT_FILENO);
			if (p_read_stderr) {
				dup2(fds[1], STDERR_FILENO);
			}
			close(fds[1]);
		}
		execvp(args[0], args.ptrw());
		_exit(255); // The program could not be started.
	}
	if (!p_blocking) {
		if (r_child_id) {
			*r_child_id = pid;
		}
		return OK;
	}
	if (capture) {
		close(fds[1]);
		Vector<char> out;
		char buf[4096];
		ssize_t got;
		while ((got = read(fds[0], buf, sizeof(buf))) != 0) {
			if (got < 0) {
				if (errno == EINTR) {
					continue;
				}
				break;
			}
			const int at = out.size();
			if (out.resize(at + (int)got) != OK) {
				break;
			}
			memcpy(out.ptrw() + at, buf, (size_t)got);
		}
		close(fds[0]);
		String text;
		if (out.size() && text.parse_utf8(out.ptr(), out.size())) {
			text = String(); // Not UTF-8: keep nothing rather than garbage.
		}
		*r_pipe += text;
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (r_exitcode) {
		*r_exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	return OK;
}

Error OS_Unix::kill(int64_t p_pid) {
	// The child is reaped too, so a killed program leaves no zombie behind.
	if (::kill((pid_t)p_pid, SIGKILL) != 0) {
		return FAILED;
	}
	int status;
	waitpid((pid_t)p_pid, &status, WNOHANG);
	return OK;
}

bool OS_Unix::set_environment(const String &p_var, const String &p_value) const {
	return setenv(p_var.utf8().get_data(), p_value.utf8().get_data(), 1) == 0;
}

int OS_Unix::get_processor_count() const {
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? (int)n : 1;
}

static struct tm read_wall_clock(bool p_utc) {
	time_t now = time(nullptr);
	struct tm lt;
	if (p_utc) {
		gmtime_r(&now, &lt);
	} else {
		localtime_r(&now, &lt);
	}
	return lt;
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	struct tm lt = read_wall_clock(p_utc);
	Date ret;
	ret.year = 1900 + lt.tm_year;
	ret.month = (Month)(lt.tm_mon + 1);
	ret.day = lt.tm_mday;
	ret.weekday = (Weekday)lt.tm_wday;
	ret.dst = lt.tm_isdst > 0;
	return ret;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	struct tm lt = read_wall_clock(p_utc);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.min = lt.tm_min;
	ret.sec = lt.tm_sec;
	return ret;
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
	struct tm lt = read_wall_clock(false);
	TimeZoneInfo ret;
	ret.bias = (int)(lt.tm_gmtoff / 60);
	ret.name = String::utf8(lt.tm_zone ? lt.tm_zone : "");
	return ret;
}

uint64_t OS_Unix::get_unix_time() const {
	return (uint64_t)time(nullptr);
}

uint64_t OS_Unix::get_system_time_secs() const {
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (uint64_t)ts.tv_sec;
}

uint64_t OS_Unix::get_system_time_msecs() const {
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// An environment folder is usable only when set, not empty and absolute: a
// relative one would put user files wherever the server was started.
static bool env_folder(const OS_Unix *p_os, const char *p_var, String *r_value) {
	if (!p_os->has_environment(p_var)) {
		return false;
	}
	String value = p_os->get_environment(p_var);
	if (value.is_empty() || !value.begins_with("/")) {
		return false;
	}
	*r_value = value;
	return true;
}

String OS_Unix::get_config_path() const {
	String value;
	if (env_folder(this, "XDG_CONFIG_HOME", &value)) {
		return value;
	}
	if (env_folder(this, "HOME", &value)) {
		return value.plus_file(".config");
	}
	return ".";
}

String OS_Unix::get_data_path() const {
	String value;
	if (env_folder(this, "XDG_DATA_HOME", &value)) {
		return value;
	}
	if (env_folder(this, "HOME", &value)) {
		return value.plus_file(".local/share");
	}
	return get_config_path();
}

String OS_Unix::get_cache_path() const {
	String value;
	if (env_folder(this, "XDG_CACHE_HOME", &value)) {
		return value;
	}
	if (env_folder(this, "HOME", &value)) {
		return value.plus_file(".cache");
	}
	return get_config_path();
}

// Makes a project name usable as one folder name (or, with separators
// allowed, a relative path of folder names): characters that file systems or
// shells treat specially become "_", and no component may be empty, "." or
// ".." (which would put the folder somewhere else).
static String safe_dir_name(const String &p_name, bool p_allow_dir_separator) {
	static const char32_t invalid[] = U":\\?*\"|%<>";
	String text = p_name.strip_edges();
	if (!p_allow_dir_separator) {
		text = text.replace("/", "_");
	}
	char32_t *w = text.ptrw();
	for (int i = 0; i < text.length(); i++) {
		bool bad = w[i] < 32;
		for (int j = 0; invalid[j] && !bad; j++) {
			bad = w[i] == invalid[j];
		}
		if (bad) {
			w[i] = '_';
		}
	}
	Vector<String> parts = text.split("/", false);
	for (int i = 0; i < parts.size(); i++) {
		String part = parts[i].strip_edges();
		if (part.is_empty() || part == "." || part == "..") {
			part = "_";
		}
		parts.write(i) = part;
	}
	return String("/").join(parts);
}

String OS_Unix::get_user_data_dir() const {
	String appname = safe_dir_name(PathRoots::get_application_name(), false);
	if (appname.is_empty()) {
		return PathRoots::get_resource_path();
	}
	if (PathRoots::is_using_custom_user_dir()) {
		String custom_dir = safe_dir_name(PathRoots::get_custom_user_dir_name(), true);
		if (custom_dir.is_empty()) {
			custom_dir = appname;
		}
		return get_data_path().plus_file(custom_dir);
	}
	return get_data_path().plus_file("zarvo").plus_file("app_userdata").plus_file(appname);
}

void OS_Unix::ensure_user_data_dir() {
	String dd = get_user_data_dir();
	if (dd.is_empty()) {
		return; // user:// is the working directory.
	}
	DirAccess *da = DirAccess::open(dd);
	if (da) {
		zdelete(da);
		return;
	}
	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!da) {
		_err_print_error("_ensure_user_data_dir", __FILE__, __LINE__, "Condition \"!da\" is true.", "No directory access to create the data dir: " + dd + ".");
		return;
	}
	Error err = da->make_dir_recursive(dd);
	zdelete(da);
	if (err != OK) {
		_err_print_error("_ensure_user_data_dir", __FILE__, __LINE__, "Condition \"err != OK\" is true.", "Error attempting to create data dir: " + dd + ".");
	}
}
