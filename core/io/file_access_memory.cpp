/*
 * Keeps whole files as byte vectors in one process-wide map, and lets each open object work on its
 * own copy of one entry. _open() takes the bytes out of the map, reads and writes then touch only
 * the object's data and pos without locking, and close() puts written data back. The static
 * functions reach the same map directly, without an open object.
 */
#include "core/io/file_access_memory.h"

#include "core/containers/hash_map.h"
#include "core/os/mutex.h"

namespace {

struct Store {
	BinaryMutex mutex;
	HashMap<String, Vector<uint8_t>> files;
};

// Built on first use, so creators may be installed from static set-up.
Store &store() {
	static Store s;
	return s;
}

// The path mapped as an object created for it would map it (see
// FileAccess::create_for_path), so set_file and a later open agree.
String store_key(const String &p_path) {
	FileAccess::AccessType access = FileAccess::ACCESS_FILESYSTEM;
	if (p_path.begins_with("res://")) {
		access = FileAccess::ACCESS_RESOURCES;
	} else if (p_path.begins_with("user://")) {
		access = FileAccess::ACCESS_USERDATA;
	}
	return FileAccess::_fix_path(p_path, access, true);
}

} // namespace

// The bytes are copied before the lock is taken, which keeps the locked part short. A p_len of
// zero or less stores an empty file, which still counts as existing.
void FileAccessMemory::set_file(const String &p_path, const uint8_t *p_data, int p_len) {
	Vector<uint8_t> bytes;
	if (p_len > 0) {
		FAIL_COND(bytes.resize(p_len) != OK);
		memcpy(bytes.ptrw(), p_data, (size_t)p_len);
	}
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	s.files[store_key(p_path)] = bytes;
}

void FileAccessMemory::erase_file(const String &p_path) {
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	s.files.erase(store_key(p_path));
}

bool FileAccessMemory::has_file(const String &p_path) {
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	return s.files.has(store_key(p_path));
}

void FileAccessMemory::clear() {
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	s.files.clear();
}

Error FileAccessMemory::_open(const String &p_path, int p_mode_flags) {
	// close() takes the store's lock itself to save pending writes, so it has to run before the
	// lock below. A failed open therefore leaves the object closed.
	close();
	const String key = fix_path(p_path);
	FAIL_COND_V(key.is_empty(), ERR_INVALID_PARAMETER);
	if (p_mode_flags != READ && p_mode_flags != WRITE && p_mode_flags != READ_WRITE && p_mode_flags != WRITE_READ) {
		return ERR_INVALID_PARAMETER;
	}
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	const Vector<uint8_t> *stored = s.files.getptr(key);
	// READ_WRITE edits the existing bytes, so like READ it needs a stored file; the truncating
	// modes start empty and may name a new one.
	const bool truncates = (p_mode_flags & WRITE) && p_mode_flags != READ_WRITE;
	if (!stored && !truncates) {
		return ERR_FILE_NOT_FOUND;
	}
	// Shares the stored bytes until the first write copies them.
	data = truncates ? Vector<uint8_t>() : *stored;
	path = key;
	flags = p_mode_flags;
	pos = 0;
	eofed = false;
	return OK;
}

// The empty path marks the object closed, so a second call, such as the destructor's, stores
// nothing. Of two writers on one path, the last to close wins.
void FileAccessMemory::close() {
	if (path.is_empty()) {
		return;
	}
	if (flags & WRITE) {
		Store &s = store();
		BinaryMutexLock lock(s.mutex);
		s.files[path] = data;
	}
	data = Vector<uint8_t>();
	path = String();
	flags = 0;
}

void FileAccessMemory::seek(uint64_t p_position) {
	FAIL_COND(!is_open());
	pos = p_position;
	eofed = false;
}

void FileAccessMemory::seek_end(int64_t p_position) {
	FAIL_COND(!is_open());
	// With 10 bytes, -4 gives 6, while -12 would give -2 and is clamped to 0.
	const int64_t to = (int64_t)data.size() + p_position;
	seek(to < 0 ? 0 : (uint64_t)to);
}

uint8_t FileAccessMemory::get_8() const {
	FAIL_COND_V(!is_open(), 0);
	if (pos >= (uint64_t)data.size()) {
		eofed = true;
		return 0;
	}
	return data[(int)pos++];
}

int FileAccessMemory::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(!is_open(), -1);
	FAIL_COND_V(p_length < 0 || (p_length > 0 && !p_dst), -1);
	const uint64_t size = (uint64_t)data.size();
	// With 10 bytes and pos 8, a request for 5 copies 2, moves pos to 10 and sets eofed. Reading
	// exactly up to the end leaves eofed unset.
	const uint64_t left = pos < size ? size - pos : 0;
	const int n = (uint64_t)p_length < left ? p_length : (int)left;
	if (n > 0) {
		memcpy(p_dst, data.ptr() + pos, (size_t)n);
	}
	pos += (uint64_t)n;
	if (n < p_length) {
		eofed = true;
	}
	return n;
}

void FileAccessMemory::store_8(uint8_t p_byte) {
	store_buffer(&p_byte, 1);
}

void FileAccessMemory::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL_COND(!is_open());
	FAIL_COND(!(flags & WRITE));
	FAIL_COND(p_length < 0 || (p_length > 0 && !p_src));
	// Files are held in one Vector, so they stay under its size limit.
	const uint64_t end = pos + (uint64_t)p_length;
	FAIL_COND(end > (uint64_t)0x3FFFFFFF);
	// Grows only when the write passes the end, so overwriting in the middle keeps the tail. The
	// pointer is fetched after the resize, which may move the buffer.
	if (end > (uint64_t)data.size()) {
		FAIL_COND(data.resize((int)end) != OK);
	}
	uint8_t *w = data.ptrw();
	FAIL_NULL(w);
	memcpy(w + pos, p_src, (size_t)p_length);
	pos = end;
}

bool FileAccessMemory::file_exists(const String &p_path) {
	Store &s = store();
	BinaryMutexLock lock(s.mutex);
	// A file still being written for the first time is not found until its writer closes.
	return s.files.has(fix_path(p_path));
}
