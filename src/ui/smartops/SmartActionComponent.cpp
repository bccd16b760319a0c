/*
 * Builds the smart operations panel. The constructor uses one table of child components, each with
 * its look-and-feel, its initial visibility and its placement. Looks are set first, then the setUp
 * functions configure the children, and then the children are added in table order, which is their
 * stacking order. Curve buffers are sized from the learn controller once and refilled in place. On
 * every construction the panel shows again the curves and operation settings that the controller
 * kept. Button clicks, finished knob drags and menu choices all come back through buttonClicked,
 * sliderDragEnded and the static menuItemChosen, which finds the panel again from a component
 * pointer and dispatches on ranges of item ids.
 */
#include "ui/smartops/SmartActionComponent.h"

#include "BinaryData.h"
#include "analysis/juce/LearnController.h"
#include "analysis/juce/Mpg123AudioFormat.h"
#include "params/ParamController.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
// This is static, so it outlives each panel and is shared by all of them. The constructor seeds it
// with the user's home directory only while its path is still empty.
juce::File SmartActionComponent::lastBrowseDirectory;

namespace
{
// Both accents are slightly desaturated when statics are initialised. setUpButtons gives each of
// them to its buttons as both the normal and the on colour.
const juce::Colour kLearnColour = juce::Colour(0xff3061a3u).withMultipliedSaturation(0.98f);
const juce::Colour kApplyColour = juce::Colour(0xffb91c57u).withMultipliedSaturation(0.98f);

// Returns zero when there is no controller, so openingState can still be built in the initialiser
// list, which runs before the assertion in the body.
int parameterCount(ParamController* controller)
{
    return controller != nullptr ? controller->getManager().getNumParameters() : 0;
}

// The cog and the floppy disk of the icon font.
const juce::String kCogGlyph = juce::String::charToString(juce::juce_wchar(0xf085));
const juce::String kSaveGlyph = juce::String::charToString(juce::juce_wchar(0xf0c7));
} // namespace

SmartActionComponent::SmartActionComponent(LearnController* learn, ParamController* controller)
    : fromFreqParameter("fromFreq", "fromFreq", 0, {}, ParamFlags::sampleRateDependent, 10.0, 10000.0, 10.0),
      toFreqParameter("toFreq", "toFreq", 0, {}, ParamFlags::sampleRateDependent, 500.0, 40000.0, 40000.0),
      amountParameter("amount", "amount", "%", 1, {}, 0, -100.0, 100.0, 30.0),
      paramController(controller),
      learnController(learn),
      openingState(parameterCount(controller))
{
    // From here on both controllers are dereferenced without checks, in sizeCurveBuffers,
    // showStoredCurves and restoreFromSettings among others.
    jassert(learnController != nullptr && paramController != nullptr);

    if (lastBrowseDirectory.getFullPathName().isEmpty())
        lastBrowseDirectory = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    fromFreqParameter.setDefaultSnapPoints();
    toFreqParameter.setDefaultSnapPoints();
    amountParameter.setSnapSpec(":::5");
    audioFormatManager.registerBasicFormats();
    // The mpg123-backed format is registered after the basic formats, and the false argument keeps
    // it from becoming the manager's default format.
    audioFormatManager.registerFormat(new Mpg123AudioFormat(), false);

    setOpaque(true);
    setLookAndFeel(&panelLookAndFeel);

    setUpPlotLayers();
    createTargetToggles();
    // The table is built once and walked twice. Looks are given before the setUp calls, and the
    // children are added after them, each in table order.
    const std::vector<PanelChild> children = panelChildren();
    for (const PanelChild& child : children)
        if (child.look != nullptr)
            child.component->setLookAndFeel(child.look);
    setUpButtons();
    setUpKnobs();
    setUpLabels();
    setUpMarkers();
    // Hidden children are still added, so they can be made visible later without being re-added.
    // Each child added later draws over the ones added before it.
    for (const PanelChild& child : children)
    {
        if (child.shown)
            addAndMakeVisible(child.component);
        else
            addChildComponent(child.component);
    }
    // The status lines stand in the middle of the plot, where the curves run: they lie under
    // the curves, which they would otherwise hide.
    statusLabel.toBehind(&plot);
    detailLabel.toBehind(&plot);

    // This must come before showStoredCurves, because showReferenceCurve writes into
    // referenceCurve through data() and needs the buffer already sized.
    sizeCurveBuffers();
    showStoredCurves();
    restoreFromSettings();
    // Leaves no child holding keyboard focus once construction is done.
    unfocusAllComponents();
}

void SmartActionComponent::showStoredCurves()
{
    // What the learn controller kept from an earlier visit of the panel.
    if (learnController->hasLearnedInput() && ! learnedInputIsSilent())
        refreshLearnedCurve();
    else
        inputLayer.setVisible(false);
    // The reference layer stays hidden, as setUpPlotLayers left it, unless the controller has a
    // reference.
    if (learnController->hasReference())
        showReferenceCurve(true);
}

std::vector<SmartActionComponent::PanelChild> SmartActionComponent::panelChildren()
{
    using E = Edge;
    // Stacking order: the artwork lies over the buttons and knobs (its holes show them) and
    // under the plot, the texts and the markers.
    std::vector<PanelChild> children = {
        { &learnButton, &panelLookAndFeel, true, { 145.5f, 186.5f, 181.5f, 31.5f, E::top } },
        { &learnTargetButton, &symbolLookAndFeel, true, { 326.5f, 186.5f, 40.5f, 31.5f, E::top } },
        { &applyButton, &panelLookAndFeel, true, { 228.5f, 45.5f, 140.5f, 31.5f, E::bottom } },
        { &cancelButton, &panelLookAndFeel, true, { 146.5f, 45.5f, 79.5f, 31.5f, E::bottom } },
        { &referenceButton, &glasButtonLookAndFeel, true, { 145.5f, 227.5f, 198.5f, 23.5f, E::top } },
        { &saveReferenceButton, &symbolLookAndFeel, true, { 343.5f, 225.5f, 23.5f, 23.5f, E::top } },
        { &operationButton, &glasButtonLookAndFeel, true, { 145.5f, 281.5f, 222.5f, 23.5f, E::top } },
    };
    // The target toggles follow the seven fixed entries and have empty placements. They stack
    // above those entries and below everything in rest.
    for (juce::ToggleButton* toggle : targetToggles)
        children.push_back({ toggle, &verticalCheckboxLookAndFeel, true, {} });
    const PanelChild rest[] = {
        { &matchLoudnessButton, &panelLookAndFeel, true, { 147.5f, 435.5f, 200.5f, 23.5f, E::top } },
        { &fromSlider, &smallRotarySliderLookAndFeel, false, { 146.5f, 349.5f, 51.5f, 75.5f, E::top } },
        { &toSlider, &smallRotarySliderLookAndFeel, false, { 211.5f, 349.5f, 51.5f, 75.5f, E::top } },
        { &amountSlider, &bigRotarySliderLookAndFeel, false, { 297.5f, 332.5f, 70.5f, 93.5f, E::top } },
        { &backgroundImage, nullptr, true, { 7.0f, 3.0f, 368.0f, 178.0f, E::top } },
        { &plot, nullptr, true, { 20.0f, 15.0f, 340.0f, 152.0f, E::top } },
        { &fromMarker, nullptr, false, {} },
        { &toMarker, nullptr, false, {} },
        { &statusLabel, &nakedBigLookAndFeel, true, { 14.0f, 70.0f, 360.0f, 30.0f, E::top } },
        { &detailLabel, &nakedLookAndFeel, true, { 14.0f, 88.0f, 360.0f, 30.0f, E::top } },
        { &inputLabel, &nakedLookAndFeel, true, { 36.5f, 192.5f, 80.5f, 20.5f, E::top } },
        { &referenceLabel, &nakedLookAndFeel, true, { 36.5f, 228.5f, 80.5f, 20.5f, E::top } },
        { &operationLabel, &nakedLookAndFeel, true, { 36.5f, 282.5f, 80.5f, 20.5f, E::top } },
        { &bandsLabel, &nakedLookAndFeel, false, {} },
        { &rangeLabel, &nakedLookAndFeel, false, { 297.5f, 311.5f, 70.5f, 20.5f, E::top } },
        { &fromLabel, &nakedLookAndFeel, false, { 146.5f, 328.5f, 51.5f, 20.5f, E::top } },
        { &toLabel, &nakedLookAndFeel, false, { 211.5f, 328.5f, 51.5f, 20.5f, E::top } },
        { &inputMarker, nullptr, true, {} },
        { &referenceMarker, nullptr, true, {} },
        { &operationMarker, nullptr, true, {} },
        { &bandsMarker, nullptr, false, {} },
        { &spinner, nullptr, false, {} },
    };
    // The final order is: the seven buttons, then the toggles, then rest. For example, plot
    // follows backgroundImage and so draws over it, and the markers come after the labels.
    children.insert(children.end(), std::begin(rest), std::end(rest));
    return children;
}

void SmartActionComponent::setUpPlotLayers()
{
    // All four layers share one setup of axes and display modes. Only the spectrum layer is
    // filled.
    for (PlotLayer* layer : { &spectrumLayer, &inputLayer, &referenceLayer, &operationLayer })
    {
        const bool fill = layer == &spectrumLayer;
        // The layer is cleared only when its fill flag actually flips.
        if (layer->fill != fill)
        {
            layer->fill = fill;
            layer->clear(false);
        }
        if (fill)
            layer->fillColour = juce::Colour(0x0cffffffu);
        layer->setRanges(-60.0f, 60.0f, 9.0f, 44000.0f);
        layer->setMirrored(true);
        layer->setYOffset(-20.0f);
        layer->setInverted(false);
        layer->slopeMode = 4;
        layer->interpolate = true;
    }
    // The reference layer starts hidden, and showReferenceCurve is what makes it visible.
    referenceLayer.setVisible(false);

    plot.addLayer(&spectrumLayer);
    plot.addLayer(&referenceLayer);
    plot.addLayer(&inputLayer);
    plot.addLayer(&operationLayer);
    plot.setOpaque(false);
    // The plot lies above the artwork and the status lines, so it passes every click through to
    // what lies beneath it.
    plot.setInterceptsMouseClicks(false, false);
}

void SmartActionComponent::createTargetToggles()
{
    // One per named target; the empty names only make gaps.
    targetNames = learnController->getTargetNames();
    // Empty names are skipped, so a toggle's index can differ from its name's index in
    // targetNames. For example, names {A, "", B} give two toggles, and B's toggle is index 1.
    // restoreFromSettings keys stored states by this toggle index.
    for (const juce::String& name : targetNames)
    {
        if (name.isEmpty())
            continue;
        auto* toggle = new juce::ToggleButton(name);
        toggle->addListener(this);
        toggle->setRepaintsOnMouseActivity(true);
        toggle->setToggleState(learnController->isTargetEnabledByDefault(name), juce::dontSendNotification);
        targetToggles.add(toggle);
    }
}

void SmartActionComponent::setUpButtons()
{
    struct ButtonRow
    {
        juce::Button* button;
        juce::String text;
        juce::Colour colour; // transparent: the look's own
        bool repaintsOnMouse;
    };
    const ButtonRow rows[] = {
        { &learnButton, "LEARN", kLearnColour, true }, { &learnTargetButton, kCogGlyph, kLearnColour, true },
        { &applyButton, "APPLY", kApplyColour, true }, { &cancelButton, "CANCEL", {}, true },
        { &referenceButton, "None", {}, false },       { &saveReferenceButton, kSaveGlyph, {}, true },
        { &operationButton, "None", {}, false },       { &matchLoudnessButton, "Match Loudness", {}, false },
    };
    for (const ButtonRow& row : rows)
    {
        row.button->setButtonText(row.text);
        // A default-constructed colour is transparent, so rows given {} keep the colours of their
        // look. The others get the same colour whether toggled or not.
        if (! row.colour.isTransparent())
        {
            row.button->setColour(juce::TextButton::buttonColourId, row.colour);
            row.button->setColour(juce::TextButton::buttonOnColourId, row.colour);
        }
        // Every row's button reports its clicks to buttonClicked.
        row.button->addListener(this);
        row.button->setRepaintsOnMouseActivity(row.repaintsOnMouse);
    }
    // The two learn buttons also get this panel as their right-click listener. The cast selects
    // LearnButton's addListener overload rather than the one inherited from juce::Button.
    for (LearnButton* b : { &learnButton, &learnTargetButton })
        b->addListener(static_cast<LearnButton::Listener*>(this));
    saveReferenceButton.setEnabled(false);
}

void SmartActionComponent::setUpKnobs()
{
    struct KnobRow
    {
        BetterSlider* knob;
        Parameter* parameter;
        int ticks;
        float mark; // the ruler's default mark; negative for none
    };
    const KnobRow rows[] = { { &fromSlider, &fromFreqParameter, 36, -1.0f },
                             { &toSlider, &toFreqParameter, 36, -1.0f },
                             { &amountSlider, &amountParameter, 42, 0.5f } };
    for (const KnobRow& k : rows)
    {
        k.knob->addListener(this);
        k.knob->setParameter(k.parameter, 0);
        k.knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        // The start position is the parameter's normalised value, clamped into the normalised span
        // of its restricted range.
        double lo = k.parameter->valueToNormalised(k.parameter->getRestrictedMin());
        double hi = k.parameter->valueToNormalised(k.parameter->getRestrictedMax());
        // jlimit needs its lower bound first, so the two ends are swapped when the parameter's
        // flags mark it inverted.
        if ((k.parameter->getFlags() & ParamFlags::inverted) != 0)
            std::swap(lo, hi);
        const double position = juce::jlimit(lo, hi, double(k.parameter->getNormalisedValue()));
        // The panel was added as a listener above, so notification is suppressed here to keep
        // setup from reaching the panel's slider callbacks.
        k.knob->setValue(k.knob->snapValue(position, juce::Slider::notDragging), juce::dontSendNotification);
        k.knob->addAndMakeVisible(k.knob->ruler);
        k.knob->ruler.colourMode = 0;
        k.knob->ruler.divisions = k.ticks;
        // A mark of zero or below leaves the ruler's own default. Of the three rows, only the
        // amount knob sets one (0.5).
        if (k.mark > 0.0f)
            k.knob->ruler.defaultMark = k.mark;
        k.knob->ruler.repaint();
    }
}

void SmartActionComponent::setUpLabels()
{
    statusLabel.setJustificationType(juce::Justification::centred);
    detailLabel.setJustificationType(juce::Justification::centred);
    const std::pair<juce::Label*, const char*> captions[] = {
        { &inputLabel, "INPUT" }, { &referenceLabel, "REFERENCE" }, { &operationLabel, "OPERATION" },
        { &bandsLabel, "BANDS" }, { &rangeLabel, "RANGE" },         { &fromLabel, "FROM" },
        { &toLabel, "TO" }
    };
    for (const auto& [label, text] : captions)
    {
        label->setText(text, juce::dontSendNotification);
        // The row captions sit at the left, the knobs' captions centred over them.
        const bool rowCaption =
            label == &inputLabel || label == &referenceLabel || label == &operationLabel || label == &bandsLabel;
        label->setJustificationType(rowCaption ? juce::Justification::centredLeft : juce::Justification::centred);
    }
}

void SmartActionComponent::setUpMarkers()
{
    // The panel's artwork is loaded from embedded binary data through the image cache.
    backgroundImage.setImage(
        juce::ImageCache::getFromMemory(BinaryData::smartPanel_png, BinaryData::smartPanel_pngSize));
    fromMarker.setDashIndex(1);
    inputMarker.setMarkerColour(juce::Colour(kInputColour));
    referenceMarker.setMarkerColour(juce::Colour(kReferenceColour));
    operationMarker.setMarkerColour(juce::Colour(kResultColour));
    bandsMarker.setMarkerColour(juce::Colour(kResultColour));
    spinner.setSpinnerColour(juce::Colour(kResultColour));
}

void SmartActionComponent::sizeCurveBuffers()
{
    // Sized once, refilled in place by every refresh.
    displayFrequencies.assign(size_t(juce::jmax(0, learnController->getDisplayPointCount())), 0.0);
    displaySpectrum.assign(displayFrequencies.size(), 0.0);
    // The controller writes through data(), so each array must already have its size before it is
    // filled.
    learnController->getDisplayFrequencies(displayFrequencies.data());
    const size_t points = size_t(juce::jmax(0, learnController->getCurvePointCount()));
    curveFrequencies.assign(points, 0.0);
    inputCurve.assign(points, 0.0);
    referenceCurve.assign(points, 0.0);
    operationCurve.assign(points, 0.0);
    // The input, reference and operation curves all use curveFrequencies as their x values, as
    // showReferenceCurve passes them.
    learnController->getCurveFrequencies(curveFrequencies.data());
}

SmartActionComponent::~SmartActionComponent()
{
    // Members such as panelLookAndFeel are destroyed only after this body runs. Every child and
    // the panel itself must therefore drop their looks first, so that no component points at a
    // look that is gone. The loop walks from the last child down.
    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent(i)->setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void SmartActionComponent::restoreFromSettings()
{
    const juce::StringPairArray& settings = learnController->getOperationSettings();
    auto present = [&settings](const char* key) { return settings.containsKey(key); };

    // A stored name without a reference behind it would name nothing.
    setButtonTextIfChanged(referenceButton, present("reference_name") && learnController->hasReference()
                                                ? settings["reference_name"]
                                                : juce::String("None"));

    // A missing key gives -1. The range check below turns -1, or any index past the end of
    // operationNames, into "None".
    selectedOperation =
        present("selectedOperation") ? SmartActionRules::parseLenientInt(settings["selectedOperation"]) : -1;
    operationNames = learnController->getOperationNames();
    operationButton.setButtonText(juce::isPositiveAndBelow(selectedOperation, operationNames.size())
                                      ? operationNames[selectedOperation]
                                      : juce::String("None"));

    // A missing knob key falls back to the parameter's default, which is in value units.
    // setKnobValue then normalises it.
    auto stored = [&](const char* key, const Parameter& parameter) {
        return present(key) ? SmartActionRules::parseStoredNumber(settings[key]) : parameter.getDefault();
    };
    // The knobs notify their listeners asynchronously. The toggles below are set without
    // notification, so restoring never reaches buttonClicked and never requests an operation.
    setKnobValue(fromSlider, fromFreqParameter, stored("OP_PARAM_LOWEST_FREQ", fromFreqParameter),
                 juce::sendNotificationAsync);
    setKnobValue(toSlider, toFreqParameter, stored("OP_PARAM_HIGHEST_FREQ", toFreqParameter),
                 juce::sendNotificationAsync);
    setKnobValue(amountSlider, amountParameter, stored("OP_PARAM_AMOUNT", amountParameter),
                 juce::sendNotificationAsync);

    matchLoudnessButton.setToggleState(present("OP_PARAM_MATCH_LOUDNESS")
                                           && SmartActionRules::parseLenientInt(settings["OP_PARAM_MATCH_LOUDNESS"])
                                                  != 0,
                                       juce::dontSendNotification);

    // States are keyed by toggle index, so the third toggle reads OP_PARAM_TARGET_2. Without a
    // stored key, the controller's default for the toggle's name applies.
    for (int k = 0; k < targetToggles.size(); ++k)
    {
        juce::ToggleButton* toggle = targetToggles.getUnchecked(k);
        const juce::String key = "OP_PARAM_TARGET_" + juce::String(k);
        const bool on = settings.containsKey(key) ? SmartActionRules::parseLenientInt(settings[key]) != 0
                                                  : learnController->isTargetEnabledByDefault(toggle->getButtonText());
        toggle->setToggleState(on, juce::dontSendNotification);
    }
}

bool SmartActionComponent::learnedInputIsSilent() const { return learnController->isInputTooLow(); }

bool SmartActionComponent::inputTooLowWhileLearning() const { return learnController->isNoAudio(); }

// Maps the knob's normalised position back to its parameter's value, passing the position through
// float on the way. Any knob other than from and to is treated as the amount knob.
double SmartActionComponent::knobValue(const juce::Slider& knob) const
{
    const float position = float(knob.getValue());
    if (&knob == &fromSlider)
        return fromFreqParameter.normalisedToValue(position);
    if (&knob == &toSlider)
        return toFreqParameter.normalisedToValue(position);
    return amountParameter.normalisedToValue(position);
}

// This is the inverse of knobValue. The value is normalised and then snapped with notDragging, as
// setUpKnobs does for the start positions.
void SmartActionComponent::setKnobValue(BetterSlider& knob, const Parameter& parameter, double value,
                                        juce::NotificationType notification)
{
    const double position = double(parameter.valueToNormalised(value));
    knob.setValue(knob.snapValue(position, juce::Slider::notDragging), notification);
}

void SmartActionComponent::setButtonTextIfChanged(juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText(text);
        button.repaint();
    }
}

// With fromController false, the curve already held in referenceCurve is drawn again. With true,
// it is first refilled from the controller. In both cases, x comes from curveFrequencies, and the
// count comes from referenceCurve's size.
void SmartActionComponent::showReferenceCurve(bool fromController)
{
    if (fromController)
        learnController->getReferenceCurve(referenceCurve.data());
    referenceLayer.setData(curveFrequencies.data(), referenceCurve.data(), int(referenceCurve.size()), 0, false);
    referenceLayer.setVisible(true);
    referenceCurveChanged = true;
}

// The menu is shown asynchronously, and its chosen item arrives later in menuItemChosen with this
// panel passed as the component.
void SmartActionComponent::showMenu(juce::PopupMenu menu, juce::Component& target, int minimumWidth)
{
    menu.setLookAndFeel(&panelLookAndFeel);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(&target)
                             .withItemThatMustBeVisible(0)
                             .withMinimumWidth(minimumWidth)
                             .withMaximumNumColumns(0)
                             .withStandardItemHeight(SmartActionRules::scaled(24.5f, scale));
    menu.showMenuAsync(options,
                       juce::ModalCallbackFunction::forComponent(menuItemChosen, static_cast<juce::Component*>(this)));
}

void SmartActionComponent::menuItemChosen(int result, juce::Component* component)
{
    // A null component, or one that is not a panel, fails the cast and ends the call here.
    auto* panel = dynamic_cast<SmartActionComponent*>(component);
    if (panel == nullptr)
        return;
    // Item ids are grouped into ranges. Each of the instance, history, operation and learn-target
    // groups spans 1000 ids from its first item, so firstOperationItem + 3 goes to
    // chooseOperation. A result that matches no group only reaches resized().
    if (result == fromFileItem || result == useLearnedInputItem || result == pinkNoiseItem
        || result == referenceAsLearnedItem || result == showOnMainDisplayItem
        || (result >= firstInstanceItem && result < firstInstanceItem + 1000)
        || (result >= firstHistoryItem && result < firstHistoryItem + 1000))
        panel->chooseReferenceAction(result);
    else if ((result >= firstOperationItem && result < firstOperationItem + 1000) || result == noOperationItem)
        panel->chooseOperation(result);
    else if (result == saveLearnedCurveItem || result == saveReferenceItem || result == cachePreferenceItem)
        panel->chooseSaveAction(result);
    else if (result >= learnAllItem && result < learnAllItem + 1000)
        panel->chooseLearnTarget(result);
    // Runs after every choice, and also when no branch ran, so the layout follows whatever the
    // choice changed.
    panel->resized();
}

void SmartActionComponent::buttonClicked(juce::Button* button)
{
    if (button == &learnButton)
        learnClicked(learnButton.clickModifiers);
    else if (button == &learnTargetButton)
    {
        // The learn-target menu takes the reference button's width rather than the much narrower
        // width of the cog button.
        showMenu(buildLearnTargetMenu(), learnTargetButton, referenceButton.getWidth());
        repaint();
    }
    else if (button == &referenceButton)
        showMenu(buildReferenceMenu(), referenceButton, referenceButton.getWidth());
    else if (button == &saveReferenceButton)
        showMenu(buildSaveMenu(), referenceButton, referenceButton.getWidth());
    else if (button == &operationButton)
        showMenu(buildOperationMenu(), operationButton, operationButton.getWidth());
    else if (button == &applyButton)
    {
        // The listeners close the panel: nothing below may touch it any more.
        applyOperation();
        return;
    }
    else if (button == &cancelButton)
    {
        cancelOperation();
        return;
    }
    else if (button == &matchLoudnessButton)
        saveStateAndRequestOperation();

    // Target toggles are matched by pointer. A click on one saves the state and requests the
    // operation again, as the loudness button does.
    for (juce::ToggleButton* toggle : targetToggles)
        if (button == toggle)
            saveStateAndRequestOperation();
}

void SmartActionComponent::sliderDragEnded(juce::Slider* slider)
{
    // Only the end of a drag on one of the three knobs saves the state and requests an operation,
    // once per drag.
    if (slider == &fromSlider || slider == &toSlider || slider == &amountSlider)
        saveStateAndRequestOperation();
}

void SmartActionComponent::warn(const juce::String& message)
{
    PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "ORV Tessaly M", message,
                                                nullptr, {});
}
} // namespace orv
