// Fuzzes loading a text resource or scene file from memory, polled to the
// end; scene sections go into a builder that only checks the indexes it is
// handed. Damaged input must fail cleanly. Seeds:
// fuzz/corpus/resource_text_fuzz, keywords: fuzz/resource_text_fuzz.dict.
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "fuzz/fuzz_resource.h"
#include "scene/resources/resource_format_text.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Counts what it is given and traps on an index it never handed out.
class CheckingBuilder : public TextSceneBuilder {
	// Each counter is both the number of items added and the next index to hand out, so after
	// three names the indexes 0 to 2 are in use.
	int names = 0;
	int values = 0;
	int paths = 0;
	int nodes = 0;

	// With three names added, -1 to 2 pass and -2 or 3 traps; -1 is let through even while the
	// table is empty.
	void check_name(int p_index) const {
		if (p_index < -1 || p_index >= names) {
			__builtin_trap();
		}
	}

public:
	int add_name(const StringName &) override { return names++; }
	int add_value(const Variant &) override { return values++; }
	// The bit is set on the index after the count is read, so the first path comes back as
	// PATH_REFERENCE_BIT alone.
	int add_node_path(const NodePath &) override { return (paths++) | PATH_REFERENCE_BIT; }
	int add_node(int, int, int p_type, int p_name, int, int) override {
		// INSTANCED_TYPE is a marker rather than a name index, so it must skip the range check.
		if (p_type != INSTANCED_TYPE) {
			check_name(p_type);
		}
		check_name(p_name);
		return nodes++;
	}
	int get_node_count() const override { return nodes; }
	void add_node_property(int p_node, int p_name, int p_value) override {
		check_name(p_name);
		if (p_node >= nodes || p_value >= values) {
			__builtin_trap();
		}
	}
	void add_node_group(int p_node, int p_group) override { check_name(p_group); }
	void add_connection(int, int, int p_signal, int p_method, int, const Vector<int> &) override {
		check_name(p_signal);
		check_name(p_method);
	}
	void add_editable_instance(const NodePath &) override {}
	void set_base_scene(int p_value) override {
		if (p_value >= values) {
			__builtin_trap();
		}
	}
};

// Owns the builder by value, so every scene starts with zeroed counts and the builder lives
// exactly as long as its scene.
class FuzzScene : public Resource {
	ZVCLASS(FuzzScene, Resource);

public:
	CheckingBuilder builder;
};

class FuzzHooks : public TextSceneHooks {
public:
	bool is_scene(const RES &p_resource) const override { return Object::cast_to<FuzzScene>(p_resource.ptr()) != nullptr; }
	// The pointer handed out points into the returned resource, so it is valid only while a
	// reference to that scene is held.
	RES create_scene(TextSceneBuilder **r_builder) override {
		Ref<FuzzScene> s;
		s.instance();
		*r_builder = &s->builder;
		return s;
	}
	const TextSceneSource *get_scene_source(const RES &) const override { return nullptr; }
};

FuzzHooks hooks;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	if (!freopen("/dev/null", "w", stdout)) {
		return 0;
	}
	_err_error_exists_suppress++;
	StringName::setup();
	register_core_types();
	register_resource_types();
	ClassDB::register_class<FuzzResource>();
	ResourceFormatLoaderText::set_scene_hooks(&hooks);
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	// Undoes the setup in reverse: the hooks pointer is cleared first, and the string names, set
	// up before everything else, go last.
	atexit([] {
		ResourceFormatLoaderText::set_scene_hooks(nullptr);
		unregister_resource_types();
		unregister_core_types();
		StringName::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Ref<ResourceInteractiveLoaderText> loader;
	loader.instance();
	loader->set_local_path("res://fuzz.tres");
	loader->open(fuzz_memory_file(p_data, p_size));
	// Input refused on opening ends here; only a loader that opened without error is polled.
	if (loader->get_error() == OK) {
		(void)loader->wait();
	}
	return 0;
}
