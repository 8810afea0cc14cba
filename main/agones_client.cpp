/*
 * Tells an Agones sidecar on the loopback address about readiness, health and shutdown, one HTTP
 * exchange at a time. Requests only set a pending flag; poll() then either moves the running
 * exchange forward through advance() or starts the next pending call with begin(). Every exchange
 * finishes in end(), which drops the connection and decides whether the call is done or stays
 * pending for a retry. The bound Agones methods reach this through FleetServices.
 */
#include "main/agones_client.h"

#include "core/error/error_macros.h"
#include "core/log/print_string.h"
#include "core/io/ip_address.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "main/fleet_services.h"

#include <cstdio>
#include <cstring>

const char *AgonesClient::call_path(int p_call) {
	switch (p_call) {
		case CALL_READY:
			return "/ready";
		case CALL_HEALTH:
			return "/health";
		// Any value without its own case also yields the shutdown path, so a new call needs a case
		// here.
		case CALL_SHUTDOWN:
		default:
			return "/shutdown";
	}
}

// status-line -> HTTP-version SP status-code SP reason-phrase CRLF
int AgonesClient::parse_status(const char *p_response, int p_length) {
	static const char prefix[] = "HTTP/1.";
	const int prefix_length = (int)sizeof(prefix) - 1;
	// The shortest text that can be judged is 12 bytes, as in "HTTP/1.1 200". Shorter input that
	// still matches the prefix gives 0, meaning read more, while a mismatch gives -1 at once.
	const int need = prefix_length + 5; // "1 200"
	for (int i = 0; i < MIN(p_length, prefix_length); i++) {
		if (p_response[i] != prefix[i]) {
			return -1;
		}
	}
	if (p_length < need) {
		return 0;
	}
	// Points at the space before the status, so the digits are code[1] to code[3].
	const char *code = p_response + prefix_length + 1;
	if ((p_response[prefix_length] != '0' && p_response[prefix_length] != '1') || code[0] != ' ') {
		return -1;
	}
	int status = 0;
	for (int i = 1; i <= 3; i++) {
		if (code[i] < '0' || code[i] > '9') {
			return -1;
		}
		status = status * 10 + (code[i] - '0');
	}
	return status;
}

void AgonesClient::request_call(Call p_call) {
	// Ready and shutdown are dropped once delivered; health may repeat. Asking again for a call
	// that is still pending changes nothing.
	if ((p_call == CALL_READY && sent_ready) || (p_call == CALL_SHUTDOWN && sent_shutdown)) {
		return;
	}
	pending[p_call] = true;
}

void AgonesClient::begin(int p_call, uint64_t p_now_usec) {
	peer.instance();
	if (peer->connect_to_host(IPAddress("127.0.0.1"), port) != OK) {
		// end() reads current to know which call failed, so it must be set first.
		current = p_call;
		end(false, "cannot connect", p_now_usec);
		return;
	}
	char text[256];
	// The Content-Length of 2 counts the "{}" body; change them together.
	snprintf(text, sizeof(text), "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
			call_path(p_call), port);
	request = String(text).utf8();
	current = p_call;
	started_usec = p_now_usec;
	sent = 0;
	received = 0;
}

void AgonesClient::end(bool p_delivered, const char *p_why, uint64_t p_now_usec) {
	// Clearing current lets a later poll() start another call, so the index is kept locally for
	// the bookkeeping below.
	const int call = current;
	current = -1;
	if (peer.is_valid()) {
		peer->disconnect_from_host();
		peer.unref();
	}
	if (p_delivered) {
		pending[call] = false;
		if (call == CALL_READY) {
			sent_ready = true;
		} else if (call == CALL_SHUTDOWN) {
			sent_shutdown = true;
		}
		if (failing) {
			print_line(String("Agones sidecar reached on port ") + itos(port) + ".");
		}
		failing = false;
		return;
	}
	// Only the first failure in a row is printed. The pending flag is left set, which is what
	// makes poll() repeat the call after the pause.
	if (!failing) {
		print_line(String("Agones sidecar on port ") + itos(port) + " not reachable for " + call_path(call) + " (" + p_why + "); retrying.");
	}
	failing = true;
	retry_at_usec = p_now_usec + RETRY_USEC;
}

bool AgonesClient::advance(uint64_t p_now_usec) {
	// The limit covers the whole exchange, from connecting to the status line.
	if (p_now_usec - started_usec > EXCHANGE_TIMEOUT_USEC) {
		end(false, "no answer", p_now_usec);
		return true;
	}
	const StreamPeerTCP::Status status = peer->get_status();
	if (status == StreamPeerTCP::STATUS_CONNECTING) {
		return false;
	}
	// A connection that closed after some bytes arrived goes on, so those bytes are still parsed.
	if (status != StreamPeerTCP::STATUS_CONNECTED && received == 0) {
		end(false, "connection refused", p_now_usec);
		return true;
	}
	if (sent < request.length()) {
		int n = 0;
		if (peer->put_partial_data((const uint8_t *)request.get_data() + sent, request.length() - sent, n) != OK) {
			end(false, "connection lost", p_now_usec);
			return true;
		}
		// A write may take only part of the request; the next poll continues from this offset.
		sent += n;
		return false;
	}
	// The status line is all that matters; the rest is read and dropped.
	int n = 0;
	if (received < MAX_RESPONSE - 1) {
		// A read that meets the end of the stream still hands over what came before it.
		(void)peer->get_partial_data((uint8_t *)response + received, MAX_RESPONSE - 1 - received, n);
		received += MAX(n, 0);
	}
	const int code = parse_status(response, received);
	// Waiting makes sense only while the peer is connected and the buffer has room; otherwise an
	// incomplete status line counts as a failure.
	if (code == 0 && peer->get_status() == StreamPeerTCP::STATUS_CONNECTED && received < MAX_RESPONSE - 1) {
		return false;
	}
	if (code >= 200 && code < 300) {
		end(true, "", p_now_usec);
	} else if (code > 0) {
		// The sidecar answered and said no: that is its answer, not worth
		// retrying (a retried /ready would be refused the same way).
		print_line(String("Agones sidecar refused ") + call_path(current) + " with status " + itos(code) + ".");
		// A refusal counts as delivered, so a refused ready also sets sent_ready.
		end(true, "", p_now_usec);
	} else {
		end(false, "not an HTTP answer", p_now_usec);
	}
	return true;
}

void AgonesClient::poll(uint64_t p_now_usec, bool p_frames_advance) {
	if (p_frames_advance && p_now_usec >= next_health_usec) {
		// Counted from now rather than from the missed deadline, so a long gap queues one health
		// call, not several.
		next_health_usec = p_now_usec + HEALTH_INTERVAL_USEC;
		pending[CALL_HEALTH] = true;
	}
	if (current >= 0) {
		(void)advance(p_now_usec);
		return;
	}
	if (p_now_usec < retry_at_usec) {
		return;
	}
	// Shutdown first, then ready, then health.
	static const int order[] = { CALL_SHUTDOWN, CALL_READY, CALL_HEALTH };
	for (int call : order) {
		if (pending[call]) {
			begin(call, p_now_usec);
			return;
		}
	}
}

void Agones::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("ready"), &Agones::ready);
	ClassDB::bind_method(ZV_METHOD("shutdown"), &Agones::shutdown);
	ClassDB::bind_method(ZV_METHOD("is_enabled"), &Agones::is_enabled);
}

Error Agones::ready() {
	return FleetServices::agones_call(AgonesClient::CALL_READY);
}

Error Agones::shutdown() {
	return FleetServices::agones_call(AgonesClient::CALL_SHUTDOWN);
}

// Reports the configured option, not whether the sidecar answers.
bool Agones::is_enabled() const {
	return FleetServices::options().agones;
}
