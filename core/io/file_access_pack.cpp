#include "core/io/file_access_pack.h"

#include "core/error/error_macros.h"

#include <mbedtls/md5.h>

#include <cstring>

PackedData *PackedData::singleton = nullptr;

// Fixed part of a directory entry after its path: offset, size and MD5.
static constexpr uint64_t PACK_ENTRY_TAIL_BYTES = 8 + 8 + 16;
// Smallest directory entry: an empty path plus the fixed part.
static constexpr uint64_t PACK_ENTRY_MIN_BYTES = 4 + PACK_ENTRY_TAIL_BYTES;
// Version words and reserved words that follow the magic, and the file count.
static constexpr uint64_t PACK_HEADER_TAIL_BYTES = 4 * 4 + 16 * 4 + 4;
// The u64 pack size and the magic that end a pack appended to another file.
static constexpr uint64_t PACK_TRAILER_BYTES = 12;

PackedData::PathMD5::PathMD5(const String &p_path) {
	CharString cs = p_path.utf8();
	uint8_t digest[16];
	mbedtls_md5_ret((const unsigned char *)cs.get_data(), cs.length(), digest);
	memcpy(&a, digest, 8);
	memcpy(&b, digest + 8, 8);
}

// ---------------------------------------------------------------------------
// Registry.

PackedData::PackedData() {
	singleton = this;
	root = znew(PackedDir);
	add_pack_source(znew(PackedSourcePCK));
	FileAccess::set_pack_lookup(this);
}

PackedData::~PackedData() {
	if (FileAccess::get_pack_lookup() == this) {
		FileAccess::set_pack_lookup(nullptr);
	}
	// A res:// cursor made after this point must not reach a tree that is gone.
	if (dir_creator_replaced) {
		DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, previous_dir_creator);
	}
	for (int i = 0; i < sources.size(); i++) {
		zdelete(sources[i]);
	}
	_free_packed_dirs(root);
	root = nullptr;
	if (singleton == this) {
		singleton = nullptr;
	}
}

void PackedData::_free_packed_dirs(PackedDir *p_dir) {
	if (!p_dir) {
		return;
	}
	for (Map<String, PackedDir *>::Element *e = p_dir->subdirs.front(); e; e = e->next()) {
		_free_packed_dirs(e->value());
	}
	zdelete(p_dir);
}

void PackedData::add_pack_source(PackSource *p_source) {
	FAIL_NULL(p_source);
	sources.push_back(p_source);
}

void PackedData::add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src, bool p_replace_files) {
	PathMD5 pmd5(p_path);
	bool exists = files.has(pmd5);

	if (!exists || p_replace_files) {
		PackedFile pf;
		pf.pack = p_pkg_path;
		pf.offset = p_ofs;
		pf.size = p_size;
		if (p_md5) {
			memcpy(pf.md5, p_md5, 16);
		}
		pf.src = p_src;
		files[pmd5] = pf;
	}

	if (exists) {
		// Already in the tree: a replacing pack changes the data only.
		return;
	}

	String p = p_path.replace_first("res://", "");
	PackedDir *cd = root;
	int last_slash = p.rfind("/");
	if (last_slash != -1) {
		Vector<String> ds = p.substr(0, last_slash).split("/");
		for (int j = 0; j < ds.size(); j++) {
			// "a//b" names no directory between the slashes.
			if (ds[j].is_empty()) {
				continue;
			}
			Map<String, PackedDir *>::Element *sub = cd->subdirs.find(ds[j]);
			if (sub) {
				cd = sub->value();
				continue;
			}
			PackedDir *pd = znew(PackedDir);
			pd->name = ds[j];
			pd->parent = cd;
			cd->subdirs[pd->name] = pd;
			cd = pd;
		}
	}
	String filename = last_slash == -1 ? p : p.substr(last_slash + 1);
	// A path ending in "/" (a directory entry of an archive) adds no file.
	if (!filename.is_empty()) {
		cd->files.insert(filename);
	}
}

Error PackedData::add_pack(const String &p_path, bool p_replace_files) {
	if (disabled) {
		return ERR_UNAVAILABLE;
	}
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path, p_replace_files)) {
			// From now on res:// listings come from the packs.
			if (!dir_creator_replaced) {
				previous_dir_creator = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
				dir_creator_replaced = true;
			}
			DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
			return OK;
		}
	}
	return ERR_FILE_UNRECOGNIZED;
}

const PackedData::PackedFile *PackedData::get_file(const String &p_path) const {
	if (files.empty()) {
		return nullptr;
	}
	const Map<PathMD5, PackedFile>::Element *e = files.find(PathMD5(p_path));
	return e ? &e->value() : nullptr;
}

bool PackedData::has_path(const String &p_path) const {
	return get_file(p_path) != nullptr;
}

FileAccess *PackedData::try_open_path(const String &p_path) {
	if (files.empty()) {
		return nullptr; // No pack mounted: spare every open the digest.
	}
	Map<PathMD5, PackedFile>::Element *e = files.find(PathMD5(p_path));
	if (!e || e->value().offset == 0) {
		return nullptr;
	}
	return e->value().src->get_file(p_path, &e->value());
}

// ---------------------------------------------------------------------------
// The engine's own pack format.

namespace {

struct PendingEntry {
	String path;
	uint64_t offset = 0;
	uint64_t size = 0;
	uint8_t md5[16] = {};
};

// Closes the file when the reader leaves, whatever the way out.
struct FileCloser {
	FileAccess *f;
	explicit FileCloser(FileAccess *p_f) :
			f(p_f) {}
	~FileCloser() {
		if (f) {
			f->close();
			zdelete(f);
		}
	}
};

} // namespace

bool PackedSourcePCK::try_open_pack(const String &p_path, bool p_replace_files) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return false;
	}
	FileCloser closer(f);

	const uint64_t len = f->get_len();
	if (len < 4) {
		return false;
	}

	uint32_t magic = f->get_32();
	if (magic != PACK_HEADER_MAGIC) {
		// Maybe a pack appended to another file: a trailer ends the file.
		if (len < PACK_TRAILER_BYTES + 4) {
			return false;
		}
		f->seek(len - 4);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			return false;
		}
		f->seek(len - PACK_TRAILER_BYTES);
		uint64_t ds = f->get_64();
		// The pack must fit in front of its trailer and hold at least a magic.
		if (ds < 4 || ds > len - PACK_TRAILER_BYTES) {
			return false;
		}
		f->seek(len - PACK_TRAILER_BYTES - ds);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			return false;
		}
	}

	FAIL_COND_V_MSG(len - f->get_position() < PACK_HEADER_TAIL_BYTES, false, "Pack header of '" + p_path + "' is truncated.");

	uint32_t version = f->get_32();
	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	uint32_t ver_patch = f->get_32();
	(void)ver_patch;

	if (version != PACK_FORMAT_VERSION) {
		FAIL_V(false);
	}
	if (ver_major > PACK_ENGINE_MAJOR || (ver_major == PACK_ENGINE_MAJOR && ver_minor > PACK_ENGINE_MINOR)) {
		FAIL_V(false);
	}

	for (int i = 0; i < 16; i++) {
		(void)f->get_32(); // Reserved.
	}

	const uint32_t file_count = f->get_32();

	// Every field below is checked against the bytes the file still has, so
	// a corrupt count or length can neither allocate nor loop beyond the
	// file. The whole directory is read before anything is registered: a
	// pack is mounted entirely or not at all.
	uint64_t remaining = len - f->get_position();
	FAIL_COND_V_MSG((uint64_t)file_count * PACK_ENTRY_MIN_BYTES > remaining, false, "Pack '" + p_path + "' lists more files than it can hold.");

	Vector<PendingEntry> entries;
	Vector<uint8_t> path_buf;
	for (uint32_t i = 0; i < file_count; i++) {
		remaining = len - f->get_position();
		FAIL_COND_V_MSG(remaining < PACK_ENTRY_MIN_BYTES, false, "Pack directory of '" + p_path + "' is truncated.");
		uint32_t sl = f->get_32();
		remaining -= 4;
		FAIL_COND_V_MSG((uint64_t)sl + PACK_ENTRY_TAIL_BYTES > remaining, false, "Pack directory of '" + p_path + "' has a path longer than the file.");

		PendingEntry pe;
		if (sl > 0) {
			Error err = path_buf.resize((int)sl);
			FAIL_COND_V(err != OK, false);
			int got = f->get_buffer(path_buf.ptrw(), (int)sl);
			FAIL_COND_V_MSG(got != (int)sl, false, "Pack directory of '" + p_path + "' could not be read.");
			// The text ends at the first zero: writers may pad inside the length.
			int text_len = 0;
			while (text_len < (int)sl && path_buf[text_len] != 0) {
				text_len++;
			}
			pe.path.parse_utf8((const char *)path_buf.ptr(), text_len);
		}
		pe.offset = f->get_64();
		pe.size = f->get_64();
		int got = f->get_buffer(pe.md5, 16);
		FAIL_COND_V_MSG(got != 16, false, "Pack directory of '" + p_path + "' could not be read.");

		// Offset 0 marks a removed file, whose size means nothing.
		FAIL_COND_V_MSG(pe.offset != 0 && (pe.offset > len || pe.size > len - pe.offset), false, "Pack '" + p_path + "' has an entry whose data lies past the end of the file: " + pe.path);

		FAIL_COND_V(entries.push_back(pe), false); // Out of memory.
	}
	FAIL_COND_V_MSG(f->get_error() == ERR_FILE_CANT_READ, false, "Pack directory of '" + p_path + "' could not be read.");

	for (int i = 0; i < entries.size(); i++) {
		const PendingEntry &pe = entries[i];
		PackedData::get_singleton()->add_path(p_path, pe.path, pe.offset, pe.size, pe.md5, this, p_replace_files);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	return znew(FileAccessPack(p_path, *p_file));
}

// ---------------------------------------------------------------------------
// One packed file.

FileAccessPack::FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file) :
		pf(p_file), path(p_path) {
	f = FileAccess::open(pf.pack, FileAccess::READ);
	FAIL_COND(!f);
	f->seek(pf.offset);
}

FileAccessPack::~FileAccessPack() {
	if (f) {
		f->close();
		zdelete(f);
	}
}

Error FileAccessPack::_open(const String &p_path, int p_mode_flags) {
	FAIL_V(ERR_UNAVAILABLE);
}

void FileAccessPack::close() {
	if (f) {
		f->close();
	}
}

bool FileAccessPack::is_open() const {
	return f && f->is_open();
}

void FileAccessPack::seek(uint64_t p_position) {
	eof = p_position > pf.size;
	if (f) {
		f->seek(pf.offset + p_position);
	}
	pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
	// Before the start means the start.
	if (p_position < 0 && (uint64_t)(-p_position) > pf.size) {
		seek(0);
		return;
	}
	seek(pf.size + p_position);
}

uint8_t FileAccessPack::get_8() const {
	if (pos >= pf.size || !f) {
		eof = true;
		return 0;
	}
	uint8_t b = f->get_8();
	if (f->eof_reached()) {
		// The pack ends before the entry does.
		eof = true;
		return 0;
	}
	pos++;
	return b;
}

int FileAccessPack::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);

	if (eof || !f) {
		return 0;
	}

	uint64_t to_read = (uint64_t)p_length;
	if (pos >= pf.size) {
		to_read = 0;
		eof = true;
	} else if (to_read > pf.size - pos) {
		to_read = pf.size - pos;
		eof = true;
	}
	if (to_read == 0) {
		return 0;
	}

	int got = f->get_buffer(p_dst, (int)to_read);
	if (got < 0) {
		got = 0;
	}
	if ((uint64_t)got < to_read) {
		eof = true; // The pack itself was cut short.
	}
	// Keeps the position on the data actually read, so it never passes the
	// length and a later seek-relative read lands where the caller expects.
	pos += (uint64_t)got;
	return got;
}

void FileAccessPack::set_endian_swap(bool p_swap) {
	FileAccess::set_endian_swap(p_swap);
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

void FileAccessPack::flush() {
	FAIL();
}

void FileAccessPack::store_8(uint8_t p_dest) {
	FAIL();
}

void FileAccessPack::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL();
}

// ---------------------------------------------------------------------------
// Directory cursor on the path tree.

DirAccessPack::DirAccessPack() {
	PackedData *pd = PackedData::get_singleton();
	current = pd ? pd->get_root() : nullptr;
}

Error DirAccessPack::list_dir_begin() {
	list_dirs.clear();
	list_files.clear();
	FAIL_NULL_V(current, ERR_UNCONFIGURED);

	// Both maps are ordered, so each group comes out sorted.
	for (Map<String, PackedData::PackedDir *>::Element *e = current->subdirs.front(); e; e = e->next()) {
		list_dirs.push_back(e->key());
	}
	for (Set<String>::Element *e = current->files.front(); e; e = e->next()) {
		list_files.push_back(e->get());
	}
	return OK;
}

String DirAccessPack::get_next() {
	if (list_dirs.size()) {
		cdir = true;
		String d = list_dirs.front()->get();
		list_dirs.pop_front();
		return d;
	}
	if (list_files.size()) {
		cdir = false;
		String f = list_files.front()->get();
		list_files.pop_front();
		return f;
	}
	return String();
}

void DirAccessPack::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
}

Error DirAccessPack::change_dir(String p_dir) {
	FAIL_NULL_V(current, ERR_UNCONFIGURED);

	String nd = p_dir.replace("\\", "/");
	bool absolute = false;
	if (nd.begins_with("res://")) {
		nd = nd.replace_first("res://", "");
		absolute = true;
	}

	nd = nd.simplify_path();
	if (nd.is_empty()) {
		nd = ".";
	}
	if (nd.begins_with("/")) {
		nd = nd.replace_first("/", "");
		absolute = true;
	}

	Vector<String> paths = nd.split("/");

	PackedData::PackedDir *pd = absolute ? PackedData::get_singleton()->get_root() : current;

	for (int i = 0; i < paths.size(); i++) {
		const String &p = paths[i];
		if (p == "." || p.is_empty()) {
			continue;
		}
		if (p == "..") {
			if (pd->parent) {
				pd = pd->parent;
			}
			continue;
		}
		Map<String, PackedData::PackedDir *>::Element *e = pd->subdirs.find(p);
		if (!e) {
			return ERR_INVALID_PARAMETER;
		}
		pd = e->value();
	}

	current = pd;
	return OK;
}

String DirAccessPack::get_current_dir() {
	String p;
	PackedData::PackedDir *pd = current;
	while (pd && pd->parent) {
		p = p.is_empty() ? pd->name : pd->name + "/" + p;
		pd = pd->parent;
	}
	return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
	FAIL_NULL_V(current, false);
	p_file = fix_path(p_file);
	return current->files.has(p_file);
}

bool DirAccessPack::dir_exists(String p_dir) {
	FAIL_NULL_V(current, false);
	p_dir = fix_path(p_dir);
	return current->subdirs.has(p_dir);
}
