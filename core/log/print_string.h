// Printing of ordinary lines: standard output through the OS (which honours
// quiet mode and copies lines to the log file), or straight to the standard
// streams before the OS exists. Registered print handlers (the remote
// debugger's) see every line as well.
#pragma once

#include "core/string/string.h"

typedef void (*PrintHandlerFunc)(void *p_userdata, const String &p_string, bool p_error);

struct PrintHandlerList {
	PrintHandlerFunc printfunc = nullptr;
	void *userdata = nullptr;
	PrintHandlerList *next = nullptr;
};

void add_print_handler(PrintHandlerList *p_handler);
void remove_print_handler(PrintHandlerList *p_handler);

// One line on standard output.
void print_line(const String &p_string);
// One line on standard output, only in verbose mode.
void print_verbose(const String &p_string);
// One line on the error output.
void print_error(const String &p_string);
bool is_print_verbose_enabled();
