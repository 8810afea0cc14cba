// PacketPeer, PacketPeerStream: carriers of whole packets between peers, and
// of values in the binary encoding, one value per packet.
// On a stream, each packet is a 32-bit little-endian length, then the
// payload: no padding, no other header.
#pragma once

#include "core/io/stream_peer.h"
#include "core/object/object.h"
#include "core/containers/pool_vector.h"
#include "core/object/reference.h"
#include "core/containers/ring_buffer.h"

class PacketPeer : public Reference {
	ZVCLASS(PacketPeer, Reference);

	Variant _bnd_get_var(bool p_allow_objects = false);
	[[nodiscard]] Error _put_packet(const PoolVector<uint8_t> &p_buffer);
	PoolVector<uint8_t> _get_packet();
	[[nodiscard]] Error _get_packet_error() const { return last_get_error; }

	mutable Error last_get_error = OK;

	// Grown on demand to a power of two, never above encode_buffer_max_size.
	PoolVector<uint8_t> encode_buffer;
	int encode_buffer_max_size = 8 * 1024 * 1024;

protected:
	// Off by default: a peer that decodes full objects lets the other side
	// create instances of any registered class.
	bool allow_object_decoding = false;

	static void _bind_methods();

public:
	virtual int get_available_packet_count() const = 0;
	// The buffer stays valid until the next call on this peer.
	[[nodiscard]] virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) = 0;
	[[nodiscard]] virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	[[nodiscard]] Error get_packet_buffer(PoolVector<uint8_t> &r_buffer);
	[[nodiscard]] Error put_packet_buffer(const PoolVector<uint8_t> &p_buffer);

	[[nodiscard]] Error get_var(Variant &r_variant, bool p_allow_objects = false);
	[[nodiscard]] Error put_var(const Variant &p_packet, bool p_full_objects = false);

	void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
	bool is_object_decoding_allowed() const { return allow_object_decoding; }

	void set_encode_buffer_max_size(int p_max_size);
	int get_encode_buffer_max_size() const { return encode_buffer_max_size; }

	PacketPeer() {}
	~PacketPeer() override {}
};

// Frames packets over any StreamPeer. Reads never block: what the stream has
// is pulled into the ring buffer, and a packet is returned once all of it has
// arrived. Writes send the whole frame with the stream's blocking put_data.
class PacketPeerStream : public PacketPeer {
	ZVCLASS(PacketPeerStream, PacketPeer);

	// Buffers are capped at 2^MAX_BUFFER_PO2 bytes, the ring buffer's limit.
	static constexpr int MAX_BUFFER_PO2 = 30;

	mutable Ref<StreamPeer> peer;
	mutable RingBuffer<uint8_t> ring_buffer;
	// Receives what the stream gives before it enters the ring, then holds the
	// last packet returned by get_packet.
	mutable Vector<uint8_t> input_buffer;
	Vector<uint8_t> output_buffer;

	[[nodiscard]] Error _poll_buffer() const;

protected:
	static void _bind_methods();

public:
	// 2^p bytes for each buffer, p from "network/limits/packet_peer_stream/max_buffer_po2".
	static int get_default_buffer_po2();

	int get_available_packet_count() const override;
	[[nodiscard]] Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	[[nodiscard]] Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;

	void set_stream_peer(const Ref<StreamPeer> &p_peer);
	Ref<StreamPeer> get_stream_peer() const { return peer; }

	void set_input_buffer_max_size(int p_max_size);
	int get_input_buffer_max_size() const { return input_buffer.size() - 4; }
	void set_output_buffer_max_size(int p_max_size);
	int get_output_buffer_max_size() const { return output_buffer.size() - 4; }

	PacketPeerStream();
	~PacketPeerStream() override {}
};
