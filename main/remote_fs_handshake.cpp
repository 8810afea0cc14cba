/*
 * Logs in to a remote file server over TCP: it resolves the host, connects, sends the password
 * behind its length and turns the 4-byte reply into an Error. One socket call may move only part
 * of the data, so send_all and receive_all repeat it through wait_until until every byte is
 * through, the socket fails or the deadline passes. Nothing is kept between calls, and the
 * connection is closed before the reply is judged.
 */
#include "main/remote_fs_handshake.h"

#include "core/io/ip.h"
#include "core/io/stream_peer_tcp.h"
#include "core/os/os.h"

// Without a colon the default port stays; "host:7000" gives "host" and 7000.
RemoteFsAddress parse_remote_fs_address(const String &p_address) {
	RemoteFsAddress a;
	a.host = p_address;
	int sep = p_address.find(":");
	if (sep != -1) {
		a.host = p_address.substr(0, sep);
		a.port = p_address.substr(sep + 1).to_int();
	}
	return a;
}

// Sleeps in 1 ms steps until p_done is true or the deadline passes.
template <class F>
static bool wait_until(uint64_t p_deadline_usec, F p_done) {
	OS *os = OS::get_singleton();
	while (!p_done()) {
		// Checked after p_done, so even an expired deadline allows one try.
		if (os->get_ticks_usec() >= p_deadline_usec) {
			return false;
		}
		os->delay_usec(1000);
	}
	return true;
}

[[nodiscard]] static Error send_all(StreamPeerTCP *p_tcp, const uint8_t *p_data, int p_size, uint64_t p_deadline) {
	int done = 0;
	bool failed = false;
	bool ok = wait_until(p_deadline, [&]() {
		int sent = 0;
		if (p_tcp->put_partial_data(p_data + done, p_size - done, sent) != OK) {
			// Returning true ends the wait; failed then tells this error apart from completion.
			failed = true;
			return true;
		}
		done += sent;
		return done == p_size;
	});
	if (failed) {
		return ERR_CONNECTION_ERROR;
	}
	return ok ? OK : ERR_TIMEOUT;
}

[[nodiscard]] static Error receive_all(StreamPeerTCP *p_tcp, uint8_t *r_data, int p_size, uint64_t p_deadline) {
	int done = 0;
	bool failed = false;
	bool ok = wait_until(p_deadline, [&]() {
		int received = 0;
		if (p_tcp->get_partial_data(r_data + done, p_size - done, received) != OK) {
			failed = true;
			return true;
		}
		done += received;
		return done == p_size;
	});
	if (failed) {
		return ERR_CONNECTION_ERROR;
	}
	return ok ? OK : ERR_TIMEOUT;
}

Error remote_fs_handshake(const RemoteFsAddress &p_address, const String &p_password, int p_timeout_msec) {
	OS *os = OS::get_singleton();
	IPAddress ip = IPAddress(p_address.host);
	if (!ip.is_valid() && IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(p_address.host);
	}
	if (!ip.is_valid()) {
		return ERR_CANT_RESOLVE;
	}

	Ref<StreamPeerTCP> tcp = Ref<StreamPeerTCP>(znew(StreamPeerTCP));
	if (tcp->connect_to_host(ip, p_address.port) != OK) {
		return ERR_CANT_CONNECT;
	}
	// The connect and the reply each get the whole time-out.
	const uint64_t connect_deadline = os->get_ticks_usec() + (uint64_t)p_timeout_msec * 1000;
	// The result can be ignored: the status check below catches a time-out as well as a refusal.
	wait_until(connect_deadline, [&]() { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; });
	if (tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		return ERR_CANT_CONNECT;
	}

	const uint64_t reply_deadline = os->get_ticks_usec() + (uint64_t)p_timeout_msec * 1000;
	CharString password = p_password.utf8();
	const uint32_t length = (uint32_t)password.length();
	// Shifts fix the byte order whatever the CPU: length 300 becomes 44, 1, 0, 0.
	const uint8_t header[4] = { (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16), (uint8_t)(length >> 24) };
	Error err = send_all(tcp.ptr(), header, 4, reply_deadline);
	if (err == OK && length) {
		err = send_all(tcp.ptr(), (const uint8_t *)password.get_data(), (int)length, reply_deadline);
	}
	uint8_t reply[4] = { 0, 0, 0, 0 };
	if (err == OK) {
		err = receive_all(tcp.ptr(), reply, 4, reply_deadline);
	}
	tcp->disconnect_from_host();
	if (err != OK) {
		return err;
	}
	// The top byte is widened first, since 128 << 24 does not fit in an int.
	const uint32_t answer = reply[0] | (reply[1] << 8) | (reply[2] << 16) | ((uint32_t)reply[3] << 24);
	return answer == 0 ? OK : ERR_UNAUTHORIZED;
}
