/*
 * Reads and writes a file made of separately compressed blocks. A writer gathers all its bytes in
 * one memory buffer, and close() cuts that into blocks, compresses them and stores the header,
 * size table and data. A reader parses the table in open_after_magic(), then keeps one
 * decompressed block at a time, which get_8(), get_buffer() and seek() swap through _enter_block()
 * and _load_block(). Both sides share the base file pointer f, the mode and the block size, so
 * configure() has to run before a file is opened.
 */
#include "core/io/file_access_compressed.h"

#include "core/error/error_macros.h"

#include <cstring>

namespace {

// Largest block a header may declare. The reader allocates one block's
// worth of output before it has seen any data, so the header alone must
// not be able to ask for more than this.
constexpr uint32_t MAX_BLOCK_SIZE = 1u << 24;
// The writer's buffer doubles up to here; a Vector cannot go further.
constexpr uint32_t MAX_WRITE_LENGTH = 1u << 30;
constexpr int INITIAL_WRITE_CAPACITY = 256;

} // namespace

// m starts as four spaces and a terminator, so "AB" becomes "AB" plus two spaces and a longer name
// loses its tail. Magic and mode are applied before the block size is checked, so a refused size
// leaves just block_size unchanged.
void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, int p_block_size) {
	CharString ascii = p_magic.ascii();
	char m[5] = { ' ', ' ', ' ', ' ', 0 };
	for (int i = 0; i < 4 && i < ascii.length(); i++) {
		m[i] = ascii.get_data()[i];
	}
	magic = String(m);
	cmode = p_mode;
	FAIL_COND_MSG(p_block_size <= 0 || (uint32_t)p_block_size > MAX_BLOCK_SIZE, "Block size out of range; keeping " + itos(block_size) + ".");
	block_size = (uint32_t)p_block_size;
}

// With 10000 bytes in blocks of 4096 there are three blocks and the last holds 10000 % 4096 =
// 1808. With 8192 bytes there are also three, and the last holds 0.
uint32_t FileAccessCompressed::_block_length(int p_block) const {
	return p_block == read_block_count - 1 ? read_total % block_size : block_size;
}

// Goes through f, so f must be set first. got stays -1 unless the whole compressed block was read,
// which lets one test below cover an oversized entry, a short read and a failed decompression.
bool FileAccessCompressed::_load_block(int p_block) const {
	const ReadBlock &b = read_blocks[p_block];
	uint32_t want = _block_length(p_block);
	int got = -1;
	if (b.csize <= (uint32_t)comp_buffer.size()) {
		f->seek(b.offset);
		if (f->get_buffer(comp_buffer.ptrw(), (int)b.csize) == (int)b.csize) {
			got = Compression::decompress(read_buffer.ptrw(), (int)want, comp_buffer.ptr(), (int)b.csize, cmode);
		}
	}
	// Fewer bytes than the block holds would hand out stale buffer contents
	// as data; FastLZ may report its 16-byte minimum for shorter blocks.
	if (got < (int)want) {
		// The read buffer may be partly overwritten by now, so no block may count as loaded.
		// Setting at_end keeps get_8() and get_buffer() away from those bytes.
		loaded_block = -1;
		read_corrupt = true;
		read_eof = true;
		at_end = true;
		FAIL_V_MSG(false, "Compressed block " + itos(p_block) + " is corrupt or truncated.");
	}
	loaded_block = p_block;
	// Cleared on success so that a seek from a damaged block to an intact one makes the stream
	// readable again.
	read_corrupt = false;
	return true;
}

void FileAccessCompressed::_enter_block(int p_block) const {
	read_block = p_block;
	read_block_size = _block_length(p_block);
	read_pos = 0;
	// An empty last block has nothing to decompress and simply ends the stream. Otherwise, while
	// at_end is false, read_pos stays below read_block_size and the buffer holds read_block; the
	// read methods index the buffer on that basis.
	if (read_block_size == 0) {
		at_end = true;
	} else if (loaded_block != p_block) {
		_load_block(p_block);
	}
}

// Resets the reading state only. f, cmode and block_size are left alone, so callers deal with the
// base file themselves.
void FileAccessCompressed::_release_read() {
	comp_buffer.clear();
	read_buffer.clear();
	read_blocks.clear();
	read_block_count = 0;
	read_total = 0;
	read_block = 0;
	read_block_size = 0;
	read_pos = 0;
	loaded_block = -1;
	read_eof = false;
	at_end = false;
	read_corrupt = false;
}

// Checks the header completely before the members that describe the stream are set. f is assigned
// near the end, so every failure on a valid p_base returns with f null and the caller still owning
// the file.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
	FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
	if (f && f != p_base) {
		close();
	}
	f = nullptr;
	_release_read();
	writing = false;
	write_error = OK;

	uint32_t mode = p_base->get_32();
	uint32_t bs = p_base->get_32();
	uint32_t total = p_base->get_32();
	FAIL_COND_V_MSG(p_base->eof_reached(), ERR_FILE_CORRUPT, "Compressed file header is truncated.");
	// The block count below divides by bs.
	if (bs == 0) {
		FAIL_V(ERR_FILE_CORRUPT);
	}
	FAIL_COND_V_MSG(mode > Compression::MODE_GZIP, ERR_FILE_CORRUPT, "Unknown compression mode " + itos(mode) + ".");
	FAIL_COND_V_MSG(bs > MAX_BLOCK_SIZE, ERR_FILE_CORRUPT, "Compressed file block size " + itos(bs) + " is too large.");

	// Every count below is checked against the bytes the file really has
	// before anything is allocated for it.
	uint64_t count = (uint64_t)total / bs + 1;
	// Testing table_start first keeps the subtraction from wrapping. The count is 64-bit because a
	// total near 4 GiB in one-byte blocks gives about 2^32 entries.
	uint64_t table_start = p_base->get_position();
	uint64_t file_len = p_base->get_len();
	FAIL_COND_V_MSG(table_start > file_len || count * 4 > file_len - table_start, ERR_FILE_CORRUPT, "Compressed file block table runs past the end of the file.");
	FAIL_COND_V_MSG(count > (uint64_t)INT32_MAX / sizeof(ReadBlock), ERR_FILE_CORRUPT, "Compressed file has too many blocks.");

	Compression::Mode m = (Compression::Mode)mode;
	int bound = Compression::get_max_compressed_buffer_size((int)bs, m);
	FAIL_COND_V(bound < 0, ERR_FILE_CORRUPT);

	Error err = read_blocks.resize((int)count);
	FAIL_COND_V(err != OK, ERR_OUT_OF_MEMORY);
	// The file stores sizes but no offsets, so each offset is the running sum. With the table at
	// 16 and three blocks of 100, 80 and 5 bytes, the data starts at 16 + 12 = 28 and the offsets
	// are 28, 128 and 208.
	uint64_t offset = table_start + count * 4;
	uint32_t largest = 0;
	for (uint64_t i = 0; i < count; i++) {
		ReadBlock rb;
		rb.csize = p_base->get_32();
		rb.offset = offset;
		// Besides rejecting bad entries, this limit keeps largest within int for the resize of
		// comp_buffer.
		if (rb.csize > (uint32_t)bound) {
			read_blocks.clear();
			FAIL_V_MSG(ERR_FILE_CORRUPT, "Compressed block " + itos(i) + " is larger than a block can compress to.");
		}
		offset += rb.csize;
		largest = MAX(largest, rb.csize);
		read_blocks.write((int)i) = rb;
	}
	if (offset > file_len) {
		read_blocks.clear();
		FAIL_V_MSG(ERR_FILE_CORRUPT, "Compressed blocks run past the end of the file.");
	}

	// One buffer sized for the largest compressed block and one for a full plain block serve all
	// later loads, so reading needs no further allocation.
	if (comp_buffer.resize((int)largest) != OK || read_buffer.resize((int)bs) != OK) {
		_release_read();
		FAIL_V(ERR_OUT_OF_MEMORY);
	}
	cmode = m;
	block_size = bs;
	read_total = total;
	read_block_count = (int)count;

	// f has to be set before _enter_block(), which reads the first block through it. If that block
	// is bad, f is dropped without being closed, because the base file goes back to the caller.
	f = p_base;
	_enter_block(0);
	if (read_corrupt) {
		f = nullptr;
		_release_read();
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

// Reading and writing at once is refused, since one object is either a memory buffer being filled
// or a block reader. On success the object owns the base file and close() deletes it.
Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	FAIL_COND_V(p_mode_flags == READ_WRITE, ERR_UNAVAILABLE);
	if (f) {
		close();
	}

	Error err;
	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	if (err != OK) {
		if (base) {
			zdelete(base);
		}
		return err;
	}
	FAIL_NULL_V(base, ERR_CANT_OPEN);

	if (p_mode_flags & WRITE) {
		_release_read();
		write_error = OK;
		f = base;
		writing = true;
		write_pos = 0;
		write_max = 0;
		if (write_buffer.resize(INITIAL_WRITE_CAPACITY) != OK) {
			close();
			return ERR_OUT_OF_MEMORY;
		}
		return OK;
	}

	uint8_t rmagic[4] = {};
	int got = base->get_buffer(rmagic, 4);
	CharString expected = magic.ascii();
	// The length test keeps memcmp inside the expected string. Any failure here, even a corrupt
	// block table, is reported as ERR_FILE_UNRECOGNIZED, and base is deleted here because
	// open_after_magic() did not keep it.
	if (got != 4 || expected.length() != 4 || memcmp(rmagic, expected.get_data(), 4) != 0 || open_after_magic(base) != OK) {
		base->close();
		zdelete(base);
		return ERR_FILE_UNRECOGNIZED;
	}
	return OK;
}

// Does nothing without a file, so a second call or the destructor after an explicit close is
// harmless. For a writer this is where the whole file is produced.
void FileAccessCompressed::close() {
	if (!f) {
		return;
	}
	if (writing) {
		CharString m = magic.ascii();
		f->store_buffer((const uint8_t *)m.get_data(), 4);
		f->store_32((uint32_t)cmode);
		f->store_32(block_size);
		f->store_32(write_max);

		// Compressed sizes are known only after compression, so zeros hold the table's place and
		// are overwritten below. The count uses the same formula as the reader, including the
		// empty last block.
		uint32_t count = write_max / block_size + 1;
		for (uint32_t i = 0; i < count; i++) {
			f->store_32(0);
		}
		// The size table, already in its stored byte order.
		Vector<uint8_t> sizes;
		Vector<uint8_t> cbuffer;
		int bound = Compression::get_max_compressed_buffer_size((int)block_size, cmode);
		// The limit on count keeps count * 4 within the int that resize() takes.
		if (count <= (uint32_t)INT32_MAX / 4 && sizes.resize((int)count * 4) == OK && bound > 0 && cbuffer.resize(bound) == OK) {
			for (uint32_t i = 0; i < count; i++) {
				uint32_t len = i == count - 1 ? write_max % block_size : block_size;
				int s = Compression::compress(cbuffer.ptrw(), write_buffer.ptr() + (uint64_t)i * block_size, (int)len, cmode);
				if (s < 0) {
					PRINT_ERR("Compressing block " + itos(i) + " failed; the block is stored empty.");
					// A size of 0 keeps the table and the following blocks aligned, while
					// write_error remembers the failure for get_error().
					s = 0;
					write_error = ERR_FILE_CANT_WRITE;
				}
				f->store_buffer(cbuffer.ptr(), s);
				uint8_t *entry = sizes.ptrw() + (uint64_t)i * 4;
				for (int b = 0; b < 4; b++) {
					// Lowest byte first, as the reader's get_32() expects it: a size of 300 is
					// stored as 44, 1, 0, 0.
					entry[b] = (uint8_t)((uint32_t)s >> (8 * b));
				}
			}
			// The table starts after the magic and three 32-bit fields: 4 + 3 * 4 = 16.
			f->seek(16);
			f->store_buffer(sizes.ptr(), sizes.size());
		} else {
			PRINT_ERR("Out of memory while writing a compressed file.");
			write_error = ERR_OUT_OF_MEMORY;
		}
		f->seek_end();
		f->store_buffer((const uint8_t *)m.get_data(), 4);
		write_buffer.clear();
		writing = false;
		write_pos = 0;
		write_max = 0;
		// ERR_FILE_EOF does not count as a failed write. The error is asked for both before and
		// after f->close(), and an earlier write_error is never replaced by a later one.
		Error stored = f->get_error();
		if (write_error == OK && stored != OK && stored != ERR_FILE_EOF) {
			write_error = stored;
		}
		f->close();
		Error closed = f->get_error();
		if (write_error == OK && closed != OK && closed != ERR_FILE_EOF) {
			write_error = closed;
		}
		zdelete(f);
		f = nullptr;
		return;
	}
	_release_read();
	f->close();
	zdelete(f);
	f = nullptr;
}

bool FileAccessCompressed::is_open() const {
	return f != nullptr;
}

void FileAccessCompressed::seek(uint64_t p_position) {
	FAIL_COND(!f);
	if (writing) {
		// A writer can move only within what it has stored, so no unwritten gap can appear in the
		// data.
		FAIL_COND(p_position > write_max);
		write_pos = (uint32_t)p_position;
		return;
	}
	FAIL_COND(p_position > read_total);
	if (p_position == read_total) {
		// Parked at the end: the last block's bytes are all behind us.
		at_end = true;
		read_block = read_block_count - 1;
		read_block_size = _block_length(read_block);
		read_pos = read_block_size;
		return;
	}
	// These flags must be cleared before _load_block(), which sets them again if the block is
	// corrupt. Position 5000 with blocks of 4096 gives block 1, offset 904.
	at_end = false;
	read_eof = false;
	int blk = (int)(p_position / block_size);
	read_block = blk;
	read_block_size = _block_length(blk);
	if (loaded_block != blk) {
		_load_block(blk);
	}
	read_pos = (uint32_t)(p_position % block_size);
}

// A negative p_position counts back from the end: -10 in a 100-byte file gives 90. A sum below
// zero becomes a huge unsigned value, which seek() refuses.
void FileAccessCompressed::seek_end(int64_t p_position) {
	FAIL_COND(!f);
	seek((uint64_t)((int64_t)get_len() + p_position));
}

uint64_t FileAccessCompressed::get_position() const {
	FAIL_COND_V(!f, 0);
	if (writing) {
		return write_pos;
	}
	return (uint64_t)read_block * block_size + read_pos;
}

uint64_t FileAccessCompressed::get_len() const {
	FAIL_COND_V(!f, 0);
	return writing ? write_max : read_total;
}

bool FileAccessCompressed::eof_reached() const {
	FAIL_COND_V(!f, false);
	return writing ? false : read_eof;
}

void FileAccessCompressed::_next_block() const {
	if (read_block + 1 < read_block_count) {
		_enter_block(read_block + 1);
	} else {
		// Reaching the end sets at_end but not read_eof. The last byte is therefore returned
		// without an end-of-file state, which appears on the next read attempt.
		at_end = true;
	}
}

uint8_t FileAccessCompressed::get_8() const {
	FAIL_COND_V(!f, 0);
	FAIL_COND_V(writing, 0);
	if (at_end) {
		read_eof = true;
		return 0;
	}
	uint8_t r = read_buffer.ptr()[read_pos];
	read_pos++;
	if (read_pos >= read_block_size) {
		_next_block();
	}
	return r;
}

int FileAccessCompressed::get_buffer(uint8_t *p_dst, int p_length) const {
	FAIL_COND_V(p_length < 0, -1);
	FAIL_COND_V(!p_dst && p_length > 0, -1);
	FAIL_COND_V(!f, 0);
	FAIL_COND_V(writing, 0);
	if (at_end) {
		read_eof = true;
		return 0;
	}
	int copied = 0;
	while (copied < p_length) {
		// At least one byte is taken per pass, because read_pos is below read_block_size whenever
		// at_end is false.
		uint32_t take = MIN(read_block_size - read_pos, (uint32_t)(p_length - copied));
		memcpy(p_dst + copied, read_buffer.ptr() + read_pos, take);
		copied += (int)take;
		read_pos += take;
		if (read_pos >= read_block_size) {
			_next_block();
			if (at_end) {
				break;
			}
		}
	}
	if (copied < p_length) {
		read_eof = true;
	}
	return copied;
}

// Corruption is tested before end of file because _load_block() sets both flags, and the plain EOF
// would hide the cause.
Error FileAccessCompressed::get_error() const {
	if (!f) {
		return write_error;
	}
	if (writing) {
		return write_error;
	}
	if (read_corrupt) {
		return ERR_FILE_CORRUPT;
	}
	return read_eof ? ERR_FILE_EOF : OK;
}

void FileAccessCompressed::flush() {
	FAIL_COND(!f);
	FAIL_COND(!writing);
	// The data stays in memory until close.
}

// write_buffer.size() is capacity, while write_max is the real length that close() stores.
// Overwriting earlier bytes changes neither. p_end is 64-bit so that position plus length cannot
// wrap before the limit is tested.
bool FileAccessCompressed::_grow_write(uint64_t p_end) {
	FAIL_COND_V_MSG(p_end > MAX_WRITE_LENGTH, false, "Compressed files are limited to " + itos(MAX_WRITE_LENGTH) + " bytes.");
	if (p_end > write_max) {
		if (p_end > (uint64_t)write_buffer.size()) {
			FAIL_COND_V(write_buffer.resize((int)next_power_of_2((uint32_t)p_end)) != OK, false);
		}
		write_max = (uint32_t)p_end;
	}
	return true;
}

void FileAccessCompressed::store_8(uint8_t p_dest) {
	FAIL_COND(!f);
	FAIL_COND(!writing);
	if (!_grow_write((uint64_t)write_pos + 1)) {
		write_error = ERR_FILE_CANT_WRITE;
		return;
	}
	write_buffer.ptrw()[write_pos++] = p_dest;
}

void FileAccessCompressed::store_buffer(const uint8_t *p_src, int p_length) {
	FAIL_COND(!p_src && p_length > 0);
	FAIL_COND(p_length < 0);
	FAIL_COND(!f);
	FAIL_COND(!writing);
	if (p_length == 0) {
		return;
	}
	// All or nothing: on refusal no byte is copied and write_pos stays put, but write_error
	// persists after close().
	if (!_grow_write((uint64_t)write_pos + p_length)) {
		write_error = ERR_FILE_CANT_WRITE;
		return;
	}
	memcpy(write_buffer.ptrw() + write_pos, p_src, p_length);
	write_pos += (uint32_t)p_length;
}

bool FileAccessCompressed::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, READ);
	if (!fa) {
		return false;
	}
	fa->close();
	zdelete(fa);
	return true;
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	return f ? FileAccess::get_modified_time(p_file) : 0;
}

uint32_t FileAccessCompressed::_get_unix_permissions(const String &p_file) {
	return f ? f->_get_unix_permissions(p_file) : 0;
}

Error FileAccessCompressed::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	return f ? f->_set_unix_permissions(p_file, p_permissions) : FAILED;
}

// A writer destroyed without an explicit close() still has its file written out here.
FileAccessCompressed::~FileAccessCompressed() {
	close();
}
