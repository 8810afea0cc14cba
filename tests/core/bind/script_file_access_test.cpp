// The script-facing File and Directory objects, driven by name through
// Object::call exactly as scripts reach them.
#include "tests/core/file_test_utils.h"

#include "core/bind/script_file_access.h"
#include "core/object/class_db.h"
#include "core/io/variant_binary.h"
#include "core/os/memory.h"

#include <set>

using namespace file_test;

namespace {

// The Variant is converted to String first, since the shared U helper is given engine strings in
// these tests.
std::string std_str(const Variant &p_value) {
	return U(p_value.operator String());
}

// Containers compare by identity; their encodings compare by content.
std::string encoded(const Variant &p_value) {
	// Encoding takes two passes: with a null buffer the call just sets len, then the string is
	// sized to it and the second call fills it. Both passes must agree on the length, or the write
	// would not fit the buffer.
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
	std::string out((size_t)len, '\0');
	EXPECT_EQ(encode_variant(p_value, (uint8_t *)out.data(), len), OK);
	return out;
}

class FileBindTest : public testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		ASSERT_FALSE(tmp.path().empty());
		install_unix_access();
		PathRoots::reset();
		PathRoots::set_resource_path(S(tmp.path()));
		// Another test may have left this static switch on; the tests here start from a known
		// state.
		FileAccess::set_backup_save(false);
		register_script_file_access_types();
	}
	void TearDown() override {
		// A test that leaves early on a failed assertion may still have its lookup installed, and
		// that object lives on the test's stack, so the pointer has to be cleared here too.
		FileAccess::set_pack_lookup(nullptr);
		// Needed after a test has replaced a creator function, as the one for a directory without
		// a cursor does with null.
		install_unix_access();
		PathRoots::reset();
	}

	// Creates the object by class name as a script would and hands it to a counted Ref. The class
	// must derive from Reference, or the cast gives null. When the last Ref goes, the wrapper dies
	// and closes its file, which several tests rely on before reading the raw bytes.
	static Ref<Reference> make(const char *p_class) {
		Object *o = ClassDB::instance(p_class);
		return Ref<Reference>(Object::cast_to<Reference>(o));
	}
	// Returns the wrapper even if the open did not give the expected result; the mismatch is
	// recorded with the path and the test goes on.
	Ref<Reference> open_file(const std::string &p_path, int p_mode, Error p_expect = OK) {
		Ref<Reference> f = make("_File");
		EXPECT_EQ((int)f->call("open", S(p_path), p_mode), (int)p_expect) << p_path;
		return f;
	}
	Ref<Reference> open_dir(const std::string &p_path) {
		Ref<Reference> d = make("_Directory");
		EXPECT_EQ((int)d->call("open", S(p_path)), (int)OK) << p_path;
		return d;
	}
	static int constant(const char *p_class, const char *p_name) {
		// The flag is needed because 0 is a legitimate value, for instance that of
		// COMPRESSION_FASTLZ, so the number alone cannot show that a name is unbound.
		bool ok = false;
		int v = ClassDB::get_integer_constant(p_class, p_name, &ok);
		EXPECT_TRUE(ok) << p_name;
		return v;
	}
};

TEST_F(FileBindTest, ModeAndCompressionConstantsAreBound) {
	struct Case {
		const char *name;
		int value;
	};
	// The modes combine as bits: READ_WRITE is 1 | 2 = 3, and WRITE_READ adds a third bit, 3 | 4 =
	// 7.
	const Case cases[] = {
		{ "READ", 1 }, { "WRITE", 2 }, { "READ_WRITE", 3 }, { "WRITE_READ", 7 },
		{ "COMPRESSION_FASTLZ", 0 }, { "COMPRESSION_DEFLATE", 1 }, { "COMPRESSION_ZSTD", 2 }, { "COMPRESSION_GZIP", 3 }
	};
	for (const Case &c : cases) {
		EXPECT_EQ(constant("_File", c.name), c.value) << c.name;
	}
	EXPECT_EQ(ClassDB::get_integer_constant_enum("_File", "WRITE_READ"), StringName("ModeFlags"));
	EXPECT_EQ(ClassDB::get_integer_constant_enum("_File", "COMPRESSION_GZIP"), StringName("CompressionMode"));
}

// Every typed store has a get that returns the same value, in both byte
// orders, and the bytes on disk follow the order chosen.
TEST_F(FileBindTest, TypedValuesRoundTripInBothByteOrders) {
	struct Case {
		const char *store;
		const char *get;
		Variant value;
	};
	// The values are picked to expose losses. 0xDEADBEEF exceeds a signed 32-bit integer and must
	// come back as positive 3735928559. 1.5 and -2.25 are exact in binary at single precision,
	// while 0.1 is not and is therefore stored only as a double.
	const Case cases[] = {
		{ "store_8", "get_8", 0xAB },
		{ "store_16", "get_16", 0xBEEF },
		{ "store_32", "get_32", (int64_t)0xDEADBEEFu },
		{ "store_64", "get_64", (int64_t)0x0123456789ABCDEFll },
		{ "store_float", "get_float", 1.5 },
		{ "store_double", "get_double", 0.1 },
		{ "store_real", "get_real", -2.25 },
		{ "store_pascal_string", "get_pascal_string", S("h\xc3\xa9llo") },
		{ "store_line", "get_line", S("a line") },
	};
	for (bool swap : { false, true }) {
		SCOPED_TRACE(swap ? "swapped" : "little-endian");
		const std::string path = tmp / "typed.bin";
		Ref<Reference> w = make("_File");
		// Set before opening: the wrapper hands it to every file it opens.
		w->call("set_endian_swap", swap);
		ASSERT_EQ((int)w->call("open", S(path), constant("_File", "WRITE")), (int)OK);
		// The file carries no type markers for these values, so the reader below must walk the
		// same table in the same order.
		for (const Case &c : cases) {
			w->call(c.store, c.value);
		}
		w->call("close");
		EXPECT_FALSE((bool)w->call("is_open"));

		std::string raw = read_raw(path);
		ASSERT_GE(raw.size(), 3u);
		// Byte 0 is 0xAB from store_8, so 0xBEEF occupies bytes 1 and 2: EF BE in little-endian
		// order, BE EF when swapped.
		EXPECT_EQ((uint8_t)raw[1], swap ? 0xBE : 0xEF);
		EXPECT_EQ((uint8_t)raw[2], swap ? 0xEF : 0xBE);

		Ref<Reference> r = make("_File");
		// The writer used the setter method; the reader goes through the property, so both routes
		// are covered.
		r->set("endian_swap", swap);
		ASSERT_EQ((int)r->call("open", S(path), constant("_File", "READ")), (int)OK);
		EXPECT_EQ((bool)r->get("endian_swap"), swap);
		for (const Case &c : cases) {
			SCOPED_TRACE(c.get);
			EXPECT_EQ(r->call(c.get), c.value);
		}
		// Standing exactly at the end shows that the gets consumed as many bytes as the stores
		// wrote. It does not yet count as end of file: that state appears once a read goes past
		// the last byte, and that read returns 0.
		EXPECT_EQ((int64_t)r->call("get_position"), (int64_t)raw.size());
		EXPECT_FALSE((bool)r->call("eof_reached"));
		EXPECT_EQ((int)r->call("get_8"), 0);
		EXPECT_TRUE((bool)r->call("eof_reached"));
		EXPECT_EQ((int)r->call("get_error"), (int)ERR_FILE_EOF);
	}
}

TEST_F(FileBindTest, BuffersCsvAndPaths) {
	const std::string path = tmp / "buf.bin";
	PoolVector<uint8_t> bytes;
	for (int i = 0; i < 200; i++) {
		bytes.push_back((uint8_t)i);
	}
	{
		// The block ends the wrapper's life, which closes the file, so the raw read below sees the
		// finished contents.
		Ref<Reference> w = open_file(path, FileAccess::WRITE);
		w->call("store_buffer", bytes);
		w->call("store_csv_line", Vector<String>({ S("a"), S("b,c") }));
		EXPECT_EQ(std_str(w->call("get_path")), path);
	}
	// Only the field containing the separator is quoted. The line takes 8 bytes with its newline,
	// which after the 200 buffer bytes gives the length of 208 checked next.
	EXPECT_EQ(read_raw(path).substr(200), "a,\"b,c\"\n");

	Ref<Reference> r = open_file(path, FileAccess::READ);
	EXPECT_EQ((int64_t)r->call("get_len"), 208);
	PoolVector<uint8_t> head = r->call("get_buffer", 200);
	ASSERT_EQ(head.size(), 200);
	EXPECT_EQ(head[199], 199);
	Vector<String> fields = r->call("get_csv_line");
	ASSERT_EQ(fields.size(), 2);
	EXPECT_EQ(fields[1], S("b,c"));

	// A request far beyond the file returns what is there, allocates no more
	// than that needs, and leaves the end-of-file state set.
	r->call("seek", 190);
	// From position 190 in a file of 208 bytes, 18 remain, although 1 TiB is requested.
	PoolVector<uint8_t> tail = r->call("get_buffer", (int64_t)1 << 40);
	EXPECT_EQ(tail.size(), 18);
	EXPECT_TRUE((bool)r->call("eof_reached"));
	r->call("seek", 0);
	// Seeking clears the end-of-file state that the long read left behind.
	EXPECT_FALSE((bool)r->call("eof_reached"));
	r->call("seek_end", -1);
	// The offset counts back from the end: 208 - 1 = 207.
	EXPECT_EQ((int64_t)r->call("get_position"), 207);
}

TEST_F(FileBindTest, GetAsTextJoinsLinesAndKeepsThePosition) {
	struct Case {
		std::string bytes;
		const char *text;
	};
	// A CR before a newline is dropped, a final newline is kept, and a NUL ends a line just as a
	// newline does. The last case passes its length of 5 explicitly, because a plain C string
	// would stop at the NUL.
	const Case cases[] = {
		{ "a\r\nb\nc", "a\nb\nc" },
		{ "one\ntwo\n", "one\ntwo\n" },
		{ "", "" },
		{ std::string("x\0y\nz", 5), "x\ny\nz" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		write_raw(tmp / "text.txt", c.bytes);
		Ref<Reference> f = open_file(tmp / "text.txt", FileAccess::READ);
		// Starting at 1 shows that the text is taken from the beginning of the file regardless of
		// the position, and that the position is put back. An empty file has no byte 1, so it
		// starts at 0.
		int start = c.bytes.empty() ? 0 : 1;
		f->call("seek", start);
		EXPECT_EQ(std_str(f->call("get_as_text")), c.text);
		EXPECT_EQ((int)f->call("get_position"), start);
		// The whole file has been read internally, yet the caller must not see an end-of-file
		// state that its own reads did not cause.
		EXPECT_FALSE((bool)f->call("eof_reached"));
	}
}

// Reading in blocks must give what joining get_line gives, also where a
// line, a multi-byte character or a CR LF pair straddles a block, and an
// invalid line must spoil only itself.
TEST_F(FileBindTest, GetAsTextMatchesJoinedLinesAcrossBlocks) {
	// One, two and three byte characters plus a lone CR shift the alignment, so boundaries fall at
	// varying places within a character or line ending.
	const char *pieces[] = { "a", "\xc3\xa9", "\xe2\x82\xac", "\r", "xyz" };
	std::string bytes;
	uint32_t seed = 12345;
	auto next = [&seed](uint32_t p_mod) {
		// A small generator with a fixed seed, so a failure repeats with the same bytes. Unsigned
		// overflow wraps by definition, and the shift drops the low bits, which repeat after short
		// periods in this kind of generator.
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % p_mod;
	};
	while (bytes.size() < 300000) {
		int n = (int)next(3000);
		for (int i = 0; i < n; i++) {
			bytes += pieces[next(5)];
		}
		if (next(40) == 0) {
			// These two bytes are not valid UTF-8, so about one line in forty cannot be decoded.
			bytes += "\xff\xfe";
		}
		// About one line in ten ends in a NUL instead of CR LF, which mixes both terminators in
		// one file.
		bytes += next(10) == 0 ? std::string(1, '\0') : std::string("\r\n");
	}
	bytes += "tail without terminator";
	write_raw(tmp / "big.txt", bytes);

	Ref<Reference> f = open_file(tmp / "big.txt", FileAccess::READ);
	String expected;
	String line = f->call("get_line");
	// The end-of-file state is set by the get_line that runs past the last byte. That call still
	// returns the unterminated tail, so the tail is added after the loop, without a newline.
	while (!(bool)f->call("eof_reached")) {
		expected += line + "\n";
		line = f->call("get_line");
	}
	expected += line;
	// Guards the comparison below: without it, two texts that both came out nearly empty would
	// match and prove nothing.
	ASSERT_GT(expected.length(), 100000);

	f->call("seek", 0);
	String got = f->call("get_as_text");
	EXPECT_EQ(got.length(), expected.length());
	// Compared as a boolean so that a mismatch does not print two very long texts; the lengths
	// checked above give the first hint.
	EXPECT_TRUE(got == expected);
	EXPECT_TRUE(got.ends_with("\ntail without terminator"));
}

TEST_F(FileBindTest, VarsRoundTripAsLengthThenEncoding) {
	Dictionary dict;
	dict["k"] = Vector3(1, 2, 3);
	Array arr;
	arr.push_back(7);
	arr.push_back(dict);
	arr.push_back(S("nested"));
	PoolVector<uint8_t> raw;
	raw.push_back(1);
	raw.push_back(2);
	raw.push_back(3);
	// Covers nil, a small integer, one that needs more than 32 bits, text, nested containers, raw
	// bytes and a color, so records of different lengths follow one another in the file.
	const Variant values[] = { Variant(), Variant(42), Variant((int64_t)1 << 40), Variant(S("text")), Variant(arr), Variant(raw), Variant(Color(1, 0, 0, 1)) };

	const std::string path = tmp / "vars.bin";
	{
		Ref<Reference> w = open_file(path, FileAccess::WRITE);
		for (const Variant &v : values) {
			w->call("store_var", v);
		}
	}

	// The first record is the 32-bit length of the value's encoding, then it.
	std::string disk = read_raw(path);
	int enc_len = 0;
	ASSERT_EQ(encode_variant(values[0], nullptr, enc_len), OK);
	// Makes sure that the 4 length bytes are present before they are decoded, and the encoding
	// they announce as well.
	ASSERT_GE(disk.size(), (size_t)4 + enc_len);
	EXPECT_EQ(decode_uint32((const uint8_t *)disk.data()), (uint32_t)enc_len);

	Ref<Reference> r = open_file(path, FileAccess::READ);
	for (const Variant &v : values) {
		SCOPED_TRACE(std_str(v.stringify()));
		Variant got = r->call("get_var");
		// The type is checked apart from the content, so a failure tells a wrong kind of value
		// from a wrong value.
		EXPECT_EQ(got.get_type(), v.get_type());
		EXPECT_EQ(encoded(got), encoded(v));
	}
	// Ending exactly at the file's size shows that no record was read short or long; an error in
	// one length would also have shifted the records after it.
	EXPECT_EQ((int64_t)r->call("get_position"), (int64_t)disk.size());
}

// Objects stay out unless both sides ask: stored as full objects, they are
// refused on reading without allow_objects.
TEST_F(FileBindTest, VarObjectsNeedAllowObjects) {
	Ref<Reference> obj = make("Reference");
	const std::string path = tmp / "obj.bin";
	{
		Ref<Reference> w = open_file(path, FileAccess::WRITE);
		w->call("store_var", Variant(obj.ptr()), true);
	}
	Ref<Reference> r = open_file(path, FileAccess::READ);
	{
		ErrorCapture errs;
		EXPECT_EQ(r->call("get_var").get_type(), Variant::NIL);
		EXPECT_TRUE(errs.has_error("Condition \"err != OK\" is true. Returned: Variant()"));
	}
	// Goes back to the same record, so the flag is the one difference between the refused read and
	// the accepted one.
	r->call("seek", 0);
	Variant got = r->call("get_var", true);
	ASSERT_EQ(got.get_type(), Variant::OBJECT);
	// A borrowed pointer: got holds the reference and must outlive its use.
	Object *o = got;
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(o->get_class(), String("Reference"));
}

TEST_F(FileBindTest, HostileVarLengthsAreRefusedBeforeAllocating) {
	struct Case {
		const char *what;
		uint32_t len;
		int payload;
	};
	// A negative payload cuts into the length field itself: -2 leaves 4 - 2 = 2 bytes, too few to
	// hold any length. The middle case is the tightest refusal, announcing 9 bytes where 8 follow.
	const Case cases[] = {
		{ "near 4 GiB", 0xFFFFFFF0u, 8 },
		{ "one past the end", 9, 8 },
		{ "length cut short", 0, -2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string bytes(4, '\0');
		encode_uint32(c.len, (uint8_t *)bytes.data());
		if (c.payload < 0) {
			bytes.resize(4 + c.payload);
		} else {
			bytes += std::string(c.payload, '\x02');
		}
		write_raw(tmp / "hostile.bin", bytes);
		Ref<Reference> r = open_file(tmp / "hostile.bin", FileAccess::READ);
		// Counted after the file is open, so the wrapper and its handle are already included and a
		// difference can come only from the refused read.
		uint64_t blocks = Memory::get_live_blocks();
		ErrorCapture errs;
		EXPECT_EQ(r->call("get_var").get_type(), Variant::NIL);
		EXPECT_EQ(errs.errors.size(), 1u);
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	// A length that fits but whose bytes are no value.
	std::string bytes(4, '\0');
	// The announced 4 bytes are all there, so the length is accepted and the failure comes from
	// decoding, as the err in the report shows.
	encode_uint32(4, (uint8_t *)bytes.data());
	bytes += std::string("\xff\x00\x00\x00", 4);
	write_raw(tmp / "garbage.bin", bytes);
	Ref<Reference> r = open_file(tmp / "garbage.bin", FileAccess::READ);
	ErrorCapture errs;
	EXPECT_EQ(r->call("get_var").get_type(), Variant::NIL);
	EXPECT_TRUE(errs.has_error("Condition \"err != OK\" is true. Returned: Variant()"));
}

TEST_F(FileBindTest, UnopenedFileRefusesWithNeutralValues) {
	struct Case {
		const char *method;
		Variant arg;
		Variant expected;
		const char *report;
	};
	// The report quotes the guard's condition and return expression literally, so rewording either
	// in the wrapper changes these strings even if its behaviour stays the same.
	const Case cases[] = {
		{ "get_8", Variant(), 0, "Condition \"!f\" is true. Returned: 0" },
		{ "get_64", Variant(), 0, "Condition \"!f\" is true. Returned: 0" },
		{ "get_line", Variant(), S(""), "Condition \"!f\" is true. Returned: String()" },
		{ "get_as_text", Variant(), S(""), "Condition \"!f\" is true. Returned: String()" },
		{ "get_var", Variant(), Variant(), "Condition \"!f\" is true. Returned: Variant()" },
		{ "eof_reached", Variant(), false, "Condition \"!f\" is true. Returned: false" },
		{ "get_error", Variant(), (int)ERR_UNCONFIGURED, "Condition \"!f\" is true. Returned: ERR_UNCONFIGURED" },
		{ "get_buffer", 4, PoolVector<uint8_t>(), "Condition \"!f\" is true. Returned: PoolVector<uint8_t>()" },
		{ "store_8", 1, Variant(), "Condition \"!f\" is true." },
		{ "store_var", 1, Variant(), "Condition \"!f\" is true." },
		{ "store_string", S("x"), Variant(), "Condition \"!f\" is true." },
		{ "seek", 0, Variant(), "Condition \"!f\" is true." },
	};
	Ref<Reference> f = make("_File");
	// A failed open leaves the wrapper without a file, as a fresh one is.
	EXPECT_EQ((int)f->call("open", S(tmp / "missing"), FileAccess::READ), (int)ERR_FILE_NOT_FOUND);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		ErrorCapture errs;
		// Methods without parameters get a nil argument, which counts as none here, so getters,
		// stores and seek can share one call.
		Variant got = f->call(c.method, c.arg);
		EXPECT_EQ(got, c.expected);
		ASSERT_EQ(errs.errors.size(), 1u);
		EXPECT_EQ(errs.errors[0], c.report);
	}
	// Asking about the wrapper itself, or about paths, is no misuse.
	ErrorCapture errs;
	EXPECT_FALSE((bool)f->call("is_open"));
	f->call("close");
	write_raw(tmp / "here.txt", "");
	EXPECT_TRUE((bool)f->call("file_exists", S(tmp / "here.txt")));
	// The MD5 digest of empty input, as the file was written with no bytes.
	EXPECT_EQ(std_str(f->call("get_md5", S(tmp / "here.txt"))), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_GT((int64_t)f->call("get_modified_time", S(tmp / "here.txt")), 0);
	EXPECT_TRUE(errs.errors.empty());
}

TEST_F(FileBindTest, CompressedFilesRoundTripInEveryMode) {
	const char *modes[] = { "COMPRESSION_FASTLZ", "COMPRESSION_DEFLATE", "COMPRESSION_ZSTD", "COMPRESSION_GZIP" };
	std::string text;
	for (int i = 0; i < 300; i++) {
		// Seven different lines repeat over 300 rounds of 7 bytes, 2100 bytes in all, which leaves
		// the compressors plenty to shrink.
		text += "line " + std::to_string(i % 7) + "\n";
	}
	for (const char *mode : modes) {
		SCOPED_TRACE(mode);
		const int cmode = constant("_File", mode);
		const std::string path = tmp / "packed.zc";
		{
			Ref<Reference> w = make("_File");
			ASSERT_EQ((int)w->call("open_compressed", S(path), FileAccess::WRITE, cmode), (int)OK);
			w->call("store_32", 0x01020304);
			w->call("store_var", S("value"));
			w->call("store_string", S(text));
		}
		std::string disk = read_raw(path);
		// Two 4-byte marks need 8 bytes. On a file shorter than 4, the position of the last substr
		// would wrap around.
		ASSERT_GE(disk.size(), 8u);
		EXPECT_EQ(disk.substr(0, 4), "ZCPF");
		EXPECT_EQ(disk.substr(disk.size() - 4), "ZCPF");
		EXPECT_LT(disk.size(), text.size());

		Ref<Reference> r = make("_File");
		ASSERT_EQ((int)r->call("open_compressed", S(path), FileAccess::READ, cmode), (int)OK);
		EXPECT_EQ((int64_t)r->call("get_32"), 0x01020304);
		EXPECT_EQ(r->call("get_var"), Variant(S("value")));
		// The text was stored without a length, so reading by lines gives its first line, found
		// right after the number and the variable.
		EXPECT_EQ(std_str(r->call("get_line")), "line 0");
	}
	// A plain file is no compressed one, and a bad mode leaves the held file.
	write_raw(tmp / "plain.txt", "not compressed at all");
	Ref<Reference> f = open_file(tmp / "plain.txt", FileAccess::READ);
	ErrorCapture errs;
	// Mode 9 is rejected before anything is touched: the held file stays open, and the target is
	// not emptied although WRITE was asked for.
	EXPECT_EQ((int)f->call("open_compressed", S(tmp / "plain.txt"), FileAccess::WRITE, 9), (int)ERR_INVALID_PARAMETER);
	EXPECT_TRUE((bool)f->call("is_open"));
	// Here the arguments are valid and the failure comes from the file's contents, by which time
	// the old file has been let go, so the wrapper ends up holding none.
	EXPECT_NE((int)f->call("open_compressed", S(tmp / "plain.txt"), FileAccess::READ), (int)OK);
	EXPECT_FALSE((bool)f->call("is_open"));
	EXPECT_EQ(read_raw(tmp / "plain.txt"), "not compressed at all");
}

TEST_F(FileBindTest, EncryptedFilesRoundTripWithKeyAndPassword) {
	PoolVector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		// The largest value is 31 * 7 + 1 = 218, so no key byte overflows.
		key.push_back((uint8_t)(i * 7 + 1));
	}
	PoolVector<uint8_t> wrong_key = key;
	// Differs from the key in its last byte alone, 0 instead of 218, so a check that looked at
	// just the first bytes would be caught.
	wrong_key.set(31, 0);
	const std::string path = tmp / "secret.bin";
	struct Opener {
		const char *method;
		Variant secret;
		Variant wrong;
	};
	const Opener openers[] = {
		{ "open_encrypted", key, wrong_key },
		{ "open_encrypted_pass", S("hunter2"), S("hunter3") },
	};
	for (const Opener &o : openers) {
		SCOPED_TRACE(o.method);
		{
			Ref<Reference> w = make("_File");
			// The wrapper's byte order applies to the contents, never to the
			// header, so the file still opens.
			w->call("set_endian_swap", true);
			ASSERT_EQ((int)w->call(o.method, S(path), FileAccess::WRITE, o.secret), (int)OK);
			w->call("store_16", 0x1234);
			w->call("store_var", S("hidden"));
		}
		std::string disk = read_raw(path);
		ASSERT_GE(disk.size(), 32u);
		EXPECT_EQ(disk.substr(0, 4), "ZVEC");
		// The stored text must not appear in the clear anywhere in the file.
		EXPECT_EQ(disk.find("hidden"), std::string::npos);

		Ref<Reference> r = make("_File");
		// The byte order is not recorded for the reader, which must choose the same one for 0x1234
		// to come back unchanged.
		r->call("set_endian_swap", true);
		ASSERT_EQ((int)r->call(o.method, S(path), FileAccess::READ, o.secret), (int)OK);
		EXPECT_EQ((int)r->call("get_16"), 0x1234);
		EXPECT_EQ(r->call("get_var"), Variant(S("hidden")));

		ErrorCapture errs;
		// A wrong secret is detected while opening, before any read. The file held from the
		// successful open is released as well, so the wrapper is left closed.
		EXPECT_EQ((int)r->call(o.method, S(path), FileAccess::READ, o.wrong), (int)ERR_FILE_CORRUPT);
		EXPECT_FALSE((bool)r->call("is_open"));
	}

	ErrorCapture errs;
	Ref<Reference> f = make("_File");
	PoolVector<uint8_t> short_key = key;
	(void)short_key.resize(31);
	// One byte short of the required 32; the key is refused, not padded.
	EXPECT_EQ((int)f->call("open_encrypted", S(path), FileAccess::READ, short_key), (int)ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errs.has_error("Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER"));
	// WRITE_READ would empty the file before reading it: refused, file kept.
	std::string before = read_raw(path);
	EXPECT_EQ((int)f->call("open_encrypted_pass", S(path), FileAccess::WRITE_READ, S("hunter2")), (int)ERR_INVALID_PARAMETER);
	EXPECT_EQ(read_raw(path), before);
	write_raw(tmp / "plain.txt", "plain text, no header");
	// Without the "ZVEC" mark the file is unrecognized, an error distinct from the corrupt one
	// that a wrong secret gives.
	EXPECT_EQ((int)f->call("open_encrypted_pass", S(tmp / "plain.txt"), FileAccess::READ, S("x")), (int)ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE((bool)f->call("is_open"));
}

TEST_F(FileBindTest, WrappersReleaseWhatTheyHold) {
	write_raw(tmp / "f.txt", "abc");
	auto exercise = [&] {
		Ref<Reference> f = open_file(tmp / "f.txt", FileAccess::READ);
		f->call("open", S(tmp / "f.txt"), FileAccess::READ); // Replaces the first.
		Ref<Reference> d = open_dir(tmp.path());
		d->call("open", S(tmp.path()));
		Ref<Reference> c = make("_File");
		EXPECT_EQ((int)c->call("open_compressed", S(tmp / "c.zc"), FileAccess::WRITE), (int)OK);
		c->call("store_line", S("compressed"));
		// Reopening on the same wrapper must first finish the written file on disk, otherwise the
		// line read back next would not be there.
		c->call("open_compressed", S(tmp / "c.zc"), FileAccess::READ);
		EXPECT_EQ(std_str(c->call("get_line")), "compressed");
		Ref<Reference> e = make("_File");
		EXPECT_EQ((int)e->call("open_encrypted_pass", S(tmp / "e.bin"), FileAccess::WRITE, S("pw")), (int)OK);
		e->call("store_line", S("encrypted"));
		e->call("open_encrypted_pass", S(tmp / "e.bin"), FileAccess::READ, S("pw"));
		EXPECT_EQ(std_str(e->call("get_line")), "encrypted");
		// Left open on purpose: the wrappers' destructors must close them.
	};
	exercise(); // Once, so names interned by the first calls do not count.
	uint64_t blocks = Memory::get_live_blocks();
	exercise();
	// Both runs end with their wrappers destroyed, so a handle kept by a replaced open or a missed
	// close would show up as extra live blocks.
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

/* Directory */

TEST_F(FileBindTest, ListingHonoursBothSkipFlags) {
	ASSERT_EQ(mkdir((tmp / "sub").c_str(), 0755), 0);
	ASSERT_EQ(mkdir((tmp / ".cache").c_str(), 0755), 0);
	write_raw(tmp / "a.txt", "a");
	write_raw(tmp / ".hidden", "h");

	struct Case {
		bool skip_nav;
		bool skip_hidden;
		std::set<std::string> expected;
	};
	// The two flags are independent: "." and ".." follow skip_nav alone, so skipping hidden
	// entries keeps them even though their names begin with a dot.
	const Case cases[] = {
		{ false, false, { ".", "..", "sub", ".cache", "a.txt", ".hidden" } },
		{ true, false, { "sub", ".cache", "a.txt", ".hidden" } },
		{ false, true, { ".", "..", "sub", "a.txt" } },
		{ true, true, { "sub", "a.txt" } },
	};
	Ref<Reference> d = open_dir(tmp.path());
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.skip_nav) + std::to_string(c.skip_hidden));
		// Restarts the listing on the same wrapper, so each case also shows that nothing is left
		// over from the previous one.
		ASSERT_EQ((int)d->call("list_dir_begin", c.skip_nav, c.skip_hidden), (int)OK);
		std::set<std::string> seen;
		std::set<std::string> dirs;
		// An empty name marks the end of the listing. current_is_dir speaks of the entry get_next
		// returned last, so it has to be asked before advancing.
		for (String n = d->call("get_next"); !n.is_empty(); n = d->call("get_next")) {
			seen.insert(U(n));
			if ((bool)d->call("current_is_dir")) {
				dirs.insert(U(n));
			}
		}
		// Sets are compared because the file system returns entries in no fixed order.
		EXPECT_EQ(seen, c.expected);
		EXPECT_TRUE(dirs.count("sub"));
		EXPECT_FALSE(dirs.count("a.txt"));
	}
	// The defaults skip nothing.
	ASSERT_EQ((int)d->call("list_dir_begin"), (int)OK);
	int count = 0;
	while (!String(d->call("get_next")).is_empty()) {
		count++;
	}
	// Two navigation entries, two folders and two files.
	EXPECT_EQ(count, 6);
	d->call("list_dir_end");
}

// Absolute paths are served on their own, whatever folder the cursor is on;
// relative ones are taken from the cursor.
TEST_F(FileBindTest, AbsolutePathsBypassTheHeldCursor) {
	ASSERT_EQ(mkdir((tmp / "cwd").c_str(), 0755), 0);
	Ref<Reference> d = open_dir(tmp / "cwd");

	EXPECT_EQ((int)d->call("make_dir", S(tmp / "abs")), (int)OK);
	EXPECT_TRUE(path_exists(tmp / "abs"));
	EXPECT_FALSE(path_exists(tmp / "cwd/abs"));
	EXPECT_EQ((int)d->call("make_dir", S("rel")), (int)OK);
	EXPECT_TRUE(path_exists(tmp / "cwd/rel"));
	EXPECT_EQ((int)d->call("make_dir", S(tmp / "abs")), (int)ERR_ALREADY_EXISTS);

	EXPECT_EQ((int)d->call("make_dir", S("res://inres")), (int)OK);
	// The fixture maps the resources root to the temporary folder, so the new folder appears there
	// and not under the cursor in cwd.
	EXPECT_TRUE(path_exists(tmp / "inres"));
	EXPECT_EQ((int)d->call("make_dir_recursive", S("res://deep/er/est")), (int)OK);
	EXPECT_TRUE(path_exists(tmp / "deep/er/est"));
	EXPECT_TRUE((bool)d->call("dir_exists", S("res://deep/er")));
	// The same folder by a relative name is looked for under cwd, where it does not exist.
	EXPECT_FALSE((bool)d->call("dir_exists", S("deep")));

	write_raw(tmp / "top.txt", "t");
	write_raw(tmp / "cwd/local.txt", "l");
	struct Case {
		std::string path;
		bool exists;
	};
	// "top.txt" appears with and without a root: the full forms find it in the temporary folder,
	// while the bare name is looked up in cwd and fails.
	const Case cases[] = {
		{ tmp / "top.txt", true },
		{ "res://top.txt", true },
		{ "top.txt", false },
		{ "local.txt", true },
		{ tmp / "abs", false }, // A folder is not a file.
		{ "res://nothing", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ((bool)d->call("file_exists", S(c.path)), c.exists) << c.path;
	}

	// Absolute names see packed files too, which the cursor alone cannot.
	struct OnePack : FileAccess::PackLookup {
		bool is_disabled() const override { return true; }
		// The one answer that matters to file_exists here: it reports the packed file although the
		// lookup calls itself disabled and opens nothing.
		bool has_path(const String &p_path) const override { return p_path == "res://packed.txt"; }
		FileAccess *try_open_path(const String &) override { return nullptr; }
	} pack;
	FileAccess::set_pack_lookup(&pack);
	EXPECT_TRUE((bool)d->call("file_exists", S("res://packed.txt")));
	// The lookup is a local object held by a global pointer, so it is withdrawn as soon as the
	// check is done.
	FileAccess::set_pack_lookup(nullptr);

	// rename is judged by its source; a relative target stays in the cursor.
	EXPECT_EQ((int)d->call("rename", S(tmp / "top.txt"), S("moved.txt")), (int)OK);
	// The absolute source was found outside the cursor, while the bare target name landed in cwd.
	EXPECT_EQ(read_raw(tmp / "cwd/moved.txt"), "t");
	EXPECT_EQ((int)d->call("copy", S("moved.txt"), S(tmp / "copy.txt")), (int)OK);
	EXPECT_EQ(read_raw(tmp / "copy.txt"), "t");
	EXPECT_EQ((int)d->call("remove", S(tmp / "copy.txt")), (int)OK);
	// The same call removes an empty folder as well as a file.
	EXPECT_EQ((int)d->call("remove", S("res://inres")), (int)OK);
	EXPECT_FALSE(path_exists(tmp / "copy.txt"));
	EXPECT_FALSE(path_exists(tmp / "inres"));
	EXPECT_EQ((int)d->call("remove", S(tmp / "copy.txt")), (int)FAILED);
}

TEST_F(FileBindTest, DirectoryNavigationAndFailedOpen) {
	ASSERT_EQ(mkdir((tmp / "a").c_str(), 0755), 0);
	Ref<Reference> d = make("_Directory");
	// A fresh wrapper sits on the resources root.
	EXPECT_EQ(std_str(d->call("get_current_dir")), "res://");
	EXPECT_EQ((int)d->call("change_dir", S("a")), (int)OK);
	EXPECT_EQ(std_str(d->call("get_current_dir")), "res://a");
	// A folder that cannot be entered keeps the cursor where it was.
	EXPECT_NE((int)d->call("open", S(tmp / "none")), (int)OK);
	EXPECT_EQ(std_str(d->call("get_current_dir")), "res://a");
	EXPECT_GT((int64_t)d->call("get_space_left"), 0);
	int drives = d->call("get_drive_count");
	int current = d->call("get_current_drive");
	EXPECT_GE(current, 0);
	// A count of 0 means the platform has no notion of drives, so the current index is bounded
	// only when there are some.
	EXPECT_TRUE(drives == 0 || current < drives);
}

TEST_F(FileBindTest, DirectoryWithoutCursorRefuses) {
	// The wrapper takes its cursor when it is created, so the creator is removed just for that
	// moment and restored right after; d stays without a cursor while the file system works again.
	DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, nullptr);
	Ref<Reference> d = make("_Directory");
	install_unix_access();

	const char *unconfigured = "Condition \"!d\" is true. Returned: ERR_UNCONFIGURED";
	struct Case {
		const char *method;
		Variant arg1;
		Variant arg2;
		Variant expected;
		const char *report;
	};
	// Absolute paths are refused as well, although they would not need the cursor to be resolved:
	// the check for it comes first.
	const Case cases[] = {
		{ "list_dir_begin", true, true, (int)ERR_UNCONFIGURED, unconfigured },
		{ "change_dir", S("x"), Variant(), (int)ERR_UNCONFIGURED, unconfigured },
		{ "make_dir", S(tmp / "x"), Variant(), (int)ERR_UNCONFIGURED, unconfigured },
		{ "make_dir_recursive", S("x/y"), Variant(), (int)ERR_UNCONFIGURED, unconfigured },
		{ "copy", S("a"), S("b"), (int)ERR_UNCONFIGURED, unconfigured },
		{ "rename", S(tmp / "a"), S("b"), (int)ERR_UNCONFIGURED, unconfigured },
		{ "remove", S("a"), Variant(), (int)ERR_UNCONFIGURED, unconfigured },
		{ "file_exists", S(tmp.path()), Variant(), false, "Condition \"!d\" is true. Returned: false" },
		{ "dir_exists", S(tmp.path()), Variant(), false, "Condition \"!d\" is true. Returned: false" },
		{ "get_next", Variant(), Variant(), S(""), "Condition \"!d\" is true. Returned: String()" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		ErrorCapture errs;
		EXPECT_EQ(d->call(c.method, c.arg1, c.arg2), c.expected);
		ASSERT_EQ(errs.errors.size(), 1u);
		EXPECT_EQ(errs.errors[0], c.report);
	}
	// The refusal must come before any work, so the folder named in the make_dir case was not
	// created.
	EXPECT_FALSE(path_exists(tmp / "x"));
	// Opening gives it a cursor.
	EXPECT_EQ((int)d->call("open", S(tmp.path())), (int)OK);
	EXPECT_TRUE((bool)d->call("dir_exists", S(tmp.path())));
}

} // namespace
