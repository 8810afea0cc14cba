// Loggers. All output goes through one CompositeLogger owned by the OS:
// StdLogger writes standard output (with ANSI colours when it is a terminal),
// file loggers write the generic form. Every logger gets ordinary lines and
// error reports; each decides how to render them.
#pragma once

#include "core/os/mutex.h"
#include "core/typedefs.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

class Logger {
protected:
	bool should_log(bool p_err);
	static bool flush_stdout_on_print;

public:
	enum ErrorType {
		ERR_ERROR,
		ERR_WARNING,
		ERR_SCRIPT,
		ERR_SHADER
	};

	static void set_flush_stdout_on_print(bool value) { flush_stdout_on_print = value; }

	virtual void logv(const char *p_format, va_list p_list, bool p_err) __attribute__((format(printf, 2, 0))) = 0;
	// Generic form: "<kind>: <message or condition>" then
	// "   At: <file>:<line>:<function>() - <condition>".
	virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR);

	void logf(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void logf_error(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

	virtual ~Logger() {}
};

// Standard output. Error reports use the two-line forms
// "%sERROR: %s: %s%s%s" / "%s   At: %s:%i.%s"; the escape slots are empty
// unless standard output is a terminal.
class StdLogger : public Logger {
public:
	// Tells whether standard output is a terminal. The platform layer installs
	// it (drivers/unix asks the terminal driver); without one, output is plain.
	typedef bool (*TerminalCheck)();
	static void set_terminal_check(TerminalCheck p_check) { terminal_check = p_check; }

private:
	static TerminalCheck terminal_check;
	// Decided at the first report rather than at construction: the OS builds
	// its StdLogger before the platform part of it has installed the check.
	enum ColorMode : uint8_t {
		COLORS_UNDECIDED,
		COLORS_ON,
		COLORS_OFF
	};
	std::atomic<ColorMode> colors{ COLORS_UNDECIDED };

public:
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
	// Overrides the terminal check (tests use it to see the coloured form).
	void set_use_colors(bool p_enable) { colors = p_enable ? COLORS_ON : COLORS_OFF; }
	bool is_using_colors();
};

class CompositeLogger : public Logger {
	Vector<Logger *> loggers;

public:
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
	// Takes ownership of p_logger.
	void add_logger(Logger *p_logger);
	int get_logger_count() const { return loggers.size(); }

	explicit CompositeLogger(const Vector<Logger *> &p_loggers);
	~CompositeLogger() override;
};

class FileAccess;

// The log file. At start-up an existing log is copied to a time-stamped
// backup beside it ("log-2026-12-20-18-04-59.txt") and the oldest backups are
// removed so that at most max_files - 1 remain; then the log starts afresh.
// Lines are flushed as they are written, so a crash loses nothing logged.
class RotatedFileLogger : public Logger {
	String base_path;
	int max_files;
	FileAccess *file = nullptr;
	BinaryMutex lock; // Any thread may log.

	String get_log_extension() const;
	void clear_old_backups();
	void rotate_file();

public:
	bool is_backup_name(const String &p_file) const;

private:

public:
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	bool is_open() const { return file != nullptr; }

	explicit RotatedFileLogger(const String &p_base_path, int p_max_files = 10);
	~RotatedFileLogger() override;
};

// Writes ordinary lines and the generic error form to an open stdio stream
// (used by tests and by the rotating file logger).
class StreamLogger : public Logger {
	FILE *stream;
	bool owns;

public:
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	StreamLogger(FILE *p_stream, bool p_owns) : stream(p_stream), owns(p_owns) {}
	~StreamLogger() override;
};
