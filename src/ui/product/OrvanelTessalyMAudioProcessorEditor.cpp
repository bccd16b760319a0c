// The window as a whole: its construction, its frame, its layout at each scale, and the writes
// every control goes through.
//
// Data requests are one frame deep. A frame first has the data channel answer what the previous
// frame posted, reads the answers whose ready bits are set, and posts what the next frame will
// need; the base's tick clears every ready bit at its end. So nothing here ever waits for a
// block to finish, and an answer is read in exactly one frame.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <algorithm>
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
    // The artwork takes the window's shape, which may lag a host's change of the switch.
    displayShown = parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue();
    editorLabels.displayShown = [this] { return displayShown; };
    editorLabels.setBufferedToImage(true);
    editorLabels.setOpaque(true);
    editorLabels.setInterceptsMouseClicks(false, false);
    contentComponent.addAndMakeVisible(editorLabels, 0);

    frameChanges.assign((size_t) paramController->getManager().getNumParameters(), -1);
    ProductControl::forEach([this](const ProductControl& row, int band) { buildControl(row, band); });

    setUpDisplay();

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
    smartActionPanel.setComponentID("smartActionPanel");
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
    if (index != EqParam::showFreqMagnitudeParam)
        return parameterAt(index).testAndClearChangeFlags(ChangeFlags::window);
    // A host's write raises both bits at once; taken in one step, a change is never seen apart
    // from who made it.
    const uint32_t bits = parameterAt(index).takeChangeFlags(ChangeFlags::window | ChangeFlags::fromHost);
    displaySwitchedByHost = (bits & ChangeFlags::fromHost) != 0;
    return (bits & ChangeFlags::window) != 0;
}

void OrvanelTessalyMAudioProcessorEditor::timerTick()
{
    // The processor is both a data channel and a learn host; name the channel explicitly.
    DataInterface& data = productProcessor;

    data.serviceRequests();
    readCachedAnswers(data);

    const FrameChanges changes = refreshControls();

    const bool smartOpsOn = isSmartOpsOpen();
    const bool displaySwitched = followDisplaySwitch();
    const bool curvesShown = displayShown || smartOpsOn;
    bool redraw = curvesShown && (changes.scaleChanged || data.isReady(DataRequest::DisplayEqResponse));
    if (! redraw)
        redraw = displayRefreshPending;
    displayRefreshPending = false;
    const bool analyserShown = curvesShown && activeAnalyzerSource != 0;
    showAnalyserActive(analyserShown);

    if (displaySwitched || lastSmartOpsOpen != smartOpsOn)
    {
        redraw = redraw || curvesShown;
        showDisplay(curvesShown);
    }

    readDisplayResponse(data);
    if (redraw)
        drawEqualiserCurves(data);
    showAnalyser(data, analyserShown, changes.analyserChanged);

    if (smartOpsOn)
        smartActionPanel.updateStatus();

    postNextRequests(data, analyserShown, curvesShown);

    if (smartOpsOn)
        showSmartOpsLook();
    else
        drawLearnedInputWithEq(data);
    drawReferenceCurve();

    ProductControl::forEach([this, smartOpsOn](const ProductControl& row, int band) {
        if (row.has(ProductControl::offWithPanel))
            row.control(*this, band).setEnabled(! smartOpsOn);
    });

    if (lastSmartOpsOpen != smartOpsOn)
    {
        lastSmartOpsOpen = smartOpsOn;
        updateEditorSize();
    }

    // While audio feeds the shown analyser, something changed or a panel works, every frame
    // counts; a window showing a still picture lets its clock sleep until one of them returns.
    // Audio arriving wakes it only while the analyser is shown: nothing else on screen moves
    // with the signal, and a host that keeps processing silence would otherwise keep it awake.
    const uint32_t blocks = productProcessor.getProcessedBlockCount();
    const bool audioRan = blocks != lastProcessedBlocks;
    lastProcessedBlocks = blocks;
    productProcessor.getWindowWake().setWakeOnAudio(analyserShown);
    const bool anyChanged = std::any_of(frameChanges.begin(), frameChanges.end(), [](int8_t c) { return c > 0; });
    const bool busy = (audioRan && analyserShown) || anyChanged || redraw || changes.scaleChanged
                      || changes.analyserChanged || smartOpsOn || displayRefreshPending || getTickCount() < 50
                      || getHelpOverlay() != nullptr || hostDisplayChangeWaiting;
    reportStillFrame(! busy);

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
    return ProductLayout(guiScale, ! displayShown, isSmartOpsOpen());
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

    // Every control where its row says, in its parent's coordinates; the header's controls
    // follow the frame's header as just laid out.
    const ProductLayout::Places places = layout.places(copyAToBButton.getRight(), helpButton.getY());
    const int boxHeight = layout.px(21);
    ProductControl::forEach([&](const ProductControl& row, int band) {
        const ControlRef c = row.control.get(*this, band);
        c.component->setBounds(row.place.at(places, band));
        if (c.slider != nullptr && row.textBox.width > 0)
            c.slider->setTextBoxStyle(row.textBox.position, false, layout.px((float) row.textBox.width), boxHeight);
    });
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

    scaleDisplay(s);

    if (editorLabels.scale != s)
    {
        editorLabels.scale = s;
        editorLabels.repaint();
    }
    smartActionPanel.setScale(s);
    if (darknessLayer.scale != s)
    {
        darknessLayer.scale = s;
        darknessLayer.relayout = true;
        darknessLayer.resized();
    }
    ProductControl::forEach([this, s](const ProductControl& row, int band) {
        if (StereoControl* pad = row.control.get(*this, band).pad)
            pad->setScale(s);
    });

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
