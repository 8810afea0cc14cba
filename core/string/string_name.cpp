#include "core/string/string_name.h"

#include "core/os/mutex.h"
#include "core/log/print_string.h"

StringName::_Data *StringName::_table[STRING_TABLE_LEN];
bool StringName::configured = false;

// Guards the table and the bucket links. A plain global: names made before
// setup() fail on the configured flag before they could reach it.
static Mutex string_name_mutex;

#define STRINGNAME_NOT_CONFIGURED_TEXT "Condition \"!configured\" is true."

void StringName::setup() {
	MutexLock lock(string_name_mutex);
	FAIL_COND(configured);
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		_table[i] = nullptr;
	}
	configured = true;
}

void StringName::cleanup() {
	_Data *orphans = nullptr;
	{
		MutexLock lock(string_name_mutex);
		FAIL_COND(!configured);
		// Detach everything first, so that printing below (which may reach a
		// print handler) never walks a table that is being torn down.
		for (int i = 0; i < STRING_TABLE_LEN; i++) {
			while (_table[i]) {
				_Data *d = _table[i];
				_table[i] = d->next;
				d->next = orphans;
				orphans = d;
			}
		}
		configured = false;
	}
	int lost = 0;
	bool verbose = is_print_verbose_enabled();
	while (orphans) {
		_Data *d = orphans;
		orphans = d->next;
		if (verbose) {
			print_line("Orphan StringName: " + d->get_name());
		}
		zdelete(d);
		lost++;
	}
	if (lost) {
		print_line("StringName: " + itos(lost) + " unclaimed string names at exit.");
	}
}

int StringName::get_entry_count() {
	MutexLock lock(string_name_mutex);
	int count = 0;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		for (_Data *d = _table[i]; d; d = d->next) {
			count++;
		}
	}
	return count;
}

void StringName::unref() {
	if (unlikely(!configured)) {
		// The table is gone: the entry was freed by cleanup().
		_data = nullptr;
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, STRINGNAME_NOT_CONFIGURED_TEXT);
		return;
	}
	if (_data->refcount.unref()) {
		MutexLock lock(string_name_mutex);
		if (_data->prev) {
			_data->prev->next = _data->next;
			if (_data->next) {
				_data->next->prev = _data->prev;
			}
		} else if (_table[_data->idx] == _data) {
			_table[_data->idx] = _data->next;
			if (_data->next) {
				_data->next->prev = nullptr;
			}
		} else {
			// Not in its own bucket: leave the links alone rather than cut
			// another chain.
			PRINT_ERR("BUG!");
		}
		zdelete(_data);
	}
	_data = nullptr;
}

// Text equality between an entry and a lookup key given as a C string or a
// String (exactly one of the two is set).
static _FORCE_INLINE_ bool same_text(const char *p_entry_cname, const String &p_entry_name, const char *p_cname, const String *p_name) {
	if (p_cname) {
		return p_entry_cname ? strcmp(p_entry_cname, p_cname) == 0 : p_entry_name == p_cname;
	}
	return p_entry_cname ? *p_name == p_entry_cname : p_entry_name == *p_name;
}

// Under the mutex: the live entry with this text, with its count raised.
// Entries whose count already dropped to zero are on their way out and are
// skipped.
StringName::_Data *StringName::_find(uint32_t p_hash, const char *p_cname, const String *p_name) {
	for (_Data *d = _table[p_hash & STRING_TABLE_MASK]; d; d = d->next) {
		if (d->hash == p_hash && same_text(d->cname, d->name, p_cname, p_name) && d->refcount.ref()) {
			return d;
		}
	}
	return nullptr;
}

void StringName::_intern_cstr(const char *p_name, bool p_static) {
	_data = nullptr;
	FAIL_COND(!configured);
	if (!p_name || !p_name[0]) {
		return;
	}
	const uint32_t hash = String::hash(p_name);
	MutexLock lock(string_name_mutex);
	_data = _find(hash, p_name, nullptr);
	if (_data) {
		return;
	}
	_Data *d = znew(_Data);
	FAIL_NULL(d);
	d->refcount.init();
	d->hash = hash;
	d->idx = hash & STRING_TABLE_MASK;
	if (p_static) {
		d->cname = p_name;
	} else {
		d->name = p_name;
	}
	d->next = _table[d->idx];
	if (d->next) {
		d->next->prev = d;
	}
	_table[d->idx] = d;
	_data = d;
}

StringName::StringName(const char *p_name, bool p_static) {
	_intern_cstr(p_name, p_static);
}

StringName::StringName(const StaticCString &p_static_string) {
	_intern_cstr(p_static_string.ptr, true);
}

StringName::StringName(const String &p_name) {
	FAIL_COND(!configured);
	if (p_name.is_empty()) {
		return;
	}
	const uint32_t hash = p_name.hash();
	MutexLock lock(string_name_mutex);
	_data = _find(hash, nullptr, &p_name);
	if (_data) {
		return;
	}
	_Data *d = znew(_Data);
	FAIL_NULL(d);
	d->refcount.init();
	d->hash = hash;
	d->idx = hash & STRING_TABLE_MASK;
	d->name = p_name;
	d->next = _table[d->idx];
	if (d->next) {
		d->next->prev = d;
	}
	_table[d->idx] = d;
	_data = d;
}

StringName::StringName(const StringName &p_name) {
	if (!p_name._data) {
		return;
	}
	FAIL_COND(!configured);
	// A live name holds a reference, so this cannot meet a count of zero.
	if (p_name._data->refcount.ref()) {
		_data = p_name._data;
	}
}

StringName &StringName::operator=(const StringName &p_name) {
	if (_data == p_name._data) {
		return *this;
	}
	if (_data) {
		unref();
	}
	if (p_name._data) {
		FAIL_COND_V(!configured, *this);
		if (p_name._data->refcount.ref()) {
			_data = p_name._data;
		}
	}
	return *this;
}

StringName &StringName::operator=(StringName &&p_name) {
	if (this != &p_name) {
		if (_data) {
			unref();
		}
		_data = p_name._data;
		p_name._data = nullptr;
	}
	return *this;
}

StringName::operator String() const {
	if (!_data) {
		return String();
	}
	FAIL_COND_V(!configured, String());
	return _data->cname ? String(_data->cname) : _data->name;
}

bool StringName::operator==(const String &p_name) const {
	if (!_data) {
		return p_name.is_empty();
	}
	return _data->cname ? p_name == _data->cname : _data->name == p_name;
}

bool StringName::operator==(const char *p_name) const {
	if (!_data) {
		return !p_name || !p_name[0];
	}
	if (!p_name) {
		return false;
	}
	return _data->cname ? strcmp(_data->cname, p_name) == 0 : _data->name == p_name;
}

bool operator==(const String &p_name, const StringName &p_string_name) {
	return p_string_name == p_name;
}

bool operator!=(const String &p_name, const StringName &p_string_name) {
	return !(p_string_name == p_name);
}

StringName StringName::search(const char *p_name) {
	StringName sn;
	FAIL_COND_V(!configured, sn);
	if (!p_name || !p_name[0]) {
		return sn;
	}
	const uint32_t hash = String::hash(p_name);
	MutexLock lock(string_name_mutex);
	sn._data = _find(hash, p_name, nullptr);
	return sn;
}

StringName StringName::search(const String &p_name) {
	StringName sn;
	FAIL_COND_V(!configured, sn);
	if (p_name.is_empty()) {
		return sn;
	}
	const uint32_t hash = p_name.hash();
	MutexLock lock(string_name_mutex);
	sn._data = _find(hash, nullptr, &p_name);
	return sn;
}

bool StringName::AlphCompare::operator()(const StringName &p_l, const StringName &p_r) const {
	if (p_l._data == p_r._data) {
		return false;
	}
	if (!p_l._data || !p_r._data) {
		return !p_l._data; // The empty name sorts first.
	}
	if (p_l._data->cname && p_r._data->cname) {
		return strcmp(p_l._data->cname, p_r._data->cname) < 0; // Compares bytes unsigned, as Latin-1.
	}
	return p_l._data->get_name() < p_r._data->get_name();
}
