#include "core/variant/dictionary.h"

#include "core/containers/ordered_hash_map.h"
#include "core/os/safe_refcount.h"
#include "core/variant/variant.h"
#include "core/variant/variant_private.h"

#include <atomic>

typedef OrderedHashMap<Variant, Variant, VariantHasher, VariantComparator> VariantMap;

class DictionaryPrivate {
public:
	SafeRefCount refcount;
	VariantMap variant_map;
	// The entry next() returned last. Walkers hand its key back to next() and
	// to getptr(); finding it by address keeps the walk whole when the key's
	// contents (an Array or Dictionary) changed since it was stored, so its
	// hash no longer leads to it. Cleared before any entry is freed.
	std::atomic<VariantMap::ConstElement> walked;

	void forget_walk() { walked.store(VariantMap::ConstElement(), std::memory_order_relaxed); }
	VariantMap::ConstElement remember_walk(VariantMap::ConstElement p_e) {
		walked.store(p_e, std::memory_order_relaxed);
		return p_e;
	}
	// The entry holding p_key itself, when it is the key next() returned last.
	VariantMap::ConstElement walked_entry(const Variant *p_key) const {
		VariantMap::ConstElement e = walked.load(std::memory_order_relaxed);
		return e && &e.key() == p_key ? e : VariantMap::ConstElement();
	}
};

namespace {

// Whether a walker's key still names the stored one after the stored key's
// contents changed: the stored key itself, or a handle sharing its Array or
// Dictionary (a script walks with a copy of the key).
bool same_stored_key(const Variant &p_stored, const Variant *p_key) {
	if (&p_stored == p_key) {
		return true;
	}
	if (p_stored.get_type() != p_key->get_type()) {
		return false;
	}
	if (p_stored.get_type() == Variant::ARRAY) {
		return p_stored.operator Array().id() == p_key->operator Array().id();
	}
	if (p_stored.get_type() == Variant::DICTIONARY) {
		return p_stored.operator Dictionary().id() == p_key->operator Dictionary().id();
	}
	return false;
}

} // namespace

// A handle made and never written, copied or compared by identity holds no
// map: the map is made the first time one of those needs it. A copy makes it
// first, so that both handles share it.
DictionaryPrivate *Dictionary::_w() const {
	if (unlikely(!_p)) {
		_p = znew(DictionaryPrivate);
		_p->refcount.init();
	}
	return _p;
}

void Dictionary::_ref(const Dictionary &p_from) const {
	DictionaryPrivate *from = p_from._w();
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
	// One lookup that inserts when missing; the key a walk stands on is
	// found by address first, as in getptr().
	VariantMap::ConstElement e = _w()->walked_entry(&p_key);
	return e ? const_cast<Variant &>(e.value()) : _w()->variant_map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	const Variant *v = getptr(p_key);
	return v ? *v : nil;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	if (!_p) {
		return nullptr;
	}
	// The key a walk stands on is found by address first: a changed key may
	// by now hash like (and equal) another entry's.
	VariantMap::ConstElement e = _w()->walked_entry(&p_key);
	if (!e) {
		e = ((const VariantMap &)_w()->variant_map).find(p_key);
	}
	return e ? &e.value() : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	return const_cast<Variant *>(((const Dictionary *)this)->getptr(p_key));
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
	return _p ? _p->variant_map.size() : 0;
}

bool Dictionary::empty() const {
	return !_p || _p->variant_map.empty();
}

void Dictionary::clear() {
	if (!_p) {
		return;
	}
	// Values may drop containers that point back here; release them from a
	// detached map so that this one is already empty when they go.
	_w()->forget_walk();
	VariantMap old = std::move(_w()->variant_map);
}

bool Dictionary::has(const Variant &p_key) const {
	return _p && _p->variant_map.has(p_key);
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
	if (!_p) {
		return false;
	}
	auto e = _w()->variant_map.find(p_key);
	if (!e) {
		return false;
	}
	// The value is released after the entry is gone from the map.
	Variant value = std::move(e.value());
	_w()->forget_walk();
	_w()->variant_map.erase(e);
	return true;
}

bool Dictionary::operator==(const Dictionary &p_dictionary) const {
	// A handle without a map yet shares with nobody (a copy would have made one).
	return _p ? _p == p_dictionary._p : this == &p_dictionary;
}

uint32_t Dictionary::hash() const {
	return VariantPrivate::hash_dictionary(*this, nullptr);
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

const Variant *Dictionary::next(const Variant *p_key) const {
	if (!_p) {
		return nullptr;
	}
	const VariantMap &map = _w()->variant_map;
	if (!p_key) {
		VariantMap::ConstElement first = _w()->remember_walk(map.front());
		return first ? &first.key() : nullptr;
	}
	// The walk follows the order list from the entry holding p_key. That
	// entry is found by address, then by hash, and last (a key changed
	// since the walk passed it, handed back by a walk that was interleaved
	// with another) by searching the list for it.
	VariantMap::ConstElement e = _w()->walked_entry(p_key);
	if (!e) {
		e = map.find(*p_key);
	}
	for (VariantMap::ConstElement s = map.front(); !e && s; s = s.next()) {
		if (same_stored_key(s.key(), p_key)) {
			e = s;
		}
	}
	if (!e) {
		return nullptr;
	}
	e = _w()->remember_walk(e.next());
	return e ? &e.key() : nullptr;
}

Array Dictionary::keys() const {
	Array result;
	if (!_p || result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	for (VariantMap::ConstElement e = ((const DictionaryPrivate *)_w())->variant_map.front(); e; e = e.next()) {
		result[i++] = e.key();
	}
	return result;
}

Array Dictionary::values() const {
	Array result;
	if (!_p || result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	for (VariantMap::ConstElement e = ((const DictionaryPrivate *)_w())->variant_map.front(); e; e = e.next()) {
		result[i++] = e.value();
	}
	return result;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	return VariantPrivate::duplicate_dictionary(*this, p_deep, nullptr);
}

const void *Dictionary::id() const {
	return _w();
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Dictionary::Dictionary() {
	_p = nullptr;
}

Dictionary::~Dictionary() {
	_unref();
}
