#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "analysis/OperationRequest.h"
#include "params/FrequencyParameter.h"
#include "params/Parameter.h"
#include "params/PresetRecord.h"
#include "ui/controls/BetterSlider.h"
#include "ui/controls/PlotLayer.h"
#include "ui/smartops/LearnButton.h"
#include "ui/smartops/SmartActionBigRotarySliderLF.h"
#include "ui/smartops/SmartActionDisplayMarker.h"
#include "ui/smartops/SmartActionGlasButtonLF.h"
#include "ui/smartops/SmartActionLF.h"
#include "ui/smartops/SmartActionMarker.h"
#include "ui/smartops/SmartActionNakedBigLF.h"
#include "ui/smartops/SmartActionNakedLF.h"
#include "ui/smartops/SmartActionSmallRotarySliderLF.h"
#include "ui/smartops/SmartActionSymbolLF.h"
#include "ui/smartops/SmartActionVerticalCheckboxLF.h"
#include "ui/smartops/Spinner.h"

namespace orv
{
class LearnController;
class ParamController;

// The smart operations panel shown at the window's left edge while smart operations run: learn
// the input, pick a reference, choose an operation with its range, amount and target bands,
// hear the result at once, then APPLY it as one undo step or CANCEL back to the opening state.
// The product window owns one, gives it its bounds and scale, refreshes it every frame through
// updateStatus and hears back through the listener once the user applied or cancelled.
//
// The panel keeps its choices in the learn controller's operation settings, which outlive the
// window. Everything here runs on the message thread.
class SmartActionComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::KeyListener,
                             public LearnButton::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void smartActionPanelClosed(SmartActionComponent* panel) = 0;
    };

    // Menu results; the ranges tell the four menus apart.
    enum MenuResult
    {
        fromFileItem = 2,
        useLearnedInputItem = 3,
        pinkNoiseItem = 4,
        referenceAsLearnedItem = 5,
        showOnMainDisplayItem = 7,
        firstInstanceItem = 1000,
        firstHistoryItem = 2000,
        firstOperationItem = 5000,
        noOperationItem = 6000,
        saveLearnedCurveItem = 7001,
        saveReferenceItem = 7002,
        cachePreferenceItem = 7003,
        learnAllItem = 8000,
        learnThisInstanceItem = 8001,
        firstLearnTargetItem = 8002
    };

    SmartActionComponent(LearnController* learnController, ParamController* paramController);
    ~SmartActionComponent() override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    using juce::Component::keyPressed;

    // The UI scale (1.0, 1.25 or 1.5); the owner lays the panel out again afterwards.
    void setScale(float newScale);
    float getScale() const { return scale; }

    // Writes the panel's choices into the learn controller's settings and, when an operation is
    // chosen and has what it needs, posts it to the learn thread.
    void saveStateAndRequestOperation();
    // Puts the opening state back, records undo again and tells the listeners. Also the answer
    // to a click on the darkened window.
    void cancelOperation();
    // APPLY: keeps the previewed result as one undo step and tells the listeners.
    void applyOperation();
    // The learned input on the plot and the FROM and TO knobs at its range.
    void refreshLearnedCurve();
    // One frame of the panel's refresh, from the window's periodic refresh.
    void updateStatus();

    // The menus as shown; each result goes to menuItemChosen.
    juce::PopupMenu buildLearnTargetMenu();
    juce::PopupMenu buildReferenceMenu();
    juce::PopupMenu buildSaveMenu();
    juce::PopupMenu buildOperationMenu();
    // The result handler of every panel menu; does nothing once the panel is gone.
    static void menuItemChosen(int result, juce::Component* component);

    // A reference-curve file, or an audio file (its fresh cache, else an analysis). False after
    // a failure message.
    bool loadReferenceOrAudioFile(const juce::File& file);
    // Shows the controller's reference on the plot under this name.
    void setReferenceName(const juce::String& name);
    // Puts the file first in the recent references and cleans the list.
    void addToReferenceHistory(const juce::File& file);

    // juce::Slider::Listener
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider* slider) override;
    // juce::Button::Listener
    void buttonClicked(juce::Button* button) override;
    // juce::ComboBox::Listener
    void comboBoxChanged(juce::ComboBox*) override {}
    // juce::KeyListener: the panel swallows every key it is given.
    bool keyPressed(const juce::KeyPress&, juce::Component*) override { return true; }
    // LearnButton::Listener: a right click does nothing.
    void learnButtonRightClicked(LearnButton*) override {}

    // Children, in stacking order of construction.
    juce::OwnedArray<juce::ToggleButton> targetToggles;
    juce::StringArray targetNames;
    juce::ToggleButton matchLoudnessButton;
    LearnButton learnButton, learnTargetButton;
    juce::TextButton applyButton, cancelButton, referenceButton, saveReferenceButton, operationButton;
    BetterSlider fromSlider{ {} }, toSlider{ {} }, amountSlider{ {} };
    juce::Label inputLabel, referenceLabel, operationLabel, fromLabel, toLabel, rangeLabel, bandsLabel, statusLabel,
        detailLabel;
    SmartActionMarker inputMarker, referenceMarker, operationMarker, bandsMarker;
    juce::ImageComponent backgroundImage;
    Spinner spinner;

    int selectedOperation = -1;
    juce::StringArray operationNames;
    juce::StringArray otherInstanceNames;
    juce::Array<juce::File> referenceHistory;

    PlotLayer spectrumLayer, inputLayer, referenceLayer, operationLayer;
    Plot plot;
    SmartActionDisplayMarker fromMarker, toMarker;

    // Curve buffers, sized once at construction and refilled in place.
    std::vector<double> displayFrequencies, displaySpectrum;
    std::vector<double> curveFrequencies, inputCurve, referenceCurve, operationCurve;

    SmartActionLF panelLookAndFeel;
    SmartActionSymbolLF symbolLookAndFeel;
    SmartActionVerticalCheckboxLF verticalCheckboxLookAndFeel;
    SmartActionGlasButtonLF glasButtonLookAndFeel;
    SmartActionNakedLF nakedLookAndFeel;
    SmartActionNakedBigLF nakedBigLookAndFeel;
    SmartActionBigRotarySliderLF bigRotarySliderLookAndFeel;
    SmartActionSmallRotarySliderLF smallRotarySliderLookAndFeel;

    // The knobs' own parameters: never part of the processor's state.
    FrequencyParameter fromFreqParameter;
    FrequencyParameter toFreqParameter;
    Parameter amountParameter;

    ParamController* paramController = nullptr;
    juce::Array<Listener*> listeners;
    float scale = 1.0f;
    LearnController* learnController = nullptr;
    juce::AudioFormatManager audioFormatManager;
    juce::String analysedFileName;
    juce::File analysedFile;
    // The parameter values when the panel was opened; cancel restores them.
    PresetRecord openingState;
    juce::StringArray learnTargetInstances;
    bool learnAllInstances = false;
    // The reference is also drawn on the window's display.
    bool showReferenceOnMainDisplay = false;
    // Set whenever a reference curve was put on the plot; the window clears it after copying.
    bool referenceCurveChanged = false;
    // Advanced each time the panel closes (APPLY or CANCEL). The window only hides the panel,
    // so a file dialog still open from an earlier visit answers to a live panel: its result
    // counts only in the visit that opened it.
    juce::uint32 sessionCount = 0;

    // Where the panel's file dialogs open, shared by every panel of the process.
    static juce::File lastBrowseDirectory;

    // The frequency (FROM, TO) or percent (amount) a knob stands at.
    double knobValue(const juce::Slider& knob) const;
    // Sets a knob to a value of its parameter, as the framework's snapping leaves it.
    void setKnobValue(BetterSlider& knob, const Parameter& parameter, double value,
                      juce::NotificationType notification);
    // The request the current controls give for the selected operation.
    OperationRequest buildRequest() const;

private:
    // The curves' colours, repeated by their markers and their highlighted ranges.
    static constexpr juce::uint32 kInputColour = 0xff0099ffu;
    static constexpr juce::uint32 kReferenceColour = 0xff999999u;
    static constexpr juce::uint32 kResultColour = 0xffcc0066u;

    // Where a child's place is measured from: below the title (top), up from the panel's
    // bottom edge (bottom), or nowhere: resized or the refresh work it out from other children
    // and the chosen operation.
    enum class Edge
    {
        none,
        top,
        bottom
    };
    // A place in the panel's design at scale 1.0; y is the distance from its edge.
    struct Place
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        Edge edge = Edge::none;
    };
    // One child of the panel: its look (null: the panel's), whether it shows from the start or
    // only once the refresh finds it applies, and its place.
    struct PanelChild
    {
        juce::Component* component;
        juce::LookAndFeel* look;
        bool shown;
        Place place;
    };
    // Every child, in stacking order.
    std::vector<PanelChild> panelChildren();
    void setUpPlotLayers();
    void createTargetToggles();
    void setUpButtons();
    void setUpKnobs();
    void setUpLabels();
    void setUpMarkers();
    void sizeCurveBuffers();
    void showStoredCurves();
    void styleCurves();

    // The steps of one frame's refresh (updateStatus), in their order.
    static constexpr float kLn10 = 2.3025851f;
    static constexpr float kBusyPlotAlpha = 0.5f;
    static constexpr float kRangeMarkerWidth = 2.5f; // at scale 1.0
    // The highlighted range's fades, in pixels: fixed over a chosen range, scaled otherwise.
    static constexpr int kHighlightFade = 16;
    static constexpr float kUnmarkedHighlightFade = 16.5f;
    // The FROM and TO knobs as columns of the plot's curves.
    struct RangeColumns
    {
        float from = 0.0f, to = 0.0f, width = 0.0f;
        bool crossed = false; // FROM above TO
    };
    void showFileAnalysisProgress();
    void showLearnState();
    void enableControls(bool ready, bool chosen);
    RangeColumns showOperationControls(bool ready, bool chosen);
    RangeColumns rangeColumns() const;
    void placeRangeMarkers(const RangeColumns& range);
    void highlightRange(const RangeColumns& range);
    void refreshLiveCurves();
    void refreshPredictedCurve();

    // The learn controller's two quiet-input flags: a learned input that stayed below the level
    // of audio (unusable), and the warning while learning that the input is too low. The
    // controller keeps the first as its "input too low" flag and the second as "no audio".
    bool learnedInputIsSilent() const;
    bool inputTooLowWhileLearning() const;

    void restoreFromSettings();
    void showMenu(juce::PopupMenu menu, juce::Component& target, int minimumWidth);
    void tellListenersClosed();
    void setButtonTextIfChanged(juce::Button& button, const juce::String& text);
    void showReferenceCurve(bool fromController);
    void forgetReferenceName();

    // Learning.
    void learnClicked(const juce::ModifierKeys& modifiers);
    void chooseLearnTarget(int result);

    // Operations.
    void chooseOperation(int result);

    // References.
    void chooseReferenceAction(int result);
    void chooseSaveAction(int result);
    void openReferenceFile();
    void saveCurveToFile(bool learnedCurve);
    void loadRecentReference(int index);
    void finishFileAnalysis();
    void writeAnalysisCache();
    void warn(const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SmartActionComponent)
};
} // namespace orv
