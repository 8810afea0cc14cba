// IPAddress: an IPv4 or IPv6 host address. Both kinds are held in the
// 16-byte IPv6 form, IPv4 as its mapped address (::ffff:a.b.c.d), so one
// comparison and one socket path serve both. The wildcard ("*") stands for
// every local address and is what servers bind to by default.
#pragma once

#include "core/string/string.h"

class IPAddress {
	union {
		uint8_t field8[16];
		uint16_t field16[8];
		uint32_t field32[4];
	};

	bool valid = false;
	bool wildcard = false;

	void _parse_ipv6(const String &p_string);
	void _parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest);

public:
	bool operator==(const IPAddress &p_ip) const;
	bool operator!=(const IPAddress &p_ip) const { return !(*this == p_ip); }

	void clear();
	bool is_wildcard() const { return wildcard; }
	bool is_valid() const { return valid; }
	// An IPv4 address, held as ::ffff:a.b.c.d.
	bool is_ipv4() const;
	// The 4 bytes of an IPv4 address (the last 4 of the 16).
	const uint8_t *get_ipv4() const;
	void set_ipv4(const uint8_t *p_ip);

	const uint8_t *get_ipv6() const { return field8; }
	void set_ipv6(const uint8_t *p_buf);

	// Dotted quad for IPv4, the shortest hexadecimal form for IPv6, "*" for
	// the wildcard and "" for an invalid address.
	operator String() const;

	// Parses "a.b.c.d", an IPv6 text (with "::" and an embedded IPv4 tail)
	// or "*". Anything else leaves the address invalid.
	IPAddress(const String &p_string);
	IPAddress(const char *p_string) :
			IPAddress(String(p_string)) {}
	// An IPv4 address, or with p_is_v6 the IPv6 address ::a.b.c.d.
	IPAddress(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, bool p_is_v6 = false);
	IPAddress() { clear(); }
};
