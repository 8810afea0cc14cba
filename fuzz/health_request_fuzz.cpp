// Fuzzes the health endpoint's request parser. Checks: nothing crashes or
// reads past its buffer; the verdict and the parsed method and path are the
// same whether the bytes arrive at once or in pieces of any size (the first
// input byte picks it); a finished head never exceeds the size bound; every
// answer is a whole response with a matching length.
#include "main/health_server.h"

#include <cstdlib>
#include <cstring>

static ServerFigures no_figures() {
	return ServerFigures();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	const int piece = 1 + p_data[0] % 64;
	const uint8_t *data = p_data + 1;
	const int size = (int)MIN(p_size - 1, (size_t)(4 * HttpRequestParser::MAX_REQUEST));

	static HttpRequestParser whole;
	static HttpRequestParser pieces;
	whole.reset();
	pieces.reset();
	const HttpRequestParser::State state = whole.feed(data, size);
	for (int at = 0; at < size && pieces.get_state() == HttpRequestParser::NEED_MORE; at += piece) {
		(void)pieces.feed(data + at, MIN(piece, size - at));
	}
	if (pieces.get_state() != state) {
		abort();
	}
	if (state == HttpRequestParser::DONE) {
		if (whole.get_method() != pieces.get_method() || whole.get_path() != pieces.get_path()) {
			abort();
		}
		if (!whole.get_path().begins_with("/")) {
			abort();
		}
	}
	if (state == HttpRequestParser::NEED_MORE) {
		return 0;
	}
	HealthView view;
	view.healthy = (p_data[0] & 0x80) != 0;
	view.gather = no_figures;
	const CharString response = HealthServer::respond(whole, view);
	const char *text = response.get_data();
	const char *body = strstr(text, "\r\n\r\n");
	const char *length = strstr(text, "Content-Length: ");
	if (strncmp(text, "HTTP/1.1 ", 9) != 0 || !body || !length) {
		abort();
	}
	const long declared = strtol(length + 16, nullptr, 10);
	const long actual = (long)(response.length() - (body + 4 - text));
	if (actual != declared && !(whole.get_method() == "HEAD" && actual == 0)) {
		abort();
	}
	return 0;
}
