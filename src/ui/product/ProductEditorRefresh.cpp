// The window's frame refresh: the one place where the window catches up with the parameters and
// with the audio side's answers.
//
// Data requests are one frame deep. A frame first has the data channel answer what the previous
// frame posted, reads the answers whose ready bits are set, and posts what the next frame will
// need; the base's tick clears every ready bit at its end. So nothing here ever waits for a
// block to finish, and an answer is read in exactly one frame.
//
// Controls follow their parameters through the window's change flag and are set without
// notification: the refresh never writes a parameter back, so a value changed by a preset, an
// undo or the host can never bounce back as a new edit.

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "params/EqualiserParameters.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
namespace
{
constexpr int kResponseRows = 5;
constexpr float kAnalyserLowHz = 10.0f;
constexpr float kAnalyserHighHz = 44000.0f;
// The side spectrum is drawn 6 dB up, so the width band shows how close the sides come to the
// whole signal.
constexpr double kSideLiftDb = 6.0;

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

// A layer that has nothing to show: hidden, forgotten, and held so that its next data is taken
// even when equal to what it last drew.
void hideAndClear(PlotLayer& layer)
{
    layer.hold = true;
    layer.setVisible(false);
    layer.clear(false);
}

bool sameRows(const double* a, const double* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

double numberOrZero(const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? (double) v : 0.0;
}

// The automatic span of the EQ scale: 9 dB while the largest response stays under 8 dB, else 18.
double automaticSpan(double largestDb)
{
    const float q = (float) (largestDb + 1.0) / 9.0f + 1.0f;
    // A non-finite answer must not reach the integer conversion.
    const int n = std::isfinite(q) ? (int) std::min(q, 3.0f) : 2;
    return (double) juce::jlimit(9, 18, 9 * n);
}
} // namespace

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

bool OrvanelTessalyMAudioProcessorEditor::changedThisFrame(int index)
{
    auto& answer = frameChanges[(size_t) index];
    if (answer < 0)
        answer = takeWindowChange(index) ? 1 : 0;
    return answer != 0;
}

void OrvanelTessalyMAudioProcessorEditor::refreshControl(const ProductControl& row, int band)
{
    using K = ProductControl::Kind;
    const int index = row.parameterFor(band);
    if (index < 0)
        return;
    juce::Component& c = row.control(*this, band);
    if (row.kind == K::pad)
    {
        auto& pad = static_cast<StereoControl&>(c);
        if (changedThisFrame(index))
            pad.setValueX(parameterAt(index).getNormalisedValue());
        if (changedThisFrame(row.secondParameterFor(band)))
            pad.setValueY(parameterAt(row.secondParameterFor(band)).getNormalisedValue());
        return;
    }
    if (! changedThisFrame(index))
        return;
    const Parameter& p = parameterAt(index);
    if (row.kind == K::slider)
        followSlider(static_cast<BetterSlider&>(c), p);
    else if (row.kind == K::combo)
        followCombo(static_cast<juce::ComboBox&>(c), p);
    else if (row.kind == K::button)
        followToggle(static_cast<juce::Button&>(c), p.getBoolValue() != row.has(ProductControl::inverted));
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
        // The range label above the slider names the mode.
        const auto b = eqRangeSlider.getBounds();
        repaintLabels(b.withY(b.getY() - b.getHeight()));
    }
    if (changedThisFrame(bypassParam))
    {
        repaintLabels(hpOnButton.getBounds().getUnion(outBalanceSlider.getBounds()));
        const bool bypassed = parameterAt(bypassParam).getBoolValue();
        display.bypassFlag = bypassed;
        for (auto* layer : display.plot.layers)
            layer->setDimmed(bypassed);
    }
    // A changed quality already rewrites the text, mixed phase included; its own flag then waits
    // for the next frame.
    if (takeWindowChange(qualityParam) || takeWindowChange(mixedPhaseParam))
        refreshQualityText();
    if (changedThisFrame(analyzerStereoMode))
    {
        changes.analyserChanged = true;
        display.stereoModeChoice = parameterAt(analyzerStereoMode).getIntValue();
        display.updateColours();
        for (auto* layer : display.plot.layers)
            layer->clear(false);
    }
    if (changedThisFrame(analyzerSourceParam))
    {
        changes.analyserChanged = true;
        const bool on = parameterAt(analyzerSourceParam).getIntValue() != 0;
        if (display.background.analyzerOn != on)
        {
            display.background.analyzerOn = on;
            display.background.repaint();
        }
    }
    if (changedThisFrame(analyzerScaleParam))
    {
        const int choice = parameterAt(analyzerScaleParam).getIntValue();
        display.analyzerScaleChoice = choice;
        const float floorDb = choice == 0 ? -48.0f : -96.0f;
        display.background.analyzerFloor = floorDb;
        display.background.repaint();
        for (int layer : { analyserBandA, analyserBandB, analyserBase, referenceLayer, learnedInputLayer })
            display.plotLayers[layer].setRanges(floorDb, -floorDb, kAnalyserLowHz, kAnalyserHighHz);
    }
    if (changedThisFrame(displayScaleParam))
    {
        changes.scaleChanged = true;
        changes.analyserChanged = true;
        display.displayScaleChoice = parameterAt(displayScaleParam).getIntValue();
    }
    return changes;
}

void OrvanelTessalyMAudioProcessorEditor::refreshQualityText()
{
    const Parameter& quality = parameterAt(EqParam::qualityParam);
    const int q = quality.getIntValue();
    // Mixed phase only acts in the two linear-phase qualities; the star says it is on there.
    const bool mixed = (q == 0 || q == 1) && parameterAt(EqParam::mixedPhaseParam).getIntValue() != 0;
    const juce::String text = quality.getText() + (mixed ? "*" : "");
    if (qualityButton.getButtonText() != text)
        qualityButton.setButtonText(text);
    followToggle(qualityButton, false);
}

void OrvanelTessalyMAudioProcessorEditor::showDisplay(bool curvesShown)
{
    followToggle(displayButton, parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue());
    displayVisibilityChanged = true;
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &display, &analyzerSourceCombo, &analyzerSourceLabel, &analyzerStereoCombo, &analyzerStereoLabel })
        c->setVisible(curvesShown);
    // Lays the window out again at its new height.
    setGuiScale(guiScale);
}

void OrvanelTessalyMAudioProcessorEditor::readDisplayResponse(DataInterface& data)
{
    if (! data.isReady(DataRequest::DisplayEqResponse))
        return;
    const juce::Array<juce::var>* entries = data.getResult(DataRequest::DisplayEqResponse).getArray();
    if (entries == nullptr)
        return;

    // Entries past the grid are cut; short or malformed entries read as 0 dB where they lack
    // a value.
    double received[kResponsePoints][kResponseRows] = {};
    const int count = juce::jmin(kResponsePoints, entries->size());
    for (int i = 0; i < count; ++i)
    {
        const juce::Array<juce::var>* items = entries->getReference(i).getArray();
        if (items == nullptr)
            continue;
        for (int j = 0; j < kResponseRows && j < items->size(); ++j)
            received[i][j] = numberOrZero(items->getReference(j));
    }
    for (int i = 0; i < kResponsePoints; ++i)
        for (int j = 0; j < kResponseRows; ++j)
            eqResponse[(size_t) j][(size_t) i] = received[i][j];
}

void OrvanelTessalyMAudioProcessorEditor::drawEqualiserCurves(DataInterface& data)
{
    const int scaleChoice = parameterAt(EqParam::displayScaleParam).getIntValue();
    if (scaleChoice >= 1)
    {
        static constexpr double kFixedSpans[] = { 2.0, 4.0, 9.0, 18.0 };
        display.setMagnitudeRange(kFixedSpans[juce::jlimit(1, 4, scaleChoice) - 1]);
    }
    else if (data.isReady(DataRequest::DisplayEqResponse))
    {
        // The automatic span looks at the bands alone (before the cut filters), so a steep
        // high-pass does not push the scale to its widest.
        double largest = 0.0;
        for (int row : { 3, 4 })
            for (double v : eqResponse[(size_t) row])
                largest = largest < std::abs(v) ? std::abs(v) : largest;
        display.setMagnitudeRange(automaticSpan(largest));
    }

    const auto& f = displayResponseFrequencies();
    const auto& a = eqResponse[0];
    const auto& b = eqResponse[1];
    const auto& c = eqResponse[2];
    double upperA[kResponsePoints], lowerA[kResponsePoints], upperB[kResponsePoints], lowerB[kResponsePoints];
    for (int i = 0; i < kResponsePoints; ++i)
    {
        const bool up = c[(size_t) i] > 0.0;
        upperA[i] = up ? a[(size_t) i] + c[(size_t) i] : a[(size_t) i];
        lowerA[i] = up ? a[(size_t) i] : a[(size_t) i] + c[(size_t) i];
        upperB[i] = up ? b[(size_t) i] + c[(size_t) i] : b[(size_t) i];
        lowerB[i] = up ? b[(size_t) i] : b[(size_t) i] + c[(size_t) i];
    }

    display.plotLayers[curveA].setData(f.data(), a.data(), kResponsePoints, 0, false);
    display.plotLayers[curveB].setData(f.data(), b.data(), kResponsePoints, 0, false);
    // One curve is enough when both channels answer the same.
    if (sameRows(a.data(), b.data(), kResponsePoints))
        hideAndClear(display.plotLayers[curveB]);

    const auto band = [&f](PlotLayer& layer, const double* upper, const double* lower) {
        if (sameRows(upper, lower, kResponsePoints))
        {
            hideAndClear(layer);
            return;
        }
        layer.setData(f.data(), upper, kResponsePoints, 0, true);
        layer.setData(f.data(), lower, kResponsePoints, 1, false);
    };
    band(display.plotLayers[widthBandA], upperA, lowerA);
    band(display.plotLayers[widthBandB], upperB, lowerB);
}

void OrvanelTessalyMAudioProcessorEditor::drawAnalyser(DataInterface& data, bool analyserChanged)
{
    if (analyserChanged)
        for (auto* layer : display.plot.layers)
            layer->clear(false);

    PlotLayer& base = display.plotLayers[analyserBase];
    PlotLayer& bandA = display.plotLayers[analyserBandA];
    PlotLayer& bandB = display.plotLayers[analyserBandB];
    const double* x = analyzerFrequencies.data();
    const int mode = parameterAt(EqParam::analyzerStereoMode).getIntValue();

    const auto showBase = [&base, x](const double* y) {
        base.setData(x, y, kDisplayPoints, 0, false);
        base.hasSeries1 = false;
        base.setVisible(true);
    };

    if (mode == 0 || monoInput)
    {
        double spectrum[kDisplayPoints] = {};
        if (! data.isReady(DataRequest::DisplaySpectrum)
            || ! data.copyReplyDoubles(DataRequest::DisplaySpectrum, spectrum, kDisplayPoints))
            return;
        showBase(spectrum);
        bandA.setVisible(false);
        bandB.setVisible(false);
        return;
    }

    const int id = mode == 2 ? DataRequest::BalanceSpectra : DataRequest::WidthSpectra;
    double pair[2 * kDisplayPoints] = {};
    if (! data.isReady(id) || ! data.copyReplyDoubles(id, pair, 2 * kDisplayPoints))
        return;
    double* s1 = pair;
    double* s2 = pair + kDisplayPoints;
    double low[kDisplayPoints], high[kDisplayPoints];

    if (mode == 2)
    {
        // Balance: each channel down to the quieter one.
        for (int i = 0; i < kDisplayPoints; ++i)
            low[i] = std::min(s1[i], s2[i]);
        bandA.setData(x, s1, kDisplayPoints, 0, true);
        bandA.setData(x, low, kDisplayPoints, 1, false);
        bandA.setVisible(true);
        bandB.setData(x, s2, kDisplayPoints, 0, true);
        bandB.setData(x, low, kDisplayPoints, 1, false);
        bandB.setVisible(true);
        showBase(low);
        return;
    }

    // Width: the whole signal against its (lifted) sides.
    for (int i = 0; i < kDisplayPoints; ++i)
    {
        s2[i] += kSideLiftDb;
        low[i] = std::min(s1[i], s2[i]);
        high[i] = std::max(s1[i], s2[i]);
    }
    bandA.setData(x, s1, kDisplayPoints, 0, true);
    bandA.setData(x, low, kDisplayPoints, 1, false);
    bandA.setVisible(true);
    bandB.setData(x, s1, kDisplayPoints, 0, true);
    bandB.setData(x, high, kDisplayPoints, 1, false);
    bandB.setVisible(true);
    showBase(s1);
}

void OrvanelTessalyMAudioProcessorEditor::postNextRequests(DataInterface& data, bool analyserShown, bool curvesShown)
{
    data.askFor(DataRequest::MonoInput);
    data.askFor(DataRequest::Bypassed);
    data.askFor(DataRequest::AnalyzerSource);
    if (analyserShown)
    {
        const int mode = parameterAt(EqParam::analyzerStereoMode).getIntValue();
        if (mode == 0 || monoInput)
            data.askFor(DataRequest::DisplaySpectrum);
        else if (mode == 2)
            data.askFor(DataRequest::BalanceSpectra);
        else if (mode == 1)
            data.askFor(DataRequest::WidthSpectra);
    }
    if (curvesShown)
        data.askFor(DataRequest::DisplayEqResponse);
}

void OrvanelTessalyMAudioProcessorEditor::drawLearnedInputWithEq(DataInterface& data)
{
    LearnController* learn = smartActionPanel.learnController;
    PlotLayer& layer = display.plotLayers[learnedInputLayer];
    if (learn == nullptr || ! learn->hasReference() || ! learn->hasLearnedInput() || learn->isInputTooLow()
        || ! smartActionPanel.showReferenceOnMainDisplay)
    {
        // Without its reference (switched off or cleared) or its input the curve would stand
        // frozen on the display.
        layer.setVisible(false);
        learnedInputStale = true;
        return;
    }
    if (learnedInputStale)
        fetchLearnedInputForDisplay();

    double eqCurve[kCurvePoints] = {};
    if (data.isReady(DataRequest::EqCurve) && data.copyReplyDoubles(DataRequest::EqCurve, eqCurve, kCurvePoints))
    {
        double sums[kCurvePoints];
        for (int i = 0; i < kCurvePoints; ++i)
            sums[i] = learnedInputCurve[(size_t) i] + eqCurve[i];
        layer.setData(curveFrequencies.data(), sums, kCurvePoints, 0, false);
        layer.setVisible(true);
    }
    // The audio side answers only after a change, so keep asking while the curve is shown.
    data.askFor(DataRequest::EqCurve);
}

void OrvanelTessalyMAudioProcessorEditor::showSmartOpsLook()
{
    setHeaderControlsEnabled(false);
    setLabelsDimmed(true);
    smartActionPanel.setVisible(true);
    darknessLayer.setVisible(true);
    display.plotLayers[learnedInputLayer].setVisible(false);
    learnedInputStale = true;
}

void OrvanelTessalyMAudioProcessorEditor::drawReferenceCurve()
{
    LearnController* learn = smartActionPanel.learnController;
    PlotLayer& layer = display.plotLayers[referenceLayer];
    if (! smartActionPanel.showReferenceOnMainDisplay || learn == nullptr || ! learn->hasReference())
    {
        layer.setVisible(false);
        return;
    }
    if (! smartActionPanel.referenceCurveChanged)
        return;
    smartActionPanel.referenceCurveChanged = false;
    learn->getReferenceCurve(referenceCurve.data());
    layer.setData(curveFrequencies.data(), referenceCurve.data(), kCurvePoints, 0, false);
    layer.setVisible(true);
}
} // namespace orv
