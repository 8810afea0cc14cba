// Shared test entry: brings up the process-wide pieces every test binary
// relies on (the test environment in tests/test_env.h), then runs the tests.
#include "tests/test_env.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	testing::AddGlobalTestEnvironment(new ZvTestEnvironment);
	return RUN_ALL_TESTS();
}
