/*
 * Turns raw byte transfers into typed reads and writes, and supplies an in-memory stream to run
 * them on. The typed calls of StreamPeer end in put_data() or get_data() of the concrete stream;
 * signed and floating-point values pass through the unsigned integer of the same width, which is
 * swapped when big_endian is set. Strings and variants carry a length in that same byte order, and
 * their bodies are read in bounded steps. StreamPeerBuffer implements the transfers over one array
 * and one position, so a read after a write continues where the write ended unless seek() moves
 * back.
 */
#include "core/io/stream_peer.h"

#include "core/object/class_db.h"
#include "core/io/variant_binary.h"

/* StreamPeer */

// Larger reads are taken in steps of this many bytes, so memory follows the
// data that actually arrives.
static constexpr int READ_CHUNK = 64 * 1024;

// An empty array succeeds here without reaching the stream.
Error StreamPeer::_put_data(const PoolVector<uint8_t> &p_data) {
	const int len = p_data.size();
	if (len == 0) {
		return OK;
	}
	PoolVector<uint8_t>::Read r = p_data.read();
	return put_data(r.ptr(), len);
}

// Returns an array of two, the error and then the number of bytes sent, because the r_sent output
// parameter has no counterpart in the script form.
Array StreamPeer::_put_partial_data(const PoolVector<uint8_t> &p_data) {
	Array ret;
	const int len = p_data.size();
	if (len == 0) {
		ret.push_back(OK);
		ret.push_back(0);
		return ret;
	}
	PoolVector<uint8_t>::Read r = p_data.read();
	int sent = 0;
	Error err = put_partial_data(r.ptr(), len, sent);
	// After an error the script sees 0 bytes sent, whatever count the stream had filled in.
	if (err != OK) {
		sent = 0;
	}
	ret.push_back(err);
	ret.push_back(sent);
	return ret;
}

// Returns the error and then the bytes. The array gets its full size before the read, so after a
// failed read it still has p_bytes elements; a script must look at the error first.
Array StreamPeer::_get_data(int p_bytes) {
	Array ret;
	PoolVector<uint8_t> data;
	if (p_bytes < 0) {
		ret.push_back(ERR_INVALID_PARAMETER);
		ret.push_back(data);
		return ret;
	}
	// The script chose the size; a short read leaves the rest zero.
	Error err = OK;
	if (p_bytes > 0) {
		if (data.resize(p_bytes) != OK) {
			ret.push_back(ERR_OUT_OF_MEMORY);
			ret.push_back(PoolVector<uint8_t>());
			return ret;
		}
		PoolVector<uint8_t>::Write w = data.write();
		err = get_data(w.ptr(), p_bytes);
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

// Returns the error and then just the bytes that came: asked for 100 with 40 waiting, the request
// shrinks to 40, and the array is cut once more to what was really received. The available count
// is clamped at 0 because a stream may answer with a negative one, as StreamPeerTCP does without a
// socket.
Array StreamPeer::_get_partial_data(int p_bytes) {
	Array ret;
	PoolVector<uint8_t> data;
	if (p_bytes < 0) {
		ret.push_back(ERR_INVALID_PARAMETER);
		ret.push_back(data);
		return ret;
	}
	// A partial read never returns more than has arrived.
	p_bytes = MIN(p_bytes, MAX(get_available_bytes(), 0));
	if (p_bytes > 0 && data.resize(p_bytes) != OK) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(PoolVector<uint8_t>());
		return ret;
	}
	int received = 0;
	Error err = OK;
	if (p_bytes > 0) {
		// This write access ends with the block, before the array is resized below.
		PoolVector<uint8_t>::Write w = data.write();
		err = get_partial_data(w.ptr(), p_bytes, received);
	}
	if (err != OK) {
		received = 0;
	}
	(void)data.resize(received);
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

// r_data is assigned only on success, so after an error the caller's vector is unchanged, while
// the bytes already taken from the stream are gone. A count of 0 succeeds with an empty vector.
Error StreamPeer::_read_exact(int p_bytes, Vector<uint8_t> &r_data) {
	FAIL_COND_V(p_bytes < 0, ERR_INVALID_PARAMETER);
	Vector<uint8_t> out;
	int have = 0;
	while (have < p_bytes) {
		// For 150000 bytes the steps are 65536, 65536 and 18928. The vector is thus never more
		// than one step longer than the data received, however large the announced count is.
		const int step = MIN(p_bytes - have, READ_CHUNK);
		if (out.resize(have + step) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		Error err = get_data(out.ptrw() + have, step);
		if (err != OK) {
			return err;
		}
		have += step;
	}
	r_data = out;
	return OK;
}

// Integers go out in the stream's byte order.
template <class T>
static _FORCE_INLINE_ T _swap_if(T p_val, bool p_swap) {
	if (!p_swap) {
		return p_val;
	}
	// The width of T picks the swap, and T must be 2, 4 or 8 bytes wide, as any other size would
	// land in the 64-bit branch. The encoders write the low byte first, so 0x1234 goes out as 34
	// 12; swapped to 0x3412 beforehand, it goes out as 12 34.
	if constexpr (sizeof(T) == 2) {
		return (T)__builtin_bswap16((uint16_t)p_val);
	} else if constexpr (sizeof(T) == 4) {
		return (T)__builtin_bswap32((uint32_t)p_val);
	} else {
		return (T)__builtin_bswap64((uint64_t)p_val);
	}
}

// A single byte has no order, so big_endian plays no part. This and the other void puts drop the
// error of put_data(); a caller that must know the outcome calls put_data() directly.
void StreamPeer::put_u8(uint8_t p_val) {
	(void)put_data(&p_val, 1);
}

// The cast keeps the bit pattern: -1 travels as 255, and get_8() turns it back into -1. The wider
// signed forms work the same way.
void StreamPeer::put_8(int8_t p_val) {
	put_u8((uint8_t)p_val);
}

void StreamPeer::put_u16(uint16_t p_val) {
	uint8_t buf[2];
	encode_uint16(_swap_if(p_val, big_endian), buf);
	(void)put_data(buf, 2);
}

void StreamPeer::put_16(int16_t p_val) {
	put_u16((uint16_t)p_val);
}

void StreamPeer::put_u32(uint32_t p_val) {
	uint8_t buf[4];
	encode_uint32(_swap_if(p_val, big_endian), buf);
	(void)put_data(buf, 4);
}

void StreamPeer::put_32(int32_t p_val) {
	put_u32((uint32_t)p_val);
}

void StreamPeer::put_u64(uint64_t p_val) {
	uint8_t buf[8];
	encode_uint64(_swap_if(p_val, big_endian), buf);
	(void)put_data(buf, 8);
}

void StreamPeer::put_64(int64_t p_val) {
	put_u64((uint64_t)p_val);
}

void StreamPeer::put_float(float p_val) {
	uint32_t bits;
	// Copying the bits into an integer lets floats obey big_endian too: 1.0 is sent as the integer
	// 0x3F800000.
	memcpy(&bits, &p_val, 4);
	put_u32(bits);
}

void StreamPeer::put_double(double p_val) {
	uint64_t bits;
	memcpy(&bits, &p_val, 8);
	put_u64(bits);
}

void StreamPeer::put_string(const String &p_string) {
	CharString cs = p_string.ascii();
	put_u32((uint32_t)cs.length());
	// An empty string is only its length, four zero bytes, and no body follows.
	if (cs.length()) {
		(void)put_data((const uint8_t *)cs.get_data(), cs.length());
	}
}

void StreamPeer::put_utf8_string(const String &p_string) {
	CharString cs = p_string.utf8();
	// The prefix counts encoded bytes, not characters: one character that takes three bytes in
	// UTF-8 is announced as 3.
	put_u32((uint32_t)cs.length());
	if (cs.length()) {
		(void)put_data((const uint8_t *)cs.get_data(), cs.length());
	}
}

// Encodes twice: the pass with a null buffer only measures, and the second fills a buffer of that
// size. The length goes out after both have succeeded, so an encoding error leaves the stream
// untouched.
Error StreamPeer::put_var(const Variant &p_variant, bool p_full_objects) {
	int len = 0;
	Error err = encode_variant(p_variant, nullptr, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, err, "Error when trying to encode Variant.");
	Vector<uint8_t> buf;
	FAIL_COND_V(buf.resize(len) != OK, ERR_OUT_OF_MEMORY);
	err = encode_variant_bounded(p_variant, buf.ptrw(), len, len, p_full_objects);
	FAIL_COND_V_MSG(err != OK, err, "Error when trying to encode Variant.");
	put_u32((uint32_t)len);
	return put_data(buf.ptr(), len);
}

uint8_t StreamPeer::get_u8() {
	// Starts at 0 so that a read that delivers nothing yields 0; the wider getters do the same.
	uint8_t buf[1] = { 0 };
	(void)get_data(buf, 1);
	return buf[0];
}

int8_t StreamPeer::get_8() {
	return (int8_t)get_u8();
}

uint16_t StreamPeer::get_u16() {
	uint8_t buf[2] = { 0, 0 };
	(void)get_data(buf, 2);
	return _swap_if(decode_uint16(buf), big_endian);
}

int16_t StreamPeer::get_16() {
	return (int16_t)get_u16();
}

uint32_t StreamPeer::get_u32() {
	uint8_t buf[4] = { 0, 0, 0, 0 };
	(void)get_data(buf, 4);
	return _swap_if(decode_uint32(buf), big_endian);
}

int32_t StreamPeer::get_32() {
	return (int32_t)get_u32();
}

uint64_t StreamPeer::get_u64() {
	uint8_t buf[8] = { 0 };
	(void)get_data(buf, 8);
	return _swap_if(decode_uint64(buf), big_endian);
}

int64_t StreamPeer::get_64() {
	return (int64_t)get_u64();
}

// Inverse of put_float(): get_u32() has already undone the byte order when the bits are copied
// back.
float StreamPeer::get_float() {
	uint32_t bits = get_u32();
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

double StreamPeer::get_double() {
	uint64_t bits = get_u64();
	double d;
	memcpy(&d, &bits, 8);
	return d;
}

String StreamPeer::get_string(int p_bytes) {
	if (p_bytes < 0) {
		p_bytes = get_32();
	}
	// Needed although a negative p_bytes was handled above: the length just read may be negative
	// itself, as four FF bytes give -1.
	FAIL_COND_V(p_bytes < 0, String());

	Vector<uint8_t> buf;
	Error err = _read_exact(p_bytes, buf);
	FAIL_COND_V(err != OK, String());
	return String((const char *)buf.ptr(), buf.size());
}

String StreamPeer::get_utf8_string(int p_bytes) {
	if (p_bytes < 0) {
		p_bytes = get_32();
	}
	FAIL_COND_V(p_bytes < 0, String());

	Vector<uint8_t> buf;
	Error err = _read_exact(p_bytes, buf);
	FAIL_COND_V(err != OK, String());
	String ret;
	// A non-zero result of the parser means bad input, and the caller then gets an empty string
	// instead of a partly parsed one. With no bytes the parser is not called at all.
	if (buf.size() && ret.parse_utf8((const char *)buf.ptr(), buf.size())) {
		return String();
	}
	return ret;
}

// Counterpart of put_var(). A negative length is refused by _read_exact(), and a failed read or
// decode gives an empty Variant. The whole body is taken before decoding, so after a decoding
// error the stream already stands behind the bad value.
Variant StreamPeer::get_var(bool p_allow_objects) {
	const int len = get_32();
	Vector<uint8_t> buf;
	Error err = _read_exact(len, buf);
	FAIL_COND_V(err != OK, Variant());

	Variant ret;
	err = decode_variant(ret, buf.ptr(), len, nullptr, p_allow_objects);
	FAIL_COND_V(err != OK, Variant());
	return ret;
}

// Scripts get the underscore forms under the plain names, since the raw transfers take pointers. A
// trailing false or -1 is the default of the last argument and has to agree with the one in the
// header.
void StreamPeer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("put_data", "data"), &StreamPeer::_put_data);
	ClassDB::bind_method(ZV_METHOD("put_partial_data", "data"), &StreamPeer::_put_partial_data);
	ClassDB::bind_method(ZV_METHOD("get_data", "bytes"), &StreamPeer::_get_data);
	ClassDB::bind_method(ZV_METHOD("get_partial_data", "bytes"), &StreamPeer::_get_partial_data);
	ClassDB::bind_method(ZV_METHOD("get_available_bytes"), &StreamPeer::get_available_bytes);

	ClassDB::bind_method(ZV_METHOD("set_big_endian", "enable"), &StreamPeer::set_big_endian);
	ClassDB::bind_method(ZV_METHOD("is_big_endian_enabled"), &StreamPeer::is_big_endian_enabled);

	ClassDB::bind_method(ZV_METHOD("put_8", "value"), &StreamPeer::put_8);
	ClassDB::bind_method(ZV_METHOD("put_u8", "value"), &StreamPeer::put_u8);
	ClassDB::bind_method(ZV_METHOD("put_16", "value"), &StreamPeer::put_16);
	ClassDB::bind_method(ZV_METHOD("put_u16", "value"), &StreamPeer::put_u16);
	ClassDB::bind_method(ZV_METHOD("put_32", "value"), &StreamPeer::put_32);
	ClassDB::bind_method(ZV_METHOD("put_u32", "value"), &StreamPeer::put_u32);
	ClassDB::bind_method(ZV_METHOD("put_64", "value"), &StreamPeer::put_64);
	ClassDB::bind_method(ZV_METHOD("put_u64", "value"), &StreamPeer::put_u64);
	ClassDB::bind_method(ZV_METHOD("put_float", "value"), &StreamPeer::put_float);
	ClassDB::bind_method(ZV_METHOD("put_double", "value"), &StreamPeer::put_double);
	ClassDB::bind_method(ZV_METHOD("put_string", "value"), &StreamPeer::put_string);
	ClassDB::bind_method(ZV_METHOD("put_utf8_string", "value"), &StreamPeer::put_utf8_string);
	ClassDB::bind_method(ZV_METHOD("put_var", "value", "full_objects"), &StreamPeer::put_var, false);

	ClassDB::bind_method(ZV_METHOD("get_8"), &StreamPeer::get_8);
	ClassDB::bind_method(ZV_METHOD("get_u8"), &StreamPeer::get_u8);
	ClassDB::bind_method(ZV_METHOD("get_16"), &StreamPeer::get_16);
	ClassDB::bind_method(ZV_METHOD("get_u16"), &StreamPeer::get_u16);
	ClassDB::bind_method(ZV_METHOD("get_32"), &StreamPeer::get_32);
	ClassDB::bind_method(ZV_METHOD("get_u32"), &StreamPeer::get_u32);
	ClassDB::bind_method(ZV_METHOD("get_64"), &StreamPeer::get_64);
	ClassDB::bind_method(ZV_METHOD("get_u64"), &StreamPeer::get_u64);
	ClassDB::bind_method(ZV_METHOD("get_float"), &StreamPeer::get_float);
	ClassDB::bind_method(ZV_METHOD("get_double"), &StreamPeer::get_double);
	ClassDB::bind_method(ZV_METHOD("get_string", "bytes"), &StreamPeer::get_string, -1);
	ClassDB::bind_method(ZV_METHOD("get_utf8_string", "bytes"), &StreamPeer::get_utf8_string, -1);
	ClassDB::bind_method(ZV_METHOD("get_var", "allow_objects"), &StreamPeer::get_var, false);

	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::BOOL, "big_endian"), "set_big_endian", "is_big_endian_enabled");
}

/* StreamPeerBuffer */

Error StreamPeerBuffer::put_data(const uint8_t *p_data, int p_bytes) {
	if (p_bytes <= 0) {
		return OK;
	}
	FAIL_NULL_V(p_data, ERR_INVALID_PARAMETER);
	// Written as a subtraction because pointer + p_bytes could overflow an int: with the position
	// at 2147483000, at most 647 more bytes are accepted.
	FAIL_COND_V_MSG(p_bytes > INT32_MAX - pointer, ERR_OUT_OF_MEMORY, "A buffer stream cannot grow past 2 GiB.");

	// Writes inside the data overwrite it, and only the part past the end makes it grow. With 10
	// bytes and the position at 8, writing 4 resizes to 12 and leaves the position at 12.
	if (pointer + p_bytes > data.size()) {
		FAIL_COND_V(data.resize(pointer + p_bytes) != OK, ERR_OUT_OF_MEMORY);
	}

	PoolVector<uint8_t>::Write w = data.write();
	memcpy(&w[pointer], p_data, (size_t)p_bytes);
	pointer += p_bytes;
	return OK;
}

// A buffer takes all or nothing, so r_sent ends up as the full count or as 0.
Error StreamPeerBuffer::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	r_sent = MAX(p_bytes, 0);
	Error err = put_data(p_data, p_bytes);
	if (err != OK) {
		r_sent = 0;
	}
	return err;
}

Error StreamPeerBuffer::get_data(uint8_t *p_buffer, int p_bytes) {
	int received = 0;
	(void)get_partial_data(p_buffer, p_bytes, received);
	// A request for 0 bytes succeeds, while a negative one fails here because received stays 0.
	if (received != p_bytes) {
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

Error StreamPeerBuffer::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	r_received = 0;
	const int available = data.size() - pointer;
	// At the end of the data the result is OK with r_received at 0, so callers must look at the
	// count, as get_data() does.
	if (p_bytes <= 0 || available <= 0) {
		return OK;
	}
	FAIL_NULL_V(p_buffer, ERR_INVALID_PARAMETER);
	r_received = MIN(p_bytes, available);

	PoolVector<uint8_t>::Read r = data.read();
	memcpy(p_buffer, r.ptr() + pointer, (size_t)r_received);
	pointer += r_received;
	return OK;
}

int StreamPeerBuffer::get_available_bytes() const {
	return data.size() - pointer;
}

void StreamPeerBuffer::seek(int p_pos) {
	FAIL_COND(p_pos < 0);
	// A position equal to the size is allowed: it is the point from which the next put_data()
	// appends.
	FAIL_COND(p_pos > data.size());
	pointer = p_pos;
}

void StreamPeerBuffer::resize(int p_size) {
	FAIL_COND(p_size < 0);
	FAIL_COND(data.resize(p_size) != OK);
	// The position stays inside the data.
	pointer = MIN(pointer, p_size);
}

void StreamPeerBuffer::set_data_array(const PoolVector<uint8_t> &p_data) {
	data = p_data;
	// The old position could lie past the end of the new array.
	pointer = 0;
}

void StreamPeerBuffer::clear() {
	data = PoolVector<uint8_t>();
	pointer = 0;
}

// The copy starts at position 0 and in little-endian order, since neither pointer nor big_endian
// is carried over.
Ref<StreamPeerBuffer> StreamPeerBuffer::duplicate() const {
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	// Pool arrays are copy-on-write: the copy separates on the first write.
	spb->data = data;
	return spb;
}

void StreamPeerBuffer::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("seek", "position"), &StreamPeerBuffer::seek);
	ClassDB::bind_method(ZV_METHOD("get_size"), &StreamPeerBuffer::get_size);
	ClassDB::bind_method(ZV_METHOD("get_position"), &StreamPeerBuffer::get_position);
	ClassDB::bind_method(ZV_METHOD("resize", "size"), &StreamPeerBuffer::resize);
	ClassDB::bind_method(ZV_METHOD("set_data_array", "data"), &StreamPeerBuffer::set_data_array);
	ClassDB::bind_method(ZV_METHOD("get_data_array"), &StreamPeerBuffer::get_data_array);
	ClassDB::bind_method(ZV_METHOD("clear"), &StreamPeerBuffer::clear);
	ClassDB::bind_method(ZV_METHOD("duplicate"), &StreamPeerBuffer::duplicate);

	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "data_array"), "set_data_array", "get_data_array");
}
