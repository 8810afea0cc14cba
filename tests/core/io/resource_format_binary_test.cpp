// The binary resource format: round trips of every value type under every
// output flag, the exact bytes of a small file, the choice of value codes,
// sub-resource numbering, cycles, external and relative references,
// dependencies, the interactive stages, damaged files and failed writes.
#include "core/io/file_access_compressed.h"
#include "core/io/resource_format_binary.h"
#include "tests/core/io/resource_format_test_utils.h"
#include "tests/core/stdout_capture.h"

#include <cstring>

using namespace resource_test;

namespace {

// Adds a helper that cuts the encoding of one value out of a saved file, so tests can compare
// value codes without spelling out the header. It reads a plain little-endian file, as written
// with no flags.
class BinaryFormatTest : public ResourceFormatFixture {
protected:
	// The bytes of the one property value of a resource saved with p_value
	// as its only property "v": what follows the name index of its record.
	std::string value_bytes(const Variant &p_value) {
		Ref<DynRes> r = dyn({ { "v", p_value } });
		EXPECT_EQ(ResourceSaver::save("res://v.res", r), OK);
		std::string file = read_raw(host("v.res"));
		// The record begins after the type "DynRes" (len 7) and the count.
		size_t rec = file.rfind(std::string("\x07\0\0\0DynRes\0", 11));
		// The header names the type as well, so the search runs from the back to find the record.
		EXPECT_NE(rec, std::string::npos);
		// Skips the type string (11 bytes), the property count and the name index of "v". From the
		// end, 4 bytes of closing magic and 8 bytes for "script" are cut off. For the value 7 the
		// eight bytes of code 3 and number 7 remain.
		size_t start = rec + 11 + 4 + 4;
		// Then "script" (index 1) and its null.
		return file.substr(start, file.size() - 4 - 8 - start);
	}
};

// Takes the bytes as they lie in memory, so the expected files built from it are right only on a
// little-endian machine.
std::string u32(uint32_t p_v) {
	return std::string((const char *)&p_v, 4);
}

// The stored length counts the closing zero: "n" becomes 2, 0, 0, 0, 'n', 0.
std::string str(const std::string &p_s) {
	return u32((uint32_t)p_s.size() + 1) + p_s + std::string(1, '\0');
}

TEST_F(BinaryFormatTest, EveryValueTypeRoundTripsUnderEachOutputFlag) {
	struct Case {
		const char *name;
		uint32_t flags;
	};
	const Case cases[] = {
		{ "plain", 0 },
		{ "big endian", ResourceSaver::FLAG_SAVE_BIG_ENDIAN },
		{ "compressed", ResourceSaver::FLAG_COMPRESS },
		{ "compressed big endian", ResourceSaver::FLAG_COMPRESS | ResourceSaver::FLAG_SAVE_BIG_ENDIAN },
	};
	Dictionary values = every_value_type();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<DynRes> r;
		r.instance();
		for (const Variant *k = values.next(); k; k = values.next(k)) {
			r->set(StringName(String(*k)), values[*k]);
		}
		// The dictionary itself is stored too, so each type is also written and read nested inside
		// a container.
		r->set("all", values);
		ASSERT_EQ(ResourceSaver::save("res://all.res", r, c.flags), OK);
		std::string file = read_raw(host("all.res"));
		EXPECT_EQ(file.substr(0, 4), (c.flags & ResourceSaver::FLAG_COMPRESS) ? "RSCC" : "RSRC");
		// The last argument bypasses the cache, so each round reads the file it has just written.
		RES loaded = ResourceLoader::load("res://all.res", "", true);
		expect_same_properties(r, loaded);
		Ref<DynRes> d = loaded;
		ASSERT_TRUE(d.is_valid());
		// Properties come back in the order they were stored.
		EXPECT_EQ(d->get_order().size(), r->get_order().size());
		EXPECT_EQ(String(d->get_order()[0]), String(r->get_order()[0]));
	}
}

TEST_F(BinaryFormatTest, SmallFileIsByteExact) {
	Ref<DynRes> r = dyn({ { "n", 7 } });
	ASSERT_EQ(ResourceSaver::save("res://small.res", r), OK);
	// Magic, five words, the type, then 8 and 56 zero bytes: 24 + 11 + 8 + 56 = 99 bytes. The
	// words at offsets 12 and 20 are the major and the format version, which other tests patch by
	// offset.
	std::string header = std::string("RSRC") + u32(0) + u32(0) + u32(3) + u32(2) + u32(3) + str("DynRes") + std::string(8, '\0') + std::string(14 * 4, '\0');
	// "script" has no class default, so its null is stored.
	std::string tables = u32(2) + str("n") + str("script") + u32(0) + u32(1) + str("local://1");
	// Offsets count from the start of the file. The offset sits between the tables and the record,
	// so its own 8 bytes are added: 99 + 43 + 8 = 150.
	uint64_t record_at = header.size() + tables.size() + 8;
	// The record holds the type, two properties and their pairs: name 0 with code 3 and the value
	// 7, then name 1 with code 1, the null of "script". The magic is repeated at the end.
	std::string expected = header + tables + std::string((const char *)&record_at, 8) + str("DynRes") + u32(2) + u32(0) + u32(3) + u32(7) + u32(1) + u32(1) + "RSRC";
	EXPECT_EQ(read_raw(host("small.res")), expected);

	// Big-endian: the flag stays little-endian, everything after it swaps.
	ASSERT_EQ(ResourceSaver::save("res://small_be.res", r, ResourceSaver::FLAG_SAVE_BIG_ENDIAN), OK);
	std::string be = read_raw(host("small_be.res"));
	EXPECT_EQ(be.substr(0, 24), std::string("RSRC") + u32(1) + u32(0) + std::string("\0\0\0\3\0\0\0\2\0\0\0\3", 12));
}

TEST_F(BinaryFormatTest, NumbersTakeTheNarrowCodeWhenItHoldsThemExactly) {
	struct Case {
		Variant value;
		std::string bytes;
	};
	const double tenth = 0.1;
	const float half = 0.5f;
	// -1 fits in 32 bits and takes code 3, while 3000000000 is above 2147483647 and needs the
	// 64-bit code 40. 0.5 is exact as a float (code 4); 0.1 is not and stays a double (code 41).
	const Case cases[] = {
		{ (int64_t)-1, u32(3) + u32(0xFFFFFFFF) },
		{ (int64_t)3000000000LL, u32(40) + std::string("\x00\x5e\xd0\xb2\x00\x00\x00\x00", 8) },
		{ 0.5, u32(4) + std::string((const char *)&half, 4) },
		{ tenth, u32(41) + std::string((const char *)&tenth, 8) },
		{ PoolVector<uint8_t>(), u32(31) + u32(0) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text_of(c.value));
		EXPECT_EQ(value_bytes(c.value), c.bytes);
	}
	PoolVector<uint8_t> five;
	for (int i = 1; i <= 5; i++) {
		five.push_back((uint8_t)i);
	}
	// The count is the true length, 5, and three zero bytes then fill the data up to a multiple of
	// four.
	EXPECT_EQ(value_bytes(five), u32(31) + u32(5) + std::string("\1\2\3\4\5\0\0\0", 8));

	RES back = ResourceLoader::load("res://v.res", "", true);
	ASSERT_TRUE(back.is_valid());
	// The reader has to skip the padding without counting it; otherwise the array would have 8
	// elements, or "script" after it would be read from the wrong place.
	EXPECT_EQ(PoolVector<uint8_t>(back->get("v")).size(), 5);
}

TEST_F(BinaryFormatTest, SubResourceNumbersNeverRepeat) {
	struct Case {
		std::vector<int> before;
		std::vector<int> after;
	};
	// Zero stands for no number yet. The first user of a number keeps it; duplicates and zeros get
	// numbers above the highest one in use. In { 0, 5, 1 } the first therefore becomes 6 and not
	// 2, although 2 is free.
	const Case cases[] = {
		{ { 1, 1, 0 }, { 1, 2, 3 } },
		{ { 0, 5, 1 }, { 6, 5, 1 } },
		{ { 3, 0, 3 }, { 3, 4, 5 } },
		{ { 0, 0 }, { 1, 2 } },
	};
	for (const Case &c : cases) {
		Ref<DynRes> main;
		main.instance();
		std::vector<Ref<DynRes>> subs;
		Array list;
		for (int n : c.before) {
			Ref<DynRes> s = dyn({ { "n", n } });
			s->set_subindex(n);
			subs.push_back(s);
			list.push_back(s);
		}
		main->set("subs", list);
		ASSERT_EQ(ResourceSaver::save("res://num.res", main), OK);
		for (size_t i = 0; i < subs.size(); i++) {
			// Saving writes the chosen number back into the sub-resource object, which is why the
			// originals can be checked here.
			EXPECT_EQ(subs[i]->get_subindex(), c.after[i]) << "sub " << i;
		}
		RES back = ResourceLoader::load("res://num.res", "", true);
		ASSERT_TRUE(back.is_valid());
		Array loaded = back->get("subs");
		ASSERT_EQ(loaded.size(), (int)subs.size());
		for (size_t i = 0; i < subs.size(); i++) {
			RES s = loaded[(int)i];
			ASSERT_TRUE(s.is_valid());
			// The property "n" keeps the number each one started with, so it tells which
			// sub-resource came back at this place in the list.
			EXPECT_EQ(int(s->get("n")), c.before[i]);
			EXPECT_EQ(s->get_path(), String("res://num.res::" + itos(c.after[i])));
		}
	}
}

TEST_F(BinaryFormatTest, CyclesTerminateAndKeepDiscoveryOrder) {
	ErrorCapture errors;
	// Back to the main resource: the reference is lost, the save succeeds.
	Ref<DynRes> a = dyn({ { "name", "a" } });
	Ref<DynRes> b = dyn({ { "name", "b" } });
	a->set("next", b);
	b->set("next", a);
	ASSERT_EQ(ResourceSaver::save("res://cycle.res", a), OK);
	// The save returns OK, so this report is the only sign that a reference was dropped.
	EXPECT_TRUE(errors.has_error("Circular reference to resource being saved found: 'res://' will be null next time it's loaded."));
	RES la = ResourceLoader::load("res://cycle.res", "", true);
	ASSERT_TRUE(la.is_valid());
	RES lb = la->get("next");
	ASSERT_TRUE(lb.is_valid());
	EXPECT_EQ(String(lb->get("name")), String("b"));
	EXPECT_TRUE(RES(lb->get("next")).is_null());

	// Between two sub-resources: each is saved once, users after their
	// first-discovered sub-resource.
	Ref<DynRes> m = dyn({ { "name", "m" } });
	Ref<DynRes> c = dyn({ { "name", "c" } });
	Ref<DynRes> d = dyn({ { "name", "d" } });
	c->set("next", d);
	d->set("next", c);
	m->set("first", c);
	// a and b hold counted references to each other, so neither would ever be freed. Cutting the
	// links breaks the cycle; the same is done for c at the end.
	a->set("next", Variant());
	b->set("next", Variant());
	ASSERT_EQ(ResourceSaver::save("res://cycle2.res", m), OK);
	// The walk goes from m to c to d, where c is already known and is not entered again. d is
	// finished first and gets 1, then c gets 2.
	EXPECT_EQ(d->get_subindex(), 1);
	EXPECT_EQ(c->get_subindex(), 2);
	RES lm = ResourceLoader::load("res://cycle2.res", "", true);
	ASSERT_TRUE(lm.is_valid());
	RES lc = lm->get("first");
	ASSERT_TRUE(lc.is_valid());
	RES ld = lc->get("next");
	ASSERT_TRUE(ld.is_valid());
	EXPECT_EQ(String(ld->get("name")), String("d"));
	c->set("next", Variant());
}

TEST_F(BinaryFormatTest, ExternalResourcesAreSharedAndRelativePathsFollowTheFile) {
	ASSERT_EQ(mkdir(host("sub").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(host("sub/deeper").c_str(), 0700), 0);
	Ref<DynRes> tex = dyn({ { "pixels", 42 } });
	ASSERT_EQ(ResourceSaver::save("res://sub/deeper/tex.res", tex, ResourceSaver::FLAG_CHANGE_PATH), OK);
	// Gives up the object that was saved, so that ext is loaded from the file.
	tex.unref();
	RES ext = ResourceLoader::load("res://sub/deeper/tex.res");
	ASSERT_TRUE(ext.is_valid());

	Ref<DynRes> main = dyn({ { "tex", ext }, { "again", ext } });
	ASSERT_EQ(ResourceSaver::save("res://sub/main.res", main, ResourceSaver::FLAG_RELATIVE_PATHS), OK);
	std::string file = read_raw(host("sub/main.res"));
	// The path is written relative to the folder of main.res, so the two files can be moved
	// together.
	EXPECT_NE(file.find(str("deeper/tex.res")), std::string::npos);
	EXPECT_EQ(file.find("res://sub/deeper"), std::string::npos);

	List<String> deps;
	ResourceLoader::get_dependencies("res://sub/main.res", &deps, true);
	// Two properties use the resource, but the table of externals lists it once.
	ASSERT_EQ(deps.size(), 1);
	// With the last argument true each entry carries its type after "::".
	EXPECT_EQ(deps.front()->get(), String("deeper/tex.res::DynRes"));
	EXPECT_EQ(ResourceLoader::get_resource_type("res://sub/main.res"), String("DynRes"));

	RES loaded = ResourceLoader::load("res://sub/main.res", "", true);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(RES(loaded->get("tex")), ext);
	EXPECT_EQ(RES(loaded->get("again")), ext);

	// Bundled, the external one travels inside the file.
	ASSERT_EQ(ResourceSaver::save("res://bundled.res", main, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	// Every reference has to go before the file is deleted. A copy left in the cache could
	// otherwise supply the texture and hide a bundle that lacks it.
	ext.unref();
	main.unref();
	loaded.unref();
	ASSERT_EQ(unlink(host("sub/deeper/tex.res").c_str()), 0);
	RES bundled = ResourceLoader::load("res://bundled.res");
	ASSERT_TRUE(bundled.is_valid());
	RES inner = bundled->get("tex");
	ASSERT_TRUE(inner.is_valid());
	EXPECT_EQ(int(inner->get("pixels")), 42);
}

TEST_F(BinaryFormatTest, MissingDependencyFailsUnlessAbortIsOff) {
	ASSERT_EQ(ResourceSaver::save("res://gone.res", dyn({ { "x", 1 } }), 0), OK);
	// Loading gives the resource a path of its own. That makes the next save write it as an
	// external reference and not as a sub-resource.
	RES gone = ResourceLoader::load("res://gone.res");
	ASSERT_EQ(ResourceSaver::save("res://user.res", dyn({ { "dep", gone }, { "y", 2 } })), OK);
	// Drops it from memory before the file goes, so the dependency can be found neither in the
	// cache nor on disk.
	gone.unref();
	ASSERT_EQ(unlink(host("gone.res").c_str()), 0);

	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://user.res", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_MISSING_DEPENDENCIES);

	ResourceLoader::set_abort_on_missing_resources(false);
	RES user = ResourceLoader::load("res://user.res", "", false, &err);
	ASSERT_TRUE(user.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(int(user->get("y")), 2);
	// Only the property that names the missing file is null; the rest of the resource is kept.
	EXPECT_TRUE(RES(user->get("dep")).is_null());
}

TEST_F(BinaryFormatTest, PropertiesAtTheirDefaultAreLeftOut) {
	Ref<DefRes> r;
	r.instance();
	ASSERT_EQ(ResourceSaver::save("res://def.res", r), OK);
	// The search includes the length word and the closing zero, so it finds only a complete stored
	// name and not the letters inside some other string.
	EXPECT_EQ(read_raw(host("def.res")).find(str("count")), std::string::npos);
	r->set_count(9);
	ASSERT_EQ(ResourceSaver::save("res://def9.res", r), OK);
	EXPECT_NE(read_raw(host("def9.res")).find(str("count")), std::string::npos);

	Ref<DefRes> back = ResourceLoader::load("res://def.res");
	ASSERT_TRUE(back.is_valid());
	// Nothing in the file says 5; the value comes from the default of the class. Changing that
	// default changes what such files load as.
	EXPECT_EQ(back->get_count(), 5);
	Ref<DefRes> back9 = ResourceLoader::load("res://def9.res");
	ASSERT_TRUE(back9.is_valid());
	EXPECT_EQ(back9->get_count(), 9);
}

TEST_F(BinaryFormatTest, InteractiveLoadCountsExternalsAndInternalsAndReusesCachedSubResources) {
	ASSERT_EQ(ResourceSaver::save("res://e.res", dyn({ { "x", 1 } })), OK);
	RES e = ResourceLoader::load("res://e.res");
	Ref<DynRes> sub = dyn({ { "s", 1 } });
	ASSERT_EQ(ResourceSaver::save("res://i.res", dyn({ { "ext", e }, { "sub", sub } })), OK);

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://i.res");
	ASSERT_TRUE(ril.is_valid());
	// One external, one sub-resource and the main resource make three stages.
	EXPECT_EQ(ril->get_stage_count(), 3);
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->get_stage(), 1);
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->poll(), OK);
	// The end of the file is how a finished load answers; the three polls before it each completed
	// one stage.
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	RES first = ril->get_resource();
	ASSERT_TRUE(first.is_valid());
	RES first_sub = first->get("sub");
	ASSERT_TRUE(first_sub.is_valid());
	EXPECT_EQ(first_sub->get_path(), String("res://i.res::1"));

	// A second, uncached load shares the sub-resource still in the cache.
	RES second = ResourceLoader::load("res://i.res", "", true);
	ASSERT_TRUE(second.is_valid());
	EXPECT_NE(second, first);
	EXPECT_EQ(RES(second->get("sub")), first_sub);
}

TEST_F(BinaryFormatTest, NewerFormatsAndForeignFilesAreRefused) {
	ASSERT_EQ(ResourceSaver::save("res://ver.res", dyn({ { "x", 1 } })), OK);
	std::string file = read_raw(host("ver.res"));
	// Offset 20 is the low byte of the last of the five words after the magic (4 + 4 * 4), in a
	// little-endian file. It goes from 3 to 4.
	file[20] = 4; // format version
	write_raw(host("ver4.res"), file);
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://ver4.res", "", true, &err).is_null());
	EXPECT_NE(err, OK);

	write_raw(host("foreign.res"), "JUNKJUNKJUNK");
	EXPECT_TRUE(ResourceLoader::load("res://foreign.res", "", true, &err).is_null());
	Ref<ResourceFormatLoaderBinary> loader;
	// The loader is used directly to see its own error code; the load through ResourceLoader above
	// is checked only for null.
	loader.instance();
	loader->load_interactive("res://foreign.res", "", &err);
	EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);

	// The type query reads only the header, and gives nothing for either.
	EXPECT_EQ(loader->get_resource_type("res://ver.res"), String("DynRes"));
	EXPECT_EQ(loader->get_resource_type("res://foreign.res"), String());
	// A compressed magic and three words with no data behind them, which the decompressor cannot
	// open.
	write_raw(host("badz.res"), std::string("RSCC") + u32(2) + u32(0) + u32(0));
	EXPECT_EQ(loader->get_resource_type("res://badz.res"), String());
	ASSERT_EQ(ResourceSaver::save("res://z.res", dyn({ { "x", 1 } }), ResourceSaver::FLAG_COMPRESS), OK);
	EXPECT_EQ(loader->get_resource_type("res://z.res"), String("DynRes"));
}

// A file built by hand around one property value.
std::string file_with_value(const std::string &p_value, uint32_t p_strings = 1, uint32_t p_name = 0) {
	std::string head = std::string("RSRC") + u32(0) + u32(0) + u32(3) + u32(2) + u32(3) + str("DynRes") + std::string(8 + 14 * 4, '\0');
	std::string tables = u32(p_strings);
	// The same name is repeated p_strings times, and p_name is not held to that range, so a caller
	// can build a record whose name index points past the table.
	for (uint32_t i = 0; i < p_strings; i++) {
		tables += str("v");
	}
	tables += u32(0) + u32(1) + str("local://1");
	// The same sum as for a saved file. With one string the tables take 32 bytes, so the record
	// starts at 99 + 32 + 8 = 139.
	uint64_t at = head.size() + tables.size() + 8;
	return head + tables + std::string((const char *)&at, 8) + str("DynRes") + u32(1) + u32(p_name) + p_value + "RSRC";
}

TEST_F(BinaryFormatTest, HostileCountsIndexesAndNestingFailCorrupt) {
	QuietReports quiet;
	std::string deep;
	// Each level is an array (code 30) with one element, and the innermost holds a null. 5000
	// levels cost only 40004 bytes, so the size of the file is no protection; the reader has to
	// limit the depth or it could run out of stack.
	for (int i = 0; i < 5000; i++) {
		deep += u32(30) + u32(1);
	}
	deep += u32(1);
	struct Case {
		const char *name;
		std::string file;
	};
	// Most of these put a count in front of data that is not there: 0x7FFFFFFF elements are
	// claimed while only the four bytes of the closing magic remain. The count must be held
	// against the rest of the file before memory is reserved. The string table case overwrites the
	// word at offset 99, right behind the header.
	const Case cases[] = {
		{ "name index past the table", file_with_value(u32(3) + u32(1), 1, 1) },
		{ "huge array", file_with_value(u32(30) + u32(0x7FFFFFFF)) },
		{ "huge dictionary", file_with_value(u32(26) + u32(0xFFFFFFFF)) },
		{ "huge byte array", file_with_value(u32(31) + u32(0xFFFFFFF0)) },
		{ "huge int array", file_with_value(u32(32) + u32(0x40000000)) },
		{ "huge vector3 array", file_with_value(u32(35) + u32(0x10000000)) },
		{ "huge string array", file_with_value(u32(34) + u32(0x7FFFFFFF)) },
		{ "huge string", file_with_value(u32(5) + u32(0xFFFFFFFF)) },
		{ "huge inline name", file_with_value(u32(22) + std::string("\1\0\0\0", 4) + u32(0x8FFFFFFF)) },
		{ "node path index past the table", file_with_value(u32(22) + std::string("\1\0\0\0", 4) + u32(9)) },
		{ "unknown value code", file_with_value(u32(19)) },
		{ "unknown object kind", file_with_value(u32(24) + u32(7)) },
		{ "deep nesting", file_with_value(deep) },
		{ "huge string table", file_with_value(u32(1)).replace(99, 4, u32(0x7FFFFFFF)) },
	};
	// Records whose class is no resource, or no class at all.
	std::string not_resource = file_with_value(u32(3) + u32(1));
	// Searching from the back hits the type in the record and leaves the one in the header as it
	// is. The new name has the same length, so the rest of the file keeps its place.
	not_resource.replace(not_resource.rfind(str("DynRes")), str("DynRes").size(), str("Object"));
	std::string unknown_class = file_with_value(u32(3) + u32(1));
	unknown_class.replace(unknown_class.rfind(str("DynRes")), str("DynRes").size(), str("NoSuch"));
	const Case classes[] = { { "not a resource", not_resource }, { "unknown class", unknown_class } };
	for (const Case &c : classes) {
		SCOPED_TRACE(c.name);
		write_raw(host("bad.res"), c.file);
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://bad.res", "", true, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		write_raw(host("bad.res"), c.file);
		Error err = OK;
		RES r = ResourceLoader::load("res://bad.res", "", true, &err);
		EXPECT_TRUE(r.is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
	}
	// The well-formed file of the same shape loads.
	write_raw(host("good.res"), file_with_value(u32(3) + u32(11)));
	// Without this load, a mistake in file_with_value could make all the cases above fail for the
	// wrong reason.
	RES good = ResourceLoader::load("res://good.res", "", true);
	ASSERT_TRUE(good.is_valid());
	EXPECT_EQ(int(good->get("v")), 11);
}

// Tools match the report lines, so a refused file prints the fixed check
// text rather than a description of it.
TEST_F(BinaryFormatTest, RefusedFilesPrintTheFixedReportTexts) {
	std::string v4 = file_with_value(u32(3) + u32(1));
	v4[20] = 4; // format version
	std::string major4 = file_with_value(u32(3) + u32(1));
	major4[12] = 4;
	std::string no_class = file_with_value(u32(3) + u32(1));
	no_class.replace(no_class.rfind(str("DynRes")), str("DynRes").size(), str("NoSuch"));
	std::string not_resource = file_with_value(u32(3) + u32(1));
	not_resource.replace(not_resource.rfind(str("DynRes")), str("DynRes").size(), str("Object"));
	// One external entry naming a file that is not there.
	std::string head = std::string("RSRC") + u32(0) + u32(0) + u32(3) + u32(2) + u32(3) + str("DynRes") + std::string(8 + 14 * 4, '\0');
	// One string, then one external entry with its type and path, then one internal entry. The
	// record itself is sound, so the missing file is the only cause for refusal.
	std::string tables = u32(1) + str("v") + u32(1) + str("DynRes") + str("res://nowhere.res") + u32(1) + str("local://1");
	uint64_t at = head.size() + tables.size() + 8;
	std::string missing = head + tables + std::string((const char *)&at, 8) + str("DynRes") + u32(1) + u32(0) + u32(3) + u32(1) + "RSRC";
	struct Case {
		const char *what;
		std::string file;
		const char *printed;
	};
	// The first two cases share one file because refusing it prints two lines, and each case looks
	// for one of them. The cut at 30 bytes ends inside the type name of the header: 24 bytes, 4 of
	// length and 2 letters.
	const Case cases[] = {
		{ "format version 4", v4, "Method failed." },
		{ "format version 4, then the empty tables", v4, "Condition \"s >= internal_resources.size()\" is true. Returned: error" },
		{ "major version 4", major4, "Method failed." },
		{ "unknown magic", "JUNKJUNKJUNK", "Method failed." },
		{ "compressed stream that does not open", std::string("RSCC") + u32(2) + u32(0) + u32(0), "Method failed." },
		{ "header cut short", file_with_value(u32(3) + u32(1)).substr(0, 30), "Method failed." },
		{ "record of no class", no_class, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ "record of a class that is no resource", not_resource, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ "missing dependency", missing, "Method failed. Returning: error" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		write_raw(host("bad.res"), c.file);
		std::string out = capture_stdout([] { (void)ResourceLoader::load("res://bad.res", "", true); });
		// The ": " before and the line break after the text pin down its whole length, so "Method
		// failed." is not found in a line that goes on with "Returning: error".
		EXPECT_NE(out.find(std::string(": ") + c.printed + "\n"), std::string::npos) << out;
	}
}

// Polls a binary loader over bytes in memory to the end.
RES load_from_memory(const std::string &p_bytes) {
	Ref<ResourceInteractiveLoaderBinary> loader;
	loader.instance();
	loader->set_local_path("res://mem.res");
	loader->open(memory_file(p_bytes));
	// open returns nothing, so a bad header shows only here. Polling goes ahead only when it was
	// accepted.
	if (loader->get_error() != OK) {
		return RES();
	}
	Error err = loader->wait();
	// The end of the file means that all stages are done. Any other result is a failed load and
	// gives null, even if some stages had succeeded.
	return err == ERR_FILE_EOF ? loader->get_resource() : RES();
}

TEST_F(BinaryFormatTest, RecordReferringToItselfReadsNull) {
	// A sub-resource whose property names its own number: honouring it would
	// make a reference cycle that nothing frees.
	std::string head = std::string("RSRC") + u32(0) + u32(0) + u32(3) + u32(2) + u32(3) + str("DynRes") + std::string(8 + 14 * 4, '\0');
	// Two internal entries, each with 8 zero bytes where its offset belongs. The offsets depend on
	// the size of the tables, so they are filled in below.
	std::string tables = u32(1) + str("me") + u32(0) + u32(2) + str("local://1") + std::string(8, '\0') + str("res://self.res") + std::string(8, '\0');
	// Code 24 is an object, 2 the kind for a sub-resource of this file and 1 its number, which is
	// the number of this record itself. The main record below uses the same reference, and there
	// it is valid.
	std::string sub = str("DynRes") + u32(1) + u32(0) + u32(24) + u32(2) + u32(1);
	std::string main = str("DynRes") + u32(1) + u32(0) + u32(24) + u32(2) + u32(1);
	// The tables already contain the space for both offsets, so nothing is added here: 99 + 68 =
	// 167 for the sub-resource, and 31 bytes later, at 198, the main record.
	uint64_t sub_at = head.size() + tables.size();
	uint64_t main_at = sub_at + sub.size();
	// Counting back from the end there are the offset of the main entry (8 bytes), its path string
	// (19) and then the offset of the sub-resource. Both replacements keep the length, so the
	// positions computed above stay true.
	tables.replace(tables.size() - 8 - str("res://self.res").size() - 8, 8, std::string((const char *)&sub_at, 8));
	tables.replace(tables.size() - 8, 8, std::string((const char *)&main_at, 8));
	write_raw(host("self.res"), head + tables + sub + main + "RSRC");
	RES r = ResourceLoader::load("res://self.res");
	ASSERT_TRUE(r.is_valid());
	RES s = r->get("me");
	ASSERT_TRUE(s.is_valid());
	EXPECT_TRUE(RES(s->get("me")).is_null());
}

// Every fixture, cut short at every length and with every bit flipped in
// turn, fails (or loads) without crashing; a cut file never loads.
TEST_F(BinaryFormatTest, TruncatedAndBitFlippedFixturesFailCleanly) {
	Ref<DynRes> sub = dyn({ { "n", 1 }, { "s", "text" } });
	Ref<DynRes> r = dyn({ { "sub", sub }, { "path", NodePath("a/b:c") }, { "list", Array() }, { "bytes", PoolVector<uint8_t>() } });
	Dictionary values = every_value_type();
	Ref<DynRes> all;
	all.instance();
	for (const Variant *k = values.next(); k; k = values.next(k)) {
		all->set(StringName(String(*k)), values[*k]);
	}
	struct Fixture {
		RES res;
		uint32_t flags;
	};
	const Fixture fixtures[] = {
		{ r, 0 },
		{ r, ResourceSaver::FLAG_SAVE_BIG_ENDIAN },
		{ r, ResourceSaver::FLAG_COMPRESS },
		{ all, 0 },
	};
	// Each fixture is saved once and then damaged in memory. Going through the disk and the cache
	// for each of the many variants would be slow, and an earlier result could be reused.
	for (const Fixture &fx : fixtures) {
		ASSERT_EQ(ResourceSaver::save("res://fx.res", fx.res, fx.flags), OK);
		const std::string file = read_raw(host("fx.res"));
		SCOPED_TRACE(file.size());
		QuietReports quiet;
		// The closing magic is never read, so cuts start before it.
		for (size_t len = 0; len + 4 < file.size(); len++) {
			EXPECT_TRUE(load_from_memory(file.substr(0, len)).is_null()) << "cut at " << len;
		}
		for (size_t bit = 0; bit < file.size() * 8; bit++) {
			std::string flipped = file;
			// Bit 13, for example, is in byte 1 with the mask 1 << 5.
			flipped[bit / 8] ^= (char)(1 << (bit % 8));
			// The result is not checked, because a flip inside a plain number still gives a file
			// that loads, only with another value. Reaching the next round is the test.
			load_from_memory(flipped);
		}
	}
}

TEST_F(BinaryFormatTest, RenamedDependenciesLoadFromTheirNewPath) {
	ASSERT_EQ(ResourceSaver::save("res://old.res", dyn({ { "x", 5 } })), OK);
	RES old_res = ResourceLoader::load("res://old.res");
	ASSERT_EQ(ResourceSaver::save("res://user.res", dyn({ { "dep", old_res }, { "sub", dyn({ { "y", 6 } }) } })), OK);
	// Releases the cached copy, which would otherwise still answer for the old path after the file
	// has moved.
	old_res.unref();
	ASSERT_EQ(rename(host("old.res").c_str(), host("new.res").c_str()), 0);

	Map<String, String> renames;
	renames["res://old.res"] = "res://new.res";
	ASSERT_EQ(ResourceLoader::rename_dependencies("res://user.res", renames), OK);
	// The rewritten file is built beside the original under this name and must not be left behind.
	EXPECT_FALSE(path_exists(host("user.res.depren")));
	RES user = ResourceLoader::load("res://user.res");
	ASSERT_TRUE(user.is_valid());
	RES dep = user->get("dep");
	ASSERT_TRUE(dep.is_valid());
	EXPECT_EQ(dep->get_path(), String("res://new.res"));
	// The sub-resource is reached through an offset stored in the file, so it loads only if the
	// offsets still fit after the rewrite.
	EXPECT_EQ(int(RES(user->get("sub"))->get("y")), 6);
}

// A write limit makes the disk "full": the save must say so, and with safe
// save the previous file stays as it was.
TEST_F(BinaryFormatTest, FullDiskIsReportedAndSafeSaveKeepsTheOldFile) {
	ErrorCapture errors;
	PoolVector<uint8_t> noise;
	ASSERT_EQ(noise.resize(64 * 1024), OK);
	{
		PoolVector<uint8_t>::Write w = noise.write();
		uint32_t x = 12345;
		for (int i = 0; i < noise.size(); i++) {
			// A generator with a fixed start gives the same noise in every run. Noise hardly
			// compresses, so the compressed save also goes well beyond the limit of 16 KiB. The
			// byte is taken from bit 16 up because the low bits of such a generator repeat after a
			// short cycle.
			x = x * 1103515245 + 12345;
			w[i] = (uint8_t)(x >> 16);
		}
	}
	Ref<DynRes> big = dyn({ { "noise", noise } });
	const uint32_t flag_sets[] = { 0, ResourceSaver::FLAG_COMPRESS };
	for (uint32_t flags : flag_sets) {
		SCOPED_TRACE(flags);
		FileAccess::set_backup_save(true);
		// Written anew in each round, so that the comparison below does not depend on what the
		// round before left.
		write_raw(host("full.res"), "old contents");
		EXPECT_EQ(save_on_full_disk("res://full.res", big, flags, 16 * 1024), ERR_CANT_CREATE);
		EXPECT_EQ(read_raw(host("full.res")), "old contents");
		// The failed save also has to remove its unfinished temporary file, which would otherwise
		// go on taking up space on the full disk.
		EXPECT_FALSE(path_exists(host("full.res.tmp")));
	}
}

} // namespace
