// Condition checks. Each check that fails logs one report naming the failed
// expression and what was done about it, then returns (or continues/breaks).
// The report texts are fixed: logs, tests and the remote debugger read them.
// The FATAL forms end the process with a trap; they guard states that cannot
// continue, chiefly index errors inside containers.
#pragma once

#include "core/typedefs.h"

// Declares the reporting functions and the macros that wrap them. A check macro tests its argument
// in place and, on failure, passes the enclosing function, file, line and the argument's source
// text to _err_print_error or _err_print_index_error, then leaves by return, continue, break or
// _err_trap. Being macros, they can leave the caller's own function or loop, which a function
// could not. The names show the outcome: a V form returns a value, a MSG form adds a message, a
// CRASH form ends the process and a PRINT form carries on. String is just declared, as references
// need no more.
class String;

// _err_print_error casts these values straight to Logger::ErrorType, so both enums have to keep
// the same kinds at the same values. A kind added here needs its counterpart there.
enum ErrorHandlerType {
	ERR_HANDLER_ERROR,
	ERR_HANDLER_WARNING,
	ERR_HANDLER_SCRIPT,
	ERR_HANDLER_SHADER,
};

// Every reported error is passed, under the global lock, to each registered
// handler (the remote debugger registers one).
typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, ErrorHandlerType p_type);

// One link of the handler chain, supplied by whoever registers it, so registering allocates
// nothing. The node must stay alive and at the same address until remove_error_handler has
// unlinked it.
struct ErrorHandlerList {
	// Called without a null check for each report that is not suppressed, so it has to be set
	// before registering.
	ErrorHandlerFunc errfunc = nullptr;
	// Handed back to errfunc unchanged, so that a plain function pointer can reach its own data.
	void *userdata = nullptr;
	// Written by add_error_handler. There is one link per node, so a node may be registered just
	// once at a time: adding it again would close the chain into a loop and the walk over the
	// handlers would not end.
	ErrorHandlerList *next = nullptr;
};

// New handlers go to the front of the list, so the one registered last is called first.
void add_error_handler(ErrorHandlerList *p_handler);
// Finds the node by its address, not by its function or userdata. A node that is not in the list
// is ignored.
void remove_error_handler(ErrorHandlerList *p_handler);

// A call with a literal p_error and nothing after it resolves here, which is how the condition and
// null checks without a message report.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message = "", ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// Takes a message built at run time. p_message has no default here: with one, a call giving just a
// literal p_error would match this overload and the previous one equally well.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// Lets PRINT_ERR and its relatives take a String, since they pass their text as p_error.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const char *p_message = "", ErrorHandlerType p_type = ERR_HANDLER_ERROR);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const String &p_message, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// p_fatal merely adds the FATAL prefix to the text. Stopping the process is left to the caller, as
// CRASH_BAD_INDEX does with _err_trap. The report goes out as ERR_HANDLER_ERROR, the default type.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const char *p_message = "", bool p_fatal = false);
// p_message is required, which keeps a call without a message on the const char * form.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const String &p_message, bool p_fatal = false);
// The noreturn attribute lets the compiler assume, in the code after a CRASH check, that the bad
// condition did not hold.
[[noreturn]] void _err_trap();

// While the counter is raised, reports are dropped (used by tests and by code
// that probes for failure on purpose).
extern int _err_error_exists_suppress;

// This has to be a macro: __FUNCTION__ then names the function in which the check is written, not
// some helper.
#define _ZV_FUNC_ __FUNCTION__

// Index checks.
#define FAIL_INDEX(m_index, m_size)                                                                                  \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                          \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size); \
		return;                                                                                                      \
	} else                                                                                                           \
		((void)0)
// m_msg is used just inside the failing branch, so a message built from Strings costs nothing
// while the index is good. The closing else takes the caller's semicolon and keeps an else in the
// caller's code from binding to this if.
#define FAIL_INDEX_MSG(m_index, m_size, m_msg)                                                                             \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size, m_msg); \
		return;                                                                                                            \
	} else                                                                                                                 \
		((void)0)
// Accepts 0 to m_size - 1: with a size of 3, both 3 and -1 fail, and with a size of 0 every index
// does. The arguments are evaluated again for the report, so they should have no side effects.
#define FAIL_INDEX_V(m_index, m_size, m_retval)                                                                      \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                          \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size); \
		return m_retval;                                                                                             \
	} else                                                                                                           \
		((void)0)
// m_retval is evaluated on failure alone, after the report is made. It is not part of the logged
// text, unlike in FAIL_COND_V.
#define FAIL_INDEX_V_MSG(m_index, m_size, m_retval, m_msg)                                                                 \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size, m_msg); \
		return m_retval;                                                                                                   \
	} else                                                                                                                 \
		((void)0)
// Unsigned index: only the upper bound is checked.
#define FAIL_UNSIGNED_INDEX_V(m_index, m_size, m_retval)                                                             \
	if (unlikely((m_index) >= (m_size))) {                                                                           \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size); \
		return m_retval;                                                                                             \
	} else                                                                                                           \
		((void)0)
// The report goes out before the trap, so the bad index and the size are on record when the
// process ends. The true argument is p_fatal, which marks the text.
#define CRASH_BAD_INDEX(m_index, m_size)                                                                                    \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                 \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size, "", true); \
		_err_trap();                                                                                                        \
	} else                                                                                                                  \
		((void)0)
// A test for less than zero can never hold for an unsigned type, so it is left out. An index that
// wrapped still fails: 0 - 1 in uint32_t is 4294967295, which is beyond any size an int can hold.
#define CRASH_BAD_UNSIGNED_INDEX(m_index, m_size)                                                                           \
	if (unlikely((m_index) >= (m_size))) {                                                                                  \
		_err_print_index_error(_ZV_FUNC_, __FILE__, __LINE__, (int64_t)(m_index), (int64_t)(m_size), #m_index, #m_size, "", true); \
		_err_trap();                                                                                                        \
	} else                                                                                                                  \
		((void)0)

// Null checks.
#define FAIL_NULL(m_param)                                                                         \
	if (unlikely(!(m_param))) {                                                                    \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null."); \
		return;                                                                                    \
	} else                                                                                         \
		((void)0)
// The test is a plain !, so it takes whatever converts to bool, smart pointers included. Unlike
// the index in the index checks, m_param is evaluated once.
#define FAIL_NULL_MSG(m_param, m_msg)                                                                     \
	if (unlikely(!(m_param))) {                                                                           \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.", m_msg); \
		return;                                                                                           \
	} else                                                                                                \
		((void)0)
// The logged text is the same as for FAIL_NULL: the returned value does not appear in it.
#define FAIL_NULL_V(m_param, m_retval)                                                             \
	if (unlikely(!(m_param))) {                                                                    \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null."); \
		return m_retval;                                                                           \
	} else                                                                                         \
		((void)0)
// A comma inside braces or template brackets splits a macro argument, because the preprocessor
// respects parentheses alone. Wrap such a return value or message in parentheses.
#define FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                                         \
	if (unlikely(!(m_param))) {                                                                           \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.", m_msg); \
		return m_retval;                                                                                  \
	} else                                                                                                \
		((void)0)

// Condition checks.
#define FAIL_COND(m_cond)                                                                         \
	if (unlikely(m_cond)) {                                                                       \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true."); \
		return;                                                                                   \
	} else                                                                                        \
		((void)0)
// The condition describes the failure, not what must hold: FAIL_COND_MSG(len < 0, "...") returns
// when len is negative. The condition is evaluated exactly once, whether it fails or not.
#define FAIL_COND_MSG(m_cond, m_msg)                                                                     \
	if (unlikely(m_cond)) {                                                                              \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.", m_msg); \
		return;                                                                                          \
	} else                                                                                               \
		((void)0)
// FAIL_COND_V(len < 0, -1) logs: Condition "len < 0" is true. Returned: -1. The value is logged as
// source text, so a variable shows up by its name and not by its contents.
#define FAIL_COND_V(m_cond, m_retval)                                                                                        \
	if (unlikely(m_cond)) {                                                                                                  \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Returned: " #m_retval); \
		return m_retval;                                                                                                     \
	} else                                                                                                                   \
		((void)0)
// The message travels separately as p_message, so the fixed text in p_error is the same with or
// without one.
#define FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                                    \
	if (unlikely(m_cond)) {                                                                                                         \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Returned: " #m_retval, m_msg); \
		return m_retval;                                                                                                            \
	} else                                                                                                                          \
		((void)0)
// Built on if/else because continue has to act on the caller's loop: inside a do/while wrapper it
// would end the wrapper instead. In a for loop the step expression still runs before the next
// pass.
#define CONTINUE_COND(m_cond)                                                                                  \
	if (unlikely(m_cond)) {                                                                                    \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Continuing."); \
		continue;                                                                                              \
	} else                                                                                                     \
		((void)0)
// Each failing pass makes its own report, so a loop over many bad items logs one line of error for
// each of them.
#define CONTINUE_COND_MSG(m_cond, m_msg)                                                                              \
	if (unlikely(m_cond)) {                                                                                           \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Continuing.", m_msg); \
		continue;                                                                                                     \
	} else                                                                                                            \
		((void)0)
// break leaves the nearest loop or switch around the macro. Used in a switch that sits inside a
// loop, it leaves just the switch and the loop goes on.
#define BREAK_COND(m_cond)                                                                                   \
	if (unlikely(m_cond)) {                                                                                  \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Breaking."); \
		break;                                                                                               \
	} else                                                                                                   \
		((void)0)
// Unlike the standard assert, this is not tied to a build setting, so the condition is evaluated
// in each build. Raising _err_error_exists_suppress hides the report but does not prevent the
// trap.
#define CRASH_COND(m_cond)                                                                                 \
	if (unlikely(m_cond)) {                                                                                \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "FATAL: Condition \"" #m_cond "\" is true."); \
		_err_trap();                                                                                       \
	} else                                                                                                 \
		((void)0)
// Meant for failures the caller cannot be told about by a return value. VMap's operator[] is such
// a case: it must return a reference and has none to give when the key is missing or memory runs
// out.
#define CRASH_COND_MSG(m_cond, m_msg)                                                                             \
	if (unlikely(m_cond)) {                                                                                       \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "FATAL: Condition \"" #m_cond "\" is true.", m_msg); \
		_err_trap();                                                                                              \
	} else                                                                                                        \
		((void)0)

// Unconditional failures. A loop that runs once rather than "if (true)":
// the compiler then sees that nothing follows, and does not warn of a
// function ending without a value when a failure is its last statement.
#define FAIL()                                                             \
	do {                                                                   \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Method failed."); \
		return;                                                            \
	} while (0)
// The do/while joins both statements into one, so the macro can be the body of an if without
// braces. The return still leaves the enclosing function.
#define FAIL_MSG(m_msg)                                                           \
	do {                                                                          \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Method failed.", m_msg); \
		return;                                                                   \
	} while (0)
// The return is expanded in the caller, so m_retval must convert to the return type of the
// enclosing function.
#define FAIL_V(m_retval)                                                                         \
	do {                                                                                         \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Method failed. Returning: " #m_retval); \
		return m_retval;                                                                         \
	} while (0)
// The value comes first and the message second, the same order as in the other V_MSG forms.
#define FAIL_V_MSG(m_retval, m_msg)                                                                     \
	do {                                                                                                \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Method failed. Returning: " #m_retval, m_msg); \
		return m_retval;                                                                                \
	} while (0)
// _err_trap does not return, so a function that must return a value may end with this macro.
#define CRASH_NOW()                                                               \
	do {                                                                          \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "FATAL: Method failed."); \
		_err_trap();                                                              \
	} while (0)
#define CRASH_NOW_MSG(m_msg)                                                             \
	do {                                                                                 \
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "FATAL: Method failed.", m_msg); \
		_err_trap();                                                                     \
	} while (0)

// Plain reports that do not change control flow.
#define PRINT_ERR(m_msg) _err_print_error(_ZV_FUNC_, __FILE__, __LINE__, m_msg)
// p_type is the last parameter, so the message before it has to be filled in to reach it. The
// warning text itself goes in as p_error.
#define PRINT_WARN(m_msg) _err_print_error(_ZV_FUNC_, __FILE__, __LINE__, m_msg, "", ERR_HANDLER_WARNING)
// The flag belongs to the place where the macro is written, not to the text: two uses with the
// same message print once each, and each instantiation of a template has its own flag. A report
// dropped by _err_error_exists_suppress still uses up the single print.
#define PRINT_ERR_ONCE(m_msg)                                          \
	if (true) {                                                        \
		static bool first_print = true;                                \
		if (first_print) {                                             \
			_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, m_msg);    \
			first_print = false;                                       \
		}                                                              \
	} else                                                             \
		((void)0)
// The braces give first_print its own scope, so several uses in one function do not clash. The
// flag lasts for the life of the process and nothing resets it.
#define PRINT_WARN_ONCE(m_msg)                                                              \
	if (true) {                                                                             \
		static bool first_print = true;                                                     \
		if (first_print) {                                                                  \
			_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, m_msg, "", ERR_HANDLER_WARNING); \
			first_print = false;                                                            \
		}                                                                                   \
	} else                                                                                  \
		((void)0)
