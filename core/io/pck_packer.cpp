/*
 * Builds a pack through one open output file and a queue of entries. Queuing a file records just
 * its paths and size; the bytes are read when the pack is flushed, so the source must stay
 * readable and no shorter until then. The output is owned through a raw pointer from pck_start()
 * to the end of flush(), and each path that gives it up goes through _close_output(). That is also
 * how the destructor or a new pck_start() abandons an unfinished pack.
 */
#include "core/io/pck_packer.h"

#include "core/object/class_db.h"
#include "core/error/error_macros.h"
#include "core/io/file_access_pack.h"
#include "core/os/file_access.h"
#include "core/os/os.h"

#include <cstdio>

// Data is copied through one buffer of this size.
static constexpr int COPY_BUFFER_SIZE = 65536;

// An alignment of 0 means no padding, and a multiple stays where it is. With alignment 64,
// position 100 gives 100 + 64 - 36 = 128.
static uint64_t round_up_to_alignment(uint64_t p_n, uint64_t p_alignment) {
	if (p_alignment == 0 || p_n % p_alignment == 0) {
		return p_n;
	}
	return p_n + p_alignment - (p_n % p_alignment);
}

PCKPacker::~PCKPacker() {
	_close_output();
}

void PCKPacker::_close_output() {
	if (file) {
		file->close();
		zdelete(file);
		file = nullptr;
	}
}

void PCKPacker::_pad_to_alignment() {
	uint64_t pos = file->get_position();
	uint64_t target = round_up_to_alignment(pos, (uint64_t)alignment);
	for (uint64_t i = pos; i < target; i++) {
		file->store_8(0);
	}
}

// The old output and queue are dropped before the arguments are checked, so a refused call leaves
// the packer closed and empty. Files added before a start are not carried into the new pack.
Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
	_close_output();
	files.clear();

	FAIL_COND_V_MSG(p_alignment < 0, ERR_INVALID_PARAMETER, "The alignment of a pack cannot be negative.");

	file = FileAccess::open(p_file, FileAccess::WRITE);
	FAIL_COND_V(!file, ERR_CANT_CREATE);

	alignment = p_alignment;

	file->store_32(PACK_HEADER_MAGIC);
	file->store_32(PACK_FORMAT_VERSION);
	file->store_32(PACK_ENGINE_MAJOR);
	file->store_32(PACK_ENGINE_MINOR);
	file->store_32(PACK_ENGINE_PATCH);
	for (int i = 0; i < 16; i++) {
		file->store_32(0); // Reserved.
	}
	return OK;
}

Error PCKPacker::add_file(const String &p_file, const String &p_src) {
	FileAccess *f = FileAccess::open(p_src, FileAccess::READ);
	if (!f) {
		return ERR_FILE_CANT_OPEN;
	}

	File pf;
	pf.path = p_file;
	pf.src_path = p_src;
	pf.size = f->get_len();
	f->close();
	zdelete(f);

	FAIL_COND_V(files.push_back(pf), ERR_OUT_OF_MEMORY);
	return OK;
}

Error PCKPacker::flush(bool p_verbose) {
	FAIL_COND_V(!file, ERR_INVALID_PARAMETER);

	file->store_32((uint32_t)files.size());
	for (int i = 0; i < files.size(); i++) {
		file->store_pascal_string(files[i].path);
		// The field's position is noted before the placeholder is written, because paths differ in
		// length and entries have no fixed size.
		files.write(i).offset_offset = file->get_position();
		file->store_64(0); // Patched once the data is placed.
		file->store_64(files[i].size);
		for (int j = 0; j < 16; j++) {
			file->store_8(0); // The digest is not computed.
		}
	}

	_pad_to_alignment();

	Vector<uint8_t> buf;
	Error err = buf.resize(COPY_BUFFER_SIZE);
	if (err != OK) {
		_close_output();
		FAIL_V(ERR_OUT_OF_MEMORY);
	}
	uint8_t *bufp = buf.ptrw();

	const int count = files.size();
	for (int i = 0; i < count; i++) {
		const File &pf = files[i];
		FileAccess *src = FileAccess::open(pf.src_path, FileAccess::READ);
		if (!src) {
			// A queued file vanished: a pack with a hole would pass for whole.
			_close_output();
			FAIL_V_MSG(ERR_FILE_CANT_OPEN, "Cannot open '" + pf.src_path + "' to add it to the pack.");
		}

		uint64_t data_start = file->get_position();
		uint64_t to_write = pf.size;
		// A 150000-byte file is copied in steps of 65536, 65536 and 18928 bytes. A short read
		// lowers to_write by what came and the loop goes on; bytes the source has gained beyond
		// its queued size are left out.
		while (to_write > 0) {
			int step = to_write > (uint64_t)COPY_BUFFER_SIZE ? COPY_BUFFER_SIZE : (int)to_write;
			int got = src->get_buffer(bufp, step);
			if (got <= 0) {
				break;
			}
			file->store_buffer(bufp, got);
			to_write -= (uint64_t)got;
		}
		src->close();
		zdelete(src);
		if (to_write > 0) {
			// The file shrank since it was added: its entry's size would lie.
			_close_output();
			FAIL_V_MSG(ERR_FILE_CANT_READ, "'" + pf.src_path + "' is shorter than when it was added to the pack.");
		}

		uint64_t data_end = file->get_position();
		// The offset field lies back in the directory. Returning to data_end afterwards keeps the
		// next file's data from overwriting what follows that field.
		file->seek(pf.offset_offset);
		file->store_64(data_start);
		file->seek(data_end);

		_pad_to_alignment();

		int done = i + 1;
		if (p_verbose && done % 100 == 0) {
			OS *os = OS::get_singleton();
			if (os) {
				os->print("%i/%i (%.2f)\r", done, count, done / (float)count * 100);
			}
			fflush(stdout);
		}
	}

	if (p_verbose) {
		OS *os = OS::get_singleton();
		if (os) {
			os->print("\n");
		}
	}

	// The error is read before closing, because _close_output() deletes the file object.
	Error write_err = file->get_error();
	_close_output();
	// A failed write (disk full) must not report a finished pack.
	FAIL_COND_V_MSG(write_err != OK && write_err != ERR_FILE_EOF, ERR_FILE_CANT_WRITE, "Writing the pack failed.");
	return OK;
}

void PCKPacker::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("pck_start", "pck_name", "alignment"), &PCKPacker::pck_start, 0);
	ClassDB::bind_method(ZV_METHOD("add_file", "pck_path", "source_path"), &PCKPacker::add_file);
	ClassDB::bind_method(ZV_METHOD("flush", "verbose"), &PCKPacker::flush, false);
}

void register_pack_types() {
	ClassDB::register_class<PCKPacker>();
}

void unregister_pack_types() {
	// Class records are released with the whole registry; nothing of the
	// pack types outlives it.
}
