// A file stored as independently compressed blocks, so that a reader can
// seek to any block without decompressing what comes before it.
//
// Layout (u32 little-endian): magic (4 ASCII bytes), mode, block size B,
// uncompressed size T, then T / B + 1 compressed block sizes, the blocks
// back to back, and the magic once more. The last block holds T mod B
// bytes, so an exact multiple of B ends with a block of nothing.
//
// Writing happens entirely in memory; the file is produced by close().
#pragma once

#include "core/io/compression.h"
#include "core/os/file_access.h"

class FileAccessCompressed : public FileAccess {
	static constexpr int DEFAULT_BLOCK_SIZE = 4096;

	Compression::Mode cmode = Compression::MODE_ZSTD;
	bool writing = false;
	uint32_t write_pos = 0;
	uint32_t write_max = 0;
	Vector<uint8_t> write_buffer;
	uint32_t block_size = DEFAULT_BLOCK_SIZE;

	// The reader's state is touched by the const reads.
	mutable bool read_eof = false;
	mutable bool at_end = false;
	// A block that failed to decompress ends the stream: its bytes are not
	// data, so nothing past it is handed out.
	mutable bool read_corrupt = false;

	struct ReadBlock {
		uint32_t csize = 0;
		uint64_t offset = 0;
	};

	mutable Vector<uint8_t> comp_buffer;
	mutable Vector<uint8_t> read_buffer;
	Vector<ReadBlock> read_blocks;
	uint32_t read_total = 0;
	int read_block_count = 0;
	mutable int read_block = 0;
	// The block whose bytes the read buffer holds, -1 for none.
	mutable int loaded_block = -1;
	mutable uint32_t read_block_size = 0;
	mutable uint32_t read_pos = 0;

	// The outcome of writing the file out: a block that failed to compress,
	// a store the buffer could not take, or the underlying file's own error
	// (a full disk shows up at its close). Kept past close for get_error.
	Error write_error = OK;

	String magic = "ZCMP";
	FileAccess *f = nullptr;

	// Loads block p_block into the read buffer; false when it is corrupt.
	bool _load_block(int p_block) const;
	// Bytes held by block p_block once decompressed.
	uint32_t _block_length(int p_block) const;
	// Makes p_block current at its start, loading it unless it is empty.
	void _enter_block(int p_block) const;
	// Steps past the end of the current block.
	void _next_block() const;
	void _release_read();
	// Makes room for the written data to reach p_end; false when it cannot.
	bool _grow_write(uint64_t p_end);

public:
	// The magic is cut to its first four ASCII characters or padded with
	// spaces to four.
	void configure(const String &p_magic, Compression::Mode p_mode = Compression::MODE_ZSTD, int p_block_size = DEFAULT_BLOCK_SIZE);

	// Reads the rest of the header from a file whose magic the caller has
	// already read and checked. On failure the base file stays the caller's.
	[[nodiscard]] Error open_after_magic(FileAccess *p_base);

	[[nodiscard]] virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	[[nodiscard]] virtual Error get_error() const override;
	virtual void flush() override;
	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &p_name) override;

	virtual uint64_t _get_modified_time(const String &p_file) override;
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	[[nodiscard]] virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;

	FileAccessCompressed() {}
	virtual ~FileAccessCompressed();
};
