/*
 * Parses, stores, compares and prints host addresses. The text constructor clears the object and
 * picks a parser by the characters it finds; the parsers report through the valid flag and hand
 * over bytes only once the whole text has passed. Printing works from the same 16 bytes, which are
 * kept in network order, highest byte first.
 */
#include "core/io/ip_address.h"

bool IPAddress::operator==(const IPAddress &p_ip) const {
	if (p_ip.valid != valid) {
		return false;
	}
	// An invalid address equals nothing, itself included, so != is true for two failed parses.
	if (!valid) {
		return false;
	}
	if (p_ip.wildcard != wildcard) {
		return false;
	}
	return memcmp(field8, p_ip.field8, 16) == 0;
}

void IPAddress::clear() {
	memset(field8, 0, sizeof(field8));
	valid = false;
	wildcard = false;
}

bool IPAddress::is_ipv4() const {
	// The two words cover bytes 0 to 7, the half-words bytes 8 to 11. 0xFFFF reads the same in
	// either byte order, so no swap is needed.
	return field32[0] == 0 && field32[1] == 0 && field16[4] == 0 && field16[5] == 0xFFFF;
}

const uint8_t *IPAddress::get_ipv4() const {
	// On failure the pointer still refers to the last four bytes; it is not null.
	FAIL_COND_V_MSG(!is_ipv4(), &field8[12], "IPv4 requested, but the address is IPv6.");
	return &field8[12];
}

void IPAddress::set_ipv4(const uint8_t *p_ip) {
	clear();
	valid = true;
	field16[5] = 0xFFFF;
	memcpy(&field8[12], p_ip, 4);
}

void IPAddress::set_ipv6(const uint8_t *p_buf) {
	clear();
	valid = true;
	memcpy(field8, p_buf, 16);
}

IPAddress::operator String() const {
	// Tested before valid, because a wildcard is stored with valid false.
	if (wildcard) {
		return "*";
	}
	if (!valid) {
		return "";
	}
	if (is_ipv4()) {
		return itos(field8[12]) + "." + itos(field8[13]) + "." + itos(field8[14]) + "." + itos(field8[15]);
	}

	// The longest run of two or more zero groups is written as "::".
	uint16_t groups[8];
	for (int i = 0; i < 8; i++) {
		groups[i] = (uint16_t)((field8[i * 2] << 8) | field8[i * 2 + 1]);
	}
	int best_start = -1;
	int best_len = 0;
	for (int i = 0; i < 8;) {
		if (groups[i] != 0) {
			i++;
			continue;
		}
		int j = i;
		while (j < 8 && groups[j] == 0) {
			j++;
		}
		// The strict comparison keeps the first of two equal runs: groups 1 0 0 2 0 0 3 4 print as
		// 1::2:0:0:3:4.
		if (j - i > best_len && j - i >= 2) {
			best_start = i;
			best_len = j - i;
		}
		i = j;
	}
	String ret;
	for (int i = 0; i < 8; i++) {
		if (i == best_start) {
			ret += "::";
			// The loop's own i++ supplies the last step over the run.
			i += best_len - 1;
			continue;
		}
		if (!ret.is_empty() && !ret.ends_with(":")) {
			ret += ":";
		}
		ret += String::num_int64(groups[i], 16);
	}
	return ret;
}

static int _hex_value(char32_t p_char) {
	if (p_char >= '0' && p_char <= '9') {
		return (int)(p_char - '0');
	}
	if (p_char >= 'a' && p_char <= 'f') {
		return (int)(p_char - 'a') + 10;
	}
	if (p_char >= 'A' && p_char <= 'F') {
		return (int)(p_char - 'A') + 10;
	}
	return -1;
}

// Reads "a.b.c.d" from p_start into 4 bytes; leaves valid false on any fault.
void IPAddress::_parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest) {
	valid = false;
	String ip = p_start > 0 ? p_string.substr(p_start) : p_string;
	Vector<String> parts = ip.split(".");
	if (parts.size() != 4) {
		return;
	}
	uint8_t bytes[4];
	for (int i = 0; i < 4; i++) {
		const String &part = parts[i];
		// Three digits at most keep value at 999 or less, so it cannot overflow. Leading zeros are
		// read as decimal.
		if (part.is_empty() || part.length() > 3) {
			return;
		}
		int value = 0;
		for (int j = 0; j < part.length(); j++) {
			if (!is_digit(part[j])) {
				return;
			}
			value = value * 10 + (int)(part[j] - '0');
		}
		if (value > 255) {
			return;
		}
		bytes[i] = (uint8_t)value;
	}
	memcpy(r_dest, bytes, 4);
	valid = true;
}

// Groups before "::" collect in head, those after it in tail, and the gap between them becomes
// zeros at the end. For "1::2" head holds 1 and tail holds 2, which lands in group 7. field8 is
// untouched until the group count has been checked.
void IPAddress::_parse_ipv6(const String &p_string) {
	valid = false;
	const int len = p_string.length();
	uint16_t head[8];
	uint16_t tail[8];
	int head_count = 0;
	int tail_count = 0;
	bool gap = false; // "::" seen.
	int i = 0;
	if (len >= 2 && p_string[0] == ':' && p_string[1] == ':') {
		gap = true;
		i = 2;
	} else if (len >= 1 && p_string[0] == ':') {
		return;
	}
	while (i < len) {
		// An embedded IPv4 tail takes the last two groups.
		int dot = p_string.find_char('.', i);
		int colon = p_string.find_char(':', i);
		if (dot != -1 && (colon == -1 || dot < colon)) {
			uint8_t v4[4];
			_parse_ipv4(p_string, i, v4);
			if (!valid) {
				return;
			}
			// _parse_ipv4 answers through valid; it is reset here because the group count may
			// still be wrong.
			valid = false;
			uint16_t *groups = gap ? tail : head;
			int &count = gap ? tail_count : head_count;
			// More than six groups leave no room for the two that the IPv4 tail adds.
			if (count > 6) {
				return;
			}
			groups[count++] = (uint16_t)((v4[0] << 8) | v4[1]);
			groups[count++] = (uint16_t)((v4[2] << 8) | v4[3]);
			i = len;
			break;
		}
		int value = 0;
		int digits = 0;
		while (i < len && _hex_value(p_string[i]) >= 0) {
			value = (value << 4) | _hex_value(p_string[i]);
			digits++;
			i++;
		}
		if (digits == 0 || digits > 4) {
			return;
		}
		uint16_t *groups = gap ? tail : head;
		int &count = gap ? tail_count : head_count;
		if (count >= 8) {
			return;
		}
		groups[count++] = (uint16_t)value;
		if (i == len) {
			break;
		}
		if (p_string[i] != ':') {
			return;
		}
		i++;
		if (i < len && p_string[i] == ':') {
			if (gap) {
				return; // A second "::".
			}
			gap = true;
			i++;
		} else if (i == len) {
			return; // A trailing single ":".
		}
	}
	const int total = head_count + tail_count;
	// "::" stands for at least one group, so it can join seven others at most.
	if ((gap && total > 7) || (!gap && total != 8)) {
		return;
	}
	uint16_t groups[8] = { 0 };
	for (int k = 0; k < head_count; k++) {
		groups[k] = head[k];
	}
	for (int k = 0; k < tail_count; k++) {
		groups[8 - tail_count + k] = tail[k];
	}
	for (int k = 0; k < 8; k++) {
		field8[k * 2] = (uint8_t)(groups[k] >> 8);
		field8[k * 2 + 1] = (uint8_t)(groups[k] & 0xFF);
	}
	valid = true;
}

IPAddress::IPAddress(const String &p_string) {
	clear();
	if (p_string == "*") {
		// Bound as "::" (every address, IPv4 included on a dual-stack socket).
		wildcard = true;
		valid = false;
		return;
	}
	// Tested before the dot, since an IPv6 text with an IPv4 tail holds both.
	if (p_string.find_char(':') != -1) {
		_parse_ipv6(p_string);
		return;
	}
	if (p_string.find_char('.') != -1) {
		uint8_t v4[4];
		_parse_ipv4(p_string, 0, v4);
		if (valid) {
			set_ipv4(v4);
		}
	}
}

IPAddress::IPAddress(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, bool p_is_v6) {
	clear();
	valid = true;
	if (!p_is_v6) {
		field16[5] = 0xFFFF;
	}
	field8[12] = (uint8_t)p_a;
	field8[13] = (uint8_t)p_b;
	field8[14] = (uint8_t)p_c;
	field8[15] = (uint8_t)p_d;
}
