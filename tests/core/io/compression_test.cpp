/*
 * Runs the engine's four compression modes, and the FastLZ codec beneath one of them, over
 * generated buffers and checks sizes, round trips and refusals. The byte generators use fixed
 * seeds, so a failure comes back with the same data on the next run. Mode tests pack through one
 * helper that checks the size bound with guard bytes, then unpack with the returned count. The
 * codec settings are static members of Compression, shared by the whole process, so the fixture
 * resets them around each of its tests. The FastLZ tests call the codec directly and feed it
 * hand-built and randomly altered blocks.
 */
#include "tests/core/file_test_utils.h"

#include "core/io/compression.h"
#include "core/io/fastlz.h"
#include "core/os/memory.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace file_test;

namespace {

typedef std::vector<uint8_t> Bytes;

// The tests that loop over the modes take them from here, so a new mode gets their coverage only
// once it is added, along with a name in mode_name.
const Compression::Mode ALL_MODES[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD, Compression::MODE_GZIP };

const char *mode_name(Compression::Mode p_mode) {
	switch (p_mode) {
		case Compression::MODE_FASTLZ:
			return "fastlz";
		case Compression::MODE_DEFLATE:
			return "deflate";
		case Compression::MODE_ZSTD:
			return "zstd";
		case Compression::MODE_GZIP:
			return "gzip";
	}
	// Reached only by a value outside the four cases. With no default label, a compiler can still
	// warn when an enumerator is left out.
	return "?";
}

Bytes random_bytes(size_t p_len, uint32_t p_seed) {
	// The standard fixes the output sequence of mt19937 for a given seed, so these bytes are the
	// same on every platform. They hardly compress, which drives a codec towards its worst-case
	// size.
	std::mt19937 rng(p_seed);
	Bytes b(p_len);
	for (uint8_t &c : b) {
		c = (uint8_t)rng();
	}
	return b;
}

// Text-like data: words from a small vocabulary, so matches of all lengths
// and distances turn up.
Bytes wordy_bytes(size_t p_len, uint32_t p_seed) {
	static const char *words[] = { "node ", "scene ", "physics_process ", "signal ", "emit ", "var ", "func ", "\n\t", "resource ", "0.5, " };
	std::mt19937 rng(p_seed);
	Bytes b;
	while (b.size() < p_len) {
		// The 10 must match the number of entries in words: a larger value would read past the
		// table, a smaller one would leave words unused.
		const char *w = words[rng() % 10];
		b.insert(b.end(), w, w + strlen(w));
	}
	// The last word may overshoot the requested length, so the tail is cut off, often in mid-word.
	b.resize(p_len);
	return b;
}

// A random chunk repeated far apart: only level 2's far matches reach it.
Bytes far_repeat_bytes() {
	Bytes chunk = random_bytes(3000, 7);
	// A different seed keeps the gap from repeating the chunk. The second copy then starts at 3000
	// + 40000 = 43000, and its only long match is that far back in a 46000-byte buffer.
	Bytes gap = random_bytes(40000, 8);
	Bytes b = chunk;
	b.insert(b.end(), gap.begin(), gap.end());
	b.insert(b.end(), chunk.begin(), chunk.end());
	return b;
}

struct NamedInput {
	const char *name;
	Bytes data;
};

// Lengths 15, 16 and 17 straddle the 16-byte minimum of FastLZ mode, and 65535 and 70000 lie on
// either side of 64 KiB. The empty entry matters too: data() of an empty vector may be null, so
// the codecs are given length 0 with possibly no pointer.
std::vector<NamedInput> inputs() {
	std::vector<NamedInput> v;
	v.push_back({ "empty", {} });
	v.push_back({ "one byte", { 0x42 } });
	v.push_back({ "three bytes", { 1, 2, 3 } });
	v.push_back({ "fifteen", random_bytes(15, 1) });
	v.push_back({ "sixteen", random_bytes(16, 2) });
	v.push_back({ "seventeen", random_bytes(17, 3) });
	v.push_back({ "random 1000", random_bytes(1000, 4) });
	v.push_back({ "zeros 100000", Bytes(100000, 0) });
	v.push_back({ "wordy 65535", wordy_bytes(65535, 5) });
	v.push_back({ "wordy 70000", wordy_bytes(70000, 6) });
	v.push_back({ "far repeat", far_repeat_bytes() });
	v.push_back({ "random 200000", random_bytes(200000, 9) });
	return v;
}

// Returns what compress returned. On success r_out is trimmed to exactly the packed bytes; on a
// negative result it keeps its full guarded size, so callers must look at the count first.
int compress_into(Bytes &r_out, const Bytes &p_in, Compression::Mode p_mode) {
	int bound = Compression::get_max_compressed_buffer_size((int)p_in.size(), p_mode);
	// The ASSERT macros return without a value and cannot be used in a function that returns int,
	// so the checks here are EXPECTs and execution goes on after a failure.
	EXPECT_GT(bound, 0);
	// Three bytes in FastLZ mode have a bound of 66, which makes a 130-byte buffer whose last 64
	// bytes must still read 0xEE afterwards.
	r_out.assign(bound + 64, 0xEE);
	int n = Compression::compress(r_out.data(), p_in.data(), (int)p_in.size(), p_mode);
	// The bytes past the bound are a guard: nothing may land there.
	for (size_t i = bound; i < r_out.size(); i++) {
		EXPECT_EQ(r_out[i], 0xEE) << "wrote past the bound at " << i;
	}
	if (n >= 0) {
		EXPECT_LE(n, bound);
		r_out.resize(n);
	}
	return n;
}

class CompressionTest : public testing::Test {
protected:
	// The arguments are the zlib, gzip and Zstandard levels, the long-distance matching flag and
	// the window log. Setting them before and after a test keeps one test's settings from reaching
	// the next, even when an ASSERT ends it early.
	void SetUp() override { Compression::set_parameters(-1, -1, 3, false, 27); }
	void TearDown() override { Compression::set_parameters(-1, -1, 3, false, 27); }
};

TEST_F(CompressionTest, EveryModeRoundTripsWithinItsBound) {
	for (Compression::Mode mode : ALL_MODES) {
		for (const NamedInput &in : inputs()) {
			SCOPED_TRACE(std::string(mode_name(mode)) + " / " + in.name);
			Bytes packed;
			int n = compress_into(packed, in.data, mode);
			// Holds for the empty input as well: each mode still writes a padded block or its
			// wrapper.
			ASSERT_GT(n, 0);

			// The decoder is told only the data size, so the 32 extra bytes reveal an overrun.
			// They also give the empty input a real destination pointer.
			Bytes out(in.data.size() + 32, 0xCD);
			int got = Compression::decompress(out.data(), (int)in.data.size(), packed.data(), n, mode);
			// FastLZ reports its whole 16-byte minimum block for shorter data.
			int expected = (mode == Compression::MODE_FASTLZ && in.data.size() < 16) ? 16 : (int)in.data.size();
			ASSERT_EQ(got, expected);
			EXPECT_TRUE(std::equal(in.data.begin(), in.data.end(), out.begin()));
			for (size_t i = in.data.size(); i < out.size(); i++) {
				ASSERT_EQ(out[i], 0xCD) << "wrote past the destination at " << i;
			}
		}
	}
}

TEST_F(CompressionTest, RepetitiveDataShrinksInEveryMode) {
	Bytes wordy = wordy_bytes(70000, 11);
	for (Compression::Mode mode : ALL_MODES) {
		SCOPED_TRACE(mode_name(mode));
		Bytes packed;
		int n = compress_into(packed, wordy, mode);
		// The limit is 70000 / 3 = 23333 bytes.
		EXPECT_LT(n, (int)wordy.size() / 3);
	}
}

TEST_F(CompressionTest, StreamsCarryTheirCodecsWrappers) {
	Bytes data = wordy_bytes(500, 3);
	Bytes packed;
	// The helper refills and trims packed on each call, so one vector serves all three modes and
	// no bytes of the previous stream remain.
	compress_into(packed, data, Compression::MODE_DEFLATE);
	EXPECT_EQ(packed[0], 0x78); // zlib header, 32 KiB window.
	compress_into(packed, data, Compression::MODE_GZIP);
	EXPECT_EQ(packed[0], 0x1f);
	EXPECT_EQ(packed[1], 0x8b);
	compress_into(packed, data, Compression::MODE_ZSTD);
	EXPECT_EQ(packed[0], 0x28); // Frame magic 0xFD2FB528, little-endian.
	EXPECT_EQ(packed[3], 0xFD);
}

TEST_F(CompressionTest, ShortFastLZInputsArePaddedToSixteenBytes) {
	// Builds by hand the block that FastLZ mode should make from "abc": the three bytes followed
	// by 13 zeros. Equal output below ties the padding value to the stored format, so other
	// padding would change the packed bytes.
	Bytes padded(16, 0);
	padded[0] = 'a';
	padded[1] = 'b';
	padded[2] = 'c';
	Bytes direct(FastLZ::get_max_compressed_size(16));
	int direct_n = FastLZ::compress(padded.data(), 16, direct.data());
	direct.resize(direct_n);

	Bytes three = { 'a', 'b', 'c' };
	Bytes packed;
	ASSERT_EQ(compress_into(packed, three, Compression::MODE_FASTLZ), direct_n);
	EXPECT_EQ(packed, direct);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(3, Compression::MODE_FASTLZ), 66);

	// A destination of 3 gets just the data bytes; the count is the block's.
	uint8_t out[8];
	memset(out, 0x55, sizeof(out));
	EXPECT_EQ(Compression::decompress(out, 3, packed.data(), (int)packed.size(), Compression::MODE_FASTLZ), 16);
	EXPECT_EQ(0, memcmp(out, "abc", 3));
	// The fourth byte of the block is a padding zero, so a surviving 0x55 shows that the padding
	// was not copied out.
	EXPECT_EQ(out[3], 0x55);
}

TEST_F(CompressionTest, BoundsFollowTheirFormulas) {
	struct Case {
		Compression::Mode mode;
		int size;
		int bound;
	};
	// FastLZ adds 6 percent with a floor of 66, so 1000 gives 1060 and 0 gives 66. Zstandard adds
	// size / 256 and, below 128 KiB, a further (131072 - size) / 2048: for 4096 that is 16 + 62,
	// giving 4174. At 131072 the extra term is gone and only 512 is added.
	const Case cases[] = {
		{ Compression::MODE_FASTLZ, 0, 66 },
		{ Compression::MODE_FASTLZ, 1000, 1060 },
		{ Compression::MODE_FASTLZ, 100000, 106000 },
		{ Compression::MODE_ZSTD, 0, 64 },
		{ Compression::MODE_ZSTD, 4096, 4096 + 16 + (131072 - 4096) / 2048 },
		{ Compression::MODE_ZSTD, 131072, 131072 + 512 },
		{ Compression::MODE_ZSTD, 1000000, 1000000 + 3906 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(mode_name(c.mode)) + " " + std::to_string(c.size));
		EXPECT_EQ(Compression::get_max_compressed_buffer_size(c.size, c.mode), c.bound);
	}
	// Bounds that an int cannot hold are refused, not wrapped.
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(INT32_MAX, Compression::MODE_FASTLZ), -1);
	EXPECT_GT(Compression::get_max_compressed_buffer_size(4096, Compression::MODE_DEFLATE), 4096);
	EXPECT_GT(Compression::get_max_compressed_buffer_size(4096, Compression::MODE_GZIP),
			Compression::get_max_compressed_buffer_size(4096, Compression::MODE_DEFLATE)); // The gzip wrapper is larger.
}

TEST_F(CompressionTest, UnknownModeFailsInAllThreeOperations) {
	ErrorCapture cap;
	uint8_t buf[128] = {};
	Compression::Mode bad = (Compression::Mode)7;
	EXPECT_EQ(Compression::compress(buf, buf, 16, bad), -1);
	EXPECT_EQ(Compression::decompress(buf, 16, buf, 16, bad), -1);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(16, bad), -1);
	// Each failing call must report exactly once; a second report from a nested check would break
	// this count.
	ASSERT_EQ(cap.errors.size(), 3u);
	for (const std::string &e : cap.errors) {
		EXPECT_EQ(e, "Method failed. Returning: -1");
	}
}

TEST_F(CompressionTest, DamagedOrShortStreamsFail) {
	Bytes data = wordy_bytes(5000, 21);
	for (Compression::Mode mode : ALL_MODES) {
		SCOPED_TRACE(mode_name(mode));
		Bytes packed;
		int n = compress_into(packed, data, mode);
		Bytes out(data.size());
		// This counter is global and must be lowered again on each pass. Only EXPECTs stand
		// between the two lines, because an ASSERT would return early and leave it raised for
		// later tests.
		_err_error_exists_suppress++;
		// Truncated stream. FastLZ has no end marker: a cut at an
		// instruction boundary is a valid shorter block, so only the count
		// can show the loss.
		int cut = Compression::decompress(out.data(), (int)out.size(), packed.data(), n / 2, mode);
		if (mode == Compression::MODE_FASTLZ) {
			EXPECT_LT(cut, (int)data.size());
		} else {
			EXPECT_LT(cut, 0);
		}
		// Destination smaller than the data.
		EXPECT_LT(Compression::decompress(out.data(), (int)out.size() / 2, packed.data(), n, mode), 0);
		// Empty input yields no data (Zstandard reads it as zero frames).
		EXPECT_LE(Compression::decompress(out.data(), (int)out.size(), packed.data(), 0, mode), 0);
		_err_error_exists_suppress--;
	}

	ErrorCapture cap;
	Bytes junk = random_bytes(64, 5);
	uint8_t out[256];
	EXPECT_EQ(Compression::decompress(out, 256, junk.data(), 64, Compression::MODE_DEFLATE), -1);
	// The match is on the full report text, so rewording that condition in the decompressor breaks
	// this test. The 1 is zlib's end-of-stream code: anything else means the stream did not
	// finish.
	EXPECT_TRUE(cap.has_error("Condition \"err != 1\" is true. Returned: -1"));
}

TEST_F(CompressionTest, ParametersAreClampedAndUsed) {
	// Each value but the flag lies outside its range and lands on the nearest limit: 42 becomes 9,
	// -9 becomes -1, 0 becomes 1 and 99 becomes 30.
	Compression::set_parameters(42, -9, 0, true, 99);
	EXPECT_EQ(Compression::zlib_level, 9);
	EXPECT_EQ(Compression::gzip_level, -1);
	EXPECT_EQ(Compression::zstd_level, 1);
	EXPECT_TRUE(Compression::zstd_long_distance_matching);
	EXPECT_EQ(Compression::zstd_window_log_size, 30);

	// Long-distance matching with a small window still round-trips.
	Compression::set_parameters(0, 9, 19, true, 20);
	Bytes data = far_repeat_bytes();
	Bytes packed;
	int n = compress_into(packed, data, Compression::MODE_ZSTD);
	ASSERT_GT(n, 0);
	Bytes out(data.size());
	EXPECT_EQ(Compression::decompress(out.data(), (int)out.size(), packed.data(), n, Compression::MODE_ZSTD), (int)data.size());
	EXPECT_EQ(out, data);

	// Level 0 stores, level 9 packs: the levels reach the codec.
	Bytes wordy = wordy_bytes(20000, 4);
	Bytes stored, packed9;
	compress_into(stored, wordy, Compression::MODE_DEFLATE);
	compress_into(packed9, wordy, Compression::MODE_GZIP);
	// Stored data gains block headers and the zlib wrapper, so it must come out larger than the
	// input.
	EXPECT_GT(stored.size(), wordy.size());
	EXPECT_LT(packed9.size(), wordy.size() / 3);
}

// FastLZ on its own: both levels, with the decoder's limits.

TEST(FastLZTest, BothLevelsRoundTripAndMarkTheirLevel) {
	for (int level : { 1, 2 }) {
		for (const NamedInput &in : inputs()) {
			// Inputs of 1, 3 and 15 bytes do go in, unpadded, which FastLZ mode in Compression
			// never does.
			if (in.data.empty()) {
				continue;
			}
			SCOPED_TRACE("level " + std::to_string(level) + " / " + in.name);
			Bytes packed(FastLZ::get_max_compressed_size((int)in.data.size()));
			int n = FastLZ::compress_level(level, in.data.data(), (int)in.data.size(), packed.data());
			ASSERT_GT(n, 0);
			ASSERT_LE(n, (int)packed.size());
			// The top three bits of the first byte hold the level minus one, so level 2 gives 1.
			// The low five bits belong to the opening literal run.
			EXPECT_EQ(packed[0] >> 5, level - 1);
			Bytes out(in.data.size());
			ASSERT_EQ(FastLZ::decompress(packed.data(), n, out.data(), (int)out.size()), (int)in.data.size());
			EXPECT_EQ(out, in.data);
		}
	}
}

TEST(FastLZTest, LevelTwoReachesFarMatchesAndPacksRunsTighter) {
	Bytes far = far_repeat_bytes();
	Bytes p1(FastLZ::get_max_compressed_size((int)far.size())), p2(p1.size());
	int n1 = FastLZ::compress_level(1, far.data(), (int)far.size(), p1.data());
	// The random parts do not shrink at either level, so the gap between the sizes comes from the
	// second chunk. Asking for 2500 of its 3000 bytes leaves room for the match codes.
	int n2 = FastLZ::compress_level(2, far.data(), (int)far.size(), p2.data());
	// The repeated 3000 bytes are 43000 back: beyond level 1's reach.
	EXPECT_LT(n2, n1 - 2500);

	Bytes zeros(1 << 20, 0);
	Bytes z1(FastLZ::get_max_compressed_size((int)zeros.size())), z2(z1.size());
	n1 = FastLZ::compress_level(1, zeros.data(), (int)zeros.size(), z1.data());
	n2 = FastLZ::compress_level(2, zeros.data(), (int)zeros.size(), z2.data());
	EXPECT_LT(n2, n1 / 2); // One length byte per 255 against three per 262.
	// Level 1 needs about 1048576 / 262 = 4002 matches of three bytes, some 12006 in all. Level 2
	// needs about 1048576 / 255 = 4112 bytes, well under half of that.
	EXPECT_LT(n1, 13000);
	Bytes out(zeros.size());
	EXPECT_EQ(FastLZ::decompress(z2.data(), n2, out.data(), (int)out.size()), (int)zeros.size());
	EXPECT_EQ(out, zeros);
}

TEST(FastLZTest, MalformedBlocksAreRejected) {
	struct Case {
		const char *name;
		Bytes block;
		int max_out;
	};
	// An instruction byte with zero top bits starts a literal run of its low five bits plus one,
	// so 0x05 promises six bytes. Otherwise the top bits plus two give the match length, with 7
	// (0xE0) calling for extra length bytes, and the low five bits with the next byte give the
	// distance minus one. So 0x20, 0x05 looks six back when only one byte is written. In the first
	// byte the top bits are the level instead: 0x20 is level 2 with one literal.
	const Case cases[] = {
		{ "literal run longer than the input", { 0x05, 'a', 'b' }, 64 },
		{ "literal run longer than the output", { 0x05, 1, 2, 3, 4, 5, 6 }, 4 },
		{ "match before the start of the output", { 0x00, 'a', 0x20, 0x05 }, 64 },
		{ "match longer than the output", { 0x00, 'a', 0xC0, 0x00 }, 4 },
		{ "match missing its distance byte", { 0x00, 'a', 0x20 }, 64 },
		{ "level 1 long match missing its length", { 0x00, 'a', 0xE0 }, 64 },
		{ "level 2 length run that never ends", { 0x20, 'a', 0xE0, 255, 255, 255 }, 4096 },
		{ "level 2 far match missing its distance", { 0x20, 'a', 0x3F, 0xFF, 0x00 }, 64 },
		{ "level 2 far match before the start", { 0x20, 'a', 0x3F, 0xFF, 0x00, 0x00 }, 64 },
		{ "unknown level", { 0x60, 'a' }, 64 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes out(c.max_out + 16, 0xAA);
		// Rejection is a count of 0, not a negative number. Bytes inside max_out may already have
		// been written by then, so only the guard behind it is checked.
		EXPECT_EQ(FastLZ::decompress(c.block.data(), (int)c.block.size(), out.data(), c.max_out), 0);
		for (size_t i = c.max_out; i < out.size(); i++) {
			ASSERT_EQ(out[i], 0xAA);
		}
	}
	// The smallest valid forms for contrast: a literal, then a 3-byte
	// overlapping match of distance 1.
	const uint8_t ok[] = { 0x00, 'a', 0x20, 0x00 };
	// The match reads bytes it has just written, so the copy must run forward one byte at a time;
	// a block copy would not repeat the 'a'. The output fills its 4 bytes exactly, which shows
	// that the limit is inclusive.
	uint8_t out[4];
	EXPECT_EQ(FastLZ::decompress(ok, 4, out, 4), 4);
	EXPECT_EQ(0, memcmp(out, "aaaa", 4));
}

TEST(FastLZTest, MutatedBlocksNeverWriteOutsideTheOutput) {
	Bytes data = wordy_bytes(3000, 31);
	// One generator runs through both levels, so changing the number of draws in a round alters
	// all later rounds.
	std::mt19937 rng(99);
	for (int level : { 1, 2 }) {
		Bytes packed(FastLZ::get_max_compressed_size((int)data.size()));
		int n = FastLZ::compress_level(level, data.data(), (int)data.size(), packed.data());
		packed.resize(n);
		for (int round = 0; round < 2000; round++) {
			Bytes m = packed;
			int flips = 1 + rng() % 4;
			for (int i = 0; i < flips; i++) {
				m[rng() % m.size()] = (uint8_t)rng();
			}
			// Ranges from 1 to the full size, so the decoder sees truncated blocks as well as
			// altered ones but never an empty one.
			int cut = (int)(rng() % m.size()) + 1;
			Bytes out(data.size() + 8, 0xAA);
			int got = FastLZ::decompress(m.data(), cut, out.data(), (int)data.size());
			// An altered block may still decode to something valid, so the contents are not
			// compared: any count from 0, the rejection value, up to the capacity passes.
			ASSERT_GE(got, 0);
			ASSERT_LE(got, (int)data.size());
			for (size_t i = data.size(); i < out.size(); i++) {
				ASSERT_EQ(out[i], 0xAA);
			}
		}
	}
}

} // namespace
