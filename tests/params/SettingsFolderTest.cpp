/*
 * Checks that the config root resolves to the test environment's temporary config root, and that
 * the settings folder is its "Orvanel" child.
 */
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "params/SettingsFolder.h"

TEST(SettingsFolder, FollowsXdgConfigHome)
{
    EXPECT_EQ(orv::getConfigRoot().getFullPathName(), orvtest::temporaryConfigRoot().getFullPathName());
    EXPECT_EQ(orv::getSettingsFolder().getFullPathName(),
              orvtest::temporaryConfigRoot().getChildFile("Orvanel").getFullPathName());
}
