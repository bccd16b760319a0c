#include "common/TestEnvironment.h"

#include "params/SettingsLockName.h"

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest
{
namespace
{
juce::File& root()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File useTemporarySettingsFolder()
{
    if (root() == juce::File())
    {
        // ctest runs every test in its own process, many at once: each process needs a folder of
        // its own, so the name carries the process id and a random part and mkdir must create it.
        const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        for (;;)
        {
            const juce::String name = "orv-test-config-" + juce::String((int) ::getpid()) + "-"
                                      + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
            const juce::File candidate = temp.getChildFile(name);
            if (::mkdir(candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            {
                root() = candidate;
                break;
            }
        }
        ::setenv("XDG_CONFIG_HOME", root().getFullPathName().toRawUTF8(), 1);
    }
    return root();
}

juce::File temporaryConfigRoot() { return useTemporarySettingsFolder(); }

juce::File settingsFolder() { return useTemporarySettingsFolder().getChildFile("Orvanel"); }

void emptyTemporarySettingsFolder()
{
    if (root() == juce::File())
        return;
    // Names of dots too, and links removed rather than followed.
    const std::string path = root().getFullPathName().toStdString();
    ::nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW* at) {
            if (at->level > 0)
                ::remove(name); // what cannot go is left; the walk goes on
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    // A test that took the root itself away leaves the next one its folder all the same.
    ::mkdir(path.c_str(), 0700);
}

void removeTemporarySettingsFolder()
{
    if (root() == juce::File())
        return;
    root().deleteRecursively();
    // The settings lock of the temporary data folder: each test process makes a folder of its
    // own, so its lock file would otherwise stay behind, one more after every test.
    settingsLockFile().deleteFile();
}

juce::File settingsLockFile()
{
    // Where the framework's inter-process locks keep their files on Linux.
    const juce::File varTmp("/var/tmp");
    return (varTmp.isDirectory() ? varTmp : juce::File("/tmp"))
        .getChildFile(orv::settingsLockName(settingsFolder().getFullPathName()));
}
bool onCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}
} // namespace orvtest
