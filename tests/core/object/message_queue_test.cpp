// The deferred call queue: capacity and overflow, what a flush runs (work
// pushed during it included), freed targets, nested flushes, and pushes from
// other threads.
#include "tests/core/object/object_test_utils.h"

#include "core/object/message_queue.h"
#include "core/os/memory.h"

#include <atomic>
#include <thread>

namespace {

// Target object for the queue tests. Its bound methods either count their runs or write to the
// shared event log, so a test can tell which queued messages ran and in what order. Some of them
// call back into the queue, which covers pushing and flushing from inside a running flush.
class MQTarget : public Object {
	ZVCLASS(MQTarget, Object);

protected:
	static void _bind_methods() {
		ClassDB::bind_vararg_method<MQTarget>(METHOD_FLAGS_DEFAULT, "record", &MQTarget::record);
		ClassDB::bind_method(ZV_METHOD("noop"), &MQTarget::noop);
		ClassDB::bind_method(ZV_METHOD("requeue"), &MQTarget::requeue);
		ClassDB::bind_method(ZV_METHOD("flood"), &MQTarget::flood);
		ClassDB::bind_method(ZV_METHOD("nested_flush"), &MQTarget::nested_flush);
		ClassDB::bind_method(ZV_METHOD("count"), &MQTarget::count);
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &MQTarget::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &MQTarget::get_value);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
	// Creation and deletion notifications are skipped, so the counter reflects what the queue
	// delivered and freeing a target leaves the log empty. Codes from 1000 up are logged as well:
	// 1001 gives "n:1001", while the bulk test's 7 is just counted.
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POSTINITIALIZE || p_what == NOTIFICATION_PREDELETE) {
			return;
		}
		notifications++;
		if (p_what >= 1000) {
			log_event("n:" + std::to_string(p_what));
		}
	}

public:
	int noops = 0;
	int requeues = 0;
	int notifications = 0;
	int floods = 0;
	Error last_push = OK;
	std::atomic<int> counted{ 0 };

	// Joins the arguments with commas, so the log shows how many arrived and in what order.
	// Arguments 1 and "two" give "record:1,two"; no arguments give "record:".
	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		std::string text = "record:";
		for (int i = 0; i < p_argcount; i++) {
			text += (i ? "," : "") + std::string(p_args[i]->stringify().utf8().get_data());
		}
		log_event(text);
		return Variant();
	}
	void noop() { noops++; }
	// Counts the run before pushing itself again, so the final run, whose push is refused, is
	// included in requeues.
	void requeue() {
		requeues++;
		last_push = MessageQueue::get_singleton()->push_call(get_instance_id(), "requeue");
	}
	// Fills the queue with noop calls until one is refused. floods holds the accepted pushes and
	// last_push keeps the refusal. Called during a flush, the loop ends because space used by
	// messages that already ran is not given back until the flush is over.
	void flood() {
		while ((last_push = MessageQueue::get_singleton()->push_call(get_instance_id(), "noop")) == OK) {
			floods++;
		}
	}
	// Reached through a queued call, so this flush starts while another one is still running.
	void nested_flush() { MessageQueue::get_singleton()->flush(); }
	void count() { counted.fetch_add(1, std::memory_order_relaxed); }
	void set_value(int p_value) { log_event("set:" + std::to_string(p_value)); }
	// Nothing is stored. The getter is here for the property registration, and the tests observe
	// writes through the log entry made by set_value.
	int get_value() const { return 0; }
};

// Queue space is counted in units of one Variant. A notification or a call without arguments takes
// one slot, a set takes two (its header and the value), and each call argument adds one.
constexpr uint32_t SLOT = sizeof(Variant);

// Counts its live instances, so a test sees whether the queue let go of it.
class MQPayload : public Reference {
	ZVCLASS(MQPayload, Reference);

public:
	static int alive;
	MQPayload() { alive++; }
	~MQPayload() { alive--; }
};
int MQPayload::alive = 0;

} // namespace

class MessageQueueTest : public ObjectLeakTest {};

// Runs with a 3 KiB queue in place of the process-wide one: 128 slots, so a
// message can end exactly at the end of the buffer.
class SmallQueueTest : public ObjectLeakTest {
protected:
	// The old queue has to go first, because a second queue is refused while one is registered.
	// The new pointer can be dropped, since the constructor registers the object as the singleton.
	void SetUp() override {
		ObjectLeakTest::SetUp();
		zdelete(MessageQueue::get_singleton());
		(void)znew(MessageQueue(3));
		ASSERT_EQ(MessageQueue::get_singleton()->get_capacity(), 3072u);
	}
	// Puts a queue of the default size back, so that later tests in the same process do not
	// inherit the 3 KiB one.
	void TearDown() override {
		zdelete(MessageQueue::get_singleton());
		(void)znew(MessageQueue);
		ObjectLeakTest::TearDown();
	}
};

// Fills the queue with one-slot messages until a push fails. With the 24-byte slot that the 3 KiB
// tests work out to, 43690 messages take 1048560 bytes and leave 16. The refused push reports one
// error and prints the statistics, and the accepted messages still run afterwards.
TEST_F(MessageQueueTest, DefaultQueueHoldsOneMebibyte) {
	MessageQueue *mq = MessageQueue::get_singleton();
	EXPECT_EQ(mq->get_capacity(), 1048576u);
	MQTarget *t = znew(MQTarget);
	int pushed = 0;
	ErrorCapture errors;
	PrintCapture prints;
	while (mq->push_notification(t, 7) == OK) {
		pushed++;
	}
	EXPECT_EQ(pushed, (int)(1048576 / SLOT)); // The remainder is smaller than a slot.
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Method failed. Returning: ERR_OUT_OF_MEMORY" }));
	std::vector<std::string> expected = {
		"Failed notification: 7 target ID: " + std::to_string(t->get_instance_id()),
		"TOTAL BYTES: " + std::to_string(pushed * SLOT),
		"NULL count: 0",
		"NOTIFY 7: " + std::to_string(pushed),
	};
	EXPECT_EQ(prints.lines, expected);

	t->notifications = 0;
	mq->flush();
	EXPECT_EQ(t->notifications, pushed);
	zdelete(t);
}

// A message must end before the end of the buffer, not on it. 126 notifications take 3024 bytes,
// so a two-slot set would end at 3072 and is refused. One more notification ends at 3048 and fits;
// the call after it would again end at 3072.
TEST_F(SmallQueueTest, MessageEndingExactlyAtTheBufferEndIsRefused) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	for (int i = 0; i < 126; i++) {
		ASSERT_EQ(mq->push_notification(t, 1001), OK);
	}
	ErrorCapture errors;
	PrintCapture prints;
	// 126 slots used: a set (two slots) would end exactly at 3072.
	EXPECT_EQ(mq->push_set(t, "value", 1), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(prints.lines.front(), "Failed set: MQTarget:value target ID: " + std::to_string(t->get_instance_id()));
	EXPECT_EQ(mq->push_notification(t, 1001), OK);
	EXPECT_EQ(mq->push_call(t, "noop"), ERR_OUT_OF_MEMORY);
	// Searched for in the whole output, because the report printed for the refused set comes
	// before this one.
	EXPECT_TRUE(has_line(prints.lines, "Failed method: MQTarget:noop target ID: " + std::to_string(t->get_instance_id())));
	EXPECT_EQ(errors.errors.size(), 2u);
	mq->flush();
	EXPECT_EQ(t->notifications, 127);
	zdelete(t);
}

// Each run appends the next message to the buffer being flushed, and consumed slots are not reused
// meanwhile. Of 128 slots 127 can be filled, so the handler runs 127 times: 126 of its pushes
// succeed and the last is refused.
TEST_F(SmallQueueTest, SelfRequeueingHandlerRunsInTheSameFlushUntilOverflow) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	ASSERT_EQ(mq->push_call(t, "requeue"), OK);
	ErrorCapture errors;
	PrintCapture prints;
	mq->flush();
	EXPECT_EQ(t->requeues, (int)(3072 / SLOT) - 1);
	EXPECT_EQ(t->last_push, ERR_OUT_OF_MEMORY);
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Method failed. Returning: ERR_OUT_OF_MEMORY" }));
	// Everything queued had already run: nothing is left to report.
	std::vector<std::string> expected = {
		"Failed method: MQTarget:requeue target ID: " + std::to_string(t->get_instance_id()),
		"TOTAL BYTES: 3048",
		"NULL count: 0",
	};
	EXPECT_EQ(prints.lines, expected);

	// The queue is usable again after the flush.
	ASSERT_EQ(mq->push_call(t, "noop"), OK);
	mq->flush();
	EXPECT_EQ(t->noops, 1);
	EXPECT_EQ(t->requeues, 127);
	zdelete(t);
}

TEST_F(SmallQueueTest, OverflowDuringFlushReportsOnlyWhatIsStillQueued) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	// Two messages ahead of the flood, so that something has already been consumed when the
	// overflow report is made.
	ASSERT_EQ(mq->push_call(t, "noop"), OK);
	ASSERT_EQ(mq->push_call(t, "noop"), OK);
	ASSERT_EQ(mq->push_call(t, "flood"), OK);
	PrintCapture prints;
	ErrorCapture errors;
	mq->flush();

	// The three consumed messages are not counted; the flood's own are.
	int flooded = (int)((3072 - 3 * SLOT) / SLOT) - 1;
	EXPECT_EQ(t->floods, flooded);
	std::vector<std::string> expected = {
		"Failed method: MQTarget:noop target ID: " + std::to_string(t->get_instance_id()),
		"TOTAL BYTES: " + std::to_string((3 + flooded) * SLOT),
		"NULL count: 0",
		"CALL noop: " + std::to_string(flooded),
	};
	EXPECT_EQ(prints.lines, expected);
	// The two queued at the start plus the 124 pushed by flood: refusing one push does not disturb
	// the messages already accepted.
	EXPECT_EQ(t->noops, 2 + flooded);
	zdelete(t);
}

// A call, a set and a notification take 1 + 2 + 1 slots. The message for the deleted object still
// counts towards the bytes, but is listed under NULL instead of by its kind.
TEST_F(MessageQueueTest, StatisticsCountDeletedTargets) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	MQTarget *gone = znew(MQTarget);
	ASSERT_EQ(mq->push_call(t, "noop"), OK);
	ASSERT_EQ(mq->push_set(t, "value", 1), OK);
	ASSERT_EQ(mq->push_notification(gone, 3), OK);
	zdelete(gone);
	PrintCapture prints;
	mq->statistics();
	std::vector<std::string> expected = {
		"Object was deleted while awaiting a callback",
		"TOTAL BYTES: " + std::to_string(4 * SLOT),
		"NULL count: 1",
		"SET value: 1",
		"CALL noop: 1",
	};
	EXPECT_EQ(prints.lines, expected);
	// statistics leaves the messages in place, so they are drained here while t is still alive.
	mq->flush();
	zdelete(t);
}

// One message of each kind is queued and its target freed before the flush. Any of them would have
// left a log entry had it run.
TEST_F(MessageQueueTest, FreedTargetRunsNothingAndPrintsNothing) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	t->call_deferred("record", 1);
	t->set_deferred("value", 2);
	ASSERT_EQ(mq->push_notification(t, 1005), OK);
	zdelete(t);
	ErrorCapture errors;
	PrintCapture prints;
	mq->flush();
	EXPECT_TRUE(event_log().empty());
	EXPECT_TRUE(errors.errors.empty());
	EXPECT_TRUE(prints.lines.empty());
}

TEST_F(MessageQueueTest, MessagesRunInOrderAndFixedFormsStopAtNil) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	t->call_deferred("record", 1, "two");
	t->set_deferred("value", 5);
	ASSERT_EQ(mq->push_notification(t, 1001), OK);
	// The first argument is nil, which ends the argument list of this form: the 1 behind it is
	// dropped and record runs with no arguments.
	t->call_deferred("record", Variant(), 1);
	ErrorCapture errors;
	t->call_deferred("missing_method");
	mq->flush();
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "record:1,two", "set:5", "n:1001", "record:" }));
	// call_deferred failures are silent.
	EXPECT_TRUE(errors.errors.empty());

	EXPECT_EQ(mq->push_notification(t, -1), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(has_line(errors.errors, "Condition \"p_notification < 0\" is true. Returned: ERR_INVALID_PARAMETER"));
	zdelete(t);
}

// The inner flush reports one error and returns without touching the queue, so the noop behind it
// still runs. The flushing flag must be clear again at the end, or later flushes would be refused
// too.
TEST_F(MessageQueueTest, NestedFlushIsRefusedAndTheOuterFlushGoesOn) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	ASSERT_EQ(mq->push_call(t, "nested_flush"), OK);
	ASSERT_EQ(mq->push_call(t, "noop"), OK);
	ErrorCapture errors;
	mq->flush();
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Condition \"flushing\" is true." }));
	EXPECT_EQ(t->noops, 1);
	EXPECT_FALSE(mq->is_flushing());
	zdelete(t);
}

// A queued call or set owns copies of its arguments: whatever becomes of the
// message (run, skipped for a freed target, dropped with the queue), the
// copies are destroyed, so a String's buffer and a Reference go away.
TEST_F(MessageQueueTest, DeferredArgumentsAreDestroyedWhateverBecomesOfTheMessage) {
	enum Fate {
		RUN,
		TARGET_FREED,
		QUEUE_DESTROYED
	};
	const StringName record = "record", value = "value"; // Interned once, outside the count.
	for (int pass = 0; pass < 2; pass++) { // The first pass warms up the tables that grow once.
		for (Fate fate : { RUN, TARGET_FREED, QUEUE_DESTROYED }) {
			SCOPED_TRACE(fate);
			event_log().clear();
			const uint64_t blocks_before = Memory::get_live_blocks();
			MQTarget *t = znew(MQTarget);
			{
				Ref<MQPayload> payload;
				payload.instance();
				String text = String("a text long enough to live on the heap ") + itos(fate);
				t->call_deferred(record, text, payload);
				ASSERT_EQ(MessageQueue::get_singleton()->push_set(t, value, text), OK);
				ASSERT_EQ(MessageQueue::get_singleton()->push_call(t->get_instance_id(), record, payload, text), OK);
			}
			// The local handles are gone at the end of the block, so the surviving payload is kept
			// alive by the queued copies.
			EXPECT_EQ(MQPayload::alive, 1); // Only the queue holds it now.
			switch (fate) {
				case RUN:
					MessageQueue::get_singleton()->flush();
					EXPECT_EQ(event_log().size(), 3u);
					zdelete(t);
					break;
				case TARGET_FREED:
					zdelete(t);
					// Skipping a message must still destroy its arguments, although the call
					// itself does not take place.
					MessageQueue::get_singleton()->flush();
					EXPECT_TRUE(event_log().empty());
					break;
				case QUEUE_DESTROYED:
					zdelete(t);
					// The three messages are still unread here, so the destructor has to release
					// their arguments. A replacement queue is needed straight away for the next
					// fate.
					zdelete(MessageQueue::get_singleton());
					(void)znew(MessageQueue);
					break;
			}
			EXPECT_EQ(MQPayload::alive, 0);
			if (pass == 1) {
				EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
			}
		}
	}
}

TEST_F(MessageQueueTest, FlushAllocatesNothingPerMessage) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	StringName method = "set_value";
	// A failed ASSERT_EQ returns from this lambda, not from the test around it.
	auto round = [&]() {
		for (int i = 0; i < 1000; i++) {
			ASSERT_EQ(mq->push_call(t->get_instance_id(), method, i), OK);
		}
		mq->flush();
	};
	// Room for far more than the 1000 entries a round logs, so the log itself does not reallocate
	// during the measured round.
	event_log().reserve(4096);
	round();
	event_log().clear();
	uint64_t before = Memory::get_live_blocks();
	round();
	EXPECT_EQ(Memory::get_live_blocks(), before);
	zdelete(t);
}

// Four threads push 5000 calls each while the main thread flushes. All 20000 one-slot messages
// together fit in the default queue even if none were flushed in time, so any failed push is a
// real error and not an overflow.
TEST_F(MessageQueueTest, PushesFromThreadsWhileFlushingLoseNothing) {
	MessageQueue *mq = MessageQueue::get_singleton();
	MQTarget *t = znew(MQTarget);
	const ObjectID id = t->get_instance_id();
	const StringName method = "count";
	constexpr int THREADS = 4;
	constexpr int PUSHES = 5000;
	std::atomic<int> done{ 0 };
	std::atomic<int> failures{ 0 };

	std::vector<std::thread> threads;
	for (int i = 0; i < THREADS; i++) {
		threads.emplace_back([&]() {
			for (int j = 0; j < PUSHES; j++) {
				if (mq->push_call(id, method) != OK) {
					failures++;
				}
			}
			done++;
		});
	}
	while (done.load() < THREADS) {
		mq->flush();
	}
	// done is raised before a thread has finished, so the join is still required.
	for (std::thread &th : threads) {
		th.join();
	}
	// Picks up calls pushed after the loop's last flush had ended but before the final thread
	// raised done.
	mq->flush();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(t->counted.load(), THREADS * PUSHES);
	zdelete(t);
}

// The constructor reports the error and leaves the registered queue alone. The refused object
// still exists and has to be deleted, and its destructor must not unregister the first queue.
TEST_F(MessageQueueTest, SecondQueueIsRefused) {
	MessageQueue *mq = MessageQueue::get_singleton();
	ErrorCapture errors;
	MessageQueue *second = znew(MessageQueue);
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Condition \"singleton != __null\" is true." }));
	EXPECT_EQ(MessageQueue::get_singleton(), mq);
	zdelete(second);
	EXPECT_EQ(MessageQueue::get_singleton(), mq);
}
