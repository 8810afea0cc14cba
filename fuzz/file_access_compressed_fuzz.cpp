// Fuzzes the compressed and encrypted file readers with hostile files. The
// first byte picks the reader: even for a compressed file (the rest follows
// the magic "ZCPF", which the harness supplies), odd for an encrypted file
// read with a fixed key. Each open file is read in chunks, sought around
// and read byte by byte; positions must stay within the length, and every
// allocation must be returned once the file is closed. The file lives in
// memory.
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/file_access_memory.h"
#include "core/os/memory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static const char *const scratch_path = "/fuzz/in.bin";

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	_err_error_exists_suppress++;
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
	}
	return 0;
}

// Reads no more than this per input, so a header that declares gigabytes of
// cheap blocks cannot stall the run.
static constexpr uint64_t READ_BUDGET = 1 << 20;

static void exercise(FileAccess *p_f) {
	uint64_t len = p_f->get_len();
	uint8_t buf[4096];
	uint64_t read = 0;
	while (read < READ_BUDGET) {
		int got = p_f->get_buffer(buf, sizeof(buf));
		if (got < 0 || got > (int)sizeof(buf)) {
			abort();
		}
		read += got;
		if (got < (int)sizeof(buf)) {
			break;
		}
	}
	if (p_f->get_position() > len) {
		abort();
	}
	const uint64_t spots[] = { 0, len / 2, len > 0 ? len - 1 : 0, len, len + 1, 4095, 4096, 4097 };
	for (uint64_t s : spots) {
		p_f->seek(s);
		for (int i = 0; i < 64 && !p_f->eof_reached(); i++) {
			p_f->get_8();
		}
		if (p_f->get_position() > len) {
			abort();
		}
	}
	p_f->seek_end(-1);
	p_f->get_32();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	bool encrypted = p_data[0] & 1;
	std::vector<uint8_t> bytes;
	if (!encrypted) {
		bytes.insert(bytes.end(), { 'Z', 'C', 'P', 'F' });
	}
	bytes.insert(bytes.end(), p_data + 1, p_data + p_size);
	FileAccessMemory::set_file(scratch_path, bytes.data(), (int)bytes.size());
	String path = scratch_path;

	uint64_t live = Memory::get_live_blocks();
	if (!encrypted) {
		FileAccessCompressed *fac = znew(FileAccessCompressed);
		fac->configure("ZCPF");
		if (fac->_open(path, FileAccess::READ) == OK) {
			exercise(fac);
		}
		zdelete(fac);
	} else {
		static const char KEY[] = "fuzz-key-fuzz-key-fuzz-key-32byt";
		Vector<uint8_t> key;
		for (int i = 0; i < 32; i++) {
			key.push_back((uint8_t)KEY[i]);
		}
		FileAccess *base = FileAccess::open(path, FileAccess::READ);
		if (base) {
			FileAccessEncrypted *fae = znew(FileAccessEncrypted);
			if (fae->open_and_parse(base, key, FileAccessEncrypted::MODE_READ) == OK) {
				exercise(fae);
			} else {
				zdelete(base);
			}
			zdelete(fae);
		}
	}
	if (Memory::get_live_blocks() != live) {
		abort();
	}
	return 0;
}
