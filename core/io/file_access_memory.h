// FileAccessMemory: files kept in memory under their paths, for code that
// must not touch the disk, such as the fuzz harnesses that run thousands of
// inputs a second through the file readers. Installed as a creator like any
// other FileAccess; paths are mapped by domain (res://, user://) first, so
// one name means one file whichever way it is spelled.
//
// A write collects in the open object and replaces the stored file on close,
// as a safe save does: readers never see half a file. The store is shared by
// the whole process and guarded by one lock.
#pragma once

#include "core/os/file_access.h"

class FileAccessMemory : public FileAccess {
	Vector<uint8_t> data;
	String path; // The mapped path; empty while closed.
	int flags = 0;
	mutable uint64_t pos = 0;
	mutable bool eofed = false;

public:
	// Puts a file in the store (replacing one of the same path), or takes
	// it out; clear() empties the store.
	static void set_file(const String &p_path, const uint8_t *p_data, int p_len);
	static void erase_file(const String &p_path);
	static bool has_file(const String &p_path);
	static void clear();

	uint32_t _get_unix_permissions(const String &p_file) override { return 0; }
	[[nodiscard]] Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override { return ERR_UNAVAILABLE; }
	[[nodiscard]] Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override { return 0; }

	void close() override;
	bool is_open() const override { return !path.is_empty(); }

	String get_path() const override { return path; }
	String get_path_absolute() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return (uint64_t)data.size(); }
	bool eof_reached() const override { return eofed; }

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	[[nodiscard]] Error get_error() const override { return eofed ? ERR_FILE_EOF : OK; }
	void flush() override {}

	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_path) override;

	FileAccessMemory() {}
	~FileAccessMemory() override { close(); }
};
