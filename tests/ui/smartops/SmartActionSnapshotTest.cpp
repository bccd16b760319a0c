// Renders the smart operations panel's controls with their looks at the three UI scales and
// writes the pictures to the build folder for review by eye. The checks read a few pixels whose
// colour only the right drawing gives.
#include "common/Snapshots.h"
#include "ui/smartops/SmartActionBigRotarySliderLF.h"
#include "ui/smartops/SmartActionDisplayMarker.h"
#include "ui/smartops/SmartActionGlasButtonLF.h"
#include "ui/smartops/SmartActionLF.h"
#include "ui/smartops/SmartActionMarker.h"
#include "ui/smartops/SmartActionNakedBigLF.h"
#include "ui/smartops/SmartActionNakedLF.h"
#include "ui/smartops/SmartActionSmallRotarySliderLF.h"
#include "ui/smartops/SmartActionSymbolLF.h"
#include "ui/smartops/SmartActionVerticalCheckboxLF.h"
#include "ui/smartops/Spinner.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
// Gallery keeps one instance of each look and the controls drawn with them. The looks are declared
// before the controls, so they are built first and destroyed last. Even so, the destructor
// detaches every child and the gallery itself, so no component still points at a look when the
// looks go.
struct Gallery : juce::Component
{
    SmartActionLF panelLook;
    SmartActionSymbolLF symbolLook;
    SmartActionVerticalCheckboxLF checkboxLook;
    SmartActionGlasButtonLF glassLook;
    SmartActionNakedLF nakedLook;
    SmartActionNakedBigLF nakedBigLook;
    SmartActionSmallRotarySliderLF smallKnobLook;
    SmartActionBigRotarySliderLF bigKnobLook;

    juce::TextButton learn{ "LEARN" }, apply{ "APPLY" }, cancel{ "CANCEL" };
    // The cog and save captions are single code points given as numbers. The symbol look set in
    // the constructor draws them.
    juce::TextButton cog{ juce::String::charToString((juce::juce_wchar) 0xf085) };
    juce::TextButton save{ juce::String::charToString((juce::juce_wchar) 0xf0c7) };
    // This name is much longer than the 198-unit width it gets in layout, so the snapshot shows
    // how the glass look shortens a name that does not fit.
    juce::TextButton reference{ "Reference Curve Of The Final Master Of The Whole Album 2024.orc" };
    juce::TextButton operation{ "Match Reference" };
    juce::ToggleButton matchLoudness{ "Match Loudness" };
    // The OwnedArray deletes the target toggles it holds when the gallery is destroyed.
    juce::OwnedArray<juce::ToggleButton> targets;
    juce::Label caption{ {}, "REFERENCE" }, status{ {}, "Learning Input" }, detail{ {}, "Play some audio" };
    juce::Slider knob{ juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    SmartActionMarker legend;
    SmartActionDisplayMarker fromMarker, toMarker;
    Spinner spinner;

    Gallery()
    {
        setOpaque(true);
        // Children given no look of their own find this one through the parent chain. Cancel,
        // matchLoudness, legend, the markers and the spinner get no look set.
        setLookAndFeel(&panelLook);
        // Both colour ids get the same value, so the button paints the same whether or not it is
        // toggled on.
        const juce::Colour learnColour = juce::Colour(0xff3061a3u).withMultipliedSaturation(0.98f);
        // The cog button shares LEARN's colour.
        for (auto* b : { &learn, &cog })
        {
            b->setColour(juce::TextButton::buttonColourId, learnColour);
            b->setColour(juce::TextButton::buttonOnColourId, learnColour);
        }
        const juce::Colour applyColour = juce::Colour(0xffb91c57u).withMultipliedSaturation(0.98f);
        apply.setColour(juce::TextButton::buttonColourId, applyColour);
        apply.setColour(juce::TextButton::buttonOnColourId, applyColour);
        for (auto* b : { &cog, &save })
            b->setLookAndFeel(&symbolLook);
        // Save is disabled so the snapshot also shows a dimmed symbol.
        save.setEnabled(false);
        for (auto* b : { &reference, &operation })
            b->setLookAndFeel(&glassLook);
        for (auto* c : { &learn, &apply, &cancel, &cog, &save, &reference, &operation })
            addAndMakeVisible(c);
        matchLoudness.setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(matchLoudness);
        for (const auto* name : { "1", "2", "3", "CF", "HP" })
        {
            auto* t = targets.add(new juce::ToggleButton(name));
            t->setLookAndFeel(&checkboxLook);
            // Every target is ticked except HP.
            t->setToggleState(juce::String(name) != "HP", juce::dontSendNotification);
            addAndMakeVisible(t);
        }
        // The last target, HP, is also disabled, so it is both unticked and disabled.
        targets.getLast()->setEnabled(false);
        caption.setLookAndFeel(&nakedLook);
        detail.setLookAndFeel(&nakedLook);
        status.setLookAndFeel(&nakedBigLook);
        status.setJustificationType(juce::Justification::centred);
        for (auto* l : { &caption, &status, &detail })
            addAndMakeVisible(l);
        knob.setLookAndFeel(&bigKnobLook);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.65, juce::dontSendNotification);
        addAndMakeVisible(knob);
        legend.setMarkerColour(juce::Colour(0xff999999u));
        addAndMakeVisible(legend);
        // The two display markers get the same bounds in layout. Dash index 1 on one and the
        // default on the other let their dashes interleave.
        fromMarker.setDashIndex(1);
        addAndMakeVisible(fromMarker);
        addAndMakeVisible(toMarker);
        spinner.setSpinnerColour(juce::Colour(0xffcc0066u));
        addAndMakeVisible(spinner);
    }

    ~Gallery() override
    {
        for (auto* child : getChildren())
            child->setLookAndFeel(nullptr);
        setLookAndFeel(nullptr);
    }

    // Each of the eight looks is given the scale s, then every control is placed from a 400 by 260
    // design multiplied by s. At s = 1.5 the gallery becomes 600 by 390.
    void layout(float s)
    {
        for (auto* look : std::initializer_list<juce::ScalableLookAndFeel*>{ &panelLook, &symbolLook, &checkboxLook,
                                                                             &glassLook, &nakedLook, &nakedBigLook,
                                                                             &smallKnobLook, &bigKnobLook })
            look->scale = s;
        // at rounds a design value times s to whole pixels. For example, at(198) at s = 1.5 gives
        // 297, and at(24) at s = 1.25 gives 30.
        const auto at = [s](float v) { return juce::roundToInt(v * s); };
        setSize(at(400), at(260));
        learn.setBounds(at(10), at(10), at(80), at(24));
        cog.setBounds(at(94), at(10), at(26), at(24));
        save.setBounds(at(124), at(10), at(26), at(24));
        apply.setBounds(at(160), at(10), at(80), at(24));
        cancel.setBounds(at(244), at(10), at(80), at(24));
        reference.setBounds(at(10), at(44), at(198), at(21));
        operation.setBounds(at(10), at(74), at(198), at(21));
        matchLoudness.setBounds(at(220), at(44), at(170), at(24));
        for (int i = 0; i < targets.size(); ++i)
            targets[i]->setBounds(at(220.0f + 26.0f * (float) i), at(74), at(24), at(44));
        caption.setBounds(at(30), at(104), at(120), at(18));
        legend.setBounds(at(18), at(108), at(10), at(10));
        status.setBounds(at(10), at(130), at(260), at(32));
        detail.setBounds(at(10), at(162), at(260), at(18));
        knob.setBounds(at(290), at(130), at(80), at(80));
        // Marker widths are truncated, not rounded: 2.5 × 1.25 = 3.125 gives 3, 2.5 × 1.5 = 3.75
        // gives 3, and s = 1 gives 2.
        fromMarker.setBounds(at(150), at(190), (int) (2.5f * s), at(60));
        toMarker.setBounds(at(150), at(190), (int) (2.5f * s), at(60));
        spinner.setBounds(at(200), at(200), at(40), at(40));
    }

    // setOpaque(true) promises that every pixel is painted, and fillAll keeps that promise.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2a2a2au)); }
};

TEST(SmartActionSnapshots, PanelControlsRenderAtTheThreeScales)
{
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        // A fresh gallery per scale means nothing laid out at one scale carries into the next.
        Gallery gallery;
        gallery.layout(s);
        // The snapshot is clipped to the gallery and taken at scale factor 1.0, so image pixels
        // match laid-out pixels. A design point maps to (x · s, y · s).
        const auto image = gallery.createComponentSnapshot(gallery.getLocalBounds(), true, 1.0f);
        ASSERT_TRUE(image.isValid());

        // The name carries the scale in percent; for example, 1.25 gives "smartops-125.png".
        ASSERT_TRUE(orvtest::saveSnapshot(image, "smartops-" + juce::String(juce::roundToInt(s * 100)) + ".png"));

        // LEARN's body is blue, APPLY's red, the unticked HP box pink but dark, the legend grey.
        const auto at = [&](float x, float y) { return image.getPixelAt((int) (x * s), (int) (y * s)); };
        // (50, 16) is well inside LEARN's 10..90 by 10..34 box. So truncating here instead of
        // rounding, as layout does, cannot land outside it.
        const auto learnBody = at(50, 16);
        EXPECT_GT(learnBody.getBlue(), learnBody.getRed() + 40) << s;
        const auto applyBody = at(200, 16);
        EXPECT_GT(applyBody.getRed(), applyBody.getBlue() + 40) << s;
        const auto legendPixel = at(23, 113);
        // (23, 113) is the centre of the legend's 10 by 10 box. The gallery is enabled, so the
        // marker must paint its colour unchanged for this exact match.
        EXPECT_EQ(legendPixel.getARGB(), 0xff999999u) << s;
        // The two dashed markers at one place read as one solid line at half height.
        for (int y = 215; y < 225; ++y)
        {
            // x is one pixel inside the markers' left edge. y runs over design 215..224, around
            // the middle (220) of the 190..250 markers, where the fading line is strongest.
            const auto line = image.getPixelAt(juce::roundToInt(150 * s) + 1, juce::roundToInt((float) y * s));
            EXPECT_GT(line.getRed(), 0x80) << s << " " << y;
        }
    }
}
} // namespace
