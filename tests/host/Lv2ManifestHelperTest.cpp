#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "common/TestEnvironment.h"

// The helper that writes the LV2 bundle's description files loads the plug-in, which lists the
// user presets of the settings folder it finds. Run where the settings hold a user preset of
// their own, it still publishes only the presets the plug-in is built with.
TEST(Lv2Bundle, TheDescriptionHelperPublishesNoPresetOfTheBuildersSettings)
{
    ASSERT_TRUE(orvtest::settingsFolder().createDirectory());
    ASSERT_TRUE(orvtest::settingsFolder()
                    .getChildFile("ORV Tessaly M.conf")
                    .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Orvanel><presets>"
                                     "<preset _No_=\"1000\" _Name_=\"Private Mix\"/></presets></Orvanel>\r\n"));

    // The plug-in's library alone in a folder of this test, where the helper writes the files.
    const auto libraries = juce::File(ORV_LV2_BUNDLE).findChildFiles(juce::File::findFiles, false, "*.so");
    ASSERT_EQ(libraries.size(), 1);
    const juce::File bundle = orvtest::temporaryConfigRoot().getChildFile("bundle.lv2");
    ASSERT_TRUE(bundle.createDirectory());
    const juce::File library = bundle.getChildFile(libraries[0].getFileName());
    ASSERT_TRUE(libraries[0].copyFileTo(library));

    juce::ChildProcess helper;
    ASSERT_TRUE(helper.start(juce::StringArray{ ORV_LV2_HELPER, library.getFullPathName() }));
    ASSERT_TRUE(helper.waitForProcessToFinish(120000));
    EXPECT_EQ(helper.getExitCode(), 0u);

    const juce::String manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
    int published = 0;
    for (int at = manifest.indexOf("a pset:Preset"); at >= 0; at = manifest.indexOf(at + 1, "a pset:Preset"))
        ++published;
    EXPECT_EQ(published, 11) << "Default and the ten factory presets";
    EXPECT_FALSE(manifest.contains("Private Mix"));
    EXPECT_TRUE(orvtest::settingsFolder().getChildFile("ORV Tessaly M.conf").loadFileAsString().contains("Private Mix"))
        << "the builder's settings are left as they were";
}
