// The panel's refresh, once per frame of the window: file analysis, the learn state and its
// texts, which controls show and work, the range markers and the live and predicted curves.
// It compares before it sets, so a frame in which nothing changed repaints nothing.

#include "ui/smartops/SmartActionComponent.h"

#include <cmath>

#include "analysis/juce/LearnController.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
namespace
{
void setTextIfChanged(juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText(text, juce::dontSendNotification);
}

void setVisibleIfChanged(juce::Component& c, bool visible)
{
    if (c.isVisible() != visible)
        c.setVisible(visible);
}

void setEnabledIfChanged(juce::Component& c, bool enabled)
{
    if (c.isEnabled() != enabled)
        c.setEnabled(enabled);
}
} // namespace

// showLearnState calls this once the controller reports the analysis ended; outcome, file, failure
// and notice are all read before finishFileAnalysis(true) releases the analysis, so they describe
// the one that just ended.
void SmartActionComponent::finishFileAnalysis()
{
    LearnController& c = *learnController;
    const LearnController::FileAnalysisOutcome outcome = c.getFileAnalysisOutcome();
    // The file comes with the analysis: the panel that started it may have died with its window.
    analysedFile = c.getAnalysedAudioFile();
    // An empty name sends a completed analysis to the unnamed branch below instead of naming the
    // reference after a file.
    analysedFileName = analysedFile == juce::File() ? juce::String() : analysedFile.getFileNameWithoutExtension();
    const juce::String failure = c.getFileAnalysisFailure();
    const juce::String notice = c.getFileAnalysisNotice();
    c.finishFileAnalysis(true); // releases the ended analysis, whatever its outcome
    if (outcome == LearnController::FileAnalysisOutcome::completed)
    {
        // A file cut short is the reference now, as far as it goes; the user is told. It is not
        // cached: a cache would stand for the file from then on and the notice would not come
        // again, while the file may yet be copied whole.
        if (notice.isNotEmpty())
            warn(analysedFile == juce::File() ? notice : notice + "\n" + analysedFile.getFileName());
        if (analysedFileName.isNotEmpty())
        {
            // setReferenceName also shows the curve, stores the name in the operation settings and
            // calls saveStateAndRequestOperation.
            setReferenceName(analysedFileName);
            if (notice.isEmpty())
                writeAnalysisCache();
        }
        else
        {
            // A curve with no file to name it after: shown, but under no borrowed name.
            showReferenceCurve(true);
            forgetReferenceName();
            saveStateAndRequestOperation();
        }
        return;
    }
    // Only a failure warns; any other outcome that is not completed ends silently here.
    if (outcome == LearnController::FileAnalysisOutcome::failed)
    {
        // The controller's reason when it gave one, otherwise a generic text.
        const juce::String reason = failure.isNotEmpty() ? failure : juce::String("The analysis of the file failed.");
        warn(analysedFile == juce::File() ? reason : reason + "\n" + analysedFile.getFileName());
    }
    // Stopped or failed: the reference is what it was before; the plot drops the preview.
    if (c.hasReference())
        showReferenceCurve(true);
    else
        referenceLayer.setVisible(false);
}

// The order matters: the status step may finish a file analysis, which changes the reference and
// its name before the controls and curves are refreshed, and pollLearning runs only after the
// display has been brought up to date.
void SmartActionComponent::updateStatus()
{
    LearnController& c = *learnController;
    // A progress of -1 counts as no analysis; an ended analysis counts as not analysing, so that
    // showLearnState runs and finishes it in the same frame.
    const bool analysing = c.getFileAnalysisProgress() != -1 && ! c.hasFileAnalysisEnded();
    if (analysing)
        showFileAnalysisProgress();
    else
        showLearnState();

    // Operation controls work only with a learned, non-silent input and no file analysis in
    // progress; chosen means an operation is selected.
    const bool ready = c.hasLearnedInput() && ! learnedInputIsSilent() && ! analysing;
    const bool chosen = selectedOperation != -1;
    enableControls(ready, chosen);
    // highlightRange depends on the sliders' visibility, which showOperationControls sets, so it
    // must come after.
    const RangeColumns range = showOperationControls(ready, chosen);
    highlightRange(range);
    if (! analysing)
        refreshLiveCurves();
    refreshPredictedCurve();

    c.pollLearning(selectedOperation);
}

void SmartActionComponent::showFileAnalysisProgress()
{
    LearnController& c = *learnController;
    setTextIfChanged(statusLabel, "ANALYZING FILE");
    setButtonTextIfChanged(learnButton, "STOP");
    // Percent values 37 and 39 both give "Progress 35%", so from 0 to 100 the text, and with it
    // the preview curve, changes at most 21 times.
    const juce::String progress = SmartActionRules::progressText(c.getFileAnalysisProgress());
    if (detailLabel.getText() != progress)
    {
        detailLabel.setText(progress, juce::dontSendNotification);
        // The curve so far, once per step of the progress.
        if (c.getAnalysedCurve(referenceCurve.data()))
            showReferenceCurve(false);
    }
}

void SmartActionComponent::showLearnState()
{
    LearnController& c = *learnController;
    // An ended analysis is finished here, in the first frame it is seen outside the analysing
    // state.
    if (c.hasFileAnalysisEnded())
        finishFileAnalysis();

    const bool learned = c.hasLearnedInput();
    const bool learning = c.isLearning();
    juce::String caption, status, detail;
    // The branches are checked in order: silence of a learned input wins over everything, a
    // too-low input wins over low variance, and with a learned input and a selected operation,
    // status and detail are cleared to empty.
    if (learned && learnedInputIsSilent())
        caption = "LEARN", status = "NO AUDIO DETECTED", detail = "Maybe a routing problem?";
    else if (learned && selectedOperation != -1)
        caption = "RE-LEARN";
    else if (learned)
        caption = "RE-LEARN", status = "LEARNED", detail = "Ready for operation!";
    else if (learning && inputTooLowWhileLearning())
        caption = "STOP", status = "ANALYZING...", detail = "Warning: Input too low";
    else if (learning && c.isLowVariance())
        caption = "STOP", status = "ANALYZING...", detail = "Low variance detected";
    else if (learning)
        caption = "STOP", status = "ANALYZING...", detail = "Press \"Stop\" anytime";
    else
        caption = "LEARN", status = "READY TO LEARN", detail = "Press \"Learn\" to analyze incoming audio";
    setButtonTextIfChanged(learnButton, caption);
    setTextIfChanged(statusLabel, status);
    setTextIfChanged(detailLabel, detail);
}

void SmartActionComponent::enableControls(bool ready, bool chosen)
{
    LearnController& c = *learnController;
    // The learn-target button works only when other instances exist to pick from.
    setEnabledIfChanged(learnTargetButton, ! c.getOtherInstanceNames().isEmpty());

    setEnabledIfChanged(operationButton, ready);
    if (operationMarker.isEnabled() != ready)
    {
        operationMarker.setEnabled(ready);
        operationMarker.repaint();
    }
    setEnabledIfChanged(operationLabel, ready);

    // The label and marker switch together, keyed on the label's visibility alone.
    const bool showBands = ready && ! targetNames.isEmpty() && chosen;
    if (bandsLabel.isVisible() != showBands)
    {
        bandsLabel.setVisible(showBands);
        bandsMarker.setVisible(showBands);
    }

    // While the learn thread works, the plot dims and only CANCEL answers.
    const bool busy = c.isBusy();
    setVisibleIfChanged(spinner, busy);
    setEnabledIfChanged(fromMarker, ! busy);
    setEnabledIfChanged(toMarker, ! busy);
    const float alpha = busy ? kBusyPlotAlpha : 1.0f;
    if (plot.getAlpha() != alpha)
        plot.setAlpha(alpha);
    // Apply also needs an operation selected; Cancel needs only that the learn thread is idle.
    setEnabledIfChanged(applyButton, ! busy && chosen);
    setEnabledIfChanged(cancelButton, ! busy);
}

SmartActionComponent::RangeColumns SmartActionComponent::showOperationControls(bool ready, bool chosen)
{
    LearnController& c = *learnController;
    OperationControlMask mask;
    // Without a ready input and a chosen operation the controller is not asked, and every control
    // follows the mask as constructed.
    if (ready && chosen)
        c.getOperationControlMask(selectedOperation, mask);
    setVisibleIfChanged(fromLabel, mask[OperationRequest::lowestHz]);
    setVisibleIfChanged(toLabel, mask[OperationRequest::highestHz]);
    setVisibleIfChanged(rangeLabel, mask[OperationRequest::amount]);
    setVisibleIfChanged(fromSlider, mask[OperationRequest::lowestHz]);
    setVisibleIfChanged(toSlider, mask[OperationRequest::highestHz]);
    setVisibleIfChanged(amountSlider, mask[OperationRequest::amount]);
    setVisibleIfChanged(matchLoudnessButton, mask[OperationRequest::matchLoudness]);
    setVisibleIfChanged(fromMarker, mask[OperationRequest::lowestHz]);
    setVisibleIfChanged(toMarker, mask[OperationRequest::highestHz]);

    // The markers are placed from the knob values every frame, whether or not they are shown.
    const RangeColumns range = rangeColumns();
    placeRangeMarkers(range);

    for (int i = 0; i < targetToggles.size(); ++i)
    {
        juce::ToggleButton* toggle = targetToggles.getUnchecked(i);
        const int field = OperationRequest::firstBand + i;
        // The field check keeps toggles beyond the mask's fields disabled instead of reading past
        // it; the mask decides only whether a toggle works, while its visibility depends on the
        // selection and the learn state.
        setEnabledIfChanged(*toggle, field < OperationRequest::kFields && mask[field]);
        setVisibleIfChanged(*toggle,
                            chosen && ! learnedInputIsSilent() && ! inputTooLowWhileLearning() && ! c.isLearning());
    }

    // Saving is possible as soon as either curve exists.
    setEnabledIfChanged(saveReferenceButton, c.hasLearnedInput() || c.hasReference());
    return range;
}

SmartActionComponent::RangeColumns SmartActionComponent::rangeColumns() const
{
    // The plot's frequency axis is logarithmic between the layers' xMin and xMax.
    const double fromHz = fromFreqParameter.normalisedToValue(float(fromSlider.getValue()));
    const double toHz = toFreqParameter.normalisedToValue(float(toSlider.getValue()));
    RangeColumns range;
    range.width = float(referenceLayer.getWidth());
    const float logMin = std::log(referenceLayer.xMin) / kLn10;
    const float logMax = std::log(referenceLayer.xMax) / kLn10;
    // Any log base gives the same ratio; with xMin 20, xMax 20000 and a width of 600, 200 Hz maps
    // to (2.301 − 1.301) / 3 × 600 = column 200.
    auto columnOf = [&](double hz) { return (std::log(float(hz)) / kLn10 - logMin) / (logMax - logMin) * range.width; };
    range.from = columnOf(fromHz);
    range.to = columnOf(toHz);
    // Crossed means the lower knob sits above the upper one in Hz; the columns are still computed
    // as they are.
    range.crossed = fromHz > toHz;
    return range;
}

void SmartActionComponent::placeRangeMarkers(const RangeColumns& range)
{
    // Columns are truncated to whole pixels; crossed at 300 and 100, both markers go to column
    // 200.
    int xFrom = int(range.from), xTo = int(range.to);
    // Crossed knobs: both markers meet in the middle.
    if (range.crossed)
        xFrom = xTo = (xFrom + xTo) / 2;
    const int markerWidth = SmartActionRules::scaled(kRangeMarkerWidth, scale);
    fromMarker.setBounds(plot.getX() + xFrom - 1, plot.getY(), markerWidth, plot.getHeight());
    toMarker.setBounds(plot.getX() + xTo - 1, plot.getY(), markerWidth, plot.getHeight());
}

void SmartActionComponent::highlightRange(const RangeColumns& range)
{
    // The highlight follows the range only when some range slider is enabled and some is visible;
    // otherwise it spans the whole plot with the unmarked fade.
    const bool marked =
        (fromSlider.isEnabled() || toSlider.isEnabled()) && (fromSlider.isVisible() || toSlider.isVisible());
    const int left = marked ? int(range.from) : 0;
    // right is an inset from the right edge: with a width of 600 and to at 450 it is 150.
    const int right = marked ? int(range.width - range.to) : 0;
    const int t = marked ? kHighlightFade : SmartActionRules::scaled(kUnmarkedHighlightFade, scale);
    const std::pair<PlotLayer*, juce::uint32> highlights[] = { { &inputLayer, kInputColour },
                                                               { &referenceLayer, kReferenceColour },
                                                               { &operationLayer, kResultColour } };
    for (const auto& [layer, colour] : highlights)
    {
        layer->highlightOn = true;
        layer->highlightColour = juce::Colour(colour);
        if (layer->highlightStart == left && layer->highlightEndInset == right && layer->highlightFadeIn == t
            && layer->highlightFadeOut == t)
            continue;
        layer->highlightStart = left;
        layer->highlightEndInset = right;
        // A range narrower than both fades shares its width between them.
        const int free = layer->getWidth() - left - right - 2 * t;
        // With layer width 600, left 200, right 300 and t 80, free is −60 and each fade gets 80 −
        // 30 = 50, together filling the 100-pixel range; with free ≥ 0 each fade is t, and it
        // never goes below 0.
        const int used = juce::jmax(0, t + juce::jmin(free, 0) / 2);
        layer->highlightFadeIn = used;
        layer->highlightFadeOut = used;
        layer->repaintAllHighlight = true;
        layer->rebuild();
    }
}

void SmartActionComponent::refreshLiveCurves()
{
    LearnController& c = *learnController;
    // Outside learning only the spectrum is hidden; the input layer keeps its last curve.
    if (! c.isLearning())
    {
        setVisibleIfChanged(spectrumLayer, false);
        return;
    }
    // Each layer is updated only when the controller delivers data this frame; otherwise it keeps
    // the previous frame's.
    if (c.getDisplaySpectrum(displaySpectrum.data()))
    {
        spectrumLayer.setData(displayFrequencies.data(), displaySpectrum.data(), int(displaySpectrum.size()), 0, false);
        spectrumLayer.setVisible(true);
    }
    if (c.getLiveCurve(inputCurve.data()))
    {
        inputLayer.setData(curveFrequencies.data(), inputCurve.data(), int(inputCurve.size()), 0, false);
        inputLayer.setVisible(true);
    }
}

void SmartActionComponent::refreshPredictedCurve()
{
    // The predicted result of a reference operation.
    LearnController& c = *learnController;
    if (! c.operationUsesReference(selectedOperation))
    {
        setVisibleIfChanged(operationLayer, false);
        return;
    }
    // When no prediction is delivered, the layer keeps its last curve and visibility.
    if (c.getLearnedInputWithEq(selectedOperation, operationCurve.data()))
    {
        operationLayer.setData(curveFrequencies.data(), operationCurve.data(), int(operationCurve.size()), 0, false);
        operationLayer.setVisible(true);
    }
}
} // namespace orv
