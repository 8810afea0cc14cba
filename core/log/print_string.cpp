/*
 * Sends each line to the OS, or to the stdio streams while no OS exists, and then to the
 * registered handlers. Those form a linked list built from the callers' own nodes, so a node must
 * stay alive until it is removed.
 */
#include "core/log/print_string.h"

#include "core/os/mutex.h"
#include "core/os/os.h"

#include <cstdio>

static PrintHandlerList *print_handler_list = nullptr;

void add_print_handler(PrintHandlerList *p_handler) {
	MutexLock lock(global_lock());
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
}

void remove_print_handler(PrintHandlerList *p_handler) {
	MutexLock lock(global_lock());
	// link points at whichever pointer leads to the current node, so the head needs no special
	// case; an unregistered handler leaves the list untouched.
	PrintHandlerList **link = &print_handler_list;
	while (*link) {
		if (*link == p_handler) {
			*link = p_handler->next;
			p_handler->next = nullptr;
			return;
		}
		link = &(*link)->next;
	}
}

static void call_print_handlers(const String &p_string, bool p_error) {
	// Held through the callbacks, so no other thread can unlink a node mid-walk.
	MutexLock lock(global_lock());
	for (PrintHandlerList *l = print_handler_list; l; l = l->next) {
		l->printfunc(l->userdata, p_string, p_error);
	}
}

void print_line(const String &p_string) {
	CharString utf8 = p_string.utf8();
	OS *os = OS::get_singleton();
	if (os) {
		os->print("%s\n", utf8.get_data());
	} else {
		fprintf(stdout, "%s\n", utf8.get_data());
		fflush(stdout);
	}
	call_print_handlers(p_string, false);
}

bool is_print_verbose_enabled() {
	OS *os = OS::get_singleton();
	return os && os->is_stdout_verbose();
}

void print_verbose(const String &p_string) {
	if (is_print_verbose_enabled()) {
		print_line(p_string);
	}
}

void print_error(const String &p_string) {
	CharString utf8 = p_string.utf8();
	OS *os = OS::get_singleton();
	if (os) {
		os->printerr("%s\n", utf8.get_data());
	} else {
		fprintf(stderr, "%s\n", utf8.get_data());
		fflush(stderr);
	}
	call_print_handlers(p_string, true);
}
