// Marshalls: the script-facing singleton that moves values, bytes and text
// through base64.
#pragma once

#include "core/containers/pool_vector.h"
#include "core/object/reference.h"

// Converts variants, raw bytes and text to base64 and back for scripts, with one pair of methods
// for each kind of data. get_singleton() returns the instance recorded by the constructor, or
// null; object support in the variant pair is off by default.
class Marshalls : public Reference {
	ZVCLASS(Marshalls, Reference);

	static Marshalls *singleton;

protected:
	static void _bind_methods();

public:
	static Marshalls *get_singleton() { return singleton; }

	String variant_to_base64(const Variant &p_var, bool p_full_objects = false);
	Variant base64_to_variant(const String &p_str, bool p_allow_objects = false);

	String raw_to_base64(const PoolVector<uint8_t> &p_arr);
	PoolVector<uint8_t> base64_to_raw(const String &p_str);

	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	Marshalls();
	~Marshalls() override;
};
