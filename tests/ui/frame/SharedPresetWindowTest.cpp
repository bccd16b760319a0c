#include "common/TestEnvironment.h"
#include "ui/frame/HeaderTestSupport.h"

namespace
{
using namespace orvtest;

#define REQUIRE_SHARED_DISPLAY()                                                                                       \
    if (! haveDisplay())                                                                                               \
    ORV_LEAVE_WITHOUT_DISPLAY("needs the virtual display")

juce::String itemText(HeaderEditor& e, int slot)
{
    return e.presetBox.getItemText(e.presetBox.indexOfItemId(slot + 1));
}
} // namespace

// Another instance deleted the preset this window lists and saved its own under the freed
// number: the deletion changes nothing, the window says why in plain words (not as a file it
// could not write), and the list shows what the file holds.
TEST_F(Header, APresetChangedInAnotherInstanceIsLeftAloneAndTheWindowSaysSo)
{
    REQUIRE_SHARED_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& controller = w.controller();
    const int mine = controller.saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    {
        TestProcessor other;
        auto& theirs = other.getParamController();
        theirs.selectPreset(mine);
        ASSERT_TRUE(theirs.deleteCurrentUserPreset());
        ASSERT_EQ(theirs.saveAsNewUserPreset("Theirs"), mine);
    }
    controller.selectPreset(mine);
    pumpBriefly();
    w.desktop.messageBoxes.clear();

    e.actionListenerCallback("deleteUserPresetOverlay_delete");
    ASSERT_EQ(w.desktop.messageBoxes.size(), 1);
    const juce::String& message = w.desktop.messageBoxes[0];
    EXPECT_TRUE(message.startsWith("Preset not deleted: ")) << message;
    EXPECT_TRUE(message.contains("changed in another instance")) << message;
    EXPECT_FALSE(message.contains(controller.getConfFile().getFullPathName())) << message;
    EXPECT_EQ(controller.getPresetName(mine), "Theirs");
    TestProcessor fresh;
    EXPECT_EQ(fresh.getProgramName(mine), "Theirs") << "the file keeps the other instance's preset";
}

// The preset list shows what the file holds as it opens: a preset another instance renamed is
// listed under its new name.
TEST_F(Header, ThePresetListFollowsTheFileAsItOpens)
{
    REQUIRE_SHARED_DISPLAY();
    HeaderWindow w;
    auto& e = w.showOnScreenAndSettle(50);
    auto& controller = w.controller();
    const int mine = controller.saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    e.presetBox.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ(itemText(e, mine), "Mine");
    {
        TestProcessor other;
        other.getParamController().selectPreset(mine);
        ASSERT_EQ(other.getParamController().overwriteCurrentUserPreset("Yours").result,
                  orv::ParamController::OverwriteOutcome::savedAndRenamed);
    }
    e.presetBox.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ(itemText(e, mine), "Yours");
    EXPECT_EQ(controller.getPresetName(mine), "Yours");
}
