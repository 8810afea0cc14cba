// Packet and stream peers: the in-memory stream, packet framing and its
// limits, values over packets, and the same framing over a real TCP pair on
// the loopback address (127.0.0.1 only).
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/io/ip_address.h"
#include "core/io/variant_binary.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/core/text_capture.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the pool into a std::vector, which gtest can compare with a braced list and print when
// the two differ.
Bytes bytes_of(const PoolVector<uint8_t> &p_data) {
	Bytes out((size_t)p_data.size());
	for (int i = 0; i < p_data.size(); i++) {
		out[(size_t)i] = p_data[i];
	}
	return out;
}

// An empty input returns the default vector and takes no write access. Otherwise the Write object
// ends with the if block, so write access is already given up when the vector is returned.
PoolVector<uint8_t> pool_of(const Bytes &p_bytes) {
	PoolVector<uint8_t> p;
	if (p_bytes.size()) {
		EXPECT_EQ(p.resize((int)p_bytes.size()), OK);
		PoolVector<uint8_t>::Write w = p.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	return p;
}

// Looks for an entry equal to p_text as a whole. A fragment of a report does not match, so callers
// spell out the full condition text and its "Returned:" part.
bool reported(const ErrorCapture &p_errors, const std::string &p_text) {
	return std::find(p_errors.errors.begin(), p_errors.errors.end(), p_text) != p_errors.errors.end();
}

// Encodes in two passes: with a null buffer the first call only sets len, and the second fills a
// buffer of exactly that size. The tests also use it to compare values by their bytes.
Bytes encoded(const Variant &p_value) {
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
	Bytes out((size_t)len);
	EXPECT_EQ(encode_variant(p_value, out.data(), len), OK);
	return out;
}

// Gives its bytes out in slices of at most `slice` per call, like a socket
// that has received only part of what was sent.
class TricklePeer : public StreamPeer {
	ZVCLASS(TricklePeer, StreamPeer);

public:
	Bytes in;
	// Read position in `in`. It never passes in.size(), because each read is capped by what is
	// left; that keeps the unsigned subtraction in.size() - pos from wrapping.
	size_t pos = 0;
	int slice = 1;
	Bytes out;

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		out.insert(out.end(), p_data, p_data + p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	// Makes a single partial read, so a request larger than `slice` fails even when enough bytes
	// are left. The bytes it did copy count as consumed, because pos has already moved.
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int got = 0;
		(void)get_partial_data(p_buffer, p_bytes, got);
		return got == p_bytes ? OK : ERR_UNAVAILABLE;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		// The smallest of the request, the slice and the rest wins: with slice 3, a request for
		// 100 bytes and 2 left, it gives 2. Once everything has been read it gives 0 bytes and
		// still returns OK.
		r_received = (int)std::min<size_t>({ (size_t)p_bytes, (size_t)slice, in.size() - pos });
		memcpy(p_buffer, in.data() + pos, (size_t)r_received);
		pos += (size_t)r_received;
		return OK;
	}
	int get_available_bytes() const override { return (int)(in.size() - pos); }
};

class PacketPeerTest : public testing::Test {
protected:
	// Runs before each test. The TCP tests need a default socket implementation, and the object
	// decoding test creates an EncodedObjectAsID from its encoded form.
	void SetUp() override {
		NetSocketPosix::make_default();
		ClassDB::register_class<EncodedObjectAsID>();
	}
};

} // namespace

TEST_F(PacketPeerTest, StreamPeerBufferTypedValuesAndByteOrder) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	b->put_32(1);
	EXPECT_EQ(bytes_of(b->get_data_array()), (Bytes{ 1, 0, 0, 0 }));
	b->clear();
	b->set_big_endian(true);
	b->put_32(1);
	EXPECT_EQ(bytes_of(b->get_data_array()), (Bytes{ 0, 0, 0, 1 }));

	b->clear();
	b->set_big_endian(false);
	b->put_8(-2);
	b->put_u16(0xBEEF);
	b->put_64(-5);
	b->put_float(0.5f);
	b->put_double(-0.25);
	// The byte order applies to each call, not to the buffer, so one buffer can mix both orders.
	// The reader below has to switch at the same point, after the double.
	b->set_big_endian(true);
	b->put_u32(0xDEADBEEF);
	b->put_u64(0x0102030405060708ull);
	b->seek(0);
	b->set_big_endian(false);
	EXPECT_EQ(b->get_8(), -2);
	EXPECT_EQ(b->get_u16(), 0xBEEF);
	EXPECT_EQ(b->get_64(), -5);
	EXPECT_EQ(b->get_float(), 0.5f);
	EXPECT_EQ(b->get_double(), -0.25);
	b->set_big_endian(true);
	EXPECT_EQ(b->get_u32(), 0xDEADBEEFu);
	EXPECT_EQ(b->get_u64(), 0x0102030405060708ull);
	// The reads took 1 + 2 + 8 + 4 + 8 + 4 + 8 = 35 bytes, the same as the writes, so nothing may
	// be left over.
	EXPECT_EQ(b->get_available_bytes(), 0);
}

TEST_F(PacketPeerTest, StreamPeerBufferStrings) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	const String text = String::utf8("h\xC3\xA9");
	b->put_string(text); // One byte per character.
	// The length word counts characters here: two, with the one that does not fit replaced by '?'.
	// The UTF-8 form below counts bytes, so the same text has length 3.
	EXPECT_EQ(bytes_of(b->get_data_array()), (Bytes{ 2, 0, 0, 0, 'h', '?' }));
	b->clear();
	b->put_utf8_string(text);
	EXPECT_EQ(bytes_of(b->get_data_array()), (Bytes{ 3, 0, 0, 0, 'h', 0xC3, 0xA9 }));
	b->seek(0);
	EXPECT_EQ(b->get_utf8_string(), text);
	// Skips the four bytes of the length word. Given an explicit size, get_string takes raw bytes
	// from the position and looks for no length of its own.
	b->seek(4);
	EXPECT_EQ(b->get_string(1), "h");

	ErrorCapture errors;
	// Four 0xFF bytes read as a signed length are -1. The earlier reads left the position at 5, so
	// this also relies on set_data_array going back to the start.
	b->set_data_array(pool_of({ 0xFF, 0xFF, 0xFF, 0xFF }));
	EXPECT_EQ(b->get_string(), String());
	EXPECT_TRUE(reported(errors, "Condition \"p_bytes < 0\" is true. Returned: String()"));
	// A length far beyond the data fails without reserving that much.
	b->set_data_array(pool_of({ 0xFF, 0xFF, 0xFF, 0x7F, 'a' }));
	// The claimed length is 0x7FFFFFFF, or 2147483647, with a single byte behind it.
	EXPECT_EQ(b->get_utf8_string(), String());
	EXPECT_TRUE(reported(errors, "Condition \"err != OK\" is true. Returned: String()"));
}

TEST_F(PacketPeerTest, StreamPeerBufferPositionRules) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	b->set_data_array(pool_of({ 1, 2, 3, 4, 5 }));
	b->seek(2);
	uint8_t out[4] = { 0, 0, 0, 0 };
	// Only three bytes are left after seek(2). The short read is an error, yet it copies those
	// three and moves the position to the end, so a caller cannot simply retry it.
	EXPECT_EQ(b->get_data(out, 4), ERR_INVALID_PARAMETER);
	EXPECT_EQ(Bytes(out, out + 3), (Bytes{ 3, 4, 5 }));
	EXPECT_EQ(b->get_position(), 5);
	// Starts at -1 so that the 0 checked below must have been written by the call. Unlike
	// get_data, a partial read at the end succeeds with nothing.
	int got = -1;
	EXPECT_EQ(b->get_partial_data(out, 4, got), OK);
	EXPECT_EQ(got, 0);

	ErrorCapture errors;
	b->seek(5); // Exactly the size is allowed.
	EXPECT_EQ(b->get_position(), 5);
	b->seek(6);
	EXPECT_TRUE(reported(errors, "Condition \"p_pos > data.size()\" is true."));
	b->seek(-1);
	EXPECT_TRUE(reported(errors, "Condition \"p_pos < 0\" is true."));
	// Both refused seeks leave the position where the last good one put it.
	EXPECT_EQ(b->get_position(), 5);

	// Writing in the middle overwrites, past the end grows.
	b->seek(4);
	const uint8_t more[3] = { 9, 9, 9 };
	// At position 4 of 5 bytes, the first 9 replaces the 5 and the other two extend the data to 7
	// bytes.
	EXPECT_EQ(b->put_data(more, 3), OK);
	EXPECT_EQ(bytes_of(b->get_data_array()), (Bytes{ 1, 2, 3, 4, 9, 9, 9 }));

	// The copy owns its data: writing 7 at its start must not show up in b, which still begins
	// with 1.
	Ref<StreamPeerBuffer> copy = b->duplicate();
	copy->seek(0);
	copy->put_u8(7);
	EXPECT_EQ(b->get_data_array()[0], 1);
	EXPECT_EQ(copy->get_data_array()[0], 7);
	EXPECT_EQ(copy->get_size(), 7);

	// Script forms.
	b->seek(0);
	// Called by name, the method returns an array with the error first and the bytes second, in
	// place of the output arguments used in C++.
	Array r = b->call("get_data", 2);
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ(bytes_of(r[1]), (Bytes{ 1, 2 }));
	// The previous call moved the position to 2, so of the 100 bytes asked for only the remaining
	// five come back.
	r = b->call("get_partial_data", 100);
	EXPECT_EQ(bytes_of(r[1]), (Bytes{ 3, 4, 9, 9, 9 }));
}

TEST_F(PacketPeerTest, StreamPeerValues) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	Dictionary d;
	d["x"] = Vector2(1, 2);
	EXPECT_EQ(b->put_var(d), OK);
	const Bytes body = encoded(d);
	// The length word is built from one byte, which holds only while the encoded value is shorter
	// than 256 bytes.
	Bytes expected = { (uint8_t)body.size(), 0, 0, 0 };
	expected.insert(expected.end(), body.begin(), body.end());
	EXPECT_EQ(bytes_of(b->get_data_array()), expected);
	b->seek(0);
	// Comparing the encodings checks the contents, whatever == means for two separate
	// dictionaries.
	EXPECT_EQ(encoded(b->get_var()), body);

	ErrorCapture errors;
	// The length word claims 0x7FFFFFF0 = 2147483632 bytes while four follow.
	b->set_data_array(pool_of({ 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 }));
	EXPECT_EQ(b->get_var(), Variant());
	EXPECT_TRUE(reported(errors, "Condition \"err != OK\" is true. Returned: Variant()"));
}

TEST_F(PacketPeerTest, PacketStreamFramesEachPacketWithItsLength) {
	Ref<StreamPeerBuffer> buf;
	buf.instance();
	Ref<PacketPeerStream> pps;
	pps.instance();
	pps->set_stream_peer(buf);

	const uint8_t payload[5] = { 'h', 'e', 'l', 'l', 'o' };
	EXPECT_EQ(pps->put_packet(payload, 5), OK);
	EXPECT_EQ(pps->put_var(1), OK);
	// Nine bytes for the first frame, 4 of length and 5 of text, then twelve for the second, whose
	// 8-byte body holds the type code 2 and the value 1.
	EXPECT_EQ(bytes_of(buf->get_data_array()), (Bytes{ 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0 }));

	// The buffer has one position for reading and writing, and the two puts left it at the end.
	// Without the seek the peer would find nothing to read.
	buf->seek(0);
	EXPECT_EQ(pps->get_available_packet_count(), 2);
	const uint8_t *data = nullptr;
	int size = 0;
	ASSERT_EQ(pps->get_packet(&data, size), OK);
	EXPECT_EQ(Bytes(data, data + size), Bytes(payload, payload + 5));
	Variant v;
	ASSERT_EQ(pps->get_var(v), OK);
	EXPECT_EQ(v, Variant(1));
	EXPECT_EQ(pps->get_available_packet_count(), 0);
}

TEST_F(PacketPeerTest, PacketStreamWaitsForWholeFrames) {
	Ref<TricklePeer> t;
	t.instance();
	const Bytes body = encoded(String("a longer text value"));
	t->in = { (uint8_t)body.size(), 0, 0, 0 };
	t->in.insert(t->in.end(), body.begin(), body.end());
	t->slice = 3;
	Ref<PacketPeerStream> pps;
	pps.instance();
	pps->set_stream_peer(t);

	// A global counter that silences error reports while failures are expected. It has to come
	// down again by the same amount, so the loop uses EXPECT, which carries on, and not ASSERT,
	// which would leave the test with the counter still raised.
	_err_error_exists_suppress++;
	int polls = 0;
	Variant v;
	// The cap of 100 rounds turns a frame that never completes into a failed check instead of an
	// endless loop.
	while (pps->get_available_packet_count() == 0 && polls < 100) {
		EXPECT_NE(pps->get_var(v), OK);
		polls++;
	}
	_err_error_exists_suppress--;
	// The text alone has 19 characters, so with its length word the frame is at least 23 bytes and
	// cannot come out of the trickle peer in a few reads of 3. More than three rounds shows that
	// the peer kept the pieces between calls.
	EXPECT_GT(polls, 3);
	ASSERT_EQ(pps->get_var(v), OK);
	EXPECT_EQ(v, Variant("a longer text value"));
}

TEST_F(PacketPeerTest, PacketStreamLimitsAndErrors) {
	Ref<PacketPeerStream> pps;
	pps.instance();
	ErrorCapture errors;

	const uint8_t byte = 0;
	const uint8_t *data = nullptr;
	int size = 0;
	EXPECT_EQ(pps->put_packet(&byte, 1), ERR_UNCONFIGURED);
	EXPECT_EQ(pps->get_packet(&data, size), ERR_UNCONFIGURED);
	EXPECT_TRUE(reported(errors, "Condition \"peer.is_null()\" is true. Returned: ERR_UNCONFIGURED"));

	Ref<StreamPeerBuffer> buf;
	buf.instance();
	pps->set_stream_peer(buf);
	// The buffers hold 65536 bytes, and four of those go to the length word, which leaves 65532
	// for the payload.
	EXPECT_EQ(pps->get_max_packet_size(), 65532);
	EXPECT_EQ(pps->get_input_buffer_max_size(), 65532);
	EXPECT_EQ(pps->get_output_buffer_max_size(), 65532);
	std::vector<uint8_t> big(65533, 7);
	EXPECT_EQ(pps->put_packet(big.data(), 65533), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reported(errors, "Condition \"p_buffer_size + 4 > output_buffer.size()\" is true. Returned: ERR_INVALID_PARAMETER"));
	// The size is checked before anything is written. A length word sent without its payload would
	// put the receiver out of step for all later frames.
	EXPECT_EQ(buf->get_size(), 0);
	EXPECT_EQ(pps->put_packet(big.data(), 65532), OK);
	// The largest allowed payload plus its length word: 65532 + 4.
	EXPECT_EQ(buf->get_size(), 65536);
	EXPECT_EQ(pps->put_packet(big.data(), -1), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reported(errors, "Condition \"p_buffer_size < 0\" is true. Returned: ERR_INVALID_PARAMETER"));
	// The largest int plus four does not fit in an int, so this size tries the sum in the limit
	// check and not only the limit itself.
	EXPECT_EQ(pps->put_packet(big.data(), INT32_MAX), ERR_INVALID_PARAMETER);

	// Reading: nothing, a partial length word, hostile lengths.
	buf->set_data_array(pool_of({ 1, 0 }));
	// The failed read has already moved the bytes 1 and 0 into the peer's own buffer. Left there,
	// they would become the first half of the next length word.
	EXPECT_EQ(pps->get_packet(&data, size), ERR_UNAVAILABLE);
	EXPECT_TRUE(reported(errors, "Condition \"remaining < 4\" is true. Returned: ERR_UNAVAILABLE"));
	pps->set_stream_peer(Ref<StreamPeer>());
	pps->set_stream_peer(buf); // A new stream drops what was buffered.
	buf->set_data_array(pool_of({ 8, 0, 0, 0, 1, 2 }));
	// The length word says 8, but only two bytes follow it. All six stay buffered for a later
	// attempt.
	EXPECT_EQ(pps->get_packet(&data, size), ERR_UNAVAILABLE);
	EXPECT_TRUE(reported(errors, "Condition \"remaining < (int)len\" is true. Returned: ERR_UNAVAILABLE"));

	// Unread data blocks a change of the input size.
	pps->set_input_buffer_max_size(100);
	// The six bytes of the unfinished frame are still in the ring buffer.
	EXPECT_TRUE(reported(errors, "Condition \"ring_buffer.data_left()\" is true."));
	EXPECT_EQ(pps->get_input_buffer_max_size(), 65532);

	Ref<PacketPeerStream> fresh;
	fresh.instance();
	Ref<StreamPeerBuffer> hostile;
	hostile.instance();
	hostile->set_data_array(pool_of({ 0x00, 0x00, 0x10, 0x00 })); // 1 MiB claimed.
	fresh->set_stream_peer(hostile);
	// 0x00100000 is 1048576, more than the input buffer can ever hold, so waiting for more data
	// would not help. The check therefore compares the length with the size of the buffer and not
	// with what has arrived.
	EXPECT_EQ(fresh->get_packet(&data, size), ERR_UNAVAILABLE);
	EXPECT_TRUE(reported(errors, "Condition \"input_buffer.size() < (int)len\" is true. Returned: ERR_UNAVAILABLE"));
	Ref<PacketPeerStream> fresh2;
	fresh2.instance();
	hostile->set_data_array(pool_of({ 0xFF, 0xFF, 0xFF, 0xFF }));
	fresh2->set_stream_peer(hostile);
	// Converted to int this length is -1, which would pass a test of the form size < (int)len. It
	// is tried on its own for that reason.
	EXPECT_EQ(fresh2->get_packet(&data, size), ERR_UNAVAILABLE);
	EXPECT_EQ(fresh2->get_available_packet_count(), 0);

	// Resizing: the next power of two at or above n + 4.
	fresh2->set_output_buffer_max_size(100);
	// 100 + 4 = 104 rounds up to 128, and taking the length word off again leaves 124.
	EXPECT_EQ(fresh2->get_max_packet_size(), 124);
	fresh2->set_input_buffer_max_size(-1);
	EXPECT_TRUE(reported(errors, "Condition \"p_max_size < 0\" is true."));
}

TEST_F(PacketPeerTest, PutVarLimitsAndObjectDecoding) {
	Ref<StreamPeerBuffer> buf;
	buf.instance();
	Ref<PacketPeerStream> pps;
	pps.instance();
	pps->set_stream_peer(buf);
	ErrorCapture errors;

	EXPECT_EQ(pps->get_encode_buffer_max_size(), 8 * 1024 * 1024);
	PoolVector<uint8_t> huge;
	// 9 MiB of payload is above the default limit of 8 MiB even before the encoding adds its
	// header.
	ASSERT_EQ(huge.resize(9 * 1024 * 1024), OK);
	EXPECT_EQ(pps->put_var(huge), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(reported(errors, "Condition \"len > encode_buffer_max_size\" is true. Returned: ERR_OUT_OF_MEMORY"));
	EXPECT_EQ(buf->get_size(), 0); // Nothing was sent.

	// The limit has to lie between 1024 bytes and 256 MiB. A value outside is reported and
	// ignored, not clamped.
	pps->set_encode_buffer_max_size(1000);
	EXPECT_TRUE(reported(errors, "Condition \"p_max_size < 1024\" is true."));
	pps->set_encode_buffer_max_size(257 * 1024 * 1024);
	EXPECT_TRUE(reported(errors, "Condition \"p_max_size > 256 * 1024 * 1024\" is true."));
	pps->set_encode_buffer_max_size(5000);
	// 5000 is rounded up to the next power of two.
	EXPECT_EQ(pps->get_encode_buffer_max_size(), 8192);

	// A full object arrives; with object decoding off it is refused.
	Ref<EncodedObjectAsID> obj;
	obj.instance();
	obj->set_object_id(77);
	EXPECT_FALSE(pps->is_object_decoding_allowed());
	// The second argument asks for the whole object to be encoded. Two copies are sent, one for
	// the read that is refused and one for the read after decoding has been allowed.
	EXPECT_EQ(pps->put_var(obj, true), OK);
	EXPECT_EQ(pps->put_var(obj, true), OK);
	buf->seek(0);
	Variant v;
	EXPECT_EQ(pps->get_var(v), ERR_UNAUTHORIZED);
	pps->set_allow_object_decoding(true);
	ASSERT_EQ(pps->get_var(v), OK);
	Ref<EncodedObjectAsID> back = v;
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_object_id(), 77u);
}

TEST_F(PacketPeerTest, IPAddressText) {
	struct Case {
		const char *text;
		bool valid;
		bool ipv4;
		const char *back;
	};
	// An invalid text converts back to an empty string. Of two zero runs of equal length the first
	// is shortened, hence "2001:db8::1:0:0:1". An IPv4 address mapped into IPv6 counts as IPv4 and
	// prints in dotted form. Host names such as "localhost" are not resolved here.
	const Case cases[] = {
		{ "127.0.0.1", true, true, "127.0.0.1" },
		{ "255.255.255.255", true, true, "255.255.255.255" },
		{ "256.0.0.1", false, false, "" },
		{ "1.2.3", false, false, "" },
		{ "1.2.3.4.5", false, false, "" },
		{ "::1", true, false, "::1" },
		{ "::", true, false, "::" },
		{ "fe80::1:2", true, false, "fe80::1:2" },
		{ "2001:db8:0:0:1:0:0:1", true, false, "2001:db8::1:0:0:1" },
		{ "::ffff:10.0.0.1", true, true, "10.0.0.1" },
		{ "1:2:3:4:5:6:7:8", true, false, "1:2:3:4:5:6:7:8" },
		{ "1:2:3:4:5:6:7:8:9", false, false, "" },
		{ "1::2::3", false, false, "" },
		{ "12345::1", false, false, "" },
		{ "localhost", false, false, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		IPAddress ip(c.text);
		EXPECT_EQ(ip.is_valid(), c.valid);
		if (c.valid) {
			EXPECT_EQ(ip.is_ipv4(), c.ipv4);
		}
		EXPECT_EQ(String(ip), String(c.back));
	}
	EXPECT_TRUE(IPAddress("*").is_wildcard());
	EXPECT_EQ(IPAddress(127, 0, 0, 1), IPAddress("127.0.0.1"));
	EXPECT_NE(IPAddress("::1"), IPAddress("127.0.0.1"));
}

namespace {

// Waits for p_cond, polling every millisecond, up to the tests' cap on waits.
template <class F>
bool wait_for(F p_cond) {
	auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(zv_test_wait_usec());
	// The condition is tested before the clock, so it runs at least once even with a cap of zero.
	while (!p_cond()) {
		if (std::chrono::steady_clock::now() > until) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} // namespace

TEST_F(PacketPeerTest, FramingOverLoopbackTCP) {
	Ref<TCPServer> server;
	server.instance();
	// Port 0 lets the system pick a free port, which is read back below, so the test cannot
	// collide with a port already in use.
	ASSERT_EQ(server->listen(0, IPAddress("127.0.0.1")), OK);
	const uint16_t port = server->get_local_port();
	ASSERT_NE(port, 0);

	Ref<StreamPeerTCP> client;
	client.instance();
	ASSERT_EQ(client->connect_to_host(IPAddress("127.0.0.1"), port), OK);
	Ref<StreamPeerTCP> accepted;
	ASSERT_TRUE(wait_for([&] {
		// take_connection is called only until it delivers; a further call would overwrite the
		// accepted peer.
		if (accepted.is_null()) {
			accepted = server->take_connection();
		}
		return accepted.is_valid() && client->get_status() == StreamPeerTCP::STATUS_CONNECTED;
	}));
	ASSERT_TRUE(wait_for([&] { return accepted->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
	EXPECT_EQ(String(accepted->get_connected_host()), "127.0.0.1");
	EXPECT_EQ(client->get_connected_port(), port);

	Ref<PacketPeerStream> a;
	a.instance();
	a->set_stream_peer(client);
	Ref<PacketPeerStream> b;
	b.instance();
	b->set_stream_peer(accepted);

	// Values of several sizes, one of them close to the frame limit, so that
	// the receiver sees frames arrive in pieces.
	PoolVector<uint8_t> large;
	ASSERT_EQ(large.resize(60000), OK);
	{
		PoolVector<uint8_t>::Write w = large.write();
		for (int i = 0; i < 60000; i++) {
			// The pattern steps by 7 modulo 256, for example 252 at index 36 and 3 at index 37, so
			// a piece that is lost or put in the wrong place changes the bytes.
			w[i] = (uint8_t)(i * 7);
		}
	}
	Array arr;
	arr.push_back("text");
	arr.push_back(Vector3(1, 2, 3));
	const Variant values[] = { 1, arr, large, String(), NodePath("/root/n") };
	// All five values are sent before the first is read, so b meets them back to back and can
	// separate them only by their length words.
	for (const Variant &v : values) {
		ASSERT_EQ(a->put_var(v), OK);
	}
	for (const Variant &v : values) {
		Variant got;
		ASSERT_TRUE(wait_for([&] { return b->get_available_packet_count() > 0; }));
		ASSERT_EQ(b->get_var(got), OK);
		EXPECT_EQ(encoded(got), encoded(v));
	}

	// A frame written in two halves is a packet only once the second arrives.
	const Bytes body = encoded(String("split"));
	Bytes frame = { (uint8_t)body.size(), 0, 0, 0 };
	frame.insert(frame.end(), body.begin(), body.end());
	// Six bytes are the whole length word and the first two bytes of the body. They are written
	// straight to the socket peer because a PacketPeerStream would send the complete frame.
	ASSERT_EQ(accepted->put_data(frame.data(), 6), OK);
	// Gives the first half time to arrive, so that the count of 0 below is about an incomplete
	// frame and not an empty socket.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(a->get_available_packet_count(), 0);
	ASSERT_EQ(accepted->put_data(frame.data() + 6, (int)frame.size() - 6), OK);
	ASSERT_TRUE(wait_for([&] { return a->get_available_packet_count() == 1; }));
	Variant got;
	ASSERT_EQ(a->get_var(got), OK);
	EXPECT_EQ(got, Variant("split"));

	// The client leaves: the server's side reads the end of the stream.
	client->disconnect_from_host();
	EXPECT_EQ(client->get_status(), StreamPeerTCP::STATUS_NONE);
	_err_error_exists_suppress++;
	uint8_t byte;
	int n = 0;
	// The close takes a moment to reach the other side, so the read is repeated until it reports
	// the end.
	EXPECT_TRUE(wait_for([&] { return accepted->get_partial_data(&byte, 1, n) == ERR_FILE_EOF; }));
	EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_NONE);
	// b writes through the accepted peer, which is no longer connected.
	EXPECT_NE(b->put_var(1), OK);
	_err_error_exists_suppress--;

	server->stop();
	EXPECT_FALSE(server->is_listening());
}

TEST_F(PacketPeerTest, ConnectingToAClosedPortFails) {
	// Find a free port, then close it again.
	Ref<TCPServer> server;
	server.instance();
	ASSERT_EQ(server->listen(0, IPAddress("127.0.0.1")), OK);
	const uint16_t port = server->get_local_port();
	server->stop();

	Ref<StreamPeerTCP> client;
	client.instance();
	Error err = client->connect_to_host(IPAddress("127.0.0.1"), port);
	_err_error_exists_suppress++;
	// The refusal may come back from the call itself or only later while the status is polled,
	// depending on the system. Both are accepted, and the last check holds for either.
	if (err == OK) {
		EXPECT_TRUE(wait_for([&] { return client->get_status() == StreamPeerTCP::STATUS_ERROR; }));
	}
	_err_error_exists_suppress--;
	EXPECT_FALSE(client->is_connected_to_host());
}
