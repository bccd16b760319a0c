#pragma once

namespace orv
{
// Embedded PNG data of a control plate.
struct EmbeddedImage
{
    const char* data;
    int size;
};

// The plates exist for the window's three scales; the choice compares the scale exactly with
// 1.25 and 1.5, and every other scale takes the 100 % images.
class ScaledPlates
{
public:
    static EmbeddedImage togglePlate(float scale);
    static EmbeddedImage comboPlate(float scale);
};
} // namespace orv
