#include "ParamControllerTestSupport.h"
#include "common/SpawnSelf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace EqParam = orv::EqParam;

namespace
{
constexpr int kMarkerGain = EqParam::bandIndex(1, EqParam::bandGain);
constexpr const char* kSharedConf = "ORV Tessaly M.conf";

// Each preset a worker writes carries a number of its own in Band 1 Gain, exact in the file's
// plain numbers: worker w's n-th write is w * 20000 + n, in units of 1e-4 dB.
double gainOf(int marker) { return marker * 1.0e-4; }
int markerOf(double gain) { return (int) std::lround(gain * 1.0e4); }

juce::String env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

struct LivePreset
{
    juce::String name;
    int marker = 0;
};

// The live user presets of the settings file, read by the framework's own parser.
std::vector<LivePreset> livePresets(const juce::File& file, const juce::String& gainId)
{
    std::vector<LivePreset> found;
    const auto root = juce::parseXML(file);
    const auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    for (auto* e = presets != nullptr ? presets->getFirstChildElement() : nullptr; e != nullptr;
         e = e->getNextElement())
    {
        if (e->getIntAttribute("_No_") < 1000 || e->getIntAttribute("_Deleted_") != 0)
            continue;
        const auto* logical = e->getChildByName("logical");
        found.push_back({ e->getStringAttribute("_Name_"),
                          logical != nullptr ? markerOf(logical->getDoubleAttribute(gainId)) : -1 });
    }
    return found;
}
} // namespace

// One of the two processes below: random saves, overwrites, renames and deletions of user
// presets in the settings folder the parent names, each one told done written to a log. Run only
// by the test that starts it.
TEST(PresetFileWorker, DISABLED_RandomOperations)
{
    const juce::String configRoot = env("ORV_WORKER_CONFIG");
    ASSERT_TRUE(configRoot.isNotEmpty());
    ::setenv("XDG_CONFIG_HOME", configRoot.toRawUTF8(), 1);
    orv::ProductSettingsCache::get().release();
    const int id = env("ORV_WORKER_ID").getIntValue();
    const int steps = env("ORV_WORKER_STEPS").getIntValue();
    juce::Random random(env("ORV_WORKER_SEED").getLargeIntValue());
    // Under the file's lock the other process waits; a check made outside it would let the other
    // process in here every time.
    orv::ParamManager::betweenCheckAndWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };

    orv::ParamController controller(orv::createParamManager(), kSharedConf);
    auto& m = controller.getManager();
    const juce::StringArray names{ "Alpha", "Beta", "Gamma", "Delta" };
    juce::String log;
    int written = 0;
    const juce::File file = juce::File(orv::getConfigFilePath(kSharedConf));
    const juce::String gainId = m.getParameter(kMarkerGain).getId();
    // The file as every write leaves it, looked at under its lock: a second preset of a name is
    // caught even when a later step takes it away again.
    auto noteNamesTwice = [&] {
        orv::ProductSettingsCache::FileAccess access(kSharedConf);
        std::set<juce::String> seen;
        for (const auto& preset : livePresets(file, gainId))
            if (! seen.insert(preset.name.toLowerCase()).second)
                log << "N " << preset.name << "\n";
    };

    auto setMarker = [&] {
        std::lock_guard<orv::RecursivePiMutex> guard(controller.lock);
        m.getParameter(kMarkerGain).setValue(gainOf(id * 20000 + ++written), true);
        return id * 20000 + written;
    };
    auto pickListed = [&]() -> int {
        std::vector<int> listed;
        for (int slot = m.factoryPresetCount; slot < (int) m.presetSlots.size(); ++slot)
            if (m.presetSlots[(size_t) slot].loaded)
                listed.push_back(slot);
        if (listed.empty())
            return -1;
        const int slot = listed[(size_t) random.nextInt((int) listed.size())];
        controller.selectPreset(slot);
        return slot;
    };
    auto listedMarker = [&](int slot) { return markerOf(m.savedPresetSlots[(size_t) slot].valueAt(kMarkerGain)); };
    auto randomName = [&] {
        const juce::String name = names[random.nextInt(names.size())];
        return random.nextBool() ? name : name.toUpperCase();
    };

    // Both processes start together, so their work overlaps.
    const juce::File go(env("ORV_WORKER_GO"));
    while (! go.existsAsFile())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    for (int step = 0; step < steps; ++step)
    {
        // The other process waits for the file's lock in steps of a few milliseconds: a pause
        // outside the lock lets it in, so the two take turns at random.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.nextInt(8)));
        // A user opens the preset menu now and then; in between the list may be behind the file.
        if (random.nextInt(4) == 0)
            controller.followPresetFile();
        // Saves 3 in 8, overwrites and renames 2 each, deletions 1: the file keeps a few presets.
        const int draw = random.nextInt(8);
        const int op = draw < 3 ? 0 : draw < 5 ? 1 : draw < 7 ? 2 : 3;
        if (op == 0)
        {
            const int marker = setMarker();
            m.changedElsewhere = false;
            if (controller.saveAsNewUserPreset(randomName()) >= 0)
                log << "S " << marker << "\n";
            else if (controller.presetChangedElsewhere())
                log << "R " << marker << "\n"; // the number it chose was taken before the write
            noteNamesTwice();
            continue;
        }
        const int slot = pickListed();
        if (slot < 0)
            continue;
        const int before = listedMarker(slot);
        if (op == 3)
        {
            if (controller.deleteCurrentUserPreset())
                log << "D " << before << "\n";
            else if (controller.presetChangedElsewhere())
                log << "r\n";
            continue;
        }
        const int marker = setMarker();
        const juce::String name = op == 1 ? controller.getPresetName(slot) : randomName();
        const auto result = controller.overwriteCurrentUserPreset(name).result;
        using Outcome = orv::ParamController::OverwriteOutcome;
        if (result == Outcome::saved || result == Outcome::savedAndRenamed || result == Outcome::notRenamed)
            log << "O " << before << " " << marker << "\n";
        else if (result == Outcome::changedElsewhere)
            log << "r\n";
        noteNamesTwice();
    }
    ASSERT_TRUE(juce::File(env("ORV_WORKER_LOG")).replaceWithText(log));
}

// Two processes share one settings folder and save, overwrite, rename and delete user presets at
// once. Every preset either was told saved and not removed since by one that listed it, or is
// gone; no name is there twice.
TEST(SharedPresetFileProcesses, RandomWorkInTwoProcessesLosesNoPresetAndNeverRepeatsAName)
{
    const juce::File root = orvtest::temporaryConfigRoot();
    const juce::String gainId = orv::createParamManager()->getParameter(kMarkerGain).getId();

    std::vector<pid_t> workers;
    std::vector<juce::File> logs;
    for (int id = 1; id <= 2; ++id)
    {
        logs.push_back(root.getChildFile("worker" + juce::String(id) + ".log"));
        const pid_t pid = orvtest::spawnSelfRunning(
            "PresetFileWorker.DISABLED_RandomOperations", "ORV_WORKER_",
            { "ORV_WORKER_CONFIG=" + root.getFullPathName().toStdString(), "ORV_WORKER_ID=" + std::to_string(id),
              "ORV_WORKER_STEPS=120", "ORV_WORKER_SEED=" + std::to_string(7919 * id),
              "ORV_WORKER_GO=" + root.getChildFile("go").getFullPathName().toStdString(),
              "ORV_WORKER_LOG=" + logs.back().getFullPathName().toStdString() });
        ASSERT_GT(pid, 0);
        workers.push_back(pid);
    }
    EXPECT_TRUE(root.getChildFile("go").create());
    for (pid_t pid : workers)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
    }

    // What the logs say the file must hold: every preset told saved, less every one a deletion or
    // an overwrite told done removed. Each write makes a preset of its own, removed at most once,
    // so the order of the two logs does not matter.
    std::set<int> made, removed;
    int told = 0, refusedNew = 0, refusedChanged = 0;
    for (const auto& log : logs)
    {
        juce::StringArray lines;
        lines.addLines(log.loadFileAsString());
        for (const auto& line : lines)
        {
            juce::StringArray words;
            words.addTokens(line, " ", {});
            if (words[0] == "S")
                made.insert(words[1].getIntValue());
            else if (words[0] == "D")
                removed.insert(words[1].getIntValue());
            else if (words[0] == "R")
                ++refusedNew;
            else if (words[0] == "r")
                ++refusedChanged;
            else if (words[0] == "N")
                ADD_FAILURE() << "a name twice in the file after a write: " << words[1];
            else if (words[0] == "O")
            {
                removed.insert(words[1].getIntValue());
                made.insert(words[2].getIntValue());
            }
            told += words[0] == "S" || words[0] == "D" || words[0] == "O" ? 1 : 0;
        }
    }
    std::set<int> expected;
    for (int marker : made)
        if (removed.count(marker) == 0)
            expected.insert(marker);
    EXPECT_GT(told, 40) << "the workers got work done";
    RecordProperty("operationsToldDone", told);
    // A new preset takes the number the file shows free under the same lock as its write: a race
    // with the other process may never refuse it. Overwrites and deletions of a preset the other
    // process changed since are refused, as they must be.
    EXPECT_EQ(refusedNew, 0) << "saves as new refused for a number the other process took";
    RecordProperty("savesAsNewRefused", refusedNew);
    RecordProperty("refusedAsChangedElsewhere", refusedChanged);

    const auto live = livePresets(root.getChildFile("Orvanel").getChildFile(kSharedConf), gainId);
    std::set<int> inFile;
    std::set<juce::String> names;
    for (const auto& preset : live)
    {
        EXPECT_TRUE(inFile.insert(preset.marker).second) << "one write twice: " << preset.marker;
        EXPECT_TRUE(names.insert(preset.name.toLowerCase()).second) << "a name twice: " << preset.name;
    }
    for (int marker : expected)
        EXPECT_EQ(inFile.count(marker), 1u) << "told done, not in the file: " << marker;
    for (int marker : inFile)
        EXPECT_EQ(expected.count(marker), 1u) << "in the file, never told done or removed since: " << marker;
}

namespace
{
enum class Edit
{
    inPlace,    // rewritten through the same inode, as cp -p or an editor that keeps it does
    renamedOver // a file of the same size renamed over it
};
enum class Reader
{
    nameCheck,   // the preset list asks whether a typed name is taken
    settingWrite // the next setting written merges into the file
};

// Replaces the file's bytes with `text` and puts its times back as they were, to the nanosecond.
void editOutside(const juce::File& file, const juce::String& text, Edit edit)
{
    struct stat before
    {
    };
    ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &before), 0);
    const std::string bytes = text.toStdString();
    juce::File target = file;
    if (edit == Edit::renamedOver)
        target = file.getSiblingFile(file.getFileName() + ".new");
    const int fd = ::open(target.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    ::close(fd);
    const struct timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, target.getFullPathName().toRawUTF8(), times, 0), 0);
    if (edit == Edit::renamedOver)
    {
        ASSERT_EQ(::rename(target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    }
    struct stat after
    {
    };
    ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

class OutsideEditTest : public orvtest::ControllerTest
{
};
} // namespace

// An edit from outside that keeps the file's size and time (and for one in place its inode) is
// seen all the same: the name it gave a preset is taken, and a setting written afterwards keeps it.
TEST_F(OutsideEditTest, AnEditThatKeepsSizeAndTimeIsSeen)
{
    const std::pair<Edit, Reader> rows[] = { { Edit::inPlace, Reader::nameCheck },
                                             { Edit::renamedOver, Reader::nameCheck },
                                             { Edit::inPlace, Reader::settingWrite },
                                             { Edit::renamedOver, Reader::settingWrite } };
    for (const auto& [edit, reader] : rows)
    {
        SCOPED_TRACE(juce::String(edit == Edit::inPlace ? "in place, " : "renamed over, ")
                     + (reader == Reader::nameCheck ? "name check" : "setting written"));
        controller.reset();
        orv::ProductSettingsCache::get().release();
        confFile().deleteFile();
        controller = makeController();

        ASSERT_GE(controller->saveAsNewUserPreset("Mine"), 0);
        ASSERT_TRUE(controller->setSetting("ui_scale", "scale", "1.25"));
        // Both readers have read the file as it is now.
        EXPECT_FALSE(controller->presetNameExists("Ours", true));
        {
            auto& cache = orv::ProductSettingsCache::get();
            std::lock_guard<orv::RecursivePiMutex> guard(cache.settingsAccessLock);
            juce::File file;
            cache.reloadIfChanged(kSharedConf, file);
        }

        const juce::String text = confFile().loadFileAsString();
        ASSERT_TRUE(text.contains("_Name_=\"Mine\""));
        editOutside(confFile(), text.replace("_Name_=\"Mine\"", "_Name_=\"Ours\""), edit);

        if (reader == Reader::nameCheck)
        {
            EXPECT_TRUE(controller->presetNameExists("ours", true));
            EXPECT_LT(controller->saveAsNewUserPreset("Ours"), 0);
        }
        else
        {
            ASSERT_TRUE(controller->setSetting("ui_scale", "scale", "1.5"));
        }
        const auto live = livePresets(confFile(), param(kMarkerGain).getId());
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(live[0].name, "Ours");
        juce::String scale;
        EXPECT_TRUE(controller->getSetting("ui_scale", "scale", {}, scale));
        EXPECT_EQ(scale, reader == Reader::nameCheck ? "1.25" : "1.5");
    }
}

namespace
{
class SharedPresetStampTest : public orvtest::ControllerTest
{
};
} // namespace

// A preset deleted and saved again under its freed number, with the same name and values, is
// another instance's new preset: the stamp every write gives the entry tells it from the one
// listed here, so deleting what this instance lists touches nothing of it.
TEST_F(SharedPresetStampTest, APresetSavedAgainAlikeUnderItsNumberIsNotTheOneListed)
{
    // The number's entry has been reused once already, as a long-used settings file's have.
    const int number = controller->saveAsNewUserPreset("Old");
    ASSERT_GE(number, 0);
    controller->selectPreset(number);
    ASSERT_TRUE(controller->deleteCurrentUserPreset());
    now += 2000;
    edit(kMarkerGain, 2.5);
    ASSERT_EQ(controller->saveAsNewUserPreset("Mine"), number);

    auto other = makeController();
    other->selectPreset(number);
    orv::PresetRecord mine(other->getManager().getNumParameters());
    other->captureState(mine);
    ASSERT_TRUE(other->deleteCurrentUserPreset());
    other->applyStateWithUndo(mine);
    // What a pick leaves as the user has it, too.
    other->getManager().getParameter(EqParam::eqRangeMode).setValue(value(EqParam::eqRangeMode), true);
    ASSERT_EQ(other->saveAsNewUserPreset("Mine"), number) << "the same preset again, under the freed number";
    const juce::String bytes = confFile().loadFileAsString();

    controller->selectPreset(number);
    EXPECT_FALSE(controller->deleteCurrentUserPreset());
    EXPECT_TRUE(controller->presetChangedElsewhere());
    EXPECT_EQ(confFile().loadFileAsString(), bytes) << "nothing written over the other's preset";
}
