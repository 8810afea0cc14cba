/*
 * Compresses and decompresses whole blocks, one call per block, through FastLZ, zlib or zstd. A
 * caller first asks for the size bound and allocates that much; compress is given no destination
 * size, so for zlib and zstd it works out the same bound again as its write limit. Failures of
 * zlib and zstd come back as negative numbers. The levels and window settings are static and
 * shared by all calls, while the mode and the uncompressed size are for the caller to remember.
 */
#include "core/io/compression.h"

#include "core/error/error_macros.h"
#include "core/io/fastlz.h"

#include <cstring>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

int Compression::zlib_level = Z_DEFAULT_COMPRESSION;
int Compression::gzip_level = Z_DEFAULT_COMPRESSION;
int Compression::zstd_level = 3;
bool Compression::zstd_long_distance_matching = false;
// A base-2 logarithm: 27 means a window of 128 MiB. It is used only while long distance matching
// is on.
int Compression::zstd_window_log_size = 27;

namespace {

// FastLZ wants at least this much input; shorter blocks are zero-padded.
constexpr int FASTLZ_MIN_BLOCK = 16;

constexpr int ZLIB_WINDOW_BITS = 15;
// Adding 16 makes zlib write and expect the gzip wrapper in place of its own, so a block written
// in one of the two modes cannot be read in the other.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
constexpr int ZLIB_MEM_LEVEL = 8;

int clamp_int(int p_value, int p_min, int p_max) {
	return p_value < p_min ? p_min : (p_value > p_max ? p_max : p_value);
}

// The result of a codec call that reports sizes as size_t: errors become
// negative, as do sizes an int cannot carry.
int zstd_result(size_t p_ret) {
	// zstd hides its errors in very large size_t values, so this test must come before any cast to
	// int. Error code 70 is returned as -70.
	if (ZSTD_isError(p_ret)) {
		int code = (int)ZSTD_getErrorCode(p_ret);
		return code > 0 ? -code : -1;
	}
	return p_ret > (size_t)INT32_MAX ? -1 : (int)p_ret;
}

} // namespace

void Compression::set_parameters(int p_zlib_level, int p_gzip_level, int p_zstd_level, bool p_zstd_long_distance_matching, int p_zstd_window_log_size) {
	// -1 asks zlib for its default level and 0 stores without compressing, so the range starts
	// below 1; a level of 12 becomes 9.
	zlib_level = clamp_int(p_zlib_level, -1, 9);
	gzip_level = clamp_int(p_gzip_level, -1, 9);
	zstd_level = clamp_int(p_zstd_level, 1, 22);
	zstd_long_distance_matching = p_zstd_long_distance_matching;
	zstd_window_log_size = clamp_int(p_zstd_window_log_size, 10, 30);
}

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	FAIL_COND_V(p_src_size < 0, -1);
	FAIL_COND_V(!p_dst || (!p_src && p_src_size > 0), -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_src_size < FASTLZ_MIN_BLOCK) {
				// Five bytes become those five and eleven zeros. The true length is not recorded,
				// so whoever decompresses has to supply it.
				uint8_t block[FASTLZ_MIN_BLOCK];
				memset(block, 0, FASTLZ_MIN_BLOCK);
				if (p_src_size > 0) {
					memcpy(block, p_src, p_src_size);
				}
				return FastLZ::compress(block, FASTLZ_MIN_BLOCK, p_dst);
			}
			return FastLZ::compress(p_src, p_src_size, p_dst);
		}
		case MODE_DEFLATE:
		case MODE_GZIP: {
			int window_bits = p_mode == MODE_DEFLATE ? ZLIB_WINDOW_BITS : GZIP_WINDOW_BITS;
			int level = p_mode == MODE_DEFLATE ? zlib_level : gzip_level;
			z_stream strm;
			// Null allocator fields make zlib use its own default allocation functions.
			memset(&strm, 0, sizeof(strm));
			if (deflateInit2(&strm, level, Z_DEFLATED, window_bits, ZLIB_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
				return -1;
			}
			// The caller sized the destination with the default level's
			// bound; never let the codec write past either one.
			uLong space = deflateBound(&strm, (uLong)p_src_size);
			int caller_space = get_max_compressed_buffer_size(p_src_size, p_mode);
			if (caller_space >= 0 && (uLong)caller_space < space) {
				space = (uLong)caller_space;
			}
			strm.avail_in = (uInt)p_src_size;
			strm.next_in = (Bytef *)p_src;
			strm.avail_out = (uInt)space;
			strm.next_out = p_dst;
			// There is only this one call, so the whole stream must fit in the space given. Any
			// result but Z_STREAM_END is a failure, even if some bytes were written.
			int err = deflate(&strm, Z_FINISH);
			int total = (int)(space - strm.avail_out);
			deflateEnd(&strm);
			FAIL_COND_V(err != Z_STREAM_END, -1);
			return total;
		}
		case MODE_ZSTD: {
			int capacity = get_max_compressed_buffer_size(p_src_size, MODE_ZSTD);
			FAIL_COND_V(capacity < 0, -1);
			ZSTD_CCtx *cctx = ZSTD_createCCtx();
			FAIL_NULL_V(cctx, -1);
			ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, zstd_level);
			if (zstd_long_distance_matching) {
				ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
				ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, zstd_window_log_size);
			}
			size_t ret = ZSTD_compress2(cctx, p_dst, (size_t)capacity, p_src, (size_t)p_src_size);
			ZSTD_freeCCtx(cctx);
			return zstd_result(ret);
		}
	}
	FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	FAIL_COND_V(p_dst_max_size < 0 || p_src_size < 0, -1);
	FAIL_COND_V((!p_dst && p_dst_max_size > 0) || (!p_src && p_src_size > 0), -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			// The codec reports a malformed block as 0 bytes; no valid block
			// is empty (short inputs are padded), so 0 is a failure here.
			int ret;
			if (p_dst_max_size < FASTLZ_MIN_BLOCK) {
				// The padded block is larger than the destination, so it is decoded here first.
				// For a destination of 5 bytes the first 5 are copied and the 11 of padding are
				// dropped.
				uint8_t block[FASTLZ_MIN_BLOCK];
				ret = FastLZ::decompress(p_src, p_src_size, block, FASTLZ_MIN_BLOCK);
				if (ret > 0 && p_dst_max_size > 0) {
					memcpy(p_dst, block, p_dst_max_size);
				}
			} else {
				ret = FastLZ::decompress(p_src, p_src_size, p_dst, p_dst_max_size);
			}
			FAIL_COND_V(ret <= 0, -1);
			return ret;
		}
		case MODE_DEFLATE:
		case MODE_GZIP: {
			int window_bits = p_mode == MODE_DEFLATE ? ZLIB_WINDOW_BITS : GZIP_WINDOW_BITS;
			z_stream strm;
			memset(&strm, 0, sizeof(strm));
			strm.avail_in = 0;
			strm.next_in = Z_NULL;
			// The checks compare with the codec's raw codes (Z_OK, Z_STREAM_END):
			// their texts are what logs and tools match on.
			int err = inflateInit2(&strm, window_bits);
			FAIL_COND_V(err != 0, -1);
			strm.avail_in = (uInt)p_src_size;
			strm.next_in = (Bytef *)p_src;
			strm.avail_out = (uInt)p_dst_max_size;
			strm.next_out = p_dst;
			err = inflate(&strm, Z_FINISH);
			int total = (int)strm.total_out;
			inflateEnd(&strm);
			// 1 is Z_STREAM_END. Input that stops early, or output larger than p_dst_max_size,
			// ends with another code and fails instead of passing as a shorter result.
			FAIL_COND_V(err != 1, -1);
			return total;
		}
		case MODE_ZSTD: {
			ZSTD_DCtx *dctx = ZSTD_createDCtx();
			FAIL_NULL_V(dctx, -1);
			if (zstd_long_distance_matching) {
				// The decoder refuses frames whose window is above its limit, 27 by default, so
				// data written with a larger window needs a matching setting when it is read.
				ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, zstd_window_log_size);
			}
			size_t ret = ZSTD_decompressDCtx(dctx, p_dst, (size_t)p_dst_max_size, p_src, (size_t)p_src_size);
			ZSTD_freeDCtx(dctx);
			return zstd_result(ret);
		}
	}
	// Each case above returns, so only a mode number outside the enum gets here.
	FAIL_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ:
			return FastLZ::get_max_compressed_size(p_src_size);
		case MODE_DEFLATE:
		case MODE_GZIP: {
			int window_bits = p_mode == MODE_DEFLATE ? ZLIB_WINDOW_BITS : GZIP_WINDOW_BITS;
			z_stream strm;
			memset(&strm, 0, sizeof(strm));
			// The bound depends on the stream's parameters, so a stream is set up just to ask for
			// it. Its level is fixed at the default, which is why compress takes the smaller of
			// this bound and its own.
			if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, ZLIB_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
				return -1;
			}
			uLong bound = deflateBound(&strm, (uLong)p_src_size);
			deflateEnd(&strm);
			return bound > (uLong)INT32_MAX ? -1 : (int)bound;
		}
		case MODE_ZSTD: {
			int64_t s = p_src_size;
			// zstd's worst case, with extra room for inputs under 128 KiB: 1000 bytes give 1000 +
			// 3 + 63 = 1066, and an empty input gives 64. The sum is 64-bit so that it cannot
			// overflow before the range test.
			int64_t bound = s + s / 256;
			if (s < 131072) {
				bound += (131072 - s) / 2048;
			}
			return bound > INT32_MAX ? -1 : (int)bound;
		}
	}
	FAIL_V(-1);
}
