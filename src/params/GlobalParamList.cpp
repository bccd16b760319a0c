/*
 * Builds the seven shared preferences and loads them from the config file. It remembers the file's
 * modification time, so reloadIfChanged reloads only after someone else writes the file, and save
 * records the time of this list's own write.
 */
#include "params/GlobalParamList.h"

#include "params/ConfigFile.h"
#include "params/DiscreteParameter.h"

namespace orv
{
GlobalParamList::GlobalParamList() : ParamList(numPreferences)
{
    // The on/off-style preferences are two-choice lists that start at choice 0.
    setParameter(sliderMode, new DiscreteParameter("sliderMode", "", "", 0, 1, 0, "velocity|linear", 0));
    // Sensitivity is an unlabelled integer from 1 to 200, starting at 100.
    setParameter(mouseSensitivity, new DiscreteParameter("mouseSensitivity", "", "", 1, 200, 100, "", 0));
    setParameter(useOpenGL, new DiscreteParameter("useOpenGL", "", "", 0, 1, 0, "no|yes", 0));
    setParameter(checkForUpdate, new DiscreteParameter("checkForUpdate", "", "", 0, 1, 0, "no|yes", 0));
    setParameter(showUpdateNotifications,
                 new DiscreteParameter("showUpdateNotifications", "", "", 0, 1, 0, "no|yes", 0));
    setParameter(cacheAnalyzedAudioFiles,
                 new DiscreteParameter("cacheAnalyzedAudioFiles", "", "", 0, 1, 0, "no|yes", 0));
    // Replaced by the number in the file once the file exists. A generator of its own: the
    // shared one is not safe to draw from while a host makes instances on several threads.
    const int randomId = juce::Random().nextInt(100000000);
    setParameter(installationId, new DiscreteParameter("id", "", "", 0, 100000000, randomId, "", 0));

    for (int i = 0; i < getNumParameters(); ++i)
        if (getParameter(i).getNumSteps() == 0)
            getParameter(i).setDefaultSnapPoints();

    loadFromFile(fileName);
    // When no path is found, the time stays 0.
    filePath = getConfigFilePath(fileName);
    lastModified = filePath.isEmpty() ? 0 : ConfigFile::getModificationTime(juce::File(filePath));
}

bool GlobalParamList::reloadIfChanged()
{
    // Without a path the time is taken as 0, which equals the initial 0, so nothing reloads.
    const juce::int64 time = filePath.isEmpty() ? 0 : ConfigFile::getModificationTime(juce::File(filePath));
    if (time == lastModified)
        return false;
    loadFromFile(fileName);
    lastModified = time;
    return true;
}

bool GlobalParamList::save()
{
    if (! saveToFile(fileName))
        return false;
    // Recording the time here keeps the next reloadIfChanged from reloading this list's own write.
    lastModified = ConfigFile::getModificationTime(juce::File(filePath));
    return true;
}
} // namespace orv
