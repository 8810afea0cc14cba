// The resource class the resource-file fuzz harnesses load: any property
// set on it is kept, so every stored value reaches an object.
#pragma once

#include "core/io/file_access_memory.h"
#include "core/io/resource.h"
#include "core/object/class_db.h"

class FuzzResource : public Resource {
	ZVCLASS(FuzzResource, Resource);

	Map<StringName, Variant> values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		values[p_name] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const Map<StringName, Variant>::Element *E = values.find(p_name);
		if (!E) {
			return false;
		}
		r_ret = E->get();
		return true;
	}
};

// The input as an open file in memory.
inline FileAccess *fuzz_memory_file(const uint8_t *p_data, size_t p_size) {
	FileAccessMemory::set_file("res://fuzz.bin", p_data, (int)p_size);
	FileAccessMemory *f = znew(FileAccessMemory);
	if (f->_open("res://fuzz.bin", FileAccess::READ) != OK) {
		zdelete(f);
		return nullptr;
	}
	return f;
}
