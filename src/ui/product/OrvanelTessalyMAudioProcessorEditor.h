#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "ui/controls/BetterSlider.h"
#include "ui/controls/ComboSlider.h"
#include "ui/controls/ContextComboButton.h"
#include "ui/controls/DarknessLayer.h"
#include "ui/controls/EditorLabels.h"
#include "ui/controls/FrequencyMagnitudeDisplay.h"
#include "ui/controls/XYSlider.h"
#include "ui/product/ControlAttachment.h"
#include "ui/product/ProductControl.h"
#include "ui/product/ProductLayout.h"
#include "ui/frame/OrvanelEditor.h"
#include "ui/lookandfeel/LookAndFeelCustom.h"
#include "ui/lookandfeel/LookAndFeelNakedButton.h"
#include "ui/lookandfeel/LookAndFeelNakedCombo.h"
#include "ui/lookandfeel/LookAndFeelTextNakedSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSliderGlow.h"
#include "ui/smartops/SmartActionComponent.h"

namespace orv
{
// The equaliser's window: the six band strips, the filter, saturation and output sections, the
// display of the curves and the analyser, the window's own header controls and the smart
// operations panel, below the frame's header.
class OrvanelTessalyMAudioProcessorEditor : public OrvanelEditor,
                                            public XYSlider::Listener,
                                            public FrequencyMagnitudeDisplay::Listener,
                                            public SmartActionComponent::Listener,
                                            public ContextComboButton::RCListener
{
public:
    static constexpr int kBands = 6;
    static constexpr int kResponsePoints = OrvanelTessalyMAudioProcessor::kResponsePoints;
    static constexpr int kDisplayPoints = OrvanelTemplateLearnController::kDisplayPoints;
    static constexpr int kCurvePoints = OrvanelTemplateLearnController::kCurvePoints;

    // smartOpsOpen: the processor's flag that says the smart operations panel is open; it lives
    // as long as the processor, so the panel stays open across a closed window.
    OrvanelTessalyMAudioProcessorEditor(OrvanelTessalyMAudioProcessor& processor, uint8_t* smartOpsOpen);
    ~OrvanelTessalyMAudioProcessorEditor() override;

    // juce::Component
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // OrvanelEditor
    void timerTick() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void actionListenerCallback(const juce::String& action) override;
    void setGuiScale(float scale) override;
    void loadScaledImages() override;
    void updateControlAppearance() override;
    void menuItemChosen(int id) override;
    void collectHelpRegions(DynamicHelpOverlay& overlay) override;

    // Listeners of the stereo pads, the display, the panel and the context buttons.
    void xySliderValueChanged(XYSlider* slider) override;
    void xySliderDragStarted(XYSlider*) override {}
    void xySliderDragEnded(XYSlider*) override {}
    void contextButtonRightClicked(ContextComboButton* button) override;
    void displayScaleClicked(FrequencyMagnitudeDisplay* display) override;
    void displayScaleMenuRequested(FrequencyMagnitudeDisplay* display, const juce::MouseEvent& e) override;
    void analyzerScaleClicked(FrequencyMagnitudeDisplay* display) override;
    void analyzerScaleMenuRequested(FrequencyMagnitudeDisplay* display, const juce::MouseEvent& e) override;
    void displayMenuRequested(FrequencyMagnitudeDisplay* display, const juce::MouseEvent& e) override;
    void smartActionPanelClosed(SmartActionComponent* panel) override;

    // The 147 frequencies the audio side answers the display's EQ response on: 40 a decade
    // from 10 Hz.
    static const std::array<double, kResponsePoints>& displayResponseFrequencies();

    OrvanelTessalyMAudioProcessor& getProductProcessor() { return productProcessor; }
    bool isSmartOpsOpen() const { return smartOpsOpenFlag != nullptr && *smartOpsOpenFlag != 0; }

    // ---- Members, in construction order. Public for the window's tests and help regions. ----
    OrvanelTessalyMAudioProcessor& productProcessor;

    LookAndFeelCustom lookAndFeelCustom;
    LookAndFeelTextSlider lookAndFeelTextSlider;
    LookAndFeelTextSliderGlow lookAndFeelTextSliderGlow;
    LookAndFeelNakedButton lookAndFeelNakedButton;
    LookAndFeelNakedCombo lookAndFeelNakedCombo;
    LookAndFeelTextNakedSlider lookAndFeelTextNakedSlider;

    bool lastSmartOpsOpen = false;
    std::array<double, kCurvePoints> curveFrequencies{};
    std::array<double, kCurvePoints> learnedInputCurve{};
    // Set while the learned input is off the display: it may have been learned again or cleared
    // meanwhile, so it is copied afresh before it is shown again.
    bool learnedInputStale = true;
    std::array<double, kCurvePoints> referenceCurve{};
    bool monoInput = false;
    bool processingBypassed = false;
    int32_t activeAnalyzerSource = 0;
    std::array<std::array<double, kResponsePoints>, 5> eqResponse{};
    std::array<double, kDisplayPoints> analyzerFrequencies{};
    bool displayRefreshPending = false;
    bool displayVisibilityChanged = false;
    // Whether the window's shape shows the display now. A change made in the window (or by
    // anything inside the plug-in) reshapes the window in its next frame; a change the host
    // wrote only once the value has held for kHostDisplayHoldMs. A host automating the switch
    // would otherwise have the window resize several times a second, and a host that closes
    // the window meanwhile can be left with a resize it handles after the window is gone.
    bool displayShown = false;
    // Set while a value the host wrote waits to hold; hostDisplayChangeMs is when the last
    // frame saw the host change it.
    bool hostDisplayChangeWaiting = false;
    double hostDisplayChangeMs = 0.0;
    // This frame's change of the switch came from the host (read with the change itself).
    bool displaySwitchedByHost = false;
    // The first frame lays the display's controls out whatever the switch did.
    bool displaySettled = false;
    static constexpr double kHostDisplayHoldMs = 300.0;

    FrequencyMagnitudeDisplay display;

    std::array<BetterSlider, kBands> bandGainSlider{ BetterSlider("bandGain1"), BetterSlider("bandGain2"),
                                                     BetterSlider("bandGain3"), BetterSlider("bandGain4"),
                                                     BetterSlider("bandGain5"), BetterSlider("bandGain6") };
    std::array<BetterSlider, kBands> bandFreqSlider{ BetterSlider("bandFreq1"), BetterSlider("bandFreq2"),
                                                     BetterSlider("bandFreq3"), BetterSlider("bandFreq4"),
                                                     BetterSlider("bandFreq5"), BetterSlider("bandFreq6") };
    std::array<BetterSlider, kBands> bandWidthSlider{ BetterSlider("bandWidth1"), BetterSlider("bandWidth2"),
                                                      BetterSlider("bandWidth3"), BetterSlider("bandWidth4"),
                                                      BetterSlider("bandWidth5"), BetterSlider("bandWidth6") };
    std::array<BetterSlider, kBands> bandBalanceSlider{ BetterSlider("bandBalance1"), BetterSlider("bandBalance2"),
                                                        BetterSlider("bandBalance3"), BetterSlider("bandBalance4"),
                                                        BetterSlider("bandBalance5"), BetterSlider("bandBalance6") };
    std::array<ComboSlider, kBands> bandQCombo;
    std::array<juce::ImageButton, kBands> bandShelfButton;
    std::array<juce::ImageButton, kBands> bandBellButton;
    std::array<juce::ToggleButton, kBands> bandOnButton;
    std::array<StereoControl, kBands> bandStereoPad;

    juce::ToggleButton hpOnButton;
    BetterSlider hpFreqSlider{ "hpFreq" };
    ComboSlider hpSlopeCombo;
    juce::ToggleButton ellipticalButton;
    BetterSlider ellipticalFreqSlider{ "ellipticalFreq" };
    juce::ToggleButton lpOnButton;
    BetterSlider lpFreqSlider{ "lpFreq" };
    ComboSlider lpSlopeCombo;
    juce::ToggleButton centerFilterOnButton;
    BetterSlider centerFilterAmountSlider{ "centerFilterAmount" };
    ComboSlider centerFilterTypeCombo;

    ContextComboButton lfSatButton;
    BetterSlider lfSatAmountSlider{ "lfSatAmount" };
    ContextComboButton lfExciterButton;
    BetterSlider lfExciterAmountSlider{ "lfExciterAmount" };
    BetterSlider lfExciterFreqSlider{ "lfExciterFreq" };
    ContextComboButton hfSatButton;
    BetterSlider hfSatAmountSlider{ "hfSatAmount" };
    ContextComboButton hfExciterButton;
    BetterSlider hfExciterAmountSlider{ "hfExciterAmount" };
    BetterSlider hfExciterFreqSlider{ "hfExciterFreq" };

    BetterSlider eqRangeSlider{ "eqRange" };
    juce::ToggleButton bypassButton, eqGainButton;
    BetterSlider outGainSlider{ "outGain" };
    BetterSlider outWidthSlider{ "outWidth" };
    BetterSlider outBalanceSlider{ "outBalance" };
    StereoControl outputStereoPad;
    ComboSlider channelModeCombo;
    juce::ToggleButton qualityButton, smartOpsButton, flatButton, displayButton;
    juce::Label analyzerSourceLabel;
    ComboSlider analyzerSourceCombo;
    juce::Label analyzerStereoLabel;
    ComboSlider analyzerStereoCombo;
    EditorLabels editorLabels;
    SmartActionComponent smartActionPanel;
    uint8_t* smartOpsOpenFlag = nullptr;
    juce::Component contentComponent;
    DarknessLayer darknessLayer;

    // What the window's buttons, combo boxes and pads write, one per table row and band; the
    // handlers find their sender here.
    std::vector<ControlAttachment> attachments;
    const ControlAttachment* attachmentOf(const juce::Component* control) const;

protected:
    // The clock the host's changes of the display switch are held by, in milliseconds.
    virtual double millisecondsNow() const;

    // ---- Construction helpers ----
private:
    juce::LookAndFeel* lookFor(ProductControl::Look look);
    void buildControl(const ProductControl& row, int band);
    // rulerDivisions: the ruler's tick count, for the rotary style only.
    void configureSlider(BetterSlider& slider, juce::LookAndFeel& look, juce::Slider::SliderStyle style, int paramIndex,
                         juce::Component& parent, int rulerDivisions = 0);
    void prepareCombo(ComboSlider& combo, juce::LookAndFeel& look);
    void configureCombo(ComboSlider& combo, juce::LookAndFeel& look, int paramIndex, int defaultItemIndex,
                        bool upperCase, juce::Component& parent);
    void configureChannelModeCombo(juce::LookAndFeel& look, juce::Component& parent);
    void configureButton(juce::Button& button, juce::LookAndFeel* look, const juce::String& text, bool toggles,
                         juce::Component& parent);
    void configureStereoPad(StereoControl& pad);
    void configureAnalyserLabel(juce::Label& label, const juce::String& text);
    // Snapshots the current state into the panel's opening state (what a cancel puts back);
    // entering smart operations and re-entering them at construction both use it.
    void captureOpeningState();

    // ---- Layout and scaling ----
    // Gives the window its size for the scale and shape (display shown or hidden, panel open);
    // lays it out anew even when the size stays.
    void updateEditorSize();
    juce::Point<int> getContentSize() const override;
    // The window's shape as the layout sees it now.
    ProductLayout currentLayout() const;
    void loadShapeButtonImages();

    // ---- Periodic refresh and section appearance ----
    // What one frame learnt from the parameters, for the decisions that follow.
    struct FrameChanges
    {
        bool scaleChanged = false;
        bool analyserChanged = false;
    };
    // Layers of the display, as it stacks them.
    enum DisplayLayer
    {
        analyserBase = 0,
        analyserBandA = 1,
        analyserBandB = 2,
        curveA = 3,
        curveB = 4,
        widthBandA = 5,
        widthBandB = 6,
        referenceLayer = 7,
        learnedInputLayer = 8
    };
    // Tests and clears the window's change flag of one parameter.
    bool takeWindowChange(int index);
    // The same, once a frame: the first ask takes the flag and later asks in the same frame get
    // the same answer, so a parameter shown by two controls updates both.
    bool changedThisFrame(int index);
    Parameter& parameterAt(int index);
    void readCachedAnswers(DataInterface& data);
    void refreshControl(const ProductControl& row, int band);
    FrameChanges refreshControls();
    // The display's own settings and what the bypass does to its curves.
    void followDisplayParameters(FrameChanges& changes);
    void refreshQualityText();
    void showDisplay(bool curvesShown);
    // Takes this frame's change of the display switch and decides whether the window's shape
    // follows it now; true when the display must be laid out again (a new shape, a change made
    // inside the plug-in, the first frame).
    bool followDisplaySwitch();
    // The display's fixed ranges and its listener, once at construction.
    void setUpDisplay();
    void scaleDisplay(float scale);
    // Draws the analyser when shown, else hides its layers.
    void showAnalyser(DataInterface& data, bool shown, bool analyserChanged);
    void hideLearnedInput();
    // The analyser's choices dim while no analyser shows.
    void showAnalyserActive(bool analyserShown);
    void readDisplayResponse(DataInterface& data);
    void drawEqualiserCurves(DataInterface& data);
    void drawAnalyser(DataInterface& data, bool analyserChanged);
    void postNextRequests(DataInterface& data, bool analyserShown, bool curvesShown);
    void drawLearnedInputWithEq(DataInterface& data);
    void showSmartOpsLook();
    void drawReferenceCurve();
    // Answers of this frame's change flags: -1 not asked yet, else 0 or 1.
    std::vector<int8_t> frameChanges;
    uint32_t lastProcessedBlocks = 0;
    // Only "Stereo" and "SumDiff" on a stereo input run the stereo engine: the bands' width and
    // balance, the output's, and the pan and width corrections act only then.
    bool runsStereoEngine();
    // Full opacity, or the 30 % of a control that does nothing now; an unchanged look repaints nothing.
    static void dimWhen(juce::Component& c, bool dimmed);

    // ---- Handlers, menus and mouse gestures ----
public:
    // Ids of the display's context menu, grouped by thousands.
    enum DisplayMenuId
    {
        kMenuAnalyzerSourceOff = 1001,
        kMenuAnalyzerSourceIn = 1002,
        kMenuAnalyzerSourceOut = 1003,
        kMenuAnalyzerStereoOff = 2001,
        kMenuAnalyzerStereoWidth = 2002,
        kMenuAnalyzerStereoBalance = 2003,
        kMenuAnalyzerRange48 = 3001,
        kMenuAnalyzerRange96 = 3002,
        kMenuEqRangeAuto = 4001,
        kMenuEqRange2 = 4002,
        kMenuEqRange4 = 4003,
        kMenuEqRange9 = 4004,
        kMenuEqRange18 = 4005,
        kMenuReferenceCurve = 5001
    };
    // Ids of the quality menu that are not a quality (those are the quality's value + 1).
    enum QualityMenuId
    {
        kMenuFixedLatency = 8,
        kMenuMixedPhaseOff = 10,
        kMenuMixedPhasePan = 11,
        kMenuMixedPhaseWidth = 12
    };

    // The window's popup menus, built from the current values.
    juce::PopupMenu buildQualityMenu();
    juce::PopupMenu buildDisplayMenu();
    // The EQ magnitude or the analyser range, one item per choice of the parameter.
    juce::PopupMenu buildScaleMenu(int paramIndex);
    juce::PopupMenu buildNonlinearityMenu();

    // Where the menus' choices arrive. Menus run asynchronously, so the window may have closed
    // meanwhile: editor is then null (the callbacks hold it weakly) and nothing happens; so does
    // nothing for a dismissed menu (result 0 or less).
    static void onQualityMenuResult(int result, OrvanelTessalyMAudioProcessorEditor* editor);
    static void onDisplayScaleMenuResult(int result, OrvanelTessalyMAudioProcessorEditor* editor);
    static void onAnalyzerScaleMenuResult(int result, OrvanelTessalyMAudioProcessorEditor* editor);
    static void onNonlinearityMenuResult(int result, OrvanelTessalyMAudioProcessorEditor* editor);

    // One draw in 0..1 for the stereo centring's random nudges; tests give their own.
    std::function<double()> centringRandom = [] { return (double) std::rand() / (double) RAND_MAX; };

private:
    juce::Rectangle<int> boundsInWindow(juce::Component& c);
    // A length of the unscaled window in pixels at the current scale, rounded half up.
    int scaledPixels(double v) const;
    // One parameter from a control: its own undo step unless merged, the engine when idle, the host.
    void writeParameter(int index, float normalised);
    void writeParameterValue(int index, double value);
    // Several parameters from one click: one undo step, the engine when idle, then the host.
    void writeParameterGroup(const std::vector<std::pair<int, float>>& changes);
    void resetFlat();
    void centreOutputsAndBands();
    void cleanUpUnusedBands();
    void centreStereoRandomly();
    void writeHighPass(bool buttonOn);
    void writeLinkedPair(bool on, int first, int second);
    // The write of a control's attachment; false when the control has none the table describes.
    bool writeFromAttachment(const juce::Component* control);
    void enterSmartOps();
    // The header's push buttons that open something: the panel and the quality menu; false for
    // any other button.
    bool headerButtonClicked(juce::Button* button);
    // Where the range slider's label is drawn, in the content's coordinates; a double click there
    // switches the range mode.
    juce::Rectangle<int> rangeLabelArea() const;
    void cancelSmartOps();
    // The header's preset, history and A/B controls and the panel's own button; the base
    // re-enables some of them every frame, so an open panel holds them off after each one.
    void setHeaderControlsEnabled(bool enabled);
    // The section labels drawn dim behind the open panel; repaints only on a change.
    void setLabelsDimmed(bool dimmed);
    void toggleReferenceOnDisplay();
    // Copies the learned input and asks for the EQ curve that goes with it, when there is one.
    void fetchLearnedInputForDisplay();

    // ---- Help regions ----
    // The table's controls come from their rows; these add the rest.
    void addDisplayHelpRegions(DynamicHelpOverlay& overlay);
    void addSmartOpsHelpRegions(DynamicHelpOverlay& overlay);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvanelTessalyMAudioProcessorEditor)
};
} // namespace orv
