// DirAccess: a cursor on one directory of one path domain (res://, user://
// or the host file system). It always has a current directory; relative
// paths given to it are taken from there. The platform registers one creator
// per domain at core start-up; mounting a pack replaces the resources one
// (set_create_func), so res:// listings then come from the pack.
#pragma once

#include "core/error/error_list.h"
#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

class DirAccess {
public:
	// Same values as FileAccess::AccessType.
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	typedef DirAccess *(*CreateFunc)();

private:
	static CreateFunc create_func[ACCESS_MAX];

	AccessType _access_type = ACCESS_FILESYSTEM;

	[[nodiscard]] Error _erase_recursive(DirAccess *p_da);

	template <class T>
	static DirAccess *_create_builtin() {
		return znew(T);
	}

protected:
	// The host folder of the domain root: the resource path, the user-data
	// folder, or "" for the file system (which has no root to stay in).
	String _get_root_path() const;
	// "res://", "user://" or "".
	String _get_root_string() const;

public:
	AccessType get_access_type() const { return _access_type; }
	void set_access_type(AccessType p_access) { _access_type = p_access; }
	// Maps the leading res:// or user:// of this domain to its host folder;
	// backslashes are left alone.
	String fix_path(const String &p_path) const;

	// Listing: list_dir_begin, then get_next until it returns "" (which also
	// ends the listing), or list_dir_end.
	[[nodiscard]] virtual Error list_dir_begin() = 0;
	virtual String get_next() = 0;
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;
	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_drive) = 0;
	// Index of the first drive the current directory lies on, else 0.
	virtual int get_current_drive();
	virtual bool drives_are_shortcuts() { return false; }

	[[nodiscard]] virtual Error change_dir(String p_dir) = 0;
	// In the domain's own form: "res://a/b", "user://x", or a host path.
	virtual String get_current_dir() = 0;
	virtual String get_current_dir_without_drive() { return get_current_dir(); }
	[[nodiscard]] virtual Error make_dir(String p_dir) = 0;
	// Creates every missing level; levels that exist are fine.
	[[nodiscard]] virtual Error make_dir_recursive(String p_dir);
	// Removes everything inside the current directory, which itself stays.
	// Symbolic links are removed, never followed.
	[[nodiscard]] virtual Error erase_contents_recursive();

	virtual bool file_exists(String p_file) = 0;
	virtual bool dir_exists(String p_dir) = 0;
	virtual uint64_t get_space_left() = 0;

	// p_chmod_flags -1 keeps the new file's default permissions.
	[[nodiscard]] virtual Error copy(String p_from, String p_to, int p_chmod_flags = -1);
	[[nodiscard]] virtual Error rename(String p_from, String p_to) = 0;
	[[nodiscard]] virtual Error remove(String p_name) = 0;

	virtual String get_filesystem_type() const = 0;
	// Whether p_file is a symbolic link (false where there are none).
	virtual bool is_link(String p_file) { return false; }

	virtual ~DirAccess() {}

	// Creation. A domain without a creator yields null.
	static DirAccess *create(AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	// A cursor on p_path, or null (r_error set) if it cannot be entered.
	static DirAccess *open(const String &p_path, Error *r_error = nullptr);

	static void set_create_func(AccessType p_access, CreateFunc p_func);
	static CreateFunc get_create_func(AccessType p_access);
	template <class T>
	static void make_default(AccessType p_access) {
		set_create_func(p_access, _create_builtin<T>);
	}
};
