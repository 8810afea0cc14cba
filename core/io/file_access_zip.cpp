#include "core/io/file_access_zip.h"

#include "core/error/error_macros.h"

#include <climits>

ZipArchive *ZipArchive::instance = nullptr;

// ---------------------------------------------------------------------------
// minizip reads the archive through these, so archives are found wherever a
// FileAccess can open them. The stream handle is the FileAccess itself.

namespace {

voidpf ZCALLBACK zipio_open(voidpf p_opaque, const void *p_fname, int p_mode) {
	// Archives are only ever read here.
	if (p_mode & ZLIB_FILEFUNC_MODE_WRITE) {
		return nullptr;
	}
	return FileAccess::open(String::utf8((const char *)p_fname), FileAccess::READ);
}

uLong ZCALLBACK zipio_read(voidpf p_opaque, voidpf p_stream, void *p_buf, uLong p_size) {
	FileAccess *f = (FileAccess *)p_stream;
	// get_buffer takes an int length, so a larger request is cut down; the returned count tells
	// minizip how much it really got.
	if (p_size > (uLong)INT_MAX) {
		p_size = INT_MAX;
	}
	int got = f->get_buffer((uint8_t *)p_buf, (int)p_size);
	// get_buffer can return -1 (FileAccessZip does on misuse); cast to uLong that would be a huge
	// length, so it becomes 0 bytes read.
	return got > 0 ? (uLong)got : 0;
}

uLong ZCALLBACK zipio_write(voidpf p_opaque, voidpf p_stream, const void *p_buf, uLong p_size) {
	return 0;
}

ZPOS64_T ZCALLBACK zipio_tell(voidpf p_opaque, voidpf p_stream) {
	return ((FileAccess *)p_stream)->get_position();
}

long ZCALLBACK zipio_seek(voidpf p_opaque, voidpf p_stream, ZPOS64_T p_offset, int p_origin) {
	FileAccess *f = (FileAccess *)p_stream;
	uint64_t pos = p_offset;
	switch (p_origin) {
		case ZLIB_FILEFUNC_SEEK_CUR:
			// p_offset is unsigned, but a negative relative offset still works because the
			// addition wraps: length 100 plus 2^64 - 22 gives 78.
			pos = f->get_position() + p_offset;
			break;
		case ZLIB_FILEFUNC_SEEK_END:
			pos = f->get_len() + p_offset;
			break;
		default:
			break;
	}
	f->seek(pos);
	return 0;
}

int ZCALLBACK zipio_close(voidpf p_opaque, voidpf p_stream) {
	FileAccess *f = (FileAccess *)p_stream;
	f->close();
	// zipio_open handed the object over to minizip, so the close callback has to free it as well.
	zdelete(f);
	return 0;
}

int ZCALLBACK zipio_testerror(voidpf p_opaque, voidpf p_stream) {
	FileAccess *f = (FileAccess *)p_stream;
	Error err = f->get_error();
	// Reaching the end of the file is a normal event here and is not passed on as a stream error.
	return (err != OK && err != ERR_FILE_EOF) ? 1 : 0;
}

zlib_filefunc64_def engine_io() {
	zlib_filefunc64_def io = {};
	io.zopen64_file = zipio_open;
	io.zread_file = zipio_read;
	io.zwrite_file = zipio_write;
	io.ztell64_file = zipio_tell;
	io.zseek64_file = zipio_seek;
	io.zclose_file = zipio_close;
	io.zerror_file = zipio_testerror;
	io.opaque = nullptr;
	return io;
}

unzFile open_archive(const String &p_path) {
	zlib_filefunc64_def io = engine_io();
	CharString cs = p_path.utf8();
	// minizip copies the callback table and uses the path only while opening, so both locals may
	// go away on return.
	return unzOpen2_64(cs.get_data(), &io);
}

// The current entry's name; false when its record cannot be read.
bool current_entry_name(unzFile p_zfile, String &r_name) {
	unz_file_info64 info;
	// The first call passes no buffers and only learns the name's length; the second fetches the
	// name into a buffer of that size plus a terminator.
	if (unzGetCurrentFileInfo64(p_zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
		return false;
	}
	// A ZIP name length is 16 bits wide, so this stays small.
	Vector<char> name;
	if (name.resize((int)info.size_filename + 1) != OK) {
		return false;
	}
	if (unzGetCurrentFileInfo64(p_zfile, &info, name.ptrw(), (uLong)name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
		return false;
	}
	name.write(name.size() - 1) = 0;
	r_name = String::utf8(name.ptr(), (int)info.size_filename);
	return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Source.

ZipArchive::ZipArchive() {
	instance = this;
}

ZipArchive::~ZipArchive() {
	// A later ZipArchive may have taken the pointer over; then it is not this object's to clear.
	if (instance == this) {
		instance = nullptr;
	}
}

bool ZipArchive::try_open_pack(const String &p_path, bool p_replace_files) {
	String ext = p_path.get_extension().to_lower();
	if (ext != "zip" && ext != "pcz") {
		return false;
	}

	unzFile zfile = open_archive(p_path);
	FAIL_COND_V(!zfile, false);

	unz_global_info64 gi;
	if (unzGetGlobalInfo64(zfile, &gi) != UNZ_OK) {
		unzClose(zfile);
		FAIL_V_MSG(false, "Cannot read the directory of the archive '" + p_path + "'.");
	}

	// The whole directory is read before anything is registered, so a
	// damaged archive mounts nothing.
	struct Pending {
		String name;
		// A place in the archive's directory. It holds for any handle on the same file, so
		// get_file_handle can jump there without a search.
		unz64_file_pos pos;
	};
	Vector<Pending> pending;
	int err = unzGoToFirstFile(zfile);
	while (err == UNZ_OK) {
		Pending p;
		if (!current_entry_name(zfile, p.name) || unzGetFilePos64(zfile, &p.pos) != UNZ_OK) {
			err = UNZ_BADZIPFILE;
			break;
		}
		// push_back returns true when the append fails.
		if (pending.push_back(p)) {
			err = UNZ_INTERNALERROR;
			break;
		}
		err = unzGoToNextFile(zfile);
	}
	unzClose(zfile);
	// An archive without entries ends its walk at the first step.
	FAIL_COND_V_MSG(err != UNZ_END_OF_LIST_OF_FILE, false, "The archive '" + p_path + "' is damaged.");

	// Taken before the append, so it is the index the new path gets: with two archives mounted,
	// the third becomes 2.
	int pkg_num = packages.size();
	FAIL_COND_V(packages.push_back(p_path), false);

	static const uint8_t zero_md5[16] = {};
	for (int i = 0; i < pending.size(); i++) {
		String fname = "res://" + pending[i].name;
		File f;
		f.package = pkg_num;
		f.file_pos = pending[i].pos;
		// Same rule as the registry: a later archive replaces only when asked.
		if (!files.has(fname) || p_replace_files) {
			files[fname] = f;
		}
		// Offset 1 only marks the entry present: this source finds the data
		// by name, not by position.
		PackedData::get_singleton()->add_path(p_path, fname, 1, 0, zero_md5, this, p_replace_files);
	}
	return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	// A constructor cannot return an error, so is_open tells whether the entry was opened. The
	// caller owns the returned object.
	FileAccessZip *f = znew(FileAccessZip(this, p_path));
	if (!f->is_open()) {
		zdelete(f);
		return nullptr;
	}
	return f;
}

bool ZipArchive::file_exists(const String &p_name) const {
	return files.has(p_name);
}

unzFile ZipArchive::get_file_handle(const String &p_file) const {
	const Map<String, File>::Element *e = files.find(p_file);
	FAIL_NULL_V_MSG(e, nullptr, "File '" + p_file + "' doesn't exist in any ZIP pack.");
	const File &file = e->value();
	FAIL_INDEX_V(file.package, packages.size(), nullptr);

	unzFile pkg = open_archive(packages[file.package]);
	FAIL_NULL_V_MSG(pkg, nullptr, "Cannot open the ZIP pack '" + packages[file.package] + "'.");

	if (unzGoToFilePos64(pkg, &file.file_pos) != UNZ_OK || unzOpenCurrentFile(pkg) != UNZ_OK) {
		// The caller sees only null on failure, so the handle must be closed here.
		unzClose(pkg);
		FAIL_V_MSG(nullptr, "Cannot open the entry '" + p_file + "' of the ZIP pack '" + packages[file.package] + "'.");
	}
	return pkg;
}

// ---------------------------------------------------------------------------
// One entry.

FileAccessZip::FileAccessZip(const ZipArchive *p_archive, const String &p_path) :
		archive(p_archive) {
	(void)_open(p_path, FileAccess::READ);
}

FileAccessZip::~FileAccessZip() {
	close();
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	// The object can be opened again: an earlier handle is released first, and a failure below
	// leaves it closed.
	close();

	FAIL_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);
	const ZipArchive *za = archive ? archive : ZipArchive::get_singleton();
	FAIL_NULL_V(za, FAILED);
	archive = za;

	zfile = za->get_file_handle(p_path);
	FAIL_NULL_V(zfile, FAILED);

	int err = unzGetCurrentFileInfo64(zfile, &file_info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (err != UNZ_OK) {
		close();
		FAIL_V(FAILED);
	}
	path = p_path;
	at_eof = false;
	read_failed = false;
	return OK;
}

void FileAccessZip::close() {
	if (!zfile) {
		return;
	}
	unzCloseCurrentFile(zfile);
	unzClose(zfile);
	zfile = nullptr;
}

bool FileAccessZip::_rewind() {
	// Reopening the current entry resets the decompressor and the position that unztell64 reports
	// to 0.
	unzCloseCurrentFile(zfile);
	if (unzOpenCurrentFile(zfile) != UNZ_OK) {
		read_failed = true;
		return false;
	}
	return true;
}

// With full reads, 10000 bytes go in steps of 4096, 4096 and 1808. It stops early at the entry's
// end or on damaged data.
void FileAccessZip::_skip(uint64_t p_count) {
	uint8_t buf[4096];
	while (p_count > 0) {
		int step = p_count > sizeof(buf) ? (int)sizeof(buf) : (int)p_count;
		int got = unzReadCurrentFile(zfile, buf, (unsigned)step);
		if (got <= 0) {
			if (got < 0) {
				read_failed = true;
			}
			return;
		}
		p_count -= (uint64_t)got;
	}
}

void FileAccessZip::seek(uint64_t p_position) {
	FAIL_COND(!zfile);
	// Compressed data can only be walked forwards: going back starts over.
	uint64_t target = MIN(p_position, (uint64_t)file_info.uncompressed_size);
	// From position 5000, a seek to 6000 drops 1000 bytes, while a seek to 2000 restarts the entry
	// and drops 2000.
	uint64_t here = unztell64(zfile);
	if (target < here) {
		if (!_rewind()) {
			return;
		}
		here = 0;
	}
	_skip(target - here);
	at_eof = false;
}

void FileAccessZip::seek_end(int64_t p_position) {
	FAIL_COND(!zfile);
	uint64_t size = file_info.uncompressed_size;
	// With a size of 10, an offset of -20 lands on 0 and -3 on 7; seek clamps positive offsets to
	// the end.
	if (p_position < 0 && (uint64_t)(-p_position) > size) {
		seek(0);
		return;
	}
	seek(size + p_position);
}

uint64_t FileAccessZip::get_position() const {
	FAIL_COND_V(!zfile, 0);
	return unztell64(zfile);
}

uint8_t FileAccessZip::get_8() const {
	uint8_t b = 0;
	if (get_buffer(&b, 1) != 1) {
		return 0;
	}
	return b;
}

int FileAccessZip::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(!zfile, -1);
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);
	if (at_eof || p_length == 0) {
		return 0;
	}
	int got = unzReadCurrentFile(zfile, p_dst, (unsigned)p_length);
	if (got < 0) {
		// Damaged compressed data: nothing more can be read.
		read_failed = true;
		at_eof = true;
		return 0;
	}
	// Only a short read raises the flag: reads of 4 from a 10-byte entry return 4, 4 and 2, and
	// the third one sets it.
	if (got < p_length) {
		at_eof = true;
	}
	return got;
}

Error FileAccessZip::get_error() const {
	// Tested first because a failed read sets both flags. seek clears at_eof only, so corruption
	// stays reported until the next _open.
	if (read_failed) {
		return ERR_FILE_CORRUPT;
	}
	return at_eof ? ERR_FILE_EOF : OK;
}

void FileAccessZip::flush() {
	FAIL();
}

void FileAccessZip::store_8(uint8_t p_dest) {
	FAIL();
}

bool FileAccessZip::file_exists(const String &p_name) {
	return archive && archive->file_exists(p_name);
}
