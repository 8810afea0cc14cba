// DebuggerLink: the framed value stream between the runtime and a remote
// editor, over one TCP connection. Each value travels as one packet: a
// 32-bit little-endian length, then the value in the binary encoding, with
// objects as ids (the same bytes a PacketPeerStream sends).
//
// Unlike a plain packet stream the link never waits on the editor: whole
// messages go into an outgoing buffer that is written as far as the socket
// accepts, and a message that does not fit the buffer is refused whole, so
// a slow or stalled editor costs the game dropped messages, never a blocked
// frame, and never a message cut in half. On the way in, a packet longer
// than the input limit is skipped as it arrives instead of wedging the
// stream, and a packet that does not decode is dropped alone.
#pragma once

#include "core/io/stream_peer_tcp.h"

class DebuggerLink {
	Ref<StreamPeerTCP> tcp;
	bool broken = false;

	// The largest packet either way: the packet stream's buffer less the
	// length word.
	int max_packet = 0;

	Vector<uint8_t> out; // Unsent bytes, whole packets.
	int out_sent = 0; // How much of out the socket has taken.
	int out_limit = 0;

	Vector<uint8_t> in; // Received bytes not yet read as packets.
	Vector<uint8_t> chunk; // Where reads land first.
	int in_skip = 0; // Bytes of an oversized packet still to discard.

	void _fail();
	void _receive();

public:
	// A message under construction: its values are encoded here and join
	// the outgoing buffer together or not at all.
	class Message {
		friend class DebuggerLink;
		Vector<uint8_t> bytes;
		bool failed = false;

	public:
		// False (with a null sent in its place) for a value too large for one
		// packet or that does not encode.
		bool put(const Variant &p_value, int p_max_packet);
	};

	void open(const Ref<StreamPeerTCP> &p_tcp);
	void close();
	bool is_connected();

	int get_max_packet_size() const { return max_packet; }
	// Appends the message when it fits; false (nothing queued) otherwise.
	bool send(const Message &p_message);
	// Writes what the socket takes now.
	void pump();
	// Pumps until everything has gone, the link breaks or p_timeout_usec pass.
	void drain(uint64_t p_timeout_usec);
	int get_pending_bytes() const { return out.size() - out_sent; }

	enum Poll {
		POLL_NONE, // No whole packet yet.
		POLL_VALUE, // r_value holds the next value.
		POLL_DROPPED, // A packet that did not decode, or was too long, went.
	};
	// The next command packet, decoded (objects never are).
	Poll poll_value(Variant &r_value);

	DebuggerLink();
};
