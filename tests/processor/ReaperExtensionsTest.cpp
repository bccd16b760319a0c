/*
 * Tests binding to REAPER's host API through a fake host application. FakeReaperHost answers the
 * REAPER interface id only when offersReaper is set, and counts references. It also records each
 * API name asked for and hands out take and track pointers. Free functions stand in for the REAPER
 * API and read globals that the fixture resets. The fixture also clears ReaperExtensions' shared
 * state before and after each test, because API lookups are made once per process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "processor/TestProcessor.h"

using orv::ReaperExtensions;
using orvtest::TestProcessor;

namespace
{
// A host application that answers REAPER's interface with a few API functions.
struct FakeReaperHost : orv::IReaperHostApplication
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        // Only the REAPER id is answered, and that answer adds a reference. Any other id gets a
        // null object and kNoInterface.
        if (offersReaper && std::memcmp(iid, orv::kReaperHostApplicationIid, sizeof(Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = static_cast<orv::IReaperHostApplication*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // refs starts at 1, so a binding that keeps its reference reads as 2.
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --refs; }

    // Every name asked for is recorded so tests can count the lookups. A name not in functions
    // returns null.
    void* PLUGIN_API getReaperApi(Steinberg::CStringA name) override
    {
        lookups.push_back(name);
        auto it = functions.find(name);
        return it != functions.end() ? it->second : nullptr;
    }
    void* PLUGIN_API getReaperParent(Steinberg::uint32 selector) override
    {
        // Selectors other than take and track give null.
        return selector == orv::reaperParentTake ? take : selector == orv::reaperParentTrack ? track : nullptr;
    }
    void* PLUGIN_API reaperExtended(Steinberg::uint32, void*, void*, void*) override { return nullptr; }

    bool offersReaper = true;
    int refs = 1;
    std::map<std::string, void*> functions;
    std::vector<std::string> lookups;
    void* take = nullptr;
    void* track = nullptr;
};

std::string takeName, trackName;
int audioRunning = 0;
int playCalls = 0;

void* cursorPosition() { return nullptr; }
int isAudioRunning() { return audioRunning; }
void onPlay() { ++playCalls; }
void onStop() { --playCalls; }
const char* getTakeName(void*) { return takeName.c_str(); }
// Answers only "P_NAME", copying the track name into the caller's buffer.
bool getTrackString(void*, const char* what, char* buffer, bool)
{
    if (std::strcmp(what, "P_NAME") != 0)
        return false;
    std::strncpy(buffer, trackName.c_str(), 2047);
    return true;
}

// Casts a function to the void* that getReaperApi hands out.
template <typename F> void* address(F f) { return reinterpret_cast<void*>(f); }

struct ReaperFixture : ::testing::Test
{
    void SetUp() override
    {
        // Without this reset, a binding made in an earlier test would hide this test's lookups.
        ReaperExtensions::resetForTesting();
        host.functions = { { "GetCursorPosition", address(cursorPosition) },
                           { "Audio_IsRunning", address(isAudioRunning) },
                           { "OnPlayButton", address(onPlay) },
                           { "OnStopButton", address(onStop) },
                           { "GetTakeName", address(getTakeName) },
                           { "GetSetMediaTrackInfo_String", address(getTrackString) } };
        takeName.clear();
        trackName.clear();
        playCalls = 0;
        audioRunning = 0;
    }
    void TearDown() override { ReaperExtensions::resetForTesting(); }

    FakeReaperHost host;
};
} // namespace

// Without REAPER there is no extension and no API lookup. getPlayHead still returns the wrapper
// after a null play head is set, but it cannot control the transport, has no position, and
// transportPlay never reaches OnPlayButton. The default name starts "ORV Tessaly M (".
TEST_F(ReaperFixture, WithoutReaperNothingIsBoundAndTheTransportIsNotOurs)
{
    TestProcessor p;
    host.offersReaper = false;
    p.setIHostApplication(&host);
    p.setIHostApplication(nullptr);
    EXPECT_EQ(p.getReaperExtension(), nullptr);
    EXPECT_TRUE(host.lookups.empty());
    p.setPlayHead(nullptr);
    auto* playHead = &p.getPlayHeadWrapper();
    EXPECT_EQ(p.getPlayHead(), playHead);
    EXPECT_FALSE(playHead->canControlTransport());
    EXPECT_FALSE(playHead->getPosition().hasValue());
    playHead->transportPlay(true);
    EXPECT_EQ(playCalls, 0);
    p.prepareToPlay(44100.0, 256);
    EXPECT_EQ(p.getInstanceName().substring(0, 15), "ORV Tessaly M (");
}

TEST_F(ReaperFixture, TakeNameWinsOverTrackNameAndNamesAreLookedUpOncePerProcess)
{
    int takeObject = 0, trackObject = 0;
    host.take = &takeObject;
    host.track = &trackObject;
    takeName = "Lead Vox";
    trackName = "Vocals";

    TestProcessor first;
    first.setIHostApplication(&host);
    ASSERT_NE(first.getReaperExtension(), nullptr);
    // The first binding keeps one reference and looks up at least 10 names.
    EXPECT_EQ(host.refs, 2) << "the binding keeps one reference";
    const size_t lookups = host.lookups.size();
    EXPECT_GE(lookups, 10u);

    first.prepareToPlay(44100.0, 256);
    // The take name wins and is quoted before "(1)". A later rename is not picked up by another
    // prepareToPlay.
    EXPECT_EQ(first.getInstanceName(), "ORV Tessaly M \"Lead Vox\" (1)");
    EXPECT_FALSE(first.isInstanceNameDefault());
    takeName = "Renamed";
    first.prepareToPlay(44100.0, 256);
    EXPECT_EQ(first.getInstanceName(), "ORV Tessaly M \"Lead Vox\" (1)");

    // The second processor gets its own extension but makes no new lookups. With no take, the
    // track name "Vocals" is used.
    TestProcessor second;
    host.take = nullptr;
    second.setIHostApplication(&host);
    EXPECT_NE(second.getReaperExtension(), nullptr);
    EXPECT_NE(second.getReaperExtension(), first.getReaperExtension());
    EXPECT_EQ(host.lookups.size(), lookups);
    second.prepareToPlay(44100.0, 256);
    EXPECT_EQ(second.getInstanceName(), "ORV Tessaly M \"Vocals\" (1)");

    // transportPlay(true) reaches OnPlayButton once.
    first.getPlayHeadWrapper().transportPlay(true);
    EXPECT_EQ(playCalls, 1);
    EXPECT_TRUE(first.getPlayHeadWrapper().canControlTransport());
}

// An empty track name leaves the default instance name in place after getStateInformation.
TEST_F(ReaperFixture, EmptyTrackNameKeepsTheDefaultName)
{
    int trackObject = 0;
    host.track = &trackObject;
    TestProcessor p;
    p.setIHostApplication(&host);
    p.getStateInformation(*std::make_unique<juce::MemoryBlock>());
    EXPECT_TRUE(p.isInstanceNameDefault());
}

// Without GetCursorPosition the host is not taken for REAPER: no extension is kept, and refs
// returns to 1.
TEST_F(ReaperFixture, AHostWithoutTheCursorFunctionIsNotTakenForReaper)
{
    host.functions.erase("GetCursorPosition");
    TestProcessor p;
    p.setIHostApplication(&host);
    EXPECT_EQ(p.getReaperExtension(), nullptr);
    EXPECT_EQ(host.refs, 1);
}

TEST_F(ReaperFixture, ReapersAudioEngineDecidesWhetherTheFlushIsBudgeted)
{
    TestProcessor p;
    p.setIHostApplication(&host);
    p.setRateAndBufferSizeDetails(44100.0, 512);
    p.prepareToPlay(44100.0, 512);
    // With Audio_IsRunning reporting 0, one flush applies all 40 flagged parameters; with 1, it
    // applies only 16. settleEngine clears the earlier round before each check.
    for (int running : { 0, 1 })
    {
        audioRunning = running;
        p.settleEngine();
        for (int i = 0; i < 40; ++i)
            p.getParamManager().getParameter(i).setChangeFlags(orv::ChangeFlags::engine);
        p.flushParameterChangesToDsp();
        EXPECT_EQ(p.applied.size(), running ? 16u : 40u);
    }
}
