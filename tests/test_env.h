// The process-wide set-up shared by all unit tests. Layers that need global
// state at start-up (string name table, object database, class registry)
// add their set-up and tear-down here.
#pragma once

#include <gtest/gtest.h>

class ZvTestEnvironment : public testing::Environment {
public:
	void SetUp() override;
	void TearDown() override;
};
