// Text value notation throughput on a 10 MB value shaped like scene data
// (records of names, numbers, vectors, transforms, colours and pool arrays).
// Write: the value to text in memory. Parse: the text back to a value, from
// a String and from a file. The bytes counter is the text size, so the rate
// reads as MB/s of notation.
#include "bench/bench_names.h"
#include "core/os/file_access.h"
#include "core/io/variant_parser.h"
#include "drivers/unix/file_access_unix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Compared with String::length() in sample_value, so it counts characters. The final text only
// lands near 10485760, because the record count is estimated from a single record.
constexpr int TARGET_BYTES = 10 * 1024 * 1024;

Dictionary make_record(int p_index, std::mt19937 &p_rng) {
	std::uniform_real_distribution<float> coord(-5000.0f, 5000.0f);
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	Dictionary d;
	d["name"] = "node_" + itos(p_index);
	d["id"] = p_index * 7919;
	// False for indexes 0, 3, 6 and so on, so both boolean words occur in the text.
	d["visible"] = (p_index % 3) != 0;
	d["scale"] = unit(p_rng);
	d["position"] = Vector2(coord(p_rng), coord(p_rng));
	Transform2D t;
	t.elements[0] = Vector2(0.8660254f, 0.5f);
	t.elements[1] = Vector2(-0.5f, 0.8660254f);
	t.elements[2] = Vector2(coord(p_rng), coord(p_rng));
	d["transform"] = t;
	d["modulate"] = Color(1, 0.5f, 0.25f, 1);
	PoolStringArray tags;
	tags.push_back("enemy");
	// The quotes are part of the string's content, so the notation has to carry its own delimiter
	// inside a string. Index 11 gives layer "3".
	tags.push_back("layer \"" + itos(p_index % 8) + "\"");
	d["tags"] = tags;
	PoolVector2Array points;
	for (int i = 0; i < 12; i++) {
		points.push_back(Vector2(coord(p_rng), coord(p_rng)));
	}
	d["polygon"] = points;
	Array children;
	for (int i = 0; i < 3; i++) {
		children.push_back(NodePath("../child_" + itos(i)));
	}
	d["children"] = children;
	return d;
}

// About TARGET_BYTES of text, built once.
const Variant &sample_value() {
	// NIL marks the value as not built yet. The first caller pays for building it, and later
	// benchmarks share the same value.
	static Variant value;
	if (value.get_type() == Variant::NIL) {
		bench_names_setup(); // Node paths intern their names.
		// The constant seed repeats the same random sequence on every run, which keeps results
		// comparable.
		std::mt19937 rng(42);
		String one;
		(void)VariantWriter::write_to_string(make_record(0, rng), one);
		// The 2 allows for the separator between records in the array. A record of 1022 characters
		// would give 10485760 / 1024 = 10240 records.
		const int count = TARGET_BYTES / (one.length() + 2);
		Array records;
		for (int i = 0; i < count; i++) {
			records.push_back(make_record(i, rng));
		}
		value = records;
	}
	return value;
}

const String &sample_text() {
	static String text;
	// Empty text means not written yet, so the conversion runs once, before any timed loop.
	if (text.is_empty()) {
		(void)VariantWriter::write_to_string(sample_value(), text);
	}
	return text;
}

void BM_WriteToString(benchmark::State &state) {
	const Variant &value = sample_value();
	int64_t bytes = 0;
	for (auto _ : state) {
		// A fresh String each time, so the write starts from empty and its allocations are timed.
		String out;
		if (VariantWriter::write_to_string(value, out) != OK) {
			state.SkipWithError("write failed");
			return;
		}
		bytes = out.length();
		benchmark::DoNotOptimize(out.ptr());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

void BM_ParseFromString(benchmark::State &state) {
	const String &text = sample_text();
	for (auto _ : state) {
		// Parsing consumes the stream, so each iteration needs a new one over the same text.
		VariantParser::StreamString ss(text);
		Variant v;
		String err_str;
		int line = 0;
		if (VariantParser::parse(&ss, v, err_str, line) != OK) {
			state.SkipWithError("parse failed");
			return;
		}
		benchmark::DoNotOptimize(v);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * text.length());
}

void BM_ParseFromFile(benchmark::State &state) {
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	const CharString utf8 = sample_text().utf8();
	// A writable array, because mkstemp replaces the six X characters in place.
	char path[] = "/tmp/zv_textfmt_bench_XXXXXX";
	int fd = mkstemp(path);
	// The descriptor is tested before write uses it, and a short write counts as failure.
	if (fd < 0 || write(fd, utf8.get_data(), utf8.length()) != utf8.length()) {
		state.SkipWithError("cannot write the sample file");
		return;
	}
	close(fd);
	for (auto _ : state) {
		Error err;
		FileAccess *f = FileAccess::open(path, FileAccess::READ, &err);
		if (!f) {
			state.SkipWithError("cannot open the sample file");
			// Leaves the loop instead of returning, so that the unlink below still removes the
			// file.
			break;
		}
		VariantParser::StreamFile sf(f);
		Variant v;
		String err_str;
		int line = 0;
		Error perr = VariantParser::parse(&sf, v, err_str, line);
		// Freed before the result is checked, so a failed parse releases the file too. Opening and
		// closing are part of the timing.
		zdelete(f);
		if (perr != OK) {
			state.SkipWithError("parse failed");
			break;
		}
		benchmark::DoNotOptimize(v);
	}
	unlink(path);
	state.SetBytesProcessed((int64_t)state.iterations() * utf8.length());
}

} // namespace

BENCHMARK(BM_WriteToString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFromString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFromFile)->Unit(benchmark::kMillisecond);
