#include "params/DataFolderRecovery.h"

#include "params/PlainPath.h"
#include "params/ProductSettingsCache.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv
{
namespace
{
// Links followed at most to find the folder a data-folder link names, as the system itself does.
constexpr int kMaxLinkHops = 40;

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The place that holds the data: the data folder itself or, where it is a link, the folder its
// link (and any link that leads to) names, found from the links alone, so that a folder an
// interrupted swap took away is found where it was.
std::string placeHolding(const juce::File& data)
{
    std::string path = data.getFullPathName().toStdString();
    int hop = 0;
    for (; hop < kMaxLinkHops; ++hop)
    {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || ! S_ISLNK(info.st_mode))
            break;
        std::vector<char> target(PATH_MAX + 1);
        const auto length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length <= 0)
            return data.getFullPathName().toStdString();
        std::string next(target.data(), std::size_t(length));
        while (next.size() > 1 && next.back() == '/')
            next.pop_back();
        path = next.front() == '/' ? next : parentOf(path) + "/" + next;
    }
    if (hop == 0)
        return path;
    // The same spelling the import used for the folder it swapped: the one the system resolves.
    if (char* resolved = ::realpath(path.c_str(), nullptr))
    {
        path = resolved;
        std::free(resolved);
    }
    else if (char* parent = ::realpath(parentOf(path).c_str(), nullptr))
    {
        const auto name = path.substr(path.find_last_of('/') + 1);
        path = std::string(parent) + (std::strcmp(parent, "/") == 0 ? "" : "/") + name;
        std::free(parent);
    }
    return path;
}

// The names in a folder, read from the system itself (the framework's listing skips names made
// only of dots and builds text of names that may be no UTF-8).
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool isRealFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Set while this thread recovers: the settings lock it takes asks for the settings folder again.
thread_local bool recovering = false;

std::mutex& findingsLock()
{
    static std::mutex lock;
    return lock;
}

juce::StringArray& findings()
{
    static juce::StringArray found;
    return found;
}
} // namespace

juce::File DataFolderRecovery::previousDataFolderOf(const juce::File& dataFolder)
{
    return dataFolder.getSiblingFile(dataFolder.getFileName() + ".old");
}

juce::StringArray DataFolderRecovery::recover(const juce::File& dataFolder)
{
    const bool wasRecovering = recovering;
    recovering = true;
    juce::StringArray found;
    {
        // An import in another process holds this while it swaps: what is aside then is its own.
        ProductSettingsCache::FileAccess access({});
        for (const auto& folder :
             { placeHolding(dataFolder), previousDataFolderOf(dataFolder).getFullPathName().toStdString() })
        {
            const auto parent = parentOf(folder);
            const auto prefix = folder.substr(folder.find_last_of('/') + 1) + kSetAsideMark;
            const auto shownFolder = PlainPath::shown(folder);
            for (const auto& name : namesIn(parent))
            {
                const auto number = name.size() > prefix.size() ? name.substr(prefix.size()) : std::string();
                if (name.compare(0, prefix.size(), prefix) != 0 || number.empty()
                    || number.find_first_not_of("0123456789abcdef") != std::string::npos)
                    continue;
                const auto aside = (parent == "/" ? parent : parent + "/") + name;
                if (! isRealFolder(aside))
                    continue;
                struct stat info
                {
                };
                const auto shown = "\"" + PlainPath::shown(aside) + "\"";
                if (::lstat(folder.c_str(), &info) == 0)
                    found.add(shown + " was left where it is, as \"" + shownFolder
                              + "\" is in use; look through it before you remove it");
                else if (::rename(aside.c_str(), folder.c_str()) == 0)
                    found.add(shown + " was put back as \"" + shownFolder + "\"");
                else
                    found.add(shown + " could not be put back as \"" + shownFolder + "\" ("
                              + juce::String(std::strerror(errno)) + "); it was left where it is");
            }
        }
    }
    recovering = wasRecovering;
    return found;
}

void DataFolderRecovery::recoverIfMissing(const juce::File& dataFolder)
{
    if (recovering)
        return;
    struct stat info
    {
    };
    // Followed through a link: a link whose folder was set aside leads nowhere.
    if (::stat(dataFolder.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT)
        return;
    const auto found = recover(dataFolder);
    if (found.isEmpty())
        return;
    std::lock_guard<std::mutex> guard(findingsLock());
    for (const auto& line : found)
        findings().addIfNotAlreadyThere(line);
}

juce::StringArray DataFolderRecovery::takeFindings()
{
    std::lock_guard<std::mutex> guard(findingsLock());
    juce::StringArray found;
    found.swapWith(findings());
    return found;
}
} // namespace orv
