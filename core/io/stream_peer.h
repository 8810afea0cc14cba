// StreamPeer: an ordered byte stream (TCP connection, in-memory buffer) with
// typed reads and writes on top. Numbers are little-endian unless big_endian
// is set; values travel as a 32-bit length and then their binary encoding.
// StreamPeerBuffer: the in-memory stream, a byte array with one read/write
// position.
#pragma once

#include "core/object/object.h"
#include "core/containers/pool_vector.h"
#include "core/object/reference.h"

class StreamPeer : public Reference {
	ZVCLASS(StreamPeer, Reference);

	// Script forms of the raw transfers.
	[[nodiscard]] Error _put_data(const PoolVector<uint8_t> &p_data);
	Array _put_partial_data(const PoolVector<uint8_t> &p_data);
	Array _get_data(int p_bytes);
	Array _get_partial_data(int p_bytes);

	bool big_endian = false;

protected:
	static void _bind_methods();

	// Reads p_bytes with blocking get_data, growing r_data only as bytes
	// arrive: the count may come from the other side and must not decide an
	// allocation by itself.
	[[nodiscard]] Error _read_exact(int p_bytes, Vector<uint8_t> &r_data);

public:
	// Sends all p_bytes (blocking).
	[[nodiscard]] virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
	// Sends what can be sent now; r_sent tells how much.
	[[nodiscard]] virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
	// Receives exactly p_bytes (blocking).
	[[nodiscard]] virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
	// Receives what has arrived, up to p_bytes; r_received tells how much.
	[[nodiscard]] virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;
	virtual int get_available_bytes() const = 0;

	void set_big_endian(bool p_enable) { big_endian = p_enable; }
	bool is_big_endian_enabled() const { return big_endian; }

	void put_8(int8_t p_val);
	void put_u8(uint8_t p_val);
	void put_16(int16_t p_val);
	void put_u16(uint16_t p_val);
	void put_32(int32_t p_val);
	void put_u32(uint32_t p_val);
	void put_64(int64_t p_val);
	void put_u64(uint64_t p_val);
	void put_float(float p_val);
	void put_double(double p_val);
	// A 32-bit byte count, then one byte per character (non-ASCII become '?').
	void put_string(const String &p_string);
	// A 32-bit byte count, then the UTF-8 bytes.
	void put_utf8_string(const String &p_string);
	[[nodiscard]] Error put_var(const Variant &p_variant, bool p_full_objects = false);

	// Failed reads give 0.
	uint8_t get_u8();
	int8_t get_8();
	uint16_t get_u16();
	int16_t get_16();
	uint32_t get_u32();
	int32_t get_32();
	uint64_t get_u64();
	int64_t get_64();
	float get_float();
	double get_double();
	// With p_bytes negative the 32-bit length is read first.
	String get_string(int p_bytes = -1);
	String get_utf8_string(int p_bytes = -1);
	Variant get_var(bool p_allow_objects = false);

	StreamPeer() {}
};

class StreamPeerBuffer : public StreamPeer {
	ZVCLASS(StreamPeerBuffer, StreamPeer);

	PoolVector<uint8_t> data;
	int pointer = 0;

protected:
	static void _bind_methods();

public:
	[[nodiscard]] Error put_data(const uint8_t *p_data, int p_bytes) override;
	[[nodiscard]] Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	// Fewer than p_bytes left: copies what there is, moves to the end and
	// returns ERR_INVALID_PARAMETER.
	[[nodiscard]] Error get_data(uint8_t *p_buffer, int p_bytes) override;
	[[nodiscard]] Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;

	void seek(int p_pos);
	int get_size() const { return data.size(); }
	int get_position() const { return pointer; }
	void resize(int p_size);

	void set_data_array(const PoolVector<uint8_t> &p_data);
	PoolVector<uint8_t> get_data_array() const { return data; }

	void clear();
	Ref<StreamPeerBuffer> duplicate() const;

	StreamPeerBuffer() {}
};
