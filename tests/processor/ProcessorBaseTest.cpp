/*
 * Checks the processor base that every instance shares: default names numbered through the
 * process-wide instance registry, renames that refuse names other instances hold, the
 * last-instance callback that empties the shared settings cache, the settings file written with
 * defaults and read back on the next construction, the host bypass adapter and version parsing.
 * The registry, the settings cache and the settings file on disk outlive each test, so several
 * tests set back the values they changed before they end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/TestEnvironment.h"
#include "params/SettingsXmlAccess.h"
#include "params/ProductSettingsCache.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "processor/TestProcessor.h"

using orv::OrvanelAudioProcessor;
using orv::ProcessorInstanceRegistry;
using orvtest::TestProcessor;

namespace
{
juce::File settingsFile() { return orvtest::settingsFolder().getChildFile("ORV Tessaly M.conf"); }

// Null when the file is absent or does not parse, which the tests catch with ASSERT_NE.
std::unique_ptr<juce::XmlElement> readSettings() { return juce::parseXML(settingsFile()); }
} // namespace

TEST(ProcessorInstances, AreNumberedAndReuseFreedNumbers)
{
    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ(first->getInstanceName(), "ORV Tessaly M (1)");
    EXPECT_TRUE(first->isInstanceNameDefault());
    EXPECT_EQ(second->getInstanceName(), "ORV Tessaly M (2)");
    EXPECT_EQ(ProcessorInstanceRegistry::get().size(), 2);

    // Freeing instance (1) leaves only (2), so the next construction takes the lowest free number,
    // 1.
    first.reset();
    EXPECT_EQ(ProcessorInstanceRegistry::get().size(), 1);
    TestProcessor third;
    EXPECT_EQ(third.getInstanceName(), "ORV Tessaly M (1)");
}

TEST(ProcessorInstances, RenamingFollowsTheTakenNameRules)
{
    TestProcessor a, b;
    a.setInstanceName("Vocals", false);
    EXPECT_EQ(a.getInstanceName(), "Vocals");
    EXPECT_FALSE(a.isInstanceNameDefault());

    // An empty name is kept as it is, not swapped for a default one.
    a.setInstanceName("", false);
    EXPECT_EQ(a.getInstanceName(), "");

    b.setInstanceName("Mix 3", false);
    // "Mix 3" is held by b, so a gets a numbered variant instead: "Mix (1)".
    a.setInstanceName("Mix 3", false);
    EXPECT_EQ(a.getInstanceName(), "Mix (1)");

    struct Case
    {
        const char* taken;
        const char* asked;
    };
    // Where b holds the exact asked name, bracketed number included, the rename is refused and a
    // keeps "Keep".
    for (const Case c : { Case{ "Mix", "Mix" }, Case{ "Mix (3)", "Mix (3)" } })
    {
        b.setInstanceName(c.taken, false);
        a.setInstanceName("Keep", false);
        a.setInstanceName(c.asked, false);
        EXPECT_EQ(a.getInstanceName(), "Keep") << c.asked;
    }
}

TEST(ProcessorInstances, LeavingTwiceIsHarmlessAndTheLastOneReleasesSharedCaches)
{
    int released = 0;
    // Counts last-instance events; the callback is removed below so that it does not count
    // instances of later tests.
    const int id = ProcessorInstanceRegistry::get().addLastInstanceCallback([&released] { ++released; });
    {
        auto a = std::make_unique<TestProcessor>();
        auto b = std::make_unique<TestProcessor>();
        a->leaveInstanceRegistry();
        // The second leave changes nothing, and a no longer counts, so b alone is the last
        // instance: its destruction fires the callback once and empties the cache, and a's
        // destruction later fires nothing.
        a->leaveInstanceRegistry();
        EXPECT_FALSE(ProcessorInstanceRegistry::get().contains(a.get()));
        EXPECT_EQ(released, 0);
        b.reset();
        EXPECT_EQ(released, 1);
        EXPECT_EQ(orv::ProductSettingsCache::get().settingsXml, nullptr);
    }
    EXPECT_EQ(released, 1);
    ProcessorInstanceRegistry::get().removeLastInstanceCallback(id);

    // A value written into the file while no instance lives is seen by the next one.
    auto xml = readSettings();
    ASSERT_NE(xml, nullptr);
    orv::setSettingInXml(*xml, "rendering", "always_highest_quality", "yes");
    ASSERT_TRUE(xml->writeTo(settingsFile()));
    TestProcessor next;
    EXPECT_TRUE(next.getAlwaysHighestQuality());
    next.getParamController().setSetting("rendering", "always_highest_quality", "no");
}

TEST(ProcessorSettings, MissingStartUpSettingsAreWrittenWithTheirDefaults)
{
    // With no file and no cache, construction must create the settings and write them with their
    // defaults.
    settingsFile().deleteFile();
    orv::ProductSettingsCache::get().release();
    OrvanelAudioProcessor::aaxUseLegacyPluginID = false;
    {
        TestProcessor p;
        EXPECT_FALSE(p.getAlwaysHighestQuality());
    }
    auto xml = readSettings();
    ASSERT_NE(xml, nullptr);
    juce::String value;
    ASSERT_TRUE(orv::getSettingFromXml(xml->getFirstChildElement(), "rendering", "always_highest_quality", {}, value));
    EXPECT_EQ(value, "no");
    ASSERT_TRUE(
        orv::getSettingFromXml(xml->getFirstChildElement(), "on_load", "AAX_stepped_force_old_behavior", {}, value));
    EXPECT_EQ(value, "0");
    ASSERT_TRUE(orv::getSettingFromXml(xml->getFirstChildElement(), "on_load", "AAX_useLegacyPluginID", {}, value));
    EXPECT_EQ(value, "0");

    // A value that is present sets the process-wide flag on the next construction.
    orv::setSettingInXml(*xml, "on_load", "AAX_useLegacyPluginID", "1");
    ASSERT_TRUE(xml->writeTo(settingsFile()));
    orv::ProductSettingsCache::get().release();
    {
        TestProcessor p;
        EXPECT_TRUE(OrvanelAudioProcessor::aaxUseLegacyPluginID.load());
        p.getParamController().setSetting("on_load", "AAX_useLegacyPluginID", "0");
    }
    OrvanelAudioProcessor::aaxUseLegacyPluginID = false;
}

TEST(ProcessorBase, BypassAdapterIsTheHostBypassParameter)
{
    TestProcessor p;
    ASSERT_NE(p.getBypassParameter(), nullptr);
    EXPECT_EQ(p.getBypassParameter(), p.getHostAdapters()[(size_t) orv::EqParam::bypassParam]);
    // The count of host-visible parameters.
    EXPECT_EQ(p.getParameters().size(), 81);
    EXPECT_EQ(p.getName(), "ORV Tessaly M");
}

TEST(ProcessorBase, VersionNumbersCompareByParts)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // Each dotted part weighs a thousandth of the one before: "1.10.3" gives 1 + 10/1000 +
    // 3/1000000 = 1.010003; a part that is not a number, such as "x", counts as zero, and an empty
    // text gives 0.
    for (const Case c : { Case{ "2.0.6", 2.000006 }, Case{ "2.0.0", 2.0 }, Case{ "1.10.3", 1.010003 }, Case{ "", 0.0 },
                          Case{ "2.x.1", 2.000001 } })
        EXPECT_NEAR(OrvanelAudioProcessor::parseVersionNumber(c.text), c.expected, 1e-12) << c.text;
    EXPECT_FALSE(OrvanelAudioProcessor::parseVersionNumber("2.0.6")
                 < OrvanelAudioProcessor::parseVersionNumber("2.0.0"));
}
