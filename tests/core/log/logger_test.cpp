// The report texts of the condition checks and how each logger renders them:
// standard output with and without terminal colours, and the generic form
// of log files; error handlers see every report.
#include "core/error/error_macros.h"
#include "core/log/logger.h"
#include "core/os/memory.h"
#include "tests/core/stdout_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Checks the texts that failed condition checks report, and how StdLogger and StreamLogger print a
// report. A registered handler copies each report into a HandlerRecord while capture_stdout
// collects what the same call prints, so both can be compared. The small failing functions exist
// because the report texts quote the names of their parameters and locals. The handler and its
// record live on the test's stack and are registered by address, so removal has to come before the
// test returns.
struct HandlerRecord {
	std::string function, error, message;
	ErrorHandlerType type = ERR_HANDLER_ERROR;
	int calls = 0;
};

// Copies the texts into strings, so they can still be read after the reporting call has returned.
// File and line are left unnamed and are not recorded.
void record_handler(void *p_ud, const char *p_function, const char *, int, const char *p_error, const char *p_message, ErrorHandlerType p_type) {
	HandlerRecord *r = (HandlerRecord *)p_ud;
	r->function = p_function;
	r->error = p_error;
	r->message = p_message;
	r->type = p_type;
	r->calls++;
}

int fail_cond_v(int p_value) {
	FAIL_COND_V(p_value > 3, -1);
	return p_value;
}

// count is a named variable because the report prints its name and value. Unlike in fail_cond_v,
// the returned value does not appear in the text.
int fail_index_v(int p_index) {
	int count = 2;
	FAIL_INDEX_V(p_index, count, 0);
	return 1;
}

void fail_null(const char *p_child) {
	FAIL_NULL(p_child);
}

// No return statement follows the macro, so the macro itself has to leave the function with the
// error value.
int fail_v_msg() {
	FAIL_V_MSG(ERR_BUG, "custom text");
}

TEST(LoggerTest, ConditionReportsCarryTheirFixedTexts) {
	HandlerRecord rec;
	ErrorHandlerList handler;
	handler.errfunc = record_handler;
	handler.userdata = &rec;
	add_error_handler(&handler);

	struct Case {
		std::function<void()> run;
		const char *error;
		const char *message;
	};
	const Case cases[] = {
		{ [] { fail_cond_v(4); }, "Condition \"p_value > 3\" is true. Returned: -1", "" },
		{ [] { fail_index_v(5); }, "Index p_index = 5 is out of bounds (count = 2).", "" },
		{ [] { fail_null(nullptr); }, "Parameter \"p_child\" is null.", "" },
		{ [] { fail_v_msg(); }, "Method failed. Returning: ERR_BUG", "custom text" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.error);
		int before = rec.calls;
		std::string out = capture_stdout(c.run);
		EXPECT_EQ(rec.calls, before + 1);
		EXPECT_EQ(rec.error, c.error);
		EXPECT_EQ(rec.message, c.message);
		// Without a terminal the escape slots are empty.
		std::string shown = *c.message ? c.message : c.error;
		// Only the first line is compared, since the source position printed after it would shift
		// with edits to this file.
		EXPECT_EQ(out.substr(0, out.find('\n')), "ERROR: " + rec.function + ": " + shown);
		EXPECT_EQ(out.find("\x1b"), std::string::npos);
	}
	remove_error_handler(&handler);
	// The four cases brought calls to 4, and a handler still attached would make it 5.
	capture_stdout([] { fail_null(nullptr); });
	EXPECT_EQ(rec.calls, 4); // Removed handlers see nothing more.
}

TEST(LoggerTest, StandardOutputFormsPerKind) {
	struct Case {
		Logger::ErrorType type;
		const char *plain;
		const char *colour_prefix;
	};
	const Case cases[] = {
		{ Logger::ERR_ERROR, "ERROR: fn: msg\n   At: file.cpp:7.\n", "\x1b[1;31m" },
		{ Logger::ERR_WARNING, "WARNING: fn: msg\n   At: file.cpp:7.\n", "\x1b[1;33m" },
		{ Logger::ERR_SCRIPT, "SCRIPT ERROR: fn: msg\n   At: file.cpp:7.\n", "\x1b[1;35m" },
		{ Logger::ERR_SHADER, "SHADER ERROR: fn: msg\n   At: file.cpp:7.\n", "\x1b[1;36m" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.plain);
		StdLogger logger;
		logger.set_use_colors(false);
		EXPECT_EQ(capture_stdout([&] { logger.log_error("fn", "file.cpp", 7, "cond", "msg", c.type); }), c.plain);
		logger.set_use_colors(true);
		std::string coloured = capture_stdout([&] { logger.log_error("fn", "file.cpp", 7, "cond", "msg", c.type); });
		// A search limited to position 0 makes this a "starts with" test.
		EXPECT_EQ(coloured.rfind(c.colour_prefix, 0), 0u) << coloured;
		EXPECT_NE(coloured.find("\x1b[0m\n"), std::string::npos);
	}
}

TEST(LoggerTest, FilesGetTheGenericForm) {
	char path[] = "/tmp/zv_logfile_XXXXXX";
	int fd = mkstemp(path);
	// mkstemp only reserves a unique name here, and fopen opens the file again by path.
	close(fd);
	{
		// The block ends the logger before the file is read back, so buffered lines have to be
		// written by then.
		StreamLogger logger(fopen(path, "w"), true);
		logger.log_error("fn", "file.cpp", 7, "Condition \"x\" is true.", "", Logger::ERR_ERROR);
		logger.log_error("fn", "file.cpp", 8, "cond", "a message", Logger::ERR_WARNING);
		logger.logf("plain line %d\n", 3);
	}
	FILE *f = fopen(path, "r");
	char buf[1024] = {};
	size_t n = fread(buf, 1, sizeof(buf) - 1, f);
	fclose(f);
	unlink(path);
	EXPECT_EQ(std::string(buf, n),
			"**ERROR**: Condition \"x\" is true.\n"
			"   At: file.cpp:7:fn() - Condition \"x\" is true.\n"
			"**WARNING**: a message\n"
			"   At: file.cpp:8:fn() - cond\n"
			"plain line 3\n");
}

} // namespace
