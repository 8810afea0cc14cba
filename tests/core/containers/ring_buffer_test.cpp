// RingBuffer: wrap-around of reads, writes, peeks and searches, and resizing
// with unread data.
#include "core/containers/ring_buffer.h"
#include "tests/core/containers/container_test_utils.h"

#include <vector>

using namespace container_test;

namespace {

// Consumes everything unread. The output is sized from data_left() beforehand, so a short read
// shows up as a mismatch.
std::vector<int> drain(RingBuffer<int> &p_rb) {
	std::vector<int> out(p_rb.data_left());
	int n = p_rb.read(out.data(), (int)out.size());
	EXPECT_EQ(n, (int)out.size());
	return out;
}

} // namespace

TEST(RingBufferTest, WrapsAroundWithTheWholeCapacityUsable) {
	// The constructor takes a power of two: 3 gives 2 to the 3rd, or 8 slots.
	RingBuffer<int> rb(3); // 8 slots
	EXPECT_EQ(rb.size(), 8);
	int in[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
	EXPECT_EQ(rb.write(in, 5), 5);
	int out[8];
	EXPECT_EQ(rb.read(out, 3), 3);
	EXPECT_EQ(rb.data_left(), 2);
	// 6 more: the write crosses the end of the storage and fills every slot.
	EXPECT_EQ(rb.write(in + 5, 6), 6);
	EXPECT_EQ(rb.data_left(), 8);
	EXPECT_EQ(rb.space_left(), 0);
	// The array form of write returns how many items fitted, here none. The single-item form below
	// returns an error code instead.
	EXPECT_EQ(rb.write(in, 1), 0);
	ErrorCounter errors;
	EXPECT_EQ(rb.write(99), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(errors.count, 1);

	// Peeks across the wrap do not consume.
	int peek[8] = {};
	// The offset counts from the oldest unread item. The buffer holds 4 to 11, so offset 2 starts
	// at 6.
	EXPECT_EQ(rb.copy(peek, 2, 4), 4);
	EXPECT_EQ(std::vector<int>(peek, peek + 4), (std::vector<int>{ 6, 7, 8, 9 }));
	EXPECT_EQ(rb.copy(peek, 6, 10), 2); // clamped to what is there
	EXPECT_EQ(rb.copy(peek, 8, 1), 0);
	// With false as the last argument the items stay unread, so drain() further down still gets
	// all eight.
	EXPECT_EQ(rb.read(peek, 3, false), 3);
	EXPECT_EQ(peek[0], 4);
	// find() also returns an offset from the oldest unread item: 9 is five places after 4.
	EXPECT_EQ(rb.find(9, 0, 8), 5);
	EXPECT_EQ(rb.find(9, 6, 8), -1); // starts past it
	EXPECT_EQ(rb.find(9, 0, 5), -1); // window ends before it
	// The huge count must be cut to the unread data without overflowing when it is combined with
	// the offset.
	EXPECT_EQ(rb.find(4, 0, 0x7fffffff), 0);

	EXPECT_EQ(drain(rb), (std::vector<int>{ 4, 5, 6, 7, 8, 9, 10, 11 }));
	EXPECT_EQ(rb.read(out, 1), 0);
	EXPECT_EQ(rb.read(), 0); // empty: reported, default value
}

TEST(RingBufferTest, AdvanceReadAndDecreaseWriteAreClamped) {
	RingBuffer<int> rb(2);
	for (int v : { 1, 2, 3 }) {
		ASSERT_EQ(rb.write(v), OK);
	}
	EXPECT_EQ(rb.advance_read(1), 1);
	// Takes back the newest item, the 3. The 1 was skipped from the other end, so only 2 is left.
	EXPECT_EQ(rb.decrease_write(1), 1);
	EXPECT_EQ(drain(rb), (std::vector<int>{ 2 }));
	ASSERT_EQ(rb.write(5), OK);
	EXPECT_EQ(rb.advance_read(10), 1);
	EXPECT_EQ(rb.decrease_write(10), 0);
	EXPECT_EQ(rb.data_left(), 0);
	EXPECT_EQ(rb.space_left(), 4);

	// Six calls with a negative count or offset follow; each reports one error and does nothing.
	ErrorCounter errors;
	int buf[2];
	EXPECT_EQ(rb.write(buf, -1), 0);
	EXPECT_EQ(rb.read(buf, -1), 0);
	EXPECT_EQ(rb.copy(buf, -1, 1), 0);
	EXPECT_EQ(rb.find(0, -1, 1), -1);
	EXPECT_EQ(rb.advance_read(-1), 0);
	EXPECT_EQ(rb.decrease_write(-1), 0);
	EXPECT_EQ(errors.count, 6);
}

TEST(RingBufferTest, ResizeKeepsUnreadDataInOrder) {
	LeakCheck leaks;
	RingBuffer<Tracked> rb(2);
	Tracked vals[4] = { 1, 2, 3, 4 };
	Tracked out[4];
	rb.write(vals, 4);
	rb.read(out, 3);
	rb.write(vals, 2); // now holds 4, 1, 2 across the wrap
	// The unread items are split across the end of the old storage, so a larger buffer needs them
	// joined up again as 4, 1, 2.
	ASSERT_EQ(rb.resize(4), OK);
	EXPECT_EQ(rb.size(), 16);
	EXPECT_EQ(rb.data_left(), 3);
	ErrorCounter errors;
	EXPECT_EQ(rb.resize(1), ERR_INVALID_PARAMETER); // 2 slots < 3 unread
	EXPECT_EQ(rb.resize(-1), ERR_INVALID_PARAMETER);
	// 2 to the 31st slots is more than a signed 32-bit int can count.
	EXPECT_EQ(rb.resize(31), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.count, 3);
	RingBuffer<Tracked> copy(rb);
	// Shrinking to 4 slots is allowed because only 3 items are unread.
	ASSERT_EQ(rb.resize(2), OK);
	EXPECT_EQ(rb.read(out, 4), 3);
	EXPECT_EQ(out[0].value, 4);
	EXPECT_EQ(out[1].value, 1);
	EXPECT_EQ(out[2].value, 2);
	// The copy has its own read position, so emptying rb has not consumed anything here.
	EXPECT_EQ(copy.data_left(), 3);
	EXPECT_EQ(copy.read().value, 4);

	// Without a size there are no slots at all, and a write accepts nothing.
	RingBuffer<int> none;
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(none.space_left(), 0);
	int one = 1;
	EXPECT_EQ(none.write(&one, 1), 0);
}
