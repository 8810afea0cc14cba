/*
 * Builds two layers on the raw get_packet and put_packet calls. PacketPeer turns packets into byte
 * arrays or Variants and back, for whatever transport a derived class supplies. PacketPeerStream
 * is such a transport: it cuts a byte stream into packets by putting a 4-byte length before each.
 * Its input passes from the stream through input_buffer into ring_buffer, and a complete frame is
 * then read back into input_buffer for the caller. It needs a stream peer set before any packet
 * call works.
 */
#include "core/io/packet_peer.h"

#include "core/object/class_db.h"
#include "core/io/variant_binary.h"
#include "core/config/project_settings.h"

/* PacketPeer */

void PacketPeer::set_encode_buffer_max_size(int p_max_size) {
	FAIL_COND(p_max_size < 1024);
	FAIL_COND(p_max_size > 256 * 1024 * 1024);
	// Rounded up to a power of two: 5000 becomes 8192, and that is the limit put_var applies.
	encode_buffer_max_size = (int)next_power_of_2((uint32_t)p_max_size);
	// Drops the old buffer; put_var allocates again when it next needs room.
	encode_buffer = PoolVector<uint8_t>();
}

// Copies the packet, because the buffer from get_packet belongs to the peer and may be reused by
// its next call. On failure r_buffer is left as it was; an empty packet gives an empty array and
// OK.
Error PacketPeer::get_packet_buffer(PoolVector<uint8_t> &r_buffer) {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	PoolVector<uint8_t> out;
	if (buffer_size > 0) {
		FAIL_COND_V(out.resize(buffer_size) != OK, ERR_OUT_OF_MEMORY);
		PoolVector<uint8_t>::Write w = out.write();
		memcpy(w.ptr(), buffer, (size_t)buffer_size);
	}
	r_buffer = out;
	return OK;
}

Error PacketPeer::put_packet_buffer(const PoolVector<uint8_t> &p_buffer) {
	const int len = p_buffer.size();
	// An empty array counts as success but nothing is sent, so the receiver sees no packet for it.
	if (len == 0) {
		return OK;
	}
	PoolVector<uint8_t>::Read r = p_buffer.read();
	return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant, bool p_allow_objects) {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	// Decodes straight from the peer's buffer without a copy. Either the argument or the peer's
	// own setting is enough to allow objects.
	return decode_variant(r_variant, buffer, buffer_size, nullptr, p_allow_objects || allow_object_decoding);
}

Error PacketPeer::put_var(const Variant &p_packet, bool p_full_objects) {
	// A peer that decodes full objects also sends them.
	const bool full_objects = p_full_objects || allow_object_decoding;
	int len = 0;
	// With a null buffer this pass only measures the length, so the size limit is checked before
	// anything is allocated.
	Error err = encode_variant(p_packet, nullptr, len, full_objects);
	FAIL_COND_V_MSG(err != OK, err, "Error when trying to encode Variant.");

	FAIL_COND_V(len > encode_buffer_max_size, ERR_OUT_OF_MEMORY);

	if (encode_buffer.size() < len) {
		// Grows in powers of two and is kept for later calls: a value of 1500 bytes makes it 2048,
		// and smaller ones then reuse it.
		FAIL_COND_V(encode_buffer.resize((int)next_power_of_2((uint32_t)len)) != OK, ERR_OUT_OF_MEMORY);
	}

	PoolVector<uint8_t>::Write w = encode_buffer.write();
	// The second pass is bounded by the buffer's actual size rather than relying on the length
	// measured before. The write access w stays held until put_packet returns, which keeps the
	// pointer valid.
	err = encode_variant_bounded(p_packet, w.ptr(), encode_buffer.size(), len, full_objects);
	FAIL_COND_V(err != OK, err);
	return put_packet(w.ptr(), len);
}

// A script gets the value as the result, so the error goes to last_get_error. Without a packet the
// result is null, just as for a null that was sent; only the error tells them apart.
Variant PacketPeer::_bnd_get_var(bool p_allow_objects) {
	Variant var;
	last_get_error = get_var(var, p_allow_objects);
	return var;
}

Error PacketPeer::_put_packet(const PoolVector<uint8_t> &p_buffer) {
	return put_packet_buffer(p_buffer);
}

PoolVector<uint8_t> PacketPeer::_get_packet() {
	PoolVector<uint8_t> raw;
	last_get_error = get_packet_buffer(raw);
	return raw;
}

void PacketPeer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_var", "allow_objects"), &PacketPeer::_bnd_get_var, false);
	ClassDB::bind_method(ZV_METHOD("put_var", "var", "full_objects"), &PacketPeer::put_var, false);
	// Scripts get the array wrappers under the plain names, since the C++ forms work on raw
	// pointers. Script calls to put_packet thus follow put_packet_buffer's rule for empty arrays.
	ClassDB::bind_method(ZV_METHOD("get_packet"), &PacketPeer::_get_packet);
	ClassDB::bind_method(ZV_METHOD("put_packet", "buffer"), &PacketPeer::_put_packet);
	ClassDB::bind_method(ZV_METHOD("get_packet_error"), &PacketPeer::_get_packet_error);
	ClassDB::bind_method(ZV_METHOD("get_available_packet_count"), &PacketPeer::get_available_packet_count);

	ClassDB::bind_method(ZV_METHOD("set_allow_object_decoding", "enable"), &PacketPeer::set_allow_object_decoding);
	ClassDB::bind_method(ZV_METHOD("is_object_decoding_allowed"), &PacketPeer::is_object_decoding_allowed);
	ClassDB::bind_method(ZV_METHOD("get_encode_buffer_max_size"), &PacketPeer::get_encode_buffer_max_size);
	ClassDB::bind_method(ZV_METHOD("set_encode_buffer_max_size", "max_size"), &PacketPeer::set_encode_buffer_max_size);

	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "encode_buffer_max_size"), "set_encode_buffer_max_size", "get_encode_buffer_max_size");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::BOOL, "allow_object_decoding"), "set_allow_object_decoding", "is_object_decoding_allowed");
}

/* PacketPeerStream */

static const char *MAX_BUFFER_PO2_SETTING = "network/limits/packet_peer_stream/max_buffer_po2";
// An exponent: 2^16 is 65536 bytes.
static constexpr int DEFAULT_BUFFER_PO2 = 16;

// Without project settings the built-in default is used. The constructor reads this once, so
// changing the setting later does not resize existing peers.
int PacketPeerStream::get_default_buffer_po2() {
	int po2 = DEFAULT_BUFFER_PO2;
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps) {
		po2 = GLOBAL_DEF(MAX_BUFFER_PO2_SETTING, DEFAULT_BUFFER_PO2);
		ps->set_custom_property_info(MAX_BUFFER_PO2_SETTING, PropertyInfo(Variant::INT, MAX_BUFFER_PO2_SETTING, PROPERTY_HINT_RANGE, "0,64,1,or_greater"));
	}
	// The hint allows up to 64, but a shift that large is undefined and a
	// ring of more than 2^30 bytes cannot be made: clamp to what works. At
	// least 4 bytes are needed for a frame's length word.
	return CLAMP(po2, 2, MAX_BUFFER_PO2);
}

// Moves what the stream has ready into the ring, using input_buffer as scratch space. That is also
// where get_packet leaves its result, so a packet's pointer must be used or copied before the next
// call that counts, gets or puts packets.
Error PacketPeerStream::_poll_buffer() const {
	FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);

	int read = 0;
	// The read below may fill the whole free space of the ring, so the scratch buffer has to be at
	// least that large.
	FAIL_COND_V(input_buffer.size() < ring_buffer.space_left(), ERR_UNAVAILABLE);
	Error err = peer->get_partial_data(input_buffer.ptrw(), ring_buffer.space_left(), read);
	if (err != OK) {
		return err;
	}
	if (read == 0) {
		return OK;
	}

	int w = ring_buffer.write(input_buffer.ptr(), read);
	// No more was requested than the ring had room for, so a short write means the ring's own
	// accounting is wrong.
	FAIL_COND_V(w != read, ERR_BUG);
	return OK;
}

// Walks the frames by offset without consuming them. With 24 bytes buffered and two frames of 10
// payload bytes, the first uses 14; the second has its length word but only 6 bytes of payload, so
// the count is 1. A failed poll is ignored, so frames already buffered are still counted.
int PacketPeerStream::get_available_packet_count() const {
	(void)_poll_buffer();

	uint32_t remaining = (uint32_t)ring_buffer.data_left();
	int ofs = 0;
	int count = 0;
	while (remaining >= 4) {
		uint8_t lbuf[4];
		ring_buffer.copy(lbuf, ofs, 4);
		const uint32_t len = decode_uint32(lbuf);
		remaining -= 4;
		ofs += 4;
		if (len > remaining) {
			break;
		}
		remaining -= len;
		ofs += (int)len;
		count++;
	}
	return count;
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	(void)_poll_buffer();

	int remaining = ring_buffer.data_left();
	FAIL_COND_V(remaining < 4, ERR_UNAVAILABLE);
	uint8_t lbuf[4];
	// The length is only peeked at. Until the whole frame has arrived the call fails with the ring
	// untouched, and a later call can start again from the same length word.
	ring_buffer.copy(lbuf, 0, 4);
	remaining -= 4;
	const uint32_t len = decode_uint32(lbuf);
	// A length that does not fit an int can never be buffered; refuse it
	// before the casts below turn it negative.
	FAIL_COND_V(len > (uint32_t)INT32_MAX, ERR_UNAVAILABLE);
	FAIL_COND_V(input_buffer.size() < (int)len, ERR_UNAVAILABLE);
	FAIL_COND_V(remaining < (int)len, ERR_UNAVAILABLE);

	ring_buffer.read(lbuf, 4); // The length word.
	ring_buffer.read(input_buffer.ptrw(), (int)len);

	*r_buffer = input_buffer.ptr();
	r_buffer_size = (int)len;
	return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	Error err = _poll_buffer(); // Keep the input flowing while we write.
	if (err != OK) {
		return err;
	}

	// An empty packet puts nothing on the stream, not even a length word, though the input has
	// been polled by then.
	if (p_buffer_size == 0) {
		return OK;
	}
	FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);
	// Guards the addition below against overflow.
	FAIL_COND_V(p_buffer_size > INT32_MAX - 4, ERR_INVALID_PARAMETER);
	FAIL_COND_V(p_buffer_size + 4 > output_buffer.size(), ERR_INVALID_PARAMETER);
	FAIL_NULL_V(p_buffer, ERR_INVALID_PARAMETER);

	// Length and payload are joined in one buffer so that a single put_data call carries the whole
	// frame.
	uint8_t *out = output_buffer.ptrw();
	encode_uint32((uint32_t)p_buffer_size, out);
	memcpy(out + 4, p_buffer, (size_t)p_buffer_size);

	return peer->put_data(out, p_buffer_size + 4);
}

int PacketPeerStream::get_max_packet_size() const {
	// The length word shares the buffer: 65536 bytes leave 65532 for the payload, the same limit
	// put_packet enforces.
	return output_buffer.size() - 4;
}

// Setting the same stream again keeps the bytes already buffered. A null peer is accepted, and
// packet calls then return ERR_UNCONFIGURED.
void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
	if (p_peer.ptr() != peer.ptr()) {
		// Bytes from another stream would be read as the start of a frame.
		ring_buffer.advance_read(ring_buffer.data_left());
	}
	peer = p_peer;
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
	FAIL_COND(p_max_size < 0);
	FAIL_COND_MSG(p_max_size > (1 << MAX_BUFFER_PO2) - 4, "Packet buffers are limited to 2^30 bytes.");
	// Resizing would drop or shift unread frames.
	FAIL_COND(ring_buffer.data_left());
	// The 4 bytes are for the length word: 5000 becomes 5004 and is rounded up to 8192. The limit
	// above leaves room for them within 2^30.
	const uint32_t size = next_power_of_2((uint32_t)p_max_size + 4);
	// The ring takes an exponent, 13 for 8192, while input_buffer takes the byte count. Both must
	// describe the same size, or the check in _poll_buffer can fail.
	FAIL_COND(ring_buffer.resize((int)nearest_shift(size) - 1) != OK);
	FAIL_COND(input_buffer.resize((int)size) != OK);
}

// Needs no check for pending data, unlike the input side: put_packet fills this buffer afresh on
// each call. Asking for 5000 gives 8192 bytes, so get_max_packet_size then reports 8188.
void PacketPeerStream::set_output_buffer_max_size(int p_max_size) {
	FAIL_COND(p_max_size < 0);
	FAIL_COND_MSG(p_max_size > (1 << MAX_BUFFER_PO2) - 4, "Packet buffers are limited to 2^30 bytes.");
	FAIL_COND(output_buffer.resize((int)next_power_of_2((uint32_t)p_max_size + 4)) != OK);
}

void PacketPeerStream::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_stream_peer", "peer"), &PacketPeerStream::set_stream_peer);
	ClassDB::bind_method(ZV_METHOD("get_stream_peer"), &PacketPeerStream::get_stream_peer);
	ClassDB::bind_method(ZV_METHOD("set_input_buffer_max_size", "max_size_bytes"), &PacketPeerStream::set_input_buffer_max_size);
	ClassDB::bind_method(ZV_METHOD("set_output_buffer_max_size", "max_size_bytes"), &PacketPeerStream::set_output_buffer_max_size);
	ClassDB::bind_method(ZV_METHOD("get_input_buffer_max_size"), &PacketPeerStream::get_input_buffer_max_size);
	ClassDB::bind_method(ZV_METHOD("get_output_buffer_max_size"), &PacketPeerStream::get_output_buffer_max_size);

	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "input_buffer_max_size"), "set_input_buffer_max_size", "get_input_buffer_max_size");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "output_buffer_max_size"), "set_output_buffer_max_size", "get_output_buffer_max_size");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "stream_peer", PROPERTY_HINT_RESOURCE_TYPE, "StreamPeer", 0), "set_stream_peer", "get_stream_peer");
}

// Ring and input buffer start at the same size, as _poll_buffer requires. No stream is set yet.
PacketPeerStream::PacketPeerStream() {
	const int po2 = get_default_buffer_po2();
	(void)ring_buffer.resize(po2);
	(void)input_buffer.resize(1 << po2);
	(void)output_buffer.resize(1 << po2);
}
