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

    for (int b = 1; b <= kBands; ++b)
    {
        const auto i = (size_t) (b - 1);
        configureSlider(bandGainSlider[i], lookAndFeelTextSliderGlow, juce::Slider::RotaryVerticalDrag,
                        EqParam::bandIndex(b, EqParam::bandGain), contentComponent, 42);
        configureSlider(bandFreqSlider[i], lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                        EqParam::bandIndex(b, EqParam::bandFreq), contentComponent);
        configureSlider(bandWidthSlider[i], lookAndFeelTextNakedSlider, juce::Slider::LinearBarVertical,
                        EqParam::bandIndex(b, EqParam::bandStereoWidth), contentComponent);
        configureSlider(bandBalanceSlider[i], lookAndFeelTextNakedSlider, juce::Slider::LinearBarVertical,
                        EqParam::bandIndex(b, EqParam::bandStereoBalance), contentComponent);
        configureStereoPad(bandStereoPad[i]);
        configureCombo(bandQCombo[i], lookAndFeelCustom, EqParam::bandIndex(b, EqParam::bandQ), 2, false,
                       contentComponent);
        configureButton(bandShelfButton[i], nullptr, {}, true, contentComponent);
        configureButton(bandBellButton[i], nullptr, {}, true, contentComponent);
        configureButton(bandOnButton[i], &lookAndFeelCustom, "ON", true, contentComponent);
    }

    configureButton(hpOnButton, &lookAndFeelCustom, "ON", true, contentComponent);
    configureSlider(hpFreqSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::hpFreqParam,
                    contentComponent);
    configureCombo(hpSlopeCombo, lookAndFeelCustom, EqParam::highPassQ, 1, false, contentComponent);
    configureButton(ellipticalButton, &lookAndFeelCustom, "LF MONO", true, contentComponent);
    configureSlider(ellipticalFreqSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                    EqParam::lfEllipticalFreq, contentComponent);
    configureButton(lpOnButton, &lookAndFeelCustom, "ON", true, contentComponent);
    configureSlider(lpFreqSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::lowPassFreq,
                    contentComponent);
    configureCombo(lpSlopeCombo, lookAndFeelCustom, EqParam::lowPassQ, 1, false, contentComponent);
    centerFilterOnButton.setBufferedToImage(true);
    configureButton(centerFilterOnButton, &lookAndFeelCustom, "ON", true, contentComponent);
    configureSlider(centerFilterAmountSlider, lookAndFeelTextSlider, juce::Slider::RotaryVerticalDrag,
                    EqParam::centerFilterAmount, contentComponent, 46);
    configureCombo(centerFilterTypeCombo, lookAndFeelCustom, EqParam::centerFilterType, 1, false, contentComponent);

    configureButton(lfSatButton, &lookAndFeelCustom, "LF SAT", true, contentComponent);
    configureSlider(lfSatAmountSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                    EqParam::nonlinearityLowAmount, contentComponent);
    configureButton(lfExciterButton, &lookAndFeelCustom, "LF EXCITE", true, contentComponent);
    // The saturation mode decides which of a side's two buttons shows; the refresh shows the
    // right one on its first frame.
    lfExciterButton.setVisible(false);
    configureSlider(lfExciterAmountSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                    EqParam::lfExciterAmount, contentComponent);
    configureSlider(lfExciterFreqSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::lfExciterFreq,
                    contentComponent);
    configureButton(hfSatButton, &lookAndFeelCustom, "HF SAT", true, contentComponent);
    configureSlider(hfSatAmountSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                    EqParam::nonlinearityHighAmount, contentComponent);
    configureButton(hfExciterButton, &lookAndFeelCustom, "HF EXCITE", true, contentComponent);
    hfExciterButton.setVisible(false);
    configureSlider(hfExciterAmountSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical,
                    EqParam::hfExciterAmount, contentComponent);
    configureSlider(hfExciterFreqSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::hfExciterFreq,
                    contentComponent);

    configureSlider(outGainSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::outGainParam,
                    contentComponent);
    configureSlider(outWidthSlider, lookAndFeelTextNakedSlider, juce::Slider::LinearBarVertical, EqParam::outWidthParam,
                    contentComponent);
    configureSlider(outBalanceSlider, lookAndFeelTextNakedSlider, juce::Slider::LinearBarVertical,
                    EqParam::outBalanceParam, contentComponent);
    configureSlider(eqRangeSlider, lookAndFeelTextSlider, juce::Slider::LinearBarVertical, EqParam::eqRange,
                    contentComponent);

    configureButton(eqGainButton, &lookAndFeelCustom, "EQ GAIN", true, *this);

    configureStereoPad(outputStereoPad);
    contentComponent.addAndMakeVisible(display);

    configureButton(bypassButton, &lookAndFeelCustom, "BYPASS", true, *this);
    configureChannelModeCombo();
    configureButton(qualityButton, &lookAndFeelToolbar, "Quality", false, *this);
    configureButton(displayButton, &lookAndFeelToolbar, "Display", true, *this);
    configureButton(smartOpsButton, &lookAndFeelToolbar, "Smart Ops", false, *this);
    configureButton(flatButton, &lookAndFeelToolbar, "Flat", false, *this);

    configureAnalyserLabel(analyzerSourceLabel, "FFT");
    configureCombo(analyzerSourceCombo, lookAndFeelNakedCombo, EqParam::analyzerSourceParam, 0, true, contentComponent);
    configureAnalyserLabel(analyzerStereoLabel, "L&R");
    configureCombo(analyzerStereoCombo, lookAndFeelNakedCombo, EqParam::analyzerStereoMode, 0, true, contentComponent);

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

void OrvanelTessalyMAudioProcessorEditor::configureChannelModeCombo()
{
    prepareCombo(channelModeCombo, lookAndFeelToolbar);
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
    addAndMakeVisible(channelModeCombo);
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
