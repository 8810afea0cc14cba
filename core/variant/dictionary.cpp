#include "core/variant/dictionary.h"

#include "core/containers/ordered_hash_map.h"
#include "core/os/safe_refcount.h"
#include "core/variant/variant.h"
#include "core/variant/variant_private.h"

class DictionaryPrivate {
public:
	SafeRefCount refcount;
	OrderedHashMap<Variant, Variant, VariantHasher, VariantComparator> variant_map;
};

void Dictionary::_ref(const Dictionary &p_from) const {
	DictionaryPrivate *from = p_from._p;
	if (from == _p) {
		return;
	}
	// Reference first: p_from may be a value inside the map being released.
	if (!from->refcount.ref()) {
		return;
	}
	_unref();
	_p = from;
}

void Dictionary::_unref() const {
	if (!_p) {
		return;
	}
	if (_p->refcount.unref()) {
		zdelete(_p);
	}
	_p = nullptr;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	return _p->variant_map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	const Variant *v = getptr(p_key);
	return v ? *v : nil;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	auto e = ((const OrderedHashMap<Variant, Variant, VariantHasher, VariantComparator> &)_p->variant_map).find(p_key);
	return e ? &e.value() : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	auto e = _p->variant_map.find(p_key);
	return e ? &e.value() : nullptr;
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : Variant();
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	const Variant *v = getptr(p_key);
	return v ? *v : p_default;
}

int Dictionary::size() const {
	return _p->variant_map.size();
}

bool Dictionary::empty() const {
	return _p->variant_map.empty();
}

void Dictionary::clear() {
	// Values may drop containers that point back here; release them from a
	// detached map so that this one is already empty when they go.
	OrderedHashMap<Variant, Variant, VariantHasher, VariantComparator> old = std::move(_p->variant_map);
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->variant_map.has(p_key);
}

bool Dictionary::has_all(const Array &p_keys) const {
	for (int i = 0; i < p_keys.size(); i++) {
		if (!has(p_keys[i])) {
			return false;
		}
	}
	return true;
}

bool Dictionary::erase(const Variant &p_key) {
	auto e = _p->variant_map.find(p_key);
	if (!e) {
		return false;
	}
	// The value is released after the entry is gone from the map.
	Variant value = std::move(e.value());
	_p->variant_map.erase(e);
	return true;
}

bool Dictionary::operator==(const Dictionary &p_dictionary) const {
	return _p == p_dictionary._p;
}

uint32_t Dictionary::hash() const {
	return VariantPrivate::hash_dictionary(*this, nullptr);
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

const Variant *Dictionary::next(const Variant *p_key) const {
	const auto &map = _p->variant_map;
	if (!p_key) {
		auto first = map.front();
		return first ? &first.key() : nullptr;
	}
	auto e = map.find(*p_key);
	if (!e) {
		return nullptr;
	}
	e = e.next();
	return e ? &e.key() : nullptr;
}

Array Dictionary::keys() const {
	Array result;
	if (result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	for (auto e = ((const DictionaryPrivate *)_p)->variant_map.front(); e; e = e.next()) {
		result[i++] = e.key();
	}
	return result;
}

Array Dictionary::values() const {
	Array result;
	if (result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	for (auto e = ((const DictionaryPrivate *)_p)->variant_map.front(); e; e = e.next()) {
		result[i++] = e.value();
	}
	return result;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	return VariantPrivate::duplicate_dictionary(*this, p_deep, nullptr);
}

const void *Dictionary::id() const {
	return _p;
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Dictionary::Dictionary() {
	_p = znew(DictionaryPrivate);
	_p->refcount.init();
}

Dictionary::~Dictionary() {
	_unref();
}
