// The servers a headless run keeps: they hand out distinct live handles and
// refuse foreign or freed ones, keep the few values scripts read back, and
// are published to scripts under their names and withdrawn at shutdown.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/config/engine.h"
#include "core/os/memory.h"
#include "servers/server_singletons.h"

#include <gtest/gtest.h>

namespace {

struct QuietReports {
	QuietReports() { _err_error_exists_suppress++; }
	~QuietReports() { _err_error_exists_suppress--; }
};

class ServerSingletonsTest : public testing::Test {
protected:
	Engine *engine = nullptr;
	void SetUp() override {
		engine = znew(Engine);
		register_server_types();
		create_server_singletons();
	}
	void TearDown() override {
		delete_server_singletons();
		zdelete(engine);
	}
};

TEST_F(ServerSingletonsTest, HandlesAreDistinctAndRefusedOnceFreed) {
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	ASSERT_NE(vs, nullptr);
	ASSERT_NE(ps, nullptr);
	RID a = vs->canvas_create();
	RID b = vs->viewport_create();
	RID body = ps->body_create();
	EXPECT_TRUE(a.is_valid());
	EXPECT_NE(a, b);
	EXPECT_TRUE(vs->owns(a));
	EXPECT_FALSE(vs->owns(body));
	vs->free_rid(a);
	EXPECT_FALSE(vs->owns(a));
	QuietReports quiet;
	vs->free_rid(a);
	vs->free_rid(body);
	EXPECT_TRUE(ps->owns(body));
	ps->free_rid(body);
	vs->free_rid(b);
}

TEST_F(ServerSingletonsTest, ValuesScriptsReadBackAndPublishedNames) {
	AudioServer *as = AudioServer::get_singleton();
	as->set_bus_volume_db(0, -6);
	EXPECT_FLOAT_EQ(as->get_bus_volume_db(0), -6);
	EXPECT_EQ(as->get_bus_index("Master"), 0);
	{
		QuietReports quiet;
		as->set_bus_mute(1, true);
	}
	EXPECT_FALSE(as->is_bus_mute(1));
	for (const char *name : { "VisualServer", "AudioServer", "PhysicsServer", "ARVRServer", "CameraServer" }) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(engine->has_singleton(name));
	}
	delete_server_singletons();
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	EXPECT_FALSE(engine->has_singleton("PhysicsServer"));
	create_server_singletons();
}

} // namespace
