/*
 * Implements the shared part of the platform object: its registration as singleton, the logger
 * chain, the command line and feature tags. Construction installs a chain with a StdLogger, and
 * output passes through it once the matching stdout or stderr switch allows. The OS owns the chain
 * and deletes it on replacement or destruction.
 */
#include "core/os/os.h"

#include "core/os/memory.h"

OS *OS::singleton = nullptr;

OS::OS() {
	singleton = this;
	Vector<Logger *> loggers;
	loggers.push_back(znew(StdLogger));
	_logger = znew(CompositeLogger(loggers));
}

OS::~OS() {
	zdelete(_logger);
	_logger = nullptr;
	singleton = nullptr;
}

void OS::_set_logger(CompositeLogger *p_logger) {
	if (_logger) {
		zdelete(_logger);
	}
	_logger = p_logger;
}

void OS::add_logger(Logger *p_logger) {
	// The chain can be missing after _set_logger(nullptr); a new one is then built around this
	// logger.
	if (!_logger) {
		Vector<Logger *> loggers;
		loggers.push_back(p_logger);
		_logger = znew(CompositeLogger(loggers));
		return;
	}
	_logger->add_logger(p_logger);
}

void OS::print(const char *p_format, ...) {
	if (!_stdout_enabled || !_logger) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	_logger->logv(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	if (!_stderr_enabled || !_logger) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	_logger->logv(p_format, argp, true);
	va_end(argp);
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, Logger::ErrorType p_type) {
	if (!_stderr_enabled || !_logger) {
		return;
	}
	_logger->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
}

void OS::set_cmdline(const char *p_execpath, const Vector<String> &p_args) {
	_execpath = String::utf8(p_execpath);
	_cmdline = p_args;
}

bool OS::has_feature(const String &p_feature) const {
	// The platform name comes from the derived class; tags must match exactly, including case.
	if (p_feature == get_name()) {
		return true;
	}
	static const char *const features[] = { "release", "standalone", "64", "x86_64", "pc" };
	for (const char *f : features) {
		if (p_feature == f) {
			return true;
		}
	}
	return false;
}
