/*
 * Carries variants, raw bytes and text to base64 and back. Encoders build a byte buffer and pass
 * it to base64_encode; decoders run base64_decode first and return an empty value of their result
 * type when the text is invalid.
 */
#include "core/bind/marshalls.h"

#include "core/io/base64.h"
#include "core/io/variant_binary.h"
#include "core/object/class_db.h"

Marshalls *Marshalls::singleton = nullptr;

String Marshalls::variant_to_base64(const Variant &p_var, bool p_full_objects) {
	int len = 0;
	// This first pass has no buffer and just measures, so that len gives the size to allocate.
	Error err = encode_variant(p_var, nullptr, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, String(), "Error when trying to encode Variant.");
	Vector<uint8_t> buf;
	FAIL_COND_V(buf.resize(len) != OK, String());
	// The second pass is bounded by the measured size, and the length it reports is the one turned
	// into text.
	err = encode_variant_bounded(p_var, buf.ptrw(), len, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, String(), "Error when trying to encode Variant.");
	return base64_encode(buf.ptr(), len);
}

Variant Marshalls::base64_to_variant(const String &p_str, bool p_allow_objects) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, Variant(), "Invalid base64 text.");
	Variant v;
	err = decode_variant(v, buf.ptr(), buf.size(), nullptr, p_allow_objects);
	FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
	return v;
}

String Marshalls::raw_to_base64(const PoolVector<uint8_t> &p_arr) {
	// The read access has to stay alive until base64_encode has used its pointer.
	PoolVector<uint8_t>::Read r = p_arr.read();
	return base64_encode(r.ptr(), p_arr.size());
}

PoolVector<uint8_t> Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, PoolVector<uint8_t>(), "Invalid base64 text.");
	PoolVector<uint8_t> ret;
	// Empty input decodes to an empty array, with no resize or memcpy on pointers that may be
	// null.
	if (buf.size()) {
		FAIL_COND_V(ret.resize(buf.size()) != OK, PoolVector<uint8_t>());
		PoolVector<uint8_t>::Write w = ret.write();
		memcpy(w.ptr(), buf.ptr(), (size_t)buf.size());
	}
	return ret;
}

String Marshalls::utf8_to_base64(const String &p_str) {
	CharString cs = p_str.utf8();
	return base64_encode((const uint8_t *)cs.get_data(), cs.length());
}

String Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	FAIL_COND_V_MSG(err != OK, String(), "Invalid base64 text.");
	String ret;
	// parse_utf8 returns true on failure, so text that is not valid UTF-8 gives an empty string
	// and not a partial one.
	if (buf.size() && ret.parse_utf8((const char *)buf.ptr(), buf.size())) {
		return String();
	}
	return ret;
}

void Marshalls::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("variant_to_base64", "variant", "full_objects"), &Marshalls::variant_to_base64, false);
	ClassDB::bind_method(ZV_METHOD("base64_to_variant", "base64_str", "allow_objects"), &Marshalls::base64_to_variant, false);
	ClassDB::bind_method(ZV_METHOD("raw_to_base64", "array"), &Marshalls::raw_to_base64);
	ClassDB::bind_method(ZV_METHOD("base64_to_raw", "base64_str"), &Marshalls::base64_to_raw);
	ClassDB::bind_method(ZV_METHOD("utf8_to_base64", "utf8_str"), &Marshalls::utf8_to_base64);
	ClassDB::bind_method(ZV_METHOD("base64_to_utf8", "base64_str"), &Marshalls::base64_to_utf8);
}

Marshalls::Marshalls() {
	// The first instance keeps the pointer; a second one neither replaces it nor clears it when
	// destroyed.
	if (!singleton) {
		singleton = this;
	}
}

Marshalls::~Marshalls() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
