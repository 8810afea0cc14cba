// AgonesClient: the calls a game server makes to the fleet manager's sidecar
// (--agones): POST /ready, /health and /shutdown, each with the body "{}",
// to the sidecar's HTTP port on loopback (AGONES_SDK_HTTP_PORT, else 9358).
// Nothing waits on the sidecar: poll() advances one non-blocking exchange
// per frame. A call that cannot be made (the sidecar may start after the
// server, or not at all) stays pending and is tried again after
// RETRY_USEC; the first failure in a row is logged, the rest are not.
// Agones (the "Agones" singleton) lets scripts say ready and shutdown
// themselves, for example once a match ends.
#pragma once

#include "core/io/stream_peer_tcp.h"
#include "core/object/object.h"
#include "core/string/string.h"

class AgonesClient {
public:
	static constexpr int DEFAULT_PORT = 9358;
	static constexpr uint64_t HEALTH_INTERVAL_USEC = 2000000;
	static constexpr uint64_t RETRY_USEC = 1000000;
	static constexpr uint64_t EXCHANGE_TIMEOUT_USEC = 5000000;
	static constexpr int MAX_RESPONSE = 4096;

	enum Call {
		CALL_READY,
		CALL_HEALTH,
		CALL_SHUTDOWN,
		CALL_MAX,
	};

private:
	int port = DEFAULT_PORT;
	bool pending[CALL_MAX] = {};
	bool sent_ready = false;
	bool sent_shutdown = false;
	uint64_t next_health_usec = 0;
	uint64_t retry_at_usec = 0;
	bool failing = false; // The last attempt failed; log again only after a success.

	// The exchange in progress.
	Ref<StreamPeerTCP> peer;
	int current = -1;
	uint64_t started_usec = 0;
	CharString request;
	int sent = 0;
	char response[MAX_RESPONSE];
	int received = 0;

	void begin(int p_call, uint64_t p_now_usec);
	// True when the exchange has ended, well or not.
	bool advance(uint64_t p_now_usec);
	void end(bool p_delivered, const char *p_why, uint64_t p_now_usec);

public:
	static const char *call_path(int p_call);
	// The status code of a response head ("HTTP/1.1 200 OK" gives 200);
	// 0 while the status line is incomplete, -1 when it is not HTTP.
	static int parse_status(const char *p_response, int p_length);

	void set_port(int p_port) { port = p_port; }
	int get_port() const { return port; }
	// Queues a call; ready and shutdown are made once, later ones are ignored.
	void request_call(Call p_call);
	bool is_pending(Call p_call) const { return pending[p_call]; }
	bool is_delivered(Call p_call) const { return p_call == CALL_READY ? sent_ready : (p_call == CALL_SHUTDOWN && sent_shutdown); }
	bool is_busy() const { return current >= 0; }
	// Between frames: queues /health on its interval and moves the exchange on.
	void poll(uint64_t p_now_usec, bool p_frames_advance);
};

// The script-facing side, published as "Agones". Without --agones the calls
// do nothing and return ERR_UNCONFIGURED.
class Agones : public Object {
	ZVCLASS(Agones, Object);

protected:
	static void _bind_methods();

public:
	[[nodiscard]] Error ready();
	[[nodiscard]] Error shutdown();
	bool is_enabled() const;
};
