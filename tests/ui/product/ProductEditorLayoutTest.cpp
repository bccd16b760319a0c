#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "params/EqualiserParameters.h"
#include "ui/product/ProductEditorFixture.h"
#include "ui/product/ProductLayout.h"

namespace
{
using orv::ProductLayout;
using Rect = juce::Rectangle<int>;
namespace EqParam = orv::EqParam;

// A window at the given scale and shape.
struct ShapedWindow
{
    ShapedWindow(float scale, bool displayShown, bool panelOpen)
    {
        producttest::setValue(*f.processor, EqParam::showFreqMagnitudeParam, displayShown ? 1.0 : 0.0);
        *f.processor->getEditorViewByte() = panelOpen ? 1 : 0;
        // One scale change lays header and content out together.
        f.openEditor().setGuiScale(scale);
        f.processor->getParamController().undoEnabled = true;
    }

    orvtest::TestProductEditor& editor() { return *f.editor; }

    orvtest::ProductEditorFixture f;
};
} // namespace

// The window's size per scale and shape: the display's band goes when the display is hidden,
// the panel adds its width and keeps the band.
TEST(ProductEditorLayout, WindowSizePerScaleAndShape)
{
    struct Case
    {
        float scale;
        bool displayShown, panelOpen;
        int width, height;
    };
    const Case cases[] = {
        { 1.0f, true, false, 920, 626 },  { 1.0f, false, false, 920, 359 },  { 1.0f, true, true, 1303, 626 },
        { 1.0f, false, true, 1303, 626 }, { 1.25f, true, false, 1150, 783 }, { 1.25f, false, false, 1150, 449 },
        { 1.25f, true, true, 1629, 783 }, { 1.5f, true, false, 1380, 939 },  { 1.5f, false, false, 1380, 538 },
        { 1.5f, true, true, 1955, 939 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.scale) + (c.displayShown ? " shown" : " hidden") + (c.panelOpen ? " panel" : ""));
        const ProductLayout layout(c.scale, ! c.displayShown, c.panelOpen);
        EXPECT_EQ(layout.windowWidth(), c.width);
        EXPECT_EQ(layout.windowHeight(), c.height);

        ShapedWindow w(c.scale, c.displayShown, c.panelOpen);
        EXPECT_EQ(w.editor().getWidth(), c.width);
        EXPECT_EQ(w.editor().getHeight(), c.height);
        EXPECT_EQ(w.editor().getHeaderHeight(), layout.metrics().header);
    }
}

// The product's header controls chain after the frame's A/B group; with the panel open they all
// move right by the panel's width, with the frame's header.
TEST(ProductEditorLayout, HeaderChain)
{
    struct Case
    {
        float scale;
        int abRight;
        Rect smartOps, display, flat, quality, channel, bypass, eqGain;
    };
    const Case cases[] = {
        { 1.0f,
          384,
          { 397, 3, 64, 22 },
          { 474, 3, 54, 22 },
          { 529, 3, 54, 22 },
          { 584, 3, 54, 22 },
          { 639, 3, 54, 22 },
          { 706, 3, 54, 23 },
          { 761, 3, 54, 23 } },
        { 1.25f,
          481,
          { 497, 4, 80, 28 },
          { 593, 4, 68, 28 },
          { 662, 4, 68, 28 },
          { 731, 4, 68, 28 },
          { 800, 4, 68, 28 },
          { 884, 4, 68, 29 },
          { 953, 4, 68, 29 } },
        { 1.5f,
          578,
          { 598, 5, 96, 33 },
          { 714, 5, 81, 33 },
          { 796, 5, 81, 33 },
          { 878, 5, 81, 33 },
          { 960, 5, 81, 33 },
          { 1061, 5, 80, 35 },
          { 1142, 5, 80, 35 } },
    };
    for (const auto& c : cases)
    {
        for (const bool panel : { false, true })
        {
            SCOPED_TRACE(juce::String(c.scale) + (panel ? " panel open" : ""));
            ShapedWindow w(c.scale, true, panel);
            auto& e = w.editor();
            const int shift = panel ? ProductLayout::metricsFor(c.scale).panelWidth : 0;
            EXPECT_EQ(e.headerOffset(), shift);
            EXPECT_EQ(e.abGroupBounds().getRight(), c.abRight + shift);
            EXPECT_EQ(e.smartOpsButton.getBounds(), c.smartOps.translated(shift, 0));
            EXPECT_EQ(e.displayButton.getBounds(), c.display.translated(shift, 0));
            EXPECT_EQ(e.displayButton.getY(), e.helpButtonBounds().getY());
            EXPECT_EQ(e.flatButton.getBounds(), c.flat.translated(shift, 0));
            EXPECT_EQ(e.qualityButton.getBounds(), c.quality.translated(shift, 0));
            EXPECT_EQ(e.channelModeCombo.getBounds(), c.channel.translated(shift, 0));
            EXPECT_EQ(e.bypassButton.getBounds(), c.bypass.translated(shift, 0));
            EXPECT_EQ(e.eqGainButton.getBounds(), c.eqGain.translated(shift, 0));
            // The frame's right-hand buttons stay at the window's right edge.
            EXPECT_EQ(e.productPageButtonBounds().getRight(),
                      e.getWidth() - ProductLayout::scaled(1, c.scale) - ProductLayout::scaled(3, c.scale));
            EXPECT_EQ(e.presetBoxWidthSetting(), ProductLayout::scaled(206, c.scale));
        }
    }
}

// A latency notice comes right after a click in the header and shows for seconds: meanwhile a
// click on any header control still reaches that control, and the notice can still be read and
// clicked itself, inside the window.
TEST(ProductEditorLayout, ALatencyNoticeLeavesTheHeaderToItsControls)
{
    struct Case
    {
        float scale;
        bool displayShown, panelOpen;
    };
    for (const Case c : { Case{ 1.0f, true, false }, Case{ 1.25f, false, false }, Case{ 1.5f, true, true } })
    {
        SCOPED_TRACE(juce::String(c.scale) + (c.displayShown ? " shown" : " hidden") + (c.panelOpen ? " panel" : ""));
        // As in a VST3 host, which has the new latency at once and shows the short notice.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        ShapedWindow w(c.scale, c.displayShown, c.panelOpen);
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto& e = w.editor();
        e.setVisible(true);                  // as a host shows it: clicks find only visible components
        for (int tick = 0; tick < 4; ++tick) // the curtain over the first frames is gone
            e.timerTick();
        const int latency = w.f.processor->getLatencySamples() + 1900;
        w.f.processor->requestLatencyChange(latency);
        e.timerTick();
        auto* banner = e.getBanner();
        ASSERT_NE(banner, nullptr);
        ASSERT_EQ(banner->getText(),
                  juce::String::formatted("The plugin latency has been changed to %d samples.", latency));

        std::vector<std::pair<juce::String, juce::Component*>> header;
        for (const auto& [id, control] : e.frameControls())
            if (control != &e.smartActionPanel && control->isVisible())
                header.emplace_back(id, control);
        for (auto* button :
             { &e.smartOpsButton, &e.displayButton, &e.flatButton, &e.qualityButton, &e.bypassButton, &e.eqGainButton })
            header.emplace_back(button->getButtonText(), button);
        header.emplace_back("channel mode", &e.channelModeCombo);
        for (const auto& [id, control] : header)
        {
            const auto centre = e.getLocalArea(control->getParentComponent(), control->getBounds()).getCentre();
            auto* hit = e.getComponentAt(centre);
            EXPECT_TRUE(hit == control || control->isParentOf(hit))
                << id << " at " << centre.toString() << " is covered by "
                << (hit == banner ? "the notice" : "another component");
        }
        const auto bannerArea = banner->getBounds();
        EXPECT_TRUE(e.getLocalBounds().contains(bannerArea)) << bannerArea.toString();
        EXPECT_EQ(e.getComponentAt(bannerArea.getCentre()), banner);
    }
}

// Band columns and the rows of the strips and side sections, display shown and hidden.
TEST(ProductEditorLayout, BandColumnsAndRows)
{
    struct Case
    {
        float scale;
        int columns[6];
        // on, shape, Q, freq, centre on, saturation, centre type, gain knob, saturation amount,
        // centre amount, exciter freq, range, widths, elliptical, pads, elliptical freq, balances
        int rows[17];
        int offset2, offset8, offset9, offset36;
    };
    const Case cases[] = {
        { 1.0f,
          { 120, 212, 304, 540, 632, 724 },
          { 314, 337, 360, 382, 397, 417, 420, 441, 442, 464, 465, 515, 549, 556, 566, 580, 586 },
          2,
          8,
          9,
          36 },
        { 1.25f,
          { 150, 265, 380, 675, 790, 905 },
          { 393, 421, 450, 478, 496, 521, 525, 551, 553, 580, 581, 644, 686, 695, 708, 725, 733 },
          3,
          10,
          11,
          45 },
        { 1.5f,
          { 180, 318, 456, 810, 948, 1086 },
          { 471, 506, 540, 573, 596, 626, 630, 662, 663, 696, 698, 773, 824, 834, 849, 870, 879 },
          3,
          12,
          14,
          54 },
    };
    for (const auto& c : cases)
    {
        for (const bool shown : { true, false })
        {
            SCOPED_TRACE(juce::String(c.scale) + (shown ? " shown" : " hidden"));
            ShapedWindow w(c.scale, shown, false);
            auto& e = w.editor();
            const auto m = ProductLayout::metricsFor(c.scale);
            const int d = shown ? 0 : m.displayBand;
            const int* r = c.rows;
            const auto row = [r, d](int k) { return r[k] - d; };

            for (int b = 1; b <= 6; ++b)
            {
                SCOPED_TRACE(b);
                const auto i = (size_t) (b - 1);
                const int x = c.columns[b - 1];
                const bool high = b >= 4;
                EXPECT_EQ(e.bandOnButton[i].getBounds(), Rect(x + c.offset9, row(0), m.narrowBox, m.rowHeight));
                EXPECT_EQ(e.bandShelfButton[i].getBounds(),
                          Rect(x + (high ? c.offset36 : c.offset9), row(1), m.shapeWidth, m.rowHeight));
                EXPECT_EQ(e.bandBellButton[i].getBounds(),
                          Rect(x + (high ? c.offset9 : c.offset36), row(1), m.shapeWidth, m.rowHeight));
                EXPECT_EQ(e.bandQCombo[i].getBounds(), Rect(x + c.offset8, row(2), m.wideBox, m.rowHeight));
                EXPECT_EQ(e.bandFreqSlider[i].getBounds(), Rect(x + c.offset8, row(3), m.wideBox, m.rowHeight));
                EXPECT_EQ(e.bandGainSlider[i].getBounds(), Rect(x + c.offset2, row(7), m.knobWidth, m.knobHeight));
                EXPECT_EQ(e.bandWidthSlider[i].getBounds(), Rect(x + c.offset8, row(12), m.wideBox, m.rowHeight - 1));
                EXPECT_EQ(e.bandStereoPad[i].getY(), row(14));
                EXPECT_EQ(e.bandBalanceSlider[i].getBounds(), Rect(x + c.offset8, row(16), m.wideBox, m.rowHeight - 1));
            }
            EXPECT_EQ(e.hpOnButton.getY(), row(0));
            EXPECT_EQ(e.lpSlopeCombo.getY(), row(2));
            EXPECT_EQ(e.hpFreqSlider.getY(), row(3));
            EXPECT_EQ(e.centerFilterOnButton.getY(), row(4));
            EXPECT_EQ(e.lfSatButton.getY(), row(5));
            EXPECT_EQ(e.hfExciterButton.getBounds(), e.hfSatButton.getBounds());
            EXPECT_EQ(e.centerFilterTypeCombo.getY(), row(6));
            EXPECT_EQ(e.lfSatAmountSlider.getY(), row(8));
            EXPECT_EQ(e.lfExciterAmountSlider.getBounds(), e.lfSatAmountSlider.getBounds());
            EXPECT_EQ(e.centerFilterAmountSlider.getY(), row(9));
            EXPECT_EQ(e.hfExciterFreqSlider.getY(), row(10));
            EXPECT_EQ(e.eqRangeSlider.getY(), row(11));
            EXPECT_EQ(e.outGainSlider.getY(), row(11));
            EXPECT_EQ(e.outWidthSlider.getBounds().getY(), row(12));
            EXPECT_EQ(e.ellipticalButton.getY(), row(13));
            EXPECT_EQ(e.outputStereoPad.getY(), row(14));
            EXPECT_EQ(e.ellipticalFreqSlider.getY(), row(15));
            EXPECT_EQ(e.outBalanceSlider.getBounds(), Rect(ProductLayout::scaled(838, c.scale), row(16), m.wideBox,
                                                           m.rowHeight)); // one pixel taller than the bands'
        }
    }
    // Bands 4 to 6 show the shelf right of the bell.
    const auto band4 = ProductLayout(1.0f, false, false).bandStrip(4);
    EXPECT_EQ(band4.bell.getX(), 549);
    EXPECT_EQ(band4.shelf.getX(), 576);
}

// The display and its analyser controls keep their place when the display hides (they hide with
// it); the panel pushes the whole content right.
TEST(ProductEditorLayout, DisplayAreaAndContent)
{
    struct Case
    {
        float scale;
        Rect display;
        int analyserX, ys[4], w, h;
    };
    const Case cases[] = {
        { 1.0f, { 16, 49, 888, 248 }, 869, { 45, 61, 81, 97 }, 36, 16 },
        { 1.25f, { 20, 61, 1110, 310 }, 1086, { 56, 76, 101, 121 }, 45, 20 },
        { 1.5f, { 24, 74, 1332, 372 }, 1303, { 68, 92, 122, 146 }, 54, 24 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        ShapedWindow w(c.scale, true, false);
        auto& e = w.editor();
        EXPECT_EQ(e.display.getBounds(), c.display);
        const juce::Component* analyser[] = { &e.analyzerSourceLabel, &e.analyzerSourceCombo, &e.analyzerStereoLabel,
                                              &e.analyzerStereoCombo };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(analyser[k]->getBounds(), Rect(c.analyserX, c.ys[k], c.w, c.h)) << k;
        EXPECT_EQ(e.contentComponent.getBounds(), e.getLocalBounds());
        EXPECT_EQ(e.editorLabels.getBounds(),
                  Rect(0, e.getHeaderHeight(), e.getWidth(), e.getHeight() - e.getHeaderHeight()));

        ShapedWindow open(c.scale, false, true);
        auto& o = open.editor();
        const auto m = ProductLayout::metricsFor(c.scale);
        EXPECT_EQ(o.contentComponent.getBounds(),
                  Rect(m.panelWidth, 0, m.backgroundWidth, m.header + m.backgroundHeight));
        EXPECT_EQ(o.smartActionPanel.getBounds(), Rect(0, 0, m.panelWidth, m.header + m.backgroundHeight));
        EXPECT_EQ(o.darknessLayer.getBounds(), Rect(m.panelWidth, m.header, m.backgroundWidth, m.backgroundHeight));
        // The panel keeps the display's band: rows as with the display shown.
        EXPECT_EQ(o.bandOnButton[0].getY(), e.bandOnButton[0].getY());
        EXPECT_EQ(o.editorLabels.getWidth(), m.backgroundWidth);
    }
}

// Scale handling: unknown scales are 1.0; the setting is saved; an unchanged scale does nothing
// unless the refresh flagged a display change; text boxes and shape images follow the scale.
TEST(ProductEditorLayout, SetGuiScaleNormalisesSavesAndLoadsImages)
{
    orvtest::ProductEditorFixture f;
    auto& e = f.openEditor();
    auto& controller = f.processor->getParamController();
    const auto saved = [&controller] {
        juce::String text;
        controller.getSetting("ui_scale", "scale", {}, text);
        return text;
    };

    struct Case
    {
        float requested, scale;
        int header;
        const char* setting;
        int shapeW, shapeH, gainBox, freqBox, box21;
    };
    const Case cases[] = {
        { 1.25f, 1.25f, 35, "1.25", 33, 26, 69, 63, 26 },
        { 1.5f, 1.5f, 42, "1.50", 40, 31, 83, 75, 32 },
        { 2.0f, 1.0f, 28, "1.00", 27, 21, 55, 50, 21 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        e.setGuiScale(c.requested);
        EXPECT_EQ(e.getGuiScale(), c.scale);
        EXPECT_EQ(e.getHeaderHeight(), c.header);
        EXPECT_EQ(saved(), c.setting);
        EXPECT_TRUE(e.displayRefreshPending);
        for (int b = 0; b < 6; ++b)
        {
            const auto normal = e.bandShelfButton[(size_t) b].getNormalImage();
            EXPECT_EQ(normal.getWidth(), c.shapeW);
            EXPECT_EQ(normal.getHeight(), c.shapeH);
            EXPECT_EQ(e.bandBellButton[(size_t) b].getDownImage().getWidth(), c.shapeW);
        }
        EXPECT_EQ(e.bandGainSlider[0].getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ(e.bandGainSlider[0].getTextBoxWidth(), c.gainBox);
        EXPECT_EQ(e.bandFreqSlider[0].getTextBoxWidth(), c.freqBox);
        EXPECT_EQ(e.outWidthSlider.getTextBoxPosition(), juce::Slider::TextBoxAbove);
        EXPECT_EQ(e.outWidthSlider.getTextBoxWidth(), c.freqBox);
        EXPECT_EQ(e.bandWidthSlider[3].getTextBoxHeight(), c.box21);
        EXPECT_TRUE(e.bandWidthSlider[3].isTextBoxEditable());
        for (auto* slider : e.registeredSliders())
            EXPECT_EQ(slider->scale, c.scale);
        EXPECT_EQ(e.smartActionPanel.getScale(), c.scale);
        EXPECT_EQ(e.editorLabels.scale, c.scale);
        EXPECT_EQ(e.display.scale, c.scale);
    }

    // Low and high shelves carry different glyphs; the on-image is another image.
    e.setGuiScale(1.0f);
    EXPECT_FALSE(e.bandShelfButton[0].getNormalImage() == e.bandShelfButton[3].getNormalImage());
    EXPECT_FALSE(e.bandBellButton[0].getNormalImage() == e.bandBellButton[0].getDownImage());
    EXPECT_TRUE(e.bandBellButton[0].getNormalImage() == e.bandBellButton[5].getNormalImage());

    // Same scale: nothing happens, not even the save.
    e.displayRefreshPending = false;
    controller.setSetting("ui_scale", "scale", "marker");
    e.setGuiScale(1.0f);
    EXPECT_FALSE(e.displayRefreshPending);
    EXPECT_EQ(saved(), "marker");
    // Same scale after the refresh flagged a display change: size, layout and save again.
    e.displayVisibilityChanged = true;
    e.setGuiScale(1.0f);
    EXPECT_TRUE(e.displayRefreshPending);
    EXPECT_FALSE(e.displayVisibilityChanged);
    EXPECT_EQ(saved(), "1.00");
}

// A plug-in window embedded in a host's window, held as the framework's LV2 client holds it: a
// size the editor takes is told to the host; a size the host gives is passed on to the editor
// through its constraints.
namespace
{
struct EmbeddingHost : juce::Component, juce::ComponentListener
{
    explicit EmbeddingHost(juce::AudioProcessorEditor& e) : editor(e)
    {
        setSize(editor.getWidth(), editor.getHeight());
        addAndMakeVisible(editor);
        editor.addComponentListener(this);
    }
    ~EmbeddingHost() override
    {
        editor.removeComponentListener(this);
        removeChildComponent(&editor);
    }
    // The host's window was resized by the host (a toolkit that never shrinks a window).
    void hostResizes(int w, int h)
    {
        const juce::ScopedValueSetter<bool> scope(hostRequested, true);
        setSize(w, h);
    }
    void resized() override
    {
        const juce::ScopedValueSetter<bool> scope(hostRequested, true);
        editor.setBoundsConstrained(getLocalBounds());
    }
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (hostRequested || ! wasResized)
            return;
        told.push_back({ editor.getWidth(), editor.getHeight() });
        setSize(editor.getWidth(), editor.getHeight());
    }
    juce::AudioProcessorEditor& editor;
    bool hostRequested = false;
    std::vector<juce::Point<int>> told;
};
} // namespace

TEST(ProductEditorLayout, AnEmbeddedWindowShrinksAndItsHeaderStaysWithTheContent)
{
    ShapedWindow w(1.5f, true, false);
    auto& e = w.editor();
    EmbeddingHost host(e);

    // The host makes its window larger than the content: the editor keeps its size.
    host.hostResizes(1500, 1000);
    EXPECT_EQ(e.getBounds(), Rect(0, 0, 1380, 939));

    // 150 % -> 100 %, then the display hidden: each new size is told to the host, the last
    // being the content's own.
    e.setGuiScale(1.0f);
    w.f.showDisplay(false);
    ASSERT_FALSE(host.told.empty());
    EXPECT_EQ(host.told.back(), juce::Point<int>(920, 359));
    EXPECT_EQ(host.getBounds(), Rect(0, 0, 920, 359));
    EXPECT_EQ(e.getBounds(), Rect(0, 0, 920, 359));

    // Made larger again by the host, the editor keeps its size; and even stretched by a host that
    // ignores its limits, the header stays over the content.
    const auto productPage = e.productPageButtonBounds();
    host.hostResizes(1380, 563);
    EXPECT_EQ(e.getBounds(), Rect(0, 0, 920, 359));
    e.setBounds(0, 0, 1380, 563);
    EXPECT_EQ(e.productPageButtonBounds(), productPage);
    for (const auto& button : { e.productPageButtonBounds(), e.settingsButtonBounds(), e.helpButtonBounds() })
        EXPECT_LE(button.getRight(), 920) << button.toString();
}

// The display switch changed inside the plug-in: however often it changes between two frames, the
// next frame takes the value it finds, and the host is asked for a new size once if that shape
// differs from the window's own, and not at all if the switch came back to where it was.
TEST(ProductEditorLayout, DisplaySwitchesBetweenFramesResizeTheWindowOnceAtMost)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        size_t resizes;
        int height;
    };
    const Case cases[] = { { "hidden", { 0.0 }, 1, 359 },
                           { "hidden and shown four times over", { 0, 1, 0, 1, 0, 1, 0, 1, 0 }, 1, 359 },
                           { "hidden and shown again", { 0.0, 1.0 }, 0, 626 },
                           { "shown as it was", { 1.0 }, 0, 626 } };
    const int index = EqParam::showFreqMagnitudeParam;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapedWindow w(1.0f, true, false);
        auto& e = w.editor();
        EmbeddingHost host(e);
        e.timerTick();
        host.told.clear();
        auto& p = w.f.processor->getParamManager().getParameter(index);
        for (double v : c.values)
            w.f.processor->getParamController().setParameterNormalised(index, p.valueToNormalised(v));
        e.timerTick();
        EXPECT_EQ(host.told.size(), c.resizes);
        EXPECT_EQ(e.getHeight(), c.height);
        // A frame with nothing new asks nothing.
        e.timerTick();
        EXPECT_EQ(host.told.size(), c.resizes);
    }
}

namespace
{
// The display switch as the host writes it: through the plug-in's host parameter.
juce::AudioProcessorParameter* hostSwitch(orv::OrvanelTessalyMAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (withId->getParameterID() == "showFreqMagnitudeParam")
                return parameter;
    return nullptr;
}
} // namespace

// The host's writes of the display switch (its automation, a validator's random values) reshape
// the window only once a value has held for 300 ms: each change starts the wait again, and a value
// back at the window's shape ends it. Meanwhile the window keeps its shape whole, the artwork's
// well included. Frames come every 40 ms; a write is seen by the first frame at or after it.
TEST(ProductEditorLayout, TheHostsDisplaySwitchReshapesTheWindowOnlyOnceItHolds)
{
    struct Write
    {
        int ms;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Write> writes;
        int resizedAtMs; // -1: never
        int height;
    };
    std::vector<Write> everyTenMs;
    for (int i = 0; i < 40; ++i)
        everyTenMs.push_back({ i * 10, i % 3 == 0 ? 0.0f : 1.0f });
    const Case cases[] = {
        { "hidden once", { { 0, 0.0f } }, 320, 359 },
        // Frames see it hidden, shown, shown, hidden...; the last change (390 ms) is seen at 400
        // ms and has held at 700.
        { "switched every 10 ms, resting hidden", everyTenMs, 720, 359 },
        { "hidden and shown again inside the wait", { { 0, 0.0f }, { 200, 1.0f } }, -1, 626 },
        { "hidden, shown, hidden: the wait runs from the last",
          { { 0, 0.0f }, { 100, 1.0f }, { 200, 0.0f } },
          520,
          359 },
        { "written again unchanged: the wait runs on", { { 0, 0.0f }, { 120, 0.0f }, { 240, 0.0f } }, 320, 359 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapedWindow w(1.0f, true, false);
        auto& e = w.editor();
        EmbeddingHost host(e);
        e.clockMs = 0.0;
        e.timerTick();
        host.told.clear();
        auto* automated = hostSwitch(*w.f.processor);
        ASSERT_NE(automated, nullptr);

        int resizedAt = -1;
        size_t next = 0;
        for (int ms = 0; ms <= 1200; ms += 40)
        {
            for (; next < c.writes.size() && c.writes[next].ms <= ms; ++next)
                automated->setValue(c.writes[next].value);
            e.clockMs = 1000.0 + ms;
            e.timerTick();
            if (resizedAt < 0 && ! host.told.empty())
                resizedAt = ms;
            if (host.told.empty())
            {
                // Still the old shape, whole: display, size and the artwork's well.
                EXPECT_TRUE(e.display.isVisible()) << ms;
                EXPECT_EQ(e.getHeight(), 626) << ms;
                EXPECT_EQ(e.editorLabels.getBackgroundCut(), 0) << ms;
            }
        }
        EXPECT_EQ(resizedAt, c.resizedAtMs);
        EXPECT_LE(host.told.size(), 1u);
        EXPECT_EQ(e.getHeight(), c.height);
        EXPECT_EQ(e.display.isVisible(), c.height == 626);
    }
}

// The window's own display button reshapes the window at its next frame, also while a change the
// host made waits; the user's choice then ends that wait.
TEST(ProductEditorLayout, TheWindowsOwnDisplaySwitchReshapesItAtOnce)
{
    ShapedWindow w(1.0f, true, false);
    auto& e = w.editor();
    EmbeddingHost host(e);
    e.clockMs = 0.0;
    e.timerTick();
    host.told.clear();
    const auto clickDisplayButton = [&] {
        e.displayButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    };
    const auto frameAt = [&](double ms) {
        e.clockMs = ms;
        e.timerTick();
    };

    clickDisplayButton();
    frameAt(40.0);
    ASSERT_EQ(host.told.size(), 1u) << "the user's hide waited";
    EXPECT_EQ(e.getHeight(), 359);
    clickDisplayButton();
    frameAt(80.0);
    ASSERT_EQ(host.told.size(), 2u) << "the user's show waited";
    EXPECT_EQ(e.getHeight(), 626);

    // The host hides the display. While that waits the button shows the host's value, and the
    // user's click on it shows the display again, as the window still does: nothing waits on.
    auto* automated = hostSwitch(*w.f.processor);
    ASSERT_NE(automated, nullptr);
    automated->setValue(0.0f);
    frameAt(120.0);
    EXPECT_EQ(host.told.size(), 2u);
    EXPECT_FALSE(e.displayButton.getToggleState());
    clickDisplayButton();
    for (double ms = 160.0; ms <= 800.0; ms += 40.0)
        frameAt(ms);
    EXPECT_EQ(host.told.size(), 2u) << "the host's change came back after the user's";
    EXPECT_EQ(e.getHeight(), 626);
    EXPECT_TRUE(e.displayButton.getToggleState());
    clickDisplayButton();
    frameAt(840.0);
    EXPECT_EQ(host.told.size(), 3u);
    EXPECT_EQ(e.getHeight(), 359);
}
