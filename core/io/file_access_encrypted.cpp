/*
 * Presents an AES-256 encrypted file as a plain byte buffer held entirely in memory. For reading,
 * open_and_parse() has _parse() decrypt everything into data and check its MD5 digest before the
 * file counts as open. For writing, the store methods only change data, and close() hashes, pads,
 * encrypts and stores it. Seeks and reads work on data and pos without touching the base file,
 * which belongs to this object from a successful open until close() deletes it.
 */
#include "core/io/file_access_encrypted.h"

#include "core/error/error_macros.h"

#include <cstring>
#include <mbedtls/aes.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>

namespace {

// "ZVEC" read as a little-endian word.
constexpr uint32_t ENCRYPTED_HEADER_MAGIC = 0x4345565a;
constexpr int AES_BLOCK = 16;
constexpr int KEY_SIZE = 32;
// The plaintext is held in one Vector, which cannot grow past this.
constexpr uint64_t MAX_PLAINTEXT = 1u << 30;

// The mask works because AES_BLOCK is a power of two. 0 stays 0, 1 and 16 give 16, and 17 gives
// 32.
uint64_t round_up_to_block(uint64_t p_len) {
	return (p_len + AES_BLOCK - 1) & ~(uint64_t)(AES_BLOCK - 1);
}

// 0 on success, as the digest layer reports it.
int md5_of(const uint8_t *p_data, size_t p_len, uint8_t r_hash[16]) {
	return mbedtls_md5_ret(p_data, p_len, r_hash);
}

// Every 16-byte block on its own, in place: the stored form has no chaining.
bool aes256_ecb(const Vector<uint8_t> &p_key, uint8_t *p_data, uint64_t p_len, bool p_encrypt) {
	// p_len must be a multiple of 16, since each step transforms a full block, and p_key must hold
	// 32 bytes, which open_and_parse() ensures. Decryption needs its own key schedule, hence the
	// two setkey calls. The first error ends the loop, and the context is freed either way.
	mbedtls_aes_context ctx;
	mbedtls_aes_init(&ctx);
	int err = p_encrypt ? mbedtls_aes_setkey_enc(&ctx, p_key.ptr(), 256) : mbedtls_aes_setkey_dec(&ctx, p_key.ptr(), 256);
	for (uint64_t i = 0; err == 0 && i < p_len; i += AES_BLOCK) {
		err = mbedtls_aes_crypt_ecb(&ctx, p_encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, p_data + i, p_data + i);
	}
	mbedtls_aes_free(&ctx); // Wipes the key schedule.
	return err == 0;
}

} // namespace

// The key is overwritten before clear(), after which there would be no bytes left to overwrite.
// file is not touched, so close() has to finish with it separately.
void FileAccessEncrypted::_release() {
	if (key.size()) {
		mbedtls_platform_zeroize(key.ptrw(), key.size());
	}
	key.clear();
	data.clear();
	length = 0;
	base = 0;
	pos = 0;
	eofed = false;
	writing = false;
}

Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	if (file != nullptr) {
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"file != __null\" is true. Returned: ERR_ALREADY_IN_USE");
		return ERR_ALREADY_IN_USE;
	}
	FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
	FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
	FAIL_COND_V(p_mode != MODE_READ && p_mode != MODE_WRITE_AES256, ERR_INVALID_PARAMETER);

	pos = 0;
	eofed = false;

	// Nothing reaches the base file yet; the key is kept until close() encrypts the data.
	if (p_mode == MODE_WRITE_AES256) {
		data.clear();
		key = p_key;
		file = p_base;
		cipher_mode = MODE_WRITE_AES256;
		writing = true;
		return OK;
	}

	// _parse() decrypts with the key member, so it is set first. file is assigned only after
	// success, so after a failed parse the caller still owns p_base and this object can be opened
	// again.
	key = p_key;
	Error err = _parse(p_base);
	if (err != OK) {
		_release();
		return err;
	}
	file = p_base;
	return OK;
}

Error FileAccessEncrypted::_parse(FileAccess *p_base) {
	writing = false;
	uint32_t magic = p_base->get_32();
	FAIL_COND_V(magic != ENCRYPTED_HEADER_MAGIC, ERR_FILE_UNRECOGNIZED);

	// A signed 64-bit variable holds every 32-bit value without turning negative, so the index
	// check sees the stored number as it is. Zero passes that check and is refused on its own.
	int64_t mode = p_base->get_32();
	FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
	FAIL_COND_V(mode == 0, ERR_FILE_CORRUPT);
	cipher_mode = (Mode)mode;

	uint8_t md5d[16];
	FAIL_COND_V_MSG(p_base->get_buffer(md5d, 16) != 16, ERR_FILE_CORRUPT, "Encrypted file header is truncated.");
	length = p_base->get_64();
	base = p_base->get_position();
	// Checked before the sum below so a hostile length can neither wrap it
	// nor size the buffer.
	FAIL_COND_V_MSG(length > MAX_PLAINTEXT, ERR_FILE_CORRUPT, "Encrypted file is too large to hold in memory.");
	FAIL_COND_V(p_base->get_len() < base + length, ERR_FILE_CORRUPT);

	// The header gives the plaintext length, but the body is stored in whole blocks. A length of
	// 20 needs 32 bytes, and a file that has 20 but not 32 is caught by the short read below.
	uint64_t ds = round_up_to_block(length);
	FAIL_COND_V(data.resize((int)ds) != OK, ERR_OUT_OF_MEMORY);
	uint64_t blen = ds ? (uint64_t)p_base->get_buffer(data.ptrw(), (int)ds) : 0;
	FAIL_COND_V(blen != ds, ERR_FILE_CORRUPT);

	if (ds) {
		FAIL_COND_V_MSG(!aes256_ecb(key, data.ptrw(), ds, false), ERR_BUG, "Decryption failed.");
	}
	// Cuts off the padding, because the digest in the header covers the plaintext alone.
	FAIL_COND_V(data.resize((int)length) != OK, ERR_OUT_OF_MEMORY);

	uint8_t hash[16];
	if (md5_of(data.ptr(), data.size(), hash) != 0) {
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"CryptoCore::md5(data.ptr(), data.size(), hash) != OK\" is true. Returned: ERR_BUG");
		return ERR_BUG;
	}
	// A wrong key also ends here: decryption itself succeeds, but the resulting bytes do not match
	// the digest.
	FAIL_COND_V(String::md5(hash) != String::md5(md5d), ERR_FILE_CORRUPT);
	return OK;
}

// The 32 key bytes are the character codes of the MD5 text, not the 16 raw digest bytes: a leading
// "a" becomes the byte 97. Changing this would make existing files unreadable with their
// passwords.
Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
	String cs = p_key.md5_text();
	FAIL_COND_V(cs.length() != 32, ERR_INVALID_PARAMETER);
	Vector<uint8_t> key_md5;
	FAIL_COND_V(key_md5.resize(KEY_SIZE) != OK, ERR_OUT_OF_MEMORY);
	for (int i = 0; i < KEY_SIZE; i++) {
		key_md5.write(i) = (uint8_t)cs[i];
	}
	Error err = open_and_parse(p_base, key_md5, p_mode);
	mbedtls_platform_zeroize(key_md5.ptrw(), KEY_SIZE);
	return err;
}

// Opens nothing and ignores its arguments; file is set by open_and_parse(), so is_open() does not
// change here.
Error FileAccessEncrypted::_open(const String &p_path, int p_mode_flags) {
	return OK;
}

// A writer's digest is taken over the unpadded data, matching the check in _parse(). Whatever
// happens to the output, the base file is closed and deleted and the key released.
void FileAccessEncrypted::close() {
	if (!file) {
		return;
	}
	if (writing) {
		uint8_t hash[16];
		if (md5_of(data.ptr(), data.size(), hash) != 0) {
			// Nothing trustworthy can be written; the base file is still released.
			_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"CryptoCore::md5(data.ptr(), data.size(), hash) != OK\" is true.");
		} else {
			uint64_t len = (uint64_t)data.size();
			Vector<uint8_t> cipher;
			// Encryption works on a zero-padded copy and finishes before the first store, so a
			// failure leaves the base file without even a header. Empty data gives an empty cipher
			// and a file with only the header.
			bool ok = cipher.resize((int)round_up_to_block(len)) == OK;
			if (ok && cipher.size()) {
				memset(cipher.ptrw(), 0, cipher.size());
				memcpy(cipher.ptrw(), data.ptr(), len);
				ok = aes256_ecb(key, cipher.ptrw(), cipher.size(), true);
			}
			if (ok) {
				// The order must match _parse(): magic, mode, digest, plaintext length, 4 + 4 + 16
				// + 8 = 32 bytes. With 20 bytes of data, 32 encrypted bytes follow, 64 in total.
				file->store_32(ENCRYPTED_HEADER_MAGIC);
				file->store_32(MODE_WRITE_AES256);
				file->store_buffer(hash, 16);
				file->store_64(len);
				if (cipher.size()) {
					file->store_buffer(cipher.ptr(), cipher.size());
				}
			} else {
				PRINT_ERR("Encrypting the file failed; nothing was written.");
			}
		}
	}
	file->close();
	zdelete(file);
	file = nullptr;
	_release();
}

bool FileAccessEncrypted::is_open() const {
	return file != nullptr;
}

String FileAccessEncrypted::get_path() const {
	return file ? file->get_path() : String();
}

String FileAccessEncrypted::get_path_absolute() const {
	return file ? file->get_path_absolute() : String();
}

// Positions past the end are clamped, not refused, so pos never exceeds data.size().
// store_buffer() depends on that when it subtracts pos from the size.
void FileAccessEncrypted::seek(uint64_t p_position) {
	if (p_position > (uint64_t)data.size()) {
		p_position = data.size();
	}
	pos = (uint32_t)p_position;
	eofed = false;
}

// With 100 bytes, an offset of -150 lands at 0 and +5 is clamped to 100 by seek().
void FileAccessEncrypted::seek_end(int64_t p_position) {
	int64_t target = (int64_t)data.size() + p_position;
	seek(target < 0 ? 0 : (uint64_t)target);
}

uint64_t FileAccessEncrypted::get_position() const {
	return pos;
}

uint64_t FileAccessEncrypted::get_len() const {
	return data.size();
}

bool FileAccessEncrypted::eof_reached() const {
	return eofed;
}

uint8_t FileAccessEncrypted::get_8() const {
	FAIL_COND_V(writing, 0);
	// Reading the last byte does not set eofed; only an attempt beyond it does, and seek() clears
	// it again.
	if (pos >= (uint32_t)data.size()) {
		eofed = true;
		return 0;
	}
	return data.ptr()[pos++];
}

int FileAccessEncrypted::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);
	FAIL_COND_V(writing, 0);
	// The inner MIN keeps the unsigned subtraction from wrapping. A short read still delivers what
	// is left and then sets eofed.
	uint32_t avail = (uint32_t)data.size() - MIN(pos, (uint32_t)data.size());
	uint32_t to_copy = MIN((uint32_t)p_length, avail);
	if (to_copy) {
		memcpy(p_dst, data.ptr() + pos, to_copy);
	}
	pos += to_copy;
	if (to_copy < (uint32_t)p_length) {
		eofed = true;
	}
	return (int)to_copy;
}

Error FileAccessEncrypted::get_error() const {
	return eofed ? ERR_FILE_EOF : OK;
}

void FileAccessEncrypted::flush() {
	FAIL_COND(!writing);
	// The data stays in memory until close.
}

void FileAccessEncrypted::store_8(uint8_t p_dest) {
	FAIL_COND(!writing);
	if (pos < (uint32_t)data.size()) {
		data.write(pos) = p_dest;
		pos++;
	} else {
		// The limit applies to appending only, since an overwrite does not lengthen the data. If
		// push_back() fails, pos stays where it was.
		FAIL_COND_MSG((uint64_t)data.size() >= MAX_PLAINTEXT, "Encrypted files are limited to " + itos(MAX_PLAINTEXT) + " bytes.");
		FAIL_COND(data.push_back(p_dest));
		pos++;
	}
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL_COND(!writing);
	FAIL_COND(p_length < 0);
	FAIL_COND(!p_src && p_length > 0);
	// Bytes inside the buffer are overwritten, the rest appended: the same
	// result as storing them one by one.
	uint32_t size = (uint32_t)data.size();
	// With 10 bytes stored, pos at 8 and 5 to write, inside is 2 and rest is 3; the buffer grows
	// to 13 and pos ends there.
	uint32_t inside = MIN((uint32_t)p_length, size - pos);
	if (inside) {
		memcpy(data.ptrw() + pos, p_src, inside);
		pos += inside;
	}
	uint32_t rest = (uint32_t)p_length - inside;
	if (rest == 0) {
		return;
	}
	// By now pos equals the old size, so the rest lands right behind the existing data. If this
	// limit refuses the rest, the overwritten part stays.
	FAIL_COND_MSG((uint64_t)size + rest > MAX_PLAINTEXT, "Encrypted files are limited to " + itos(MAX_PLAINTEXT) + " bytes.");
	FAIL_COND(data.resize((int)(size + rest)) != OK);
	memcpy(data.ptrw() + pos, p_src + inside, rest);
	pos += rest;
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, READ);
	if (!fa) {
		return false;
	}
	fa->close();
	zdelete(fa);
	return true;
}

uint64_t FileAccessEncrypted::_get_modified_time(const String &p_file) {
	return 0;
}

uint32_t FileAccessEncrypted::_get_unix_permissions(const String &p_file) {
	return 0;
}

Error FileAccessEncrypted::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	PRINT_ERR("Setting UNIX permissions on encrypted files is not implemented yet.");
	return ERR_UNAVAILABLE;
}

// close() returns early when no file is open, so _release() is called again to drop the key and
// data in that case too.
FileAccessEncrypted::~FileAccessEncrypted() {
	close();
	_release();
}
