// ScriptServer: the global script class registry as start-up reads it from
// "_global_script_classes", and the languages' start and finish.
#include "core/config/project_settings.h"
#include "core/object/script_language.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Dictionary entry(const char *p_class, const char *p_base, const char *p_path = "res://x.zv") {
	Dictionary d;
	d["class"] = p_class;
	d["base"] = p_base;
	d["language"] = "ZVScript";
	d["path"] = p_path;
	return d;
}

std::vector<std::string> class_list() {
	List<StringName> names;
	ScriptServer::get_global_class_list(&names);
	std::vector<std::string> out;
	for (const StringName &n : names) {
		out.push_back(String(n).utf8().get_data());
	}
	return out;
}

class RecordingLanguage : public ScriptLanguage {
public:
	std::vector<std::string> *log;
	explicit RecordingLanguage(std::vector<std::string> *p_log) :
			log(p_log) {}
	String get_name() const override { return "Recording"; }
	void init() override {
		// Global classes are in place before any language starts.
		log->push_back("init " + std::to_string(class_list().size()));
	}
	void finish() override { log->push_back("finish"); }
	void frame() override { log->push_back("frame"); }
};

class ScriptServerTest : public testing::Test {
protected:
	ProjectSettings *ps = nullptr;
	void SetUp() override { ps = znew(ProjectSettings); }
	void TearDown() override {
		ScriptServer::remove_global_classes();
		zdelete(ps);
	}
};

TEST_F(ScriptServerTest, NativeBaseFollowsGlobalBases) {
	ScriptServer::add_global_class("Enemy", "Actor", "ZVScript", "res://enemy.zv");
	ScriptServer::add_global_class("Actor", "KinematicBody2D", "ZVScript", "res://actor.zv");
	EXPECT_EQ(String(ScriptServer::get_global_class_native_base("Enemy")), String("KinematicBody2D"));
	EXPECT_EQ(ScriptServer::get_global_class_path("Enemy"), String("res://enemy.zv"));
	EXPECT_EQ(class_list(), (std::vector<std::string>{ "Actor", "Enemy" }));

	ErrorCapture errors;
	EXPECT_EQ(String(ScriptServer::get_global_class_native_base("Nobody")), String());
	ASSERT_EQ(errors.errors.size(), 1u);
	EXPECT_EQ(errors.errors[0], "Condition \"!is_global_class(p_class)\" is true. Returned: String()");
}

// Entries whose chain through global classes comes back to themselves are
// refused whatever the order they arrive in, so no later walk can loop.
TEST_F(ScriptServerTest, CyclicEntriesAreRefused) {
	struct Case {
		const char *name;
		std::vector<std::pair<const char *, const char *>> entries;
		std::vector<bool> accepted;
	};
	const Case cases[] = {
		{ "own base", { { "A", "A" } }, { false } },
		{ "two-cycle", { { "A", "B" }, { "B", "A" } }, { true, false } },
		// A is re-declared onto B after B came to lean on A: the walk
		// from B reaches A through the old entry.
		{ "re-declared into a cycle", { { "A", "X" }, { "B", "A" }, { "A", "B" } }, { true, true, false } },
		{ "three-cycle", { { "A", "B" }, { "B", "C" }, { "C", "A" } }, { true, true, false } },
		{ "repeat is fine", { { "A", "Node" }, { "A", "Node" } }, { true, true } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ScriptServer::remove_global_classes();
		for (size_t i = 0; i < c.entries.size(); i++) {
			ErrorCapture errors;
			ScriptServer::add_global_class(c.entries[i].first, c.entries[i].second, "ZVScript", "res://a.zv");
			EXPECT_EQ(errors.errors.empty(), c.accepted[i]) << i;
			if (!c.accepted[i]) {
				// A refused entry leaves the earlier one in place.
				continue;
			}
			EXPECT_EQ(String(ScriptServer::get_global_class_base(c.entries[i].first)), String(c.entries[i].second));
		}
		// Every name resolves to a native base in a bounded walk.
		for (const std::string &n : class_list()) {
			EXPECT_FALSE(ScriptServer::is_global_class(ScriptServer::get_global_class_native_base(String::utf8(n.c_str()))));
		}
	}
}

TEST_F(ScriptServerTest, StartUpReadsTheSettingThenStartsEachLanguage) {
	Array classes;
	classes.push_back(entry("Player", "Node"));
	Dictionary incomplete = entry("Broken", "Node");
	incomplete.erase("path");
	classes.push_back(incomplete);
	classes.push_back(entry("Loop", "Loop2"));
	classes.push_back(entry("Loop2", "Loop")); // Refused: comes back to Loop.
	ps->set("_global_script_classes", classes);

	std::vector<std::string> log;
	RecordingLanguage lang(&log);
	ScriptServer::register_language(&lang);
	{
		ErrorCapture errors;
		ScriptServer::init_languages();
		EXPECT_EQ(errors.errors.size(), 1u);
	}
	EXPECT_EQ(class_list(), (std::vector<std::string>{ "Loop", "Player" }));
	ScriptServer::frame();
	ScriptServer::finish_languages();
	EXPECT_TRUE(ScriptServer::are_languages_finished());
	EXPECT_TRUE(class_list().empty());
	ScriptServer::unregister_language(&lang);
	ScriptServer::set_languages_finished(false);
	EXPECT_EQ(log, (std::vector<std::string>{ "init 2", "frame", "finish" }));
}

} // namespace
