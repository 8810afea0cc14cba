// List: doubly linked list of values. Elements are allocated one by one and
// never move, so an Element* stays valid until that element is erased; this
// makes erasing the current element while walking the list safe as long as
// next() is read first.
//
// The first/last/size record lives in its own block, shared by the list and
// its elements: erase(Element*) uses it to refuse elements of another list,
// and it keeps that check valid when the List object itself is moved.
#pragma once

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

template <class T>
class List {
	struct _Data;

public:
	class Element {
		friend class List<T>;

		T value;
		Element *next_ptr = nullptr;
		Element *prev_ptr = nullptr;
		_Data *data = nullptr;

		Element(const T &p_value) :
				value(p_value) {}

	public:
		_FORCE_INLINE_ Element *next() { return next_ptr; }
		_FORCE_INLINE_ const Element *next() const { return next_ptr; }
		_FORCE_INLINE_ Element *prev() { return prev_ptr; }
		_FORCE_INLINE_ const Element *prev() const { return prev_ptr; }
		_FORCE_INLINE_ T &get() { return value; }
		_FORCE_INLINE_ const T &get() const { return value; }
		_FORCE_INLINE_ T &operator*() { return value; }
		_FORCE_INLINE_ const T &operator*() const { return value; }
		_FORCE_INLINE_ T *operator->() { return &value; }
		_FORCE_INLINE_ const T *operator->() const { return &value; }
		void set(const T &p_value) { value = p_value; }
		// Removes this element from its list and frees it.
		void erase() { data->erase(this); }
	};

	template <class E, class V>
	class IteratorBase {
		E *e;

	public:
		IteratorBase(E *p_e) :
				e(p_e) {}
		V &operator*() const { return e->get(); }
		V *operator->() const { return &e->get(); }
		IteratorBase &operator++() {
			e = e->next();
			return *this;
		}
		IteratorBase &operator--() {
			e = e->prev();
			return *this;
		}
		bool operator==(const IteratorBase &p_other) const { return e == p_other.e; }
		bool operator!=(const IteratorBase &p_other) const { return e != p_other.e; }
	};
	typedef IteratorBase<Element, T> Iterator;
	typedef IteratorBase<const Element, const T> ConstIterator;

private:
	struct _Data {
		Element *first = nullptr;
		Element *last = nullptr;
		int size_cache = 0;

		bool erase(Element *p_elem) {
			FAIL_NULL_V(p_elem, false);
			FAIL_COND_V_MSG(p_elem->data != this, false, "Element does not belong to this list.");
			if (first == p_elem) {
				first = p_elem->next_ptr;
			}
			if (last == p_elem) {
				last = p_elem->prev_ptr;
			}
			if (p_elem->prev_ptr) {
				p_elem->prev_ptr->next_ptr = p_elem->next_ptr;
			}
			if (p_elem->next_ptr) {
				p_elem->next_ptr->prev_ptr = p_elem->prev_ptr;
			}
			zdelete(p_elem);
			size_cache--;
			return true;
		}
	};

	_Data *_data = nullptr;

	bool _ensure_data() {
		if (!_data) {
			_data = znew(_Data);
		}
		return _data != nullptr;
	}

	// Unlinks without freeing; the element keeps its owner.
	void _unlink(Element *p_elem) {
		if (p_elem->prev_ptr) {
			p_elem->prev_ptr->next_ptr = p_elem->next_ptr;
		} else {
			_data->first = p_elem->next_ptr;
		}
		if (p_elem->next_ptr) {
			p_elem->next_ptr->prev_ptr = p_elem->prev_ptr;
		} else {
			_data->last = p_elem->prev_ptr;
		}
		p_elem->next_ptr = nullptr;
		p_elem->prev_ptr = nullptr;
	}

	// Links p_elem before p_where (at the end when p_where is null).
	void _link_before(Element *p_elem, Element *p_where) {
		if (!p_where) {
			p_elem->prev_ptr = _data->last;
			p_elem->next_ptr = nullptr;
			if (_data->last) {
				_data->last->next_ptr = p_elem;
			} else {
				_data->first = p_elem;
			}
			_data->last = p_elem;
			return;
		}
		p_elem->next_ptr = p_where;
		p_elem->prev_ptr = p_where->prev_ptr;
		if (p_where->prev_ptr) {
			p_where->prev_ptr->next_ptr = p_elem;
		} else {
			_data->first = p_elem;
		}
		p_where->prev_ptr = p_elem;
	}

	Element *_new_element(const T &p_value) {
		if (!_ensure_data()) {
			return nullptr;
		}
		Element *e = znew(Element(p_value));
		e->data = _data;
		_data->size_cache++;
		return e;
	}

	_FORCE_INLINE_ bool _owns(const Element *p_elem) const { return _data && p_elem && p_elem->data == _data; }

public:
	_FORCE_INLINE_ Element *front() { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ const Element *front() const { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ Element *back() { return _data ? _data->last : nullptr; }
	_FORCE_INLINE_ const Element *back() const { return _data ? _data->last : nullptr; }

	Element *push_back(const T &p_value) {
		Element *e = _new_element(p_value);
		if (e) {
			_link_before(e, nullptr);
		}
		return e;
	}
	Element *push_front(const T &p_value) {
		Element *e = _new_element(p_value);
		if (e) {
			_link_before(e, _data->first);
		}
		return e;
	}

	void pop_back() {
		if (_data && _data->last) {
			erase(_data->last);
		}
	}
	void pop_front() {
		if (_data && _data->first) {
			erase(_data->first);
		}
	}

	Element *insert_before(Element *p_where, const T &p_value) {
		FAIL_COND_V_MSG(p_where && !_owns(p_where), nullptr, "Element does not belong to this list.");
		if (!p_where) {
			return push_back(p_value);
		}
		Element *e = _new_element(p_value);
		_link_before(e, p_where);
		return e;
	}
	Element *insert_after(Element *p_where, const T &p_value) {
		FAIL_COND_V_MSG(p_where && !_owns(p_where), nullptr, "Element does not belong to this list.");
		if (!p_where) {
			return push_back(p_value);
		}
		Element *e = _new_element(p_value);
		_link_before(e, p_where->next_ptr);
		return e;
	}

	// Erases an element of this list; elements of other lists are refused.
	bool erase(Element *p_elem) {
		FAIL_NULL_V(p_elem, false);
		FAIL_COND_V_MSG(!_owns(p_elem), false, "Element does not belong to this list.");
		return _data->erase(p_elem);
	}
	// Erases the first element equal to p_value.
	bool erase(const T &p_value) {
		Element *e = find(p_value);
		return e ? erase(e) : false;
	}

	template <class TV>
	Element *find(const TV &p_value) {
		for (Element *e = front(); e; e = e->next_ptr) {
			if (e->value == p_value) {
				return e;
			}
		}
		return nullptr;
	}
	template <class TV>
	const Element *find(const TV &p_value) const {
		for (const Element *e = front(); e; e = e->next_ptr) {
			if (e->value == p_value) {
				return e;
			}
		}
		return nullptr;
	}

	_FORCE_INLINE_ int size() const { return _data ? _data->size_cache : 0; }
	_FORCE_INLINE_ bool empty() const { return size() == 0; }

	void clear() {
		while (front()) {
			erase(front());
		}
		if (_data) {
			zdelete(_data);
			_data = nullptr;
		}
	}

	void move_to_back(Element *p_elem) {
		FAIL_COND_MSG(!_owns(p_elem), "Element does not belong to this list.");
		if (_data->last == p_elem) {
			return;
		}
		_unlink(p_elem);
		_link_before(p_elem, nullptr);
	}
	void move_to_front(Element *p_elem) {
		FAIL_COND_MSG(!_owns(p_elem), "Element does not belong to this list.");
		if (_data->first == p_elem) {
			return;
		}
		_unlink(p_elem);
		_link_before(p_elem, _data->first);
	}
	// Moves p_elem right before p_where (to the end when p_where is null).
	void move_before(Element *p_elem, Element *p_where) {
		FAIL_COND_MSG(!_owns(p_elem), "Element does not belong to this list.");
		FAIL_COND_MSG(p_where && !_owns(p_where), "Element does not belong to this list.");
		if (p_elem == p_where) {
			return;
		}
		_unlink(p_elem);
		_link_before(p_elem, p_where);
	}

	void invert() {
		if (!_data) {
			return;
		}
		Element *e = _data->first;
		while (e) {
			Element *next = e->next_ptr;
			SWAP(e->next_ptr, e->prev_ptr);
			e = next;
		}
		SWAP(_data->first, _data->last);
	}

	// Stable merge sort on the links: no allocation, elements keep their
	// addresses, equal values keep their order.
	template <class C>
	void sort_custom() {
		if (size() < 2) {
			return;
		}
		C compare;
		Element *head = _data->first;
		// Bottom-up: merge runs of width 1, 2, 4... over a singly linked chain,
		// then rebuild the back links once at the end.
		for (int width = 1;; width *= 2) {
			Element *result = nullptr;
			Element **tail = &result;
			Element *rest = head;
			int merges = 0;
			while (rest) {
				merges++;
				Element *a = rest;
				Element *b = a;
				int a_len = 0;
				while (b && a_len < width) {
					b = b->next_ptr;
					a_len++;
				}
				int b_len = width;
				while (a_len > 0 || (b_len > 0 && b)) {
					Element *take;
					if (a_len == 0) {
						take = b;
						b = b->next_ptr;
						b_len--;
					} else if (b_len == 0 || !b || !compare(b->value, a->value)) {
						take = a;
						a = a->next_ptr;
						a_len--;
					} else {
						take = b;
						b = b->next_ptr;
						b_len--;
					}
					*tail = take;
					tail = &take->next_ptr;
				}
				rest = b;
			}
			*tail = nullptr;
			head = result;
			if (merges <= 1) {
				break;
			}
		}
		Element *prev = nullptr;
		for (Element *e = head; e; e = e->next_ptr) {
			e->prev_ptr = prev;
			prev = e;
		}
		_data->first = head;
		_data->last = prev;
	}
	void sort() { sort_custom<Comparator<T>>(); }

	Iterator begin() { return Iterator(front()); }
	Iterator end() { return Iterator(nullptr); }
	ConstIterator begin() const { return ConstIterator(front()); }
	ConstIterator end() const { return ConstIterator(nullptr); }

	void operator=(const List &p_list) {
		if (this == &p_list) {
			return;
		}
		clear();
		for (const Element *e = p_list.front(); e; e = e->next_ptr) {
			push_back(e->value);
		}
	}
	void operator=(List &&p_list) {
		if (this == &p_list) {
			return;
		}
		clear();
		_data = p_list._data;
		p_list._data = nullptr;
	}

	List() {}
	List(const List &p_list) {
		for (const Element *e = p_list.front(); e; e = e->next_ptr) {
			push_back(e->value);
		}
	}
	List(List &&p_list) :
			_data(p_list._data) { p_list._data = nullptr; }
	~List() { clear(); }
};
