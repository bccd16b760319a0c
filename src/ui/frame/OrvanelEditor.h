#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

#include "processor/OrvanelAudioProcessor.h"
#include "ui/controls/BetterSlider.h"
#include "ui/controls/PresetComboBox.h"
#include "ui/frame/EditorTooltipWindow.h"
#include "ui/frame/overlays/AbstractOverlay.h"
#include "ui/frame/overlays/InfoBanner.h"
#include "ui/frame/overlays/ORVDialog.h"
#include "ui/frame/overlays/WindowOverlay.h"
#include "ui/frame/platform/AsyncUrl.h"
#include "ui/frame/settings/SettingsHost.h"
#include "ui/lookandfeel/LookAndFeelContextMenu.h"
#include "ui/lookandfeel/LookAndFeelFramework.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/lookandfeel/LookAndFeelToolbar.h"
#include "ui/lookandfeel/LookAndFeelToolbarAB.h"
#include "ui/lookandfeel/LookAndFeelToolbarBA.h"
#include "ui/lookandfeel/LookAndFeelToolbarSymbol.h"

namespace orv
{
class DynamicHelpOverlay;

// The base of the maker's plug-in windows: the header strip with its buttons and preset box, the
// tooltips, the start-up curtain, the refresh clock that drives every periodic update, the
// hosting of banners, the help layer and dialogs, and the update check. The product's editor
// derives from it, adds its controls below the header and registers its sliders.
class OrvanelEditor : public juce::AudioProcessorEditor,
                      public juce::Slider::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      public juce::KeyListener,
                      public juce::ActionListener,
                      public AsyncUrl::Listener,
                      public ORVDialog::Listener,
                      public SettingsHost
{
public:
    static constexpr const char* kBuiltInVersion = OrvanelAudioProcessor::kVersionText;
    static constexpr int kDefaultFrameRate = 25;
    // Where the update question goes unless the settings name another server.
    static constexpr const char* kDefaultUpdateServer = "https://updates.orvanel.invalid/";

    // The clock: posts one tick message per frame and waits for it before the next, so ticks
    // never pile up behind a busy message thread.
    class TimerThread : public juce::Thread, private juce::Thread::Listener
    {
    public:
        explicit TimerThread(WindowWake& w) : juce::Thread(juce::String()), wake(w) { addListener(this); }
        ~TimerThread() override { removeListener(this); }
        void run() override;

        OrvanelEditor* owner = nullptr;
        int intervalMs = 0;
        // Set by a window whose last frames changed nothing on screen: the clock then sleeps
        // until something that can change the picture wakes it (WindowWake), looking once per
        // kWatchdogMs for what nothing announces (settings another window saved, the
        // preferences file), and its next frame that finds a change brings the full rate back.
        std::atomic<bool> idle{ false };
        static constexpr int kWatchdogMs = 1000;
        // How long stopping the clock waits for it: until it ends. Past any bound the framework
        // kills the thread, and a thread killed inside a host (held by a debugger, or by a
        // loaded machine) can take the host with it. The clock never waits without a bound
        // itself (each wait ends within a frame, or on the stop signal), so it ends on its own.
        static constexpr int kUntilItEnds = -1;

        // Brings a sleeping clock's next frame forward (the user reached for the window), never
        // faster than the frame rate.
        void wakeIfIdle()
        {
            idle.store(false);
            wake.wake();
        }

    private:
        void exitSignalSent() override { wake.wake(); }

        WindowWake& wake;
        juce::uint32 lastPostMs = 0;
    };

    // Hears the pointer and the wheel anywhere in the window and wakes a slow clock.
    class FrameClockWaker : public juce::MouseListener
    {
    public:
        explicit FrameClockWaker(TimerThread& t) : clock(t) {}
        void mouseEnter(const juce::MouseEvent&) override { clock.wakeIfIdle(); }
        void mouseMove(const juce::MouseEvent&) override { clock.wakeIfIdle(); }
        void mouseDown(const juce::MouseEvent&) override { clock.wakeIfIdle(); }
        void mouseDrag(const juce::MouseEvent&) override { clock.wakeIfIdle(); }
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { clock.wakeIfIdle(); }

    private:
        TimerThread& clock;
    };

    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        explicit TimerThreadMessage(OrvanelEditor* e) : editor(e) {}
        void messageCallback() override;

        OrvanelEditor* editor;
        juce::WaitableEvent done;
    };

    // Hides the window's first frames, while the controls are still catching up.
    class Curtain : public juce::Component
    {
    public:
        Curtain() { setPaintingIsUnclipped(true); }
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff000000u)); }
        void resized() override {}
    };

    explicit OrvanelEditor(OrvanelAudioProcessor& processor);
    ~OrvanelEditor() override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    int getControlParameterIndex(juce::Component& component) override;

    // The periodic refresh; the product's override calls this at its end.
    virtual void timerTick();

    // juce::Slider::Listener: slider drags become parameter edits inside host and undo gestures.
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    // The header: its buttons, the preset box, and Ctrl+C / Ctrl+V for the state clipboard.
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
    // The component's own one-argument key handler stays visible beside the listener's.
    using juce::AudioProcessorEditor::keyPressed;

    // Close requests from the banner, the help layer and dialog overlays.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // Work that overlays ask for: dialog confirmations, settings changes, banner clicks.
    void actionListenerCallback(const juce::String& action) override;
    // The context menu: the product's items first, then scale, instance name and state clipboard.
    virtual void showContextMenu(const juce::MouseEvent& event, juce::PopupMenu& menu);
    juce::PopupMenu buildContextMenu(const juce::PopupMenu& productItems);
    // The chosen item of the context menu or the preset box's menu (0: dismissed).
    virtual void menuItemChosen(int id);

    // The whole state as one line of text on the clipboard, and back.
    virtual void copyStateToClipboard();
    virtual void pasteStateFromClipboard();
    virtual void applyStateText(const juce::String& text);

    // Opens the product's page (`kProductPageUrl`) from the header and the update banner.
    static void openProductPage();

    // What the settings page shows, as the settings actions read it.
    struct SettingsPageValues
    {
        bool scale125 = false, scale150 = false;
        double frameRate = kDefaultFrameRate;
        bool linearDrag = false;
        bool mouseButtonToggle = false;
        double mouseSensitivity = 100.0;
        bool checkForUpdate = false;
        bool highestQuality = false;
    };
    // Reads the dialog's overlay as a settings page; false when it is not one.
    virtual bool readSettingsPage(WindowOverlay& overlay, SettingsPageValues& values);
    // Builds and shows the settings page in the dialog.
    virtual void openSettingsPage();
    // A new help layer for the help button; null when none can be made.
    virtual std::unique_ptr<AbstractOverlay> createHelpLayer();

    virtual void setGuiScale(float scale);
    // The size the window's content takes at the current scale and shape. The editor keeps to
    // it: a host that makes its window larger gets a black margin, never a stretched header.
    virtual juce::Point<int> getContentSize() const;
    // Takes the content size: fixes the editor to it (so the host is told when it shrinks as
    // when it grows) and sets the bounds.
    void applyContentSize();
    virtual void loadScaledImages();
    virtual void reapplyGuiScale();
    virtual void updateControlAppearance() {}
    virtual void setSliderTextBoxesReadOnly();
    virtual void applyMouseSettings(int sliderMode, int sensitivity, int incrementMode);
    // Refills the help layer's regions from the current layout: the header's six areas. The
    // product's override calls this first and adds its own.
    virtual void collectHelpRegions(DynamicHelpOverlay& overlay);

    // Overlays and banners.
    void showOverlayDialog(WindowOverlay* overlay);
    void dialogClosed(ORVDialog* dialogWindow) override;
    void showInfoBanner(juce::Colour colour, const juce::String& text, const juce::String& action, int timeoutMs,
                        bool restartNotice);
    // Result of the editor's asynchronous menus; component is null once the editor is gone.
    static void menuResultCallback(int result, juce::Component* component);

    // The update check.
    void startUpdateCheck();
    void checkLatestVersion() override;
    void urlLoaded(AsyncUrl* source, const juce::String& text) override;
    void imageLoaded(AsyncUrl*, const juce::Image&) override {}
    void urlFailed(AsyncUrl* source, const juce::String& status) override;
    juce::URL getUpdateRequest();

    // Settings texts as the editor reads them: "ui_scale" limited to the scales the window has
    // images for, the frame rate to 5..100.
    static float parseUiScale(const juce::String& text);
    static int parseFrameRate(const juce::String& text);

    // What the product editor and the tests read.
    float getGuiScale() const override { return guiScale; }
    int getHeaderHeight() const { return headerHeight; }
    int getFrameRate() const { return frameRate; }
    int getTickCount() const { return tickCount; }
    int getTimerInterval() const { return timerThread.intervalMs; }
    bool isFrameClockIdle() const { return timerThread.idle.load(); }
    // Puts the clock to sleep or wakes it at once (tests; windows use reportStillFrame).
    void setFrameClockIdle(bool idle) { timerThread.idle.store(idle); }
    // The product window tells during each frame whether it showed a still picture; after
    // half a second of still frames (and nothing left for the engine) the clock sleeps.
    void reportStillFrame(bool still)
    {
        frameStill = still;
        frameReported = true;
    }
    // Something that frames will show happened outside the window's own events.
    void wakeFrameClock() { timerThread.wakeIfIdle(); }
    bool isUpdateAvailable() const override { return updateAvailable; }
    const juce::String& getLatestVersion() const { return latestVersion; }
    InfoBanner* getBanner() const { return banner.get(); }
    bool isBannerRestartNotice() const { return bannerIsRestartNotice; }
    ORVDialog* getDialog() const { return dialog.get(); }
    WindowOverlay* getDialogOverlay() const { return dialog != nullptr ? dialogOverlay : nullptr; }
    AbstractOverlay* getHelpOverlay() const { return helpOverlay.get(); }
    Curtain& getCurtain() { return curtain; }
    AsyncUrl& getUpdateFetch() { return updateFetch; }
    OrvanelAudioProcessor& getOrvanelProcessor() override { return orvanelProcessor; }

protected:
    // The latency change the processor flagged for the window since the last tick, taken and
    // cleared in one step; false when there is none. Virtual so a test window can feed changes.
    virtual bool takeLatencyChange(int& samples);
    // Tells the processor whether a window is open (it then flags preparations for the window).
    void setProcessorEditorOpen(bool open);
    // Hands a help layer to the editor, which shows it over everything and owns it.
    void setHelpOverlay(std::unique_ptr<AbstractOverlay> overlay);
    // Saves the GUI scale in the settings and hands it to the help layer, the banner and the
    // open dialog; the last step of every setGuiScale.
    void saveScaleAndScaleOverlays();
    void removeBanner();
    // Where a banner shows: the strip right under the header, as wide as the header.
    juce::Rectangle<int> bannerBounds() const;
    void removeHelpOverlay();
    void closeDialog();
    void refreshPresetBoxItems();
    int userPresetCount();

    // The process-wide default look: one object shared by every open editor, so closing one
    // window never leaves another window's dialogs without it. The standalone application
    // gives the framework's windows the framework's look instead and ours to ours alone.
    struct SharedDefaultLook
    {
        SharedDefaultLook();
        ~SharedDefaultLook();
        LookAndFeelOverlay look;
        LookAndFeelFramework frameworkLook;
    };

    // Declared first, so it goes last, once everything else of the window has let go of its
    // artwork: the framework's image cache keeps what the window drew and looks every two seconds
    // whether to drop it, which it does five seconds after its last use, so a closed window kept the
    // plug-in's timer thread waking for that long. Released here, the cache is empty with the last
    // window and its timer ends at its next look. Images another open window uses stay.
    struct CachedImagesRelease
    {
        ~CachedImagesRelease() { juce::ImageCache::releaseUnusedImages(); }
    } cachedImagesRelease;

    OrvanelAudioProcessor& orvanelProcessor;

    LookAndFeelToolbar lookAndFeelToolbar;
    LookAndFeelToolbarAB lookAndFeelToolbarAB;
    LookAndFeelToolbarBA lookAndFeelToolbarBA;
    LookAndFeelToolbarSymbol lookAndFeelToolbarSymbol;
    juce::SharedResourcePointer<SharedDefaultLook> sharedDefaultLook;
    LookAndFeelOverlay& lookAndFeelOverlay;
    LookAndFeelContextMenu lookAndFeelContextMenu;
    juce::String latestVersion;
    bool updateAvailable = false;
    int headerLeftInset = 0;
    int headerRightInset = 0;
    TimerThread timerThread{ orvanelProcessor.getWindowWake() };
    FrameClockWaker frameClockWaker{ timerThread };
    bool frameStill = false;
    bool frameReported = false;
    bool engineChangesPending = false;
    int stillFrames = 0;
    AsyncUrl updateFetch;
    int baseWidth = 400;
    int baseHeight = 300;
    int headerHeight = 28;
    float guiScale = 1.0f;
    juce::Array<BetterSlider*> sliders;
    bool mouseSettingsChanged = true;
    EditorTooltipWindow tooltipWindow{ nullptr, 700 };
    Curtain curtain;
    juce::ToggleButton undoButton, redoButton, copyAToBButton, copyBToAButton, helpButton, settingsButton, stateAButton,
        stateBButton, presetUpButton, presetDownButton, productPageButton;
    PresetComboBox presetBox;
    // Shown after the current preset's name while what plays differs from that preset. A word,
    // not a star: the Quality button beside it ends in "*" while mixed phase is on.
    static constexpr const char* kModifiedPresetMark = " (modified)";
    // What plays came from a user preset another instance or program deleted, or changed.
    static constexpr const char* kDeletedPresetMark = " (deleted elsewhere)";
    static constexpr const char* kChangedPresetMark = " (changed elsewhere)";
    static juce::String goneNotice(const GoneFromFile& gone, const juce::String& listedNow);
    // The settings file was there but did not parse when the window opened or its preset menu
    // last opened.
    bool settingsFileDamaged = false;
    int presetBoxWidth = -1;
    juce::Array<std::pair<juce::Component*, int>> parameterComponents;
    std::unique_ptr<AbstractOverlay> helpOverlay;
    std::unique_ptr<ORVDialog> dialog;
    WindowOverlay* dialogOverlay = nullptr;
    std::unique_ptr<InfoBanner> banner;
    bool bannerIsRestartNotice = false;
    ParamController* paramController = nullptr;
    int tickCount = 0;
    int updateBannerCounter = 0;
    juce::uint32 lastBannerTickMs = 0;
    int frameRate = kDefaultFrameRate;
    std::atomic<int> runningTicks{ 0 };
    juce::int64 lastPreferencesTestMs = 0;
    // Tells the processor a window is open, from the end of construction to the start of
    // destruction.
    std::optional<OrvanelAudioProcessor::EditorOpenMark> editorOpenMark;

private:
    void readVersionSettings();
    void readUiScaleSetting();
    void readFrameRateSetting();
    void setUpHeader();
    void tickSettingsChangedElsewhere();
    void tickFlushToEngine();
    void tickPreferencesFile();
    void tickMouseSettings();
    void tickHeaderStates();
    void tickModifiedMark();
    void tickLatency();
    void tickUpdateBanner();
    void tickSliderDefaults();
    void tickFrameClockPace();

    int markedPresetId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvanelEditor)
};
} // namespace orv
