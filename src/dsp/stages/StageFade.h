#pragma once

#include <cstdint>

namespace orv
{
// The switch fade of a stage: position == length is fully on, 0 fully off. The owner moves the
// position one frame at a time towards the end that `off` asks for.
struct StageFade
{
    uint32_t length = 1600;
    uint32_t position = 1600;
    uint8_t off = 0;

    bool resting() const { return off ? position == 0 : position == length; }
    bool skipped() const { return off && position == 0; }
    double gain() const { return length == 0 ? (off ? 0.0 : 1.0) : double(position) / double(length); }

    void step()
    {
        if (! off && position < length)
            ++position;
        else if (off && position > 0)
            --position;
    }

    // Puts the fade at the end it is heading for, so no transition runs.
    void settle() { position = off ? 0 : length; }

    // A new length at a new rate; the fade is settled so a rate change never leaves a half fade.
    void setLength(uint32_t newLength)
    {
        length = newLength;
        settle();
    }
};
} // namespace orv
