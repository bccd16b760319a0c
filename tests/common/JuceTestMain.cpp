// Entry point of the framework-based test programs. It points the settings folder at a fresh
// temporary directory before anything reads it, so tests never touch the user's own settings,
// empties it before each test, and keeps the framework's message manager alive for the whole run.
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "common/TestEnvironment.h"

namespace
{
// A whole program run in one process gives every test the fresh folder a process of its own gets.
class FreshSettingsFolderPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { orvtest::emptyTemporarySettingsFolder(); }
};
} // namespace

int main(int argc, char** argv)
{
    orvtest::useTemporarySettingsFolder();
    orvtest::prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsFolderPerTest);
    const int result = RUN_ALL_TESTS();
    orvtest::removeTemporarySettingsFolder();
    return result;
}
