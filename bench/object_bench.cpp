// The object model's hot paths: id lookups, signal emission, calls by name
// (dynamic, through a cached bind, unboxed), registered property access and
// the deferred call queue. Each has its plain C++ or standard-library peer
// in the same run.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "bench/bench_names.h"
#include "core/string/string_name.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <shared_mutex>
#include <thread>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace {

class BenchObject : public Object {
	ZVCLASS(BenchObject, Object);

protected:
	static void _bind_methods() {
		const StringName &cls = get_class_static_name();
		ClassDB::add_signal(cls, MethodInfo("fired"));
		ClassDB::bind_method(ZV_METHOD("on_fired"), &BenchObject::on_fired);
		ClassDB::bind_method(ZV_METHOD("add", "amount"), &BenchObject::add);
		ClassDB::bind_method(ZV_METHOD("take", "other"), &BenchObject::take);
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &BenchObject::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &BenchObject::get_value);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}

public:
	int64_t total = 0;
	int value = 0;

	void on_fired() { total++; }
	void take(BenchObject *p_other) { total += p_other != nullptr; }
	virtual void add(int p_amount) { total += p_amount; }
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
};

// Brings the core classes up for one benchmark unless they are up already,
// and takes down only what it brought up.
class CoreScope {
	bool owns_core = false;
	bool owns_queue = false;

public:
	CoreScope() {
		owns_core = bench_core_setup();
		ClassDB::register_class<BenchObject>();
		if (!MessageQueue::get_singleton()) {
			(void)znew(MessageQueue);
			owns_queue = true;
		}
	}
	~CoreScope() {
		if (owns_queue) {
			zdelete(MessageQueue::get_singleton());
		}
		if (owns_core) {
			unregister_core_types();
		}
	}
};

void BM_ObjectDB_GetInstance(benchmark::State &state) {
	// Declared first so it is destroyed last: locals such as StringName and Variant are gone
	// before the core is taken down.
	CoreScope core;
	std::vector<Object *> objects;
	std::vector<ObjectID> ids;
	for (int i = 0; i < 1024; i++) {
		objects.push_back(znew(Object));
		ids.push_back(objects.back()->get_instance_id());
	}
	size_t i = 0;
	for (auto _ : state) {
		// The mask wraps the index without a division: 1023 is followed by 1024 & 1023 = 0. It
		// works because the id count is a power of two, so both must change together.
		benchmark::DoNotOptimize(ObjectDB::get_instance(ids[i++ & 1023]));
	}
	state.SetItemsProcessed(state.iterations());
	for (Object *o : objects) {
		zdelete(o);
	}
}
BENCHMARK(BM_ObjectDB_GetInstance);

// A plain (not reference-counted) object read back through a Variant: the
// value checks the id against the object database on every read.
void BM_VariantPlainObjectRead(benchmark::State &state) {
	CoreScope core;
	std::vector<Object *> objects;
	std::vector<Variant> values;
	for (int i = 0; i < 1024; i++) {
		objects.push_back(znew(Object));
		values.push_back(Variant(objects.back()));
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(values[i++ & 1023].operator Object *());
	}
	state.SetItemsProcessed(state.iterations());
	values.clear();
	for (Object *o : objects) {
		zdelete(o);
	}
}
BENCHMARK(BM_VariantPlainObjectRead);

// The same lookups while another thread keeps creating and freeing objects.
void BM_ObjectDB_GetInstanceWhileAnotherThreadChurns(benchmark::State &state) {
	CoreScope core;
	std::vector<Object *> objects;
	std::vector<ObjectID> ids;
	for (int i = 0; i < 1024; i++) {
		objects.push_back(znew(Object));
		ids.push_back(objects.back()->get_instance_id());
	}
	std::atomic<bool> stop{ false };
	std::thread churn([&stop]() {
		while (!stop.load(std::memory_order_relaxed)) {
			zdelete(znew(Object));
		}
	});
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ObjectDB::get_instance(ids[i++ & 1023]));
	}
	stop = true;
	churn.join();
	state.SetItemsProcessed(state.iterations());
	for (Object *o : objects) {
		zdelete(o);
	}
}
BENCHMARK(BM_ObjectDB_GetInstanceWhileAnotherThreadChurns);

// Creating and freeing a plain object; reports the heap blocks it holds.
void BM_ObjectCreateFree(benchmark::State &state) {
	CoreScope core;
	uint64_t blocks0 = Memory::get_live_blocks();
	Object *probe = znew(Object);
	state.counters["blocks_per_object"] = (double)(Memory::get_live_blocks() - blocks0);
	zdelete(probe);
	for (auto _ : state) {
		zdelete(znew(Object));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectCreateFree);

// Peer: an unordered_map behind a shared mutex.
void BM_StdMapLookupUnderSharedLock(benchmark::State &state) {
	std::unordered_map<uint64_t, void *> map;
	std::shared_mutex mutex;
	std::vector<uint64_t> ids;
	for (uint64_t i = 0; i < 1024; i++) {
		// The stored pointer is only a filler; the loop never dereferences it. Keys run from 1000
		// to 2023.
		map[i + 1000] = &map;
		ids.push_back(i + 1000);
	}
	size_t i = 0;
	for (auto _ : state) {
		// Taken inside the loop so that each lookup pays for one lock and one unlock.
		std::shared_lock lock(mutex);
		benchmark::DoNotOptimize(map.find(ids[i++ & 1023]));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapLookupUnderSharedLock);

void BM_EmitSignal(benchmark::State &state) {
	CoreScope core;
	BenchObject *source = znew(BenchObject);
	std::vector<BenchObject *> targets;
	// The benchmark argument is the number of connected targets.
	for (int i = 0; i < state.range(0); i++) {
		targets.push_back(znew(BenchObject));
		(void)source->connect("fired", targets.back(), "on_fired");
	}
	// Built once outside the loop, so creating the name from text is not timed.
	StringName signal = "fired";
	for (auto _ : state) {
		benchmark::DoNotOptimize(source->emit_signal(signal, nullptr, 0));
	}
	// One item is one emission, whatever the number of targets: with 10 targets, an item covers 10
	// handler calls.
	state.SetItemsProcessed(state.iterations());
	for (BenchObject *t : targets) {
		zdelete(t);
	}
	zdelete(source);
}
BENCHMARK(BM_EmitSignal)->Arg(1)->Arg(10);

// Peer: a vector of std::function handlers.
void BM_StdFunctionListInvoke(benchmark::State &state) {
	int64_t total = 0;
	std::vector<std::function<void()>> handlers;
	for (int i = 0; i < state.range(0); i++) {
		handlers.push_back([&total]() { total++; });
	}
	for (auto _ : state) {
		for (const std::function<void()> &h : handlers) {
			h();
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdFunctionListInvoke)->Arg(1)->Arg(10);

void BM_CallByName_ObjectCall(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	StringName method = "add";
	Variant arg = 1;
	const Variant *args[1] = { &arg };
	Variant::CallError ce;
	for (auto _ : state) {
		benchmark::DoNotOptimize(obj->call(method, args, 1, ce));
	}
	state.SetItemsProcessed(state.iterations());
	zdelete(obj);
}
BENCHMARK(BM_CallByName_ObjectCall);

void BM_Call_CachedMethodBind(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	// Looked up once before timing, so the loop leaves out the search by name but still passes
	// Variant arguments.
	MethodBind *mb = ClassDB::get_method("BenchObject", "add");
	Variant arg = 1;
	const Variant *args[1] = { &arg };
	Variant::CallError ce;
	for (auto _ : state) {
		benchmark::DoNotOptimize(mb->call(obj, args, 1, ce));
	}
	state.SetItemsProcessed(state.iterations());
	zdelete(obj);
}
BENCHMARK(BM_Call_CachedMethodBind);

// A native call whose argument is an object of a derived class: the bind
// checks the argument's class before the call.
void BM_Call_CachedMethodBindObjectArgument(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	MethodBind *mb = ClassDB::get_method("BenchObject", "take");
	Variant arg = obj;
	const Variant *args[1] = { &arg };
	Variant::CallError ce;
	for (auto _ : state) {
		benchmark::DoNotOptimize(mb->call(obj, args, 1, ce));
	}
	state.SetItemsProcessed(state.iterations());
	zdelete(obj);
}
BENCHMARK(BM_Call_CachedMethodBindObjectArgument);

void BM_Call_Ptrcall(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	MethodBind *mb = ClassDB::get_method("BenchObject", "add");
	int amount = 1;
	// Arguments are raw addresses with no type tag, so the pointee must be exactly the int that
	// add() takes. The return slot is null because add() returns void.
	const void *args[1] = { &amount };
	for (auto _ : state) {
		mb->ptrcall(obj, args, nullptr);
	}
	benchmark::DoNotOptimize(obj->total);
	state.SetItemsProcessed(state.iterations());
	zdelete(obj);
}
BENCHMARK(BM_Call_Ptrcall);

// Peer: the same member called through a virtual C++ call.
void BM_Call_DirectVirtual(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	// The pointer itself is volatile, so it is reloaded on each pass and the compiler cannot
	// assume the object's type and turn the virtual call into a direct or inlined one.
	BenchObject *volatile target = obj;
	for (auto _ : state) {
		target->add(1);
	}
	benchmark::DoNotOptimize(obj->total);
	state.SetItemsProcessed(state.iterations());
	zdelete(obj);
}
BENCHMARK(BM_Call_DirectVirtual);

void BM_Object_SetGetRegisteredProperty(benchmark::State &state) {
	CoreScope core;
	BenchObject *obj = znew(BenchObject);
	StringName prop = "value";
	Variant v = 7;
	for (auto _ : state) {
		obj->set(prop, v);
		benchmark::DoNotOptimize(obj->get(prop));
	}
	// Each pass does one set and one get, hence two items.
	state.SetItemsProcessed(state.iterations() * 2);
	zdelete(obj);
}
BENCHMARK(BM_Object_SetGetRegisteredProperty);

// 100k deferred calls pushed, then one flush; items are messages. The live
// block count must not change: messages are built in the preallocated buffer.
void BM_MessageQueue_PushFlush100k(benchmark::State &state) {
	CoreScope core;
	MessageQueue *mq = MessageQueue::get_singleton();
	BenchObject *obj = znew(BenchObject);
	ObjectID id = obj->get_instance_id();
	StringName method = "add";
	Variant arg = 1;
	const Variant *args[1] = { &arg };
	constexpr int MESSAGES = 100000;
	// 100k calls of two slots each need about 4.6 MiB.
	bool swapped = mq->get_capacity() < (uint32_t)MESSAGES * 2 * sizeof(Variant) + 1;
	// The old queue is deleted before the larger one is created, so two never exist at once. The
	// local pointer must be refreshed as well.
	if (swapped) {
		zdelete(mq);
		mq = znew(MessageQueue(8192));
	}
	int64_t block_delta = 0;
	for (auto _ : state) {
		uint64_t before = Memory::get_live_blocks();
		for (int i = 0; i < MESSAGES; i++) {
			(void)mq->push_call(id, method, args, 1);
		}
		// Flushing within each iteration empties the buffer, which is sized for one batch and not
		// for several.
		mq->flush();
		// Both counts are made signed before subtracting, so a drop from 500 to 498 adds -2
		// instead of wrapping. The sum covers all iterations.
		block_delta += (int64_t)Memory::get_live_blocks() - (int64_t)before;
	}
	state.SetItemsProcessed(state.iterations() * MESSAGES);
	state.counters["live_block_delta"] = (double)block_delta;
	// Puts a default queue back, since the scope's destructor, or whoever owned the queue before,
	// expects the singleton to exist.
	if (swapped) {
		zdelete(mq);
		(void)znew(MessageQueue);
	}
	zdelete(obj);
}
BENCHMARK(BM_MessageQueue_PushFlush100k)->Unit(benchmark::kMillisecond);

// Peer: std::function closures in a reserved vector, then run.
void BM_StdFunctionQueue100k(benchmark::State &state) {
	int64_t total = 0;
	std::vector<std::function<void()>> queue;
	// Reserved before timing, and clear() keeps the capacity, so the vector never regrows during
	// the loop.
	queue.reserve(100000);
	for (auto _ : state) {
		for (int i = 0; i < 100000; i++) {
			queue.emplace_back([&total]() { total++; });
		}
		for (const std::function<void()> &f : queue) {
			f();
		}
		queue.clear();
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_StdFunctionQueue100k)->Unit(benchmark::kMillisecond);

} // namespace
