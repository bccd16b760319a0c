// The window as a whole: its construction, its frame, its layout at each scale, and the writes
// every control goes through.
//
// Data requests are one frame deep. A frame first has the data channel answer what the previous
// frame posted, reads the answers whose ready bits are set, and posts what the next frame will
// need; the base's tick clears every ready bit at its end. So nothing here ever waits for a
// block to finish, and an answer is read in exactly one frame.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <cmath>

#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"

namespace orv
{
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

Parameter& OrvanelTessalyMAudioProcessorEditor::parameterAt(int index)
{
    return paramController->getManager().getParameter(index);
}

bool OrvanelTessalyMAudioProcessorEditor::takeWindowChange(int index)
{
    return parameterAt(index).testAndClearChangeFlags(ChangeFlags::window);
}

void OrvanelTessalyMAudioProcessorEditor::timerTick()
{
    // The processor is both a data channel and a learn host; name the channel explicitly.
    DataInterface& data = productProcessor;

    data.serviceRequests();
    readCachedAnswers(data);

    const FrameChanges changes = refreshControls();

    const bool smartOpsOn = isSmartOpsOpen();
    const bool curvesShown = parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue() || smartOpsOn;
    bool redraw = curvesShown && (changes.scaleChanged || data.isReady(DataRequest::DisplayEqResponse));
    if (! redraw)
        redraw = displayRefreshPending;
    displayRefreshPending = false;
    const bool analyserShown = curvesShown && activeAnalyzerSource != 0;
    dimWhen(analyzerStereoLabel, ! analyserShown);
    dimWhen(analyzerStereoCombo, ! analyserShown);

    if (changedThisFrame(EqParam::showFreqMagnitudeParam) || lastSmartOpsOpen != smartOpsOn)
    {
        redraw = redraw || curvesShown;
        showDisplay(curvesShown);
    }

    readDisplayResponse(data);
    if (redraw)
        drawEqualiserCurves(data);
    if (! analyserShown)
    {
        for (int layer : { analyserBandA, analyserBandB, analyserBase })
            display.plotLayers[layer].setVisible(false);
    }
    else
    {
        drawAnalyser(data, changes.analyserChanged);
    }

    if (smartOpsOn)
        smartActionPanel.updateStatus();

    postNextRequests(data, analyserShown, curvesShown);

    if (smartOpsOn)
        showSmartOpsLook();
    else
        drawLearnedInputWithEq(data);
    drawReferenceCurve();

    displayButton.setEnabled(! smartOpsOn);
    smartOpsButton.setEnabled(! smartOpsOn);
    flatButton.setEnabled(! smartOpsOn);

    if (lastSmartOpsOpen != smartOpsOn)
    {
        lastSmartOpsOpen = smartOpsOn;
        updateEditorSize();
    }

    OrvanelEditor::timerTick();

    // The base refreshes the header's enabled states every frame from the presets and the A/B
    // state; while the panel works on a captured state those controls must stay off, or a
    // preset change could slip in under the panel.
    if (smartOpsOn)
        setHeaderControlsEnabled(false);
}

void OrvanelTessalyMAudioProcessorEditor::readCachedAnswers(DataInterface& data)
{
    if (data.isReady(DataRequest::MonoInput))
        monoInput = (bool) data.getResult(DataRequest::MonoInput);
    if (data.isReady(DataRequest::AnalyzerSource))
        activeAnalyzerSource = (int) data.getResult(DataRequest::AnalyzerSource);
    if (data.isReady(DataRequest::Bypassed))
        processingBypassed = (bool) data.getResult(DataRequest::Bypassed);
}

void OrvanelTessalyMAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff000000u)); }

ProductLayout OrvanelTessalyMAudioProcessorEditor::currentLayout() const
{
    const bool displayHidden =
        paramController != nullptr
        && ! paramController->getManager().getParameter(EqParam::showFreqMagnitudeParam).getBoolValue();
    return ProductLayout(guiScale, displayHidden, isSmartOpsOpen());
}

juce::Point<int> OrvanelTessalyMAudioProcessorEditor::getContentSize() const
{
    const ProductLayout layout = currentLayout();
    return { layout.windowWidth(), layout.windowHeight() };
}

// A shape change at the same size (panel closed with the display shown, say) still needs a new
// layout, which applyContentSize gives.
void OrvanelTessalyMAudioProcessorEditor::updateEditorSize() { applyContentSize(); }

void OrvanelTessalyMAudioProcessorEditor::resized()
{
    if (paramController == nullptr)
        return;

    const ProductLayout layout = currentLayout();
    const auto& m = layout.metrics();

    // The panel opens at the left and pushes content and header right. The header's offset is
    // set before the frame lays its header out, so header and content move in the same pass.
    const juce::Rectangle<int> content = layout.contentBounds();
    if (layout.isPanelOpen())
    {
        contentComponent.setBounds(content);
        darknessLayer.setBounds(layout.darknessBounds());
        smartActionPanel.setBounds(layout.panelBounds());
    }
    else
    {
        const auto size = getContentSize();
        contentComponent.setBounds(0, 0, size.x, size.y);
    }
    headerLeftInset = contentComponent.getX();

    presetBoxWidth = layout.px(206);
    OrvanelEditor::resized();

    editorLabels.setBounds(0, m.header, contentComponent.getWidth(),
                           juce::jmax(0, contentComponent.getHeight() - m.header));

    for (int b = 1; b <= kBands; ++b)
    {
        const auto i = (size_t) (b - 1);
        const ProductLayout::BandStrip s = layout.bandStrip(b);
        bandOnButton[i].setBounds(s.on);
        bandShelfButton[i].setBounds(s.shelf);
        bandBellButton[i].setBounds(s.bell);
        bandQCombo[i].setBounds(s.q);
        bandFreqSlider[i].setBounds(s.freq);
        bandGainSlider[i].setBounds(s.gain);
        bandWidthSlider[i].setBounds(s.width);
        bandStereoPad[i].setBounds(s.pad);
        bandBalanceSlider[i].setBounds(s.balance);
    }

    const ProductLayout::Sections s = layout.sections();
    hpOnButton.setBounds(s.hpOn);
    hpSlopeCombo.setBounds(s.hpSlope);
    hpFreqSlider.setBounds(s.hpFreq);
    lfSatButton.setBounds(s.lfSat);
    lfExciterButton.setBounds(s.lfSat);
    lfSatAmountSlider.setBounds(s.lfSatAmount);
    lfExciterAmountSlider.setBounds(s.lfSatAmount);
    lfExciterFreqSlider.setBounds(s.lfExciterFreq);
    eqRangeSlider.setBounds(s.eqRange);
    ellipticalButton.setBounds(s.elliptical);
    ellipticalFreqSlider.setBounds(s.ellipticalFreq);
    centerFilterOnButton.setBounds(s.centerOn);
    centerFilterTypeCombo.setBounds(s.centerType);
    centerFilterAmountSlider.setBounds(s.centerAmount);
    lpOnButton.setBounds(s.lpOn);
    lpSlopeCombo.setBounds(s.lpSlope);
    lpFreqSlider.setBounds(s.lpFreq);
    hfSatButton.setBounds(s.hfSat);
    hfExciterButton.setBounds(s.hfSat);
    hfSatAmountSlider.setBounds(s.hfSatAmount);
    hfExciterAmountSlider.setBounds(s.hfSatAmount);
    hfExciterFreqSlider.setBounds(s.hfExciterFreq);
    outGainSlider.setBounds(s.outGain);
    outWidthSlider.setBounds(s.outWidth);
    outputStereoPad.setBounds(s.outPad);
    outBalanceSlider.setBounds(s.outBalance);

    const ProductLayout::DisplayArea d = layout.displayArea();
    display.setBounds(d.display);
    analyzerSourceLabel.setBounds(d.sourceLabel);
    analyzerSourceCombo.setBounds(d.sourceCombo);
    analyzerStereoLabel.setBounds(d.stereoLabel);
    analyzerStereoCombo.setBounds(d.stereoCombo);

    const int box21 = layout.px(21);
    for (int b = 0; b < kBands; ++b)
    {
        const auto i = (size_t) b;
        bandGainSlider[i].setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(55), box21);
        bandFreqSlider[i].setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(50), box21);
    }
    centerFilterAmountSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(72), box21);
    std::vector<BetterSlider*> boxAbove{ &hpFreqSlider,          &ellipticalFreqSlider, &lpFreqSlider,
                                         &lfSatAmountSlider,     &hfSatAmountSlider,    &lfExciterAmountSlider,
                                         &hfExciterAmountSlider, &lfExciterFreqSlider,  &hfExciterFreqSlider,
                                         &outGainSlider,         &outWidthSlider,       &outBalanceSlider,
                                         &eqRangeSlider };
    for (int b = 0; b < kBands; ++b)
    {
        boxAbove.push_back(&bandWidthSlider[(size_t) b]);
        boxAbove.push_back(&bandBalanceSlider[(size_t) b]);
    }
    for (auto* slider : boxAbove)
        slider->setTextBoxStyle(juce::Slider::TextBoxAbove, false, layout.px(50), box21);

    const ProductLayout::HeaderChain h = layout.headerChain(copyAToBButton.getRight(), helpButton.getY());
    smartOpsButton.setBounds(h.smartOps);
    displayButton.setBounds(h.display);
    flatButton.setBounds(h.flat);
    qualityButton.setBounds(h.quality);
    channelModeCombo.setBounds(h.channelMode);
    bypassButton.setBounds(h.bypass);
    eqGainButton.setBounds(h.eqGain);
}

void OrvanelTessalyMAudioProcessorEditor::setGuiScale(float scale)
{
    if (scale == guiScale && ! displayVisibilityChanged)
        return;

    displayRefreshPending = true;
    displayVisibilityChanged = false;

    const auto m = ProductLayout::metricsFor(scale);
    guiScale = m.scale;
    headerHeight = m.header;

    loadScaledImages();
    updateEditorSize();
    saveScaleAndScaleOverlays();
}

void OrvanelTessalyMAudioProcessorEditor::loadScaledImages()
{
    OrvanelEditor::loadScaledImages();
    const float s = guiScale;

    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*>{
             &lookAndFeelCustom, &lookAndFeelTextSlider, &lookAndFeelTextSliderGlow, &lookAndFeelNakedButton,
             &lookAndFeelNakedCombo, &lookAndFeelTextNakedSlider })
        look->scale = s;

    display.scale = s;
    display.repaint();
    display.background.scale = display.scale;
    display.background.repaint();
    display.resized();
    for (auto* layer : display.plot.layers)
        layer->clear(false);

    if (editorLabels.scale != s)
    {
        editorLabels.scale = s;
        editorLabels.repaint();
    }
    smartActionPanel.setScale(s);
    outputStereoPad.setScale(s);
    outputStereoPad.repaint();
    if (darknessLayer.scale != s)
    {
        darknessLayer.scale = s;
        darknessLayer.relayout = true;
        darknessLayer.resized();
    }
    for (auto& pad : bandStereoPad)
        pad.setScale(s);

    loadShapeButtonImages();
}

int OrvanelTessalyMAudioProcessorEditor::scaledPixels(double v) const { return (int) std::floor(v * guiScale + 0.5); }

juce::Rectangle<int> OrvanelTessalyMAudioProcessorEditor::boundsInWindow(juce::Component& c)
{
    // The controls live in the content container, which moves aside while the smart operations
    // panel is open; gestures compare window positions.
    auto* parent = c.getParentComponent();
    return parent == nullptr || parent == this ? c.getBounds() : getLocalArea(parent, c.getBounds());
}

void OrvanelTessalyMAudioProcessorEditor::writeParameter(int index, float normalised)
{
    productProcessor.setParameterFromEditor(index, normalised);
}

void OrvanelTessalyMAudioProcessorEditor::writeParameterValue(int index, double value)
{
    writeParameter(index, parameterAt(index).valueToNormalised(value));
}

void OrvanelTessalyMAudioProcessorEditor::writeParameterGroup(const std::vector<std::pair<int, float>>& changes)
{
    productProcessor.setParametersFromEditor(changes);
}
} // namespace orv
