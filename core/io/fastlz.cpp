#include "core/io/fastlz.h"

#include <cstring>

namespace {

constexpr int HASH_LOG = 13;
constexpr int HASH_SIZE = 1 << HASH_LOG;
// Longest literal run one control byte can announce.
constexpr int MAX_COPY = 32;
// A level 1 long match copies at most 262 bytes (6 + 253 + 3); longer
// matches are cut into several instructions with the same distance.
constexpr int L1_CHUNK = 262;

inline uint32_t read24(const uint8_t *p_ptr) {
	return (uint32_t)p_ptr[0] | ((uint32_t)p_ptr[1] << 8) | ((uint32_t)p_ptr[2] << 16);
}

inline uint32_t hash24(uint32_t p_value) {
	return (p_value * 2654435761u) >> (32 - HASH_LOG);
}

uint8_t *emit_literals(uint8_t *p_op, const uint8_t *p_src, int p_count) {
	while (p_count > 0) {
		int run = p_count < MAX_COPY ? p_count : MAX_COPY;
		*p_op++ = (uint8_t)(run - 1);
		memcpy(p_op, p_src, run);
		p_op += run;
		p_src += run;
		p_count -= run;
	}
	return p_op;
}

// p_len is the match length (3 or more), p_dist the distance minus one.
uint8_t *emit_match_l1(uint8_t *p_op, int p_len, int p_dist) {
	int len = p_len - 2;
	while (len > L1_CHUNK) {
		*p_op++ = (uint8_t)((7 << 5) + (p_dist >> 8));
		*p_op++ = (uint8_t)(L1_CHUNK - 9);
		*p_op++ = (uint8_t)(p_dist & 255);
		len -= L1_CHUNK;
	}
	if (len < 7) {
		*p_op++ = (uint8_t)((len << 5) + (p_dist >> 8));
		*p_op++ = (uint8_t)(p_dist & 255);
	} else {
		*p_op++ = (uint8_t)((7 << 5) + (p_dist >> 8));
		*p_op++ = (uint8_t)(len - 7);
		*p_op++ = (uint8_t)(p_dist & 255);
	}
	return p_op;
}

uint8_t *emit_length_l2(uint8_t *p_op, int p_len) {
	for (p_len -= 7; p_len >= 255; p_len -= 255) {
		*p_op++ = 255;
	}
	*p_op++ = (uint8_t)p_len;
	return p_op;
}

uint8_t *emit_match_l2(uint8_t *p_op, int p_len, int p_dist) {
	int len = p_len - 2;
	if (p_dist < FastLZ::MAX_L2_DISTANCE) {
		if (len < 7) {
			*p_op++ = (uint8_t)((len << 5) + (p_dist >> 8));
		} else {
			*p_op++ = (uint8_t)((7 << 5) + (p_dist >> 8));
			p_op = emit_length_l2(p_op, len);
		}
		*p_op++ = (uint8_t)(p_dist & 255);
		return p_op;
	}
	// Far match: the all-ones short distance announces a 16-bit one.
	int far = p_dist - FastLZ::MAX_L2_DISTANCE;
	if (len < 7) {
		*p_op++ = (uint8_t)((len << 5) + 31);
	} else {
		*p_op++ = (uint8_t)((7 << 5) + 31);
		p_op = emit_length_l2(p_op, len);
	}
	*p_op++ = 255;
	*p_op++ = (uint8_t)(far >> 8);
	*p_op++ = (uint8_t)(far & 255);
	return p_op;
}

} // namespace

namespace FastLZ {

int get_max_compressed_size(int p_length) {
	if (p_length < 0) {
		return -1;
	}
	int64_t bound = (int64_t)p_length + (int64_t)p_length * 6 / 100;
	if (bound < 66) {
		bound = 66;
	}
	return bound > INT32_MAX ? -1 : (int)bound;
}

int compress_level(int p_level, const void *p_input, int p_length, void *p_output) {
	if ((p_level != 1 && p_level != 2) || p_length < 0 || (p_length > 0 && (!p_input || !p_output))) {
		return -1;
	}
	if (p_length == 0) {
		return 0;
	}
	const uint8_t *in = (const uint8_t *)p_input;
	const uint8_t *in_end = in + p_length;
	uint8_t *out = (uint8_t *)p_output;
	uint8_t *op = out;

	const uint8_t *anchor = in;
	if (p_length >= 4) {
		// Positions are stored relative to the input; zero-initialised slots
		// point at its start and are rejected by the byte comparison.
		uint32_t htab[HASH_SIZE];
		memset(htab, 0, sizeof(htab));
		const int64_t max_distance = p_level == 1 ? MAX_L1_DISTANCE : (int64_t)MAX_FAR_DISTANCE + 1;
		const uint8_t *ip = in;
		const uint8_t *ip_limit = in_end - 3; // Every probe reads three bytes.
		while (ip < ip_limit) {
			uint32_t seq = read24(ip);
			uint32_t h = hash24(seq);
			const uint8_t *ref = in + htab[h];
			htab[h] = (uint32_t)(ip - in);
			int64_t distance = ip - ref;
			if (distance <= 0 || distance > max_distance || read24(ref) != seq) {
				ip++;
				continue;
			}
			const uint8_t *p = ip + 3;
			const uint8_t *q = ref + 3;
			while (p < in_end && *p == *q) {
				p++;
				q++;
			}
			int len = (int)(p - ip);
			int dist = (int)(distance - 1);
			// A far match costs four bytes: shorter ones would grow the data.
			if (p_level == 2 && dist >= MAX_L2_DISTANCE && len < 5) {
				ip++;
				continue;
			}
			op = emit_literals(op, anchor, (int)(ip - anchor));
			op = p_level == 1 ? emit_match_l1(op, len, dist) : emit_match_l2(op, len, dist);
			ip += len;
			anchor = ip;
			// Seed the table with the match's tail so a following repeat is found.
			if (ip < ip_limit && ip - 1 > in) {
				htab[hash24(read24(ip - 1))] = (uint32_t)(ip - 1 - in);
			}
		}
	}
	op = emit_literals(op, anchor, (int)(in_end - anchor));
	// The first instruction is a literal run, so its top bits are free for
	// the level marker.
	out[0] |= (uint8_t)((p_level - 1) << 5);
	return (int)(op - out);
}

int compress(const void *p_input, int p_length, void *p_output) {
	return compress_level(p_length < 65536 ? 1 : 2, p_input, p_length, p_output);
}

int decompress(const void *p_input, int p_length, void *p_output, int p_max_output) {
	if (!p_input || p_length <= 0 || p_max_output < 0 || (!p_output && p_max_output > 0)) {
		return 0;
	}
	const uint8_t *ip = (const uint8_t *)p_input;
	const uint8_t *ip_end = ip + p_length;
	uint8_t *out = (uint8_t *)p_output;
	uint8_t *op = out;
	uint8_t *op_end = out + p_max_output;

	const int level = (ip[0] >> 5) + 1;
	if (level != 1 && level != 2) {
		return 0;
	}
	uint32_t ctrl = *ip++ & 31;
	while (true) {
		if (ctrl >= 32) {
			size_t len = (ctrl >> 5) - 1;
			size_t ofs = (size_t)(ctrl & 31) << 8;
			if (len == 6) {
				if (level == 1) {
					if (ip >= ip_end) {
						return 0;
					}
					len += *ip++;
				} else {
					uint8_t code;
					do {
						if (ip >= ip_end) {
							return 0;
						}
						code = *ip++;
						len += code;
						// Bail out before a run of 255s can overflow the count.
						if (len > (size_t)(op_end - op)) {
							return 0;
						}
					} while (code == 255);
				}
			}
			if (ip >= ip_end) {
				return 0;
			}
			uint8_t code = *ip++;
			size_t dist = ofs + code + 1;
			len += 3;
			if (level == 2 && code == 255 && ofs == (31u << 8)) {
				if (ip_end - ip < 2) {
					return 0;
				}
				dist = (((size_t)ip[0] << 8) | ip[1]) + MAX_L2_DISTANCE + 1;
				ip += 2;
			}
			if (dist > (size_t)(op - out) || len > (size_t)(op_end - op)) {
				return 0;
			}
			// Overlapping copies repeat the last dist bytes; each pass copies
			// a region that does not overlap its source, and the repeated
			// pattern doubles with every pass.
			const uint8_t *ref = op - dist;
			while (len > 0) {
				size_t n = (size_t)(op - ref);
				if (n > len) {
					n = len;
				}
				memcpy(op, ref, n);
				op += n;
				len -= n;
			}
		} else {
			size_t run = ctrl + 1;
			if (run > (size_t)(ip_end - ip) || run > (size_t)(op_end - op)) {
				return 0;
			}
			memcpy(op, ip, run);
			ip += run;
			op += run;
		}
		if (ip >= ip_end) {
			break;
		}
		ctrl = *ip++;
	}
	return (int)(op - out);
}

} // namespace FastLZ
