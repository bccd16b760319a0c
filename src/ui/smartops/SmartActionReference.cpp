// The reference and save menus, references from files, audio files, other instances, pink
// noise and the learned input, the recent references, and the name shown for the reference.
//
// Files come from outside: reference-curve files go through the controller's checked reader,
// audio files through its bounded analysis, and a cache file is only ever used or written over
// when it carries the cache mark the controller writes.

#include "ui/smartops/SmartActionComponent.h"

#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/LearnController.h"
#include "params/ParamController.h"
#include "params/PlainPath.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
namespace
{
const char* const kHistoryElement = "reference_history";
const char* const kHistoryAttribute = "files";

juce::String savedHistory(ParamController& controller)
{
    juce::String saved;
    controller.getSetting(kHistoryElement, kHistoryAttribute, {}, saved);
    return saved;
}

Parameter* cachePreference(LearnController& controller)
{
    auto* processor = dynamic_cast<OrvanelAudioProcessor*>(&controller.getOwner());
    if (processor == nullptr)
        return nullptr;
    GlobalParamList& globals = processor->getGlobalParams();
    if (globals.getNumParameters() <= GlobalParamList::cacheAnalyzedAudioFiles)
        return nullptr;
    return &globals.getParameter(GlobalParamList::cacheAnalyzedAudioFiles);
}
} // namespace

juce::PopupMenu SmartActionComponent::buildReferenceMenu()
{
    LearnController& c = *learnController;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&panelLookAndFeel);
    menu.addItem(fromFileItem, "From File...");

    otherInstanceNames = c.getOtherInstanceNames();
    juce::PopupMenu instances;
    instances.setLookAndFeel(&panelLookAndFeel);
    for (int i = 0; i < otherInstanceNames.size(); ++i)
        instances.addItem(firstInstanceItem + i, otherInstanceNames[i],
                          c.hasPluginInstanceLearnData(otherInstanceNames[i]), false);
    menu.addSubMenu("From Plugin Instance", instances, true);

    menu.addItem(pinkNoiseItem, "Pink Noise");
    menu.addSeparator();
    menu.addItem(useLearnedInputItem, "Use Learned Input As Reference", c.hasLearnedInput() && ! learnedInputIsSilent(),
                 false);
    menu.addItem(referenceAsLearnedItem, "Set Reference As Learned Input", c.hasReference(), false);
    if (c.canShowReferenceOnMainDisplay())
    {
        menu.addSeparator();
        menu.addItem(showOnMainDisplayItem, "Show Reference On The Main Display", true, showReferenceOnMainDisplay);
    }
    menu.addSeparator();
    menu.addSectionHeader("Last References");

    // The entries shown are the ones a later choice refers to.
    referenceHistory.clearQuick();
    const juce::StringArray entries = SmartActionRules::splitHistory(savedHistory(*paramController), true);
    for (int i = 0; i < entries.size(); ++i)
    {
        const juce::File file(juce::File::isAbsolutePath(entries[i]) ? juce::File(entries[i]) : juce::File());
        referenceHistory.add(file);
        menu.addItem(firstHistoryItem + i, file.getFileNameWithoutExtension());
    }
    return menu;
}

juce::PopupMenu SmartActionComponent::buildSaveMenu()
{
    LearnController& c = *learnController;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&panelLookAndFeel);
    menu.addSectionHeader("Create reference file from:");
    menu.addItem(saveLearnedCurveItem, "Learned Curve", c.hasLearnedInput() && ! learnedInputIsSilent(), false);
    menu.addItem(saveReferenceItem, "Active Reference", c.hasReference(), false);
    menu.addSeparator();
    menu.addSectionHeader("Preferences");
    const Parameter* preference = cachePreference(c);
    menu.addItem(cachePreferenceItem, "Automatically cache analyzed audio files", true,
                 preference != nullptr && preference->getIntValue() == 1);
    return menu;
}

void SmartActionComponent::chooseReferenceAction(int result)
{
    LearnController& c = *learnController;
    if (result == fromFileItem)
        openReferenceFile();
    else if (result == useLearnedInputItem)
    {
        c.useLearnedInputAsReference();
        if (c.hasReference())
            setReferenceName("Learned Input");
    }
    else if (result == pinkNoiseItem)
    {
        c.setPinkNoiseReference();
        if (c.hasReference())
            setReferenceName("Pink Noise");
    }
    else if (result == referenceAsLearnedItem)
    {
        if (c.setReferenceAsLearnedInput())
        {
            refreshLearnedCurve();
            c.clearReference();
            referenceLayer.setVisible(false);
            forgetReferenceName();
            saveStateAndRequestOperation();
        }
    }
    else if (result == showOnMainDisplayItem)
    {
        showReferenceOnMainDisplay = ! showReferenceOnMainDisplay;
        if (showReferenceOnMainDisplay)
            referenceCurveChanged = true;
    }
    else if (result >= firstInstanceItem && result < firstInstanceItem + 1000)
    {
        // The name the menu showed, even when the instance list has changed since.
        const juce::String name = otherInstanceNames[result - firstInstanceItem];
        if (c.setReferenceFromInstance(name) && c.hasReference())
            setReferenceName(name);
    }
    else if (result >= firstHistoryItem && result < firstHistoryItem + 1000)
        loadRecentReference(result - firstHistoryItem);
}

void SmartActionComponent::loadRecentReference(int index)
{
    // The file the menu showed at this place, not whatever the saved list says by now.
    const juce::File file = referenceHistory[index];
    if (file != juce::File() && loadReferenceOrAudioFile(file))
        return;
    if (file == juce::File())
        warn("File doesn't exist");
    referenceHistory.remove(index);
    addToReferenceHistory({});
    saveStateAndRequestOperation();
}

void SmartActionComponent::openReferenceFile()
{
    const juce::String patterns =
        learnController->getReferenceFileWildcard() + ";" + AudioFileAnalyser::fileWildcard(audioFormatManager);
    juce::Component::SafePointer<SmartActionComponent> alive(this);
    const juce::uint32 session = sessionCount;
    PlatformServices::get().chooseFileAsync(
        "Load Reference from File", lastBrowseDirectory, patterns, false, [alive, session](const juce::File& chosen) {
            // The window may have closed while the dialog was open, or the user applied or
            // cancelled meanwhile: a reference loaded now would post an operation behind their back.
            if (alive == nullptr || alive->sessionCount != session || chosen == juce::File())
                return;
            lastBrowseDirectory = chosen.getParentDirectory();
            alive->loadReferenceOrAudioFile(chosen);
            alive->resized();
        });
}

bool SmartActionComponent::loadReferenceOrAudioFile(const juce::File& file)
{
    LearnController& c = *learnController;
    const juce::String wildcard = c.getReferenceFileWildcard();
    juce::String error;
    if (SmartActionRules::isReferenceFile(file, wildcard))
    {
        if (! c.loadReferenceFromFile(file, error))
        {
            warn(error + "\n" + file.getFileName());
            return false;
        }
        setReferenceName(file.getFileNameWithoutExtension());
        addToReferenceHistory(file);
        return true;
    }

    // A cache beside the audio file stands for it only when it is newer than the audio and was
    // written as this file's cache; a stale one, or a reference the user saved under that name,
    // is not even read, so it never replaces the reference.
    const juce::File cache = SmartActionRules::cacheFileFor(file, wildcard);
    if (cache.existsAsFile())
    {
        const juce::int64 audioTime = file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
        const juce::int64 cacheTime = cache.getLastModificationTime().toMilliseconds();
        const bool fresh = audioTime > 0 ? cacheTime > audioTime : cacheTime > 0;
        if (fresh && c.loadReferenceFromCache(cache, file, error))
        {
            setReferenceName(file.getFileNameWithoutExtension());
            addToReferenceHistory(file);
            return true;
        }
    }

    analysedFileName = file.getFileNameWithoutExtension();
    analysedFile = file;
    if (c.analyseAudioFile(file))
        return true;
    // Why the file was refused (it is gone, or no audio format takes its name) is what the user
    // needs; a failed cache read only matters when there is no such reason. A file refused once
    // it is opened (too long, too many channels, no audio) is told when its analysis ends.
    const juce::String refusal = c.getFileAnalysisRefusal();
    warn((refusal.isNotEmpty() ? refusal : error) + "\n" + file.getFileName());
    return false;
}

void SmartActionComponent::setReferenceName(const juce::String& name)
{
    showReferenceCurve(true);
    setButtonTextIfChanged(referenceButton, name);
    learnController->getOperationSettings().set("reference_name", name);
    saveStateAndRequestOperation();
}

void SmartActionComponent::forgetReferenceName()
{
    setButtonTextIfChanged(referenceButton, "None");
    learnController->getOperationSettings().remove("reference_name");
}

void SmartActionComponent::addToReferenceHistory(const juce::File& file)
{
    const juce::StringArray entries = SmartActionRules::splitHistory(savedHistory(*paramController), false);
    const juce::StringArray cleaned =
        SmartActionRules::cleanHistory(entries, file.getFullPathName(), [](const juce::String& path) {
            return juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile();
        });
    paramController->setSetting(kHistoryElement, kHistoryAttribute, cleaned.joinIntoString("|"));
}

void SmartActionComponent::chooseSaveAction(int result)
{
    if (result == saveLearnedCurveItem)
        saveCurveToFile(true);
    else if (result == saveReferenceItem)
        saveCurveToFile(false);
    else if (result == cachePreferenceItem)
    {
        Parameter* preference = cachePreference(*learnController);
        if (preference == nullptr)
            return;
        const double next = preference->getIntValue() == 1 ? 0.0 : 1.0;
        preference->setNormalisedValue(preference->valueToNormalised(next), true, 0xffff);
        if (auto* processor = dynamic_cast<OrvanelAudioProcessor*>(&learnController->getOwner()))
            processor->getGlobalParams().save();
    }
}

void SmartActionComponent::saveCurveToFile(bool learnedCurve)
{
    const juce::String name = learnedCurve
                                  ? SmartActionRules::suggestedCurveName(learnController->getOwner().getInstanceName())
                                  : referenceButton.getButtonText();
    // The name is a suggestion of a plain file name in that folder, never a path of its own.
    const juce::File named = PlainPath::child(lastBrowseDirectory, name);
    const juce::File suggested = named != juce::File() ? named : lastBrowseDirectory;
    juce::Component::SafePointer<SmartActionComponent> alive(this);
    PlatformServices::get().chooseFileAsync(
        learnedCurve ? "Save Learned Curve" : "Save Reference File", suggested,
        learnController->getReferenceFileWildcard(), true, [alive, learnedCurve](const juce::File& chosen) {
            if (alive == nullptr || chosen == juce::File())
                return;
            lastBrowseDirectory = chosen.getParentDirectory();
            LearnController& c = *alive->learnController;
            const bool saved = learnedCurve ? c.saveLearnedInputToFile(chosen) : c.saveReferenceToFile(chosen);
            if (! saved)
            {
                alive->warn("Can't create file.\n" + chosen.getFileName());
                return;
            }
            if (! learnedCurve)
            {
                // The reference now has this file's name, also for the next window.
                alive->setButtonTextIfChanged(alive->referenceButton, chosen.getFileNameWithoutExtension());
                c.getOperationSettings().set("reference_name", chosen.getFileNameWithoutExtension());
            }
            alive->addToReferenceHistory(chosen);
        });
}

void SmartActionComponent::writeAnalysisCache()
{
    const Parameter* preference = cachePreference(*learnController);
    if (preference == nullptr || preference->getIntValue() != 1)
        return;
    // Without a known file there is no place for a cache (an empty file's would be "/.ext").
    if (analysedFile == juce::File() || analysedFile.getFileNameWithoutExtension().isEmpty())
        return;
    LearnController& c = *learnController;
    const juce::File cache = SmartActionRules::cacheFileFor(analysedFile, c.getReferenceFileWildcard());
    if (cache.isDirectory() || ! cache.hasWriteAccess() || ! analysedFile.isOnHardDisk())
        return;
    // The controller writes only over nothing or an earlier cache, never over a user's file.
    if (c.saveReferenceAsCache(cache, analysedFile))
        addToReferenceHistory(cache);
}
} // namespace orv
