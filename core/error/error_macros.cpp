/*
 * Turns failed checks into output and ends the process when asked. _err_print_error is the common
 * path: it writes through the OS, or through a fallback logger when there is none, and then calls
 * the handlers in error_handler_list. _err_print_index_error formats its text first and joins the
 * same path. Changes to the list and the walk over it are guarded by global_lock.
 */
#include "core/error/error_macros.h"

#include "core/log/logger.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>

static ErrorHandlerList *error_handler_list = nullptr;
int _err_error_exists_suppress = 0;

void add_error_handler(ErrorHandlerList *p_handler) {
	MutexLock lock(global_lock());
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
}

void remove_error_handler(ErrorHandlerList *p_handler) {
	MutexLock lock(global_lock());
	ErrorHandlerList *prev = nullptr;
	ErrorHandlerList *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				error_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
}

alignas(StdLogger) static unsigned char fallback_storage[sizeof(StdLogger)];

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, ErrorHandlerType p_type) {
	if (_err_error_exists_suppress > 0) {
		return;
	}
	OS *os = OS::get_singleton();
	if (os) {
		os->print_error(p_function, p_file, p_line, p_error, p_message, (Logger::ErrorType)p_type);
	} else {
		// Before the platform exists (and in tests without one) reports go
		// straight to standard output. The logger is never destroyed: reports
		// made by other static destructors at exit still reach it.
		static StdLogger *fallback = new (fallback_storage) StdLogger;
		fallback->log_error(p_function, p_file, p_line, p_error, p_message, (Logger::ErrorType)p_type);
	}

	// Taken after the output is written, so the lock taken here covers the handlers alone.
	MutexLock lock(global_lock());
	for (ErrorHandlerList *l = error_handler_list; l; l = l->next) {
		l->errfunc(l->userdata, p_function, p_file, p_line, p_error, p_message, p_type);
	}
}

// Index 7 against a size of 3 reads "Index i = 7 is out of bounds (n = 3)." when the caller's
// expressions were i and n. snprintf cuts longer text to fit p_size, terminator included.
static void format_index_error(char *r_buf, size_t p_size, int64_t p_index, int64_t p_count, const char *p_index_str, const char *p_size_str, bool p_fatal) {
	snprintf(r_buf, p_size, "%sIndex %s = %" PRId64 " is out of bounds (%s = %" PRId64 ").", p_fatal ? "FATAL: " : "", p_index_str, p_index, p_size_str, p_count);
}

void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const char *p_message, bool p_fatal) {
	char buf[1024];
	format_index_error(buf, sizeof(buf), p_index, p_size, p_index_str, p_size_str, p_fatal);
	_err_print_error(p_function, p_file, p_line, buf, p_message);
}

void _err_trap() {
	// A trap skips the normal exit path that flushes stdio, so buffered output could be lost
	// without these calls.
	fflush(stdout);
	fflush(stderr);
	__builtin_trap();
}
