/*
 * Turns resource paths into loaded objects. ResourceLoader::load and load_interactive localise the
 * path, claim it in the loading map, look in the cache, remap it and then try the registered
 * format loaders in order until one returns a result. The claim comes before the cache lookup
 * because a thread that waited for another thread's load picks up the result from the cache. With
 * p_no_cache both claim and cache are skipped. Queries such as get_resource_type and is_imported
 * localise and remap the same way but never touch the loading map.
 */
#include "core/io/resource_loader.h"

#include "core/object/class_db.h"
#include "core/io/resource_importer.h"
#include "core/os/condition_variable.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/log/print_string.h"
#include "core/config/project_settings.h"
#include "core/object/script_language.h"
#include "core/io/variant_parser.h"


// Only the first loader_count slots are filled, without gaps. Their order is the priority: the
// first loader that recognises a path is asked first.
Ref<ResourceFormatLoader> ResourceLoader::loader[ResourceLoader::MAX_LOADERS];
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resource = true;
ResourceLoader::LocaleFunc ResourceLoader::locale_func = nullptr;
HashMap<String, Vector<String>> ResourceLoader::translation_remaps;
// Source path to replacement path, looked up once per remap, so a replacement that is itself a key
// is not followed further.
HashMap<String, String> ResourceLoader::path_remaps;

// The loading map. Its lock and the condition it signals are built on first
// use, so the map works from the first load on (even one made during static
// initialisation) and threads can wait for a path to come free.
namespace {

// One thread's claim on a path. A path can have several holders, because a thread may join when
// waiting is pointless or could deadlock.
struct LoadingHolder {
	Thread::ID thread = 0;
	// Other threads do not wait for an interactive claim, so it is also ignored when looking for
	// wait cycles.
	bool interactive = false;
};

struct LoadingLock {
	// Guards loading_map and waiting_on as well as the condition. Both maps must be read and
	// changed together for the deadlock check to hold.
	BinaryMutex mutex;
	ConditionVariable changed; // Signalled whenever a path leaves the map.
};

LoadingLock &loading_lock() {
	// A function-local static is constructed once, on the first call, even if several threads make
	// that call together.
	static LoadingLock lock;
	return lock;
}
HashMap<String, Vector<LoadingHolder>> loading_map;
// The path each waiting thread waits for, to see wait cycles coming.
HashMap<Thread::ID, String> waiting_on;

// Guards the base load/load_interactive pair against bouncing between each
// other forever when a format overrides neither.
thread_local const ResourceFormatLoader *default_load_bounce = nullptr;

} // namespace

// ResourceInteractiveLoader.

Error ResourceInteractiveLoader::wait() {
	// Never returns OK: success shows as ERR_FILE_EOF, any other value is the failure that stopped
	// the polling.
	Error err = poll();
	while (err == OK) {
		err = poll();
	}
	return err;
}

// Gives back the claim made by ResourceLoader::load_interactive. The path is empty when the loader
// was made with p_no_cache or directly by a format loader, and then there is nothing to release.
// The recorded thread is passed because the last reference may be dropped on a different thread
// from the one that made the claim.
ResourceInteractiveLoader::~ResourceInteractiveLoader() {
	if (path_loading != String()) {
		ResourceLoader::_remove_from_loading_map_and_thread(path_loading, path_loading_thread);
	}
}

void ResourceInteractiveLoader::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_resource"), &ResourceInteractiveLoader::get_resource);
	ClassDB::bind_method(ZV_METHOD("poll"), &ResourceInteractiveLoader::poll);
	ClassDB::bind_method(ZV_METHOD("wait"), &ResourceInteractiveLoader::wait);
	ClassDB::bind_method(ZV_METHOD("get_stage"), &ResourceInteractiveLoader::get_stage);
	ClassDB::bind_method(ZV_METHOD("get_stage_count"), &ResourceInteractiveLoader::get_stage_count);
}

// ResourceFormatLoader.

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	// Base version for formats that implement only load: the whole resource is loaded here, and
	// the returned wrapper reports completion at its first poll. The marker tells the base load
	// that it was reached from here; the outer value is put back afterwards so that nested loads
	// on this thread keep their own marker.
	const ResourceFormatLoader *outer = default_load_bounce;
	default_load_bounce = this;
	RES res = load(p_path, p_original_path, r_error);
	default_load_bounce = outer;
	if (res.is_null()) {
		return Ref<ResourceInteractiveLoader>();
	}
	Ref<ResourceInteractiveLoaderDefault> ril;
	ril.instance();
	ril->resource = res;
	return ril;
}

// Base version, tried in this order: a script's "load" method, then the format's own
// load_interactive polled to the end.
RES ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (get_script_instance() && get_script_instance()->has_method("load")) {
		Variant res = get_script_instance()->call("load", p_path, p_original_path);
		// A script reports failure by returning an integer, which is taken as the error code. Any
		// other value is converted to a resource, and a null result counts as ERR_CANT_OPEN.
		if (res.get_type() == Variant::INT) {
			if (r_error) {
				*r_error = (Error)res.operator int64_t();
			}
			return RES();
		}
		RES r = res;
		if (r_error) {
			*r_error = r.is_valid() ? OK : ERR_CANT_OPEN;
		}
		return r;
	}

	// Reached from our own load_interactive: the format implements neither.
	FAIL_COND_V_MSG(default_load_bounce == this, RES(), "The format loader implements neither load nor load_interactive.");

	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, p_original_path, r_error);
	if (ril.is_null()) {
		return RES();
	}
	ril->set_local_path(p_original_path);

	while (true) {
		// OK only means another step is due, so the loop goes on. ERR_FILE_EOF is turned into OK
		// for the caller, and every other code ends the load with a null resource.
		Error err = ril->poll();
		if (err == ERR_FILE_EOF) {
			if (r_error) {
				*r_error = OK;
			}
			return ril->get_resource();
		}
		if (r_error) {
			*r_error = err;
		}
		FAIL_COND_V(err != OK, RES());
	}
}

bool ResourceFormatLoader::exists(const String &p_path) const {
	return FileAccess::exists(p_path);
}

void ResourceFormatLoader::get_recognized_extensions(List<String> *p_extensions) const {
	FAIL_NULL(p_extensions);
	if (get_script_instance() && get_script_instance()->has_method("get_recognized_extensions")) {
		PoolStringArray exts = get_script_instance()->call("get_recognized_extensions");
		for (int i = 0; i < exts.size(); i++) {
			p_extensions->push_back(exts[i]);
		}
	}
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// An empty type means no filter, so the extensions are listed without asking handles_type.
	if (p_type == "" || handles_type(p_type)) {
		get_recognized_extensions(p_extensions);
	}
}

bool ResourceFormatLoader::recognize_path(const String &p_path, const String &p_for_type) const {
	String extension = p_path.get_extension();
	if (extension == "") {
		return false;
	}
	List<String> extensions;
	if (p_for_type == String()) {
		get_recognized_extensions(&extensions);
	} else {
		get_recognized_extensions_for_type(p_for_type, &extensions);
	}
	for (const String &e : extensions) {
		if (e.nocasecmp_to(extension) == 0) {
			return true;
		}
	}
	return false;
}

bool ResourceFormatLoader::handles_type(const String &p_type) const {
	if (get_script_instance() && get_script_instance()->has_method("handles_type")) {
		return get_script_instance()->call("handles_type", p_type);
	}
	return false;
}

String ResourceFormatLoader::get_resource_type(const String &p_path) const {
	if (get_script_instance() && get_script_instance()->has_method("get_resource_type")) {
		return get_script_instance()->call("get_resource_type", p_path);
	}
	// An empty string means "unknown" and makes ResourceLoader::get_resource_type go on to the
	// next loader.
	return "";
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FAIL_NULL(p_dependencies);
	if (get_script_instance() && get_script_instance()->has_method("get_dependencies")) {
		PoolStringArray deps = get_script_instance()->call("get_dependencies", p_path, p_add_types);
		for (int i = 0; i < deps.size(); i++) {
			p_dependencies->push_back(deps[i]);
		}
	}
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	if (get_script_instance() && get_script_instance()->has_method("rename_dependencies")) {
		// The script receives the renames as a Dictionary of old path to new path, and its return
		// value is read as an error code. Without such a script method nothing is renamed and the
		// result is OK.
		Dictionary deps;
		for (const Map<String, String>::Element *E = p_map.front(); E; E = E->next()) {
			deps[E->key()] = E->value();
		}
		Variant res = get_script_instance()->call("rename_dependencies", p_path, deps);
		return (Error)res.operator int64_t();
	}
	return OK;
}

void ResourceFormatLoader::_bind_methods() {
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::NIL, "load", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "original_path")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::POOL_STRING_ARRAY, "get_recognized_extensions"));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::BOOL, "handles_type", PropertyInfo(Variant::STRING, "typename")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::STRING, "get_resource_type", PropertyInfo(Variant::STRING, "path")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo("get_dependencies", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "add_types")));
	ClassDB::add_virtual_method(get_class_static_name(), MethodInfo(Variant::INT, "rename_dependencies", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "renames")));
}

// ResourceLoader: paths and remaps.

String ResourceLoader::_localize(const String &p_path) {
	if (!p_path.begins_with("/") && p_path.find(":/") == -1) {
		return "res://" + p_path;
	}
	ProjectSettings *ps = ProjectSettings::get_singleton();
	return ps ? ps->localize_path(p_path) : p_path;
}

String ResourceLoader::_current_locale() {
	if (locale_func) {
		return locale_func();
	}
	// Falls back to "en" when there is no OS object to ask.
	return OS::get_singleton() ? OS::get_singleton()->get_locale() : String("en");
}

String ResourceLoader::_remap_file_target(const String &p_path) {
	String remap_path = p_path + ".remap";
	if (!FileAccess::exists(remap_path)) {
		return p_path;
	}
	FileAccess *f = FileAccess::open(remap_path, FileAccess::READ);
	if (!f) {
		return p_path;
	}

	VariantParser::StreamFile stream(f);
	String new_path = p_path;
	int lines = 0;
	String error_text;
	while (true) {
		String assign;
		Variant value;
		VariantParser::Tag next_tag;
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF) {
			break;
		}
		if (err != OK) {
			PRINT_ERR("Parse error: " + p_path + ".remap:" + itos(lines) + " error: " + error_text + ".");
			break;
		}
		if (assign == "path") {
			// Anything but text would become a path nobody meant.
			if (value.get_type() != Variant::STRING) {
				PRINT_ERR("Parse error: " + p_path + ".remap:" + itos(lines) + " error: Expected a string for 'path'.");
				break;
			}
			new_path = value;
			break;
		}
		// An empty assign means a section tag was read. Any section other than "remap" ends the
		// search, so a "path" key further down is not picked up.
		if (assign == "" && next_tag.name != "remap") {
			break;
		}
	}
	// Every way out of the loop is a break, so the file is freed here exactly once.
	zdelete(f);
	return new_path;
}

String ResourceLoader::_path_remap(const String &p_path, bool *r_translation_remapped) {
	// Applies the translation entries first, then the path table to whatever they gave, and the
	// ".remap" companion only if neither changed the path.
	String new_path = p_path;

	const Vector<String> *entries = translation_remaps.getptr(p_path);
	if (entries) {
		// Set as soon as the path has entries, even if none fits the current locale, so load marks
		// the resource as translation-remapped in that case too.
		if (r_translation_remapped) {
			*r_translation_remapped = true;
		}
		String locale = _current_locale();
		FAIL_COND_V(locale.length() < 2, p_path);
		String lang = locale.get_slicec('_', 0);

		bool near_match = false;
		for (int i = 0; i < entries->size(); i++) {
			const String &entry = (*entries)[i];
			int split = entry.rfind(":");
			if (split == -1) {
				continue;
			}
			String l = entry.right(split + 1).strip_edges();
			if (l == locale) {
				new_path = entry.left(split);
				break;
			}
			// The first entry of the same language is kept and later ones are passed over, but the
			// exact comparison above still runs for them. With locale "pt_BR", an entry for "pt"
			// is taken first and then replaced by a later one for "pt_BR".
			if (near_match) {
				continue;
			}
			if (l.get_slicec('_', 0) == lang) {
				// Same language, other region: taken unless an exact entry follows.
				new_path = entry.left(split);
				near_match = true;
			}
		}
	}

	const String *mapped = path_remaps.getptr(new_path);
	if (mapped) {
		new_path = *mapped;
	}

	if (new_path == p_path) {
		new_path = _remap_file_target(p_path);
	}
	return new_path;
}

String ResourceLoader::path_remap(const String &p_path) {
	return _path_remap(p_path);
}

String ResourceLoader::import_remap(const String &p_path) {
	// Asks the registered import loader for the imported file behind a source asset. The path is
	// used as given, without localising or remapping, and comes back unchanged if no import loader
	// recognises it.
	for (int i = 0; i < loader_count; i++) {
		ResourceFormatImporter *importer = Object::cast_to<ResourceFormatImporter>(loader[i].ptr());
		if (importer && importer->recognize_path(p_path)) {
			return importer->get_internal_resource_path(p_path);
		}
	}
	return p_path;
}

// The loading map.

bool ResourceLoader::_would_deadlock(Thread::ID p_self, const String &p_path, int p_depth) {
	// Past this depth the chain of waits is assumed to be a cycle. The caller then loads on its
	// own, which costs a second load at worst, whereas waiting might never end.
	if (p_depth > 64) {
		return true;
	}
	// Follows the waits from p_path to see whether they lead back to p_self; the caller must hold
	// the loading lock. Example: thread 1 holds a and wants b, while thread 2 holds b and waits
	// for a. The walk goes from b to thread 2, on to a, finds thread 1 and returns true.
	const Vector<LoadingHolder> *holders = loading_map.getptr(p_path);
	if (!holders) {
		return false;
	}
	for (int i = 0; i < holders->size(); i++) {
		const LoadingHolder &h = (*holders)[i];
		if (h.interactive) {
			continue;
		}
		if (h.thread == p_self) {
			return true;
		}
		const String *next = waiting_on.getptr(h.thread);
		if (next && _would_deadlock(p_self, *next, p_depth + 1)) {
			return true;
		}
	}
	return false;
}

bool ResourceLoader::_add_to_loading_map(const String &p_path, bool p_interactive) {
	Thread::ID self = Thread::get_caller_id();
	LoadingLock &lock = loading_lock();
	BinaryMutexLock guard(lock.mutex);
	while (true) {
		// Looked up afresh on each round, because the lock is released during the wait and other
		// threads may have changed the map.
		const Vector<LoadingHolder> *holders = loading_map.getptr(p_path);
		if (!holders) {
			break;
		}
		bool busy = false;
		for (int i = 0; i < holders->size(); i++) {
			// Refused if this thread already holds the path, also through an interactive loader
			// that is still alive. Hence a thread appears at most once among a path's holders.
			if ((*holders)[i].thread == self) {
				return false;
			}
			busy = busy || !(*holders)[i].interactive;
		}
		if (!busy || _would_deadlock(self, p_path, 0)) {
			break;
		}
		// Must be recorded before sleeping, under the same lock, so that another thread about to
		// wait can see this link in its own deadlock check.
		waiting_on.set(self, p_path);
		// The condition is shared by all paths, so a wake-up does not mean this path is free; the
		// loop checks again.
		lock.changed.wait(lock.mutex);
		waiting_on.erase(self);
	}
	LoadingHolder h;
	h.thread = self;
	h.interactive = p_interactive;
	loading_map[p_path].push_back(h);
	return true;
}

void ResourceLoader::_remove_from_loading_map_and_thread(const String &p_path, Thread::ID p_thread) {
	LoadingLock &lock = loading_lock();
	BinaryMutexLock guard(lock.mutex);
	Vector<LoadingHolder> *holders = loading_map.getptr(p_path);
	if (holders) {
		for (int i = 0; i < holders->size(); i++) {
			if ((*holders)[i].thread == p_thread) {
				holders->remove_at(i);
				break;
			}
		}
		// Empty lists are dropped, so a missing entry means the path is free and get_loading_count
		// counts only paths in use.
		if (holders->size() == 0) {
			loading_map.erase(p_path);
		}
	}
	// Wakes all waiters, since they may be waiting for different paths and waking a single one
	// could pick the wrong thread.
	lock.changed.notify_all();
}

void ResourceLoader::_remove_from_loading_map(const String &p_path) {
	_remove_from_loading_map_and_thread(p_path, Thread::get_caller_id());
}

int ResourceLoader::get_loading_count() {
	BinaryMutexLock guard(loading_lock().mutex);
	return loading_map.size();
}

// ResourceLoader: loading.

RES ResourceLoader::_load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error, const ResourceFormatLoader *p_skip) {
	// Tries the loaders in order. One that recognises the path but returns null does not end the
	// search; the next that recognises it gets its turn.
	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		// Held for the call: a loader removed meanwhile stays alive until it returns.
		Ref<ResourceFormatLoader> l = loader[i];
		if (l.is_null() || l.ptr() == p_skip || !l->recognize_path(p_path, p_type_hint)) {
			continue;
		}
		found = true;
		RES res = l->load(p_path, p_original_path, r_error);
		if (res.is_valid()) {
			return res;
		}
	}
	// Both checks return null, but they fail separately: here a loader recognised the path and
	// could not load it, below none recognised it.
	FAIL_COND_V(found, RES());
	FAIL_V(RES());
}

RES ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	// Set to failure up front, so the early exits below report an error without setting it
	// themselves.
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	String local_path = _localize(p_path);

	if (!p_no_cache) {
		// May block until another thread has finished this path. From here to the end, each exit
		// must release the claim, or threads waiting for the path would sleep on.
		bool success = _add_to_loading_map(local_path, false);
		// Nothing is released on refusal: the entry belongs to the outer load of this path on the
		// same thread.
		FAIL_COND_V(!success, RES());

		RES cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			if (r_error) {
				*r_error = OK;
			}
			_remove_from_loading_map(local_path);
			return cached;
		}
	}

	bool xl_remapped = false;
	String path = _path_remap(local_path, &xl_remapped);
	// A remap can yield an empty path, for instance a ".remap" companion with an empty "path".
	if (path == "") {
		if (!p_no_cache) {
			_remove_from_loading_map(local_path);
		}
		FAIL_V(RES());
	}

	print_verbose("Loading resource: " + path);
	RES res = _load(path, local_path, p_type_hint, r_error);
	if (res.is_null()) {
		if (!p_no_cache) {
			_remove_from_loading_map(local_path);
		}
		return RES();
	}
	if (!p_no_cache) {
		// Done before the claim is released, because a waiting thread looks in the cache under
		// this path as soon as it wakes. The path set is the one asked for, not the remapped file.
		res->set_path(local_path);
	}
	if (xl_remapped) {
		res->set_as_translation_remapped(true);
	}
	if (!p_no_cache) {
		_remove_from_loading_map(local_path);
	}
	return res;
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	String local_path = _localize(p_path);
	Thread::ID self = Thread::get_caller_id();

	if (!p_no_cache) {
		// The claim is marked interactive and outlives this call: it passes to the returned
		// loader, whose destructor releases it. Only the failing exits release it here.
		bool success = _add_to_loading_map(local_path, true);
		FAIL_COND_V(!success, Ref<ResourceInteractiveLoader>());

		RES cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			print_verbose("Loading resource: " + local_path + " (cached)");
			// Even a cached resource comes back as a loader, already finished, which keeps the
			// claim until it is destroyed.
			Ref<ResourceInteractiveLoaderDefault> ril;
			ril.instance();
			ril->resource = cached;
			ril->path_loading = local_path;
			ril->path_loading_thread = self;
			if (r_error) {
				*r_error = OK;
			}
			return ril;
		}
	}

	bool xl_remapped = false;
	String path = _path_remap(local_path, &xl_remapped);
	if (path == "") {
		if (!p_no_cache) {
			_remove_from_loading_map(local_path);
		}
		FAIL_V(Ref<ResourceInteractiveLoader>());
	}

	print_verbose("Loading resource: " + path);
	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l.is_null() || !l->recognize_path(path, p_type_hint)) {
			continue;
		}
		found = true;
		Ref<ResourceInteractiveLoader> ril = l->load_interactive(path, local_path, r_error);
		if (ril.is_null()) {
			continue;
		}
		if (!p_no_cache) {
			ril->set_local_path(local_path);
			// From here the loader owns the claim. Without these two fields its destructor would
			// release nothing and the path would stay in the map.
			ril->path_loading = local_path;
			ril->path_loading_thread = self;
		}
		if (xl_remapped) {
			ril->set_translation_remapped(true);
		}
		return ril;
	}

	if (!p_no_cache) {
		_remove_from_loading_map(local_path);
	}
	FAIL_COND_V(found, Ref<ResourceInteractiveLoader>());
	FAIL_V(Ref<ResourceInteractiveLoader>());
}

bool ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	String local_path = _localize(p_path);
	// A cached resource counts as existing without any look at the file system.
	if (ResourceCache::has(local_path)) {
		return true;
	}
	String path = _path_remap(local_path);
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l.is_null() || !l->recognize_path(path, p_type_hint)) {
			continue;
		}
		// A loader that recognises the path but does not find the file does not settle the matter;
		// later loaders are still asked.
		if (l->exists(path)) {
			return true;
		}
	}
	return false;
}

// ResourceLoader: registry and queries.

void ResourceLoader::add_resource_format_loader(Ref<ResourceFormatLoader> p_format_loader, bool p_at_front) {
	FAIL_COND(p_format_loader.is_null());
	FAIL_COND(loader_count >= MAX_LOADERS);
	if (p_at_front) {
		// Shifts from the back so that no slot is overwritten before it has been copied. The
		// capacity check above guarantees that slot loader_count is within the array.
		for (int i = loader_count; i > 0; i--) {
			loader[i] = loader[i - 1];
		}
		loader[0] = p_format_loader;
	} else {
		loader[loader_count] = p_format_loader;
	}
	loader_count++;
}

void ResourceLoader::remove_resource_format_loader(Ref<ResourceFormatLoader> p_format_loader) {
	FAIL_COND(p_format_loader.is_null());
	int i = 0;
	while (i < loader_count && loader[i] != p_format_loader) {
		i++;
	}
	FAIL_COND_MSG(i >= loader_count, "The format loader is not registered.");
	// Closes the gap and keeps the order. Removing A from A, B, C leaves B, C, C, so the last slot
	// is then cleared to drop the extra reference.
	for (; i < loader_count - 1; i++) {
		loader[i] = loader[i + 1];
	}
	loader[loader_count - 1].unref();
	loader_count--;
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	FAIL_NULL(p_extensions);
	// Appends the answers of all loaders in turn; an extension that two formats share appears
	// twice.
	for (int i = 0; i < loader_count; i++) {
		loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
	}
}

String ResourceLoader::get_resource_type(const String &p_path) {
	String path = _path_remap(_localize(p_path));
	// Unlike the queries below, this does not call recognize_path first; the first non-empty
	// answer wins.
	for (int i = 0; i < loader_count; i++) {
		String type = loader[i]->get_resource_type(path);
		if (type != "") {
			return type;
		}
	}
	return "";
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FAIL_NULL(p_dependencies);
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (!l->recognize_path(path)) {
			continue;
		}
		l->get_dependencies(path, p_dependencies, p_add_types);
		// Only the first loader that recognises the path answers, even if it adds nothing to the
		// list.
		return;
	}
}

Error ResourceLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (!l->recognize_path(path)) {
			continue;
		}
		return l->rename_dependencies(path, p_map);
	}
	return OK;
}

bool ResourceLoader::is_import_valid(const String &p_path) {
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l->recognize_path(path)) {
			// The base loader answers true here, so a recognised file that is not imported counts
			// as valid; false without asking means no loader recognised the path.
			return l->is_import_valid(path);
		}
	}
	return false;
}

String ResourceLoader::get_import_group_file(const String &p_path) {
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l->recognize_path(path)) {
			return l->get_import_group_file(path);
		}
	}
	return String();
}

bool ResourceLoader::is_imported(const String &p_path) {
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l->recognize_path(path)) {
			return l->is_imported(path);
		}
	}
	return false;
}

int ResourceLoader::get_import_order(const String &p_path) {
	String path = _path_remap(_localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		Ref<ResourceFormatLoader> l = loader[i];
		if (l->recognize_path(path)) {
			return l->get_import_order(path);
		}
	}
	return 0;
}

// ResourceLoader: remap tables.

void ResourceLoader::load_translation_remaps() {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (!ps || !ps->has_setting("locale/translation_remaps")) {
		return;
	}
	Dictionary remaps = ps->get("locale/translation_remaps");
	// Adds to the table without clearing it: a path already present gets its entries replaced,
	// others stay.
	for (const Variant *k = remaps.next(nullptr); k; k = remaps.next(k)) {
		Vector<String> entries = remaps[*k];
		translation_remaps.set(String(*k), entries);
	}
}

void ResourceLoader::clear_translation_remaps() {
	translation_remaps.clear();
}

void ResourceLoader::load_path_remaps() {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (!ps || !ps->has_setting("path_remap/remapped_paths")) {
		return;
	}
	PoolStringArray remaps = ps->get("path_remap/remapped_paths");
	int rc = remaps.size();
	// The setting is a flat list of pairs, source then replacement. An odd count means the pairing
	// is broken, so the whole list is rejected before anything is stored.
	FAIL_COND(rc & 1);
	for (int i = 0; i < rc; i += 2) {
		path_remaps.set(remaps[i], remaps[i + 1]);
	}
}

void ResourceLoader::clear_path_remaps() {
	path_remaps.clear();
}

void ResourceLoader::reload_translation_remaps() {
	Resource::reload_translation_remapped();
}

void ResourceLoader::set_translation_remap(const String &p_path, const Vector<String> &p_entries) {
	// An empty list removes the path's entries, so _path_remap no longer treats it as translated.
	if (p_entries.size() == 0) {
		translation_remaps.erase(p_path);
		return;
	}
	translation_remaps.set(p_path, p_entries);
}

void ResourceLoader::set_path_remap(const String &p_from, const String &p_to) {
	// An empty target removes the mapping. Stored as it is, it would remap the path to nothing and
	// make load fail.
	if (p_to == "") {
		path_remaps.erase(p_from);
		return;
	}
	path_remaps.set(p_from, p_to);
}
