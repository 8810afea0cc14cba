// A file whose contents are AES-256 encrypted, wrapped around an already
// open file. The whole plaintext lives in memory: reads are served from it
// after the open has decrypted and verified everything, writes collect in
// it and are encrypted by close().
//
// Layout (little-endian): the word "ZVEC", the mode (1), the MD5 of the
// plaintext, the plaintext length as u64, then the plaintext zero-padded to
// a multiple of 16 and encrypted block by block with no chaining. Stored
// files and peers depend on this exact form; the digest detects damage but
// is no authentication, and equal plaintext blocks show as equal
// ciphertext blocks.
#pragma once

#include "core/os/file_access.h"

class FileAccessEncrypted : public FileAccess {
public:
	enum Mode {
		MODE_READ,
		MODE_WRITE_AES256,
		MODE_MAX
	};

private:
	Mode cipher_mode = MODE_MAX;
	Vector<uint8_t> key;
	bool writing = false;
	FileAccess *file = nullptr;
	uint64_t base = 0;
	uint64_t length = 0;
	Vector<uint8_t> data;
	mutable uint32_t pos = 0;
	mutable bool eofed = false;

	// Drops the plaintext and wipes the key.
	void _release();
	// Reads, decrypts and verifies everything after the caller's position.
	[[nodiscard]] Error _parse(FileAccess *p_base);

public:
	// p_base must be open: for reading with MODE_READ, for writing with
	// MODE_WRITE_AES256. On success the base file is owned by this object;
	// on failure it stays the caller's.
	[[nodiscard]] Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	// The key is the 32 characters of the password's lower-case hexadecimal
	// MD5.
	[[nodiscard]] Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

	// An encrypted file is only made by wrapping an open one.
	[[nodiscard]] virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual void close() override;
	virtual bool is_open() const override;

	virtual String get_path() const override;
	virtual String get_path_absolute() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	[[nodiscard]] virtual Error get_error() const override;
	virtual void flush() override;
	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &p_name) override;

	virtual uint64_t _get_modified_time(const String &p_file) override;
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	[[nodiscard]] virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;

	FileAccessEncrypted() {}
	virtual ~FileAccessEncrypted();
};
