#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include "ui/frame/overlays/WindowOverlay.h"
#include "ui/frame/settings/MenuMarker.h"
#include "ui/frame/settings/MouseToggleButton.h"
#include "ui/frame/settings/SettingsHost.h"
#include "ui/frame/settings/UpdateStatusView.h"
#include "ui/lookandfeel/LfTextEditor.h"
#include "ui/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"

namespace orv
{
class OrvanelAudioProcessor;
class ParamController;

// The settings window: eight pages (sliders, graphics, processing, AAX configuration, local
// data, updates, help, about) behind a column of page buttons. Settings that belong to the
// window are sent to the editor as "changeSettings_..." actions, which it applies and saves;
// the few that only this window uses are written here.
class SettingsOverlay : public WindowOverlay, public juce::Slider::Listener, public UpdateStatusView
{
public:
    enum Page
    {
        slidersPage,
        graphicsPage,
        processingPage,
        aaxPage,
        localDataPage,
        updatesPage,
        helpPage,
        aboutPage,
        numPages
    };

    static const char* const settingsPageNames[numPages];
    // The page last shown by any settings window of the process; the next one opens there.
    static int settingsPageIndex;

    SettingsOverlay(const juce::String& title, juce::AudioProcessor::WrapperType wrapperType,
                    ParamController* paramController, SettingsHost* editor);
    ~SettingsOverlay() override;

    // Builds the window the way the editor's settings button opens it: every control set from
    // the preferences and settings, the latency and About texts written, the update status
    // shown. The caller hands it to the editor's dialog.
    static std::unique_ptr<SettingsOverlay> createFor(SettingsHost& editor);

    // The controls' starting states (nothing is sent or written).
    void loadInitialStates(OrvanelAudioProcessor& processor, float guiScale, int incrementMode);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void setScale(float newScale) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}

    void showPage(int page);
    bool isPageShown(int page) const;
    void showUpdateStatus(const juce::String& error) override;

    // The "Processing" page's text for a latency and sample rate.
    static juce::String makeLatencyText(int latencySamples, double sampleRate);
    // The About text for a wrapper type.
    static juce::String makeAboutText(juce::AudioProcessor::WrapperType wrapperType);

    // The "Updates" page's text and button states for the saved version and time, the editor's
    // update flag and the failure of the last request (empty when none), at the time nowMs.
    struct UpdateStatus
    {
        juce::String text;
        bool changesButtons = false;
        bool checkEnabled = true;
        bool downloadEnabled = true;
    };
    static UpdateStatus describeUpdateStatus(const juce::String& error, const juce::String& version,
                                             const juce::String& time, bool updateAvailable, juce::int64 nowMs);

    // The web pages and the mail address the links open.
    static juce::URL getLinkFor(const juce::Button* button, const SettingsOverlay& overlay);

    // The two-button questions of the local-data deletion (title, text, the "yes" button's
    // text; the answer). Tests answer them without a window.
    std::function<void(const juce::String&, const juce::String&, const juce::String&, std::function<void(bool)>)>
        askQuestion;
    // The clock of the update status; tests set it.
    std::function<juce::int64()> currentTimeMs;

    // Local data operations of the "Local Data" page.
    void exportLocalData();
    void importLocalData();
    // Where the export and import choosers open: the desktop folder, or the home folder where
    // there is no desktop folder.
    static juce::File chooserFolder();
    // The exported package's file: the chosen one, with ".zip" added when it has another ending.
    static juce::File withZipExtension(const juce::File& chosen);
    // Writes the package and tells the user how it went, in boxes associated with near.
    static void exportLocalDataTo(const juce::File& target, juce::Component* near);
    void deleteLocalData();
    void browseLocalData();

    LfTextEditor lfTextEditor;
    LookAndFeelOverlayCheckbox lfCheckbox;
    LookAndFeelOverlaySymbol lfSymbol;

    // Sliders
    juce::Label mouseConfigLabel;
    juce::ToggleButton invertMouseButtonsToggle;
    MouseToggleButton mouseButtonToggle;
    juce::Label dragModeLabel;
    juce::ToggleButton linearDragToggle;
    juce::ToggleButton velocityDragToggle;
    juce::Label dragSensitivityLabel;
    juce::Slider dragSensitivitySlider;
    // Graphics
    juce::Label uiScaleLabel;
    juce::ToggleButton scale100Toggle, scale125Toggle, scale150Toggle;
    juce::Label frameRateLabel;
    juce::Slider frameRateSlider;
    // Processing
    juce::TextEditor processingInfoText;
    juce::Label processingLabel;
    juce::ToggleButton highestQualityToggle;
    // AAX Config
    juce::Label aaxLabel;
    juce::TextEditor aaxInfoText, steppedModeText;
    juce::ToggleButton steppedModeToggle;
    juce::TextEditor legacyIdText;
    juce::ToggleButton legacyIdToggle;
    // Local Data
    juce::Label localDataLabel;
    juce::TextEditor localDataText;
    juce::Label importLabel;
    juce::TextEditor importText;
    juce::Label exportLabel;
    juce::TextEditor exportText;
    juce::TextButton importButton, exportButton, deleteDataButton, browseDataButton;
    // Updates
    juce::Label updatesLabel;
    juce::TextEditor updateStatusText;
    juce::Label automaticLookupsLabel;
    juce::TextButton downloadButton, checkUpdatesButton;
    juce::ToggleButton autoCheckToggle;
    // Help
    juce::Label supportLabel;
    juce::TextButton manualButton, videoTutorialButton, bugReportButton, supportButton;
    // About
    juce::Label aboutTitleLabel;
    juce::ShapeButton logoButton{ {}, juce::Colours::black, juce::Colours::black, juce::Colours::black };
    juce::TextButton websiteButton, facebookButton, twitterButton;
    juce::TextEditor aboutText;

    SettingsHost* editor = nullptr;
    ParamController* paramController = nullptr;
    juce::AudioProcessor::WrapperType wrapperType = juce::AudioProcessor::wrapperType_Undefined;
    int latencySamples = 0;
    double sampleRate = 0.0;
    juce::Component pageArea;
    juce::Component pages[numPages];
    juce::ToggleButton pageButtons[numPages];
    MenuMarker updateMarker;

private:
    void setUpSlidersPage();
    void setUpGraphicsPage();
    void setUpProcessingPage();
    void setUpAaxPage();
    void setUpLocalDataPage();
    void setUpUpdatesPage();
    void setUpHelpPage();
    void setUpAboutPage();
    void setUpHeading(juce::Label& label, const juce::String& text, int page);
    void setUpInfoText(juce::TextEditor& text, const juce::String& content, int page, bool scrollBars);
    void setUpCheckBox(juce::ToggleButton& toggle, const juce::String& text, int page);
    void setUpRadio(juce::ToggleButton& toggle, const juce::String& text, int group, int page);
    void setUpWordButton(juce::TextButton& button, const juce::String& text, int page);
    void setUpGlyphButton(juce::TextButton& button, juce::juce_wchar glyph, const juce::String& tooltip, int page);
    void setUpBarSlider(juce::Slider& slider, double maximum, double returnValue, const juce::String& suffix, int page);
    void layOutPages();
    void setAaxOption(juce::ToggleButton& toggle);
    bool isAax() const { return wrapperType == juce::AudioProcessor::wrapperType_AAX; }
    void showBox(const juce::String& title, const juce::String& text, bool associated);
    void checkConfigFolder();
    // Puts back local data a crash left aside in the middle of an import, or says where it is.
    void recoverLocalData();

    JUCE_DECLARE_NON_COPYABLE(SettingsOverlay)
};
} // namespace orv
