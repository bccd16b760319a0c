#include "ui/frame/OrvanelEditor.h"

#include "params/ProductSettingsCache.h"
#include "ui/frame/LiveEditorSet.h"
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/frame/platform/XEventQueue.h"
#include "ui/frame/settings/UpdateStatusView.h"
#include "ui/frame/settings/UpdateVersion.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace orv
{
namespace
{
// When any clock last finished waiting for its tick: a tick that has only just ended gives the
// message thread a short breather before the next clock posts.
std::atomic<juce::uint32> lastMessageDoneMs{ 0 };

juce::String glyph(juce::juce_wchar codePoint) { return juce::String::charToString(codePoint); }

bool reportsLatencyAtOnce(juce::AudioProcessor::WrapperType type)
{
    // These wrappers pass a new latency to the host straight away, even while it plays.
    return type == juce::AudioProcessor::wrapperType_VST || type == juce::AudioProcessor::wrapperType_VST3
           || type == juce::AudioProcessor::wrapperType_LV2;
}
} // namespace

OrvanelEditor::SharedDefaultLook::SharedDefaultLook() = default;

OrvanelEditor::SharedDefaultLook::~SharedDefaultLook()
{
    const auto* current = &juce::LookAndFeel::getDefaultLookAndFeel();
    if (current == &look || current == &frameworkLook)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

//==============================================================================
void OrvanelEditor::TimerThread::run()
{
    // The wake count when the last frame was posted: what came in after it is news to that
    // frame too, so the clock does not sleep through it.
    uint32_t newsAtFrame = wake.newsCount();
    // A clock started anew (a new frame rate) starts at its rate.
    idle.store(false);
    while (! threadShouldExit())
    {
        if (idle.load())
            wake.sleep(newsAtFrame, kWatchdogMs);
        else
            wait(intervalMs);
        if (threadShouldExit())
            break;
        // Woken early: keep at least one frame's time since the last tick.
        const auto sinceLast = juce::Time::getMillisecondCounter() - lastPostMs;
        if (sinceLast < (juce::uint32) intervalMs)
        {
            wait((int) ((juce::uint32) intervalMs - sinceLast));
            if (threadShouldExit())
                break;
        }

        const auto now = juce::Time::getMillisecondCounter();
        const auto last = lastMessageDoneMs.load();
        if (last == now || last == now - 1)
        {
            wait(2);
            if (threadShouldExit())
                break;
        }

        lastPostMs = juce::Time::getMillisecondCounter();
        newsAtFrame = wake.newsCount();
        juce::ReferenceCountedObjectPtr<TimerThreadMessage> message(new TimerThreadMessage(owner));
        if (! message->post())
            continue;

        for (int i = 0; i < 50 && ! threadShouldExit(); ++i)
            if (message->done.wait(10))
                break;
        if (threadShouldExit())
            break;
        lastMessageDoneMs = juce::Time::getMillisecondCounter();
    }
}

void OrvanelEditor::TimerThreadMessage::messageCallback()
{
    auto& live = LiveEditorSet::get();
    bool isLive;
    {
        std::lock_guard<RecursivePiMutex> guard(live.getLock());
        isLive = live.containsLocked(editor);
        if (isLive)
            ++editor->runningTicks;
    }
    if (isLive)
    {
        editor->timerTick();
        std::lock_guard<RecursivePiMutex> guard(live.getLock());
        if (live.containsLocked(editor))
            --editor->runningTicks;
    }
    // Expose and resize events that a pointer or focus query read off the display connection
    // since the last frame would otherwise wait for the next event to arrive (XEventQueue.h).
    XEventQueue::dispatchQueuedEvents();
    done.signal();
}

//==============================================================================
OrvanelEditor::OrvanelEditor(OrvanelAudioProcessor& p)
    : juce::AudioProcessorEditor(p),
      orvanelProcessor(p),
      lookAndFeelOverlay(sharedDefaultLook->look),
      paramController(&p.getParamController())
{
    latestVersion = kBuiltInVersion;
    updateAvailable = false;
    readVersionSettings();

    mouseSettingsChanged = true;
    setOpaque(true);
    baseWidth = 400;
    baseHeight = 300;
    updateFetch.addListener(this);
    headerHeight = roundedPx(28.0f, guiScale);
    readUiScaleSetting();

    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        // The standalone application shares the framework's globals with the framework's own
        // windows (its main window, audio settings and file choosers), which must keep their
        // looks: ours go to this window's components, its dialogs and its message boxes only.
        // The default stays the framework's look, with the one thing it must answer for our
        // texts too: the typeface of fonts that have none (LookAndFeelFramework).
        setLookAndFeel(&lookAndFeelOverlay);
        PlatformServices::setMessageBoxLook(&lookAndFeelOverlay);
        juce::LookAndFeel::setDefaultLookAndFeel(&sharedDefaultLook->frameworkLook);
    }
    else
    {
        // A plug-in's framework globals are its own: every window in them is ours.
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeelOverlay);
    }
    tooltipWindow.setLookAndFeel(&lookAndFeelToolbar);
    tooltipWindow.setOpaque(false);
    // A tooltip window listens to the mouse on the whole desktop, and while any such listener
    // exists the framework asks the display for the pointer's position ten, and once the pointer
    // has moved fifty, times a second, for good. Our tips belong to this window and its dialogs:
    // it hears their mouse events (a click hides a tip) and nothing else.
    juce::Desktop::getInstance().removeGlobalMouseListener(&tooltipWindow);
    addMouseListener(&tooltipWindow, true);

    setUpHeader();

    curtain.setAlwaysOnTop(true);
    addAndMakeVisible(curtain);

    headerLeftInset = headerRightInset = 0;
    addKeyListener(this);
    addMouseListener(&frameClockWaker, true);

    auto& manager = paramController->getManager();
    for (int i = 0; i < manager.getNumParameters(); ++i)
        manager.getParameter(i).setChangeFlags(ChangeFlags::window);

    tickCount = 0;
    updateBannerCounter = 0;
    runningTicks = 0;
    LiveEditorSet::get().add(this);
    setProcessorEditorOpen(true);

    setOpaque(true);
    juce::Component::unfocusAllComponents();

    readFrameRateSetting();
    timerThread.stopThread(TimerThread::kUntilItEnds);
    timerThread.owner = this;
    timerThread.intervalMs = 1000 / frameRate;
    timerThread.startThread();
}

OrvanelEditor::~OrvanelEditor()
{
    // A tick must never start on a half-destroyed window: stop the clock, let a running tick
    // end, then leave the set that queued ticks test.
    timerThread.stopThread(TimerThread::kUntilItEnds);
    // Ticks run on the message thread: when this destructor runs there too, a running tick of
    // this editor is one of its callers (a host closing the window from a loop inside the
    // tick), and waiting for it would never end. The tick message checks the set afterwards.
    while (runningTicks.load() > 0 && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        juce::Thread::sleep(10);
    LiveEditorSet::get().remove(this);
    removeMouseListener(&frameClockWaker);
    setProcessorEditorOpen(false);

    juce::PopupMenu::dismissAllActiveMenus();
    updateFetch.aborted = true;
    updateFetch.stopAndWait();
    updateFetch.removeListener(this);

    closeDialog();
    removeHelpOverlay();
    removeBanner();

    removeMouseListener(&tooltipWindow);
    removeKeyListener(this);
    setLookAndFeel(nullptr);
    presetBox.removeListener(this);
    presetBox.setLookAndFeel(nullptr);
    tooltipWindow.setLookAndFeel(nullptr);
    for (auto* button : { &undoButton, &redoButton, &copyAToBButton, &copyBToAButton, &helpButton, &settingsButton,
                          &stateAButton, &stateBButton, &presetUpButton, &presetDownButton, &productPageButton })
    {
        button->removeListener(this);
        button->setLookAndFeel(nullptr);
    }
}

void OrvanelEditor::setProcessorEditorOpen(bool open)
{
    if (open)
        editorOpenMark.emplace(orvanelProcessor);
    else
        editorOpenMark.reset();
}

bool OrvanelEditor::takeLatencyChange(int& samples) { return orvanelProcessor.takeLatencyChangeForWindow(samples); }

void OrvanelEditor::readVersionSettings()
{
    juce::String last, current;
    paramController->getSetting("last_update_check", "version", {}, last);
    paramController->getSetting("current_version", "version", {}, current);
    if (current != kBuiltInVersion)
    {
        // Installed anew or updated: whatever was known about newer versions is stale.
        paramController->setSetting("current_version", "version", kBuiltInVersion);
        paramController->setSetting("last_update_check", "version", kBuiltInVersion);
        last = kBuiltInVersion;
    }
    if (last != latestVersion)
        latestVersion = last;
}

float OrvanelEditor::parseUiScale(const juce::String& text)
{
    const float value = text.replace(",", ".").getFloatValue();
    // "nan" parses, and no comparison would keep it out of the window's geometry.
    return std::isnan(value) ? 1.0f : juce::jlimit(1.0f, 1.5f, value);
}

int OrvanelEditor::parseFrameRate(const juce::String& text)
{
    return juce::jlimit(5, 100, std::atoi(text.toRawUTF8()));
}

void OrvanelEditor::readUiScaleSetting()
{
    juce::String text;
    if (! paramController->getSetting("ui_scale", "scale", {}, text) || text.isEmpty())
    {
        paramController->setSetting("ui_scale", "scale", "1.0");
        return;
    }
    guiScale = parseUiScale(text);
}

void OrvanelEditor::readFrameRateSetting()
{
    juce::String text;
    if (paramController->getSetting("refreshRate", "fps", {}, text))
        frameRate = parseFrameRate(text);
    else
    {
        paramController->setSetting("refreshRate", "fps", juce::String(kDefaultFrameRate));
        frameRate = kDefaultFrameRate;
    }
}

void OrvanelEditor::setUpHeader()
{
    struct ButtonSpec
    {
        juce::ToggleButton& button;
        juce::LookAndFeel& look;
        juce::String text;
        juce::String tooltip;
    };
    const ButtonSpec specs[] = {
        { undoButton, lookAndFeelToolbarSymbol, glyph(0xf060), {} },
        { redoButton, lookAndFeelToolbarSymbol, glyph(0xf061), {} },
        { helpButton, lookAndFeelToolbarSymbol, glyph(0xf128), {} },
        { settingsButton, lookAndFeelToolbarSymbol, glyph(0xf013), {} },
        { productPageButton, lookAndFeelToolbarSymbol, glyph(0xf13e), {} },
        { stateAButton, lookAndFeelToolbarAB, {}, "State A" },
        { stateBButton, lookAndFeelToolbarBA, {}, "State B" },
        { copyAToBButton, lookAndFeelToolbar, "A > B", "Copy A to B" },
        { copyBToAButton, lookAndFeelToolbar, "A < B", "Copy B to A" },
    };
    for (const auto& spec : specs)
    {
        spec.button.setLookAndFeel(&spec.look);
        spec.button.setButtonText(spec.text);
        if (spec.tooltip.isNotEmpty())
            spec.button.setTooltip(spec.tooltip);
        spec.button.addListener(this);
        addAndMakeVisible(spec.button);
    }
    helpButton.setRepaintsOnMouseActivity(true);
    helpButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xffffa500u));

    presetBoxWidth = -1;
    presetBox.setLookAndFeel(&lookAndFeelToolbar);
    presetBox.setEditableText(false);
    presetBox.setJustificationType(juce::Justification::centredLeft);
    presetBox.setMenuResultFunction(&OrvanelEditor::menuResultCallback);
    // Other instances and processes share the user presets: the list shows what the file holds
    // whenever it opens.
    presetBox.onBeforeShowing = [this] {
        paramController->followPresetFile();
        settingsFileDamaged = paramController->settingsFileDamaged();
        tickHeaderStates();
    };
    settingsFileDamaged = paramController->settingsFileDamaged();
    refreshPresetBoxItems();
    presetBox.addListener(this);
    {
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        presetBox.setSelectedId(paramController->getManager().currentPreset + 1, juce::dontSendNotification);
    }
    addAndMakeVisible(presetBox);

    for (auto* step : { &presetUpButton, &presetDownButton })
    {
        addAndMakeVisible(*step);
        step->setLookAndFeel(&lookAndFeelToolbarSymbol);
        step->addListener(this);
    }
    presetUpButton.setButtonText(glyph(0xf0d8));
    presetDownButton.setButtonText(glyph(0xf0d7));

    // Tools and tests find the header's controls by these ids, as they find the window's own.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &undoButton, "undoButton" },
        { &redoButton, "redoButton" },
        { &copyAToBButton, "copyAToBButton" },
        { &copyBToAButton, "copyBToAButton" },
        { &stateAButton, "stateAButton" },
        { &stateBButton, "stateBButton" },
        { &presetBox, "presetBox" },
        { &presetUpButton, "presetUpButton" },
        { &presetDownButton, "presetDownButton" },
        { &helpButton, "helpButton" },
        { &settingsButton, "settingsButton" },
        { &productPageButton, "productPageButton" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID(id);
}

int OrvanelEditor::userPresetCount()
{
    // The number of user slots the product has, not how many of them hold a preset: saving the
    // first preset must be possible, and the list must already have a place for it.
    std::lock_guard<RecursivePiMutex> fileGuard(ProductSettingsCache::get().presetFileLock);
    return paramController->getManager().userPresetCount;
}

void OrvanelEditor::refreshPresetBoxItems()
{
    auto& manager = paramController->getManager();
    const int userSlots = userPresetCount();
    presetBox.clear(juce::dontSendNotification);
    std::lock_guard<RecursivePiMutex> guard(paramController->lock);
    const int slots = (int) manager.presetSlots.size();
    const int factory = manager.factoryPresetCount;
    for (int i = 0; i < juce::jmin(factory, slots); ++i)
        presetBox.addItem(paramController->getPresetName(i), i + 1);
    if (userSlots >= 1)
    {
        presetBox.addSeparator();
        for (int i = factory; i < slots; ++i)
        {
            presetBox.addItem(paramController->getPresetName(i), i + 1);
            presetBox.setItemEnabled(i + 1, manager.presetSlots[(size_t) i].loaded);
        }
    }
}

//==============================================================================
void OrvanelEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff000000u)); }

void OrvanelEditor::resized()
{
    const float s = guiScale;
    const auto R = [s](float x) { return roundedPx(x, s); };
    const int a = R(3), h = R(22), hh = R(11), w = R(24), wd = R(36), g = R(1), q = R(14);

    curtain.setBounds(0, 0, getWidth(), getHeight());
    // The header spans the content, whatever room the host gives the window.
    const int width = getContentSize().x;
    productPageButton.setBounds(width - g - headerRightInset - a - w, a, w, h);
    settingsButton.setBounds(productPageButton.getX() - (w + g), a, w, h);
    helpButton.setBounds(settingsButton.getX() - (w + g), a, w, h);
    undoButton.setBounds(headerLeftInset + a, a, w, h);
    redoButton.setBounds(undoButton.getRight() + g, a, w, h);

    const int avail = (helpButton.getRight() - redoButton.getRight()) + g - w - 2 * wd - 5 * q;
    if (presetBox.scale != s)
        presetBox.setScale(s);
    const int boxWidth = presetBoxWidth != -1 ? juce::jmin(presetBoxWidth, avail) : juce::jmin(R(214), avail);
    presetBox.setBounds(redoButton.getRight() + q, a, boxWidth, h);

    presetUpButton.setBounds(presetBox.getRight() + g, a, w, hh);
    presetDownButton.setBounds(presetUpButton.getX(), presetUpButton.getBottom(), w, hh);
    stateAButton.setBounds(presetUpButton.getRight() + q, a, wd, h);
    stateBButton.setBounds(stateAButton.getBounds());
    copyAToBButton.setBounds(stateAButton.getRight() + g, a, wd, h);
    copyBToAButton.setBounds(copyAToBButton.getBounds());

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds(0, 0, getWidth(), getHeight());
        helpOverlay->repaint();
    }
    if (banner != nullptr)
        banner->setBounds(bannerBounds());
}

juce::Rectangle<int> OrvanelEditor::bannerBounds() const
{
    // A notice comes right after a click in the header (a quality switch moves the latency),
    // often before the next one there: laid over the header it would take that click and hide
    // the controls for as long as it shows. Under the header it covers only the top edge of
    // what lies below, and the header stays as it was.
    const int left = juce::jmax(0, headerLeftInset);
    const int width = juce::jmax(0, getContentSize().x - left);
    return { left, headerHeight, width, headerHeight };
}

void OrvanelEditor::mouseDown(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (! parent->isEnabled())
            return;
    // On Linux a ctrl-click is not a right click by itself: both open the menu here.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        juce::PopupMenu menu;
        showContextMenu(e, menu);
    }
}

//==============================================================================
int OrvanelEditor::getControlParameterIndex(juce::Component& component)
{
    if (auto* bound = dynamic_cast<ParamManagerComponent*>(&component))
        return bound->parameterIndex;
    for (const auto& entry : parameterComponents)
        if (entry.first == &component && component.isShowing())
            return entry.second;
    return -1;
}

void OrvanelEditor::sliderValueChanged(juce::Slider* slider)
{
    if (auto* s = dynamic_cast<BetterSlider*>(slider); s != nullptr && s->parameterIndex >= 0)
        orvanelProcessor.setParameterFromEditor(s->parameterIndex, (float) s->getValue());
}

void OrvanelEditor::sliderDragStarted(juce::Slider* slider)
{
    if (auto* s = dynamic_cast<BetterSlider*>(slider); s != nullptr && s->parameterIndex >= 0)
    {
        // The host gesture encloses the undo gesture.
        orvanelProcessor.beginParameterGesture(s->parameterIndex);
        paramController->beginGesture(s->parameterIndex);
    }
}

void OrvanelEditor::sliderDragEnded(juce::Slider* slider)
{
    if (auto* s = dynamic_cast<BetterSlider*>(slider); s != nullptr && s->parameterIndex >= 0)
    {
        paramController->endGesture(s->parameterIndex);
        orvanelProcessor.endParameterGesture(s->parameterIndex);
    }
}

void OrvanelEditor::applyMouseSettings(int sliderMode, int sensitivity, int incrementMode)
{
    const float u = (float) sensitivity / -200.0f + 1.0f;
    const bool velocity = sliderMode == 0 && incrementMode != 1;
    const int dragPixels = (int) (u * 800.0f) + 150;
    const double velocitySensitivity = (double) ((1.0f - u) * 1.5f + 0.6f);
    const int swapModifiers =
        juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;
    for (auto* slider : sliders)
    {
        slider->setVelocityBasedMode(velocity);
        slider->setMouseDragSensitivity(dragPixels);
        slider->setVelocityModeParameters(velocitySensitivity, 1, 0.02, false,
                                          (juce::ModifierKeys::Flags) swapModifiers);
        slider->snapMode = incrementMode == 1;
    }
}

void OrvanelEditor::setSliderTextBoxesReadOnly()
{
    for (auto* slider : sliders)
    {
        if (slider->isTextBoxEditable())
        {
            slider->setTextBoxStyle(slider->getTextBoxPosition(), true, slider->getTextBoxWidth(),
                                    slider->getTextBoxHeight());
            slider->repaint();
            slider->lookAndFeelChanged();
        }
    }
}

//==============================================================================
void OrvanelEditor::setGuiScale(float requested)
{
    if (requested == 1.25f)
    {
        guiScale = 1.25f;
        headerHeight = 35;
    }
    else if (requested == 1.5f)
    {
        guiScale = 1.5f;
        headerHeight = 42;
    }
    else
    {
        guiScale = 1.0f;
        headerHeight = 28;
    }

    loadScaledImages();
    applyContentSize();
    saveScaleAndScaleOverlays();
    repaint();
}

juce::Point<int> OrvanelEditor::getContentSize() const
{
    return { roundedPx((float) baseWidth, guiScale), headerHeight + roundedPx((float) baseHeight, guiScale) };
}

void OrvanelEditor::applyContentSize()
{
    const auto size = getContentSize();
    const bool sameSize = getWidth() == size.x && getHeight() == size.y;
    // The limits keep the size when a host resizes the window around the editor; setting them
    // already gives the editor the new size.
    setResizeLimits(size.x, size.y, size.x, size.y);
    if (sameSize)
        resized();
    else
        setBounds(getX(), getY(), size.x, size.y);
}

void OrvanelEditor::saveScaleAndScaleOverlays()
{
    paramController->setSetting("ui_scale", "scale", juce::String::formatted("%.*f", 2, (double) guiScale));

    if (helpOverlay != nullptr)
        helpOverlay->setScale(guiScale);
    if (banner != nullptr)
        banner->setScale(guiScale);
    if (dialog != nullptr)
    {
        dialog->setScale(guiScale);
        if (dialogOverlay != nullptr)
            dialogOverlay->setScale(guiScale);
    }
}

void OrvanelEditor::loadScaledImages()
{
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*>{
             &lookAndFeelToolbar, &lookAndFeelToolbarAB, &lookAndFeelToolbarBA, &lookAndFeelToolbarSymbol,
             &lookAndFeelOverlay, &lookAndFeelContextMenu })
        look->scale = guiScale;

    for (auto* slider : sliders)
    {
        if (slider->scale == guiScale)
            continue;
        slider->scale = guiScale;
        if (slider->ruler.scale != guiScale)
        {
            slider->ruler.scale = guiScale;
            slider->ruler.resized();
        }
        slider->resized();
    }
}

void OrvanelEditor::reapplyGuiScale() { setGuiScale(guiScale); }

//==============================================================================
void OrvanelEditor::removeBanner()
{
    if (banner == nullptr)
        return;
    removeChildComponent(banner.get());
    banner->setLookAndFeel(nullptr);
    banner.reset();
}

void OrvanelEditor::removeHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;
    removeChildComponent(helpOverlay.get());
    helpOverlay.reset();
    tooltipWindow.setEnabled(true);
}

void OrvanelEditor::closeDialog()
{
    dialog.reset();
    dialogOverlay = nullptr;
}

void OrvanelEditor::setHelpOverlay(std::unique_ptr<AbstractOverlay> overlay)
{
    removeHelpOverlay();
    helpOverlay = std::move(overlay);
    if (helpOverlay == nullptr)
        return;
    helpOverlay->addChangeListener(this);
    if (auto* help = dynamic_cast<DynamicHelpOverlay*>(helpOverlay.get()))
        collectHelpRegions(*help);
    helpOverlay->setScale(guiScale);
    helpOverlay->setBounds(0, 0, getWidth(), getHeight());
    addAndMakeVisible(*helpOverlay);
    tooltipWindow.setEnabled(false);
}

void OrvanelEditor::showInfoBanner(juce::Colour colour, const juce::String& text, const juce::String& action,
                                   int timeoutMs, bool restartNotice)
{
    auto newBanner = std::make_unique<InfoBanner>(colour, text, action);
    newBanner->startTimeout(timeoutMs);
    newBanner->setBounds(bannerBounds());
    removeBanner();
    banner = std::move(newBanner);
    banner->addChangeListener(this);
    banner->addActionListener(this);
    bannerIsRestartNotice = restartNotice;
    banner->setScale(guiScale);
    banner->resized();
    addAndMakeVisible(*banner);
    banner->toFront(false);
}

void OrvanelEditor::showOverlayDialog(WindowOverlay* overlay)
{
    std::unique_ptr<WindowOverlay> owned(overlay);
    const float s = guiScale;

    closeDialog();
    dialogOverlay = overlay;

    auto window = std::make_unique<ORVDialog>(overlay->title);
    // The frame and anything in it without a look of its own (the process-wide default in a
    // plug-in, which the standalone application leaves to the framework).
    window->setLookAndFeel(&lookAndFeelOverlay);
    window->setResizable(false, false);
    window->setScale(s);
    overlay->setScale(s);
    if (overlay->getCachedComponentImage() == nullptr)
        overlay->setBufferedToImage(true);

    window->setTitleBarTextCentred(false);
    window->setUsingNativeTitleBar(false);
    window->setContentOwned(owned.release(), true);
    window->setResizable(false, false);
    window->setDropShadowEnabled(true);
    window->setOpaque(true);
    window->setRepaintsOnMouseActivity(false);
    window->setAlwaysOnTop(true);
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setVisible(true);
    window->enterModalState(false, nullptr, false);

    dialog = std::move(window);
    dialog->centreAroundComponent(this, dialog->getWidth(), dialog->getHeight());
    // A dialog with a name field is ready for typing as it opens: the window takes the focus and
    // hands it to the field (at once where the display allows, else when the focus arrives).
    if (overlay->getInitialFocus() != nullptr)
        dialog->toFront(true);

    overlay->addChangeListener(this);
    overlay->addActionListener(this);
    dialog->addListener(this);
    dialog->addMouseListener(&tooltipWindow, true);
}

void OrvanelEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    wakeFrameClock();
    if (banner != nullptr && source == banner.get())
        removeBanner();
    else if (helpOverlay != nullptr && source == helpOverlay.get())
        removeHelpOverlay();
    closeDialog();
}

void OrvanelEditor::dialogClosed(ORVDialog* dialogWindow)
{
    // Only the editor's own dialog is its to delete.
    if (dialogWindow != nullptr && dialogWindow == dialog.get())
        closeDialog();
}

void OrvanelEditor::menuResultCallback(int result, juce::Component* component)
{
    if (auto* editor = dynamic_cast<OrvanelEditor*>(component))
        editor->menuItemChosen(result);
}

//==============================================================================
void OrvanelEditor::timerTick()
{
    if (tickCount < 50)
        ++tickCount;

    // The curtain lifts over the first frames, while the controls catch up.
    if (tickCount == 3 && std::abs(curtain.getAlpha() - 0.5f) > 0.01f) // alpha is kept as a byte
        curtain.setAlpha(0.5f);
    if (tickCount == 4 && curtain.getParentComponent() == this)
        removeChildComponent(&curtain);

    auto& globals = orvanelProcessor.getGlobalParams();
    if (tickCount == 30 && globals.getParameter(GlobalParamList::checkForUpdate).getIntValue() == 1)
        startUpdateCheck();

    tickSettingsChangedElsewhere();
    tickFlushToEngine();
    tickPreferencesFile();
    tickMouseSettings();
    tickHeaderStates();
    updateControlAppearance();

    // A restart notice is obsolete once the host has prepared playback again.
    if (orvanelProcessor.takeEditorOpenWhenPrepared() && bannerIsRestartNotice && banner != nullptr)
        removeBanner();

    tickLatency();
    tickUpdateBanner();

    if (auto* help = dynamic_cast<DynamicHelpOverlay*>(helpOverlay.get()))
        collectHelpRegions(*help);

    tickSliderDefaults();
    orvanelProcessor.postPendingRequests();
    tickFrameClockPace();
}

void OrvanelEditor::tickFrameClockPace()
{
    // Changes often come in bursts (a dragged control, a curve answered a frame after its
    // change, a chain switch settling): the clock keeps its rate for half a second of still
    // frames before it sleeps. The start-up frames, an open help layer and changes the engine
    // has not taken yet always count as busy. A window that tells nothing keeps its pace.
    if (! std::exchange(frameReported, false))
        return;
    const bool still = frameStill && tickCount >= 50 && helpOverlay == nullptr && ! engineChangesPending;
    frameStill = false;
    stillFrames = still ? juce::jmin(stillFrames + 1, 1 << 20) : 0;
    const int stillFramesBeforeSleep = juce::jmax(1, frameRate / 2);
    timerThread.idle.store(stillFrames > stillFramesBeforeSleep);
}

void OrvanelEditor::tickSettingsChangedElsewhere()
{
    // A scale chosen in another instance's window reaches this one through the shared settings.
    const int changes = ProductSettingsCache::get().getChangeCount();
    if (changes == paramController->lastSettingsChangeCount.load())
        return;
    paramController->lastSettingsChangeCount = changes;

    juce::String text;
    if (! paramController->getSetting("ui_scale", "scale", {}, text))
        setGuiScale(1.0f);
    else
        setGuiScale(parseUiScale(text));
}

void OrvanelEditor::tickFlushToEngine()
{
    auto& manager = paramController->getManager();
    engineChangesPending = false;
    for (int i = 0; i < manager.getNumParameters(); ++i)
    {
        if (! manager.getParameter(i).hasChangeFlags(ChangeFlags::engine))
            continue;
        // A frame that finds changes for the engine keeps the clock going until they are taken.
        engineChangesPending = true;
        // A held lock defers the flush to a later tick.
        orvanelProcessor.tryFlushParameterChangesToDsp();
        break;
    }
}

void OrvanelEditor::tickPreferencesFile()
{
    const auto now = juce::Time::currentTimeMillis();
    if (now - lastPreferencesTestMs < 1000 && now >= lastPreferencesTestMs)
        return;
    lastPreferencesTestMs = now;
    orvanelProcessor.getGlobalParams().reloadIfChanged();
}

void OrvanelEditor::tickMouseSettings()
{
    auto& globals = orvanelProcessor.getGlobalParams();
    bool changed = globals.getParameter(GlobalParamList::sliderMode).testAndClearChangeFlags(ChangeFlags::window);
    if (! changed)
        changed = globals.getParameter(GlobalParamList::mouseSensitivity).testAndClearChangeFlags(ChangeFlags::window);
    if (! changed && ! mouseSettingsChanged)
        return;

    juce::String incrementText;
    paramController->getSetting("sliderIncrement", "mode", {}, incrementText);
    applyMouseSettings(globals.getParameter(GlobalParamList::sliderMode).getIntValue(),
                       globals.getParameter(GlobalParamList::mouseSensitivity).getIntValue(),
                       std::atoi(incrementText.toRawUTF8()));
    mouseSettingsChanged = false;
}

void OrvanelEditor::tickHeaderStates()
{
    auto& manager = paramController->getManager();
    // The descriptions are formatted only when the history changed; the counts every tick.
    // The flag is cleared before reading, so a change in between is seen on the next tick.
    const bool historyChanged = paramController->historyChanged.exchange(false);
    const auto history = paramController->getHistoryTexts(historyChanged);
    const bool undoOn = paramController->undoEnabled.load();

    undoButton.setEnabled(undoOn && history.undoCount > 0);
    redoButton.setEnabled(undoOn && history.redoCount > 0);

    int current, factory, slots;
    bool bActive, linked, defaultSaved, currentLoaded, canStepUp = false, canStepDown = false;
    GoneFromFile gone;
    {
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        current = manager.currentPreset;
        gone = manager.gone;
        factory = manager.factoryPresetCount;
        slots = (int) manager.presetSlots.size();
        bActive = manager.bActive;
        linked = manager.abLinked;
        // What the file holds: the slot's own record is "Default" as built whenever a state was
        // restored from the slots as built, saved default or not.
        defaultSaved = slots > 0 && manager.savedPresetSlots[0].loaded;
        currentLoaded = manager.isValidSlot(current) && manager.presetSlots[(size_t) current].loaded;
        const auto reachable = [&](int i) { return i < factory || manager.presetSlots[(size_t) i].loaded; };
        for (int i = 0; i < current && ! canStepUp; ++i)
            canStepUp = reachable(i);
        for (int i = current + 1; i < slots && ! canStepDown; ++i)
            canStepDown = reachable(i);
    }

    const bool abEqual = paramController->stateEqualsOtherAB.load();
    copyAToBButton.setEnabled(! (abEqual && ! linked));
    copyBToAButton.setEnabled(! (abEqual && ! linked));
    copyAToBButton.setVisible(! bActive);
    copyBToAButton.setVisible(bActive);
    stateAButton.setEnabled(! linked);
    stateBButton.setEnabled(! linked);
    stateAButton.setVisible(! bActive);
    stateBButton.setVisible(bActive);

    // What plays of a preset gone from the file is no preset: nothing may be written over or
    // delete the one its slot lists now, which the user did not choose. It can be saved as new.
    presetBox.userSlotSelected = current >= factory && ! gone.active;
    presetBox.canDeleteUserPreset = current >= factory && currentLoaded && ! gone.active;
    presetBox.notice = goneNotice(gone, paramController->getPresetName(gone.slot));
    if (presetBox.notice.isEmpty() && settingsFileDamaged)
        presetBox.notice = "The settings file is damaged: the user presets it holds cannot be listed or saved. "
                           "It is left as it is: "
                           + paramController->getConfFile().getFullPathName();
    presetBox.hasUserSlots = userPresetCount() > 0;
    presetBox.canRevertDefault = defaultSaved;

    presetUpButton.setEnabled(canStepUp);
    presetDownButton.setEnabled(canStepDown);

    if (historyChanged)
    {
        undoButton.setTooltip(undoOn ? history.undoText : juce::String());
        redoButton.setTooltip(undoOn ? history.redoText : juce::String());
    }

    if (manager.presetListChanged.exchange(false))
    {
        juce::String currentName;
        {
            std::lock_guard<RecursivePiMutex> guard(paramController->lock);
            for (int i = 0; i < slots; ++i)
            {
                // A product without user slots has no items for them.
                if (presetBox.indexOfItemId(i + 1) < 0)
                    continue;
                presetBox.changeItemText(i + 1, paramController->getPresetName(i));
                presetBox.setItemEnabled(i + 1, i < factory || manager.presetSlots[(size_t) i].loaded);
            }
            currentName = paramController->getPresetName(manager.currentPreset);
            current = manager.currentPreset;
        }
        presetBox.setText(currentName, juce::dontSendNotification);
        // setText picks the first item of that name; the current slot's own item is the one to
        // show, with the text it has now.
        presetBox.setSelectedId(current + 1, juce::dontSendNotification);
    }

    bool currentChanged;
    {
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        currentChanged = manager.currentPresetChanged.exchange(false);
        current = manager.currentPreset;
    }
    if (currentChanged)
        presetBox.setSelectedId(current + 1, juce::dontSendNotification);
    tickModifiedMark();
}

juce::String OrvanelEditor::goneNotice(const GoneFromFile& gone, const juce::String& listedNow)
{
    if (! gone.active)
        return {};
    const juce::String what = gone.deleted             ? juce::String("deleted")
                              : listedNow == gone.name ? juce::String("changed")
                                                       : "renamed or replaced by \"" + listedNow + "\"";
    return "\"" + gone.name + "\" was " + what
           + " in another instance or program. What plays is kept, unsaved: save it as a new preset to keep it.";
}

void OrvanelEditor::tickModifiedMark()
{
    // The box names the slot that plays; the mark tells when what plays is not that slot's
    // preset (edited by hand, or a reopened project's or a host preset's values).
    auto& manager = paramController->getManager();
    int current;
    bool modified;
    juce::String name, previousName;
    GoneFromFile gone;
    {
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        current = manager.currentPreset;
        modified = manager.playsOtherThanCurrentPreset();
        name = paramController->getPresetName(current);
        if (markedPresetId > 0)
            previousName = paramController->getPresetName(markedPresetId - 1);
        gone = manager.gone;
    }
    if (gone.active)
    {
        // No item is what plays: the box shows the name it had with the mark, and every item,
        // the one now under that number too, is a pick of what the file holds.
        presetBox.canReset = false;
        if (markedPresetId > 0 && presetBox.indexOfItemId(markedPresetId) >= 0)
            presetBox.changeItemText(markedPresetId, previousName);
        markedPresetId = 0;
        const juce::String shown =
            presetBox.textWithMark(gone.name, gone.deleted ? kDeletedPresetMark : kChangedPresetMark);
        if (presetBox.getText() != shown || presetBox.getSelectedId() != 0)
            presetBox.setText(shown, juce::dontSendNotification);
        presetBox.setTooltip(goneNotice(gone, paramController->getPresetName(gone.slot)));
        return;
    }
    if (presetBox.getTooltip().isNotEmpty())
        presetBox.setTooltip({});
    // "Reset to Original State" is offered exactly while the mark shows: a switch the presets
    // leave as it is (the magnitude display) is no edit to take back.
    presetBox.canReset = modified;
    const int id = current + 1;
    if (markedPresetId > 0 && markedPresetId != id && presetBox.indexOfItemId(markedPresetId) >= 0)
        presetBox.changeItemText(markedPresetId, previousName);
    markedPresetId = 0;

    const int index = presetBox.indexOfItemId(id);
    if (index < 0)
        return;
    const juce::String shown = modified ? presetBox.textWithMark(name, kModifiedPresetMark) : name;
    if (modified)
        markedPresetId = id;
    if (presetBox.getItemText(index) != shown)
        presetBox.changeItemText(id, shown);
    // The box's own selection, whatever its label reads (getSelectedId is 0 while the label
    // differs from the item's text). Only that item's label is refreshed: a pick still on its
    // way to the listener must not be overwritten.
    const bool showing = (int) presetBox.getSelectedIdAsValue().getValue() == id;
    if (showing && presetBox.getText() != shown)
        presetBox.setSelectedId(id, juce::dontSendNotification);
}

void OrvanelEditor::tickLatency()
{
    int latency = 0;
    if (! takeLatencyChange(latency))
        return;

    const bool atOnce = reportsLatencyAtOnce(orvanelProcessor.wrapperType);
    // Where the host already has the new value, the notice only tells the user; elsewhere a
    // value equal to the reported one needs no notice at all.
    if (! atOnce && latency == orvanelProcessor.getLatencySamples())
    {
        removeBanner();
        return;
    }

    auto text = juce::String::formatted("The plugin latency has been changed to %d samples.", latency);
    if (! atOnce)
        text << " Please restart playback to refresh DAW latency compensation.";
    showInfoBanner(juce::Colours::greenyellow.withSaturation(0.5f), text, {}, atOnce ? 2000 : 6000, ! atOnce);
    // Only the latency is news here: a full display update would also tell a VST3 host that
    // every value changed, each time a window opens on a changed latency.
    if (atOnce)
        orvanelProcessor.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withLatencyChanged(true));
}

void OrvanelEditor::tickUpdateBanner()
{
    // The banner's test runs at tick 100 of every 200: 4 s after the window opens, then every 8 s
    // at the full frame rate. A clock at rest ticks about once a second, so there the counter
    // moves on by the frames the time since the last tick stands for, and the test keeps its
    // timing.
    const juce::uint32 tickMs = juce::Time::getMillisecondCounter();
    int steps = 1;
    if (isFrameClockIdle() && lastBannerTickMs != 0)
    {
        const juce::int64 frames = (juce::int64(tickMs - lastBannerTickMs) * frameRate + 500) / 1000;
        steps = int(juce::jlimit<juce::int64>(1, 200, frames));
    }
    lastBannerTickMs = tickMs == 0 ? 1 : tickMs;
    const int before = updateBannerCounter;
    updateBannerCounter = (updateBannerCounter + steps) % 200;
    const bool passedTestTick = (100 - before - 1 + 200) % 200 < steps;
    if (! passedTestTick || helpOverlay != nullptr || banner != nullptr || ! updateAvailable)
        return;
    if (orvanelProcessor.getGlobalParams().getParameter(GlobalParamList::showUpdateNotifications).getIntValue() != 1)
        return;

    juce::String lastText;
    paramController->getSetting("last_update_check", "last_popup_time", {}, lastText);
    // Read from a file: held to a sane range, so adding a day cannot overflow.
    const juce::int64 last = UpdateVersion::readStoredTime(lastText);
    const juce::int64 now = juce::Time::currentTimeMillis();
    if (now <= last + 86400000)
        return;

    paramController->setSetting("last_update_check", "last_popup_time", juce::String(now));
    showInfoBanner(juce::Colours::yellowgreen,
                   "Version " + latestVersion + " now available! Click here to open the product page.",
                   "updateNotificationBanner_download", 0, false);
    updateAvailable = false;
}

void OrvanelEditor::tickSliderDefaults()
{
    for (auto* slider : sliders)
    {
        if (slider->parameter == nullptr || ! slider->parameter->testAndClearChangeFlags(ChangeFlags::defaultChanged))
            continue;
        slider->setParameter(slider->parameter, slider->parameterIndex);
        slider->updateText();
        slider->repaint();
    }
}

//==============================================================================
juce::URL OrvanelEditor::getUpdateRequest()
{
    juce::String server;
    if (! paramController->getSetting("update_server", "url", {}, server) || server.trim().isEmpty())
        server = kDefaultUpdateServer;
    server = server.trim();
    if (! server.endsWithChar('/'))
        server << "/";
    return juce::URL(server + "api/version.php").withParameter("p", OrvanelAudioProcessor::kProductName);
}

void OrvanelEditor::startUpdateCheck()
{
    if (updateFetch.isThreadRunning())
        return;
    auto request = getUpdateRequest();
    // Only the web and local files (for testing a server-less setup) are asked.
    const auto scheme = request.getScheme().toLowerCase();
    if (scheme != "https" && scheme != "http" && ! request.isLocalFile())
    {
        // Ends the settings page's "Searching..." as a request that got no HTTP answer would.
        urlFailed(nullptr, "0");
        return;
    }
    updateFetch.mode = AsyncUrl::kModeText;
    updateFetch.statusCode = -1;
    updateFetch.aborted = false;
    // One byte beyond the limit, so that an answer longer than the limit is seen as such rather
    // than cut to a version number.
    updateFetch.maxBytes = UpdateVersion::kMaxAnswerBytes + 1;
    // Moved, not copied: copying a URL assigns its empty post data with a memcpy from a null
    // pointer, which the undefined-behaviour sanitizer stops the process for.
    updateFetch.url = std::move(request);
    updateFetch.startThread();
}

void OrvanelEditor::urlLoaded(AsyncUrl*, const juce::String& text)
{
    // A newer version is announced by the frames.
    wakeFrameClock();
    // The answer comes from outside: only a short version number is kept.
    const auto version = UpdateVersion::sanitiseAnswer(text);
    if (version.isEmpty())
    {
        updateAvailable = false;
        return;
    }
    paramController->setSetting("last_update_check", "version", version);
    paramController->setSetting("last_update_check", "time", juce::String(juce::Time::currentTimeMillis()));
    checkLatestVersion();
    if (auto* status = dynamic_cast<UpdateStatusView*>(getDialogOverlay()))
        status->showUpdateStatus({});
}

void OrvanelEditor::urlFailed(AsyncUrl* source, const juce::String&)
{
    if (auto* status = dynamic_cast<UpdateStatusView*>(getDialogOverlay()))
        status->showUpdateStatus("http error status: " + juce::String(source != nullptr ? source->statusCode : 0));
}

void OrvanelEditor::collectHelpRegions(DynamicHelpOverlay& overlay)
{
    overlay.clearHelpRegions();
    const auto add = [&overlay](juce::Rectangle<int> area, const char* key) {
        overlay.addHelpRegion(area, key, 0, -1);
    };
    add(undoButton.getBounds().getUnion(redoButton.getBounds()), "undoRedo");
    add(presetUpButton.getBounds().getUnion(presetDownButton.getBounds()).getUnion(presetBox.getBounds()),
        "presetManagement");
    add(copyAToBButton.getBounds().getUnion(stateAButton.getBounds()), "abStates");
    add(settingsButton.getBounds(), "settings");
    add(productPageButton.getBounds(), "wfEdition");
    add(helpButton.getBounds(), "help");
}

void OrvanelEditor::checkLatestVersion()
{
    juce::String latest;
    paramController->getSetting("last_update_check", "version", {}, latest);
    const auto result = UpdateVersion::compare(latest, kBuiltInVersion);
    latestVersion = result.latestVersion;
    updateAvailable = result.updateAvailable;
}
} // namespace orv
