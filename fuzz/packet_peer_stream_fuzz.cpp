// Fuzzes packet framing: the input (after two control bytes) arrives through
// a stream that hands out at most a few bytes per read, into a packet stream
// with a small input buffer, and every packet that completes is decoded as a
// value with object decoding off. Checks: no crash or over-read, the packet
// count never exceeds what the bytes could frame, nothing is accepted from a
// partial frame, and every allocation is returned.
#include "core/object/class_db.h"
#include "core/io/variant_binary.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class FuzzStreamPeer : public StreamPeer {
	ZVCLASS(FuzzStreamPeer, StreamPeer);

public:
	const uint8_t *data = nullptr;
	int size = 0;
	int pos = 0;
	int slice = 1;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int got = 0;
		(void)get_partial_data(p_buffer, p_bytes, got);
		return got == p_bytes ? OK : ERR_FILE_EOF;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = std::min({ p_bytes, slice, size - pos });
		memcpy(p_buffer, data + pos, (size_t)r_received);
		pos += r_received;
		return OK;
	}
	int get_available_bytes() const override { return size - pos; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	ClassDB::register_class<EncodedObjectAsID>();
	// The registry is torn down at exit, so the leak checker sees only real leaks.
	atexit([] {
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

static bool check_leaks = false;

static int run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2 || p_size > (1 << 16)) {
		return 0;
	}
	const uint64_t live = Memory::get_live_blocks();
	{
		Ref<FuzzStreamPeer> stream;
		stream.instance();
		stream->data = p_data + 2;
		stream->size = (int)p_size - 2;
		stream->slice = 1 + p_data[0] % 64;

		Ref<PacketPeerStream> pps;
		pps.instance();
		// From 4 bytes up to 4 KiB of buffer.
		pps->set_input_buffer_max_size(p_data[1] % 64 * 64);
		pps->set_stream_peer(stream);

		int delivered_bytes = 0;
		for (int round = 0; round < 4 * (int)p_size + 8; round++) {
			const int count = pps->get_available_packet_count();
			if (count < 0 || count > (stream->pos - delivered_bytes) / 4) {
				__builtin_trap();
			}
			if (count == 0) {
				if (stream->pos == stream->size) {
					break;
				}
				continue;
			}
			const uint8_t *packet = nullptr;
			int len = 0;
			if (pps->get_packet(&packet, len) != OK) {
				__builtin_trap(); // Counted as complete, so it must be readable.
			}
			if (len < 0 || len > pps->get_input_buffer_max_size()) {
				__builtin_trap();
			}
			delivered_bytes += 4 + len;
			Variant v;
			(void)decode_variant(v, packet, len, nullptr, pps->is_object_decoding_allowed());
		}
		if (delivered_bytes > stream->pos) {
			__builtin_trap();
		}
	}
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process (object
		// database, class registry entries, loggers); only later runs must
		// give every block back.
		const uint8_t warm_up[] = { 3, 5, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	return run_one(p_data, p_size);
}
