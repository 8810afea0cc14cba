// PoolVector: copy-on-write sharing, the Read/Write lock objects, the pool
// record table and its limits.
#include "core/containers/pool_vector.h"
#include "core/string/string.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

PoolVector<int> ints(std::initializer_list<int> p_values) {
	PoolVector<int> p;
	for (int v : p_values) {
		p.push_back(v);
	}
	return p;
}

// Reads through a single Read lock, which is held until the function returns and covers the whole
// loop.
std::vector<int> contents(const PoolVector<int> &p_pool) {
	std::vector<int> out;
	PoolVector<int>::Read r = p_pool.read();
	for (int i = 0; i < r.size(); i++) {
		out.push_back(r[i]);
	}
	return out;
}

TEST(PoolVectorTest, CopiesShareUntilWritten) {
	// Both counters are global, so the test compares with their starting values instead of
	// assuming zero.
	uint32_t records = MemoryPool::get_allocs_used();
	uint64_t blocks = Memory::get_live_blocks();
	{
		PoolVector<int> a = ints({ 1, 2, 3 });
		PoolVector<int> b = a;
		EXPECT_TRUE(a.is_same_buffer(b));
		// Two vectors on one buffer take up one record. The write below gives b a buffer and a
		// record of its own.
		EXPECT_EQ(MemoryPool::get_allocs_used(), records + 1);
		b.set(0, 9);
		EXPECT_FALSE(a.is_same_buffer(b));
		EXPECT_EQ(MemoryPool::get_allocs_used(), records + 2);
		EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
		EXPECT_EQ(contents(b), (std::vector<int>{ 9, 2, 3 }));

		PoolVector<int> c = a;
		{
			PoolVector<int>::Write w = c.write(); // Makes c private first.
			w[1] = 7;
		}
		EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
		EXPECT_EQ(contents(c), (std::vector<int>{ 1, 7, 3 }));
	}
	// All vectors and locks are gone by now, so every record and memory block must have been given
	// back.
	EXPECT_EQ(MemoryPool::get_allocs_used(), records);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(PoolVectorTest, LocksSeeTheirBufferAndKeepItAlive) {
	uint32_t records = MemoryPool::get_allocs_used();
	uint64_t blocks = Memory::get_live_blocks();
	{
		PoolVector<int> a = ints({ 1, 2 });
		// A Read lock does not count as a second owner. If it did, the set() below would copy the
		// buffer and r would go on seeing 1.
		PoolVector<int>::Read r = a.read();
		a.set(0, 5); // Sole owner: written in place, the reader sees it.
		EXPECT_EQ(r[0], 5);

		PoolVector<String> s;
		s.push_back("kept");
		PoolVector<String>::Read sr = s.read();
		s = PoolVector<String>(); // The lock still holds the buffer.
		ASSERT_EQ(sr.size(), 1);
		EXPECT_EQ(sr[0], String("kept"));
		// Releasing by hand drops the last hold on the old buffer, and the lock then reports size
		// 0.
		sr.release();
		EXPECT_EQ(sr.size(), 0);
	}
	EXPECT_EQ(MemoryPool::get_allocs_used(), records);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(PoolVectorTest, ResizeWhileLockedIsRefused) {
	PoolVector<int> a = ints({ 1, 2, 3 });
	// While this lock is held the buffer may not move or change length, because w points straight
	// into it.
	PoolVector<int>::Write w = a.write();
	ErrorCapture errors;
	EXPECT_EQ(a.resize(10), ERR_LOCKED);
	EXPECT_TRUE(a.push_back(4)); // Failure.
	// remove() returns nothing, so its refusal shows only in the unchanged size and in the third
	// recorded error.
	a.remove(0);
	EXPECT_EQ(a.size(), 3);
	EXPECT_EQ(errors.errors.size(), 3u);
	w[2] = 30; // The pointer the lock gave out is still the buffer.
	w.release();
	EXPECT_EQ(a.resize(4), OK);
	// The slot added by the resize reads as 0.
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 30, 0 }));
}

TEST(PoolVectorTest, Editing) {
	PoolVector<int> a = ints({ 1, 2, 3 });
	EXPECT_EQ(a.insert(0, 0), OK);
	// Index 4 equals the current size, so this insert appends. The vector is then 0, 1, 2, 3, 4
	// and remove(2) takes out the 2.
	EXPECT_EQ(a.insert(4, 4), OK);
	a.remove(2);
	EXPECT_EQ(contents(a), (std::vector<int>{ 0, 1, 3, 4 }));
	a.invert();
	EXPECT_EQ(contents(a), (std::vector<int>{ 4, 3, 1, 0 }));
	a.append_array(a); // Appending itself reads the old contents.
	EXPECT_EQ(contents(a), (std::vector<int>{ 4, 3, 1, 0, 4, 3, 1, 0 }));
	EXPECT_EQ(a.find(1), 2);
	// The second argument is the index to start from, so the 1 at index 2 is skipped and the one
	// at index 6 is found.
	EXPECT_EQ(a.find(1, 3), 6);
	EXPECT_TRUE(a.has(0));
	EXPECT_FALSE(a.has(9));
	// Both ends are inclusive: indices 1 to 3 hold 3, 1, 0.
	EXPECT_EQ(contents(a.subarray(1, 3)), (std::vector<int>{ 3, 1, 0 }));
	// Negative indices count from the end. With 8 elements, -2 and -1 mean indices 6 and 7.
	EXPECT_EQ(contents(a.subarray(-2, -1)), (std::vector<int>{ 1, 0 }));
	a.fill(7);
	EXPECT_EQ(contents(a), std::vector<int>(8, 7));

	Vector<int> v = a.to_vector();
	EXPECT_EQ(v.size(), 8);
	EXPECT_EQ(contents(PoolVector<int>::from_vector(Vector<int>{ 5, 6 })), (std::vector<int>{ 5, 6 }));
	a.clear();
	EXPECT_TRUE(a.empty());
}

TEST(PoolVectorTest, BadIndicesAndSizesAreRefused) {
	PoolVector<int> a = ints({ 1 });
	// Taken once a has its buffer, so any block that a refused call leaves behind would show up.
	uint64_t blocks = Memory::get_live_blocks();
	ErrorCapture errors;
	// An index outside the vector reports an error and yields a default value; it does not end the
	// process.
	EXPECT_EQ(a.get(1), 0);
	a.set(-1, 5);
	EXPECT_EQ(a.insert(3, 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(a.subarray(0, 5).size(), 0);
	EXPECT_EQ(a.resize(-1), ERR_INVALID_PARAMETER);
	// A size from a corrupt length field allocates nothing.
	EXPECT_EQ(a.resize(0x7FFFFFFF), ERR_OUT_OF_MEMORY);
	// One error from each of the six refused calls, including set(), which has no result to check.
	EXPECT_EQ(errors.errors.size(), 6u);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1 }));
}

TEST(PoolVectorTest, NonTrivialElementsSurviveGrowth) {
	uint64_t blocks = Memory::get_live_blocks();
	{
		PoolVector<String> s;
		for (int i = 0; i < 100; i++) {
			s.push_back(itos(i));
		}
		PoolVector<String> shared = s;
		// The buffer is shared here, so removing has to copy the strings first, and shared keeps
		// its "0".
		s.remove(0);
		ASSERT_EQ(s.insert(50, "mid"), OK);
		EXPECT_EQ(s.size(), 100);
		EXPECT_EQ(s[0], String("1"));
		// After the removal, index i holds the number i + 1. The insert at 50 therefore lands
		// between "50" and "51".
		EXPECT_EQ(s[50], String("mid"));
		EXPECT_EQ(shared[0], String("0"));
		EXPECT_EQ(s.resize(10), OK);
		EXPECT_EQ(s[9], String("10"));
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(PoolVectorTest, TableExhaustionFailsCleanly) {
	uint32_t used = MemoryPool::get_allocs_used();
	uint32_t free_records = MemoryPool::ALLOCS_MAX - used;
	{
		PoolVector<uint8_t> shared;
		shared.push_back(1);
		PoolVector<uint8_t> holder = shared;
		// shared and holder use one record between them, so free_records - 1 further vectors fill
		// the table exactly.
		std::vector<PoolVector<uint8_t>> all(free_records - 1);
		for (PoolVector<uint8_t> &p : all) {
			ASSERT_FALSE(p.push_back(1));
		}
		EXPECT_EQ(MemoryPool::get_allocs_used(), MemoryPool::ALLOCS_MAX);

		ErrorCapture errors;
		PoolVector<uint8_t> extra;
		EXPECT_TRUE(extra.push_back(1));
		// A shared buffer cannot be made private: writes do nothing.
		holder.set(0, 2);
		EXPECT_EQ(shared[0], 1);
		EXPECT_EQ(holder[0], 1);
		// The write lock also needs a private buffer. Without a free record it comes back empty,
		// so its size must be checked before indexing.
		PoolVector<uint8_t>::Write w = holder.write();
		EXPECT_EQ(w.size(), 0);
		// One error each from the failed push_back, set and write.
		EXPECT_EQ(errors.errors.size(), 3u);
		EXPECT_EQ(errors.errors[0], "Parameter \"pool_free_list\" is null.");
	}
	EXPECT_EQ(MemoryPool::get_allocs_used(), used);
}

TEST(PoolVectorTest, CopiesFromSeveralThreads) {
	uint32_t records = MemoryPool::get_allocs_used();
	{
		PoolVector<int> shared = ints({ 1, 2, 3 });
		std::vector<std::thread> threads;
		for (int t = 0; t < 4; t++) {
			threads.emplace_back([&shared]() {
				for (int i = 0; i < 20000; i++) {
					// Each pass takes and drops a share of the same buffer, 80000 times across
					// four threads. A count that was not updated atomically could free the buffer
					// early or never.
					PoolVector<int> copy = shared;
					PoolVector<int>::Read r = copy.read();
					if (r[2] != 3) {
						ADD_FAILURE();
						return;
					}
				}
			});
		}
		for (std::thread &t : threads) {
			// The threads refer to shared by reference, so all must finish before it goes out of
			// scope.
			t.join();
		}
		EXPECT_EQ(MemoryPool::get_allocs_used(), records + 1);
	}
	EXPECT_EQ(MemoryPool::get_allocs_used(), records);
}

} // namespace
