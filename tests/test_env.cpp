// gtest and the engine both define FAIL(); the engine keeps its own.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif
#include "tests/test_env.h"

#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"

// Binaries that drive the whole start-up and shutdown (Main::setup/cleanup)
// bring up these globals themselves, once per test.
#ifdef ZV_TEST_OWN_STARTUP
void ZvTestEnvironment::SetUp() {
}

void ZvTestEnvironment::TearDown() {
}
#else
void ZvTestEnvironment::SetUp() {
	StringName::setup();
	register_core_types();
	// Tests may swap in a queue of another size; the one in place at the end is freed.
	(void)znew(MessageQueue);
}

void ZvTestEnvironment::TearDown() {
	if (MessageQueue::get_singleton()) {
		zdelete(MessageQueue::get_singleton());
	}
	unregister_core_types();
	StringName::cleanup();
}
#endif
