// FileAccessMemory: the in-memory store behind the disk-free fuzz runs.
#include "core/io/file_access_memory.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

namespace {

// Puts the in-memory class behind each access type, so ordinary FileAccess calls in these tests
// reach the stored files and not the disk.
class FileAccessMemoryTest : public testing::Test {
protected:
	FileAccess::CreateFunc saved[FileAccess::ACCESS_MAX] = {};

	void SetUp() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			// Must be read before the next line replaces it, or the earlier creator would be lost
			// and could not be restored.
			saved[i] = FileAccess::get_create_func((FileAccess::AccessType)i);
			FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
		}
	}
	void TearDown() override {
		// The stored files outlive the objects that wrote them, so they are dropped here to keep
		// one test's files out of the next.
		FileAccessMemory::clear();
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::set_create_func((FileAccess::AccessType)i, saved[i]);
		}
	}
};

// A write replaces the stored file only when it closes; reads see the old
// bytes until then, and a read-write open edits in place.
TEST_F(FileAccessMemoryTest, WritesLandWholeOnClose) {
	const uint8_t old_bytes[] = { 'o', 'l', 'd' };
	FileAccessMemory::set_file("/m/a.txt", old_bytes, 3);
	EXPECT_EQ(file_test::U(FileAccess::get_file_as_string("/m/a.txt")), "old");

	FileAccess *w = FileAccess::open("/m/a.txt", FileAccess::WRITE);
	ASSERT_NE(w, nullptr);
	w->store_string("new text");
	EXPECT_EQ(file_test::U(FileAccess::get_file_as_string("/m/a.txt")), "old");
	zdelete(w);
	EXPECT_EQ(file_test::U(FileAccess::get_file_as_string("/m/a.txt")), "new text");

	FileAccess *rw = FileAccess::open("/m/a.txt", FileAccess::READ_WRITE);
	ASSERT_NE(rw, nullptr);
	// Position 4 is the start of "text". Five characters replace those four and add one, giving
	// "new TEXT!".
	rw->seek(4);
	rw->store_string("TEXT!");
	rw->seek(0);
	EXPECT_EQ(rw->get_8(), 'n');
	zdelete(rw);
	EXPECT_EQ(file_test::U(FileAccess::get_file_as_string("/m/a.txt")), "new TEXT!");

	Error err = OK;
	EXPECT_EQ(FileAccess::open("/m/missing", FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	// Opening for read and write needs an existing file; it does not create one.
	EXPECT_EQ(FileAccess::open("/m/missing", FileAccess::READ_WRITE, &err), nullptr);
	EXPECT_TRUE(FileAccess::exists("/m/a.txt"));
	FileAccessMemory::erase_file("/m/a.txt");
	EXPECT_FALSE(FileAccess::exists("/m/a.txt"));
}

TEST_F(FileAccessMemoryTest, ReadsStopAtTheEnd) {
	const uint8_t bytes[] = { 1, 2, 3, 4, 5 };
	FileAccessMemory::set_file("/m/b.bin", bytes, 5);
	FileAccess *f = FileAccess::open("/m/b.bin", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	uint8_t buf[8] = {};
	EXPECT_EQ(f->get_buffer(buf, 3), 3);
	EXPECT_FALSE(f->eof_reached());
	// Two of the five bytes are left, so a request for eight returns 2 and raises the end flag.
	// The earlier read of three was met in full and did not.
	EXPECT_EQ(f->get_buffer(buf, 8), 2);
	EXPECT_EQ(buf[1], 5);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	// A seek beyond the end is accepted here; the reads that follow simply return nothing.
	f->seek(100);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(f->get_buffer(buf, 4), 0);
	// Lands on the last byte, at position 4, and clears the end flag.
	f->seek_end(-1);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 5);
	EXPECT_EQ(f->get_len(), 5u);
	zdelete(f);
}

} // namespace
