// The debugger's link and queues against a loopback editor: what a slow,
// silent or hostile editor can and cannot do to the game.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/io/packet_peer.h"
#include "core/object/class_db.h"
#include "drivers/unix/net_socket_posix.h"
#include "core/io/tcp_server.h"
#include "core/io/variant_binary.h"
#include "core/log/print_string.h"
#include "core/os/os.h"
#include "platform/headless/os_server.h"
#include "scene/debugger/debugger_link.h"
#include "scene/debugger/script_debugger_local.h"
#include "scene/debugger/script_debugger_remote.h"
#include "tests/test_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Plays the editor by hand at the far end of a real loopback TCP connection and checks what the
// game's end sends, drops or refuses. The fixture joins the two sockets; a test then gives the
// game's socket to a DebuggerLink, or to a ScriptDebuggerRemote, and reads or writes raw frames on
// the editor's socket. Nothing moves unless the test polls, pumps or flushes the game's side, so
// that work mostly sits inside the conditions given to the wait helper. The breakpoint test at the
// end uses no connection.
template <class F>
bool wait_for(F p_cond, int p_ms = zv_test_wait_msec()) {
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
	// The condition runs before the deadline is looked at, so it gets at least one try. It is
	// called over and over and may have side effects, such as pumping a link or reading packets.
	while (!p_cond()) {
		if (std::chrono::steady_clock::now() > until) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// The game's end (game) and the editor's end (editor) of one connection.
class DebuggerLinkTest : public testing::Test {
protected:
	// Set only when no OS existed and SetUp made one, so that TearDown deletes that one and leaves
	// an OS owned elsewhere alone.
	OS *own_os = nullptr;
	Ref<TCPServer> server;
	Ref<StreamPeerTCP> game;
	Ref<StreamPeerTCP> editor;

	void SetUp() override {
		if (!OS::get_singleton()) {
			own_os = znew(OS_Server);
		}
		NetSocketPosix::make_default();
		ClassDB::register_class<EncodedObjectAsID>();
		server.instance();
		// Port 0 lets the system pick a free port, which get_local_port() then gives to the
		// connecting side.
		ASSERT_EQ(server->listen(0, IPAddress("127.0.0.1")), OK);
		game.instance();
		ASSERT_EQ(game->connect_to_host(IPAddress("127.0.0.1"), server->get_local_port()), OK);
		ASSERT_TRUE(wait_for([&] {
			// A connection is taken only once; later rounds just wait for both ends to report that
			// they are connected.
			if (editor.is_null()) {
				editor = server->take_connection();
			}
			return editor.is_valid() && game->get_status() == StreamPeerTCP::STATUS_CONNECTED && editor->get_status() == StreamPeerTCP::STATUS_CONNECTED;
		}));
	}

	void TearDown() override {
		// Both streams are dropped and the server stopped before the OS goes.
		editor = Ref<StreamPeerTCP>();
		game = Ref<StreamPeerTCP>();
		server->stop();
		if (own_os) {
			zdelete(own_os);
		}
	}

	// One frame as the editor would write it, length word included.
	static Vector<uint8_t> frame(const Variant &p_value) {
		int len = 0;
		// The first pass has no buffer and only measures; the second writes the value behind the
		// four bytes kept for the length.
		EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
		Vector<uint8_t> out;
		EXPECT_EQ(out.resize(len + 4), OK);
		// The length word counts the payload alone, not its own four bytes.
		encode_uint32((uint32_t)len, out.ptrw());
		EXPECT_EQ(encode_variant(p_value, out.ptrw() + 4, len), OK);
		return out;
	}
};

TEST_F(DebuggerLinkTest, OversizedAndUndecodablePacketsCostOnlyThemselves) {
	DebuggerLink link;
	link.open(game);
	const int limit = link.get_max_packet_size();

	Vector<uint8_t> bytes;
	// A packet one byte over the limit, sent in full...
	Vector<uint8_t> big;
	// Four bytes of length and limit + 1 of payload. The link has to skip all of the payload, or
	// it would take the middle of it for the next length word.
	ASSERT_EQ(big.resize(4 + limit + 1), OK);
	memset(big.ptrw(), 0, big.size());
	encode_uint32((uint32_t)(limit + 1), big.ptrw());
	bytes.append_array(big);
	// ...an array that claims more elements than it holds...
	const uint8_t truncated[] = { 8, 0, 0, 0, 19, 0, 0, 0, 5, 0, 0, 0 };
	for (uint8_t b : truncated) {
		bytes.push_back(b);
	}
	// ...then a good command.
	Array cmd;
	cmd.push_back("continue");
	bytes.append_array(frame(cmd));
	// All three frames go out in one write, so the link must find the borders between them itself.
	ASSERT_EQ(editor->put_data(bytes.ptr(), bytes.size()), OK);

	Vector<DebuggerLink::Poll> seen;
	Variant got;
	ASSERT_TRUE(wait_for([&] {
		DebuggerLink::Poll p = link.poll_value(got);
		if (p != DebuggerLink::POLL_NONE) {
			seen.push_back(p);
		}
		return p == DebuggerLink::POLL_VALUE;
	}));
	// Exactly three outcomes: the oversized packet counts as one drop, however many reads it takes
	// to skip it.
	ASSERT_EQ(seen.size(), 3);
	EXPECT_EQ(seen[0], DebuggerLink::POLL_DROPPED);
	EXPECT_EQ(seen[1], DebuggerLink::POLL_DROPPED);
	EXPECT_EQ(got, Variant(cmd));
	EXPECT_TRUE(link.is_connected());
}

TEST_F(DebuggerLinkTest, AStalledEditorCostsMessagesNotTime) {
	DebuggerLink link;
	link.open(game);
	const int limit = link.get_max_packet_size();
	PoolVector<uint8_t> blob;
	// The 64 bytes left free are room for what the encoding adds, so that the blob still fits in
	// one packet.
	ASSERT_EQ(blob.resize(limit - 64), OK);

	// The editor reads nothing: the socket fills, then the link's buffer,
	// and from then on messages are refused at once.
	int accepted = 0;
	bool refused = false;
	auto start = std::chrono::steady_clock::now();
	// The cap ends the loop for a link that never refuses; refused then stays false and the test
	// fails.
	for (int i = 0; i < 400 && !refused; i++) {
		DebuggerLink::Message msg;
		msg.put(String("blob"), limit);
		msg.put(1, limit);
		msg.put(blob, limit);
		if (link.send(msg)) {
			accepted++;
		} else {
			refused = true;
		}
		link.pump();
	}
	const auto spent = std::chrono::steady_clock::now() - start;
	EXPECT_TRUE(refused);
	// Well under a second on an idle machine; the bound is wide for a loaded
	// one, and a link that waited for the socket to drain would never leave.
	EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), zv_test_wait_msec() / 6);
	EXPECT_TRUE(link.is_connected());

	// Once the editor reads, every accepted message arrives whole.
	Ref<PacketPeerStream> reader;
	reader.instance();
	reader->set_stream_peer(editor);
	int messages = 0;
	ASSERT_TRUE(wait_for([&] {
		link.pump();
		// One message is three packets here: name, value count and the value. Waiting for all
		// three keeps a read from starting in the middle of a message.
		while (reader->get_available_packet_count() >= 3) {
			Variant name, count, value;
			EXPECT_EQ(reader->get_var(name), OK);
			EXPECT_EQ(reader->get_var(count), OK);
			EXPECT_EQ(reader->get_var(value), OK);
			EXPECT_EQ(String(name), "blob");
			EXPECT_EQ(PoolVector<uint8_t>(value).size(), blob.size());
			messages++;
		}
		return messages == accepted;
	}, 5000));
}

TEST_F(DebuggerLinkTest, AValueTooBigForAPacketTravelsAsNull) {
	DebuggerLink link;
	link.open(game);
	PoolVector<uint8_t> huge;
	ASSERT_EQ(huge.resize(link.get_max_packet_size() + 1), OK);
	DebuggerLink::Message msg;
	const int limit = link.get_max_packet_size();
	EXPECT_TRUE(msg.put(String("m"), limit));
	EXPECT_TRUE(msg.put(2, limit));
	// The refused value still takes its place as a null, so the count of 2 sent before it stays
	// true and the 7 keeps its position.
	EXPECT_FALSE(msg.put(huge, limit));
	EXPECT_TRUE(msg.put(7, limit));
	ASSERT_TRUE(link.send(msg));
	link.drain(1000000);

	Ref<PacketPeerStream> reader;
	reader.instance();
	reader->set_stream_peer(editor);
	ASSERT_TRUE(wait_for([&] { return reader->get_available_packet_count() == 4; }));
	Variant v[4];
	for (Variant &x : v) {
		ASSERT_EQ(reader->get_var(x), OK);
	}
	EXPECT_EQ(v[2].get_type(), Variant::NIL);
	EXPECT_EQ(v[3], Variant(7));
}

TEST_F(DebuggerLinkTest, PrintsFromAnotherThreadWhileTheGameSends) {
	OS::get_singleton()->set_stdout_enabled(false);
	ScriptDebuggerRemote *sdr = znew(ScriptDebuggerRemote);
	sdr->attach(game);
	ASSERT_TRUE(sdr->is_connected_to_editor());

	std::atomic<bool> done{ false };
	std::thread printer([&] {
		for (int i = 0; i < 3000; i++) {
			print_line("line " + itos(i));
			if (i % 100 == 0) {
				// Happens for 30 of the 3000 lines.
				PRINT_WARN("warning " + itos(i)); // The report path takes another lock.
			}
		}
		done = true;
	});
	// The main thread keeps flushing (and so encoding and writing) while
	// the other thread queues; neither may wait on the other for long.
	Ref<PacketPeerStream> reader;
	reader.instance();
	reader->set_stream_peer(editor);
	bool finished = wait_for([&] {
		sdr->idle_poll();
		// Emptying the socket keeps it from filling up, so the test is about the two threads and
		// not about a stalled editor.
		while (reader->get_available_packet_count() > 0) {
			Variant v;
			(void)reader->get_var(v);
		}
		return done.load();
	});
	// Joined before the debugger is deleted, because after a timeout the other thread may still be
	// printing.
	printer.join();
	EXPECT_TRUE(finished);
	zdelete(sdr);
	OS::get_singleton()->set_stdout_enabled(true);
}

TEST_F(DebuggerLinkTest, MessagesBeyondTheFramesLimitAreCountedInOne) {
	ScriptDebuggerRemote *sdr = znew(ScriptDebuggerRemote);
	sdr->attach(game);
	const int limit = sdr->get_limits().max_messages_per_frame;
	// The first limit messages are queued and the last three are only counted.
	for (int i = 0; i < limit + 3; i++) {
		Array args;
		args.push_back(i);
		sdr->send_message("m", args);
	}
	sdr->idle_poll();
	Array again;
	again.push_back(99);
	sdr->send_message("m", again); // The count starts again after a flush.
	sdr->idle_poll();

	Ref<PacketPeerStream> reader;
	reader.instance();
	reader->set_stream_peer(editor);
	Vector<String> names;
	ASSERT_TRUE(wait_for([&] {
		while (reader->get_available_packet_count() >= 2) {
			Variant name, count;
			EXPECT_EQ(reader->get_var(name), OK);
			EXPECT_EQ(reader->get_var(count), OK);
			for (int i = 0; i < int(count); i++) {
				Variant v;
				EXPECT_EQ(reader->get_var(v), OK);
			}
			// Anything else the debugger sends is read through, to stay in step with the stream,
			// but not kept.
			if (String(name).begins_with("message:")) {
				names.push_back(name);
			}
		}
		// The limit messages that passed, one notice for the dropped ones and the one sent after
		// the flush.
		return names.size() == limit + 2;
	}));
	for (int i = 0; i < limit; i++) {
		EXPECT_EQ(names[i], "message:m");
	}
	EXPECT_EQ(names[limit], "message:Too many messages! 3 messages were dropped.");
	EXPECT_EQ(names[limit + 1], "message:m");
	zdelete(sdr);
}

TEST_F(DebuggerLinkTest, AFullOutputWindowDropsEmptyLinesToo) {
	OS::get_singleton()->set_stdout_enabled(false);
	ScriptDebuggerRemote *sdr = znew(ScriptDebuggerRemote);
	sdr->attach(game);
	const int max_cps = sdr->get_limits().max_cps;
	print_line("");
	String long_line;
	// Ten characters over the budget. The empty line before used none of it, so exactly max_cps
	// characters pass, followed by the "[...]" mark.
	for (int i = 0; i < max_cps + 10; i++) {
		long_line += "y";
	}
	print_line(long_line);
	// An empty line adds no characters, so a check of the character count alone would let these
	// two through.
	print_line("");
	print_line("");
	sdr->idle_poll();
	OS::get_singleton()->set_stdout_enabled(true);

	Ref<PacketPeerStream> reader;
	reader.instance();
	reader->set_stream_peer(editor);
	Array lines;
	ASSERT_TRUE(wait_for([&] {
		while (reader->get_available_packet_count() >= 2) {
			Variant name, count;
			EXPECT_EQ(reader->get_var(name), OK);
			EXPECT_EQ(reader->get_var(count), OK);
			for (int i = 0; i < int(count); i++) {
				Variant v;
				EXPECT_EQ(reader->get_var(v), OK);
				if (String(name) == "output") {
					lines.push_back(v);
				}
			}
		}
		// Ends once any output is in; the size check below relies on the single idle_poll()
		// sending its lines together.
		return lines.size() > 0;
	}));
	// The empty line before the overflow passes; the ones after it do not.
	ASSERT_EQ(lines.size(), 3);
	EXPECT_EQ(String(lines[0]), "");
	EXPECT_EQ(String(lines[1]), long_line.substr(0, max_cps) + "[...]");
	EXPECT_EQ(String(lines[2]), "[output overflow, print less text!]");
	zdelete(sdr);
}

TEST(ScriptDebuggerTest, BreakpointsAreKeptPerLineAndSource) {
	ScriptDebuggerLocal debugger;
	ASSERT_EQ(ScriptDebugger::get_singleton(), &debugger);
	debugger.insert_breakpoint(10, "res://a.zv");
	debugger.insert_breakpoint(10, "res://b.zv");
	EXPECT_TRUE(debugger.is_breakpoint(10, "res://a.zv"));
	EXPECT_FALSE(debugger.is_breakpoint(11, "res://a.zv"));
	debugger.remove_breakpoint(10, "res://a.zv");
	EXPECT_FALSE(debugger.is_breakpoint(10, "res://a.zv"));
	EXPECT_TRUE(debugger.is_breakpoint_line(10));
	debugger.remove_breakpoint(10, "res://b.zv");
	EXPECT_FALSE(debugger.is_breakpoint_line(10));
	// Removing the last source of a line must remove the line's own entry too, not leave an empty
	// one behind.
	EXPECT_TRUE(debugger.get_breakpoints().empty());
}

} // namespace
