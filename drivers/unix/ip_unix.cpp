/*
 * Turns socket addresses from the system into IPAddress values, for name lookups and for listing
 * this host's interfaces. Both paths walk a linked list that the C library allocated, convert its
 * IPv4 and IPv6 entries with one helper, then free the list. A lookup stops at the first usable
 * entry, while the listing goes on to the end.
 */
#include "drivers/unix/ip_unix.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

void IPUnix::make_default() {
	IP::make_default<IPUnix>();
}

static IPAddress _sockaddr_to_ip(const struct sockaddr *p_addr) {
	IPAddress ip;
	if (p_addr->sa_family == AF_INET) {
		const struct sockaddr_in *addr = (const struct sockaddr_in *)p_addr;
		ip.set_ipv4((const uint8_t *)&addr->sin_addr.s_addr);
	} else if (p_addr->sa_family == AF_INET6) {
		const struct sockaddr_in6 *addr6 = (const struct sockaddr_in6 *)p_addr;
		ip.set_ipv6(addr6->sin6_addr.s6_addr);
	}
	return ip;
}

IPAddress IPUnix::_resolve_hostname(const String &p_hostname, Type p_type) {
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	if (p_type == TYPE_IPV4) {
		hints.ai_family = AF_INET;
	} else if (p_type == TYPE_IPV6) {
		hints.ai_family = AF_INET6;
		hints.ai_flags = 0;
	} else {
		hints.ai_family = AF_UNSPEC;
		// AI_ADDRCONFIG leaves out families this host has no address for.
		hints.ai_flags = AI_ADDRCONFIG;
	}
	// Naming one socket type keeps getaddrinfo from returning the same address once per type.
	hints.ai_socktype = SOCK_STREAM;

	struct addrinfo *result = nullptr;
	int s = getaddrinfo(p_hostname.utf8().get_data(), nullptr, &hints, &result);
	if (s != 0) {
		PRINT_WARN(String("getaddrinfo failed! Cannot resolve hostname: ") + p_hostname + ".");
		return IPAddress();
	}
	IPAddress ip;
	for (struct addrinfo *ai = result; ai; ai = ai->ai_next) {
		if (ai->ai_addr && (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)) {
			ip = _sockaddr_to_ip(ai->ai_addr);
			break;
		}
	}
	freeaddrinfo(result);
	return ip;
}

// Appends to r_addresses without clearing it; if getifaddrs fails, the list stays as it was.
void IPUnix::get_local_addresses(List<IPAddress> *r_addresses) const {
	struct ifaddrs *ifaddr = nullptr;
	if (getifaddrs(&ifaddr) != 0) {
		PRINT_ERR("getifaddrs failed.");
		return;
	}
	for (struct ifaddrs *ifa = ifaddr; ifa; ifa = ifa->ifa_next) {
		// getifaddrs gives a null address for an interface that has none.
		if (!ifa->ifa_addr) {
			continue;
		}
		const int family = ifa->ifa_addr->sa_family;
		if (family != AF_INET && family != AF_INET6) {
			continue;
		}
		r_addresses->push_back(_sockaddr_to_ip(ifa->ifa_addr));
	}
	freeifaddrs(ifaddr);
}
