// The allocator's out-of-memory paths: what a failed allocation returns, what
// it leaves behind, and which requests end the process (see core/os/memory.h).
#include "core/os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

struct Counts {
	uint64_t blocks = Memory::get_live_blocks();
	uint64_t bytes = Memory::get_mem_usage();
};

void expect_unchanged(const Counts &p_before) {
	EXPECT_EQ(Memory::get_live_blocks(), p_before.blocks);
	EXPECT_EQ(Memory::get_mem_usage(), p_before.bytes);
}

TEST(MemoryTest, FailedBufferAllocationsReturnNullAndLeaveNothingBehind) {
	struct Case {
		const char *what;
		size_t bytes;
		int64_t fail_nth; // 0: no hook, the size alone must fail.
	};
	const Case cases[] = {
		{ "the hook fails the next one", 64, 1 },
		{ "the hook fails a huge one", size_t(1) << 40, 1 },
		{ "the header cannot be added", SIZE_MAX, 0 },
		{ "the header would wrap to zero", SIZE_MAX - Memory::HEADER_SIZE + 1, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		uint8_t *block = (uint8_t *)Memory::alloc_static(32);
		ASSERT_NE(block, nullptr);
		memset(block, 0x5a, 32);
		Counts before;

		Memory::set_fail_nth(c.fail_nth);
		EXPECT_EQ(Memory::alloc_static(c.bytes), nullptr);
		expect_unchanged(before);

		// A failed realloc keeps the old block, its size and its contents.
		Memory::set_fail_nth(c.fail_nth);
		EXPECT_EQ(Memory::realloc_static(block, c.bytes), nullptr);
		Memory::set_fail_nth(0);
		expect_unchanged(before);
		EXPECT_EQ(Memory::get_block_size(block), 32u);
		for (int i = 0; i < 32; i++) {
			ASSERT_EQ(block[i], 0x5a) << i;
		}
		Memory::free_static(block);
	}
}

TEST(MemoryTest, TheHookFailsExactlyTheNthAllocationThenDisarms) {
	Counts before;
	Memory::set_fail_nth(2);
	void *first = Memory::alloc_static(8);
	void *second = Memory::alloc_static(8);
	void *third = Memory::alloc_static(8);
	EXPECT_NE(first, nullptr);
	EXPECT_EQ(second, nullptr);
	EXPECT_NE(third, nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before.blocks + 2);

	Memory::set_fail_nth(1);
	EXPECT_EQ(znew_arr<int>(1000), nullptr); // Arrays are sized by data: not fatal.
	EXPECT_EQ(znew_arr<int64_t>(SIZE_MAX / sizeof(int64_t) + 2), nullptr); // Bytes wrap to 8.
	EXPECT_EQ(Memory::get_live_blocks(), before.blocks + 2);
	Memory::free_static(first);
	Memory::free_static(third);
	expect_unchanged(before);
}

TEST(MemoryDeathTest, AFailedObjectAllocationIsFatal) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
			{
				dup2(2, 1); // The report goes to standard output; the death test reads errors.
				Memory::set_fail_nth(1);
				(void)znew(int);
			},
			"Out of memory\\.");
}

} // namespace
