// Fuzzes the text-to-number readers and the number formatters. The input is
// taken as Latin-1 text. Checks: every reader returns without fault; a valid
// float literal reads exactly as the C library reads it; a valid integer that
// fits reads as strtoll does; and formatting the first 8 bytes as a double
// matches printf.
#include "core/os/memory.h"
#include "core/string/string.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Overflow reports go to standard output.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	return 0;
}

static bool same_double(double p_a, double p_b) {
	return (std::isnan(p_a) && std::isnan(p_b)) || memcmp(&p_a, &p_b, sizeof(double)) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		std::string bytes((const char *)p_data, p_size);
		String s(bytes.c_str(), (int)bytes.size());
		std::string latin1(bytes.c_str()); // The text as String sees it: up to the first zero.

		(void)s.to_int();
		(void)s.to_int64();
		(void)s.hex_to_int(true);
		(void)s.hex_to_int(false);
		(void)s.bin_to_int64();
		(void)s.is_valid_hex_number(true);
		(void)s.is_valid_ip_address();
		(void)s.is_numeric();
		(void)s.pad_zeros(8);
		(void)s.pad_decimals(3);
		double d = s.to_double();

		if (s.is_valid_float()) {
			double ref = strtod(latin1.c_str(), nullptr);
			if (!same_double(d, ref)) {
				__builtin_trap();
			}
		}
		if (s.is_valid_integer()) {
			errno = 0;
			long long ref = strtoll(latin1.c_str(), nullptr, 10);
			if (errno == 0 && String::to_int(s.get_data(), -1, true) != ref) {
				__builtin_trap();
			}
		}

		if (p_size >= 9) {
			double v;
			memcpy(&v, p_data, sizeof(v));
			int decimals = (int)(p_data[8] % 20) - 1;
			char buf[512];
			int n = decimals < 0 ? snprintf(buf, sizeof(buf), "%lf", v) : snprintf(buf, sizeof(buf), "%.*lf", MIN(decimals, 16), v);
			std::string expected(buf, n);
			if (expected.find('.') != std::string::npos) {
				expected.erase(expected.find_last_not_of('0') + 1);
				if (expected.back() == '.') {
					expected.pop_back();
				}
			}
			if (std::string(String::num(v, decimals).utf8().get_data()) != expected) {
				__builtin_trap();
			}
			n = snprintf(buf, sizeof(buf), "%lg", v);
			if (std::string(String::num_scientific(v).utf8().get_data()) != std::string(buf, n)) {
				__builtin_trap();
			}
			if (std::isfinite(v) && String::num_real(v).to_double() != v) {
				__builtin_trap();
			}
		}
	}
	if (Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}
