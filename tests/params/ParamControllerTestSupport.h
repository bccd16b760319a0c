/*
 * Provides ControllerTest, a fixture that builds a ParamController on an empty settings folder
 * with a clock the test sets by hand, plus short helpers for reading parameters, editing them and
 * checking the history. SetUp installs a no-op retry wait, releases the shared settings cache and
 * empties the folder before building the controller. TearDown destroys the controller first, then
 * releases the cache, empties the folder and restores the normal wait.
 */
#pragma once

#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "params/ConfigFile.h"
#include "params/EqualiserParameters.h"
#include "params/ParamController.h"
#include "params/ProductSettingsCache.h"

namespace orvtest
{
// A controller on an empty settings folder with a clock the test moves by hand.
class ControllerTest : public ::testing::Test
{
protected:
    // Settings file name given to every controller; confFile resolves it to a full path.
    static constexpr const char* kConf = "ORV Tessaly M.conf";

    void SetUp() override
    {
        // A no-op wait, so rereading a broken file never makes a test wait.
        orv::ConfigFile::setRetryWait([](const juce::File&) {});
        // Releasing the shared cache keeps one test's settings from carrying into the next.
        orv::ProductSettingsCache::get().release();
        settingsFolder().deleteRecursively();
        controller = makeController();
    }
    void TearDown() override
    {
        // Destroyed first, while the cache and folder it was built on still exist.
        controller.reset();
        orv::ProductSettingsCache::get().release();
        settingsFolder().deleteRecursively();
        orv::ConfigFile::setRetryWait({});
    }

    // Another instance (or the same one after a restart) on the same settings file.
    std::unique_ptr<orv::ParamController> makeController()
    {
        // The lambda captures this and reads now on each call, so assigning now moves the clock;
        // the fixture outlives the controller it owns.
        return std::make_unique<orv::ParamController>(orv::createParamManager(), kConf, [this] { return now; });
    }

    orv::ParamManager& manager() { return controller->getManager(); }
    orv::Parameter& param(int index) { return manager().getParameter(index); }
    double value(int index) { return param(index).getValue(); }
    // Takes a plain value, converts it to normalised through the parameter and applies it through
    // the controller rather than the parameter directly.
    void edit(int index, double v) { controller->setParameterNormalised(index, param(index).valueToNormalised(v)); }
    int undoCount() { return controller->getHistory().getUndoCount(); }
    int redoCount() { return controller->getHistory().getRedoCount(); }
    const orv::HistoryEntry& newest() { return controller->getHistory().newest(); }
    juce::File confFile() const { return juce::File(orv::getConfigFilePath(kConf)); }

    // Starting clock value; tests move it by assigning now.
    juce::uint32 now = 100000;
    std::unique_ptr<orv::ParamController> controller;
};
} // namespace orvtest
