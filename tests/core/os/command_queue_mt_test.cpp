// The command queue: many producers, one consumer, a small ring buffer that
// fills up and wraps with commands of different sizes.
#include "core/os/command_queue_mt.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CommandQueueMTTest, EveryProducersCommandsRunOnceInOrderThroughAFullWrappingBuffer) {
	CommandQueueMT queue(1); // Raised to its smallest size: it fills and wraps often.
	const int producers = 4, per_producer = 4000;
	std::vector<int> next(producers, 0); // Touched by the consumer only.
	int out_of_order = 0;
	std::atomic<bool> done{ false };
	std::thread consumer([&]() {
		while (!done.load() || queue.flush_one()) {
			queue.flush_one();
		}
	});
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&, p]() {
			for (int i = 0; i < per_producer; i++) {
				auto check = [&, p, i]() {
					out_of_order += next[p] != i;
					next[p] = i + 1;
				};
				if (i % 3 == 0) { // A larger command, so entries differ in size.
					std::array<char, 200> pad{};
					pad[0] = (char)i;
					queue.push([check, pad]() { check(); (void)pad; });
				} else if (i % 500 == 0) {
					queue.push_and_sync(check);
				} else {
					queue.push(check);
				}
			}
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	done.store(true);
	consumer.join();
	EXPECT_EQ(out_of_order, 0);
	for (int p = 0; p < producers; p++) {
		EXPECT_EQ(next[p], per_producer);
	}
}

TEST(CommandQueueMTTest, ASyncedCommandHasRunWithEverythingBeforeIt) {
	CommandQueueMT queue(64 * 1024);
	int value = 0;
	std::thread consumer([&]() {
		for (int i = 0; i < 101; i++) {
			queue.wait_and_flush_one();
		}
	});
	for (int i = 0; i < 100; i++) {
		queue.push([&value]() { value++; });
	}
	int seen = -1;
	queue.push_and_sync([&]() { seen = value; });
	EXPECT_EQ(seen, 100);
	consumer.join();
	EXPECT_FALSE(queue.flush_one());
}

} // namespace
