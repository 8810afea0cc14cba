// _File and _Directory: the script-facing wrappers of FileAccess and
// DirAccess. Each holds at most one native object and forwards to it; a
// wrapper that holds nothing refuses every operation on it with a condition
// report and the neutral value, so a script that forgot to open a file gets
// zeros and an error line rather than a crash.
//
// Values go to files as a 32-bit byte length followed by their binary
// encoding; the length is checked against the bytes left in the file before
// anything is allocated for it.
#pragma once

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/containers/pool_vector.h"
#include "core/object/reference.h"

class _File : public Reference {
	ZVCLASS(_File, Reference);

	FileAccess *f = nullptr;
	// Kept here as well so that it survives reopening and applies to the
	// next file opened.
	bool eswap = false;

protected:
	static void _bind_methods();

public:
	enum ModeFlags {
		READ = FileAccess::READ,
		WRITE = FileAccess::WRITE,
		READ_WRITE = FileAccess::READ_WRITE,
		WRITE_READ = FileAccess::WRITE_READ,
	};

	enum CompressionMode {
		COMPRESSION_FASTLZ = 0,
		COMPRESSION_DEFLATE = 1,
		COMPRESSION_ZSTD = 2,
		COMPRESSION_GZIP = 3,
	};

	// An AES-256 encrypted file, written (on close) when the mode is exactly
	// WRITE and read otherwise; WRITE_READ is refused, since it would empty
	// the file before reading it. The key is 32 bytes; the password form
	// uses the MD5 text of the password as the key.
	[[nodiscard]] Error open_encrypted(const String &p_path, ModeFlags p_mode_flags, const PoolVector<uint8_t> &p_key);
	[[nodiscard]] Error open_encrypted_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass);
	// A block-compressed file with the magic "ZCPF"; the held file is closed
	// first (after the mode is checked).
	[[nodiscard]] Error open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode = COMPRESSION_FASTLZ);

	// Closes the held file first, whether or not the new one opens.
	[[nodiscard]] Error open(const String &p_path, ModeFlags p_mode_flags);
	void flush();
	void close();
	bool is_open() const;

	String get_path() const;
	String get_path_absolute() const;

	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	uint64_t get_position() const;
	uint64_t get_len() const;
	bool eof_reached() const;

	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;

	// At most the bytes left in the file; fewer when the end comes first.
	PoolVector<uint8_t> get_buffer(int64_t p_length) const;
	String get_line() const;
	Vector<String> get_csv_line(const String &p_delim = ",") const;
	// The whole file, lines joined by "\n"; the position is kept.
	String get_as_text() const;
	String get_md5(const String &p_path) const;
	String get_sha256(const String &p_path) const;

	void set_endian_swap(bool p_swap);
	bool get_endian_swap();

	[[nodiscard]] Error get_error() const;

	Variant get_var(bool p_allow_objects = false) const;

	void store_8(uint8_t p_dest);
	void store_16(uint16_t p_dest);
	void store_32(uint32_t p_dest);
	void store_64(uint64_t p_dest);
	void store_float(float p_dest);
	void store_double(double p_dest);
	void store_real(real_t p_real);
	void store_string(const String &p_string);
	void store_line(const String &p_string);
	void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
	void store_pascal_string(const String &p_string);
	String get_pascal_string();
	void store_buffer(const PoolVector<uint8_t> &p_buffer);
	void store_var(const Variant &p_var, bool p_full_objects = false);

	// These look at paths, not at the held file, so they work unopened.
	bool file_exists(const String &p_name) const;
	uint64_t get_modified_time(const String &p_file) const;

	_File();
	~_File() override;
};

class _Directory : public Reference {
	ZVCLASS(_Directory, Reference);

	DirAccess *d = nullptr;
	bool _list_skip_navigational = false;
	bool _list_skip_hidden = false;

protected:
	static void _bind_methods();

public:
	// Replaces the held cursor only when p_path can be entered.
	[[nodiscard]] Error open(const String &p_path);

	[[nodiscard]] Error list_dir_begin(bool p_skip_navigational = false, bool p_skip_hidden = false);
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();

	int get_drive_count();
	String get_drive(int p_drive);
	int get_current_drive();

	[[nodiscard]] Error change_dir(String p_dir);
	String get_current_dir();
	[[nodiscard]] Error make_dir(String p_dir);
	[[nodiscard]] Error make_dir_recursive(String p_dir);

	bool file_exists(String p_file);
	bool dir_exists(String p_dir);

	uint64_t get_space_left();

	[[nodiscard]] Error copy(String p_from, String p_to);
	[[nodiscard]] Error rename(String p_from, String p_to);
	[[nodiscard]] Error remove(String p_name);

	_Directory();
	~_Directory() override;
};

// Enters both classes in ClassDB; called once at start-up with the other
// core classes. Safe to call again: a class binds only once.
void register_script_file_access_types();
// Nothing of the wrappers outlives ClassDB::cleanup(); kept for symmetry
// with the start-up and shutdown order.
void unregister_script_file_access_types();
