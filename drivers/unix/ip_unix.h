// IPUnix: the resolver over getaddrinfo and the local addresses over
// getifaddrs.
#pragma once

#include "core/io/ip.h"

class IPUnix : public IP {
	ZVCLASS(IPUnix, IP);

protected:
	IPAddress _resolve_hostname(const String &p_hostname, Type p_type) override;

public:
	void get_local_addresses(List<IPAddress> *r_addresses) const override;

	// Installs this class as the platform resolver.
	static void make_default();

	IPUnix() {}
};
