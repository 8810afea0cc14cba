// Fuzzes the block codecs with hostile compressed data. The first byte picks
// the mode, the next two the destination size; the rest is the compressed
// input. The destination is an exact-size heap block, so any write past it
// is caught by the address checker. The same bytes are then compressed and
// decompressed again, which must give them back unchanged.
#include "core/error/error_macros.h"
#include "core/io/compression.h"
#include "core/io/fastlz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return 0;
	}
	_err_error_exists_suppress = 1;
	Compression::Mode mode = (Compression::Mode)(p_data[0] & 3);
	int dst_size = p_data[1] | ((p_data[2] & 0x7F) << 8);
	const uint8_t *src = p_data + 3;
	int src_size = (int)(p_size - 3);

	std::vector<uint8_t> dst(dst_size > 0 ? dst_size : 1);
	int got = Compression::decompress(dst_size > 0 ? dst.data() : nullptr, dst_size, src, src_size, mode);
	// FastLZ reports its 16-byte minimum block for smaller destinations.
	int limit = (mode == Compression::MODE_FASTLZ && dst_size < 16) ? 16 : dst_size;
	if (got > limit) {
		abort();
	}

	// The raw FastLZ decoder with an exact-size output.
	uint8_t *exact = (uint8_t *)malloc(dst_size > 0 ? dst_size : 1);
	int raw = FastLZ::decompress(src, src_size, exact, dst_size);
	free(exact);
	if (raw < 0 || raw > dst_size) {
		abort();
	}

	// Round trip of the input itself.
	int bound = Compression::get_max_compressed_buffer_size(src_size, mode);
	if (bound <= 0) {
		abort();
	}
	std::vector<uint8_t> packed(bound);
	int n = Compression::compress(packed.data(), src, src_size, mode);
	if (n <= 0 || n > bound) {
		abort();
	}
	std::vector<uint8_t> back(src_size > 0 ? src_size : 1);
	int m = Compression::decompress(back.data(), src_size, packed.data(), n, mode);
	int expected = (mode == Compression::MODE_FASTLZ && src_size < 16) ? 16 : src_size;
	if (m != expected || memcmp(back.data(), src, src_size) != 0) {
		abort();
	}
	return 0;
}
