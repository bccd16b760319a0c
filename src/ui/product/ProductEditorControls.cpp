// The walks over the window's control table: building the controls, bringing them in line with
// their parameters each frame, writing what the user does with them, their section appearance
// and their help regions.
//
// Controls follow their parameters through the window's change flag and are set without
// notification: the refresh never writes a parameter back, so a value changed by a preset, an
// undo or the host can never bounce back as a new edit.
//
// Appearance: a control whose section is off, whose setting the current quality or channel
// configuration ignores, or which is bypassed, is drawn at 30 % opacity. Only opacities are set
// there, every frame, from the buttons as the user sees them and the audio side's latest
// reports; both nonlinear sets get theirs whether shown or not, so switching sets never shows a
// stale look.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/ParameterNames.h"
#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"

namespace orv
{
namespace
{
constexpr float kFull = 1.0f;
constexpr float kDimmed = 0.3f;

// The two analyser labels: the display's blue, paler and darker.
juce::Colour analyserLabelColour()
{
    return juce::Colour(0xff0084f2u).withSaturation(0.6f).withMultipliedBrightness(0.8f);
}

void followSlider(BetterSlider& slider, const Parameter& p)
{
    slider.setValue(slider.snapValue((double) p.getNormalisedValue(), juce::Slider::notDragging),
                    juce::dontSendNotification);
}

void followToggle(juce::Button& button, bool on) { button.setToggleState(on, juce::dontSendNotification); }

void followCombo(juce::ComboBox& combo, const Parameter& p)
{
    combo.setSelectedId(p.getIntValue() + 1, juce::dontSendNotification);
}
} // namespace

juce::LookAndFeel* OrvanelTessalyMAudioProcessorEditor::lookFor(ProductControl::Look look)
{
    using L = ProductControl::Look;
    switch (look)
    {
        case L::custom: return &lookAndFeelCustom;
        case L::textSlider: return &lookAndFeelTextSlider;
        case L::textSliderGlow: return &lookAndFeelTextSliderGlow;
        case L::nakedButton: return &lookAndFeelNakedButton;
        case L::nakedCombo: return &lookAndFeelNakedCombo;
        case L::textNakedSlider: return &lookAndFeelTextNakedSlider;
        case L::toolbar: return &lookAndFeelToolbar;
        case L::none: break;
    }
    return nullptr;
}

void OrvanelTessalyMAudioProcessorEditor::buildControl(const ProductControl& row, int band)
{
    using K = ProductControl::Kind;
    const ControlRef c = row.control.get(*this, band);
    c.component->setComponentID(row.idFor(band));
    juce::Component& parent = row.parent == ProductControl::Parent::content ? contentComponent : *this;
    juce::LookAndFeel* look = lookFor(row.look);
    const int index = row.parameterFor(band);
    switch (row.kind())
    {
        case K::slider:
            configureSlider(*c.slider, *look,
                            row.setting > 0 ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearBarVertical, index,
                            parent, row.setting);
            break;
        case K::combo:
            if (c.combo == &channelModeCombo)
                configureChannelModeCombo(*look, parent);
            else
                configureCombo(*c.combo, *look, index, row.setting, row.has(ProductControl::upperCase), parent);
            break;
        case K::button:
            if (row.has(ProductControl::cachedImage))
                c.button->setBufferedToImage(true);
            configureButton(*c.button, look, row.text, row.has(ProductControl::toggles), parent);
            // The refresh shows the set of the current nonlinearity mode on its first frame;
            // until then the saturation buttons hold the places.
            if (row.set == ProductControl::Set::exciters)
                c.button->setVisible(false);
            break;
        case K::pad: configureStereoPad(*c.pad); break;
        case K::label: configureAnalyserLabel(*c.label, row.text); break;
        case K::plain: parent.addAndMakeVisible(*c.component); break;
    }
    if (row.write != ControlWrite::none)
        attachments.push_back({ c, index, row.secondParameterFor(band), row.write });
}

const ControlAttachment* OrvanelTessalyMAudioProcessorEditor::attachmentOf(const juce::Component* control) const
{
    for (const auto& a : attachments)
        if (a.control.component == control)
            return &a;
    return nullptr;
}

void OrvanelTessalyMAudioProcessorEditor::configureSlider(BetterSlider& slider, juce::LookAndFeel& look,
                                                          juce::Slider::SliderStyle style, int paramIndex,
                                                          juce::Component& parent, int rulerDivisions)
{
    slider.setLookAndFeel(&look);
    slider.setSliderStyle(style);
    slider.addListener(this);
    Parameter& parameter = paramController->getManager().getParameter(paramIndex);
    slider.setParameter(&parameter, paramIndex);
    if (style == juce::Slider::RotaryVerticalDrag)
    {
        slider.addAndMakeVisible(slider.ruler);
        slider.ruler.setColourMode(0);
        slider.ruler.setDivisions(rulerDivisions);
        slider.ruler.setDefaultMark(parameter.valueToNormalised(parameter.getDeclaredDefault()));
    }
    parent.addAndMakeVisible(slider);
    sliders.add(&slider);
}

void OrvanelTessalyMAudioProcessorEditor::prepareCombo(ComboSlider& combo, juce::LookAndFeel& look)
{
    combo.setLookAndFeel(&look);
    combo.setWantsKeyboardFocus(false);
    combo.setMouseClickGrabsKeyboardFocus(false);
    combo.setJustificationType(juce::Justification::centred);
}

void OrvanelTessalyMAudioProcessorEditor::configureCombo(ComboSlider& combo, juce::LookAndFeel& look, int paramIndex,
                                                         int defaultItemIndex, bool upperCase, juce::Component& parent)
{
    prepareCombo(combo, look);
    // Item id = choice value + 1: id 0 means "nothing selected" to the framework.
    const Parameter& parameter = paramController->getManager().getParameter(paramIndex);
    for (int v = parameter.getIntMin(); v <= parameter.getIntMax(); ++v)
    {
        const juce::String text = parameter.valueToText(v);
        combo.addItem(upperCase ? text.toUpperCase() : text, v + 1);
    }
    combo.setSelectedId(1, juce::dontSendNotification);
    combo.defaultItemIndex = defaultItemIndex;
    combo.addListener(this);
    parent.addAndMakeVisible(combo);
}

void OrvanelTessalyMAudioProcessorEditor::configureChannelModeCombo(juce::LookAndFeel& look, juce::Component& parent)
{
    prepareCombo(channelModeCombo, look);
    // The everyday modes first, the monitoring modes after a separator; ids stay value + 1.
    const Parameter& parameter = paramController->getManager().getParameter(EqParam::channelParam);
    for (const int v : kChannelModeMenuEveryday)
        channelModeCombo.addItem(parameter.valueToText(v), v + 1);
    channelModeCombo.addSeparator();
    for (const int v : kChannelModeMenuMonitoring)
        channelModeCombo.addItem(parameter.valueToText(v), v + 1);
    channelModeCombo.setSelectedId(1, juce::dontSendNotification);
    channelModeCombo.defaultItemIndex = 0;
    channelModeCombo.addListener(this);
    parent.addAndMakeVisible(channelModeCombo);
}

void OrvanelTessalyMAudioProcessorEditor::configureButton(juce::Button& button, juce::LookAndFeel* look,
                                                          const juce::String& text, bool toggles,
                                                          juce::Component& parent)
{
    if (look != nullptr)
        button.setLookAndFeel(look);
    // The push buttons keep the framework's focus default; on/off and shape buttons never
    // take the keyboard away from the host.
    if (toggles)
        button.setWantsKeyboardFocus(false);
    button.setClickingTogglesState(toggles);
    button.addListener(this);
    if (auto* context = dynamic_cast<ContextComboButton*>(&button))
        context->addRCListener(this);
    if (text.isNotEmpty())
        button.setButtonText(text);
    // Only the three push buttons light up under the mouse; everything else stays still, so
    // moving over the equaliser repaints nothing.
    button.setRepaintsOnMouseActivity(! toggles);
    parent.addAndMakeVisible(button);
}

void OrvanelTessalyMAudioProcessorEditor::configureStereoPad(StereoControl& pad)
{
    pad.addListener(this);
    pad.defaultX = 0.5;
    pad.defaultY = 0.5;
    contentComponent.addAndMakeVisible(pad);
}

void OrvanelTessalyMAudioProcessorEditor::configureAnalyserLabel(juce::Label& label, const juce::String& text)
{
    label.setLookAndFeel(&lookAndFeelNakedButton);
    label.setColour(juce::Label::textColourId, analyserLabelColour());
    label.setJustificationType(juce::Justification::centred);
    label.setText(text, juce::dontSendNotification);
    contentComponent.addAndMakeVisible(label);
}

bool OrvanelTessalyMAudioProcessorEditor::changedThisFrame(int index)
{
    auto& answer = frameChanges[(size_t) index];
    if (answer < 0)
        answer = takeWindowChange(index) ? 1 : 0;
    return answer != 0;
}

void OrvanelTessalyMAudioProcessorEditor::refreshControl(const ProductControl& row, int band)
{
    const int index = row.parameterFor(band);
    if (index < 0)
        return;
    const ControlRef c = row.control.get(*this, band);
    if (c.pad != nullptr)
    {
        if (changedThisFrame(index))
            c.pad->setValueX(parameterAt(index).getNormalisedValue());
        if (changedThisFrame(row.secondParameterFor(band)))
            c.pad->setValueY(parameterAt(row.secondParameterFor(band)).getNormalisedValue());
        return;
    }
    if (! changedThisFrame(index))
        return;
    const Parameter& p = parameterAt(index);
    if (c.slider != nullptr)
        followSlider(*c.slider, p);
    else if (c.combo != nullptr)
        followCombo(*c.combo, p);
    else if (c.button != nullptr)
        followToggle(*c.button, p.getBoolValue() != row.has(ProductControl::inverted));
}

OrvanelTessalyMAudioProcessorEditor::FrameChanges OrvanelTessalyMAudioProcessorEditor::refreshControls()
{
    using namespace EqParam;
    FrameChanges changes;
    std::fill(frameChanges.begin(), frameChanges.end(), (int8_t) -1);

    ProductControl::forEach([this](const ProductControl& row, int band) { refreshControl(row, band); });

    const auto repaintLabels = [this](juce::Rectangle<int> areaInContent) {
        editorLabels.repaint(editorLabels.getLocalArea(&contentComponent, areaInContent));
    };
    for (int k = 0; k < kBands; ++k)
    {
        // The band's column of engraved labels dims with it.
        if (changedThisFrame(bandIndex(k + 1, bandOn)))
            repaintLabels(bandOnButton[(size_t) k].getBounds().getUnion(bandBalanceSlider[(size_t) k].getBounds()));
    }
    if (changedThisFrame(highPassOn))
    {
        const int p = juce::roundToInt(8.0f * guiScale);
        const auto b = hpOnButton.getBounds();
        repaintLabels({ b.getX() - p, b.getBottom() - p, juce::jmax(0, b.getWidth() + 2 * p),
                        juce::jmax(0, b.getHeight() + 2 * p) });
    }
    if (changedThisFrame(lpBypassParam))
    {
        const auto b = lpOnButton.getBounds();
        repaintLabels(b.withY(b.getBottom()));
    }
    if (changedThisFrame(newNonlinearity))
    {
        // One place decides which of the two nonlinear sections is on screen: here, from the
        // parameter. The base raises every window flag when a window opens, so the first frame
        // always settles it; the section appearance only sets opacities, for both sets.
        const bool exciters = parameterAt(newNonlinearity).getBoolValue();
        ProductControl::forEach([this, exciters](const ProductControl& row, int band) {
            if (row.set != ProductControl::Set::any)
                row.control(*this, band).setVisible(row.showsWith(exciters));
        });
    }
    if (changedThisFrame(eqRangeMode))
    {
        // The range label names the mode.
        repaintLabels(rangeLabelArea());
    }
    if (changedThisFrame(bypassParam))
        repaintLabels(hpOnButton.getBounds().getUnion(outBalanceSlider.getBounds()));
    // A changed quality already rewrites the text, mixed phase included; its own flag then waits
    // for the next frame.
    if (takeWindowChange(qualityParam) || takeWindowChange(mixedPhaseParam))
        refreshQualityText();
    followDisplayParameters(changes);
    return changes;
}

void OrvanelTessalyMAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    OrvanelEditor::buttonClicked(button);
    if (button == nullptr)
        return;

    const auto mods = juce::ModifierKeys::currentModifiers;
    const float state = button->getToggleState() ? 1.0f : 0.0f;
    if (writeFromAttachment(button) || headerButtonClicked(button))
        return;
    if (button == &hpOnButton)
        writeHighPass(button->getToggleState());
    else if (button == &bypassButton)
    {
        if (mods.isAltDown())
        {
            // The hidden flat reset: bypass itself stays as it was, and so does the button.
            resetFlat();
            bypassButton.setToggleState(! bypassButton.getToggleState(), juce::dontSendNotification);
        }
        else
        {
            writeParameter(EqParam::bypassParam, state);
        }
    }
    else if (button == &flatButton)
    {
        if (mods.isAltDown())
            centreOutputsAndBands();
        else
            resetFlat();
    }
    else if (button == &darknessLayer)
        cancelSmartOps();
}

bool OrvanelTessalyMAudioProcessorEditor::writeFromAttachment(const juce::Component* control)
{
    const ControlAttachment* a = attachmentOf(control);
    if (a == nullptr)
        return false;
    const int index = a->parameterIndex;
    const ControlRef& c = a->control;
    switch (a->write)
    {
        case ControlWrite::buttonState: writeParameter(index, c.button->getToggleState() ? 1.0f : 0.0f); return true;
        case ControlWrite::flipParameter:
            writeParameter(index, parameterAt(index).getBoolValue() ? 0.0f : 1.0f);
            return true;
        case ControlWrite::linkedPair:
            writeLinkedPair(c.button->getToggleState(), index, a->secondParameterIndex);
            return true;
        case ControlWrite::comboChoice:
        {
            // Nothing selected (id 0) is no choice.
            const int id = c.combo->getSelectedId();
            if (id > 0)
                writeParameterValue(index, id - 1);
            return true;
        }
        case ControlWrite::stereoPad:
            writeParameterGroup({ { index, (float) c.pad->x }, { a->secondParameterIndex, (float) c.pad->y } });
            return true;
        case ControlWrite::none: break;
    }
    return false;
}

void OrvanelTessalyMAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    if (box == &presetBox)
    {
        const int id = presetBox.getSelectedId();
        if (id == 0)
            return;
        paramController->selectPreset(id - 1);
        productProcessor.sendChangedParametersToHost();
        productProcessor.notifyHostOfStateChange();
        return;
    }

    writeFromAttachment(box);
}

void OrvanelTessalyMAudioProcessorEditor::xySliderValueChanged(XYSlider* slider) { writeFromAttachment(slider); }

void OrvanelTessalyMAudioProcessorEditor::dimWhen(juce::Component& c, bool dimmed)
{
    const float alpha = dimmed ? kDimmed : kFull;
    // Alpha is kept as a byte: compare with a tolerance wider than its rounding, so an
    // unchanged frame repaints nothing.
    if (std::abs(c.getAlpha() - alpha) > 0.01f)
        c.setAlpha(alpha);
}

void OrvanelTessalyMAudioProcessorEditor::updateControlAppearance()
{
    using Row = ProductControl;
    const auto quality = (Quality) parameterAt(EqParam::qualityParam).getIntValue();
    // Eco runs without the low nonlinear stage and ignores the bands' width and balance; Eco and
    // Live run without the high nonlinear stage.
    unsigned active = 0;
    if (bypassButton.getToggleState() || processingBypassed)
        active |= Row::whenBypassed;
    if (quality == kQualityEco)
        active |= Row::whenEco;
    if (quality == kQualityEco || quality == kQualityLive)
        active |= Row::whenEcoOrLive;
    if (! runsStereoEngine())
        active |= Row::whenStereoIncapable;
    if (monoInput)
        active |= Row::whenMonoInput;

    ProductControl::forEach([this, active](const Row& row, int band) {
        if (row.dim.when == 0 && row.dim.switchedOffBy == nullptr)
            return;
        bool dimmed = (row.dim.when & active) != 0;
        if (! dimmed && row.dim.switchedOffBy != nullptr)
            dimmed = ! row.dim.switchedOffBy(*this, band).getToggleState();
        dimWhen(row.control(*this, band), dimmed);
    });
}

bool OrvanelTessalyMAudioProcessorEditor::runsStereoEngine()
{
    const auto channel = (ChannelMode) parameterAt(EqParam::channelParam).getIntValue();
    return ! monoInput && (channel == kModeStereo || channel == kModeSumDiff);
}

void OrvanelTessalyMAudioProcessorEditor::collectHelpRegions(DynamicHelpOverlay& overlay)
{
    OrvanelEditor::collectHelpRegions(overlay);

    // Window coordinates of a control, wherever its container sits.
    const auto area = [this](juce::Component& c) { return boundsInWindow(c); };
    const auto add = [&overlay](juce::Rectangle<int> r, const char* key, int placement, int extra) {
        overlay.addHelpRegion(r, key, placement, extra);
    };

    // The table's regions of one group, in the help list's own order: band by band, then the
    // rest of the window.
    const auto addRows = [this, &area, &add](bool withPanel) {
        struct Region
        {
            int order;
            juce::Rectangle<int> r;
            const char* key;
            int side;
        };
        std::vector<Region> regions;
        const bool exciters = parameterAt(EqParam::newNonlinearity).getBoolValue();
        ProductControl::forEach([&](const ProductControl& row, int band) {
            if (row.help.key == nullptr || row.has(ProductControl::helpWithPanel) != withPanel
                || ! row.showsWith(exciters))
                return;
            auto r = area(row.control(*this, band));
            if (row.help.alsoCovers != nullptr)
            {
                // An empty rectangle would swallow the other in a union.
                const auto other = area(row.help.alsoCovers(*this, band));
                r = r.isEmpty() ? other : (other.isEmpty() ? r : r.getUnion(other));
            }
            const int order = row.isBanded() ? band * 10 + row.help.order : 100 + row.help.order;
            regions.push_back({ order, r, row.helpKeyFor(band), row.helpSideFor(band) });
        });
        std::stable_sort(regions.begin(), regions.end(),
                         [](const Region& a, const Region& b) { return a.order < b.order; });
        for (const auto& region : regions)
            add(region.r, region.key, region.side, -1);
    };

    if (! isSmartOpsOpen())
    {
        addRows(false);

        addDisplayHelpRegions(overlay);
    }
    else
    {
        addSmartOpsHelpRegions(overlay);
    }

    addRows(true);
}
} // namespace orv
