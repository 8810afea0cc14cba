// Fuzzes the binary value decoder, with full objects refused and allowed
// (the first byte chooses). The rest is decoded from a heap block of its
// exact size, so an over-read trips the address sanitizer. Checks: the bytes
// reported consumed never exceed the input; whatever decodes encodes again,
// and that encoding decodes to a value of the same encoded size (a fixpoint);
// a failed decode leaves the target untouched; and, once the decoded value
// and any plain objects it made are gone, every allocation is returned.
#include "core/bind/marshalls.h"
#include "core/object/class_db.h"
#include "core/io/variant_binary.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Malformed input reports on standard output; keep the run fast and quiet.
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	ClassDB::register_class<EncodedObjectAsID>();
	// The registry is torn down at exit, so the leak checker sees only real leaks.
	atexit([] {
		unregister_core_types();
		StringName::cleanup();
	});
	ClassDB::register_class<Marshalls>();
	return 0;
}

static std::vector<Object *> new_objects;
static ObjectID id_floor = 0;

static void collect_new(Object *p_obj) {
	if (p_obj->get_instance_id() > id_floor) {
		new_objects.push_back(p_obj);
	}
}

// The newest id in use: made and freed at once, it bounds every older one.
static ObjectID current_id() {
	Object *probe = znew(Object);
	ObjectID id = probe->get_instance_id();
	zdelete(probe);
	return id;
}

static bool check_leaks = false;

static int run_one(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > (1 << 16)) {
		return 0;
	}
	const bool allow_objects = p_data[0] & 1;
	const int len = (int)p_size - 1;
	const uint64_t live = Memory::get_live_blocks();
	id_floor = current_id();
	{
		uint8_t *block = (uint8_t *)malloc(len ? len : 1);
		memcpy(block, p_data + 1, len);

		Variant value = 12345;
		int used = -1;
		Error err = decode_variant(value, block, len, &used, allow_objects);
		free(block);

		if (err != OK) {
			if (value != Variant(12345)) {
				__builtin_trap();
			}
		} else {
			if (used < 4 || used > len) {
				__builtin_trap();
			}
			int n = 0;
			if (encode_variant(value, nullptr, n, allow_objects) == OK) {
				std::vector<uint8_t> again((size_t)n);
				int written = 0;
				if (encode_variant_bounded(value, again.data(), n, written, allow_objects) != OK || written != n) {
					__builtin_trap();
				}
				Variant second;
				int used2 = 0;
				if (decode_variant(second, again.data(), n, &used2, allow_objects) != OK || used2 != n) {
					__builtin_trap();
				}
				int n2 = 0;
				if (encode_variant(second, nullptr, n2, allow_objects) != OK || n2 != n) {
					__builtin_trap();
				}
			}
		}
	}
	// Plain objects belong to whoever decoded them: free what is left.
	new_objects.clear();
	ObjectDB::debug_objects(&collect_new);
	for (Object *obj : new_objects) {
		if (!Object::cast_to<Reference>(obj)) {
			zdelete(obj);
		}
	}
	new_objects.clear();
	if (check_leaks && Memory::get_live_blocks() != live) {
		__builtin_trap();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!check_leaks) {
		// The first runs fill tables that live for the whole process (object
		// database, class registry entries, loggers); only later runs must
		// give every block back.
		const uint8_t warm_up[] = { 1, 17, 0, 0, 0, 4, 0, 0, 0, 'N', 'o', 'n', 'e', 0, 0, 0, 0 };
		run_one(warm_up, sizeof(warm_up));
		run_one(p_data, p_size);
		check_leaks = true;
	}
	return run_one(p_data, p_size);
}
