// gtest and the engine both define FAIL(); the engine keeps its own.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif
#include "tests/test_env.h"

#include "core/string_name.h"

void ZvTestEnvironment::SetUp() {
	StringName::setup();
}

void ZvTestEnvironment::TearDown() {
	StringName::cleanup();
}
