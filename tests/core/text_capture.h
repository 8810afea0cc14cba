// Test helpers: collect the condition reports and the printed lines that an
// operation produces, through the engine's own handler lists.
#pragma once

#include "core/error/error_macros.h"
#include "core/log/print_string.h"

#include <string>
#include <vector>

class ErrorCapture {
	ErrorHandlerList handler;

	static void on_error(void *p_self, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
		((ErrorCapture *)p_self)->errors.push_back(p_error);
	}

public:
	std::vector<std::string> errors;

	ErrorCapture() {
		handler.errfunc = &ErrorCapture::on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorCapture() { remove_error_handler(&handler); }
};

class PrintCapture {
	PrintHandlerList handler;

	static void on_print(void *p_self, const String &p_line, bool) {
		((PrintCapture *)p_self)->lines.push_back(p_line.utf8().get_data());
	}

public:
	std::vector<std::string> lines;

	PrintCapture() {
		handler.printfunc = &PrintCapture::on_print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

#include <ostream>

// Readable gtest output for engine strings.
inline std::string std_str(const String &p_str) {
	return p_str.utf8().get_data();
}
inline void PrintTo(const String &p_str, std::ostream *p_os) {
	*p_os << '"' << p_str.utf8().get_data() << '"';
}
