/*
 * Chooses a file backend by path prefix and builds whole-file, digest, text and binary helpers on
 * that backend's byte-level calls. Static open asks the pack lookup first for reads, then creates
 * the object registered for the domain, which is tagged with that domain before _open runs. Typed
 * reads and writes funnel through get_8 and store_8, while endian_swap sets their byte order, so a
 * file must be read with the setting it was written with. Reads report their end through
 * _read_stopped, which the loops test after fetching a byte and before using it.
 */
#include "core/os/file_access.h"

#include "core/error/error_macros.h"
#include "core/io/path_roots.h"
#include "core/os/os.h"

#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>

// Indexed by AccessType. A null entry means the domain has no creator, and create then returns
// null.
FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = {};
// May be null, so each use tests the pointer before calling through it. Nothing here deletes it.
FileAccess::PackLookup *FileAccess::pack_lookup = nullptr;
bool FileAccess::backup_save = false;

// Largest whole-file read that fits a Vector's byte limit.
static constexpr uint64_t MAX_WHOLE_FILE_BYTES = 0x40000000;
// Digests read the file in steps of this size.
static constexpr int DIGEST_STEP = 32768;

// ---------------------------------------------------------------------------
// Creation, domains and the static helpers.

void FileAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
	FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

FileAccess *FileAccess::create(AccessType p_access) {
	FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access]) {
		return nullptr;
	}
	FileAccess *ret = create_func[p_access]();
	if (ret) {
		// Has to happen before _open, since fix_path picks the root to map from _access_type.
		ret->_set_access_type(p_access);
	}
	return ret;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	}
	if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

void FileAccess::_set_access_type(AccessType p_access) {
	_access_type = p_access;
}

// DirAccess::fix_path also calls this, with the same domain numbers but without converting
// backslashes. A path whose prefix does not belong to the given domain comes back unmapped, so a
// host path passes straight through.
String FileAccess::_fix_path(const String &p_path, int p_access_type, bool p_convert_backslashes) {
	String r_path = p_convert_backslashes ? p_path.replace("\\", "/") : p_path;
	// Only the root at the front is mapped: a later "res:/" or "user:/" is a
	// plain folder name, and files and directories must agree on where a
	// path lands.
	switch (p_access_type) {
		case ACCESS_RESOURCES: {
			if (PathRoots::has_resource_path() && r_path.begins_with("res://")) {
				String resource_path = PathRoots::get_resource_path();
				if (!resource_path.is_empty()) {
					return resource_path + r_path.substr(5); // Keeps the "/" after "res:/".
				}
				return r_path.substr(6);
			}
		} break;
		case ACCESS_USERDATA: {
			if (r_path.begins_with("user://")) {
				OS *os = OS::get_singleton();
				String data_dir = os ? os->get_user_data_dir() : String();
				if (!data_dir.is_empty()) {
					return data_dir + r_path.substr(6);
				}
				return r_path.substr(7);
			}
		} break;
		default:
			break;
	}
	return r_path;
}

String FileAccess::fix_path(const String &p_path) const {
	return _fix_path(p_path, _access_type, true);
}

// The caller owns the result and frees it with zdelete. When r_error is given it is set on every
// path out, and a backend whose _open failed is deleted here, so a non-null result has been
// opened.
FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	// Packs only serve reads: a write always lands on the file system.
	if (!(p_mode_flags & WRITE) && pack_lookup && !pack_lookup->is_disabled()) {
		FileAccess *packed = pack_lookup->try_open_path(p_path);
		if (packed) {
			if (r_error) {
				*r_error = OK;
			}
			return packed;
		}
	}

	FileAccess *ret = create_for_path(p_path);
	if (!ret) {
		if (r_error) {
			*r_error = ERR_CANT_CREATE;
		}
		FAIL_V_MSG(nullptr, "No file access is registered for the domain of: " + p_path);
	}
	Error err = ret->_open(p_path, p_mode_flags);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		zdelete(ret);
		return nullptr;
	}
	return ret;
}

bool FileAccess::exists(const String &p_name) {
	if (pack_lookup && pack_lookup->has_path(p_name)) {
		return true;
	}
	// Existence is tested by really opening the file, so one that is present but cannot be opened
	// for reading counts as missing.
	FileAccess *f = open(p_name, READ);
	if (!f) {
		return false;
	}
	zdelete(f);
	return true;
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	// A packed file has no time of its own to ask for and yields 0, the same value as a domain
	// without a creator.
	if (pack_lookup && !pack_lookup->is_disabled() && pack_lookup->has_path(p_file)) {
		return 0;
	}
	FileAccess *fa = create_for_path(p_file);
	FAIL_COND_V(!fa, 0);
	uint64_t mt = fa->_get_modified_time(p_file);
	zdelete(fa);
	return mt;
}

uint32_t FileAccess::get_unix_permissions(const String &p_file) {
	if (pack_lookup && !pack_lookup->is_disabled() && pack_lookup->has_path(p_file)) {
		return 0;
	}
	FileAccess *fa = create_for_path(p_file);
	FAIL_COND_V(!fa, 0);
	uint32_t mode = fa->_get_unix_permissions(p_file);
	zdelete(fa);
	return mode;
}

Error FileAccess::set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	// The object is only a carrier for the domain's implementation: it is never opened, and the
	// path goes to the call itself. Packs are not consulted.
	FileAccess *fa = create_for_path(p_file);
	FAIL_COND_V(!fa, ERR_CANT_CREATE);
	Error err = fa->_set_unix_permissions(p_file, p_permissions);
	zdelete(fa);
	return err;
}

Vector<uint8_t> FileAccess::get_file_as_array(const String &p_path, Error *r_error) {
	Error err;
	FileAccess *f = open(p_path, READ, &err);
	if (r_error) {
		*r_error = err;
	}
	if (!f) {
		FAIL_V(Vector<uint8_t>());
	}
	uint64_t len = f->get_len();
	Vector<uint8_t> data;
	// The limit is tested before the cast: a length beyond the range of int would otherwise be cut
	// down and could pass as a small file.
	if (len > MAX_WHOLE_FILE_BYTES || data.resize((int)len) != OK) {
		zdelete(f);
		if (r_error) {
			*r_error = ERR_OUT_OF_MEMORY;
		}
		FAIL_V_MSG(Vector<uint8_t>(), "File too large to read whole: '" + p_path + "'.");
	}
	// An empty file skips the read and returns an empty array with r_error OK, so only r_error
	// tells it from a failure.
	int read = len ? f->get_buffer(data.ptrw(), (int)len) : 0;
	zdelete(f);
	if (read != (int)len) {
		// The file shrank or a read failed: partial contents would pass for
		// the whole file.
		if (r_error) {
			*r_error = ERR_FILE_CANT_READ;
		}
		FAIL_V_MSG(Vector<uint8_t>(), "Short read from '" + p_path + "'.");
	}
	return data;
}

String FileAccess::get_file_as_string(const String &p_path, Error *r_error) {
	Error err;
	Vector<uint8_t> array = get_file_as_array(p_path, &err);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		return String();
	}
	String ret;
	ret.parse_utf8((const char *)array.ptr(), array.size());
	return ret;
}

namespace {

// Feeds every byte of p_file to p_update; false if it cannot be opened.
template <class F>
bool digest_file(const String &p_file, F p_update) {
	FileAccess *f = FileAccess::open(p_file, FileAccess::READ);
	if (!f) {
		return false;
	}
	Vector<uint8_t> step;
	if (step.resize(DIGEST_STEP) != OK) {
		zdelete(f);
		return false;
	}
	uint8_t *buf = step.ptrw();
	// Read until a step brings nothing: a source may legitimately return a
	// short step before its end (a pack or compressed block boundary).
	while (true) {
		int br = f->get_buffer(buf, DIGEST_STEP);
		if (br > 0) {
			p_update(buf, br);
		}
		// Tested after p_update, so a short last step is still digested: a file of 40000 bytes
		// gives steps of 32768 and 7232.
		if (br <= 0 || f->eof_reached() || f->get_error() != OK) {
			break;
		}
	}
	zdelete(f);
	return true;
}

} // namespace

String FileAccess::get_md5(const String &p_file) {
	mbedtls_md5_context ctx;
	mbedtls_md5_init(&ctx);
	mbedtls_md5_starts_ret(&ctx);
	bool ok = digest_file(p_file, [&](const uint8_t *p_buf, int p_len) { mbedtls_md5_update_ret(&ctx, p_buf, (size_t)p_len); });
	uint8_t hash[16];
	// Finish and free run even when the file could not be read, so the context is released on both
	// paths; the hash is then dropped and an empty string returned.
	mbedtls_md5_finish_ret(&ctx, hash);
	mbedtls_md5_free(&ctx);
	return ok ? String::md5(hash) : String();
}

String FileAccess::get_sha256(const String &p_file) {
	mbedtls_sha256_context ctx;
	mbedtls_sha256_init(&ctx);
	// The 0 selects SHA-256; mbedtls computes SHA-224 with a 1.
	mbedtls_sha256_starts_ret(&ctx, 0);
	bool ok = digest_file(p_file, [&](const uint8_t *p_buf, int p_len) { mbedtls_sha256_update_ret(&ctx, p_buf, (size_t)p_len); });
	uint8_t hash[32];
	mbedtls_sha256_finish_ret(&ctx, hash);
	mbedtls_sha256_free(&ctx);
	return ok ? String::hex_encode_buffer(hash, 32) : String();
}

// One context runs through all files, so the result is the MD5 of their bytes joined in list
// order. Reordering the list changes it, and a file that cannot be opened adds nothing.
String FileAccess::get_multiple_md5(const Vector<String> &p_file) {
	mbedtls_md5_context ctx;
	mbedtls_md5_init(&ctx);
	mbedtls_md5_starts_ret(&ctx);
	auto update = [&](const uint8_t *p_buf, int p_len) { mbedtls_md5_update_ret(&ctx, p_buf, (size_t)p_len); };
	for (int i = 0; i < p_file.size(); i++) {
		bool opened = digest_file(p_file[i], update);
		CONTINUE_COND(!opened);
	}
	uint8_t hash[16];
	mbedtls_md5_finish_ret(&ctx, hash);
	mbedtls_md5_free(&ctx);
	return String::md5(hash);
}

// ---------------------------------------------------------------------------
// Typed reads.

bool FileAccess::_read_stopped() const {
	return eof_reached() || get_error() == ERR_FILE_CANT_READ;
}

// The first byte is the low one unless endian_swap is set: bytes 12 34 (hex) read as 0x3412, or as
// 0x1234 when swapped.
uint16_t FileAccess::get_16() const {
	uint8_t a = get_8();
	uint8_t b = get_8();
	if (endian_swap) {
		SWAP(a, b);
	}
	return (uint16_t)(((uint16_t)b << 8) | a);
}

// The halves are swapped here and the bytes within each half in get_16; both are needed for a full
// reversal. Bytes 01 02 03 04 give 0x04030201, or 0x01020304 when swapped.
uint32_t FileAccess::get_32() const {
	uint16_t a = get_16();
	uint16_t b = get_16();
	if (endian_swap) {
		SWAP(a, b);
	}
	return ((uint32_t)b << 16) | a;
}

uint64_t FileAccess::get_64() const {
	uint32_t a = get_32();
	uint32_t b = get_32();
	if (endian_swap) {
		SWAP(a, b);
	}
	return ((uint64_t)b << 32) | a;
}

// The bits are copied, not converted: 0x3F800000 becomes 1.0. Byte order has already been settled
// by get_32.
float FileAccess::get_float() const {
	uint32_t bits = get_32();
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

double FileAccess::get_double() const {
	uint64_t bits = get_64();
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

real_t FileAccess::get_real() const {
	if (real_is_double) {
		return (real_t)get_double();
	}
	return get_float();
}

// Returns the number of bytes stored, or -1 for bad arguments. A count below p_length means the
// end or a read error came first; the rest of p_dst is left untouched.
int FileAccess::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);
	int i = 0;
	for (; i < p_length; i++) {
		uint8_t b = get_8();
		// The byte that runs into the end is a filler zero, not data.
		if (_read_stopped()) {
			break;
		}
		p_dst[i] = b;
	}
	return i;
}

namespace {

// Collects the bytes of one line or token; grows in powers of two.
class ByteCollector {
	// Its size is the allocated room, while used counts the bytes really held; decode must go by
	// used or it would include unused room.
	Vector<uint8_t> bytes;
	int used = 0;

public:
	bool push(uint8_t p_byte) {
		if (used == bytes.size() && bytes.resize(used ? used * 2 : 64) != OK) {
			return false;
		}
		bytes.ptrw()[used++] = p_byte;
		return true;
	}
	int size() const { return used; }
	// Decoding waits until all bytes are in, because a UTF-8 character may span several of them.
	String decode() const { return used ? String::utf8((const char *)bytes.ptr(), used) : String(); }
};

} // namespace

// Ends at a line feed or a zero byte, which is consumed but not returned. Carriage returns are
// dropped wherever they stand, so "a\r\n" gives "a". A last line without a line feed is returned
// too.
String FileAccess::get_line() const {
	ByteCollector line;
	uint8_t c = get_8();
	while (!_read_stopped()) {
		if (c == '\n' || c == '\0') {
			break;
		}
		if (c != '\r' && !line.push(c)) {
			break;
		}
		c = get_8();
	}
	return line.decode();
}

String FileAccess::get_token() const {
	ByteCollector token;
	uint8_t c = get_8();
	while (!_read_stopped()) {
		// Space and all control bytes separate tokens. Leading ones are skipped while the token is
		// empty, and the one that ends a token is consumed: "  ab\tcd" gives "ab", then "cd".
		if (c <= ' ') {
			if (token.size()) {
				break;
			}
		} else if (!token.push(c)) {
			break;
		}
		c = get_8();
	}
	return token.decode();
}

Vector<String> FileAccess::get_csv_line(const String &p_delim) const {
	FAIL_COND_V(p_delim.length() != 1, Vector<String>());

	// A quoted field may hold line feeds: keep joining lines while the quotes
	// read so far are unbalanced. Counting per line keeps this linear.
	String l;
	// Only its parity matters. An escaped quote adds two and leaves it unchanged, so odd means a
	// field is still open at the end of the line.
	int qc = 0;
	do {
		// Ends the joining when a quote is never closed, which would otherwise loop forever at the
		// end of the file.
		if (_read_stopped()) {
			break;
		}
		String line = get_line();
		for (int i = 0; i < line.length(); i++) {
			if (line[i] == '"') {
				qc++;
			}
		}
		l += line;
		l += U'\n';
	} while (qc % 2);
	if (l.length() > 0) {
		l = l.substr(0, l.length() - 1); // The last joining line feed.
	}

	Vector<String> strings;
	const char32_t delim = p_delim[0];
	const char32_t *src = l.get_data();
	const int len = l.length();
	bool in_quote = false;
	String current;
	for (int i = 0; i < len; i++) {
		char32_t c = src[i];
		if (!in_quote && c == delim) {
			strings.push_back(current);
			current = String();
		} else if (c == '"') {
			// Inside quotes a doubled quote stands for one, and the extra i++ skips its second
			// half. The field "a""b" in quotes thus reads as a"b.
			if (in_quote && i + 1 < len && src[i + 1] == '"') {
				current += U'"';
				i++;
			} else {
				in_quote = !in_quote;
			}
		} else {
			current += c;
		}
	}
	// The last field has no delimiter after it, so it is added here: "a," gives two fields, and an
	// empty line gives one empty field.
	strings.push_back(current);
	return strings;
}

String FileAccess::get_as_utf8_string() const {
	// Expects the position to be at the start. The whole length is requested from wherever the
	// file stands, so from further in the read falls short and the result is empty.
	int64_t len = (int64_t)get_len();
	FAIL_COND_V(len >= (int64_t)MAX_WHOLE_FILE_BYTES, String());
	Vector<uint8_t> sourcef;
	if (sourcef.resize((int)len + 1) != OK) {
		return String();
	}
	int64_t r = get_buffer(sourcef.ptrw(), (int)len);
	FAIL_COND_V(r != len, String());
	sourcef.write((int)len) = 0;
	String s;
	if (s.parse_utf8((const char *)sourcef.ptr(), (int)len)) {
		return String();
	}
	return s;
}

String FileAccess::get_pascal_string() {
	uint32_t sl = get_32();
	if (_read_stopped()) {
		return String();
	}
	// The length comes from the file: never allocate more than is left in it.
	uint64_t pos = get_position();
	uint64_t len = get_len();
	// Guards the unsigned subtraction, which would wrap to a huge number if the position lay past
	// the end.
	uint64_t remaining = len > pos ? len - pos : 0;
	FAIL_COND_V_MSG((uint64_t)sl > remaining, String(), "Pascal string length " + itos(sl) + " exceeds the " + itos((int64_t)remaining) + " bytes left in the file.");
	if (sl == 0) {
		return String();
	}
	Vector<uint8_t> buf;
	if (buf.resize((int)sl) != OK) {
		return String();
	}
	int got = get_buffer(buf.ptrw(), (int)sl);
	if (got != (int)sl) {
		return String();
	}
	return String::utf8((const char *)buf.ptr(), (int)sl);
}

// ---------------------------------------------------------------------------
// Typed writes.

void FileAccess::store_16(uint16_t p_dest) {
	uint8_t a = p_dest & 0xFF;
	uint8_t b = p_dest >> 8;
	if (endian_swap) {
		SWAP(a, b);
	}
	store_8(a);
	store_8(b);
}

// Mirrors get_32: 0x01020304 is written as 04 03 02 01, or as 01 02 03 04 when endian_swap is set.
void FileAccess::store_32(uint32_t p_dest) {
	uint16_t a = p_dest & 0xFFFF;
	uint16_t b = p_dest >> 16;
	if (endian_swap) {
		SWAP(a, b);
	}
	store_16(a);
	store_16(b);
}

void FileAccess::store_64(uint64_t p_dest) {
	uint32_t a = p_dest & 0xFFFFFFFF;
	uint32_t b = p_dest >> 32;
	if (endian_swap) {
		SWAP(a, b);
	}
	store_32(a);
	store_32(b);
}

void FileAccess::store_float(float p_dest) {
	uint32_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_32(bits);
}

void FileAccess::store_double(double p_dest) {
	uint64_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_64(bits);
}

void FileAccess::store_real(real_t p_real) {
	store_float(p_real);
}

void FileAccess::store_string(const String &p_string) {
	if (p_string.is_empty()) {
		return;
	}
	CharString cs = p_string.utf8();
	store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

void FileAccess::store_line(const String &p_line) {
	store_string(p_line);
	store_8('\n');
}

void FileAccess::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	FAIL_COND(p_delim.length() != 1);

	String line;
	const int size = p_values.size();
	for (int i = 0; i < size; ++i) {
		String value = p_values[i];
		// These are the characters get_csv_line would take for structure. Quoting keeps them as
		// data, with inner quotes doubled: a"b is written as "a""b".
		if (value.find("\"") != -1 || value.find(p_delim) != -1 || value.find("\n") != -1) {
			value = "\"" + value.replace("\"", "\"\"") + "\"";
		}
		if (i < size - 1) {
			value += p_delim;
		}
		line += value;
	}
	store_line(line);
}

// The prefix counts UTF-8 bytes, not characters: "é" stores a length of 2. It goes through
// store_32 and so follows endian_swap, as get_pascal_string expects.
void FileAccess::store_pascal_string(const String &p_string) {
	CharString cs = p_string.utf8();
	store_32((uint32_t)cs.length());
	store_buffer((const uint8_t *)cs.get_data(), cs.length());
}

void FileAccess::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL_COND(p_length < 0);
	FAIL_COND(!p_src && p_length > 0);
	for (int i = 0; i < p_length; i++) {
		store_8(p_src[i]);
	}
}

// Keeps this object and the domain it was created for: the prefix of p_path does not select
// another backend, and packs are not consulted. On failure the object is not deleted, unlike in
// open.
Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
	return _open(p_path, p_mode_flags);
}
