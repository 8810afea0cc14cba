// Resource file throughput, binary and text, on two shapes: a resource
// holding 10,000 small sub-resources, and one holding a 10 MB byte array.
// The rate is the file's size over the time to save or load it. Text loads
// also show the bare value parser's rate over the same file (tags and
// assignments read, references skipped), so the format's own cost shows.
#include "bench/bench_names.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_parser.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/resource_format_text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Properties are whatever was set, in the order set.
class BenchRes : public Resource {
	ZVCLASS(BenchRes, Resource);

	// Names in the order they were first set. Each one appears once and has an entry in values,
	// which is what lets the property list index values without a lookup check.
	Vector<StringName> order;
	Map<StringName, Variant> values;

protected:
	// Accepts any name and type. Setting a name again replaces its value but keeps its first
	// position, so the stored order doesn't change.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!values.has(p_name)) {
			order.push_back(p_name);
		}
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
	// The type is taken from the value held now, and the storage flag marks the property as one to
	// be saved.
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (int i = 0; i < order.size(); i++) {
			p_list->push_back(PropertyInfo(values[order[i]].get_type(), order[i], PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		}
	}
};

// The values double as the second benchmark argument, which is cast back to Shape.
enum Shape {
	SHAPE_SUB_RESOURCES,
	SHAPE_POOL_ARRAY,
};

// Declare it before any engine object in a benchmark: locals die in reverse order, so those
// objects are gone before the destructor unregisters the types they use.
struct Scope {
	Ref<ResourceFormatLoaderText> text_loader;
	Ref<ResourceFormatSaverText> text_saver;
	std::string dir;

	Scope() {
		bench_names_setup();
		register_core_types();
		register_resource_types();
		ClassDB::register_class<BenchRes>();
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>((FileAccess::AccessType)i);
			DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
		}
		text_loader.instance();
		text_saver.instance();
		ResourceLoader::add_resource_format_loader(text_loader, true);
		ResourceSaver::add_resource_format_saver(text_saver, true);
		// The process id keeps runs going on at the same time out of each other's directory.
		dir = "/tmp/zv_resource_bench_" + std::to_string((long)getpid());
		mkdir(dir.c_str(), 0700);
	}
	// Undoes the constructor backwards: the text formats go first, then the resource types, then
	// the core types.
	~Scope() {
		ResourceLoader::remove_resource_format_loader(text_loader);
		ResourceSaver::remove_resource_format_saver(text_saver);
		text_loader.unref();
		text_saver.unref();
		unregister_resource_types();
		unregister_core_types();
		// rmdir only removes an empty directory, so the benchmarks unlink their file before the
		// scope ends.
		rmdir(dir.c_str());
	}
	// The extension is all that differs between the text and binary cases; the save and load calls
	// are the same.
	String path(bool p_text) const {
		return String::utf8((dir + (p_text ? "/bench.tres" : "/bench.res")).c_str());
	}
};

RES make_resource(Shape p_shape) {
	Ref<BenchRes> main;
	main.instance();
	if (p_shape == SHAPE_POOL_ARRAY) {
		PoolVector<uint8_t> bytes;
		if (bytes.resize(10 * 1024 * 1024) == OK) {
			PoolVector<uint8_t>::Write w = bytes.write();
			// A fixed seed gives the same bytes in every run. The product wraps at 32 bits and the
			// top byte is kept: the first x is 1015568748, which gives 60.
			uint32_t x = 1;
			for (int i = 0; i < bytes.size(); i++) {
				x = x * 1664525 + 1013904223;
				w[i] = (uint8_t)(x >> 24);
			}
		}
		main->set("data", bytes);
		return main;
	}
	Array subs;
	for (int i = 0; i < 10000; i++) {
		Ref<BenchRes> s;
		s.instance();
		// Item 4, for example, gets index 4, name item_4 and position (2, -1).
		s->set("index", i);
		s->set("name", "item_" + itos(i));
		s->set("position", Vector2(i * 0.5f, -i * 0.25f));
		subs.push_back(s);
	}
	main->set("items", subs);
	return main;
}

// Gives 0 when the file can't be examined, which makes the reported rate 0 too.
uint64_t file_size(const String &p_path) {
	struct stat st;
	return stat(p_path.utf8().get_data(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

// Reads tokens up to the first closing parenthesis or the end of the text and leaves r_res
// untouched, so no resource is looked up or loaded.
Error skip_reference(void *, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	VariantParser::Token token;
	do {
		if (VariantParser::get_token(p_stream, token, line, r_err_str) != OK) {
			return ERR_PARSE_ERROR;
		}
	} while (token.type != VariantParser::TK_PARENTHESIS_CLOSE && token.type != VariantParser::TK_EOF);
	return OK;
}

// Seconds for the value parser alone to read every tag and assignment.
double parser_seconds(const String &p_path) {
	// Reading the file into a string happens before the clock starts.
	String text = FileAccess::get_file_as_string(p_path);
	auto start = std::chrono::steady_clock::now();
	VariantParser::StreamString ss(text);
	VariantParser::ResourceParser rp;
	rp.ext_func = skip_reference;
	rp.sub_func = skip_reference;
	int line = 0;
	String err_text;
	while (true) {
		VariantParser::Tag tag;
		String assign;
		Variant value;
		// Any result other than OK leaves the loop, the end of the file included.
		if (VariantParser::parse_tag_assign_eof(&ss, line, err_text, tag, assign, value, &rp) != OK) {
			break;
		}
	}
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ResourceSave(benchmark::State &state) {
	Scope scope;
	const bool text = state.range(0);
	// Built once outside the loop, so only saving is timed. Every iteration overwrites the same
	// path.
	RES res = make_resource((Shape)state.range(1));
	String path = scope.path(text);
	for (auto _ : state) {
		if (ResourceSaver::save(path, res) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
	// The file exists only after a save, so its size is taken here.
	state.SetBytesProcessed((int64_t)file_size(path) * state.iterations());
	unlink(path.utf8().get_data());
}

void BM_ResourceLoad(benchmark::State &state) {
	Scope scope;
	const bool text = state.range(0);
	String path = scope.path(text);
	{
		RES res = make_resource((Shape)state.range(1));
		if (ResourceSaver::save(path, res) != OK) {
			state.SkipWithError("save failed");
			return;
		}
	}
	const uint64_t size = file_size(path);
	RES loaded;
	for (auto _ : state) {
		// The last copy goes first: alive, its sub-resources would be
		// found in the cache instead of read.
		loaded.unref();
		// Freeing the previous copy falls inside the timed loop, so from the second iteration on
		// the figure includes it.
		loaded = ResourceLoader::load(path, "", true);
		if (loaded.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
	}
	// What came back is whole.
	const bool whole = loaded.is_valid() && (state.range(1) == SHAPE_POOL_ARRAY ? PoolVector<uint8_t>(loaded->get("data")).size() == 10 * 1024 * 1024 : Array(loaded->get("items")).size() == 10000);
	// A failed load ends up here as well: the null reference makes whole false before any property
	// is read.
	if (!whole) {
		state.SkipWithError("loaded resource is incomplete");
	}
	loaded.unref();
	state.SetBytesProcessed((int64_t)size * state.iterations());
	if (text) {
		// Runs once, after the timed loop, so it adds nothing to the load time. 10,000,000 bytes
		// in 0.5 s would show as 20.
		state.counters["parser_MB/s"] = (double)size / parser_seconds(path) / 1e6;
	}
	unlink(path.utf8().get_data());
}

// Registers all four pairs. The order matters: range(0) is read as the text flag and range(1) as
// the shape.
void format_args(benchmark::internal::Benchmark *b) {
	b->ArgNames({ "text", "shape" });
	for (int text = 0; text < 2; text++) {
		for (int shape = 0; shape < 2; shape++) {
			b->Args({ text, shape });
		}
	}
	b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ResourceSave)->Apply(format_args);
BENCHMARK(BM_ResourceLoad)->Apply(format_args);
