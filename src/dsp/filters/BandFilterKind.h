#pragma once

namespace orv
{
// What a band's difference filter is: shape 1 is a shelf (low on bands 1-3, high on 4-6),
// every other shape value a bell.
enum class BandFilterKind
{
    Peak,
    LowShelf,
    HighShelf
};

inline BandFilterKind bandFilterKind(int band, int shape)
{
    if (shape != 1)
        return BandFilterKind::Peak;
    return band < 3 ? BandFilterKind::LowShelf : BandFilterKind::HighShelf;
}
} // namespace orv
