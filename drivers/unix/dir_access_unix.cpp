#include "drivers/unix/dir_access_unix.h"

#include "core/error/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Whether p_path is p_root or lies below it. A plain prefix test would let
// "/games/proj2" pass for the root "/games/proj".
static bool is_inside(const String &p_path, const String &p_root) {
	if (!p_path.begins_with(p_root)) {
		return false;
	}
	return p_path.length() == p_root.length() || p_root.ends_with("/") || p_path[p_root.length()] == '/';
}

// The canonical form of an existing path (links resolved), or "".
static String real_path_of(const String &p_path) {
	char *resolved = realpath(p_path.utf8().get_data(), nullptr);
	if (!resolved) {
		return String();
	}
	String ret;
	if (ret.parse_utf8(resolved)) {
		ret = String(resolved);
	}
	free(resolved);
	return ret;
}

DirAccessUnix::DirAccessUnix() {
	char real_current_dir_name[2048];
	FAIL_COND(getcwd(real_current_dir_name, 2048) == __null);
	current_dir = fix_unicode_name(real_current_dir_name);
	(void)change_dir(current_dir);
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}

String DirAccessUnix::fix_unicode_name(const char *p_name) const {
	String fname;
	if (fname.parse_utf8(p_name)) {
		fname = String(p_name);
	}
	return fname;
}

bool DirAccessUnix::is_hidden(const String &p_name) const {
	return p_name != "." && p_name != ".." && p_name.begins_with(".");
}

String DirAccessUnix::_host_path(const String &p_path) const {
	if (p_path.is_rel_path()) {
		return current_dir.plus_file(p_path);
	}
	return fix_path(p_path);
}

Error DirAccessUnix::list_dir_begin() {
	list_dir_end();
	dir_stream = opendir(current_dir.utf8().get_data());
	if (!dir_stream) {
		return ERR_CANT_OPEN;
	}
	return OK;
}

String DirAccessUnix::get_next() {
	if (!dir_stream) {
		return String();
	}
	dirent *entry = readdir(dir_stream);
	if (entry == nullptr) {
		list_dir_end();
		return String();
	}

	String fname = fix_unicode_name(entry->d_name);
	// Some file systems give no type, and a link's type is that of its
	// target: ask the file system then.
	if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
		String f = current_dir.plus_file(fname);
		struct stat flags;
		_cisdir = stat(f.utf8().get_data(), &flags) == 0 && S_ISDIR(flags.st_mode);
	} else {
		_cisdir = entry->d_type == DT_DIR;
	}
	_cishidden = is_hidden(fname);
	return fname;
}

void DirAccessUnix::list_dir_end() {
	if (dir_stream) {
		closedir(dir_stream);
	}
	dir_stream = nullptr;
	_cisdir = false;
	_cishidden = false;
}

static Vector<String> get_drives() {
	Vector<String> list;
	const char *home = getenv("HOME");
	if (!home) {
		return list;
	}
	String home_name = String::utf8(home);
	if (!home_name.is_empty()) {
		list.push_back(home_name);
	}

	// The desktop's bookmarked folders: one "file://" URL per line, perhaps
	// followed by a label.
	String bookmarks = home_name + "/.config/gtk-3.0/bookmarks";
	FILE *fd = fopen(bookmarks.utf8().get_data(), "re");
	if (fd) {
		char *line = nullptr;
		size_t cap = 0;
		while (getline(&line, &cap, fd) != -1) {
			if (strncmp(line, "file://", 7) != 0) {
				continue;
			}
			Vector<String> words = String::utf8(line).strip_edges().split_spaces();
			if (words.empty()) {
				continue;
			}
			String fpath = words[0].percent_decode();
			if (!list.has(fpath)) {
				list.push_back(fpath);
			}
		}
		free(line);
		fclose(fd);
	}
	list.sort();
	return list;
}

int DirAccessUnix::get_drive_count() {
	return get_drives().size();
}

String DirAccessUnix::get_drive(int p_drive) {
	Vector<String> list = get_drives();
	FAIL_INDEX_V(p_drive, list.size(), "");
	return list[p_drive];
}

Error DirAccessUnix::change_dir(String p_dir) {
	MutexLock lock(global_lock());
	p_dir = fix_path(p_dir);

	// The candidate is simplified whether relative or absolute: "root/.."
	// must be judged as the folder it names, not by its text.
	String try_dir = p_dir.is_rel_path() ? current_dir.plus_file(p_dir) : p_dir;
	try_dir = try_dir.simplify_path();

	// Whether the folder can be entered, asked without changing the
	// process's working directory (other threads open relative paths).
	struct stat st;
	CharString try_utf8 = try_dir.utf8();
	if (stat(try_utf8.get_data(), &st) != 0 || !S_ISDIR(st.st_mode) || access(try_utf8.get_data(), X_OK) != 0) {
		return ERR_INVALID_PARAMETER;
	}

	// A rooted domain cannot be left: a step outside keeps the old folder.
	// A path that leaves the root only by its text (through a link that
	// leads back inside) is judged by where it really leads.
	String base = _get_root_path();
	if (!base.is_empty()) {
		base = base.simplify_path();
		if (!is_inside(try_dir, base)) {
			String real_dir = real_path_of(try_dir);
			String real_base = real_path_of(base);
			if (!real_dir.is_empty() && is_inside(real_dir, base)) {
				try_dir = real_dir;
			} else if (!real_dir.is_empty() && !real_base.is_empty() && is_inside(real_dir, real_base)) {
				try_dir = base.plus_file(real_dir.substr(real_base.length())).simplify_path();
			} else {
				try_dir = current_dir;
			}
		}
	}

	current_dir = try_dir;
	return OK;
}

String DirAccessUnix::get_current_dir() {
	String base = _get_root_path();
	if (!base.is_empty()) {
		base = base.simplify_path();
		// Outside its root (the root could not be entered yet) the cursor
		// speaks host paths rather than inventing a domain path.
		if (!is_inside(current_dir, base)) {
			return current_dir;
		}
		String bd = current_dir.substr(base.length());
		if (bd.begins_with("/")) {
			return _get_root_string() + bd.substr(1);
		}
		return _get_root_string() + bd;
	}
	return current_dir;
}

Error DirAccessUnix::make_dir(String p_dir) {
	MutexLock lock(global_lock());
	if (p_dir.is_rel_path()) {
		p_dir = get_current_dir().plus_file(p_dir);
	}
	p_dir = fix_path(p_dir);

	if (mkdir(p_dir.utf8().get_data(), S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) == 0) {
		return OK;
	}
	return errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(String p_file) {
	MutexLock lock(global_lock());
	struct stat flags;
	return stat(_host_path(p_file).utf8().get_data(), &flags) == 0 && !S_ISDIR(flags.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
	MutexLock lock(global_lock());
	struct stat flags;
	return stat(_host_path(p_dir).utf8().get_data(), &flags) == 0 && S_ISDIR(flags.st_mode);
}

bool DirAccessUnix::is_link(String p_file) {
	struct stat flags;
	return lstat(_host_path(p_file).utf8().get_data(), &flags) == 0 && S_ISLNK(flags.st_mode);
}

uint64_t DirAccessUnix::get_modified_time(String p_file) {
	struct stat flags;
	if (stat(_host_path(p_file).utf8().get_data(), &flags) == 0) {
		return (uint64_t)flags.st_mtime;
	}
	FAIL_V(0);
}

// The host path a file operation on p_path would use: its domain comes from
// its own prefix, as FileAccess::open picks it.
static String file_host_path(const String &p_path) {
	int domain = FileAccess::ACCESS_FILESYSTEM;
	if (p_path.begins_with("res://")) {
		domain = FileAccess::ACCESS_RESOURCES;
	} else if (p_path.begins_with("user://")) {
		domain = FileAccess::ACCESS_USERDATA;
	}
	return FileAccess::_fix_path(p_path, domain, true);
}

Error DirAccessUnix::copy(String p_from, String p_to, int p_chmod_flags) {
	String from = p_from.is_rel_path() ? get_current_dir().plus_file(p_from) : p_from;
	String to = p_to.is_rel_path() ? get_current_dir().plus_file(p_to) : p_to;
	// A file read from a pack is not the loose file of the same name.
	FileAccess::PackLookup *packs = FileAccess::get_pack_lookup();
	if (!packs || packs->is_disabled() || !packs->has_path(from)) {
		struct stat src_st;
		struct stat dst_st;
		if (stat(file_host_path(from).utf8().get_data(), &src_st) == 0 && stat(file_host_path(to).utf8().get_data(), &dst_st) == 0 &&
				src_st.st_dev == dst_st.st_dev && src_st.st_ino == dst_st.st_ino) {
			FAIL_V_MSG(ERR_INVALID_PARAMETER, "\"" + from + "\" and \"" + to + "\" are the same file.");
		}
	}
	return DirAccess::copy(from, to, p_chmod_flags);
}

Error DirAccessUnix::rename(String p_from, String p_to) {
	if (p_from.is_rel_path()) {
		p_from = get_current_dir().plus_file(p_from);
	}
	p_from = fix_path(p_from);
	if (p_to.is_rel_path()) {
		p_to = get_current_dir().plus_file(p_to);
	}
	p_to = fix_path(p_to);
	return ::rename(p_from.utf8().get_data(), p_to.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_name) {
	if (p_name.is_rel_path()) {
		p_name = get_current_dir().plus_file(p_name);
	}
	p_name = fix_path(p_name);

	// lstat: a link is removed itself, whatever it points to.
	struct stat flags;
	CharString name = p_name.utf8();
	if (lstat(name.get_data(), &flags) != 0) {
		return FAILED;
	}
	if (S_ISDIR(flags.st_mode)) {
		return ::rmdir(name.get_data()) == 0 ? OK : FAILED;
	}
	return ::unlink(name.get_data()) == 0 ? OK : FAILED;
}

uint64_t DirAccessUnix::get_space_left() {
	struct statvfs vfs;
	if (statvfs(current_dir.utf8().get_data(), &vfs) != 0) {
		return 0;
	}
	// Block counts are in units of the fragment size.
	return (uint64_t)vfs.f_bfree * (uint64_t)vfs.f_frsize;
}
