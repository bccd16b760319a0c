/*
 * Checks OperationCatalogue's fixed tables and OperationCache. The catalogue gives operation and
 * target names with blank entries among them, tells which targets start enabled and which
 * operations use a reference, and fills a per-operation control mask that the pink and mono flags
 * change. The cache tests cover key equality and hashing, keys that can never match, and the bound
 * on the number of entries.
 */
#include <gtest/gtest.h>

#include <set>

#include "analysis/OperationCache.h"
#include "analysis/OperationCatalogue.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
// Collects the indices of disabled controls, so each case lists only what is off; an empty set
// means every control is enabled.
std::set<int> falseEntries(const OperationControlMask& mask)
{
    std::set<int> out;
    for (int i = 0; i < OperationRequest::kFields; ++i)
        if (! mask[i])
            out.insert(i);
    return out;
}
} // namespace

TEST(OperationCatalogue, NamesTargetsAndDefaults)
{
    const auto names = OperationCatalogue::operationNames();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "Match Reference");
    EXPECT_EQ(names[3], "");
    EXPECT_EQ(names[6], "Pan/Width Match Reference > Gain, Pan, Width");
    const auto targets = OperationCatalogue::targetNames();
    ASSERT_EQ(targets.size(), 10u);
    EXPECT_EQ(targets[6], "CF");
    EXPECT_EQ(targets[7], "");
    EXPECT_EQ(targets[9], "LP");

    // The match is case-sensitive: "hp" and the empty name are enabled by default, while "HP" and
    // "LP" are not.
    EXPECT_TRUE(OperationCatalogue::isTargetEnabledByDefault(""));
    EXPECT_TRUE(OperationCatalogue::isTargetEnabledByDefault("hp"));
    EXPECT_FALSE(OperationCatalogue::isTargetEnabledByDefault("HP"));
    EXPECT_FALSE(OperationCatalogue::isTargetEnabledByDefault("LP"));

    // Indices outside 0 to 6, such as -1, 7 and 1000, answer false just like 1, 2 and 3.
    for (int o : { -1, 1, 2, 3, 7, 1000 })
        EXPECT_FALSE(OperationCatalogue::operationUsesReference(o)) << o;
    for (int o : { 0, 4, 5, 6 })
        EXPECT_TRUE(OperationCatalogue::operationUsesReference(o)) << o;
}

TEST(OperationCatalogue, ControlMasks)
{
    struct Case
    {
        int operation;
        bool pink;
        bool mono;
        std::set<int> off;
    };
    // For operation 6, pink alone disables control 3 and mono alone disables 13 and 14; operation
    // 4 with both flags adds 3 and 13 to its own 14. Operations 3 and 7 disable nothing even with
    // both flags set.
    const Case cases[] = {
        { 0, false, false, { 13, 14 } },
        { 4, false, false, { 14 } },
        { 5, false, false, { 13 } },
        { 6, false, false, {} },
        { 6, true, false, { 3 } },
        { 6, false, true, { 13, 14 } },
        { 4, true, true, { 3, 13, 14 } },
        { 1, true, true, { 3, 10, 11, 12, 13, 14 } },
        { 2, false, false, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14 } },
        { 3, true, true, {} },
        { 7, true, true, {} },
    };
    for (const Case& c : cases)
    {
        OperationControlMask mask;
        OperationCatalogue::fillControlMask(c.operation, c.pink, c.mono, mask);
        EXPECT_EQ(falseEntries(mask), c.off) << "operation " << c.operation << " pink " << c.pink << " mono " << c.mono;
    }
}

class OperationCacheTest : public ::testing::Test
{
protected:
    // Every key shares operation 1, curves at -20 and -25 dB and a request of amount 0.5; only
    // request field 5 varies, so each value gives a distinct key.
    OperationCacheKey key(double field5 = 1.0)
    {
        OperationCacheKey k;
        k.operation = 1;
        k.request = optest::request(0.5);
        k.request[5] = field5;
        k.points = optest::pointsOf(optest::curveOf([](double) { return -20.0; }),
                                    optest::curveOf([](double) { return -25.0; }));
        return k;
    }
    OperationCache cache;
};

TEST_F(OperationCacheTest, EqualKeysHashAlikeAndSignedZeroMatches)
{
    // 0.0 and -0.0 compare equal as doubles, so keys that differ only in the sign of zero, in a
    // request field or a curve value, must be equal and hash alike.
    OperationCacheKey a = key(0.0), b = key(-0.0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(OperationCacheKeyHash()(a), OperationCacheKeyHash()(b));
    b.points[10].learned.value = -0.0;
    a.points[10].learned.value = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(OperationCacheKeyHash()(a), OperationCacheKeyHash()(b));

    cache.store(a, "<x/>");
    std::string text;
    EXPECT_TRUE(cache.find(b, text));
    EXPECT_EQ(text, "<x/>");
}

TEST_F(OperationCacheTest, MonoFlagsNanAndEmptyTextsNeverMatch)
{
    OperationCacheKey a = key(), mono = key();
    mono.points[3].reference.mono = 1;
    EXPECT_NE(a, mono);
    cache.store(a, "<x/>");
    std::string text;
    EXPECT_FALSE(cache.find(mono, text));

    // NaN never equals itself, so a key holding NaN cannot be found again after it is stored.
    const OperationCacheKey nan = key(std::nan(""));
    cache.store(nan, "<y/>");
    EXPECT_FALSE(cache.find(nan, text));

    const OperationCacheKey pending = key(2.0);
    // reserve marks a key without text, and find still reports that key missing.
    cache.reserve(pending);
    EXPECT_FALSE(cache.find(pending, text)); // reserved but not computed
}

TEST_F(OperationCacheTest, NeverHoldsMoreThanAHundredAndClears)
{
    int calls = 0;
    // Counts calls to the callable given to the constructor: over 101 stores it runs once, when
    // the last store would exceed kMaxEntries.
    OperationCache bounded([&calls] { return calls++ * 7; });
    for (int i = 0; i < 101; ++i)
        bounded.store(key(double(i + 10)), "<r/>");
    EXPECT_EQ(bounded.size(), OperationCache::kMaxEntries);
    EXPECT_EQ(calls, 1);
    std::string text;
    // key(110.0) is the last of the 101 stored.
    EXPECT_TRUE(bounded.find(key(110.0), text)); // the newest always stays
    bounded.clear();
    EXPECT_EQ(bounded.size(), 0u);
}
