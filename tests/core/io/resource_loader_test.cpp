// Resource loading: path normalisation, the cache and the no-cache flag,
// ".remap" and ".import" companions, translation remaps, cyclic loads,
// concurrent loads of one path, saving, duplication and path ownership.
//
// A tiny ".tst" format stands in for the real ones: the file's text is the
// resource's value, and a text "load:<path>" makes the loader load <path>
// first (so files can depend on each other, or on themselves).
#include "core/object/class_db.h"
#include "core/io/path_roots.h"
#include "core/io/resource_bind.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/io/resource_saver.h"
#include "core/os/thread.h"
#include "core/config/project_settings.h"
#include "platform/headless/os_server.h"
#include "tests/core/file_test_utils.h"
#include "tests/core/stdout_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <unistd.h>

using namespace file_test;

namespace {

// Payload for the loader, saver and duplication tests. Its four registered properties cover the
// cases duplication must tell apart: a plain value, an array that may hold resources, a resource
// that a shallow copy shares, and one that even a shallow copy must duplicate. TestLoader fills
// only value and sub; TestSaver writes only value.
class TestRes : public Resource {
	ZVCLASS(TestRes, Resource);

	String value;
	Array items;
	RES sub;
	RES unique_sub;

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &TestRes::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &TestRes::get_value);
		ClassDB::bind_method(ZV_METHOD("set_items", "items"), &TestRes::set_items);
		ClassDB::bind_method(ZV_METHOD("get_items"), &TestRes::get_items);
		ClassDB::bind_method(ZV_METHOD("set_sub", "sub"), &TestRes::set_sub);
		ClassDB::bind_method(ZV_METHOD("get_sub"), &TestRes::get_sub);
		ClassDB::bind_method(ZV_METHOD("set_unique_sub", "sub"), &TestRes::set_unique_sub);
		ClassDB::bind_method(ZV_METHOD("get_unique_sub"), &TestRes::get_unique_sub);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "value"), "set_value", "get_value");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::ARRAY, "items"), "set_items", "get_items");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_sub", "get_sub");
		// USAGE_DO_NOT_SHARE_ON_DUPLICATE is the one difference from "sub", and it makes a shallow
		// duplicate() copy this resource instead of sharing it. It is OR-ed with the default usage
		// so the property keeps its ordinary bits.
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "unique_sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource", PROPERTY_USAGE_DEFAULT | Resource::USAGE_DO_NOT_SHARE_ON_DUPLICATE), "set_unique_sub", "get_unique_sub");
	}

public:
	void set_value(const String &p_value) { value = p_value; }
	String get_value() const { return value; }
	void set_items(const Array &p_items) { items = p_items; }
	Array get_items() const { return items; }
	void set_sub(const RES &p_sub) { sub = p_sub; }
	RES get_sub() const { return sub; }
	void set_unique_sub(const RES &p_sub) { unique_sub = p_sub; }
	RES get_unique_sub() const { return unique_sub; }
};

// A null handle, or a resource of another class, gives "<null>". Tests can therefore compare the
// result of a failed load directly and get a readable mismatch instead of a null dereference.
String value_of(const RES &p_res) {
	Ref<TestRes> t = p_res;
	return t.is_valid() ? t->get_value() : String("<null>");
}

// Nested "load:" requests go back through ResourceLoader rather than calling load() directly, so
// dependencies meet the same cache, remap and cycle checks as a top-level request. It leaves
// load_interactive to the base class, which the interactive test relies on.
class TestLoader : public ResourceFormatLoader {
	ZVCLASS(TestLoader, ResourceFormatLoader);

public:
	// Atomic because the threaded tests can be inside load() on several threads at once. It is
	// raised before the file is read, so failed attempts count too, while requests answered from
	// the cache do not.
	std::atomic<int> loads{ 0 };
	// A plain int, so tests set it before they start their threads.
	int delay_usec = 0;
	String prefix; // Prepended to every value, to tell two loaders apart.

	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		loads++;
		// The pause comes before both the read and the nested load, which keeps this load
		// unfinished long enough for other threads to arrive.
		if (delay_usec) {
			usleep(delay_usec);
		}
		Error err;
		String text = FileAccess::get_file_as_string(p_path, &err);
		if (err != OK) {
			if (r_error) {
				*r_error = err;
			}
			return RES();
		}
		Ref<TestRes> res;
		res.instance();
		if (text.begins_with("load:")) {
			// substr(5) drops the five characters of "load:", and strip_edges drops surrounding
			// whitespace: "load:ping.tst" asks for "ping.tst". The path may be relative, as
			// ResourceLoader normalises it.
			RES dep = ResourceLoader::load(text.substr(5).strip_edges());
			// A failed dependency fails its parent as well. This is how a cycle unwinds: the
			// innermost repeated request returns null, and each load() above it then returns null
			// in turn.
			if (dep.is_null()) {
				if (r_error) {
					*r_error = ERR_FILE_MISSING_DEPENDENCIES;
				}
				return RES();
			}
			res->set_sub(dep);
		}
		// The value is the whole text, including any "load:" part. With prefix "front:" a file
		// holding "w" gives "front:w".
		res->set_value(prefix + text);
		if (r_error) {
			*r_error = OK;
		}
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tst"); }
	bool handles_type(const String &p_type) const override { return p_type == "TestRes" || p_type == "Resource"; }
	// The extension is lowered first, so "A.TST" is also a TestRes. An empty string means this
	// loader has no type for the path.
	String get_resource_type(const String &p_path) const override { return p_path.get_extension().to_lower() == "tst" ? "TestRes" : ""; }
	// Reads the text without loading what it names, so listing dependencies works even where
	// loading them would fail. It reports one path at most and ignores p_add_types.
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) override {
		String text = FileAccess::get_file_as_string(p_path);
		if (text.begins_with("load:")) {
			p_dependencies->push_back(text.substr(5).strip_edges());
		}
	}
};

// Implements neither load nor load_interactive.
class HollowLoader : public ResourceFormatLoader {
	ZVCLASS(HollowLoader, ResourceFormatLoader);

public:
	// Uses an extension of its own so that it does not compete with TestLoader for ".tst" files.
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("hol"); }
};

// Stores only the value text, so items and both subresources are not in a saved file.
class TestSaver : public ResourceFormatSaver {
	ZVCLASS(TestSaver, ResourceFormatSaver);

public:
	// Captured inside save() because FLAG_CHANGE_PATH alters the resource's path only while the
	// save runs; afterwards the test could no longer see it.
	String path_during_save;

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags) override {
		path_during_save = p_resource->get_path();
		Error err;
		FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE, &err);
		if (!f) {
			return err;
		}
		f->store_string(value_of(p_resource));
		// open() hands over a raw pointer that this method must delete. That happens before
		// returning, because callers read the file back straight after the save.
		zdelete(f);
		return OK;
	}
	bool recognize(const RES &p_resource) const override { return Object::cast_to<TestRes>(p_resource.ptr()) != nullptr; }
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override { p_extensions->push_back("tst"); }
};

// Substring search for reports whose full text the tests do not pin down, such as parse errors
// that continue after the file name.
bool any_contains(const std::vector<std::string> &p_lines, const std::string &p_text) {
	for (const std::string &l : p_lines) {
		if (l.find(p_text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

// Global because the locale hook is a plain function with no state of its own. The fixture does
// not reset it, so a test that changes it has to put "en" back.
String current_test_locale = "en";
String test_locale() {
	return current_test_locale;
}

// Gives each test its own scratch project with one TestLoader and one TestSaver registered, and
// checks after each test that no loading entry or cached resource is left behind.
class ResourceLoaderTest : public testing::Test {
protected:
	OS_Server os; // Names the platform's features ("Server", "pc", ...).
	TempDir dir;
	ProjectSettings *ps = nullptr;
	Ref<TestLoader> loader;
	Ref<TestSaver> saver;

	void SetUp() override {
		install_unix_access();
		register_resource_types();
		ClassDB::register_class<TestRes>();
		ps = znew(ProjectSettings);
		write_raw(dir / "project.zarvo", "config_version=4\n");
		ASSERT_EQ(ps->setup(S(dir.path()), ""), OK);
		loader.instance();
		saver.instance();
		ResourceLoader::add_resource_format_loader(loader);
		ResourceSaver::add_resource_format_saver(saver);
		ResourceLoader::set_locale_func(test_locale);
	}
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(loader);
		ResourceSaver::remove_resource_format_saver(saver);
		// The fixture's handles go before unregister_resource_types(), so that it keeps no loader
		// or saver alive past that call.
		loader.unref();
		saver.unref();
		ResourceLoader::set_locale_func(nullptr);
		// The test body's local handles are already gone here, so both counts must be zero. A
		// nonzero value means a load did not release its entry, or something still holds a
		// resource that has a path.
		EXPECT_EQ(ResourceLoader::get_loading_count(), 0);
		EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0);
		unregister_resource_types();
		zdelete(ps);
		PathRoots::reset();
	}
	void write(const std::string &p_rel, const std::string &p_text) { write_raw(dir / p_rel, p_text); }
};

TEST_F(ResourceLoaderTest, RelativePathsAreLoadedFromTheProjectRoot) {
	write("enemy.tst", "grunt");
	Error err = FAILED;
	RES res = ResourceLoader::load("enemy.tst", "", false, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(value_of(res), String("grunt"));
	EXPECT_EQ(res->get_path(), String("res://enemy.tst"));
	// An absolute host path inside the project is localized to the same entry.
	RES again = ResourceLoader::load(S(dir / "enemy.tst"));
	EXPECT_EQ(again, res);
	// One load for two requests shows that the second was answered from the cache, not by reading
	// the file again.
	EXPECT_EQ(loader->loads.load(), 1);
}

// Counts loader calls to tell sharing from copying: two cached requests cost one load, and each
// no-cache request adds one, giving 1 + 2 = 3.
TEST_F(ResourceLoaderTest, CacheSharesAndNoCacheMakesFreshUncachedCopies) {
	write("a.tst", "A");
	RES first = ResourceLoader::load("res://a.tst");
	RES second = ResourceLoader::load("res://a.tst");
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(first, second);
	EXPECT_EQ(loader->loads.load(), 1);
	EXPECT_TRUE(ResourceCache::has("res://a.tst"));
	EXPECT_EQ(ResourceCache::get("res://a.tst"), first);

	RES fresh1 = ResourceLoader::load("res://a.tst", "", true);
	RES fresh2 = ResourceLoader::load("res://a.tst", "", true);
	ASSERT_TRUE(fresh1.is_valid() && fresh2.is_valid());
	EXPECT_NE(fresh1, first);
	EXPECT_NE(fresh1, fresh2);
	// A no-cache copy has no path, so it cannot claim or replace the cache entry that still
	// belongs to the first resource.
	EXPECT_EQ(fresh1->get_path(), String());
	EXPECT_EQ(loader->loads.load(), 3);
	EXPECT_EQ(ResourceCache::get("res://a.tst"), first);

	// The cache holds no reference: the resource dies with its last handle.
	first.unref();
	// Both handles refer to the same object, so the entry disappears only once the second is
	// dropped too. The fresh copies are still alive but have no path, so they do not keep it.
	second.unref();
	EXPECT_FALSE(ResourceCache::has("res://a.tst"));
}

// The file changes while a handle is held. The reload must update that same object, so existing
// holders see the new value and the cache still returns the identical resource.
TEST_F(ResourceLoaderTest, ReloadFromFileRefreshesStoredPropertiesInPlace) {
	write("r.tst", "before");
	RES res = ResourceLoader::load("res://r.tst");
	write("r.tst", "after");
	res->reload_from_file();
	EXPECT_EQ(value_of(res), String("after"));
	EXPECT_EQ(res->get_path(), String("res://r.tst"));
	EXPECT_EQ(ResourceCache::get("res://r.tst"), res);
}

TEST_F(ResourceLoaderTest, ScriptFacingSingletonsReachTheLoaderAndSaver) {
	write("s.tst", "script");
	// Everything below goes through call() by method name, so it exercises the bound names and the
	// Variant conversions of arguments and results, not just the static functions behind them.
	Object *rl = _ResourceLoader::get_singleton();
	Object *rs = _ResourceSaver::get_singleton();
	ASSERT_NE(rl, nullptr);
	ASSERT_NE(rs, nullptr);
	EXPECT_TRUE(bool(rl->call("exists", "res://s.tst")));
	// Checked after "exists" to show that asking whether a file exists does not load it into the
	// cache.
	EXPECT_FALSE(bool(rl->call("has_cached", "res://s.tst")));
	RES res = rl->call("load", "res://s.tst");
	EXPECT_EQ(value_of(res), String("script"));
	EXPECT_TRUE(bool(rl->call("has_cached", "res://s.tst")));
	PoolStringArray exts = rl->call("get_recognized_extensions_for_type", "TestRes");
	EXPECT_GE(exts.size(), 1);
	EXPECT_EQ(int(rs->call("save", "res://s.unknown", res)), int(ERR_FILE_UNRECOGNIZED));
	EXPECT_EQ(int(rs->call("save", "res://s2.tst", res)), int(OK));
	EXPECT_EQ(read_raw(dir / "s2.tst"), "script");
}

// Two different failures: a missing ".tst" is accepted by TestLoader and fails inside it, while
// ".xyz" is taken by no loader and gives ERR_CANT_OPEN. The report texts differ accordingly.
TEST_F(ResourceLoaderTest, MissingFilesAndUnknownExtensionsFail) {
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://nothing.tst", "", false, &err).is_null());
	EXPECT_NE(err, OK);
	EXPECT_TRUE(errors.has_error("Condition \"found\" is true. Returned: RES()"));

	write("data.xyz", "x");
	// Reset so that the error left by the first load cannot satisfy the next check.
	err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://data.xyz", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_TRUE(errors.has_error("Method failed. Returning: RES()"));
}

// Users and tools match these lines, so a failed load prints the fixed
// report text itself, not a description of it.
TEST_F(ResourceLoaderTest, FailedLoadsPrintTheFixedReportTexts) {
	write("data.xyz", "x");
	write("self.tst", "load:res://self.tst");
	struct Case {
		const char *what;
		std::function<void()> run;
		const char *printed;
	};
	const Case cases[] = {
		{ "no loader takes the path", [] { (void)ResourceLoader::load("res://data.xyz"); }, "Method failed. Returning: RES()" },
		{ "the loader fails", [] { (void)ResourceLoader::load("res://nothing.tst"); }, "Condition \"found\" is true. Returned: RES()" },
		{ "cyclic load", [] { (void)ResourceLoader::load("res://self.tst"); }, "Condition \"!success\" is true. Returned: RES()" },
		{ "interactive, no loader", [] { (void)ResourceLoader::load_interactive("res://data.xyz"); }, "Method failed. Returning: Ref<ResourceInteractiveLoader>()" },
		{ "whole file missing", [] { (void)FileAccess::get_file_as_array("res://missing.bin"); }, "Method failed. Returning: Vector<uint8_t>()" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string out = capture_stdout(c.run);
		// The leading ": " and the trailing newline pin both ends of the message, so a longer text
		// that merely contains the expected one does not pass.
		EXPECT_NE(out.find(std::string(": ") + c.printed + "\n"), std::string::npos) << out;
	}
}

TEST_F(ResourceLoaderTest, RemapCompanionRedirectsOnlyUnderARemapTag) {
	write("x.tst", "X");
	struct Case {
		const char *name;
		const char *remap;
		const char *expected_value;
		const char *expected_report; // Substring of the message, or "".
	};
	// Cases a and c redirect, and c shows that another key may come before path. In b the path
	// sits under a different tag and is ignored without a report. An unterminated string (d), a
	// non-string path (e) and a broken tag (f) are reported, and the load then falls back to the
	// original file.
	const Case cases[] = {
		{ "a", "[remap]\n\npath=\"res://x.tst\"\n", "X", "" },
		{ "b", "[other]\npath=\"res://x.tst\"\n", "b", "" },
		{ "c", "[remap]\nimporter=\"x\"\npath=\"res://x.tst\"\n", "X", "" },
		{ "d", "[remap]\npath=\"res://x.tst\n", "d", "Parse error: res://d.tst.remap:" },
		{ "e", "[remap]\npath=12\n", "e", "Expected a string for 'path'" },
		{ "f", "[remap\npath=\"res://x.tst\"\n", "f", "Parse error: res://f.tst.remap:" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string base = std::string(c.name) + ".tst";
		// Each file holds its own name, so the value tells which file was read: "b" means the
		// original, "X" means the remap was followed.
		write(base, c.name);
		write(base + ".remap", c.remap);
		ErrorCapture errors;
		RES res = ResourceLoader::load(S("res://" + base));
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(value_of(res), S(c.expected_value));
		// The resource is cached under the path that was asked for.
		EXPECT_EQ(res->get_path(), S("res://" + base));
		if (*c.expected_report) {
			EXPECT_TRUE(any_contains(errors.errors, c.expected_report));
		} else {
			EXPECT_TRUE(errors.errors.empty());
		}
	}
}

TEST_F(ResourceLoaderTest, TranslationRemapsPreferExactLocaleThenSameLanguage) {
	write("a.tst", "plain");
	write("a_de.tst", "de");
	write("a_de_at.tst", "de_AT");
	PoolStringArray entries;
	// Entries have the form "<path>:<locale>". The path has a colon of its own after "res", so the
	// locale is what follows the last one. The next entry has no colon and must be skipped without
	// spoiling its neighbours; the third shows that spaces around the locale are dropped.
	entries.push_back("res://a_de.tst:de");
	entries.push_back("broken entry without colon");
	entries.push_back("res://a_de_at.tst: de_AT ");
	Dictionary remaps;
	remaps["res://a.tst"] = entries;
	ps->set("locale/translation_remaps", remaps);
	ResourceLoader::load_translation_remaps();

	struct Case {
		const char *locale;
		const char *expected;
	};
	// "de_AT" takes its exact entry although the plain "de" entry is listed earlier. "de_CH" has
	// no entry and falls back to the language, "de". "fr_FR" matches neither and keeps the
	// original file.
	const Case cases[] = { { "de_AT", "de_AT" }, { "de_CH", "de" }, { "de", "de" }, { "fr_FR", "plain" } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.locale);
		current_test_locale = c.locale;
		RES res = ResourceLoader::load("res://a.tst", "", true);
		EXPECT_EQ(value_of(res), S(c.expected));
		// Holds for "fr_FR" too, where the original file was used. The flag therefore says that
		// the path has translation entries, not that another file was chosen.
		EXPECT_TRUE(res->is_translation_remapped());
	}

	ErrorCapture errors;
	// One character is too short to be a language code, so the lookup is reported and abandoned,
	// and the requested path is loaded unchanged.
	current_test_locale = "x";
	EXPECT_EQ(value_of(ResourceLoader::load("res://a.tst", "", true)), String("plain"));
	EXPECT_TRUE(errors.has_error("Condition \"locale.length() < 2\" is true. Returned: p_path"));
	current_test_locale = "en";
	ResourceLoader::clear_translation_remaps();
}

TEST_F(ResourceLoaderTest, PathRemapsFromSettingsAndTheirOddCountGuard) {
	write("old.tst", "old");
	write("new.tst", "new");
	// A flat list of pairs: each source path is followed by its replacement.
	PoolStringArray pairs;
	pairs.push_back("res://old.tst");
	pairs.push_back("res://new.tst");
	ps->set("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	EXPECT_EQ(value_of(ResourceLoader::load("res://old.tst", "", true)), String("new"));
	// Cleared before the next part, so that the old mapping cannot linger and hide what the
	// odd-length list does.
	ResourceLoader::clear_path_remaps();

	ErrorCapture errors;
	// Makes three entries, and 3 & 1 is 1, so the guard trips. The whole list is refused,
	// including its valid first pair, which is why old.tst loads as itself below.
	pairs.push_back("res://dangling.tst");
	ps->set("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	EXPECT_TRUE(errors.has_error("Condition \"rc & 1\" is true."));
	EXPECT_EQ(value_of(ResourceLoader::load("res://old.tst", "", true)), String("old"));
}

TEST_F(ResourceLoaderTest, CyclicLoadsFailInsteadOfRecursing) {
	write("self.tst", "load:res://self.tst");
	write("ping.tst", "load:res://pong.tst");
	write("pong.tst", "load:ping.tst");
	for (const char *path : { "res://self.tst", "res://ping.tst" }) {
		SCOPED_TRACE(path);
		ErrorCapture errors;
		Error err = OK;
		RES res = ResourceLoader::load(S(path), "", false, &err);
		EXPECT_TRUE(res.is_null());
		EXPECT_NE(err, OK);
		EXPECT_TRUE(errors.has_error("Condition \"!success\" is true. Returned: RES()"));
		// A failed load must drop its entry as well; a leftover one would make a later request for
		// the path look like a cycle.
		EXPECT_EQ(ResourceLoader::get_loading_count(), 0);
	}
	// A loader that implements neither entry point fails without bouncing
	// between the two defaults.
	Ref<HollowLoader> hollow;
	hollow.instance();
	ResourceLoader::add_resource_format_loader(hollow);
	write("h.hol", "");
	ErrorCapture errors;
	EXPECT_TRUE(ResourceLoader::load("res://h.hol").is_null());
	EXPECT_TRUE(errors.has_message_containing("neither load nor load_interactive"));
	// The fixture removes only its own loader, so a test that registers another must remove it
	// itself.
	ResourceLoader::remove_resource_format_loader(hollow);
}

TEST_F(ResourceLoaderTest, ConcurrentLoadsOfOnePathShareOneLoad) {
	write("shared.tst", "S");
	// 30 ms keeps the first load running while the other threads make their requests, so they have
	// to join a load in progress rather than find a finished one.
	loader->delay_usec = 30000;
	constexpr int THREADS = 8;
	struct Slot {
		RES res;
	};
	Slot slots[THREADS];
	Thread threads[THREADS];
	for (int i = 0; i < THREADS; i++) {
		// The lambda captures nothing and gets its slot through the argument. Each thread writes
		// only its own slot, and the slots are read only after all threads are joined, so they
		// need no lock.
		threads[i].start([](void *p_slot) { ((Slot *)p_slot)->res = ResourceLoader::load("res://shared.tst"); }, &slots[i]);
	}
	for (int i = 0; i < THREADS; i++) {
		threads[i].wait_to_finish();
	}
	EXPECT_EQ(loader->loads.load(), 1);
	for (int i = 0; i < THREADS; i++) {
		ASSERT_TRUE(slots[i].res.is_valid());
		EXPECT_EQ(slots[i].res, slots[0].res);
	}
	EXPECT_EQ(slots[0].res->get_path(), String("res://shared.tst"));
}

TEST_F(ResourceLoaderTest, CrossThreadDependencyCycleDoesNotDeadlock) {
	// Each thread loads one file of a pair that depends on the other; the
	// second to arrive must not wait for a thread that is waiting for it.
	write("left.tst", "load:res://right.tst");
	write("right.tst", "load:res://left.tst");
	// TestLoader sleeps before its nested load, which gives both threads time to begin their own
	// file before either asks for the other's.
	loader->delay_usec = 20000;
	Thread a, b;
	// Results are ignored because which load fails depends on timing. What matters is that both
	// threads finish and leave no loading entry.
	a.start([](void *) { (void)ResourceLoader::load("res://left.tst"); }, nullptr);
	b.start([](void *) { (void)ResourceLoader::load("res://right.tst"); }, nullptr);
	a.wait_to_finish();
	b.wait_to_finish();
	EXPECT_EQ(ResourceLoader::get_loading_count(), 0);
}

TEST_F(ResourceLoaderTest, InteractiveLoadingHoldsTheLoadingEntryForItsLife) {
	write("i.tst", "I");
	Error err = FAILED;
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("i.tst", "", false, &err);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(err, OK);
	// ERR_FILE_EOF is the normal end of an interactive load, not a failure; the resource is
	// available afterwards.
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(value_of(ril->get_resource()), String("I"));
	// Finishing does not release the entry. It belongs to the interactive loader object and goes
	// when the last handle to that object is dropped.
	EXPECT_EQ(ResourceLoader::get_loading_count(), 1);
	{
		// The same thread asking again while the loader lives is a cycle.
		ErrorCapture errors;
		EXPECT_TRUE(ResourceLoader::load("res://i.tst").is_null());
		EXPECT_TRUE(errors.has_error("Condition \"!success\" is true. Returned: RES()"));
	}
	// Must come before the next load of this path, which would otherwise be refused as a cycle
	// like the one above.
	ril.unref();
	EXPECT_EQ(ResourceLoader::get_loading_count(), 0);

	RES cached = ResourceLoader::load("res://i.tst");
	ril = ResourceLoader::load_interactive("res://i.tst");
	ASSERT_TRUE(ril.is_valid());
	// With the resource already cached, the first poll reports the end and hands back that same
	// object.
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_resource(), cached);
	ril.unref();
}

TEST_F(ResourceLoaderTest, ImportFileChoosesTheFirstPathThePlatformSupports) {
	write("icon.plain.tst", "plain");
	write("icon.server.tst", "server");
	struct Case {
		const char *asset;
		const char *import;
		const char *expected;
	};
	// Order in the file decides, not how specific a key is. In a, "s3tc" is not a feature of this
	// platform, so the plain path is used. In b, "Server" matches and comes first. In c the plain
	// path comes first and wins, although a matching "Server" path follows.
	const Case cases[] = {
		{ "a.png", "[remap]\n\nimporter=\"t\"\ntype=\"TestRes\"\npath.s3tc=\"res://icon.s3tc.tst\"\npath=\"res://icon.plain.tst\"\n\n[deps]\n\nsource_file=\"res://a.png\"\n", "plain" },
		{ "b.png", "[remap]\npath.Server=\"res://icon.server.tst\"\npath=\"res://icon.plain.tst\"\ntype=\"TestRes\"\n", "server" },
		{ "c.png", "[remap]\npath=\"res://icon.plain.tst\"\npath.Server=\"res://icon.server.tst\"\ntype=\"TestRes\"\n", "plain" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.asset);
		// Only the companion is written. The ".png" itself is never created, yet loading, the type
		// query and exists() all succeed from the ".import" file.
		write(std::string(c.asset) + ".import", c.import);
		RES res = ResourceLoader::load(S(std::string("res://") + c.asset));
		EXPECT_EQ(value_of(res), S(c.expected));
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(res->get_path(), S(std::string("res://") + c.asset));
	}
	EXPECT_EQ(ResourceLoader::get_resource_type("res://a.png"), String("TestRes"));
	EXPECT_TRUE(ResourceLoader::exists("res://a.png"));
	EXPECT_FALSE(ResourceLoader::exists("res://nope.png"));
	EXPECT_EQ(ResourceLoader::import_remap("res://a.png"), String("res://icon.plain.tst"));
}

TEST_F(ResourceLoaderTest, MalformedImportFilesFailCleanly) {
	write("icon.plain.tst", "plain");
	// OK here stands for "whatever the text parser reports".
	struct Case {
		const char *asset;
		const char *import;
		Error expected;
	};
	const Case cases[] = {
		{ "unterminated.png", "[remap]\npath=\"res://icon.plain.tst\ntype=\"TestRes\"\n", OK },
		{ "notype.png", "[remap]\npath=\"res://icon.plain.tst\"\n\n[deps]\n", ERR_FILE_CORRUPT },
		{ "nopath.png", "[remap]\ntype=\"TestRes\"\n", ERR_FILE_CORRUPT },
		{ "empty.png", "", ERR_FILE_CORRUPT },
		{ "badtag.png", "[remap\npath=\"res://icon.plain.tst\"\n", OK },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.asset);
		write(std::string(c.asset) + ".import", c.import);
		ResourceFormatImporter::PathAndType pat;
		// Read directly first, so the error that load() reports can be compared with it. For
		// parser failures this checks that both agree without fixing the exact code.
		Error info_err = ResourceFormatImporter::get_singleton()->get_import_info(S(std::string("res://") + c.asset), pat);
		// Created after the direct query, so only the reports made by load() are examined.
		ErrorCapture errors;
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load(S(std::string("res://") + c.asset), "", false, &err).is_null());
		EXPECT_EQ(err, info_err);
		if (c.expected != OK) {
			EXPECT_EQ(info_err, c.expected);
		} else {
			EXPECT_NE(info_err, OK);
			EXPECT_TRUE(any_contains(errors.errors, "ResourceFormatImporter::load - res://" + std::string(c.asset) + ".import:"));
		}
	}

	// An import file that names its own asset cannot send the load round in circles.
	write("loop.png.import", "[remap]\npath=\"res://loop.png\"\ntype=\"TestRes\"\n");
	ErrorCapture errors;
	EXPECT_TRUE(ResourceLoader::load("res://loop.png").is_null());
	// This is the report for a path that no loader takes, not the one for a cyclic load.
	EXPECT_TRUE(errors.has_error("Method failed. Returning: RES()"));
}

TEST_F(ResourceLoaderTest, SavingPicksTheSaverByExtension) {
	Ref<TestRes> res;
	res.instance();
	res->set_value("saved");
	EXPECT_EQ(ResourceSaver::save("res://out.unknown", res), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(path_exists(dir / "out.unknown"));

	// The upper-case extension must still match the saver's "tst". During the save the resource
	// carries the target path; afterwards its earlier, empty path is back.
	EXPECT_EQ(ResourceSaver::save("res://out.TST", res, ResourceSaver::FLAG_CHANGE_PATH), OK);
	EXPECT_EQ(read_raw(dir / "out.TST"), "saved");
	EXPECT_EQ(saver->path_during_save, String("res://out.TST"));
	EXPECT_EQ(res->get_path(), String());

	// A saver that takes the extension but fails lets the error through.
	EXPECT_NE(ResourceSaver::save("res://missing_dir/out.tst", res, ResourceSaver::FLAG_CHANGE_PATH), OK);
	// The temporary path has to be undone when the save fails, too.
	EXPECT_EQ(res->get_path(), String());

	ErrorCapture errors;
	EXPECT_EQ(ResourceSaver::save("res://x.tst", RES()), ERR_INVALID_PARAMETER);
	ResourceSaver::add_resource_format_saver(Ref<ResourceFormatSaver>());
	EXPECT_TRUE(errors.has_error("Condition \"p_format_saver.is_null()\" is true."));
}

TEST_F(ResourceLoaderTest, RegistrationOrderDecidesWhichLoaderWins) {
	write("w.tst", "w");
	Ref<TestLoader> front;
	front.instance();
	front->prefix = "front:";
	// The second argument puts this loader ahead of the fixture's. Both accept ".tst", so the
	// prefix in the value shows which one was asked first.
	ResourceLoader::add_resource_format_loader(front, true);
	EXPECT_EQ(value_of(ResourceLoader::load("res://w.tst", "", true)), String("front:w"));
	ResourceLoader::remove_resource_format_loader(front);
	EXPECT_EQ(value_of(ResourceLoader::load("res://w.tst", "", true)), String("w"));

	ErrorCapture errors;
	ResourceLoader::add_resource_format_loader(Ref<ResourceFormatLoader>());
	EXPECT_TRUE(errors.has_error("Condition \"p_format_loader.is_null()\" is true."));
	int before = ResourceLoader::get_loader_count();
	Vector<Ref<TestLoader>> extra;
	// Runs 65 - before times, one more than fits under the limit of 64. Starting from 3 loaders,
	// for example, it makes 62 attempts: 61 are accepted and the last is refused with a report.
	for (int i = before; i <= 64; i++) {
		Ref<TestLoader> l;
		l.instance();
		extra.push_back(l);
		ResourceLoader::add_resource_format_loader(l);
	}
	EXPECT_EQ(ResourceLoader::get_loader_count(), 64);
	EXPECT_TRUE(errors.has_error("Condition \"loader_count >= MAX_LOADERS\" is true."));
	// Stops short of the last element, which was refused and so was never registered.
	for (int i = 0; i < extra.size() - 1; i++) {
		ResourceLoader::remove_resource_format_loader(extra[i]);
	}
	EXPECT_EQ(ResourceLoader::get_loader_count(), before);
}

TEST_F(ResourceLoaderTest, QueriesGoThroughRemapsAndTheRecognisingLoader) {
	write("dep.tst", "load:res://leaf.tst");
	write("leaf.tst", "leaf");
	List<String> deps;
	ResourceLoader::get_dependencies("dep.tst", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), String("res://leaf.tst"));
	EXPECT_EQ(ResourceLoader::get_resource_type("res://leaf.tst"), String("TestRes"));
	EXPECT_TRUE(ResourceLoader::exists("leaf.tst"));
	EXPECT_FALSE(ResourceLoader::exists("res://absent.tst"));
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type("TestRes", &exts);
	// The list may hold extensions from other loaders, so it is searched for "tst" instead of
	// being compared as a whole.
	bool listed = false;
	for (const String &e : exts) {
		listed = listed || e == "tst";
	}
	EXPECT_TRUE(listed);
}

TEST_F(ResourceLoaderTest, SetPathRefusesATakenPathUnlessTakingOver) {
	Ref<TestRes> a, b;
	a.instance();
	b.instance();
	a->set_path("res://taken.tst");
	{
		ErrorCapture errors;
		b->set_path("res://taken.tst");
		EXPECT_TRUE(errors.has_error("Condition \"exists\" is true."));
	}
	EXPECT_EQ(b->get_path(), String());
	EXPECT_EQ(ResourceCache::get("res://taken.tst"), a);

	// Named first so that the check below can show a takeover clearing the displaced resource's
	// name along with its path.
	a->set_name("old");
	b->take_over_path("res://taken.tst");
	EXPECT_EQ(ResourceCache::get("res://taken.tst"), b);
	EXPECT_EQ(a->get_path(), String());
	EXPECT_EQ(a->get_name(), String());
	// The displaced resource dying must not evict the one that took over.
	a.unref();
	EXPECT_EQ(ResourceCache::get("res://taken.tst"), b);
	// Moving to a new path must release the old cache entry, or "taken" would still lead to a
	// resource that has left it.
	b->set_path("res://moved.tst");
	EXPECT_FALSE(ResourceCache::has("res://taken.tst"));
	EXPECT_TRUE(ResourceCache::has("res://moved.tst"));
}

TEST_F(ResourceLoaderTest, DuplicateSharesOrCopiesSubresources) {
	Ref<TestRes> inner, unique, listed;
	inner.instance();
	unique.instance();
	listed.instance();
	Ref<TestRes> res;
	res.instance();
	res->set_value("v");
	res->set_name("named");
	// The original gets a path so that the empty path on the copy means something: a duplicate
	// must not claim its source's cache entry.
	res->set_path("res://orig.tst");
	res->set_sub(inner);
	res->set_unique_sub(unique);
	Array items;
	items.push_back(listed);
	items.push_back(1);
	res->set_items(items);

	Ref<TestRes> shallow = res->duplicate();
	ASSERT_TRUE(shallow.is_valid());
	EXPECT_EQ(shallow->get_value(), String("v"));
	EXPECT_EQ(shallow->get_name(), String("named"));
	EXPECT_EQ(shallow->get_path(), String());
	EXPECT_EQ(shallow->get_sub(), RES(inner));
	EXPECT_NE(shallow->get_unique_sub(), RES(unique));
	EXPECT_TRUE(shallow->get_unique_sub().is_valid());
	// The array is a new one, its resources still shared.
	EXPECT_NE(shallow->get_items().id(), items.id());
	EXPECT_EQ(RES(shallow->get_items()[0]), RES(listed));

	// With true, the resource in "sub" and the one inside the array are copied as well, while the
	// plain integer beside it passes through unchanged.
	Ref<TestRes> deep = res->duplicate(true);
	EXPECT_NE(deep->get_sub(), RES(inner));
	EXPECT_NE(RES(deep->get_items()[0]), RES(listed));
	EXPECT_EQ(int(deep->get_items()[1]), 1);
}

TEST_F(ResourceLoaderTest, LocalToSceneCopiesShareOneDuplicatePerResource) {
	Ref<TestRes> local;
	local.instance();
	// Only resources with this flag are copied per scene. "shared" lacks it, so the copies go on
	// using the same object.
	local->set_local_to_scene(true);
	Ref<TestRes> shared;
	shared.instance();
	Ref<TestRes> a, b;
	a.instance();
	b.instance();
	a->set_sub(local);
	a->set_unique_sub(shared);
	b->set_sub(local);

	Node *scene = (Node *)(uintptr_t)0x1000; // Only compared, never touched.
	// Passed to both calls, so the second finds the copy of "local" that the first made. With a
	// separate map for each call, a and b would end up with different copies.
	Map<RES, RES> remap;
	RES a_copy = a->duplicate_for_local_scene(scene, remap);
	RES b_copy = b->duplicate_for_local_scene(scene, remap);
	Ref<TestRes> ta = a_copy, tb = b_copy;
	ASSERT_TRUE(ta.is_valid() && tb.is_valid());
	EXPECT_NE(ta->get_sub(), RES(local));
	EXPECT_EQ(ta->get_sub(), tb->get_sub());
	EXPECT_EQ(ta->get_unique_sub(), RES(shared));
	EXPECT_EQ(ta->get_local_scene(), scene);
	EXPECT_EQ(ta->get_sub()->get_local_scene(), scene);

	// Unlike the calls above, this makes no copies: it assigns the scene to the existing objects.
	// The map ends with one entry, matching the single flagged subresource, and "shared" is left
	// without a scene.
	Map<RES, RES> configured;
	a->configure_for_local_scene(scene, configured);
	EXPECT_EQ(a->get_local_scene(), scene);
	EXPECT_EQ(local->get_local_scene(), scene);
	EXPECT_EQ(shared->get_local_scene(), nullptr);
	EXPECT_EQ(configured.size(), 1);
}

} // namespace
