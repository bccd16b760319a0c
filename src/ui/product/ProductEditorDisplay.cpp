// The display of the equaliser curves and the analyser: what it draws each frame, its scales and
// menus, the gestures on it and its help regions.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

#include "analysis/juce/DataChannelIds.h"
#include "analysis/juce/LearnController.h"
#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"

namespace orv
{
namespace
{
// Rows of each response entry: rows 0 and 1 are the two curves, row 2 is the width offset drawn
// around both, and rows 3 and 4 only feed the automatic EQ span.
constexpr int kResponseRows = 5;
// The frequency span shared by the analyser spectra, the reference curve and the learned input. It
// is set at start-up and again whenever the analyser scale changes.
constexpr float kAnalyserLowHz = 10.0f;
constexpr float kAnalyserHighHz = 44000.0f;
// The side spectrum is drawn 6 dB up, so the width band shows how close the sides come to the
// whole signal.
constexpr double kSideLiftDb = 6.0;

// A layer that has nothing to show: hidden, forgotten, and held so that its next data is taken
// even when equal to what it last drew.
void hideAndClear(PlotLayer& layer)
{
    layer.hold = true;
    layer.setVisible(false);
    layer.clear(false);
}

// Compares point by point with exact equality. One differing point keeps both rows, and a NaN
// always counts as a difference because NaN never equals itself.
bool sameRows(const double* a, const double* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Any numeric var type is read as a number, and a bool reads as 0 or 1. Strings, arrays, objects
// and void read as 0 dB instead of failing.
double numberOrZero(const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? (double) v : 0.0;
}

// The automatic span of the EQ scale: 9 dB while the largest response stays under 8 dB, else 18.
double automaticSpan(double largestDb)
{
    // Worked values: largest 7.9 gives q = 8.9 / 9 + 1 = 1.99, which truncates to n = 1 and a 9 dB
    // span. Largest 8 gives q = 2 and 18 dB. Largest 30 gives q = 4.4, which is capped at 3; then
    // 9 * 3 = 27 is clamped back to 18.
    const float q = (float) (largestDb + 1.0) / 9.0f + 1.0f;
    // A non-finite answer must not reach the integer conversion.
    const int n = std::isfinite(q) ? (int) std::min(q, 3.0f) : 2;
    // The input is a largest absolute value, so n is at least 1. With the clamp, only 9 or 18 can
    // come out, and a non-finite input lands on 18.
    return (double) juce::jlimit(9, 18, 9 * n);
}
} // namespace

const std::array<double, OrvanelTessalyMAudioProcessorEditor::kResponsePoints>&
OrvanelTessalyMAudioProcessorEditor::displayResponseFrequencies()
{
    // Built on the first call and shared by every editor. It holds forty points per decade from 10
    // Hz: k = 0 gives 10 Hz, k = 40 gives 100 Hz and k = 80 gives 1 kHz.
    static const auto table = [] {
        std::array<double, kResponsePoints> f{};
        for (int k = 0; k < kResponsePoints; ++k)
            f[(size_t) k] = 10.0 * std::pow(10.0, k / 40.0);
        return f;
    }();
    return table;
}

// Starts at the 48 dB analyser floor. followDisplayParameters later moves the floor and the
// layers' ranges together when the analyser scale flag is raised.
void OrvanelTessalyMAudioProcessorEditor::setUpDisplay()
{
    // The analyser spectra, the reference curve and the learned input with the EQ applied share
    // one +-48 dB scale over the audible range and a bit beyond.
    display.background.analyzerFloor = -48.0;
    display.background.repaint();
    for (int layer : { analyserBandA, analyserBandB, analyserBase, referenceLayer, learnedInputLayer })
        display.plotLayers[layer].setRanges(-48.0f, 48.0f, kAnalyserLowHz, kAnalyserHighHz);
    display.addListener(this);
}

// The display and its background both take the new scale before the relayout. Every plot layer is
// cleared as well, so each one takes fresh data at the new size.
void OrvanelTessalyMAudioProcessorEditor::scaleDisplay(float s)
{
    display.scale = s;
    display.repaint();
    display.background.scale = display.scale;
    display.background.repaint();
    display.resized();
    for (auto* layer : display.plot.layers)
        layer->clear(false);
}

void OrvanelTessalyMAudioProcessorEditor::showAnalyser(DataInterface& data, bool shown, bool analyserChanged)
{
    // Drawing also makes the analyser layers visible again. Hiding touches only the three analyser
    // layers and leaves their data until the next clear.
    if (shown)
    {
        drawAnalyser(data, analyserChanged);
        return;
    }
    for (int layer : { analyserBandA, analyserBandB, analyserBase })
        display.plotLayers[layer].setVisible(false);
}

void OrvanelTessalyMAudioProcessorEditor::hideLearnedInput()
{
    display.plotLayers[learnedInputLayer].setVisible(false);
    // It may be learned again or cleared meanwhile: copied afresh when it shows again.
    learnedInputStale = true;
}

// Called from refreshControls. Each branch runs only on a frame whose parameter flag is raised,
// and changes records what the caller must redraw or rescale.
void OrvanelTessalyMAudioProcessorEditor::followDisplayParameters(FrameChanges& changes)
{
    using namespace EqParam;
    if (changedThisFrame(bypassParam))
    {
        const bool bypassed = parameterAt(bypassParam).getBoolValue();
        display.bypassFlag = bypassed;
        // Every layer dims with bypass, curves and analyser alike.
        for (auto* layer : display.plot.layers)
            layer->setDimmed(bypassed);
    }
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
        // The background repaints only when the on state flips. A switch between input and output
        // (both nonzero) leaves it alone but still marks the analyser as changed.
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
        // Choice 0 gives -48 to +48 dB. Any other choice gives -96 to +96 dB, for the background
        // floor and all five analyser and reference layers alike.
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
}

void OrvanelTessalyMAudioProcessorEditor::showAnalyserActive(bool analyserShown)
{
    // The stereo choice means nothing without an analyser to show it.
    dimWhen(analyzerStereoLabel, ! analyserShown);
    dimWhen(analyzerStereoCombo, ! analyserShown);
}

// Decides when the shown state follows the parameter. If the host switches it at time t, the flag
// is raised, t is stored and a wait starts; a later frame takes the change once kHostDisplayHoldMs
// has passed since the last host change. A user change is taken on the same frame, and a parameter
// that returns to the shown state simply ends the wait.
bool OrvanelTessalyMAudioProcessorEditor::followDisplaySwitch()
{
    const bool changed = changedThisFrame(EqParam::showFreqMagnitudeParam);
    const bool byHost = changed && displaySwitchedByHost;
    const bool wanted = parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue();
    const double now = millisecondsNow();
    if (byHost)
        hostDisplayChangeMs = now;

    // Each change the host makes starts the wait again, so a switch the host keeps automating
    // leaves the window's size alone until the automation lets it rest.
    bool take = false;
    if (wanted == displayShown)
        hostDisplayChangeWaiting = false;
    else if (changed && ! byHost)
        take = true;
    else
    {
        hostDisplayChangeWaiting = true;
        take = now - hostDisplayChangeMs >= kHostDisplayHoldMs;
    }

    // A relayout is also asked for on any user change, even one that needs no new state, and on
    // the very first call, which settles the window's initial layout.
    const bool relayout = take || (changed && ! byHost) || ! displaySettled;
    displaySettled = true;
    if (take)
    {
        displayShown = wanted;
        hostDisplayChangeWaiting = false;
    }
    return relayout;
}

double OrvanelTessalyMAudioProcessorEditor::millisecondsNow() const { return juce::Time::getMillisecondCounterHiRes(); }

// The button follows the parameter, which can differ from displayShown while a host change waits.
// Only rows placed with the display change visibility, and the relayout keeps the current scale.
void OrvanelTessalyMAudioProcessorEditor::showDisplay(bool curvesShown)
{
    displayButton.setToggleState(parameterAt(EqParam::showFreqMagnitudeParam).getBoolValue(),
                                 juce::dontSendNotification);
    displayVisibilityChanged = true;
    ProductControl::forEach([this, curvesShown](const ProductControl& row, int band) {
        if (row.place.withDisplay)
            row.control(*this, band).setVisible(curvesShown);
    });
    // Lays the window out again at its new height.
    setGuiScale(guiScale);
}

// Only a ready reply is read. A missing or non-array reply leaves the previous response in place,
// while a ready array replaces all of it, with zeros for the points it lacks.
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
    // Transposed from one entry per point into one row per curve, so each row is the contiguous
    // series the plot layers take.
    for (int i = 0; i < kResponsePoints; ++i)
        for (int j = 0; j < kResponseRows; ++j)
            eqResponse[(size_t) j][(size_t) i] = received[i][j];
}

void OrvanelTessalyMAudioProcessorEditor::drawEqualiserCurves(DataInterface& data)
{
    const int scaleChoice = parameterAt(EqParam::displayScaleParam).getIntValue();
    // Choices 1 to 4 pick a fixed span through the clamp, so choice 3 gives 9 dB and any value
    // above 4 gives 18. Choice 0 is automatic and keeps the previous span while no response is
    // ready.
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
        // The width offset widens each curve on the side of its sign. With a = 3 and c = -2, upper
        // is 3 and lower is 1; with c = +2, upper is 5 and lower is 3.
        const bool up = c[(size_t) i] > 0.0;
        upperA[i] = up ? a[(size_t) i] + c[(size_t) i] : a[(size_t) i];
        lowerA[i] = up ? a[(size_t) i] : a[(size_t) i] + c[(size_t) i];
        upperB[i] = up ? b[(size_t) i] + c[(size_t) i] : b[(size_t) i];
        lowerB[i] = up ? b[(size_t) i] : b[(size_t) i] + c[(size_t) i];
    }

    // Both curves get data every frame. Curve B is then hidden and held whenever it matches A
    // point for point.
    display.plotLayers[curveA].setData(f.data(), a.data(), kResponsePoints, 0, false);
    display.plotLayers[curveB].setData(f.data(), b.data(), kResponsePoints, 0, false);
    // One curve is enough when both channels answer the same.
    if (sameRows(a.data(), b.data(), kResponsePoints))
        hideAndClear(display.plotLayers[curveB]);

    // A zero offset everywhere makes upper equal lower, so the band is hidden instead of drawn as
    // a strip of no height.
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

// The stereo mode chooses the layers: mode 0 or mono input shows only the plain spectrum, mode 2
// draws balance, and any other mode draws width. A reply that is not ready or fails to copy
// returns early and leaves the layers as they were last drawn.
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
    // The reply packs both spectra end to end: the first kDisplayPoints values are s1 and the rest
    // are s2.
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
        // Example: s1 = -10 and s2 = -16 give low = -16. Band A spans -10 down to -16, band B
        // collapses onto -16, and the base follows the quieter channel.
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
        // Example: s1 = -20 and s2 = -30 become s2 = -24 after the lift, so low is -24 and high is
        // -20. Band A spans the gap and band B lies flat on s1; sides lifted above the whole
        // signal swap those roles.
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

// Asks for the mono, bypass and source reports on every call. Analyser and response data are asked
// for only when they will be drawn, and the mode test mirrors drawAnalyser, with mono input always
// taking the plain spectrum.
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
    // A fresh copy is fetched only after the curve was hidden or marked stale. The fetch also asks
    // the audio side for the matching EQ curve.
    if (learnedInputStale)
        fetchLearnedInputForDisplay();

    double eqCurve[kCurvePoints] = {};
    if (data.isReady(DataRequest::EqCurve) && data.copyReplyDoubles(DataRequest::EqCurve, eqCurve, kCurvePoints))
    {
        // Each point is the learned input plus the EQ curve at the same point, both on the
        // curveFrequencies grid.
        double sums[kCurvePoints];
        for (int i = 0; i < kCurvePoints; ++i)
            sums[i] = learnedInputCurve[(size_t) i] + eqCurve[i];
        layer.setData(curveFrequencies.data(), sums, kCurvePoints, 0, false);
        layer.setVisible(true);
    }
    // The audio side answers only after a change, so keep asking while the curve is shown.
    data.askFor(DataRequest::EqCurve);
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
    // The curve is copied only when the panel flags a change, and the flag is cleared here.
    // Between changes the layer keeps its data and its visibility.
    if (! smartActionPanel.referenceCurveChanged)
        return;
    smartActionPanel.referenceCurveChanged = false;
    learn->getReferenceCurve(referenceCurve.data());
    layer.setData(curveFrequencies.data(), referenceCurve.data(), kCurvePoints, 0, false);
    layer.setVisible(true);
}

void OrvanelTessalyMAudioProcessorEditor::displayScaleClicked(FrequencyMagnitudeDisplay*)
{
    auto& p = parameterAt(EqParam::displayScaleParam);
    // A click steps through every choice and wraps around. With a highest value of 4, a click at 4
    // goes to 0.
    writeParameterValue(EqParam::displayScaleParam, (p.getIntValue() + 1) % (p.getIntMax() + 1));
}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleClicked(FrequencyMagnitudeDisplay*)
{
    auto& p = parameterAt(EqParam::analyzerScaleParam);
    writeParameterValue(EqParam::analyzerScaleParam, (p.getIntValue() + 1) % (p.getIntMax() + 1));
}

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildScaleMenu(int paramIndex)
{
    auto& p = parameterAt(paramIndex);
    const int current = p.getIntValue();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeelContextMenu);
    for (int v = p.getIntMin(); v <= p.getIntMax(); ++v)
        menu.addItem(v + 1, p.valueToText(v), true, v == current);
    return menu;
}

void OrvanelTessalyMAudioProcessorEditor::displayScaleMenuRequested(FrequencyMagnitudeDisplay*,
                                                                    const juce::MouseEvent& e)
{
    const int current = parameterAt(EqParam::displayScaleParam).getIntValue();
    const auto at = e.getScreenPosition();
    // The menu opens at the pointer and keeps the current choice scrolled into view. The choice
    // arrives later through the static callback.
    buildScaleMenu(EqParam::displayScaleParam)
        .showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({ at.x, at.y, 1, 1 })
                           .withItemThatMustBeVisible(current + 1),
                       juce::ModalCallbackFunction::forComponent(&onDisplayScaleMenuResult, this));
}

void OrvanelTessalyMAudioProcessorEditor::analyzerScaleMenuRequested(FrequencyMagnitudeDisplay*,
                                                                     const juce::MouseEvent& e)
{
    const int current = parameterAt(EqParam::analyzerScaleParam).getIntValue();
    const auto at = e.getScreenPosition();
    buildScaleMenu(EqParam::analyzerScaleParam)
        .showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({ at.x, at.y, 1, 1 })
                           .withItemThatMustBeVisible(current + 1),
                       juce::ModalCallbackFunction::forComponent(&onAnalyzerScaleMenuResult, this));
}

void OrvanelTessalyMAudioProcessorEditor::onDisplayScaleMenuResult(int result,
                                                                   OrvanelTessalyMAudioProcessorEditor* editor)
{
    // forComponent passes a null editor if the window was deleted before the menu closed. Result 0
    // means the menu was dismissed, and either case writes nothing.
    if (editor != nullptr && result >= 1)
        editor->writeParameterValue(EqParam::displayScaleParam, result - 1);
}

void OrvanelTessalyMAudioProcessorEditor::onAnalyzerScaleMenuResult(int result,
                                                                    OrvanelTessalyMAudioProcessorEditor* editor)
{
    if (editor != nullptr && result >= 1)
        editor->writeParameterValue(EqParam::analyzerScaleParam, result - 1);
}

juce::PopupMenu OrvanelTessalyMAudioProcessorEditor::buildDisplayMenu()
{
    const int source = parameterAt(EqParam::analyzerSourceParam).getIntValue();
    const int stereo = parameterAt(EqParam::analyzerStereoMode).getIntValue();
    const int analyzerRange = parameterAt(EqParam::analyzerScaleParam).getIntValue();
    const int eqRange = parameterAt(EqParam::displayScaleParam).getIntValue();

    juce::PopupMenu menu;
    menu.addSectionHeader("Analyzer");

    juce::PopupMenu sourceMenu;
    sourceMenu.addItem(kMenuAnalyzerSourceIn, "Input", true, source == 1);
    sourceMenu.addItem(kMenuAnalyzerSourceOut, "Output", true, source == 2);
    sourceMenu.addItem(kMenuAnalyzerSourceOff, "Off", true, source == 0);
    menu.addSubMenu("Source", sourceMenu);

    juce::PopupMenu stereoMenu;
    stereoMenu.addItem(kMenuAnalyzerStereoWidth, "Width", true, stereo == 1);
    stereoMenu.addItem(kMenuAnalyzerStereoBalance, "Balance", true, stereo == 2);
    stereoMenu.addItem(kMenuAnalyzerStereoOff, "Off", true, stereo == 0);
    menu.addSubMenu("Stereo", stereoMenu);

    juce::PopupMenu analyzerRangeMenu;
    analyzerRangeMenu.addItem(kMenuAnalyzerRange48, "48 dB", true, analyzerRange == 0);
    analyzerRangeMenu.addItem(kMenuAnalyzerRange96, "96 dB", true, analyzerRange == 1);
    menu.addSubMenu("Range", analyzerRangeMenu);

    menu.addSeparator();
    menu.addSectionHeader("EQ Filter Magnitude");
    juce::PopupMenu eqRangeMenu;
    const char* const eqRangeTexts[] = { "Auto", "+- 2 dB", "+- 4 dB", "+- 9 dB", "+- 18 dB" };
    // Ids run upward from kMenuEqRangeAuto in value order, and menuItemChosen subtracts that base
    // to get the value back.
    for (int v = 0; v < 5; ++v)
        eqRangeMenu.addItem(kMenuEqRangeAuto + v, eqRangeTexts[v], true, eqRange == v);
    menu.addSubMenu("Range", eqRangeMenu);

    menu.addSeparator();
    menu.addItem(kMenuReferenceCurve, "Show Smart Ops Reference Curve", true,
                 smartActionPanel.showReferenceOnMainDisplay);
    menu.addSeparator();
    return menu;
}

void OrvanelTessalyMAudioProcessorEditor::displayMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent& e)
{
    auto menu = buildDisplayMenu();
    showContextMenu(e, menu);
}

void OrvanelTessalyMAudioProcessorEditor::menuItemChosen(int id)
{
    OrvanelEditor::menuItemChosen(id);
    // Ids below 1001 belong to the base editor's menus. Each later thousand is one submenu, and
    // the value written is the id minus that submenu's base id. The ids must therefore run in the
    // order of the parameter's values, as the ticks in buildDisplayMenu assume.
    if (id < 1001)
        return;
    if (id < 2000)
        writeParameterValue(EqParam::analyzerSourceParam, id - kMenuAnalyzerSourceOff);
    else if (id < 3000)
        writeParameterValue(EqParam::analyzerStereoMode, id - kMenuAnalyzerStereoOff);
    else if (id < 4000)
        writeParameterValue(EqParam::analyzerScaleParam, id - kMenuAnalyzerRange48);
    else if (id < 5000)
        writeParameterValue(EqParam::displayScaleParam, id - kMenuEqRangeAuto);
    else if (id < 6000)
        toggleReferenceOnDisplay();
}

void OrvanelTessalyMAudioProcessorEditor::toggleReferenceOnDisplay()
{
    auto& panel = smartActionPanel;
    panel.showReferenceOnMainDisplay = ! panel.showReferenceOnMainDisplay;
    // Switching on flags the reference curve as changed, so drawReferenceCurve copies it on the
    // next frame, and the learned input is fetched at once.
    if (! panel.showReferenceOnMainDisplay)
    {
        // The learned input is drawn against the reference and goes with it.
        display.plotLayers[referenceLayer].setVisible(false);
        display.plotLayers[learnedInputLayer].setVisible(false);
        learnedInputStale = true;
        return;
    }
    panel.referenceCurveChanged = true;
    fetchLearnedInputForDisplay();
}

void OrvanelTessalyMAudioProcessorEditor::fetchLearnedInputForDisplay()
{
    auto* learn = smartActionPanel.learnController;
    // With no learned input or too low an input, nothing is copied and learnedInputStale stays as
    // it was.
    if (learn == nullptr || ! learn->hasLearnedInput() || learn->isInputTooLow())
        return;
    learn->getLearnedInputCurve(learnedInputCurve.data());
    learnedInputStale = false;
    // The learned input is drawn with the equaliser applied: ask for the matching curve.
    productProcessor.sendCommand(DataCommand::RequestEqCurve, juce::var());
}

void OrvanelTessalyMAudioProcessorEditor::mouseDown(const juce::MouseEvent& e)
{
    // The pointer position in the editor's own coordinates, the same space that boundsInWindow and
    // the scaled clean-up area use.
    const auto at = e.getEventRelativeTo(this).getPosition();

    // A hidden display keeps its old bounds, where the band controls now stand.
    if (display.isVisible() && parameterAt(EqParam::analyzerSourceParam).getBoolValue()
        && boundsInWindow(display).contains(at))
        productProcessor.sendCommand(DataCommand::ResetLearnStatistics, juce::var());

    // The alt-click clean-up area is given in unscaled pixels and scaled here. It counts only
    // while the display is shown.
    const int top = scaledPixels(280.0);
    const juce::Rectangle<int> cleanUpArea(scaledPixels(400.0), top, scaledPixels(100.0), scaledPixels(50.0));
    if (juce::ModifierKeys::currentModifiers.isAltDown() && displayShown && cleanUpArea.contains(at))
        cleanUpUnusedBands();

    // The base editor still receives every press, after both checks.
    OrvanelEditor::mouseDown(e);
}

void OrvanelTessalyMAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent& e,
                                                         const juce::MouseWheelDetails& wheel)
{
    const auto at = e.getEventRelativeTo(this).getPosition();
    const auto area = boundsInWindow(display);
    // Scales of a hidden display are not the user's to step; its old bounds now hold the bands.
    if (! display.isVisible() || ! area.contains(at) || wheel.deltaY == 0.0f)
        return;
    // isReversed flips the direction, so forward always means one step up the parameter's values,
    // whichever way the wheel is set.
    const bool forward = (wheel.deltaY > 0.0f) != wheel.isReversed;

    // The first 40 scaled pixels of the display step the EQ scale; the rest of the display steps
    // the analyser scale.
    const bool leftStrip = at.x - area.getX() < juce::jmax(0, scaledPixels(40.0));
    const int index = leftStrip ? (int) EqParam::displayScaleParam : (int) EqParam::analyzerScaleParam;
    auto& p = parameterAt(index);
    const int v = p.getIntValue();
    // The wheel never lands on the automatic EQ scale: only a click or the menu chooses it.
    const int lowest = leftStrip ? 1 : 0;
    // Steps stop at the ends instead of wrapping. EQ scale 1 scrolled back stays at 1, and the
    // automatic 0 scrolled forward goes to 1 and never comes back by wheel.
    int next = v;
    if (forward && v + 1 <= (int) p.getMax())
        next = v + 1;
    else if (! forward && v - 1 >= lowest)
        next = v - 1;
    if (next != v)
        writeParameterValue(index, next);
}

void OrvanelTessalyMAudioProcessorEditor::addDisplayHelpRegions(DynamicHelpOverlay& overlay)
{
    // The display's regions follow the button, which shows what the window shows now.
    if (! displayButton.getToggleState())
        return;
    const auto area = [this](juce::Component& c) { return boundsInWindow(c); };
    // Each combo region grows by 4 scaled pixels on every side, and its width and height are kept
    // from going negative.
    const int grow = scaledPixels(4.0);
    const auto grown = [grow](juce::Rectangle<int> r) {
        return juce::Rectangle<int>(r.getX() - grow, r.getY() - grow, juce::jmax(0, r.getWidth() + 2 * grow),
                                    juce::jmax(0, r.getHeight() + 2 * grow));
    };
    // Added before the plot so they win where they overlap its right edge.
    overlay.addHelpRegion(grown(area(analyzerSourceCombo)), "analyzer", kTipRight, 0);
    overlay.addHelpRegion(grown(area(analyzerStereoCombo)), "analyzerStereo", kTipRight, 0);

    // The display splits into a left ruler strip, a right ruler strip starting 70 scaled pixels
    // below the top, and the plot between the two strips.
    const auto d = area(display);
    const int ruler = scaledPixels(30.0);
    const int rightTop = scaledPixels(70.0);
    overlay.addHelpRegion({ d.getX(), d.getY(), ruler, d.getHeight() }, "leftRuler", kTipLeft, 0);
    overlay.addHelpRegion({ d.getRight() - ruler, d.getY() + rightTop, ruler, juce::jmax(0, d.getHeight() - rightTop) },
                          "rightRuler", kTipRight, 0);
    overlay.addHelpRegion({ d.getX() + ruler, d.getY(), juce::jmax(0, d.getWidth() - 2 * ruler), d.getHeight() },
                          "display", kTipBelow, -1);
}
} // namespace orv
