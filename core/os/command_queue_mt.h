// CommandQueueMT: calls that many threads queue for one consumer thread to
// run in order. Commands live in a fixed ring buffer (a producer waits when
// it is full), each one contiguous; a command's room is reused only after it
// has run. The consumer never pushes to its own queue: a full queue would
// wait for itself.
#pragma once

#include "core/os/condition_variable.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/typedefs.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

class CommandQueueMT {
	struct Command {
		virtual void call() = 0;
		virtual ~Command() {}
	};

	template <class F>
	struct CommandOf : Command {
		F f;
		explicit CommandOf(F &&p_f) : f(std::move(p_f)) {}
		void call() override { f(); }
	};

	// Every entry starts with a header; a header without a command marks the
	// unused tail of the buffer before the write position wrapped.
	struct Header {
		uint32_t size = 0; // Bytes of header + command, a multiple of ALIGN.
		bool skip = false;
	};
	static constexpr uint32_t ALIGN = alignof(std::max_align_t);
	static constexpr uint32_t HEADER_SIZE = (sizeof(Header) + ALIGN - 1) / ALIGN * ALIGN;
	// The largest command kept, so any command fits a buffer of a few KiB.
	static constexpr size_t MAX_COMMAND = 1024;

	std::vector<uint8_t> storage;
	uint8_t *buffer = nullptr;
	uint32_t capacity = 0;
	uint32_t read_pos = 0;
	uint32_t write_pos = 0;
	uint32_t used = 0; // Bytes between read_pos and write_pos, skips included.
	uint32_t pending = 0; // Commands queued and not yet run.
	BinaryMutex mutex;
	ConditionVariable room;
	ConditionVariable queued;

	// Room for p_size contiguous bytes, waiting for the consumer when full.
	// Called with the mutex held; returns the offset of the new entry. The
	// live bytes run from read_pos to write_pos, wrapping once; read_pos ==
	// write_pos means empty or full, as used tells.
	uint32_t _claim(uint32_t p_size) {
		while (true) {
			if (used == 0) {
				read_pos = write_pos = 0;
			}
			uint32_t at = UINT32_MAX;
			if (write_pos >= read_pos && used < capacity) {
				if (capacity - write_pos >= p_size) {
					at = write_pos;
				} else if (read_pos >= p_size) {
					// The tail is too short: mark it skipped and start over.
					Header *h = new (buffer + write_pos) Header;
					h->size = capacity - write_pos;
					h->skip = true;
					used += h->size;
					at = 0;
				}
			} else if (write_pos < read_pos && read_pos - write_pos >= p_size) {
				at = write_pos;
			}
			if (at != UINT32_MAX) {
				write_pos = at + p_size == capacity ? 0 : at + p_size;
				used += p_size;
				return at;
			}
			room.wait(mutex);
		}
	}

	void _advance_read(uint32_t p_size) {
		read_pos = read_pos + p_size == capacity ? 0 : read_pos + p_size;
		used -= p_size;
	}

	// The oldest command's header, past skipped tails. Mutex held, pending > 0.
	Header *_front() {
		Header *h = (Header *)(buffer + read_pos);
		while (h->skip) {
			_advance_read(h->size);
			h = (Header *)(buffer + read_pos);
		}
		return h;
	}

	void _run_front() {
		Header *h = _front();
		Command *c = (Command *)((uint8_t *)h + HEADER_SIZE);
		uint32_t size = h->size;
		mutex.unlock();
		c->call();
		c->~Command();
		mutex.lock();
		_advance_read(size);
		pending--;
		room.notify_all();
	}

public:
	explicit CommandQueueMT(uint32_t p_bytes) {
		capacity = p_bytes / ALIGN * ALIGN;
		if (capacity < 4 * MAX_COMMAND) {
			capacity = 4 * MAX_COMMAND;
		}
		storage.resize(capacity + ALIGN);
		uintptr_t base = (uintptr_t)storage.data();
		buffer = storage.data() + ((ALIGN - base % ALIGN) % ALIGN);
	}
	~CommandQueueMT() { flush_all(); }
	CommandQueueMT(const CommandQueueMT &) = delete;
	CommandQueueMT &operator=(const CommandQueueMT &) = delete;

	// Queues p_f to run on the consumer thread.
	template <class F>
	void push(F &&p_f) {
		typedef CommandOf<std::decay_t<F>> C;
		static_assert(sizeof(C) <= MAX_COMMAND && alignof(C) <= ALIGN, "command too large for the queue");
		constexpr uint32_t size = (HEADER_SIZE + sizeof(C) + ALIGN - 1) / ALIGN * ALIGN;
		mutex.lock();
		uint32_t at = _claim(size);
		Header *h = new (buffer + at) Header;
		h->size = size;
		new (buffer + at + HEADER_SIZE) C(std::decay_t<F>(std::forward<F>(p_f)));
		pending++;
		queued.notify_one();
		mutex.unlock();
	}

	// Queues p_f and waits until the consumer has run it (and everything
	// queued before it).
	template <class F>
	void push_and_sync(F &&p_f) {
		Semaphore done;
		push([&p_f, &done]() {
			p_f();
			done.post();
		});
		done.wait();
	}

	// Consumer side: runs the oldest command; false when there was none.
	bool flush_one() {
		BinaryMutexLock lock(mutex);
		if (!pending) {
			return false;
		}
		_run_front();
		return true;
	}
	// Consumer side: sleeps until a command is queued, then runs it.
	void wait_and_flush_one() {
		BinaryMutexLock lock(mutex);
		while (!pending) {
			queued.wait(mutex);
		}
		_run_front();
	}
	// Consumer side: runs commands until the queue is empty.
	void flush_all() {
		while (flush_one()) {
		}
	}
	uint32_t get_capacity() const { return capacity; }
};
