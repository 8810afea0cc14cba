// HealthServer: the HTTP/1.1 endpoint a fleet manager probes (--health-port).
// It answers GET (and HEAD) of /healthz and /metrics and nothing else, one
// request per connection. It runs on the main thread between frames and
// never waits: each poll accepts, reads and writes only what the sockets
// have ready. Requests are bounded in size (HttpRequestParser::MAX_REQUEST)
// and in time (REQUEST_TIMEOUT_USEC from the accept); a bad one gets 400 and
// is closed, as is every connection once its answer is out.
#pragma once

#include "core/io/tcp_server.h"
#include "core/string/string.h"
#include "core/containers/vector.h"
#include "main/server_figures.h"

// Reads one request head: the request line and the header lines up to the
// empty line. Bodies are refused (Content-Length other than 0, any
// Transfer-Encoding): nothing this endpoint answers takes one.
class HttpRequestParser {
public:
	static constexpr int MAX_REQUEST = 8192;

	enum State {
		NEED_MORE,
		DONE,
		BAD,
	};

private:
	char head[MAX_REQUEST];
	int length = 0;
	State state = NEED_MORE;
	String method;
	String path; // Without the query.

	State parse_head(int p_end);
	bool parse_request_line(const char *p_line, int p_length);
	bool parse_header_line(const char *p_line, int p_length);

public:
	// Feeds received bytes; returns the state once it is decided. Bytes after
	// the head are ignored.
	State feed(const uint8_t *p_data, int p_length);
	State get_state() const { return state; }
	const String &get_method() const { return method; }
	const String &get_path() const { return path; }
	void reset();
};

// What the endpoint reports, read between frames.
struct HealthView {
	bool healthy = true;
	const char *reason = "ok"; // The body of /healthz.
	ServerFigures (*gather)() = nullptr; // For /metrics; called only when asked.
};

class HealthServer {
public:
	static constexpr int MAX_CONNECTIONS = 16;
	static constexpr uint64_t REQUEST_TIMEOUT_USEC = 5000000;

private:
	struct Connection {
		Ref<StreamPeerTCP> peer;
		uint64_t accepted_usec = 0;
		HttpRequestParser *parser = nullptr;
		CharString response;
		int sent = 0;
		bool answering = false;
	};
	Ref<TCPServer> server;
	Vector<Connection *> connections;
	uint64_t requests_answered = 0;

	void answer(Connection &r_connection, const HealthView &p_view);
	// False once the connection is finished and can go.
	bool service(Connection &r_connection, const HealthView &p_view, uint64_t p_now_usec);

public:
	// The complete response for a parsed request: status line, headers, body.
	static CharString respond(const HttpRequestParser &p_request, const HealthView &p_view);

	[[nodiscard]] Error listen(uint16_t p_port, const IPAddress &p_bind_address);
	uint16_t get_local_port() const;
	void poll(const HealthView &p_view, uint64_t p_now_usec);
	int get_connection_count() const { return connections.size(); }
	uint64_t get_requests_answered() const { return requests_answered; }
	void stop();

	HealthServer();
	~HealthServer();
};
