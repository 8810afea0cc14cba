// A read-only FileAccess over bytes in memory, for sweeping a loader over
// thousands of damaged copies of a file without touching the disk.
#pragma once

#include "core/os/file_access.h"

#include <cstring>
#include <string>

// Holds its own copy of the bytes, fixed at construction. The position stays within 0 and the data
// size, and get_buffer() needs that for its unsigned subtraction.
class MemoryFile : public FileAccess {
	std::string data;
	uint64_t pos = 0;
	mutable bool eof = false;
	bool open = true;

public:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return FAILED; }
	Error _open(const String &, int) override { return ERR_UNAVAILABLE; }
	uint64_t _get_modified_time(const String &) override { return 0; }
	void close() override { open = false; }
	bool is_open() const override { return open; }
	// Clamps to the end and clears the end flag: with 6 bytes, seek(10) gives position 6, and only
	// the next read raises the flag.
	void seek(uint64_t p_position) override {
		pos = p_position < data.size() ? p_position : data.size();
		eof = false;
	}
	// Negative offsets count back from the end: with 6 bytes, -2 gives position 4.
	void seek_end(int64_t p_position) override { seek((uint64_t)((int64_t)data.size() + p_position)); }
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return data.size(); }
	bool eof_reached() const override { return eof; }
	uint8_t get_8() const override {
		if (pos >= data.size()) {
			eof = true;
			return 0;
		}
		return (uint8_t)data[const_cast<MemoryFile *>(this)->pos++];
	}
	// A short read returns what is left and raises the flag: 5 bytes asked for at position 4 of 6
	// give 2.
	int get_buffer(uint8_t *p_dst, int p_length) const override {
		uint64_t left = data.size() - pos;
		int n = (uint64_t)p_length <= left ? p_length : (int)left;
		memcpy(p_dst, data.data() + pos, n);
		const_cast<MemoryFile *>(this)->pos += n;
		if (n < p_length) {
			eof = true;
		}
		return n;
	}
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	void flush() override {}
	void store_8(uint8_t) override {}
	bool file_exists(const String &) override { return false; }

	explicit MemoryFile(const std::string &p_data) :
			data(p_data) {}
};
