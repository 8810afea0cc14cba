#include "core/os/dir_access.h"

#include "core/error/error_macros.h"
#include "core/io/path_roots.h"
#include "core/containers/list.h"
#include "core/os/file_access.h"
#include "core/os/os.h"

static_assert((int)DirAccess::ACCESS_RESOURCES == (int)FileAccess::ACCESS_RESOURCES &&
				(int)DirAccess::ACCESS_USERDATA == (int)FileAccess::ACCESS_USERDATA &&
				(int)DirAccess::ACCESS_FILESYSTEM == (int)FileAccess::ACCESS_FILESYSTEM,
		"File and directory access share the domain numbering");

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = {};

// Bytes moved per step by copy().
static constexpr int COPY_STEP = 65536;

void DirAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

DirAccess::CreateFunc DirAccess::get_create_func(AccessType p_access) {
	FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

DirAccess *DirAccess::create(AccessType p_access) {
	FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	DirAccess *da = create_func[p_access] ? create_func[p_access]() : nullptr;
	if (!da) {
		return nullptr;
	}
	da->_access_type = p_access;
	// A cursor of a rooted domain starts at its root: left at the process's
	// working directory it would sit outside the domain, and relative paths
	// given to it would land there. When the root cannot be entered (no
	// project yet, user folder missing) it stays where it was made.
	if (p_access == ACCESS_RESOURCES) {
		(void)da->change_dir("res://");
	} else if (p_access == ACCESS_USERDATA) {
		(void)da->change_dir("user://");
	}
	return da;
}

DirAccess *DirAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	}
	if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

DirAccess *DirAccess::open(const String &p_path, Error *r_error) {
	DirAccess *da = create_for_path(p_path);
	if (!da && r_error) {
		*r_error = ERR_CANT_CREATE;
	}
	FAIL_COND_V(!da, __null);

	Error err = da->change_dir(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		zdelete(da);
		return nullptr;
	}
	return da;
}

String DirAccess::fix_path(const String &p_path) const {
	return FileAccess::_fix_path(p_path, _access_type, false);
}

String DirAccess::_get_root_path() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return PathRoots::get_resource_path();
		case ACCESS_USERDATA: {
			OS *os = OS::get_singleton();
			return os ? os->get_user_data_dir() : String();
		}
		default:
			return String();
	}
}

String DirAccess::_get_root_string() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return "res://";
		case ACCESS_USERDATA:
			return "user://";
		default:
			return String();
	}
}

int DirAccess::get_current_drive() {
	// Both sides lower-cased: a drive with capitals must still match.
	String path = get_current_dir().to_lower();
	for (int i = 0; i < get_drive_count(); i++) {
		String d = get_drive(i).to_lower();
		if (path.begins_with(d)) {
			return i;
		}
	}
	return 0;
}

Error DirAccess::make_dir_recursive(String p_dir) {
	if (p_dir.length() < 1) {
		return OK;
	}

	String full_dir;
	if (p_dir.is_rel_path()) {
		full_dir = get_current_dir().plus_file(p_dir);
	} else {
		full_dir = p_dir;
	}
	full_dir = full_dir.replace("\\", "/");

	String base;
	if (full_dir.begins_with("res://")) {
		base = "res://";
	} else if (full_dir.begins_with("user://")) {
		base = "user://";
	} else if (full_dir.begins_with("/")) {
		base = "/";
	} else if (full_dir.find(":/") != -1) {
		base = full_dir.substr(0, full_dir.find(":/") + 2);
	} else {
		FAIL_V(ERR_INVALID_PARAMETER);
	}

	// Simplified with its root still attached, so a ".." cannot climb above it.
	String simplified = full_dir.simplify_path();
	String rest = simplified.begins_with(base) ? simplified.substr(base.length()) : full_dir.substr(base.length()).simplify_path();
	Vector<String> subdirs = rest.split("/", false);

	String curpath = base;
	for (int i = 0; i < subdirs.size(); i++) {
		curpath = curpath.plus_file(subdirs[i]);
		Error err = make_dir(curpath);
		// An existing level is fine only if it is a folder: a file in the
		// way means the path was not made.
		if (err == ERR_ALREADY_EXISTS && dir_exists(curpath)) {
			continue;
		}
		if (err != OK) {
			FAIL_V_MSG(err, "Could not create directory: " + curpath);
		}
	}
	return OK;
}

Error DirAccess::_erase_recursive(DirAccess *p_da) {
	List<String> dirs;
	List<String> files;

	// A folder that cannot be listed cannot be emptied: say so rather than
	// report an empty success.
	Error err = p_da->list_dir_begin();
	if (err != OK) {
		return err;
	}
	String n = p_da->get_next();
	while (!n.is_empty()) {
		if (n != "." && n != "..") {
			// A link to a folder is removed as a link: following it would
			// empty the folder it points to, wherever that is.
			if (p_da->current_is_dir() && !p_da->is_link(n)) {
				dirs.push_back(n);
			} else {
				files.push_back(n);
			}
		}
		n = p_da->get_next();
	}
	p_da->list_dir_end();

	for (const String &d : dirs) {
		err = p_da->change_dir(d);
		if (err != OK) {
			return err;
		}
		err = _erase_recursive(p_da);
		if (err != OK) {
			(void)p_da->change_dir("..");
			return err;
		}
		err = p_da->change_dir("..");
		if (err != OK) {
			return err;
		}
		err = p_da->remove(p_da->get_current_dir().plus_file(d));
		if (err != OK) {
			return err;
		}
	}

	for (const String &f : files) {
		err = p_da->remove(p_da->get_current_dir().plus_file(f));
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

Error DirAccess::erase_contents_recursive() {
	return _erase_recursive(this);
}

Error DirAccess::copy(String p_from, String p_to, int p_chmod_flags) {
	// Relative names are taken from this cursor, like every other operation
	// of it, not from the process's working directory.
	if (p_from.is_rel_path()) {
		p_from = get_current_dir().plus_file(p_from);
	}
	if (p_to.is_rel_path()) {
		p_to = get_current_dir().plus_file(p_to);
	}

	Error err;
	FileAccess *fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
	if (!fsrc) {
		PRINT_ERR("Failed to open " + p_from);
		return err;
	}
	FileAccess *fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
	if (!fdst) {
		zdelete(fsrc);
		PRINT_ERR("Failed to open " + p_to);
		return err;
	}

	Vector<uint8_t> step;
	err = step.resize(COPY_STEP);
	uint8_t *buf = step.ptrw();
	uint64_t size = fsrc->get_len();
	while (err == OK && size > 0) {
		if (fsrc->get_error() != OK) {
			err = fsrc->get_error();
			break;
		}
		if (fdst->get_error() != OK) {
			err = fdst->get_error();
			break;
		}
		int chunk = (int)MIN(size, (uint64_t)COPY_STEP);
		int got = fsrc->get_buffer(buf, chunk);
		if (got > 0) {
			fdst->store_buffer(buf, got);
		}
		if (got < chunk) {
			// The source ended early (shrank while copied) or failed.
			err = fsrc->get_error() != OK ? fsrc->get_error() : ERR_FILE_CANT_READ;
			break;
		}
		size -= (uint64_t)got;
	}
	if (err == OK && fdst->get_error() != OK) {
		err = fdst->get_error(); // The last step's write.
	}

	// Closing first makes the copy complete on disk (a save-and-swap target
	// is moved into place here) before its permissions change.
	fdst->close();
	if (err == OK && fdst->get_error() != OK) {
		err = fdst->get_error();
	}
	if (err == OK && p_chmod_flags != -1) {
		err = FileAccess::set_unix_permissions(p_to, (uint32_t)p_chmod_flags);
		if (err == ERR_UNAVAILABLE) {
			err = OK; // The domain has no permissions to set.
		}
	}
	zdelete(fsrc);
	zdelete(fdst);
	return err;
}
