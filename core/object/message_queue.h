// MessageQueue: the process-wide queue of work to run later on the main
// thread (deferred calls, deferred property sets, queued notifications).
//
// Messages are built in place, back to back, in one buffer allocated once
// at construction: a header the size of one Variant (target id, method or
// property name, type and flags, argument count or notification number),
// followed by its argument Variants. The buffer never grows and never moves,
// so nothing is allocated per message and a flush may read a message while
// other threads append behind it. Targets are named by id: an object freed
// before the flush is skipped.
//
// Any thread may push (one recursive mutex guards the buffer); only the
// main thread flushes. A flush runs everything pushed while it runs,
// including what its own handlers push, in the same pass.
#pragma once

#include "core/object/object.h"
#include "core/os/mutex.h"

class MessageQueue {
public:
	// "memory/limits/message_queue/max_size_kb": the capacity in KiB.
	static constexpr int DEFAULT_MAX_SIZE_KB = 1024;

private:
	enum {
		TYPE_CALL,
		TYPE_NOTIFICATION,
		TYPE_SET,
		FLAG_SHOW_ERROR = 1 << 14,
		FLAG_MASK = FLAG_SHOW_ERROR - 1,
	};

	struct Message {
		ObjectID instance_id;
		StringName target; // Method or property name; empty for notifications.
		int16_t type; // Low 14 bits: the type; FLAG_SHOW_ERROR.
		union {
			int16_t notification;
			int16_t args;
		};
	};
	static_assert(sizeof(Message) <= sizeof(Variant), "A message header must fit one Variant-sized slot");

	static constexpr uint32_t SLOT_SIZE = sizeof(Variant);

	static MessageQueue *singleton;

	Mutex mutex;
	uint8_t *buffer = nullptr;
	uint32_t buffer_size = 0;
	uint32_t buffer_end = 0;
	uint32_t buffer_max_used = 0;
	// Where a running flush reads next; everything before it has been
	// consumed (and destroyed, or is being run).
	uint32_t read_pos = 0;
	bool flushing = false;

	static _FORCE_INLINE_ uint32_t _message_size(const Message *p_message) {
		switch (p_message->type & FLAG_MASK) {
			case TYPE_CALL:
				return SLOT_SIZE * (1 + (uint32_t)p_message->args);
			case TYPE_SET:
				return SLOT_SIZE * 2;
			default:
				return SLOT_SIZE;
		}
	}

	void _call_function(ObjectID p_id, Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error);
	void _report_overflow(const String &p_line);

public:
	static MessageQueue *get_singleton() { return singleton; }

	[[nodiscard]] Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error = false);
	// Passes the values before the first Nil, without error reporting.
	[[nodiscard]] Error push_call(ObjectID p_id, const StringName &p_method, ZV_ARGS_DECLARE);
	[[nodiscard]] Error push_call(Object *p_object, const StringName &p_method, ZV_ARGS_DECLARE);
	[[nodiscard]] Error push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value);
	[[nodiscard]] Error push_set(Object *p_object, const StringName &p_prop, const Variant &p_value);
	[[nodiscard]] Error push_notification(ObjectID p_id, int p_notification);
	[[nodiscard]] Error push_notification(Object *p_object, int p_notification);

	// Prints what is still queued: per-name and per-notification counts.
	void statistics();
	void flush();
	bool is_flushing() const;

	uint32_t get_capacity() const { return buffer_size; }
	// The largest fill seen at the start of a flush.
	uint32_t get_max_buffer_usage() const { return buffer_max_used; }

	// The first queue made becomes the process-wide one.
	explicit MessageQueue(int p_max_size_kb = DEFAULT_MAX_SIZE_KB);
	~MessageQueue();
};
