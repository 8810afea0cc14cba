#include "drivers/unix/file_access_unix.h"

#include "core/error/error_macros.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FileAccessUnix::~FileAccessUnix() {
	close();
}

void FileAccessUnix::check_errors() const {
	FAIL_COND(!f);
	if (feof(f)) {
		last_error = ERR_FILE_EOF;
	}
}

// After a short read: the end of the file, or a real failure. Telling them
// apart matters: loops that read up to the end stop on either.
[[nodiscard]] static Error read_error_of(FILE *p_f) {
	return feof(p_f) ? ERR_FILE_EOF : ERR_FILE_CANT_READ;
}

void FileAccessUnix::_prepare(LastOp p_op) const {
	if (last_op != OP_NONE && last_op != p_op) {
		fseeko(f, 0, SEEK_CUR);
	}
	last_op = p_op;
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	// A pending save-and-swap completes before the object is reused.
	close();
	path_src = p_path;
	path = fix_path(p_path);
	save_path = String();
	write_failed = false;
	last_op = OP_NONE;

	// "e": the descriptor is close-on-exec from the start, so programs the
	// engine runs never inherit it, even from another thread's fork.
	const char *mode_string;
	switch (p_mode_flags) {
		case READ:
			mode_string = "rbe";
			break;
		case WRITE:
			mode_string = "wbe";
			break;
		case READ_WRITE:
			mode_string = "rb+e";
			break;
		case WRITE_READ:
			mode_string = "wb+e";
			break;
		default:
			return ERR_INVALID_PARAMETER;
	}

	// Folders, devices, pipes and sockets are not files: opening a pipe for
	// reading would block, reading a folder fails on every call.
	struct stat st;
	const bool target_exists = stat(path.utf8().get_data(), &st) == 0;
	if (target_exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
		return ERR_FILE_CANT_OPEN;
	}

	if (is_backup_save_enabled() && (p_mode_flags & READ_WRITE) == WRITE) {
		save_path = path;
		path = path + ".tmp";
	}

	f = fopen(path.utf8().get_data(), mode_string);
	if (f == nullptr) {
		last_error = errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
		if (!save_path.is_empty()) {
			path = save_path;
			save_path = String();
		}
		return last_error;
	}
	if (!save_path.is_empty() && target_exists) {
		// The new file takes the place of the old one: it keeps its mode, so
		// a private file does not become readable by others on save.
		fchmod(fileno(f), st.st_mode & 07777);
	}

	last_error = OK;
	flags = p_mode_flags;
	return OK;
}

void FileAccessUnix::_finish_save() {
	// Everything must be on disk before the rename: otherwise a crash right
	// after it could leave the target renamed to a file still being written.
	bool ok = !write_failed;
	ok = fflush(f) == 0 && ok;
	ok = fsync(fileno(f)) == 0 && ok;
	ok = fclose(f) == 0 && ok;
	f = nullptr;

	String tmp_path = path;
	String target = save_path;
	save_path = String();
	path = target;

	if (!ok) {
		// A failed write must never replace a good file with a broken one.
		unlink(tmp_path.utf8().get_data());
		last_error = ERR_FILE_CANT_WRITE;
		FAIL_MSG("Writing failed; \"" + target + "\" was left as it was.");
	}

	int rename_error = ::rename(tmp_path.utf8().get_data(), target.utf8().get_data());
	if (rename_error != 0) {
		last_error = ERR_FILE_CANT_WRITE;
	}
	FAIL_COND(rename_error != 0);
}

void FileAccessUnix::close() {
	if (!f) {
		return;
	}
	if (!save_path.is_empty()) {
		_finish_save();
		return;
	}
	bool ok = fclose(f) == 0;
	f = nullptr;
	if (!ok) {
		// The last buffered bytes could not be written out.
		last_error = ERR_FILE_CANT_WRITE;
		FAIL_MSG("Writing \"" + path + "\" failed on close.");
	}
	if (write_failed) {
		last_error = ERR_FILE_CANT_WRITE;
	}
}

void FileAccessUnix::seek(uint64_t p_position) {
	FAIL_COND(!f);
	last_error = OK;
	last_op = OP_NONE;
	if (fseeko(f, (off_t)p_position, SEEK_SET)) {
		check_errors();
	}
}

void FileAccessUnix::seek_end(int64_t p_position) {
	FAIL_COND(!f);
	last_op = OP_NONE;
	if (fseeko(f, (off_t)p_position, SEEK_END)) {
		check_errors();
	}
}

uint64_t FileAccessUnix::get_position() const {
	FAIL_COND_V(!f, 0);
	off_t pos = ftello(f);
	FAIL_COND_V(pos < 0, 0);
	return (uint64_t)pos;
}

uint64_t FileAccessUnix::get_len() const {
	FAIL_COND_V(!f, 0);
	// Seeking (not fstat) counts bytes still in the write buffer.
	off_t pos = ftello(f);
	FAIL_COND_V(pos < 0, 0);
	FAIL_COND_V(fseeko(f, 0, SEEK_END) != 0, 0);
	off_t size = ftello(f);
	FAIL_COND_V(fseeko(f, pos, SEEK_SET) != 0, 0);
	last_op = OP_NONE;
	FAIL_COND_V(size < 0, 0);
	return (uint64_t)size;
}

uint8_t FileAccessUnix::get_8() const {
	FAIL_COND_V(!f, 0);
	_prepare(OP_READ);
	uint8_t b;
	if (fread(&b, 1, 1, f) == 0) {
		last_error = read_error_of(f);
		b = 0;
	}
	return b;
}

int FileAccessUnix::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);
	FAIL_COND_V(!f, -1);
	_prepare(OP_READ);
	int read = (int)fread(p_dst, 1, (size_t)p_length, f);
	if (read < p_length) {
		last_error = read_error_of(f);
	}
	return read;
}

void FileAccessUnix::flush() {
	FAIL_COND(!f);
	if (fflush(f) != 0) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	FAIL_COND(!f);
	_prepare(OP_WRITE);
	if (unlikely(fwrite(&p_dest, 1, 1, f) != 1)) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"fwrite(&p_dest, 1, 1, f) != 1\" is true.");
	}
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL_COND(!f);
	FAIL_COND(p_length < 0);
	FAIL_COND(!p_src && p_length > 0);
	if (p_length == 0) {
		return; // fwrite with a null source is undefined even for 0 bytes.
	}
	_prepare(OP_WRITE);
	if (unlikely((int)fwrite(p_src, 1, (size_t)p_length, f) != p_length)) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"(int)fwrite(p_src, 1, p_length, f) != p_length\" is true.");
	}
}

bool FileAccessUnix::file_exists(const String &p_path) {
	CharString filename = fix_path(p_path).utf8();
	struct stat st;
	if (stat(filename.get_data(), &st) != 0) {
		return false;
	}
	if (access(filename.get_data(), F_OK) != 0) {
		return false;
	}
	return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	struct stat st;
	if (stat(fix_path(p_file).utf8().get_data(), &st) == 0) {
		return (uint64_t)st.st_mtime;
	}
	FAIL_V_MSG(0, "Failed to get modified time for: " + p_file + ".");
}

uint32_t FileAccessUnix::_get_unix_permissions(const String &p_file) {
	struct stat st;
	if (stat(fix_path(p_file).utf8().get_data(), &st) == 0) {
		return (uint32_t)st.st_mode & 0x7FF;
	}
	FAIL_V_MSG(0, "Failed to get unix permissions for: " + p_file + ".");
}

Error FileAccessUnix::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	if (chmod(fix_path(p_file).utf8().get_data(), (mode_t)p_permissions) == 0) {
		return OK;
	}
	return FAILED;
}
