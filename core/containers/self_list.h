// SelfList: intrusive doubly linked list. An object embeds a SelfList<T>
// member pointing back at itself and links that member into a
// SelfList<T>::List; nothing is allocated. An element is in at most one list
// at a time and leaves it automatically when destroyed; a list that is
// destroyed first unlinks whatever is still in it, so no element is left
// pointing at a dead list.
#pragma once

#include "core/error/error_macros.h"
#include "core/typedefs.h"

template <class T>
class SelfList {
public:
	class List {
		SelfList<T> *_first = nullptr;
		SelfList<T> *_last = nullptr;

	public:
		// Adds at the front.
		void add(SelfList<T> *p_elem) {
			FAIL_NULL(p_elem);
			FAIL_COND_MSG(p_elem->_root, "Element is already in a list.");
			p_elem->_root = this;
			p_elem->_next = _first;
			p_elem->_prev = nullptr;
			if (_first) {
				_first->_prev = p_elem;
			} else {
				_last = p_elem;
			}
			_first = p_elem;
		}

		void add_last(SelfList<T> *p_elem) {
			FAIL_NULL(p_elem);
			FAIL_COND_MSG(p_elem->_root, "Element is already in a list.");
			p_elem->_root = this;
			p_elem->_next = nullptr;
			p_elem->_prev = _last;
			if (_last) {
				_last->_next = p_elem;
			} else {
				_first = p_elem;
			}
			_last = p_elem;
		}

		void remove(SelfList<T> *p_elem) {
			FAIL_NULL(p_elem);
			FAIL_COND_MSG(p_elem->_root != this, "Element is not in this list.");
			if (p_elem->_next) {
				p_elem->_next->_prev = p_elem->_prev;
			} else {
				_last = p_elem->_prev;
			}
			if (p_elem->_prev) {
				p_elem->_prev->_next = p_elem->_next;
			} else {
				_first = p_elem->_next;
			}
			p_elem->_next = nullptr;
			p_elem->_prev = nullptr;
			p_elem->_root = nullptr;
		}

		// Unlinks every element (they are not destroyed).
		void clear() {
			while (_first) {
				remove(_first);
			}
		}

		_FORCE_INLINE_ SelfList<T> *first() { return _first; }
		_FORCE_INLINE_ const SelfList<T> *first() const { return _first; }
		_FORCE_INLINE_ SelfList<T> *last() { return _last; }
		_FORCE_INLINE_ const SelfList<T> *last() const { return _last; }
		_FORCE_INLINE_ bool empty() const { return _first == nullptr; }

		List() {}
		List(const List &) = delete;
		List &operator=(const List &) = delete;
		~List() { clear(); }
	};

private:
	List *_root = nullptr;
	T *_self;
	SelfList<T> *_next = nullptr;
	SelfList<T> *_prev = nullptr;

public:
	_FORCE_INLINE_ bool in_list() const { return _root != nullptr; }
	_FORCE_INLINE_ SelfList<T> *next() { return _next; }
	_FORCE_INLINE_ const SelfList<T> *next() const { return _next; }
	_FORCE_INLINE_ SelfList<T> *prev() { return _prev; }
	_FORCE_INLINE_ const SelfList<T> *prev() const { return _prev; }
	_FORCE_INLINE_ T *self() const { return _self; }

	// Removes this element from whatever list holds it.
	void remove_from_list() {
		if (_root) {
			_root->remove(this);
		}
	}

	_FORCE_INLINE_ explicit SelfList(T *p_self) :
			_self(p_self) {}
	// Being embedded in its owner, an element cannot be copied with it.
	SelfList(const SelfList &) = delete;
	SelfList &operator=(const SelfList &) = delete;
	~SelfList() { remove_from_list(); }
};
