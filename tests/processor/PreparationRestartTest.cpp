// A host prepares again (a new block size, a re-activation, another rate), with or without
// releasing first: the preparation is a new start. Nothing played before it may come out after
// it, whatever the rate, the quality or the Mixed Phase mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "processor/ProductTestSupport.h"

namespace
{
using namespace producttest;
namespace EqParam = orv::EqParam;

struct RestartRow
{
    const char* name;
    int quality;
    int mixedPhase;
};

const RestartRow kRestartRows[] = {
    { "Precise", orv::kQualityPrecise, 0 }, { "Precise Mixed Phase", orv::kQualityPrecise, 3 },
    { "Insane", orv::kQualityInsane, 0 },   { "Insane Mixed Phase", orv::kQualityInsane, 3 },
    { "Eco", orv::kQualityEco, 0 },         { "Eco Mixed Phase", orv::kQualityEco, 3 },
    { "Live", orv::kQualityLive, 0 },
};
} // namespace

TEST(PreparationRestart, NothingPlayedBeforeComesOutAfter)
{
    constexpr double kFirstRate = 48000.0;
    // The same rate; another base rate at the same oversampled rate; another oversampled rate.
    const double secondRates[] = { 48000.0, 96000.0, 44100.0 };
    std::vector<double> sine(24000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25 * std::sin(0.05 * (double) i);
    std::vector<double> click(4096, 0.0);
    click[0] = 1.0;

    for (const RestartRow& row : kRestartRows)
        for (const double rate : secondRates)
            for (const bool released : { false, true })
            {
                SCOPED_TRACE(testing::Message() << row.name << " at " << rate << (released ? ", released" : ""));
                auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
                setValue(*p, EqParam::qualityParam, row.quality);
                setValue(*p, EqParam::mixedPhaseParam, row.mixedPhase);
                p->setBusesLayout(layoutOf(2));
                p->setRateAndBufferSizeDetails(kFirstRate, 512);
                p->prepareToPlay(kFirstRate, 512);
                run(*p, sine, 2);

                if (released)
                    p->releaseResources();
                p->setRateAndBufferSizeDetails(rate, 256);
                p->prepareToPlay(rate, 256);
                const int latency = p->getLatencySamples();
                ASSERT_LT((size_t) latency, click.size());
                const auto response = run(*p, click, 2, 256);

                // Neutral settings: silence until the click arrives (below -120 dBFS), then the click.
                double before = 0.0;
                for (int i = 0; i < latency; ++i)
                    before = std::max(before, std::fabs(response[(size_t) i]));
                EXPECT_LT(before, 1e-6);
                EXPECT_NEAR(response[(size_t) latency], 1.0, 1e-3);
            }
}
