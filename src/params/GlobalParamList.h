#pragma once

#include "params/ParamList.h"

namespace orv
{
// The preferences shared by all of the maker's plug-ins, kept in "global.conf".
class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderMode = 0,
        mouseSensitivity,
        useOpenGL,
        checkForUpdate,
        showUpdateNotifications,
        cacheAnalyzedAudioFiles,
        installationId,
        numPreferences
    };

    // Builds the seven preferences and loads the file (creating it with the defaults when it is
    // missing).
    GlobalParamList();
    ~GlobalParamList() override = default;

    const juce::String& getFileName() const { return fileName; }
    const juce::String& getFilePath() const { return filePath; }
    juce::int64 getLastModified() const { return lastModified; }
    void setLastModified(juce::int64 time) { lastModified = time; }

    // Reloads the file when its modification time differs from the one last seen (another
    // instance or plug-in wrote it). Returns true when it was reloaded.
    bool reloadIfChanged();

    // Writes the preferences and remembers the file's new time, so this list's own write does
    // not look like a change made elsewhere. Returns whether the file was written.
    bool save();

private:
    juce::String fileName{ "global.conf" };
    juce::String filePath;
    juce::int64 lastModified = 0;
};
} // namespace orv
