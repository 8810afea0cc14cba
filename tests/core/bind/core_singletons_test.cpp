// The core singletons scripts reach by name, driven through the Engine's
// singleton table and Object::call exactly as a script's globals reach them.
#include "core/bind/core_singletons.h"
#include "core/config/engine.h"
#include "core/io/resource_bind.h"
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "core/os/file_access.h"
#include "core/os/input_map.h"
#include "platform/headless/os_server.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Turns a Variant into its text as a std::string, so gtest compares by content and prints readable
// values. The result is built from a C string, so text after an embedded NUL would be lost.
std::string U(const Variant &p_value) {
	return std::string(p_value.operator String().utf8().get_data());
}

// Runs against real globals that may already exist when a test starts. SetUp creates just what is
// missing and notes it in the own_ fields; TearDown undoes just what those fields record, so
// singletons belonging to the surrounding process survive the fixture.
class CoreSingletonsTest : public testing::Test {
protected:
	OS_Server *own_os = nullptr;
	Engine *own_engine = nullptr;
	InputMap *own_input_map = nullptr;
	bool own_resource_types = false;

	void SetUp() override {
		if (!_ResourceLoader::get_singleton()) {
			register_resource_types();
			own_resource_types = true;
		}
		if (!OS::get_singleton()) {
			own_os = znew(OS_Server);
			own_os->initialize_core();
		}
		if (!Engine::get_singleton()) {
			own_engine = znew(Engine);
		}
		if (!InputMap::get_singleton()) {
			own_input_map = znew(InputMap);
		}
		// Comes last because the wrappers are looked up in the Engine's singleton table, so an
		// Engine must exist by now, whether found or created above.
		register_core_singletons();
	}
	void TearDown() override {
		unregister_core_singletons();
		if (own_resource_types) {
			// Names leave the Engine's table before the objects behind them are destroyed, so the
			// table never points at a freed object. That needs the Engine still alive, which is
			// why it is deleted after these steps and the OS after it.
			Engine::get_singleton()->remove_singleton("ResourceLoader");
			Engine::get_singleton()->remove_singleton("ResourceSaver");
			unregister_resource_types();
		}
		if (own_input_map) {
			Engine::get_singleton()->remove_singleton("InputMap");
			zdelete(own_input_map);
		}
		if (own_engine) {
			zdelete(own_engine);
		}
		if (own_os) {
			zdelete(own_os);
		}
	}

	static Object *singleton(const char *p_name) {
		return Engine::get_singleton()->get_singleton_object(p_name);
	}
	// Calls by method name, so the binding is exercised as well as the code behind it. The macro
	// pair declares and forwards the arguments, which lets one helper serve get_process_id with
	// none and execute with five.
	static Variant os_call(const char *p_method, ZV_ARGS_DECLARE) {
		return singleton("OS")->call(p_method, ZV_ARGS_PASS);
	}
};

TEST_F(CoreSingletonsTest, EachNameIsPublishedAsItsWrapper) {
	struct Case {
		const char *name;
		const char *cls;
	};
	const Case cases[] = {
		{ "OS", "_OS" },
		{ "Engine", "_Engine" },
		{ "ClassDB", "_ClassDB" },
		{ "Marshalls", "Marshalls" },
		{ "ResourceLoader", "_ResourceLoader" },
		{ "ResourceSaver", "_ResourceSaver" },
		{ "InputMap", "InputMap" },
		{ "JSON", "_JSON" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// An assertion rather than an expectation: the next line dereferences the object found
		// under this name.
		ASSERT_TRUE(Engine::get_singleton()->has_singleton(c.name));
		EXPECT_EQ(U(singleton(c.name)->get_class()), c.cls);
	}
	// A second registration adds no duplicate names.
	register_core_singletons();
	List<Engine::Singleton> all;
	Engine::get_singleton()->get_singletons(&all);
	int os_count = 0;
	for (const Engine::Singleton &s : all) {
		// The comparison adds 1 for a match and 0 otherwise. Counting is needed because
		// has_singleton would answer true for one entry and for two alike.
		os_count += s.name == StringName("OS");
	}
	EXPECT_EQ(os_count, 1);
}

TEST_F(CoreSingletonsTest, OsReportsProcessClockAndCommandLine) {
	Vector<String> args;
	args.push_back("--custom");
	args.push_back("value");
	// The executable path is passed apart from the arguments, so the script sees two entries and
	// "value" sits at index 1.
	OS::get_singleton()->set_cmdline("/bin/zarvo", args);
	PoolStringArray got = os_call("get_cmdline_args");
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(U(got[1]), "value");

	EXPECT_EQ((int)os_call("get_process_id"), (int)getpid());
	const uint64_t t0 = os_call("get_ticks_usec");
	os_call("delay_msec", 2);
	// Two milliseconds are 2000 microseconds, the least the clock may have advanced. The
	// subtraction is unsigned, so the later reading has to be the larger one.
	EXPECT_GE((uint64_t)os_call("get_ticks_usec") - t0, 2000u);
	EXPECT_GT((int64_t)os_call("get_unix_time"), 1600000000);

	os_call("set_exit_code", 7);
	EXPECT_EQ(OS::get_singleton()->get_exit_code(), 7);
	EXPECT_EQ((int)singleton("OS")->get("exit_code"), 7);
	// The exit code and command line live in the OS object, which may outlast this fixture, so
	// both are put back for the tests that follow.
	OS::get_singleton()->set_exit_code(0);
	OS::get_singleton()->clear_cmdline();
}

TEST_F(CoreSingletonsTest, OsEnvironmentAndPrograms) {
	EXPECT_FALSE((bool)os_call("has_environment", "ZV_BIND_TEST_VAR"));
	EXPECT_TRUE((bool)os_call("set_environment", "ZV_BIND_TEST_VAR", "x y"));
	EXPECT_EQ(U(os_call("get_environment", "ZV_BIND_TEST_VAR")), "x y");
	// Restores the unset state that the first check of this test demands, so it can be repeated in
	// the same process.
	unsetenv("ZV_BIND_TEST_VAR");

	// A blocking run returns the exit status and collects the output.
	Array out;
	Vector<String> args;
	args.push_back("-c");
	args.push_back("echo out; echo err >&2; exit 3");
	// The third argument makes the call wait, the fourth is an Array filled in place, and the
	// fifth adds standard error to it. Both lines arrive as one element, in the order the shell
	// wrote them.
	EXPECT_EQ((int)os_call("execute", "/bin/sh", args, true, out, true), 3);
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(U(out[0]), "out\nerr\n");
	// Without waiting: a process id.
	Vector<String> none;
	EXPECT_GT((int)os_call("execute", "/bin/true", none, false), 0);
}

TEST_F(CoreSingletonsTest, OsSaveAndSwapSwitchesFileAccess) {
	os_call("set_use_file_access_save_and_swap", true);
	EXPECT_TRUE(FileAccess::is_backup_save_enabled());
	// Besides testing the way back, this leaves the static flag off for later tests.
	os_call("set_use_file_access_save_and_swap", false);
	EXPECT_FALSE(FileAccess::is_backup_save_enabled());
}

TEST_F(CoreSingletonsTest, OsDatesConvertBothWays) {
	struct Case {
		int64_t unix_time;
		int year, month, day, weekday, hour, minute, second;
	};
	// Weekdays count from 0 for Sunday, so 1 January 1970, a Thursday, gives 4. The -1 case needs
	// rounding down: one second before the epoch is 23:59:59 of the previous day, not a negative
	// time on the first.
	const Case cases[] = {
		{ 0, 1970, 1, 1, 4, 0, 0, 0 },
		{ -1, 1969, 12, 31, 3, 23, 59, 59 },
		{ 951782400, 2000, 2, 29, 2, 0, 0, 0 }, // A leap day of a century year.
		{ 4107542399, 2100, 2, 28, 0, 23, 59, 59 }, // 2100 is not a leap year.
		{ 1700000000, 2023, 11, 14, 2, 22, 13, 20 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.unix_time);
		Dictionary d = os_call("get_datetime_from_unix_time", c.unix_time);
		EXPECT_EQ((int)d["year"], c.year);
		EXPECT_EQ((int)d["month"], c.month);
		EXPECT_EQ((int)d["day"], c.day);
		EXPECT_EQ((int)d["weekday"], c.weekday);
		EXPECT_EQ((int)d["hour"], c.hour);
		EXPECT_EQ((int)d["minute"], c.minute);
		EXPECT_EQ((int)d["second"], c.second);
		EXPECT_EQ((int64_t)os_call("get_unix_time_from_datetime", d), c.unix_time);
	}
	ErrorCapture errors;
	Dictionary bad;
	bad["month"] = 13;
	// Zero is also the correct answer for the epoch itself, as the first case shows, so the
	// reported error is what tells a refused date from a real one.
	EXPECT_EQ((int64_t)os_call("get_unix_time_from_datetime", bad), 0);
	EXPECT_EQ(errors.errors.size(), 1u);
}

TEST_F(CoreSingletonsTest, EngineForwardsTimingState) {
	Object *engine = singleton("Engine");
	Engine *native = Engine::get_singleton();
	const int ips = native->get_iterations_per_second();
	{
		// The capture has its own block so that it counts just the report of the refused call.
		ErrorCapture errors;
		engine->call("set_iterations_per_second", 0);
		ASSERT_EQ(errors.errors.size(), 1u); // Refused, value kept.
		EXPECT_EQ(errors.errors[0], "Condition \"p_ips <= 0\" is true.");
	}
	EXPECT_EQ((int)engine->call("get_iterations_per_second"), ips);
	engine->set("time_scale", 0.5);
	EXPECT_FLOAT_EQ(native->get_time_scale(), 0.5f);
	engine->call("set_target_fps", -5);
	// A negative target is clamped to 0 without being refused, unlike the iteration rate above,
	// which keeps its old value.
	EXPECT_EQ((int)engine->call("get_target_fps"), 0);
	native->set_time_scale(1.0);
	EXPECT_EQ((uint64_t)engine->call("get_idle_frames"), native->get_idle_frames());
	EXPECT_EQ((Object *)engine->call("get_singleton", "OS"), singleton("OS"));
	EXPECT_TRUE((bool)engine->call("has_singleton", "ClassDB"));
	Dictionary version = engine->call("get_version_info");
	EXPECT_EQ(U(version["string"]), ZV_VERSION_FULL);
}

TEST_F(CoreSingletonsTest, ClassDbAnswersQueriesAndCreatesObjects) {
	Object *cdb = singleton("ClassDB");
	EXPECT_TRUE((bool)cdb->call("class_exists", "_OS"));
	EXPECT_EQ(U(cdb->call("get_parent_class", "Reference")), "Object");
	EXPECT_TRUE((bool)cdb->call("is_parent_class", "_File", "Reference"));
	EXPECT_TRUE((bool)cdb->call("class_has_method", "_OS", "get_ticks_msec"));
	EXPECT_FALSE((bool)cdb->call("class_has_method", "_OS", "no_such_method"));
	// Months are numbered from 1, matching the "month" field of the date dictionaries.
	EXPECT_EQ((int)cdb->call("class_get_integer_constant", "_OS", "MONTH_MAY"), 5);
	EXPECT_FALSE((bool)cdb->call("can_instance", "Script"));

	// A Reference comes back counted and dies with its last holder.
	Variant ref = cdb->call("instance", "Reference");
	ASSERT_EQ(ref.get_type(), Variant::OBJECT);
	EXPECT_EQ(U(((Object *)ref)->get_class()), "Reference");
	Variant obj = cdb->call("instance", "Object");
	ASSERT_NE((Object *)obj, nullptr);
	// A plain Object has no reference count, so the Variant does not free it and the test must.
	// After this, obj holds a stale pointer and must not be used.
	zdelete((Object *)obj);
	ErrorCapture errors;
	EXPECT_EQ(cdb->call("instance", "NoSuchClass").get_type(), Variant::NIL);
}

} // namespace

namespace {

TEST_F(CoreSingletonsTest, JsonParsesIntoAResultAndPrints) {
	Object *json = singleton("JSON");
	Ref<Reference> ok = json->call("parse", "{\"a\": [1, 2.5, null]}");
	ASSERT_TRUE(ok.is_valid());
	EXPECT_EQ((int)ok->call("get_error"), (int)OK);
	Dictionary d = ok->call("get_result");
	// Printing adds no spaces, and the whole number 1 comes back without a fraction while 2.5
	// keeps its own.
	EXPECT_EQ(U(json->call("print", d)), "{\"a\":[1,2.5,null]}");

	ErrorCapture errors;
	// The line break after the opening brace puts the missing value on the second line; lines
	// count from 1, so the reported line is 2.
	Ref<Reference> bad = json->call("parse", "{\n\"a\": }");
	EXPECT_EQ((int)bad->get("error"), (int)ERR_PARSE_ERROR);
	EXPECT_EQ((int)bad->call("get_error_line"), 2);
	EXPECT_FALSE(U(bad->call("get_error_string")).empty());
	EXPECT_EQ(errors.errors.size(), 1u);
}

} // namespace
