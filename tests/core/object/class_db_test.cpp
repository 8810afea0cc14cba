// The class registry: bound methods (defaults, missing and extra arguments,
// conversions, ptrcall), duplicate binds, instancing rules, properties with
// and without setters, constants, lookups along the class chain, default
// property values and the engine singleton registry.
#include "tests/core/object/object_test_utils.h"

#include "core/config/engine.h"

namespace {

// Base fixture whose binds, properties and constants the tests look up by name. Its fields are
// public so that a test can check what a setter stored without going through the matching getter.
class CDBase : public Object {
	ZVCLASS(CDBase, Object);

public:
	enum Mode {
		MODE_A,
		MODE_B = 5,
	};

protected:
	static void _bind_methods() {
		// Defaults attach to the last arguments, so the single 2.5 belongs to "d". The other three
		// have none and arrive as converted nil when a caller omits them.
		ClassDB::bind_method(ZV_METHOD("four", "a", "b", "c", "d"), &CDBase::four, 2.5);
		// Written in declaration order: "second" is for "b" and 30 is for "c".
		ClassDB::bind_method(ZV_METHOD("two_defaults", "a", "b", "c"), &CDBase::two_defaults, "second", 30);
		// Only first_bind is registered here. second_bind stays unbound so that a test can try to
		// take the same name later.
		ClassDB::bind_method(ZV_METHOD("twice"), &CDBase::first_bind);
		ClassDB::bind_method(ZV_METHOD("shadowed"), &CDBase::base_version);
		ClassDB::bind_method(ZV_METHOD("set_mode", "mode"), &CDBase::set_mode);
		ClassDB::bind_method(ZV_METHOD("get_mode"), &CDBase::get_mode);
		ClassDB::bind_method(ZV_METHOD("get_read_only"), &CDBase::get_read_only);
		ClassDB::bind_method(ZV_METHOD("set_slot", "index", "value"), &CDBase::set_slot);
		ClassDB::bind_method(ZV_METHOD("get_slot", "index"), &CDBase::get_slot);
		ClassDB::bind_method(ZV_METHOD("add", "a", "b"), &CDBase::add);

		const StringName &cls = get_class_static_name();
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode"), "set_mode", "get_mode");
		// The empty setter name makes the property read-only: get works through the bind, while
		// set reports invalid.
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "read_only"), StringName(), "get_read_only");
		// The trailing number is passed to both accessors as their first argument, so setting
		// "slot_1" to 9 runs set_slot(1, 9). This lets one pair of methods serve both properties.
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "slot_0"), "set_slot", "get_slot", 0);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "slot_1"), "set_slot", "get_slot", 1);
		ClassDB::add_signal(cls, MethodInfo("changed"));
		ZV_BIND_ENUM_CONSTANT(Mode, MODE_A);
		ZV_BIND_ENUM_CONSTANT(Mode, MODE_B);
		// An empty enum name registers the constant outside any enum, so it does not count among
		// the members of Mode.
		ClassDB::bind_integer_constant(cls, StringName(), "LIMIT", 64);
	}
	// Accepts every name and logs it, so an entry in the event log proves that a set got past the
	// registered properties.
	bool _set(const StringName &p_name, const Variant &p_value) {
		log_event("_set:" + std::string(String(p_name).utf8().get_data()));
		return true;
	}

public:
	// Counts constructions of CDDerived too, since the base constructor runs for both. It is never
	// reset, so a test must compare against a value read beforehand.
	static inline int instances_made = 0;
	int mode = 3;
	int slots[2] = { 0, 0 };

	String four(int p_a, const String &p_b, Object *p_c, float p_d) {
		return itos(p_a) + "|" + p_b + "|" + (p_c ? "obj" : "null") + "|" + rtos(p_d);
	}
	String two_defaults(int p_a, const String &p_b, int p_c) { return itos(p_a) + "|" + p_b + "|" + itos(p_c); }
	int first_bind() { return 1; }
	int second_bind() { return 2; }
	String base_version() { return "base"; }
	void set_mode(Mode p_mode) { mode = p_mode; }
	Mode get_mode() const { return (Mode)mode; }
	int get_read_only() const { return 42; }
	// The mask keeps any index within the two slots: 2 maps to 0 and 3 maps to 1.
	void set_slot(int p_index, int p_value) { slots[p_index & 1] = p_value; }
	int get_slot(int p_index) const { return slots[p_index & 1]; }
	int add(int p_a, int p_b) const { return p_a + p_b; }

	CDBase() { instances_made++; }
};

// Reuses the names "shadowed" and "LIMIT" from its base with different results, so a lookup shows
// which class answered.
class CDDerived : public CDBase {
	ZVCLASS(CDDerived, CDBase);

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("shadowed"), &CDDerived::derived_version);
		// The same method under a second name that the base lacks, used to check that lookups do
		// not go down to derived classes.
		ClassDB::bind_method(ZV_METHOD("derived_only"), &CDDerived::derived_version);
		ClassDB::bind_integer_constant(get_class_static_name(), StringName(), "LIMIT", 128);
	}

public:
	String derived_version() { return "derived"; }
};

class CDAbstract : public Object {
	ZVCLASS(CDAbstract, Object);
};

class CDReplacement : public Object {
	ZVCLASS(CDReplacement, Object);
};

class CDDisabled : public Object {
	ZVCLASS(CDDisabled, Object);
};

class ClassDBTest : public ObjectLeakTest {
protected:
	// Runs once before the first test of the suite. The registrations are therefore shared, and
	// whatever a test changes in ClassDB stays visible to the tests after it.
	static void SetUpTestSuite() {
		ClassDB::register_class<CDBase>();
		ClassDB::register_class<CDDerived>();
		ClassDB::register_virtual_class<CDAbstract>();
		ClassDB::register_class<CDReplacement>();
		ClassDB::register_class<CDDisabled>();
		ClassDB::add_compatibility_class("CDOldName", "CDReplacement");
		ClassDB::set_class_enabled("CDDisabled", false);
	}
};

} // namespace

// With { 7 }, "four" gets a = 7, nil for b and c (an empty string and a null object), and the
// default 2.5 for d, giving "7||null|2.5". With six arguments the last two are dropped.
TEST_F(ClassDBTest, MissingArgumentsTakeDefaultsThenConvertedNilExtrasAreIgnored) {
	CDBase *o = znew(CDBase);
	Variant obj = o;
	struct Case {
		const char *method;
		std::vector<Variant> args;
		const char *expected;
	};
	const Case cases[] = {
		{ "four", {}, "0||null|2.5" },
		{ "four", { 7 }, "7||null|2.5" },
		{ "four", { 7, "x", obj, 1.5, "extra", 9 }, "7|x|obj|1.5" },
		// Total conversions: a wrong type becomes that type's value.
		{ "four", { "12", 3, 4, "0.25" }, "12|3|null|0.25" },
		{ "two_defaults", { 1 }, "1|second|30" },
		{ "two_defaults", { 1, "b" }, "1|b|30" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method + std::string(" with ") + std::to_string(c.args.size()) + " arguments");
		// The call takes an array of pointers to Variants. They point into c.args, which outlives
		// the call.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : c.args) {
			ptrs.push_back(&v);
		}
		Variant::CallError ce;
		// Starts as an error so that the check below passes only if the call itself writes
		// CALL_OK.
		ce.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		Variant r = o->call(c.method, ptrs.data(), (int)ptrs.size(), ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(String(r), c.expected);
	}
	obj = Variant();
	zdelete(o);
}

TEST_F(ClassDBTest, BindDescribesArgumentsDefaultsAndPtrcall) {
	MethodBind *mb = ClassDB::get_method("CDBase", "two_defaults");
	ASSERT_NE(mb, nullptr);
	EXPECT_EQ(mb->get_argument_count(), 3);
	// Index -1 stands for the return value; arguments count from 0.
	EXPECT_EQ(mb->get_argument_type(-1), Variant::STRING);
	EXPECT_EQ(mb->get_argument_type(0), Variant::INT);
	EXPECT_EQ(mb->get_argument_type(1), Variant::STRING);
	// Stored last argument first.
	ASSERT_EQ(mb->get_default_argument_count(), 2);
	EXPECT_EQ(int(mb->get_default_arguments()[0]), 30);
	EXPECT_EQ(String(mb->get_default_arguments()[1]), "second");
	// These two calls take the argument's position, not the storage index: "a" at 0 has no default
	// and "b" at 1 has "second".
	EXPECT_FALSE(mb->has_default_argument(0));
	EXPECT_EQ(String(mb->get_default_argument(1)), "second");
	MethodInfo mi = mb->get_method_info();
	EXPECT_EQ(mi.arguments.front()->get().name, "a");
	EXPECT_EQ(mi.default_arguments.size(), 2);

	MethodBind *add = ClassDB::get_method("CDBase", "add");
	ASSERT_NE(add, nullptr);
	EXPECT_TRUE(add->is_const());
	CDBase *o = znew(CDBase);
	int a = 20, b = 22, r = 0;
	const void *args[2] = { &a, &b };
	// ptrcall takes addresses of native values instead of Variants and writes the result through
	// the last pointer, so the types must match the signature exactly.
	add->ptrcall(o, args, &r);
	EXPECT_EQ(r, 42);
	zdelete(o);
}

TEST_F(ClassDBTest, SecondBindOfANameKeepsTheFirst) {
	ErrorCapture errors;
	uint64_t blocks = Memory::get_live_blocks();
	EXPECT_EQ(ClassDB::bind_method(ZV_METHOD("twice"), &CDBase::second_bind), nullptr);
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Method failed. Returning: __null" }));
	EXPECT_EQ(Memory::get_live_blocks(), blocks); // The refused bind is freed.
	CDBase *o = znew(CDBase);
	// A result of 1 shows that the name still leads to first_bind.
	EXPECT_EQ(int(o->call("twice")), 1);
	zdelete(o);
}

TEST_F(ClassDBTest, InstanceRefusesMissingDisabledAndAbstractClasses) {
	struct Case {
		const char *name;
		const char *message;
	};
	// Each class stops at a different check. The messages quote the failing condition, so
	// rewording a check in ClassDB changes the text expected here.
	const Case cases[] = {
		{ "NoSuchClass", "Condition \"!ti\" is true. Returned: __null" },
		{ "CDDisabled", "Condition \"ti->disabled\" is true. Returned: __null" },
		{ "CDAbstract", "Condition \"!ti->creation_func\" is true. Returned: __null" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Created anew for each case so that the list holds only that case's message.
		ErrorCapture errors;
		EXPECT_EQ(ClassDB::instance(c.name), nullptr);
		EXPECT_EQ(errors.errors, (std::vector<std::string>{ c.message }));
	}
	EXPECT_FALSE(ClassDB::can_instance("CDAbstract"));
	EXPECT_TRUE(ClassDB::can_instance("CDBase"));
}

TEST_F(ClassDBTest, CompatibilityNameCreatesTheNewClass) {
	Object *o = ClassDB::instance("CDOldName");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(o->get_class(), "CDReplacement");
	zdelete(o);
	Object *d = ClassDB::instance("CDDerived");
	ASSERT_NE(d, nullptr);
	EXPECT_NE(Object::cast_to<CDDerived>(d), nullptr);
	zdelete(d);
}

TEST_F(ClassDBTest, PropertiesGoThroughTheirBinds) {
	CDBase *o = znew(CDBase);
	bool valid = false;
	o->set("mode", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(o->mode, 5);
	EXPECT_EQ(int(o->get("mode")), 5);

	o->set("slot_1", 9, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(o->slots[1], 9);
	// The untouched neighbour shows that index 1 reached the setter.
	EXPECT_EQ(o->slots[0], 0);
	EXPECT_EQ(int(o->get("slot_1")), 9);
	EXPECT_EQ(ClassDB::get_property_index("CDBase", "slot_1"), 1);
	EXPECT_EQ(ClassDB::get_property_type("CDDerived", "mode"), Variant::INT);
	zdelete(o);
}

TEST_F(ClassDBTest, PropertyWithoutSetterFailsWithoutFallingThroughToSet) {
	CDBase *o = znew(CDBase);
	// Starts as true so that the failed set has to clear it.
	bool valid = true;
	o->set("read_only", 1, &valid);
	EXPECT_FALSE(valid);
	// _set would have accepted the name, so an empty log means the set ended at the property
	// record.
	EXPECT_TRUE(event_log().empty());
	EXPECT_EQ(int(o->get("read_only")), 42);
	// A name with no record does reach _set.
	o->set("anything", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(event_log(), (std::vector<std::string>{ "_set:anything" }));
	zdelete(o);
}

TEST_F(ClassDBTest, ConstantsReadThroughGetAndEnumsAreListed) {
	CDBase *b = znew(CDBase);
	CDDerived *d = znew(CDDerived);
	bool valid = false;
	EXPECT_EQ(int(b->get("MODE_B", &valid)), 5);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(b->get("LIMIT")), 64);
	// The nearest class wins: 128 comes from CDDerived although CDBase has 64. The next line
	// reaches up to Object for its constant.
	EXPECT_EQ(int(d->get("LIMIT")), 128);
	EXPECT_EQ(int(d->get("CONNECT_ONESHOT")), (int)Object::CONNECT_ONESHOT);

	EXPECT_EQ(ClassDB::get_integer_constant("CDDerived", "MODE_B", &valid), 5);
	EXPECT_TRUE(valid);
	// The return value is ignored because only the flag tells a missing constant from a real
	// value.
	ClassDB::get_integer_constant("CDDerived", "NOPE", &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(ClassDB::get_integer_constant_enum("CDBase", "MODE_B") == StringName("Mode"));
	List<StringName> constants;
	ClassDB::get_enum_constants("CDBase", "Mode", &constants);
	// MODE_A and MODE_B only; LIMIT was bound without an enum.
	EXPECT_EQ(constants.size(), 2);
	zdelete(d);
	zdelete(b);
}

TEST_F(ClassDBTest, LookupsWalkTheChainAndDerivedClassesShadow) {
	EXPECT_TRUE(ClassDB::has_method("CDDerived", "four"));
	// The third argument limits the search to the class itself, which hides the inherited method.
	EXPECT_FALSE(ClassDB::has_method("CDDerived", "four", true));
	EXPECT_FALSE(ClassDB::has_method("CDBase", "derived_only"));
	EXPECT_TRUE(ClassDB::has_signal("CDDerived", "changed"));
	// Neither fixture class adds this signal, so it is found further up the chain.
	EXPECT_TRUE(ClassDB::has_signal("CDDerived", "script_changed"));
	EXPECT_FALSE(ClassDB::has_signal("CDBase", "nope"));

	CDDerived *d = znew(CDDerived);
	CDBase *b = znew(CDBase);
	EXPECT_EQ(String(d->call("shadowed")), "derived");
	EXPECT_EQ(String(b->call("shadowed")), "base");
	zdelete(b);
	zdelete(d);

	struct Case {
		const char *cls;
		const char *ancestor;
		bool expected;
	};
	// A registered class counts as its own parent, but an unknown name does not, even when
	// compared with itself.
	const Case cases[] = {
		{ "CDDerived", "CDDerived", true },
		{ "CDDerived", "CDBase", true },
		{ "CDDerived", "Object", true },
		{ "CDBase", "CDDerived", false },
		{ "NotAClass", "NotAClass", false },
		{ "NotAClass", "Object", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.cls) + " < " + c.ancestor);
		EXPECT_EQ(ClassDB::is_parent_class(c.cls, c.ancestor), c.expected);
	}
	EXPECT_TRUE(ClassDB::get_parent_class("CDDerived") == StringName("CDBase"));
}

// The first lookup builds one CDDerived and keeps its values, so "slot_1" needs no second instance
// and the count rises by one. An earlier test that asked for this class's defaults would leave the
// difference at zero.
TEST_F(ClassDBTest, DefaultValuesAreComputedOncePerClass) {
	ClassDB::set_property_default_value("CDDerived", "slot_0", 77);
	int before = CDBase::instances_made;
	bool valid = false;
	EXPECT_EQ(int(ClassDB::class_get_default_property_value("CDDerived", "mode", &valid)), 3);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(ClassDB::class_get_default_property_value("CDDerived", "slot_1", &valid)), 0);
	// The explicitly set 77 wins over the 0 that a new instance holds.
	EXPECT_EQ(int(ClassDB::class_get_default_property_value("CDDerived", "slot_0", &valid)), 77);
	EXPECT_EQ(CDBase::instances_made, before + 1);

	ClassDB::class_get_default_property_value("CDDerived", "no_such_property", &valid);
	EXPECT_FALSE(valid);
	// An abstract class cannot be instanced to read values from, so the lookup reports invalid.
	ClassDB::class_get_default_property_value("CDAbstract", "anything", &valid);
	EXPECT_FALSE(valid);
}

TEST_F(ClassDBTest, EngineSingletonRegistry) {
	// A local Engine starts with an empty registry, which is why exactly one singleton is expected
	// below.
	Engine engine;
	Object *o = znew(Object);
	engine.add_singleton(Engine::Singleton("Thing", o));
	EXPECT_TRUE(engine.has_singleton("Thing"));
	EXPECT_EQ(engine.get_singleton_object("Thing"), o);
	List<Engine::Singleton> all;
	engine.get_singletons(&all);
	ASSERT_EQ(all.size(), 1);
	EXPECT_EQ(all.front()->get().ptr, o);

	ErrorCapture errors;
	EXPECT_EQ(engine.get_singleton_object("Missing"), nullptr);
	EXPECT_EQ(errors.errors, (std::vector<std::string>{ "Condition \"!E\" is true. Returned: __null" }));
	// Registering does not hand over ownership, so the test deletes the object itself.
	zdelete(o);
}

TEST_F(ClassDBTest, DescriptionsSurviveTheDictionaryForm) {
	PropertyInfo pi(Variant::INT, "speed", PROPERTY_HINT_RANGE, "0,10,1", PROPERTY_USAGE_STORAGE, "Node");
	Dictionary d = pi;
	EXPECT_EQ(String(d["hint_string"]), "0,10,1");
	EXPECT_TRUE(PropertyInfo::from_dict(d) == pi);

	MethodBind *mb = ClassDB::get_method("CDBase", "two_defaults");
	// The MethodInfo turns into a Dictionary on the way into from_dict, so this covers both
	// directions.
	MethodInfo mi = MethodInfo::from_dict(mb->get_method_info());
	EXPECT_EQ(mi.name, "two_defaults");
	ASSERT_EQ(mi.arguments.size(), 3);
	EXPECT_EQ(mi.arguments.back()->get().name, "c");
	EXPECT_EQ(mi.return_val.type, Variant::STRING);
	ASSERT_EQ(mi.default_arguments.size(), 2);
	// Declaration order here, unlike the bind's own storage, where index 0 holds 30.
	EXPECT_EQ(String(mi.default_arguments[0]), "second");
}
