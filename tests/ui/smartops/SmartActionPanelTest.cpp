// The smart operations panel on the real processor: what it restores when it opens, what its
// status line and controls show in each learn state, its menus as the user sees them and their
// results, the file dialogs and message boxes, and APPLY and CANCEL against a learn thread that
// may still be working.

#include "SmartPanelFixture.h"

#include "analysis/OperationCatalogue.h"
#include "analysis/juce/GatedLearnController.h"
#include "analysis/juce/ReferenceCurveFile.h"
#include "params/EqualiserParameters.h"

#include <utility>

using namespace smartpaneltest;

namespace
{
struct RestoreCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    bool withReference;
    juce::String referenceText;
    int selected;
    juce::String operationText;
    double fromHz, toHz, amount;
    bool matchLoudness;
    const char* toggles; // "1" ticked, "0" not, in toggle order
};
} // namespace

TEST_F(SmartPanelTest, OpeningRestoresTheLastChoices)
{
    const RestoreCase cases[] = {
        { "empty", {}, false, "None", -1, "None", 10.0, 40000.0, 30.0, false, "111111100" },
        { "separator index",
          { { "selectedOperation", "3" } },
          false,
          "None",
          3,
          "",
          10.0,
          40000.0,
          30.0,
          false,
          "111111100" },
        { "beyond the list",
          { { "selectedOperation", "99" } },
          false,
          "None",
          99,
          "None",
          10.0,
          40000.0,
          30.0,
          false,
          "111111100" },
        { "lenient texts",
          { { "selectedOperation", " +1x" },
            { "OP_PARAM_LOWEST_FREQ", "250" },
            { "OP_PARAM_HIGHEST_FREQ", "not a number" },
            { "OP_PARAM_AMOUNT", "-12.5" },
            { "OP_PARAM_MATCH_LOUDNESS", "2" },
            { "OP_PARAM_TARGET_0", "0" },
            { "OP_PARAM_TARGET_7", "1" } },
          false,
          "None",
          1,
          "Deresonate",
          250.0,
          500.0,
          -12.5,
          true,
          "011111110" },
        { "named reference",
          { { "reference_name", "Mix" } },
          true,
          "Mix",
          -1,
          "None",
          10.0,
          40000.0,
          30.0,
          false,
          "111111100" },
        // A name with no reference behind it names nothing.
        { "name without reference",
          { { "reference_name", "Mix" } },
          false,
          "None",
          -1,
          "None",
          10.0,
          40000.0,
          30.0,
          false,
          "111111100" },
    };
    for (const RestoreCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::StringPairArray& settings = controller().getOperationSettings();
        settings.clear();
        for (const auto& [key, value] : c.settings)
            settings.set(key, value);
        if (c.withReference)
            controller().setPinkNoiseReference();
        else
            controller().clearReference();

        SmartActionComponent& p = openPanel(false);
        EXPECT_EQ(p.referenceButton.getButtonText(), c.referenceText);
        EXPECT_EQ(p.selectedOperation, c.selected);
        EXPECT_EQ(p.operationButton.getButtonText(), c.operationText);
        EXPECT_NEAR(p.knobValue(p.fromSlider), c.fromHz, c.fromHz * 1e-4);
        EXPECT_NEAR(p.knobValue(p.toSlider), c.toHz, c.toHz * 1e-4);
        EXPECT_NEAR(p.knobValue(p.amountSlider), c.amount, 1e-3);
        EXPECT_EQ(p.matchLoudnessButton.getToggleState(), c.matchLoudness);
        juce::String ticks;
        for (auto* t : p.targetToggles)
            ticks << (t->getToggleState() ? "1" : "0");
        EXPECT_EQ(ticks, c.toggles);
        EXPECT_EQ(p.referenceLayer.isVisible(), c.withReference);
        EXPECT_EQ(p.referenceCurveChanged, c.withReference);
        EXPECT_FALSE(p.inputLayer.isVisible());
        // 250 Hz on the logarithmic 10 Hz .. 10 kHz knob.
        if (c.fromHz == 250.0)
        {
            EXPECT_NEAR(p.fromSlider.getValue(), std::log(25.0) / std::log(1000.0), 1e-5);
        }
    }
}

TEST_F(SmartPanelTest, StatusFollowsTheLearnState)
{
    struct Case
    {
        const char* name;
        std::function<void(SmartPanelTest&)> state;
        int operation;
        const char *caption, *status, *detail;
        bool operationEnabled;
    };
    auto poll = [](SmartPanelTest& t, double level, int times) {
        for (int i = 0; i < times; ++i)
            t.controller().getData().pollLearning(flatCurve(level));
    };
    const Case cases[] = {
        { "idle", [](SmartPanelTest&) {}, -1, "LEARN", "READY TO LEARN", "Press \"Learn\" to analyze incoming audio",
          false },
        { "learning", [](SmartPanelTest& t) { t.controller().getData().startLearning(nullptr); }, -1, "STOP",
          "ANALYZING...", "Press \"Stop\" anytime", false },
        { "too low",
          [&](SmartPanelTest& t) {
              t.controller().getData().startLearning(nullptr);
              poll(t, -60.0, 30);
          },
          -1, "STOP", "ANALYZING...", "Warning: Input too low", false },
        { "low variance",
          [&](SmartPanelTest& t) {
              t.controller().getData().startLearning(nullptr);
              poll(t, -20.0, 70);
          },
          -1, "STOP", "ANALYZING...", "Low variance detected", false },
        { "learned", [](SmartPanelTest& t) { t.learn(resonanceAt1k()); }, -1, "RE-LEARN", "LEARNED",
          "Ready for operation!", true },
        { "learned with operation", [](SmartPanelTest& t) { t.learn(resonanceAt1k()); }, 1, "RE-LEARN", "", "", true },
        { "no audio", [](SmartPanelTest& t) { t.learn(flatCurve(-80.0)); }, -1, "LEARN", "NO AUDIO DETECTED",
          "Maybe a routing problem?", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor = producttest::makeProcessor(2, 44100.0, 512);
        controller().getOperationSettings().set("selectedOperation", juce::String(c.operation));
        c.state(*this);
        SmartActionComponent& p = openPanel(false);
        p.updateStatus();
        EXPECT_EQ(p.learnButton.getButtonText(), c.caption);
        EXPECT_EQ(p.statusLabel.getText(), c.status);
        EXPECT_EQ(p.detailLabel.getText(), c.detail);
        EXPECT_EQ(p.operationButton.isEnabled(), c.operationEnabled);
        EXPECT_EQ(p.applyButton.isEnabled(), c.operation != -1);
        EXPECT_EQ(p.saveReferenceButton.isEnabled(), controller().hasLearnedInput());
        // Deresonate uses the range and amount knobs and bands 1 to 6, not Match Loudness.
        const bool knobs = c.operationEnabled && c.operation == 1;
        EXPECT_EQ(p.fromSlider.isVisible(), knobs);
        EXPECT_EQ(p.amountSlider.isVisible(), knobs);
        EXPECT_FALSE(p.matchLoudnessButton.isVisible());
        EXPECT_EQ(p.bandsLabel.isVisible(), knobs);
        EXPECT_EQ(p.targetToggles[0]->isEnabled(), knobs);
        EXPECT_FALSE(p.targetToggles[7]->isEnabled()); // HP is no Deresonate target
        EXPECT_FALSE(p.learnTargetButton.isEnabled()); // the only instance
        EXPECT_FALSE(p.operationLayer.isVisible());
        panel.reset();
    }
}

TEST_F(SmartPanelTest, RangeMarkersMeetWhenFromIsAboveTo)
{
    learn(resonanceAt1k());
    controller().getOperationSettings().set("selectedOperation", "1");
    SmartActionComponent& p = openPanel();
    p.resized();
    p.setKnobValue(p.fromSlider, p.fromFreqParameter, 100.0, juce::dontSendNotification);
    p.setKnobValue(p.toSlider, p.toFreqParameter, 8000.0, juce::dontSendNotification);
    p.updateStatus();
    ASSERT_TRUE(p.fromMarker.isVisible());
    const int apart = p.toMarker.getX() - p.fromMarker.getX();
    const double expected =
        std::log(8000.0 / 100.0) / std::log(44000.0 / 9.0) * p.plot.getWidth(); // columns between them
    EXPECT_NEAR(apart, expected, 1.5);

    p.setKnobValue(p.fromSlider, p.fromFreqParameter, 5000.0, juce::dontSendNotification);
    p.setKnobValue(p.toSlider, p.toFreqParameter, 1000.0, juce::dontSendNotification);
    p.updateStatus();
    EXPECT_EQ(p.fromMarker.getX(), p.toMarker.getX());
}

TEST_F(SmartPanelTest, LayoutFollowsScaleAndOperation)
{
    SmartActionComponent& p = openPanel(false);
    p.setScale(1.25f);
    p.setBounds(0, 0, 479, 900);
    EXPECT_EQ(p.learnButton.getBounds(), juce::Rectangle<int>(181, 268, 226, 39));
    EXPECT_EQ(p.backgroundImage.getBounds().getWidth(), 460);
    EXPECT_EQ(p.backgroundImage.getBounds().getHeight(), 222);
    EXPECT_EQ(p.backgroundImage.getImage().getWidth(), 460);
    EXPECT_EQ(p.cancelButton.getBottom(), 900 - int(45.5f * 1.25f) + int(31.5f * 1.25f));

    p.setScale(1.0f);
    p.setBounds(0, 0, 383, 700);
    EXPECT_EQ(p.spinner.getBounds(), juce::Rectangle<int>(166, 95, 48, 48));
    EXPECT_EQ(p.backgroundImage.getImage().getWidth(), 368);
    // No operation: every control is in use, the row is lowest; Auto HP/LP uses no knob.
    EXPECT_EQ(p.bandsLabel.getY(), 497);
    EXPECT_EQ(p.targetToggles[7]->getX(), 310);
    p.selectedOperation = OperationCatalogue::autoHighLowPass;
    p.resized();
    EXPECT_EQ(p.bandsLabel.getY(), 347);
    p.setScale(1.2f);
    EXPECT_EQ(p.backgroundImage.getImage().getWidth(), 368);
}

TEST_F(SmartPanelTest, MenusShowTheStateAndTheirResultsAct)
{
    auto other = producttest::makeProcessor(2, 44100.0, 512);
    learn(resonanceAt1k());
    SmartActionComponent& p = openPanel();

    // Operation menu without a reference: reference operations are disabled and say why.
    auto ops = itemsOf(p.buildOperationMenu());
    ASSERT_NE(findItem(ops, "None"), nullptr);
    const Item* match = findItem(ops, "Match Reference (reference required)");
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->id, 5000);
    EXPECT_FALSE(match->enabled);
    EXPECT_TRUE(findItem(ops, "Deresonate")->enabled);
    const Item* group = findItem(ops, "Pan/Width Match Reference");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->subMenu);
    EXPECT_FALSE(group->enabled);

    // Reference menu: the other instance without learn data is listed but disabled.
    auto refs = itemsOf(p.buildReferenceMenu());
    EXPECT_TRUE(findItem(refs, "Use Learned Input As Reference")->enabled);
    EXPECT_FALSE(findItem(refs, "Set Reference As Learned Input")->enabled);
    EXPECT_TRUE(findItem(refs, "Last References")->header);
    juce::PopupMenu instances;
    const juce::PopupMenu referenceMenu = p.buildReferenceMenu();
    for (juce::PopupMenu::MenuItemIterator it(referenceMenu); it.next();)
        if (it.getItem().text == "From Plugin Instance")
            instances = *it.getItem().subMenu;
    auto instanceItems = itemsOf(instances);
    ASSERT_EQ(instanceItems.size(), 1u);
    EXPECT_EQ(instanceItems[0].text, other->getInstanceName());
    EXPECT_EQ(instanceItems[0].id, 1000);
    EXPECT_FALSE(instanceItems[0].enabled);

    SmartActionComponent::menuItemChosen(4, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    EXPECT_EQ(controller().getOperationSettings()["reference_name"], "Pink Noise");
    EXPECT_TRUE(p.referenceLayer.isVisible());

    ops = itemsOf(p.buildOperationMenu());
    EXPECT_TRUE(findItem(ops, "Match Reference")->enabled);
    SmartActionComponent::menuItemChosen(5001, &p);
    EXPECT_EQ(p.selectedOperation, 1);
    EXPECT_EQ(p.operationButton.getButtonText(), "Deresonate");
    EXPECT_TRUE(findItem(itemsOf(p.buildOperationMenu()), "Deresonate")->ticked);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(controller().getOperationSettings()["selectedOperation"], "1");

    // "Set Reference As Learned Input" clears the reference, and its name with it.
    SmartActionComponent::menuItemChosen(5, &p);
    EXPECT_FALSE(controller().hasReference());
    EXPECT_EQ(p.referenceButton.getButtonText(), "None");
    EXPECT_FALSE(controller().getOperationSettings().containsKey("reference_name"));

    // Learn targets: with one other instance, ticking it makes the lists equal, so "Select All"
    // shows ticked the next time.
    auto targets = itemsOf(p.buildLearnTargetMenu());
    EXPECT_TRUE(targets[0].header);
    EXPECT_EQ(targets[1].id, 8001);
    EXPECT_FALSE(targets[1].enabled);
    EXPECT_TRUE(targets[1].ticked);
    EXPECT_FALSE(findItem(targets, "Select All")->ticked);
    SmartActionComponent::menuItemChosen(8002, &p);
    EXPECT_EQ(p.learnTargetInstances, juce::StringArray(other->getInstanceName()));
    EXPECT_TRUE(findItem(itemsOf(p.buildLearnTargetMenu()), "Select All")->ticked);

    // A late result for a panel that is gone does nothing.
    SmartActionComponent::menuItemChosen(4, nullptr);
}

TEST_F(SmartPanelTest, LearnStartsTheChosenInstancesAndStopsThemAll)
{
    auto a = producttest::makeProcessor(2, 44100.0, 512);
    auto b = producttest::makeProcessor(2, 44100.0, 512);
    SmartActionComponent& p = openPanel();
    auto click = [&p](juce::ModifierKeys mods) { p.learnButton.internalClickCallback(mods); };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);

    // A right click does nothing.
    click(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE(controller().isLearning());

    p.learnTargetInstances.add(b->getInstanceName());
    click(left);
    EXPECT_TRUE(controller().isLearning());
    EXPECT_FALSE(a->getLearnController().isLearning());
    EXPECT_TRUE(b->getLearnController().isLearning());
    EXPECT_TRUE(a->isLearning()); // without Alt every processor's audio side learns

    click(left);
    EXPECT_FALSE(controller().isLearning());
    EXPECT_FALSE(b->getLearnController().isLearning());
    EXPECT_FALSE(a->isLearning());

    // Alt limits the audio side to each started instance's own processor.
    p.learnTargetInstances.clear();
    click(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_TRUE(processor->isLearning());
    EXPECT_FALSE(a->isLearning());
    EXPECT_FALSE(b->isLearning());
    click(left);
}

TEST_F(SmartPanelTest, ReferenceFilesGoThroughTheDialogsAndTheHistory)
{
    learn(resonanceAt1k());
    SmartActionComponent& p = openPanel();
    SmartActionComponent::lastBrowseDirectory = folder;

    // Save the learned curve; the suggested name is the instance's.
    const juce::File saved = folder.getChildFile("Curve.tessalymref");
    services->fileToChoose = saved;
    SmartActionComponent::menuItemChosen(7001, &p);
    EXPECT_EQ(services->chooserTitles.joinIntoString(","), "Save Learned Curve");
    ASSERT_TRUE(saved.existsAsFile());
    juce::String history;
    params().getSetting("reference_history", "files", {}, history);
    EXPECT_EQ(history, saved.getFullPathName());

    // Load it back through "From File...", whose dialog offers reference files and every name of
    // an audio file the analysis reads (AIFF-C, RF64 and WAV files go by names the framework's
    // formats leave out).
    SmartActionComponent::menuItemChosen(2, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Curve");
    juce::StringArray offered;
    offered.addTokens(services->chooserPatterns[services->chooserPatterns.size() - 1], ";", "");
    for (const char* name : { "*.tessalymref", "*.wav", "*.wave", "*.rf64", "*.aiff", "*.aifc", "*.flac", "*.mp3" })
        EXPECT_TRUE(offered.contains(name)) << name;
    EXPECT_TRUE(controller().hasReference());
    std::vector<double> learned(50), reference(50);
    controller().getLearnedInputCurve(learned.data());
    controller().getReferenceCurve(reference.data());
    for (size_t k = 0; k < 50; ++k)
        EXPECT_NEAR(reference[k], learned[k], 1e-4);

    // A broken file: a warning names the reason and the file; name and history stay.
    const juce::File broken = folder.getChildFile("Broken.tessalymref");
    broken.replaceWithText("<Reference><Entry freq=\"9.3\"/></Referen");
    services->fileToChoose = broken;
    SmartActionComponent::menuItemChosen(2, &p);
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: Invalid file format\nBroken.tessalymref");
    EXPECT_EQ(p.referenceButton.getButtonText(), "Curve");

    // Saving the active reference renames it, also for the next window.
    const juce::File renamed = folder.getChildFile("Renamed.tessalymref");
    services->fileToChoose = renamed;
    SmartActionComponent::menuItemChosen(7002, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Renamed");
    EXPECT_EQ(controller().getOperationSettings()["reference_name"], "Renamed");

    // A cancelled dialog changes nothing.
    services->fileToChoose = juce::File();
    SmartActionComponent::menuItemChosen(2, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Renamed");
    EXPECT_EQ(SmartActionComponent::lastBrowseDirectory, folder);

    // The recent reference chosen is the one the menu showed, even if the list changed since.
    auto items = itemsOf(p.buildReferenceMenu());
    ASSERT_NE(findItem(items, "Renamed"), nullptr);
    const int shownId = findItem(items, "Curve")->id;
    params().setSetting("reference_history", "files", renamed.getFullPathName());
    SmartActionComponent::menuItemChosen(shownId, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Curve");

    // A listed file that is gone: the message, and the list loses it.
    saved.deleteFile();
    items = itemsOf(p.buildReferenceMenu());
    services->messageBoxes.clear();
    SmartActionComponent::menuItemChosen(findItem(items, "Curve")->id, &p);
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: File doesn't exist\nCurve.tessalymref");
    params().getSetting("reference_history", "files", {}, history);
    EXPECT_FALSE(history.contains("Curve.tessalymref"));
}

namespace
{
// Platform services that keep a file dialog open until the test answers it.
struct HeldFileDialog : orvtest::RecordingPlatformServices
{
    void chooseFileAsync(const juce::String&, const juce::File&, const juce::String&, bool,
                         std::function<void(const juce::File&)> onChosen) override
    {
        held = std::move(onChosen);
    }
    std::function<void(const juce::File&)> held;
};
} // namespace

// A dialog answered after the window closed does nothing.
TEST_F(SmartPanelTest, DialogAnsweredAfterThePanelIsGoneDoesNothing)
{
    HeldFileDialog held;
    PlatformServices::ScopedOverride use(held);
    learn(resonanceAt1k());
    SmartActionComponent& p = openPanel();
    SmartActionComponent::lastBrowseDirectory = folder;
    SmartActionComponent::menuItemChosen(7001, &p);
    ASSERT_TRUE(held.held != nullptr);
    panel.reset();
    const juce::File target = folder.getChildFile("Late.tessalymref");
    held.held(target);
    EXPECT_FALSE(target.exists());
}

TEST_F(SmartPanelTest, ApplyKeepsOneUndoStepAndCancelRestoresTheOpeningState)
{
    learn(resonanceAt1k());
    controller().getOperationSettings().set("selectedOperation", juce::String(OperationCatalogue::deresonate));
    const auto opening = parameterValues(*processor);
    const int undoBefore = params().getHistoryTexts().undoCount;

    struct Closed : SmartActionComponent::Listener
    {
        void smartActionPanelClosed(SmartActionComponent*) override { ++calls; }
        int calls = 0;
    } closed;

    SmartActionComponent& p = openPanel();
    p.listeners.add(&closed);
    ASSERT_TRUE(waitIdle());
    const auto preview = parameterValues(*processor);
    ASSERT_NE(preview, opening);
    EXPECT_EQ(params().getHistoryTexts().undoCount, undoBefore); // the preview records nothing

    p.buttonClicked(&p.applyButton);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_TRUE(params().undoEnabled.load());
    EXPECT_EQ(parameterValues(*processor), preview);
    EXPECT_EQ(params().getHistoryTexts().undoCount, undoBefore + 1);
    ASSERT_TRUE(params().undo());
    EXPECT_EQ(parameterValues(*processor), opening);
    ASSERT_TRUE(params().redo());
    EXPECT_EQ(parameterValues(*processor), preview);
    ASSERT_TRUE(params().undo());

    // CANCEL: the opening state exactly, nothing recorded.
    SmartActionComponent& q = openPanel();
    q.listeners.add(&closed);
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(parameterValues(*processor), opening);
    const int undoNow = params().getHistoryTexts().undoCount;
    q.buttonClicked(&q.cancelButton);
    EXPECT_EQ(closed.calls, 2);
    EXPECT_EQ(parameterValues(*processor), opening);
    EXPECT_EQ(params().getHistoryTexts().undoCount, undoNow);
}

// A result still being computed when the user applies or cancels never lands afterwards.
TEST_F(SmartPanelTest, LateResultsNeverLandAfterApplyOrCancel)
{
    learn(resonanceAt1k());
    controller().getOperationSettings().set("selectedOperation", juce::String(OperationCatalogue::deresonate));
    const auto opening = parameterValues(*processor);

    struct Closer : SmartActionComponent::Listener
    {
        void smartActionPanelClosed(SmartActionComponent*) override { ++calls; }
        int calls = 0;
    } closer;

    for (int round = 0; round < 20; ++round)
    {
        SmartActionComponent& p = openPanel();
        p.listeners.add(&closer);
        // Posted and at once cancelled, as a click on the darkened window does.
        p.cancelOperation();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(parameterValues(*processor), opening) << round;
    }
}

namespace
{
// Opens a panel on another controller of the same processor, as the window opens its own.
std::unique_ptr<SmartActionComponent> openPanelOn(LearnController& controller, ParamController& params)
{
    auto panel = std::make_unique<SmartActionComponent>(&controller, &params);
    panel->setBounds(0, 0, 383, 720);
    params.captureState(panel->openingState);
    params.undoEnabled = false;
    return panel;
}

bool jobWaitsAtGate(learntest::Gate& gate)
{
    return eventually([&gate] {
        std::lock_guard<std::mutex> l(gate.lock);
        return gate.waiting > 0;
    });
}

struct ClosedCounter : SmartActionComponent::Listener
{
    void smartActionPanelClosed(SmartActionComponent*) override { ++calls; }
    int calls = 0;
};
} // namespace

// APPLY while the learn thread still computes the preview does nothing: the user has not heard
// that result yet. Once it has landed, APPLY keeps it as one undo step.
TEST_F(SmartPanelTest, ApplyWaitsForTheJobStillRunning)
{
    learntest::GatedController gated(*processor);
    struct Opener
    {
        learntest::Gate& gate;
        ~Opener() { gate.release(); } // never leave the worker waiting, whatever fails
    } opener{ gated.gate };
    gated.runReal = true;
    gated.getData().startLearning(nullptr);
    const LearnCurve learned = resonanceAt1k();
    gated.getData().stopLearning(&learned);
    gated.getOperationSettings().set("selectedOperation", juce::String(OperationCatalogue::deresonate));
    const auto opening = parameterValues(*processor);
    const int undoBefore = params().getHistoryTexts().undoCount;

    ClosedCounter closed;
    auto p = openPanelOn(gated, params());
    p->listeners.add(&closed);
    p->saveStateAndRequestOperation();
    ASSERT_TRUE(jobWaitsAtGate(gated.gate));
    ASSERT_TRUE(gated.isBusy());

    p->updateStatus();
    EXPECT_FALSE(p->applyButton.isEnabled());
    EXPECT_FALSE(p->cancelButton.isEnabled());
    EXPECT_TRUE(p->spinner.isVisible());
    p->buttonClicked(&p->applyButton);
    EXPECT_EQ(closed.calls, 0);
    EXPECT_FALSE(params().undoEnabled.load());
    EXPECT_EQ(parameterValues(*processor), opening);

    gated.gate.release();
    ASSERT_TRUE(eventually([&] { return ! gated.isBusy(); }));
    const auto preview = parameterValues(*processor);
    ASSERT_NE(preview, opening);
    p->updateStatus();
    EXPECT_TRUE(p->applyButton.isEnabled());
    p->buttonClicked(&p->applyButton);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(parameterValues(*processor), preview);
    EXPECT_EQ(params().getHistoryTexts().undoCount, undoBefore + 1);
    p.reset();
}

namespace
{
// The product's controller keeping what the panel posts instead of computing it.
class PostRecorder : public OrvanelTemplateLearnController
{
public:
    using OrvanelTemplateLearnController::OrvanelTemplateLearnController;
    ~PostRecorder() override { stopWorker(); }

    void processOperation(int operation, const OperationRequest& request) override
    {
        std::lock_guard<std::mutex> l(lock);
        posted.emplace_back(operation, request);
    }
    std::vector<std::pair<int, OperationRequest>> takePosted()
    {
        std::lock_guard<std::mutex> l(lock);
        return std::exchange(posted, {});
    }

private:
    std::mutex lock;
    std::vector<std::pair<int, OperationRequest>> posted;
};
} // namespace

// What a released knob posts and stores: the knobs' values with the amount as a fraction,
// "Match Loudness" as it is ticked, each target only where the operation uses it (the stored
// tick stays), and with no operation (or one missing its reference) the settings alone.
TEST_F(SmartPanelTest, PostedRequestAndStoredSettingsFollowTheControls)
{
    struct Case
    {
        const char* name;
        int operation;
        double fromHz, toHz, amountPercent;
        bool matchLoudness;
        const char* ticks; // the nine toggles "1".."6", "CF", "HP", "LP"
        bool posted;
        const char* targets; // request fields 4 to 14 when posted
        const char* storedAmount;
    };
    const Case cases[] = {
        { "deresonate: CF, HP and LP are no targets", OperationCatalogue::deresonate, 100.0, 8000.0, 50.0, true,
          "100000010", true, "10000000000", "50" },
        { "auto HP/LP: only HP and LP", OperationCatalogue::autoHighLowPass, 20.0, 20000.0, -100.0, false, "111111111",
          true, "00000001100", "-100" },
        { "no operation", -1, 100.0, 8000.0, 30.0, true, "111111000", false, "", "30" },
        { "match reference without a reference", OperationCatalogue::matchReference, 100.0, 8000.0, 30.0, false,
          "111111000", false, "", "30" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PostRecorder recorder(*processor);
        recorder.getData().startLearning(nullptr);
        const LearnCurve learned = resonanceAt1k();
        recorder.getData().stopLearning(&learned);
        recorder.getOperationSettings().set("selectedOperation", juce::String(c.operation));
        auto p = openPanelOn(recorder, params());
        p->setKnobValue(p->fromSlider, p->fromFreqParameter, c.fromHz, juce::dontSendNotification);
        p->setKnobValue(p->toSlider, p->toFreqParameter, c.toHz, juce::dontSendNotification);
        p->setKnobValue(p->amountSlider, p->amountParameter, c.amountPercent, juce::dontSendNotification);
        p->matchLoudnessButton.setToggleState(c.matchLoudness, juce::dontSendNotification);
        ASSERT_EQ(p->targetToggles.size(), 9);
        for (int k = 0; k < 9; ++k)
            p->targetToggles[k]->setToggleState(c.ticks[k] == '1', juce::dontSendNotification);

        p->sliderDragEnded(&p->amountSlider);
        ASSERT_TRUE(eventually([&] { return ! recorder.isBusy(); }));
        const auto posted = recorder.takePosted();
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (c.posted)
        {
            EXPECT_EQ(posted[0].first, c.operation);
            const OperationRequest& r = posted[0].second;
            EXPECT_NEAR(r[OperationRequest::lowestHz], c.fromHz, c.fromHz * 1e-4);
            EXPECT_NEAR(r[OperationRequest::highestHz], c.toHz, c.toHz * 1e-4);
            EXPECT_NEAR(r[OperationRequest::amount], c.amountPercent / 100.0, 1e-6);
            EXPECT_EQ(r[OperationRequest::matchLoudness], c.matchLoudness ? 1.0 : 0.0);
            for (int field = OperationRequest::firstBand; field < OperationRequest::kFields; ++field)
            {
                const bool expected =
                    field <= OperationRequest::width && c.targets[field - OperationRequest::firstBand] == '1';
                EXPECT_EQ(r[field], expected ? 1.0 : 0.0) << "field " << field;
            }
        }

        const juce::StringPairArray& stored = recorder.getOperationSettings();
        EXPECT_EQ(stored["selectedOperation"], juce::String(c.operation));
        EXPECT_EQ(stored["OP_PARAM_AMOUNT"], c.storedAmount);
        EXPECT_EQ(stored["OP_PARAM_MATCH_LOUDNESS"], c.matchLoudness ? "1" : "0");
        EXPECT_NEAR(stored["OP_PARAM_LOWEST_FREQ"].getDoubleValue(), c.fromHz, c.fromHz * 1e-4);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(stored["OP_PARAM_TARGET_" + juce::String(k)], c.ticks[k] == '1' ? "1" : "0") << k;
        p.reset();
    }
}

// Another operation (or "None") starts again from the state the panel opened with, so values
// only the previous operation wrote do not stay; nothing enters the undo history.
TEST_F(SmartPanelTest, ChangingTheOperationRestoresTheOpeningState)
{
    PostRecorder recorder(*processor);
    recorder.getData().startLearning(nullptr);
    const LearnCurve learned = resonanceAt1k();
    recorder.getData().stopLearning(&learned);
    recorder.getOperationSettings().set("selectedOperation", juce::String(OperationCatalogue::deresonate));
    auto p = openPanelOn(recorder, params());
    const auto opening = parameterValues(*processor);
    const int undoBefore = params().getHistoryTexts().undoCount;

    for (const int result : { SmartActionComponent::firstOperationItem + OperationCatalogue::autoHighLowPass,
                              int(SmartActionComponent::noOperationItem) })
    {
        SCOPED_TRACE(result);
        // What the previous operation's preview left.
        PresetRecord preview = p->openingState;
        const int gain = EqParam::bandIndex(1, EqParam::bandGain);
        preview.values[size_t(gain)] = preview.values[size_t(gain)] == 6.0 ? 3.0 : 6.0;
        params().applyStateWithUndo(preview);
        ASSERT_NE(parameterValues(*processor), opening);

        SmartActionComponent::menuItemChosen(result, p.get());
        EXPECT_EQ(parameterValues(*processor), opening);
        EXPECT_EQ(params().getHistoryTexts().undoCount, undoBefore);
        ASSERT_TRUE(eventually([&] { return ! recorder.isBusy(); }));
        const auto posted = recorder.takePosted();
        if (result == SmartActionComponent::noOperationItem)
        {
            EXPECT_TRUE(posted.empty());
        }
        else
        {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].first, int(OperationCatalogue::autoHighLowPass));
        }
    }
    p.reset();
}

// After APPLY the click handler leaves the panel alone: a listener may even delete it.
TEST_F(SmartPanelTest, ListenerMayDeleteThePanelOnClose)
{
    struct Deleter : SmartActionComponent::Listener
    {
        std::unique_ptr<SmartActionComponent>* owner = nullptr;
        void smartActionPanelClosed(SmartActionComponent*) override { owner->reset(); }
    } deleter;
    for (int which = 0; which < 2; ++which)
    {
        SmartActionComponent& p = openPanel();
        ASSERT_TRUE(waitIdle());
        deleter.owner = &panel;
        p.listeners.add(&deleter);
        p.buttonClicked(which == 0 ? &p.applyButton : &p.cancelButton);
        EXPECT_EQ(panel, nullptr);
    }
}

// The window only hides the panel on APPLY or CANCEL, and the desktop's file chooser leaves the
// window usable: a load dialog answered after the user left must neither load its reference nor
// compute an operation that would change the equaliser and its undo history behind their back.
// A dialog answered in the visit that opened it still loads.
TEST_F(SmartPanelTest, LoadDialogAnsweredAfterApplyOrCancelDoesNothing)
{
    HeldFileDialog held;
    PlatformServices::ScopedOverride use(held);
    const juce::File file = folder.getChildFile("Late.tessalymref");
    ASSERT_TRUE(ReferenceCurveFile::write(file, flatCurve(-12.0), LearnCurve::gridFrequencies()));
    learn(resonanceAt1k());
    // An operation that waits for a reference: the file would set it off at once.
    controller().getOperationSettings().set("selectedOperation", juce::String(OperationCatalogue::matchReference));

    for (const bool apply : { false, true })
    {
        SCOPED_TRACE(apply ? "APPLY" : "CANCEL");
        SmartActionComponent& p = openPanel();
        ASSERT_TRUE(waitIdle());
        SmartActionComponent::menuItemChosen(SmartActionComponent::fromFileItem, &p);
        ASSERT_TRUE(held.held != nullptr);
        p.buttonClicked(apply ? &p.applyButton : &p.cancelButton);
        ASSERT_TRUE(params().undoEnabled.load());
        const auto closedValues = parameterValues(*processor);
        const int undoCount = params().getHistoryTexts().undoCount;

        std::exchange(held.held, nullptr)(file);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(parameterValues(*processor), closedValues);
        EXPECT_EQ(params().getHistoryTexts().undoCount, undoCount);
        EXPECT_FALSE(controller().hasReference());
        EXPECT_EQ(p.referenceButton.getButtonText(), "None");
    }

    // The same panel opened again, as the window does: a dialog of this visit loads and previews.
    SmartActionComponent& p = *panel;
    const auto opening = parameterValues(*processor);
    params().captureState(p.openingState);
    params().undoEnabled = false;
    p.saveStateAndRequestOperation();
    SmartActionComponent::menuItemChosen(SmartActionComponent::fromFileItem, &p);
    ASSERT_TRUE(held.held != nullptr);
    std::exchange(held.held, nullptr)(file);
    EXPECT_TRUE(controller().hasReference());
    EXPECT_EQ(p.referenceButton.getButtonText(), "Late");
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(parameterValues(*processor), opening);
    p.cancelOperation();
}

// A learn that heard nothing leaves its silence warning behind no more: once the reference is
// made the learned input, an operation's BANDS row comes with its toggles, and the targets
// ticked there reach the request.
TEST_F(SmartPanelTest, BandTogglesReturnAfterASilentLearn)
{
    LearnControllerData& data = controller().getData();
    data.startLearning(nullptr);
    for (int poll = 0; poll < 13; ++poll)
        data.pollLearning(flatCurve(-80.0));
    ASSERT_TRUE(data.isNoAudio());
    const LearnCurve silent = flatCurve(-80.0);
    data.stopLearning(&silent);

    SmartActionComponent& p = openPanel();
    p.updateStatus();
    EXPECT_EQ(p.statusLabel.getText(), "NO AUDIO DETECTED");

    SmartActionComponent::menuItemChosen(SmartActionComponent::pinkNoiseItem, &p);
    SmartActionComponent::menuItemChosen(SmartActionComponent::referenceAsLearnedItem, &p);
    SmartActionComponent::menuItemChosen(SmartActionComponent::firstOperationItem + OperationCatalogue::autoHighLowPass,
                                         &p);
    p.updateStatus();
    EXPECT_TRUE(p.bandsLabel.isVisible());
    juce::ToggleButton& hp = *p.targetToggles[7];
    ASSERT_EQ(hp.getButtonText(), "HP");
    EXPECT_TRUE(hp.isVisible());
    EXPECT_TRUE(hp.isEnabled());
    EXPECT_TRUE(p.targetToggles[8]->isVisible());
    EXPECT_FALSE(p.targetToggles[0]->isEnabled()); // bands are no targets of this operation

    ASSERT_TRUE(waitIdle());
    hp.setToggleState(true, juce::dontSendNotification);
    p.buttonClicked(&hp);
    EXPECT_EQ(p.buildRequest()[OperationRequest::highPass], 1.0);
    EXPECT_EQ(controller().getOperationSettings()["OP_PARAM_TARGET_7"], "1");
    ASSERT_TRUE(waitIdle());
    p.cancelOperation();
}
