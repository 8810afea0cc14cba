// Objects: ids, the set/get order, property lists, notifications through the
// class chain, calls, deletion, metadata, references and weak handles.
#include "tests/core/object/object_test_utils.h"

#include "core/config/engine.h"
#include "core/object/func_ref.h"
#include "core/os/memory.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Root of the test chain. It has two registered properties, value and pos, and one unregistered
// name, dyn, served by the _set and _get hooks, so the tests can tell the two lookup routes apart.
class OTBase : public Object {
	ZVCLASS(OTBase, Object);

	int value = 0;
	Variant dyn;

protected:
	// The order of registration shows up in the property list: value comes before pos.
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_value", "value"), &OTBase::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &OTBase::get_value);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ClassDB::bind_method(ZV_METHOD("set_pos", "pos"), &OTBase::set_pos);
		ClassDB::bind_method(ZV_METHOD("get_pos"), &OTBase::get_pos);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::VECTOR2, "pos"), "set_pos", "get_pos");
		// OTDerived binds another function under this same name, which lets the tests see
		// shadowing in a plain call and both versions in a multilevel one.
		ClassDB::bind_method(ZV_METHOD("hook"), &OTBase::hook);
	}
	// Creation and deletion are logged too, as "base:0" and "base:1", so tests clear the log
	// before the part they check.
	void _notification(int p_what) { log_event("base:" + std::to_string(p_what)); }
	// Logs just the names it accepts. Returning false hands the name on to the next step of the
	// lookup.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == "dyn") {
			dyn = p_value;
			log_event("base_set");
			return true;
		}
		return false;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (p_name == "dyn") {
			r_ret = dyn;
			return true;
		}
		return false;
	}
	// Without this entry dyn would be readable and writable but missing from the property list.
	void _get_property_list(List<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::NIL, "dyn")); }

public:
	Vector2 pos;
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_pos(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_pos() const { return pos; }
	void hook() { log_event("hook:base"); }
};

// Defines no hooks of its own: it must add no step to any chain walk.
class OTMiddle : public OTBase {
	ZVCLASS(OTMiddle, OTBase);
};

// Most derived class of the chain. It shadows hook, logs each _set without accepting it, and keeps
// values stored under integer keys.
class OTDerived : public OTMiddle {
	ZVCLASS(OTDerived, OTMiddle);

	Dictionary by_key;

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("hook"), &OTDerived::hook_derived);
	}
	void _notification(int p_what) { log_event("derived:" + std::to_string(p_what)); }
	// Refuses every name but leaves a log entry, which proves that the derived hook is asked
	// before the base one.
	bool _set(const StringName &p_name, const Variant &p_value) {
		log_event("derived_set");
		return false;
	}
	// Accepts integer keys alone. A string name that nobody handled therefore still fails here
	// instead of being stored silently.
	bool _setvar(const Variant &p_key, const Variant &p_value) override {
		if (p_key.get_type() != Variant::INT) {
			return false;
		}
		by_key[p_key] = p_value;
		return true;
	}
	// On an unknown key r_value is left untouched and false is returned.
	bool _getvar(const Variant &p_key, Variant &r_value) const override {
		const Variant *v = by_key.getptr(p_key);
		if (v) {
			r_value = *v;
		}
		return v != nullptr;
	}

public:
	void hook_derived() { log_event("hook:derived"); }
};

// A NOTIFICATION_PREDELETE handler may keep the object.
class OTKeeper : public Object {
	ZVCLASS(OTKeeper, Object);

protected:
	// cancel_free is called from inside the pre-delete notification, before the object is torn
	// down.
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE && keep) {
			cancel_free();
		}
	}

public:
	// Must be cleared before the final delete, or the object stays alive.
	bool keep = true;
};

// Builds a script whose instance answers for the property names in p_members. p_method is the
// single call it takes over from the native class, as "hook" does in the call test.
Ref<ObjectTestScript> make_script(const Vector<String> &p_members, const StringName &p_method = StringName()) {
	Ref<ObjectTestScript> s;
	s.instance();
	s->member_names = p_members;
	s->method = p_method;
	return s;
}

} // namespace

class ObjectTest : public ObjectLeakTest {};

// If a has id 10 and b has 11, the object made after a is freed gets 12, not 10. An old id
// therefore cannot come to mean a different object.
TEST_F(ObjectTest, IdsAreConsecutiveAndNeverReused) {
	Object *a = znew(Object);
	Object *b = znew(Object);
	ObjectID ida = a->get_instance_id();
	ObjectID idb = b->get_instance_id();
	EXPECT_GT(ida, 0u);
	EXPECT_EQ(idb, ida + 1);
	EXPECT_EQ(ObjectDB::get_instance(ida), a);
	EXPECT_TRUE(ObjectDB::instance_validate(b));

	zdelete(a);
	EXPECT_EQ(ObjectDB::get_instance(ida), nullptr);
	Object *c = znew(Object);
	EXPECT_EQ(c->get_instance_id(), idb + 1);
	zdelete(b);
	zdelete(c);
}

// A server makes and frees objects all day: the object table must not grow
// with the number of objects ever made, only with those alive.
TEST_F(ObjectTest, MakingAndFreeingObjectsKeepsTheHeapFlat) {
	Object *keep = znew(Object);
	// Brings the allocator and the object table to their working size before the baseline is
	// taken.
	for (int i = 0; i < 1000; i++) {
		zdelete(znew(Object));
	}
	const size_t before = mallinfo2().uordblks;
	for (int i = 0; i < 200000; i++) {
		zdelete(znew(Object));
	}
	const size_t after = mallinfo2().uordblks;
	// The sizes are unsigned, so a heap that shrank counts as zero growth instead of wrapping
	// round to a huge number. The limit is 262144 bytes; keeping as little as two bytes for each
	// of the 200000 objects would exceed it.
	EXPECT_LT(after > before ? after - before : 0, (size_t)(256 << 10));
	EXPECT_EQ(ObjectDB::get_instance(keep->get_instance_id()), keep);
	zdelete(keep);
}

// Class names, is_class and cast_to are checked both up the chain and against a class outside it.
// The text form combines class and id, so an object with id 42 reads "[OTDerived:42]".
TEST_F(ObjectTest, ClassNameChainAndCast) {
	OTDerived *d = znew(OTDerived);
	EXPECT_EQ(d->get_class(), "OTDerived");
	EXPECT_TRUE(d->get_class_name() == StringName("OTDerived"));
	EXPECT_TRUE(d->is_class("OTMiddle"));
	EXPECT_TRUE(d->is_class("Object"));
	EXPECT_FALSE(d->is_class("Reference"));
	EXPECT_EQ(Object::cast_to<OTBase>(d), d);
	EXPECT_EQ(Object::cast_to<Reference>(d), nullptr);
	EXPECT_EQ(d->to_string(), "[OTDerived:" + itos((int64_t)d->get_instance_id()) + "]");
	zdelete(d);
}

// A subclass that does not declare ZVCLASS shares its parent's class record.
class OTUnmarked : public OTMiddle {};

// dynamic_cast is the yardstick. The delicate pair is an OTMiddle object cast to OTUnmarked: both
// share one class record, yet the result must be null, because the object is not an OTUnmarked.
TEST_F(ObjectTest, CastAgreesWithTheLanguageCastOnEveryPair) {
	Ref<Reference> ref;
	ref.instance();
	// The Reference goes last because its handle owns it; the clean-up loop at the end stops one
	// short of it.
	std::vector<Object *> objects = { znew(Object), znew(OTBase), znew(OTMiddle), znew(OTDerived), znew(OTUnmarked), ref.ptr() };
	for (Object *o : objects) {
		SCOPED_TRACE(o->get_class().utf8().get_data());
		EXPECT_EQ(Object::cast_to<Object>(o), o);
		EXPECT_EQ(Object::cast_to<OTBase>(o), dynamic_cast<OTBase *>(o));
		EXPECT_EQ(Object::cast_to<OTMiddle>(o), dynamic_cast<OTMiddle *>(o));
		EXPECT_EQ(Object::cast_to<OTDerived>(o), dynamic_cast<OTDerived *>(o));
		EXPECT_EQ(Object::cast_to<OTUnmarked>(o), dynamic_cast<OTUnmarked *>(o));
		EXPECT_EQ(Object::cast_to<Reference>(o), dynamic_cast<Reference *>(o));
		// Runs the const form of the cast on the same object.
		const Object *c = o;
		EXPECT_EQ(Object::cast_to<OTMiddle>(c), dynamic_cast<const OTMiddle *>(c));
	}
	EXPECT_EQ(Object::cast_to<OTBase>((Object *)nullptr), nullptr);
	EXPECT_EQ(Object::cast_to<Object>((Object *)nullptr), nullptr);
	for (size_t i = 0; i + 1 < objects.size(); i++) {
		zdelete(objects[i]);
	}
}

// Metadata storage is created on first use. An object without any costs a single block, and
// deleting one that has metadata gives back the extra blocks too.
TEST_F(ObjectTest, APlainObjectIsOneBlockUntilItHasMetadata) {
	Object *warm = znew(Object); // The tables exist from here on.
	uint64_t before = Memory::get_live_blocks();
	Object *o = znew(Object);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	o->set_meta("m", 1);
	EXPECT_GT(Memory::get_live_blocks(), before + 1);
	EXPECT_EQ(o->get_meta("m"), Variant(1));
	zdelete(o);
	EXPECT_EQ(Memory::get_live_blocks(), before);
	zdelete(warm);
}

// Makes 20000 objects, frees every second one, then adds 30000 more, leaving 40000 alive in a
// table that had both growth and holes. Each live object must be found under its id, and none of
// the 10000 freed ids may still lead anywhere.
TEST_F(ObjectTest, EveryLiveObjectIsFoundAcrossTableGrowth) {
	std::vector<Object *> objects;
	for (int i = 0; i < 20000; i++) {
		objects.push_back(znew(Object));
	}
	std::vector<ObjectID> freed;
	for (size_t i = 0; i < objects.size(); i += 2) {
		freed.push_back(objects[i]->get_instance_id());
		zdelete(objects[i]);
		objects[i] = nullptr;
	}
	for (int i = 0; i < 30000; i++) {
		objects.push_back(znew(Object));
	}
	int missing = 0;
	ObjectID last = 0;
	for (Object *o : objects) {
		if (o) {
			// The comparisons yield 0 or 1, so missing counts failures and a broken table gives
			// one failed check instead of thousands.
			missing += ObjectDB::get_instance(o->get_instance_id()) != o;
			missing += !ObjectDB::instance_validate(o);
			// The list is in creation order and freed entries are skipped, so ids must rise along
			// it.
			EXPECT_GT(o->get_instance_id(), last);
			last = o->get_instance_id();
		}
	}
	EXPECT_EQ(missing, 0);
	int found = 0;
	for (ObjectID id : freed) {
		found += ObjectDB::get_instance(id) != nullptr;
	}
	EXPECT_EQ(found, 0);
	// Ids that were not handed out: the next one in line, zero, and the largest possible value.
	EXPECT_EQ(ObjectDB::get_instance(last + 1), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(~ObjectID(0)), nullptr);
	for (Object *o : objects) {
		if (o) {
			zdelete(o);
		}
	}
}

// Objects created and freed on several threads at once: every thread finds
// its own live objects and never a freed one, and the main thread's long-lived
// objects stay found throughout (the table is rebuilt many times meanwhile).
TEST_F(ObjectTest, LookupsHoldWhileOtherThreadsCreateAndFree) {
	std::vector<Object *> kept;
	for (int i = 0; i < 500; i++) {
		kept.push_back(znew(Object));
	}
	constexpr int THREADS = 4;
	std::atomic<int> wrong{ 0 };
	std::atomic<bool> done{ false };
	// Sized before the threads start. Each thread appends to its own inner vector, so no lock is
	// needed.
	std::vector<std::vector<ObjectID>> ids(THREADS);
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; t++) {
		// The index is captured by value, since the loop changes t while earlier threads are
		// already running.
		threads.emplace_back([&, t]() {
			std::vector<Object *> ring(64, nullptr);
			for (int i = 0; i < 20000; i++) {
				// A reference into the ring, so the assignment further down stores the new object
				// in place of the freed one.
				Object *&slot = ring[i % ring.size()];
				if (slot) {
					ObjectID id = slot->get_instance_id();
					wrong += ObjectDB::get_instance(id) != slot;
					zdelete(slot);
					// Ids are not reused, so this must be null even if another thread created
					// objects in the meantime.
					wrong += ObjectDB::get_instance(id) != nullptr;
				}
				slot = znew(Object);
				ids[t].push_back(slot->get_instance_id());
				wrong += ObjectDB::get_instance(slot->get_instance_id()) != slot;
			}
			// After 20000 rounds all 64 entries are filled, so there is no null among them.
			for (Object *o : ring) {
				zdelete(o);
			}
		});
	}
	std::thread watcher([&]() {
		while (!done.load()) {
			for (Object *o : kept) {
				wrong += ObjectDB::get_instance(o->get_instance_id()) != o;
			}
		}
	});
	for (std::thread &th : threads) {
		th.join();
	}
	// Set after the workers have been joined, so the watcher stays active for their whole run.
	done = true;
	watcher.join();
	EXPECT_EQ(wrong.load(), 0);
	std::vector<ObjectID> all;
	for (const std::vector<ObjectID> &v : ids) {
		all.insert(all.end(), v.begin(), v.end());
	}
	// Sorting brings equal ids next to each other, so one pass over neighbours finds a duplicate
	// among the 80000.
	std::sort(all.begin(), all.end());
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
	for (Object *o : kept) {
		zdelete(o);
	}
}

// Forward order is base to derived and reversed order is derived to base; the script comes last in
// both. OTMiddle leaves no entry because it defines no handler.
TEST_F(ObjectTest, NotificationsWalkTheChainOnceEachThenTheScript) {
	OTDerived *d = znew(OTDerived);
	// Post-initialisation ran base first.
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "base:0", "derived:0" }));

	Ref<ObjectTestScript> s = make_script({});
	d->set_script(s);
	event_log().clear();
	d->notification(100);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "base:100", "derived:100", "script:100" }));
	event_log().clear();
	d->notification(100, true);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "derived:100", "base:100", "script:100" }));

	event_log().clear();
	zdelete(d);
	// Pre-delete goes most derived first, the script still last.
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "derived:1", "base:1", "script:1" }));
}

// After a cancelled delete the object must still be registered under its old id. The second delete
// goes through because keep is false by then.
TEST_F(ObjectTest, PredeleteHandlerCanCancelDeletion) {
	OTKeeper *k = znew(OTKeeper);
	ObjectID id = k->get_instance_id();
	zdelete(k);
	EXPECT_EQ(ObjectDB::get_instance(id), k);
	k->keep = false;
	zdelete(k);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

// Walks the lookup from registered property to _set hooks to by-value hook, then attaches a script
// to show that it comes ahead of them all. The valid flag tells a name that nobody handled from a
// real nil value.
TEST_F(ObjectTest, SetAndGetFollowTheDocumentedOrder) {
	OTDerived *d = znew(OTDerived);
	bool valid = false;

	// A registered property goes through its setter.
	d->set("value", 7, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(d->get_value(), 7);
	EXPECT_EQ(int(d->get("value", &valid)), 7);
	EXPECT_TRUE(valid);

	// Unregistered names reach the _set overrides, most derived first.
	event_log().clear();
	d->set("dyn", "x", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "derived_set", "base_set" }));
	EXPECT_EQ(String(d->get("dyn")), "x");

	// Then the by-value hook; a string key that nothing handles fails.
	d->setvar(3, "three", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(String(d->getvar(3)), "three");
	d->set("nothing", 1, &valid);
	EXPECT_FALSE(valid);
	Variant v = d->get("nothing", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(v.get_type(), Variant::NIL);

	// The script instance comes before everything, even a registered property.
	Ref<ObjectTestScript> s = make_script({ "value" });
	d->set("script", s, &valid);
	EXPECT_TRUE(valid);
	ASSERT_NE(d->get_script_instance(), nullptr);
	event_log().clear();
	d->set("value", 99, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "script_set:value" }));
	// The native value is still 7, which shows that the script took the write instead of sharing
	// it with the setter.
	EXPECT_EQ(d->get_value(), 7);
	EXPECT_EQ(int(d->get("value")), 99);
	EXPECT_EQ(Object::cast_to<Script>(d->get("script").operator Object *()), s.ptr());

	// Assigning nil detaches the script and removes its instance.
	d->set("script", Variant());
	EXPECT_EQ(d->get_script_instance(), nullptr);
	zdelete(d);
}

TEST_F(ObjectTest, MetadataAndMetaProperty) {
	Object *o = znew(Object);
	o->set_meta("a", 1);
	o->set_meta("b", 2);
	EXPECT_TRUE(o->has_meta("a"));
	// Storing nil removes the entry instead of keeping a nil value.
	o->set_meta("a", Variant());
	EXPECT_FALSE(o->has_meta("a"));

	Dictionary fresh;
	fresh["c"] = 3;
	// Writing the property replaces the whole dictionary, so "b" disappears along with the rest.
	o->set("__meta__", fresh);
	EXPECT_FALSE(o->has_meta("b"));
	EXPECT_EQ(int(o->get_meta("c")), 3);
	// A copy: changing the source afterwards leaves the object alone.
	fresh["d"] = 4;
	EXPECT_FALSE(o->has_meta("d"));

	ErrorCapture errors;
	// A missing name is reported as an error and still returns nil.
	EXPECT_EQ(o->get_meta("missing").get_type(), Variant::NIL);
	EXPECT_TRUE(has_line(errors.errors, "Condition \"!metadata.has(p_name)\" is true. Returned: Variant()"));
	zdelete(o);
}

TEST_F(ObjectTest, IndexedSetAndGetReachIntoValues) {
	OTBase *b = znew(OTBase);
	b->set_pos(Vector2(1, 2));
	bool valid = false;
	// get_pos returns a copy, so changing y is not enough: the altered vector has to be written
	// back to the object. (1, 2) becomes (1, 5) with x unchanged.
	b->set_indexed({ "pos", "y" }, 5.0, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(b->pos, Vector2(1, 5));
	EXPECT_EQ(float(b->get_indexed({ "pos", "x" }, &valid)), 1.0f);
	EXPECT_TRUE(valid);
	// Fails at the second step, since the vector has no such member. The set that follows fails
	// already at the first name.
	b->get_indexed({ "pos", "nope" }, &valid);
	EXPECT_FALSE(valid);
	b->set_indexed({ "missing", "x" }, 1, &valid);
	EXPECT_FALSE(valid);
	zdelete(b);
}

// Each class contributes a category entry bearing its name, followed by its own properties;
// OTMiddle and OTDerived have just the category. Metadata is listed once some exists. The reversed
// form moves the script's variables to the front but keeps the class order.
TEST_F(ObjectTest, PropertyListHasCategoriesPerClassThenScriptAndMeta) {
	OTDerived *d = znew(OTDerived);
	auto names = [](const Object *p_obj, bool p_reversed) {
		List<PropertyInfo> list;
		p_obj->get_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			out.push_back(E->get().name.utf8().get_data());
		}
		return out;
	};
	EXPECT_EQ(names(d, false), (std::vector<std::string>{ "Object", "OTBase", "value", "pos", "dyn", "OTMiddle", "OTDerived", "script" }));

	d->set_meta("m", 1);
	d->set_script(make_script({ "sv" }));
	EXPECT_EQ(names(d, false), (std::vector<std::string>{ "Object", "OTBase", "value", "pos", "dyn", "OTMiddle", "OTDerived", "script", "__meta__", "Script Variables", "sv" }));
	EXPECT_EQ(names(d, true), (std::vector<std::string>{ "Script Variables", "sv", "Object", "OTBase", "value", "pos", "dyn", "OTMiddle", "OTDerived", "script", "__meta__" }));

	List<PropertyInfo> list;
	d->get_property_list(&list);
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "__meta__") {
			EXPECT_EQ(E->get().usage, 0x100005u);
		}
		if (E->get().name == "script") {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
			EXPECT_EQ(E->get().hint_string, "Script");
		}
	}
	zdelete(d);
}

// The script is asked first, then the native classes from the most derived down. A call that
// passes a CallError gets the failure through it.
TEST_F(ObjectTest, CallPrefersTheScriptThenTheNativeChain) {
	OTDerived *d = znew(OTDerived);
	Variant::CallError ce;

	// The derived class's bind shadows the base one of the same name.
	d->call("hook", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(event_log().back(), "hook:derived");

	d->call("no_such_method", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

	d->set_script(make_script({}, "hook"));
	EXPECT_EQ(String(d->call("hook")), "from script");
	EXPECT_EQ(event_log().back(), "script_call:hook");
	// A method the script does not have falls through to the native one.
	EXPECT_EQ(int(d->call("get_value")), 0);
	EXPECT_TRUE(d->has_method("get_value"));
	EXPECT_TRUE(d->has_method("free"));

	ErrorCapture errors;
	Array args;
	// callv has no CallError parameter, so a failed call shows as a nil result and a reported
	// error.
	EXPECT_EQ(d->callv("no_such_method", args).get_type(), Variant::NIL);
	EXPECT_TRUE(has_line(errors.errors, "Method failed. Returning: Variant()"));
	zdelete(d);
}

// Unlike a plain call, which stops at hook_derived, this runs the hook of each class that binds
// one. Only the native order is reversed by the second form; the script stays last in both.
TEST_F(ObjectTest, CallMultilevelCallsEveryDefiningClass) {
	OTDerived *d = znew(OTDerived);
	d->set_script(make_script({}));
	event_log().clear();
	d->call_multilevel("hook");
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "hook:base", "hook:derived", "script_multilevel:hook" }));
	event_log().clear();
	d->call_multilevel_reversed("hook", nullptr, 0);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "hook:derived", "hook:base", "script_multilevel:hook" }));
	zdelete(d);
}

// Calling "free" destroys the object during its own call, so the id is saved beforehand and just
// ce is read afterwards. A Reference belongs to its handles, so the same call is refused with one
// error and its count stays at 1.
TEST_F(ObjectTest, FreeByCallDeletesPlainObjectsButRefusesReferences) {
	Object *o = znew(Object);
	ObjectID id = o->get_instance_id();
	Variant::CallError ce;
	o->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	Ref<Reference> r;
	r.instance();
	ErrorCapture errors;
	r->call("free", nullptr, 0, ce);
	EXPECT_NE(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(r->reference_get_count(), 1);
}

TEST_F(ObjectTest, ReferenceCountsAndHandles) {
	Reference *raw = znew(Reference);
	ObjectID id = raw->get_instance_id();
	EXPECT_EQ(raw->reference_get_count(), 1);
	EXPECT_FALSE(raw->is_referenced());
	{
		// Inside this block the handle a, its copy b, the Variant v and the handle c each hold one
		// count, four in total. Leaving the block releases them all and frees the object.
		Ref<Reference> a(raw);
		// The first handle takes over the count the object was born with.
		EXPECT_EQ(raw->reference_get_count(), 1);
		EXPECT_TRUE(raw->is_referenced());
		Ref<Reference> b = a;
		EXPECT_EQ(raw->reference_get_count(), 2);
		Variant v = a;
		EXPECT_EQ(raw->reference_get_count(), 3);
		Ref<Reference> c(v);
		EXPECT_EQ(c.ptr(), raw);
		EXPECT_EQ(raw->reference_get_count(), 4);
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	// Once the count reached zero the object cannot be taken again.
	Reference *dying = znew(Reference);
	// True means that this call dropped the last count, so the caller has to delete the object.
	// The later calls return false, because a count of zero is final.
	EXPECT_TRUE(dying->unreference());
	EXPECT_FALSE(dying->reference());
	EXPECT_FALSE(dying->init_ref());
	EXPECT_FALSE(dying->unreference());
	zdelete(dying);

	// instance() on a handle that holds an object lets go of that one first.
	Ref<Reference> held;
	held.instance();
	ObjectID first = held->get_instance_id();
	// A second handle keeps the first object alive, so its count can show that held let go: 2
	// drops to 1 after instance().
	Ref<Reference> other = held;
	held.instance();
	EXPECT_NE(held->get_instance_id(), first);
	EXPECT_EQ(other->reference_get_count(), 1);
	other = Ref<Reference>();
	EXPECT_EQ(ObjectDB::get_instance(first), nullptr);
	held.instance();
	EXPECT_EQ(held->reference_get_count(), 1);
}

// Neither handle adds to the lifetime of its object. After the delete the weak handle yields nil
// and the function handle reports a null instance, instead of reaching into freed memory.
TEST_F(ObjectTest, WeakRefAndFuncRefDoNotKeepTheirObject) {
	Object *o = znew(OTBase);
	Ref<WeakRef> w = make_weakref(o);
	EXPECT_EQ(w->get_ref().operator Object *(), o);

	Ref<FuncRef> f;
	f.instance();
	f->set_instance(o);
	f->set_function("get_value");
	EXPECT_TRUE(f->is_valid());
	Variant::CallError ce;
	EXPECT_EQ(int(f->call_func(nullptr, 0, ce)), 0);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	// The object is still alive here: validity also requires that the named method exists.
	f->set_function("missing");
	EXPECT_FALSE(f->is_valid());
	f->set_function("get_value");

	zdelete(o);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);
	EXPECT_FALSE(f->is_valid());
	EXPECT_EQ(f->call_func(nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);

	ErrorCapture errors;
	f->set_instance(nullptr);
	EXPECT_TRUE(has_line(errors.errors, "Parameter \"p_obj\" is null."));

	// A weak handle to a Reference gives a strong one while it lives.
	Ref<Reference> r;
	r.instance();
	Ref<WeakRef> wr = make_weakref(r.ptr());
	Variant strong = wr->get_ref();
	EXPECT_EQ(r->reference_get_count(), 2);
	// Gives up the extra count, so that r.unref() below drops the last one and really frees the
	// object.
	strong = Variant();
	Reference *raw = r.ptr();
	// The id is read before the handle is released, since raw must not be dereferenced after that.
	ObjectID rid = raw->get_instance_id();
	r.unref();
	EXPECT_EQ(ObjectDB::get_instance(rid), nullptr);
	EXPECT_EQ(wr->get_ref().get_type(), Variant::NIL);
}

// The Variant does not own a plain object, so it has to notice the deletion and read as null
// instead of returning the stale pointer.
TEST_F(ObjectTest, VariantOfAFreedPlainObjectReadsNull) {
	Object *o = znew(Object);
	Variant v = o;
	EXPECT_EQ(v.operator Object *(), o);
	zdelete(o);
	EXPECT_EQ(v.operator Object *(), nullptr);
}

// One round covers a signal connection, a property, metadata and a counted reference held by both
// a handle and a Variant.
TEST_F(ObjectTest, RepeatedObjectWorkAllocatesNothingLasting) {
	// Warm up once so interned names and tables exist, then the same work
	// must leave the live block count where it was.
	auto work = []() {
		OTBase *a = znew(OTBase);
		OTBase *b = znew(OTBase);
		(void)a->connect("script_changed", b, "hook");
		a->set("value", 3);
		a->set_meta("m", 1);
		(void)a->emit_signal("script_changed");
		Ref<Reference> r;
		r.instance();
		Variant v = r;
		// The receiver is freed before the emitter, so the connection has to be cleaned up from
		// the receiver's side.
		zdelete(b);
		zdelete(a);
	};
	work();
	uint64_t before = Memory::get_live_blocks();
	work();
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

namespace {

// Stands in for the translation server: upper-cases what it is given.
class OTTranslator : public Object {
	ZVCLASS(OTTranslator, Object);

protected:
	static void _bind_methods() {
		// The server is handed over as a plain Object, so translate can be reached by its bound
		// name alone.
		ClassDB::bind_method(ZV_METHOD("translate", "message"), &OTTranslator::translate);
	}

public:
	String translate(const String &p_message) const { return p_message.to_upper(); }
};

} // namespace

// Without a server the text comes back unchanged. With one registered it is translated, unless
// translation was switched off on the object asking.
TEST_F(ObjectTest, TrAsksTheTranslationServerWhenEnabled) {
	Object *o = znew(Object);
	EXPECT_EQ(o->tr("hello"), "hello"); // No server.

	// Lives on the stack, so the engine is gone again when the test ends.
	Engine engine;
	OTTranslator *server = znew(OTTranslator);
	engine.add_singleton(Engine::Singleton("TranslationServer", server));
	EXPECT_EQ(o->tr("hello"), "HELLO");
	o->set_message_translation(false);
	EXPECT_EQ(o->tr("hello"), "hello");
	zdelete(server);
	zdelete(o);
}

// Leaves one object alive on purpose, which is why the test does without the ObjectTest fixture.
// The child exits with 0 only if cleanup reported exactly that one error and the object count is
// zero afterwards; any other outcome exits with 1 and fails the test.
TEST(ObjectDBDeathTest, LeakedObjectsAreReportedAtCleanup) {
	// In a child process: the report empties the process-wide tables.
	EXPECT_EXIT(
			{
				(void)znew(Object);
				ErrorCapture errors;
				ObjectDB::cleanup();
				// _exit: the child's leftovers are not this test's business.
				_exit(errors.errors == std::vector<std::string>{ "ObjectDB Instances still exist!" } && ObjectDB::get_object_count() == 0 ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
}
