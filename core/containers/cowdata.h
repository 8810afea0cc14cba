// CowData: the copy-on-write buffer under Vector and String.
// The shared block is [32-bit refcount][32-bit size][elements...]; the empty
// buffer is a null pointer. Writing to a buffer with more than one owner
// copies it first. Capacity grows in powers of two (texts: see _capacity_bytes).
#pragma once

#include "core/error/error_list.h"
#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/safe_refcount.h"

#include <type_traits>

// Types whose values may be moved to another address by copying their
// bytes (the old bytes then simply forgotten): a block of them grows and
// shrinks by realloc, which for large blocks remaps pages instead of
// copying. Every trivially copyable type is; Variant is too, since its
// payload holds only plain values and pointers to shared data, none of
// them pointing back at the Variant itself.
template <class T>
struct CowRelocatable : std::is_trivially_copyable<T> {};
class Variant;
template <>
struct CowRelocatable<Variant> : std::true_type {};

template <class T>
class CowData {
	struct Header {
		std::atomic<uint32_t> refcount;
		uint32_t size;
	};
	static_assert(sizeof(Header) == 8, "CowData header must stay 8 bytes");

	T *_ptr = nullptr;

	_FORCE_INLINE_ Header *_header() const { return (Header *)((uint8_t *)_ptr - sizeof(Header)); }

	// Every block holds at least this many bytes of elements for its size
	// (shrinking reallocates only below half), so an append that stays within
	// it needs neither the allocator nor the block's real size.
	// Texts (char32_t) get at least 32 bytes, so that a short text (a number
	// just turned into text, say) takes a few more characters in place, and
	// grow by steps of 1.5 and 2 in turn (64, 96, 128, 192...): a text built
	// by appends and then kept wastes a quarter of its block at most.
	static constexpr bool TEXT = std::is_same_v<T, char32_t>;
	static constexpr uint32_t MIN_CAPACITY_BYTES = TEXT ? 32 : 0;
	static _FORCE_INLINE_ size_t _capacity_bytes(uint32_t p_elements) {
		const uint32_t need = p_elements * (uint32_t)sizeof(T);
		const uint32_t bytes = next_power_of_2(need);
		if constexpr (TEXT) {
			if (bytes <= MIN_CAPACITY_BYTES) {
				return p_elements ? MIN_CAPACITY_BYTES : 0;
			}
			const uint32_t three_quarters = bytes / 4 * 3;
			return (size_t)(need <= three_quarters ? three_quarters : bytes);
		}
		return (size_t)bytes;
	}
	static _FORCE_INLINE_ bool _size_overflows(int64_t p_elements) {
		// Keep byte counts representable in 32 bits before rounding up.
		return p_elements < 0 || (uint64_t)p_elements * sizeof(T) > (uint64_t)0x40000000u;
	}
	size_t _allocated_bytes() const {
		return _ptr ? Memory::get_block_size(_header()) - sizeof(Header) : 0;
	}

	void _unref() {
		if (!_ptr) {
			return;
		}
		Header *h = _header();
		// A sole owner frees without the atomic decrement: nobody else holds
		// the block, so nobody can take a new reference to it meanwhile.
		if (h->refcount.load(std::memory_order_acquire) != 1 && atomic_decrement(&h->refcount) > 0) {
			_ptr = nullptr;
			return;
		}
		if constexpr (!std::is_trivially_destructible_v<T>) {
			for (uint32_t i = 0; i < h->size; i++) {
				_ptr[i].~T();
			}
		}
		h->refcount.~atomic();
		Memory::free_static(h);
		_ptr = nullptr;
	}

	// Gives this CowData a private copy of the buffer if it is shared.
	[[nodiscard]] Error _copy_on_write() {
		if (!_ptr) {
			return OK;
		}
		Header *h = _header();
		if (h->refcount.load(std::memory_order_acquire) <= 1) {
			return OK;
		}
		uint32_t n = h->size;
		Header *nh = (Header *)Memory::alloc_static(sizeof(Header) + _capacity_bytes(n));
		FAIL_NULL_V(nh, ERR_OUT_OF_MEMORY);
		new (&nh->refcount) std::atomic<uint32_t>(1);
		nh->size = n;
		T *dst = (T *)(nh + 1);
		if constexpr (std::is_trivially_copyable_v<T>) {
			memcpy((void *)dst, (const void *)_ptr, n * sizeof(T));
		} else {
			for (uint32_t i = 0; i < n; i++) {
				new (&dst[i]) T(_ptr[i]);
			}
		}
		_unref();
		_ptr = dst;
		return OK;
	}

	// Resizing a shared buffer: one new block of the new size's room takes
	// the elements that stay, so growing does not copy and then grow again.
	[[nodiscard]] Error _resize_shared(uint32_t p_size, size_t p_room) {
		Header *h = _header();
		const uint32_t keep = p_size < h->size ? p_size : h->size;
		Header *nh = (Header *)Memory::alloc_static(sizeof(Header) + p_room);
		FAIL_NULL_V(nh, ERR_OUT_OF_MEMORY);
		new (&nh->refcount) std::atomic<uint32_t>(1);
		nh->size = p_size;
		T *dst = (T *)(nh + 1);
		if constexpr (std::is_trivially_copyable_v<T>) {
			memcpy((void *)dst, (const void *)_ptr, keep * sizeof(T));
		} else {
			for (uint32_t i = 0; i < keep; i++) {
				new (&dst[i]) T(_ptr[i]);
			}
		}
		if constexpr (std::is_trivially_constructible_v<T>) {
			memset((void *)(dst + keep), 0, (p_size - keep) * sizeof(T));
		} else {
			for (uint32_t i = keep; i < p_size; i++) {
				new (&dst[i]) T;
			}
		}
		_unref();
		_ptr = dst;
		return OK;
	}

	// p_from may live inside the buffer this CowData releases (an element
	// holding a vector of its own type), so its buffer is taken before ours is
	// let go, which could destroy p_from.
	void _ref(const CowData &p_from) {
		if (_ptr == p_from._ptr) {
			return;
		}
		T *from = p_from._ptr;
		if (from) {
			atomic_increment(&p_from._header()->refcount);
		}
		_unref();
		_ptr = from;
	}

public:
	_FORCE_INLINE_ T *ptrw() {
		if (_copy_on_write() != OK) {
			return nullptr;
		}
		return _ptr;
	}
	_FORCE_INLINE_ const T *ptr() const { return _ptr; }
	_FORCE_INLINE_ int size() const { return _ptr ? (int)_header()->size : 0; }
	_FORCE_INLINE_ bool empty() const { return _ptr == nullptr; }
	_FORCE_INLINE_ void clear() { (void)resize(0); }
	_FORCE_INLINE_ uint32_t refcount() const { return _ptr ? _header()->refcount.load() : 0; }

	_FORCE_INLINE_ void set(int p_index, const T &p_elem) {
		CRASH_BAD_INDEX(p_index, size());
		ptrw()[p_index] = p_elem;
	}
	_FORCE_INLINE_ T &get_m(int p_index) {
		CRASH_BAD_INDEX(p_index, size());
		return ptrw()[p_index];
	}
	_FORCE_INLINE_ const T &get(int p_index) const {
		CRASH_BAD_INDEX(p_index, size());
		return _ptr[p_index];
	}

	// Whether one more element fits in the room every block of p_size
	// elements is known to have (see _capacity_bytes). For power-of-two
	// element sizes that room is the next power of two of the count, so only
	// a count that is itself a power of two is full.
	static _FORCE_INLINE_ bool _has_room_for_one_more(uint32_t p_size) {
		if constexpr ((sizeof(T) & (sizeof(T) - 1)) == 0 && MIN_CAPACITY_BYTES == 0) {
			return (p_size & (p_size - 1)) != 0;
		} else {
			return (size_t)(p_size + 1) * sizeof(T) <= _capacity_bytes(p_size);
		}
	}

	// Appends one element. The common case, a private buffer with room left,
	// stays inline; everything else goes through resize().
	[[nodiscard]] _FORCE_INLINE_ Error push_back(T &&p_value) {
		if (likely(_ptr)) {
			Header *h = _header();
			uint32_t n = h->size;
			if (likely(h->refcount.load(std::memory_order_acquire) == 1 && _has_room_for_one_more(n))) {
				new (&_ptr[n]) T(std::move(p_value));
				h->size = n + 1;
				return OK;
			}
		}
		int n = size();
		Error err = resize(n + 1);
		if (err != OK) {
			return err;
		}
		_ptr[n] = std::move(p_value);
		return OK;
	}

	// The common growth of a private buffer whose block already has room
	// for p_size elements: sets the size and returns the buffer, leaving the
	// new elements unwritten for the caller. Null for anything else (shared,
	// empty, no room, not growing), which the caller hands to resize().
	_FORCE_INLINE_ T *_grow_in_place(uint32_t p_size) {
		static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "Elements are left unwritten");
		if (likely(_ptr)) {
			Header *h = _header();
			if (likely(h->refcount.load(std::memory_order_acquire) == 1 && p_size > h->size &&
						(uint64_t)p_size * sizeof(T) <= _capacity_bytes(h->size))) {
				h->size = p_size;
				return _ptr;
			}
		}
		return nullptr;
	}

	[[nodiscard]] Error resize(int p_size) {
		// Blocks are 16-aligned and the elements start 8 bytes in. (Checked
		// here rather than at class scope so that T may still be incomplete
		// where a CowData<T> member is declared.)
		static_assert(alignof(T) <= sizeof(Header), "CowData elements cannot need more than 8-byte alignment");
		FAIL_COND_V(_size_overflows(p_size), ERR_INVALID_PARAMETER);
		// Counted unsigned from here on: then "smaller than the current size"
		// visibly implies a buffer exists, which the optimizer cannot work out
		// from the signed check above (it warned of a header store through a
		// null buffer on a shrink path that no size reaches).
		const uint32_t new_size = (uint32_t)p_size;
		uint32_t current = _ptr ? _header()->size : 0;
		if (new_size == current) {
			return OK;
		}
		if (new_size == 0) {
			_unref();
			return OK;
		}
		size_t need = _capacity_bytes(new_size);
		if (_ptr && _header()->refcount.load(std::memory_order_acquire) > 1) {
			return _resize_shared(new_size, need);
		}
		if (new_size > current) {
			if (!_ptr) {
				Header *h = (Header *)Memory::alloc_static(sizeof(Header) + need);
				FAIL_NULL_V(h, ERR_OUT_OF_MEMORY);
				new (&h->refcount) std::atomic<uint32_t>(1);
				h->size = 0;
				_ptr = (T *)(h + 1);
			} else if (need > _allocated_bytes()) {
				if constexpr (CowRelocatable<T>::value) {
					Header *h = (Header *)Memory::realloc_static(_header(), sizeof(Header) + need);
					FAIL_NULL_V(h, ERR_OUT_OF_MEMORY);
					_ptr = (T *)(h + 1);
				} else {
					// Move element by element: non-trivial types may hold self pointers.
					Header *h = (Header *)Memory::alloc_static(sizeof(Header) + need);
					FAIL_NULL_V(h, ERR_OUT_OF_MEMORY);
					new (&h->refcount) std::atomic<uint32_t>(1);
					h->size = current;
					T *dst = (T *)(h + 1);
					for (uint32_t i = 0; i < current; i++) {
						new (&dst[i]) T(std::move(_ptr[i]));
						_ptr[i].~T();
					}
					Header *old = _header();
					old->refcount.~atomic();
					Memory::free_static(old);
					_ptr = dst;
				}
			}
			if constexpr (std::is_trivially_constructible_v<T>) {
				memset((void *)(_ptr + current), 0, (new_size - current) * sizeof(T));
			} else {
				for (uint32_t i = current; i < new_size; i++) {
					new (&_ptr[i]) T;
				}
			}
			_header()->size = new_size;
		} else {
			if constexpr (!std::is_trivially_destructible_v<T>) {
				for (uint32_t i = new_size; i < current; i++) {
					_ptr[i].~T();
				}
			}
			_header()->size = new_size;
			if (need < _allocated_bytes() / 2 && CowRelocatable<T>::value) {
				Header *h = (Header *)Memory::realloc_static(_header(), sizeof(Header) + need);
				if (h) {
					_ptr = (T *)(h + 1);
				}
			}
		}
		return OK;
	}

	int find(const T &p_val, int p_from = 0) const {
		int n = size();
		if (p_from < 0) {
			p_from = 0;
		}
		for (int i = p_from; i < n; i++) {
			if (_ptr[i] == p_val) {
				return i;
			}
		}
		return -1;
	}

	void remove_at(int p_index) {
		FAIL_INDEX(p_index, size());
		T *p = ptrw();
		int len = size();
		for (int i = p_index; i < len - 1; i++) {
			p[i] = std::move(p[i + 1]);
		}
		(void)resize(len - 1);
	}

	[[nodiscard]] Error insert(int p_pos, const T &p_val) {
		FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
		T copy = p_val; // p_val may live inside this buffer.
		Error err = resize(size() + 1);
		if (err != OK) {
			return err;
		}
		T *p = _ptr;
		for (int i = size() - 1; i > p_pos; i--) {
			p[i] = std::move(p[i - 1]);
		}
		p[p_pos] = std::move(copy);
		return OK;
	}

	_FORCE_INLINE_ void operator=(const CowData<T> &p_from) { _ref(p_from); }
	_FORCE_INLINE_ void operator=(CowData<T> &&p_from) {
		if (this != &p_from) {
			// Detach first: p_from may be destroyed by _unref() (see _ref).
			T *from = p_from._ptr;
			p_from._ptr = nullptr;
			_unref();
			_ptr = from;
		}
	}
	CowData() {}
	_FORCE_INLINE_ CowData(const CowData<T> &p_from) { _ref(p_from); }
	_FORCE_INLINE_ CowData(CowData<T> &&p_from) : _ptr(p_from._ptr) { p_from._ptr = nullptr; }
	_FORCE_INLINE_ ~CowData() { _unref(); }
};
