/*
 * Keeps one result slot per data id and answers requests in one of two modes. With no remote link,
 * requests are answered on the caller's thread under replyLock, from what captureForReplies
 * reports available and handleRequest produces. With a link, pending ids go to the peer as an
 * array and replies return as flat id/value pairs that serviceRemoteReply stores, while
 * handleRemoteMessage is the peer's side. requestStates holds 1 while an id is pending, and
 * readyBits marks a stored result.
 */
#include "processor/DataInterface.h"

#include <mutex>
#include <utility>

namespace orv
{
// Every slot starts not asked for and not ready; runCommand dereferences callbackLock, so it must
// be non-null before any command runs.
DataInterface::DataInterface(const juce::CriticalSection* lock, juce::int64 capacity)
    : callbackLock(lock), remoteCapacity(capacity)
{
    for (auto& s : requestStates)
        s.store(0);
    for (auto& b : readyBits)
        b.store(false);
}

DataInterface::~DataInterface() = default;

void DataInterface::setRemoteLink(DataRemoteLink* link) { remoteLink = link; }

int DataInterface::getRemoteEntryCount() const { return (int) remoteEntries.size(); }

juce::String DataInterface::getRemoteEntryName(int index) const
{
    return index >= 0 && index < (int) remoteEntries.size() ? remoteEntries[(size_t) index].name : juce::String();
}

juce::String DataInterface::remoteValueToText(int, float value) const { return juce::String((double) value, 0, false); }

bool DataInterface::remoteTextToValue(int, const juce::String& text, float& value) const
{
    // Text that does not parse still succeeds, since getFloatValue yields 0 for it.
    value = text.getFloatValue();
    return true;
}

// The versions here answer nothing: handleRequest gives void, which keep ignores,
// captureForReplies reports every asked id available and commands do nothing.
juce::var DataInterface::handleRequest(int) { return {}; }

uint32_t DataInterface::captureForReplies(uint32_t ids, bool) { return ids; }

void DataInterface::handleCommand(int, const juce::var&) {}

std::function<void()> DataInterface::prepareCommand(int id, const juce::var& value)
{
    return [this, id, value] { handleCommand(id, value); };
}

void DataInterface::runCommand(int id, const juce::var& value)
{
    // Declared before the lock, so what the hand-over swapped out goes after the lock is free.
    std::function<void()> handOver = prepareCommand(id, value);
    // An empty hand-over has nothing to run, and the lock is not taken.
    if (! handOver)
        return;
    const juce::ScopedLock sl(*callbackLock);
    handOver();
}

void DataInterface::askFor(int id)
{
    if (! isValidId(id))
        return;
    // The ready flag is cleared before the id is marked pending, so a stale result is not reported
    // ready once the request is open.
    readyBits[(size_t) id].store(false, std::memory_order_release);
    requestStates[(size_t) id].store(1, std::memory_order_release);
}

bool DataInterface::isReady(int id) const
{
    return isValidId(id) && readyBits[(size_t) id].load(std::memory_order_acquire);
}

const juce::var& DataInterface::getResult(int id) const
{
    static const juce::var none;
    return isValidId(id) ? results[(size_t) id] : none;
}

bool DataInterface::isRequested(int id) const
{
    return isValidId(id) && requestStates[(size_t) id].load(std::memory_order_acquire) != 0;
}

namespace
{
// The element copy behind copyReplyDoubles.
bool copyDoubles(const juce::var& reply, double* out, int capacity, int* count)
{
    const juce::Array<juce::var>* a = reply.getArray();
    if (a == nullptr || out == nullptr)
        return false;
    // At most capacity elements are copied and non-numeric ones become 0.0: reply [1, "x", true]
    // with capacity 2 gives {1.0, 0.0} and count 2. A non-array reply returns false and writes
    // nothing.
    const int n = juce::jlimit(0, a->size(), capacity);
    for (int i = 0; i < n; ++i)
    {
        const juce::var& v = a->getReference(i);
        out[i] = v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? double(v) : 0.0;
    }
    if (count != nullptr)
        *count = n;
    return true;
}
} // namespace

bool DataInterface::copyReplyDoubles(int id, double* out, int capacity, int* count) const
{
    if (! isValidId(id))
        return false;
    const juce::ScopedLock sl(replyLock);
    return copyDoubles(results[(size_t) id], out, capacity, count);
}

void DataInterface::keep(int id, juce::var result)
{
    // A void result leaves the old value and the ready flag as they were.
    if (result.isVoid())
        return;
    std::swap(results[(size_t) id], result); // the old value goes when `result` does
    readyBits[(size_t) id].store(true, std::memory_order_release);
}

void DataInterface::answer(int id)
{
    int expected = 1;
    // The exchange from 1 to 0 lets only one caller claim a pending request, so each is answered
    // at most once.
    if (requestStates[(size_t) id].compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        keep(id, handleRequest(id));
}

bool DataInterface::serviceRequests()
{
    if (remoteLink != nullptr)
        return serviceRemoteReply();

    uint32_t asked = 0;
    for (int id = 0; id < kNumDataIds; ++id)
        if (requestStates[(size_t) id].load(std::memory_order_acquire) != 0)
            asked |= 1u << id;
    if (asked == 0)
        return true;

    // Answered here, on the requester's thread, from what the audio side handed over: the
    // audio thread is neither asked nor waited for. What cannot be had now stays asked for.
    const juce::ScopedLock sl(replyLock);
    // Intersecting with what was asked keeps extra bits from captureForReplies from answering ids
    // nobody requested.
    const uint32_t answerable = captureForReplies(asked, false) & asked;
    for (int id = 0; id < kNumDataIds; ++id)
        if ((answerable & (1u << id)) != 0)
            answer(id);
    return true;
}

bool DataInterface::request(int id)
{
    if (! isValidId(id))
        return false;

    if (remoteLink == nullptr)
    {
        const juce::ScopedLock sl(replyLock);
        if ((captureForReplies(1u << id, true) & (1u << id)) == 0)
            return false;
        juce::var result = handleRequest(id);
        if (result.isVoid())
            return false;
        keep(id, std::move(result));
        return true;
    }

    readyBits[(size_t) id].store(false, std::memory_order_release);
    requestStates[(size_t) id].store(1, std::memory_order_release);
    bool posted = false;
    // Posting is retried up to kRemoteRetries times, sleeping 1 ms and reading any incoming
    // message between tries.
    for (int i = 0; i < kRemoteRetries && ! posted; ++i)
    {
        posted = postPendingRequests();
        if (! posted)
        {
            juce::Thread::sleep(1);
            serviceRequests();
        }
    }
    if (! posted)
        return false;
    // This returns true once any message has been received, which need not be this id's reply;
    // isReady tells whether that arrived.
    for (int i = 0; i < kRemoteRetries; ++i)
    {
        if (serviceRequests())
            return true;
        postPendingRequests();
        juce::Thread::sleep(1);
    }
    return false;
}

bool DataInterface::postPendingRequests()
{
    // Every ready flag is cleared, in local mode too; an empty pending set sends nothing and
    // counts as posted.
    for (auto& b : readyBits)
        b.store(false, std::memory_order_release);
    if (remoteLink == nullptr)
        return true;

    juce::Array<juce::var> ids;
    for (int id = 0; id < kNumDataIds; ++id)
        if (requestStates[(size_t) id].load(std::memory_order_acquire) != 0)
            ids.add(id);
    if (ids.isEmpty())
        return true;
    return remoteLink->send(kCodeRequest, juce::var(ids));
}

void DataInterface::sendCommand(int id, const juce::var& value)
{
    if (remoteLink == nullptr)
    {
        runCommand(id, value);
        return;
    }

    juce::Array<juce::var> message{ juce::var(id), value };
    for (int i = 0; i < kRemoteRetries; ++i)
    {
        if (remoteLink->send(kCodeCommand, juce::var(message)))
            return;
        juce::Thread::sleep(1);
        serviceRequests();
    }
}

bool DataInterface::serviceRemoteReply()
{
    int code = 0;
    juce::var payload;
    if (! remoteLink->receive(code, payload))
        return false;
    // A message of any other code is consumed and dropped, yet still counts as received.
    if (code != kCodeReply)
        return true;

    std::lock_guard<RecursivePiMutex> guard(remoteLock);
    const juce::Array<juce::var>* items = payload.getArray();
    if (items == nullptr || items->size() < 2)
        return true;
    // Example: [3, 1.5, "a", 2, 7] stores 1.5 for id 3 if pending, skips the pair with a
    // non-integer id and ignores the unpaired 7. A void value clears the pending state, but keep
    // stores nothing.
    for (int i = 0; i + 1 < items->size(); i += 2)
    {
        const juce::var& idVar = items->getReference(i);
        if (! idVar.isInt())
            continue;
        const int id = (int) idVar;
        if (! isValidId(id))
            continue;
        int expected = 1;
        if (requestStates[(size_t) id].compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            keep(id, items->getReference(i + 1));
    }
    return true;
}

bool DataInterface::handleRemoteMessage(int& code, juce::var& payload)
{
    if (code == kCodeRequest)
    {
        const juce::Array<juce::var>* items = payload.getArray();
        if (items == nullptr)
            return false;
        // Non-integer items are left out of the reply; an integer id that is invalid or not
        // available is answered with void, so each integer request keeps one pair.
        uint32_t ids = 0;
        for (const auto& item : *items)
            if (item.isInt() && isValidId((int) item))
                ids |= 1u << (int) item;
        juce::Array<juce::var> reply;
        const juce::ScopedLock sl(replyLock);
        const uint32_t answerable = captureForReplies(ids, true);
        for (const auto& item : *items)
        {
            if (! item.isInt())
                continue;
            const int id = (int) item;
            reply.add(id);
            reply.add(isValidId(id) && (answerable & (1u << id)) != 0 ? handleRequest(id) : juce::var());
        }
        // The request message is rewritten in place as the reply.
        code = kCodeReply;
        payload = juce::var(reply);
        return true;
    }
    if (code == kCodeCommand)
    {
        const juce::Array<juce::var>* items = payload.getArray();
        if (items == nullptr || items->size() != 2 || ! items->getReference(0).isInt())
            return false;
        runCommand((int) items->getReference(0), items->getReference(1));
        // A handled command leaves code 0 and an empty payload; unknown codes and malformed
        // payloads return false with both untouched.
        code = 0;
        payload = juce::var();
        return true;
    }
    return false;
}
} // namespace orv
