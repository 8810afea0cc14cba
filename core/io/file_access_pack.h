// Pack files: one file that carries a whole res:// tree.
//
// PackedData is the process-wide registry of every file the mounted packs
// hold. FileAccess::open asks it first for every read (through the
// FileAccess::PackLookup hook), so a packed file shadows a loose file of the
// same path; once a pack is mounted, res:// directory listings come from its
// path tree (DirAccessPack). Packs are recognised by the registered sources,
// tried in order: the engine's own format (PackedSourcePCK) first.
//
// Pack layout (little-endian): "ZVPC", format version 1, engine major,
// minor and patch, 16 reserved words, the file count, then per file a u32
// path length, the path bytes (text ends at the first zero), u64 absolute
// offset, u64 size and 16 bytes of MD5; then the file data. A pack appended
// to another file (an executable) is followed by a u64 pack size and "ZVPC",
// and its offsets count from the start of that file.
//
// The registry is filled on the main thread before loading starts; loader
// threads only read it, so it takes no lock.
#pragma once

#include "core/containers/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/containers/list.h"
#include "core/containers/set.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

// "ZVPC" read as one little-endian 32-bit word.
#define PACK_HEADER_MAGIC 0x4350565A
#define PACK_FORMAT_VERSION 1

// The newest engine version whose packs this reader accepts (and which the
// writer stamps into its packs).
#define PACK_ENGINE_MAJOR 3
#define PACK_ENGINE_MINOR 2
#define PACK_ENGINE_PATCH 2

class PackSource;

class PackedData : public FileAccess::PackLookup {
public:
	struct PackedFile {
		String pack; // The file that holds the data.
		uint64_t offset = 0; // 0 marks an entry that counts as removed.
		uint64_t size = 0;
		uint8_t md5[16] = {};
		PackSource *src = nullptr;
	};

	struct PackedDir {
		PackedDir *parent = nullptr;
		String name;
		Map<String, PackedDir *> subdirs;
		Set<String> files;
	};

private:
	// Files are keyed by the MD5 of the whole path: one digest per open and
	// no directory walk on lookup.
	struct PathMD5 {
		uint64_t a = 0;
		uint64_t b = 0;

		bool operator<(const PathMD5 &p_other) const {
			if (a != p_other.a) {
				return a < p_other.a;
			}
			return b < p_other.b;
		}
		bool operator==(const PathMD5 &p_other) const { return a == p_other.a && b == p_other.b; }

		PathMD5() {}
		explicit PathMD5(const String &p_path);
	};

	static PackedData *singleton;

	Map<PathMD5, PackedFile> files;
	Vector<PackSource *> sources;
	PackedDir *root = nullptr;
	bool disabled = false;

	// The resources directory creator in place before a pack replaced it,
	// put back when the registry goes away.
	bool dir_creator_replaced = false;
	DirAccess::CreateFunc previous_dir_creator = nullptr;

	void _free_packed_dirs(PackedDir *p_dir);

public:
	static PackedData *get_singleton() { return singleton; }

	// Takes ownership; sources are asked in the order they were added.
	void add_pack_source(PackSource *p_source);
	int get_pack_source_count() const { return sources.size(); }

	// Registers one entry. A path seen before keeps its place in the tree;
	// with p_replace_files its record is overwritten by this one.
	void add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src, bool p_replace_files);

	// Mounts the pack at p_path with the first source that recognises it.
	// ERR_FILE_UNRECOGNIZED when none does, ERR_UNAVAILABLE while disabled.
	[[nodiscard]] Error add_pack(const String &p_path, bool p_replace_files);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const override { return disabled; }

	// Whether any pack lists p_path, also as a removed entry.
	bool has_path(const String &p_path) const override;
	// A readable file on a packed entry, or null when the path is absent or
	// marked removed.
	FileAccess *try_open_path(const String &p_path) override;

	// The record for p_path, or null.
	const PackedFile *get_file(const String &p_path) const;
	int get_file_count() const { return files.size(); }
	PackedDir *get_root() const { return root; }

	PackedData();
	~PackedData() override;
};

class PackSource {
public:
	// Whether p_path is a pack of this kind; if so its entries are registered.
	virtual bool try_open_pack(const String &p_path, bool p_replace_files) = 0;
	// A readable file on the entry p_file (which this source registered).
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
	virtual ~PackSource() {}
};

class PackedSourcePCK : public PackSource {
public:
	bool try_open_pack(const String &p_path, bool p_replace_files) override;
	FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;
};

// One packed file, read through its own handle on the pack.
class FileAccessPack : public FileAccess {
	PackedData::PackedFile pf;
	String path; // The packed path it was opened as.

	mutable uint64_t pos = 0;
	mutable bool eof = false;

	FileAccess *f = nullptr;

public:
	uint32_t _get_unix_permissions(const String &p_file) override { return 0; }
	[[nodiscard]] Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override { return FAILED; }
	[[nodiscard]] Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override { return 0; }

	void close() override;
	bool is_open() const override;
	String get_path() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return pf.size; }
	bool eof_reached() const override { return eof; }

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	void set_endian_swap(bool p_swap) override;

	[[nodiscard]] Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	void flush() override;
	void store_8(uint8_t p_dest) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_name) override { return false; }

	FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
	~FileAccessPack() override;
};

// A cursor on the registry's path tree; serves res:// once a pack is mounted.
class DirAccessPack : public DirAccess {
	PackedData::PackedDir *current = nullptr;

	List<String> list_dirs;
	List<String> list_files;
	bool cdir = false;

public:
	[[nodiscard]] Error list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return cdir; }
	bool current_is_hidden() const override { return false; }
	void list_dir_end() override;

	int get_drive_count() override { return 0; }
	String get_drive(int p_drive) override { return ""; }

	[[nodiscard]] Error change_dir(String p_dir) override;
	String get_current_dir() override;

	bool file_exists(String p_file) override;
	bool dir_exists(String p_dir) override;

	[[nodiscard]] Error make_dir(String p_dir) override { return ERR_UNAVAILABLE; }
	[[nodiscard]] Error rename(String p_from, String p_to) override { return ERR_UNAVAILABLE; }
	[[nodiscard]] Error remove(String p_name) override { return ERR_UNAVAILABLE; }

	uint64_t get_space_left() override { return 0; }
	String get_filesystem_type() const override { return "PCK"; }

	DirAccessPack();
};
