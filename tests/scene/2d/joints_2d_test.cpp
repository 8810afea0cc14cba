// The joint nodes' settings: bad values are refused with a message and the
// previous value kept; a joint outside the tree makes no server joint.
// (Joints built from a scene file and stepped: tests/e2e/physics_2d_joints.sh.)
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "scene/2d/joints_2d.h"

#include "core/os/memory.h"
#include "scene/register_scene_types.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_2d_server_factory.h"
#include "tests/core/containers/container_test_utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Checks how three joint node types validate their settings, against a registered server but
// without a scene tree or a simulation step. The fixture registers the server before the scene
// types and tears down in reverse, so nodes must be created and deleted inside a test body. The
// test runs pin, groove and spring settings through one table of setter and getter pairs, then
// looks at the pin joint's server handle.
class Joints2DNodesTest : public testing::Test {
protected:
	Physics2DServer *server = nullptr;

	void SetUp() override {
		server = physics_2d_server_create();
		physics_2d_server_register(server);
		register_scene_types();
	}
	void TearDown() override {
		unregister_scene_types();
		physics_2d_server_destroy(server);
	}
};

TEST_F(Joints2DNodesTest, BadSettingsAreRefusedAndThePreviousValueKept) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t inf = std::numeric_limits<real_t>::infinity();
	PinJoint2D *pin = znew(PinJoint2D);
	GrooveJoint2D *groove = znew(GrooveJoint2D);
	DampedSpringJoint2D *spring = znew(DampedSpringJoint2D);
	// One row per setting. The lambdas capture the local node pointers by reference, so no row may
	// be called once the nodes are deleted.
	struct Case {
		const char *name;
		std::function<void(real_t)> set;
		std::function<real_t()> get;
		real_t good;
		std::vector<real_t> bad;
	};
	const Case cases[] = {
		{ "bias", [&](real_t v) { pin->set_bias(v); }, [&] { return pin->get_bias(); }, 0.5f, { -0.1f, 1.5f, nan } },
		{ "softness", [&](real_t v) { pin->set_softness(v); }, [&] { return pin->get_softness(); }, 2, { -1, inf, nan } },
		{ "groove length", [&](real_t v) { groove->set_length(v); }, [&] { return groove->get_length(); }, 80, { 0, -5, inf, 1e9f } },
		{ "initial offset", [&](real_t v) { groove->set_initial_offset(v); }, [&] { return groove->get_initial_offset(); }, 10, { nan, -inf } },
		{ "spring length", [&](real_t v) { spring->set_length(v); }, [&] { return spring->get_length(); }, 60, { -1, nan } },
		{ "rest length", [&](real_t v) { spring->set_rest_length(v); }, [&] { return spring->get_rest_length(); }, 30, { -1, inf } },
		{ "stiffness", [&](real_t v) { spring->set_stiffness(v); }, [&] { return spring->get_stiffness(); }, 40, { -20, nan, inf } },
		{ "damping", [&](real_t v) { spring->set_damping(v); }, [&] { return spring->get_damping(); }, 3, { -1, nan } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The good value goes in first and must read back exactly; after that, a refused value
		// that still reset or clamped the setting would show up as a difference.
		c.set(c.good);
		EXPECT_EQ(c.get(), c.good);
		for (real_t bad : c.bad) {
			// A new counter for each bad value ties the expected single error to this one call:
			// with bias at 0.5, setting 1.5 must report once and still read 0.5.
			container_test::ErrorCounter errors;
			c.set(bad);
			EXPECT_EQ(errors.count, 1) << bad;
			EXPECT_EQ(c.get(), c.good) << bad;
		}
	}
	// Outside the tree nothing is made, whatever the paths say.
	pin->set_node_a(NodePath("a"));
	pin->set_node_b(NodePath("b"));
	EXPECT_FALSE(pin->get_joint().is_valid());
	zdelete(pin);
	zdelete(groove);
	zdelete(spring);
}

} // namespace
