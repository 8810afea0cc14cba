// FastLZ block codec: a byte-oriented LZ77 with no framing and no checksum.
//
// A block is a sequence of instructions; the top three bits of the first
// byte carry the level (0 for level 1, 1 for level 2) and are masked off
// before that byte is read as the first instruction, which is always a
// literal run. Instructions:
//   000LLLLL            L + 1 literal bytes follow (1 to 32).
//   LLLDDDDD DDDDDDDD   match, L in 1..6: length L + 2, distance D + 1.
//   111DDDDD E DDDDDDDD level 1 long match: length E + 9.
//   111DDDDD E... D     level 2 long match: E bytes are summed while they
//                       are 255 (the last one is below 255); length
//                       sum + 9.
// At level 2 a match whose distance field is all ones (31 and 255) is
// followed by a 16-bit big-endian distance that extends the range by 8191.
// Level 1 reaches back 8191 bytes and is the faster of the two; level 2
// reaches back 73726 bytes and packs long runs more tightly.
#pragma once

#include "core/typedefs.h"

namespace FastLZ {

// Largest distance a level 1 match may span.
constexpr int MAX_L1_DISTANCE = 8192;
// Distances below this fit the short form at level 2; the long form adds
// 65535 to it.
constexpr int MAX_L2_DISTANCE = 8191;
constexpr int MAX_FAR_DISTANCE = 65535 + MAX_L2_DISTANCE;

// Worst-case size of a compressed block of p_length bytes: one control
// byte per 32 literals, rounded up generously, and never less than 66.
int get_max_compressed_size(int p_length);

// Compresses p_length bytes into p_output, which must hold at least
// get_max_compressed_size(p_length) bytes. p_level is 1 or 2. Returns the
// compressed size (0 for empty input), or -1 for a bad argument.
int compress_level(int p_level, const void *p_input, int p_length, void *p_output);
// Level 1 for inputs under 64 KiB, level 2 above (where its far matches pay).
int compress(const void *p_input, int p_length, void *p_output);

// Decompresses a block into at most p_max_output bytes. Returns the number
// of bytes produced, or 0 when the block is malformed: a truncated
// instruction, a match reaching before the start of the output, or output
// that would exceed p_max_output. Never reads past p_length input bytes nor
// writes past p_max_output output bytes.
int decompress(const void *p_input, int p_length, void *p_output, int p_max_output);

} // namespace FastLZ
