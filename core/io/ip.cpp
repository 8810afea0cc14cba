/*
 * Resolves host names and exposes the resolver to scripts. resolve_hostname tries the text as a
 * literal address, then the cache, then the platform's _resolve_hostname, and stores what that
 * returns. cache_mutex guards the cache, and create builds the single instance through the
 * installed factory.
 */
#include "core/io/ip.h"

#include "core/object/class_db.h"

IP *IP::singleton = nullptr;
IP *(*IP::_create)() = nullptr;

IPAddress IP::resolve_hostname(const String &p_hostname, Type p_type) {
	IPAddress literal(p_hostname);
	if (literal.is_valid()) {
		// An IPv6 literal asked for as TYPE_IPV4 gives an invalid address, without a lookup.
		const bool fits = p_type == TYPE_ANY || (p_type == TYPE_IPV4) == literal.is_ipv4();
		return fits ? literal : IPAddress();
	}

	const String key = _cache_key(p_hostname, p_type);
	{
		MutexLock lock(cache_mutex);
		const IPAddress *cached = cache.getptr(key);
		if (cached) {
			return *cached;
		}
	}
	// The lookup may take long: the cache is not held meanwhile.
	IPAddress res = _resolve_hostname(p_hostname, p_type);
	// Two threads may miss the cache together and both look the name up; the later result
	// overwrites the earlier.
	MutexLock lock(cache_mutex);
	cache[key] = res;
	return res;
}

void IP::clear_cache(const String &p_hostname) {
	MutexLock lock(cache_mutex);
	if (p_hostname.is_empty()) {
		cache.clear();
		return;
	}
	// The type is part of the key ("3host" for TYPE_ANY), so one name can have four entries.
	cache.erase(_cache_key(p_hostname, TYPE_NONE));
	cache.erase(_cache_key(p_hostname, TYPE_IPV4));
	cache.erase(_cache_key(p_hostname, TYPE_IPV6));
	cache.erase(_cache_key(p_hostname, TYPE_ANY));
}

String IP::_resolve_hostname_bind(const String &p_hostname, Type p_type) {
	return resolve_hostname(p_hostname, p_type);
}

Array IP::_get_local_addresses_bind() const {
	Array ret;
	List<IPAddress> addresses;
	get_local_addresses(&addresses);
	for (const List<IPAddress>::Element *E = addresses.front(); E; E = E->next()) {
		ret.push_back(String(E->get()));
	}
	return ret;
}

void IP::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("resolve_hostname", "host", "ip_type"), &IP::_resolve_hostname_bind, (int)TYPE_ANY);
	ClassDB::bind_method(ZV_METHOD("get_local_addresses"), &IP::_get_local_addresses_bind);
	ClassDB::bind_method(ZV_METHOD("clear_cache", "hostname"), &IP::clear_cache, String());

	ZV_BIND_ENUM_CONSTANT(Type, TYPE_NONE);
	ZV_BIND_ENUM_CONSTANT(Type, TYPE_IPV4);
	ZV_BIND_ENUM_CONSTANT(Type, TYPE_IPV6);
	ZV_BIND_ENUM_CONSTANT(Type, TYPE_ANY);
}

IP *IP::create() {
	FAIL_COND_V_MSG(singleton, nullptr, "IP singleton already exists.");
	return _create ? _create() : nullptr;
}

IP::IP() {
	singleton = this;
}

IP::~IP() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
