/*
 * Turns printed text and error reports into one JSON object per line and passes each finished line
 * to the wrapped logger. Printed text is formatted first, then cut at newlines under the lock; an
 * unfinished tail waits in a buffer for its stream, one for ordinary and one for error output.
 * Error reports skip those buffers and are built whole. Both paths assemble their object in the
 * same shared line buffer, so the lock must be held from the first append until the sink has been
 * called.
 */
#include "core/log/json_logger.h"

#include "core/os/memory.h"

#include <cstring>
#include <ctime>

void LogLineBuffer::append(const char *p_bytes, int p_length) {
	// Once an allocation has failed, further appends do nothing until clear(), so a line with a
	// hole in it cannot pass for a complete one.
	if (failed || p_length <= 0) {
		return;
	}
	// The extra byte is for the terminator. With 250 of 256 bytes used, adding 300 needs 551,
	// which beats doubling to 512; a first small append gets 256.
	if (length + p_length + 1 > capacity) {
		int wanted = MAX(capacity * 2, length + p_length + 1);
		wanted = MAX(wanted, 256);
		char *grown = (char *)Memory::realloc_static(data, wanted);
		// The old block is still valid when growing fails, so data keeps pointing to it and the
		// destructor can free it.
		if (!grown) {
			failed = true;
			return;
		}
		data = grown;
		capacity = wanted;
	}
	memcpy(data + length, p_bytes, p_length);
	length += p_length;
	data[length] = '\0';
}

void LogLineBuffer::append(const char *p_text) {
	append(p_text, (int)strlen(p_text));
}

LogLineBuffer::~LogLineBuffer() {
	if (data) {
		Memory::free_static(data);
	}
}

// The length of the UTF-8 sequence starting at p_text (at most p_left
// bytes), or 0 when it is not a valid one (overlong forms and surrogates
// included).
static int utf8_sequence_length(const unsigned char *p_text, int p_left) {
	const unsigned char c = p_text[0];
	int n;
	uint32_t min;
	uint32_t cp;
	if (c < 0x80) {
		return 1;
	} else if ((c & 0xE0) == 0xC0) {
		n = 2, min = 0x80, cp = c & 0x1F;
	} else if ((c & 0xF0) == 0xE0) {
		n = 3, min = 0x800, cp = c & 0x0F;
	} else if ((c & 0xF8) == 0xF0) {
		n = 4, min = 0x10000, cp = c & 0x07;
	} else {
		return 0;
	}
	if (n > p_left) {
		return 0;
	}
	for (int i = 1; i < n; i++) {
		if ((p_text[i] & 0xC0) != 0x80) {
			return 0;
		}
		cp = (cp << 6) | (p_text[i] & 0x3F);
	}
	// The minimum for each length rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC
	// gives 0x20AC, which is above 0x800 and is accepted as three bytes.
	if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
		return 0;
	}
	return n;
}

void JsonLogger::append_json_string(LogLineBuffer &r_out, const char *p_text, int p_length) {
	r_out.append("\"", 1);
	const unsigned char *text = (const unsigned char *)p_text;
	int i = 0;
	while (i < p_length) {
		const unsigned char c = text[i];
		if (c == '"' || c == '\\') {
			const char escaped[2] = { '\\', (char)c };
			r_out.append(escaped, 2);
			i++;
		} else if (c < 0x20 || c == 0x7F) {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\u%04x", c);
			r_out.append(escaped, 6);
			i++;
		} else {
			const int n = utf8_sequence_length(text + i, p_length - i);
			if (n == 0) {
				r_out.append("\\ufffd", 6);
				// Only one byte is skipped, so valid text right after a broken sequence survives:
				// E2 82 41 becomes two replacements and then "A".
				i++;
			} else {
				r_out.append(p_text + i, n);
				i += n;
			}
		}
	}
	r_out.append("\"", 1);
}

void JsonLogger::append_time(LogLineBuffer &r_out) {
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	tm utc;
	gmtime_r(&now.tv_sec, &utc);
	char text[40];
	// Milliseconds are truncated, not rounded, so the fraction cannot reach 1000.
	int n = snprintf(text, sizeof(text), "\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\"", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
			utc.tm_hour, utc.tm_min, utc.tm_sec, (int)(now.tv_nsec / 1000000));
	r_out.append(text, n);
}

const char *JsonLogger::level_name(ErrorType p_type) {
	switch (p_type) {
		case ERR_WARNING:
			return "warning";
		case ERR_SCRIPT:
			return "script_error";
		case ERR_SHADER:
			return "shader_error";
		case ERR_ERROR:
		default:
			return "error";
	}
}

// The sink gets the finished line as plain text; "%s" keeps any '%' in it
// from being read as a format.
static void sink_write(Logger *p_sink, bool p_err, const char *p_format, ...) __attribute__((format(printf, 3, 4)));
static void sink_write(Logger *p_sink, bool p_err, const char *p_format, ...) {
	va_list list;
	va_start(list, p_format);
	p_sink->logv(p_format, list, p_err);
	va_end(list);
}

void JsonLogger::write_to_sink(bool p_err) {
	// The newline added here is the only one in the output, since line breaks inside the text were
	// escaped.
	if (!line.failed) {
		sink_write(sink, p_err, "%s\n", line.data);
	}
	line.clear();
}

// The caller must hold the lock, except in the destructor. p_text must not point into line, which
// is cleared first.
void JsonLogger::emit_line(const char *p_level, const char *p_text, int p_length, bool p_err) {
	line.clear();
	line.append("{\"time\":");
	append_time(line);
	line.append(",\"level\":\"");
	line.append(p_level);
	line.append("\",\"text\":");
	append_json_string(line, p_text, p_length);
	line.append("}");
	write_to_sink(p_err);
}

void JsonLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	char small[1024];
	va_list copy;
	va_copy(copy, p_list);
	// Measuring uses up the copy, which leaves p_list intact for the second pass. A length of 1023
	// still fits the stack buffer; 1024 needs the heap.
	int len = vsnprintf(small, sizeof(small), p_format, copy);
	va_end(copy);
	if (len < 0) {
		return;
	}
	char *text = small;
	if (len >= (int)sizeof(small)) {
		text = (char *)Memory::alloc_static(len + 1);
		if (!text) {
			return;
		}
		vsnprintf(text, len + 1, p_format, p_list);
	}

	BinaryMutexLock guard(lock);
	LogLineBuffer &buffer = pending[p_err ? 1 : 0];
	const char *level = p_err ? "error" : "info";
	int start = 0;
	for (int i = 0; i < len; i++) {
		if (text[i] != '\n') {
			continue;
		}
		// Printing "ab" and then "c\nd" emits "abc" and leaves "d" waiting. A failed buffer also
		// comes this way, so the rest of its line is dropped and clear() makes it usable again.
		if (buffer.length > 0 || buffer.failed) {
			buffer.append(text + start, i - start);
			if (!buffer.failed) {
				emit_line(level, buffer.data, buffer.length, p_err);
			}
			buffer.clear();
		} else {
			emit_line(level, text + start, i - start, p_err);
		}
		start = i + 1;
	}
	buffer.append(text + start, len - start);
	if (text != small) {
		Memory::free_static(text);
	}
}

void JsonLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	const char *details = (p_rationale && *p_rationale) ? p_rationale : p_code;
	BinaryMutexLock guard(lock);
	line.clear();
	line.append("{\"time\":");
	append_time(line);
	line.append(",\"level\":\"");
	line.append(level_name(p_type));
	line.append("\",\"text\":");
	append_json_string(line, details ? details : "", details ? (int)strlen(details) : 0);
	line.append(",\"file\":");
	append_json_string(line, p_file ? p_file : "", p_file ? (int)strlen(p_file) : 0);
	char number[32];
	line.append(number, snprintf(number, sizeof(number), ",\"line\":%d", p_line));
	line.append(",\"function\":");
	append_json_string(line, p_function ? p_function : "", p_function ? (int)strlen(p_function) : 0);
	line.append(",\"condition\":");
	append_json_string(line, p_code ? p_code : "", p_code ? (int)strlen(p_code) : 0);
	line.append("}");
	write_to_sink(true);
}

JsonLogger::~JsonLogger() {
	// Leftover text is emitted before the sink is deleted, because emit_line still writes to it.
	for (int i = 0; i < 2; i++) {
		if (pending[i].length > 0 && !pending[i].failed) {
			emit_line(i ? "error" : "info", pending[i].data, pending[i].length, i == 1);
		}
	}
	zdelete(sink);
}
