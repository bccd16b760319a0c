#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <cmath>

#include "params/EqualiserParameters.h"

namespace orv
{
namespace
{
// The two analyser labels: the display's blue, paler and darker.
juce::Colour analyserLabelColour()
{
    return juce::Colour(0xff0084f2u).withSaturation(0.6f).withMultipliedBrightness(0.8f);
}
} // namespace

const std::array<double, OrvanelTessalyMAudioProcessorEditor::kResponsePoints>&
OrvanelTessalyMAudioProcessorEditor::displayResponseFrequencies()
{
    static const auto table = [] {
        std::array<double, kResponsePoints> f{};
        for (int k = 0; k < kResponsePoints; ++k)
            f[(size_t) k] = 10.0 * std::pow(10.0, k / 40.0);
        return f;
    }();
    return table;
}

OrvanelTessalyMAudioProcessorEditor::OrvanelTessalyMAudioProcessorEditor(OrvanelTessalyMAudioProcessor& p,
                                                                         uint8_t* smartOpsOpen)
    : OrvanelEditor(p),
      productProcessor(p),
      smartActionPanel(&p.getLearnController(), &p.getParamController()),
      smartOpsOpenFlag(smartOpsOpen)
{
    displayRefreshPending = false;
    displayVisibilityChanged = false;
    for (auto& response : eqResponse)
        response.fill(0.0);

    // The audio side answers the display's EQ response on our grid; the analyser's and the learn
    // curves' frequencies are fixed by the audio side and fetched once. The arrays start zeroed
    // and the copies are bounded by their sizes, so a missing or odd answer leaves zeros rather
    // than garbage or an overrun.
    {
        juce::Array<juce::var> frequencies;
        frequencies.ensureStorageAllocated(kResponsePoints);
        for (double f : displayResponseFrequencies())
            frequencies.add(f);
        productProcessor.sendCommand(DataCommand::SetResponseFrequencies, juce::var(frequencies));
    }
    if (productProcessor.request(DataRequest::DisplayFrequencies))
        productProcessor.copyReplyDoubles(DataRequest::DisplayFrequencies, analyzerFrequencies.data(),
                                          (int) analyzerFrequencies.size());
    if (productProcessor.request(DataRequest::CurveFrequencies))
        productProcessor.copyReplyDoubles(DataRequest::CurveFrequencies, curveFrequencies.data(),
                                          (int) curveFrequencies.size());

    editorLabels.controller = paramController;
    editorLabels.setBufferedToImage(true);
    editorLabels.setOpaque(true);
    editorLabels.setInterceptsMouseClicks(false, false);
    contentComponent.addAndMakeVisible(editorLabels, 0);

    frameChanges.assign((size_t) paramController->getManager().getNumParameters(), -1);
    ProductControl::forEach([this](const ProductControl& row, int band) { buildControl(row, band); });

    // The analyser spectra, the reference curve and the learned input with the EQ applied share
    // one +-48 dB scale over the audible range and a bit beyond.
    display.background.analyzerFloor = -48.0;
    display.background.repaint();
    for (int layer : { 1, 2, 0, 7, 8 })
        display.plotLayers[layer].setRanges(-48.0f, 48.0f, 10.0f, 44000.0f);
    display.addListener(this);

    // The content passes clicks through to its controls, so the editor's own children beneath
    // it stay reachable wherever no control covers them.
    contentComponent.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(contentComponent);

    darknessLayer.addListener(this);
    addAndMakeVisible(darknessLayer);
    darknessLayer.setVisible(false);

    // The panel's knobs take the user's mouse settings and the scale like the editor's own.
    sliders.add(&smartActionPanel.fromSlider);
    sliders.add(&smartActionPanel.toSlider);
    sliders.add(&smartActionPanel.amountSlider);

    smartActionPanel.listeners.addIfNotAlreadyThere(this);
    addAndMakeVisible(smartActionPanel);
    smartActionPanel.setVisible(false);

    lastSmartOpsOpen = false;
    baseWidth = 900;
    baseHeight = 550;
    // The frame has already taken the saved scale, and setting an unchanged scale does nothing:
    // the first layout must happen all the same.
    displayVisibilityChanged = true;
    setGuiScale(guiScale);

    productProcessor.sendCommand(DataCommand::RequestDisplayEqResponse, juce::var());

    // The panel was open when the window was last closed: take up its working state again. The
    // first refresh finds the flag set and shows the panel.
    if (isSmartOpsOpen())
    {
        captureOpeningState();
        paramController->undoEnabled = false;
        productProcessor.getLearnController().requestEqCurveUpdate();
        smartActionPanel.saveStateAndRequestOperation();
    }

    timerTick();
}

OrvanelTessalyMAudioProcessorEditor::~OrvanelTessalyMAudioProcessorEditor() = default;

void OrvanelTessalyMAudioProcessorEditor::actionListenerCallback(const juce::String& action)
{
    OrvanelEditor::actionListenerCallback(action);
}

//==============================================================================
void OrvanelTessalyMAudioProcessorEditor::captureOpeningState()
{
    // A record only ever takes as many values as it was made for, and the panel's starts empty:
    // give it room for every parameter first, or the snapshot that a cancel puts back would be
    // empty and the cancel would restore nothing.
    PresetRecord& record = smartActionPanel.openingState;
    const int n = paramController->getManager().getNumParameters();
    if (record.count < n)
    {
        record.values.resize((size_t) n, 0.0);
        record.setMask.resize((size_t) n, false);
        record.defaults.resize((size_t) n, 0.0);
        record.count = n;
    }
    paramController->captureState(record);
}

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
    juce::Component& c = row.control(*this, band);
    juce::Component& parent = row.parent == ProductControl::Parent::content ? contentComponent : *this;
    juce::LookAndFeel* look = lookFor(row.look);
    const int index = row.parameterFor(band);
    switch (row.kind)
    {
        case K::slider:
            configureSlider(static_cast<BetterSlider&>(c), *look,
                            row.setting > 0 ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearBarVertical, index,
                            parent, row.setting);
            break;
        case K::combo:
            if (&c == &channelModeCombo)
                configureChannelModeCombo(*look, parent);
            else
                configureCombo(static_cast<ComboSlider&>(c), *look, index, row.setting,
                               row.has(ProductControl::upperCase), parent);
            break;
        case K::button:
            if (row.has(ProductControl::cachedImage))
                c.setBufferedToImage(true);
            configureButton(static_cast<juce::Button&>(c), look, row.text, row.has(ProductControl::toggles), parent);
            // The refresh shows the set of the current nonlinearity mode on its first frame;
            // until then the saturation buttons hold the places.
            if (row.set == ProductControl::Set::exciters)
                c.setVisible(false);
            break;
        case K::pad: configureStereoPad(static_cast<StereoControl&>(c)); break;
        case K::label: configureAnalyserLabel(static_cast<juce::Label&>(c), row.text); break;
        case K::plain: parent.addAndMakeVisible(c); break;
    }
    if (row.write != ControlWrite::none)
        attachments.push_back({ &c, index, row.secondParameterFor(band), row.write });
}

const ControlAttachment* OrvanelTessalyMAudioProcessorEditor::attachmentOf(const juce::Component* control) const
{
    for (const auto& a : attachments)
        if (a.control == control)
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
    for (int v : { 0, 1, 6 })
        channelModeCombo.addItem(parameter.valueToText(v), v + 1);
    channelModeCombo.addSeparator();
    for (int v : { 2, 3, 4, 5 })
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
} // namespace orv
