// FileAccessUnix: files over C streams. Serves all three domains; the domain
// only changes how fix_path maps the name.
//
// Save-and-swap writes go to host path + ".tmp", which is flushed to disk and
// renamed over the target on close, and only if every write succeeded: the
// target is either the old file or the whole new one.
#pragma once

#include "core/os/file_access.h"

#include <cstdio>

class FileAccessUnix : public FileAccess {
	// Which direction the stream last moved: stdio needs a positioning call
	// between a write and a following read (and the reverse).
	enum LastOp {
		OP_NONE,
		OP_READ,
		OP_WRITE,
	};

	FILE *f = nullptr;
	int flags = 0;
	mutable Error last_error = OK;
	mutable LastOp last_op = OP_NONE;
	// A write of this open failed; a save-and-swap then keeps the old file.
	bool write_failed = false;
	String path_src; // As the caller gave it.
	String path; // Resolved host path (the ".tmp" one while swapping).
	String save_path; // Target of a save-and-swap write, else empty.

	void check_errors() const;
	void _prepare(LastOp p_op) const;
	// Flushes the temporary file to disk and moves it over the target.
	void _finish_save();

public:
	uint32_t _get_unix_permissions(const String &p_file) override;
	[[nodiscard]] Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
	[[nodiscard]] Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override;

	void close() override;
	bool is_open() const override { return f != nullptr; }

	String get_path() const override { return path_src; }
	String get_path_absolute() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override;
	bool eof_reached() const override { return last_error == ERR_FILE_EOF; }

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	[[nodiscard]] Error get_error() const override { return last_error; }
	void flush() override;

	void store_8(uint8_t p_dest) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_path) override;

	FileAccessUnix() {}
	~FileAccessUnix() override;
};
