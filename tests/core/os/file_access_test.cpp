/*
 * Tests FileAccess against real files in a temporary folder: typed values, text and CSV, failed
 * opens, saves that swap in on close, path domains, digests and packed files. The usual path is to
 * write through one object, free it with zdelete, which also closes it, and then check the raw
 * bytes or read them back through a second object. Backup saving, the pack lookup and the path
 * roots are static state shared by the whole process, so the fixture resets them around each test.
 * The tests of an interrupted and of a failing save fork a child, and the parent then checks what
 * is left on disk.
 */
#include "tests/core/file_test_utils.h"

#include "core/os/memory.h"
#include "platform/headless/os_server.h"

#include <csignal>
#include <mbedtls/md5.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace file_test;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and file
// names may repeat between tests.
class FileAccessTest : public testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		// A fatal failure here makes GoogleTest skip the test body, so no test goes on to build
		// paths from an empty folder name.
		ASSERT_FALSE(tmp.path().empty());
		install_unix_access();
		PathRoots::reset();
		FileAccess::set_backup_save(false);
		FileAccess::set_pack_lookup(nullptr);
	}
	void TearDown() override {
		PathRoots::reset();
		FileAccess::set_backup_save(false);
		FileAccess::set_pack_lookup(nullptr);
	}

	// Returns null on failure, with the reason in r_err if one is given. The caller owns the
	// object and must zdelete it, which also closes the file.
	FileAccess *open_file(const std::string &p_path, int p_mode, Error *r_err = nullptr) {
		return FileAccess::open(S(p_path), p_mode, r_err);
	}
	// Runs p_read on a file holding p_bytes.
	template <class F>
	void with_file(const std::string &p_bytes, F p_read) {
		std::string path = tmp / "in.bin";
		write_raw(path, p_bytes);
		FileAccess *f = open_file(path, FileAccess::READ);
		ASSERT_NE(f, nullptr);
		// A fatal ASSERT inside p_read returns from the callback alone, so the file is still freed
		// below.
		p_read(f);
		zdelete(f);
	}
};

TEST_F(FileAccessTest, TypedValuesRoundTripInBothByteOrders) {
	for (bool swap : { false, true }) {
		SCOPED_TRACE(swap ? "big-endian" : "little-endian");
		std::string path = tmp / "typed.bin";
		FileAccess *w = open_file(path, FileAccess::WRITE);
		ASSERT_NE(w, nullptr);
		// The byte order is a setting of the object and is not stored in the file, so the reader
		// below has to be given the same value.
		w->set_endian_swap(swap);
		w->store_8(0xAB);
		w->store_16(0x1234);
		w->store_32(0x89ABCDEF);
		w->store_64(0x0123456789ABCDEFull);
		w->store_float(-1.5f);
		w->store_double(3.25e300);
		w->store_real(0.1f);
		w->store_pascal_string(S("h\xc3\xa9llo"));
		w->store_double(2.5); // Read back below as a double-precision real.
		zdelete(w);

		std::string raw = read_raw(path);
		// The terms follow the order of the store calls, 49 bytes in all. The string takes 4 bytes
		// of length plus 6 of UTF-8, as the accented letter needs two bytes, and store_real writes
		// 4.
		ASSERT_EQ(raw.size(), 1u + 2 + 4 + 8 + 4 + 8 + 4 + 4 + 6 + 8);
		const std::string be16 = "\x12\x34", le16 = "\x34\x12";
		const std::string be32 = "\x89\xAB\xCD\xEF", le32 = "\xEF\xCD\xAB\x89";
		const std::string be64 = "\x01\x23\x45\x67\x89\xAB\xCD\xEF", le64 = "\xEF\xCD\xAB\x89\x67\x45\x23\x01";
		// The single byte sits at offset 0, so the 16-bit value starts at 1, the 32-bit one at 1 +
		// 2 = 3 and the 64-bit one at 3 + 4 = 7.
		EXPECT_EQ(raw.substr(1, 2), swap ? be16 : le16);
		EXPECT_EQ(raw.substr(3, 4), swap ? be32 : le32);
		EXPECT_EQ(raw.substr(7, 8), swap ? be64 : le64);

		FileAccess *r = open_file(path, FileAccess::READ);
		ASSERT_NE(r, nullptr);
		r->set_endian_swap(swap);
		EXPECT_EQ(r->get_8(), 0xAB);
		EXPECT_EQ(r->get_16(), 0x1234);
		EXPECT_EQ(r->get_32(), 0x89ABCDEFu);
		EXPECT_EQ(r->get_64(), 0x0123456789ABCDEFull);
		EXPECT_EQ(r->get_float(), -1.5f);
		EXPECT_EQ(r->get_double(), 3.25e300);
		EXPECT_EQ(r->get_real(), 0.1f);
		EXPECT_EQ(U(r->get_pascal_string()), "h\xc3\xa9llo");
		// From here get_real takes 8 bytes instead of 4, matching the final store_double. 2.5 has
		// an exact float form, so the comparison can be exact.
		r->set_real_is_double(true);
		EXPECT_EQ(r->get_real(), 2.5f);
		// Having read the last byte does not count as the end. The flag rises with the first read
		// that finds nothing, and that read returns 0.
		EXPECT_FALSE(r->eof_reached());
		EXPECT_EQ(r->get_8(), 0);
		EXPECT_TRUE(r->eof_reached());

		// The other byte order reads the same bytes reversed.
		r->set_endian_swap(!swap);
		// Offset 3 is where the 32-bit value starts. Seeking also clears the end flag set by the
		// failed read above.
		r->seek(3);
		EXPECT_FALSE(r->eof_reached());
		EXPECT_EQ(r->get_32(), 0xEFCDAB89u);
		zdelete(r);
	}
}

TEST_F(FileAccessTest, LinesDropCarriageReturnsAndEndAtZeroOrEnd) {
	struct Case {
		std::string bytes;
		std::vector<std::string> lines;
	};
	// A carriage return is dropped even in the middle of a line, so x, CR, y reads as xy. The
	// third case passes its length of 8 because the string constructor would otherwise stop at the
	// zero byte.
	const Case cases[] = {
		{ std::string("a\r\nb"), { "a", "b" } },
		{ std::string("x\ry\n\n"), { "xy", "" } },
		{ std::string("one\0two\n", 8), { "one", "two" } },
		{ std::string("\xc3\xa9t\xc3\xa9\n"), { "\xc3\xa9t\xc3\xa9" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.bytes);
		with_file(c.bytes, [&](FileAccess *f) {
			for (const std::string &line : c.lines) {
				// Checked before each read, because a last line without a line feed, such as b in
				// the first case, ends by running into the end of the file.
				EXPECT_FALSE(f->eof_reached());
				EXPECT_EQ(U(f->get_line()), line);
			}
			// Nothing is left: the next read hits the end.
			EXPECT_EQ(U(f->get_line()), "");
			EXPECT_TRUE(f->eof_reached());
		});
	}
}

TEST_F(FileAccessTest, TokensSkipEveryByteUpToSpace) {
	// Separators are bytes up to and including 0x20, so the 0x01 byte before baz is skipped like a
	// space and never becomes a token.
	with_file("  foo\tbar\n\n\x01 baz", [](FileAccess *f) {
		EXPECT_EQ(U(f->get_token()), "foo");
		EXPECT_EQ(U(f->get_token()), "bar");
		EXPECT_EQ(U(f->get_token()), "baz");
		// The end is already reached here, since baz has no separator after it and the read had to
		// run out of bytes to finish the token.
		EXPECT_TRUE(f->eof_reached());
		EXPECT_EQ(U(f->get_token()), "");
	});
}

TEST_F(FileAccessTest, CsvFieldsWithQuotesDelimitersAndLineFeeds) {
	// a,"b ""c""",d  gives a | b "c" | d; a quoted field may span lines.
	with_file("a,\"b \"\"c\"\"\",d\n\"x\ny\",z\n\nlast", [](FileAccess *f) {
		// Each call consumes one record, which may cover several lines of the file: the second
		// record holds a line feed inside its quotes.
		Vector<String> r = f->get_csv_line();
		ASSERT_EQ(r.size(), 3);
		EXPECT_EQ(U(r[0]), "a");
		EXPECT_EQ(U(r[1]), "b \"c\"");
		EXPECT_EQ(U(r[2]), "d");
		r = f->get_csv_line();
		ASSERT_EQ(r.size(), 2);
		EXPECT_EQ(U(r[0]), "x\ny");
		EXPECT_EQ(U(r[1]), "z");
		r = f->get_csv_line(); // An empty line is one empty field.
		ASSERT_EQ(r.size(), 1);
		EXPECT_EQ(U(r[0]), "");
		r = f->get_csv_line();
		ASSERT_EQ(r.size(), 1);
		EXPECT_EQ(U(r[0]), "last");
		EXPECT_TRUE(f->eof_reached());
	});
}

TEST_F(FileAccessTest, CsvRecordsRoundTripAndOnlyNeededValuesAreQuoted) {
	// The awkward shapes are here on purpose: a record with one empty field is written as a bare
	// line feed, and one with two empty fields as a lone delimiter. The value made of two quotes
	// becomes six, each quote doubled and a pair around them.
	const std::vector<std::vector<std::string>> records = {
		{ "plain", "with,comma", "with \"quote\"", "line\nfeed", "" },
		{ "" },
		{ "", "" },
		{ "semi;colon", "\"\"", "a\n\nb\"" },
	};
	// With each delimiter a different value needs quoting: with,comma for the comma and semi;colon
	// for the semicolon.
	for (const char *delim : { ",", ";" }) {
		SCOPED_TRACE(delim);
		std::string path = tmp / "rt.csv";
		FileAccess *w = open_file(path, FileAccess::WRITE);
		ASSERT_NE(w, nullptr);
		for (const auto &rec : records) {
			Vector<String> values;
			for (const std::string &v : rec) {
				values.push_back(S(v));
			}
			w->store_csv_line(values, delim);
		}
		zdelete(w);

		FileAccess *r = open_file(path, FileAccess::READ);
		ASSERT_NE(r, nullptr);
		for (const auto &rec : records) {
			Vector<String> got = r->get_csv_line(delim);
			// Fatal, because the loop below indexes got by the size of the expected record.
			ASSERT_EQ(got.size(), (int)rec.size());
			for (size_t i = 0; i < rec.size(); i++) {
				EXPECT_EQ(U(got[(int)i]), rec[i]);
			}
		}
		zdelete(r);
	}

	std::string path = tmp / "quoting.csv";
	FileAccess *w = open_file(path, FileAccess::WRITE);
	ASSERT_NE(w, nullptr);
	w->store_csv_line({ S("a"), S("b,c"), S("d\"e"), S("f\ng"), S("h;i"), S("sp ace") });
	zdelete(w);
	// A delimiter, a quote or a line feed in the value forces quotes. The semicolon and the space
	// stay bare, as the default delimiter is a comma.
	EXPECT_EQ(read_raw(path), "a,\"b,c\",\"d\"\"e\",\"f\ng\",h;i,sp ace\n");
}

TEST_F(FileAccessTest, CsvDelimiterMustBeOneCharacter) {
	std::string path = tmp / "d.csv";
	FileAccess *f = open_file(path, FileAccess::WRITE_READ);
	ASSERT_NE(f, nullptr);
	{
		ErrorCapture cap;
		f->store_csv_line({ S("a") }, "");
		EXPECT_TRUE(cap.has_error("Condition \"p_delim.length() != 1\" is true."));
	}
	// Still zero, so the refused call wrote nothing, not even the line feed.
	EXPECT_EQ(f->get_len(), 0u);
	{
		ErrorCapture cap;
		EXPECT_EQ(f->get_csv_line(",,").size(), 0);
		EXPECT_TRUE(cap.has_error("Condition \"p_delim.length() != 1\" is true. Returned: Vector<String>()"));
	}
	zdelete(f);
}

TEST_F(FileAccessTest, StringsAndBuffers) {
	std::string path = tmp / "s.bin";
	FileAccess *f = open_file(path, FileAccess::WRITE_READ);
	ASSERT_NE(f, nullptr);
	f->store_string(String());
	f->store_string(S("ab"));
	f->store_line(S("\xc3\xa9"));
	const uint8_t bytes[3] = { 0, 1, 2 };
	f->store_buffer(bytes, 3);
	// Switching from writing to reading on one stream.
	f->seek(0);
	uint8_t back[16];
	// Asking for 16 returns the 8 bytes there are: none for the empty string, 2 for ab, 3 for the
	// accented letter with its line feed and 3 from the buffer.
	EXPECT_EQ(f->get_buffer(back, 16), 8);
	EXPECT_TRUE(f->eof_reached());
	// The length is given because the expected bytes contain a zero, which would cut the string
	// short.
	EXPECT_EQ(std::string((char *)back, 8), std::string("ab\xc3\xa9\n\0\1\2", 8));
	f->seek(0);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(U(f->get_line()), "ab\xc3\xa9");
	// Reading then writing without a seek in between lands at the position.
	f->store_8('Z');
	f->seek(0);
	EXPECT_EQ(f->get_buffer(back, 16), 8);
	// get_line consumed offsets 0 to 4, line feed included, so Z replaced the zero byte at offset
	// 5 and the length stayed 8.
	EXPECT_EQ(back[5], 'Z');
	zdelete(f);

	// get_as_utf8_string reads get_len() bytes from where it stands.
	with_file("h\xc3\xa9llo", [](FileAccess *r) {
		EXPECT_EQ(U(r->get_as_utf8_string()), "h\xc3\xa9llo");
		// From offset 1 there are 5 bytes left while get_len() still says 6, so the read comes up
		// short and the result is empty rather than partial.
		r->seek(1);
		ErrorCapture cap;
		EXPECT_EQ(U(r->get_as_utf8_string()), "");
		EXPECT_TRUE(cap.has_error("Condition \"r != len\" is true. Returned: String()"));
	});
}

// The length is stored low byte first, so 00 00 00 80 means 0x80000000. The literal is split
// before abc because a hex escape takes as many hex digits as follow, and a, b and c would all be
// swallowed.
TEST_F(FileAccessTest, PascalLengthBeyondTheFileAllocatesNothing) {
	// A length field of 2^31 on a 7-byte file.
	with_file(std::string("\x00\x00\x00\x80" "abc", 7), [](FileAccess *f) {
		ErrorCapture cap;
		uint64_t before = Memory::get_live_blocks();
		EXPECT_EQ(U(f->get_pascal_string()), "");
		// An equal count shows that no block outlives the call. The returned String was a
		// temporary and is already gone by now.
		EXPECT_EQ(Memory::get_live_blocks(), before);
		EXPECT_TRUE(cap.has_message_containing("exceeds"));
	});
	// A file that ends inside the length itself.
	with_file(std::string("\x05\x00", 2), [](FileAccess *f) {
		EXPECT_EQ(U(f->get_pascal_string()), "");
		EXPECT_TRUE(f->eof_reached());
	});
}

TEST_F(FileAccessTest, OpenFailuresReturnTheirErrors) {
	write_raw(tmp / "plain.txt", "x");
	mkdir((tmp / "folder").c_str(), 0755);
	struct Case {
		std::string path;
		int mode;
		Error expected;
	};
	// A missing file and a missing parent folder both give ERR_FILE_NOT_FOUND. A path that exists
	// but is not a regular file, such as a folder or /dev/null, gives ERR_FILE_CANT_OPEN, and
	// modes 5 and 0 are refused as parameters.
	const Case cases[] = {
		{ tmp / "missing.txt", FileAccess::READ, ERR_FILE_NOT_FOUND },
		{ tmp / "no_folder/new.txt", FileAccess::WRITE, ERR_FILE_NOT_FOUND },
		{ tmp / "folder", FileAccess::READ, ERR_FILE_CANT_OPEN },
		{ tmp / "folder", FileAccess::WRITE, ERR_FILE_CANT_OPEN },
		{ "/dev/null", FileAccess::READ, ERR_FILE_CANT_OPEN },
		{ tmp / "plain.txt", 5, ERR_INVALID_PARAMETER },
		{ tmp / "plain.txt", 0, ERR_INVALID_PARAMETER },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
		// Starts as OK so that an open that failed without setting it would be noticed.
		Error err = OK;
		EXPECT_EQ(open_file(c.path, c.mode, &err), nullptr);
		EXPECT_EQ(err, c.expected);
	}
	// The refused modes must not have truncated the file on their way to the error.
	EXPECT_EQ(read_raw(tmp / "plain.txt"), "x");
}

TEST_F(FileAccessTest, OpenWithoutPermissionFails) {
	write_raw(tmp / "plain.txt", "x");
	// Mode 0 stops ordinary users but not root, who bypasses permission bits, so the opens go
	// through run_where_modes_bind.
	chmod((tmp / "plain.txt").c_str(), 0);
	run_where_modes_bind(tmp.path(), [&] {
		for (int mode : { (int)FileAccess::READ, (int)FileAccess::WRITE }) {
			Error err = OK;
			EXPECT_EQ(open_file(tmp / "plain.txt", mode, &err), nullptr);
			EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
		}
	});
}

TEST_F(FileAccessTest, ClosedStreamRefusesEveryOperation) {
	// create makes an object with no file behind it, unlike open, which leaves the stream null for
	// the calls below.
	FileAccess *f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(f, nullptr);
	ErrorCapture cap;
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(f->get_len(), 0u);
	f->store_8(1);
	f->seek(0);
	EXPECT_TRUE(cap.has_error("Condition \"!f\" is true. Returned: 0"));
	EXPECT_TRUE(cap.has_error("Condition \"!f\" is true."));
	// One error for each of the four calls. The two getters report the variant with a returned 0,
	// the two void calls the plain one.
	EXPECT_EQ(cap.errors.size(), 4u);
	EXPECT_FALSE(f->is_open());
	zdelete(f);
}

TEST_F(FileAccessTest, FileTruncatedWhileReadEndsShort) {
	std::string path = tmp / "big.bin";
	std::string data(100000, '\0');
	for (size_t i = 0; i < data.size(); i++) {
		// Since 7 is odd, the low byte takes all 256 values before it repeats, so data read from a
		// slightly wrong offset would not match.
		data[i] = (char)(i * 7);
	}
	write_raw(path, data);
	FileAccess *f = open_file(path, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 100000u);
	// Starts reading before the file shrinks, so the later calls work on a stream that has already
	// been used at the old size.
	f->get_8();
	ASSERT_EQ(truncate(path.c_str(), 5000), 0);
	f->seek(4090);
	uint8_t buf[2000];
	// The file now ends at 5000, so from 4090 there are 5000 - 4090 = 910 bytes to get.
	EXPECT_EQ(f->get_buffer(buf, 2000), 910);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(std::string((char *)buf, 910), data.substr(4090, 910));
	EXPECT_EQ(f->get_8(), 0);
	// The length follows the file as it is now, not the 100000 reported before the truncation.
	EXPECT_EQ(f->get_len(), 5000u);
	zdelete(f);
}

TEST_F(FileAccessTest, ReadingAWriteOnlyFileStopsInsteadOfSpinning) {
	// Each read fails without reaching the end; loops must still stop.
	FileAccess *f = open_file(tmp / "wo.txt", FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string(S("data\n"));
	EXPECT_EQ(U(f->get_line()), "");
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_READ);
	// One field comes back, as for an empty line, so the size cannot reveal the failure. get_error
	// can.
	EXPECT_EQ(f->get_csv_line().size(), 1);
	EXPECT_EQ(U(f->get_token()), "");
	zdelete(f);
}

TEST_F(FileAccessTest, SaveAndSwapKeepsTheOldFileUntilClose) {
	std::string target = tmp / "save.cfg";
	write_raw(target, "old contents");
	// An unusual mode, so that the check after close can show that the swapped-in file has taken
	// over the permissions of the old one.
	chmod(target.c_str(), 0600);
	FileAccess::set_backup_save(true);

	FileAccess *f = open_file(target, FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string(S("new"));
	// Pushes buffered bytes to the file, as read_raw would not see them otherwise.
	f->flush();
	EXPECT_EQ(read_raw(target), "old contents");
	EXPECT_EQ(read_raw(target + ".tmp"), "new");
	// While the save is pending, the object names the file it really writes to, not the one it was
	// asked for.
	EXPECT_EQ(U(f->get_path_absolute()), target + ".tmp");
	f->close();
	EXPECT_EQ(read_raw(target), "new");
	EXPECT_FALSE(path_exists(target + ".tmp"));
	EXPECT_EQ(FileAccess::get_unix_permissions(S(target)), 0600u);
	zdelete(f);

	// Modes that also read write in place.
	for (int mode : { (int)FileAccess::WRITE_READ, (int)FileAccess::READ_WRITE }) {
		f = open_file(target, mode);
		ASSERT_NE(f, nullptr);
		f->store_string(S("RW"));
		f->flush();
		EXPECT_FALSE(path_exists(target + ".tmp"));
		// Comparing two bytes suits both modes, as READ_WRITE overwrites the start of the file and
		// may leave older bytes after it.
		EXPECT_EQ(read_raw(target).substr(0, 2), "RW");
		zdelete(f);
	}

	// Destroying the object closes it, which completes the swap.
	f = open_file(target, FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string(S("by destructor"));
	zdelete(f);
	EXPECT_EQ(read_raw(target), "by destructor");
}

// Waits for the child and returns its exit status, or -signal.
static int wait_child(pid_t p_pid) {
	int status = 0;
	if (waitpid(p_pid, &status, 0) != p_pid) {
		// Cannot be mistaken for a result: exit statuses run from 0 to 255 and negated signal
		// numbers stay far above -1000.
		return -1000;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(FileAccessTest, SaveAndSwapSurvivesAKillMidWrite) {
	std::string target = tmp / "world.sav";
	std::string old_data(50000, 'o');
	write_raw(target, old_data);

	// The child sends one byte through this pipe once its data is flushed, and the parent blocks
	// until it arrives. Without it the kill could land before anything was written.
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	// The child leaves through _exit on every path, which skips destructors and exit handlers, so
	// it neither cleans up the parent's folder nor runs the rest of the tests.
	if (pid == 0) {
		close(ready[0]);
		FileAccess::set_backup_save(true);
		FileAccess *f = FileAccess::open(S(target), FileAccess::WRITE);
		if (!f) {
			_exit(2);
		}
		std::string part(20000, 'n');
		f->store_buffer((const uint8_t *)part.data(), (int)part.size());
		// Hands the bytes to the kernel, where they survive the death of the process. Bytes still
		// buffered in the child would be lost.
		f->flush();
		char c = 'w';
		if (write(ready[1], &c, 1) != 1) {
			_exit(3);
		}
		pause(); // Killed here, the file still open.
		_exit(4);
	}
	// With the parent's copy of the write end closed, a child that exits early makes the read
	// below return 0 instead of blocking forever.
	close(ready[1]);
	char c = 0;
	ASSERT_EQ(read(ready[0], &c, 1), 1);
	close(ready[0]);
	kill(pid, SIGKILL);
	// SIGKILL cannot be caught, so no close or destructor ran in the child and the swap never took
	// place.
	EXPECT_EQ(wait_child(pid), -SIGKILL);

	EXPECT_EQ(read_raw(target), old_data);
	// The partial file stays behind because nothing was left running to remove it. Its size shows
	// that the kill did come in the middle of a save.
	EXPECT_EQ(read_raw(target + ".tmp"), std::string(20000, 'n'));
}

TEST_F(FileAccessTest, SaveAndSwapKeepsTheOldFileWhenWritingFails) {
	std::string target = tmp / "full.sav";
	write_raw(target, "precious");
	// The signal setting and the file-size limit apply to a whole process, and a lowered hard
	// limit cannot be raised again without privileges, so they are confined to a child.
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// A file-size limit makes writes past 1000 bytes fail like a full disk.
		signal(SIGXFSZ, SIG_IGN);
		// With SIGXFSZ ignored, a write beyond the limit fails with an error instead of killing
		// the process.
		struct rlimit lim = { 1000, 1000 };
		setrlimit(RLIMIT_FSIZE, &lim);
		_err_error_exists_suppress++;
		FileAccess::set_backup_save(true);
		FileAccess *f = FileAccess::open(S(target), FileAccess::WRITE);
		if (!f) {
			_exit(2);
		}
		std::string big(8000, 'x');
		f->store_buffer((const uint8_t *)big.data(), (int)big.size());
		// Closing comes before the check because buffered bytes may not be written until then, and
		// the error can still be read afterwards.
		f->close();
		Error err = f->get_error();
		zdelete(f);
		// Exit code 0 means the expected error was seen, 2 that the open failed and 5 that another
		// error, or none, was reported.
		_exit(err == ERR_FILE_CANT_WRITE ? 0 : 5);
	}
	EXPECT_EQ(wait_child(pid), 0);
	EXPECT_EQ(read_raw(target), "precious");
	// Unlike the killed save, a failed one still reaches close, which removes the partial file and
	// leaves the target alone.
	EXPECT_FALSE(path_exists(target + ".tmp"));
}

TEST_F(FileAccessTest, DomainPathsMapToTheirRoots) {
	FileAccess *res = FileAccess::create(FileAccess::ACCESS_RESOURCES);
	FileAccess *fs = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	ASSERT_NE(res, nullptr);
	ASSERT_NE(fs, nullptr);
	EXPECT_EQ(U(res->fix_path("res://a")), "res://a"); // No project yet.

	PathRoots::set_resource_path("/games/proj");
	struct Case {
		const char *in;
		const char *res;
		const char *fs;
	};
	const Case cases[] = {
		{ "res://a/b.txt", "/games/proj/a/b.txt", "res://a/b.txt" },
		{ "res://a\\b.txt", "/games/proj/a/b.txt", "res://a/b.txt" },
		{ "res://x/res://y", "/games/proj/x/res://y", "res://x/res://y" },
		{ "/etc/hosts", "/etc/hosts", "/etc/hosts" },
		{ "rel/p", "rel/p", "rel/p" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(U(res->fix_path(c.in)), c.res);
		EXPECT_EQ(U(fs->fix_path(c.in)), c.fs);
	}
	// A root set to an empty string differs from no root at all: the prefix is now removed,
	// leaving a relative path without a leading slash.
	PathRoots::set_resource_path("");
	EXPECT_EQ(U(res->fix_path("res://a/b")), "a/b");
	EXPECT_EQ(res->get_access_type(), FileAccess::ACCESS_RESOURCES);
	zdelete(res);
	zdelete(fs);

	FileAccess *p = FileAccess::create_for_path("user://x");
	EXPECT_EQ(p->get_access_type(), FileAccess::ACCESS_USERDATA);
	zdelete(p);
	p = FileAccess::create_for_path("res://x");
	EXPECT_EQ(p->get_access_type(), FileAccess::ACCESS_RESOURCES);
	zdelete(p);
	p = FileAccess::create_for_path("resx");
	EXPECT_EQ(p->get_access_type(), FileAccess::ACCESS_FILESYSTEM);
	zdelete(p);
}

TEST_F(FileAccessTest, UserPathsLandUnderTheXdgDataFolder) {
	// Uses the OS object that exists already, or makes one for this test and frees it at the end.
	// It has to be made before get_singleton is read on the next line.
	OS_Server *own_os = OS::get_singleton() ? nullptr : znew(OS_Server);
	OS *os = OS::get_singleton();
	std::string data = tmp / "xdg";
	std::string home = tmp / "home";
	ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
	ScopedEnv home_env("HOME", home.c_str());
	PathRoots::set_resource_path(S(tmp / "proj"));

	struct Case {
		const char *name;
		bool custom;
		const char *custom_name;
		std::string expected;
	};
	// In an application name a slash or colon becomes an underscore, so a/b:c is one folder,
	// a_b_c. A custom name keeps its slashes, but each .. part becomes an underscore, which keeps
	// the result under the data folder. An empty custom name falls back to the application name,
	// and an empty application name to the project folder.
	const Case cases[] = {
		{ "My Game", false, "", data + "/zarvo/app_userdata/My Game" },
		{ "a/b:c", false, "", data + "/zarvo/app_userdata/a_b_c" },
		{ "..", false, "", data + "/zarvo/app_userdata/_" },
		{ "Game", true, "studio/game", data + "/studio/game" },
		{ "Game", true, "../../x", data + "/_/_/x" },
		{ "Game", true, "", data + "/Game" },
		{ "", false, "", tmp / "proj" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PathRoots::set_application_name(c.name);
		PathRoots::set_use_custom_user_dir(c.custom);
		PathRoots::set_custom_user_dir_name(c.custom_name);
		EXPECT_EQ(U(os->get_user_data_dir()), c.expected);
	}

	// The last case above left the name empty, which would send user files to the project folder.
	PathRoots::set_application_name("Game");
	PathRoots::set_use_custom_user_dir(false);
	{
		ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
		EXPECT_EQ(U(os->get_user_data_dir()), home + "/.local/share/zarvo/app_userdata/Game");
		// A relative XDG_DATA_HOME is ignored, as the XDG specification asks for absolute paths,
		// so the answer comes from HOME again.
		ScopedEnv relative_xdg("XDG_DATA_HOME", "relative/dir");
		EXPECT_EQ(U(os->get_data_path()), home + "/.local/share");
		ScopedEnv cfg("XDG_CONFIG_HOME", nullptr);
		ScopedEnv cache("XDG_CACHE_HOME", nullptr);
		EXPECT_EQ(U(os->get_config_path()), home + "/.config");
		EXPECT_EQ(U(os->get_cache_path()), home + "/.cache");
		ScopedEnv no_home("HOME", nullptr);
		// With HOME unset and the XDG value still relative, the current folder is what remains.
		EXPECT_EQ(U(os->get_data_path()), ".");
	}

	// The folder is made on demand and user:// files land in it.
	os->ensure_user_data_dir();
	FileAccess *f = FileAccess::open("user://save.dat", FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string(S("hi"));
	zdelete(f);
	// The full path is spelled out from the XDG folder, so this depends on the overrides of the
	// block above having ended with it.
	EXPECT_EQ(read_raw(data + "/zarvo/app_userdata/Game/save.dat"), "hi");
	EXPECT_TRUE(FileAccess::exists("user://save.dat"));

	if (own_os) {
		zdelete(own_os);
	}
}

TEST_F(FileAccessTest, WholeFileHelpersAndDigests) {
	write_raw(tmp / "empty", "");
	write_raw(tmp / "abc", "abc");
	write_raw(tmp / "def", "def");
	write_raw(tmp / "abcdef", "abcdef");
	std::string big(100000, '\0');
	for (size_t i = 0; i < big.size(); i++) {
		// 251 is prime, so the pattern does not line up with power-of-two block sizes, and a
		// repeated or swapped block would change the digest.
		big[i] = (char)(i % 251);
	}
	write_raw(tmp / "big", big);

	EXPECT_EQ(U(FileAccess::get_md5(S(tmp / "empty"))), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(U(FileAccess::get_sha256(S(tmp / "empty"))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
	EXPECT_EQ(U(FileAccess::get_md5(S(tmp / "abc"))), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(U(FileAccess::get_sha256(S(tmp / "abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	EXPECT_EQ(U(FileAccess::get_md5(S(tmp / "missing"))), "");

	// Several digest steps.
	uint8_t digest[16];
	// The expected value comes from hashing the whole buffer in one call, independent of how
	// get_md5 splits the file.
	mbedtls_md5_ret((const uint8_t *)big.data(), big.size(), digest);
	EXPECT_EQ(FileAccess::get_md5(S(tmp / "big")), String::md5(digest));

	{
		ErrorCapture cap;
		// The files are hashed as one stream and the missing one is skipped, so abc followed by
		// def gives the digest of abcdef.
		EXPECT_EQ(FileAccess::get_multiple_md5({ S(tmp / "abc"), S(tmp / "missing"), S(tmp / "def") }), FileAccess::get_md5(S(tmp / "abcdef")));
		EXPECT_TRUE(cap.has_error("Condition \"!opened\" is true. Continuing."));
	}

	Vector<uint8_t> arr = FileAccess::get_file_as_array(S(tmp / "big"));
	ASSERT_EQ(arr.size(), 100000);
	EXPECT_EQ(std::string((const char *)arr.ptr(), arr.size()), big);
	Error err = OK;
	EXPECT_EQ(U(FileAccess::get_file_as_string(S(tmp / "abc"), &err)), "abc");
	EXPECT_EQ(err, OK);
	{
		ErrorCapture cap;
		EXPECT_EQ(FileAccess::get_file_as_array(S(tmp / "missing"), &err).size(), 0);
		EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
		EXPECT_TRUE(cap.has_error("Method failed. Returning: Vector<uint8_t>()"));
	}
	// An empty file and a missing one both yield an empty array, so the error is what tells them
	// apart. It still holds ERR_FILE_NOT_FOUND here and must be set back to OK.
	EXPECT_TRUE(FileAccess::get_file_as_array(S(tmp / "empty"), &err).empty());
	EXPECT_EQ(err, OK);
}

TEST_F(FileAccessTest, PermissionsModifiedTimeAndExistence) {
	std::string path = tmp / "p.txt";
	write_raw(path, "x");
	EXPECT_EQ(FileAccess::set_unix_permissions(S(path), 0640), OK);
	EXPECT_EQ(FileAccess::get_unix_permissions(S(path)), 0640u);
	EXPECT_EQ(FileAccess::set_unix_permissions(S(tmp / "missing"), 0640), FAILED);

	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(FileAccess::get_modified_time(S(path)), (uint64_t)st.st_mtime);
	{
		ErrorCapture cap;
		EXPECT_EQ(FileAccess::get_modified_time(S(tmp / "missing")), 0u);
	}

	EXPECT_TRUE(FileAccess::exists(S(path)));
	EXPECT_FALSE(FileAccess::exists(S(tmp / "missing")));
	// A folder does not count as an existing file.
	EXPECT_FALSE(FileAccess::exists(S(tmp.path())));
	FileAccess *fa = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	EXPECT_TRUE(fa->file_exists(S(path)));
	EXPECT_FALSE(fa->file_exists(S(tmp.path())));
	zdelete(fa);

	// A domain without a creator makes nothing.
	FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES);
	// The creators are shared by the whole process, so the saved one is put back at the end. The
	// checks in between are non-fatal, so the restoring line is reached even when one fails.
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, nullptr);
	{
		ErrorCapture cap;
		EXPECT_EQ(FileAccess::create(FileAccess::ACCESS_RESOURCES), nullptr);
		EXPECT_EQ(FileAccess::set_unix_permissions("res://x", 0644), ERR_CANT_CREATE);
		EXPECT_TRUE(cap.has_error("Condition \"!fa\" is true. Returned: ERR_CANT_CREATE"));
		EXPECT_EQ(FileAccess::get_modified_time("res://x"), 0u);
		EXPECT_TRUE(cap.has_error("Condition \"!fa\" is true. Returned: 0"));
		Error err = OK;
		EXPECT_EQ(FileAccess::open("res://x", FileAccess::READ, &err), nullptr);
		EXPECT_EQ(err, ERR_CANT_CREATE);
	}
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, saved);
}

// A stand-in for the pack registry: one packed file served from a real file,
// one entry that marks a file removed.
class FakePacks : public FileAccess::PackLookup {
public:
	std::string source;
	bool disabled = false;
	// Counts attempts, including those that return null, so a test can tell whether the pack was
	// asked at all.
	int opens = 0;

	bool is_disabled() const override { return disabled; }
	// Also claims the removed entry. The difference shows in try_open_path, which returns null for
	// it.
	bool has_path(const String &p_path) const override {
		return p_path == "res://packed.txt" || p_path == "res://removed.txt";
	}
	FileAccess *try_open_path(const String &p_path) override {
		opens++;
		if (p_path != "res://packed.txt") {
			return nullptr;
		}
		return FileAccess::open(S(source), FileAccess::READ);
	}
};

TEST_F(FileAccessTest, PacksServeReadsButNeverWrites) {
	mkdir((tmp / "proj").c_str(), 0755);
	PathRoots::set_resource_path(S(tmp / "proj"));
	write_raw(tmp / "in_pack", "from the pack");
	write_raw(tmp / "proj/removed.txt", "loose");
	FakePacks packs;
	packs.source = tmp / "in_pack";
	// The lookup is a local object and FileAccess is given its address, so FileAccess must not
	// look up paths between the end of this body and the reset in TearDown.
	FileAccess::set_pack_lookup(&packs);

	FileAccess *f = FileAccess::open("res://packed.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(U(f->get_line()), "from the pack");
	zdelete(f);

	// Removed from the pack: the loose file answers.
	f = FileAccess::open("res://removed.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(U(f->get_line()), "loose");
	zdelete(f);
	// A packed path reports 0, and no loose packed.txt exists yet that could supply a time.
	EXPECT_EQ(FileAccess::get_modified_time("res://packed.txt"), 0u);

	int opens_before = packs.opens;
	// WRITE goes first and creates the loose packed.txt that READ_WRITE then opens.
	for (int mode : { (int)FileAccess::WRITE, (int)FileAccess::READ_WRITE, (int)FileAccess::WRITE_READ }) {
		f = FileAccess::open("res://packed.txt", mode);
		ASSERT_NE(f, nullptr);
		zdelete(f);
	}
	EXPECT_EQ(packs.opens, opens_before);
	EXPECT_TRUE(path_exists(tmp / "proj/packed.txt"));
	// Removes the loose copy, so that the checks below can be answered by the pack alone.
	unlink((tmp / "proj/packed.txt").c_str());

	packs.disabled = true;
	// exists still goes by has_path while packs are disabled, but open does not try the pack and
	// finds no loose file.
	EXPECT_TRUE(FileAccess::exists("res://packed.txt"));
	EXPECT_EQ(FileAccess::open("res://packed.txt", FileAccess::READ), nullptr);
	EXPECT_EQ(packs.opens, opens_before);
}

} // namespace
