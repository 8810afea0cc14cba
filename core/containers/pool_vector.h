// PoolVector: the copy-on-write arrays for bulk data (bytes, ints, reals,
// strings, vectors, colours), and MemoryPool, the process-wide table of
// allocation records every PoolVector buffer is registered in.
//
// Elements are reached through lock objects: a Read gives a const pointer, a
// Write a mutable one (taking a Write first makes the buffer private). A lock
// object keeps its buffer alive even if every PoolVector sharing it is gone,
// and a buffer cannot be resized while any lock on it is held.
#pragma once

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/containers/vector.h"

#include <atomic>
#include <type_traits>

struct MemoryPool {
	// One record per live buffer. refcount counts the PoolVectors sharing the
	// buffer plus the lock objects holding it; lock counts the lock objects.
	struct Alloc {
		std::atomic<uint32_t> refcount{ 0 };
		std::atomic<uint32_t> lock{ 0 };
		void *mem = nullptr;
		uint32_t size = 0; // Elements in use.
		Alloc *free_next = nullptr;
	};

	static constexpr uint32_t ALLOCS_MAX = 65536;

	// Builds the free list of records. Called once at start-up; the first
	// allocation also does it if nothing has yet.
	static void setup();
	// Reports buffers still registered (leaks) at exit.
	static void cleanup();

	// A free record with refcount 1, or null (reported) when all are in use.
	static Alloc *alloc_record();
	// Releases the record's memory and returns it to the free list.
	static void free_record(Alloc *p_alloc);

	static uint32_t get_allocs_used();
	static uint64_t get_total_memory();
	static uint64_t get_max_memory();

	// Accounting for the bytes held by pool buffers.
	static void account(int64_t p_delta);
};

template <class T>
class PoolVector {
	MemoryPool::Alloc *alloc = nullptr;

	static _FORCE_INLINE_ size_t _capacity_elements(const MemoryPool::Alloc *p_alloc) {
		return p_alloc->mem ? Memory::get_block_size(p_alloc->mem) / sizeof(T) : 0;
	}

	static void _destroy_elements(T *p_mem, uint32_t p_from, uint32_t p_to) {
		if constexpr (!std::is_trivially_destructible_v<T>) {
			for (uint32_t i = p_from; i < p_to; i++) {
				p_mem[i].~T();
			}
		}
	}

	static void _release(MemoryPool::Alloc *p_alloc) {
		if (p_alloc->refcount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
			return;
		}
		if (p_alloc->mem) {
			_destroy_elements((T *)p_alloc->mem, 0, p_alloc->size);
			MemoryPool::account(-(int64_t)Memory::get_block_size(p_alloc->mem));
			Memory::free_static(p_alloc->mem);
			p_alloc->mem = nullptr;
		}
		p_alloc->size = 0;
		MemoryPool::free_record(p_alloc);
	}

	void _unreference() {
		if (alloc) {
			_release(alloc);
			alloc = nullptr;
		}
	}

	void _reference(const PoolVector &p_from) {
		if (alloc == p_from.alloc) {
			return;
		}
		_unreference();
		if (p_from.alloc) {
			p_from.alloc->refcount.fetch_add(1, std::memory_order_acq_rel);
			alloc = p_from.alloc;
		}
	}

	// Owners other than this PoolVector's own lock objects share the buffer.
	_FORCE_INLINE_ bool _is_shared() const {
		return alloc->refcount.load(std::memory_order_acquire) - alloc->lock.load(std::memory_order_acquire) > 1;
	}

	// Makes the buffer private to this PoolVector.
	[[nodiscard]] Error _copy_on_write() {
		if (!alloc || !_is_shared()) {
			return OK;
		}
		MemoryPool::Alloc *fresh = MemoryPool::alloc_record();
		if (!fresh) {
			return ERR_OUT_OF_MEMORY;
		}
		uint32_t n = alloc->size;
		if (n > 0) {
			T *dst = (T *)Memory::alloc_static(sizeof(T) * n);
			if (!dst) {
				MemoryPool::free_record(fresh);
				FAIL_V(ERR_OUT_OF_MEMORY);
			}
			const T *src = (const T *)alloc->mem;
			if constexpr (std::is_trivially_copyable_v<T>) {
				memcpy((void *)dst, (const void *)src, sizeof(T) * n);
			} else {
				for (uint32_t i = 0; i < n; i++) {
					new (&dst[i]) T(src[i]);
				}
			}
			fresh->mem = dst;
			fresh->size = n;
			MemoryPool::account((int64_t)Memory::get_block_size(dst));
		}
		_release(alloc);
		alloc = fresh;
		return OK;
	}

	// Moves the elements into a block of p_capacity elements.
	[[nodiscard]] Error _reallocate(size_t p_capacity) {
		size_t old_bytes = alloc->mem ? Memory::get_block_size(alloc->mem) : 0;
		T *dst;
		if constexpr (std::is_trivially_copyable_v<T>) {
			dst = (T *)Memory::realloc_static(alloc->mem, sizeof(T) * p_capacity);
			FAIL_NULL_V(dst, ERR_OUT_OF_MEMORY);
		} else {
			// Element by element: a String handle must not be moved bitwise.
			dst = (T *)Memory::alloc_static(sizeof(T) * p_capacity);
			FAIL_NULL_V(dst, ERR_OUT_OF_MEMORY);
			T *src = (T *)alloc->mem;
			for (uint32_t i = 0; i < alloc->size; i++) {
				new (&dst[i]) T(std::move(src[i]));
				src[i].~T();
			}
			Memory::free_static(src);
		}
		alloc->mem = dst;
		MemoryPool::account((int64_t)Memory::get_block_size(dst) - (int64_t)old_bytes);
		return OK;
	}

public:
	// Base of the lock objects: holds a reference and a lock on one buffer.
	class Access {
		friend class PoolVector;

	protected:
		MemoryPool::Alloc *alloc = nullptr;
		T *mem = nullptr;
		uint32_t count = 0;

		void _acquire(MemoryPool::Alloc *p_alloc) {
			_drop();
			if (!p_alloc) {
				return;
			}
			alloc = p_alloc;
			alloc->refcount.fetch_add(1, std::memory_order_acq_rel);
			alloc->lock.fetch_add(1, std::memory_order_acq_rel);
			mem = (T *)alloc->mem;
			count = alloc->size;
		}
		void _drop() {
			if (!alloc) {
				return;
			}
			alloc->lock.fetch_sub(1, std::memory_order_acq_rel);
			MemoryPool::Alloc *a = alloc;
			alloc = nullptr;
			mem = nullptr;
			count = 0;
			_release(a);
		}

	public:
		// Elements visible through this lock (the size when it was taken).
		_FORCE_INLINE_ int size() const { return (int)count; }
		void release() { _drop(); }

		Access() {}
		Access(const Access &p_from) { _acquire(p_from.alloc); }
		void operator=(const Access &p_from) {
			if (alloc != p_from.alloc) {
				_acquire(p_from.alloc);
			}
		}
		~Access() { _drop(); }
	};

	class Read : public Access {
	public:
		_FORCE_INLINE_ const T &operator[](int p_index) const {
			CRASH_BAD_INDEX(p_index, (int)this->count);
			return this->mem[p_index];
		}
		_FORCE_INLINE_ const T *ptr() const { return this->mem; }
	};

	class Write : public Access {
	public:
		_FORCE_INLINE_ T &operator[](int p_index) const {
			CRASH_BAD_INDEX(p_index, (int)this->count);
			return this->mem[p_index];
		}
		_FORCE_INLINE_ T *ptr() const { return this->mem; }
	};

	Read read() const {
		Read r;
		r._acquire(alloc);
		return r;
	}
	// Makes the buffer private first; on failure the lock is empty (size 0).
	Write write() {
		Write w;
		if (_copy_on_write() == OK) {
			w._acquire(alloc);
		}
		return w;
	}

	_FORCE_INLINE_ int size() const { return alloc ? (int)alloc->size : 0; }
	_FORCE_INLINE_ bool empty() const { return size() == 0; }
	// Reports and returns a default value for an index out of range.
	T get(int p_index) const {
		FAIL_INDEX_V(p_index, size(), T());
		return ((const T *)alloc->mem)[p_index];
	}
	T operator[](int p_index) const { return get(p_index); }

	void set(int p_index, const T &p_val) {
		FAIL_INDEX(p_index, size());
		T copy = p_val; // p_val may live in this very buffer.
		if (_copy_on_write() != OK) {
			return;
		}
		((T *)alloc->mem)[p_index] = std::move(copy);
	}

	[[nodiscard]] Error resize(int p_size) {
		FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		// Keeps byte counts within what the allocator header and a 32-bit size hold.
		FAIL_COND_V((uint64_t)p_size * sizeof(T) > (uint64_t)0x7FFFFFFF, ERR_OUT_OF_MEMORY);
		if (p_size == size()) {
			return OK;
		}
		if (p_size == 0 && alloc && alloc->lock.load() == 0) {
			_unreference();
			return OK;
		}
		if (!alloc) {
			alloc = MemoryPool::alloc_record();
			if (!alloc) {
				return ERR_OUT_OF_MEMORY;
			}
		} else {
			FAIL_COND_V_MSG(alloc->lock.load() > 0, ERR_LOCKED, "Can't resize PoolVector if locked.");
			Error err = _copy_on_write();
			if (err != OK) {
				return err;
			}
		}
		uint32_t cur = alloc->size;
		uint32_t n = (uint32_t)p_size;
		if (n > cur) {
			size_t cap = _capacity_elements(alloc);
			if (n > cap) {
				// Grow in powers of two so that repeated appends stay amortised O(1).
				size_t want = (size_t)next_power_of_2((uint32_t)(n * sizeof(T))) / sizeof(T);
				if (want < n) {
					want = n;
				}
				Error err = _reallocate(want);
				if (err != OK) {
					if (alloc->size == 0 && !alloc->mem) {
						_unreference();
					}
					return err;
				}
			}
			T *m = (T *)alloc->mem;
			for (uint32_t i = cur; i < n; i++) {
				new (&m[i]) T();
			}
		} else {
			_destroy_elements((T *)alloc->mem, n, cur);
		}
		alloc->size = n;
		if (n == 0) {
			_unreference();
		}
		return OK;
	}

	bool push_back(const T &p_val) {
		T copy = p_val;
		int n = size();
		if (resize(n + 1) != OK) {
			return true;
		}
		((T *)alloc->mem)[n] = std::move(copy);
		return false;
	}
	_FORCE_INLINE_ bool append(const T &p_val) { return push_back(p_val); }

	void append_array(const PoolVector<T> &p_other) {
		int ds = p_other.size();
		if (ds == 0) {
			return;
		}
		PoolVector<T> keep = p_other; // p_other may be this array.
		int bs = size();
		if (resize(bs + ds) != OK) {
			return;
		}
		T *dst = (T *)alloc->mem;
		const T *src = (const T *)keep.alloc->mem;
		for (int i = 0; i < ds; i++) {
			dst[bs + i] = src[i];
		}
	}

	void remove(int p_index) {
		int s = size();
		FAIL_INDEX(p_index, s);
		// Check before shifting: the shrink at the end must not fail half way.
		FAIL_COND_MSG(alloc->lock.load() > 0, "Can't resize PoolVector if locked.");
		if (_copy_on_write() != OK) {
			return;
		}
		T *m = (T *)alloc->mem;
		for (int i = p_index; i < s - 1; i++) {
			m[i] = std::move(m[i + 1]);
		}
		(void)resize(s - 1);
	}

	[[nodiscard]] Error insert(int p_pos, const T &p_val) {
		int s = size();
		FAIL_INDEX_V(p_pos, s + 1, ERR_INVALID_PARAMETER);
		T copy = p_val;
		Error err = resize(s + 1);
		if (err != OK) {
			return err;
		}
		T *m = (T *)alloc->mem;
		for (int i = s; i > p_pos; i--) {
			m[i] = std::move(m[i - 1]);
		}
		m[p_pos] = std::move(copy);
		return OK;
	}

	void invert() {
		int s = size();
		if (s < 2 || _copy_on_write() != OK) {
			return;
		}
		T *m = (T *)alloc->mem;
		for (int i = 0; i < s / 2; i++) {
			SWAP(m[i], m[s - i - 1]);
		}
	}

	void fill(const T &p_val) {
		int s = size();
		if (s == 0 || _copy_on_write() != OK) {
			return;
		}
		T *m = (T *)alloc->mem;
		for (int i = 0; i < s; i++) {
			m[i] = p_val;
		}
	}

	int find(const T &p_val, int p_from = 0) const {
		const T *m = alloc ? (const T *)alloc->mem : nullptr;
		for (int i = MAX(p_from, 0); i < size(); i++) {
			if (m[i] == p_val) {
				return i;
			}
		}
		return -1;
	}
	bool has(const T &p_val) const { return find(p_val) != -1; }

	// Elements p_from to p_to, both inclusive; negative bounds count from the end.
	PoolVector<T> subarray(int p_from, int p_to) const {
		int s = size();
		if (p_from < 0) {
			p_from += s;
		}
		if (p_to < 0) {
			p_to += s;
		}
		FAIL_INDEX_V(p_from, s, PoolVector<T>());
		FAIL_INDEX_V(p_to, s, PoolVector<T>());
		PoolVector<T> slice;
		if (p_to < p_from) {
			return slice;
		}
		if (slice.resize(p_to - p_from + 1) != OK) {
			return PoolVector<T>();
		}
		T *dst = (T *)slice.alloc->mem;
		const T *src = (const T *)alloc->mem;
		for (int i = p_from; i <= p_to; i++) {
			dst[i - p_from] = src[i];
		}
		return slice;
	}

	Vector<T> to_vector() const {
		Vector<T> v;
		int s = size();
		if (s == 0 || v.resize(s) != OK) {
			return v;
		}
		T *dst = v.ptrw();
		const T *src = (const T *)alloc->mem;
		for (int i = 0; i < s; i++) {
			dst[i] = src[i];
		}
		return v;
	}

	static PoolVector<T> from_vector(const Vector<T> &p_vec) {
		PoolVector<T> pv;
		int s = p_vec.size();
		if (s == 0 || pv.resize(s) != OK) {
			return pv;
		}
		T *dst = (T *)pv.alloc->mem;
		for (int i = 0; i < s; i++) {
			dst[i] = p_vec[i];
		}
		return pv;
	}

	bool is_locked() const { return alloc && alloc->lock.load() > 0; }
	// Whether two arrays share one buffer (both empty counts as sharing).
	bool is_same_buffer(const PoolVector<T> &p_other) const { return alloc == p_other.alloc; }

	void clear() { (void)resize(0); }

	PoolVector() {}
	PoolVector(const PoolVector &p_from) { _reference(p_from); }
	PoolVector(PoolVector &&p_from) : alloc(p_from.alloc) { p_from.alloc = nullptr; }
	void operator=(const PoolVector &p_from) { _reference(p_from); }
	void operator=(PoolVector &&p_from) {
		if (this != &p_from) {
			_unreference();
			alloc = p_from.alloc;
			p_from.alloc = nullptr;
		}
	}
	~PoolVector() { _unreference(); }
};
