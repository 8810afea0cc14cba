// One entry point for the engine's block codecs. Callers pick a mode per
// call; the codec parameters are process-wide and are copied from the
// project settings once, when the settings are built.
#pragma once

#include "core/typedefs.h"

class Compression {
public:
	// The numbers are stored in compressed files and exposed to scripts.
	enum Mode {
		MODE_FASTLZ = 0,
		MODE_DEFLATE = 1,
		MODE_ZSTD = 2,
		MODE_GZIP = 3,
	};

	static int zlib_level;
	static int gzip_level;
	static int zstd_level;
	static bool zstd_long_distance_matching;
	static int zstd_window_log_size;

	// Copies the five codec settings in, clamped to the ranges the settings
	// allow so a bad project file cannot make every call fail.
	static void set_parameters(int p_zlib_level, int p_gzip_level, int p_zstd_level, bool p_zstd_long_distance_matching, int p_zstd_window_log_size);

	// Returns the bytes written to p_dst, negative on failure. p_dst must
	// hold get_max_compressed_buffer_size(p_src_size, p_mode) bytes.
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
	// Returns the bytes produced (at most p_dst_max_size), negative on
	// failure. The caller knows the uncompressed size; nothing in the
	// compressed data is trusted to give it.
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
	// Upper bound of the compressed size; -1 for an unknown mode or a size
	// whose bound does not fit an int.
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode = MODE_ZSTD);
};
