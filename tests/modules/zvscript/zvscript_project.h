// Test fixture: a project folder on disk with the engine, the project
// settings, the resource and scene types and the script language set up, so
// scripts are loaded from real files through the resource loader.
#pragma once

#include "core/bind/core_singletons.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/path_roots.h"
#include "core/io/resource_register.h"
#include "core/object/script_language.h"
#include "modules/zvscript/register_types.h"
#include "platform/headless/os_server.h"
#include "scene/register_scene_types.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

#include <string>

class ZVScriptProjectTest : public testing::Test {
protected:
	OS_Server os;
	file_test::TempDir dir;
	Engine *engine = nullptr;
	ProjectSettings *ps = nullptr;
	bool own_variant_methods = false;

	void SetUp() override {
		if (!Variant::has_method(Variant::STRING, "length")) {
			Variant::register_variant_methods();
			own_variant_methods = true;
		}
		file_test::install_unix_access();
		engine = znew(Engine);
		ps = znew(ProjectSettings);
		file_test::write_raw(dir / "project.zarvo", "config_version=4\n");
		ASSERT_EQ(ps->setup(file_test::S(dir.path()), ""), OK);
		register_resource_types();
		register_scene_types();
		register_core_singletons();
		register_zvscript_types();
		ScriptServer::init_languages();
	}
	void TearDown() override {
		ScriptServer::finish_languages();
		unregister_zvscript_types();
		ScriptServer::set_languages_finished(false);
		unregister_core_singletons();
		unregister_scene_types();
		unregister_resource_types();
		zdelete(ps);
		zdelete(engine);
		PathRoots::reset();
		if (own_variant_methods) {
			Variant::unregister_variant_methods();
		}
	}

	void write(const std::string &p_rel, const std::string &p_text) { file_test::write_raw(dir / p_rel, p_text); }
};
