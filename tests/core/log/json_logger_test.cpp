// The JSON log form: every line a logger is given becomes one object that a
// JSON parser reads back to the same text, whatever the bytes (quotes,
// control characters, broken UTF-8, '%'), and lines printed in pieces join.
#include "core/io/json.h"
#include "core/log/json_logger.h"
#include "core/os/memory.h"
#include "core/variant/dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what the JSON logger hands on, one string per write.
class CaptureLogger : public Logger {
public:
	std::vector<std::string> *writes;
	std::vector<bool> *err_flags;
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0))) {
		va_list copy;
		va_copy(copy, p_list);
		const int len = vsnprintf(nullptr, 0, p_format, copy);
		va_end(copy);
		std::string text(len, '\0');
		vsnprintf(text.data(), len + 1, p_format, p_list);
		writes->push_back(text);
		err_flags->push_back(p_err);
	}
	CaptureLogger(std::vector<std::string> *p_writes, std::vector<bool> *p_err) : writes(p_writes), err_flags(p_err) {}
};

struct Fixture {
	std::vector<std::string> writes;
	std::vector<bool> err;
	JsonLogger *logger = znew(JsonLogger(znew(CaptureLogger(&writes, &err))));
	~Fixture() {
		if (logger) {
			zdelete(logger);
		}
	}
	void close() {
		zdelete(logger);
		logger = nullptr;
	}
	// Each write is one line: an object followed by exactly one newline.
	Dictionary object(size_t p_index) {
		EXPECT_LT(p_index, writes.size());
		if (p_index >= writes.size()) {
			return Dictionary();
		}
		const std::string &w = writes[p_index];
		EXPECT_EQ(w.find('\n'), w.size() - 1) << w;
		Variant parsed;
		String err_text;
		int err_line = 0;
		EXPECT_EQ(JSON::parse(String::utf8(w.c_str()), parsed, err_text, err_line), OK) << w;
		EXPECT_EQ(parsed.get_type(), Variant::DICTIONARY) << w;
		return parsed;
	}
};

TEST(JsonLoggerTest, EveryLineParsesBackToItsText) {
	struct Case {
		const char *printed;
		const char *text; // As the parser reads it back (UTF-8).
	};
	const Case cases[] = {
		{ "plain\n", "plain" },
		{ "quote \" and backslash \\\n", "quote \" and backslash \\" },
		{ "tab\there\x01\x1f\x7f\n", "tab\there\x01\x1f\x7f" },
		{ "100% done\n", "100% done" },
		{ "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae\n", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae" },
		// A lone continuation byte, a truncated sequence, an overlong slash, a surrogate.
		{ "a\x80z \xe2\x82 \xc0\xaf \xed\xa0\x80\n", "a\xef\xbf\xbdz \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
		{ "\n", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.printed);
		Fixture f;
		f.logger->logf("%s", c.printed);
		ASSERT_EQ(f.writes.size(), 1u);
		Dictionary d = f.object(0);
		EXPECT_EQ(String(d["text"]), String::utf8(c.text));
		EXPECT_EQ(String(d["level"]), "info");
		EXPECT_EQ(String(d["time"]).length(), 24); // 2027-01-02T03:04:05.678Z
	}
}

TEST(JsonLoggerTest, PiecesJoinAndSeveralLinesSplit) {
	Fixture f;
	f.logger->logf("%s", "start ");
	f.logger->logf("%d%%", 50);
	EXPECT_TRUE(f.writes.empty());
	f.logger->logf("\nsecond\nthird");
	f.logger->logf_error("oops\n");
	ASSERT_EQ(f.writes.size(), 3u);
	EXPECT_EQ(String(f.object(0)["text"]), "start 50%");
	EXPECT_EQ(String(f.object(1)["text"]), "second");
	EXPECT_EQ(String(f.object(2)["text"]), "oops");
	EXPECT_EQ(String(f.object(2)["level"]), "error");
	EXPECT_TRUE(f.err[2]);
	// A line never ended is written when the logger goes.
	f.close();
	ASSERT_EQ(f.writes.size(), 4u);
	EXPECT_EQ(String(f.object(3)["text"]), "third");

	// A line longer than the formatting buffer.
	Fixture g;
	std::string longer(5000, 'x');
	g.logger->logf("%s\n", longer.c_str());
	ASSERT_EQ(g.writes.size(), 1u);
	EXPECT_EQ(String(g.object(0)["text"]).length(), 5000);
}

TEST(JsonLoggerTest, ErrorReportsCarryWhereTheyCameFrom) {
	struct Case {
		Logger::ErrorType type;
		const char *rationale;
		const char *level;
		const char *text;
	};
	const Case cases[] = {
		{ Logger::ERR_ERROR, "", "error", "p_x < 0" },
		{ Logger::ERR_WARNING, "careful \"now\"", "warning", "careful \"now\"" },
		{ Logger::ERR_SCRIPT, "bad", "script_error", "bad" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.level);
		Fixture f;
		f.logger->log_error("Node::add_child", "scene/main/node.cpp", 42, "p_x < 0", c.rationale, c.type);
		ASSERT_EQ(f.writes.size(), 1u);
		Dictionary d = f.object(0);
		EXPECT_EQ(String(d["level"]), c.level);
		EXPECT_EQ(String(d["text"]), c.text);
		EXPECT_EQ(String(d["file"]), "scene/main/node.cpp");
		EXPECT_EQ(int(d["line"]), 42);
		EXPECT_EQ(String(d["function"]), "Node::add_child");
		EXPECT_EQ(String(d["condition"]), "p_x < 0");
		EXPECT_TRUE(f.err[0]);
	}
}

} // namespace
