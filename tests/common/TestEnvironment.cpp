#include "common/TestEnvironment.h"

#include "common/OutsideFolders.h"

#include "params/SettingsLockName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

juce::File makeOwnFolder(const juce::File& parent, const juce::String& prefix)
{
    parent.createDirectory();
    for (;;)
    {
        const juce::File candidate =
            parent.getChildFile(prefix + "-" + juce::String((int) ::getpid()) + "-"
                                + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        if (::mkdir(candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
        {
            // No folder at all: going on would have the tests work in a shared or real one.
            std::fprintf(stderr, "cannot make a folder in %s: %s\n", parent.getFullPathName().toRawUTF8(),
                         std::strerror(errno));
            std::abort();
        }
    }
}

juce::File useTemporarySettingsFolder()
{
    if (root() == juce::File())
    {
        // ctest runs every test in its own process, many at once: each process needs a folder of
        // its own.
        root() = makeOwnFolder(juce::File::getSpecialLocation(juce::File::tempDirectory), "orv-test-config");
        ::setenv("XDG_CONFIG_HOME", root().getFullPathName().toRawUTF8(), 1);
        // However the process ends by returning or exiting (a child a test starts may call exit
        // from within its test, and never return to main), the folder goes with it, also what
        // the framework's shutdown after main wrote into it. Registered after root() was made, so
        // it runs before root()'s own destructor.
        std::atexit(removeTemporarySettingsFolder);
    }
    return root();
}

juce::File temporaryConfigRoot() { return useTemporarySettingsFolder(); }

juce::File settingsFolder() { return useTemporarySettingsFolder().getChildFile("Orvanel"); }

void emptyTemporarySettingsFolder()
{
    if (root() == juce::File())
        return;
    removeTree(root());
    // Made again at once, also for a test that took the root itself away.
    ::mkdir(root().getFullPathName().toRawUTF8(), 0700);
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
