/*
 * Builds the settings window shown over the editor. A column of page buttons on the left switches
 * which pre-built page sits in the page area; the last page shown is kept in a static index that
 * every instance shares, and each new overlay reopens it. The constructor builds every page once,
 * then recovers interrupted local-data swaps before it runs the config folder check. Most control
 * changes are passed on as named action messages, while the AAX flags and the frame rate are also
 * written to the param controller's settings. Local data export, import and deletion run through
 * asynchronous choosers and question boxes, hold the overlay by a safe pointer, and report what
 * happened from the package details.
 */
#include "ui/frame/settings/SettingsOverlay.h"

#include "params/PlainPath.h"

#include "params/ConfigFile.h"
#include "params/GlobalParamList.h"
#include "params/NumberText.h"
#include "params/ParamController.h"
#include "params/PlainPath.h"
#include "params/SettingsFolder.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/frame/settings/ConfigFolderCheck.h"
#include "ui/frame/settings/LocalDataPackage.h"
#include "ui/frame/settings/UpdateVersion.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace orv
{
namespace
{
// The maker's addresses. None of them is live yet: they name the reserved ".invalid" domain, so
// a link opens nothing anywhere until real pages exist.
constexpr const char* kManualUrl = "https://www.orvanel.invalid/tessaly-m/manual";
constexpr const char* kTutorialUrl = "https://www.orvanel.invalid/tessaly-m/tutorial";
constexpr const char* kBugReportUrl = "https://www.orvanel.invalid/bug-report";
constexpr const char* kTwitterUrl = "https://www.orvanel.invalid/social/twitter";
constexpr const char* kFacebookUrl = "https://www.orvanel.invalid/social/facebook";
constexpr const char* kSupportAddress = "support@orvanel.invalid";

// Code points shown as one-character button text through the symbol look-and-feel (see
// setUpGlyphButton).
constexpr juce::juce_wchar kTrashGlyph = 0xf1f8;
constexpr juce::juce_wchar kFolderOpenGlyph = 0xf07c;
constexpr juce::juce_wchar kGlobeGlyph = 0xf0ac;
constexpr juce::juce_wchar kFacebookGlyph = 0xf09a;
constexpr juce::juce_wchar kTwitterGlyph = 0xf099;

// Lengths of the layout: the integer part of k times the scale, in single precision.
struct Scaled
{
    float s;
    // For example, k(22.5f) gives 22 at scale 1, 28 at 1.25 (28.125 truncated) and 33 at 1.5
    // (33.75 truncated).
    int operator()(float k) const { return truncatedPx(k, s); }
};

// The maker's emblem: seven petals around a centre.
juce::Path makeEmblem()
{
    juce::Path emblem;
    for (int i = 0; i < 7; ++i)
    {
        juce::Path petal;
        // Each petal is an ellipse 80 wide and 200 tall, spanning y = -220 to -20, so it sits
        // above the origin with a gap of 20. Rotating copy i by i/7 of a turn fans the copies
        // around (0, 0).
        petal.addEllipse(-40.0f, -220.0f, 80.0f, 200.0f);
        petal.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::twoPi * (float) i / 7.0f));
        emblem.addPath(petal);
    }
    return emblem;
}

juce::String formatName(juce::AudioProcessor::WrapperType type)
{
    // An unlisted wrapper type yields an empty string, which leaves the format line with only the
    // architecture text.
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST: return " VST2";
        case juce::AudioProcessor::wrapperType_VST3: return " VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return " AU";
        case juce::AudioProcessor::wrapperType_AAX: return " AAX";
        case juce::AudioProcessor::wrapperType_LV2: return " LV2";
        case juce::AudioProcessor::wrapperType_Standalone: return " Standalone";
        default: return {};
    }
}

juce::String architectureText()
{
#if defined(__aarch64__) || defined(__arm__)
    return " 64bit (ARM)";
#elif defined(__x86_64__) || defined(__i386__)
    return " 64bit (Intel)";
#else
    return {};
#endif
}

// Sets the state without notifying, so loading or syncing toggles never re-enters buttonClicked
// and sends no action message.
void setToggle(juce::Button& b, bool on) { b.setToggleState(on, juce::dontSendNotification); }
} // namespace

// Labels for pageButtons[k]. Entry k must name the page built into pages[k], since a button shows
// the page with its own index.
const char* const SettingsOverlay::settingsPageNames[numPages] = { "Sliders",    "Graphics", "Processing", "AAX Config",
                                                                   "Local Data", "Updates",  "Help",       "About" };
// Static, so the last page shown outlives the overlay, and the next overlay opens on it through
// showPage in the constructor.
int SettingsOverlay::settingsPageIndex = 0;

SettingsOverlay::SettingsOverlay(const juce::String& titleText, juce::AudioProcessor::WrapperType type,
                                 ParamController* controller, SettingsHost* owner)
    : WindowOverlay(titleText), editor(owner), paramController(controller), wrapperType(type)
{
    // Every question box goes through this member. The continuation gets true only when the box
    // returns 1, the confirming button, and the box is tied to this overlay.
    askQuestion = [this](const juce::String& title, const juce::String& text, const juce::String& yes,
                         std::function<void(bool)> answer) {
        juce::AlertWindow::showOkCancelBox(
            juce::MessageBoxIconType::QuestionIcon, title, text, yes, "Cancel", this,
            juce::ModalCallbackFunction::create([answer](int result) { answer(result == 1); }));
    };
    // Clock used for the age of the last update search, read through this member in
    // showUpdateStatus.
    currentTimeMs = [] { return juce::Time::currentTimeMillis(); };

    setUpSlidersPage();
    setUpGraphicsPage();
    setUpProcessingPage();
    setUpAaxPage();
    setUpHelpPage();
    setUpUpdatesPage();
    setUpLocalDataPage();
    setUpAboutPage();

    for (int k = 0; k < numPages; ++k)
    {
        // Each button is matched to page k by identity in buttonClicked.
        auto& b = pageButtons[k];
        b.setLookAndFeel(&buttonLookAndFeel);
        b.setButtonText(settingsPageNames[k]);
        b.setRepaintsOnMouseActivity(true);
        b.addListener(this);
        addAndMakeVisible(b);
    }
    // Marks the first button as a start only; showPage below resets every page toggle to the
    // restored page.
    setToggle(pageButtons[0], true);

    // Added hidden. It becomes visible only if the host reports an update right after
    // checkLatestVersion returns.
    addAndMakeVisible(updateMarker);
    updateMarker.setVisible(false);
    if (editor != nullptr)
    {
        editor->checkLatestVersion();
        updateMarker.setVisible(editor->isUpdateAvailable());
    }

    addAndMakeVisible(pageArea);
    // The size is 460.5 x 360.5 design units: 460 x 360 at scale 1, and 690 x 540 at 1.5.
    setSize(truncatedPx(460.5f, scale), truncatedPx(360.5f, scale));

    // Reopens the index an earlier overlay left. showPage falls back to the first page if that
    // index is out of range, or if it names the AAX page outside AAX.
    showPage(settingsPageIndex);
    // Data an interrupted swap left aside is back under its own name (the settings folder helper
    // puts it there before anything makes a folder); the user hears of it once, here, with what
    // could not go back, before the folder check makes an empty folder in a place still free.
    recoverLocalData();
    checkConfigFolder();
}

SettingsOverlay::~SettingsOverlay()
{
    // Clears the look-and-feel pointer on each direct child and on each control of every page.
    // Pages not in pageArea are outside the child tree, so they are walked separately.
    for (auto* c : getChildren())
        c->setLookAndFeel(nullptr);
    for (auto& page : pages)
        for (auto* c : page.getChildren())
            c->setLookAndFeel(nullptr);
}

std::unique_ptr<SettingsOverlay> SettingsOverlay::createFor(SettingsHost& editor)
{
    // Factory for use with a host. The overlay gets both the controller and the host;
    // loadInitialStates then syncs the controls to the stored values, and showUpdateStatus fills
    // the Updates page with no error.
    auto& processor = editor.getOrvanelProcessor();
    auto& controller = processor.getParamController();
    juce::String increment;
    // The leading integer of this setting picks the mouse button layout: 0 turns on the plain
    // toggle, and any other value the inverted one (see loadInitialStates).
    controller.getSetting("sliderIncrement", "mode", {}, increment);

    auto overlay = std::make_unique<SettingsOverlay>("SETTINGS", processor.wrapperType, &controller, &editor);
    overlay->loadInitialStates(processor, editor.getGuiScale(), NumberText::readLeadingInt(increment));
    overlay->showUpdateStatus({});
    return overlay;
}

void SettingsOverlay::loadInitialStates(OrvanelAudioProcessor& processor, float guiScale, int incrementMode)
{
    auto& globals = processor.getGlobalParams();
    // sliderMode 0 turns on velocity drag and 1 linear drag; any other value leaves both radio
    // toggles off.
    const int sliderMode = globals.getParameter(GlobalParamList::sliderMode).getIntValue();
    setToggle(velocityDragToggle, sliderMode == 0);
    setToggle(linearDragToggle, sliderMode == 1);
    dragSensitivitySlider.setValue(globals.getParameter(GlobalParamList::mouseSensitivity).getIntValue(),
                                   juce::dontSendNotification);
    // The two mouse-button toggles always get opposite states here, and buttonClicked keeps them
    // that way.
    setToggle(mouseButtonToggle, incrementMode == 0);
    setToggle(invertMouseButtonsToggle, incrementMode != 0);
    // Exact float comparison. 1, 1.25 and 1.5 are exact in binary, so these scales match; any
    // other scale leaves all three radios off.
    setToggle(scale100Toggle, guiScale == 1.0f);
    setToggle(scale125Toggle, guiScale == 1.25f);
    setToggle(scale150Toggle, guiScale == 1.5f);
    setToggle(highestQualityToggle, processor.getAlwaysHighestQuality());
    setToggle(autoCheckToggle, globals.getParameter(GlobalParamList::checkForUpdate).getIntValue() == 1);

    juce::String stepped, legacy;
    // Without a controller neither string is read, so both AAX flags load as off.
    if (paramController != nullptr)
    {
        paramController->getSetting("on_load", "AAX_stepped_force_old_behavior", {}, stepped);
        paramController->getSetting("on_load", "AAX_useLegacyPluginID", {}, legacy);
    }
    setToggle(steppedModeToggle, stepped == "1");
    setToggle(legacyIdToggle, legacy == "1");

    // While a latency change is pending, the requested value is shown instead of the one in force.
    latencySamples =
        processor.isLatencyChangePending() ? processor.getRequestedLatency() : processor.getLatencySamples();
    sampleRate = processor.getPreparedSampleRate();
    processingInfoText.setText(makeLatencyText(latencySamples, sampleRate), false);
    aboutText.setText(makeAboutText(wrapperType), true);
}

//==============================================================================
void SettingsOverlay::setUpHeading(juce::Label& label, const juce::String& text, int page)
{
    // Each builder sets the look-and-feel, registers this overlay as listener where the control
    // reports changes, and adds the control to pages[page]. The control is shown only while that
    // page is in pageArea.
    label.setLookAndFeel(&buttonLookAndFeel);
    label.setBorderSize({});
    label.setText(text, juce::dontSendNotification);
    pages[page].addAndMakeVisible(label);
}

void SettingsOverlay::setUpInfoText(juce::TextEditor& text, const juce::String& content, int page, bool scrollBars)
{
    text.setLookAndFeel(&lfTextEditor);
    // Word-wrapped, read-only and without a caret, so it reads as static text. Scroll bars are
    // chosen per text.
    text.setMultiLine(true, true);
    text.setReadOnly(true);
    text.setBorder({});
    text.setCaretVisible(false);
    text.setIndents(0, 0);
    text.setScrollbarsShown(scrollBars);
    text.setText(content, false);
    pages[page].addAndMakeVisible(text);
}

void SettingsOverlay::setUpCheckBox(juce::ToggleButton& toggle, const juce::String& text, int page)
{
    toggle.setLookAndFeel(&lfCheckbox);
    toggle.setButtonText(text);
    // Clicking flips the state before buttonClicked runs, so the handlers read the new state.
    toggle.setClickingTogglesState(true);
    toggle.addListener(this);
    pages[page].addAndMakeVisible(toggle);
}

void SettingsOverlay::setUpRadio(juce::ToggleButton& toggle, const juce::String& text, int group, int page)
{
    toggle.setLookAndFeel(&overlayLookAndFeel);
    toggle.setButtonText(text);
    // Toggles with the same group id on a page are exclusive, and a click on the one already on
    // leaves it on.
    toggle.setRadioGroupId(group);
    toggle.setClickingTogglesState(true);
    toggle.addListener(this);
    pages[page].addAndMakeVisible(toggle);
}

void SettingsOverlay::setUpWordButton(juce::TextButton& button, const juce::String& text, int page)
{
    button.setLookAndFeel(&lfCheckbox);
    button.setButtonText(text);
    button.addListener(this);
    pages[page].addAndMakeVisible(button);
}

void SettingsOverlay::setUpGlyphButton(juce::TextButton& button, juce::juce_wchar glyph, const juce::String& tooltip,
                                       int page)
{
    button.setLookAndFeel(&lfSymbol);
    button.setButtonText(juce::String::charToString(glyph));
    button.setTooltip(tooltip);
    button.addListener(this);
    pages[page].addAndMakeVisible(button);
}

void SettingsOverlay::setUpBarSlider(juce::Slider& slider, double maximum, double returnValue,
                                     const juce::String& suffix, int page)
{
    slider.setLookAndFeel(&overlayLookAndFeel);
    slider.setSliderStyle(juce::Slider::LinearBarVertical);
    slider.setColour(juce::Label::outlineColourId, juce::Colour(0xff444444u));
    // Whole steps from 1 to the maximum, shown with no decimals and the suffix added, as in "100%"
    // or "25 FPS".
    slider.setRange(1.0, maximum, 1.0);
    slider.setNumDecimalPlacesToDisplay(0);
    slider.setTextValueSuffix(suffix);
    slider.setTextBoxIsEditable(true);
    // A double-click, or a click with Alt held, resets the slider to returnValue: 100 for
    // sensitivity, 25 for the frame rate.
    slider.setDoubleClickReturnValue(true, returnValue, juce::ModifierKeys::altModifier);
    slider.addListener(this);
    pages[page].addAndMakeVisible(slider);
}

void SettingsOverlay::setUpSlidersPage()
{
    setUpHeading(mouseConfigLabel, "Mouse Configuration", slidersPage);
    setUpCheckBox(invertMouseButtonsToggle, "Invert Left/Right Buttons", slidersPage);
    // This toggle paints itself and carries no text, so it is wired here by hand instead of
    // through setUpCheckBox.
    mouseButtonToggle.setLookAndFeel(&overlayLookAndFeel);
    mouseButtonToggle.setClickingTogglesState(true);
    mouseButtonToggle.addListener(this);
    pages[slidersPage].addAndMakeVisible(mouseButtonToggle);
    setUpHeading(dragModeLabel, "Continuous Drag", slidersPage);
    // Group 1 makes linear and velocity exclusive; the scale radios use group 22, so the two sets
    // never clear each other.
    setUpRadio(linearDragToggle, "Linear", 1, slidersPage);
    linearDragToggle.setTooltip("Linear: Control movement proportional to mouse movement.");
    setUpRadio(velocityDragToggle, "Velocity", 1, slidersPage);
    velocityDragToggle.setTooltip("Velocity: Control movement depends on mouse speed.");
    setUpHeading(dragSensitivityLabel, "Drag Sensitivity", slidersPage);
    setUpBarSlider(dragSensitivitySlider, 200.0, 100.0, "%", slidersPage);
    dragSensitivitySlider.setTooltip("Linear mode mouse sensivity.");
}

void SettingsOverlay::setUpGraphicsPage()
{
    setUpHeading(uiScaleLabel, "User Interface Scale", graphicsPage);
    setUpRadio(scale100Toggle, "100%", 22, graphicsPage);
    setUpRadio(scale125Toggle, "125%", 22, graphicsPage);
    setUpRadio(scale150Toggle, "150%", 22, graphicsPage);
    setUpHeading(frameRateLabel, "Framerate", graphicsPage);
    setUpBarSlider(frameRateSlider, 100.0, 25.0, " FPS", graphicsPage);

    juce::String fps;
    // The stored rate's leading integer, clamped to 1-100, sets the slider without notifying. With
    // no controller, or no stored setting, the slider starts at 1.
    if (paramController != nullptr && paramController->getSetting("refreshRate", "fps", {}, fps))
        frameRateSlider.setValue(juce::jlimit(1, 100, NumberText::readLeadingInt(fps)), juce::dontSendNotification);
    else
        frameRateSlider.setValue(1.0, juce::dontSendNotification);
}

void SettingsOverlay::setUpProcessingPage()
{
    setUpInfoText(processingInfoText, {}, processingPage, true);
    setUpHeading(processingLabel, "Processing", processingPage);
    setUpCheckBox(highestQualityToggle, "Highest quality rendering", processingPage);
}

void SettingsOverlay::setUpAaxPage()
{
    setUpHeading(aaxLabel, "AAX Configuration", aaxPage);
    setUpInfoText(aaxInfoText,
                  "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.",
                  aaxPage, true);
    setUpInfoText(steppedModeText,
                  "Enable compatibility with automations created by early AAX versions of this plugin.", aaxPage, true);
    setUpCheckBox(steppedModeToggle, "Force old step mode", aaxPage);
    setUpInfoText(legacyIdText,
                  juce::String("Fix an AAX Plugin ID issue preventing Protools from identifying ")
                      + OrvanelAudioProcessor::kProductName + " on recall.",
                  aaxPage, true);
    setUpCheckBox(legacyIdToggle, "Force legacy plugin ID compatibility", aaxPage);
}

void SettingsOverlay::setUpLocalDataPage()
{
    setUpHeading(localDataLabel, "Local Data Management", localDataPage);
    setUpInfoText(localDataText,
                  juce::String("Your preferences and presets are saved on this computer as configuration files.")
                      + " The local data manager allows browsing, exporting and importing this data.\n\n"
                      + "Important: These operations affect *all* ORV plugins, not just "
                      + OrvanelAudioProcessor::kProductName,
                  localDataPage, false);
    setUpHeading(importLabel, "Local Data Import", localDataPage);
    setUpInfoText(importText,
                  "Imports a zipped local data package. This operation overwrites any previously present local data.",
                  localDataPage, false);
    setUpHeading(exportLabel, "Local Data Export", localDataPage);
    setUpInfoText(exportText, "Creates a zip file containing your Orvanel specific local data: Preferences, presets.",
                  localDataPage, false);
    setUpWordButton(importButton, "Import Zip", localDataPage);
    setUpWordButton(exportButton, "Export Zip", localDataPage);
    // Glyph buttons show a single symbol, so the tooltip carries what each does.
    setUpGlyphButton(deleteDataButton, kTrashGlyph,
                     "Delete local data for all Orvanel plugins. This includes all preferences and user presets. "
                     "Everything!",
                     localDataPage);
    setUpGlyphButton(browseDataButton, kFolderOpenGlyph, "View the local data directory in Finder/Explorer.",
                     localDataPage);
}

void SettingsOverlay::setUpUpdatesPage()
{
    setUpHeading(updatesLabel, "Product Updates", updatesPage);
    setUpInfoText(updateStatusText, {}, updatesPage, false);
    setUpHeading(automaticLookupsLabel, "Automatic Lookups", updatesPage);
    setUpWordButton(downloadButton, "Download latest version", updatesPage);
    setUpWordButton(checkUpdatesButton, "Check for updates", updatesPage);
    setUpCheckBox(autoCheckToggle, "Check for updates (once per day)", updatesPage);
}

void SettingsOverlay::setUpHelpPage()
{
    setUpHeading(supportLabel, "Documentation and Support", helpPage);
    setUpWordButton(manualButton, "User manual", helpPage);
    setUpWordButton(videoTutorialButton, "Official video tutorial", helpPage);
    setUpWordButton(bugReportButton, "Report a bug", helpPage);
    setUpWordButton(supportButton, "Support", helpPage);
}

void SettingsOverlay::setUpAboutPage()
{
    aboutTitleLabel.setLookAndFeel(&bigLabelLookAndFeel);
    aboutTitleLabel.setBorderSize({});
    aboutTitleLabel.setText(OrvanelAudioProcessor::kProductName, juce::dontSendNotification);
    pages[aboutPage].addAndMakeVisible(aboutTitleLabel);

    // The emblem keeps its proportions inside whatever bounds layOutPages gives it, and has no
    // drop shadow.
    logoButton.setShape(makeEmblem(), true, true, false);
    pages[aboutPage].addAndMakeVisible(logoButton);

    setUpGlyphButton(websiteButton, kGlobeGlyph, "Orvanel website", aboutPage);
    setUpGlyphButton(facebookButton, kFacebookGlyph, "Orvanel Facebook page", aboutPage);
    setUpGlyphButton(twitterButton, kTwitterGlyph, "Orvanel @ Twitter", aboutPage);

    aboutText.setLookAndFeel(&lfTextEditor);
    aboutText.setMultiLine(true, true);
    aboutText.setReadOnly(true);
    aboutText.setCaretVisible(false);
    // This uses the scale held when the page is built: 2 px at scale 1, and 3 at 1.5 (3.75
    // truncated).
    const int border = truncatedPx(2.5f, scale);
    aboutText.setBorder({ border, border, border, border });
    aboutText.setScrollbarsShown(true);
    pages[aboutPage].addAndMakeVisible(aboutText);
}

//==============================================================================
void SettingsOverlay::showPage(int page)
{
    // A page saved by a window of another plug-in format that this one does not show (or an
    // index from nowhere) opens the first page instead.
    if (! juce::isPositiveAndBelow(page, (int) numPages) || (page == aaxPage && ! isAax()))
        page = slidersPage;
    // Exactly one page button shows as on.
    for (int k = 0; k < numPages; ++k)
        setToggle(pageButtons[k], k == page);
    // pageArea holds only the current page. The other pages have no parent but keep their controls
    // and state.
    pageArea.removeAllChildren();
    pageArea.addAndMakeVisible(pages[page]);
    // Stored after any fallback, so an unusable index is not passed on to the next overlay.
    settingsPageIndex = page;
}

bool SettingsOverlay::isPageShown(int page) const
{
    // A page counts as shown while it is pageArea's child, which only showPage arranges.
    // Out-of-range indices answer false rather than reading past the array.
    return juce::isPositiveAndBelow(page, (int) numPages) && pages[page].getParentComponent() == &pageArea;
}

void SettingsOverlay::setScale(float newScale)
{
    // Each look-and-feel keeps its own copy of the scale, so all are updated before the resize
    // below triggers resized() and the new layout.
    WindowOverlay::setScale(newScale);
    overlayLookAndFeel.scale = newScale;
    buttonLookAndFeel.scale = newScale;
    bigLabelLookAndFeel.scale = newScale;
    symbolLookAndFeel.scale = newScale;
    lfCheckbox.scale = newScale;
    lfSymbol.scale = newScale;
    // Keeps the position; only the size follows the scale, computed the same way as the
    // constructor's setSize.
    setBounds(getX(), getY(), truncatedPx(460.5f, newScale), truncatedPx(360.5f, newScale));
}

void SettingsOverlay::paint(juce::Graphics& g) { paintWindowBackground(g, title); }

void SettingsOverlay::resized()
{
    WindowOverlay::resized();
    const Scaled k{ scale };

    // Buttons stack from 15.5 units in steps of 23.5: y = 15, 38, 61 at scale 1. Outside AAX the
    // AAX button gets no bounds, and the next button takes its slot.
    int y = k(15.5f);
    for (int page = 0; page < numPages; ++page)
    {
        if (page == aaxPage && ! isAax())
            continue;
        pageButtons[page].setBounds(k(15.5f), y, k(100.5f), k(22.5f));
        y += k(23.5f);
    }
    // At scale 1 the marker sits at x = 66, inside the Updates button (15 to 115), and 6 below its
    // top. It follows that button wherever the AAX skip puts it.
    updateMarker.setBounds(k(66.5f), pageButtons[updatesPage].getY() + k(6.5f), k(10.5f), k(10.5f));
    // The page area takes the rest of the window. At scale 1, in a 460 x 360 overlay, it is 325 x
    // 340 at (120, 15).
    pageArea.setBounds(k(120.5f), k(15.5f), getWidth() - k(135.5f), getHeight() - k(20.5f));

    // Controls are placed before the pages are sized, because their positions depend only on
    // pageArea's size.
    layOutPages();
    for (auto& page : pages)
        page.setBounds(0, 0, pageArea.getWidth(), pageArea.getHeight());
}

void SettingsOverlay::layOutPages()
{
    const Scaled k{ scale };
    const int pageW = pageArea.getWidth();
    const int pageH = pageArea.getHeight();
    // At scale 1, R, G and H are 34, 24 and 22 px. R steps between rows, G between items stacked
    // under a heading, and H is the control height.
    const int R = k(34.5f);
    const int G = k(24.5f);
    const int H = k(22.5f);
    // The font size follows the scale without truncation: 14 px at scale 1, 21 at 1.5.
    const auto font = EmbeddedFonts::getRegularFont(14.0f * scale);

    // Sliders
    dragModeLabel.setBounds(0, 0, pageW, H);
    velocityDragToggle.setBounds(0, R, k(110.5f), H);
    linearDragToggle.setBounds(velocityDragToggle.getRight(), R, k(64.5f), H);
    dragSensitivityLabel.setBounds(0, 2 * R, pageW, H);
    dragSensitivitySlider.setBounds(0, 3 * R, k(60.5f), k(18.5f));
    // The text box style is set only when its position or size differs, so a layout with nothing
    // changed leaves the slider's text box alone.
    if (dragSensitivitySlider.getTextBoxPosition() != juce::Slider::TextBoxBelow
        || dragSensitivitySlider.getTextBoxWidth() != k(50.5f) || dragSensitivitySlider.getTextBoxHeight() != k(18.5f))
        dragSensitivitySlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, k(50.5f), k(18.5f));
    mouseConfigLabel.setBounds(0, 4 * R, pageW, H);
    invertMouseButtonsToggle.setBounds(0, 5 * R, pageW, H);
    // The width grows with the page (half the page plus 30.5 units), and the height is 56.5 units
    // for the drawn mouse.
    mouseButtonToggle.setBounds(0, 6 * R, k(30.5f) + pageW / 2, k(56.5f));

    // Graphics
    uiScaleLabel.setBounds(0, 0, pageW, H);
    const int y1 = R;
    // The radios are 28.5 units apart, then a full row plus 10.5 comes before the frame-rate
    // heading: y = 34, 62, 90 and 134 at scale 1.
    const int y2 = y1 + k(28.5f);
    const int y3 = y2 + k(28.5f);
    const int y4 = y3 + R + k(10.5f);
    scale100Toggle.setBounds(0, y1, pageW, H);
    scale125Toggle.setBounds(0, y2, pageW, H);
    scale150Toggle.setBounds(0, y3, pageW, H);
    frameRateLabel.setBounds(0, y4, pageW, H);
    frameRateSlider.setBounds(0, y4 + R, k(60.5f), H);

    // Processing
    processingInfoText.applyFontToAllText(font, true);
    processingLabel.setBounds(0, 0, pageW, H);
    processingInfoText.setBounds(0, R, pageW, k(45.5f));
    highestQualityToggle.setBounds(0, k(55.5f) + R, pageW, H);

    // AAX Config: only where the host interface exists.
    for (auto* text :
         { &aaxInfoText, &steppedModeText, &legacyIdText, &localDataText, &importText, &exportText, &updateStatusText })
        text->applyFontToAllText(font, true);
    // Outside AAX these controls get no bounds; showPage never shows this page there.
    if (isAax())
    {
        aaxLabel.setBounds(0, 0, pageW, H);
        aaxInfoText.setBounds(0, R, pageW, k(35.5f));
        legacyIdText.setBounds(0, 2 * R + G, pageW, k(35.5f));
        legacyIdToggle.setBounds(0, 3 * R + G, pageW, H);
    }

    // Local Data
    deleteDataButton.setBounds(pageW - k(56.5f), 0, k(26.5f), H);
    browseDataButton.setBounds(pageW - k(28.5f), 0, k(26.5f), H);
    localDataLabel.setBounds(0, 0, pageW, H);
    localDataText.setBounds(0, R, pageW, k(85.5f));
    // At scale 1, yE = 98 + 34 = 132. The export text is at 156, its button at 191, and the import
    // block begins at 225.
    const int yE = k(98.5f) + R;
    exportLabel.setBounds(0, yE, k(240.5f), H);
    exportText.setBounds(0, yE + G, pageW, k(30.5f));
    const int yB = yE + G + k(35.5f);
    exportButton.setBounds(0, yB, pageW - k(100.5f), H);
    const int yI = yB + R;
    importLabel.setBounds(0, yI, pageW, H);
    importText.setBounds(0, yI + G, pageW, k(30.5f));
    importButton.setBounds(0, yI + G + k(35.5f), pageW, H);

    // Updates
    updatesLabel.setBounds(0, 0, pageW, H);
    updateStatusText.setBounds(0, R, pageW, k(35.5f));
    // At scale 1, u1 = 45 + 34 = 79. The download button is at 103, the heading at 137 and the
    // check box at 161.
    const int u1 = k(45.5f) + R;
    checkUpdatesButton.setBounds(0, u1, pageW, H);
    downloadButton.setBounds(0, u1 + G, pageW, H);
    automaticLookupsLabel.setBounds(0, u1 + G + R, pageW, H);
    autoCheckToggle.setBounds(0, u1 + 2 * G + R, pageW, H);

    // Help
    supportLabel.setBounds(0, 0, pageW, H);
    // The help buttons come in pairs: at scale 1, y = 34 and 58, then 92 and 116, with a wider gap
    // between the pairs.
    manualButton.setBounds(0, R, pageW, H);
    videoTutorialButton.setBounds(0, R + G, pageW, H);
    bugReportButton.setBounds(0, 2 * R + G, pageW, H);
    supportButton.setBounds(0, 2 * R + 2 * G, pageW, H);

    // About
    logoButton.setBounds(0, 0, k(26.5f), k(25.5f));
    aboutTitleLabel.setBounds(k(32.5f), 1, pageW - k(84.5f), H);
    websiteButton.setBounds(pageW - k(84.5f), 0, k(26.5f), H);
    facebookButton.setBounds(pageW - k(56.5f), 0, k(26.5f), H);
    twitterButton.setBounds(pageW - k(28.5f), 0, k(26.5f), H);
    // The about text starts 10 + 24 = 34 px below the top at scale 1, clear of the title row.
    const int yA = k(10.5f) + G;
    aboutText.setBounds(0, yA, pageW, pageH - yA + 5);
    aboutText.setScrollBarThickness(k(8.5f));
    aboutText.applyFontToAllText(font, true);
}

//==============================================================================
juce::URL SettingsOverlay::getLinkFor(const juce::Button* b, const SettingsOverlay& o)
{
    // Matches a link button by identity. Any other button gets an empty URL, which buttonClicked
    // takes to mean no link.
    if (b == &o.manualButton)
        return juce::URL(kManualUrl);
    if (b == &o.videoTutorialButton)
        return juce::URL(kTutorialUrl);
    if (b == &o.bugReportButton)
        return juce::URL(kBugReportUrl);
    if (b == &o.supportButton)
        return juce::URL::createWithoutParsing(
            juce::String("mailto:") + kSupportAddress + "?subject=Technical%20support%20for%20"
            + juce::URL::addEscapeChars(OrvanelAudioProcessor::kProductName, true, true));
    // The download button and the website icon open the same page that the host interface
    // declares.
    if (b == &o.downloadButton || b == &o.websiteButton)
        return juce::URL(SettingsHost::kProductPageUrl);
    if (b == &o.twitterButton)
        return juce::URL(kTwitterUrl);
    if (b == &o.facebookButton)
        return juce::URL(kFacebookUrl);
    return {};
}

void SettingsOverlay::buttonClicked(juce::Button* b)
{
    // Page buttons are checked apart from the chain below. They match none of its comparisons, and
    // getLinkFor gives them no URL, so nothing more runs for them.
    for (int k = 0; k < numPages; ++k)
        if (b == &pageButtons[k])
            showPage(k);

    if (b == &linearDragToggle || b == &velocityDragToggle)
    {
        // Changes are announced by message name only; this overlay does not apply them itself.
        sendActionMessage("changeSettings_sliderMode");
        repaint();
    }
    else if (b == &mouseButtonToggle || b == &invertMouseButtonsToggle)
    {
        // The two mouse toggles mirror each other. The other one is set, without notifying, to the
        // opposite of the clicked one's new state, so exactly one stays on.
        auto& other = b == &mouseButtonToggle ? static_cast<juce::Button&>(invertMouseButtonsToggle)
                                              : static_cast<juce::Button&>(mouseButtonToggle);
        setToggle(other, ! b->getToggleState());
        sendActionMessage("changeSettings_sliderIncrementMode");
        repaint();
    }
    else if (b == &highestQualityToggle)
        sendActionMessage("changeSettings_useHighestQualityRendering");
    else if (b == &autoCheckToggle)
    {
        sendActionMessage("changeSettings_checkForUpdate");
        repaint();
    }
    else if (const auto link = getLinkFor(b, *this); ! link.isEmpty())
        PlatformServices::get().openUrl(link);
    else if (b == &checkUpdatesButton)
    {
        // The text is replaced at once and stays until showUpdateStatus is called again.
        updateStatusText.setText("Searching...", false);
        sendActionMessage("infoOverlay_checkForUpdate");
    }
    else if (b == &importButton)
        importLocalData();
    else if (b == &exportButton)
        exportLocalData();
    else if (b == &deleteDataButton)
        deleteLocalData();
    else if (b == &browseDataButton)
        browseLocalData();
    else if (b == &scale100Toggle || b == &scale125Toggle || b == &scale150Toggle)
        sendActionMessage("changeSettings_scale");
    else if (b == &steppedModeToggle || b == &legacyIdToggle)
        setAaxOption(*static_cast<juce::ToggleButton*>(b));
}

void SettingsOverlay::setAaxOption(juce::ToggleButton& toggle)
{
    // Stored as the text "1" or "0", the form loadInitialStates compares against when it reads the
    // flag back.
    const juce::String v = toggle.getToggleState() ? "1" : "0";
    // Any toggle other than the stepped one is taken as the legacy-ID toggle.
    const bool stepped = &toggle == &steppedModeToggle;
    if (paramController != nullptr)
        paramController->setSetting("on_load", stepped ? "AAX_stepped_force_old_behavior" : "AAX_useLegacyPluginID", v);
    // The other host keeps a plug-in cache only on its own platforms; there is none here.
    const juce::String state = v == "1" ? "active" : "inactive";
    const auto text = stepped ? "Old step mode is now " + state + ". Please reload the affected session."
                              : "Legacy Plugin ID support is now " + state
                                    + ". Please restart Pro Tools and reload the affected session.";
    // Passed false, so the box is not tied to the overlay.
    showBox("Flag updated", text, false);
}

void SettingsOverlay::sliderValueChanged(juce::Slider* slider)
{
    // Sensitivity is only announced; unlike the frame rate, nothing is written to the controller
    // here.
    if (slider == &dragSensitivitySlider)
        sendActionMessage("changeSettings_mouseSensitivity");
    else if (slider == &frameRateSlider)
    {
        const double v = frameRateSlider.getValue();
        // Whole values are stored without a fraction, so 60.0 becomes "60" and readLeadingInt in
        // setUpGraphicsPage reads it back whole.
        const auto text = v == std::floor(v) ? juce::String((juce::int64) v) : juce::String(v);
        if (paramController != nullptr)
            paramController->setSetting("refreshRate", "fps", text);
        sendActionMessage("changeSettings_framerate");
    }
}

//==============================================================================
juce::String SettingsOverlay::makeLatencyText(int samples, double rate)
{
    // A sample count below 1, or a rate at or below 0, gives 0 ms rather than a division by zero.
    // For example, 512 samples at 48000 Hz gives 10.667 ms.
    const double ms = samples < 1 || rate <= 0.0 ? 0.0 : (1000.0 / rate) * samples;
    // Six significant digits in stream notation, with a full stop whatever locale the host set.
    std::ostringstream rateText;
    rateText.imbue(std::locale::classic());
    // 44100 prints as "44100", and a rate with more digits is rounded to six significant ones.
    rateText << std::setprecision(6) << rate;
    return "Plugin Latency: " + juce::String(samples) + " samples (" + juce::String(ms, 3) + " ms)\n\n"
           + "I/O Sample-Rate: " + juce::String(rateText.str()) + " Hz";
}

juce::String SettingsOverlay::makeAboutText(juce::AudioProcessor::WrapperType type)
{
    juce::String text;
    text << "Version: " << OrvanelAudioProcessor::kVersionText << "\n";
    // __DATE__ and __TIME__ are fixed when this source file is compiled.
    text << "Build date: " << __DATE__ << ", " << __TIME__ << "\n";
    // formatName supplies its own leading space, or nothing for an unlisted wrapper type.
    text << "Format: " << formatName(type) << architectureText();
    text << "\n\n"
         << "Original idea, DSP code and GUI by the Orvanel team\n"
         << "\n"
         << "Supported by a fearless evaluation team:\n"
         << "\n"
         << "the mixing and mastering engineers who tried every version before you did. Thank you!"
         << "\n\n";
    text << "Copyright (c) Orvanel. All rights reserved.\n";
    return text;
}

SettingsOverlay::UpdateStatus SettingsOverlay::describeUpdateStatus(const juce::String& error,
                                                                    const juce::String& version,
                                                                    const juce::String& time, bool updateAvailable,
                                                                    juce::int64 nowMs)
{
    // Cases are checked in order: an error, then no stored version, then no stored time, then an
    // available update. Only an up-to-date product gets an age.
    UpdateStatus status;
    // Starts true; only the no-version case turns it off, which leaves the buttons as they are.
    status.changesButtons = true;
    if (error.isNotEmpty())
    {
        status.text = "Can't check update, " + error + "\n";
        return status;
    }
    // With no stored version and no error, the text keeps the struct's default and the buttons are
    // not touched.
    if (version.isEmpty())
    {
        status.changesButtons = false;
        return status;
    }
    if (time.isEmpty())
    {
        // Nothing is known to fetch, so download is disabled; the check button keeps its default
        // state.
        status.text = "Haven't searched for updates yet";
        status.downloadEnabled = false;
        return status;
    }
    // Availability comes from the host; the stored version is only quoted in the text.
    if (updateAvailable)
    {
        status.text = "A product update is available!\nPlease download version " + version;
        return status;
    }

    // The stored time comes from a file: both ends are held to a sane range first, and the
    // seconds (shown only below a minute) to what an int holds.
    const auto now = juce::jlimit(juce::int64(0), UpdateVersion::kLatestStoredTime, nowMs);
    const auto elapsed = (float) (now - UpdateVersion::readStoredTime(time));
    // Each unit truncates the same elapsed time toward zero. For example, 5,400,000 ms (90
    // minutes) gives 0 days and 1 hour, so the text reads "1 hour(s) ago".
    const int days = (int) (elapsed / 86400000.0f);
    const int hours = (int) (elapsed / 3600000.0f);
    const int minutes = (int) (elapsed / 60000.0f);
    // Rounded to the nearest second: 1.4 s gives 1 second, while 0.4 s gives 0 and reads "just a
    // moment ago". A stored time in the future also lands in that last case.
    const int seconds = (int) juce::jlimit(-2.0e9f, 2.0e9f, elapsed / 1000.0f + 0.5f);
    status.text = "Product is up to date.\n";
    if (days >= 1)
        status.text << "Searched for updates " << days << " day(s) ago.";
    else if (hours >= 1)
        status.text << "Searched for updates " << hours << " hour(s) ago.";
    else if (minutes >= 1)
        status.text << "Searched for updates " << minutes << " minute(s) ago.";
    else if (seconds >= 1)
        status.text << "Searched for updates " << seconds << " second(s) ago.";
    else
        status.text << "Searched for updates just a moment ago.";
    // An up-to-date product leaves nothing to download.
    status.downloadEnabled = false;
    return status;
}

void SettingsOverlay::showUpdateStatus(const juce::String& error)
{
    juce::String version, time;
    // Without a controller both strings stay empty. Unless an error is given, describeUpdateStatus
    // then leaves the buttons as they are.
    if (paramController != nullptr)
    {
        paramController->getSetting("last_update_check", "version", {}, version);
        paramController->getSetting("last_update_check", "time", {}, time);
    }
    const auto status =
        describeUpdateStatus(error, version, time, editor != nullptr && editor->isUpdateAvailable(), currentTimeMs());
    // The buttons change only when the status says so, while the text is always replaced.
    if (status.changesButtons)
    {
        checkUpdatesButton.setEnabled(status.checkEnabled);
        downloadButton.setEnabled(status.downloadEnabled);
    }
    updateStatusText.setText(status.text, false);
}

//==============================================================================
void SettingsOverlay::showBox(const juce::String& boxTitle, const juce::String& text, bool associated)
{
    // The flag chooses whether the box is tied to this overlay or stands free. No callback is
    // passed.
    PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, boxTitle, text,
                                                associated ? this : nullptr, nullptr);
}

juce::File SettingsOverlay::chooserFolder()
{
    // The desktop folder the system names need not exist; a chooser given a missing folder
    // takes its name for the file's.
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    // Falls back to the home folder whenever the desktop is not an existing directory.
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File SettingsOverlay::withZipExtension(const juce::File& chosen)
{
    // The typed name is appended as it is: a name such as "~mine" is a file in the chosen folder,
    // not a home folder.
    return chosen.hasFileExtension("zip")
               ? chosen
               : PlainPath::child(chosen.getParentDirectory(), chosen.getFileName() + ".zip");
}

namespace
{
// The first names of a list for a box of a few lines, then how many more.
juce::String someOf(const juce::StringArray& names)
{
    constexpr int kNamesShown = 10;
    juce::StringArray shown;
    // With 12 names, ten are joined by commas and " and 2 more" follows. With ten or fewer, all of
    // them are listed.
    for (int i = 0; i < juce::jmin(kNamesShown, names.size()); ++i)
        shown.add(names[i]);
    auto text = shown.joinIntoString(", ");
    if (names.size() > kNamesShown)
        text << " and " << (names.size() - kNamesShown) << " more";
    return text;
}

// What failed and where, as a paragraph of its own after the message it explains.
juce::String becauseOf(const LocalDataPackage::Details& details)
{
    return details.failure.isEmpty() ? juce::String() : "\n\nWhat failed: " + details.failure + ".";
}

juce::String exportFailureText(LocalDataPackage::Result result, const juce::File& target,
                               const LocalDataPackage::Details& details)
{
    // Three results get their own text; any other failure is reported as a write failure at the
    // target path.
    if (result == LocalDataPackage::Result::unportableName)
        return "The file \"" + details.refusedName
               + "\" in the local data has a name that could not be imported again (a backslash, a control "
                 "character, a name starting with \"~\" or made only of dots, or folders nested too deeply). "
                 "Rename or remove it, then export again.";
    if (result == LocalDataPackage::Result::tooLarge)
        return "The local data holds more than a package may carry (" + LocalDataPackage::describeCaps()
               + "), so nothing was exported.";
    if (result == LocalDataPackage::Result::readFailed)
        return "The local data could not be read whole, so nothing was exported." + becauseOf(details);
    return "The local data package could not be written to " + target.getFullPathName() + "." + becauseOf(details);
}

// The completion message, naming what the package carries other than as it lies in the folder.
juce::String exportedText(const LocalDataPackage::Details& details)
{
    juce::String text = "The local data package has been exported.";
    // Each list is added only when it is non-empty, as a paragraph of its own.
    if (! details.linkedFiles.isEmpty())
        text << "\n\nPacked as the files they link to: " << someOf(details.linkedFiles) << ".";
    if (! details.leftOutLinks.isEmpty())
        text << "\n\nLeft out, as a package holds only plain files and folders, never links: "
             << someOf(details.leftOutLinks) << ".";
    if (! details.leftOutSpecial.isEmpty())
        text << "\n\nLeft out, as a package holds only plain files and folders: " << someOf(details.leftOutSpecial)
             << ".";
    return text;
}

// What an import did besides replacing the data: links in the old data, and what an earlier
// import left half way.
juce::String importedText(const LocalDataPackage::Details& details)
{
    // Every success message names the folder that keeps the previous data.
    const auto previous = LocalDataPackage::getPreviousDataFolder().getFullPathName();
    juce::String text = "The local data package has been imported. The previous local data was kept in the folder \""
                        + previous + "\".";
    if (! details.linkedFiles.isEmpty())
        text << "\n\nThese were links to files: " << someOf(details.linkedFiles)
             << ". That folder holds their content as plain files; the files the links led to were left unchanged, "
                "and the local data now holds the package's plain files only.";
    if (! details.leftOutLinks.isEmpty())
        text << "\n\nThese links were kept in that folder as links, not followed, and are no longer in the local "
                "data: "
             << someOf(details.leftOutLinks) << ".";
    if (! details.leftOutSpecial.isEmpty())
        text << "\n\nRemoved with the previous local data, as that folder keeps only files, folders and links: "
             << someOf(details.leftOutSpecial) << ".";
    return text;
}

// A folder of ours the operation could not remove: named, so nothing lies beside the data
// without a word.
juce::String leftBehindText(const juce::StringArray& folders)
{
    if (folders.isEmpty())
        return {};
    juce::StringArray quoted;
    for (const auto& f : folders)
        quoted.add("\"" + f + "\"");
    // The wording follows the count: one folder reads "it", and two or more read "they" and
    // "them".
    const bool one = folders.size() == 1;
    return juce::String("\n\nLeft beside the local data, as ") + (one ? "it" : "they")
           + " could not be removed: " + quoted.joinIntoString(", ") + ". Nothing in " + (one ? "it" : "them")
           + " is needed any more: remove " + (one ? "it" : "them") + " yourself.";
}

// Where the data folder is a link, the folder it leads to, for a message naming a folder there.
juce::String linkedFromText(const juce::File& data)
{
    // A folder that is not a link adds nothing. The sentence begins with a space, so it can follow
    // another directly.
    if (! data.isSymbolicLink())
        return {};
    return " The local data folder \"" + data.getFullPathName() + "\" is a link to \""
           + data.getLinkedTarget().getFullPathName() + "\".";
}

juce::String interruptedText(const juce::StringArray& found)
{
    if (found.isEmpty())
        return {};
    // Starts with a blank line so it can follow another message; recoverLocalData trims that line
    // when the text stands alone.
    return "\n\nAn earlier import was interrupted while it swapped folders: " + found.joinIntoString("; ") + ".";
}
} // namespace

void SettingsOverlay::exportLocalData()
{
    // A data folder without global.conf is refused before any chooser opens.
    if (! LocalDataPackage::getDataFolder().getChildFile("global.conf").existsAsFile())
    {
        showBox("Can't find local data", "Error: Invalid local data structure.", true);
        return;
    }
    // The chooser answers later, and the safe pointer turns null if the overlay is deleted in the
    // meantime.
    juce::Component::SafePointer<SettingsOverlay> safe(this);
    PlatformServices::get().chooseFileAsync(
        "File to be exported", chooserFolder(), "*.zip", true, [safe](const juce::File& chosen) {
            // A default-constructed File ends the export with nothing done.
            if (chosen == juce::File())
                return;
            // Written as a package the import's chooser lists. The dialog warned only about the
            // name it was given: when ".zip" is added here and a file of that name is there, the
            // user is asked before it is replaced.
            const auto target = withZipExtension(chosen);
            // The file is written without asking when no extension was added, or when nothing, not
            // even a dangling link, already has the new name.
            if (target == chosen || ! (target.exists() || target.isSymbolicLink()))
            {
                // Runs even if the overlay is gone, in which case the result box has no component
                // to sit near.
                exportLocalDataTo(target, safe.getComponent());
                return;
            }
            // Asking needs the overlay's askQuestion, so a closed overlay drops the export at this
            // point.
            if (safe == nullptr)
                return;
            safe->askQuestion("File already exists",
                              "There's already a file called: " + target.getFullPathName()
                                  + "\n\nAre you sure you want to overwrite it?",
                              "Overwrite", [safe, target](bool yes) {
                                  if (yes)
                                      exportLocalDataTo(target, safe.getComponent());
                              });
        });
}

void SettingsOverlay::exportLocalDataTo(const juce::File& target, juce::Component* near)
{
    LocalDataPackage::Details details;
    // The package code fills the details, which are read here only to build the message.
    const auto result = LocalDataPackage::exportTo(target, &details);
    auto& services = PlatformServices::get();
    if (result == LocalDataPackage::Result::ok)
        services.showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Local data export complete",
                                     exportedText(details), near, nullptr);
    else if (result == LocalDataPackage::Result::missingLocalData)
        services.showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Can't find local data",
                                     "Error: Invalid local data structure.", near, nullptr);
    else
        services.showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Local data export failed",
                                     exportFailureText(result, target, details), near, nullptr);
}

void SettingsOverlay::importLocalData()
{
    juce::Component::SafePointer<SettingsOverlay> safe(this);
    PlatformServices::get().chooseFileAsync(
        "Select local data package to be imported", chooserFolder(), "*.zip", false, [safe](const juce::File& chosen) {
            if (chosen == juce::File())
                return;
            LocalDataPackage::Details details;
            // The import runs even if the overlay has closed; only the placement of the message
            // depends on it.
            const auto result = LocalDataPackage::importFrom(chosen, &details);
            juce::Component* near = safe.getComponent();
            auto& services = PlatformServices::get();
            // Each message gets the same tail: folders left behind, then interrupted swaps. The
            // failure cause is added here only on success, since the failure texts already include
            // it.
            const auto show = [&](bool warn, const juce::String& title, const juce::String& text) {
                services.showMessageBoxAsync(
                    warn ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::NoIcon, title,
                    text + leftBehindText(details.leftBehind)
                        + (result == LocalDataPackage::Result::ok ? becauseOf(details) : juce::String())
                        + interruptedText(details.interruptedSwaps),
                    near, nullptr);
            };
            const juce::String keptAsItWas = "; the local data was left as it was.";
            using R = LocalDataPackage::Result;
            switch (result)
            {
                case R::ok:
                    // A success that still left folders behind is shown as a warning.
                    show(! details.leftBehind.isEmpty(), "Local data import complete", importedText(details));
                    break;
                case R::unzipFailed: show(false, "Opening file failed", "Failed to unzip the provided file."); break;
                case R::unpackFailed:
                    show(true, "Local data import failed",
                         "The package could not be unpacked beside the local data, so nothing was imported"
                             + keptAsItWas
                             + " Nothing wrong was found in the package: import it again once the cause below is "
                               "removed."
                             + becauseOf(details));
                    break;
                case R::invalidPackage:
                // A missing data folder and the export-only results are all reported as an invalid
                // package.
                case R::missingLocalData:
                case R::unportableName: // export's own
                case R::readFailed:     // export's own
                    show(false, "Invalid local data package",
                         "The file doesn't appear to be a valid local data package. Only packages created via the "
                         "export function can be imported.");
                    break;
                case R::tooLarge:
                    show(true, "Local data package too large",
                         "The package holds more than local data may (" + LocalDataPackage::describeCaps()
                             + "), so nothing was imported" + keptAsItWas);
                    break;
                case R::writeFailed:
                    show(true, "Local data import failed",
                         "The local data could not be replaced; it was left as it was." + becauseOf(details));
                    break;
                case R::backupFailed:
                    show(true, "Local data import failed",
                         "The previous local data could not be copied to the folder \""
                             + LocalDataPackage::getPreviousDataFolder().getFullPathName()
                             + "\", so nothing was imported" + keptAsItWas + becauseOf(details));
                    break;
                case R::notWritable:
                    show(true, "Local data import failed",
                         "The folder \"" + details.unwritableFolder
                             + "\" cannot be written, so the local data could not be replaced and nothing was "
                               "imported"
                             + keptAsItWas + linkedFromText(LocalDataPackage::getDataFolder())
                             + " Make that folder writable, then import again." + becauseOf(details));
                    break;
                case R::setAside:
                {
                    // The set-aside folder is named after its own folder plus ".replaced-". Taking
                    // the text before the last such marker gives the original, as
                    // "data.replaced-1" gives "data" beside it.
                    const auto aside = details.setAsideFolder;
                    const auto own =
                        aside.getSiblingFile(aside.getFileName().upToLastOccurrenceOf(".replaced-", false, false));
                    show(true, "Local data import failed",
                         "Nothing was imported, but the folder \"" + own.getFullPathName()
                             + "\" could not be put back in its place after a failed swap: it is whole in the folder \""
                             + aside.getFullPathName() + "\". Rename that folder back to \"" + own.getFileName()
                             + "\" once the cause below is removed." + becauseOf(details));
                    break;
                }
            }
        });
}

void SettingsOverlay::deleteLocalData()
{
    const auto question = "All settings and presets associated with the user \""
                          + PlatformServices::get().getUserFullName()
                          + "\" are about to be deleted.\n\nDo you really want to proceed?";
    juce::Component::SafePointer<SettingsOverlay> safe(this);
    // Two confirmations are needed. The second is asked through the overlay, so a closed overlay
    // stops before it.
    askQuestion("Deletion of local data", question, "Yes", [safe](bool yes) {
        if (! yes || safe == nullptr)
            return;
        // The inner callback captures nothing, so deletion and its messages go on even if the
        // overlay closes; none of those boxes is tied to a component.
        safe->askQuestion("Confirm deletion of local data", "You are absolutely sure?", "Yes, totally!", [](bool sure) {
            if (! sure)
                return;
            LocalDataPackage::Details details;
            const auto outcome = LocalDataPackage::deleteAll(&details);
            auto& services = PlatformServices::get();
            const auto folder = LocalDataPackage::getDataFolder();
            // Any outcome other than the three named ones is reported as a partial deletion.
            if (outcome == LocalDataPackage::Deletion::deleted)
                services.showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Local data deleted",
                                             "Local data has been deleted.", nullptr, nullptr);
            else if (outcome == LocalDataPackage::Deletion::nothingToDelete)
                services.showMessageBoxAsync(
                    juce::MessageBoxIconType::NoIcon, "No local data to delete",
                    folder.isSymbolicLink()
                        ? "There was no local data to delete: \"" + folder.getFullPathName() + "\" is a link to \""
                              + folder.getLinkedTarget().getFullPathName()
                              + "\", where there is no folder. The link was left as it is."
                        : "There was no local data to delete: there is no folder \"" + folder.getFullPathName() + "\".",
                    nullptr, nullptr);
            else if (outcome == LocalDataPackage::Deletion::notWritable)
                services.showMessageBoxAsync(
                    juce::MessageBoxIconType::WarningIcon, "Local data not deleted",
                    "None of the local data was deleted, as the folder \"" + details.unwritableFolder
                        + "\" cannot be written." + linkedFromText(folder)
                        + " Make that folder writable, then delete again." + becauseOf(details),
                    nullptr, nullptr);
            else
                services.showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Local data not deleted",
                                             "Some of the local data could not be deleted." + becauseOf(details),
                                             nullptr, nullptr);
        });
    });
}

void SettingsOverlay::browseLocalData()
{
    const auto folder = LocalDataPackage::getDataFolder();
    // A missing folder does nothing, with no message.
    if (folder.isDirectory())
        PlatformServices::get().revealFolder(folder);
}

void SettingsOverlay::recoverLocalData()
{
    // Returns a description of each swap it found; the box lists them with the leading blank line
    // trimmed.
    const auto found = LocalDataPackage::recoverInterruptedSwaps();
    if (! found.isEmpty())
        PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Local data",
                                                    interruptedText(found).trimStart(), nullptr, nullptr);
}

void SettingsOverlay::checkConfigFolder()
{
    // The folder is taken from the path getConfigFilePath returns for an empty name.
    const auto folder = juce::File(getConfigFilePath({}));
    const auto outcome = ConfigFolderCheck::run(folder);
    // A writable folder passes without a word. Otherwise the message is shown and the folder is
    // revealed.
    if (outcome.writable)
        return;
    PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                OrvanelAudioProcessor::kProductName, outcome.message, nullptr, nullptr);
    PlatformServices::get().revealFolder(folder);
}
} // namespace orv
