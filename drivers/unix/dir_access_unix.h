// DirAccessUnix: directory cursors over POSIX calls, for all three domains.
// The current directory is an absolute host path kept by the cursor; the
// process's own working directory is never changed, so relative file opens
// on other threads are not disturbed while a cursor moves.
#pragma once

#include "core/os/dir_access.h"

#include <dirent.h>

class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr;
	bool _cisdir = false;
	bool _cishidden = false;

	// The current directory joined with p_path (when relative), then mapped
	// to the host.
	String _host_path(const String &p_path) const;

protected:
	String current_dir;

	// A directory entry name as UTF-8; names that are not valid UTF-8 are
	// read byte for byte, so one odd name cannot cut a listing short.
	virtual String fix_unicode_name(const char *p_name) const;
	virtual bool is_hidden(const String &p_name) const;

public:
	[[nodiscard]] Error list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return _cisdir; }
	bool current_is_hidden() const override { return _cishidden; }
	void list_dir_end() override;

	// $HOME and the folders bookmarked in the desktop's GTK bookmark file.
	int get_drive_count() override;
	String get_drive(int p_drive) override;
	bool drives_are_shortcuts() override { return true; }

	[[nodiscard]] Error change_dir(String p_dir) override;
	String get_current_dir() override;
	[[nodiscard]] Error make_dir(String p_dir) override;

	bool file_exists(String p_file) override;
	bool dir_exists(String p_dir) override;
	// Free bytes of the file system holding the current directory; 0 on failure.
	uint64_t get_space_left() override;

	// Refuses to copy a file onto itself, which would truncate it first.
	[[nodiscard]] Error copy(String p_from, String p_to, int p_chmod_flags = -1) override;
	[[nodiscard]] Error rename(String p_from, String p_to) override;
	[[nodiscard]] Error remove(String p_name) override;

	String get_filesystem_type() const override { return String(); }
	bool is_link(String p_file) override;

	virtual uint64_t get_modified_time(String p_file);

	DirAccessUnix();
	~DirAccessUnix() override;
};
