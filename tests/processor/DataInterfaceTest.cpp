/*
 * Tests the processor's data channel: ids queued with askFor are answered by serviceRequests or
 * request, and a thread holding the callback lock stands in for an audio block to show that
 * answering never waits on that lock. The cases also cover ready and requested flags, kept
 * results, answer counts, ids a frame cannot have, void answers, checks on command and request
 * messages, and a loop-back remote link to a second processor.
 */
#include <gtest/gtest.h>

#include <thread>

#include "processor/TestProcessor.h"

using orv::DataInterface;
using orvtest::TestProcessor;

namespace
{
// How long a test's stand-in for the audio thread holds the callback lock at most.
constexpr int kHeldMs = 20000;
} // namespace

TEST(DataChannel, IdleAudioSideIsAnsweredDirectlyAndNothingAskedTouchesNoLock)
{
    TestProcessor p;
    // Held by another thread: a requester with nothing asked must not even try it. A requester
    // that waited returns only once the holder gives up, after kHeldMs; one that did not returns
    // long before, however busy the machine.
    juce::WaitableEvent held, release;
    // Holds the callback lock until released or until kHeldMs passes; held tells the test the lock
    // is really taken before timing starts.
    std::thread other([&] {
        const juce::ScopedLock sl(p.getCallbackLock());
        held.signal();
        release.wait(kHeldMs);
    });
    ASSERT_TRUE(held.wait(kHeldMs));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(p.serviceRequests());
    // A requester that blocked on the lock would take the full 20000 ms, so anything under 10000
    // ms shows the lock was never tried.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, kHeldMs / 2.0);
    release.signal();
    other.join();

    p.askFor(2);
    p.askFor(7);
    EXPECT_TRUE(p.serviceRequests());
    EXPECT_TRUE(p.isReady(2));
    EXPECT_TRUE(p.isReady(7));
    EXPECT_FALSE(p.isReady(3));
    EXPECT_FALSE(p.isRequested(2));
    EXPECT_EQ(p.requestsAnswered.load(), 2);

    // Posting pending requests clears the ready flag of every id, checked across all kNumDataIds.
    p.postPendingRequests();
    for (int id = 0; id < DataInterface::kNumDataIds; ++id)
        EXPECT_FALSE(p.isReady(id)) << id;
}

TEST(DataChannel, RequestsAreAnsweredOnTheRequesterWhileABlockHoldsTheLock)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 512);
    // A block that never ends: the audio thread is neither asked nor waited for.
    juce::WaitableEvent held, release;
    std::thread audio([&] {
        const juce::ScopedLock sl(p.getCallbackLock());
        held.signal();
        release.wait(kHeldMs);
    });
    ASSERT_TRUE(held.wait(kHeldMs));

    p.askFor(4);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(p.serviceRequests());
    EXPECT_TRUE(p.request(8));
    const double took = juce::Time::getMillisecondCounterHiRes() - start;
    release.signal();
    audio.join();

    EXPECT_LT(took, kHeldMs / 2.0);
    EXPECT_TRUE(p.isReady(4));
    EXPECT_EQ((int) p.getResult(4), 401);
    EXPECT_TRUE(p.isReady(8));
    // The answer is produced on the test's own thread, not on the thread holding the lock.
    EXPECT_EQ(p.answeredOn.load(), juce::Thread::getCurrentThreadId());
}

TEST(DataChannel, DataNotToBeHadNowStaysAskedForAndIsNeverReportedServed)
{
    TestProcessor p;
    EXPECT_TRUE(p.request(3));
    const juce::var shown = p.getResult(3);
    p.postPendingRequests();

    // A frame that cannot have id 3 now: the earlier answer stays, unready, still asked for.
    p.unavailable = 1u << 3;
    // Bit 3 of unavailable is set just above, so in this round id 3 cannot be answered while id 5
    // can.
    p.askFor(3);
    p.askFor(5);
    EXPECT_TRUE(p.serviceRequests());
    EXPECT_FALSE(p.isReady(3));
    EXPECT_TRUE(p.isRequested(3));
    EXPECT_EQ(p.getResult(3), shown);
    EXPECT_TRUE(p.isReady(5));
    EXPECT_FALSE(p.isRequested(5));

    // The next frame that can have it answers it, once.
    p.unavailable = 0;
    const int answered = p.requestsAnswered.load();
    EXPECT_TRUE(p.serviceRequests());
    EXPECT_TRUE(p.isReady(3));
    EXPECT_FALSE(p.isRequested(3));
    // Exactly one more answer is counted: id 3 counts only in the round that actually serves it.
    EXPECT_EQ(p.requestsAnswered.load(), answered + 1);
    EXPECT_NE(p.getResult(3), shown);
}

TEST(DataChannel, VoidAnswersKeepTheEarlierResult)
{
    TestProcessor p;
    EXPECT_TRUE(p.request(5));
    const juce::var first = p.getResult(5);
    p.voidAnswers = true;
    // With voidAnswers set, request reports failure, yet the earlier result and ready flag
    // survive.
    EXPECT_FALSE(p.request(5));
    EXPECT_EQ(p.getResult(5), first);
    EXPECT_TRUE(p.isReady(5));

    p.askFor(6);
    p.serviceRequests();
    EXPECT_FALSE(p.isReady(6));
    // A void answer drops the ask: id 6 ends neither ready nor still requested.
    EXPECT_FALSE(p.isRequested(6));
}

TEST(DataChannel, CommandsAndRemoteMessagesAreCheckedBeforeAnythingRuns)
{
    TestProcessor p;
    EXPECT_EQ(p.getRemoteCapacity(), 8192);
    EXPECT_EQ(p.getRemoteEntryCount(), 0);

    // With no remote link set, the command lands in the local commands list.
    p.sendCommand(2, juce::var(true));
    ASSERT_EQ(p.commands.size(), 1u);

    struct Case
    {
        const char* what;
        juce::var payload;
    };
    juce::Array<juce::var> three{ 1, 2, 3 };
    juce::Array<juce::var> textFirst;
    textFirst.add(juce::var(juce::String("1")));
    textFirst.add(juce::var(2));
    // Each malformed command payload must be rejected without adding to commands.
    for (const Case& c : { Case{ "three elements", juce::var(three) }, Case{ "text id", juce::var(textFirst) },
                           Case{ "not an array", juce::var(4) } })
    {
        int code = DataInterface::kCodeCommand;
        juce::var payload = c.payload;
        EXPECT_FALSE(p.handleRemoteMessage(code, payload)) << c.what;
    }
    EXPECT_EQ(p.commands.size(), 1u);

    juce::Array<juce::var> ids{ 3, "x", 9 };
    int code = DataInterface::kCodeRequest;
    juce::var payload(ids);
    // A request is handled in place, with code and payload rewritten into the reply; the
    // non-numeric "x" among the ids does not make it fail.
    ASSERT_TRUE(p.handleRemoteMessage(code, payload));
    EXPECT_EQ(code, DataInterface::kCodeReply);
    // The reply holds four entries, with the asked ids 3 and 9 at indices 0 and 2.
    ASSERT_EQ(payload.size(), 4);
    EXPECT_EQ((int) payload[0], 3);
    EXPECT_EQ((int) payload[2], 9);
}

TEST(DataChannel, RemoteLinkCarriesRequestsAndStopsLocalEngineUpdates)
{
    // A loop-back link to a second processor that serves the messages.
    struct Loopback : orv::DataRemoteLink
    {
        explicit Loopback(orv::DataInterface& s) : server(s) {}
        bool send(int code, const juce::var& payload) override
        {
            // handleRemoteMessage rewrites its arguments, so it works on a copy of the const
            // payload.
            juce::var reply = payload;
            // Only messages the server handles and turns into kCodeReply are queued for receive.
            if (server.handleRemoteMessage(code, reply) && code == DataInterface::kCodeReply)
                pending.emplace_back(code, reply);
            return true;
        }
        bool receive(int& code, juce::var& payload) override
        {
            if (pending.empty())
                return false;
            code = pending.front().first;
            payload = pending.front().second;
            pending.erase(pending.begin());
            return true;
        }
        orv::DataInterface& server;
        std::vector<std::pair<int, juce::var>> pending;
    };

    TestProcessor server, client;
    Loopback link(server);
    client.setRemoteLink(&link);
    // The request crosses the link and the server's answer gives the client 801.
    EXPECT_TRUE(client.request(8));
    EXPECT_TRUE(client.isReady(8));
    EXPECT_EQ((int) client.getResult(8), 801);

    client.sendCommand(1, juce::var("go"));
    ASSERT_EQ(server.commands.size(), 1u);
    EXPECT_EQ(server.commands[0].first, 1);

    client.settleEngine();
    client.getParamManager().getParameter(0).setChangeFlags(orv::ChangeFlags::engine);
    client.flushParameterChangesToDsp();
    // With a link in place the flush applies nothing and leaves the engine flag raised.
    EXPECT_TRUE(client.applied.empty());
    EXPECT_TRUE(client.getParamManager().getParameter(0).hasChangeFlags(orv::ChangeFlags::engine));
    // link is declared after client, so it is destroyed first; clearing the pointer keeps client
    // from holding it past that.
    client.setRemoteLink(nullptr);
}
