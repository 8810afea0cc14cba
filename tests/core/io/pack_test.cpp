// Pack files: writing with PCKPacker, mounting, reading res:// through
// FileAccess::open, shadowing of loose files, listing through the pack's
// directory cursor, packs appended to an executable, ZIP archives, the
// project's pack search, and damaged packs.
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/pck_packer.h"
#include "core/config/project_settings.h"
#include "platform/headless/os_server.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <map>

using namespace file_test;

namespace {

// Lowest byte first, whatever the host's own byte order: 3 becomes the bytes 3, 0, 0, 0.
std::string le32(uint32_t p_v) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++) {
		s[i] = (char)((p_v >> (8 * i)) & 0xFF);
	}
	return s;
}

std::string le64(uint64_t p_v) {
	return le32((uint32_t)p_v) + le32((uint32_t)(p_v >> 32));
}

// Goes from the highest byte down, shifting the earlier ones up. The cast to uint8_t keeps bytes
// above 0x7F from being sign-extended into the rest of the value.
uint64_t read_le64(const std::string &p_bytes, size_t p_at) {
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--) {
		v = (v << 8) | (uint8_t)p_bytes[p_at + i];
	}
	return v;
}

// Stands at the start of a pack and again at the very end of a trailer.
const std::string MAGIC = "ZVPC";

// The size is fixed at 4 + 4 * 4 + 64 = 84 bytes, and several tests use 84 as a literal for the
// place of the file count. A change to the layout must be carried over to them.
std::string pck_header(uint32_t p_format = 1, uint32_t p_major = 3, uint32_t p_minor = 2) {
	return MAGIC + le32(p_format) + le32(p_major) + le32(p_minor) + le32(0) + std::string(64, '\0');
}

struct RawFile {
	std::string path;
	std::string data;
};

// A whole pack written by hand: the data follows the directory, and offsets
// count from p_base (where the pack will sit inside its containing file).
std::string make_pack(const std::vector<RawFile> &p_files, uint64_t p_base = 0, const std::string &p_header = pck_header()) {
	// The directory has to be measured before it is written, since its entries hold offsets to
	// data that follows it. It takes 4 bytes for the file count, then per file a 4-byte path
	// length, the path, and 32 bytes for offset, size and 16 zero bytes.
	uint64_t dir_size = 4;
	for (const RawFile &f : p_files) {
		dir_size += 4 + f.path.size() + 32;
	}
	uint64_t data_at = p_base + p_header.size() + dir_size;
	std::string dir = le32((uint32_t)p_files.size());
	std::string data;
	for (const RawFile &f : p_files) {
		// The data size at this point is the sum of the files before this one, so the entry must
		// be built before the file's own bytes are appended.
		dir += le32((uint32_t)f.path.size()) + f.path + le64(data_at + data.size()) + le64(f.data.size()) + std::string(16, '\0');
		data += f.data;
	}
	return p_header + dir + data;
}

// Twelve bytes that let a reader find the pack from the end of the file. The size covers the pack
// alone, without the trailer itself.
std::string trailer(const std::string &p_pack) {
	return le64(p_pack.size()) + MAGIC;
}

// Gives each test an empty pack registry. FileAccess::open consults the registry without being
// handed it, so a test that wants a fresh one deletes the old one before creating the next.
class PackTest : public testing::Test {
protected:
	TempDir tmp;
	PackedData *packed = nullptr;
	DirAccess::CreateFunc res_dir_creator = nullptr;

	void SetUp() override {
		ASSERT_FALSE(tmp.path().empty());
		install_unix_access();
		PathRoots::reset();
		res_dir_creator = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
		packed = znew(PackedData);
	}
	void TearDown() override {
		// The pointer is null when a test has already deleted the registry itself.
		if (packed) {
			zdelete(packed);
		}
		PathRoots::reset();
	}

	// The whole file through FileAccess::open, or "<null>".
	static std::string read_all(const String &p_path) {
		FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
		if (!f) {
			// This marker keeps a file that cannot be opened apart from one that opens empty.
			return "<null>";
		}
		std::string out(f->get_len(), '\0');
		int got = out.empty() ? 0 : f->get_buffer((uint8_t *)&out[0], (int)out.size());
		zdelete(f);
		// Cut to what was actually read, so that a short read shows up as missing bytes and not as
		// trailing zeros.
		out.resize(got < 0 ? 0 : got);
		return out;
	}

	Error mount(const std::string &p_path, bool p_replace = true) {
		return packed->add_pack(S(p_path), p_replace);
	}

	// Packs p_files (pack path to contents) with PCKPacker into p_out.
	void pack_with_packer(const std::string &p_out, const std::vector<RawFile> &p_files, int p_alignment = 0) {
		Ref<PCKPacker> packer;
		packer.instance();
		// A failing ASSERT_ leaves only this helper. The calling test carries on and then fails at
		// its own checks.
		ASSERT_EQ(packer->pck_start(S(p_out), p_alignment), OK);
		int n = 0;
		for (const RawFile &f : p_files) {
			// Each entry gets its own source, src0, src1 and so on, which must stay unchanged
			// until flush(), since the contents are copied there and not in add_file().
			std::string src = tmp / ("src" + std::to_string(n++));
			write_raw(src, f.data);
			ASSERT_EQ(packer->add_file(S(f.path), S(src)), OK);
		}
		ASSERT_EQ(packer->flush(), OK);
	}

	// Names come back in the cursor's own order with d: or f: in front, so callers check order and
	// kind together. The kind is asked for before the next get_next() moves the cursor on, and an
	// empty name ends the listing.
	static std::vector<std::string> list(DirAccess *p_da) {
		std::vector<std::string> out;
		EXPECT_EQ(p_da->list_dir_begin(), OK);
		for (String n = p_da->get_next(); !n.is_empty(); n = p_da->get_next()) {
			out.push_back((p_da->current_is_dir() ? "d:" : "f:") + U(n));
		}
		return out;
	}
};

// Covers nested folders, an empty file and binary data. The icon needs its length of 12 spelled
// out (4 + 2 + 6), because a plain C string would stop at its first zero byte.
const std::vector<RawFile> GAME_FILES = {
	{ "res://project.zarvo", "config_version=4\n" },
	{ "res://scenes/main.tscn", "scene bytes" },
	{ "res://scenes/levels/one.tscn", "level one" },
	{ "res://icon.png", std::string("\x89PNG\0\0binary", 12) },
	{ "res://a.txt", "" },
};

TEST_F(PackTest, PackerOutputMountsAndServesEveryFile) {
	std::string pck = tmp / "game.pck";
	pack_with_packer(pck, GAME_FILES);
	ASSERT_EQ(mount(pck), OK);

	for (const RawFile &f : GAME_FILES) {
		SCOPED_TRACE(f.path);
		EXPECT_TRUE(FileAccess::exists(S(f.path)));
		EXPECT_EQ(read_all(S(f.path)), f.data);
	}
	EXPECT_FALSE(FileAccess::exists("res://scenes/missing.tscn"));
	EXPECT_EQ(packed->get_file_count(), (int)GAME_FILES.size());

	// A pack opened again is read the same way (the packer wrote a normal file).
	FileAccess *f = FileAccess::open("res://scenes/main.tscn", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_path(), String("res://scenes/main.tscn"));
	// Packed files report 0 as their time, which the shadowing test uses to tell them from loose
	// files.
	EXPECT_EQ(f->get_modified_time("res://scenes/main.tscn"), 0u);
	EXPECT_EQ(f->_open("res://x", FileAccess::READ), ERR_UNAVAILABLE);
	zdelete(f);
}

TEST_F(PackTest, PackerAlignsEachFileStart) {
	const std::vector<RawFile> files = { { "res://x", "12345" }, { "res://y", "abc" }, { "res://z", "q" } };
	for (int alignment : { 0, 16 }) {
		SCOPED_TRACE(alignment);
		std::string pck = tmp / ("aligned" + std::to_string(alignment) + ".pck");
		pack_with_packer(pck, files, alignment);
		std::string raw = read_raw(pck);

		// Walk the directory by hand: the offsets are what is under test.
		size_t at = 84 + 4;
		std::vector<uint64_t> offsets;
		for (size_t i = 0; i < files.size(); i++) {
			// The two low bytes of the length are enough for these 7-character paths.
			uint32_t sl = (uint8_t)raw[at] | (uint8_t)raw[at + 1] << 8;
			at += 4 + sl;
			offsets.push_back(read_le64(raw, at));
			EXPECT_EQ(read_le64(raw, at + 8), files[i].data.size());
			// Steps over offset, size and the 16 bytes after them (8 + 8 + 16), to the next
			// entry's path length.
			at += 32;
		}
		for (size_t i = 0; i < files.size(); i++) {
			EXPECT_EQ(raw.substr(offsets[i], files[i].data.size()), files[i].data);
			if (alignment) {
				EXPECT_EQ(offsets[i] % alignment, 0u);
			} else if (i > 0) {
				// The files hold 5, 3 and 1 bytes, so the second starts 5 after the first and the
				// third 8 after it, with no padding between them.
				EXPECT_EQ(offsets[i], offsets[i - 1] + files[i - 1].data.size()); // Back to back.
			}
		}
		if (alignment == 0) {
			// After the walk, at stands just behind the last entry.
			EXPECT_EQ(offsets[0], at); // Data right after the directory.
		}
	}
}

TEST_F(PackTest, PackerErrors) {
	Ref<PCKPacker> packer;
	packer.instance();
	{
		ErrorCapture cap;
		// Without a successful pck_start() there is no output file to write to.
		EXPECT_EQ(packer->flush(), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(cap.has_error("Condition \"!file\" is true. Returned: ERR_INVALID_PARAMETER"));
	}
	{
		ErrorCapture cap;
		// Missing parent folders are not created for the caller.
		EXPECT_EQ(packer->pck_start(S(tmp / "no/such/dir/x.pck")), ERR_CANT_CREATE);
		EXPECT_TRUE(cap.has_error("Condition \"!file\" is true. Returned: ERR_CANT_CREATE"));
	}
	ASSERT_EQ(packer->pck_start(S(tmp / "ok.pck")), OK);
	// A missing source is refused when it is queued, and the packer stays usable: the next
	// add_file() succeeds.
	EXPECT_EQ(packer->add_file("res://gone", S(tmp / "missing")), ERR_FILE_CANT_OPEN);

	// A queued source that shrinks before flush must not give a pack whose
	// entry promises bytes it does not have.
	std::string src = tmp / "shrinks";
	write_raw(src, "0123456789");
	ASSERT_EQ(packer->add_file("res://s", S(src)), OK);
	// The entry was queued with 10 bytes and only 2 are left, so flush() has to fail instead of
	// writing a shorter file under the old size.
	write_raw(src, "01");
	{
		ErrorCapture cap;
		EXPECT_EQ(packer->flush(), ERR_FILE_CANT_READ);
	}
}

TEST_F(PackTest, PackedFilesShadowLooseFilesForReadingOnly) {
	std::string project = tmp / "project";
	mkdir(project.c_str(), 0700);
	PathRoots::set_resource_path(S(project));
	write_raw(project + "/a.txt", "loose");
	write_raw(project + "/only_loose.txt", "still here");

	std::string pck = tmp / "shadow.pck";
	pack_with_packer(pck, { { "res://a.txt", "packed" } });
	ASSERT_EQ(mount(pck), OK);

	EXPECT_EQ(read_all("res://a.txt"), "packed");
	EXPECT_EQ(read_all("res://only_loose.txt"), "still here");

	// Writing never goes to a pack: it lands on the loose file.
	FileAccess *w = FileAccess::open("res://a.txt", FileAccess::WRITE);
	ASSERT_NE(w, nullptr);
	w->store_string("rewritten");
	zdelete(w);
	EXPECT_EQ(read_raw(project + "/a.txt"), "rewritten");
	// Rewriting the loose file does not lift the shadow, so reading still gives the packed bytes.
	EXPECT_EQ(read_all("res://a.txt"), "packed");

	// Disabled packs are skipped for reading, yet still count for exists().
	packed->set_disabled(true);
	EXPECT_EQ(read_all("res://a.txt"), "rewritten");
	// A time other than 0 shows that the loose file answers now; after the packs are enabled
	// again, the 0 below shows the packed one does.
	EXPECT_NE(FileAccess::get_modified_time("res://a.txt"), 0u);
	// Disabling also refuses new packs, not just reads from those already mounted.
	EXPECT_EQ(packed->add_pack(S(pck), true), ERR_UNAVAILABLE);
	packed->set_disabled(false);
	EXPECT_EQ(FileAccess::get_modified_time("res://a.txt"), 0u);
}

// The entry is written by hand because make_pack() gives each file a real offset. The loose file
// has the same path, so its contents show where the read ended up.
TEST_F(PackTest, RemovedEntriesFallThroughToTheFileSystem) {
	std::string project = tmp / "project";
	mkdir(project.c_str(), 0700);
	PathRoots::set_resource_path(S(project));
	write_raw(project + "/gone.txt", "loose");

	// Offset 0 marks the entry removed: listed, but not served.
	std::string raw = pck_header() + le32(1) + le32(14) + "res://gone.txt" + le64(0) + le64(5) + std::string(16, '\0');
	write_raw(tmp / "removed.pck", raw);
	ASSERT_EQ(mount(tmp / "removed.pck"), OK);
	EXPECT_TRUE(packed->has_path("res://gone.txt"));
	EXPECT_EQ(read_all("res://gone.txt"), "loose");
}

TEST_F(PackTest, ReadingPastTheEndOfAPackedFile) {
	// A neighbour follows, so reading on would run into its bytes.
	std::string pck = tmp / "eof.pck";
	write_raw(pck, make_pack({ { "res://f", "abcdef" }, { "res://next", "XYZ" } }));
	ASSERT_EQ(mount(pck), OK);

	FileAccess *f = FileAccess::open("res://f", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 6u);
	uint8_t buf[16] = {};
	f->seek(2);
	EXPECT_EQ(f->get_8(), 'c');
	// One byte was taken at position 2, so 3 of the 6 are left and a request for 10 gives just
	// those. The repeat below gets 0 and leaves the position at 6.
	EXPECT_EQ(f->get_buffer(buf, 10), 3);
	EXPECT_EQ(std::string((char *)buf, 3), "def");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(f->get_buffer(buf, 10), 0);
	EXPECT_EQ(f->get_position(), 6u);

	// Seeking back clears the end flag. Both remaining bytes then read normally, and only the read
	// after them gives 0 and raises it again.
	f->seek_end(-2);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 'e');
	EXPECT_EQ(f->get_8(), 'f');
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());

	// Seeking beyond the length raises the end flag at once, without a read.
	f->seek(7); // Past the end.
	EXPECT_TRUE(f->eof_reached());
	f->seek(0);
	// The data holds no newline, so a reader that ignored the entry's length would carry on into
	// the neighbour and give abcdefXYZ.
	EXPECT_EQ(f->get_line(), String("abcdef")); // Stops at the entry's end.

	f->seek(0);
	f->set_endian_swap(true);
	// With the swap on, the first byte becomes the high one: a and b (0x61, 0x62) read as 0x6162
	// instead of 0x6261.
	EXPECT_EQ(f->get_16(), ('a' << 8) | 'b');

	{
		ErrorCapture cap;
		f->store_8(1);
		EXPECT_TRUE(cap.has_error("Method failed."));
	}
	zdelete(f);
}

TEST_F(PackTest, ListingComesFromThePathTree) {
	std::string pck = tmp / "tree.pck";
	// Added out of order on purpose: the listing below must give folders first, then files, each
	// group sorted by name. Folders have no entries of their own and come from the paths.
	pack_with_packer(pck, { { "res://zeta.txt", "" }, { "res://b/x", "" }, { "res://alpha.txt", "" }, { "res://a/deep/y", "" }, { "res://a/z", "" } });
	EXPECT_EQ(DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES), res_dir_creator);
	ASSERT_EQ(mount(pck), OK);

	Error err;
	DirAccess *da = DirAccess::open("res://", &err);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->get_filesystem_type(), String("PCK"));
	EXPECT_EQ(list(da), (std::vector<std::string>{ "d:a", "d:b", "f:alpha.txt", "f:zeta.txt" }));
	EXPECT_TRUE(da->dir_exists("a"));
	EXPECT_TRUE(da->file_exists("zeta.txt"));
	EXPECT_FALSE(da->file_exists("a"));

	EXPECT_EQ(da->change_dir(".."), OK); // The root has no parent.
	EXPECT_EQ(da->get_current_dir(), String("res://"));
	// A failed change leaves the current folder as it was.
	EXPECT_EQ(da->change_dir("missing"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(da->get_current_dir(), String("res://"));

	EXPECT_EQ(da->change_dir("a/deep"), OK);
	EXPECT_EQ(da->get_current_dir(), String("res://a/deep"));
	EXPECT_EQ(list(da), (std::vector<std::string>{ "f:y" }));
	EXPECT_EQ(da->change_dir("../../b"), OK);
	EXPECT_EQ(da->get_current_dir(), String("res://b"));
	EXPECT_EQ(da->change_dir("res://a\\deep"), OK);
	EXPECT_EQ(da->get_current_dir(), String("res://a/deep"));
	EXPECT_EQ(da->change_dir("/a"), OK);
	EXPECT_EQ(da->get_current_dir(), String("res://a"));

	EXPECT_EQ(da->make_dir("new"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->remove("z"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->rename("z", "w"), ERR_UNAVAILABLE);
	zdelete(da);

	// Once the registry goes, res:// cursors no longer point into it.
	zdelete(packed);
	// Cleared so that TearDown() does not delete the registry a second time.
	packed = nullptr;
	EXPECT_EQ(DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES), res_dir_creator);
}

TEST_F(PackTest, SamePathInTwoPacks) {
	std::string first = tmp / "first.pck";
	std::string second = tmp / "second.pck";
	pack_with_packer(first, { { "res://d/same.txt", "first" } });
	pack_with_packer(second, { { "res://d/same.txt", "second" } });

	for (bool replace : { true, false }) {
		SCOPED_TRACE(replace);
		// Each round needs an empty registry, or the entry left by the round before would decide
		// the result.
		zdelete(packed);
		packed = znew(PackedData);
		ASSERT_EQ(mount(first), OK);
		ASSERT_EQ(mount(second, replace), OK);
		// With replace on, the pack mounted last wins; with it off, the first keeps the path. In
		// both cases the listing below shows the name once.
		EXPECT_EQ(read_all("res://d/same.txt"), replace ? "second" : "first");
		DirAccess *da = DirAccess::open("res://d");
		ASSERT_NE(da, nullptr);
		EXPECT_EQ(list(da), (std::vector<std::string>{ "f:same.txt" }));
		zdelete(da);
	}
}

TEST_F(PackTest, PackAppendedToAnExecutable) {
	// The literal is split because E is a hex digit and would otherwise be read as part of the
	// \x7f escape.
	std::string exe_code = "\x7f" "ELF fake program text";
	// Offsets count from the start of the whole file, so the pack must be built knowing how many
	// program bytes come before it.
	std::string pack = make_pack({ { "res://project.zarvo", "config_version=4\n" }, { "res://data.bin", "payload" } }, exe_code.size());
	std::string exe = tmp / "game.x86_64";
	write_raw(exe, exe_code + pack + trailer(pack));

	ASSERT_EQ(mount(exe), OK);
	EXPECT_EQ(read_all("res://data.bin"), "payload");

	// A trailer whose size does not lead back to a magic is no pack.
	std::string skewed = tmp / "skewed";
	// One byte too many leads to the last program byte, so the four bytes read there are not the
	// magic.
	write_raw(skewed, exe_code + pack + le64(pack.size() + 1) + MAGIC);
	EXPECT_EQ(mount(skewed), ERR_FILE_UNRECOGNIZED);

	// A pack starting with the magic is read from 0 even if a trailer follows.
	std::string both = tmp / "both.pck";
	std::string own = make_pack({ { "res://front.txt", "front" } });
	// The registry still holds the files of the first mount, so the check below asks for a path
	// that exists only in the front pack.
	write_raw(both, own + exe_code + pack + trailer(pack));
	ASSERT_EQ(mount(both), OK);
	EXPECT_EQ(read_all("res://front.txt"), "front");
}

TEST_F(PackTest, EngineVersionGate) {
	struct Case {
		uint32_t format, major, minor;
		bool accepted;
	};
	// The format must be exactly 1, while the engine version may be at most 3.2. Major is compared
	// first: 2.9 passes although its minor is higher, and 4.0 fails although its minor is lower.
	const Case cases[] = {
		{ 1, 3, 2, true },
		{ 1, 3, 1, true },
		{ 1, 2, 9, true },
		{ 1, 3, 3, false },
		{ 1, 4, 0, false },
		{ 2, 3, 2, false },
		{ 0, 3, 2, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.format << " " << c.major << "." << c.minor);
		std::string path = tmp / "v.pck";
		write_raw(path, make_pack({ { "res://v", "v" } }, 0, pck_header(c.format, c.major, c.minor)));
		// A fresh registry makes the file count below belong to this case alone.
		zdelete(packed);
		packed = znew(PackedData);
		ErrorCapture cap;
		EXPECT_EQ(mount(path) == OK, c.accepted);
		EXPECT_EQ(packed->get_file_count(), c.accepted ? 1 : 0);
		if (!c.accepted) {
			EXPECT_TRUE(cap.has_error("Method failed. Returning: false"));
		}
	}
}

TEST_F(PackTest, DamagedPacksAreRefusedWholeAndCleanly) {
	const std::string good = make_pack({ { "res://one", "11111" }, { "res://two", "22" } });
	const size_t dir_at = 84; // The file count.
	const size_t first_offset_at = dir_at + 4 + 4 + 9;

	// Works on a copy and replaces as many bytes as it is given, so the other offsets in the pack
	// stay true.
	auto patched = [](std::string p_bytes, size_t p_at, const std::string &p_with) {
		p_bytes.replace(p_at, p_with.size(), p_with);
		return p_bytes;
	};

	struct Case {
		const char *name;
		std::string bytes;
		bool silent; // Not a pack at all: refused with no report.
	};
	// The oversized size is chosen to wrap. The first file's data starts at 84 + 4 + 2 * 45 = 178,
	// and adding 0xFFFFFFFFFFFFFFF0 in 64 bits gives 162, which lies below the pack's 185 bytes. A
	// plain check of offset plus size against the length would let it through. A count of 3 makes
	// the reader take file data for a third entry.
	const Case cases[] = {
		{ "empty", "", true },
		{ "wrong magic", patched(good, 0, "ZVPX"), true },
		{ "magic only", MAGIC, false },
		{ "truncated header", good.substr(0, 40), false },
		{ "truncated directory", good.substr(0, dir_at + 4 + 10), false },
		{ "huge file count", patched(good, dir_at, le32(0xFFFFFFFF)), false },
		{ "count beyond directory", patched(good, dir_at, le32(3)), false },
		{ "huge path length", patched(good, dir_at + 4, le32(0xFFFFFFF0)), false },
		{ "offset past the end", patched(good, first_offset_at, le64(good.size() + 100)), false },
		{ "size past the end", patched(good, first_offset_at + 8, le64(0xFFFFFFFFFFFFFFF0ull)), false },
		{ "trailer size past the start", std::string("junk") + le64(0xFFFFFFFFFFFFull) + MAGIC, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = tmp / "bad.pck";
		write_raw(path, c.bytes);
		// Counted just before mounting, so a refused pack that keeps memory shows up. The capture
		// below has its own scope, which ends before the second count, so nothing it may hold is
		// included.
		uint64_t blocks = Memory::get_live_blocks();
		{
			ErrorCapture cap;
			EXPECT_EQ(mount(path), ERR_FILE_UNRECOGNIZED);
			// With a valid magic the damage must be reported. Without one the file is simply some
			// other kind and is refused quietly.
			EXPECT_EQ(cap.errors.empty(), c.silent);
		}
		EXPECT_EQ(packed->get_file_count(), 0); // All or nothing.
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	// The original still mounts: the cases above differ from it only in what they break.
	write_raw(tmp / "good.pck", good);
	EXPECT_EQ(mount(tmp / "good.pck"), OK);
	EXPECT_EQ(read_all("res://one"), "11111");
}

TEST_F(PackTest, PathsEndAtTheirFirstZeroByte) {
	std::string padded = "res://pad.txt" + std::string(3, '\0');
	// The stored length includes the padding, 13 + 3 = 16, which puts the data at 84 + 4 + 4 + 16
	// + 32 = 140. The file must still be found under the 13-character path.
	uint64_t data_at = 84 + 4 + 4 + padded.size() + 32;
	std::string raw = pck_header() + le32(1) + le32((uint32_t)padded.size()) + padded + le64(data_at) + le64(2) + std::string(16, '\0') + "ok";
	write_raw(tmp / "pad.pck", raw);
	ASSERT_EQ(mount(tmp / "pad.pck"), OK);
	EXPECT_EQ(read_all("res://pad.txt"), "ok");
}

TEST_F(PackTest, UnreachablePackDataReadsNothing) {
	std::string pck = tmp / "vanishing.pck";
	pack_with_packer(pck, { { "res://v.txt", "data" } });
	ASSERT_EQ(mount(pck), OK);
	// Mounting records only where the files lie, and the pack is opened again for each file read.
	// Removing it here leaves an entry with nothing behind it.
	unlink(pck.c_str());

	ErrorCapture cap;
	FileAccess *f = FileAccess::open("res://v.txt", FileAccess::READ);
	// The object exists although its pack could not be opened, so callers get no null to test.
	// Reads must give nothing and raise the end flag, or a loop reading until the end would not
	// stop.
	ASSERT_NE(f, nullptr);
	EXPECT_TRUE(cap.has_error("Condition \"!f\" is true."));
	uint8_t buf[4];
	EXPECT_EQ(f->get_buffer(buf, 4), 0);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_FALSE(f->is_open());
	zdelete(f);
}

// ---------------------------------------------------------------------------
// ZIP archives.

class ZipPackTest : public PackTest {
protected:
	ZipArchive *zip = nullptr;

	void SetUp() override {
		// The base must run first, since it creates the registry that the archive source is added
		// to.
		PackTest::SetUp();
		zip = znew(ZipArchive);
		// The fixture hands the source over and does not delete it itself.
		packed->add_pack_source(zip);
	}

	void make_zip(const std::string &p_path, const std::vector<RawFile> &p_files) {
		zipFile zf = zipOpen64(p_path.c_str(), APPEND_STATUS_CREATE);
		ASSERT_NE(zf, nullptr);
		for (const RawFile &f : p_files) {
			zip_fileinfo zi = {};
			ASSERT_EQ(zipOpenNewFileInZip(zf, f.path.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION), ZIP_OK);
			// An empty file or folder gets an entry with no write at all.
			if (!f.data.empty()) {
				ASSERT_EQ(zipWriteInFileInZip(zf, f.data.data(), (unsigned)f.data.size()), ZIP_OK);
			}
			ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
		}
		// Closing writes the archive's central directory, without which the entries could not be
		// found.
		ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
	}
};

TEST_F(ZipPackTest, EntriesReadAsResourcePaths) {
	// About 109,000 bytes of changing digits, so the positions sought below lie well inside the
	// data and a wrong place is likely to show.
	std::string big;
	for (int i = 0; i < 20000; i++) {
		big += std::to_string(i) + ",";
	}
	std::string path = tmp / "game.ZIP"; // The extension is compared without case.
	make_zip(path, { { "project.zarvo", "config_version=4\n" }, { "data/big.csv", big }, { "data/sub/", "" }, { "empty", "" } });
	ASSERT_EQ(mount(path), OK);

	EXPECT_EQ(read_all("res://project.zarvo"), "config_version=4\n");
	EXPECT_EQ(read_all("res://data/big.csv"), big);
	EXPECT_EQ(read_all("res://empty"), "");
	EXPECT_TRUE(FileAccess::exists("res://data/big.csv"));

	FileAccess *f = FileAccess::open("res://data/big.csv", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), big.size());
	f->seek(50000);
	EXPECT_EQ(f->get_position(), 50000u);
	EXPECT_EQ(f->get_8(), (uint8_t)big[50000]);
	f->seek(10); // Backwards: decompression starts over.
	EXPECT_EQ(f->get_8(), (uint8_t)big[10]);
	// The text ends in a comma, so one byte is left here and the read after it meets the end.
	f->seek_end(-1);
	EXPECT_EQ(f->get_8(), ',');
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	{
		ErrorCapture cap;
		EXPECT_EQ(f->reopen("res://data/big.csv", FileAccess::WRITE), FAILED);
		EXPECT_TRUE(cap.has_error("Condition \"p_mode_flags & FileAccess::WRITE\" is true. Returned: FAILED"));
	}
	zdelete(f);

	DirAccess *da = DirAccess::open("res://data");
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(list(da), (std::vector<std::string>{ "d:sub", "f:big.csv" }));
	zdelete(da);
}

TEST_F(ZipPackTest, OnlyArchivesWithTheirExtensionsAreTried) {
	std::string not_zip_name = tmp / "archive.dat";
	// This is a valid archive, so the name alone causes the refusal, and it happens without a
	// report.
	make_zip(not_zip_name, { { "x", "y" } });
	{
		ErrorCapture cap;
		EXPECT_EQ(mount(not_zip_name), ERR_FILE_UNRECOGNIZED);
		EXPECT_TRUE(cap.errors.empty());
	}

	struct Case {
		const char *name;
		std::string bytes;
		const char *report;
	};
	std::string good = tmp / "good.zip";
	make_zip(good, { { "a.txt", "alpha" }, { "b.txt", "beta" } });
	std::string raw = read_raw(good);
	// Cutting 30 bytes removes the 22-byte end record and part of the directory before it. That
	// case has no fixed message, so it only requires that some error is reported.
	const Case cases[] = {
		{ "not an archive", "plain text, no archive here", "Condition \"!zfile\" is true. Returned: false" },
		{ "cut in its directory", raw.substr(0, raw.size() - 30), nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The reported errors also show that this extension is tried as an archive, unlike the one
		// above.
		std::string path = tmp / "bad.pcz";
		write_raw(path, c.bytes);
		ErrorCapture cap;
		EXPECT_EQ(mount(path), ERR_FILE_UNRECOGNIZED);
		EXPECT_FALSE(cap.errors.empty());
		if (c.report) {
			EXPECT_TRUE(cap.has_error(c.report));
		}
		EXPECT_EQ(packed->get_file_count(), 0);
	}
}

// ---------------------------------------------------------------------------
// The project's own packs.

class PackProjectTest : public PackTest {
protected:
	ProjectSettings *ps = nullptr;

	void SetUp() override {
		PackTest::SetUp();
		ps = znew(ProjectSettings);
	}
	void TearDown() override {
		// The settings go before the registry, the reverse of their creation.
		zdelete(ps);
		PackTest::TearDown();
	}

	// The name put into the project file tells afterwards which pack was used. The base is needed
	// only when the pack is appended to something else.
	std::string project_pack(const std::string &p_name, uint64_t p_base = 0) {
		return make_pack({ { "res://project.zarvo", "config_version=4\n[application]\nconfig/name=\"" + p_name + "\"\n" } }, p_base);
	}
};

TEST_F(PackProjectTest, MainPackHoldsTheProject) {
	write_raw(tmp / "main.pck", project_pack("Packed"));
	// This file lies on disk and not in the pack, yet its setting must be applied on top of the
	// packed project.
	write_raw(tmp / "override.cfg", "[application]\nconfig/description=\"beside the pack\"\n");
	ASSERT_EQ(ps->setup(S(tmp.path()), S(tmp / "main.pck")), OK);
	EXPECT_EQ(String(ps->get("application/config/name")), String("Packed"));
	EXPECT_EQ(String(ps->get("application/config/description")), String("beside the pack"));
	EXPECT_TRUE(ps->is_using_datapack());

	// Scripts mount further packs through the settings.
	write_raw(tmp / "extra.pck", make_pack({ { "res://extra.txt", "more" } }));
	EXPECT_TRUE(ps->load_resource_pack(S(tmp / "extra.pck")));
	EXPECT_EQ(read_all("res://extra.txt"), "more");
	// A pack that cannot be mounted gives false and no error code.
	EXPECT_FALSE(ps->load_resource_pack(S(tmp / "nothing.pck")));
}

TEST_F(PackProjectTest, BadMainPackFails) {
	write_raw(tmp / "bad.pck", "not a pack");
	ErrorCapture cap;
	EXPECT_EQ(ps->setup(S(tmp.path()), S(tmp / "bad.pck")), ERR_CANT_OPEN);
	EXPECT_TRUE(cap.has_error("Condition \"!ok\" is true. Returned: ERR_CANT_OPEN"));
	EXPECT_FALSE(ps->is_using_datapack());

	// A pack without a project file mounts, but the project is not found.
	write_raw(tmp / "empty.pck", make_pack({ { "res://x", "x" } }));
	// A different error from the one above: here the mount works and only the search for the
	// project file fails.
	EXPECT_EQ(ps->setup(S(tmp.path()), S(tmp / "empty.pck")), ERR_FILE_NOT_FOUND);
}

TEST_F(PackProjectTest, PacksBesideOrInsideTheExecutable) {
	OS_Server os;
	std::string bin = tmp / "bin";
	std::string work = tmp / "work";
	std::string loose = tmp / "loose";
	for (const std::string &d : { bin, work, loose }) {
		mkdir(d.c_str(), 0700);
	}
	std::string exe = bin + "/game.x86_64";
	// The packs to look for are derived from this path: its folder, its name without the extension
	// (game) and its full name (game.x86_64).
	os.set_cmdline(exe.c_str(), Vector<String>());

	// Packs in the working directory are looked for by relative name.
	char old_cwd[4096];
	// The working directory belongs to the whole process, so the old one is kept and restored at
	// the end.
	ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
	ASSERT_EQ(chdir(work.c_str()), 0);

	// A loose project elsewhere loses against every pack found here.
	write_raw(loose + "/project.zarvo", "config_version=4\n[application]\nconfig/name=\"Loose\"\n");

	// The order of this table is the expected search order: beside the executable before the
	// working directory, and in each the short name before the full one.
	const std::pair<std::string, const char *> order[] = {
		{ bin + "/game.pck", "BesideBase" },
		{ bin + "/game.x86_64.pck", "BesideFull" },
		{ work + "/game.pck", "WorkBase" },
		{ work + "/game.x86_64.pck", "WorkFull" },
	};
	// All candidates exist before the first round, so each result is a choice between them and not
	// the only one available.
	for (const auto &o : order) {
		write_raw(o.first, project_pack(o.second));
	}
	// The base of 4 matches the four bytes written before the pack in the executable below.
	std::string appended = project_pack("Appended", 4);
	write_raw(exe, "\x7f" "ELF" + appended + trailer(appended));

	// Mounted packs and loaded settings would carry over from one round to the next, so both
	// objects are replaced before each setup.
	auto fresh_setup = [&]() {
		zdelete(packed);
		packed = znew(PackedData);
		zdelete(ps);
		ps = znew(ProjectSettings);
		return ps->setup(S(loose), "");
	};

	// Each round removes the winner of the one before, so the rounds walk
	// the search order.
	for (const auto &o : order) {
		SCOPED_TRACE(o.first);
		EXPECT_EQ(fresh_setup(), OK);
		EXPECT_EQ(String(ps->get("application/config/name")), String(o.second));
		unlink(o.first.c_str());
	}
	// With the four separate packs gone, the one inside the executable is next and still comes
	// before the loose project.
	EXPECT_EQ(fresh_setup(), OK);
	EXPECT_EQ(String(ps->get("application/config/name")), String("Appended"));
	EXPECT_TRUE(ps->is_using_datapack());

	// No pack anywhere: the folder search finds the loose project.
	write_raw(exe, "\x7f" "ELF plain");
	EXPECT_EQ(fresh_setup(), OK);
	EXPECT_EQ(String(ps->get("application/config/name")), String("Loose"));
	EXPECT_FALSE(ps->is_using_datapack());

	ASSERT_EQ(chdir(old_cwd), 0);
}

} // namespace
