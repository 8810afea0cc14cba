// JsonLogger: the structured log form (--log-format json). It wraps another
// logger and hands it one JSON object per line instead of text:
//   {"time":"2027-01-02T03:04:05.678Z","level":"info","text":"..."}
// and for error reports also "file", "line", "function" and "condition".
// Printed text is cut at newlines; a line printed in pieces becomes one
// object once its newline arrives (or when the logger goes away).
#pragma once

#include "core/log/logger.h"

// A growing byte buffer for building log lines; an allocation failure
// leaves it marked failed, and the line is dropped.
struct LogLineBuffer {
	char *data = nullptr;
	int length = 0;
	int capacity = 0;
	bool failed = false;

	void append(const char *p_bytes, int p_length);
	void append(const char *p_text);
	void clear() {
		length = 0;
		failed = false;
	}
	~LogLineBuffer();
};

class JsonLogger : public Logger {
	Logger *sink; // Owned.
	BinaryMutex lock;
	// Text printed without its newline yet, for ordinary and error output.
	LogLineBuffer pending[2];
	LogLineBuffer line;

	void emit_line(const char *p_level, const char *p_text, int p_length, bool p_err);
	void write_to_sink(bool p_err);

public:
	// Appends one JSON string (quotes included) holding p_text: quotes,
	// backslashes and control characters escaped, bytes that are not UTF-8
	// replaced by U+FFFD so every line is valid JSON.
	static void append_json_string(LogLineBuffer &r_out, const char *p_text, int p_length);
	// The wall-clock time, "YYYY-MM-DDThh:mm:ss.mmmZ" (UTC).
	static void append_time(LogLineBuffer &r_out);
	static const char *level_name(ErrorType p_type);

	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;

	// Takes ownership of p_sink.
	explicit JsonLogger(Logger *p_sink) : sink(p_sink) {}
	~JsonLogger() override;
};
