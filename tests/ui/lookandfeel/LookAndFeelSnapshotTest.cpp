// Renders real components with every look-and-feel at the three UI scales and writes the
// pictures to the build folder for review by eye. The checks only make sure that something
// was drawn; the pictures themselves are not compared.
#include "common/Snapshots.h"
#include "ui/frame/settings/MenuMarker.h"
#include "ui/frame/settings/MouseToggleButton.h"
#include "ui/lookandfeel/LfTextEditor.h"
#include "ui/lookandfeel/LookAndFeelBigLabel.h"
#include "ui/lookandfeel/LookAndFeelContextMenu.h"
#include "ui/lookandfeel/LookAndFeelCustom.h"
#include "ui/lookandfeel/LookAndFeelNakedButton.h"
#include "ui/lookandfeel/LookAndFeelNakedCombo.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"
#include "ui/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "ui/lookandfeel/LookAndFeelTextSlider.h"
#include "ui/lookandfeel/LookAndFeelToolbar.h"
#include "ui/lookandfeel/LookAndFeelToolbarAB.h"
#include "ui/lookandfeel/LookAndFeelToolbarBA.h"
#include "ui/lookandfeel/LookAndFeelToolbarSymbol.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
// One instance of each look-and-feel, shared by every gallery build, so each scale pass reuses the
// same objects.
struct Looks
{
    LookAndFeelCustom custom;
    LookAndFeelTextSlider textSlider;
    LookAndFeelNakedButton nakedButton;
    LookAndFeelNakedCombo nakedCombo;
    LookAndFeelOverlay overlay;
    LookAndFeelOverlayButton overlayButton;
    LookAndFeelOverlayCheckbox checkbox;
    LookAndFeelOverlaySymbol symbol;
    LookAndFeelBigLabel bigLabel;
    LfTextEditor textEditor;
    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol toolbarSymbol;
    LookAndFeelToolbarAB toolbarAB;
    LookAndFeelToolbarBA toolbarBA;
    LookAndFeelContextMenu contextMenu;

    // Sets the scale on all fifteen members through their common ScalableLookAndFeel base; a
    // member left out of this list would keep the previous pass's scale.
    void setScale(float s)
    {
        for (juce::ScalableLookAndFeel* l : std::initializer_list<juce::ScalableLookAndFeel*>{
                 &custom, &textSlider, &nakedButton, &nakedCombo, &overlay, &overlayButton, &checkbox, &symbol,
                 &bigLabel, &textEditor, &toolbar, &toolbarSymbol, &toolbarAB, &toolbarBA, &contextMenu })
            l->scale = s;
    }
};

// Draws popup menu items straight through the look-and-feel, as a menu window would.
class MenuStrip : public juce::Component
{
public:
    // Holds only a reference, so the look-and-feel must outlive the strip. In the test, Looks is
    // created before every gallery and destroyed after them.
    explicit MenuStrip(juce::LookAndFeel& l) : laf(l) {}

    void paint(juce::Graphics& g) override
    {
        laf.drawPopupMenuBackground(g, getWidth(), getHeight());
        // Three full rows a quarter of the height each, plus a half-height separator, make 3.5
        // quarters in all, so the bottom of the strip shows only the menu background.
        const int h = getHeight() / 4;
        // The flags after the area are: separator, active, highlighted, ticked, has sub-menu. This
        // row is active and ticked and shows a shortcut.
        laf.drawPopupMenuItem(g, { 0, 0, getWidth(), h }, false, true, false, true, false, "Ticked", "Ctrl+C", nullptr,
                              nullptr);
        // Active and highlighted, with a sub-menu and no shortcut.
        laf.drawPopupMenuItem(g, { 0, h, getWidth(), h }, false, true, true, false, true, "Highlighted", {}, nullptr,
                              nullptr);
        // A separator with no text or shortcut.
        laf.drawPopupMenuItem(g, { 0, 2 * h, getWidth(), h / 2 }, true, true, false, false, false, {}, {}, nullptr,
                              nullptr);
        // Inactive, with every other flag off.
        laf.drawPopupMenuItem(g, { 0, 2 * h + h / 2, getWidth(), h }, false, false, false, false, false, "Inactive", {},
                              nullptr, nullptr);
    }

private:
    juce::LookAndFeel& laf;
};

class Gallery : public juce::Component
{
public:
    // Adds every child first, then attaches a look to the styled ones. The menu strips call their
    // look directly, and mouse and marker are left with the default.
    explicit Gallery(Looks& l) : looks(l)
    {
        for (auto* c : std::initializer_list<juce::Component*>{
                 &toggle, &combo,        &knob,       &valueLabel,  &nakedText,   &overlayText,  &overlayToggle,
                 &check,  &symbolButton, &title,      &field,       &header,      &headerToggle, &headerSymbol,
                 &stateA, &stateB,       &customMenu, &toolbarMenu, &contextMenu, &mouse,        &marker })
            addAndMakeVisible(c);

        toggle.setLookAndFeel(&looks.custom);
        toggle.setToggleState(true, juce::dontSendNotification);
        combo.setLookAndFeel(&looks.custom);
        combo.addItem("Precise", 1);
        combo.setSelectedId(1, juce::dontSendNotification);
        knob.setLookAndFeel(&looks.custom);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange(-18.0, 18.0);
        knob.setValue(6.0);
        valueLabel.setLookAndFeel(&looks.textSlider);
        valueLabel.setJustificationType(juce::Justification::centred);
        nakedText.setLookAndFeel(&looks.nakedButton);
        overlayText.setLookAndFeel(&looks.overlay);
        overlayToggle.setLookAndFeel(&looks.overlay);
        overlayToggle.setToggleState(true, juce::dontSendNotification);
        check.setLookAndFeel(&looks.checkbox);
        check.setToggleState(true, juce::dontSendNotification);
        symbolButton.setLookAndFeel(&looks.symbol);
        title.setLookAndFeel(&looks.bigLabel);
        field.setLookAndFeel(&looks.textEditor);
        field.setText("Preset name");
        header.setLookAndFeel(&looks.toolbar);
        headerToggle.setLookAndFeel(&looks.toolbar);
        headerToggle.setToggleState(true, juce::dontSendNotification);
        headerSymbol.setLookAndFeel(&looks.toolbarSymbol);
        stateA.setLookAndFeel(&looks.toolbarAB);
        stateB.setLookAndFeel(&looks.toolbarBA);
    }

    // Detaches every child from its look-and-feel before the gallery's members go away, so no
    // child still refers to a Looks member.
    ~Gallery() override
    {
        for (auto* c : getChildren())
            c->setLookAndFeel(nullptr);
    }

    // Positions are given for scale 1 and multiplied by s. At 1.5 the 560 by 300 gallery becomes
    // 840 by 450, and every child keeps its place relative to the others.
    void layout(float s)
    {
        setSize((int) (560 * s), (int) (300 * s));
        const auto at = [s](float x, float y, float w, float h) {
            // Rounds the scaled rectangle to whole pixels; at 1.5 the toggle's (10, 10, 54, 22)
            // becomes (15, 15, 81, 33).
            return juce::Rectangle<float>(x * s, y * s, w * s, h * s).toNearestInt();
        };
        toggle.setBounds(at(10, 10, 54, 22));
        combo.setBounds(at(74, 10, 110, 22));
        knob.setBounds(at(194, 10, 80, 80));
        valueLabel.setBounds(at(10, 42, 80, 21));
        nakedText.setBounds(at(100, 42, 80, 22));
        overlayText.setBounds(at(10, 100, 100, 24));
        overlayToggle.setBounds(at(120, 100, 120, 24));
        check.setBounds(at(250, 100, 140, 24));
        symbolButton.setBounds(at(400, 100, 30, 24));
        title.setBounds(at(10, 130, 200, 36));
        field.setBounds(at(220, 136, 160, 24));
        header.setBounds(at(10, 180, 60, 22));
        headerToggle.setBounds(at(80, 180, 60, 22));
        headerSymbol.setBounds(at(150, 180, 30, 22));
        stateA.setBounds(at(190, 180, 40, 22));
        stateB.setBounds(at(240, 180, 40, 22));
        customMenu.setBounds(at(290, 10, 130, 84));
        toolbarMenu.setBounds(at(430, 10, 120, 84));
        contextMenu.setBounds(at(430, 180, 120, 84));
        mouse.setBounds(at(10, 220, 300, 40));
        marker.setBounds(at(320, 230, 16, 16));
    }

    // One opaque backdrop under all children, so the snapshot has no transparent areas between
    // widgets.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff3a3d42u)); }

private:
    Looks& looks;
    juce::ToggleButton toggle{ "ON" };
    juce::ComboBox combo;
    juce::Slider knob;
    juce::Label valueLabel{ {}, "1.20 kHz" };
    juce::TextButton nakedText{ "Naked" };
    juce::TextButton overlayText{ "Apply" };
    juce::ToggleButton overlayToggle{ "Linear" };
    juce::ToggleButton check{ "Check updates" };
    juce::TextButton symbolButton{ juce::String::charToString(0xF00D) };
    juce::Label title{ {}, "ORV Tessaly M" };
    juce::TextEditor field;
    juce::TextButton header{ "Undo" };
    juce::ToggleButton headerToggle{ "Help" };
    juce::ToggleButton headerSymbol{ juce::String::charToString(0xF013) };
    juce::ToggleButton stateA, stateB;
    // Each strip binds to its look at construction; this works because looks is declared first and
    // so is initialised before these members.
    MenuStrip customMenu{ looks.custom };
    MenuStrip toolbarMenu{ looks.toolbar };
    MenuStrip contextMenu{ looks.contextMenu };
    MouseToggleButton mouse;
    MenuMarker marker;
};

TEST(LookAndFeelSnapshots, EveryStyleRendersAtTheThreeScales)
{
    Looks looks;
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        looks.setScale(s);
        // A new gallery for each scale, built after setScale, so every look already has the
        // current scale when the gallery is built and laid out.
        Gallery gallery(looks);
        gallery.layout(s);
        // Renders the gallery and its children at a scale factor of 1, so the image's pixel size
        // equals the scaled layout.
        const auto image = gallery.createComponentSnapshot(gallery.getLocalBounds(), true, 1.0f);
        ASSERT_TRUE(image.isValid());

        // The scale as a percentage names the file: lookandfeel-100.png, lookandfeel-125.png and
        // lookandfeel-150.png.
        const juce::String name = "lookandfeel-" + juce::String(juce::roundToInt(s * 100)) + ".png";
        ASSERT_TRUE(orvtest::saveSnapshot(image, name));
        // Reads the saved file back from ui-snapshots under ORV_BINARY_DIR and requires more than
        // 1000 bytes, which a blank or failed image would be unlikely to reach.
        EXPECT_GT(juce::File(ORV_BINARY_DIR).getChildFile("ui-snapshots").getChildFile(name).getSize(), 1000);
        // The toggle plate's blue shows where the toggle sits.
        const auto plate = image.getPixelAt((int) (30 * s), (int) (20 * s));
        EXPECT_GT(plate.getBlue(), plate.getRed()) << s;
    }
}
} // namespace
