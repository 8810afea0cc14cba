// Simple (one to one) case mapping for the common alphabets. Each range
// lists upper-case letters first..last, every stride-th one, whose lower-case
// form is the letter plus delta; the reverse mapping reads the same table.
#include "core/string/string.h"

struct CaseRange {
	uint32_t first;
	uint32_t last;
	int32_t delta;
	uint32_t stride;
};

static const CaseRange case_ranges[] = {
	{ 0x00C0, 0x00D6, 32, 1 }, // Latin-1
	{ 0x00D8, 0x00DE, 32, 1 },
	{ 0x0100, 0x012E, 1, 2 }, // Latin Extended-A
	{ 0x0132, 0x0136, 1, 2 },
	{ 0x0139, 0x0147, 1, 2 },
	{ 0x014A, 0x0176, 1, 2 },
	{ 0x0179, 0x017D, 1, 2 },
	{ 0x01CD, 0x01DB, 1, 2 }, // Latin Extended-B (the regular runs)
	{ 0x01DE, 0x01EE, 1, 2 },
	{ 0x01F8, 0x021E, 1, 2 },
	{ 0x0222, 0x0232, 1, 2 },
	{ 0x0386, 0x0386, 38, 1 }, // Greek
	{ 0x0388, 0x038A, 37, 1 },
	{ 0x038C, 0x038C, 64, 1 },
	{ 0x038E, 0x038F, 63, 1 },
	{ 0x0391, 0x03A1, 32, 1 },
	{ 0x03A3, 0x03AB, 32, 1 },
	{ 0x03D8, 0x03EE, 1, 2 },
	{ 0x0400, 0x040F, 80, 1 }, // Cyrillic
	{ 0x0410, 0x042F, 32, 1 },
	{ 0x0460, 0x0480, 1, 2 },
	{ 0x048A, 0x04BE, 1, 2 },
	{ 0x04C1, 0x04CD, 1, 2 },
	{ 0x04D0, 0x052E, 1, 2 },
	{ 0x0531, 0x0556, 48, 1 }, // Armenian
	{ 0x10A0, 0x10C5, 7264, 1 }, // Georgian
	{ 0x1E00, 0x1E94, 1, 2 }, // Latin Extended Additional
	{ 0x1EA0, 0x1EFE, 1, 2 },
	{ 0x2160, 0x216F, 16, 1 }, // Roman numerals
	{ 0x24B6, 0x24CF, 26, 1 }, // Circled letters
	{ 0x2C00, 0x2C2E, 48, 1 }, // Glagolitic
	{ 0xFF21, 0xFF3A, 32, 1 }, // Full-width forms
	{ 0x10400, 0x10427, 40, 1 }, // Deseret
};

char32_t char_to_lower(char32_t p_char) {
	uint32_t c = (uint32_t)p_char;
	if (c < 0x80) {
		return (c >= 'A' && c <= 'Z') ? c + 32 : c;
	}
	if (c == 0x0130) {
		return 'i'; // Capital I with dot above.
	}
	if (c == 0x0178) {
		return 0x00FF;
	}
	if (c == 0x1E9E) {
		return 0x00DF; // Capital sharp s.
	}
	for (const CaseRange &r : case_ranges) {
		if (c < r.first) {
			break; // The table is sorted.
		}
		if (c <= r.last && (c - r.first) % r.stride == 0) {
			return (char32_t)(c + r.delta);
		}
	}
	return p_char;
}

char32_t char_to_upper(char32_t p_char) {
	uint32_t c = (uint32_t)p_char;
	if (c < 0x80) {
		return (c >= 'a' && c <= 'z') ? c - 32 : c;
	}
	switch (c) {
		case 0x00B5:
			return 0x039C; // Micro sign.
		case 0x00FF:
			return 0x0178;
		case 0x0131:
			return 'I'; // Dotless i.
		case 0x017F:
			return 'S'; // Long s.
		case 0x03C2:
			return 0x03A3; // Final sigma.
		default:
			break;
	}
	for (const CaseRange &r : case_ranges) {
		uint32_t lo = r.first + r.delta;
		uint32_t hi = r.last + r.delta;
		if (c >= lo && c <= hi && (c - lo) % r.stride == 0) {
			return (char32_t)(c - r.delta);
		}
	}
	return p_char;
}

bool char_is_upper(char32_t p_char) {
	return char_to_lower(p_char) != p_char;
}

bool char_is_lower(char32_t p_char) {
	return char_to_upper(p_char) != p_char;
}
