// ZIP archives as packs (".zip" or ".pcz"). Each archive entry shows up as
// res:// followed by its name. The archive is read through minizip with the
// engine's FileAccess underneath, so a ZIP may itself sit inside a pack or
// anywhere else a FileAccess can reach.
#pragma once

#include "core/io/file_access_pack.h"
#include "core/containers/map.h"

#include <minizip/unzip.h>

class ZipArchive : public PackSource {
public:
	struct File {
		int package = -1;
		unz64_file_pos file_pos = {};
	};

private:
	static ZipArchive *instance;

	// Archive paths; an entry refers to its archive by index.
	Vector<String> packages;
	Map<String, File> files;

public:
	static ZipArchive *get_singleton() { return instance; }

	// A fresh archive handle with the entry p_file open for reading, or null.
	// The caller closes it (unzCloseCurrentFile, then unzClose).
	unzFile get_file_handle(const String &p_file) const;
	bool file_exists(const String &p_name) const;

	bool try_open_pack(const String &p_path, bool p_replace_files) override;
	FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;

	ZipArchive();
	~ZipArchive() override;
};

// One archive entry, read-only; each object has its own archive handle.
class FileAccessZip : public FileAccess {
	const ZipArchive *archive = nullptr;
	unzFile zfile = nullptr;
	unz_file_info64 file_info = {};
	String path;

	mutable bool at_eof = false;
	mutable bool read_failed = false;

	// Restarts the entry's decompression at its first byte.
	bool _rewind();
	// Decompresses and drops p_count bytes.
	void _skip(uint64_t p_count);

public:
	uint32_t _get_unix_permissions(const String &p_file) override { return 0; }
	[[nodiscard]] Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override { return FAILED; }
	[[nodiscard]] Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override { return 0; }

	void close() override;
	bool is_open() const override { return zfile != nullptr; }
	String get_path() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override { return file_info.uncompressed_size; }
	bool eof_reached() const override { return at_eof; }

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	[[nodiscard]] Error get_error() const override;
	void flush() override;
	void store_8(uint8_t p_dest) override;

	bool file_exists(const String &p_name) override;

	FileAccessZip(const ZipArchive *p_archive, const String &p_path);
	~FileAccessZip() override;
};
