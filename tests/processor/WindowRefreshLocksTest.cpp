// The window's refresh (askFor, then serviceRequests on its own thread) and the audio thread
// never wait for each other: the window only tries the callback lock, and it evaluates the
// responses outside it. Each direction is held open deterministically with events, not timed.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ProductTestSupport.h"

using namespace producttest;
using orv::DataRequest::DisplayEqResponse;

namespace
{
constexpr int kTimeoutMs = 5000;

// The product processor whose replies can be held while they are evaluated.
class HeldReplies : public OrvanelTessalyMAudioProcessor
{
public:
    juce::var handleRequest(int id) override
    {
        if (id == DisplayEqResponse && holdReplies.load())
        {
            evaluating.signal();
            release.wait(kTimeoutMs);
        }
        return OrvanelTessalyMAudioProcessor::handleRequest(id);
    }

    std::atomic<bool> holdReplies{ false };
    juce::WaitableEvent evaluating, release;
};

void prepare(OrvanelTessalyMAudioProcessor& p)
{
    p.setBusesLayout(layoutOf(2));
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);
}
} // namespace

TEST(WindowRefreshLocks, ABlockInProgressDoesNotHoldUpTheWindow)
{
    HeldReplies p;
    prepare(p);
    p.sendCommand(orv::DataCommand::RequestDisplayEqResponse, {});
    p.askFor(DisplayEqResponse);

    juce::WaitableEvent inBlock, endBlock;
    std::thread audio([&] {
        const juce::ScopedLock sl(p.getCallbackLock());
        inBlock.signal();
        endBlock.wait(kTimeoutMs);
    });
    ASSERT_TRUE(inBlock.wait(kTimeoutMs));

    juce::WaitableEvent served;
    std::thread window([&] {
        p.serviceRequests();
        served.signal();
    });
    // The window comes back while the block still holds the lock, without the response...
    EXPECT_TRUE(served.wait(kTimeoutMs));
    EXPECT_FALSE(p.isReady(DisplayEqResponse));
    EXPECT_TRUE(p.isRequested(DisplayEqResponse));
    endBlock.signal();
    audio.join();
    window.join();

    // ...which the next refresh after the block answers.
    p.serviceRequests();
    EXPECT_TRUE(p.isReady(DisplayEqResponse));
    EXPECT_TRUE(p.getResult(DisplayEqResponse).isArray());
}

TEST(WindowRefreshLocks, AResponseBeingEvaluatedDoesNotHoldUpTheAudioThread)
{
    HeldReplies p;
    prepare(p);
    p.sendCommand(orv::DataCommand::RequestDisplayEqResponse, {});
    p.askFor(DisplayEqResponse);
    p.holdReplies = true;

    std::thread window([&] { p.serviceRequests(); });
    ASSERT_TRUE(p.evaluating.wait(kTimeoutMs));

    // The window is inside the evaluation: a block runs to its end meanwhile.
    juce::WaitableEvent blockDone;
    std::thread audio([&] {
        juce::AudioBuffer<double> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        const juce::ScopedLock sl(p.getCallbackLock());
        p.processBlock(buffer, midi);
        blockDone.signal();
    });
    EXPECT_TRUE(blockDone.wait(kTimeoutMs));
    p.release.signal();
    audio.join();
    window.join();
    EXPECT_TRUE(p.isReady(DisplayEqResponse));
}
