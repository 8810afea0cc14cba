// StringName: interned text, compared by identity. Every distinct text has
// one shared entry in a global table of 4096 buckets guarded by one mutex;
// a StringName is a pointer to its entry (null for the empty name), so
// equality is a pointer compare and hashing reads the stored hash. Creating
// and releasing names take the mutex; comparing and hashing do not.
#pragma once

#include "core/os/safe_refcount.h"
#include "core/string/string.h"

// Marks a C string that outlives every name made from it (a literal), so the
// table can reference it instead of copying it.
struct StaticCString {
	const char *ptr;
	static StaticCString create(const char *p_ptr) {
		StaticCString scs;
		scs.ptr = p_ptr;
		return scs;
	}
};

class StringName {
	enum {
		STRING_TABLE_BITS = 12,
		STRING_TABLE_LEN = 1 << STRING_TABLE_BITS,
		STRING_TABLE_MASK = STRING_TABLE_LEN - 1
	};

	struct _Data {
		SafeRefCount refcount;
		const char *cname = nullptr; // Borrowed static text, or null when name holds it.
		String name;
		uint32_t hash = 0;
		uint32_t idx = 0;
		_Data *prev = nullptr;
		_Data *next = nullptr;

		String get_name() const { return cname ? String(cname) : name; }
	};

	static _Data *_table[STRING_TABLE_LEN];
	static bool configured;

	_Data *_data = nullptr;

	void unref();
	void _intern_cstr(const char *p_name, bool p_static);
	static _Data *_find(uint32_t p_hash, const char *p_cname, const String *p_name);

public:
	// True for a non-empty name.
	explicit operator bool() const { return _data != nullptr; }
	bool is_empty() const { return _data == nullptr; }

	bool operator==(const StringName &p_name) const { return _data == p_name._data; }
	bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
	bool operator==(const String &p_name) const;
	bool operator!=(const String &p_name) const { return !(*this == p_name); }
	bool operator==(const char *p_name) const;
	bool operator!=(const char *p_name) const { return !(*this == p_name); }
	// Orders by entry address: fast and stable within one run, not alphabetical.
	bool operator<(const StringName &p_name) const { return _data < p_name._data; }

	_FORCE_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }
	const void *data_unique_pointer() const { return (const void *)_data; }

	operator String() const;
	String get_text() const { return operator String(); }

	// Looks a name up without creating it; the empty name when absent.
	static StringName search(const char *p_name);
	static StringName search(const String &p_name);

	// Orders names by their text.
	struct AlphCompare {
		bool operator()(const StringName &p_l, const StringName &p_r) const;
	};

	StringName &operator=(const StringName &p_name);
	StringName &operator=(StringName &&p_name);
	StringName(const char *p_name, bool p_static = false);
	StringName(const StaticCString &p_static_string);
	StringName(const String &p_name);
	StringName(const StringName &p_name);
	StringName(StringName &&p_name) : _data(p_name._data) { p_name._data = nullptr; }
	StringName() {}
	~StringName() {
		if (_data) {
			unref();
		}
	}

	// setup() runs first thing at start-up, cleanup() last at exit; cleanup
	// frees whatever names are left and reports them.
	static void setup();
	static void cleanup();
	// Number of live entries (for leak checks).
	static int get_entry_count();
};

bool operator==(const String &p_name, const StringName &p_string_name);
bool operator!=(const String &p_name, const StringName &p_string_name);
