/*
 * Gives scripts file and folder access by wrapping one FileAccess or DirAccess per object. The
 * open functions of _File release the old file, build a plain, encrypted or compressed backend and
 * store it; the object owns it until close() or destruction, and reads and writes forward to it.
 * The byte order setting lives in the wrapper and is applied again after each successful open.
 * _Directory holds a cursor for relative paths, and several of its calls make a short-lived one
 * for absolute paths.
 */
#include "core/bind/script_file_access.h"

#include "core/object/class_db.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/variant_binary.h"

/* _File */

// Script code passes these numbers straight through to the codec layer.
static_assert((int)_File::COMPRESSION_FASTLZ == (int)Compression::MODE_FASTLZ);
static_assert((int)_File::COMPRESSION_DEFLATE == (int)Compression::MODE_DEFLATE);
static_assert((int)_File::COMPRESSION_ZSTD == (int)Compression::MODE_ZSTD);
static_assert((int)_File::COMPRESSION_GZIP == (int)Compression::MODE_GZIP);

// Opens p_path plainly and wraps it; p_wrap either takes the base file over
// or fails and leaves it to be deleted here.
template <class W>
[[nodiscard]] static Error _open_encrypted_base(const String &p_path, int p_mode_flags, FileAccess *&r_file, W &&p_wrap) {
	// The encrypted file is read whole at open and written whole at close.
	// WRITE_READ would empty the file before the read could see it.
	FAIL_COND_V_MSG(p_mode_flags != FileAccess::READ && p_mode_flags != FileAccess::WRITE && p_mode_flags != FileAccess::READ_WRITE, ERR_INVALID_PARAMETER, "Encrypted files open only for READ, WRITE or READ_WRITE (read).");
	Error err = OK;
	// Without the wrapper's byte order: the header is always little-endian.
	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	// r_file is written just at the very end, so after a failure the caller's pointer is still
	// null, as close() left it.
	if (!base) {
		return err;
	}
	FileAccessEncrypted *fae = znew(FileAccessEncrypted);
	// READ_WRITE maps to MODE_READ just like READ; WRITE alone selects the encrypting mode.
	const FileAccessEncrypted::Mode mode = p_mode_flags == FileAccess::WRITE ? FileAccessEncrypted::MODE_WRITE_AES256 : FileAccessEncrypted::MODE_READ;
	err = p_wrap(fae, base, mode);
	// A wrapper that failed has not taken the base over, so both objects are still owned here and
	// both must be freed. After success the base belongs to the wrapper.
	if (err != OK) {
		zdelete(fae);
		zdelete(base);
		return err;
	}
	r_file = fae;
	return OK;
}

Error _File::open_encrypted(const String &p_path, ModeFlags p_mode_flags, const PoolVector<uint8_t> &p_key) {
	// The old file is released before the new one is tried, so a failed open leaves the object
	// closed. An encrypted file is written at close, so this order also completes it before the
	// same path is opened again.
	close();
	Vector<uint8_t> key;
	// The key arrives in a pool array while open_and_parse is given a Vector, hence the copy. An
	// empty key skips the memcpy, whose pointers might be null.
	FAIL_COND_V(key.resize(p_key.size()) != OK, ERR_OUT_OF_MEMORY);
	if (p_key.size()) {
		PoolVector<uint8_t>::Read r = p_key.read();
		memcpy(key.ptrw(), r.ptr(), (size_t)p_key.size());
	}
	// The lambda borrows key by reference, which holds because _open_encrypted_base calls it
	// before returning and does not store it.
	Error err = _open_encrypted_base(p_path, (int)p_mode_flags, f, [&](FileAccessEncrypted *p_fae, FileAccess *p_base, FileAccessEncrypted::Mode p_mode) {
		return p_fae->open_and_parse(p_base, key, p_mode);
	});
	// Byte order is set after the header has been handled, since the header is little-endian
	// whatever the script asked for. The pointer is null after a failure, so it can be tested in
	// place of err.
	if (f) {
		f->set_endian_swap(eswap);
	}
	return err;
}

Error _File::open_encrypted_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass) {
	close();
	Error err = _open_encrypted_base(p_path, (int)p_mode_flags, f, [&](FileAccessEncrypted *p_fae, FileAccess *p_base, FileAccessEncrypted::Mode p_mode) {
		return p_fae->open_and_parse_password(p_base, p_pass, p_mode);
	});
	if (f) {
		f->set_endian_swap(eswap);
	}
	return err;
}

Error _File::open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode) {
	// Scripts may pass a number outside the enum. The test relies on COMPRESSION_FASTLZ being the
	// lowest value and COMPRESSION_GZIP the highest. It runs before close(), so a bad mode leaves
	// the current file open.
	FAIL_COND_V_MSG(p_compress_mode < COMPRESSION_FASTLZ || p_compress_mode > COMPRESSION_GZIP, ERR_INVALID_PARAMETER, "Unknown compression mode " + itos((int)p_compress_mode) + ".");
	close();
	FileAccessCompressed *fac = znew(FileAccessCompressed);
	// The cast is valid because the assertions at the top tie the two enums together. Configuring
	// comes first so that _open finds the mode already set.
	fac->configure("ZCPF", (Compression::Mode)p_compress_mode);
	Error err = fac->_open(p_path, (int)p_mode_flags);
	if (err != OK) {
		zdelete(fac);
		return err;
	}
	f = fac;
	f->set_endian_swap(eswap);
	return OK;
}

Error _File::open(const String &p_path, ModeFlags p_mode_flags) {
	close();
	Error err = OK;
	f = FileAccess::open(p_path, (int)p_mode_flags, &err);
	// A failed open stores null, so is_open() then answers false and err tells why.
	if (f) {
		f->set_endian_swap(eswap);
	}
	return err;
}

void _File::flush() {
	// This check begins most forwarding calls below: with no file open, the call reports an error
	// and does nothing, or returns a zero or empty value.
	FAIL_COND(!f);
	f->flush();
}

void _File::close() {
	if (f) {
		zdelete(f);
	}
	// Clearing the pointer makes a second close() do nothing and turns later calls into reported
	// errors instead of uses of a freed object.
	f = nullptr;
}

bool _File::is_open() const {
	return f != nullptr;
}

String _File::get_path() const {
	FAIL_COND_V(!f, String());
	return f->get_path();
}

String _File::get_path_absolute() const {
	FAIL_COND_V(!f, String());
	return f->get_path_absolute();
}

void _File::seek(int64_t p_position) {
	FAIL_COND(!f);
	// Zero passes; a negative value must not, since the cast below would turn -1 into
	// 18446744073709551615.
	FAIL_COND_MSG(p_position < 0, "Seek position must be a positive integer.");
	f->seek((uint64_t)p_position);
}

void _File::seek_end(int64_t p_position) {
	FAIL_COND(!f);
	// The offset stays signed, so a script can pass a negative one, which seek() refuses.
	f->seek_end(p_position);
}

uint64_t _File::get_position() const {
	FAIL_COND_V(!f, 0);
	return f->get_position();
}

uint64_t _File::get_len() const {
	FAIL_COND_V(!f, 0);
	return f->get_len();
}

bool _File::eof_reached() const {
	FAIL_COND_V(!f, false);
	return f->eof_reached();
}

uint8_t _File::get_8() const {
	// 0 is also a legitimate byte, so a script needs is_open() to tell it from a missing file. The
	// same holds for the wider readers below.
	FAIL_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	FAIL_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	FAIL_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	FAIL_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	FAIL_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	FAIL_COND_V(!f, 0);
	return f->get_double();
}

real_t _File::get_real() const {
	FAIL_COND_V(!f, 0);
	return f->get_real();
}

PoolVector<uint8_t> _File::get_buffer(int64_t p_length) const {
	FAIL_COND_V(!f, PoolVector<uint8_t>());
	FAIL_COND_V_MSG(p_length < 0, PoolVector<uint8_t>(), "Length of buffer cannot be smaller than 0.");
	// The length comes from the script and may be far larger than the file.
	// The buffer grows geometrically with what actually arrives, so a huge
	// request on a small file costs at most one chunk, and reading past the
	// end still sets the end-of-file state as a byte-by-byte read would.
	PoolVector<uint8_t> data;
	const int64_t CHUNK = 65536;
	const int64_t MAX_LEN = 0x7FFFFFF0;
	// Keeps the casts to int below in range; a longer request is shortened without an error.
	if (p_length > MAX_LEN) {
		p_length = MAX_LEN;
	}
	int64_t have = 0;
	// A request of 200000 bytes on a large file reads 65536, then 65536 more after growing to
	// 131072, then the last 68928 after growing to exactly 200000. A request of 0 skips the loop
	// and returns an empty array.
	int64_t capacity = MIN(p_length, CHUNK);
	while (have < p_length) {
		if (have == capacity) {
			capacity = MIN(p_length, capacity * 2);
		}
		// The array starts empty, so this also makes the first allocation. If memory runs out, the
		// bytes read so far are still returned.
		if (data.size() != capacity && data.resize((int)capacity) != OK) {
			break;
		}
		int want = (int)(capacity - have);
		int got;
		{
			// The inner block ends the write access, so the array is not resized on the next pass
			// while its memory is still held.
			PoolVector<uint8_t>::Write w = data.write();
			if (!w.ptr()) {
				break;
			}
			got = f->get_buffer(w.ptr() + have, want);
		}
		if (got > 0) {
			have += got;
		}
		if (got < want) {
			break; // End of file or a read failure.
		}
	}
	// Cuts the unused tail: 100 bytes read into a buffer of 65536 leave an array of 100, so its
	// size tells the script how much arrived.
	if (data.size() != have) {
		(void)data.resize((int)have);
	}
	return data;
}

String _File::get_line() const {
	FAIL_COND_V(!f, String());
	return f->get_line();
}

Vector<String> _File::get_csv_line(const String &p_delim) const {
	FAIL_COND_V(!f, Vector<String>());
	return f->get_csv_line(p_delim);
}

namespace {

// The bytes of one line while get_as_text splits a block: grows by doubling
// and is reused from line to line.
struct LineBytes {
	// May be longer than the current line and hold leftovers of earlier ones; the first used bytes
	// are the valid part.
	Vector<uint8_t> bytes;
	int used = 0;

	bool append(const uint8_t *p_src, int p_len) {
		if (p_len <= 0) {
			return true;
		}
		// Summed in 64 bits because an int could overflow; once this passes, the int sums below
		// are in range.
		if ((int64_t)used + p_len > 0x7FFFFFF0) {
			return false;
		}
		if (used + p_len > bytes.size()) {
			// Doubles, but to no less than what is needed and no less than 256. A first run of 10
			// bytes allocates 256; with 250 used, 20 more need 270 and the buffer grows to 512.
			int64_t cap = MAX((int64_t)bytes.size() * 2, (int64_t)used + p_len);
			cap = MAX(cap, (int64_t)256);
			if (bytes.resize((int)MIN(cap, (int64_t)0x7FFFFFF0)) != OK) {
				return false;
			}
		}
		memcpy(bytes.ptrw() + used, p_src, (size_t)p_len);
		used += p_len;
		return true;
	}
	// Decoded the way get_line decodes one line.
	String take() {
		String s = used ? String::utf8((const char *)bytes.ptr(), used) : String();
		used = 0;
		return s;
	}
};

} // namespace

String _File::get_as_text() const {
	FAIL_COND_V(!f, String());
	uint64_t original_pos = f->get_position();
	f->seek(0);

	// The result is every get_line() joined by "\n" (lines end at a line
	// feed or a zero byte, carriage returns vanish, each line is decoded on
	// its own), but the file is read in blocks: line by line costs one
	// virtual call per byte.
	const int CHUNK = 65536;
	Vector<uint8_t> chunk;
	FAIL_COND_V(chunk.resize(CHUNK) != OK, String());
	LineBytes line;
	String text;
	while (true) {
		int got = f->get_buffer(chunk.ptrw(), CHUNK);
		// A file whose size is an exact multiple of CHUNK ends here, since its last full block
		// does not look like the end. An empty file does too, and gives an empty text.
		if (got <= 0) {
			break;
		}
		const uint8_t *src = chunk.ptr();
		int run = 0; // Start of the bytes not yet moved into the line.
		// With the bytes "a\r\nb", "a" is moved at the carriage return, the line feed finds
		// nothing more to move and completes the line, and "b" is moved after this loop. The
		// result is "a\nb".
		for (int i = 0; i < got; i++) {
			const uint8_t c = src[i];
			if (c != '\n' && c != '\0' && c != '\r') {
				continue;
			}
			FAIL_COND_V(!line.append(src + run, i - run), String());
			run = i + 1;
			if (c != '\r') {
				text += line.take();
				text += "\n";
			}
		}
		// The rest of the block has no line end yet. It is carried over as bytes and not decoded,
		// so a line or a multi-byte character that straddles two blocks comes out whole.
		FAIL_COND_V(!line.append(src + run, got - run), String());
		if (got < CHUNK) {
			break; // End of file or a read failure.
		}
	}
	// Adds what follows the last line end, without a newline. For a file that ends in a line feed
	// this is empty, so "a\n" stays "a\n".
	text += line.take();

	f->seek(original_pos);
	return text;
}

String _File::get_md5(const String &p_path) const {
	// Works on the given path and needs no open file, like get_sha256, file_exists and
	// get_modified_time.
	return FileAccess::get_md5(p_path);
}

String _File::get_sha256(const String &p_path) const {
	return FileAccess::get_sha256(p_path);
}

void _File::set_endian_swap(bool p_swap) {
	// Kept in the wrapper because the backend is replaced at each open; it can therefore be set
	// before a file is opened.
	eswap = p_swap;
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

bool _File::get_endian_swap() {
	return eswap;
}

Error _File::get_error() const {
	FAIL_COND_V(!f, ERR_UNCONFIGURED);
	return f->get_error();
}

Variant _File::get_var(bool p_allow_objects) const {
	FAIL_COND_V(!f, Variant());
	// Reads the layout store_var writes: a 32-bit length, then that many encoded bytes. The
	// endian_swap setting has to match the one used for writing, or the length is misread.
	uint32_t len = f->get_32();
	FAIL_COND_V_MSG(f->eof_reached(), Variant(), "End of file reached while reading a value's length.");

	// The length is untrusted: it must fit in what is left of the file.
	uint64_t pos = f->get_position();
	uint64_t total = f->get_len();
	// Compared first because the unsigned subtraction would wrap if the position were past the
	// end. With 100 bytes in the file and the position at 10, 90 are left, and a length of 91 is
	// refused before memory is allocated for it.
	uint64_t left = total > pos ? total - pos : 0;
	FAIL_COND_V_MSG((uint64_t)len > left || len > 0x7FFFFFFF, Variant(), "Value length " + itos(len) + " exceeds the " + itos((int64_t)left) + " bytes left in the file.");

	Vector<uint8_t> buf;
	FAIL_COND_V(buf.resize((int)len) != OK, Variant());
	if (len > 0) {
		int got = f->get_buffer(buf.ptrw(), (int)len);
		FAIL_COND_V_MSG(got != (int)len, Variant(), "Could not read the " + itos(len) + " bytes of a value.");
	}

	Variant v;
	// The value's bytes have been consumed by now, so after a decoding error the position is
	// already behind this value.
	Error err = decode_variant(v, buf.ptr(), (int)len, nullptr, p_allow_objects);
	FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
	return v;
}

void _File::store_8(uint8_t p_dest) {
	FAIL_COND(!f);
	f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
	FAIL_COND(!f);
	f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
	FAIL_COND(!f);
	f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
	FAIL_COND(!f);
	f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
	FAIL_COND(!f);
	f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
	FAIL_COND(!f);
	f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
	FAIL_COND(!f);
	f->store_real(p_real);
}

void _File::store_string(const String &p_string) {
	FAIL_COND(!f);
	f->store_string(p_string);
}

void _File::store_line(const String &p_string) {
	FAIL_COND(!f);
	f->store_line(p_string);
}

void _File::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	FAIL_COND(!f);
	f->store_csv_line(p_values, p_delim);
}

void _File::store_pascal_string(const String &p_string) {
	FAIL_COND(!f);
	f->store_pascal_string(p_string);
}

String _File::get_pascal_string() {
	FAIL_COND_V(!f, String());
	return f->get_pascal_string();
}

void _File::store_buffer(const PoolVector<uint8_t> &p_buffer) {
	FAIL_COND(!f);
	int len = p_buffer.size();
	// Nothing to write, and the backend is not handed a pointer that may be null.
	if (len == 0) {
		return;
	}
	PoolVector<uint8_t>::Read r = p_buffer.read();
	f->store_buffer(r.ptr(), len);
}

void _File::store_var(const Variant &p_var, bool p_full_objects) {
	FAIL_COND(!f);
	int len = 0;
	// The first pass has no buffer and just measures the size to allocate.
	Error err = encode_variant(p_var, nullptr, len, p_full_objects);
	FAIL_COND_MSG(err != OK, "Error when trying to encode Variant.");

	Vector<uint8_t> buf;
	FAIL_COND(buf.resize(len) != OK);
	int written = 0;
	// Bounded: a full object's getters may return something larger than
	// they did while the value was measured.
	err = encode_variant_bounded(p_var, buf.ptrw(), len, written, p_full_objects);
	FAIL_COND_MSG(err != OK, "Error when trying to encode Variant.");

	// Stores written and not len, because the second pass may produce fewer bytes than were
	// measured and get_var trusts this number to find the end of the value. Both writes follow a
	// successful encoding, so an encoding error adds nothing to the file.
	f->store_32((uint32_t)written);
	f->store_buffer(buf.ptr(), written);
}

bool _File::file_exists(const String &p_name) const {
	return FileAccess::exists(p_name);
}

uint64_t _File::get_modified_time(const String &p_file) const {
	return FileAccess::get_modified_time(p_file);
}

void _File::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("open_encrypted", "path", "mode_flags", "key"), &_File::open_encrypted);
	ClassDB::bind_method(ZV_METHOD("open_encrypted_pass", "path", "mode_flags", "pass"), &_File::open_encrypted_pass);
	// The trailing value is the default for compression_mode when a script leaves it out.
	ClassDB::bind_method(ZV_METHOD("open_compressed", "path", "mode_flags", "compression_mode"), &_File::open_compressed, (int)COMPRESSION_FASTLZ);

	ClassDB::bind_method(ZV_METHOD("open", "path", "flags"), &_File::open);
	ClassDB::bind_method(ZV_METHOD("flush"), &_File::flush);
	ClassDB::bind_method(ZV_METHOD("close"), &_File::close);
	ClassDB::bind_method(ZV_METHOD("get_path"), &_File::get_path);
	ClassDB::bind_method(ZV_METHOD("get_path_absolute"), &_File::get_path_absolute);
	ClassDB::bind_method(ZV_METHOD("is_open"), &_File::is_open);
	ClassDB::bind_method(ZV_METHOD("seek", "position"), &_File::seek);
	ClassDB::bind_method(ZV_METHOD("seek_end", "position"), &_File::seek_end, (int64_t)0);
	ClassDB::bind_method(ZV_METHOD("get_position"), &_File::get_position);
	ClassDB::bind_method(ZV_METHOD("get_len"), &_File::get_len);
	ClassDB::bind_method(ZV_METHOD("eof_reached"), &_File::eof_reached);
	ClassDB::bind_method(ZV_METHOD("get_8"), &_File::get_8);
	ClassDB::bind_method(ZV_METHOD("get_16"), &_File::get_16);
	ClassDB::bind_method(ZV_METHOD("get_32"), &_File::get_32);
	ClassDB::bind_method(ZV_METHOD("get_64"), &_File::get_64);
	ClassDB::bind_method(ZV_METHOD("get_float"), &_File::get_float);
	ClassDB::bind_method(ZV_METHOD("get_double"), &_File::get_double);
	ClassDB::bind_method(ZV_METHOD("get_real"), &_File::get_real);
	ClassDB::bind_method(ZV_METHOD("get_buffer", "len"), &_File::get_buffer);
	ClassDB::bind_method(ZV_METHOD("get_line"), &_File::get_line);
	ClassDB::bind_method(ZV_METHOD("get_csv_line", "delim"), &_File::get_csv_line, ",");
	ClassDB::bind_method(ZV_METHOD("get_as_text"), &_File::get_as_text);
	ClassDB::bind_method(ZV_METHOD("get_md5", "path"), &_File::get_md5);
	ClassDB::bind_method(ZV_METHOD("get_sha256", "path"), &_File::get_sha256);
	ClassDB::bind_method(ZV_METHOD("get_endian_swap"), &_File::get_endian_swap);
	ClassDB::bind_method(ZV_METHOD("set_endian_swap", "enable"), &_File::set_endian_swap);
	ClassDB::bind_method(ZV_METHOD("get_error"), &_File::get_error);
	ClassDB::bind_method(ZV_METHOD("get_var", "allow_objects"), &_File::get_var, false);

	ClassDB::bind_method(ZV_METHOD("store_8", "value"), &_File::store_8);
	ClassDB::bind_method(ZV_METHOD("store_16", "value"), &_File::store_16);
	ClassDB::bind_method(ZV_METHOD("store_32", "value"), &_File::store_32);
	ClassDB::bind_method(ZV_METHOD("store_64", "value"), &_File::store_64);
	ClassDB::bind_method(ZV_METHOD("store_float", "value"), &_File::store_float);
	ClassDB::bind_method(ZV_METHOD("store_double", "value"), &_File::store_double);
	ClassDB::bind_method(ZV_METHOD("store_real", "value"), &_File::store_real);
	ClassDB::bind_method(ZV_METHOD("store_buffer", "buffer"), &_File::store_buffer);
	ClassDB::bind_method(ZV_METHOD("store_line", "line"), &_File::store_line);
	ClassDB::bind_method(ZV_METHOD("store_csv_line", "values", "delim"), &_File::store_csv_line, ",");
	ClassDB::bind_method(ZV_METHOD("store_string", "string"), &_File::store_string);
	ClassDB::bind_method(ZV_METHOD("store_var", "value", "full_objects"), &_File::store_var, false);
	ClassDB::bind_method(ZV_METHOD("store_pascal_string", "string"), &_File::store_pascal_string);
	ClassDB::bind_method(ZV_METHOD("get_pascal_string"), &_File::get_pascal_string);

	ClassDB::bind_method(ZV_METHOD("file_exists", "path"), &_File::file_exists);
	ClassDB::bind_method(ZV_METHOD("get_modified_time", "file"), &_File::get_modified_time);

	// Assigning the property goes through set_endian_swap, so it also reaches a file that is
	// already open.
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::BOOL, "endian_swap"), "set_endian_swap", "get_endian_swap");

	ZV_BIND_ENUM_CONSTANT(ModeFlags, READ);
	ZV_BIND_ENUM_CONSTANT(ModeFlags, WRITE);
	ZV_BIND_ENUM_CONSTANT(ModeFlags, READ_WRITE);
	ZV_BIND_ENUM_CONSTANT(ModeFlags, WRITE_READ);

	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_FASTLZ);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_DEFLATE);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_ZSTD);
	ZV_BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_GZIP);
}

_File::_File() {
}

_File::~_File() {
	// Frees the backend when a script drops the object without calling close().
	close();
}

/* _Directory */

Error _Directory::open(const String &p_path) {
	Error err = OK;
	DirAccess *alt = DirAccess::open(p_path, &err);
	if (!alt) {
		return err;
	}
	// The old cursor is deleted after the new one has opened, so a failed open keeps the wrapper
	// on the folder it had. _File::open works the other way round.
	if (d) {
		zdelete(d);
	}
	d = alt;
	return OK;
}

Error _Directory::list_dir_begin(bool p_skip_navigational, bool p_skip_hidden) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	// The filters are kept in the wrapper because the skipping is done in get_next and not by the
	// cursor.
	_list_skip_navigational = p_skip_navigational;
	_list_skip_hidden = p_skip_hidden;
	return d->list_dir_begin();
}

String _Directory::get_next() {
	FAIL_COND_V(!d, String());
	String next = d->get_next();
	// An empty name marks the end and is tested first, or the loop could run past it. The hidden
	// test asks about the entry just fetched, so it has to follow its get_next. With
	// skip_navigational set, ".", ".." and "a.txt" yield "a.txt".
	while (!next.is_empty() && ((_list_skip_navigational && (next == "." || next == "..")) || (_list_skip_hidden && d->current_is_hidden()))) {
		next = d->get_next();
	}
	return next;
}

bool _Directory::current_is_dir() const {
	FAIL_COND_V(!d, false);
	return d->current_is_dir();
}

void _Directory::list_dir_end() {
	FAIL_COND(!d);
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	FAIL_COND_V(!d, 0);
	return d->get_drive_count();
}

String _Directory::get_drive(int p_drive) {
	FAIL_COND_V(!d, String());
	return d->get_drive(p_drive);
}

int _Directory::get_current_drive() {
	FAIL_COND_V(!d, 0);
	return d->get_current_drive();
}

Error _Directory::change_dir(String p_dir) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
	FAIL_COND_V(!d, String());
	return d->get_current_dir();
}

// Absolute paths may lie in another domain than the held cursor (a cursor on
// res:// asked about user://x), so they are served by a cursor of their own.

Error _Directory::make_dir(String p_dir) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_dir.is_rel_path()) {
		// This cursor belongs to the call, so the result is saved and the cursor freed before
		// returning. The other absolute-path branches that create one do the same.
		DirAccess *da = DirAccess::create_for_path(p_dir);
		FAIL_COND_V(!da, ERR_CANT_CREATE);
		Error err = da->make_dir(p_dir);
		zdelete(da);
		return err;
	}
	return d->make_dir(p_dir);
}

Error _Directory::make_dir_recursive(String p_dir) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_dir.is_rel_path()) {
		DirAccess *da = DirAccess::create_for_path(p_dir);
		FAIL_COND_V(!da, ERR_CANT_CREATE);
		Error err = da->make_dir_recursive(p_dir);
		zdelete(da);
		return err;
	}
	return d->make_dir_recursive(p_dir);
}

bool _Directory::file_exists(String p_file) {
	FAIL_COND_V(!d, false);
	if (!p_file.is_rel_path()) {
		// Through the file layer, so files inside mounted packs count too.
		return FileAccess::exists(p_file);
	}
	return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
	FAIL_COND_V(!d, false);
	if (!p_dir.is_rel_path()) {
		DirAccess *da = DirAccess::create_for_path(p_dir);
		// False is also the answer when no cursor can be made for the path.
		FAIL_COND_V(!da, false);
		bool exists = da->dir_exists(p_dir);
		zdelete(da);
		return exists;
	}
	return d->dir_exists(p_dir);
}

uint64_t _Directory::get_space_left() {
	FAIL_COND_V(!d, 0);
	return d->get_space_left();
}

Error _Directory::copy(String p_from, String p_to) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_from.is_rel_path()) {
		// A relative target still means "here", not the fresh cursor's
		// starting folder.
		if (p_to.is_rel_path()) {
			p_to = d->get_current_dir().plus_file(p_to);
		}
		DirAccess *da = DirAccess::create_for_path(p_from);
		FAIL_COND_V(!da, ERR_CANT_CREATE);
		Error err = da->rename(p_from, p_to);
		zdelete(da);
		return err;
	}
	return d->rename(p_from, p_to);
}

Error _Directory::remove(String p_name) {
	FAIL_COND_V(!d, ERR_UNCONFIGURED);
	// An absolute name is removed through its own cursor, and the held one stays where it was.
	if (!p_name.is_rel_path()) {
		DirAccess *da = DirAccess::create_for_path(p_name);
		FAIL_COND_V(!da, ERR_CANT_CREATE);
		Error err = da->remove(p_name);
		zdelete(da);
		return err;
	}
	return d->remove(p_name);
}

void _Directory::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("open", "path"), &_Directory::open);
	ClassDB::bind_method(ZV_METHOD("list_dir_begin", "skip_navigational", "skip_hidden"), &_Directory::list_dir_begin, false, false);
	ClassDB::bind_method(ZV_METHOD("get_next"), &_Directory::get_next);
	ClassDB::bind_method(ZV_METHOD("current_is_dir"), &_Directory::current_is_dir);
	ClassDB::bind_method(ZV_METHOD("list_dir_end"), &_Directory::list_dir_end);
	ClassDB::bind_method(ZV_METHOD("get_drive_count"), &_Directory::get_drive_count);
	ClassDB::bind_method(ZV_METHOD("get_drive", "idx"), &_Directory::get_drive);
	ClassDB::bind_method(ZV_METHOD("get_current_drive"), &_Directory::get_current_drive);
	ClassDB::bind_method(ZV_METHOD("change_dir", "todir"), &_Directory::change_dir);
	ClassDB::bind_method(ZV_METHOD("get_current_dir"), &_Directory::get_current_dir);
	ClassDB::bind_method(ZV_METHOD("make_dir", "path"), &_Directory::make_dir);
	ClassDB::bind_method(ZV_METHOD("make_dir_recursive", "path"), &_Directory::make_dir_recursive);
	ClassDB::bind_method(ZV_METHOD("file_exists", "path"), &_Directory::file_exists);
	ClassDB::bind_method(ZV_METHOD("dir_exists", "path"), &_Directory::dir_exists);
	ClassDB::bind_method(ZV_METHOD("get_space_left"), &_Directory::get_space_left);
	ClassDB::bind_method(ZV_METHOD("copy", "from", "to"), &_Directory::copy);
	ClassDB::bind_method(ZV_METHOD("rename", "from", "to"), &_Directory::rename);
	ClassDB::bind_method(ZV_METHOD("remove", "path"), &_Directory::remove);
}

_Directory::_Directory() {
	// A fresh wrapper starts on the resources root, so relative paths work
	// before any open(); it holds nothing only when no creator is registered.
	d = DirAccess::create(DirAccess::ACCESS_RESOURCES);
}

_Directory::~_Directory() {
	// The constructor may have received no cursor, so the pointer can be null here.
	if (d) {
		zdelete(d);
	}
}

void register_script_file_access_types() {
	ClassDB::register_class<_File>();
	ClassDB::register_class<_Directory>();
}

void unregister_script_file_access_types() {
}
