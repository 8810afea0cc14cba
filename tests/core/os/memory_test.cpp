// The allocator's out-of-memory paths: what a failed allocation returns, what
// it leaves behind, and which requests end the process (see core/os/memory.h).
#include "core/os/memory.h"
#include "core/os/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The byte figures are gathered per thread in batches; on the thread that
// allocates they must still move by exactly each block's size, on either side
// of the batch size, and the maximum never trails the current figure.
TEST(MemoryTest, UsageMovesByExactlyEachBlocksSizeOnItsOwnThread) {
	struct Case {
		const char *what;
		size_t bytes;
		size_t resized; // realloc_static to this, then freed
	};
	const Case cases[] = {
		{ "one byte", 1, 2 },
		{ "small, shrunk", 100, 40 },
		{ "just under a batch", 64 * 1024 - 1, 64 * 1024 + 1 },
		{ "one batch, shrunk to a byte", 64 * 1024, 1 },
		{ "many batches", size_t(3) << 20, size_t(5) << 20 },
		{ "many batches, shrunk", size_t(5) << 20, 64 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Counts before;
		void *block = Memory::alloc_static(c.bytes);
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(Memory::get_live_blocks(), before.blocks + 1);
		EXPECT_EQ(Memory::get_mem_usage(), before.bytes + c.bytes);
		EXPECT_GE(Memory::get_mem_max_usage(), before.bytes + c.bytes);

		void *moved = Memory::realloc_static(block, c.resized);
		ASSERT_NE(moved, nullptr);
		EXPECT_EQ(Memory::get_live_blocks(), before.blocks + 1);
		EXPECT_EQ(Memory::get_mem_usage(), before.bytes + c.resized);
		EXPECT_GE(Memory::get_mem_max_usage(), before.bytes + std::max(c.bytes, c.resized));

		Memory::free_static(moved);
		expect_unchanged(before);
	}
}

// Blocks made on one thread and freed on another keep the count exact, and a
// finished Thread's bytes are all published.
TEST(MemoryTest, AFinishedThreadsBytesAreAllCounted) {
	struct Work {
		size_t bytes;
		int blocks;
		std::vector<void *> made;
	};
	const size_t sizes[] = { 24, 1000, 64 * 1024 + 3 };
	for (size_t bytes : sizes) {
		SCOPED_TRACE(bytes);
		Counts before;
		Work work{ bytes, 50, {} };
		Thread thread;
		thread.start([](void *p_work) {
			Work *w = (Work *)p_work;
			for (int i = 0; i < w->blocks; i++) {
				w->made.push_back(Memory::alloc_static(w->bytes));
			}
		},
				&work);
		thread.wait_to_finish();
		ASSERT_EQ(work.made.size(), 50u);
		EXPECT_EQ(Memory::get_live_blocks(), before.blocks + 50);
		EXPECT_EQ(Memory::get_mem_usage(), before.bytes + 50 * bytes);
		EXPECT_GE(Memory::get_mem_max_usage(), before.bytes + 50 * bytes);
		for (void *block : work.made) {
			Memory::free_static(block);
		}
		work.made.clear();
		work.made.shrink_to_fit();
		expect_unchanged(before);
	}
}

// Each thread counts its blocks on its own, and the count is their sum: the
// blocks of a thread that is still running show at once, and a thread may
// free what another made, before or after either ends.
TEST(MemoryTest, BlockCountIsTheSumOverRunningAndEndedThreads) {
	const uint64_t before = Memory::get_live_blocks();
	std::vector<void *> made_here;
	for (int i = 0; i < 30; i++) {
		made_here.push_back(Memory::alloc_static(16));
	}
	std::vector<void *> made_there;
	std::atomic<int> stage{ 0 };
	std::thread worker([&] {
		for (int i = 0; i < 50; i++) {
			made_there.push_back(Memory::alloc_static(40));
		}
		for (void *block : made_here) {
			Memory::free_static(block); // made on the main thread
		}
		stage.store(1);
		while (stage.load() != 2) {
			std::this_thread::yield();
		}
	});
	while (stage.load() != 1) {
		std::this_thread::yield();
	}
	EXPECT_EQ(Memory::get_live_blocks(), before + 50); // the worker still runs
	for (int i = 0; i < 25; i++) {
		Memory::free_static(made_there[i]);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before + 25);
	stage.store(2);
	worker.join();
	EXPECT_EQ(Memory::get_live_blocks(), before + 25); // the worker ended
	for (int i = 25; i < 50; i++) {
		Memory::free_static(made_there[i]);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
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
