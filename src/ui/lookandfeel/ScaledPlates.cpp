/*
 * Picks the toggle or combo plate's embedded PNG for a scale straight from the generated
 * BinaryData symbols. It compares the scale exactly with 1.25 and 1.5 and uses the 100 % image for
 * every other scale.
 */
#include "ui/lookandfeel/ScaledPlates.h"

#include <BinaryData.h>

namespace orv
{
EmbeddedImage ScaledPlates::togglePlate(float scale)
{
    if (scale == 1.25f)
        return { BinaryData::togglePlate125_png, BinaryData::togglePlate125_pngSize };
    if (scale == 1.5f)
        return { BinaryData::togglePlate150_png, BinaryData::togglePlate150_pngSize };
    return { BinaryData::togglePlate_png, BinaryData::togglePlate_pngSize };
}

EmbeddedImage ScaledPlates::comboPlate(float scale)
{
    if (scale == 1.25f)
        return { BinaryData::comboPlate125_png, BinaryData::comboPlate125_pngSize };
    if (scale == 1.5f)
        return { BinaryData::comboPlate150_png, BinaryData::comboPlate150_pngSize };
    return { BinaryData::comboPlate_png, BinaryData::comboPlate_pngSize };
}
} // namespace orv
