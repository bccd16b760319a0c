/*
 * Keys compare and hash field by field over the operation, every request field and every curve
 * point. Results live in one map capped at kMaxEntries, and a full map loses a randomly chosen
 * entry. A run calls find, then reserve to hold an empty placeholder, then store with the text,
 * and an empty text always reads as a miss. Every public method takes the lock, and insertLocked
 * expects it to be held already.
 */
#include "analysis/OperationCache.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace orv
{
namespace
{
uint64_t bitsOf(double v)
{
    // 0.0 and -0.0 compare equal, so both must hash alike.
    if (v == 0.0)
        return 0;
    uint64_t bits = 0;
    // Copies the bit pattern, so any nonzero value, NaN included, hashes by its exact bits.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Rotating before each XOR keeps equal values in different fields from cancelling out.
void mix(uint64_t& h, uint64_t v) { h = (h << 7 | h >> 57) ^ v; }

// These are the same five fields the hash mixes, so keys that compare equal also hash equal.
bool samePoint(const LearnCurvePoint& a, const LearnCurvePoint& b)
{
    return a.value == b.value && a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3
           && a.mono == b.mono;
}
} // namespace

bool OperationCacheKey::operator==(const OperationCacheKey& other) const
{
    if (operation != other.operation || points.size() != other.points.size())
        return false;
    for (int i = 0; i < OperationRequest::kFields; ++i)
        if (! (request[i] == other.request[i]))
            return false;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const MatchPoint& a = points[k];
        const MatchPoint& b = other.points[k];
        // Written as negated equality so that a NaN on either side makes the keys differ.
        if (! (a.frequency == b.frequency) || ! samePoint(a.learned, b.learned)
            || ! samePoint(a.reference, b.reference))
            return false;
    }
    return true;
}

std::size_t OperationCacheKeyHash::operator()(const OperationCacheKey& key) const
{
    uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(key.operation));
    for (double v : key.request.fields)
        mix(h, bitsOf(v));
    for (const MatchPoint& p : key.points)
    {
        mix(h, bitsOf(p.frequency));
        // Learned comes before reference; because of the rotation, swapping the two curves gives
        // another hash.
        for (const LearnCurvePoint* c : { &p.learned, &p.reference })
        {
            mix(h, bitsOf(c->value));
            mix(h, bitsOf(c->value1));
            mix(h, bitsOf(c->value2));
            mix(h, bitsOf(c->value3));
            mix(h, c->mono ? 1u : 0u);
        }
    }
    return static_cast<std::size_t>(h);
}

OperationCache::OperationCache(std::function<int()> randomSource)
    : random(randomSource ? std::move(randomSource) : std::function<int()>([] { return std::rand(); }))
{
}

bool OperationCache::find(const OperationCacheKey& key, std::string& text) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = entries.find(key);
    // An empty text is a placeholder from reserve or an empty result, so the caller computes
    // again.
    if (it == entries.end() || it->second.empty())
        return false;
    text = it->second;
    return true;
}

void OperationCache::reserve(const OperationCacheKey& key)
{
    std::lock_guard<std::mutex> guard(lock);
    // An existing entry, with or without text, stays as it is.
    if (entries.find(key) == entries.end())
        insertLocked(key, {});
}

void OperationCache::store(const OperationCacheKey& key, const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    // Besides a clear, the placeholder may have been evicted by another insert while the run was
    // going, which also ends in the insert branch.
    const auto it = entries.find(key);
    if (it != entries.end())
        it->second = text;
    else
        insertLocked(key, text); // the cache was cleared while the operation ran
}

void OperationCache::insertLocked(const OperationCacheKey& key, const std::string& text)
{
    if (entries.size() >= kMaxEntries)
    {
        const int r = random();
        // Maps negative values without overflow, so -1 becomes 0 and -5 becomes 4, then picks by
        // modulo. The map is full here, so the modulo never divides by zero.
        const std::size_t position = static_cast<std::size_t>(r < 0 ? -(r + 1) : r) % entries.size();
        entries.erase(std::next(entries.begin(), static_cast<std::ptrdiff_t>(position)));
    }
    entries.emplace(key, text);
}

void OperationCache::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    entries.clear();
}

std::size_t OperationCache::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return entries.size();
}
} // namespace orv
