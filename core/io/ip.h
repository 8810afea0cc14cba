// IP: the host-name resolver and the list of local addresses. The platform
// layer provides the lookups (drivers/unix/ip_unix.h) and installs its
// factory at start-up; resolved names are cached for the rest of the run.
// A name that is already an address literal is returned as it is, without
// a lookup.
#pragma once

#include "core/containers/hash_map.h"
#include "core/io/ip_address.h"
#include "core/containers/list.h"
#include "core/object/object.h"
#include "core/os/mutex.h"

class IP : public Object {
	ZVCLASS(IP, Object);

public:
	enum Type {
		TYPE_NONE = 0,
		TYPE_IPV4 = 1,
		TYPE_IPV6 = 2,
		TYPE_ANY = 3,
	};

private:
	static IP *singleton;
	static IP *(*_create)();

	Mutex cache_mutex;
	HashMap<String, IPAddress> cache;

	static String _cache_key(const String &p_hostname, Type p_type) { return itos(p_type) + p_hostname; }

	String _resolve_hostname_bind(const String &p_hostname, Type p_type);
	Array _get_local_addresses_bind() const;

protected:
	static void _bind_methods();

	// The platform's blocking lookup: the first address of p_type, or an
	// invalid address.
	virtual IPAddress _resolve_hostname(const String &p_hostname, Type p_type) = 0;

public:
	// Blocks while the platform looks the name up; the result (valid or not)
	// is cached.
	IPAddress resolve_hostname(const String &p_hostname, Type p_type = TYPE_ANY);
	virtual void get_local_addresses(List<IPAddress> *r_addresses) const = 0;
	// Forgets one name (empty: every name).
	void clear_cache(const String &p_hostname = "");

	static IP *get_singleton() { return singleton; }
	// Creates the platform's resolver; null when none was installed.
	static IP *create();
	template <class T>
	static void make_default() {
		_create = []() -> IP * { return znew(T); };
	}

	IP();
	~IP() override;
};
