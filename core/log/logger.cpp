/*
 * Filters messages by the enabled output streams and delivers them to a terminal, an open stream,
 * a rotated log file or several loggers at once. The variadic helpers and the default error report
 * funnel into the virtual logv, so a logger that implements only logv still gets errors as plain
 * text. The terminal logger formats errors itself to add colour, and the composite forwards them
 * as reports so that its children can do the same. The file logger moves earlier output to a
 * stamped backup when it is constructed, then writes under a lock.
 */
#include "core/log/logger.h"

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/containers/vector.h"

bool Logger::flush_stdout_on_print = true;

bool Logger::should_log(bool p_err) {
	OS *os = OS::get_singleton();
	// Before the OS object exists there are no settings to ask, so everything is logged.
	if (!os) {
		return true;
	}
	return p_err ? os->is_stderr_enabled() : os->is_stdout_enabled();
}

static const char *error_kind_text(Logger::ErrorType p_type) {
	switch (p_type) {
		case Logger::ERR_WARNING:
			return "**WARNING**";
		case Logger::ERR_SCRIPT:
			return "**SCRIPT ERROR**";
		case Logger::ERR_SHADER:
			return "**SHADER ERROR**";
		case Logger::ERR_ERROR:
		default:
			return "**ERROR**";
	}
}

void Logger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	// An empty rationale counts as none, and the failed condition's text takes its place.
	const char *err_details = (p_rationale && *p_rationale) ? p_rationale : p_code;
	logf_error("%s: %s\n", error_kind_text(p_type), err_details);
	logf_error("   At: %s:%i:%s() - %s\n", p_file, p_line, p_function, p_code);
}

void Logger::logf(const char *p_format, ...) {
	if (!should_log(false)) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	logv(p_format, argp, false);
	va_end(argp);
}

void Logger::logf_error(const char *p_format, ...) {
	if (!should_log(true)) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	logv(p_format, argp, true);
	va_end(argp);
}

StdLogger::TerminalCheck StdLogger::terminal_check = nullptr;

bool StdLogger::is_using_colors() {
	ColorMode mode = colors.load(std::memory_order_relaxed);
	// The terminal is asked on first use and the answer is stored. Threads that race here may each
	// ask, which is harmless as long as the check gives them the same answer. Without a check
	// installed, colours are off.
	if (mode == COLORS_UNDECIDED) {
		mode = (terminal_check && terminal_check()) ? COLORS_ON : COLORS_OFF;
		colors.store(mode, std::memory_order_relaxed);
	}
	return mode == COLORS_ON;
}

void StdLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	vfprintf(stdout, p_format, p_list);
	// Errors are flushed whatever the setting, so they do not sit in the stdio buffer if the
	// process dies soon after.
	if (p_err || flush_stdout_on_print) {
		fflush(stdout);
	}
}

void StdLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	const char *err_details = (p_rationale && *p_rationale) ? p_rationale : p_code;
	const char *kind = "ERROR";
	const char *prefix = "\x1b[1;31m"; // Bold red.
	const char *plain = "\x1b[0;31m";
	switch (p_type) {
		case ERR_WARNING:
			kind = "WARNING";
			prefix = "\x1b[1;33m";
			plain = "\x1b[0;33m";
			break;
		case ERR_SCRIPT:
			kind = "SCRIPT ERROR";
			prefix = "\x1b[1;35m";
			plain = "\x1b[0;35m";
			break;
		case ERR_SHADER:
			kind = "SHADER ERROR";
			prefix = "\x1b[1;36m";
			plain = "\x1b[0;36m";
			break;
		default:
			break;
	}
	const char *bold = "\x1b[0;1m";
	const char *reset = "\x1b[0m";
	if (!is_using_colors()) {
		// Empty strings let the same two print calls below produce uncoloured text.
		prefix = plain = bold = reset = "";
	}
	fprintf(stdout, "%s%s: %s: %s%s%s\n", prefix, kind, p_function, bold, err_details, reset);
	fprintf(stdout, "%s   At: %s:%i.%s\n", plain, p_file, p_line, reset);
	fflush(stdout);
}

CompositeLogger::CompositeLogger(const Vector<Logger *> &p_loggers) : loggers(p_loggers) {}

void CompositeLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	for (int i = 0; i < loggers.size(); ++i) {
		va_list list_copy;
		// A va_list cannot be reused after a callee has read from it, so each logger gets a fresh
		// copy.
		va_copy(list_copy, p_list);
		loggers[i]->logv(p_format, list_copy, p_err);
		va_end(list_copy);
	}
}

void CompositeLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	for (int i = 0; i < loggers.size(); ++i) {
		loggers[i]->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
	}
}

// The composite takes ownership: its destructor deletes each entry, so the same logger must not be
// added twice or deleted elsewhere.
void CompositeLogger::add_logger(Logger *p_logger) {
	loggers.push_back(p_logger);
}

CompositeLogger::~CompositeLogger() {
	for (int i = 0; i < loggers.size(); ++i) {
		zdelete(loggers[i]);
	}
}

void StreamLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!stream || !should_log(p_err)) {
		return;
	}
	vfprintf(stream, p_format, p_list);
	fflush(stream);
}

StreamLogger::~StreamLogger() {
	// A stream that is not owned stays open for whoever supplied it.
	if (owns && stream) {
		fclose(stream);
	}
}

// max_files counts the current log as well as its backups, and values below 1 become 1, which
// means no backups.
RotatedFileLogger::RotatedFileLogger(const String &p_base_path, int p_max_files) :
		base_path(p_base_path.simplify_path()),
		max_files(p_max_files > 0 ? p_max_files : 1) {
	rotate_file();
}

RotatedFileLogger::~RotatedFileLogger() {
	if (file) {
		zdelete(file);
		file = nullptr;
	}
}

String RotatedFileLogger::get_log_extension() const {
	return base_path.get_extension();
}

// Whether p_file is a backup this logger made: the base name, a stamp of
// the exact form "-YYYY-MM-DD-hh-mm-ss", then the extension. Anything else
// in the folder (another program's "log-old.txt", a hand-made copy) stays.
bool RotatedFileLogger::is_backup_name(const String &p_file) const {
	static const char *const pattern = "-0000-00-00-00-00-00";
	const int stamp_length = 20;
	const String basename = base_path.get_file().get_basename();
	const String extension = get_log_extension();
	const String tail = extension.is_empty() ? String() : "." + extension;
	// For "app.log", a backup such as "app-2027-01-02-03-04-05.log" has 3 + 20 + 4 = 27
	// characters. Checking the exact length first keeps the index in the loop below within the
	// name and stops the base name and the tail from overlapping.
	if (p_file.length() != basename.length() + stamp_length + tail.length()) {
		return false;
	}
	if (!p_file.begins_with(basename) || !p_file.ends_with(tail)) {
		return false;
	}
	for (int i = 0; i < stamp_length; i++) {
		const char32_t c = p_file[basename.length() + i];
		// A dash in the pattern must match a dash, and a zero stands for any digit. The ranges are
		// not checked, so month 99 would pass.
		const bool ok = pattern[i] == '-' ? c == '-' : (c >= '0' && c <= '9');
		if (!ok) {
			return false;
		}
	}
	return true;
}

// Keeps the newest max_files - 1 backups: the time stamps sort by age.
void RotatedFileLogger::clear_old_backups() {
	int max_backups = max_files - 1;

	DirAccess *da = DirAccess::open(base_path.get_base_dir());
	if (!da) {
		return;
	}
	// Names are gathered first and removed after the listing has ended, so the folder does not
	// change while it is being walked.
	Vector<String> backups;
	if (da->list_dir_begin() == OK) {
		String f = da->get_next();
		while (f != String()) {
			if (!da->current_is_dir() && is_backup_name(f)) {
				backups.push_back(f);
			}
			f = da->get_next();
		}
		da->list_dir_end();
	}
	backups.sort();
	// The oldest names come first after sorting. With max_files 5 and six backups, 6 - 4 = 2, so
	// entries 0 and 1 go; with four or fewer the loop does not run.
	for (int i = 0; i < backups.size() - max_backups; i++) {
		(void)da->remove(backups[i]);
	}
	zdelete(da);
}

// "-YYYY-MM-DD-hh-mm-ss" in local time, from the platform's clock. The date
// is read on both sides of the time so a stamp taken at midnight is not a
// day off.
static void local_time_stamp(char *r_buf, size_t p_size) {
	OS::Date date;
	OS::Time time;
	const OS *os = OS::get_singleton();
	if (os) {
		OS::Date after;
		do {
			date = os->get_date();
			time = os->get_time();
			// If the date is read at 23:59:59 and the time just after midnight, the second date
			// differs and all the values are read again.
			after = os->get_date();
		} while (after.day != date.day || after.month != date.month || after.year != date.year);
	}
	snprintf(r_buf, p_size, "-%04d-%02d-%02d-%02d-%02d-%02d", date.year, (int)date.month, date.day, time.hour, time.min, time.sec);
}

void RotatedFileLogger::rotate_file() {
	// The current file is closed before its contents are copied and the path is opened again.
	if (file) {
		zdelete(file);
		file = nullptr;
	}

	bool kept_in_backup = false;
	if (FileAccess::exists(base_path)) {
		if (max_files > 1) {
			char stamp[64];
			local_time_stamp(stamp, sizeof(stamp));
			String backup_name = base_path.get_basename() + stamp;
			String extension = get_log_extension();
			if (extension != String()) {
				backup_name += "." + extension;
			}
			DirAccess *da = DirAccess::open(base_path.get_base_dir());
			if (da) {
				// The log is copied, not renamed, so it stays in place if the copy fails. The flag
				// then remains false, which selects appending below and skips the backup cleanup.
				kept_in_backup = da->copy(base_path, backup_name) == OK;
				zdelete(da);
			}
		}
	} else {
		// With no log at the path, its folder may not exist either, so it is created before the
		// file is opened.
		DirAccess *da = DirAccess::create(DirAccess::ACCESS_USERDATA);
		if (da) {
			(void)da->make_dir_recursive(base_path.get_base_dir());
			zdelete(da);
		}
	}

	// The previous log is only written over once a backup holds it (or when
	// no backups are kept); otherwise this run appends to it.
	const bool overwrite = kept_in_backup || max_files <= 1 || !FileAccess::exists(base_path);
	if (overwrite) {
		file = FileAccess::open(base_path, FileAccess::WRITE);
	} else {
		// READ_WRITE keeps the existing contents, unlike WRITE, and the seek puts new messages
		// after them.
		file = FileAccess::open(base_path, FileAccess::READ_WRITE);
		if (file) {
			file->seek_end();
		}
	}
	// Old backups go only once the new log is open: a run that cannot log
	// leaves the history as it was.
	if (file && kept_in_backup) {
		clear_old_backups();
	}
}

void RotatedFileLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	// If the log could not be opened, messages are silently dropped here.
	if (!file || !should_log(p_err)) {
		return;
	}
	char buf[1024];
	va_list copy;
	va_copy(copy, p_list);
	int len = vsnprintf(buf, sizeof(buf), p_format, copy);
	va_end(copy);
	if (len < 0) {
		return;
	}
	// Short messages are formatted before the lock is taken. Holding it through the store and the
	// flush keeps messages from different threads from mixing.
	BinaryMutexLock guard(lock);
	if (len < (int)sizeof(buf)) {
		file->store_buffer((const uint8_t *)buf, len);
	} else {
		// Long lines: format again into a buffer of the right size.
		char *big = (char *)Memory::alloc_static(len + 1);
		if (!big) {
			return;
		}
		vsnprintf(big, len + 1, p_format, p_list);
		file->store_buffer((const uint8_t *)big, len);
		Memory::free_static(big);
	}
	// Flushing after every message leaves the latest lines in the file even if the program stops
	// abruptly.
	file->flush();
}
