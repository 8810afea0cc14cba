// RingBuffer: fixed-capacity FIFO of 2^power elements. The read and write
// positions run freely as 32-bit counters and are masked only on access, so
// write - read is always the amount of data (wrapping included) and the whole
// capacity is usable: no slot is sacrificed to tell full from empty.
// Not thread-safe on its own.
#pragma once

#include "core/error/error_list.h"
#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

template <class T>
class RingBuffer {
	static constexpr int MAX_POWER = 30;

	T *data = nullptr;
	uint32_t capacity = 0;
	uint32_t read_pos = 0;
	uint32_t write_pos = 0;

	_FORCE_INLINE_ uint32_t _mask() const { return capacity - 1; }

	// Copies p_count elements starting p_offset past the read position,
	// in at most two runs around the end of the storage.
	void _copy_out(T *r_dst, uint32_t p_offset, uint32_t p_count) const {
		uint32_t start = (read_pos + p_offset) & _mask();
		uint32_t first_run = MIN(p_count, capacity - start);
		for (uint32_t i = 0; i < first_run; i++) {
			r_dst[i] = data[start + i];
		}
		for (uint32_t i = first_run; i < p_count; i++) {
			r_dst[i] = data[i - first_run];
		}
	}

public:
	// Elements that can be read.
	_FORCE_INLINE_ int data_left() const { return (int)(write_pos - read_pos); }
	// Elements that can still be written.
	_FORCE_INLINE_ int space_left() const { return (int)(capacity - (write_pos - read_pos)); }
	_FORCE_INLINE_ int size() const { return (int)capacity; }

	[[nodiscard]] Error write(const T &p_value) {
		FAIL_COND_V(space_left() < 1, ERR_OUT_OF_MEMORY);
		data[write_pos & _mask()] = p_value;
		write_pos++;
		return OK;
	}

	// Writes as many of the p_size elements as fit; returns how many.
	int write(const T *p_buf, int p_size) {
		FAIL_COND_V(p_size < 0, 0);
		uint32_t n = (uint32_t)MIN(p_size, space_left());
		FAIL_COND_V(n > 0 && !p_buf, 0);
		uint32_t start = write_pos & _mask();
		uint32_t first_run = MIN(n, capacity - start);
		for (uint32_t i = 0; i < first_run; i++) {
			data[start + i] = p_buf[i];
		}
		for (uint32_t i = first_run; i < n; i++) {
			data[i - first_run] = p_buf[i];
		}
		write_pos += n;
		return (int)n;
	}

	T read() {
		FAIL_COND_V(data_left() < 1, T());
		T value = data[read_pos & _mask()];
		read_pos++;
		return value;
	}

	// Reads up to p_size elements into p_buf; returns how many. Without
	// p_advance the data stays in the buffer (a peek).
	int read(T *p_buf, int p_size, bool p_advance = true) {
		FAIL_COND_V(p_size < 0, 0);
		uint32_t n = (uint32_t)MIN(p_size, data_left());
		FAIL_COND_V(n > 0 && !p_buf, 0);
		_copy_out(p_buf, 0, n);
		if (p_advance) {
			read_pos += n;
		}
		return (int)n;
	}

	// Copies up to p_size elements starting p_offset past the read position,
	// without consuming them; returns how many.
	int copy(T *p_buf, int p_offset, int p_size) const {
		FAIL_COND_V(p_offset < 0 || p_size < 0, 0);
		int available = data_left() - p_offset;
		if (available <= 0) {
			return 0;
		}
		uint32_t n = (uint32_t)MIN(p_size, available);
		FAIL_COND_V(n > 0 && !p_buf, 0);
		_copy_out(p_buf, (uint32_t)p_offset, n);
		return (int)n;
	}

	// Position (relative to the read position) of the first element equal to
	// p_value within p_max_size elements from p_offset; -1 if none.
	int find(const T &p_value, int p_offset, int p_max_size) const {
		FAIL_COND_V(p_offset < 0 || p_max_size < 0, -1);
		int end = MIN(data_left(), (int)MIN((int64_t)p_offset + p_max_size, (int64_t)INT32_MAX));
		for (int i = p_offset; i < end; i++) {
			if (data[(read_pos + (uint32_t)i) & _mask()] == p_value) {
				return i;
			}
		}
		return -1;
	}

	// Drops up to p_n elements from the read side; returns how many.
	int advance_read(int p_n) {
		FAIL_COND_V(p_n < 0, 0);
		uint32_t n = (uint32_t)MIN(p_n, data_left());
		read_pos += n;
		return (int)n;
	}

	// Takes back up to p_n of the most recently written elements; returns how many.
	int decrease_write(int p_n) {
		FAIL_COND_V(p_n < 0, 0);
		uint32_t n = (uint32_t)MIN(p_n, data_left());
		write_pos -= n;
		return (int)n;
	}

	// Sets the capacity to 2^p_power, keeping the unread data in order. A
	// capacity smaller than the unread data is refused rather than dropping
	// data silently.
	[[nodiscard]] Error resize(int p_power) {
		FAIL_COND_V(p_power < 0 || p_power > MAX_POWER, ERR_INVALID_PARAMETER);
		uint32_t new_capacity = 1u << p_power;
		if (new_capacity == capacity) {
			return OK;
		}
		uint32_t used = write_pos - read_pos;
		FAIL_COND_V_MSG(used > new_capacity, ERR_INVALID_PARAMETER, "Ring buffer would lose unread data.");
		FAIL_COND_V((uint64_t)new_capacity * sizeof(T) > (uint64_t)INT32_MAX, ERR_OUT_OF_MEMORY);
		T *new_data = znew_arr<T>(new_capacity);
		FAIL_NULL_V_MSG(new_data, ERR_OUT_OF_MEMORY, "Out of memory.");
		if (used) {
			_copy_out(new_data, 0, used);
		}
		zdelete_arr(data);
		data = new_data;
		capacity = new_capacity;
		read_pos = 0;
		write_pos = used;
		return OK;
	}

	// Forgets the data; the capacity stays.
	void clear() {
		read_pos = 0;
		write_pos = 0;
	}

	void operator=(const RingBuffer &p_from) {
		if (this == &p_from) {
			return;
		}
		zdelete_arr(data);
		data = nullptr;
		capacity = 0;
		read_pos = write_pos = 0;
		if (!p_from.capacity) {
			return;
		}
		data = znew_arr<T>(p_from.capacity);
		FAIL_NULL_MSG(data, "Out of memory.");
		capacity = p_from.capacity;
		write_pos = (uint32_t)p_from.data_left();
		p_from._copy_out(data, 0, write_pos);
	}

	// Without a power the buffer has no storage until resize().
	RingBuffer() {}
	explicit RingBuffer(int p_power) { (void)resize(p_power); }
	RingBuffer(const RingBuffer &p_from) { *this = p_from; }
	~RingBuffer() { zdelete_arr(data); }
};
