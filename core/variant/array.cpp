#include "core/variant/array.h"

#include "core/math/math_funcs.h"
#include "core/os/safe_refcount.h"
#include "core/containers/sort_array.h"
#include "core/variant/variant.h"
#include "core/variant/variant_object_glue.h"
#include "core/variant/variant_private.h"
#include "core/containers/vector.h"

// A handle made and never written, copied or compared by identity holds no
// list: the list is made the first time one of those needs it. A copy makes
// it first, so that both handles share it.
ArrayPrivate *Array::_w() const {
	if (unlikely(!_p)) {
		_p = znew(ArrayPrivate);
		_p->refcount.init();
	}
	return _p;
}

void Array::_ref(const Array &p_from) const {
	ArrayPrivate *from = p_from._w();
	if (from == _p) {
		return;
	}
	// Take the new reference before dropping the old one: p_from may live
	// inside the list this handle is about to release.
	if (!from->refcount.ref()) {
		return;
	}
	_unref();
	_p = from;
}

void Array::_unref() const {
	if (!_p) {
		return;
	}
	if (_p->refcount.unref()) {
		zdelete(_p);
	}
	_p = nullptr;
}

Variant &Array::operator[](int p_idx) {
	return _w()->array.write(p_idx);
}

const Variant &Array::operator[](int p_idx) const {
	return _w()->array[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
	FAIL_INDEX(p_idx, size());
	_w()->array.write(p_idx) = p_value;
}

const Variant &Array::get(int p_idx) const {
	static const Variant nil;
	FAIL_INDEX_V(p_idx, size(), nil);
	return _w()->array[p_idx];
}

void Array::clear() {
	if (!_p) {
		return;
	}
	// Elements may release containers that point back here; let them go from
	// a detached list.
	Vector<Variant> old = std::move(_p->array);
	_p->array = Vector<Variant>();
}

bool Array::operator==(const Array &p_array) const {
	return VariantPrivate::equal_array(*this, p_array, nullptr);
}

uint32_t Array::hash() const {
	return VariantPrivate::hash_array(*this, nullptr);
}

void Array::operator=(const Array &p_array) {
	_ref(p_array);
}

void Array::push_back(const Variant &p_value) {
	FAIL_COND_MSG(_w()->array.push_back(p_value), "Out of memory.");
}

Error Array::resize(int p_new_size) {
	FAIL_COND_V(p_new_size < 0, ERR_INVALID_PARAMETER);
	return _w()->array.resize(p_new_size);
}

void Array::insert(int p_pos, const Variant &p_value) {
	FAIL_INDEX(p_pos, size() + 1);
	(void)_w()->array.insert(p_pos, p_value);
}

void Array::remove(int p_pos) {
	FAIL_INDEX(p_pos, size());
	_w()->array.remove_at(p_pos);
}

void Array::erase(const Variant &p_value) {
	_w()->array.erase(p_value);
}

Variant Array::front() const {
	FAIL_INDEX_V(0, size(), Variant());
	return _w()->array[0];
}

Variant Array::back() const {
	FAIL_INDEX_V(size() - 1, size(), Variant());
	return _w()->array[size() - 1];
}

int Array::find(const Variant &p_value, int p_from) const {
	return _p ? _p->array.find(p_value, p_from) : -1;
}

int Array::rfind(const Variant &p_value, int p_from) const {
	int n = size();
	if (n == 0) {
		return -1;
	}
	if (p_from < 0) {
		p_from += n;
	}
	if (p_from < 0 || p_from >= n) {
		p_from = n - 1;
	}
	const Variant *a = _w()->array.ptr();
	for (int i = p_from; i >= 0; i--) {
		if (a[i] == p_value) {
			return i;
		}
	}
	return -1;
}

int Array::find_last(const Variant &p_value) const {
	return rfind(p_value, -1);
}

int Array::count(const Variant &p_value) const {
	int amount = 0;
	if (!_p) {
		return 0;
	}
	for (const Variant &v : _p->array) {
		if (v == p_value) {
			amount++;
		}
	}
	return amount;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value, 0) != -1;
}

// The operator table's <; an invalid pair counts as not less.
struct _ArrayVariantSort {
	_FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
		bool valid = false;
		bool res = Variant::compare_less(p_l, p_r, valid);
		return valid && res;
	}
};

Array &Array::sort() {
	_w()->array.sort_custom<_ArrayVariantSort>();
	return *this;
}

// The script comparator: the truth value of obj.call(method, a, b). The
// object is found again by id before every call, since the script may free
// it half way through; a failed call counts as false.
struct _ArrayVariantSortCustom {
	ObjectID id = 0;
	StringName func;

	_FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
		Object *obj = variant_object_lookup(id);
		if (!obj) {
			return false;
		}
		const Variant *args[2] = { &p_l, &p_r };
		Variant::CallError err;
		Variant res = variant_object_call(obj, func, args, 2, err);
		if (err.error != Variant::CallError::CALL_OK) {
			return false;
		}
		return res.booleanize();
	}
};

Array &Array::sort_custom(Object *p_obj, const StringName &p_function) {
	FAIL_NULL_V(p_obj, *this);
	int n = size();
	if (n < 2) {
		return *this;
	}
	_ArrayVariantSortCustom less;
	less.id = variant_object_get_instance_id(p_obj);
	less.func = p_function;
	// The comparator runs script code that may change this array: sort a
	// private copy and put it back at the end.
	Vector<Variant> work = _w()->array;
	Variant *a = work.ptrw();
	FAIL_NULL_V(a, *this);
	SortArray<Variant, _ArrayVariantSortCustom> sorter;
	sorter.compare = less;
	sorter.sort(a, n);
	// The sorter itself stays in bounds whatever the comparator says; an
	// inconsistent comparator shows as a result that is not in order.
	for (int i = 0; i + 1 < n; i++) {
		if (less(a[i + 1], a[i])) {
			PRINT_ERR("bad comparison function; sorting will be broken");
			break;
		}
	}
	_w()->array = work;
	return *this;
}

void Array::shuffle() {
	int n = size();
	if (n < 2) {
		return;
	}
	Variant *data = _w()->array.ptrw();
	RandomPCG &rng = Math::default_rand;
	for (int i = n; i > 1; i--) {
		uint32_t j = rng.rand() % (uint32_t)i;
		SWAP(data[j], data[i - 1]);
	}
}

template <class Less>
static int bisect(const Vector<Variant> &p_array, const Variant &p_value, bool p_before, const Less &p_less) {
	int lo = 0;
	int hi = p_array.size();
	const Variant *a = p_array.ptr();
	if (p_before) {
		while (lo < hi) {
			int mid = lo + (hi - lo) / 2;
			if (p_less(a[mid], p_value)) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		}
	} else {
		while (lo < hi) {
			int mid = lo + (hi - lo) / 2;
			if (p_less(p_value, a[mid])) {
				hi = mid;
			} else {
				lo = mid + 1;
			}
		}
	}
	return lo;
}

int Array::bsearch(const Variant &p_value, bool p_before) {
	return bisect(_w()->array, p_value, p_before, _ArrayVariantSort());
}

int Array::bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before) {
	FAIL_NULL_V(p_obj, 0);
	_ArrayVariantSortCustom less;
	less.id = variant_object_get_instance_id(p_obj);
	less.func = p_function;
	// A snapshot: the comparator may change the array under the search.
	Vector<Variant> snapshot = _w()->array;
	return bisect(snapshot, p_value, p_before, less);
}

Array &Array::invert() {
	_w()->array.invert();
	return *this;
}

void Array::push_front(const Variant &p_value) {
	(void)_w()->array.insert(0, p_value);
}

Variant Array::pop_back() {
	int n = size();
	if (n == 0) {
		return Variant();
	}
	Variant ret = _w()->array[n - 1];
	(void)_w()->array.resize(n - 1);
	return ret;
}

Variant Array::pop_front() {
	if (empty()) {
		return Variant();
	}
	Variant ret = _w()->array[0];
	_w()->array.remove_at(0);
	return ret;
}

Array Array::duplicate(bool p_deep) const {
	return VariantPrivate::duplicate_array(*this, p_deep, nullptr);
}

Array Array::slice(int p_begin, int p_end, int p_step, bool p_deep) const {
	Array new_arr;
	FAIL_COND_V(p_step == 0, new_arr);
	int n = size();
	if (n == 0) {
		return new_arr;
	}
	if (p_begin < 0) {
		p_begin += n;
	}
	if (p_end < 0) {
		p_end += n;
	}
	p_begin = CLAMP(p_begin, 0, n - 1);
	p_end = CLAMP(p_end, 0, n - 1);
	const Variant *a = _w()->array.ptr();
	if (p_begin == p_end) {
		new_arr.push_back(p_deep ? a[p_begin].duplicate(true) : a[p_begin]);
		return new_arr;
	}
	// A step walking away from p_end selects nothing.
	if ((p_step > 0) != (p_begin < p_end)) {
		return new_arr;
	}
	int64_t count = ((int64_t)p_end - p_begin) / p_step + 1;
	if (new_arr.resize((int)count) != OK) {
		return Array();
	}
	Variant *w = new_arr._w()->array.ptrw();
	int64_t idx = p_begin;
	for (int64_t i = 0; i < count; i++, idx += p_step) {
		w[i] = p_deep ? a[idx].duplicate(true) : a[idx];
	}
	return new_arr;
}

// Keeps the running extreme; any invalid comparison makes the result Nil.
template <bool GREATER>
static Variant extreme(const Vector<Variant> &p_array) {
	int n = p_array.size();
	if (n == 0) {
		return Variant();
	}
	const Variant *a = p_array.ptr();
	Variant best = a[0];
	for (int i = 1; i < n; i++) {
		bool valid = false;
		bool replace = GREATER ? Variant::compare_greater(a[i], best, valid) : Variant::compare_less(a[i], best, valid);
		if (!valid) {
			return Variant();
		}
		if (replace) {
			best = a[i];
		}
	}
	return best;
}

Variant Array::max() const {
	return extreme<true>(_w()->array);
}

Variant Array::min() const {
	return extreme<false>(_w()->array);
}

const void *Array::id() const {
	return _w();
}

Array::Array(const Array &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Array::Array() {
	_p = nullptr;
}

Array::~Array() {
	_unref();
}
