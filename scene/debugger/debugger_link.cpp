#include "scene/debugger/debugger_link.h"

#include "core/io/packet_peer.h"
#include "core/io/variant_binary.h"
#include "core/os/os.h"

// How many bytes may wait for a slow editor before messages are refused:
// a few seconds of the heaviest traffic the throttles allow.
static constexpr int OUT_LIMIT = 4 * 1024 * 1024;
// Received bytes are pulled in chunks of this size.
static constexpr int READ_CHUNK = 16 * 1024;

bool DebuggerLink::Message::put(const Variant &p_value, int p_max_packet) {
	int len = 0;
	Error err = encode_variant(p_value, nullptr, len, false);
	if (err != OK) {
		PRINT_ERR("Failed to encode variant.");
	}
	if (err != OK || len > p_max_packet) {
		// Sent as null, so the message keeps its shape.
		put(Variant(), p_max_packet);
		return false;
	}
	const int at = bytes.size();
	if (bytes.resize(at + 4 + len) != OK) {
		failed = true;
		return false;
	}
	encode_uint32((uint32_t)len, bytes.ptrw() + at);
	int written = 0;
	if (encode_variant_bounded(p_value, bytes.ptrw() + at + 4, len, written, false) != OK || written != len) {
		failed = true;
		return false;
	}
	return true;
}

void DebuggerLink::open(const Ref<StreamPeerTCP> &p_tcp) {
	tcp = p_tcp;
	broken = tcp.is_null();
	out.clear();
	out_sent = 0;
	in.clear();
	in_skip = 0;
}

void DebuggerLink::close() {
	if (tcp.is_valid()) {
		tcp->disconnect_from_host();
	}
	tcp = Ref<StreamPeerTCP>();
	broken = true;
}

void DebuggerLink::_fail() {
	broken = true;
	out.clear();
	out_sent = 0;
}

bool DebuggerLink::is_connected() {
	if (broken || tcp.is_null()) {
		return false;
	}
	if (tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		_fail();
		return false;
	}
	return true;
}

bool DebuggerLink::send(const Message &p_message) {
	if (p_message.failed || !is_connected()) {
		return false;
	}
	const int size = p_message.bytes.size();
	if (get_pending_bytes() + size > out_limit) {
		return false;
	}
	// Sent bytes are given back before the buffer grows.
	if (out_sent > 0) {
		const int left = out.size() - out_sent;
		memmove(out.ptrw(), out.ptr() + out_sent, (size_t)left);
		(void)out.resize(left);
		out_sent = 0;
	}
	const int at = out.size();
	if (out.resize(at + size) != OK) {
		return false;
	}
	memcpy(out.ptrw() + at, p_message.bytes.ptr(), (size_t)size);
	return true;
}

void DebuggerLink::pump() {
	if (get_pending_bytes() == 0 || !is_connected()) {
		return;
	}
	int sent = 0;
	if (tcp->put_partial_data(out.ptr() + out_sent, get_pending_bytes(), sent) != OK) {
		_fail();
		return;
	}
	out_sent += sent;
	if (out_sent == out.size()) {
		out.clear();
		out_sent = 0;
	}
}

void DebuggerLink::drain(uint64_t p_timeout_usec) {
	OS *os = OS::get_singleton();
	const uint64_t until = os->get_ticks_usec() + p_timeout_usec;
	while (get_pending_bytes() > 0 && is_connected()) {
		pump();
		if (get_pending_bytes() == 0 || os->get_ticks_usec() > until) {
			return;
		}
		os->delay_usec(1000);
	}
}

void DebuggerLink::_receive() {
	if (!is_connected()) {
		return;
	}
	// Never hold more than one packet's worth of unread bytes. The chunk
	// buffer is kept: an idle poll costs one non-blocking read, no
	// allocation.
	while (in.size() < max_packet + 4) {
		const int want = MIN(READ_CHUNK, max_packet + 4 - in.size());
		int got = 0;
		if (tcp->get_partial_data(chunk.ptrw(), want, got) != OK) {
			_fail();
			return;
		}
		if (got > 0) {
			const int at = in.size();
			if (in.resize(at + got) != OK) {
				return;
			}
			memcpy(in.ptrw() + at, chunk.ptr(), (size_t)got);
		}
		if (got < want) {
			return;
		}
	}
}

// Removes the first p_count bytes of the input.
static void consume(Vector<uint8_t> &r_in, int p_count) {
	const int left = r_in.size() - p_count;
	memmove(r_in.ptrw(), r_in.ptr() + p_count, (size_t)left);
	(void)r_in.resize(left);
}

DebuggerLink::Poll DebuggerLink::poll_value(Variant &r_value) {
	_receive();
	if (in_skip > 0) {
		const int n = MIN(in_skip, in.size());
		consume(in, n);
		in_skip -= n;
		if (in_skip > 0) {
			return POLL_NONE;
		}
	}
	if (in.size() < 4) {
		return POLL_NONE;
	}
	const uint32_t len = decode_uint32(in.ptr());
	if (len > (uint32_t)max_packet) {
		// Too long for the stream's buffer: refused, and skipped as it comes
		// in, so the packets behind it still arrive whole.
		PRINT_ERR("Remote Debugger: command of " + itos(len) + " bytes is larger than the packet limit of " + itos(max_packet) + " bytes; dropped.");
		consume(in, 4);
		in_skip = (int)len;
		const int n = MIN(in_skip, in.size());
		consume(in, n);
		in_skip -= n;
		return POLL_DROPPED;
	}
	if (in.size() < 4 + (int)len) {
		return POLL_NONE;
	}
	Variant value;
	Error err = decode_variant(value, in.ptr() + 4, (int)len, nullptr, false);
	consume(in, 4 + (int)len);
	if (err != OK) {
		PRINT_ERR("Remote Debugger: a command packet did not decode; dropped.");
		return POLL_DROPPED;
	}
	r_value = value;
	return POLL_VALUE;
}

DebuggerLink::DebuggerLink() {
	max_packet = (1 << PacketPeerStream::get_default_buffer_po2()) - 4;
	out_limit = OUT_LIMIT;
	(void)chunk.resize(READ_CHUNK);
}
