#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/juce/DataChannelIds.h"
#include "base/RecursivePiMutex.h"
#include "processor/AudioProcessorRemoteDSP.h"
#include "processor/DataRemoteLink.h"

namespace orv
{
// The channel through which the window, the learn controller and other instances obtain data
// from the audio side of a processor and send commands to it.
//
// Local mode: the requester builds every answer on its own thread. The audio side hands what
// the answers need to the requesters as plain numbers (captureForReplies): values the audio
// thread publishes without a lock, and copies taken under the callback lock only while no block
// runs. The audio thread itself never answers, builds or frees a reply and never waits for a
// requester. Requesters (the window, the learn controller's thread, other instances) are kept
// from overlapping by the reply lock, which the audio thread never takes. Remote mode (a link
// is set) carries requests, replies and commands as messages instead.
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    static constexpr int kNumDataIds = 13;
    static constexpr int kRemoteRetries = 100;

    // Message codes: four characters, first character in the highest byte.
    static constexpr int kCodeRequest = 0x72657130; // "req0"
    static constexpr int kCodeReply = 0x72657030;   // "rep0"
    static constexpr int kCodeCommand = 0x63747230; // "ctr0"

    DataInterface(const juce::CriticalSection* callbackLock, juce::int64 remoteCapacity);
    ~DataInterface() override;

    DataInterface(const DataInterface&) = delete;
    DataInterface& operator=(const DataInterface&) = delete;

    virtual juce::int64 getRemoteCapacity() const { return remoteCapacity; }
    virtual void setRemoteLink(DataRemoteLink* link);
    virtual int getRemoteEntryCount() const;
    virtual juce::String getRemoteEntryName(int index) const;
    virtual double getRemoteEntryValue() const { return 0.0; }
    virtual void setRemoteEntryValue() {}
    virtual bool handleRemoteMessage(int& code, juce::var& payload);
    virtual juce::String remoteValueToText(int index, float value) const;
    virtual bool remoteTextToValue(int index, const juce::String& text, float& value) const;
    virtual int getRemoteSelection() const { return -1; }
    virtual void* getRemoteContext() const { return nullptr; }
    // The processor's answer to id, built on the requester's thread from what the latest
    // captureForReplies took, with the reply lock held and never the callback lock.
    virtual juce::var handleRequest(int id);
    // A command, in two steps. prepareCommand runs first on the sender's thread without the
    // callback lock and does the command's work (designs, copies, allocations); what it returns
    // then runs with the callback lock held and only hands the result over, as short as a swap,
    // so a block never waits behind the work. An empty hand-over takes no lock at all (the work
    // was left to the audio side). What the hand-over replaced is freed after the lock, with it.
    // The default hands the command to handleCommand.
    virtual std::function<void()> prepareCommand(int id, const juce::var& value);
    // A command whose whole work is a few stores; called with the callback lock held.
    virtual void handleCommand(int id, const juce::var& value);

    // Requester side (never the audio thread).
    // Marks id as wanted; it is answered by the next serviceRequests.
    void askFor(int id);
    // Answers every id asked for whose data can be had without waiting for the audio thread.
    // An id whose data is not to be had now stays asked for and its ready bit stays clear, so
    // the requester keeps what it showed and the next call answers it.
    bool serviceRequests();
    bool request(int id);
    bool postPendingRequests();
    void sendCommand(int id, const juce::var& value);

    bool isReady(int id) const;
    // The kept result of id. Read it on the thread that served or asked, after serviceRequests.
    const juce::var& getResult(int id) const;
    bool isRequested(int id) const;
    // Copies the kept answer of id, when it is an array, into out as doubles: at most capacity
    // elements, so an answer longer than the caller's array is cut rather than written past its
    // end; elements of out beyond the answer are left as they were. Elements that are no number
    // read as 0. Read under the reply lock (never the callback lock), so no other requester
    // replaces the answer while it is copied. False (and nothing copied) when the answer is no
    // array. count, when given, receives the number of elements copied.
    bool copyReplyDoubles(int id, double* out, int capacity, int* count = nullptr) const;

    // Held by every requester while it answers; a requester that reads a kept answer across
    // several calls holds it too. The audio thread never takes it. Order: reply lock before the
    // callback lock.
    const juce::CriticalSection& getReplyLock() const noexcept { return replyLock; }

    bool hasRemoteLink() const { return remoteLink != nullptr; }

protected:
    // Requester side, reply lock held: takes what the answers to the ids in `ids` (bit i for id i)
    // need from the audio side. mayWait false: the callback lock may only be tried, and an id
    // whose data needs it while a block runs is left out. Returns the ids that can be answered
    // now. Holds the callback lock, if at all, only while copying plain numbers.
    virtual uint32_t captureForReplies(uint32_t ids, bool mayWait);

private:
    static bool isValidId(int id) { return id >= 0 && id < kNumDataIds; }
    void runCommand(int id, const juce::var& value);
    void answer(int id);
    void keep(int id, juce::var result);
    bool serviceRemoteReply();

    struct RemoteEntry
    {
        juce::uint64 first = 0;
        juce::String name;
        juce::uint64 second = 0;
    };

    const juce::CriticalSection* callbackLock;
    std::array<juce::var, kNumDataIds> results;
    std::array<std::atomic<int>, kNumDataIds> requestStates;
    std::array<std::atomic<bool>, kNumDataIds> readyBits;
    RecursivePiMutex remoteLock;
    DataRemoteLink* remoteLink = nullptr;
    juce::int64 remoteCapacity;
    std::vector<RemoteEntry> remoteEntries;
    juce::CriticalSection replyLock;
};
} // namespace orv
