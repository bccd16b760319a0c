#pragma once

// Results of operations keyed by everything they were computed from (operation, request and
// both curves), so a repeated request with unchanged curves is answered from memory. The key
// holds the curves themselves, so a result can never be reused against other curves; clearing
// on a curve change only frees memory early. One lock guards every access: the learn thread
// looks up and stores while the message thread or a file analysis may clear.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/MatchPoint.h"
#include "analysis/OperationRequest.h"

namespace orv
{
struct OperationCacheKey
{
    int operation = -1;
    OperationRequest request;
    std::vector<MatchPoint> points;

    // Doubles compare as doubles (0.0 equals -0.0, a NaN never matches). The mono flags take
    // part too, in the hash and in the comparison alike, so equal keys always hash equal.
    bool operator==(const OperationCacheKey& other) const;
    bool operator!=(const OperationCacheKey& other) const { return ! (*this == other); }
};

struct OperationCacheKeyHash
{
    std::size_t operator()(const OperationCacheKey& key) const;
};

class OperationCache
{
public:
    static constexpr std::size_t kMaxEntries = 100;

    // random: picks the entry to evict when full; std::rand by default.
    explicit OperationCache(std::function<int()> random = {});

    // The stored text when one exists and is not empty.
    bool find(const OperationCacheKey& key, std::string& text) const;
    // Makes room for the key (evicting one entry when full) without a result yet.
    void reserve(const OperationCacheKey& key);
    // Stores a result; an empty text counts as not computed.
    void store(const OperationCacheKey& key, const std::string& text);
    void clear();
    std::size_t size() const;

private:
    void insertLocked(const OperationCacheKey& key, const std::string& text);

    mutable std::mutex lock;
    std::unordered_map<OperationCacheKey, std::string, OperationCacheKeyHash> entries;
    std::function<int()> random;
};
} // namespace orv
