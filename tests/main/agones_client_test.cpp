// The sidecar client's reading of answers: the status code from a status
// line that may arrive in pieces, and what is not HTTP at all.
#include "main/agones_client.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AgonesClientTest, StatusLinesGiveTheirCode) {
	struct Case {
		const char *response;
		int status;
	};
	const Case cases[] = {
		{ "HTTP/1.1 200 OK\r\n", 200 },
		{ "HTTP/1.0 503 Service Unavailable\r\n", 503 },
		{ "HTTP/1.1 204", 204 },
		{ "", 0 },
		{ "HTTP/1.", 0 },
		{ "HTTP/1.1 20", 0 },
		{ "HTTP/2 200 OK\r\n", -1 },
		{ "HTTP/1.1 2x0 OK\r\n", -1 },
		{ "HTTP/1.1200 OK\r\n", -1 },
		{ "SSH-2.0-x\r\n", -1 },
		{ "H", 0 },
		{ "X", -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.response);
		EXPECT_EQ(AgonesClient::parse_status(c.response, (int)strlen(c.response)), c.status);
	}
}

} // namespace
