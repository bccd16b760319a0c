#pragma once

// What tests of the data folder's readers watch besides the folder itself: the folder around it,
// the home folder and the working folder. The framework's listing skips names made only of dots,
// so the listing here reads the folders directly and sees every name.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest
{
// Every path below folder, relative to it, folders with a trailing "/"; links are listed, never
// followed. Top-level names in skip (and what lies below them) are left out.
inline std::set<std::string> treeBelow(const juce::File& folder, const std::set<std::string>& skip = {},
                                       const std::string& prefix = {})
{
    std::set<std::string> names;
    const std::string path = folder.getFullPathName().toStdString();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (prefix.empty() && skip.count(name) != 0))
            continue;
        struct stat info
        {
        };
        const std::string full = path + "/" + name;
        const bool isFolder = ::lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        names.insert(prefix + name + (isFolder ? "/" : ""));
        if (isFolder)
        {
            const auto below = treeBelow(juce::File(juce::String(full)), skip, prefix + name + "/");
            names.insert(below.begin(), below.end());
        }
    }
    ::closedir(dir);
    return names;
}

// Removes folder and everything below it, names of dots too; links are removed, not followed.
inline void removeTree(const juce::File& folder)
{
    ::nftw(
        folder.getFullPathName().toRawUTF8(),
        [](const char* path, const struct stat*, int, struct FTW*) {
            ::remove(path); // what cannot go is left; the walk goes on
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Points HOME and the working folder at new empty folders for the object's life, and restores
// both however the test ends. The desktop's helper programs the framework asks (its settings
// store keeps a cache of its own) get a cache folder apart, so HOME shows only what we leave.
class ScopedHomeAndWorkingFolder
{
public:
    ScopedHomeAndWorkingFolder() : previousCwd(juce::File::getCurrentWorkingDirectory())
    {
        if (const char* old = std::getenv("HOME"))
        {
            hadHome = true;
            previousHome = old;
        }
        home.createDirectory();
        cwd.createDirectory();
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
        {
            hadCache = true;
            previousCache = old;
        }
        cache.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
        cwd.setAsCurrentWorkingDirectory();
    }
    ~ScopedHomeAndWorkingFolder()
    {
        previousCwd.setAsCurrentWorkingDirectory();
        if (hadHome)
            ::setenv("HOME", previousHome.c_str(), 1);
        else
            ::unsetenv("HOME");
        if (hadCache)
            ::setenv("XDG_CACHE_HOME", previousCache.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        removeTree(home);
        removeTree(cwd);
        removeTree(cache);
    }
    ScopedHomeAndWorkingFolder(const ScopedHomeAndWorkingFolder&) = delete;
    ScopedHomeAndWorkingFolder& operator=(const ScopedHomeAndWorkingFolder&) = delete;

    const juce::File home = juce::File::createTempFile("orv-home");
    const juce::File cwd = juce::File::createTempFile("orv-cwd");
    const juce::File cache = juce::File::createTempFile("orv-cache");

private:
    juce::File previousCwd;
    bool hadHome = false;
    std::string previousHome;
    bool hadCache = false;
    std::string previousCache;
};
} // namespace orvtest
