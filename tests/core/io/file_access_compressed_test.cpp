/*
 * Tests the compressed and encrypted file classes on real files in a temporary directory. Most
 * tests write through the class, then check the raw bytes against the expected layout or read them
 * back through a new object, and the damage tests patch chosen header or data bytes before
 * reopening. Both classes hold written data in memory until close, so raw reads make sense only
 * after a close or a destructor. An open that succeeds on a base file takes ownership of it, while
 * a refused one leaves it to the caller. The shared fixture compares the engine's live allocations
 * before and after each test, so each object made with znew or FileAccess::open must be released.
 */
#include "tests/core/file_test_utils.h"

#include "core/io/compression.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/memory.h"

#include <cstring>
#include <mbedtls/aes.h>
#include <mbedtls/md5.h>
#include <random>

using namespace file_test;

namespace {

// The same length and seed give the same text on each run, so a failure can be repeated. Length 0
// gives an empty string.
std::string random_string(size_t p_len, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::string s(p_len, '\0');
	for (char &c : s) {
		// Half-compressible: a small alphabet.
		c = (char)('a' + rng() % 6);
	}
	return s;
}

// Reads four bytes as a little-endian number, starting from the highest, so the result does not
// depend on the host's byte order. Bytes 00 10 00 00 give 4096. The uint8_t cast stops a byte of
// 0x80 or more from being sign-extended into the upper bits. The caller must make sure p_ofs + 3
// is inside the string.
uint32_t u32_at(const std::string &p_bytes, size_t p_ofs) {
	uint32_t v = 0;
	for (int i = 3; i >= 0; i--) {
		v = (v << 8) | (uint8_t)p_bytes[p_ofs + i];
	}
	return v;
}

// The reverse of u32_at, used to patch header fields: 4096 becomes 00 10 00 00.
std::string u32_le(uint32_t p_value) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++) {
		s[i] = (char)(p_value >> (8 * i));
	}
	return s;
}

class FileAccessCompressedTest : public testing::Test {
protected:
	TempDir tmp;
	uint64_t live_before = 0;

	void SetUp() override {
		ASSERT_FALSE(tmp.path().empty());
		install_unix_access();
		FileAccess::set_backup_save(false);
		FileAccess::set_pack_lookup(nullptr);
		// Taken last, so that nothing allocated by the setup above counts as the test's own.
		live_before = Memory::get_live_blocks();
	}
	// Runs after the test body has returned, so its local objects are already destroyed, but
	// before the fixture's members are.
	void TearDown() override {
		EXPECT_EQ(Memory::get_live_blocks(), live_before) << "a test leaked engine allocations";
	}

	// Nothing is compressed or written until close(), so the call here is what produces the file.
	// The ASSERT leaves only this helper, not the calling test; a failed open still marks the test
	// as failed.
	void write_compressed(const std::string &p_path, const std::string &p_data, Compression::Mode p_mode, const char *p_magic = "ZCPF", int p_flags = FileAccess::WRITE) {
		FileAccessCompressed fac;
		fac.configure(p_magic, p_mode);
		ASSERT_EQ(fac._open(S(p_path), p_flags), OK);
		fac.store_buffer((const uint8_t *)p_data.data(), (int)p_data.size());
		fac.close();
	}
	// Sizes the buffer from the full length but reads from the current position, then trims to
	// what arrived. After a seek it therefore returns only the rest of the file. A negative count
	// is treated as nothing read.
	std::string read_all(FileAccess &p_f) {
		std::string out(p_f.get_len(), '\0');
		int got = p_f.get_buffer((uint8_t *)out.data(), (int)out.size());
		out.resize(got < 0 ? 0 : got);
		return out;
	}
};

TEST_F(FileAccessCompressedTest, EveryModeAndBlockShapeRoundTrips) {
	const Compression::Mode modes[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD, Compression::MODE_GZIP };
	// Sizes on both sides of the 4096-byte block limit, plus exact multiples and the empty file,
	// where the last block is full, partial or empty.
	const size_t sizes[] = { 0, 1, 15, 4095, 4096, 4097, 3 * 4096, 10000 };
	std::string path = tmp / "c.bin";
	for (Compression::Mode mode : modes) {
		for (size_t size : sizes) {
			SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(size) + " bytes");
			std::string data = random_string(size, (uint32_t)size);
			write_compressed(path, data, mode);

			// The stored layout, read without the class.
			std::string raw = read_raw(path);
			// One block more than the whole ones, so an exact multiple ends with an empty block:
			// 4095 bytes give 1, 4096 give 2 and 10000 give 3.
			uint32_t count = (uint32_t)(size / 4096 + 1);
			// The smallest possible file is a 16-byte header, a table of 4 bytes per block and the
			// closing magic. Checked with ASSERT because the reads below index into the header and
			// table.
			ASSERT_GE(raw.size(), 16 + 4 * count + 4);
			EXPECT_EQ(raw.substr(0, 4), "ZCPF");
			EXPECT_EQ(u32_at(raw, 4), (uint32_t)mode);
			EXPECT_EQ(u32_at(raw, 8), 4096u);
			EXPECT_EQ(u32_at(raw, 12), size);
			uint64_t sum = 0;
			for (uint32_t i = 0; i < count; i++) {
				sum += u32_at(raw, 16 + 4 * i);
			}
			// Header, table, all block sizes and closing magic must add up to the file size
			// exactly, so there are no gaps or stray bytes.
			EXPECT_EQ(raw.size(), 16 + 4 * count + sum + 4);
			EXPECT_EQ(raw.substr(raw.size() - 4), "ZCPF");

			FileAccessCompressed fac;
			fac.configure("ZCPF");
			ASSERT_EQ(fac._open(S(path), FileAccess::READ), OK);
			EXPECT_EQ(fac.get_len(), size);
			EXPECT_EQ(read_all(fac), data);
			// Exactly the length was asked for; only a read at the end (the
			// empty file's zero-byte one) raises the flag.
			EXPECT_EQ(fac.eof_reached(), size == 0);
			EXPECT_EQ(fac.get_position(), size);
			EXPECT_EQ(fac.get_8(), 0);
			EXPECT_TRUE(fac.eof_reached());
			EXPECT_EQ(fac.get_error(), ERR_FILE_EOF);
		}
	}
}

TEST_F(FileAccessCompressedTest, ByteReadsSeeksAndShortBuffersAgree) {
	// 12388 bytes: three full blocks and a last one of 100 bytes.
	std::string data = random_string(3 * 4096 + 100, 5);
	std::string path = tmp / "s.bin";
	write_compressed(path, data, Compression::MODE_ZSTD);

	FileAccessCompressed fac;
	fac.configure("ZCPF");
	ASSERT_EQ(fac._open(S(path), FileAccess::READ), OK);
	// Byte by byte across every block boundary.
	for (size_t i = 0; i < data.size(); i++) {
		ASSERT_EQ(fac.get_8(), (uint8_t)data[i]) << i;
	}
	EXPECT_FALSE(fac.eof_reached());
	fac.get_8();
	EXPECT_TRUE(fac.eof_reached());

	// Random access, backwards and forwards, inside and across blocks.
	const uint64_t spots[] = { 12000, 5, 4095, 4096, 8191, 12388, 0 };
	// Of these, 4095 and 8191 start one byte before a block boundary, so their 40 bytes span two
	// blocks. 12388 is the length itself: the seek is allowed, but nothing is left to read.
	for (uint64_t p : spots) {
		SCOPED_TRACE(p);
		fac.seek(p);
		EXPECT_FALSE(fac.eof_reached());
		EXPECT_EQ(fac.get_position(), p);
		uint8_t buf[40];
		int got = fac.get_buffer(buf, 40);
		// What remains after p caps the read: at 12000 all 40 bytes are there, at 12388 there are
		// none. The end flag must go up only when fewer than 40 came back.
		size_t want = std::min<size_t>(40, data.size() - p);
		ASSERT_EQ(got, (int)want);
		EXPECT_EQ(std::string((char *)buf, got), data.substr(p, want));
		EXPECT_EQ(fac.eof_reached(), want < 40);
	}

	// At the end, then past it.
	fac.seek(data.size());
	EXPECT_EQ(fac.get_position(), data.size());
	uint8_t b;
	EXPECT_EQ(fac.get_buffer(&b, 1), 0);
	EXPECT_TRUE(fac.eof_reached());
	ErrorCapture cap;
	// Moves to a known place first, so the check after the refused seek can show that the position
	// did not change.
	fac.seek(10);
	fac.seek(data.size() + 1);
	EXPECT_TRUE(cap.has_error("Condition \"p_position > read_total\" is true."));
	EXPECT_EQ(fac.get_position(), 10u);
	// Lands at 12385, so read_all gets three bytes although it asks for the full length.
	fac.seek_end(-3);
	EXPECT_EQ(read_all(fac).substr(0, 3), data.substr(data.size() - 3));
}

TEST_F(FileAccessCompressedTest, WritingKeepsEverythingInMemoryUntilClose) {
	std::string path = tmp / "w.bin";
	FileAccessCompressed fac;
	fac.configure("ZCPF", Compression::MODE_DEFLATE);
	ASSERT_EQ(fac._open(S(path), FileAccess::WRITE_READ), OK);
	fac.store_string(S("hello world"));
	EXPECT_EQ(fac.get_len(), 11u);
	// Position 6 is the w of world. Six characters from there cover 6 to 11, which replaces five
	// and adds one, so position and length both become 12.
	fac.seek(6);
	fac.store_string(S("WORLD!")); // Overwrites, then extends by one.
	EXPECT_EQ(fac.get_position(), 12u);
	EXPECT_EQ(fac.get_len(), 12u);
	ErrorCapture cap;
	// While writing, the limit for a seek is the furthest byte written, 12 here; 13 would leave a
	// gap and is refused.
	fac.seek(13);
	EXPECT_TRUE(cap.has_error("Condition \"p_position > write_max\" is true."));
	EXPECT_EQ(fac.get_8(), 0);
	EXPECT_TRUE(cap.has_error("Condition \"writing\" is true. Returned: 0"));
	// The refused read is a misuse error, not an end of file, so the flag stays down.
	EXPECT_FALSE(fac.eof_reached());
	fac.flush();
	EXPECT_EQ(read_raw(path), ""); // Only the empty file the open made.
	fac.close();

	ASSERT_EQ(fac._open(S(path), FileAccess::READ), OK); // The same object opens again.
	EXPECT_EQ(read_all(fac), "hello WORLD!");
	// A file opened for reading refuses stores in the same way that one opened for writing refuses
	// reads.
	fac.store_8(1);
	EXPECT_TRUE(cap.has_error("Condition \"!writing\" is true."));
}

TEST_F(FileAccessCompressedTest, MagicIsCutOrPaddedToFourCharacters) {
	struct Case {
		const char *given;
		const char *stored;
	};
	// A longer magic keeps its first four characters, and a shorter one is filled with spaces at
	// the end.
	const Case cases[] = { { "TOOLONG", "TOOL" }, { "AB", "AB  " }, { "", "    " } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.given);
		std::string path = tmp / "m.bin";
		write_compressed(path, "x", Compression::MODE_FASTLZ, c.given);
		std::string raw = read_raw(path);
		EXPECT_EQ(raw.substr(0, 4), c.stored);
		EXPECT_EQ(raw.substr(raw.size() - 4), c.stored);

		FileAccessCompressed fac;
		// Given the same uncut or unpadded text as the writer, so the open succeeds only if both
		// sides adjust it alike.
		fac.configure(c.given);
		EXPECT_EQ(fac._open(S(path), FileAccess::READ), OK);
	}
}

TEST_F(FileAccessCompressedTest, OpenRefusals) {
	std::string path = tmp / "r.bin";
	write_compressed(path, "data", Compression::MODE_ZSTD);
	ErrorCapture cap;
	FileAccessCompressed fac;
	fac.configure("ZCPF");
	EXPECT_EQ(fac._open(S(path), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
	EXPECT_TRUE(cap.has_error("Condition \"p_mode_flags == READ_WRITE\" is true. Returned: ERR_UNAVAILABLE"));
	EXPECT_EQ(fac._open(S(tmp / "missing.bin"), FileAccess::READ), ERR_FILE_NOT_FOUND); // The base file's own error.

	FileAccessCompressed other;
	// The file starts with ZCPF, so a reader set up for another magic must refuse it and stay
	// closed. The checks below then use this closed object.
	other.configure("RSCC");
	EXPECT_EQ(other._open(S(path), FileAccess::READ), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(other.is_open());

	// Not open: reads and queries report and return nothing.
	EXPECT_EQ(other.get_8(), 0);
	EXPECT_TRUE(cap.has_error("Condition \"!f\" is true. Returned: 0"));
	EXPECT_EQ(other.get_len(), 0u);
	EXPECT_EQ(other._set_unix_permissions(S(path), 0644), FAILED);
	EXPECT_EQ(other._get_modified_time(S(path)), 0u);
	// Existence checks work on a path and need no open file.
	EXPECT_TRUE(other.file_exists(S(path)));
	EXPECT_FALSE(other.file_exists(S(tmp / "missing.bin")));
}

// Headers and blocks a hostile or damaged file might carry.
TEST_F(FileAccessCompressedTest, DamagedFilesAreRefusedWithoutLargeAllocations) {
	std::string path = tmp / "d.bin";
	write_compressed(path, random_string(3 * 4096 + 7, 9), Compression::MODE_ZSTD);
	const std::string good = read_raw(path);

	struct Case {
		const char *name;
		std::string bytes;
		const char *error;
	};
	// Each copy has one field changed: the mode is at offset 4, the block size at 8, the total
	// length at 12 and the first entry of the block table at 16. The truncated copy loses its
	// closing magic and 26 bytes before it.
	std::string bad_mode = good, zero_block = good, huge_total = good, huge_block = good, huge_csize = good, truncated = good.substr(0, good.size() - 30);
	bad_mode.replace(4, 4, u32_le(9));
	zero_block.replace(8, 4, u32_le(0));
	huge_total.replace(8, 4, u32_le(1)); // Four billion one-byte blocks in a tiny file.
	// With one-byte blocks this length calls for 4294967281 table entries of 4 bytes, about 16
	// GiB. The count must be checked against the file's real size before memory is reserved for
	// it.
	huge_total.replace(12, 4, u32_le(0xFFFFFFF0u));
	huge_block.replace(8, 4, u32_le(0x80000000u));
	huge_csize.replace(16, 4, u32_le(0x7FFFFFF0u));
	// A null error text means that some error must be reported, without fixing which one.
	const Case cases[] = {
		{ "unknown mode", bad_mode, nullptr },
		{ "block size zero", zero_block, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ "block table larger than the file", huge_total, nullptr },
		{ "block size beyond the limit", huge_block, nullptr },
		{ "block larger than its bound", huge_csize, nullptr },
		{ "blocks cut short", truncated, nullptr },
		{ "header cut short", good.substr(0, 10), nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		write_raw(path, c.bytes);
		ErrorCapture cap;
		FileAccessCompressed fac;
		fac.configure("ZCPF");
		// The caller sees one code for all damage. The zero block size is reported inside as
		// ERR_FILE_CORRUPT, yet _open still returns ERR_FILE_UNRECOGNIZED.
		EXPECT_EQ(fac._open(S(path), FileAccess::READ), ERR_FILE_UNRECOGNIZED);
		EXPECT_FALSE(fac.is_open());
		EXPECT_FALSE(cap.errors.empty());
		if (c.error) {
			EXPECT_TRUE(cap.has_error(c.error));
		}
	}
}

TEST_F(FileAccessCompressedTest, ACorruptBlockEndsTheStreamWithAnError) {
	std::string path = tmp / "b.bin";
	// An exact multiple of the block size, so there are 12288 / 4096 + 1 = 4 blocks, the last one
	// empty.
	std::string data = random_string(3 * 4096, 13);
	write_compressed(path, data, Compression::MODE_ZSTD);
	std::string raw = read_raw(path);
	// Spoil the middle of block 1.
	uint32_t count = 4;
	// Block 1 begins after the header, the four-entry table and block 0, whose compressed size is
	// the table's first entry at offset 16. The entry at 20 used below is block 1's own size.
	uint64_t ofs = 16 + 4 * count + u32_at(raw, 16);
	raw[ofs + u32_at(raw, 20) / 2] ^= 0x5A;
	raw[ofs + 5] ^= 0x5A;
	write_raw(path, raw);

	FileAccessCompressed fac;
	fac.configure("ZCPF");
	ASSERT_EQ(fac._open(S(path), FileAccess::READ), OK); // Block 0 is whole.
	std::string out(data.size(), '\0');
	// Raised only around the read that is meant to fail. It must be lowered again by the same
	// amount, or the change would carry over into later code.
	_err_error_exists_suppress++;
	int got = fac.get_buffer((uint8_t *)out.data(), (int)out.size());
	_err_error_exists_suppress--;
	// Reading stops at the last good block and returns a short count, not a failure for the whole
	// request. The cause is left in get_error().
	EXPECT_EQ(got, 4096);
	EXPECT_EQ(out.substr(0, 4096), data.substr(0, 4096));
	EXPECT_TRUE(fac.eof_reached());
	EXPECT_EQ(fac.get_error(), ERR_FILE_CORRUPT);
	// The blocks around it still serve seeks.
	fac.seek(2 * 4096);
	// The seek to 8192 cleared the error. Block 2 can be read without block 1 because the table
	// tells where each block starts.
	EXPECT_EQ(fac.get_error(), OK);
	EXPECT_EQ(fac.get_8(), (uint8_t)data[2 * 4096]);
}

TEST_F(FileAccessCompressedTest, OpenAfterMagicReadsAStreamBehindTheCallersMagic) {
	std::string path = tmp / "rscc.bin";
	write_compressed(path, "resource body", Compression::MODE_ZSTD, "RSCC");

	FileAccess *base = FileAccess::open(S(path), FileAccess::READ);
	ASSERT_NE(base, nullptr);
	uint8_t magic[4];
	// open_after_magic expects the base to stand just past the four magic bytes, so they have to
	// be consumed first.
	ASSERT_EQ(base->get_buffer(magic, 4), 4);
	ASSERT_EQ(0, memcmp(magic, "RSCC", 4));
	FileAccessCompressed fac;
	ASSERT_EQ(fac.open_after_magic(base), OK); // Now owns base.
	EXPECT_EQ(read_all(fac), "resource body");

	// Block size zero: the base stays the caller's.
	std::string raw = read_raw(path);
	raw.replace(8, 4, u32_le(0));
	write_raw(path, raw);
	base = FileAccess::open(S(path), FileAccess::READ);
	ASSERT_NE(base, nullptr);
	// Skips the magic without reading it, which leaves the base at the same place as the read
	// above did.
	base->seek(4);
	ErrorCapture cap;
	FileAccessCompressed broken;
	// Called directly, this returns the specific code that _open replaces with
	// ERR_FILE_UNRECOGNIZED.
	EXPECT_EQ(broken.open_after_magic(base), ERR_FILE_CORRUPT);
	EXPECT_TRUE(cap.has_error("Method failed. Returning: ERR_FILE_CORRUPT"));
	EXPECT_FALSE(broken.is_open());
	// The refused open did not take the base, so it has to be freed here, or TearDown would count
	// it as a leak.
	zdelete(base);
}

// Encrypted files.

Vector<uint8_t> key_of(const char *p_text) {
	Vector<uint8_t> k;
	// Stops at the terminator, so the key is exactly as long as the text: "short" gives 5 bytes,
	// which the length check must refuse.
	for (const char *c = p_text; *c; c++) {
		k.push_back((uint8_t)*c);
	}
	return k;
}

// 32 characters, used as 32 raw key bytes and not decoded as hexadecimal.
const char *KEY = "0123456789abcdef0123456789ABCDEF";

// Derives from the compressed fixture for its temporary directory, its read_all helper and its
// leak check.
class FileAccessEncryptedTest : public FileAccessCompressedTest {
protected:
	// Returns the result of the open. On failure the base still belongs to this helper and is
	// deleted here; on success fae owns it, so deleting it as well would free it twice.
	Error write_encrypted(const std::string &p_path, const std::string &p_data, const Vector<uint8_t> &p_key) {
		FileAccess *base = FileAccess::open(S(p_path), FileAccess::WRITE);
		EXPECT_NE(base, nullptr);
		FileAccessEncrypted *fae = znew(FileAccessEncrypted);
		Error err = fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_WRITE_AES256);
		if (err != OK) {
			zdelete(base);
		} else {
			fae->store_buffer((const uint8_t *)p_data.data(), (int)p_data.size());
		}
		zdelete(fae); // The destructor closes and writes.
		return err;
	}
	// Opens p_path for reading; the object (or null) and the error.
	FileAccessEncrypted *open_encrypted(const std::string &p_path, const Vector<uint8_t> &p_key, Error *r_err) {
		FileAccess *base = FileAccess::open(S(p_path), FileAccess::READ);
		EXPECT_NE(base, nullptr);
		FileAccessEncrypted *fae = znew(FileAccessEncrypted);
		*r_err = fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_READ);
		// A failed open leaves two objects to free, the base and the wrapper. After success the
		// caller deletes only the returned object, which takes the base with it.
		if (*r_err != OK) {
			zdelete(base);
			zdelete(fae);
			return nullptr;
		}
		return fae;
	}
};

TEST_F(FileAccessEncryptedTest, StoredFormIsDigestLengthAndEcbBlocks) {
	std::string path = tmp / "e.bin";
	for (size_t size : { 0, 1, 16, 17, 1000 }) {
		SCOPED_TRACE(size);
		std::string data = random_string(size, (uint32_t)size + 1);
		ASSERT_EQ(write_encrypted(path, data, key_of(KEY)), OK);
		std::string raw = read_raw(path);
		// Rounds up to whole 16-byte AES blocks: 0 stays 0, 1 and 16 give 16, and 17 gives 32.
		size_t padded = (size + 15) / 16 * 16;
		// The header takes 32 bytes: 4 for the magic, 4 for the mode, 16 for the digest and 8 for
		// the length.
		ASSERT_EQ(raw.size(), 32 + padded);
		EXPECT_EQ(raw.substr(0, 4), "ZVEC");
		EXPECT_EQ(u32_at(raw, 4), 1u);
		uint8_t md5[16];
		// The digest covers the plaintext at its true length, without the padding zeros.
		mbedtls_md5_ret((const uint8_t *)data.data(), data.size(), md5);
		EXPECT_EQ(raw.substr(8, 16), std::string((char *)md5, 16));
		// The length is a 64-bit number, checked as its low and high halves.
		EXPECT_EQ(u32_at(raw, 24), size);
		EXPECT_EQ(u32_at(raw, 28), 0u);

		// Decrypt independently, block by block, to the zero-padded plaintext.
		mbedtls_aes_context ctx;
		mbedtls_aes_init(&ctx);
		mbedtls_aes_setkey_dec(&ctx, (const uint8_t *)KEY, 256);
		std::string plain(padded, '\0');
		// In ECB mode each block is decrypted on its own, with no state carried over, so mbedtls
		// can process them one at a time.
		for (size_t i = 0; i < padded; i += 16) {
			mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_DECRYPT, (const uint8_t *)raw.data() + 32 + i, (uint8_t *)plain.data() + i);
		}
		mbedtls_aes_free(&ctx);
		EXPECT_EQ(plain, data + std::string(padded - size, '\0'));

		Error err;
		FileAccessEncrypted *fae = open_encrypted(path, key_of(KEY), &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(fae->get_len(), size);
		EXPECT_EQ(read_all(*fae), data);
		zdelete(fae);
	}
}

TEST_F(FileAccessEncryptedTest, DamageWrongKeysAndBadHeadersAreRefused) {
	std::string path = tmp / "e.bin";
	// 15 characters, padded to one block, so the good file is 32 + 16 = 48 bytes long. The offsets
	// and sizes below depend on this.
	ASSERT_EQ(write_encrypted(path, "secret settings", key_of(KEY)), OK);
	const std::string good = read_raw(path);

	struct Case {
		const char *name;
		std::string bytes;
		const char *key;
		Error expected;
		const char *error;
	};
	std::string flipped = good, mode0 = good, mode5 = good, long_len = good, huge_len = good;
	// Byte 40 lies in the only encrypted block, so the decrypted text changes and no longer
	// matches the stored digest.
	flipped[40] ^= 1;
	mode0.replace(4, 4, u32_le(0));
	mode5.replace(4, 4, u32_le(5));
	// The header now claims 40 bytes where only 16 follow it: 48 is less than 32 + 40, so the
	// length check refuses it.
	long_len.replace(24, 4, u32_le(40));
	// The largest 64-bit length. Added to the 32-byte header it wraps round to 31, which is below
	// the file size, so the comparison with the file length would not catch it alone.
	huge_len.replace(24, 8, std::string(8, '\xFF'));
	// The file cut by one byte passes the length check, since 47 is not less than 32 + 15. It
	// fails later, when a read of the full 16-byte block returns only 15.
	const Case cases[] = {
		{ "flipped ciphertext", flipped, KEY, ERR_FILE_CORRUPT, "Condition \"String::md5(hash) != String::md5(md5d)\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "wrong key", good, "0123456789abcdef0123456789ABCDEX", ERR_FILE_CORRUPT, nullptr },
		{ "short key", good, "short", ERR_INVALID_PARAMETER, "Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "wrong magic", "ZVED" + good.substr(4), KEY, ERR_FILE_UNRECOGNIZED, nullptr },
		{ "mode zero", mode0, KEY, ERR_FILE_CORRUPT, "Condition \"mode == 0\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "mode past the last", mode5, KEY, ERR_FILE_CORRUPT, "Index mode = 5 is out of bounds (MODE_MAX = 2)." },
		{ "length past the data", long_len, KEY, ERR_FILE_CORRUPT, "Condition \"p_base->get_len() < base + length\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "length that would wrap", huge_len, KEY, ERR_FILE_CORRUPT, nullptr },
		{ "last block cut short", good.substr(0, good.size() - 1), KEY, ERR_FILE_CORRUPT, "Condition \"blen != ds\" is true. Returned: ERR_FILE_CORRUPT" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		write_raw(path, c.bytes);
		ErrorCapture cap;
		Error err;
		FileAccessEncrypted *fae = open_encrypted(path, key_of(c.key), &err);
		EXPECT_EQ(fae, nullptr);
		EXPECT_EQ(err, c.expected);
		if (c.error) {
			EXPECT_TRUE(cap.has_error(c.error)) << (cap.errors.empty() ? "" : cap.errors[0]);
		}
		// Looks through each captured message, not only the expected one, because an error text
		// that printed the key would expose it.
		for (const std::string &m : cap.messages) {
			EXPECT_EQ(m.find(c.key), std::string::npos) << "a key reached the log";
		}
	}
}

TEST_F(FileAccessEncryptedTest, PasswordsGiveTheHexDigestAsKey) {
	std::string a = tmp / "a.bin", b = tmp / "b.bin";
	// Password length does not matter: the empty one and the long one both turn into a
	// 32-character digest, which fits the key size.
	for (const char *password : { "", "hunter2", "a much longer passphrase than thirty-two characters" }) {
		SCOPED_TRACE(password);
		for (const std::string &p : { a, b }) {
			FileAccess *base = FileAccess::open(S(p), FileAccess::WRITE);
			ASSERT_NE(base, nullptr);
			// A local object, so its destructor writes the file at the end of each pass. Both
			// files are complete before they are compared.
			FileAccessEncrypted fae;
			ASSERT_EQ(fae.open_and_parse_password(base, S(password), FileAccessEncrypted::MODE_WRITE_AES256), OK);
			fae.store_string(S("payload"));
		}
		EXPECT_EQ(read_raw(a), read_raw(b)); // Same password, same key, no IV.

		// The key is the 32 hexadecimal characters of the digest.
		Error err;
		FileAccessEncrypted *fae = open_encrypted(a, key_of(U(S(password).md5_text()).c_str()), &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(read_all(*fae), "payload");
		zdelete(fae);
	}
}

TEST_F(FileAccessEncryptedTest, InMemoryReadsWritesAndSeeks) {
	std::string path = tmp / "m.bin";
	FileAccess *base = FileAccess::open(S(path), FileAccess::WRITE);
	ASSERT_NE(base, nullptr);
	FileAccessEncrypted fae;
	ASSERT_EQ(fae.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_WRITE_AES256), OK);
	ErrorCapture cap;
	// A second open on the same object is refused and does not disturb the first, which goes on to
	// take the writes below.
	EXPECT_EQ(fae.open_and_parse(base, key_of(KEY), FileAccessEncrypted::MODE_WRITE_AES256), ERR_ALREADY_IN_USE);
	EXPECT_TRUE(cap.has_error("Condition \"file != __null\" is true. Returned: ERR_ALREADY_IN_USE"));
	fae.store_string(S("abcdef"));
	fae.seek(2);
	fae.store_buffer((const uint8_t *)"XYZW12", 6); // Four overwritten, two appended.
	// A seek past the end stops at the end, here 8, whereas the compressed class refuses it and
	// stays where it was.
	fae.seek(100);
	EXPECT_EQ(fae.get_position(), 8u);
	fae.store_8('!');
	EXPECT_EQ(fae.get_len(), 9u);
	EXPECT_EQ(fae.get_8(), 0);
	EXPECT_TRUE(cap.has_error("Condition \"writing\" is true. Returned: 0"));
	EXPECT_EQ(fae._set_unix_permissions(S(path), 0600), ERR_UNAVAILABLE);
	EXPECT_TRUE(cap.has_error("Setting UNIX permissions on encrypted files is not implemented yet."));
	EXPECT_FALSE(fae.get_path().is_empty());
	fae.close();
	EXPECT_FALSE(fae.is_open());
	EXPECT_TRUE(fae.get_path().is_empty());

	Error err;
	FileAccessEncrypted *r = open_encrypted(path, key_of(KEY), &err);
	ASSERT_EQ(err, OK);
	uint8_t buf[16];
	// Asks for more than there is: nine bytes come back and the end flag goes up.
	EXPECT_EQ(r->get_buffer(buf, 16), 9);
	EXPECT_EQ(std::string((char *)buf, 9), "abXYZW12!");
	EXPECT_TRUE(r->eof_reached());
	EXPECT_EQ(r->get_error(), ERR_FILE_EOF);
	// Moving back from the end clears the flag, and the last byte can be read again.
	r->seek_end(-1);
	EXPECT_FALSE(r->eof_reached());
	EXPECT_EQ(r->get_8(), '!');
	r->store_8('x');
	EXPECT_TRUE(cap.has_error("Condition \"!writing\" is true."));
	zdelete(r);
}

} // namespace
