#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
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
// Local mode: every answer and command runs under the processor's callback lock. While the
// audio thread holds that lock, a requester that wants its answers now raises the waiting flag
// and the audio thread answers between two chunks (answerFromAudioThread). Remote mode (a link
// is set) carries requests, replies and commands as messages instead.
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    static constexpr int kNumDataIds = 13;
    static constexpr int kStartWaitMs = 10;
    static constexpr int kDoneWaitMs = 1000;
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
    // The processor's answers; always called with the callback lock held.
    virtual juce::var handleRequest(int id);
    virtual void handleCommand(int id, const juce::var& value);

    // Requester side.
    // Marks id as wanted; it is answered by the next serviceRequests (or the audio thread).
    void askFor(int id);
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
    // read as 0. Read under the callback lock, so no other requester replaces the answer while
    // it is copied. False (and nothing copied) when the answer is no array. count, when given,
    // receives the number of elements copied.
    bool copyReplyDoubles(int id, double* out, int capacity, int* count = nullptr) const;

    bool hasRemoteLink() const { return remoteLink != nullptr; }

    // Audio thread, after each chunk, callback lock held: answers when a requester waits.
    void answerFromAudioThread();

private:
    static bool isValidId(int id) { return id >= 0 && id < kNumDataIds; }
    void answer(int id);
    void answerAll();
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
    std::atomic<std::uint8_t> waiting{ 0 };
    juce::WaitableEvent answerStarted;
    juce::WaitableEvent answerDone;
};
} // namespace orv
