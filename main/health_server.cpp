/*
 * Parses small HTTP requests and answers them over non-blocking sockets, a step per poll. poll()
 * accepts connections and hands each to service(), which feeds received bytes to the connection's
 * parser until it reports DONE or BAD, has respond() build the whole answer, and then writes it in
 * as many pieces as the socket takes. When service() returns false, poll() closes and frees the
 * connection. The parser is strict: whatever it does not recognise becomes BAD, and respond()
 * turns that into a 400.
 */
#include "main/health_server.h"

#include "core/error/error_macros.h"
#include "core/os/memory.h"

#include <cstring>

// tchar from the HTTP grammar: the characters of methods and header names.
static bool is_token_char(char c) {
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
		return true;
	}
	// strchr also finds the terminating zero of its string, so without the first test a NUL byte
	// would count as a token character.
	return c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Only p_a is folded to lower case; p_b must already be lower case or it never matches.
static bool equals_ignoring_case(const char *p_a, int p_length, const char *p_b) {
	if ((int)strlen(p_b) != p_length) {
		return false;
	}
	for (int i = 0; i < p_length; i++) {
		char a = p_a[i];
		if (a >= 'A' && a <= 'Z') {
			a = a - 'A' + 'a';
		}
		if (a != p_b[i]) {
			return false;
		}
	}
	return true;
}

void HttpRequestParser::reset() {
	length = 0;
	state = NEED_MORE;
	method = String();
	path = String();
}

// Once the state is DONE or BAD, further bytes change nothing until reset().
HttpRequestParser::State HttpRequestParser::feed(const uint8_t *p_data, int p_length) {
	if (state != NEED_MORE || p_length <= 0) {
		return state;
	}
	// The head ends at the first empty line; look for it only from just
	// before the new bytes, so feeding byte by byte stays linear.
	const int scan_from = MAX(length - 3, 0);
	// Clipped to the room left, so the copy cannot overrun the buffer: with 8000 bytes held and
	// 500 arriving, 192 are taken.
	const int take = MIN(p_length, MAX_REQUEST - length);
	memcpy(head + length, p_data, take);
	length += take;
	for (int i = scan_from; i < length; i++) {
		if (head[i] != '\n') {
			continue;
		}
		// "\n\n" or "\n\r\n" closes the head.
		if (i >= 1 && head[i - 1] == '\n') {
			return state = parse_head(i + 1);
		}
		if (i >= 2 && head[i - 1] == '\r' && head[i - 2] == '\n') {
			return state = parse_head(i + 1);
		}
	}
	// Reached only when the scan found no end, so a head that closes exactly at byte 8192 is still
	// parsed.
	if (length >= MAX_REQUEST || take < p_length) {
		state = BAD; // Too long without its end.
	}
	return state;
}

// request-line -> method SP request-target SP HTTP-version
bool HttpRequestParser::parse_request_line(const char *p_line, int p_length) {
	// Exactly two spaces are allowed. "GET /healthz?x=1 HTTP/1.1" gives sp1 = 3 and sp2 = 16; the
	// '?' at 12 sets path_end, so the path is the 8 characters of "/healthz".
	int sp1 = -1;
	int sp2 = -1;
	for (int i = 0; i < p_length; i++) {
		if (p_line[i] != ' ') {
			continue;
		}
		if (sp1 < 0) {
			sp1 = i;
		} else if (sp2 < 0) {
			sp2 = i;
		} else {
			return false;
		}
	}
	// Refuses an empty method or an empty target; a missing second space leaves sp2 at -1 and
	// fails here too.
	if (sp1 <= 0 || sp2 <= sp1 + 1) {
		return false;
	}
	for (int i = 0; i < sp1; i++) {
		if (!is_token_char(p_line[i])) {
			return false;
		}
	}
	if (p_line[sp1 + 1] != '/') {
		return false; // Only origin-form targets.
	}
	int path_end = sp2;
	for (int i = sp1 + 1; i < sp2; i++) {
		const unsigned char c = (unsigned char)p_line[i];
		if (c <= 0x20 || c >= 0x7F) {
			return false;
		}
		// Only the first '?' or '#' cuts the path, but the loop goes on so that the query is
		// checked for bad bytes as well.
		if ((c == '?' || c == '#') && path_end == sp2) {
			path_end = i;
		}
	}
	const char *version = p_line + sp2 + 1;
	const int version_length = p_length - sp2 - 1;
	if (version_length != 8 || (memcmp(version, "HTTP/1.1", 8) != 0 && memcmp(version, "HTTP/1.0", 8) != 0)) {
		return false;
	}
	// Assigned only after every check of the line has passed; a refused request line leaves both
	// fields as they were.
	method = String::utf8(p_line, sp1);
	path = String::utf8(p_line + sp1 + 1, path_end - sp1 - 1);
	return true;
}

// header-field -> field-name ":" OWS field-value OWS
bool HttpRequestParser::parse_header_line(const char *p_line, int p_length) {
	int colon = -1;
	for (int i = 0; i < p_length; i++) {
		if (p_line[i] == ':') {
			colon = i;
			break;
		}
		if (!is_token_char(p_line[i])) {
			return false; // Also refuses folded lines, which start with white space.
		}
	}
	// No colon at all, or a line that starts with one and so has no name.
	if (colon <= 0) {
		return false;
	}
	const char *value = p_line + colon + 1;
	int value_length = p_length - colon - 1;
	for (int i = 0; i < value_length; i++) {
		const unsigned char c = (unsigned char)value[i];
		// Control characters are refused except the tab; bytes from 0x80 up pass.
		if ((c < 0x20 && c != '\t') || c == 0x7F) {
			return false;
		}
	}
	while (value_length > 0 && (*value == ' ' || *value == '\t')) {
		value++;
		value_length--;
	}
	while (value_length > 0 && (value[value_length - 1] == ' ' || value[value_length - 1] == '\t')) {
		value_length--;
	}
	// A body would need its own framing, so any transfer coding is refused whatever its value.
	if (equals_ignoring_case(p_line, colon, "transfer-encoding")) {
		return false;
	}
	if (equals_ignoring_case(p_line, colon, "content-length")) {
		// Compared as text after trimming: "0" passes, while "00" and an empty value do not.
		return value_length == 1 && value[0] == '0';
	}
	return true;
}

// Splits the head into lines, the first being the request line. p_end lies just after the empty
// line that feed() found, so the loop normally ends there with DONE. Lines may end in "\r\n" or a
// bare "\n".
HttpRequestParser::State HttpRequestParser::parse_head(int p_end) {
	int line_start = 0;
	bool first = true;
	for (int i = 0; i < p_end; i++) {
		if (head[i] != '\n') {
			continue;
		}
		int line_length = i - line_start;
		if (line_length > 0 && head[i - 1] == '\r') {
			line_length--;
		}
		const char *line = head + line_start;
		line_start = i + 1;
		if (line_length == 0) {
			// An empty line before any request line means there is no request.
			return first ? BAD : DONE;
		}
		// One '\r' before the newline has been taken off already; another one inside the line, or
		// a NUL, makes the head bad.
		if (memchr(line, '\r', line_length) || memchr(line, '\0', line_length)) {
			return BAD;
		}
		const bool ok = first ? parse_request_line(line, line_length) : parse_header_line(line, line_length);
		if (!ok) {
			return BAD;
		}
		first = false;
	}
	return BAD;
}

// Content-Length gives the size of the body even when p_head_only leaves it out, so HEAD reports
// the same headers as GET.
static CharString make_response(int p_status, const char *p_reason, const char *p_content_type, const CharString &p_body, bool p_head_only) {
	char head[256];
	const int body_length = p_body.length();
	snprintf(head, sizeof(head), "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n",
			p_status, p_reason, p_content_type, body_length);
	String out = String(head);
	CharString result = out.utf8();
	if (!p_head_only && body_length > 0) {
		const int head_length = result.length();
		// One byte more than head and body, for the terminating zero that length() does not count.
		if (result.resize(head_length + body_length + 1) != OK) {
			return result;
		}
		memcpy(result.ptrw() + head_length, p_body.get_data(), body_length);
		result.ptrw()[head_length + body_length] = '\0';
	}
	return result;
}

static CharString text_body(const char *p_text) {
	return String(p_text).utf8();
}

// Works from its arguments alone and touches no socket. The checks run from the request's form to
// its method to its path, so a POST to an unknown path gets 405, not 404.
CharString HealthServer::respond(const HttpRequestParser &p_request, const HealthView &p_view) {
	static const char *const plain = "text/plain; charset=utf-8";
	if (p_request.get_state() != HttpRequestParser::DONE) {
		return make_response(400, "Bad Request", plain, text_body("bad request\n"), false);
	}
	const String &method = p_request.get_method();
	const bool head_only = method == "HEAD";
	if (method != "GET" && !head_only) {
		return make_response(405, "Method Not Allowed", plain, text_body("only GET and HEAD\n"), false);
	}
	const String &path = p_request.get_path();
	if (path == "/healthz") {
		const CharString body = (String(p_view.reason) + "\n").utf8();
		return p_view.healthy ? make_response(200, "OK", plain, body, head_only)
							  : make_response(503, "Service Unavailable", plain, body, head_only);
	}
	if (path == "/metrics") {
		// The figures are gathered only for this path; a view without a gather function reports
		// default ones.
		const ServerFigures figures = p_view.gather ? p_view.gather() : ServerFigures();
		return make_response(200, "OK", "text/plain; version=0.0.4; charset=utf-8", figures.to_prometheus().utf8(), head_only);
	}
	return make_response(404, "Not Found", plain, text_body("not found\n"), head_only);
}

HealthServer::HealthServer() {
	server.instance();
}

HealthServer::~HealthServer() {
	stop();
}

Error HealthServer::listen(uint16_t p_port, const IPAddress &p_bind_address) {
	return server->listen(p_port, p_bind_address);
}

uint16_t HealthServer::get_local_port() const {
	return server->get_local_port();
}

// From here on service() stops reading from the connection and only writes.
void HealthServer::answer(Connection &r_connection, const HealthView &p_view) {
	r_connection.response = respond(*r_connection.parser, p_view);
	r_connection.sent = 0;
	r_connection.answering = true;
	requests_answered++;
}

bool HealthServer::service(Connection &r_connection, const HealthView &p_view, uint64_t p_now_usec) {
	StreamPeerTCP *peer = r_connection.peer.ptr();
	if (peer->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		return false;
	}
	// accepted_usec is never renewed, so the limit covers reading the request and writing the
	// answer together, and a client sending a byte at a time cannot hold its slot longer.
	if (p_now_usec - r_connection.accepted_usec > REQUEST_TIMEOUT_USEC) {
		return false;
	}
	if (!r_connection.answering) {
		// One read per poll, at most what a request may hold.
		uint8_t buffer[2048];
		int received = 0;
		if (peer->get_partial_data(buffer, sizeof(buffer), received) != OK) {
			return false;
		}
		if (r_connection.parser->feed(buffer, received) == HttpRequestParser::NEED_MORE) {
			// Asked again after the read, so a connection that dropped meanwhile goes now and not
			// at the next poll.
			return peer->get_status() == StreamPeerTCP::STATUS_CONNECTED;
		}
		answer(r_connection, p_view);
	}
	// A full socket buffer may take only part. If 300 of 1000 bytes go out, `sent` is 300 and the
	// next poll continues from there.
	const int left = r_connection.response.length() - r_connection.sent;
	int sent = 0;
	if (left > 0 && peer->put_partial_data((const uint8_t *)r_connection.response.get_data() + r_connection.sent, left, sent) != OK) {
		return false;
	}
	r_connection.sent += sent;
	return r_connection.sent < r_connection.response.length();
}

// Closing a socket with unread bytes makes the system reset the connection,
// which can destroy the answer before the client reads it (a request refused
// for its size leaves the rest of it unread). What has already arrived is
// read and dropped first, within a bound.
static void close_connection(StreamPeerTCP *p_peer) {
	uint8_t sink[4096];
	// At most 16 reads of 4096 bytes, 65536 in all, so a client that keeps sending cannot hold up
	// the frame.
	for (int i = 0; i < 16 && p_peer->get_status() == StreamPeerTCP::STATUS_CONNECTED; i++) {
		int received = 0;
		if (p_peer->get_partial_data(sink, sizeof(sink), received) != OK || received == 0) {
			break;
		}
	}
	p_peer->disconnect_from_host();
}

void HealthServer::poll(const HealthView &p_view, uint64_t p_now_usec) {
	if (!server->is_listening()) {
		return;
	}
	// Beyond the limit, new connections wait in the system's queue.
	while (connections.size() < MAX_CONNECTIONS && server->is_connection_available()) {
		Ref<StreamPeerTCP> peer = server->take_connection();
		if (peer.is_null()) {
			break;
		}
		Connection *c = znew(Connection);
		c->peer = peer;
		c->accepted_usec = p_now_usec;
		c->parser = znew(HttpRequestParser);
		connections.push_back(c);
	}
	// Backwards, so that remove_at(i) moves only entries already visited. Connections accepted
	// just above are served in this same poll.
	for (int i = connections.size() - 1; i >= 0; i--) {
		Connection *c = connections[i];
		if (service(*c, p_view, p_now_usec)) {
			continue;
		}
		close_connection(c->peer.ptr());
		// The parser is a raw pointer owned by the connection, which has no destructor to free it.
		zdelete(c->parser);
		zdelete(c);
		connections.remove_at(i);
	}
}

// Drops connections at once, including answers only partly written. The destructor calls it too;
// after an earlier stop() the list is empty.
void HealthServer::stop() {
	for (int i = 0; i < connections.size(); i++) {
		connections[i]->peer->disconnect_from_host();
		zdelete(connections[i]->parser);
		zdelete(connections[i]);
	}
	connections.clear();
	if (server.is_valid()) {
		server->stop();
	}
}
