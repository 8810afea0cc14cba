/*
 * Stores deferred work as variable-length records in a flat byte buffer and replays them in push
 * order. A push takes the mutex, checks the room, builds the header and its Variants at
 * buffer_end, then advances buffer_end. flush walks read_pos from 0 up to buffer_end, releasing
 * the mutex around each message, and rewinds both offsets once it has caught up. Records carry no
 * length field: the walkers derive the step from the type and argument count, so both must be
 * right before buffer_end moves.
 */
#include "core/object/message_queue.h"

#include "core/containers/map.h"
#include "core/log/print_string.h"

#include <alloca.h>

MessageQueue *MessageQueue::singleton = nullptr;

// Argument Variants follow the header in the next slot, so the header's
// slot is padded to one full Variant.
static _FORCE_INLINE_ Variant *message_args(void *p_message) {
	return (Variant *)((uint8_t *)p_message + sizeof(Variant));
}

// Offsets are 32-bit; a larger setting is refused.
static constexpr uint64_t MAX_CAPACITY_BYTES = (uint64_t)1 << 30;

MessageQueue::MessageQueue(int p_max_size_kb) {
	// A second queue stops here with no buffer and a buffer_size of 0, so its pushes fail the room
	// check and its destructor has nothing to free.
	FAIL_COND(singleton != __null);
	singleton = this;

	uint64_t bytes = (uint64_t)(p_max_size_kb > 0 ? p_max_size_kb : 0) * 1024;
	// Zero and negative settings arrive here as 0. A setting of 2097152 KiB gives 2^31 bytes, over
	// the 2^30 limit, so it too falls back to 1024 KiB, which is 1048576 bytes.
	if (bytes == 0 || bytes > MAX_CAPACITY_BYTES) {
		PRINT_ERR("Invalid deferred call queue size: " + itos(p_max_size_kb) + " KiB. Using " + itos(DEFAULT_MAX_SIZE_KB) + " KiB.");
		bytes = (uint64_t)DEFAULT_MAX_SIZE_KB * 1024;
	}
	buffer = (uint8_t *)Memory::alloc_static(bytes);
	FAIL_NULL_MSG(buffer, "Out of memory for the deferred call queue.");
	buffer_size = (uint32_t)bytes;
}

MessageQueue::~MessageQueue() {
	// Whatever is still queued is destroyed without being run.
	uint32_t read = 0;
	while (buffer && read < buffer_end) {
		Message *message = (Message *)&buffer[read];
		Variant *args = message_args(message);
		// args shares its storage with notification, so it counts Variants only for a call; a
		// notification numbered 30 must not destroy 30 of them.
		int argc = (message->type & FLAG_MASK) == TYPE_CALL ? message->args : ((message->type & FLAG_MASK) == TYPE_SET ? 1 : 0);
		for (int i = 0; i < argc; i++) {
			args[i].~Variant();
		}
		// The size is read from the header, so this step has to come before the header is
		// destroyed.
		read += _message_size(message);
		message->~Message();
	}
	if (buffer) {
		Memory::free_static(buffer);
	}
	if (singleton == this) {
		singleton = nullptr;
	}
}

// The pushes call this with the mutex held and statistics locks it again, which works because the
// mutex is recursive.
void MessageQueue::_report_overflow(const String &p_line) {
	print_line(p_line);
	statistics();
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	FAIL_COND_V(p_argcount < 0 || p_argcount > INT16_MAX, ERR_INVALID_PARAMETER);
	MutexLock ml(mutex);

	// A call with 2 arguments needs 3 slots. The sum is done in 64 bits so that it cannot wrap,
	// and the test below also refuses a message that would fill the buffer exactly.
	uint64_t room_needed = (uint64_t)SLOT_SIZE * (1 + (uint64_t)p_argcount);
	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		Object *obj = ObjectDB::get_instance(p_id);
		String type = obj ? String(obj->get_class()) : String();
		_report_overflow("Failed method: " + type + ":" + String(p_method) + " target ID: " + itos((int64_t)p_id));
		FAIL_V(ERR_OUT_OF_MEMORY);
	}

	Message *msg = znew_placement(&buffer[buffer_end], Message);
	msg->instance_id = p_id;
	msg->target = p_method;
	msg->type = TYPE_CALL | (p_show_error ? FLAG_SHOW_ERROR : 0);
	msg->args = (int16_t)p_argcount;
	Variant *args = message_args(msg);
	for (int i = 0; i < p_argcount; i++) {
		// The slot is raw memory, so the copy is constructed in place, not assigned. The caller's
		// Variants may go away once the push returns.
		new (&args[i]) Variant(*p_args[i]);
	}
	buffer_end += (uint32_t)room_needed;
	return OK;
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	// The count stops at the first Nil, so the values 1, Nil, 3 queue a call with just the 1.
	return push_call(p_id, p_method, argptrs, zv_args_count_until_nil(argptrs), false);
}

Error MessageQueue::push_call(Object *p_object, const StringName &p_method, ZV_ARGS_LIST) {
	FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_call(p_object->get_instance_id(), p_method, ZV_ARGS_PASS);
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value) {
	MutexLock ml(mutex);

	uint32_t room_needed = SLOT_SIZE * 2;
	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		Object *obj = ObjectDB::get_instance(p_id);
		String type = obj ? String(obj->get_class()) : String();
		_report_overflow("Failed set: " + type + ":" + String(p_prop) + " target ID: " + itos((int64_t)p_id));
		FAIL_V(ERR_OUT_OF_MEMORY);
	}

	Message *msg = znew_placement(&buffer[buffer_end], Message);
	msg->instance_id = p_id;
	msg->target = p_prop;
	msg->type = TYPE_SET;
	msg->args = 1;
	new (message_args(msg)) Variant(p_value);
	buffer_end += room_needed;
	return OK;
}

Error MessageQueue::push_set(Object *p_object, const StringName &p_prop, const Variant &p_value) {
	FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_set(p_object->get_instance_id(), p_prop, p_value);
}

Error MessageQueue::push_notification(ObjectID p_id, int p_notification) {
	FAIL_COND_V(p_notification < 0, ERR_INVALID_PARAMETER);
	// The number travels in a signed 16-bit field.
	FAIL_COND_V(p_notification > INT16_MAX, ERR_INVALID_PARAMETER);
	MutexLock ml(mutex);

	uint32_t room_needed = SLOT_SIZE;
	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		_report_overflow("Failed notification: " + itos(p_notification) + " target ID: " + itos((int64_t)p_id));
		FAIL_V(ERR_OUT_OF_MEMORY);
	}

	// target stays empty and no Variant follows, so the message takes a single slot.
	Message *msg = znew_placement(&buffer[buffer_end], Message);
	msg->instance_id = p_id;
	msg->type = TYPE_NOTIFICATION;
	msg->notification = (int16_t)p_notification;
	buffer_end += room_needed;
	return OK;
}

Error MessageQueue::push_notification(Object *p_object, int p_notification) {
	FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_notification(p_object->get_instance_id(), p_notification);
}

void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<int, int> notify_count;
	Map<StringName, int> call_count;
	int null_count = 0;

	MutexLock ml(mutex);

	// From the read position only: during a flush, the messages before it
	// have been run and destroyed already.
	uint32_t read = read_pos;
	while (read < buffer_end) {
		Message *message = (Message *)&buffer[read];
		Object *target = ObjectDB::get_instance(message->instance_id);
		if (target) {
			switch (message->type & FLAG_MASK) {
				// Counts are kept per name, so calls to the same method on different objects add
				// up in one line.
				case TYPE_CALL:
					call_count[message->target]++;
					break;
				case TYPE_NOTIFICATION:
					notify_count[message->notification]++;
					break;
				case TYPE_SET:
					set_count[message->target]++;
					break;
			}
		} else {
			// Shown per message: the call will never happen.
			null_count++;
			print_line("Object was deleted while awaiting a callback");
		}
		read += _message_size(message);
	}

	// Counted from the start of the buffer, so during a flush this includes messages that have
	// already run.
	print_line("TOTAL BYTES: " + itos(buffer_end));
	print_line("NULL count: " + itos(null_count));
	for (Map<StringName, int>::Element *E = set_count.front(); E; E = E->next()) {
		print_line("SET " + String(E->key()) + ": " + itos(E->value()));
	}
	for (Map<StringName, int>::Element *E = call_count.front(); E; E = E->next()) {
		print_line("CALL " + String(E->key()) + ": " + itos(E->value()));
	}
	for (Map<int, int>::Element *E = notify_count.front(); E; E = E->next()) {
		print_line("NOTIFY " + itos(E->key()) + ": " + itos(E->value()));
	}
}

void MessageQueue::_call_function(ObjectID p_id, Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error) {
	const Variant **argptrs = nullptr;
	if (p_argcount) {
		// The pointers lead straight into the queue's buffer. flush destroys those Variants only
		// after this function returns, so the error text can still read them.
		argptrs = (const Variant **)alloca(sizeof(Variant *) * p_argcount);
		for (int i = 0; i < p_argcount; i++) {
			argptrs[i] = &p_args[i];
		}
	}
	Variant::CallError ce;
	p_target->call(p_func, argptrs, p_argcount, ce);
	if (p_show_error && ce.error != Variant::CallError::CALL_OK) {
		// The target may have freed itself in the call.
		Object *target = ObjectDB::get_instance(p_id);
		PRINT_ERR("Error calling deferred method: " + Variant::get_call_error_text(target, p_func, argptrs, p_argcount, ce) + ".");
	}
}

void MessageQueue::flush() {
	mutex.lock();
	// Sampled before the flushing test, so even a nested call that is refused records the current
	// fill.
	if (buffer_end > buffer_max_used) {
		buffer_max_used = buffer_end;
	}
	if (flushing) {
		mutex.unlock();
		// A handler called flush again: the outer flush carries on.
		FAIL_COND(flushing);
	}
	flushing = true;
	read_pos = 0;

	// buffer_end is read again on every step: work pushed while a message
	// runs (by its handler or another thread) runs later in this same pass.
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		// Advanced before the mutex is released, so statistics called from a handler, or by a push
		// that overflows, starts after the message being run. The space is not reused until the
		// pass ends, so handlers that keep pushing can fill the buffer.
		read_pos += _message_size(message);

		// Unlocked while the message runs; the buffer cannot move.
		mutex.unlock();

		Variant *args = message_args(message);
		int argc = 0;
		// Looked up just before the message runs, so an object freed by an earlier message of the
		// same pass is skipped.
		Object *target = ObjectDB::get_instance(message->instance_id);
		switch (message->type & FLAG_MASK) {
			case TYPE_CALL:
				// Set even when the target is gone, because the arguments still have to be
				// destroyed below.
				argc = message->args;
				if (target) {
					_call_function(message->instance_id, target, message->target, args, argc, message->type & FLAG_SHOW_ERROR);
				}
				break;
			case TYPE_NOTIFICATION:
				if (target) {
					target->notification(message->notification);
				}
				break;
			case TYPE_SET:
				argc = 1;
				if (target) {
					target->set(message->target, args[0]);
				}
				break;
		}

		for (int i = 0; i < argc; i++) {
			args[i].~Variant();
		}
		message->~Message();

		mutex.lock();
	}

	// The mutex has been held since the loop last compared the offsets, so no push can slip in
	// between and be lost by this rewind.
	buffer_end = 0;
	read_pos = 0;
	flushing = false;
	mutex.unlock();
}

bool MessageQueue::is_flushing() const {
	MutexLock ml(mutex);
	return flushing;
}
