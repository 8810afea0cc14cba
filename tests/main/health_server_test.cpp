// The health endpoint's pieces that need no socket: the request parser on
// good, bad and oversized heads (fed whole and byte by byte), the responses
// it leads to, and the frame-time window behind the quantiles.
#include "main/health_server.h"
#include "main/server_figures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Resets the parser first, so one instance can serve many cases. Fed whole, the result is what
// feed() returns; fed byte by byte, it is the state left once the text ends or a byte settles the
// verdict.
HttpRequestParser::State parse(HttpRequestParser &r_parser, const std::string &p_text, bool p_bytewise) {
	r_parser.reset();
	if (!p_bytewise) {
		return r_parser.feed((const uint8_t *)p_text.data(), (int)p_text.size());
	}
	for (char c : p_text) {
		// Anything but NEED_MORE is final, so the rest of the text is not fed. A head refused at
		// its Content-Length never has its body bytes offered here.
		if (r_parser.feed((const uint8_t *)&c, 1) != HttpRequestParser::NEED_MORE) {
			break;
		}
	}
	return r_parser.get_state();
}

TEST(HealthServerTest, RequestHeadsParseOrAreRefused) {
	using S = HttpRequestParser::State;
	struct Case {
		const char *text;
		S state;
		const char *method;
		const char *path;
	};
	// A DONE state only means the head is well formed: POST parses here and is turned down later
	// by respond(). The query is cut from the path, so "/metrics?x=1" gives "/metrics". Bare "\n"
	// line ends pass, and a Content-Length of 0 is accepted while 5 is refused.
	const Case cases[] = {
		{ "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", HttpRequestParser::DONE, "GET", "/healthz" },
		{ "GET /metrics?x=1 HTTP/1.0\n\n", HttpRequestParser::DONE, "GET", "/metrics" },
		{ "HEAD / HTTP/1.1\r\nContent-Length: 0\r\nX-Empty:\r\n\r\n", HttpRequestParser::DONE, "HEAD", "/" },
		{ "POST /healthz HTTP/1.1\r\n\r\n", HttpRequestParser::DONE, "POST", "/healthz" },
		{ "GET /healthz HTTP/1.1\r\nHost: x\r\n", HttpRequestParser::NEED_MORE, "", "" },
		{ "\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET  /healthz HTTP/1.1\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET healthz HTTP/1.1\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET http://a/healthz HTTP/1.1\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET /healthz HTTP/2.0\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET /healthz\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "G(T /healthz HTTP/1.1\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET /a\x7f HTTP/1.1\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET / HTTP/1.1\r\nNoColon\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", HttpRequestParser::BAD, "", "" },
		{ "GET / HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n", HttpRequestParser::BAD, "", "" },
		{ "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", HttpRequestParser::BAD, "", "" },
	};
	HttpRequestParser parser;
	for (const Case &c : cases) {
		for (bool bytewise : { false, true }) {
			SCOPED_TRACE(std::string(c.text) + (bytewise ? " (byte by byte)" : ""));
			EXPECT_EQ(parse(parser, c.text, bytewise), c.state);
			// The empty method and path in the other rows are placeholders and are not compared.
			if (c.state == HttpRequestParser::DONE) {
				EXPECT_EQ(parser.get_method(), c.method);
				EXPECT_EQ(parser.get_path(), c.path);
			}
		}
	}
}

TEST(HealthServerTest, HeadsAreBoundedInSize) {
	HttpRequestParser parser;
	std::string head = "GET / HTTP/1.1\r\nX: ";
	// The 19 characters already in head put the total at MAX_REQUEST + 19, with no line end after
	// the header value, so only the size limit can refuse it.
	head += std::string(HttpRequestParser::MAX_REQUEST, 'a');
	for (bool bytewise : { false, true }) {
		EXPECT_EQ(parse(parser, head, bytewise), HttpRequestParser::BAD);
	}
	// The largest head that fits is read.
	std::string fits = "GET / HTTP/1.1\r\nX: ";
	// The filler leaves room for the 19 characters before it and the 4 of the closing "\r\n\r\n",
	// which makes the total exactly MAX_REQUEST.
	fits += std::string(HttpRequestParser::MAX_REQUEST - fits.size() - 4, 'a') + "\r\n\r\n";
	ASSERT_EQ(fits.size(), (size_t)HttpRequestParser::MAX_REQUEST);
	EXPECT_EQ(parse(parser, fits, false), HttpRequestParser::DONE);
}

std::string status_line(const CharString &p_response) {
	std::string text(p_response.get_data());
	return text.substr(0, text.find("\r\n"));
}

TEST(HealthServerTest, ResponsesFollowPathMethodAndHealth) {
	struct Case {
		const char *request;
		bool healthy;
		const char *status;
		bool has_body;
	};
	// Health changes the answer of /healthz only: /metrics still gives 200 when unhealthy. A head
	// that fails to parse is passed on to respond() too and gives 400.
	const Case cases[] = {
		{ "GET /healthz HTTP/1.1\r\n\r\n", true, "HTTP/1.1 200 OK", true },
		{ "GET /healthz HTTP/1.1\r\n\r\n", false, "HTTP/1.1 503 Service Unavailable", true },
		{ "HEAD /healthz HTTP/1.1\r\n\r\n", true, "HTTP/1.1 200 OK", false },
		{ "GET /metrics HTTP/1.1\r\n\r\n", false, "HTTP/1.1 200 OK", true },
		{ "GET /other HTTP/1.1\r\n\r\n", true, "HTTP/1.1 404 Not Found", true },
		{ "DELETE /healthz HTTP/1.1\r\n\r\n", true, "HTTP/1.1 405 Method Not Allowed", true },
		{ "nonsense\r\n\r\n", true, "HTTP/1.1 400 Bad Request", true },
	};
	HttpRequestParser parser;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.request);
		(void)parse(parser, c.request, false);
		HealthView view;
		view.healthy = c.healthy;
		// Default figures stand in for a running server, so /metrics has something to print.
		view.gather = []() { return ServerFigures(); };
		const CharString response = HealthServer::respond(parser, view);
		EXPECT_EQ(status_line(response), c.status);
		const std::string text(response.get_data());
		const size_t body_at = text.find("\r\n\r\n") + 4;
		// The 16 skips "Content-Length: " itself; stoul then stops at the line end.
		const size_t length_at = text.find("Content-Length: ") + 16;
		const size_t declared = std::stoul(text.substr(length_at));
		EXPECT_GT(declared, 0u);
		// HEAD must declare a non-zero length yet send no body.
		EXPECT_EQ(text.size() - body_at, c.has_body ? declared : 0u);
		EXPECT_NE(text.find("Connection: close\r\n"), std::string::npos);
	}
}

TEST(HealthServerTest, FrameTimeWindowQuantilesCoverTheLastMinute) {
	// Buckets hold what they claim and are at most 1/8 wide.
	for (uint32_t v : { 0u, 1u, 7u, 8u, 9u, 15u, 16u, 1000u, 6900u, 123456u, 4000000000u, UINT32_MAX }) {
		SCOPED_TRACE(v);
		const uint32_t top = FrameTimeWindow::bucket_top(FrameTimeWindow::bucket_of(v));
		EXPECT_GE(top, v);
		// For 1000 the bucket's top may be at most 1126; the extra 1 leaves room for rounding at
		// small values.
		EXPECT_LE((double)top, v * 1.125 + 1);
		ASSERT_LT(FrameTimeWindow::bucket_of(v), FrameTimeWindow::BUCKETS);
	}

	FrameTimeWindow *w = new FrameTimeWindow();
	const uint64_t t0 = 1000000000;
	// 990 frames of 1 ms and 10 of 50 ms spread over 10 seconds.
	for (int i = 0; i < 1000; i++) {
		// Frames 99, 199 and so on to 999 are the slow ones, the last recorded at t0 + 9.99 s.
		w->record(i % 100 == 99 ? 50000 : 1000, t0 + (uint64_t)i * 10000);
	}
	const uint64_t now = t0 + 10000000;
	EXPECT_EQ(w->count(now), 1000u);
	EXPECT_NEAR(w->quantile_usec(0.5, now), 1000, 125);
	// Exactly 990 of 1000 frames are fast, so 0.99 still falls on 1 ms while 0.995 reaches the
	// slow ones. The tolerances are one eighth of the value, a bucket's width.
	EXPECT_NEAR(w->quantile_usec(0.99, now), 1000, 125);
	EXPECT_NEAR(w->quantile_usec(0.995, now), 50000, 6250);
	// The maximum is expected exactly, not rounded to a bucket.
	EXPECT_EQ(w->max_usec(now), 50000u);
	// A minute after the last of them only newer frames count.
	w->record(2000, t0 + 70000000);
	// The newest old frame is now 60.01 s old, just outside the window.
	EXPECT_EQ(w->count(t0 + 70000000), 1u);
	EXPECT_EQ(w->max_usec(t0 + 70000000), 2000u);
	EXPECT_EQ(w->quantile_usec(0.5, t0 + 70000000), 2000u);
	// The last frame is 130 s old by now, and an empty window gives 0.
	EXPECT_EQ(w->quantile_usec(0.5, t0 + 200000000), 0u);
	delete w;
}

} // namespace
