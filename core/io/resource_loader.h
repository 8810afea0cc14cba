// ResourceLoader: turns a path into a live resource. It normalises the path
// to res://, answers from the resource cache, applies translation remaps,
// path remaps and ".remap" companions, and hands the file to the first
// registered format loader that recognises it. Loading may be interactive:
// a ResourceInteractiveLoader is polled step by step.
//
// The loading map records which thread is loading which path. A thread that
// asks again for a path it is already loading has found a cycle and is
// refused. A thread that asks for a path another thread is loading waits for
// that load and then shares its result, so a path is loaded once however
// many threads want it; it loads on its own only when waiting could
// deadlock (the other thread waits, directly or not, for this one) or when
// the other thread holds the path through an interactive loader, whose life
// nobody bounds.
#pragma once

#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/os/thread.h"
#include "core/io/resource.h"

class ResourceInteractiveLoader : public Reference {
	ZVCLASS(ResourceInteractiveLoader, Reference);

	friend class ResourceLoader;

	// The loading-map entry this loader holds until it dies.
	String path_loading;
	Thread::ID path_loading_thread = 0;

protected:
	static void _bind_methods();

public:
	virtual void set_local_path(const String &p_local_path) = 0;
	virtual Ref<Resource> get_resource() = 0;
	// OK: progress made; ERR_FILE_EOF: finished; anything else: failure.
	[[nodiscard]] virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;
	virtual void set_translation_remapped(bool p_remapped) = 0;
	// Polls until the result is not OK and returns it.
	[[nodiscard]] virtual Error wait();

	ResourceInteractiveLoader() {}
	~ResourceInteractiveLoader() override;
};

// Wraps a resource that is already loaded.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	ZVCLASS(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource;

	void set_local_path(const String &p_local_path) override {}
	Ref<Resource> get_resource() override { return resource; }
	[[nodiscard]] Error poll() override { return ERR_FILE_EOF; }
	int get_stage() const override { return 1; }
	int get_stage_count() const override { return 1; }
	void set_translation_remapped(bool p_remapped) override {
		if (resource.is_valid()) {
			resource->set_as_translation_remapped(p_remapped);
		}
	}

	ResourceInteractiveLoaderDefault() {}
};

// One file format. A format implements load or load_interactive (the base
// version of each is built on the other); a script attached to the loader
// may implement load, get_recognized_extensions, handles_type,
// get_resource_type, get_dependencies and rename_dependencies.
class ResourceFormatLoader : public Reference {
	ZVCLASS(ResourceFormatLoader, Reference);

protected:
	static void _bind_methods();

public:
	// p_original_path is the path the caller asked for (the local path);
	// p_path the file actually read after remapping.
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual bool exists(const String &p_path) const;
	virtual void get_recognized_extensions(List<String> *p_extensions) const;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
	virtual bool recognize_path(const String &p_path, const String &p_for_type = String()) const;
	virtual bool handles_type(const String &p_type) const;
	virtual String get_resource_type(const String &p_path) const;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	[[nodiscard]] virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
	virtual bool is_import_valid(const String &p_path) const { return true; }
	virtual bool is_imported(const String &p_path) const { return false; }
	virtual int get_import_order(const String &p_path) const { return 0; }
	virtual String get_import_group_file(const String &p_path) const { return ""; }

	ResourceFormatLoader() {}
	~ResourceFormatLoader() override {}
};

class ResourceLoader {
	enum {
		MAX_LOADERS = 64
	};

public:
	typedef String (*LocaleFunc)();

private:
	friend class ResourceFormatImporter;
	friend class ResourceInteractiveLoader;

	static Ref<ResourceFormatLoader> loader[MAX_LOADERS];
	static int loader_count;
	static bool abort_on_missing_resource;
	static LocaleFunc locale_func;

	static HashMap<String, Vector<String>> translation_remaps;
	static HashMap<String, String> path_remaps;

	static String _localize(const String &p_path);
	static String _path_remap(const String &p_path, bool *r_translation_remapped = nullptr);
	static String _remap_file_target(const String &p_path);
	static String _current_locale();

	// The loading map (see the file comment).
	static bool _add_to_loading_map(const String &p_path, bool p_interactive);
	static void _remove_from_loading_map(const String &p_path);
	static void _remove_from_loading_map_and_thread(const String &p_path, Thread::ID p_thread);
	static bool _would_deadlock(Thread::ID p_self, const String &p_path, int p_depth);

	// The format loaders in order; p_skip is left out (the import redirector
	// passes itself so an import file cannot point back at itself).
	static RES _load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error, const ResourceFormatLoader *p_skip = nullptr);

public:
	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static bool exists(const String &p_path, const String &p_type_hint = "");

	static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);
	static void add_resource_format_loader(Ref<ResourceFormatLoader> p_format_loader, bool p_at_front = false);
	static void remove_resource_format_loader(Ref<ResourceFormatLoader> p_format_loader);
	static int get_loader_count() { return loader_count; }
	static String get_resource_type(const String &p_path);
	static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	[[nodiscard]] static Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
	static bool is_import_valid(const String &p_path);
	static String get_import_group_file(const String &p_path);
	static bool is_imported(const String &p_path);
	static int get_import_order(const String &p_path);

	static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resource = p_abort; }
	static bool get_abort_on_missing_resources() { return abort_on_missing_resource; }

	// Where translation remaps take the current locale from (the translation
	// server installs itself); without one the OS locale is used.
	static void set_locale_func(LocaleFunc p_func) { locale_func = p_func; }

	// The remapped form of a local path, as load would read it.
	static String path_remap(const String &p_path);
	static String import_remap(const String &p_path);

	// Remap tables, filled at start-up from "locale/translation_remaps" and
	// "path_remap/remapped_paths".
	static void load_translation_remaps();
	static void clear_translation_remaps();
	static void load_path_remaps();
	static void clear_path_remaps();
	static void reload_translation_remaps();
	// Direct forms used by start-up code and tests.
	static void set_translation_remap(const String &p_path, const Vector<String> &p_entries);
	static void set_path_remap(const String &p_from, const String &p_to);

	// Number of paths in the loading map (for diagnostics and tests).
	static int get_loading_count();
};
