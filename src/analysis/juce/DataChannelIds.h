#pragma once

// Ids of the data channel. The window, the learn controller and the processor that answers use
// exactly these numbers; they live here, below the processor, so the learn controller names
// the same ones without depending on the processor.

namespace orv
{
namespace DataRequest
{
enum : int
{
    MonoInput = 0,
    Bypassed = 1,
    AnalyzerSource = 2,
    Learning = 3,
    DisplayFrequencies = 4,
    DisplaySpectrum = 5,
    BalanceSpectra = 6,
    WidthSpectra = 7,
    CurveFrequencies = 8,
    LiveCurve = 9,
    LearnedCurve = 10,
    DisplayEqResponse = 11,
    EqCurve = 12
};
}

namespace DataCommand
{
enum : int
{
    ResetLearnStatistics = 0,
    SetLearning = 1,
    RequestDisplayEqResponse = 2,
    RequestEqCurve = 3,
    SetResponseFrequencies = 4
};
}
} // namespace orv
